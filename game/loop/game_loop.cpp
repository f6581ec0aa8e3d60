// The game loop: one frame after another on the frame timer, the world
// updated unless the menu or the briefing pauses it, the frame drawn and
// presented, and the keys the loop owns (quit prompt, screenshots, quick
// save and load).  Around it, the front end and a mission's begin and leave.
#include "game/loop/game_loop.h"

#include "ai/managers.h"
#include "engine3d/dqx_front.h"
#include "engine3d/dqx_fx.h"
#include "engine3d/dqx_obj.h"
#include "engine3d/dqx_view.h"
#include "game/world/character_anim.h"
#include "game/world/dqx_allies.h"
#include "game/frontend/dqx_briefing.h"
#include "game/loop/dqx_controls.h"
#include "game/world/dqx_doors.h"
#include "game/world/dqx_drains.h"
#include "game/missions/dqx_events.h"
#include "game/missions/dqx_load.h"
#include "game/frontend/dqx_menu.h"
#include "game/missions/dqx_messages.h"
#include "game/world/dqx_objects.h"
#include "game/frontend/dqx_overlay.h"
#include "game/world/dqx_points.h"
#include "game/saves/dqx_save.h"
#include "game/frontend/dqx_savepage.h"
#include "game/missions/dqx_stats.h"
#include "game/world/dqx_targets.h"
#include "game/world/dqx_tendrils.h"
#include "game/frontend/dqx_text.h"
#include "game/world/dqx_weapons.h"
#include "game/records/game_state.h"
#include "game/missions/mission_rules.h"
#include "game/saves/player_settings.h"
#include "game/world/room_lamps.h"
#include "media/sfx.h"
#include "media/sfx_music.h"
#include "platform/display/blit.h"
#include "platform/display/ddraw.h"
#include "platform/display/drawtables.h"
#include "platform/display/picture.h"
#include "platform/display/screen.h"
#include "platform/display/toolkit.h"
#include "platform/errors.h"
#include "platform/input.h"
#include "platform/resfile.h"
#include "platform/settings.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "render/d3d_display.h"

#include <cstdio>
#include <cstdlib>

int32_t GameLoopState = kLoopPlay;
int32_t OverlayFlags = 0;
GameStateRecord GameState{};
FrameTimer GameTimer;
int32_t BriefingStep = 0;

