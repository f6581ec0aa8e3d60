// The 3D device's fast drawing against its plain twin: random triangles in
// random states over textures of every format are drawn once by the plain
// routines on one thread and once by the fast routines on several threads;
// the colour and depth surfaces must come out identical byte for byte.
#include "host/d3d.h"
#include "host/display.h"
#include "host/display_internal.h"
#include "test_support.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

using host::TLVertex;

// Size of every target and depth surface drawn here; vertex coordinates are generated in
// proportion to it, and 256 x 192 at two bytes a pixel makes the colour and depth halves of Draw's
// answer equal in size.
constexpr int kWidth = 256, kHeight = 192;

// Scenes drawn (fewer in the checked build, which runs many times slower).
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kScenes = 3;
#else
// Each scene is drawn twice, once plain and once fast, so the test's run time grows with this
// count.
constexpr uint32_t kScenes = 24;
#endif

// Fixture: SetUp opens the display and 3D objects, the helpers record every surface, texture and
// palette they make in the member vectors, and TearDown releases all of them, so a test may draw
// many scenes without releasing anything itself.
class D3DTwinTest : public test::HeadlessTest {
protected:
    // The 3D state is reset before the display object is made, and the cooperative level is set
    // before the 3D object is created on it; a failed ASSERT here ends the setup early.
    void SetUp() override {
        HeadlessTest::SetUp();
        host::ResetD3D();
        dd_ = host::DDCreate(0);
        ASSERT_NE(dd_, nullptr);
        ASSERT_EQ(host::DDSetCooperativeLevel(dd_, nullptr, host::DDSCL_NORMAL), host::DD_OK);
        d3d_ = host::D3DCreate(dd_);
        ASSERT_NE(d3d_, nullptr);
    }
    void TearDown() override {
        // Textures go before the palettes and surfaces they were made from, and surfaces go newest
        // first, so a depth surface goes before the target it was attached to; the 3D object is
        // released before the display object it was created on.
        for (host::D3DTexture* t : textures_) host::D3DTextureRelease(t);
        for (host::Palette* p : palettes_) host::PaletteRelease(p);
        for (auto it = surfaces_.rbegin(); it != surfaces_.rend(); ++it) host::SurfaceRelease(*it);
        host::D3DRelease(d3d_);
        host::DDRelease(dd_);
        host::ResetD3D();
        HeadlessTest::TearDown();
    }

    // Records the surface for TearDown only when creation gave one; on failure the EXPECT marks
    // the test failed and the caller gets null.
    host::Surface* MakeSurface(uint32_t caps, int width, int height, host::PixelFormat format) {
        host::Surface* s = nullptr;
        EXPECT_EQ(host::DDCreateSurface(dd_, {caps, width, height, 0, true, format}, &s), host::DD_OK);
        if (s) surfaces_.push_back(s);
        return s;
    }

