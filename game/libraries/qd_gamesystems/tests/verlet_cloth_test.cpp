// The cloth step: integration and stickiness, wind, the edge, angle and shape constraints, a hanging
// rope, and degenerate banks that must never fault.
#include <gtest/gtest.h>

#include <cmath>

#include "random_number_manager/RandomNumberManager.h"
#include "testing/verlet_bank_writer.h"
#include "verlet_fixture.h"

namespace {

using Testing::VerletBankWriter;
using Testing::VerletCollisionDesc;
using Testing::VerletEdgeDesc;
using Testing::VerletGlobalDesc;
using Testing::VerletParticleDesc;

// Value m_LastCollisionIdx holds while no collision shape is in contact with the particle.
constexpr u32 kNone = 0xFFFFFFFFu;

// Settings that add no motion of their own: zero gravity, and a drag of 1 that keeps a particle's
// velocity whole from step to step. One count feeds all three constraint kinds, so Still(0)
// switches them all off.
VerletGlobalDesc Still(u8 iterations = 1) {
    VerletGlobalDesc global;
    global.gravity = {0.0f, 0.0f, 0.0f};
    global.drag = 1.0f;
    global.edgeIterations = global.angleIterations = global.collisionIterations = iterations;
    return global;
}

cMatrix Identity() {
    cMatrix m;
    m.BuildIdentity();
    return m;
}

cMatrix At(float x, float y, float z) {
    cMatrix m = Identity();
    m.wa = cVector(x, y, z, 1.0f);
    return m;
}

// Writes the same point to both positions, because the step takes velocity from their difference.
// A particle placed this way starts at rest. The bone matrix is left as it was.
void Place(VerletParticleInstance& particle, float x, float y, float z) {
    particle.m_CurrentPositionWS = particle.m_PreviousPositionWS = cVector(x, y, z, 0.0f);
}

// Copies the vector first, so the argument is evaluated once, and wraps the checks in do/while so
// the macro behaves as a single statement after an if. As a macro it also reports the caller's
// line on failure.
#define EXPECT_POSITION(actual, ex, ey, ez)       \
    do {                                          \
        const cVector at_ = (actual);             \
        EXPECT_NEAR(at_.x, (ex), 1e-5f);          \
        EXPECT_NEAR(at_.y, (ey), 1e-5f);          \
        EXPECT_NEAR(at_.z, (ez), 1e-5f);          \
    } while (false)

class VerletClothTest : public VerletTest::VerletFixture {
protected:
    void SetUp() override {
        VerletFixture::SetUp();
        // The clock is static and outlives a test. The wind test moves it forward, so each test
        // resets it to 0 to keep the noise offset from leaking into the next one.
        Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline] = cTime(0);
        mCloth = HybridTest::MakeLiveEntity<VerletTest::ClothEntity>("Cloth");
        ASSERT_NE(mCloth, nullptr);
    }

    // Builds the bank, loads it through the fixture under a fresh hash and allocates an instance
    // of it on the cloth entity. A failed load is recorded here and gives null, so callers assert
    // on the result before using it.
    VerletInstance* Make(const VerletBankWriter& writer) {
        const VerletDataBank* bank = Load(writer.Build(), ++mHash);
        EXPECT_NE(bank, nullptr);
        return bank != nullptr ? gVerletDataManager.AllocVerletInstance(mCloth, bank) : nullptr;
    }

    VerletTest::ClothEntity* mCloth = nullptr;
    // Raised before each load, so the first bank gets 101 and a test can hold several banks at
    // once without their hashes colliding.
    u32 mHash = 100;
};

