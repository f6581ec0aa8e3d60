// The characters' animation state machine and the per-frame control of a
// character.
#include "game/world/character_anim.h"

#include "engine3d/dqx_anim.h"
#include "engine3d/dqx_collide.h"
#include "engine3d/dqx_fx.h"
#include "engine3d/dqx_math.h"
#include "engine3d/dqx_morph.h"
#include "engine3d/dqx_obj.h"
#include "game/world/dqx_combat.h"
#include "game/loop/dqx_controls.h"
#include "game/missions/dqx_load.h"
#include "game/world/dqx_objects.h"
#include "game/world/dqx_targets.h"
#include "game/world/dqx_weapons.h"
#include "game/world/dqx_points.h"
#include "game/records/game_state.h"
#include "game/missions/mission_rules.h"
#include "host/host.h"
#include "media/sfx.h"
#include "media/snd_layer.h"
#include "platform/resfile.h"
#include "platform/settings.h"
#include "platform/step_log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kFullTurn = 4096;
constexpr const char* kHitEffect = ".\\effects\\dezavivo.cgs";
constexpr const char* kFootstepSound = ".\\smp\\effets\\deplacement.wav";
constexpr uint8_t kFootstepKind = 21;

uint32_t g_animRandom = 0x2545F491u;

// 0..n-1 from the module's own generator (the idle sound and the hero's
// death choice).
int32_t AnimRandom(int32_t n) {
    g_animRandom = g_animRandom * 1103515245u + 12345u;
    return int32_t((g_animRandom >> 16) % uint32_t(n));
}

int IndexOf(const CharacterRecord* c) {
    if (!CharacterTable || c < CharacterTable || c >= CharacterTable + kCharacterSlots) return -1;
    return int(c - CharacterTable);
}

CharacterAnimState* StateOf(const CharacterRecord* c) {
    int i = IndexOf(c);
    return i >= 0 && CharacterAnimTable ? &CharacterAnimTable[i] : nullptr;
}

uint8_t g_noDefinitionDying = 0;

// The dying byte lives in the definition (save games keep it).  A record
// without a definition is never dying here: its own `dying` byte is the
// game loop's sign that the death is to start.
uint8_t& DyingByte(CharacterRecord* c) {
    if (c->def) return c->def->dying;
    g_noDefinitionDying = 0;
    return g_noDefinitionDying;
}

// 64-bit: an animation's own frame count may be any 32-bit length.
int32_t FrameLimit(const AnimSlot& s) {
    return Saturate32(int64_t(s.length < 1 ? 1 : s.length) * 255);
}

// The fraction of the range shown, 0..255.
int32_t ShownFraction(const CharacterAnimState* st) {
    const AnimSlot& s = st->slots[st->current];
    int32_t length = s.length < 1 ? 1 : s.length;
    int32_t f = st->time / length;
    if (f > 255) f = 255;
    if (f < 0) f = 0;
    return (s.mode & kSlotBackwards) && st->blending != 1 ? 255 - f : f;
}

// The root position of the model at an animation reference; the model's
// own position is put back.
Vec3 SampleRoot(ObjHandle model, int32_t ref) {
    Vec3 keep{}, root{};
    Get_ObjPos(model, &keep);
    AnimateObject(model, ref, ref, 0, 0);
    Get_ObjPos(model, &root);
    Set_ObjPos(model, &keep);
    return root;
}

// Stops the slot's sound and forgets it.  The voice is stopped only while
// an effect record of the character's model still holds it: a voice whose
// sound ended may since play another owner's.
void StopSlotSound(const CharacterRecord* c, AnimSlot& s) {
    if (s.sound < 0) return;
    if (g_SoundOn)
        for (const SfxChannel& channel : g_SfxChannels)
            if (channel.voice == s.sound && channel.owner == c->model) {
                SND_StopVoice(s.sound);
                break;
            }
    s.sound = -1;
}

// The slots no longer played fall silent: a walk's or a run's looping
// steps end with the walk.
void StopLeftSlotSounds(const CharacterRecord* c, CharacterAnimState* st) {
    for (int slot = 0; slot < kAnimSlots; ++slot)
        if (slot != st->current) StopSlotSound(c, st->slots[slot]);
}

void PlaySlotSound(CharacterRecord* c, AnimSlot& s) {
    if (!s.soundKind || !g_SoundOn) return;
    if (s.soundKind == kFootstepKind) {
        s.sound = SFX_Play(c->model, kFootstepSound, 0, 200, 0);
        return;
    }
    StopSlotSound(c, s);
    SoundEvent event{s.soundKind, CurrentRoomIndex, 0, uint8_t(IndexOf(c))};
    s.sound = SFX_PlayEvent(&event, c->model);
}

// The frame a slot shows first: its range's last for a slot that runs
// backwards.
int32_t EntryFrame(const AnimSlot& s) {
    const int32_t length = s.length < 1 ? 1 : s.length;
    return (s.mode & kSlotBackwards) ? Saturate32(int64_t(s.first) + length) : s.first;
}

bool Ready(const CharacterAnimState* st, const AnimSlot& s, int32_t frame) {
    return frame >= s.keyframe && st->blending != 1;
}

// How long after the hero can act again a kept press is offered, in ms.
constexpr uint32_t kPressKeptMs = 1000;

// A hit reaction of the hero: a slot whose controls do not interrupt it.
bool IsReaction(const CharacterAnimState* st, int32_t slot) {
    const bool hit = slot == kAnimHighLifeHit || slot == kAnimHit || slot == kAnimHeavyHit || slot == kAnimLowLifeHit;
    return hit && (st->slots[slot].mode & kSlotNoInterrupt);
}

bool IsPowerSlot(int32_t slot) {
    return slot >= kPowerSlotFirst && slot < kPowerSlotFirst + kPowerSlotCount;
}

// What answers a press (a shot, a throw, a power's or the weapon's
// animation asked) answers the kept press being offered.
void AnswerKeptPress(CharacterAnimState* st) {
    if (st->keptPress == KeptPress::kOffered) st->keptPress = KeptPress::kNone;
}

// The hero's low-life reaction is his own again.  The weapon's use leaves
// the weapon's frames and the fire keyframe in the slot they share: played
// for anything else, they would fire the weapon in hand (throw the chosen
// grenade) with no key pressed.  A request that cuts the weapon's animation
// short starts the reaction at its start.
void RestoreLowLifeReaction(CharacterAnimState* st) {
    AnimSlot& s = st->slots[kAnimLowLifeHit];
    const AnimSlot& r = st->lowLifeReaction;
    if (s.anim == r.anim && s.first == r.first && s.length == r.length && s.onKeyframe == r.onKeyframe &&
        s.mode == r.mode)
        return;
    const int32_t voice = s.sound;
    s = st->lowLifeReaction;
    s.sound = voice;
    s.state = 0;
    if (st->current != kAnimLowLifeHit) return;
    st->baseTime = 0;
    StartAnimSlot(st, kAnimLowLifeHit, 1);
}

}  // namespace