    // A texture of random texels (some on the colour key), keyed or not.
    host::D3DTexture* MakeTexture(std::mt19937& rng, int width, int height, host::PixelFormat format, bool keyed) {
        host::Surface* s = MakeSurface(host::DDSCAPS_TEXTURE, width, height, format);
        uint8_t* pixels = nullptr;
        int pitch = 0;
        EXPECT_EQ(host::SurfaceLock(s, host::DDLOCK_WAIT, &pixels, &pitch), host::DD_OK);
        // 8-bit formats hold one byte per texel, and every other format here holds two; the key is
        // 0 in 8-bit textures and 0x07E0 in the 16-bit ones.
        int bytes = format.bits == 8 ? 1 : 2;
        uint32_t key = format.bits == 8 ? 0 : 0x07E0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // About one texel in five is set to the key, so colour-keyed textures really have
                // texels that the key removes; the rest take random 32-bit values, of which only
                // the low bytes are kept.
                uint32_t v = rng() % 5 == 0 ? key : rng();
                // Writes the low byte first: v = 0x1234 in a two-byte format stores 0x34 and then
                // 0x12.
                for (int b = 0; b < bytes; ++b) pixels[y * pitch + x * bytes + b] = uint8_t(v >> (8 * b));
            }
        host::SurfaceUnlock(s);
        // 8-bit textures get a palette of 256 random entries, whose fourth field is 0, and the
        // palette is kept for TearDown.
        if (format.bits == 8) {
            host::PaletteEntry entries[256];
            for (auto& e : entries) e = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
            host::Palette* p = host::DDCreatePalette(dd_, host::DDPCAPS_8BIT | host::DDPCAPS_ALLOW256, entries);
            palettes_.push_back(p);
            host::SurfaceSetPalette(s, p);
        }
        // The same value is passed as both bounds, so the key range is a single value.
        if (keyed) host::SurfaceSetColourKey(s, key, key);
        // The texture is made from the filled surface and recorded in textures_ for TearDown.
        host::D3DTexture* t = host::D3DTextureFromSurface(s);
        textures_.push_back(t);
        return t;
    }

    // rng() % 16 picks the kind: 0 gives an integer coordinate, 1 gives a half-integer one, 2
    // gives a magnitude of at least 1e6 that forces clipping, and the other 13 give a uniform
    // value over -20%..120% of the extent (-51.2..307.2 for 256), so edges are crossed often.
    static float Coordinate(std::mt19937& rng, float extent) {
        switch (rng() % 16) {
        case 0: return float(int(rng() % uint32_t(extent)));  // on a pixel corner
        case 1: return float(int(rng() % uint32_t(extent))) + 0.5f;  // through pixel centres
        case 2: return (rng() % 2 ? 1.0f : -1.0f) * float(1e6 + rng() % 10000000);  // far off: clipped
        default: return std::uniform_real_distribution<float>(-0.2f * extent, 1.2f * extent)(rng);
        }
    }

    // Depth sometimes falls outside 0..1, rhw is 0 one time in twenty, the diffuse colour is white
    // one time in three, tu is NaN one time in thirty and tv is 1e30 one time in thirty, so the
    // rasterizers must agree on degenerate input too.
    static TLVertex RandomVertex(std::mt19937& rng) {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f), wide(-3.0f, 3.0f);
        TLVertex v;
        v.sx = Coordinate(rng, kWidth);
        v.sy = Coordinate(rng, kHeight);
        v.sz = std::uniform_real_distribution<float>(-0.2f, 1.2f)(rng);
        v.rhw = rng() % 20 == 0 ? 0.0f : std::uniform_real_distribution<float>(0.02f, 2.0f)(rng);
        v.diffuse = rng() % 3 == 0 ? 0xFFFFFFFFu : uint32_t(rng());
        v.specular = uint32_t(rng());
        v.tu = rng() % 30 == 0 ? std::numeric_limits<float>::quiet_NaN() : wide(rng);
        v.tv = rng() % 30 == 0 ? 1e30f : wide(rng);
        return v;
    }

    // Sets every listed state on each call, so only the texture-map blend, which is set just one
    // time in three, can carry over from an earlier call; all the values come from rng, so the
    // same seed gives the same states in both runs.
    void RandomStates(std::mt19937& rng, host::D3DDevice* d, const std::vector<host::D3DTexture*>& textures) {
        auto pick = [&](std::initializer_list<uint32_t> values) { return values.begin()[rng() % values.size()]; };
        using namespace host;
        // Depth testing is off one time in six and depth writing one time in four; the compare and
        // alpha functions range over 1..8.
        D3DSetRenderState(d, D3DRS_ZENABLE, rng() % 6 != 0);
        D3DSetRenderState(d, D3DRS_ZWRITEENABLE, rng() % 4 != 0);
        D3DSetRenderState(d, D3DRS_ZFUNC, 1 + rng() % 8);
        D3DSetRenderState(d, D3DRS_CULLMODE, pick({D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW}));
        D3DSetRenderState(d, D3DRS_SHADEMODE, rng() % 4 ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
        D3DSetRenderState(d, D3DRS_DITHERENABLE, rng() % 2);
        D3DSetRenderState(d, D3DRS_ALPHABLENDENABLE, rng() % 2);
        uint32_t factors[] = {D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 3};
        D3DSetRenderState(d, D3DRS_SRCBLEND, factors[rng() % 5]);
        D3DSetRenderState(d, D3DRS_DESTBLEND, factors[rng() % 5]);
        D3DSetRenderState(d, D3DRS_COLORKEYENABLE, rng() % 2);
        D3DSetRenderState(d, D3DRS_TEXTUREPERSPECTIVE, rng() % 4 != 0);
        D3DSetRenderState(d, D3DRS_SPECULARENABLE, rng() % 8 == 0);
        D3DSetRenderState(d, D3DRS_ALPHATESTENABLE, rng() % 8 == 0);
        D3DSetRenderState(d, D3DRS_ALPHAFUNC, 1 + rng() % 8);
        D3DSetRenderState(d, 24, rng() % 256);
        D3DSetTextureStageState(d, 0, D3DTSS_COLOROP,
                                pick({D3DTOP_MODULATE, D3DTOP_MODULATE, D3DTOP_SELECTARG1, D3DTOP_SELECTARG2,
                                      D3DTOP_BLENDTEXTUREALPHA, D3DTOP_DISABLE}));
        D3DSetTextureStageState(d, 0, D3DTSS_COLORARG1, pick({D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTA_CURRENT}));
        D3DSetTextureStageState(d, 0, D3DTSS_COLORARG2, pick({D3DTA_TEXTURE, D3DTA_DIFFUSE}));
        D3DSetTextureStageState(d, 0, D3DTSS_ALPHAOP,
                                pick({D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTOP_MODULATE, D3DTOP_BLENDTEXTUREALPHA,
                                      D3DTOP_DISABLE}));
        D3DSetTextureStageState(d, 0, D3DTSS_ALPHAARG1, pick({D3DTA_TEXTURE, D3DTA_DIFFUSE}));
        D3DSetTextureStageState(d, 0, D3DTSS_ALPHAARG2, pick({D3DTA_TEXTURE, D3DTA_DIFFUSE}));
        D3DSetTextureStageState(d, 0, D3DTSS_MAGFILTER, rng() % 2 ? D3DTFG_LINEAR : D3DTFG_POINT);
        if (rng() % 3 == 0) D3DSetRenderState(d, D3DRS_TEXTUREMAPBLEND, rng() % 2 ? D3DTBLEND_DECAL : D3DTBLEND_MODULATE);
        // A choice equal to the texture count draws untextured: with five textures that happens
        // one time in six.
        size_t choice = rng() % (textures.size() + 1);
        D3DSetTexture(d, 0, choice < textures.size() ? textures[choice] : nullptr);
        // The viewport's origin moves by 0..19 pixels and its size shrinks by 0..39, so it can be,
        // say, 5,7 with size 230 x 170; its far depth is 0.5 one time in four.
        D3DSetViewport(d, int(rng() % 20), int(rng() % 20), kWidth - int(rng() % 40), kHeight - int(rng() % 40),
                       0.0f, rng() % 4 ? 1.0f : 0.5f);
    }

    // The state most draws are in, with one of the textures (point
    // sampling with perspective, z less-or-equal, no blending, dithering or
    // colour key, the texture modulated by the diffuse colour); the other
    // states as RandomStates left them.
    static void CommonStates(std::mt19937& rng, host::D3DDevice* d, const std::vector<host::D3DTexture*>& textures) {
        using namespace host;
        // Applied after RandomStates: culling, shading, depth writes, blend factors, the alpha
        // stage and the viewport keep their random values, while the texture is always one of the
        // textures and never null.
        D3DSetRenderState(d, D3DRS_ZENABLE, 1);
        D3DSetRenderState(d, D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        D3DSetRenderState(d, D3DRS_DITHERENABLE, 0);
        D3DSetRenderState(d, D3DRS_ALPHABLENDENABLE, 0);
        D3DSetRenderState(d, D3DRS_COLORKEYENABLE, 0);
        D3DSetRenderState(d, D3DRS_TEXTUREPERSPECTIVE, 1);
        D3DSetRenderState(d, D3DRS_SPECULARENABLE, 0);
        D3DSetRenderState(d, D3DRS_ALPHATESTENABLE, 0);
        D3DSetTextureStageState(d, 0, D3DTSS_MAGFILTER, D3DTFG_POINT);
        D3DSetTextureStageState(d, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        // The order of the modulate arguments is random, so texture times diffuse and diffuse
        // times texture are both covered.
        bool textureFirst = rng() % 2;
        D3DSetTextureStageState(d, 0, D3DTSS_COLORARG1, textureFirst ? D3DTA_TEXTURE : D3DTA_DIFFUSE);
        D3DSetTextureStageState(d, 0, D3DTSS_COLORARG2, textureFirst ? D3DTA_DIFFUSE : D3DTA_TEXTURE);
        D3DSetTexture(d, 0, textures[rng() % textures.size()]);
    }

    // Draws the scene of `seed` on a fresh target of that format; answers
    // the colour and depth bytes.  common: most draws are in CommonStates'
    // state.
    std::vector<uint8_t> Draw(uint32_t seed, host::PixelFormat format, bool plain, int threads, bool narrow = false,
                              bool common = false) {
        // The configuration is global and is set before the device is created; since only rng
        // decides the scene, two calls with the same seed draw the same triangles in the same
        // states whatever these flags are.
        host::D3DConfig().referenceRaster = plain;
        host::D3DConfig().narrowFastRaster = narrow;
        host::D3DConfig().rasterThreads = threads;
        std::mt19937 rng(seed);
        // The target and depth surfaces are fresh on each call and stay alive until TearDown.
        host::Surface* target = MakeSurface(host::DDSCAPS_OFFSCREENPLAIN | host::DDSCAPS_3DDEVICE, kWidth, kHeight, format);
        // A 16-bit depth surface whose four masks are zero.
        host::Surface* z = MakeSurface(host::DDSCAPS_ZBUFFER, kWidth, kHeight, {16, 0, 0, 0, 0});
        EXPECT_EQ(host::SurfaceAttachZBuffer(target, z), host::DD_OK);
        host::D3DDevice* d = host::D3DCreateDevice(d3d_, 0, target);
        std::vector<host::D3DTexture*> textures = {
            MakeTexture(rng, 16, 16, host::kFormat565, rng() % 2),
            MakeTexture(rng, 32, 8, {16, 0x7C00, 0x03E0, 0x001F, 0x8000}, rng() % 2),
            MakeTexture(rng, 8, 8, {16, 0x0F00, 0x00F0, 0x000F, 0xF000}, rng() % 2),
            MakeTexture(rng, 16, 32, {8, 0, 0, 0, 0}, rng() % 2),
            MakeTexture(rng, 12, 10, host::kFormat565, rng() % 2),  // sides that are not powers of two
        };
        // The colour is cleared to a random value and the depth to 0.75, so depth tests against
        // the clear value both pass and fail.
        host::D3DClear(d, nullptr, host::D3DCLEAR_TARGET | host::D3DCLEAR_ZBUFFER, rng(), 0.75f);
        // 12 scenes of 6 calls, each of 1..12 triangles: up to 864 triangles per image.
        for (int batch = 0; batch < 12; ++batch) {
            host::D3DBeginScene(d);
            for (int call = 0; call < 6; ++call) {
                RandomStates(rng, d, textures);
                // rng is drawn here only when common is set; both runs of a seed pass the same
                // flag, so their sequences stay aligned, and about three calls in four switch to
                // the common state.
                if (common && rng() % 4 != 0) CommonStates(rng, d, textures);
                std::vector<TLVertex> v;
                int triangles = 1 + int(rng() % 12);
                for (int i = 0; i < 3 * triangles; ++i) v.push_back(RandomVertex(rng));
                EXPECT_EQ(host::D3DDrawPrimitive(d, host::D3DPT_TRIANGLELIST, host::D3DFVF_TLVERTEX, v.data(),
                                                 int(v.size()), 0),
                          host::DD_OK);
            }
            // One scene in four clears depth to 1.0 inside a rectangle whose four values are drawn
            // independently and are therefore not sorted.
            if (rng() % 4 == 0) {
                host::Rect r{int(rng() % kWidth), int(rng() % kHeight), int(rng() % kWidth), int(rng() % kHeight)};
                host::D3DClear(d, &r, host::D3DCLEAR_ZBUFFER, 0, 1.0f);
            }
            host::D3DEndScene(d);
        }
        std::vector<uint8_t> out;
        // The answer is the colour bytes followed by the depth bytes, each pitch times kHeight;
        // the tests call the first half colour, which holds because both surfaces here are 16 bits
        // a pixel and 256 wide.
        for (host::Surface* s : {target, z}) {
            uint8_t* p = nullptr;
            int pitch = 0;
            EXPECT_EQ(host::SurfaceLock(s, host::DDLOCK_WAIT, &p, &pitch), host::DD_OK);
            out.insert(out.end(), p, p + size_t(pitch) * kHeight);
            host::SurfaceUnlock(s);
        }
        // Only the device is released here; its surfaces and textures are left to TearDown.
        host::D3DDeviceRelease(d);
        return out;
    }

    // What changes between two frames of FramesDrawnAgain.
    enum class Change { kNothing, kTriangleMoves, kTexelsChange, kStateChanges, kOverlay, kDepthWritten,
                        // One value per kind of change that FramesDrawnAgain checks; kNothing is
                        // the control case.
                        kPartialClear, kViewportMoves };

    // Eight frames of one scene, each cleared whole and drawn in full, with
    // `change` made before each frame after the first; answers every
    // frame's colour bytes as locked after drawing, then the last one's
    // depth bytes.
    std::vector<std::vector<uint8_t>> DrawFrames(uint32_t seed, Change change, bool reuse, int threads) {
        // Sets only band reuse and the thread count; the other configuration fields keep whatever
        // value was set last.
        host::D3DConfig().reuseBands = reuse;
        host::D3DConfig().rasterThreads = threads;
        std::mt19937 rng(seed);
        host::Surface* target =
            MakeSurface(host::DDSCAPS_OFFSCREENPLAIN | host::DDSCAPS_3DDEVICE, kWidth, kHeight, host::kFormat565);
        host::Surface* z = MakeSurface(host::DDSCAPS_ZBUFFER, kWidth, kHeight, {16, 0, 0, 0, 0});
        EXPECT_EQ(host::SurfaceAttachZBuffer(target, z), host::DD_OK);
        host::D3DDevice* d = host::D3DCreateDevice(d3d_, 0, target);
        host::Surface* texels = MakeSurface(host::DDSCAPS_TEXTURE, 16, 16, host::kFormat565);
        std::vector<host::D3DTexture*> textures = {host::D3DTextureFromSurface(texels),
                                                   MakeTexture(rng, 8, 8, {16, 0x0F00, 0x00F0, 0x000F, 0xF000}, true)};
        textures_.push_back(textures[0]);
        // The scene: calls of a few small triangles each, in random states.
        struct Call {
            uint32_t seed;
            std::vector<TLVertex> v;
        };
        // Ten calls of three triangles each, with every vertex within ±30 x ±20 pixels of a random
        // corner, so a change to one call touches only a small part of the frame.
        std::vector<Call> calls(10);
        for (Call& c : calls) {
            // The per-call seed replays the same states every frame; kStateChanges bumps one
            // call's seed to change them.
            c.seed = rng();
            TLVertex corner = RandomVertex(rng);
            corner.sx = float(rng() % kWidth), corner.sy = float(rng() % kHeight);
            for (int i = 0; i < 9; ++i) {
                TLVertex v = RandomVertex(rng);
                v.sx = corner.sx + float(int(rng() % 60) - 30), v.sy = corner.sy + float(int(rng() % 40) - 20);
                c.v.push_back(v);
            }
        }
        // Fills the whole pitch of every row with bytes fixed by value, about one byte in three
        // being zero; the same value always gives the same bytes.
        auto fill = [&](host::Surface* s, uint32_t value) {
            uint8_t* p = nullptr;
            int pitch = 0;
            // An ASSERT inside the lambda returns only from the lambda, not from DrawFrames.
            ASSERT_EQ(host::SurfaceLock(s, host::DDLOCK_WAIT, &p, &pitch), host::DD_OK);
            std::mt19937 bytes(value);
            for (int y = 0; y < s->height; ++y)
                for (int x = 0; x < pitch; ++x) p[y * pitch + x] = uint8_t(bytes() % 3 ? bytes() : 0);
            host::SurfaceUnlock(s);
        };
        fill(texels, 1);
        std::vector<std::vector<uint8_t>> frames;
        auto read = [&](host::Surface* s) {
            uint8_t* p = nullptr;
            int pitch = 0;
            EXPECT_EQ(host::SurfaceLock(s, host::DDLOCK_WAIT, &p, &pitch), host::DD_OK);
            frames.emplace_back(p, p + size_t(pitch) * kHeight);
            host::SurfaceUnlock(s);
        };
        int vpY = 0;
        for (int frame = 0; frame < 8; ++frame) {
            // Changes apply before frames 1..7. For kTexelsChange the values are 1, 2, 0, 1, 2, 0,
            // 1, so frame 1 refills the texels exactly as the initial fill did, and for
            // kViewportMoves vpY alternates 40, 0, 40 and so on.
            if (frame > 0) switch (change) {
                case Change::kNothing: break;
                // Frame f moves the first vertex of call f % 10 three pixels down, which touches
                // calls 1..7.
                case Change::kTriangleMoves: calls[size_t(frame) % calls.size()].v[0].sy += 3; break;
                case Change::kTexelsChange: fill(texels, uint32_t(frame) % 3); break;
                case Change::kStateChanges: calls[size_t(frame) % calls.size()].seed++; break;
                // kOverlay and kDepthWritten write bytes into the target or depth surface behind
                // the device's back, and the clear that follows must still win.
                case Change::kOverlay: fill(target, uint32_t(frame)); break;
                case Change::kDepthWritten: fill(z, uint32_t(frame)); break;
                case Change::kPartialClear: break;
                case Change::kViewportMoves: vpY = frame % 2 * 40; break;
                }
            host::Rect whole{0, 0, kWidth, kHeight}, part{0, 0, kWidth, kHeight / 2};
            // For kPartialClear, frames 2 and 5 clear only the top 96 rows, so the lower half
            // keeps the last frame's colour and depth under the new drawing.
            host::D3DClear(d, change == Change::kPartialClear && frame % 3 == 2 ? &part : &whole,
                           host::D3DCLEAR_TARGET | host::D3DCLEAR_ZBUFFER, 0x203040, 1.0f);
            host::D3DBeginScene(d);
            for (size_t k = 0; k < calls.size(); ++k) {
                const Call& c = calls[k];
                // Replays the call's states from its own seed; the texture list here holds the two
                // textures of this scene.
                std::mt19937 states(c.seed);
                RandomStates(states, d, textures);
                // The even calls show texture 0's texels directly, so a texel change reaches the
                // screen.
                if (k % 2 == 0) {
                    // Half the calls show the first texture's texels.
                    host::D3DSetTexture(d, 0, textures[0]);
                    host::D3DSetTextureStageState(d, 0, host::D3DTSS_COLOROP, host::D3DTOP_SELECTARG1);
                    host::D3DSetTextureStageState(d, 0, host::D3DTSS_COLORARG1, host::D3DTA_TEXTURE);
                }
                // Set after RandomStates, so it overrides the random viewport every time.
                host::D3DSetViewport(d, 0, vpY, kWidth, kHeight - vpY, 0.0f, 1.0f);
                EXPECT_EQ(host::D3DDrawPrimitive(d, host::D3DPT_TRIANGLELIST, host::D3DFVF_TLVERTEX, c.v.data(),
                                                 int(c.v.size()), 0),
                          host::DD_OK);
            }
            host::D3DEndScene(d);
            // Colour is read after each of the 8 frames and depth once after the loop, so frames
            // holds 9 entries, the last one being depth.
            read(target);
        }
        read(z);
        host::D3DDeviceRelease(d);
        return frames;
    }

    // Display and 3D objects, made in SetUp and released in TearDown.
    host::DDraw* dd_ = nullptr;
    host::D3D* d3d_ = nullptr;
    // Everything the helpers created, released in TearDown; surfaces are released in reverse
    // order.
    std::vector<host::Surface*> surfaces_;
    std::vector<host::D3DTexture*> textures_;
    std::vector<host::Palette*> palettes_;
};

// Per seed, a multiple of 3 selects the 555 target, the fast run uses 1 + seed % 5 threads, and
// even seeds use the narrow build: seed 6, for example, gives 555, 2 threads and narrow.
TEST_F(D3DTwinTest, FastDrawingOnThreadsMatchesThePlainDrawing) {
    for (uint32_t seed = 1; seed <= kScenes; ++seed) {
        host::PixelFormat format = seed % 3 == 0 ? host::kFormat555 : host::kFormat565;
        std::vector<uint8_t> plain = Draw(seed, format, true, 1);
        // The fast routines' builds in turn (the same one where the processor
        // has only AVX2).
        std::vector<uint8_t> fast = Draw(seed, format, false, 1 + int(seed % 5), seed % 2 == 0);
        ASSERT_EQ(plain.size(), fast.size());
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < plain.size(); ++i)
            if (plain[i] != fast[i] && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0u) << "seed " << seed << ": first difference at byte " << first << " of "
                              << (first < plain.size() / 2 ? "colour" : "depth");
        // Something was drawn at all.
        size_t changed = 0;
        // Counts changes between neighbouring colour bytes; a frame left at its clear colour would
        // give almost none, so more than 100 shows the scene really covered the target.
        for (size_t i = 1; i < plain.size() / 2; ++i) changed += plain[i] != plain[i - 1];
        EXPECT_GT(changed, 100u) << "seed " << seed;
    }
}

// The state most draws are in has fast routines of its own; they too must
// draw what the plain routines draw (white and shaded diffuse colours,
// textures of every format, wide spans, the triangle clipped to the guard
// band, several threads or one).
TEST_F(D3DTwinTest, FastDrawingInTheCommonStateMatchesThePlainDrawing) {
    struct Case {
        uint32_t seed;
        host::PixelFormat format;
        int threads;
        bool narrow;
    };
    // Seeds 101..106 cover both target formats, 1 to 4 threads, and the narrow build both on and
    // off.
    const Case cases[] = {
        {101, host::kFormat565, 1, false}, {102, host::kFormat565, 3, false}, {103, host::kFormat555, 1, false},
        {104, host::kFormat565, 1, true},  {105, host::kFormat555, 4, true},  {106, host::kFormat565, 2, false},
    };
    for (const Case& c : cases) {
        // Both runs pass common, so most calls draw in CommonStates' state.
        std::vector<uint8_t> plain = Draw(c.seed, c.format, true, 1, false, true);
        std::vector<uint8_t> fast = Draw(c.seed, c.format, false, c.threads, c.narrow, true);
        ASSERT_EQ(plain.size(), fast.size());
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < plain.size(); ++i)
            if (plain[i] != fast[i] && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0u) << "seed " << c.seed << ": first difference at byte " << first << " of "
                              << (first < plain.size() / 2 ? "colour" : "depth");
        size_t changed = 0;
        for (size_t i = 1; i < plain.size() / 2; ++i) changed += plain[i] != plain[i - 1];
        EXPECT_GT(changed, 100u) << "seed " << c.seed;
    }
}

