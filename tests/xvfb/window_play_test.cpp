// The first minute of the demo's play-through in a real window: each
// program on the SDL back end under a virtual X server the test starts,
// with sound on (into a file), played by the live driver through keys sent
// to the window; the same play headless, every frame captured.  At the
// same moments of both (the main menu over the hall, the save page, the
// load page, the quit prompt) the window's dump must show what the
// headless frame shows.  The sound the window's play made (SDL's audio
// device into a file) is not silent, and the menu's opening, the guard's
// shots and the door to the crypt and back are heard while they happen:
// each sound's own samples are found in the part of the capture written
// meanwhile.  A play in a window that goes wrong is played once more, each
// on a fresh X server; what went wrong in each is printed.
// Skipped where Xvfb, xdotool or xwd is missing.
#include "tests/golden_files.h"
#include "tests/live_run.h"
#include "tests/play_steps.h"
#include "tests/xvfb/xvfb_server.h"
#include "tests/xvfb/xwd_file.h"
#include "tools/kit/sound_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using test::LiveOptions;
using test::LiveRun;
using namespace test::play;

const char* const kMoments[] = {"menu", "savepage", "loadpage", "quitprompt"};
// The most a moment's dump may differ from its headless frame, per channel
// of 255 on average: the pages are the same, the world behind them and the
// debug pages' figures a little apart.
constexpr double kLimit = 2.0;
// The most each run may take (a play takes under a minute): the headless
// run and two plays in a window end within the time CTest gives the test,
// so a run out of time says where it stood.
constexpr int kPlaySeconds = 240;
constexpr int kWindowAttempts = 2;
// A second of the capture, 22050 frames.
constexpr size_t kLateFrames = 22050;

// A step of the play that makes a sound: the effect it plays and the part
// of the sound capture (bytes of 16-bit stereo) written while it ran.  The
// effect is looked for up to a second of sound beyond the step, which an
// audio thread held up on a busy machine writes late.
struct SoundStep {
    const char* name;
    const char* effect;
    uintmax_t from = 0, to = 0;
};

uintmax_t CaptureSize(const LiveRun& run) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(run.dir / "audio.raw", ec);
    return ec ? 0 : size;
}

// Mission 22 from a new game: the main menu opened (the debug pages
// turned on) and closed, the guard
// fought, the door to the crypt and back, the key taken, a quick save and
// load, the save page and the load page, then the main menu's Quit.  Each
// moment is kept once its page has slid open; the steps that sound are
// kept in `sounds`.  What went wrong, step by step; empty when nothing
// did.
std::vector<std::string> PlayFirstMinute(LiveRun& run, std::vector<SoundStep>* sounds = nullptr) {
    std::vector<SoundStep> kept;
    if (!sounds) sounds = &kept;
    auto sounding = [&](const char* name, const char* effect) { sounds->push_back({name, effect, CaptureSize(run)}); };
    auto sounded = [&] { sounds->back().to = CaptureSize(run); };
    std::vector<std::string> failures;
    // False (with the step and where the play stood kept) when a step
    // failed.
    auto check = [&](bool ok, const char* step) {
        if (!ok) failures.push_back(std::string(step) + ": " + Situation(run, "guard"));
        return ok;
    };
    if (!check(run.RunUntil("GameLoop", 4000 * kFrame, 0), "the game loop begins")) return failures;
    run.Run(12 * kFrame);
    sounding("the menu opening", ".\\smp\\effets\\menu.wav");
    run.Press(test::kScanEscape, 50, 20 * kFrame);
    sounded();
    if (!check(run.Snapshot("menu"), "the menu's snapshot")) return failures;
    // D: the debug pages, whose lists tell where the characters stand.
    MenuKeys(run, {test::kScanD, test::kScanEscape});
    run.Run(10 * kFrame);
    SelectBolt(run);
    size_t mark = run.Mark();
    sounding("the guard's shots", ".\\smp\\effets\\tir.wav");
    check(FightAndKill(run, "guard", mark, 430), "the guard is killed");
    sounded();
    sounding("the doors", ".\\smp\\effets\\porte.wav");
    check(ThroughTheFarDoor(run, 1) && ThroughTheNearDoor(run, 0), "the hero goes to the crypt and back");
    sounded();
    mark = run.Mark();
    check(run.WalkTo(-250, 300, 150), "the hero walks to the key");
    run.Press(test::kScanEnter, 60, 35 * kFrame);
    check(HasStatus(run, "You take Iron key.", mark), "the key is taken");
    run.Press(test::kScanF5, 60, 4 * kFrame);
    run.Run(12 * kFrame, {"keydown 200"});
    run.Run(kFrame, {"keyup 200"});
    run.Press(test::kScanF4, 60, 8 * kFrame);
    // Escape, Down twice: Save the game; Enter: the save page.
    MenuKeys(run, {test::kScanEscape, test::kScanDown, test::kScanDown, test::kScanEnter});
    run.Run(10 * kFrame);
    if (!check(run.Snapshot("savepage"), "the save page's snapshot")) return failures;
    MenuKeys(run, {test::kScanDown, test::kScanDown, test::kScanEnter, test::kScanEscape});
    // Escape, Down: Load a game; Enter: the load page.
    MenuKeys(run, {test::kScanEscape, test::kScanDown, test::kScanEnter});
    run.Run(10 * kFrame);
    if (!check(run.Snapshot("loadpage"), "the load page's snapshot")) return failures;
    mark = run.Mark();
    MenuKeys(run, {test::kScanEnter});
    check(run.RunUntil("StartMission 1", 200 * kFrame, mark), "the saved game is loaded");
    run.Run(20 * kFrame);
    // Escape, Up round to Quit, Enter: the quit prompt; Y.
    MenuKeys(run, {test::kScanEscape, test::kScanUp, test::kScanEnter});
    run.Run(10 * kFrame);
    if (!check(run.Snapshot("quitprompt"), "the quit prompt's snapshot")) return failures;
    run.Press(test::kScanY, 60, 60);
    const int status = run.Finish();
    check(status == 0, ("the program ends with status 0 (" + std::to_string(status) + ")").c_str());
    return failures;
}

