// Dumps of the X window dumper (`xwd -id` for a window, `xwd -root` for the
// whole screen) read back as pixels, for the tests that look at a real
// window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test {

// A dump (XWD: a big-endian header of 25 words, the colour map, then the
// pixels) as 0xRRGGBB; false when it cannot be read.
inline bool ReadXwd(const std::filesystem::path& path, std::vector<uint32_t>* xrgb, int* width, int* height) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() < 100) return false;
    auto word = [&](size_t i) {
        const auto* b = reinterpret_cast<const uint8_t*>(bytes.data()) + i * 4;
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    };
    const uint32_t headerSize = word(0), format = word(2), w = word(4), h = word(5), byteOrder = word(7);
    const uint32_t bits = word(11), bytesPerLine = word(12), colours = word(19);
    if (format != 2 || (bits != 24 && bits != 32) || w == 0 || h == 0 || w > 4096 || h > 4096) return false;
    const uint64_t start = uint64_t(headerSize) + uint64_t(colours) * 12;
    if (start + uint64_t(bytesPerLine) * h > bytes.size()) return false;
    const int step = int(bits / 8);
    xrgb->assign(size_t(w) * h, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + start + uint64_t(y) * bytesPerLine +
                            uint64_t(x) * step;
            uint32_t v = 0;
            for (int i = 0; i < step; ++i) v |= uint32_t(p[i]) << (byteOrder ? 8 * (step - 1 - i) : 8 * i);
            (*xrgb)[size_t(y) * w + x] = v & 0xFFFFFF;
        }
    *width = int(w), *height = int(h);
    return true;
}

}  // namespace test
