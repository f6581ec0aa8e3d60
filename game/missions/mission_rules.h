// The rules that belong to particular missions: every check of a mission
// number that changes how the game plays is made here, behind a name that
// says what it decides, and the modules that meet such a case ask.  The
// queries take the mission number (MissionNumber at the call) so that they
// hold no state; the rules that act read the open mission themselves.
#pragma once

#include <cstdint>

struct CharacterRecord;
struct ObjectRecord;

// --- what a mission has ------------------------------------------------------

// Missions 20 on have no map.
bool MissionHasNoMap(int mission);
// Side 0's tendrils grow in every mission, side 1's only in mission 6.
bool TendrilSideGrows(int mission, int side);
// From mission 20 on the tendrils made stand frozen: shown, found and hit,
// but never updated (no fading, swaying, shots or counting).
bool TendrilsFrozen(int mission);
// Mission 10's cinematics keep their models' opacity.
bool CinematicsKeepOpacity(int mission);
// From mission 20 on the hero reaching point 3 starts the point-3 sequence.
bool MissionHasPointScene(int mission);
// In the missions after 20 the sequence's fire keyframe (code 38) waits
// for the hero to go on to point 4, and slot 38 fires at keyframe 180.
bool PointSceneWaitsForKeyframe(int mission);
// From mission 20 on only the objects marked as carried go on to the next
// mission; below, those whose carry-over byte is set.
bool OnlyMarkedObjectsGoOn(int mission);
// Leaving a mission from 21 on shows a text page instead of writing the
// autosave; MissionTextPage is its page (the mission less 21).
bool MissionEndsWithTextPage(int mission);
int MissionTextPage(int mission);

// --- rooms and doors ---------------------------------------------------------

// Mission 2's room 20 is a junction: entering it opens the room jump.
bool RoomOpensRoomJump(int mission, int32_t room);
// In mission 3's room 2 a door toggled by the hero opens the portal chain
// (OpenPortalChain).
bool DoorOpensPortalChain(int mission, int32_t room);
// The doors some rooms always show in a state their events decide, set when
// the room is entered: mission 8's room 24 opens "+PCO" once event flag 38
// is set; mission 3's room 2 opens "portal02" once flag 47 is set, else
// "port14" and "port6".
void SetFixedDoorStates();
// Opens the doors of mission 3's chained portals as their neighbours
// allow, and its last door (setting event flag 47) once the chain stands.
void OpenPortalChain();

// --- characters --------------------------------------------------------------

// In mission 1 a character that turns to the hero from near takes
// animation 1 as its default.
bool NearFacingSetsDefaultAnim(int mission);
// The progress step's advance from step 8 asks the hero for animation 17,
// except in mission 4.
bool StepAdvanceAnimatesHero(int mission);
// The open mission's rules over its characters, once a frame after the
// characters' pass (mission 5's only).
void RunMissionCharacterRules();
// The rules of mission 5 over the slots below the definition count: a
// character named 'E' that is scripted or without life silences the
// tendrils and holds the hero in its ending; a 'T' without life outside the
// current room comes back in a random room with a new life.
void RunMission5Rules();

// --- the hooks of the events, the powers and the hits -------------------------

// The mission's own reaction to a value; answers the value.
int32_t MissionEventHook(int32_t value);
// Mission 3: for 256 its "menu2" object is shown and made idle.
int32_t MissionThreeHook(int32_t value);
// Weapon 13's effect: in mission 3 the event hook with 256.
void WeaponThirteenHook();
// An object put down or given: "Com legacy" at progress step 5 and story
// state 2, touched by a character in the hero's room, calls the event hook
// with 1024.
void ObjectTouchHook(const CharacterRecord* character, const ObjectRecord* object);
// Mission 5's countdowns: energy left at 45 or below by a power starts
// countdown 12, life below 30 after a hit on the hero countdown 11 (both
// of 50 ticks).
void CheckLowEnergyCountdown(int32_t energy);
void CheckLowLifeCountdown(int32_t life);
