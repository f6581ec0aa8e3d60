// mission.mpl: reading the mission records field by field from their file
// images, freeing them, appending definitions at run time, and encoding the
// records back into the file layout for the save games.
#include "game/missions/dqx_mpl.h"

#include "game/frontend/dqx_subtitles.h"
#include "game/records/mission_fields.h"
#include "platform/errors.h"
#include "platform/memory.h"

#include <algorithm>
#include <cctype>
#include <concepts>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

MapLevelRecord* CurrentMapLevelPtr = nullptr;

namespace {

// The path named by the "no mpl" error of the read in progress.
const char* g_mplPath = "";

// The largest block the MemoryManager hands out.
constexpr uint64_t kMaxBlock = std::numeric_limits<uint32_t>::max();
// Bytes read at once while checking that a count's records are there.
constexpr size_t kReadChunk = 1 << 16;

// ---------------------------------------------------------------------------
// Little-endian values of a record image
// ---------------------------------------------------------------------------

int32_t Get32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void Put32(uint8_t* p, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void Read(const uint8_t* p, uint8_t& v) {
    v = p[0];
}
void Read(const uint8_t* p, int16_t& v) {
    v = static_cast<int16_t>(uint16_t(p[0] | p[1] << 8));
}
void Read(const uint8_t* p, int32_t& v) {
    v = Get32(p);
}
void Read(const uint8_t* p, Vec3& v) {
    v = {Get32(p), Get32(p + 4), Get32(p + 8)};
}
// Into a buffer of the field's width, always NUL-ended.
template <size_t Width>
void Read(const uint8_t* p, char (&text)[Width]) {
    size_t n = 0;
    while (n + 1 < Width && p[n] != 0) {
        text[n] = static_cast<char>(p[n]);
        ++n;
    }
    std::memset(text + n, 0, Width - n);
}

void Write(uint8_t* p, uint8_t v) {
    p[0] = v;
}
void Write(uint8_t* p, int16_t v) {
    const uint16_t u = static_cast<uint16_t>(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
}
void Write(uint8_t* p, int32_t v) {
    Put32(p, v);
}
void Write(uint8_t* p, const Vec3& v) {
    Put32(p, v.x);
    Put32(p + 4, v.y);
    Put32(p + 8, v.z);
}
// The text and its NUL; the bytes after the NUL keep what the image held.
template <size_t Width>
void Write(uint8_t* p, const char (&text)[Width]) {
    const size_t n = strnlen(text, Width - 1);
    std::memcpy(p, text, n);
    p[n] = 0;
}

// ---------------------------------------------------------------------------
// A record and its image of `Bytes` bytes, field by field through the
// record's table: the reader fills the record's members from the image,
// the writer puts them over it (the bytes no field names stay as they are).
// A field past the image's end, a field whose width is not its member's,
// or a table with a field left out does not compile.
// ---------------------------------------------------------------------------

template <size_t Bytes, class Image>
class ImageFields {
public:
    explicit ImageFields(Image* image) : image_(image) {}

    template <class R, class Table, class... Fields>
    void operator()(R& record, const Table&, Fields... fields) const {
        // Each field of a table is an empty member: one byte of the table.
        static_assert(sizeof(Table) == sizeof...(Fields), "a field of the table is not visited");
        (Field(record, fields), ...);
    }

private:
    template <class R, size_t At, size_t Width, auto Member>
    void Field(R& record, MplField<At, Width, Member>) const {
        auto& value = record.*Member;
        static_assert(sizeof value == Width, "a field as wide as its member");
        if constexpr (std::is_const_v<Image>) {
            Read(Place<At, Width>(), value);
        } else {
            Write(Place<At, Width>(), value);
        }
    }
    template <class R, size_t At>
    void Field(R&, MplPointer<At>) const {
        [[maybe_unused]] Image* word = Place<At, 4>();
        if constexpr (!std::is_const_v<Image>) Put32(word, 0);
    }
    template <class R, size_t At, size_t Stride, size_t Count, auto Member>
    void Field(R& record, MplArray<At, Stride, Count, Member>) const {
        static_assert(At + Stride * Count <= Bytes, "an array past its record's end");
        auto& entries = record.*Member;
        static_assert(std::extent_v<std::remove_reference_t<decltype(entries)>> == Count, "an array of its count");
        for (size_t n = 0; n < Count; ++n) {
            ImageFields<Stride, Image> entry(image_ + At + Stride * n);
            VisitFields(entry, entries[n]);
        }
    }
    template <size_t At, size_t Width>
    Image* Place() const {
        static_assert(At + Width <= Bytes, "a field past its record's end");
        return image_ + At;
    }

    Image* image_;
};

template <size_t Bytes>
using ImageReader = ImageFields<Bytes, const uint8_t>;
template <size_t Bytes>
using ImageWriter = ImageFields<Bytes, uint8_t>;

// ---------------------------------------------------------------------------
// The fields of each record: one visit reads them (the reader fills the
// record) and writes them (the writer takes a const record).
// ---------------------------------------------------------------------------

template <class T, class Record>
concept RecordOf = std::same_as<std::remove_const_t<T>, Record>;

template <class IO, RecordOf<MissionRecord> M>
void VisitFields(IO& io, M& m) {
    const MplMissionFields& f = kMplMission;
    io(m, f, f.mapLevelCount, f.objectCount, f.objects, f.characterDefCount, f.characterDefs, f.record36Count,
       f.records36, f.roomCount, f.rooms, f.mapLevels, f.version, f.addedDefRoom, f.addedDefValue, f.weaponCount,
       f.weapons, f.roomNames, f.alliesAppended, f.boxRoom);
}

template <class IO, RecordOf<MapLevelRecord> L>
void VisitFields(IO& io, L& l) {
    const MplMapLevelFields& f = kMplMapLevel;
    io(l, f, f.x0, f.z0, f.x1, f.z1);
}

template <class IO, RecordOf<RoomRecord> R>
void VisitFields(IO& io, R& r) {
    const MplRoomFields& f = kMplRoom;
    io(r, f, f.modelName, f.collisionName, f.name, f.position, f.pointCount, f.points, f.portalCount, f.portals,
       f.flags, f.isBox, f.hidden, f.mapLabel, f.mapLevel, f.entryPoint, f.neighbours, f.modelWorldPos,
       f.energyValue, f.tendrilCount, f.placing, f.floorHeight, f.floorGiven, f.mapOrigin);
}

template <class IO, RecordOf<RoomPoint> P>
void VisitFields(IO& io, P& p) {
    const MplPointFields& f = kMplPoint;
    io(p, f, f.position, f.radius, f.sectorMin, f.sectorMax, f.cameraHere, f.sectorActive, f.sectorEnabled,
       f.expectedSide, f.action, f.blocked);
}

template <class IO, RecordOf<PortalRecord> P>
void VisitFields(IO& io, P& p) {
    const MplPortalFields& f = kMplPortal;
    io(p, f, f.position, f.doorObject, f.name, f.extraObject, f.targetRoom, f.arrivalPortal, f.blocked,
       f.doorShown);
}

template <class IO, RecordOf<ObjectRecord> O>
void VisitFields(IO& io, O& o) {
    const MplObjectFields& f = kMplObject;
    io(o, f, f.position, f.name, f.modelName, f.pictureName, f.room, f.takeable, f.giveAtSetUp, f.carriedMark,
       f.carriedAtStart, f.index, f.inInventory, f.roomCopy, f.takeableCopy, f.carryOver, f.hidden, f.staticModel,
       f.consumed, f.active);
}

template <class IO, RecordOf<CharacterAnimEntry> E>
void VisitFields(IO& io, E& e) {
    const MplAnimEntryFields& f = kMplAnimEntry;
    io(e, f, f.file, f.first, f.last, f.third, f.step);
}

template <class IO, RecordOf<CharacterDef> D>
void VisitFields(IO& io, D& d) {
    const MplDefFields& f = kMplDef;
    io(d, f, f.position, f.modelName, f.name, f.anims, f.life, f.height, f.room, f.energy, f.shown, f.movedIn,
       f.addedValue, f.energyReserve, f.state, f.flags, f.opacity, f.active, f.maxLife, f.dying, f.immunity,
       f.weaponIndex, f.shadow, f.lockOn, f.placement, f.spindrel, f.resetPlace, f.behaviour, f.turnSpeed);
}

template <class IO, RecordOf<MissionWeaponRecord> W>
void VisitFields(IO& io, W& w) {
    const MplWeaponFields& f = kMplWeapon;
    io(w, f, f.trackCount, f.track);
}

template <class IO, RecordOf<TrackPoint> T>
void VisitFields(IO& io, T& t) {
    const MplTrackPointFields& f = kMplTrackPoint;
    io(t, f, f.position);
}

// No field of the 36-byte records is named: their images travel as read.
template <class IO, RecordOf<Record36> R>
void VisitFields(IO&, R&) {}

// The named fields from the record's image.
template <class R>
void Decode(R* record) {
    ImageReader<sizeof R::image> io(record->image);
    VisitFields(io, *record);
}

// The record's image with its named fields encoded over it, at `out`.
template <class R>
void Encode(const R& record, uint8_t* out) {
    std::memcpy(out, record.image, sizeof R::image);
    ImageWriter<sizeof R::image> io(out);
    VisitFields(io, record);
}

bool SameNameNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
        if (*a == 0) return true;
    }
}

void DecodeMission(MissionRecord* m) {
    Decode(m);
    // Below version 3 the file has no weapon records: whatever the count's
    // word holds is not a count.
    if (m->version < 3) m->weaponCount = 0;
    m->alliesAppended = m->alliesAppended != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

[[noreturn]] void NoMpl() {
    FreeMissionRecords();
    FatalError("dqx_load.c:%s:no mpl", g_mplPath);
}

// Reads exactly `bytes` bytes, in chunks so that a count larger than the
// file is found out before anything is allocated for it.
void ReadExactly(FileHandle file, uint64_t bytes, std::vector<uint8_t>* out) {
    out->clear();
    while (out->size() < bytes) {
        size_t want = size_t(std::min<uint64_t>(kReadChunk, bytes - out->size()));
        size_t at = out->size();
        out->resize(at + want);
        if (FileReadBytes(CurrentFileTable, file, out->data() + at, want) != want) NoMpl();
    }
}

template <class T>
T* ReadRecords(size_t fileBytes, int32_t count, int32_t* capacity, FileHandle file) {
    return static_cast<T*>(ReadMplArray(int32_t(fileBytes), count, capacity, file, sizeof(T), offsetof(T, image)));
}

template <class T>
void ScaleAll(T* records, int32_t count, int restoring) {
    if (restoring) return;
    for (int32_t i = 0; i < count; ++i) ScaleMplPosition(&records[i].position);
}

void ReadRooms(MissionRecord* m, FileHandle file, int restoring) {
    m->roomCapacity = kRoomCapacity;
    m->rooms = ReadRecords<RoomRecord>(kRoomRecordBytes, m->roomCount, &m->roomCapacity, file);
    for (int32_t i = 0; i < m->roomCount; ++i) Decode(&m->rooms[i]);
    uint64_t tableBytes = (uint64_t(m->roomCount) + 1) * sizeof(char*);
    m->roomNames = static_cast<char**>(MemoryManager.Alloc(uint32_t(tableBytes)));
    m->boxRoom = 0;
    for (int32_t i = 0; i < m->roomCount; ++i) {
        RoomRecord& r = m->rooms[i];
        m->roomNames[i] = r.name;
        if (SameNameNoCase(r.name, "Box")) {
            r.isBox = 1;
            m->boxRoom = uint8_t(i);
        }
        if (!restoring) {
            ScaleMplPosition(&r.position);
            ScaleMplPosition(&r.entryPoint);
            ScaleMplPosition(&r.mapOrigin);
            r.floorHeight = ScaleMplValue(r.floorHeight);
        }
        r.pointCapacity = kRoomPointCapacity;
        r.points = ReadRecords<RoomPoint>(kRoomPointBytes, r.pointCount, &r.pointCapacity, file);
        for (int32_t p = 0; p < r.pointCount; ++p) {
            Decode(&r.points[p]);
            if (!restoring) {
                ScaleMplPosition(&r.points[p].position);
                r.points[p].radius = ScaleMplValue(r.points[p].radius);
            }
        }
        r.portalCapacity = kPortalCapacity;
        r.portals = ReadRecords<PortalRecord>(kPortalRecordBytes, r.portalCount, &r.portalCapacity, file);
        for (int32_t p = 0; p < r.portalCount; ++p) Decode(&r.portals[p]);
        ScaleAll(r.portals, r.portalCount, restoring);
    }
}

void ReadObjects(MissionRecord* m, FileHandle file, int restoring) {
    m->objectCapacity = kObjectCapacity;
    m->objects = ReadRecords<ObjectRecord>(kObjectRecordBytes, m->objectCount, &m->objectCapacity, file);
    for (int32_t i = 0; i < m->objectCount; ++i) {
        ObjectRecord& o = m->objects[i];
        Decode(&o);
        o.index = uint8_t(i);
        // A save game's records hold these bytes as the game left them (an
        // object taken since is no longer takeable, one given no longer
        // waits to be given).
        if (restoring) continue;
        if (o.inInventory) o.giveAtSetUp = 1;
        o.takeableCopy = o.takeable;
    }
    ScaleAll(m->objects, m->objectCount, restoring);
}

void ReadDefinitions(MissionRecord* m, FileHandle file, int restoring) {
    // Room for eight definitions added at run time.
    if (m->characterDefCount < 0 || m->characterDefCount > std::numeric_limits<int32_t>::max() - kAddedDefCapacity)
        NoMpl();
    m->characterDefCapacity = m->characterDefCount + kAddedDefCapacity;
    m->characterDefs = ReadRecords<CharacterDef>(kCharacterDefBytes, m->characterDefCount, &m->characterDefCapacity, file);
    for (int32_t i = 0; i < m->characterDefCount; ++i) {
        CharacterDef& d = m->characterDefs[i];
        Decode(&d);
        d.opacity = 255;
    }
    if (m->characterDefCount > 0) m->characterDefs[0].state = 1;
    ScaleAll(m->characterDefs, m->characterDefCount, restoring);
}

void ReadWeapons(MissionRecord* m, FileHandle file, int restoring) {
    m->weaponCapacity = kMissionWeaponCapacity;
    if (m->version < 3) {
        // An empty block of 32 records.
        m->weaponCount = 0;
        m->weapons = static_cast<MissionWeaponRecord*>(
            MemoryManager.Alloc(uint32_t(kMissionWeaponCapacity * sizeof(MissionWeaponRecord))));
        return;
    }
    m->weapons = ReadRecords<MissionWeaponRecord>(kMissionWeaponBytes, m->weaponCount, &m->weaponCapacity, file);
    for (int32_t i = 0; i < m->weaponCount; ++i) {
        MissionWeaponRecord& w = m->weapons[i];
        Decode(&w);
        // Below version 4 the tracks are not in the file: they are empty.
        if (m->version < 4) w.trackCount = 0;
    }
    if (m->version < 4) return;
    for (int32_t i = 0; i < m->weaponCount; ++i) {
        MissionWeaponRecord& w = m->weapons[i];
        w.trackCapacity = kTrackPointCapacity;
        w.track = ReadRecords<TrackPoint>(kTrackPointBytes, w.trackCount, &w.trackCapacity, file);
        for (int32_t p = 0; p < w.trackCount; ++p) Decode(&w.track[p]);
        ScaleAll(w.track, w.trackCount, restoring);
    }
}

// ---------------------------------------------------------------------------
// The world's bounds on the values read
// ---------------------------------------------------------------------------

int32_t Bound(int32_t value, int32_t low, int32_t high) {
    return std::clamp(value, low, high);
}

void BoundPosition(Vec3* v) {
    for (int32_t* c : {&v->x, &v->y, &v->z}) *c = Bound(*c, -kMplWorldLimit, kMplWorldLimit);
}

int32_t BoundAmount(int32_t v) {
    return Bound(v, -kMplAmountLimit, kMplAmountLimit);
}

// Every value the world adds to or takes from, brought within its bound
// (dqx_mpl.h says why each); values within it are kept as they are.
void BoundRecords(MissionRecord* m) {
    for (int32_t i = 0; i < m->roomCount; ++i) {
        RoomRecord& r = m->rooms[i];
        BoundPosition(&r.position);
        BoundPosition(&r.entryPoint);
        BoundPosition(&r.mapOrigin);
        BoundPosition(&r.modelWorldPos);
        r.floorHeight = Bound(r.floorHeight, -kMplWorldLimit, kMplWorldLimit);
        r.energyValue = BoundAmount(r.energyValue);
        for (int32_t p = 0; p < r.pointCount; ++p) {
            BoundPosition(&r.points[p].position);
            r.points[p].radius = Bound(r.points[p].radius, -kMplWorldLimit, kMplWorldLimit);
        }
        for (int32_t p = 0; p < r.portalCount; ++p) BoundPosition(&r.portals[p].position);
    }
    for (int32_t i = 0; i < m->objectCount; ++i) BoundPosition(&m->objects[i].position);
    for (int32_t i = 0; i < m->characterDefCount; ++i) {
        CharacterDef& d = m->characterDefs[i];
        BoundPosition(&d.position);
        d.height = Bound(d.height, -kMplWorldLimit, kMplWorldLimit);
        d.life = BoundAmount(d.life);
        d.energy = BoundAmount(d.energy);
        d.energyReserve = BoundAmount(d.energyReserve);
        for (CharacterAnimEntry& e : d.anims) {
            e.first = Bound(e.first, 0, kMplLastFrame);
            e.last = Bound(e.last, 0, kMplLastFrame);
        }
    }
    for (int32_t i = 0; m->weapons && i < m->weaponCount; ++i)
        for (int32_t p = 0; p < m->weapons[i].trackCount; ++p) BoundPosition(&m->weapons[i].track[p].position);
}

template <class T>
void Release(T*& block) {
    if (block) MemoryManager.Free(block);
    block = nullptr;
}

}  // namespace

void* ReadMplArray(int32_t size, int32_t count, int32_t* capacity, FileHandle file, size_t recordBytes,
                   size_t imageOffset) {
    *capacity = std::max(*capacity, count);
    if (*capacity <= 0) {
        if (count >= 0) {
            FreeMissionRecords();
            FatalError("dqx_load.c:Can't alloc");
        }
        NoMpl();
    }
    if (count < 0 || size <= 0) NoMpl();
    uint64_t fileBytes = uint64_t(count) * uint64_t(size);
    uint64_t blockBytes = (uint64_t(*capacity) + 1) * recordBytes;
    if (fileBytes > uint64_t(std::numeric_limits<int32_t>::max()) || blockBytes > kMaxBlock) NoMpl();
    std::vector<uint8_t> images;
    ReadExactly(file, fileBytes, &images);
    auto* block = static_cast<uint8_t*>(MemoryManager.Alloc(uint32_t(blockBytes)));
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(block + size_t(i) * recordBytes + imageOffset, images.data() + size_t(i) * size_t(size), size_t(size));
    return block;
}

int32_t ScaleMplValue(int32_t value) {
    int64_t v = int64_t(value) * 5;
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void ScaleMplPosition(Vec3* position) {
    position->x = ScaleMplValue(position->x);
    position->y = ScaleMplValue(position->y);
    position->z = ScaleMplValue(position->z);
}

void ReadMissionFile(FileHandle file, const char* path, int restoring) {
    g_mplPath = path ? path : "";
    MissionPtr = nullptr;
    CurrentRoomPtr = nullptr;
    CurrentMapLevelPtr = nullptr;
    int32_t one = 1;
    MissionRecord* m = ReadRecords<MissionRecord>(kMissionRecordBytes, 1, &one, file);
    MissionPtr = m;
    DecodeMission(m);
    // Only a save game's records carry the summoned allies: whatever byte
    // 56 of a mission.mpl holds, its definitions are all the mission's own.
    if (!restoring) m->alliesAppended = 0;
    // Counts are taken in now; each array's read checks its own.
    m->mapLevelCapacity = kMapLevelCapacity;
    m->mapLevels = ReadRecords<MapLevelRecord>(kMapLevelBytes, m->mapLevelCount, &m->mapLevelCapacity, file);
    for (int32_t i = 0; i < m->mapLevelCount; ++i) Decode(&m->mapLevels[i]);
    ReadRooms(m, file, restoring);
    ReadObjects(m, file, restoring);
    ReadDefinitions(m, file, restoring);
    m->record36Capacity = kRecord36Capacity;
    m->records36 = ReadRecords<Record36>(kRecord36Bytes, m->record36Count, &m->record36Capacity, file);
    ReadWeapons(m, file, restoring);
    BoundRecords(m);
    CurrentMapLevelPtr = m->mapLevels;
    CurrentRoomPtr = m->rooms;
}

void LoadMissionFile(const char* path) {
    FileHandle file = CurrentFileTable->Open(path, "rb");
    if (!file) {
        FatalError("dqx_load.c:%s:no mpl", path);
    }
    try {
        ReadMissionFile(file, path, 0);
    } catch (...) {
        CurrentFileTable->Close(file);
        throw;
    }
    CurrentFileTable->Close(file);
    ClearSubtitles();
}

void FreeMissionRecords() {
    MissionRecord* m = MissionPtr;
    MissionPtr = nullptr;
    CurrentRoomPtr = nullptr;
    CurrentMapLevelPtr = nullptr;
    if (!m) return;
    Release(m->characterDefs);
    Release(m->objects);
    if (m->rooms) {
        for (int32_t i = 0; i < m->roomCapacity; ++i) {
            Release(m->rooms[i].points);
            Release(m->rooms[i].portals);
        }
    }
    if (m->weapons) {
        for (int32_t i = 0; i < m->weaponCapacity; ++i) Release(m->weapons[i].track);
    }
    Release(m->rooms);
    Release(m->mapLevels);
    Release(m->weapons);
    Release(m->records36);
    Release(m->roomNames);
    MemoryManager.Free(m);
}

int AddCharacterDef() {
    MissionRecord* m = MissionPtr;
    if (!m || !m->characterDefs || m->characterDefCount < 0 || m->characterDefCount >= m->characterDefCapacity) return -1;
    CharacterDef& d = m->characterDefs[m->characterDefCount];
    d = CharacterDef{};
    m->characterDefCount += 1;
    for (int n = 0; n < kCharacterAnimEntries; ++n) {
        d.anims[n].first = 1;
        d.anims[n].last = 20;
        d.anims[n].third = n;
    }
    std::snprintf(d.name, sizeof d.name, "Perso%d", int(m->characterDefCount));
    d.height = 158;
    d.life = 100;
    d.room = m->addedDefRoom;
    d.addedValue = m->addedDefValue;
    return 0;
}

void EncodeMissionRecords(const MissionRecord* m, std::vector<uint8_t>* out) {
    out->clear();
    if (!m) return;
    auto put = [out](const auto& record) {
        const size_t at = out->size();
        out->resize(at + sizeof record.image);
        Encode(record, out->data() + at);
    };
    // Whatever version was read, the records are written in the layout of
    // the version the encoder writes.
    MissionRecord header = *m;
    header.version = kMplWriteVersion;
    put(header);
    for (int32_t i = 0; i < m->mapLevelCount; ++i) put(m->mapLevels[i]);
    for (int32_t i = 0; i < m->roomCount; ++i) put(m->rooms[i]);
    for (int32_t i = 0; i < m->roomCount; ++i) {
        const RoomRecord& r = m->rooms[i];
        for (int32_t p = 0; p < r.pointCount; ++p) put(r.points[p]);
        for (int32_t p = 0; p < r.portalCount; ++p) put(r.portals[p]);
    }
    for (int32_t i = 0; i < m->objectCount; ++i) put(m->objects[i]);
    for (int32_t i = 0; i < m->characterDefCount; ++i) put(m->characterDefs[i]);
    for (int32_t i = 0; i < m->record36Count; ++i) put(m->records36[i]);
    for (int32_t i = 0; i < m->weaponCount; ++i) put(m->weapons[i]);
    for (int32_t i = 0; i < m->weaponCount; ++i) {
        const MissionWeaponRecord& w = m->weapons[i];
        for (int32_t p = 0; p < w.trackCount; ++p) put(w.track[p]);
    }
}

int WriteMissionRecord(FileHandle file) {
    if (!MissionPtr || !file) return 0;
    std::vector<uint8_t> bytes;
    EncodeMissionRecords(MissionPtr, &bytes);
    // One item of the whole size: every table answers 1 when all of it went.
    return CurrentFileTable->Write(bytes.data(), bytes.size(), 1, file) == 1 ? 1 : 0;
}
