#pragma once
// The visibility level, the portal walk and the spatial queries of the rest of the system.
// - A level is one "ZDFR" asset: big-endian records whose references are byte offsets from the block's
//   start (0: none). Level::Load checks every count and reference against the block first, then turns
//   them into console addresses in place, once; a level that does not fit, or a block already fixed up,
//   gives one trace line and is refused with nothing written.
// - Cells are convex volumes of planes (p is inside when n . p >= w); portals join cells, teleportals
//   join them through a fixed transform, occluders hide what lies behind them.
// - Every query answers its empty value while no level is current (0x7FFF for cells, 0xFFFFFFFF for
//   zone indices, null, empty masks). Main thread only; the culler's state is static.
#include <cstddef>

#include "Common/Endian.h"
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "ModuleSystem/iModule.h"
#include "cRenderFrameWork.h"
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
    // The highest cell of the mask; -1 when empty.
    s32 Highest() const;
    bool operator==(const CellMask& other) const { return v[0] == other.v[0] && v[1] == other.v[1]; }
};

constexpr u32 kNoCell = 0x7FFF;
constexpr u32 kNoZone = 0xFFFFFFFFu;

// Screen rectangles of the portal walk: only x and y are used.
struct SBoundingBox {
    cVector Min;
    cVector Max;

    // Shrinks this box to the strict overlap with `other` in x and y; false, unchanged, when they only
    // touch or do not meet.
    bool Intersection2D(const SBoundingBox& other);
    void Update2DBounds(const cVector& point);
};

struct cVector2 {
    float x;
    float y;
};

struct PlaneRecord {
    Zeph::Endian::BigF32 x, y, z, w;  // normal and distance: p is inside when n . p >= w

    cVector Get() const { return cVector(x, y, z, w); }
};
static_assert(sizeof(PlaneRecord) == 16);

struct Volume {
    Zeph::Endian::BigU32 mNumPlanes;
    Ptr32<PlaneRecord> mPlanes;

    bool ContainsPoint(const cVector& point) const;
    bool AcceptsSphere(const cVector& centre, float radius) const;
    bool AcceptsOBBox(const cMatrix& matrix, const cVector& halfExtents) const;
};
static_assert(sizeof(Volume) == 8);

struct Cell;

struct Portal {
    static constexpr u32 kClosedFlags = 0xFFFF0000u;  // any of these set: the portal is closed

    PlaneRecord mLocalBBox[2];  // Min, Max
    PlaneRecord mPlane;
    Zeph::Endian::BigU32 mNumVertices;
    Ptr32<PlaneRecord> mVertices;  // world space
    Ptr32<Cell> mConnectedCell;
    Ptr32<Portal> mSisterPortal;
    Zeph::Endian::BigU32 mFlags;
    u8 mPad[12];

    bool IsClosed() const { return (mFlags & kClosedFlags) != 0; }
    cVector Vertex(u32 i) const;
    // The far cell; null when none, or when the portal has no vertices (its references stay offsets).
    Cell* GetConnectedCell() const { return mNumVertices != 0u ? mConnectedCell.Get() : nullptr; }
};
static_assert(sizeof(Portal) == 80 && offsetof(Portal, mPlane) == 32 && offsetof(Portal, mNumVertices) == 48 &&
              offsetof(Portal, mVertices) == 52 && offsetof(Portal, mConnectedCell) == 56 &&
              offsetof(Portal, mSisterPortal) == 60 && offsetof(Portal, mFlags) == 64);

struct Teleportal {
    Portal mPortal;
    Zeph::Endian::BigF32 mTransformToSisterTeleportal[16];  // rows: x axis, y axis, z axis, position

    cMatrix GetTransformToSisterTeleportal() const;
};
static_assert(sizeof(Teleportal) == 144 && offsetof(Teleportal, mTransformToSisterTeleportal) == 80);

struct Occluder {
    PlaneRecord mPlane;
    u8 mNumVertices;
    u8 mProjectionPlaneIndx;  // 0: (y, z), 1: (x, z), 2: (x, y)
    u8 mPad0;
    u8 mPad1;
    Ptr32<Zeph::Endian::BigF32> mProjectedVertices;  // mNumVertices pairs, counter-clockwise
    u8 mPad[8];

    cVector2 ProjectedVertex(u32 i) const;
};
static_assert(sizeof(Occluder) == 32 && offsetof(Occluder, mNumVertices) == 16 &&
              offsetof(Occluder, mProjectedVertices) == 20);

struct Cell {
    Ptr32<const char> mName;
    u8 mNumVolumes;
    u8 mNumPortals;
    u8 mNumOccluders;
    u8 mNumTeleportals;
    Ptr32<Volume> mVolumes;
    Ptr32<Portal> mPortals;
    Ptr32<Occluder> mOccluders;
    Ptr32<Teleportal> mTeleportals;

    bool ContainsPoint(const cVector& point) const;
    bool AcceptsSphere(const cVector& centre, float radius) const;
    bool AcceptsOBBox(const cMatrix& matrix, const cVector& halfExtents) const;
};
static_assert(sizeof(Cell) == 24 && offsetof(Cell, mVolumes) == 8 && offsetof(Cell, mPortals) == 12 &&
              offsetof(Cell, mOccluders) == 16 && offsetof(Cell, mTeleportals) == 20);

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
    static constexpr u32 kMaxRowLength = 8;

    // The load order for arrival from `previous`: the row of the entry point that is `previous`, the
    // first row when there is none, or when `previous` is null or not among the entry points.
    ZoneLoadOrderIterator GetZoneLoadOrder(const Zone* previous) const;
    // Empty cell slots are skipped.
    bool IntersectPoint(const cVector& point) const;
    // The zone's position in the current level's zone array.
    u32 GetIndex() const;
    // The cell of slot i; null for an empty slot.
    Cell* GetCell(u32 i) const { return i < mNumCells ? mCells.Get()[i].Get() : nullptr; }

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
    // False, with nothing written, when a count or reference does not fit the block or the block was
    // fixed up already.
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