namespace {

// The timer's minimum: a frame ends once more than 2 ticks have passed.
constexpr int32_t kMinimumTicks = 2;
constexpr int32_t kMaximumStep = 4;
constexpr int32_t kFastFactor = 8;
constexpr int32_t kMapZoomOne = 65536;  // 1.0 in 16.16
constexpr int kQuitPromptText = 167;
constexpr uint8_t kQuitGrey = 180;
constexpr int kQuickSaveText = 136;
constexpr int kScreenshotFailedText = 242;
constexpr int kAutosaveSlot = 1;
constexpr int kQuickSlot = 0;

// An autosave that could not be written is told once no briefing page waits
// in the next mission: the page would hide the notice's seconds.
bool AutosaveFailed = false;

bool KeyHit(int scanCode) {
    return CurrentKeyboard && CurrentKeyboard->KeyHit(scanCode);
}

// With MORVANEL_TRACE and MORVANEL_TRACE_HERO, each frame of play tells
// where the hero stands and the way it looks (its model's forward axis in
// the ground plane, 32768 long), then where the camera stands, for a driver
// that plays the game from outside by what it sees.
void TraceHero(const CharacterRecord* hero) {
    static const bool on = std::getenv("MORVANEL_TRACE") && std::getenv("MORVANEL_TRACE_HERO");
    if (!on || !hero) return;
    Mat3 m{};
    if (hero->model <= 0 || Get_ObjMatrix(hero->model, &m) < 0) m = {};
    char line[128];
    std::snprintf(line, sizeof line, "Hero %d %d %d %d %d %d %d", int(CurrentRoomIndex), int(hero->position.x),
                  int(hero->position.y), int(hero->position.z), int(m.m[0]), int(m.m[6]), int(CharacterLife(hero)));
    RunTrace(line);
    // Where the camera stands, the movement mode and the frame step (ticks)
    // the world moved by: what the player's view and the hero's moves are
    // measured against.  Then its axes (side, up, forward as the matrix's
    // columns, Q15) and the view's focal factors and centre: a test finds
    // on the screen where a point of the world is drawn.
    Vec3 camera{};
    if (Get_ObjPos(0, &camera) < 0) camera = {};
    Mat3 axes{};
    if (Get_ObjMatrix(0, &axes) < 0) axes = {};
    char view[256];
    std::snprintf(view, sizeof view, "Camera %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d",
                  int(camera.x), int(camera.y), int(camera.z), int(CameraMode), int(GameTimer.DeltaUnits),
                  int(axes.m[0]), int(axes.m[1]), int(axes.m[2]), int(axes.m[3]), int(axes.m[4]), int(axes.m[5]),
                  int(axes.m[6]), int(axes.m[7]), int(axes.m[8]), int(g_View.focalX), int(g_View.focalY),
                  int(g_View.centreX), int(g_View.centreY));
    RunTrace(view);
}

// With MORVANEL_TRACE and MORVANEL_TRACE_CAMERA, each frame of play tells
// where the camera stands, for a test that checks from outside that it
// stays in the room.
void TraceCamera() {
    static const bool on = std::getenv("MORVANEL_TRACE") && std::getenv("MORVANEL_TRACE_CAMERA");
    if (!on) return;
    Vec3 camera{};
    if (Get_ObjPos(0, &camera) < 0) return;
    char line[96];
    std::snprintf(line, sizeof line, "Camera %d %d %d %d", int(CurrentRoomIndex), int(camera.x), int(camera.y),
                  int(camera.z));
    RunTrace(line);
}

// With MORVANEL_TRACE and MORVANEL_TRACE_CHARACTERS, each frame of play
// tells, for each other character whose definition places it in the
// current room, its name, where it stands and the way its model looks (as
// the hero's line), with the frame's step in ticks: a test follows a
// character's turns from outside.
void TraceCharacters(const CharacterRecord* hero) {
    static const bool on = std::getenv("MORVANEL_TRACE") && std::getenv("MORVANEL_TRACE_CHARACTERS");
    if (!on || !CharacterTable) return;
    for (int i = 0; i < kCharacterSlots; ++i) {
        const CharacterRecord& c = CharacterTable[i];
        if (&c == hero || !c.present || !c.def || c.def->room != CurrentRoomIndex || c.model <= 0) continue;
        Mat3 m{};
        if (Get_ObjMatrix(c.model, &m) < 0) continue;
        char line[160];
        std::snprintf(line, sizeof line, "Character %.31s %d %d %d %d %d", c.def->name, int(c.position.x),
                      int(c.position.z), int(m.m[0]), int(m.m[6]), int(GameTimer.DeltaUnits));
        RunTrace(line);
    }
}

// With MORVANEL_TRACE and MORVANEL_TRACE_FRAMES, each frame of the loop,
// paused or not, tells its number once it is presented: a driver sending
// keys to a real window waits on these, so that a slow machine still shows
// each press for the frames it was meant to last.
void TraceFrame() {
    static const bool on = std::getenv("MORVANEL_TRACE") && std::getenv("MORVANEL_TRACE_FRAMES");
    static uint64_t frames = 0;
    if (!on) return;
    char line[48];
    std::snprintf(line, sizeof line, "Frame %llu", static_cast<unsigned long long>(++frames));
    RunTrace(line);
}

bool KeyDown(int scanCode) {
    return CurrentKeyboard && (CurrentKeyboard->keyStates[scanCode] & 0x80);
}

void StartLoop() {
    FrameTimerInit(&GameTimer, kTicksPerSecond);
    GameState.mapZoom = kMapZoomOne;
    RefreshHeroPoint();
    if (CharacterRecord* hero = HeroRecord()) hero->controls = 0;
    if (CurrentKeyboard) CurrentKeyboard->Reset();
    GameState.menuPage = 0;
    FirstMission = 0;
    if (ProgramDisplay.ApplyDisplayOptions) ProgramDisplay.ApplyDisplayOptions();
}

// The menu fully open or the briefing waiting: the world stands still,
// also a pending room change.
bool Paused() {
    return GameState.menuSlide == 1 || BriefingStep == 2;
}

// A pending room change counts down by the frame step and happens at 0.
void CountDownRoomChange() {
    if (GameState.pendingRoomTicks == 0) return;
    int32_t left = int32_t(GameState.pendingRoomTicks) - GameTimer.DeltaUnits;
    if (left <= 0) {
        ChangeRoom(GameState.pendingRoom);
        GameState.pendingRoomTicks = 0;
    } else {
        GameState.pendingRoomTicks = uint8_t(left);
    }
}

// The question in grey at half the screen's height.  Asked from play it
// is centred on the screen; asked from the menu, whose panel stays under
// the shade, it is centred in the page's half (right of the screen's
// centre), so that it does not run across the rule between the panel's
// two halves.
void DrawQuitQuestion() {
    const char* text = MenuTexts[kQuitPromptText];
    const int y = int(ScreenState.height) / 2;
    const int page = int(ScreenState.width / 2);
    if (GameState.menuSlide == 0) DrawCentredText(text, y, kQuitGrey, kQuitGrey, kQuitGrey);
    else DrawTextCentredIn(text, page, ScreenState.clipRight, y, kQuitGrey, kQuitGrey, kQuitGrey);
}

// The whole screen shaded by the checkerboard fill, the question over it;
// Y or O leaves the game, N goes back to it, any other key leaves the
// question on the screen.
void QuitPrompt(bool frameLocked) {
    if (GameLoopState != kLoopQuitPrompt) return;
    if (frameLocked) {
        if (ActivePrimTable.StippleRect) ActivePrimTable.StippleRect(0, 0, 639, 478, 0);
        DrawQuitQuestion();
    }
    if (KeyHit(kScanY) || KeyHit(kScanO)) GameLoopState = kLoopLeave;
    else if (KeyHit(kScanN)) GameLoopState = kLoopPlay;
}

// A screenshot is taken without a word; one that could not be written (a
// folder the game may not write in) says so, or the player would go on
// believing it was kept.
void ScreenshotKeys() {
    // Both keys are asked, so that neither keeps a stale press for later.
    bool print = KeyHit(kScanPrint);
    bool p = KeyHit(kScanP);
    if ((print || p) && !SaveScreenshot("spindrel")) ShowStatusMessage(MenuTexts[kScreenshotFailedText]);
}

// F5 saves while nothing holds the hero: neither a special state (dying,
// held by a scene, scripted: each forbids the quick save) nor an event's
// hold on it.  F4 loads at any time.  Each notice tells what happened: a
// save that failed says so, a load says it loaded, found no quick save, or
// (the read's own notice) was refused.  A failed autosave is told here too.
void QuickSaveKeys(CharacterRecord* hero) {
    if (KeyHit(kScanF5) && hero && hero->special == 0 && hero->lock == 0) {
        const int saved = WriteSaveGame(kQuickSlot, "Quick save");
        ShowStatusMessage(MenuTexts[saved ? kQuickSaveText : kSaveFailedText]);
    }
    if (KeyHit(kScanF4)) LoadSlotForPlayer(kQuickSlot, kNoQuickSaveText);
    if (AutosaveFailed && BriefingStep != kBriefingWaiting) {
        AutosaveFailed = false;
        ShowStatusMessage(MenuTexts[kSaveFailedText]);
    }
}

// The frame's scene drawn, or, when nothing of it would be seen, only its
// places brought up to date: the effects flying meanwhile find their
// targets by them.
void DrawOrPlaceScene(bool hidden) {
    if (!hidden) RenderFrame();
    else if (GameState.framesToSkip == 0) Update_SubtreeTransforms(0);
}

void PresentOrSkip() {
    if (GameState.framesToSkip == 0) PresentHook();
    else --GameState.framesToSkip;
}

// A requested mission starts once no voice or subtitle runs; leaving a
// mission below 21 writes the autosave first.
void ChangeMission(int subtitlesIdle) {
    if (GameState.nextMissionRequest == 0 || !subtitlesIdle) return;
    if (MissionEndsWithTextPage(MissionNumber)) {
        ShowTextPage(MissionTextPage(MissionNumber));
    } else {
        char name[kMenuTextBytes + 16];
        std::snprintf(name, sizeof name, "Vantilers-%s", GetMissionName());
        // A failed write leaves the slot's previous save; the player is told.
        AutosaveFailed = WriteSaveGame(kAutosaveSlot, name) == 0;
    }
    GoToMission(GameState.nextMissionRequest, 0);
    GameState.nextMissionRequest = 0;
}

// Odd lines (1, 3, 5 ... to the clip bottom) black, for the interleaved
// display option, into the locked frame.
void InterleaveFrame() {
    if (!(DisplayOptions & 2) || GameState.framesToSkip != 0 || !ActivePrimTable.HSpan) return;
    for (int32_t y = 1; y <= ScreenState.clipBottom; y += 2) ActivePrimTable.HSpan(0, y, int32_t(ScreenState.width), 0);
}

}  // namespace

