// The game world around a test: the game's globals saved as a test begins
// and put back as it ends, the run's one log read by name, and the
// character and room helpers that several fixtures share.
#pragma once

#include "engine3d/dqx_3d.h"
#include "game/records/character_records.h"
#include "game/records/mission_records.h"
#include "platform/step_log.h"
#include "tools/kit/shapes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test {

// The game world's globals as they were when the scope opened, put back
// when it closes: the character tables, the mission, its number and its
// current room (index, record, model, doors), the game state, gameplay
// settings and power tables, the event table, the tendrils' mission bytes,
// the menu and status texts, the frame timer, the sound, display and game
// option switches, the file table, the managers' hosts, switches, seed and
// frame factor, and the log.  A fixture keeps one in a std::optional,
// opened after its base fixture's SetUp and closed before its base
// fixture's TearDown; a base fixture whose subclasses still work after its
// TearDown keeps one as a plain member, which closes last.
class GameWorldScope {
public:
    GameWorldScope();
    ~GameWorldScope();
    GameWorldScope(const GameWorldScope&) = delete;
    GameWorldScope& operator=(const GameWorldScope&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

// The calls in the log (LogCall), oldest first: all, or those of a name.
std::vector<const StepEntry*> Calls();
std::vector<const StepEntry*> Calls(std::string_view name);
// How many calls of that name (with `a` as their first number, when given).
int CallCount(std::string_view name);
int CallCount(std::string_view name, int32_t a);
// The first numbers of the calls of that name, of `subject`'s when given.
std::vector<int32_t> CallArgs(std::string_view name, const void* subject = nullptr);
// The last call of that name, null when there is none.
const StepEntry* LastCall(std::string_view name);
// The names of the calls in order, those listed only.
std::vector<std::string> CallNames(const std::vector<std::string>& listed);
// Forgets the calls logged so far; the steps and hits stay.
void ClearCalls();
// The steps as the run trace wrote them, oldest first.
std::vector<std::string> Steps();
bool Stepped(std::string_view step);
int StepCount(std::string_view step);
// The hits reported to the enemy manager, oldest first.
std::vector<const StepEntry*> Impacts();

// A mission's records made in memory for a fixture (which derives from
// this as well as from its test base): the character records with their
// animation states, the definitions, rooms and objects, and the mission
// over them.
struct WorldRecords {
    // Fresh records: 64 characters with their animation states, `defs`
    // definitions, `rooms` rooms and `objects` object records (the
    // mission's object capacity), the mission over them with one definition
    // counted; the game's character tables, mission and room 0 are these.
    void BuildWorld(size_t defs, size_t rooms, size_t objects = 0);
    // The character of `slot` made present and of `kind`, its definition
    // alive (100 of 100), shown and active in `room` and named "c<slot>";
    // the mission's definition count grows to include it.
    CharacterRecord& MakeCharacter(int slot, uint8_t kind, int32_t room = 0);

    std::vector<CharacterRecord> records_;
    std::vector<CharacterAnimState> anims_;
    std::vector<CharacterDef> defs_;
    std::vector<RoomRecord> rooms_;
    std::vector<ObjectRecord> objects_;
    MissionRecord mission_{};
};
// A room's walls: solid boxes (min, max corners) from the ceiling to the
// floor, through which every line is blocked; with none, one box far off
// leaves every line free.
kit::CollisionSpec WallBoxes(const std::vector<std::pair<kit::I3, kit::I3>>& boxes);
// The model turned to look along heading a (radians, as the enemy manager
// reads it back from the world matrix), its subtree placed again.
void FaceHeading(ObjHandle model, float a);
// Empties the enemy manager's lists of the players and enemies in the
// hero's room.
void ClearRoomLists();
// Seeds the enemy manager's random numbers so that the next EMH_Random(2)
// draws `draw`; false when no seed below 1000 does.
bool SeedForDraw(int draw);

}  // namespace test
