// Both programs headless on mission 7 (developer option 4 names the first
// mission), one run each: Space ends the briefing, Ctrl+F4's level jump
// enters the nave, where the hero stands still.  The run trace shows
// - the guard (its definition's turn speed 1024: it starts looking along
//   +z, a quarter turn from the x axis; lock-on set) turning toward the
//   hero over several frames, no frame's turn larger than the enemy
//   manager's step for the frame's ticks;
// - the nave's living tendrils (two as the mission opens) growing in
//   number.
#include "tests/demo_run.h"

#include "ai/em_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kSpace = 57, kF4 = 62, kEnter = 28;
constexpr int kNave = 1;
// Pumps: the briefing ends at 200; the level jump's list opens at 1000
// and its first entry, the nave, is taken at 1800; the hero then stands in
// the nave until the quit keys at 9000 (about 170 frames).
constexpr int kLevelJump = 1000, kQuit = 9000;

std::string Script() {
    std::string s = "200 keydown 57\n300 keyup 57\n";
    s += test::CtrlPress(kLevelJump, kF4) + test::Press(kLevelJump + 800, kEnter);
    return s + test::QuitKeys(kQuit);
}

bool Starts(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

struct Run {
    test::DemoRun run;
    std::vector<std::string> steps;
};

// One run a program, shared by its tests.
const Run& NaveRun(const test::Program& p) {
    static std::map<std::string, Run> runs;
    auto found = runs.find(p.name);
    if (found != runs.end()) return found->second;
    Run& r = runs[p.name];
    r.run = test::RunDemoProgram(p.path, Script(), test::kRunSeconds, "Option=4\nMission=7\n", {},
                                 {"MORVANEL_TRACE_HERO=1", "MORVANEL_TRACE_CHARACTERS=1"});
    r.steps = test::TraceSteps(r.run.err, {"EnterRoom", "Hero ", "Character ", "UpdateTendril ", "TendrilsGrow",
                                           "CreateRoomTendrils"});
    return r;
}

double Angle(int x, int z) {
    return std::atan2(double(z), double(x));
}

// The turn from a to b, in -pi..pi.
double Turn(double a, double b) {
    double d = std::fmod(b - a, 2 * M_PI);
    if (d > M_PI) d -= 2 * M_PI;
    if (d < -M_PI) d += 2 * M_PI;
    return d;
}

// The guard's facing, and the way to the hero, each frame of the stay.
struct GuardFrame {
    double facing, toHero;
    int step;
};

void GuardTurnsTowardTheHero(const test::Program& p) {
    SCOPED_TRACE(p.name);
    const Run& r = NaveRun(p);
    ASSERT_FALSE(r.run.dir.empty());
    EXPECT_EQ(r.run.exitCode, 0) << r.run.err;
    bool inNave = false, heroKnown = false;
    int hx = 0, hz = 0;
    std::vector<GuardFrame> frames;
    for (const std::string& s : r.steps) {
        if (Starts(s, "EnterRoom")) inNave = s == "EnterRoom 1";
        if (!inNave) continue;
        int room = 0, y = 0, fx = 0, fz = 0, life = 0, x = 0, z = 0, step = 0;
        if (std::sscanf(s.c_str(), "Hero %d %d %d %d %d %d %d", &room, &hx, &y, &hz, &fx, &fz, &life) == 7)
            heroKnown = true;
        if (heroKnown && std::sscanf(s.c_str(), "Character guard %d %d %d %d %d", &x, &z, &fx, &fz, &step) == 5)
            frames.push_back({Angle(fx, fz), Angle(hx - x, hz - z), step});
    }
    ASSERT_GE(frames.size(), 50u) << "the guard stands in the nave with the hero";
    // The manager's turn in a frame: its step a tick, over the frame's
    // ticks; a little more for the model matrix's integer rounding.
    auto largest = [](const GuardFrame& f) { return f.step * kEmTurnStepPerTick + 0.005; };
    // Turn speed 1024 of 4096 a turn: the guard is shown looking along +z
    // from its first frame, or one turn step on from there.
    EXPECT_LE(std::fabs(Turn(M_PI / 2, frames[0].facing)), largest(frames[0])) << frames[0].facing;
    constexpr double kFacing = 0.02;
    size_t faced = frames.size();
    for (size_t i = 0; i < frames.size(); ++i) {
        const GuardFrame& f = frames[i];
        if (std::fabs(Turn(f.facing, f.toHero)) < kFacing) {
            faced = i;
            break;
        }
        if (i == 0) continue;
        SCOPED_TRACE("frame " + std::to_string(i) + " of the stay");
        const GuardFrame& b = frames[i - 1];
        EXPECT_LE(std::fabs(Turn(b.facing, f.facing)), largest(f));
        // Each frame brings it nearer to facing the hero.
        EXPECT_LT(std::fabs(Turn(f.facing, f.toHero)), std::fabs(Turn(b.facing, b.toHero)) + 0.005);
    }
    std::printf("%s: the guard faces the hero after %zu frames\n", p.name, faced);
    ASSERT_LT(faced, frames.size()) << "the guard never faced the hero";
    EXPECT_GT(faced, 1u) << "a turn of several frames";
    // Facing it, it keeps facing it while the hero stands still.
    for (size_t i = faced; i < frames.size(); ++i)
        EXPECT_LT(std::fabs(Turn(frames[i].facing, frames[i].toHero)), kFacing) << "frame " << i;
}

// The nave's living tendrils, frame by frame (one block of update lines a
// frame, slots in order), from the first frame after its creation.
void NaveTendrilsGrow(const test::Program& p) {
    SCOPED_TRACE(p.name);
    const Run& r = NaveRun(p);
    ASSERT_FALSE(r.run.dir.empty());
    bool inNave = false, created = false;
    std::vector<int> living;
    int lastIndex = 1 << 20;
    for (const std::string& s : r.steps) {
        if (Starts(s, "EnterRoom")) inNave = s == "EnterRoom 1";
        if (!inNave) continue;
        if (Starts(s, "CreateRoomTendrils")) created = true, living.clear();
        int index = -1, alive = 0, fade = 0;
        if (!created || std::sscanf(s.c_str(), "UpdateTendril %d alive %d fade %d", &index, &alive, &fade) != 3)
            continue;
        if (index <= lastIndex) living.push_back(0);
        lastIndex = index;
        living.back() += alive ? 1 : 0;
    }
    ASSERT_GE(living.size(), 50u);
    // The first update meets every record the room's creation made; from
    // the next the room's count rules: the kit's two as the mission opens,
    // then one more at each growth, never fewer while nobody fights them.
    const int start = living[1];
    EXPECT_EQ(start, 2) << "the nave's tendrils as the mission opens";
    for (size_t i = 2; i < living.size(); ++i) EXPECT_GE(living[i], living[i - 1]) << "frame " << i;
    std::printf("%s: the nave's living tendrils %d, then %d after %zu frames\n", p.name, start, living.back(),
                living.size());
    EXPECT_GT(living.back(), start) << "they grow";
}

TEST(NaveRunTest, GameSoftGuardTurnsTowardTheHero) {
    GuardTurnsTowardTheHero(test::kGameSoft);
}

TEST(NaveRunTest, GameSoftNaveTendrilsGrow) {
    NaveTendrilsGrow(test::kGameSoft);
}

TEST(NaveRunTest, GameD3DGuardTurnsTowardTheHero) {
    GuardTurnsTowardTheHero(test::kGameD3D);
}

TEST(NaveRunTest, GameD3DNaveTendrilsGrow) {
    NaveTendrilsGrow(test::kGameD3D);
}

}  // namespace
