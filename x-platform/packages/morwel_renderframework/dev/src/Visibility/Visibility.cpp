/*
 * Loads a level of zones, cells and portals in place, finds the cells or zones that hold a point,
 * sphere or box, and works out which cells a camera can see. Level::Load checks the big-endian
 * references of a block, makes sure that no rewritten part overlaps another, and only then turns
 * offsets into addresses; the queries rely on that. It also publishes the zone array through
 * static members that zone indices and load orders use. Each frame RenderUpdate finds the camera's
 * cell and starts a recursive walk through the portals, which narrows a screen box at each step
 * and builds a moved view behind each teleportal. The walk's results stay in static members until
 * the next walk, so two walks must not run at once.
 */
#include "Visibility/Visibility.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Common/PlatformTrace.h"

namespace Visibility {

VisibilityModule VisibilityModule::msSingleton;

namespace {

constexpr u32 kNoZoneIndex = 0xFF;  // ends a load-order row

// Folds ASCII letters only; other bytes must match exactly. Neither pointer may be null.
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

    // The offset is tested first so that the subtraction cannot wrap. In a block of 100 bytes,
    // offset 90 holds 10 bytes but not 11.
    bool Holds(u32 offset, u64 bytes) const { return offset <= mSize && bytes <= mSize - offset; }
    // An array of `count` records: none needs no reference; otherwise a nonzero, 4-aligned reference
    // to records lying wholly inside the block.
    bool HoldsArray(u32 offset, u64 count, u32 stride) const {
        // The product is formed in 64 bits, so a huge stored count cannot wrap into a small size
        // that would pass.
        return count == 0 || (offset != 0 && offset % 4 == 0 && Holds(offset, count * stride));
    }
    bool HoldsText(u32 offset) const {
        // The terminator must lie inside the block, which is what lets TextBytes and later readers
        // run along the string without a limit.
        return offset != 0 && offset < mSize && std::memchr(mBytes + offset, 0, mSize - offset) != nullptr;
    }
    // The reference as stored (big-endian offset), 0 for none.
    static u32 Offset(const void* field) { return Zeph::Endian::big_get(field, 4); }
    // Offset 0 stays 0 instead of becoming the block's base, so a missing reference is still
    // missing after the fix-up.
    u32 Address(u32 offset) const { return offset != 0 ? mBase + offset : 0; }
    u8* At(u32 offset) const { return mBytes + offset; }
    u32 Base() const { return mBase; }
    u32 Size() const { return mSize; }

private:
    u32 mBase;
    u32 mSize;
    u8* mBytes;
};

// Gives back false so that a check can report and refuse in one return statement.
bool Fail(const char* reason) {
    PlatformTrace("Visibility::Level::Load - WARNING %s\n", reason);
    return false;
}

// Where the records a reference may point at lie: the cell array and every portal-like array.
struct Records {
    u32 start;
    u32 count;
    u32 stride;

    // Accepts only the exact start of a record. With start 100, stride 24 and count 3, the offsets
    // 100, 124 and 148 pass, while 110 is between records and 172 is past the end.
    bool Has(u32 offset) const {
        return offset >= start && (offset - start) % stride == 0 && (offset - start) / stride < count;
    }
};

// Filled by CheckCellArrays for every cell before any record is looked into, because a portal may
// name a cell or sister portal that comes later in the block.
struct LevelShape {
    Records cells;
    std::vector<Records> portals;  // each cell's portal and teleportal arrays

    bool IsPortal(u32 offset) const {
        for (const Records& r : portals) {
            if (r.Has(offset)) {
                return true;
            }
        }
        return false;
    }
};

// Works on the raw bytes, before any fix-up: the name reference is at 0, the counts are the bytes
// 4 to 6, the cell list is at 8 and the load order at 12.
bool CheckZone(const Block& block, const u8* zone, const LevelShape& shape) {
    if (!block.HoldsText(Block::Offset(zone))) {
        return Fail("zone name outside the level");
    }
    const u32 cells = Block::Offset(zone + 8);
    const u32 numCells = zone[4];
    if (!block.HoldsArray(cells, numCells, 4)) {
        return Fail("zone cell list outside the level");
    }
    for (u32 i = 0; i < numCells; ++i) {
        const u32 cell = Block::Offset(block.At(cells + i * 4));
        // A zero entry is allowed and means no cell; readers of the list test for null.
        if (cell != 0 && !shape.cells.Has(cell)) {
            return Fail("zone cell outside the cell array");
        }
    }
    const u32 entries = zone[5];
    const u32 rowLength = zone[6];
    const u32 order = Block::Offset(zone + 12);
    if (rowLength > Zone::kMaxRowLength) {
        return Fail("zone load-order row too long");
    }
    // The table is one key byte per entry point followed by one row per entry point. Three entries
    // with rows of 5 need 3 + 15 = 18 bytes.
    if (order != 0 && !block.Holds(order, u64{entries} + u64{entries} * rowLength)) {
        return Fail("zone load order outside the level");
    }
    return true;
}

bool CheckPortal(const Block& block, const u8* portal, const LevelShape& shape) {
    const u32 numVertices = Zeph::Endian::big_get(portal + 48, 4);
    if (numVertices == 0) {
        return true;  // its references are never fixed up nor followed
    }
    if (!block.HoldsArray(Block::Offset(portal + 52), numVertices, 16)) {
        return Fail("portal vertices outside the level");
    }
    const u32 connected = Block::Offset(portal + 56);
    // Both the connected cell and the sister may be absent. When present they must hit the start
    // of a real record, since they are later followed as typed pointers.
    if (connected != 0 && !shape.cells.Has(connected)) {
        return Fail("portal cell outside the cell array");
    }
    const u32 sister = Block::Offset(portal + 60);
    if (sister != 0 && !shape.IsPortal(sister)) {
        return Fail("sister portal is not a portal record");
    }
    return true;
}

// First pass over a cell: checks only that its arrays lie in the block and notes where its portals
// are. Records inside the arrays wait for CheckCellContents. Each count is a single byte, so an
// array has at most 255 records.
bool CheckCellArrays(const Block& block, const u8* cell, LevelShape& shape) {
    if (!block.HoldsText(Block::Offset(cell))) {
        return Fail("cell name outside the level");
    }
    const u32 volumes = Block::Offset(cell + 8);
    const u32 portals = Block::Offset(cell + 12);
    const u32 occluders = Block::Offset(cell + 16);
    const u32 teleportals = Block::Offset(cell + 20);
    if (!block.HoldsArray(volumes, cell[4], sizeof(Volume))) {
        return Fail("cell volumes outside the level");
    }
    if (!block.HoldsArray(portals, cell[5], sizeof(Portal))) {
        return Fail("cell portals outside the level");
    }
    if (!block.HoldsArray(occluders, cell[6], sizeof(Occluder))) {
        return Fail("cell occluders outside the level");
    }
    if (!block.HoldsArray(teleportals, cell[7], sizeof(Teleportal))) {
        return Fail("cell teleportals outside the level");
    }
    // An empty array is not noted, as its reference was accepted without being checked.
    if (cell[5] != 0) {
        shape.portals.push_back({portals, cell[5], static_cast<u32>(sizeof(Portal))});
    }
    if (cell[7] != 0) {
        shape.portals.push_back({teleportals, cell[7], static_cast<u32>(sizeof(Teleportal))});
    }
    return true;
}

// Second pass over a cell, valid only after CheckCellArrays has accepted every cell: it reads
// records through array references proven there, and resolves sister portals against the complete
// list in shape.
bool CheckCellContents(const Block& block, const u8* cell, const LevelShape& shape) {
    const u32 volumes = Block::Offset(cell + 8);
    for (u32 v = 0; v < cell[4]; ++v) {
        const u8* volume = block.At(volumes + v * static_cast<u32>(sizeof(Volume)));
        if (!block.HoldsArray(Block::Offset(volume + 4), Zeph::Endian::big_get(volume, 4), sizeof(PlaneRecord))) {
            return Fail("cell planes outside the level");
        }
    }
    const u32 portals = Block::Offset(cell + 12);
    for (u32 p = 0; p < cell[5]; ++p) {
        if (!CheckPortal(block, block.At(portals + p * static_cast<u32>(sizeof(Portal))), shape)) {
            return false;
        }
    }
    const u32 teleportals = Block::Offset(cell + 20);
    for (u32 p = 0; p < cell[7]; ++p) {
        if (!CheckPortal(block, block.At(teleportals + p * static_cast<u32>(sizeof(Teleportal))), shape)) {
            return false;
        }
    }
    const u32 occluders = Block::Offset(cell + 16);
    for (u32 o = 0; o < cell[6]; ++o) {
        const u8* occluder = block.At(occluders + o * static_cast<u32>(sizeof(Occluder)));
        // The index picks which two coordinates TestPortalWithOccluders compares, so only 0, 1 and
        // 2 have a meaning.
        if (occluder[17] > 2) {
            return Fail("occluder projection index above 2");
        }
        // Each vertex is a pair of floats, 8 bytes.
        if (!block.HoldsArray(Block::Offset(occluder + 20), occluder[16], 8)) {
            return Fail("occluder vertices outside the level");
        }
    }
    return true;
}

// The parts of the block each record takes. Records whose references are fixed up may share no byte
// with any other part, or a fix-up would change what another part was checked to hold.
class Claims {
public:
    // One owner byte per byte of the block, all unclaimed at first.
    explicit Claims(u32 size) : mOwner(size, 0) {}

