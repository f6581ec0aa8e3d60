// What the SDL back end's window shows of the pictures a windowed program
// hands it one after another, through StretchDIBits (5-5-5 rows) or by a
// copy onto the primary surface (SDL's dummy video driver standing in for
// a display, which has no OpenGL: the processor scales each picture into
// the window's own pixels, which are read back): each picture as it was
// handed over, whether all of it changed, a band of rows, one row or
// nothing, again after the window lost what it showed, and in windows of
// other sizes, scaled with its shape kept and black around it; and how
// often the window is updated, which the dummy display counts in files (an
// unchanged picture is not shown again); the same in a window of a virtual
// X server, dumped, which sees only the rows handed to the window system.
// Then the choice of renderer from what the OpenGL names itself.
#include "host/backend.h"
#include "host/display.h"
#include "host/host.h"
#include "host/sdl/sdl_present.h"
#include "tests/xvfb/xvfb_server.h"
#include "tests/xvfb/xwd_file.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <ostream>
#include <utility>
#include <vector>

// The system's message-bus library, which SDL's X11 driver starts, keeps
// a buffer of its own until the process ends: no leak of this program's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

constexpr int kWidth = 640, kHeight = 480;

// Where the picture stands in a window of a size: its shape kept, in the
// middle of the side that is longer than that shape.
struct Place {
    int windowWidth, windowHeight;
    int x, y, width, height;
};
constexpr Place kSame{kWidth, kHeight, 0, 0, kWidth, kHeight};
constexpr Place kWider{1000, 600, 100, 0, 800, 600};
constexpr Place kTaller{500, 700, 0, 162, 500, 375};
constexpr Place kTwice{1280, 960, 0, 0, 1280, 960};
constexpr Place kMaximised{1016, 744, 12, 0, 992, 744};

struct Step {
    const char* what;
    int top, bottom;  // the rows given `mark`
    uint16_t mark;    // 5-5-5
    bool hideFirst;   // the window is hidden and shown again before the picture
    Place place;      // the window's size, which the user may change at any time
    int presents;     // the window's updates: a picture changed once; shown
                      // again, a black window first; unchanged, none
};

// Each picture is the one before with its rows top to bottom - 1 made
// `mark`.
const Step kSteps[] = {
    {"a first picture", 0, kHeight, 0x1234, false, kSame, 1},
    {"a band of rows changed", 200, 260, 0x7C00, false, kSame, 1},
    {"the same picture again", 200, 260, 0x7C00, false, kSame, 0},
    {"the last row changed", kHeight - 1, kHeight, 0x03E0, false, kSame, 1},
    {"the first row changed", 0, 1, 0x001F, false, kSame, 1},
    {"the same picture after the window was hidden", 0, 1, 0x001F, true, kSame, 2},
    {"a band after the window was hidden", 10, 30, 0x5555, true, kSame, 2},
    {"the same picture in a wider window", 10, 30, 0x5555, false, kWider, 1},
    {"a band changed in the wider window", 300, 311, 0x0C63, false, kWider, 1},
    {"the same picture again in the wider window", 300, 311, 0x0C63, false, kWider, 0},
    {"the last row changed in a taller window", kHeight - 1, kHeight, 0x7FFF, false, kTaller, 1},
    {"one row changed in the taller window", 77, 78, 0x2222, false, kTaller, 1},
    {"a band in a window of twice the size", 100, 101, 0x6318, false, kTwice, 1},
    {"one row changed in the window of twice the size", 123, 124, 0x4210, false, kTwice, 1},
    {"a band in a maximised window after it was hidden", 5, 400, 0x1111, true, kMaximised, 2},
    {"back to the picture's size", 0, 1, 0x0001, false, kSame, 1},
};

uint32_t Xrgb(uint16_t v) {
    auto wide = [](uint32_t c) { return (c << 3) | (c >> 2); };
    return (wide((v >> 10) & 31) << 16) | (wide((v >> 5) & 31) << 8) | wide(v & 31);
}

// Where the window is shown: SDL's dummy display, whose window pixels are
// read back and whose updates are counted; or a virtual X server, whose
// window is dumped with xwd, so that only the rows handed to the window
// system are seen, in SDL's software renderer named (the processor path).
struct Display {
    const char* name;
    bool x;
    const char* note;  // the log's line on the path
};
const Display kDisplays[] = {
    {"Dummy", false, "Display: the processor scales the pictures into the window (no OpenGL renderer)"},
    {"X", true, "Display: the processor scales the pictures into the window (SDL_RENDER_DRIVER software)"},
};
void PrintTo(const Display& d, std::ostream* out) {
    *out << d.name;
}

