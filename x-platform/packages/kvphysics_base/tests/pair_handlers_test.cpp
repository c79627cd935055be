// Pair handlers: the padding, the scratch pad and its flushing, primitive, mapped-array and capsule
// pairs, the restartable mesh query (batches, unit decoding, bad units) and the mesh handlers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "collision_test_helpers.h"
#include "kv/collision/Aggregate.h"
#include "kv/collision/ClusteredMesh.h"
#include "kv/collision/PairHandlers.h"
#include "kv/collision/PrimitivePairIntersect.h"
#include "kv/collision/PrimitiveVolumes.h"
#include "kv/physics/Assembly.h"
#include "mesh_test_helpers.h"

namespace {

using namespace collision_test;
using namespace kv::collision;
using kv::physics::Pair;
using kv::physics::Part;
using kv::physics::RigidBody;
using MeshUnit = Testing::ClusteredMeshWriter::Unit;

struct Recorded {
    Vector3 normal, p1, p2;
    const Pair* pair;
    u32 tagA, tagB;
};

// Records every contact the creation step is handed.
class RecordingSink final : public kv::physics::ContactSink {
public:
    bool CreateContact(const Vector3& n, const Vector3& p1, const Vector3& p2, const Pair& pair, u32 tagA,
                       u32 tagB) override {
        contacts.push_back({n, p1, p2, &pair, tagA, tagB});
        return true;
    }
    std::vector<Recorded> contacts;
};

// A pad followed by guard bytes that nothing may write.
struct Pad {
    static constexpr u32 kGuard = 4096;
    explicit Pad(u32 bytes) : memory(new (std::align_val_t{16}) unsigned char[bytes + kGuard]), size(bytes) {
        std::fill(memory + size, memory + size + kGuard, 0xAB);
    }
    ~Pad() { ::operator delete[](memory, std::align_val_t{16}); }
    bool Intact() const { return std::all_of(memory + size, memory + size + kGuard, [](unsigned char b) { return b == 0xAB; }); }
    unsigned char* memory;
    u32 size;
};

// Parts without bodies: placed by their own matrices.
struct Scene {
    Part& Add(const Volume& volume, const Matrix44Affine& at = At({})) {
        parts.push_back(std::make_unique<Part>());
        parts.back()->m_volume = &volume;
        parts.back()->m_partTM = at;
        return *parts.back();
    }
    void Pairs(std::initializer_list<std::pair<Part*, Part*>> list) {
        pairs.clear();
        for (auto [a, b] : list) {
            pairs.push_back({a, b, 0, 0});
        }
        pairList = {static_cast<u32>(pairs.size()), static_cast<u32>(pairs.size()), pairs.data()};
    }
    std::vector<std::unique_ptr<Part>> parts;
    std::vector<Pair> pairs;
    kv::physics::PairList pairList;
};

// A handler wired to a sink and a calculator of the given least padding, with a pad of `bytes`.
template <typename Handler>
struct Rig {
    Rig(Scene& scene, float minPadding, u32 bytes) : pad(bytes) {
        calculator.m_minPadding = minPadding;
        handler.SetPairList(&scene.pairList);
        handler.SetContactCreator(&sink);
        handler.SetCollisionPaddingCalculator(&calculator);
        handler.SetScratchPad(pad.memory, pad.size);
    }
    std::vector<Recorded>& Run() {
        handler.ProcessPairs();
        handler.AddAllContacts();
        return sink.contacts;
    }
    Pad pad;
    CollisionPaddingCalculator calculator;
    RecordingSink sink;
    Handler handler;
};

class PairHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeVTables();
        savedStep = kv::physics::gDefaultSimulationTimeStep;
        kv::physics::gDefaultSimulationTimeStep = 1.0f / 25.0f;
    }
    void TearDown() override {
        kv::physics::gDefaultSimulationTimeStep = savedStep;
        KVPHYSICS_USEFIXEDCHARACTERPADDING = false;
    }
    float savedStep = 0.0f;
};

RigidBody Moving(kv::physics::Inertia& inertia, const Vector3& v, const Vector3& w, const Vector3& force = {}) {
    RigidBody body;
    body.SetStateWord(kv::physics::ACTIVE_BODY);
    body.mInertia = &inertia;
    body.SetLinearVelocity(v);
    body.SetAngularVelocity(w);
    body.mForce.SetVector3(force);
    return body;
}

