// Primitive shapes and the demo 3D files.
#include "tools/kit/shapes.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// Widened to 64 bits before multiplying, so each product of two 32-bit coordinates is exact and
// only the sum of three could ever exceed the range.
int64_t Dot(I3 a, I3 b) {
    return int64_t(a.x) * b.x + int64_t(a.y) * b.y + int64_t(a.z) * b.z;
}

I3 Sub(I3 a, I3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// Each component is divided by 256 with an arithmetic shift, which keeps the vector's direction;
// Faces reads only the sign of its dot product. For example, a = (256,0,0) and b = (0,256,0) give
// (0,0,65536 >> 8) = (0,0,256).
I3 CrossI(I3 a, I3 b) {
    // Scaled down first: the demo's coordinates stay far below the limits.
    return {int32_t((int64_t(a.y) * b.z - int64_t(a.z) * b.y) >> 8),
            int32_t((int64_t(a.z) * b.x - int64_t(a.x) * b.z) >> 8),
            int32_t((int64_t(a.x) * b.y - int64_t(a.y) * b.x) >> 8)};
}

// True when the triangle p0 p1 p2 faces the point.
bool Faces(I3 p0, I3 p1, I3 p2, I3 point) {
    // Positive only when the point lies on the side the normal (p1-p0)×(p2-p0) points to. A point
    // in the plane, or a triangle so small that its shifted cross product is zero, counts as not
    // facing. For example, (0,0,0),(256,0,0),(0,256,0) against (0,0,10) gives 256·10 = 2560 > 0,
    // so it faces.
    return Dot(CrossI(Sub(p1, p0), Sub(p2, p0)), Sub(point, p0)) > 0;
}

// Texel 255 in 16.16 fixed point (16711680). These are the units PaintTexel and Shadow use for
// texture coordinates.
constexpr int32_t kTexEnd = 255 << 16;

}  // namespace

// Corners 0..3 take the texture corners (0,0),(e,0),(e,e),(0,e). If corners 0,1,2 do not face
// `facing`, swapping corners 1 and 3 together with their coordinates reverses the winding while
// each corner keeps its texel. The quad then becomes triangles (0,1,2) and (0,2,3), which share
// the 0–2 diagonal.
void AddQuad(NodeSpec* node, int group, const std::array<I3, 4>& corners, I3 facing, int32_t texEnd) {
    std::array<I3, 4> c = corners;
    std::array<std::array<int32_t, 2>, 4> uv = {{{0, 0}, {texEnd, 0}, {texEnd, texEnd}, {0, texEnd}}};
    if (!Faces(c[0], c[1], c[2], facing)) {
        std::swap(c[1], c[3]);
        std::swap(uv[1], uv[3]);
    }
    // The counts are taken before the pushes, so the two faces index this quad's own four vertices
    // and coordinates. Vertices and coordinates grow in step, but only within this call.
    int v0 = int(node->vertices.size()), t0 = int(node->uvs.size());
    for (int i = 0; i < 4; ++i) {
        node->vertices.push_back(c[size_t(i)]);
        node->uvs.push_back(uv[size_t(i)]);
    }
    // at() throws std::out_of_range when the node has no group at this index, so the group must be
    // created before its quads are added.
    GroupSpec& g = node->groups.at(size_t(group));
    FaceSpec a{{v0, v0 + 1, v0 + 2}, {t0, t0 + 1, t0 + 2}, 20};
    FaceSpec b{{v0, v0 + 2, v0 + 3}, {t0, t0 + 2, t0 + 3}, 20};
    g.faces.push_back(a);
    g.faces.push_back(b);
}

