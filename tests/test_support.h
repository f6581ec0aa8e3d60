// Shared fixtures: a headless host in a temporary program directory.
#pragma once

#include "host/headless/headless.h"
#include "host/host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace test {

// Whether `call`, made in a child process (a copy of this one), returns
// within `seconds`: a call that would wait for ever (an open of a named
// pipe no one writes to) fails a test instead of stopping the suite.  The
// child is killed at the bound.
bool ReturnsWithin(int seconds, const std::function<void()>& call);

// Starts the headless host with the program file in a fresh temporary
// directory, which is also the current directory; removes it at the end.
class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes a file below the program directory.
    void WriteFile(const std::string& relative, const std::string& text);
    std::string ReadFile(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

    std::filesystem::path dir_;
    std::filesystem::path savedCwd_;
};

}  // namespace test
