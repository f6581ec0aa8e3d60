// The hero's death as the player sees it, in both programs (mission 22:
// the hero stands against the guard until its life is gone): the death
// animation falls to its last frame and holds it, the camera looks at the
// dying hero (movement mode 6), a notice tells what to do, and the load
// page, then a new game, bring play back.  A death never leaves its last
// frame; only a new mission or a restore rebuilds the records.
#include "tests/eye_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace {

using namespace test::eye;

constexpr int kDyingMode = 6;

class EyeDeathTest : public ::testing::TestWithParam<const test::Program*> {
protected:
    const EyeRun& Run() const { return SharedRun(*GetParam(), 22); }
};

std::string RowName(const ::testing::TestParamInfo<const test::Program*>& info) {
    return info.param == &test::kGameSoft ? "gamesoft" : "gamed3d";
}

// The hero's pixels (its blue, above the HUD): how many and their mean
// column.
std::pair<int, int> HeroPixels(const EyeRun& run, const std::string& shot) {
    std::vector<uint32_t> xrgb;
    if (!run.ReadShot(shot, &xrgb)) return {-1, -1};
    int n = 0;
    long sum = 0;
    for (size_t i = 0; i < 400 * 640; ++i)
        if (Blue(xrgb[i]) >= Red(xrgb[i]) + 32 && Blue(xrgb[i]) >= Green(xrgb[i]) + 32) ++n, sum += long(i % 640);
    return {n, n ? int(sum / n) : -1};
}

// The fall changes the hero on the screen; 70 frames on (the longest of
// the hero's deaths is 60 animation frames, 2 s, some 47 frames of play)
// it lies still, the same twenty frames later.
TEST_P(EyeDeathTest, FallsToItsLastFrameAndHoldsIt) {
    const auto falls = HeroPixels(Run(), "death falls"), fallen = HeroPixels(Run(), "death fallen"),
               held = HeroPixels(Run(), "death held");
    ASSERT_GE(falls.first, 0) << Run().failure;
    EXPECT_NE(fallen, falls) << "the fall changed nothing on the screen";
    EXPECT_EQ(held, fallen) << "the hero moved after its last frame";
}

TEST_P(EyeDeathTest, CameraLooksAtTheDyingHero) {
    const std::vector<std::string> lines = Run().Segment("death 1");
    ASSERT_FALSE(lines.empty()) << Run().failure;
    int frames = 0, other = 0;
    for (const std::string& line : lines) {
        CameraLine c;
        if (!ParseCamera(line, &c)) continue;
        ++frames;
        if (c.mode != kDyingMode) ++other;
    }
    EXPECT_EQ(other, 0) << "of " << frames << " frames of the death, not in mode 6";
}

// The notice over the dying hero tells the way back: load a game or begin
// a new one.
TEST_P(EyeDeathTest, NoticeSaysWhatToDo) {
    const uint64_t frame = Run().ShotFrame("death held");
    ASSERT_NE(frame, 0u) << Run().failure;
    std::string all;
    bool told = false;
    for (const DrawnText& t : Run().TextsOf(frame)) {
        std::string lower = t.text;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        told |= lower.find("load") != std::string::npos || lower.find("new game") != std::string::npos;
        all += "\"" + t.text + "\" ";
    }
    EXPECT_TRUE(told) << all;
}

// After the load page's slot, then after the new game, the hero lives,
// the camera follows it again and Down (walking back, away from any wall
// it was saved facing) moves it.
TEST_P(EyeDeathTest, LoadAndNewGameBringPlayBack) {
    for (const char* part : {"after load", "after new game"}) {
        SCOPED_TRACE(part);
        HeroLine first, last;
        CameraLine camera;
        bool any = false;
        for (const std::string& line : Run().Segment(part)) {
            HeroLine h;
            if (ParseHero(line, &h)) {
                if (!any) first = h;
                last = h, any = true;
            }
            ParseCamera(line, &camera);
        }
        ASSERT_TRUE(any) << "no play; " << Run().failure;
        EXPECT_GT(last.life, 0);
        EXPECT_NE(camera.mode, kDyingMode);
        EXPECT_GT(std::hypot(double(last.x - first.x), double(last.z - first.z)), 100) << "Down did not move the hero";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, EyeDeathTest, ::testing::Values(&test::kGameSoft, &test::kGameD3D), RowName);

}  // namespace
