// The SDL back end's processor path: each picture converted into a 32-bit
// copy and scaled, its changed rows only, straight into the window's own
// pixels.  The window, its events and SDL's renderer path stay in
// sdl_backend.cpp; this file holds only what shows a picture without a
// renderer, its state in one record.
#pragma once

#include "host/backend.h"
#include "host/picture_scale.h"

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace host::detail {

struct PixelPath {
    // The last picture, as 0x00RRGGBB (the bits above unused), rows packed:
    // the window's pixels are scaled from it, its changed rows only.
    std::vector<uint32_t> picture;
    int pictureW = 0, pictureH = 0;
    uint32_t pictureFormat = 0;  // the SDL format it was presented in
    // Each 16-bit value of the presented format as 0x00RRGGBB, as SDL
    // converts it, for the format `tableFormat`.
    std::vector<uint32_t> table;
    uint32_t tableFormat = 0;
    // The window's surface the scale map was made for, and its size; a
    // surface of another layout than 0x00RRGGBB is drawn through one that
    // has it (`shadow`).
    SDL_Surface* surface = nullptr;
    int surfaceW = 0, surfaceH = 0;
    SDL_Surface* shadow = nullptr;
    ScaleMap map;
};

// Makes the copy fit a frame of `format` (SDL's): true where it was made
// anew, so that the frame goes in whole.
bool PixelsFit(PixelPath* path, const Frame& frame, uint32_t format);
// The rows top to bottom - 1 of the frame into the copy.
void PixelsConvert(PixelPath* path, const Frame& frame, int top, int bottom, uint32_t format);
// The whole window: black around the whole picture.  `current` (whether
// the window shows the last picture) is set where the window has pixels
// to draw, and left where it has none.
void PixelsRedraw(PixelPath* path, SDL_Window* window, bool* current);
// The copy's rows top to bottom - 1, changed, on the screen: only the
// window rows that show them, handed over as wide as the picture.  The
// whole window is drawn where it is not `current` or its pixels were made
// anew.
void PixelsRows(PixelPath* path, SDL_Window* window, int top, int bottom, bool* current);
// The window black.
void PixelsClear(PixelPath* path, SDL_Window* window);
// Lets go of the copy and the stand-in surface.
void PixelsDrop(PixelPath* path);

}  // namespace host::detail
