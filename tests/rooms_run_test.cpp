// The demo's rooms as a player meets them, both programs headless, driven
// live (tests/live_run.h) in developer mode (the walls holding the hero are
// the player's-eye suite's, tests/eye_room_test.cpp):
// - every room of both missions is reached by Ctrl+F4's level jump or its
//   door;
// - the first frame of play of each mission shows its floor, mission 22's
//   the key painted yellow; no frame of the vault's cinematic shows the 3D
//   layer's fixed colours for flat faces (green to cyan);
// - mission 7's tendrils stay hidden until the hero's first hit on one, then
//   fade in and show; the mission begun again from its start, and a quick
//   save from before a hit, bring them back hidden.
#include "tests/live_run.h"
#include "tests/play_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using test::LiveRun;
using namespace test::play;

std::vector<uint32_t> FrameNumber(const LiveRun& run, int n) {
    test::DemoRun files;
    files.dir = run.dir;
    std::vector<uint32_t> f;
    return test::ReadRunFrame(files, n, &f) ? f : std::vector<uint32_t>{};
}

// The pixels of rows y0 to y1 - 1 (0xRRGGBB) whose channels pass `pick`.
template <class Pick>
int Count(const std::vector<uint32_t>& f, int y0, int y1, Pick pick) {
    int n = 0;
    for (size_t i = size_t(y0) * 640; i < size_t(y1) * 640 && i < f.size(); ++i)
        n += pick(int(f[i] >> 16 & 0xFF), int(f[i] >> 8 & 0xFF), int(f[i] & 0xFF)) ? 1 : 0;
    return n;
}

// The frame presented last, kept under `name`.
int Snap(LiveRun& run, const std::string& name) {
    EXPECT_TRUE(run.Snapshot(name));
    return int(run.SnapshotFrame(name));
}

// The tendrils' paint (side 0), the key's, and the 3D layer's colours for
// flat faces (its first corner pure green, the others cyan, and between).
bool TendrilGreen(int r, int g, int b) {
    return g >= 200 && r <= 40 && b <= 40;
}
bool KeyYellow(int r, int g, int b) {
    return r >= 180 && g >= 180 && b <= 90;
}
bool FlatFaceCyan(int r, int g, int b) {
    return r <= 40 && g >= 200 && b >= 100;
}
bool Black(int r, int g, int b) {
    return r + g + b < 24;
}

// The overlay of every game frame draws the hero's portrait at the bottom
// right (skin 205,170,139): a cinematic's frames have none.
bool HasPortrait(const std::vector<uint32_t>& f) {
    int n = 0;
    for (int y = 415; y < 460 && !f.empty(); ++y)
        for (int x = 580; x < 630; ++x) {
            const uint32_t p = f[size_t(y) * 640 + size_t(x)];
            n += std::abs(int(p >> 16 & 0xFF) - 205) <= 8 && std::abs(int(p >> 8 & 0xFF) - 170) <= 8 &&
                 std::abs(int(p & 0xFF) - 139) <= 8;
        }
    return n >= 480;
}

// The level jump to room `room` (1 and up): Ctrl+F4, Down to its entry,
// Enter, and Escape to close the page; the vault's first entry plays its
// cinematic, which gives play back.
bool JumpToRoom(LiveRun& run, int room) {
    const size_t mark = run.Mark();
    run.CtrlPress(test::kScanF4, 10 * kFrame);
    for (int i = 1; i < room; ++i) run.Press(test::kScanDown, 50, 200);
    // Enter enters the room and closes the list.
    run.Press(test::kScanEnter, 50, 800);
    if (!run.RunUntil("EnterRoom " + std::to_string(room), 100 * kFrame, mark)) return false;
    run.Run(60 * kFrame);
    return run.RunUntil("Hero " + std::to_string(room), 200 * kFrame, run.Mark());
}

// Starts a mission in developer mode; mission 7's briefing is ended by
// Space.
bool Begin(LiveRun& run, int mission) {
    if (!run.Running() || !run.RunUntil("GameLoop", 400 * kFrame, 0)) return false;
    if (mission == 7) {
        if (!run.RunUntil("BriefingShown", 200 * kFrame, 0)) return false;
        run.Press(test::kScanSpace, 60, 10 * kFrame);
    }
    return run.RunUntil("Hero 0", 100 * kFrame, 0);
}

// Each room of `rooms` (0: the first, where the mission begins) in turn.
void SeeEachRoom(const test::Program& p, int mission, const std::vector<int>& rooms) {
    SCOPED_TRACE(std::string(p.name) + " mission " + std::to_string(mission));
    LiveRun run(p, "Option=4\nMission=" + std::to_string(mission) + "\n", test::kRunSeconds, {.capture = true});
    ASSERT_TRUE(Begin(run, mission));
    run.Run(10 * kFrame);
    // The floor in front of the hero (rows 240 to 399) is not black:
    // game-soft once drew none in mission 7, whose lamp stood under it.
    const std::vector<uint32_t> start = FrameNumber(run, Snap(run, "start"));
    EXPECT_LT(Count(start, 240, 400, Black), 160 * 640 / 4) << "no floor";
    if (mission == 22) {
        EXPECT_GT(Count(start, 0, 400, KeyYellow), 5) << "the key";
    }
    for (const int room : rooms) {
        SCOPED_TRACE("room " + std::to_string(room));
        const int before = Snap(run, "before room " + std::to_string(room));
        if (room > 0) {
            ASSERT_TRUE(JumpToRoom(run, room));
        }
        // The frames without the overlay: the vault's cinematic.
        const int in = Snap(run, "in room " + std::to_string(room));
        int cinematic = 0;
        for (int n = before + 1; n <= in; ++n) {
            const std::vector<uint32_t> f = FrameNumber(run, n);
            if (HasPortrait(f)) continue;
            ++cinematic;
            EXPECT_EQ(Count(f, 0, 400, FlatFaceCyan), 0) << "frame " << n;
        }
        EXPECT_GE(cinematic, mission == 7 && room == 2 ? 20 : 0);
    }
    EXPECT_EQ(Quit(run), 0);
}

