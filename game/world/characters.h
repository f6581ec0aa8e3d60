// The characters of a mission: the tables of the 64 runtime records (the
// hero in slot 0) and their parallel animation states, and a character's
// life.  What a character does each frame is game/world/character_anim's.
#pragma once

#include "game/records/character_records.h"

#include <cstdint>

// A character's life is its definition's (offset 2092): the hits, the AI's
// contact damage and the events change it there, and the death rules, the
// hit reaction and the HUD read it there.  A record without a definition
// has none.
inline int32_t CharacterLife(const CharacterRecord* character) {
    return character && character->def ? character->def->life : 0;
}

// Points the tables at the program's own 64 records when they are null.
void AllocCharacterTables();
