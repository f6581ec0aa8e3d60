// Standard MIDI file reader (see host/midi_file.h).
//
// A file is a header chunk "MThd" (format, track count, division) and track
// chunks "MTrk", all numbers big-endian.  A track is a list of events, each
// after a variable-length delta time in ticks: channel messages (with
// running status), system-exclusive blocks and meta events, of which the
// tempo (microseconds per quarter note) and the end of track matter here.
// Chunks of other types are skipped.
#include "host/midi_file.h"

#include <algorithm>

namespace host {

namespace {

// Bounded big-endian reads; a read past the end fails the reader.
class BigReader {
public:
    BigReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Fits(size_t n) const { return n <= size_ - at_; }
    uint8_t U8() {
        if (!Fits(1)) return Fail(), 0;
        return data_[at_++];
    }
    uint8_t Peek() const { return Fits(1) ? data_[at_] : 0; }
    uint16_t U16() {
        uint16_t hi = U8();
        return uint16_t(hi << 8 | U8());
    }
    uint32_t U32() {
        uint32_t hi = U16();
        return hi << 16 | U16();
    }
    // A variable-length number: seven bits a byte, high bit set on all but
    // the last, at most four bytes (28 bits).
    uint32_t VarLen() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b = U8();
            v = v << 7 | (b & 0x7F);
            if (!(b & 0x80)) return v;
        }
        Fail();
        return 0;
    }
    void Skip(size_t n) {
        if (Fits(n)) at_ += n;
        else Fail();
    }
    bool Tag(const char* tag) {
        if (!Fits(4)) return false;
        return std::equal(tag, tag + 4, data_ + at_);
    }
    size_t Position() const { return at_; }
    bool Failed() const { return failed_; }
    bool AtEnd() const { return at_ >= size_; }

private:
    void Fail() {
        failed_ = true;
        at_ = size_;
    }
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool failed_ = false;
};

// An event on the tick line before times are known: a channel message, or
// a tempo change (status 0xFF, the tempo in `tempo`).
struct TickEvent {
    uint64_t tick;
    uint32_t order;  // file order, to keep equal ticks in sequence
    uint8_t status, data1, data2;
    uint32_t tempo;
};

constexpr uint8_t kTempoMark = 0xFF;

int DataBytes(uint8_t status) {
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 1;
    default: return 2;
    }
}

struct TrackResult {
    uint64_t endTick = 0;
};

// Reads one track chunk's body into `events`.
bool ReadTrack(const uint8_t* data, size_t size, uint32_t* order, std::vector<TickEvent>* events, TrackResult* result,
               std::string* why) {
    BigReader r(data, size);
    uint64_t tick = 0;
    uint8_t running = 0;
    while (!r.AtEnd()) {
        tick += r.VarLen();
        if (r.Failed()) return *why = "a delta time runs past the track's end", false;
        uint8_t status = r.Peek();
        if (status & 0x80) r.U8();
        else if (running) status = running;
        else return *why = "a data byte stands where an event must begin", false;
        if (r.Failed()) return *why = "the track ends inside an event", false;
        if (status < 0xF0) {
            running = status;
            uint8_t d[2] = {0, 0};
            for (int i = 0; i < DataBytes(status); ++i) {
                d[i] = r.U8();
                if (d[i] & 0x80) return *why = "a channel message holds a status byte as data", false;
            }
            if (r.Failed()) return *why = "the track ends inside a channel message", false;
            if (events->size() >= kMidiMaxEvents) return *why = "the file holds too many events", false;
            events->push_back({tick, (*order)++, status, d[0], d[1], 0});
        } else if (status == 0xF0 || status == 0xF7) {
            running = 0;
            r.Skip(r.VarLen());
            if (r.Failed()) return *why = "a system-exclusive block runs past the track's end", false;
        } else if (status == 0xFF) {
            running = 0;
            uint8_t type = r.U8();
            uint32_t length = r.VarLen();
            if (r.Failed() || !r.Fits(length)) return *why = "a meta event runs past the track's end", false;
            if (type == 0x2F) {
                result->endTick = tick;
                return true;
            }
            if (type == 0x51) {
                if (length != 3) return *why = "a tempo event is not three bytes long", false;
                uint32_t tempo = uint32_t(r.U8()) << 16;
                tempo |= uint32_t(r.U8()) << 8;
                tempo |= r.U8();
                if (tempo == 0) return *why = "a tempo of zero", false;
                if (events->size() >= kMidiMaxEvents) return *why = "the file holds too many events", false;
                events->push_back({tick, (*order)++, kTempoMark, 0, 0, tempo});
            } else {
                r.Skip(length);
            }
        } else {
            return *why = "a system message that has no place in a file", false;
        }
    }
    // A track without its end-of-track event ends at its last event.
    result->endTick = tick;
    return true;
}

