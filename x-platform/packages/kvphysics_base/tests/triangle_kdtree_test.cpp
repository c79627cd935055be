// The procedural triangle k-d tree: its block and flag nibbles, and its line and box queries against
// brute force with small buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "collision_test_helpers.h"
#include "kv/collision/TriangleKDTreeProcedural.h"
#include "kv/collision/TriangleVolume.h"
#include "mesh_test_helpers.h"

namespace {

using namespace collision_test;
using namespace kv::collision;
using Procedural = TriangleKDTreeProcedural;

class TriangleKDTreeTest : public ::testing::Test {
protected:
    // The object vtables have to be in place before a test body builds a mesh or volume; the
    // layout test reads the mesh's type back through m_vTable.
    void SetUp() override { InitializeVTables(); }
};

// The sizes are 3 vertices, 10 triangles and 2 branch nodes. Without memory to build in,
// Initialize must return null instead of writing.
TEST_F(TriangleKDTreeTest, BlockLayoutAndFlagNibbles) {
    const AABBox box{{0, 0, 0}, {1, 1, 1}};
    EXPECT_EQ(Procedural::Initialize(kv::Resource(), 3, 10, 2, box), nullptr);
    Owned<Procedural> mesh(3u, 10u, 2u, box);
    ASSERT_NE(mesh.get(), nullptr);
    const u32 size = mesh.made.m_resourceDescriptor.GetMemoryResourceDescriptor().GetSize();
    EXPECT_EQ(Procedural::GetSizeThis(mesh.get()), size);
    EXPECT_EQ(mesh->m_vTable->m_type, KVCOBJECTTYPE_TRIANGLEKDTREEPROCEDURAL);
    EXPECT_EQ(mesh->m_numVolumes, 10u);
    // Queries tag a triangle with its index plus one, so 10 triangles need tags up to 10, which
    // fit in 4 bits.
    EXPECT_EQ(mesh->m_numTagBits, 4u);
    const u8* base = reinterpret_cast<const u8*>(mesh.get());
    const u32 treeSize = KDTree::GetResourceDescriptor(2, 10, box).GetMemoryResourceDescriptor().GetSize();
    // The k-d tree is the last part of the block, so its offset is the whole size less the tree's
    // own size.
    EXPECT_EQ(static_cast<u32>(reinterpret_cast<const u8*>(mesh->m_kdtree) - base), size - treeSize);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(mesh->m_kdtree) % 16, 0u);
    // Eight nibbles go in one flag word, so 10 triangles take two words, and these must end before
    // the tree begins.
    EXPECT_LE(reinterpret_cast<const u8*>(mesh->m_triangleFlags + 2), reinterpret_cast<const u8*>(mesh->m_kdtree));

    // Triangles 8 and 9 share word 1 and are written high one first, which shows that setting one
    // nibble keeps its neighbour.
    mesh->SetTriangleFlagNibble(9, 0x5);
    mesh->SetTriangleFlagNibble(8, 0xF);
    mesh->SetTriangleFlagNibble(2, 0x1);
    // The stored nibble comes back in bits 4 to 7, above a low 0x3 that every triangle has: 0x5
    // reads as 0x53, and the unset triangle 3 as 0x3.
    EXPECT_EQ(mesh->GetTriangleFlags(9), 0x53u);
    EXPECT_EQ(mesh->GetTriangleFlags(8), 0xF3u);
    EXPECT_EQ(mesh->GetTriangleFlags(2), 0x13u);
    EXPECT_EQ(mesh->GetTriangleFlags(3), 0x3u);
    // Triangle 9 is the second nibble of word 1 and triangle 8 the first, hence 0x5 above 0xF.
    EXPECT_EQ(mesh->m_triangleFlags[1], 0x5Fu);

