// Runs one of the two programs headless on the demo data.
#include "tests/demo_run.h"

#include "golden_files.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

namespace fs = std::filesystem;

namespace test {

// Sanitizer options are copied from this process only when env has no entry starting "NAME=". The
// '=' keeps a longer name with the same start from counting as given. In the child, the exit codes
// 125, 126 and 127 mark a failed chdir, a failed error file and a failed execve. The parent sees
// them through waitpid like any exit code of the program.
pid_t StartIn(const fs::path& folder, std::vector<std::string> env, std::vector<std::string> argv,
              const fs::path& errFile) {
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        const std::string set = std::string(keep) + "=";
        const bool given = std::any_of(env.begin(), env.end(), [&](const std::string& e) { return e.starts_with(set); });
        if (const char* v = std::getenv(keep); v && !given) env.push_back(set + v);
    }
    // A failed fork returns -1 here, and that value is answered to the caller unchanged.
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> envp, args;
        // envp and args point into the child's copies of the strings, which stay alive until
        // execve replaces the process.
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        // The chdir comes before the fopen, so a relative errFile would be opened inside the
        // folder.
        if (chdir(folder.c_str()) != 0) _exit(125);
        FILE* f = std::fopen(errFile.c_str(), "w");
        if (!f || dup2(fileno(f), 2) < 0) _exit(126);
        // execve does no PATH search, so argv[0] must be a path to the program.
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// mkdtemp replaces the six Xs in the pattern and creates the folder. An empty path is answered
// when that fails.
fs::path PrepareGameFolder(const fs::path& program, const std::string& gameLines, bool windowed) {
    char pattern[] = "/tmp/morvanel-run-XXXXXX";
    if (!mkdtemp(pattern)) return {};
    fs::path dir = pattern;
    fs::create_directories(dir / "frames");
    // Only regular files beside the program are taken: the program itself, registry.ini and files
    // ending in ".res". Everything else there is ignored.
    for (const auto& entry : fs::directory_iterator(program.parent_path())) {
        std::string name = entry.path().filename().string();
        if (!entry.is_regular_file()) continue;
        std::error_code notLinked;
        // When the hard link fails, for example across file systems, notLinked is set and the
        // program is copied below instead.
        if (entry.path() == program) fs::create_hard_link(entry.path(), dir / name, notLinked);
        bool copied = (entry.path() == program && notLinked) || name == "registry.ini" ||
                      entry.path().extension() == ".res";
        std::error_code ec;
        // The folder is new, so copy_file meets no existing file of the same name.
        if (copied && !fs::copy_file(entry.path(), dir / name, ec)) {
            // A full disk says so, and leaves nothing behind.
            std::fprintf(stderr, "cannot copy %s: %s\n", entry.path().c_str(), ec.message().c_str());
            fs::remove_all(dir, ec);
            return {};
        }
    }
    // gameLines is written as it is, straight after "Resource=yes". Each of its lines must
    // therefore end in '\n' to stay inside [Game].
    std::ofstream(dir / "config.ini") << "[Game]\nResource=yes\n"
                                      << gameLines << "[Video]\nWindowed=" << (windowed ? "yes" : "no") << "\n";
    return dir;
}

namespace {

// The game folder copy with the input script and the extra files.
bool PrepareRunFolder(DemoRun* run, const fs::path& program, const std::string& input, const std::string& gameLines,
                      const std::vector<std::pair<std::string, std::string>>& files) {
    run->dir = PrepareGameFolder(program, gameLines);
    if (run->dir.empty()) return false;
    // The shared_ptr holds a null pointer with a deleter. The deleter still runs when the last
    // copy goes and removes the folder captured by value.
    run->owner = std::shared_ptr<void>(nullptr, [dir = run->dir](void*) {
        std::error_code ec;
        if (!std::getenv("MORVANEL_KEEP_RUN")) fs::remove_all(dir, ec);
    });
    std::ofstream(run->dir / "input.txt") << input;
    // A file of the same name goes first: it may be a link to the build's.
    for (const auto& [name, bytes] : files) {
        std::error_code ec;
        // Removing the file first stops a write from going through a hard link into the build's
        // file. The error_code absorbs the case where no such file exists.
        fs::remove(run->dir / name, ec);
        std::ofstream(run->dir / name, std::ios::binary) << bytes;
    }
    return true;
}

// Starts `argv` in the run's folder with `env`, its standard error to
// `errName` there; answers the child's id, -1 when it could not fork.
pid_t StartInRunFolder(const DemoRun& run, std::vector<std::string> env, std::vector<std::string> argv,
                       const std::string& errName = "stderr.txt") {
    return StartIn(run.dir, std::move(env), std::move(argv), run.dir / errName);
}

// Reads the named error file from the run folder whole, as one string.
std::string ReadRunErr(const DemoRun& run, const std::string& errName = "stderr.txt") {
    std::stringstream text;
    text << std::ifstream(run.dir / errName).rdbuf();
    return text.str();
}

// The resident set of a process in KiB (VmRSS of /proc/<pid>/status), -1
// when it cannot be read.
long ResidentKiB(pid_t pid) {
    // strtol skips the spaces after "VmRSS:" and stops at " kB". For example, "VmRSS:    51234 kB"
    // gives 51234.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

}  // namespace

DemoRun RunDemoProgram(const fs::path& program, const std::string& input, int timeoutSeconds,
                       const std::string& gameLines, const std::vector<std::pair<std::string, std::string>>& files,
                       const std::vector<std::string>& moreEnv, int instances) {
    DemoRun run;
    if (!PrepareRunFolder(&run, program, input, gameLines, files)) return run;
    // The fixed settings come first and moreEnv is appended after them.
    std::vector<std::string> env = {"MORVANEL_HOST=headless", "PATH=/usr/bin:/bin", "MORVANEL_TRACE=1",
                                    "MORVANEL_FRAMES=100000", "MORVANEL_INPUT=" + (run.dir / "input.txt").string(),
                                    "MORVANEL_CAPTURE=" + (run.dir / "frames").string()};
    env.insert(env.end(), moreEnv.begin(), moreEnv.end());
    const std::string exe = (run.dir / program.filename()).string();
    // Copy 0 writes to "stderr.txt" and copy 2 to "stderr-2.txt".
    auto errName = [](int n) { return n ? "stderr-" + std::to_string(n) + ".txt" : std::string("stderr.txt"); };
    std::vector<pid_t> pids;
    // Every copy is started before any is waited for, so all of them run at once. Each runs under
    // /usr/bin/timeout, and that command's status is what the run reports when it ends the
    // program.
    for (int n = 0; n < instances; ++n)
        pids.push_back(
            StartInRunFolder(run, env, {"/usr/bin/timeout", std::to_string(timeoutSeconds), exe}, errName(n)));
    for (int n = 0; n < instances; ++n) {
        int status = 0;
        // A copy that could not fork is not waited for, and its code becomes -1 below.
        if (pids[size_t(n)] > 0) waitpid(pids[size_t(n)], &status, 0);
        run.err += ReadRunErr(run, errName(n));
        // A copy ended by a signal also gives -1.
        const int code = pids[size_t(n)] > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // For example, codes 0, 3 and 5 give 0, then 3 because the run so far had 0, and then 3
        // stays because it is not 0.
        if (n == 0 || run.exitCode == 0) run.exitCode = code;
    }
    return run;
}

WatchedRun RunWatchedProgram(const fs::path& program, const std::string& input, int timeoutSeconds,
                             const std::string& gameLines, int frames, std::initializer_list<const char*> kinds) {
    WatchedRun w;
    DemoRun& run = w.run;
    if (!PrepareRunFolder(&run, program, input, gameLines, {})) return w;
    std::vector<std::string> env = {"MORVANEL_HOST=headless", "PATH=/usr/bin:/bin", "MORVANEL_TRACE=1",
                                    "MORVANEL_FRAMES=" + std::to_string(frames), "MORVANEL_AUDIO=uncaptured",
                                    "MORVANEL_INPUT=" + (run.dir / "input.txt").string()};
    // The program itself is the child, so that its memory can be read; the
    // timeout is kept here.
    const auto start = std::chrono::steady_clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    // The program is started without the timeout wrapper, so this pid is the program's own and
    // /proc shows its memory.
    pid_t pid = StartInRunFolder(run, env, {(run.dir / program.filename()).string()});
    // When the fork fails, the run comes back with no samples and exit code -1.
    if (pid <= 0) return w;
    std::ifstream err;
    std::string partial;
    int status = 0;
    bool exited = false;
    while (!exited) {
        const long kib = ResidentKiB(pid);
        // A sample is taken only when /proc could be read, so a process that has just ended adds
        // none.
        if (kib >= 0) w.samples.push_back({seconds(), kib});
        // The trace lines written since the last look, each noted once it
        // is whole.
        if (!err.is_open()) err.open(run.dir / "stderr.txt", std::ios::binary);
        if (err.is_open()) {
            char buffer[1 << 16];
            // clear() drops the end-of-file state from the last pass, so bytes written since then
            // can be read.
            err.clear();
            while (err.read(buffer, sizeof buffer) || err.gcount() > 0) partial.append(buffer, size_t(err.gcount()));
            size_t from = 0;
            // Only complete lines are examined. The unfinished tail stays in partial and is joined
            // with the next pass's bytes.
            for (size_t end; (end = partial.find('\n', from)) != std::string::npos; from = end + 1) {
                const std::string_view line(partial.data() + from, end - from);
                for (const char* kind : kinds)
                    if (line.rfind(std::string("trace: ") + kind, 0) == 0)
                        w.marks.push_back({seconds(), w.samples.empty() ? -1 : w.samples.back().kib,
                                           std::string(line.substr(7))});
            }
            partial.erase(0, from);
        }
        if (waitpid(pid, &status, WNOHANG) == pid) exited = true;
        else if (seconds() > timeoutSeconds) {
            // The child is killed and then reaped with a blocking wait, so no zombie is left and
            // status is filled in.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            w.timedOut = true;
            exited = true;
        } else {
            // The 100 ms sleep sets the sampling pace, plus the time the reads take.
            usleep(100 * 1000);
        }
    }
    w.seconds = seconds();
    run.err = ReadRunErr(run);
    run.exitCode = !w.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return w;
}

std::vector<std::string> TraceSteps(const std::string& err, std::initializer_list<const char*> kinds) {
    std::vector<std::string> steps;
    size_t at = 0;
    // "trace: " is searched for anywhere in the text, not only at the start of a line.
    while ((at = err.find("trace: ", at)) != std::string::npos) {
        size_t end = err.find('\n', at);
        std::string step = err.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
        for (const char* kind : kinds)
            if (step.rfind(kind, 0) == 0) steps.push_back(step);
        // When the last step has no newline, end is npos, and the next find from npos ends the
        // loop.
        at = end;
    }
    return steps;
}

const Program kGameSoft{"game-soft", MORVANEL_GAME_SOFT}, kGameD3D{"game-d3d", MORVANEL_GAME_D3D};

// For example, Press(1000, 57) gives "1000 keydown 57\n1060 keyup 57\n".
std::string Press(int pump, int key) {
    return std::to_string(pump) + " keydown " + std::to_string(key) + "\n" + std::to_string(pump + 60) + " keyup " +
           std::to_string(key) + "\n";
}

std::string CtrlPress(int pump, int key) {
    // Ctrl goes down at pump, the key at pump + 100 and up at pump + 160, and Ctrl comes up at
    // pump + 300.
    return std::to_string(pump) + " keydown 29\n" + Press(pump + 100, key) + std::to_string(pump + 300) +
           " keyup 29\n";
}

std::string QuitKeys(int pump) {
    std::string s;
    // Each key is held for 100 pumps from the offset given.
    auto key = [&](int at, int scanCode) {
        s += std::to_string(pump + at) + " keydown " + std::to_string(scanCode) + "\n";
        s += std::to_string(pump + at + 100) + " keyup " + std::to_string(scanCode) + "\n";
    };
    key(0, 1);      // Escape
    key(600, 200);  // Up
    key(800, 28);   // Enter
    key(1100, 21);  // Y
    return s;
}

int CountCharacterColour(const std::vector<uint32_t>& xrgb, bool blue, int* meanX) {
    int n = 0;
    int64_t sumX = 0;
    for (size_t i = 0; i < xrgb.size(); ++i) {
        uint32_t p = xrgb[i];
        // Each pixel is split into the 8-bit channels of an XRGB word.
        int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        bool shaded = b >= 8 && r == 0 && g == 0;
        // For example, 0x0000C0 counts as blue, the dark 0x000010 counts as blue by the shade
        // rule, and 0xC00000 counts as red.
        bool counted = blue ? ((b >= 96 && r < 24 && g < 24) || shaded) : (r >= 96 && g < 24 && b < 24);
        // The column is the index modulo 640, so rows are taken to be 640 pixels wide.
        if (counted) ++n, sumX += int64_t(i % 640);
    }
    // The mean is integer division, which rounds down.
    if (meanX) *meanX = n ? int(sumX / n) : -1;
    return n;
}

bool ReadRunFrame(const DemoRun& run, int n, std::vector<uint32_t>* xrgb) {
    char name[32];
    // For example, n = 7 gives "frame-00007.png". The frame's width and height are read but then
    // discarded.
    std::snprintf(name, sizeof name, "frame-%05d.png", n);
    int w = 0, h = 0;
    return ReadPng((run.dir / "frames" / name).string(), xrgb, &w, &h);
}

}  // namespace test
