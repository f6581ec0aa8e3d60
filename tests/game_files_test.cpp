// The game's files as a mission and the menus load them, one removed or
// damaged at a time: the load goes on, and debug.txt names the file and
// what was wrong with it, once however often the file is asked for.
#include "game/missions/dqx_messages.h"
#include "game/saves/player_settings.h"
#include "media/sfx.h"
#include "media/sfx_music.h"
#include "media/strm.h"
#include "platform/display/sprites.h"
#include "tests/mission_fixtures.h"
#include "tests/sound_support.h"
#include "tools/kit/demo_sprites.h"
#include "tools/kit/script_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr const char* kHero = ".\\all\\hero.3dc";
constexpr const char* kRomanCuts = ".\\menus\\roman.spc";
constexpr const char* kFonts[] = {"fnt10br", "roman", "bedrock"};

class GameFilesTest : public DemoMissionTest {
protected:
    void SetUp() override {
        DemoMissionTest::SetUp();
        // Every file loose under the program folder, the sound's too.
        AudioResArchive = VoiceResArchive = MusicResArchive = MainResArchive;
        for (const kit::ArchiveMember& m : kit::DemoSpriteMembers("game"))
            for (const char* font : kFonts) {
                const std::string base = std::string(".\\menus\\") + font;
                if (m.name == base + ".png" || m.name == base + ".spc") Put(m.name, m.data);
            }
        for (const kit::ArchiveMember& m : kit::DemoScriptMembers("voice")) Put(m.name, m.data);
        for (const kit::DemoSound& s : kit::DemoMusic()) Put(s.member, s.file);
        Put(".\\ms22\\sndlev.txt", test::Bytes("[default]\nNormalSoundTrack=.\\smp\\music\\m22n.snp\n"));
        savedConfig_ = EngineConfig;
        g_SoundOn = 1;
        EngineConfig.SamplingRate = 2;
        EngineConfig.AudioConfig = 0x87;
        EngineConfig.ChannelToMix = 20;
        SND_EnumDevices();
        ASSERT_TRUE(SND_CreateDevice());
        ASSERT_EQ(SND_OpenPrimary(), 0);
        SMP_InitCache(16, 2048);
        g_MusicState = MusicStateRecord{-1, 0, 0, 0, 0, 0, 0};
    }
    void TearDown() override {
        if (MissionPtr) EndMission();
        STRM_StopAll();
        test::CloseTestSound();
        EngineConfig = savedConfig_;
        DemoMissionTest::TearDown();
    }
    std::string Read(const std::string& gameName) { return ReadFile(test::LoosePath(gameName)); }
    void Remove(const std::string& gameName) { std::filesystem::remove(dir_ / test::LoosePath(gameName)); }

    // What a run loads of these files: the menu fonts, mission 22 with its
    // sound levels, heroes and weapons, the mission's first message spoken
    // and the music started twice (as a second event would start it again).
    void Play() {
        CurrentFileTable = &ResourceFileTable;
        SetResourcePath(".\\menus\\");
        for (size_t i = 0; i < std::size(kFonts); ++i) fonts_[i] = LoadMenuFont(kFonts[i], 2, 0);
        SetResourcePath("");
        OpenMission(22, 0);
        StartMission(0);
        LoadMessage(1);
        SFX_RestartMusic();
        SFX_RestartMusic();
    }
    void Close() {
        EndMission();
        SFX_CloseMission();
        STRM_StopAll();
        for (SpriteSet*& font : fonts_) {
            FreeSprites(font);
            font = nullptr;
        }
    }

    EngineConfigRecord savedConfig_;
    SpriteSet* fonts_[3] = {};
};

// A cut list that names fewer glyphs than the font's character map needs:
// its count word (bytes 4 and 5) and its records cut to `count`.
std::vector<uint8_t> ShortCutList(std::vector<uint8_t> bytes, uint16_t count) {
    bytes.resize(6 + size_t(count) * 8);
    bytes[4] = uint8_t(count);
    bytes[5] = uint8_t(count >> 8);
    return bytes;
}