void AddBox(NodeSpec* node, int group, I3 lo, I3 hi) {
    I3 centre{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    // Moves a side's centre point out to five times its distance from the box centre, so the point
    // lies clearly outside that side. For example, with lo = -20 and hi = 20 the near-z point
    // (0,0,-20) becomes (0,0,-100).
    auto outside = [&](I3 p) { return I3{p.x + (p.x - centre.x) * 4, p.y + (p.y - centre.y) * 4, p.z + (p.z - centre.z) * 4}; };
    // Each side is seen from a point beyond it.
    AddQuad(node, group, {{{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}}}, outside({centre.x, centre.y, lo.z}));
    AddQuad(node, group, {{{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}}}, outside({centre.x, centre.y, hi.z}));
    AddQuad(node, group, {{{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}}}, outside({lo.x, centre.y, centre.z}));
    AddQuad(node, group, {{{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}}}, outside({hi.x, centre.y, centre.z}));
    AddQuad(node, group, {{{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}}}, outside({centre.x, lo.y, centre.z}));
    AddQuad(node, group, {{{lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}}}, outside({centre.x, hi.y, centre.z}));
}

namespace {

// Integer halves, truncated toward zero, as AddBox also computes its centre.
I3 Centre(const RoomShape& r) {
    return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2, (r.min.z + r.max.z) / 2};
}

// One quad of a room's surfaces: floor or wall, and the point it is seen
// from (inside the room or inside its passage).
struct Surface {
    std::array<I3, 4> corners;
    bool floor;
    I3 seenFrom;
};

// A near or far wall (at z = wallZ) with a passage behind each portal part
// standing beyond it: the wall split around each doorway, a lintel above
// it, and the passage's floor, sides, ceiling and end wall, where the
// portal's door hangs.
void AddWall(const RoomShape& r, int32_t wallZ, bool far, std::vector<Surface>* out) {
    const I3 centre = Centre(r);
    // y points down, so min.y is the top and max.y the floor. The lintel sits doorwayHeight above
    // the floor, which is a smaller y.
    const int32_t top = r.min.y, floor = r.max.y, lintel = floor - r.doorwayHeight;
    // A far wall collects the portals with z past it, and a near wall those before it. A portal
    // whose z lies inside the room's range belongs to neither wall and gets no passage.
    std::vector<const std::pair<std::string, I3>*> beyond;
    for (const auto& portal : r.portals)
        if (far ? portal.second.z > wallZ : portal.second.z < wallZ) beyond.push_back(&portal);
    // Sorted by x so that the left-to-right sweep below can cut each doorway out of the remaining
    // wall in order.
    std::sort(beyond.begin(), beyond.end(), [](auto* a, auto* b) { return a->second.x < b->second.x; });
    auto quad = [out](I3 c0, I3 c1, I3 c2, I3 c3, bool floorQuad, I3 from) {
        out->push_back({{{c0, c1, c2, c3}}, floorQuad, from});
    };
    // Skips empty or inverted rectangles, for example the strip left of a doorway at the room's
    // edge, or a lintel when the doorway reaches the top.
    auto wall = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        if (x0 < x1 && y0 < y1) quad({x0, y0, wallZ}, {x1, y0, wallZ}, {x1, y1, wallZ}, {x0, y1, wallZ}, false, centre);
    };
    // x is the sweep's cursor: the first x not yet covered by wall or doorway.
    int32_t x = r.min.x;
    for (const auto* portal : beyond) {
        // The doorway is clamped to the cursor and to max.x, so doorways that overlap or stick out
        // never produce overlapping wall. For example, with walls from -1000 to 1000, a portal at
        // x = 0 and half width 300, the sweep gives a full wall from -1000 to -300, a lintel from
        // -300 to 300, and then the cursor stands at 300.
        const int32_t left = std::max(x, portal->second.x - r.passageHalfWidth);
        const int32_t right = std::min(r.max.x, portal->second.x + r.passageHalfWidth);
        const int32_t end = portal->second.z;
        wall(x, left, top, floor);
        wall(left, right, top, lintel);
        x = std::max(x, right);
        // The middle of the passage's volume. Every passage quad is wound to face it, so the
        // passage is seen from inside.
        const I3 in{(left + right) / 2, (lintel + floor) / 2, (wallZ + end) / 2};
        // Passage floor, ceiling at the lintel, left and right sides, and the end wall at the
        // portal's z, in that order.
        quad({left, floor, wallZ}, {right, floor, wallZ}, {right, floor, end}, {left, floor, end}, true, in);
        quad({left, lintel, wallZ}, {right, lintel, wallZ}, {right, lintel, end}, {left, lintel, end}, false, in);
        quad({left, lintel, wallZ}, {left, floor, wallZ}, {left, floor, end}, {left, lintel, end}, false, in);
        quad({right, lintel, wallZ}, {right, floor, wallZ}, {right, floor, end}, {right, lintel, end}, false, in);
        quad({left, lintel, end}, {right, lintel, end}, {right, floor, end}, {left, floor, end}, false, in);
    }
    // The last stretch of wall, from the cursor to max.x (the whole wall when no portal lies
    // beyond it).
    wall(x, r.max.x, top, floor);
}