TEST_F(VerletClothTest, StickinessPinsOrPullsTowardsTheBone) {
    VerletInstance* cloth = Make(VerletBankWriter().Global(Still()).Particle({0, 0, 0, 1.0f}).Particle({0, 0, 0, 0.5f}));
    ASSERT_NE(cloth, nullptr);
    VerletParticleInstance& pinned = cloth->m_pParticles[0];
    VerletParticleInstance& half = cloth->m_pParticles[1];
    pinned.m_BonePositionWS = At(1.0f, 2.0f, 3.0f);
    pinned.m_CurrentPositionWS = cVector(5.0f, 5.0f, 5.0f, 0.0f);
    // Differs from the current position on purpose: the particle carries a velocity of 1 per axis,
    // which full stickiness has to discard.
    pinned.m_PreviousPositionWS = cVector(4.0f, 4.0f, 4.0f, 0.0f);
    half.m_BonePositionWS = At(3.0f, 0.0f, 0.0f);
    half.m_CurrentPositionWS = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    // One unit behind the current position, so integration carries the particle from 0 to 0 + (0 -
    // (-1)) = 1.
    half.m_PreviousPositionWS = cVector(-1.0f, 0.0f, 0.0f, 0.0f);
    cloth->Simulate(Identity(), 0.04f);
    // Pinned: on the anchor, without velocity.
    EXPECT_POSITION(pinned.m_CurrentPositionWS, 1.0f, 2.0f, 3.0f);
    EXPECT_POSITION(pinned.m_PreviousPositionWS, 1.0f, 2.0f, 3.0f);
    // Integrated to x = 1, then halfway to the anchor at 3.
    EXPECT_POSITION(half.m_CurrentPositionWS, 2.0f, 0.0f, 0.0f);
    EXPECT_POSITION(half.m_PreviousPositionWS, 0.0f, 0.0f, 0.0f);
    // An override of 0 or more replaces the record's stickiness: now free, it keeps moving by 2 per step.
    half.m_StickyOverride = 0.0f;
    // The pull towards the bone counted as motion: the last step left previous at 0 and current at
    // 2, so this one gives 2 + (2 - 0) = 4.
    cloth->Simulate(Identity(), 0.04f);
    EXPECT_POSITION(half.m_CurrentPositionWS, 4.0f, 0.0f, 0.0f);
}

TEST_F(VerletClothTest, GravityTurnsWithTheEntityAndIsScaledByTheFreedom) {
    VerletGlobalDesc global = Still();
    global.gravity = {0.0f, -10.0f, 0.0f};
    VerletInstance* cloth = Make(VerletBankWriter().Global(global).Particle({0, 0, 0, 0.25f}));
    ASSERT_NE(cloth, nullptr);
    // The entity lies on its side: its up axis points along +x.
    const cMatrix turned(cVector(0.0f, -1.0f, 0.0f, 0.0f), cVector(1.0f, 0.0f, 0.0f, 0.0f), cVector(0.0f, 0.0f, 1.0f, 0.0f),
                         cVector(5.0f, 5.0f, 5.0f, 1.0f));
    // Gravity is rotated by the matrix but not translated: -10 along the entity's up axis (1, 0,
    // 0) gives (-10, 0, 0), and the offset of 5 on each axis must not show up in the result.
    const cVector g = cloth->GetGravityForce(turned);
    EXPECT_NEAR(g.x, -10.0f, 1e-4f);
    EXPECT_NEAR(g.y, 0.0f, 1e-4f);
    // Stickiness 0.25 leaves a freedom of 0.75, so the force is -10 * 0.75 = -7.5.
    const cVector net = cloth->GetNetForce(Identity(), cloth->m_pParticles[0]);
    EXPECT_NEAR(net.y, -7.5f, 1e-5f);
}

