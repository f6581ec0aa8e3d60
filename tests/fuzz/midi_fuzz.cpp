// Fuzz target: a MIDI file read as the sequencer's open reads it, then its
// events checked for what the sequencer relies on (time order, channel
// messages with seven-bit data, every time within the song's length).
#include "host/midi_file.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::MidiSong song;
    std::string why;
    if (!host::ReadMidiFile(data, size, &song, &why)) {
        if (why.empty()) std::abort();
        return 0;
    }
    uint64_t last = 0;
    for (const host::MidiEvent& e : song.events) {
        if (e.us < last || e.us > song.lengthUs) std::abort();
        if (e.status < 0x80 || e.status > 0xEF || (e.data1 | e.data2) & 0x80) std::abort();
        last = e.us;
    }
    return 0;
}
