#pragma once
// The renderer's camera value: position and axes, field of view, clip distances, the frustum planes
// (normals pointing inward), the view matrix and the level-of-detail scale model drawing reads; every
// view carries one. CameraMan is the table of sixteen camera slots through which the simulation hands
// cameras to the renderer: each slot is a variable "RFW_Cameras/Camera%d" of the render data channel,
// written at simulation time and read back interpolated to render time; sixteen selections say which
// slot each viewport shows. Main thread only.
#include "Maths/cMatrix.h"
#include "Maths/cPlane.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "platform/types.h"

struct sCameraUpdate;
class cVodezReader;
class cVodezWriter;

class cCamera {
public:
    // Constants, so that no static constructor depends on another's: atan(1) (a 90-degree horizontal
    // field) and atan(tan(default_hfov) / default_aspect) = atan(0.75).
    static constexpr float default_hfov = 0.7853982f;
    static constexpr float default_vfov = 0.6435011f;
    static constexpr float default_aspect = 1.3333334f;
    static constexpr float default_near = 0.25f;
    static constexpr float default_far = 16383.0f;

    // A default camera: at the origin looking down +z with the default field of view and clip distances.
    cCamera();

    // Axes, planes and matrices from position, axes, angles and clip distances.
    void Update();
    // pos and the four edge directions of the frustum (w 0): top-left, top-right, bottom-left, bottom-right.
    void GetViewcone(cVector& pos, cVector& a, cVector& b, cVector& c, cVector& d) const;
    // tan(0.5 x fov) / tan(mHfov); fov is a full angle in radians.
    float GetZoom(float fov) const;
    // mLodScale2 = scale^2 / mTanFov2, 0 when mTanFov2 is 0.
    void SetLODScale(float scale);
    // Perspective with depth from -1 at the near plane to +1 at the far plane, w = view-space z.
    cMatrix BuildProjMat(float aScaleX, float aScaleY) const;
    // nx * ny off-centre projections, rows outer: each maps exactly its tile onto -1..1 (y flipped).
    void BuildTiledProjMat(float aScaleX, float aScaleY, s32 nx, s32 ny, cMatrix* out) const;

    float mLodScale;
    cMatrix mView;
    cMatrix mViewTransposed3x3;
    cMatrix mProjMat;
    cPlane mLeft;
    cPlane mRight;
    cPlane mTop;
    cPlane mBottom;
    cPlane mFront;
    cPlane mBack;
    cVector mPos;
    cVector mSide;
    cVector mUp;
    cVector mDir;
    cVector mVel;
    float mHfov;  // half-angles, radians
    float mVfov;
    float mAspect;
    float mTanFov2;  // tan(mVfov)^2
    float mNear;
    float mFar;
    float mLodScale2;
    float mLodOffset;
    s32 mLodIndexMin;
    bool mCut;
    float mFocusDistance;
    float mFocusRange;
    float mBlurFactor;
    // From the high bit down: internal/external (1), camera type (5), debug camera type (1), game camera
    // type (2).
    u32 mTypeBits;
};

// The view matrix: columns side, up made perpendicular to the view direction, and the view direction.
cMatrix SetViewMatrix(const cVector& pos, const cVector& target, const cVector& up, const cVector& side);

class CameraMan {
public:
    static constexpr u16 kSlots = 16;
    static constexpr u16 kNoSlot = 0xFFFF;

    struct sCam {
        cVodezReader* mpReader;
        cVodezWriter* mpWriter;
        u16 mWorldIndex;
        u16 mActiveFlag;  // 1 while in use
    };
    struct sCamSelection {
        cTime mSelectionTime;
        sCam* mpCamOld;
        sCam* mpCamNew;  // null until the first selection
    };

    // Every slot and selection empty, no shake pending.
    static void Reset();
    // The lowest free slot with its channel reader and writer; kNoSlot when all sixteen are in use.
    static u16 CameraCreate();
    static void CameraDestroy(u16 slot);
    // Writes a record at a simulation time; teleport writes it so that reads do not blend with the last.
    static void CameraUpdate(u16 slot, const sCameraUpdate* record, const cTime& time, bool teleport);
    static void CameraSelect(u16 slot, u16 selection, const cTime& time);
    // The selected slot's record at render time with a pending shake applied (and consumed). False, out
    // untouched, when the selection is out of range, never selected, on a freed slot or nothing has been
    // written yet.
    static bool CameraBuild(sCameraUpdate* out, u16 selection, const cTime& renderTime);
    static void CameraFlush(u16 slot);
    // Slots in use.
    static u32 ActiveCount();

    static sCam mCameras[kSlots];
    static sCamSelection mSelections[kSlots];
    // Written by the effects runtime's camera shake; the next build consumes them.
    static cVector mCameraShakePos;
    static cVector mCameraShakeRot;  // three angles, radians
};
