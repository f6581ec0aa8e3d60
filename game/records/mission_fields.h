// The field tables of mission.mpl's records: for every field the game names
// in a record's file image, the byte it starts at, its width and the
// record's member that holds it.  The images are little-endian; bytes no
// field names are carried unchanged in the record's image.  The game's
// reader and writer (dqx_mpl.cpp), the save games' checks (dqx_save.cpp)
// and the data kit's mission writer all take their offsets from here.
// Layout only, no logic: each field is a type, so that a reader or writer
// picks its operation by the field's width and checks when compiled that
// the field lies within its record and is as wide as its member.
#pragma once

#include "game/records/mission_records.h"

#include <cstddef>

// `Width` bytes from byte `At` of a record's image, held by `Member` (a
// pointer to the record's member).
template <size_t At, size_t Width, auto Member>
struct MplField {
    static constexpr size_t at = At;
    static constexpr size_t width = Width;
    static constexpr auto member = Member;
};
template <size_t At, auto Member>
using MplU8 = MplField<At, 1, Member>;
template <size_t At, auto Member>
using MplI16 = MplField<At, 2, Member>;
template <size_t At, auto Member>
using MplI32 = MplField<At, 4, Member>;
// A position: x, y, z, three 32-bit words.
template <size_t At, auto Member>
using MplVec = MplField<At, 12, Member>;
// A text and its NUL within `Width` bytes.
template <size_t At, size_t Width, auto Member>
using MplText = MplField<At, Width, Member>;

// A pointer word: never read, written 0 (the pointers are rebuilt when a
// mission is read).
template <size_t At>
struct MplPointer {
    static constexpr size_t at = At;
    static constexpr size_t width = 4;
};

// `Count` entries of `Stride` bytes from byte `At`, held by the array
// `Member`; each entry is laid out by its own table.
template <size_t At, size_t Stride, size_t Count, auto Member>
struct MplArray {
    static constexpr size_t at = At;
    static constexpr size_t stride = Stride;
    static constexpr size_t count = Count;
    static constexpr auto member = Member;
};

// The mission record, first in the file.
struct MplMissionFields {
    MplI32<0, &MissionRecord::mapLevelCount> mapLevelCount;
    MplI32<4, &MissionRecord::objectCount> objectCount;
    MplPointer<8> objects;
    MplI32<12, &MissionRecord::characterDefCount> characterDefCount;
    MplPointer<16> characterDefs;
    MplI32<20, &MissionRecord::record36Count> record36Count;
    MplPointer<24> records36;
    MplI32<28, &MissionRecord::roomCount> roomCount;
    MplPointer<32> rooms;
    MplPointer<36> mapLevels;
    MplU8<40, &MissionRecord::version> version;
    MplU8<41, &MissionRecord::addedDefRoom> addedDefRoom;
    MplU8<42, &MissionRecord::addedDefValue> addedDefValue;
    MplI32<44, &MissionRecord::weaponCount> weaponCount;
    MplPointer<48> weapons;
    MplPointer<52> roomNames;
    MplU8<56, &MissionRecord::alliesAppended> alliesAppended;
    MplU8<57, &MissionRecord::boxRoom> boxRoom;
};

struct MplMapLevelFields {
    MplI32<64, &MapLevelRecord::x0> x0;
    MplI32<68, &MapLevelRecord::z0> z0;
    MplI32<72, &MapLevelRecord::x1> x1;
    MplI32<76, &MapLevelRecord::z1> z1;
};

struct MplRoomFields {
    MplText<0, 32, &RoomRecord::modelName> modelName;
    MplText<32, 32, &RoomRecord::collisionName> collisionName;
    MplText<64, 64, &RoomRecord::name> name;
    MplVec<128, &RoomRecord::position> position;
    MplI32<140, &RoomRecord::pointCount> pointCount;
    MplPointer<144> points;
    MplI32<148, &RoomRecord::portalCount> portalCount;
    MplPointer<152> portals;
    MplU8<157, &RoomRecord::flags> flags;
    MplU8<158, &RoomRecord::isBox> isBox;
    MplU8<159, &RoomRecord::hidden> hidden;
    MplI32<160, &RoomRecord::mapLabel> mapLabel;
    MplI32<168, &RoomRecord::mapLevel> mapLevel;
    MplVec<172, &RoomRecord::entryPoint> entryPoint;
    MplPointer<188> neighbours;
    MplVec<192, &RoomRecord::modelWorldPos> modelWorldPos;
    MplI32<248, &RoomRecord::energyValue> energyValue;
    MplI32<252, &RoomRecord::tendrilCount> tendrilCount;
    MplU8<256, &RoomRecord::placing> placing;
    MplI32<260, &RoomRecord::floorHeight> floorHeight;
    MplU8<264, &RoomRecord::floorGiven> floorGiven;
    MplVec<268, &RoomRecord::mapOrigin> mapOrigin;
};

struct MplPointFields {
    MplVec<0, &RoomPoint::position> position;
    MplI32<12, &RoomPoint::radius> radius;
    MplI32<16, &RoomPoint::sectorMin> sectorMin;
    MplI32<20, &RoomPoint::sectorMax> sectorMax;
    MplU8<24, &RoomPoint::cameraHere> cameraHere;
    MplU8<25, &RoomPoint::sectorActive> sectorActive;
    MplU8<26, &RoomPoint::sectorEnabled> sectorEnabled;
    MplU8<27, &RoomPoint::expectedSide> expectedSide;
    MplU8<28, &RoomPoint::action> action;
    MplU8<29, &RoomPoint::blocked> blocked;
};

