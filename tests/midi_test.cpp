// The MIDI sequencer: the file reader, the media control commands, what the
// synthesiser plays into the captured sound, and the game's MIDI calls.
#include "host/mci.h"
#include "host/midi_file.h"
#include "media/sfx_music.h"
#include "platform/resfile.h"
#include "strm_support.h"
#include "tools/kit/midi_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <unistd.h>

namespace {

using kit::MidiFileSpec;
using kit::MidiTrackEvent;

// ---------------------------------------------------------------------------
// The file reader
// ---------------------------------------------------------------------------

std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> b;
    for (int v : list) b.push_back(uint8_t(v));
    return b;
}

// A header chunk and one track chunk holding `body` as it stands.
std::vector<uint8_t> OneTrack(const std::vector<uint8_t>& body, int format = 0, int tracks = 1, int division = 480) {
    std::vector<uint8_t> f = Bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, format, 0, tracks, division >> 8, division & 0xFF,
                                    'M', 'T', 'r', 'k', 0, 0, 0, int(body.size())});
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

MidiFileSpec Type0(uint32_t tempo, std::vector<MidiTrackEvent> events, uint16_t division = 480) {
    MidiFileSpec s;
    s.format = 0;
    s.division = division;
    events.insert(events.begin(), kit::MidiTempo(0, tempo));
    s.tracks = {events};
    return s;
}

struct ReadCase {
    const char* name;
    std::vector<uint8_t> file;
    const char* refusal;            // part of the reason, or null when it reads
    uint64_t lengthMs;              // the song's length when it reads
    std::vector<uint64_t> timesMs;  // each channel message's time
};

std::vector<ReadCase> ReadCases() {
    const MidiTrackEvent on{0, 0x90, 60, 100, {}}, off{480, 0x80, 60, 0, {}};
    MidiFileSpec tempoChange;  // 120 a minute, then 240 from the second quarter
    tempoChange.tracks = {{kit::MidiTempo(0, 500000), kit::MidiTempo(480, 250000)},
                          {{0, 0x90, 60, 100, {}}, {960, 0x80, 60, 0, {}}}};
    MidiFileSpec noRunning = Type0(400000, {on, {240, 0x90, 64, 90, {}}, {480, 0x80, 60, 0, {}}});
    noRunning.runningStatus = false;
    MidiFileSpec open = Type0(500000, {on, off});
    open.endOfTrack = false;
    MidiFileSpec smpte = Type0(500000, {on, off}, 0xE728);  // 25 frames of 40 ticks: 1 ms a tick
    MidiFileSpec format2 = tempoChange;
    format2.format = 2;
    return {
        {"the demo's song: four bars at 120", kit::MidiFile(kit::DemoMidiSong()), nullptr, 8000, {}},
        {"one track at 150 a minute", kit::MidiFile(Type0(400000, {on, {240, 0xE0, 0, 80, {}}, off})), nullptr, 400,
         {0, 200, 400}},
        {"a tempo change in the tempo track", kit::MidiFile(tempoChange), nullptr, 750, {0, 750}},
        {"statuses written out", kit::MidiFile(noRunning), nullptr, 400, {0, 200, 400}},
        {"SMPTE time ignores the tempo", kit::MidiFile(smpte), nullptr, 480, {0, 480}},
        {"a track without its end event", kit::MidiFile(open), nullptr, 500, {0, 500}},
        {"an empty file", {}, "no MThd", 0, {}},
        {"a wave file", Bytes({'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}), "no MThd", 0, {}},
        {"a short header", Bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}), "cut short", 0, {}},
        {"format 2", kit::MidiFile(format2), "format 2", 0, {}},
        {"no tracks", OneTrack({}, 1, 0), "track count", 0, {}},
        {"a division of zero", OneTrack({0, 0xFF, 0x2F, 0}, 0, 1, 0), "division", 0, {}},
        {"fewer tracks than the header says", OneTrack({0, 0xFF, 0x2F, 0}, 1, 2), "1 of its 2", 0, {}},
        {"a track longer than the file", [] {
             auto f = OneTrack({0, 0xFF, 0x2F, 0});
             f[21] = 40;
             return f;
         }(), "past the end of the file", 0, {}},
        {"data before any status", OneTrack({0, 60, 100}), "data byte", 0, {}},
        {"a status byte as data", OneTrack({0, 0x90, 0x90, 100}), "status byte as data", 0, {}},
        {"a five-byte delta time", OneTrack({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100}), "delta time", 0, {}},
        {"a tempo of two bytes", OneTrack({0, 0xFF, 0x51, 2, 7, 0xA1}), "three bytes", 0, {}},
        {"a meta event past the track", OneTrack({0, 0xFF, 0x01, 20, 'a'}), "meta event", 0, {}},
        {"a system message", OneTrack({0, 0xF1, 0}), "system message", 0, {}},
        {"a channel message cut short", OneTrack({0, 0x90, 60}), "inside a channel message", 0, {}},
    };
}

TEST(MidiFileTest, ReadsTypesZeroAndOneAndRefusesWhatBreaksTheFormat) {
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        host::MidiSong song;
        std::string why;
        bool read = host::ReadMidiFile(c.file.data(), c.file.size(), &song, &why);
        if (c.refusal) {
            EXPECT_FALSE(read);
            EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
            continue;
        }
        ASSERT_TRUE(read) << why;
        EXPECT_EQ(song.lengthUs / 1000, c.lengthMs);
        if (c.timesMs.empty()) continue;
        std::vector<uint64_t> times;
        for (const host::MidiEvent& e : song.events) times.push_back(e.us / 1000);
        EXPECT_EQ(times, c.timesMs);
    }
}

