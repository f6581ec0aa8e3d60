// A picture scaled into a window of any size on the processor: which window
// rows show a band of its rows, and the fast row scaler held to its plain
// twin over random sizes and bands (where the picture stands is seen in
// the window itself: SdlWindowPictureTest).
#include "host/picture_scale.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using host::detail::MakeScaleMap;
using host::detail::ScaleMap;

// The window rows that show a band of the picture's rows are exactly those
// whose row map falls in the band, and the fast scaler fills them as its
// twin does, leaving every other pixel of the window as it was.
TEST(PictureScaleTest, TheFastScalerMatchesItsTwinOnRandomBands) {
    std::mt19937 random(20261214);
    for (int round = 0; round < 80; ++round) {
        const int width = 1 + int(random() % 700), height = 1 + int(random() % 500);
        const int areaWidth = 1 + int(random() % 1300), areaHeight = 1 + int(random() % 1100);
        const ScaleMap map = MakeScaleMap(width, height, areaWidth, areaHeight);
        SCOPED_TRACE(testing::Message() << width << "x" << height << " in " << areaWidth << "x" << areaHeight);
        const int top = int(random() % uint32_t(height + 1));
        const int bottom = top + int(random() % uint32_t(height - top + 1));
        int first = 0, last = 0;
        host::detail::ScaledRows(map, top, bottom, &first, &last);
        for (int y = 0; y < map.height; ++y) {
            const bool shows = map.row[size_t(y)] >= top && map.row[size_t(y)] < bottom;
            ASSERT_EQ(shows, y >= first && y < last) << "window row " << y;
        }
        // Rows of the picture with a gap after them, and a window area with
        // a gap after each row too.
        const size_t sourcePitch = size_t(width) * 4 + 12, areaPitch = size_t(areaWidth) * 4 + 20;
        std::vector<uint32_t> source(sourcePitch / 4 * size_t(height));
        for (uint32_t& p : source) p = uint32_t(random());
        std::vector<uint8_t> fast(areaPitch * size_t(areaHeight)), plain;
        for (uint8_t& b : fast) b = uint8_t(random());
        plain = fast;
        host::detail::ScaleRows(map, source.data(), sourcePitch, fast.data(), areaPitch, first, last);
        host::detail::ScaleRowsPlain(map, source.data(), sourcePitch, plain.data(), areaPitch, first, last);
        ASSERT_EQ(fast, plain);
    }
}

}  // namespace
