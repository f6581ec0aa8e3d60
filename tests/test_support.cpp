/*
 * Gives each headless test a fresh temporary directory that is both the program directory and the
 * current directory, starts the headless host there with the MORVANEL_* overrides unset, and takes
 * it all down afterwards. ReturnsWithin bounds how long a call may take by running it in a forked
 * child and polling for the child's exit.
 */
#include "test_support.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace test {

void HeadlessTest::SetUp() {
    savedCwd_ = std::filesystem::current_path();
    char pattern[] = "/tmp/morvanel-test-XXXXXX";
    // mkdtemp fills in the X's in place, so pattern then holds the created path; if it fails, the
    // assert ends SetUp.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    unsetenv("MORVANEL_BOXES");
    unsetenv("MORVANEL_FRAMES");
    unsetenv("MORVANEL_INPUT");
    unsetenv("MORVANEL_DRIVES");
    unsetenv("MORVANEL_REGISTRY");
    unsetenv("MORVANEL_AUDIO");
    host::headless::Reset();
    host::headless::SetModuleFileName(host::ToSystemPath((dir_ / "game-test").string()));
    ASSERT_TRUE(host::Start(host::BackendKind::Headless, nullptr));
    // The reset and naming run again after Start, so the test begins from a reset headless state
    // with the host running.
    host::headless::Reset();
    host::headless::SetModuleFileName(host::ToSystemPath((dir_ / "game-test").string()));
    host::MapDrive('C', dir_.string(), host::DRIVE_FIXED);
    host::SetRegistryFile((dir_ / "registry.ini").string());
}

void HeadlessTest::TearDown() {
    host::Stop();
    std::filesystem::current_path(savedCwd_);
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing during teardown.
    std::filesystem::remove_all(dir_, ec);
}

void HeadlessTest::WriteFile(const std::string& relative, const std::string& text) {
    std::filesystem::path p = dir_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string HeadlessTest::ReadFile(const std::string& relative) const {
    std::ifstream in(dir_ / relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool HeadlessTest::Exists(const std::string& relative) const {
    return std::filesystem::exists(dir_ / relative);
}

bool ReturnsWithin(int seconds, const std::function<void()>& call) {
    // Flushing every stream before fork keeps buffered output from being written by both
    // processes.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        call();
        // _exit ends the child without running the exit handlers or static destructors it copied
        // from the parent.
        _exit(0);
    }
    if (child < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // Reaping the killed child keeps it from lingering as a zombie.
            waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A child that crashed, was killed by a signal or exited nonzero counts as not having
    // returned.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace test
