/*
 * Derives a camera's frustum planes, view matrix and projections from its position, axes and
 * half-angles, and manages the slots through which camera records travel to the renderer. After
 * the position, axes or angles change, Update must run before the planes or the view matrix are
 * used. In the slot part, CameraCreate opens a VODEZ reader and writer, CameraUpdate feeds the
 * writer, CameraSelect ties a slot to a selection, and CameraBuild reads that selection's record
 * for a render time and adds the pending shake.
 */
#include "cCamera.h"

#include <cmath>
#include <cstdio>

#include "Maths/cQuat.h"
#include "Types/RenderFrameWorkTypes.h"
#include "Vodez/Vodez.h"
#include "framework/toolkits/time/Clocks.h"

namespace {

// x, y, z scaled to length 1 (w kept); a zero vector stays zero.
cVector Unit(const cVector& v) {
    const float length = std::sqrt(v % v);
    if (length == 0.0f) {
        return v;
    }
    return cVector(v.x / length, v.y / length, v.z / length, v.w);
}

// A w of 0 keeps a matrix's translation from moving the direction.
cVector Direction(const cVector& v) {
    const cVector n = Unit(v);
    return cVector(n.x, n.y, n.z, 0.0f);
}

// The offset makes normal % p + offset 0 on the plane and positive on the normal's side: normal
// (0, 0, 1) through z = 5 has offset -5, so z = 7 gives 2.
cPlane PlaneThrough(const cVector& normal, const cVector& point) {
    return cPlane{normal, -(normal % point)};
}

const cTime& SimulationClock() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline]; }

}  // namespace

cCamera::cCamera()
    : mLodScale(1.0f),
      mPos(0.0f, 0.0f, 0.0f, 1.0f),
      mSide(1.0f, 0.0f, 0.0f, 0.0f),
      mUp(0.0f, 1.0f, 0.0f, 0.0f),
      mDir(0.0f, 0.0f, 1.0f, 0.0f),
      mVel(0.0f, 0.0f, 0.0f, 0.0f),
      mHfov(default_hfov),
      mVfov(default_vfov),
      mAspect(default_aspect),
      mTanFov2(std::tan(default_vfov) * std::tan(default_vfov)),
      mNear(default_near),
      mFar(default_far),
      mLodScale2(0.0f),
      mLodOffset(0.0f),
      mLodIndexMin(0),
      mCut(false),
      mFocusDistance(0.0f),
      mFocusRange(0.0f),
      mBlurFactor(0.0f),
      mTypeBits(0) {
    mView.BuildIdentity();
    mViewTransposed3x3.BuildIdentity();
    mProjMat.BuildIdentity();
    // Side planes through the origin, normals pointing into the frustum.
    const float ch = std::cos(mHfov);
    const float sh = std::sin(mHfov);
    const float cv = std::cos(mVfov);
    const float sv = std::sin(mVfov);
    mLeft = cPlane{cVector(ch, 0.0f, sh, 0.0f), 0.0f};
    mRight = cPlane{cVector(-ch, 0.0f, sh, 0.0f), 0.0f};
    mTop = cPlane{cVector(0.0f, -cv, sv, 0.0f), 0.0f};
    mBottom = cPlane{cVector(0.0f, cv, sv, 0.0f), 0.0f};
    mFront = cPlane{mDir, -(mDir % (mPos + mDir * mNear))};
    // An all-zero plane evaluates to 0 for every point, so it does not cut at mFar. Update leaves
    // it as it is.
    mBack = cPlane{cVector(0.0f, 0.0f, 0.0f, 0.0f), 0.0f};
    SetLODScale(mLodScale);
}

