// Menu text drawing: the two text paths of DrawString and the small text
// operations around it.
#include "game/frontend/dqx_text.h"

#include "engine3d/dqx_math.h"
#include "game/world/characters.h"
#include "game/frontend/dqx_briefing.h"
#include "game/frontend/dqx_map.h"
#include "game/frontend/dqx_menu.h"
#include "game/frontend/dqx_subtitles.h"
#include "game/records/game_state.h"
#include "game/records/mission_records.h"
#include "game/saves/player_settings.h"
#include "platform/display/blit.h"
#include "platform/display/ddraw.h"
#include "platform/display/drawtables.h"
#include "platform/display/palette.h"
#include "platform/display/picture.h"
#include "platform/display/screen.h"
#include "platform/display/sprites.h"
#include "platform/errors.h"
#include "platform/settings.h"
#include "platform/step_log.h"
#include "platform/timer.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

int32_t TextTracePage = 0;
uint8_t TextClipBypass = 0;
int32_t GdiTextHeight = 0;
GdiTextRoutine GdiText = DrawGdiText;

namespace {

// GDI text is one glyph box taller and wider than the bitmap glyph.
constexpr int kGdiGlyphMargin = 3;
// Above this height GDI text is bold.
constexpr int kGdiBoldAbove = 16;
constexpr int kCaptionX = 320;
constexpr uint8_t kCaptionGrey = 180;
constexpr int kCentreShift = 32;
constexpr int kCreditsLineStep = 16;
constexpr int kCreditsClipState = 20;
constexpr int kCreditsClipLeft = 308, kCreditsClipTop = 64;
constexpr int32_t kZoomOne = 65536;  // 1.0 in 16.16
// Mission units are a fifth of world units.
constexpr int32_t kWorldPerMapUnit = 5;

bool GdiPath() {
    return EngineConfig.SystemId == kGdiTextSystemId;
}

uint8_t Level(int value) {
    return uint8_t(std::clamp(value, 0, 255));
}

// GDI draws on the surface, which cannot be locked for pixels at the same
// time: a locked frame is unlocked for the call and locked again, so the
// caller goes on drawing into a locked frame.
template <class Call>
int WithFrameUnlocked(Call call) {
    VideoDriver* driver = CurrentVideoDriver;
    const bool locked = driver && (ScreenState.flags2 & kScreen2Locked);
    if (locked) driver->Unlock(driver);
    const int result = call();
    if (locked) driver->Lock(driver);
    return result;
}

// The GDI font flags for a text of height h: bold above 16, a new font
// when the height differs from the previous GDI text's.
uint8_t GdiFlags(int h) {
    uint8_t flags = h > kGdiBoldAbove ? kGdiBold : 0;
    if (h != GdiTextHeight) flags |= kGdiNewFont;
    GdiTextHeight = h;
    return flags;
}

// Whether a text's first glyph box at (x, y) of w x h lies inside the clip
// rectangle; a clip top or left of 0 or less takes any y or x.
bool GlyphBoxInside(int x, int y, int w, int h) {
    const ScreenStateRecord& s = ScreenState;
    if (int64_t(y) + h > s.clipBottom) return false;
    if (int64_t(x) + w > s.clipRight) return false;
    if (s.clipTop > 0 && y < s.clipTop) return false;
    if (s.clipLeft > 0 && x < s.clipLeft) return false;
    return true;
}

const char* FontTraceName(const SpriteSet* font) {
    if (font == CaptionFont) return "caption";
    if (font == RomanFont) return "roman";
    if (font == ListFont) return "list";
    return "other";
}

// The run trace's account of a text about to be drawn:
// "TextBox <x> <y> <width> <height> <font> <red> <green> <blue> <page>",
// its box as DrawString covers it, the text colour as the screen holds it,
// and the menu page it is drawn on (TextTracePage).  On the GDI path the
// host's "Text <x> <y> <text>" line follows; the bitmap path writes that
// line here.
void TraceTextBox(const char* text, int x, int y, const SpriteSet* font, bool bitmap) {
    if (!RunTraceOn()) return;
    // Measured without touching the GDI path's font memory, so the draw
    // asks for the fonts it would have asked for untraced.
    const int32_t previousHeight = GdiTextHeight;
    const int32_t width = TextWidth(text, font);
    GdiTextHeight = previousHeight;
    uint8_t rgb[3] = {};
    ConvertPixelRow(g_DrawColour, rgb);
    char line[160];
    std::snprintf(line, sizeof line, "TextBox %d %d %d %d %s %d %d %d %d", x, y, int(width), int(TextBoxHeight(font)),
                  FontTraceName(font), rgb[0], rgb[1], rgb[2], int(TextTracePage));
    RunTrace(line);
    if (!bitmap) return;
    std::string shown = std::string("Text ") + std::to_string(x) + " " + std::to_string(y) + " " + text;
    RunTrace(shown.c_str());
}

const char* GdiFace() {
    return MenuTexts[kGdiFaceText];
}

// Wide enough for any product of a scale and a difference of bounds.
int32_t Saturate(__int128 v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

}  // namespace

uint32_t PackTextColour(uint8_t red, uint8_t green, uint8_t blue) {
    const ScreenStateRecord& s = ScreenState;
    auto channel = [](uint8_t level, int size, int shift) {
        return size > 0 && size <= 8 ? uint32_t(level >> (8 - size)) << shift : 0u;
    };
    return channel(red, s.redSize, s.redShift) | channel(green, s.greenSize, s.greenShift) |
           channel(blue, s.blueSize, s.blueShift);
}

void SetTextColour(uint8_t red, uint8_t green, uint8_t blue) {
    g_DrawColour = PackTextColour(red, green, blue);
}

int32_t FontGlyphWidth(const SpriteSet* font) {
    return font && font->count > 0 && font->sprites ? font->sprites[0].width : 0;
}

int32_t FontGlyphHeight(const SpriteSet* font) {
    return font && font->count > 0 && font->sprites ? font->sprites[0].height : 0;
}

int32_t TextBoxHeight(const SpriteSet* font) {
    const int32_t h = FontGlyphHeight(font);
    return h > 0 && GdiPath() ? h + kGdiGlyphMargin : h;
}

void DrawString(const char* text, int x, int y, const SpriteSet* font) {
    if (!text || !FontGlyphHeight(font)) return;
    if (!GdiPath()) {
        TraceTextBox(text, x, y, font, true);
        if (GlyphBlit) FontDrawText(text, font, x, y, GlyphBlit);
        return;
    }
    const int h = FontGlyphHeight(font) + kGdiGlyphMargin;
    const int w = FontGlyphWidth(font) + kGdiGlyphMargin;
    if (!TextClipBypass && !GlyphBoxInside(x, y, w, h)) return;
    TraceTextBox(text, x, y, font, false);
    uint8_t rgb[3];
    ConvertPixelRow(g_DrawColour, rgb);
    const uint8_t flags = GdiFlags(h);
    WithFrameUnlocked([&] { return GdiText(text, x, y, rgb, h, GdiFace(), flags); });
}

int32_t TextWidth(const char* text, const SpriteSet* font) {
    if (!text || !FontGlyphHeight(font)) return 0;
    if (!GdiPath()) return FontTextWidth(text, font);
    const int h = FontGlyphHeight(font) + kGdiGlyphMargin;
    uint8_t rgb[3];
    ConvertPixelRow(g_DrawColour, rgb);
    const uint8_t flags = GdiFlags(h) | kGdiMeasure;
    return WithFrameUnlocked([&] { return GdiText(text, 0, 0, rgb, h, GdiFace(), flags); });
}

namespace {

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

// Whether the first n characters of the text fit the width.
bool StartFits(const char* text, int n, const SpriteSet* font, int32_t width) {
    char line[kWrapLineBytes];
    std::memcpy(line, text, size_t(n));
    line[n] = '\0';
    return TextWidth(line, font) <= width;
}

// The length of the next line of the text (rest characters long): the
// longest run of whole words that fits, else the longest start of its first
// word that fits, one character at least.  Each candidate is measured whole:
// a text's width need not be the sum of its words'.
int NextLineLength(const char* text, int rest, const SpriteSet* font, int32_t width) {
    const int most = std::min(rest, kWrapLineBytes - 1);
    if (most == rest && StartFits(text, rest, font, width)) return rest;
    int words = 0;
    for (int n = 1; n <= most; ++n) {
        if (n < rest && !Blank(text[n])) continue;
        if (Blank(text[n - 1])) continue;
        if (!StartFits(text, n, font, width)) break;
        words = n;
    }
    if (words > 0) return words;
    int n = 1;
    while (n < most && StartFits(text, n + 1, font, width)) ++n;
    return n;
}

}  // namespace

void WrapTextToWidth(StringList list, const SpriteSet* font, int32_t width,
                     void (*routine)(const char* line, int number, int length)) {
    if (!list || !routine || width <= 0) return;
    int number = 0;
    for (int i = 0; list[i]; ++i) {
        const char* text = list[i];
        while (*text) {
            const int length = NextLineLength(text, int(std::strlen(text)), font, width);
            routine(text, number++, length);
            text += length;
            while (Blank(*text)) ++text;
        }
    }
}

void DrawShadowedString(const char* text, int x, int y, const SpriteSet* font) {
    const uint32_t colour = g_DrawColour;
    g_DrawColour = 0;
    DrawString(text, x + 1, y + 1, font);
    g_DrawColour = colour;
    DrawString(text, x, y, font);
}

void ShadeBehindText(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const ScreenStateRecord& s = ScreenState;
    x0 = std::max(x0, s.clipLeft);
    y0 = std::max(y0, s.clipTop);
    x1 = std::min(x1, s.clipRight);
    y1 = std::min(y1, s.clipBottom);
    if (x1 < x0 || y1 < y0) return;
    if (s.bytesPerPixel == 2 && ActivePrimTable.TintRect) {
        // The 16-bit tint halves each pixel toward the drawing colour and
        // leaves its right column (x1 + 1 is that column here).
        const uint32_t colour = g_DrawColour;
        g_DrawColour = 0;
        ActivePrimTable.TintRect(x0, y0, x1 + 1, y1, nullptr);
        g_DrawColour = colour;
    } else if (ActivePrimTable.StippleRect) {
        ActivePrimTable.StippleRect(x0, y0, x1, y1, 0);
    }
}

void DrawPageTitle(const char* text, int line) {
    SetTextColour(kCaptionGrey, kCaptionGrey, kCaptionGrey);
    DrawString(text, kCaptionX, ScreenState.clipBottom - (16 * line + 16), CaptionFont);
}

namespace {

void DrawShadowedAt(const char* text, int x, int y, uint8_t red, uint8_t green, uint8_t blue) {
    g_DrawColour = 0;
    DrawString(text, x + 1, y + 1, ListFont);
    SetTextColour(red, green, blue);
    DrawString(text, x, y, ListFont);
}

}  // namespace

void DrawCentredText(const char* text, int y, uint8_t red, uint8_t green, uint8_t blue) {
    if (!text || !*text) return;
    const ScreenStateRecord& s = ScreenState;
    const int clipWidth = s.clipRight - s.clipLeft + 1;
    const int x = s.clipLeft + (clipWidth - TextWidth(text, ListFont)) / 2 - kCentreShift;
    DrawShadowedAt(text, x, y, red, green, blue);
}

void DrawTextCentredIn(const char* text, int left, int right, int y, uint8_t red, uint8_t green, uint8_t blue) {
    if (!text || !*text) return;
    const int spare = right - left + 1 - TextWidth(text, ListFont);
    DrawShadowedAt(text, left + std::max(spare / 2, 0), y, red, green, blue);
}

void ShowTextPage(int n) {
    LogCall("ShowTextPage", nullptr, n);
    const int slot = kTextPageFirstText + n;
    const char* text = n >= 0 && slot < kMenuTextSlots ? MenuTexts[slot] : "";
    StopSubtitle();
    VideoDriver* driver = CurrentVideoDriver;
    if (driver && driver->Lock(driver)) {
        if (ActivePrimTable.ClearScreen) ActivePrimTable.ClearScreen();
        DrawCentredText(text, ScreenState.clipBottom / 2 - 16, kCaptionGrey, kCaptionGrey, kCaptionGrey);
        driver->Unlock(driver);
    }
    if (PresentHook) PresentHook();
    WaitMs(kTextPageMs);
}

const char* CleanText(const char* text, char (&buffer)[kTextBufferBytes]) {
    size_t n = 0;
    for (const char* p = text ? text : ""; *p && n + 1 < sizeof buffer; ++p)
        buffer[n++] = (*p == '\n' || *p == '|') ? ' ' : *p;
    buffer[n] = 0;
    return buffer;
}

void CreditsLine(const char* text) {
    DrawString(text, CreditsX, CreditsY, RomanFont);
    CreditsY += kCreditsLineStep;
}

void BriefingLine(const char* text, int n) {
    SetTextColour(Level(180 - 3 * n), Level(180 - 3 * n), Level(179 - 3 * n));
    // The briefing stands over the room's view: its lines have a shadow.
    DrawShadowedString(text, 10, n == 0 ? 8 : 16 * n + 16, n > 0 ? RomanFont : ListFont);
}

void BriefingSideLine(const char* text, int n) {
    SetTextColour(Level(180 - 3 * n), Level(180 - 3 * n), Level(179 - 3 * n));
    DrawString(text, kBriefingSideX, 16 * n + 56, RomanFont);
}

void CreditsCentredLine(const char* text, int n) {
    if (!text) return;
    ScreenStateRecord& s = ScreenState;
    const int32_t savedLeft = s.clipLeft, savedTop = s.clipTop, savedBottom = s.clipBottom;
    if (CreditsState < kCreditsClipState) {
        s.clipLeft = kCreditsClipLeft;
        s.clipTop = kCreditsClipTop;
        s.clipBottom = PageAreaBottom();
    } else {
        // The end picture's caption tells how to leave: it stays readable.
        s.clipBottom = savedBottom - kEndCaptionRise;
    }
    const int y = CreditsY + 20 * (n + 1);
    if (text[0] == '#') {
        DrawCentredText(text + 1, y, 120, 120, 128);
    } else {
        const uint8_t grey = Level(80 - n / 2);
        DrawCentredText(text, y, grey, grey, grey);
    }
    s.clipLeft = savedLeft;
    s.clipTop = savedTop;
    s.clipBottom = savedBottom;
}

int MapPoint(const Vec3& position, int32_t* outX, int32_t* outY) {
    int32_t x = 0, y = 0;
    const MapLevelRecord* level = CurrentMapLevelPtr;
    const Picture* map = MapPicture;
    // Equal bounds would divide by zero: such a level has no map.
    const bool usable = level && map && level->x1 != level->x0 && level->z1 != level->z0;
    if (usable) {
        const int64_t zoom = GameState.mapZoom;
        const int64_t scaleX = int64_t(map->width) * zoom / kZoomOne;
        const int64_t scaleY = int16_t(int64_t(map->height) * zoom / kZoomOne);
        x = Saturate(__int128(scaleX) * (int64_t(level->x0) - position.x / kWorldPerMapUnit) /
                     (int64_t(level->x1) - level->x0));
        y = Saturate(__int128(scaleY) * (int64_t(level->z0) - position.z / kWorldPerMapUnit) /
                     (int64_t(level->z1) - level->z0));
    }
    if (outX) *outX = x;
    if (outY) *outY = y;
    return usable ? 1 : 0;
}