    bool Written(u32 offset, u64 bytes) { return Claim(offset, bytes, kWritten); }
    bool Read(u32 offset, u64 bytes) { return Claim(offset, bytes, kRead); }

private:
    static constexpr u8 kRead = 1;
    static constexpr u8 kWritten = 2;
    // Parts that are only read may share bytes, such as two cells with the same name string, but a
    // written part may overlap nothing. The range must already be known to lie in the block, since
    // it indexes mOwner directly. A refused claim leaves its earlier bytes marked, which does no
    // harm because the load is then given up.
    bool Claim(u32 offset, u64 bytes, u8 kind) {
        for (u64 i = offset; i < offset + bytes; ++i) {
            u8& owner = mOwner[static_cast<std::size_t>(i)];
            if (owner == kWritten || (owner != 0 && kind == kWritten)) {
                return false;
            }
            owner = kind;
        }
        return true;
    }
    std::vector<u8> mOwner;
};

// Counts the terminator. Call it only for an offset that HoldsText has accepted.
u64 TextBytes(const Block& block, u32 offset) {
    return std::strlen(reinterpret_cast<const char*>(block.At(offset))) + 1;
}

// Every part of a level whose counts and references were checked, claimed in turn.
bool ClaimParts(const Block& block, u32 numZones, u32 zones, u32 numCells, u32 cells) {
    Claims claims(block.Size());
    // The level header, the zones and the cells are claimed as written because their reference
    // fields are overwritten by the fix-up; the name text is only read.
    bool ok = claims.Written(0, sizeof(Level)) && claims.Read(Block::Offset(block.At(0)), TextBytes(block, Block::Offset(block.At(0)))) &&
              claims.Written(zones, u64{numZones} * sizeof(Zone)) && claims.Written(cells, u64{numCells} * sizeof(Cell));
    for (u32 z = 0; ok && z < numZones; ++z) {
        const u8* zone = block.At(zones + z * static_cast<u32>(sizeof(Zone)));
        // A zone's cell list is claimed as written, unlike the name and load order, because each
        // of its entries is itself a reference that gets rewritten. An empty list claims no bytes.
        ok = claims.Read(Block::Offset(zone), TextBytes(block, Block::Offset(zone))) &&
             claims.Written(zone[4] != 0 ? Block::Offset(zone + 8) : 0, u64{zone[4]} * 4) &&
             claims.Read(Block::Offset(zone + 12) != 0 ? Block::Offset(zone + 12) : 0,
                         Block::Offset(zone + 12) != 0 ? u64{zone[5]} * (1u + zone[6]) : 0);
    }
    for (u32 c = 0; ok && c < numCells; ++c) {
        const u8* cell = block.At(cells + c * static_cast<u32>(sizeof(Cell)));
        const u32 volumes = Block::Offset(cell + 8);
        const u32 portals = Block::Offset(cell + 12);
        const u32 occluders = Block::Offset(cell + 16);
        const u32 teleportals = Block::Offset(cell + 20);
        ok = claims.Read(Block::Offset(cell), TextBytes(block, Block::Offset(cell))) &&
             claims.Written(volumes, u64{cell[4]} * sizeof(Volume)) && claims.Written(portals, u64{cell[5]} * sizeof(Portal)) &&
             claims.Written(occluders, u64{cell[6]} * sizeof(Occluder)) &&
             claims.Written(teleportals, u64{cell[7]} * sizeof(Teleportal));
        for (u32 v = 0; ok && v < cell[4]; ++v) {
            const u8* volume = block.At(volumes + v * static_cast<u32>(sizeof(Volume)));
            const u32 planes = Zeph::Endian::big_get(volume, 4);
            ok = planes == 0 || claims.Read(Block::Offset(volume + 4), u64{planes} * sizeof(PlaneRecord));
        }
        // Shared by portals and teleportals, which both carry the portal fields at the start of
        // the record. A portal without vertices is passed over, as its reference was never
        // checked.
        const auto portal = [&](const u8* record) {
            const u32 count = Zeph::Endian::big_get(record + 48, 4);
            return count == 0 || claims.Read(Block::Offset(record + 52), u64{count} * 16);
        };
        for (u32 p = 0; ok && p < cell[5]; ++p) {
            ok = portal(block.At(portals + p * static_cast<u32>(sizeof(Portal))));
        }
        for (u32 p = 0; ok && p < cell[7]; ++p) {
            ok = portal(block.At(teleportals + p * static_cast<u32>(sizeof(Teleportal))));
        }
        for (u32 o = 0; ok && o < cell[6]; ++o) {
            const u8* occluder = block.At(occluders + o * static_cast<u32>(sizeof(Occluder)));
            ok = occluder[16] == 0 || claims.Read(Block::Offset(occluder + 20), u64{occluder[16]} * 8);
        }
    }
    return ok || Fail("level records overlap");
}

// Reads the stored big-endian offset and writes the resulting address into the same field. Doing
// this twice would take an address for an offset, which is why each field is fixed up once and a
// loaded block is refused.
template <typename T>
void FixUp(const Block& block, Ptr32<T>& field) {
    field.SetAddress(block.Address(Block::Offset(&field)));
}

void FixUpPortal(const Block& block, Portal& portal) {
    if (portal.mNumVertices != 0u) {
        FixUp(block, portal.mVertices);
        FixUp(block, portal.mConnectedCell);
        FixUp(block, portal.mSisterPortal);
    }
}

}  // namespace

