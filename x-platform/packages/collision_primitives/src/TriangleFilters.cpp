/*
 * Sorts contacts on a mesh triangle by the part they touch and decides which ones to refuse. A
 * feature mask, from the direction classifier or from the sphere query, is split by Shapes into a
 * face, edge or corner case, which the filters match against the flags. Edge k starts at vertex k
 * and ends at the next one, with edge 2 closing back to v0. Contact normals must have unit length,
 * because squared dot products are compared as squared cosines, and the vertex order decides which
 * side is the front.
 */
#include "Zeph/Collision/TriangleFilters.h"

namespace Zeph::Collision {

using kv::math::fpu::Cross;
using kv::math::fpu::Dot;
using kv::math::fpu::MagnitudeSquared;
using kv::math::fpu::detail::GenericFSel;

namespace math {

// A true component of a passes b's value through and a false one passes its own, so results need
// not be +1 or -1 and only the sign counts.
Mask3 And(const Mask3& a, const Mask3& b) {
    return {GenericFSel(a.mX, b.mX, a.mX), GenericFSel(a.mY, b.mY, a.mY), GenericFSel(a.mZ, b.mZ, a.mZ)};
}
Mask3 Or(const Mask3& a, const Mask3& b) {
    return {GenericFSel(a.mX, a.mX, b.mX), GenericFSel(a.mY, a.mY, b.mY), GenericFSel(a.mZ, a.mZ, b.mZ)};
}
Mask3 Or(const Mask3& a, const Mask3& b, const Mask3& c) { return Or(Or(a, b), c); }
Vector3 Select(const MaskScalar& mask, const Vector3& a, const Vector3& b) {
    return {GenericFSel(mask.mS, a.x, b.x), GenericFSel(mask.mS, a.y, b.y), GenericFSel(mask.mS, a.z, b.z)};
}

// Expects limit to be zero or positive. With limit 2, x = 3 gives 2, x = -3 gives -2 and x = 1
// passes unchanged.
float ClampMagnitude(float x, float limit) { return GenericFSel(x - limit, limit, GenericFSel(x + limit, x, -limit)); }
// Strict: equal inputs give a difference of zero, which selects -1.
MaskScalar TestGreaterThan(float a, float b) { return {GenericFSel(b - a, -1.0f, 1.0f)}; }
MaskScalar TestNegative(float x) { return {GenericFSel(x, -1.0f, 1.0f)}; }
// A negative a is replaced by b, so the difference becomes zero and the test fails. With b = 5, a
// = 2 gives -3 and passes, while a = 5 gives 0 and fails.
MaskScalar TestInZeroInterval(float a, float b) { return {GenericFSel(GenericFSel(a, a, b) - b, -1.0f, 1.0f)}; }
MaskScalar TestMagnitudeLessThan(float a, float b) { return {GenericFSel(NegAbs(b) + kv::math::fpu::Abs(a), -1.0f, 1.0f)}; }
MaskScalar TestDotNegative(const Vector3& a, const Vector3& b) { return TestNegative(Dot(a, b)); }
MaskScalar TestDotSquaredGreaterThan(const Vector3& a, const Vector3& b, float x) {
    const float d = Dot(a, b);
    return TestGreaterThan(d * d, x);
}
float NegAbs(float x) { return -kv::math::fpu::Abs(x); }
float NegateIfNegative_Positive(float a, float b) { return GenericFSel(a, b, -b); }
// A zero product counts as matching signs, so c is kept when either a or b is zero.
float NegateIfSignsDiffer_Positive(float a, float b, float c) { return GenericFSel(a * b, c, -c); }

}  // namespace math

namespace {

using math::And;
using math::Or;
using math::Truth;

// x times |x|.
float SignedSquare(float x) { return x * kv::math::fpu::Abs(x); }

// In feature and corner masks the components stand for v0, v1 and v2; in edge masks they stand for
// the edges v0-v1, v1-v2 and v2-v0.
MaskScalar X(const Mask3& m) { return {m.mX}; }
MaskScalar Y(const Mask3& m) { return {m.mY}; }
MaskScalar Z(const Mask3& m) { return {m.mZ}; }

// The exact feature shapes of a mask: the face, edge k (its two vertices only), corner k (one vertex only).
struct Shapes {
    // The negated terms make the shapes exclusive: a mask sets one of the seven, or none when it
    // is empty. Without them a face mask would also count as every edge and corner.
    explicit Shapes(const Mask3& f)
        : face(And(And(X(f), Y(f)), Z(f))),
          edge{And(And(X(f), Y(f)), math::Not(Z(f))), And(And(Y(f), Z(f)), math::Not(X(f))), And(And(Z(f), X(f)), math::Not(Y(f)))},
          corner{And(And(X(f), math::Not(Y(f))), math::Not(Z(f))), And(And(Y(f), math::Not(X(f))), math::Not(Z(f))),
                 And(And(Z(f), math::Not(X(f))), math::Not(Y(f)))} {}

