// The media control interface: the text commands, the one MIDI sequencer
// device and its synthesiser (see host/mci.h).
//
// The sequencer's state sits under the sound lock: the mixer renders it
// (sound_mixer.cpp calls MidiMixLocked), on the SDL audio thread or on the
// headless virtual clock, and the commands change it from the program's
// thread.  The synthesiser is made, and its sound font loaded, outside the
// lock, so a callback-driven output never waits for a disk read.
#include "host/mci.h"

#include "host/midi_file.h"
#include "host/sound_records.h"

#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace host {

namespace {

using detail::sound::g_soundLock;

// ---------------------------------------------------------------------------
// The synthesiser
// ---------------------------------------------------------------------------

// Where a General MIDI sound font is looked for when MORVANEL_SOUNDFONT
// names none: the system's default fonts, then the small one the project
// installs.
const char* const kSoundFonts[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf3/default-GM.sf3",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};

struct Synth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    std::string font;
    uint32_t rate = 0;
    ~Synth() {
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
};

// The synthesiser's own messages are kept for the error detail rather than
// printed.
std::mutex g_synthLogLock;
std::string g_synthLog;
void KeepSynthMessage(int level, const char* message, void*) {
    if (level > FLUID_ERR || !message) return;
    std::lock_guard<std::mutex> lock(g_synthLogLock);
    g_synthLog = message;
}

std::string TakeSynthMessage() {
    std::lock_guard<std::mutex> lock(g_synthLogLock);
    std::string m;
    m.swap(g_synthLog);
    return m;
}

void QuietSynthLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, KeepSynthMessage, nullptr);
    });
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The sound font to load, or "" with the reason in `why`.
std::string FindSoundFont(std::string* why) {
    if (const char* named = std::getenv("MORVANEL_SOUNDFONT"); named && *named) {
        if (IsRegularFile(named)) return named;
        *why = std::string("no General MIDI sound font: MORVANEL_SOUNDFONT names no file (") + named + ")";
        return "";
    }
    for (const char* font : kSoundFonts)
        if (IsRegularFile(font)) return font;
    *why = "no General MIDI sound font: install timgm6mb-soundfont or set MORVANEL_SOUNDFONT";
    return "";
}

// A synthesiser at `rate` with `font` loaded, or null with the reason.
std::unique_ptr<Synth> MakeSynth(const std::string& font, uint32_t rate, std::string* why) {
    QuietSynthLog();
    auto s = std::make_unique<Synth>();
    s->settings = new_fluid_settings();
    if (!s->settings) return *why = "the synthesiser's settings could not be made", nullptr;
    fluid_settings_setnum(s->settings, "synth.sample-rate", double(std::clamp<uint32_t>(rate, 8000, 96000)));
    fluid_settings_setint(s->settings, "synth.cpu-cores", 1);
    s->synth = new_fluid_synth(s->settings);
    if (!s->synth) return *why = "the synthesiser could not be made", nullptr;
    if (fluid_synth_sfload(s->synth, font.c_str(), 1) == FLUID_FAILED) {
        std::string said = TakeSynthMessage();
        *why = "the sound font could not be loaded: " + font + (said.empty() ? "" : " (" + said + ")");
        return nullptr;
    }
    s->font = font;
    s->rate = rate;
    return s;
}

// ---------------------------------------------------------------------------
// The sequencer device
// ---------------------------------------------------------------------------

struct Sequencer {
    bool open = false;
    uint32_t id = 0;
    std::string alias;
    MidiSong song;
    // Playing: the next event, the time the play started from and the
    // output frames rendered since; the play ends at `toUs`.
    bool playing = false;
    size_t next = 0;
    uint64_t originUs = 0, frames = 0, toUs = 0;
    // Events the mix may still hand the synthesiser, in 1/rate parts of
    // one (see kMidiEventsPerSecond).
    uint64_t credit = 0;
    uint64_t positionUs = 0;  // where it stands (while stopped too)
    bool ringing = false;     // notes still fading after the end or a stop
    float gain = 1.0f;        // setaudio volume / 1000
    // A play's notification, while armed; one due for the pump to post.
    HWND notifyWindow = nullptr;
    bool notifyArmed = false;
    struct Due {
        HWND window;
        uintptr_t flag;
        uint32_t id;
    };
    std::vector<Due> due;
};

