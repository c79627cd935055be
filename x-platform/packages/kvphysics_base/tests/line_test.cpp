// Line-segment tests of the four primitives: fixed cases, then a randomised comparison with a
// brute-force reference (first parameter where the swept sphere's distance to the rounded shape is 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "kv/collision/LineSegIntersect.h"
#include "kv/collision/PrimitiveVolumes.h"
#include "collision_test_helpers.h"

namespace {

using namespace collision_test;
using namespace kv::collision;
using kv::math::fpu::Dot;
using kv::math::fpu::Magnitude;
using kv::math::fpu::Normalize;
using kv::math::fpu::TransformPoint;
using kv::math::fpu::TransformVector;

// The tables set up here must be in place before a test asks a volume to intersect anything. The
// SolveQuarticRoots test uses plain TEST because it handles only numbers and no volume.
class LineTest : public ::testing::Test {
protected:
    void SetUp() override { InitializeVTables(); }
};

// Expected answers are in the volume's own space. On a miss only the hit flag is compared, so the
// last three fields are left zero or empty.
struct Case {
    const char* what;
    // Held by value: a SphereVolume or BoxVolume is copied into its base, and the shape survives
    // because it is kept in Volume's own data, not in the derived class.
    Volume volume;
    Vector3 start, end;
    float fatness;
    bool hit;
    // Fraction of the way from start to end, so 0 means the segment starts inside and 1 means it
    // touches only at its end.
    float lineParam;
    Vector3 normal;
    // The point on the volume's surface, not the centre of the swept sphere. For the fat ray on
    // the unit sphere the centre stops at y = 10 - 8.5 = 1.5, and taking off the fatness of 0.5
    // gives y = 1.
    Vector3 position;
};

TEST_F(LineTest, FixedCases) {
    // The rounding lies outside the given extents. For the fat cylinder's rim, x = 1.3 is 0.3
    // beyond the core radius of 1, so a rounding of 0.5 is met sqrt(0.25 - 0.09) = 0.4 above the
    // cap, at z = 1.4. That gives (5 - 1.4) / 10 = 0.36 and the normal (0.3, 0, 0.4) / 0.5 = (0.6,
    // 0, 0.8). The box corner miss works the same way: (1.2, 1.2) is 0.28 from the core edge, more
    // than its rounding of 0.2.
    const Case cases[] = {
        // Spheres.
        {"sphere, start inside", SphereVolume(2.0f), {1, 0, 0}, {5, 5, 5}, 0.0f, true, 0.0f, {1, 0, 0}, {1, 0, 0}},
        {"sphere, start at the centre", SphereVolume(2.0f), {0, 0, 0}, {5, 0, 0}, 0.0f, true, 0.0f, {0, 0, 0}, {0, 0, 0}},
        {"sphere, ends on the surface", SphereVolume(1.0f), {-3, 0, 0}, {-1, 0, 0}, 0.0f, true, 1.0f, {-1, 0, 0}, {-1, 0, 0}},
        {"sphere, ends short", SphereVolume(1.0f), {-3, 0, 0}, {-1.001f, 0, 0}, 0.0f, false, 0, {}, {}},
        {"sphere, moving away", SphereVolume(1.0f), {-3, 0, 0}, {-5, 0, 0}, 0.0f, false, 0, {}, {}},
        {"fat ray on a sphere", SphereVolume(1.0f), {0, 10, 0}, {0, 0, 0}, 0.5f, true, 0.85f, {0, 1, 0}, {0, 1, 0}},
        // Capsules (radius 0.5, half height 2).
        {"capsule, down the axis onto the top cap", CapsuleVolume(0.5f, 2.0f), {0, 0, 10}, {0, 0, 0}, 0.25f, true, 0.725f,
         {0, 0, 1}, {0, 0, 2.5f}},
        {"capsule, cap, plane, side", CapsuleVolume(0.5f, 2.0f), {2, 0, 2.6f}, {0, 0, 0}, 0.0f, true, 0.75f, {1, 0, 0},
         {0.5f, 0, 0.65f}},
        {"capsule, up onto the bottom cap", CapsuleVolume(0.5f, 2.0f), {0, 0, -10}, {0, 0, 10}, 0.0f, true, 0.375f,
         {0, 0, -1}, {0, 0, -2.5f}},
        {"capsule, start inside the side", CapsuleVolume(0.5f, 2.0f), {0.25f, 0, 1}, {3, 0, 1}, 0.0f, true, 0.0f,
         {1, 0, 0}, {0.25f, 0, 1}},
        {"capsule, passing beside", CapsuleVolume(0.5f, 2.0f), {1, -5, 0}, {1, 5, 0}, 0.0f, false, 0, {}, {}},
        // Boxes (half extents 1, 1, 1).
        {"box, start at the centre", BoxVolume({1, 1, 1}, 0.2f), {0, 0, 0}, {0, 0, 5}, 0.0f, true, 0.0f, {-1, 0, 0},
         {0, 0, 0}},
        {"box, start inside near +y", BoxVolume({1, 1, 1}, 0.0f), {0.2f, 0.9f, 0}, {5, 5, 5}, 0.0f, true, 0.0f,
         {0, 1, 0}, {0.2f, 0.9f, 0}},
        {"box, sliding along a face within the rounding", BoxVolume({1, 1, 1}, 0.2f), {0, 1.1f, 0}, {0.5f, 1.1f, 0},
         0.0f, true, 0.0f, {0, 1, 0}, {0, 1.1f, 0}},
        {"box, onto a face", BoxVolume({1, 2, 3}, 0.5f), {10, 0, 0}, {0, 0, 0}, 0.25f, true, 0.825f, {1, 0, 0},
         {1.5f, 0, 0}},
        {"box, onto a rounded edge", BoxVolume({1, 1, 1}, 0.5f), {6, 6, 0}, {0, 0, 0}, 0.0f, true,
         (6.0f - 1.0f - 0.5f / std::sqrt(2.0f)) / 6.0f, {0.70710677f, 0.70710677f, 0},
         {1.35355339f, 1.35355339f, 0}},
        {"box, onto a rounded corner", BoxVolume({1, 1, 1}, 0.5f), {6, 6, 6}, {0, 0, 0}, 0.0f, true,
         (6.0f - 1.0f - 0.5f / std::sqrt(3.0f)) / 6.0f, {0.57735027f, 0.57735027f, 0.57735027f},
         {1.28867513f, 1.28867513f, 1.28867513f}},
        {"box, past a rounded corner", BoxVolume({1, 1, 1}, 0.2f), {1.2f, 1.2f, -5}, {1.2f, 1.2f, 5}, 0.0f, false, 0,
         {}, {}},
        // Cylinders (radius 1, half height 1).
        {"fat cylinder, flat cap", CylinderVolume(1.0f, 1.0f, 0.5f), {0.5f, 0, 5}, {0.5f, 0, -5}, 0.0f, true, 0.35f,
         {0, 0, 1}, {0.5f, 0, 1.5f}},
        {"fat cylinder, rim", CylinderVolume(1.0f, 1.0f, 0.5f), {1.3f, 0, 5}, {1.3f, 0, -5}, 0.0f, true, 0.36f,
         {0.6f, 0, 0.8f}, {1.3f, 0, 1.4f}},
        {"fat cylinder, side", CylinderVolume(1.0f, 1.0f, 0.25f), {-5, 0, 0.5f}, {5, 0, 0.5f}, 0.25f, true, 0.35f,
         {-1, 0, 0}, {-1.25f, 0, 0.5f}},
        {"fat ray past the rim", CylinderVolume(1.0f, 1.0f, 0.0f), {1.6f, 0, 5}, {1.6f, 0, -5}, 0.5f, false, 0, {}, {}},
        {"thin cylinder, cap", CylinderVolume(1.0f, 1.0f, 0.0f), {0.5f, 0, 5}, {0.5f, 0, -5}, 0.0f, true, 0.4f,
         {0, 0, 1}, {0.5f, 0, 1}},
        {"thin cylinder, bottom cap", CylinderVolume(1.0f, 1.0f, 0.0f), {0.5f, 0, -5}, {0.5f, 0, 5}, 0.0f, true, 0.4f,
         {0, 0, -1}, {0.5f, 0, -1}},
        {"thin cylinder has no rim", CylinderVolume(1.0f, 1.0f, 0.0f), {1.3f, 0, 5}, {1.3f, 0, -5}, 0.0f, false, 0, {},
         {}},
        {"thin cylinder, side", CylinderVolume(1.0f, 1.0f, 0.0f), {-5, 0, 0.5f}, {5, 0, 0.5f}, 0.0f, true, 0.4f,
         {-1, 0, 0}, {-1, 0, 0.5f}},
        {"thin cylinder, start inside", CylinderVolume(1.0f, 1.0f, 0.0f), {0.5f, 0, 0}, {5, 0, 5}, 0.0f, true, 0.0f,
         {1, 0, 0}, {0.5f, 0, 0}},
    };
    // Each case also runs placed by an owner transform: the answers move with it.
    const float a = 0.6f;
    // A turn of 0.6 radians about z followed by a shift. It keeps lengths, so the expected line
    // parameter and the fatness hold unchanged in both passes.
    const Matrix44Affine owner{{std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, {0, 0, 1}, {3, -2, 1}};
    for (const Case& c : cases) {
        for (const Matrix44Affine* tm : {static_cast<const Matrix44Affine*>(nullptr), &owner}) {
            SCOPED_TRACE(std::string(c.what) + (tm != nullptr ? " (placed)" : ""));
            const Vector3 start = tm != nullptr ? TransformPoint(c.start, *tm) : c.start;
            const Vector3 end = tm != nullptr ? TransformPoint(c.end, *tm) : c.end;
            VolumeLineSegIntersectResult result{};
            // The call returns a count, 1 or 0. This is an ASSERT because the checks below read a
            // result that only a hit fills in meaningfully.
            ASSERT_EQ(c.volume.LineSegIntersect(start, end, tm, result, c.fatness), c.hit ? 1u : 0u);
            if (!c.hit) {
                continue;
            }
            EXPECT_EQ(result.v, &c.volume);
            EXPECT_NEAR(result.lineParam, c.lineParam, 1e-4f);
            // The normal is a direction and only turns with the owner, while the position below is
            // a point and is shifted as well.
            ExpectNear(result.normal, tm != nullptr ? TransformVector(c.normal, *tm) : c.normal);
            ExpectNear(result.position, tm != nullptr ? TransformPoint(c.position, *tm) : c.position);
        }
    }
}

TEST_F(LineTest, CapsuleAndBoxReportTheirRegions) {
    const CapsuleVolume capsule(0.5f, 2.0f);
    VolumeLineSegIntersectResult result{};
    ASSERT_EQ(capsule.LineSegIntersect({0, 0, 10}, {0, 0, 0}, nullptr, result, 0.25f), 1u);
    // x names the region, 1 for the top cap. y and z match the segment along the capsule's axis:
    // it starts at z = 10 and changes by 0 - 10 = -10.
    ExpectNear(result.volParam, {1, -10, 10});
    ASSERT_EQ(capsule.LineSegIntersect({2, 0, 2.6f}, {0, 0, 0}, nullptr, result, 0.0f), 1u);
    // Region 0 is the side. The segment starts above the cap's plane at z = 2 but meets the side
    // at z = 0.65, so the region must come from the hit and not from the start.
    EXPECT_EQ(result.volParam.x, 0.0f);
    EXPECT_EQ(result.volParam.z, 2.6f);

    const BoxVolume box({1, 1, 1}, 0.5f);
    ASSERT_EQ(box.LineSegIntersect({6, 6, 0}, {0, 0, 0}, nullptr, result, 0.0f), 1u);
    // One sign per axis: 1 or -1 where the hit lies beyond that core face, 0 where it lies between
    // the two. Two nonzero entries therefore mean an edge, three a corner and one a face.
    EXPECT_EQ(result.volParam, (Vector3{1, 1, 0}));
    ASSERT_EQ(box.LineSegIntersect({-6, -6, -6}, {0, 0, 0}, nullptr, result, 0.0f), 1u);
    EXPECT_EQ(result.volParam, (Vector3{-1, -1, -1}));
    ASSERT_EQ(box.LineSegIntersect({0, 0, -9}, {0, 0, 0}, nullptr, result, 0.0f), 1u);
    EXPECT_EQ(result.volParam, (Vector3{0, 0, -1}));
}

TEST(SolveQuarticRoots, OnlyRootsWithinTheSegmentAndWithASlopeCount) {
    struct Root {
        const char* what;
        // Coefficients run from the constant term up to x^4. The first row expands (x^2 + 2.5x -
        // 1.5)(x^2 + 1), whose constant is -1.5 and whose x^3 term is 2.5.
        float c[5];
        bool found;
        float x;
    };
    // (x - 0.5)(x + 3)(x^2 + 1), (x - 2)(x - 3)(x^2 + 1), (x + 0.5)(x + 3)(x^2 + 1), x^2 + 1 (flat at 0).
    const Root roots[] = {{"root inside", {-1.5f, 2.5f, -0.5f, 2.5f, 1.0f}, true, 0.5f},
                          {"root beyond the end", {6.0f, -5.0f, 7.0f, -5.0f, 1.0f}, false, 0},
                          {"root before the start", {1.5f, 3.5f, 2.5f, 3.5f, 1.0f}, false, 0},
                          {"flat start", {1.0f, 0.0f, 1.0f, 0.0f, 0.0f}, false, 0}};
    for (const Root& r : roots) {
        float x = 0.0f;
        EXPECT_EQ(SolveQuarticRoots(r.c, x), r.found) << r.what;
        if (r.found) {
            EXPECT_NEAR(x, r.x, 1e-4f) << r.what;
        }
    }
}

// Brute-force reference: the core shape's closest point to a local point.
Vector3 ClosestCorePoint(const Volume& volume, const Vector3& p) {
    // The core is the shape without its rounding. A sphere falls to the default, since its core is
    // just the origin.
    switch (volume.GetType()) {
        case VOLUMETYPECAPSULE:
            return {0, 0, std::clamp(p.z, -volume.capsuleData.hh, volume.capsuleData.hh)};
        case VOLUMETYPEBOX:
            // A point inside the box is clamped to itself, so its distance comes out as exactly 0.
            // SignedDistance relies on this to tell inside from outside.
            return {std::clamp(p.x, -volume.boxData.hx, volume.boxData.hx),
                    std::clamp(p.y, -volume.boxData.hy, volume.boxData.hy),
                    std::clamp(p.z, -volume.boxData.hz, volume.boxData.hz)};
        case VOLUMETYPECYLINDER: {
            const float l = volume.cylinderData.innerRadius;
            const float radial = std::sqrt(p.x * p.x + p.y * p.y);
            // Pulls x and y back to the core radius: (3, 4) with a radius of 2 is 5 from the axis,
            // so the scale 0.4 gives (1.2, 1.6). A point on the axis takes the other branch, which
            // avoids dividing by zero.
            const float scale = radial > l ? l / radial : 1.0f;
            return {p.x * scale, p.y * scale, std::clamp(p.z, -volume.cylinderData.hh, volume.cylinderData.hh)};
        }
        default:
            return {};
    }
}

// Distance to the core shape, negative inside it (by the depth below its nearest surface).
float SignedDistance(const Volume& volume, const Vector3& p) {
    const float outside = Magnitude(p - ClosestCorePoint(volume, p));
    if (outside > 0.0f) {
        return outside;
    }
    // Depth matters for thin shapes, where the sum of radius and fatness is 0. If the inside
    // counted as plain 0, BruteForce would see a deepest gap of 0 for every such hit and mark it
    // as grazing.
    switch (volume.GetType()) {
        case VOLUMETYPEBOX:
            // The nearest face decides: in a unit half-extent box, (0.2, 0.9, 0) is 0.8, 0.1 and 1
            // below the faces, giving -0.1.
            return -std::min({volume.boxData.hx - std::fabs(p.x), volume.boxData.hy - std::fabs(p.y),
                              volume.boxData.hz - std::fabs(p.z)});
        case VOLUMETYPECYLINDER:
            return -std::min(volume.cylinderData.innerRadius - std::sqrt(p.x * p.x + p.y * p.y),
                             volume.cylinderData.hh - std::fabs(p.z));
        // Point and segment cores have no inside, so 0 is exact for spheres and capsules.
        default:
            return 0.0f;
    }
}

struct Reference {
    bool hit;
    bool grazing;  // too close to call either way
    float t;
    Vector3 normal;
    Vector3 position;
};

Reference BruteForce(const Volume& volume, const Vector3& start, const Vector3& end, float fatness) {
    const Matrix44Affine toLocal = kv::math::fpu::InverseOfMatrixWithOrthonormal3x3(volume.transform);
    // A swept sphere touches the rounded shape when its centre is this far from the core, so the
    // sweep becomes a point moving against a thicker shape.
    const float R = volume.radius + fatness;
    const auto local = [&](float t) { return TransformPoint(start + (end - start) * t, toLocal); };
    const auto gap = [&](float t) { return SignedDistance(volume, local(t)) - R; };
    constexpr int kSamples = 2000;
    Reference ref{false, false, 0, {}, {}};
    float deepest = 1e30f;
    int first = -1;
    for (int i = 0; i <= kSamples; ++i) {
        const float g = gap(static_cast<float>(i) / kSamples);
        // The scan runs on after the first contact, because the grazing test needs the smallest
        // gap along the whole segment.
        deepest = std::min(deepest, g);
        if (g <= 0.0f && first < 0) {
            first = i;
        }
    }
    ref.grazing = std::fabs(deepest) < 2e-3f;
    if (first < 0) {
        return ref;
    }
    // The sample before the first contact still had a positive gap, so the surface lies between
    // the two. If the very first sample touches, hi starts at 0 and can only fall, and the caller
    // drops such a case by its t <= 0.
    float lo = static_cast<float>(first - 1) / kSamples, hi = static_cast<float>(first) / kSamples;
    // Each step halves the bracket and keeps hi on the touching side, so the result is a touching
    // parameter down to float precision.
    for (int i = 0; i < 40; ++i) {
        const float mid = 0.5f * (lo + hi);
        (gap(mid) > 0.0f ? lo : hi) = mid;
    }
    ref.hit = true;
    ref.t = hi;
    // The normal from just outside the surface (thin shapes have no distance at the surface itself).
    const Vector3 outside = local(lo - 1e-4f);
    const Vector3 normal = Normalize(outside - ClosestCorePoint(volume, outside));
    ref.normal = TransformVector(normal, volume.transform);
    // Steps back from the swept sphere's centre to the contact point on the volume, as the tested
    // routine reports it.
    ref.position = start + (end - start) * ref.t - ref.normal * fatness;
    return ref;
}

Matrix44Affine RandomPlacement(std::mt19937& random) {
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    Vector3 x = Normalize(Vector3{unit(random), unit(random), unit(random)});
    // A cross product with x is perpendicular to it, so the three axes are orthonormal. BruteForce
    // needs that for the inverse it takes.
    Vector3 y = Normalize(kv::math::fpu::Cross(Vector3{unit(random), unit(random), unit(random)}, x));
    return {x, y, kv::math::fpu::Cross(x, y), {unit(random), unit(random), unit(random)}};
}

struct Shape {
    const char* what;
    int type;        // 0 sphere, 1 capsule, 2 box, 3 cylinder
    bool thin;       // no rounding and no fatness
    bool fatRay;     // a swept sphere instead of a ray
};

TEST_F(LineTest, AgreesWithABruteForceReference) {
    const Shape shapes[] = {{"sphere", 0, false, false},   {"sphere, fat ray", 0, false, true},
                            {"capsule", 1, false, false},  {"capsule, fat ray", 1, false, true},
                            {"thin box", 2, true, false},  {"rounded box", 2, false, false},
                            {"box, fat ray", 2, false, true}, {"thin cylinder", 3, true, false},
                            {"rounded cylinder", 3, false, false}, {"cylinder, fat ray", 3, false, true}};
    // The fixed seed repeats the same cases on every run of a build. One more or one fewer draw
    // anywhere in the loops changes all the cases after it.
    std::mt19937 random(2026);
    std::uniform_real_distribution<float> size(0.3f, 2.0f);
    std::uniform_real_distribution<float> rounding(0.05f, 0.5f);
    // Starts spread widely and ends stay near the volume, which is placed within 1 of the origin
    // on each axis, so many segments reach it from outside.
    std::uniform_real_distribution<float> far(-6.0f, 6.0f);
    std::uniform_real_distribution<float> near(-2.5f, 2.5f);
    for (const Shape& shape : shapes) {
        int hits = 0;
        for (int n = 0; n < 400; ++n) {
            // Fat-ray shapes keep no rounding of their own, so for boxes and cylinders the swept
            // sphere alone supplies the thickness.
            const float r = shape.thin || shape.fatRay ? 0.0f : rounding(random);
            Volume volume(VOLUMETYPENULL, 0.0f);
            switch (shape.type) {
                case 0: volume = SphereVolume(size(random)); break;
                case 1: volume = CapsuleVolume(size(random), size(random)); break;
                case 2: volume = BoxVolume({size(random), size(random), size(random)}, r); break;
                default: volume = CylinderVolume(size(random), size(random), r); break;
            }
            // Set after the switch, since the assignment there replaces the whole volume,
            // transform included. Here the volume's own transform places it and the owner matrix
            // is null, unlike in FixedCases.
            volume.transform = RandomPlacement(random);
            const float fatness = shape.fatRay ? rounding(random) : 0.0f;
            const Vector3 start{far(random), far(random), far(random)};
            const Vector3 end{near(random), near(random), near(random)};
            const Reference ref = BruteForce(volume, start, end, fatness);
            if (ref.grazing || (ref.hit && ref.t <= 0.0f)) {
                continue;  // starts inside or barely touches
            }
            VolumeLineSegIntersectResult result{};
            const u32 got = volume.LineSegIntersect(start, end, nullptr, result, fatness);
            SCOPED_TRACE(::testing::Message() << shape.what << " case " << n);
            ASSERT_EQ(got, ref.hit ? 1u : 0u);
            if (!ref.hit) {
                continue;
            }
            ++hits;
            const float length = Magnitude(end - start);
            // An error in distance becomes an error in parameter when divided by the length, so
            // short segments get more room: 0.003 from length 1 upwards, 0.005 at length 0.5.
            EXPECT_NEAR(result.lineParam, ref.t, 2e-3f / std::min(length, 1.0f) + 1e-3f);
            // A cosine of 0.995 allows about 5.7 degrees, as the reference normal is taken
            // slightly before the contact.
            EXPECT_GT(Dot(result.normal, ref.normal), 0.995f);
            ExpectNear(result.position, ref.position, 2e-2f);
        }
        // Skipped cases and agreed misses pass silently, so this makes sure that enough real hits
        // were compared for each shape.
        EXPECT_GT(hits, 60) << shape.what;
    }
}

}  // namespace
