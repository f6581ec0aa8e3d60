// In-engine cinematics: track files, visibility files and mission 7's
// cinematic.
#include "tools/kit/cinematic_writer.h"

#include "tools/kit/bitmap_font.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/sound_writer.h"

#include <bit>

namespace kit {

namespace {

constexpr size_t kNameWidth = 16;
constexpr int32_t kCine1Mid = kCine1Frames / 2;
// The offset's height in file units: the path's pivot lies 5 x 230 units
// below the world's origin, 64 above the stage (y down).
constexpr float kCine1Lift = -230;
constexpr std::array<int32_t, 4> kStill{0, 0, 0, 32767};

void F32(ByteWriter* w, float v) {
    w->U32(std::bit_cast<uint32_t>(v));
}

void Points(ByteWriter* w, const std::vector<CamPoint>& keys) {
    for (const CamPoint& k : keys) {
        w->I32(k.frame);
        F32(w, k.x), F32(w, k.y), F32(w, k.z);
    }
}

void Values(ByteWriter* w, const std::vector<CamValue>& keys) {
    for (const CamValue& k : keys) {
        w->I32(k.frame);
        F32(w, k.value);
    }
}

void Name(ByteWriter* w, const std::string& name) {
    w->FixedText(name.substr(0, kNameWidth - 1), kNameWidth);
}

NodeSpec Box(const std::string& name, I3 min, I3 max, uint32_t colour) {
    NodeSpec n;
    n.name = name;
    n.parent = 0;
    n.groups = {{1, "", colour, {}}};
    AddBox(&n, 0, min, max);
    return n;
}

TrackSpec Hold(I3 at) {
    return {kCine1Frames, {{0, kStill}, {kCine1Frames, kStill}}, {{0, at}, {kCine1Frames, at}}};
}

// The caption board's texture: cream letters of the kit's font on a dark
// blue ground inside a lighter frame, lit by itself (the room's lamp
// leaves its colours as they are).  The board is four times as wide as
// it is high, so each glyph pixel is 2 texels wide and 8 high to look
// square; the lines are centred, one above the other.
constexpr int kCaptionScaleX = 2, kCaptionScaleY = 8, kCaptionAdvance = (kGlyphWidth + 1) * kCaptionScaleX;
constexpr uint8_t kCaptionGround = 40, kCaptionFrame = 140, kCaptionInk = 250;

std::vector<uint8_t> CaptionTexture(const std::vector<std::string>& lines) {
    std::vector<uint8_t> texels(256 * 256, kCaptionGround);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            if (x < 6 || x >= 250 || y < 24 || y >= 232) texels[size_t(y) * 256 + size_t(x)] = kCaptionFrame;
    const int lineHeight = kGlyphHeight * kCaptionScaleY, gap = 24;
    const int total = int(lines.size()) * lineHeight + (int(lines.size()) - 1) * gap;
    int top = (256 - total) / 2;
    for (const std::string& line : lines) {
        const int left = (256 - int(line.size()) * kCaptionAdvance + kCaptionScaleX) / 2;
        for (size_t i = 0; i < line.size(); ++i)
            for (int gy = 0; gy < kGlyphHeight; ++gy)
                for (int gx = 0; gx < kGlyphWidth; ++gx) {
                    if (!GlyphPixel(line[i], gx, gy)) continue;
                    for (int dy = 0; dy < kCaptionScaleY; ++dy)
                        for (int dx = 0; dx < kCaptionScaleX; ++dx) {
                            const int x = left + int(i) * kCaptionAdvance + gx * kCaptionScaleX + dx;
                            const int y = top + gy * kCaptionScaleY + dy;
                            if (x >= 0 && x < 256 && y >= 0 && y < 256) texels[size_t(y) * 256 + size_t(x)] = kCaptionInk;
                        }
                }
        top += lineHeight + gap;
    }
    std::array<Rgb, 256> palette{};
    for (int i = 0; i < 256; ++i)
        palette[size_t(i)] = {uint8_t(20 + 235 * i / 255), uint8_t(24 + 218 * i / 255), uint8_t(60 + 140 * i / 255)};
    return BuildSelfLitTexture(palette, texels);
}

// The caption: a four-sided sign hung above the stage, each side a board
// of 1000 x 250 textured (type 3) with the caption and facing outward.
// The camera swings round the stage from wherever the player's camera
// looked when the cinematic began (its tracks turn from that view), so one
// side always faces it.
ObjectSpec CaptionBoard() {
    constexpr int32_t kHalf = 500, kHalfHeight = 125;
    ObjectSpec spec;
    NodeSpec sign;
    sign.name = "caption";
    sign.pos = {0, kCine1StageY - 600, 0};
    sign.groups = {{3, "caption", 0, {}}};
    const int32_t top = -kHalfHeight, bottom = kHalfHeight, h = kHalf;
    // Each side's corners from its top left as seen from outside.
    AddQuad(&sign, 0, {{{-h, top, -h}, {h, top, -h}, {h, bottom, -h}, {-h, bottom, -h}}}, {0, 0, -4 * h});
    AddQuad(&sign, 0, {{{h, top, -h}, {h, top, h}, {h, bottom, h}, {h, bottom, -h}}}, {4 * h, 0, 0});
    AddQuad(&sign, 0, {{{h, top, h}, {-h, top, h}, {-h, bottom, h}, {h, bottom, h}}}, {0, 0, 4 * h});
    AddQuad(&sign, 0, {{{-h, top, h}, {-h, top, -h}, {-h, bottom, -h}, {-h, bottom, h}}}, {-4 * h, 0, 0});
    spec.nodes = {sign};
    spec.models = {{"caption", "caption"}};
    return spec;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

}  // namespace

std::vector<uint8_t> CamFileBytes(const CamSpec& s) {
    ByteWriter w;
    w.I32(s.mode);
    w.I32(s.hasOffset ? 1 : 0);
    if (s.hasOffset) F32(&w, s.offset[0]), F32(&w, s.offset[1]), F32(&w, s.offset[2]);
    w.I32(s.hasRotation ? 1 : 0);
    if (s.hasRotation) {
        w.I32(int32_t(s.positions.size()));
        w.I32(int32_t(s.rotations.size()));
        Points(&w, s.positions);
        for (const CamRotation& k : s.rotations) {
            w.I32(k.frame);
            F32(&w, k.angle), F32(&w, k.x), F32(&w, k.y), F32(&w, k.z);
        }
    }
    w.I32(s.eyeCountWritten >= 0 || s.eyeCountWritten < -1 ? s.eyeCountWritten : int32_t(s.eyes.size()));
    w.I32(int32_t(s.lenses.size()));
    w.I32(int32_t(s.rolls.size()));
    Points(&w, s.eyes);
    Values(&w, s.lenses);
    Values(&w, s.rolls);
    w.I32(int32_t(s.targets.size()));
    Points(&w, s.targets);
    if (!s.events) return w.Take();
    w.I32(int32_t(s.events->size()));
    for (const auto& [frame, value] : *s.events) w.I32(frame), w.I32(value);
    if (!s.actors) return w.Take();
    w.I32(int32_t(s.actors->size()));
    for (const CamActor& a : *s.actors) {
        Name(&w, a.name);
        w.I32(int32_t(a.keys.size()));
        for (const CamMorphKey& k : a.keys) {
            w.I32(k.frame);
            Name(&w, k.name);
        }
    }
    return w.Take();
}

std::vector<uint8_t> HidFileBytes(const HidSpec& s) {
    ByteWriter w;
    w.I32(s.fadeLength);
    w.I32(s.percent);
    w.I32(s.countWritten != -1 ? s.countWritten : int32_t(s.keys.size()));
    for (int32_t k : s.keys) w.I32(k);
    return w.Take();
}

CamSpec DemoCine1Tracks() {
    CamSpec s;
    s.mode = 1;
    // The offset lowers the whole path (x 5, its third coordinate the
    // world's height, negated) onto the vault's floor.
    s.hasOffset = true;
    s.offset[0] = 0, s.offset[1] = 0, s.offset[2] = kCine1Lift;
    s.hasRotation = true;
    // The camera swings a quarter turn about the vertical while it backs
    // away and the lens narrows.
    s.positions = {{0, 0, 0, 0}, {kCine1Frames, 0, -40, 0}};
    s.rotations = {{0, 0, 0, 0, 1}, {kCine1Frames, 90, 0, 0, 1}};
    s.eyes = {{0, 0, -300, 100}, {kCine1Mid, 60, -320, 110}, {kCine1Frames, 0, -360, 120}};
    s.lenses = {{0, 60}, {kCine1Frames, 45}};
    s.rolls = {{0, 0}, {kCine1Mid, -10}, {kCine1Frames, 0}};
    s.targets = {{0, 0, 0, 20}};
    s.events = std::vector<std::pair<int32_t, int32_t>>{{5, 1}, {20, 2}};
    s.actors = std::vector<CamActor>{
        {"flag", {{0, "~flag1"}, {kCine1Mid, "flag2"}, {kCine1Frames, "~flag1"}}}};
    return s;
}

ObjectSpec DemoCine1Scene() {
    ObjectSpec spec;
    NodeSpec stage;
    stage.name = "stage";
    stage.pos = {0, kCine1StageY, 0};
    stage.groups = {{1, "", 0x4208, {}}};
    AddQuad(&stage, 0, {{{-600, 0, -600}, {600, 0, -600}, {600, 0, 600}, {-600, 0, 600}}}, {0, -1000, 0});
    // y points down: the flag stands above the stage.
    spec.nodes = {stage, Box("*", {-20, -20, -20}, {20, 20, 20}, 0x001F), Box("flag", {-100, -200, -10}, {100, 0, 10}, 0xF800),
                  Box("~flag1", {-100, -200, -10}, {100, 0, 10}, 0xFFFF),
                  Box("flag2", {-100, -400, -10}, {100, 0, 10}, 0xFFFF)};
    return spec;
}

HidSpec DemoCine1Actor1Visibility() {
    // Hidden at once at frame 0, faded in from frame 5 and out from 20, over
    // 4 frames each, to 80 per cent.
    return {4, 80, {0, 5, 20}};
}

HidSpec DemoCine1CaptionVisibility() {
    // Hidden at once at frame 0, faded in from frame 10 and out from 80,
    // over 8 frames each, wholly.
    return {8, 100, {0, 10, 80}};
}

std::vector<std::string> DemoCine1CaptionLines() {
    return {"THE DEEP VAULT", "SAFE FROM THE STORM"};
}

std::vector<NamedFile> DemoCinematicFiles() {
    const std::string base = ".\\ms7\\cine\\cine1";
    ObjectSpec actor = Cube("actor1", 80, 0x07E0);
    actor.nodes[0].pos = {250, kCine1StageY - 80, 100};
    std::vector<TrackSpec> sceneTracks;
    for (const NodeSpec& n : DemoCine1Scene().nodes) sceneTracks.push_back(Hold(n.pos));
    std::vector<TrackSpec> actorTracks;
    for (const NodeSpec& n : actor.nodes) actorTracks.push_back(Hold(n.pos));
    const ObjectSpec caption = CaptionBoard();
    std::vector<TrackSpec> captionTracks;
    for (const NodeSpec& n : caption.nodes) captionTracks.push_back(Hold(n.pos));
    return {
        {base + ".cam", CamFileBytes(DemoCine1Tracks())},
        {base + ".3dc", BuildObject(Painted(DemoCine1Scene(), 22), nullptr)},
        {base + ".3da", BuildAnimation(sceneTracks, false, nullptr)},
        {base + "1.3dc", BuildObject(Painted(actor, 22), nullptr)},
        {base + "1.3da", BuildAnimation(actorTracks, false, nullptr)},
        {base + "1.hid", HidFileBytes(DemoCine1Actor1Visibility())},
        {base + "2.3dc", BuildObject(caption, nullptr)},
        {base + "2.3da", BuildAnimation(captionTracks, false, nullptr)},
        {base + "2.hid", HidFileBytes(DemoCine1CaptionVisibility())},
        {".\\ms7\\cine\\caption.3DM", CaptionTexture(DemoCine1CaptionLines())},
        PaintFile(".\\ms7\\cine\\"),
    };
}

std::vector<uint8_t> DemoCinematicSound() {
    // Four slow notes of two seconds, each over a low drone: as long as the
    // cinematic.
    constexpr uint32_t kRate = 22050;
    constexpr double kNote = 2.0;
    std::vector<std::vector<int16_t>> notes;
    for (double hz : {220.0, 262.0, 330.0, 294.0}) notes.push_back(Mix(Tone(kRate, kNote, hz, hz, 0.2), Tone(kRate, kNote, 110, 110, 0.15)));
    SnpSound sound{kRate, 0x41, 0, 0, 0, {Concat(notes)}};
    return SnpFile(sound);
}

std::vector<CamVariant> CamVariants() {
    const CamSpec full = DemoCine1Tracks();
    std::vector<CamVariant> out;
    out.push_back({"full", CamFileBytes(full), 1});
    CamSpec tailless = full;
    tailless.events.reset();
    tailless.actors.reset();
    out.push_back({"tailless", CamFileBytes(tailless), 1});
    CamSpec eventsOnly = full;
    eventsOnly.actors.reset();
    out.push_back({"events-only", CamFileBytes(eventsOnly), 1});
    CamSpec zero = tailless;
    zero.hasRotation = false;
    zero.positions.clear();
    zero.rotations.clear();
    zero.eyes.clear();
    zero.lenses.clear();
    zero.rolls.clear();
    zero.targets.clear();
    out.push_back({"zero-keys", CamFileBytes(zero), 1});
    CamSpec equal = tailless;
    equal.eyes = {{0, 0, -300, 100}, {10, 0, -300, 100}, {10, 50, -350, 100}};
    equal.rolls = {{10, 20}, {10, 40}};
    out.push_back({"equal-frames", CamFileBytes(equal), 1});
    CamSpec negative = tailless;
    negative.eyeCountWritten = -2;
    out.push_back({"negative-count", CamFileBytes(negative), -1});
    CamSpec huge = tailless;
    huge.eyeCountWritten = 0x7FFFFFFF;
    out.push_back({"huge-count", CamFileBytes(huge), -1});
    // Cut inside the eye keys: mode, hasOffset, offset, hasRotation, the
    // two counts, 2 position and 2 rotation keys, the three counts, then
    // one byte short of the first eye key.
    const size_t eyes = 4 + 4 + 12 + 4 + 8 + 2 * 16 + 2 * 20 + 12;
    out.push_back({"cut-mandatory", Cut(CamFileBytes(full), eyes + 15), -1});
    const std::vector<uint8_t> whole = CamFileBytes(full);
    out.push_back({"cut-actor", Cut(whole, whole.size() - 3), -1});
    return out;
}

}  // namespace kit
