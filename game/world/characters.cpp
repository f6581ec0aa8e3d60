// The character tables (the program's own 64 records and animation states,
// used when nothing else set them).
#include "game/world/characters.h"

#include "engine3d/dqx_obj.h"

CharacterRecord* CharacterTable = nullptr;
CharacterAnimState* CharacterAnimTable = nullptr;

namespace {

CharacterRecord g_records[kCharacterSlots];
CharacterAnimState g_animStates[kCharacterSlots];

}  // namespace

void AllocCharacterTables() {
    if (!CharacterTable) CharacterTable = g_records;
    if (!CharacterAnimTable) CharacterAnimTable = g_animStates;
}

