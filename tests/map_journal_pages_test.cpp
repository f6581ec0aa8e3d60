// The map screen's composition, zoom and markers, and the journal page's
// tabs, history and play time, on records made in memory and on mission
// 7's map pictures from the data kit; the journal page's frame as the
// player reads it, its text drawn by the host's own text routine.
#include "game/world/characters.h"
#include "game/frontend/dqx_briefing.h"
#include "game/loop/dqx_controls.h"
#include "game/frontend/dqx_journalpage.h"
#include "game/frontend/dqx_map.h"
#include "game/frontend/dqx_menu.h"
#include "game/missions/dqx_messages.h"
#include "game/frontend/dqx_text.h"
#include "host/gdi.h"
#include "platform/display/picture.h"
#include "platform/resfile.h"
#include "platform/settings.h"
#include "tests/menu_support.h"
#include "tests/mission_fixtures.h"
#include "tools/kit/briefing_writer.h"
#include "tools/kit/demo_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(MapZoomTest, NumpadStepsAndClamps) {
    struct Row {
        const char* name;
        int32_t zoom;
        bool plus, minus;
        int32_t expected;
    } rows[] = {
        {"plus adds 4096", 65536, true, false, 69632},
        {"minus takes 4096", 65536, false, true, 61440},
        {"both held cancel", 65536, true, true, 65536},
        {"up to 3.0 exactly is kept", 192512, true, false, 196608},
        // Past 3.0 the zoom drops to 2.0, not back to 3.0.
        {"past 3.0 drops to 2.0", 196608, true, false, 131072},
        {"below the least held there", 32768, false, true, 32000},
        {"a zero zoom becomes the least", 0, false, false, 32000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(StepMapZoom(r.zoom, r.plus, r.minus), r.expected);
    }
}

// A kit picture as the game holds it (pixels owned by the test).
struct HeldPicture {
    std::vector<uint8_t> pixels;
    Picture picture{};
    explicit HeldPicture(const kit::Image& image) : pixels(image.pixels) {
        picture = Picture{image.width, image.height, pixels.data(), nullptr};
    }
};

class MapComposeTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) rooms[i] = TestRoom("room", 0, nullptr);
        mission = TestMission(0, nullptr, 3, rooms);
        MissionPtr = &mission;
        MissionNumber = 7;
        std::memcpy(VelmarkPalette, velmarkImage.palette.data(), 768);
        VelmarkPicture = &velmark.picture;
        RoomMapPicture = &roomMap.picture;
    }
    void TearDown() override {
        VelmarkPicture = RoomMapPicture = nullptr;
        FreeMapPictures();
        MissionPtr = nullptr;
        MissionNumber = 22;
    }
    uint8_t At(const Picture* p, int x, int y) { return p->pixels[size_t(y) * size_t(p->width) + size_t(x)]; }
    // The middle pixel of room n's part of the kit's map.
    uint8_t RoomPixel(int n) {
        const kit::DemoMapRoom& r = kit::kDemoMapRooms[n - 1];
        return At(MapPicture, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    uint8_t VelmarkRoomPixel(int n) {
        const kit::DemoMapRoom& r = kit::kDemoMapRooms[n - 1];
        return At(&velmark.picture, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    kit::Image velmarkImage = kit::DemoVelmarkPicture();
    HeldPicture velmark{velmarkImage};
    HeldPicture roomMap{kit::DemoRoomMapPicture()};
    RoomRecord rooms[3];
    MissionRecord mission{};
};

TEST_F(MapComposeTest, VisitedRoomsTakeTheDrawnMap) {
    struct Row {
        const char* name;
        uint8_t visited[3];
        int32_t roomCount;
    } rows[] = {
        {"nothing visited", {0, 0, 0}, 3},
        {"the gate visited", {1, 0, 0}, 3},
        {"all visited", {1, 1, 1}, 3},
        // Room 3's number names no room of a two-room mission: kept.
        {"a number past the rooms", {1, 1, 1}, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        for (int i = 0; i < 3; ++i) rooms[i].flags = r.visited[i];
        mission.roomCount = r.roomCount;
        RefreshMapPictures();
        ASSERT_NE(MapPicture, nullptr);
        EXPECT_EQ(At(MapPicture, 0, 0), At(&velmark.picture, 0, 0)) << "outside every room";
        for (int n = 1; n <= 3; ++n) {
            const bool shown = n <= r.roomCount && r.visited[n - 1];
            EXPECT_EQ(RoomPixel(n), shown ? VelmarkRoomPixel(n) : uint8_t(n)) << "room " << n;
            if (n <= r.roomCount) {
                EXPECT_EQ(RoomMapPalette[n * 3], shown ? kVisitedGrey : kUnvisitedGrey) << "room " << n;
            }
        }
        // The screen colours come from velmark.png's palette.
        ASSERT_EQ(MapPicture->extra, MapScreenPalette);
        for (int i : {1, 10, 14})
            EXPECT_EQ(MapScreenPalette[i], PackTextColour(VelmarkPalette[i * 3], VelmarkPalette[i * 3 + 1],
                                                          VelmarkPalette[i * 3 + 2]));
    }
}

TEST_F(MapComposeTest, NoMapFromMissionTwentyOrWithoutAPicture) {
    struct Row {
        const char* name;
        int mission;
        bool velmarkThere, mapThere;
    } rows[] = {
        {"mission 20", 20, true, true},
        {"mission 22", 22, true, true},
        {"no velmark.png", 7, false, true},
        {"no map.png", 7, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MissionNumber = uint8_t(r.mission);
        VelmarkPicture = r.velmarkThere ? &velmark.picture : nullptr;
        RoomMapPicture = r.mapThere ? &roomMap.picture : nullptr;
        ComposeMap();
        EXPECT_EQ(MapPicture, nullptr);
        EXPECT_EQ(MapScreenPalette, nullptr);
    }
}

TEST_F(MapComposeTest, PaletteGreysStopAtEntry255) {
    std::vector<RoomRecord> many(300);
    for (size_t i = 0; i < many.size(); ++i) many[i].flags = i % 2 ? 1 : 0;
    mission.rooms = many.data();
    mission.roomCount = 300;
    std::memset(RoomMapPalette, 77, sizeof RoomMapPalette);
    BuildMapColours();
    EXPECT_EQ(RoomMapPalette[0], 77) << "entry 0 is outside every room";
    EXPECT_EQ(RoomMapPalette[1 * 3], kUnvisitedGrey);
    EXPECT_EQ(RoomMapPalette[2 * 3 + 2], kVisitedGrey);
    EXPECT_EQ(RoomMapPalette[255 * 3], kUnvisitedGrey) << "room index 254";
}

// The map page on the menu tests' screen with the kit's map of mission 7
// composed, every room visited, at 100 % and at the page's anchor.
class MapPageTest : public test::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        world_.emplace();
        for (int i = 0; i < 3; ++i) rooms[i] = TestRoom("room", 0, nullptr), rooms[i].flags = 1;
        mission = TestMission(0, nullptr, 3, rooms);
        MissionPtr = &mission;
        MissionNumber = 7;
        CurrentRoomPtr = nullptr;
        CharacterTable = nullptr;
        std::memcpy(VelmarkPalette, velmarkImage.palette.data(), 768);
        VelmarkPicture = &velmark.picture;
        RoomMapPicture = &roomMap.picture;
        RefreshMapPictures();
    }
    // The page open on the map, at its anchor.
    void OpenPage() {
        GameState = GameStateRecord{};
        GameState.menuSlide = 1;
        GameState.menuPage = kPageMap;
        GameState.mapZoom = 65536;
        GameState.mapScrollX = ScreenState.clipRight - kMapAnchorRight;
        GameState.mapScrollY = (ScreenState.height - 2) / 2;
    }
    void TearDown() override {
        VelmarkPicture = RoomMapPicture = nullptr;
        FreeMapPictures();
        world_.reset();
        MenuTest::TearDown();
    }
    kit::Image velmarkImage = kit::DemoVelmarkPicture();
    HeldPicture velmark{velmarkImage};
    HeldPicture roomMap{kit::DemoRoomMapPicture()};
    RoomRecord rooms[3];
    MissionRecord mission{};
    std::optional<test::GameWorldScope> world_;
};

// An arrow held on the map page for 100 frames (1600 pixels of scroll, ten
// times the map's side) in any of the four directions leaves the map on the
// page: at least half of it on each axis (it is smaller than the page), so
// a quarter of its pixels or more, inside the page's area from its clip
// corner (304, 36) to its right edge and the caption band's top.
TEST_F(MapPageTest, TheMapStaysOnThePageWhicheverWayItIsScrolled) {
    constexpr uint16_t kUnpainted = 0xF81F;
    const int side = MapPicture ? MapPicture->width : 0;
    ASSERT_EQ(side, kit::kDemoMapSide);
    ASSERT_EQ(MapPicture->height, kit::kDemoMapSide);
    const struct {
        const char* name;
        int key;
    } rows[] = {{"Down", kScanDown}, {"Up", kScanUp}, {"Left", kScanLeft}, {"Right", kScanRight}};
    for (const auto& [name, key] : rows) {
        SCOPED_TRACE(name);
        OpenPage();
        PauseMenu();  // the arrows seen up on the open page
        keys_.keyStates[key] = 0x80;
        for (int frame = 0; frame < 100; ++frame) {
            PauseMenu();
            std::fill(reinterpret_cast<uint16_t*>(memory_.data()),
                      reinterpret_cast<uint16_t*>(memory_.data() + memory_.size()), kUnpainted);
            MapPage();
        }
        keys_.keyStates[key] = 0;
        int painted = 0;
        for (int y = kMapClipTop; y <= PageAreaBottom(); ++y)
            for (int x = kMapClipLeft; x <= ScreenState.clipRight; ++x) painted += Pixel(x, y) != kUnpainted;
        EXPECT_GE(painted, side / 2 * side / 2);
    }
}

// Mission 7's rooms on its map: a character anywhere in a room, its
// passages to the doors included, is marked in that room's part of the
// map, where map.png names the room, never in a doorway or the next
// room's part (the status line names the room the hero is in).
class MapPlacesTest : public DemoMissionTest {};

TEST_F(MapPlacesTest, EachRoomsPlacesLieInItsPartOfTheMap) {
    OpenMission(7, 0);
    StartMission(0);
    GameState.mapZoom = 65536;  // 100 %: a map pixel a screen pixel
    const kit::Image rooms = kit::DemoRoomMapPicture();
    for (int32_t room = 0; room < 3; ++room) {
        // The room's corners and the ends of its near and far passages.
        for (const Vec3 at : {Vec3{-1900, 0, -1900}, Vec3{1900, 0, 1900}, Vec3{0, 0, -2590}, Vec3{0, 0, 2590}}) {
            const Vec3& origin = MissionPtr->rooms[room].mapOrigin;
            int32_t x = 0, y = 0;
            ASSERT_TRUE(MapPoint({at.x + origin.x, 0, at.z + origin.z}, &x, &y));
            SCOPED_TRACE("room " + std::to_string(room) + " at " + std::to_string(at.x) + ", " + std::to_string(at.z));
            // Map points count back from the level's top left corner.
            ASSERT_TRUE(-x >= 0 && -x < rooms.width && -y >= 0 && -y < rooms.height);
            EXPECT_EQ(rooms.pixels[size_t(-y) * size_t(rooms.width) + size_t(-x)], room + 1);
        }
    }
}

TEST(MapMarkerTest, WhichCharactersAreMarked) {
    RoomRecord rooms[3] = {TestRoom("a", 0, nullptr), TestRoom("b", 0, nullptr), TestRoom("c", 0, nullptr)};
    rooms[1].hidden = 1;
    rooms[2].mapLevel = 1;
    struct Row {
        const char* name;
        int32_t room;
        int32_t life;
        uint8_t dying, active, lockOn, spindrel;
        int32_t energy;
        bool odd;
        bool marked;
    } rows[] = {
        {"in play", 0, 10, 0, 1, 1, 0, 0, false, true},
        {"dead", 0, 0, 0, 1, 1, 0, 0, false, false},
        {"dying", 0, 10, 1, 1, 1, 0, 0, false, false},
        {"inactive", 0, 10, 0, 0, 1, 0, 0, false, false},
        {"no lock-on", 0, 10, 0, 1, 0, 0, 0, false, false},
        {"in a hidden room", 1, 10, 0, 1, 1, 0, 0, false, false},
        {"on another level", 2, 10, 0, 1, 1, 0, 0, false, false},
        {"nowhere", 200, 10, 0, 1, 1, 0, 0, false, false},
        {"past the rooms", 3, 10, 0, 1, 1, 0, 0, false, false},
        {"spindrel on an odd frame", 0, 10, 0, 1, 1, 1, 5, true, true},
        {"spindrel on an even frame", 0, 10, 0, 1, 1, 1, 5, false, false},
        {"spindrel without energy", 0, 10, 0, 1, 1, 1, 0, true, false},
    };
    std::vector<CharacterRecord> table(kCharacterSlots);
    CharacterDef defs[2] = {TestDef("hero", 0, 255), TestDef("other", 0, 255)};
    MissionRecord mission = TestMission(2, defs, 3, rooms);
    MissionPtr = &mission;
    CurrentRoomPtr = &rooms[0];
    CharacterTable = table.data();
    table[1].def = &defs[1];
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CharacterDef& d = defs[1];
        d.room = r.room, d.life = r.life, d.dying = r.dying, d.active = r.active, d.lockOn = r.lockOn;
        d.spindrel = r.spindrel, d.energy = r.energy;
        EXPECT_EQ(MapMarksCharacter(1, r.odd), r.marked);
    }
    EXPECT_FALSE(MapMarksCharacter(kCharacterSlots - 2, true)) << "the last two slots are never marked";
    EXPECT_FALSE(MapMarksCharacter(0, true)) << "a slot without a definition";
    int32_t x = 9, y = 9;
    EXPECT_EQ(HeroFacing(&x, &y, &table[0]), 0) << "no object";
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    CharacterTable = nullptr;
    CurrentRoomPtr = nullptr;
    MissionPtr = nullptr;
}

TEST(JournalPageTest, TabsWrapAndPlayTimeFormats) {
    struct TabRow {
        int32_t in, out;
    } tabs[] = {{-1, 2}, {-7, 2}, {0, 0}, {1, 1}, {2, 2}, {3, 0}, {40, 0}};
    for (const TabRow& r : tabs) EXPECT_EQ(WrapJournalTab(r.in), r.out) << r.in;
    struct TimeRow {
        int32_t seconds;
        const char* text;
    } times[] = {
        {0, "Time: 000H 00Mn 00Sec"},
        {3661, "Time: 001H 01Mn 01Sec"},
        {59 * 60 + 59, "Time: 000H 59Mn 59Sec"},
        // Above 999 hours the hours take more digits.
        {1000 * 3600 + 5, "Time: 1000H 00Mn 05Sec"},
        {-30, "Time: 000H 00Mn 00Sec"},
    };
    for (const TimeRow& r : times) {
        char out[64];
        FormatPlayTime(out, sizeof out, "Time", r.seconds);
        EXPECT_STREQ(out, r.text);
    }
}

TEST(JournalPageTest, HistoryPassesOverSilentSpeakers) {
    CharacterDef defs[4] = {TestDef("hero", 0, 255), TestDef("a", 0, 255), TestDef("b", 0, 255),
                            TestDef("c", 0, 255)};
    MissionRecord mission = TestMission(4, defs, 0, nullptr);
    MissionPtr = &mission;
    uint8_t state[kDialogueStateBytes] = {};
    state[7] = 2;  // speaker 2 said phrase 7
    DialogueState = state;
    GameState = GameStateRecord{};
    GameState.eventTimerDone[3] = 1;  // message 3 was spoken
    struct Row {
        const char* name;
        uint8_t speaker;
        int listed;
        uint8_t after;
    } rows[] = {
        {"speaker 1 never spoke: the next one", 1, 0, 2},
        {"speaker 2 spoke once", 2, 1, 2},
        // The last definition and past it go back to the messages.
        {"speaker 3 is not below the count - 1", 3, 1, 0},
        {"speaker 9 past the definitions", 9, 1, 0},
        {"speaker 0: the messages", 0, 1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        GameState.lastSpeaker = r.speaker;
        EXPECT_EQ(HistoryTab(315), r.listed);
        EXPECT_EQ(GameState.lastSpeaker, r.after);
    }
    GameState.eventTimerDone[3] = 0;
    GameState.lastSpeaker = 0;
    EXPECT_EQ(HistoryTab(315), 0);
    EXPECT_EQ(GameState.lastSpeaker, 1) << "no message spoken: on to speaker 1";
    DialogueState = nullptr;
    MissionPtr = nullptr;
    GameState = GameStateRecord{};
}

// The journal page drawn into the menu tests' 640 x 480 frame with the
// text the programs show: the host's TrueType text (the kit's face, DejaVu
// Sans) at the heights the game asks for, measured by the same routine.
// The kit's menu texts, mission 7's briefing and mission 22's story are in
// a game archive of the test's own.
class JournalFrameTest : public test::ArchiveMenuTest {
protected:
    void SetUp() override {
        ArchiveMenuTest::SetUp();
        if (!std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
            GTEST_SKIP() << "DejaVu fonts are not installed";
        self_ = this;
        GdiText = HostText;
        Put("game.res", test::Archive(kit::DemoBriefingMembers("game")));
        MainResArchive = ResAddArchive("game.res", 0);
        CurrentResArchive = MainResArchive;
        CurrentFileTable = &ResourceFileTable;
        GameState = GameStateRecord{};
        BriefingStep = kBriefingIdle;
        HistoryScroll = kJournalTop;
    }
    void TearDown() override {
        BriefingStep = kBriefingEnd;
        BriefingPage();
        GameState = GameStateRecord{};
        for (auto& f : fonts_) host::DeleteFont(f.second);
        self_ = nullptr;
        MissionNumber = 22;
        ArchiveMenuTest::TearDown();
    }
    static int HostText(const char* text, int x, int y, const uint8_t* colour, int height, const char* face,
                        uint8_t flags) {
        const int weight = (flags & kGdiBold) ? host::FW_BOLD : host::FW_NORMAL;
        host::Font*& font = self_->fonts_[{height, weight}];
        if (!font) font = host::CreateFont(height, weight, false, false, false, face);
        const host::PixelTarget target{self_->memory_.data(), 640, 480, int(ScreenState.pitch), host::kFormat565,
                                       nullptr};
        host::DC* dc = host::CreatePixelDC(target);
        host::SelectFont(dc, font);
        int width = 0;
        if (flags & kGdiMeasure) {
            host::Size size{0, 0};
            host::GetTextExtentPoint32(dc, text, int(std::strlen(text)), &size);
            width = size.cx;
        } else {
            host::SetBkMode(dc, host::TRANSPARENT);
            host::SetTextColor(dc, uint32_t(colour[0]) | uint32_t(colour[1]) << 8 | uint32_t(colour[2]) << 16);
            host::TextOut(dc, x, y, text, int(std::strlen(text)));
        }
        host::DeletePixelDC(dc);
        return width;
    }
    void ClearFrame() { std::fill(memory_.begin(), memory_.end(), uint8_t(0)); }
    // The lit pixels from row `top` down: how many, and the rightmost
    // column holding one (-1 when none).
    struct Ink {
        int right = -1, pixels = 0;
    };
    Ink InkBelow(int top) const {
        Ink ink;
        for (int y = top; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (Pixel(x, y)) ink.right = std::max(ink.right, x), ++ink.pixels;
        return ink;
    }
    std::vector<uint32_t> Rows(int top, int bottom) const {
        std::vector<uint32_t> rows;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 640; ++x) rows.push_back(Pixel(x, y));
        return rows;
    }

    static inline JournalFrameTest* self_ = nullptr;
    std::map<std::pair<int, int>, host::Font*> fonts_;
};

// Mission 22's history (the demo's message) and a long one, mission 7's,
// and the story tab of both: every text stays left of the page's right
// edge (inside the panel's dark frame, x 637 on in the kit's console
// picture); the messages are headed by the title of their mission, the
// very text drawn alone at the header's place; a history longer than the
// page scrolls with Page Up; the story tab shows the briefing, or for
// mission 22, which starts without one, its story.
TEST_F(JournalFrameTest, TextStaysOnThePageUnderItsMissionsTitle) {
    const std::string demo = "The bells of the hall ring out. Find the iron key and carry it down into the crypt.";
    std::string longer;
    while (longer.size() < 950) longer += "The bells ring over the hall and the crypt below, louder every hour. ";
    struct Row {
        const char* name;
        int mission;
        int32_t tab;
        std::vector<std::string> messages;
        const char* heading;  // the history's header; null for the story tab
        bool scrolls;         // Page Up moves the history up
    } rows[] = {
        {"mission 22's log", 22, 1, {demo}, "The hall and the crypt", false},
        {"mission 7's log", 7, 1, {demo}, "The Gate", false},
        {"a log past the page's foot", 22, 1, {longer}, "The hall and the crypt", true},
        {"mission 22's story", 22, 0, {}, nullptr, false},
        {"mission 7's briefing", 7, 0, {}, nullptr, false},
    };
    static_assert(kPageRightMargin > 0 && 639 - kPageRightMargin < 637, "the page ends inside the panel's frame");
    // Below the tabs (y 30 to 47 at the list font's GDI height).
    constexpr int kBelowTabs = 52;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MissionNumber = uint8_t(r.mission);
        GameState = GameStateRecord{};
        GameState.menuColumn = r.tab;
        for (size_t m = 0; m < r.messages.size(); ++m) {
            GameState.eventTimerDone[m + 1] = 1;
            std::snprintf(GameState.messageSlots[m + 1], kMessageSlotBytes, "%s", r.messages[m].c_str());
        }
        HistoryScroll = kJournalTop;
        BriefingStep = kBriefingIdle;
        // The story tab loads its text on the first frame and shows it on
        // the next.
        for (int frame = 0; frame < 2; ++frame) {
            ClearFrame();
            JournalPage();
        }
        const Ink page = InkBelow(kBelowTabs);
        EXPECT_GT(page.pixels, 400) << "the tab shows text";
        EXPECT_LE(page.right, PageAreaRight()) << "text past the page's right edge";
        if (r.heading) {
            // The header's band: the list font's GDI height from the
            // history's top.
            const int top = kJournalTop, bottom = kJournalTop + TextBoxHeight(ListFont);
            const std::vector<uint32_t> drawn = Rows(top, bottom);
            ClearFrame();
            SetTextColour(180, 180, 180);
            DrawString(r.heading, int(ScreenState.width / 2) - 5 + 20, kJournalTop, ListFont);
            const std::vector<uint32_t> alone = Rows(top, bottom);
            size_t differ = 0;
            for (size_t i = 0; i < drawn.size(); ++i) differ += drawn[i] != alone[i];
            EXPECT_EQ(differ, 0u) << "pixels of the header that \"" << r.heading << "\" alone does not draw";
            keys_.keyStates[kScanPageUp] = 0x80;
            JournalPage();
            keys_.keyStates[kScanPageUp] = 0;
            EXPECT_EQ(HistoryScroll < kJournalTop, r.scrolls);
        }
        BriefingStep = kBriefingEnd;
        BriefingPage();
    }
}

}  // namespace
