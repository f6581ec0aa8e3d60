// The menu page machine: the slide counter, the blinking tab, the page
// table, the main menu's choices, DrawMenuList (wrap, scroll, colours, no
// caption below two texts), the mission list's missions, the mission
// choice, the room jump by name, the level jump, and the room and mission
// changes held until the frame is unlocked.
#include "menu_support.h"

#include "game/frontend/dqx_briefing.h"
#include "game/frontend/dqx_journalpage.h"
#include "game/frontend/dqx_menu.h"
#include "game/frontend/dqx_savepage.h"
#include "game/frontend/dqx_subtitles.h"
#include "game/records/mission_records.h"
#include "mission_fixtures.h"
#include "world_support.h"
#include "game/saves/player_settings.h"
#include "platform/resfile.h"
#include "platform/step_log.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using test::GdiCall;

constexpr uint16_t kPanelColour = 0x0842;
// Tab i (page i + 1) is drawn in this colour + i.
constexpr uint16_t kTabColour = 0x7000;

class MenuPagesTest : public test::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        panelPixels_.assign(640 * 480, kPanelColour);
        panel_ = Picture{640, 480, reinterpret_cast<uint8_t*>(panelPixels_.data()), nullptr};
        tabPixels_.assign(6, std::vector<uint16_t>(88 * 40));
        tabs_.clear();
        for (int i = 0; i < 6; ++i) {
            std::fill(tabPixels_[size_t(i)].begin(), tabPixels_[size_t(i)].end(), uint16_t(kTabColour + i));
            tabs_.push_back(Picture{88, 40, reinterpret_cast<uint8_t*>(tabPixels_[size_t(i)].data()), nullptr});
        }
        tabSet_ = SpriteSet{tabs_.data(), 6, 0, 0, 0, 0};
        savedPanel_ = MenuPanelPicture, savedTabs_ = MenuTabSprites;
        world_.emplace();
        MenuPanelPicture = &panel_;
        MenuTabSprites = &tabSet_;
        GameState = GameStateRecord{};
        GameLoopState = kLoopPlay;
        GameTimer.DoubleDelta = 6;  // 3 ticks a frame
        MenuListScroll = kListTop;
        MenuPulse = 200;
        MenuBlink = 0;
        PendingMenuRequest = MenuRequest{};
        CreditsState = 0;
        LastSaveSlot = 0;
        heroes_.assign(kCharacterSlots, CharacterRecord{});
        CharacterTable = heroes_.data();
        files_ = CurrentFileTable ? *CurrentFileTable : FileTable{};
        files_.Exists = Exists;
        CurrentFileTable = &files_;
        existing_ = {};
        asked_.clear();
        MissionPtr = nullptr;
    }
    void TearDown() override {
        MenuPanelPicture = savedPanel_, MenuTabSprites = savedTabs_;
        world_.reset();
        PendingMenuRequest = MenuRequest{};
        CreditsState = 0;
        MenuTest::TearDown();
    }

    // The mission files that exist, by mission number.
    static int Exists(const char* name) {
        Self()->asked_.push_back(name);
        for (int m : Self()->existing_) {
            char wanted[32];
            std::snprintf(wanted, sizeof wanted, ".\\ms%d\\mission.mpl", m);
            if (std::string(name) == wanted) return 1;
        }
        return 0;
    }
    static MenuPagesTest* Self() { return static_cast<MenuPagesTest*>(current_); }

    // The menu fully open on the page.
    void OpenOn(uint8_t page, int32_t choice = 0) {
        GameState.menuSlide = kSlideOpen;
        GameState.menuDirection = -1;
        GameState.menuPage = page;
        GameState.menuChoice = choice;
    }
    // One frame of the menu with the keys pressed, the screen cleared first.
    int Frame(std::initializer_list<int> keys = {}) {
        std::fill(memory_.begin(), memory_.end(), 0);
        calls_.clear();
        for (int k : keys) Press(k);
        const int result = RunMenuPages();
        std::fill(std::begin(pressed_), std::end(pressed_), false);
        return result;
    }
    // The rows of column 10 where the panel's top edge lies (-1 when the
    // panel is not on the screen).
    int PanelTop() const {
        for (int y = 0; y < 480; ++y)
            if (Pixel(10, y) == kPanelColour) return y;
        return -1;
    }
    // The drawn text at (x, y), or "" when none.
    std::string TextAt(int x, int y) const {
        for (const GdiCall& c : Drawn())
            if (c.x == x && c.y == y) return c.text;
        return "";
    }

    std::vector<uint16_t> panelPixels_;
    std::vector<std::vector<uint16_t>> tabPixels_;
    std::vector<Picture> tabs_;
    Picture panel_{};
    SpriteSet tabSet_{};
    Picture* savedPanel_ = nullptr;
    SpriteSet* savedTabs_ = nullptr;
    std::vector<CharacterRecord> heroes_;
    FileTable files_{};
    std::vector<int> existing_;
    std::vector<std::string> asked_;
    std::optional<test::GameWorldScope> world_;
};

