// What the SDL back end's window shows beyond the frames the game draws,
// read back from dumps of a virtual X server the test starts (skipped where
// Xvfb, xdotool, xwd or xlogo is missing):
//   - a window that loses its picture while the game waits in the
//     background (another window put over it and taken away, or the window
//     taken off the screen and put back, as a window manager minimises and
//     restores it) shows the last frame again, though the game draws
//     nothing;
//   - full screen shows the whole 640 x 480 picture, scaled to the screen
//     with its shape kept, with a window manager and without one;
//   - with no SDL variable set, behind a server with no graphics card (its
//     OpenGL rasterises on the processor), the processor scales the
//     pictures into the window and the OpenGL library never enters the
//     program's process.
#include "tests/live_run.h"
#include "tests/play_steps.h"
#include "tests/xvfb/xvfb_server.h"
#include "tests/xvfb/xwd_file.h"
#include "tools/kit/demo_pictures.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using test::LiveOptions;
using test::LiveRun;
using test::play::kFrame;

// The most a dump may differ from what it must show, per channel of 255 on
// average: the same frame shown again does not differ at all; the logo, a
// JPEG shown at 16 bits and scaled by the window's renderer, is held to
// what tests/xvfb/xwd_match.cpp allows it in a window.
constexpr double kSameFrameLimit = 2.0;
constexpr double kLogoLimit = 10.0;
// The longest the window is waited for to show what it must.
constexpr auto kShowSeconds = std::chrono::seconds(20);

// Runs a shell command with its output sent to `out` (or nowhere); true
// when it ended with 0.
bool Shell(const std::string& command, const std::string& out = "/dev/null") {
    return std::system((command + " >" + out + " 2>/dev/null").c_str()) == 0;
}

// Asks `done` every tenth of a second until it answers true, for `seconds`
// at most; its last answer.
bool WaitFor(std::chrono::seconds seconds, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + seconds;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// Another program on the X server (a window manager, another window),
// started for the test and ended with it.
class XClient {
public:
    explicit XClient(std::vector<std::string> argv) {
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = 0;
    }
    ~XClient() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;
    bool Started() const { return pid_ > 0; }

private:
    pid_t pid_ = 0;
};

bool ToolsPresent() {
    for (const char* tool : {"Xvfb", "xdotool", "xwd", "xlogo"})
        if (!test::OnPath(tool)) return false;
    return true;
}

// The mean difference per channel of two dumps of the same size; 255 when
// their sizes differ.
double Difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.empty() || a.size() != b.size()) return 255;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16}) sum += std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF));
    return sum / (double(a.size()) * 3.0);
}

// The mean difference per channel between a dump of the screen and the
// 640 x 480 logo scaled to fill it with its shape kept, in its middle: each
// fourth pixel of each fourth row of the logo against the screen's pixel
// at its centre.
double LogoOnScreen(const std::vector<uint32_t>& screen, int width, int height, const kit::Image& logo) {
    const double scale = std::min(width / double(logo.width), height / double(logo.height));
    const double left = (width - logo.width * scale) / 2, top = (height - logo.height * scale) / 2;
    double sum = 0;
    long compared = 0;
    for (int y = 0; y < logo.height; y += 4)
        for (int x = 0; x < logo.width; x += 4, ++compared) {
            const int sx = int(left + (x + 0.5) * scale), sy = int(top + (y + 0.5) * scale);
            const uint32_t p = screen[size_t(sy) * size_t(width) + size_t(sx)];
            const uint8_t* want = logo.pixels.data() + (size_t(y) * logo.width + x) * 3;
            sum += std::abs(int((p >> 16) & 0xFF) - want[0]) + std::abs(int((p >> 8) & 0xFF) - want[1]) +
                   std::abs(int(p & 0xFF) - want[2]);
        }
    return sum / (3.0 * double(compared));
}

// --- the last frame shown again ---------------------------------------------

struct RedrawCase {
    const char* name;
    const test::Program* program;
    bool unmapped;  // the window taken off the screen and put back, else another window over it and away
};

const RedrawCase kRedrawCases[] = {
    {"GameSoftUncovered", &test::kGameSoft, false},
    {"GameSoftRestored", &test::kGameSoft, true},
    {"GameD3DUncovered", &test::kGameD3D, false},
};

void PrintTo(const RedrawCase& c, std::ostream* out) {
    *out << c.name;
}

