// The demo's story played from the start to its end in each program,
// headless, by a driver that reads the run as it goes (tests/live_run.h),
// as a new player would: the shipped config.ini's Option=0 (no developer
// keys, no debug pages), mission 22 first.
// Mission 22: the guard speaks the goal's warning and the goal's message
// crosses the top; the journal's story (shoot the guard) and log (the goal); the guard fought and killed;
// the key taken; a quick save and a quick load; the menu's save and load
// pages; the door to the crypt: entering it with the key finishes the
// mission (its text page, no autosave) and mission 7 opens, its status line clear.
// Mission 7: its briefing, titled with the mission's name, holds the game
// until Space; the goal's message follows; the grenade and the shield stone
// taken under their names, the grenade chosen; the door to the nave, where
// the hunter speaks and comes at the hero: the grenade thrown at it flies
// alone (no bolt with it), the HUD goes on with the stone, and the grenade
// bursts beside it three seconds later and kills it; the door to the vault: its cinematic to the last frame, then the
// status line and the last message (the play keys idle), and the end screen, which Escape leaves
// with status 0.
// debug.txt then holds no missing sound and no missing file but the end of
// the cinematic's actor list, which the list's reading logs by design.
// MORVANEL_KEEP_RUN=1 keeps the run's folder with every frame captured, for
// a look at what the player saw.
#include "tests/live_run.h"
#include "tests/play_steps.h"
#include "tools/kit/briefing_writer.h"
#include "tools/kit/cinematic_writer.h"
#include "tools/kit/script_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using test::LiveRun;

using namespace test::play;

constexpr int kScanF7 = 65;

// Keeps a failed run's lines in a file beside the others of /tmp, named
// after the program, for a look at what the driver saw.
struct KeepLinesOnFailure {
    const LiveRun& run;
    const char* program;
    ~KeepLinesOnFailure() {
        if (!::testing::Test::HasFailure() && !std::getenv("MORVANEL_KEEP_RUN")) return;
        const std::string path = std::string("/tmp/morvanel-playthrough-") + program + ".txt";
        std::ofstream out(path);
        for (const std::string& line : run.Lines()) out << line << "\n";
        std::printf("the run's lines: %s\n", path.c_str());
    }
};

bool SamePlace(const test::HeroPlace& a, const test::HeroPlace& b) {
    return a.known && b.known && a.room == b.room && a.x == b.x && a.z == b.z;
}

// A phrase of the mission's dialogue as shown, and a message as the ticker
// joins its lines.
std::string Phrase(int mission, int n) {
    return kit::DemoDialogue(mission)[size_t(n)].substr(4);
}
std::string Ticker(int mission, int n) {
    std::string joined;
    for (const std::string& line : kit::DemoMessage(mission, n)) joined += line + " ";
    return joined;
}

// Whether a text beginning with `text` was drawn from line `from` on, by
// the block subtitle (phrases: x 4, y 2), the ticker entering at the right
// (messages: x 639, y 10) or, with `page`, anywhere below the top bands.
bool Drawn(const LiveRun& run, const std::string& text, size_t from, bool page = false) {
    for (const std::string& s : run.Steps("Text ", from)) {
        int x = 0, y = 0, used = 0;
        if (std::sscanf(s.c_str(), "Text %d %d %n", &x, &y, &used) != 2 || s.compare(size_t(used), text.size(), text) != 0)
            continue;
        if (page ? y > 40 : (x == 4 && y == 2) || (x == 639 && y == 10)) return true;
    }
    return false;
}

