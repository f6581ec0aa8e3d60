// What the player sees of each room, in both programs: the camera stands
// inside the room on every frame, the floor fills the lower half of the
// view, the hero is drawn whole and lit where his trace puts him, and the
// drawn walls hold his body.  The runs are the suite's shared ones
// (tests/eye_support.h): each room's view is taken some frames after the
// hero came in, and the hero is run into each wall.
#include "tests/eye_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using namespace test::eye;

struct RoomRow {
    const test::Program* program;
    Room room;
};

std::vector<RoomRow> Rows() {
    std::vector<RoomRow> rows;
    for (const test::Program* p : {&test::kGameSoft, &test::kGameD3D})
        for (const Room& r : kRooms) rows.push_back({p, r});
    return rows;
}

std::string RowName(const ::testing::TestParamInfo<RoomRow>& info) {
    std::string name = std::string(info.param.program->name) + "_" + info.param.room.name;
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name;
}

// What of the hero's width may not cross a wall: his body and hand reach
// 92 from his middle.
constexpr int kBodyMargin = 100;
// The mean of his blue under the room's lamps (some 105 to 120; his skin's
// full colour, unlit, some 195).
constexpr double kLitLow = 60, kLitHigh = 150;

class EyeRoomTest : public ::testing::TestWithParam<RoomRow> {
protected:
    const EyeRun& Run() const { return SharedRun(*GetParam().program, GetParam().room.mission); }
    std::string Name() const { return GetParam().room.name; }
};

const char* const kWalls[] = {"+x", "-x", "-z", "+z", "+z middle", "-z middle"};

bool DrawnFirst(const test::Program* p) {
    return p == &test::kGameD3D;
}

// On every frame of play in the room the camera stands inside its box or a
// passage: from outside a wall the player sees the wall's back or nothing.
// The run takes the hero into each wall and passage, and turns him about
// at each wall's middle, where the eye's goal behind him lies beyond it.
TEST_P(EyeRoomTest, CameraInsideTheRoom) {
    const EyeRun& run = Run();
    int outside = 0, seen = 0;
    HeroLine hero;
    std::string first;
    for (const std::string& line : run.lines) {
        CameraLine c;
        if (ParseHero(line, &hero) || !ParseCamera(line, &c) || hero.room != GetParam().room.index) continue;
        ++seen;
        if (InsideRoom(GetParam().room, c.x, c.z) && c.y > kRoomTop && c.y < kRoomFloor) continue;
        if (!outside++) first = line + " with the hero at " + std::to_string(hero.x) + " " + std::to_string(hero.z);
    }
    EXPECT_GT(seen, 100) << run.failure;
    EXPECT_EQ(outside, 0) << "of " << seen << " frames; the first: " << first;
}

// The lower half of the view above the HUD (rows 240 to 399) shows the
// floor: the void beyond a room's walls is cleared to black, so a view
// from inside a closed room has almost none of it (the characters' dark
// feet and shadows: well under a quarter).
TEST_P(EyeRoomTest, FloorFillsTheLowerHalf) {
    std::vector<uint32_t> xrgb;
    ASSERT_TRUE(Run().ReadShot("room " + Name(), &xrgb)) << Run().failure;
    int black = 0, all = 0;
    for (int y = 240; y < kHudTop; ++y)
        for (int x = 0; x < 640; ++x, ++all) {
            const uint32_t p = xrgb[size_t(y) * 640 + size_t(x)];
            if (std::max({Red(p), Green(p), Blue(p)}) <= 16) ++black;
        }
    EXPECT_LT(black * 4, all) << black * 100 / all << "% of the lower half is void";
}

// The hero stands where his trace says, drawn whole: his blue fills a fair
// share of the box his body projects to, from near its top to its bottom,
// with little of it elsewhere; and lit as the room lights him, in many
// levels of his blue (a silhouette has one or two), neither dark nor
// washed out.
TEST_P(EyeRoomTest, HeroDrawnWhereHeStands) {
    Figure f;
    ASSERT_TRUE(HeroFigure(Run(), "room " + Name(), DrawnFirst(GetParam().program), &f)) << Run().failure;
    const std::string box = "his box " + std::to_string(f.left) + "," + std::to_string(f.top) + " to " +
                            std::to_string(f.right) + "," + std::to_string(f.bottom);
    ASSERT_GE(f.Area(), 400) << box << ": he is not in view";
    EXPECT_GE(f.inside * 10, f.Area() * 3) << box << " holds " << f.inside << " of his pixels";
    EXPECT_GE((f.lastRow - f.firstRow + 1) * 10, (f.bottom - f.top) * 7) << box << ": rows " << f.firstRow << " to "
                                                                          << f.lastRow;
    EXPECT_LE(f.outside * 4, f.inside) << box << ": " << f.outside << " pixels of his blue elsewhere";
    EXPECT_GE(f.levels, 6) << "a flat silhouette";
    EXPECT_GE(f.blue, kLitLow) << "in the dark";
    EXPECT_LE(f.blue, kLitHigh) << "unlit: his skin's full colour";
}

// Run into each wall, the hero's body stays inside the room's box or the
// passage behind a doorway (his middle at least kBodyMargin from their
// walls, the collision holding him 170 away); he reached the wall (came
// within 300 of it), so the walk was a test.
TEST_P(EyeRoomTest, WallsHoldTheHero) {
    const EyeRun& run = Run();
    for (const char* wall : kWalls) {
        SCOPED_TRACE(std::string("wall ") + wall);
        const std::vector<std::string> lines = run.Segment("wall " + Name() + " " + wall);
        if (lines.empty()) {
            ADD_FAILURE() << "the run never walked into it; " << run.failure;
            continue;
        }
        const bool alongX = wall[1] == 'x';
        const int sign = wall[0] == '+' ? 1 : -1;
        int reached = -100000, outside = 0;
        std::string first;
        for (const std::string& line : lines) {
            HeroLine h;
            if (!ParseHero(line, &h)) continue;
            if (h.room == GetParam().room.index) reached = std::max(reached, sign * (alongX ? h.x : h.z));
            if (h.room != GetParam().room.index || InsideRoom(GetParam().room, h.x, h.z, kBodyMargin)) continue;
            if (!outside++) first = line;
        }
        EXPECT_GE(reached, kRoomHalf - 300) << "the hero never came near the wall";
        EXPECT_EQ(outside, 0) << "his body beyond the wall: " << first;
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, EyeRoomTest, ::testing::ValuesIn(Rows()), RowName);

}  // namespace
