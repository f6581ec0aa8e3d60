// What both fuzz targets share: a scratch folder as the current directory
// (the fatal road writes debug.txt there) and the input as a file in it.
#pragma once

#include "host/headless/headless.h"
#include "host/host.h"
#include "platform/errors.h"
#include "platform/step_log.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzz {

// The run's log and the headless host's records of the debug output and
// of the window procedure's calls keep what the last input did.  Let go as
// each input begins, they neither grow with every input the fuzzer meets
// nor make every input look like a leak to it, which would check the whole
// heap after each one.
inline void ForgetLastInput() {
    g_StepLog.clear();
    host::headless::ClearDebugOutput();
    host::headless::ClearWindowProcCalls();
}

// Run as each input begins: the records of the last input let go, and the
// first time the scratch folder made the current directory.
inline void Prepare() {
    ForgetLastInput();
    static bool ready = false;
    if (ready) return;
    ready = true;
    static char pattern[] = "/tmp/morvanel-fuzz-XXXXXX";
    // The folder goes when the fuzzer ends; a crash leaves it, with the
    // debug.txt that tells what happened.
    if (mkdtemp(pattern) && chdir(pattern) == 0)
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(pattern, ec);
        });
    ErrorHook = EngineErrorHook;
}

// The input as the named file; a folder the name begins with is made first.
inline void WriteInput(const char* name, const uint8_t* data, size_t size) {
    const std::string path = name;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) mkdir(path.substr(0, slash).c_str(), 0755);
    std::FILE* f = std::fopen(name, "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace fuzz