// The portal walk of the main view: the cells seen from the camera's cell through open portals, each
// narrowing a screen rectangle, hidden portals skipped, teleportals followed into views of their own.
class CVisibilityCull {
public:
    static constexpr u32 kMaxDepth = 5;
    static constexpr u32 kMaxViews = 8;
    static constexpr u32 kMaxOccluderPoints = 8;

    static void ComputeVisibleCellMask(Level* level, const sRenderView& view, u32 cameraCell);
    // The inverse transform of the view the cell was seen through; the identity when unknown.
    static cMatrix GetTeleportalInvTransform(u32 cellIndex);
    // There are no per-cell clip matrices.
    static const cMatrix* GetMatrixForCell(const CellMask&) { return nullptr; }

    static void RecursiveGetVisibleCellMask(u32 view, Cell* cell, const SBoundingBox& clipBox, u32 depth);
    static void TraversePortal(u32 view, const Cell* cell, const SBoundingBox& clipBox, const CellMask& visited,
                               const Portal* portal, const Teleportal* teleportal, u32 depth);
    // The portal's screen rectangle (clip-space method); false when rejected. `clipped` says whether the
    // rectangle bounds the portal (false: the portal crosses the near plane and keeps the parent's box).
    static bool GenerateClipBox(const sRenderView& view, const Portal& portal, const SBoundingBox& clipBox, bool& clipped,
                                SBoundingBox& portalBox);
    static bool GenerateClipBoxWorldSpace(const sRenderView& view, const Portal& portal, bool& clipped, SBoundingBox& portalBox);
    // Clips the edge a-b to the inner side of the plane; false when wholly outside.
    static bool ClipEdge(const cVector& a, const cVector& b, const cPlane& plane, cVector& outA, cVector& outB, float& distanceA);
    // True when the portal is visible past every occluder.
    static bool TestPortalWithOccluders(const sRenderView& view, const Portal& portal, u32 occluderCount, const Occluder* occluders);
    static bool PortalOccluded(u32 pointCount, const cVector2* points, u32 polygonCount, const Occluder& polygon);

    static inline bool bcullenable = true;
    static inline Level* mLevel = nullptr;
    static inline CellMask mvisiblecells;
    // Portal walks since start-up, and those that saw a cell beyond the camera's own through a portal.
    static inline u32 msWalks = 0;
    static inline u32 msWalksThroughPortals = 0;
    static sRenderView mTeleportalView[kMaxViews];
    static cMatrix mTeleportalTransform[kMaxViews];
    static cMatrix mTeleportalTransformInverse[kMaxViews];
    static u8 mCellToTeleportalViewIndex[128];
    static inline u32 mNumVisibleTeleportalViews = 1;
};

extern bool gCullClipSpace;      // portal rectangles by the clip-space method (else world space)
extern bool gTeleportalsEnable;  // teleportals are followed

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
    // The camera cell of every full view (guessed from last frame's) and its portal walk.
    int RenderUpdate(sRenderScene& scene, const cTime& time) override;
    int Render(sRenderView&, const cTime&) override { return MODULE_DONE; }

    // The pointer as a zone when it lies on a zone of the current level's zone array, else null.
    Zone* DynamicCastToZone(const void* pointer) const;
    // The first cell, in index order, that contains the point; kNoCell when none.
    u32 CellFromPoint(const cVector& point) const;
    // `hint` when valid and its cell contains the point, else the full search.
    u32 CellFromPoint(const cVector& point, u32 hint) const;
    u32 CellFromCameraPosition(const cVector& point, u32 hint) const { return CellFromPoint(point, hint); }
    // The mask's cells from the highest index down; the first containing the point.
    u32 CellFromCellMaskContainingPoint(const CellMask& mask, const cVector& point) const;
    // The mask's cells containing the point; when none, the cell of the full search alone.
    CellMask CellMaskFromPoint(const CellMask& mask, const cVector& point) const;
    // Every cell accepting the sphere (centre in x, y, z, radius in w); empty without a level.
    CellMask CellMaskFromSphere(const cVector& sphere) const;
    // The cells the oriented box touches, walked through portals from those of `previous`; a full
    // search when the walk finds none.
    void CellMaskFromOBBox(const cMatrix& matrix, const cVector& halfExtents, const CellMask& previous, CellMask& result) const;
    // The first zone, in index order, one of whose cells contains the point; kNoZone when none.
    u32 ZoneFromPoint(const cVector& point) const;
    // The same over the zones above `after` (0xFFFFFFFF: from zone 0).
    u32 ZoneFromPointAfterZone(const cVector& point, u32 after) const;
    Zone* FindZone(const cVector& point) const;
    // The first zone whose name equals `name` ignoring case; null for a null or empty name.
    Zone* FindZone(const char* name) const;
    u32 FindZoneIndex(const char* name) const;
    Cell* FindCellInZone(const Zone* zone, const cVector& point) const;
    CellMask ToCellMask(const Zone* zone) const;

    Level* mLevel = nullptr;  // the current level
    CellMask mResidentCells;  // cells of the zones resident in memory, written by the zone streaming

    // The camera cell carried between frames.
    static inline u32 lInitialCellIndex = kNoCell;
    static VisibilityModule msSingleton;

private:
    void RecursiveComputeCellMaskFromOBB(const cMatrix& matrix, const cVector& halfExtents, u32 index, CellMask& result) const;
};

}  // namespace Visibility
