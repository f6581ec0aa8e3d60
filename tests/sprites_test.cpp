// Sprite sets cut from a sheet, cut lists read through the file table, and
// bitmap fonts measured and drawn through the keyed blit.
#include "draw_support.h"
#include "platform/display/palette.h"
#include "platform/display/sprites.h"
#include "platform/errors.h"
#include "platform/memory.h"
#include "platform/resfile.h"
#include "test_archives.h"
#include "test_support.h"
#include "tools/kit/bitmap_font.h"
#include "tools/kit/demo_settings.h"
#include "tools/kit/demo_sprites.h"
#include "tools/kit/picture_writer.h"
#include "tools/kit/sprite_list_writer.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <fstream>
#include <vector>

namespace {

using test::DrawTest;
using test::Layout;

// An 8 x 4 sheet of one byte per pixel: pixel (x, y) = 10 y + x.
std::vector<uint8_t> Sheet() {
    // Row-major with 8 bytes a row, so pixel (x, y) sits at index 8 y + x and holds 10 y + x. For
    // example (2, 1) is at index 10 and holds 12, which lets every expected byte below name its
    // own column and row.
    std::vector<uint8_t> sheet(32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) sheet[size_t(y * 8 + x)] = uint8_t(10 * y + x);
    return sheet;
}

// Copies width × height bytes from the sprite, so it fits only one-byte pixels. A 2 x 2 cut yields
// four bytes in row order.
std::vector<uint8_t> Pixels(const Picture& p) {
    return std::vector<uint8_t>(p.pixels, p.pixels + p.width * p.height);
}

class SpriteTest : public DrawTest {};

// Cut corners are inclusive: {1, 1, 2, 2} spans columns 1-2 and rows 1-2, giving 11, 12, 21, 22.
// Corners past the sheet are pulled in. A cut with right left of left, or wholly off the sheet,
// still takes its slot in the set as an empty sprite.
TEST_F(SpriteTest, CutsAreClippedToTheSheetOrLeftEmpty) {
    std::vector<uint8_t> sheet = Sheet();
    const SpriteCut cuts[] = {
        {1, 1, 2, 2},      // inside
        {6, -1, 9, 1},     // past the top and the right: columns 6-7, rows 0-1
        {5, 0, 3, 3},      // right left of left
        {10, 10, 12, 12},  // wholly outside
        {0, 3, 0, 3},      // one pixel
    };
    // After the cut list come the cut count, the sheet, its width and height in pixels, the bytes
    // per pixel and the mode.
    SpriteSet* set = CutSpriteSet(cuts, 5, sheet.data(), 8, 4, 1, 0);
    ASSERT_NE(set, nullptr);
    // All five cuts keep a slot, so indices in the set follow the cut list even where a cut is
    // empty.
    ASSERT_EQ(set->count, 5);
    EXPECT_EQ(Pixels(set->sprites[0]), (std::vector<uint8_t>{11, 12, 21, 22}));
    EXPECT_EQ(set->sprites[1].width, 2);
    EXPECT_EQ(set->sprites[1].height, 2);
    EXPECT_EQ(Pixels(set->sprites[1]), (std::vector<uint8_t>{6, 7, 16, 17}));
    // Cut 2 (right left of left) and cut 3 (off the sheet) each give a 0 x 0 sprite with no pixel
    // block, rather than a missing slot.
    for (int i : {2, 3}) {
        EXPECT_EQ(set->sprites[i].width, 0);
        EXPECT_EQ(set->sprites[i].height, 0);
        EXPECT_EQ(set->sprites[i].pixels, nullptr);
    }
    EXPECT_EQ(Pixels(set->sprites[4]), (std::vector<uint8_t>{30}));
    FreeSprites(set);
    // A negative cut count gives no set at all, not an empty one.
    EXPECT_EQ(CutSpriteSet(cuts, -1, sheet.data(), 8, 4, 1, 0), nullptr);
}

// With mode 2 each sprite's extra field points at a SpriteOrigin holding the cut's top-left corner
// on the sheet. A lone sprite's record has no previous record.
TEST_F(SpriteTest, ModeTwoRecordsWhereEachSpriteLay) {
    std::vector<uint8_t> sheet = Sheet();
    const SpriteCut cuts[] = {{3, 2, 4, 3}};
    SpriteSet* set = CutSpriteSet(cuts, 1, sheet.data(), 8, 4, 1, 2);
    ASSERT_NE(set, nullptr);
    auto* origin = static_cast<SpriteOrigin*>(set->sprites[0].extra);
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(origin->left, 3);
    EXPECT_EQ(origin->top, 2);
    EXPECT_EQ(origin->previous, nullptr);
    FreeSprites(set);
}

// Every block a cut set takes goes back with FreeSprites, the origin
// records of mode 2 too; the driver's free slot sees each sprite's own
// fourth word, never an origin record.
std::vector<void*> g_liveBlocks;
// Each picture's extra field as RecordingFreePicture saw it, in call order.
std::vector<void*> g_freedExtras;
// Heap hook that hands out plain malloc blocks and remembers each one until CountingFree sees it.
void* CountingAllocate(size_t size) {
    void* p = std::malloc(size);
    g_liveBlocks.push_back(p);
    return p;
}
// Drops the block from the live list before freeing it, so an empty list after FreeSprites means
// every block the set took came back.
void CountingFree(void* p) {
    g_liveBlocks.erase(std::remove(g_liveBlocks.begin(), g_liveBlocks.end(), p), g_liveBlocks.end());
    std::free(p);
}
// Driver free slot: records the extra field it is handed, releases the pixel block with MemFree,
// clears the pointer and answers 0.
int RecordingFreePicture(Picture* picture) {
    g_freedExtras.push_back(picture->extra);
    MemFree(picture->pixels);
    picture->pixels = nullptr;
    return 0;
}

// The middle cut is empty, so each mode is checked with one sprite that owns no pixels. Each mode
// runs with and without a video driver. Only with a driver does FreePicture run, once per sprite
// with the empty one included, hence 3 calls against 0.
TEST_F(SpriteTest, FreeSpritesGivesBackEveryBlockOfEveryMode) {
    std::vector<uint8_t> sheet = Sheet();
    const SpriteCut cuts[] = {{0, 0, 1, 1}, {5, 0, 3, 3}, {2, 1, 7, 3}};
    VideoDriver driver{};
    // A surface maker that answers 0 for every picture.
    driver.MakePictureSurface = [](Picture*) { return 0; };
    driver.FreePicture = RecordingFreePicture;
    for (int32_t mode : {0, 1, 2}) {
        for (bool withDriver : {false, true}) {
            CurrentVideoDriver = withDriver ? &driver : nullptr;
            // The hooks are swapped in only around the cut and the free, and are put back before
            // the checks, so the counted blocks are the set's own.
            HeapHooksTable saved = HeapHooks;
            g_liveBlocks.clear();
            g_freedExtras.clear();
            HeapHooks.allocate = CountingAllocate;
            HeapHooks.free = CountingFree;
            SpriteSet* set = CutSpriteSet(cuts, 3, sheet.data(), 8, 4, 1, mode);
            ASSERT_NE(set, nullptr);
            EXPECT_FALSE(g_liveBlocks.empty());
            FreeSprites(set);
            HeapHooks = saved;
            EXPECT_TRUE(g_liveBlocks.empty()) << "mode " << mode << ": " << g_liveBlocks.size() << " blocks left";
            // Every sprite reaches the driver with a null extra. So in mode 2 the origin pointer
            // has left extra before the slot runs, while the live-block check shows its block
            // still came back.
            for (void* extra : g_freedExtras) EXPECT_EQ(extra, nullptr) << "mode " << mode;
            EXPECT_EQ(g_freedExtras.size(), withDriver ? 3u : 0u);
        }
    }
}

// Sheet entry i is 0x101 × i, so its two bytes differ per pixel and a half-pixel shift would show.
// Row 1, columns 1-2 of the 4 x 4 sheet are entries 5 and 6.
TEST_F(SpriteTest, TwoBytePixelsAreCutWhole) {
    std::vector<uint16_t> sheet(16);
    for (int i = 0; i < 16; ++i) sheet[size_t(i)] = uint16_t(0x100 * i + i);
    const SpriteCut cuts[] = {{1, 1, 2, 1}};
    // Bytes per pixel 2: cut coordinates stay in pixels while the copy takes two bytes for each.
    SpriteSet* set = CutSpriteSet(cuts, 1, reinterpret_cast<uint8_t*>(sheet.data()), 4, 4, 2, 0);
    ASSERT_NE(set, nullptr);
    uint16_t got[2];
    // memcpy reads the four bytes without assuming any alignment of the sprite's block.
    std::memcpy(got, set->sprites[0].pixels, 4);
    EXPECT_EQ(got[0], sheet[5]);
    EXPECT_EQ(got[1], sheet[6]);
    FreeSprites(set);
}

// Runs on the headless host with a per-test folder dir_, where WriteBytes puts the cut-list files.
class SpriteFileTest : public test::HeadlessTest {
protected:
    void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream((dir_ / name).string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Loads a cut list against the 8 x 4 byte sheet in mode 0. CurrentFileTable points at the
    // plain table only for the call and is restored after it. A file that fails to open gives
    // nullptr without calling LoadSpriteSet.
    SpriteSet* Load(const std::string& name, const std::vector<uint8_t>& sheet) {
        const FileTable* saved = CurrentFileTable;
        CurrentFileTable = &PlainFileTable;
        FileHandle f = PlainFileTable.Open(name.c_str(), "rb");
        SpriteSet* set = f ? LoadSpriteSet(f, sheet.data(), 8, 4, 1, 0) : nullptr;
        if (f) PlainFileTable.Close(f);
        CurrentFileTable = saved;
        return set;
    }
};

// The second cut starts left of the sheet and ends below it, so it is pulled in to columns 0-7 and
// rows 2-3: 8 x 2.
TEST_F(SpriteFileTest, CutListsAreReadFieldByField) {
    std::vector<uint8_t> sheet = Sheet();
    WriteBytes("glyphs.spc", kit::SpriteListBytes({{0, 0, 1, 0}, {-3, 2, 7, 40}}));
    SpriteSet* set = Load("glyphs.spc", sheet);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->count, 2);
    EXPECT_EQ(Pixels(set->sprites[0]), (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(set->sprites[1].width, 8);
    EXPECT_EQ(set->sprites[1].height, 2);
    FreeSprites(set);
}

// Each of these loads to no set: a list one byte short of its last field, a header cut to three
// bytes, and a count field written as 0xFFFF, which reads as -1.
TEST_F(SpriteFileTest, ShortOrNegativeListsAreRefused) {
    std::vector<uint8_t> sheet = Sheet();
    std::vector<uint8_t> bytes = kit::SpriteListBytes({{0, 0, 1, 1}, {2, 2, 3, 3}});
    bytes.resize(bytes.size() - 1);
    WriteBytes("short.spc", bytes);
    EXPECT_EQ(Load("short.spc", sheet), nullptr);
    WriteBytes("header.spc", {0, 0, 0});
    EXPECT_EQ(Load("header.spc", sheet), nullptr);
    bytes = kit::SpriteListBytes({});
    bytes[4] = 0xFF;
    bytes[5] = 0xFF;  // count -1
    WriteBytes("negative.spc", bytes);
    EXPECT_EQ(Load("negative.spc", sheet), nullptr);
}

// ---------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------

class FontTest : public DrawTest {
protected:
    // A font of `count` glyphs, glyph i of width widths[i % n] and height 5,
    // every pixel of glyph i holding i + 1.
    void MakeFont(int count, std::vector<int> widths, uint8_t flags, uint8_t spacing, uint8_t gap) {
        // Each glyph gets w × 5 bytes plus one spare, all holding i + 1, so a blitted glyph shows
        // which glyph it was. sprites_ point into pixels_, which must outlive font_.
        pixels_.assign(size_t(count), {});
        sprites_.assign(size_t(count), Picture{});
        for (int i = 0; i < count; ++i) {
            int w = widths[size_t(i) % widths.size()];
            pixels_[size_t(i)].assign(size_t(w * 5) + 1, uint8_t(i + 1));
            sprites_[size_t(i)] = Picture{w, 5, pixels_[size_t(i)].data(), nullptr};
        }
        // font_ borrows sprites_ rather than copying them, and holds the spacing added after each
        // glyph, the line gap and the map flags. A later MakeFont replaces the contents of all
        // three.
        font_ = SpriteSet{sprites_.data(), int16_t(count), spacing, gap, flags, 0};
    }
    // Static because drawing takes a plain function pointer. It keeps the glyph's position and
    // width so tests can tell glyphs apart by width.
    static void Record(int32_t x, int32_t y, const Picture* glyph) { drawn_.push_back({x, y, glyph->width}); }

    struct Draw {
        int x, y, width;
        // Defaulted equality lets whole draw lists be compared at once.
        bool operator==(const Draw&) const = default;
    };
    static std::vector<Draw> drawn_;
    std::vector<std::vector<uint8_t>> pixels_;
    std::vector<Picture> sprites_;
    SpriteSet font_{};
};
std::vector<FontTest::Draw> FontTest::drawn_;

// In the default map letters of both cases share glyphs 0-25 and digits follow, '7' landing on 33.
// Some bytes above 127 fold onto letter glyphs, while space and others give -1. kFontMapB instead
// lays printable codes 33-126 out as code - 33, so '~' is 93, and folds a few high bytes onto
// those.
TEST_F(FontTest, CharacterMaps) {
    MakeFont(94, {4}, 0, 0, 0);
    EXPECT_EQ(FontGlyph(&font_, 0xE9), 4);
    EXPECT_EQ(FontGlyph(&font_, 'a'), 0);
    EXPECT_EQ(FontGlyph(&font_, 'Z'), 25);
    EXPECT_EQ(FontGlyph(&font_, '7'), 33);
    EXPECT_EQ(FontGlyph(&font_, ','), 51);
    EXPECT_EQ(FontGlyph(&font_, '\\'), 50);
    EXPECT_EQ(FontGlyph(&font_, 0xB8), 4);
    EXPECT_EQ(FontGlyph(&font_, 0xC9), -1);
    EXPECT_EQ(FontGlyph(&font_, ' '), -1);
    font_.flags = kFontMapB;
    EXPECT_EQ(FontGlyph(&font_, 0xE9), 68);
    EXPECT_EQ(FontGlyph(&font_, '!'), 0);
    EXPECT_EQ(FontGlyph(&font_, '~'), 93);
    EXPECT_EQ(FontGlyph(&font_, 0xBF), 30);
    EXPECT_EQ(FontGlyph(&font_, 0xD1), 77);
    EXPECT_EQ(FontGlyph(&font_, 0xB8), -1);
    EXPECT_EQ(FontGlyph(&font_, 0xC9), -1);
    EXPECT_EQ(FontGlyph(&font_, ' '), -1);
}

TEST_F(FontTest, WidthsCountGlyphsHalfSpacesAndSpacing) {
    // Widths alternate 7 and 3 from glyph 0. Spacing 2 follows every glyph, space included, and
    // the line gap is 1.
    MakeFont(52, {7, 3}, 0, 2, 1);
    EXPECT_EQ(FontTextWidth("", &font_), 0);
    // 'A' is glyph 0 (7), 'B' glyph 1 (3), a space half of glyph 0 (3).
    EXPECT_EQ(FontTextWidth("AB", &font_), 7 + 2 + 3 + 2);
    EXPECT_EQ(FontTextWidth("A B", &font_), 7 + 2 + 3 + 2 + 3 + 2);
    // A byte with no glyph in the default map measures as a space: 7 / 2 = 3, plus spacing 2.
    EXPECT_EQ(FontTextWidth("\xC9", &font_), 3 + 2);
    font_.flags = kFontMapB;
    EXPECT_EQ(FontTextWidth(" ", &font_), 3 + 2);
    // A glyph number beyond the set's count measures like a space.
    MakeFont(10, {7, 3}, 0, 0, 0);
    // 'Z' is glyph 25 but only ten glyphs exist, so it takes the space width 3, with spacing 0
    // here.
    EXPECT_EQ(FontTextWidth("Z", &font_), 3);
}

TEST_F(FontTest, DrawingAdvancesAndBreaksLines) {
    MakeFont(52, {7, 3}, 0, 2, 1);
    drawn_.clear();
    // The trailing \xB3 draws nothing, so the second line holds only A.
    FontDrawText("AB C\nA\xB3", &font_, 10, 20, Record);
    // A at 10, B at 19, space 3 + 2, C at 29; the line feed returns to 10
    // and moves down by the gap and the first glyph's height (1 + 5).
    EXPECT_EQ(drawn_, (std::vector<Draw>{{10, 20, 7}, {19, 20, 3}, {29, 20, 7}, {10, 26, 7}}));
    drawn_.clear();
    // Fixed pitch makes each cell as wide as glyph 0 (7). B, 3 wide, is drawn at 7 - 3 = 4, and
    // the next cell starts at 7 + 2 = 9.
    font_.flags = kFontFixedPitch;
    FontDrawText("BA", &font_, 0, 0, Record);
    // B is moved right to end at the first glyph's cell edge.
    EXPECT_EQ(drawn_, (std::vector<Draw>{{4, 0, 3}, {9, 0, 7}}));
}

// The screen is filled with 0x55 and read 28 bytes a row through ScreenState.pitch, so writes
// outside the clip box would show. Glyphs are 6 wide with spacing 1, so glyph k covers columns 2 +
// 7k to 7 + 7k. A and B fit before column 15, while C (from 16) and D are cut entirely. The bytes
// written are the glyphs' own (1 for A, 2 for B), not g_DrawColour.
TEST_F(FontTest, TextPastTheClipBoxIsClipped) {
    Screen(Layout::k8, 24, 8, 4, 0x55);
    Clip(0, 0, 15, 7);
    MakeFont(52, {6}, 0, 1, 0);
    g_DrawColour = 9;
    FontDrawText("ABCD", &font_, 2, 1, GlyphBlit);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 28; ++x) {
            uint32_t v = memory_[size_t(y) * ScreenState.pitch + size_t(x)];
            uint32_t expect = 0x55;
            if (y >= 1 && y < 6 && x >= 2 && x <= 15) expect = uint32_t((x - 2) / 7 + 1);
            if (y >= 1 && y < 6 && (x - 2) % 7 == 6 && x <= 15) expect = 0x55;  // the spacing column
            EXPECT_EQ(v, expect) << x << "," << y;
        }
    }
}

// Scale 256 is one to one. Each advance (glyph width plus spacing) is multiplied by scale / 256
// and rounded down on its own, so at 128 'AB' gives 9 / 2 + 5 / 2 = 4 + 2, not 14 / 2 = 7.
TEST_F(FontTest, ScaledWidthsRoundEachAdvanceDown) {
    MakeFont(52, {7, 3}, 0, 2, 1);
    EXPECT_EQ(FontTextWidthScaled("AB", &font_, 256), FontTextWidth("AB", &font_));
    // At 512 every advance doubles: 2 × 9 + 2 × 5 = 28.
    EXPECT_EQ(FontTextWidthScaled("AB", &font_, 512), 2 * (9 + 5));
    // (7 + 2) / 2 and (3 + 2) / 2, each rounded down.
    EXPECT_EQ(FontTextWidthScaled("AB", &font_, 128), 4 + 2);
    // The space advances 3 + 2 = 5, which halves to 2.
    EXPECT_EQ(FontTextWidthScaled("A B", &font_, 128), 4 + 2 + 2);
    // Scale 0 and empty text both give 0.
    EXPECT_EQ(FontTextWidthScaled("AB", &font_, 0), 0);
    EXPECT_EQ(FontTextWidthScaled("", &font_, 512), 0);
}

TEST_F(FontTest, NumbersAreDrawnAsEightDigits) {
    // Glyph i is i + 1 pixels wide, so the widths drawn name the glyphs.
    std::vector<int> widths;
    for (int i = 0; i < 94; ++i) widths.push_back(i + 1);
    MakeFont(94, widths, kFontMapB, 0, 0);
    auto width = [](char c) { return c - 33 + 1; };
    drawn_.clear();
    // 42 is padded with leading '0's to eight characters. With spacing 0 each x is the sum of the
    // earlier widths, so the last digit stands at 6 × width('0') + width('4').
    FontDrawNumber(42, &font_, 0, 0, Record);
    ASSERT_EQ(drawn_.size(), 8u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(drawn_[size_t(i)].width, width('0'));
    EXPECT_EQ(drawn_[6].width, width('4'));
    EXPECT_EQ(drawn_[7].width, width('2'));
    EXPECT_EQ(drawn_[7].x, 6 * width('0') + width('4'));
    drawn_.clear();
    // A negative number begins with '-', yet still fills eight places and ends in '5'.
    FontDrawNumber(-5, &font_, 0, 0, Record);
    ASSERT_EQ(drawn_.size(), 8u);
    EXPECT_EQ(drawn_[0].width, width('-'));
    EXPECT_EQ(drawn_[7].width, width('5'));
}

TEST_F(FontTest, FontsBuiltFromAGlyphList) {
    MakeFont(52, {5, 2}, 0, 0, 0);
    // Arguments are the glyph array, count, spacing 3, line gap 4 and flags. The set keeps the
    // caller's array rather than a copy, so MemFree on the record releases it and leaves sprites_
    // to the fixture.
    SpriteSet* font = FontFromGlyphs(sprites_.data(), 52, 3, 4, 0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->sprites, sprites_.data());
    EXPECT_EQ(font->lineGap, 4);
    EXPECT_EQ(FontTextWidth("AB", font), 5 + 3 + 2 + 3);
    drawn_.clear();
    // The line feed returns to x 1 and moves down by the gap 4 plus glyph 0's height 5.
    FontDrawText("B\nA", font, 1, 2, Record);
    EXPECT_EQ(drawn_, (std::vector<Draw>{{1, 2, 2}, {1, 2 + 4 + 5, 5}}));
    MemFree(font);
    // A negative count or a null glyph array gives no font.
    EXPECT_EQ(FontFromGlyphs(sprites_.data(), -1, 0, 0, 0), nullptr);
    EXPECT_EQ(FontFromGlyphs(nullptr, 3, 0, 0, 0), nullptr);
}

TEST_F(FontTest, TheTildeSwitchesBetweenTwoColours) {
    Screen(Layout::k8, 24, 6);
    std::vector<uint8_t> ink(2 * 2, 0xFF);
    std::vector<Picture> glyphs(52, Picture{2, 2, ink.data(), nullptr});
    // Glyphs are 2 x 2 of 0xFF with spacing 1, so they sit at 1, 4 and 7 on a screen of 0s. Each
    // '~' toggles between the two colours given, 5 then 9.
    SpriteSet font{glyphs.data(), 52, 1, 0, 0, 0};
    g_DrawColour = 77;
    // '~' takes no room: the glyphs stand 3 pixels apart.
    FontDrawTextColours("A~B~C", &font, 1, 1, 5, 9);
    EXPECT_EQ(g_DrawColour, 77u);
    EXPECT_EQ(Pixel(1, 1), 5u);
    EXPECT_EQ(Pixel(2, 2), 5u);
    EXPECT_EQ(Pixel(4, 1), 9u);
    EXPECT_EQ(Pixel(7, 2), 5u);
    // Column 3 is A's spacing and column 9 lies past C, so both keep 0.
    EXPECT_EQ(Pixel(3, 1), 0u);
    EXPECT_EQ(Pixel(9, 1), 0u);
}

TEST_F(FontTest, ScaledTextStretchesGlyphsAndAdvances) {
    Screen(Layout::k565, 20, 8);
    // Indexed glyphs, as the scaled forms of this depth read them.
    std::vector<uint8_t> ink(2 * 2, 0xFF);
    std::vector<uint32_t> palette(256, 0);
    palette[255] = 0x0ACE;
    // Each glyph's extra points at a 256-entry palette. Only index 255 is used, mapped to 0x0ACE,
    // so inked pixels read 0x0ACE on the 5-6-5 screen.
    std::vector<Picture> glyphs(52, Picture{2, 2, ink.data(), palette.data()});
    SpriteSet font{glyphs.data(), 52, 1, 0, 0, 0};
    // Scale 512 doubles each 2 x 2 glyph to 4 x 4, drawn from (0, 1).
    FontDrawTextScaled("AB", &font, 0, 1, 512);
    // Each glyph 4 x 4, the second 2 x (2 + 1) = 6 pixels on.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 12; ++x) {
            bool ink = y >= 1 && y < 5 && (x < 4 || (x >= 6 && x < 10));
            EXPECT_EQ(Pixel(x, y), ink ? 0x0ACEu : 0u) << x << "," << y;
        }
    }
}