// The slide: while the counter is 2 or more it moves by direction x twice
// the frame step and the choice returns to 0; at 1 or less the panel is
// open (list scroll 48), past 60 the menu is closed that frame with
// nothing drawn; between, the panel stands 8 pixels lower per count above
// 1 and no page is drawn.
TEST_F(MenuPagesTest, SlideCounterRows) {
    struct Row {
        const char* name;
        int32_t slide, direction, doubleStep;
        int32_t slideAfter;
        int result;
        int panelTop;  // -1: not drawn
        bool pageDrawn;
        int32_t choiceAfter, scrollAfter;
    };
    const Row rows[] = {
        {"opening from 50", 50, -1, 6, 44, 1, 344, false, 0, 100},
        {"opening at 8", 8, -1, 6, 2, 1, 8, false, 0, 100},
        {"opening ends at 1 or less", 7, -1, 6, 1, 1, 0, true, 0, 48},
        {"opening lands on 1", 3, -1, 2, 1, 1, 0, true, 0, 48},
        {"fully open: no slide", 1, -1, 6, 1, 1, 0, true, 3, 100},
        {"closing from 2", 2, 1, 6, 8, 1, 56, false, 0, 100},
        {"closing reaches 60, still drawn", 54, 1, 6, 60, 1, 472, false, 0, 100},
        {"a step past 60 closes at once", 56, 1, 6, 0, 0, -1, false, 0, 100},
        {"Enter's 60 closes the next frame", 60, 1, 2, 0, 0, -1, false, 0, 100},
        {"Backspace's step: 50 to 2", 50, -1, 48, 2, 1, 8, false, 0, 100},
        {"Backspace's step opens from 49", 49, -1, 48, 1, 1, 0, true, 0, 48},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        OpenOn(kPageMain, 3);
        GameState.menuSlide = r.slide;
        GameState.menuDirection = r.direction;
        GameTimer.DoubleDelta = r.doubleStep;
        MenuListScroll = 100;
        EXPECT_EQ(Frame(), r.result);
        EXPECT_EQ(GameState.menuSlide, r.slideAfter);
        EXPECT_EQ(PanelTop(), r.panelTop);
        EXPECT_EQ(Find(MenuTexts[26]) != nullptr, r.pageDrawn);  // the main menu's title
        if (!r.pageDrawn) {
            EXPECT_TRUE(Drawn().empty());
        }
        EXPECT_EQ(GameState.menuChoice, r.choiceAfter);
        EXPECT_EQ(MenuListScroll, r.scrollAfter);
    }
}

// A whole opening and closing on the virtual clock: Escape's opener sets 50
// going down, the panel is open on the ninth frame; the closer sets 2 going
// up, and the menu is closed on the tenth.
TEST_F(MenuPagesTest, OpeningAndClosingTakeNineAndTenFrames) {
    OpenOn(kPageMain);
    GameState.menuSlide = 50;
    int frames = 0;
    while (GameState.menuSlide != kSlideOpen && frames < 100) Frame(), ++frames;
    EXPECT_EQ(frames, 9);
    GameState.menuSlide = 2;
    GameState.menuDirection = 1;
    frames = 0;
    int result = 1;
    while (result == 1 && frames < 100) result = Frame(), ++frames;
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(GameState.menuSlide, 0);
}

// The tab of a page 1 to 6 stands at y = page x 44 while the focus is in
// the page, and blinks with MenuBlink while the focus is on the tab column,
// which also shows caption line 1, text 173.
TEST_F(MenuPagesTest, TabBlinksWhileTheFocusIsOnTheTabs) {
    struct Row {
        uint8_t page;
        int32_t focus;
        uint8_t blink;
        bool tab, caption;
    };
    const Row rows[] = {
        {3, 0, 0, true, false}, {3, 0, 1, true, false}, {3, 1, 1, true, true}, {3, 1, 0, false, true},
        {1, 0, 0, true, false}, {6, 1, 1, true, true},  {13, 1, 1, false, false}, {16, 1, 1, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.page) * 100 + r.focus * 10 + r.blink);
        OpenOn(r.page);
        GameState.menuTabFocus = r.focus;
        MenuBlink = r.blink;
        Frame();
        for (int page = 1; page <= 6; ++page) {
            const bool shown = Pixel(10, page * 44 + 20) == uint32_t(kTabColour + page - 1);
            EXPECT_EQ(shown, r.tab && page == r.page) << page;
        }
        const GdiCall* caption = Find(MenuTexts[173]);
        EXPECT_EQ(caption != nullptr, r.caption);
        if (caption) {
            EXPECT_EQ(caption->y, 479 - 32);
        }
    }
}

