/*
 * Blends two stored values of a skin's bones, its blend-shape weights or a camera into an output
 * value at a factor t, and describes the layout of these values in member tables. The three Lerp
 * methods share one pattern: they leave the output untouched on a null pointer or a size that is
 * too small, mix the continuous fields, and take counts and other discrete fields from the first
 * value. The converter is separate and extracts the origin matrix from a bones value.
 */
#include "Types/RenderFrameWorkTypes.h"

#include <cstddef>
#include <cstring>

#include "Maths/cQuat.h"

namespace nRenderFrameWorkTypes {

// Static storage, so the entries are null until they are set.
cVodezType* mpTypes[kTypeCount];
const cSkinBonesInterpolator mSkinBonesInterpolator;
const cSkinBlendShapesInterpolator mSkinBlendShapesInterpolator;
const cCameraUpdateInterpolator mCameraUpdateInterpolator;
cSkinBonesMatrixConverter mSkinBonesMatrixConverter;

// Offsets are written by hand and must follow the struct's layout; the row with null names ends
// the table. The origin matrix has no row, although Lerp and Convert both use it.
const sVodezMember mSkinBonesMembers[] = {
    {"U32", "Count", 0, 1},
    {"cMatrix", "Bones", 128, 1},
    {nullptr, nullptr, 0, 0},
};

// Its own table: the weights, not the pose's bones, which would lie past a 260-byte value.
const sVodezMember mSkinBlendShapesMembers[] = {
    {"U32", "Count", 0, 1},
    {"FP32", "Weights", 4, cSkinBlendShapes::kMaxWeights},
    {nullptr, nullptr, 0, 0},
};

// No row covers offset 88, between Index and ProjectionType, and Lerp does not write there either.
const sVodezMember mCameraUpdateMembers[] = {
    {"cVector", "Pos", 0, 1},
    {"cVector", "Up", 16, 1},
    {"cVector", "Dir", 32, 1},
    {"cVector", "Right", 48, 1},
    {"FP32", "FovV", 64, 1},
    {"FP32", "Near", 68, 1},
    {"FP32", "Far", 72, 1},
    {"FP32", "FocusDistance", 76, 1},
    {"FP32", "FocusRange", 80, 1},
    {"U32", "Index", 84, 1},
    {"U32", "ProjectionType", 92, 1},
    {nullptr, nullptr, 0, 0},
};

namespace {

// t is not clamped, so values outside 0 to 1 extrapolate. Blend(2, 6, 0.25) gives 3.
float Blend(float a, float b, float t) { return a + t * (b - a); }

// Leaves out.w as it was.
void BlendXYZ(const cVector& a, const cVector& b, float t, cVector& out) {
    out.x = Blend(a.x, b.x, t);
    out.y = Blend(a.y, b.y, t);
    out.z = Blend(a.z, b.z, t);
}

}  // namespace

// The part before the first bone is the least Lerp accepts, so a value with room for no bones is
// still valid.
u32 cSkinBonesInterpolator::SmallestValue(u32) const { return offsetof(cSkinBones, mBones); }

// Works in place on the variable's buffers, which may end after fewer than 128 bones: only the bones a
// value of `size` bytes holds are read and written, and the count handed out is at most theirs.
void cSkinBonesInterpolator::Lerp(const cVodezType*, const void* a, const void* b, float t, void* output,
                                  u32 size) const {
    if (a == nullptr || b == nullptr || output == nullptr || size < offsetof(cSkinBones, mBones)) {
        return;
    }
    const auto& pa = *static_cast<const cSkinBones*>(a);
    const auto& pb = *static_cast<const cSkinBones*>(b);
    auto& po = *static_cast<cSkinBones*>(output);
    // The size check above keeps this unsigned subtraction from wrapping. The division drops a
    // partly held bone: with 64-byte matrices and bones at 128, a size of 800 holds 10.
    const u32 held = (size - offsetof(cSkinBones, mBones)) / sizeof(cMatrix);
    const u32 fits = held < cSkinBones::kMaxBones ? held : cSkinBones::kMaxBones;
    po.mCount = pa.mCount < fits || fits == cSkinBones::kMaxBones ? pa.mCount : fits;
    // The origin is copied from the first value, not blended, so it does not move with t.
    po.mOrigin = pa.mOrigin;
    // The loop needs its own limit, because the count stored above is passed on unchanged when the
    // buffer holds the full 128 bones.
    const u32 count = pa.mCount < fits ? pa.mCount : fits;
    for (u32 i = 0; i < count; ++i) {
        const cMatrix& A = pa.mBones[i];
        const cMatrix& B = pb.mBones[i];
        cMatrix na = A;
        cMatrix nb = B;
        // Scale is taken out before the quaternions are built, since they carry rotation only; the
        // row lengths are blended separately below.
        na.Normalise();
        nb.Normalise();
        cQuat qa;
        cQuat qb;
        qa.FromMatrix(na);
        qb.FromMatrix(nb);
        cQuat q;
        q.Slerp(qa, qb, t);
        cMatrix& out = po.mBones[i];
        q.ToMatrix(out);
        // The lengths come from A and B after out has been written, so output must not overlap
        // either input. Lengths 1 and 3 at t = 0.25 scale the row by 1.5.
        const float sx = Blend(A.xa.Length(), B.xa.Length(), t);
        const float sy = Blend(A.ya.Length(), B.ya.Length(), t);
        const float sz = Blend(A.za.Length(), B.za.Length(), t);
        out.xa *= sx;
        out.ya *= sy;
        out.za *= sz;
        BlendXYZ(A.wa, B.wa, t, out.wa);
    }
}

void cSkinBlendShapesInterpolator::Lerp(const cVodezType*, const void* a, const void* b, float t, void* output,
                                        u32 size) const {
    if (a == nullptr || b == nullptr || output == nullptr || size < sizeof(cSkinBlendShapes)) {
        return;
    }
    const auto& pa = *static_cast<const cSkinBlendShapes*>(a);
    const auto& pb = *static_cast<const cSkinBlendShapes*>(b);
    auto& po = *static_cast<cSkinBlendShapes*>(output);
    po.mCount = pa.mCount;
    // Only the loop is limited to the array; the count itself is copied as it stands. Weights past
    // the count are not written.
    const u32 count = pa.mCount < cSkinBlendShapes::kMaxWeights ? pa.mCount : cSkinBlendShapes::kMaxWeights;
    for (u32 i = 0; i < count; ++i) {
        po.mWeights[i] = Blend(pa.mWeights[i], pb.mWeights[i], t);
    }
}

void cCameraUpdateInterpolator::Lerp(const cVodezType*, const void* a, const void* b, float t, void* output,
                                     u32 size) const {
    if (a == nullptr || b == nullptr || output == nullptr || size < sizeof(sCameraUpdate)) {
        return;
    }
    const auto& ca = *static_cast<const sCameraUpdate*>(a);
    const auto& cb = *static_cast<const sCameraUpdate*>(b);
    auto& co = *static_cast<sCameraUpdate*>(output);
    // The axes are mixed per component and not brought back to unit length.
    BlendXYZ(ca.Pos, cb.Pos, t, co.Pos);
    BlendXYZ(ca.Up, cb.Up, t, co.Up);
    BlendXYZ(ca.Dir, cb.Dir, t, co.Dir);
    BlendXYZ(ca.Right, cb.Right, t, co.Right);
    co.FovV = Blend(ca.FovV, cb.FovV, t);
    co.Near = Blend(ca.Near, cb.Near, t);
    co.Far = Blend(ca.Far, cb.Far, t);
    co.FocusDistance = Blend(ca.FocusDistance, cb.FocusDistance, t);
    co.FocusRange = Blend(ca.FocusRange, cb.FocusRange, t);
    // Index and projection type cannot be mixed, so they stay the first value's even at t = 1.
    co.Index = ca.Index;
    co.ProjectionType = ca.ProjectionType;
}

// Returns 1 after writing one matrix and 0 when nothing was written. The third argument is not
// read, so the caller must provide room for a whole cMatrix.
u32 cSkinBonesMatrixConverter::Convert(const void* source, void* destination, u32) const {
    if (source == nullptr || destination == nullptr) {
        return 0;
    }
    std::memcpy(destination, static_cast<const unsigned char*>(source) + offsetof(cSkinBones, mOrigin),
                sizeof(cMatrix));
    return 1;
}

}  // namespace nRenderFrameWorkTypes
