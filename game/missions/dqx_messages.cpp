// Messages, dialogues and script.ana.
#include "game/missions/dqx_messages.h"

#include "game/world/characters.h"
#include "game/missions/dqx_events.h"
#include "game/missions/dqx_lookup.h"
#include "game/records/game_state.h"
#include "game/records/script_event.h"
#include "host/host.h"
#include "platform/errors.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "platform/step_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Set elsewhere; nothing in this file reads or writes it.
int32_t PendingVoice = -1;
StringList DialogueLines = nullptr;
uint8_t* DialogueState = nullptr;
int32_t LastPhrase = 0;

namespace {

// Dialogue and message lines are read whole up to this length.
constexpr int kLongestLine = 1024;
// A spoken line's first four characters are a prefix never shown.
constexpr size_t kLinePrefix = 4;
// A line's spoken ticks are its full length, prefix included, times this plus one; a 20-character
// line gives 81 ticks.
constexpr int32_t kTicksPerCharacter = 4;
// The mode SayPhrase passes to SetSubtitle with a phrase's voice, whatever phrase mode the event
// asks for.
constexpr int kPhraseVoiceMode = 2;
// Mode 3 speaks the phrase of field 88 as a plain phrase (mode 0).
constexpr int kPhraseMode2 = 2, kPhraseMode3 = 3;

// The text shown for a phrase beyond the dialogue file, in a buffer of its
// own: a mission without a dial file has no line 0 to write it into.
char PhrasePlaceholder[32] = "";

// Each archive's prefix is set for its own reads and cleared after them.
void SetMissionPath(ResArchive* archive) {
    // Sets the archive, then the mission directory as the resource path; mission 22 gives
    // ".\ms22\". Each caller clears the path with SetResourcePath("") once its reads are done.
    CurrentResArchive = archive;
    char path[32];
    std::snprintf(path, sizeof path, ".\\ms%d\\", int(MissionNumber));
    SetResourcePath(path);
}

// The lines of a text file of the mission directory in the current
// archive; nullptr when the file does not open.
StringList ReadMissionText(const char* name, const char* mode, int maxLines) {
    // The name is opened under the resource path, so SetMissionPath must come first.
    FileHandle file = CurrentFileTable->Open(name, mode);
    if (!file) return nullptr;
    StringList lines = LoadTextLines(file, maxLines, kLongestLine);
    CurrentFileTable->Close(file);
    return lines;
}

// Why the last ReadEventScript refused its file, for the debug log.
char g_scriptRefusal[96] = "";

// Events are read from the main archive, while the dialogue and message texts come from the voice
// archive.
void ReadEvents() {
    SetMissionPath(MainResArchive);
    FileHandle file = CurrentFileTable->Open("script.ana", "rb");
    if (file) {
        // A script that is there but cannot be read plays the mission
        // without its events, as a missing one does; the log says why.
        if (!ReadEventScript(file)) DebugLog("script.ana: %s: the mission has no events", g_scriptRefusal);
        CurrentFileTable->Close(file);
    }
    SetResourcePath("");
}

}  // namespace

void LoadDialogues(int restoring) {
    LogStep("LoadDialogues", restoring);
    // The previous mission's lines are freed before the new file is read, so a missing dial file
    // leaves DialogueLines nullptr and DialogueCount 0.
    FreeStringList(DialogueLines);
    SetMissionPath(VoiceResArchive);
    char name[32];
    std::snprintf(name, sizeof name, "%c_dial.txt", LanguageLetter);
    DialogueLines = ReadMissionText(name, "rt", kDialogueLines);
    SetResourcePath("");
    // The main archive is made current again before ReadEvents sets it for itself.
    CurrentResArchive = MainResArchive;
    PhrasePlaceholder[0] = 0;
    // A phrase number names a line of this mission's file: the last one
    // spoken, a line of the file read before, must not keep this file's
    // line of the same number from being spoken.
    LastPhrase = 0;
    // When restoring, the current DialogueState and event table are kept; only the dialogue lines
    // are read again.
    if (!restoring) {
        if (DialogueState) MemFree(DialogueState);
        DialogueState = static_cast<uint8_t*>(MemAlloc(kDialogueStateBytes));
        ReadEvents();
    }
    // Both paths end with the main archive current.
    CurrentResArchive = MainResArchive;
}