void ApplyFrameStep(FrameTimer* timer, bool fast) {
    if (timer->DeltaUnits < 1) {
        // A restarted timer measures 0: the frame still moves by one tick.
        timer->DeltaUnits = 1;
        timer->DoubleDelta = 2;
        timer->HalfDelta = 1;
    } else if (fast) {
        timer->DeltaUnits *= kFastFactor;
        timer->DoubleDelta = timer->DeltaUnits * 2;
        timer->HalfDelta = timer->DeltaUnits / 2;
    } else if (timer->DeltaUnits > kMaximumStep) {
        timer->DeltaUnits = kMaximumStep;
        timer->Delta = float(kMaximumStep);
        timer->DoubleDelta = kMaximumStep * 2;
        timer->HalfDelta = kMaximumStep / 2;
    }
}

void PaceFrame() {
    GameTimer.Minimum = kMinimumTicks;
    FrameTimerTick(&GameTimer);
    ApplyFrameStep(&GameTimer, KeyDown(kScanBackspace));
}

void RenderFrame() {
    if (GameState.framesToSkip != 0) return;
    PlaceCameraLamp();
    // The 3D layer draws into its own back buffer before the frame is
    // locked; the software renderer into the locked frame.
    Draw_Scene(0, g_SoftwareDisplay ? reinterpret_cast<uint16_t*>(ScreenState.frameBuffer) : nullptr);
    if (ScreenState.flags2 & kScreen2Locked) InterleaveFrame();
}

