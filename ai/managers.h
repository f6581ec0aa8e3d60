// What the run body and the game need of the enemy AI manager and the
// camera manager.
#pragma once

#include "ai/cm_manager.h"

#include <cstdint>

struct CharacterRecord;
struct MissionStatsRecord;
struct ObjectRecord;
struct Vec3;

// The manager's life in the run: open answers 1; close answers 0 when it
// was not open, else 1.
int EM_Open();
int EM_Close();
// Bit value 1 turns the log on, bit value 2 the call trace.
void EM_SetDebug(uint32_t flags);
// One frame of the enemies' strategy for the open mission (ai/em_frame.cpp):
// 0 when the manager is not open; 4 when the hero's room holds no player,
// or more players or enemies than the frame lists hold; 3 when one of its
// characters has no AI record; 1 when the frame ran.
int EM_UpdateStrategyMission();

// A mission's life in the enemy manager: opened with the mission (1 when
// every record was built; a strategy script that cannot be read closes the
// manager for the rest of the run), told of each room change, closed with
// it (0 when the manager is not open).
int EM_OpenMission(int mission);
int EM_CloseMission();
void EM_PlayerChangeRoom();
// 1 while the manager runs (enabled in the settings and open): it then
// keeps the enemies' life itself.
int EM_IsRunning();
// Calls `visit` with the character of each of the open mission's enemy
// records, in table order; a record without a character is passed over.
void EM_ForEachEnemy(void (*visit)(CharacterRecord* character, void* data), void* data);

// What the camera manager's host functions ask of the game world, filled by
// the spine at start; an empty slot answers none, 0 or one tick.
struct CameraManagerHost {
    // The character the attacker's target choice picks (inSight 1: only one
    // in sight), or null.
    CharacterRecord* (*FindCharacterTarget)(CharacterRecord* attacker, int inSight);
    // Non-zero when the character's definition lets the hero lock on to it.
    int (*CanLockOn)(const CharacterRecord* character);
    // The frame step as measured, in ticks of 1/70 s.
    float (*FrameStep)();
};
extern CameraManagerHost CmHost;

// What the enemy manager's host functions ask of the game's logic, filled
// by the spine at start; an empty slot does nothing and answers 0 or none.
struct EnemyManagerHost {
    // The new position of the character of slot `index` handed to the
    // game's movement: its animation state and its model take it (the
    // record already holds it).
    void (*SetCharacterPos)(int index, int32_t x, int32_t y, int32_t z);
    // The game's animation request with a game code (0x1000 may be added).
    int (*SetCharacterAnim)(CharacterRecord* character, int32_t code);
    // A shot of the character, of the power kind, at the millisecond tick;
    // the target is the record's own.
    void (*FireCharacterWeapon)(CharacterRecord* character, int32_t kind, uint32_t tick);
    // Where the character's shots leave and where shots at it are aimed,
    // by the game's one rule for every shooter; empty: where it stands.
    Vec3 (*ShotStartPoint)(const CharacterRecord* character);
    Vec3 (*ShotAimPoint)(const CharacterRecord* character);
    // The energy gauge's notice of a gain (or a loss).
    void (*ShowEnergyChange)(int32_t amount);
    void (*AddJournalEntry)(int32_t kind, CharacterRecord* character, ObjectRecord* object);
    // The events' test of a character whose life or animation changed.
    void (*CheckCharacterEvents)(CharacterRecord* character);
    void (*ShowStatusMessage)(const char* text);
    // The translation of a name, or the name itself.
    const char* (*TranslateName)(const char* name);
    // Non-zero while a shield keeps the hero from harm.
    int32_t (*GetActiveShield)();
    // Non-zero once the mission's last goal is reached: nothing harms the
    // hero from then until the mission's end.
    int (*MissionEndReached)();
    int (*IsSpindrelCharacter)(CharacterRecord* character);
    // Line `slot` of the menu texts (0-based).
    const char* (*MenuText)(int slot);
    // The percentage of a killed enemy's maximum life the hero gains.
    int32_t (*RecupMonster)();
    // The game's statistics record.
    MissionStatsRecord* (*MissionStats)();
};
extern EnemyManagerHost EmHost;

// What the game world asks of the manager about one character (a
// CharacterRecord, passed as the manager's host passes it).
// Its life points by its enemy record; -1 when it has none.
int32_t EM_GetLifePoints(void* character);
// An enemy hit by the named weapon (an effect set's file name, any case;
// none deals 10): the damage dealt, taken from its life (0 when the weapon
// does not hurt it), -1 when the character has no enemy record, -2 when it
// is already dead.
int EM_ImpactEnemy(void* character, const char* weaponName);
// 1 when it is a roaming spindrel, else 0.
int EM_IsSpindrel(void* character);
// The room a spindrel is sent to: 1 when taken, 0 for a room outside the
// room table, a closed or blocked room, or a character that is no spindrel.
int EM_SetSpindrelTargetRoom(void* character, int32_t room);
// Its AI facing (three floats) while the manager is open and it has an
// enemy record: get leaves `out` as it is otherwise, set does nothing.
void EM_IAGetDirection(void* character, float* out);
void EM_IASetDirection(void* character, const float* direction);

// The tendrils of a room side as the game counts them (value x 9 / 999),
// and the game's report of `count` of them killed; 0 or nothing outside
// the room table or the two sides.
int32_t EM_GetTendrilsNumber(int32_t room, int32_t side);
void EM_TendrilsKilled(int32_t room, int32_t side, int32_t count);

// The bounded turn that the game's gradual turning shares with the enemies'
// (ai/em_geometry.cpp): both vectors are flattened and normalised in place;
// when the headings differ by less than the step the direction takes the
// wanted one and the answer is 1; otherwise it turns by the step the
// shorter way and the answer is 0.
int EM_RotateVectorToward(float* direction, float* wanted, float step);
