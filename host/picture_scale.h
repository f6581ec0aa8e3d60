// A picture scaled into a window of any size on the processor: where it
// stands (its shape kept, centred, the rest of the window black) and
// nearest-neighbour copies of its rows into the window's pixels, so that a
// picture of which a few rows changed costs only the window rows that show
// them.  Pixels are 32 bits, in whatever channel order the caller keeps:
// the routines only copy them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host::detail {

// A picture of `width` x `height` in an area of `areaWidth` x
// `areaHeight`: each destination column's and row's source column and
// row, taken at the middle of the destination pixel.  Empty (width or
// height 0) where either size is not positive.
struct ScaleMap {
    int sourceWidth = 0, sourceHeight = 0;
    int areaWidth = 0, areaHeight = 0;
    int x = 0, y = 0, width = 0, height = 0;  // where the picture stands in the area
    std::vector<int> column;                  // `width` source columns
    std::vector<int> row;                     // `height` source rows
};
ScaleMap MakeScaleMap(int width, int height, int areaWidth, int areaHeight);

// The destination rows first to last - 1 (counted from the top of the
// picture's place, not of the area) that show the source rows top to
// bottom - 1; first == last where none does.
void ScaledRows(const ScaleMap& map, int top, int bottom, int* first, int* last);

// Fills the destination rows first to last - 1 of the picture's place from
// `source` (rows `sourcePitch` bytes apart) into `area` (the area's top
// left pixel, rows `areaPitch` bytes apart).  A destination row that shows
// the same source row as the one above it is a copy of that row.
void ScaleRows(const ScaleMap& map, const uint32_t* source, size_t sourcePitch, uint8_t* area, size_t areaPitch,
               int first, int last);
// The plain twin: each destination pixel looked up on its own.
void ScaleRowsPlain(const ScaleMap& map, const uint32_t* source, size_t sourcePitch, uint8_t* area,
                    size_t areaPitch, int first, int last);

}  // namespace host::detail