// All under the sound lock.
Sequencer g_seq;
std::unique_ptr<Synth> g_synth;
uint32_t g_nextId = 1;
std::atomic<bool> g_watch{false};  // armed or due notifications wait

// Command log and auxiliary volumes.
constexpr size_t kKeptCommands = 256;
std::mutex g_mciLock;
std::vector<std::string> g_commands;
std::map<uint32_t, uint32_t> g_auxVolumes;
std::string g_errorDetail;

uint64_t PositionUs(const Sequencer& s, uint32_t rate) {
    return s.originUs + s.frames * 1000000u / rate;
}

// A play's notification armed for `window`: resolved when the play ends,
// is stopped or is superseded.
void ArmNotification(HWND window) {
    g_seq.notifyWindow = window;
    g_seq.notifyArmed = true;
    g_watch = true;
}

// Ends an armed notification with `flag`: it is posted by the next pump.
void ResolveNotification(uintptr_t flag) {
    if (!g_seq.notifyArmed) return;
    g_seq.notifyArmed = false;
    g_seq.due.push_back({g_seq.notifyWindow, flag, g_seq.id});
    g_watch = true;
}

// Every channel back at its defaults, every voice ended at once and the
// reverb and chorus emptied, so that nothing of what sounded comes out of
// the next play.  The voices are ended after the reset: a reset only
// releases them, those ended just before it included.  The synthesiser
// renders a block at a time and hands out the rest of its last block
// first, so one block is rendered and dropped: what it hands out next is
// rendered after the reset.
void ResetSynth(fluid_synth_t* synth) {
    fluid_synth_system_reset(synth);
    fluid_synth_all_sounds_off(synth, -1);
    constexpr int kMostBlockFrames = 1024;
    float left[kMostBlockFrames], right[kMostBlockFrames];
    const int block = std::clamp(fluid_synth_get_internal_bufsize(synth), 1, kMostBlockFrames);
    fluid_synth_write_float(synth, block, left, 0, 1, right, 0, 1);
}

void Silence() {
    if (g_synth) ResetSynth(g_synth->synth);
    g_seq.ringing = false;
}

// One channel event of the song played on the synthesiser.
void SendToSynth(fluid_synth_t* synth, const MidiEvent& e) {
    const int channel = e.status & 0x0F;
    switch (e.status & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth, channel, e.data1); break;
    case 0x90:
        if (e.data2) fluid_synth_noteon(synth, channel, e.data1, e.data2);
        else fluid_synth_noteoff(synth, channel, e.data1);
        break;
    case 0xA0: fluid_synth_key_pressure(synth, channel, e.data1, e.data2); break;
    case 0xB0: fluid_synth_cc(synth, channel, e.data1, e.data2); break;
    case 0xC0: fluid_synth_program_change(synth, channel, e.data1); break;
    case 0xD0: fluid_synth_channel_pressure(synth, channel, e.data1); break;
    case 0xE0: fluid_synth_pitch_bend(synth, channel, e.data1 | e.data2 << 7); break;
    }
}

// The play reached its end: the notes are released and ring out.
void ReachEnd(uint32_t rate) {
    g_seq.playing = false;
    g_seq.positionUs = std::min(PositionUs(g_seq, rate), g_seq.toUs);
    fluid_synth_all_notes_off(g_synth->synth, -1);
    g_seq.ringing = true;
    ResolveNotification(MCI_NOTIFY_SUCCESSFUL);
}

// Output frames from the play's origin to the moment `us`, rounded up.
uint64_t FrameAt(uint64_t us, uint32_t rate) {
    if (us <= g_seq.originUs) return 0;
    return ((us - g_seq.originUs) * rate + 999999u) / 1000000u;
}

