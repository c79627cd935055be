#pragma once
// The values the render framework exchanges through the render data channel: skeleton poses, blend-shape
// weights and camera records, with their interpolators and the one converter (a pose to its origin
// matrix). Their layouts are fixed: readers address members by these byte offsets.
#include <cstddef>

#include "Maths/cMatrix.h"
#include "NGC/RenderRegion.h"
#include "Types/VodezTypes.h"
#include "platform/types.h"

// A skeleton pose.
struct cSkinBones {
    static constexpr u32 kMaxBones = 128;
    u32 mCount;  // bones in use, at most 128
    u32 mPad[15];
    cMatrix mOrigin;
    cMatrix mBones[kMaxBones];
};
static_assert(sizeof(cSkinBones) == 8320);
static_assert(offsetof(cSkinBones, mCount) == 0);
static_assert(offsetof(cSkinBones, mPad) == 4);
static_assert(offsetof(cSkinBones, mOrigin) == 64);
static_assert(offsetof(cSkinBones, mBones) == 128);

// Blend-shape weights, 0 to 1.
struct cSkinBlendShapes {
    static constexpr u32 kMaxWeights = 64;
    u32 mCount;  // weights in use, at most 64
    float mWeights[kMaxWeights];
};
static_assert(sizeof(cSkinBlendShapes) == 260);
static_assert(offsetof(cSkinBlendShapes, mCount) == 0);
static_assert(offsetof(cSkinBlendShapes, mWeights) == 4);

// The camera record a camera slot carries.
struct sCameraUpdate {
    cVector Pos;
    cVector Up;
    cVector Dir;
    cVector Right;
    float FovV;  // full field of view, degrees
    float Near;
    float Far;
    float FocusDistance;
    float FocusRange;
    u32 Index;     // world index of the view
    bool CutFlag;  // a camera cut: no interpolator writes it
    eProjectionType ProjectionType;
};
static_assert(sizeof(sCameraUpdate) == 96);
static_assert(offsetof(sCameraUpdate, Pos) == 0);
static_assert(offsetof(sCameraUpdate, Up) == 16);
static_assert(offsetof(sCameraUpdate, Dir) == 32);
static_assert(offsetof(sCameraUpdate, Right) == 48);
static_assert(offsetof(sCameraUpdate, FovV) == 64);
static_assert(offsetof(sCameraUpdate, Near) == 68);
static_assert(offsetof(sCameraUpdate, Far) == 72);
static_assert(offsetof(sCameraUpdate, FocusDistance) == 76);
static_assert(offsetof(sCameraUpdate, FocusRange) == 80);
static_assert(offsetof(sCameraUpdate, Index) == 84);
static_assert(offsetof(sCameraUpdate, CutFlag) == 88);
static_assert(offsetof(sCameraUpdate, ProjectionType) == 92);
static_assert(sizeof(eProjectionType) == 4);

namespace nRenderFrameWorkTypes {

enum { kSkinBones = 0, kSkinBlendShapes = 1, kCameraUpdate = 2, kTypeCount = 3 };

// Per bone: rotations by quaternion slerp, axis lengths and translation linearly; count and origin
// from the older pose.
class cSkinBonesInterpolator final : public iVodezInterpolator {
public:
    void Lerp(const cVodezType* type, const void* a, const void* b, float t, void* output, u32 size) const override;
    // A pose variable may be made for fewer than 128 bones: the bones its value holds are blended.
    u32 SmallestValue(u32) const override;
};

// The older value's count of weights, each blended linearly.
class cSkinBlendShapesInterpolator final : public iVodezInterpolator {
public:
    void Lerp(const cVodezType* type, const void* a, const void* b, float t, void* output, u32 size) const override;
};

// Positions, axes and floats linearly; "Index" and "ProjectionType" from the older record.
class cCameraUpdateInterpolator final : public iVodezInterpolator {
public:
    void Lerp(const cVodezType* type, const void* a, const void* b, float t, void* output, u32 size) const override;
};

// A whole pose read as a "cMatrix": its origin.
class cSkinBonesMatrixConverter final : public iVodezTypeConverter {
public:
    u32 Convert(const void* source, void* destination, u32 size) const override;
};

extern cVodezType* mpTypes[kTypeCount];
extern const cSkinBonesInterpolator mSkinBonesInterpolator;
extern const cSkinBlendShapesInterpolator mSkinBlendShapesInterpolator;
extern const cCameraUpdateInterpolator mCameraUpdateInterpolator;
extern cSkinBonesMatrixConverter mSkinBonesMatrixConverter;
extern const sVodezMember mSkinBonesMembers[];
extern const sVodezMember mSkinBlendShapesMembers[];
extern const sVodezMember mCameraUpdateMembers[];

}  // namespace nRenderFrameWorkTypes
