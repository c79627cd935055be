#pragma once
// A uniform 64 x 64 grid over the ground plane (x and z) holding every live entity, rebinned each logic
// step from the entities' positions over the bounds that the entities covered in the previous step
// (first step: -80 to 80). Cells are intrusive lists through the entities (mNextInCell, mPrevInCell,
// mCellID); nothing is allocated. Two iterators walk only the cells a sphere or a box can touch.
// Positions outside the bounds fall into the edge cells. Main thread only.
#include "Maths/cBound.h"
#include "Maths/cMatrix.h"
#include "ModuleSystem/iModule.h"
#include "platform/types.h"

class Hybrid;

class SpatialIndex final : public iModule {
public:
    static constexpr s32 kCells = 64;

    const char* GetpModuleName() const override { return "SpatialIndex"; }
    // Empties the cells; the first step's bounds are -80 to 80.
    int Init() override;
    // Takes the gathered bounds and bins every entity that is not deferred. Returns 0.
    int SimUpdate(const cTime& time) override;
    int DeInit() override { return MODULE_DONE; }

    void UpdateEntity(Hybrid* entity);
    // Takes the entity out of its cell list; its mCellID is left as it was.
    void Unlink(Hybrid* entity);

    // The grid column of a coordinate along x (axis 0) or z (axis 2), clamped to 0..63.
    s32 CellCoordinate(float position, u32 axis) const;
    // The number of cells a radius spans along x or z, at least 1 and at most 64.
    s32 CellSpan(float radius, u32 axis) const;
    Hybrid* CellHead(s32 cell) const { return cell >= 0 && cell < kCells * kCells ? m_Cells[cell] : nullptr; }

    // Tests only: empties the cells and forgets the bounds.
    void ResetForTests();

    Hybrid* m_Cells[kCells * kCells] = {};
    cBound m_CurrentBounds;
    cBound m_NewBounds;
    cVector m_CellSize;
    float mCellRecipX = 1.0f;
    float mCellRecipY = 1.0f;
    float mCellRecipZ = 1.0f;
};

extern SpatialIndex gSpatialIndex;

// The walk shared by the two queries: cells around the query's central cell, x changing fastest...
// within a cell, most recently binned first.
class SpatialIteratorBase {
public:
    Hybrid* Current() const { return m_pEntity; }

    s32 m_CurrentCellX = 0;
    s32 m_CurrentCellZ = 0;
    s32 m_CentralCellX = 0;
    s32 m_CentralCellZ = 0;
    s32 m_SpanX = 0;
    s32 m_SpanZ = 0;
    Hybrid* m_pEntity = nullptr;
    s32 m_FilterFlag = -1;
    s32 m_HybridType = -1;
    s32 m_PluginType = -1;
    bool m_IgnoreIfOff = false;

protected:
    void Start(const cVector& centre, float radius);
    static Hybrid* NextInCell(const Hybrid* entity);
    // Moves on from the current entity (or the first cell's head when `first`) to the next that passes `accept`.
    template <typename Accept>
    Hybrid* Advance(bool first, Accept accept);

private:
    s32 MinX() const { return m_CentralCellX - m_SpanX > 0 ? m_CentralCellX - m_SpanX : 0; }
    s32 MaxX() const { return m_CentralCellX + m_SpanX < SpatialIndex::kCells - 1 ? m_CentralCellX + m_SpanX : SpatialIndex::kCells - 1; }
    s32 MinZ() const { return m_CentralCellZ - m_SpanZ > 0 ? m_CentralCellZ - m_SpanZ : 0; }
    s32 MaxZ() const { return m_CentralCellZ + m_SpanZ < SpatialIndex::kCells - 1 ? m_CentralCellZ + m_SpanZ : SpatialIndex::kCells - 1; }
};

template <typename Accept>
Hybrid* SpatialIteratorBase::Advance(bool first, Accept accept) {
    Hybrid* candidate = nullptr;
    if (first) {
        m_CurrentCellX = MinX();
        m_CurrentCellZ = MinZ();
        candidate = gSpatialIndex.CellHead(m_CurrentCellX * SpatialIndex::kCells + m_CurrentCellZ);
    } else if (m_pEntity != nullptr) {
        candidate = NextInCell(m_pEntity);
    }
    for (;;) {
        while (candidate == nullptr) {
            if (m_CurrentCellZ > MaxZ()) {
                m_pEntity = nullptr;
                return nullptr;
            }
            if (++m_CurrentCellX > MaxX()) {
                m_CurrentCellX = MinX();
                if (++m_CurrentCellZ > MaxZ()) {
                    m_pEntity = nullptr;
                    return nullptr;
                }
            }
            candidate = gSpatialIndex.CellHead(m_CurrentCellX * SpatialIndex::kCells + m_CurrentCellZ);
        }
        if (accept(candidate)) {
            m_pEntity = candidate;
            return candidate;
        }
        candidate = NextInCell(candidate);
    }
}

template <typename T>
class SpatialIterator : public SpatialIteratorBase {
public:
    // The next matching entity, or null at the end.
    Hybrid* Next() {
        return Advance(false, [this](Hybrid* entity) { return static_cast<T*>(this)->Accept(entity); });
    }

protected:
    void First() {
        Advance(true, [this](Hybrid* entity) { return static_cast<T*>(this)->Accept(entity); });
    }
};

// Entities strictly within a sphere. filterFlags: -1 or a mask sharing a bit with mFlags; hybridType and
// pluginType: -1 or the entity's type index and a plugin kind it has.
class SphereSpatialIterator : public SpatialIterator<SphereSpatialIterator> {
public:
    SphereSpatialIterator(const cVector& point, float radius, s32 filterFlags = -1, s32 hybridType = -1,
                          s32 pluginType = -1, bool ignoreIfOff = false);
    bool Accept(const Hybrid* entity) const;

    cVector m_Point;
    float m_RadiusSquared;
};

// Entities within an oriented box (faces included). filterBit: -1 or the number of a bit of mFlags.
class BoxSpatialIterator : public SpatialIterator<BoxSpatialIterator> {
public:
    BoxSpatialIterator(const cMatrix& transform, const cVector& size, s32 filterBit = -1, s32 hybridType = -1);
    bool Accept(const Hybrid* entity) const;

    cMatrix m_Transform;
    cVector m_Scale;
    cVector m_HalfSize;
    float m_MaxDistanceSq;
};
