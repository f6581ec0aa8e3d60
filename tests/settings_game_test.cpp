// player.ini, the menu texts, the front-end resources, gameplay.ini and the
// power tables.
#include "host/backend.h"
#include "game/world/characters.h"
#include "game/missions/gameplay.h"
#include "game/frontend/dqx_overlay.h"
#include "game/saves/player_settings.h"
#include "game/world/dqx_weapons.h"
#include "platform/display/picture.h"
#include "platform/display/screen.h"
#include "platform/display/sprites.h"
#include "platform/errors.h"
#include "platform/ini.h"
#include "platform/memory.h"
#include "platform/resfile.h"
#include "platform/settings.h"
#include "test_archives.h"
#include "test_support.h"
#include "tools/kit/demo_settings.h"

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each test starts with plain-file reads from the test folder, both power tables at the built-in
// rows, zeroed gameplay settings and energy sum, and the language letter 'f', which matches the
// f_text.txt member that VoiceArchive writes.
class GameSettingsTest : public test::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        ErrorHook = EngineErrorHook;
        // Fatal() below answers whatever FatalText holds after a FatalReturn, so it is cleared
        // here so that no earlier test's text can show up as this test's answer.
        FatalText[0] = 0;
        CurrentFileTable = &PlainFileTable;
        // Loading player.ini writes shortcut numbers into DefaultPowerTables, so both SetUp and
        // TearDown put it back to the built-in rows to keep tests apart.
        DefaultPowerTables = BuiltInPowerTables;
        PowerTables = BuiltInPowerTables;
        GameplaySettings = {};
        // Cleared so that a test can read the sum of its own loads alone, as
        // EveryLoadAddsTheStartEnergyAgain does with 150 + 150 = 300.
        EnergyChangeSum = 0;
        LanguageLetter = 'f';
    }
    void TearDown() override {
        // Archives registered by VoiceArchive or by a test are freed here, so the next test
        // registers fresh ones under the same global pointers.
        test::FreeArchives();
        DefaultPowerTables = BuiltInPowerTables;
        FatalText[0] = 0;
        HeadlessTest::TearDown();
    }
    // Answers the fatal text, "" when the call returned.
    static std::string Fatal(const std::function<void()>& call) {
        // The call either returns, which gives "", or ends in a FatalReturn after the fatal text
        // has been stored.
        try {
            call();
        } catch (const FatalReturn&) {
            return FatalText;
        }
        return "";
    }
    // The voice archive holding the menu text file, and an empty main
    // archive, as the program registers them.
    void VoiceArchive(const std::string& text) {
        std::vector<kit::ArchiveMember> members;
        // An empty text leaves the member out entirely, so that the missing-file case can be
        // built; the main archive is always empty here.
        if (!text.empty()) members.push_back({".\\menus\\f_text.txt", test::Bytes(text)});
        std::vector<uint8_t> voice = test::Archive(members), game = test::Archive({});
        WriteFile("voice.res", std::string(voice.begin(), voice.end()));
        WriteFile("game.res", std::string(game.begin(), game.end()));
        // After the switch to ResourceFileTable, reads go through the registered archives rather
        // than the folder.
        VoiceResArchive = ResAddArchive("voice.res", 0);
        MainResArchive = ResAddArchive("game.res", 0);
        CurrentFileTable = &ResourceFileTable;
    }
};

// --- player.ini ---------------------------------------------------------------

// Every binding's default key, as the key table gives it.
constexpr std::array<uint8_t, 21> kKeys = {0xC8, 0xD0, 0xCD, 0xCB, 0x4E, 0x4A, 0x10, 0x1E, 0x2A, 0x1C, 0x39,
                                           0x3F, 0x12, 0x17, 0x3E, 0x3D, 0x13, 0x0F, 0x38, 0x2C, 0x1F};

