// The narrow phase: padding, the contacts and frames caches, time of impact, the predicted pose, the
// rewind and the look-ahead.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "collision_test_helpers.h"
#include "kv/collision/Aggregate.h"
#include "kv/collision/PrimitiveVolumes.h"
#include "kv/physics/ContactGenerator.h"

namespace {

using namespace collision_test;
using namespace kv::physics;
using kv::collision::BoxVolume;
using kv::collision::CapsuleVolume;
using kv::collision::PrimitivePairIntersectResult;
using kv::collision::SphereVolume;

struct AlignedBlock {
    explicit AlignedBlock(u32 size) : bytes(new (std::align_val_t{16}) unsigned char[size]) {}
    struct Deleter {
        void operator()(unsigned char* p) const { ::operator delete[](p, std::align_val_t{16}); }
    };
    std::unique_ptr<unsigned char[], Deleter> bytes;
};

class ContactGeneratorTest : public ::testing::Test {
protected:
    static constexpr u32 kPairs = 4;
    static constexpr u32 kStack = 8;
    static constexpr u32 kResults = 16;

    void SetUp() override {
        kv::collision::InitializeVTables();
        // Volumes take their method table when built, so only after the tables are filled.
        floor = BoxVolume({2, 2, 0.5f}, 0.0f);
        cube = BoxVolume({0.5f, 0.5f, 0.5f}, 0.0f);
        gDefaultSimulationTimeStep = 1.0f / 60.0f;
        inertia.mInvTens.SetVector3({1, 1, 1});
        // A static floor whose top is at z 0.5 and an active unit cube resting 0.005 above it.
        floorBody.SetTransform(At({0, 0, 0}));
        floorBody.SetStateWord(STATIC_BODY);
        floorBody.mCooldown = 0xFFFF;
        cubeBody.mInertia = &inertia;
        cubeBody.SetTransform(At({0.2f, 0.1f, 1.005f}));
        cubeBody.SetStateWord(ACTIVE_BODY);
        cubeBody.mCooldown = 5;
        floorPart.m_body = &floorBody;
        floorPart.m_volume = &floor;
        cubePart.m_body = &cubeBody;
        cubePart.m_volume = &cube;
        pair.m_partA = &floorPart;
        pair.m_partB = &cubePart;
        pair.m_index = 1;
    }

    ContactGenerator* Make(ContactGenerator::CachingMode mode) {
        const u32 size = ContactGenerator::GetResourceDescriptor(kPairs, kStack, kResults, mode)
                             .GetMemoryResourceDescriptor()
                             .GetSize();
        const u32 workspace =
            ContactGeneratorWorkspace::GetResourceDescriptor(kPairs, kStack, kResults).GetMemoryResourceDescriptor().GetSize();
        generatorBlock = std::make_unique<AlignedBlock>(size);
        workspaceBlock = std::make_unique<AlignedBlock>(workspace);
        ContactGenerator* g = ContactGenerator::Initialize(kv::Resource(generatorBlock->bytes.get()), kPairs, kStack,
                                                           kResults, mode);
        g->SetWorkspace(kv::Resource(ContactGeneratorWorkspace::Initialize(kv::Resource(workspaceBlock->bytes.get()))));
        g->m_minPadding = 0.01f;
        return g;
    }

    const PrimitivePairIntersectResult& First(const ContactGenerator* g) const { return g->Results()[0]; }

    Inertia inertia;
    RigidBody floorBody, cubeBody;
    BoxVolume floor{{2, 2, 0.5f}, 0.0f};
    BoxVolume cube{{0.5f, 0.5f, 0.5f}, 0.0f};
    Part floorPart, cubePart;
    Pair pair;
    std::unique_ptr<AlignedBlock> generatorBlock, workspaceBlock;
};

TEST_F(ContactGeneratorTest, InitializeLaysOutTheBlockAndDefaults) {
    EXPECT_EQ(ContactGenerator::GetResourceDescriptor(kPairs, kStack, kResults, ContactGenerator::CACHING_NONE)
                  .GetMemoryResourceDescriptor(),
              kv::BaseResourceDescriptor((sizeof(ContactGenerator) + 15) / 16 * 16, 16));
    const u32 contacts = ContactGenerator::GetResourceDescriptor(kPairs, kStack, kResults, ContactGenerator::CACHING_CONTACTS)
                             .GetMemoryResourceDescriptor()
                             .GetSize();
    EXPECT_EQ(contacts, (sizeof(ContactGenerator) + 15) / 16 * 16 + kPairs * sizeof(PairCachedContactData));

    // Slots start invalid even over a dirty block.
    const u32 size = contacts;
    AlignedBlock block(size);
    std::memset(block.bytes.get(), 0xFF, size);
    ContactGenerator* g = ContactGenerator::Initialize(kv::Resource(block.bytes.get()), kPairs, kStack, kResults,
                                                       ContactGenerator::CACHING_CONTACTS);
    ASSERT_NE(g->m_pairCachedContactData, nullptr);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(g->m_pairCachedContactData),
              block.bytes.get() + (sizeof(ContactGenerator) + 15) / 16 * 16);
    for (u32 k = 0; k < kPairs; ++k) {
        EXPECT_EQ(g->m_pairCachedContactData[k].valid, 0u);
    }
    EXPECT_EQ(g->m_paircount, 0u);
    EXPECT_EQ(g->m_volumeCullingTable, nullptr);
    EXPECT_EQ(g->m_cachingMode, ContactGenerator::CACHING_CONTACTS);
    EXPECT_EQ(g->m_initCachingMode, ContactGenerator::CACHING_CONTACTS);
    EXPECT_EQ(g->m_addDebugLineHook, nullptr);
    EXPECT_FLOAT_EQ(g->m_maxAngDispPerLookAhead, 0.2f);
    EXPECT_FLOAT_EQ(g->m_minimumLookAheadStep, 0.02f);
    EXPECT_EQ(g->m_maxLookAheadIterations, 0u);
    EXPECT_TRUE(g->Release());

