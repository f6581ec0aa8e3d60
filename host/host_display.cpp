// Display objects, surfaces, palettes and the windowed presentation of the
// host layer, in memory; what becomes visible goes to the back end.
#include "host/display.h"

#include "host/backend.h"
#include "host/d3d.h"
#include "host/display_internal.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <unordered_set>

namespace host {

// Keeps the display layer's objects in memory: display objects, surfaces with their pixel buffers,
// palettes and clippers, plus one 32-bit picture for windowed drawing. Surfaces made by
// DDCreateSurface go into a global list and set, and every surface call checks a handle with
// IsSurface before using it. Locks, blits, flips and palette changes draw a new number from a
// global version counter. Primary surfaces reach the active back end through Show after a blit, a
// flip or a palette change. Window drawing converts into the picture, which ShowWindowPicture
// presents, and a per-row cache of 16-bit source lets unchanged rows be skipped and the changed
// rows be reported. g_settings switches on injected failures, and the surface calls run under a
// DisplayGuard.
std::recursive_mutex detail::g_displayMutex;

namespace {

// Failure switches and sizes that the calls below read on every use; ResetDisplay puts them back
// to their defaults.
detail::DisplaySettings g_settings;
// Every live surface in creation order: NewSurface appends, DropSurface removes, and ResetDisplay
// deletes them all.
std::vector<Surface*> g_surfaces;
// Updated in step with g_surfaces in NewSurface, DropSurface and ResetDisplay, so IsSurface never
// has to scan the list.
std::unordered_set<const Surface*> g_live;  // the same surfaces, for constant-time checks
// Pre-incremented by NextVersion, so the first version handed out is 1; Show copies a surface's
// version into shownVersion.
uint64_t g_version = 0;  // under the display lock
// Each clipper from DDCreateClipper, removed on its last ClipperRelease or deleted outright by
// ResetDisplay.
std::vector<Clipper*> g_clippers;

// Pixels are 0x00RRGGBB, four bytes each, sized to the window's client area and reallocated, all
// zero, whenever that size changes.
std::vector<uint8_t> g_windowPicture;  // what the window shows in windowed use
int g_windowPictureW = 0, g_windowPictureH = 0;
// The 16-bit pixels last converted into each row of the window picture by
// a one-to-one StretchDIBits, from column g_windowSourceX0 to X1: a row
// handed over again unchanged is not converted again.  Emptied whenever
// anything else draws into the picture.
std::vector<uint8_t> g_windowSource;
// One flag per picture row telling whether g_windowSource holds that row; an empty vector means
// nothing is kept, and the next 16-bit one-to-one StretchDIBits reallocates the cache.
std::vector<bool> g_windowSourceKept;
// Each new call's column range is compared with these; a different range discards the cache.
int g_windowSourceX0 = 0, g_windowSourceX1 = 0;
// The rows of the window picture converted since it was last shown (from
// g_windowChangedTop to Bottom - 1), unless anything else drew into it.
int g_windowChangedTop = 0, g_windowChangedBottom = 0;
// True means the changed rows are unknown, so ShowWindowPicture presents the picture without a row
// range; it starts true because nothing has been shown yet.
bool g_windowDrawnElse = true;

// Something other than a tracked one-to-one conversion draws into the
// window picture: no row kept is known to match it any more.
void ForgetWindowSource() {
    // Clearing the flags, rather than the bytes, is enough: StretchDIBits resizes g_windowSource
    // and resets the columns once it sees the flags empty.
    g_windowSourceKept.clear();
    g_windowDrawnElse = true;
}
// How many upcoming Lock or Flip calls fail with DDERR_WASSTILLDRAWING; set by InjectStillDrawing
// and lowered by one each time it fires.
int g_stillDrawing = 0;

// Masks for a display depth: 8 bits has none because its colours come from a palette; 16 gives
// 5-6-5 unless use555 is set; any unlisted count, 32 included, gives 8-8-8 XRGB.
PixelFormat FormatForBits(int bits) {
    switch (bits) {
    case 8: return {8, 0, 0, 0, 0};
    case 15: return kFormat555;
    case 16: return g_settings.use555 ? kFormat555 : kFormat565;
    case 24: return {24, 0xFF0000, 0x00FF00, 0x0000FF, 0};
    default: return {32, 0xFF0000, 0x00FF00, 0x0000FF, 0};
    }
}

}  // namespace

// Rejects null and any pointer not currently registered, so a handle that has already been
// released gets DDERR_INVALIDPARAMS instead of being dereferenced.
bool detail::IsSurface(Surface* s) {
    return s && g_live.count(s) != 0;
}

// Strictly increasing values; callers compare them only for equality, with shownVersion.
uint64_t detail::NextVersion() {
    return ++g_version;
}

const std::vector<Surface*>& detail::AllSurfaces() {
    return g_surfaces;
}

// Rounds a bit count up to whole bytes: 15 gives 2, 24 gives 3, anything above 24 gives 4 and
// anything up to 8 gives 1.
int detail::BytesPerPixel(const PixelFormat& f) {
    return f.bits <= 8 ? 1 : f.bits <= 16 ? 2 : f.bits <= 24 ? 3 : 4;
}

namespace {

using detail::IsSurface;
using detail::BytesPerPixel;

// An 8-bit surface's colours as 256 x {red, green, blue, unused}; nullptr
// for other surfaces or without a palette.
const uint8_t* PaletteRgbx(const Surface* s, uint8_t* rgbx) {
    // The caller's buffer must hold 1024 bytes; it is left untouched when nullptr is returned.
    if (s->format.bits != 8 || !s->palette) return nullptr;
    for (int i = 0; i < 256; ++i) {
        rgbx[i * 4] = s->palette->entries[i].red;
        rgbx[i * 4 + 1] = s->palette->entries[i].green;
        rgbx[i * 4 + 2] = s->palette->entries[i].blue;
        rgbx[i * 4 + 3] = 0;
    }
    return rgbx;
}

// The rows a copy changed, where it knows them: from top to bottom - 1.
struct ChangedRows {
    bool known = false;
    int top = 0, bottom = 0;
};

// Shows the surface; `changed` names the rows that differ from when it was
// last shown, where they are known.
void Show(Surface* s, ChangedRows changed = {}) {
    // Without an active back end nothing is presented and shownVersion is left alone, so a later
    // blit does not track rows.
    const detail::Backend* b = detail::ActiveBackend();
    if (!b || !s) return;
    // The frame's palette points into this stack buffer, so it is valid only for the duration of
    // present.
    uint8_t rgbx[1024];
    detail::Frame frame{s->pixels.data(), s->width, s->height, s->pitch, s->format, PaletteRgbx(s, rgbx)};
    if (changed.known) {
        frame.changedTop = changed.top;
        frame.changedBottom = changed.bottom;
    }
    // Recorded before presenting: SurfaceBlt compares version with this to decide whether the next
    // copy can report its rows.
    s->shownVersion = s->version;
    b->present(frame);
}

Rect Whole(const Surface* s) {
    return {0, 0, s->width, s->height};
}

// Only trims against the surface edges and does not order the sides, so an inverted rectangle
// makes the loops run zero times; for example {-5, 10, 700, 20} on a 640-wide surface becomes {0,
// 10, 640, 20}.
Rect Clip(Rect r, const Surface* s) {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, s->width);
    r.bottom = std::min(r.bottom, s->height);
    return r;
}

// Writes the low bytes of colour, least significant first, into each pixel: at 16 bits 0x1234
// stores 0x34 then 0x12. Pitch padding is never written.
void Fill(Surface* d, Rect r, uint32_t colour) {
    r = Clip(r, d);
    int bpp = BytesPerPixel(d->format);
    for (int y = r.top; y < r.bottom; ++y) {
        uint8_t* row = d->pixels.data() + size_t(y) * d->pitch;
        for (int x = r.left; x < r.right; ++x)
            for (int b = 0; b < bpp; ++b) row[x * bpp + b] = uint8_t(colour >> (8 * b));
    }
}

// Copies the source rectangle into the destination's.  Given `changed`,
// the rows from the first to the last that differ are copied and named
// there (known for a copy between same-sized rectangles only): the equal
// rows above and below are found from each end, so a frame that changed
// throughout is compared over a row or two, not row by row.
void Copy(Surface* d, Rect dr, const Surface* s, Rect sr, ChangedRows* changed = nullptr) {
    int bpp = BytesPerPixel(d->format);
    int w = dr.right - dr.left, h = dr.bottom - dr.top;
    int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    // Formats are not converted: surfaces of different pixel sizes leave the destination
    // untouched.
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || BytesPerPixel(s->format) != bpp) return;
    // A same-size copy within one surface falls through to the stretch path, whose copy of the
    // source keeps overlapping rectangles correct.
    if (w == sw && h == sh && d != s) {
        // Same size between two surfaces: the rows inside both, as they are.
        int x0 = std::max({0, dr.left, dr.left - sr.left}), x1 = std::min({d->width, dr.right, dr.left + s->width - sr.left});
        // If no column overlaps, the result is a known but empty range, so the back end is told
        // that nothing changed.
        if (changed) *changed = {true, 0, 0};
        if (x0 >= x1) return;
        const size_t bytes = size_t(x1 - x0) * bpp;
        // Row y of the rectangle in both surfaces; false when it lies
        // outside either.
        auto rows = [&](int y, uint8_t** to, const uint8_t** from) {
            // Rows are checked against both surfaces each time, because the rectangles themselves
            // were never clipped.
            int dy = dr.top + y, sy = sr.top + y;
            if (dy < 0 || dy >= d->height || sy < 0 || sy >= s->height) return false;
            *to = d->pixels.data() + size_t(dy) * d->pitch + size_t(x0) * bpp;
            *from = s->pixels.data() + size_t(sy) * s->pitch + size_t(x0 - dr.left + sr.left) * bpp;
            return true;
        };
        auto differs = [&](int y) {
            uint8_t* to;
            const uint8_t* from;
            return rows(y, &to, &from) && std::memcmp(to, from, bytes) != 0;
        };
        // Without `changed` every row is copied and none is compared.
        int first = 0, last = h - 1;
        if (changed) {
            while (first < h && !differs(first)) ++first;
            // With no differing row nothing is copied and the range stays known and empty.
            if (first == h) return;
            while (last > first && !differs(last)) --last;
            *changed = {true, dr.top + first, dr.top + last + 1};
        }
        // Rows between first and last are copied whole even when equal, so only the two ends are
        // ever compared.
        for (int y = first; y <= last; ++y) {
            uint8_t* to;
            const uint8_t* from;
            if (rows(y, &to, &from)) std::memcpy(to, from, bytes);
        }
        return;
    }
    // Otherwise nearest-neighbour stretch (the source may be the destination).
    std::vector<uint8_t> source(s->pixels);
    for (int y = 0; y < h; ++y) {
        // Nearest row by integer division: with h 200 and sh 100, destination row 3 reads source
        // row sr.top + 1.
        int dy = dr.top + y, sy = sr.top + (y * sh) / h;
        if (dy < 0 || dy >= d->height || sy < 0 || sy >= s->height) continue;
        for (int x = 0; x < w; ++x) {
            int dx = dr.left + x, sx = sr.left + (x * sw) / w;
            if (dx < 0 || dx >= d->width || sx < 0 || sx >= s->width) continue;
            std::memcpy(d->pixels.data() + size_t(dy) * d->pitch + size_t(dx) * bpp,
                        source.data() + size_t(sy) * s->pitch + size_t(sx) * bpp, size_t(bpp));
        }
    }
}