// Sends again every controller, program and pitch-bend change before
// `fromUs` on channels reset to their defaults, so that a play from the
// middle, or a synthesiser made anew, sounds as the song does there.
// Answers the first event at or after `fromUs`.
size_t RestoreChannelsAt(uint64_t fromUs) {
    ResetSynth(g_synth->synth);
    const auto& events = g_seq.song.events;
    size_t next = 0;
    for (; next < events.size() && events[next].us < fromUs; ++next) {
        uint8_t kind = events[next].status & 0xF0;
        if (kind == 0xB0 || kind == 0xC0 || kind == 0xE0) SendToSynth(g_synth->synth, events[next]);
    }
    return next;
}

// The synthesiser for `font` at the output's rate (22050 while no output
// is open): kept while both hold, else made anew outside the sound lock
// and put in place, a play going on where it stood.
bool EnsureSynth(const std::string& font, std::string* why) {
    uint32_t rate = detail::SoundOutputRate();
    if (!rate) rate = 22050;
    {
        std::lock_guard<std::recursive_mutex> lock(g_soundLock);
        if (g_synth && g_synth->font == font && g_synth->rate == rate) return true;
    }
    std::unique_ptr<Synth> made = MakeSynth(font, rate, why);
    if (!made) return false;
    std::lock_guard<std::recursive_mutex> lock(g_soundLock);
    if (g_seq.playing && g_synth) {
        g_seq.positionUs = PositionUs(g_seq, g_synth->rate);
        g_seq.originUs = g_seq.positionUs;
        g_seq.frames = 0;
    }
    g_synth.swap(made);
    if (g_seq.open) g_seq.next = RestoreChannelsAt(g_seq.positionUs);
    g_seq.ringing = false;
    return true;
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

// The command's words, split at white space; a quoted word is kept whole.
std::vector<std::string> SplitWords(const char* command) {
    std::vector<std::string> words;
    const char* p = command;
    while (*p) {
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (!*p) break;
        std::string w;
        if (*p == '"') {
            for (++p; *p && *p != '"'; ++p) w += *p;
            if (*p == '"') ++p;
        } else {
            for (; *p && !std::isspace(static_cast<unsigned char>(*p)); ++p) w += *p;
        }
        words.push_back(w);
    }
    return words;
}

// Whether the two are the same word, letter case ignored.
bool SameWord(const std::string& word, const char* other) {
    return strcasecmp(word.c_str(), other) == 0;
}

// A word of up to 12 decimal digits.
bool ParseNumber(const std::string& word, uint64_t* out) {
    if (word.empty() || word.size() > 12) return false;
    uint64_t v = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    *out = v;
    return true;
}

// Keeps the detail for MciErrorDetail and answers the error.
uint32_t Fail(uint32_t error, const std::string& detail) {
    g_errorDetail = detail;
    return error;
}

// The answer's text into the caller's buffer; false when it does not fit.
bool CopyAnswer(const std::string& text, char* answer, uint32_t size) {
    if (!answer || size == 0) return true;
    if (text.size() + 1 > size) return false;
    std::memcpy(answer, text.c_str(), text.size() + 1);
    return true;
}

// Reads and checks the file; the synthesiser is made or kept for it.
uint32_t Open(const std::vector<std::string>& w) {
    if (w.size() < 2) return Fail(MCIERR_MISSING_PARAMETER, "open: no file named");
    const std::string& name = w[1];
    std::string alias = name;
    for (size_t i = 2; i < w.size(); ++i) {
        if ((SameWord(w[i], "type") || SameWord(w[i], "alias")) && i + 1 >= w.size())
            return Fail(MCIERR_MISSING_PARAMETER, "open: " + w[i] + " names nothing");
        if (SameWord(w[i], "type")) {
            if (!SameWord(w[++i], "sequencer"))
                return Fail(MCIERR_INVALID_DEVICE_NAME, "open: no device of type " + w[i] + " (only sequencer)");
        } else if (SameWord(w[i], "alias")) {
            alias = w[++i];
        } else if (!SameWord(w[i], "wait") && !SameWord(w[i], "shareable")) {
            return Fail(MCIERR_UNRECOGNIZED_KEYWORD, "open: " + w[i] + " is not understood");
        }
    }
    {
        std::lock_guard<std::recursive_mutex> lock(g_soundLock);
        if (g_seq.open && SameWord(g_seq.alias, alias.c_str()))
            return Fail(MCIERR_DUPLICATE_ALIAS, "open: " + alias + " is open already");
        if (g_seq.open) return Fail(MCIERR_SEQ_PORT_INUSE, "open: the sequencer is in use by " + g_seq.alias);
    }
    // The file, read whole under the rule of the user's files.
    std::string bytes, why;
    switch (ReadUserFile(ToNativePath(name.c_str()), kMidiMaxFileBytes, &bytes, &why)) {
    case UserFile::kMissing: return Fail(MCIERR_FILE_NOT_FOUND, "no such file");
    case UserFile::kRefused: return Fail(MCIERR_INVALID_FILE, why);
    case UserFile::kRead: break;
    }
    MidiSong song;
    if (!ReadMidiFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &song, &why))
        return Fail(MCIERR_INVALID_FILE, why);

    std::string font = FindSoundFont(&why);
    if (font.empty() || !EnsureSynth(font, &why)) return Fail(MCIERR_SEQ_NOMIDIPRESENT, why);
    std::lock_guard<std::recursive_mutex> lock(g_soundLock);
    ResetSynth(g_synth->synth);
    g_seq = Sequencer{};
    g_seq.open = true;
    g_seq.id = g_nextId++;
    g_seq.alias = alias;
    g_seq.song = std::move(song);
    return 0;
}

