// Both programs headless on mission 7 (developer option 4 names the first
// mission), one run each, through the mission's flow with scripted keys:
// - the mission opens on its briefing (number 29), which holds the game
//   while Left is held and lets it go on after Space;
// - Tab, the hero walking, opens the map page with only the gate visited: the gate's floor
//   is drawn, the nave's and the vault's are not; the hero's marker stands
//   on the floor of the room he is in;
// - the goal (message 1) crosses the top of the screen once the briefing
//   has ended, never under it;
// - Ctrl+F4's level jump enters the nave, where the guard speaks its
//   phrase; the map now draws the gate and the nave, the vault still not, and Down held on it keeps the gate;
// - R opens the journal, Right four times reaches the statistics;
// - the level jump again, into the vault: its cinematic plays, then the
//   mission's last event tells its status line and message 2 and finishes
//   the game; once the ticker has left the screen the end screen shows,
//   until Escape ends the run (no mission follows, no autosave).
// The game-soft run's briefing, map, journal and end screen frames are
// kept as goldens (5-6-5).
#include "tests/demo_run.h"
#include "tests/golden_files.h"
#include "tools/kit/briefing_writer.h"
#include "tools/kit/script_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kTab = 15, kEnter = 28, kEscape = 1, kR = 19, kRight = 205, kDown = 208, kF4 = 62;

// Pumps of the script's steps, and the frames looked at: each page has
// slid open (9 frames) well before its frame.
constexpr int kHeldInBriefing = 200, kSpace = 1000, kHeldInPlay = 1200;
// Frames while Left is held: two in the briefing, two in play.
constexpr int kBriefingFrames[2] = {300 / 40, 900 / 40}, kPlayFrames[2] = {1300 / 40, 1600 / 40};
// The HUD below this row goes on drawing its counters during the pause;
// the view and the briefing lie above it.
constexpr int kHudTop = 376;
// Turning for 300 pumps moves the view a great deal: a tenth of the screen
// at least.
constexpr int kTurnedPixels = 640 * 48;
constexpr int kFirstMap = 1800, kFirstMapFrame = 2400 / 40;
constexpr int kLevelJump = 3000;
constexpr int kSecondMap = 5000, kSecondMapFrame = 5600 / 40, kScrolledFrame = 6500 / 40;
constexpr int kJournal = 7400, kJournalFrame = 8800 / 40;
// The vault: its cinematic (121 frames of about 60 pumps, then a second of
// its sound), message 2's ticker (about 160 frames), then the end screen
// until Escape.
constexpr int kVault = 9800;
constexpr int kLeave = 25300;

std::string Script() {
    std::string s = "# Left held while the briefing shows; Space ends it; Left again.\n";
    s += std::to_string(kHeldInBriefing) + " keydown 203\n" + std::to_string(kSpace - 100) + " keyup 203\n";
    s += test::Press(kSpace, 57);
    s += std::to_string(kHeldInPlay) + " keydown 203\n" + std::to_string(kHeldInPlay + 400) + " keyup 203\n";
    s += "# Walking, Tab: the map page; Tab closes it.\n1650 keydown 200\n2500 keyup 200\n" +
         test::Press(kFirstMap, kTab) + test::Press(kFirstMap + 800, kTab);
    s += "# Ctrl+F4: the level jump; Enter: its first entry, the nave, and the list closes.\n" +
         test::CtrlPress(kLevelJump, kF4) + test::Press(kLevelJump + 800, kEnter);
    s += "# The map again, Down held on it.\n" + test::Press(kSecondMap, kTab) + "5900 keydown 208\n6700 keyup 208\n" +
         test::Press(kSecondMap + 1800, kTab);
    s += "# R: the journal; Right four times: the record's statistics; Escape closes.\n" + test::Press(kJournal, kR);
    for (int i = 0; i < 4; ++i) s += test::Press(kJournal + 600 + 150 * i, kRight);
    s += test::Press(kJournal + 1800, kEscape);
    s += "# Ctrl+F4: the level jump; Down, Enter: its second entry, the vault; Escape closes.\n" +
         test::CtrlPress(kVault, kF4) + test::Press(kVault + 800, kDown) + test::Press(kVault + 1000, kEnter) +
         test::Press(kVault + 1300, kEscape);
    return s + "# Escape leaves the end screen.\n" + test::Press(kLeave, kEscape);
}

// The position in the run trace of the first line that starts with `line`
// from `from` on, npos when none.
size_t TraceLine(const std::string& err, const std::string& line, size_t from = 0) {
    const std::string wanted = "trace: " + line;
    size_t at = err.find(wanted, from);
    while (at != std::string::npos && at > 0 && err[at - 1] != '\n') at = err.find(wanted, at + 1);
    return at;
}

// The floors of the kit's map picture (velmark.png), room by room: the
// gate, the nave, the vault.  An unvisited room is drawn in its grey
// instead.
constexpr uint32_t kFloors[3] = {0x965A3C, 0x46825A, 0x5A5096};

