// The clustered mesh: unit decoding (flags, edge cosines, ids, vertex modes), line and box queries
// against brute force over random segments and boxes with small buffers, and the loader's checks.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include "collision_test_helpers.h"
#include "kv/collision/Aggregate.h"
#include "kv/collision/ClusteredMesh.h"
#include "kv/collision/PrimitivePairIntersect.h"
#include "kv/collision/PrimitiveVolumes.h"
#include "kv/collision/TriangleVolume.h"
#include "mesh_test_helpers.h"

namespace {

using namespace collision_test;
using namespace kv::collision;
using Unit = Testing::ClusteredMeshWriter::Unit;
using WrittenMesh = Testing::ClusteredMeshWriter::Mesh;

// The writer's mesh laid into a clustered mesh's block as a loader would.
std::unique_ptr<Owned<kv::collision::ClusteredMesh>> MakeClusteredMesh(const Testing::ClusteredMeshWriter::Mesh& m) {
    // Room is asked for exactly what the writer produced: its cluster count, cluster bytes, branch
    // count and unit count. LayClusteredMesh then copies into a block already carved to fit, so
    // the order is initialise first, lay second.
    auto owned = std::make_unique<Owned<ClusteredMesh>>(
        static_cast<u32>(m.clusters.size()), m.ClusterDataSize(), static_cast<u32>(m.branches.size()), m.numUnits,
        Box(m.bbox), m.granularity, static_cast<u32>(sizeof(ClusteredMesh)), 1u);
    ClusteredMesh* mesh = owned->get();
    // A failed initialisation is handed back as an owner holding a null mesh, so nothing is laid
    // into it.
    if (mesh == nullptr) {
        return owned;
    }
    Testing::LayClusteredMesh(*mesh, m);
    return owned;
}

// InitializeVTables runs before each test body because the meshes and volumes made there are
// dispatched through those tables.
class ClusteredMeshTest : public ::testing::Test {
protected:
    void SetUp() override { InitializeVTables(); }
};

// The fourth vertex is left zero; Quad starts from this and fills it in. Types 1 and 2 are the
// plain triangle and quad, and tests pass or assign 0 and 3 to reach the other decodings.
Unit Triangle(const Vector3& a, const Vector3& b, const Vector3& c, u8 type = 1) {
    Unit unit;
    unit.type = type;
    unit.vertices = {{{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}, {}}};
    return unit;
}

// The corners are not in order round the rim: d lies opposite a, and b to c is the diagonal both
// triangles share. The unit square is (0,0), (1,0), (0,1), (1,1), which decodes as (a, b, c) and
// (d, c, b).
Unit Quad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d) {
    Unit unit = Triangle(a, b, c, 2);
    unit.vertices[3] = {d.x, d.y, d.z};
    return unit;
}

// The volumes of the only unit of a one-unit mesh.
struct Decoded {
    // The call sits in the body, not in the initialiser list, because volumes, count and size are
    // declared after owned: their default initialisers must have run before GetUnitVolumes fills
    // them, or they would wipe its results. size receives the unit's length in bytes.
    explicit Decoded(const WrittenMesh& written) : owned(MakeClusteredMesh(written)) {
        size = owned->get()->GetUnitVolumes(0, 0, volumes, count);
    }
    // The cast holds for slots below count, where a triangle has been written; both slots begin as
    // null volumes.
    const TriangleVolume& operator[](u32 i) const { return static_cast<const TriangleVolume&>(volumes[i]); }

    std::unique_ptr<Owned<ClusteredMesh>> owned;
    Volume volumes[2] = {Volume(VOLUMETYPENULL, 0.0f), Volume(VOLUMETYPENULL, 0.0f)};
    u32 count = 0;
    u32 size = 0;
};