// ---------------------------------------------------------------------------
// The sequencer, heard in the headless capture
// ---------------------------------------------------------------------------

double Rms(const std::vector<int16_t>& samples) {
    if (samples.empty()) return 0;
    double sum = 0;
    for (int16_t s : samples) sum += double(s) * s;
    return std::sqrt(sum / double(samples.size()));
}

std::string Send(const std::string& command, uint32_t* error = nullptr) {
    char answer[64];
    uint32_t e = host::MciSendString(command.c_str(), answer, sizeof answer, nullptr);
    if (error) *error = e;
    return e ? "error " + std::to_string(e) : answer;
}

// The notifications the message pump has posted so far.
std::vector<uintptr_t> Notifications() {
    std::vector<uintptr_t> flags;
    host::Msg m;
    while (host::PeekMessage(&m, nullptr, host::MM_MCINOTIFY, host::MM_MCINOTIFY, host::PM_REMOVE)) flags.push_back(m.wParam);
    return flags;
}

// The headless sound output on a clock moved by the test, and the demo's
// music archive.
class MidiSequencerTest : public test::StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        std::filesystem::path game = std::filesystem::path(MORVANEL_GAME_SOFT).parent_path();
        std::filesystem::copy_file(game / "music.res", dir_ / "music.res");
        MusicResArchive = ResAddArchive("music.res", 0);
        CurrentResArchive = MainResArchive = nullptr;
        CurrentFileTable = &ResourceFileTable;
        ASSERT_EQ(StartSound(), 0);
        song_ = (dir_ / "song.mid").string();
        WriteBytes("song.mid", kit::MidiFile(kit::DemoMidiSong()));
        WriteBytes("notes.txt", {'n', 'o', 't', 'e', 's'});
    }
    void TearDown() override {
        host::MciSendString("close all", nullptr, 0, nullptr);
        Notifications();
        StreamTest::TearDown();
    }
    // Moves the clock on in steps of 50 ms, pumping messages at each, and
    // answers the sound heard meanwhile; the notifications posted go to
    // pending_.
    std::vector<int16_t> Play(uint64_t ms) {
        size_t from = Frames();
        pending_.clear();
        for (uint64_t t = 0; t < ms; t += 50) {
            AdvanceMs(50);
            for (uintptr_t flag : Notifications()) pending_.push_back(flag);
        }
        return Captured(from, Frames() - from);
    }
    std::string song_;
    std::vector<uintptr_t> pending_;
};

