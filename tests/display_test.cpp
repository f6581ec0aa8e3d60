// The screen state, the display driver and its presentation, on the
// headless display.
#include "host/display.h"
#include "host/headless/headless.h"
#include "platform/display/ddraw.h"
#include "platform/display/drawtables.h"
#include "platform/display/gx_alloc.h"
#include "platform/display/screen.h"
#include "platform/errors.h"
#include "platform/settings.h"
#include "platform/utils.h"
#include "program/winmain.h"
#include "render/d3d_display.h"
#include "test_support.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The error codes are recorded in order. SetUp empties the list for each test.
std::vector<int> g_errors;
// Answers 1 for every error. The tests that install it see the display set-up carry on after each
// error.
int RecordError(int code, ErrorDetail) {
    g_errors.push_back(code);
    return 1;
}

// The fixture saves EngineConfig and opens the main window on the headless host before each test.
// Afterwards it releases the driver, frees the mode list and restores the config and the error
// hook.
class DisplayTest : public test::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // The config is saved before anything changes it, so TearDown can undo every test's
        // changes.
        saved_ = EngineConfig;
        ErrorHook = EngineErrorHook;
        FatalText[0] = 0;
        g_errors.clear();
        // Each test starts with the software display on. OpenFailureAndQuietOpen turns it off to
        // show DisplayOpen's other answer.
        g_SoftwareDisplay = 1;
        ScreenState = ScreenStateRecord{};
        EngineConfig.Identity = "app/x-vnd.Vorn.Morvanel";
        MainWindow = nullptr;
        // CreateMainWindow answers 0 when the window is made.
        ASSERT_EQ(CreateMainWindow(nullptr, nullptr, ""), 0);
    }
    void TearDown() override {
        // The driver is released before ModeList is freed and set to null.
        if (CurrentVideoDriver) CurrentVideoDriver->Release();
        CurrentVideoDriver = nullptr;
        MemFree(ModeList);
        ModeList = nullptr;
        EngineConfig = saved_;
        ErrorHook = EngineErrorHook;
        MainWindow = nullptr;
        AppActive = 0;
        HeadlessTest::TearDown();
    }
    void Open(bool windowed) {
        // Bit 0x10 of VideoConfig is what the tests set for a window and clear for full screen.
        if (windowed) EngineConfig.VideoConfig |= 0x10;
        else EngineConfig.VideoConfig &= ~0x10u;
        DDrawInstall();
        // DisplayOpen(0) answers 1 when the display opens.
        ASSERT_EQ(DisplayOpen(0), 1);
    }
    // The run body's set-up: 640 x 480 x 16 with the back page in display
    // memory, then the pages.
    void Start(bool windowed, int pages = 1) {
        Open(windowed);
        // FindMode answers a mode number and 0 when no mode matches.
        int mode = CurrentVideoDriver->FindMode(640, 480, 16);
        ASSERT_NE(mode, 0);
        // The flags are set before SetModeNumber, so the mode's set-up sees the back page in
        // display memory.
        ScreenState.flags |= kScreenBackInVideo | kScreenWaitVbl;
        CurrentVideoDriver->SetModeNumber(mode);
        CurrentVideoDriver->CreateBuffers(pages);
    }
    // Each call locks the drawing page and must be paired with Unlock. The 16-bit view suits the
    // 16-bit modes these tests use.
    uint16_t* Pixels() { return reinterpret_cast<uint16_t*>(CurrentVideoDriver->Lock(CurrentVideoDriver)); }
    void Unlock() { CurrentVideoDriver->Unlock(CurrentVideoDriver); }
    EngineConfigRecord saved_;
};

}  // namespace

TEST_F(DisplayTest, SeventyModesKeepSixtyThree) {
    // The host offers 70 modes. The list keeps 63, numbered 1 to 63, and record 63 is left zeroed
    // to end the list.
    host::headless::SetModeCount(70);
    Open(false);
    EXPECT_EQ(ModeCount, 63);
    for (int i = 0; i < 63; ++i) ASSERT_EQ(ModeList[i].number, i + 1);
    EXPECT_EQ(ModeList[63].number, 0);  // the list ends at record 63
    EXPECT_STREQ(DDrawDriver.name, "Primary Display Driver");
    // ListModes answers a list ended by number 0, which the caller frees with MemFree.
    ModeRecord* sixteen = CurrentVideoDriver->ListModes(16);
    int n = 0;
    while (sixteen[n].number) {
        EXPECT_EQ(sixteen[n].bits, 16);
        ++n;
    }
    // 21 of the 63 kept modes are 16-bit on the headless host.
    EXPECT_EQ(n, 21);
    MemFree(sixteen);
}

