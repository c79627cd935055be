#pragma once
// The visibility module's level data and the queries the zone streaming relies on.
// - A level is one "ZDFR" asset: big-endian records whose references are byte offsets from the block's
//   start (0: none). Level::Load turns the references of the level, its zones, its cells and their
//   volumes into console addresses in place, once; every count and reference is checked against the
//   block first, and a level that does not fit gives one trace line and is refused.
// - Zones are found by point (through their cells' convex volumes) or by name, ignoring case.
// - Every query answers its empty value while no level is current. Main thread only.
#include <cstddef>

#include "Common/Endian.h"
#include "Maths/cVector.h"
#include "ModuleSystem/iModule.h"
#include "platform/console_memory.h"
#include "platform/types.h"

namespace Visibility {

// Up to 128 cells: cell c is bit (c mod 64) of word c / 64.
struct CellMask {
    u64 v[2] = {0, 0};

    void Set(u32 cell) {
        if (cell < 128) {
            v[cell / 64] |= u64{1} << (cell % 64);
        }
    }
    bool Test(u32 cell) const { return cell < 128 && (v[cell / 64] >> (cell % 64) & 1) != 0; }
    bool IsEmpty() const { return v[0] == 0 && v[1] == 0; }
    bool operator==(const CellMask& other) const { return v[0] == other.v[0] && v[1] == other.v[1]; }
};

constexpr u32 kNoCell = 0x7FFF;
constexpr u32 kNoZone = 0xFFFFFFFFu;

struct PlaneRecord {
    Zeph::Endian::BigF32 x, y, z, w;  // normal and distance: p is inside when n . p >= w
};
static_assert(sizeof(PlaneRecord) == 16);

struct Volume {
    Zeph::Endian::BigU32 mNumPlanes;
    Ptr32<PlaneRecord> mPlanes;

    bool ContainsPoint(const cVector& point) const;
};
static_assert(sizeof(Volume) == 8);

struct Cell {
    Ptr32<const char> mName;
    u8 mNumVolumes;
    u8 mNumPortals;
    u8 mNumOccluders;
    u8 mNumTeleportals;
    Ptr32<Volume> mVolumes;
    Zeph::Endian::BigU32 mPortals;      // not used by the queries here
    Zeph::Endian::BigU32 mOccluders;    // not used by the queries here
    Zeph::Endian::BigU32 mTeleportals;  // not used by the queries here

    bool ContainsPoint(const cVector& point) const;
};
static_assert(sizeof(Cell) == 24 && offsetof(Cell, mVolumes) == 8);

class Zone;

class ZoneLoadOrderIterator {
public:
    ZoneLoadOrderIterator() = default;
    ZoneLoadOrderIterator(const u8* row, u32 count);

    // The zones named by the row's index bytes in order; null at the end, at 0xFF, or at an index that
    // is not a zone of the current level.
    Zone* GetFirst();
    Zone* GetNext();

    u32 mCurrentPos = 0;
    u32 mZoneNum = 0;  // the row length
    u8 mZoneList[8] = {};

private:
    Zone* At(u32 position) const;
};

class Zone {
public:
    // The load order for arrival from `previous`: the row of the entry point that is `previous`, the
    // first row when there is none, or when `previous` is null or not among the entry points.
    ZoneLoadOrderIterator GetZoneLoadOrder(const Zone* previous) const;
    bool IntersectPoint(const cVector& point) const;
    // The zone's position in the current level's zone array.
    u32 GetIndex() const;

    Ptr32<const char> mName;
    u8 mNumCells;
    u8 mNumEntryPoints;
    u8 mMaxZoneNumPerEntry;
    u8 mPad1;
    Ptr32<Ptr32<Cell>> mCells;  // mNumCells cell references; 0 for an empty slot
    Ptr32<u8> mLoadOrderFromEntryPoint;

    // The zone array of the last loaded level, and its length.
    static inline Zone* mZoneArrayStart = nullptr;
    static inline u32 mZoneArrayCount = 0;
};
static_assert(sizeof(Zone) == 16 && offsetof(Zone, mCells) == 8 && offsetof(Zone, mLoadOrderFromEntryPoint) == 12);

class Level {
public:
    static constexpr u32 kMaxZones = 255;
    static constexpr u32 kMaxCells = 128;

    // Fixes the level record at `base` up in place (the record is the block's start, `size` bytes).
    // False, with nothing changed, when a count or reference does not fit the block.
    static bool Load(u32 base, u32 size);

    u32 GetNumZones() const { return mNumZones; }
    u32 GetNumCells() const { return mNumCells; }
    Zone* GetZone(u32 index) const { return index < GetNumZones() ? mZones.Get() + index : nullptr; }
    Cell* GetCell(u32 index) const { return index < GetNumCells() ? mCells.Get() + index : nullptr; }
    // The cell's index in the cell array; kNoCell for a cell outside it.
    u32 GetCellIndex(const Cell* cell) const;

    Ptr32<const char> mName;
    Zeph::Endian::BigU32 mNumZones;
    Ptr32<Zone> mZones;
    Zeph::Endian::BigU32 mNumCells;
    Ptr32<Cell> mCells;
};
static_assert(sizeof(Level) == 20 && offsetof(Level, mCells) == 16);

// The culler's frame state: whether culling runs and the cells it found visible this frame. Nothing
// computes the visible cells yet, so none are.
class CVisibilityCull {
public:
    static inline bool bcullenable = true;
    static inline CellMask mvisiblecells;
};

class VisibilityModule : public iModule {
public:
    const char* GetpModuleName() const override { return "VisibilityModule"; }
    int GetPriority() const override { return -10; }
    int PreInit(Zeph::Allocator::ITaggedAllocator*) override { return MODULE_DONE; }
    int PostDeInit() override { return MODULE_DONE; }
    int Init() override { return MODULE_DONE; }
    int DeInit() override { return MODULE_DONE; }
    int Flush() override { return MODULE_DONE; }
    int LoadUpdate(const cTime&) override { return MODULE_DONE; }
    int Render(sRenderView&, const cTime&) override { return MODULE_DONE; }

    // The pointer as a zone when it lies on a zone of the current level's zone array, else null.
    Zone* DynamicCastToZone(const void* pointer) const;
    // The first cell, in index order, that contains the point; kNoCell when none.
    u32 CellFromPoint(const cVector& point) const;
    // The first zone, in index order, one of whose cells contains the point; kNoZone when none.
    u32 ZoneFromPoint(const cVector& point) const;
    Zone* FindZone(const cVector& point) const;
    // The first zone whose name equals `name` ignoring case; null for a null or empty name.
    Zone* FindZone(const char* name) const;
    u32 FindZoneIndex(const char* name) const;
    CellMask ToCellMask(const Zone* zone) const;

    Level* mLevel = nullptr;  // the current level
    CellMask mResidentCells;  // cells of the zones resident in memory, written by the zone streaming

    static VisibilityModule msSingleton;
};

}  // namespace Visibility
