// The program's spine, run in this process on the headless host.
#include "host/headless/headless.h"
#include "media/snd_layer.h"
#include "platform/display/ddraw.h"
#include "platform/memory.h"
#include "render/d3d_display.h"
#include "platform/errors.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "program/winmain.h"
#include "program_state.h"
#include "test_archives.h"
#include "test_support.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Fixture for every spine test. SetUp runs the headless base first, then copies EngineConfig so
// that TearDown can put it back after resetting the program state. Each run finds the four empty
// archives and the demo's loose files in the test folder.
class SpineTest : public test::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // Tests change EngineConfig fields such as ControllerId, VideoConfig and SystemId, so the
        // copy keeps one test's changes from reaching the next.
        savedConfig_ = EngineConfig;
        ResetProgramState();
        // The four archives the program looks for, empty.
        std::vector<uint8_t> empty = test::Archive({});
        // The archives exist but hold no entries; the files this run needs are written as loose
        // files below.
        for (const char* name : {"game.res", "audio.res", "voice.res", "music.res"})
            WriteFile(name, std::string(empty.begin(), empty.end()));
        // The menu texts and the first mission, as loose files.
        for (const kit::NamedFile& f : test::DemoRunFiles())
            WriteFile(test::LoosePath(f.name), std::string(f.data.begin(), f.data.end()));
    }
    // Undoes SetUp in reverse order: the program state is reset before EngineConfig is restored,
    // and the base tears down last.
    void TearDown() override {
        ResetProgramState();
        EngineConfig = savedConfig_;
        HeadlessTest::TearDown();
    }
    static void ResetProgramState() { test::ResetProgramState(); }
    // Writes config.ini plus the registry values. The fatal-before-window test shows that
    // config.ini alone, without these values, ends the run with the settings box.
    void WriteSettings() {
        WriteFile("config.ini", "[Game]\nOption=0\n");
        WriteFile("registry.ini",
                  "[HKEY_LOCAL_MACHINE\\Software\\Vorn\\Morvanel\\Version]\nRevision=1\n"
                  "[HKEY_LOCAL_MACHINE\\Software\\Vorn\\Morvanel\\Audio]\nDisable=0\nDevice=0\n");
    }
    // Runs WinMain through the test support with a fixed command line and returns the result that
    // support reports.
    static int Run() { return test::RunWinMain("-ignored --words"); }
    EngineConfigRecord savedConfig_;
};

}  // namespace

TEST_F(SpineTest, NormalEndShowsNoBoxAndExitsWithZero) {
    WriteSettings();
    // Once the logo's four seconds are over: Escape opens the main menu;
    // once its panel has slid open, Up moves round to its last entry, Quit,
    // Enter raises the quit prompt and Y answers it.
    const uint8_t keys[] = {1, 0xC8, 0x1C, 0x15};
    // Press times come after the logo's four seconds, with gaps that let the menu panel open
    // before Up is pressed. Each key is released 100 later, so press and release pairs never
    // overlap: 5000 to 5100, then 5600 to 5700, and so on.
    const uint64_t at[] = {5000, 5600, 5800, 6100};
    for (int i = 0; i < 4; ++i) {
        host::headless::ScheduleKey(at[i], keys[i], true);
        host::headless::ScheduleKey(at[i] + 100, keys[i], false);
    }
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(host::headless::Boxes().empty());
    // The enemy manager's banner, then a line naming each game file this
    // folder lacks, and nothing else.
    std::istringstream debug(ReadFile("debug.txt"));
    std::string line;
    ASSERT_TRUE(std::getline(debug, line));
    EXPECT_EQ(line, "Spindrel I.A. Manager Version 2.05 RC7");
    while (std::getline(debug, line)) EXPECT_TRUE(line.ends_with("} missing")) << line;
    EXPECT_TRUE(Exists("player.ini"));
    // A normal end must leave the devices stopped, the work buffer freed and the window hidden.
    EXPECT_EQ(EngineConfig.DevicesStarted, 0);
    EXPECT_EQ(WorkBuffer, nullptr);
    EXPECT_FALSE(host::IsWindowVisible(MainWindow));
    EXPECT_GE(host::CursorCounter(), 0);  // hidden by the mouse start, shown again at the end
    EXPECT_EQ(std::string(EngineConfig.Identity), "app/x-vnd.Vorn.Morvanel");
    EXPECT_STREQ(host::GetWindowTitle(MainWindow), EngineConfig.Title);
}