    ContactGenerator* none = Make(ContactGenerator::CACHING_NONE);
    EXPECT_EQ(none->m_pairCachedContactData, nullptr);
    // The pairs follow the query in the workspace.
    EXPECT_GE(reinterpret_cast<unsigned char*>(none->m_pairs),
              workspaceBlock->bytes.get() + kv::collision::VolumeVolumeQuery::GetResourceDescriptor(kStack, kResults)
                                                .GetMemoryResourceDescriptor()
                                                .GetSize());
}

TEST_F(ContactGeneratorTest, IdentityTest) {
    struct Case {
        Matrix44Affine m;
        bool identity;
    } cases[] = {
        {At({0, 0, 0}), true},
        {At({0, 0, 1e-20f}), true},     // squared length below the smallest normal float
        {At({0, 0, 1e-18f}), false},
        {TurnZ(90), false},
        {TurnZ(0.001f), true},          // only right.x and up.y are looked at
        {{{1, 0, 0}, {0, 1.0000002f, 0}, {0, 0, 1}, {}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsIdentity(c.m), c.identity) << c.m.wAxis.z;
    }
}

TEST_F(ContactGeneratorTest, PaddingFromPredictedMotion) {
    const float dt = 0.1f;
    // Two static bodies and an active body without motion give the minimum.
    EXPECT_FLOAT_EQ(ComputePadding(&floorBody, &floorBody, &floor, &floor, 0.01f, dt), 0.01f);
    EXPECT_FLOAT_EQ(ComputePadding(&floorBody, &cubeBody, &floor, &cube, 0.01f, dt), 0.01f);
    EXPECT_FLOAT_EQ(ComputePadding(nullptr, &cubeBody, &floor, &cube, 0.01f, dt), 0.01f);

    // Linear: |(v + f dt) dt| summed = |(1, -2, 0) + (0, 0, -10) 0.1| 0.1 = 0.1 + 0.2 + 0.1.
    cubeBody.SetLinearVelocity({1, -2, 0});
    cubeBody.mForce.SetVector3({0, 0, -10});
    EXPECT_NEAR(ComputePadding(&floorBody, &cubeBody, &floor, &cube, 0.01f, dt), 0.4f, 1e-6f);
    inertia.mMaxVelocity = 3.0f;  // capped at dt * 3
    EXPECT_NEAR(ComputePadding(&floorBody, &cubeBody, &floor, &cube, 0.01f, dt), 0.3f, 1e-6f);
    inertia.mMaxVelocity = 3.4028235e38f;

    // Angular: half the box diagonal's summed extents (the full diagonal is (1, 1, 1)) times the summed turn.
    cubeBody.SetLinearVelocity({0, 0, 0});
    cubeBody.mForce.SetVector3({0, 0, 0});
    cubeBody.SetAngularVelocity({2, 0, 0});
    cubeBody.mTorque.SetVector3({0, 0, 10});
    const float diag = SumAbsVec(cube.GetBBoxDiag());
    EXPECT_NEAR(ComputePadding(&floorBody, &cubeBody, &floor, &cube, 0.01f, dt), 0.5f * diag * 0.3f, 1e-6f);
    cubeBody.SetAngularVelocity({20, 0, 0});  // the turn is capped at 1
    EXPECT_NEAR(ComputePadding(&floorBody, &cubeBody, &floor, &cube, 0.01f, dt), 0.5f * diag, 1e-6f);
    // A frozen body contributes nothing whatever its velocity.
    cubeBody.SetStateWord(FROZEN_BODY);
    EXPECT_FLOAT_EQ(ComputePadding(&floorBody, &cubeBody, &floor, &cube, 0.01f, dt), 0.01f);
    // Per part: the larger of the two, the minimum otherwise.
    cubeBody.SetStateWord(ACTIVE_BODY);
    cubeBody.SetAngularVelocity({0, 0, 0});
    cubeBody.mTorque.SetVector3({0, 0, 0});
    cubeBody.SetLinearVelocity({0, 0, -3});
    EXPECT_NEAR(ComputePaddingForPart(&cubePart, 0.01f, dt), 0.3f, 1e-6f);
    EXPECT_FLOAT_EQ(ComputePaddingForPart(&floorPart, 0.01f, dt), 0.01f);
    gDefaultSimulationTimeStep = 0.04f;
    ContactGenerator* g = Make(ContactGenerator::CACHING_NONE);
    EXPECT_NEAR(g->ComputePaddingForPart(&cubePart), 0.12f, 1e-6f);
}

TEST_F(ContactGeneratorTest, MarkedStepsPadEachPairAsAFreshQueryDoes) {
    // The cube's bottom 0.05 above the floor: only a padding above 0.05 reaches it.
    cubeBody.SetTransform(At({0.2f, 0.1f, 1.05f}));
    ContactGenerator* fresh = Make(ContactGenerator::CACHING_NONE);
    auto keepGenerator = std::move(generatorBlock);
    auto keepWorkspace = std::move(workspaceBlock);
    ContactGenerator* marked = Make(ContactGenerator::CACHING_NONE);
    const float step = 1.0f / 60.0f;
    struct Case {
        float vz;         // the cube's velocity this step
        u32 state;
        float queryDt;    // the step is marked with 1/60; a second query with this dt follows the first
        bool first;       // intersecting at 1/60: |vz| / 60 above 0.05 when active
        bool second;
    } cases[] = {
        {-4.0f, ACTIVE_BODY, step, true, true},             // 4 / 60 = 0.067
        {0.0f, ACTIVE_BODY, step, false, false},            // the minimum 0.01: last step's terms are gone
        {-4.0f, ACTIVE_BODY, step, true, true},
        {-4.0f, ACTIVE_BODY, 0.5f * step, true, false},     // 4 / 120 = 0.033 at the other dt
        {-4.0f, FROZEN_BODY, step, false, false},           // a frozen body adds nothing
        {-2.0f, ACTIVE_BODY, 2.0f * step, false, true},     // 2 / 60 = 0.033, 2 / 30 = 0.067
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vz);
        SCOPED_TRACE(c.queryDt);
        cubeBody.SetLinearVelocity({0, 0, c.vz});
        cubeBody.SetStateWord(c.state);
        marked->MarkStep(step);
        const float dts[] = {step, c.queryDt};
        const bool expected[] = {c.first, c.second};
        for (u32 q = 0; q < 2; ++q) {
            marked->CollisionQuery(pair, dts[q]);
            fresh->CollisionQuery(pair, dts[q]);
            EXPECT_EQ(marked->m_numIntersections, expected[q] ? 1u : 0u) << q;
            ASSERT_EQ(marked->m_numIntersections, fresh->m_numIntersections) << q;
            if (marked->m_numIntersections != 0) {
                EXPECT_EQ(First(marked).numPoints, First(fresh).numPoints);
                EXPECT_EQ(First(marked).sepDist, First(fresh).sepDist);
            }
        }
    }
}

