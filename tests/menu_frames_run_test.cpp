// Both programs on mission 22, headless, every frame captured and every
// text's colour and frame traced, as a player opens and closes the main
// menu and the shop with their keys:
// - each frame of an open page shows its chosen row in the gold that the
//   tests reckon (not the game's own highlight routine), at every phase of
//   the pulse, apart from the other rows: "New game" on the main menu,
//   exactly one power's name on the shop page;
// - the frame whose Escape starts the menu's close shows the world above
//   the panel slid down, not the page's title band left from the frame
//   before.
#include "tests/demo_run.h"
#include "tests/menu_support.h"
#include "game/dqx_menu.h"
#include "tools/kit/demo_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A text as the run trace wrote it: its place, colour, page and frame.
struct TracedText {
    std::string text;
    int page = 0;
    int r = 0, g = 0, b = 0;
    long frame = -1;
};

std::vector<TracedText> TracedTexts(const std::string& err) {
    std::vector<TracedText> texts;
    std::istringstream lines(err);
    TracedText pending;
    for (std::string line; std::getline(lines, line);) {
        int x, y, w, h, r, g, b, page;
        long frame;
        char font[16];
        if (std::sscanf(line.c_str(), "trace: TextBox %d %d %d %d %15s %d %d %d %d", &x, &y, &w, &h, font, &r, &g, &b,
                        &page) == 9) {
            pending = TracedText{};
            pending.r = r, pending.g = g, pending.b = b, pending.page = page;
        } else if (line.rfind("trace: Text ", 0) == 0) {
            std::istringstream in(line.substr(12));
            in >> x >> y;
            std::getline(in >> std::ws, pending.text);
        } else if (std::sscanf(line.c_str(), "trace: TextCell %d %d %d %d %d %d %d %ld", &x, &y, &w, &h, &r, &g, &b,
                               &frame) == 8) {
            pending.frame = frame;
            texts.push_back(pending);
        }
    }
    return texts;
}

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

bool IsGold(const TracedText& t, int* pulse) {
    for (int p = 0; p < 256; ++p) {
        const std::array<uint8_t, 3> gold = test::ChosenGold(p);
        if (t.r == gold[0] && t.g == gold[1] && t.b == gold[2]) {
            *pulse = p;
            return true;
        }
    }
    return false;
}

const std::set<std::string> kMainEntries = {"New game", "Load a game", "Save the game", "Delete a game",
                                            "Credits",  "Options",     "Quit"};

int Step(const TracedText& a, const TracedText& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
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
    const std::vector<TracedText> texts = TracedTexts(run.err);

    // The pages' chosen rows, frame by frame.
    const std::vector<std::string> menuTexts = kit::DemoMenuTexts();
    std::set<std::string> powers;
    for (int i = 50; i <= 70; ++i) powers.insert(menuTexts[size_t(i)]);
    std::map<long, std::vector<const TracedText*>> menuFrames, shopFrames;
    for (const TracedText& t : texts) {
        if (t.page == kPageMain) menuFrames[t.frame].push_back(&t);
        if (t.page == kPageShop && powers.count(t.text)) shopFrames[t.frame].push_back(&t);
    }
    for (auto* frames : {&menuFrames, &shopFrames}) {
        const bool shop = frames == &shopFrames;
        SCOPED_TRACE(shop ? "shop" : "main menu");
        EXPECT_GE(frames->size(), 12u) << "the page was not open long enough to see its pulse";
        std::set<int> levels;
        for (const auto& [frame, drawn] : *frames) {
            std::vector<const TracedText*> gold, others;
            int pulse = 0;
            for (const TracedText* t : drawn) {
                if (!shop && !kMainEntries.count(t->text)) continue;
                (IsGold(*t, &pulse) ? gold : others).push_back(t);
            }
            ASSERT_EQ(gold.size(), 1u) << "frame " << frame << ": the chosen row is not in the gold";
            IsGold(*gold[0], &pulse);
            levels.insert(test::ChosenGold(pulse)[0]);
            // (The chosen entry is shown again as the caption, in the
            // caption's colour.)
            for (const TracedText* o : others)
                if (o->text != gold[0]->text)
                    EXPECT_GE(Step(*gold[0], *o), 48) << "frame " << frame << ": \"" << o->text << "\" looks like \""
                                                  << gold[0]->text << "\"";
        }
        EXPECT_GE(levels.size(), 4u) << "the highlight did not pulse";
    }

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

TEST(MenuFramesRunTest, GameSoftShowsTheChosenRowsAndTheClosingMenusWorld) {
    OpenAndCloseThePages(test::kGameSoft);
}

TEST(MenuFramesRunTest, GameD3DShowsTheChosenRowsAndTheClosingMenusWorld) {
    OpenAndCloseThePages(test::kGameD3D);
}

}  // namespace
