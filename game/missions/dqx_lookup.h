// Small services of the mission runtime that the scripted events, the debug
// pages and the enemy host functions call: rooms, portals, objects and
// character definitions found by name, the four condition tests of an
// event, the event flag test, and the joining of text lines.
#pragma once

#include "game/records/script_event.h"

#include <cstdint>

struct CharacterRecord;

// The index of the first record whose name matches ignoring letter case,
// -1 when none (or no mission is open).  Each scan stops at the record
// count.  FindPortal looks among the current room's portals only, and finds
// none while the current room index names no room.
int FindRoom(const char* name);
int FindPortal(const char* name);
int FindObject(const char* name);
int FindCharacterDef(const char* name);

// The condition tests of an event: 1 when the condition holds, else 0.
// The character is the event's; one without a definition is in no room
// and in state 0.
int EventProgressTest(const ScriptEvent* event);
int EventRoomTest(const CharacterRecord* character, const ScriptEvent* event);
int EventCharacterStateTest(const CharacterRecord* character, const ScriptEvent* event);
// With A and B the event flags of the event's two flag numbers: operator
// 1 A and B, 2 A or B, 3 neither, 4 A or not B, 5 A and not B, 6 not both;
// any other operator fails.  Both numbers 0: no test (holds).
int EventFlagTest(const ScriptEvent* event);

// Every active event of the table in the given event's group is marked
// done (its group state 2).
void CountGroupEvents(const ScriptEvent* event);

// Joins the lines of a null-ended list into the buffer, each followed by a
// blank, while the text with its ending zero fits in `size` bytes; stops at
// the first line that does not fit.
void JoinLines(char* buffer, char** lines, int size);