const std::vector<int> kMission22Rooms = {0, 1};
const std::vector<int> kMission7Rooms = {0, 2};

TEST(RoomsRunTest, GameSoftShowsMission22sRooms) {
    SeeEachRoom(test::kGameSoft, 22, kMission22Rooms);
}
TEST(RoomsRunTest, GameD3DShowsMission22sRooms) {
    SeeEachRoom(test::kGameD3D, 22, kMission22Rooms);
}
TEST(RoomsRunTest, GameSoftShowsMission7sRooms) {
    SeeEachRoom(test::kGameSoft, 7, kMission7Rooms);
}
TEST(RoomsRunTest, GameD3DShowsMission7sRooms) {
    SeeEachRoom(test::kGameD3D, 7, kMission7Rooms);
}

// Whether the tendrils' updates since the mission's first start from line
// `from` on (there are some) all told them hidden: a tendril waiting hidden
// keeps the fade it was made or revived with, 0 or 5.
bool TendrilsHidden(const LiveRun& run, size_t from) {
    const std::vector<std::string>& lines = run.Lines();
    while (from < lines.size() && lines[from].rfind("trace: StartMission", 0) != 0) ++from;
    const std::vector<std::string> updates = run.Steps("UpdateTendril ", from);
    for (const std::string& s : updates) {
        int index = 0, alive = 0, fade = 0;
        if (std::sscanf(s.c_str(), "UpdateTendril %d alive %d fade %d", &index, &alive, &fade) != 3 || fade > 5)
            return false;
    }
    return !updates.empty();
}

// Fires the tendril shot until its first hit sets the mission's flag, and
// answers how many of the tendrils' pixels show once they have faded in (15
// a frame); -1 without a hit.
int HitAndShow(LiveRun& run, const std::string& name) {
    const size_t mark = run.Mark();
    for (int shot = 0; shot < 10 && run.Steps("HitTendril", mark).empty(); ++shot)
        run.Press(test::kScanQ, 2 * kFrame, 6 * kFrame);
    if (run.Steps("HitTendril", mark).empty()) return -1;
    run.Run(20 * kFrame);
    return Count(FrameNumber(run, Snap(run, name)), 0, 400, TendrilGreen);
}

// The gate's tendrils grow hidden: the hero, turned to the canopy in the
// room's middle, sees none of them (game-d3d once drew their tips as bars
// through the hero).  Then with the tendril shot (weapon row 6, Z six
// times), run up to the canopy (F5 saves there), his first hit shows them.
// New game's "This mission from its start" (Escape, Enter, Enter) brings
// them back hidden once the briefing has ended; F4 brings back the saved
// gate, where a hit shows them again, and F4 once more hides them.
void TendrilsShowOnceHit(const test::Program& p) {
    SCOPED_TRACE(p.name);
    LiveRun run(p, "Option=4\nMission=7\n", test::kRunSeconds, {.capture = true});
    ASSERT_TRUE(Begin(run, 7));
    for (int i = 0; i < 6; ++i) run.Press(test::kScanZ, kFrame, 2 * kFrame);
    ASSERT_TRUE(run.TurnTo(0, 0));
    run.Run(20 * kFrame);
    ASSERT_FALSE(run.Steps("UpdateTendril 0 alive").empty());
    ASSERT_TRUE(run.Steps("HitTendril").empty());
    EXPECT_EQ(Count(FrameNumber(run, Snap(run, "hidden")), 0, 400, TendrilGreen), 0);

    ASSERT_TRUE(run.WalkTo(0, -40, 80));
    size_t mark = run.Mark();
    run.Press(test::kScanF5, 60, 4 * kFrame);
    ASSERT_TRUE(HasStatus(run, "Game saved.", mark));
    const int green = HitAndShow(run, "shown");
    std::printf("%s: %d tendril pixels once shown\n", p.name, green);
    EXPECT_GT(green, 200);

    mark = run.Mark();
    MenuKeys(run, {test::kScanEscape, test::kScanEnter, test::kScanEnter});
    ASSERT_TRUE(run.RunUntil("BriefingShown", 200 * kFrame, mark));
    run.Press(test::kScanSpace, 60, 20 * kFrame);
    EXPECT_TRUE(TendrilsHidden(run, mark)) << "as at the mission's start";

    mark = run.Mark();
    run.Press(test::kScanF4, 60, 20 * kFrame);
    ASSERT_TRUE(HasStatus(run, "Game loaded.", mark));
    EXPECT_GT(HitAndShow(run, "shown again"), 200);
    mark = run.Mark();
    run.Press(test::kScanF4, 60, 20 * kFrame);
    ASSERT_TRUE(HasStatus(run, "Game loaded.", mark));
    EXPECT_TRUE(TendrilsHidden(run, mark)) << "as saved";
    EXPECT_EQ(Quit(run), 0);
}

TEST(RoomsRunTest, GameSoftGateTendrilsShowOnceHit) {
    TendrilsShowOnceHit(test::kGameSoft);
}
TEST(RoomsRunTest, GameD3DGateTendrilsShowOnceHit) {
    TendrilsShowOnceHit(test::kGameD3D);
}

}  // namespace
