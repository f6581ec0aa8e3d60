// Settings layering, data-file location and the archives' registration.
#include "host/gdi.h"
#include "host/headless/headless.h"
#include "media/snd_layer.h"
#include "platform/display/screen.h"
#include "platform/errors.h"
#include "platform/resfile.h"
#include "platform/settings.h"
#include "platform/utils.h"
#include "program/winmain.h"
#include "test_archives.h"
#include "test_support.h"
#include "tools/kit/ini_writer.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kRegistryBase[] =
    "[HKEY_LOCAL_MACHINE\\Software\\Vorn\\Morvanel\\Version]\nRevision=1\n";

class SettingsTest : public test::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        ErrorHook = EngineErrorHook;
        saved_ = EngineConfig;
        FatalText[0] = 0;
        g_SoundOn = 1;
        GameOption = 0;
        ResourceMode = 0;
        DisplayOptions = 0;
        DisplayDeviceIndex = 0;
        RenderOptions = 0;
        ScreenState.flags = 0;
        CurrentFileTable = &PlainFileTable;
        setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
        std::filesystem::create_directory(dir_ / "tmp");
        host::ClearFonts();
    }
    void TearDown() override {
        unsetenv("TMPDIR");
        test::FreeArchives();
        EngineConfig = saved_;
        FatalText[0] = 0;
        g_SoundOn = 1;
        ResourceMode = 0;
        HeadlessTest::TearDown();
    }
    void Config(const std::vector<kit::IniSectionText>& sections) { WriteFile("config.ini", kit::IniText(sections)); }
    void Registry(const std::string& extra) { WriteFile("registry.ini", kRegistryBase + extra); }
    // Answers the fatal text, "" when the settings were read.
    std::string Read() {
        try {
            ReadGameSettings();
        } catch (const FatalReturn&) {
            return FatalText;
        }
        return "";
    }
    EngineConfigRecord saved_;
};

}  // namespace

TEST_F(SettingsTest, DefaultsWithoutConfigAndNoRegistryRead) {
    MissionNumber = 3;
    LanguageLetter = 'x';
    EXPECT_EQ(Read(), "");  // no config.ini: no registry, so no Revision needed
    EXPECT_EQ(MissionNumber, 22);
    EXPECT_EQ(LanguageLetter, 'f');
    EXPECT_EQ(EmEnabled, 1);
    EXPECT_EQ(DisplayOptions & 4, 4u);
    EXPECT_EQ(RenderOptions, 0u);
}

TEST_F(SettingsTest, MissionIsIgnoredUnlessOptionIsFour) {
    Registry("");
    Config({{"Game", {{"Option", "0"}, {"Mission", "7"}, {"Langue", "english"}}}});
    EXPECT_EQ(Read(), "");
    EXPECT_EQ(MissionNumber, 22);
    EXPECT_EQ(LanguageLetter, 'e');
    Config({{"Game", {{"Option", "4"}, {"Mission", "0x107"}}}});
    EXPECT_EQ(Read(), "");
    EXPECT_EQ(GameOption, 4);
    EXPECT_EQ(MissionNumber, 7);  // the low byte
}

TEST_F(SettingsTest, RegistryDisableZeroUndoesConfigDisable) {
    Config({{"Sound", {{"Disable", "yes"}}}});
    Registry("[HKEY_LOCAL_MACHINE\\Software\\Vorn\\Morvanel\\Audio]\nDisable=0\nDevice=3\nAccel=1\nDS3D=0\n");
    EXPECT_EQ(Read(), "");
    EXPECT_EQ(g_SoundOn, 1);
    EXPECT_EQ(EngineConfig.WaveDeviceId, 3);
    EXPECT_EQ(EngineConfig.AudioConfig & 0x600, 0x400u);
}

TEST_F(SettingsTest, RegistryCanSwitchSoundOffAndAMissingValueCountsAsZero) {
    Config({{"Sound", {{"Disable", "no"}, {"DS3D", "1"}}}});
    Registry("[HKEY_LOCAL_MACHINE\\Software\\Vorn\\Morvanel\\Audio]\nDisable=1\n");
    EXPECT_EQ(Read(), "");
    EXPECT_EQ(g_SoundOn, 0);
    EXPECT_EQ(EngineConfig.WaveDeviceId, 0);
    EXPECT_EQ(EngineConfig.AudioConfig & 0x200, 0u);  // DS3D missing in the registry: cleared
}

