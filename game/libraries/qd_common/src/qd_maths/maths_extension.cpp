/*
 * Scalar, vector and matrix helpers for angles, easing curves, orientation and simple geometry.
 * They keep no state; results come back by value or through a reference argument. Between two
 * vectors, * is the cross product and % the dot product. The orientation helpers build their axes
 * from cross products, so the order of operands decides the handedness. Functions that return bool
 * report degenerate input, while the plain normalising ones do not check for zero length.
 */
#include "qd_maths/maths_extension.h"

#include <cmath>

namespace {

float Atan2(float y, float x) { return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))); }

// x, y, z normalised, w 0.
cVector NormalisedXYZ(const cVector& v) { return v * qrecipsqrtf(v.SquaredLength()); }

}  // namespace

float qfatan2(float y, float x) { return Atan2(y, x); }

// Truncation leaves a remainder with the sign of a, so negative ones are moved up a turn: -1 gives
// n = 0 and then about 5.283, while 7 gives n = 1 and about 0.717.
float NormalizeAngle(float a) {
    const s32 n = QTruncToS32(a / kQtrig2Pi);
    float r = a - static_cast<float>(n) * kQtrig2Pi;
    if (r < 0.0f) {
        r += kQtrig2Pi;
    }
    return r;
}

// The signed shortest turn from a to b. For a = 0.1 and b = 6.2 the difference 6.1 exceeds pi, so
// a turn is taken off and the result is about -0.183.
float MinimumAngleDiffence(float a, float b) {
    constexpr double kTwoPi = 6.283185307179586;
    float d = static_cast<float>(std::fmod(static_cast<double>(b - a), kTwoPi));
    if (d > kQtrigPi) {
        d -= kQtrig2Pi;
    } else if (d <= -kQtrigPi) {
        d += kQtrig2Pi;
    }
    return d;
}

float Lerp(float a, float b, float t) {
    if (fabs_f(t) < kQtrigEpsilon) {
        return a;
    }
    if (fabs_f(b - a) < kQtrigEpsilon) {
        return b;
    }
    return a + t * (b - a);
}

// Bends a 0 to 1 ramp while keeping both ends fixed. A k above 1 pulls the middle down, below 1
// lifts it: t = 0.5 with k = 3 gives 0.5 / 2 = 0.25.
float UnitCurve(float t, float k) {
    if (k == 1.0f) {
        return t;
    }
    const float d = t + k - k * t;
    if (d == 0.0f) {
        return t;
    }
    return t / d;
}

float SCurve(float t) { return (3.0f - 2.0f * t) * t * t; }

// The third curve is the weight that moves the result from the first curve to the second as t
// grows.
float BlendCurve(float t, float k1, float k2, float k3) {
    return Lerp(UnitCurve(t, k1), UnitCurve(t, k2), UnitCurve(t, k3));
}

// Works on the magnitude and puts the sign back at the end: x = -0.6 with lo 0.2, hi 1 and k 1
// gives -0.5. Nothing is clamped, so |x| must lie between lo and hi for a result within -1 to 1.
float RescaleAndCurve(float x, float lo, float hi, float k) {
    const float a = fabs_f(x);
    const float range = hi - lo;
    const float r = range == 0.0f ? a : UnitCurve((a - lo) / range, k);
    return x < 0.0f ? -r : r;
}

float Sgn(float x) { return x >= 0.0f ? 1.0f : -1.0f; }

float IntToFloat(s32 i) { return static_cast<float>(i); }

float fmax2(float a, float b) { return a > b ? a : b; }

float fabs_f(float x) { return x < 0.0f ? -x : x; }

bool SafeNormalise(cVector& v) { return SafeNormalise(v, v); }

// The threshold applies to the squared length. On false, out is left as it was, so callers must
// test the result or preset out.
bool SafeNormalise(const cVector& v, cVector& out) {
    const float sq = v.SquaredLength();
    if (sq <= kQtrigEpsilon) {
        return false;
    }
    out = v * qrecipsqrtf(sq);
    return true;
}

cVector Normalised(const cVector& v) { return NormalisedXYZ(v); }

void SafeLerp(const cVector& a, const cVector& b, float t, cVector& out) { out = a + (b - a) * t; }

void RotateY(cVector& v, float a) {
    const float c = static_cast<float>(std::cos(static_cast<double>(a)));
    const float s = static_cast<float>(std::sin(static_cast<double>(a)));
    // Both results are computed before either is stored, since z needs the old x. A quarter turn
    // takes +Z to +X.
    const float x = c * v.x + s * v.z;
    const float z = c * v.z - s * v.x;
    v.x = x;
    v.z = z;
}

void RotateAroundAxis(cVector& v, const cVector& axis, float a) {
    cQuat q;
    q.Build(axis, a);
    cMatrix m;
    q.ToMatrix(m);
    v = m.ApplyAxes(v);
}

void MatrixFromSRT(const cVector& scale, const cMatrix& R, const cVector& t, cMatrix& out) {
    out.xa = R.xa * scale.x;
    out.ya = R.ya * scale.y;
    out.za = R.za * scale.z;
    out.wa = cVector(t.x, t.y, t.z, 1.0f);
}

void MatrixAimAt(cMatrix& M, const cVector& target) { MatrixAimAtDirection(M, target - M.wa); }

