// What the player sees of each room, in both programs: the camera stands
// inside the room, the floor fills the lower half of the view, the hero
// shows with its shading, and the drawn walls hold it.  The runs are the
// suite's shared ones (tests/eye_support.h): each room's view is taken
// some frames after the hero came in, and the hero is run into each wall.
#include "tests/eye_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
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

class EyeRoomTest : public ::testing::TestWithParam<RoomRow> {
protected:
    const EyeRun& Run() const { return SharedRun(*GetParam().program, GetParam().room.mission); }
    std::string Name() const { return GetParam().room.name; }
};

const char* const kWalls[] = {"+x", "-x", "-z", "+z", "+z middle"};

// Wherever the hero stands in the room, the camera stands inside its box
// or a passage: from outside a wall the player sees the wall's back or
// nothing.
TEST_P(EyeRoomTest, CameraInsideTheRoom) {
    const EyeRun& run = Run();
    std::vector<std::string> lines = run.Segment("room " + Name());
    ASSERT_FALSE(lines.empty()) << "the run never showed the room; " << run.failure;
    for (const char* wall : kWalls) {
        const std::vector<std::string> more = run.Segment("wall " + Name() + " " + wall);
        lines.insert(lines.end(), more.begin(), more.end());
    }
    int outside = 0, seen = 0;
    HeroLine hero;
    std::string first;
    for (const std::string& line : lines) {
        CameraLine c;
        if (ParseHero(line, &hero) || !ParseCamera(line, &c) || hero.room != GetParam().room.index) continue;
        ++seen;
        if (InsideRoom(GetParam().room, c.x, c.z) && c.y > kRoomTop && c.y < kRoomFloor) continue;
        if (!outside++) first = line + " with the hero at " + std::to_string(hero.x) + " " + std::to_string(hero.z);
    }
    EXPECT_GT(seen, 0);
    EXPECT_EQ(outside, 0) << "of " << seen << " frames; the first: " << first;
}

// The top of the HUD's band at the bottom of the screen, whose power
// icons are blue too.
constexpr int kHudTop = 400;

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

// The hero (its blue cloth) is on screen, large enough to be seen (100
// pixels: a figure some 10 x 10 at the least), and shaded: a lit, textured
// body shows many levels of its blue, a silhouette one or two.
TEST_P(EyeRoomTest, HeroOnScreenAndNotFlat) {
    std::vector<uint32_t> xrgb;
    ASSERT_TRUE(Run().ReadShot("room " + Name(), &xrgb)) << Run().failure;
    int count = 0;
    std::set<uint32_t> levels;
    for (size_t i = 0; i < size_t(kHudTop) * 640; ++i) {
        const uint32_t p = xrgb[i];
        if (Blue(p) >= Red(p) + 32 && Blue(p) >= Green(p) + 32) ++count, levels.insert(p);
    }
    EXPECT_GE(count, 100) << "the hero is not on screen";
    EXPECT_GE(levels.size(), 6u) << "the hero is a flat silhouette (" << count << " pixels)";
}

// Run into each wall, the hero stays inside the room's box (its body's
// 170 units from the wall) or the passage behind a doorway;
// it reached the wall (came within 400 of it), so the walk was a test.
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
            if (h.room != GetParam().room.index || InsideRoom(GetParam().room, h.x, h.z)) continue;
            if (!outside++) first = line;
        }
        EXPECT_GE(reached, kRoomHalf - 400) << "the hero never came near the wall";
        EXPECT_EQ(outside, 0) << "outside the room: " << first;
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, EyeRoomTest, ::testing::ValuesIn(Rows()), RowName);

}  // namespace
