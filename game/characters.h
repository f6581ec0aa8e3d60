// The characters of a mission: the tables of the 64 runtime records (the
// hero in slot 0) and their parallel animation states, a character's life,
// and the log of game calls (animation requests, hits, shots) that tests
// read.  What a character does each frame is game/character_anim's.
#pragma once

#include "game/character_records.h"

#include <cstdint>
#include <string>
#include <vector>

// A character's life is its definition's (offset 2092): the hits, the AI's
// contact damage and the events change it there, and the death rules, the
// hit reaction and the HUD read it there.  A record without a definition
// has none.
inline int32_t CharacterLife(const CharacterRecord* character) {
    return character && character->def ? character->def->life : 0;
}

// Points the tables at the program's own 64 records when they are null.
void AllocCharacterTables();

// What was asked, oldest first (at most the last 1024 calls).
struct GameCall {
    std::string what;
    CharacterRecord* character;
    int32_t a, b;
};
extern std::vector<GameCall> g_GameCalls;
// Adds a call to the log (the game's modules record their requests there).
void RecordGameCall(const char* what, CharacterRecord* character = nullptr, int32_t a = 0, int32_t b = 0);
