// Both programs headless on mission 7 (developer option 4 names the first
// mission), played by a driver who fights well (tests/live_run.h): the
// debug pages turned on during the briefing, Space, the bolt chosen, the
// door to the nave; there the hunter is shot from out of its reach, then
// the drifter once it roams into the nave.  Both die before the hero's
// energy runs out, the hero lives, and each hit's trace line tells the
// life the enemy manager keeps for the enemy hit.
#include "tests/live_run.h"
#include "tests/play_steps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using test::LiveRun;
using namespace test::play;

constexpr int kNave = 1;
// The hunter keeps between 400 and 1500 units of the hero; the driver
// shoots from up to 1400, never walking into its touch.
constexpr int kReach = 1400;

// Whether the debug pages last put `name` in `room` ("(Cc <room> ...").
bool InRoom(const LiveRun& run, const std::string& name, int room) {
    int x = 0, z = 0;
    std::string line;
    if (!CharacterPlace(run, name, &x, &z, &line)) return false;
    const size_t cc = line.find("(Cc ");
    return cc != std::string::npos && std::atoi(line.c_str() + cc + 4) == room;
}

bool Killed(const LiveRun& run, const std::string& name, size_t from) {
    return !run.Steps("KillCharacter " + name + " ", from).empty();
}

// The lives the hits on `name` left, in order.
std::vector<int> LivesAfterHits(const LiveRun& run, const std::string& name, size_t from) {
    std::vector<int> lives;
    const std::string step = "Hit " + name + " ";
    for (const std::string& s : run.Steps(step, from)) lives.push_back(std::atoi(s.c_str() + step.size()));
    return lives;
}

void FightsAreWon(const test::Program& p) {
    SCOPED_TRACE(p.name);
    LiveRun run(p, "Option=4\nMission=7\n", test::kRunSeconds);
    ASSERT_TRUE(run.Running()) << "the program did not start";
    ASSERT_TRUE(run.RunUntil("BriefingShown", 400 * kFrame, 0));
    run.Run(4 * kFrame);
    run.Press(test::kScanD, 60, 2 * kFrame);
    run.Press(test::kScanSpace, 60, 5 * kFrame);
    SelectBolt(run);
    ASSERT_TRUE(ThroughTheFarDoor(run, kNave)) << run.LastLine("Hero ");
    run.Run(10 * kFrame);
    const size_t mark = run.Mark();
    const test::HeroPlace before = run.Hero();

    // The hunter, then the drifter: it may have fallen to shots at the
    // nearest enemy already; else it is waited for in the nave.
    ASSERT_TRUE(FightAndKill(run, "guard", mark, kReach)) << run.LastLine(" guard (") << "\n" << run.LastLine("Hero ");
    for (int frames = 0; frames < 2000 && !Killed(run, "drifter", mark) && !InRoom(run, "drifter", kNave); frames += 10)
        run.Run(10 * kFrame);
    if (!Killed(run, "drifter", mark)) {
        ASSERT_TRUE(FightAndKill(run, "drifter", mark, kReach)) << run.LastLine(" drifter (");
    }
    const test::HeroPlace after = run.Hero();
    std::printf("%s: both enemies killed with %zu shots, %zu of them hits; the hero's life %d, then %d; %s\n", p.name,
                run.Steps("Fire", mark).size(), run.Steps("EM_ImpactEnemy bolt 8", mark).size(), before.life,
                after.life, run.LastLine("Spend ", mark).c_str());
    EXPECT_GT(after.life, 0);
    EXPECT_TRUE(run.Steps("Death hero", mark).empty());
    EXPECT_FALSE(HasStatus(run, "Not enough energy.", mark));

    // Each hit's line tells the life the manager kept: falling with each
    // bolt down to 0 (the hunter's model switch below 15 gives it new,
    // fewer points than it had), then 0 for shots at it while it falls.
    for (const char* name : {"guard", "drifter"}) {
        SCOPED_TRACE(name);
        const std::vector<int> lives = LivesAfterHits(run, name, mark);
        ASSERT_FALSE(lives.empty());
        for (size_t i = 1; i < lives.size(); ++i) {
            if (lives[i - 1] > 0) EXPECT_LT(lives[i], lives[i - 1]) << "hit " << i;
            else EXPECT_EQ(lives[i], 0) << "hit " << i;
        }
        EXPECT_EQ(lives.back(), 0);
    }

    EXPECT_EQ(Quit(run), 0);
}

TEST(FightRunTest, GameSoftBothEnemiesOfMission7Die) {
    FightsAreWon(test::kGameSoft);
}

TEST(FightRunTest, GameD3DBothEnemiesOfMission7Die) {
    FightsAreWon(test::kGameD3D);
}

}  // namespace
