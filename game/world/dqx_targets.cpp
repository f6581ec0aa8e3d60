// Targets, separation, visibility and the per-frame character pass.
#include "game/world/dqx_targets.h"

#include "ai/managers.h"
#include "engine3d/dqx_collide.h"
#include "engine3d/dqx_fx.h"
#include "engine3d/dqx_obj.h"
#include "game/world/character_anim.h"
#include "game/world/dqx_allies.h"
#include "game/world/dqx_combat.h"
#include "game/loop/dqx_controls.h"
#include "game/frontend/dqx_overlay.h"
#include "game/missions/dqx_translations.h"
#include "game/records/game_state.h"
#include "game/records/mission_records.h"
#include "game/missions/mission_rules.h"
#include "game/saves/player_settings.h"
#include "platform/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Opacity 255 marks a hero that is not fading: StepOneCharacter lowers the opacity only while it
// differs from this value.
constexpr uint8_t kNoFade = 255;
// A character in this state still has its timers run down, but it is neither turned toward the
// hero nor updated.
constexpr uint8_t kHeldByScene = 8;          // special state: the scene holds it

// A character that takes part in the current room's choices.
bool Present(const CharacterRecord& c) {
    return c.present && c.def && c.model > 0;
}

// The slot is the pointer's distance from the table's start, so it only has meaning for a record
// inside CharacterTable; PutAt checks the range before using it.
int SlotOf(const CharacterRecord* c) {
    return int(c - CharacterTable);
}

// The record's, the model's and the animation state's copies of the
// position moved together.
void PutAt(CharacterRecord* c, const Vec3& p) {
    c->position = p;
    if (c->model > 0) Set_ObjPos(c->model, &p);
    int slot = SlotOf(c);
    if (CharacterAnimTable && slot >= 0 && slot < kCharacterSlots) CharacterAnimTable[slot].position = p;
}

// With inSight 0 any candidate passes; otherwise it must pass both the facing test and the
// line-of-sight test.
bool InSightIfAsked(CharacterRecord* attacker, CharacterRecord* target, int inSight) {
    return !inSight || IsTargetInSight(attacker, target);
}

// Menu text `line` with its first "%s" replaced by `name`, at most a
// translated line's 63 characters (the menu texts are data: no other
// conversion of theirs is trusted).
void FormatWithName(char* out, size_t size, int line, const char* name) {
    // The text before "%s" is copied as it is, and the name goes in as an argument, so a '%' in
    // either is printed rather than read as a conversion; e.g. "%s joined" with "Ann" gives "Ann
    // joined", and the result is cut to `size`.
    const char* text = MenuTexts[line];
    const char* at = std::strstr(text, "%s");
    if (!at) {
        std::snprintf(out, size, "%.*s", kMenuTextBytes - 1, text);
        return;
    }
    std::snprintf(out, size, "%.*s%.63s%.*s", int(at - text), text, name, kMenuTextBytes - 1, at + 2);
}

// Step 1 to 3 of the pass for one character.
void StepOneCharacter(int slot, CharacterRecord* c) {
    CharacterDef& def = *c->def;
    // The maximum life of a non-hero slot is read once, while it is still 0, and clamped to the
    // int16 range; a lookup that answers 0 is read again on the next frame.
    if (slot >= 1 && def.maxLife == 0) {
        int32_t life = EM_GetLifePoints(c);
        def.maxLife = int16_t(life < INT16_MIN ? INT16_MIN : life > INT16_MAX ? INT16_MAX : life);
    }
    // Hero only. The fade falls by DoubleDelta a frame and stops at 0; e.g. 100 with a DoubleDelta
    // of 4 becomes 96.
    if (slot == 0) {
        if (def.opacity != kNoFade) {
            int32_t fade = int32_t(def.opacity) - GameTimer.DoubleDelta;
            def.opacity = uint8_t(fade < 0 ? 0 : fade);
            Set_ObjOpacity(c->model, def.opacity);
        }
        // While protection is 1 or more the guarded flag is set and the protection falls by the
        // frame step; e.g. 3 with a step of 5 stops the witness effect and leaves 0, and the flag
        // is cleared on the next frame.
        if (c->protection < 1) {
            def.flags &= uint8_t(~kCharacterGuarded);
        } else {
            def.flags |= kCharacterGuarded;
            c->protection -= GameTimer.DeltaUnits;
            if (c->protection < 1) {
                StopWitnessEffect();
                c->protection = 0;
            }
        }
    }
    // The immunity of a power runs down by the frame step too.
    if (c->immunity > 0) c->immunity = std::max(c->immunity - GameTimer.DeltaUnits, 0);
    // A character outside the current room only has its power immunity and the hero-only steps
    // run.
    if (!InCurrentRoom(c)) return;
    if (def.immunity > 0) --def.immunity;
    def.active = def.shown && !(def.flags & kCharacterHidden) ? 1 : 0;
    // The state timer stops at 1 and never reaches 0 here, so ending the state is left to other
    // code.
    if (c->stateTimer > 0) {
        int32_t left = int32_t(c->stateTimer) - GameTimer.DeltaUnits;
        c->stateTimer = uint16_t(left < 1 ? 1 : left);
    }
    if (c->special == kHeldByScene) return;
    if (def.state) FaceHero(c);
    UpdateCharacter(c);
}

}  // namespace

