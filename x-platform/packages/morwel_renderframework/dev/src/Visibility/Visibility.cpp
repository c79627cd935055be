#include "Visibility/Visibility.h"

#include <cstdint>
#include <cstring>

#include "Common/PlatformTrace.h"

namespace Visibility {

VisibilityModule VisibilityModule::msSingleton;

namespace {

constexpr u32 kNoZoneIndex = 0xFF;  // ends a load-order row

bool EqualIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char ca = *a;
        char cb = *b;
        if (ca >= 'A' && ca <= 'Z') {
            ca = static_cast<char>(ca - 'A' + 'a');
        }
        if (cb >= 'A' && cb <= 'Z') {
            cb = static_cast<char>(cb - 'A' + 'a');
        }
        if (ca != cb) {
            return false;
        }
        if (ca == '\0') {
            return true;
        }
    }
}

// The checks of one level block. Offsets count from the block's start.
class Block {
public:
    Block(u32 base, u32 size) : mBase(base), mSize(size), mBytes(static_cast<u8*>(Platform::FromConsoleAddress(base))) {}

    bool Holds(u32 offset, u64 bytes) const { return offset <= mSize && bytes <= mSize - offset; }
    bool HoldsText(u32 offset) const {
        return offset != 0 && offset < mSize && std::memchr(mBytes + offset, 0, mSize - offset) != nullptr;
    }
    // The reference as stored (big-endian offset), 0 for none.
    static u32 Offset(const void* field) { return Zeph::Endian::big_get(field, 4); }
    u32 Address(u32 offset) const { return offset != 0 ? mBase + offset : 0; }
    u8* At(u32 offset) const { return mBytes + offset; }

private:
    u32 mBase;
    u32 mSize;
    u8* mBytes;
};

bool Fail(const char* reason) {
    PlatformTrace("Visibility::Level::Load - WARNING %s\n", reason);
    return false;
}

// The zone's references are checked and fixed up in a second pass, so a bad zone leaves the block
// untouched.
bool CheckZone(const Block& block, const u8* zone, u32 cellArray, u32 cellCount) {
    if (!block.HoldsText(Block::Offset(zone))) {
        return Fail("zone name outside the level");
    }
    const u32 cells = Block::Offset(zone + 8);
    const u32 numCells = zone[4];
    if (numCells != 0) {
        if (cells % 4 != 0 || !block.Holds(cells, u64{numCells} * 4)) {
            return Fail("zone cell list outside the level");
        }
        for (u32 i = 0; i < numCells; ++i) {
            const u32 cell = Block::Offset(block.At(cells + i * 4));
            if (cell != 0 && (cell < cellArray || (cell - cellArray) % sizeof(Cell) != 0 ||
                              (cell - cellArray) / sizeof(Cell) >= cellCount)) {
                return Fail("zone cell outside the cell array");
            }
        }
    }
    const u32 entries = zone[5];
    const u32 rowLength = zone[6];
    const u32 order = Block::Offset(zone + 12);
    if (order != 0 && !block.Holds(order, u64{entries} + u64{entries} * rowLength)) {
        return Fail("zone load order outside the level");
    }
    return true;
}

bool CheckCell(const Block& block, const u8* cell) {
    if (!block.HoldsText(Block::Offset(cell))) {
        return Fail("cell name outside the level");
    }
    const u32 numVolumes = cell[4];
    const u32 volumes = Block::Offset(cell + 8);
    if (numVolumes == 0) {
        return true;
    }
    if (volumes % 4 != 0 || !block.Holds(volumes, u64{numVolumes} * sizeof(Volume))) {
        return Fail("cell volumes outside the level");
    }
    for (u32 v = 0; v < numVolumes; ++v) {
        const u8* volume = block.At(volumes + v * static_cast<u32>(sizeof(Volume)));
        const u32 planes = Zeph::Endian::big_get(volume, 4);
        if (planes != 0 && !block.Holds(Block::Offset(volume + 4), u64{planes} * sizeof(PlaneRecord))) {
            return Fail("cell planes outside the level");
        }
    }
    return true;
}

template <typename T>
void FixUp(const Block& block, Ptr32<T>& field) {
    field.SetAddress(block.Address(Block::Offset(&field)));
}

}  // namespace

// [SECTION] Level data

