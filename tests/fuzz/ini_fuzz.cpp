// Fuzz target: a settings file, parsed and looked up in its sections (a
// bounded number of lookups: tests/fuzz/ini_lookups.h).
#include "fuzz_support.h"
#include "ini_lookups.h"
#include "platform/resfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Prepare();
    fuzz::WriteInput("input.ini", data, size);
    CurrentFileTable = &PlainFileTable;
    IniFile ini{};
    IniLoad("input.ini", &ini);
    fuzz::LookUpSettings(&ini);
    IniFree(&ini);
    return 0;
}