class TileTest : public DrawTest {};

// The tile is 3 x 2 holding 1 to 6. TilePicture takes the rectangle's inclusive corners, here (1,
// 1) to (10, 6). The clip box (0, 0)-(9, 5) cuts it to columns 1-9 and rows 1-5, with the tile's
// phase anchored at the rectangle's corner.
TEST_F(TileTest, TilesCoverTheRectangleWithinTheClipBox) {
    Screen(Layout::k8, 12, 8, 0, 0xEE);
    const std::vector<uint32_t> values = {1, 2, 3, 4, 5, 6};
    TestPicture tile = MakePicture(3, 2, 1, values);
    Clip(0, 0, 9, 5);
    TilePicture(tile.get(), 1, 1, 10, 6);  // reaches past the clip box right and below
    // The call leaves the clip box as it found it.
    EXPECT_EQ(ScreenState.clipRight, 9);
    EXPECT_EQ(ScreenState.clipBottom, 5);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 12; ++x) {
            uint32_t expect = 0xEE;
            if (x >= 1 && x <= 9 && y >= 1 && y <= 5) expect = values[size_t(((y - 1) % 2) * 3 + (x - 1) % 3)];
            EXPECT_EQ(Pixel(x, y), expect) << x << "," << y;
        }
    }
    // A rectangle starting far off the screen keeps its tiles' phase.
    Screen(Layout::k8, 12, 8, 0, 0xEE);
    // Corners (-3000001, -2000001) to (11, 7) cover the whole 12 x 8 screen. The phase still
    // counts from the far corner: 3000001 leaves 1 over a multiple of 3, and 2000001 leaves 1 over
    // a multiple of 2. So pixel (x, y) takes tile column (x + 1) % 3 and row (y + 1) % 2.
    TilePicture(tile.get(), -3000001, -2000001, 11, 7);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(Pixel(x, y), values[size_t(((y + 1) % 2) * 3 + (x + 1) % 3)]) << x << "," << y;
}

