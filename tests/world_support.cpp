/*
 * Backs the world test helpers, all built on shared globals. GameWorldScope copies the game's
 * globals into a heap record when it is built, using one std::tie of references and two memcpy'd
 * text arrays, and writes every one back when it is destroyed, g_StepLog included. The call and
 * step queries all filter that one log: first by entry kind, then by name, subject, first number
 * or text, keeping log order. WorldRecords owns vectors and points CharacterTable,
 * CharacterAnimTable and MissionPtr at their storage, so those globals are only valid while the
 * fixture object lives and until a GameWorldScope puts the old values back.
 */
#include "world_support.h"

#include "ai/em_geometry.h"
#include "ai/em_host.h"
#include "ai/em_records.h"
#include "ai/managers.h"
#include "engine3d/dqx_front.h"
#include "engine3d/dqx_math.h"
#include "engine3d/dqx_obj.h"
#include "game/records/character_records.h"
#include "game/loop/dqx_controls.h"
#include "game/frontend/dqx_overlay.h"
#include "game/world/dqx_tendrils.h"
#include "game/records/game_state.h"
#include "game/missions/gameplay.h"
#include "game/records/mission_records.h"
#include "game/records/object_slots.h"
#include "game/saves/player_settings.h"
#include "game/records/script_event.h"
#include "platform/resfile.h"
#include "platform/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace test {

namespace {

// The globals a scope keeps, as one list of references: the scope copies
// their values out of it and assigns them back through it.  The two text
// arrays are copied apart.
auto WorldGlobals() {
    // std::tie gives a tuple of references, so assigning a tuple of values to it writes each
    // global in turn. C arrays cannot be copied by tuple assignment, which is why the two text
    // arrays are handled with memcpy instead.
    return std::tie(CharacterTable, CharacterAnimTable, MissionPtr, MissionNumber, CurrentRoomIndex, CurrentRoomPtr,
                    RoomModelHandle, PortalDoorCount, GameState, GameLoopState, GameplaySettings, PowerTables,
                    PowerSelection, EventTable, EventCount, MissionStateByte, MissionFlagByte, GameTimer, g_SoundOn,
                    DisplayOptions, GameOption, CurrentFileTable, EmEnabled, EmOpenFlag, EmHost, CmHost, EmhRandomSeed,
                    EmFrameFactor, g_StepLog);
}

// Converting the tuple of references to a tuple of values copies each global at the moment of the
// call. Its return type is also the type Saved stores.
template <class... T>
std::tuple<T...> Values(const std::tuple<T&...>& globals) {
    return globals;
}

// Returns pointers to the log's own entries rather than copies, in log order.
std::vector<const StepEntry*> OfKind(StepKind kind) {
    std::vector<const StepEntry*> out;
    for (const StepEntry& e : g_StepLog)
        if (e.kind == kind) out.push_back(&e);
    return out;
}

}  // namespace

// The values member copies every tied global when Saved is built, so the snapshot is taken in
// GameWorldScope's member initializer, before the constructor body runs.
struct GameWorldScope::Saved {
    decltype(Values(WorldGlobals())) values = Values(WorldGlobals());
    char menuTexts[kMenuTextSlots][kMenuTextBytes];
    char statusText[sizeof StatusText];
};

// The tuple is copied by the initializer; the two text arrays, left out of the tuple, are copied
// by memcpy in the body.
GameWorldScope::GameWorldScope() : saved_(std::make_unique<Saved>()) {
    std::memcpy(saved_->menuTexts, MenuTexts, sizeof MenuTexts);
    std::memcpy(saved_->statusText, StatusText, sizeof StatusText);
}

// Restoring g_StepLog as well discards every entry the test logged after the scope opened.
GameWorldScope::~GameWorldScope() {
    WorldGlobals() = saved_->values;
    std::memcpy(MenuTexts, saved_->menuTexts, sizeof MenuTexts);
    std::memcpy(StatusText, saved_->statusText, sizeof StatusText);
}

std::vector<const StepEntry*> Calls() {
    return OfKind(StepKind::kCall);
}

// Gathers all calls first, then drops those whose name differs, keeping the oldest-first order.
std::vector<const StepEntry*> Calls(std::string_view name) {
    std::vector<const StepEntry*> out = Calls();
    std::erase_if(out, [&](const StepEntry* e) { return e->Name() != name; });
    return out;
}

int CallCount(std::string_view name) {
    return int(Calls(name).size());
}

// Counts matching first numbers across all subjects. For example, if the calls of that name logged
// 3, 5 and 3, then a = 3 gives 2.
int CallCount(std::string_view name, int32_t a) {
    const std::vector<int32_t> args = CallArgs(name);
    return int(std::count(args.begin(), args.end(), a));
}

// A null subject keeps every call of the name; otherwise only entries whose subject pointer is
// equal are kept.
std::vector<int32_t> CallArgs(std::string_view name, const void* subject) {
    std::vector<int32_t> out;
    for (const StepEntry* e : Calls(name))
        if (!subject || e->subject == subject) out.push_back(e->a);
    return out;
}

const StepEntry* LastCall(std::string_view name) {
    const std::vector<const StepEntry*> calls = Calls(name);
    return calls.empty() ? nullptr : calls.back();
}