// A marked step's queries take each part's place as the step began, and the next mark takes where the
// solve left it: the cube above the floor, then moved (turned, lower, sideways) between marks, each
// query's points and separation the bits of a fresh generator's.
TEST_F(ContactGeneratorTest, MarkedStepsPlaceEachPairAsAFreshQueryDoes) {
    ContactGenerator* fresh = Make(ContactGenerator::CACHING_NONE);
    auto keepGenerator = std::move(generatorBlock);
    auto keepWorkspace = std::move(workspaceBlock);
    ContactGenerator* marked = Make(ContactGenerator::CACHING_NONE);
    const float step = 1.0f / 60.0f;
    cubeBody.SetLinearVelocity({0, 0, 0});
    // The cube's volume sits turned and off its part's origin (heights unchanged): a marked query places
    // the volume, not only the part.
    cube.transform = collision_test::TurnZ(20.0f, {0.05f, -0.03f, 0.0f});
    struct Case {
        Matrix44Affine at;
        bool touching;
    } const cases[] = {
        {At({0.2f, 0.1f, 1.5f}), false},
        {At({0.2f, 0.1f, 1.004f}), true},
        {collision_test::TurnZ(30.0f, {-0.6f, 0.4f, 0.99f}), true},
        {At({0.2f, 0.1f, 2.0f}), false},
        {At({1.2f, -0.3f, 0.998f}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.wAxis.z);
        cubeBody.SetTransform(c.at);
        marked->MarkStep(step);
        for (u32 q = 0; q < 2; ++q) {
            marked->CollisionQuery(pair, step);
            fresh->CollisionQuery(pair, step);
            EXPECT_EQ(marked->m_numIntersections, c.touching ? 1u : 0u) << q;
            ASSERT_EQ(marked->m_numIntersections, fresh->m_numIntersections) << q;
            if (marked->m_numIntersections != 0) {
                const PrimitivePairIntersectResult& m = First(marked);
                const PrimitivePairIntersectResult& f = First(fresh);
                ASSERT_EQ(m.numPoints, f.numPoints);
                EXPECT_EQ(std::bit_cast<u32>(m.sepDist), std::bit_cast<u32>(f.sepDist));
                for (u32 i = 0; i < m.numPoints; ++i) {
                    EXPECT_EQ(m.pointsOn2[i], f.pointsOn2[i]) << i;
                }
            }
        }
    }
}

// A marked step asks the face pretest before the rest of the query: a pair it turns away must end as the
// whole query ends it (no contact, a slot it could not use given up) and a pair it keeps must get the
// whole query's result bits. Each caching mode, the cube placed round the floor's edges and corners at
// random turns, against a generator whose unmarked queries take the whole query every time.
TEST_F(ContactGeneratorTest, PairsThePretestTurnsAwayEndAsTheWholeQueryEndsThem) {
    using kv::collision::PretestPlainBoxes;
    // The pretest's verdict by hand (floor top at z 0.5, its sides at x, y = 2; cube half 0.5).
    struct Placed {
        const char* what;
        Matrix44Affine at;
        kv::collision::PlainBoxPretest expected;
    } const placed[] = {
        {"above, on the floor's normal", At({0.2f, 0.1f, 1.2f}), kv::collision::kPretestApart},
        {"beside, on the floor's side", At({2.7f, 0.0f, 0.0f}), kv::collision::kPretestApart},
        // Turned 45 degrees off the floor's corner: its sides reach past the floor's on x and y (2.6 -
        // 0.707 < 2), but along its own x the gap is 2.6 * 1.414 - 0.5 - 4 / 1.414 = 0.35.
        {"off the corner, on the cube's x only", TurnZ(45.0f, {2.6f, 2.6f, 0.0f}), kv::collision::kPretestApart},
        {"resting", At({0.2f, 0.1f, 1.005f}), kv::collision::kPretestKept},
    };
    for (const Placed& c : placed) {
        cubeBody.SetTransform(c.at);
        EXPECT_EQ(PretestPlainBoxes(floor, floorBody.GetTransform(), cube, cubeBody.GetTransform(), 0.01f), c.expected)
            << c.what;
    }
    // A sphere has no pretest: the marked query takes it whole.
    const SphereVolume ball(0.5f);
    EXPECT_EQ(PretestPlainBoxes(floor, At({}), ball, At({0, 0, 5}), 0.01f), kv::collision::kPretestNotPlainBoxes);

    const ContactGenerator::CachingMode modes[] = {ContactGenerator::CACHING_NONE, ContactGenerator::CACHING_CONTACTS,
                                                   ContactGenerator::CACHING_FRAMES};
    const float step = 1.0f / 60.0f;
    for (const ContactGenerator::CachingMode mode : modes) {
        SCOPED_TRACE(mode);
        ContactGenerator* whole = Make(mode);
        auto keepGenerator = std::move(generatorBlock);
        auto keepWorkspace = std::move(workspaceBlock);
        ContactGenerator* marked = Make(mode);
        std::mt19937 random(20);
        std::uniform_real_distribution<float> across(-3.0f, 3.0f), height(0.2f, 1.9f);
        u32 apart = 0, keptTouching = 0, keptApart = 0;
        for (u32 i = 0; i < 400; ++i) {
            SCOPED_TRACE(i);
            Matrix44Affine at = RandomRigid(random);
            at.wAxis = {across(random), across(random), height(random)};
            // Now and then the cube rests where it was, so that a cached slot is taken or given up.
            if (i % 4 != 3) {
                cubeBody.SetTransform(i % 8 == 1 ? At({0.2f, 0.1f, 1.005f}) : at);
            }
            cubeBody.mCooldown = i % 5 == 4 ? 0 : 5;
            // At rest the pair's padding is the generator's least, 0.01.
            const auto verdict =
                PretestPlainBoxes(floor, floorBody.GetTransform(), cube, cubeBody.GetTransform(), 0.01f);
            marked->MarkStep(step);
            marked->CollisionQuery(pair, step);
            whole->CollisionQuery(pair, step);
            ASSERT_EQ(marked->m_numIntersections, whole->m_numIntersections);
            apart += verdict == kv::collision::kPretestApart ? 1 : 0;
            keptTouching += verdict == kv::collision::kPretestKept && whole->m_numIntersections != 0 ? 1 : 0;
            keptApart += verdict == kv::collision::kPretestKept && whole->m_numIntersections == 0 ? 1 : 0;
            if (mode != ContactGenerator::CACHING_NONE) {
                EXPECT_EQ(marked->m_pairCachedContactData[1].valid, whole->m_pairCachedContactData[1].valid);
            }
            if (marked->m_numIntersections == 0) {
                continue;
            }
            const PrimitivePairIntersectResult& m = First(marked);
            const PrimitivePairIntersectResult& w = First(whole);
            ASSERT_EQ(m.numPoints, w.numPoints);
            EXPECT_EQ(std::bit_cast<u32>(m.sepDist), std::bit_cast<u32>(w.sepDist));
            EXPECT_EQ(m.normal, w.normal);
            for (u32 k = 0; k < m.numPoints; ++k) {
                EXPECT_EQ(m.pointsOn1[k], w.pointsOn1[k]) << k;
                EXPECT_EQ(m.pointsOn2[k], w.pointsOn2[k]) << k;
                EXPECT_EQ(std::bit_cast<u32>(m.distances[k]), std::bit_cast<u32>(w.distances[k])) << k;
            }
        }
        // The placements reach all three ends: turned away, kept with a contact, kept for none.
        EXPECT_GT(apart, 0u);
        EXPECT_GT(keptTouching, 0u);
        EXPECT_GT(keptApart, 0u);
    }
}

TEST_F(ContactGeneratorTest, ContactsCacheSkipsTheTestForRestingPairs) {
    ContactGenerator* g = Make(ContactGenerator::CACHING_CONTACTS);
    g->CollisionQuery(pair, 0.04f);
    ASSERT_EQ(g->m_numIntersections, 1u);
    ASSERT_EQ(First(g).numPoints, 4u);
    const PairCachedContactData& slot = g->m_pairCachedContactData[1];
    ASSERT_EQ(slot.valid, 1u);
    EXPECT_EQ(slot.bodyA, &floorBody);
    EXPECT_EQ(slot.bodyB, &cubeBody);
    EXPECT_EQ(g->m_pairCachedContactData[0].valid, 0u);
    // Points are kept in the part frames: the cube's lie on its bottom face.
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_NEAR(slot.points[i].onB.z, -0.5f, 1e-4f);
        EXPECT_NEAR(slot.points[i].onA.z, 0.5f, 1e-4f);
    }

    // Lifted far out of reach, the cube still gets its four points, moved with it: no test ran.
    cubeBody.SetPosition({0.2f, 0.1f, 3.0f});
    g->CollisionQuery(pair, 0.04f);
    ASSERT_EQ(g->m_numIntersections, 1u);
    ASSERT_EQ(First(g).numPoints, 4u);
    ExpectNear(First(g).normal, {0, 0, 1});
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_NEAR(First(g).pointsOn2[i].z, 2.5f, 1e-4f);
        EXPECT_NEAR(First(g).pointsOn1[i].z, 0.5f, 1e-4f);
    }

    // Flags bit 0, a cube that gained energy, or another pair in the slot: invalidated, the test runs.
    struct Case {
        const char* what;
        u32 flags;
        u32 cooldown;
        bool swap;
    } cases[] = {{"flag", Pair::kNoCache, 5, false}, {"cool-down", 0, 0, false}, {"other bodies", 0, 5, true}};
    for (const Case& c : cases) {
        cubeBody.SetPosition({0.2f, 0.1f, 1.005f});
        cubeBody.mCooldown = 5;
        pair.m_flags = 0;
        g->CollisionQuery(pair, 0.04f);  // refill
        ASSERT_EQ(g->m_pairCachedContactData[1].valid, 1u) << c.what;
        cubeBody.SetPosition({0.2f, 0.1f, 3.0f});
        cubeBody.mCooldown = c.cooldown;
        pair.m_flags = c.flags;
        if (c.swap) {
            std::swap(pair.m_partA, pair.m_partB);
        }
        g->CollisionQuery(pair, 0.04f);
        EXPECT_EQ(g->m_numIntersections, 0u) << c.what;
        EXPECT_EQ(g->m_pairCachedContactData[1].valid, 0u) << c.what;
        if (c.swap) {
            std::swap(pair.m_partA, pair.m_partB);
        }
    }
}

