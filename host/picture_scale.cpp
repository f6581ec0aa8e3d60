// Nearest-neighbour scaling of a picture's rows into a window's pixels.
#include "host/picture_scale.h"

#include <algorithm>
#include <cstring>

namespace host::detail {

// Fits the picture into the area with its shape kept and maps each destination pixel to a source
// one. For example, 320x200 in 640x480 gives 128000 < 153600, so the width fills: the picture is
// 640x400 at y = 40.
ScaleMap MakeScaleMap(int width, int height, int areaWidth, int areaHeight) {
    ScaleMap map;
    // Any size that is not positive leaves width, height and both vectors empty, so ScaleRows then
    // writes nothing.
    if (width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0) return map;
    map.sourceWidth = width;
    map.sourceHeight = height;
    map.areaWidth = areaWidth;
    map.areaHeight = areaHeight;
    // The side where the area is shorter than the picture's shape fills it;
    // the other keeps the shape, rounded down, and is centred.
    if (int64_t(areaWidth) * height > int64_t(areaHeight) * width) {
        map.height = areaHeight;
        map.width = std::max(1, int(int64_t(width) * areaHeight / height));
    } else {
        map.width = areaWidth;
        map.height = std::max(1, int(int64_t(height) * areaWidth / width));
    }
    // An odd leftover pixel goes to the right or bottom margin.
    map.x = (areaWidth - map.width) / 2;
    map.y = (areaHeight - map.height) / 2;
    map.column.resize(size_t(map.width));
    // Samples at the middle of each destination pixel, in 64-bit arithmetic. Scaling 320 to 640
    // gives 0,0,1,1,…; the largest result stays below `width`.
    for (int x = 0; x < map.width; ++x) map.column[size_t(x)] = int((2 * int64_t(x) + 1) * width / (2 * int64_t(map.width)));
    map.row.resize(size_t(map.height));
    for (int y = 0; y < map.height; ++y) map.row[size_t(y)] = int((2 * int64_t(y) + 1) * height / (2 * int64_t(map.height)));
    return map;
}

// Uses lower_bound on the non-decreasing `row` table. `first` is the first destination row whose
// source is at least `top`, and `last` the first whose source is at least `bottom`. The max keeps
// last >= first when bottom < top.
void ScaledRows(const ScaleMap& map, int top, int bottom, int* first, int* last) {
    // The source row of each destination row never decreases downwards.
    *first = int(std::lower_bound(map.row.begin(), map.row.end(), top) - map.row.begin());
    *last = std::max(*first, int(std::lower_bound(map.row.begin(), map.row.end(), bottom) - map.row.begin()));
}

namespace {

uint32_t* AreaRow(const ScaleMap& map, uint8_t* area, size_t areaPitch, int y) {
    return reinterpret_cast<uint32_t*>(area + size_t(map.y + y) * areaPitch) + map.x;
}

const uint32_t* SourceRow(const uint32_t* source, size_t sourcePitch, int y) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(source) + size_t(y) * sourcePitch);
}

}  // namespace

void ScaleRows(const ScaleMap& map, const uint32_t* source, size_t sourcePitch, uint8_t* area, size_t areaPitch,
               int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, map.height);
    const bool sameWidth = map.width == map.sourceWidth;
    const int* column = map.column.data();
    for (int y = first; y < last; ++y) {
        uint32_t* to = AreaRow(map, area, areaPitch, y);
        // Copies only from a row this call has already written, hence `y > first`.
        if (y > first && map.row[size_t(y)] == map.row[size_t(y - 1)]) {
            std::memcpy(to, AreaRow(map, area, areaPitch, y - 1), size_t(map.width) * 4);
            continue;
        }
        const uint32_t* from = SourceRow(source, sourcePitch, map.row[size_t(y)]);
        // When the widths are equal, `column[x]` works out to x, so the row is copied whole.
        if (sameWidth) {
            std::memcpy(to, from, size_t(map.width) * 4);
            continue;
        }
        for (int x = 0; x < map.width; ++x) to[x] = from[column[x]];
    }
}

// Writes the same pixels as ScaleRows, working out every address pixel by pixel.
void ScaleRowsPlain(const ScaleMap& map, const uint32_t* source, size_t sourcePitch, uint8_t* area,
                    size_t areaPitch, int first, int last) {
    for (int y = std::max(first, 0); y < std::min(last, map.height); ++y)
        for (int x = 0; x < map.width; ++x)
            AreaRow(map, area, areaPitch, y)[x] =
                SourceRow(source, sourcePitch, map.row[size_t(y)])[map.column[size_t(x)]];
}

}  // namespace host::detail
