// Fuzz target: a settings file, parsed and looked up in its sections.  The
// lookups are bounded, each a walk of its section's keys: the first
// sections and the first keys of each are looked up under every type, and
// one missing key walks each section whole, so that a file of thousands of
// keys costs each input milliseconds, not the square of its keys.
#include "fuzz_support.h"
#include "platform/ini.h"
#include "platform/resfile.h"

namespace {
constexpr int kSectionsLooked = 16;
constexpr int kKeysLooked = 32;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Prepare();
    fuzz::WriteInput("input.ini", data, size);
    CurrentFileTable = &PlainFileTable;
    IniFile ini{};
    IniLoad("input.ini", &ini);
    int sections = 0;
    for (IniSection* s = ini.first; s && sections < kSectionsLooked; s = s->next, ++sections) {
        IniSelectSection(s->name, &ini);
        ini.current = s;  // a repeated name selects the first of its sections
        int keys = 0;
        for (IniKey* k = s->firstKey; k && keys < kKeysLooked; k = k->next, ++keys)
            for (int type = 0; type <= 4; ++type) IniFindValue(k->name, type, &ini);
        IniFindValue("no such key in any section", kIniInt, &ini);
    }
    IniFree(&ini);
    return 0;
}