// Registers a zero-filled surface with one reference; the caller owns that reference and gives it
// back with SurfaceRelease.
Surface* NewSurface(DDraw* dd, uint32_t caps, int width, int height, PixelFormat format) {
    auto* s = new Surface{};
    s->caps = caps;
    s->width = width;
    s->height = height;
    s->format = format;
    // Video, primary and flip surfaces use one padding and all others use the other, so a primary
    // and its back buffer always get the same pitch.
    int padding = (caps & (DDSCAPS_VIDEOMEMORY | DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP)) ? g_settings.videoPitchPadding
                                                                                          : g_settings.memoryPitchPadding;
    // For example, 640 pixels at 16 bits with 64 bytes of padding gives a pitch of 1344.
    s->pitch = width * BytesPerPixel(format) + padding;
    s->pixels.assign(size_t(s->pitch) * size_t(height), 0);
    s->owner = dd;
    s->refs = 1;
    s->version = detail::NextVersion();
    g_surfaces.push_back(s);
    g_live.insert(s);
    return s;
}

// A surface goes with the z-buffer attached to it (unless another holds it).
void DropSurface(Surface* s) {
    if (s->clipper) ClipperRelease(s->clipper);
    // The z-buffer is read and unlinked before the delete because s cannot be touched afterwards;
    // releasing it then drops it only if this was its last reference.
    Surface* z = s->zbuffer;
    s->zbuffer = nullptr;
    g_surfaces.erase(std::remove(g_surfaces.begin(), g_surfaces.end(), s), g_surfaces.end());
    g_live.erase(s);
    delete s;
    if (z) SurfaceRelease(z);
}

}  // namespace

