// The pages' and the HUD's texts as both programs draw them on the demo
// data, read from the run trace ("TextBox x y width height font red green
// blue page", then "Text x y text") and the captured frames.
#include "tests/demo_run.h"
#include "tools/kit/demo_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kEscape = 1, kQ = 16, kEnter = 28, kE = 18, kTab = 15, kSpace = 57, kF4 = 62, kDown = 208;
// The page's texts end on line 413, 66 above the clip bottom; the caption
// lines stand below.
constexpr int kPageLastLine = 479 - 66, kCaptionTop = 479 - 64;

struct DrawnText {
    int x = 0, y = 0, w = 0, h = 0, rgb[3] = {}, page = 0;
    std::string text;
    bool Black() const { return rgb[0] + rgb[1] + rgb[2] == 0; }  // a shadow
};
using FrameTexts = std::vector<DrawnText>;

// The texts of each frame of the game loop ("Frame n" closes a frame).
std::vector<FrameTexts> TextsByFrame(const std::string& err) {
    std::vector<FrameTexts> frames(1);
    std::istringstream in(err);
    DrawnText box;
    bool boxed = false;
    for (std::string line; std::getline(in, line);) {
        char font[16];
        int x = 0, y = 0, used = 0;
        if (std::sscanf(line.c_str(), "trace: TextBox %d %d %d %d %15s %d %d %d %d", &box.x, &box.y, &box.w, &box.h,
                        font, &box.rgb[0], &box.rgb[1], &box.rgb[2], &box.page) == 9) {
            boxed = true;
            continue;
        }
        if (boxed && std::sscanf(line.c_str(), "trace: Text %d %d %n", &x, &y, &used) == 2 && x == box.x && y == box.y) {
            box.text = line.substr(size_t(used));
            frames.back().push_back(box);
        } else if (line.rfind("trace: Frame ", 0) == 0) {
            frames.emplace_back();
        }
        boxed = false;
    }
    return frames;
}

// The last frame and text of it that `match` answers true for.
template <class Match>
const DrawnText* Last(const std::vector<FrameTexts>& frames, Match match, const FrameTexts** in = nullptr) {
    for (size_t i = frames.size(); i-- > 0;)
        for (const DrawnText& t : frames[i])
            if (match(t)) {
                if (in) *in = &frames[i];
                return &t;
            }
    return nullptr;
}

test::DemoRun Run(const test::Program& p, const std::string& script, const std::string& game) {
    return test::RunDemoProgram(p.path, script, test::kRunSeconds, game, {},
                                {"MORVANEL_TRACE_FRAMES=1", "MORVANEL_TRACE_TEXT=1"});
}

// The quit prompt asked from the main menu (the run's last keys), in the
// last captured frame that shows it: its grey pixels (180 in each channel)
// on its rows, left and right of the rule between the panel's two halves
// (the kit's panel lays its page out from x 300).
void PromptBesideTheRule(const test::DemoRun& run, int* left, int* right) {
    constexpr int kRule = 300;
    const std::string question = kit::DemoMenuTexts()[167];
    int y = 0, h = 0, frame = -1;
    std::istringstream in(run.err);
    bool prompt = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("trace: Text ", 0) == 0)
            prompt = line.substr(line.find(' ', line.find(' ', 12) + 1) + 1) == question;
        DrawnText c;
        int f = 0;
        if (prompt && std::sscanf(line.c_str(), "trace: TextCell %d %d %d %d %d %d %d %d", &c.x, &c.y, &c.w, &c.h,
                                  &c.rgb[0], &c.rgb[1], &c.rgb[2], &f) == 8 && !c.Black())
            y = c.y, h = c.h, frame = f;
    }
    std::vector<uint32_t> xrgb;
    ASSERT_GE(frame, 0) << run.err;
    ASSERT_TRUE(test::ReadRunFrame(run, frame, &xrgb));
    *left = *right = 0;
    for (int v = y; v < y + h; ++v)
        for (int u = 0; u < 640; ++u) {
            const uint32_t c = xrgb[size_t(v) * 640 + u];
            bool grey = true;
            for (int shift : {0, 8, 16}) grey = grey && std::abs(int(c >> shift & 0xFF) - 180) <= 12;
            (u < kRule ? *left : *right) += grey;
        }
}