void MatrixAimAtDirection(cMatrix& M, const cVector& dir) {
    const cVector za = NormalisedXYZ(dir);
    // A direction close to vertical is almost parallel to the Y axis, and their cross product
    // would be near zero; the tilted vector keeps it usable.
    const cVector up = fabs_f(za.y) < 0.99f ? cVector(0.0f, 1.0f, 0.0f, 0.0f)
                                           : cVector(0.0f, 0.70710677f, -0.70710677f, 0.0f);
    const cVector xa = NormalisedXYZ(up * za);
    const cVector ya = NormalisedXYZ(za * xa);
    M.xa = xa;
    M.ya = ya;
    M.za = za;
}

// Gives rotation only: eye serves to find the direction, and the translation is set to zero. up
// must not be parallel to the line of sight.
void LookAt(const cVector& eye, const cVector& target, const cVector& up, cMatrix& M) {
    const cVector f = NormalisedXYZ(target - eye);
    const cVector s = NormalisedXYZ(up * f);
    const cVector u = f * s;
    M.xa = s;
    M.ya = u;
    M.za = f;
    M.wa = cVector(0.0f, 0.0f, 0.0f, 1.0f);
}

bool GetRightAssumeYUp(const cVector& forward, cVector& right) {
    const float sq = forward.SquaredLength();
    if (sq <= kQtrigEpsilon) {
        right = VectorXAxis;
        return false;
    }
    const cVector n = forward / qsqrtf(sq);
    if (n.y == 1.0f || n.y == -1.0f) {
        right = VectorXAxis;
        return false;
    }
    // Only x, y and z are stored here, so right keeps its own w, unlike in the fallbacks above,
    // which assign the whole vector.
    const cVector r = NormalisedXYZ(VectorYAxis * n);
    right.x = r.x;
    right.y = r.y;
    right.z = r.z;
    return true;
}

void EulerFromMatrix(const cMatrix& M, cVector& out) {
    // c is the cosine of the Y angle. Near zero the X and Z turns share one axis and cannot be
    // told apart, so the other branch fixes Z at 0 and gives the whole turn to X.
    const float c = qsqrtf(M.xa.x * M.xa.x + M.xa.y * M.xa.y);
    if (c > 0.001f) {
        out.x = Atan2(M.ya.z, M.za.z);
        out.y = Atan2(-M.xa.z, c);
        out.z = Atan2(M.xa.y, M.xa.x);
    } else {
        out.x = Atan2(-M.za.y, M.ya.y);
        out.y = Atan2(-M.xa.z, c);
        out.z = 0.0f;
    }
}

void EulerFromQuaternion(const cQuat& q, cVector& out) {
    cMatrix m;
    q.ToMatrix(m);
    EulerFromMatrix(m, out);
}

float AngleBetween(const cVector& a, const cVector& b) {
    float c = NormalisedXYZ(a) % NormalisedXYZ(b);
    // Rounding can push the dot product of two unit vectors slightly past 1, outside the domain of
    // the arc cosine.
    if (c > 1.0f) {
        c = 1.0f;
    } else if (c < -1.0f) {
        c = -1.0f;
    }
    return qacosf(c);
}

void DirectionVector2Quaternion(const cVector& dir, cQuat& q) {
    const cVector f = NormalisedXYZ(dir);
    const cVector x = NormalisedXYZ(VectorYAxis * f);
    const cVector y = NormalisedXYZ(f * x);
    q.FromMatrix(cMatrix(x, y, f, VectorWAxis));
}

void Slerp(const cVector& a, const cVector& b, float t, cQuat& q) {
    cQuat qa;
    cQuat qb;
    DirectionVector2Quaternion(a, qa);
    DirectionVector2Quaternion(b, qb);
    q.Slerp(qa, qb, t);
}

// Turns through the quaternion form and reads the Z axis back, since that axis holds the direction
// in DirectionVector2Quaternion.
void Slerp(const cVector& a, const cVector& b, float t, cVector& out) {
    cQuat q;
    Slerp(a, b, t, q);
    cMatrix m;
    q.ToMatrix(m);
    SafeNormalise(m.za, out);
}

cVector NearestPointOnLineSegment(const cVector& s, const cVector& e, const cVector& p) {
    const cVector d = e - s;
    const float a = (p - s) % d;
    if (a <= 0.0f) {
        return s;
    }
    const float b = (p - e) % (s - e);
    if (b <= 0.0f) {
        return e;
    }
    // a + b equals the squared length of d, so a / (a + b) is the fraction along the segment. From
    // 0 to 4 on X with p = (1, 2, 0), a = 4 and b = 12 give x = 1. Equal ends return earlier with
    // a = 0, so the divisor is not zero here.
    return s + (d * a) / (a + b);
}

bool PlaneLineIntersection(const cVector& planePoint, const cVector& planeNormal, const cVector& a,
                           const cVector& b, cVector& out) {
    const cVector ab = b - a;
    const float den = planeNormal % ab;
    if (fabs_f(den) < 0.001f) {
        return false;
    }
    const float t = (planeNormal % (planePoint - a)) / den;
    // Touching the plane exactly at a or b does not count as a crossing, and out is written only
    // on success.
    if (t <= 0.0f || t >= 1.0f) {
        return false;
    }
    out = a + ab * t;
    return true;
}

// Returns the sum of the squared differences without a square root, so thresholds must be squared
// too. The w components are ignored.
float FrobeniusNormDiff43(const cMatrix& A, const cMatrix& B) {
    const cVector* ra[4] = {&A.xa, &A.ya, &A.za, &A.wa};
    const cVector* rb[4] = {&B.xa, &B.ya, &B.za, &B.wa};
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i) {
        const cVector d = *rb[i] - *ra[i];
        sum += d.x * d.x + d.y * d.y + d.z * d.z;
    }
    return sum;
}
