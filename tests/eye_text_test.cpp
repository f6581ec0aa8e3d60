// Every text the player reads, in both programs, on every page and over
// the HUD: from the run trace's text cells (the font's cell, the colour and
// the frame, MORVANEL_TRACE_TEXT) and the frame the text went into.  Each
// shot names the texts that must show on it, its page's among them, and
// finds their glyphs in its pixels: the host's own text code draws each
// in-process, and the frame's cell holds the text's colour where the
// glyphs have ink.  Beyond those, only texts that show are judged: a text
// some later picture covered (the HUD under the menu's page) has no pixel
// of its colour left in its cell.
// Also: every file the runs asked for was found (debug.txt).
#include "tests/eye_support.h"

#include "game/frontend/dqx_text.h"
#include "host/gdi.h"
#include "tools/kit/demo_pictures.h"
#include "tools/kit/demo_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <string>

namespace {

using namespace test::eye;

struct ShotRow {
    const test::Program* program;
    int mission;
    const char* shot;
    std::vector<std::string> texts;  // what must show on it: its page's title, tabs, lines and caption
};

std::vector<ShotRow> Rows() {
    const std::pair<const char*, std::vector<std::string>> m22[] = {
        {"room Hall", {"Staff", "Lantern"}},
        {"hud status", {"You take Iron key.", "Iron key", "Staff"}},
        {"page main menu", {"Main menu", "New game", "Load a game", "Options", "Quit"}},
        {"page load", {"Choose the game to load", "Slot 0: empty", "Slot 11: empty"}},
        {"page delete", {"Choose a slot", "Slot 0: empty"}},
        {"page save", {"Choose a slot", "Slot 2: empty"}},
        {"page credits", {"Design", "Programming"}},
        {"page options", {"Sound", "Keys", "Display", "Music volume 50%", "Subtitles: On"}},
        {"page options keys", {"Forward", "UP", "Next weapon", "Enter, then a key: the new key"}},
        {"page options display", {"Display", "Texture filtering: Off", "Fast scroll: Off"}},
        {"page shop", {"Spells", "Weapons", "Crossbow", "Left and Right: table, Up and Down: power"}},
        {"page inventory", {"Left, Right: choose  Enter: hold it  Escape: close"}},
        {"page journal", {"Story", "Log", "Record", "Events", "Totals"}},
        {"page map", {"There is no map of this place.", "Arrows: scroll, + and -: zoom, Tab: close"}},
        {"death held", {"You died. Escape: Load a game or New game", "Iron key"}},
        {"page load after death", {"Choose the game to load", "The hall and the crypt"}},
        {"page new game", {"Choose a mission", "This mission from its start", "Vantilers"}}};
    const std::pair<const char*, std::vector<std::string>> m7[] = {
        {"page briefing", {"The Gate", "Reaching the vault ends the mission.", "Space or Enter to go on"}},
        {"room Gate", {"Staff", "Lantern"}},
        {"page map", {"Room 1  zoom 100%  step 0", "1 (West gate)", "Arrows: scroll, + and -: zoom, Tab: close"}},
        {"hud status", {"You take Grenade.", "Grenade"}}};
    std::vector<ShotRow> rows;
    for (const test::Program* p : {&test::kGameSoft, &test::kGameD3D}) {
        for (const auto& [shot, texts] : m22) rows.push_back({p, 22, shot, texts});
        for (const auto& [shot, texts] : m7) rows.push_back({p, 7, shot, texts});
    }
    return rows;
}

void PrintTo(const ShotRow& row, std::ostream* out) {
    *out << row.program->name << " mission " << row.mission << " " << row.shot;
}

std::string RowName(const ::testing::TestParamInfo<ShotRow>& info) {
    std::string name = std::string(info.param.program->name) + "_m" + std::to_string(info.param.mission) + "_" +
                       info.param.shot;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// Two colours within a 5-6-5 screen's steps of each other.
bool Near(uint32_t p, const DrawnText& t, int levels) {
    return std::abs(Red(p) - t.r) <= levels && std::abs(Green(p) - t.g) <= levels && std::abs(Blue(p) - t.b) <= levels;
}

uint32_t At(const std::vector<uint32_t>& xrgb, int x, int y) {
    return xrgb[size_t(std::clamp(y, 0, 479)) * 640 + size_t(std::clamp(x, 0, 639))];
}

class EyeTextTest : public ::testing::TestWithParam<ShotRow> {
protected:
    // The shot's texts that show on its frame.
    std::vector<DrawnText> Shown(std::vector<uint32_t>* xrgb) {
        const EyeRun& run = SharedRun(*GetParam().program, GetParam().mission);
        std::vector<DrawnText> shown;
        if (!run.ReadShot(GetParam().shot, xrgb)) {
            ADD_FAILURE() << "the run never showed it; " << run.failure;
            return shown;
        }
        for (const DrawnText& t : run.TextsOf(run.ShotFrame(GetParam().shot))) {
            int ink = 0;
            for (int y = std::max(t.y, 0); y < std::min(t.y + t.h, 480); ++y)
                for (int x = std::max(t.x, 0); x < std::min(t.x + t.w, 640); ++x) ink += Near(At(*xrgb, x, y), t, 8);
            if (ink >= 4) shown.push_back(t);
        }
        return shown;
    }
    static std::string Describe(const DrawnText& t) {
        return "\"" + t.text + "\" at " + std::to_string(t.x) + "," + std::to_string(t.y) + " (" + std::to_string(t.w) +
               " x " + std::to_string(t.h) + ")";
    }
};

// The glyphs' ink of `text` as the host's text code draws it in a cell of
// w x h: the font of the menus' face whose cell and width are the ones
// drawn (the pages draw in several heights, bold above some).  One mask per
// font that fits.
std::vector<std::vector<uint8_t>> GlyphMasks(const std::string& text, int w, int h) {
    static const std::string face = kit::DemoMenuTexts()[kGdiFaceText];
    std::vector<std::vector<uint8_t>> masks;
    if (w <= 0 || h <= 0) return masks;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    const host::PixelTarget target{reinterpret_cast<uint8_t*>(pixels.data()), w, h, w * 4,
                                   {32, 0xFF0000, 0xFF00, 0xFF, 0}, nullptr};
    host::DC* dc = host::CreatePixelDC(target);
    for (int height = 6; height <= 40; ++height)
        for (int weight : {host::FW_NORMAL, host::FW_BOLD}) {
            host::Font* font = host::CreateFont(height, weight, false, false, false, face.c_str());
            host::SelectFont(dc, font);
            host::Size size{0, 0};
            host::GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &size);
            if (size.cx == w && size.cy == h) {
                std::fill(pixels.begin(), pixels.end(), 0u);
                host::SetBkMode(dc, host::TRANSPARENT);
                host::SetTextColor(dc, 0xFFFFFF);
                host::TextOut(dc, 0, 0, text.c_str(), int(text.size()));
                std::vector<uint8_t> mask(pixels.size());
                for (size_t i = 0; i < pixels.size(); ++i) mask[i] = pixels[i] != 0;
                masks.push_back(std::move(mask));
            }
            host::SelectFont(dc, nullptr);
            host::DeleteFont(font);
        }
    host::DeletePixelDC(dc);
    return masks;
}

// Each text the shot names shows where it was drawn, whole on the screen,
// its glyphs' ink in its colour: nine in ten of the ink's pixels (a
// cursor or a pulse may touch a few).  A page that did not open, a text
// drawn nowhere, off the screen or without its glyphs fails here.
TEST_P(EyeTextTest, TheShotsTextsShowInTheirGlyphs) {
    const EyeRun& run = SharedRun(*GetParam().program, GetParam().mission);
    std::vector<uint32_t> xrgb;
    ASSERT_TRUE(run.ReadShot(GetParam().shot, &xrgb)) << "the run never showed it; " << run.failure;
    const std::vector<DrawnText> drawn = run.TextsOf(run.ShotFrame(GetParam().shot));
    for (const std::string& text : GetParam().texts) {
        int found = 0;
        for (const DrawnText& t : drawn) {
            if (t.text != text) continue;
            ++found;
            const bool inside = t.x >= 0 && t.y >= 0 && t.x + t.w <= 640 && t.y + t.h <= 480;
            EXPECT_TRUE(inside) << Describe(t) << " leaves the screen";
            if (!inside) continue;
            double best = 0;
            for (const std::vector<uint8_t>& mask : GlyphMasks(text, t.w, t.h)) {
                int ink = 0, hits = 0;
                for (int y = 0; y < t.h; ++y)
                    for (int x = 0; x < t.w; ++x)
                        if (mask[size_t(y) * size_t(t.w) + size_t(x)])
                            ++ink, hits += Near(At(xrgb, t.x + x, t.y + y), t, 8);
                if (ink > 0) best = std::max(best, double(hits) / ink);
            }
            EXPECT_GE(best, 0.9) << Describe(t) << " in " << t.r << "," << t.g << "," << t.b
                                 << ": its glyphs are not on the screen";
        }
        EXPECT_GT(found, 0) << "\"" << text << "\" is not drawn on " << GetParam().shot;
    }
}

// No two texts of a frame overlap by more than 2 pixels each way (the rows
// at the top and bottom of a font's cell are its leading, without ink).
TEST_P(EyeTextTest, TextsDoNotOverlap) {
    std::vector<uint32_t> xrgb;
    const std::vector<DrawnText> texts = Shown(&xrgb);
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j) {
            const DrawnText &a = texts[i], &b = texts[j];
            const int w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
            const int h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
            EXPECT_FALSE(w > 2 && h > 2) << Describe(a) << " over " << Describe(b);
        }
}

