#pragma once
// The UI engine's value types. Matrices are row-vector: a point multiplies on the left and the fourth
// row holds the translation. Colours are four signed channels in memory order b, g, r, a, nominally
// 0-255 but wider in intermediate results (sums, interpolation).
#include "platform/types.h"

// Integer sums of animated values wrap as the console's registers do.
inline s32 FEWrapAdd(s32 a, s32 b) { return static_cast<s32>(static_cast<u32>(a) + static_cast<u32>(b)); }
inline s32 FEWrapSub(s32 a, s32 b) { return static_cast<s32>(static_cast<u32>(a) - static_cast<u32>(b)); }

struct FEPoint {
    FEPoint() = default;
    FEPoint(float h_, float v_) : h(h_), v(v_) {}
    float h = 0.0f;
    float v = 0.0f;
};

struct FEVector2 {
    float x, y;
};

struct FEVector3 {
    float x, y, z;
};

struct FEQuaternion {
    float x, y, z, w;

    void GetMatrix(struct FEMatrix4* out) const;
    FEQuaternion operator*(const FEQuaternion& b) const;  // Hamilton product: this applied after b
    FEQuaternion Conjugate() const { return {-x, -y, -z, w}; }
    // Unit length; the identity when 1 / length is not above 1e-5.
    FEQuaternion Normalised() const;
};

struct FERect {
    float left, top, right, bottom;
};

struct FEMatrix4 {
    float m11, m12, m13, m14;
    float m21, m22, m23, m24;
    float m31, m32, m33, m34;
    float m41, m42, m43, m44;

    void Identify();
    float At(int row, int col) const { return (&m11)[row * 4 + col]; }
    float& At(int row, int col) { return (&m11)[row * 4 + col]; }
};

void FEMultMatrix(FEVector3* out, const FEMatrix4* m, const FEVector3* v);
// out = b x a: a point goes through b first, then a. out may alias a or b.
void FEMultMatrix(FEMatrix4* out, const FEMatrix4* a, const FEMatrix4* b);

struct FEQuad {
    FEVector3 corners[4];

    void MultMatrix(const FEMatrix4* m);
    float GetMinX() const;
    float GetMaxX() const;
    float GetMinY() const;
    float GetMaxY() const;
};

struct FEColor {
    FEColor() = default;
    FEColor(s32 b_, s32 g_, s32 r_, s32 a_) : b(b_), g(g_), r(r_), a(a_) {}
    // From 0xAARRGGBB.
    explicit FEColor(u32 packed)
        : b(static_cast<s32>(packed & 0xFF)), g(static_cast<s32>((packed >> 8) & 0xFF)),
          r(static_cast<s32>((packed >> 16) & 0xFF)), a(static_cast<s32>(packed >> 24)) {}

    // Each channel clamped to 0-255, packed as 0xAARRGGBB.
    explicit operator u32() const;
    u32 Packed() const { return static_cast<u32>(*this); }

    FEColor operator+(const FEColor& o) const {
        return {FEWrapAdd(b, o.b), FEWrapAdd(g, o.g), FEWrapAdd(r, o.r), FEWrapAdd(a, o.a)};
    }
    FEColor operator-(const FEColor& o) const {
        return {FEWrapSub(b, o.b), FEWrapSub(g, o.g), FEWrapSub(r, o.r), FEWrapSub(a, o.a)};
    }
    FEColor& operator+=(const FEColor& o) { return *this = *this + o; }
    FEColor& operator-=(const FEColor& o) { return *this = *this - o; }
    bool operator==(const FEColor&) const = default;

    // Each channel 255 x (c1 / 255) x (c2 / 255), inputs clamped to 0-255, truncated toward zero.
    void Modulate(const FEColor& other);

    // Trivial so that colours sit in value unions; FEColor{} is black with alpha 0.
    s32 b;
    s32 g;
    s32 r;
    s32 a;
};

static_assert(sizeof(FEVector2) == 8 && sizeof(FEVector3) == 12 && sizeof(FEQuaternion) == 16);
static_assert(sizeof(FEColor) == 16 && sizeof(FEMatrix4) == 64);
