#pragma once
// Free maths helpers over cVector, cMatrix and cQuat: aiming and look-at,
// Euler angles, angle arithmetic, safe normalisation, easing curves and two
// small geometric queries, plus the shared constant vectors and matrices.
// Angles are radians. "Normalised" means x, y, z scaled by the reciprocal of
// qsqrtf of the squared length, a zero vector staying zero.
#include "Maths/cMatrix.h"
#include "Maths/cQuat.h"
#include "Maths/cVector.h"
#include "platform/types.h"

inline constexpr cVector VectorZero{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr cVector VectorOne{1.0f, 1.0f, 1.0f, 0.0f};  // w is 0
inline constexpr cVector VectorXAxis{1.0f, 0.0f, 0.0f, 0.0f};
inline constexpr cVector VectorYAxis{0.0f, 1.0f, 0.0f, 0.0f};  // the up direction
inline constexpr cVector VectorZAxis{0.0f, 0.0f, 1.0f, 0.0f};
inline constexpr cVector VectorWAxis{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr cMatrix MatrixZero{VectorZero, VectorZero, VectorZero, VectorZero};
inline constexpr cMatrix MatrixIdentity{VectorXAxis, VectorYAxis, VectorZAxis, VectorWAxis};

// Scalars.
float qfatan2(float y, float x);                   // C library atan2 in double, rounded
float NormalizeAngle(float a);                     // into [0, 2pi)
float MinimumAngleDiffence(float a, float b);      // b - a wrapped into (-pi, pi]
float Lerp(float a, float b, float t);             // a for |t| < eps, b for |b - a| < eps
float UnitCurve(float t, float k);                 // t / (t + k - k t); k = 1 is linear
float SCurve(float t);                             // (3 - 2t) t^2
float BlendCurve(float t, float k1, float k2, float k3);
// |x| rescaled from [lo, hi] (not clamped), shaped by UnitCurve, with the sign of x.
float RescaleAndCurve(float x, float lo, float hi, float k);
float Sgn(float x);                                // 1 for x >= 0 (so Sgn(0) = 1), else -1
float IntToFloat(s32 i);
float fmax2(float a, float b);                     // a when a > b, else b
float fabs_f(float x);

// Vectors and matrices.
// False, with v unchanged, when the squared length is at most FLT_EPSILON; else normalises (w 0).
bool SafeNormalise(cVector& v);
bool SafeNormalise(const cVector& v, cVector& out);  // out untouched on false
cVector Normalised(const cVector& v);                // only x, y, z defined
void SafeLerp(const cVector& a, const cVector& b, float t, cVector& out);  // out.w = 0
void RotateY(cVector& v, float a);                   // about y; y and w kept
void RotateAroundAxis(cVector& v, const cVector& axis, float a);  // w becomes 0
// Rows xa, ya, za of R scaled by scale.x, .y, .z (w 0); wa = (t, 1).
void MatrixFromSRT(const cVector& scale, const cMatrix& R, const cVector& t, cMatrix& out);
// Turn M to face a point or a direction; its translation is kept.
void MatrixAimAt(cMatrix& M, const cVector& target);
void MatrixAimAtDirection(cMatrix& M, const cVector& dir);
// Camera basis facing target; the eye position is not stored (wa = (0, 0, 0, 1)).
void LookAt(const cVector& eye, const cVector& target, const cVector& up, cMatrix& M);
// Right vector of a forward direction with y up; false (right = x axis) when
// forward is zero or vertical. right.w is kept on success.
bool GetRightAssumeYUp(const cVector& forward, cVector& right);
void EulerFromMatrix(const cMatrix& M, cVector& out);  // out.w kept
void EulerFromQuaternion(const cQuat& q, cVector& out);
float AngleBetween(const cVector& a, const cVector& b);
// Rotation whose z axis is dir with y up; no fallback for a vertical dir.
void DirectionVector2Quaternion(const cVector& dir, cQuat& q);
void Slerp(const cVector& a, const cVector& b, float t, cQuat& q);
void Slerp(const cVector& a, const cVector& b, float t, cVector& out);
// Point of segment s..e nearest to p; only x, y, z defined.
cVector NearestPointOnLineSegment(const cVector& s, const cVector& e, const cVector& p);
// Crossing of segment a..b strictly between its ends with the plane; out.w = 0.
bool PlaneLineIntersection(const cVector& planePoint, const cVector& planeNormal, const cVector& a,
                           const cVector& b, cVector& out);
// Squared (not square-rooted) difference over all rows, columns x, y, z.
float FrobeniusNormDiff43(const cMatrix& A, const cMatrix& B);