// Frees the event table, DialogueState and the dialogue lines, in that order.
void FreeMessages() {
    LogStep("FreeMessages");
    FreeEventTable();
    if (DialogueState) MemFree(DialogueState);
    FreeStringList(DialogueLines);
    // DialogueCount, DialogueText and SayPhrase test these pointers, so they are cleared once
    // freed.
    DialogueLines = nullptr;
    DialogueState = nullptr;
    PhrasePlaceholder[0] = 0;
}

namespace {

// The members stored in the image, by offset.
struct Int32Field {
    size_t at;
    int32_t ScriptEvent::*member;
};
struct ByteField {
    size_t at;
    uint8_t ScriptEvent::*member;
};

// Seven little-endian words fill bytes 0..27; bytes such as 28..44, 52 and 70 belong to no member
// and travel only in the kept image.
constexpr Int32Field kInt32Fields[] = {
    {0, &ScriptEvent::repeatTimer},   {4, &ScriptEvent::phraseCountdown}, {8, &ScriptEvent::speakDistance},
    {12, &ScriptEvent::contactTimer}, {16, &ScriptEvent::messageDelay},   {20, &ScriptEvent::startDelay},
    {24, &ScriptEvent::startDelayPreset},
};

constexpr ByteField kByteFields[] = {
    {45, &ScriptEvent::countUp},          {46, &ScriptEvent::collapse},
    {47, &ScriptEvent::contactStateUp},   {48, &ScriptEvent::contactAdvance},
    {49, &ScriptEvent::faceHero},         {50, &ScriptEvent::stateAtLeast},
    {51, &ScriptEvent::stepNotBefore},    {53, &ScriptEvent::newState},
    {54, &ScriptEvent::phraseMode2},      {55, &ScriptEvent::giveObject},
    {56, &ScriptEvent::messageNumber},    {57, &ScriptEvent::useNumber},
    {58, &ScriptEvent::resetObject},      {59, &ScriptEvent::heroHold},
    {60, &ScriptEvent::roomCode},         {61, &ScriptEvent::character},
    {62, &ScriptEvent::phrase},           {63, &ScriptEvent::step},
    {64, &ScriptEvent::stateValue},       {65, &ScriptEvent::anim},
    {66, &ScriptEvent::timerAdvance},     {67, &ScriptEvent::contactObject},
    {68, &ScriptEvent::phraseA},          {69, &ScriptEvent::keepPhrase},
    {71, &ScriptEvent::phraseB},          {72, &ScriptEvent::specialAction},
    {73, &ScriptEvent::speakAnim},        {75, &ScriptEvent::behaviour},
    {76, &ScriptEvent::phraseMode},       {79, &ScriptEvent::entryAdvance},
    {80, &ScriptEvent::useAdvanceA},      {81, &ScriptEvent::useAdvanceB},
    {82, &ScriptEvent::activateObject},   {83, &ScriptEvent::moveRoom},
    {84, &ScriptEvent::queryObject},      {85, &ScriptEvent::entryStateUp},
    {86, &ScriptEvent::arrivalAdvance},   {87, &ScriptEvent::arrivalStateUp},
    {88, &ScriptEvent::phraseMode3},      {89, &ScriptEvent::flagIndex},
    {90, &ScriptEvent::flagKind},         {94, &ScriptEvent::flagObject},
    {95, &ScriptEvent::holdMode},         {96, &ScriptEvent::query96},
    {97, &ScriptEvent::queryDoor},        {98, &ScriptEvent::setStep},
    {100, &ScriptEvent::queryFlag},       {101, &ScriptEvent::fired},
    {102, &ScriptEvent::onceBits},        {103, &ScriptEvent::characterFlags},
    {104, &ScriptEvent::storyState},      {105, &ScriptEvent::useRoom},
    {106, &ScriptEvent::clearFlag},       {107, &ScriptEvent::switchObject},
    {108, &ScriptEvent::state},           {109, &ScriptEvent::link},
    {112, &ScriptEvent::armEvent},        {113, &ScriptEvent::finishArmed},
    {114, &ScriptEvent::replaceObject},   {120, &ScriptEvent::cinematic},
    {121, &ScriptEvent::sound},           {122, &ScriptEvent::holdMood},
    {123, &ScriptEvent::altCinematic},    {124, &ScriptEvent::musicState},
    {125, &ScriptEvent::statusMessage},   {126, &ScriptEvent::missionEnd},
    {127, &ScriptEvent::stateAtMost},     {128, &ScriptEvent::stepNotAfter},
    {129, &ScriptEvent::sameRoom},        {130, &ScriptEvent::anywhere},
    {131, &ScriptEvent::flagA},           {132, &ScriptEvent::flagB},
    {133, &ScriptEvent::flagOperator},    {134, &ScriptEvent::group},
    {135, &ScriptEvent::groupState},
};

// Assembles the word little-endian on any host: bytes 09 02 00 00 give 0x209, which is 521.
int32_t GetInt32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The inverse of GetInt32: lowest byte first.
void PutInt32(uint8_t* p, int32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(v) >> (8 * i));
}