// The mean difference per channel of two 640 x 480 pictures, from the
// top-left corner of each.
double MeanDifference(const std::vector<uint32_t>& a, int aWidth, const std::vector<uint32_t>& b, int bWidth) {
    double sum = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const uint32_t p = a[size_t(y) * aWidth + x], q = b[size_t(y) * bWidth + x];
            for (int shift : {0, 8, 16}) sum += std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
        }
    return sum / (640.0 * 480.0 * 3.0);
}

// The capture's samples, left and right added, as numbers.
std::vector<float> MonoCapture(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<float> mono;
    int16_t frame[2];
    while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) mono.push_back(float(frame[0]) + float(frame[1]));
    return mono;
}

// A demo effect's samples (its .wav's 16-bit mono data).
std::vector<float> EffectSamples(const std::string& member) {
    for (const kit::DemoSound& e : kit::DemoEffects())
        if (e.member == member) {
            std::vector<float> out;
            for (size_t i = 44; i + 1 < e.file.size(); i += 2) out.push_back(float(int16_t(e.file[i] | e.file[i + 1] << 8)));
            return out;
        }
    return {};
}

// How much of the capture's stretch [from, to) is the effect: the best
// normalized correlation of its first fifth of a second (the mixer plays
// it at the capture's rate, 22050 a second, scaled by the volumes) with the
// capture at any start within the stretch; 0 for none, 1 for the effect
// alone.
double Heard(const std::vector<float>& capture, const std::vector<float>& effect, size_t from, size_t to) {
    const size_t n = std::min<size_t>(effect.size(), 4410);
    to = std::min(to, capture.size());
    if (n == 0 || to < from + n) return 0;
    double own = 0;
    for (size_t i = 0; i < n; ++i) own += double(effect[i]) * effect[i];
    // The capture's energy up to each sample of the stretch.
    std::vector<double> energy(to - from + 1, 0.0);
    for (size_t i = from; i < to; ++i) energy[i - from + 1] = energy[i - from] + double(capture[i]) * capture[i];
    double best = 0;
    for (size_t start = from; start + n <= to; ++start) {
        const double under = energy[start + n - from] - energy[start - from];
        if (under <= 0 || own <= 0) continue;
        double dot = 0;
        for (size_t i = 0; i < n; ++i) dot += double(capture[start + i]) * effect[i];
        best = std::max(best, dot / std::sqrt(own * under));
    }
    return best;
}

// The least a stretch of the capture that holds an effect sounds like it,
// and the least loudness (root mean square, of 65536 left and right
// added) of a capture that is not silent.
constexpr double kTheEffect = 0.5, kNotSilent = 100;