    MaskScalar face;
    MaskScalar edge[3];
    MaskScalar corner[3];
};

bool Is(const MaskScalar& m) { return math::GetBool(m); }

}  // namespace

void ComputeFeatureFromDirection_Branching(const Vector3& n, const Vector3& v0, const Vector3& v1, const Vector3& v2,
                                           float faceTolerance, float edgeTolerance, Mask3& featureVertices) {
    const Vector3 e[3] = {v1 - v0, v2 - v1, v0 - v2};
    const Vector3 N = Cross(e[0], e[1]);
    const float nN = Dot(n, N);
    const float NN = MagnitudeSquared(N);
    // For a unit n this compares the squared cosine between n and the face normal with the squared
    // tolerance, so both sides of the face pass. With a tolerance of 0.9, a cosine of -0.95 gives
    // 0.9025 > 0.81.
    if (nN * nN > faceTolerance * faceTolerance * NN) {
        featureVertices = {1.0f, 1.0f, 1.0f};
        return;
    }
    // NN times the squared length of the part of n lying in the triangle's plane. It lets the loop
    // below measure angles within the plane without normalizing anything.
    const float W = NN - nN * nN;
    float ne[3];
    bool along[3], against[3];
    for (u32 k = 0; k < 3; ++k) {
        ne[k] = Dot(n, e[k]);
        // The signed square keeps the direction of n along the edge, so one value serves both
        // tests: along means within the tolerance of the edge direction, against means within it
        // of the opposite direction.
        const float a = SignedSquare(ne[k]) * NN;
        const float b = edgeTolerance * edgeTolerance * MagnitudeSquared(e[k]) * W;
        along[k] = a > b;
        against[k] = a < -b;
    }
    // Edge 2 arrives at v0 and edge 0 leaves it, so following the first and opposing the second
    // means n points out past v0. The next two tests do the same for v1 and v2.
    if (along[2] && against[0]) {
        featureVertices = {1.0f, -1.0f, -1.0f};
        return;
    }
    if (along[0] && against[1]) {
        featureVertices = {-1.0f, 1.0f, -1.0f};
        return;
    }
    if (along[1] && against[2]) {
        featureVertices = {-1.0f, -1.0f, 1.0f};
        return;
    }
    const float l0 = MagnitudeSquared(e[0]), l1 = MagnitudeSquared(e[1]), l2 = MagnitudeSquared(e[2]);
    // Each sum tells on which side of the line from the circumcentre through one corner n falls:
    // ma for v2, mb for v1, mc for v0. For corners (0,0), (1,0), (0,1) and n = (0,-1), ma is 1, mb
    // is -1 and mc is 1, which selects edge v0-v1. When all three agree, no edge is chosen and the
    // mask stays empty.
    const bool ma = ne[2] * l1 + ne[1] * l2 > 0.0f;
    const bool mb = ne[1] * l0 + ne[0] * l1 > 0.0f;
    const bool mc = ne[0] * l2 + ne[2] * l0 > 0.0f;
    if (mc && !mb) {
        featureVertices = {1.0f, 1.0f, -1.0f};
    } else if (mb && !ma) {
        featureVertices = {-1.0f, 1.0f, 1.0f};
    } else if (ma && !mc) {
        featureVertices = {1.0f, -1.0f, 1.0f};
    } else {
        featureVertices = {-1.0f, -1.0f, -1.0f};
    }
}

MaskScalar FilterTriangleContact_Branchless(const Vector3& n, const Mask3& featureVertices, const Vector3& v0,
                                            const Vector3& v1, const Vector3& v2, const Mask3& edgeFlags,
                                            const Mask3& cornerFlags, const MaskScalar& oneSided) {
    const Shapes s(featureVertices);
    // The cross product is the unnormalized face normal; only the sign of the dot product matters,
    // so its length has no effect.
    const MaskScalar back = math::TestDotNegative(n, Cross(v1 - v0, v2 - v1));
    const MaskScalar edges = Or(And(s.edge[0], math::Not(X(edgeFlags))), And(s.edge[1], math::Not(Y(edgeFlags))),
                                And(s.edge[2], math::Not(Z(edgeFlags))));
    const MaskScalar corners =
        Or(And(s.corner[0], X(cornerFlags)), And(s.corner[1], Y(cornerFlags)), And(s.corner[2], Z(cornerFlags)));
    return Or(And(oneSided, back), edges, corners);
}

MaskScalar FilterTriangleContact_Branching(const Vector3& n, const Mask3& featureVertices, const Vector3& v0,
                                           const Vector3& v1, const Vector3& v2, const Mask3& edgeFlags,
                                           const Mask3& cornerFlags, const MaskScalar& oneSided) {
    // Comes before the feature cases because a normal behind a one-sided triangle is refused
    // whatever it touches, the face included.
    if (Is(oneSided) && Dot(n, Cross(v1 - v0, v2 - v1)) < 0.0f) {
        return {1.0f};
    }
    const Shapes s(featureVertices);
    if (Is(s.face)) {
        return {-1.0f};
    }
    const MaskScalar edgeBits[3] = {X(edgeFlags), Y(edgeFlags), Z(edgeFlags)};
    const MaskScalar cornerBits[3] = {X(cornerFlags), Y(cornerFlags), Z(cornerFlags)};
    for (u32 k = 0; k < 3; ++k) {
        if (Is(s.edge[k])) {
            return {Truth(!Is(edgeBits[k]))};
        }
        if (Is(s.corner[k])) {
            return {Truth(Is(cornerBits[k]))};
        }
    }
    return {-1.0f};
}

MaskScalar FilterTriangleContactByEdgeCosines_Branching(const Vector3& n, const Mask3& featureVertices,
                                                        const Vector3& v0, const Vector3& v1, const Vector3& v2,
                                                        const Vector3& edgeCosines, const Mask3& edgeFlags,
                                                        const Mask3& cornerFlags, const MaskScalar& oneSided) {
    const Vector3 e[3] = {v1 - v0, v2 - v1, v0 - v2};
    const Vector3 N = Cross(e[0], e[1]);
    const float nN = Dot(n, N);
    const float NN = MagnitudeSquared(N);
    const bool single = Is(oneSided);
    const bool edgeBits[3] = {Is(X(edgeFlags)), Is(Y(edgeFlags)), Is(Z(edgeFlags))};
    const bool cornerBits[3] = {Is(X(cornerFlags)), Is(Y(cornerFlags)), Is(Z(cornerFlags))};

    // Edge k refuses a normal leaning outward across it further than its cosine allows; scale is
    // |e_k|^2 and room |e_k|^2 - (n . e_k)^2 for the corner form (the normal projected off the edge).
    const auto edgeRejects = [&](u32 k, float scale, float room) {
        // The cross product lies in the plane and points out of the triangle across edge k, so a
        // normal that leans inward or straight along the edge is not refused by this edge.
        if (Dot(n, Cross(e[k], N)) <= 0.0f) {
            return false;
        }
        if (single && !edgeBits[k]) {
            return true;
        }
        // On a two-sided triangle with a clear edge bit the angle is measured from the opposite
        // face normal, so the sign flips.
        const float side = single || edgeBits[k] ? nN : -nN;
        const float c = edgeCosines[k];
        // Compares cosines through signed squares, which keep their order for negative values too.
        // With scale and room at 1, a cosine of 0.9 and NN = 4, nN = 1.6 gives 2.56 < 3.24 and is
        // refused, while nN = 1.9 gives 3.61 and is kept.
        return SignedSquare(side) * scale < SignedSquare(c) * NN * room;
    };
    const auto cornerRejects = [&](u32 k) {
        const float length = MagnitudeSquared(e[k]);
        const float along = Dot(n, e[k]);
        return edgeRejects(k, length, length - along * along);
    };

    const Shapes s(featureVertices);
    if (Is(s.face)) {
        return {Truth(single && nN < 0.0f)};
    }
    // A set corner bit refuses at once, before the cosines are looked at. An empty mask matches no
    // corner here, so it skips v2's bit and reaches only the cosine tests at the end.
    for (u32 k = 0; k < 3; ++k) {
        if (Is(s.corner[k]) && cornerBits[k]) {
            return {1.0f};
        }
    }
    for (u32 k = 0; k < 3; ++k) {
        if (Is(s.edge[k])) {
            return {Truth(edgeRejects(k, 1.0f, 1.0f))};
        }
    }
    // A corner is refused if either of the two edges meeting there refuses the normal.
    if (Is(s.corner[0])) {
        return {Truth(cornerRejects(0) || cornerRejects(2))};
    }
    if (Is(s.corner[1])) {
        return {Truth(cornerRejects(0) || cornerRejects(1))};
    }
    return {Truth(cornerRejects(2) || cornerRejects(1))};
}

void TriangleSphereQuery_Branchless(const Vector3& v0, const Vector3& v1, const Vector3& v2, float triangleRadius,
                                    const Vector3& center, float sphereRadius, float margin, float minDistanceSquared,
                                    MaskScalar& inRange, MaskScalar& separated, Vector3& normal, float& distance,
                                    Vector3& pointOnTriangle, Vector3& pointOnSphere, Mask3& featureVertices) {
    const Vector3 v[3] = {v0, v1, v2};
    const Vector3 E[3] = {v1 - v0, v2 - v1, v0 - v2};
    const Vector3 N = Cross(E[0], E[1]);
    const float NN = MagnitudeSquared(N);
    Vector3 Q[3];
    float t[3];
    MaskScalar in[3];
    for (u32 k = 0; k < 3; ++k) {
        const Vector3 P = center - v[k];
        const float PE = Dot(P, E[k]);
        const float EE = MagnitudeSquared(E[k]);
        t[k] = PE * kv::math::fpu::ReciprocalFast(EE);
        Q[k] = v[k] + E[k] * t[k];
        const Vector3& next = E[(k + 1) % 3];
        // Removes from P its part along edge k and checks that the rest points the way the next
        // edge turns, which is towards the interior. A centre exactly above the edge line counts
        // as outside, leaving it to the edge or corner cases.
        in[k] = math::TestGreaterThan(EE * Dot(P, next), Dot(E[k], next) * PE);
    }
    const Vector3 F = center - N * (Dot(center - v0, N) * kv::math::fpu::ReciprocalFast(NN));
    const MaskScalar face = And(And(in[0], in[1]), in[2]);
    MaskScalar edge[3];
    for (u32 k = 0; k < 3; ++k) {
        // Not (t <= 0 or t >= 1 or inside): 0 < t < 1 and outside.
        edge[k] = And(And(math::TestGreaterThan(t[k], 0.0f), math::TestGreaterThan(1.0f, t[k])), math::Not(in[k]));
    }
    const auto atMostZero = [](float x) { return math::Not(math::TestGreaterThan(x, 0.0f)); };
    const auto atLeastOne = [](float x) { return math::Not(math::TestGreaterThan(1.0f, x)); };
    const MaskScalar corner[3] = {And(atMostZero(t[0]), atLeastOne(t[2])), And(atMostZero(t[1]), atLeastOne(t[0])),
                                  And(atMostZero(t[2]), atLeastOne(t[1]))};

    // Later selects override earlier ones, so the face wins over the edges and the edges over the
    // corners. v2 is the default, which is why corner[2] has no select of its own.
    Vector3 nearest = math::Select(corner[1], v1, v2);
    nearest = math::Select(corner[0], v0, nearest);
    nearest = math::Select(edge[2], Q[2], nearest);
    nearest = math::Select(edge[1], Q[1], nearest);
    nearest = math::Select(edge[0], Q[0], nearest);
    nearest = math::Select(face, F, nearest);

    featureVertices = {Or(Or(face, edge[0]), edge[2], corner[0]).mS, Or(Or(face, edge[0]), edge[1], corner[1]).mS,
                       Or(Or(face, edge[1]), edge[2], corner[2]).mS};

    const Vector3 d = center - nearest;
    const float D = MagnitudeSquared(d);
    const float reach = triangleRadius + sphereRadius + margin;
    // This mask and the next hold differences rather than +1 or -1, so read them by sign; equality
    // counts as true. With a reach of 1.5 and a centre 1.2 away, 2.25 - 1.44 leaves 0.81, in
    // range.
    inRange = {reach * reach - D};
    separated = {D - minDistanceSquared};
    // A centre on the triangle has no direction to it: the face normal stands in, and the estimate
    // below is fed 1 so nothing divides by zero.
    const MaskScalar onTriangle = math::Not(math::TestGreaterThan(D, 0.0f));
    const float safeD = GenericFSel(onTriangle.mS, 1.0f, D);
    float r = kv::math::fpu::InvSqrtFast(safeD);
    // Two Newton steps sharpen the fast estimate of 1/sqrt(safeD). For safeD = 4, an estimate of
    // 0.49 becomes about 0.4997 and then almost exactly 0.5.
    r = r + r * 0.5f * (1.0f - safeD * r * r);
    r = r + r * 0.5f * (1.0f - safeD * r * r);
    // A triangle with no area has NN = 0, so 1 is fed in instead and faceNormal comes out as the
    // zero vector.
    const Vector3 faceNormal = N * kv::math::fpu::InvSqrtFast(GenericFSel(-NN, 1.0f, NN));
    normal = math::Select(onTriangle, faceNormal, d * r);
    // D * r is the square root of D. Both radii are subtracted but not margin, which widens only
    // the inRange test; a centre on the triangle gives minus the sum of the radii.
    distance = GenericFSel(onTriangle.mS, 0.0f, D * r) - (triangleRadius + sphereRadius);
    pointOnTriangle = nearest + normal * triangleRadius;
    pointOnSphere = center - normal * sphereRadius;
}

}  // namespace Zeph::Collision
