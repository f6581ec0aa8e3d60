// What the SDL back end's window shows of the pictures a windowed program
// hands it one after another, through StretchDIBits (5-5-5 rows) or by a
// copy onto the primary surface (SDL's dummy video driver standing in for
// a display; its software renderer draws into the window's own pixels,
// which are read back): each picture as it was handed over, whether all of
// it changed, a band of rows, one row or nothing, and again after the
// window lost what it showed; and how often the window is updated, which
// the dummy display counts in files (an unchanged picture is not shown
// again).  Then the choice of renderer from what the OpenGL names itself.
#include "host/backend.h"
#include "host/display.h"
#include "host/host.h"
#include "host/sdl/sdl_present.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480;

struct Step {
    const char* what;
    int top, bottom;  // the rows given `mark`
    uint16_t mark;    // 5-5-5
    bool hideFirst;   // the window is hidden and shown again before the picture
    int presents;     // the window's updates: a picture changed once; shown
                      // again, a black window first; unchanged, none
};

// Each picture is the one before with its rows top to bottom - 1 made
// `mark`.
const Step kSteps[] = {
    {"a first picture", 0, kHeight, 0x1234, false, 1},
    {"a band of rows changed", 200, 260, 0x7C00, false, 1},
    {"the same picture again", 200, 260, 0x7C00, false, 0},
    {"the last row changed", kHeight - 1, kHeight, 0x03E0, false, 1},
    {"the first row changed", 0, 1, 0x001F, false, 1},
    {"the same picture after the window was hidden", 0, 1, 0x001F, true, 2},
    {"a band after the window was hidden", 10, 30, 0x5555, true, 2},
};

uint32_t Xrgb(uint16_t v) {
    auto wide = [](uint32_t c) { return (c << 3) | (c >> 2); };
    return (wide((v >> 10) & 31) << 16) | (wide((v >> 5) & 31) << 8) | wide(v & 31);
}

class SdlWindowPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL's dummy display writes each update of the window into the
        // working folder, a file each.
        folder_ = std::filesystem::temp_directory_path() / ("morvanel-sdl-picture-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_VIDEO_DUMMY_SAVE_FRAMES", "1", 1);
        if (!host::Start(host::BackendKind::Sdl, nullptr)) GTEST_SKIP() << "SDL cannot start here";
        host::WindowClass wc{};
        wc.proc = [](host::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
            return host::DefWindowProc(w, m, wp, lp);
        };
        wc.className = "picture";
        host::RegisterClass(wc);
        window_ = host::CreateWindowEx(0, "picture", "picture", 0, 0, 0, kWidth, kHeight, nullptr);
        host::ShowWindow(window_, host::SW_SHOW);
    }
    void TearDown() override {
        if (window_) host::DestroyWindow(window_);
        host::UnregisterClass("picture");
        host::Stop();
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_VIDEO_DUMMY_SAVE_FRAMES");
        std::filesystem::current_path(home_);
        std::filesystem::remove_all(folder_);
    }
    int Updates() const {
        return int(std::distance(std::filesystem::directory_iterator(folder_), {}));
    }
    // The window's pixels as 0x00RRGGBB.
    std::vector<uint32_t> Shown() {
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
        SDL_Renderer* renderer = SDL_GetRenderer(static_cast<SDL_Window*>(window_->native));
        if (!renderer ||
            SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), kWidth * 4) != 0)
            pixels.clear();
        for (uint32_t& p : pixels) p &= 0xFFFFFF;
        return pixels;
    }

    host::HWND window_ = nullptr;
    const std::filesystem::path home_ = std::filesystem::current_path();
    std::filesystem::path folder_;
};