TEST_F(PairHandlerTest, PaddingGrowsWithWhatTheBodiesCanMoveInOneStep) {
    kv::physics::Inertia inertia, slow;
    slow.mMaxVelocity = 10.0f;
    slow.mMaxOmega = 5.0f;
    BoxVolume box({1, 1, 1}, 0.0f);  // box edges 2: half their sum is 3
    const RigidBody still{};
    RigidBody frozen = Moving(inertia, {50, 0, 0}, {}), noInertia = Moving(inertia, {50, 0, 0}, {});
    frozen.SetStateWord(kv::physics::FROZEN_BODY);
    noInertia.mInertia = nullptr;
    const RigidBody walker = Moving(inertia, {5, 0, 0}, {}), pushed = Moving(inertia, {1, 0, -1}, {}, {25, 0, 0});
    const RigidBody fast = Moving(slow, {100, 0, 0}, {}), spinner = Moving(inertia, {}, {100, 0, 0});
    const RigidBody capped = Moving(slow, {}, {0, 20, 0}), turner = Moving(inertia, {}, {0, 0, 25.0f / 6});
    const RigidBody sliding = Moving(inertia, {7.5f, 0, 0}, {});
    struct Case {
        const char* what;
        const RigidBody* a;
        const RigidBody* b;
        float minPadding;
        float expected;
    } cases[] = {
        {"no bodies", nullptr, nullptr, 0.1f, 0.1f},
        {"resting and frozen", &still, &frozen, 0.1f, 0.1f},
        {"moving without inertia", &noInertia, nullptr, 0.1f, 0.1f},
        {"5 per second", &walker, nullptr, 0.0f, 0.2f},
        {"force adds dt * F", &pushed, nullptr, 0.0f, 0.04f * (2.0f + 1.0f)},
        {"linear speed capped", &fast, nullptr, 0.0f, 0.4f},
        {"angle capped at 1", &spinner, nullptr, 0.0f, 3.0f},
        {"angular speed capped", &capped, nullptr, 0.0f, 0.04f * 5.0f * 3.0f},
        {"linear 0.3 against angular 0.5", &sliding, &turner, 0.1f, 0.5f},
    };
    for (const Case& c : cases) {
        CollisionPaddingCalculator calculator;
        calculator.m_minPadding = c.minPadding;
        EXPECT_NEAR(calculator.ComputePadding(c.a, c.b, &box, &box, 0, 0), c.expected, 1e-5f) << c.what;
    }
    // Characters get their fixed padding only while the flag is on.
    CollisionPaddingCalculator calculator;
    calculator.m_minPadding = 0.1f;
    calculator.m_characterPadding = 0.7f;
    EXPECT_NEAR(calculator.ComputePadding(&walker, &sliding, &box, &box, 1, 1), 0.5f, 1e-5f);
    KVPHYSICS_USEFIXEDCHARACTERPADDING = true;
    EXPECT_NEAR(calculator.ComputePadding(&walker, &sliding, &box, &box, 1, 1), 1.4f, 1e-5f);
    EXPECT_NEAR(calculator.ComputePadding(&walker, &sliding, &box, &box, 1, 0), 0.7f + 0.3f, 1e-5f);
    EXPECT_NEAR(calculator.ComputePadding(&walker, &sliding, &box, &box, 0, 1), 0.7f + 0.2f, 1e-5f);
    EXPECT_NEAR(calculator.ComputePadding(&walker, &sliding, &box, &box, 0, 0), 0.5f, 1e-5f);
}

