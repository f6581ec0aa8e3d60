// Runs one of the two programs headless on the demo data, in its own copy
// of the game folder, with a script of input, every frame captured.
#pragma once

#include <cstdint>
#include <sys/types.h>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test {

// The two programs, by name and by the path the build gives them.
struct Program {
    const char* name;
    const char* path;
};
extern const Program kGameSoft, kGameD3D;

// Seconds an end-to-end run may take: most take 5 to 40 alone, several
// times that under the sanitizers on a loaded machine.
constexpr int kRunSeconds = 400;

// Starts `argv` in `folder` with `env` (this process's sanitizer options
// added where `env` sets none), its standard error to `errFile`; answers
// the child's id, -1 when it could not fork.
pid_t StartIn(const std::filesystem::path& folder, std::vector<std::string> env, std::vector<std::string> argv,
              const std::filesystem::path& errFile);

struct DemoRun {
    int exitCode = -1;          // the program's exit status, -1 when it did not exit
    std::string err;            // its standard error (the run trace with MORVANEL_TRACE)
    std::filesystem::path dir;  // the game folder copy; frames in dir / "frames"
    // Removes the folder when the last copy of the run goes, unless
    // MORVANEL_KEEP_RUN is set (to look at a run afterwards).
    std::shared_ptr<void> owner;
};

// A fresh folder under /tmp with the program (a hard link where the file
// system allows it: a sanitized build is tens of megabytes, and a suite
// makes hundreds of these), copies of registry.ini and the resource
// archives beside it, an empty "frames" folder and config.ini (with
// `gameLines` added to its [Game] section, in a window or the full
// screen); empty when it cannot be made.
std::filesystem::path PrepareGameFolder(const std::filesystem::path& program, const std::string& gameLines,
                                        bool windowed = false);

// Makes such a folder, writes the input script and the `files` (name,
// bytes) there, each replacing any file of its name, and runs the program
// in it with a timeout in seconds, with the `moreEnv` settings
// ("NAME=value") added to its environment.  `instances` copies of it run
// at once, as a player who starts the game twice: copy n > 0 writes its
// standard error to stderr-n.txt, `err` holds them all in turn, and the
// exit code is the first copy's, or the first other that is not 0.
DemoRun RunDemoProgram(const std::filesystem::path& program, const std::string& input, int timeoutSeconds = 60,
                       const std::string& gameLines = "",
                       const std::vector<std::pair<std::string, std::string>>& files = {},
                       const std::vector<std::string>& moreEnv = {}, int instances = 1);

// A run watched while it plays, for long runs: no frames captured, its
// sound mixed but not kept (MORVANEL_AUDIO=uncaptured),
// MORVANEL_FRAMES set to `frames` (the host closes the window after them),
// the program's resident memory read about every 100 ms, and every trace
// line of the kinds given noted as it is written, with the memory last
// read.  A run past `timeoutSeconds` is killed and its exit code is -1.
struct RssSample {
    double seconds;  // since the start
    long kib;        // VmRSS
};
struct TraceMark {
    double seconds;
    long kib;          // the last sample before the line was seen, -1 none
    std::string step;  // the line without "trace: "
};
struct WatchedRun {
    DemoRun run;
    std::vector<RssSample> samples;
    std::vector<TraceMark> marks;
    double seconds = 0;  // the run's wall time
    bool timedOut = false;
};
WatchedRun RunWatchedProgram(const std::filesystem::path& program, const std::string& input, int timeoutSeconds,
                             const std::string& gameLines, int frames, std::initializer_list<const char*> kinds);

// Pixels of the hero's blue (0x001F) and the guard's red (0xF800), as
// their skins show them lit or flat, and the hero's also in its own shade
// (pure dark blue: seen from behind, away from the room's lamp), channel by
// channel well clear of the rooms' colours; with the mean column of those
// pixels (of a 640-pixel row) when asked, -1 when there are none.
int CountCharacterColour(const std::vector<uint32_t>& xrgb, bool blue, int* meanX = nullptr);

// The input script's lines that leave the game from play, from the pump
// given (about 40 pumps make a frame): Escape opens the main menu; once
// its panel has slid open (9 frames at 3 ticks a frame), Up moves the
// highlight from the first entry round to the last, Quit; Enter chooses it
// and Y answers the quit prompt.  Each key is held 100 pumps.
std::string QuitKeys(int pump);
// The input script's lines that press a key (a scan code) at the pump
// given and release it 60 pumps later; CtrlPress holds Left Ctrl (29)
// around such a press.
std::string Press(int pump, int key);
std::string CtrlPress(int pump, int key);
// The run trace's lines ("trace: <step>") that begin with one of the kinds,
// in order, without their prefix.
std::vector<std::string> TraceSteps(const std::string& err, std::initializer_list<const char*> kinds);

// Frame n of a run ("frames/frame-%05d.png"); false when missing.
bool ReadRunFrame(const DemoRun& run, int n, std::vector<uint32_t>* xrgb);

}  // namespace test