// 0 when the command names the open device, else the error; the sound
// lock is held by the caller.
uint32_t RequireOpenDevice(const std::vector<std::string>& w) {
    if (w.size() < 2) return Fail(MCIERR_MISSING_PARAMETER, w[0] + ": no device named");
    if (!g_seq.open || !SameWord(g_seq.alias, w[1].c_str()))
        return Fail(MCIERR_INVALID_DEVICE_NAME, w[0] + ": no device " + w[1] + " is open");
    return 0;
}

uint32_t Play(const std::vector<std::string>& w, HWND window) {
    const uint64_t lengthMs = g_seq.song.lengthUs / 1000;
    // Without "from" it goes on from where it stands.
    const uint64_t hereUs = g_seq.playing ? PositionUs(g_seq, g_synth->rate) : g_seq.positionUs;
    uint64_t from = hereUs / 1000, to = lengthMs;
    bool fromGiven = false;
    bool notify = false;
    for (size_t i = 2; i < w.size(); ++i) {
        if (SameWord(w[i], "from") || SameWord(w[i], "to")) {
            uint64_t v;
            if (i + 1 >= w.size()) return Fail(MCIERR_MISSING_PARAMETER, "play: " + w[i] + " without a time");
            if (!ParseNumber(w[i + 1], &v)) return Fail(MCIERR_BAD_INTEGER, "play: " + w[i + 1] + " is no time");
            if (v > lengthMs) return Fail(MCIERR_OUTOFRANGE, "play: " + w[i + 1] + " ms is beyond the song's end");
            if (SameWord(w[i], "from")) from = v, fromGiven = true;
            else to = v;
            ++i;
        } else if (SameWord(w[i], "notify")) {
            notify = true;
        } else if (SameWord(w[i], "wait")) {
            return Fail(MCIERR_UNSUPPORTED_FUNCTION, "play: wait is not supported (use notify)");
        } else {
            return Fail(MCIERR_UNRECOGNIZED_KEYWORD, "play: " + w[i] + " is not understood");
        }
    }
    if (to < from) return Fail(MCIERR_OUTOFRANGE, "play: it would end before it starts");
    if (g_seq.notifyArmed) ResolveNotification(notify ? MCI_NOTIFY_SUPERSEDED : MCI_NOTIFY_ABORTED);
    // What sounded goes with the one reset that puts the channels back as
    // the song has them at `fromUs`.
    g_seq.ringing = false;
    const uint64_t fromUs = fromGiven ? from * 1000 : hereUs;
    g_seq.next = RestoreChannelsAt(fromUs);
    g_seq.originUs = g_seq.positionUs = fromUs;
    g_seq.frames = 0;
    g_seq.credit = kMidiBurstEvents * g_synth->rate;
    g_seq.toUs = to == lengthMs ? g_seq.song.lengthUs : to * 1000;
    g_seq.playing = true;
    g_watch = true;
    if (notify) ArmNotification(window);
    return 0;
}

