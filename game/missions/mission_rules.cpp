// The rules of particular missions, by mission: which missions have a map,
// tendrils that move, a point-3 sequence, a text page at their end, and the
// doors, hooks, countdowns and character rules of missions 1 to 8.
#include "game/missions/mission_rules.h"

#include "engine3d/dqx_obj.h"
#include "game/world/character_anim.h"
#include "game/world/characters.h"
#include "game/world/dqx_doors.h"
#include "game/missions/dqx_events.h"
#include "game/missions/dqx_lookup.h"
#include "game/world/dqx_objects.h"
#include "game/world/dqx_targets.h"
#include "game/world/dqx_tendrils.h"
#include "game/records/game_state.h"
#include "game/records/mission_records.h"
#include "game/records/object_slots.h"
#include "host/host.h"
#include "platform/settings.h"
#include "platform/step_log.h"
#include "platform/utils.h"

namespace {

// The first missions without a map, with frozen tendrils, with the point-3
// sequence and with only marked objects carried over; the sequence waits
// for its keyframe in the missions after kPointSceneKeyframeAfter.
constexpr int kFirstMissionWithoutMap = 20;
constexpr int kNoTendrilMission = 20;
constexpr int kSceneFirstMission = 20;
constexpr int kPointSceneKeyframeAfter = 20;
constexpr int kMarkedCarryMission = 20;
// The only mission with tendrils of side 1.
constexpr int kTendrilSide1Mission = 6;
// The mission whose cinematics keep their models' opacity.
constexpr int kOpaqueMission = 10;
// Missions from this number on show a text page instead of an autosave.
constexpr int kFirstTextPageMission = 21;

// Mission 1: a character facing the hero from near.
constexpr int kNearFacingMission = 1;
// Mission 2: the room whose entry opens the room jump.
constexpr int kRoomJumpMission = 2;
constexpr int32_t kRoomJumpRoom = 20;
// Mission 3's rules: the portal chain of room 2 and its last door's flag,
// the hook values of weapon 13 ("menu2") and of the legacy object.
constexpr int kChainMission = 3;
constexpr int32_t kChainRoom = 2;
constexpr int kChainFlag = 47;
constexpr int32_t kMenuHookValue = 256;
constexpr int32_t kLegacyHookValue = 1024;
constexpr uint8_t kLegacyStep = 5;
constexpr uint8_t kLegacyStory = 2;
// Mission 4: a step advance leaves the hero's animation alone.
constexpr int kNoStepAnimMission = 4;
// Mission 5's countdowns (energy running low, life running low) and its
// ending.
constexpr int kLowEnergyMission = 5;
constexpr int32_t kLowEnergy = 45;
constexpr int kLowEnergyTimer = 12;
constexpr int32_t kLowLife = 30;
constexpr int kLowLifeTimer = 11;
constexpr int32_t kMission5TimerTicks = 50;
constexpr int kEndingMission = 5;
constexpr uint8_t kScriptedState = 16;  // special state of mission 5's ending
constexpr int32_t kMission5EndCode = 17;
constexpr uint8_t kFacingRoaming = 2;   // facing state of a revived 'T' character
// Mission 8's room 24 and the flag that opens its "+PCO" door.
constexpr int kPcoMission = 8;
constexpr int32_t kPcoRoom = 24;
constexpr int kPcoFlag = 38;

}  // namespace

// --- what a mission has ------------------------------------------------------

bool MissionHasNoMap(int mission) {
    return mission >= kFirstMissionWithoutMap;
}

bool TendrilSideGrows(int mission, int side) {
    return side == 0 || (side == 1 && mission == kTendrilSide1Mission);
}

bool TendrilsFrozen(int mission) {
    return mission >= kNoTendrilMission;
}

bool CinematicsKeepOpacity(int mission) {
    return mission == kOpaqueMission;
}

bool MissionHasPointScene(int mission) {
    return mission >= kSceneFirstMission;
}

bool PointSceneWaitsForKeyframe(int mission) {
    return mission > kPointSceneKeyframeAfter;
}

bool OnlyMarkedObjectsGoOn(int mission) {
    return mission >= kMarkedCarryMission;
}

bool MissionEndsWithTextPage(int mission) {
    return mission >= kFirstTextPageMission;
}

int MissionTextPage(int mission) {
    return mission - kFirstTextPageMission;
}

// --- rooms and doors ---------------------------------------------------------

bool RoomOpensRoomJump(int mission, int32_t room) {
    return mission == kRoomJumpMission && room == kRoomJumpRoom;
}

bool DoorOpensPortalChain(int mission, int32_t room) {
    return mission == kChainMission && room == kChainRoom;
}

