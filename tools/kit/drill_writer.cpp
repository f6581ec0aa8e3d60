// The tendrils' drills and the canopy they grow on.
#include "tools/kit/drill_writer.h"

#include "tools/kit/demo_effects.h"

#include <cmath>

namespace kit {

namespace {

constexpr uint32_t kSideColours[2] = {0x07E0, 0x801F};
constexpr std::array<int32_t, 4> kStill{0, 0, 0, 32767};
// The stalk rises 200 units (y points down), the tip 120 more; swaying,
// the tip's top leans 60 units aside and grows to 200.
constexpr int32_t kStalkTop = -200, kTipLength = 120, kLean = 60, kGrownLength = 200;

const char* RootName(int side) {
    return side == 1 ? "drilb" : "drill";
}

// Stalk and tip in one node, each a box of its own colour.
NodeSpec Drill(const std::string& name, uint32_t colour) {
    NodeSpec n;
    n.name = name;
    n.groups = {{1, "", colour, {}}, {1, "", colour ^ 0x0821, {}}};
    AddBox(&n, 0, {-30, kStalkTop, -30}, {30, 0, 30});
    AddBox(&n, 1, {-15, kStalkTop - kTipLength, -15}, {15, kStalkTop, 15});
    return n;
}

TrackSpec Hold(I3 at) {
    return {kDrillSwayFrames, {{0, kStill}, {kDrillSwayFrames, kStill}}, {{0, at}, {kDrillSwayFrames, at}}};
}

// The rest shape with the tip leaning `lean` units along x at its top and
// stretched to `length`; the stalk stays.
std::vector<I3> Swayed(const std::vector<I3>& rest, int32_t lean, int32_t length) {
    std::vector<I3> out = rest;
    for (I3& p : out) {
        if (p.y >= kStalkTop) continue;
        const int32_t above = kStalkTop - p.y;  // 0 .. kTipLength
        p.x += lean * above / kTipLength;
        p.y = kStalkTop - length * above / kTipLength;
    }
    return out;
}

}  // namespace

ObjectSpec DrillModel(int side) {
    const uint32_t colour = kSideColours[side == 1 ? 1 : 0];
    NodeSpec root = Drill(RootName(side), colour);
    NodeSpec base;
    base.name = "#base";
    base.parent = 0;
    NodeSpec key = Drill("~drill", 0xFFFF);
    key.parent = 0;
    ObjectSpec spec;
    spec.nodes = {root, base, key};
    return Painted(spec);
}

std::vector<TrackSpec> DrillSway() {
    return {Hold({0, 0, 0}), Hold({0, 0, 0}), Hold({0, 0, 0})};
}

MorSpec DrillMorph(int side) {
    const std::vector<I3> rest = DrillModel(side).nodes[0].vertices;
    const int32_t n = kDrillSwayFrames;
    MorSpec mor;
    mor.targets = {{"~drill", rest},
                   {"leanr", Swayed(rest, kLean, kGrownLength)},
                   {"leanl", Swayed(rest, -kLean, kGrownLength)}};
    mor.groups = {{RootName(side), {{1, "~drill"}, {n / 4, "leanr"}, {3 * n / 4, "leanl"}, {n, "~drill"}}}};
    return mor;
}

CollisionSpec WithCanopy(CollisionSpec spec, int32_t radius, int32_t y) {
    const int part = int(spec.parts.size());
    const int v0 = int(spec.vertices.size());
    spec.parts.push_back("canopy");
    const int faces = 12;
    spec.vertices.push_back({0, y, 0});
    for (int i = 0; i < faces; ++i) {
        const double a = 2 * 3.14159265358979 * i / faces;
        spec.vertices.push_back({int32_t(std::lround(radius * std::cos(a))), y, int32_t(std::lround(radius * std::sin(a)))});
    }
    // Kind 2: a face tendrils grow on.
    for (int i = 0; i < faces; ++i) spec.faces.push_back({{v0, v0 + 1 + i, v0 + 1 + (i + 1) % faces}, part, 2});
    return spec;
}

std::vector<NamedFile> DemoDrillFiles() {
    std::vector<NamedFile> files;
    const char* names[2] = {".\\all\\10drill", ".\\all\\10drilb"};
    for (int side = 0; side < 2; ++side) {
        const std::string base = names[side];
        files.push_back({base + ".3dc", BuildObject(DrillModel(side), nullptr)});
        files.push_back({base + ".3da", BuildAnimation(DrillSway(), false, nullptr)});
        files.push_back({base + ".mor", MorFile(DrillMorph(side))});
    }
    files.push_back(PaintFile(".\\all\\"));
    // The shot: a green bolt that flies at the hero.
    files.push_back(PaintFile(".\\effects\\"));
    for (NamedFile& f : EffectSetFiles(".\\effects\\tbolt", BoltSet(0x07E0))) files.push_back(std::move(f));
    CgsRecordSpec record;
    record.base = ".\\effects\\tbolt";
    record.part.assign(1, '*');
    files.push_back({".\\effects\\tendtir.cgs", CgsFile({record})});
    return files;
}

}  // namespace kit