TEST_F(GameSettingsTest, PlayerIniIsWrittenInItsFixedLinesAndReadsBackToTheSameBytes) {
    // With no player.ini, the load leaves every setting at its default, which gives the known
    // starting point for the bytes below.
    LoadPlayerSettings();  // no file: the defaults
    // Tab on the first binding: a field of one digit at the start of the
    // value, whose leading blank the INI reader drops.
    PlayerKeyBindings[0].scanCode = 0x0F;
    // Binding 5 becomes " 2" in the sixth field: each field is "%2x " and is padded to two
    // characters.
    PlayerKeyBindings[5].scanCode = 0x02;
    // Entries hold code + 1, so code 0 is stored as 1 and code 129 as 0x82. The qs line prints
    // entries 0-3 as one little-endian word: 00 01 82 00 gives "820100". Entries 4-7 give "0",
    // entries 8-11 with 0x8e in entry 10 give "8e0000", and entries 12-15 give "0".
    ShortcutTable[1] = ShortcutEntry(0);    // the first spell, which code 0 would lose
    ShortcutTable[2] = ShortcutEntry(129);  // the second weapon
    ShortcutTable[10] = ShortcutEntry(141);
    // These become the shortcut numbers in the two Shortcut lines. Spell0 has 7 fields and Spell1
    // has 14, so w[13] is the fourteenth field, printed as "a" for 10.
    PowerTables.m[0].shortcut = 1;
    PowerTables.w[1].shortcut = 2;
    PowerTables.w[13].shortcut = 10;
    // The volumes sit at both ends of 0..63. The switches print as no/yes.
    MusicVolume = 0;
    SoundVolume = 63;
    VoiceVol = 17;
    SubTitles = 0;
    FastScroll = 1;
    EntityPoints = 1;
    SavePlayerSettings();
    // The layout's lines: "%2x " key fields, the table as four words of
    // bytes 0-3, 4-7, 8-11, 12-15 (entries hold code + 1: 0x01, 0x82,
    // 0x8e), yes/no, and the shortcut numbers of the live rows.
    const std::string expected =
        "[Keys]\n"
        "k= f d0 cd cb 4e  2 10 1e 2a 1c 39 3f 12 17 3e 3d 13  f 38 2c 1f \n"
        "qs=820100 0 8e0000 0\n"
        "[Options]\nMusicVol=0\nSoundVol=63\nVoiceVol=17\nSubTitles=no\nFastScroll=yes\nEntityPts=yes\n"
        "[Shortcut]\n"
        "Spell0= 1  0  0  0  0  0  0 \n"
        "Spell1= 0  2  0  0  0  0  0  0  0  0  0  0  0  a \n";
    // ASSERT, because every later step compares against this same text.
    ASSERT_EQ(ReadFile("player.ini"), expected);

    // The live tables are reset, so the check below shows that the load puts the shortcut numbers
    // into DefaultPowerTables.
    PowerTables = BuiltInPowerTables;
    LoadPlayerSettings();
    EXPECT_EQ(PlayerKeyBindings[0].scanCode, 0x0F);
    EXPECT_EQ(PlayerKeyBindings[1].scanCode, 0xD0);
    EXPECT_EQ(PlayerKeyBindings[5].scanCode, 0x02);
    EXPECT_EQ(ShortcutCode(ShortcutTable[1]), 0);
    EXPECT_EQ(ShortcutCode(ShortcutTable[2]), 129);
    EXPECT_EQ(DefaultPowerTables.w[13].shortcut, 10);
    // The load leaves file access on the resource table, although SetUp started it on the plain
    // one.
    EXPECT_EQ(CurrentFileTable, &ResourceFileTable);
    // Once the loaded defaults are copied into the live tables, saving again must give the same
    // bytes, which closes the round trip.
    CopyDefaultPowerTables();
    SavePlayerSettings();
    EXPECT_EQ(ReadFile("player.ini"), expected);
    // A disk that fills half-way through the write keeps the file as it was.
    MusicVolume = 40;
    // A budget of 10 bytes makes the write fail part way. The old player.ini must survive, and the
    // loop below checks that no ".new" file is left in the folder. Setting -1 lifts the budget
    // again before the checks.
    host::detail::SetFileWriteBudget(10);
    SavePlayerSettings();
    host::detail::SetFileWriteBudget(-1);
    EXPECT_EQ(ReadFile("player.ini"), expected);
    for (const auto& e : std::filesystem::directory_iterator(dir_)) EXPECT_NE(e.path().extension(), ".new");
}

// The expect lambda edits copies of the defaults: 21 keys, 16 table entries, 6 options, and 21
// shortcut rows (7 spells, then 14 weapons).
struct PlayerIniCase {
    const char* name;
    const char* file;  // none: no player.ini
    std::function<void(std::array<uint8_t, 21>& keys, std::array<uint8_t, 16>& table, std::array<int32_t, 6>& options,
                       std::array<int32_t, 21>& rows)>
        expect;  // changes to the defaults
};

// Keys: "1c8" is too wide for a byte, "zz" is not hex and "-1" is refused, so only "10" lands, in
// binding 3. qs: word 0x08070101 gives entries 0..3 = 01 01 07 08; entry 0 is dropped, entries 1
// and 2 stay, and 08 (code 7) is dropped. Word 0x8f8e8100 gives 00 81 8e 8f for entries 4..7,
// where 8f (code 142) is dropped. Word 0x01000000 puts 01 in entry 11, which is dropped.
TEST_F(GameSettingsTest, PlayerIniKeepsDefaultsForZeroesAndRefusesWhatIsOutOfRange) {
    const std::string unreadable = "[Keys]\nk=11\n;" + std::string(260, 'x') + "\n";
    // Volumes are held in 0..63, so 1000 becomes 63 and -5 becomes 0, and "1" reads as yes.
    // Shortcut numbers are hex in 1..10: "ff", "10" (16) and "b" (11) are dropped and "a" stays as
    // 10. On the Spell1 line, "zz" is dropped and "3" is the second weapon, so it lands in
    // rows[8].
    const PlayerIniCase cases[] = {
        {"no file", nullptr, [](auto&, auto&, auto&, auto&) {}},
        {"a zero field keeps the default key", "[Keys]\nk=11  0 12\n",
         [](auto& k, auto&, auto&, auto&) { k[0] = 0x11, k[2] = 0x12; }},
        {"a short k= line", "[Keys]\nk=11 1f\n", [](auto& k, auto&, auto&, auto&) { k[0] = 0x11, k[1] = 0x1F; }},
        {"a first field of one digit", "[Keys]\nk= f 38\n",
         [](auto& k, auto&, auto&, auto&) { k[0] = 0x0F, k[1] = 0x38; }},
        {"fields that name no key", "[Keys]\nk=1c8 zz -1 10\n", [](auto& k, auto&, auto&, auto&) { k[3] = 0x10; }},
        {"qs of 0xFF", "[Keys]\nqs=ffffffff ff ff00 ff0000\n", [](auto&, auto&, auto&, auto&) {}},
        // Entries 0 and 11 are no shortcut numbers; code + 1 of 8 is the
        // empty eighth spell row, of 0x8f a fifteenth weapon row.
        {"qs codes", "[Keys]\nqs=08070101 8f8e8100 01000000 0\n",
         [](auto&, auto& t, auto&, auto&) { t[1] = 0x01, t[2] = 0x07, t[5] = 0x81, t[6] = 0x8e; }},
        {"volumes held in 0..63", "[Options]\nMusicVol=1000\nSoundVol=-5\nVoiceVol=63\n",
         [](auto&, auto&, auto& o, auto&) { o[0] = 63, o[1] = 0, o[2] = 63; }},
        {"switches", "[Options]\nSubTitles=no\nFastScroll=yes\nEntityPts=1\n",
         [](auto&, auto&, auto& o, auto&) { o[3] = 0, o[4] = 1, o[5] = 1; }},
        {"shortcut numbers 1..10 only", "[Shortcut]\nSpell0= 1 ff  0 10  b  a  2 \nSpell1=zz  3\n",
         [](auto&, auto&, auto&, auto& r) { r[0] = 1, r[5] = 10, r[6] = 2, r[8] = 3; }},
        // A line over 250 characters: the INI reader refuses the file.
        {"an unreadable file", unreadable.c_str(), [](auto&, auto&, auto&, auto&) {}},
    };
    for (const PlayerIniCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_ / "player.ini");
        if (c.file) WriteFile("player.ini", c.file);
        std::array<uint8_t, 21> keys = kKeys;
        std::array<uint8_t, 16> table{};
        // The option defaults are: all three volumes 32, subtitles on, fast scroll and entity
        // points off.
        std::array<int32_t, 6> options = {32, 32, 32, 1, 0, 0};
        std::array<int32_t, 21> rows{};
        c.expect(keys, table, options, rows);
        // Left over from an earlier read: the defaults come back first.
        ShortcutTable[3] = 0x55;
        MusicVolume = 5;
        LoadPlayerSettings();
        for (int i = 0; i < 21; ++i) EXPECT_EQ(PlayerKeyBindings[i].scanCode, keys[size_t(i)]) << "binding " << i;
        // Labels always come from the menu texts at kKeyLabelText + i, whatever the file holds.
        for (int i = 0; i < 21; ++i) EXPECT_EQ(PlayerKeyBindings[i].label, MenuTexts[kKeyLabelText + i]);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(ShortcutTable[i], table[size_t(i)]) << "shortcut " << i;
        EXPECT_EQ((std::array<int32_t, 6>{MusicVolume, SoundVolume, VoiceVol, SubTitles, FastScroll, EntityPoints}),
                  options);
        // The rows array keeps spells in 0..6 and weapons in 7..20, which is the order of the
        // Shortcut lines.
        for (int i = 0; i < 7; ++i) EXPECT_EQ(DefaultPowerTables.m[i].shortcut, rows[size_t(i)]) << "spell " << i;
        for (int i = 0; i < 14; ++i) EXPECT_EQ(DefaultPowerTables.w[i].shortcut, rows[size_t(7 + i)]) << "weapon " << i;
    }
}

