// script.ana and the dialogue and message texts of the demo missions.
#include "tools/kit/script_writer.h"

#include "tools/kit/byte_writer.h"
#include "tools/kit/demo_settings.h"
#include "tools/kit/sound_writer.h"

#include <algorithm>

namespace kit {

namespace {

// Squared distances of 600 or more speak at any distance.
constexpr int32_t kAnyDistance = 600;
// Start delays, in ticks of play: the guard's warning heard out (its
// voice lasts about as long as its line takes to read); a second after the
// briefing.
constexpr int32_t kFirstLook = 140, kAfterWarning = 420, kAfterBriefing = 70;
// A message started at once: its countdown runs out in the frame that
// starts it, so the HUD never shows it.
constexpr int32_t kAtOnce = 1;
constexpr double kVoiceSecondsPerCharacter = 0.06, kShortestVoice = 1.0;
// The room code of the event character's own room.
constexpr uint8_t kOwnRoomCode = 254;
constexpr uint32_t kVoiceRate = 22050;

std::string MissionFolder(int mission) {
    return ".\\ms" + std::to_string(mission) + "\\";
}

}  // namespace

EventSpec& EventSpec::Byte(int offset, uint8_t value) {
    image.at(size_t(offset)) = value;
    return *this;
}

EventSpec& EventSpec::Word(int offset, int32_t value) {
    for (int i = 0; i < 4; ++i) image.at(size_t(offset + i)) = uint8_t(uint32_t(value) >> (8 * i));
    return *this;
}

EventSpec& EventSpec::FlagTest(uint8_t a, uint8_t b, FlagOperator op) {
    return Byte(ev::kFlagA, a).Byte(ev::kFlagB, b).Byte(ev::kFlagOperator, op);
}

EventSpec Event(uint8_t character, uint8_t room, uint8_t step, uint8_t state) {
    EventSpec e;
    e.Byte(ev::kCharacter, character).Byte(ev::kRoom, room).Byte(ev::kStep, step).Byte(ev::kState, state);
    return e;
}

std::vector<uint8_t> ScriptFile(const std::vector<EventSpec>& events, int32_t count, int32_t version,
                                const std::vector<uint8_t>* dialogueState) {
    ByteWriter w;
    w.I32(count == kOwnCount ? int32_t(events.size()) : count);
    w.I32(version);
    for (const EventSpec& e : events)
        for (uint8_t b : e.image) w.U8(b);
    if (dialogueState) w.Bytes(*dialogueState);
    return w.Take();
}

namespace {

constexpr uint8_t kHero = 0, kGuard = 1;
constexpr uint8_t kStateZero = 255;
constexpr uint8_t kDeveloperEndStep = 2;

// An event of the hero's, in the room given (any when kAnyRoomCode), at
// any step and state.
EventSpec HeroEvent(uint8_t room) {
    return Event(kHero, room, kAnyStepCode, kAnyStateCode);
}

// The event fires until it has fired once: it sets its own flag as it
// fires, and its flag test asks for that flag clear (neither of two).
EventSpec& Once(EventSpec& e, uint8_t flag) {
    return e.FlagTest(flag, flag, kFlagsNeither).Byte(ev::kFlagKind, kFlagOnFire).Byte(ev::kFlagIndex, flag);
}

// The character speaks the phrase once as the event fires, at any
// distance from the hero.  Its new state (255 stands for 0) arms the
// phrase and leaves the state at 0: a character with a state turns to face
// the hero every frame, which a guard that shoots or hunts must not.
EventSpec& Speaks(EventSpec& e, uint8_t phrase) {
    return e.Byte(ev::kPhrase, phrase).Byte(ev::kNewState, kStateZero).Word(ev::kSpeakDistance, kAnyDistance);
}

EventSpec& StartsMessage(EventSpec& e, uint8_t message, int32_t delay) {
    return e.Byte(ev::kMessage, message).Word(ev::kMessageDelay, delay);
}

// No event of the story moves the progress step: only the developer key
// does.  Its second step ends the mission, so that a developer can go
// from one demo mission to the other and back (22 leads to 7, 7 to 22).
EventSpec DeveloperEnd(uint8_t next) {
    return Event(kHero, kAnyRoomCode, kDeveloperEndStep, kAnyStateCode).Byte(ev::kMissionEnd, next);
}

std::vector<EventSpec> Mission22Events() {
    const uint8_t crypt = 1, key = 1, next = 7;
    const uint8_t inCrypt = 20, guardSpoke = 24, carriesKey = 25, goalTold = 26;
    const uint8_t warning = 1, keyTurns = 2;
    EventSpec entered = HeroEvent(crypt).Byte(ev::kFlagKind, kFlagOnRoomEntry).Byte(ev::kFlagIndex, inCrypt);
    // The guard's warning two seconds into the mission, once the player has
    // had a look round.
    EventSpec guard = Event(kGuard, kAnyRoomCode, kAnyStepCode, kAnyStateCode).Word(ev::kStartDelay, kFirstLook);
    Speaks(Once(guard, guardSpoke), warning);
    // The goal once the guard's warning has been heard out.
    EventSpec goal = HeroEvent(kAnyRoomCode).Word(ev::kStartDelay, kAfterWarning);
    StartsMessage(Once(goal, goalTold), 1, kAtOnce);
    // Kept every frame in the crypt: whether the hero carries the key.
    EventSpec carried = HeroEvent(crypt)
                            .Byte(ev::kFlagKind, kFlagWhileCarried)
                            .Byte(ev::kFlagObject, key)
                            .Byte(ev::kFlagIndex, carriesKey);
    EventSpec end = HeroEvent(crypt)
                        .FlagTest(carriesKey, carriesKey, kFlagsBoth)
                        .Byte(ev::kStatusMessage, keyTurns)
                        .Byte(ev::kMissionEnd, next);
    return {entered, guard, goal, carried, end, DeveloperEnd(next)};
}

std::vector<EventSpec> Mission7Events() {
    const uint8_t nave = 1, vault = 2, cinematic = 1;
    const uint8_t inNave = 21, guardSpoke = 22, ended = 23, goalTold = 26;
    const uint8_t coldTonight = 1, vaultReached = 2;
    EventSpec entered = HeroEvent(nave).Byte(ev::kFlagKind, kFlagOnRoomEntry).Byte(ev::kFlagIndex, inNave);
    // The world stands still while the briefing waits: the start delay,
    // which runs only while events run, holds the message back until the
    // briefing has been read.
    EventSpec goal = HeroEvent(kAnyRoomCode).Word(ev::kStartDelay, kAfterBriefing);
    StartsMessage(Once(goal, goalTold), 1, kAtOnce);
    // The guard in its own room, the nave, when the hero is there too.
    EventSpec guard = Event(kGuard, kOwnRoomCode, kAnyStepCode, kAnyStateCode);
    Speaks(Once(guard, guardSpoke), coldTonight);
    // The event's cinematic number is cleared as it plays: it plays once.
    EventSpec film = HeroEvent(vault).Byte(ev::kCinematic, cinematic);
    // In the vault once the nave was crossed, once: the end.
    EventSpec end = HeroEvent(vault)
                        .FlagTest(inNave, ended, kFlagsANotB)
                        .Byte(ev::kFlagKind, kFlagOnFire)
                        .Byte(ev::kFlagIndex, ended)
                        .Byte(ev::kStatusMessage, vaultReached)
                        .Byte(ev::kSpecial, kSpecialGameFinished);
    StartsMessage(end, 2, kAtOnce);
    return {entered, goal, guard, film, end, DeveloperEnd(22)};
}

}  // namespace

std::vector<EventSpec> DemoEvents(int mission) {
    return mission == 7 ? Mission7Events() : Mission22Events();
}

std::vector<std::string> DemoDialogue(int mission) {
    if (mission == 7) return {"0000", "0001The nave is cold tonight. Turn back.", "0002You have reached the vault."};
    return {"0000", "0001Halt! None may enter the crypt without the iron key.", "0002The iron key turns: the way on is open."};
}

int DemoMessageCount(int mission) {
    return mission == 7 ? 2 : 1;
}

std::vector<std::string> DemoMessage(int mission, int n) {
    if (n < 1 || n > DemoMessageCount(mission)) return {};
    if (mission != 7) return {"The bells of the hall ring out.", "Find the iron key and carry it down into the crypt."};
    if (n == 1) return {"A storm gathers over the gate.", "Hurry on through the nave to the vault."};
    return {"The storm breaks: the vault is yours."};
}

std::vector<uint8_t> DemoVoice(int mission, int n) {
    // A falling tone for a phrase, as long as its line takes to read (the
    // block subtitle shows while the voice speaks); a rising third of a
    // second for a message, whose ticker runs on its own.
    const std::vector<std::string> lines = DemoDialogue(mission);
    const double seconds = n > 0 && size_t(n) < lines.size()
                               ? std::max(kShortestVoice, double(lines[size_t(n)].size()) * kVoiceSecondsPerCharacter)
                               : 0.33;
    const double from = n > 0 ? 400 + 40 * n : 300 - 20 * n, to = n > 0 ? 300 : 500 + mission;
    SnpSound voice{kVoiceRate, 0x41, 0, 0, 0, {Tone(kVoiceRate, seconds, from, to, 0.4)}};
    return SnpFile(voice);
}

std::vector<ArchiveMember> DemoScriptMembers(const std::string& archiveFolder) {
    std::vector<ArchiveMember> members;
    for (int mission : {22, 7}) {
        const std::string folder = MissionFolder(mission);
        if (archiveFolder == "game") members.push_back({folder + "script.ana", ScriptFile(DemoEvents(mission))});
        if (archiveFolder != "voice") continue;
        const std::vector<std::string> lines = DemoDialogue(mission);
        std::string dial = TextFileBytes(lines);
        members.push_back({folder + "f_dial.txt", {dial.begin(), dial.end()}});
        const std::string voices = ".\\smp\\ms" + std::to_string(mission) + "\\voix\\";
        for (int phrase = 1; phrase < int(lines.size()); ++phrase)
            members.push_back({voices + std::to_string(phrase) + ".snp", DemoVoice(mission, phrase)});
        for (int n = 1; n <= DemoMessageCount(mission); ++n) {
            std::string message = TextFileBytes(DemoMessage(mission, n));
            members.push_back({folder + "f_mes" + std::to_string(n) + ".txt", {message.begin(), message.end()}});
            members.push_back({voices + "l" + std::to_string(n) + ".snp", DemoVoice(mission, -n)});
        }
    }
    // The voice the options page speaks to let the player hear the voice
    // volume.
    if (archiveFolder == "voice") members.push_back({".\\smp\\ms1\\voix\\124.snp", DemoVoice(1, 124)});
    return members;
}

std::vector<ScriptVariant> MalformedScriptFiles() {
    const std::vector<EventSpec> events = DemoEvents(22);
    const std::vector<uint8_t> whole = ScriptFile(events);
    std::vector<ScriptVariant> out;
    out.push_back({"header-cut", std::vector<uint8_t>(whole.begin(), whole.begin() + 6), false});
    out.push_back({"count-negative", ScriptFile(events, -2), false});
    out.push_back({"count-beyond", ScriptFile(events, int32_t(events.size()) + 1), false});
    out.push_back({"count-huge", ScriptFile(events, 0x7FFFFFFF), false});
    out.push_back({"record-cut", std::vector<uint8_t>(whole.begin(), whole.end() - 1), false});
    out.push_back({"none", ScriptFile({}), true});
    out.push_back({"version-520", ScriptFile(events, kOwnCount, 520), true});
    std::vector<uint8_t> spare = whole;
    spare.insert(spare.end(), kEventImageBytes - 1, 0xEE);
    out.push_back({"spare-bytes", spare, true});
    return out;
}

std::vector<ScriptVariant> FaultyEventScripts() {
    auto any = [](uint8_t character) { return Event(character, kAnyRoomCode, kAnyStepCode, kAnyStateCode); };
    std::vector<ScriptVariant> out;
    out.push_back({"back-link", ScriptFile({any(0), any(0), any(0).Byte(ev::kLink, 1), any(0)}), true});
    out.push_back({"self-link", ScriptFile({any(0), any(0).Byte(ev::kLink, 1), any(0)}), true});
    out.push_back({"room-255", ScriptFile({any(1).Byte(ev::kMoveRoom, 255)}), true});
    out.push_back({"phrase-no-dial", ScriptFile({any(1).Byte(ev::kPhrase, 3).Word(ev::kSpeakDistance, 600)}), true});
    out.push_back({"message-16", ScriptFile({any(0).Byte(ev::kMessage, 16).Word(ev::kMessageDelay, 1)}), true});
    out.push_back({"timer-200", ScriptFile({any(0).Byte(ev::kMessage, 200).Word(ev::kMessageDelay, 1)}), true});
    return out;
}

std::vector<std::pair<std::string, std::string>> OddDialogueTexts() {
    std::vector<std::string> many(300, "0000a phrase");
    many[0] = "";
    many[1] = "00";
    many[2] = std::string(2000, 'w');
    many[5] = "0005%s%n%d";
    std::vector<std::string> early = {"0000", "0001one", "@ the end", "0003never"};
    return {
        {"many.txt", TextFileBytes(many)},
        {"early.txt", TextFileBytes(early)},
        {"bare.txt", "0000\r0001one\n\n0003three"},
        {"cr.txt", std::string(40, '\r') + "0001x"},
    };
}

}  // namespace kit
