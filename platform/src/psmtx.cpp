/*
 * Builds and applies 3x4 float matrices, and converts single floats to and from the packed
 * big-endian formats selected by GQR7. The matrices are stored by rows with the translation in the
 * fourth column, and a fourth row of 0 0 0 1 is implied. The GQR7 value is one atomic shared by
 * all threads; its upper half controls loads and its lower half stores, so it has to be set before
 * either.
 */
#include "platform/psmtx.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

std::atomic<u32> gGqr7{0};

// Bits 8 to 13 of the half are a signed scale, so 0x3F means -1. Stores multiply by 2^scale and
// loads by 2^-scale: with scale 8, 1.5 is stored as 384 and loads as 1.5 again.
f32 Scale(u32 half, bool load) {
    s32 scale = static_cast<s32>((half >> 8) & 0x3F);
    if (scale >= 32) scale -= 64;
    return std::ldexp(1.0f, load ? -scale : scale);
}

template <typename T>
T Saturate(f32 value) {
    const f32 lo = static_cast<f32>(std::numeric_limits<T>::min());
    const f32 hi = static_cast<f32>(std::numeric_limits<T>::max());
    // Written as a negation so that NaN also lands on the minimum. Clamping must precede the cast,
    // which is undefined for values out of range; for u8, 300 gives 255 and 2.9 gives 2.
    if (!(value >= lo)) return std::numeric_limits<T>::min();
    if (value >= hi) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

}  // namespace

extern "C" {

void PSMTXIdentity(Mtx m) {
    std::memset(m, 0, sizeof(Mtx));
    m[0][0] = m[1][1] = m[2][2] = 1.0f;
}

void PSMTXCopy(const Mtx src, Mtx dst) {
    if (src != dst) std::memmove(dst, src, sizeof(Mtx));
}

void PSMTXConcat(const Mtx a, const Mtx b, Mtx ab) {
    // Built apart so that ab may be the same matrix as a or b.
    Mtx out;
    for (u32 r = 0; r < 3; ++r) {
        for (u32 c = 0; c < 4; ++c) {
            // The implied last row of b adds a's translation to the fourth column alone.
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + (c == 3 ? a[r][3] : 0.0f);
        }
    }
    std::memcpy(ab, out, sizeof(Mtx));
}

void PSMTXTrans(Mtx m, f32 x, f32 y, f32 z) {
    PSMTXIdentity(m);
    m[0][3] = x;
    m[1][3] = y;
    m[2][3] = z;
}

void PSMTXScale(Mtx m, f32 x, f32 y, f32 z) {
    std::memset(m, 0, sizeof(Mtx));
    m[0][0] = x;
    m[1][1] = y;
    m[2][2] = z;
}

void PSMTXMultVec(const Mtx m, const Vec* src, Vec* dst) {
    // Copied first so that dst may be src.
    const Vec v = *src;
    dst->x = m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + m[0][3];
    dst->y = m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + m[1][3];
    dst->z = m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z + m[2][3];
}

void OSSetGQR7(u32 value) { gGqr7.store(value); }

u32 OSGetGQR7() { return gGqr7.load(); }

f32 PSQLoadGQR7(const void* source) {
    const u32 half = gGqr7.load() >> 16;
    const auto* p = static_cast<const u8*>(source);
    switch (half & 7) {
        case 4: return static_cast<f32>(p[0]) * Scale(half, true);
        case 6: return static_cast<f32>(static_cast<s8>(p[0])) * Scale(half, true);
        case 5: return static_cast<f32>(static_cast<u16>((p[0] << 8) | p[1])) * Scale(half, true);
        case 7: return static_cast<f32>(static_cast<s16>((p[0] << 8) | p[1])) * Scale(half, true);
        // Types other than 4 to 7 are a raw big-endian float, and the scale is not applied.
        default: {
            const u32 bits = (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) | p[3];
            f32 f;
            std::memcpy(&f, &bits, 4);
            return f;
        }
    }
}

void PSQStoreGQR7(void* destination, f32 value) {
    const u32 half = gGqr7.load() & 0xFFFF;
    auto* p = static_cast<u8*>(destination);
    const f32 scaled = value * Scale(half, false);
    switch (half & 7) {
        case 4: p[0] = Saturate<u8>(scaled); break;
        case 6: p[0] = static_cast<u8>(Saturate<s8>(scaled)); break;
        case 5:
        case 7: {
            // The high byte goes first: 384, or 0x0180, is written as 01 80.
            const u16 v = (half & 7) == 5 ? Saturate<u16>(scaled) : static_cast<u16>(Saturate<s16>(scaled));
            p[0] = static_cast<u8>(v >> 8);
            p[1] = static_cast<u8>(v);
            break;
        }
        default: {
            u32 bits;
            // Takes the bits of the unscaled value, matching the default case of the load.
            std::memcpy(&bits, &value, 4);
            for (u32 i = 0; i < 4; ++i) p[i] = static_cast<u8>(bits >> (24 - 8 * i));
        }
    }
}

}  // extern "C"