// The floor, the four walls and the passages of a room, each quad seen
// from inside.
std::vector<Surface> RoomSurfaces(const RoomShape& r) {
    const I3 a = r.min, b = r.max, centre = Centre(r);
    // The floor lies at max.y, the bottom, since y points down. No quad is made at min.y.
    std::vector<Surface> out = {{{{{a.x, b.y, a.z}, {b.x, b.y, a.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}}}, true, centre}};
    AddWall(r, a.z, false, &out);
    AddWall(r, b.z, true, &out);
    out.push_back({{{{a.x, a.y, a.z}, {a.x, b.y, a.z}, {a.x, b.y, b.z}, {a.x, a.y, b.z}}}, false, centre});
    out.push_back({{{{b.x, a.y, a.z}, {b.x, b.y, a.z}, {b.x, b.y, b.z}, {b.x, a.y, b.z}}}, false, centre});
    return out;
}

}  // namespace

namespace {

// Face and corner shades of normal brightness (shade row 15, the
// texture's own colours) on every face of the group: the renderers read
// them as stored where the lighting writes none (the face shade of the
// types shaded per corner, every shade of an unlit object).
void NormalCornerShades(GroupSpec* g) {
    for (FaceSpec& f : g->faces) f.shade = f.cornerShade[0] = f.cornerShade[1] = f.cornerShade[2] = 16;
}

// Adds a model, named after the texture and using that texture, only once. A repeated texture,
// such as the same floor and wall texture, keeps one entry.
void AddModel(ObjectSpec* spec, const std::string& texture) {
    for (const ModelSpec& m : spec->models)
        if (m.name == texture) return;
    spec->models.push_back({texture, texture});
}

}  // namespace

// Group 0 holds the floor and group 1 every wall, lintel and passage quad. Each pane gets a group
// of its own appended after them and is wound to face the room centre. The shades are set last,
// once every face exists. Each portal becomes an empty child node of node 0 placed at the portal's
// point.
ObjectSpec BoxRoom(const RoomShape& room) {
    ObjectSpec spec;
    NodeSpec root;
    root.name = "room";
    root.groups = {{room.floorType, room.floorTexture, 0, {}}, {room.wallType, room.wallTexture, 0, {}}};
    for (const Surface& q : RoomSurfaces(room)) AddQuad(&root, q.floor ? 0 : 1, q.corners, q.seenFrom);
    for (const RoomPane& pane : room.panes) {
        root.groups.push_back({pane.type, pane.texture, 0, {}});
        AddQuad(&root, int(root.groups.size()) - 1, pane.corners, Centre(room));
    }
    for (GroupSpec& g : root.groups) NormalCornerShades(&g);
    spec.nodes.push_back(root);
    // parent 0 is the index of the room node pushed just before.
    for (const auto& portal : room.portals) {
        NodeSpec part;
        part.name = portal.first;
        part.parent = 0;
        part.pos = portal.second;
        spec.nodes.push_back(part);
    }
    AddModel(&spec, room.floorTexture);
    AddModel(&spec, room.wallTexture);
    for (const RoomPane& pane : room.panes) AddModel(&spec, pane.texture);
    return spec;
}

// Uses the same surfaces as BoxRoom, so the floor, walls and passages collide exactly where they
// are drawn; panes get no collision faces. Part 0 is the floor and part 1 the walls, written in
// both of a face's last fields. The winding flip matches AddQuad's.
CollisionSpec RoomCollision(const RoomShape& room) {
    CollisionSpec spec;
    spec.parts = {"floor", "walls"};
    for (const Surface& q : RoomSurfaces(room)) {
        const int part = q.floor ? 0 : 1;
        std::array<I3, 4> c = q.corners;
        if (!Faces(c[0], c[1], c[2], q.seenFrom)) std::swap(c[1], c[3]);
        const int v0 = int(spec.vertices.size());
        for (const I3& p : c) spec.vertices.push_back(p);
        spec.faces.push_back({{v0, v0 + 1, v0 + 2}, part, part});
        spec.faces.push_back({{v0, v0 + 2, v0 + 3}, part, part});
    }
    return spec;
}