namespace detail {

// Returns the live settings, so a change made through it affects every later call.
DisplaySettings& Display() {
    return g_settings;
}

// Deletes every surface and clipper outright, whatever their reference counts, and leaves the
// version counter running.
void ResetDisplay() {
    DisplayGuard guard;
    // Runs before anything is freed, since pending drawing may still target these surfaces.
    FinishDrawing();
    for (Surface* s : g_surfaces) delete s;
    g_surfaces.clear();
    g_live.clear();
    for (Clipper* c : g_clippers) delete c;
    g_clippers.clear();
    g_windowPicture.clear();
    ForgetWindowSource();
    g_stillDrawing = 0;
    g_settings = DisplaySettings{};
}

namespace {

// One pixel of a frame as 0x00RRGGBB: palette colours for 8 bits, each
// channel scaled to 0..255 otherwise.
uint32_t PixelToXrgb(const Frame& f, const uint8_t* p, int bpp) {
    auto channel = [](uint32_t v, uint32_t mask) -> uint32_t {
        // This guard also keeps __builtin_ctz away from a zero mask, for which it is undefined.
        if (!mask) return 0;
        int shift = __builtin_ctz(mask);
        uint32_t max = mask >> shift;
        // Scales by the channel's maximum: a 5-bit value of 31 gives 255, and 16 gives 16 * 255 /
        // 31 = 131.
        return ((v & mask) >> shift) * 255 / max;
    };
    uint32_t v = 0;
    // Pixel bytes are little-endian.
    for (int b = 0; b < bpp; ++b) v |= uint32_t(p[b]) << (8 * b);
    if (bpp == 1) {
        const uint8_t* q = f.palette ? f.palette + v * 4 : nullptr;
        return q ? (uint32_t(q[0]) << 16) | (uint32_t(q[1]) << 8) | q[2] : v * 0x010101u;
    }
    return (channel(v, f.format.redMask) << 16) | (channel(v, f.format.greenMask) << 8) |
           channel(v, f.format.blueMask);
}

}  // namespace

// Widens five bits to eight by repeating the top bits below: 31 gives 255 and 16 gives 128 | 4 =
// 132, which can differ by one from PixelToXrgb's scaling. Bit 15 is ignored.
void Row555ToXrgbPlain(const uint8_t* from, uint32_t* to, int count) {
    for (int x = 0; x < count; ++x) {
        uint32_t v = uint32_t(from[2 * x]) | uint32_t(from[2 * x + 1]) << 8;
        uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        to[x] = ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
    }
}

// Same result as Row555ToXrgbPlain, eight pixels at a time where SSE2 is available.
void Row555ToXrgb(const uint8_t* from, uint32_t* to, int count) {
    int x = 0;
#if defined(__SSE2__)
    // The mask 31 keeps five bits per channel in each 16-bit lane.
    const __m128i five = _mm_set1_epi16(31);
    for (; x + 8 <= count; x += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2 * x));
        __m128i r = _mm_and_si128(_mm_srli_epi16(v, 10), five);
        __m128i g = _mm_and_si128(_mm_srli_epi16(v, 5), five);
        __m128i b = _mm_and_si128(v, five);
        // Five bits to eight: the value shifted up, its top bits below.
        r = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
        g = _mm_or_si128(_mm_slli_epi16(g, 3), _mm_srli_epi16(g, 2));
        b = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
        __m128i gb = _mm_or_si128(_mm_slli_epi16(g, 8), b);  // the low half of each pixel
        // Interleaves the first four lanes of gb with r, so each 32-bit word holds gb in its low
        // half and r in bits 16 to 23; the top byte is zero because r is at most 255.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_unpacklo_epi16(gb, r));
        // The same for pixels 4 to 7.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x + 4), _mm_unpackhi_epi16(gb, r));
    }
#endif
    // Converts what the vector loop left over, which without SSE2 is the whole row.
    Row555ToXrgbPlain(from + 2 * x, to + x, count - x);
}