TEST_F(ClusteredMeshTest, InitializeCarvesTheBlockInOrder) {
    const AABBox box{{-1, -1, -1}, {1, 1, 1}};
    // With no memory to carve, Initialize gives back null.
    EXPECT_EQ(ClusteredMesh::Initialize(kv::Resource(), 4, 64, 3, 10, box, 0.5f, sizeof(ClusteredMesh), 1), nullptr);
    Owned<ClusteredMesh> mesh(4u, 64u, 3u, 10u, box, 0.5f, static_cast<u32>(sizeof(ClusteredMesh)), 1u);
    ASSERT_NE(mesh.get(), nullptr);
    // The expected layout is the object, the tree, the cluster offset array and the cluster data,
    // with the object and the tree each padded to 16 bytes. Four clusters need 4 x 4 = 16 bytes of
    // offsets and the data was asked for as 64, hence array + 16 + 64 for the whole block.
    const u32 tree = kv::SizeAlign(sizeof(ClusteredMesh), 16);
    const u32 treeSize =
        KDTreeWithSubTrees::GetResourceDescriptor({3, 4}).GetMemoryResourceDescriptor().GetSize();
    const u32 array = tree + kv::SizeAlign(treeSize, 16);
    EXPECT_EQ(mesh.made.m_resourceDescriptor.GetMemoryResourceDescriptor().GetSize(), array + 16 + 64);
    EXPECT_EQ(mesh->mSizeOfThis, array + 16 + 64);
    EXPECT_EQ(ClusteredMesh::GetSizeThis(mesh.get()), array + 16 + 64);
    const u8* base = reinterpret_cast<const u8*>(mesh.get());
    EXPECT_EQ(reinterpret_cast<const u8*>(mesh->mKDTree) - base, tree);
    EXPECT_EQ(reinterpret_cast<const u8*>(mesh->mCluster) - base, array);
    // Cluster offsets count from the start of the offset array, not of the mesh. The first cluster
    // therefore begins at 16, just past the four offsets.
    EXPECT_EQ(mesh->mCluster[0], 16u);
    EXPECT_EQ(mesh->mKDTree->m_numSubTrees, 4u);
    EXPECT_EQ(mesh->mKDTree->m_numEntries, 10u);
    EXPECT_EQ(mesh->m_numTagBits, 4u);
    EXPECT_EQ(mesh->mClusterParams.mFlags, ClusteredMesh::kFlagOneSided);
    EXPECT_EQ(mesh->mDefaultEdgeAngle, 128u);
    EXPECT_EQ(mesh->m_vTable->m_type, KVCOBJECTTYPE_CLUSTEREDMESH);

    // One cluster more than 65536 brings on the wide-offset flag, and a unit offset then takes 20
    // bits. The one-sided flag is set here too although the last argument is 0 instead of 1.
    // Asking for no branches must leave a tree with no subtrees.
    Owned<ClusteredMesh> wide(65537u, 0u, 0u, 1u, box, 1.0f, static_cast<u32>(sizeof(ClusteredMesh)), 0u);
    ASSERT_NE(wide.get(), nullptr);
    EXPECT_EQ(wide->mClusterParams.mFlags, ClusteredMesh::kFlagOneSided | ClusteredMesh::kFlagWideUnitOffsets);
    EXPECT_EQ(wide->UnitOffsetBits(), 20u);
    EXPECT_EQ(wide->mKDTree->m_numSubTrees, 0u);
}

TEST_F(ClusteredMeshTest, EdgeBytesGiveFlagsAndCosinesForEveryExponent) {
    // Each edge byte carries two flag bits. Bit 0x20 lands on 0x20, 0x40 or 0x80 for the first,
    // second or third edge, and bit 0x40 on 0x200, 0x400 or 0x800. So 0x20 in the first byte gives
    // 0x20 and 0x40 in the second gives 0x400, while the 0x03 of the third is all exponent and
    // sets nothing. Of the fourth argument, 0x10 passes through and the 0x4 of the next line does
    // not.
    EXPECT_EQ(ComputeTriangleFlags(0x20, 0x40, 0x03, 0x10), 0x101u | 0x20u | 0x400u | 0x10u);
    EXPECT_EQ(ComputeTriangleFlags(0x60, 0x60, 0x60, 0x4), 0x101u | 0xE0u | 0xE00u);
    // The bit pattern is the float 9.8696051, spelled as bits so that no decimal rounding enters.
    // Exponent 0 subtracts an eighth of it from 1, about 1.2337, which leaves -0.2337.
    EXPECT_FLOAT_EQ(EdgeCosineFromByte(0), 1.0f - std::bit_cast<float>(0x411DE9E7u) / 8.0f);
    EXPECT_NEAR(EdgeCosineFromByte(0), -0.2337f, 1e-4f);
    for (u32 k = 0; k < 32; ++k) {
        const float c = EdgeCosineFromByte(0x60 | k);  // flag bits do not reach the exponent
        EXPECT_TRUE(std::isfinite(c)) << k;
        EXPECT_LE(c, 1.0f);
        EXPECT_EQ(c, EdgeCosineFromByte(k));
    }
    // The largest exponent must give exactly 1, with no tolerance.
    EXPECT_EQ(EdgeCosineFromByte(31), 1.0f);
}

