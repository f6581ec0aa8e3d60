/*
 * Puts the program's globals back to the values a fresh process starts with, so that each
 * in-process run begins clean; RunWinMain then tells WinMain's own return apart from an exit
 * raised through host::ProcessExit.
 */
#include "program_state.h"

#include "game/records/game_state.h"
#include "host/host.h"
#include "platform/display/ddraw.h"
#include "platform/errors.h"
#include "platform/input.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "program/winmain.h"
#include "test_archives.h"

#include <cstdlib>

namespace test {

void ResetProgramState() {
    FatalText[0] = 0;
    MainWindow = nullptr;
    AppActive = 0;
    WindowHook = nullptr;
    CurrentKeyboard = nullptr;
    CurrentJoystick = nullptr;
    CurrentVideoDriver = nullptr;
    MouseState = MouseRecord{{0, 0}, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    g_SoundOn = 1;
    SavedDirectory[0] = 0;
    ScreenSaverWasOn = false;
    // Freed before it is cleared; std::free on a null pointer does nothing, so a second reset is
    // harmless.
    std::free(WorkBuffer);
    WorkBuffer = nullptr;
    EngineConfig.DevicesStarted = 0;
    FreeArchives();
    ResourceMode = 0;
    // The game loop's state, as a fresh process starts it.
    GameLoopState = kLoopPlay;
    GameState = GameStateRecord{};
    OverlayFlags = 0;
    BriefingStep = 0;
}

int RunWinMain(const char* commandLine) {
    try {
        static int instance;
        // The 1000 offset separates a normal return from a ProcessExit code: a return of 0 gives
        // 1000, while a ProcessExit with code 1 gives 1.
        return 1000 + WinMain(&instance, nullptr, commandLine, host::SW_SHOWDEFAULT);
    } catch (const host::ProcessExit& e) {
        return e.code;
    }
}

}  // namespace test