// The output is packed at width pixels per row, with no pitch.
std::vector<uint32_t> FrameToXrgb(const Frame& f) {
    std::vector<uint32_t> out(size_t(f.width) * size_t(f.height));
    int bpp = BytesPerPixel(f.format);
    // Standard 8-8-8 masks at 4 bytes allow a plain copy with the unused byte cleared.
    bool xrgb = bpp == 4 && f.format.redMask == 0xFF0000 && f.format.greenMask == 0xFF00 && f.format.blueMask == 0xFF;
    // 16-bit pixels through a table of every value, kept for the last
    // format seen (a program presents in one format) and made only for
    // frames large enough to be worth it.  Any thread may present, so the
    // table is per thread.
    thread_local std::vector<uint32_t> table;
    thread_local PixelFormat tableFormat{};
    // A 320 by 200 frame (64000 pixels) converts each pixel directly, while a 640 by 480 one uses
    // the table, because building the table itself costs 65536 conversions.
    bool useTable = bpp == 2 && size_t(f.width) * size_t(f.height) > 65536;
    // The table is rebuilt whenever the format bytes differ from the last ones built.
    if (useTable && (table.empty() || std::memcmp(&tableFormat, &f.format, sizeof tableFormat) != 0)) {
        table.resize(65536);
        for (uint32_t v = 0; v < 65536; ++v) {
            uint8_t p[2] = {uint8_t(v), uint8_t(v >> 8)};
            table[v] = PixelToXrgb(f, p, 2);
        }
        tableFormat = f.format;
    }
    for (int y = 0; y < f.height; ++y) {
        const uint8_t* row = f.pixels + size_t(y) * f.pitch;
        uint32_t* to = out.data() + size_t(y) * f.width;
        if (xrgb) {
            for (int x = 0; x < f.width; ++x) {
                uint32_t v;
                std::memcpy(&v, row + size_t(x) * 4, 4);
                to[x] = v & 0xFFFFFF;
            }
        } else if (useTable) {
            for (int x = 0; x < f.width; ++x) to[x] = table[uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8];
        } else {
            for (int x = 0; x < f.width; ++x) to[x] = PixelToXrgb(f, row + size_t(x) * bpp, bpp);
        }
    }
    return out;
}

// Every surface then fails Lock, Flip, Blt and GetDC with DDERR_SURFACELOST until SurfaceRestore
// is called on it.
void LoseAllSurfaces() {
    DisplayGuard guard;
    for (Surface* s : g_surfaces) s->lost = true;
}

void InjectStillDrawing(int count) {
    DisplayGuard guard;
    g_stillDrawing = count;
}