TEST_F(MidiSequencerTest, CommandsAnswerAsTheInterfaceDoes) {
    struct Row {
        std::string command;
        std::string answer;  // "error N" for a failure
    };
    auto err = [](uint32_t e) { return "error " + std::to_string(e); };
    const Row rows[] = {
        {"open " + (dir_ / "none.mid").string() + " type sequencer alias MUSIC", err(host::MCIERR_FILE_NOT_FOUND)},
        {"open " + (dir_ / "notes.txt").string() + " type sequencer alias MUSIC", err(host::MCIERR_INVALID_FILE)},
        {"open " + dir_.string() + " type sequencer alias MUSIC", err(host::MCIERR_INVALID_FILE)},
        {"open " + song_ + " type cdaudio alias MUSIC", err(host::MCIERR_INVALID_DEVICE_NAME)},
        {"play MUSIC", err(host::MCIERR_INVALID_DEVICE_NAME)},
        {"open " + song_ + " type sequencer alias MUSIC", ""},
        {"open " + song_ + " type sequencer alias MUSIC", err(host::MCIERR_DUPLICATE_ALIAS)},
        {"open " + song_ + " type sequencer alias OTHER", err(host::MCIERR_SEQ_PORT_INUSE)},
        {"status MUSIC length", "8000"},
        {"status MUSIC position", "0"},
        {"status MUSIC mode", "stopped"},
        {"status MUSIC colour", err(host::MCIERR_UNRECOGNIZED_KEYWORD)},
        {"play MUSIC from 9000", err(host::MCIERR_OUTOFRANGE)},
        {"play MUSIC from two", err(host::MCIERR_BAD_INTEGER)},
        {"play MUSIC wait", err(host::MCIERR_UNSUPPORTED_FUNCTION)},
        {"setaudio MUSIC volume to 1001", err(host::MCIERR_OUTOFRANGE)},
        {"rewind MUSIC", err(host::MCIERR_UNRECOGNIZED_COMMAND)},
        {"play MUSIC from 2000", ""},
        {"status MUSIC mode", "playing"},
        {"status MUSIC position", "2000"},
        {"close MUSIC", ""},
        {"status MUSIC mode", err(host::MCIERR_INVALID_DEVICE_NAME)},
    };
    for (const Row& r : rows) EXPECT_EQ(Send(r.command), r.answer) << r.command;
}

TEST_F(MidiSequencerTest, PlaysTheSongIntoTheMixAndNotifiesAtItsEnd) {
    ASSERT_EQ(Send("open \"" + song_ + "\" type sequencer alias MUSIC"), "");
    EXPECT_LT(Rms(Play(300)), 1.0) << "nothing plays before the play command";
    ASSERT_EQ(Send("play MUSIC from 0 notify"), "");
    std::vector<int16_t> first = Play(2000);
    EXPECT_GT(Rms(first), 300.0);
    EXPECT_EQ(Send("status MUSIC position"), "2000");
    EXPECT_TRUE(pending_.empty());
    // The end: the song is 8 s long, and the pump posts the notification
    // in the 50 ms step that reaches it.
    Play(5950);
    EXPECT_TRUE(pending_.empty());
    Play(50);
    EXPECT_EQ(pending_, std::vector<uintptr_t>{host::MCI_NOTIFY_SUCCESSFUL});
    EXPECT_EQ(Send("status MUSIC mode"), "stopped");
    // Its notes ring out, then nothing.
    Play(3000);
    EXPECT_LT(Rms(Play(500)), 1.0);
}

