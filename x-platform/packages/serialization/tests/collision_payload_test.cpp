// Collision meshes and props loaded from both stored forms: they answer as the mesh they were written
// from, older class versions and both stream formats included, and damaged payloads are refused with
// one diagnostic line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "Common/Endian.h"
#include "kv/collision/PrimitiveVolumes.h"
#include "kv/collision/VolumeQueries.h"
#include "kv/core/resource/ResourceAllocatorRegistry.h"
#include "testing/collision_mesh_writer.h"
#include "testing/collision_payload.h"
#include "testing/collision_payload_writer.h"
#include "testing/report_capture.h"

namespace {

using namespace kv::collision;
using kv::serialization::CollisionPayload;
using Testing::ClusteredMeshWriter;
using Testing::LoadedCollision;
using Unit = ClusteredMeshWriter::Unit;

class CollisionPayloadTest : public ::testing::Test {
protected:
    // Loading turns stored volume types into method tables and queries call through them, so the
    // tables are set up before each test, even one that runs alone.
    void SetUp() override { InitializeVTables(); }
};

// A small terrain of quads and triangles in two clusters at least, with every optional unit byte.
ClusteredMeshWriter::Mesh Terrain(u8 mode, u32 size = 6) {
    ClusteredMeshWriter writer(mode, 0.01f, 2, 1);
    // The 6 by 6 grid has 49 corners, which two clusters of 20 vertices cannot hold, so the
    // default terrain is split and the cluster checks below have more than one to look at.
    writer.MaxVerticesPerCluster(20);
    const auto at = [](u32 i, u32 j) {
        return std::array<float, 3>{static_cast<float>(i), static_cast<float>(j), 0.3f * std::sin(1.3f * i + 0.7f * j)};
    };
    for (u32 i = 0; i < size; ++i) {
        for (u32 j = 0; j < size; ++j) {
            Unit unit;
            // A triangle where i + j is a multiple of 4, a quad elsewhere. Four corners are filled
            // in either way.
            unit.type = (i + j) % 4 == 0 ? 1 : 2;
            unit.vertices = {at(i, j), at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)};
            // Edges appear only for even j and groups only for even i, so units with and without
            // each optional part stand side by side and a reader must work out each unit's length
            // from its own flags.
            unit.hasEdges = j % 2 == 0;
            unit.edges = {0x23, 0x45, 0x07, 0x61};
            unit.hasGroup = i % 2 == 0;
            // Group ids from 300 do not fit in one byte, so they need the two-byte group size that
            // the load test checks; surface ids stay below 6 and fit in one.
            unit.groupId = static_cast<u16>(300 + i);
            unit.hasSurface = true;
            unit.surfaceId = static_cast<u16>(j);
            writer.Add(unit);
        }
    }
    return writer.Build(2);
}

Testing::PropModel Prop() {
    Testing::PropModel prop;
    prop.box = {{-3, -3, -3}, {9, 3, 3}};
    // Identity axes with the offset in the last row, so the volumes stand two apart along x.
    const auto place = [](float x) { return std::array<float, 12>{1, 0, 0, 0, 1, 0, 0, 0, 1, x, 0, 0}; };
    // One volume of each type from 1 to 5. After the transform come the shape values, then radius,
    // group, surface and flags. The surface ids run from 3 to 7, all different, so a volume read
    // into the wrong place can be told apart.
    prop.volumes = {{1, place(0), {}, 1.0f, 2, 3, 1, 0},          {2, place(2), {0.5f}, 0.3f, 0, 4, 1, 0},
                    {4, place(4), {0.5f, 0.6f, 0.7f}, 0, 0, 5, 1, 0}, {5, place(6), {0.4f, 0.1f}, 0.5f, 0, 6, 1, 0},
                    {3, place(8), {-1, 0.5f, 1}, 0, 0, 7, 0x1E3, 0}};
    prop.volumes[4].transform = {8, 0, 0, 9, 0, 0, 8, 1, 0, 0, 0, 0};  // a triangle's rows are its corners
    return prop;
}

