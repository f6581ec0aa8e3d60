// The grenade's flares as the player sees them, in both programs (mission
// 7: the grenade put down in the gate and watched from a few steps off,
// tests/eye_support.cpp): its fuse and its burst each show one cell of the
// flare sheet added to the view behind it, and the two programs show the
// same glow.  The view behind is the same view once the burst has played
// out, taken where it matches the shot best: the camera still turns a
// little between the two.
#include "tests/eye_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace test::eye;

constexpr int kWidth = 640, kHudTop = 400;
// The square matched against the view behind (half its side), the
// farthest it is moved for the match, and the square looked at, around
// the glow's core: the glow lies well inside it, the hero outside.
constexpr int kReach = 96, kShift = 12, kNear = 48;

// A glow as one shot shows it: the centre of its core (the pixels the
// flare turns near white: nothing in the rooms is that bright), and in the
// square around it, the pixels it lights (green raised by 48 or more over
// the view behind, red still above green: the flare's palette runs from
// black through red and orange to white, the spark is green) with their
// mean place, and those it darkens (a channel lowered by 32 or more: what
// an opaque face over the view does).  Each pixel is held against the
// darkest and brightest of the 3 x 3 pixels behind it.
struct Glow {
    bool read = false, cored = false;
    int cx = 0, cy = 0;
    std::vector<uint8_t> lit;  // (2 kNear + 1)^2, row by row
    int litCount = 0, darkened = 0;
    double lx = 0, ly = 0;
    bool Lit(int x, int y) const {
        return std::abs(x) <= kNear && std::abs(y) <= kNear && lit[size_t((y + kNear) * (2 * kNear + 1) + x + kNear)];
    }
};

uint32_t At(const std::vector<uint32_t>& v, int x, int y) {
    return v[size_t(y * kWidth + x)];
}

int Difference(uint32_t p, uint32_t q) {
    return std::abs(Red(p) - Red(q)) + std::abs(Green(p) - Green(q)) + std::abs(Blue(p) - Blue(q));
}

// Where the view behind matches the square around (cx, cy) best: each
// pixel's difference held to 96, so that the glow weighs alike wherever
// the view is put.
std::pair<int, int> Match(const std::vector<uint32_t>& px, const std::vector<uint32_t>& behind, int cx, int cy) {
    long best = -1;
    std::pair<int, int> shift{0, 0};
    for (int dy = -kShift; dy <= kShift; ++dy)
        for (int dx = -kShift; dx <= kShift; ++dx) {
            long cost = 0;
            for (int y = cy - kReach; y <= cy + kReach; ++y)
                for (int x = cx - kReach; x <= cx + kReach; ++x)
                    cost += std::min(Difference(At(px, x, y), At(behind, x + dx, y + dy)), 96);
            if (best < 0 || cost < best) best = cost, shift = {dx, dy};
        }
    return shift;
}

Glow Measure(const EyeRun& run, const std::string& shot) {
    Glow g;
    std::vector<uint32_t> px, behind;
    if (!run.ReadShot(shot, &px) || !run.ReadShot("flare after", &behind)) return g;
    g.read = true;
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < kHudTop; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (Red(At(px, x, y)) >= 240 && Green(At(px, x, y)) >= 200) sx += x, sy += y, ++n;
    const int margin = kReach + kShift + 1;
    g.cx = n ? int(sx / n) : 0, g.cy = n ? int(sy / n) : 0;
    g.cored = n > 0 && g.cx >= margin && g.cx < kWidth - margin && g.cy >= margin && g.cy < kHudTop - margin;
    if (!g.cored) return g;
    const auto [shiftX, shiftY] = Match(px, behind, g.cx, g.cy);
    for (int y = -kNear; y <= kNear; ++y)
        for (int x = -kNear; x <= kNear; ++x) {
            int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const uint32_t b = At(behind, g.cx + x + shiftX + dx, g.cy + y + shiftY + dy);
                    const int c[3] = {Red(b), Green(b), Blue(b)};
                    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
                }
            const uint32_t p = At(px, g.cx + x, g.cy + y);
            const int c[3] = {Red(p), Green(p), Blue(p)};
            const bool lit = c[1] - hi[1] >= 48 && c[0] >= c[1];
            g.lit.push_back(lit);
            if (lit) ++g.litCount, g.lx += x, g.ly += y;
            if (lo[0] - c[0] >= 32 || lo[1] - c[1] >= 32 || lo[2] - c[2] >= 32) ++g.darkened;
        }
    if (g.litCount) g.lx = g.cx + g.lx / g.litCount, g.ly = g.cy + g.ly / g.litCount;
    return g;
}