TEST_F(ContactGeneratorTest, OnlyPairsOfCoolingBodiesWithThreePointsAreCached) {
    ContactGenerator* g = Make(ContactGenerator::CACHING_CONTACTS);
    cubeBody.mCooldown = 0;
    g->CollisionQuery(pair, 0.04f);
    EXPECT_EQ(g->m_numIntersections, 1u);
    EXPECT_EQ(g->m_pairCachedContactData[1].valid, 0u);

    // A capsule lying on the floor touches at two points: never cached.
    CapsuleVolume capsule(0.25f, 0.5f);
    cubeBody.mCooldown = 5;
    cubeBody.SetTransform(Placement({1, 0, 0}, {0, 0, 0.755f}));
    cubePart.m_volume = &capsule;
    g->CollisionQuery(pair, 0.04f);
    ASSERT_EQ(g->m_numIntersections, 1u);
    EXPECT_EQ(First(g).numPoints, 2u);
    EXPECT_EQ(g->m_pairCachedContactData[1].valid, 0u);

    // Without caching nothing is kept or used.
    ContactGenerator* none = Make(ContactGenerator::CACHING_NONE);
    cubePart.m_volume = &cube;
    cubeBody.SetTransform(At({0.2f, 0.1f, 1.005f}));
    none->CollisionQuery(pair, 0.04f);
    EXPECT_EQ(none->m_numIntersections, 1u);
    cubeBody.SetPosition({0.2f, 0.1f, 3.0f});
    none->CollisionQuery(pair, 0.04f);
    EXPECT_EQ(none->m_numIntersections, 0u);
}