// Ticks to microseconds: with a tempo map (ticks per quarter note) or at a
// fixed rate (SMPTE frames and ticks per frame).
class TimeLine {
public:
    explicit TimeLine(uint16_t division) {
        if (division & 0x8000) {
            // Frames a second (negative in the high byte; 29 stands for
            // 29.97, drop frame) and ticks a frame in the low byte.
            const int fps = -int(int8_t(division >> 8));
            const uint64_t ticksPerFrame = division & 0xFF;
            if (fps == 29) usNum_ = 1001000, usDen_ = uint64_t(30) * ticksPerFrame;
            else usNum_ = 1000000, usDen_ = uint64_t(std::max(fps, 0)) * ticksPerFrame;
            smpte_ = true;
        } else {
            ticksPerQuarter_ = division;
        }
    }
    bool Valid() const { return smpte_ ? usDen_ > 0 : ticksPerQuarter_ > 0; }
    // Moves the line to `tick` (never backwards) and answers its time.
    unsigned __int128 At(uint64_t tick) {
        if (smpte_) return (unsigned __int128)tick * usNum_ / usDen_;
        unsigned __int128 part = (unsigned __int128)(tick - lastTick_) * tempo_;
        return baseUs_ + part / ticksPerQuarter_;
    }
    void SetTempo(uint64_t tick, uint32_t tempo) {
        if (smpte_) return;
        baseUs_ = At(tick);
        lastTick_ = tick;
        tempo_ = tempo;
    }

private:
    bool smpte_ = false;
    uint64_t ticksPerQuarter_ = 0;
    uint64_t usNum_ = 0, usDen_ = 0;  // microseconds a tick, as a fraction
    uint64_t lastTick_ = 0;
    uint32_t tempo_ = 500000;  // 120 quarter notes a minute until told
    unsigned __int128 baseUs_ = 0;
};

}  // namespace

bool ReadMidiFile(const uint8_t* data, size_t size, MidiSong* song, std::string* why) {
    std::string reason;
    if (!why) why = &reason;
    *song = MidiSong{};
    if (size > kMidiMaxFileBytes) return *why = "the file is larger than a MIDI file may be", false;
    if (!data) size = 0;
    BigReader r(data, size);
    if (!r.Tag("MThd")) return *why = "not a MIDI file (no MThd header)", false;
    r.Skip(4);
    uint32_t headerLength = r.U32();
    if (r.Failed() || headerLength < 6 || !r.Fits(headerLength)) return *why = "the MIDI header is cut short", false;
    size_t afterHeader = r.Position() + headerLength;
    uint16_t format = r.U16(), tracks = r.U16(), division = r.U16();
    if (format > 1) return *why = "MIDI format " + std::to_string(format) + " is not played (only 0 and 1)", false;
    if (tracks == 0 || (format == 0 && tracks != 1)) return *why = "the header's track count does not fit its format", false;
    TimeLine line(division);
    if (!line.Valid()) return *why = "the header's time division is zero", false;
    r.Skip(afterHeader - r.Position());

    std::vector<TickEvent> events;
    uint32_t order = 0;
    uint64_t endTick = 0;
    uint16_t read = 0;
    while (read < tracks && !r.AtEnd()) {
        bool track = r.Tag("MTrk");
        r.Skip(4);
        uint32_t length = r.U32();
        if (r.Failed() || !r.Fits(length)) return *why = "a chunk runs past the end of the file", false;
        if (track) {
            TrackResult result;
            if (!ReadTrack(data + r.Position(), length, &order, &events, &result, why))
                return *why = "track " + std::to_string(read + 1) + ": " + *why, false;
            endTick = std::max(endTick, result.endTick);
            ++read;
        }
        r.Skip(length);
    }
    if (read < tracks)
        return *why = "the file holds " + std::to_string(read) + " of its " + std::to_string(tracks) + " tracks", false;

    // One time line for all tracks: tempo changes apply wherever they stand.
    std::stable_sort(events.begin(), events.end(), [](const TickEvent& a, const TickEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    song->events.reserve(events.size());
    for (const TickEvent& e : events) {
        if (e.status == kTempoMark) {
            line.SetTempo(e.tick, e.tempo);
            continue;
        }
        unsigned __int128 us = line.At(e.tick);
        if (us > kMidiMaxLengthUs) return *why = "the song plays longer than a day", false;
        song->events.push_back({uint64_t(us), e.status, e.data1, e.data2});
    }
    unsigned __int128 length = line.At(endTick);
    if (length > kMidiMaxLengthUs) return *why = "the song plays longer than a day", false;
    song->format = format;
    song->tracks = read;
    song->lengthUs = uint64_t(length);
    return true;
}

}  // namespace host