// A held note ends where the song ends it, by a note-off or by a note-on
// of velocity 0 (with running status after its note-on, or its status
// written out): an organ (program 19), which sounds for as long as it is
// held, from 0 to 1 s of a song that goes on to 4 s.
TEST_F(MidiSequencerTest, AHeldNoteEndsAtItsNoteOffOrANoteOnOfVelocityZero) {
    const struct {
        const char* name;
        uint8_t status;
        bool runningStatus;
    } kRows[] = {
        {"a note-off", 0x80, true},
        {"a note-on of velocity 0 in running status", 0x90, true},
        {"a note-on of velocity 0, its status written out", 0x90, false},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        MidiFileSpec song = Type0(500000, {{0, 0xC0, 19, 0, {}}, {0, 0x90, 60, 100, {}}, {960, row.status, 60, 0, {}},
                                           {4 * 960, 0xFF, 0x01, 0, {'e', 'n', 'd'}}});
        song.runningStatus = row.runningStatus;
        WriteBytes("held.mid", kit::MidiFile(song));
        ASSERT_EQ(Send("open " + (dir_ / "held.mid").string() + " type sequencer alias MUSIC"), "");
        ASSERT_EQ(Send("play MUSIC from 0"), "");
        EXPECT_GT(Rms(Play(1000)), 100.0) << "the note sounds";
        Play(1000);
        EXPECT_LT(Rms(Play(1000)), 1.0) << "the note was left on";
        ASSERT_EQ(Send("close MUSIC"), "");
    }
}

int Number(const std::string& text) {
    return std::atoi(text.c_str());
}

TEST_F(MidiSequencerTest, StopVolumeAndASecondPlayActOnWhatSounds) {
    ASSERT_EQ(Send("open " + song_ + " type sequencer alias MUSIC"), "");
    ASSERT_EQ(Send("play MUSIC notify"), "");
    double full = Rms(Play(1000));
    ASSERT_GT(full, 300.0);
    // A play without "from" goes on from where it stands; the new play
    // supersedes the first one's notification.
    ASSERT_EQ(Send("play MUSIC notify"), "");
    Play(500);
    EXPECT_EQ(pending_, std::vector<uintptr_t>{host::MCI_NOTIFY_SUPERSEDED});
    EXPECT_NEAR(Number(Send("status MUSIC position")), 1500, 1);
    // A stop silences it at once (the notes end, the reverb is emptied),
    // keeps the position and aborts the notification.
    ASSERT_EQ(Send("stop MUSIC"), "");
    Play(50);
    EXPECT_EQ(pending_, std::vector<uintptr_t>{host::MCI_NOTIFY_ABORTED});
    EXPECT_LT(Rms(Play(400)), full / 20);
    EXPECT_LT(Rms(Play(2000)), 1.0);
    EXPECT_NEAR(Number(Send("status MUSIC position")), 1500, 1);
    // Nothing of it comes out of a play from a silent point (the end).
    ASSERT_EQ(Send("play MUSIC from 8000"), "");
    EXPECT_LT(Rms(Play(50)), full / 100);
    // Half the volume: the same notes at half the level (the synthesiser's
    // chorus and vibrato make two plays differ by a few per cent).
    ASSERT_EQ(Send("setaudio MUSIC volume to 500"), "");
    ASSERT_EQ(Send("play MUSIC from 0"), "");
    EXPECT_NEAR(Rms(Play(1000)) / full, 0.5, 0.05);
    ASSERT_EQ(Send("setaudio MUSIC volume to 0"), "");
    EXPECT_EQ(Rms(Play(500)), 0.0);
}

