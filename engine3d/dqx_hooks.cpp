// The hook tables' first implementation: nothing is done, but for the
// collision world's own two slots.
#include "engine3d/dqx_hooks.h"

#include "engine3d/dqx_3d.h"
#include "engine3d/dqx_collide.h"

namespace {

// Each stub takes exactly the parameters of the hook slot it fills, does nothing, and returns
// nothing.
void NoMap(int, const uint8_t*) {}
void NoCall() {}
void NoViewport(int, int, int, int) {}
void NoBlock(uint32_t) {}
void NoText(const char*, int, int, const void*, uint32_t) {}
void NoNode(PoolRef<Obj3D>) {}
void NoFrame(uint16_t*) {}
void NoGetDirection(void*, float[3]) {}
void NoSetDirection(void*, const float[3]) {}
void NoRotate(float[3], const float[3], float) {}
// The one stub with a non-zero result: it reports one tick per frame instead of zero.
int OneTick() {
    return 1;
}
// Callers reading a position or orientation through these defaults get nullptr and must check for
// it.
Vec3* NoPosition(void*) {
    return nullptr;
}
Mat3* NoOrientation(void*) {
    return nullptr;
}
int32_t NoAimObject(void*) {
    return 0;
}
void* NoHero() {
    return nullptr;
}
int NotGuarded(void*) {
    return 0;
}
int32_t NoHitValue(void*) {
    return 0;
}
int32_t Opaque() {
    return 255;
}
void NoHit(const HitArgs*) {}
void NoAnim(void*, int32_t) {}
void NoStance(void*) {}
void NoImpact(void*, const char*) {}
void NoSound(int32_t, const char*, int, int, int) {}

}  // namespace

// Filled by position, so the order must match the fields of RenderHooksTable: NoMap fills two
// slots, NoNode three and NoFrame two.
const RenderHooksTable kNullRenderHooks = {NoMap,  NoMap,   NoCall, NoCall, NoCall,  NoCall, NoViewport, NoCall,
                                           NoBlock, NoCall, NoNode, NoCall, NoNode, NoNode, NoFrame,    NoFrame};
// Starts from a copy of the null table and then points only the collision reset and block-removal
// slots at the collision world's functions.
RenderHooksTable RenderHooks = [] {
    RenderHooksTable t = kNullRenderHooks;
    t.ResetCollisionWorld = Reset_Collision;
    t.RemoveCollisionBlock = Remove_CollisionFaces;
    return t;
}();

// Designated initializers name each slot, but C++ still requires them in declaration order.
const EngineServiceHooks kNullEngineServices = {
    .UpdateStreams = NoCall,
    .DrawString = NoText,
    .IAGetDirection = NoGetDirection,
    .IASetDirection = NoSetDirection,
    .RotateVectorToward = NoRotate,
    .FrameTickFactor = OneTick,
    .CharacterPosition = NoPosition,
    .CharacterOrientation = NoOrientation,
    .CharacterAimObject = NoAimObject,
    // effects and morphs
    .HeroCharacter = NoHero,
    .CharacterGuarded = NotGuarded,
    .CharacterHitValue = NoHitValue,
    .HeroOpacity = Opaque,
    .HitCharacter = NoHit,
    .SetCharacterAnim = NoAnim,
    .SetLifeStanceAnim = NoStance,
    .ImpactEnemy = NoImpact,
    .PlaySound = NoSound,
};
// A non-const copy, so slots can be reassigned at run time while kNullEngineServices stays
// unchanged.
EngineServiceHooks EngineServices = kNullEngineServices;