int32_t AnimCodeSlot(int32_t code) {
    code &= 0xfff;
    if (code > 127) code -= 96;
    return code >= 0 && code < kAnimSlots ? code : -1;
}

bool IsAnimAllowed(const CharacterRecord* c, int32_t code) {
    if (code < 0 || code >= kAnimSlots) return false;
    if (!IsHero(c)) {
        uint8_t dying = c->def ? c->def->dying : 0;
        return !(code == kAnimIdle && dying);
    }
    if (code >= kAnimFirstDeath && code <= kAnimLastDeath) return CharacterLife(c) <= 0;
    return true;
}

int32_t GetCharacterAnimTime(const CharacterAnimState* st) {
    // The tick difference is taken unsigned so the 32-bit wrap of the
    // millisecond count is crossed without a jump; the product is kept in
    // 64 bits so a long-held slot does not wrap back to its start.
    uint32_t elapsed = host::GetTickCount() - st->startTick;
    uint64_t rate = st->blending == 1 ? 300u : 30u;
    uint64_t speed = uint64_t(uint16_t(st->speed));
    return int32_t(uint32_t(uint64_t(elapsed) * rate * speed / 1000u)) + st->baseTime;
}

int32_t GetCharacterAnim(const CharacterRecord* c) {
    const CharacterAnimState* st = StateOf(c);
    if (!st) return c->currentAnim;
    return st->blending == 1 ? -1 : st->current;
}

int32_t GetPreviousCharacterAnim(const CharacterRecord* c) {
    const CharacterAnimState* st = StateOf(c);
    if (!st) return -1;
    return st->blending == 1 ? -1 : st->previous;
}

void SendAnimEndNotice(CharacterRecord* c) {
    CharacterAnimState* st = StateOf(c);
    if (!st) return;
    AnimSlot& s = st->slots[st->current];
    if (s.state & kSlotEndSent) return;
    if (s.onKeyframe) s.onKeyframe(c, kAnimEndNotice, st->current);
    s.state |= kSlotEndSent;
}

namespace {

// ChangeCharacterAnim's rules, the slot taken as it stands.
void AskSlot(CharacterRecord* c, int32_t code, int restart) {
    int32_t slot = AnimCodeSlot(code);
    CharacterAnimState* st = StateOf(c);
    if (!st) {
        if (slot >= 0) c->animCode = slot;
        return;
    }
    st->slots[st->current].state &= uint8_t(~kSlotEndSent);
    if (slot < 0) return;
    // The casting loop goes on while the shot is asked again, also when the
    // shot's pass has just handed over to it; the shot asked again once its
    // bolt has left goes into the loop at once, which fires as soon as the
    // weapon is ready again (a tap in the shot's last frames is not lost).
    if (IsHero(c) && !(c->powerFlags & 4) && slot == kAnimShot) {
        const bool shotLeft = st->current == kAnimShot && st->requested == kAnimShot &&
                              (st->slots[kAnimShot].state & kSlotKeyframeDone);
        if (st->current == kAnimCastingLoop || st->requested == kAnimCastingLoop || shotLeft) slot = kAnimCastingLoop;
    }
    if (restart) st->time = 0;
    if (!IsAnimAllowed(c, slot)) return;
    if (slot != st->requested) {
        // The playing slot hears once that it is left before its end (its
        // keyframe event, a shot, still happens).  One that already ended
        // and handed over to its next slot played its keyframe in its pass
        // (its restart cleared the mark), and one asked for again is not
        // left: neither is told, or a shot would leave twice.
        AnimSlot& cur = st->slots[st->current];
        const bool leaving = st->requested == st->current && slot != st->current;
        // A hit that cuts short the casting loop's shot asked again keeps
        // that press until the hero can act again (the end notice forgets
        // it).
        if (IsHero(c) && st->shotAsked && IsReaction(st, slot)) {
            st->keptPress = KeptPress::kKept;
            st->shotAsked = 0;
        }
        // A keyframe the notice played (a shot whose bolt leaves with it)
        // is done: should the slot asked wait behind this one, the slot
        // plays on and must not fire again at its own keyframe.
        if (leaving && !cur.soundKind && cur.onKeyframe && cur.onKeyframe(c, kAnimEndNotice, st->current) == 1)
            cur.state |= kSlotKeyframeDone;
        if (c->pendingPower) ApplyPowerEffect(c);
        st->requested = uint16_t(slot);
    }
    AnimSlot& asked = st->slots[slot];
    asked.priority = asked.basePriority;
    asked.mode = uint8_t((asked.mode & ~kSlotAsked1000) | ((code & 0x1000) ? kSlotAsked1000 : 0));
    c->animCode = slot;
    if (IsHero(c) && IsPowerSlot(slot)) AnswerKeptPress(st);
}

}  // namespace

void ChangeCharacterAnim(CharacterRecord* c, int32_t code, int restart) {
    // Only the weapon's use (StartPowerAnim) asks the weapon's frames of the
    // slot it borrows; any other request there is the hero's reaction.
    CharacterAnimState* st = IsHero(c) ? StateOf(c) : nullptr;
    if (st && AnimCodeSlot(code) == kAnimLowLifeHit) RestoreLowLifeReaction(st);
    AskSlot(c, code, restart);
}

namespace {

// The public request's rules, without its log entry (the hit reaction is
// logged as itself).
int RequestAnim(CharacterRecord* c, int32_t code) {
    if (DyingByte(c)) return 1;
    int32_t slot = AnimCodeSlot(code);
    if (IsHero(c) && slot == kAnimLastDeath) return 0;
    if (slot < 0) return 0;
    if (slot == kAnimIdle) slot = c->defaultAnim;
    ChangeCharacterAnim(c, slot, 0);
    return 0;
}

}  // namespace

int SetCharacterAnim(CharacterRecord* c, int32_t code) {
    LogCall("SetCharacterAnim", c, code, 0);
    return c ? RequestAnim(c, code) : 1;
}

void SetLifeStanceAnim(CharacterRecord* c) {
    LogCall("SetLifeStanceAnim", c, 0, 0);
    if (!c) return;
    const int32_t life = CharacterLife(c);
    RequestAnim(c, life >= 67 ? kAnimHighLifeHit : (life >= 1 && life <= 33 ? kAnimLowLifeHit : kAnimHit));
}