uint32_t Stop() {
    if (g_seq.playing) g_seq.positionUs = PositionUs(g_seq, g_synth->rate);
    g_seq.playing = false;
    Silence();
    ResolveNotification(MCI_NOTIFY_ABORTED);
    return 0;
}

void CloseDevice() {
    if (!g_seq.open) return;
    Stop();
    std::vector<Sequencer::Due> due;
    due.swap(g_seq.due);
    g_seq = Sequencer{};
    g_seq.due = std::move(due);
}

uint32_t Status(const std::vector<std::string>& w, char* answer, uint32_t size) {
    if (w.size() < 3) return Fail(MCIERR_MISSING_PARAMETER, "status: nothing asked");
    std::string text;
    if (SameWord(w[2], "position")) {
        uint64_t us = g_seq.playing ? PositionUs(g_seq, g_synth->rate) : g_seq.positionUs;
        text = std::to_string(us / 1000);
    } else if (SameWord(w[2], "length")) {
        text = std::to_string(g_seq.song.lengthUs / 1000);
    } else if (SameWord(w[2], "mode")) {
        text = g_seq.playing ? "playing" : "stopped";
    } else {
        return Fail(MCIERR_UNRECOGNIZED_KEYWORD, "status: " + w[2] + " is not understood");
    }
    if (!CopyAnswer(text, answer, size)) return Fail(MCIERR_PARAM_OVERFLOW, "status: the answer does not fit");
    return 0;
}

uint32_t SetAudio(const std::vector<std::string>& w) {
    uint64_t v;
    if (w.size() != 5 || !SameWord(w[2], "volume") || !SameWord(w[3], "to"))
        return Fail(MCIERR_UNRECOGNIZED_KEYWORD, "setaudio: only \"volume to <0..1000>\" is understood");
    if (!ParseNumber(w[4], &v)) return Fail(MCIERR_BAD_INTEGER, "setaudio: " + w[4] + " is no volume");
    if (v > 1000) return Fail(MCIERR_OUTOFRANGE, "setaudio: the volume runs from 0 to 1000");
    g_seq.gain = float(v) / 1000.0f;
    return 0;
}

// Carries out one command given as its words; a notify goes to `window`.
uint32_t RunCommand(const std::vector<std::string>& w, char* answer, uint32_t size, HWND window) {
    if (w.empty()) return Fail(MCIERR_UNRECOGNIZED_COMMAND, "an empty command");
    const std::string& verb = w[0];
    if (SameWord(verb, "open")) return Open(w);
    if (SameWord(verb, "play")) {
        // The output may have moved to another rate since the open.
        std::string font, why;
        {
            std::lock_guard<std::recursive_mutex> lock(g_soundLock);
            if (g_synth) font = g_synth->font;
        }
        if (!font.empty() && !EnsureSynth(font, &why)) return Fail(MCIERR_SEQ_NOMIDIPRESENT, why);
    }
    std::lock_guard<std::recursive_mutex> lock(g_soundLock);
    if (SameWord(verb, "close") && w.size() >= 2 && SameWord(w[1], "all")) {
        CloseDevice();
        return 0;
    }
    if (!SameWord(verb, "play") && !SameWord(verb, "stop") && !SameWord(verb, "close") && !SameWord(verb, "status") &&
        !SameWord(verb, "setaudio"))
        return Fail(MCIERR_UNRECOGNIZED_COMMAND, verb + " is not a command of the sequencer");
    if (uint32_t e = RequireOpenDevice(w)) return e;
    if (SameWord(verb, "play")) return Play(w, window);
    if (SameWord(verb, "stop")) return Stop();
    if (SameWord(verb, "close")) {
        CloseDevice();
        return 0;
    }
    if (SameWord(verb, "status")) return Status(w, answer, size);
    return SetAudio(w);
}

}  // namespace