// Pixels of a frame within 8 of a colour, channel by channel (the 5-6-5
// frame keeps 5 or 6 bits of each).
int CountColour(const std::vector<uint32_t>& xrgb, uint32_t colour) {
    int n = 0;
    for (uint32_t p : xrgb) {
        bool near = true;
        for (int shift : {0, 8, 16})
            near = near && std::abs(int((p >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) <= 8;
        n += near ? 1 : 0;
    }
    return n;
}

// The kit's mission 7 texts: the guard's phrase 1 (f_dial.txt), phrase 2
// on the status line, and messages 1 and 2 as the ticker joins their
// lines (each followed by a blank).
const std::string kPhrase = kit::DemoDialogue(7)[1].substr(4), kLast = kit::DemoDialogue(7)[2].substr(4);
std::string Ticker(int message) {
    std::string joined;
    for (const std::string& line : kit::DemoMessage(7, message)) joined += line + " ";
    return joined;
}
// The ticker's row.
constexpr int kTickerY = 10;

// The x of every ticker line of `text` in the trace from `from` to `to`,
// in order.
std::vector<int> TickerXs(const std::string& err, const std::string& text, size_t from, size_t to) {
    std::vector<int> xs;
    for (size_t at = TraceLine(err, "Text ", from); at < to; at = TraceLine(err, "Text ", at + 1)) {
        int x = 0, y = 0, used = 0;
        const std::string line = err.substr(at, err.find('\n', at) - at);
        if (std::sscanf(line.c_str(), "trace: Text %d %d %n", &x, &y, &used) == 2 && y == kTickerY &&
            line.compare(size_t(used), std::string::npos, text) == 0)
            xs.push_back(x);
    }
    return xs;
}

// The hero's map marker: its name (the kit's translation of "hero") is
// drawn 2 pixels right of the marker, from the marker's top row.  The
// pixel left of the name, in the gap, shows what the marker stands on.
// npos: not drawn between `from` and `to`.
uint32_t UnderHeroMarker(const std::string& err, const std::vector<uint32_t>& frame, size_t from, size_t to) {
    const size_t at = TraceLine(err, "Text ", from);
    for (size_t line = at; line < to; line = TraceLine(err, "Text ", line + 1)) {
        int x = 0, y = 0, used = 0;
        const std::string text = err.substr(line, err.find('\n', line) - line);
        if (std::sscanf(text.c_str(), "trace: Text %d %d %n", &x, &y, &used) == 2 &&
            text.compare(size_t(used), std::string::npos, "Aldric") == 0 && x >= 1 && y >= 0 && y < 480 && x < 640)
            return frame[size_t(y) * 640 + size_t(x - 1)];
    }
    return uint32_t(-1);
}

// Pixels in which two frames differ above row `rows`.
int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int rows) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size() && i < size_t(rows) * 640; ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
}