void StartAnimSlot(CharacterAnimState* st, int32_t slot, int blend) {
    AnimSlot& s = st->slots[slot];
    int32_t length = s.length < 1 ? 1 : s.length;
    int32_t first = Anim_Ref(s.anim, s.first);
    int32_t last = Anim_Ref(s.anim, Saturate32(int64_t(s.first) + length));
    // A slot that runs backwards shows its range's last frame first: the
    // blend leads there, and its root motion is measured from there, so
    // that it carries the character the other way (walking back).
    int32_t entry = Anim_Ref(s.anim, EntryFrame(s));
    if (blend && st->blendFrom != 0 && st->rangeEnd != entry) {
        st->rangeStart = st->blendFrom;
        st->rangeEnd = entry;
        st->blending = 1;
        st->rangeMorphs = st->blendFromMorphs;
    } else {
        st->rangeStart = first;
        st->rangeEnd = last;
        st->blending = 0;
        st->rangeMorphs = nullptr;
    }
    st->startTick = host::GetTickCount();
    st->time = 0;
    if (st->model > 0) {
        st->rootBase = SampleRoot(st->model, st->blending == 1 ? st->rangeStart : entry);
        st->rootPrev = st->rootBase;
    }
    st->time = GetCharacterAnimTime(st);
    s.state &= uint8_t(~kSlotKeyframeDone);
}

int CheckAnimSlotEnd(CharacterRecord* c, CharacterAnimState* st) {
    st->time = GetCharacterAnimTime(st);
    AnimSlot& s = st->slots[st->current];
    int32_t limit = FrameLimit(s);
    uint8_t& dying = DyingByte(c);
    if ((IsHero(c) && (dying & 1)) || (st->stopMode == 1 && st->current != kAnimIdle)) {
        st->time = limit;
        return 2;
    }
    if (st->time < limit) return 0;
    c->looped = 0;
    if (st->blending == 1) {
        st->ended = 0;
    } else {
        st->ended = 1;
        if (dying) {
            dying = uint8_t((dying | 1) & ~2);
            c->dying = dying;
            st->time = limit;
            st->blending = 2;
            return 2;
        }
        int32_t next = AnimCodeSlot(s.next);
        if (next < 0 || !IsAnimAllowed(c, next)) next = kAnimIdle;
        // A slot that hands over to the hero's low-life reaction gets his own.
        if (IsHero(c) && next == kAnimLowLifeHit) RestoreLowLifeReaction(st);
        if (st->requested == next) c->looped = 1;
        st->requested = uint16_t(next);
        s.priority = 0;
    }
    // A slot that plays on (a loop, or the slot a blend led into) keeps the
    // time past its end; one that hands over starts from 0 and is left at
    // the next frame's switch.
    bool again = st->current == st->requested;
    // The time past a blend's end ran at the blend's tenfold rate: kept in
    // the slot's own rate, so the slot does not start up to ten frames in.
    int32_t remainder = st->time % limit;
    if (st->blending == 1) remainder /= 10;
    st->baseTime = again ? remainder : 0;
    StartAnimSlot(st, st->current, again ? 1 : 0);
    return 1;
}

// ---------------------------------------------------------------------------
// Keyframe callbacks
// ---------------------------------------------------------------------------

int AnimKeySound(CharacterRecord* c, int32_t frame, int32_t slot) {
    CharacterAnimState* st = StateOf(c);
    if (!st) return 1;
    AnimSlot& s = st->slots[slot];
    if (!Ready(st, s, frame)) return 0;
    if (slot == kAnimIdle) AnimRandom(4);  // the idle sound's variant
    if (slot >= kAnimFirstDeath && slot <= kAnimLastDeath) st->deathFlags |= 2;
    PlaySlotSound(c, s);
    return 1;
}

int AnimKeyEffect(CharacterRecord* c, int32_t frame, int32_t slot) {
    CharacterAnimState* st = StateOf(c);
    if (!st || !Ready(st, st->slots[slot], frame)) return st ? 0 : 1;
    if (c->model > 0) Q3D_FXInit(kHitEffect, c->model, 1.0f, 0, 0, 0);
    return 1;
}

int AnimKeyHeroDeath(CharacterRecord* c, int32_t frame, int32_t slot) {
    CharacterAnimState* st = StateOf(c);
    if (!st || !Ready(st, st->slots[slot], frame)) return st ? 0 : 1;
    if (c->def && c->def->opacity == 255) c->def->opacity = 254;  // the fade starts
    st->deathFlags |= 2;
    PlaySlotSound(c, st->slots[slot]);
    return 1;
}

int AnimKeyTake(CharacterRecord* c, int32_t frame, int32_t slot) {
    CharacterAnimState* st = StateOf(c);
    if (!st || !Ready(st, st->slots[slot], frame)) return st ? 0 : 1;
    TakeObject(c);
    return 1;
}

int AnimKeyPut(CharacterRecord* c, int32_t frame, int32_t slot) {
    CharacterAnimState* st = StateOf(c);
    if (!st || !Ready(st, st->slots[slot], frame)) return st ? 0 : 1;
    PutObject(c);
    return 1;
}

int AnimKeyFire(CharacterRecord* c, int32_t frame, int32_t slot) {
    CharacterAnimState* st = StateOf(c);
    if (!st) return 1;
    AnimSlot& s = st->slots[slot];
    if (s.state & kSlotKeyframeDone) return 1;
    if (slot == kScenePowerCode && PointSceneWaitsForKeyframe(MissionNumber)) s.keyframe = 180;
    bool forced = frame == -1;
    if (!forced && !Ready(st, s, frame)) return 0;
    FindNearestTarget(c);
    // The point-3 sequence: the hero's code 38 acts only once the hero has
    // gone on from point 3 to point 4, and then ends the sequence.  The
    // point step starts the sequence from mission 20, the keyframe waits
    // for it only in the missions after 20.
    if (slot == kScenePowerCode && IsHero(c) && PointSceneWaitsForKeyframe(MissionNumber)) {
        if (GameState.scene[0] != kSceneLeftPoint || CurrentPointIndex != kSceneEndPoint) return 0;
        GameState.scene[0] = kSceneEnded;
        c->special = 0;
    }
    if (!IsHero(c) || c->castMode) {
        PlaySlotSound(c, s);
        return 1;
    }
    // The casting loop shoots for a held key, or for a press that came
    // before the weapon was ready again; let go, or cut short, it only ends.
    if (slot == kAnimCastingLoop && !forced) {
        if (frame == kAnimEndNotice) st->shotAsked = 0;
        const bool asked = (c->controls & (kCtlPower | kCtlPowerHeld)) || st->shotAsked;
        if (frame == kAnimEndNotice || !asked) return 0;
    }
    if (st->weaponRecord && IsThrownWeapon(static_cast<const WeaponRecord*>(st->weaponRecord))) {
        // A grenade or shield stone in hand is thrown, alone: the press
        // that threw it fires nothing more, and the hero's shots are his own
        // again.
        ThrowObject(c);
        st->weaponRecord = nullptr;
        st->throwHeld = 1;
        AnswerKeptPress(st);
        return 1;
    }
    if (st->weaponRecord) {
        // The shot's charge; a record it spends stays until the frame's
        // weapon step, after its shot has started.
        TakeWeaponCharge();
        st->flags |= 1;  // the weapon's shot starts after the animation step
        AnswerKeptPress(st);
        return 1;
    }
    uint32_t now = host::GetTickCount();
    if (!forced && int32_t(now - c->nextFireTick) < 0) return 0;
    // A rate of 0 or less means no delay, never a division; so does the
    // debug Turbo Fire bit.
    const bool delay = c->fireRate > 0 && !(DebugFlags & kDebugTurboFire);
    c->nextFireTick = now + (delay ? uint32_t(1000 / c->fireRate) : 0u);
    FireCharacterWeapon(c, 0, c->nextFireTick);
    AnswerKeptPress(st);
    st->shotAsked = 0;
    st->flags |= 2;
    c->powerFlags = uint8_t((c->powerFlags & ~3) | ((c->powerFlags & 1) << 1));
    PlaySlotSound(c, s);
    return 1;
}