// 14 sizes times 3 depths gives 42 entries per round; asking for 50 returns all 42 followed by the
// first 8 repeated, 320x200 at 8 bits onward. A count of zero or less gives an empty list.
std::vector<DisplayMode> SynthesisedModes(int count) {
    static const int kSizes[][2] = {{320, 200},  {320, 240},   {400, 300},   {512, 384},  {640, 400},
                                    {640, 480},  {800, 600},   {1024, 768},  {1152, 864}, {1280, 960},
                                    {1280, 1024}, {1600, 1200}, {1920, 1080}, {1920, 1200}};
    static const int kBits[] = {8, 16, 32};
    std::vector<DisplayMode> modes;
    for (int round = 0; int(modes.size()) < count; ++round) {
        for (const auto& size : kSizes) {
            for (int bits : kBits) {
                if (int(modes.size()) >= count) break;
                // Later rounds repeat the list at other refresh rates, as
                // displays report one mode per rate.
                modes.push_back({size[0], size[1], bits});
            }
        }
        // At most 102 rounds run, so no list is longer than 4284 entries.
        if (round > 100) break;
    }
    return modes;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// The display object
// ---------------------------------------------------------------------------

int DDEnumerateDrivers(std::vector<std::string>* names) {
    if (names) *names = {"Primary Display Driver"};
    for (int i = 1; i < g_settings.driverCount; ++i)
        if (names) names->push_back("Display Adapter " + std::to_string(i));
    return std::max(1, g_settings.driverCount);
}

DDraw* DDCreate(int driverIndex) {
    // Valid indexes run from 0 to max(1, driverCount) - 1.
    if (g_settings.failCreate || driverIndex < 0 || driverIndex >= std::max(1, g_settings.driverCount)) return nullptr;
    // The count starts at 1 + extraReferences, so with 2 extra, the first DDRelease returns 2 and
    // the object survives it.
    return new DDraw{1 + g_settings.extraReferences, 0, nullptr, DDSCL_NORMAL, false, {0, 0, 0}};
}

// A null object returns 0.
int DDAddRef(DDraw* dd) {
    return dd ? ++dd->refs : 0;
}

// The object goes when neither its own references nor those of its newer
// interface are left.
static void DropIfUnused(DDraw* dd) {
    // The object survives while either count is above zero; a display mode still set is restored
    // through the back end before the delete.
    if (dd->refs > 0 || dd->refs4 > 0) return;
    if (dd->modeSet) DDRestoreDisplayMode(dd);
    delete dd;
}

int DDRelease(DDraw* dd) {
    // A count already at zero is left alone and 0 is returned.
    if (!dd || dd->refs <= 0) return 0;
    int left = --dd->refs;
    DropIfUnused(dd);
    return left;
}

// Returns the same object, counted in refs4 rather than refs.
DDraw* DDQueryInterface4(DDraw* dd) {
    if (!dd) return nullptr;
    ++dd->refs4;
    return dd;
}

int DDRelease4(DDraw* dd) {
    if (!dd || dd->refs4 <= 0) return 0;
    int left = --dd->refs4;
    DropIfUnused(dd);
    return left;
}

// Every display object reports the same amount of video memory.
uint32_t DDTotalVideoMemory(DDraw*) {
    return g_settings.videoMemory;
}

// Each removed entry takes out every mode matching it exactly, repeats from later rounds included.
std::vector<DisplayMode> DDEnumModes(DDraw*) {
    std::vector<DisplayMode> modes = detail::SynthesisedModes(g_settings.modeCount);
    for (const DisplayMode& gone : g_settings.removedModes) {
        modes.erase(std::remove_if(modes.begin(), modes.end(),
                                   [&](const DisplayMode& m) {
                                       return m.width == gone.width && m.height == gone.height && m.bits == gone.bits;
                                   }),
                    modes.end());
    }
    return modes;
}

int DDSetCooperativeLevel(DDraw* dd, HWND window, uint32_t flags) {
    if (!dd) return DDERR_INVALIDPARAMS;
    dd->window = window;
    dd->level = flags;
    return DD_OK;
}

uint32_t DDCooperativeLevel(DDraw* dd) {
    return dd ? dd->level : 0;
}

// The mode must appear in DDEnumModes exactly, after the removed modes have been taken out.
int DDSetDisplayMode(DDraw* dd, int width, int height, int bits) {
    if (!dd) return DDERR_INVALIDPARAMS;
    // Checked in this order: an object without DDSCL_EXCLUSIVE, or an injected failure, gives
    // DDERR_GENERIC before the mode list is consulted.
    if (!(dd->level & DDSCL_EXCLUSIVE) || g_settings.failSetMode) return DDERR_GENERIC;
    bool listed = false;
    for (const DisplayMode& m : DDEnumModes(dd))
        listed = listed || (m.width == width && m.height == height && m.bits == bits);
    if (!listed) return DDERR_UNSUPPORTED;
    dd->modeSet = true;
    dd->mode = {width, height, bits};
    if (const detail::Backend* b = detail::ActiveBackend()) b->displayMode(true, width, height);
    return DD_OK;
}

// Tells the back end even when no mode was set.
int DDRestoreDisplayMode(DDraw* dd) {
    if (!dd) return DDERR_INVALIDPARAMS;
    dd->modeSet = false;
    if (const detail::Backend* b = detail::ActiveBackend()) b->displayMode(false, 0, 0);
    return DD_OK;
}

int DDWaitForVerticalBlank(DDraw* dd, uint32_t) {
    return dd ? DD_OK : DDERR_INVALIDPARAMS;
}

int DDFlipToGDISurface(DDraw* dd) {
    return dd ? DD_OK : DDERR_INVALIDPARAMS;
}

PixelFormat DDDisplayFormat(DDraw* dd) {
    if (dd && dd->modeSet) return FormatForBits(dd->mode.bits);
    return FormatForBits(16);  // the desktop runs at 16 bits
}

// ---------------------------------------------------------------------------
// Surfaces
// ---------------------------------------------------------------------------

int DDCreateSurface(DDraw* dd, const SurfaceDesc& desc, Surface** out) {
    // On any failure *out is left null.
    detail::DisplayGuard guard;
    if (!dd || !out) return DDERR_INVALIDPARAMS;
    *out = nullptr;
    bool primary = desc.caps & DDSCAPS_PRIMARYSURFACE;
    // Injected failures, checked before any size or format.
    if ((primary && g_settings.failPrimary) || (!primary && g_settings.failOffscreen)) return DDERR_OUTOFMEMORY;
    // The video-memory primary failure is read from the 3D settings.
    if (primary && (desc.caps & DDSCAPS_VIDEOMEMORY) && D3DConfig().failVideoMemoryPrimary) return DDERR_OUTOFMEMORY;
    // Without its own format a surface takes the display's: the mode's depth, or 16 bits when no
    // mode is set.
    PixelFormat format = desc.hasFormat ? desc.format : DDDisplayFormat(dd);
    int width = desc.width, height = desc.height;
    if (primary) {
        // A primary ignores desc.width and desc.height and takes the mode's size, or the screen's
        // when no mode is set.
        width = dd->modeSet ? dd->mode.width : GetSystemMetrics(SM_CXSCREEN);
        height = dd->modeSet ? dd->mode.height : GetSystemMetrics(SM_CYSCREEN);
        // A flip chain needs the display to itself.
        if ((desc.caps & DDSCAPS_FLIP) && !(dd->level & DDSCL_EXCLUSIVE)) return DDERR_INVALIDPARAMS;
    }
    // A non-primary surface needs both dimensions above zero.
    if (width <= 0 || height <= 0) return DDERR_INVALIDPARAMS;
    Surface* s = NewSurface(dd, desc.caps, width, height, format);
    // One back buffer is made whatever backBufferCount says.
    if (primary && (desc.caps & DDSCAPS_FLIP) && desc.backBufferCount > 0) {
        // With this failure the primary is still returned with DD_OK but has no back buffer, so
        // SurfaceFlip on it gives DDERR_INVALIDPARAMS.
        if (g_settings.failBackBuffer) {
            s->back = nullptr;
        } else {
            // Its one reference is held through the primary's link and given back when the primary
            // is released.
            Surface* back = NewSurface(dd, DDSCAPS_BACKBUFFER | DDSCAPS_VIDEOMEMORY, width, height, format);
            back->front = s;
            s->back = back;
        }
    }
    *out = s;
    return DD_OK;
}

// Each successful call adds a reference that the caller must give back with SurfaceRelease.
int SurfaceGetAttachedBackBuffer(Surface* primary, Surface** out) {
    detail::DisplayGuard guard;
    if (!IsSurface(primary) || !out) return DDERR_INVALIDPARAMS;
    *out = primary->back;
    if (!*out) return DDERR_NOTFOUND;
    primary->back->refs++;
    return DD_OK;
}

// The flags are ignored and the whole buffer is returned. Errors come in this order: invalid
// handle, lost, injected still-drawing (which uses up one count), already locked.
int SurfaceLock(Surface* s, uint32_t, uint8_t** pixels, int* pitch) {
    detail::DisplayGuard guard;
    detail::FinishDrawing();
    if (!IsSurface(s)) return DDERR_INVALIDPARAMS;
    if (s->lost) return DDERR_SURFACELOST;
    if (g_stillDrawing > 0) {
        --g_stillDrawing;
        return DDERR_WASSTILLDRAWING;
    }
    if (s->locked) return DDERR_GENERIC;
    s->locked = true;
    // A new version on lock and again on unlock means a primary written through a lock no longer
    // matches shownVersion, so the next blit reports no rows.
    s->version = detail::NextVersion();
    if (pixels) *pixels = s->pixels.data();
    if (pitch) *pitch = s->pitch;
    return DD_OK;
}

int SurfaceUnlock(Surface* s) {
    detail::DisplayGuard guard;
    if (!IsSurface(s)) return DDERR_INVALIDPARAMS;
    if (!s->locked) return DDERR_NOTLOCKED;
    s->locked = false;
    s->version = detail::NextVersion();
    return DD_OK;
}

// Errors come in the same order as for SurfaceLock; a primary without a back buffer is invalid.
int SurfaceFlip(Surface* primary, uint32_t) {
    detail::DisplayGuard guard;
    detail::FinishDrawing();
    if (!IsSurface(primary) || !primary->back) return DDERR_INVALIDPARAMS;
    if (primary->lost || primary->back->lost) return DDERR_SURFACELOST;
    if (g_stillDrawing > 0) {
        --g_stillDrawing;
        return DDERR_WASSTILLDRAWING;
    }
    if (primary->locked || primary->back->locked) return DDERR_GENERIC;
    // The pages change places: the back page is shown and the old front
    // page becomes the page to draw on.
    std::swap(primary->pixels, primary->back->pixels);
    // Both pages get one new version, and Show then marks only the primary as shown.
    primary->version = primary->back->version = detail::NextVersion();
    // No row range is given, so the back end takes the whole frame as changed.
    Show(primary);
    return DD_OK;
}

// A colour fill ignores src; a copy needs src and stretches whenever the two rectangles differ in
// size.
int SurfaceBlt(Surface* dst, const Rect* dstRect, Surface* src, const Rect* srcRect, uint32_t flags,
               uint32_t fillColour) {
    detail::DisplayGuard guard;
    detail::FinishDrawing();
    if (!IsSurface(dst) || (src && !IsSurface(src))) return DDERR_INVALIDPARAMS;
    if (dst->lost || (src && src->lost)) return DDERR_SURFACELOST;
    if (dst->locked || (src && src->locked)) return DDERR_GENERIC;
    Rect dr = dstRect ? *dstRect : Whole(dst);
    // A copy onto a primary surface untouched since it was shown tells
    // which rows it changed.
    const bool primary = (dst->caps & DDSCAPS_PRIMARYSURFACE) != 0;
    ChangedRows changed;
    if (flags & DDBLT_COLORFILL) {
        Fill(dst, dr, fillColour);
    } else {
        if (!src) return DDERR_INVALIDPARAMS;
        if (g_settings.noBltHardware) return DDERR_NOBLTHW;
        // Rows are tracked only for a primary that is unchanged since it was last shown; otherwise
        // `changed` stays unknown and the whole frame counts.
        Copy(dst, dr, src, srcRect ? *srcRect : Whole(src),
             primary && dst->version == dst->shownVersion ? &changed : nullptr);
    }
    // Show copies this new version into shownVersion, so the next blit can track rows again.
    dst->version = detail::NextVersion();
    if (primary) Show(dst, changed);
    return DD_OK;
}

// Clears the lost flag on the surface and its back buffer and keeps their pixels.
int SurfaceRestore(Surface* s) {
    detail::DisplayGuard guard;
    if (!IsSurface(s)) return DDERR_INVALIDPARAMS;
    if (g_settings.wrongMode) return DDERR_WRONGMODE;
    s->lost = false;
    if (s->back) s->back->lost = false;
    return DD_OK;
}

bool SurfaceIsLost(Surface* s) {
    detail::DisplayGuard guard;
    return IsSurface(s) && s->lost;
}

int SurfaceGetPixelFormat(Surface* s, PixelFormat* format) {
    detail::DisplayGuard guard;
    if (!IsSurface(s) || !format) return DDERR_INVALIDPARAMS;
    *format = s->format;
    return DD_OK;
}

int SurfaceGetSize(Surface* s, int* width, int* height, int* pitch) {
    detail::DisplayGuard guard;
    if (!IsSurface(s)) return DDERR_INVALIDPARAMS;
    if (width) *width = s->width;
    if (height) *height = s->height;
    if (pitch) *pitch = s->pitch;
    return DD_OK;
}

// An invalid handle returns 0. The reference count is lowered before anything is unlinked, so
// other holders keep the surface.
int SurfaceRelease(Surface* s) {
    detail::DisplayGuard guard;
    detail::FinishDrawing();
    if (!IsSurface(s)) return 0;
    int left = --s->refs;
    if (left > 0) return left;
    // A back buffer released last clears the primary's link, after which the primary cannot flip.
    if (s->front) s->front->back = nullptr;
    if (s->back) {
        s->back->front = nullptr;
        // The attached back buffer goes with its primary unless someone
        // holds it.
        if (--s->back->refs <= 0) DropSurface(s->back);
    }
    DropSurface(s);
    return 0;
}

// The palette is stored without taking a reference; PaletteRelease later clears it from every
// surface that holds it.
int SurfaceSetPalette(Surface* s, Palette* palette) {
    detail::DisplayGuard guard;
    detail::FinishDrawing();
    if (!IsSurface(s)) return DDERR_INVALIDPARAMS;
    s->palette = palette;
    s->version = detail::NextVersion();
    return DD_OK;
}

int SurfaceSetClipper(Surface* s, Clipper* clipper) {
    detail::DisplayGuard guard;
    if (!IsSurface(s)) return DDERR_INVALIDPARAMS;
    // Taking the new reference first keeps a clipper set twice from being freed by the release
    // that follows.
    if (clipper) ++clipper->refs;
    if (s->clipper) ClipperRelease(s->clipper);
    s->clipper = clipper;
    return DD_OK;
}

// Returns null for a lost or locked surface.
DC* SurfaceGetDC(Surface* s) {
    detail::DisplayGuard guard;
    detail::FinishDrawing();
    if (!IsSurface(s) || s->lost || s->locked) return nullptr;
    // The context reads the colours while it lives: they stay with the surface.
    s->dcPalette.resize(1024);
    const uint8_t* palette = PaletteRgbx(s, s->dcPalette.data());
    s->locked = true;  // drawing through the context holds the surface
    return CreatePixelDC({s->pixels.data(), s->width, s->height, s->pitch, s->format, palette});
}

// Unlocks even when no context was taken, and bumps the version so the next blit onto a primary
// reports no rows.
int SurfaceReleaseDC(Surface* s, DC* dc) {
    detail::DisplayGuard guard;
    if (!IsSurface(s)) return DDERR_INVALIDPARAMS;
    DeletePixelDC(dc);
    s->locked = false;
    s->version = detail::NextVersion();
    return DD_OK;
}

// ---------------------------------------------------------------------------
// Palettes and clippers
// ---------------------------------------------------------------------------

Palette* DDCreatePalette(DDraw* dd, uint32_t, const PaletteEntry entries[256]) {
    detail::DisplayGuard guard;
    if (!dd) return nullptr;
    auto* p = new Palette{};
    // Without entries the colours stay zero.
    if (entries) std::memcpy(p->entries, entries, sizeof p->entries);
    p->refs = 1;
    p->version = detail::NextVersion();
    return p;
}

int PaletteSetEntries(Palette* palette, int first, int count, const PaletteEntry* entries) {
    detail::DisplayGuard guard;
    // The range must fit inside 256: first 250 with count 10 is rejected.
    if (!palette || !entries || first < 0 || count < 0 || first + count > 256) return DDERR_INVALIDPARAMS;
    detail::FinishDrawing();
    std::memcpy(palette->entries + first, entries, size_t(count) * sizeof(PaletteEntry));
    palette->version = detail::NextVersion();
    // Only primaries using this palette are shown again, whole; other surfaces pick up the colours
    // the next time they are drawn or shown.
    for (Surface* s : g_surfaces)
        if (s->palette == palette && (s->caps & DDSCAPS_PRIMARYSURFACE)) Show(s);
    return DD_OK;
}

// Clears the palette from each surface that uses it, then deletes it on this call; refs is not
// consulted.
int PaletteRelease(Palette* palette) {
    detail::DisplayGuard guard;
    if (!palette) return 0;
    detail::FinishDrawing();
    for (Surface* s : g_surfaces) {
        if (s->palette != palette) continue;
        s->palette = nullptr;
        s->version = detail::NextVersion();
    }
    delete palette;
    return 0;
}

Clipper* DDCreateClipper(DDraw* dd) {
    detail::DisplayGuard guard;
    if (!dd) return nullptr;
    // Starts with no window and one reference.
    g_clippers.push_back(new Clipper{nullptr, 1});
    return g_clippers.back();
}

int ClipperSetWindow(Clipper* clipper, HWND window) {
    detail::DisplayGuard guard;
    if (!clipper) return DDERR_INVALIDPARAMS;
    clipper->window = window;
    return DD_OK;
}

int ClipperRelease(Clipper* clipper) {
    detail::DisplayGuard guard;
    if (!clipper) return 0;
    // Returns the count that remains, or 0 once the clipper is deleted.
    if (--clipper->refs > 0) return clipper->refs;
    g_clippers.erase(std::remove(g_clippers.begin(), g_clippers.end(), clipper), g_clippers.end());
    delete clipper;
    return 0;
}

// ---------------------------------------------------------------------------
// The window's picture
// ---------------------------------------------------------------------------

namespace {

// Presents the picture at a pitch of four bytes per pixel and passes a row range only when every
// change since the last showing came from tracked conversions.
void ShowWindowPicture() {
    const detail::Backend* b = detail::ActiveBackend();
    if (!b || g_windowPicture.empty()) return;
    detail::Frame frame{g_windowPicture.data(), g_windowPictureW, g_windowPictureH, g_windowPictureW * 4,
                        {32, 0xFF0000, 0x00FF00, 0x0000FF, 0}, nullptr};
    if (!g_windowDrawnElse) {
        frame.changedTop = g_windowChangedTop;
        frame.changedBottom = g_windowChangedBottom;
    }
    b->present(frame);
    // Tracking starts afresh, since the picture now matches what was shown.
    g_windowDrawnElse = false;
    g_windowChangedTop = g_windowChangedBottom = 0;
}

// An 8-bit palette is read in blue, green, red order (q[2] is red), unlike PaletteRgbx; 24- and
// 32-bit pixels are stored blue, green, red in memory.
uint32_t ToXrgb(const uint8_t* p, int bitCount, const uint8_t* palette) {
    switch (bitCount) {
    case 8: {
        const uint8_t* q = palette ? palette + p[0] * 4 : nullptr;
        return q ? (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0] : uint32_t(p[0]) * 0x010101u;
    }
    case 16: {
        // 16-bit bitmaps are 5-5-5.
        uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
        uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        return ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
    }
    case 24: return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    default: return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
}

}  // namespace

// Draws a bitmap into the window picture, one to one or stretched, then presents it. It returns
// true even when every row falls outside and nothing is drawn.
bool StretchDIBits(HWND window, int dstX, int dstY, int dstW, int dstH, int srcX, int srcY, int srcW, int srcH,
                   const void* bits, const BitmapInfo& info) {
    if (!window || !bits || info.width <= 0 || info.height == 0 || dstW <= 0 || dstH <= 0 || srcW <= 0 ||
        srcH <= 0)
        return false;
    Rect client;
    GetClientRect(window, &client);
    int cw = client.right, ch = client.bottom;
    if (cw <= 0 || ch <= 0) return false;
    // A change in client size reallocates the picture as zeros, and the row cache is discarded
    // with it.
    if (g_windowPictureW != cw || g_windowPictureH != ch || g_windowPicture.empty()) {
        g_windowPictureW = cw;
        g_windowPictureH = ch;
        g_windowPicture.assign(size_t(cw) * ch * 4, 0);
        ForgetWindowSource();
    }
    // A negative height marks a top-down bitmap; its size is the absolute value.
    int rows = info.height < 0 ? -info.height : info.height;
    int bpp = info.bitCount / 8;
    // For example, 99 pixels at 24 bits: (2376 + 31) / 32 = 75 words, so 300 bytes where 297 are
    // used.
    int stride = ((info.width * info.bitCount + 31) / 32) * 4;  // rows padded to four bytes
    const auto* src = static_cast<const uint8_t*>(bits);
    if (dstW == srcW && dstH == srcH) {
        // One to one: whole rows, without the stretch's divisions.
        int x0 = std::max({0, dstX, dstX - srcX}), x1 = std::min({cw, dstX + dstW, dstX - srcX + info.width});
        // Two bytes per 16-bit pixel; zero when no column overlaps.
        const size_t sourceBytes = size_t(std::max(x1 - x0, 0)) * 2;
        // Any other depth, or a different column range, makes the kept rows useless.
        if (info.bitCount != 16 || x0 != g_windowSourceX0 || x1 != g_windowSourceX1) ForgetWindowSource();
        // One slot of sourceBytes per picture row, all marked as not kept.
        if (info.bitCount == 16 && g_windowSourceKept.empty()) {
            g_windowSource.resize(sourceBytes * size_t(ch));
            g_windowSourceKept.assign(size_t(ch), false);
            g_windowSourceX0 = x0;
            g_windowSourceX1 = x1;
        }
        // When x0 >= x1 no row is touched, yet the picture is still presented below.
        for (int y = 0; y < dstH && x0 < x1; ++y) {
            int py = dstY + y, sy = srcY + y;
            if (py < 0 || py >= ch || sy < 0 || sy >= rows) continue;
            // A bottom-up bitmap stores row sy at rows - 1 - sy.
            int fileRow = info.height < 0 ? sy : rows - 1 - sy;
            const uint8_t* from = src + size_t(fileRow) * stride + size_t(x0 - dstX + srcX) * bpp;
            uint8_t* to = g_windowPicture.data() + (size_t(py) * cw + x0) * 4;
            if (info.bitCount == 16) {
                uint8_t* kept = g_windowSource.data() + size_t(py) * sourceBytes;
                // An unchanged row is neither converted nor added to the changed range.
                if (g_windowSourceKept[size_t(py)] && std::memcmp(kept, from, sourceBytes) == 0) continue;
                std::memcpy(kept, from, sourceBytes);
                g_windowSourceKept[size_t(py)] = true;
                // The first changed row starts the range; later rows only widen it.
                if (g_windowChangedTop == g_windowChangedBottom) g_windowChangedTop = py, g_windowChangedBottom = py + 1;
                g_windowChangedTop = std::min(g_windowChangedTop, py);
                g_windowChangedBottom = std::max(g_windowChangedBottom, py + 1);
                // The window picture's rows are whole 32-bit pixels.
                detail::Row555ToXrgb(from, reinterpret_cast<uint32_t*>(to), x1 - x0);
                continue;
            }
            for (int x = x0; x < x1; ++x, from += bpp, to += 4) {
                uint32_t v = ToXrgb(from, info.bitCount, info.palette);
                std::memcpy(to, &v, 4);
            }
        }
        // Presents after every call, with a row range only if nothing else drew since the last
        // showing.
        ShowWindowPicture();
        return true;
    }
    // A stretch draws rows that the cache does not describe.
    ForgetWindowSource();
    for (int y = 0; y < dstH; ++y) {
        int py = dstY + y;
        // Nearest source row: with dstH 200 and srcH 100, destination row 3 reads source row srcY
        // + 1.
        int sy = srcY + (y * srcH) / dstH;
        if (py < 0 || py >= ch || sy < 0 || sy >= rows) continue;
        int fileRow = info.height < 0 ? sy : rows - 1 - sy;  // bottom-up bitmaps start with the last row
        for (int x = 0; x < dstW; ++x) {
            int px = dstX + x;
            int sx = srcX + (x * srcW) / dstW;
            if (px < 0 || px >= cw || sx < 0 || sx >= info.width) continue;
            uint32_t v = ToXrgb(src + size_t(fileRow) * stride + size_t(sx) * bpp, info.bitCount, info.palette);
            std::memcpy(g_windowPicture.data() + (size_t(py) * cw + px) * 4, &v, 4);
        }
    }
    ShowWindowPicture();
    return true;
}

// Returns null when the client area is empty. The context draws straight into the picture, which
// is resized first if the client size changed.
DC* GetWindowDC(HWND window) {
    Rect client;
    if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return nullptr;
    if (g_windowPicture.empty() || g_windowPictureW != client.right || g_windowPictureH != client.bottom) {
        g_windowPictureW = client.right;
        g_windowPictureH = client.bottom;
        g_windowPicture.assign(size_t(g_windowPictureW) * g_windowPictureH * 4, 0);
    }
    // What is drawn through the device context is not what the rows kept
    // say.
    ForgetWindowSource();
    return CreatePixelDC({g_windowPicture.data(), g_windowPictureW, g_windowPictureH, g_windowPictureW * 4,
                          {32, 0xFF0000, 0x00FF00, 0x0000FF, 0}, nullptr});
}

// Shows the whole picture, since what was drawn through the context was not tracked by row.
int ReleaseWindowDC(HWND, DC* dc) {
    DeletePixelDC(dc);
    ForgetWindowSource();
    ShowWindowPicture();
    return 1;
}

// ---------------------------------------------------------------------------
// Window calls
// ---------------------------------------------------------------------------

uint32_t GetWindowLong(HWND window, int index) {
    // Indexes other than the style and extended style give 0.
    if (!window) return 0;
    return index == GWL_EXSTYLE ? window->exStyle : index == GWL_STYLE ? window->style : 0;
}

uint32_t SetWindowLong(HWND window, int index, uint32_t value) {
    if (!window) return 0;
    uint32_t old = GetWindowLong(window, index);
    if (index == GWL_STYLE) {
        // WS_VISIBLE is not stored; it is passed on through ShowWindow instead, and the old value
        // is returned.
        window->style = value & ~WS_VISIBLE;
        if (value & WS_VISIBLE) ShowWindow(window, SW_SHOW);
    } else if (index == GWL_EXSTYLE) {
        window->exStyle = value;
    }
    return old;
}

// Always applies the position and size; of the flags only SWP_SHOWWINDOW is read.
bool SetWindowPos(HWND window, int x, int y, int width, int height, uint32_t flags) {
    if (!window) return false;
    window->rect = {x, y, x + width, y + height};
    if (const detail::Backend* b = detail::ActiveBackend()) b->windowResized(window);
    if (flags & SWP_SHOWWINDOW) ShowWindow(window, SW_SHOW);
    // Width in the low word and height in the high word: 640 by 480 posts 0x01E00280.
    PostMessage(window, WM_SIZE, 0, intptr_t((uint32_t(uint16_t(height)) << 16) | uint16_t(width)));
    return true;
}

// The rectangle is left unchanged; the result only tells whether one was given.
bool AdjustWindowRectEx(Rect* rect, uint32_t, bool, uint32_t) {
    return rect != nullptr;
}

bool UpdateWindow(HWND window) {
    return window != nullptr;
}

}  // namespace host
