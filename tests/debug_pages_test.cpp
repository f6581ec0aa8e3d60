// The developer pages: their lines for a known game state (a golden text
// list made by the code: MORVANEL_UPDATE_GOLDENS=1 writes it again), the
// number lists with nothing in them and with more than a line holds, and
// every line reaching the GDI text routine, those below the screen too.
#include "menu_support.h"

#include "game/frontend/dqx_debugpages.h"
#include "game/world/dqx_tendrils.h"
#include "game/records/mission_records.h"
#include "game/records/object_slots.h"
#include "game/records/script_event.h"
#include "golden_files.h"
#include "world_support.h"
#include "media/iss_fx.h"
#include "media/sfx_music.h"
#include "media/snd_layer.h"
#include "media/strm.h"

#include <algorithm>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The fixture fills the sound layer's and the game's global tables with a fixed state before each
// test and puts the sound globals back afterwards. The game tables point into the fixture's own
// vectors and arrays, so they stay valid only while the fixture lives.
class DebugPagesTest : public test::MenuTest {
protected:
    void SetUp() override {
        // The base set-up runs first, so the globals it prepares are in place before this fixture
        // overwrites some of them.
        MenuTest::SetUp();
        // The sound layer's counters, saved and set: two voices playing,
        // one sample cached, one stream, the action music.
        std::memcpy(savedVoices_, g_SndVoices, sizeof savedVoices_);
        // The stream slots are saved as raw bytes through void pointers into an aligned byte
        // buffer. TearDown copies the same bytes back, so every slot returns exactly as it was.
        std::memcpy(savedStreams_, static_cast<const void*>(g_StreamSlots), sizeof savedStreams_);
        savedCache_ = g_SmpCache, savedCacheCount_ = g_SmpCacheCount;
        savedMusic_ = g_MusicState;
        // Every voice and stream is emptied first, so only those set below count. Voices 3 and 7
        // get a non-null buffer (pointing at the fixture's two ints), and slot 2 gets serial 9.
        for (SndVoice& v : g_SndVoices) v.buffer = nullptr;
        for (StreamSlot& s : g_StreamSlots) s.serial = 0;
        g_SndVoices[3].buffer = reinterpret_cast<host::SoundBuffer*>(&voiceTokens_[0]);
        g_SndVoices[7].buffer = reinterpret_cast<host::SoundBuffer*>(&voiceTokens_[1]);
        g_StreamSlots[2].serial = 9;
        // Of the three cache entries, only entry 1 gets sample data; entries 0 and 2 keep their
        // zeroed data.
        cache_[1].sample.data = sampleBytes_;
        g_SmpCache = cache_;
        g_SmpCacheCount = 3;
        g_MusicState.level = 1;

        // The world scope is made fresh for each test. TearDown resets it before the base
        // tear-down runs.
        world_.emplace();
        GameState = GameStateRecord{};
        ObjectSlots = ObjectSlotTable{};
        // BuildState runs after GameState and ObjectSlots are zeroed, so the values it sets are
        // the only ones present.
        BuildState();
    }
    void TearDown() override {
        // TearDown restores the sound globals from the copies taken in SetUp, in the same order
        // they were saved.
        std::memcpy(g_SndVoices, savedVoices_, sizeof savedVoices_);
        std::memcpy(static_cast<void*>(g_StreamSlots), savedStreams_, sizeof savedStreams_);
        g_SmpCache = savedCache_, g_SmpCacheCount = savedCacheCount_;
        g_MusicState = savedMusic_;
        world_.reset();
        // ObjectSlots is cleared because BuildState pointed its entries at objects_, which is
        // destroyed with the fixture.
        ObjectSlots = ObjectSlotTable{};
        MenuTest::TearDown();
    }

