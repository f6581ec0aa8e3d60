// The game loop under a menu whose panel covers the screen, with the real
// 3D engine and effects: the world is not drawn while nothing of it would
// be seen, and effects flying under the menu go on finding their targets
// meanwhile.  Both programs' paths: the 3D layer's (the scene drawn before
// the frame's lock) and the software renderer's (into the locked frame).
#include "fx_support.h"
#include "world_support.h"

#include "engine3d/dqx_view.h"
#include "game/frontend/dqx_menu.h"
#include "game/frontend/dqx_overlay.h"
#include "game/loop/game_loop.h"
#include "game/records/game_state.h"
#include "game/saves/player_settings.h"
#include "host/headless/headless.h"
#include "platform/display/ddraw.h"
#include "platform/display/picture.h"
#include "platform/display/screen.h"
#include "platform/input.h"
#include "platform/window.h"

#include <cstring>
#include <optional>
#include <vector>

namespace test {
namespace {

class CoveringMenuTest : public EffectsTest, public ::testing::WithParamInterface<uint8_t> {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        world_.emplace();
        savedScreen_ = ScreenState;
        savedDriver_ = CurrentVideoDriver;
        savedPresent_ = PresentHook;
        savedKeyboard_ = CurrentKeyboard;
        savedPanel_ = MenuPanelPicture;
        savedSoftware_ = g_SoftwareDisplay;
        // The clock runs as the loop reads it: a frame of 3 ticks is about
        // 43 ms.
        host::headless::SetAutoStep(100, 1000);
        SetScreenGeometry(640, 480, 16);
        ScreenState.pitch = 640 * 2;
        ScreenState.clipRight = 639;
        ScreenState.clipBottom = 479;
        memory_.assign(640 * 480 * 2, 0);
        driver_ = VideoDriver{};
        driver_.Lock = [](VideoDriver*) {
            ScreenState.frameBuffer = self_->memory_.data();
            ScreenState.flags2 |= kScreen2Locked;
            return ScreenState.frameBuffer;
        };
        driver_.Unlock = [](VideoDriver*) { ScreenState.flags2 &= uint8_t(~kScreen2Locked); };
        CurrentVideoDriver = &driver_;
        keys_ = KeyboardDriver{};
        keys_.Update = [] { return 1; };
        keys_.Reset = [] {};
        keys_.KeyHit = [](int) { return 0; };  // no key is pressed
        CurrentKeyboard = &keys_;
        // The console picture is as large as the screen: open, it covers all.
        panelPixels_.assign(640 * 480 * 2, 0x11);
        panel_ = Picture{640, 480, panelPixels_.data(), nullptr};
        MenuPanelPicture = &panel_;
        self_ = this;
        PresentHook = [] { self_->Presented(); };
        savedWalkHook_ = g_AfterWalkHook;
        g_AfterWalkHook = [] { ++self_->walks_[self_->frame_]; };
        g_SoftwareDisplay = GetParam();
        GameState = GameStateRecord{};
        GameState.menuSlide = kSlideOpen;
        GameState.menuDirection = -1;
        GameState.menuPage = kPageMain;
        GameLoopState = kLoopPlay;
        BriefingStep = 0;
        OverlayFlags = 0;
    }
    void TearDown() override {
        g_AfterWalkHook = savedWalkHook_;
        ScreenState = savedScreen_;
        CurrentVideoDriver = savedDriver_;
        PresentHook = savedPresent_;
        CurrentKeyboard = savedKeyboard_;
        MenuPanelPicture = savedPanel_;
        g_SoftwareDisplay = savedSoftware_;
        self_ = nullptr;
        world_.reset();
        EffectsTest::TearDown();
    }

    // Once a frame is presented: the loop is left after the last frame.
    void Presented() {
        if (++frame_ >= lastFrame_) GameLoopState = kLoopLeave;
        walks_.push_back(0);
    }
    void Run(int frames) {
        lastFrame_ = frames;
        walks_.assign(1, 0);
        GameLoop();
    }

    static inline CoveringMenuTest* self_ = nullptr;
    static inline KeyboardDriver keys_{};
    std::optional<GameWorldScope> world_;
    std::vector<uint8_t> memory_, panelPixels_;
    Picture panel_{};
    VideoDriver driver_{};
    int frame_ = 0, lastFrame_ = 0;
    std::vector<int> walks_;     // the scene's draws in each frame
    ScreenStateRecord savedScreen_{};
    VideoDriver* savedDriver_ = nullptr;
    void (*savedPresent_)() = nullptr;
    KeyboardDriver* savedKeyboard_ = nullptr;
    Picture* savedPanel_ = nullptr;
    uint8_t savedSoftware_ = 0;
    void (*savedWalkHook_)() = nullptr;
};

// A homing bolt fired just before the menu covered the screen flies on
// under it and hits the enemy it was fired at, the world never drawn: the
// scene's places are brought up to date each frame, as the effects find
// their targets by them.
TEST_P(CoveringMenuTest, EffectsFlyingUnderTheMenuFindTheirTargets) {
    kit::ClsSpec cls = Timing(15);
    cls.projectile = 1;
    PutSet(".\\fx\\bolt", SimpleSet(60, cls));
    PutCgs(".\\fx\\bolt.cgs", {{0, 0, "*", ".\\fx\\bolt"}});
    Vec3 from{0, 0, 0}, at{600, 0, 1200};
    const int bolt = Q3D_FXInit2(".\\fx\\bolt.cgs", &at, &from, &hero(), AtCharacter(&enemy()), 4);
    ASSERT_GE(bolt, 0);
    const int slot = InstanceSlots(bolt)[0];
    ClearCalls();
    Run(40);
    for (int f = 0; f < 40; ++f) ASSERT_EQ(walks_[size_t(f)], 0) << "the covered world was drawn in frame " << f;
    EXPECT_FALSE(g_EffectSlots[slot].inUse) << "the bolt still flies";
    ASSERT_EQ(Impacts().size(), 1u) << "the bolt never hit";
    EXPECT_EQ(Impacts()[0]->subject, &enemy());
    EXPECT_EQ(CallCount("HitCharacter"), 1);
}

INSTANTIATE_TEST_SUITE_P(Programs, CoveringMenuTest, ::testing::Values(uint8_t(0), uint8_t(1)),
                         [](const ::testing::TestParamInfo<uint8_t>& info) {
                             return info.param ? std::string("GameSoft") : std::string("GameD3D");
                         });

}  // namespace
}  // namespace test
