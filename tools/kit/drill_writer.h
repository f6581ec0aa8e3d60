// The tendrils' drills: for each side a model (".\all\10drill.3dc" and
// ".\all\10drilb.3dc"), its sway animation (.3da) and its morph targets
// (.mor), the tendrils' shot ".\effects\tendtir.cgs", and mission 7's
// canopy: the collision faces the tendrils grow on.
#pragma once

#include "tools/kit/effect_writer.h"
#include "tools/kit/shapes.h"

#include <vector>

namespace kit {

// Side 0 green, side 1 violet, painted.  Nodes: the drill itself ("drill",
// "drilb" for side 1: a stalk with its tip on top, all it draws, so that
// hiding the tendril's root hides it whole), the marker "#base" and the key
// shape "~drill" (both hidden in every tendril).
ObjectSpec DrillModel(int side);
constexpr int32_t kDrillSwayFrames = 32;
// One track a node, each holding its place: the sway is the morph's.
std::vector<TrackSpec> DrillSway();
// The drill's morph: its rest shape ("~drill") at frames 1 and 32, the tip
// grown and leaning right ("leanr") at frame 8 and left ("leanl") at 24.
MorSpec DrillMorph(int side);

// Mission 7's rooms with a canopy: a disc of 12 faces of kind 2 (owned by
// the part "canopy"), radius `radius`, at height `y` (the height the room
// model is placed at: its origin), added to a room's collision.  Tendrils
// stand within 750 units of the origin.
constexpr int32_t kCanopyRadius = 1000;
CollisionSpec WithCanopy(CollisionSpec room, int32_t radius = kCanopyRadius, int32_t y = 0);

// The six drill files and the shot's effect set.
std::vector<NamedFile> DemoDrillFiles();

}  // namespace kit