class WindowRedrawTest : public ::testing::TestWithParam<RedrawCase> {};

TEST_P(WindowRedrawTest, ShowsTheLastFrameAgainInTheBackground) {
    if (!ToolsPresent()) GTEST_SKIP() << "Xvfb, xdotool, xwd or xlogo is not installed";
    const RedrawCase& c = GetParam();
    test::XvfbServer server;
    ASSERT_TRUE(server.Start("1024x768x24"));
    LiveRun run(*c.program, "", 180, LiveOptions{.window = true, .windowed = true});
    ASSERT_TRUE(run.Running());
    ASSERT_TRUE(run.RunUntil("GameLoop", 4000 * kFrame, 0));
    run.Run(10 * kFrame);
    const std::string game = run.WindowId();
    ASSERT_FALSE(game.empty());
    // The game has the focus; then a small window beside it (the game's
    // 640 x 480 window stands in the screen's middle) takes it, and the
    // game, in the background, waits in its message pump and draws nothing.
    ASSERT_TRUE(Shell("xdotool windowfocus --sync " + game));
    run.Run(5 * kFrame);
    XClient other({"xlogo", "-geometry", "100x100+0+0", "-bg", "red"});
    ASSERT_TRUE(other.Started());
    const std::string found = (run.dir / "other.txt").string();
    ASSERT_TRUE(Shell("xdotool search --sync --class xlogo", found));
    std::string cover = test::play::Slurp(found);
    cover = cover.substr(0, cover.find('\n'));
    ASSERT_TRUE(Shell("xdotool windowfocus --sync " + cover));
    bool still = false;
    for (int tries = 0; tries < 10 && !still && run.Running(); ++tries) {
        const uint64_t frames = run.LoopFrames();
        run.Run(kFrame);  // waits some seconds for a frame that does not come
        still = run.LoopFrames() == frames;
    }
    ASSERT_TRUE(still) << "the game went on drawing in the background";
    ASSERT_TRUE(run.Snapshot("before"));
    std::vector<uint32_t> before, after;
    int w = 0, h = 0;
    ASSERT_TRUE(test::ReadXwd(run.SnapshotPath("before"), &before, &w, &h));

    // The window loses its picture: the X server keeps none for it.
    if (c.unmapped) {
        ASSERT_TRUE(Shell("xdotool windowunmap --sync " + game + " windowmap --sync " + game));
    } else {
        ASSERT_TRUE(Shell("xdotool windowmove --sync " + cover + " 0 0 windowsize --sync " + cover + " 1024 768"));
        ASSERT_TRUE(Shell("xdotool windowsize --sync " + cover + " 100 100"));
    }
    double difference = 255;
    WaitFor(kShowSeconds, [&] {
        if (run.Snapshot("after") && test::ReadXwd(run.SnapshotPath("after"), &after, &w, &h))
            difference = Difference(before, after);
        return difference < kSameFrameLimit;
    });
    std::printf("%s: the window's dump differs from the last frame by %.2f a channel\n", c.name, difference);
    EXPECT_LT(difference, kSameFrameLimit) << "the window does not show the last frame again";
}

INSTANTIATE_TEST_SUITE_P(Lost, WindowRedrawTest, ::testing::ValuesIn(kRedrawCases),
                         [](const ::testing::TestParamInfo<RedrawCase>& info) { return info.param.name; });

// --- full screen ----------------------------------------------------------------

struct FullScreenCase {
    const char* name;
    const test::Program* program;
    const char* windowManager;  // nullptr: none
};

const FullScreenCase kFullScreenCases[] = {
    {"GameSoft", &test::kGameSoft, nullptr},
    {"GameSoftWithAWindowManager", &test::kGameSoft, "matchbox-window-manager"},
    {"GameD3D", &test::kGameD3D, nullptr},
};

void PrintTo(const FullScreenCase& c, std::ostream* out) {
    *out << c.name;
}

class FullScreenTest : public ::testing::TestWithParam<FullScreenCase> {};

