// The hero under the nave's fire, in each program, headless (developer
// option 4 names mission 7 first): the grenade and the shield stone
// taken at the gate, the stone chosen, the door to the nave opened.
// - One short press of the fire key throws the stone, and nothing else
//   leaves while the hero stands hit after hit with no key pressed.
// - A tap made while he reels from a hit (the kit's reaction lasts 20
//   frames) is acted on once he recovers: the grenade, chosen now, is
//   thrown, once (away from the hunter, which goes on shooting).
// - Hit after hit at low life (below 34 the reaction is the low-life one,
//   the slot a weapon's use last played the weapon's frames in), still no
//   key pressed: no bolt leaves and nothing is thrown.
// The trace's "ObjectThrown" and "Fire " lines are what left the hero.
#include "tests/live_run.h"
#include "tests/play_steps.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace test::play;

size_t Thrown(const test::LiveRun& run, size_t from) {
    return run.Steps("ObjectThrown", from).size();
}

size_t Shots(const test::LiveRun& run, size_t from) {
    return run.Steps("Fire ", from).size();
}

// Stands without a key until the hero's life is at most `life`; false when
// it does not come down within `frames`.
bool StandUntilLife(test::LiveRun& run, int life, int frames) {
    for (int f = 0; f < frames && run.Running(); f += 10) {
        if (run.Hero().known && run.Hero().life <= life) return true;
        run.Run(10 * kFrame);
    }
    return false;
}

void FightInTheNave(const test::Program& p) {
    SCOPED_TRACE(p.name);
    test::LiveOptions options;
    options.characters = true;
    test::LiveRun run(p, "Option=4\nMission=7\n", test::kRunSeconds, options);
    ASSERT_TRUE(run.RunUntil("GameLoop", 400 * kFrame, 0));
    ASSERT_TRUE(run.RunUntil("BriefingShown", 200 * kFrame, 0));
    run.Press(test::kScanSpace, 60, 10 * kFrame);
    ASSERT_TRUE(run.WalkTo(-800, -600, 200));
    run.Press(test::kScanEnter, 60, 35 * kFrame);
    ASSERT_TRUE(run.WalkTo(800, -600, 200));
    run.Press(test::kScanEnter, 60, 35 * kFrame);
    ASSERT_TRUE(ThroughTheFarDoor(run, 1)) << Situation(run, "guard");

    size_t mark = run.Mark();
    run.Press(test::kScanQ, 60, 30 * kFrame);
    EXPECT_EQ(Thrown(run, mark), 1u) << "one press throws the stone";
    ASSERT_TRUE(StandUntilLife(run, 60, 2500)) << Situation(run, "guard");
    EXPECT_EQ(Thrown(run, mark), 1u) << "nothing more leaves without a press";
    EXPECT_EQ(Shots(run, mark), 0u);

    // Turned away from the hunter, so that the grenade bursts out of its
    // reach and it goes on shooting: a tap three frames into a reel, four
    // frames long.
    int gx = 0, gz = 0;
    ASSERT_TRUE(CharacterPlace(run, "guard", &gx, &gz));
    const test::HeroPlace h = run.Hero();
    run.TurnTo(2 * h.x - gx, 2 * h.z - gz);
    mark = run.Mark();
    ASSERT_TRUE(run.RunUntil("Hit hero", 200 * kFrame, mark)) << Situation(run, "guard");
    run.Run(3 * kFrame);
    run.Press(test::kScanQ, 4 * kFrame, 50 * kFrame);
    EXPECT_EQ(Thrown(run, mark), 1u) << "the tap made while he reeled threw the grenade once";
    EXPECT_EQ(Shots(run, mark), 0u);

    mark = run.Mark();
    ASSERT_TRUE(StandUntilLife(run, 24, 2500)) << Situation(run, "guard");
    EXPECT_GE(run.Steps("Hit hero", mark).size(), 3u);
    EXPECT_EQ(Thrown(run, mark), 0u);
    EXPECT_EQ(Shots(run, mark), 0u) << "a bolt left with no key pressed";
}

TEST(NaveFireRunTest, GameSoftActsOnEachPressOnce) {
    FightInTheNave(test::kGameSoft);
}

TEST(NaveFireRunTest, GameD3DActsOnEachPressOnce) {
    FightInTheNave(test::kGameD3D);
}

}  // namespace
