// The room's lamps: placing the room's, the characters' and the camera's
// lamps once a room entry, and the camera's lamp moved to the camera.
#include "game/world/room_lamps.h"

#include "engine3d/dqx_light.h"
#include "engine3d/dqx_math.h"
#include "engine3d/dqx_obj.h"
#include "game/world/characters.h"
#include "game/missions/dqx_load.h"
#include "game/records/mission_records.h"
#include "platform/step_log.h"

namespace {

Vec3 Offset(const Vec3& base, int32_t x, int32_t y, int32_t z) {
    return {Saturate32(int64_t(base.x) + x), Saturate32(int64_t(base.y) + y), Saturate32(int64_t(base.z) + z)};
}

// The room entry the lamps were last set for; they are set once an entry.
uint32_t g_litEntry = 0;
// The room's lamp, the characters' lamp beside it and the camera's lamp;
// -1 before a room was lit.
int g_roomLamp = -1;
int g_characterLamp = -1;
int g_cameraLamp = -1;

// The characters' two lamps on every part of every set-up character; a
// part already listing a lamp lists it once.
void LightCharacters() {
    if (!CharacterTable) return;
    for (int i = 0; i < kCharacterSlots; ++i) {
        ObjHandle model = CharacterTable[i].model;
        if (!CharacterTable[i].setUp || model <= 0) continue;
        for (ObjHandle part = model; part < model + Get_PartCount(model); ++part)
            for (int lamp : {g_characterLamp, g_cameraLamp}) {
                if (lamp < 0) continue;
                Remove_ObjLight(part, lamp);
                Add_ObjLight(part, lamp);
            }
    }
}

int PointLamp(const Vec3& at, int32_t intensity) {
    Mat3 identity;
    Set_Identity(&identity);
    return Add_Light(&at, &identity, kLightPoint, kLampFull, kLampNone, intensity);
}

// The room's lamp hangs this far above the room's floor (y points down),
// 1300 toward the near wall from the room model's centre.
constexpr int32_t kLampAboveFloor = 918;
constexpr int32_t kLampBack = -1300;
// A room that gives no floor: the lamp this far below the model's origin.
constexpr int32_t kLampBelowOrigin = 300;

// The lamp above the floor wherever the room's model has its origin: a
// model placed higher or lower (its origin at the room's middle rather
// than at its ceiling) must not put the lamp under the floor, where every
// floor face would turn away from it and be shaded black.
Vec3 RoomLampPlace(const RoomRecord& room) {
    Vec3 lamp = Offset(room.modelWorldPos, 0, kLampBelowOrigin, kLampBack);
    if (room.floorGiven) lamp.y = Saturate32(int64_t(room.floorHeight) - kLampAboveFloor);
    return lamp;
}

}  // namespace

void LightRoom() {
    if (!CurrentRoomPtr || RoomEntries == g_litEntry) return;
    LogStep("LightRoom");
    g_litEntry = RoomEntries;
    Clear_Lights();
    const Vec3 lamp = RoomLampPlace(*CurrentRoomPtr);
    g_roomLamp = PointLamp(lamp, kRoomLampIntensity);
    g_characterLamp = PointLamp(lamp, kCharacterLampIntensity);
    Vec3 camera{};
    Get_ObjPos(0, &camera);
    g_cameraLamp = PointLamp(camera, kCameraLampIntensity);
    if (RoomModelHandle > 0 && g_roomLamp >= 0) Add_ObjLight(RoomModelHandle, g_roomLamp);
    LightCharacters();
}

int RoomLamp() {
    return g_roomLamp >= 0 && g_Lights[g_roomLamp].kind == kLightPoint ? g_roomLamp : -1;
}

int CameraLamp() {
    return g_cameraLamp >= 0 && g_Lights[g_cameraLamp].kind == kLightPoint ? g_cameraLamp : -1;
}

void PlaceCameraLamp() {
    if (g_litEntry != RoomEntries || g_cameraLamp < 0 || g_Lights[g_cameraLamp].kind != kLightPoint) return;
    Vec3 camera{};
    if (Get_ObjPos(0, &camera) < 0) return;
    Set_LightPos(g_cameraLamp, &camera);
    LightCharacters();
}
