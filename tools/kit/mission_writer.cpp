// mission.mpl writer: each record laid out field by field at the offsets of
// the game's field tables, pointer words 0, in the order the game reads
// them.
#include "tools/kit/mission_writer.h"

#include "game/records/mission_fields.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/demo_effects.h"
#include "tools/kit/drill_writer.h"
#include "tools/kit/esc_writer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <tuple>
#include <utility>

namespace kit {

namespace {

// One record image of `Size` bytes under construction: each field put at
// its place in the record's field table (game/records/mission_fields.h), by the
// field's width.  A field that would lie past the image's end does not
// compile.
template <size_t Size>
class Image {
public:
    template <size_t At, auto Member>
    void Put(MplU8<At, Member> f, uint8_t v) {
        bytes_[Place(f)] = v;
    }
    template <size_t At, auto Member>
    void Put(MplI16<At, Member> f, int16_t v) {
        Le(Place(f), static_cast<uint16_t>(v), 2);
    }
    template <size_t At, auto Member>
    void Put(MplI32<At, Member> f, int32_t v) {
        Le(Place(f), static_cast<uint32_t>(v), 4);
    }
    // In mission units.
    template <size_t At, auto Member>
    void Position(MplVec<At, Member> f, I3 world) {
        const size_t at = Place(f);
        Le(at, static_cast<uint32_t>(MissionUnits(world.x)), 4);
        Le(at + 4, static_cast<uint32_t>(MissionUnits(world.y)), 4);
        Le(at + 8, static_cast<uint32_t>(MissionUnits(world.z)), 4);
    }
    // False when the text and its NUL do not fit.
    template <size_t At, size_t Width, auto Member>
    bool Text(MplText<At, Width, Member> f, const std::string& text) {
        if (text.size() + 1 > Width) return false;
        std::memcpy(bytes_.data() + Place(f), text.data(), text.size());
        return true;
    }
    // Entry n of an array field.
    template <size_t At, size_t Stride, size_t Count, auto Member>
    void Entry(MplArray<At, Stride, Count, Member>, size_t n, const Image<Stride>& entry) {
        static_assert(At + Stride * Count <= Size, "an array past its record's end");
        if (n >= Count) return;
        std::copy(entry.Bytes().begin(), entry.Bytes().end(), bytes_.begin() + std::ptrdiff_t(At + Stride * n));
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    template <class Field>
    static constexpr size_t Place(Field) {
        static_assert(Field::at + Field::width <= Size, "a field past its record's end");
        return Field::at;
    }
    void Le(size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) bytes_[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    std::vector<uint8_t> bytes_ = std::vector<uint8_t>(Size, 0);
};

bool IsBoxName(const std::string& name) {
    if (name.size() != 3) return false;
    const char* box = "box";
    for (size_t i = 0; i < 3; ++i)
        if ((name[i] | 0x20) != box[i]) return false;
    return true;
}

Image<kMissionRecordBytes> MissionImage(const MissionSpec& s) {
    const MplMissionFields& f = kMplMission;
    Image<kMissionRecordBytes> m;
    m.Put(f.mapLevelCount, int32_t(s.mapLevels.size()));
    m.Put(f.objectCount, int32_t(s.objects.size()));
    m.Put(f.characterDefCount, int32_t(s.characters.size()));
    m.Put(f.record36Count, s.record36Count);
    m.Put(f.roomCount, int32_t(s.rooms.size()));
    m.Put(f.version, s.version);
    m.Put(f.addedDefRoom, s.addedDefRoom);
    m.Put(f.addedDefValue, s.addedDefValue);
    m.Put(f.alliesAppended, s.alliesAppended);
    if (s.version >= 3) m.Put(f.weaponCount, int32_t(s.weapons.size()));
    for (size_t i = 0; i < s.rooms.size(); ++i)
        if (IsBoxName(s.rooms[i].name)) m.Put(f.boxRoom, uint8_t(i));
    return m;
}

Image<kMapLevelBytes> MapLevelImage(const MplMapLevel& l) {
    Image<kMapLevelBytes> r;
    r.Put(kMplMapLevel.x0, MissionUnits(l.x0));
    r.Put(kMplMapLevel.z0, MissionUnits(l.z0));
    r.Put(kMplMapLevel.x1, MissionUnits(l.x1));
    r.Put(kMplMapLevel.z1, MissionUnits(l.z1));
    return r;
}

bool RoomImage(const MplRoom& room, Image<kRoomRecordBytes>* r) {
    const MplRoomFields& f = kMplRoom;
    bool ok =
        r->Text(f.modelName, room.model) && r->Text(f.collisionName, room.collision) && r->Text(f.name, room.name);
    r->Position(f.position, room.position);
    r->Put(f.pointCount, int32_t(room.points.size()));
    r->Put(f.portalCount, int32_t(room.portals.size()));
    r->Put(f.flags, room.flags);
    r->Put(f.isBox, IsBoxName(room.name) ? 1 : 0);
    r->Put(f.hidden, room.hidden);
    r->Put(f.mapLabel, room.mapLabel);
    r->Put(f.mapLevel, room.mapLevel);
    r->Position(f.entryPoint, room.entry);
    r->Position(f.mapOrigin, room.mapOrigin);
    r->Put(f.energyValue, room.energyValue);
    r->Put(f.tendrilCount, room.tendrilCount);
    r->Put(f.placing, room.placing);
    r->Put(f.floorHeight, MissionUnits(room.floorHeight));
    r->Put(f.floorGiven, 1);
    return ok;
}

Image<kRoomPointBytes> PointImage(const MplPoint& p) {
    const MplPointFields& f = kMplPoint;
    Image<kRoomPointBytes> r;
    r.Position(f.position, p.position);
    r.Put(f.radius, MissionUnits(p.radius));
    r.Put(f.sectorMin, p.sectorMin);
    r.Put(f.sectorMax, p.sectorMax);
    r.Put(f.cameraHere, p.cameraHere);
    r.Put(f.sectorActive, p.sectorActive);
    r.Put(f.sectorEnabled, p.sectorEnabled);
    r.Put(f.expectedSide, p.expectedSide);
    r.Put(f.action, p.action);
    r.Put(f.blocked, p.blocked);
    return r;
}

bool PortalImage(const MplPortal& p, Image<kPortalRecordBytes>* r) {
    const MplPortalFields& f = kMplPortal;
    r->Position(f.position, p.position);
    bool ok = r->Text(f.doorObject, p.doorObject) && r->Text(f.name, p.name) && r->Text(f.extraObject, p.extraObject);
    r->Put(f.targetRoom, p.targetRoom);
    r->Put(f.arrivalPortal, p.arrivalPortal);
    r->Put(f.blocked, p.blocked);
    r->Put(f.doorShown, p.doorShown);
    return ok;
}

bool ObjectImage(const MplObject& o, size_t index, Image<kObjectRecordBytes>* r) {
    const MplObjectFields& f = kMplObject;
    r->Position(f.position, o.position);
    bool ok = r->Text(f.name, o.name) && r->Text(f.modelName, o.model) && r->Text(f.pictureName, o.picture);
    r->Put(f.room, o.room);
    r->Put(f.takeable, o.takeable);
    r->Put(f.carriedMark, o.carried);
    r->Put(f.carriedAtStart, o.carried);
    r->Put(f.inInventory, o.inInventory);
    r->Put(f.carryOver, o.carryOver);
    r->Put(f.hidden, o.hidden);
    r->Put(f.staticModel, o.staticModel);
    r->Put(f.active, o.active);
    // As the game sets them when it reads the mission.
    r->Put(f.giveAtSetUp, o.inInventory ? 1 : 0);
    r->Put(f.index, uint8_t(index));
    r->Put(f.takeableCopy, o.takeable);
    return ok;
}

bool AnimImage(const MplAnim& a, Image<kMplDef.anims.stride>* r) {
    const MplAnimEntryFields& f = kMplAnimEntry;
    r->Put(f.first, a.first);
    r->Put(f.last, a.last);
    r->Put(f.third, a.third);
    r->Put(f.step, a.step);
    return r->Text(f.file, a.file);
}

bool DefImage(const MplCharacter& c, bool hero, Image<kCharacterDefBytes>* r) {
    const MplDefFields& f = kMplDef;
    r->Position(f.position, c.position);
    bool ok = r->Text(f.modelName, c.model) && r->Text(f.name, c.name);
    static_assert(std::tuple_size_v<decltype(c.anims)> == kMplDef.anims.count, "one entry a base animation");
    for (size_t n = 0; n < f.anims.count; ++n) {
        Image<kMplDef.anims.stride> entry;
        ok = AnimImage(c.anims[n], &entry) && ok;
        r->Entry(f.anims, n, entry);
    }
    r->Put(f.life, c.life);
    r->Put(f.height, c.height);
    r->Put(f.room, c.room);
    r->Put(f.energy, c.energy);
    r->Put(f.shown, c.shown);
    // As the game sets them when it reads the mission.
    r->Put(f.state, hero ? 1 : 0);
    r->Put(f.flags, c.flags);
    r->Put(f.opacity, 255);
    r->Put(f.active, c.active);
    r->Put(f.maxLife, c.maxLife);
    r->Put(f.weaponIndex, c.weaponIndex);
    r->Put(f.shadow, c.shadow);
    r->Put(f.lockOn, c.lockOn);
    r->Put(f.spindrel, c.spindrel);
    r->Put(f.resetPlace, c.resetPlace);
    r->Put(f.behaviour, c.behaviour);
    r->Put(f.turnSpeed, c.turnSpeed);
    return ok;
}

}  // namespace

int32_t MissionUnits(int32_t world) {
    return static_cast<int32_t>(std::lround(world / 5.0));
}

std::vector<uint8_t> MissionFile(const MissionSpec& s) {
    ByteWriter w;
    auto put = [&w](const auto& image) {
        for (uint8_t b : image.Bytes()) w.U8(b);
    };
    put(MissionImage(s));
    for (const MplMapLevel& l : s.mapLevels) put(MapLevelImage(l));
    bool ok = true;
    for (const MplRoom& room : s.rooms) {
        Image<kRoomRecordBytes> r;
        ok = ok && RoomImage(room, &r);
        put(r);
    }
    for (const MplRoom& room : s.rooms) {
        for (const MplPoint& p : room.points) put(PointImage(p));
        for (const MplPortal& p : room.portals) {
            Image<kPortalRecordBytes> r;
            ok = ok && PortalImage(p, &r);
            put(r);
        }
    }
    for (size_t i = 0; i < s.objects.size(); ++i) {
        Image<kObjectRecordBytes> r;
        ok = ok && ObjectImage(s.objects[i], i, &r);
        put(r);
    }
    for (size_t i = 0; i < s.characters.size(); ++i) {
        Image<kCharacterDefBytes> r;
        ok = ok && DefImage(s.characters[i], i == 0, &r);
        put(r);
    }
    for (int32_t i = 0; i < s.record36Count; ++i) put(Image<kRecord36Bytes>());
    if (s.version >= 3) {
        for (const MplWeapon& weapon : s.weapons) {
            Image<kMissionWeaponBytes> r;
            // Below version 4 the track is not in the file, nor its count.
            if (s.version >= 4) r.Put(kMplWeapon.trackCount, int32_t(weapon.track.size()));
            put(r);
        }
    }
    if (s.version >= 4) {
        for (const MplWeapon& weapon : s.weapons)
            for (const I3& point : weapon.track) {
                Image<kTrackPointBytes> r;
                r.Position(kMplTrackPoint.position, point);
                put(r);
            }
    }
    if (!ok) return {};
    return w.Take();
}

std::vector<MplVariant> MalformedMissionFiles(const MissionSpec& spec) {
    std::vector<MplVariant> out;
    std::vector<uint8_t> good = MissionFile(spec);
    auto patch = [](std::vector<uint8_t> bytes, size_t at, int32_t value) {
        uint32_t u = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(u >> (8 * i));
        return bytes;
    };
    const MplMissionFields& f = kMplMission;
    std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));
    out.push_back({"truncated", cut, false});
    out.push_back({"rooms-minus-1", patch(good, f.roomCount.at, -1), false});
    out.push_back({"rooms-70000", patch(good, f.roomCount.at, 70000), false});
    out.push_back({"defs-70000", patch(good, f.characterDefCount.at, 70000), false});
    size_t room0 = kMissionRecordBytes + kMapLevelBytes * spec.mapLevels.size();
    out.push_back({"points-minus-1", patch(good, room0 + kMplRoom.pointCount.at, -1), false});
    if (spec.version >= 4 && !spec.weapons.empty()) {
        // The first weapon record follows every other record.
        size_t weapons = good.size() - kMissionWeaponBytes * spec.weapons.size();
        for (const MplWeapon& weapon : spec.weapons) weapons -= kTrackPointBytes * weapon.track.size();
        out.push_back({"track-overflow", patch(good, weapons + kMplWeapon.trackCount.at, 0x7fffffff), false});
    }
    MissionSpec old = spec;
    old.version = 2;
    out.push_back({"v2-stray-weapon-count", patch(MissionFile(old), f.weaponCount.at, 3), true});
    return out;
}

namespace {

MplAnim Anim(const char* file, int32_t frames) {
    MplAnim a;
    a.file = std::string(".\\all\\") + file + ".3da";
    a.first = 1;
    a.last = frames;
    a.step = 256 / (frames - 1);
    return a;
}

MplCharacter Hero(I3 at, int32_t room) {
    MplCharacter c;
    c.model = ".\\all\\hero.3dc";
    c.name = "hero";
    c.position = at;
    c.room = room;
    c.life = 100;
    c.maxLife = 100;
    c.shown = 1;
    c.shadow = 1;
    c.anims[0] = Anim("HEROIDLE", 60);
    c.anims[2] = Anim("HEROWALK", 32);
    // Walking back plays the walk's frames last to first, so that its root
    // motion carries the hero backwards at the walk's pace.
    c.anims[3] = Anim("HEROWALK", 32);
    std::swap(c.anims[3].first, c.anims[3].last);
    c.anims[4] = Anim("HERORUN", 20);
    c.anims[7] = Anim("HEROHIT", 20);
    c.anims[8] = Anim("HEROPUT", 40);
    c.anims[9] = Anim("HEROTAKE", 40);
    c.anims[10] = Anim("HEROACT", 30);
    // Left Alt with Left asks entry 19, with Right entry 18: each steps to
    // the side of its turn key.
    c.anims[18] = Anim("HEROSTEPR", kHeroSideStepFrames);
    c.anims[19] = Anim("HEROSTEPL", kHeroSideStepFrames);
    // Its own death, one of the three it may fall by (the other two are
    // the entries every mission gives it).
    c.anims[22] = Anim("HERODIE", 50);
    return c;
}

MplCharacter Guard(I3 at, int32_t room) {
    MplCharacter c;
    c.model = ".\\all\\guard.3dc";
    c.name = "guard";
    c.position = at;
    c.room = room;
    c.life = 100;
    c.maxLife = 100;
    c.shown = 1;
    c.anims[0] = Anim("GUARDIDLE", 60);
    c.anims[2] = Anim("GUARDWALK", 32);
    c.anims[5] = Anim("GUARDWAIT", 40);
    c.anims[6] = Anim("GUARDSHOT", 30);
    c.anims[7] = Anim("GUARDHIT", 20);
    c.anims[22] = Anim("GUARDDIE", 40);
    return c;
}

// The room box of the kit's shapes spans -2000..2000 in x and z, its floor
// at y 1218; portals sit on the near (z -2000) and far (z 2000) walls.
constexpr int32_t kFloor = kRoomFloor;
const I3 kFarDoor{0, 800, 2000};
const I3 kNearDoor{0, 800, -2000};
// A portal's record stands where a character comes in through it (the
// door it opens is its part in the room model, on the wall): on the
// doorway's axis, this far into the room, so that the follow camera finds
// room behind a hero who enters facing the room.
constexpr int32_t kArrivalDepth = 600;
const I3 kFarArrival{kFarDoor.x, kFarDoor.y, kFarDoor.z - kArrivalDepth};
const I3 kNearArrival{kNearDoor.x, kNearDoor.y, kNearDoor.z + kArrivalDepth};
// Mission 7's portal parts: on the floor at the end of a passage 600 deep
// behind the portal's doorway, so that a spindrel leaving the hero's room
// walks through the doorway to its exit point (495 beyond the portal) and
// out of sight, while the hero, held by the passage's walls, uses the door
// drawn at its end.  The portals have no door objects: a spindrel's exit
// point lies beyond a portal's door, where no wall may stand.
constexpr int32_t kPassageDepth = 600;
const I3 kFarDoorPart{0, kFloor, 2000 + kPassageDepth};
const I3 kNearDoorPart{0, kFloor, -2000 - kPassageDepth};
// The door drawn at a passage's end: the hall door's size, just before the
// end wall.
constexpr int32_t kDoorHalfWidth = 300, kDoorHeight = 1000, kDoorBeforeWall = 40;

RoomPane PassageDoor(const I3& part) {
    const int32_t z = part.z > 0 ? part.z - kDoorBeforeWall : part.z + kDoorBeforeWall;
    const int32_t x0 = part.x - kDoorHalfWidth, x1 = part.x + kDoorHalfWidth, top = part.y - kDoorHeight;
    return {3, "wall", {{{x0, top, z}, {x1, top, z}, {x1, part.y, z}, {x0, part.y, z}}}};
}

MplPortal Portal(const std::string& name, I3 at, int32_t target, int32_t arrival, const std::string& door) {
    MplPortal p;
    p.name = name;
    p.position = at;
    p.targetRoom = target;
    p.arrivalPortal = arrival;
    p.doorObject = door;
    p.doorShown = door.empty() ? 0 : 1;
    return p;
}

// A point's height is where the point camera stands on it: 518 units
// above the floor.
constexpr int32_t kCameraHeight = 700;

std::vector<MplPoint> RoomPoints(int count) {
    std::vector<MplPoint> points;
    for (int i = 0; i < count; ++i) points.push_back({{0, kCameraHeight, -1200 + 1200 * i}, 600});
    return points;
}

MplRoom Room(const std::string& mission, int number, const std::string& name) {
    MplRoom r;
    std::string base = ".\\" + mission + "\\room" + std::to_string(number);
    r.model = base + ".3dc";
    r.collision = base + "c.3dc";
    r.name = name;
    return r;
}

// Mission 7's room shapes: a chain of box rooms, each with a portal on the
// far wall to the next and one on the near wall back.
RoomShape ChainRoom(int which, int count) {
    RoomShape room;
    const std::string name = "door" + std::to_string(which);
    if (which > 1) room.portals.push_back({name + std::to_string(which - 1), kNearDoorPart});
    if (which < count) room.portals.push_back({name + std::to_string(which + 1), kFarDoorPart});
    for (const auto& portal : room.portals) room.panes.push_back(PassageDoor(portal.second));
    return room;
}

constexpr int kMission7Rooms = 3;
// Mission 7's room models are placed this low (y points down), their
// shapes drawn as high, so that the room centre, where the tendrils grow
// on the canopy, lies about the height of the hero's hand (160 above the
// floor), in the line of its shots.  A multiple of 5: the mission file
// holds positions in fifths.
constexpr int32_t kCentreHeight = 1060;
static_assert(kCentreHeight % 5 == 0 && kFloor - kCentreHeight > 150 && kFloor - kCentreHeight < 170);

// A room shape as drawn by a model placed at kCentreHeight.
RoomShape Lifted(RoomShape room) {
    room.min.y -= kCentreHeight;
    room.max.y -= kCentreHeight;
    for (auto& portal : room.portals) portal.second.y -= kCentreHeight;
    for (RoomPane& pane : room.panes)
        for (I3& corner : pane.corners) corner.y -= kCentreHeight;
    return room;
}

}  // namespace

MissionSpec DemoMission22() {
    MissionSpec s;
    s.version = 4;
    s.mapLevels = {{-2000, -2000, 2000, 2000}};
    MplRoom hall = Room("ms22", 1, "Hall");
    hall.energyValue = 40;
    hall.points = RoomPoints(3);
    // The room's start: the camera stands back in the near left corner,
    // from where it sees the hero and, beyond, the guard.
    hall.points[0].position = {-400, kCameraHeight, -1850};
    hall.portals = {Portal("door12", kFarArrival, 1, 1, ".\\ms22\\door.3dc")};
    MplRoom crypt = Room("ms22", 2, "Crypt");
    crypt.energyValue = 60;
    crypt.points = RoomPoints(2);
    crypt.portals = {Portal("door21", kNearArrival, 0, 1, ".\\ms22\\door.3dc")};
    s.rooms = {hall, crypt};
    MplObject key;
    key.name = "key";
    key.model = ".\\ms22\\key.3dc";
    key.picture = ".\\ms22\\key.png";
    // Beside the hero's way from its start to the door.
    key.position = {-250, kFloor, 300};
    key.takeable = 1;
    // The blaster lies in the hall's near right corner, behind the start
    // camera and out of the hero's way to the door.
    MplObject blaster;
    blaster.name = "PKBLASTER";
    blaster.model = ".\\all\\pkbl.3dc";
    blaster.position = {1700, kFloor, -1800};
    blaster.takeable = 1;
    s.objects = {key, blaster};
    // Both stand in the first room when the mission begins, as in the
    // demo view of the kit's shapes.
    s.characters = {Hero({150, kFloor, -800}, 0), Guard({700, kFloor, 600}, 0)};
    s.weapons = {MplWeapon{}};
    return s;
}

MissionSpec DemoMission7() {
    MissionSpec s;
    s.version = 4;
    // The map picture's bounds: 160 pixels of 125 units each way.
    s.mapLevels = {{-10000, -10000, 10000, 10000}};
    // A grenade and a barrier at the gate, on either side of the hero.
    MplObject grenade;
    grenade.name = "GRENADE0";
    grenade.model = ".\\all\\gren.3dc";
    grenade.position = {-800, kFloor, -600};
    grenade.picture = ".\\ms7\\gren.png";
    grenade.takeable = 1;
    MplObject barrier = grenade;
    barrier.name = "BARRIEREH0";
    barrier.model = ".\\all\\barr.3dc";
    barrier.picture = ".\\ms7\\barr.png";
    barrier.position = {800, kFloor, -600};
    s.objects = {grenade, barrier};
    const char* names[kMission7Rooms] = {"Gate", "Nave", "Vault"};
    for (int i = 1; i <= kMission7Rooms; ++i) {
        MplRoom r = Room("ms7", i, names[i - 1]);
        // The rooms are modelled each about their own origin: the map lays
        // each origin at the middle of the room's part of the map.  The
        // label stands by the left wall in the far half, clear of the hero,
        // who enters each room by its near door.
        r.mapLabel = i;
        r.mapOrigin = DemoMapRoomCentre(i, 0);
        r.entry = {-1900, kFloor, 700};
        r.energyValue = 25 * i;
        r.position = {0, kCentreHeight, 0};
        // The lifted shape's floor, where its model is placed.
        r.floorHeight = kCentreHeight + Lifted(ChainRoom(i, kMission7Rooms)).max.y;
        r.points = RoomPoints(3);
        if (i > 1)
            r.portals.push_back(
                Portal("door" + std::to_string(i) + std::to_string(i - 1), kNearArrival, i - 2, i - 1 == 1 ? 1 : 2, ""));
        if (i < kMission7Rooms)
            r.portals.push_back(Portal("door" + std::to_string(i) + std::to_string(i + 1), kFarArrival, i, 1, ""));
        // The nave holds two tendrils when the mission opens, before the
        // enemy manager grows any.
        if (i == 2) r.tendrilCount = 2;
        s.rooms.push_back(r);
    }
    // The spindrel "drifter" (the guard's model) starts in the vault,
    // active, so that it roams while the hero is elsewhere.
    MplCharacter drifter = Guard({-500, kFloor, 500}, 2);
    drifter.name = "drifter";
    drifter.active = 1;
    // The guard starts facing a quarter turn from the x axis (toward +z)
    // and turns from there at the enemy manager's bounded rate; the camera
    // and the enemies may lock on it from the start.
    MplCharacter guard = Guard({500, kFloor, 800}, 1);
    guard.turnSpeed = 1024;
    guard.lockOn = 1;
    // The hero starts in the gate's near half, looking at its canopy: a
    // start x of 0 would mean the room's centre (where the tendrils grow),
    // so it stands a unit aside.
    s.characters = {Hero({5, kFloor, -1200}, 0), guard, drifter};
    // The guard's patrol track: four corners of the room, walked in turn.
    s.weapons = {MplWeapon{{{-1000, kFloor, -500}, {1000, kFloor, -500}, {1000, kFloor, 1000}, {-1000, kFloor, 1000}}}};
    return s;
}

std::vector<NamedFile> DemoMissionFiles() {
    std::vector<NamedFile> files = {
        {".\\ms22\\mission.mpl", MissionFile(DemoMission22())},
        {".\\ms7\\mission.mpl", MissionFile(DemoMission7())},
        {".\\ms22\\key.png", DemoKeyPictureFile()},
        {".\\ms7\\gren.png", DemoGrenadePictureFile()},
        {".\\ms7\\barr.png", DemoBarrierPictureFile()},
        {".\\ms7\\l1\\velmark.png", DemoVelmarkPictureFile()},
        {".\\ms7\\l1\\map.png", DemoRoomMapPictureFile()},
        {".\\ms7\\wall.3DM", WallTexture()},
        {".\\ms7\\floor.3DM", FloorTexture()},
    };
    for (NamedFile& f : DemoScriptFiles()) files.push_back(std::move(f));
    for (int i = 1; i <= kMission7Rooms; ++i) {
        RoomShape room = ChainRoom(i, kMission7Rooms);
        std::string base = ".\\ms7\\room" + std::to_string(i);
        files.push_back({base + ".3dc", BuildObject(BoxRoom(Lifted(room)), nullptr)});
        // The tendrils grow on a canopy in the middle of each room; the
        // walls and passages are closed as drawn: a portal is passed by
        // the door drawn at its passage's end.
        files.push_back(
            {base + "c.3dc", BuildCollision(WithCanopy(RoomCollision(room), kCanopyRadius, kCentreHeight), nullptr)});
    }
    return files;
}

}  // namespace kit