TEST_F(VerletClothTest, EdgeFlagsShareTheExcessBetweenTheEnds) {
    // The excess is 3 - 1 = 2. Flags 0 to 4 give the first end that many quarters of it and the
    // second end the rest: with 1, the first moves 0.5 and the second 1.5, ending at 0.5 and 1.5.
    // With 5 the overlong edge is left alone.
    struct Case {
        u16 flags;
        float ax, bx;  // where the ends of an edge from 0 to 3 with a maximum of 1 end up
    } cases[] = {{0, 0.0f, 1.0f}, {1, 0.5f, 1.5f}, {2, 1.0f, 2.0f}, {3, 1.5f, 2.5f}, {4, 2.0f, 3.0f}, {5, 0.0f, 3.0f}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.flags);
        VerletEdgeDesc edge{test.flags, 0, 1, 0, 0.5f, 1.0f};
        VerletInstance* cloth = Make(VerletBankWriter().Global(Still()).Particle({}).Particle({}).Edge(edge));
        ASSERT_NE(cloth, nullptr);
        Place(cloth->m_pParticles[0], 0.0f, 0.0f, 0.0f);
        Place(cloth->m_pParticles[1], 3.0f, 0.0f, 0.0f);
        cloth->ApplyConstraints();
        EXPECT_POSITION(cloth->m_pParticles[0].m_CurrentPositionWS, test.ax, 0.0f, 0.0f);
        EXPECT_POSITION(cloth->m_pParticles[1].m_CurrentPositionWS, test.bx, 0.0f, 0.0f);
    }
}

TEST_F(VerletClothTest, EdgesWithinTheirLimitsOrWithPinnedEndsOrNoIterations) {
    // The first edge joins the two free particles with limits 1 to 4. The second runs from the
    // pinned particle 2 to particle 1 with a maximum of 1. Both carry flag 2, an even split, so
    // any uneven result comes from the pinning.
    VerletInstance* cloth = Make(VerletBankWriter()
                                     .Global(Still())
                                     .Particle({})
                                     .Particle({})
                                     .Particle({0, 0, 0, 1.0f})
                                     .Edge({2, 0, 1, 0, 1.0f, 4.0f})
                                     .Edge({2, 2, 1, 0, 0.0f, 1.0f}));
    ASSERT_NE(cloth, nullptr);
    Place(cloth->m_pParticles[0], 0.0f, 0.0f, 0.0f);
    Place(cloth->m_pParticles[1], 0.0f, 2.0f, 0.0f);
    Place(cloth->m_pParticles[2], 0.0f, 5.0f, 0.0f);
    cloth->ApplyEdgeConstraint(cloth->m_pData->m_pEdges[0]);  // length 2 within 1..4: nothing
    EXPECT_POSITION(cloth->m_pParticles[1].m_CurrentPositionWS, 0.0f, 2.0f, 0.0f);
    // The pinned end stays, the free end takes the whole excess (3 - 1).
    cloth->ApplyEdgeConstraint(cloth->m_pData->m_pEdges[1]);
    EXPECT_POSITION(cloth->m_pParticles[2].m_CurrentPositionWS, 0.0f, 5.0f, 0.0f);
    EXPECT_POSITION(cloth->m_pParticles[1].m_CurrentPositionWS, 0.0f, 4.0f, 0.0f);
    // Shorter than its minimum: pushed apart.
    Place(cloth->m_pParticles[1], 0.0f, 0.5f, 0.0f);
    // The length 0.5 falls short of the minimum 1 by 0.5, and flag 2 moves each end by half of
    // that, 0.25, in opposite directions.
    cloth->ApplyEdgeConstraint(cloth->m_pData->m_pEdges[0]);
    EXPECT_POSITION(cloth->m_pParticles[0].m_CurrentPositionWS, 0.0f, -0.25f, 0.0f);
    EXPECT_POSITION(cloth->m_pParticles[1].m_CurrentPositionWS, 0.0f, 0.75f, 0.0f);

    // With every iteration count 0 no constraint runs.
    VerletInstance* idle = Make(VerletBankWriter().Global(Still(0)).Particle({}).Particle({}).Edge({2, 0, 1, 0, 0.0f, 1.0f}));
    ASSERT_NE(idle, nullptr);
    // Three units out on an edge with a maximum of 1, so a single edge pass would visibly pull it
    // in. It is at rest, so integration does not move it either.
    Place(idle->m_pParticles[1], 3.0f, 0.0f, 0.0f);
    idle->Simulate(Identity(), 0.04f);
    EXPECT_POSITION(idle->m_pParticles[1].m_CurrentPositionWS, 3.0f, 0.0f, 0.0f);
}