// A frame drawn as the last one was takes the bands that did not change
// from it: every frame must come out as drawn anew, whatever changed in
// between (the scene, a texture's texels, a state, the pixels or z values
// drawn over since, a frame not cleared whole, the viewport), on one thread
// or several; and bands are taken (those no change reached).
TEST_F(D3DTwinTest, FramesDrawnAgainMatchFramesDrawnAnew) {
    struct Case {
        const char* name;
        Change change;
        int threads;
    };
    const Case cases[] = {
        {"nothing", Change::kNothing, 1},
        {"nothing, on threads", Change::kNothing, 3},
        {"a triangle moves", Change::kTriangleMoves, 1},
        {"a triangle moves, on threads", Change::kTriangleMoves, 4},
        {"a texture's texels change", Change::kTexelsChange, 1},
        {"a state changes", Change::kStateChanges, 1},
        {"the target drawn over", Change::kOverlay, 1},
        {"the z-buffer written", Change::kDepthWritten, 1},
        {"a frame cleared in part", Change::kPartialClear, 1},
        {"the viewport moves", Change::kViewportMoves, 2},
    };
    // Each case gets its own seed, 201..210.
    uint32_t seed = 200;
    for (const Case& c : cases) {
        ++seed;
        std::vector<std::vector<uint8_t>> anew = DrawFrames(seed, c.change, false, c.threads);
        // The bands counter is cumulative, so only its growth across the reuse run is counted; the
        // first run, without reuse, is the reference.
        const uint64_t before = host::D3DBandsTaken();
        std::vector<std::vector<uint8_t>> again = DrawFrames(seed, c.change, true, c.threads);
        const uint64_t taken = host::D3DBandsTaken() - before;
        ASSERT_EQ(anew.size(), again.size()) << c.name;
        for (size_t f = 0; f < anew.size(); ++f) {
            size_t first = 0;
            while (first < anew[f].size() && anew[f][first] == again[f][first]) ++first;
            // The last entry of each list is the depth surface; the others are frames.
            EXPECT_EQ(first, anew[f].size()) << c.name << ": " << (f + 1 == anew.size() ? "depth" : "frame ") << f
                                             << " differs first at byte " << first;
        }
        // Every case, even those with changes, must reuse at least one band.
        EXPECT_GT(taken, 0u) << c.name;
        size_t drawn = 0;
        // The first frame drawn anew must show more than 100 colour changes between neighbouring
        // bytes, proving the scene was drawn.
        for (size_t i = 1; i < anew[0].size(); ++i) drawn += anew[0][i] != anew[0][i - 1];
        EXPECT_GT(drawn, 100u) << c.name;
    }
}

}  // namespace

