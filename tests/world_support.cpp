#include "world_support.h"

#include <algorithm>

namespace test {

namespace {

std::vector<const StepEntry*> OfKind(StepKind kind) {
    std::vector<const StepEntry*> out;
    for (const StepEntry& e : g_StepLog)
        if (e.kind == kind) out.push_back(&e);
    return out;
}

}  // namespace

std::vector<const StepEntry*> Calls() {
    return OfKind(StepKind::kCall);
}

std::vector<const StepEntry*> Calls(std::string_view name) {
    std::vector<const StepEntry*> out = Calls();
    std::erase_if(out, [&](const StepEntry* e) { return e->Name() != name; });
    return out;
}

int CallCount(std::string_view name) {
    return int(Calls(name).size());
}

int CallCount(std::string_view name, int32_t a) {
    const std::vector<int32_t> args = CallArgs(name);
    return int(std::count(args.begin(), args.end(), a));
}

std::vector<int32_t> CallArgs(std::string_view name, const void* subject) {
    std::vector<int32_t> out;
    for (const StepEntry* e : Calls(name))
        if (!subject || e->subject == subject) out.push_back(e->a);
    return out;
}

const StepEntry* LastCall(std::string_view name) {
    const std::vector<const StepEntry*> calls = Calls(name);
    return calls.empty() ? nullptr : calls.back();
}

std::vector<std::string> CallNames(const std::vector<std::string>& listed) {
    std::vector<std::string> out;
    for (const StepEntry* e : Calls())
        if (std::find(listed.begin(), listed.end(), e->Name()) != listed.end()) out.emplace_back(e->Name());
    return out;
}

void ClearCalls() {
    std::erase_if(g_StepLog, [](const StepEntry& e) { return e.kind == StepKind::kCall; });
}

std::vector<std::string> Steps() {
    std::vector<std::string> out;
    for (const StepEntry* e : OfKind(StepKind::kStep)) out.push_back(e->Text());
    return out;
}

bool Stepped(std::string_view step) {
    return StepCount(step) > 0;
}

int StepCount(std::string_view step) {
    const std::vector<std::string> steps = Steps();
    return int(std::count(steps.begin(), steps.end(), step));
}

std::vector<const StepEntry*> Impacts() {
    return OfKind(StepKind::kImpact);
}

}  // namespace test