// ---------------------------------------------------------------------------
// Slots
// ---------------------------------------------------------------------------

namespace {

struct BaseSlotSpec {
    uint8_t mode, priority, soundKind;
    KeyframeCallback callback;
};

// The fixed attributes of the 24 base slots (mode bits added to the
// file's); the hero's and others' differences are applied after.
const BaseSlotSpec kBaseSlots[kCharacterAnimEntries] = {
    {0x00, 0, 19, AnimKeySound}, {0x19, 2, 17, AnimKeySound}, {0x01, 0, 5, AnimKeySound},
    {0x01, 0, 5, AnimKeySound},  {0x01, 0, 6, AnimKeySound},  {0x00, 0, 3, AnimKeySound},
    {0x01, 2, 18, AnimKeyFire},  {0x19, 2, 17, AnimKeySound}, {0x19, 3, 0, AnimKeyPut},
    {0x10, 3, 0, AnimKeyTake},   {0xb8, 1, 0, AnimKeySound},  {0x00, 0, 0, AnimKeySound},
    {0x00, 0, 0, AnimKeySound},  {0x00, 0, 0, AnimKeySound},  {0x00, 0, 0, AnimKeySound},
    {0x00, 0, 0, AnimKeySound},  {0x09, 3, 0, AnimKeyPut},    {0x19, 3, 4, AnimKeySound},
    {0x09, 1, 21, AnimKeySound}, {0x09, 1, 21, AnimKeySound}, {0x19, 2, 17, AnimKeySound},
    {0x19, 3, 4, AnimKeyHeroDeath}, {0x19, 3, 4, AnimKeySound}, {0x19, 3, 4, AnimKeySound},
};

void InstallPowerSlots(CharacterAnimState* st) {
    for (int i = 0; i < kPowerSlotCount; ++i) {
        AnimSlot& s = st->slots[kPowerSlotFirst + i];
        const HeroAnimEntry& e = HeroPowerAnims[i];
        ObjHandle anim = i < kHeroAnimHandles ? HeroAnimHandles[i] : 0;
        s = AnimSlot{};
        s.anim = anim > 0 ? anim : st->slots[kAnimIdle].anim;
        s.first = anim > 0 ? e.first : st->slots[kAnimIdle].first;
        int32_t frames = anim > 0 ? Get_AnimLength(anim) : 0;
        if (frames <= 0) frames = e.last - e.first;
        s.length = frames < 1 ? 1 : frames;
        s.sound = -1;
        s.keyframe = e.keyframe;
        s.onKeyframe = AnimKeyFire;
        s.next = i > 7 ? kAnimGuard : kAnimIdle;
    }
    st->slots[kAnimShot].next = kAnimCastingLoop;
    st->slots[kAnimShot].basePriority = 2;
    st->slots[kAnimPowerWalk].next = kAnimWalk;
    // The casting loop: the last 18 frames of the shot, chaining to itself.
    AnimSlot loop = st->slots[kAnimShot];
    loop.first = Saturate32(int64_t(loop.first) + (loop.length > 18 ? loop.length - 18 : 0) + 2);
    loop.length = loop.length > 18 ? 18 : loop.length;
    loop.next = kAnimCastingLoop;
    loop.basePriority = 2;
    // Each pass of the loop fires as it starts, once the weapon is ready,
    // while the power key is held.
    loop.keyframe = 0;
    st->slots[kAnimCastingLoop] = loop;
}

// The hero's morph sets, one a file, shared by the slots whose animations
// name it; bound to the hero's model they were loaded for.
struct HeroMorphSet {
    char path[64];
    MorphRec* set;
};
HeroMorphSet g_heroMorphs[kAnimSlots];
int g_heroMorphCount = 0;

// ".\all\" and the animation's file name (without its folder) with the
// extension "mor"; false when there is no name or the path does not fit.
bool MorphPathOf(const char* animation, size_t size, char* out, size_t outSize) {
    const size_t length = strnlen(animation, size);
    size_t name = 0;
    for (size_t i = 0; i < length; ++i)
        if (animation[i] == '\\' || animation[i] == '/') name = i + 1;
    size_t stem = length - name;
    for (size_t i = length; i > name; --i)
        if (animation[i - 1] == '.') {
            stem = i - 1 - name;
            break;
        }
    if (stem == 0) return false;
    const int n = std::snprintf(out, outSize, ".\\all\\%.*s.mor", int(stem), animation + name);
    return n > 0 && size_t(n) < outSize;
}

// The set of the animation's ".mor" file for the hero's model, loaded once
// when the file exists; null otherwise (and for a file that does not read).
MorphRec* HeroMorphsOf(const char* animation, size_t size, ObjHandle model) {
    char path[sizeof HeroMorphSet::path];
    if (!MorphPathOf(animation, size, path, sizeof path)) return nullptr;
    for (int i = 0; i < g_heroMorphCount; ++i)
        if (std::strcmp(g_heroMorphs[i].path, path) == 0) return g_heroMorphs[i].set;
    if (!CurrentFileTable->Exists(path) || g_heroMorphCount >= kAnimSlots) return nullptr;
    HeroMorphSet& entry = g_heroMorphs[g_heroMorphCount++];
    std::snprintf(entry.path, sizeof entry.path, "%s", path);
    entry.set = Load_Morph(path, model, 0);
    return entry.set;
}

// Every slot built from an animation that loaded takes that animation's
// morph set: the base slots from the definition's entries, the power slots
// from the power table; the casting loop is part of the shot.
void LoadHeroMorphs(CharacterRecord* c, CharacterAnimState* st) {
    FreeHeroMorphs();
    if (c->model <= 0) return;
    for (int i = 0; c->def && i < kCharacterAnimEntries; ++i) {
        const CharacterAnimEntry& e = c->def->anims[i];
        if (st->slots[i].anim > 0) st->slots[i].morphs = HeroMorphsOf(e.file, sizeof e.file, c->model);
    }
    for (int i = 0; i < kPowerSlotCount && i < kHeroAnimHandles; ++i) {
        const HeroAnimEntry& e = HeroPowerAnims[i];
        if (HeroAnimHandles[i] > 0) st->slots[kPowerSlotFirst + i].morphs = HeroMorphsOf(e.file, sizeof e.file, c->model);
    }
    st->slots[kAnimCastingLoop].morphs = st->slots[kAnimShot].morphs;
}

}  // namespace