// Equality is exact and covers order as well as values, so two aggregates match only if their
// queries report the same tags and the same line parameters in the same sequence.
struct Answers {
    std::vector<std::pair<u32, float>> hits;
    std::vector<u32> overlaps;
    friend bool operator==(const Answers&, const Answers&) = default;
};

// Every hit of a few hundred segments and every overlap of as many boxes, tags and parameters.
Answers Ask(Aggregate* aggregate) {
    // The aggregate is asked through a volume with an offset of its own, so the answers also
    // depend on the parent transform being applied.
    AggregateVolume scene(aggregate);
    scene.transform.wAxis = {0.5f, -0.25f, 1.0f};
    const Volume* inputs[] = {&scene};
    kv::SystemAllocatorGeneric allocator;
    auto line = kv::Creator<VolumeLineQuery>(allocator).New(4u, 3u);
    auto box = kv::Creator<VolumeBBoxQuery>(allocator).New(4u, 3u);
    // The fixed seed gives each call the same questions, which is what makes two results
    // comparable. The standard library may produce other numbers elsewhere, so answers are
    // compared within one run and not against stored values.
    std::mt19937 random(99);
    std::uniform_real_distribution<float> x(-2.0f, 10.0f), z(-2.0f, 4.0f);
    Answers answers;
    for (int trial = 0; trial < 200; ++trial) {
        // Segments start at z from 0 to 6 and end at z from -4 to 2, which takes most of them down
        // through the terrain. Every third trial passes 0.2 as the last argument instead of 0.
        line.Get()->SetUp(inputs, nullptr, 1, {x(random), x(random), z(random) + 2}, {x(random), x(random), z(random) - 2},
                          trial % 3 == 0 ? 0.2f : 0.0f);
        // A query may hand back its results in batches and reuse its buffer, so each batch is
        // copied out before the next call, until IsFinished.
        do {
            const u32 count = line.Get()->GetIntersections();
            for (u32 i = 0; i < count; ++i) {
                answers.hits.emplace_back(line.Get()->m_resBuffer[i].vRef.tag, line.Get()->m_resBuffer[i].lineParam);
            }
        } while (!line.Get()->IsFinished());
        const Vector3 centre{x(random), x(random), z(random)};
        box.Get()->InitQuery(inputs, nullptr, 1, {centre - Vector3{1, 1, 1}, centre + Vector3{1, 1, 1}});
        do {
            const u32 count = box.Get()->GetOverlaps();
            for (u32 i = 0; i < count; ++i) {
                answers.overlaps.push_back(box.Get()->m_primVRefBuffer[i].tag);
            }
        } while (!box.Get()->IsFinished());
    }
    allocator.DoFree(line.m_resource);
    allocator.DoFree(box.m_resource);
    // Two aggregates that both answered nothing would compare equal, so an empty result is a
    // failure in itself.
    EXPECT_FALSE(answers.hits.empty());
    EXPECT_FALSE(answers.overlaps.empty());
    return answers;
}

// Gives the reference answers: the written mesh is laid straight into a created object, with no
// archive involved, and then queried. The creation sizes come from the writer's own counts, so the
// object has room for what is laid into it.
Answers AskWritten(const ClusteredMeshWriter::Mesh& written) {
    kv::SystemAllocatorGeneric allocator;
    const auto& b = written.bbox;
    auto made = kv::Creator<ClusteredMesh>(allocator).New(
        static_cast<u32>(written.clusters.size()), written.ClusterDataSize(), static_cast<u32>(written.branches.size()),
        written.numUnits, AABBox{{b.min[0], b.min[1], b.min[2]}, {b.max[0], b.max[1], b.max[2]}}, written.granularity,
        static_cast<u32>(sizeof(ClusteredMesh)), 0u);
    Testing::LayClusteredMesh(*made.Get(), written);
    const Answers answers = Ask(made.Get());
    // The answers are plain values, so the mesh can be freed before they are returned.
    allocator.DoFree(made.m_resource);
    return answers;
}