// Every page's frame by the table: passages, the later pages' routines
// with their captions, the save page only while the hero's special state
// (dying 4, held by a scene 8, scripted 16 and 32) allows the quick save, the
// credits state, and nothing for the empty pages and those above 20.
TEST_F(MenuPagesTest, PageTableDispatch) {
    struct Row {
        uint8_t page;
        uint8_t heroSpecial;
        int32_t creditsState;
        std::vector<std::string> calls;  // of the page routines, in order
        int32_t argument;                // the first call's
        uint8_t pageAfter;
        int caption;  // menu text shown as a caption, -1 none
        int32_t creditsAfter;
    };
    const Row rows[] = {
        {0, 0, 0, {}, 0, kPageJournal, -1, 0},
        {7, 0, 0, {}, 0, kPageShop, -1, 0},
        {1, 0, 0, {"ShopPage"}, 0, 1, 170, 0},
        {2, 0, 0, {"InventoryPage"}, 0, 2, 171, 0},
        {4, 0, 0, {"MapPage"}, 0, 4, 175, 0},
        {5, 0, 0, {"JournalPage"}, 0, 5, -1, 0},
        {6, 0, 0, {"OptionsPage"}, 0, 6, -1, 0},
        {8, 0, 0, {}, 0, 8, -1, 0},
        {12, 0, 0, {}, 0, 12, -1, 0},
        {13, 0, 0, {"LoadGamePage"}, 0, 13, 168, 0},
        {14, 0, 0, {"SaveGamePage"}, 0, 14, 169, 0},
        {14, 4, 0, {}, 0, 14, -1, 0},
        {14, 8, 0, {}, 0, 14, -1, 0},
        {14, 16, 0, {}, 0, 14, -1, 0},
        {14, 32, 0, {}, 0, 14, -1, 0},
        {15, 16, 0, {"SaveGamePage"}, 1, 15, 169, 0},
        {18, 0, 0, {"CreditsPage"}, 11, 18, -1, 12},  // loaded: scrolling
        {18, 0, 12, {"CreditsPage"}, 12, 18, -1, 12},
        {21, 0, 0, {}, 0, 21, -1, 0},
        {200, 0, 0, {}, 0, 200, -1, 0},
    };
    const std::set<std::string> pageRoutines = {"ShopPage",     "InventoryPage", "MapPage",      "JournalPage",
                                                "OptionsPage",  "LoadGamePage",  "SaveGamePage", "CreditsPage"};
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.page) * 100 + r.heroSpecial);
        OpenOn(r.page);
        heroes_[0].special = r.heroSpecial;
        CreditsState = r.creditsState;
        g_StepLog.clear();
        Frame();
        std::vector<std::string> calls;
        int32_t argument = 0;
        for (const StepEntry* c : test::Calls())
            if (pageRoutines.count(std::string(c->Name()))) {
                if (calls.empty()) argument = c->a;
                calls.emplace_back(c->Name());
            }
        EXPECT_EQ(calls, r.calls);
        EXPECT_EQ(argument, r.argument);
        EXPECT_EQ(GameState.menuPage, r.pageAfter);
        EXPECT_EQ(CreditsState, r.creditsAfter);
        if (r.caption >= 0) {
            EXPECT_NE(Find(MenuTexts[r.caption]), nullptr);
        } else if (r.page != 1 && r.page != 2 && r.page != 5 && r.page != 6 && r.page <= 6) {
            EXPECT_TRUE(Drawn().empty());
        }
    }
}

// The message ticker and the shop's energy figure (four digits on the
// title line) in one frame, drawn as the overlay draws them: the ticker,
// then the menu while it is on the screen.  Each character is painted into the frame as the outline
// of its 10-pixel cell in the text's colour, so that two texts laid over
// each other both show.  The ticker's colour inside the figure's box is
// the ticker crossing it.
int PaintText(const char* text, int x, int y, const uint8_t* colour, int height, const char*, uint8_t flags) {
    const int width = int(std::strlen(text)) * 10;
    if (flags & kGdiMeasure) return width;
    const uint16_t c = uint16_t(PackTextColour(colour[0], colour[1], colour[2]));
    const ScreenStateRecord& s = ScreenState;
    for (int v = std::max(y, 0); v < std::min(y + height, 480); ++v)
        for (int u = std::max(x, 0); u < std::min(x + width, 640); ++u)
            if (v == y || v == y + height - 1 || (u - x) % 10 == 0 || (u - x) % 10 == 9)
                std::memcpy(s.frameBuffer + size_t(v) * s.pitch + size_t(u) * 2, &c, 2);
    return 0;
}