class SdlWindowPictureTest : public ::testing::TestWithParam<Display> {
protected:
    void SetUp() override {
        // SDL's dummy display writes each update of the window into the
        // working folder, a file each.
        folder_ = std::filesystem::temp_directory_path() / ("morvanel-sdl-picture-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        if (GetParam().x) {
            if (!test::OnPath("Xvfb") || !test::OnPath("xwd")) GTEST_SKIP() << "Xvfb or xwd is not installed";
            // Room for the largest window, which stays where the first
            // one was centred.  The server starts where the test started, a
            // folder that outlives the one the test works in.
            if (!server_.Start("2048x1536x24")) GTEST_SKIP() << "Xvfb does not start";
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("SDL_RENDER_DRIVER", "software", 1);
        }
        std::filesystem::current_path(folder_);
        if (!GetParam().x) {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_VIDEO_DUMMY_SAVE_FRAMES", "1", 1);
        }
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
        for (const char* name : {"SDL_VIDEODRIVER", "SDL_VIDEO_DUMMY_SAVE_FRAMES", "SDL_RENDER_DRIVER"}) unsetenv(name);
        std::filesystem::current_path(home_);
        std::filesystem::remove_all(folder_);
    }
    int Updates() const {
        return int(std::distance(std::filesystem::directory_iterator(folder_), {}));
    }
    SDL_Window* Native() const { return static_cast<SDL_Window*>(window_->native); }
    // What the window shows as 0x00RRGGBB, rows packed: its own pixels, or
    // on the X server its dump.
    std::vector<uint32_t> Shown() {
        std::vector<uint32_t> pixels;
        if (GetParam().x) {
            int w = 0, h = 0;
            const std::filesystem::path dump = folder_ / "window.xwd";
            if (std::system(("xwd -silent -name picture >" + dump.string()).c_str()) != 0 ||
                !test::ReadXwd(dump, &pixels, &w, &h))
                pixels.clear();
            std::filesystem::remove(dump);
            return pixels;
        }
        SDL_Surface* surface = SDL_GetWindowSurface(Native());
        if (!surface) return {};
        pixels.resize(size_t(surface->w) * size_t(surface->h));
        if (SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                              SDL_PIXELFORMAT_RGB888, pixels.data(), surface->w * 4) != 0)
            pixels.clear();
        for (uint32_t& p : pixels) p &= 0xFFFFFF;
        return pixels;
    }

    test::XvfbServer server_;
    host::HWND window_ = nullptr;
    const std::filesystem::path home_ = std::filesystem::current_path();
    std::filesystem::path folder_;
};

TEST_P(SdlWindowPictureTest, ShowsEachPictureAsHandedOver) {
    // The dummy display has no OpenGL, and the X server's is not asked: the
    // window tells the log that the processor draws it.
    std::string note, path;
    while (host::TakeLogNote(&note))
        if (note.rfind("Display: ", 0) == 0) path = note;
    EXPECT_EQ(path, GetParam().note);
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
            SDL_SetWindowSize(Native(), step.place.windowWidth, step.place.windowHeight);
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
            // Each window pixel in the picture's place shows the picture's
            // pixel under its middle; the rest is black.
            const Place& at = step.place;
            const std::vector<uint32_t> shown = Shown();
            ASSERT_EQ(shown.size(), size_t(at.windowWidth) * size_t(at.windowHeight));
            int wrong = 0, first = -1;
            for (int y = 0; y < at.windowHeight; ++y)
                for (int x = 0; x < at.windowWidth; ++x) {
                    uint32_t expected = 0;
                    if (x >= at.x && x < at.x + at.width && y >= at.y && y < at.y + at.height) {
                        const int sx = int((x - at.x + 0.5) * kWidth / at.width);
                        const int sy = int((y - at.y + 0.5) * kHeight / at.height);
                        expected = want[size_t(sy) * kWidth + size_t(sx)];
                    }
                    if (shown[size_t(y) * at.windowWidth + size_t(x)] == expected) continue;
                    if (first < 0) first = y * at.windowWidth + x;
                    ++wrong;
                }
            EXPECT_EQ(wrong, 0) << "first wrong pixel at row " << first / at.windowWidth << " column "
                                << first % at.windowWidth;
            if (!GetParam().x) {
                EXPECT_EQ(Updates() - updates, step.presents);
            }
        }
    }
    host::SurfaceRelease(offscreen);
    host::SurfaceRelease(primary);
    host::DDRelease(dd);
}