// Vertex 0 is the centre and vertices 1..faces form a ring at the centre's height. Face i joins
// the centre, ring i and ring i+1, wrapping at the end. For example, with faces = 4 and radius =
// 100 the ring lies at x/z offsets (100,0), (0,100), (-100,0), (0,-100). With faces = 0 neither
// loop runs, and only the centre is written.
CollisionSpec FanCollision(int faces, I3 centre, int32_t radius) {
    CollisionSpec spec;
    spec.parts = {"fan"};
    spec.vertices.push_back(centre);
    for (int i = 0; i < faces; ++i) {
        double a = 2 * 3.14159265358979 * i / faces;
        spec.vertices.push_back({centre.x + int32_t(std::lround(radius * std::cos(a))), centre.y,
                                 centre.z + int32_t(std::lround(radius * std::sin(a)))});
    }
    // Wound so that the faces' normals point up (-y).
    I3 above{centre.x, centre.y - 1000, centre.z};
    for (int i = 0; i < faces; ++i) {
        // Only the first three entries are read by Faces; the fourth stays zero.
        std::array<I3, 4> c{spec.vertices[0], spec.vertices[size_t(1 + i)], spec.vertices[size_t(1 + (i + 1) % faces)]};
        CollisionFaceSpec f{{0, 1 + i, 1 + (i + 1) % faces}, 0, 0};
        // Swapping the face's second and third indices reverses its winding without moving any
        // vertex.
        if (!Faces(c[0], c[1], c[2], above)) std::swap(f.v[1], f.v[2]);
        spec.faces.push_back(f);
    }
    return spec;
}