TEST_F(MenuPagesTest, TheTickerNeverCrossesTheShopsEnergy) {
    struct Row {
        const char* name;
        int32_t slide;
        bool panel;
        bool crossed;
    };
    const Row rows[] = {
        {"the shop over the panel", kSlideOpen, true, false},
        {"the shop without a panel picture", kSlideOpen, false, false},
        {"the menu closed: the ticker crosses that place", 0, true, true},
    };
    const uint32_t tickerColour = PackTextColour(255, 255, 0);
    // The figure: "%04d" ending at x 308 on the title line (y 11) in the
    // caption font (GDI height 10 + 3).
    const int energyX = 308 - 40, energyY = 11, energyH = 13;
    const uint32_t savedColour = DefaultTextColour;
    const int32_t savedSubTitles = SubTitles;
    DefaultTextColour = tickerColour;
    GdiText = PaintText;
    SubTitles = 1;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::fill(memory_.begin(), memory_.end(), 0);
        MenuPanelPicture = r.panel ? &panel_ : nullptr;
        OpenOn(kPageShop);
        GameState.menuSlide = r.slide;
        ClearSubtitles();
        Subtitles.mode = kSubtitleTicker;
        std::snprintf(Subtitles.text, sizeof Subtitles.text, "A storm gathers over the gate.");
        Subtitles.tickerX = 200;
        DrawSubtitle();
        if (r.slide != 0) RunMenuPages();
        int crossing = 0;
        for (int y = energyY; y < energyY + energyH; ++y)
            for (int x = energyX; x < 308; ++x) crossing += Pixel(x, y) == tickerColour;
        EXPECT_EQ(crossing > 0, r.crossed) << crossing;
    }
    SubTitles = savedSubTitles;
    DefaultTextColour = savedColour;
    ClearSubtitles();
}

