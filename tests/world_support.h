// The game world around a test: the run's one log read by name.
#pragma once

#include "platform/step_log.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test {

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

}  // namespace test
