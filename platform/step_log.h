// The one log of the run that tests read: the steps of the game's life
// cycles, which also go to the run trace (MORVANEL_TRACE), the requests
// the game's modules make of each other, and the hits of the hero's
// weapons reported to the enemy manager.  Only steps reach the trace.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What an entry records.
enum class StepKind : uint8_t {
    kStep,    // a life-cycle step (LogStep), also written to the run trace
    kCall,    // a request a module made (LogCall): kept in the log only
    kImpact,  // a hit reported to the enemy manager: the subject is the character hit, the name the weapon's
};

// A name known when the program is built (a string literal): the log keeps
// its pointer, which stays good for the whole run, so that the frequent
// calls cost no copy.  A name built at run time does not compile here.
struct StepName {
    consteval StepName(const char* literal) : text(literal) {}
    const char* text;
};

// One entry: its kind, its name, the record it is about (a character, or
// none) and up to two numbers.  A step's value, when it has one, is `a`.
struct StepEntry {
    StepKind kind = StepKind::kStep;
    bool valued = false;            // a step logged with a value
    const char* literal = nullptr;  // the name, when it came as a StepName
    std::string copy;               // the name, otherwise
    const void* subject = nullptr;
    int32_t a = 0, b = 0;

    std::string_view Name() const { return literal ? std::string_view(literal) : std::string_view(copy); }
    // A step as the run trace wrote it: "Name", or "Name value".
    std::string Text() const;
};

// Oldest first; when it reaches 16384 entries the older half goes.
extern std::vector<StepEntry> g_StepLog;

// A life-cycle step: "step" or, with a value, "step value" to the run
// trace; the name is copied (it may be built in a buffer).
void LogStep(const char* step);
void LogStep(const char* step, int value);
// A request a module made: what, of whom, with which numbers.  Log only.
void LogCall(StepName what, const void* subject = nullptr, int32_t a = 0, int32_t b = 0);
// An entry whose name is built at run time, copied into the log.  Log only.
void LogEntry(StepKind kind, std::string_view name, const void* subject = nullptr, int32_t a = 0, int32_t b = 0);