    // Update takes the mesh's box from the tree's, so it must be called after the tree's box
    // changes.
    mesh->m_kdtree->m_bbox = {{-2, -2, -2}, {3, 3, 3}};
    mesh->Update();
    EXPECT_EQ(mesh->m_AABB.m_min, (Vector3{-2, -2, -2}));
}

// The expected answers are worked out from these copies of the vertices and triangles, not from
// the mesh. The block sits behind a unique_ptr, so a mesh reference stays good when the Soup is
// moved.
struct Soup {
    std::vector<Vector3> vertices;
    std::vector<Procedural::Triangle> triangles;  // in tree order
    std::unique_ptr<Owned<Procedural>> owned;
};

// Random triangles under a median-split tree; entry i is triangle i.
Soup MakeSoup(std::mt19937& random, u32 count) {
    std::uniform_real_distribution<float> position(-10.0f, 10.0f), corner(-1.5f, 1.5f);
    Soup soup;
    std::vector<Procedural::Triangle> unordered;
    std::vector<Testing::KDBox> boxes;
    for (u32 i = 0; i < count; ++i) {
        const Vector3 centre{position(random), position(random), position(random)};
        // The box starts inside out, so the first vertex sets both its min and its max.
        Testing::KDBox box{{1e9f, 1e9f, 1e9f}, {-1e9f, -1e9f, -1e9f}};
        // The id is a multiple of 7 so that it differs from the index (except for 0), and a query
        // that reported an index in place of an id would show up.
        Procedural::Triangle triangle{{}, i * 7};
        for (u32 k = 0; k < 3; ++k) {
            const Vector3 v = centre + Vector3{corner(random), corner(random), corner(random)};
            // No vertex is shared: each triangle appends three of its own, so 300 triangles make
            // 900 vertices.
            triangle.vertices[k] = static_cast<u32>(soup.vertices.size());
            soup.vertices.push_back(v);
            for (u32 a = 0; a < 3; ++a) {
                box.min[a] = std::min(box.min[a], v[a]);
                box.max[a] = std::max(box.max[a], v[a]);
            }
        }
        unordered.push_back(triangle);
        boxes.push_back(box);
    }
    const Testing::KDTreeLayout tree = Testing::BuildMedianKDTree(boxes, 4);
    // The tree is built first because the mesh's block is sized by the number of branch nodes.
    soup.owned = std::make_unique<Owned<Procedural>>(static_cast<u32>(soup.vertices.size()), count,
                                                     static_cast<u32>(tree.branches.size()), Box(tree.bbox));
    Procedural& mesh = *soup.owned->get();
    std::copy(soup.vertices.begin(), soup.vertices.end(), mesh.m_vertices);
    for (u32 i = 0; i < count; ++i) {
        // tree.order[i] names the source triangle of entry i. Storing the triangles in that order
        // lets the tree's entry numbers index m_triangles directly.
        soup.triangles.push_back(unordered[tree.order[i]]);
        mesh.m_triangles[i] = soup.triangles.back();
        mesh.SetTriangleFlagNibble(i, i % 16);
    }
    CopyBranches(tree.branches, mesh.m_kdtree->m_branchNodes);
    mesh.Update();
    return soup;
}