// The same six sides as AddBox, all in part 0, each split into two triangles.
CollisionSpec SolidBoxCollision(I3 lo, I3 hi) {
    CollisionSpec spec;
    spec.parts = {"block"};
    I3 centre{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    std::vector<std::array<I3, 4>> quads = {
        {{{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}}},
        {{{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}}},
        {{{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}}},
        {{{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}}},
        {{{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}}},
        {{{lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}}},
    };
    for (std::array<I3, 4> c : quads) {
        // Seen from outside: wound away from the centre.
        if (Faces(c[0], c[1], c[2], centre)) std::swap(c[1], c[3]);
        int v0 = int(spec.vertices.size());
        for (const I3& p : c) spec.vertices.push_back(p);
        spec.faces.push_back({{v0, v0 + 1, v0 + 2}, 0, 0});
        spec.faces.push_back({{v0, v0 + 2, v0 + 3}, 0, 0});
    }
    return spec;
}

// The box is centred on x and z and spans y from -height to 0, so its origin is the bottom centre
// and the slab rises from it. For example, (600, 1000, 60) spans x -300..300, y -1000..0 and z
// -30..30. Odd sizes lose a unit to integer division.
ObjectSpec DoorSlab(int32_t width, int32_t height, int32_t thickness, int32_t type) {
    ObjectSpec spec;
    NodeSpec slab;
    slab.name = "door";
    slab.groups = {{type, "wall", 0, {}}};
    AddBox(&slab, 0, {-width / 2, -height, -thickness / 2}, {width / 2, 0, thickness / 2});
    NormalCornerShades(&slab.groups[0]);
    spec.nodes.push_back(slab);
    spec.models = {{"wall", "wall"}};
    return spec;
}

// A flat-coloured group (type 1) with no texture, no models and no shades set. Painted turns such
// groups into textured ones.
ObjectSpec Cube(const std::string& name, int32_t half, uint32_t colour) {
    ObjectSpec spec;
    NodeSpec cube;
    cube.name = name;
    cube.groups = {{1, "", colour, {}}};
    AddBox(&cube, 0, {-half, -half, -half}, {half, half, half});
    spec.nodes.push_back(cube);
    return spec;
}

// A quarter turn about y: (x,y,z) becomes (z,y,-x). Forward +z (0,0,1) becomes (1,0,0), facing +x,
// and (1,0,0) becomes (0,0,-1).
I3 FacingX(I3 p) {
    return {p.z, p.y, -p.x};
}

// Both the positions relative to the parent and the vertices are turned, so the hierarchy keeps
// its shape. Texture coordinates and groups are unchanged.
void TurnToFacingX(ObjectSpec* spec) {
    for (NodeSpec& n : spec->nodes) {
        n.pos = FacingX(n.pos);
        for (I3& v : n.vertices) v = FacingX(v);
    }
}

void TurnToFacingX(std::vector<TrackSpec>* tracks) {
    // A rotation about axis a becomes the same rotation about the turned a.
    auto turn = [](std::array<int32_t, 4>& q) {
        const I3 axis = FacingX({q[0], q[1], q[2]});
        q = {axis.x, axis.y, axis.z, q[3]};
    };
    for (TrackSpec& t : *tracks) {
        for (RotationKey& k : t.rotations) turn(k.q), turn(k.control);
        // Position keys and both of their tangents are turned with the same quarter turn as the
        // nodes.
        for (PositionKey& k : t.positions) k.p = FacingX(k.p), k.in = FacingX(k.in), k.out = FacingX(k.out);
    }
}

ObjectSpec Character(const std::string& name, uint32_t colour, const std::string& skin) {
    ObjectSpec spec;
    // A skin makes body and head lit, textured faces with a shade per corner.
    GroupSpec bodyGroup{1, "", colour, {}}, headGroup{1, "", colour ^ 0x7BEF, {}};
    if (!skin.empty()) {
        bodyGroup = {22, skin, colour, {}};
        headGroup = {22, skin, colour ^ 0x7BEF, {}};
        spec.models = {{skin, skin}};
    }
    NodeSpec body;
    body.name = name;
    body.groups = {bodyGroup};
    // The body is 120 wide, 300 tall and 80 deep, standing on the origin. The head node at y =
    // -300 sits on top of it.
    AddBox(&body, 0, {-60, -300, -40}, {60, 0, 40});
    NodeSpec head;
    head.name = "tete";
    head.parent = 0;
    head.pos = {0, -300, 0};
    head.groups = {headGroup};
    AddBox(&head, 0, {-35, -80, -35}, {35, 0, 35});
    // Only the skinned groups get shades here. Flat groups get theirs when Painted converts them,
    // and the hand stays flat in either case.
    if (!skin.empty()) NormalCornerShades(&body.groups[0]), NormalCornerShades(&head.groups[0]);
    NodeSpec hand;
    hand.name = "repere";
    hand.parent = 0;
    // The hand node sits beside the body at half its height. The helper node carries no geometry
    // and stays at its parent's origin.
    hand.pos = {80, -160, 0};
    hand.groups = {{1, "", 0xFFE0, {}}};
    AddBox(&hand, 0, {-12, -12, -12}, {12, 12, 12});
    NodeSpec helper;
    helper.name = "$DUMMY";
    helper.parent = 0;
    spec.nodes = {body, head, hand, helper};
    // Turned last, once every node exists, so the whole figure faces +x.
    TurnToFacingX(&spec);
    return spec;
}

namespace {

std::array<Rgb, 256> Ramp(Rgb dark, Rgb light) {
    std::array<Rgb, 256> p{};
    // Linear per channel from dark (i = 0) to light (i = 255), in int arithmetic, so falling
    // channels work too. For example, r from 40 to 220 at i = 128 gives 40 + 180·128/255 = 130.
    for (int i = 0; i < 256; ++i)
        p[size_t(i)] = {uint8_t(dark.r + (light.r - dark.r) * i / 255), uint8_t(dark.g + (light.g - dark.g) * i / 255),
                        uint8_t(dark.b + (light.b - dark.b) * i / 255)};
    return p;
}

// A small fixed hash: the same grain on every build.
uint32_t Grain(uint32_t x, uint32_t y) {
    // Multiplications and xor-shifts on unsigned values, whose wraparound is well defined, so the
    // same (x,y) always gives the same value.
    uint32_t h = x * 374761393u + y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

}  // namespace

std::vector<uint8_t> WallTexture() {
    std::vector<uint8_t> texels(65536);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            // Brick rows are 32 texels tall, and every odd row is shifted by 32, half a 64-texel
            // brick. Mortar lines are 3 texels wide.
            uint32_t row = y / 32, shift = (row & 1) ? 32 : 0;
            bool mortar = (y % 32) < 3 || ((x + shift) % 64) < 3;
            // Each brick is 150 plus a grain of 0..59, darkened by 0, 20 or 40 according to its
            // brick number mod 3. For example, y = 40 and x = 10 give row 1, shift 32 and (42/64 +
            // 1) % 3 = 1, which is 130 plus the grain.
            int v = mortar ? 30 : 150 + int(Grain(x, y) % 60) - int(((x + shift) / 64 + row) % 3) * 20;
            texels[y * 256 + x] = uint8_t(std::max(0, std::min(255, v)));
        }
    return BuildTexture(Ramp({40, 20, 15}, {220, 120, 90}), texels);
}

std::vector<uint8_t> FloorTexture() {
    std::vector<uint8_t> texels(65536);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            // A checkerboard of 64-texel tiles with 2-texel joints at value 10. Dark tiles run
            // 90..129 and light tiles 190..229, so only the upper clamp can apply.
            bool dark = ((x / 64) + (y / 64)) & 1;
            bool joint = (x % 64) < 2 || (y % 64) < 2;
            int v = joint ? 10 : (dark ? 90 : 190) + int(Grain(x, y) % 40);
            texels[y * 256 + x] = uint8_t(std::min(255, v));
        }
    return BuildTexture(Ramp({20, 25, 30}, {200, 200, 190}), texels);
}