TEST_F(ClusteredMeshTest, TriangleUnitsDecodeFlagsIdsAndCosines) {
    Unit unit = Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    unit.hasEdges = true;
    unit.edges = {0x20, 0x40, 0x03, 0};
    unit.hasGroup = true;
    unit.groupId = 0x1234;
    unit.hasSurface = true;
    unit.surfaceId = 0x56;
    // The writer's last two arguments are the byte widths of group and surface ids, here 2 and 1.
    // They belong to the mesh, so a unit says just whether an id is present, not how wide it is.
    const Decoded one(Testing::ClusteredMeshWriter(0, 1.0f, 2, 1).Add(unit).Build(4));
    ASSERT_EQ(one.count, 1u);
    // One leading byte, three vertex indices, three edge bytes, two bytes of group id and one of
    // surface id make 10. Walking a cluster depends on this length, since the next unit starts
    // where this one ends.
    EXPECT_EQ(one.size, 1u + 3 + 3 + 2 + 1);
    EXPECT_EQ(one[0].m_flags, 0x101u | 0x20u | 0x400u | 0x10u | 0x2u);
    // The third edge byte is 3, so the divisor is 64 where exponent 0 has 8: 1 - 0.1542 = 0.8458.
    EXPECT_EQ(one[0].triangleData.edgeCos2, 1.0f - 9.8696051f / 64.0f);
    EXPECT_EQ(one[0].triangleData.edgeCos0, EdgeCosineFromByte(0));
    EXPECT_EQ(one[0].groupID, 0x1234u);
    EXPECT_EQ(one[0].surfaceID, 0x56u);
    // A triangle volume keeps its three vertices in the x, y and z axes of its transform, so yAxis
    // is the second vertex.
    EXPECT_EQ(one[0].transform.yAxis, (Vector3{1, 0, 0}));

    // Without edge bytes the triangle keeps its defaults; absent ids are 0.
    const Decoded plain(Testing::ClusteredMeshWriter(0).Add(Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0})).Build(4));
    EXPECT_EQ(plain[0].m_flags, TriangleVolume::kInitialFlags);
    EXPECT_EQ(plain[0].triangleData.edgeCos1, -1.0f);
    EXPECT_EQ(plain[0].groupID, 0u);

    // Type 0 takes flag bits 0x10 to 0x80 from byte 0 and clears the rest of 0x10 to 0x100.
    Unit typeZero = Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0);
    typeZero.extraBits = 0x10;
    typeZero.hasGroup = true;
    typeZero.groupId = 9;
    const Decoded zero(Testing::ClusteredMeshWriter(0).Add(typeZero).Build(4));
    // The 0x40 is the group id's presence bit in byte 0 showing through as a triangle flag, and
    // 0x10 is the extra bit set above. The 0x3 lies below the cleared range and survives, while
    // the 0x100 seen in the other unit types is gone.
    EXPECT_EQ(zero[0].m_flags, 0x3u | 0x10u | 0x40u);
    EXPECT_EQ(zero[0].groupID, 9u);
}

TEST_F(ClusteredMeshTest, QuadsShareTheirDiagonal) {
    // Flat: cosine 1 and no shared-edge flag.
    Unit flat = Quad({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0});
    flat.hasEdges = true;
    // The four bytes describe the rim; the diagonal has none and its cosine is worked out from the
    // two faces. Exponents 1 to 4 are all different so that a swapped edge shows: the first
    // triangle takes bytes 0 and 2, the second bytes 3 and 1.
    flat.edges = {0x41, 0x42, 0x63, 0x04};
    const Decoded f(Testing::ClusteredMeshWriter(0).Add(flat).Build(4));
    ASSERT_EQ(f.count, 2u);
    EXPECT_EQ(f[0].triangleData.edgeCos1, 1.0f);
    EXPECT_EQ(f[1].triangleData.edgeCos1, 1.0f);
    EXPECT_EQ(f[0].transform.xAxis, (Vector3{0, 0, 0}));
    EXPECT_EQ(f[1].transform.xAxis, (Vector3{1, 1, 0}));
    EXPECT_EQ(f[1].transform.zAxis, (Vector3{1, 0, 0}));
    EXPECT_EQ(f[0].triangleData.edgeCos0, EdgeCosineFromByte(1));
    EXPECT_EQ(f[0].triangleData.edgeCos2, EdgeCosineFromByte(3));
    EXPECT_EQ(f[1].triangleData.edgeCos0, EdgeCosineFromByte(4));
    EXPECT_EQ(f[1].triangleData.edgeCos2, EdgeCosineFromByte(2));
    // Vertex flags: V0, V1 (from e1), V2 (from e2) for the first; V3 -, V2, V1 for the second.
    EXPECT_EQ(f[0].m_flags, 0x101u | 0x10u | 0x2u | 0x80u | 0x200u | 0x400u | 0x800u);
    EXPECT_EQ(f[1].m_flags, 0x101u | 0x10u | 0x2u | 0x400u | 0x800u);

    // Folded along the diagonal into a ridge: the shared edge is flagged and its cosine is the fold's.
    Unit ridge = Quad({0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 0});
    ridge.hasEdges = true;
    const Decoded r(Testing::ClusteredMeshWriter(0).Add(ridge).Build(4));
    // Each normal is taken from the triangle's own first corner, so both follow the winding the
    // decoder uses. Before normalising they are (-1, -1, 1) and (1, 1, 1), giving a cosine of
    // -1/3.
    const Vector3 nA = kv::math::fpu::Normalize(kv::math::fpu::Cross({1, 0, 1}, {0, 1, 1}));
    const Vector3 nB = kv::math::fpu::Normalize(kv::math::fpu::Cross({-1, 0, 1}, {0, -1, 1}));
    EXPECT_NEAR(r[0].triangleData.edgeCos1, kv::math::fpu::Dot(nA, nB), 1e-6f);
    // (-1, 1, 0) runs along the diagonal from the second vertex to the third. The cross product of
    // the normals is (-2, 2, 0) / 3, so the dot product is 4/3, and both triangles must carry the
    // shared-edge flag 0x40.
    const bool convex = kv::math::fpu::Dot(Vector3{-1, 1, 0}, kv::math::fpu::Cross(nA, nB)) > 0.0f;
    EXPECT_EQ((r[0].m_flags & 0x40u) != 0, convex);
    EXPECT_EQ((r[1].m_flags & 0x40u) != 0, convex);
}