// ---------------------------------------------------------------------------
// Sheets and fonts from files
// ---------------------------------------------------------------------------

// A headless host in a temporary folder with a 5-6-5 screen.
class SpriteLoadTest : public test::HeadlessTest {
protected:
    // Saves the screen and memory-manager records so TearDown can restore them. Then it sets a 64
    // x 64, 16-bit screen with 5-6-5 masks, the format the 16-bit expectations below are built
    // for.
    void SetUp() override {
        HeadlessTest::SetUp();
        screen_ = ScreenState;
        memory_ = MemoryManager;
        ScreenState = ScreenStateRecord{};
        SetScreenGeometry(64, 64, 16);
        ScreenState.redSize = 5, ScreenState.redShift = 11;
        ScreenState.greenSize = 6, ScreenState.greenShift = 5;
        ScreenState.blueSize = 5, ScreenState.blueShift = 0;
    }
    // Restores both records and drops any archives opened, such as game.res below, before the
    // host's own teardown.
    void TearDown() override {
        ScreenState = screen_;
        MemoryManager = memory_;
        test::FreeArchives();
        HeadlessTest::TearDown();
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        WriteFile(name, std::string(bytes.begin(), bytes.end()));
    }
    // A 6 x 2 sheet: index i at (i % 6, i / 6); palette entry i = (20 i, 10 i, 5 i).
    void WriteSheet(const std::string& base) {
        kit::Image image = kit::MakeImage(6, 2, 8);
        for (int i = 0; i < 12; ++i) {
            image.pixels[size_t(i)] = uint8_t(i);
            image.palette[size_t(i) * 3] = uint8_t(20 * i);
            image.palette[size_t(i) * 3 + 1] = uint8_t(10 * i);
            image.palette[size_t(i) * 3 + 2] = uint8_t(5 * i);
        }
        Write(base + ".png", kit::EncodePng(image));
        // Cut 0 spans columns 1-2 and rows 0-1, that is indices 1, 2, 7 and 8. Cut 1 is the single
        // pixel of index 11, whose palette entry is (220, 110, 55).
        Write(base + ".spc", kit::SpriteListBytes({{1, 0, 2, 1}, {5, 1, 5, 1}}));
    }
    // Reads the i-th 16-bit pixel with memcpy, so no alignment of the pixel block is assumed.
    static uint16_t At(const Picture& p, int i) {
        uint16_t v;
        std::memcpy(&v, p.pixels + i * 2, 2);
        return v;
    }
    ScreenStateRecord screen_;
    MemoryManagerTable memory_;
};