std::vector<uint8_t> SkinTexture(uint16_t colour565) {
    // Unpacks 5-6-5 colour into 8-bit channels. For example, 0xF800 gives (248,0,0), and its dark
    // end (a quarter plus 10) is (72,10,10).
    Rgb base{uint8_t((colour565 >> 11) << 3), uint8_t(((colour565 >> 5) & 63) << 2), uint8_t((colour565 & 31) << 3)};
    Rgb dark{uint8_t(base.r / 4 + 10), uint8_t(base.g / 4 + 10), uint8_t(base.b / 4 + 10)};
    std::vector<uint8_t> texels(65536);
    // Woven cloth: a grain over ribs every 16 texels, with a seam down the
    // middle of each side.
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            // Seams lie at x 0..3 and 128..131. Rows with y % 16 < 3 are 60 darker, which forms
            // the ribs.
            bool seam = (x % 128) < 4;
            int v = seam ? 40 : 170 + int(Grain(x, y) % 50) - ((y % 16) < 3 ? 60 : 0);
            texels[y * 256 + x] = uint8_t(std::max(0, std::min(255, v)));
        }
    return BuildTexture(Ramp(dark, base), texels);
}

std::vector<uint8_t> ShadowTexture() {
    // Black at the middle, a deep grey toward the rim: half-blended over the
    // floor it halves the floor's light under the feet and a little less at
    // the edge.
    std::vector<uint8_t> texels(65536);
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            const int32_t dx = x - 128, dy = y - 128;
            // The index is twice the distance from the centre, capped at 255. For example, the
            // centre maps to black, and a corner (about 181 away) maps to the palette's top,
            // (40,40,40).
            const int32_t d = int32_t(std::lround(std::sqrt(double(dx * dx + dy * dy))));
            texels[size_t(y * 256 + x)] = uint8_t(std::min(255, d * 2));
        }
    return BuildTexture(Ramp({0, 0, 0}, {40, 40, 40}), texels);
}

std::vector<uint8_t> WindowTexture() {
    // Index 0-199 glass from deep to pale blue, 200-255 the dark frame.
    std::array<Rgb, 256> palette = Ramp({30, 60, 110}, {170, 210, 240});
    for (int i = 200; i < 256; ++i) palette[size_t(i)] = {60, 40, 25};
    std::vector<uint8_t> texels(65536);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            // A 16-texel border and a 16-texel cross through the middle take frame index 220.
            bool frame = x < 16 || x >= 240 || y < 16 || y >= 240 || (x >= 120 && x < 136) || (y >= 120 && y < 136);
            // Glass brighter toward one corner, with a faint streak.
            int v = int(x + y) * 150 / 510 + 30 + ((x + 2 * y) % 64 < 6 ? 30 : 0);
            texels[y * 256 + x] = frame ? uint8_t(220) : uint8_t(std::min(199, v));
        }
    return BuildTexture(palette, texels);
}

namespace {

// The paint's colours: index r * 36 + g * 6 + b for the cube's levels
// (0, 51, ... 255 a channel), then the greys.
constexpr int kPaintCube = 216, kPaintCell = 16;

std::array<Rgb, 256> PaintColours() {
    std::array<Rgb, 256> p{};
    // Index i has levels i/36, i/6%6 and i%6, each times 51. For example, 215 gives (255,255,255).
    for (int i = 0; i < kPaintCube; ++i)
        p[size_t(i)] = {uint8_t(i / 36 * 51), uint8_t(i / 6 % 6 * 51), uint8_t(i % 6 * 51)};
    for (int i = kPaintCube; i < 256; ++i) {
        // The greys run from 0 at 216 to 255 at 255 (an index offset times 255/39).
        const uint8_t v = uint8_t((i - kPaintCube) * 255 / (255 - kPaintCube));
        p[size_t(i)] = {v, v, v};
    }
    return p;
}

}  // namespace

std::vector<uint8_t> PaintTexture() {
    std::vector<uint8_t> texels(65536);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) texels[y * 256 + x] = uint8_t(y / kPaintCell * 16 + x / kPaintCell);
    return BuildTexture(PaintColours(), texels);
}