TEST_F(PairHandlerTest, PrimitivePairsAgreeWithThePairTestAndFlushWhenTheScratchFills) {
    std::mt19937 random(77);
    std::uniform_real_distribution<float> size(0.3f, 1.2f);
    std::vector<std::unique_ptr<Volume>> volumes;
    auto make = [&](u32 kind) -> Volume& {
        switch (kind) {
            case 0: volumes.push_back(std::make_unique<SphereVolume>(size(random))); break;
            case 1: volumes.push_back(std::make_unique<BoxVolume>(Vector3{size(random), size(random), size(random)}, 0.0f)); break;
            case 2: volumes.push_back(std::make_unique<CapsuleVolume>(size(random), size(random))); break;
            default: volumes.push_back(std::make_unique<CylinderVolume>(size(random), size(random), 0.0f)); break;
        }
        volumes.back()->surfaceID = static_cast<u32>(volumes.size());
        return *volumes.back();
    };
    Scene scene;
    std::vector<std::pair<Part*, Part*>> list;
    for (int i = 0; i < 60; ++i) {
        Part& a = scene.Add(make(random() % 4), RandomRigid(random));
        Part& b = scene.Add(make(random() % 4), RandomRigid(random));
        list.push_back({&a, &b});
    }
    scene.pairs.clear();
    for (auto [a, b] : list) {
        scene.pairs.push_back({a, b, 0, 0});
    }
    scene.pairList = {static_cast<u32>(scene.pairs.size()), static_cast<u32>(scene.pairs.size()), scene.pairs.data()};
    // Room for three records: the buffer is flushed many times over.
    Rig<PrimitivePairHandler> rig(scene, 0.05f, 3 * sizeof(ScratchContact) + 7);
    ASSERT_EQ(rig.handler.m_maxContacts, 3u);
    const std::vector<Recorded>& got = rig.Run();

    std::vector<Recorded> expected;
    int touching = 0;
    for (const Pair& pair : scene.pairs) {
        PrimitivePairIntersectResult r{};
        const Matrix44Affine ta = pair.m_partA->GetTransform(), tb = pair.m_partB->GetTransform();
        if (PrimitivePairIntersect(r, *pair.m_partA->m_volume, &ta, *pair.m_partB->m_volume, &tb, 0.05f, nullptr) == 0) {
            continue;
        }
        ++touching;
        for (u32 i = 0; i < r.numPoints; ++i) {
            expected.push_back({r.normal, r.pointsOn1[i], r.pointsOn2[i], &pair, pair.m_partA->m_volume->surfaceID,
                                pair.m_partB->m_volume->surfaceID});
        }
    }
    ASSERT_GT(touching, 5);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].pair, expected[i].pair) << i;
        EXPECT_EQ(got[i].tagA, expected[i].tagA) << i;
        EXPECT_EQ(got[i].tagB, expected[i].tagB) << i;
        ExpectNear(got[i].normal, expected[i].normal, 1e-4f);
        ExpectNear(got[i].p1, expected[i].p1, 1e-4f);
        ExpectNear(got[i].p2, expected[i].p2, 1e-4f);
    }
}

TEST_F(PairHandlerTest, SpheresWithinThePaddingTouchAndTooSmallAPadIsRefused) {
    SphereVolume a(1.0f), b(1.0f);
    Scene scene;
    Part& pa = scene.Add(a, At({0, 0, 0}));
    Part& pb = scene.Add(b, At({2.05f, 0, 0}));
    scene.Pairs({{&pa, &pb}});
    Rig<PrimitivePairHandler> rig(scene, 0.1f, 1024);
    const std::vector<Recorded>& got = rig.Run();
    ASSERT_EQ(got.size(), 1u);
    // The contact routine's normal runs from B to A; the handler hands on A to B.
    ExpectNear(got[0].normal, {1, 0, 0});
    ExpectNear(got[0].p1, {1, 0, 0});
    ExpectNear(got[0].p2, {1.05f, 0, 0});
    Rig<PrimitivePairHandler> narrow(scene, 0.01f, 1024);
    EXPECT_TRUE(narrow.Run().empty());
    // A pad without room for one record leaves the handler without a pad: it does nothing.
    Rig<PrimitivePairHandler> starved(scene, 0.1f, sizeof(ScratchContact) - 1);
    EXPECT_EQ(starved.handler.m_contacts, nullptr);
    EXPECT_TRUE(starved.Run().empty());
}

