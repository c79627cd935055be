// Rigid bodies, the engine's quaternion conversions and the contact record.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "collision_test_helpers.h"
#include "kv/physics/Contact.h"
#include "kv/physics/Simulation.h"
#include "physics_test_helpers.h"

namespace {

using namespace kv::physics;
namespace fpu = kv::math::fpu;
using collision_test::ExpectNear;

// Checks rigid body poses, the world-space inertia derived from them, and the contact record built
// from two bodies. Poses go in as a matrix or as a quaternion with a position and must come back
// as the same axes, and the expected inertia is summed directly from the definition. The contact
// tests read velocities, inverse masses and inertia out of the bodies, so each body needs its
// transform and velocities before a contact is generated from it. A final test covers a few of the
// matrix, mask and square root helpers. Random inputs use fixed seeds, so a failure can be
// repeated.
void ExpectRotationNear(const Matrix44Affine& a, const Matrix44Affine& b, float tolerance) {
    // Row 3 is the translation, so this compares positions as well as axes.
    for (u32 i = 0; i < 4; ++i) {
        ExpectNear(a[i], b[i], tolerance);
    }
}

TEST(RigidBodyPose, QuaternionFromIdentityAndHalfTurn) {
    RigidBody body;
    body.SetTransform(fpu::GetMatrix44Affine_Identity());
    const Quaternion identity = body.mQuat.GetQuaternion();
    // The scalar part w comes last, so the identity is (0, 0, 0, 1).
    EXPECT_EQ(identity, (Quaternion{0, 0, 0, 1}));
    // A half turn about x: trace -1, so the x branch.
    body.SetTransform(Matrix44Affine{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {4, 5, 6}});
    const Quaternion q = body.mQuat.GetQuaternion();
    EXPECT_FLOAT_EQ(q.x, 1.0f);
    EXPECT_FLOAT_EQ(q.y, 0.0f);
    EXPECT_FLOAT_EQ(q.z, 0.0f);
    EXPECT_FLOAT_EQ(q.w, 0.0f);
    EXPECT_EQ(body.GetPosition(), (Vector3{4, 5, 6}));

    // Half turns about y and z take the y and z branches.
    const Quaternion qy = fpu::QuaternionFromMatrix44Affine({{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {}}, 0.0f);
    // The trace is -1 for both of these turns, as for the one about x, so the largest diagonal
    // entry has to decide the branch. Here that is z.
    const Quaternion qz = fpu::QuaternionFromMatrix44Affine({{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {}}, 0.0f);
    EXPECT_EQ(qy, (Quaternion{0, 1, 0, 0}));
    EXPECT_EQ(qz, (Quaternion{0, 0, 1, 0}));
}

TEST(RigidBodyPose, MatrixQuaternionMatrixRoundTrip) {
    std::mt19937 random(11);
    for (int i = 0; i < 200; ++i) {
        const Matrix44Affine m = collision_test::RandomRigid(random);
        const fpu::QuatPos qp = fpu::QuatPosFromMatrix44Affine(m);
        // Checked apart from the round trip, because a quaternion of the wrong length would give
        // scaled axes.
        EXPECT_NEAR(qp.quat.x * qp.quat.x + qp.quat.y * qp.quat.y + qp.quat.z * qp.quat.z + qp.quat.w * qp.quat.w, 1.0f,
                    1e-4f);
        ExpectRotationNear(fpu::Matrix44AffineFromQuatPos(qp.quat, qp.pos), m, 1e-4f);
        // The body's quaternion form writes the same axes back.
        RigidBody body;
        // This goes through the overload that takes a quaternion and a position, whereas the tests
        // around it set the pose from a matrix.
        body.SetTransform(qp.quat, qp.pos);
        ExpectRotationNear(body.GetTransform(), m, 1e-4f);
    }
    // A quarter turn about z in the row convention: x maps to y, so the quaternion is (0, 0, s, s).
    const Matrix44Affine quarter{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {}};
    const Quaternion q = fpu::QuaternionFromMatrix44Affine(quarter, 0.0f);
    // Half of the 90 degree turn is 45 degrees, whose sine and cosine are both the square root of
    // 0.5, about 0.7071.
    EXPECT_NEAR(q.z, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-6f);
}

TEST(RigidBodyPose, InertiaUpdateMatchesRotatedTensor) {
    std::mt19937 random(3);
    Inertia inertia;
    // The inverse tensor is stored as its three diagonal entries in the body's own axes. They all
    // differ, so an exchange of axes would show in the result.
    inertia.mInvTens.SetVector3({0.5f, 2.0f, 3.0f});
    inertia.mInvMass = 0.25f;
    RigidBody body;
    // The Inertia has to be attached before SetTransform, since the world-space tensor depends on
    // both the pose and these values.
    body.mInertia = &inertia;
    for (int trial = 0; trial < 20; ++trial) {
        const Matrix44Affine m = collision_test::RandomRigid(random);
        body.SetTransform(m);
        // W = RT D R with R's rows the axes, computed directly.
        const Matrix33 W = body.GetWorldSpaceInverseInertia();
        const float d[3] = {0.5f, 2.0f, 3.0f};
        for (u32 i = 0; i < 3; ++i) {
            for (u32 j = 0; j < 3; ++j) {
                float expected = 0.0f;
                for (u32 k = 0; k < 3; ++k) {
                    // Row k of the pose is the body's axis k in world space, and it is weighted by
                    // d[k]. For a quarter turn about z with rows (0,1,0), (-1,0,0), (0,0,1),
                    // W[0][0] becomes d[1] = 2 and W[1][1] becomes d[0] = 0.5.
                    expected += m[k][i] * d[k] * m[k][j];
                }
                EXPECT_NEAR(W[i][j], expected, 1e-4f);
            }
        }
        // The test never sets a mass on the body itself, so this value can only come from the
        // attached Inertia.
        EXPECT_EQ(body.GetInverseMass(), 0.25f);
    }
}

TEST(RigidBodyPose, SetPositionAndStaticTransformKeepTheWords) {
    PhysicsPool pool(3);
    Simulation* sim = pool.sim;
    RigidBody* a = sim->AddRigidBody(fpu::GetMatrix44Affine_Identity(), &pool.inertia, ACTIVE_BODY);
    RigidBody* b = sim->AddRigidBody(fpu::GetMatrix44Affine_Identity(), &pool.inertia, ACTIVE_BODY);
    ASSERT_NE(b, nullptr);
    b->SetTag(77);
    // Read before the pose changes, so that the checks below compare with what AddRigidBody and
    // SetTag left in the body.
    const u32 id = b->GetId(), next = b->GetNextIndex(), prev = b->GetPrevIndex();
    b->SetPosition({9, 8, 7});
    b->SetTransform(collision_test::TurnZ(30, {1, 2, 3}));
    EXPECT_EQ(b->GetId(), id);
    EXPECT_EQ(b->GetNextIndex(), next);
    EXPECT_EQ(b->GetPrevIndex(), prev);
    EXPECT_EQ(b->GetSimulation(), sim);
    EXPECT_EQ(b->GetTag(), 77u);
    EXPECT_EQ(b->GetState(), ACTIVE_BODY);
    (void)a;

    // A static body has no Inertia: its packed inertia stays zero whatever the pose.
    RigidBody* s = sim->AddRigidBody(fpu::GetMatrix44Affine_Identity(), &pool.inertia, STATIC_BODY);
    ASSERT_NE(s, nullptr);
    s->SetTransform(collision_test::TurnZ(45, {1, 0, 0}));
    // The body was added with pool.inertia, but for STATIC_BODY that has no effect: the inverse
    // mass is 0, and both packed inertia vectors are still zero after the turn.
    EXPECT_EQ(s->GetInverseMass(), 0.0f);
    EXPECT_EQ(s->mIfullAndInverseMass.GetVector3(), Vector3{});
    EXPECT_EQ(s->mIspltAndBodyState.GetVector3(), Vector3{});
    EXPECT_EQ(s->GetState(), STATIC_BODY);
}

TEST(ContactRecord, PackingGenerationAndMassBiasing) {
    PhysicsPool pool(2);
    // Three different values together with a turned body make the first two axes mix, so an entry
    // read from the wrong place in the matrix does not pass unnoticed.
    pool.inertia.mInvTens.SetVector3({1, 2, 4});
    pool.inertia.mInvMass = 0.5f;
    RigidBody* a = pool.sim->AddRigidBody(collision_test::TurnZ(30), &pool.inertia, ACTIVE_BODY);
    RigidBody* b = pool.sim->AddRigidBody(collision_test::At({0, 2, 0}), nullptr, STATIC_BODY);
    ASSERT_NE(b, nullptr);
    a->SetLinearVelocity({1, 0, 0});
    a->SetAngularVelocity({0, 0, 1});

    Contact c;
    c.GenerateFromCollision(a, b, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, 0.6f, 0.5f, 0.2f, 3, 0, 0);
    // A's point moves at v + w x r = (1, 0, 0) + (0, 0, 1) x (0, 1, 0) = (0, 0, 0); B is still.
    ExpectNear(c.mVelocity, {0, 0, 0});
    const Matrix33 W = a->GetWorldSpaceInverseInertia();
    // The inverse inertia is symmetric, so six numbers are enough. The first vector takes row 0,
    // and the second takes W[2][2], W[1][1] and W[1][2], in that order.
    ExpectNear(c.mBodyAIfull, {W[0][0], W[0][1], W[0][2]});
    ExpectNear(c.mBodyAIsplt, {W[2][2], W[1][1], W[1][2]});
    EXPECT_EQ(c.mBodyAInvm, 0.5f);
    EXPECT_EQ(c.mBodyBInvm, 0.0f);
    EXPECT_EQ(c.mTag, 3u);
    EXPECT_EQ(c.mRes, 0.2f);

    // Doubling A's inverse mass doubles its inertia terms; B stays immovable.
    const Vector3 full = c.mBodyAIfull, split = c.mBodyAIsplt;
    // A goes from 0.5 to 1, a ratio of 2, and its inertia terms are scaled by the same ratio. B's
    // old inverse mass is 0, which gives no ratio to scale by, so the 5 has no effect.
    c.SetContactInverseMasses(1.0f, 5.0f);
    EXPECT_EQ(c.mBodyAInvm, 1.0f);
    ExpectNear(c.mBodyAIfull, full * 2.0f);
    ExpectNear(c.mBodyAIsplt, split * 2.0f);
    EXPECT_EQ(c.mBodyBInvm, 0.0f);
    EXPECT_EQ(c.mBodyBIfull, Vector3{});

    // Small whole numbers make the packing easy to follow: row 0 is kept as (1, 2, 3), and the
    // rest becomes 9, 5, 6 from the two remaining diagonal entries and the entry at [1][2].
    c.SetInverseInertiaBodyB(Matrix33{{1, 2, 3}, {2, 5, 6}, {3, 6, 9}});
    EXPECT_EQ(c.mBodyBIfull, (Vector3{1, 2, 3}));
    EXPECT_EQ(c.mBodyBIsplt, (Vector3{9, 5, 6}));
}

// Every field of two contacts, bit for bit.
void ExpectSameBits(const Contact& a, const Contact& b, const char* what) {
    SCOPED_TRACE(what);
    // Comparing bits is stricter than comparing floats, since 0 and -0 count as different. It also
    // lets identical NaN patterns match, where == would fail.
    const auto same = [](const Vector3& u, const Vector3& v) {
        return std::bit_cast<u32>(u.x) == std::bit_cast<u32>(v.x) && std::bit_cast<u32>(u.y) == std::bit_cast<u32>(v.y) &&
               std::bit_cast<u32>(u.z) == std::bit_cast<u32>(v.z);
    };
    const auto bits = [](float f) { return std::bit_cast<u32>(f); };
    EXPECT_TRUE(same(a.mPositionOnA, b.mPositionOnA) && same(a.mPositionOnB, b.mPositionOnB) && same(a.mNormal, b.mNormal) &&
                same(a.mVelocity, b.mVelocity));
    EXPECT_EQ(a.mBodyA, b.mBodyA);
    EXPECT_EQ(a.mBodyB, b.mBodyB);
    EXPECT_EQ(bits(a.mRes), bits(b.mRes));
    EXPECT_EQ(bits(a.mMus), bits(b.mMus));
    EXPECT_EQ(bits(a.mMud), bits(b.mMud));
    EXPECT_EQ(a.mTag, b.mTag);
    EXPECT_EQ(a.mTagA, b.mTagA);
    EXPECT_EQ(a.mTagB, b.mTagB);
    EXPECT_TRUE(same(a.mBodyAIfull, b.mBodyAIfull) && same(a.mBodyAIsplt, b.mBodyAIsplt));
    EXPECT_TRUE(same(a.mBodyBIfull, b.mBodyBIfull) && same(a.mBodyBIsplt, b.mBodyBIsplt));
    EXPECT_EQ(bits(a.mBodyAInvm), bits(b.mBodyAInvm));
    EXPECT_EQ(bits(a.mBodyBInvm), bits(b.mBodyBInvm));
}

// The biased generation in one go against generation, rescale and friction one after another: turned
// bodies of masses whose ratio products round (0.3 x 0.85 / 0.3 is not 0.85), static and moving B, and
// the ratios the block-tower game sets.
TEST(ContactRecord, BiasedGenerationGivesTheBitsOfGenerationThenRescale) {
    std::mt19937 rng(41);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // These values are assigned to mInvMass, so they are inverse masses: 7.1 is the lightest body
    // here and 0.3 the heaviest.
    const float masses[] = {1.0f, 0.3f, 0.5f, 7.1f, 1.0f / 3.0f};
    const float ratios[] = {1.0f, 0.85f, 1.0f / 0.85f, 2.0f, 0.37f};
    PhysicsPool pool(64);
    // The bodies are given pointers to these elements. A fixed array keeps the addresses stable,
    // which a vector growing inside the loop would not.
    std::array<Inertia, std::size(masses)> inertias;
    std::vector<RigidBody*> bodies;
    for (u32 i = 0; i < inertias.size(); ++i) {
        inertias[i].mInvMass = masses[i];
        inertias[i].mInvTens.SetVector3({0.2f + std::fabs(unit(rng)), 0.7f + std::fabs(unit(rng)), 1.3f * masses[i]});
        // The angles are 11, 108, 205, 302 and 399, so no body is aligned with the world axes and
        // the off-diagonal inertia terms take part.
        Matrix44Affine m = collision_test::TurnZ(97.0f * static_cast<float>(i) + 11.0f, {unit(rng), unit(rng), unit(rng)});
        bodies.push_back(pool.sim->AddRigidBody(m, &inertias[i], ACTIVE_BODY));
        ASSERT_NE(bodies.back(), nullptr);
        bodies.back()->SetLinearVelocity({unit(rng), unit(rng), unit(rng)});
        bodies.back()->SetAngularVelocity({unit(rng), unit(rng), unit(rng)});
    }
    bodies.push_back(pool.sim->AddRigidBody(collision_test::At({0, -1, 0}), nullptr, STATIC_BODY));
    ASSERT_NE(bodies.back(), nullptr);
    // Covers every ordered pair of the six bodies, including the static one as A and a body paired
    // with itself. With five ratios that makes 180 contacts.
    for (RigidBody* a : bodies) {
        for (RigidBody* b : bodies) {
            for (float r : ratios) {
                const Vector3 pA{unit(rng), unit(rng), unit(rng)}, pB{unit(rng), unit(rng), unit(rng)};
                // The y component is 1 before normalising, so the vector cannot have zero length.
                const Vector3 n = fpu::Normalize(Vector3{unit(rng), 1.0f, unit(rng)});
                const float mus = std::fabs(unit(rng)), mud = std::fabs(unit(rng)), res = std::fabs(unit(rng));
                Contact steps;
                steps.GenerateFromCollision(a, b, pA, pB, n, mus, mud, res, 9, 0, 0);
                // Has to follow the generation, because it rescales the inertia terms already
                // stored in the contact. Only A's inverse mass is multiplied by r, while B is
                // given its own value again.
                steps.SetContactInverseMasses(r * a->GetInverseMass(), b->GetInverseMass());
                // The same rounded reciprocal goes to both routes. Dividing the friction by r
                // could round differently from multiplying by 1 / r, and the comparison allows no
                // difference in the last bit.
                const float inverse = 1.0f / r;
                steps.SetFriction(mus * inverse, mud * inverse);
                Contact once;
                once.GenerateBiased(a, b, pA, pB, n, mus, mud, res, 9, r, inverse);
                ExpectSameBits(once, steps, "biased");
            }
        }
    }
}

TEST(EngineMaths, AffineInverseAndSelect) {
    // The rows include scale and shear, so transposing the axes would not invert them. The
    // determinant is 2 * (1 * 3 - 1 * 0) = 6, and it is handed back through the second argument.
    const Matrix44Affine m{{2, 0, 0}, {0, 1, 1}, {0, 0, 3}, {1, 2, 3}};
    float det = 0.0f;
    const Matrix44Affine inv = fpu::Inverse(m, det);
    EXPECT_FLOAT_EQ(det, 6.0f);
    ExpectRotationNear(fpu::Mult(m, inv), fpu::GetMatrix44Affine_Identity(), 1e-5f);
    // Both zeros count as a set mask: -0 picks the first value, and negating a mask of +0 picks
    // the second. The sign bit alone is therefore not what decides.
    EXPECT_EQ(fpu::Select(fpu::MaskScalar{-0.0f}, 1.0f, 2.0f), 1.0f);
    EXPECT_EQ(fpu::Select(fpu::Not(fpu::MaskScalar{0.0f}), 1.0f, 2.0f), 2.0f);
    EXPECT_EQ(fpu::detail::Sqrt(9.0f), 3.0f);
    // Equal matrices pass with a tolerance of 0, so the limit itself is accepted. The change below
    // touches only the translation row, which shows that the position is compared too.
    EXPECT_TRUE(fpu::IsSimilar(m, m, 0.0f));
    Matrix44Affine n = m;
    n.wAxis.z += 0.01f;
    EXPECT_FALSE(fpu::IsSimilar(m, n, 0.001f));
}

}  // namespace