// [SECTION] Level data

bool Level::Load(u32 base, u32 size) {
    // Nothing in the block is changed until every check has passed, so a refused block is left as
    // it was. The base must be a multiple of 4 so that the 4-aligned offsets checked later give
    // aligned addresses.
    if (base == 0 || base % 4 != 0 || size < sizeof(Level)) {
        return Fail("block too small for a level");
    }
    const Block block(base, size);
    const u8* level = block.At(0);
    const u32 name = Block::Offset(level);
    // A fixed-up block holds console addresses into itself (in host order) where a fresh one holds
    // big-endian offsets into itself; no name reference can be both.
    u32 address = 0;
    std::memcpy(&address, level, sizeof(address));
    // On a little-endian host with base 0x40000000 and size 0x10000, a fixed-up name at 0x40000200
    // reads back as the big-endian offset 0x00020040. That is past the block's end, so the block
    // is known to be loaded already.
    if (address >= base && address - base < size && name >= size) {
        return Fail("level already loaded");
    }
    const u32 numZones = Zeph::Endian::big_get(level + 4, 4);
    const u32 zones = Block::Offset(level + 8);
    const u32 numCells = Zeph::Endian::big_get(level + 12, 4);
    const u32 cells = Block::Offset(level + 16);
    if (!block.HoldsText(name)) {
        return Fail("level name outside the level");
    }
    if (numZones > kMaxZones || numCells > kMaxCells) {
        return Fail("too many zones or cells");
    }
    if (!block.HoldsArray(zones, numZones, sizeof(Zone)) || !block.HoldsArray(cells, numCells, sizeof(Cell))) {
        return Fail("zone or cell array outside the level");
    }
    // Gathers the positions of all cells and portals in the first loop; the next two loops test
    // references against it.
    LevelShape shape;
    shape.cells = {cells, numCells, static_cast<u32>(sizeof(Cell))};
    for (u32 c = 0; c < numCells; ++c) {
        if (!CheckCellArrays(block, block.At(cells + c * static_cast<u32>(sizeof(Cell))), shape)) {
            return false;
        }
    }
    for (u32 c = 0; c < numCells; ++c) {
        if (!CheckCellContents(block, block.At(cells + c * static_cast<u32>(sizeof(Cell))), shape)) {
            return false;
        }
    }
    for (u32 z = 0; z < numZones; ++z) {
        if (!CheckZone(block, block.At(zones + z * static_cast<u32>(sizeof(Zone))), shape)) {
            return false;
        }
    }

    // Has to come after all other checks, since it follows counts, references and strings without
    // testing them again.
    if (!ClaimParts(block, numZones, zones, numCells, cells)) {
        return false;
    }

    // From here on the block is rewritten and no step can fail. Each outer reference is fixed up
    // before the loop that reaches its records through it.
    auto* record = reinterpret_cast<Level*>(block.At(0));
    FixUp(block, record->mName);
    // An empty array needs no reference, whatever was stored (it was not checked).
    FixUp(block, record->mZones);
    FixUp(block, record->mCells);
    if (numZones == 0) {
        record->mZones.SetAddress(0);
    }
    if (numCells == 0) {
        record->mCells.SetAddress(0);
    }
    for (u32 z = 0; z < numZones; ++z) {
        Zone& zone = record->mZones.Get()[z];
        FixUp(block, zone.mName);
        if (zone.mNumCells != 0) {
            FixUp(block, zone.mCells);
            for (u32 i = 0; i < zone.mNumCells; ++i) {
                // The list holds references, so each entry is converted too; entries for no cell
                // stay zero.
                FixUp(block, zone.mCells.Get()[i]);
            }
        } else {
            zone.mCells.SetAddress(0);
        }
        // Needs no test of a count: CheckZone checks this reference whenever it is not zero, and
        // zero stays zero.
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
        if (cell.mNumPortals != 0) {
            FixUp(block, cell.mPortals);
            for (u32 p = 0; p < cell.mNumPortals; ++p) {
                FixUpPortal(block, cell.mPortals.Get()[p]);
            }
        } else {
            cell.mPortals.SetAddress(0);
        }
        if (cell.mNumOccluders != 0) {
            FixUp(block, cell.mOccluders);
            for (u32 o = 0; o < cell.mNumOccluders; ++o) {
                Occluder& occluder = cell.mOccluders.Get()[o];
                if (occluder.mNumVertices != 0) {
                    FixUp(block, occluder.mProjectedVertices);
                }
            }
        } else {
            cell.mOccluders.SetAddress(0);
        }
        if (cell.mNumTeleportals != 0) {
            FixUp(block, cell.mTeleportals);
            for (u32 p = 0; p < cell.mNumTeleportals; ++p) {
                FixUpPortal(block, cell.mTeleportals.Get()[p].mPortal);
            }
        } else {
            cell.mTeleportals.SetAddress(0);
        }
    }
    // These statics describe the level loaded last. Zone::GetIndex and the load-order iterators
    // refer to that level, whichever zone object they are used with.
    Zone::mZoneArrayStart = record->mZones.Get();
    Zone::mZoneArrayCount = numZones;
    return true;
}