// The one-pixel rules of the menu's page picture (the kit's consol1.png):
// a pixel that differs from both its neighbours across the rule.
class PageRules {
public:
    PageRules() : page_(kit::DemoConsole()) {}
    bool RowRuleAt(int x, int y) const {
        return y > 0 && y + 1 < page_.height && Px(x, y) != Px(x, y - 1) && Px(x, y) != Px(x, y + 1);
    }
    bool ColumnRuleAt(int x, int y) const {
        return x > 0 && x + 1 < page_.width && Px(x, y) != Px(x - 1, y) && Px(x, y) != Px(x + 1, y);
    }

private:
    // The pixel's bytes as one number, whatever the picture's depth.
    uint32_t Px(int x, int y) const {
        const size_t bytes = size_t(page_.bits / 8);
        const size_t at = (size_t(std::clamp(y, 0, page_.height - 1)) * size_t(page_.width) +
                           size_t(std::clamp(x, 0, page_.width - 1))) *
                          bytes;
        uint32_t p = 0;
        for (size_t i = 0; i < bytes && at + i < page_.pixels.size(); ++i) p = p << 8 | page_.pixels[at + i];
        return p;
    }
    kit::Image page_;
};

constexpr int kTickerY = 10;

// Each text lies on the screen (but the scrolling ticker) and, on the menu's pages (but the credits,
// which scroll through the page), within one part of the page (the title
// band, the body, the caption band, the tab column): it crosses none of
// the page's rules.
TEST_P(EyeTextTest, TextsStayInTheirFrame) {
    std::vector<uint32_t> xrgb;
    // The credits scroll over the page's whole height, through its rules.
    const std::string shot = GetParam().shot;
    const bool page = shot.rfind("page ", 0) == 0 && shot != "page briefing" && shot != "page credits";
    static const PageRules rules;
    for (const DrawnText& t : Shown(&xrgb)) {
        // The message ticker's line (y 10) enters at the screen's right edge
        // and leaves at its left.
        const bool ticker = t.y == kTickerY && !page;
        EXPECT_TRUE(ticker || (t.x >= 0 && t.y >= 0 && t.x + t.w <= 640 && t.y + t.h <= 480))
            << Describe(t) << " leaves the screen";
        if (!page) continue;
        // A rule crossed where it runs: through the text's middle column
        // or row.
        for (int y = t.y + 1; y + 1 < t.y + t.h; ++y)
            EXPECT_FALSE(rules.RowRuleAt(t.x + t.w / 2, y)) << Describe(t) << " crosses row " << y;
        for (int x = t.x + 1; x + 1 < t.x + t.w; ++x)
            EXPECT_FALSE(rules.ColumnRuleAt(x, t.y + t.h / 2)) << Describe(t) << " crosses column " << x;
    }
}

