// Axis-aligned boxes, the line clipper and the regular grid with its line walk.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "kv/collision/RegularGrid.h"

namespace {

using namespace kv::collision;
using Grid = TRegularGrid<u16, u16>;

// Bounds are closed, so a shared face counts as overlap, while a gap of 0.001 on one axis is
// enough to part the boxes.
TEST(AABBox, ClosedOverlapAndTransform) {
    const AABBox a{{0, 0, 0}, {1, 1, 1}};
    EXPECT_TRUE(a.Overlaps({{1, 0, 0}, {2, 1, 1}}));  // shared face
    EXPECT_FALSE(a.Overlaps({{1.001f, 0, 0}, {2, 1, 1}}));
    EXPECT_FALSE(a.Overlaps({{0, 0, -3}, {1, 1, -0.5f}}));

    EXPECT_EQ(AABBox::Transform(a, nullptr).Max(), a.Max());
    // The rows are the images of the axes: local x goes to +y, local y to -x, then 10 is added to
    // x. With y in 0..1 the new x is 10 - y, so 9..10, and x in 0..2 becomes the new y.
    const Matrix44Affine quarter{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {10, 0, 0}};
    const AABBox moved = AABBox::Transform({{0, 0, 0}, {2, 1, 1}}, &quarter);
    EXPECT_EQ(moved.Min(), (Vector3{9, 0, 0}));
    EXPECT_EQ(moved.Max(), (Vector3{10, 2, 1}));
}

TEST(AALineClipper, LengthensDegenerateAxesAndClipsStrictly) {
    const AABBox box{{-1, -1, -1}, {1, 1, 1}};
    // The segment runs along y alone, so x and z have zero extent and no finite reciprocal until
    // they are lengthened.
    const AALineClipper clipper({4, -2, 0}, {4, 2, 0}, {0, 0, 0}, box);
    // x has no extent: lengthened by s = 1e-6 * 4 on each side, reciprocal finite.
    EXPECT_NEAR(clipper.m_delta.x, 2 * 4e-6f, 5e-7f);
    EXPECT_TRUE(std::isfinite(clipper.m_recip.x));
    EXPECT_EQ(clipper.m_farBranch[1], 1u);
    EXPECT_NEAR(clipper.m_padding.x, 4e-6f + 4e-6f, 5e-7f);

    // pa and pb go in as the range to clip and come out as the clipped range, hence the reset
    // before each further call.
    float pa = 0, pb = 1;
    EXPECT_FALSE(clipper.ClipToAABBox(pa, pb, box));  // x = 4 is outside
    // Padding 0.5 grows the box to -1.5..1.5. Along x the segment covers 8 units from -4, so it
    // enters at (-1.5 + 4) / 8 and leaves at (1.5 + 4) / 8, while y and z stay inside throughout.
    const AALineClipper through({-4, 0, 0}, {4, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, box);
    EXPECT_EQ(through.m_farBranch[0], 1u);
    pa = 0;
    pb = 1;
    ASSERT_TRUE(through.ClipToAABBox(pa, pb, box));
    EXPECT_NEAR(pa, 2.5f / 8.0f, 1e-5f);
    EXPECT_NEAR(pb, 5.5f / 8.0f, 1e-5f);

    // Touching the grown box at one parameter only: pa == pb, no crossing.
    AALineClipper touching;
    // The grown face lies at x = -1.5, exactly where the segment ends.
    touching.Init({-2, 0, 0}, {-1.5f, 0, 0}, {0.5f, 0, 0}, box);
    pa = 0;
    pb = 1;
    EXPECT_FALSE(touching.ClipToAABBox(pa, pb, {{-1, -1, -1}, {1, 1, 1}}));
    // The far branch follows the sign of the direction: 1 where the coordinate rises along the
    // segment, 0 where it falls.
    const AALineClipper backwards({4, 0, 0}, {-4, 0, 0}, {0, 0, 0}, box);
    EXPECT_EQ(backwards.m_farBranch[0], 0u);
}

// Owns the block a grid is built in. The grid pointer aims into memory, so a copied fixture would
// still point at the original's block.
struct GridFixture {
    GridFixture(u32 maxEntries, s32 x, s32 y, s32 z, const AABBox& extent) {
        const kv::ResourceDescriptor descriptor = Grid::GetResourceDescriptor(maxEntries, x, y, z, extent);
        // The division rounds down, so one more element covers the remainder. Elements of
        // max_align_t give the block its alignment.
        memory.resize(descriptor.GetMemoryResourceDescriptor().GetSize() / sizeof(std::max_align_t) + 1);
        grid = Grid::Initialize(kv::Resource(memory.data()), maxEntries, x, y, z, extent);
        // This is the end of the size the descriptor asked for, not of the slightly larger vector,
        // so an overrun into the spare bytes still shows.
        end = reinterpret_cast<unsigned char*>(memory.data()) + descriptor.GetMemoryResourceDescriptor().GetSize();
    }
    std::vector<std::max_align_t> memory;
    unsigned char* end;
    Grid* grid;
};

TEST(RegularGrid, BuildsInItsDescriptorsMemoryAndRefusesBadCounts) {
    const AABBox extent{{0, 0, 0}, {4, 2, 3}};
    GridFixture fixture(10, 4, 2, 3, extent);
    ASSERT_NE(fixture.grid, nullptr);
    const Grid& grid = *fixture.grid;
    // 4 * 2 * 3 = 24 cells plus cell 0, which takes the boxes that fit no regular cell.
    EXPECT_EQ(grid.NumCells(), 25u);
    EXPECT_EQ(grid.m_cellSize, (Vector3{1, 1, 1}));
    EXPECT_LE(reinterpret_cast<unsigned char*>(grid.m_cells + grid.NumCells()), fixture.end);
    for (u32 cell = 0; cell < grid.NumCells(); ++cell) {
        EXPECT_EQ(grid.m_cells[cell].m_entry, Grid::kEnd);
    }
    // A valid pointer, so that the refusals below can only come from the counts. The block is far
    // too small for the last two grids, which must be refused before anything is written.
    alignas(16) unsigned char small[4096];
    EXPECT_EQ(Grid::Initialize(kv::Resource(), 10, 4, 2, 3, extent), nullptr);
    EXPECT_EQ(Grid::Initialize(kv::Resource(small), 10, 0, 2, 3, extent), nullptr);
    // Entry numbers are 16 bits wide here, and 70000 does not fit.
    EXPECT_EQ(Grid::Initialize(kv::Resource(small), 70000, 4, 2, 3, extent), nullptr);
    EXPECT_EQ(Grid::Initialize(kv::Resource(small), 10, 256, 256, 2, extent), nullptr);  // cells past 16 bits
}

TEST(RegularGrid, CellsOfBoxesAndPoints) {
    GridFixture fixture(10, 4, 2, 3, {{0, 0, 0}, {4, 2, 3}});
    const Grid& grid = *fixture.grid;
    // The min corner falls in cell (1, 1, 2): 1 to step over cell 0, 1 for x, then 4 cells for
    // each of the 5 rows before it, 22.
    EXPECT_EQ(grid.GetCellIndex({{1.5f, 1.2f, 2.1f}, {2.0f, 1.9f, 2.9f}}), 22u);
    EXPECT_EQ(grid.GetCellIndex({{0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}}), 1u);
    EXPECT_EQ(grid.GetCellIndex({{1.5f, 1.2f, 1.0f}, {2.5f, 1.9f, 1.5f}}), 0u);  // as wide as a cell
    // The min corner places a box, so one that starts outside goes to cell 0 even when its max
    // lies inside.
    EXPECT_EQ(grid.GetCellIndex({{-0.1f, 0.5f, 0.5f}, {0.2f, 0.6f, 0.6f}}), 0u);
    EXPECT_EQ(grid.GetCellIndex({{4.0f, 0.5f, 0.5f}, {4.2f, 0.6f, 0.6f}}), 0u);
    // A box that is not a number is in no cell of the grid, on any axis, at its corner or its size.
    EXPECT_EQ(grid.GetCellIndex({{NAN, NAN, NAN}, {NAN, NAN, NAN}}), 0u);
    EXPECT_EQ(grid.GetCellIndex({{1.5f, NAN, 2.1f}, {2.0f, 1.9f, 2.9f}}), 0u);
    EXPECT_EQ(grid.GetCellIndex({{1.5f, 1.2f, 2.1f}, {2.0f, NAN, 2.9f}}), 0u);
    EXPECT_EQ(grid.GetCellIndex({{1.5f, 1.2f, 2.1f}, {INFINITY, 1.9f, 2.9f}}), 0u);
    s32 x, y, z;
    // Indices are rounded down and not limited to the grid: -0.5 gives -1, not 0, and y gives 7
    // although there are only 2 cells that way.
    grid.GetCellIndices({-0.5f, 7.5f, 2.0f}, x, y, z);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, 7);
    EXPECT_EQ(z, 2);
    // Converting a float beyond the integer's range is undefined in C++. NaN has to come out
    // negative, which keeps it outside the grid.
    grid.GetCellIndices({1e30f, -1e30f, NAN}, x, y, z);  // far off: clamped before the conversion
    EXPECT_GT(x, 1000000);
    EXPECT_LT(y, -1000000);
    EXPECT_LT(z, 0);
}

TEST(RegularGrid, FilingAndIterators) {
    GridFixture fixture(10, 4, 2, 3, {{0, 0, 0}, {4, 2, 3}});
    Grid& grid = *fixture.grid;
    // Entries are filed at the head, so the list reads 7, 5, 3. The removals then cover the
    // middle, the head and the last one left.
    for (u16 e : {3, 5, 7}) {
        grid.AddEntryToCell(e, 22);
    }
    EXPECT_EQ(grid.m_entries[5].GetCellIndex(), 22u);
    grid.RemovedEntryFromCell(5);
    std::vector<u16> order;
    for (u16 e = grid.m_cells[22].m_entry; e != Grid::kEnd; e = grid.m_entries[e].m_next) {
        order.push_back(e);
    }
    EXPECT_EQ(order, (std::vector<u16>{7, 3}));
    grid.RemovedEntryFromCell(7);
    grid.RemovedEntryFromCell(3);
    EXPECT_EQ(grid.m_cells[22].m_entry, Grid::kEnd);

    Grid::GridIterator iterator;
    u32 cell;
    // x starts at 5, past the last column 3, so the range is empty from the outset.
    grid.InitializeGridIterator(iterator, 5, 9, 0, 1, 0, 2);
    EXPECT_FALSE(iterator.Next(grid, cell));
    grid.InitializeGridIterator(iterator, 2, 9, -3, 0, 1, 2);  // clamped to x 2..3, y 0, z 1..2
    std::vector<u32> cells;
    while (iterator.Next(grid, cell)) {
        cells.push_back(cell);
    }
    EXPECT_EQ(cells, (std::vector<u32>{grid.CellIndexOf(2, 0, 1), grid.CellIndexOf(3, 0, 1), grid.CellIndexOf(2, 0, 2),
                                       grid.CellIndexOf(3, 0, 2)}));
    EXPECT_FALSE(iterator.Next(grid, cell));
}

// Every entry whose padded box the segment crosses is found by the walk, once; cell 0 comes first.
TEST(RegularGrid, LineWalkFindsEveryEntryABruteForceScanFinds) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const AABBox extent{{-10, -4, -6}, {10, 4, 6}};
    GridFixture fixture(600, 10, 4, 6, extent);  // cells of 2 x 2 x 2
    Grid& grid = *fixture.grid;
    for (u16 e = 0; e < 600; ++e) {
        // Corners reach beyond the extent, so some boxes start outside the grid and land in cell 0
        // along with the oversized ones.
        const Vector3 min{-12 + 24 * unit(random), -5 + 10 * unit(random), -7 + 14 * unit(random)};
        const float size = e % 10 == 0 ? 3.0f : 1.9f * unit(random);  // every tenth too large for one cell
        grid.m_bboxes[e] = {min, min + Vector3{size, size * unit(random), size * unit(random)}};
        grid.AddEntryToCell(e, grid.GetCellIndex(grid.m_bboxes[e]));
    }
    int found = 0;
    for (int n = 0; n < 300; ++n) {
        const Vector3 start{-14 + 28 * unit(random), -6 + 12 * unit(random), -8 + 16 * unit(random)};
        // Every fifth segment is short and runs along x only, which brings in the degenerate axes.
        const Vector3 end = n % 5 == 0 ? start + Vector3{0.3f * unit(random), 0, 0}
                                       : Vector3{-14 + 28 * unit(random), -6 + 12 * unit(random), -8 + 16 * unit(random)};
        const float p = n % 3 == 0 ? 0.0f : 1.5f * unit(random);
        const Vector3 padding{p, p, p};
        Grid::LineQuery query;
        query.Initialize(grid, start, end, padding);
        std::multiset<u16> walked;
        u16 entry;
        bool inCellZero = true;
        while (query.GetNextEntry(entry)) {
            walked.insert(entry);
            if (grid.m_entries[entry].GetCellIndex() != 0) {
                inCellZero = false;
            } else {
                EXPECT_TRUE(inCellZero) << "cell 0 comes first";
            }
        }
        EXPECT_FALSE(query.GetNextEntry(entry));
        for (u16 e = 0; e < 600; ++e) {
            EXPECT_LE(walked.count(e), 1u);
            float pa = 0.0f, pb = 1.0f;
            // The query's own clipper is the reference, so both sides use the same padding. The
            // walk may also return entries the segment misses; only a missing or repeated one
            // fails.
            if (query.m_aaLineClipper.ClipToAABBox(pa, pb, grid.m_bboxes[e])) {
                ++found;
                EXPECT_EQ(walked.count(e), 1u) << "segment " << n << " entry " << e;
            }
        }
    }
    // Guards against a pass in which hardly any segment hit a box.
    EXPECT_GT(found, 1000);
}

}  // namespace
