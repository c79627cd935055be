#pragma once
// The inner segment tests of the primitives' line tests. D is the segment's vector (end - start); a
// Fraction carries the hit parameter num/den along it. Results: 1 hit (0/1 when the start is inside),
// 0 miss, -1 the segment moves away from the shape from outside.
#include "kv/collision/Volume.h"

namespace kv::collision {

s32 kvcSphereLineSegIntersect(Fraction& fraction, const Vector3& start, const Vector3& D, const Vector3& centre,
                              float radius);

// The infinite cylinder of the given radius around the line through axisPoint along axis (whose squared
// length is axisLengthSquared). findExit asks for the exit instead of the entry; ignoreInside skips the
// start-inside answer.
s32 kvcCylinderLineSegIntersect(Fraction& fraction, const Vector3& start, const Vector3& D, const Vector3& axisPoint,
                                const Vector3& axis, float axisLengthSquared, float radius, u32 findExit,
                                u32 ignoreInside);

// The torus of centre radius R and tube radius r about local z against p + u d; u in [0, 1] on a hit.
bool kvcTorusLineSegIntersect(float& u, const Vector3& p, const Vector3& d, float R, float r);

// Damped Newton iteration on c0 + c1 x + ... + c4 x^4 from the incoming x. True only for a root in
// [0, 1] found where the derivative is not 0.
bool SolveQuarticRoots(const float c[5], float& x);

}  // namespace kv::collision