TEST_F(VerletClothTest, AnAngleBeyondItsLimitTurnsTheThirdParticleOntoTheCone) {
    // The angle names particles 0, 1 and 2 in chain order, then the cosine and sine of its limit,
    // here 30 degrees.
    VerletInstance* cloth =
        Make(VerletBankWriter().Global(Still()).Particle({}).Particle({}).Particle({0, 0, 0, 1.0f}).Angle({0, 0, 1, 2, 0.866f, 0.5f}));
    ASSERT_NE(cloth, nullptr);
    Place(cloth->m_pParticles[0], 0.0f, 0.0f, 0.0f);
    Place(cloth->m_pParticles[1], 1.0f, 0.0f, 0.0f);
    Place(cloth->m_pParticles[2], 1.0f, 2.0f, 0.0f);  // bent by 90 degrees; moves though pinned
    cloth->ApplyAngleConstraint(cloth->m_pData->m_pAngles[0]);
    // The segment keeps its length of 2 and is laid at 30 degrees to the line from particle 0 to
    // 1: 2 * 0.866 along x and 2 * 0.5 = 1 along y, measured from particle 1.
    EXPECT_POSITION(cloth->m_pParticles[2].m_CurrentPositionWS, 1.0f + 2.0f * 0.866f, 1.0f, 0.0f);
    EXPECT_POSITION(cloth->m_pParticles[1].m_CurrentPositionWS, 1.0f, 0.0f, 0.0f);
    // Within the limit: nothing.
    Place(cloth->m_pParticles[2], 3.0f, 0.5f, 0.0f);
    cloth->ApplyAngleConstraint(cloth->m_pData->m_pAngles[0]);
    // The offset (2, 0.5) from particle 1 has a cosine of about 0.97 to the x axis, above the
    // limit's 0.866, so it lies inside the cone.
    EXPECT_POSITION(cloth->m_pParticles[2].m_CurrentPositionWS, 3.0f, 0.5f, 0.0f);
}

TEST_F(VerletClothTest, WindNeedsOctavesAndFollowsTheNoise) {
    // Expected forces are computed from this manager's Perlin noise rather than from recorded
    // numbers.
    RandomNumberManager random;
    VerletGlobalDesc global = Still();
    global.windDirection = {1.0f, 0.0f, 0.0f};
    global.windStrength = 50.0f;
    // For each further octave the lacunarity multiplies the sample position and the gain
    // multiplies the strength, so the second octave reads at 3p with 50 * 0.25 = 12.5.
    global.lacunarity = 3.0f;
    global.gain = 0.25f;
    // Built before octaves is set, so it keeps the descriptor's default. Its other wind settings
    // match the windy bank's, which makes the octave count the only difference between the two.
    VerletInstance* calm = Make(VerletBankWriter().Global(global).Particle({0, 0, 0, 0.0f, 1.0f}));
    global.octaves = 2;
    VerletInstance* windy = Make(VerletBankWriter().Global(global).Particle({0, 0, 0, 0.0f, 1.0f}));
    ASSERT_NE(calm, nullptr);
    ASSERT_NE(windy, nullptr);
    Place(calm->m_pParticles[0], 0.3f, 0.6f, 0.2f);
    Place(windy->m_pParticles[0], 0.3f, 0.6f, 0.2f);
    const cVector none = calm->GetWindForce(Identity(), calm->m_pParticles[0]);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(none.z, 0.0f);
    // No variance, no motion, bias 0: direction (1, 0, 0) times 50 |P(p)| + 12.5 |P(3p)|.
    const float expected = 50.0f * std::fabs(random.Perlin3D(0.3f, 0.6f, 0.2f)) +
                           12.5f * std::fabs(random.Perlin3D(0.9f, 1.8f, 0.6f));
    // Guards the comparison below: if the noise were 0 at this point, an instance without wind
    // would pass too.
    ASSERT_GT(expected, 0.0f);
    const cVector wind = windy->GetWindForce(Identity(), windy->m_pParticles[0]);
    EXPECT_NEAR(wind.x, expected, 1e-4f);
    EXPECT_EQ(wind.y, 0.0f);
    // The noise field scrolls with the game clock: at 2 s with scale 0.5 it is read one unit further on.
    Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline] = cTime(6000);
    VerletGlobalDesc scrolling = global;
    // 6000 ticks are 2 s, so the offset is 2 * 0.5 = 1.
    scrolling.windNoiseScale = 0.5f;
    VerletInstance* scrolled = Make(VerletBankWriter().Global(scrolling).Particle({0, 0, 0, 0.0f, 1.0f}));
    ASSERT_NE(scrolled, nullptr);
    Place(scrolled->m_pParticles[0], 0.3f, 0.6f, 0.2f);
    // The offset is added on every axis before the octaves scale the position: (0.3, 0.6, 0.2)
    // becomes (1.3, 1.6, 1.2), and the second octave reads at three times that, offset included.
    const float later = 50.0f * std::fabs(random.Perlin3D(1.3f, 1.6f, 1.2f)) +
                        12.5f * std::fabs(random.Perlin3D(3.9f, 4.8f, 3.6f));
    EXPECT_NEAR(scrolled->GetWindForce(Identity(), scrolled->m_pParticles[0]).x, later, 1e-4f);
}