// ---------------------------------------------------------------------------
// The mixer's part: renders the sequencer into the mix
// ---------------------------------------------------------------------------

namespace detail::sound {

void MidiMixLocked(float* acc, uint32_t count, uint32_t rate) {
    if (!g_synth || (!g_seq.playing && !g_seq.ringing) || g_synth->rate != rate) return;
    fluid_synth_t* synth = g_synth->synth;
    constexpr uint32_t kSlice = 512;
    float left[kSlice], right[kSlice];
    const float scale = 32767.0f * g_seq.gain;
    const uint64_t burst = kMidiBurstEvents * rate;
    uint32_t done = 0;
    while (done < count) {
        uint32_t n = std::min(count - done, kSlice);
        if (g_seq.playing) {
            const auto& events = g_seq.song.events;
            // Everything due by this frame goes to the synthesiser first, as
            // far as the credit goes; the rest waits, in order, for the
            // credit the next frames bring.
            while (g_seq.next < events.size() && events[g_seq.next].us < g_seq.toUs &&
                   FrameAt(events[g_seq.next].us, rate) <= g_seq.frames && g_seq.credit >= rate) {
                SendToSynth(synth, events[g_seq.next++]);
                g_seq.credit -= rate;
            }
            if (FrameAt(g_seq.toUs, rate) <= g_seq.frames) {
                ReachEnd(rate);
            } else {
                // Up to the next event still to come (one held back is due
                // already and does not shorten the slice).
                uint64_t until = FrameAt(g_seq.toUs, rate);
                if (g_seq.next < events.size() && events[g_seq.next].us < g_seq.toUs &&
                    FrameAt(events[g_seq.next].us, rate) > g_seq.frames)
                    until = std::min(until, FrameAt(events[g_seq.next].us, rate));
                n = uint32_t(std::min<uint64_t>(n, until - g_seq.frames));
            }
        }
        fluid_synth_write_float(synth, int(n), left, 0, 1, right, 0, 1);
        float* out = acc + size_t(done) * 2;
        for (uint32_t i = 0; i < n; ++i) {
            out[2 * i] += left[i] * scale;
            out[2 * i + 1] += right[i] * scale;
        }
        done += n;
        if (!g_seq.playing) continue;
        g_seq.frames += n;
        g_seq.credit = std::min(burst, g_seq.credit + uint64_t(n) * kMidiEventsPerSecond);
        if (FrameAt(g_seq.toUs, rate) <= g_seq.frames) ReachEnd(rate);
    }
    if (g_seq.ringing && fluid_synth_get_active_voice_count(synth) == 0) g_seq.ringing = false;
}

}  // namespace detail::sound

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------

uint32_t MciSendString(const char* command, char* answer, uint32_t answerSize, HWND notifyWindow) {
    if (answer && answerSize) answer[0] = 0;
    {
        std::lock_guard<std::mutex> lock(g_mciLock);
        if (g_commands.size() >= kKeptCommands) g_commands.erase(g_commands.begin());
        g_commands.emplace_back(command ? command : "");
    }
    // A clock-driven output first renders up to now, so a stop or a status
    // takes effect where the clock stands.
    detail::SoundSync();
    g_errorDetail.clear();
    return RunCommand(SplitWords(command ? command : ""), answer, answerSize, notifyWindow);
}