TEST_F(CollisionPayloadTest, MeshesLoadFromEveryFormAndAnswerAsWritten) {
    for (u8 mode = 0; mode < 3; ++mode) {
        const ClusteredMeshWriter::Mesh written = Terrain(mode);
        // The sub-tree check further down reads index 1, which needs a second cluster.
        ASSERT_GE(written.clusters.size(), 2u);
        const Answers expected = AskWritten(written);
        // Format version 1 adds the pointer words of the tree, its branch nodes, sub-trees and clusters.
        EXPECT_EQ(Testing::CollisionStreamWriter(1).Mesh(written).size() - Testing::CollisionStreamWriter(2).Mesh(written).size(),
                  16u);
        struct Form {
            const char* what;
            std::vector<u8> asset;
        };
        // The names give the archive format and the mesh class version. The first argument of
        // CollisionAsset is the asset version, 0 for a stream and 1 for an image.
        const std::vector<Form> forms = {
            {"stream 2, mesh 3", Testing::CollisionAsset(0, Testing::CollisionStreamWriter(2).Mesh(written))},
            {"stream 1, mesh 3", Testing::CollisionAsset(0, Testing::CollisionStreamWriter(1).Mesh(written))},
            {"stream 1, mesh 2", Testing::CollisionAsset(0, Testing::CollisionStreamWriter(1).MeshVersion(2).Mesh(written))},
            {"stream 2, mesh 1", Testing::CollisionAsset(0, Testing::CollisionStreamWriter(2).MeshVersion(1).Mesh(written))},
            {"image", Testing::CollisionAsset(1, Testing::CollisionImageWriter().Mesh(written))},
        };
        for (const Form& form : forms) {
            Testing::ReportCapture report;
            LoadedCollision loaded;
            // The last argument refuses props, which must make no difference to a mesh.
            ASSERT_TRUE(Testing::LoadCollisionPayload(form.asset, loaded, false)) << form.what << report.Text();
            EXPECT_TRUE(report.Text().empty()) << form.what;
            ClusteredMesh* mesh = loaded.payload.mesh.Get();
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(loaded.payload.type, kv::serialization::FILE_MESH);
            EXPECT_EQ(mesh->m_vTable, &ClusteredMesh::sm_vTable);
            EXPECT_EQ(mesh->mNumClusters, written.clusters.size());
            EXPECT_EQ(mesh->mClusterParams.mGroupIdSize, 2u);
            EXPECT_EQ(mesh->mDefaultEdgeAngle, 128u);
            // Only mesh version 3 and the image carry sub-trees; versions 1 and 2 load with a
            // count of 0. This goes by the text of the form's name, so a renamed form changes what
            // is expected.
            const bool subTrees = std::string(form.what).find("mesh 3") != std::string::npos ||
                                  std::string(form.what) == "image";
            EXPECT_EQ(mesh->mKDTree->m_numSubTrees, subTrees ? written.clusters.size() : 0u) << form.what;
            if (subTrees) {
                EXPECT_EQ(mesh->mKDTree->m_subTrees[1].m_defaultEntry, written.clusters[1].firstEntry);
            }
            // The older versions must give the same answers too, although they have no sub-trees.
            EXPECT_EQ(Ask(mesh), expected) << form.what << " mode " << int(mode);
        }
    }
}

