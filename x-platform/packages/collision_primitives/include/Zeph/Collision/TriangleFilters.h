#pragma once
// Contacts against mesh triangles: which part of a triangle (face, edge, corner) a direction points at,
// whether a contact there is kept given the triangle's one-sided, edge and corner flags and its edge
// cosines, and the nearest points of a triangle and a sphere. Masks are floats: zero or positive is
// true; these functions write +1 for true and -1 for false. The branch-free and branching forms of one
// filter give the same answer.
#include "kv/math/fpu/Math.h"

namespace Zeph::Collision {

using Vector3 = kv::math::fpu::Vector3;
using MaskScalar = kv::math::fpu::MaskScalarTemplate<float>;
using Mask3 = kv::math::fpu::Mask3Template<float>;

namespace math {

inline float Truth(bool b) { return b ? 1.0f : -1.0f; }
inline bool GetBool(const MaskScalar& m) { return m.mS >= 0.0f; }
inline MaskScalar And(const MaskScalar& a, const MaskScalar& b) {
    return {kv::math::fpu::detail::GenericFSel(a.mS, b.mS, a.mS)};
}
inline MaskScalar Or(const MaskScalar& a, const MaskScalar& b) {
    return {kv::math::fpu::detail::GenericFSel(a.mS, a.mS, b.mS)};
}
inline MaskScalar Or(const MaskScalar& a, const MaskScalar& b, const MaskScalar& c) { return Or(Or(a, b), c); }
inline MaskScalar Not(const MaskScalar& a) { return {kv::math::fpu::detail::GenericFSel(a.mS, -1.0f, 1.0f)}; }
Mask3 And(const Mask3& a, const Mask3& b);
Mask3 Or(const Mask3& a, const Mask3& b);
Mask3 Or(const Mask3& a, const Mask3& b, const Mask3& c);
// a where the mask is true, else b.
Vector3 Select(const MaskScalar& mask, const Vector3& a, const Vector3& b);
inline Vector3 GetVector3_Zero() { return {}; }

float ClampMagnitude(float x, float limit);
MaskScalar TestGreaterThan(float a, float b);
MaskScalar TestNegative(float x);
MaskScalar TestInZeroInterval(float a, float b);  // 0 <= a < b
MaskScalar TestMagnitudeLessThan(float a, float b);
MaskScalar TestDotNegative(const Vector3& a, const Vector3& b);
MaskScalar TestDotSquaredGreaterThan(const Vector3& a, const Vector3& b, float x);
float NegAbs(float x);
float NegateIfNegative_Positive(float a, float b);
float NegateIfSignsDiffer_Positive(float a, float b, float c);

}  // namespace math

// The feature of the triangle a contact normal n points at: all three vertices for the face (either
// side), two for an edge, one for a corner, none when no feature stands out.
void ComputeFeatureFromDirection_Branching(const Vector3& n, const Vector3& v0, const Vector3& v1, const Vector3& v2,
                                           float faceTolerance, float edgeTolerance, Mask3& featureVertices);

// True: reject. A one-sided triangle rejects normals behind it; an edge contact needs its edge bit, a
// corner contact is refused by its corner bit.
MaskScalar FilterTriangleContact_Branchless(const Vector3& n, const Mask3& featureVertices, const Vector3& v0,
                                            const Vector3& v1, const Vector3& v2, const Mask3& edgeFlags,
                                            const Mask3& cornerFlags, const MaskScalar& oneSided);
MaskScalar FilterTriangleContact_Branching(const Vector3& n, const Mask3& featureVertices, const Vector3& v0,
                                           const Vector3& v1, const Vector3& v2, const Mask3& edgeFlags,
                                           const Mask3& cornerFlags, const MaskScalar& oneSided);
// True: reject. Edge and corner contacts whose normal leans outward across an edge beyond the angle its
// cosine allows are refused; an empty feature mask is judged as the corner at v2.
MaskScalar FilterTriangleContactByEdgeCosines_Branching(const Vector3& n, const Mask3& featureVertices,
                                                        const Vector3& v0, const Vector3& v1, const Vector3& v2,
                                                        const Vector3& edgeCosines, const Mask3& edgeFlags,
                                                        const Mask3& cornerFlags, const MaskScalar& oneSided);

// The nearest point of the triangle to the centre and what lies between them. normal runs from the
// triangle towards the centre (the unit face normal when the centre is on the triangle); distance is
// negative when they overlap.
void TriangleSphereQuery_Branchless(const Vector3& v0, const Vector3& v1, const Vector3& v2, float triangleRadius,
                                    const Vector3& center, float sphereRadius, float margin, float minDistanceSquared,
                                    MaskScalar& inRange, MaskScalar& separated, Vector3& normal, float& distance,
                                    Vector3& pointOnTriangle, Vector3& pointOnSphere, Mask3& featureVertices);

}  // namespace Zeph::Collision