// The table built from decoded records replaces the old one.
void TakeEventTable(std::vector<ScriptEvent>&& events) {
    // The old table is freed even when the new one is empty, so an empty script leaves EventTable
    // nullptr and EventCount 0.
    FreeEventTable();
    if (events.empty()) return;
    // An array from new[], matching the delete[] in FreeEventTable.
    EventTable = new ScriptEvent[events.size()];
    std::copy(events.begin(), events.end(), EventTable);
    EventCount = int32_t(events.size());
}

constexpr size_t kScriptHeaderBytes = 8;

}  // namespace

// The event is zeroed, the whole image copied in, then each listed member read from its offset.
void DecodeScriptEvent(const uint8_t* image, ScriptEvent* event) {
    *event = ScriptEvent{};
    std::memcpy(event->image, image, kScriptEventBytes);
    for (const Int32Field& f : kInt32Fields) event->*f.member = GetInt32(image + f.at);
    for (const ByteField& f : kByteFields) event->*f.member = image[f.at];
}

// The kept image is written first, then the members over it, so changed members win and the
// unnamed bytes come back as they were read.
void EncodeScriptEvent(const ScriptEvent& event, uint8_t* image) {
    std::memcpy(image, event.image, kScriptEventBytes);
    for (const Int32Field& f : kInt32Fields) PutInt32(image + f.at, event.*f.member);
    for (const ByteField& f : kByteFields) image[f.at] = event.*f.member;
}

void FreeEventTable() {
    delete[] EventTable;
    EventTable = nullptr;
    EventCount = 0;
}