INSTANTIATE_TEST_SUITE_P(Displays, SdlWindowPictureTest, ::testing::ValuesIn(kDisplays),
                         [](const ::testing::TestParamInfo<Display>& info) { return info.param.name; });

// Where the OpenGL rasterises on the processor the processor scales the
// pictures; a graphics card's (whatever compiler it names) keeps SDL's
// renderer.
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

// --- the renderer check's child, held to its bound ---------------------------

// A pipe of the test's own: a helper process left behind by a probe waits
// for its end, so that it holds the check's pipe until the test is done.
int g_helperRelease[2] = {-1, -1};

std::string Answer() {
    return "llvmpipe";
}
std::string Hang() {
    sleep(30);
    return "late";
}
std::string LeaveAHelper() {
    if (fork() == 0) {
        close(g_helperRelease[1]);
        char c;
        while (read(g_helperRelease[0], &c, 1) > 0) {
        }
        _exit(0);
    }
    return "llvmpipe";
}
// A name with control bytes and far longer than a line.
std::string Raw() {
    return "llvm\x1b[31mpipe\t\x7f\xe9" + std::string(5000, 'x');
}
// The pipes a program the probe started would inherit (no close-on-exec),
// by their inode numbers.
std::string InheritedPipes() {
    std::string inodes = "pipes:";
    for (int fd = 3; fd < 1024; ++fd) {
        struct stat st {};
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC) && fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode))
            inodes += " " + std::to_string(st.st_ino);
    }
    return inodes;
}

// The check answers what its child writes as soon as the child has ended,
// even where a process the child left still holds the pipe; a child that
// hangs is given up at the bound, with the reason; and no end of the pipe
// passes to a program that the child (or the game) starts.
TEST(SdlRendererCheckTest, AnswersWhenTheChildEndsOrGivesUpAtTheBound) {
    const struct {
        const char* what;
        std::string (*probe)();
        const char* name;  // the answer; "pipes:" for the pipes' list, "raw" for Raw's as logged
        const char* note;
        int boundMs;  // long where the child answers, however busy the machine
    } kRows[] = {
        {"a child that answers", Answer, "llvmpipe", "", 20000},
        {"a child that hangs", Hang, "", "the renderer check gave no answer in time", 400},
        {"a child that leaves a helper holding the pipe", LeaveAHelper, "llvmpipe", "", 20000},
        {"a child that would start a program", InheritedPipes, "pipes:", "", 20000},
        {"a child that answers raw bytes", Raw, "raw", "", 20000},
    };
    // What the log gets of Raw's name: printable, cut to a name's length.
    const std::string raw = ("llvm?[31mpipe???" + std::string(5000, 'x')).substr(0, host::detail::kGlNameMost);
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(pipe(g_helperRelease), 0);
        const auto start = std::chrono::steady_clock::now();
        host::detail::GlCheck check = host::detail::StartGlCheck(row.probe, row.boundMs);
        ASSERT_GT(check.pid, 0);
        struct stat pipeStat {};
        ASSERT_EQ(fstat(check.fd, &pipeStat), 0);
        EXPECT_TRUE(fcntl(check.fd, F_GETFD) & FD_CLOEXEC) << "the game's end of the pipe passes to its children";
        std::string note;
        const std::string name = host::detail::FinishGlCheck(&check, &note);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        close(g_helperRelease[1]);
        close(g_helperRelease[0]);
        if (std::string(row.name) == "pipes:") {
            EXPECT_EQ(name.find(" " + std::to_string(pipeStat.st_ino)), std::string::npos)
                << "the child's end of the pipe passes to the programs it starts";
        } else {
            EXPECT_EQ(name, std::string(row.name) == "raw" ? raw : row.name);
        }
        EXPECT_EQ(note, row.note);
        // Not waiting out the bound where the child answered, nor much
        // beyond it where it hung (the hanging child would take for ever).
        const bool hangs = *row.note != 0;
        EXPECT_LT(seconds, hangs ? row.boundMs / 1000.0 + 5.0 : row.boundMs / 2000.0);
        EXPECT_EQ(check.pid, -1);
        EXPECT_EQ(check.fd, -1);
    }
}

}  // namespace
