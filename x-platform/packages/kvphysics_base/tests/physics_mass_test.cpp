// Mass properties: primitive formulas, integrals over mapped arrays, principal axes, and the fallbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "collision_test_helpers.h"
#include "kv/collision/Aggregate.h"
#include "kv/collision/PrimitiveVolumes.h"
#include "kv/physics/MassProperties.h"

namespace {

using namespace kv::physics;
using kv::collision::AggregateVolume;
using kv::collision::BoxVolume;
using kv::collision::CapsuleVolume;
using kv::collision::SimpleMappedArray;
using kv::collision::SphereVolume;
using kv::collision::Volume;
namespace fpu = kv::math::fpu;

constexpr float kPi = std::numbers::pi_v<float>;

class MassProperties : public ::testing::Test {
protected:
    void SetUp() override { kv::collision::InitializeVTables(); }

    void* Get(const kv::ResourceDescriptor& d) {
        m_blocks.emplace_back(new (std::align_val_t{16}) unsigned char[d.GetMemoryResourceDescriptor().GetSize() + 16]);
        return m_blocks.back().get();
    }
    // A mapped array of the volumes, wrapped in an aggregate volume at the origin.
    Volume* Array(const std::vector<Volume>& volumes) {
        const u32 n = static_cast<u32>(volumes.size());
        SimpleMappedArray* array = SimpleMappedArray::Initialize(
            kv::Resource(Get(SimpleMappedArray::GetResourceDescriptor(n, &SimpleMappedArray::sm_vTable,
                                                                      sizeof(SimpleMappedArray)))),
            n, &SimpleMappedArray::sm_vTable, sizeof(SimpleMappedArray));
        std::copy(volumes.begin(), volumes.end(), array->m_volumes);
        return AggregateVolume::Initialize(kv::Resource(Get(AggregateVolume::GetResourceDescriptor(array))), array);
    }
    PartDefinition Definition(const Volume* volume) {
        PartDefinition definition;
        PartDefinition::Initialize(kv::Resource(&definition), volume);
        return definition;
    }