TEST_F(SdlWindowPictureTest, ShowsEachPictureAsHandedOver) {
    // The primary surface takes a 16-bit picture from an off-screen one of
    // its format; the window shows it as SDL converts that format.
    host::DDraw* dd = host::DDCreate(0);
    ASSERT_NE(dd, nullptr);
    host::Surface *primary = nullptr, *offscreen = nullptr;
    host::SurfaceDesc desc{};
    desc.caps = host::DDSCAPS_PRIMARYSURFACE;
    ASSERT_EQ(host::DDCreateSurface(dd, desc, &primary), host::DD_OK);
    host::PixelFormat format{};
    host::SurfaceGetPixelFormat(primary, &format);
    ASSERT_EQ(format.bits, 16);
    desc = {0, kWidth, kHeight, 0, true, format};
    ASSERT_EQ(host::DDCreateSurface(dd, desc, &offscreen), host::DD_OK);
    const uint32_t sdlFormat = format.greenMask == 0x07E0 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB555;

    for (bool blit : {false, true}) {
        SCOPED_TRACE(blit ? "a copy onto the primary surface" : "StretchDIBits");
        std::vector<uint16_t> picture(size_t(kWidth) * kHeight);
        for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint16_t(i * 7 & 0x7FFF);
        const host::BitmapInfo info{kWidth, -kHeight, 16, nullptr};
        for (const Step& step : kSteps) {
            SCOPED_TRACE(step.what);
            const int updates = Updates();
            if (step.hideFirst) {
                host::ShowWindow(window_, host::SW_HIDE);
                host::ShowWindow(window_, host::SW_SHOW);
            }
            for (int y = step.top; y < step.bottom; ++y)
                for (int x = 0; x < kWidth; ++x) picture[size_t(y) * kWidth + x] = uint16_t((step.mark + x) & 0x7FFF);
            std::vector<uint32_t> want(picture.size());
            if (blit) {
                uint8_t* pixels = nullptr;
                int pitch = 0;
                ASSERT_EQ(host::SurfaceLock(offscreen, 0, &pixels, &pitch), host::DD_OK);
                for (int y = 0; y < kHeight; ++y)
                    std::memcpy(pixels + size_t(y) * pitch, picture.data() + size_t(y) * kWidth, kWidth * 2);
                host::SurfaceUnlock(offscreen);
                ASSERT_EQ(host::SurfaceBlt(primary, nullptr, offscreen, nullptr, 0, 0), host::DD_OK);
                SDL_ConvertPixels(kWidth, kHeight, sdlFormat, picture.data(), kWidth * 2, SDL_PIXELFORMAT_RGB888,
                                  want.data(), kWidth * 4);
                for (uint32_t& p : want) p &= 0xFFFFFF;
            } else {
                ASSERT_TRUE(
                    host::StretchDIBits(window_, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, picture.data(), info));
                for (size_t i = 0; i < picture.size(); ++i) want[i] = Xrgb(picture[i]);
            }
            const std::vector<uint32_t> shown = Shown();
            ASSERT_EQ(shown.size(), want.size());
            int wrong = 0, first = -1;
            for (size_t i = 0; i < shown.size(); ++i) {
                if (shown[i] == want[i]) continue;
                if (first < 0) first = int(i);
                ++wrong;
            }
            EXPECT_EQ(wrong, 0) << "first wrong pixel at row " << first / kWidth << " column " << first % kWidth;
            EXPECT_EQ(Updates() - updates, step.presents);
        }
    }
    host::SurfaceRelease(offscreen);
    host::SurfaceRelease(primary);
    host::DDRelease(dd);
}

// Where the OpenGL rasterises on the processor the software renderer is
// chosen; a graphics card's (whatever compiler it names), or none, keeps
// SDL's own choice.
TEST(SdlRendererChoiceTest, SoftwareWhereTheOpenGLRasterisesOnTheProcessor) {
    const std::pair<const char*, bool> kRows[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {nullptr, false},
    };
    for (const auto& [glRenderer, software] : kRows)
        EXPECT_EQ(host::detail::PresentInSoftware(glRenderer), software) << (glRenderer ? glRenderer : "no OpenGL");
}

}  // namespace