void PlayTheStory(const test::Program& p) {
    SCOPED_TRACE(p.name);
    const bool keep = std::getenv("MORVANEL_KEEP_RUN") != nullptr;
    test::LiveOptions options;
    options.characters = true;
    options.capture = keep;
    LiveRun run(p, "Option=0\n", test::kRunSeconds, options);
    ASSERT_TRUE(run.Running()) << "the program did not start";
    const KeepLinesOnFailure lines{run, p.name};

    // --- Mission 22 ---------------------------------------------------------
    ASSERT_TRUE(run.RunUntil("GameLoop", 400 * kFrame, 0));
    ASSERT_FALSE(run.Steps("OpenMission 22").empty());
    // The guard's warning at once, the goal's message two seconds later.
    ASSERT_TRUE(run.RunUntil("Text 639 10 " + Ticker(22, 1), 200 * kFrame, 0));
    EXPECT_TRUE(Drawn(run, Phrase(22, 1), 0));
    // The message passed, the journal's log (R, then Right once the page
    // has slid open) lists it.
    run.Run(200 * kFrame);
    size_t mark = run.Mark();
    run.Press(test::kScanR, 50, 12 * kFrame);
    EXPECT_NE(run.LastLine("shoot", mark), "") << "the story does not say to shoot the guard";
    MenuKeys(run, {test::kScanRight});
    run.Run(4 * kFrame);
    EXPECT_TRUE(Drawn(run, kit::DemoMessage(22, 1)[0], mark, true)) << "the journal keeps the goal";
    MenuKeys(run, {test::kScanEscape});
    run.Run(10 * kFrame);

    // The guard, fought with the bolt until it dies.
    SelectBolt(run);
    mark = run.Mark();
    ASSERT_TRUE(FightAndKill(run, "guard", mark, 430)) << run.LastLine("Character guard");
    EXPECT_GE(run.Steps("EM_ImpactEnemy bolt", mark).size(), 2u);
    std::printf("%s: guard killed, %s\n", p.name, run.Steps("KillCharacter guard", mark).front().c_str());

    // The key, beside the way to the door.
    mark = run.Mark();
    ASSERT_TRUE(run.WalkTo(-250, 300, 150));
    run.Press(test::kScanEnter, 60, 35 * kFrame);
    EXPECT_TRUE(HasStatus(run, "You take Iron key.", mark));

    // F5, a walk, F4: the hero stands again where it was saved.
    mark = run.Mark();
    run.Press(test::kScanF5, 60, 4 * kFrame);
    const test::HeroPlace atQuickSave = run.Hero();
    run.Run(12 * kFrame, {"keydown 200"});
    run.Run(kFrame, {"keyup 200"});
    const test::HeroPlace walked = run.Hero();
    run.Press(test::kScanF4, 60, 8 * kFrame);
    EXPECT_TRUE(HasStatus(run, "Game saved.", mark));
    EXPECT_TRUE(HasStatus(run, "Game loaded.", mark));
    EXPECT_TRUE(std::filesystem::exists(run.dir / "savegame.000"));
    EXPECT_FALSE(SamePlace(walked, atQuickSave)) << "the walk after the save moved the hero";
    EXPECT_TRUE(SamePlace(run.Hero(), atQuickSave));

    // The save page writes slot 2 (Escape, Down twice: Save the game,
    // Enter, Down twice, Enter, Escape); after a walk the load page (Escape,
    // Down: Load a game, Enter, Enter: the slot used last) restores it.
    mark = run.Mark();
    const test::HeroPlace atSavePage = run.Hero();
    MenuKeys(run, {test::kScanEscape, test::kScanDown, test::kScanDown, test::kScanEnter, test::kScanDown,
                   test::kScanDown, test::kScanEnter, test::kScanEscape});
    EXPECT_TRUE(HasStatus(run, "Game saved.", mark));
    EXPECT_TRUE(std::filesystem::exists(run.dir / "savegame.002"));
    run.Run(10 * kFrame, {"keydown 200"});
    run.Run(kFrame, {"keyup 200"});
    EXPECT_FALSE(SamePlace(run.Hero(), atSavePage));
    mark = run.Mark();
    MenuKeys(run, {test::kScanEscape, test::kScanDown, test::kScanEnter, test::kScanEnter});
    ASSERT_TRUE(run.RunUntil("StartMission 1", 100 * kFrame, mark));
    run.Run(20 * kFrame);
    EXPECT_TRUE(SamePlace(run.Hero(), atSavePage));

    // The door to the crypt: the key carried in finishes the mission.
    mark = run.Mark();
    ASSERT_TRUE(ThroughTheFarDoor(run, 1));
    ASSERT_TRUE(run.RunUntil("FinishMission 7", 10 * kFrame, mark));
    EXPECT_TRUE(HasStatus(run, Phrase(22, 2), mark));

    // --- Mission 7 ----------------------------------------------------------
    ASSERT_TRUE(run.RunUntil("OpenMission 7", 200 * kFrame, mark));
    EXPECT_FALSE(std::filesystem::exists(run.dir / "savegame.001")) << "no autosave after mission 22";
    ASSERT_TRUE(run.RunUntil("BriefingShown 29", 200 * kFrame, mark));
    // The briefing holds the world: no frame of play while it shows.
    const size_t briefing = run.Mark();
    run.Run(30 * kFrame);
    EXPECT_TRUE(run.Steps("Hero ", briefing).empty());
    EXPECT_NE(run.LastLine("trace: Text 10 8 " + kit::DemoBriefingLines()[0], briefing), "");
    run.Press(test::kScanSpace, 60, 10 * kFrame);
    EXPECT_FALSE(run.Steps("BriefingEnded", briefing).empty());
    EXPECT_FALSE(run.Steps("Hero ", briefing).empty());
    EXPECT_EQ(run.Hero().room, 0);
    EXPECT_TRUE(run.RunUntil("Text 639 10 " + Ticker(7, 1), 100 * kFrame, briefing));
    EXPECT_EQ(run.LastLine(Phrase(22, 2), briefing), "") << "mission 22's status line shown in mission 7";

    // The grenade and the shield stone at the gate, under their names.
    mark = run.Mark();
    ASSERT_TRUE(run.WalkTo(-800, -600, 200));
    run.Press(test::kScanEnter, 60, 35 * kFrame);
    ASSERT_TRUE(run.WalkTo(800, -600, 200));
    run.Press(test::kScanEnter, 60, 35 * kFrame);
    EXPECT_TRUE(HasStatus(run, "You take Grenade.", mark));
    EXPECT_TRUE(HasStatus(run, "You take Shield stone.", mark));
    // F7 chooses the grenade again.
    run.Press(kScanF7, 60, 2 * kFrame);

    // The door to the nave, where the hunter speaks and comes at the hero.
    mark = run.Mark();
    ASSERT_TRUE(ThroughTheFarDoor(run, 1));
    EXPECT_TRUE(run.RunUntil("Text 4 2 " + Phrase(7, 1), 60 * kFrame, mark));
    // Once it comes within 1200, the grenade is thrown at it: it flies,
    // alone, and bursts three seconds later beside it, which it does not
    // survive.
    int gx = 0, gz = 0;
    for (int frame = 0; frame < 300 && CharacterPlace(run, "guard", &gx, &gz); ++frame) {
        const test::HeroPlace h = run.Hero();
        if (std::hypot(double(gx - h.x), double(gz - h.z)) < 1200) break;
        run.Run(kFrame);
    }
    run.TurnTo(gx, gz);
    mark = run.Mark();
    run.Press(test::kScanQ, 60, 30 * kFrame);
    EXPECT_FALSE(run.Steps("ObjectThrown", mark).empty());
    EXPECT_TRUE(run.Steps("Fire ", mark).empty()) << "a bolt left with the grenade";
    // The HUD's object slot goes on with the stone still carried (its name
    // at the picture's left, 14 above the bottom).
    EXPECT_FALSE(run.Steps("Text 26 465 Shield stone", mark).empty()) << "the HUD lost the carried stone";
    // Its fuse burns three seconds: no burst 2.4 s (55 frames) after the
    // press, one within the next 100 frames.
    run.Run(25 * kFrame);
    EXPECT_TRUE(run.Steps("GrenadeExplodes", mark).empty()) << "the grenade burst before its fuse ran out";
    ASSERT_TRUE(run.RunUntil("GrenadeExplodes", 100 * kFrame, mark));
    const std::vector<std::string> burst = run.Steps("EM_ImpactEnemy grexp", mark);
    ASSERT_FALSE(burst.empty()) << "the burst caught nobody";
    EXPECT_NE(burst[0], "EM_ImpactEnemy grexp 0") << "the burst hurt nobody";
    ASSERT_TRUE(run.RunUntil("KillCharacter guard", 60 * kFrame, mark)) << burst[0];

    // The door to the vault: the cinematic watched to its last frame, then
    // the last words and the end screen.
    mark = run.Mark();
    ASSERT_TRUE(ThroughTheFarDoor(run, 2));
    ASSERT_TRUE(run.RunUntil("CinematicEnded", 400 * kFrame, mark));
    EXPECT_FALSE(run.Steps("CinematicLastFrame " + std::to_string(kit::kCine1Frames), mark).empty());
    // The first frame after it is seen from behind the hero, well above
    // his feet, not from under the vault's floor.
    size_t ended = mark;
    while (ended < run.Lines().size() && run.Lines()[ended] != "trace: CinematicEnded") ++ended;
    run.Run(2 * kFrame);
    const std::vector<std::string> camera = run.Steps("Camera ", ended);
    ASSERT_FALSE(camera.empty());
    int cx = 0, cy = 0, cz = 0;
    ASSERT_EQ(std::sscanf(camera[0].c_str(), "Camera %d %d %d", &cx, &cy, &cz), 3) << camera[0];
    EXPECT_LT(cy, run.Hero().y - 100) << camera[0];
    ASSERT_TRUE(run.RunUntil("Status " + Phrase(7, 2), 400 * kFrame, mark));
    const size_t goal = run.Mark();
    run.Press(test::kScanQ, 60, 10 * kFrame);
    EXPECT_TRUE(run.Steps("ObjectThrown", goal).empty()) << "the fire key threw the stone after the goal";
    ASSERT_TRUE(run.RunUntil("ShowEndScreen", 400 * kFrame, mark));
    EXPECT_TRUE(Drawn(run, Ticker(7, 2), mark));
    run.Run(20 * kFrame);
    run.Press(test::kScanEscape, 60, 60);
    EXPECT_EQ(run.Finish(), 0);
    std::printf("%s: played %llu pumps\n", p.name, static_cast<unsigned long long>(run.Pump()));

    // Every sound the run played and every file it looked for was there.
    std::istringstream debug(Slurp(run.dir / "debug.txt"));
    for (std::string line; std::getline(debug, line);) {
        EXPECT_EQ(line.find("SFX ERROR"), std::string::npos) << line;
        if (line.find("not found") != std::string::npos) {
            EXPECT_EQ(line, "cine:not found .\\ms7\\cine\\cine13.hid") << "the actor list ends after its two actors";
        }
    }
}

TEST(PlayThroughRunTest, GameSoftPlaysTheStoryToItsEnd) {
    PlayTheStory(test::kGameSoft);
}

TEST(PlayThroughRunTest, GameD3DPlaysTheStoryToItsEnd) {
    PlayTheStory(test::kGameD3D);
}

}  // namespace