    struct Deleter {
        void operator()(unsigned char* p) const { ::operator delete[](p, std::align_val_t{16}); }
    };
    std::vector<std::unique_ptr<unsigned char[], Deleter>> m_blocks;
};

void ExpectInvTens(const PartDefinition& d, const Vector3& moments) {
    collision_test::ExpectNear(d.m_inertia.mInvTens.GetVector3(), {1 / moments.x, 1 / moments.y, 1 / moments.z}, 1e-3f);
}

TEST_F(MassProperties, PrimitiveTable) {
    struct Case {
        const char* name;
        Volume volume;
        float mass;
        float volumeExpected;
        Vector3 momentsPerMass;
    };
    const float h = 2.0f, rc = 0.05f * h;  // the capsule's radius is raised to 0.05 of its half height
    const float capsuleSide = (h * h * h + 4 * rc * h * h + 0.75f * h * rc * rc + 1.6f * rc * rc * rc) / (3 * h + 4 * rc);
    const Case cases[] = {
        {"sphere", SphereVolume(1.0f), 1.0f, 4.18879f, {0.4f, 0.4f, 0.4f}},
        {"cube", BoxVolume({1, 1, 1}, 0.0f), 1.0f, 8.0f, {2.0f / 3, 2.0f / 3, 2.0f / 3}},
        // z half extent raised to 0.05: moments (1 + 0.0025)/3 about x and y, 2/3 about z.
        {"flat box", BoxVolume({1, 1, 0}, 0.0f), 1.0f, 0.4f, {1.0025f / 3, 1.0025f / 3, 2.0f / 3}},
        {"thin capsule", CapsuleVolume(0.001f, h), 1.0f, kPi * rc * rc * (2 * h + 4 * rc / 3),
         {capsuleSide, capsuleSide, 0.4f * rc * rc}},
        // Rounded unit cube of fatness 0.5: slabs, quarter cylinders and corners.
        {"fat box", BoxVolume({1, 1, 1}, 0.5f), 1.0f,
         8 + 8 * 0.5f * 3 + 2 * kPi * 0.25f * 3 + 4.0f / 3 * kPi * 0.125f,
         {(2 + 2) / 3.0f + 0.125f, (2 + 2) / 3.0f + 0.125f, (2 + 2) / 3.0f + 0.125f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PartDefinition d = Definition(&c.volume);
        float volume = 0.0f;
        EXPECT_TRUE(ComputeMassProperties(d, c.mass, 1.0f, &volume));
        EXPECT_NEAR(volume, c.volumeExpected, 1e-4f * c.volumeExpected);
        ExpectInvTens(d, c.momentsPerMass * c.mass);
        EXPECT_FLOAT_EQ(d.m_inertia.mInvMass, 1.0f / c.mass);
        EXPECT_EQ(d.m_hasInverseBodyLTM, 0u);
        EXPECT_NEAR(d.m_inertia.mSpherical, std::max({c.momentsPerMass.x, c.momentsPerMass.y, c.momentsPerMass.z}), 1e-5f);
    }
}

TEST_F(MassProperties, MassFromDensityAndOffsetPrimitive) {
    SphereVolume sphere(1.0f);
    PartDefinition d = Definition(&sphere);
    EXPECT_TRUE(ComputeMassProperties(d, 0.0f, 2.0f, nullptr));
    EXPECT_NEAR(1.0f / d.m_inertia.mInvMass, 8.37758f, 1e-4f);
    ExpectInvTens(d, Vector3{0.4f, 0.4f, 0.4f} * 8.37758f);

    // A primitive away from the part origin: the body frame is its own matrix.
    sphere.transform = collision_test::At({0, 3, 0});
    EXPECT_TRUE(ComputeMassProperties(d, 1.0f, 1.0f, nullptr));
    ASSERT_EQ(d.m_hasInverseBodyLTM, 1u);
    collision_test::ExpectNear(d.m_inverseBodyLTM.wAxis, {0, -3, 0});
}

TEST_F(MassProperties, TwoSphereMappedArray) {
    SphereVolume a(1.0f), b(1.0f);
    a.transform = collision_test::At({2, 0, 0});
    b.transform = collision_test::At({-2, 0, 0});
    Volume* array = Array({a, b});
    PartDefinition d = Definition(array);
    float volume = 0.0f;
    EXPECT_TRUE(ComputeMassProperties(d, 1.0f, 1.0f, &volume));
    EXPECT_NEAR(volume, 8.37758f, 1e-4f);
    ExpectInvTens(d, {0.4f, 4.4f, 4.4f});
    EXPECT_EQ(d.m_hasInverseBodyLTM, 0u);  // centroid at the origin, axes the frame's
}

// A box of half extents (1, 2, 3) turned by a rotation with no symmetry, inside a mapped array so that it
// goes through the integral and the Jacobi sweeps. Its principal axes are the box's own axes and its
// moments per unit mass (4 + 9)/3, (9 + 1)/3 and (1 + 4)/3 about them.
TEST_F(MassProperties, RotatedBoxAxesPairWithTheirMoments) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        BoxVolume box({1, 2, 3}, 0.0f);
        box.transform = collision_test::RandomRigid(random);
        Volume* array = Array({box});
        PartDefinition d = Definition(array);
        float volume = 0.0f;
        ASSERT_TRUE(ComputeMassProperties(d, 1.0f, 1.0f, &volume));
        EXPECT_NEAR(volume, 48.0f, 1e-3f);
        ASSERT_EQ(d.m_hasInverseBodyLTM, 1u);
        // The principal frame is the inverse of the stored part-to-body matrix.
        const Matrix44Affine frame = fpu::InverseOfMatrixWithOrthonormal3x3(d.m_inverseBodyLTM);
        collision_test::ExpectNear(frame.wAxis, box.transform.wAxis, 1e-3f);
        const Vector3 invTens = d.m_inertia.mInvTens.GetVector3();
        const float boxMoments[3] = {13.0f / 3, 10.0f / 3, 5.0f / 3};
        for (u32 i = 0; i < 3; ++i) {
            // Row i of the frame is one of the box's axes, and moment i is the moment about that axis.
            u32 axis = 3;
            for (u32 k = 0; k < 3; ++k) {
                if (std::fabs(std::fabs(fpu::Dot(frame[i], box.transform[k])) - 1.0f) < 1e-3f) {
                    axis = k;
                }
            }
            ASSERT_LT(axis, 3u) << "row " << i << " is not a principal axis";
            EXPECT_NEAR(1.0f / invTens[i], boxMoments[axis], 1e-3f) << "row " << i;
        }
    }
}

TEST_F(MassProperties, FallbacksStayFinite) {
    // A mapped array whose only member has no integral.
    Volume nothing(kv::collision::VOLUMETYPENULL, 0.0f);
    Volume* array = Array({nothing});
    PartDefinition d = Definition(array);
    float volume = 0.0f;
    EXPECT_FALSE(ComputeMassProperties(d, 2.0f, 1.0f, &volume));
    EXPECT_EQ(volume, 1.0f);
    ExpectInvTens(d, Vector3{1.0f / 6, 1.0f / 6, 1.0f / 6} * 2.0f);
    EXPECT_EQ(d.m_hasInverseBodyLTM, 0u);

    // No volume at all: the unit cube scaled by the mass.
    PartDefinition none = Definition(nullptr);
    EXPECT_FALSE(ComputeMassProperties(none, 3.0f, 1.0f, nullptr));
    EXPECT_FLOAT_EQ(none.m_inertia.mInvMass, 1.0f / 3);

    // Neither a mass nor a density.
    SphereVolume sphere(1.0f);
    PartDefinition zero = Definition(&sphere);
    EXPECT_FALSE(ComputeMassProperties(zero, 0.0f, 0.0f, nullptr));
    EXPECT_EQ(zero.m_inertia.mInvMass, 1.0f);
    ExpectInvTens(zero, {0.4f, 0.4f, 0.4f});
    EXPECT_TRUE(std::isfinite(zero.m_inertia.mSpherical));
}

TEST_F(MassProperties, IntegralAndJacobiPieces) {
    // Moving a centred unit-volume integral by (1, 2, 3) puts the first moments there and adds the
    // parallel-axis terms to the second moments.
    Matrix44 J;
    ConstructIntegral(J, {1, 1, 1}, 2.0f);
    EXPECT_FLOAT_EQ(J[0][0], 1.0f);
    const Matrix44Affine move = collision_test::At({1, 2, 3});
    TransformIntegral(J, &move);
    EXPECT_FLOAT_EQ(J[3][0], 2.0f);
    EXPECT_FLOAT_EQ(J[3][2], 6.0f);
    EXPECT_FLOAT_EQ(J[0][1], 4.0f);
    EXPECT_FLOAT_EQ(J[2][2], 1.0f + 18.0f);
    TransformIntegral(J, nullptr);
    EXPECT_FLOAT_EQ(J[2][2], 19.0f);

    float s = 0, c = 0;
    DiagonalizeSymmetric22(2.0f, 2.0f, 0.0f, s, c);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(c, 1.0f);
    // Equal diagonal, off-diagonal 1: a 45 degree turn.
    DiagonalizeSymmetric22(2.0f, 2.0f, 1.0f, s, c);
    EXPECT_NEAR(s, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(c, std::sqrt(0.5f), 1e-6f);

    Matrix33 M{{2, 1, 0}, {1, 2, 0}, {0, 0, 5}};
    const Matrix33 M0 = M;
    Matrix33 R;
    EXPECT_GE(DiagonalizeSymmetric33(M, R, 10, 1e-12f), 1u);
    for (u32 i = 0; i < 3; ++i) {
        // Row i of R is an eigenvector of the original with eigenvalue M[i][i].
        const Vector3 r = R[i];
        const Vector3 m0r{fpu::Dot(M0[0], r), fpu::Dot(M0[1], r), fpu::Dot(M0[2], r)};
        collision_test::ExpectNear(m0r, r * M[i][i], 1e-4f);
    }
}

}  // namespace
