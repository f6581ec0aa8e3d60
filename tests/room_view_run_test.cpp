// Every room of the two demo missions as the player sees it on coming in:
// at the mission's start, through each of its doors and after a quick
// load, in both programs, headless, every frame kept, driven by a player
// who reads the run as it goes (tests/live_run.h).  In each view the camera
// stands inside the room (the kit's rooms span -2000..2000 in x and z, from
// the ceiling at -800 to the floor at 1218), the floor fills a fair share
// of the view's lower half above the HUD, and the hero is on the screen and
// lit: his blue in more than a few levels, no black silhouette.
#include "tests/live_run.h"
#include "tests/play_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using test::LiveRun;
using namespace test::play;

constexpr int kWidth = 640, kLowerTop = 240, kLowerBottom = 400, kHudNumbersTop = 370;
// The room's box; mission 7's rooms have a passage 600 deep behind each
// doorway in their near and far walls, where the camera may stand behind
// a hero who has just come in.
constexpr int kBounds[3][2] = {{-2000, 2000}, {-800, 1218}, {-2000, 2000}};
constexpr int kPassageDepth = 600;
constexpr double kFloorShare = 0.3;
constexpr int kHeroPixels = 300, kLevels = 6;

// A character's pixels in its own colour, lit or in its shade: their
// number, the levels of that colour among them and their mean column.
struct Figure {
    int pixels = 0, levels = 0, meanX = -1;
};

struct View {
    int camera[3] = {};
    double floorShare = 0;
    Figure hero, guard;  // the guard above the HUD's red numbers
};

// What the player sees now: the frame last presented, the camera's place
// last traced.
bool Look(LiveRun& run, const std::string& what, int room, View* v) {
    run.Snapshot(what);
    const std::string line = run.LastLine("trace: Camera ");
    int r = -1;
    test::DemoRun frames;
    frames.dir = run.dir;
    std::vector<uint32_t> xrgb;
    if (std::sscanf(line.c_str(), "trace: Camera %d %d %d %d", &r, &v->camera[0], &v->camera[1], &v->camera[2]) != 4 ||
        r != room || !test::ReadRunFrame(frames, int(run.SnapshotFrame(what)), &xrgb))
        return false;
    int floor = 0;
    int64_t columns[2] = {};
    std::vector<bool> levels[2] = {std::vector<bool>(256), std::vector<bool>(256)};
    for (size_t i = 0; i < xrgb.size(); ++i) {
        const int y = int(i) / kWidth, x = int(i) % kWidth;
        const int c[3] = {int(xrgb[i] >> 16 & 0xFF), int(xrgb[i] >> 8 & 0xFF), int(xrgb[i] & 0xFF)};
        const int hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
        floor += y >= kLowerTop && y < kLowerBottom && hi - lo <= 24 && hi >= 40 && lo < 240;
        for (int k = 0; k < 2; ++k) {  // 0: the hero's blue, 1: the guard's red
            const int own = c[k ? 0 : 2], other = std::max(c[1], c[k ? 2 : 0]);
            if (y >= (k ? kHudNumbersTop : kLowerBottom) || own < 16 || own <= 2 * other + 8) continue;
            Figure& f = k ? v->guard : v->hero;
            ++f.pixels, columns[k] += x, levels[k][size_t(own)] = true;
        }
    }
    v->floorShare = double(floor) / double(kWidth * (kLowerBottom - kLowerTop));
    for (int k = 0; k < 2; ++k) {
        Figure& f = k ? v->guard : v->hero;
        f.levels = int(std::count(levels[k].begin(), levels[k].end(), true));
        if (f.pixels) f.meanX = int(columns[k] / f.pixels);
    }
    std::printf("%s (frame %llu): %s, floor %.2f, hero %d pixels in %d levels, guard %d in %d about x %d\n",
                what.c_str(), static_cast<unsigned long long>(run.SnapshotFrame(what)), line.c_str(), v->floorShare,
                v->hero.pixels, v->hero.levels, v->guard.pixels, v->guard.levels, v->guard.meanX);
    return true;
}

// The ways into a room, each true once the room is entered.
using Way = std::function<bool(LiveRun&)>;
// F5, a few steps, F4: the quick save brought back.
bool Load(LiveRun& run) {
    run.Press(test::kScanF5, 60, 4 * kFrame);
    run.Run(12 * kFrame, {"keydown 200"});
    run.Run(kFrame, {"keyup 200"});
    const size_t mark = run.Mark();
    run.Press(test::kScanF4, 60, kFrame);
    return run.RunUntil("StartMission 1", 100 * kFrame, mark);
}
// Some 1700 units on (+z from the near door), beyond the follow distance
// from the wall behind.
bool WalkOn(LiveRun& run) {
    run.Run(40 * kFrame, {"keydown 200"});
    return run.Run(kFrame, {"keyup 200"});
}

struct Row {
    const char* what;
    int room;
    Way way;
    bool floorDrawn = true;
    bool cameraFollows = false;  // the camera came at least 300 after the hero
    bool guardInMiddle = false;  // the guard in the middle third, lit
};

