// A picture scaled into a window of any size on the processor: where it
// stands, which window rows show a band of its rows, and the fast row
// scaler held to its plain twin over random sizes and bands.
#include "host/picture_scale.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using host::detail::MakeScaleMap;
using host::detail::ScaleMap;

// The picture keeps its shape: the side of the window that is longer than
// that shape is cut to it, and the picture stands in its middle.
TEST(PictureScaleTest, ThePictureKeepsItsShapeInTheMiddleOfTheWindow) {
    const struct {
        int width, height, areaWidth, areaHeight;
        int x, y, placeWidth, placeHeight;
    } kRows[] = {
        {640, 480, 640, 480, 0, 0, 640, 480},       // its own size
        {640, 480, 1920, 1080, 240, 0, 1440, 1080}, // a wide screen: black left and right
        {640, 480, 1016, 744, 12, 0, 992, 744},     // a maximised window
        {640, 480, 500, 700, 0, 162, 500, 375},     // a tall window: black above and below
        {640, 480, 1280, 960, 0, 0, 1280, 960},     // twice the size
        {640, 480, 1, 1000, 0, 499, 1, 1},          // never less than a pixel
        {640, 480, 0, 480, 0, 0, 0, 0},             // no window
        {0, 480, 640, 480, 0, 0, 0, 0},             // no picture
    };
    for (const auto& r : kRows) {
        SCOPED_TRACE(testing::Message() << r.width << "x" << r.height << " in " << r.areaWidth << "x" << r.areaHeight);
        const ScaleMap map = MakeScaleMap(r.width, r.height, r.areaWidth, r.areaHeight);
        EXPECT_EQ(map.x, r.x);
        EXPECT_EQ(map.y, r.y);
        EXPECT_EQ(map.width, r.placeWidth);
        EXPECT_EQ(map.height, r.placeHeight);
        // Each window pixel shows the picture's pixel under its middle.
        ASSERT_EQ(map.column.size(), size_t(r.placeWidth));
        for (int x = 0; x < r.placeWidth; ++x)
            EXPECT_EQ(map.column[size_t(x)], int((x + 0.5) * r.width / r.placeWidth)) << "column " << x;
        ASSERT_EQ(map.row.size(), size_t(r.placeHeight));
        for (int y = 0; y < r.placeHeight; ++y)
            EXPECT_EQ(map.row[size_t(y)], int((y + 0.5) * r.height / r.placeHeight)) << "row " << y;
    }
}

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