namespace {

// The video player's presentation thread locks, fills, blits and releases
// surfaces of its own while the program draws: each of those first finishes
// the 3D device's queued drawing, from that thread.  The scenes drawn
// meanwhile (on the device's worker threads) must come out as drawn alone.
class D3DThreadsTest : public D3DTwinTest {};

TEST_F(D3DThreadsTest, SurfacesUsedFromAnotherThreadWhileDrawing) {
    std::vector<std::vector<uint8_t>> alone;
    // Reference images for seeds 1..3, drawn by the fast routines on 3 threads while no other
    // thread is active.
    for (uint32_t seed = 1; seed <= 3; ++seed) alone.push_back(Draw(seed, host::kFormat565, false, 3));
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    // The player thread creates two 64 x 48 surfaces, fills one with the round count's low byte,
    // blits it into the other and releases both, once per round; it stops if either surface cannot
    // be made.
    std::thread player([&] {
        while (!stop.load()) {
            host::Surface* frame = nullptr;
            host::Surface* shown = nullptr;
            if (host::DDCreateSurface(dd_, {host::DDSCAPS_OFFSCREENPLAIN, 64, 48, 0, true, host::kFormat565}, &frame) !=
                    host::DD_OK ||
                host::DDCreateSurface(dd_, {host::DDSCAPS_OFFSCREENPLAIN, 64, 48, 0, true, host::kFormat565}, &shown) !=
                    host::DD_OK)
                break;
            uint8_t* p = nullptr;
            int pitch = 0;
            if (host::SurfaceLock(frame, host::DDLOCK_WAIT, &p, &pitch) == host::DD_OK) {
                std::memset(p, rounds.load() & 255, size_t(pitch) * 48);
                host::SurfaceUnlock(frame);
            }
            host::SurfaceBlt(shown, nullptr, frame, nullptr, 0, 0);
            host::SurfaceRelease(shown);
            host::SurfaceRelease(frame);
            ++rounds;
        }
    });
    while (rounds.load() == 0) std::this_thread::yield();
    // The same seeds drawn again while the player runs must give exactly the bytes drawn alone.
    for (uint32_t seed = 1; seed <= 3; ++seed)
        EXPECT_EQ(Draw(seed, host::kFormat565, false, 3), alone[seed - 1]) << "seed " << seed;
    // The player is stopped and joined before the test ends, so it no longer uses dd_ when
    // TearDown releases it.
    stop = true;
    player.join();
    EXPECT_GT(rounds.load(), 0);
}

}  // namespace