TEST_F(DisplayTest, FindModeInAWindowAnswersAnySize) {
    Open(true);
    // In a window, FindMode rewrites record 0 to the size asked and answers mode 1 for any size.
    EXPECT_EQ(CurrentVideoDriver->FindMode(640, 480, 16), 1);
    EXPECT_EQ(ModeList[0].width, 640);
    EXPECT_EQ(ModeList[0].height, 480);
    EXPECT_EQ(CurrentVideoDriver->FindMode(333, 222, 16), 1);
    EXPECT_EQ(ModeList[0].width, 333);
    EngineConfig.VideoConfig &= ~0x10u;
    EXPECT_EQ(CurrentVideoDriver->FindMode(334, 222, 16), 0);  // full screen: listed modes only
}

TEST_F(DisplayTest, SetupWindowSetsStyleAndLevelOnce) {
    Start(false);
    EXPECT_EQ(host::DDCooperativeLevel(DDrawObject()),
              host::DDSCL_EXCLUSIVE | host::DDSCL_FULLSCREEN | host::DDSCL_ALLOWREBOOT);
    EXPECT_EQ(host::GetWindowLong(MainWindow, host::GWL_STYLE), host::WS_POPUP);
    EXPECT_TRUE(host::headless::FullScreen());
    host::SetWindowLong(MainWindow, host::GWL_STYLE, host::WS_CAPTION);
    host::DDRestoreDisplayMode(DDrawObject());
    // The second set-up leaves the style as changed (WS_CAPTION) but applies the mode again.
    int again = CurrentVideoDriver->FindMode(800, 600, 16);
    CurrentVideoDriver->SetupWindow(again);
    EXPECT_EQ(host::GetWindowLong(MainWindow, host::GWL_STYLE), host::WS_CAPTION);  // not set twice
    EXPECT_TRUE(host::headless::FullScreen());                                     // the mode applied again
}

TEST_F(DisplayTest, WindowedStyleCentresTheWindow) {
    Start(true);
    EXPECT_EQ(host::GetWindowLong(MainWindow, host::GWL_STYLE),
              host::WS_CAPTION | host::WS_SYSMENU);  // shown, so the visible bit is the window's state
    EXPECT_TRUE(host::IsWindowVisible(MainWindow));
    EXPECT_EQ(host::DDCooperativeLevel(DDrawObject()), host::DDSCL_NORMAL);
    host::Rect r;
    host::GetClientRect(MainWindow, &r);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    EXPECT_FALSE(host::headless::FullScreen());
}

// A second Lock while the page is locked answers the same pointer. Unlock clears pages[1] and the
// locked flag, and the pitch is 640 × 2 = 1280.
TEST_F(DisplayTest, LockTwiceAnswersTheSamePage) {
    Start(false);
    uint16_t* a = Pixels();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ScreenState.flags2 & kScreen2Locked, kScreen2Locked);
    EXPECT_EQ(Pixels(), a);
    Unlock();
    EXPECT_EQ(ScreenState.pages[1], nullptr);
    EXPECT_EQ(ScreenState.flags2 & kScreen2Locked, 0);
    EXPECT_EQ(ScreenState.pitch, 1280u);
}

TEST_F(DisplayTest, PaddedDisplayMemoryPitchIsUsed) {
    host::headless::SetVideoPitchPadding(64);
    Start(false);
    // 1280 bytes of row plus the 64 bytes of padding give 1344.
    EXPECT_EQ(ScreenState.pitch, 1344u);  // the flip chain's own pitch
}