TEST_F(SettingsTest, FilterZeroClearsFiltering) {
    Config({{"Video", {{"Windowed", "1"}, {"Interleaved", "yes"}, {"BackbufferVideo", "true"}, {"Device", "2"}}}});
    Registry("[HKEY_LOCAL_MACHINE\\Software\\Vorn\\Morvanel\\Video]\nFilter=0\nDither=1\nDevice=1\n");
    EXPECT_EQ(Read(), "");
    EXPECT_EQ(RenderOptions, 2u);
    EXPECT_EQ(DisplayOptions & 3, 3u);
    EXPECT_EQ(EngineConfig.VideoConfig & 0x10, 0x10u);
    EXPECT_EQ(ScreenState.flags & 8, 8);
    EXPECT_EQ(DisplayDeviceIndex, 1);  // the registry wins
}

TEST_F(SettingsTest, ResourceModeFromConfig) {
    Registry("");
    Config({{"Game", {{"Resource", "yes"}}}});
    Read();
    EXPECT_EQ(ResourceMode, 1);
}

TEST_F(SettingsTest, MissingRevisionIsFatal) {
    Config({{"Game", {{"Option", "0"}}}});
    EXPECT_EQ(Read(), "No settings found...\nPlease run setup program before.");
    WriteFile("registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\Vorn\\Morvanel\\Version]\nRevision=0\n");
    EXPECT_EQ(Read(), "No settings found...\nPlease run setup program before.");
}

TEST_F(SettingsTest, InstallPathDefaultsToTheCurrentDirectory) {
    EXPECT_STREQ(GetInstallPath(), ".");
    WriteFile("game.res", "x");
    EXPECT_STREQ(LocateDataFile("game.res"), ".\\game.res");
    WriteFile("registry.ini", "[HKEY_CLASSES_ROOT\\Morvanel.Inst]\nInstallPath=C:\\Games\n");
    WriteFile("Games/GAME.RES", "y");
    // The registry file is read once: the one written since is read once
    // the file is named anew (as a start does).
    EXPECT_STREQ(LocateDataFile("game.res"), ".\\game.res");
    host::SetRegistryFile((dir_ / "registry.ini").string());
    EXPECT_STREQ(LocateDataFile("game.res"), "C:\\Games\\game.res");
}

TEST_F(SettingsTest, DataFileOnACdRom) {
    std::filesystem::create_directories(dir_ / "cd");
    WriteFile("cd/voice.res", "v");
    host::MapDrive('D', (dir_ / "cd").string(), host::DRIVE_CDROM);
    host::MapDrive('E', (dir_ / "cd").string(), host::DRIVE_REMOVABLE);
    EXPECT_STREQ(LocateDataFile("voice.res"), "D:\\voice.res");
    EXPECT_TRUE(host::headless::Boxes().empty());
}

TEST_F(SettingsTest, MissingDataFileAsksForTheCd) {
    host::headless::QueueBoxAnswer(host::IDRETRY);
    const char* found = LocateDataFile("music.res");
    ASSERT_EQ(host::headless::Boxes().size(), 1u);
    EXPECT_EQ(host::headless::Boxes()[0].text, "Please Insert CD (missing music.res)");
    EXPECT_EQ(host::headless::Boxes()[0].flags, host::MB_RETRYCANCEL | host::MB_ICONINFORMATION);
    EXPECT_STREQ(found, "music.res");  // searched once more, not found

    host::headless::QueueBoxAnswer(host::IDCANCEL);
    EXPECT_THROW(LocateDataFile("music.res"), FatalReturn);
    EXPECT_STREQ(FatalText, "Please Insert CD (missing music.res)");
}