    // Mission with two rooms (the hero in the hall), four characters,
    // two objects, three events of which two fired, two flags and a
    // running countdown.
    void BuildState() {
        // Only room 0 gets model and collision names and portal and tendril counts. Room 1 has
        // just its name.
        rooms_.assign(2, RoomRecord{});
        std::snprintf(rooms_[0].name, sizeof rooms_[0].name, "Hall");
        std::snprintf(rooms_[0].modelName, sizeof rooms_[0].modelName, "hall.3di");
        std::snprintf(rooms_[0].collisionName, sizeof rooms_[0].collisionName, "hall.3dc");
        rooms_[0].portalCount = 2;
        rooms_[0].tendrilCount = 3;
        std::snprintf(rooms_[1].name, sizeof rooms_[1].name, "Crypt");
        objects_.assign(2, ObjectRecord{});
        std::snprintf(objects_[0].name, sizeof objects_[0].name, "KEY");
        objects_[0].room = 0;
        objects_[0].takeable = 1;
        std::snprintf(objects_[1].name, sizeof objects_[1].name, "LAMP");
        objects_[1].room = 1;
        objects_[1].hidden = 1;
        defs_.assign(4, CharacterDef{});
        const char* names[4] = {"Hero", "Guard", "Ghost", "Monk"};
        // Each name goes through "%s", so it is copied as given and never read as a format.
        for (int i = 0; i < 4; ++i) std::snprintf(defs_[size_t(i)].name, sizeof defs_[0].name, "%s", names[i]);
        mission_ = MissionRecord{};
        mission_.rooms = rooms_.data();
        mission_.roomCount = 2;
        mission_.objects = objects_.data();
        mission_.objectCount = 2;
        // MissionPtr points at mission_, whose room and object pointers refer to the vectors'
        // storage. Resizing rooms_ or objects_ after this would leave those pointers dangling.
        MissionPtr = &mission_;
        CurrentRoomIndex = 0;

        // Both tables have kCharacterSlots zeroed entries, and only the first four get a def
        // below. EveryLineReachesTheTextRoutine indexes up to 63, so it relies on kCharacterSlots
        // being at least 64.
        records_.assign(kCharacterSlots, CharacterRecord{});
        anims_.assign(kCharacterSlots, CharacterAnimState{});
        CharacterTable = records_.data();
        CharacterAnimTable = anims_.data();
        CharacterRecord& hero = records_[0];
        hero.def = &defs_[0];
        hero.model = 0x12;
        hero.present = 1;
        defs_[0].life = 100;
        hero.animCode = 2;
        hero.position = {100, -20, 300};
        // The hero's target is the guard's record, records_[1].
        hero.target = &records_[1];
        defs_[0].shown = 1;
        defs_[0].maxLife = 100;
        defs_[0].room = 0;
        defs_[0].flags = 0x08;
        anims_[0].previous = 1, anims_[0].current = 2, anims_[0].requested = 4;
        CharacterRecord& guard = records_[1];
        guard.def = &defs_[1];
        guard.model = 0x2a;
        guard.present = 1;
        defs_[1].life = 40;
        guard.kind = 1;
        guard.hold = 1;
        guard.special = 16;
        defs_[1].shown = 1;
        defs_[1].room = 1;
        defs_[1].maxLife = 80;
        defs_[1].flags = 0x04;
        CharacterRecord& ghost = records_[2];
        ghost.def = &defs_[2];
        // The ghost is dying and has no present flag. Its def's room, 254, is far past the
        // mission's two rooms.
        ghost.dying = 1;
        defs_[2].room = 254;
        CharacterRecord& monk = records_[3];
        monk.def = &defs_[3];
        monk.present = 1;
        monk.mood = 1;
        monk.hold = 1;
        defs_[3].life = 30;
        defs_[3].room = 0;

        // There are two slots: the first is set up and carries 5 in its second field, and the
        // second is free.
        ObjectSlots.count = 2;
        ObjectSlots.slots[0] = ObjectSlotEntry{&objects_[0], 5, nullptr, 0, kSlotSetUp, 0};
        ObjectSlots.slots[1] = ObjectSlotEntry{&objects_[1], 0, nullptr, 0, kSlotFree, 0};

        // Events 0 and 2 fire and event 1 does not, so the event list holds 0 and 2.
        events_.assign(3, ScriptEvent{});
        events_[0].fired = 1;
        events_[2].fired = 1;
        EventTable = events_.data();
        EventCount = 3;
        GameState.progress[0] = 4;
        GameState.eventFlags[3] = 1;
        // Flag 255 is also the last one the long-list test sets when it fills 256 flags.
        GameState.eventFlags[255] = 1;
        GameState.eventTimers[2] = 140;
        GameState.eventTimerIds[2] = 5;
        MissionStateByte = 0;
        MissionFlagByte = 2;
    }

    // The lines as "x y r,g,b text", the objects' record addresses (which
    // change from run to run) as <address>.
    static std::string Listing(const std::vector<DebugLine>& lines) {
        // The pattern is anchored at the end of the text and takes only lowercase hex, so only a
        // trailing address changes. For example, "LAMP 0x5f3a10" becomes "LAMP <address>".
        static const std::regex address("0x[0-9a-f]+$");
        std::ostringstream out;
        // The colour channels are widened to int, so a uint8_t prints as a number and not as a
        // character.
        for (const DebugLine& l : lines)
            out << l.x << ' ' << l.y << ' ' << int(l.rgb[0]) << ',' << int(l.rgb[1]) << ',' << int(l.rgb[2]) << ' '
                << std::regex_replace(l.text, address, "<address>") << '\n';
        return out.str();
    }
    // Keeps only the texts in order, dropping positions and colours, for the tests that search or
    // join lines.
    static std::vector<std::string> Texts(const std::vector<DebugLine>& lines) {
        std::vector<std::string> out;
        for (const DebugLine& l : lines) out.push_back(l.text);
        return out;
    }