// The number of slots that every character loop visits: the mission's definition count capped at
// kCharacterSlots, or 0 when the table or the definitions are missing.
int MissionCharacterCount() {
    if (!CharacterTable || !MissionPtr || !MissionPtr->characterDefs || MissionPtr->characterDefCount <= 0) return 0;
    return MissionPtr->characterDefCount < kCharacterSlots ? MissionPtr->characterDefCount : kCharacterSlots;
}

// For any character other than the hero the answer is the hero. For the hero the target is
// cleared, and then the nearest qualifying character strictly inside kHeroTargetDist2 and in line
// of sight is chosen; on equal distances the earlier slot wins, and nullptr is left when none
// qualifies.
CharacterRecord* FindNearestTarget(CharacterRecord* character) {
    if (!CharacterTable || !character) return nullptr;
    CharacterRecord* hero = HeroRecord();
    if (character != hero) return hero;
    hero->target = nullptr;
    int32_t best = kHeroTargetDist2;
    const int count = MissionCharacterCount();
    for (int i = 1; i < count; ++i) {
        CharacterRecord& c = CharacterTable[i];
        // Only attackers and allies may become the hero's target: a
        // character of kind 0 is never aimed at.
        if (!Present(c) || c.kind == 0 || c.special != 0 || Dying(&c)) continue;
        if (!c.def->shown || !c.def->active || !InCurrentRoom(&c)) continue;
        int32_t d = Get_CharDist2(hero, &c);
        if (d >= best || !Test_CharLineOfSight(hero, &c)) continue;
        best = d;
        hero->target = &c;
    }
    return hero->target;
}

// The kept target is checked only for being shown, for having a model, for distance and, if asked,
// for sight. A new target must be of kind 1 and in the current room, and the last qualifying slot
// wins rather than the nearest. attacker->target is not written here.
CharacterRecord* FindCharacterTarget(CharacterRecord* attacker, int inSight) {
    if (!CharacterTable || !attacker) return nullptr;
    Vec3 delta;
    CharacterRecord* kept = attacker->target;
    if (kept && kept->def && kept->def->shown && kept->model > 0 &&
        Get_CharDelta(attacker, kept, &delta) < kKeepTargetDist2 && InSightIfAsked(attacker, kept, inSight))
        return kept;
    CharacterRecord* answer = nullptr;
    const int count = MissionCharacterCount();
    for (int i = 1; i < count; ++i) {
        CharacterRecord& c = CharacterTable[i];
        if (&c == attacker || c.kind != 1 || !Present(c) || !InCurrentRoom(&c)) continue;
        if (Get_CharDelta(attacker, &c, &delta) < kNewTargetDist2 && InSightIfAsked(attacker, &c, inSight))
            answer = &c;
    }
    return answer;
}

// The cheap facing test comes first, so the line-of-sight test only runs for targets in front of
// the character.
int IsTargetInSight(CharacterRecord* character, CharacterRecord* target) {
    if (Get_FacingCosXZ(character, &target->position) < kSightCosine) return 0;
    return Test_LineOfSight(&character->position, &target->position);
}

// The squared distance is compared with the product of the radii, not their sum; e.g. radii 10 and
// 10 overlap only when the centres are closer than 10 (81 < 100). A non-positive product never
// overlaps.
int SpheresOverlap(const Vec3* a, int32_t radiusA, const Vec3* b, int32_t radiusB) {
    const uint64_t d2 = SquareSum(int64_t(a->x) - b->x, int64_t(a->y) - b->y, int64_t(a->z) - b->z);
    const int64_t product = int64_t(radiusA) * radiusB;
    return product > 0 && d2 < uint64_t(product) ? 1 : 0;
}

// The push is horizontal only and moves the character out along the line from `from` to exactly
// `radius`; e.g. from the origin, (3,y,4) with radius 10 goes to (6,y,8). A character on the
// centre is not moved, because it has no direction to go.
int PushOutOfCylinder(CharacterRecord* character, const Vec3* from, int32_t radius) {
    const double dx = double(character->position.x) - from->x, dz = double(character->position.z) - from->z;
    const double h = std::sqrt(dx * dx + dz * dz);
    if (h == 0.0 || h >= double(radius)) return 0;
    Vec3 p = character->position;
    p.x = int32_t(std::lround(from->x + dx * radius / h));
    p.z = int32_t(std::lround(from->z + dz * radius / h));
    PutAt(character, p);
    return 1;
}

