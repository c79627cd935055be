#pragma once
// The renderer's camera value, as far as the pointer module reads a view's camera: its position, the
// four side planes of its frustum (normals pointing inward) and its horizontal half-angle.
#include "Maths/cPlane.h"
#include "Maths/cVector.h"

class cCamera {
public:
    static constexpr float default_hfov = 0.7853982f;  // atan(1): a 90-degree horizontal field
    static constexpr float default_vfov = 0.6435011f;  // atan(0.75)
    static constexpr float default_aspect = 1.3333334f;
    static constexpr float default_near = 0.25f;
    static constexpr float default_far = 16383.0f;

    // A default camera: at the origin looking down +z with the default field of view.
    cCamera();

    // pos and the four edge directions of the frustum (w 0): top-left, top-right, bottom-left, bottom-right.
    void GetViewcone(cVector& pos, cVector& a, cVector& b, cVector& c, cVector& d) const;
    // tan(0.5 x fov) / tan(mHfov); fov is a full angle in radians.
    float GetZoom(float fov) const;

    float mLodScale;
    cPlane mLeft;
    cPlane mRight;
    cPlane mTop;
    cPlane mBottom;
    cVector mPos;
    cVector mSide;
    cVector mUp;
    cVector mDir;
    float mHfov;
    float mVfov;
    float mAspect;
    float mNear;
    float mFar;
};