// Mission 7: the briefing, the shop, the map zoomed 20 frames, the key
// table (Enter on Forward, Q 5 frames later, Down held to scroll), F4.
void Mission7Pages(const test::Program& p) {
    SCOPED_TRACE(p.name);
    std::string s = test::Press(600, kSpace) + test::Press(1000, kE) + test::Press(1800, kEscape) +
                    test::Press(2400, kTab) + "3000 keydown 78\n3800 keyup 78\n" + test::Press(4300, kTab) +
                    test::Press(4800, kEscape);
    for (int i = 0; i < 5; ++i) s += test::Press(5400 + 200 * i, kDown);
    s += test::Press(6600, kEnter) + test::Press(6900, 205) + test::Press(7300, kEnter) + test::Press(7560, kQ) +
         "8000 keydown 208\n9500 keyup 208\n" + test::Press(9800, kEscape) + test::Press(10400, kF4);
    test::DemoRun run = Run(p, s + test::QuitKeys(11000), "Option=4\nMission=7\n");
    ASSERT_FALSE(run.dir.empty());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<FrameTexts> frames = TextsByFrame(run.err);

    // The briefing's lines (x 10, over their shadows) one under the other.
    const FrameTexts* briefing = nullptr;
    ASSERT_NE(Last(frames, [](const DrawnText& t) { return t.text == "The Gate"; }, &briefing), nullptr) << run.err;
    std::vector<DrawnText> lines;
    for (const DrawnText& t : *briefing)
        if (t.x == 10 && !t.Black()) lines.push_back(t);
    std::sort(lines.begin(), lines.end(), [](const DrawnText& a, const DrawnText& b) { return a.y < b.y; });
    ASSERT_GE(lines.size(), 5u);
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_LE(lines[i - 1].y + lines[i - 1].h, lines[i].y) << lines[i].text;

    // The shop's energy (four digits on the labels' line) ends before them.
    const FrameTexts* shop = nullptr;
    const DrawnText* spells = Last(frames, [](const DrawnText& t) { return t.page == 1 && t.text == "Spells"; }, &shop);
    ASSERT_NE(spells, nullptr);
    int energies = 0;
    for (const DrawnText& t : *shop)
        if (t.y == spells->y && t.text.size() == 4 && t.text.find_first_not_of("0123456789") == std::string::npos) {
            EXPECT_LE(t.x + t.w, spells->x) << t.text;
            ++energies;
        }
    EXPECT_EQ(energies, 1);

    // The zoomed map: the header's zoom in percent; none of the map's
    // colours (parchment, the three floors) in the caption band.
    int room = 0, percent = 0;
    const DrawnText* header = Last(frames, [](const DrawnText& t) { return t.text.rfind("Room ", 0) == 0; });
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(std::sscanf(header->text.c_str(), "Room %d  zoom %d%%", &room, &percent), 2) << header->text;
    EXPECT_GT(percent, 150);
    std::vector<uint32_t> zoomed;
    ASSERT_TRUE(test::ReadRunFrame(run, 4200 / 40, &zoomed));
    const int map[4][3] = {{36, 52, 88}, {150, 90, 60}, {70, 130, 90}, {90, 80, 150}};
    int inBand = 0;
    for (int y = kCaptionTop; y < 480; ++y)
        for (int x = 304; x < 570; ++x)
            for (const int* m : map) {
                const uint32_t c = zoomed[size_t(y) * 640 + x];
                inBand += std::abs(int(c >> 16 & 0xFF) - m[0]) + std::abs(int(c >> 8 & 0xFF) - m[1]) +
                              std::abs(int(c & 0xFF) - m[2]) <= 16;
            }
    EXPECT_EQ(inBand, 0);

    // The key table, scrolled down to its last row: in every frame its
    // rows above the caption band.
    int intoTheBand = 0;
    for (const FrameTexts& f : frames)
        for (const DrawnText& t : f) intoTheBand += t.page == 6 && t.y < kCaptionTop && t.y + t.h - 1 > kPageLastLine;
    EXPECT_EQ(intoTheBand, 0);
    EXPECT_NE(Last(frames, [](const DrawnText& t) { return t.page == 6 && t.text == "Next spell"; }), nullptr);

    // The capture took Q, pressed some 5 frames after Enter's release, and
    // frames went on being presented while it waited (its row in the
    // capture's colour); F4 found no quick save and said so.
    const std::string& err = run.err;
    const size_t captured = err.find("trace: CaptureKey 16");
    const size_t waiting = err.find(" list 128 128 64 6\n");
    ASSERT_LT(waiting, captured) << err;
    int presented = 0;
    for (size_t at = err.find("trace: Frame ", waiting); at < captured; at = err.find("trace: Frame ", at + 1))
        ++presented;
    EXPECT_GE(presented, 4);
    EXPECT_NE(err.find("trace: Status There is no quick save to load.", captured), std::string::npos);

    // The quit prompt stands in one half of the page.
    int left = 0, right = 0;
    PromptBesideTheRule(run, &left, &right);
    EXPECT_TRUE((left == 0) != (right == 0)) << left << " left of the rule, " << right << " right";
}

// Mission 22: the start, F4 (no quick save).
void Mission22Hud(const test::Program& p) {
    SCOPED_TRACE(p.name);
    const std::string s = test::Press(1000, kF4);
    test::DemoRun run = Run(p, s + test::QuitKeys(3000), "");
    ASSERT_FALSE(run.dir.empty());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<FrameTexts> frames = TextsByFrame(run.err);
    ASSERT_GT(frames.size(), 20u);

    // No energy notice (at x 16, 100 above the foot) after the start.
    for (size_t f = 0; f < 20; ++f)
        for (const DrawnText& t : frames[f]) EXPECT_FALSE(t.x == 16 && t.y == 379) << f << ": " << t.text;

    // F4's status line stands above the HUD's rule (grey 180 from x 10 to
    // 190).
    const DrawnText* status =
        Last(frames, [](const DrawnText& t) { return t.text == "There is no quick save to load." && !t.Black(); });
    ASSERT_NE(status, nullptr) << run.err;
    std::vector<uint32_t> frame;
    ASSERT_TRUE(test::ReadRunFrame(run, 1400 / 40, &frame));
    int rule = -1;
    for (int y = 380; y < 480 && rule < 0; ++y) {
        bool grey = true;
        for (int x = 20; x < 180 && grey; x += 8) grey = (frame[size_t(y) * 640 + x] & 0xF0F0F0) == 0xB0B0B0;
        if (grey) rule = y;
    }
    EXPECT_LT(status->y + status->h - 1, rule);
}

TEST(PageTextRunTest, GameSoftMission7Pages) {
    Mission7Pages(test::kGameSoft);
}
TEST(PageTextRunTest, GameD3DMission7Pages) {
    Mission7Pages(test::kGameD3D);
}
TEST(PageTextRunTest, GameSoftMission22Hud) {
    Mission22Hud(test::kGameSoft);
}
TEST(PageTextRunTest, GameD3DMission22Hud) {
    Mission22Hud(test::kGameD3D);
}

}  // namespace