// The axes are scaled to unit length first, since the plane offsets and rotations below rely on
// that. They are not made perpendicular to each other here; SetViewMatrix corrects the up axis,
// but only inside the matrix it returns.
void cCamera::Update() {
    mDir = Unit(mDir);
    mSide = Unit(mSide);
    mUp = Unit(mUp);
    mFront.normal = mDir;
    mFront.offset = -(mDir % (mPos + mDir * mNear));
    cQuat upPlus;
    cQuat upMinus;
    cQuat sidePlus;
    cQuat sideMinus;
    upPlus.Build(mUp, mHfov);
    upMinus.Build(mUp, -mHfov);
    sidePlus.Build(mSide, mVfov);
    sideMinus.Build(mSide, -mVfov);
    // Each side normal starts as the axis pointing across the frustum from that side and is turned
    // by the half-angle; the plane then passes through the camera position.
    mRight = PlaneThrough(Direction(upPlus.Apply(-mSide)), mPos);
    mLeft = PlaneThrough(Direction(upMinus.Apply(mSide)), mPos);
    mBottom = PlaneThrough(Direction(sidePlus.Apply(mUp)), mPos);
    mTop = PlaneThrough(Direction(sideMinus.Apply(-mUp)), mPos);
    mView = SetViewMatrix(mPos, mPos + mDir, mUp, -mSide);
    mViewTransposed3x3 = mView.Transpose3x3();
    SetLODScale(mLodScale);
}

void cCamera::GetViewcone(cVector& pos, cVector& a, cVector& b, cVector& c, cVector& d) const {
    pos = mPos;
    // Two side planes meet along the cross product of their normals, and the negation makes that
    // edge point forward. The results are left-top, right-top, left-bottom and right-bottom; with
    // half-angles of 45 degrees and the default axes, `a` runs along (-1, 1, 1).
    a = Direction(mLeft.normal * -mTop.normal);
    b = Direction(mTop.normal * -mRight.normal);
    c = Direction(mBottom.normal * -mLeft.normal);
    d = Direction(mRight.normal * -mBottom.normal);
}

// `fov` is a full angle while mHfov is a half one, so a fov of twice mHfov gives 1.
float cCamera::GetZoom(float fov) const { return std::tan(0.5f * fov) / std::tan(mHfov); }

void cCamera::SetLODScale(float scale) {
    mLodScale = scale;
    mLodScale2 = mTanFov2 != 0.0f ? scale * scale / mTanFov2 : 0.0f;
}

cMatrix cCamera::BuildProjMat(float aScaleX, float aScaleY) const {
    // Through the full angle in degrees and back, as the region projections take it.
    const float fovDegrees = 2.0f * mVfov * 57.29578f;
    const float cs = 1.0f / std::tan(fovDegrees * 0.017453292f * 0.5f);
    // Depth maps mNear to -1 and mFar to 1 after the divide by z. With 1 and 3, q is 1.5, the z
    // scale 2 and the shift -3: z = 1 gives -1/1 and z = 3 gives 3/3. The two distances must
    // differ.
    const float q = mFar / (mFar - mNear);
    cMatrix m;
    m.BuildIdentity();
    m.xa.x = aScaleX * cs / mAspect;
    m.ya.y = aScaleY * cs;
    m.za.z = 2.0f * q - 1.0f;
    m.za.w = 1.0f;
    m.wa.z = -2.0f * q * mNear;
    m.wa.w = 0.0f;
    return m;
}

