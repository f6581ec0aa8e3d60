// Standard MIDI files of type 0 (one track) and type 1 (tracks played
// together), read into one list of channel messages on a time line in
// microseconds.  The sequencer of the media control interface plays them.
//
// The reader trusts nothing in the file: every chunk length, count and
// variable-length number is held to what the file and the limits below
// allow, and a file that breaks a rule is refused with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// A channel message (status 0x80..0xEF) at its time from the song's start.
struct MidiEvent {
    uint64_t us;
    uint8_t status, data1, data2;
};

struct MidiSong {
    uint16_t format = 0;     // 0 or 1
    uint16_t tracks = 0;     // track chunks read
    std::vector<MidiEvent> events;  // in time order; equal times keep file order
    uint64_t lengthUs = 0;   // the last track's end (its end-of-track event)
};

// Limits on what a file may ask for.
constexpr size_t kMidiMaxFileBytes = size_t(16) << 20;
constexpr size_t kMidiMaxEvents = size_t(1) << 20;
constexpr uint64_t kMidiMaxLengthUs = uint64_t(24) * 3600 * 1000000;

// Reads a file held in memory; false, with the reason in `why`, when it is
// not a MIDI file of type 0 or 1 or breaks the format.
bool ReadMidiFile(const uint8_t* data, size_t size, MidiSong* song, std::string* why);

}  // namespace host