// Keeps the log's order and its repeats, filtered to the listed names. For example, calls A, B, A,
// C with {A, C} listed give A, A, C.
std::vector<std::string> CallNames(const std::vector<std::string>& listed) {
    std::vector<std::string> out;
    for (const StepEntry* e : Calls())
        if (std::find(listed.begin(), listed.end(), e->Name()) != listed.end()) out.emplace_back(e->Name());
    return out;
}

// Only kCall entries are erased, so Steps() and Impacts() still see their entries afterwards.
void ClearCalls() {
    std::erase_if(g_StepLog, [](const StepEntry& e) { return e.kind == StepKind::kCall; });
}

std::vector<std::string> Steps() {
    std::vector<std::string> out;
    for (const StepEntry* e : OfKind(StepKind::kStep)) out.push_back(e->Text());
    return out;
}

bool Stepped(std::string_view step) {
    return StepCount(step) > 0;
}

// Counts exact, whole-text matches only.
int StepCount(std::string_view step) {
    const std::vector<std::string> steps = Steps();
    return int(std::count(steps.begin(), steps.end(), step));
}

std::vector<const StepEntry*> Impacts() {
    return OfKind(StepKind::kImpact);
}

// assign rebuilds each vector with default records. Character records and animation states always
// number kCharacterSlots, whatever `defs` is. When objects is 0, the mission keeps the object
// fields that MissionRecord{} gives it.
void WorldRecords::BuildWorld(size_t defs, size_t rooms, size_t objects) {
    records_.assign(kCharacterSlots, CharacterRecord{});
    anims_.assign(kCharacterSlots, CharacterAnimState{});
    defs_.assign(defs, CharacterDef{});
    rooms_.assign(rooms, RoomRecord{});
    objects_.assign(objects, ObjectRecord{});
    mission_ = MissionRecord{};
    mission_.characterDefs = defs_.data();
    mission_.characterDefCount = 1;
    mission_.rooms = rooms_.data();
    mission_.roomCount = int32_t(rooms);
    if (objects > 0) {
        mission_.objects = objects_.data();
        mission_.objectCapacity = int32_t(objects);
    }
    CharacterTable = records_.data();
    CharacterAnimTable = anims_.data();
    MissionPtr = &mission_;
    CurrentRoomIndex = 0;
}

// `slot` indexes defs_ as well as records_, so it must be below the `defs` passed to BuildWorld.
CharacterRecord& WorldRecords::MakeCharacter(int slot, uint8_t kind, int32_t room) {
    CharacterRecord& c = records_[size_t(slot)];
    CharacterDef& d = defs_[size_t(slot)];
    d.room = room;
    d.shown = 1;
    d.active = 1;
    d.maxLife = 100;
    d.life = 100;
    std::snprintf(d.name, sizeof d.name, "c%d", slot);
    c.def = &d;
    c.present = 1;
    c.kind = kind;
    // The definition count only grows. For example, slot 5 raises a count of 1 to 6, and a later
    // slot 2 leaves it at 6.
    if (slot >= mission_.characterDefCount) mission_.characterDefCount = slot + 1;
    return c;
}

// Merges the boxes into one spec under a single part. Each box's face indices are shifted by the
// number of vertices already merged, so a box that follows one with n vertices refers to index n
// and above.
kit::CollisionSpec WallBoxes(const std::vector<std::pair<kit::I3, kit::I3>>& boxes) {
    kit::CollisionSpec all;
    all.parts = {"block"};
    for (const auto& [min, max] : boxes) {
        kit::CollisionSpec box = kit::SolidBoxCollision(min, max);
        int base = int(all.vertices.size());
        all.vertices.insert(all.vertices.end(), box.vertices.begin(), box.vertices.end());
        for (kit::CollisionFaceSpec f : box.faces) {
            for (int& v : f.v) v += base;
            f.part = 0;
            all.faces.push_back(f);
        }
    }
    // With no boxes, the whole spec, parts included, is one box placed far off.
    if (all.faces.empty()) all = kit::SolidBoxCollision({90000, 0, 90000}, {90100, 100, 90100});
    return all;
}

void FaceHeading(ObjHandle model, float a) {
    // The look vector is (-sin a, 0, cos a) scaled by 32768 before f2i; for example, a = 0 gives
    // {0, 0, 32768}.
    Vec3 side{f2i(-std::sin(a) * 32768.0f), 0, f2i(std::cos(a) * 32768.0f)};
    Mat3 m;
    Make_LookMatrix(&side, &m);
    Set_ObjMatrix(model, &m);
    Update_SubtreeTransforms(0);
}

void ClearRoomLists() {
    // Resets both counts and clears every slot of all four lists up to kEmRoomListSize, not just
    // the slots in use.
    EmRoomPlayerCount = EmRoomEnemyCount = 0;
    for (int i = 0; i < kEmRoomListSize; ++i) {
        EmRoomPlayers[i] = EmRoomEnemies[i] = nullptr;
        EmRoomPlayerRecords[i] = nullptr;
        EmRoomEnemyRecords[i] = nullptr;
    }
}

// Tries seeds 1 to 999 in order and keeps the first whose EMH_Random(2) equals `draw`.
bool SeedForDraw(int draw) {
    for (uint32_t seed = 1; seed < 1000; ++seed) {
        EmhRandomSeed = seed;
        if (EMH_Random(2) != draw) continue;
        // The seed is set again because the draw just made may have moved it on. Resetting it
        // means the caller's next EMH_Random(2) starts from the same seed and repeats that draw.
        EmhRandomSeed = seed;
        return true;
    }
    return false;
}

}  // namespace test