// Enter on the main menu, by entry.
TEST_F(MenuPagesTest, MainMenuEnterChoices) {
    struct Row {
        const char* name;
        int32_t choice;
        uint8_t pageAfter;
        int32_t choiceAfter;
        int32_t loopState;
        int32_t creditsState;
    };
    const Row rows[] = {
        {"new game: the mission choice", 0, kPageMissionChoice, 0, kLoopPlay, 0},
        {"load: from the last slot", 1, kPageLoad, 4, kLoopPlay, 0},
        {"save", 2, kPageSave, 4, kLoopPlay, 0},
        {"delete", 3, kPageDelete, 4, kLoopPlay, 0},
        {"credits: ended and cleaned (3, then 0)", 4, kPageCredits, 4, kLoopPlay, 0},
        {"options with their cursors at 0", 5, kPageOptions, 0, kLoopPlay, 0},
        {"quit: the quit prompt", 6, kPageMain, 6, kLoopQuitPrompt, 0},
        {"Up from the first entry wraps to quit", -1, kPageMain, 6, kLoopQuitPrompt, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        OpenOn(kPageMain, r.choice);
        GameLoopState = kLoopPlay;
        LastSaveSlot = 4;
        CreditsState = 0;
        CreditsY = 250;
        GameState.menuColumn = 2;
        GameState.menuValueIndex = 5;
        g_StepLog.clear();
        Frame({kScanEnter});
        EXPECT_EQ(GameState.menuPage, r.pageAfter);
        if (r.pageAfter != kPageCredits) {
            EXPECT_EQ(GameState.menuChoice, r.choiceAfter);
        }
        EXPECT_EQ(GameLoopState, r.loopState);
        EXPECT_EQ(CreditsState, r.creditsState);
        if (r.pageAfter == kPageCredits) {
            EXPECT_EQ(test::CallArgs("CreditsPage"), std::vector<int32_t>{3});  // once, at state 3
            EXPECT_EQ(CreditsY, 0);
        }
        if (r.pageAfter == kPageOptions) {
            EXPECT_EQ(GameState.menuColumn, 0);
            EXPECT_EQ(GameState.menuValueIndex, 0);
        }
        EXPECT_EQ(GameState.menuSlide, kSlideOpen);  // the menu stays open
    }
    // Without Enter nothing is chosen.
    GameLoopState = kLoopPlay;
    OpenOn(kPageMain, 6);
    Frame();
    EXPECT_EQ(GameLoopState, kLoopPlay);
}

// DrawMenuList wraps the choice onto the entries (below 0 the last, at the
// count or above the first), shows the highlighted entry as caption line 2
// while the focus is in the page, and for a list of fewer than two texts
// chooses nothing and shows no caption; an empty list draws nothing.
TEST_F(MenuPagesTest, DrawMenuListWrapsTheChoice) {
    static const char* const kTitleOnly[] = {"Only", nullptr};
    static const char* const kEmpty[] = {nullptr};
    struct Row {
        const char* name;
        const char* const* list;
        int32_t choice;
        int32_t focus;
        int32_t choiceAfter;
        std::string caption;  // "" none
        size_t drawn;         // texts drawn
    };
    const char* const* mainList = nullptr;
    // The main menu as page 3 shows it.
    static const char* kMain[9];
    const int slots[] = {26, 28, 92, 29, 138, 30, 31, 33};
    for (int i = 0; i < 8; ++i) kMain[i] = MenuTexts[slots[i]];
    kMain[8] = nullptr;
    mainList = kMain;
    const Row rows[] = {
        {"-1 is the last of 7", mainList, -1, 0, 6, "Quit", 9},
        {"7 is the first", mainList, 7, 0, 0, "New game", 9},
        {"inside stays", mainList, 3, 0, 3, "Delete a game", 9},
        {"far below", mainList, -40, 0, 6, "Quit", 9},
        {"far above", mainList, 1000, 0, 0, "New game", 9},
        {"no caption on the tabs", mainList, 2, 1, 2, "", 8},
        {"a title alone: no entry, no caption", kTitleOnly, 5, 0, 0, "", 1},
        {"an empty list: nothing", kEmpty, 5, 0, 5, "", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        calls_.clear();
        GameState.menuChoice = r.choice;
        GameState.menuTabFocus = r.focus;
        DrawMenuList(r.list, r.list + (r.list[0] ? 1 : 0), 1);
        EXPECT_EQ(GameState.menuChoice, r.choiceAfter);
        EXPECT_EQ(TextAt(320, 479 - 48), r.caption);
        EXPECT_EQ(Drawn().size(), r.drawn);
        EXPECT_EQ(ScreenState.clipTop, 0);  // restored
    }
    // Without the title flag the first text is not drawn.
    calls_.clear();
    GameState.menuTabFocus = 1;
    DrawMenuList(mainList, mainList + 1, 0);
    EXPECT_EQ(Find(MenuTexts[26]), nullptr);
    EXPECT_EQ(Drawn().size(), 7u);
}

// The list creeps by twice the frame step each frame until the highlighted
// entry lies between 48 and 16 above the clip bottom; entries above the
// list's clip top of 48 are not drawn.
TEST_F(MenuPagesTest, DrawMenuListScrollsTowardTheHighlight) {
    static const char* const kList[] = {"T", "a", "b", "c", "d", "e", "f", "g", nullptr};
    struct Row {
        const char* name;
        int32_t scroll, choice;
        int32_t firstFrameScroll, settled;
    };
    // Entries are 15 + 2 = 17 pixels apart: entry 7 is 102 below the first.
    const Row rows[] = {
        {"inside: still", 48, 6, 48, 48},
        {"below the margin: up by 6 until y <= 463", 400, 6, 394, 358},
        {"above 48: down by 6 until y >= 48", -100, 0, -94, 50},
        {"on the margin: still", 361, 6, 361, 361},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MenuListScroll = r.scroll;
        GameState.menuChoice = r.choice;
        calls_.clear();
        DrawMenuList(kList, kList + 1, 1);
        EXPECT_EQ(MenuListScroll, r.firstFrameScroll);
        // Only entries at 48 or below are drawn.
        for (const GdiCall& c : Drawn())
            if (c.x == 320 && c.y != 479 - 48) {
                EXPECT_GE(c.y, 48) << c.text;
            }
        for (int frame = 0; frame < 60; ++frame) DrawMenuList(kList, kList + 1, 1);
        EXPECT_EQ(MenuListScroll, r.settled);
    }
}

// The chosen row stands out at every phase of the highlight's pulse: it is
// far brighter than the page's dark background, and unlike every other
// row's grey by a good step in at least one channel.
TEST_F(MenuPagesTest, TheChosenRowStandsOutAtEveryPhaseOfThePulse) {
    static const char* const kList[] = {"Title", "one", "two", "three", "four", "five", "six", nullptr};
    for (int pulse = 0; pulse < 256; pulse += 5) {
        SCOPED_TRACE(pulse);
        MenuPulse = uint8_t(pulse);
        calls_.clear();
        MenuListScroll = 48;
        GameState.menuChoice = 2;
        GameState.menuTabFocus = 0;
        DrawMenuList(kList, kList + 1, 1);
        std::vector<const GdiCall*> others;
        for (const char* other : {"one", "two", "four", "five", "six"}) {
            others.push_back(Find(other));
            ASSERT_NE(others.back(), nullptr) << other;
        }
        EXPECT_TRUE(test::ChosenRowStandsOut(Find("three"), others, pulse));
    }
}

// The load, save and delete pages' chosen slot, and the journal's chosen
// tab and log sub-tab, show in the same gold as the lists' chosen row at
// every phase of the pulse, apart from the other slots and tabs.
TEST_F(MenuPagesTest, SlotsAndJournalTabsShowTheChosenRowsGold) {
    ReadSaveSlotLabels();
    const int choices[] = {0, 1, 5};
    for (int pulse = 0; pulse < 256; ++pulse) {
        SCOPED_TRACE(pulse);
        for (int page : {kPageLoad, kPageSave, kPageDelete}) {
            const int choice = choices[pulse % 3];
            MenuPulse = uint8_t(pulse);
            GameState.menuChoice = choice;
            calls_.clear();
            if (page == kPageLoad) LoadGamePage();
            else SaveGamePage(page == kPageDelete);
            std::vector<const GdiCall*> others;
            for (int slot = 0; slot < kSavePageSlots; ++slot)
                if (slot != choice) others.push_back(Find(SaveSlotLabels[slot]));
            ASSERT_TRUE(test::ChosenRowStandsOut(Find(SaveSlotLabels[choice]), others, pulse)) << "page " << page;
        }
        MenuPulse = uint8_t(pulse);
        GameState.menuColumn = 2;
        GameState.menuSubItem = pulse % 2;
        calls_.clear();
        JournalPage();
        const GdiCall* tabs[3] = {Find(MenuTexts[kJournalTabText]), Find(MenuTexts[kJournalTabText + 1]),
                                  Find(MenuTexts[kJournalTabText + 2])};
        ASSERT_TRUE(test::ChosenRowStandsOut(tabs[2], {tabs[0], tabs[1]}, pulse));
        const GdiCall* subTabs[3] = {Find(MenuTexts[kJournalSubTabText]), Find(MenuTexts[kJournalSubTabText + 1]),
                                     Find(MenuTexts[kJournalSubTabText + 2])};
        const int sub = pulse % 2;
        ASSERT_TRUE(test::ChosenRowStandsOut(subTabs[sub], {subTabs[1 - sub], subTabs[2]}, pulse));
    }
}

// Colours: entry i in grey 250 - 16 (i - 1), the highlighted one in the
// pulsing gold of the highlight unless the focus is on the tabs, a '#'
// entry in grey 128 without its '#'; the title in colour word 1 at
// (width / 2 + 2, 10).
TEST_F(MenuPagesTest, DrawMenuListColours) {
    static const char* const kList[] = {"Title", "one", "#two", "three", "four", nullptr};
    struct Row {
        const char* name;
        int32_t choice, focus;
        std::vector<int> greens;  // entries 1..4 as drawn (6-bit green); -1 the highlight's
    };
    const Row rows[] = {
        {"first highlighted", 0, 0, {-1, 128, 216, 200}},
        {"disabled highlighted stays grey 128", 1, 0, {248, 128, 216, 200}},
        {"focus on the tabs: no pulse", 0, 1, {248, 128, 216, 200}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        calls_.clear();
        MenuListScroll = 48;
        GameState.menuChoice = r.choice;
        GameState.menuTabFocus = r.focus;
        DrawMenuList(kList, kList + 1, 1);
        const std::vector<std::string> shown = {"one", "two", "three", "four"};
        const std::vector<GdiCall> drawn = Drawn();
        for (size_t i = 0; i < shown.size(); ++i) {
            const GdiCall* c = nullptr;
            for (const GdiCall& d : drawn)
                if (d.text == shown[i] && d.y == 48 + 17 * int(i)) c = &d;
            ASSERT_NE(c, nullptr) << shown[i];
            EXPECT_EQ(c->x, 320);
            const int green = r.greens[i] < 0 ? test::ChosenGold(MenuPulse)[1] : r.greens[i];
            EXPECT_EQ(c->rgb[1], green) << shown[i];
        }
        const GdiCall* title = Find("Title");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->x, 322);
        EXPECT_EQ(title->y, 10);
        EXPECT_EQ(std::vector<uint8_t>(title->rgb, title->rgb + 3), (std::vector<uint8_t>{0, 0, 8}));
    }
}

// The mission list's entries start the missions 6, 5, 3, 1, 4, 2, 9, 8,
// 7, 10 and 21 when their mission.mpl exists; the start waits for the end
// of the frame and the menu closes the next frame.  A missing file closes
// the menu and starts nothing; a '#' entry does nothing at all.
TEST_F(MenuPagesTest, MissionListMapping) {
    const int expected[kMissionListEntries] = {6, 5, 3, 1, 4, 2, 9, 8, 7, 10, 21};
    existing_ = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 21};
    for (int entry = 0; entry < kMissionListEntries; ++entry) {
        SCOPED_TRACE(entry);
        OpenOn(kPageMissionList, entry);
        PendingMenuRequest = MenuRequest{};
        g_StepLog.clear();
        Frame({kScanEnter});
        EXPECT_EQ(PendingMenuRequest.kind, MenuRequestKind::kStartMission);
        EXPECT_EQ(PendingMenuRequest.value, expected[entry]);
        EXPECT_EQ(PendingMenuRequest.entry, entry + 1);
        EXPECT_TRUE(test::CallArgs("GoToMission").empty());  // not inside the frame
        EXPECT_EQ(GameState.menuSlide, kSlideLast);
        EXPECT_EQ(GameState.menuDirection, 1);
    }
    // Missing: closes, nothing started.
    existing_ = {6};
    OpenOn(kPageMissionList, 1);
    PendingMenuRequest = MenuRequest{};
    Frame({kScanEnter});
    EXPECT_EQ(PendingMenuRequest.kind, MenuRequestKind::kNone);
    EXPECT_EQ(GameState.menuSlide, kSlideLast);
    // A '#' line: grey, without its '#', and Enter leaves the menu open.
    char saved[kMenuTextBytes];
    std::memcpy(saved, MenuTexts[9], sizeof saved);
    std::snprintf(MenuTexts[9], kMenuTextBytes, "#Sealed");
    OpenOn(kPageMissionList, 2);
    Frame({kScanEnter});
    EXPECT_EQ(PendingMenuRequest.kind, MenuRequestKind::kNone);
    EXPECT_EQ(GameState.menuSlide, kSlideOpen);
    const GdiCall* sealed = Find("Sealed");
    ASSERT_NE(sealed, nullptr);
    EXPECT_EQ(sealed->rgb[1], 128);
    std::memcpy(MenuTexts[9], saved, sizeof saved);
    // The last entry is the literal name; the mission list's names serve
    // the save names too.
    EXPECT_NE(Find("Vantilers"), nullptr);
    EXPECT_EQ(MissionOfListEntry(11), 21);
    EXPECT_EQ(MissionOfListEntry(10), 10);
}

// The mission choice: the current mission for the first entry, mission 21
// for the second; a new game when its mission.mpl exists; either way the
// menu closes the next frame.
TEST_F(MenuPagesTest, MissionChoiceStartsANewGame) {
    struct Row {
        int32_t choice;
        std::vector<int> existing;
        MenuRequestKind kind;
        int32_t mission;
    };
    const Row rows[] = {
        {0, {22}, MenuRequestKind::kNewGame, 22},
        {1, {22, 21}, MenuRequestKind::kNewGame, 21},
        {1, {22}, MenuRequestKind::kNone, 0},
        {-1, {21}, MenuRequestKind::kNewGame, 21},  // Up from the first entry
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.choice);
        MissionNumber = 22;
        existing_ = r.existing;
        asked_.clear();
        PendingMenuRequest = MenuRequest{};
        OpenOn(kPageMissionChoice, r.choice);
        Frame({kScanEnter});
        EXPECT_EQ(PendingMenuRequest.kind, r.kind);
        if (r.kind != MenuRequestKind::kNone) {
            EXPECT_EQ(PendingMenuRequest.value, r.mission);
            EXPECT_EQ(PendingMenuRequest.entry, GameState.menuChoice + 1);
        }
        ASSERT_EQ(asked_.size(), 1u);
        EXPECT_EQ(asked_[0], r.choice == 0 ? ".\\ms22\\mission.mpl" : ".\\ms21\\mission.mpl");
        EXPECT_EQ(GameState.menuSlide, kSlideLast);
    }
}