TEST_F(DisplayTest, FullScreenPresentsFiveSixFive) {
    Start(false);
    EXPECT_EQ(ScreenWhite, 0xFFFFu);
    EXPECT_EQ(ScreenState.redShift, 11);
    EXPECT_EQ(ScreenState.greenSize, 6);
    uint16_t* p = Pixels();
    p[0] = 0xF800;  // red
    p[1] = 0x07E0;  // green
    Unlock();
    uint64_t before = host::headless::PresentedFrames();
    PresentHook();
    EXPECT_EQ(host::headless::PresentedFrames(), before + 1);
    const auto& f = host::headless::LastFrame();
    EXPECT_EQ(f.format.greenMask, 0x07E0u);
    // The five red bits of 0xF800, all ones, present as 255 in the red channel.
    EXPECT_EQ(f.xrgb[0], 0xFF0000u);
    EXPECT_EQ(f.xrgb[1], 0x00FF00u);
    // After the flip the drawing page is the old front page.
    EXPECT_EQ(Pixels()[0], 0);
    Unlock();
}

TEST_F(DisplayTest, WindowedSixteenBitsPresentAsFiveFiveFive) {
    Start(true);
    EXPECT_EQ(ScreenWhite, 0x7FFFu);
    EXPECT_EQ(ScreenState.greenSize, 5);
    uint16_t* p = Pixels();
    p[0] = 0x7C00;  // red in 5-5-5
    p[640 + 1] = 0x03E0;
    Unlock();
    PresentHook();
    const auto& f = host::headless::LastFrame();
    ASSERT_EQ(f.width, 640);
    EXPECT_EQ(f.xrgb[0], 0xFF0000u);
    EXPECT_EQ(f.xrgb[640 + 1], 0x00FF00u);
    // The written pixel is still there after the present, unlike after the full-screen flip.
    EXPECT_EQ(Pixels()[0], 0x7C00);  // a windowed present leaves the back page as it was
    Unlock();
}

TEST_F(DisplayTest, ClearPagesLeavesBothPagesBlack) {
    Start(false);
    // Two presents fill both pages of the flip chain with 0x1234 before ClearPages runs. The check
    // then looks at each page through two more presents.
    for (int i = 0; i < 2; ++i) {
        uint16_t* p = Pixels();
        std::fill(p, p + 640 * 480, uint16_t(0x1234));
        Unlock();
        PresentHook();
    }
    ActivePrimTable.ClearPages();
    for (int i = 0; i < 2; ++i) {
        uint16_t* p = Pixels();
        EXPECT_EQ(std::count(p, p + 640 * 480, 0), 640 * 480);
        Unlock();
        PresentHook();
    }
}

TEST_F(DisplayTest, CopyPageAndTheRowCopyWithoutBlitHardware) {
    Start(true, 2);
    ASSERT_NE(DDrawPageSurface(2), nullptr);
    ScreenState.flags |= kScreenFrontPage;  // draw on page 0? no: use the pages by number
    ScreenState.flags &= ~kScreenFrontPage;
    uint16_t* p = Pixels();
    for (int i = 0; i < 640 * 480; ++i) p[i] = uint16_t(i);
    Unlock();
    // The arguments are the destination page and then the source page, as the comments on the
    // three calls show.
    ActivePrimTable.CopyPage(0, 0);  // page 1 onto itself
    p = Pixels();
    EXPECT_EQ(p[12345], 12345);
    Unlock();
    ActivePrimTable.CopyPage(2, 0);  // page 1 onto page 2
    // With blit hardware off, the copy back goes row by row. The pattern i is truncated to 16
    // bits, so the last pixel holds uint16_t(307199).
    host::headless::SetNoBltHardware(true);
    p = Pixels();
    std::fill(p, p + 640 * 480, uint16_t(0));
    Unlock();
    ActivePrimTable.CopyPage(0, 2);  // back, by rows
    p = Pixels();
    EXPECT_EQ(p[12345], 12345);
    EXPECT_EQ(p[640 * 480 - 1], uint16_t(640 * 480 - 1));
    Unlock();
}

TEST_F(DisplayTest, LostSurfaceIsRestoredOnActivation) {
    Start(false);
    host::headless::LoseSurfaces();
    // With the surfaces lost, Lock answers null until the activation message restores them.
    EXPECT_EQ(CurrentVideoDriver->Lock(CurrentVideoDriver), nullptr);
    host::SendMessage(MainWindow, host::WM_ACTIVATEAPP, 1, 0);
    EXPECT_NE(Pixels(), nullptr);
    Unlock();
}