// 30,000 controller changes at one moment, then a note: the synthesiser
// takes them at the sequencer's pace (a burst, then so many a second), so
// the note is heard about 1.8 s late, at the start as after a quiet
// stretch, whose unused pace is not saved up.  The sound font named by a
// link of the test's own gets a synthesiser of its own, where no earlier
// note rings.
TEST_F(MidiSequencerTest, AMomentOfTooManyEventsIsHandedOnAtTheSequencersPace) {
    const uint64_t dueMs = (30001 - host::kMidiBurstEvents) * 1000 / host::kMidiEventsPerSecond;
    std::filesystem::create_symlink("/usr/share/sounds/sf2/default-GM.sf2", dir_ / "font.sf2");
    for (uint32_t quietMs : {0u, 3000u}) {
        SCOPED_TRACE(quietMs);
        const uint32_t at = quietMs * 960 / 1000;  // 960 ticks a second
        std::vector<MidiTrackEvent> events(30000, MidiTrackEvent{at, 0xB0, 7, 100, {}});
        events.insert(events.end(), {{at, 0x90, 60, 110, {}}, {at + 4800, 0x80, 60, 0, {}}});
        WriteBytes("dense.mid", kit::MidiFile(Type0(500000, events)));
        setenv("MORVANEL_SOUNDFONT", (dir_ / "font.sf2").c_str(), 1);
        ASSERT_EQ(Send("open " + (dir_ / "dense.mid").string() + " alias MUSIC"), "");
        unsetenv("MORVANEL_SOUNDFONT");
        ASSERT_EQ(Send("play MUSIC from 0"), "");
        EXPECT_LT(Rms(Play(quietMs + dueMs - 100)), 1.0);
        EXPECT_GT(Rms(Play(500)), 300.0);
        ASSERT_EQ(Send("close MUSIC"), "");
    }
}

// ---------------------------------------------------------------------------
// The game's MIDI calls
// ---------------------------------------------------------------------------

class MusMidiTest : public MidiSequencerTest {
protected:
    void SetUp() override {
        MidiSequencerTest::SetUp();
        saved_ = g_MusicOptions;
    }
    void TearDown() override {
        g_MusicOptions = saved_;
        unsetenv("MORVANEL_SOUNDFONT");
        MidiSequencerTest::TearDown();
    }
    uint8_t saved_ = 0;
};

TEST_F(MusMidiTest, PlayFileReportsABadFileAndPlaysTheDemoSong) {
    struct Row {
        const char* name;
        std::string file;
        const char* soundFont;  // MORVANEL_SOUNDFONT, or null
        bool bad;               // reported as 0x3001
        const char* logged;     // in debug.txt
    };
    const Row rows[] = {
        {"a missing file", "none.mid", nullptr, true, "none.mid: no such file"},
        {"a folder", "folder.mid", nullptr, true, "folder.mid: it is a folder"},
        {"a file that is no MIDI file", "notes.txt", nullptr, true, "no MThd header"},
        {"a music track that is no MIDI file", ".\\smp\\music\\m22n.snp", nullptr, true, "no MThd header"},
        {"no sound font", kit::kDemoMidiMember, "/nowhere/gm.sf2", true, "no General MIDI sound font"},
        {"the demo's song from the music archive", kit::kDemoMidiMember, nullptr, false, nullptr},
    };
    g_MusicOptions = 0x02;
    std::filesystem::create_directory(dir_ / "folder.mid");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.soundFont) setenv("MORVANEL_SOUNDFONT", r.soundFont, 1);
        else unsetenv("MORVANEL_SOUNDFONT");
        test::ReportedErrors().clear();
        MUS_PlayFile(r.file.c_str(), 1);
        EXPECT_EQ(test::ReportedErrors(), r.bad ? std::vector<int>{0x3001} : std::vector<int>{});
        if (r.logged) {
            EXPECT_NE(ReadFile("debug.txt").find(r.logged), std::string::npos) << ReadFile("debug.txt");
        }
        EXPECT_EQ(Rms(Play(1000)) > 300.0, !r.bad);
    }
    // Entering a room fades the song out: it stops and its device closes.
    MUS_FadeOut();
    Play(400);
    EXPECT_LT(Rms(Play(500)), 1.0);
    EXPECT_EQ(Send("status MUSIC mode"), "error " + std::to_string(host::MCIERR_INVALID_DEVICE_NAME));
}