// Turns a cell pointer back into its index. The comparison is made on integers so that a null
// pointer, one outside the array or one into the middle of a cell gives kNoCell without being
// read.
u32 Level::GetCellIndex(const Cell* cell) const {
    const auto start = reinterpret_cast<std::uintptr_t>(mCells.Get());
    const auto at = reinterpret_cast<std::uintptr_t>(cell);
    if (cell == nullptr || at < start || (at - start) % sizeof(Cell) != 0 || (at - start) / sizeof(Cell) >= GetNumCells()) {
        return kNoCell;
    }
    return static_cast<u32>((at - start) / sizeof(Cell));
}

// A sphere of radius 0, so a point lying exactly on a plane counts as inside.
bool Volume::ContainsPoint(const cVector& point) const {
    return AcceptsSphere(point, 0.0f);
}

bool Volume::AcceptsSphere(const cVector& centre, float radius) const {
    if (mNumPlanes == 0u) {
        return true;  // no plane rejects anything; its reference stays unfixed
    }
    const PlaneRecord* planes = mPlanes.Get();
    for (u32 i = 0; i < mNumPlanes; ++i) {
        const PlaneRecord& plane = planes[i];
        // Inside means that the dot product with the normal is at least plane.w, and the radius
        // loosens that bound. For the plane x >= 10, a centre at x = 8 is kept with radius 3 (8 is
        // not below 7) and rejected with radius 1 (8 is below 9). This takes the normals to be of
        // unit length.
        if (plane.x * centre.x + plane.y * centre.y + plane.z * centre.z < plane.w - radius) {
            return false;
        }
    }
    return true;
}

bool Volume::AcceptsOBBox(const cMatrix& matrix, const cVector& halfExtents) const {
    if (mNumPlanes == 0u) {
        return true;  // no plane rejects anything; its reference stays unfixed
    }
    const PlaneRecord* planes = mPlanes.Get();
    const cVector& centre = matrix.GetAxisW();
    for (u32 i = 0; i < mNumPlanes; ++i) {
        const cVector n = planes[i].Get();
        // The normal in the box's frame, then its extent over the box's half sizes.
        const cVector v = matrix.GetAxisX() * n.x + matrix.GetAxisY() * n.y + matrix.GetAxisZ() * n.z;
        const cVector k = v * halfExtents;
        // Rejects the box only when its centre is behind the plane by more than the box reaches.
        // With an unrotated box of half sizes (1,2,3) against x >= 10, the reach is 1: a centre at
        // x = 9.5 is kept, one at x = 8 is rejected.
        if ((n % centre) - n.w < -(std::fabs(k.x) + std::fabs(k.y) + std::fabs(k.z))) {
            return false;
        }
    }
    return true;
}

// A cell is the union of its volumes, and a volume is the intersection of its planes' inner sides.
// So a cell without volumes holds nothing, while a volume without planes holds everything.
bool Cell::ContainsPoint(const cVector& point) const {
    for (u32 v = 0; v < mNumVolumes; ++v) {
        if (mVolumes.Get()[v].ContainsPoint(point)) {
            return true;
        }
    }
    return false;
}

// One accepting volume is enough. Planes are tested separately, so a sphere near a corner may be
// accepted without touching the volume; the answer errs toward yes.
bool Cell::AcceptsSphere(const cVector& centre, float radius) const {
    for (u32 v = 0; v < mNumVolumes; ++v) {
        if (mVolumes.Get()[v].AcceptsSphere(centre, radius)) {
            return true;
        }
    }
    return false;
}

bool Cell::AcceptsOBBox(const cMatrix& matrix, const cVector& halfExtents) const {
    for (u32 v = 0; v < mNumVolumes; ++v) {
        if (mVolumes.Get()[v].AcceptsOBBox(matrix, halfExtents)) {
            return true;
        }
    }
    return false;
}

cVector Portal::Vertex(u32 i) const { return mVertices.Get()[i].Get(); }

cMatrix Teleportal::GetTransformToSisterTeleportal() const {
    const auto& t = mTransformToSisterTeleportal;
    // The sixteen stored floats are taken axis by axis, so elements 12 to 14 are the translation.
    return cMatrix(cVector(t[0], t[1], t[2], t[3]), cVector(t[4], t[5], t[6], t[7]), cVector(t[8], t[9], t[10], t[11]),
                   cVector(t[12], t[13], t[14], t[15]));
}

cVector2 Occluder::ProjectedVertex(u32 i) const {
    // The vertices are stored as a flat run of floats, two each: vertex 3 is at floats 6 and 7.
    const Zeph::Endian::BigF32* pair = mProjectedVertices.Get() + 2 * i;
    return {pair[0], pair[1]};
}

// Index of the highest set bit, or -1 for an empty mask. The upper word is tried first, and a zero
// word is skipped because the count of leading zeros is undefined for it. With only bits 3 and 5
// set in word 0 there are 58 leading zeros, and 63 - 58 gives 5.
s32 CellMask::Highest() const {
    for (s32 word = 1; word >= 0; --word) {
        if (v[word] != 0) {
            return word * 64 + 63 - __builtin_clzll(v[word]);
        }
    }
    return -1;
}

// Shrinks this box to the overlap in x and y; z plays no part. The comparisons are strict, so
// boxes that merely touch do not meet, and on false the box is unchanged.
bool SBoundingBox::Intersection2D(const SBoundingBox& other) {
    if (Max.x > other.Min.x && Min.x < other.Max.x && Max.y > other.Min.y && Min.y < other.Max.y) {
        Min.x = std::max(Min.x, other.Min.x);
        Min.y = std::max(Min.y, other.Min.y);
        Max.x = std::min(Max.x, other.Max.x);
        Max.y = std::min(Max.y, other.Max.y);
        return true;
    }
    return false;
}

// Start from an inverted box, with Min above Max, so that the first point sets both corners; both
// clip box builders do this.
void SBoundingBox::Update2DBounds(const cVector& point) {
    Min.x = std::min(Min.x, point.x);
    Min.y = std::min(Min.y, point.y);
    Max.x = std::max(Max.x, point.x);
    Max.y = std::max(Max.y, point.y);
}

// [SECTION] Zones and their load order