TEST_F(ContactGeneratorTest, ResetPairListClearsTheQueryAndKeepsItsOwnLayout) {
    ContactGenerator* g = Make(ContactGenerator::CACHING_NONE);
    kv::collision::VolumeVolumeQuery* query = g->m_vvq;
    kv::collision::PrimitivePairIntersectResult* results = query->m_intersectionBuffer;
    // A question left half asked: inputs, padding and culling set, both box queries part way.
    const kv::collision::Volume* const inputs[] = {&cube};
    const u32 bits[] = {0u};
    const kv::collision::BitTable table{1, 1, 1, bits};
    query->SetUp(inputs, nullptr, 1, &floor, nullptr, 0.5f, &table);
    query->m_bBoxQueryAtoB->InitQuery(inputs, nullptr, 1, {{-1, -1, -1}, {1, 1, 1}});
    query->m_bBoxQueryBtoA->InitQuery(inputs, nullptr, 1, {{-1, -1, -1}, {1, 1, 1}});
    ASSERT_TRUE(g->AddPair(&floorPart, &cubePart, 1, 0));

    g->ResetPairList();
    EXPECT_EQ(g->m_paircount, 0u);
    EXPECT_EQ(g->m_vvq, query);
    EXPECT_EQ(query->m_intersectionBuffer, results);
    EXPECT_EQ(query->m_numInputs, 0u);
    EXPECT_EQ(query->m_queryVol, nullptr);
    EXPECT_EQ(query->m_cullTable, nullptr);
    EXPECT_EQ(query->m_padding, 0.0f);
    EXPECT_TRUE(query->m_bBoxQueryAtoB->IsFinished());
    EXPECT_TRUE(query->m_bBoxQueryBtoA->IsFinished());

    // The same memory laid out by someone else for other sizes is laid out again for this generator's.
    kv::collision::VolumeVolumeQuery::Initialize(kv::Resource(g->m_queryMemory), kStack / 2, kResults / 2);
    g->ResetPairList();
    EXPECT_EQ(g->m_vvq->m_intersectionBufferMaxSize, static_cast<s32>(kResults));
    EXPECT_EQ(g->m_vvq->m_volRefPairBufferSize, kResults);
    EXPECT_EQ(g->m_vvq->m_bBoxQueryAtoB->m_stackMax, kStack);
    EXPECT_EQ(g->m_vvq->m_bBoxQueryBtoA->m_primBufferSize, kResults);
    g->CollisionQuery(pair, 0.04f);
    EXPECT_EQ(g->m_numIntersections, 1u);
}

