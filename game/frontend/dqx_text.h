// Menu text: every text of the menu pages, the HUD, the subtitles and the
// debug pages goes through DrawString, which draws with a bitmap font, or,
// when the engine's system id is 2, through GDI text at the font's glyph
// height + 3.  Around it: caption lines, centred texts, text widths, the
// text colour, the line routines of the credits and briefing pages, the
// full-screen text pages and the map page's world-to-map conversion.
#pragma once

#include "platform/utils.h"

#include <cstdint>

struct SpriteSet;
struct Vec3;

// The engine system id that selects the GDI text path.
constexpr uint8_t kGdiTextSystemId = 2;
// The menu text slot holding the GDI face name.
constexpr int kGdiFaceText = 135;
// The full-screen text pages are menu texts 150 + n.
constexpr int kTextPageFirstText = 150;
constexpr uint32_t kTextPageMs = 2000;

// The size of the buffer a line of text is formatted into before it is
// drawn (each caller keeps its own).
constexpr int kTextBufferBytes = 256;
// The menu page the texts drawn now stand on, for the run trace: the page
// number once the menu's panel covers the screen in this frame, else 0
// (over the 3D view; a text drawn before the panel in the same frame lies
// under it).
extern int32_t TextTracePage;
// Set by the subtitle ticker while it draws: on the GDI path a text partly
// outside the clip rectangle is then drawn all the same.
extern uint8_t TextClipBypass;
// The height of the previous GDI text (0 before the first): a new GDI font
// is asked for only when the height changes.
extern int32_t GdiTextHeight;
// The GDI text routine of the GDI path: DrawGdiText (tests put a recorder
// in its place).
using GdiTextRoutine = int (*)(const char* text, int x, int y, const uint8_t* colour, int height, const char* face,
                               uint8_t flags);
extern GdiTextRoutine GdiText;

// An 8-bit colour packed with the screen's channel sizes and shifts: each
// level shifted right by 8 - size, then left by the shift.
uint32_t PackTextColour(uint8_t red, uint8_t green, uint8_t blue);
// The text colour (the keyed blit's replacement colour) from 8-bit levels.
void SetTextColour(uint8_t red, uint8_t green, uint8_t blue);

// The glyph size a font supplies: its first sprite's (0 without a font).
int32_t FontGlyphWidth(const SpriteSet* font);
int32_t FontGlyphHeight(const SpriteSet* font);
// The height of the box a text of the font covers as DrawString draws it:
// the glyph height + 3 on the GDI path, the glyph height with the bitmap
// font.
int32_t TextBoxHeight(const SpriteSet* font);

// Draws a zero-terminated text with its top-left corner at (x, y) in the
// text colour.  On the GDI path a text whose first glyph box is not wholly
// inside the clip rectangle is not drawn at all (unless TextClipBypass),
// and a locked frame is unlocked around the GDI call and locked again.
// Nothing without a text or a font.
void DrawString(const char* text, int x, int y, const SpriteSet* font);
// Width in pixels of the text as DrawString would draw it.
int32_t TextWidth(const char* text, const SpriteSet* font);
// For each text of the list: cut into lines no wider than `width` pixels
// as TextWidth measures them in the font, each moved back to the last blank
// that still fits; a word wider than the width alone is cut after its last
// character that fits (one character at least).  Each line goes to the
// routine with its running number over the whole list and its length, as
// WrapText gives them; the blanks between two lines go nowhere.  Lines are
// measured up to kWrapLineBytes - 1 characters.
constexpr int kWrapLineBytes = 1025;
void WrapTextToWidth(StringList list, const SpriteSet* font, int32_t width,
                     void (*routine)(const char* line, int number, int length));
// The text over its shadow: first in colour 0 one pixel down and right,
// then at (x, y) in the text colour, which is kept.
void DrawShadowedString(const char* text, int x, int y, const SpriteSet* font);
// Darkens the rectangle (x0, y0)-(x1, y1), corners included and cut to
// the clip box, behind texts that stand over the 3D view: every pixel
// halved toward black on a 16-bit screen, else every other pixel black.
void ShadeBehindText(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Caption line n near the bottom: grey 180, CaptionFont, x 320,
// y = clip bottom - 16 n - 16.
void DrawPageTitle(const char* text, int line);
// With ListFont: the text centred in the clip rectangle (32 pixels left of
// the middle), a shadow in colour 0 one pixel down and right, then the text
// in (red, green, blue).  Nothing for a null or empty text.
void DrawCentredText(const char* text, int y, uint8_t red, uint8_t green, uint8_t blue);
// The same, centred between the columns left and right; a text wider than
// that span begins at left.
void DrawTextCentredIn(const char* text, int left, int right, int y, uint8_t red, uint8_t green, uint8_t blue);
// A full-screen page of menu text 150 + n: the subtitle stopped, the
// screen cleared, the text centred at half the clip bottom less 16 in grey
// 180, the frame presented, then 2000 ms of waiting.
void ShowTextPage(int n);
// The text copied into `buffer` (cut to 255 characters) with every line
// feed and '|' replaced by a blank; answers `buffer`.
const char* CleanText(const char* text, char (&buffer)[kTextBufferBytes]);

// The line routines of the credits and briefing pages.
// At the credits cursor in the roman font; the cursor then moves 16 down.
void CreditsLine(const char* text);
// Line n of the briefing at x 10, y 16 n + 16 (8 for n = 0), in
// (180 - 3n, 180 - 3n, 179 - 3n) over its shadow; ListFont for n = 0, else
// roman.
void BriefingLine(const char* text, int n);
// Line n of the briefing's side column at x kBriefingSideX, y 16 n + 56,
// roman.
constexpr int32_t kBriefingSideX = 308;
void BriefingSideLine(const char* text, int n);
// Line n of the scrolling credits, centred at credits y + 20 (n + 1) in grey
// 80 - n / 2 (a '#' line in (120, 120, 128) without its '#'); while the
// credits state is below 20 (the menu's page) the clip left is 308, the
// clip top 64 and the clip bottom the page's, above its caption band; on
// the end screen they stop kEndCaptionRise rows above the screen's foot,
// where the end picture holds its caption.
constexpr int32_t kEndCaptionRise = 48;
void CreditsCentredLine(const char* text, int n);

// The map-picture position of a world position: with the map picture's W x
// H, the map zoom z (16.16) and the current level's bounds L, T, R, B,
//   x' = (W z / 65536) (L - x / 5) / (R - L)
//   y' = (int16)(H z / 65536) (T - z / 5) / (B - T),
// every division truncating toward zero.  Answers 1, or 0 with (0, 0) when
// there is no map picture or level, or a level's bounds are equal.
int MapPoint(const Vec3& position, int32_t* outX, int32_t* outY);
