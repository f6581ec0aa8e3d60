// The hero's death as the player sees it, in both programs (mission 22:
// the hero stands against the guard until its life is gone): the death
// animation falls to its last frame and holds it, the camera keeps the
// dying hero in view, the guard holds its fire, a notice tells what to
// do, and the load page, then a new game, bring play back.  A death never leaves its last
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

bool DrawnFirst(const test::Program* p) {
    return p == &test::kGameD3D;
}

// The dying hero's figure on a shot: the box his body covers standing or
// lying (380 long) about his place.
constexpr int kLying = 400;

// On the hero's own pixels, where his trace puts him: at the death's start
// he stands (his blue spans most of the rows his height takes there); 50
// frames on (the longest of his deaths is 60 animation frames, 2 s, some
// 47 frames of play) he lies (under half of them); twenty frames later,
// the camera held where it stood, his pixels are the same.
TEST_P(EyeDeathTest, FallsToItsLastFrameAndHoldsIt) {
    Figure falls, fallen, held;
    ASSERT_TRUE(HeroFigure(Run(), "death falls", DrawnFirst(GetParam()), &falls, kLying)) << Run().failure;
    ASSERT_TRUE(HeroFigure(Run(), "death fallen", DrawnFirst(GetParam()), &fallen, kLying));
    ASSERT_TRUE(HeroFigure(Run(), "death held", DrawnFirst(GetParam()), &held, kLying));
    const auto rows = [](const Figure& f) { return f.inside ? f.lastRow - f.firstRow + 1 : 0; };
    EXPECT_GE(rows(falls) * 10, falls.standing * 7) << "standing: " << rows(falls) << " rows of " << falls.standing;
    EXPECT_GT(fallen.inside, 0) << "the fallen hero is not drawn";
    EXPECT_LT(rows(fallen) * 2, fallen.standing) << "not lying: " << rows(fallen) << " rows of " << fallen.standing;
    const CameraLine &a = fallen.camera, &b = held.camera;
    ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && std::equal(a.axes, a.axes + 9, b.axes))
        << "the camera moved over the held death";
    EXPECT_EQ(held.inside, fallen.inside) << "the hero moved after his last frame";
    EXPECT_EQ(held.firstRow, fallen.firstRow);
    EXPECT_EQ(held.lastRow, fallen.lastRow);
    EXPECT_EQ(held.levels, fallen.levels);
}

// The camera keeps the dying hero in view: on every frame of the death his
// middle projects into the view above the HUD, and on its shots his pixels
// show where he lies.  His killer holds its fire at a dead hero.
TEST_P(EyeDeathTest, CameraKeepsTheDyingHeroInView) {
    const std::vector<std::string> lines = Run().Segment("death 1");
    ASSERT_FALSE(lines.empty()) << Run().failure;
    int frames = 0, away = 0, shots = 0;
    std::string first;
    HeroLine h;
    for (const std::string& line : lines) {
        CameraLine c;
        shots += line.rfind("trace: EnemyShot guard", 0) == 0;
        if (ParseHero(line, &h) || !ParseCamera(line, &c)) continue;
        ++frames;
        double sx = 0, sy = 0;
        if (Project(c, h.x, h.y - 150, h.z, &sx, &sy) && sx >= 0 && sx < 640 && sy >= 0 && sy < kHudTop) continue;
        if (!away++) first = line;
    }
    EXPECT_GT(frames, 40);
    EXPECT_EQ(away, 0) << "the hero out of view on " << away << " of " << frames << " frames; the first: " << first;
    EXPECT_EQ(shots, 0) << "the guard shot at the dead hero";
    for (const char* shot : {"death falls", "death fallen", "death held"}) {
        Figure f;
        ASSERT_TRUE(HeroFigure(Run(), shot, DrawnFirst(GetParam()), &f, kLying)) << shot;
        EXPECT_GE(f.inside, 300) << shot << ": the hero is not on the screen where he lies";
    }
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
