// The processor path: the window's own pixels, scaled from a 32-bit copy
// of the picture.
#include "host/sdl/sdl_pixels.h"

#include <cstring>

namespace host::detail {

// Returns true only when the picture's size or format changed; the picture is then reset to width
// times height black 32-bit values, so no earlier rows show at the new size.
bool PixelsFit(PixelPath* p, const Frame& frame, uint32_t format) {
    if (p->pictureW == frame.width && p->pictureH == frame.height && p->pictureFormat == format) return false;
    p->pictureW = frame.width;
    p->pictureH = frame.height;
    p->pictureFormat = format;
    p->picture.assign(size_t(frame.width) * size_t(frame.height), 0);
    return true;
}

void PixelsConvert(PixelPath* p, const Frame& frame, int top, int bottom, uint32_t format) {
    if (top >= bottom) return;
    auto to = [&](int y) { return p->picture.data() + size_t(y) * size_t(p->pictureW); };
    // A 16-bit frame is converted through a table of all 65536 values, built by one SDL conversion
    // and rebuilt only when the format changes.
    if (frame.format.bits == 16 && format != SDL_PIXELFORMAT_RGB888) {
        if (p->tableFormat != format) {
            std::vector<uint16_t> values(65536);
            for (uint32_t v = 0; v < 65536; ++v) values[v] = uint16_t(v);
            p->table.resize(65536);
            SDL_ConvertPixels(65536, 1, format, values.data(), 65536 * 2, SDL_PIXELFORMAT_RGB888, p->table.data(),
                              65536 * 4);
            p->tableFormat = format;
        }
        for (int y = top; y < bottom; ++y) {
            const uint8_t* from = frame.pixels + size_t(y) * size_t(frame.pitch);
            uint32_t* row = to(y);
            // Each pixel is read low byte first: the bytes 0x34 then 0x12 give the table index
            // 0x1234.
            for (int x = 0; x < frame.width; ++x)
                row[x] = p->table[uint32_t(from[2 * x]) | uint32_t(from[2 * x + 1]) << 8];
        }
        return;
    }
    // Other frames go through FrameToXrgb as a band starting at row top and bottom - top rows
    // high, landing at row top of the picture.
    Frame band = frame;
    band.pixels = frame.pixels + size_t(top) * size_t(frame.pitch);
    band.height = bottom - top;
    const std::vector<uint32_t> xrgb = FrameToXrgb(band);
    std::memcpy(to(top), xrgb.data(), xrgb.size() * 4);
}

namespace {

// The pixels to scale into: the window's surface, or the stand-in of its
// size where its layout is another; nullptr where the window has none.
// `fresh` where they are not the ones drawn last (made anew, resized), so
// that everything must be drawn.
SDL_Surface* Target(PixelPath* p, SDL_Window* window, bool* fresh) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return nullptr;
    *fresh = surface != p->surface || surface->w != p->surfaceW || surface->h != p->surfaceH ||
             p->map.sourceWidth != p->pictureW || p->map.sourceHeight != p->pictureH;
    // Only then are the scale map and the shadow made anew, so both follow the surface's size.
    if (*fresh) {
        p->surface = surface;
        p->surfaceW = surface->w;
        p->surfaceH = surface->h;
        p->map = MakeScaleMap(p->pictureW, p->pictureH, surface->w, surface->h);
        if (p->shadow) SDL_FreeSurface(p->shadow);
        p->shadow = nullptr;
        const SDL_PixelFormat* f = surface->format;
        // Any layout but 4 bytes with masks 0xFF0000, 0xFF00, 0xFF and no alpha gets a 32-bit
        // shadow to scale into, blitted to the window's surface afterwards.
        if (f->BytesPerPixel != 4 || f->Rmask != 0xFF0000 || f->Gmask != 0xFF00 || f->Bmask != 0xFF || f->Amask)
            p->shadow = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
    }
    return p->shadow ? p->shadow : surface;
}

// The destination rows first to last - 1 of the picture's place scaled
// into the target and handed to the window, or with `all` the whole
// target black around the whole picture.
void Scale(PixelPath* p, SDL_Window* window, SDL_Surface* target, int first, int last, bool all) {
    // A surface that must be locked and cannot be is left undrawn for this call.
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
    if (all) SDL_FillRect(target, nullptr, 0);
    if (!p->picture.empty())
        ScaleRows(p->map, p->picture.data(), size_t(p->pictureW) * 4, static_cast<uint8_t*>(target->pixels),
                  size_t(target->pitch), first, last);
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    // The scaled rows sit in the picture's place, offset by the map's x and y; with all, the blit
    // and the update cover the whole target instead.
    SDL_Rect rows{p->map.x, p->map.y + first, p->map.width, last - first};
    if (p->shadow) {
        SDL_Rect to = rows;
        SDL_BlitSurface(p->shadow, all ? nullptr : &rows, p->surface, all ? nullptr : &to);
    }
    if (all) SDL_UpdateWindowSurface(window);
    else SDL_UpdateWindowSurfaceRects(window, &rows, 1);
}

}  // namespace

void PixelsRedraw(PixelPath* p, SDL_Window* window, bool* current) {
    bool fresh = false;
    SDL_Surface* target = Target(p, window, &fresh);
    if (!target) return;
    // current becomes true only once a non-empty picture has been drawn whole, which lets
    // PixelsRows draw just changed rows afterwards.
    Scale(p, window, target, 0, p->map.height, true);
    *current = !p->picture.empty();
}

void PixelsRows(PixelPath* p, SDL_Window* window, int top, int bottom, bool* current) {
    bool fresh = false;
    SDL_Surface* target = Target(p, window, &fresh);
    if (!target) return;
    // New pixels, a new size or a picture never drawn whole need the whole window redrawn, black
    // borders included.
    if (fresh || !*current) {
        PixelsRedraw(p, window, current);
        return;
    }
    int first = 0, last = 0;
    // ScaledRows turns picture rows top to bottom into the destination rows they cover; an empty
    // range draws nothing.
    ScaledRows(p->map, top, bottom, &first, &last);
    if (first < last) Scale(p, window, target, first, last, false);
}

void PixelsClear(PixelPath* p, SDL_Window* window) {
    bool fresh = false;
    if (SDL_Surface* target = Target(p, window, &fresh)) {
        SDL_FillRect(target, nullptr, 0);
        // With a shadow, the black must also reach the window's own surface before it is shown.
        if (p->shadow) SDL_BlitSurface(p->shadow, nullptr, p->surface, nullptr);
        SDL_UpdateWindowSurface(window);
    }
}

void PixelsDrop(PixelPath* p) {
    if (p->shadow) SDL_FreeSurface(p->shadow);
    p->shadow = nullptr;
    p->surface = nullptr;
    p->surfaceW = p->surfaceH = 0;
    p->picture.clear();
    p->pictureW = p->pictureH = 0;
    // With the surface pointer and sizes cleared, the next Target call finds its pixels fresh and
    // builds the map and shadow anew.
    p->map = ScaleMap{};
}

}  // namespace host::detail
