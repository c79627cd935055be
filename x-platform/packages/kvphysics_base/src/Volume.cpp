/*
 * Holds what the volume types share: the two method tables, the edge constructor, the common part
 * of filling an instance and the building of face loops. Volumes find their methods in
 * vTableArray, which is filled at run time, while instances receive theirs from sVolumeMethods,
 * which is constant-initialised. InitializeVTable therefore has to run before anything looks up a
 * volume's table.
 */
#include "kv/collision/Volume.h"

#include "PrimitiveMethods.h"
#include "kv/collision/GPInstance.h"

namespace kv::collision {

using math::fpu::Cross;
using math::fpu::Dot;
using math::fpu::MagnitudeSquared;

const Volume::VTable* Volume::vTableArray[VOLUMETYPENUMINTERNALTYPES] = {};

// Rows are indexed by GPInstance::VolumeType, so their order must follow that enumeration. The
// first row has no methods.
constinit GPInstance::VolumeMethods GPInstance::sVolumeMethods[GPInstance::NUMINTERNALTYPES] = {
    {nullptr, nullptr, nullptr, nullptr},
    {detail::GPSphereGetMaximumFeature, detail::GPSphereGetInterval,
     detail::GetIntervalsOf<detail::GPSphereGetInterval>, detail::GPGetBBoxUnchanged},
    {detail::GPCapsuleGetMaximumFeature, detail::GPCapsuleGetInterval,
     detail::GetIntervalsOf<detail::GPCapsuleGetInterval>, detail::GPGetBBoxUnchanged},
    {detail::GPTriangleGetMaximumFeature, detail::GPTriangleGetInterval,
     detail::GetIntervalsOf<detail::GPTriangleGetInterval>, detail::GPGetBBoxUnchanged},
    {detail::GPBoxGetMaximumFeature, detail::GPBoxGetInterval, detail::GPBoxGetIntervals,
     detail::GPGetBBoxUnchanged},
    {detail::GPCylinderGetMaximumFeature, detail::GPCylinderGetInterval,
     detail::GetIntervalsOf<detail::GPCylinderGetInterval>, detail::GPGetBBoxUnchanged},
};

// Points whose squared distance is at most 2^-23 give a zero direction and length 0, which avoids
// dividing by a vanishing length.
FeatureEdge::FeatureEdge(const Vector3& a, const Vector3& b) : base(a) {
    const Vector3 d = b - a;
    const float lengthSquared = MagnitudeSquared(d);
    if (lengthSquared <= 1.1920929e-7f) {
        length = 0.0f;
        dir = {};
    } else {
        length = math::fpu::detail::Sqrt(lengthSquared);
        dir = d / length;
    }
}

// Clears the array first, so a type without a table here reads as null.
void Volume::InitializeVTable() {
    for (const VTable*& entry : vTableArray) {
        entry = nullptr;
    }
    vTableArray[VOLUMETYPESPHERE] = &globalSphereVTable;
    vTableArray[VOLUMETYPECAPSULE] = &globalCapsuleVTable;
    vTableArray[VOLUMETYPETRIANGLE] = &globalTriangleVTable;
    vTableArray[VOLUMETYPEBOX] = &globalBoxVTable;
    vTableArray[VOLUMETYPECYLINDER] = &globalCylinderVTable;
    vTableArray[VOLUMETYPEAGGREGATE] = &globalAggregateVolumeVTable;
}

u32 InitializeVTables() {
    Volume::InitializeVTable();
    return 1;
}

// Uses the raw reciprocal root estimate, so lengths are approximate and the three vectors must be
// non-zero. For a = (0,4,0) the reciprocal is about 0.25, a becomes about (0,1,0) and the returned
// x is about 4.
Vector3 NormalizeReturnMagnitude3Fast(Vector3& a, Vector3& b, Vector3& c) {
    const Vector3 reciprocal{math::fpu::InvSqrtFast(MagnitudeSquared(a)), math::fpu::InvSqrtFast(MagnitudeSquared(b)),
                             math::fpu::InvSqrtFast(MagnitudeSquared(c))};
    a *= reciprocal.x;
    b *= reciprocal.y;
    c *= reciprocal.z;
    return {1.0f / reciprocal.x, 1.0f / reciprocal.y, 1.0f / reciprocal.z};
}

namespace detail {

void FillGPInstance(const Volume& volume, const Matrix44Affine& world, GPInstance::VolumeType type, u8 numFaceNormals,
                    u8 numEdgeDirections, GPInstance& out) {
    // Wipes earlier contents, so callers add their normals, edges and dimensions after this call.
    out = GPInstance{};
    out.mPos = world.wAxis;
    out.mFatness = volume.radius;
    out.mVolumeTag = reinterpret_cast<uintptr_t>(&volume);
    out.mUserTag = 0;
    out.mNumFaceNormals = numFaceNormals;
    out.mNumEdgeDirections = numEdgeDirections;
    out.mVolumeType = type;
    out.mFlags = volume.m_flags;
    out.mVolumeMethods = GPInstance::sVolumeMethods[type];
}

}  // namespace detail

namespace featureloop {

// Kept scalar, as the contact's fill: vectorised, it read each corner's y and z in one load across the
// two stores that had just written the corner, a load the processor cannot forward.
[[gnu::optimize("no-tree-slp-vectorize")]] void SetFaceLoop(Feature& out, const Vector3* vertices, s32 count,
                                                            const Vector3& ownNormal, u32 index) {
    Vector3 turn{};
    // Sums the cross products of a fan from the first vertex; the sum points to the side from
    // which the vertices run counter-clockwise.
    for (s32 k = 1; k + 1 < count; ++k) {
        turn += Cross(vertices[k] - vertices[0], vertices[k + 1] - vertices[0]);
    }
    const bool givenCounterClockwise = Dot(turn, ownNormal) > 0.0f;
    const bool counterClockwise = index == 1;
    const bool reverse = givenCounterClockwise != counterClockwise;
    for (s32 k = 0; k < count; ++k) {
        // The reversed loop still starts at vertex 0: with count = 4 its edges are 0 to 3, 3 to 2,
        // 2 to 1 and 1 to 0.
        const s32 from = reverse ? (count - k) % count : k;
        const s32 to = reverse ? (count - k - 1) % count : (k + 1) % count;
        FeatureEdge& edge = out.edges[k];
        edge = FeatureEdge(vertices[from], vertices[to]);
        // Swapping the factors with the loop's direction keeps pn pointing out of the face both
        // ways.
        edge.pn = counterClockwise ? Cross(edge.dir, ownNormal) : Cross(ownNormal, edge.dir);
    }
    out.ownNormal = ownNormal;
    out.numedges = count;
}

}  // namespace featureloop

}  // namespace kv::collision
