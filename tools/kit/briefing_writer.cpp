// The demo briefing and credits texts and the briefing's voice.
#include "tools/kit/briefing_writer.h"

#include "tools/kit/demo_settings.h"
#include "tools/kit/sound_writer.h"

namespace kit {

namespace {

// The same rate goes to both SnpSound and Tone, so the 1.5-second tone is 33075 samples long.
constexpr uint32_t kBriefingVoiceRate = 22050;

// Copies the characters one for one, with no terminator added.
std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

}  // namespace

std::vector<std::string> DemoBriefingLines() {
    return {
        "The Gate",
        "A storm comes down from the hills: the deep vault is the only shelter.",
        "Go from the west gate through the long nave to the vault.",
        "Reaching the vault ends the mission.",
        "A hunter walks the nave: shoot it down, or run past it.",
        "Tendrils grow in the halls, and a drifter roams from hall to hall.",
        "At the gate lie a grenade and a shield stone (Enter takes them).",
        "Put the grenade down (Enter): it bursts three seconds later.",
        "Put the stone down and stay by it: it shields you while (X) shows.",
    };
}

std::vector<std::string> DemoStoryLines() {
    return {
        "The hall and the crypt",
        "The bells of the hall ring out over the sleeping town: the crypt below has been opened.",
        "A guard keeps the stair down to the crypt and lets nobody pass: shoot him down (Z: next weapon, Q: fire).",
        "Then find the iron key in the hall (Enter takes it) and carry it through the far door into the crypt.",
    };
}

// Empty strings are blank lines that separate the groups, and each group opens with its '#'
// heading.
std::vector<std::string> DemoCreditsLines() {
    return {
        "#Design", "Ada Lantern", "Marek Holloway", "",
        "#Programming", "Iris Calder", "Tomas Wren", "",
        "#Pictures", "Noor Salt", "",
        "#Sound", "Pell Arden", "",
        "Thank you for playing",
    };
}

// A single falling tone at kBriefingVoiceRate, wrapped as an SNP file.
std::vector<uint8_t> DemoBriefingVoice() {
    SnpSound voice{kBriefingVoiceRate, 0x41, 0, 0, 0, {Tone(kBriefingVoiceRate, 1.5, 220, 180, 0.3)}};
    return SnpFile(voice);
}

// The folder name alone picks the members, and any folder other than "game" or "voice" gets none.
// With the constants shown, the game paths are ".\ms29\f_brief.txt" and ".\ms22\f_story.txt".
std::vector<ArchiveMember> DemoBriefingMembers(const std::string& archiveFolder) {
    const std::string number = std::to_string(kDemoBriefingNumber);
    std::vector<ArchiveMember> members;
    if (archiveFolder == "game") {
        members.push_back({".\\ms" + number + "\\f_brief.txt", Bytes(TextFileBytes(DemoBriefingLines()))});
        members.push_back({".\\ms" + std::to_string(kDemoStoryMission) + "\\f_story.txt",
                           Bytes(TextFileBytes(DemoStoryLines()))});
    }
    // The voice goes under ".\smp\ms29\". The credits text is placed in this same folder, not
    // beside the briefing text.
    if (archiveFolder == "voice") {
        members.push_back({".\\smp\\ms" + number + "\\fbrief1.snp", DemoBriefingVoice()});
        members.push_back({".\\menus\\f_credits.txt", Bytes(TextFileBytes(DemoCreditsLines()))});
    }
    return members;
}

}  // namespace kit