bool Level::Load(u32 base, u32 size) {
    if (base == 0 || base % 4 != 0 || size < sizeof(Level)) {
        return Fail("block too small for a level");
    }
    const Block block(base, size);
    const u8* level = block.At(0);
    const u32 numZones = Zeph::Endian::big_get(level + 4, 4);
    const u32 zones = Block::Offset(level + 8);
    const u32 numCells = Zeph::Endian::big_get(level + 12, 4);
    const u32 cells = Block::Offset(level + 16);
    if (!block.HoldsText(Block::Offset(level))) {
        return Fail("level name outside the level");
    }
    if (numZones > kMaxZones || numCells > kMaxCells) {
        return Fail("too many zones or cells");
    }
    if ((numZones != 0 && !block.Holds(zones, u64{numZones} * sizeof(Zone))) ||
        (numCells != 0 && !block.Holds(cells, u64{numCells} * sizeof(Cell))) ||
        (zones % 4 != 0 || cells % 4 != 0)) {
        return Fail("zone or cell array outside the level");
    }
    for (u32 z = 0; z < numZones; ++z) {
        if (!CheckZone(block, block.At(zones + z * static_cast<u32>(sizeof(Zone))), cells, numCells)) {
            return false;
        }
    }
    for (u32 c = 0; c < numCells; ++c) {
        if (!CheckCell(block, block.At(cells + c * static_cast<u32>(sizeof(Cell))))) {
            return false;
        }
    }

    auto* record = reinterpret_cast<Level*>(block.At(0));
    FixUp(block, record->mName);
    FixUp(block, record->mZones);
    FixUp(block, record->mCells);
    for (u32 z = 0; z < numZones; ++z) {
        Zone& zone = record->mZones.Get()[z];
        FixUp(block, zone.mName);
        if (zone.mNumCells != 0) {
            FixUp(block, zone.mCells);
            for (u32 i = 0; i < zone.mNumCells; ++i) {
                FixUp(block, zone.mCells.Get()[i]);
            }
        } else {
            zone.mCells.SetAddress(0);
        }
        FixUp(block, zone.mLoadOrderFromEntryPoint);
    }
    for (u32 c = 0; c < numCells; ++c) {
        Cell& cell = record->mCells.Get()[c];
        FixUp(block, cell.mName);
        if (cell.mNumVolumes != 0) {
            FixUp(block, cell.mVolumes);
            for (u32 v = 0; v < cell.mNumVolumes; ++v) {
                Volume& volume = cell.mVolumes.Get()[v];
                if (volume.mNumPlanes != 0u) {
                    FixUp(block, volume.mPlanes);
                }
            }
        } else {
            cell.mVolumes.SetAddress(0);
        }
    }
    Zone::mZoneArrayStart = record->mZones.Get();
    Zone::mZoneArrayCount = numZones;
    return true;
}

u32 Level::GetCellIndex(const Cell* cell) const {
    const auto start = reinterpret_cast<std::uintptr_t>(mCells.Get());
    const auto at = reinterpret_cast<std::uintptr_t>(cell);
    if (cell == nullptr || at < start || (at - start) % sizeof(Cell) != 0 || (at - start) / sizeof(Cell) >= GetNumCells()) {
        return kNoCell;
    }
    return static_cast<u32>((at - start) / sizeof(Cell));
}

bool Volume::ContainsPoint(const cVector& point) const {
    const PlaneRecord* planes = mPlanes.Get();
    for (u32 i = 0; i < mNumPlanes; ++i) {
        const PlaneRecord& plane = planes[i];
        if (plane.x * point.x + plane.y * point.y + plane.z * point.z < plane.w) {
            return false;
        }
    }
    return true;
}

bool Cell::ContainsPoint(const cVector& point) const {
    for (u32 v = 0; v < mNumVolumes; ++v) {
        if (mVolumes.Get()[v].ContainsPoint(point)) {
            return true;
        }
    }
    return false;
}

// [SECTION] Zones and their load order

u32 Zone::GetIndex() const {
    const auto start = reinterpret_cast<std::uintptr_t>(mZoneArrayStart);
    const auto at = reinterpret_cast<std::uintptr_t>(this);
    if (mZoneArrayStart == nullptr || at < start || (at - start) / sizeof(Zone) >= mZoneArrayCount) {
        return kNoZone;
    }
    return static_cast<u32>((at - start) / sizeof(Zone));
}