void RunFlow(const test::Program& p, bool goldens) {
    SCOPED_TRACE(p.name);
    test::DemoRun run = test::RunDemoProgram(p.path, Script(), test::kRunSeconds, "Option=4\nMission=7\n");
    ASSERT_FALSE(run.dir.empty());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string& err = run.err;
    const size_t opened = TraceLine(err, "OpenMission 7");
    ASSERT_NE(opened, std::string::npos) << err;

    // The briefing (mission 7's is number 29) pauses the game until Space:
    // while it shows, no frame updates the gate's tendrils and the held
    // Left does not turn the hero (the view's frames agree); once it has
    // ended both go on.
    const size_t shown = TraceLine(err, "BriefingShown 29", opened);
    ASSERT_NE(shown, std::string::npos) << err;
    const size_t ended = TraceLine(err, "BriefingEnded", shown);
    ASSERT_NE(ended, std::string::npos) << err;
    EXPECT_NE(TraceLine(err, "Text 10 8 " + kit::DemoBriefingLines()[0], shown), std::string::npos);
    EXPECT_GT(TraceLine(err, "UpdateTendril ", shown), ended);
    EXPECT_NE(TraceLine(err, "UpdateTendril ", ended), std::string::npos);
    std::vector<uint32_t> briefingA, briefingB, playA, playB;
    ASSERT_TRUE(test::ReadRunFrame(run, kBriefingFrames[0], &briefingA));
    ASSERT_TRUE(test::ReadRunFrame(run, kBriefingFrames[1], &briefingB));
    ASSERT_TRUE(test::ReadRunFrame(run, kPlayFrames[0], &playA));
    ASSERT_TRUE(test::ReadRunFrame(run, kPlayFrames[1], &playB));
    EXPECT_EQ(Differing(briefingA, briefingB, kHudTop), 0);
    EXPECT_GT(Differing(playA, playB, kHudTop), kTurnedPixels);

    // The map: the first time only the gate's floor is drawn; once the
    // level jump has entered the nave, the nave's too; the vault, never
    // entered, stays grey.
    EXPECT_NE(TraceLine(err, "EnterRoom 1", opened), std::string::npos);
    std::vector<uint32_t> first, second;
    ASSERT_TRUE(test::ReadRunFrame(run, kFirstMapFrame, &first));
    ASSERT_TRUE(test::ReadRunFrame(run, kSecondMapFrame, &second));
    const int before[3] = {CountColour(first, kFloors[0]), CountColour(first, kFloors[1]),
                           CountColour(first, kFloors[2])};
    const int after[3] = {CountColour(second, kFloors[0]), CountColour(second, kFloors[1]),
                          CountColour(second, kFloors[2])};
    std::printf("%s: map floors gate %d nave %d vault %d, then %d %d %d\n", p.name, before[0], before[1], before[2],
                after[0], after[1], after[2]);
    // A room of the kit's map is at least 32 x 36 pixels, less its edge.
    constexpr int kRoomFloor = 30 * 34;
    EXPECT_GE(before[0], kRoomFloor);
    EXPECT_EQ(before[1], 0);
    EXPECT_EQ(before[2], 0);
    EXPECT_GE(after[0], kRoomFloor);
    EXPECT_GE(after[1], kRoomFloor);
    EXPECT_EQ(after[2], 0);
    // Each time, the hero's marker stands on his room's floor: the gate's,
    // then the nave's.
    const size_t jump = TraceLine(err, "EnterRoom 1", opened);
    EXPECT_EQ(CountColour({UnderHeroMarker(err, first, opened, jump)}, kFloors[0]), 1) << "the gate";
    EXPECT_EQ(CountColour({UnderHeroMarker(err, second, jump, err.size())}, kFloors[1]), 1) << "the nave";
    std::vector<uint32_t> scrolled;
    ASSERT_TRUE(test::ReadRunFrame(run, kScrolledFrame, &scrolled));
    EXPECT_GE(CountColour(scrolled, kFloors[0]), kRoomFloor) << "Down scrolled the map off the page";

    // The goal: message 1's ticker from the right-hand edge leftward, a few
    // pixels a frame, once the briefing has ended.
    const std::vector<int> goal = TickerXs(err, Ticker(1), ended, err.size());
    EXPECT_TRUE(TickerXs(err, Ticker(1), opened, ended).empty()) << "the goal ran under the briefing";
    ASSERT_FALSE(goal.empty()) << err;
    EXPECT_EQ(goal.front(), 639);
    for (size_t i = 1; i < goal.size(); ++i) EXPECT_LT(goal[i], goal[i - 1]);

    // The nave: the guard's phrase once it was entered.
    const size_t nave = TraceLine(err, "EnterRoom 1", ended);
    ASSERT_NE(nave, std::string::npos) << err;
    EXPECT_NE(TraceLine(err, "Text 4 2 " + kPhrase, nave), std::string::npos);

    // The vault: the cinematic, then the status line, message 2's ticker
    // and the game finished: the end screen waits for the ticker to leave
    // the screen.  No mission follows.
    const size_t vault = TraceLine(err, "EnterRoom 2", nave);
    ASSERT_NE(vault, std::string::npos) << err;
    const size_t film = TraceLine(err, "CinematicEnded", vault);
    ASSERT_NE(film, std::string::npos) << err;
    const size_t status = TraceLine(err, "Status " + kLast, film);
    ASSERT_NE(status, std::string::npos) << err;
    const size_t endScreen = TraceLine(err, "ShowEndScreen", status);
    ASSERT_NE(endScreen, std::string::npos) << err;
    const std::vector<int> last = TickerXs(err, Ticker(2), status, endScreen);
    ASSERT_FALSE(last.empty()) << err;
    EXPECT_EQ(last.front(), 639);
    EXPECT_LT(last.back(), 0);
    EXPECT_EQ(TraceLine(err, "FinishMission"), std::string::npos);
    EXPECT_EQ(TraceLine(err, "OpenMission", opened + 1), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(run.dir / "savegame.001"));
    std::printf("%s: goal ticker %zu frames, last ticker %zu frames before the end screen\n", p.name, goal.size(),
                last.size());

    if (goldens) {
        // The briefing over the gate; the map with the gate and the nave
        // visited; the journal's record tab on its statistics.
        test::ExpectPngGolden("mission7_briefing-565.png", briefingB, 640, 480);
        test::ExpectPngGolden("mission7_map-565.png", second, 640, 480);
        std::vector<uint32_t> journal;
        ASSERT_TRUE(test::ReadRunFrame(run, kJournalFrame, &journal));
        test::ExpectPngGolden("mission7_journal-565.png", journal, 640, 480);
        // The end screen's last frame, before Escape (the credits cut off
        // above its caption): the end picture; the run's last frame is the picture
        // shown as the program ends.
        int frames = 0;
        for (std::vector<uint32_t> f; test::ReadRunFrame(run, frames + 1, &f);) ++frames;
        std::vector<uint32_t> end;
        ASSERT_TRUE(test::ReadRunFrame(run, frames - 1, &end));
        test::ExpectPngGolden("mission7_end-565.png", end, 640, 480);
    }
}

TEST(Mission7FlowRunTest, GameSoftBriefingEventMapAndMissionEnd) {
    RunFlow(test::kGameSoft, true);
}

TEST(Mission7FlowRunTest, GameD3DBriefingEventMapAndMissionEnd) {
    RunFlow(test::kGameD3D, false);
}

}  // namespace
