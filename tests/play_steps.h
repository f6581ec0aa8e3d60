// Steps of the demo's play for the live drivers (tests/live_run.h): what
// the debug pages tell of the characters and the room, and the moves a
// player makes (menu keys, a fight, a door).
#pragma once

#include "tests/live_run.h"

#include <filesystem>
#include <initializer_list>
#include <string>

namespace test::play {

constexpr int kFrame = 40;  // pumps

std::string Slurp(const std::filesystem::path& path);

// A character's place as last told: on the debug pages' list ("name (...)
// ... (x,y,z)"), or by the characters' trace ("Character name x z ...").
bool CharacterPlace(const LiveRun& run, const std::string& name, int* x, int* z, std::string* line = nullptr);
// The debug pages' room line ("Salle :<name>(<index>) ...") last drawn.
std::string RoomLine(const LiveRun& run);
// Whether the status line showed `text` from line `from` on.
bool HasStatus(const LiveRun& run, const std::string& text, size_t from);

// Where the play stands, for a failed step's message: the hero's last
// place and life, `name`'s last place (its debug or trace line), the last
// status line, how many frames the game loop has told and the last line
// read.
std::string Situation(const LiveRun& run, const std::string& name);

// Menu keys: a press each, then time for the page to follow (the panel's
// slide after Escape).
void MenuKeys(LiveRun& run, std::initializer_list<int> keys);
// Z four times: weapon row 4, the bolt.
void SelectBolt(LiveRun& run);
// Faces a character and fires (Q) until it is killed, walking nearer
// first while it stands farther than `reach`; the character may move, so
// its place is read again before each shot.  Another character nearer to
// the hero draws its shots: that one is fought while it stays nearer.
bool FightAndKill(LiveRun& run, const std::string& name, size_t from, int reach);
// Walks to a room's far door (into the passage it stands at the end of,
// when there is one), faces it and opens it; true once the room behind it
// (`room`) has been entered.
bool ThroughTheFarDoor(LiveRun& run, int room);
// The same through the room's near door.
bool ThroughTheNearDoor(LiveRun& run, int room);
// Leaves the game from play: Escape, Up round to Quit, Enter, Y; the
// program's exit status.
int Quit(LiveRun& run);

}  // namespace test::play