TEST_F(DisplayTest, StillDrawingIsWaitedFor) {
    Start(false);
    // The host answers "still drawing" three times, and the lock must still end with a page.
    host::headless::InjectStillDrawing(3);
    EXPECT_NE(Pixels(), nullptr);
    Unlock();
}

TEST_F(DisplayTest, GeometryOfTheModes) {
    struct {
        int w, h, bits;
        uint8_t bytes;
        uint32_t aspect;
    } cases[] = {{640, 480, 15, 2, 17}, {800, 600, 24, 3, 17}, {320, 200, 8, 1, 21}, {640, 480, 32, 4, 17}};
    for (const auto& c : cases) {
        SetScreenGeometry(c.w, c.h, c.bits);
        EXPECT_EQ(ScreenState.bytesPerPixel, c.bytes);
        EXPECT_EQ(ScreenState.aspect, c.aspect);
        EXPECT_EQ(ScreenState.pitch, uint32_t(c.w) * c.bytes);
        EXPECT_EQ(ScreenState.frameSize, ScreenState.pitch * uint32_t(c.h));
        EXPECT_EQ(ScreenState.clipRight, c.w - 1);
        EXPECT_EQ(ScreenState.clipBottom, c.h - 1);
        EXPECT_EQ(ScreenState.clipLeft, 0);
    }
    // With flags 0x0A set beforehand, a 16-bit geometry must set kScreen2DisplayPage1 in flags2.
    ScreenState.flags = 0x0A;
    SetScreenGeometry(640, 480, 16);
    EXPECT_EQ(ScreenState.flags2 & kScreen2DisplayPage1, kScreen2DisplayPage1);
}

TEST_F(DisplayTest, DrawTablesByDepth) {
    ScreenState.bitsPerPixel = 16;
    ScreenState.bytesPerPixel = 2;
    ScreenState.redSize = ScreenState.greenSize = ScreenState.blueSize = 5;
    ScreenState.redShift = 10;
    ScreenState.greenShift = 5;
    SelectDrawTables();
    EXPECT_EQ(ScreenWhite, 0x7FFFu);
    // For 16 bits, the glyph routine is entry 1 of the blit table.
    EXPECT_EQ(GlyphBlit, ActiveBlitTable.modes[1]);
    ScreenState.bitsPerPixel = 8;
    ScreenState.bytesPerPixel = 1;
    SelectDrawTables();
    EXPECT_EQ(ScreenWhite, 0xFFu);
    ScreenState.bitsPerPixel = 12;
    // A depth with no draw table ends in FatalReturn, and FatalText names the depth.
    try {
        SelectDrawTables();
        FAIL() << "a 12-bit mode is refused";
    } catch (const FatalReturn&) {
        EXPECT_STREQ(FatalText, "Couldn't register video depth 12");
    }
}

TEST_F(DisplayTest, DisplaySetupInstallsThePageRoutines) {
    Start(false);
    EXPECT_EQ(ActivePrimTable.ClearPages, DDrawClearPages);
    EXPECT_EQ(ActivePrimTable.ClearScreen, DDrawClearBack);  // back page in display memory, full screen
    EXPECT_EQ(ActivePrimTable.FillRect, DDrawFillRect);
    // The rectangle's corners are inclusive: pixels 10 through 19 are filled and pixel 20 is not.
    ActivePrimTable.FillRect(10, 10, 19, 19, 0xFFFF);
    uint16_t* p = Pixels();
    EXPECT_EQ(p[10 * 640 + 10], 0xFFFF);
    EXPECT_EQ(p[19 * 640 + 19], 0xFFFF);
    EXPECT_EQ(p[20 * 640 + 20], 0);
    Unlock();
}