// What the window's play was heard to lack: the capture silent, or a step's
// effect not in the capture written during it.
std::vector<std::string> SoundFailures(const LiveRun& run, const std::vector<SoundStep>& steps) {
    const std::vector<float> capture = MonoCapture(run.dir / "audio.raw");
    double energy = 0;
    for (float v : capture) energy += double(v) * v;
    const double loudness = capture.empty() ? 0 : std::sqrt(energy / double(capture.size()));
    std::printf("the capture: %zu frames, loudness %.1f\n", capture.size(), loudness);
    if (loudness < kNotSilent) return {"the sound was silent (loudness " + std::to_string(loudness) + ")"};
    std::vector<std::string> failures;
    for (const SoundStep& step : steps) {
        const double heard = Heard(capture, EffectSamples(step.effect), size_t(step.from / 4),
                                    size_t(step.to / 4) + kLateFrames);
        std::printf("%s: %s heard %.2f\n", step.name, step.effect, heard);
        if (heard < kTheEffect)
            failures.push_back(std::string(step.name) + ": " + step.effect + " not heard (" + std::to_string(heard) + ")");
    }
    return failures;
}

// One play in a window, on a virtual X server of its own; what went wrong,
// empty when nothing did.
std::vector<std::string> PlayInAWindow(const test::Program& p, std::unique_ptr<LiveRun>* kept) {
    test::XvfbServer server;
    if (!server.Start("1024x768x24")) return {"the virtual X server starts"};
    auto window = std::make_unique<LiveRun>(
        p, "Option=4\n", kPlaySeconds, LiveOptions{.window = true, .windowed = true, .capture = false, .env = {}});
    if (!window->Running()) return {"the program starts in a window"};
    std::vector<SoundStep> sounds;
    std::vector<std::string> failures = PlayFirstMinute(*window, &sounds);
    if (window->Steps("SND_SetVoiceCount").empty()) failures.push_back("sound was off");
    for (const std::string& failure : SoundFailures(*window, sounds)) failures.push_back(failure);
    *kept = std::move(window);
    return failures;
}

void FirstMinuteInAWindow(const test::Program& p) {
    SCOPED_TRACE(p.name);
    // The headless play, every frame kept: at each moment the frame
    // presented last is the one the window must show.
    LiveRun headless(p, "Option=4\n", kPlaySeconds, {.window = false, .windowed = true, .capture = true, .env = {}});
    ASSERT_TRUE(headless.Running());
    for (const std::string& failure : PlayFirstMinute(headless)) ADD_FAILURE() << "headless: " << failure;
    if (::testing::Test::HasFailure()) return;

    // In a window the play goes by the wall clock, which a stall of the
    // machine can put out of step: a play that goes wrong is played once
    // more, and only one that goes wrong twice fails.
    std::unique_ptr<LiveRun> window;
    std::vector<std::string> failures;
    for (int attempt = 1; attempt <= kWindowAttempts; ++attempt) {
        failures = PlayInAWindow(p, &window);
        if (failures.empty()) break;
        for (const std::string& failure : failures)
            std::printf("%s in a window, play %d of %d: %s\n", p.name, attempt, kWindowAttempts, failure.c_str());
    }
    for (const std::string& failure : failures) ADD_FAILURE() << "in a window: " << failure;
    if (!failures.empty() || !window) return;

    for (const char* moment : kMoments) {
        SCOPED_TRACE(moment);
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05llu.png",
                      static_cast<unsigned long long>(headless.SnapshotFrame(moment)));
        std::vector<uint32_t> frame, dump;
        int fw = 0, fh = 0, dw = 0, dh = 0;
        ASSERT_TRUE(test::ReadPng((headless.dir / "frames" / name).string(), &frame, &fw, &fh)) << name;
        ASSERT_TRUE(test::ReadXwd(window->SnapshotPath(moment), &dump, &dw, &dh));
        ASSERT_GE(fw, 640);
        ASSERT_GE(fh, 480);
        ASSERT_GE(dw, 640);
        ASSERT_GE(dh, 480);
        const double difference = MeanDifference(frame, fw, dump, dw);
        std::printf("%s %s: the window's dump differs from headless %s by %.2f a channel\n", p.name, moment, name,
                    difference);
        EXPECT_LT(difference, kLimit);
    }
}

TEST(WindowPlayTest, GameSoftPlaysItsFirstMinuteInAWindow) {
    if (!test::OnPath("Xvfb") || !test::OnPath("xdotool") || !test::OnPath("xwd"))
        GTEST_SKIP() << "Xvfb, xdotool or xwd is not installed";
    FirstMinuteInAWindow(test::kGameSoft);
}

TEST(WindowPlayTest, GameD3DPlaysItsFirstMinuteInAWindow) {
    if (!test::OnPath("Xvfb") || !test::OnPath("xdotool") || !test::OnPath("xwd"))
        GTEST_SKIP() << "Xvfb, xdotool or xwd is not installed";
    FirstMinuteInAWindow(test::kGameD3D);
}

}  // namespace