TEST_F(SpriteLoadTest, SheetsAreCutInTheScreenFormat) {
    WriteSheet("icons");
    const FileTable* before = CurrentFileTable;
    // CurrentFileTable is cleared first, so the check after it shows that LoadSprites points it at
    // the table it was given. The old value is put back at once.
    CurrentFileTable = nullptr;
    SpriteSet* set = LoadSprites("icons", &PlainFileTable, kSpritesToScreen);
    EXPECT_EQ(CurrentFileTable, &PlainFileTable);
    CurrentFileTable = before;
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->count, 2);
    ASSERT_EQ(set->sprites[0].width, 2);
    ASSERT_EQ(set->sprites[0].height, 2);
    // Indices 1, 2, 7, 8 as screen pixels of the sheet's palette.
    int index[4] = {1, 2, 7, 8};
    for (int i = 0; i < 4; ++i) {
        uint8_t rgb[3] = {uint8_t(20 * index[i]), uint8_t(10 * index[i]), uint8_t(5 * index[i])};
        // Each index is looked up in the sheet's palette and packed for the 5-6-5 screen.
        EXPECT_EQ(At(set->sprites[0], i), PackScreenPixel(rgb)) << i;
    }
    EXPECT_EQ(set->sprites[1].width, 1);
    uint8_t last[3] = {220, 110, 55};
    EXPECT_EQ(At(set->sprites[1], 0), PackScreenPixel(last));
    FreeSprites(set);
}

