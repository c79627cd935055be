/*
 * Supplies the arithmetic behind the UI value types: rotation to matrix, matrix products, quad
 * extents and colour packing. A quad is moved by sending each corner through the point transform,
 * after which its extents can be read. The functions share no state. Colour channels stay
 * unbounded while stored and are clamped when packed or modulated.
 */
#include "FEngModule/FEng/FEMath.h"

#include <cmath>

void FEMatrix4::Identify() {
    // Elements 0, 5, 10 and 15 of the flat 16 floats are the diagonal.
    for (int i = 0; i < 16; ++i) {
        (&m11)[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
}

void FEQuaternion::GetMatrix(FEMatrix4* out) const {
    // Needs a unit quaternion. A quarter turn about z (z = w = 0.7071) gives m11 = 0 and m12 = 1,
    // so the row vector (1, 0, 0) becomes (0, 1, 0).
    out->m11 = 1.0f - 2.0f * (y * y + z * z);
    out->m12 = 2.0f * (x * y + w * z);
    out->m13 = 2.0f * (x * z - w * y);
    out->m21 = 2.0f * (x * y - w * z);
    out->m22 = 1.0f - 2.0f * (x * x + z * z);
    out->m23 = 2.0f * (y * z + w * x);
    out->m31 = 2.0f * (x * z + w * y);
    out->m32 = 2.0f * (y * z - w * x);
    out->m33 = 1.0f - 2.0f * (x * x + y * y);
    out->m14 = out->m24 = out->m34 = 0.0f;
    out->m41 = out->m42 = out->m43 = 0.0f;
    out->m44 = 1.0f;
}

FEQuaternion FEQuaternion::operator*(const FEQuaternion& q) const {
    return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
            w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
}

FEQuaternion FEQuaternion::Normalised() const {
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    const float inv = length > 0.0f ? 1.0f / length : 0.0f;
    // A zero, infinite or NaN length leaves inv at 0 and lands here; so does a length of 200000,
    // whose inverse is 5e-6.
    if (!(inv > 1e-5f) || !std::isfinite(inv)) {
        return {0.0f, 0.0f, 0.0f, 1.0f};
    }
    return {x * inv, y * inv, z * inv, w * inv};
}

void FEMultMatrix(FEVector3* out, const FEMatrix4* m, const FEVector3* v) {
    // Copied because FEQuad::MultMatrix passes the same corner as input and output.
    const FEVector3 in = *v;
    out->x = in.x * m->m11 + in.y * m->m21 + in.z * m->m31 + m->m41;
    out->y = in.x * m->m12 + in.y * m->m22 + in.z * m->m32 + m->m42;
    out->z = in.x * m->m13 + in.y * m->m23 + in.z * m->m33 + m->m43;
}

void FEMultMatrix(FEMatrix4* out, const FEMatrix4* a, const FEMatrix4* b) {
    // Built apart from out, since later elements still read the inputs.
    FEMatrix4 t;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            t.At(r, c) = b->At(r, 0) * a->At(0, c) + b->At(r, 1) * a->At(1, c) + b->At(r, 2) * a->At(2, c) +
                         b->At(r, 3) * a->At(3, c);
        }
    }
    *out = t;
}

void FEQuad::MultMatrix(const FEMatrix4* m) {
    for (FEVector3& corner : corners) {
        FEMultMatrix(&corner, m, &corner);
    }
}

namespace {

template <typename Pick, typename Better>
float Extreme(const FEQuad& q, Pick pick, Better better) {
    // Strict comparisons keep the earlier corner on a tie.
    float best = pick(q.corners[0]);
    for (int i = 1; i < 4; ++i) {
        if (better(pick(q.corners[i]), best)) {
            best = pick(q.corners[i]);
        }
    }
    return best;
}

float X(const FEVector3& v) { return v.x; }
float Y(const FEVector3& v) { return v.y; }
bool Less(float a, float b) { return a < b; }
bool More(float a, float b) { return a > b; }

s32 Clamp255(s32 c) { return c < 0 ? 0 : (c > 255 ? 255 : c); }

}  // namespace

float FEQuad::GetMinX() const { return Extreme(*this, X, Less); }
float FEQuad::GetMaxX() const { return Extreme(*this, X, More); }
float FEQuad::GetMinY() const { return Extreme(*this, Y, Less); }
float FEQuad::GetMaxY() const { return Extreme(*this, Y, More); }

FEColor::operator u32() const {
    // Clamping first keeps a channel out of its neighbours' bits: b -5, g 300, r 16, a 255 packs
    // to 0xFF10FF00.
    return (static_cast<u32>(Clamp255(a)) << 24) | (static_cast<u32>(Clamp255(r)) << 16) |
           (static_cast<u32>(Clamp255(g)) << 8) | static_cast<u32>(Clamp255(b));
}

void FEColor::Modulate(const FEColor& other) {
    auto channel = [](s32 c1, s32 c2) {
        // 128 with 128 gives 64.25, stored as 64.
        const float v = 255.0f * (static_cast<float>(Clamp255(c1)) / 255.0f) * (static_cast<float>(Clamp255(c2)) / 255.0f);
        return static_cast<s32>(v);
    };
    b = channel(b, other.b);
    g = channel(g, other.g);
    r = channel(r, other.r);
    a = channel(a, other.a);
}