TEST_F(ContactGeneratorTest, AggregatesGoThroughTheQueryAndCullingTablesStopPairs) {
    // Two spheres resting on the floor and one high above, in one aggregate: two results, never cached.
    using kv::collision::AggregateVolume;
    using kv::collision::SimpleMappedArray;
    using kv::collision::Volume;
    const u32 arraySize = SimpleMappedArray::GetResourceDescriptor(3, &SimpleMappedArray::sm_vTable,
                                                                   sizeof(SimpleMappedArray))
                              .GetMemoryResourceDescriptor()
                              .GetSize();
    AlignedBlock arrayBlock(arraySize);
    SimpleMappedArray* array = SimpleMappedArray::Initialize(kv::Resource(arrayBlock.bytes.get()), 3,
                                                             &SimpleMappedArray::sm_vTable, sizeof(SimpleMappedArray));
    const Vector3 centres[] = {{-0.5f, 0, 0}, {0.5f, 0, 0}, {0, 0, 3}};
    for (u32 i = 0; i < 3; ++i) {
        SphereVolume sphere(0.25f);
        sphere.transform = At(centres[i]);
        array->m_volumes[i] = sphere;
    }
    array->Update();
    AlignedBlock volumeBlock(AggregateVolume::GetResourceDescriptor(array).GetMemoryResourceDescriptor().GetSize());
    AggregateVolume* aggregate = AggregateVolume::Initialize(kv::Resource(volumeBlock.bytes.get()), array);
    cubePart.m_volume = aggregate;
    cubeBody.SetTransform(At({0, 0, 0.755f}));

    ContactGenerator* g = Make(ContactGenerator::CACHING_CONTACTS);
    g->CollisionQuery(pair, 0.04f);
    ASSERT_EQ(g->m_numIntersections, 2u);
    // As for primitive pairs, the first side is part A's, the normal points from it to part B's.
    for (u32 r = 0; r < 2; ++r) {
        const PrimitivePairIntersectResult& result = g->Results()[r];
        EXPECT_NEAR(result.distances[0], 0.005f, 1e-4f);
        EXPECT_EQ(result.v1, &floor);
        EXPECT_NEAR(result.normal.z, 1.0f, 1e-5f);
        EXPECT_NEAR(result.pointsOn1[0].z, 0.5f, 1e-4f);
        EXPECT_NEAR(result.pointsOn2[0].z, 0.505f, 1e-4f);
    }
    EXPECT_EQ(g->m_pairCachedContactData[1].valid, 0u);
    // The aggregate as part A: its spheres come first, the normal points down to the floor.
    Pair turned = pair;
    std::swap(turned.m_partA, turned.m_partB);
    g->CollisionQuery(turned, 0.04f);
    ASSERT_EQ(g->m_numIntersections, 2u);
    for (u32 r = 0; r < 2; ++r) {
        const PrimitivePairIntersectResult& result = g->Results()[r];
        EXPECT_EQ(result.v1->GetType(), kv::collision::VOLUMETYPESPHERE);
        EXPECT_EQ(result.v2, &floor);
        EXPECT_NEAR(result.normal.z, -1.0f, 1e-5f);
        EXPECT_NEAR(result.pointsOn1[0].z, 0.505f, 1e-4f);
    }

    // A primitive pair whose groups the table marks (row A's group, column B's group) is not tested.
    cubePart.m_volume = &cube;
    cubeBody.SetTransform(At({0.2f, 0.1f, 1.005f}));
    floor.groupID = 1;
    cube.groupID = 2;
    const u32 bits[] = {1u << (1 + 2 * 3)};
    const kv::collision::BitTable table{3, 3, 1, bits};
    g->m_volumeCullingTable = &table;
    g->CollisionQuery(pair, 0.04f);
    EXPECT_EQ(g->m_numIntersections, 0u);
    cube.groupID = 1;
    g->CollisionQuery(pair, 0.04f);
    EXPECT_EQ(g->m_numIntersections, 1u);
}