TEST_F(VerletClothTest, APlaneProjectsParticlesBehindIt) {
    VerletCollisionDesc plane;
    plane.flags = 0;
    plane.resistance = 0.2f;
    plane.data = {0.0f, 2.0f, 0.0f};  // normalised by the step
    VerletInstance* cloth =
        Make(VerletBankWriter().Global(Still()).Particle({0, 1, 0, 0.0f}).Particle({0, 1, 0, 0.0f}).Collision(plane));
    ASSERT_NE(cloth, nullptr);
    // The plane passes through (0, 1, 0) and faces up, so the particle at y = 3 is in front of it
    // and the one at y = 0.5 behind.
    cloth->m_pCollisions[0].m_BonePositionWS = At(0.0f, 1.0f, 0.0f);
    VerletParticleInstance& above = cloth->m_pParticles[0];
    VerletParticleInstance& below = cloth->m_pParticles[1];
    Place(above, 1.0f, 3.0f, 0.0f);
    // Marked as already touching shape 0, to show that a particle found in front of the plane is
    // released.
    above.m_LastCollisionIdx = 0;
    Place(below, 1.0f, 0.5f, 2.0f);
    cloth->ApplyCollisionConstraint(cloth->m_pCollisions[0], 0, false);
    EXPECT_EQ(above.m_LastCollisionIdx, kNone);
    EXPECT_POSITION(above.m_CurrentPositionWS, 1.0f, 3.0f, 0.0f);
    EXPECT_EQ(below.m_LastCollisionIdx, 0u);
    EXPECT_POSITION(below.m_CurrentPositionWS, 1.0f, 1.0f, 2.0f);
    // Held again: the slide of 2 along the plane from the previous position keeps 1 - 0.2 of its length.
    below.m_PreviousPositionWS = cVector(0.0f, 1.0f, 2.0f, 0.0f);
    // Depends on the call above having left m_LastCollisionIdx at 0, which makes this a continued
    // contact. Projection lifts the point to (2, 1, 2), a slide of 2 from the previous (0, 1, 2),
    // and 2 * 0.8 leaves x at 1.6.
    below.m_CurrentPositionWS = cVector(2.0f, 0.5f, 2.0f, 0.0f);
    cloth->ApplyCollisionConstraint(cloth->m_pCollisions[0], 0, false);
    EXPECT_POSITION(below.m_CurrentPositionWS, 1.6f, 1.0f, 2.0f);
}