TEST_F(GameFilesTest, AMissingOrWrongFileIsNamedOnceInTheLog) {
    const std::string hero = Read(kHero), romanCuts = Read(kRomanCuts);
    ASSERT_FALSE(hero.empty());
    ASSERT_FALSE(romanCuts.empty());
    const std::vector<uint8_t> texture = kit::WallTexture();
    struct Row {
        const char* name;
        const char* file;            // the file removed or replaced
        std::function<void()> harm;  // null: removed
        std::string line;            // the one line debug.txt gains for it
        bool heroModel, fonts;       // whether the hero has a model, all three fonts load
    };
    const std::vector<Row> rows = {
        {"the hero's model is a texture", kHero, [&] { Put(kHero, texture); },
         "MODEL ERROR : {.\\all\\hero.3dc} holds a texture, not a 3D model", false, true},
        {"the hero's model is missing", kHero, nullptr, "MODEL ERROR : {.\\all\\hero.3dc} missing", false, true},
        {"the hero's walk is a model", ".\\all\\HEROWALK.3da",
         [&] { Put(".\\all\\HEROWALK.3da", {hero.begin(), hero.end()}); },
         "ANIM ERROR : {.\\all\\HEROWALK.3da} holds a 3D model, not an animation", true, true},
        {"the blaster's weapon file is missing", ".\\all\\Pkbl.cws", nullptr,
         "WEAPON ERROR : {.\\all\\Pkbl.cws} missing", true, true},
        {"a font's sheet is missing", ".\\menus\\roman.png", nullptr, "FONT ERROR : {.\\menus\\roman.png} missing",
         true, false},
        {"a font's cut list names 40 glyphs", kRomanCuts,
         [&] { Put(kRomanCuts, ShortCutList({romanCuts.begin(), romanCuts.end()}, 40)); },
         "FONT ERROR : {.\\menus\\roman.spc} holds 40 glyphs of the 94 it needs", true, false},
        {"the sound levels are missing", ".\\ms22\\sndlev.txt", nullptr,
         "SNDLEV ERROR : {.\\ms22\\sndlev.txt} missing", true, true},
        {"the message's voice is missing", ".\\smp\\ms22\\voix\\l1.snp", nullptr,
         "VOICE ERROR : {.\\smp\\ms22\\voix\\l1.snp} missing", true, true},
        {"the music is missing", ".\\smp\\music\\m22n.snp", nullptr,
         "MUSIC ERROR : {.\\smp\\music\\m22n.snp} missing", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string kept = Read(row.file);
        ASSERT_FALSE(kept.empty());
        if (row.harm) row.harm();
        else Remove(row.file);
        const size_t before = ReadFile("debug.txt").size();
        Play();
        const std::string log = ReadFile("debug.txt").substr(before);
        size_t seen = 0;
        for (size_t at = log.find(row.line + "\n"); at != std::string::npos; at = log.find(row.line + "\n", at + 1))
            ++seen;
        EXPECT_EQ(seen, 1u) << log;
        // The files the demo leaves out on purpose are not named.
        EXPECT_EQ(log.find(" ERROR : "), log.rfind(" ERROR : ")) << log;
        EXPECT_EQ(CharacterTable[0].model > 0, row.heroModel);
        // No slot plays a block other than an animation.
        for (const ObjHandle anim : CharacterTable[0].animObjects) {
            const int32_t type = anim > 0 ? Get_BlockType(anim) : kBlockAnimation;
            EXPECT_TRUE(type == kBlockAnimation || type == kBlockSpline) << type;
        }
        EXPECT_EQ(fonts_[0] && fonts_[1] && fonts_[2], row.fonts);
        Close();
        Put(row.file, {kept.begin(), kept.end()});
    }
}

}  // namespace
