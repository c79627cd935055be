/*
 * Rebins entities into the grid each step and answers sphere and box queries from it. SimUpdate
 * fixes the bounds and cell scale first; UpdateEntity then relinks entities whose cell changed and
 * gathers the next step's bounds. An iterator's constructor turns its centre and radius into a
 * block of cells with the same scale and stops at the first match, which Accept tests exactly.
 * Walks follow the entities' own links, so a walk must not span a rebin.
 */
#include "spatial_index/SpatialIndex.h"

#include <cmath>

#include "hybrid_system/HybridManager.h"

SpatialIndex gSpatialIndex;

namespace {

const float& Along(const cVector& v, u32 axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// An axis without extent gets a scale of 1, which avoids dividing by zero.
float Recip(float size) { return size != 0.0f ? 1.0f / size : 1.0f; }

}  // namespace

// [SECTION] The grid

int SpatialIndex::Init() {
    for (Hybrid*& head : m_Cells) {
        head = nullptr;
    }
    m_NewBounds.min = cVector(-80.0f, -80.0f, -80.0f, 0.0f);
    m_NewBounds.max = cVector(80.0f, 80.0f, 80.0f, 0.0f);
    return MODULE_DONE;
}

int SpatialIndex::SimUpdate(const cTime&) {
    m_CurrentBounds = m_NewBounds;
    const cVector& lo = m_CurrentBounds.min;
    const cVector& hi = m_CurrentBounds.max;
    const bool valid = lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z;
    const cVector extent = valid ? hi - lo : cVector(0.0f, 0.0f, 0.0f);
    // Only x and z are split into cells. Bounds of -80 to 80 give 160 / 64 = 2.5 per cell, a scale
    // of 0.4.
    m_CellSize = cVector(extent.x / kCells, extent.y, extent.z / kCells);
    mCellRecipX = Recip(m_CellSize.x);
    mCellRecipY = Recip(m_CellSize.y);
    mCellRecipZ = Recip(m_CellSize.z);
    // Gathering restarts from the origin, so the next bounds contain it even when no entity is
    // near it.
    m_NewBounds.min = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    m_NewBounds.max = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    for (Hybrid* list : gHybridManager.mpHybridList) {
        for (Hybrid* entity = list; entity != nullptr; entity = entity->mpNext) {
            if (!entity->IsDeferred()) {
                UpdateEntity(entity);
            }
        }
    }
    return MODULE_DONE;
}

// With bounds from -80 and a scale of 0.4, x = 10.5 gives 36.2, so column 36. Binning and queries
// clamp alike, so a query near an entity beyond the edge still reaches its edge cell.
s32 SpatialIndex::CellCoordinate(float position, u32 axis) const {
    const float recip = axis == 0 ? mCellRecipX : mCellRecipZ;
    // Clamped as a float: positions far outside the bounds (or not numbers) have no integer cell.
    const float cell = recip * (position - Along(m_CurrentBounds.min, axis));
    // The negated test also catches NaN, which fails every ordered comparison and must not reach
    // the integer cast.
    if (!(cell >= 0.0f)) {
        return 0;
    }
    return cell >= static_cast<float>(kCells - 1) ? kCells - 1 : static_cast<s32>(cell);
}

// The extra cell covers a centre that lies anywhere inside its own cell: at a scale of 0.4, radius
// 6 is 2.4 cells and spans 3 each way.
s32 SpatialIndex::CellSpan(float radius, u32 axis) const {
    const float cells = radius * (axis == 0 ? mCellRecipX : mCellRecipZ);
    if (!(cells >= 0.0f)) {
        return 1;
    }
    return cells >= static_cast<float>(kCells - 1) ? kCells : static_cast<s32>(cells) + 1;
}

void SpatialIndex::UpdateEntity(Hybrid* entity) {
    const cVector& position = entity->mPosition.GetAxisW();
    // Columns 36 in x and 32 in z give 36 * 64 + 32 = 2336; Advance must compute the same index.
    const s32 cell = CellCoordinate(position.x, 0) * kCells + CellCoordinate(position.z, 2);
    // This must precede the early return, or entities that stay in their cell would be missing
    // from the next bounds.
    m_NewBounds.update(position);
    if (cell == entity->mCellID) {
        return;
    }
    if (entity->mCellID != -1) {
        Unlink(entity);
    }
    Hybrid*& head = m_Cells[cell];
    entity->mPrevInCell = nullptr;
    entity->mNextInCell = head;
    if (head != nullptr) {
        head->mPrevInCell = entity;
    }
    head = entity;
    entity->mCellID = cell;
}

// The head test comes before the links are cleared, since a first entity hands its place to its
// successor. An mCellID of -1 means not binned and returns early.
void SpatialIndex::Unlink(Hybrid* entity) {
    if (entity == nullptr || entity->mCellID < 0 || entity->mCellID >= kCells * kCells) {
        return;
    }
    if (m_Cells[entity->mCellID] == entity) {
        m_Cells[entity->mCellID] = entity->mNextInCell;
    }
    if (entity->mPrevInCell != nullptr) {
        entity->mPrevInCell->mNextInCell = entity->mNextInCell;
    }
    if (entity->mNextInCell != nullptr) {
        entity->mNextInCell->mPrevInCell = entity->mPrevInCell;
    }
    entity->mNextInCell = nullptr;
    entity->mPrevInCell = nullptr;
}

void SpatialIndex::ResetForTests() {
    Init();
    m_CurrentBounds = m_NewBounds;
    m_CellSize = cVector(0.0f, 0.0f, 0.0f);
    mCellRecipX = mCellRecipY = mCellRecipZ = 1.0f;
}

// [SECTION] Iterators

void SpatialIteratorBase::Start(const cVector& centre, float radius) {
    m_CentralCellX = gSpatialIndex.CellCoordinate(centre.x, 0);
    m_CentralCellZ = gSpatialIndex.CellCoordinate(centre.z, 2);
    m_SpanX = gSpatialIndex.CellSpan(radius, 0);
    m_SpanZ = gSpatialIndex.CellSpan(radius, 2);
}

Hybrid* SpatialIteratorBase::NextInCell(const Hybrid* entity) { return entity->mNextInCell; }

SphereSpatialIterator::SphereSpatialIterator(const cVector& point, float radius, s32 filterFlags, s32 hybridType,
                                             s32 pluginType, bool ignoreIfOff)
    : m_Point(point), m_RadiusSquared(radius * radius) {
    m_FilterFlag = filterFlags;
    m_HybridType = hybridType;
    m_PluginType = pluginType;
    m_IgnoreIfOff = ignoreIfOff;
    // First calls Accept, so the filters must already be set, and Start must have chosen the
    // cells.
    Start(point, radius);
    First();
}

bool SphereSpatialIterator::Accept(const Hybrid* entity) const {
    if (entity == nullptr) {
        return false;
    }
    if (m_HybridType != -1 && static_cast<u32>(m_HybridType) != entity->mTypeID) {
        return false;
    }
    if (m_FilterFlag != -1 && (static_cast<u32>(m_FilterFlag) & entity->mFlags) == 0) {
        return false;
    }
    if (m_PluginType != -1 && gHybridManager.GetpPlugin(entity, static_cast<u32>(m_PluginType)) == nullptr) {
        return false;
    }
    if (m_IgnoreIfOff && entity->IsOff()) {
        return false;
    }
    const cVector d = entity->mPosition.GetAxisW() - m_Point;
    return d % d < m_RadiusSquared;
}

BoxSpatialIterator::BoxSpatialIterator(const cMatrix& transform, const cVector& size, s32 filterBit, s32 hybridType)
    : m_Transform(transform), m_Scale(size), m_HalfSize(size * 0.5f) {
    m_FilterFlag = filterBit;
    m_HybridType = hybridType;
    // The squared half diagonal bounds the box in any rotation: size (6, 8, 0) has halves (3, 4,
    // 0), so 25 and a search radius of 5.
    m_MaxDistanceSq = m_HalfSize % m_HalfSize;
    Start(transform.GetAxisW(), std::sqrt(m_MaxDistanceSq));
    First();
}

bool BoxSpatialIterator::Accept(const Hybrid* entity) const {
    if (entity == nullptr) {
        return false;
    }
    if (m_HybridType != -1 && static_cast<u32>(m_HybridType) != entity->mTypeID) {
        return false;
    }
    // This filter is a bit number, not a mask: 3 tests the value 8. The range check keeps the
    // shift below 32.
    if (m_FilterFlag != -1 && (m_FilterFlag < 0 || m_FilterFlag > 31 || (entity->mFlags >> m_FilterFlag & 1u) == 0)) {
        return false;
    }
    const cVector d = entity->mPosition.GetAxisW() - m_Transform.GetAxisW();
    if (!(d % d < m_MaxDistanceSq)) {
        return false;
    }
    // Projecting the offset onto the box's axes gives box coordinates, in the units of the half
    // sizes as long as the axes have unit length.
    const float local[3] = {d % m_Transform.GetAxisX(), d % m_Transform.GetAxisY(), d % m_Transform.GetAxisZ()};
    const float half[3] = {m_HalfSize.x, m_HalfSize.y, m_HalfSize.z};
    for (u32 i = 0; i < 3; ++i) {
        if (local[i] < -half[i] || local[i] > half[i]) {
            return false;
        }
    }
    return true;
}
