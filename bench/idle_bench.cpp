// What each program takes of a processor while it waits, in a real window:
// the SDL back end under a virtual X server, measured by the program's own
// processor time from its trace (tests/sdl_idle_run.sh --figures, which
// starts the server and the program, and sends the quit keys).  Two
// figures, each the median of three runs, in percent of one processor:
// while the intro video plays, beyond what its decoding takes (goal: at
// most 25%), and over five seconds idling in the game loop of mission 22
// (goal: at most 10%).  Over a goal, the label says by how much.  Skipped
// where Xvfb or xdotool is missing.
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 3;
constexpr double kIntroGoal = 25.0, kIdleGoal = 10.0;

struct Figures {
    int intro = 0, idle = 0;
};

// One run of the measuring script; false (with the reason in `why`) when it
// skipped or failed.
bool Measure(const char* program, Figures* figures, std::string* why) {
    const std::string command = std::string("sh '") + MORVANEL_SOURCE_DIR + "/tests/sdl_idle_run.sh' --figures '" +
                                MORVANEL_BINARY_DIR + "/game/" + program + "' 2>/dev/null";
    std::FILE* out = popen(command.c_str(), "r");
    if (!out) {
        *why = "cannot run tests/sdl_idle_run.sh";
        return false;
    }
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, out)) text += buffer;
    const int status = pclose(out);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        *why = "Xvfb or xdotool is not installed";
        return false;
    }
    if (status != 0 || std::sscanf(text.c_str(), "intro %d idle %d", &figures->intro, &figures->idle) != 2) {
        *why = "the measuring run failed: " + text;
        return false;
    }
    return true;
}

int Median(std::vector<int> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void BM_IdleInAWindow(benchmark::State& state, const char* program) {
    std::vector<int> intro, idle;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            Figures figures;
            std::string why;
            if (!Measure(program, &figures, &why)) {
                state.SkipWithError(why.c_str());
                return;
            }
            intro.push_back(figures.intro);
            idle.push_back(figures.idle);
        }
    }
    const int introPercent = Median(intro), idlePercent = Median(idle);
    state.counters["intro_percent"] = introPercent;
    state.counters["goal_intro_percent"] = kIntroGoal;
    state.counters["idle_percent"] = idlePercent;
    state.counters["goal_idle_percent"] = kIdleGoal;
    std::string over;
    if (introPercent > kIntroGoal) over += "intro over its goal by " + std::to_string(int(introPercent - kIntroGoal)) + "%";
    if (idlePercent > kIdleGoal) {
        if (!over.empty()) over += ", ";
        over += "idling over its goal by " + std::to_string(int(idlePercent - kIdleGoal)) + "%";
    }
    if (!over.empty()) state.SetLabel(over);
}
BENCHMARK_CAPTURE(BM_IdleInAWindow, game_soft, "game-soft")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_IdleInAWindow, game_d3d, "game-d3d")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