TEST_F(SpineTest, FatalBeforeTheWindowEndsAfterItsBox) {
    WriteFile("config.ini", "[Game]\n");  // settings file but no registry values
    // A missing registry section is caught before any window exists, so MainWindow stays null and
    // the box and debug.txt carry the same text.
    EXPECT_EQ(Run(), 1);  // a fatal end fails the process
    ASSERT_EQ(host::headless::Boxes().size(), 1u);
    const auto& box = host::headless::Boxes()[0];
    EXPECT_EQ(box.text, "No settings found...\nPlease run setup program before.");
    EXPECT_EQ(box.flags, host::MB_ICONHAND);
    EXPECT_EQ(MainWindow, nullptr);
    EXPECT_EQ(ReadFile("debug.txt"), "No settings found...\nPlease run setup program before.\n");
}

TEST_F(SpineTest, FatalAfterTheWindowStopsDevicesAndRestoresTheDesktop) {
    WriteSettings();
    // Selects a controller the headless host cannot open, so the fatal end comes after the window
    // has been made.
    EngineConfig.ControllerId = 2;  // a joystick, and none can be opened
    EXPECT_EQ(Run(), 1);  // a fatal end fails the process
    ASSERT_EQ(host::headless::Boxes().size(), 1u);
    EXPECT_EQ(host::headless::Boxes()[0].text, "no joystick!");
    EXPECT_EQ(host::headless::Boxes()[0].flags, host::MB_ICONHAND);
    EXPECT_EQ(ReadFile("debug.txt"), "no joystick!\n");
    // The window was made before the failure and is hidden, not destroyed, by the fatal path; the
    // screen saver is active again.
    EXPECT_NE(MainWindow, nullptr);
    EXPECT_FALSE(host::IsWindowVisible(MainWindow));
    EXPECT_TRUE(host::GetScreenSaverActive());
}

namespace {

// Hook that turns any WM_CHAR into a fatal error. The "%%" prints one "%", so 'k' gives "Lost k
// during the run (100%)".
intptr_t FailOnCharacter(host::HWND, uint32_t message, uintptr_t wParam, intptr_t) {
    if (message == host::WM_CHAR) FatalError("Lost %c during the run (100%%)", int(wParam));
    return 0;
}

}  // namespace

TEST_F(SpineTest, FatalDuringTheRunStopsTheDevicesFirst) {
    WriteSettings();
    WindowHook = FailOnCharacter;
    // The character is queued at 20 so that it arrives once the main loop is pumping. The fatal
    // end therefore has to take down the sound layer, DirectDraw, the work buffer and the device
    // flag.
    host::headless::ScheduleMessage(20, host::WM_CHAR, 'k', 1);
    EXPECT_EQ(Run(), 1);  // a fatal end fails the process
    ASSERT_EQ(host::headless::Boxes().size(), 1u);
    EXPECT_EQ(host::headless::Boxes()[0].text, "Lost k during the run (100%)");
    EXPECT_EQ(host::headless::Boxes()[0].flags, host::MB_ICONHAND);
    EXPECT_EQ(ReadFile("debug.txt"), "Lost k during the run (100%)\n");
    EXPECT_EQ(EngineConfig.DevicesStarted, 0);
    EXPECT_EQ(WorkBuffer, nullptr);
    EXPECT_EQ(g_SndPrimary, nullptr);  // the sound layer closed
    EXPECT_FALSE(DDrawObjectExists());
    EXPECT_FALSE(host::IsWindowVisible(MainWindow));
}