// A simple mapped array of the given member volumes, owned by the test.
struct MappedArrayOf {
    explicit MappedArrayOf(const std::vector<Volume>& members) {
        const kv::ResourceDescriptor d =
            SimpleMappedArray::GetResourceDescriptor(static_cast<u32>(members.size()), &SimpleMappedArray::sm_vTable,
                                                     sizeof(SimpleMappedArray));
        bytes.resize(d.GetMemoryResourceDescriptor().GetSize() + 64);
        void* at = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(bytes.data()) + 63) & ~uintptr_t{63});
        array = SimpleMappedArray::Initialize(kv::Resource(at), static_cast<u32>(members.size()),
                                              &SimpleMappedArray::sm_vTable, sizeof(SimpleMappedArray));
        for (std::size_t i = 0; i < members.size(); ++i) {
            array->m_volumes[i] = members[i];
        }
        MappedArray::UpdateThis(array);
        volume = std::make_unique<AggregateVolume>(array);
    }
    std::vector<unsigned char> bytes;
    SimpleMappedArray* array = nullptr;
    std::unique_ptr<AggregateVolume> volume;
};

Volume BoxAt(const Vector3& half, const Vector3& at) {
    BoxVolume box(half, 0.0f);
    box.transform = At(at);
    return box;
}

TEST_F(PairHandlerTest, MappedArrayMembersAreAllTestedInOrderWhateverTheInstanceBuffer) {
    // A row of three boxes on B under a wide box on A, and A as a mapped array of two boxes in turn.
    MappedArrayOf row({BoxAt({0.5f, 0.5f, 0.5f}, {-2, 0, 0}), BoxAt({0.5f, 0.5f, 0.5f}, {0, 0, 0}),
                       BoxAt({0.5f, 0.5f, 0.5f}, {2, 0, 0})});
    MappedArrayOf pair({BoxAt({3, 0.25f, 1}, {0, 0, 0}), BoxAt({3, 0.25f, 1}, {0, 1, 0})});
    BoxVolume plank({3, 0.25f, 1}, 0.0f);
    Scene scene;
    Part& onTop = scene.Add(plank, At({0, 0.76f, 0}));
    Part& twoOnTop = scene.Add(*pair.volume, At({0, 0.76f, 0}));
    Part& boxes = scene.Add(*row.volume);
    scene.Pairs({{&onTop, &boxes}, {&twoOnTop, &boxes}});
    const u32 contactBytes = 64 * sizeof(ScratchContact);
    Rig<PrimSMAPairHandler> roomy(scene, 0.05f, 2 * contactBytes);
    ASSERT_GE(roomy.handler.m_maxGPInstances, 5u);
    const std::vector<Recorded> all = roomy.Run();
    // Each member of the row under the plank, and again under the array's lower box only.
    std::vector<u32> tagsB;
    for (const Recorded& c : all) {
        if (c.pair == &scene.pairs[0]) {
            EXPECT_EQ(c.tagA, static_cast<u32>(reinterpret_cast<uintptr_t>(&plank)));
            EXPECT_GT(c.normal.y, 0.99f);  // the routine's own normal, from the plank down to the boxes: not negated
            tagsB.push_back(c.tagB);
        } else {
            EXPECT_EQ(c.tagA, static_cast<u32>(reinterpret_cast<uintptr_t>(&pair.array->m_volumes[0])));
        }
    }
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_NE(std::find(tagsB.begin(), tagsB.end(), static_cast<u32>(reinterpret_cast<uintptr_t>(&row.array->m_volumes[i]))),
                  tagsB.end())
            << i;
    }
    // Instance buffers of two, three and four: the same contacts in the same order.
    for (u32 instances : {2u, 3u, 4u}) {
        Rig<PrimSMAPairHandler> tight(scene, 0.05f, 2 * instances * static_cast<u32>(sizeof(GPInstance)));
        ASSERT_EQ(tight.handler.m_maxGPInstances, instances);
        const std::vector<Recorded>& got = tight.Run();
        EXPECT_TRUE(tight.pad.Intact()) << instances;
        ASSERT_EQ(got.size(), all.size()) << instances;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].tagA, all[i].tagA) << instances << " " << i;
            EXPECT_EQ(got[i].tagB, all[i].tagB) << instances << " " << i;
            ExpectNear(got[i].p1, all[i].p1, 1e-6f);
        }
    }
    // Room for one instance is refused: no batch could pair A with B.
    Rig<PrimSMAPairHandler> starved(scene, 0.05f, 2 * static_cast<u32>(sizeof(GPInstance)) + 1);
    EXPECT_EQ(starved.handler.m_maxGPInstances, 0u);
    EXPECT_TRUE(starved.Run().empty());
}

