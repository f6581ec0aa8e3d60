// Translation files of the demo missions.
#include "tools/kit/translation_writer.h"

#include "tools/kit/demo_settings.h"

#include <map>

namespace kit {

// Collects rooms first, then characters, then objects, each in the spec's own order. Duplicates
// are kept, so a name shared by a room and an object yields two lines.
std::vector<std::string> MissionNames(const MissionSpec& spec) {
    std::vector<std::string> names;
    for (const MplRoom& r : spec.rooms) names.push_back(r.name);
    for (const MplCharacter& c : spec.characters) names.push_back(c.name);
    for (const MplObject& o : spec.objects) names.push_back(o.name);
    return names;
}

std::vector<std::string> DemoTranslations(int mission) {
    using Words = std::map<std::string, std::string>;
    static const Words kMission22 = {
        {"Hall", "Great hall"},   {"Crypt", "Old crypt"}, {"hero", "Aldric"},
        {"guard", "Temple guard"}, {"key", "Iron key"},    {"PKBLASTER", "Pulse blaster"},
    };
    // Mission 7's guard hunts the hero through the nave.
    static const Words kMission7 = {
        {"Gate", "West gate"}, {"Nave", "Long nave"},   {"Vault", "Deep vault"},    {"hero", "Aldric"},
        {"guard", "Hunter"},   {"drifter", "Drifter"},  {"GRENADE0", "Grenade"},    {"BARRIEREH0", "Shield stone"},
    };
    // Any mission number other than 7 falls back to mission 22's words and spec.
    const Words& words = mission == 7 ? kMission7 : kMission22;
    const MissionSpec spec = mission == 7 ? DemoMission7() : DemoMission22();
    std::vector<std::string> lines;
    for (const std::string& name : MissionNames(spec)) {
        auto word = words.find(name);
        // Writes one line per name, so line i always belongs to name i. A name the table lacks,
        // such as one added to the spec later, is written as it stands.
        lines.push_back(word == words.end() ? name : word->second);
    }
    return lines;
}

std::vector<ArchiveMember> DemoTranslationMembers(const std::string& archiveFolder) {
    std::vector<ArchiveMember> members;
    // Only the "voice" folder gets translation members; every other folder gets an empty list.
    if (archiveFolder != "voice") return members;
    for (int mission : {22, 7}) {
        std::string text = TextFileBytes(DemoTranslations(mission));
        // For mission 22 this gives the member ".\ms22\f_string.txt".
        members.push_back({".\\ms" + std::to_string(mission) + "\\f_string.txt", {text.begin(), text.end()}});
    }
    return members;
}

}  // namespace kit