TEST_F(SpriteLoadTest, WithoutConversionIndicesAreKeptAndOriginsRecorded) {
    WriteSheet("icons");
    // kSpritesOrigin keeps the sheet's 8-bit indices and gives each sprite an origin record.
    // Sprite 1 came from (5, 1).
    SpriteSet* set = LoadSprites("icons", &PlainFileTable, kSpritesOrigin);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(set->sprites[0].pixels, set->sprites[0].pixels + 4),
              (std::vector<uint8_t>{1, 2, 7, 8}));
    auto* origin = static_cast<SpriteOrigin*>(set->sprites[1].extra);
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(origin->left, 5);
    EXPECT_EQ(origin->top, 1);
    FreeSprites(set);
}

TEST_F(SpriteLoadTest, TheSheetNeverTakesRoomInThePool) {
    WriteSheet("icons");
    std::vector<uint8_t> pool(1 << 16);
    // A 64 KiB pool is switched on. The set must be allocated inside it, and the pool must still
    // be on after the load.
    MemInitPool(pool.data(), uint32_t(pool.size()));
    MemEnable();
    ASSERT_TRUE(MemoryManager.poolOn);
    SpriteSet* set = LoadSprites("icons", &PlainFileTable, kSpritesToScreen);
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(MemoryManager.poolOn);
    // The set, its two records and the sprites' pixels come from the pool;
    // the sheet and its conversion do not.
    auto inPool = [&](const void* p) {
        return p >= static_cast<const void*>(pool.data()) && p < static_cast<const void*>(pool.data() + pool.size());
    };
    EXPECT_TRUE(inPool(set));
    EXPECT_TRUE(inPool(set->sprites[0].pixels));
    // position counts the pool bytes taken. It must stay under a 16-bit copy of the 6 x 2 sheet
    // (24 bytes) plus 256.
    EXPECT_LT(MemoryManager.position, 2u * 6 * 2 + 256);
}