TEST_F(SettingsTest, RegisterArchivesInArchiveMode) {
    std::vector<uint8_t> font = {0, 1, 0, 0, 'f', 'o', 'n', 't'};
    std::vector<uint8_t> voice = test::Archive(
        {{".\\APO_____.TTF", font}, {".\\GILL____.TTF", font}, {".\\info\\logo.jpg", test::Bytes("jpg")}});
    std::vector<uint8_t> game = test::Archive({{".\\menus\\a.txt", test::Bytes("main")}}, kit::DirectoryForm::Gzip);
    std::vector<uint8_t> empty = test::Archive({});
    WriteFile("game.res", std::string(game.begin(), game.end()));
    WriteFile("voice.res", std::string(voice.begin(), voice.end()));
    WriteFile("audio.res", std::string(empty.begin(), empty.end()));
    WriteFile("music.res", std::string(empty.begin(), empty.end()));
    ResourceMode = 1;
    ResAddArchive("game.res", 0);
    RegisterArchives();
    EXPECT_TRUE(host::headless::Boxes().empty());
    EXPECT_EQ(CurrentFileTable, &ResourceFileTable);
    EXPECT_EQ(CurrentResArchive, MainResArchive);
    EXPECT_EQ(MainResArchive->flags, 0x11);
    EXPECT_EQ(VoiceResArchive->flags, 0x11);
    EXPECT_EQ(VoiceResArchive->count, 3u);
    EXPECT_NE(AudioResArchive, MusicResArchive);
    // The fonts went from the archive into the font list, through no file.
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp"));
    ASSERT_EQ(host::FontFiles().size(), 2u);
    EXPECT_EQ(host::FontFiles()[0], ".\\voice.res:.\\APO_____.TTF");
    EXPECT_NE(host::FontFiles()[1].find("GILL____.TTF"), std::string::npos);
    // A main-archive member opens through the current table.
    FileHandle h = CurrentFileTable->Open(".\\menus\\A.TXT", "rb");
    ASSERT_NE(h, nullptr);
    char text[5] = {};
    EXPECT_EQ(CurrentFileTable->Read(text, 1, 4, h), 4u);
    EXPECT_STREQ(text, "main");
    CurrentFileTable->Close(h);
}

TEST_F(SettingsTest, RegisterArchivesInLooseMode) {
    WriteFile("APO_____.TTF", std::string("\0\1\0\0", 4));
    ResAddArchive("game.res", 0);
    RegisterArchives();
    EXPECT_EQ(MainResArchive->flags, 0);
    EXPECT_EQ(AudioResArchive->flags, 0);
    EXPECT_EQ(VoiceResArchive->flags, 0);
    EXPECT_EQ(host::FontFiles().size(), 1u);  // only the font that is there
    WriteFile("ms22/gameplay.ini", "[GamePlay]\n");
    FileHandle h = CurrentFileTable->Open(".\\MS22\\gameplay.ini", "rt");
    EXPECT_NE(h, nullptr);
    CurrentFileTable->Close(h);
}

namespace {

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The events of a folder while it is watched: by default every open,
// read, write, new name or change of its files.
class FolderWatch {
public:
    explicit FolderWatch(const std::filesystem::path& folder,
                         uint32_t events = IN_OPEN | IN_ACCESS | IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_ATTRIB) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), events) < 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~FolderWatch() {
        if (fd_ >= 0) close(fd_);
    }
    bool Ready() const { return fd_ >= 0; }
    // The names the events since the start name, in order ("." for the
    // folder itself).
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                names.push_back(e->len ? e->name : ".");
                p += sizeof(inotify_event) + e->len;
            }
        }
        return names;
    }

private:
    int fd_ = -1;
};

// The text drawn with the font the game's texts take (the dialogs ask for
// "Arial", which no font here is: the first font there is draws them).
std::string DrawnText(std::string* face) {
    std::vector<uint8_t> pixels(200 * 40, 0);
    host::PixelTarget target{pixels.data(), 200, 40, 200, {8, 0, 0, 0, 0}, nullptr};
    host::DC* dc = host::CreatePixelDC(target);
    host::Font* font = host::CreateFont(24, host::FW_NORMAL, false, false, false, "Arial");
    *face = host::FontFaceName(font);
    host::SelectFont(dc, font);
    host::SetTextColor(dc, 0xFFFFFF);
    host::TextOut(dc, 2, 2, "Morvanel", 8);
    host::DeleteFont(font);
    host::DeletePixelDC(dc);
    return std::string(pixels.begin(), pixels.end());
}

