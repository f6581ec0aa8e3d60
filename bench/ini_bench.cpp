// Reading a settings file: the time must grow with the number of keys, not
// with its square, so that a file as large as the reader takes (1 MiB:
// about 50,000 keys of these) loads in well under a second.  And one input
// of the settings fuzz target, its seed of 4,001 keys read and looked up
// as the target does: a few milliseconds at most (the target then runs
// thousands of inputs in its seconds).
#include "platform/errors.h"
#include "platform/ini.h"
#include "platform/resfile.h"
#include "tests/fuzz/ini_lookups.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

static void BM_IniLoadKeys(benchmark::State& state) {
    const int keys = int(state.range(0));
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("ini-bench-" + std::to_string(getpid()) + ".ini");
    {
        std::ofstream out(path);
        out << "[Game]\n";
        for (int i = 0; i < keys; ++i) out << "Key" << i << " = " << i << "\n";
    }
    ErrorHook = EngineErrorHook;
    CurrentFileTable = &PlainFileTable;
    const std::string name = path.string();
    const std::string last = "Key" + std::to_string(keys - 1);
    for (auto _ : state) {
        IniFile ini{};
        if (IniLoad(name.c_str(), &ini) != 0 || !IniSelectSection("Game", &ini) ||
            IniGetInt(last.c_str(), &ini) != keys - 1)
            state.SkipWithError("the file did not read back");
        IniFree(&ini);
    }
    std::filesystem::remove(path);
    state.SetComplexityN(keys);
    state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(BM_IniLoadKeys)
    ->RangeMultiplier(4)
    ->Range(1000, 50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

static void BM_IniFuzzInput(benchmark::State& state) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("ini-fuzz-bench-" + std::to_string(getpid()) + ".ini");
    {
        std::ofstream out(path);
        out << "[Game]\n";
        for (int i = 0; i < 4000; ++i) out << "Key" << i << "=" << i << "\n";
        out << "[Game]\nKey0=again\n";
    }
    ErrorHook = EngineErrorHook;
    CurrentFileTable = &PlainFileTable;
    const std::string name = path.string();
    for (auto _ : state) {
        IniFile ini{};
        if (IniLoad(name.c_str(), &ini) != 0) state.SkipWithError("the seed did not read");
        fuzz::LookUpSettings(&ini);
        IniFree(&ini);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_IniFuzzInput)->Unit(benchmark::kMillisecond);
