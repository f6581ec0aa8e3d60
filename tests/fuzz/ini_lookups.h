// The lookups the settings fuzz target makes in a parsed file, bounded:
// each is a walk of its section's keys, so only the first sections and the
// first keys of each are looked up under every type, and one missing key
// walks each of those sections whole.  A file of thousands of keys then
// costs an input milliseconds, not the square of its keys.
#pragma once

#include "platform/ini.h"

namespace fuzz {

inline void LookUpSettings(IniFile* ini, int sectionsLooked = 16, int keysLooked = 32) {
    for (IniSection* s = ini->first; s && sectionsLooked-- > 0; s = s->next) {
        IniSelectSection(s->name, ini);
        ini->current = s;  // a repeated name selects the first of its sections
        int keys = keysLooked;
        for (IniKey* k = s->firstKey; k && keys-- > 0; k = k->next)
            for (int type = 0; type <= 4; ++type) IniFindValue(k->name, type, ini);
        IniFindValue("no such key in any section", kIniInt, ini);
    }
}

}  // namespace fuzz