u32 Zone::GetIndex() const {
    const auto start = reinterpret_cast<std::uintptr_t>(mZoneArrayStart);
    const auto at = reinterpret_cast<std::uintptr_t>(this);
    // A zone outside the array of the level loaded last has no index.
    if (mZoneArrayStart == nullptr || at < start || (at - start) / sizeof(Zone) >= mZoneArrayCount) {
        return kNoZone;
    }
    return static_cast<u32>((at - start) / sizeof(Zone));
}

ZoneLoadOrderIterator Zone::GetZoneLoadOrder(const Zone* previous) const {
    // The table starts with one key byte per entry point, the index of the zone one comes from,
    // followed by the rows. With 3 entry points and rows of 5, the row of entry 2 starts at byte 3
    // + 2 * 5 = 13.
    const u8* table = mLoadOrderFromEntryPoint.Get();
    if (table == nullptr || mNumEntryPoints == 0) {
        return ZoneLoadOrderIterator();
    }
    // Row 0 doubles as the default when there is no previous zone or none of the keys matches it.
    u32 entry = 0;
    const u32 from = previous != nullptr ? previous->GetIndex() : kNoZone;
    // Keys are single bytes and 0xFF is the end mark, so a larger index, kNoZone included, cannot
    // be a key.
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
    // The row is copied, cut to the buffer's size, so the iterator keeps no pointer into the
    // level's table. Its zones are still looked up in the static zone array at each step.
    mZoneNum = count < sizeof(mZoneList) ? count : static_cast<u32>(sizeof(mZoneList));
    std::memcpy(mZoneList, row, mZoneNum);
}

Zone* ZoneLoadOrderIterator::At(u32 position) const {
    // Null stands for three cases alike: past the row, the end mark, or an index that the loaded
    // level does not have.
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
    // The position stops at the row's length, so calls after the end keep returning null. An end
    // mark inside the row does not stop it, so a loop should finish at the first null.
    if (mCurrentPos < mZoneNum) {
        ++mCurrentPos;
    }
    return At(mCurrentPos);
}

// [SECTION] Visibility module queries

int VisibilityModule::RenderUpdate(sRenderScene& scene, const cTime&) {
    // Covers a scene in which no view qualifies. Each walk clears the mask again by itself, so
    // with several qualifying views the mask left behind is that of the last one.
    CVisibilityCull::mvisiblecells = CellMask();
    for (u32 i = 0; i < scene.mViewCount && i < sRenderScene::kMaxViews; ++i) {
        sRenderView& view = scene.mViews[i];
        if ((view.mViewType & 1) == 0) {
            continue;
        }
        // The cell found last, for the previous view or frame, serves as the hint for this search.
        lInitialCellIndex = CellFromCameraPosition(view.mCam.mPos, lInitialCellIndex);
        CVisibilityCull::ComputeVisibleCellMask(mLevel, view, lInitialCellIndex);
    }
    return MODULE_DONE;
}

// Decides from the address alone whether the pointer is the start of a zone in the current level;
// the memory is not read.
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

// Where cells overlap, the lowest index wins.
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

// Trying the hint first saves the full search while a point stays in its cell. It also changes the
// answer where cells overlap: the hinted cell is kept even if a lower one holds the point too.
u32 VisibilityModule::CellFromPoint(const cVector& point, u32 hint) const {
    if (mLevel != nullptr && hint != kNoCell && hint < mLevel->GetNumCells() && mLevel->GetCell(hint)->ContainsPoint(point)) {
        return hint;
    }
    return CellFromPoint(point);
}

// Where cells overlap, the highest index in the mask wins, the reverse of CellFromPoint.
u32 VisibilityModule::CellFromCellMaskContainingPoint(const CellMask& mask, const cVector& point) const {
    if (mLevel == nullptr) {
        return kNoCell;
    }
    for (s32 c = 127; c >= 0; --c) {
        if (!mask.Test(static_cast<u32>(c))) {
            continue;
        }
        // The search runs down from the mask's highest cell; one beyond the level ends it.
        if (static_cast<u32>(c) >= mLevel->GetNumCells()) {
            return kNoCell;
        }
        if (mLevel->GetCell(static_cast<u32>(c))->ContainsPoint(point)) {
            return static_cast<u32>(c);
        }
    }
    return kNoCell;
}

CellMask VisibilityModule::CellMaskFromPoint(const CellMask& mask, const cVector& point) const {
    CellMask result;
    if (mLevel == nullptr) {
        return result;
    }
    for (u32 c = 0; c < mLevel->GetNumCells(); ++c) {
        if (mask.Test(c) && mLevel->GetCell(c)->ContainsPoint(point)) {
            result.Set(c);
        }
    }
    // The point has left all cells of the mask, so the whole level is searched instead.
    if (result.IsEmpty()) {
        result.Set(CellFromPoint(point));
    }
    return result;
}

// The sphere's radius travels in the w component of its centre.
CellMask VisibilityModule::CellMaskFromSphere(const cVector& sphere) const {
    CellMask result;
    if (mLevel == nullptr) {
        return result;
    }
    for (u32 c = 0; c < mLevel->GetNumCells(); ++c) {
        if (mLevel->GetCell(c)->AcceptsSphere(sphere, sphere.w)) {
            result.Set(c);
        }
    }
    return result;
}

// Floods outward from one cell through its portals for as long as the box touches the next cell.
// The cell is marked before its portals are followed, so rings of connected cells end instead of
// recursing forever.
void VisibilityModule::RecursiveComputeCellMaskFromOBB(const cMatrix& matrix, const cVector& halfExtents, u32 index,
                                                       CellMask& result) const {
    const Cell* cell = mLevel->GetCell(index);
    if (cell == nullptr || !cell->AcceptsOBBox(matrix, halfExtents)) {
        return;
    }
    result.Set(index);
    const auto follow = [&](const Portal& portal) {
        const u32 next = mLevel->GetCellIndex(portal.GetConnectedCell());
        // The bound keeps the index within the 128 bits of the mask.
        if (next < 128 && !result.Test(next)) {
            RecursiveComputeCellMaskFromOBB(matrix, halfExtents, next, result);
        }
    };
    for (u32 p = 0; p < cell->mNumPortals; ++p) {
        follow(cell->mPortals.Get()[p]);
    }
    for (u32 p = 0; p < cell->mNumTeleportals; ++p) {
        follow(cell->mTeleportals.Get()[p].mPortal);
    }
}

