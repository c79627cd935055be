// Triangle contact classification and filters, and the triangle-sphere query.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Zeph/Collision/TriangleFilters.h"

namespace {

using namespace Zeph::Collision;
using kv::math::fpu::Normalize;

// The edges are e0 = v1 - v0 = (1, 0, 0), e1 = v2 - v1 = (-1, 1, 0) and e2 = v0 - v2 = (0, -1, 0).
// The expected masks, normals and distances in the fixed cases are worked out from these, so
// moving a vertex means working them out again.
const Vector3 kV0{0, 0, 0}, kV1{1, 0, 0}, kV2{0, 1, 0};  // face normal +z
// Masks carry truth in their sign: positive is true and negative is false.
constexpr float T = 1.0f, F = -1.0f;

// One lane per vertex when the mask is a feature: three true lanes are the face, two are the edge
// between those vertices, one is a corner.
Mask3 M(float x, float y, float z) { return {x, y, z}; }

TEST(CollisionMath, ScalarHelpers) {
    EXPECT_EQ(math::ClampMagnitude(5, 2), 2);
    EXPECT_EQ(math::ClampMagnitude(-5, 2), -2);
    EXPECT_EQ(math::ClampMagnitude(1.5f, 2), 1.5f);
    EXPECT_EQ(math::ClampMagnitude(2, 2), 2);
    struct Case {
        const char* what;
        MaskScalar mask;
        bool expected;
    };
    // Rows at equality pin the strict comparisons: 1 > 1 and |2| < |-2| are both false, and the
    // interval includes 0 but not its end. In the dot squared row the dot is -2, so its square 4
    // passes the limit of 3 although the dot itself is negative.
    const Case cases[] = {
        {"2 > 1", math::TestGreaterThan(2, 1), true},      {"1 > 1", math::TestGreaterThan(1, 1), false},
        {"-0.5 < 0", math::TestNegative(-0.5f), true},     {"0 not negative", math::TestNegative(0), false},
        {"0 in [0, 1)", math::TestInZeroInterval(0, 1), true},
        {"1 not in [0, 1)", math::TestInZeroInterval(1, 1), false},
        {"-0.1 not in [0, 1)", math::TestInZeroInterval(-0.1f, 1), false},
        {"|-1| < |-2|", math::TestMagnitudeLessThan(-1, -2), true},
        {"|2| < |-2|", math::TestMagnitudeLessThan(2, -2), false},
        {"dot negative", math::TestDotNegative({1, 0, 0}, {-1, 1, 0}), true},
        {"dot squared 4 > 3", math::TestDotSquaredGreaterThan({2, 0, 0}, {-1, 0, 0}, 3), true},
        {"and", math::And(MaskScalar{1}, MaskScalar{-1}), false},              {"or", math::Or(MaskScalar{-1}, MaskScalar{-1}, MaskScalar{1}), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(math::GetBool(c.mask), c.expected) << c.what;
        // The sign alone is not enough: the tests below compare lanes with T and F by equality, so
        // the magnitude must be exactly 1.
        EXPECT_EQ(std::fabs(c.mask.mS), 1.0f) << c.what;
    }
    EXPECT_EQ(math::NegAbs(3), -3);
    // Negative zero compares equal to zero, so only the sign bit shows that the result still reads
    // as negative.
    EXPECT_TRUE(std::signbit(math::NegAbs(0)));
    EXPECT_EQ(math::NegateIfNegative_Positive(-1, 2), -2);
    // Zero counts as not negative, so the 2 keeps its sign.
    EXPECT_EQ(math::NegateIfNegative_Positive(0, 2), 2);
    EXPECT_EQ(math::NegateIfSignsDiffer_Positive(-1, -3, 2), 2);
    EXPECT_EQ(math::NegateIfSignsDiffer_Positive(1, -3, 2), -2);
    // The mask is false, so the last argument is chosen.
    EXPECT_EQ(math::Select({-1}, {1, 1, 1}, {2, 2, 2}), (Vector3{2, 2, 2}));
    const Mask3 both = math::And(M(T, T, F), M(T, F, F));
    EXPECT_EQ(both.mX, T);
    EXPECT_EQ(both.mY, F);
}

// Here n need not have unit length; the tests normalise it before the call.
struct FeatureCase {
    const char* what;
    Vector3 n;
    Mask3 expected;
};

TEST(TriangleFeature, FromDirection) {
    // A tilt of 0.9 degrees leaves a cosine of about 0.99988 to the normal, just above the 0.99985
    // passed below, so the row still counts as the face.
    const float tilt = std::tan(0.9f * 3.14159265f / 180.0f);
    // A corner row points past both edges that meet there. For v0, (-1, -1, 0) has dot -1 with e0
    // and 1 with e2, so it leans against one and along the other. The edge 0 row has dot 0 with
    // e0, so neither v0 nor v1 qualifies and both stay set.
    const FeatureCase cases[] = {
        {"face, within a degree", {tilt, 0, 1}, M(T, T, T)},
        {"face from behind", {0, tilt, -1}, M(T, T, T)},
        {"corner v0", {-1, -1, 0}, M(T, F, F)},
        {"corner v1: along e0, against e1", {1, -0.2f, 0}, M(F, T, F)},
        {"corner v2", {-0.2f, 1, 0}, M(F, F, T)},
        {"edge 0", {0, -1, 0.3f}, M(T, T, F)},
        {"edge 1", {1, 1, 0.3f}, M(F, T, T)},
        {"edge 2", {-1, 0, 0.3f}, M(T, F, T)},
    };
    for (const FeatureCase& c : cases) {
        Mask3 out{};
        ComputeFeatureFromDirection_Branching(Normalize(c.n), kV0, kV1, kV2, 0.99985f, 0.05f, out);
        EXPECT_EQ(out.mX, c.expected.mX) << c.what;
        EXPECT_EQ(out.mY, c.expected.mY) << c.what;
        EXPECT_EQ(out.mZ, c.expected.mZ) << c.what;
    }
    // Two degrees off the normal is no longer the face.
    Mask3 out{};
    ComputeFeatureFromDirection_Branching(Normalize({std::tan(2 * 3.14159265f / 180.0f), 0, 1}), kV0, kV1, kV2,
                                          0.99985f, 0.05f, out);
    // The cosine of 2 degrees is about 0.9994, below 0.99985. Only the full face mask is ruled
    // out; which smaller feature is reported is left open.
    EXPECT_FALSE(out.mX > 0 && out.mY > 0 && out.mZ > 0);
}

// A vertex needs the contact direction to lean past the edge tolerance (0.05 of each edge's length, in
// the face plane) along one of its edges and against the other: 0.045 short of that is the edge between,
// 0.055 past it the vertex, whatever the tilt out of the face plane (45 degrees here). In the face plane t = (cos p, sin p): t.e0 = t.x, t.e2 = -t.y and
// t.e1 / |e1| = sin(p - 45 degrees).
TEST(TriangleFeature, VerticesBeginAtTheEdgeTolerance) {
    const float quarter = 0.78539816f;
    // The in-plane part has unit length, so the x passed in is exactly t.e0; z = 1 then adds the
    // tilt. Normalising afterwards scales both parts alike and leaves the in-plane direction as it
    // was. For example withX(-0.055, -1) is about (-0.055, -0.998, 1).
    const auto withX = [](float x, float ySign) { return Vector3{x, ySign * std::sqrt(1 - x * x), 1.0f}; };
    const auto withY = [](float y, float xSign) { return Vector3{xSign * std::sqrt(1 - y * y), y, 1.0f}; };
    // Turning by asin(s) from 45 degrees makes sin(p - 45 degrees) equal s, so s is directly the
    // lean along e1 as a fraction of its length.
    const auto atE1 = [&](float s) { return Vector3{std::cos(quarter + std::asin(s)), std::sin(quarter + std::asin(s)), 1.0f}; };
    const Mask3 edge0 = M(T, T, F), edge1 = M(F, T, T), edge2 = M(T, F, T);
    // Rows come in pairs that bracket the tolerance of 0.05, one pair for each of the two edges at
    // each vertex. Taking v0 against e0: t.e2 is about 0.998 in both rows, so t.e0 alone decides,
    // and -0.045 gives edge 0 while -0.055 gives v0.
    const FeatureCase cases[] = {
        {"v0 against e0 by 0.045: edge 0", withX(-0.045f, -1), edge0},
        {"v0 against e0 by 0.055", withX(-0.055f, -1), M(T, F, F)},
        {"v0 along e2 by 0.045: edge 2", withY(-0.045f, -1), edge2},
        {"v0 along e2 by 0.055", withY(-0.055f, -1), M(T, F, F)},
        {"v1 along e0 by 0.045: edge 0", withX(0.045f, -1), edge0},
        {"v1 along e0 by 0.055", withX(0.055f, -1), M(F, T, F)},
        {"v1 against e1 by 0.045: edge 1", atE1(-0.045f), edge1},
        {"v1 against e1 by 0.055", atE1(-0.055f), M(F, T, F)},
        {"v2 along e1 by 0.045: edge 1", atE1(0.045f), edge1},
        {"v2 along e1 by 0.055", atE1(0.055f), M(F, F, T)},
        {"v2 against e2 by 0.045: edge 2", withY(0.045f, -1), edge2},
        {"v2 against e2 by 0.055", withY(0.055f, -1), M(F, F, T)},
    };
    for (const FeatureCase& c : cases) {
        Mask3 out{};
        ComputeFeatureFromDirection_Branching(Normalize(c.n), kV0, kV1, kV2, 0.99985f, 0.05f, out);
        EXPECT_EQ(out.mX, c.expected.mX) << c.what;
        EXPECT_EQ(out.mY, c.expected.mY) << c.what;
        EXPECT_EQ(out.mZ, c.expected.mZ) << c.what;
    }
}

// A true plainRejects or cosineRejects means the contact is refused. The branching and branch-free
// plain filters share one expectation, while the edge cosine filter has its own because it can
// differ.
struct FilterCase {
    const char* what;
    Vector3 n;
    Mask3 feature;
    Mask3 edgeFlags;
    Mask3 cornerFlags;
    float oneSided;
    bool plainRejects;
    bool cosineRejects;
};

TEST(TriangleFilter, PlainAndEdgeCosineRules) {
    const Vector3 outward0 = Normalize({0, -1, 1});  // leans 45 degrees out across edge 0
    // The two flag sets work in opposite senses: a set edge bit lets the edge 0 contact through,
    // but a set corner bit refuses the v0 contact. Normals go in as written, so rows such as (-1,
    // -1, 1) reach the filters without unit length. In the last row no feature lane is set, and
    // the plain filters keep a contact that the cosine filter refuses.
    const FilterCase cases[] = {
        {"one-sided, behind: face", {0, 0, -1}, M(T, T, T), M(T, T, T), M(F, F, F), T, true, true},
        {"one-sided, behind: edge with its bit", {0, -0.3f, -1}, M(T, T, F), M(T, T, T), M(F, F, F), T, true, true},
        {"two-sided face from behind", {0, 0, -1}, M(T, T, T), M(F, F, F), M(T, T, T), F, false, false},
        {"edge 0, bit clear", outward0, M(T, T, F), M(F, T, T), M(F, F, F), F, true, true},
        {"edge 0, bit set, within its cosine", outward0, M(T, T, F), M(T, F, F), M(F, F, F), F, false, false},
        {"edge 0, one-sided, bit clear, leaning out", outward0, M(T, T, F), M(F, F, F), M(F, F, F), T, true, true},
        {"corner bit set", {-1, -1, 1}, M(T, F, F), M(T, T, T), M(T, F, F), F, true, true},
        {"corner bit clear", {-1, -1, 1}, M(T, F, F), M(T, T, T), M(F, T, T), F, false, false},
        {"empty mask, judged as v2 by the cosines", {0, 1, 0.1f}, M(F, F, F), M(F, F, F), M(F, F, F), T, false,
         true},
    };
    // The normal outward0 has cosine 0.707 to the face normal, above 0.5, so its lean alone does
    // not get it refused.
    const Vector3 cosines{0.5f, 0.5f, 0.5f};  // 60 degrees of lean allowed
    for (const FilterCase& c : cases) {
        const MaskScalar oneSided{c.oneSided};
        EXPECT_EQ(math::GetBool(FilterTriangleContact_Branching(c.n, c.feature, kV0, kV1, kV2, c.edgeFlags,
                                                                c.cornerFlags, oneSided)),
                  c.plainRejects)
            << c.what;
        EXPECT_EQ(math::GetBool(FilterTriangleContact_Branchless(c.n, c.feature, kV0, kV1, kV2, c.edgeFlags,
                                                                 c.cornerFlags, oneSided)),
                  c.plainRejects)
            << c.what;
        EXPECT_EQ(math::GetBool(FilterTriangleContactByEdgeCosines_Branching(c.n, c.feature, kV0, kV1, kV2, cosines,
                                                                             c.edgeFlags, c.cornerFlags, oneSided)),
                  c.cosineRejects)
            << c.what;
    }
    // An edge's cosine sets how far a normal may lean across it: 0.9 allows about 26 degrees, not 45.
    const MaskScalar twoSided{F};
    // The same 0.707 is now below the 0.9 limit, so the contact is refused even though the edge
    // bit is set.
    EXPECT_TRUE(math::GetBool(FilterTriangleContactByEdgeCosines_Branching(
        outward0, M(T, T, F), kV0, kV1, kV2, {0.9f, 0.9f, 0.9f}, M(T, T, T), M(F, F, F), twoSided)));
    // A lean of about 17 degrees has cosine 0.958, above 0.9, and is kept.
    EXPECT_FALSE(math::GetBool(FilterTriangleContactByEdgeCosines_Branching(
        Normalize({0, -0.3f, 1}), M(T, T, F), kV0, kV1, kV2, {0.9f, 0.9f, 0.9f}, M(T, T, T), M(F, F, F), twoSided)));
    // Leaning inward is never refused.
    EXPECT_FALSE(math::GetBool(FilterTriangleContactByEdgeCosines_Branching(
        Normalize({0, 1, 1}), M(T, T, F), kV0, kV1, kV2, {0.9f, 0.9f, 0.9f}, M(F, F, F), M(F, F, F), MaskScalar{T})));
}

// Compares the two plain filters on random triangles, normals and flags. The fixed seed repeats
// the same sequence on each run of a build, so a reported round can be reproduced.
TEST(TriangleFilter, BranchFreeAndBranchingFormsAgree) {
    std::mt19937 random(118);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Nine bits cover the three lanes of feature, edge and corner masks, including the empty
    // feature. For example 11 sets bits 0, 1 and 3, giving feature (T, T, F), edges (T, F, F) and
    // no corners.
    std::uniform_int_distribution<int> bits(0, 511);
    const auto bit = [](int word, int k) { return (word >> k & 1) != 0 ? T : F; };
    long rejected = 0;
    constexpr long kRounds = 2'000'000;
    for (long round = 0; round < kRounds; ++round) {
        // Braced initialisers are evaluated left to right, which fixes the order of the draws;
        // ordinary call arguments would not.
        const Vector3 v0{unit(random), unit(random), unit(random)};
        const Vector3 v1{unit(random), unit(random), unit(random)};
        const Vector3 v2{unit(random), unit(random), unit(random)};
        const Vector3 n{unit(random), unit(random), unit(random)};
        const int word = bits(random);
        const Mask3 feature = M(bit(word, 0), bit(word, 1), bit(word, 2));
        const Mask3 edges = M(bit(word, 3), bit(word, 4), bit(word, 5));
        const Mask3 corners = M(bit(word, 6), bit(word, 7), bit(word, 8));
        // The value is not limited to 1 and -1, so the two forms must also agree for a mask of
        // other magnitudes.
        const MaskScalar oneSided{unit(random)};
        const bool branching =
            math::GetBool(FilterTriangleContact_Branching(n, feature, v0, v1, v2, edges, corners, oneSided));
        const bool branchless =
            math::GetBool(FilterTriangleContact_Branchless(n, feature, v0, v1, v2, edges, corners, oneSided));
        // Stops at the first mismatch instead of reporting possibly millions of them.
        ASSERT_EQ(branching, branchless) << round;
        rejected += branching ? 1 : 0;
    }
    // Agreement would mean little if nearly all contacts went one way, so more than 400,000 and
    // fewer than 1,600,000 must be refused.
    EXPECT_GT(rejected, kRounds / 5);
    EXPECT_LT(rejected, kRounds * 4 / 5);
}

struct SphereResult {
    MaskScalar inRange, separated;
    Vector3 normal;
    float distance;
    Vector3 onTriangle, onSphere;
    Mask3 feature;
};

// The triangle is thickened by 0.01 and the sphere has radius 0.5, so the reported distance is the
// distance from the centre to the bare triangle less 0.51.
SphereResult Query(const Vector3& centre, float minDistanceSquared = 0.0f) {
    SphereResult r{};
    TriangleSphereQuery_Branchless(kV0, kV1, kV2, 0.01f, centre, 0.5f, 0.1f, minDistanceSquared, r.inRange,
                                   r.separated, r.normal, r.distance, r.onTriangle, r.onSphere, r.feature);
    return r;
}

void ExpectVector(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(TriangleSphere, FaceEdgeCornerAndCentreOnTheTriangle) {
    // The centre lies 0.4 above the inside of the face, so the distance is -0.11: a negative value
    // means overlap and still counts as in range. The surface points lie 0.01 up from the face and
    // 0.5 down from the centre, hence z = 0.01 and z = -0.1.
    SphereResult r = Query({0.2f, 0.3f, 0.4f});
    EXPECT_EQ(r.feature.mX, T);
    EXPECT_EQ(r.feature.mY, T);
    EXPECT_EQ(r.feature.mZ, T);
    ExpectVector(r.normal, {0, 0, 1});
    EXPECT_NEAR(r.distance, 0.4f - 0.51f, 1e-5f);
    ExpectVector(r.onTriangle, {0.2f, 0.3f, 0.01f});
    ExpectVector(r.onSphere, {0.2f, 0.3f, -0.1f});
    EXPECT_TRUE(math::GetBool(r.inRange));

    // The offset from v0 has length sqrt(0.09 + 0.16) = 0.5, and dividing by it gives the normal
    // (-0.6, -0.8, 0).
    r = Query({-0.3f, -0.4f, 0});  // beyond v0
    EXPECT_EQ(r.feature.mX, T);
    EXPECT_EQ(r.feature.mY, F);
    EXPECT_EQ(r.feature.mZ, F);
    ExpectVector(r.normal, {-0.6f, -0.8f, 0});
    EXPECT_NEAR(r.distance, 0.5f - 0.51f, 1e-5f);

    // The nearest point is (0.5, 0, 0), 2 away, which leaves a gap of 1.49.
    r = Query({0.5f, -2, 0});  // out past edge 0, too far
    EXPECT_EQ(r.feature.mZ, F);
    EXPECT_EQ(r.feature.mX, T);
    EXPECT_EQ(r.feature.mY, T);
    ExpectVector(r.normal, {0, -1, 0});
    EXPECT_FALSE(math::GetBool(r.inRange));

    r = Query({0.8f, 0.8f, 0});  // beyond edge 1
    EXPECT_EQ(r.feature.mX, F);
    // Taking the 0.01 thickness back off leaves the bare nearest point, the middle of edge 1.
    ExpectVector(r.onTriangle - r.normal * 0.01f, {0.5f, 0.5f, 0});

    // On the triangle: the unit face normal, no NaN, and not separated for any positive minimum.
    r = Query({0.25f, 0.25f, 0}, 1e-6f);
    ExpectVector(r.normal, {0, 0, 1});
    EXPECT_NEAR(r.distance, -0.51f, 1e-6f);
    // The squared centre distance is 0, which does not exceed the minimum of 1e-6.
    EXPECT_FALSE(math::GetBool(r.separated));
    // The offset has zero length here, and dividing it by that length would give NaN, which would
    // carry through the normal into this point.
    EXPECT_FALSE(std::isnan(r.onSphere.z));
}

}  // namespace