// Ten particles on rods of length 1 between pinned ends 12 apart: the stretch spreads along the chain a
// little further with every pass, up to 16 passes a step. A bank asking for 20 ends where one asking for
// 16 does, and one asking for 15 elsewhere.
TEST_F(VerletClothTest, ConstraintPassesStopAtSixteen) {
    // Runs one constraint step on a fresh chain and returns the x of particle 4, which the stretch
    // reaches only by spreading from the far end.
    const auto chain = [&](u8 passes) {
        VerletBankWriter writer;
        writer.Global(Still(passes)).Particle({0, 0, 0, 1.0f});
        for (u8 i = 1; i < 9; ++i) {
            // Minimum and maximum are both 1, so each edge is a rigid rod. The cast is needed
            // because i - 1 is an int, which braces refuse to narrow to u8.
            writer.Particle({}).Edge({2, static_cast<u8>(i - 1), i, 0, 1.0f, 1.0f});
        }
        writer.Particle({0, 0, 0, 1.0f}).Edge({2, 8, 9, 0, 1.0f, 1.0f});
        VerletInstance* cloth = Make(writer);
        // ASSERT_NE cannot be used here, since it returns without a value and this lambda returns
        // a float.
        EXPECT_NE(cloth, nullptr);
        if (cloth == nullptr) {
            return 0.0f;
        }
        // Particles 0 to 8 stand at their rest distance, so all the stretch starts in the last
        // edge, 4 long instead of 1. Nine rods of length 1 cannot span 12, so the chain never
        // satisfies all its edges.
        for (u32 i = 0; i < 9; ++i) {
            Place(cloth->m_pParticles[i], static_cast<float>(i), 0.0f, 0.0f);
        }
        Place(cloth->m_pParticles[9], 12.0f, 0.0f, 0.0f);
        cloth->ApplyConstraints();
        return cloth->m_pParticles[4].m_CurrentPositionWS.x;
    };
    const float fifteen = chain(15);
    const float sixteen = chain(16);
    const float twenty = chain(20);
    // Shows that the chain is still moving at the sixteenth pass. Without this, the equality below
    // could mean that it had settled rather than that the passes are capped. Equality can be exact
    // because both runs do the same arithmetic.
    EXPECT_NE(sixteen, fifteen);
    EXPECT_EQ(twenty, sixteen);
}

TEST_F(VerletClothTest, EllipsoidsAndCylindersPushParticlesOut) {
    VerletCollisionDesc sphere;
    sphere.flags = 1;
    sphere.data = {2.0f, 2.0f, 2.0f};
    VerletCollisionDesc cylinder;
    cylinder.flags = 0x0102;  // only the low four bits give the type
    // The first value is the full length along the axis, so the half length is 1; the other two
    // are the radii across it.
    cylinder.data = {2.0f, 1.0f, 1.0f};
    cylinder.rotateDegrees = {0.0f, 0.0f, 90.0f};  // the axis turned from x to -y
    // The second particle field is a bit mask of the shapes that may touch the particle: 1 selects
    // the sphere at index 0, 2 the cylinder at index 1.
    VerletInstance* cloth = Make(VerletBankWriter()
                                     .Global(Still())
                                     .Particle({0, 1, 0, 0.0f})
                                     .Particle({0, 2, 0, 0.0f})
                                     .Particle({0, 2, 0, 0.0f})
                                     .Collision(sphere)
                                     .Collision(cylinder));
    ASSERT_NE(cloth, nullptr);
    // The sphere of radius 2 is centred at x = 10, so the particle at 10.5 leaves along +x and
    // lands at 12.
    cloth->m_pCollisions[0].m_BonePositionWS = At(10.0f, 0.0f, 0.0f);
    Place(cloth->m_pParticles[0], 10.5f, 0.0f, 0.0f);
    // Near the end cap (0.9 of the half length 1) and close to the axis.
    Place(cloth->m_pParticles[1], 0.1f, -0.9f, 0.0f);
    Place(cloth->m_pParticles[2], 5.0f, 0.0f, 0.0f);
    cloth->ApplyConstraints();
    EXPECT_POSITION(cloth->m_pParticles[0].m_CurrentPositionWS, 12.0f, 0.0f, 0.0f);
    EXPECT_EQ(cloth->m_pParticles[0].m_LastCollisionIdx, 0u);
    // The cap at y = -1 is only 0.1 away, yet the particle goes out through the side, from x = 0.1
    // to the radius 1, with its height along the axis kept.
    EXPECT_POSITION(cloth->m_pParticles[1].m_CurrentPositionWS, 1.0f, -0.9f, 0.0f);
    EXPECT_EQ(cloth->m_pParticles[1].m_LastCollisionIdx, 1u);
    EXPECT_EQ(cloth->m_pParticles[2].m_LastCollisionIdx, kNone);
    EXPECT_POSITION(cloth->m_pParticles[2].m_CurrentPositionWS, 5.0f, 0.0f, 0.0f);
}