void FreeHeroMorphs() {
    for (int i = 0; i < g_heroMorphCount; ++i) Free_Morph(g_heroMorphs[i].set);
    g_heroMorphCount = 0;
    if (!CharacterAnimTable) return;
    CharacterAnimState& st = CharacterAnimTable[0];
    for (AnimSlot& s : st.slots) s.morphs = nullptr;
    st.lowLifeReaction.morphs = nullptr;
    st.morphsShown = st.blendFromMorphs = st.rangeMorphs = nullptr;
}

void InstallKeyframeCallbacks(CharacterRecord* c) {
    LogCall("InstallKeyframeCallbacks", c, 0, 0);
    CharacterAnimState* st = StateOf(c);
    if (!st) return;
    bool hero = IsHero(c);
    st->speed = 255;
    st->isHero = hero ? 1 : 0;
    st->model = c->model;
    for (int i = 0; i < kCharacterAnimEntries; ++i) {
        AnimSlot& s = st->slots[i];
        const BaseSlotSpec& spec = kBaseSlots[i];
        if (s.length < 1) s.length = 1;
        s.mode = uint8_t(s.mode | spec.mode);
        if (!hero && i != kAnimSpeak) s.mode |= kSlotRootMotion;
        s.basePriority = spec.priority;
        s.priority = spec.priority;
        s.soundKind = spec.soundKind;
        s.onKeyframe = spec.callback;
        s.sound = -1;
        s.state = 0;
    }
    AnimSlot* slots = st->slots;
    if (!hero) slots[kAnimWalk].soundKind = 0;
    slots[kAnimPutLow].keyframe = 20;
    AnimSlot& heavy = slots[kAnimHeavyHit];
    heavy.onKeyframe = hero ? AnimKeyEffect : AnimKeySound;
    heavy.next = kAnimIdle;
    heavy.keyframe = 8;
    AnimSlot& firstDeath = slots[kAnimFirstDeath];
    firstDeath.keyframe = firstDeath.length > 30 ? firstDeath.length - 30 : 0;
    if (hero) {
        slots[kAnimDeath].onKeyframe = AnimKeyHeroDeath;
        slots[kAnimLastDeath].onKeyframe = AnimKeyHeroDeath;
        InstallPowerSlots(st);
        LoadHeroMorphs(c, st);
        st->lowLifeReaction = slots[kAnimLowLifeHit];
    } else {
        // The dead pose: the death's last frame.
        slots[kAnimDeath].next = kAnimLastDeath;
        AnimSlot dead = slots[kAnimDeath];
        dead.first = Saturate32(int64_t(dead.first) + dead.length - 1);
        dead.length = 1;
        dead.next = kAnimLastDeath;
        dead.keyframe = 0;
        slots[kAnimLastDeath] = dead;
    }
}

void StartPowerAnim(CharacterRecord* hero, ObjHandle animation, int fire) {
    CharacterAnimState* st = StateOf(hero);
    if (!st) return;
    AnimSlot& s = st->slots[kAnimWeaponUse];
    int32_t frames = Get_AnimLength(animation);
    s.anim = animation;
    // The slot now plays the weapon's frames: the set made for the frames of
    // the hero's own animation of the slot would not fit them.
    s.morphs = nullptr;
    s.first = 0;
    s.length = frames < 1 ? 1 : frames;
    s.keyframe = 0;
    s.onKeyframe = fire ? AnimKeyFire : AnimKeySound;
    s.mode = 0;
    s.basePriority = s.priority = 0;
    s.soundKind = 0;
    s.next = kAnimGuard;
    AskSlot(hero, kAnimWeaponUse, 0);
    s.state |= kSlotEndSent;
    AnswerKeptPress(st);
}

// ---------------------------------------------------------------------------
// Placing and turning
// ---------------------------------------------------------------------------

void SetCharacterAngle(int index, int32_t heading, int32_t z, int32_t x) {
    if (!CharacterTable || !CharacterAnimTable || index < 0 || index >= kCharacterSlots) return;
    CharacterRecord& c = CharacterTable[index];
    CharacterAnimState& st = CharacterAnimTable[index];
    Make_EulerMatrix(x & (kFullTurn - 1), heading & (kFullTurn - 1), z & (kFullTurn - 1), &c.orientation);
    if (index != 0 && c.model > 0) Set_ObjMatrix(c.model, &c.orientation);
    st.angles[0] = int16_t(x);
    st.angles[1] = int16_t(heading & (kFullTurn - 1));
    st.angles[2] = int16_t(z);
}

void SetCharacterPos(int index, int32_t x, int32_t y, int32_t z) {
    if (!CharacterTable || !CharacterAnimTable || index < 0 || index >= kCharacterSlots) return;
    const Vec3 at{x, y, z};
    CharacterAnimTable[index].position = at;
    if (CharacterTable[index].model > 0) Set_ObjPos(CharacterTable[index].model, &at);
}

int32_t CharacterFloor(const CharacterRecord* c, int32_t fallback) {
    if (!c || !MissionPtr || !MissionPtr->rooms) return fallback;
    const RoomRecord* room = nullptr;
    if (IsHero(c) || (c->def && c->def->room == CurrentRoomIndex)) {
        room = CurrentRoomPtr;
    } else if (c->def && c->def->room >= 0 && c->def->room < MissionPtr->roomCount) {
        room = &MissionPtr->rooms[c->def->room];
    }
    return room && room->floorGiven ? room->floorHeight : fallback;
}