void PresentScene() {
    VideoDriver* driver = CurrentVideoDriver;
    if (!g_SoftwareDisplay) RenderFrame();
    const bool locked = driver && driver->Lock(driver) != nullptr;
    if (g_SoftwareDisplay && locked) RenderFrame();
    if (!g_SoftwareDisplay && locked) InterleaveFrame();
    if (driver) driver->Unlock(driver);
    PresentOrSkip();
}

namespace {

// The hero's death check of the world update: a death begun whose
// animation is not playing (no death code yet, not faded past half) is
// started again; and a hero whose life ran out without a hit (the enemy
// manager's contact damage lowers the life and starts no death) dies here
// by the rule of a hit, at life 0 or less in no special state, so a held
// hero dies once it is let go.
bool HeroDeathDue(const CharacterRecord* hero) {
    if (hero->dying && (hero->currentAnim < 21 || hero->currentAnim > 23) && hero->opacity > 128) return true;
    const CharacterDef* def = hero->def;
    return def && def->life <= 0 && hero->special == 0 && !def->dying && !hero->dying;
}

}  // namespace

void UpdateWorld(CharacterRecord* hero) {
    if (hero && HeroDeathDue(hero)) StartCharacterDeath(hero);
    SFX_Update();
    HandlePlayerControls(hero);
    UpdateHeroMovement(hero);
    UpdateCharacters();
    if (EmEnabled) EM_UpdateStrategyMission();
    UpdateAllies();
    UpdateCharacterVisibility();
    AnimateObjects();
    AnimateDoors();
    UpdateThrownObjects();
    UpdateWeapons();
    UpdateDrains();
    UpdateTendrils(0);
    RunEvents(0);
    TraceHero(hero);
    TraceCamera();
    TraceCharacters(hero);
}

void GameLoop() {
    RunTrace("GameLoop");
    StartLoop();
    VideoDriver* driver = CurrentVideoDriver;
    do {
        CharacterRecord* hero = HeroRecord();
        SFX_UpdateMusic();
        SFX_UpdateStreams();
        Update_Effects();
        PaceFrame();
        // The open menu's keys are read first: an Escape that starts the
        // menu's close uncovers the world in this very frame.
        const bool paused = Paused();
        if (paused) {
            PauseMenu();
            OverlayFlags &= ~1;
        }
        // Under an open menu that covers the screen none of the world would
        // be seen: it is not drawn.  Decided after the frame's keys, so that
        // every frame in which any of the world shows draws it.
        const bool worldHidden = MenuHidesWorld();
        if (!g_SoftwareDisplay) DrawOrPlaceScene(worldHidden);
        if (!paused) {
            CountDownRoomChange();
            UpdateWorld(hero);
            OverlayFlags |= 1;
        }
        // A frame that cannot be locked is not drawn into; its keys still
        // count.
        const bool locked = driver->Lock(driver) != nullptr;
        if (g_SoftwareDisplay && locked) DrawOrPlaceScene(worldHidden);
        // The 3D layer's frame was drawn before the lock: its odd lines are
        // blanked now.
        if (!g_SoftwareDisplay && locked) InterleaveFrame();
        UpdateMessages();
        if (locked) DrawOverlay(OverlayFlags);
        QuitPrompt(locked);
        ScreenshotKeys();
        driver->Unlock(driver);
        // A room or mission the menu asked for changes only now, with the
        // frame no longer drawn into.
        RunMenuRequest();
        UseObject(hero, 1);
        QuickSaveKeys(hero);
        int subtitlesIdle = UpdateSubtitles();
        if (subtitlesIdle && GameLoopState == kLoopFinished) {
            ShowEndScreen();
            return;
        }
        PresentOrSkip();
        TraceFrame();
        PumpMessages();
        ChangeMission(subtitlesIdle);
    } while (GameLoopState != kLoopLeave);
    FrameTimerClearHiRes(&GameTimer);
}