// Tile (x, y) covers view-space x/z from 2l to 2r and y/z from 2b to 2t (l, r, b, t are half-extents);
// its matrix maps that onto -1..1, x from the left edge, y from +1 at the lower edge to -1 at the upper.
void cCamera::BuildTiledProjMat(float aScaleX, float aScaleY, s32 nx, s32 ny, cMatrix* out) const {
    // `out` needs room for nx * ny matrices, stored row by row; on bad arguments it is left
    // untouched.
    if (out == nullptr || nx <= 0 || ny <= 0) {
        return;
    }
    const float q = mFar / (mFar - mNear);
    const float tanV = std::tan(mVfov);
    const float w = tanV * mAspect / aScaleX;
    const float h = tanV / aScaleY;
    for (s32 y = 0; y < ny; ++y) {
        for (s32 x = 0; x < nx; ++x) {
            const float l = static_cast<float>(x) * w / static_cast<float>(nx) - w * 0.5f;
            const float r = static_cast<float>(x + 1) * w / static_cast<float>(nx) - w * 0.5f;
            const float b = static_cast<float>(y) * h / static_cast<float>(ny) - h * 0.5f;
            const float t = static_cast<float>(y + 1) * h / static_cast<float>(ny) - h * 0.5f;
            cMatrix& m = out[y * nx + x];
            m.BuildIdentity();
            // With two columns, the left tile has l = -w/2 and r = 0, so the scale is 2/w and the
            // shift 1: x/z = -w lands on -1 and x/z = 0 on 1.
            m.xa.x = 1.0f / (r - l);
            m.za.x = -(r + l) / (r - l);
            m.ya.y = 1.0f / (b - t);
            m.za.y = (b + t) / (b - t);
            m.za.z = 2.0f * q - 1.0f;
            m.za.w = 1.0f;
            m.wa.z = -2.0f * q * mNear;
            m.wa.w = 0.0f;
        }
    }
}

// Removes from `up` its part along the view direction, but takes `side` as given, so the caller
// must pass a unit vector perpendicular to both. An `up` parallel to the view leaves a zero axis.
// The last row moves `pos` to the origin.
cMatrix SetViewMatrix(const cVector& pos, const cVector& target, const cVector& up, const cVector& side) {
    const cVector view = Direction(target - pos);
    const cVector upPerp = Direction(up - view * (up % view));
    return cMatrix(cVector(side.x, upPerp.x, view.x, 0.0f), cVector(side.y, upPerp.y, view.y, 0.0f),
                   cVector(side.z, upPerp.z, view.z, 0.0f),
                   cVector(-(pos % side), -(pos % upPerp), -(pos % view), 1.0f));
}

// [SECTION] Camera slots

CameraMan::sCam CameraMan::mCameras[kSlots] = {};
// Selections point into mCameras, so they outlive CameraDestroy: the slot then has no reader and
// CameraBuild returns false until the slot is created again.
CameraMan::sCamSelection CameraMan::mSelections[kSlots] = {};
cVector CameraMan::mCameraShakePos(0.0f, 0.0f, 0.0f, 0.0f);
cVector CameraMan::mCameraShakeRot(0.0f, 0.0f, 0.0f, 0.0f);

void CameraMan::Reset() {
    for (sCam& slot : mCameras) {
        slot = sCam{nullptr, nullptr, 0, 0};
    }
    for (sCamSelection& selection : mSelections) {
        selection = sCamSelection{cTime(0), nullptr, nullptr};
    }
    mCameraShakePos = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    mCameraShakeRot = cVector(0.0f, 0.0f, 0.0f, 0.0f);
}

// Takes the lowest free slot, or returns kNoSlot when all are in use. Reader and writer get the
// same name, such as Camera3, which is what ties them together.
u16 CameraMan::CameraCreate() {
    for (u16 i = 0; i < kSlots; ++i) {
        sCam& slot = mCameras[i];
        if (slot.mActiveFlag != 0) {
            continue;
        }
        char name[16];
        std::snprintf(name, sizeof name, "Camera%d", static_cast<int>(i));
        slot.mActiveFlag = 1;
        slot.mWorldIndex = 0;
        const cTime time = SimulationClock();
        slot.mpReader = VODEZ::ReaderCreate(VODEZ::mpRoot, "RFW_Cameras", name, "sCameraUpdate", time, sizeof(sCameraUpdate));
        slot.mpWriter = VODEZ::WriterCreate(VODEZ::mpRoot, "RFW_Cameras", name, "sCameraUpdate", time, sizeof(sCameraUpdate), 1, 0);
        return i;
    }
    return kNoSlot;
}