ZoneLoadOrderIterator Zone::GetZoneLoadOrder(const Zone* previous) const {
    const u8* table = mLoadOrderFromEntryPoint.Get();
    if (table == nullptr || mNumEntryPoints == 0) {
        return ZoneLoadOrderIterator();
    }
    u32 entry = 0;
    const u32 from = previous != nullptr ? previous->GetIndex() : kNoZone;
    if (from <= 0xFE) {
        for (u32 i = 0; i < mNumEntryPoints; ++i) {
            if (table[i] == from) {
                entry = i;
                break;
            }
        }
    }
    return ZoneLoadOrderIterator(table + mNumEntryPoints + entry * mMaxZoneNumPerEntry, mMaxZoneNumPerEntry);
}

bool Zone::IntersectPoint(const cVector& point) const {
    for (u32 i = 0; i < mNumCells; ++i) {
        const Cell* cell = mCells.Get()[i].Get();
        if (cell != nullptr && cell->ContainsPoint(point)) {
            return true;
        }
    }
    return false;
}

ZoneLoadOrderIterator::ZoneLoadOrderIterator(const u8* row, u32 count) {
    mZoneNum = count < sizeof(mZoneList) ? count : static_cast<u32>(sizeof(mZoneList));
    std::memcpy(mZoneList, row, mZoneNum);
}

Zone* ZoneLoadOrderIterator::At(u32 position) const {
    if (position >= mZoneNum || mZoneList[position] == kNoZoneIndex || mZoneList[position] >= Zone::mZoneArrayCount) {
        return nullptr;
    }
    return Zone::mZoneArrayStart + mZoneList[position];
}

Zone* ZoneLoadOrderIterator::GetFirst() {
    mCurrentPos = 0;
    return At(0);
}

Zone* ZoneLoadOrderIterator::GetNext() {
    if (mCurrentPos < mZoneNum) {
        ++mCurrentPos;
    }
    return At(mCurrentPos);
}

// [SECTION] Visibility module queries

Zone* VisibilityModule::DynamicCastToZone(const void* pointer) const {
    if (mLevel == nullptr || pointer == nullptr) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mLevel->mZones.Get());
    const auto at = reinterpret_cast<std::uintptr_t>(pointer);
    if (at < start || (at - start) % sizeof(Zone) != 0 || (at - start) / sizeof(Zone) >= mLevel->GetNumZones()) {
        return nullptr;
    }
    return mLevel->mZones.Get() + (at - start) / sizeof(Zone);
}

u32 VisibilityModule::CellFromPoint(const cVector& point) const {
    if (mLevel == nullptr) {
        return kNoCell;
    }
    for (u32 c = 0; c < mLevel->GetNumCells(); ++c) {
        if (mLevel->GetCell(c)->ContainsPoint(point)) {
            return c;
        }
    }
    return kNoCell;
}

u32 VisibilityModule::ZoneFromPoint(const cVector& point) const {
    if (mLevel == nullptr) {
        return kNoZone;
    }
    for (u32 z = 0; z < mLevel->GetNumZones(); ++z) {
        if (mLevel->GetZone(z)->IntersectPoint(point)) {
            return z;
        }
    }
    return kNoZone;
}

Zone* VisibilityModule::FindZone(const cVector& point) const {
    const u32 index = ZoneFromPoint(point);
    return index != kNoZone ? mLevel->GetZone(index) : nullptr;
}

u32 VisibilityModule::FindZoneIndex(const char* name) const {
    if (mLevel == nullptr || name == nullptr || name[0] == '\0') {
        return kNoZone;
    }
    for (u32 z = 0; z < mLevel->GetNumZones(); ++z) {
        const char* zoneName = mLevel->GetZone(z)->mName.Get();
        if (zoneName != nullptr && EqualIgnoringCase(zoneName, name)) {
            return z;
        }
    }
    return kNoZone;
}

Zone* VisibilityModule::FindZone(const char* name) const {
    const u32 index = FindZoneIndex(name);
    return index != kNoZone ? mLevel->GetZone(index) : nullptr;
}

CellMask VisibilityModule::ToCellMask(const Zone* zone) const {
    CellMask mask;
    if (mLevel == nullptr || zone == nullptr) {
        return mask;
    }
    for (u32 i = 0; i < zone->mNumCells; ++i) {
        mask.Set(mLevel->GetCellIndex(zone->mCells.Get()[i].Get()));
    }
    return mask;
}

}  // namespace Visibility
