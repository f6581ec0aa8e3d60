// Standard MIDI file writer (see midi_writer.h).
#include "tools/kit/midi_writer.h"

namespace kit {

namespace {

// Pushes the low `bytes` bytes of v, most significant first: Big(&out, 6, 4) gives 00 00 00 06.
void Big(std::vector<uint8_t>* out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out->push_back(uint8_t(v >> (8 * i)));
}

// Seven bits a byte, most significant first, the high bit set on all but
// the last.
void VarLen(std::vector<uint8_t>* out, uint32_t v) {
    // Five groups of seven bits cover any 32-bit value; the do-while writes a single 0x00 for
    // zero.
    uint8_t bytes[5];
    int n = 0;
    do {
        bytes[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v && n < 5);
    // Worked example: 200 splits into groups 0x48 and 0x01, written as 0x81 0x48.
    for (int i = n - 1; i >= 0; --i) out->push_back(uint8_t(bytes[i] | (i ? 0x80 : 0)));
}

std::vector<uint8_t> TrackBody(const std::vector<MidiTrackEvent>& events, const MidiFileSpec& spec) {
    std::vector<uint8_t> body;
    uint32_t last = 0;
    uint8_t running = 0;
    for (const MidiTrackEvent& e : events) {
        // Each delta is measured from the previous event's tick.
        VarLen(&body, e.tick - last);
        last = e.tick;
        if (e.status == 0xFF) {
            body.push_back(0xFF);
            body.push_back(e.data1);
            VarLen(&body, uint32_t(e.meta.size()));
            body.insert(body.end(), e.meta.begin(), e.meta.end());
            // Clearing the running status makes the next channel message write its status byte
            // again.
            running = 0;
            continue;
        }
        // With running status, a status equal to the previous channel message's is left out: the
        // demo strings' note-offs, sent as 0x90 with velocity 0, repeat their note-ons' status.
        if (!(spec.runningStatus && e.status == running)) body.push_back(e.status);
        running = e.status;
        body.push_back(e.data1);
        const uint8_t kind = e.status & 0xF0;
        // Program change (0xC0) and channel pressure (0xD0) carry one data byte; other channel
        // messages carry two.
        if (kind != 0xC0 && kind != 0xD0) body.push_back(e.data2);
    }
    if (spec.endOfTrack) {
        body.push_back(0);
        body.insert(body.end(), {0xFF, 0x2F, 0x00});
    }
    return body;
}

}  // namespace

MidiTrackEvent MidiTempo(uint32_t tick, uint32_t usPerQuarter) {
    // The tempo goes as three big-endian bytes: 500000 is 0x07A120, written 07 A1 20.
    return {tick, 0xFF, 0x51, 0, {uint8_t(usPerQuarter >> 16), uint8_t(usPerQuarter >> 8), uint8_t(usPerQuarter)}};
}

std::vector<uint8_t> MidiFile(const MidiFileSpec& spec) {
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
    Big(&out, 6, 4);
    Big(&out, spec.format, 2);
    Big(&out, uint32_t(spec.tracks.size()), 2);
    Big(&out, spec.division, 2);
    for (const auto& track : spec.tracks) {
        std::vector<uint8_t> body = TrackBody(track, spec);
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        // The body is built before its chunk, so the chunk's length is known when it is written.
        Big(&out, uint32_t(body.size()), 4);
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

MidiFileSpec DemoMidiSong() {
    // A bar is 1920 ticks, so the "end" text lands at tick 7680, sixteen quarters of 0.5 s each.
    constexpr uint32_t q = 480, bar = 4 * q;
    MidiFileSpec spec;
    spec.division = q;
    // Track 0: the tempo (120 a minute) and the song's end after four bars.
    std::vector<MidiTrackEvent> tempo = {MidiTempo(0, 500000)};
    tempo.push_back({4 * bar, 0xFF, 0x01, 0, {'e', 'n', 'd'}});
    // Am, F, C, G.
    const int roots[4] = {45, 41, 48, 43};
    const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {55, 60, 64}, {55, 59, 62}};
    std::vector<MidiTrackEvent> strings = {{0, 0xC0, 48, 0, {}}, {0, 0xB0, 7, 100, {}}};
    std::vector<MidiTrackEvent> bass = {{0, 0xC1, 33, 0, {}}, {0, 0xB1, 7, 110, {}}};
    std::vector<MidiTrackEvent> box = {{0, 0xC2, 10, 0, {}}, {0, 0xB2, 7, 90, {}}};
    for (uint32_t b = 0; b < 4; ++b) {
        const uint32_t at = b * bar;
        for (int tone : chords[b]) strings.push_back({at, 0x90, uint8_t(tone), 70, {}});
        for (int tone : chords[b]) strings.push_back({at + bar - 20, 0x90, uint8_t(tone), 0, {}});
        for (uint32_t beat : {0u, 2u}) {
            bass.push_back({at + beat * q, 0x91, uint8_t(roots[b]), 96, {}});
            // The bass note sounds 720 ticks, a dotted quarter, from beats 1 and 3.
            bass.push_back({at + beat * q + 3 * q / 2, 0x81, uint8_t(roots[b]), 64, {}});
        }
        const int pattern[8] = {0, 1, 2, 1, 2, 1, 0, 1};
        for (uint32_t e = 0; e < 8; ++e) {
            const uint8_t tone = uint8_t(chords[b][pattern[e]] + 12);
            // Eighths fall every 240 ticks and last 230; even eighths are accented at 84.
            box.push_back({at + e * q / 2, 0x92, tone, uint8_t(e % 2 ? 64 : 84), {}});
            box.push_back({at + e * q / 2 + q / 2 - 10, 0x82, tone, 64, {}});
        }
    }
    spec.tracks = {tempo, strings, bass, box};
    return spec;
}

}  // namespace kit