void PlaceCharacterModel(CharacterRecord* c, int reset) {
    LogCall("PlaceCharacterModel", c, reset, 0);
    if (!c) return;
    CharacterAnimState* st = StateOf(c);
    if (c->model > 0) {
        Set_ObjPos(c->model, &c->position);
        Set_ObjMatrix(c->model, &c->orientation);
        Restore_Object(c->model);
    }
    if (!st) return;
    st->position = c->position;
    st->floor = CharacterFloor(c, c->position.y);
    if (reset && IsHero(c)) st->angles[0] = st->angles[1] = st->angles[2] = 0;
    AnimSlot& idle = st->slots[kAnimIdle];
    st->current = st->requested = kAnimIdle;
    st->time = st->baseTime = 0;
    st->blending = 0;
    st->startTick = host::GetTickCount();
    st->rangeStart = Anim_Ref(idle.anim, idle.first);
    st->rangeEnd = Anim_Ref(idle.anim, Saturate32(int64_t(idle.first) + (idle.length < 1 ? 1 : idle.length)));
    st->blendFrom = st->rangeStart;
    st->blendFromMorphs = idle.morphs;
    st->rangeMorphs = nullptr;
}

// ---------------------------------------------------------------------------
// One frame of the state machine
// ---------------------------------------------------------------------------

namespace {

// Step 1: the requested code is taken when allowed and of at least the
// current slot's working priority.
void SwitchToRequested(CharacterRecord* c, CharacterAnimState* st) {
    int32_t req = st->requested, cur = st->current;
    if (req == cur || !IsAnimAllowed(c, req)) return;
    if (st->slots[req].priority < st->slots[cur].priority) return;
    if (IsHero(c) && !(c->powerFlags & 4)) {
        if (cur == kAnimShot && req == kAnimIdle) req = kAnimCastingLoop;
        if (cur == kAnimCastingLoop && req == kAnimIdle) return;
    }
    st->previous = uint16_t(cur);
    st->current = uint16_t(req);
    st->requested = uint16_t(req);
    st->time = 0;
    st->baseTime = 0;
    const bool cut = req == kAnimPutLow || req == kAnimStepRight || req == kAnimStepLeft;
    bool blend = st->slots[req].priority <= 2 && !cut;
    StartAnimSlot(st, req, blend ? 1 : 0);
}

// Turns a root delta by the character's orientation (Q15).
Vec3 TurnDelta(const Mat3& m, const Vec3& d) {
    auto row = [&](int r) {
        return int32_t((int64_t(m.m[r * 3]) * d.x + int64_t(m.m[r * 3 + 1]) * d.y + int64_t(m.m[r * 3 + 2]) * d.z) >> 15);
    };
    return {row(0), row(1), row(2)};
}

// Step 6's morphs: the current slot's set at the frame shown; during a
// blend, the set of the frame the blend starts from, at that frame,
// blended into the current slot's at its first frame by the fraction.  A
// side without a set is the parts' rest shape, and a set this frame does
// not use gives its parts back their rest shape first, so that no shape
// outlives its animation.
void ApplyMorphs(CharacterAnimState* st, ObjHandle model, const AnimSlot& s, int32_t fraction) {
    const bool blend = st->blending == 1;
    MorphRec* to = s.morphs;
    MorphRec* from = blend ? st->rangeMorphs : nullptr;
    MorphRec* shown = st->morphsShown;
    if (shown && shown != from && shown != to) Apply_MorphRest(shown, model, 0, 255);
    if (blend) {
        const int32_t fromFrame = int32_t(uint32_t(st->rangeStart) & 0xFFFFu);
        const int32_t toFrame = EntryFrame(s);
        if (from && to) Apply_MorphBlend(from, to, model, fromFrame, toFrame, fraction);
        else if (from) Apply_MorphRest(from, model, fromFrame, fraction);
        else if (to) Apply_MorphRest(to, model, toFrame, 255 - fraction);
        st->blendFromMorphs = fraction < 128 ? from : to;
    } else {
        const int64_t length = s.length < 1 ? 1 : s.length;
        if (to) Apply_Morph(to, model, int32_t(s.first + length * fraction / 256));
        st->blendFromMorphs = to;
    }
    st->morphsShown = from ? from : to;
}

// Steps 6 and 7: the pose, the morphs, the rotation and the root motion.
void ApplyFrame(CharacterRecord* c, CharacterAnimState* st, int32_t fraction) {
    bool hero = IsHero(c);
    uint8_t dying = DyingByte(c);
    AnimSlot& s = st->slots[st->current];
    st->position = c->position;
    // A finished death keeps its last pose; a dying hero's pose still runs.
    bool posed = c->model > 0 && (hero || !(dying & 1));
    // The frame shown, where the next blend starts.
    st->blendFrom = fraction < 128 ? st->rangeStart : st->rangeEnd;
    if (st->blending != 1) {
        int32_t length = s.length < 1 ? 1 : s.length;
        // The reference keeps the frame's low 16 bits, which the 64-bit sum
        // gives whatever length the animation's file holds.
        st->blendFrom = Anim_Ref(s.anim, Narrow(int64_t(s.first) + int64_t(length) * fraction / 256));
    }
    if (posed) {
        AnimateObject(c->model, st->rangeStart, st->rangeEnd, fraction, 0);
        if (hero) ApplyMorphs(st, c->model, s, fraction);
        Vec3 root{};
        Get_ObjPos(c->model, &root);
        if ((s.mode & kSlotRootMotion) && st->blending != 1) {
            // Held at the int32 range: the roots come from the animation's
            // file, the places from the mission's.
            auto step = [](int32_t a, int32_t b) { return Saturate32(int64_t(a) - b); };
            Vec3 d{step(root.x, st->rootPrev.x), step(root.y, st->rootPrev.y), step(root.z, st->rootPrev.z)};
            if (hero && st->current == kAnimRun)
                d.x = Saturate32(int64_t(d.x) * 3 / 2), d.z = Saturate32(int64_t(d.z) * 3 / 2);
            st->delta = d;
            st->rootPrev = root;
            Vec3 turned = TurnDelta(c->orientation, d);
            st->position.x = Saturate32(int64_t(st->position.x) + turned.x);
            st->position.z = Saturate32(int64_t(st->position.z) + turned.z);
            // The floor of the room it is in now: a character moved to
            // another room without being placed again stands on that one.
            st->floor = CharacterFloor(c, st->floor);
            st->position.y = Saturate32(int64_t(st->floor) + root.y - st->rootBase.y);
        }
        // A slot without an animation of its own poses nothing: the model's
        // matrix still holds last frame's turn, which composed with the
        // orientation again would spin the model faster every frame.  A
        // finished death keeps the pose of its last frame as the animation
        // gives it, the fall's turn included: the orientation is neither
        // composed with it nor put in its place (which would stand the
        // fallen hero up again).  The death's start reset the angles, so the
        // pose is the one the hero fell with.
        const bool deathHeld = st->blending == 2;
        if (!deathHeld && !(s.mode & kSlotNoRotation) && s.anim > 0) {
            Mat3 pose{}, turned{};
            Get_ObjMatrix(c->model, &pose);
            Mul_Matrix(&c->orientation, &pose, &turned);
            Set_ObjMatrix(c->model, &turned);
        } else if (!deathHeld) {
            Set_ObjMatrix(c->model, &c->orientation);
        }
    }
    c->position = st->position;
    if (c->model > 0) Set_ObjPos(c->model, &c->position);
}

}  // namespace