TEST_P(FullScreenTest, ShowsTheWholePictureScaledToTheScreen) {
    if (!ToolsPresent()) GTEST_SKIP() << "Xvfb, xdotool, xwd or xlogo is not installed";
    const FullScreenCase& c = GetParam();
    if (c.windowManager && !test::OnPath(c.windowManager)) GTEST_SKIP() << c.windowManager << " is not installed";
    // A screen wider than the picture's 4:3: the picture, 960 x 720, stands
    // in its middle.
    test::XvfbServer server;
    ASSERT_TRUE(server.Start("1280x720x24"));
    std::unique_ptr<XClient> windowManager;
    if (c.windowManager) {
        windowManager = std::make_unique<XClient>(std::vector<std::string>{c.windowManager});
        ASSERT_TRUE(windowManager->Started());
        // It has taken the screen once it answers for its desktops.
        ASSERT_TRUE(WaitFor(kShowSeconds, [] { return Shell("xdotool get_desktop"); }));
    }
    LiveRun run(*c.program, "", 120, LiveOptions{.window = true, .windowed = false});
    ASSERT_TRUE(run.Running());
    ASSERT_TRUE(run.RunUntil("ShowPicture", 4000 * kFrame, 0));
    // The logo stays up four seconds: the screen is dumped until it shows
    // it, or the intro or the game takes its place.
    const kit::Image logo = kit::DemoLogo();
    const std::filesystem::path dump = run.dir / "screen.xwd";
    double best = 255;
    auto logoUp = [&] { return run.Steps("MOVIE_Play").empty() && run.Steps("LoadPlayerSettings").empty(); };
    while (best >= kLogoLimit && logoUp() && run.Running()) {
        std::vector<uint32_t> screen;
        int w = 0, h = 0;
        if (Shell("xwd -root -silent", dump.string()) && test::ReadXwd(dump, &screen, &w, &h))
            best = std::min(best, LogoOnScreen(screen, w, h, logo));
        run.Run(kFrame / 4);
    }
    std::printf("%s: the screen differs from the logo scaled into it by %.2f a channel\n", c.name, best);
    EXPECT_LT(best, kLogoLimit) << "the screen does not show the whole logo";
}

INSTANTIATE_TEST_SUITE_P(Screens, FullScreenTest, ::testing::ValuesIn(kFullScreenCases),
                         [](const ::testing::TestParamInfo<FullScreenCase>& info) { return info.param.name; });

// --- the processor path --------------------------------------------------------

// The graphics libraries mapped into a process: the OpenGL and its
// dispatch, a rasteriser's driver and the compiler it loads.
std::vector<std::string> GraphicsLibraries(pid_t pid) {
    std::vector<std::string> found;
    const std::string maps = test::play::Slurp("/proc/" + std::to_string(pid) + "/maps");
    for (const char* name : {"/libGL.so", "/libGLX", "/libEGL.so", "/libOpenGL", "/libglapi", "_dri.so", "/libgallium",
                             "/libLLVM"}) {
        const size_t at = maps.find(name);
        if (at == std::string::npos) continue;
        const size_t from = maps.rfind(' ', at) + 1, to = maps.find('\n', at);
        found.push_back(maps.substr(from, to - from));
    }
    return found;
}

class ProcessorPathTest : public ::testing::TestWithParam<const test::Program*> {};

TEST_P(ProcessorPathTest, KeepsTheOpenGLOutOfTheProcess) {
    if (!ToolsPresent()) GTEST_SKIP() << "Xvfb, xdotool, xwd or xlogo is not installed";
    test::XvfbServer server;
    ASSERT_TRUE(server.Start("1024x768x24"));
    LiveRun run(*GetParam(), "", 120, LiveOptions{.window = true, .windowed = true});
    ASSERT_TRUE(run.Running());
    // The window is open and shows the logo, then the game's frames.
    ASSERT_TRUE(run.RunUntil("ShowPicture", 4000 * kFrame, 0));
    std::vector<std::string> mapped = GraphicsLibraries(run.Pid());
    EXPECT_TRUE(mapped.empty()) << "with the logo: " << testing::PrintToString(mapped);
    ASSERT_TRUE(run.RunUntil("GameLoop", 4000 * kFrame, 0));
    run.Run(20 * kFrame);
    mapped = GraphicsLibraries(run.Pid());
    EXPECT_TRUE(mapped.empty()) << "in the game: " << testing::PrintToString(mapped);
    const std::string log = test::play::Slurp(run.dir / "debug.txt");
    EXPECT_NE(log.find("Display: the processor scales the pictures into the window ("), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Programs, ProcessorPathTest, ::testing::Values(&test::kGameSoft, &test::kGameD3D),
                         [](const ::testing::TestParamInfo<const test::Program*>& info) {
                             return std::string(info.param == &test::kGameSoft ? "GameSoft" : "GameD3D");
                         });

}  // namespace
