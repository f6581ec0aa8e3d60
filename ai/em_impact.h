// The log of the hits of the hero's weapons that the effects report to the
// enemy manager (EM_ImpactEnemy, in ai/managers.h).
#pragma once

#include "ai/managers.h"

#include <cstdint>
#include <string>
#include <vector>

// EM_ImpactEnemy, the hit itself, is declared in ai/managers.h beside the
// life points it changes.

// Every hit reported, oldest first, at most the last 1024: what the
// effects asked of the manager, whether or not it knew the character.
struct ImpactCall {
    void* character;
    std::string weapon;
};
extern std::vector<ImpactCall> g_ImpactCalls;