void AdvanceCharacterAnim(int index) {
    if (!CharacterTable || !CharacterAnimTable || index < 0 || index >= kCharacterSlots) return;
    CharacterRecord* c = &CharacterTable[index];
    CharacterAnimState* st = &CharacterAnimTable[index];
    SwitchToRequested(c, st);
    int end = CheckAnimSlotEnd(c, st);
    AnimSlot& s = st->slots[st->current];
    // A slot that has just ended and hands over to its next one is left at
    // the next switch: its keyframe was this pass's, not a new one's.
    const bool handedOver = end == 1 && st->requested != st->current;
    if (!handedOver && !(s.state & kSlotKeyframeDone) && s.onKeyframe &&
        s.onKeyframe(c, st->time / 256, st->current) == 1)
        s.state |= kSlotKeyframeDone;
    int32_t fraction = ShownFraction(st);
    if (end >= 1) {
        if (c->pendingPower) ApplyPowerEffect(c);
        if (index != 0 && st->current > kAnimHit) fraction = 255;
    }
    ApplyFrame(c, st, fraction);
    c->currentAnim = st->current;
}

// ---------------------------------------------------------------------------
// Controls to requests
// ---------------------------------------------------------------------------

namespace {

constexpr uint16_t kMoveBits = 0x07FD;  // bits 0 and 2..10

void TurnRequests(CharacterRecord* c, CharacterAnimState* st, int index) {
    uint16_t ctl = c->controls;
    bool left = ctl & kCtlTurnLeft, right = ctl & kCtlTurnRight;
    if (!left && !right) return;
    if (ctl & kCtlSideStep) {
        SetCharacterAnim(c, left ? kAnimStepLeft : kAnimStepRight);
        return;
    }
    SetCharacterAnim(c, left ? kAnimTurnLeft : kAnimTurnRight);
    if (!(st->slots[st->current].mode & kSlotKeepHeading)) {
        float step = 32.0f * GameTimer.Delta;
        int32_t turn = int32_t(left ? -step : step);
        SetCharacterAngle(index, st->angles[1] + turn, st->angles[2], st->angles[0]);
    }
    if ((c->powerFlags & 2) && !(c->powerFlags & 4)) SetCharacterAnim(c, kAnimShot);
}

void MoveRequests(CharacterRecord* c, CharacterAnimState* st, int index) {
    uint16_t ctl = c->controls;
    bool hero = index == 0;
    const bool moving = st->current == kAnimWalk || st->current == kAnimWalkBack || st->current == kAnimRun;
    if (!(ctl & kMoveBits) && st->previous != kAnimPowerWalk && moving) SetCharacterAnim(c, kAnimIdle);
    TurnRequests(c, st, index);
    if (ctl & kCtlForward) {
        bool pace = (ctl & kCtlPace) || c->paceSwitch;
        SetCharacterAnim(c, hero ? (pace ? kAnimWalk : kAnimRun) : (pace ? kAnimRun : kAnimWalk));
        c->actionResult = 0;
    }
    if (ctl & kCtlBackward) SetCharacterAnim(c, kAnimWalkBack);
}

void PowerRequests(CharacterRecord* c, CharacterAnimState* st) {
    uint16_t ctl = c->controls;
    bool armed = c->powerFlags & 2;
    if (ctl & (kCtlPower | kCtlPowerHeld)) {
        // A press once the shot's bolt has left is kept until the weapon is
        // ready: the casting loop fires it then (a held key fires anyway).
        const bool shotLeft = st->current == kAnimShot && (st->slots[kAnimShot].state & kSlotKeyframeDone);
        const bool pressed = !st->powerKeyDown;
        st->powerKeyDown = 1;
        if (st->throwHeld) return;
        const bool looping = st->current == kAnimCastingLoop || st->requested == kAnimCastingLoop;
        if (IsHero(c) && pressed && (looping || shotLeft)) st->shotAsked = 1;
        if (armed) {
            if (st->current == kAnimGuard) SetCharacterAnim(c, st->previous);
            AnimKeyFire(c, -1, st->current);
            if (st->current == kAnimIdle) SetCharacterAnim(c, kAnimShot);
        } else {
            ChooseHeroPower(c);
        }
        return;
    }
    st->powerKeyDown = 0;
    st->throwHeld = 0;
    if (armed || st->current == kAnimCastingLoop) {
        c->powerFlags &= uint8_t(~2);
        // A hit taken in this frame keeps its reaction: the loop gives way
        // to it rather than to the guard stance.
        if (st->current == kAnimCastingLoop && !st->shotAsked && !IsReaction(st, st->requested))
            SetCharacterAnim(c, kAnimGuard);
    }
}

// While a slot holds the hero's controls, the power key is still watched:
// a press made while he reels is kept, and a release ends the hold of a
// throw's press, so that the next press is a new one.
void WatchPowerKey(CharacterRecord* c, CharacterAnimState* st) {
    const bool down = (c->controls & (kCtlPower | kCtlPowerHeld)) != 0;
    if (down && !st->powerKeyDown && !st->throwHeld && IsReaction(st, st->current)) st->keptPress = KeptPress::kKept;
    st->powerKeyDown = down ? 1 : 0;
    if (!down) st->throwHeld = 0;
}

// Once the hero can act again, a kept press is offered as the power key
// down, frame after frame, until what answers a press answers it
// (AnswerKeptPress) or a second has passed; a key down now answers it
// itself.
void OfferKeptPress(CharacterRecord* c, CharacterAnimState* st) {
    if (c->controls & (kCtlPower | kCtlPowerHeld)) {
        st->keptPress = KeptPress::kNone;
        PowerRequests(c, st);
        return;
    }
    if (st->keptPress == KeptPress::kKept && IsReaction(st, st->requested)) {
        PowerRequests(c, st);  // the reaction that keeps the press has yet to start
        return;
    }
    const uint32_t now = host::GetTickCount();
    if (st->keptPress == KeptPress::kKept) {
        st->keptPress = KeptPress::kOffered;
        st->keptPressTick = now;
    } else if (now - st->keptPressTick > kPressKeptMs) {
        st->keptPress = KeptPress::kNone;
        return;
    }
    c->controls |= kCtlPower;
    PowerRequests(c, st);
}

void ActionRequests(CharacterRecord* c) {
    if ((c->controls & kCtlAction) && c->actionResult == 0) {
        // The request answers the animation to ask, -2 for none.  An object
        // taken, used or put is the request's result, which holds further
        // requests until the character walks on; a request that did
        // nothing with an object (nothing in reach, a refusal; a door, whose
        // swing holds it) has none, so that the next press asks again.
        int32_t code = RequestObjectUse(c);
        c->actionResult = code > 0 ? code : 0;
        if (code >= 0) SetCharacterAnim(c, code);
        c->controls &= uint16_t(~(kCtlTurnLeft | kCtlTurnRight | kCtlAction));
    }
    if ((c->controls & kCtlTake) && FindObjectAt(c)) SetCharacterAnim(c, kAnimAct);
    if (c->controls & kCtlHitReaction) SetCharacterAnim(c, kAnimHit);
}

// The collision push: the hero is a sphere of 170 tested 300 units above
// its position (its waist; y points down), any other character one of 110
// at its position.
constexpr int32_t kHeroCollisionRadius = 170;
constexpr int32_t kCollisionRadius = 110;
constexpr int32_t kHeroCollisionRise = 300;

bool PushExempt(CharacterRecord* c) {
    if (DebugFlags & kDebugVision) return true;
    if (!c->def || c->def->movedIn || !c->def->active) return true;
    return DyingByte(c) != 0 || c->dying != 0 || c->special != 0;
}

// The character moved from `from` to `to` through the room's collision
// faces: its sphere goes in steps of at most half its radius, each step
// pushed out of what it touches, so that neither a long step (a fast frame,
// the game sped up) nor a push by another character carries it through a
// wall, while a move along a wall still slides.  Only the horizontal part
// is kept: the height is root motion's (measured from the floor), and a
// sphere at a character's feet always touches the floor.  A move shorter
// than half the radius is one push where it ends.
Vec3 SweepThroughRoom(const Vec3& from, const Vec3& to, bool hero) {
    const int32_t radius = hero ? kHeroCollisionRadius : kCollisionRadius;
    const int64_t dx = int64_t(to.x) - from.x, dz = int64_t(to.z) - from.z;
    const int64_t d = int64_t(std::sqrt(double(dx) * double(dx) + double(dz) * double(dz)));
    const int64_t steps = radius / 2 > d ? 1 : 2 * d / radius + 1;
    Vec3 centre = to;
    if (hero) centre.y = int32_t(std::max<int64_t>(int64_t(to.y) - kHeroCollisionRise, INT32_MIN));
    const int32_t height = centre.y;
    int64_t x = from.x, z = from.z;
    for (int64_t k = 1; k <= steps; ++k) {
        // Each step's share of the whole move, so that the steps add up to it.
        x += (dx * k / steps) - (dx * (k - 1) / steps);
        z += (dz * k / steps) - (dz * (k - 1) / steps);
        centre = {Saturate32(x), height, Saturate32(z)};
        Collide_Sphere(&centre, radius);
        x = centre.x;
        z = centre.z;
    }
    return {Saturate32(x), to.y, Saturate32(z)};
}

void PutCharacter(CharacterRecord* c, CharacterAnimState* st, const Vec3& at) {
    if (at.x == c->position.x && at.z == c->position.z) return;
    c->position.x = at.x;
    c->position.z = at.z;
    st->position = c->position;
    if (c->model > 0) Set_ObjPos(c->model, &c->position);
}

// Keeps the character inside the room's collision over the frame's move
// from `from` (where its update began), then pushes it out of the other
// characters, that push swept through the room like any move.  The record,
// the animation state (from which the next frame's root motion goes on)
// and the model move together.
void PushOutOfRoom(CharacterRecord* c, CharacterAnimState* st, bool hero, const Vec3& from) {
    if (PushExempt(c)) return;
    PutCharacter(c, st, SweepThroughRoom(from, c->position, hero));
    const Vec3 before = c->position;
    SeparateCharacters(c);
    PutCharacter(c, st, SweepThroughRoom(before, c->position, hero));
}

}  // namespace

