// Both programs on mission 22, headless, every frame captured, as a
// player opens and closes the main menu and the shop with their keys: the
// frame whose Escape starts the menu's close shows the world above the
// panel slid down, not the page's title band left from the frame before.
#include "tests/demo_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The first frames of the menu's closes, by the number of their capture:
// the frame presented after the panel was first drawn slid down from the
// open page, with how far.  The trace's frame count ("Frame n") is told
// from the captures' numbers by the frame the texts before it went into.
std::vector<std::pair<long, int>> ClosingFrames(const std::string& err) {
    std::vector<std::pair<long, int>> closes;
    std::istringstream lines(err);
    int last = -1, pendingOffset = -1;
    long cellFrame = -1, toCapture = 0;
    for (std::string line; std::getline(lines, line);) {
        int x, y, w, h, r, g, b;
        long frame;
        if (std::sscanf(line.c_str(), "trace: MenuPanel %d %d %d %d", &x, &y, &w, &h) == 4) {
            if (last == 0 && y > 0) pendingOffset = y;
            last = y;
        } else if (std::sscanf(line.c_str(), "trace: TextCell %d %d %d %d %d %d %d %ld", &x, &y, &w, &h, &r, &g, &b,
                               &frame) == 8) {
            cellFrame = frame;
        } else if (std::sscanf(line.c_str(), "trace: Frame %ld", &frame) == 1) {
            if (cellFrame >= 0) toCapture = cellFrame - frame;
            cellFrame = -1;
            if (pendingOffset > 0) closes.push_back({frame + toCapture, pendingOffset});
            pendingOffset = -1;
        }
    }
    return closes;
}

void OpenAndCloseThePages(const test::Program& program) {
    SCOPED_TRACE(program.name);
    // Escape: the main menu, open for some 25 frames, then closed; E: the
    // shop, the same; then the game is left.
    std::string script = test::Press(500, 1) + test::Press(1600, 1) + test::Press(2400, 18) + test::Press(3500, 1) +
                         test::QuitKeys(4400);
    test::DemoRun run = test::RunDemoProgram(program.path, script, test::kRunSeconds, "",
                                             {}, {"MORVANEL_TRACE_TEXT=1", "MORVANEL_TRACE_FRAMES=1"});
    ASSERT_EQ(run.exitCode, 0) << run.err.substr(run.err.size() > 4000 ? run.err.size() - 4000 : 0);

    // Both closes: the rows above the slid panel are drawn anew, the
    // world's, not the open page's rows of the frame before.
    const std::vector<std::pair<long, int>> closes = ClosingFrames(run.err);
    ASSERT_EQ(closes.size(), 2u) << "the menu was not closed twice";
    for (const auto& [frame, offset] : closes) {
        SCOPED_TRACE("closing frame " + std::to_string(frame));
        std::vector<uint32_t> before, closing;
        ASSERT_TRUE(test::ReadRunFrame(run, int(frame) - 1, &before));
        ASSERT_TRUE(test::ReadRunFrame(run, int(frame), &closing));
        size_t same = 0;
        for (size_t i = 0; i < size_t(offset) * 640; ++i) same += before[i] == closing[i];
        EXPECT_LT(same * 2, size_t(offset) * 640)
            << same << " of the " << offset * 640 << " pixels above the panel are left from the open page";
    }
}

TEST(MenuFramesRunTest, GameSoftShowsTheWorldAboveTheClosingMenu) {
    OpenAndCloseThePages(test::kGameSoft);
}

TEST(MenuFramesRunTest, GameD3DShowsTheWorldAboveTheClosingMenu) {
    OpenAndCloseThePages(test::kGameD3D);
}

}  // namespace