// The same model goes through a format 1 stream and an image, and both results face the same field
// checks, so a field read wrongly in one form shows up as a failure for that form.
TEST_F(CollisionPayloadTest, PropsLoadFromBothFormsAlike) {
    const Testing::PropModel model = Prop();
    LoadedCollision stream, image;
    ASSERT_TRUE(Testing::LoadCollisionPayload(Testing::CollisionAsset(0, Testing::CollisionStreamWriter(1).Prop(model)), stream));
    ASSERT_TRUE(Testing::LoadCollisionPayload(Testing::CollisionAsset(1, Testing::CollisionImageWriter().Prop(model)), image));
    for (LoadedCollision* loaded : {&stream, &image}) {
        SimpleMappedArray* prop = loaded->payload.prop.Get();
        ASSERT_NE(prop, nullptr);
        EXPECT_EQ(prop->m_vTable, &SimpleMappedArray::sm_vTable);
        ASSERT_EQ(prop->m_numVolumes, 5u);
        EXPECT_EQ(prop->m_volumes[0].GetType(), VOLUMETYPESPHERE);
        EXPECT_EQ(prop->m_volumes[0].radius, 1.0f);
        EXPECT_EQ(prop->m_volumes[0].groupID, 2u);
        EXPECT_EQ(prop->m_volumes[1].capsuleData.hh, 0.5f);
        EXPECT_EQ(prop->m_volumes[2].boxData.hz, 0.7f);
        EXPECT_EQ(prop->m_volumes[3].cylinderData.innerRadius, 0.1f);
        // The triangle's shape values are -1, 0.5 and 1, so the middle one belongs to the second
        // edge.
        EXPECT_EQ(prop->m_volumes[4].triangleData.edgeCos1, 0.5f);
        // 0x1E3 does not fit in one byte, so a flags word cut short would be noticed.
        EXPECT_EQ(prop->m_volumes[4].m_flags, 0x1E3u);
        EXPECT_EQ(prop->m_volumes[2].transform.wAxis, (Vector3{4, 0, 0}));
        EXPECT_EQ(prop->m_volumes[3].surfaceID, 6u);
    }
    EXPECT_EQ(Ask(stream.payload.prop.Get()), Ask(image.payload.prop.Get()));

    // A box volume takes 100 stream bytes, a sphere 88.
    Testing::PropModel one;
    // Differences between streams cancel the fixed bytes around the volumes. The box has three
    // more floats than the sphere, 12 bytes; with the sphere added again, the difference is the
    // whole box, 88 + 12 = 100.
    one.volumes = {model.volumes[0]};
    const std::size_t sphere = Testing::CollisionStreamWriter(2).Prop(one).size();
    one.volumes = {model.volumes[2]};
    EXPECT_EQ(Testing::CollisionStreamWriter(2).Prop(one).size() - sphere, 12u);
    one.volumes.push_back(model.volumes[0]);
    EXPECT_EQ(Testing::CollisionStreamWriter(2).Prop(one).size() - sphere, 100u);
}

// An empty payload is a success and not a refusal, so a caller has to test Object() for null even
// after a load that returned true.
TEST_F(CollisionPayloadTest, EmptyPayloadsLoadNothing) {
    for (const auto& asset : {Testing::CollisionAsset(0, Testing::CollisionStreamWriter().Empty()),
                              Testing::CollisionAsset(1, Testing::CollisionImageWriter().Empty())}) {
        LoadedCollision loaded;
        EXPECT_TRUE(Testing::LoadCollisionPayload(asset, loaded));
        EXPECT_EQ(loaded.payload.type, kv::serialization::FILE_EMPTY);
        EXPECT_EQ(loaded.payload.Object(), nullptr);
    }
}

// Both helpers overwrite four bytes in place without a range check. The asset head and the image
// use big-endian words, the stream little-endian ones.
void PutBE(std::vector<u8>& bytes, std::size_t at, u32 value) { Zeph::Endian::big_put(bytes.data() + at, value, 4); }
void PutLE(std::vector<u8>& bytes, std::size_t at, u32 value) { Zeph::Endian::little_put(bytes.data() + at, value, 4); }