bool MciGetErrorString(uint32_t error, char* buffer, uint32_t size) {
    static const std::map<uint32_t, const char*> kTexts = {
        {MCIERR_UNRECOGNIZED_KEYWORD, "The driver cannot recognize the specified command parameter."},
        {MCIERR_UNRECOGNIZED_COMMAND, "The driver cannot recognize the specified command."},
        {MCIERR_INVALID_DEVICE_NAME, "The specified device is not open or is not recognized by MCI."},
        {MCIERR_BAD_INTEGER, "The specified integer is invalid for this command."},
        {MCIERR_MISSING_PARAMETER, "The specified command requires a parameter."},
        {MCIERR_UNSUPPORTED_FUNCTION, "The MCI device you are using does not support the specified command."},
        {MCIERR_FILE_NOT_FOUND, "Cannot find the specified file."},
        {MCIERR_OUTOFRANGE, "The specified parameter is out of range for the specified command."},
        {MCIERR_DUPLICATE_ALIAS, "The specified alias is already being used in this application."},
        {MCIERR_INVALID_FILE, "The specified file cannot be played on the specified MCI device."},
        {MCIERR_PARAM_OVERFLOW, "The output string was too large to fit in the return buffer."},
        {MCIERR_SEQ_PORT_INUSE, "The specified MIDI port is already in use."},
        {MCIERR_SEQ_NOMIDIPRESENT, "There are no MIDI devices installed on the system."},
    };
    if (!buffer || size == 0) return false;
    auto found = kTexts.find(error);
    const char* text = error == 0 ? "The specified command was carried out." : found != kTexts.end() ? found->second : nullptr;
    if (!text) {
        std::snprintf(buffer, size, "Unknown MCI error %u.", error);
        return false;
    }
    std::snprintf(buffer, size, "%s", text);
    return true;
}

std::string MciErrorDetail() {
    return g_errorDetail;
}

uint32_t AuxSetVolume(uint32_t device, uint32_t volume) {
    std::lock_guard<std::mutex> lock(g_mciLock);
    g_auxVolumes[device] = volume;
    return 0;
}

uint32_t AuxVolume(uint32_t device) {
    std::lock_guard<std::mutex> lock(g_mciLock);
    auto found = g_auxVolumes.find(device);
    return found == g_auxVolumes.end() ? 0xFFFFFFFFu : found->second;
}

std::vector<std::string> MciCommands() {
    std::lock_guard<std::mutex> lock(g_mciLock);
    return g_commands;
}

void ClearMciCommands() {
    std::lock_guard<std::mutex> lock(g_mciLock);
    g_commands.clear();
}

namespace detail {

void MciPoll() {
    if (!g_watch.load(std::memory_order_relaxed)) return;
    // A clock-driven output renders up to now, which may reach the end.
    SoundSync();
    std::vector<Sequencer::Due> due;
    std::string font;
    {
        std::lock_guard<std::recursive_mutex> lock(g_soundLock);
        due.swap(g_seq.due);
        g_watch = g_seq.notifyArmed || g_seq.playing;
        const uint32_t rate = SoundOutputRate();
        if (g_seq.playing && g_synth && rate && rate != g_synth->rate) font = g_synth->font;
    }
    std::string why;
    if (!font.empty() && !EnsureSynth(font, &why)) {
        std::lock_guard<std::recursive_mutex> lock(g_soundLock);
        g_errorDetail = why;
        g_seq.playing = false;
        ResolveNotification(MCI_NOTIFY_ABORTED);
        due.insert(due.end(), g_seq.due.begin(), g_seq.due.end());
        g_seq.due.clear();
    }
    for (const Sequencer::Due& d : due) PostMessage(d.window, MM_MCINOTIFY, d.flag, intptr_t(d.id));
}

}  // namespace detail

}  // namespace host