// The room jump finds its five rooms by name in the open mission (letter
// case ignored); Enter or Escape asks for the room, closes the menu and
// goes back to the main menu page.  A name the mission lacks enters no room.
TEST_F(MenuPagesTest, RoomJumpByName) {
    PortalRecord none{};
    RoomRecord rooms[] = {TestRoom("Start", 0, &none), TestRoom("Hall Cru", 0, &none), TestRoom("CORONER", 0, &none),
                          TestRoom("Ent monas", 0, &none), TestRoom("Hall resto", 0, &none)};
    MissionRecord mission = TestMission(0, nullptr, 5, rooms);
    MissionPtr = &mission;
    struct Row {
        int32_t choice;
        int key;
        int32_t room;  // -1: none
    };
    const Row rows[] = {
        {0, kScanEnter, 1}, {1, kScanEnter, 2}, {2, 0x01, 3}, {3, kScanEnter, -1}, {4, kScanEnter, 4}, {-1, 0x01, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.choice);
        OpenOn(kPageRoomJump, r.choice);
        GameState.menuTabFocus = 1;
        PendingMenuRequest = MenuRequest{};
        g_StepLog.clear();
        Frame({r.key});
        EXPECT_EQ(GameState.menuTabFocus, 0);
        EXPECT_TRUE(test::CallArgs("ChangeRoom").empty());
        if (r.room < 0) {
            EXPECT_EQ(PendingMenuRequest.kind, MenuRequestKind::kNone);
        } else {
            EXPECT_EQ(PendingMenuRequest.kind, MenuRequestKind::kChangeRoom);
            EXPECT_EQ(PendingMenuRequest.value, r.room);
        }
        EXPECT_EQ(GameState.menuSlide, kSlideLast);
        EXPECT_EQ(GameState.menuPage, kPageMain);
    }
    EXPECT_STREQ(kRoomJumpNames[3], "Hall mairie");
    MissionPtr = nullptr;
}