TEST_F(DisplayTest, EightBitPaletteShowsItsColours) {
    Open(false);
    int mode = CurrentVideoDriver->FindMode(640, 480, 8);
    ASSERT_NE(mode, 0);
    CurrentVideoDriver->SetModeNumber(mode);
    CurrentVideoDriver->CreateBuffers(1);
    EXPECT_EQ(ActivePrimTable.SetPalette, DDrawSetPaletteFullScreen);
    uint8_t rgb[3] = {10, 20, 30};
    ScreenState.flags |= kScreenWaitVbl;
    // Palette entry 1 gets 10, 20, 30, which show as 0x0A141E when a pixel holds index 1.
    ActivePrimTable.SetPalette(1, 1, rgb);
    uint8_t* p = CurrentVideoDriver->Lock(CurrentVideoDriver);
    ASSERT_NE(p, nullptr);
    p[5] = 1;
    Unlock();
    PresentHook();
    EXPECT_EQ(host::headless::LastFrame().xrgb[5], 0x0A141Eu);
}

TEST_F(DisplayTest, ErrorsOfBufferCreationLetItGoOn) {
    ErrorHook = RecordError;
    // The failures set here make buffer creation report codes 0x2101, 0x2102 and 0x2103 in that
    // order. Locking then answers null.
    host::headless::SetFailures(false, false, true, true, false);
    Start(false, 2);
    EXPECT_EQ(g_errors, (std::vector<int>{0x2101, 0x2102, 0x2103}));
    EXPECT_EQ(CurrentVideoDriver->Lock(CurrentVideoDriver), nullptr);  // drawing is skipped
    g_errors.clear();
    host::headless::SetFailures(false, true, false, false, false);
    // With only the second failure set, SetupWindow reports 0x2100.
    CurrentVideoDriver->SetupWindow(99);
    EXPECT_EQ(g_errors, (std::vector<int>{0x2100}));
}

TEST_F(DisplayTest, OpenFailureAndQuietOpen) {
    ErrorHook = RecordError;
    host::headless::SetFailures(true, false, false, false, false);
    DDrawInstall();
    // DisplayOpen(1) fails without reporting anything, while DisplayOpen(0) reports 0x2106.
    EXPECT_EQ(DisplayOpen(1), 0);
    EXPECT_TRUE(g_errors.empty());
    EXPECT_EQ(DisplayOpen(0), 0);
    EXPECT_EQ(g_errors, (std::vector<int>{0x2106}));
    g_SoftwareDisplay = 0;  // the 3D layer owns the display
    // With the software display off, DisplayOpen answers 1 even though the open failure is still
    // set.
    EXPECT_EQ(DisplayOpen(0), 1);
}

TEST_F(DisplayTest, ReleaseKeepsObjectsOthersStillHold) {
    // One extra reference is held elsewhere. The first Release drops the buffers but keeps the
    // object, and the second Release removes it.
    host::headless::SetExtraDisplayReferences(1);
    Start(false);
    CurrentVideoDriver->Release();
    EXPECT_TRUE(DDrawObjectExists());
    EXPECT_FALSE(DDrawBuffersExist());
    CurrentVideoDriver->Release();
    EXPECT_FALSE(DDrawObjectExists());
}