void SetFixedDoorStates() {
    if (MissionNumber == kPcoMission && CurrentRoomIndex == kPcoRoom && GameState.eventFlags[kPcoFlag])
        OpenPortalDoor("+PCO");
    if (MissionNumber == kChainMission && CurrentRoomIndex == kChainRoom) {
        if (GameState.eventFlags[kChainFlag]) {
            OpenPortalDoor("portal02");
        } else {
            OpenPortalDoor("port14");
            OpenPortalDoor("port6");
        }
    }
}

void OpenPortalChain() {
    LogCall("OpenPortalChain");
    auto isOpen = [](int32_t p) { return p >= 0 && p < PortalDoorCount && PortalDoors[p].open; };
    auto openIfClosed = [&](int32_t p) {
        if (p >= 0 && p < PortalDoorCount && !PortalDoors[p].open) ToggleDoor(nullptr, p);
    };
    const int32_t last = FindPortal("portal02");
    if (isOpen(FindPortal("port14"))) {
        openIfClosed(FindPortal("port0"));
        openIfClosed(FindPortal("port4"));
    }
    if (isOpen(FindPortal("port4"))) {
        openIfClosed(FindPortal("port15"));
        openIfClosed(FindPortal("port16"));
    }
    for (int32_t p = 0; p < PortalDoorCount; ++p)
        if (PortalDoors[p].state == 1) return;
    if (last < 0 || last >= PortalDoorCount || PortalDoors[last].open || PortalDoors[last].countdown > 0) return;
    GameState.eventFlags[kChainFlag] = 1;
    ToggleDoor(nullptr, last);
}

// --- characters --------------------------------------------------------------

bool NearFacingSetsDefaultAnim(int mission) {
    return mission == kNearFacingMission;
}

bool StepAdvanceAnimatesHero(int mission) {
    return mission != kNoStepAnimMission;
}

void RunMissionCharacterRules() {
    if (MissionNumber == kEndingMission) RunMission5Rules();
}

void RunMission5Rules() {
    const int count = MissionCharacterCount();
    CharacterRecord* hero = count > 0 ? &CharacterTable[0] : nullptr;
    for (int i = 0; i < count; ++i) {
        CharacterRecord& c = CharacterTable[i];
        if (!c.def) continue;
        CharacterDef& def = *c.def;
        const bool noLife = def.life <= 0;
        if (def.name[0] == 'E' && (c.special != 0 || noLife)) {
            MissionStateByte = kTendrilsSilenced;
            if (hero->special != kScriptedState) SetCharacterAnim(hero, kMission5EndCode);
            hero->special = kScriptedState;
        }
        if (def.name[0] == 'T' && noLife && !InCurrentRoom(&c) && MissionPtr->roomCount > 0) {
            MoveCharacterToRoom(&c, host::Rand() % MissionPtr->roomCount);
            def.state = kFacingRoaming;
            def.life = 128 + host::Rand() % 128;
            def.shown = 1;
            c.kind = 1;
            c.special = 0;
        }
    }
}

// --- the hooks of the events, the powers and the hits -------------------------

int32_t MissionEventHook(int32_t value) {
    LogCall("MissionEventHook", nullptr, value);
    if (MissionNumber == kChainMission) return MissionThreeHook(value);
    return value;
}

int32_t MissionThreeHook(int32_t value) {
    if (value != kMenuHookValue) return value;
    ObjectSlotEntry* slot = FindObjectSlot("menu2");
    if (!slot || !slot->object) return value;
    slot->object->hidden = 0;
    slot->object->active = 0;
    if (slot->model > 0) Show_Obj(slot->model);
    return value;
}

void WeaponThirteenHook() {
    if (MissionNumber == kChainMission) MissionEventHook(kMenuHookValue);
}

void ObjectTouchHook(const CharacterRecord* character, const ObjectRecord* object) {
    const CharacterRecord* hero = HeroRecord();
    if (object && StrCmpNoCase(object->name, "Com legacy") == 0 && GameState.progress[0] == kLegacyStep &&
        GameState.storyState == kLegacyStory && hero && hero->def && character && character->def &&
        hero->def->room == character->def->room)
        MissionEventHook(kLegacyHookValue);
}

void CheckLowEnergyCountdown(int32_t energy) {
    if (MissionNumber == kLowEnergyMission && energy <= kLowEnergy) StartEventTimer(kLowEnergyTimer, kMission5TimerTicks);
}

void CheckLowLifeCountdown(int32_t life) {
    if (MissionNumber == kLowEnergyMission && life < kLowLife) StartEventTimer(kLowLifeTimer, kMission5TimerTicks);
}
