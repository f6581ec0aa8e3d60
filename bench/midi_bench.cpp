// The MIDI sequencer's cost per mix step of 50 ms while it plays a file of
// 2^20 notes at one moment (as many events as a file may hold), in 16-bit
// stereo at 44100 Hz, its 256 voices all sounding.  The goal: a step never
// takes longer than the sound it makes, with room to spare: under half of
// one core (a step that handed the synthesiser the whole moment at once
// took seconds).  The "core%" counter is the share of one core the steps
// take in real time, in percent (the library prints it with its time
// unit, "s").
#include "host/headless/headless.h"
#include "host/mci.h"
#include "host/midi_file.h"
#include "host/sound.h"
#include "host/sound_internal.h"
#include "tools/kit/midi_writer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void BM_MidiDenseMixStep(benchmark::State& state) {
    host::Start(host::BackendKind::Headless, nullptr);
    host::SoundDevice* device = nullptr;
    host::SoundBuffer* primary = nullptr;
    host::SoundCreate(nullptr, &device);
    host::SoundSetCooperativeLevel(device, nullptr, host::DSSCL_EXCLUSIVE);
    host::SoundBufferDesc p{20, host::DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    host::SoundCreateBuffer(device, &p, &primary);
    host::WaveFormat out{1, 2, 44100, 176400, 4, 16};
    host::SoundBufferSetFormat(primary, &out);

    kit::MidiFileSpec song;
    song.format = 0;
    song.tracks = {{kit::MidiTempo(0, 500000)}};
    for (uint32_t i = 0; i + 2 < uint32_t(host::kMidiMaxEvents); ++i)
        song.tracks[0].push_back({0, 0x90, uint8_t(36 + i % 60), 100, {}});
    song.tracks[0].push_back({4800, 0xB0, 123, 0, {}});  // all notes off
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("midi-bench-" + std::to_string(getpid()) + ".mid");
    const std::vector<uint8_t> bytes = kit::MidiFile(song);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const std::string open = "open \"" + file.string() + "\" alias DENSE";
    if (host::MciSendString(open.c_str(), nullptr, 0, nullptr) != 0 ||
        host::MciSendString("play DENSE from 0", nullptr, 0, nullptr) != 0)
        state.SkipWithError(("the file did not open: " + host::MciErrorDetail()).c_str());
    std::filesystem::remove(file);

    const uint32_t rate = host::detail::SoundOutputRate() ? host::detail::SoundOutputRate() : 44100;
    const uint32_t frames = rate / 20;
    std::vector<int16_t> mixed(size_t(frames) * 2);
    for (auto _ : state) {
        host::detail::SoundMix(mixed.data(), frames);
        benchmark::DoNotOptimize(mixed.data());
    }
    // Seconds of work per second of sound, in percent of one core.
    state.counters["core%"] = benchmark::Counter(double(state.iterations()) / 20.0 / 100.0,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    host::MciSendString("close all", nullptr, 0, nullptr);
    host::SoundBufferRelease(primary);
    host::SoundRelease(device);
    host::Stop();
}

}  // namespace

BENCHMARK(BM_MidiDenseMixStep)->Unit(benchmark::kMillisecond);
