// The room's lamps: the lamps that light the current room and the
// characters in it, set once a room entry, and the camera's lamp that
// follows the camera before every picture.
#pragma once

#include <cstdint>

// The room's lamps, set once a room entry by the room start or the
// movement step, whichever comes first; point lamps, full strength to
// kLampFull units and none from kLampNone:
// - the room's lamp over the room near its entry, on the room model;
// - the characters' lamp at the same place, on the characters: their
//   relief;
// - the camera's lamp, on the characters, moved to the camera before every
//   picture: a face the camera sees faces the camera, so no part of a
//   character the player sees is unlit.
// The characters' two together stay near the colours of their skins
// (shade 16), which the room's lamp alone would drive to their brightest.
constexpr int32_t kLampFull = 5000;
constexpr int32_t kLampNone = 10000;
constexpr int32_t kRoomLampIntensity = 24;
constexpr int32_t kCharacterLampIntensity = 12;
constexpr int32_t kCameraLampIntensity = 10;
// The room's own lamp, and the camera's; -1 before a room was lit.
int RoomLamp();
int CameraLamp();
// Before a picture: the camera's lamp moved to the camera, and every
// set-up character (one set up since the room was lit too) under the
// characters' two lamps.  Nothing before the current room entry was lit.
void PlaceCameraLamp();
// The first call of a room entry clears the light table and sets the three
// lamps; later calls in the same entry do nothing.
void LightRoom();
