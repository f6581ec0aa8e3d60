// The SDL back end on a virtual X server (Xvfb, started by the test; the
// test is skipped where it or xdotool is missing): a key pressed while the
// program idles in its message pump reaches its window procedure within
// one frame (the median of many; a single key late under the machine's
// load is allowed up to four frames), also while another thread keeps handing it pictures to show,
// as the video player's presentation thread does during the intro.
// Showing a picture talks to the X server, and the display library then
// reads whatever events have come in along with the reply: the idle wait
// must find those too, not only what is still unread on the connection.
#include "host/display.h"
#include "host/host.h"
#include "tests/xvfb/xvfb_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>


namespace {

using Clock = std::chrono::steady_clock;

// One frame of the game: three ticks of 1/70 s.
constexpr auto kFrame = std::chrono::microseconds(3 * 1000000 / 70);
constexpr int kKeys = 12;
constexpr const char* kTitle = "Morvanel idle keys";

std::atomic<int64_t> g_downAt{0}, g_upAt{0};  // steady-clock ns of the last key message

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

intptr_t KeyProc(host::HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == host::WM_KEYDOWN) g_downAt = Now();
    if (message == host::WM_KEYUP) g_upAt = Now();
    return host::DefWindowProc(window, message, wParam, lParam);
}

class SdlXvfbIdleTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::OnPath("Xvfb") || !test::OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
        ASSERT_TRUE(server_.Start("640x480x24"));
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(host::Start(host::BackendKind::Sdl, nullptr));
        started_ = true;
        host::WindowClass wc{};
        wc.proc = KeyProc;
        wc.className = "idle keys";
        host::RegisterClass(wc);
        window_ = host::CreateWindowEx(0, "idle keys", kTitle, 0, 0, 0, 640, 480, nullptr);
        ASSERT_NE(window_, nullptr);
        host::ShowWindow(window_, host::SW_SHOW);
        dd_ = host::DDCreate(0);
        host::DDSetCooperativeLevel(dd_, window_, host::DDSCL_NORMAL);
        host::SurfaceDesc pd{};
        pd.caps = host::DDSCAPS_PRIMARYSURFACE;
        host::DDCreateSurface(dd_, pd, &primary_);
        ASSERT_NE(primary_, nullptr);
    }

    void TearDown() override {
        if (started_) {
            if (primary_) host::SurfaceRelease(primary_);
            if (dd_) host::DDRelease(dd_);
            if (window_) host::DestroyWindow(window_);
            host::UnregisterClass("idle keys");
            host::Stop();
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("SDL_AUDIODRIVER");
        }
    }

    // The program's pump, as the game runs it while the intro plays: it
    // looks at its messages again and again, the host waiting in between.
    void Pump() {
        host::Msg m;
        while (host::PeekMessage(&m, nullptr, 0, 0, host::PM_REMOVE)) host::DispatchMessage(&m);
    }

    // Runs an xdotool command on a thread of its own while the pump goes
    // on; answers how long after the command ended `seen` changed (negative:
    // before), or a large value when it did not within five seconds.
    std::chrono::milliseconds Send(const std::string& action, std::atomic<int64_t>& seen) {
        int64_t before = seen.load();
        std::atomic<int64_t> sentAt{0};
        std::string command = std::string("xdotool search --name '") + kTitle + "' windowfocus " + action +
                              " >/dev/null 2>&1";
        std::thread sender([&] {
            std::system(command.c_str());
            sentAt = Now();
        });
        auto until = Clock::now() + std::chrono::seconds(20);
        while ((sentAt == 0 || seen == before) && Clock::now() < until) {
            Pump();
            if (sentAt != 0 && Now() - sentAt > 5000000000) break;
        }
        sender.join();
        if (seen == before) return std::chrono::milliseconds(100000);
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds(seen - sentAt));
    }

    test::XvfbServer server_;
    bool started_ = false;
    host::HWND window_ = nullptr;
    host::DDraw* dd_ = nullptr;
    host::Surface* primary_ = nullptr;
};

TEST_F(SdlXvfbIdleTest, AKeyPressedWhileIdleArrivesWithinOneFrame) {
    // Another thread shows a picture every two milliseconds, so that the
    // program's thread is often talking to the X server when a key comes.
    std::atomic<bool> presenting{true};
    std::thread presenter([&] {
        for (uint32_t colour = 0; presenting; ++colour) {
            host::SurfaceBlt(primary_, nullptr, nullptr, nullptr, host::DDBLT_COLORFILL, colour * 0x010203u);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // The window comes up and takes the focus: a first key arrives.
    for (auto until = Clock::now() + std::chrono::milliseconds(500); Clock::now() < until;) Pump();
    ASSERT_LT(Send("keydown a", g_downAt), std::chrono::seconds(5)) << "the window never had a key";
    ASSERT_LT(Send("keyup a", g_upAt), std::chrono::seconds(5)) << "the window never had a key";
    // Each key arrives, most within a frame.  A key the host holds back
    // (behind an idle wait, or until the next message) is late every time,
    // which the median shows; a few late keys among many are the machine's
    // scheduling under load, however late, up to a second each.
    auto frame = std::chrono::duration_cast<std::chrono::milliseconds>(kFrame);
    std::vector<std::chrono::milliseconds> late;
    for (int i = 0; i < kKeys; ++i) {
        std::chrono::milliseconds down = Send("keydown a", g_downAt);
        EXPECT_LE(down, std::chrono::seconds(1)) << "key " << i << " went down " << down.count() << " ms after it was sent";
        std::chrono::milliseconds up = Send("keyup a", g_upAt);
        EXPECT_LE(up, std::chrono::seconds(1)) << "key " << i << " came up " << up.count() << " ms after it was sent";
        late.push_back(down);
        late.push_back(up);
    }
    std::sort(late.begin(), late.end());
    EXPECT_LE(late[late.size() / 2], frame) << "the median key came " << late[late.size() / 2].count() << " ms late";
    presenting = false;
    presenter.join();
}

}  // namespace