const char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kSansBold[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char kSerif[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

}  // namespace

// The archive's fonts are read from the archive in memory: fonts planted in
// the shared temporary folder under their names are never opened, and the
// game's text is drawn with the archive's font.
TEST_F(SettingsTest, ArchiveFontsAreReadInMemoryNotFromTheTemporaryFolder) {
    const std::vector<uint8_t> sans = FileBytes(kSans), bold = FileBytes(kSansBold), serif = FileBytes(kSerif);
    ASSERT_FALSE(sans.empty());
    ASSERT_FALSE(serif.empty());
    std::vector<uint8_t> voice = test::Archive({{".\\APO_____.TTF", sans}, {".\\GILL____.TTF", bold}});
    WriteFile("voice.res", std::string(voice.begin(), voice.end()));
    // Another user's fonts under the names the design extracts to.
    WriteFile("tmp/APO_____.TTF", std::string(serif.begin(), serif.end()));
    WriteFile("tmp/GILL____.TTF", std::string(serif.begin(), serif.end()));
    FolderWatch watch(dir_ / "tmp");
    ASSERT_TRUE(watch.Ready());
    ResAddArchive("voice.res", 0x11);
    InstallFonts(1);
    EXPECT_EQ(watch.Names(), std::vector<std::string>{});  // nothing there was opened, read or made
    ASSERT_EQ(host::FontFiles().size(), 2u);
    for (const std::string& font : host::FontFiles()) EXPECT_EQ(font.find((dir_ / "tmp").string()), std::string::npos);
    std::string face;
    const std::string drawn = DrawnText(&face);
    EXPECT_EQ(face, "DejaVu Sans");  // the archive's font, not the planted DejaVu Serif
    EXPECT_EQ(watch.Names(), std::vector<std::string>{});
    EXPECT_EQ(FileBytes((dir_ / "tmp" / "APO_____.TTF").string()), serif);
    // The same pixels as the archive's font read from its own file.
    host::ClearFonts();
    ASSERT_EQ(host::AddFontResource(host::ToSystemPath(kSans).c_str()), 1);
    std::string reference;
    EXPECT_EQ(DrawnText(&reference), drawn);
    EXPECT_NE(drawn, std::string(drawn.size(), '\0'));
}

// A member that is no font is named in debug.txt and left out.
TEST_F(SettingsTest, AnArchiveFontThatIsNoFontIsNamed) {
    std::vector<uint8_t> voice =
        test::Archive({{".\\APO_____.TTF", test::Bytes("not a font")}, {".\\GILL____.TTF", {}}});
    WriteFile("voice.res", std::string(voice.begin(), voice.end()));
    ResAddArchive("voice.res", 0x11);
    InstallFonts(1);
    EXPECT_TRUE(host::FontFiles().empty());
    EXPECT_EQ(ReadFile("debug.txt"), "font .\\APO_____.TTF refused: it cannot be read whole as a font\n"
                                     "font .\\GILL____.TTF refused: it cannot be read whole as a font\n");
}

// A config.ini that is there but cannot be read, or that the reader
// refuses, ends the start with its name and the reason, in debug.txt and
// in the fatal text (the box); a missing one does not.
TEST_F(SettingsTest, ARefusedConfigIsNamedWithTheReason) {
    const struct {
        std::string kind;  // "folder", "fifo" or the file's text
        const char* why;
    } rows[] = {
        {"folder", "it is a folder"},
        {"fifo", "it is not a regular file"},
        {"[Game]\nOption=0\n;" + std::string(260, 'x'), "line 3 is longer than 250 characters"},
        {"[] x", "line 1 names an empty section"},
    };
    Registry("");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        std::filesystem::remove_all(dir_ / "config.ini");
        std::filesystem::remove(dir_ / "debug.txt");
        const std::string& kind = r.kind;
        if (kind == "folder") std::filesystem::create_directory(dir_ / "config.ini");
        else if (kind == "fifo") ASSERT_EQ(mkfifo((dir_ / "config.ini").c_str(), 0600), 0);
        else WriteFile("config.ini", kind + "\n");
        // A pipe no one writes to is not waited on (what the child logged
        // goes with it).
        if (kind == "fifo") {
            ASSERT_TRUE(test::ReturnsWithin(30, [&] { Read(); }));
        }
        std::filesystem::remove(dir_ / "debug.txt");
        EXPECT_EQ(Read(), std::string("Settings file config.ini refused: ") + r.why + ".");
        EXPECT_EQ(ReadFile("debug.txt"), std::string("settings file config.ini refused: ") + r.why +
                                             "\nSettings file config.ini refused: " + r.why + ".\n");
    }
    std::filesystem::remove_all(dir_ / "config.ini");
    std::filesystem::remove(dir_ / "debug.txt");
    EXPECT_EQ(Read(), "");  // none at all: the design's loose files
    EXPECT_FALSE(Exists("debug.txt"));
}