// The level jump lists the open mission's rooms from the second (the
// first stands as the untitled list's title), and Enter asks for room
// choice + 1 and closes the menu on the next frame (as the room jump
// does), back on the main menu's page; a mission of one room shows
// nothing.
TEST_F(MenuPagesTest, LevelJumpListsTheRooms) {
    PortalRecord none{};
    RoomRecord rooms[] = {TestRoom("Gate", 0, &none), TestRoom("Nave", 0, &none), TestRoom("Vault", 0, &none)};
    char* names[] = {rooms[0].name, rooms[1].name, rooms[2].name, nullptr};
    MissionRecord mission = TestMission(0, nullptr, 3, rooms);
    mission.roomNames = names;
    MissionPtr = &mission;
    struct Row {
        int32_t roomCount;
        int32_t choice;
        std::vector<std::string> drawn;
        int32_t room;  // -1 none
    };
    const Row rows[] = {
        {3, 0, {"Nave", "Nave", "Vault"}, 1},  // the caption, then the entries
        {3, 1, {"Vault", "Nave", "Vault"}, 2},
        {3, -1, {"Vault", "Nave", "Vault"}, 2},
        {1, 0, {}, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.roomCount * 10 + r.choice);
        mission.roomCount = r.roomCount;
        OpenOn(kPageLevelJump, r.choice);
        PendingMenuRequest = MenuRequest{};
        Frame({kScanEnter});
        EXPECT_EQ(DrawnTexts(), r.drawn);
        if (r.room < 0) {
            EXPECT_EQ(PendingMenuRequest.kind, MenuRequestKind::kNone);
        } else {
            EXPECT_EQ(PendingMenuRequest.kind, MenuRequestKind::kChangeRoom);
            EXPECT_EQ(PendingMenuRequest.value, r.room);
        }
        EXPECT_EQ(GameState.menuSlide, kSlideLast);
        EXPECT_EQ(GameState.menuDirection, 1);
        EXPECT_EQ(GameState.menuPage, kPageMain);
    }
    MissionPtr = nullptr;
}

