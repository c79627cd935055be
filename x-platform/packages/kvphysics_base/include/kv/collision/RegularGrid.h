#pragma once
// The broad-phase grid of the physics world. Every entry's box is filed in one cell: cell 0 holds the
// entries outside the grid or not smaller than one cell; cell (x, y, z) is 1 + x + xCells * (z + zCells * y)
// and holds the boxes whose minimum corner lies in it (each reaches at most into the next cell per axis).
// Lists are intrusive 16-bit links, 0xFFFF ending a list, so filing never allocates and a grid holds at
// most 65535 entries and 65536 cells.
#include "kv/collision/AALineClipper.h"
#include "kv/core/resource/ResourceDescriptor.h"

namespace kv::collision {

template <typename EntryIndex, typename CellIndex>
class TRegularGrid;

template <>
class TRegularGrid<u16, u16> {
public:
    static constexpr u16 kEnd = 0xFFFF;

    struct Entry {
        u32 GetCellIndex() const { return m_cell; }

        s32 m_group;  // 0 when filed
        u16 m_cell;
        u16 m_next;
    };

    struct Cell {
        u16 m_entry;
    };

    struct LoopCounter {
        s32 m_min;
        s32 m_max;
        s32 m_cur;
    };

    // Walks a block of cells, x fastest, then y, then z.
    struct GridIterator {
        // The next cell of the block as its index; false when the block is done.
        bool Next(const TRegularGrid& grid, u32& cell);

        LoopCounter m_xAxisCounter;
        LoopCounter m_yAxisCounter;
        LoopCounter m_zAxisCounter;
    };

    // Candidates along a padded segment: cell 0's entries, then the cells around the start, then one
    // layer of cells per step along the segment. Callers clip each entry's box before using it.
    struct LineQuery {
        // Sets up a walk from start to end for boxes grown by the padding.
        void Initialize(const TRegularGrid& grid, const Vector3& start, const Vector3& end, const Vector3& padding);
        // One entry at a time; false when the walk is done.
        bool GetNextEntry(u16& entry);

        AALineClipper m_aaLineClipper;
        Vector3 m_td;  // parameter step of one cell per axis
        float m_tx, m_ty, m_tz;  // parameter of the next cell boundary per axis
        GridIterator m_gridIterator;
        u32 m_currentCell;  // past the last cell once the walk is over
        u16 m_nextEntry;  // the entry last returned, kEnd before the first of a cell
        s32 m_curCellX, m_curCellY, m_curCellZ;
        s32 m_endCellX, m_endCellY, m_endCellZ;
        s32 m_sizeCellX, m_sizeCellY, m_sizeCellZ;
        s32 m_leadingEdgeCellX, m_leadingEdgeCellY, m_leadingEdgeCellZ;
        s8 m_cellDisplacementX, m_cellDisplacementY, m_cellDisplacementZ;
        u8 m_pad;
        const TRegularGrid* m_regularGrid;
    };

    static ResourceDescriptor GetResourceDescriptor(u32 maxEntries, s32 xCells, s32 yCells, s32 zCells,
                                                    const AABBox& extent);
    // Null for missing memory, for non-positive cell counts, or past the 16-bit entry and cell limits.
    static TRegularGrid* Initialize(const Resource& resource, u32 maxEntries, s32 xCells, s32 yCells, s32 zCells,
                                    const AABBox& extent);

    // floor((point - extent min) * reciprocal cell size) per axis, not clamped to the grid (clamped
    // far outside it before the integer conversion).
    void GetCellIndices(const Vector3& point, s32& x, s32& y, s32& z) const;
    u32 GetCellIndex(const AABBox& box) const;
    u32 CellIndexOf(s32 x, s32 y, s32 z) const { return 1u + static_cast<u32>(x + m_xCells * (z + m_zCells * y)); }
    u32 NumCells() const { return 1u + static_cast<u32>(m_xCells * m_yCells * m_zCells); }

    void AddEntryToCell(u16 entry, u32 cell);
    // The entry must be in its cell's list.
    void RemovedEntryFromCell(u16 entry);

    // Clamps the ranges to the grid; an empty range on any axis gives an empty iterator.
    void InitializeGridIterator(GridIterator& iterator, s32 x0, s32 x1, s32 y0, s32 y1, s32 z0, s32 z1) const;

    AABBox m_extent;
    Vector3 m_cellSize;
    Vector3 m_recipCellSize;
    u32 m_maxEntries;
    s32 m_xCells, m_yCells, m_zCells;
    AABBox* m_bboxes;   // one per entry
    Entry* m_entries;   // one per entry
    Cell* m_cells;      // NumCells() heads
};

}  // namespace kv::collision