struct MplPortalFields {
    MplVec<0, &PortalRecord::position> position;
    MplText<12, 32, &PortalRecord::doorObject> doorObject;
    MplText<44, 32, &PortalRecord::name> name;
    MplText<76, 32, &PortalRecord::extraObject> extraObject;
    MplI32<212, &PortalRecord::targetRoom> targetRoom;
    MplI32<228, &PortalRecord::arrivalPortal> arrivalPortal;
    MplU8<232, &PortalRecord::blocked> blocked;
    MplU8<234, &PortalRecord::doorShown> doorShown;
};

struct MplObjectFields {
    MplVec<0, &ObjectRecord::position> position;
    MplText<12, 32, &ObjectRecord::name> name;
    MplText<44, 32, &ObjectRecord::modelName> modelName;
    MplText<76, 32, &ObjectRecord::pictureName> pictureName;
    MplI32<284, &ObjectRecord::room> room;
    MplU8<292, &ObjectRecord::takeable> takeable;
    MplU8<304, &ObjectRecord::giveAtSetUp> giveAtSetUp;
    MplU8<305, &ObjectRecord::carriedMark> carriedMark;
    MplU8<307, &ObjectRecord::carriedAtStart> carriedAtStart;
    MplU8<308, &ObjectRecord::index> index;
    MplU8<310, &ObjectRecord::inInventory> inInventory;
    MplU8<311, &ObjectRecord::roomCopy> roomCopy;
    MplU8<312, &ObjectRecord::takeableCopy> takeableCopy;
    MplU8<313, &ObjectRecord::carryOver> carryOver;
    MplU8<314, &ObjectRecord::hidden> hidden;
    MplU8<315, &ObjectRecord::staticModel> staticModel;
    MplU8<316, &ObjectRecord::consumed> consumed;
    MplU8<317, &ObjectRecord::active> active;
};

// One entry of a definition's animations, from the entry's start.
struct MplAnimEntryFields {
    MplText<0, 36, &CharacterAnimEntry::file> file;
    MplI32<36, &CharacterAnimEntry::first> first;
    MplI32<40, &CharacterAnimEntry::last> last;
    MplI32<44, &CharacterAnimEntry::third> third;
    MplI32<48, &CharacterAnimEntry::step> step;
};

struct MplDefFields {
    MplVec<0, &CharacterDef::position> position;
    MplText<12, 32, &CharacterDef::modelName> modelName;
    MplText<44, 32, &CharacterDef::name> name;
    MplArray<76, 52, kCharacterAnimEntries, &CharacterDef::anims> anims;
    MplI32<2092, &CharacterDef::life> life;
    MplI32<2096, &CharacterDef::height> height;
    MplI32<2100, &CharacterDef::room> room;
    MplI32<2104, &CharacterDef::energy> energy;
    MplU8<2112, &CharacterDef::shown> shown;
    MplU8<2114, &CharacterDef::movedIn> movedIn;
    MplU8<2116, &CharacterDef::addedValue> addedValue;
    MplI32<2128, &CharacterDef::energyReserve> energyReserve;
    MplU8<2188, &CharacterDef::state> state;
    MplU8<2189, &CharacterDef::flags> flags;
    MplU8<2190, &CharacterDef::opacity> opacity;
    MplU8<2191, &CharacterDef::active> active;
    MplI16<2194, &CharacterDef::maxLife> maxLife;
    MplU8<2197, &CharacterDef::dying> dying;
    MplU8<2198, &CharacterDef::immunity> immunity;
    MplU8<2200, &CharacterDef::weaponIndex> weaponIndex;
    MplU8<2201, &CharacterDef::shadow> shadow;
    MplU8<2202, &CharacterDef::lockOn> lockOn;
    MplU8<2203, &CharacterDef::placement> placement;
    MplU8<2204, &CharacterDef::spindrel> spindrel;
    MplU8<2205, &CharacterDef::resetPlace> resetPlace;
    MplU8<2206, &CharacterDef::behaviour> behaviour;
    MplI32<2208, &CharacterDef::turnSpeed> turnSpeed;
};

// A weapon record; its track's points follow all the weapon records.
struct MplWeaponFields {
    MplI32<0, &MissionWeaponRecord::trackCount> trackCount;
    MplPointer<4> track;
};

struct MplTrackPointFields {
    MplVec<0, &TrackPoint::position> position;
};

inline constexpr MplMissionFields kMplMission{};
inline constexpr MplMapLevelFields kMplMapLevel{};
inline constexpr MplRoomFields kMplRoom{};
inline constexpr MplPointFields kMplPoint{};
inline constexpr MplPortalFields kMplPortal{};
inline constexpr MplObjectFields kMplObject{};
inline constexpr MplAnimEntryFields kMplAnimEntry{};
inline constexpr MplDefFields kMplDef{};
inline constexpr MplWeaponFields kMplWeapon{};
inline constexpr MplTrackPointFields kMplTrackPoint{};