int SeparateCharacters(CharacterRecord* character) {
    int pushed = 0;
    const int count = MissionCharacterCount();
    for (int i = 0; i < count; ++i) {
        CharacterRecord& other = CharacterTable[i];
        if (&other == character || !Present(other)) continue;
        if (other.def->movedIn || !other.def->shown || !other.def->active) continue;
        // Each room is a space of its own (its own collision; the rooms of
        // a level may share coordinates): a character of another room, such
        // as a drifter that has walked out, stands in nobody's way here.
        if (!character->def || other.def->room != character->def->room) continue;
        // With both radii kSeparationRadius, a push happens when the centres are closer than
        // kSeparationRadius; one call may push the character once for each overlapping neighbour.
        pushed = SpheresOverlap(&character->position, kSeparationRadius, &other.position, kSeparationRadius)
                     ? PushOutOfCylinder(character, &other.position, kPushRadius)
                     : 0;
    }
    return pushed;
}

void MoveCharacterToRoom(CharacterRecord* character, int32_t room) {
    if (!character || !character->def) return;
    EM_SetSpindrelTargetRoom(character, room);
    character->def->room = room;
    // A room past the mission's rooms is no room: the character stays where
    // it stands.
    if (MissionPtr && MissionPtr->rooms && room >= 0 && room < MissionPtr->roomCount)
        PutAt(character, MissionPtr->rooms[room].position);
    // Once movedIn is set, the character no longer pushes others in SeparateCharacters.
    character->def->movedIn = 1;
    if (character->model > 0) Show_Obj(character->model);
    // The status line is shown only while the hero's state timer runs. The buffer leaves room for
    // the menu text plus a name of up to 63 characters.
    if (CharacterTable && HeroRecord()->stateTimer > 0) {
        char line[kMenuTextBytes + 64];
        FormatWithName(line, sizeof line, kMovedInText, TranslateName(character->def->name));
        ShowStatusMessage(line);
    }
}

int IsSpindrelCharacter(CharacterRecord* character) {
    return EM_IsSpindrel(character) != 0 ? 1 : 0;
}

void ShowCharacterModel(CharacterRecord* character, int show) {
    // The Vision debug bit forces both models shown, and the attached model always follows the
    // main one.
    const bool shown = show || (DebugFlags & kDebugVision);
    if (character->model > 0) shown ? Show_Obj(character->model) : Hide_Obj(character->model);
    if (character->attached > 0) shown ? Show_Obj(character->attached) : Hide_Obj(character->attached);
}

void UpdateCharacterVisibility() {
    const int count = MissionCharacterCount();
    for (int i = 0; i < count; ++i) {
        CharacterRecord& c = CharacterTable[i];
        if (!Present(c)) continue;
        // UpdateSummonedAlly runs for every present character each frame, and a nonzero answer
        // shows the character even outside the current room.
        const bool ally = UpdateSummonedAlly(&c) != 0;
        ShowCharacterModel(&c, ally || (InCurrentRoom(&c) && c.def->active));
    }
}

void FaceHero(CharacterRecord* character) {
    if (!CharacterTable || character == HeroRecord()) return;
    // When Turn_CharTowards answers below kFaceNearDist2, nearBit is cleared and, in missions that
    // ask for it, the default animation is set; otherwise nearBit is 1.
    if (Turn_CharTowards(character, &HeroRecord()->position) < kFaceNearDist2) {
        character->nearBit = 0;
        if (NearFacingSetsDefaultAnim(MissionNumber)) character->defaultAnim = 1;
    } else {
        character->nearBit = 1;
    }
}

void UpdateCharacters() {
    const int count = MissionCharacterCount();
    for (int i = 0; i < count; ++i) {
        CharacterRecord& c = CharacterTable[i];
        if (Present(c)) StepOneCharacter(i, &c);
    }
    // The mission's character rules run after every present slot has been stepped in table order.
    RunMissionCharacterRules();
}

ObjHandle ShotSourceNode(const CharacterRecord* character) {
    return character->source > 0 ? character->source : character->model;
}

ObjHandle ShotAimNode(const CharacterRecord* character) {
    return character->aimNode > 0 ? character->aimNode : character->model;
}

namespace {

Vec3 NodePointOr(ObjHandle node, const Vec3& fallback) {
    Vec3 p{};
    return node > 0 && Get_ObjWorldPos(node, &p) == 0 ? p : fallback;
}

}  // namespace

// When the source node is missing, this falls back to the record's position, not the model's
// (unlike ShotSourceNode).
Vec3 ShotStartPoint(const CharacterRecord* character) {
    return NodePointOr(character->source, character->position);
}

Vec3 ShotAimPoint(const CharacterRecord* character) {
    return NodePointOr(character->aimNode, character->position);
}