// The registry file is read once, whatever asks for its values, for as
// long as the program runs; writes keep the copy in memory up to date.
TEST_F(SettingsTest, TheRegistryFileIsReadOnce) {
    Config({{"Game", {{"Option", "0"}}}});
    Registry("[HKEY_LOCAL_MACHINE\\Software\\Vorn\\Morvanel\\Audio]\nDevice=3\n");
    WriteFile("game.res", "x");
    std::filesystem::create_directory(dir_ / "watched");
    std::filesystem::rename(dir_ / "registry.ini", dir_ / "watched" / "registry.ini");
    host::SetRegistryFile((dir_ / "watched" / "registry.ini").string());
    FolderWatch watch(dir_ / "watched", IN_OPEN);
    ASSERT_TRUE(watch.Ready());
    // The events are taken after each step: the system folds an event into
    // the same one still waiting before it.
    std::vector<std::string> opened;
    auto take = [&] {
        for (const std::string& name : watch.Names()) opened.push_back(name);
    };
    InitPathsAndSettings();
    take();
    for (int i = 0; i < 5; ++i) {
        ReadGameSettings();
        take();
    }
    for (int i = 0; i < 5; ++i) {
        GetInstallPath();  // each save and load asks for it
        take();
    }
    EXPECT_EQ(EngineConfig.WaveDeviceId, 3);
    EXPECT_EQ(opened, std::vector<std::string>{"registry.ini"});  // opened once
    // A value written goes to the file and to the copy in memory.
    ASSERT_EQ(RegWriteString(host::RegRoot::LocalMachine, "Software\\Vorn\\Morvanel\\Audio", "Device", "5"), 1);
    EXPECT_EQ(RegReadInt("Software\\Vorn\\Morvanel\\Audio", "Device"), 5);
    EXPECT_NE(ReadFile("watched/registry.ini").find("Device=5\n"), std::string::npos);
}

// A registry file that is no regular file, or larger than the settings
// files' bound, is refused: named with the reason in debug.txt, and in the
// fatal box its missing values lead to.
TEST_F(SettingsTest, ARefusedRegistryFileIsNamedWithTheReason) {
    std::string large = kRegistryBase;
    while (large.size() <= host::kRegistryLargestFile) large += ";" + std::string(98, 'x') + "\n";
    const struct {
        std::string file;  // "": a folder
        const char* why;
    } rows[] = {
        {"", "it is a folder"},
        {large, "larger than 1048576 bytes"},
    };
    Config({{"Game", {{"Option", "0"}}}});
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        std::filesystem::remove_all(dir_ / "registry.ini");
        std::filesystem::remove(dir_ / "debug.txt");
        if (r.file.empty()) std::filesystem::create_directory(dir_ / "registry.ini");
        else WriteFile("registry.ini", r.file);
        host::SetRegistryFile((dir_ / "registry.ini").string());
        const std::string box =
            std::string("No settings found: registry.ini refused (") + r.why + ").\nPlease run setup program before.";
        EXPECT_EQ(Read(), box);
        EXPECT_EQ(ReadFile("debug.txt"), std::string("settings file registry.ini refused: ") + r.why + "\n" + box + "\n");
        EXPECT_EQ(host::RegistryRefusal(), r.why);
        // Nothing is written over a refused file.
        EXPECT_EQ(RegWriteString(host::RegRoot::LocalMachine, "Software\\Vorn\\Morvanel\\Version", "Revision", "1"), 0);
        if (!r.file.empty()) {
            EXPECT_EQ(ReadFile("registry.ini").size(), r.file.size());
        }
    }
    // Without config.ini the registry is still read for the install path:
    // its refusal reaches debug.txt once the settings are read.
    std::filesystem::remove(dir_ / "config.ini");
    std::filesystem::remove(dir_ / "debug.txt");
    host::SetRegistryFile((dir_ / "registry.ini").string());
    WriteFile("game.res", "x");
    InitPathsAndSettings();
    EXPECT_EQ(ReadFile("debug.txt"), "settings file registry.ini refused: larger than 1048576 bytes\n");
}