    // The save buffer holds kSndVoices + 1 entries. The memcpy calls use its size for g_SndVoices
    // in both directions.
    SndVoice savedVoices_[kSndVoices + 1];
    alignas(StreamSlot) unsigned char savedStreams_[sizeof(StreamSlot) * kStreamSlots];
    SampleCacheEntry* savedCache_ = nullptr;
    int savedCacheCount_ = 0;
    MusicStateRecord savedMusic_{};
    // Three entries, to match the g_SmpCacheCount of 3 set in SetUp.
    SampleCacheEntry cache_[3]{};
    uint8_t sampleBytes_[4] = {};
    int voiceTokens_[2] = {};
    // It is optional so SetUp can build the scope and TearDown can destroy it at a chosen point.
    std::optional<test::GameWorldScope> world_;
    MissionRecord mission_{};
    std::vector<RoomRecord> rooms_;
    std::vector<ObjectRecord> objects_;
    std::vector<CharacterDef> defs_;
    std::vector<CharacterRecord> records_;
    std::vector<CharacterAnimState> anims_;
    std::vector<ScriptEvent> events_;
};

TEST_F(DebugPagesTest, LinesOfAKnownState) {
    // ExpectTextGolden compares the listing with debug_pages.txt. MORVANEL_UPDATE_GOLDENS=1
    // rewrites that file from this listing.
    test::ExpectTextGolden("debug_pages.txt", Listing(BuildDebugLines()));
}

TEST_F(DebugPagesTest, NumberListsWithNothingShowTheirTitles) {
    // With no fired events and no set flags, both lists are empty, yet each title must still
    // appear as a line of its own.
    for (ScriptEvent& e : events_) e.fired = 0;
    std::memset(GameState.eventFlags, 0, sizeof GameState.eventFlags);
    const std::vector<std::string> texts = Texts(BuildDebugLines());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "[Case]"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "[Events]"), texts.end());
}

TEST_F(DebugPagesTest, LongNumberListsGoOnInFurtherLines) {
    struct Row {
        int events;  // all fired
        int flags;   // flags 0 .. flags - 1 set
    };
    // The three rows are: 3 events with all 256 flags, 400 events with 10 flags, and no events
    // with 256 flags. Each row has at least one list too long for one line, and the last row has
    // an empty event list.
    const Row rows[] = {{3, 256}, {400, 10}, {0, 256}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.events) + " events, " + std::to_string(row.flags) + " flags");
        // Reassigning events_ may move its storage, so EventTable is pointed at the new data
        // afterwards.
        events_.assign(size_t(row.events), ScriptEvent{});
        for (ScriptEvent& e : events_) e.fired = 1;
        EventTable = events_.data();
        EventCount = row.events;
        std::memset(GameState.eventFlags, 0, sizeof GameState.eventFlags);
        // This sets bytes 0 through flags - 1 to 1. A row of 256 therefore needs eventFlags to
        // hold at least 256 bytes.
        std::memset(GameState.eventFlags, 1, size_t(row.flags));
        const std::vector<std::string> texts = Texts(BuildDebugLines());
        // The two lists, joined again, hold every number once, in order.
        std::string cases, flags;
        std::string* into = nullptr;
        for (const std::string& t : texts) {
            // Every line, including continuation lines, must be shorter than the text buffer.
            EXPECT_LT(t.size(), size_t(kTextBufferBytes));
            // rfind with position 0 is a starts-with test. A line without a title joins the list
            // begun last, and the "Characters" heading ends the second list.
            if (t.rfind("[Case]", 0) == 0) into = &cases;
            else if (t.rfind("[Events]", 0) == 0) into = &flags;
            else if (t == "Characters") into = nullptr;
            if (into) *into += t;
        }
        std::string wantCases = "[Case]", wantFlags = "[Events]";
        // The lists are built as title, then each number followed by ';'. For example, 3 events
        // give "[Case]0;1;2;".
        for (int i = 0; i < row.events; ++i) wantCases += std::to_string(i) + ";";
        for (int i = 0; i < row.flags; ++i) wantFlags += std::to_string(i) + ";";
        EXPECT_EQ(cases, wantCases);
        EXPECT_EQ(flags, wantFlags);
    }
}

TEST_F(DebugPagesTest, EveryLineReachesTheTextRoutine) {
    // 60 more characters run the list below the screen.
    defs_.assign(64, CharacterDef{});
    for (int i = 0; i < 64; ++i) {
        std::snprintf(defs_[size_t(i)].name, sizeof defs_[0].name, "C%d", i);
        records_[size_t(i)].def = &defs_[size_t(i)];
    }
    const std::vector<DebugLine> lines = BuildDebugLines();
    ASSERT_GT(lines.back().y, 479);
    // The recorded GDI calls are cleared, so Drawn() holds only the calls made by DrawDebugPages.
    calls_.clear();
    // TextClipBypass starts at 0. The check at the end requires drawing the pages to leave it at
    // 0.
    TextClipBypass = 0;
    DrawDebugPages();
    const std::vector<test::GdiCall> drawn = Drawn();
    // Drawing must produce one call per line, in the same order, including lines below the screen.
    ASSERT_EQ(drawn.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(drawn[i].text, lines[i].text);
        EXPECT_EQ(drawn[i].x, lines[i].x);
        EXPECT_EQ(drawn[i].y, lines[i].y);
        // The roman font: 14 rows, GDI height 17.
        EXPECT_EQ(drawn[i].height, 17);
    }
    EXPECT_EQ(TextClipBypass, 0) << "the clip test is back for other texts";
}

}  // namespace