TEST_F(SpineTest, SoundDeviceFailureRetryRunsSilent) {
    WriteSettings();
    ::setenv("MORVANEL_AUDIO", "none", 1);
    host::Stop();
    ASSERT_TRUE(host::Start(host::BackendKind::Headless, nullptr));
    ::unsetenv("MORVANEL_AUDIO");
    // The module file name and registry file are given again after the restart, here pointing at
    // the test folder.
    host::headless::SetModuleFileName(host::ToSystemPath((dir_ / "game-test").string()));
    host::SetRegistryFile((dir_ / "registry.ini").string());
    // Retry is the queued answer to the sound box. The run still shows just that one box and ends
    // with 0 and sound off.
    host::headless::QueueBoxAnswer(host::IDRETRY);
    host::headless::ScheduleClose(40);
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(host::headless::Boxes().size(), 1u);
    EXPECT_EQ(host::headless::Boxes()[0].text, "Couldn't initialize DirectSound!");
    EXPECT_EQ(g_SoundOn, 0);
}

TEST_F(SpineTest, CloseDuringTheRunEndsTheProcess) {
    WriteSettings();
    host::headless::SetScreenSize(800, 600);
    // A close at 25 ends the run normally. The pump count shows the loop kept running until then.
    host::headless::ScheduleClose(25);
    EXPECT_EQ(Run(), 0);
    EXPECT_GE(host::headless::PumpCount(), 25u);
    EXPECT_TRUE(host::headless::Boxes().empty());
    EXPECT_EQ(EngineConfig.DevicesStarted, 0);
    EXPECT_FALSE(host::IsWindowVisible(MainWindow));
    EXPECT_TRUE(host::GetScreenSaverActive());  // switched off during the run, back on at the end
    // The run changes the current directory; the end of the run must put back the test folder.
    EXPECT_EQ(std::filesystem::current_path(), dir_);
    host::Rect r;
    ASSERT_TRUE(host::GetClientRect(MainWindow, &r));
    EXPECT_EQ(r.right, 800);  // the window covers the whole screen
    EXPECT_EQ(r.bottom, 600);
}

TEST_F(SpineTest, ScreenSaverOffAtStartStaysOff) {
    WriteSettings();
    // The run must restore the screen saver setting it found, not switch it on regardless.
    host::SetScreenSaverActive(false);
    host::headless::ScheduleClose(10);
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(host::GetScreenSaverActive());
}

TEST_F(SpineTest, ClassRegistrationFailureReturnsMinusOne) {
    // Registers the class name that EngineConfig.Identity holds after a run, so the run's own
    // registration fails. Since the window never exists, no box appears.
    host::WindowClass taken{0, MainWindowProc, nullptr, nullptr, true, "app/x-vnd.Vorn.Morvanel"};
    ASSERT_TRUE(host::RegisterClass(taken));
    EXPECT_EQ(Run(), 1000 - 1);  // WinMain returns -1, with no box
    EXPECT_TRUE(host::headless::Boxes().empty());
    EXPECT_EQ(MainWindow, nullptr);
}

TEST_F(SpineTest, ProgramDirectoryBecomesCurrentAndIsRestored) {
    std::filesystem::create_directories(dir_ / "Bin");
    // The module path is Bin/game.exe; SetProgramDirectory makes its folder current and keeps the
    // old one in SavedDirectory.
    host::headless::SetModuleFileName(host::ToSystemPath((dir_ / "Bin" / "game.exe").string()));
    SetProgramDirectory(nullptr);
    EXPECT_EQ(std::filesystem::current_path(), dir_ / "Bin");
    EXPECT_EQ(host::ToNativePath(SavedDirectory), dir_.string());
    // RestoreSystem returns to the directory saved above.
    RestoreSystem();
    EXPECT_EQ(std::filesystem::current_path(), dir_);
}

TEST_F(SpineTest, DoubledBackslashBeforeTheNameGoesWithIt) {
    std::filesystem::create_directories(dir_ / "Bin");
    // The C++ literal "\\\\" is two backslashes. Both are removed along with the file name,
    // leaving Bin as the folder.
    host::headless::SetModuleFileName(host::ToSystemPath((dir_ / "Bin").string()) + "\\\\game.exe");
    SetProgramDirectory(nullptr);
    EXPECT_EQ(std::filesystem::current_path(), dir_ / "Bin");
    RestoreSystem();
}