// A player.ini the reader refuses, or one that is no file to read, is
// named in debug.txt with the reason and kept as player.ini.bad before
// the defaults are written under its name.
TEST_F(GameSettingsTest, ARefusedPlayerIniIsNamedAndKeptAsBad) {
    // The garbage has no newline, so its 300 bytes count as one over-long first line. The large
    // file grows by 100-byte comment lines until it passes kIniLargestFile.
    std::string garbage(300, '\x93'), large = "[Options]\nMusicVol=7\n";
    while (large.size() <= kIniLargestFile) large += ";" + std::string(98, 'x') + "\n";
    const struct {
        std::string file;  // "": a named pipe
        const char* why;
    } rows[] = {
        {"[Options]\nMusicVol=7\n;" + std::string(260, 'x') + "\n", "line 3 is longer than 250 characters"},
        {garbage, "line 1 is longer than 250 characters"},
        {large, "larger than 1048576 bytes"},
        {"", "it is not a regular file"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        for (const char* name : {"player.ini", "player.ini.bad", "debug.txt"}) std::filesystem::remove(dir_ / name);
        // A named pipe stands at the name, so the reader meets something that is not a regular
        // file.
        if (r.file.empty()) ASSERT_EQ(mkfifo((dir_ / "player.ini").c_str(), 0600), 0);
        else WriteFile("player.ini", r.file);
        // A pipe no one writes to is not waited on.
        if (r.file.empty()) {
            // The load runs under test::ReturnsWithin, so a read that blocked on the pipe would
            // fail the test instead of hanging it.
            ASSERT_TRUE(test::ReturnsWithin(30, [] {
                CurrentFileTable = &PlainFileTable;
                IniFile ini{};
                IniLoad("player.ini", &ini);
            }));
            std::filesystem::remove(dir_ / "debug.txt");  // what the child logged
        }
        // The load moves the refused file aside and logs why. The save then writes the defaults
        // under player.ini, where MusicVol is 32, not the file's 7.
        LoadPlayerSettings();
        SavePlayerSettings();
        EXPECT_EQ(ReadFile("debug.txt"), std::string("settings file player.ini refused: ") + r.why +
                                             "\nplayer.ini kept as player.ini.bad; the settings start from their "
                                             "defaults\n");
        // The pipe itself is renamed; for the other rows the .bad file holds the same bytes.
        if (r.file.empty()) EXPECT_TRUE(std::filesystem::is_fifo(dir_ / "player.ini.bad"));
        else EXPECT_TRUE(ReadFile("player.ini.bad") == r.file) << "player.ini.bad holds what player.ini held";
        EXPECT_NE(ReadFile("player.ini").find("\nMusicVol=32\n"), std::string::npos);
    }
}

// A refused player.ini is never written over, nor written over anything:
// where player.ini.bad is taken (by a folder, by an earlier refused file)
// it takes the next free name; where every name is taken it is left as it
// was and the run's settings are not saved over it.  The log says which.
TEST_F(GameSettingsTest, ARefusedPlayerIniIsNeverLost) {
    // A line of 261 characters makes the reader refuse the file, whatever else it holds.
    const std::string refused = "[Options]\nMusicVol=7\n;" + std::string(260, 'x') + "\n";
    const struct {
        const char* what;
        std::vector<std::string> folders;  // names taken by folders
        bool earlierFile;                  // player.ini.bad holds an earlier refused file
        const char* keptAs;                // "": left as player.ini
    } rows[] = {
        {"player.ini.bad a folder", {"player.ini.bad"}, false, "player.ini.bad2"},
        {"player.ini.bad an earlier refused file", {}, true, "player.ini.bad2"},
        {"every name taken",
         {"player.ini.bad", "player.ini.bad2", "player.ini.bad3", "player.ini.bad4", "player.ini.bad5",
          "player.ini.bad6", "player.ini.bad7", "player.ini.bad8", "player.ini.bad9"},
         false, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Every player.ini* entry, folders included, and debug.txt are cleared, so each row starts
        // alone.
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            if (entry.path().filename().string().starts_with("player.ini") || entry.path().filename() == "debug.txt")
                std::filesystem::remove_all(entry.path());
        for (const std::string& folder : r.folders) std::filesystem::create_directory(dir_ / folder);
        // An earlier .bad file must stay as it is, so the new refused file moves on to
        // player.ini.bad2.
        if (r.earlierFile) WriteFile("player.ini.bad", "earlier");
        WriteFile("player.ini", refused);
        LoadPlayerSettings();
        SavePlayerSettings();
        if (r.earlierFile) {
            EXPECT_EQ(ReadFile("player.ini.bad"), "earlier");
        }
        // An empty keptAs marks the row where all nine names from player.ini.bad to
        // player.ini.bad9 are taken.
        if (*r.keptAs) {
            EXPECT_EQ(ReadFile(r.keptAs), refused);
            EXPECT_NE(ReadFile("player.ini").find("\nMusicVol=32\n"), std::string::npos);
            EXPECT_NE(ReadFile("debug.txt").find(std::string("player.ini kept as ") + r.keptAs), std::string::npos);
        } else {
            // With nowhere to move it, the refused file stays, and the save does not write over
            // it.
            EXPECT_EQ(ReadFile("player.ini"), refused);
            EXPECT_NE(ReadFile("debug.txt").find("it is left as it is"), std::string::npos);
        }
    }
}

// Codes 0..6 and 128..141 have rows and are stored as code + 1, for example 6 → 7 and 141 → 142.
// Everything else is stored as 0: 7, 127, 142, -1, 255. Reading entry 0 back gives -1.
TEST_F(GameSettingsTest, ShortcutsHoldTheCodePlusOne) {
    struct Case {
        int code;
        uint8_t entry;
    };
    const Case cases[] = {{0, 1}, {6, 7}, {7, 0}, {127, 0}, {128, 129}, {141, 142}, {142, 0}, {-1, 0}, {255, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(ShortcutEntry(c.code), c.entry) << c.code;
        EXPECT_EQ(ShortcutCode(c.entry), c.entry ? c.code : -1) << c.code;
    }
    // Entry 0x80 would be code 127, which has no row, so it reads as -1, just as 0xFF does.
    EXPECT_EQ(ShortcutCode(0x80), -1);  // code 127: no row
    EXPECT_EQ(ShortcutCode(0xFF), -1);
}

// --- menu texts ---------------------------------------------------------------

TEST_F(GameSettingsTest, MenuTextsTakeTheFirst256LinesCutTo63Characters) {
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i) lines.push_back("line " + std::to_string(i));
    // A line of 100 characters is cut to 63.
    lines[3] = std::string(100, 'a');
    lines[5] = std::string(600, 'b');  // longer than a line buffer of 256
    VoiceArchive(kit::TextFileBytes(lines));
    LoadMenuTexts();
    EXPECT_EQ(std::string(MenuTexts[3]), std::string(63, 'a'));
    EXPECT_STREQ(MenuTexts[4], "line 4");
    EXPECT_EQ(std::string(MenuTexts[5]), std::string(63, 'b'));
    EXPECT_STREQ(MenuTexts[6], "line 6");
    EXPECT_STREQ(MenuTexts[255], "line 255");
    // The texts are read from the voice archive, and the load leaves the main archive current.
    EXPECT_EQ(CurrentResArchive, MainResArchive);

    // A shorter file leaves the later slots empty.
    test::FreeArchives();
    // CRLF endings are taken off, so slot 1 is "two" and not "two\r".
    VoiceArchive("one\r\ntwo\r\n");
    LoadMenuTexts();
    EXPECT_STREQ(MenuTexts[1], "two");
    EXPECT_STREQ(MenuTexts[255], "");
}

// The line reader holds 1023 characters and its newline: a longer line
// keeps its start in its own slot and the lines after it keep theirs.
TEST_F(GameSettingsTest, AnOverLongMenuTextLineKeepsTheLaterLinesInPlace) {
    struct Row {
        size_t length;
        const char* end;  // the file's line ending
    };
    const Row rows[] = {{1022, "\r\n"}, {1023, "\r\n"}, {1024, "\r\n"}, {1025, "\r\n"}, {5000, "\r\n"},
                        {1023, "\n"},    {1024, "\n"},    {1025, "\n"},    {5000, "\n"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.length) + (r.end[0] == '\r' ? " CRLF" : " LF"));
        std::string file;
        for (int i = 0; i < 256; ++i) file += (i == 3 ? std::string(r.length, 'c') : "line " + std::to_string(i)) + r.end;
        test::FreeArchives();
        VoiceArchive(file);
        LoadMenuTexts();
        EXPECT_EQ(std::string(MenuTexts[3]), std::string(63, 'c'));
        EXPECT_STREQ(MenuTexts[4], "line 4");
        EXPECT_STREQ(MenuTexts[255], "line 255");
    }
}

TEST_F(GameSettingsTest, AMissingMenuTextFileIsFatal) {
    VoiceArchive("");
    // The fatal text names the path that was looked for, with the language letter in it.
    EXPECT_EQ(Fatal(LoadMenuTexts), "can't find translation file .\\menus\\f_text.txt.");
    // The main archive is current again even on the fatal path.
    EXPECT_EQ(CurrentResArchive, MainResArchive);
}

TEST_F(GameSettingsTest, FormatLinesAreCutBeforeAConversionTheirCallersDoNotPass) {
    struct Case {
        int slot;
        const char* line;
        const char* kept;
    };
    // A line is cut before the first conversion that does not match, in order, what its slot's
    // callers pass. Flags, width and precision digits pass, and so does "%%". A star width, a
    // length modifier, %n and a lone trailing % cut the line there. For example, slot 105 takes
    // two texts, so "%s gives %s to %s" keeps "%s gives %s to ".
    const Case cases[] = {
        {93, "You take %s.", "You take %s."},
        {93, "Took %d of %s", "Took "},           // a number where a text comes
        {105, "%s gives %s to %s", "%s gives %s to "},  // one conversion too many
        {112, "%-3d s %%", "%-3d s %%"},
        {112, "%5.1f s", ""},                     // a double where an int comes
        {132, "%d %d %d", "%d %d %d"},
        {139, "%*d", ""},                         // the width would take an argument
        {139, "%ld", ""},
        {199, "%.20s left", "%.20s left"},
        {106, "%n", ""},
        {107, "end %", "end "},
        {162, "no conversion", "no conversion"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> lines(256);
        lines[size_t(c.slot)] = c.line;
        test::FreeArchives();
        VoiceArchive(kit::TextFileBytes(lines));
        LoadMenuTexts();
        // A cut right at the start leaves the slot empty rather than dropping it.
        EXPECT_STREQ(MenuTexts[c.slot], c.kept);
    }
}

// The demo's English file: every slot a Part addresses by number is there,
// and each format line takes exactly the arguments its callers pass.
TEST_F(GameSettingsTest, DemoMenuTextsHoldEveryAddressedLine) {
    std::vector<std::string> lines = kit::DemoMenuTexts();
    EXPECT_GE(lines.size(), 200u);
    VoiceArchive(kit::TextFileBytes(lines));
    LoadMenuTexts();
    // Every kMenuFormats entry must come through uncut, and its count of conversions must equal
    // the number of argument letters. "%%" is stepped over, not counted.
    for (int i = 0; i < kMenuFormatCount; ++i) {
        const MenuFormat& f = kMenuFormats[i];
        EXPECT_EQ(std::string(MenuTexts[f.slot]), lines[size_t(f.slot)]) << f.slot;  // nothing cut
        size_t conversions = 0;
        for (const char* p = MenuTexts[f.slot]; *p; ++p)
            if (*p == '%') p[1] == '%' ? void(++p) : void(++conversions);
        EXPECT_EQ(conversions, std::strlen(f.arguments)) << f.slot;
    }
    // These slots, the power-name ranges 50..91 and 150..159, and the key labels must all be
    // filled.
    for (int slot : {136, 137, 162, 167, 140, 139})
        EXPECT_GT(std::strlen(MenuTexts[slot]), 0u) << slot;
    for (int slot = 50; slot <= 91; ++slot) EXPECT_GT(std::strlen(MenuTexts[slot]), 0u) << slot;
    for (int slot = 150; slot <= 159; ++slot) EXPECT_GT(std::strlen(MenuTexts[slot]), 0u) << slot;
    for (int i = 0; i < kKeyBindings; ++i) EXPECT_GT(std::strlen(MenuTexts[kKeyLabelText + i]), 0u) << i;
    // Slot 135 must hold between 1 and 31 characters.
    const size_t face = std::strlen(MenuTexts[135]);
    EXPECT_TRUE(face > 0 && face <= 31);
}

// --- front-end resources ------------------------------------------------------

TEST_F(GameSettingsTest, MenuGraphicsLoadFromTheDemoArchives) {
    // Each case is one screen height with its 16-bit channel layout, and the panel and tab widths
    // that the archives give for it.
    struct Case {
        int clipBottom;
        uint8_t redSize, redShift, greenSize, greenShift;
        uint32_t white;
        int panelWidth, panelHeight, tabWidth;
    };
    // White: every bit of each channel, (255 >> (8 - size)) << shift.
    const Case cases[] = {
        // The panel is the menu's whole page.
        {479, 5, 11, 6, 5, 0xFFFF, 640, 480, 88},  // 565; a tall screen: consol1, consol2
        {399, 5, 10, 5, 5, 0x7FFF, 512, 384, 70},  // 555; 400 lines or fewer: console1, console2
    };
    // The archives of the demo are taken from the folder of the path that MORVANEL_GAME_SOFT
    // names.
    const std::string game = std::filesystem::path(MORVANEL_GAME_SOFT).parent_path().string();
    // Kept so that the cleanup frees the animation table only if this test allocated it.
    CharacterAnimState* const statesAtStart = CharacterAnimTable;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipBottom);
        test::FreeArchives();
        VoiceResArchive = ResAddArchive((game + "/voice.res").c_str(), 0);
        MainResArchive = ResAddArchive((game + "/game.res").c_str(), 0);
        ASSERT_TRUE(MainResArchive->flags & kResArchivePresent);
        // The screen is 640 wide and clipBottom + 1 lines tall: 480 lines selects the tall-screen
        // pictures, 400 the others.
        SetScreenGeometry(640, c.clipBottom + 1, 16);
        // The white is the sum of (255 >> (8 - size)) << shift over the channels. For 565 that is
        // 31<<11 | 63<<5 | 31 = 0xFFFF; for 555 it is 31<<10 | 31<<5 | 31 = 0x7FFF.
        ScreenState.redSize = c.redSize, ScreenState.redShift = c.redShift;
        ScreenState.greenSize = c.greenSize, ScreenState.greenShift = c.greenShift;
        ScreenState.blueSize = 5, ScreenState.blueShift = 0;
        // The live tables are zeroed and a shortcut number is set only in the defaults. The checks
        // below then show the load copying the default rows into the live ones.
        PowerTables = {};
        DefaultPowerTables.w[2].shortcut = 4;
        CharacterRecord* before = CharacterTable;
        CharacterAnimState* statesBefore = CharacterAnimTable;
        LoadMenuGraphics();
        EXPECT_EQ(MenuWhite, c.white);
        EXPECT_EQ(DefaultTextColour, c.white);
        ASSERT_TRUE(MenuPanelPicture && HeadPicture && DiskPicture && Head2Picture);
        EXPECT_EQ(MenuPanelPicture->width, c.panelWidth);
        EXPECT_EQ(MenuPanelPicture->height, c.panelHeight);
        ASSERT_TRUE(MenuTabSprites && CaptionFont && RomanFont && ListFont && PageSprites && IconOffSprites &&
                    IconOnSprites);
        EXPECT_EQ(MenuTabSprites->count, 6);
        EXPECT_EQ(MenuTabSprites->sprites[0].width, c.tabWidth);
        EXPECT_EQ(IconOnSprites->count, 21);
        struct FontCase {
            SpriteSet* font;
            int spacing, lineGap;
        };
        for (const FontCase& f : {FontCase{CaptionFont, 1, 0}, FontCase{RomanFont, 2, 2}, FontCase{ListFont, 2, 0}}) {
            EXPECT_EQ(f.font->count, 94);
            EXPECT_EQ(f.font->spacing, f.spacing);
            EXPECT_EQ(f.font->lineGap, f.lineGap);
            EXPECT_EQ(f.font->flags & kFontMapB, kFontMapB);
        }
        EXPECT_STREQ(MenuTexts[167], "Leave the game? (Y/N)");
        // The character table is not reallocated when the graphics load a second time.
        ASSERT_NE(CharacterTable, nullptr);
        if (before) {
            EXPECT_EQ(CharacterTable, before);  // allocated once a run
        }
        // Both tables: the animation states too, once a run.
        ASSERT_NE(CharacterAnimTable, nullptr);
        if (statesBefore) {
            EXPECT_EQ(CharacterAnimTable, statesBefore);
        }
        EXPECT_EQ(PowerTables.w[2].shortcut, 4);
        EXPECT_TRUE(PowerTables.m[6] == DefaultPowerTables.m[6]);
        // After the load, every saved charge reads -1.
        for (int32_t charges : SavedCharges) EXPECT_EQ(charges, -1);
        EXPECT_EQ(CurrentResArchive, MainResArchive);
        for (Picture* p : {MenuPanelPicture, HeadPicture, DiskPicture, Head2Picture}) FreePictureRecord(p);
        for (SpriteSet* s : {MenuTabSprites, CaptionFont, RomanFont, ListFont, PageSprites, IconOffSprites, IconOnSprites})
            FreeSprites(s);
    }
    // The character table is allocated once a run, so it is freed here, and the next test starts
    // without one.
    MemFree(CharacterTable);
    CharacterTable = nullptr;
    if (!statesAtStart) {
        MemFree(CharacterAnimTable);
        CharacterAnimTable = nullptr;
    }
}