void VisibilityModule::CellMaskFromOBBox(const cMatrix& matrix, const cVector& halfExtents, const CellMask& previous,
                                         CellMask& result) const {
    // Cleared first, so previous and result must be different objects: with the same mask for
    // both, the starting cells would be lost and the full scan below would always run.
    result = CellMask();
    if (mLevel == nullptr) {
        return;
    }
    // Starts from the cells the box was in before, which finds the new ones without a scan as long
    // as the box still touches one of the old cells.
    for (s32 c = 127; c >= 0; --c) {
        if (previous.Test(static_cast<u32>(c)) && static_cast<u32>(c) < mLevel->GetNumCells()) {
            RecursiveComputeCellMaskFromOBB(matrix, halfExtents, static_cast<u32>(c), result);
        }
    }
    // None of the starting cells touches the box any more, for instance after a jump, so every
    // cell is tested. Unlike the flood, this also finds cells that no portal connects.
    if (result.IsEmpty()) {
        for (u32 c = 0; c < mLevel->GetNumCells(); ++c) {
            if (mLevel->GetCell(c)->AcceptsOBBox(matrix, halfExtents)) {
                result.Set(c);
            }
        }
    }
}

u32 VisibilityModule::ZoneFromPoint(const cVector& point) const { return ZoneFromPointAfterZone(point, kNoZone); }