namespace {

// A main window and the keyboard fed by messages, without the rest of the run.
class WindowTest : public SpineTest {
protected:
    // Sets Identity by hand, since no run has set it yet. CreateMainWindow returning 0 means the
    // window was made. The message keyboard is opened so that key messages reach CurrentKeyboard.
    void SetUp() override {
        SpineTest::SetUp();
        EngineConfig.Identity = "app/x-vnd.Vorn.Morvanel";
        ASSERT_EQ(CreateMainWindow(nullptr, nullptr, ""), 0);
        CurrentKeyboard = KbdWin32Create();
        CurrentKeyboard->Open();
    }
    void Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
        host::SendMessage(MainWindow, message, wParam, lParam);
    }
};

// Counts WM_CHAR messages seen by CountingHook; each test resets it.
intptr_t g_hooked = 0;
intptr_t CountingHook(host::HWND, uint32_t message, uintptr_t, intptr_t) {
    if (message == host::WM_CHAR) ++g_hooked;
    return 0;
}

}  // namespace

TEST_F(WindowTest, PumpStaysWhileInactiveUntilReactivated) {
    host::ShowWindow(MainWindow, host::SW_SHOWNORMAL);  // the window takes the focus
    PumpMessages();
    ASSERT_EQ(AppActive, 1);
    uint64_t now = host::headless::PumpCount();
    // Focus is lost at now + 1 and comes back at now + 60. PumpMessages has to keep pumping
    // through that gap, so the count reaches now + 60 and AppActive is 1 again.
    host::headless::ScheduleFocus(now + 1, false);
    host::headless::ScheduleFocus(now + 60, true);
    PumpMessages();
    EXPECT_EQ(AppActive, 1);
    EXPECT_GE(host::headless::PumpCount(), now + 60);
}

TEST_F(WindowTest, ActivationResetsTheKeyboard) {
    // Scan code 57 down sets its state byte to 0x80.
    Send(host::WM_KEYDOWN, ' ', host::MakeKeyLParam(57, false));
    ASSERT_EQ(CurrentKeyboard->keyStates[57], 0x80);
    // Gaining activation clears the key states and the last character but keeps the last scan
    // code; losing it clears AppActive.
    Send(host::WM_ACTIVATEAPP, 1, 0);
    EXPECT_EQ(CurrentKeyboard->keyStates[57], 0);
    EXPECT_EQ(CurrentKeyboard->lastChar, 0);
    EXPECT_EQ(CurrentKeyboard->lastScanCode, 57);  // the message driver keeps the last key
    EXPECT_EQ(AppActive, 1);
    Send(host::WM_ACTIVATEAPP, 0, 0);
    EXPECT_EQ(AppActive, 0);
}

TEST_F(WindowTest, KeyMessagesGiveScanCodesWithTheExtendedBit) {
    struct Case {
        uint8_t dik;
    } cases[] = {{0x9D}, {0xC8}, {0xD0}, {0xCB}, {0xCD}, {0x1D}, {0x01}};
    for (const Case& c : cases) {
        intptr_t lParam = host::MakeKeyLParam(c.dik, false);
        // MakeKeyLParam moves bit 0x80 of the code into the extended bit 24. The window procedure
        // must put it back, so the full code, 0x80 included, comes out as lastScanCode.
        EXPECT_EQ(((lParam >> 24) & 1) != 0, (c.dik & 0x80) != 0);
        Send(host::WM_KEYDOWN, 'x', lParam);
        EXPECT_EQ(CurrentKeyboard->lastScanCode, c.dik);
        EXPECT_EQ(CurrentKeyboard->keyStates[c.dik], 0x80) << int(c.dik);
        EXPECT_EQ(CurrentKeyboard->lastChar, 'x');
        Send(host::WM_KEYUP, 0, host::MakeKeyLParam(c.dik, true));
        EXPECT_EQ(CurrentKeyboard->keyStates[c.dik], 0);
    }
}

// KeyHit reports a press once: it returns 0 while the key stays down and 1 again only after a
// release and a new press.
TEST_F(WindowTest, HeldKeyIsHitOnceUntilReleased) {
    Send(host::WM_KEYDOWN, 0, host::MakeKeyLParam(57, false));
    EXPECT_EQ(CurrentKeyboard->KeyHit(57), 1);
    EXPECT_EQ(CurrentKeyboard->KeyHit(57), 0);
    Send(host::WM_KEYUP, 0, host::MakeKeyLParam(57, true));
    EXPECT_EQ(CurrentKeyboard->KeyHit(57), 0);
    Send(host::WM_KEYDOWN, 0, host::MakeKeyLParam(57, false));
    EXPECT_EQ(CurrentKeyboard->KeyHit(57), 1);
}

