/*
 * Builds and tears down the enemy-manager test fixture. SetUp creates the world and records,
 * points each record at its own definition, and makes slot 0 the hero. It also installs EmHost
 * hooks that log animations, shots and moves into g_EmHostLog. Helpers then add characters, write
 * the script, build rooms and open mission 7. TearDown closes the mission before the manager and
 * resets the manager's globals.
 */
#include "em_fixture.h"

#include "game/world/character_anim.h"
#include "host/headless/headless.h"

#include <algorithm>

namespace test {

EmHostLog g_EmHostLog;

void EnemyManagerTest::SetUp() {
    CollisionTest::SetUp();
    world_.emplace();
    BuildWorld(kCharacterSlots, kRooms);
    // Each record is tied to its definition here, so AddCharacter only has to fill defs_.
    for (int i = 0; i < kCharacterSlots; ++i) records_[i].def = &defs_[i];
    std::strcpy(defs_[0].name, "Hero");
    defs_[0].life = 100;
    // Log and hooks start fresh each test so nothing recorded earlier leaks into this one.
    g_EmHostLog = EmHostLog{};
    EmHost = EnemyManagerHost{};
    EmHost.SetCharacterAnim = [](CharacterRecord* c, int32_t code) {
        g_EmHostLog.anims.push_back({c, code});
        return 1;
    };
    EmHost.FireCharacterWeapon = [](CharacterRecord* c, int32_t, uint32_t) { g_EmHostLog.shots.push_back(c); };
    EmHost.SetCharacterPos = [](int index, int32_t x, int32_t y, int32_t z) {
        // A move is logged and then passed on, so the character's real position still changes.
        g_EmHostLog.moves.push_back(&CharacterTable[index]);
        SetCharacterPos(index, x, y, z);
    };
    EmhRandomSeed = 1;
    EM_SetDebug(0);
    next_ = 1;
    // Debug output outlives each test; its size here is where DebugLines starts reading.
    debugStart_ = host::headless::DebugOutput().size();
}

void EnemyManagerTest::TearDown() {
    EM_CloseMission();
    EM_Close();
    EM_SetDebug(0);
    EmFrameCount = 0;
    EmFrameFactor = 1.0f;
    EmRoomEntryFlag = 0;
    world_.reset();
    CollisionTest::TearDown();
}

CharacterRecord* EnemyManagerTest::AddCharacter(const std::string& name, int32_t room, int32_t turnSpeed) {
    int slot = next_++;
    CharacterDef& d = defs_[slot];
    std::snprintf(d.name, sizeof d.name, "%s", name.c_str());
    d.room = room;
    d.turnSpeed = turnSpeed;
    d.life = 30;
    // next_ is already incremented, so the count covers the hero plus every added character: after
    // two calls it is 3.
    mission_.characterDefCount = next_;
    return &records_[slot];
}

void EnemyManagerTest::PutScript(const kit::EscScript& script) {
    PutScriptBytes(kit::EscFile(script));
}

void EnemyManagerTest::PutScriptBytes(const std::vector<uint8_t>& bytes) {
    Put(".\\ms7\\ENEMIES.ESC", bytes);
}

int EnemyManagerTest::OpenMission(uint32_t flags) {
    EM_SetDebug(flags);
    EM_Open();
    return EM_OpenMission(kMission);
}

void EnemyManagerTest::GiveModel(CharacterRecord* c, Vec3 at) {
    // The slot index goes into the file name, giving each model its own path, e.g. cube2.3dc.
    c->model = PlaceCube(at, ".\\ms7\\cube" + std::to_string(c - records_.data()) + ".3dc");
    c->position = at;
}

void EnemyManagerTest::MakeRooms(const std::vector<std::vector<int32_t>>& links) {
    rooms_.assign(links.size(), RoomRecord{});
    portals_.assign(links.size(), {});
    for (size_t i = 0; i < links.size(); ++i) {
        for (size_t k = 0; k < links[i].size(); ++k) {
            PortalRecord p{};
            p.position = {int32_t(1000 * k), 0, 2000};
            p.targetRoom = links[i][k];
            portals_[i].push_back(p);
        }
        // A room without portals gets nullptr rather than an empty vector's data().
        rooms_[i].portals = portals_[i].empty() ? nullptr : portals_[i].data();
        rooms_[i].portalCount = rooms_[i].portalCapacity = int32_t(portals_[i].size());
    }
    mission_.rooms = rooms_.data();
    mission_.roomCount = int32_t(rooms_.size());
}

std::vector<std::string> EnemyManagerTest::DebugLines() const {
    const auto& all = host::headless::DebugOutput();
    // The min clamps the start if the output is now shorter than debugStart_.
    return std::vector<std::string>(all.begin() + std::ptrdiff_t(std::min(debugStart_, all.size())), all.end());
}

bool EnemyManagerTest::Logged(const std::string& line) const {
    auto lines = DebugLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

kit::EscCharacter ScriptCharacter(const std::string& name, int16_t life) {
    kit::EscCharacter c;
    c.name = name;
    c.characteristics.life = life;
    return c;
}

}  // namespace test