// --- gameplay.ini -------------------------------------------------------------

struct GameplayCase {
    const char* name;
    const char* file;  // none: no gameplay.ini
    int32_t energyBefore;
    std::array<int32_t, 7> values;  // the seven [GamePlay] values
    int32_t bonus, energy, recupMonster, recupEntity;
};

// With no file, the seven values are 1, the recovery values 7 and 9 stay, and the bonus becomes 0.
// The energy becomes 500 only when the account was 0; 120 is kept. With a file, missing keys read
// 0 and a recovery of 0 becomes 100. An account of 300 plus StartEnergy 200 gives 500, and an
// account that comes out at 0 also gets 500. An account of -100 stays at -100.
TEST_F(GameSettingsTest, GameplayIniValuesWithTheirDefaultsAndReplacements) {
    const GameplayCase cases[] = {
        {"no file", nullptr, 0, {1, 1, 1, 1, 1, 1, 1}, 0, 500, 7, 9},
        {"no file, energy kept", nullptr, 120, {1, 1, 1, 1, 1, 1, 1}, 0, 120, 7, 9},
        {"keys missing read 0", "[GamePlay]\nStartEnergy=40\n", 0, {0, 0, 0, 0, 0, 0, 0}, 0, 40, 100, 100},
        {"every key",
         "[GamePlay]\nTendrilsDamage=5\nDefaultShootFrequency=2\nPowerEraseTendrils=10\nTendrilsShootFrequency=3\n"
         "TendrilsHealthMax=30\nPowerDeathGhost=2\nDrainBaseTime=20\nStartEnergy=200\nBonusEnergy=50\n"
         "RecupMonster=25\nRecupEntity=10\n",
         300, {5, 2, 10, 3, 30, 2, 20}, 50, 500, 25, 10},
        {"recovery 0 becomes 100", "[GamePlay]\nRecupMonster=0\nRecupEntity=0\nStartEnergy=0\n", 0,
         {0, 0, 0, 0, 0, 0, 0}, 0, 500, 100, 100},
        {"energy spent below 0 stays", "[GamePlay]\nStartEnergy=-100\n", 0, {0, 0, 0, 0, 0, 0, 0}, 0, -100, 100, 100},
    };
    for (const GameplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir_ / "ms7" / "gameplay.ini");
        if (c.file) WriteFile("ms7/gameplay.ini", c.file);
        GameplaySettings = {};
        // The values set before the load show which fields the load replaces and which it keeps.
        GameplaySettings.energyAccount = c.energyBefore;
        GameplaySettings.RecupMonster = 7;
        GameplaySettings.RecupEntity = 9;
        GameplaySettings.roomChangeCounter = 3;
        GameplaySettings.BonusEnergy = 44;
        PowerTables = BuiltInPowerTables;
        LoadGameplayIni(7);
        const GameplaySettingsRecord& g = GameplaySettings;
        EXPECT_EQ((std::array<int32_t, 7>{g.TendrilsDamage, g.DefaultShootFrequency, g.PowerEraseTendrils,
                                          g.TendrilsShootFrequency, g.TendrilsHealthMax, g.PowerDeathGhost,
                                          g.DrainBaseTime}),
                  c.values);
        // Every case, with a file or without one, sets the room-change counter to 25.
        EXPECT_EQ(g.roomChangeCounter, 25);
        EXPECT_EQ(g.BonusEnergy, c.bonus);
        EXPECT_EQ(g.energyAccount, c.energy);
        EXPECT_EQ(g.RecupMonster, c.recupMonster);
        EXPECT_EQ(g.RecupEntity, c.recupEntity);
        // Without a file, the power rows stay at the built-in values.
        if (!c.file) {
            EXPECT_TRUE(PowerTables == BuiltInPowerTables);
        }
    }
}

