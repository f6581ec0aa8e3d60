// Fuzz target: a registry file read as the program reads it at its start:
// the file named, then the values the start looks up asked for (a refused
// file answers none and gives its reason), then one written back, which
// replaces the file whole, and read again from the file written.
#include "fuzz_support.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kLookUps[][2] = {
    {"Software\\Vorn\\Morvanel\\Version", "Revision"}, {"Software\\Vorn\\Morvanel\\Audio", "Disable"},
    {"Software\\Vorn\\Morvanel\\Audio", "Device"},     {"Software\\Vorn\\Morvanel\\Video", "Device"},
    {"Software\\Vorn\\Morvanel\\Video", "Filter"},
};

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Prepare();
    fuzz::WriteInput("registry.ini", data, size);
    host::SetRegistryFile("registry.ini");
    const bool refused = !host::RegistryRefusal().empty();
    char text[64];
    for (const auto& [key, value] : kLookUps) {
        const bool found = host::RegQueryString(host::RegRoot::LocalMachine, key, value, text, sizeof text);
        Check(!found || (!refused && std::strlen(text) < sizeof text));
    }
    host::RegQueryString(host::RegRoot::ClassesRoot, "Morvanel.Inst", "InstallPath", text, sizeof text);
    if (refused) return 0;
    // A file read is written back whole and reads the same again.
    if (!host::RegSetString(host::RegRoot::LocalMachine, "Software\\Vorn\\Morvanel\\Audio", "Device", "2")) return 0;
    host::SetRegistryFile("registry.ini");
    Check(host::RegistryRefusal().empty());
    Check(host::RegQueryString(host::RegRoot::LocalMachine, "Software\\Vorn\\Morvanel\\Audio", "Device", text,
                               sizeof text) &&
          std::strcmp(text, "2") == 0);
    return 0;
}