// The archive's song is copied under a name no other process can foresee,
// never through a link planted at the name of the process number, and the
// copy's name stays one word of the command in a folder with a blank.
TEST_F(MusMidiTest, TheArchiveSongIsCopiedUnderANameOfItsOwn) {
    const std::filesystem::path temp = dir_ / "temp dir";
    std::filesystem::create_directory(temp);
    WriteBytes("victim.txt", {'k', 'e', 'p', 't'});
    std::filesystem::create_symlink(dir_ / "victim.txt", temp / ("midi" + std::to_string(getpid()) + ".mid"));
    const std::string saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", temp.c_str(), 1);
    g_MusicOptions = 0x02;
    MUS_PlayFile(kit::kDemoMidiMember, 1);
    saved.empty() ? unsetenv("TMPDIR") : setenv("TMPDIR", saved.c_str(), 1);
    EXPECT_GT(Rms(Play(1000)), 300.0);
    EXPECT_EQ(ReadFile("victim.txt"), "kept");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp), {}), 1) << "the copy is gone";
}

TEST_F(MusMidiTest, WithMidiOffEveryCallDoesNothingAndAnswersZero) {
    host::ClearMciCommands();
    g_MusicOptions = 0x0D;
    EXPECT_EQ(MUS_Open(kit::kDemoMidiMember), 0);
    EXPECT_EQ(MUS_Play(), 0);
    EXPECT_EQ(MUS_PlayNotify(), 0);
    EXPECT_EQ(MUS_Stop(), 0);
    EXPECT_EQ(MUS_StopRaw(), 0u);
    MUS_CloseAll();
    MUS_PlayFile(kit::kDemoMidiMember, 0);
    MUS_FadeOut();
    EXPECT_TRUE(host::MciCommands().empty());
    EXPECT_TRUE(test::ReportedErrors().empty());
    EXPECT_LT(Rms(Play(1000)), 1.0);
}

TEST_F(MusMidiTest, TheGameCallsSendTheirCommandsAndTheNotifyArrives) {
    g_MusicOptions = 0x02;
    host::ClearMciCommands();
    ASSERT_EQ(MUS_Open(kit::kDemoMidiMember), 1);
    EXPECT_EQ(MUS_PlayNotify(), 1);
    Play(8000);
    EXPECT_EQ(pending_, std::vector<uintptr_t>{host::MCI_NOTIFY_SUCCESSFUL});
    EXPECT_EQ(MUS_Play(), 0);
    EXPECT_GT(Rms(Play(500)), 300.0);
    EXPECT_EQ(MUS_Stop(), 1);
    EXPECT_EQ(MUS_StopRaw(), 0u);
    MUS_CloseAll();
    EXPECT_EQ(MUS_Stop(), 0) << "no device after close all";
    const std::vector<std::string> commands = host::MciCommands();
    ASSERT_EQ(commands.size(), 8u);
    EXPECT_EQ(commands[0], "close all");
    EXPECT_EQ(commands[1].rfind("open ", 0), 0u);
    EXPECT_NE(commands[1].find(" type sequencer alias MUSIC"), std::string::npos);
    EXPECT_EQ(std::vector<std::string>(commands.begin() + 2, commands.end()),
              (std::vector<std::string>{"play MUSIC notify", "play MUSIC from 0", "stop MUSIC", "stop MUSIC",
                                        "close all", "stop MUSIC"}));
    // The position is not asked of the sequencer: the wait ends on the clock.
    host::headless::SetAutoStep(1000, 1000);
    uint64_t before = host::headless::ClockMicroseconds();
    MUS_WaitPosition(500);
    uint64_t waited = host::headless::ClockMicroseconds() - before;
    host::headless::SetAutoStep(0, 0);
    EXPECT_GE(waited, 500000u);
    EXPECT_LT(waited, 510000u);
}

}  // namespace