TEST_F(DisplayTest, VideoPoolSitsOnTheFrameBuffer) {
    Start(false);
    EXPECT_EQ(VideoPool.poolOn, 1u);
    // Bounded by the page under it, not by the whole display memory.
    EXPECT_EQ(VideoTotalMemory, 8u << 20);
    // The pool covers one page, lock pitch × 480 bytes, within the 8 MiB of display memory.
    EXPECT_EQ(VideoPool.size, uint32_t(DDrawLockPitch) * 480u);
    EXPECT_GE(DDrawLockPitch, 640 * 2);
    EngineConfig.MemoryAlignment = 1;
    VideoPool.Enable();
    VideoPool.Alloc(5);
    // With alignment 1, 5 bytes move the position to 8. Each 100-byte block then adds 100,
    // reaching 108 and then 208.
    EXPECT_EQ(VideoPool.position, 8u);
    VideoPool.Mark();
    VideoPool.Alloc(100);
    void* last = VideoPool.Alloc(100);
    VideoPool.Free(VideoPool.base);  // not the last block: nothing
    EXPECT_EQ(VideoPool.position, 208u);
    VideoPool.Free(last);
    EXPECT_EQ(VideoPool.position, 108u);
    // Release(-1) goes back to the mark set at 8.
    VideoPool.Release(-1);
    EXPECT_EQ(VideoPool.position, 8u);
    // A block of 1 MB or more ends on a 32-byte address.
    uintptr_t start = reinterpret_cast<uintptr_t>(VideoPool.base) + 8;
    // A 1 MiB block starting at offset 8 has its end rounded up to 32 bytes. That end passes the
    // pool size, and FatalText shows it against the size.
    uintptr_t end = (start + (1u << 20) + 31) & ~uintptr_t(31);
    EXPECT_THROW(VideoPool.Alloc(1u << 20), FatalReturn);
    char expected[64];
    std::snprintf(expected, sizeof expected, "gx_alloc.c:video_reserve %d/%u failed",
                  int(end - reinterpret_cast<uintptr_t>(VideoPool.base)), VideoPool.size);
    EXPECT_STREQ(FatalText, expected);
    // The whole page may be carved, a byte more may not.
    VideoPool.Release(0);
    EngineConfig.MemoryAlignment = 2;
    // After Release(0), a block the size of the whole pool starts at the base, and one more byte
    // is fatal.
    uint8_t* page = static_cast<uint8_t*>(VideoPool.Alloc(VideoPool.size));
    EXPECT_EQ(page, VideoPool.base);
    EXPECT_THROW(VideoPool.Alloc(1), FatalReturn);
}

TEST_F(DisplayTest, VideoPoolSizeNearTheWordLimitIsRefused) {
    Start(false);
    // Each alignment setting is tried with sizes of 0xFFFFFFFF and 0xFFFFFFFE. Both must be fatal
    // and leave the position at 0.
    for (uint8_t alignment : {0, 1, 2}) {
        EngineConfig.MemoryAlignment = alignment;
        VideoPool.Enable();
        FatalText[0] = 0;
        // Rounding 0xFFFFFFFF up must not wrap to a small block.
        EXPECT_THROW(VideoPool.Alloc(0xFFFFFFFFu), FatalReturn);
        EXPECT_NE(std::strstr(FatalText, "video_reserve"), nullptr);
        EXPECT_EQ(VideoPool.position, 0u);
        EXPECT_THROW(VideoPool.Alloc(0xFFFFFFFEu), FatalReturn);
    }
}

TEST(GxPoolLimit, BoundedByTheMemoryUnderThePage) {
    // The limit is the smaller of the memory and pitch × height. So 1280 × 480 = 614400 is under 8
    // MiB, and 4096 × 480 = 1966080 is capped at 1 MiB.
    EXPECT_EQ(GxPoolLimit(8u << 20, 1280, 480), 614400u);
    EXPECT_EQ(GxPoolLimit(1u << 20, 4096, 480), 1u << 20);
    // A zero or negative pitch gives 0.
    EXPECT_EQ(GxPoolLimit(8u << 20, 0, 480), 0u);
    EXPECT_EQ(GxPoolLimit(8u << 20, -1280, 480), 0u);
    // 0x10000 × 0x10000 is 2^32, which would be 0 in 32 bits, yet the answer stays at the whole
    // memory.
    EXPECT_EQ(GxPoolLimit(0xFFFFFFFFu, 0x10000, 0x10000), 0xFFFFFFFFu);  // the product does not wrap
}

TEST_F(DisplayTest, SavedPagesGoAndComeBack) {
    Start(true, 3);
    ASSERT_EQ(ScreenState.flags & kScreenBackInVideo, 0);  // a window keeps no back page in display memory
    uint16_t* p = Pixels();
    p[777] = 0x1F;
    Unlock();
    SaveToPage(0);  // the drawing page into page 2
    p = Pixels();
    p[777] = 0;
    Unlock();
    RestoreSavedPage(0);
    p = Pixels();
    EXPECT_EQ(p[777], 0x1F);
    Unlock();
}

