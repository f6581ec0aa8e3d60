/*
 * Implements the effect suites' shared fixture. SetUp runs the 3D engine on a still headless
 * clock, installs the program's engine services with PlaySound wrapped by a logger that still
 * forwards each call, writes three models and places the three characters and a prop. TearDown
 * frees effects and sets and resets the services. The helpers write sets and .cgs files through
 * Put, step the clock, and describe live slots for the tests to compare.
 */
#include "fx_support.h"

#include "engine3d/dqx_obj.h"
#include "program/engine_services.h"

#include <algorithm>
#include <cstdio>

std::vector<SfxPlayCall> g_SfxPlayCalls;

namespace test {

namespace {

// The program's PlaySound, kept by SetUp before RecordSound replaces it; RecordSound forwards
// every call here.
void (*g_programPlaySound)(int32_t, const char*, int, int, int) = nullptr;

// Logs each sound the effects ask for, then plays it as the program does.
void RecordSound(int32_t owner, const char* name, int loop, int priority, int archive) {
    // A null name is logged as an empty string, so the log's std::string is never built from a
    // null pointer.
    g_SfxPlayCalls.push_back({owner, name ? name : "", loop, priority, archive});
    g_programPlaySound(owner, name, loop, priority, archive);
}

}  // namespace

void EffectsTest::SetUp() {
    Engine3DTest::SetUp();
    host::headless::SetAutoStep(0, 0);
    host::headless::SetClock(0);
    // Each test starts from the null services, then the program's are installed over them.
    EngineServices = kNullEngineServices;
    InstallEngineServices();
    // The program's routine must be saved before the logger takes its place, or RecordSound would
    // call itself.
    g_programPlaySound = EngineServices.PlaySound;
    EngineServices.PlaySound = RecordSound;
    g_StepLog.clear();
    g_SfxPlayCalls.clear();
    Put(".\\all\\hero.3dc", kit::BuildObject(kit::Character("hero", 0x001F), nullptr));
    Put(".\\all\\guard.3dc", kit::BuildObject(kit::Character("guard", 0xF800), nullptr));
    Put(".\\all\\prop.3dc", kit::BuildObject(kit::Cube("prop", 50, 0x07E0), nullptr));
    CharacterRecord* records[3] = {&hero(), &guard(), &enemy()};
    CharacterDef* defs[3] = {&heroDef_, &guardDef_, &enemyDef_};
    // The enemy shares the guard's model file; only its placement and record differ.
    const char* files[3] = {".\\all\\hero.3dc", ".\\all\\guard.3dc", ".\\all\\guard.3dc"};
    // Hero at the origin, guard 1200 along z, enemy 600 across from the guard.
    Vec3 places[3] = {{0, 0, 0}, {0, 0, 1200}, {600, 0, 1200}};
    for (int i = 0; i < 3; ++i) {
        records[i]->model = Load_SceneObject(files[i]);
        records[i]->def = defs[i];
        defs[i]->life = 100;
        // Shot costs 10, 11 and 12, so each character's cost is distinct.
        records[i]->shotCost = 10 + i;
        Set_ObjPos(records[i]->model, &places[i]);
    }
    CharacterTable = characters_;
    prop_ = Load_SceneObject(".\\all\\prop.3dc");
    Vec3 p{0, 0, 500};
    Set_ObjPos(prop_, &p);
    // One walk of the transforms so the placements hold before the first StepTo.
    Update_SubtreeTransforms(0);
}

void EffectsTest::TearDown() {
    Free_AllEffects();
    Free_EffectSets();
    // CharacterTable points into this fixture's array, which ends with the test.
    CharacterTable = nullptr;
    EngineServices = kNullEngineServices;
    Engine3DTest::TearDown();
}

void EffectsTest::PutSet(const std::string& base, const kit::EffectSetSpec& spec) {
    for (const kit::NamedFile& f : kit::EffectSetFiles(base, spec)) Put(f.name, f.data);
}

void EffectsTest::PutCgs(const std::string& path, const std::vector<kit::CgsRecordSpec>& records, int32_t param,
                         int32_t version) {
    Put(path, kit::CgsFile(records, param, version));
}

std::string EffectsTest::PutEffect(const std::string& base, const kit::EffectSetSpec& spec, kit::CgsRecordSpec record) {
    PutSet(base, spec);
    // The record names the set just written, so the one-record .cgs loads it.
    record.base = base;
    PutCgs(base + ".cgs", {record});
    return base + ".cgs";
}

void EffectsTest::StepTo(uint32_t ms) {
    // The clock counts microseconds: StepTo(250) sets it to 250000.
    host::headless::SetClock(uint64_t(ms) * 1000);
    Update_Effects();
    Update_SubtreeTransforms(0);
}

kit::ClsSpec Timing(int32_t rate) {
    kit::ClsSpec c;
    c.rate = rate;
    return c;
}

kit::EffectSetSpec SimpleSet(int32_t endFrame, const kit::ClsSpec& cls) {
    kit::EffectSetSpec s;
    kit::NodeSpec root;
    root.name = "set";
    auto leaf = [](const char* name, int parent, kit::I3 pos, int32_t half) {
        kit::NodeSpec n;
        n.name = name;
        n.parent = parent;
        n.pos = pos;
        n.groups = {{1, "", 0x7BEF, {}}};
        kit::AddBox(&n, 0, {-half, -half, -half}, {half, half, half});
        return n;
    };
    kit::NodeSpec grp;
    grp.name = "grp";
    grp.parent = 0;
    s.object.nodes = {root, leaf("glow", 0, {0, 0, 0}, 20), leaf("&ghost", 0, {50, 0, 0}, 10), grp,
                      leaf("inner", 3, {0, -50, 0}, 10), leaf("#tip", 0, {0, 0, 30}, 5)};
    // The tracks need at least two frames: an end frame of 0 or 1 still gives keys at 0 and 2.
    int32_t n = std::max(endFrame, 2);
    kit::TrackSpec still{n, {}, {}};
    kit::TrackSpec glow{n, {{0, {0, 0, 0, 32767}}, {n, {0, 0, 0, 32767}}}, {{0, {0, 0, 0}}, {n, {0, 0, 100}}}};
    // One track per part in order; only "glow" (part 1) moves.
    s.tracks = {still, glow, still, still, still, still};
    s.eff.endFrame = endFrame;
    s.cls = cls;
    return s;
}

std::vector<int> InstanceSlots(int instance) {
    std::vector<int> slots;
    const EffectInstance& e = g_EffectInstances[instance];
    for (int i = 0; i < e.count; ++i)
        if (g_EffectSlots[e.slots[i]].inUse) slots.push_back(e.slots[i]);
    return slots;
}

std::string SlotState(int slot) {
    const EffectSlot& s = g_EffectSlots[slot];
    if (!s.inUse) return "free";
    char text[64];
    std::snprintf(text, sizeof text, "f%d ", s.frame);
    std::string out = text;
    int parts = Get_PartCount(s.object);
    // Part 0, the root, is skipped: a set of six parts gives five letters, as in "f3 SHSSS c0".
    for (int i = 1; i < parts; ++i) {
        PoolRef<Obj3D> n = Get_Node(Get_BlockBase(s.object) + i);
        out += (Get(n, &Obj3D::flags) & kObjHidden) ? 'H' : 'S';
    }
    std::snprintf(text, sizeof text, " c%d", s.textureCell);
    return out + text;
}

}  // namespace test
