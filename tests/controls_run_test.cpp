// Both programs on mission 22, played by keys (tests/live_run.h): each
// moving key held moves or turns the hero by what its animation or the
// turn gives, read from the hero trace in the hero's own frame.
#include "tests/live_run.h"
#include "tests/play_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using test::LiveRun;
using test::play::kFrame;

constexpr int kBackspace = 14, kLeftShift = 42, kLeftAlt = 56, kCapsLock = 58;
constexpr double kPi = 3.14159265358979323846;

// A game frame lasts 3 ticks of 1/70 s, 9/7 of an animation frame at 30 a
// second.  The kit's strides an animation frame: the run 600 over 20
// frames, taken 3/2 for the hero's run; the walk 400 over 32, walked back
// by its frames last to first; the steps aside 300 over 24.  A turn is
// 32 x the frame step (3) of 4096 a frame.  Backspace multiplies the whole
// steps of the world's timers, not the float step a turn takes nor the
// animations' clock.
constexpr double kAnimFrames = 3.0 / 70.0 * 30.0;
constexpr double kRun = 45 * kAnimFrames, kWalk = 12.5 * kAnimFrames, kTurn = 96 * 2 * kPi / 4096;

struct Move {
    double forward = 0, left = 0, turn = 0;  // a frame; left: the side Left turns toward
};

// After 30 frames to stand still, holds the keys for 16 frames and
// measures the last 12 (the first four take the slot's blend); played
// again when the guard's shot may have struck (its hit reaction holds).
Move Measure(LiveRun& run, const std::vector<int>& keys) {
    for (int tries = 0; tries < 4 && run.Running(); ++tries) {
        const size_t mark = run.Mark();
        run.Run(30 * kFrame);
        for (size_t i = 0; i < keys.size(); ++i)
            run.Run(i + 1 < keys.size() ? 1 : 4 * kFrame, {"keydown " + std::to_string(keys[i])});
        const test::HeroPlace a = run.Hero();
        run.Run(12 * kFrame);
        const test::HeroPlace b = run.Hero();
        for (int key : keys) run.Run(1, {"keyup " + std::to_string(key)});
        if (!run.Steps("Hit hero", mark).empty()) continue;
        const double facing = std::atan2(double(a.facingZ), double(a.facingX));
        const double dx = b.x - a.x, dz = b.z - a.z, fx = std::cos(facing), fz = std::sin(facing);
        const double turn = std::remainder(std::atan2(double(b.facingZ), double(b.facingX)) - facing, 2 * kPi);
        return {(dx * fx + dz * fz) / 12, (dz * fx - dx * fz) / 12, turn / 12};
    }
    ADD_FAILURE() << "the guard's shots struck every try";
    return {};
}

void EachControl(const test::Program& program) {
    SCOPED_TRACE(program.name);
    LiveRun run(program, "", test::kRunSeconds);
    ASSERT_TRUE(run.Running()) << "the program did not start";
    ASSERT_TRUE(run.RunUntil("GameLoop", 400 * kFrame, 0));
    // From the start (150, -800), looking along +x, the rows stay in the
    // hall: forward and back by turns along x, aside along z.  Caps Lock
    // locks the walk ("Running: Off") until it is pressed again.
    const struct Row {
        const char* name;
        std::vector<int> keys;
        Move expected;
        const char* capsLock;  // the notice of a Caps Lock pressed first
    } rows[] = {
        {"Up runs", {test::kScanUp}, {kRun, 0, 0}, nullptr},
        {"Down walks back", {test::kScanDown}, {-kWalk, 0, 0}, nullptr},
        {"Left Shift with Up walks", {kLeftShift, test::kScanUp}, {kWalk, 0, 0}, nullptr},
        {"Backspace with Down walks back at its pace", {kBackspace, test::kScanDown}, {-kWalk, 0, 0}, nullptr},
        {"Up with the run lock walks", {test::kScanUp}, {kWalk, 0, 0}, "Running: Off"},
        {"Down with the run lock undone", {test::kScanDown}, {-kWalk, 0, 0}, "Running: On"},
        {"Left Alt with Left steps left", {kLeftAlt, test::kScanLeft}, {0, kWalk, 0}, nullptr},
        {"Left Alt with Right steps right", {kLeftAlt, test::kScanRight}, {0, -kWalk, 0}, nullptr},
        {"Left turns left", {test::kScanLeft}, {0, 0, kTurn}, nullptr},
        {"Right turns right", {test::kScanRight}, {0, 0, -kTurn}, nullptr},
        {"Backspace with Left turns at its pace", {kBackspace, test::kScanLeft}, {0, 0, kTurn}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.capsLock) {
            const size_t mark = run.Mark();
            run.Press(kCapsLock, kFrame, 2 * kFrame);
            EXPECT_TRUE(test::play::HasStatus(run, row.capsLock, mark));
        }
        const Move m = Measure(run, row.keys);
        std::printf("%s %s: forward %.1f, left %.1f, turn %.4f a frame\n", program.name, row.name, m.forward,
                    m.left, m.turn);
        EXPECT_NEAR(m.forward, row.expected.forward, std::fabs(row.expected.forward) * 0.15 + 1);
        EXPECT_NEAR(m.left, row.expected.left, std::fabs(row.expected.left) * 0.15 + 1);
        EXPECT_NEAR(m.turn, row.expected.turn, std::fabs(row.expected.turn) * 0.15 + 0.005);
    }
}

TEST(ControlsRunTest, GameSoftsKeysMoveAndTurnTheHero) {
    EachControl(test::kGameSoft);
}

TEST(ControlsRunTest, GameD3DsKeysMoveAndTurnTheHero) {
    EachControl(test::kGameD3D);
}

}  // namespace