TEST_F(ContactGeneratorTest, FramesCacheTestsAtTheCachedConfiguration) {
    ContactGenerator* g = Make(ContactGenerator::CACHING_FRAMES);
    g->CollisionQuery(pair, 0.04f);
    ASSERT_EQ(g->m_numIntersections, 1u);
    ASSERT_EQ(g->m_pairCachedFrameData[1].valid, 1u);
    PrimitivePairIntersectResult first = First(g);

    // A small slide: the test runs where the pair was cached and the points follow the cube.
    cubeBody.SetPosition({0.25f, 0.1f, 1.005f});
    g->CollisionQuery(pair, 0.04f);
    ASSERT_EQ(g->m_numIntersections, 1u);
    ASSERT_EQ(First(g).numPoints, first.numPoints);
    EXPECT_EQ(g->m_pairCachedFrameData[1].valid, 1u);
    for (u32 i = 0; i < first.numPoints; ++i) {
        ExpectNear(First(g).pointsOn2[i], first.pointsOn2[i] + Vector3{0.05f, 0, 0});
        ExpectNear(First(g).pointsOn1[i], first.pointsOn1[i]);
    }

    // With the cached configuration giving fewer than three points the slot goes and the present is tested.
    cubeBody.SetPosition({0.2f, 0.1f, 1.005f});
    g->m_pairCachedFrameData[1].frameB =
        Matrix44Affine{{1, 0, 0}, {0, 0.7071068f, 0.7071068f}, {0, -0.7071068f, 0.7071068f}, {0, 0, 1.2f}};
    g->CollisionQuery(pair, 0.04f);
    EXPECT_EQ(g->m_pairCachedFrameData[1].valid, 0u);
    ASSERT_EQ(g->m_numIntersections, 1u);
    EXPECT_EQ(First(g).numPoints, 4u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_NEAR(First(g).pointsOn2[i].z, 0.505f, 1e-4f);
    }
}

TEST_F(ContactGeneratorTest, TimeOfImpact) {
    ContactGenerator* g = Make(ContactGenerator::CACHING_NONE);
    PrimitivePairIntersectResult r{};
    r.normal = {0, 0, -1};  // from the cube (A) down to the floor (B)
    r.numPoints = 3;
    r.distances[0] = 0.5f;
    r.distances[1] = 0.25f;
    r.distances[2] = 0.1f;
    r.pointsOn1[0] = r.pointsOn1[1] = r.pointsOn1[2] = {0, 0, 0.5f};
    cubeBody.SetPosition({0, 0, 1});
    EXPECT_FLOAT_EQ(g->EstimateTimeOfImpact(r, &cubeBody, &floorBody, {0, 0, 1}, {0, 0, 0}, 0.1f), 2.0f);

    // Falling at 10: displacement 1 per step, so a gap of 0.25 closes at a quarter step.
    cubeBody.SetLinearVelocity({0, 0, -10});
    r.numPoints = 2;
    EXPECT_FLOAT_EQ(g->EstimateTimeOfImpact(r, &cubeBody, &floorBody, {0, 0, 1}, {0, 0, 0}, 0.1f), 0.25f);
    r.numPoints = 3;
    EXPECT_FLOAT_EQ(g->EstimateTimeOfImpact(r, &cubeBody, &floorBody, {0, 0, 1}, {0, 0, 0}, 0.1f), 0.1f);
    // As body B the same motion opens the gap.
    EXPECT_FLOAT_EQ(g->EstimateTimeOfImpact(r, &floorBody, &cubeBody, {0, 0, 0}, {0, 0, 1}, 0.1f), 2.0f);
    // Closing below 0.001 per step does not count, however small the gap (it would give 0.0005 / 0.0009).
    cubeBody.SetLinearVelocity({0, 0, -0.009f});
    r.distances[2] = 0.0005f;
    EXPECT_FLOAT_EQ(g->EstimateTimeOfImpact(r, &cubeBody, &floorBody, {0, 0, 1}, {0, 0, 0}, 0.1f), 2.0f);
    cubeBody.SetLinearVelocity({0, 0, -0.011f});
    EXPECT_NEAR(g->EstimateTimeOfImpact(r, &cubeBody, &floorBody, {0, 0, 1}, {0, 0, 0}, 0.1f), 0.0005f / 0.0011f, 1e-4f);
    // Rotation moves the points: spinning about x at 10 rad/s moves (0, 1, 0.5) relative down by 1 per step.
    cubeBody.SetLinearVelocity({0, 0, 0});
    cubeBody.SetAngularVelocity({-10, 0, 0});
    r.numPoints = 1;
    r.pointsOn1[0] = {0, 1, 1};
    EXPECT_NEAR(g->EstimateTimeOfImpact(r, &cubeBody, &floorBody, {0, 0, 1}, {0, 0, 0}, 0.1f), 0.5f, 1e-6f);
}