TEST_F(GameSettingsTest, GameplayIniWithoutGamePlayIsFatal) {
    WriteFile("ms7/gameplay.ini", "[w1]\nutilisation=3\n");
    // A file that opens but has no [GamePlay] section stops the game with this text.
    EXPECT_EQ(Fatal([] { LoadGameplayIni(7); }), "Invalid gameplay.ini");
}

// Section w1 fills w[0], WA fills w[9] and we fills w[13]: the letters run a..e after 9 and case
// is ignored. Rows that the file names end in state 2. Rows it does not name go to state 1 unless
// they are already 2. The seventh spell keeps state 0.
TEST_F(GameSettingsTest, GameplayIniSetsThePowerRowsOfItsSections) {
    // Sections w1..w9, wa..we and m1..m6; m7 is never read, a section of
    // another case still counts.
    WriteFile("ms7/gameplay.ini",
              "[GamePlay]\n[w1]\nutilisation=3\npotentio=4\nachatupgrade=5\n[WA]\nutilisation=6\n"
              "[we]\npotentio=-2\n[m6]\nachatupgrade=11\n[m7]\nutilisation=99\npotentio=99\n");
    PowerTables.w[3].state = 2;  // set by an earlier mission: stays so
    LoadGameplayIni(7);
    struct Row {
        const PowerRow& row;
        int32_t cost, highest, price, state;
    };
    const PowerRow& w1 = BuiltInPowerTables.w[1];
    const Row rows[] = {
        {PowerTables.w[0], 3, 4, 5, 2},
        {PowerTables.w[1], w1.utilisation, w1.potentio, w1.achatupgrade, 1},
        {PowerTables.w[3], 8, 10, 50, 2},
        {PowerTables.w[9], 6, 0, 0, 2},    // missing keys read 0
        {PowerTables.w[13], 0, 0, 0, 2},   // a negative level is none
        {PowerTables.m[5], 0, 0, 11, 2},
        {PowerTables.m[0], 10, 12, 70, 1},
        {PowerTables.m[6], 40, 1, 130, 0},  // the seventh spell: untouched
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row.name);
        EXPECT_EQ(r.row.utilisation, r.cost);
        EXPECT_EQ(r.row.potentio, r.highest);
        EXPECT_EQ(r.row.achatupgrade, r.price);
        EXPECT_EQ(r.row.state, r.state);
    }
}