TEST_F(TriangleKDTreeTest, LineAndBoxQueriesEqualBruteForce) {
    std::mt19937 random(112);
    const Soup soup = MakeSoup(random, 300);
    Procedural& mesh = *soup.owned->get();
    ASSERT_TRUE(mesh.CheckIndices());
    AggregateVolume scene(&mesh);
    scene.transform = RandomRigid(random);
    Matrix44Affine identityScene = kv::math::fpu::GetMatrix44Affine_Identity();
    // The queries reach the scene through this pointer, so changing scene.transform below changes
    // what the next query sees.
    const Volume* inputs[] = {&scene};
    // This inverse holds only for a rigid placement, with no scale or shear.
    const Matrix44Affine toLocal = kv::math::fpu::InverseOfMatrixWithOrthonormal3x3(scene.transform);
    const auto corners = [&](u32 t, u32 k) { return soup.vertices[soup.triangles[t].vertices[k]]; };
    std::uniform_real_distribution<float> coordinate(-12.0f, 12.0f);

    for (const u32 buffer : {1u, 5u, 64u}) {
        // Both query objects serve all 80 trials, so each set-up must clear what the trial before
        // left behind.
        Owned<VolumeLineQuery> line(4u, buffer);
        Owned<VolumeBBoxQuery> boxes(4u, buffer);
        for (int trial = 0; trial < 80; ++trial) {
            const float fatness = trial % 4 == 0 ? 0.25f : 0.0f;
            const Vector3 start{coordinate(random), coordinate(random), coordinate(random)};
            const Vector3 end{coordinate(random), coordinate(random), coordinate(random)};
            // Brute force works in the mesh frame. The delta is a difference of two transformed
            // points, so the translation drops out of it.
            const Vector3 localStart = kv::math::fpu::TransformPoint(start, toLocal);
            const Vector3 localDelta = kv::math::fpu::TransformPoint(end, toLocal) - localStart;
            std::vector<Hit> expected;
            for (u32 t = 0; t < soup.triangles.size(); ++t) {
                VolumeLineSegIntersectResult result{};
                if (TriangleLineSegIntersect(result, localStart, localDelta, corners(t, 0), corners(t, 1), corners(t, 2),
                                             fatness, 0.0f) != 0) {
                    expected.push_back({t + 1, result.lineParam});
                }
            }
            std::sort(expected.begin(), expected.end());
            line->SetUp(inputs, nullptr, 1, start, end, fatness);
            EXPECT_EQ(AllHits(*line.get()), expected) << buffer << " " << trial;

            // AllHits has already run the query through, so it is set up afresh before the nearest
            // hit is asked for.
            line->SetUp(inputs, nullptr, 1, start, end, fatness);
            const VolumeLineSegIntersectResult* nearest = line->GetNearestIntersection();
            ASSERT_EQ(nearest != nullptr, !expected.empty());
            if (nearest != nullptr) {
                // The assertion above guarantees that expected is not empty here, so min_element
                // can be dereferenced.
                const Hit& best = *std::min_element(expected.begin(), expected.end(),
                                                    [](const Hit& a, const Hit& b) { return a.lineParam < b.lineParam; });
                EXPECT_EQ(nearest->lineParam, best.lineParam);
                const u32 t = best.tag - 1;
                const Volume& volume = *nearest->vRef.volume;
                EXPECT_EQ(volume.GetType(), VOLUMETYPETRIANGLE);
                // The reported triangle keeps its corners in mesh space, the first one in
                // transform.xAxis, while the hit position is in world space and is taken back for
                // its check.
                EXPECT_EQ(volume.transform.xAxis, corners(t, 0));
                EXPECT_EQ(volume.surfaceID, soup.triangles[t].id);
                EXPECT_EQ(volume.groupID, soup.triangles[t].id);
                // The normal-not-computed bit must be clear on the reported volume; the other
                // flags are the mesh's own.
                EXPECT_EQ(volume.m_flags, mesh.GetTriangleFlags(t) & ~TriangleVolume::kFlagNormalNotComputed);
                ExpectNear(kv::math::fpu::TransformPoint(nearest->position, toLocal), localStart + localDelta * best.lineParam);
            }

            const Vector3 centre{coordinate(random), coordinate(random), coordinate(random)};
            const Vector3 half{0.5f + trial % 4, 0.5f + trial % 3, 1.0f};
            const AABBox worldBox{centre - half, centre + half};
            // Triangles are offered by the tree (searched with the box in the mesh frame) and kept by
            // their box in the query frame: every kept one overlaps there, and none overlapping in both
            // frames is left out.
            const AABBox localBox = AABBox::Transform(worldBox, &toLocal);
            // The frames can disagree because a box put round a turned box grows: a unit square
            // turned 45 degrees needs one about 1.41 wide. The answer is therefore held between
            // two lists, not matched to one.
            std::vector<u32> surely, perhaps;
            // When the whole mesh's world box misses the query box, both lists stay empty and the
            // query must find nothing.
            if (AABBox::Transform(mesh.m_AABB, &scene.transform).Overlaps(worldBox)) {
                for (u32 t = 0; t < soup.triangles.size(); ++t) {
                    // The world box is built from the transformed corners, which fits tighter than
                    // transforming the local box. It starts as a single point.
                    AABBox world{kv::math::fpu::TransformPoint(corners(t, 0), scene.transform), {}};
                    world.m_max = world.m_min;
                    AABBox local{corners(t, 0), corners(t, 0)};
                    for (u32 k = 1; k < 3; ++k) {
                        const Vector3 p = kv::math::fpu::TransformPoint(corners(t, k), scene.transform);
                        world = {kv::math::fpu::Min(world.m_min, p), kv::math::fpu::Max(world.m_max, p)};
                        local = {kv::math::fpu::Min(local.m_min, corners(t, k)), kv::math::fpu::Max(local.m_max, corners(t, k))};
                    }
                    if (world.Overlaps(worldBox)) {
                        perhaps.push_back(t + 1);
                        if (local.Overlaps(localBox)) {
                            surely.push_back(t + 1);
                        }
                    }
                }
            }
            boxes->InitQuery(inputs, nullptr, 1, worldBox);
            const std::vector<u32> found = AllOverlaps(*boxes.get());
            // No triangle may be reported twice. This check sees only neighbouring duplicates, and
            // std::includes below needs sorted ranges, so both rely on found being in tag order.
            EXPECT_TRUE(std::adjacent_find(found.begin(), found.end()) == found.end());
            EXPECT_TRUE(std::includes(found.begin(), found.end(), surely.begin(), surely.end())) << buffer << " " << trial;
            EXPECT_TRUE(std::includes(perhaps.begin(), perhaps.end(), found.begin(), found.end())) << buffer << " " << trial;

            // Without a rotation both frames agree and the answer is exact.
            std::swap(scene.transform, identityScene);
            boxes->InitQuery(inputs, nullptr, 1, worldBox);
            std::vector<u32> exact;
            for (u32 t = 0; t < soup.triangles.size(); ++t) {
                AABBox local{corners(t, 0), corners(t, 0)};
                for (u32 k = 1; k < 3; ++k) {
                    local = {kv::math::fpu::Min(local.m_min, corners(t, k)), kv::math::fpu::Max(local.m_max, corners(t, k))};
                }
                // Under the identity placement mesh coordinates are world coordinates, so the
                // corners are tested against worldBox directly.
                if (local.Overlaps(worldBox)) {
                    exact.push_back(t + 1);
                }
            }
            EXPECT_EQ(AllOverlaps(*boxes.get()), exact) << buffer << " " << trial;
            // The random placement goes back before the next trial, whose expected hits are
            // computed with toLocal, the inverse of that placement.
            std::swap(scene.transform, identityScene);
        }
    }
}

TEST_F(TriangleKDTreeTest, CheckIndicesRefusesVerticesPastTheArray) {
    std::mt19937 random(5);
    const Soup soup = MakeSoup(random, 20);
    Procedural& mesh = *soup.owned->get();
    EXPECT_TRUE(mesh.CheckIndices());
    // Twenty triangles make 60 vertices, so the count itself, 60, is the first index out of range.
    mesh.m_triangles[7].vertices[2] = mesh.m_numVertices;
    EXPECT_FALSE(mesh.CheckIndices());
    // Index 0 is valid again, so the next refusal can come only from the branch node's axis.
    mesh.m_triangles[7].vertices[2] = 0;
    mesh.m_kdtree->m_branchNodes[0].m_axis = 4;
    EXPECT_FALSE(mesh.CheckIndices());
}

}  // namespace