size_t DecodeEventScript(const uint8_t* data, size_t size) {
    // Returning before TakeEventTable leaves the existing table in place on every refusal.
    if (!data || size < kScriptHeaderBytes) return 0;
    const int32_t count = GetInt32(data);
    // The version word is not tested.
    if (count < 0 || size_t(count) > (size - kScriptHeaderBytes) / kScriptEventBytes) return 0;
    std::vector<ScriptEvent> events(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        DecodeScriptEvent(data + kScriptHeaderBytes + size_t(i) * kScriptEventBytes, &events[size_t(i)]);
    TakeEventTable(std::move(events));
    // The DialogueState block is not counted, so a caller finds it at the returned offset.
    return kScriptHeaderBytes + size_t(count) * kScriptEventBytes;
}

void EncodeEventScript(std::vector<uint8_t>* out) {
    // Without a table the count written is 0 and no records follow.
    const int32_t count = EventTable ? EventCount : 0;
    size_t at = out->size();
    // Appends at the buffer's current end; resize fills with zeros, so the DialogueState block
    // stays zero when there is none.
    out->resize(at + kScriptHeaderBytes + size_t(count) * kScriptEventBytes + kDialogueStateBytes, 0);
    PutInt32(out->data() + at, count);
    PutInt32(out->data() + at + 4, kEventScriptVersion);
    at += kScriptHeaderBytes;
    for (int32_t i = 0; i < count; ++i, at += kScriptEventBytes) EncodeScriptEvent(EventTable[i], out->data() + at);
    if (DialogueState) std::memcpy(out->data() + at, DialogueState, kDialogueStateBytes);
}

int ReadEventScript(FileHandle file) {
    // Freeing first means every refusal below leaves the table empty.
    FreeEventTable();
    const FileTable* t = CurrentFileTable;
    if (!file || !t) return 0;
    // A member of an archive tells its position in the archive's file: the
    // bytes read are counted from where the file began.
    const long start = t->Tell ? t->Tell(file) : -1;
    uint8_t header[kScriptHeaderBytes];
    if (t->Read(header, 1, sizeof header, file) != sizeof header) {
        std::snprintf(g_scriptRefusal, sizeof g_scriptRefusal, "cut short in its header");
        return 0;
    }
    const int32_t count = GetInt32(header);
    if (count < 0) {
        std::snprintf(g_scriptRefusal, sizeof g_scriptRefusal, "event count %d", int(count));
        return 0;
    }
    // The count may not promise more records than the file holds; where the
    // table cannot tell the length, a short read refuses the table instead.
    const long length = t->Length ? t->Length(file) : -1;
    // The bytes consumed so far, counted from the member's start; -1 when the table cannot tell a
    // position.
    const long at = t->Tell && start >= 0 ? t->Tell(file) - start : -1;
    // The check is skipped when length or position is unknown; the length >= at test keeps the
    // subtraction from going below zero.
    if (length >= 0 && at >= 0 && length >= at && size_t(count) > size_t(length - at) / kScriptEventBytes) {
        std::snprintf(g_scriptRefusal, sizeof g_scriptRefusal, "cut short, %d events promised and room for %zu",
                      int(count), size_t(length - at) / kScriptEventBytes);
        return 0;
    }
    // Records are gathered apart, so a read cut short mid-way never installs a partial table.
    std::vector<ScriptEvent> events;
    uint8_t image[kScriptEventBytes];
    for (int32_t i = 0; i < count; ++i) {
        if (t->Read(image, 1, sizeof image, file) != sizeof image) {
            std::snprintf(g_scriptRefusal, sizeof g_scriptRefusal, "cut short at event %d of %d", int(i), int(count));
            return 0;
        }
        events.emplace_back();
        DecodeScriptEvent(image, &events.back());
    }
    TakeEventTable(std::move(events));
    return 1;
}

int WriteEventScript(FileHandle file) {
    const FileTable* t = CurrentFileTable;
    // A file table without a Write entry refuses the write outright.
    if (!file || !t || !t->Write) return 0;
    std::vector<uint8_t> bytes;
    EncodeEventScript(&bytes);
    // The whole layout goes out in one write; a short count answers 0.
    return t->Write(bytes.data(), 1, bytes.size(), file) == bytes.size() ? 1 : 0;
}

int LoadMessage(int n) {
    // Message numbers 0..15 have a slot; any other has none.
    if (n < 0 || n >= kMessageSlots) return 0;
    // Message texts come from the voice archive under the mission directory.
    SetMissionPath(VoiceResArchive);
    char name[32];
    std::snprintf(name, sizeof name, "%c_mes%d.txt", LanguageLetter, n);
    StringList lines = ReadMissionText(name, "rb", kMessageLines);
    // A missing file gives a nullptr list, which JoinLines turns into an empty text in the slot.
    JoinLines(GameState.messageSlots[n], lines, kMessageSlotBytes);
    FreeStringList(lines);
    // The path is cleared before the subtitle, since the voice name is given from the root:
    // mission 3, message 5 gives ".\smp\ms3\voix\l5.snp".
    SetResourcePath("");
    char voice[kSubtitleVoiceBytes];
    std::snprintf(voice, sizeof voice, ".\\smp\\ms%d\\voix\\l%d.snp", int(MissionNumber), n);
    const int started = SetSubtitle(GameState.messageSlots[n], voice, kMessagePriority, kSubtitleTicker);
    CurrentResArchive = MainResArchive;
    // Cleared whether or not the subtitle started.
    GameState.lastSpeaker = 0;
    return started;
}

void UpdateMessages() {
    LogCall("UpdateMessages");
    // Hands LoadMessage to RunEventTimers with this frame's elapsed units.
    RunEventTimers(GameTimer.DeltaUnits, LoadMessage);
}

int DialogueCount() {
    return DialogueLines ? CountList(DialogueLines) : 0;
}

const char* DialogueText(int n) {
    if (n == 0) return PhrasePlaceholder;
    if (n < 0 || n >= DialogueCount()) return "";
    const char* line = DialogueLines[n];
    // A line of four characters or fewer shows as empty; a 10-character line shows its last six.
    return std::strlen(line) > kLinePrefix ? line + kLinePrefix : "";
}

int32_t PhraseTicks(int n) {
    size_t length = 0;
    if (n == 0) length = std::strlen(PhrasePlaceholder);
    else if (n > 0 && n < DialogueCount()) length = std::strlen(DialogueLines[n]);
    // A line out of range counts as length 0, so one tick.
    return int32_t(length) * kTicksPerCharacter + 1;
}

int SayPhrase(ScriptEvent* event, int mode, int force) {
    if (!event) return 0;
    // Kept so a phrase that does not start leaves the event as it was.
    const uint8_t keptPhrase = event->phrase;
    const int32_t keptCountdown = event->phraseCountdown;
    // Choice order: phrase, then phraseA (or phraseB on an odd random number), then the mode-2
    // override, then the mode-3 one. Phrase 5, phraseA 7, mode 3 with phraseMode3 12 speaks 12 as
    // mode 0.
    int asked = event->phrase;
    if (event->phraseA) {
        asked = event->phraseA;
        if (event->phraseB && (host::Rand() & 1)) asked = event->phraseB;
    }
    if (mode == kPhraseMode2 && event->phraseMode2) asked = event->phraseMode2;
    if (mode == kPhraseMode3) {
        if (event->phraseMode3) asked = event->phraseMode3;
        mode = 0;
    }
    if (asked != 0) {
        // A phrase beyond the file speaks the placeholder, as line 0.
        int line = asked;
        if (asked >= DialogueCount()) {
            std::snprintf(PhrasePlaceholder, sizeof PhrasePlaceholder, "Phrase %d", asked);
            line = 0;
        } else {
            PhrasePlaceholder[0] = 0;
        }
        event->phrase = uint8_t(line);
        event->phraseCountdown = PhraseTicks(line);
        event->phraseMode = uint8_t(mode);
    }
    // The phrase spoken last is not spoken again unless forced; LastPhrase holds the asked number,
    // not the line shown.
    if (asked != 0 && (asked != LastPhrase || force)) {
        char voice[kSubtitleVoiceBytes];
        std::snprintf(voice, sizeof voice, ".\\smp\\ms%d\\voix\\%d.snp", int(MissionNumber), asked);
        // event->phrase is now the line to show, 0 for the placeholder.
        if (SetSubtitle(DialogueText(event->phrase), voice, kPhrasePriority, kPhraseVoiceMode)) {
            LastPhrase = asked;
            event->repeatTimer = std::max(event->repeatTimer, kSpokenRepeatTicks);
            // Indexed by the asked phrase, a byte value, so it stays within the 256-byte block.
            if (DialogueState) DialogueState[asked] = event->character;
            GameState.lastSpeaker = event->character;
            return 1;
        }
    }
    // Reached when nothing was asked, the phrase repeats unforced, or the subtitle did not start.
    event->phrase = keptPhrase;
    event->phraseCountdown = keptCountdown;
    return 0;
}

void ShowEventMessage(ScriptEvent* event) {
    if (!event) return;
    event->repeatTimer = kArmedRepeatTicks;
    event->phraseMode = 1;
    // With sound off, the subtitle showing now is finished.
    if (!g_SoundOn) FinishSubtitle();
    event->contactTimer = kArmedContactTicks;
    // An event with no phrase number gets a fixed 140 ticks; otherwise its line's length sets the
    // countdown.
    event->phraseCountdown = event->phrase ? PhraseTicks(event->phrase) : kNoPhraseTicks;
    event->startDelay = event->startDelayPreset;
}
