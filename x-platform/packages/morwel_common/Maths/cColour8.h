#pragma once
// Colour of four 8-bit channels in one word: red bits 0-7, green 8-15,
// blue 16-23, alpha 24-31. Scaling and blending use 8-bit weights out of 255
// divided by 256, so full strength comes out one step darker (255 -> 254).
// Keep scale factors within 0 to 1: the weight wraps modulo 256 beyond that.
// The default constructor leaves the word undefined.
#include "Maths/qtrig.h"

class cColour8 {
public:
    cColour8() = default;
    constexpr explicit cColour8(u32 rgba) : m_RGBA(rgba) {}
    constexpr cColour8(u8 r, u8 g, u8 b, u8 a)
        : m_RGBA(u32(r) | (u32(g) << 8) | (u32(b) << 16) | (u32(a) << 24)) {}

    constexpr u8 GetR() const { return u8(m_RGBA); }
    constexpr u8 GetG() const { return u8(m_RGBA >> 8); }
    constexpr u8 GetB() const { return u8(m_RGBA >> 16); }
    constexpr u8 GetA() const { return u8(m_RGBA >> 24); }

    constexpr bool operator==(const cColour8&) const = default;

    cColour8 operator*(float s) const {
        const u32 k = static_cast<u32>(QTruncToS32(255.0f * s)) & 0xFFu;
        u32 out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            out |= Weighted((m_RGBA >> shift) & 0xFFu, k) << shift;
        }
        return cColour8(out);
    }

    static cColour8 Lerp(cColour8 a, cColour8 b, float t) {
        const s32 w = QTruncToS32(255.0f * t);
        const u32 ka = static_cast<u32>(255 - static_cast<s64>(w)) & 0xFFu;
        const u32 kb = static_cast<u32>(w) & 0xFFu;
        u32 out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const u32 sum = Weighted((a.m_RGBA >> shift) & 0xFFu, ka) + Weighted((b.m_RGBA >> shift) & 0xFFu, kb);
            out |= (sum < 255u ? sum : 255u) << shift;
        }
        return cColour8(out);
    }

    u32 m_RGBA;

private:
    static constexpr u32 Weighted(u32 c, u32 k) {
        const u32 v = (c * k) >> 8;
        return v < 255u ? v : 255u;
    }
};

static_assert(sizeof(cColour8) == 4);