TEST_F(DisplayTest, GdiTextLandsInsideItsWidthInItsColour) {
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The test is skipped when the system font is missing, since the drawn text depends on it.
    if (!std::filesystem::exists(font)) GTEST_SKIP() << "no system font";
    ASSERT_EQ(host::AddFontResource(host::ToSystemPath(font).c_str()), 1);
    Start(false);
    const uint8_t red[3] = {255, 0, 0};
    // With kGdiMeasure the call answers the width, while drawing answers 0.
    int width = DrawGdiText("Morvanel", 0, 0, red, 20, "DejaVu Sans", kGdiMeasure);
    EXPECT_GT(width, 40);
    EXPECT_EQ(DrawGdiText("Morvanel", 100, 50, red, 20, "DejaVu Sans", 0), 0);
    uint16_t* p = Pixels();
    int inside = 0, outside = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            uint16_t v = p[y * 640 + x];
            if (!v) continue;
            // Every lit pixel must be pure red in 5-6-5 and must lie inside the 20-row box
            // starting at 100, 50 that is as wide as measured.
            EXPECT_EQ(v, 0xF800) << x << "," << y;
            bool in = x >= 100 && x < 100 + width && y >= 50 && y < 70;
            (in ? inside : outside)++;
        }
    }
    Unlock();
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
    // The interlaced display doubles the drawing position, not the width.
    ScreenState.flags |= kScreenInterlaced;
    EXPECT_EQ(DrawGdiText("Morvanel", 0, 0, red, 20, "DejaVu Sans", kGdiMeasure), width);
    // A new height needs the new-font flag.
    EXPECT_EQ(DrawGdiText("Morvanel", 0, 0, red, 40, "DejaVu Sans", kGdiMeasure), width);
    EXPECT_GT(DrawGdiText("Morvanel", 0, 0, red, 40, "DejaVu Sans", kGdiMeasure | kGdiNewFont), width);
    // The fonts are cleared, so later tests start with none added.
    host::ClearFonts();
}

TEST_F(DisplayTest, FullScreenPresentReturnsWhenTheSurfaceStaysLost) {
    Start(false);
    host::headless::SetWrongModeOnRestore(true);  // restoring cannot bring it back
    host::headless::LoseSurfaces();
    PresentHook();  // one try, an activation, and back to the game
    host::headless::SetWrongModeOnRestore(false);
    host::SendMessage(MainWindow, host::WM_ACTIVATEAPP, 1, 0);
    uint64_t frames = host::headless::PresentedFrames();
    PresentHook();
    EXPECT_EQ(host::headless::PresentedFrames(), frames + 1);
}

TEST_F(DisplayTest, SeventhSavedPageWithoutTheBackPageInDisplayMemory) {
    // With SystemId 0 and a window, saved page 6 is page 7, the last of the seven made.
    EngineConfig.SystemId = 0;  // saved page n is page n + 1 here
    Start(true, 7);
    uint16_t* p = Pixels();
    p[3] = 0x1234;
    Unlock();
    SaveToPage(6);  // page 7
    p = Pixels();
    p[3] = 0;
    Unlock();
    RestoreSavedPage(6);
    p = Pixels();
    EXPECT_EQ(p[3], 0x1234);
    Unlock();
}

TEST_F(DisplayTest, KeptGdiContextIsGivenBackByTheNextCall) {
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(font)) GTEST_SKIP() << "no system font";
    ASSERT_EQ(host::AddFontResource(host::ToSystemPath(font).c_str()), 1);
    Start(false);
    const uint8_t white[3] = {255, 255, 255};
    // kGdiKeepDC keeps the context, and while it is kept Lock answers null.
    DrawGdiText("kept", 0, 0, white, 16, "DejaVu Sans", kGdiKeepDC);
    EXPECT_EQ(CurrentVideoDriver->Lock(CurrentVideoDriver), nullptr);  // the kept context holds the page
    // kGdiReuseDC with kGdiKeepDC uses the kept context and keeps it again. The next call, with
    // neither flag, gives it back.
    DrawGdiText("again", 0, 20, white, 16, "DejaVu Sans", kGdiReuseDC | kGdiKeepDC);
    DrawGdiText("fresh", 0, 40, white, 16, "DejaVu Sans", 0);
    EXPECT_NE(Pixels(), nullptr);  // given back
    Unlock();
    host::ClearFonts();
}

namespace {

// These counters are filled by the hooks below and zeroed before each case.
int g_modeApplied = 0, g_presented = 0;
bool g_minimizedWhilePresenting = false;
int CountModeApply() {
    ++g_modeApplied;
    return 1;
}
// Records whether the window was minimised at the moment of the present.
void CountPresent() {
    ++g_presented;
    g_minimizedWhilePresenting = host::IsIconic(MainWindow);
}

}  // namespace