// A text stands out from what lies behind it: the ground round its cell
// (each channel's median) differs from its colour by 48 levels in some
// channel at the least (six steps of a 5-bit channel: closer, the demo's
// thin glyphs cannot be told from their ground, as the play-tests found).
// A highlight that pulses (the menus' cursor rows and current tabs run
// from bright to dark about twice a second) is judged at its brightest
// over the half second around the frame.
constexpr int kPulseFrames = 6;

TEST_P(EyeTextTest, TextsStandOutFromTheirGround) {
    const EyeRun& run = SharedRun(*GetParam().program, GetParam().mission);
    const uint64_t frame = run.ShotFrame(GetParam().shot);
    std::vector<uint32_t> xrgb;
    for (const DrawnText& t : Shown(&xrgb)) {
        std::vector<uint32_t> ring;
        for (int x = t.x - 1; x <= t.x + t.w; ++x) ring.push_back(At(xrgb, x, t.y - 1)), ring.push_back(At(xrgb, x, t.y + t.h));
        for (int y = t.y; y < t.y + t.h; ++y) ring.push_back(At(xrgb, t.x - 1, y)), ring.push_back(At(xrgb, t.x + t.w, y));
        auto median = [&](int (*channel)(uint32_t)) {
            std::vector<int> v;
            for (uint32_t p : ring) v.push_back(channel(p));
            std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
            return v[v.size() / 2];
        };
        const int r = median(Red), g = median(Green), b = median(Blue);
        auto contrastOf = [&](const DrawnText& u) {
            return std::max({std::abs(u.r - r), std::abs(u.g - g), std::abs(u.b - b)});
        };
        int contrast = contrastOf(t);
        for (uint64_t f = frame > kPulseFrames ? frame - kPulseFrames : 1; contrast < 48 && f <= frame + kPulseFrames; ++f)
            for (const DrawnText& u : run.TextsOf(f))
                if (u.text == t.text && u.x == t.x && u.y == t.y) contrast = std::max(contrast, contrastOf(u));
        EXPECT_GE(contrast, 48) << Describe(t) << " in " << t.r << "," << t.g << "," << t.b << " over " << r << "," << g
                                << "," << b;
    }
}

