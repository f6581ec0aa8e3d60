// Both programs on mission 22: the hero walks from its start point to the
// hall's door, Enter opens it and the hand-over takes the hero into the
// crypt, whose first visit gives its bonus once; back through the crypt's
// door into the hall and in again gives nothing (driven by what the run
// tells of the hero's place).  With the fast key held the hand-over passes
// in fewer frames (scripted keys).
#include "tests/demo_run.h"
#include "tests/play_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// About 40 pumps of the host make one frame of the game.  The hero starts
// looking along +x, the door lies along +z: Left held for 390 pumps, ten
// frames (a frame takes a little less than 40 pumps, and the phase at
// which the press falls moves with what the frames before did: 390 keeps
// ten from either side), turns it by 10 x 32 x the frame step (3) of 4096,
// near a quarter turn, onto the way to the door.
const char* const kTurnToTheDoor = "500 keydown 203\n890 keyup 203\n";

// The door opened, then Escape 10 frames later: the world runs on while
// the menu's panel slides open (9 frames), then stands still, so the
// 70-tick hand-over (3 ticks a frame) has not run out unless Backspace
// multiplies the step.
std::string ShortHandOver(bool fast) {
    std::string s = kTurnToTheDoor;
    if (fast) s += "1200 keydown 14\n";
    s += "1200 keydown 200\n3200 keyup 200\n3300 keydown 28\n3350 keyup 28\n";
    s += test::QuitKeys(3700);
    return s;
}

// The run trace's steps that tell the rooms entered and the doors opened.
std::vector<std::string> RoomSteps(const std::string& err) {
    std::vector<std::string> steps;
    size_t at = 0;
    while ((at = err.find("trace: ", at)) != std::string::npos) {
        size_t end = err.find('\n', at);
        std::string step = err.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
        for (const char* kind : {"EnterRoom", "FirstVisitBonus", "DoorOpenSound", "ChangeRoom"})
            if (step.rfind(kind, 0) == 0) steps.push_back(step);
        at = end;
    }
    return steps;
}

void ThereAndBack(const test::Program& p) {
    const std::vector<std::string> expected = {
        "EnterRoom 0", "FirstVisitBonus 0", "DoorOpenSound 0", "ChangeRoom 1", "EnterRoom 1", "FirstVisitBonus 1",
        "DoorOpenSound 0", "ChangeRoom 0", "EnterRoom 0", "DoorOpenSound 0", "ChangeRoom 1", "EnterRoom 1"};
    SCOPED_TRACE(p.name);
    test::LiveOptions options;
    options.capture = true;
    test::LiveRun run(p, "", test::kRunSeconds, options);
    ASSERT_TRUE(run.Running()) << "the program did not start";
    ASSERT_TRUE(run.RunUntil("GameLoop", 400 * test::play::kFrame, 0));
    run.Run(4 * test::play::kFrame);
    ASSERT_TRUE(test::play::ThroughTheFarDoor(run, 1));
    ASSERT_TRUE(test::play::ThroughTheNearDoor(run, 0));
    ASSERT_TRUE(test::play::ThroughTheFarDoor(run, 1));
    std::string trace;
    for (const std::string& line : run.Lines()) trace += line + "\n";
    EXPECT_EQ(RoomSteps(trace), expected);
    // The follow camera keeps the hero in the picture while it walks the
    // 2600 units to the door, and the room moves behind it.
    test::DemoRun frames;
    frames.dir = run.dir;
    std::vector<uint32_t> first, frame;
    ASSERT_TRUE(test::ReadRunFrame(frames, 10, &first));
    for (int n : {20, 30, 40, 50, 60, 70}) {
        ASSERT_TRUE(test::ReadRunFrame(frames, n, &frame)) << n;
        int x = 0, hero = test::CountCharacterColour(frame, true, &x);
        size_t changed = 0;
        for (size_t i = 0; i < frame.size() && i < first.size(); ++i) changed += frame[i] != first[i];
        std::printf("%s frame %d: %d hero pixels about column %d, %zu pixels changed since frame 10\n", p.name, n,
                    hero, x, changed);
        EXPECT_GE(hero, 200) << n;
        EXPECT_GT(x, 120) << n;
        EXPECT_LT(x, 520) << n;
        EXPECT_GT(changed, frame.size() / 4) << n;
    }
    EXPECT_EQ(test::play::Quit(run), 0);
}

TEST(DoorRunTest, GameSoftPassesTheDoorAndTheFirstVisitPaysOnce) {
    ThereAndBack(test::kGameSoft);
}

TEST(DoorRunTest, GameD3DPassesTheDoorAndTheFirstVisitPaysOnce) {
    ThereAndBack(test::kGameD3D);
}

void FastKey(const test::Program& p) {
    struct Row {
        bool fast;
        bool entered;
    };
    const Row rows[] = {{false, false}, {true, true}};
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(p.name) + (row.fast ? " with Backspace" : ""));
            test::DemoRun run = test::RunDemoProgram(p.path, ShortHandOver(row.fast), test::kRunSeconds);
            ASSERT_FALSE(run.dir.empty());
            EXPECT_EQ(run.exitCode, 0) << run.err;
            std::vector<std::string> steps = RoomSteps(run.err);
            EXPECT_NE(std::find(steps.begin(), steps.end(), "DoorOpenSound 0"), steps.end()) << run.err;
            bool entered = std::find(steps.begin(), steps.end(), "EnterRoom 1") != steps.end();
            bool paid = std::find(steps.begin(), steps.end(), "FirstVisitBonus 1") != steps.end();
            EXPECT_EQ(entered, row.entered);
            EXPECT_EQ(paid, row.entered);
        }
    }
}

TEST(DoorRunTest, GameSoftsFastKeyPassesTheHandOverInFewerFrames) {
    FastKey(test::kGameSoft);
}

TEST(DoorRunTest, GameD3DsFastKeyPassesTheHandOverInFewerFrames) {
    FastKey(test::kGameD3D);
}

}  // namespace