TEST_F(PairHandlerTest, CapsulePairsTouchAtTheClosestPointsOfTheirAxes) {
    CapsuleVolume a(0.5f, 1.0f), b(0.5f, 1.0f);
    const Matrix44Affine alongX = Placement({1, 0, 0}, {}), alongY = Placement({0, 1, 0}, {});
    auto moved = [](Matrix44Affine m, const Vector3& p) {
        m.wAxis = p;
        return m;
    };
    struct Case {
        const char* what;
        Matrix44Affine tb;
        u32 points;
        Vector3 normal;  // B towards A
        Vector3 firstOnA, firstOnB;
    } cases[] = {
        // Side by side along x, 0.95 apart centre to centre, overlapping from x = -0.5 to 1: two points.
        {"side by side", moved(alongX, {0.5f, 0.95f, 0}), 2, {0, -1, 0}, {-0.5f, 0.5f, 0}, {-0.5f, 0.45f, 0}},
        // The same with B's axis turned back: it is flipped first.
        {"side by side, reversed", moved(Placement({-1, 0, 0}, {}), {0.5f, 0.95f, 0}), 2, {0, -1, 0}, {-0.5f, 0.5f, 0},
         {-0.5f, 0.45f, 0}},
        {"crossing", moved(alongY, {0.3f, 0, 0.9f}), 1, {0, 0, -1}, {0.3f, 0, 0.5f}, {0.3f, 0, 0.4f}},
        // Parallel, end to end along x: the facing ends.
        {"end to end", moved(alongX, {2.9f, 0.1f, 0}), 1, Vector3{-0.9f, -0.1f, 0} * (1.0f / std::sqrt(0.82f)), {}, {}},
        {"axes meeting", moved(alongY, {0, 0, 0}), 0, {}, {}, {}},
        {"too far", moved(alongY, {0, 0, 1.2f}), 0, {}, {}, {}},
    };
    for (const Case& c : cases) {
        Scene scene;
        Part& pa = scene.Add(a, alongX);
        Part& pb = scene.Add(b, c.tb);
        scene.Pairs({{&pa, &pb}});
        Rig<CapCapPairHandler> rig(scene, 0.1f, 1024);
        const std::vector<Recorded>& got = rig.Run();
        ASSERT_EQ(got.size(), c.points) << c.what;
        for (const Recorded& r : got) {
            ExpectNear(r.normal, c.normal, 1e-4f);
            EXPECT_EQ(r.tagA, 0u);
            EXPECT_EQ(r.tagB, 0u);
        }
        if (c.points != 0 && std::string(c.what) != "end to end") {
            ExpectNear(got[0].p1, c.firstOnA, 1e-4f);
            ExpectNear(got[0].p2, c.firstOnB, 1e-4f);
        }
        if (c.points == 2) {
            ExpectNear(got[1].p1, {1, 0.5f, 0}, 1e-4f);
        }
    }
}

// [SECTION] Meshes

std::unique_ptr<Owned<ClusteredMesh>> MakeMesh(const Testing::ClusteredMeshWriter::Mesh& m) {
    auto owned = std::make_unique<Owned<ClusteredMesh>>(static_cast<u32>(m.clusters.size()), m.ClusterDataSize(),
                                                        static_cast<u32>(m.branches.size()), m.numUnits, Box(m.bbox),
                                                        m.granularity, static_cast<u32>(sizeof(ClusteredMesh)), 1u);
    Testing::LayClusteredMesh(*owned->get(), m);
    return owned;
}

MeshUnit Tri(const Vector3& a, const Vector3& b, const Vector3& c, u8 type = 1) {
    MeshUnit unit;
    unit.type = type;
    unit.vertices = {{{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}, {}}};
    return unit;
}

// Every triangle of the query, over as many calls as its buffers need.
std::vector<GPTriangle> Gather(const ClusteredMesh& mesh, const AABBox& box, u32 triangles, u32 leaves,
                               u32* calls = nullptr) {
    std::vector<GPTriangle> buffer(triangles), all;
    std::vector<KDTreeBatchBBoxQueryResult> results(leaves);
    RestartableClustererdMeshQuery query(&mesh, box, buffer.data(), triangles, results.data(), leaves);
    bool done = false;
    u32 n = 0;
    for (; !done && n < 10000; ++n) {
        unsigned long count = 0;
        done = query.ExecuteQuery(count);
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<long>(count));
    }
    if (calls != nullptr) {
        *calls = n;
    }
    return all;
}

