// Standard MIDI files written by the kit: the demo's MIDI song for the
// music archive, and any song the tests describe.  Numbers are big-endian,
// as the format has them; times are in ticks of a quarter note's division.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// One event of a track, at its tick.  A channel message has status
// 0x80..0xEF and one or two data bytes; a meta event has status 0xFF, its
// type in data1 and its bytes in `meta`.
struct MidiTrackEvent {
    uint32_t tick;
    uint8_t status, data1, data2;
    std::vector<uint8_t> meta;
};

struct MidiFileSpec {
    uint16_t format = 1;       // 0 or 1
    uint16_t division = 480;   // ticks a quarter note
    std::vector<std::vector<MidiTrackEvent>> tracks;  // each in tick order
    bool runningStatus = true;  // repeated statuses left out
    bool endOfTrack = true;     // each track closed by its end-of-track event
};

// A meta event setting the tempo in microseconds a quarter note.
MidiTrackEvent MidiTempo(uint32_t tick, uint32_t usPerQuarter);

std::vector<uint8_t> MidiFile(const MidiFileSpec& spec);

// The demo's song: four bars in A minor at 120 quarter notes a minute
// (8 s), a tempo track and three instruments (strings, a plucked bass and a
// music box in eighths).
MidiFileSpec DemoMidiSong();
constexpr const char* kDemoMidiMember = ".\\smp\\music\\m22.mid";

}  // namespace kit
