// The flat run of a fuzz target: its entry point given the same inputs
// round after round (the seeds and, from each, a few changed copies), to
// see that what it keeps does not grow with the inputs it has met.  After
// the second round every round leaves the program as the one before did,
// so from there on the run's step log and the headless host's record of
// the debug output must stay as they were, and the bytes the program holds
// too, but for a little the C library keeps for itself (below); and no
// block may be left unreachable (a leak).  A fuzzer over a harness that
// kept each input's log or leaked each input's records would slow down and
// grow until it failed for memory, or would only report a leak much later.
//   <target>_flat <seed folder>
#include "platform/step_log.h"

#include <sanitizer/allocator_interface.h>
#include <sanitizer/lsan_interface.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

// Weak: a target that does not link the engine has neither.
extern std::vector<StepEntry> g_StepLog __attribute__((weak));
namespace host::headless {
__attribute__((weak)) const std::vector<std::string>& DebugOutput();
}

namespace {

constexpr int kRounds = 8;
// What the held bytes may grow by from the second round to the last: the C
// library keeps the stacks of ended threads for new ones, with a record of
// a few hundred bytes each, and makes one more the first time more threads
// run at once than before, which depends on how the threads were
// scheduled.  A target that keeps each input's log lines or records grows
// by far more over six rounds of its inputs.
constexpr int64_t kSlackBytes = 2048;

using Input = std::vector<uint8_t>;

// A seed, its first half, and two copies with bytes changed at places a
// fixed generator picks (some bytes made 0xFF, where counts and lengths
// turn large), so that the refusals are met as well as the readings.
void AddInputs(const Input& seed, uint32_t* state, std::vector<Input>* inputs) {
    inputs->push_back(seed);
    inputs->push_back(Input(seed.begin(), seed.begin() + seed.size() / 2));
    for (int copy = 0; copy < 2; ++copy) {
        Input changed = seed;
        for (int n = 0; n < 8 && !changed.empty(); ++n) {
            *state = *state * 1664525u + 1013904223u;
            changed[(*state >> 8) % changed.size()] = copy ? 0xFF : uint8_t(*state >> 24);
        }
        inputs->push_back(std::move(changed));
    }
}

struct Held {
    int64_t liveBytes = 0;
    size_t steps = 0;
    size_t debugLines = 0;
};

// The bytes the program holds, counted here from every allocation and
// release (on every thread) as they happen: exact, where the allocator's
// own statistics are gathered from its threads' records at their pace.
std::atomic<int64_t> g_liveBytes{0};

void CountAllocation(const volatile void*, size_t size) {
    g_liveBytes.fetch_add(int64_t(size), std::memory_order_relaxed);
}

void CountRelease(const volatile void* block) {
    g_liveBytes.fetch_sub(int64_t(__sanitizer_get_allocated_size(const_cast<const void*>(block))),
                          std::memory_order_relaxed);
}

Held WhatIsHeld() {
    Held h;
    h.liveBytes = g_liveBytes.load();
    if (&g_StepLog) h.steps = g_StepLog.size();
    if (host::headless::DebugOutput) h.debugLines = host::headless::DebugOutput().size();
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    __sanitizer_install_malloc_and_free_hooks(CountAllocation, CountRelease);
    const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
    // Some targets write their seeds into the folder as they start.
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    std::vector<Input> inputs;
    uint32_t state = 1;
    for (const auto& name : names) {
        std::ifstream in(name, std::ios::binary);
        AddInputs(Input(std::istreambuf_iterator<char>(in), {}), &state, &inputs);
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "no seeds in %s\n", folder.c_str());
        return 1;
    }
    std::vector<Held> held;
    held.reserve(kRounds);
    for (int round = 0; round < kRounds; ++round) {
        for (const Input& input : inputs) {
            // A block of the input's own size, as the fuzzer hands it, so
            // that a read past its end is caught.
            std::vector<uint8_t> copy(input);
            LLVMFuzzerTestOneInput(copy.data(), copy.size());
        }
        held.push_back(WhatIsHeld());
        std::printf("round %d of %zu inputs: %lld bytes held, %zu steps logged, %zu debug lines\n", round + 1,
                    inputs.size(), static_cast<long long>(held.back().liveBytes), held.back().steps, held.back().debugLines);
    }
    int failed = 0;
    const Held& first = held[1];
    const Held& last = held.back();
    if (last.liveBytes > first.liveBytes + kSlackBytes) {
        std::printf("the heap grew by %lld bytes over %d rounds of the same inputs\n",
                    static_cast<long long>(last.liveBytes - first.liveBytes), kRounds - 2);
        failed = 1;
    }
    for (size_t r = 2; r < held.size(); ++r)
        if (held[r].steps != first.steps || held[r].debugLines != first.debugLines) {
            std::printf("the step log or the debug record kept what earlier inputs wrote\n");
            failed = 1;
            break;
        }
    if (__lsan_do_recoverable_leak_check()) {
        std::printf("blocks were left unreachable\n");
        failed = 1;
    }
    return failed;
}