// A floor of 6 x 6 unit squares at y = 0, each two upward triangles, with surface ids.
Testing::ClusteredMeshWriter::Mesh Floor(u32 leafSize) {
    Testing::ClusteredMeshWriter writer(0, 0.01f, 1, 2);
    for (int i = 0; i < 6; ++i) {
        for (int k = 0; k < 6; ++k) {
            const float x = static_cast<float>(i) - 3.0f, z = static_cast<float>(k) - 3.0f;
            MeshUnit a = Tri({x, 0, z}, {x, 0, z + 1}, {x + 1, 0, z});
            MeshUnit b = Tri({x + 1, 0, z + 1}, {x + 1, 0, z}, {x, 0, z + 1});
            a.hasSurface = b.hasSurface = true;
            a.surfaceId = static_cast<u16>(0x100 + i * 6 + k);
            b.surfaceId = static_cast<u16>(0x200 + i * 6 + k);
            writer.Add(a).Add(b);
        }
    }
    return writer.Build(leafSize);
}

TEST_F(PairHandlerTest, RestartableQueryGivesEveryTriangleOnceWhateverItsBuffers) {
    const auto written = Floor(3);
    auto owned = MakeMesh(written);
    const ClusteredMesh& mesh = *owned->get();
    ASSERT_TRUE(mesh.Validate());
    const AABBox box{{-1.5f, -0.5f, -1.5f}, {1.2f, 0.5f, 0.7f}};
    // The query widens the box by the mesh's vertex granularity.
    const AABBox grown{box.m_min - Vector3{0.01f, 0.01f, 0.01f}, box.m_max + Vector3{0.01f, 0.01f, 0.01f}};
    auto key = [](const GPTriangle& t) { return std::tuple(t.mVolumeTag, t.mPos.x, t.mPos.z); };
    std::vector<std::tuple<uintptr_t, float, float>> expected;
    for (std::size_t u = 0; u < written.decoded.size(); ++u) {
        const auto& v = written.decoded[u];
        const float minX = std::min({v[0][0], v[1][0], v[2][0]}), maxX = std::max({v[0][0], v[1][0], v[2][0]});
        const float minZ = std::min({v[0][2], v[1][2], v[2][2]}), maxZ = std::max({v[0][2], v[1][2], v[2][2]});
        if (maxX >= grown.m_min.x && minX <= grown.m_max.x && maxZ >= grown.m_min.z && minZ <= grown.m_max.z) {
            const u32 source = written.sourceUnit[u];
            const u32 square = source / 2;
            expected.push_back({(source % 2 == 0 ? 0x100u : 0x200u) + square, v[0][0], v[0][2]});
        }
    }
    std::sort(expected.begin(), expected.end());
    u32 calls = 0;
    const std::vector<GPTriangle> one = Gather(mesh, box, 1, 1, &calls);
    EXPECT_EQ(calls, expected.size());
    for (auto [triangles, leaves] : {std::pair{1u, 1u}, {3u, 2u}, {1000u, 1000u}}) {
        std::vector<GPTriangle> got = Gather(mesh, box, triangles, leaves);
        std::vector<std::tuple<uintptr_t, float, float>> keys;
        for (const GPTriangle& t : got) {
            keys.push_back(key(t));
        }
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, expected) << triangles << " " << leaves;
    }
    // A triangle as the handlers read it: corners, unit face normal, edges and their lengths.
    const GPTriangle& t = one[0];
    EXPECT_EQ(t.mVolumeType, GPInstance::TRIANGLE);
    EXPECT_EQ(t.mFlags, 0x1E0u);
    ExpectNear(t.mFaceNormals[0], {0, 1, 0});
    ExpectNear(t.mEdgeDirections[0] * t.mDimensions.x, t.Vertex2() - t.Vertex0());
    ExpectNear(t.mEdgeDirections[1] * t.mDimensions.y, t.Vertex1() - t.Vertex2());
    ExpectNear(t.mEdgeDirections[2] * t.mDimensions.z, t.Vertex0() - t.Vertex1());
}