TEST_F(WindowTest, CharacterMessagesKeepTheLowByte) {
    // Only the low byte is kept: 0x1E9 becomes 0xE9.
    Send(host::WM_CHAR, 0x1E9, 0);
    EXPECT_EQ(CurrentKeyboard->lastChar, 0xE9);
    Send(host::WM_SYSCHAR, 'a', 0);
    EXPECT_EQ(CurrentKeyboard->lastChar, 'a');
    Send(host::WM_IME_CHAR, 'b', 0);
    EXPECT_EQ(CurrentKeyboard->lastChar, 'b');
}

TEST_F(WindowTest, MouseButtonsAndWheel) {
    Send(host::WM_LBUTTONDOWN, 0, 0);
    Send(host::WM_RBUTTONDOWN, 0, 0);
    Send(host::WM_MBUTTONDOWN, 0, 0);
    // Each button adds its own bit: with all three down the total is 7, and releasing the right
    // one leaves 5, so right is 2.
    EXPECT_EQ(MouseState.buttons, 7u);
    Send(host::WM_RBUTTONUP, 0, 0);
    EXPECT_EQ(MouseState.buttons, 5u);
    Send(host::WM_LBUTTONUP, 0, 0);
    Send(host::WM_MBUTTONUP, 0, 0);
    EXPECT_EQ(MouseState.buttons, 0u);

    // wParam holds the wheel delta, -240 as a signed 16-bit value, in its high word and the button
    // flags in its low word. -240 gives -2 notches; the wheel message also sets the buttons from
    // those flags, keeps them in keyFlags and sets bit 4 of flags.
    Send(host::WM_MOUSEWHEEL, (uintptr_t(uint16_t(int16_t(-240))) << 16) | host::MK_RBUTTON, 0);
    EXPECT_EQ(MouseState.wheelCount, -2);
    EXPECT_EQ(MouseState.buttons, 2u);
    EXPECT_EQ(MouseState.flags & 4, 4u);
    EXPECT_EQ(MouseState.keyFlags, int32_t(host::MK_RBUTTON));
    // A delta of 100 is less than one notch of 120, so the division gives 0; left plus middle give
    // 5.
    Send(host::WM_MOUSEWHEEL, (uintptr_t(100) << 16) | host::MK_LBUTTON | host::MK_MBUTTON, 0);
    EXPECT_EQ(MouseState.wheelCount, 0);  // truncated towards zero
    EXPECT_EQ(MouseState.buttons, 5u);
}

TEST_F(WindowTest, HookSeesEveryMessageFirst) {
    g_hooked = 0;
    WindowHook = CountingHook;
    // The hook returns 0 and the message still reaches the keyboard, so both the counter and
    // lastChar change.
    Send(host::WM_CHAR, 'q', 0);
    Send(host::WM_CHAR, 'r', 0);
    EXPECT_EQ(g_hooked, 2);
    EXPECT_EQ(CurrentKeyboard->lastChar, 'r');
}

TEST_F(WindowTest, MoveRefreshesTheClientRectangle) {
    // WM_MOVE reads the client rectangle again; the window fills the screen, so its right and
    // bottom equal the screen size.
    Send(host::WM_MOVE, 0, 0);
    EXPECT_EQ(MainClientRect.left, 0);
    EXPECT_EQ(MainClientRect.right, host::GetSystemMetrics(host::SM_CXSCREEN));
    EXPECT_EQ(MainClientRect.bottom, host::GetSystemMetrics(host::SM_CYSCREEN));
}