// The second load adds 150 again: 0 + 150 + 150 = 300.
TEST_F(GameSettingsTest, EveryLoadAddsTheStartEnergyAgain) {
    WriteFile("ms7/gameplay.ini", "[GamePlay]\nStartEnergy=150\n");
    LoadGameplayIni(7);
    LoadGameplayIni(7);  // a restored game reads the file again
    EXPECT_EQ(GameplaySettings.energyAccount, 300);
    EXPECT_EQ(EnergyChangeSum, 300);
    // Adding INT32_MAX to 300 is held at INT32_MAX instead of wrapping.
    WriteFile("ms7/gameplay.ini", "[GamePlay]\nStartEnergy=2147483647\n");
    LoadGameplayIni(7);
    EXPECT_EQ(GameplaySettings.energyAccount, INT32_MAX);
}

// The period is 1000 / frequency, so 1 gives 1000 and 3 gives 333; zero, negative and INT32_MAX
// give 0. The range is 70 times the frequency, with anything below 1 counted as 1: 3 gives 210. At
// INT32_MAX the range is held at INT32_MAX.
TEST_F(GameSettingsTest, ZeroFrequenciesNeverDivide) {
    struct Case {
        int32_t frequency, period, range;
    };
    const Case cases[] = {{0, 0, 70}, {-3, 0, 70}, {1, 1000, 70}, {3, 333, 210}, {INT32_MAX, 0, INT32_MAX}};
    for (const Case& c : cases) {
        WriteFile("ms7/gameplay.ini", "[GamePlay]\nDefaultShootFrequency=" + std::to_string(c.frequency) +
                                          "\nTendrilsShootFrequency=" + std::to_string(c.frequency) + "\n");
        LoadGameplayIni(7);
        EXPECT_EQ(ShootPeriodMs(GameplaySettings.DefaultShootFrequency), c.period) << c.frequency;
        EXPECT_EQ(TendrilShotRange(), c.range) << c.frequency;
    }
}