TEST_F(ContactGeneratorTest, PredictedPoseAndRewind) {
    // Not moving: the present transform.
    cubeBody.SetStateWord(FROZEN_BODY);
    cubeBody.SetLinearVelocity({5, 0, 0});
    EXPECT_EQ(ContactGenerator::IntegrateBodyTransform(&cubeBody, 1.0f, 0.1f), cubeBody.GetTransform());

    // Moving: half a step of (5, 0, 0) and of a turn of 1 rad/s about z, the quaternion stepped once.
    cubeBody.SetStateWord(ACTIVE_BODY);
    cubeBody.SetTransform(At({1, 2, 3}));
    cubeBody.SetAngularVelocity({0, 0, 1});
    const Matrix44Affine m = ContactGenerator::IntegrateBodyTransform(&cubeBody, 0.5f, 0.1f);
    ExpectNear(m.wAxis, {1.25f, 2, 3});
    const float angle = 2.0f * std::atan(0.025f);  // q' = (0, 0, 0.025, 1) normalised
    ExpectNear(m.xAxis, {std::cos(angle), std::sin(angle), 0}, 1e-6f);
    ExpectNear(m.yAxis, {-std::sin(angle), std::cos(angle), 0}, 1e-6f);
    // The turn is taken in the body frame: a body turned 90 degrees about x turns about its own -y.
    cubeBody.SetTransform(Matrix44Affine{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, 0}});
    const Matrix44Affine turned = ContactGenerator::IntegrateBodyTransform(&cubeBody, 0.5f, 0.1f);
    ExpectNear(turned.xAxis, {std::cos(angle), std::sin(angle), 0}, 1e-6f);

    // Rewind: points of moving bodies go back by the fraction of the step's displacement only.
    PrimitivePairIntersectResult r{};
    r.numPoints = 2;
    r.pointsOn1[0] = {1, 1, 1};
    r.pointsOn1[1] = {2, 2, 2};
    r.pointsOn2[0] = r.pointsOn2[1] = {0, 0, 0};
    cubeBody.SetLinearVelocity({0, 0, -10});
    cubeBody.mForce.SetVector3({0, 0, -10});  // (-10 - 1) * 0.1 = -1.1 per step
    ContactGenerator::RewindIntersection(r, 0.5f, &cubeBody, &floorBody, 0.1f);
    ExpectNear(r.pointsOn1[0], {1, 1, 1.55f});
    ExpectNear(r.pointsOn1[1], {2, 2, 2.55f});
    ExpectNear(r.pointsOn2[0], {0, 0, 0});
}

TEST_F(ContactGeneratorTest, LookAheadFindsTheContactAheadAndRewindsIt) {
    // A sphere falling at 20 per step of 1/25 s (0.8 per step) from 0.5 above the floor.
    SphereVolume ball(0.25f);
    cubePart.m_volume = &ball;
    cubeBody.SetTransform(At({0, 0, 1.25f}));
    cubeBody.SetLinearVelocity({0, 0, -20});
    cubeBody.mCooldown = 0;
    const float dt = 0.04f;

    ContactGenerator* g = Make(ContactGenerator::CACHING_CONTACTS);
    g->PairAggregatesCollisionQuery(pair, dt);
    ASSERT_EQ(g->m_numIntersections, 1u);
    const PrimitivePairIntersectResult plain = First(g);
    g->CollisionQuery(pair, dt);
    // With no iterations the look-ahead query is the plain one.
    EXPECT_EQ(std::memcmp(&plain.pointsOn1, &First(g).pointsOn1, sizeof(plain.pointsOn1)), 0);
    EXPECT_EQ(plain.distances[0], First(g).distances[0]);
    EXPECT_NEAR(plain.distances[0], 0.5f, 1e-4f);

    g->m_maxLookAheadIterations = 3;
    g->PairAggregatesCollisionQuery(pair, dt);
    ASSERT_EQ(g->m_numIntersections, 1u);
    // Found near the impact (t = 0.5 / 0.8), then rewound: the floor point stays, the ball's point is back
    // at the present and the gap seen ahead is nearly closed.
    EXPECT_LT(First(g).distances[0], 0.05f);
    ExpectNear(First(g).pointsOn1[0], {0, 0, 0.5f}, 1e-3f);
    ExpectNear(First(g).pointsOn2[0], {0, 0, 1.0f}, 0.02f);

    // Spinning at 50 rad/s about x (2 rad per step) the first advance is held to 1.01 / 3 of the step; the
    // estimates then take 0.2074 and 0.0582, leaving a gap of 0.0182 after three queries (0.0111 unheld).
    cubeBody.SetTransform(At({0, 0, 1.25f}));
    cubeBody.SetAngularVelocity({50, 0, 0});
    g->PairAggregatesCollisionQuery(pair, dt);
    ASSERT_EQ(g->m_numIntersections, 1u);
    EXPECT_NEAR(First(g).distances[0], 0.0182f, 1e-3f);
    cubeBody.SetAngularVelocity({0, 0, 0});

    // Both bodies resting (non-zero cool-downs): no look-ahead.
    cubeBody.mCooldown = 3;
    g->PairAggregatesCollisionQuery(pair, dt);
    EXPECT_NEAR(First(g).distances[0], 0.5f, 1e-4f);
}

}  // namespace
