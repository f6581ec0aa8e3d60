// Music tracks and the MIDI sequencer.
#include "media/sfx_music.h"

#include "game/records/player_options.h"
#include "host/mci.h"
#include "host/midi_file.h"
#include "media/sfx.h"
#include "media/snd_layer.h"
#include "media/strm.h"
#include "platform/errors.h"
#include "platform/resfile.h"
#include "platform/settings.h"
#include "platform/timer.h"
#include "platform/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

MusicStateRecord g_MusicState = {-1, 0, 0, 0, 0, 0, 0};
uint8_t g_MidiVolume = 0;
uint8_t g_MidiVoiceArgument = 0;

namespace {

// The music's slot, or -1 once its stream has closed: a slot that closed
// may already play another stream, whose volumes are not the music's.
int MusicSlot() {
    MusicStateRecord& m = g_MusicState;
    if (m.slot >= 0 && STRM_GetSerial(m.slot) != m.serial) m.slot = -1;
    return m.slot;
}

void StartTrack(SfxDefaultEntry track) {
    MusicStateRecord& m = g_MusicState;
    const char* name = SoundLevels.defaults[track].name;
    m.slot = STRM_Play(name, 1);
    m.serial = STRM_GetSerial(m.slot);
    if (m.slot < 0 && name[0])
        if (const char* why = STRM_OpenFailure(name)) LogFileError("MUSIC", name, why);
}

}  // namespace

void SFX_SetMusicState(int32_t state) {
    if (!g_SoundOn) return;
    MusicStateRecord& m = g_MusicState;
    int32_t wanted = (state & 0x40) ? 1 : 0;
    m.state = state;
    if (wanted > m.level) {
        m.level = wanted;
        m.flags |= kMusicPending;
    }
    // The second layer follows bit 0 at once; the third is always silent.
    STRM_SetVolume(MusicSlot(), 1, (state & 1) ? m.volume : 0);
    STRM_SetVolume(MusicSlot(), 2, 0);
}

void SFX_UpdateMusic() {
    if (!g_SoundOn) return;
    MusicStateRecord& m = g_MusicState;
    if (!(m.flags & kMusicPending) || MusicSlot() < 0) return;
    if (--m.countdown > 0) return;
    CurrentResArchive = MusicResArchive;
    STRM_Stop(m.slot);
    StartTrack(m.level == 0 ? kSfxNormalSoundTrack : kSfxActionSoundTrack);
    m.countdown = m.volume;
    STRM_SetVolume(MusicSlot(), -1, m.volume);
    m.flags &= uint8_t(~kMusicPending);
    CurrentResArchive = MainResArchive;
}

void SFX_ApplyMusicVolume() {
    if (!g_SoundOn) return;
    MusicStateRecord& m = g_MusicState;
    m.volume = std::clamp<int32_t>(MusicVolume, 0, 63);
    m.countdown = m.volume;
    STRM_SetVolume(MusicSlot(), -1, m.volume);
    SFX_SetMusicState(m.state);
}

const char* SFX_GetMusicStatusText() {
    std::snprintf(ScratchText, sizeof ScratchText, "State:%d Music:%d", int(g_MusicState.state),
                  int(g_MusicState.level));
    return ScratchText;
}

void SFX_RestartMusic() {
    if (!g_SoundOn) return;
    CurrentResArchive = MusicResArchive;
    EngineConfig.StreamBuffer = 64;
    StartTrack(kSfxNormalSoundTrack);
    SFX_ApplyMusicVolume();
    SFX_SetMusicState(0);
    CurrentResArchive = MainResArchive;
}

void SFX_StopMusic() {
    if (MusicSlot() >= 0) STRM_Stop(g_MusicState.slot);
    g_MusicState.slot = -1;
}

// ---------------------------------------------------------------------------
// The MIDI sequencer
// ---------------------------------------------------------------------------