// The demo's gameplay.ini of mission 22, read from game.res as the mission
// opening reads it: every key and every section is there.
TEST_F(GameSettingsTest, DemoGameplayIniSetsEveryRow) {
    // Only the demo's gameplay members go into game.res, and reads go through the resource table
    // as in the game.
    std::vector<kit::ArchiveMember> members;
    for (const kit::ArchiveMember& m : kit::DemoSettingsMembers("game")) members.push_back(m);
    std::vector<uint8_t> game = test::Archive(members);
    WriteFile("game.res", std::string(game.begin(), game.end()));
    MainResArchive = ResAddArchive("game.res", 0);
    CurrentFileTable = &ResourceFileTable;
    for (int mission : {22, 7}) {
        SCOPED_TRACE(mission);
        PowerTables = BuiltInPowerTables;
        GameplaySettings = {};
        LoadGameplayIni(mission);
        // Both missions name every weapon section and the first six spell sections, so each of
        // those rows ends in state 2.
        for (int i = 0; i < kWeaponRows; ++i) EXPECT_EQ(PowerTables.w[i].state, 2) << i;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(PowerTables.m[i].state, 2) << i;
        const GameplaySettingsRecord& g = GameplaySettings;
        // Each value must be above 1, which shows its key was present, since missing keys read 0
        // and some defaults are 1.
        for (int32_t v : {g.TendrilsDamage, g.DefaultShootFrequency, g.PowerEraseTendrils, g.TendrilsShootFrequency,
                          g.TendrilsHealthMax, g.PowerDeathGhost, g.DrainBaseTime, g.BonusEnergy, g.RecupMonster,
                          g.RecupEntity, g.energyAccount})
            EXPECT_GT(v, 1);
    }
}