TEST_F(VerletClothTest, AnEdgeThroughASphereIsPushedOutAtItsNearestPoint) {
    VerletCollisionDesc sphere;
    sphere.flags = 1;
    sphere.data = {1.0f, 1.0f, 1.0f};
    VerletInstance* cloth =
        Make(VerletBankWriter().Global(Still()).Particle({}).Particle({}).Edge({2, 0, 1, 1, 0.0f, 100.0f}).Collision(sphere));
    ASSERT_NE(cloth, nullptr);
    // Both ends lie outside the unit sphere, about 2.06 from its centre, so only the edge itself
    // hits it. Its nearest point (0, 0.5, 0) has to rise by 0.5 to reach the surface, and both
    // ends rise by that amount.
    Place(cloth->m_pParticles[0], -2.0f, 0.5f, 0.0f);
    Place(cloth->m_pParticles[1], 2.0f, 0.5f, 0.0f);
    cloth->ApplyCollisionConstraint(cloth->m_pCollisions[0], 0, false);
    EXPECT_POSITION(cloth->m_pParticles[0].m_CurrentPositionWS, -2.0f, 1.0f, 0.0f);
    EXPECT_POSITION(cloth->m_pParticles[1].m_CurrentPositionWS, 2.0f, 1.0f, 0.0f);
}