// The search starts behind the given zone, so passing each result back in lists all zones that
// hold the point, in index order.
u32 VisibilityModule::ZoneFromPointAfterZone(const cVector& point, u32 after) const {
    if (mLevel == nullptr) {
        return kNoZone;
    }
    // kNoZone + 1 wraps to zone 0.
    for (u32 z = after + 1; z < mLevel->GetNumZones(); ++z) {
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

// An empty name finds nothing, even if a zone has an empty name. With duplicate names the lowest
// index wins.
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

// Where cells overlap, the order of the zone's own list decides, not the order of cells in the
// level.
Cell* VisibilityModule::FindCellInZone(const Zone* zone, const cVector& point) const {
    if (mLevel == nullptr || zone == nullptr) {
        return nullptr;
    }
    for (u32 i = 0; i < zone->mNumCells; ++i) {
        Cell* cell = zone->GetCell(i);
        if (cell != nullptr && cell->ContainsPoint(point)) {
            return cell;
        }
    }
    return nullptr;
}

CellMask VisibilityModule::ToCellMask(const Zone* zone) const {
    CellMask mask;
    if (mLevel == nullptr || zone == nullptr) {
        return mask;
    }
    for (u32 i = 0; i < zone->mNumCells; ++i) {
        mask.Set(mLevel->GetCellIndex(zone->GetCell(i)));
    }
    return mask;
}

// [SECTION] Portal culling

bool gCullClipSpace = true;
bool gTeleportalsEnable = true;
// Slot 0 is the camera's own view; each further slot belongs to a teleportal the walk went
// through. The two transform arrays use the same slots.
sRenderView CVisibilityCull::mTeleportalView[kMaxViews];
cMatrix CVisibilityCull::mTeleportalTransform[kMaxViews];
cMatrix CVisibilityCull::mTeleportalTransformInverse[kMaxViews];
// For each cell, the view slot through which the walk last reached it. Cells not reached stay at
// 0, the camera's own view.
u8 CVisibilityCull::mCellToTeleportalViewIndex[128];

namespace {

cMatrix Identity() {
    cMatrix m;
    m.BuildIdentity();
    return m;
}

// A world point through the cull matrix, divided by w.
cVector ToClip(const cMatrix& m, const cVector& p) {
    // The point is taken as a row vector with w = 1, so wa adds the translation. The depth is not
    // worked out, as only the x and y bounds are used.
    const float x = p.x * m.xa.x + p.y * m.ya.x + p.z * m.za.x + m.wa.x;
    const float y = p.x * m.xa.y + p.y * m.ya.y + p.z * m.za.y + m.wa.y;
    const float w = p.x * m.xa.w + p.y * m.ya.w + p.z * m.za.w + m.wa.w;
    return cVector(x / w, y / w, 0.0f);
}

// Lets a point that rounding puts slightly outside a side plane still count as inside.
constexpr float kEdgeEpsilon = 0.00001f;
constexpr u32 kBehind = 16;

// Outcodes against the side planes (2 left, 1 right, 4 top, 8 bottom) and the near limit (16).
u32 OutCode(const cCamera& cam, const cVector& v, float frontLimit) {
    // The bits add up: a point beyond both the left and bottom planes gets 2 + 8 = 10. If the
    // codes of all vertices share a bit, the whole portal is outside that one plane.
    u32 code = 0;
    if (cam.mFront.Distance(v) < frontLimit) code |= kBehind;
    if (cam.mLeft.Distance(v) < -kEdgeEpsilon) code |= 2;
    if (cam.mRight.Distance(v) < -kEdgeEpsilon) code |= 1;
    if (cam.mTop.Distance(v) < -kEdgeEpsilon) code |= 4;
    if (cam.mBottom.Distance(v) < -kEdgeEpsilon) code |= 8;
    return code;
}

}  // namespace

void CVisibilityCull::ComputeVisibleCellMask(Level* level, const sRenderView& view, u32 cameraCell) {
    // The state is reset before the early return below, so that with culling off or no camera cell
    // the queries see an empty mask and a single view with identity transforms.
    mTeleportalView[0] = view;
    mTeleportalTransform[0] = Identity();
    mTeleportalTransformInverse[0] = Identity();
    mNumVisibleTeleportalViews = 1;
    std::memset(mCellToTeleportalViewIndex, 0, sizeof(mCellToTeleportalViewIndex));
    mvisiblecells = CellMask();
    mLevel = level;
    if (!bcullenable || level == nullptr || cameraCell >= level->GetNumCells()) {
        return;
    }
    SBoundingBox screen;
    // The walk starts with the full screen in clip space, -1 to 1 on both axes.
    screen.Min = cVector(-1.0f, -1.0f, 0.0f);
    screen.Max = cVector(1.0f, 1.0f, 0.0f);
    RecursiveGetVisibleCellMask(0, level->GetCell(cameraCell), screen, 0);
    ++msWalks;
    // The camera's own cell always sets one bit, so a second bit means that at least one portal
    // was passed.
    if (std::popcount(mvisiblecells.v[0]) + std::popcount(mvisiblecells.v[1]) > 1) {
        ++msWalksThroughPortals;
    }
    // The transforms are complete only once the walk has ended. Slot 0 is left out because its
    // inverse is already the identity.
    for (u32 i = 1; i < mNumVisibleTeleportalViews; ++i) {
        mTeleportalTransformInverse[i] = mTeleportalTransform[i].Invert4x3();
    }
}

// A cell the walk did not reach maps to slot 0 and so gives the identity, as does an index out of
// range.
cMatrix CVisibilityCull::GetTeleportalInvTransform(u32 cellIndex) {
    if (mLevel != nullptr && cellIndex < mLevel->GetNumCells() && cellIndex < 128 &&
        mCellToTeleportalViewIndex[cellIndex] < mNumVisibleTeleportalViews) {
        return mTeleportalTransformInverse[mCellToTeleportalViewIndex[cellIndex]];
    }
    return Identity();
}

void CVisibilityCull::RecursiveGetVisibleCellMask(u32 view, Cell* cell, const SBoundingBox& clipBox, u32 depth) {
    // Bounds the recursion, since each open portal can lead one level deeper.
    if (depth >= kMaxDepth) {
        return;
    }
    const u32 index = mLevel->GetCellIndex(cell);
    if (index >= 128) {
        return;
    }
    mvisiblecells.Set(index);
    // A cell can be reached more than once in a walk; the last visit decides its view.
    mCellToTeleportalViewIndex[index] = static_cast<u8>(view);
    // A copy taken before any portal is followed. It stops the walk from going back along its
    // path, yet still lets a cell be entered through several portals: if A leads to B and C, and B
    // leads to C too, then C is visited through B and again directly from A, each time with that
    // route's own screen box.
    const CellMask visited = mvisiblecells;
    for (u32 p = 0; p < cell->mNumPortals; ++p) {
        TraversePortal(view, cell, clipBox, visited, &cell->mPortals.Get()[p], nullptr, depth);
    }
    if (gTeleportalsEnable) {
        for (u32 p = 0; p < cell->mNumTeleportals; ++p) {
            const Teleportal* teleportal = &cell->mTeleportals.Get()[p];
            TraversePortal(view, cell, clipBox, visited, &teleportal->mPortal, teleportal, depth);
        }
    }
}

void CVisibilityCull::TraversePortal(u32 view, const Cell* cell, const SBoundingBox& clipBox, const CellMask& visited,
                                     const Portal* portal, const Teleportal* teleportal, u32 depth) {
    Cell* connected = portal->GetConnectedCell();
    const u32 connectedIndex = mLevel->GetCellIndex(connected);
    // The cheap tests come first; the bound also keeps the index inside the mask that is tested
    // next.
    if (portal->IsClosed() || connectedIndex >= 128 || visited.Test(connectedIndex)) {
        return;
    }
    u32 nextView = view;
    bool madeView = false;
    if (teleportal != nullptr && mNumVisibleTeleportalViews < kMaxViews) {
        // The view is built in the next free slot, but the slot is not counted until the portal
        // has been accepted below. A rejected teleportal therefore leaves it free to be
        // overwritten by the next one.
        const u32 n = mNumVisibleTeleportalViews;
        const cMatrix transform = teleportal->GetTransformToSisterTeleportal();
        mTeleportalView[n] = mTeleportalView[view];
        // The transforms chain with the earlier one on the left: after two teleportals the slot
        // holds the first transform times the second.
        mTeleportalTransform[n] = mTeleportalTransform[view] * transform;
        cCamera& cam = mTeleportalView[n].mCam;
        // The directions have w = 0 and the position w = 1, so the teleportal's translation moves
        // the camera's position but not its axes.
        const cMatrix basis(cVector(cam.mSide.x, cam.mSide.y, cam.mSide.z, 0.0f), cVector(cam.mUp.x, cam.mUp.y, cam.mUp.z, 0.0f),
                            cVector(cam.mDir.x, cam.mDir.y, cam.mDir.z, 0.0f), cVector(cam.mPos.x, cam.mPos.y, cam.mPos.z, 1.0f));
        const cMatrix moved = basis * transform;
        cam.mSide = cVector(moved.xa.x, moved.xa.y, moved.xa.z, 0.0f);
        cam.mUp = cVector(moved.ya.x, moved.ya.y, moved.ya.z, 0.0f);
        cam.mDir = cVector(moved.za.x, moved.za.y, moved.za.z, 0.0f);
        cam.mPos = cVector(moved.wa.x, moved.wa.y, moved.wa.z, 1.0f);
        cam.Update();
        cRenderFrameWork::ViewInit(mTeleportalView[n], PERSPECTIVE);
        nextView = n;
        madeView = true;
    }
    // The portal is judged from the view on this side, even for a teleportal, because the portal
    // and the occluders lie in the current cell. The moved view applies only to what is behind it.
    const sRenderView& current = mTeleportalView[view];
    if (!TestPortalWithOccluders(current, *portal, cell->mNumOccluders, cell->mOccluders.Get())) {
        return;
    }
    bool clipped = false;
    SBoundingBox portalBox;
    const bool accepted = gCullClipSpace ? GenerateClipBox(current, *portal, clipBox, clipped, portalBox)
                                         : GenerateClipBoxWorldSpace(current, *portal, clipped, portalBox);
    if (!accepted) {
        return;
    }
    // Must happen before the recursion, or a teleportal further on would overwrite this view's
    // slot.
    if (madeView) {
        ++mNumVisibleTeleportalViews;
    }
    if (clipped) {
        // Narrowing a copy leaves the caller's box whole for the cell's other portals.
        SBoundingBox box = clipBox;
        if (!box.Intersection2D(portalBox)) {
            return;
        }
        RecursiveGetVisibleCellMask(nextView, connected, box, depth + 1);
    } else {
        // No box could be made for the portal, so the current one is passed on unnarrowed.
        RecursiveGetVisibleCellMask(nextView, connected, clipBox, depth + 1);
    }
}

// Has three outcomes. With every vertex in front of the near limit, the portal's screen bounds are
// returned with clipped set, and the caller's box test decides. With every vertex behind, the
// portal is refused. With some on each side no usable bounds exist, so it is accepted without a
// box unless all vertices lie beyond one side plane.
bool CVisibilityCull::GenerateClipBox(const sRenderView& view, const Portal& portal, const SBoundingBox&, bool& clipped,
                                      SBoundingBox& portalBox) {
    const cCamera& cam = view.mCam;
    // Starts inverted. A portal without vertices keeps this box, which meets no screen box, so the
    // caller turns it away.
    portalBox.Min = cVector(1.0f, 1.0f, 0.0f);
    portalBox.Max = cVector(-1.0f, -1.0f, 0.0f);
    u32 all = ~0u;
    u32 any = 0;
    for (u32 i = 0; i < portal.mNumVertices; ++i) {
        const u32 code = OutCode(cam, portal.Vertex(i), -cam.mNear);
        all &= code;
        any |= code;
    }
    clipped = false;
    if ((any & kBehind) == 0) {
        for (u32 i = 0; i < portal.mNumVertices; ++i) {
            // Dividing by w is reasonable only because no vertex is behind the near limit here.
            portalBox.Update2DBounds(ToClip(view.mCullMat, portal.Vertex(i)));
        }
        clipped = true;
        return true;
    }
    if ((all & kBehind) != 0) {
        return false;
    }
    return all == 0;
}

// Alternative to GenerateClipBox that cuts the portal's edges against the four side planes in
// world space and takes the bounds of what is left.
bool CVisibilityCull::GenerateClipBoxWorldSpace(const sRenderView& view, const Portal& portal, bool& clipped,
                                                SBoundingBox& portalBox) {
    const cCamera& cam = view.mCam;
    portalBox.Min = cVector(3.4028235e38f, 3.4028235e38f, 0.0f);
    portalBox.Max = cVector(-3.4028235e38f, -3.4028235e38f, 0.0f);
    clipped = false;
    const u32 count = portal.mNumVertices;
    u32 all = ~0u;
    for (u32 i = 0; i < count; ++i) {
        all &= OutCode(cam, portal.Vertex(i), -kEdgeEpsilon);
    }
    // Without vertices all still has every bit set, so the count is tested to keep that from
    // reading as outside.
    if (count != 0 && all != 0) {
        return false;
    }
    const cPlane* sides[4] = {&cam.mLeft, &cam.mRight, &cam.mTop, &cam.mBottom};
    u32 survivors = 0;
    for (u32 i = 0; i < count; ++i) {
        cVector a = portal.Vertex(i);
        // The last edge runs back to vertex 0.
        cVector b = portal.Vertex(i + 1 < count ? i + 1 : 0);
        bool kept = true;
        for (const cPlane* plane : sides) {
            float distance = 0.0f;
            cVector outA;
            cVector outB;
            if (!ClipEdge(a, b, *plane, outA, outB, distance)) {
                kept = false;
                break;
            }
            // Each plane cuts what the previous one left, so an edge survives only if some of it
            // is inside all four.
            a = outA;
            b = outB;
        }
        if (kept) {
            ++survivors;
            portalBox.Update2DBounds(ToClip(view.mCullMat, a));
            portalBox.Update2DBounds(ToClip(view.mCullMat, b));
        }
    }
    // A single surviving edge is not taken as a box; the portal is then accepted with the caller's
    // box unchanged.
    clipped = survivors > 1;
    return true;
}

// Keeps the part of an edge on the plane's positive side. On false, outA and outB are not written,
// while distanceA always receives the distance of a.
bool CVisibilityCull::ClipEdge(const cVector& a, const cVector& b, const cPlane& plane, cVector& outA, cVector& outB,
                               float& distanceA) {
    const float da = plane.Distance(a);
    const float db = plane.Distance(b);
    distanceA = da;
    if (da >= 0.0f && db >= 0.0f) {
        outA = a;
        outB = b;
        return true;
    }
    if (da < 0.0f && db < 0.0f) {
        return false;
    }
    if (da < 0.0f) {
        // With da = -1 and db = 3 the factor is -1 / -4 = 0.25, so the cut lies a quarter of the
        // way from a to b. The distances have opposite signs here, so the divisor cannot be zero.
        outA = a + (b - a) * (da / (da - db));
        outA.w = 0.0f;
        outB = b;
    } else {
        outA = a;
        // The same cut measured from b: da = 3 and db = -1 give 0.25 of the way from b to a.
        outB = b + (a - b) * (db / (db - da));
        outB.w = 0.0f;
    }
    return true;
}

// Returns false when one occluder alone covers the portal as seen from the camera; several partial
// covers are not combined. Each portal vertex is projected along the line of sight onto the
// occluder's plane and compared there in two dimensions.
bool CVisibilityCull::TestPortalWithOccluders(const sRenderView& view, const Portal& portal, u32 occluderCount,
                                              const Occluder* occluders) {
    const cVector& camera = view.mCam.mPos;
    for (u32 o = 0; o < occluderCount; ++o) {
        const Occluder& occluder = occluders[o];
        const cVector plane = occluder.mPlane.Get();
        const cVector n(plane.x, plane.y, plane.z);
        cVector2 points[kMaxOccluderPoints];
        u32 count = 0;
        bool usable = true;
        for (u32 i = 0; i < portal.mNumVertices; ++i) {
            const cVector d = portal.Vertex(i) - camera;
            // A line of sight parallel to the plane has no crossing point, and the division below
            // would be by almost nothing.
            if (std::fabs(d % n) <= kEdgeEpsilon) {
                continue;
            }
            cVector u = d;
            u.Normalise();
            // The occluder plane is the set of points where n·p + w = 0. With n = (0,0,1), w =
            // -10, the camera at the origin and u = (0,0,1), t is 10.
            const float t = (-plane.w - (n % camera)) / (u % n);
            // A negative t puts the crossing behind the camera. In that case, or when the point
            // buffer is full, this occluder is given up and cannot hide the portal.
            if (t < 0.0f || count == kMaxOccluderPoints) {
                usable = false;
                break;
            }
            const cVector hit = camera + u * t;
            // The axis named by the index is dropped: 0 leaves y and z, 1 leaves x and z, 2 leaves
            // x and y. The occluder's stored vertices are in the same two coordinates. Loading
            // lets no index above 2 through, so the default case is 2.
            switch (occluder.mProjectionPlaneIndx) {
                case 0: points[count++] = {hit.y, hit.z}; break;
                case 1: points[count++] = {hit.x, hit.z}; break;
                default: points[count++] = {hit.x, hit.y}; break;
            }
        }
        if (usable && PortalOccluded(count, points, occluder.mNumVertices, occluder)) {
            return false;
        }
    }
    return true;
}

bool CVisibilityCull::PortalOccluded(u32 pointCount, const cVector2* points, u32 polygonCount, const Occluder& polygon) {
    for (u32 e = 0; e < polygonCount; ++e) {
        const cVector2 a = polygon.ProjectedVertex(e);
        const cVector2 b = polygon.ProjectedVertex(e + 1 < polygonCount ? e + 1 : 0);
        for (u32 i = 0; i < pointCount; ++i) {
            const cVector2& p = points[i];
            // The cross product is negative when the point lies to the right of the edge from a to
            // b. For the edge (0,0) to (1,0), the point (0.5,1) gives 1 and passes, while (0.5,-1)
            // gives -1 and ends the test. This expects a convex polygon with its vertices in
            // counter-clockwise order; points on an edge count as covered.
            if ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) < 0.0f) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace Visibility