TEST_F(SettingsTest, InitPathsFindsTheMainArchive) {
    WriteFile("game.res", "x");
    InitPathsAndSettings();
    EXPECT_STREQ(EngineConfig.ArchivePath, ".\\game.res");
    EXPECT_STREQ(EngineConfig.Identity, "app/x-vnd.Vorn.Morvanel");
    EXPECT_EQ(EngineConfig.WaveDeviceId, 1);
    EXPECT_EQ(g_MusicOptions, 0x0D);
}

TEST_F(SettingsTest, EngineSettingsFile) {
    WriteFile("kvtreg.ini", kit::IniText({{"System", {{"Config", "1f"}, {"Id", "4"}}},
                                          {"Audio", {{"SamplingRate", "4"}, {"ChannelToMix", "16"}}},
                                          {"3D", {{"TextureQuality", "1"}}},
                                          {"Controller", {{"Config", "2"}, {"Id", "7"}}}}));
    EngineConfigRecord r;
    ReadEngineSettingsFile(&r);
    EXPECT_EQ(r.SystemConfig, 0x1Fu);
    EXPECT_EQ(r.SystemId, 4);
    EXPECT_EQ(r.SamplingRate, 4u);
    EXPECT_EQ(r.ChannelToMix, 16);
    EXPECT_EQ(r.TextureQuality, 1);
    EXPECT_EQ(r.ControllerConfig, 2u);
    EXPECT_EQ(r.ControllerId, 7);
    EXPECT_NE(r.UserName[0], 0);
    EngineConfigRecord copy;
    GetEngineConfig(&copy);
    EXPECT_EQ(copy.Processor, EngineConfig.Processor);
}

TEST_F(SettingsTest, LongInstallPathIsKeptWhole) {
    // An install folder whose path with the archive name is far longer than
    // a short path field: the archive path must still name the file.
    std::string folder = std::string(120, 'i') + "\\" + std::string(100, 'j');
    std::filesystem::create_directories(dir_ / std::string(120, 'i') / std::string(100, 'j'));
    std::vector<uint8_t> game = test::Archive({{".\\config.ini", test::Bytes("[Game]\n")}});
    WriteFile(std::string(120, 'i') + "/" + std::string(100, 'j') + "/game.res", std::string(game.begin(), game.end()));
    WriteFile("registry.ini", "[HKEY_CLASSES_ROOT\\Morvanel.Inst]\nInstallPath=" + folder + "\n");
    InitPathsAndSettings();
    EXPECT_EQ(std::string(EngineConfig.ArchivePath), folder + "\\game.res");
    EXPECT_TRUE(host::headless::Boxes().empty());
    ResArchive* a = ResAddArchive(EngineConfig.ArchivePath, 0);
    EXPECT_EQ(a->flags & kResArchivePresent, kResArchivePresent);
    EXPECT_EQ(a->count, 1u);
}

TEST_F(SettingsTest, PathTooLongToKeepIsNotFound) {
    // A name that cannot be kept whole is missing, so the disc is asked for.
    std::string name(kPathText + 10, 'n');
    host::headless::QueueBoxAnswer(host::IDRETRY);
    const char* found = LocateDataFile(name.c_str());
    ASSERT_EQ(host::headless::Boxes().size(), 1u);
    EXPECT_NE(host::headless::Boxes()[0].text.find("Please Insert CD (missing "), std::string::npos);
    EXPECT_FALSE(FileExists(found));
    EXPECT_LT(std::strlen(found), kPathText);
    // An archive whose name cannot be kept whole opens nothing, not even
    // the file its cut name would be.
    std::string cut;
    for (int i = 0; i < 4; ++i) cut += std::string(200, char('a' + i)) + "/";
    std::filesystem::create_directories(dir_ / cut);
    cut += std::string(kPathText - 1 - cut.size(), 'f');
    std::vector<uint8_t> game = test::Archive({{".\\x", test::Bytes("x")}});
    WriteFile(cut, std::string(game.begin(), game.end()));
    ResArchive* a = ResAddArchive((cut + "tail").c_str(), kResRegistered);
    EXPECT_EQ(a->flags & kResArchivePresent, 0);
    EXPECT_EQ(a->count, 0u);
    ResArchive* whole = ResAddArchive(cut.c_str(), kResRegistered);
    EXPECT_EQ(whole->count, 1u);  // the longest name that fits still opens
    ResFree(a);
}