void UpdateCharacter(CharacterRecord* c) {
    LogCall("UpdateCharacter", c, 0, 0);
    int index = IndexOf(c);
    CharacterAnimState* st = StateOf(c);
    if (!st) return;
    StopLeftSlotSounds(c, st);
    bool deathRunning = st->blending == 2 || c->special == 4;
    if (c->present && !DyingByte(c) && !deathRunning && !(st->slots[st->current].mode & kSlotNoInterrupt)) {
        if (!c->special) MoveRequests(c, st, index);
        if (index == 0) {
            if (st->keptPress != KeptPress::kNone) OfferKeptPress(c, st);
            else PowerRequests(c, st);
            ActionRequests(c);
        } else {
            ActionRequests(c);
        }
    } else if (index == 0 && c->present && !DyingByte(c) && !deathRunning) {
        WatchPowerKey(c, st);
    }
    const Vec3 from = c->position;
    AdvanceCharacterAnim(index);
    PushOutOfRoom(c, st, index == 0, from);
    if (c->attached > 0) {
        Vec3 shadow{c->position.x, 1218, c->position.z};
        Set_ObjPos(c->attached, &shadow);
        Set_ObjMatrix(c->attached, &c->orientation);
    }
    if (st->flags & 1) {
        st->flags &= uint8_t(~1);
        StartWeaponEffect(c);
    }
}

void StartCharacterDeath(CharacterRecord* c) {
    LogCall("StartCharacterDeath", c, 0, 0);
    if (!c) return;
    c->special = 4;
    int index = IndexOf(c);
    bool hero = index == 0;
    int32_t code = hero ? kAnimFirstDeath + AnimRandom(3) : kAnimDeath;
    if (DyingByte(c) || !IsAnimAllowed(c, code)) return;
    if (c->def) {
        const std::string name(c->def->name, strnlen(c->def->name, sizeof c->def->name));
        LogStep(("Death " + name).c_str(), code);
    }
    DyingByte(c) = 2;
    c->dying = 2;
    c->controls = 0;
    c->currentAnim = code;
    if (index >= 0 && CharacterAnimTable) {
        CharacterAnimState& st = CharacterAnimTable[index];
        SetCharacterAngle(index, 0, 0, 0);
        st.angles[0] = st.angles[1] = st.angles[2] = 0;
    }
    if (hero) FaceDyingHero(c);
    ChangeCharacterAnim(c, code, 1);
}