namespace {

bool MidiOn() {
    return (g_MusicOptions & 0x02) != 0;
}

uint32_t Send(const char* command, bool notify) {
    return host::MciSendString(command, nullptr, 0, notify ? MainWindow : nullptr);
}

// The file the sequencer opens.  It reads files, not archive members: a
// name the music archive holds is copied out of it into the temporary
// folder, under a name of its own there that no other process can foresee
// or plant a link under (host::FileCreateTemporary), and `copy` is set to
// that copy (deleted once the sequencer has read it).  Any other name is
// given as it stands.
std::string SequencerFile(const char* name, std::string* copy) {
    ResArchive* music = MusicResArchive;
    if (!music || music->flags == 0) return name;
    ResArchive* saved = CurrentResArchive;
    CurrentResArchive = music;
    std::vector<uint8_t> bytes;
    FileHandle member = ResFindEntry(name) ? ResOpen(name, "rb") : nullptr;
    if (member) {
        long length = ResLength(member);
        if (length > 0 && length <= long(host::kMidiMaxFileBytes)) {
            bytes.resize(size_t(length));
            if (FileReadBytes(&ResourceFileTable, member, bytes.data(), bytes.size()) != bytes.size()) bytes.clear();
        }
        ResClose(member);
    }
    CurrentResArchive = saved;
    if (bytes.empty()) return name;
    char temp[200];
    if (host::GetTempPath(temp, sizeof temp) == 0) return name;
    std::string path;
    host::File* f = host::FileCreateTemporary((std::string(temp) + "midi.mid").c_str(), &path);
    if (!f) return name;
    bool written = host::FileWrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    written = host::FileClose(f) == 0 && written;
    if (!written) {
        host::DeleteFile(path.c_str());
        return name;
    }
    *copy = path;
    return path;
}

}  // namespace

int MUS_Open(const char* name) {
    if (!MidiOn() || !name) return 0;
    std::string copy;
    const std::string file = SequencerFile(name, &copy);
    // The name in double quotes, so that a folder with a blank in its name
    // stays one word of the command; a name with a quote mark of its own
    // cannot be said at all.
    char command[300];
    int n = std::snprintf(command, sizeof command, "open \"%s\" type sequencer alias MUSIC", file.c_str());
    const bool sayable = file.find('"') == std::string::npos && n >= 0 && size_t(n) < sizeof command;
    bool closed = Send("close all", false) == 0;
    uint32_t opened = sayable ? Send(command, false) : host::MCIERR_MISSING_PARAMETER;
    if (!copy.empty()) host::DeleteFile(copy.c_str());
    if (opened != 0) {
        const std::string why = sayable ? host::MciErrorDetail() : "the name cannot be said in a command";
        DebugLog("MUS_Open: %s: %s", name, why.c_str());
    }
    return closed && opened == 0 ? 1 : 0;
}

int MUS_Play() {
    if (MidiOn()) Send("play MUSIC from 0", true);
    return 0;
}

int MUS_PlayNotify() {
    if (!MidiOn()) return 0;
    return Send("play MUSIC notify", true) == 0 ? 1 : 0;
}

int MUS_Stop() {
    if (!MidiOn()) return 0;
    return Send("stop MUSIC", false) == 0 ? 1 : 0;
}

uint32_t MUS_StopRaw() {
    return MidiOn() ? Send("stop MUSIC", false) : 0;
}

void MUS_CloseAll() {
    if (MidiOn()) Send("close all", false);
}

void MUS_SetVolume(int) {}

int MUS_GetPosition() {
    return 0;
}

void MUS_PlayFile(const char* name, int) {
    if (!g_SoundOn || !MidiOn()) return;
    if (!MUS_Open(name)) ErrorHook(0x3001, reinterpret_cast<ErrorDetail>(name));
    SND_SetVoiceCount(g_MidiVoiceArgument, EngineConfig.ChannelToMix);
    MUS_Play();
    MUS_SetVolume(g_MidiVolume);
}

void MUS_FadeOut() {
    if (!g_SoundOn) return;
    for (int v = g_MidiVolume; v >= 1; --v) {
        MUS_SetVolume(v);
        WaitMs(35);
    }
    MUS_Stop();
    MUS_CloseAll();
    MUS_SetVolume(g_MidiVolume);
}

// The sequencer's position never moves, so the wait also ends once as many
// milliseconds as the position asked for have passed on the tick clock.
void MUS_WaitPosition(int position) {
    if (!g_SoundOn) {
        WaitMs(2000);
        return;
    }
    uint32_t start = GetTimeMs();
    uint32_t limit = uint32_t(std::max(position, 0));
    while (MUS_GetPosition() < position && GetTimeMs() - start < limit) {
    }
}

void MUS_Delay(int turns) {
    const int64_t n = std::llabs(int64_t(turns));
    volatile int64_t i = 0;
    while (i < n) i = int64_t(i) + 1;
}