void LookAtEveryRoom(const test::Program& p, const std::string& gameLines, const std::vector<Row>& rows,
                     int passage = 0) {
    SCOPED_TRACE(p.name);
    test::LiveOptions options;
    options.capture = true;
    options.env = {"MORVANEL_TRACE_CAMERA=1"};
    LiveRun run(p, gameLines, test::kRunSeconds, options);
    ASSERT_TRUE(run.Running()) << "the program did not start";
    View last;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(row.way(run)) << "the way in failed";
        run.Run(8 * kFrame);
        View v;
        ASSERT_TRUE(Look(run, row.what, row.room, &v));
        for (int axis = 0; axis < 3; ++axis) {
            const int beyond = axis == 2 ? passage : 0;
            EXPECT_GT(v.camera[axis], kBounds[axis][0] - beyond) << axis;
            EXPECT_LT(v.camera[axis], kBounds[axis][1] + beyond) << axis;
        }
        if (row.floorDrawn) {
            EXPECT_GE(v.floorShare, kFloorShare);
        }
        EXPECT_GE(v.hero.pixels, kHeroPixels);
        EXPECT_GE(v.hero.levels, kLevels);
        if (row.cameraFollows) {
            EXPECT_GT(v.camera[2], last.camera[2] + 300);
        }
        if (row.guardInMiddle) {
            EXPECT_GE(v.guard.pixels, kHeroPixels / 2);
            EXPECT_GE(v.guard.levels, kLevels);
            EXPECT_GT(v.guard.meanX, kWidth / 3);
            EXPECT_LT(v.guard.meanX, 2 * kWidth / 3);
        }
        last = v;
    }
}

std::vector<Row> Mission22Rows() {
    return {
        {"hall at the start", 0, [](LiveRun& r) { return r.RunUntil("GameLoop", 400 * kFrame, 0); }},
        // The hero looks from (150, -800) at (0, 600), some 27 degrees left
        // of the guard at (700, 600): standing still, the camera turns to
        // the guard, whom his bolts reach without his facing it squarely.
        {"hall, the guard beside the hero", 0, [](LiveRun& r) { return r.TurnTo(0, 600); }, true, false, true},
        {"crypt through the hall's door", 1, [](LiveRun& r) { return ThroughTheFarDoor(r, 1); }},
        {"crypt, walked on", 1, WalkOn, true, true},
        {"crypt after a load", 1, Load},
        {"hall through the crypt's door", 0, [](LiveRun& r) { return ThroughTheNearDoor(r, 0); }},
        {"hall after a load", 0, Load},
    };
}

std::vector<Row> Mission7Rows() {
    const bool floor = true;
    return {
        {"gate at the start", 0,
         [](LiveRun& r) {
             if (!r.RunUntil("BriefingShown", 400 * kFrame, 0)) return false;
             r.Press(test::kScanSpace, 60, 2 * kFrame);  // ends the briefing
             return true;
         },
         floor},
        // Ctrl+F4's room list, Down, Enter: the vault, whose first visit
        // plays its cinematic; the list closes as the room is entered.  The
        // vault ends the mission only once the nave has been crossed, so
        // it is seen first by the list and last through the nave's door.
        {"vault after its cinematic", 2,
         [](LiveRun& r) {
             const size_t mark = r.Mark();
             r.CtrlPress(test::kScanF4, 800);
             for (int key : {test::kScanDown, test::kScanEnter}) r.Press(key, 60, 200);
             return r.RunUntil("CinematicEnded", 400 * kFrame, mark);
         },
         floor},
        {"nave through the vault's door", 1, [](LiveRun& r) { return ThroughTheNearDoor(r, 1); }, floor},
        {"gate through the nave's door", 0, [](LiveRun& r) { return ThroughTheNearDoor(r, 0); }, floor},
        {"gate after a load", 0, Load, floor},
        {"nave through the gate's door", 1, [](LiveRun& r) { return ThroughTheFarDoor(r, 1); }, floor},
        {"nave, walked on", 1, WalkOn, floor, true},
        {"vault through the nave's door", 2, [](LiveRun& r) { return ThroughTheFarDoor(r, 2); }, floor},
    };
}

TEST(RoomViewRunTest, GameSoftShowsMission22sRoomsFromInside) {
    LookAtEveryRoom(test::kGameSoft, "Option=4\n", Mission22Rows());
}

TEST(RoomViewRunTest, GameD3DShowsMission22sRoomsFromInside) {
    LookAtEveryRoom(test::kGameD3D, "Option=4\n", Mission22Rows());
}

TEST(RoomViewRunTest, GameSoftShowsMission7sRoomsFromInside) {
    LookAtEveryRoom(test::kGameSoft, "Option=4\nMission=7\n", Mission7Rows(), kPassageDepth);
}

TEST(RoomViewRunTest, GameD3DShowsMission7sRoomsFromInside) {
    LookAtEveryRoom(test::kGameD3D, "Option=4\nMission=7\n", Mission7Rows(), kPassageDepth);
}

}  // namespace
