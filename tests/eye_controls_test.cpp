// Each play key moves or turns the hero by what its animation and the
// movement rules give, in both programs, held in mission 22's crypt, where
// nobody fights.  The amounts, within the keys' run test's margins (15%
// and one unit, or 0.005 of a radian, a frame):
// - a held turn turns the hero 32 x the frame's float step (ticks) of 4096
//   a turn each frame; Backspace multiplies the frame step by 8, but the
//   float step keeps its measured value, so the turn keeps its pace;
// - forward runs (slot 4, the run animation's root motion x 3/2), with
//   Left Shift walks (slot 2); back plays the walk backwards (slot 3), so it
//   moves as fast the other way;
// - with Left Alt the turn keys step aside (slots 19 and 18) keeping the
//   heading, by the root motion of the hero's side-step entries.
// The demo's animations (tools/kit): HEROWALK moves the body 400 units over
// its 32 frames, HERORUN 600 over 20, HEROSTEPL and R 300 aside over 24,
// all played at 30 frames a second.
#include "platform/timer.h"
#include "tests/eye_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace test::eye;

constexpr double kPi = 3.14159265358979323846;
constexpr double kWalkSpeed = 400.0 / 32 * 30;          // units a second
constexpr double kRunSpeed = 600.0 / 20 * 30 * 3 / 2;  // slot 4's root motion x 3/2
constexpr double kSideSpeed = 300.0 / 24 * 30;
constexpr double kTurnPerTick = 32 * 2 * kPi / 4096;  // radians
// The run test's margins: a share of the amount, and one unit (a frame of
// 3 ticks) or 0.005 of a radian a frame.
constexpr double kShare = 0.15, kUnitASecond = 70.0 / 3, kRadian = 0.005;
// Frames of a hold left out at its start (the blend into the slot) and at
// its end (the key let go).
constexpr size_t kSettle = 10, kTail = 2;

enum class Kind { Forward, Back, Turn, Side };

struct ControlRow {
    const test::Program* program;
    const char* control;  // the driver's name of the hold (mission 22)
    Kind kind;
    double amount;  // units a second along the way, or the turn a tick (+ toward Left)
};

std::vector<ControlRow> Rows() {
    std::vector<ControlRow> rows;
    for (const test::Program* p : {&test::kGameSoft, &test::kGameD3D}) {
        rows.push_back({p, "Up", Kind::Forward, kRunSpeed});
        rows.push_back({p, "Shift Up", Kind::Forward, kWalkSpeed});
        rows.push_back({p, "Down", Kind::Back, kWalkSpeed});
        rows.push_back({p, "Left", Kind::Turn, kTurnPerTick});
        rows.push_back({p, "Right", Kind::Turn, -kTurnPerTick});
        rows.push_back({p, "Alt Left", Kind::Side, kSideSpeed});
        rows.push_back({p, "Alt Right", Kind::Side, -kSideSpeed});
        rows.push_back({p, "Backspace Left", Kind::Turn, kTurnPerTick});
    }
    return rows;
}

std::string RowName(const ::testing::TestParamInfo<ControlRow>& info) {
    std::string name = std::string(info.param.program->name) + "_" + info.param.control;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// A frame of a hold: where the hero stood and looked, and the step.
struct Frame {
    HeroLine hero;
    int step = 0;
};

double Facing(const HeroLine& h) {
    return std::atan2(double(h.fz), double(h.fx));
}

class EyeControlTest : public ::testing::TestWithParam<ControlRow> {};

TEST_P(EyeControlTest, MovesTheHeroByItsAmount) {
    const ControlRow& row = GetParam();
    const EyeRun& run = SharedRun(*row.program, 22);
    std::vector<Frame> frames;
    for (const std::string& line : run.Segment(std::string("control ") + row.control)) {
        Frame f;
        CameraLine c;
        if (ParseHero(line, &f.hero)) frames.push_back(f);
        else if (ParseCamera(line, &c) && !frames.empty()) frames.back().step = c.step;
    }
    const size_t first = row.kind == Kind::Turn ? 1 : kSettle;
    ASSERT_GT(frames.size(), first + kTail) << "the run never held it; " << run.failure;
    const size_t last = frames.size() - kTail;
    const bool backspace = std::string(row.control).rfind("Backspace", 0) == 0;
    double along = 0, across = 0, seconds = 0;
    int badTurns = 0;
    std::string firstBad;
    for (size_t i = first; i < last; ++i) {
        const HeroLine &a = frames[i - 1].hero, &b = frames[i].hero;
        const int step = frames[i].step;
        const double turn = std::remainder(Facing(b) - Facing(a), 2 * kPi);
        const double fx = a.fx / 32768.0, fz = a.fz / 32768.0, dx = b.x - a.x, dz = b.z - a.z;
        seconds += step / double(kTicksPerSecond);
        if (row.kind == Kind::Side) {
            along += dx * -fz + dz * fx;  // toward the side Left turns to
            across += std::fabs(dx * fx + dz * fz);
        } else {
            along += dx * fx + dz * fz;
        }
        // Turn keys turn by the step; the others keep the heading.
        const double turnTicks = backspace ? step / 8.0 : step;
        const double wanted = row.kind == Kind::Turn ? row.amount * turnTicks : 0;
        if (std::fabs(turn - wanted) > std::fabs(wanted) * kShare + kRadian && !badTurns++)
            firstBad = "frame " + std::to_string(i) + ": turned " + std::to_string(turn) + " for " +
                       std::to_string(wanted) + " (step " + std::to_string(step) + ")";
    }
    EXPECT_EQ(badTurns, 0) << firstBad;
    if (backspace) {
        for (size_t i = first; i < last; ++i) EXPECT_GE(frames[i].step, 8) << "frame " << i << ": not 8 x the step";
    }
    if (row.kind == Kind::Turn) return;
    ASSERT_GT(seconds, 0);
    const double speed = along / seconds, expected = row.kind == Kind::Back ? -row.amount : row.amount;
    EXPECT_NEAR(speed, expected, std::fabs(expected) * kShare + kUnitASecond) << "units a second";
    if (row.kind == Kind::Side) {
        EXPECT_LE(across, 0.3 * std::fabs(along) + 1) << "the step went forward or back";
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, EyeControlTest, ::testing::ValuesIn(Rows()), RowName);

}  // namespace
