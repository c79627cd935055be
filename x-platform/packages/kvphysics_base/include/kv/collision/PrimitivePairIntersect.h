#pragma once
// Whether two primitives (rounded by their radius) come within a padding of each other, and the contact
// geometry: a unit normal from the first toward the second, signed distances (negative: overlap) and up
// to 16 point pairs on the rounded surfaces. The separating direction of the core shapes is compared
// with the radii and the padding; the furthest features along it are intersected in the prism; the
// pairs are moved onto the rounded surfaces; triangles then filter contacts on edges and corners their
// mesh marks as not to be touched.
#include "kv/collision/FeatureIntersectionPrism.h"
#include "kv/collision/GPInstance.h"

namespace kv::collision {

struct PrimitivePairIntersectResult {
    static constexpr u32 kMaxPoints = 16;

    const Volume* v1;
    uintptr_t tag1;  // 0 from the pair test; the instance's user tag from the batch test
    const Volume* v2;
    uintptr_t tag2;
    s32 vNindex;  // batch: the many-side volume's index in its record, -1 when rejected before the features
    Feature f1;
    Feature f2;
    Vector3 sepDir;  // from the first shape toward the second
    float sepDist;   // of the core shapes; negative when they overlap
    Vector3 normal;  // from the first volume toward the second
    Vector3 pointOn1;
    Vector3 pointOn2;
    float distance;
    Vector3 pointsOn1[kMaxPoints];
    Vector3 pointsOn2[kMaxPoints];
    float distances[kMaxPoints];
    u32 numPoints;
};

// One volume against several, as the volume-volume query writes them: a header, then vRefsNCount
// pointers inline; the next record follows the last pointer.
struct VolRef1xN {
    const VolRef* const* VolRefsN() const { return reinterpret_cast<const VolRef* const*>(this + 1); }
    const VolRef*& VolRefN(u32 i) { return reinterpret_cast<const VolRef**>(this + 1)[i]; }
    const VolRef1xN* Next() const { return reinterpret_cast<const VolRef1xN*>(VolRefsN() + vRefsNCount); }
    // Bytes of a record with n volumes on the many side.
    static constexpr size_t SizeOf(u32 n) { return sizeof(VolRef1xN) + n * sizeof(const VolRef*); }

    const VolRef* vRef1;
    u32 vRefsNCount;
    u32 volumesSwapped;  // non-zero: the one volume is the second of every pair
};
using VolRefPair = VolRef1xN;

// A contact normal whose absolute cosine with a triangle's face normal is at least this is a face contact.
extern float kvc_TriangleFaceNormalTolerance;
// Above this cosine a contact on a triangle without edge cosines is kept whatever its region.
extern float kvc_TriangleEdgeCullingTolerance;
// Returns the former value; the physics world sets 0.997.
float SetTriangleFaceNormalTolerance(float tolerance);

// The triangle's edge k as the filter numbers its edges: the instance's edge direction 2 - k.
inline const Vector3& TriangleFilterEdgeDirection(const GPInstance& triangle, u32 k) {
    return triangle.mEdgeDirections[2 - k];
}

// Whether a triangle keeps a contact whose normal (pointing away from the triangle's side of the pair)
// is given. An edge contact with its edge bit clear may be kept with the face normal instead
// (faceNormalTaken): then normal is replaced and the caller moves the first points onto the lines
// through their partners along it.
bool FilterTriangleContact(const GPInstance& triangle, Vector3& normal, float minEdgeCosine, float edgeCosineTolerance,
                           bool& faceNormalTaken);

// hint (when given): x, y, z the separating direction, w the separation. 1 when a contact survives.
u32 PrimitivePairIntersect(PrimitivePairIntersectResult& result, const Volume& v1, const Matrix44Affine* tm1,
                           const Volume& v2, const Matrix44Affine* tm2, float padding,
                           const math::fpu::Vector4Template<float>* hint);
// The same, given each volume's world placement (its WorldTransform of tm) where the caller already has
// it; nullptr: worked out here. pretested: the caller has had kPretestKept from PretestPlainBoxes for
// these placements and padding, and the test does not repeat it.
u32 PrimitivePairIntersect(PrimitivePairIntersectResult& result, const Volume& v1, const Matrix44Affine* tm1,
                           const Matrix44Affine* world1, const Volume& v2, const Matrix44Affine* tm2,
                           const Matrix44Affine* world2, float padding, const math::fpu::Vector4Template<float>* hint,
                           bool pretested = false);

enum PlainBoxPretest : u32 {
    kPretestNotPlainBoxes = 0,  // the test above has no face pretest for this pair
    kPretestApart = 1,          // the test above (without a hint) finds no contact
    kPretestKept = 2,           // the test must go on past its pretest
};
// The face pretest that the test above (without a hint) begins with for two plain boxes, on its own: most
// pairs of boxes a step are apart, and a caller that asks first need not set up the whole test for them.
PlainBoxPretest PretestPlainBoxes(const Volume& v1, const Matrix44Affine& world1, const Volume& v2,
                                  const Matrix44Affine& world2, float padding);

// instances: workspace for one instance plus one per many-side volume of the largest record. Returns the
// number of results written, at most resultLimit.
u32 PrimitiveBatchIntersect(PrimitivePairIntersectResult* results, u32 resultLimit, GPInstance* instances,
                            const VolRefPair* records, u32 recordCount, float padding);

// The contact of two ready-made instances; the number of point pairs (0: no contact, out unchanged).
// Callers pass minEdgeCosine -1 and edgeCosineTolerance 0.
u32 ComputeContactPoints(const GPInstance& a, const GPInstance& b, const float& padding, GPInstance::ContactPoints& out,
                         float minEdgeCosine, float edgeCosineTolerance);

}  // namespace kv::collision
