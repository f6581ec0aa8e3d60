// The host's media control interface: a MIDI sequencer driven by text
// commands, and the auxiliary output's volume.
//
// The sequencer reads Standard MIDI Files (types 0 and 1) and plays them
// through a General MIDI software synthesiser into the host's sound mixer,
// so what it plays is heard where the other sounds are (the SDL output, or
// the headless capture on the virtual clock).  The synthesiser's instruments
// come from a sound font: the one MORVANEL_SOUNDFONT names, else the
// system's default General MIDI font.  Its position moves only while the
// sound output is open, as the mixer renders it.
//
// Commands (words separated by spaces; a file name with spaces in double
// quotes; "wait" is taken and ignored except where said):
//   open <file> [type sequencer] [alias <name>]   one sequencer at a time
//   play <name> [from <ms>] [to <ms>] [notify]     "wait" is refused
//   stop <name>          silences it; the position stays
//   close <name> | close all
//   status <name> position | length | mode          answers in the buffer
//   setaudio <name> volume to <0..1000>
// A command with "notify" has MM_MCINOTIFY posted to its window when it
// ends: successful once a play reaches its end, superseded when another play
// with notify replaces it, aborted when a stop or close cuts it short.  The
// message is posted from the program's own message pump (PeekMessage).
#pragma once

#include "host/host.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host {

constexpr uint32_t MM_MCINOTIFY = 0x03B9;  // wParam: one of the flags below; lParam: the device id
constexpr uintptr_t MCI_NOTIFY_SUCCESSFUL = 0x0001;
constexpr uintptr_t MCI_NOTIFY_SUPERSEDED = 0x0002;
constexpr uintptr_t MCI_NOTIFY_ABORTED = 0x0004;

constexpr uint32_t MCIERR_BASE = 256;
constexpr uint32_t MCIERR_UNRECOGNIZED_KEYWORD = MCIERR_BASE + 3;
constexpr uint32_t MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5;
constexpr uint32_t MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 7;
constexpr uint32_t MCIERR_BAD_INTEGER = MCIERR_BASE + 14;
constexpr uint32_t MCIERR_MISSING_PARAMETER = MCIERR_BASE + 17;
constexpr uint32_t MCIERR_UNSUPPORTED_FUNCTION = MCIERR_BASE + 18;
constexpr uint32_t MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 19;
constexpr uint32_t MCIERR_OUTOFRANGE = MCIERR_BASE + 26;
constexpr uint32_t MCIERR_DUPLICATE_ALIAS = MCIERR_BASE + 33;
constexpr uint32_t MCIERR_INVALID_FILE = MCIERR_BASE + 40;
constexpr uint32_t MCIERR_PARAM_OVERFLOW = MCIERR_BASE + 43;
constexpr uint32_t MCIERR_SEQ_PORT_INUSE = MCIERR_BASE + 80;
constexpr uint32_t MCIERR_SEQ_NOMIDIPRESENT = MCIERR_BASE + 87;

// What the sequencer hands its synthesiser as it plays: at most
// kMidiBurstEvents events at one moment, and kMidiEventsPerSecond more
// for each second of sound.  The events of a file denser than that (far
// denser than any player could hear: a million notes at one moment) wait
// their turn in order and are heard late, so that rendering a stretch of
// the song never takes longer than the sound it makes.
constexpr uint64_t kMidiEventsPerSecond = 16384;
constexpr uint64_t kMidiBurstEvents = 1024;

// Carries out one command; 0 on success, else an MCIERR_ code.  `answer`
// (when given room) receives a status command's answer, else "".
uint32_t MciSendString(const char* command, char* answer, uint32_t answerSize, HWND notifyWindow);
// The text of an error code.
bool MciGetErrorString(uint32_t error, char* buffer, uint32_t size);
// What the last failed command met, in words (the file and the rule it
// broke, or where the sound font was looked for); "" after a success.
std::string MciErrorDetail();

// Left and right volumes in the low and high 16 bits.  There is no output
// to set: the host keeps the last volume of each device for tests.
uint32_t AuxSetVolume(uint32_t device, uint32_t volume);
// The last volume set for a device, 0xFFFFFFFF (full) when none was.
uint32_t AuxVolume(uint32_t device);

// The commands received so far, oldest first (at most the last 256).
std::vector<std::string> MciCommands();
void ClearMciCommands();

namespace detail {
// From the message pump: posts the notifications that are due, and moves
// the synthesiser to a new output rate.  Cheap while nothing plays.
void MciPoll();
}  // namespace detail

}  // namespace host
