#pragma once
// The direction along which two core shapes (roundings ignored) are furthest apart, and that separation
// (negative when they overlap). A few candidate directions are built from the two instances, both
// shapes are projected on all of them at once, and the first best candidate wins: a later one only
// when strictly better. Rims are the cylinder's end circles: (centre, unit rim axis, radius).
#include "kv/collision/GPInstance.h"

namespace kv::collision {

constexpr u32 kMaxSeparatingCandidates = 16;

// Returns the separation and writes the unit direction from a toward b.
float FindBestSeparatingDirection(Vector3& dir, const GPInstance& a, const GPInstance& b);
// The same with a cylinder first; the direction points from the cylinder toward the other.
float FindBestSepDirWithCylinder(Vector3& dir, const GPInstance& cylinder, const GPInstance& other);

// Two plain boxes at their world placements (rows the face normals) with their half extents: true
// only when FindBestSeparatingDirection on their instances returns more than `limit`, found from the
// face normals alone, which most pairs of a pile's near neighbours that do not touch already show.
bool BoxFacesSeparateBeyond(const Matrix44Affine& a, const Vector3& halfA, const Matrix44Affine& b, const Vector3& halfB,
                            float limit);

// The candidate lists of the two searches, in their order; the number written.
u32 SeparatingDirectionCandidates(const GPInstance& a, const GPInstance& b, Vector3* out);
u32 CylinderSeparatingDirectionCandidates(const GPInstance& cylinder, const GPInstance& other, Vector3* out);

Vector3 ProjectOntoRim(const Vector3& offset, const Vector3& centre, const Vector3& axis, float radius);
Vector3 NormalSeparation(const Vector3& p, const Vector3& q, const Vector3& o, const Vector3& a, const Vector3& b);
Vector3 RimToEdge(const Vector3& centre, const Vector3& axis, float radius, const Vector3& s0, const Vector3& s1);
Vector3 NearestRimToEdge(const Vector3& centre, const Vector3& axis, float hh, float radius, const Vector3& s0,
                         const Vector3& s1);
u32 RimToRim(const Vector3& c1, const Vector3& N1, float r1, const Vector3& c2, const Vector3& N2, float r2,
             const Vector3& x, Vector3& out);
// Segments are (point, unit direction, centre parameter e, half length f).
void AddRimToEdgeCandidate(const Vector3& centre, const Vector3& axis, float radius, const Vector3& point,
                           const Vector3& direction, float e, float f, Vector3* list, u32& count);
// A line-to-edge candidate whose perpendicular vanishes is skipped.
void AddLineToEdgeCandidate(const Vector3& linePoint, const Vector3& lineAxis, const Vector3& point,
                            const Vector3& direction, float e, float f, Vector3* list, u32& count);

}  // namespace kv::collision
