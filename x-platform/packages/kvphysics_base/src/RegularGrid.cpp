/*
 * Files bounding boxes in a uniform grid and lists those near a padded line. A box goes into the
 * one cell holding its minimum corner, and since it must be smaller than a cell it reaches at most
 * one cell further up; boxes that do not qualify go into cell 0. Each cell heads a list linked
 * through 16-bit entry indices. The grid, boxes, entries and cells share one memory block, sized
 * by GetResourceDescriptor and carved up by Initialize. A LineQuery reads cell 0, then a block of
 * cells around the line's start, then one new layer for each step along the line.
 */
#include "kv/collision/RegularGrid.h"

#include <cmath>
#include <new>

namespace kv::collision {

using Grid = TRegularGrid<u16, u16>;
using math::fpu::Abs;

namespace {

// Far outside any grid, yet exact in a float and safe to convert.
constexpr float kFarCell = 16777216.0f;

// Entries and cells are addressed by 16-bit indices, and cell 0 comes on top of the grid's own
// cells: 40 cells on each axis make 64001 and pass, 41 make 68922 and fail.
bool CountsValid(u32 maxEntries, s32 xCells, s32 yCells, s32 zCells) {
    if (xCells <= 0 || yCells <= 0 || zCells <= 0 || maxEntries > 0xFFFF) {
        return false;
    }
    const u64 cells = 1u + static_cast<u64>(xCells) * static_cast<u64>(yCells) * static_cast<u64>(zCells);
    return cells <= 0x10000;
}

// The order and alignment of these parts must match the carving in Initialize, or the block could
// turn out too small.
ResourceDescriptor Layout(u32 maxEntries, u32 numCells) {
    ResourceDescriptor descriptor(sizeof(Grid), alignof(Grid));
    descriptor += ResourceDescriptor(sizeof(AABBox) * maxEntries, alignof(AABBox));
    descriptor += ResourceDescriptor(sizeof(Grid::Entry) * maxEntries, alignof(Grid::Entry));
    descriptor += ResourceDescriptor(sizeof(Grid::Cell) * numCells, alignof(Grid::Cell));
    return descriptor;
}

s32 CellOf(float value) {
    // Floor rather than a plain conversion, which would round -0.5 up into cell 0 instead of down
    // to -1. The clamp comes before the conversion because a float outside the integer's range has
    // no defined result; a value that is not a number fails the first test and goes to the low
    // end.
    float cell = std::floor(value);
    if (!(cell >= -kFarCell)) {
        cell = -kFarCell;
    } else if (cell > kFarCell) {
        cell = kFarCell;
    }
    return static_cast<s32>(cell);
}

}  // namespace

// For counts that are refused, this gives the size of the bare grid object; Initialize returns
// null for the same counts.
ResourceDescriptor Grid::GetResourceDescriptor(u32 maxEntries, s32 xCells, s32 yCells, s32 zCells, const AABBox&) {
    if (!CountsValid(maxEntries, xCells, yCells, zCells)) {
        return ResourceDescriptor(sizeof(Grid), alignof(Grid));
    }
    // The product cannot overflow here, as CountsValid has limited it to below 65536.
    return Layout(maxEntries, 1u + static_cast<u32>(xCells * yCells * zCells));
}

Grid* Grid::Initialize(const Resource& resource, u32 maxEntries, s32 xCells, s32 yCells, s32 zCells,
                       const AABBox& extent) {
    void* memory = resource.m_baseResources[0];
    if (memory == nullptr || !CountsValid(maxEntries, xCells, yCells, zCells)) {
        return nullptr;
    }
    Grid* grid = new (memory) Grid;
    grid->m_extent = extent;
    grid->m_cellSize = extent.m_max - extent.m_min;
    grid->m_cellSize.x /= static_cast<float>(xCells);
    grid->m_cellSize.y /= static_cast<float>(yCells);
    grid->m_cellSize.z /= static_cast<float>(zCells);
    grid->m_recipCellSize = math::fpu::Reciprocal(grid->m_cellSize);
    grid->m_maxEntries = maxEntries;
    grid->m_xCells = xCells;
    grid->m_yCells = yCells;
    grid->m_zCells = zCells;
    u8* cursor = static_cast<u8*>(memory) + sizeof(Grid);
    // Aligns the cursor, hands out the block there and moves past it, so the calls below must stay
    // in the order used by Layout.
    const auto carve = [&cursor](u32 size, u32 alignment) {
        cursor = static_cast<u8*>(MemAlign(cursor, alignment));
        u8* block = cursor;
        cursor += size;
        return block;
    };
    grid->m_bboxes = new (carve(sizeof(AABBox) * maxEntries, alignof(AABBox))) AABBox[maxEntries];
    grid->m_entries = reinterpret_cast<Entry*>(carve(sizeof(Entry) * maxEntries, alignof(Entry)));
    for (u32 i = 0; i < maxEntries; ++i) {
        grid->m_entries[i] = {0, 0, kEnd};
    }
    const u32 numCells = grid->NumCells();
    grid->m_cells = reinterpret_cast<Cell*>(carve(sizeof(Cell) * numCells, alignof(Cell)));
    for (u32 i = 0; i < numCells; ++i) {
        grid->m_cells[i].m_entry = kEnd;
    }
    return grid;
}

// The indices are not limited to the grid: with the minimum at 0 and cells of 10, a point at -3
// gives -1.
void Grid::GetCellIndices(const Vector3& point, s32& x, s32& y, s32& z) const {
    const Vector3 cells = math::fpu::Mult(point - m_extent.m_min, m_recipCellSize);
    x = CellOf(cells.x);
    y = CellOf(cells.y);
    z = CellOf(cells.z);
}

// Returns 0 for a box that starts outside the extent or is as large as a cell on some axis. With
// cells of 10, a box from 12 to 21 is filed at index 1 on that axis although it reaches into the
// next, while one from 12 to 22 goes to cell 0. The maximum corner may lie beyond the extent.
u32 Grid::GetCellIndex(const AABBox& box) const {
    // Asked as "inside", so that a corner or size that is not a number is outside too: such a box has
    // no cell of its own, and its indices would be the far clamp, whose cell number overflows.
    for (u32 i = 0; i < 3; ++i) {
        const bool inside = box.m_min[i] >= m_extent.m_min[i] && box.m_min[i] < m_extent.m_max[i] &&
                            box.m_max[i] - box.m_min[i] < m_cellSize[i];
        if (!inside) {
            return 0;
        }
    }
    s32 x, y, z;
    GetCellIndices(box.m_min, x, y, z);
    // A minimum corner just below the extent's maximum can round up to the next cell.
    x = x < m_xCells ? x : m_xCells - 1;
    y = y < m_yCells ? y : m_yCells - 1;
    z = z < m_zCells ? z : m_zCells - 1;
    return CellIndexOf(x, y, z);
}

// Puts the entry at the head of the cell's list. It must not be in a list already, since
// overwriting its link would cut off whatever followed it there.
void Grid::AddEntryToCell(u16 entry, u32 cell) {
    Entry& record = m_entries[entry];
    record.m_group = 0;
    record.m_cell = static_cast<u16>(cell);
    record.m_next = m_cells[cell].m_entry;
    m_cells[cell].m_entry = entry;
}

void Grid::RemovedEntryFromCell(u16 entry) {
    // Follows the links themselves rather than the entries, so that removing the head and removing
    // a later entry are the same write. An entry that is not in its recorded cell's list leaves
    // everything unchanged.
    u16* link = &m_cells[m_entries[entry].m_cell].m_entry;
    while (*link != kEnd) {
        if (*link == entry) {
            *link = m_entries[entry].m_next;
            m_entries[entry].m_next = kEnd;
            return;
        }
        link = &m_entries[*link].m_next;
    }
}

// Both ends of each range are included, then cut to the grid. A range wholly outside comes out
// reversed, such as 5 to 7 on 4 cells giving 5 to 3, and makes the whole iteration empty.
void Grid::InitializeGridIterator(GridIterator& iterator, s32 x0, s32 x1, s32 y0, s32 y1, s32 z0, s32 z1) const {
    const auto clampLow = [](s32 v) { return v > 0 ? v : 0; };
    const auto clampHigh = [](s32 v, s32 cells) { return v < cells - 1 ? v : cells - 1; };
    x0 = clampLow(x0);
    y0 = clampLow(y0);
    z0 = clampLow(z0);
    x1 = clampHigh(x1, m_xCells);
    y1 = clampHigh(y1, m_yCells);
    z1 = clampHigh(z1, m_zCells);
    if (x0 <= x1 && y0 <= y1 && z0 <= z1) {
        // x starts one below its first cell because Next steps before it reads.
        iterator.m_xAxisCounter = {x0, x1, x0 - 1};
        iterator.m_yAxisCounter = {y0, y1, y0};
        iterator.m_zAxisCounter = {z0, z1, z0};
    } else {
        // All three axes start spent, so the first Next carries through x, y and z and returns
        // false.
        iterator.m_xAxisCounter = {1, 0, 0};
        iterator.m_yAxisCounter = {1, 0, 1};
        iterator.m_zAxisCounter = {1, 0, 1};
    }
}

bool Grid::GridIterator::Next(const TRegularGrid& grid, u32& cell) {
    // Counts like an odometer, with x fastest and z slowest; a carry out of z ends the iteration.
    if (++m_xAxisCounter.m_cur > m_xAxisCounter.m_max) {
        m_xAxisCounter.m_cur = m_xAxisCounter.m_min;
        if (++m_yAxisCounter.m_cur > m_yAxisCounter.m_max) {
            m_yAxisCounter.m_cur = m_yAxisCounter.m_min;
            if (++m_zAxisCounter.m_cur > m_zAxisCounter.m_max) {
                // Stays exhausted on later calls.
                m_xAxisCounter.m_cur = m_xAxisCounter.m_max;
                m_yAxisCounter.m_cur = m_yAxisCounter.m_max;
                m_zAxisCounter.m_cur = m_zAxisCounter.m_max;
                return false;
            }
        }
    }
    cell = grid.CellIndexOf(m_xAxisCounter.m_cur, m_yAxisCounter.m_cur, m_zAxisCounter.m_cur);
    return true;
}

void Grid::LineQuery::Initialize(const TRegularGrid& grid, const Vector3& start, const Vector3& end,
                                 const Vector3& padding) {
    m_regularGrid = &grid;
    // Cell 0 comes first, without the iterator, because its boxes have no place in the grid and
    // can lie anywhere.
    m_currentCell = 0;
    m_nextEntry = kEnd;
    m_pad = 0;
    m_aaLineClipper = AALineClipper(start, end, padding, grid.m_extent);
    const AALineClipper& clipper = m_aaLineClipper;
    s32* cur[3] = {&m_curCellX, &m_curCellY, &m_curCellZ};
    s32* last[3] = {&m_endCellX, &m_endCellY, &m_endCellZ};
    s32* size[3] = {&m_sizeCellX, &m_sizeCellY, &m_sizeCellZ};
    s32* leading[3] = {&m_leadingEdgeCellX, &m_leadingEdgeCellY, &m_leadingEdgeCellZ};
    s8* step[3] = {&m_cellDisplacementX, &m_cellDisplacementY, &m_cellDisplacementZ};
    float* boundary[3] = {&m_tx, &m_ty, &m_tz};

    // Only the part of the segment that can meet a filed box is walked: the grid, reaching one cell
    // further up (boxes reach into the next cell).
    const AABBox reach{grid.m_extent.m_min, grid.m_extent.m_max + grid.m_cellSize};
    float pa = 0.0f, pb = 1.0f;
    if (!clipper.ClipToAABBox(pa, pb, reach)) {
        // The line misses the grid, but cell 0 must still be read. After it the empty iterator and
        // the equal current and end cells stop the walk at once.
        grid.InitializeGridIterator(m_gridIterator, 1, 0, 1, 0, 1, 0);
        for (u32 i = 0; i < 3; ++i) {
            *cur[i] = *last[i] = *size[i] = *leading[i] = 0;
            *step[i] = 1;
            *boundary[i] = 2.0f;
        }
        m_td = {};
        return;
    }
    const Vector3 first = clipper.m_origin + clipper.m_delta * pa;
    const Vector3 final = clipper.m_origin + clipper.m_delta * pb;
    for (u32 i = 0; i < 3; ++i) {
        const float cell = grid.m_cellSize[i];
        const float recip = grid.m_recipCellSize[i];
        const float pad = clipper.m_padding[i];
        const float base = grid.m_extent.m_min[i];
        // A box filed at a cell reaches one cell up, so the footprint of a padded point runs from one cell
        // and the padding below it to the padding above it. The block keeps the widest such footprint.
        const s32 low = CellOf((first[i] - cell - pad - base) * recip);
        const s32 high = CellOf((first[i] + pad - base) * recip);
        const s32 widest = static_cast<s32>(std::ceil((cell + 2.0f * pad) * recip));
        *size[i] = high - low > widest ? high - low : widest;
        *cur[i] = low;
        // The boundary values are the line fractions at which the next layer is needed, and this
        // is the fraction for one more cell. Going on with cells of 10 and padding 1, a line from
        // 25 to 75 has leading cell 3 and needs cell 4 when it reaches 39, at 0.28, then another
        // every 0.2. A line from 25 to -25 leads with low cell 1 and needs cell 0 once it falls to
        // 21, at 0.08.
        m_td[i] = cell * Abs(clipper.m_recip[i]);
        if (clipper.m_delta[i] >= 0.0f) {
            *step[i] = 1;
            *leading[i] = low + *size[i];
            *boundary[i] = (base + static_cast<float>(*leading[i] + 1) * cell - pad - clipper.m_origin[i]) * clipper.m_recip[i];
            *last[i] = CellOf((final[i] + pad - base) * recip) - *size[i];
        } else {
            *step[i] = -1;
            *leading[i] = low;
            *boundary[i] = (base + static_cast<float>(low + 1) * cell + pad - clipper.m_origin[i]) * clipper.m_recip[i];
            *last[i] = CellOf((final[i] - cell - pad - base) * recip);
        }
    }
    // The first block is read whole; later steps add just the layer that has come into reach.
    grid.InitializeGridIterator(m_gridIterator, m_curCellX, m_curCellX + m_sizeCellX, m_curCellY,
                                m_curCellY + m_sizeCellY, m_curCellZ, m_curCellZ + m_sizeCellZ);
}

// Gives the next entry filed near the line; its box is not tested here. The walk goes on from the
// links of the entry returned last, so the lists must not be changed while a query is running.
bool Grid::LineQuery::GetNextEntry(u16& entry) {
    const TRegularGrid& grid = *m_regularGrid;
    // A current cell equal to the cell count marks a finished query, so further calls keep
    // returning false.
    if (m_currentCell >= grid.NumCells()) {
        return false;
    }
    u16 next = m_nextEntry == kEnd ? grid.m_cells[m_currentCell].m_entry : grid.m_entries[m_nextEntry].m_next;
    while (next == kEnd) {
        u32 cell;
        if (m_gridIterator.Next(grid, cell)) {
            m_currentCell = cell;
            next = grid.m_cells[cell].m_entry;
            continue;
        }
        s32* cur[3] = {&m_curCellX, &m_curCellY, &m_curCellZ};
        const s32 last[3] = {m_endCellX, m_endCellY, m_endCellZ};
        const s32 size[3] = {m_sizeCellX, m_sizeCellY, m_sizeCellZ};
        s32* leading[3] = {&m_leadingEdgeCellX, &m_leadingEdgeCellY, &m_leadingEdgeCellZ};
        const s8 step[3] = {m_cellDisplacementX, m_cellDisplacementY, m_cellDisplacementZ};
        float* boundary[3] = {&m_tx, &m_ty, &m_tz};
        // Steps along the axis whose next layer is needed earliest; a tie goes to x before y and y
        // before z.
        const u32 axis = (m_tx <= m_ty && m_tx <= m_tz) ? 0 : ((m_ty <= m_tx && m_ty <= m_tz) ? 1 : 2);
        // The end cell stops the walk; the parameter guards against rounding carrying it past that cell.
        if (*cur[axis] == last[axis] || *boundary[axis] > 1.0f) {
            m_currentCell = grid.NumCells();
            return false;
        }
        *boundary[axis] += m_td[axis];
        *cur[axis] += step[axis];
        *leading[axis] += step[axis];
        s32 low[3], high[3];
        for (u32 i = 0; i < 3; ++i) {
            // The new layer is one cell thick on the stepped axis and spans the current block on
            // the other two. The leading edge moves one way, so no cell is read twice. A layer
            // outside the grid is cut to nothing, and the loop goes on to the next step.
            low[i] = i == axis ? *leading[i] : *cur[i];
            high[i] = i == axis ? *leading[i] : *cur[i] + size[i];
        }
        grid.InitializeGridIterator(m_gridIterator, low[0], high[0], low[1], high[1], low[2], high[2]);
    }
    m_nextEntry = next;
    entry = next;
    return true;
}

}  // namespace kv::collision
