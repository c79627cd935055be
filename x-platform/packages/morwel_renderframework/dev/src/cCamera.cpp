#include "cCamera.h"

#include <cmath>

namespace {

cVector Normalised(const cVector& v) {
    cVector n = v;
    n.Normalise();
    n.w = 0.0f;
    return n;
}

}  // namespace

cCamera::cCamera()
    : mLodScale(1.0f),
      mPos(0.0f, 0.0f, 0.0f, 1.0f),
      mSide(1.0f, 0.0f, 0.0f, 0.0f),
      mUp(0.0f, 1.0f, 0.0f, 0.0f),
      mDir(0.0f, 0.0f, 1.0f, 0.0f),
      mHfov(default_hfov),
      mVfov(default_vfov),
      mAspect(default_aspect),
      mNear(default_near),
      mFar(default_far) {
    // Side planes through the origin, normals pointing into the frustum.
    const float ch = std::cos(mHfov);
    const float sh = std::sin(mHfov);
    const float cv = std::cos(mVfov);
    const float sv = std::sin(mVfov);
    mLeft = cPlane{cVector(ch, 0.0f, sh, 0.0f), 0.0f};
    mRight = cPlane{cVector(-ch, 0.0f, sh, 0.0f), 0.0f};
    mTop = cPlane{cVector(0.0f, -cv, sv, 0.0f), 0.0f};
    mBottom = cPlane{cVector(0.0f, cv, sv, 0.0f), 0.0f};
}

void cCamera::GetViewcone(cVector& pos, cVector& a, cVector& b, cVector& c, cVector& d) const {
    pos = mPos;
    a = Normalised(mLeft.normal * -mTop.normal);
    b = Normalised(mTop.normal * -mRight.normal);
    c = Normalised(mBottom.normal * -mLeft.normal);
    d = Normalised(mRight.normal * -mBottom.normal);
}

float cCamera::GetZoom(float fov) const { return std::tan(0.5f * fov) / std::tan(mHfov); }