// No text shows a name meant for the data only: an upper-case identifier
// with digits ("GRENADE0") or a format mark left unfilled.
TEST_P(EyeTextTest, TextsAreNotInternalNames) {
    static const std::regex internal("\\b[A-Z]{2,}[A-Z_]*[0-9][A-Z0-9_]*\\b|%[sd]");
    std::vector<uint32_t> xrgb;
    for (const DrawnText& t : Shown(&xrgb)) EXPECT_FALSE(std::regex_search(t.text, internal)) << Describe(t);
}

INSTANTIATE_TEST_SUITE_P(Pages, EyeTextTest, ::testing::ValuesIn(Rows()), RowName);

// Every file the run asked for was there: debug.txt names none missing.
class EyeFilesTest : public ::testing::TestWithParam<std::pair<const test::Program*, int>> {};

TEST_P(EyeFilesTest, EveryFileAskedForExists) {
    const EyeRun& run = SharedRun(*GetParam().first, GetParam().second);
    std::ifstream in(run.dir / "debug.txt");
    ASSERT_TRUE(in) << run.failure;
    static const std::regex missing("SFX ERROR|not found|can't find|cannot open|no such file", std::regex::icase);
    // A cinematic's actors are read while their files are there: the one
    // past the last actor (the vault's has two) is logged as the list's end.
    const std::string listEnd = "cine:not found .\\ms7\\cine\\cine13.hid";
    for (std::string line; std::getline(in, line);) {
        if (line == listEnd) continue;
        EXPECT_FALSE(std::regex_search(line, missing)) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, EyeFilesTest,
                         ::testing::Values(std::pair{&test::kGameSoft, 22}, std::pair{&test::kGameSoft, 7},
                                           std::pair{&test::kGameD3D, 22}, std::pair{&test::kGameD3D, 7}),
                         [](const auto& info) {
                             return std::string(info.param.first == &test::kGameSoft ? "gamesoft" : "gamed3d") +
                                    "_m" + std::to_string(info.param.second);
                         });

}  // namespace
