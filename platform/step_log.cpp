// The run's one log of steps, calls and hits.
#include "platform/step_log.h"

#include "platform/errors.h"

std::vector<StepEntry> g_StepLog;

namespace {

constexpr size_t kLogCapacity = 16384;

// When the log holds 16384 entries, the oldest 8192 are erased before the new one is added, so the
// log never grows past 16384. The reference returned is good only until the next Append, because
// erase and emplace_back move or reallocate entries.
StepEntry& Append(StepKind kind, const void* subject = nullptr, int32_t a = 0, int32_t b = 0) {
    if (g_StepLog.size() >= kLogCapacity)
        g_StepLog.erase(g_StepLog.begin(), g_StepLog.begin() + kLogCapacity / 2);
    StepEntry& entry = g_StepLog.emplace_back();
    entry.kind = kind;
    entry.subject = subject;
    entry.a = a;
    entry.b = b;
    return entry;
}

}  // namespace

std::string StepEntry::Text() const {
    std::string text(Name());
    if (valued) text += " " + std::to_string(a);
    return text;
}

void LogStep(const char* step) {
    RunTrace(step);
    // Unlike the valued form, the plain step reaches the trace first and then the log.
    Append(StepKind::kStep).copy = step;
}

void LogStep(const char* step, int value) {
    StepEntry& entry = Append(StepKind::kStep, nullptr, value);
    entry.valued = true;
    entry.copy = step;
    // The line is built only for a trace that shows it.
    if (RunTraceOn()) RunTrace(entry.Text().c_str());
}

void LogCall(StepName what, const void* subject, int32_t a, int32_t b) {
    // Only the literal's pointer is stored; the entry's copy string stays empty.
    Append(StepKind::kCall, subject, a, b).literal = what.text;
}

void LogEntry(StepKind kind, std::string_view name, const void* subject, int32_t a, int32_t b) {
    Append(kind, subject, a, b).copy = name;
}