TEST_F(ClusteredMeshTest, VertexModesDecode) {
    // Mode 1 by hand: offsets (100, 0, -5), one vertex (3, 0, 65535), granularity 0.01.
    alignas(16) u8 bytes[16 + 12 + 6] = {};
    ClusteredMeshCluster header{};
    header.vertexCount = 1;
    header.compressionMode = 1;
    std::memcpy(bytes, &header, sizeof(header));
    const s32 offsets[3] = {100, 0, -5};
    const u16 values[3] = {3, 0, 65535};
    std::memcpy(bytes + 16, offsets, sizeof(offsets));
    std::memcpy(bytes + 28, values, sizeof(values));
    // The offset is added in integers before scaling: (100 + 3) x 0.01 = 1.03 and (-5 + 65535) x
    // 0.01 = 655.30. The 65535 catches a signed read, which would make it -1 and z -0.06.
    const Vector3 v = reinterpret_cast<const ClusteredMeshCluster*>(bytes)->GetVertex(0, 0.01f);
    EXPECT_FLOAT_EQ(v.x, 1.03f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_FLOAT_EQ(v.z, 655.30f);

    // The writer's three modes give back the vertices it reports, quantised where the mode says.
    for (u8 mode = 0; mode < 3; ++mode) {
        const WrittenMesh written =
            Testing::ClusteredMeshWriter(mode, 0.25f).Add(Triangle({-3.1f, 2, 0.5f}, {4, -7.3f, 1}, {0.2f, 0.1f, -9})).Build(4);
        const Decoded d(written);
        for (u32 k = 0; k < 3; ++k) {
            EXPECT_EQ(d[0].transform[k], V(written.decoded[0][k])) << int(mode);
        }
        // With granularity 0.25, -3.1 is -12.4 steps and is stored as -12, which reads back as -3.
        // Mode 0 keeps the float as it was.
        EXPECT_EQ(d[0].transform.xAxis.x, mode == 0 ? -3.1f : -3.0f);
    }
}

// A bumpy field of quads and triangles, some with edge, group and surface bytes.
Testing::ClusteredMeshWriter Field(u8 mode, u32 size, std::mt19937& random) {
    std::uniform_real_distribution<float> bump(-0.6f, 0.6f);
    Testing::ClusteredMeshWriter writer(mode, 0.01f, 2, 2);
    writer.MaxVerticesPerCluster(40);
    // Every call draws a new height, so neighbouring units do not meet at their shared corners.
    // The order in which the calls inside one Triangle or Quad run is up to the compiler, so tests
    // must take the corners from the written mesh and not predict them from the seed.
    const auto at = [&](u32 i, u32 j) { return Vector3{static_cast<float>(i), static_cast<float>(j), bump(random)}; };
    for (u32 i = 0; i < size; ++i) {
        for (u32 j = 0; j < size; ++j) {
            Unit unit = (i + j) % 3 == 0 ? Triangle(at(i, j), at(i + 1, j), at(i, j + 1))
                                         : Quad(at(i, j), at(i + 1, j), at(i, j + 1), at(i + 1, j + 1));
            // Edge, group and surface bytes come and go on different periods, so units differ in
            // length and a decoder that misjudges one size loses its place for the rest of the
            // cluster.
            unit.hasEdges = (i % 2) == 0;
            unit.edges = {static_cast<u8>(i & 0x7F), static_cast<u8>(j & 0x7F), 0x25, 0x41};
            unit.hasGroup = (j % 2) == 0;
            unit.groupId = static_cast<u16>(i * 100 + j);
            unit.hasSurface = (j % 3) == 0;
            unit.surfaceId = static_cast<u16>(j);
            writer.Add(unit);
        }
    }
    return writer;
}

// What the mesh must answer, unit by unit: tags and the one-sided (or rounded) hits of each triangle.
struct BruteForce {
    BruteForce(const WrittenMesh& written, const ClusteredMesh& mesh) {
        for (std::size_t u = 0; u < written.entries.size(); ++u) {
            // An entry packs the cluster index above a 16-bit byte offset, which suits meshes
            // without wide unit offsets.
            const u32 cluster = written.entries[u] >> 16, offset = written.entries[u] & 0xFFFF;
            const u32 size = mesh.ReadUnit(mesh.GetCluster(cluster), offset).size;
            const u32 clusterBits = HowManyBits(mesh.mMaxClusters);
            // The cluster index takes the top bits of the tag, and the low part is the unit's end
            // offset in fours. A bare triangle is 4 bytes, so at offset 0 its low part is 1. As
            // the field's units are at least that long, their ends lie at least 4 apart and no two
            // in a cluster share a tag.
            tags.push_back((cluster << (mesh.m_numTagBits - clusterBits)) + (offset + size) / 4);
        }
    }

    std::vector<Hit> Line(const WrittenMesh& written, const Vector3& start, const Vector3& delta, float fatness) const {
        std::vector<Hit> hits;
        for (std::size_t u = 0; u < written.entries.size(); ++u) {
            const auto& p = written.decoded[u];
            const bool quad = written.triangles[u] == 2;
            // The second triangle is wound (3, 2, 1) like the decoded one; another order could
            // turn it away from a one-sided query or change the last bits of the line parameter.
            // Both triangles of a quad share one tag.
            const Vector3 corners[2][3] = {{V(p[0]), V(p[1]), V(p[2])}, {V(p[3]), V(p[2]), V(p[1])}};
            for (u32 t = 0; t < (quad ? 2u : 1u); ++t) {
                VolumeLineSegIntersectResult result{};
                if (TriangleLineSegIntersect(result, start, delta, corners[t][0], corners[t][1], corners[t][2], fatness,
                                             0.0f) != 0) {
                    hits.push_back({tags[u], result.lineParam});
                }
            }
        }
        // Hits are sorted because the tree visits units in its own order, and the comparison is
        // about which hits are found.
        std::sort(hits.begin(), hits.end());
        return hits;
    }

    std::vector<u32> Overlaps(const WrittenMesh& written, const AABBox& local) const {
        std::vector<u32> found;
        for (std::size_t u = 0; u < written.entries.size(); ++u) {
            const auto& p = written.decoded[u];
            const bool quad = written.triangles[u] == 2;
            // The box is the whole unit's, not each triangle's, so a quad that overlaps counts
            // twice even if one of its triangles lies clear of the query.
            AABBox box{V(p[0]), V(p[0])};
            for (u32 k = 1; k < (quad ? 4u : 3u); ++k) {
                box = {kv::math::fpu::Min(box.m_min, V(p[k])), kv::math::fpu::Max(box.m_max, V(p[k]))};
            }
            if (box.Overlaps(local)) {
                found.insert(found.end(), quad ? 2 : 1, tags[u]);
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    std::vector<u32> tags;
};

TEST_F(ClusteredMeshTest, LineAndBoxQueriesEqualBruteForceInEveryModeAndBufferSize) {
    // One generator feeds all the meshes, transforms and trials, so adding or removing a draw
    // changes every case after it.
    std::mt19937 random(32);
    std::uniform_real_distribution<float> coordinate(-2.0f, 14.0f);
    std::uniform_real_distribution<float> height(-3.0f, 3.0f);
    for (u8 mode = 0; mode < 3; ++mode) {
        const WrittenMesh written = Field(mode, 12, random).Build(3);
        ASSERT_GT(written.clusters.size(), 3u);
        const auto owned = MakeClusteredMesh(written);
        ClusteredMesh* mesh = owned->get();
        ASSERT_TRUE(mesh->Validate());
        const BruteForce brute(written, *mesh);
        AggregateVolume scene(mesh);
        scene.transform = RandomRigid(random);
        const Volume* inputs[] = {&scene};
        const Matrix44Affine toLocal = kv::math::fpu::InverseOfMatrixWithOrthonormal3x3(scene.transform);

        // A buffer of 1 cannot hold both triangles of a quad, so the query must be able to stop
        // and resume inside a unit.
        for (const u32 buffer : {1u, 3u, 64u}) {
            Owned<VolumeLineQuery> line(4u, buffer);
            Owned<VolumeBBoxQuery> boxes(4u, buffer);
            for (int trial = 0; trial < 60; ++trial) {
                const Vector3 a{coordinate(random), coordinate(random), height(random)};
                const Vector3 b{coordinate(random), coordinate(random), height(random)};
                const float fatness = trial % 4 == 0 ? 0.3f : 0.0f;
                const Vector3 start = kv::math::fpu::TransformPoint(a, scene.transform);
                const Vector3 end = kv::math::fpu::TransformPoint(b, scene.transform);
                // The segment goes out to world space and back instead of using a and b directly.
                // The line parameters are compared for exact equality, so the brute force has to
                // start from the same rounded values as the mesh.
                const Vector3 localStart = kv::math::fpu::TransformPoint(start, toLocal);
                const Vector3 localDelta = kv::math::fpu::TransformPoint(end, toLocal) - localStart;
                line->SetUp(inputs, nullptr, 1, start, end, fatness);
                const std::vector<Hit> expected = brute.Line(written, localStart, localDelta, fatness);
                EXPECT_EQ(AllHits(*line.get()), expected) << int(mode) << " " << buffer << " " << trial;

                // AllHits has run the query to its end, so it is set up afresh before the nearest
                // hit is asked for.
                line->SetUp(inputs, nullptr, 1, start, end, fatness);
                const VolumeLineSegIntersectResult* nearest = line->GetNearestIntersection();
                ASSERT_EQ(nearest != nullptr, !expected.empty());
                if (nearest != nullptr) {
                    const float best = std::min_element(expected.begin(), expected.end(), [](const Hit& x, const Hit& y) {
                                           return x.lineParam < y.lineParam;
                                       })->lineParam;
                    EXPECT_EQ(nearest->lineParam, best);
                    EXPECT_EQ(nearest->v, &scene);
                    // The reported triangle is still the one hit, whatever later calls put in the pool.
                    VolumeLineSegIntersectResult again{};
                    EXPECT_EQ(nearest->vRef.volume->LineSegIntersect(start, end, nearest->vRef.tm, again, fatness), 1u);
                    EXPECT_NEAR(again.lineParam, best, 1e-4f);
                }

                const Vector3 centre{coordinate(random), coordinate(random), height(random)};
                const Vector3 half{0.3f + trial % 5, 0.2f + trial % 3, 0.5f};
                const AABBox worldBox{kv::math::fpu::TransformPoint(centre, scene.transform) - half,
                                      kv::math::fpu::TransformPoint(centre, scene.transform) + half};
                boxes->InitQuery(inputs, nullptr, 1, worldBox);
                AABBox local = AABBox::Transform(worldBox, &toLocal);
                // The widening belongs to the expected answer: at a granularity of 0.01 the box
                // grows 0.02 on each side, and units that close still count.
                local.m_min -= 2 * written.granularity;
                local.m_max += 2 * written.granularity;
                // The scene's own box is asked first.
                const bool reached = AABBox::Transform(mesh->m_AABB, &scene.transform).Overlaps(worldBox);
                EXPECT_EQ(AllOverlaps(*boxes.get()), reached ? brute.Overlaps(written, local) : std::vector<u32>{})
                    << int(mode) << " " << buffer;
            }
        }
    }
}

TEST_F(ClusteredMeshTest, ALeafRunsOnAcrossClusters) {
    // One leaf over every unit, three vertices a cluster: the run steps from cluster to cluster.
    Testing::ClusteredMeshWriter writer(0);
    // Each triangle has three vertices of its own, so it fills a cluster and five units make five
    // clusters.
    writer.MaxVerticesPerCluster(3);
    for (int i = 0; i < 5; ++i) {
        const float x = static_cast<float>(i);
        writer.Add(Triangle({x, 0, 0}, {x, 1, 0}, {x, 0, 1}));
    }
    const WrittenMesh written = writer.Build(16);
    ASSERT_EQ(written.clusters.size(), 5u);
    ASSERT_TRUE(written.branches.empty());
    const auto owned = MakeClusteredMesh(written);
    ASSERT_TRUE(owned->get()->Validate());
    AggregateVolume scene(owned->get());
    const Volume* inputs[] = {&scene};
    Owned<VolumeLineQuery> line(2u, 2u);
    // The segment crosses the planes x = 4 down to 0 at (0.25, 0.25), inside every triangle. The
    // triangles face +x, so a segment travelling towards -x meets their front sides, as a
    // one-sided mesh requires.
    line->SetUp(inputs, nullptr, 1, {6, 0.25f, 0.25f}, {-1, 0.25f, 0.25f}, 0.0f);
    EXPECT_EQ(AllHits(*line.get()).size(), 5u);
    Owned<VolumeBBoxQuery> box(2u, 2u);
    box->InitQuery(inputs, nullptr, 1, {{-1, -1, -1}, {9, 9, 1}});
    EXPECT_EQ(AllOverlaps(*box.get()).size(), 5u);
}

TEST_F(ClusteredMeshTest, CountedUnitsDecodeOnlyOneOrTwoTriangles) {
    // Type 3 units name their triangle count: none and one and two, side by side on the floor.
    Testing::ClusteredMeshWriter writer(0);
    for (u8 n = 0; n < 3; ++n) {
        const float x = 2.0f * n;
        Unit unit = Quad({x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}, {x + 1, 1, 0});
        unit.type = 3;
        unit.triangles = n;
        writer.Add(unit);
    }
    const WrittenMesh written = writer.Build(8);
    const auto owned = MakeClusteredMesh(written);
    ClusteredMesh& mesh = *owned->get();
    ASSERT_TRUE(mesh.Validate());
    Volume volumes[2] = {Volume(VOLUMETYPENULL, 0.0f), Volume(VOLUMETYPENULL, 0.0f)};
    // Starting from 9 proves that the 0 expected below was written by the call.
    u32 count = 9;
    // The leading byte, the count byte and two vertex indices: an empty unit still has a length,
    // without which the units behind it could not be reached.
    EXPECT_EQ(mesh.GetUnitVolumes(0, 0, volumes, count), 1u + 1 + 2);
    EXPECT_EQ(count, 0u);

    // Every buffer size: the counted units give one and two triangles, the empty one none.
    AggregateVolume scene(&mesh);
    const Volume* inputs[] = {&scene};
    for (const u32 buffer : {1u, 2u, 8u}) {
        Owned<VolumeBBoxQuery> box(2u, buffer);
        box->InitQuery(inputs, nullptr, 1, {{-1, -1, -1}, {7, 2, 1}});
        EXPECT_EQ(AllOverlaps(*box.get()).size(), 3u) << buffer;
        Owned<VolumeLineQuery> line(2u, buffer);
        line->SetUp(inputs, nullptr, 1, {0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, 0.0f);
        EXPECT_TRUE(AllHits(*line.get()).empty()) << buffer;
        // The point is (0.75, 0.75) within the third square, beyond the diagonal, so the hit must
        // come from the second triangle of the two-triangle unit.
        line->SetUp(inputs, nullptr, 1, {4.75f, 0.75f, 1}, {4.75f, 0.75f, -1}, 0.0f);
        EXPECT_EQ(AllHits(*line.get()).size(), 1u) << buffer;
    }
}

TEST_F(ClusteredMeshTest, SpheresRestOnMeshTrianglesThroughTheVolumeQuery) {
    // A flat floor of quads at z = 0, placed 5 up; the contact filters see mesh triangles end to end.
    Testing::ClusteredMeshWriter writer(1, 0.01f);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const float x = static_cast<float>(i), y = static_cast<float>(j);
            Unit quad = Quad({x, y, 0}, {x + 1, y, 0}, {x, y + 1, 0}, {x + 1, y + 1, 0});
            quad.hasEdges = true;
            quad.edges = {0x25, 0x25, 0x25, 0x25};
            quad.hasSurface = true;
            // The id spells the square, so the 12 expected below means i = 1, j = 2.
            quad.surfaceId = static_cast<u16>(10 * i + j);
            writer.Add(quad);
        }
    }
    const auto owned = MakeClusteredMesh(writer.Build(2));
    ASSERT_TRUE(owned->get()->Validate());
    AggregateVolume scene(owned->get());
    scene.transform.wAxis = {0, 0, 5};
    const Volume* inputs[] = {&scene};
    Owned<VolumeVolumeQuery> pairs(4u, 16u);
    ASSERT_NE(pairs.get(), nullptr);

    // Inside one triangle of square (1, 2), sunk 0.1 into the floor: one face contact with that triangle.
    SphereVolume pebble(0.2f);
    // The centre is 0.1 above the floor with a radius of 0.2, so the lowest point is at 4.9 and
    // the distance is -0.1. The nearest edge of the triangle is 0.25 away, more than the radius,
    // so the sphere touches the face alone.
    pebble.transform.wAxis = {1.25f, 2.25f, 5.1f};
    pairs->SetUp(inputs, nullptr, 1, &pebble, nullptr, 0.05f, nullptr);
    // Nearby corners of neighbouring triangles may report separated contacts; one triangle touches.
    const u32 n = pairs->GetPrimitiveIntersections();
    const PrimitivePairIntersectResult* touching = nullptr;
    for (u32 i = 0; i < n; ++i) {
        if (pairs->m_intersectionBuffer[i].distance <= 0.0f) {
            EXPECT_EQ(touching, nullptr);
            touching = &pairs->m_intersectionBuffer[i];
        }
    }
    ASSERT_NE(touching, nullptr);
    const PrimitivePairIntersectResult& contact = *touching;
    EXPECT_EQ(contact.v1, &pebble);
    EXPECT_EQ(contact.v2->GetType(), VOLUMETYPETRIANGLE);
    EXPECT_EQ(contact.v2->GetSurface(), 12u);
    EXPECT_NEAR(contact.distance, -0.1f, 1e-4f);
    // The normal points from the sphere, which is v1, down towards the mesh.
    ExpectNear(contact.normal, {0, 0, -1});
    EXPECT_NEAR(contact.pointOn1.z, 4.9f, 1e-4f);
    EXPECT_NEAR(contact.pointOn2.z, 5.0f, 1e-4f);

    // Well above the floor: nothing.
    pebble.transform.wAxis = {1.5f, 2.5f, 6.0f};
    pairs->SetUp(inputs, nullptr, 1, &pebble, nullptr, 0.05f, nullptr);
    EXPECT_EQ(pairs->GetPrimitiveIntersections(), 0u);
}

// Damage done to a sound mesh; each must be refused by the loader's check.
struct Damage {
    const char* what;
    std::function<void(ClusteredMesh&)> apply;
};

TEST_F(ClusteredMeshTest, ValidateRefusesDamagedMeshes) {
    std::mt19937 random(7);
    const WrittenMesh written = Field(1, 6, random).Build(2);
    const auto cluster = [](ClusteredMesh& m, u32 i) -> ClusteredMeshCluster& { return m.GetCluster(i); };
    // A branch whose lower child is a leaf.
    u32 leafy = 0;
    // Child content equal to kBranch marks an inner node. The search can run off the end, so the
    // assertion after it must pass before leafy is used as an index.
    while (leafy < written.branches.size() && written.branches[leafy].content[0] == KDTreeBase::kBranch) {
        ++leafy;
    }
    ASSERT_LT(leafy, written.branches.size());
    // The index found in the writer's branches is used on the mesh's nodes, which relies on both
    // having the same order. The reference returned lets each damage edit the mesh in place.
    const auto leaf = [&](ClusteredMesh& m, u32 child) -> KDTreeBase::NodeRef& {
        return m.mKDTree->m_branchNodes[leafy].m_childRefs[child];
    };
    // Each entry alters one field, so a refusal points at one check. Adding 1 to a leaf's m_index
    // moves its byte offset into the middle of a unit, while 0x7F0000 names cluster 127 at offset
    // 0. Or-ing 0x7 into a unit's first byte fills its type bits.
    const std::vector<Damage> damages = {
        {"cluster offset past the block", [](ClusteredMesh& m) { m.mCluster[1] = m.mSizeOfThis; }},
        {"cluster offset into the offset array", [](ClusteredMesh& m) { m.mCluster[1] = 4; }},
        {"more clusters than room", [](ClusteredMesh& m) { m.mNumClusters = m.mMaxClusters + 1; }},
        {"unknown compression mode", [&](ClusteredMesh& m) { cluster(m, 0).compressionMode = 3; }},
        {"vertices overrun the unit data", [&](ClusteredMesh& m) { cluster(m, 0).unitDataStart = 0; }},
        {"unit data past the block", [&](ClusteredMesh& m) { cluster(m, m.mNumClusters - 1).unitDataSize = 0xFFFF; }},
        {"unit count disagrees", [&](ClusteredMesh& m) { ++cluster(m, 1).unitCount; }},
        {"vertex index past the cluster", [&](ClusteredMesh& m) { cluster(m, 0).vertexCount = 1; }},
        {"unknown unit type", [&](ClusteredMesh& m) { const_cast<u8*>(cluster(m, 0).UnitData())[0] |= 0x7; }},
        {"group id size 3", [](ClusteredMesh& m) { m.mClusterParams.mGroupIdSize = 3; }},
        {"total units disagree", [](ClusteredMesh& m) { ++m.mNumUnits; }},
        {"leaf entry inside a unit", [&](ClusteredMesh& m) { ++leaf(m, 0).m_index; }},
        {"leaf entry in a missing cluster", [&](ClusteredMesh& m) { leaf(m, 0).m_index = 0x7F0000; }},
        {"leaf run past the last unit", [&](ClusteredMesh& m) { leaf(m, 0).m_content = 999; }},
        {"leaves of a branch apart", [&](ClusteredMesh& m) { leaf(m, 0).m_content = 0; }},
        {"branch index past the nodes", [](ClusteredMesh& m) { m.mKDTree->m_branchNodes[0].m_childRefs[1].m_index = 5000; }},
        {"split axis 3", [](ClusteredMesh& m) { m.mKDTree->m_branchNodes[0].m_axis = 3; }},
    };
    // Every damage gets a fresh mesh, first shown to pass, so damages cannot pile up and the
    // refusal is due to this one alone.
    for (const Damage& damage : damages) {
        const auto owned = MakeClusteredMesh(written);
        ClusteredMesh& mesh = *owned->get();
        ASSERT_TRUE(mesh.Validate());
        damage.apply(mesh);
        EXPECT_FALSE(mesh.Validate()) << damage.what;
    }
}

}  // namespace
