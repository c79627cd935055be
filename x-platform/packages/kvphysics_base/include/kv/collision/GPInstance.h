#pragma once
// The generic primitive instance: a placed primitive as a flat world-space record that the pair code
// reads without knowing the volume class. The per-type methods are picked by mVolumeType from
// sVolumeMethods and copied into the instance.
#include "kv/collision/Volume.h"

namespace kv::collision {

struct GPInstance {
    enum VolumeType : u32 { UNUSED = 0, SPHERE = 1, CAPSULE = 2, TRIANGLE = 3, BOX = 4, CYLINDER = 5, NUMINTERNALTYPES = 6 };

    struct VolumeMethods {
        u32 (*mGetMaximumFeature)(const GPInstance&, u32 index, const Vector3& dir, Feature& out);
        u32 (*mGetInterval)(const GPInstance&, const Vector3& dir, Interval& out);
        u32 (*mGetIntervals)(const GPInstance&, const Vector3* dirs, u32 count, Interval* out);
        void (*mGetBBox)(const GPInstance&, AABBox& out);
    };

    // A contact between two instances: their tags, one normal from B toward A, and point pairs (p1 on
    // A's rounded surface, p2 on B's; p2 - p1 is the signed distance along the normal from A to B).
    struct ContactPoints {
        struct PointPair {
            Vector3 p1;
            Vector3 p2;
        };
        uintptr_t volumeTag1;
        uintptr_t volumeTag2;
        uintptr_t userTag1;
        uintptr_t userTag2;
        u32 numPoints;
        Vector3 normal;
        PointPair pointPairs[16];
    };

    static const VolumeMethods& GetVolumeMethods(VolumeType type) { return sVolumeMethods[type]; }

    void SetPos(const Vector3& p) { mPos = p; }
    void SetFaceNormal(u32 i, const Vector3& n) { mFaceNormals[i] = n; }
    void SetEdgeDirection(u32 i, const Vector3& d) { mEdgeDirections[i] = d; }
    u32 Flags() const { return mFlags; }

    u32 GetMaximumFeature(u32 index, const Vector3& dir, Feature& out) const {
        return mVolumeMethods.mGetMaximumFeature(*this, index, dir, out);
    }
    u32 GetInterval(const Vector3& dir, Interval& out) const { return mVolumeMethods.mGetInterval(*this, dir, out); }
    u32 GetIntervals(const Vector3* dirs, u32 count, Interval* out) const {
        return mVolumeMethods.mGetIntervals(*this, dirs, count, out);
    }

    // Row 0 is empty; rows 1 to 5 are the sphere, capsule, triangle, box and cylinder methods.
    static constinit VolumeMethods sVolumeMethods[NUMINTERNALTYPES];

    Vector3 mPos;
    Vector3 mFaceNormals[3];
    Vector3 mEdgeDirections[3];
    Vector3 mDimensions;
    float mFatness;
    uintptr_t mVolumeTag;  // the source volume's address, whole
    uintptr_t mUserTag;
    u8 mNumFaceNormals;
    u8 mNumEdgeDirections;
    VolumeType mVolumeType;
    u32 mFlags;
    float mEdgeData[3];
    VolumeMethods mVolumeMethods;
};

// The instance viewed as one primitive; the views add no fields.
struct GPSphere : GPInstance {};
struct GPCapsule : GPInstance {};
struct GPBox : GPInstance {};
struct GPCylinder : GPInstance {};
struct GPTriangle : GPInstance {
    const Vector3& Vertex0() const { return mPos; }
    const Vector3& Vertex1() const { return mFaceNormals[1]; }
    const Vector3& Vertex2() const { return mFaceNormals[2]; }
    Vector3 EdgeCosines() const { return {mEdgeData[0], mEdgeData[1], mEdgeData[2]}; }
    void SetEdgeCosines(float c0, float c1, float c2) {
        mEdgeData[0] = c0;
        mEdgeData[1] = c1;
        mEdgeData[2] = c2;
    }
};

// Face loops of polygon features (box faces, cylinder end octagons), shared with the feature
// intersection: vertex k is edges[k].base and edge k runs to vertex k + 1 (vertex 0 after the last);
// each edge's pn is its unit in-plane normal pointing away from the face's inside. Index 1 runs the loop
// counter-clockwise seen from outside the face (right-handed about ownNormal), index 0 clockwise: the
// pair test asks the first shape for index 1 along the separating direction and the second for index 0
// against it, so both loops turn the same way about that direction.
namespace featureloop {

// The two other axes of each box face axis.
inline constexpr u32 kOtherAxes[3][2] = {{1, 2}, {0, 2}, {0, 1}};
// Corner signs on the two other axes, in loop order.
inline constexpr float kCornerSigns[4][2] = {{1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}, {-1.0f, 1.0f}};

// Fills a face feature (edges, ownNormal, numedges) from a convex loop of vertices given in either
// direction, running it the way the index asks.
void SetFaceLoop(Feature& out, const Vector3* vertices, s32 count, const Vector3& ownNormal, u32 index);

}  // namespace featureloop

}  // namespace kv::collision