TEST_F(PairHandlerTest, QueryDecodesTheFirstTriangleOfEveryUnitAndSkipsUnitsOutsideTheirCluster) {
    // A quad with edge codes 0, 1, 31, 0x60, a type 3 run of two triangles, then a triangle: each
    // gives its first triangle and the query steps over all of its bytes to the next.
    Testing::ClusteredMeshWriter writer(0, 0.01f, 2, 2);
    MeshUnit quad = Tri({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 2);
    quad.vertices[3] = {1, 0, 1};
    quad.hasEdges = true;
    quad.edges = {0, 1, 31 | 0x20, 0x60};
    quad.hasGroup = true;
    quad.groupId = 0x0304;
    quad.hasSurface = true;
    quad.surfaceId = 0x0506;
    MeshUnit run = Tri({2, 0, 0}, {2, 0, 1}, {3, 0, 0}, 3);
    run.triangles = 2;
    run.vertices[3] = {3, 0, 1};
    run.hasSurface = true;
    run.surfaceId = 7;
    MeshUnit last = Tri({4, 0, 0}, {4, 0, 1}, {5, 0, 0});
    last.hasSurface = true;
    last.surfaceId = 9;
    const auto written = writer.Add(quad).Add(run).Add(last).Build(8);
    auto owned = MakeMesh(written);
    ClusteredMesh& mesh = *owned->get();
    ASSERT_EQ(mesh.mNumClusters, 1u);
    const AABBox everything{{-1, -1, -1}, {6, 1, 2}};
    std::vector<GPTriangle> got = Gather(mesh, everything, 1, 1);
    ASSERT_EQ(got.size(), 3u);
    std::sort(got.begin(), got.end(), [](const GPTriangle& a, const GPTriangle& b) { return a.mPos.x < b.mPos.x; });
    EXPECT_EQ(got[0].mVolumeTag, 0x0506u);
    EXPECT_EQ(got[0].mUserTag, 0x0304u);
    ExpectNear(got[0].Vertex2(), {1, 0, 0});
    // Codes 0 and 1: 1 - pi^2 / 8 and 1 - pi^2 / 16; 31 gives 1.
    EXPECT_NEAR(got[0].EdgeCosines().x, -0.2337f, 1e-4f);
    EXPECT_NEAR(got[0].EdgeCosines().y, 0.3831f, 1e-4f);
    EXPECT_EQ(got[0].EdgeCosines().z, 1.0f);
    EXPECT_EQ(got[0].mFlags, 0x101u | 0x10u | 0x80u);
    EXPECT_EQ(got[1].mVolumeTag, 7u);
    ExpectNear(got[1].Vertex1(), {2, 0, 1});
    EXPECT_EQ(got[2].mVolumeTag, 9u);

    // The last unit's indices past the cluster's vertex count: it is skipped, the others stay.
    ClusteredMeshCluster& cluster = mesh.GetCluster(0);
    const u8 vertices = cluster.vertexCount;
    cluster.vertexCount = static_cast<u8>(vertices - 1);
    got = Gather(mesh, everything, 1, 1);
    EXPECT_EQ(got.size(), 2u);
    // Its bytes cut short by the cluster's end: skipped too.
    cluster.vertexCount = vertices;
    cluster.unitDataSize = static_cast<u16>(cluster.unitDataSize - 1);
    got = Gather(mesh, everything, 1, 1);
    EXPECT_EQ(got.size(), 2u);
}

TEST_F(PairHandlerTest, MeshHandlersTouchTheFloorAndRefuseAPadWithoutRoomForATriangle) {
    auto owned = MakeMesh(Floor(3));
    AggregateVolume floor(owned->get());
    SphereVolume ball(0.5f);
    BoxVolume crate({0.5f, 0.5f, 0.5f}, 0.0f);
    CapsuleVolume rod(0.25f, 1.0f);
    MappedArrayOf pairOfBalls({SphereVolume(0.5f), SphereVolume(0.5f)});
    pairOfBalls.array->m_volumes[1].transform = At({1.2f, 0, 0});
    MappedArray::UpdateThis(pairOfBalls.array);
    pairOfBalls.volume = std::make_unique<AggregateVolume>(pairOfBalls.array);
    const u32 pad = 64 * 1024;

    Scene scene;
    Part& ground = scene.Add(floor);
    Part& resting = scene.Add(ball, At({0.3f, 0.52f, 0.4f}));
    scene.Pairs({{&resting, &ground}});
    Rig<PrimCMPairHandler> spheres(scene, 0.05f, pad);
    std::vector<Recorded> got = spheres.Run();
    // Every contact on the floor; the face under the ball gives the ball's lowest point.
    bool under = false;
    for (const Recorded& c : got) {
        EXPECT_NEAR(c.p2.y, 0.0f, 1e-4f);
        EXPECT_GE(c.tagB, 0x100u);
        under = under || (std::fabs(c.p1.y - 0.02f) < 1e-4f && std::fabs(c.p1.x - 0.3f) < 1e-4f && c.normal.y > 0.9999f);
    }
    EXPECT_TRUE(under);
    // Far above: nothing.
    resting.m_partTM = At({0.3f, 2.0f, 0.4f});
    EXPECT_TRUE(Rig<PrimCMPairHandler>(scene, 0.05f, pad).Run().empty());

    // A crate on the floor; the same through buffers of one triangle and one leaf.
    Part& boxed = scene.Add(crate, At({0.5f, 0.51f, 0.5f}));
    scene.Pairs({{&boxed, &ground}});
    const std::vector<Recorded> crateContacts = Rig<PrimCMPairHandler>(scene, 0.05f, pad).Run();
    ASSERT_GE(crateContacts.size(), 4u);
    const u32 smallest = static_cast<u32>(std::max({sizeof(ScratchContact) * 3, sizeof(KDTreeBatchBBoxQueryResult) * 10,
                                                     sizeof(GPTriangle) * 2}));
    Rig<PrimCMPairHandler> tight(scene, 0.05f, smallest);
    ASSERT_EQ(tight.handler.m_maxTriangles, 1u);
    ASSERT_GE(tight.handler.m_maxKDTreeResults, 1u);
    EXPECT_EQ(tight.Run().size(), crateContacts.size());

    // Two balls of a mapped array: both members touch.
    Part& balls = scene.Add(*pairOfBalls.volume, At({-1.0f, 0.51f, 0.5f}));
    scene.Pairs({{&balls, &ground}});
    got = Rig<SMACMPairHandler>(scene, 0.05f, pad).Run();
    std::vector<u32> members;
    for (const Recorded& c : got) {
        members.push_back(c.tagA);
    }
    for (u32 m = 0; m < 2; ++m) {
        EXPECT_NE(std::find(members.begin(), members.end(),
                            static_cast<u32>(reinterpret_cast<uintptr_t>(&pairOfBalls.array->m_volumes[m]))),
                  members.end())
            << m;
    }

    // A capsule lying flat along the edges at z = 0: each triangle along them touches it at both ends of
    // their overlap, with one normal up from the floor to its axis.
    Part& lying = scene.Add(rod, Placement({1, 0, 0}, {0.3f, 0.27f, 0.0f}));
    scene.Pairs({{&lying, &ground}});
    got = Rig<CapCMPairHandler>(scene, 0.05f, pad).Run();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.size() % 2, 0u);
    for (const Recorded& c : got) {
        ExpectNear(c.normal, {0, 1, 0}, 1e-4f);
        EXPECT_NEAR(c.p2.y, 0.27f, 1e-4f);
    }
    // Standing on its end a capsule touches at the bottom of its axis.
    Part& standing = scene.Add(rod, Placement({0, 1, 0}, {0.3f, 1.26f, 0.45f}));
    scene.Pairs({{&standing, &ground}});
    got = Rig<CapCMPairHandler>(scene, 0.05f, pad).Run();
    ASSERT_FALSE(got.empty());
    ExpectNear(got[0].normal, {0, 1, 0}, 1e-4f);

    // A pad with room for contacts and leaves but no triangle is refused: the handler does nothing.
    Rig<CapCMPairHandler> starved(scene, 0.05f, static_cast<u32>(sizeof(GPTriangle) * 2 - 16));
    EXPECT_EQ(starved.handler.m_maxTriangles, 0u);
    EXPECT_EQ(starved.handler.m_maxContacts, 0u);
    EXPECT_TRUE(starved.Run().empty());
}

}  // namespace