// The lit pixels of the largest 8-connected patch: one cell's glow is one
// patch, the whole sheet sixteen, parted by the cells' black borders.
int LargestPatch(const Glow& g) {
    std::vector<uint8_t> seen(g.lit.size(), 0);
    int best = 0;
    for (int sy = -kNear; sy <= kNear; ++sy)
        for (int sx = -kNear; sx <= kNear; ++sx) {
            auto index = [](int x, int y) { return size_t((y + kNear) * (2 * kNear + 1) + x + kNear); };
            if (!g.Lit(sx, sy) || seen[index(sx, sy)]) continue;
            std::vector<std::pair<int, int>> stack{{sx, sy}};
            seen[index(sx, sy)] = 1;
            int size = 0;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                ++size;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (g.Lit(x + dx, y + dy) && !seen[index(x + dx, y + dy)]) {
                            seen[index(x + dx, y + dy)] = 1;
                            stack.push_back({x + dx, y + dy});
                        }
            }
            best = std::max(best, size);
        }
    return best;
}

// A shot of the flare, and whether the two programs' shots are compared:
// the fuse is shot while the hero steps aside, which the two programs'
// frames catch a moment apart.
struct FlareShot {
    const char* name;
    bool compared;
};

class EyeFlareTest : public ::testing::TestWithParam<FlareShot> {};

// Each program shows a glow (a core and 50 lit pixels at the least: a
// small cell lights some 100) in one patch (nine tenths of what it
// lights) that darkens next to nothing of the view (3 % of the square: the
// spark's flat faces are drawn opaque, and the hand moves by them).  Where compared, the two programs'
// glows lie within 6 pixels of each other (the camera's turn leaves the
// views a pixel or two apart) and match in shape: put on the same centre,
// the pixels lit in both are a third of those lit in either at the least
// (the two renderers filter the cell differently, and a tick's difference
// in the burst's clock is a step of the cell, a larger glow; the whole
// sheet of cells, or pieces of it, share far less).
TEST_P(EyeFlareTest, OneCellGlowsOverTheViewAlikeInBothPrograms) {
    const std::string shot = GetParam().name;
    const test::Program* programs[2] = {&test::kGameSoft, &test::kGameD3D};
    Glow glow[2];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(programs[i]->name);
        const EyeRun& run = SharedRun(*programs[i], 7);
        const Glow& g = glow[i] = Measure(run, shot);
        ASSERT_TRUE(g.read) << run.failure;
        ASSERT_TRUE(g.cored) << "no glow in the view";
        EXPECT_GE(g.litCount, 50);
        EXPECT_GE(LargestPatch(g) * 10, g.litCount * 9) << "the flare shows in pieces";
        EXPECT_LE(g.darkened * 100, int(g.lit.size()) * 3) << g.darkened << " pixels darkened";
    }
    if (!GetParam().compared) return;
    const Glow &a = glow[0], &b = glow[1];
    EXPECT_LE(std::hypot(a.lx - b.lx, a.ly - b.ly), 6.0) << a.lx << "," << a.ly << " and " << b.lx << "," << b.ly;
    const int ox = int(std::lround(b.lx - b.cx - (a.lx - a.cx))), oy = int(std::lround(b.ly - b.cy - (a.ly - a.cy)));
    int both = 0, either = 0;
    for (int y = -kNear; y <= kNear; ++y)
        for (int x = -kNear; x <= kNear; ++x) {
            both += a.Lit(x, y) && b.Lit(x + ox, y + oy);
            either += a.Lit(x, y) || b.Lit(x + ox, y + oy);
        }
    EXPECT_GE(both * 3, either) << both << " lit in both of " << either << " lit in either";
}

INSTANTIATE_TEST_SUITE_P(Shots, EyeFlareTest,
                         ::testing::Values(FlareShot{"flare fuse", false}, FlareShot{"flare burst", true}),
                         [](const ::testing::TestParamInfo<FlareShot>& info) {
                             return std::string(info.param.name).substr(6);
                         });

}  // namespace