// Each case spoils one thing in an otherwise good asset and names a piece of the diagnostic
// expected for it, so a refusal for some other reason also fails the test.
TEST_F(CollisionPayloadTest, DamagedPayloadsAreRefusedWithOneDiagnostic) {
    const ClusteredMeshWriter::Mesh good = Terrain(1);
    const Testing::CollisionStreamWriter streamWriter(2);
    const u32 stream = 8 + streamWriter.StreamStart();  // asset offset of "BNRY"
    const auto streamAsset = [&](const ClusteredMeshWriter::Mesh& mesh) {
        return Testing::CollisionAsset(0, streamWriter.Mesh(mesh));
    };
    Testing::CollisionImageWriter imageWriter;
    const auto imageAsset = [&](const ClusteredMeshWriter::Mesh& mesh) {
        return Testing::CollisionAsset(1, imageWriter.Mesh(mesh));
    };
    // The written mesh with one thing wrong, in both forms.
    const auto damagedMesh = [&](const std::function<void(ClusteredMeshWriter::Mesh&)>& damage) {
        // The damage is done to a copy, so no case inherits the faults of the one before.
        ClusteredMeshWriter::Mesh mesh = good;
        damage(mesh);
        return std::vector<std::vector<u8>>{streamAsset(mesh), imageAsset(mesh)};
    };
    // For damage that exists in one form only or cannot be expressed through the mesh: the
    // finished bytes are changed instead. The result is a list of one, to match the other cases.
    const auto patched = [](std::vector<u8> asset, const std::function<void(std::vector<u8>&)>& damage) {
        damage(asset);
        return std::vector<std::vector<u8>>{asset};
    };
    const std::vector<u8> goodImage = imageAsset(good);
    // LastLayout describes the image written last, so it is copied here before the prop image
    // replaces it, and the prop's layout is copied in turn before the cases write more images.
    const Testing::CollisionImageWriter::Layout layout = imageWriter.LastLayout();
    const std::vector<u8> propImage = Testing::CollisionAsset(1, imageWriter.Prop(Prop()));
    const Testing::CollisionImageWriter::Layout propLayout = imageWriter.LastLayout();
    Testing::PropModel pointing = Prop();
    // Type 6 with a pointer id refers to another aggregate, which a prop may not do in either
    // form.
    pointing.volumes[1].type = 6;
    pointing.volumes[1].pointerId = 1;
    // Null volumes have no table either: a query would call through it.
    Testing::PropModel untyped = Prop();
    untyped.volumes[2].type = 9;
    Testing::PropModel null = Prop();
    null.volumes[3].type = 0;

    struct Case {
        const char* what;
        std::vector<std::vector<u8>> assets;
        const char* message;
    };
    // Offsets written as stream + n count from the BNRY magic and hold for format 2; format 1
    // would shift whatever follows its pointer words. Image offsets are the layout's plus the 8
    // bytes of the asset head.
    const std::vector<Case> cases = {
        {"asset version 2", patched(streamAsset(good), [](std::vector<u8>& a) { PutBE(a, 4, 2); }), "version 2"},
        {"arena past the payload", patched(streamAsset(good), [](std::vector<u8>& a) { PutBE(a, 8, 0x7FFFFFFF); }),
         "does not fit"},
        {"stream magic", patched(streamAsset(good), [&](std::vector<u8>& a) { a[stream] = 'X'; }), "BNRY"},
        {"stream cut short", patched(streamAsset(good), [](std::vector<u8>& a) { a.resize(a.size() - 9); }), "ends early"},
        {"mesh class version 4", patched(streamAsset(good), [&](std::vector<u8>& a) { PutLE(a, stream + 84, 4); }),
         "newer"},
        {"descriptor past the limits",
         patched(streamAsset(good), [&](std::vector<u8>& a) { PutLE(a, stream + 24, 1u << 30); }), "limits"},
        {"more clusters than created",
         patched(streamAsset(good), [&](std::vector<u8>& a) { PutLE(a, stream + 140, 1000); }), "capacities"},
        {"cluster unit data outside the block",
         damagedMesh([](ClusteredMeshWriter::Mesh& m) { m.clusters.back().bytes[3] = 0x7F; }), "outside"},
        {"vertex index past the cluster",
         damagedMesh([](ClusteredMeshWriter::Mesh& m) { m.clusters[0].bytes[10] = 1; }), "damaged"},
        {"compression mode 3", damagedMesh([](ClusteredMeshWriter::Mesh& m) { m.clusters[1].bytes[12] = 3; }), "damaged"},
        {"branch index past the nodes",
         damagedMesh([](ClusteredMeshWriter::Mesh& m) {
             // All ones in content marks the child as a branch, so its index is taken as a node
             // number, and 900 is far beyond the nodes that 36 units need.
             m.branches[0].content[1] = 0xFFFFFFFF;
             m.branches[0].index[1] = 900;
         }),
         "damaged"},
        {"leaf entry inside a unit",
         damagedMesh([](ClusteredMeshWriter::Mesh& m) {
             for (Testing::KDBranch& b : m.branches) {
                 // Looks for the first branch whose child 0 is a leaf and moves that leaf's entry
                 // on by one, so it no longer points at the start of a unit. One such leaf is
                 // enough.
                 if (b.content[0] != 0xFFFFFFFF) {
                     ++b.index[0];
                     break;
                 }
             }
         }),
         "damaged"},
        {"image block count 1", patched(goodImage, [&](std::vector<u8>& a) { PutBE(a, 8 + layout.image + 16, 1); }),
         "past the last"},
        {"image id", patched(goodImage, [&](std::vector<u8>& a) { PutBE(a, 8 + layout.image, 0x12345678); }),
         "version 1"},
        {"image tree offset outside",
         patched(goodImage, [&](std::vector<u8>& a) { PutBE(a, 8 + layout.block1 + 40, 0x00FFFFF0); }), "outside"},
        {"image cluster table offset outside",
         patched(goodImage, [&](std::vector<u8>& a) { PutBE(a, 8 + layout.table + 4, 0x00FFFFF0); }), "outside"},
        {"image sub-tree outside its nodes",
         patched(goodImage, [&](std::vector<u8>& a) { PutBE(a, 8 + layout.subTrees + 36, 5000); }), "sub-tree"},
        {"prop volume pointing at an aggregate",
         {Testing::CollisionAsset(0, Testing::CollisionStreamWriter(1).Prop(pointing)),
          Testing::CollisionAsset(1, Testing::CollisionImageWriter().Prop(pointing))},
         "points at another object"},
        {"prop volume type with no table",
         {Testing::CollisionAsset(0, Testing::CollisionStreamWriter(2).Prop(untyped)),
          Testing::CollisionAsset(1, Testing::CollisionImageWriter().Prop(untyped)),
          Testing::CollisionAsset(0, Testing::CollisionStreamWriter(2).Prop(null)),
          Testing::CollisionAsset(1, Testing::CollisionImageWriter().Prop(null))},
         "no method table"},
        {"prop of 65,537 volumes",
         {patched(Testing::CollisionAsset(0, Testing::CollisionStreamWriter(2).Prop(Prop())),
                  [&](std::vector<u8>& a) { PutLE(a, stream + 24, 65537); })[0],
          patched(propImage, [&](std::vector<u8>& a) { PutBE(a, 8 + propLayout.block1 + 32, 65537); })[0]},
         "65,536 volumes"},
        {"prop storing more volumes than it was created with",
         patched(Testing::CollisionAsset(0, Testing::CollisionStreamWriter(2).Prop(Prop())),
                 [&](std::vector<u8>& a) { PutLE(a, stream + 24, 1); }),
         "more prop volumes than the prop was created with"},
        {"prop in a mesh-only asset", {Testing::CollisionAsset(0, Testing::CollisionStreamWriter(2).Prop(Prop()))},
         "only meshes"},
    };
    for (const Case& c : cases) {
        for (const std::vector<u8>& asset : c.assets) {
            Testing::ReportCapture report;
            LoadedCollision loaded;
            // Props are accepted in every case but the one about mesh-only assets, again picked
            // out by its name.
            EXPECT_FALSE(Testing::LoadCollisionPayload(asset, loaded, std::string(c.what) != "prop in a mesh-only asset"))
                << c.what;
            EXPECT_EQ(loaded.payload.Object(), nullptr) << c.what;
            // Some cases fail only after the object was created, so an empty arena shows that the
            // refused load gave its memory back.
            EXPECT_EQ(loaded.arena->Used(), 0u) << c.what;
            const std::string text = report.Text();
            EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
            // The first refusal must be the only one reported: readers further out that see the
            // failed archive may not add a line.
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.what << ": " << text;
        }
    }

    // An arena too small for the mesh's block.
    Testing::ReportCapture report;
    LoadedCollision loaded;
    // The asset itself is good, so the 256-byte arena is the only reason left for a refusal, and
    // it comes when the object is created.
    EXPECT_FALSE(Testing::LoadCollisionPayload(streamAsset(good), loaded, false, 256));
    EXPECT_TRUE(report.Contains("no room to create the mesh"));
}

}  // namespace