// --- the built-in power rows --------------------------------------------------

TEST_F(GameSettingsTest, BuiltInPowerRowsAreTheTableVerbatim) {
    struct Row {
        int32_t kind, cost, price, bought, highest;
        const char* name;
        int32_t aim, variant;
    };
    // Kind, utilisation, achatupgrade, level bought, potentio, name, aim
    // mode, A/B, as the table of built-in rows lists them.
    const Row spells[7] = {
        {6, 10, 70, 0, 12, "m1", 0, 0},  {7, 15, 80, 0, 12, "m2", 0, 0},   {6, 20, 90, 0, 12, "m3", 0, 0},
        {7, 25, 100, 0, 1, "m4", 0, 0},  {6, 30, 110, 0, 1, "m5", 0, 0},   {7, 35, 120, 0, 1, "m6", 0, 0},
        {8, 40, 130, 1, 1, "m7", 0, 0},
    };
    const Row weapons[14] = {
        {9, 5, 100, 0, 12, "w1", 0, 0},  {10, 6, 150, 0, 12, "w2", 0, 0},  {9, 7, 60, 0, 12, "w3", 0, 0},
        {10, 8, 50, 0, 10, "w4", 0, 0},  {9, 9, 70, 1, 12, "w5", 1, 1},    {9, 10, 35, 0, 12, "w6", 1, 0},
        {10, 11, 70, 1, 4, "w7", 1, 0},  {9, 12, 80, 0, 12, "w8", 3, 0},   {10, 13, 70, 0, 12, "w9", 0, 0},
        {9, 14, 50, 0, 12, "wA", 0, 0},  {10, 15, 70, 0, 12, "wB", 0, 0},  {9, 16, 40, 0, 1, "wC", 0, 0},
        {10, 17, 70, 0, 12, "wD", 1, 0}, {9, 18, 30, 1, 8, "wE", 2, 0},
    };
    // Every row must have one = 1, levelInUse equal to levelBought, no shortcut and state 0; the
    // label is the menu text of its slot.
    auto check = [](const PowerRow& r, const Row& e, const char* label) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(r.kind, e.kind);
        EXPECT_EQ(r.label, label);
        EXPECT_EQ(r.one, 1);
        EXPECT_EQ(r.utilisation, e.cost);
        EXPECT_EQ(r.achatupgrade, e.price);
        EXPECT_EQ(r.levelBought, e.bought);
        EXPECT_EQ(r.levelInUse, e.bought);
        EXPECT_EQ(r.potentio, e.highest);
        EXPECT_EQ(r.shortcut, 0);
        // strnlen bounds the name by its array size, because the name may fill the array without a
        // terminator.
        EXPECT_EQ(std::string(r.name, strnlen(r.name, sizeof r.name)), e.name);
        EXPECT_EQ(r.aimMode, e.aim);
        EXPECT_EQ(r.variant, e.variant);
        EXPECT_EQ(r.state, 0);
    };
    // Spells take labels from slots 50..56 and weapons from slots 57..70.
    for (int i = 0; i < 7; ++i) check(BuiltInPowerTables.m[i], spells[i], MenuTexts[50 + i]);
    for (int i = 0; i < 14; ++i) check(BuiltInPowerTables.w[i], weapons[i], MenuTexts[57 + i]);
    // The eighth spell row is left empty.
    EXPECT_TRUE(BuiltInPowerTables.m[7] == PowerRow{});
    EXPECT_EQ(BuiltInPowerTables.selectedSpell, 0);
    EXPECT_EQ(BuiltInPowerTables.selectedWeapon, 0);
}

}  // namespace