// Enter on the inventory page closes the menu at once (60, closing) and
// uses the selected object.
TEST_F(MenuPagesTest, InventoryEnterUsesTheObject) {
    OpenOn(kPageInventory);
    g_StepLog.clear();
    Frame({kScanEnter});
    EXPECT_EQ(GameState.menuSlide, kSlideLast);
    EXPECT_EQ(GameState.menuDirection, 1);
    EXPECT_EQ(test::CallArgs("UseObject"), std::vector<int32_t>{1});
    EXPECT_EQ(Frame(), 0);  // closed the next frame, nothing drawn
    EXPECT_TRUE(Drawn().empty());
}

// The request waits until RunMenuRequest, which runs it once.
TEST_F(MenuPagesTest, RoomChangeWaitsForRunMenuRequest) {
    QueueMenuRequest({MenuRequestKind::kChangeRoom, 2, 0});
    EXPECT_TRUE(test::CallArgs("ChangeRoom").empty());
    RunMenuRequest();
    EXPECT_EQ(test::CallArgs("ChangeRoom"), std::vector<int32_t>{2});
    EXPECT_EQ(PendingMenuRequest.kind, MenuRequestKind::kNone);
    RunMenuRequest();
    EXPECT_EQ(test::CallArgs("ChangeRoom").size(), 1u);
}

// On the kit's missions: the mission pages' requests, run after the frame,
// go to the mission as a first mission and note the chosen entry; a new
// game carries no energy over, the mission list keeps it.
class MenuMissionTest : public DemoMissionTest {
protected:
    void SetUp() override {
        DemoMissionTest::SetUp();
        for (const kit::ArchiveMember& m : kit::DemoSettingsMembers("game")) Put(m.name, m.data);
    }
};

TEST_F(MenuMissionTest, MissionRequestsStartTheMission) {
    struct Row {
        MenuRequestKind kind;
        bool energyCarried;
    };
    for (const Row& r : {Row{MenuRequestKind::kNewGame, false}, Row{MenuRequestKind::kStartMission, true}}) {
        SCOPED_TRACE(int(r.kind));
        // Mission 7's own start energy, as a fresh run gets it.
        GameplaySettings = GameplaySettingsRecord{};
        FirstMission = 1;
        OpenMission(7, 0);
        StartMission(0);
        const int32_t startOf7 = GameplaySettings.energyAccount;
        ASSERT_GT(startOf7, 0);
        EndMission();
        // Mission 22 played with 1000 carried.
        GameplaySettings = GameplaySettingsRecord{};
        FirstMission = 1;
        OpenMission(22, 0);
        StartMission(0);
        FirstMission = 0;
        GameplaySettings.energyAccount = 1000;
        HeroRecord()->def->energy = 1000;
        g_StepLog.clear();
        QueueMenuRequest({r.kind, 7, 9});
        RunMenuRequest();
        EXPECT_EQ(MissionNumber, 7);
        EXPECT_EQ(GameState.chosenEntry, 9);
        EXPECT_EQ(FirstMission, 0);
        // A first mission takes no objects along.
        EXPECT_FALSE(test::Stepped("SaveCarriedObjects"));
        EXPECT_EQ(GameplaySettings.energyAccount, r.energyCarried ? 1000 + startOf7 : startOf7);
        EndMission();
    }
}

}  // namespace
