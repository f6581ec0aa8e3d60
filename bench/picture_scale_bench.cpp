// What the SDL window's processor path costs for one picture changed
// whole: the 640 x 480 picture scaled into a window maximised by a window
// manager (1016 x 744: 992 x 744 of picture) and into a 1920 x 1080 screen
// (1440 x 1080).  The output is 4.7 and 10 times the bytes of the memcpy
// yardstick (a 640 x 480 x 16 frame) and no longer fits the caches, so the
// speed that bounds it is that of writing the output: each is given
// against a plain fill of the same window rows timed in the same run
// ("of_fill"), with the goal of at most twice that, beside its time in
// memcpys.  The menu and a quiet room change a band of rows at each frame,
// not the whole picture, so the whole picture is the most a frame costs
// here.
#include "bench/bench_ratio.h"
#include "host/picture_scale.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr double kGoalOfFill = 2.0;

void BM_ScaleWholePicture(benchmark::State& state, int areaWidth, int areaHeight) {
    const host::detail::ScaleMap map =
        host::detail::MakeScaleMap(bench::kFrameWidth, bench::kFrameHeight, areaWidth, areaHeight);
    std::vector<uint32_t> picture(size_t(bench::kFrameWidth) * bench::kFrameHeight);
    std::mt19937 random(3);
    for (uint32_t& p : picture) p = random() & 0xFFFFFF;
    const size_t pitch = size_t(areaWidth) * 4;
    std::vector<uint8_t> area(pitch * size_t(areaHeight));
    // The yardstick: the same rows of the window filled, the median of 21.
    std::vector<double> fills;
    for (int i = 0; i < 21; ++i) {
        bench::LoopClock fill;
        for (int y = map.y; y < map.y + map.height; ++y)
            std::memset(area.data() + size_t(y) * pitch + size_t(map.x) * 4, i, size_t(map.width) * 4);
        benchmark::ClobberMemory();
        fills.push_back(fill.Seconds());
    }
    std::nth_element(fills.begin(), fills.begin() + 10, fills.end());
    bench::LoopClock clock;
    for (auto _ : state) {
        host::detail::ScaleRows(map, picture.data(), size_t(bench::kFrameWidth) * 4, area.data(), pitch, 0,
                                map.height);
        benchmark::ClobberMemory();
    }
    const double seconds = clock.Seconds();
    bench::ReportFrameRatio(state, seconds, 0);
    const double ofFill = seconds / double(state.iterations()) / fills[10];
    state.counters["of_fill"] = ofFill;
    state.counters["goal_of_fill"] = kGoalOfFill;
    if (ofFill > kGoalOfFill) {
        char label[64];
        std::snprintf(label, sizeof label, "over its goal by %.0f%%", (ofFill / kGoalOfFill - 1) * 100);
        state.SetLabel(label);
    }
}
BENCHMARK_CAPTURE(BM_ScaleWholePicture, maximised_1016x744, 1016, 744)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ScaleWholePicture, full_screen_1920x1080, 1920, 1080)->Unit(benchmark::kMicrosecond);

}  // namespace
