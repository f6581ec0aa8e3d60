// What each program takes of a processor while it waits, in a real window:
// the SDL back end under a virtual X server (tests/sdl_idle_run.sh
// --figures, which starts the server and the program, and sends the keys),
// with no SDL variable set, as a player starts it.  Three figures, each the
// median of three measurements, in percent of one processor: while the
// intro video plays, beyond what its decoding takes, from the program's
// trace (goal: at most 25%); and counted over every thread of the process
// from /proc, over six seconds each, on the main menu (goal: at most 3%)
// and in the quiet first room of mission 22, nothing pressed (goal: at
// most 5% in the 640 x 480 window, 8% where the picture is scaled).  Both
// at the game's own pace of a frame every three ticks of 1/70 second.  In
// three layouts: the 640 x 480 window; the window maximised by a window
// manager (matchbox, 1016 x 744); full screen on a 1920 x 1080 screen.
// Over a goal, the label says by how much.  Skipped where Xvfb, xdotool
// or the window manager is missing.
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 3;
constexpr double kIntroGoal = 25.0, kMenuGoal = 3.0;

struct Layout {
    const char* name;  // sdl_idle_run.sh's --layout
    double roomGoal;
};
const Layout kWindow{"window", 5.0}, kMaximised{"maximised", 8.0}, kFullScreen{"fullscreen", 8.0};

struct Figures {
    double intro = 0, menu = 0, room = 0;
};

// One run of the measuring script; false (with the reason in `why`) when it
// skipped or failed.
bool Measure(const char* program, const Layout& layout, Figures* figures, std::string* why) {
    const std::string command = std::string("sh '") + MORVANEL_SOURCE_DIR + "/tests/sdl_idle_run.sh' --figures --layout " +
                                layout.name + " '" + MORVANEL_BINARY_DIR + "/game/" + program + "' 2>/dev/null";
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
        *why = "Xvfb, xdotool or the window manager is not installed";
        return false;
    }
    if (status != 0 || std::sscanf(text.c_str(), "intro %lf menu %lf room %lf", &figures->intro, &figures->menu,
                                    &figures->room) != 3) {
        *why = "the measuring run failed: " + text;
        return false;
    }
    return true;
}

double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void BM_IdleInAWindow(benchmark::State& state, const char* program, Layout layout) {
    std::vector<double> intro, menu, room;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            Figures figures;
            std::string why;
            if (!Measure(program, layout, &figures, &why)) {
                state.SkipWithError(why.c_str());
                return;
            }
            intro.push_back(figures.intro);
            menu.push_back(figures.menu);
            room.push_back(figures.room);
        }
    }
    const struct {
        const char* name;
        double percent, goal;
    } kFigures[] = {{"intro", Median(intro), kIntroGoal}, {"menu", Median(menu), kMenuGoal},
                    {"room", Median(room), layout.roomGoal}};
    std::string over;
    for (const auto& f : kFigures) {
        state.counters[std::string(f.name) + "_percent"] = f.percent;
        state.counters[std::string("goal_") + f.name + "_percent"] = f.goal;
        if (f.percent <= f.goal) continue;
        char text[64];
        std::snprintf(text, sizeof text, "%s%s over its goal by %.1f%%", over.empty() ? "" : ", ", f.name,
                      f.percent - f.goal);
        over += text;
    }
    if (!over.empty()) state.SetLabel(over);
}
// Each program in each layout, named as "BM_IdleInAWindow/<program>[_<layout>]".
int RegisterIdleRuns() {
    const struct {
        const char* name;
        const char* program;
        const Layout& layout;
    } kRuns[] = {
        {"game_soft", "game-soft", kWindow},
        {"game_d3d", "game-d3d", kWindow},
        {"game_soft_maximised", "game-soft", kMaximised},
        {"game_d3d_maximised", "game-d3d", kMaximised},
        {"game_soft_full_screen", "game-soft", kFullScreen},
        {"game_d3d_full_screen", "game-d3d", kFullScreen},
    };
    for (const auto& run : kRuns)
        benchmark::RegisterBenchmark((std::string("BM_IdleInAWindow/") + run.name).c_str(), BM_IdleInAWindow,
                                     run.program, run.layout)
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    return 0;
}
const int kIdleRuns = RegisterIdleRuns();

}  // namespace