TEST_F(SpriteLoadTest, AMissingSheetOrListGivesNone) {
    WriteSheet("icons");
    // A base name with no files, and a sheet whose cut list was removed, each give nullptr rather
    // than a fatal error.
    EXPECT_EQ(LoadSprites("absent", &PlainFileTable, 0), nullptr);
    std::filesystem::remove(dir_ / "icons.spc");
    EXPECT_EQ(LoadSprites("icons", &PlainFileTable, kSpritesToScreen), nullptr);
    // A sheet the picture library refuses takes the fatal road, the pool
    // switched back on on the way.
    std::vector<uint8_t> pool(1 << 12);
    MemInitPool(pool.data(), uint32_t(pool.size()));
    MemEnable();
    // Only the PNG signature followed by two zero bytes.
    Write("broken.png", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0});
    Write("broken.spc", kit::SpriteListBytes({{0, 0, 1, 1}}));
    EXPECT_THROW(LoadSprites("broken", &PlainFileTable, 0), FatalReturn);
    EXPECT_TRUE(MemoryManager.poolOn);
}

// The demo data as mkdemo packed it: every menu sheet and font loads from
// game.res, each font glyph exactly as the kit drew it.
TEST_F(SpriteLoadTest, DemoSheetsAndFontsLoadFromTheMainArchive) {
    // game.res is looked for beside the game binary named by the build's path macro. The archive
    // must be flagged present before anything is loaded from it.
    std::string game = std::filesystem::path(MORVANEL_GAME_SOFT).parent_path().string();
    MainResArchive = ResAddArchive((game + "/game.res").c_str(), 0);
    ASSERT_TRUE(MainResArchive->flags & kResArchivePresent);
    struct Sheet {
        const char* name;
        int count, width, height;  // sprite size, 0 where it varies
    };
    // Per sheet: name, sprite count and each sprite's size. A width of 0 skips the width check for
    // sheets whose sprites vary.
    for (const Sheet& sheet : {Sheet{"consol2", 6, 88, 40}, Sheet{"page", 5, 0, 8}, Sheet{"iconoff", 21, 32, 32},
                               Sheet{"iconon", 21, 32, 32}}) {
        SpriteSet* set = LoadSprites((std::string(".\\menus\\") + sheet.name).c_str(), &ResourceFileTable, 1);
        ASSERT_NE(set, nullptr) << sheet.name;
        EXPECT_EQ(set->count, sheet.count) << sheet.name;
        for (int i = 0; i < set->count; ++i) {
            const Picture& p = set->sprites[i];
            if (sheet.width) {
                EXPECT_EQ(p.width, sheet.width) << sheet.name << " " << i;
            }
            EXPECT_EQ(p.height, sheet.height) << sheet.name << " " << i;
            bool drawn = false;
            // A sprite counts as drawn once any of its 16-bit pixels is non-zero.
            for (int k = 0; k < p.width * p.height; ++k) drawn = drawn || At(p, k) != 0;
            EXPECT_TRUE(drawn) << sheet.name << " " << i;
        }
        FreeSprites(set);
    }
    // Shadow pixels are expected as the packed screen value of (72, 64, 60), ink as 0xFFFF and
    // everything else as 0.
    const uint8_t shadowRgb[3] = {72, 64, 60};
    const uint16_t white = 0xFFFF, shadow = uint16_t(PackScreenPixel(shadowRgb));
    struct Font {
        const char* name;
        kit::FontStyle style;
    };
    for (const Font& f : {Font{"fnt10br", kit::FontStyle::Bold}, Font{"roman", kit::FontStyle::Roman},
                          Font{"bedrock", kit::FontStyle::Stone}}) {
        SpriteSet* font = LoadSprites((std::string(".\\menus\\") + f.name).c_str(), &ResourceFileTable, 1);
        ASSERT_NE(font, nullptr) << f.name;
        ASSERT_EQ(font->count, 94) << f.name;
        // kFontMapB is set so codes 33-126 map to glyphs 0-93, one for each of the 94 glyphs
        // checked.
        font->flags = kFontMapB;
        for (int code = 33; code <= 126; ++code) {
            const Picture& p = font->sprites[FontGlyph(font, uint8_t(code))];
            kit::FontGlyphImage expect = kit::StyledGlyph(f.style, char(code));
            ASSERT_EQ(p.width, expect.width) << f.name << " " << char(code);
            ASSERT_EQ(p.height, expect.height) << f.name << " " << char(code);
            for (int k = 0; k < p.width * p.height; ++k) {
                uint8_t v = expect.pixels[size_t(k)];
                uint16_t screen = v == kit::kFontInk ? white : v == kit::kFontShadow ? shadow : 0;
                ASSERT_EQ(At(p, k), screen) << f.name << " " << char(code) << " " << k;
            }
        }
        FreeSprites(font);
    }
}

