// How both programs start where their surroundings are unusual: a game
// folder the game's own path form cannot name, and a display that cannot
// be opened.
#include "tests/demo_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// F5 once the game loop runs (about 40 pumps a frame), then the menu's Quit.
const std::string kSaveAndQuit = "3000 keydown 63\n3050 keyup 63\n" + test::QuitKeys(4000);

// The program started in `from` by the path `program` with the variables
// `env`, its standard error in `err`; its exit code, -1 when it did not
// exit.
int RunFrom(const fs::path& from, const fs::path& program, std::vector<std::string> env, const fs::path& err) {
    env.push_back("PATH=/usr/bin:/bin");
    const pid_t pid = test::StartIn(from, env, {"/usr/bin/timeout", std::to_string(test::kRunSeconds), program.string()}, err);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProgramStartRunTest, TheGameReadsAndWritesItsOwnFolderWhateverItsPath) {
    struct Row {
        const char* what;
        std::vector<std::string> below;  // the game folder's path below the folder it is started from
    };
    const Row rows[] = {
        {"a path of more than 300 characters",
         {std::string(90, 'a'), std::string(90, 'b'), std::string(90, 'c'), std::string(40, 'd')}},
        {"a folder name with a backslash", {"Morvanel\\Game"}},
    };
    for (const test::Program* p : {&test::kGameSoft, &test::kGameD3D}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(p->name) + ", " + row.what);
            const fs::path made = test::PrepareGameFolder(p->path, "");
            ASSERT_FALSE(made.empty());
            // The folder the program is started from, holding only the
            // game folder; the input script beside it, not in it.
            const fs::path from = made.string() + "-from";
            fs::path folder = from;
            for (const std::string& name : row.below) folder /= name;
            fs::create_directories(folder.parent_path());
            fs::rename(made, folder);
            std::ofstream(made.string() + "-input.txt") << kSaveAndQuit;
            EXPECT_GT(folder.string().size(), from.string().size());
            const int code = RunFrom(from, folder / fs::path(p->path).filename(),
                                     {"MORVANEL_HOST=headless", "MORVANEL_FRAMES=100000",
                                      "MORVANEL_INPUT=" + made.string() + "-input.txt"},
                                     "/dev/null");
            EXPECT_EQ(code, 0);
            for (const char* written : {"debug.txt", "savegame.000", "player.ini"})
                EXPECT_TRUE(fs::exists(folder / written)) << written;
            // Above the game folder, only the folders that lead to it.
            for (fs::path up = folder.parent_path(); up.string().size() >= from.string().size(); up = up.parent_path())
                EXPECT_EQ(std::distance(fs::directory_iterator(up), fs::directory_iterator()), 1) << up;
            std::error_code ec;
            fs::remove_all(from, ec);
            fs::remove(made.string() + "-input.txt", ec);
        }
    }
}

// With DISPLAY naming a display no server answers (a stale session's),
// each program stops at once with code 1, saying which display it could
// not open on standard error and in the debug.txt of its folder, instead
// of running unseen until killed.
TEST(ProgramStartRunTest, ADisplayThatCannotBeOpenedStopsTheProgram) {
    int unused = 200;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(unused)) || fs::exists("/tmp/.X" + std::to_string(unused) + "-lock"))
        ++unused;
    const std::string display = ":" + std::to_string(unused);
    for (const test::Program* p : {&test::kGameSoft, &test::kGameD3D}) {
        SCOPED_TRACE(p->name);
        const fs::path folder = test::PrepareGameFolder(p->path, "");
        ASSERT_FALSE(folder.empty());
        const fs::path err = folder.string() + "-stderr.txt";
        // The system's libraries SDL starts (the message bus's) keep memory
        // of their own until the process ends.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const int code = RunFrom(folder, folder / fs::path(p->path).filename(),
                                 {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy",
                                  "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0"},
                                 err);
        EXPECT_EQ(code, 1);
        const std::string line = "Cannot open the display \"" + display + "\"";
        std::stringstream said, logged;
        said << std::ifstream(err).rdbuf();
        logged << std::ifstream(folder / "debug.txt").rdbuf();
        EXPECT_NE(said.str().find(line), std::string::npos) << said.str();
        EXPECT_NE(logged.str().find(line), std::string::npos) << logged.str();
        std::error_code ec;
        fs::remove_all(folder, ec);
        fs::remove(err, ec);
    }
}

}  // namespace