TEST_F(WindowTest, DestroyRestoresTheSystemAndPostsQuit) {
    host::ShowWindow(MainWindow, host::SW_SHOWNORMAL);
    // Hiding the cursor moves the counter to -1; WM_DESTROY must show it again, bringing the
    // counter back to 0.
    host::ShowCursor(false);
    Send(host::WM_DESTROY, 0, 0);
    EXPECT_FALSE(host::IsWindowVisible(MainWindow));
    EXPECT_EQ(host::CursorCounter(), 0);
    host::Msg msg;
    bool quit = false;
    while (!quit && host::PeekMessage(&msg, nullptr, 0, 0, host::PM_REMOVE)) quit = msg.message == host::WM_QUIT;
    EXPECT_TRUE(quit);
}

TEST_F(WindowTest, StopDevicesTwiceDoesNothingTheSecondTime) {
    StartDevices();
    // The started flag is set by hand before StopDevices runs.
    EngineConfig.DevicesStarted = 1;
    EXPECT_NE(WorkBuffer, nullptr);
    StopDevices();
    EXPECT_EQ(WorkBuffer, nullptr);
    EXPECT_EQ(EngineConfig.DevicesStarted, 0);
    // With the flag already 0, a second StopDevices leaves the state as it is.
    StopDevices();
    EXPECT_EQ(EngineConfig.DevicesStarted, 0);
    RestoreSystem();
    RestoreSystem();  // safe to repeat
}

namespace {

// The display driver's slots, wrapped to record which ran.
std::string g_calls;
// Copy of the real driver's slots. Each Rec wrapper logs its name and argument into g_calls, then
// forwards to this copy.
VideoDriver g_inner;
int RecSetMode(int n) {
    g_calls += "SetMode" + std::to_string(n) + " ";
    return g_inner.SetMode(n);
}
int RecSetModeNumber(int n) {
    g_calls += "SetModeNumber" + std::to_string(n) + " ";
    return g_inner.SetModeNumber(n);
}
int RecCreate(int n) {
    g_calls += "Create" + std::to_string(n) + " ";
    return g_inner.CreateBuffers(n);
}
void RecRelease() {
    g_calls += "ReleaseBuffers ";
    g_inner.ReleaseBuffers();
}

}  // namespace

TEST_F(SpineTest, ChangeDisplayModeTakesTheShortRoadOnlyForTheSameModeAndPages) {
    EngineConfig.VideoConfig |= 0x10;
    g_SoftwareDisplay = 1;
    DDrawInstall();
    // The display has to be open before its driver table can be copied.
    ASSERT_EQ(DisplayOpen(0), 1);
    g_inner = *CurrentVideoDriver;
    VideoDriver recording = g_inner;
    recording.SetMode = RecSetMode;
    recording.SetModeNumber = RecSetModeNumber;
    recording.CreateBuffers = RecCreate;
    recording.ReleaseBuffers = RecRelease;
    // ChangeDisplayMode now calls through the wrappers, while g_inner still holds the real slots.
    CurrentVideoDriver = &recording;
    g_calls.clear();

    EngineConfig.SystemId = 0;
    // With no pages created yet, only the mode number is set and one page is made.
    ChangeDisplayMode(3, 1);
    EXPECT_EQ(g_calls, "SetModeNumber3 Create1 ");  // no pages yet: nothing to release
    EXPECT_EQ(CurrentModeNumber, 3);

    g_calls.clear();
    // The same mode with the same page count calls SetMode only.
    ChangeDisplayMode(3, 1);
    EXPECT_EQ(g_calls, "SetMode3 ");

    g_calls.clear();
    // A different page count releases the pages, sets the mode number and creates the new count.
    ChangeDisplayMode(3, 2);
    EXPECT_EQ(g_calls, "ReleaseBuffers SetModeNumber3 Create2 ");

    g_calls.clear();
    EngineConfig.SystemId = 2;  // this platform id always rebuilds the pages
    ChangeDisplayMode(3, 2);
    EXPECT_EQ(g_calls, "ReleaseBuffers SetModeNumber3 Create2 ");

    g_calls.clear();
    // SetModeOnce calls SetMode only and leaves CurrentModeNumber at 0xFF.
    SetModeOnce(5);
    EXPECT_EQ(g_calls, "SetMode5 ");
    EXPECT_EQ(CurrentModeNumber, 0xFF);
    // Release was not wrapped, so this runs the real driver's slot; ModeList is then freed and
    // cleared.
    CurrentVideoDriver->Release();
    MemFree(ModeList);
    ModeList = nullptr;
}