TEST_F(VerletClothTest, ARopeOfFiveHangsWithinItsEdgeLimits) {
    VerletGlobalDesc global;
    global.gravity = {0.0f, -9.8f, 0.0f};
    global.drag = 0.98f;
    global.edgeIterations = 16;
    VerletBankWriter writer;
    writer.Global(global).Particle({0, 0, 0, 1.0f});
    for (u8 i = 1; i < 5; ++i) {
        writer.Particle({}).Edge({2, static_cast<u8>(i - 1), i, 0, 0.9f, 1.0f});
    }
    VerletInstance* rope = Make(writer);
    ASSERT_NE(rope, nullptr);
    for (u32 i = 0; i < 5; ++i) {
        Place(rope->m_pParticles[i], static_cast<float>(i), 0.0f, 0.0f);  // held out sideways
    }
    float lowest = 0.0f;
    // 1500 steps of 0.04 make 60 s, time enough for the drag of 0.98 to damp the swing.
    for (int step = 0; step < 1500; ++step) {
        PluginVerlet::SimulateInstance(*rope, Identity(), 0.04f);
        lowest = std::min(lowest, rope->m_pParticles[4].m_CurrentPositionWS.y);
        for (u32 i = 1; i < 5; ++i) {
            const cVector d = rope->m_pParticles[i].m_CurrentPositionWS - rope->m_pParticles[i - 1].m_CurrentPositionWS;
            // The % operator on two vectors is their dot product.
            const float length = std::sqrt(d % d);
            // Checked after every step, the fast part of the swing included. The 0.02 allows for
            // the error that a limited number of passes leaves in the edges.
            ASSERT_GT(length, 0.9f - 0.02f) << "step " << step << " edge " << i;
            ASSERT_LT(length, 1.0f + 0.02f) << "step " << step << " edge " << i;
        }
    }
    // It swung down and came to rest hanging straight below the pinned top.
    EXPECT_LT(lowest, -3.5f);
    EXPECT_POSITION(rope->m_pParticles[0].m_CurrentPositionWS, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(rope->m_pParticles[4].m_CurrentPositionWS.x, 0.0f, 0.05f);
    // Four edges of 0.9 to 1.0 hang between 3.6 and 4 below the top, so -3.5 is reached only by a
    // nearly straight rope.
    EXPECT_LT(rope->m_pParticles[4].m_CurrentPositionWS.y, -3.5f);
}

// Coincident particles, particles on a shape's centre or axis, zero-length edges: the step may leave a
// non-finite position, which the plugin's pass puts back on the bone; nothing faults.
TEST_F(VerletClothTest, DegenerateBanksNeverFaultAndEndFinite) {
    u32 seed = 2024;
    // A small linear congruential generator with a fixed seed, so a failing round can be repeated.
    // The multiplication wraps in u32 by design, and the result comes from the upper half because
    // the low bits of such a generator repeat quickly. The argument must not be 0, as it is a
    // divisor.
    const auto next = [&seed](u32 below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        VerletGlobalDesc global;
        global.gravity = {0.0f, static_cast<float>(next(3)) - 1.0f, 0.0f};
        global.windStrength = static_cast<float>(next(3));
        global.windDirection = {static_cast<float>(next(2)), 0.0f, 0.0f};
        global.octaves = static_cast<u8>(next(3));
        global.edgeIterations = global.angleIterations = global.collisionIterations = static_cast<u8>(1 + next(4));
        VerletBankWriter writer;
        writer.Global(global);
        // At least one particle, which also keeps next(particles) below from dividing by zero.
        const u32 particles = 1 + next(6);
        for (u32 i = 0; i < particles; ++i) {
            // The full mask exposes the particle to every shape in the bank; about one in three is
            // pinned.
            writer.Particle({0, 0xFFFFFFFFu, 0, next(3) == 0 ? 1.0f : 0.0f, 1.0f});
        }
        // The count is drawn once, in the loop's initialiser; drawn in the condition it would
        // change on every turn.
        for (u32 i = 0, n = next(6); i < n; ++i) {
            // Flags run over all six values, 0 to 5. Both ends may be the same particle, and the
            // minimum of 0 or 1 may exceed the maximum of 0 to 2. Braced lists evaluate left to
            // right, so the draws come in the same order on every compiler.
            writer.Edge({static_cast<u16>(next(6)), static_cast<u8>(next(particles)), static_cast<u8>(next(particles)),
                         0xFFFFFFFFu, static_cast<float>(next(2)), static_cast<float>(next(3))});
        }
        for (u32 i = 0, n = next(3); i < n; ++i) {
            // The three indices may coincide, which leaves the angle without a direction to
            // measure. The limit is 60 degrees.
            writer.Angle({0, static_cast<u8>(next(particles)), static_cast<u8>(next(particles)),
                          static_cast<u8>(next(particles)), 0.5f, 0.866f});
        }
        for (u32 i = 0, n = next(4); i < n; ++i) {
            VerletCollisionDesc shape;
            shape.flags = static_cast<u16>(next(4));
            shape.data = {static_cast<float>(next(2)), 1.0f, 1.0f};  // a zero scale too
            writer.Collision(shape);
        }
        VerletInstance* cloth = Make(writer);
        ASSERT_NE(cloth, nullptr);
        // A cylinder that comes from outside the bank. The instance holds only a pointer to it,
        // and it points on to its data, so both locals must stay alive through the steps below.
        VerletCollisionInstance dynamic;
        VerletCollisionData dynamicData;
        dynamicData.m_Flags = 2;
        dynamicData.m_Data = cVector(1.0f, 1.0f, 1.0f, 0.0f);
        dynamic.m_pData = &dynamicData;
        dynamic.m_BonePositionWS = Identity();
        cloth->m_pDynamicCollision = next(2) == 0 ? &dynamic : nullptr;
        for (int step = 0; step < 20; ++step) {
            // Goes through the plugin's pass instead of calling Simulate directly, since it is
            // that pass which puts a non-finite particle back on its bone.
            PluginVerlet::SimulateInstance(*cloth, Identity(), 0.04f);
            for (u32 i = 0; i < cloth->m_pData->m_ParticleCount; ++i) {
                const cVector& p = cloth->m_pParticles[i].m_CurrentPositionWS;
                ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << "particle " << i;
            }
        }
    }
}

}  // namespace