// Each page tab reads its page's name as the menu texts give it: the
// label's 5 x 7 cells, read back character by character from the sheet's
// gold ink, spell the name (no placeholder such as "PAGE 1").
TEST(DemoTabsTest, EachTabReadsItsPagesName) {
    const std::vector<std::string> texts = kit::DemoMenuTexts();
    // Pages 1 to 6: the shop's title, the inventory key's label, the main
    // menu's title, the map and journal keys' labels, the options entry.
    const std::string names[6] = {texts[41], texts[217], texts[26], texts[221], texts[220], texts[31]};
    // A pixel counts as ink only when its index equals kInk. Labels start kLabelTop rows into each
    // tab's rectangle.
    constexpr int kInk = 159, kLabelTop = 16;
    for (bool small : {false, true}) {
        const kit::SpriteSheet sheet = kit::DemoConsoleTabs(small);
        ASSERT_EQ(sheet.rects.size(), 6u);
        for (size_t tab = 0; tab < 6; ++tab) {
            SCOPED_TRACE(names[tab]);
            const kit::SpriteRect& r = sheet.rects[tab];
            // Reads the sheet image at a point relative to the tab's top-left corner.
            auto ink = [&](int x, int y) {
                return sheet.image.pixels[size_t(r.top + y) * sheet.image.width + size_t(r.left + x)] == kInk;
            };
            // The characters read from a cell's left column on.
            auto readFrom = [&](int left) {
                std::string read;
                for (size_t k = 0; k < names[tab].size(); ++k) {
                    char found = '?';
                    for (int c = 32; c < 127 && found == '?'; ++c) {
                        bool same = true;
                        for (int y = 0; y < kit::kGlyphHeight && same; ++y)
                            for (int x = 0; x < kit::kGlyphWidth && same; ++x)
                                same = kit::GlyphPixel(char(c), x, y) == ink(left + int(k) * 6 + x, kLabelTop + y);
                        if (same) found = char(c);
                    }
                    read += found;
                }
                return read;
            };
            std::string read;
            // The last left column at which the whole name, 6 pixels a character, still fits
            // inside the rectangle. For example a 60-pixel tab and a 5-letter name try 0 to 30.
            const int width = r.right - r.left + 1 - int(names[tab].size()) * 6;
            // Stops at the first offset whose reading matches. Otherwise the last attempt is what
            // the failure shows.
            for (int left = 0; left <= width && read != names[tab]; ++left) read = readFrom(left);
            EXPECT_EQ(read, names[tab]) << (small ? "small" : "large");
        }
    }
}

}  // namespace