int PaintIndex(uint16_t colour565) {
    // Each channel is scaled to 0..255 by its own width. The nearest colour by squared distance
    // wins, and ties keep the lowest index. For example, 0xFFE0 gives (255,255,0), which is cube
    // index 5·36 + 5·6 = 210 exactly, and black gives index 0, ahead of the grey at 216.
    const int r = (colour565 >> 11) * 255 / 31, g = ((colour565 >> 5) & 63) * 255 / 63, b = (colour565 & 31) * 255 / 31;
    const std::array<Rgb, 256> p = PaintColours();
    int best = 0, bestDistance = INT32_MAX;
    for (int i = 0; i < 256; ++i) {
        const int dr = p[size_t(i)].r - r, dg = p[size_t(i)].g - g, db = p[size_t(i)].b - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

std::array<int32_t, 2> PaintTexel(uint16_t colour565) {
    const int i = PaintIndex(colour565);
    const int32_t half = kPaintCell / 2;
    // The centre of the colour's cell in 16.16. For example, index 210 is column 2 and row 13,
    // giving (40 << 16, 216 << 16).
    return {(i % 16 * kPaintCell + half) << 16, (i / 16 * kPaintCell + half) << 16};
}

// Every flat-coloured group (type 1) gets one new coordinate at its colour's cell centre, and
// every corner of each of its faces points there. The face then samples a single cell and draws
// that flat colour from the paint texture. The group takes the type given, is shaded, and the
// paint model is added only when at least one group changed. The spec is taken by value and the
// changed copy returned.
ObjectSpec Painted(ObjectSpec spec, int32_t type) {
    bool painted = false;
    for (NodeSpec& node : spec.nodes)
        for (GroupSpec& g : node.groups) {
            if (g.type != 1) continue;
            const int uv = int(node.uvs.size());
            node.uvs.push_back(PaintTexel(uint16_t(g.colour)));
            g.type = type;
            g.texture = kPaint;
            // The coordinates AddQuad wrote earlier stay in node.uvs but are no longer referenced
            // by these faces.
            for (FaceSpec& f : g.faces) f.uv[0] = f.uv[1] = f.uv[2] = uv;
            NormalCornerShades(&g);
            painted = true;
        }
    if (painted) AddModel(&spec, kPaint);
    return spec;
}

NamedFile PaintFile(const std::string& folder) {
    return {folder + kPaint + ".3DM", PaintTexture()};
}

std::vector<uint8_t> GrateTexture() {
    std::array<Rgb, 256> palette = Ramp({25, 25, 30}, {150, 150, 160});
    // Holes are index 0 and bars are 60..239, so no bar texel ever takes the key colour.
    palette[0] = {0, 255, 0};  // the key colour: never drawn
    std::vector<uint8_t> texels(65536);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            // Vertical bars 8 wide every 32 texels, horizontal bars 8 tall every 64, and a border
            // from 248 on.
            bool bar = (x % 32) < 8 || (y % 64) < 8 || x >= 248 || y >= 248;
            texels[y * 256 + x] = bar ? uint8_t(60 + Grain(x, y) % 120 + ((x % 32) < 3 ? 60 : 0)) : uint8_t(0);
        }
    return BuildTexture(palette, texels);
}

RoomShape DemoRoom(int which) {
    RoomShape room;
    // Room 1 has its portal at z = 2000, behind the far wall. Any other value gives room 2, with
    // its portal at z = -2000, behind the near wall.
    if (which == 1) {
        room.portals = {{"door12", {0, kRoomFloor, 2000}}};
        // Half-blended glass just before the far wall, right of the portal;
        // a keyed grate just before the right wall.
        room.panes = {{-3, "window", {{{500, 0, 1980}, {1400, 0, 1980}, {1400, 700, 1980}, {500, 700, 1980}}}},
                      {-6, "grate", {{{1980, 300, 0}, {1980, 300, 1000}, {1980, 1100, 1000}, {1980, 1100, 0}}}}};
    } else {
        room.portals = {{"door21", {0, kRoomFloor, -2000}}};
        room.panes = {{-6, "grate", {{{-600, 400, 1980}, {600, 400, 1980}, {600, 1150, 1980}, {-600, 1150, 1980}}}}};
    }
    return room;
}

ObjectSpec Shadow(int32_t radius) {
    constexpr int kSides = 16;
    // The disc is 16 triangles fanned around vertex 0, which is its centre.
    constexpr int32_t kLift = -4;  // y points down: 4 units above the floor
    ObjectSpec spec;
    NodeSpec root;
    root.name = "ombre";
    // Half-blended with what lies under it, so the floor shows through
    // darkened; a flat-coloured face would take a colour of its own per face
    // while its node is unlit.
    root.groups = {{-3, "ombre", 0, {}}};
    spec.models = {{"ombre", "ombre"}};
    const I3 above{0, -1000, 0};
    // Vertices and coordinates are pushed in step, so each face below uses the same three indices
    // for both.
    root.vertices.push_back({0, kLift, 0});
    root.uvs.push_back({kTexEnd / 2, kTexEnd / 2});
    for (int i = 0; i < kSides; ++i) {
        double a = 2.0 * 3.14159265358979323846 * i / kSides;
        int32_t x = int32_t(std::lround(radius * std::cos(a))), z = int32_t(std::lround(radius * std::sin(a)));
        root.vertices.push_back({x, kLift, z});
        // Maps x and z in -radius..radius onto 0..kTexEnd. The products use 64 bits, since
        // kTexEnd/2 times a radius overflows 32 bits. For example, radius 120 at i = 0 gives
        // (kTexEnd, kTexEnd/2).
        root.uvs.push_back({int32_t(kTexEnd / 2 + int64_t(kTexEnd / 2) * x / radius),
                            int32_t(kTexEnd / 2 + int64_t(kTexEnd / 2) * z / radius)});
    }
    for (int i = 0; i < kSides; ++i) {
        int a = 1 + i, b = 1 + (i + 1) % kSides;
        // Each triangle is wound to face the point above the floor.
        if (!Faces(root.vertices[0], root.vertices[size_t(a)], root.vertices[size_t(b)], above)) std::swap(a, b);
        root.groups[0].faces.push_back(FaceSpec{{0, a, b}, {0, a, b}, 20});
    }
    spec.nodes = {root};
    return spec;
}

// Room objects, collisions, the door and the key are written to the mission folder with its
// textures. Characters, the shadow, the drains and the allies go to the shared folder with their
// skins. The paint texture is written to both folders, since painted objects live in each. The
// door's "wall" model matches wall.3DM written here.
std::vector<NamedFile> Demo3DFiles() {
    RoomShape room1 = DemoRoom(1), room2 = DemoRoom(2);
    return {
        {".\\ms22\\room1.3dc", BuildObject(BoxRoom(room1), nullptr)},
        {".\\ms22\\room2.3dc", BuildObject(BoxRoom(room2), nullptr)},
        {".\\ms22\\room1c.3dc", BuildCollision(RoomCollision(room1), nullptr)},
        {".\\ms22\\room2c.3dc", BuildCollision(RoomCollision(room2), nullptr)},
        {".\\ms22\\door.3dc", BuildObject(DoorSlab(600, 1000, 60, 3), nullptr)},
        {".\\ms22\\key.3dc", BuildObject(Painted(Cube("key", 20, 0xFFE0)), nullptr)},
        {".\\ms22\\wall.3DM", WallTexture()},
        {".\\ms22\\floor.3DM", FloorTexture()},
        {".\\ms22\\window.3DM", WindowTexture()},
        {".\\ms22\\grate.3DM", GrateTexture()},
        // The characters' flat parts (the hands, the allies whole) painted
        // and lit per corner as their skins are.
        {".\\all\\hero.3dc", BuildObject(Painted(Character("hero", 0x001F, "heroskin"), 22), nullptr)},
        {".\\all\\guard.3dc", BuildObject(Painted(Character("guard", 0xF800, "guardskin"), 22), nullptr)},
        {".\\all\\ombre.3dc", BuildObject(Shadow(120), nullptr)},
        // The drain: a large cyan block when full, a small blue one while it
        // fills.
        {".\\all\\drains.3dc", BuildObject(Painted(Cube("drains", 60, 0x07FF)), nullptr)},
        {".\\all\\drainf.3dc", BuildObject(Painted(Cube("drainf", 35, 0x041F)), nullptr)},
        // The two summoned allies: a green and a violet figure.
        {".\\all\\ga.3dc", BuildObject(Painted(Character("ga", 0x07E0), 22), nullptr)},
        {".\\all\\999.3dc", BuildObject(Painted(Character("999", 0x801F), 22), nullptr)},
        {".\\all\\heroskin.3DM", SkinTexture(0x001F)},
        {".\\all\\ombre.3DM", ShadowTexture()},
        {".\\all\\guardskin.3DM", SkinTexture(0xF800)},
        PaintFile(".\\ms22\\"),
        PaintFile(".\\all\\"),
    };
}

}  // namespace kit