void CameraMan::CameraDestroy(u16 slot) {
    if (slot >= kSlots) {
        return;
    }
    sCam& cam = mCameras[slot];
    const cTime time = SimulationClock();
    if (cam.mpReader != nullptr) {
        VODEZ::ReaderDestroy(cam.mpReader, time);
        cam.mpReader = nullptr;
    }
    if (cam.mpWriter != nullptr) {
        VODEZ::WriterDestroy(cam.mpWriter, time);
        cam.mpWriter = nullptr;
    }
    cam.mActiveFlag = 0;
}

void CameraMan::CameraUpdate(u16 slot, const sCameraUpdate* record, const cTime& time, bool teleport) {
    if (record == nullptr || slot >= kSlots || mCameras[slot].mpWriter == nullptr) {
        return;
    }
    if (teleport) {
        VODEZ::WriterUpdateForTeleport(mCameras[slot].mpWriter, record, time);
    } else {
        VODEZ::WriterUpdate(mCameras[slot].mpWriter, record, time);
    }
}

// Selecting slot 2 and then slot 5 leaves 2 as old and 5 as new; the first selection has no
// predecessor and uses its own slot for both.
void CameraMan::CameraSelect(u16 slot, u16 selection, const cTime& time) {
    if (selection >= kSlots || slot >= kSlots) {
        return;
    }
    sCamSelection& chosen = mSelections[selection];
    chosen.mpCamOld = chosen.mpCamNew != nullptr ? chosen.mpCamNew : &mCameras[slot];
    chosen.mpCamNew = &mCameras[slot];
    chosen.mSelectionTime = time;
}

// Reads only the newly selected camera. A failed read returns before the shake is cleared, so the
// shake stays pending for the next successful build.
bool CameraMan::CameraBuild(sCameraUpdate* out, u16 selection, const cTime& renderTime) {
    if (out == nullptr || selection >= kSlots) {
        return false;
    }
    const sCam* cam = mSelections[selection].mpCamNew;
    if (cam == nullptr || cam->mpReader == nullptr || !VODEZ::ReaderUpdate(cam->mpReader, out, renderTime)) {
        return false;
    }
    // Copied before the turn below overwrites them, so the position shake moves along the unshaken
    // axes.
    const cVector right = out->Right;
    const cVector up = out->Up;
    const cVector dir = out->Dir;
    const cVector& rot = mCameraShakeRot;
    // No shake leaves the record exactly as read (the rotation's fast sine is not exactly 0 at 0).
    if (rot.x != 0.0f || rot.y != 0.0f || rot.z != 0.0f) {
        const cMatrix axes(cVector(right.x, right.y, right.z, 0.0f), cVector(up.x, up.y, up.z, 0.0f),
                           cVector(dir.x, dir.y, dir.z, 0.0f), cVector(0.0f, 0.0f, 0.0f, 1.0f));
        cMatrix turn;
        turn.BuildRotate(right * rot.x + up * rot.y + dir * rot.z);
        const cMatrix turned = axes * turn;
        out->Right = turned.xa;
        out->Up = turned.ya;
        out->Dir = turned.za;
    }
    const cVector& pos = mCameraShakePos;
    const cVector offset = right * pos.x + up * pos.y + dir * pos.z;
    out->Pos.x += offset.x;
    out->Pos.y += offset.y;
    out->Pos.z += offset.z;
    // A shake lasts for one build; if several selections are built, the first one uses it up.
    mCameraShakePos = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    mCameraShakeRot = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    return true;
}

void CameraMan::CameraFlush(u16 slot) {
    if (slot < kSlots && mCameras[slot].mpWriter != nullptr) {
        VODEZ::WriterFlushInterpolationTime(mCameras[slot].mpWriter);
    }
}

// Counts by the flag alone, so a slot counts even if it received no reader or writer.
u32 CameraMan::ActiveCount() {
    u32 count = 0;
    for (const sCam& slot : mCameras) {
        count += slot.mActiveFlag != 0 ? 1 : 0;
    }
    return count;
}