void OpenMenu(int page) {
    SFX_Play(-1, ".\\smp\\effets\\menu.wav", 0, 255, 0);
    switch (GameState.menuSlide) {
    case 0:  // closed: starts opening
        GameState.menuDirection = -1;
        GameState.menuSlide = 50;
        break;
    case 1:  // open: starts closing
        GameState.menuDirection = 1;
        GameState.menuSlide = 2;
        break;
    case 2:  // closing jumps almost to its end
        GameState.menuSlide = 59;
        break;
    default:  // sliding: left as it is
        break;
    }
    GameState.menuPage = uint8_t(page);
}

void ShowEndScreen() {
    RunTrace("ShowEndScreen");
    CreditsState = 21;
    CreditsPage();
    CurrentResArchive = VoiceResArchive;
    char name[32];
    std::snprintf(name, sizeof name, ".\\info\\%cend.jpg", LanguageLetter);
    Picture* picture = LoadPicture(name, 1);
    FrameTimerTick(&GameTimer);
    FrameTimerTick(&GameTimer);
    VideoDriver* driver = CurrentVideoDriver;
    do {
        PumpMessages();
        if (CurrentKeyboard) CurrentKeyboard->Update();
        FrameTimerTick(&GameTimer);
        if (driver->Lock(driver)) {
            if (picture && picture->pixels) ActiveBlitTable.modes[2](0, 0, picture);
            else if (ActivePrimTable.ClearScreen) ActivePrimTable.ClearScreen();
            CreditsPage();
            driver->Unlock(driver);
        }
        PresentHook();
        SFX_UpdateStreams();
    } while (!KeyDown(kScanEscape));
    if (picture) FreePictureRecord(picture);
    WaitMs(2000);
    CurrentResArchive = MainResArchive;
}

void OpenFrontEnd() {
    RunTrace("OpenFrontEnd");
    LoadMenuGraphics();
    OpenOverlayFonts();
    OpenOverlayCounters();
    JoystickDriver* joystick = CurrentJoystick;
    if (joystick && joystick->Acquire()) {
        // Buttons: fire, use, jump, side-step; the stick: forward, back,
        // turn left, turn right.
        static const int kButtonBindings[4] = {6, 7, 10, 18};
        for (int i = 0; i < 4; ++i) joystick->buttonKeys[i] = PlayerKeyBindings[kButtonBindings[i]].scanCode;
        joystick->yKeys[0] = PlayerKeyBindings[0].scanCode;
        joystick->yKeys[1] = PlayerKeyBindings[1].scanCode;
        joystick->xKeys[0] = PlayerKeyBindings[3].scanCode;
        joystick->xKeys[1] = PlayerKeyBindings[2].scanCode;
    }
}

void CloseFrontEnd() {
    RunTrace("CloseFrontEnd");
    if (CurrentJoystick) CurrentJoystick->Unacquire();
    CloseOverlayFonts();
    CloseOverlayCounters();
}

// The run's first mission opened from its records, started in its start
// room, the camera at the room's start.
void BeginMission(int missionNumber) {
    RunTrace("BeginMission");
    OpenMission(missionNumber, 0);
    StartMission(0);
    PlaceCameraAtRoomStart();
    RefreshHeroPoint();
}

// The last mission's play clock stopped and everything it loaded freed.
void LeaveMission() {
    RunTrace("LeaveMission");
    StopMissionClock();
    if (MissionPtr) CloseMission();
}