// The home page opens in the program the registry names for web addresses;
// the game waits, minimised and off its exclusive level, until the browser
// closes, then comes back at the level it had and shows its frame again.
// Without a browser to start the launch is fatal.
TEST_F(DisplayTest, TheHomePageOpensInTheBrowserAndTheGameComesBackAfter) {
    // The browser stand-in writes the arguments it was given beside itself.
    // A "-" ends the path in the command, so its folder has none.
    char folder[] = "/tmp/browserXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::filesystem::path home = folder, browser = home / "web browser.sh", argsFile = home / "args.txt";
    std::ofstream(browser) << "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/args.txt\"\n";
    // owner_all includes execute, so the script can be started.
    std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
    // The hooks are saved here and restored at the end of the test.
    void (*const savedPresent)() = PresentHook;
    int (*const savedModeApply)() = ModeApplyHook;
    PresentHook = CountPresent;
    ModeApplyHook = CountModeApply;

    FatalText[0] = 0;
    // With no browser registered yet, the launch ends in FatalReturn.
    EXPECT_THROW(OpenHomePage(), FatalReturn);  // the registry names no browser yet
    EXPECT_STREQ(FatalText, "Cannot create cprocess");

    // The command quotes the path because "web browser.sh" has a space. What the script records is
    // compared below with the arguments the game gives.
    ASSERT_TRUE(host::RegSetString(host::RegRoot::ClassesRoot, "http\\shell\\open\\command", "",
                                   ("\"" + host::ToSystemPath(browser.string()) + "\" -- \"%1\"").c_str()));
    struct Case {
        const char* name;
        bool windowed;
        uint32_t level;  // the display's level before and after
    };
    const Case cases[] = {
        {"full screen", false, host::DDSCL_EXCLUSIVE | host::DDSCL_FULLSCREEN | host::DDSCL_ALLOWREBOOT},
        {"in a window", true, host::DDSCL_NORMAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.windowed);
        // The hooks are set again after Start, so the counts come from these hooks whatever the
        // set-up installed.
        PresentHook = CountPresent;
        ModeApplyHook = CountModeApply;
        // The newer display object is used when it exists, and the older one otherwise.
        ASSERT_EQ(host::DDCooperativeLevel(DDrawObject4() ? DDrawObject4() : DDrawObject()), c.level);
        std::filesystem::remove(argsFile);
        g_modeApplied = g_presented = 0;
        ASSERT_NE(Pixels(), nullptr);  // the game draws with the page locked
        int answer = 0;
        // A fatal end becomes a test failure that carries FatalText, and the loop goes on to the
        // next case.
        try {
            answer = OpenHomePage();
        } catch (const FatalReturn&) {
            ADD_FAILURE() << "fatal: " << FatalText;
        }
        EXPECT_EQ(answer, 1);
        std::stringstream args;
        args << std::ifstream(argsFile).rdbuf();
        EXPECT_EQ(args.str(), "-f file:///./url/Homepage.html\n");
        EXPECT_EQ(host::DDCooperativeLevel(DDrawObject4() ? DDrawObject4() : DDrawObject()), c.level);
        EXPECT_FALSE(host::IsIconic(MainWindow));
        EXPECT_TRUE(host::IsWindowVisible(MainWindow));
        // The mode is applied once and the frame is presented once, with the window no longer
        // minimised.
        EXPECT_EQ(g_modeApplied, 1);
        EXPECT_EQ(g_presented, 1);
        EXPECT_FALSE(g_minimizedWhilePresenting);
        EXPECT_TRUE(ScreenState.flags2 & kScreen2Locked);  // locked again for drawing
        Unlock();
        // The driver and mode list are released in each case, so the next Start opens a fresh
        // display.
        CurrentVideoDriver->Release();
        CurrentVideoDriver = nullptr;
        MemFree(ModeList);
        ModeList = nullptr;
    }
    PresentHook = savedPresent;
    ModeApplyHook = savedModeApply;
    std::filesystem::remove_all(home);
}
