#pragma once
// Four texture samples side by side in SSE2 lanes, for the sampler's four-sample form and the
// rasterizer's rows: each lane does the one-sample arithmetic of GxSampler::FilteredAt, so the texels
// are the same bytes.
#if defined(__SSE2__)
#include <emmintrin.h>

#include "platform/gx_texture.h"
#include "platform/types.h"

namespace Platform::Lanes {

// Each lane as static_cast<s32>(Floor(x)), and Floor(x) itself in `whole`.
inline __m128i Floor(__m128 x, __m128& whole) {
    const __m128i cut = _mm_cvttps_epi32(x);
    const __m128 cutF = _mm_cvtepi32_ps(cut);
    const __m128 above = _mm_cmpgt_ps(cutF, x);
    whole = _mm_sub_ps(cutF, _mm_and_ps(above, _mm_set1_ps(1.0f)));
    return _mm_add_epi32(cut, _mm_castps_si128(above));  // the mask is -1 where one comes off
}

// Texel columns or rows of a power-of-two axis: masked where it repeats, else clamped to its edges.
inline __m128i Wrap(__m128i i, s32 mask, u32 size) {
    if (mask >= 0) return _mm_and_si128(i, _mm_set1_epi32(mask));
    const __m128i last = _mm_set1_epi32(static_cast<s32>(size) - 1);
    const __m128i beyond = _mm_cmpgt_epi32(i, last);
    i = _mm_andnot_si128(_mm_cmplt_epi32(i, _mm_setzero_si128()), i);
    return _mm_or_si128(_mm_andnot_si128(beyond, i), _mm_and_si128(beyond, last));
}

// Four texels from their indices.
inline __m128i Gather(const u32* texels, __m128i at) {
    alignas(16) s32 i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), at);
    return _mm_set_epi32(static_cast<s32>(texels[i[3]]), static_cast<s32>(texels[i[2]]), static_cast<s32>(texels[i[1]]),
                         static_cast<s32>(texels[i[0]]));
}

// Four pairs of neighbouring texels (at and at + 1): the left ones in `left`, the right ones in `right`.
inline void GatherPairs(const u32* texels, __m128i at, __m128i& left, __m128i& right) {
    alignas(16) s32 i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), at);
    const auto pair = [&](u32 lane) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + i[lane])); };
    const __m128 low = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(0), pair(1)));   // L0 R0 L1 R1
    const __m128 high = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(2), pair(3)));  // L2 R2 L3 R3
    left = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
    right = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
}

// A weight of each of four pixels spread over its pixel's four 16-bit lanes: pixels 0 and 1 in `low`,
// 2 and 3 in `high`.
inline void SpreadWeights(__m128i w, __m128i& low, __m128i& high) {
    const __m128i w16 = _mm_packs_epi32(w, w);
    const __m128i pairs = _mm_unpacklo_epi16(w16, w16);
    low = _mm_unpacklo_epi32(pairs, pairs);
    high = _mm_unpackhi_epi32(pairs, pairs);
}

// (a x (256 - w) + b x w + 128) / 256 in each 16-bit lane, as FilteredAt weighs two texels.
inline __m128i Lerp(__m128i a, __m128i b, __m128i w) {
    const __m128i products = _mm_add_epi16(_mm_mullo_epi16(a, _mm_sub_epi16(_mm_set1_epi16(256), w)), _mm_mullo_epi16(b, w));
    return _mm_srli_epi16(_mm_add_epi16(products, _mm_set1_epi16(128)), 8);
}

// The texels of a plain level at (u, v) in texels, when every lane lies inside its limits (false, and
// nothing written, otherwise: those take the one-sample form).
[[gnu::always_inline]] inline bool Sample(const GxSampler::PlainLevel& l, __m128 u, __m128 v, __m128i& out) {
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 inside = _mm_and_ps(_mm_cmple_ps(_mm_and_ps(u, magnitude), _mm_set1_ps(l.limitU)),
                                     _mm_cmple_ps(_mm_and_ps(v, magnitude), _mm_set1_ps(l.limitV)));
    if (_mm_movemask_ps(inside) != 0xF) return false;
    const __m128i rowShift = _mm_cvtsi32_si128(static_cast<s32>(l.rowShift));
    const __m128 width = _mm_set1_ps(static_cast<f32>(l.width));
    // Rows of a width that is not a power of two: y x width in floats is exact (under 2^24).
    const auto at = [&](__m128i x, __m128i y) {
        if (l.multiply) return _mm_add_epi32(_mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(y), width)), x);
        return _mm_add_epi32(_mm_sll_epi32(y, rowShift), x);
    };
    if (l.divide) {
        // SampleOneLevelAt's form: over the object's size, clamped, times the level's.
        const __m128 lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32768.0f);
        u = _mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_div_ps(u, _mm_set1_ps(l.objectWidth)), lo), hi), width);
        v = _mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_div_ps(v, _mm_set1_ps(l.objectHeight)), lo), hi), _mm_set1_ps(static_cast<f32>(l.height)));
    }
    __m128 x0, y0;
    if (!l.linear) {
        const __m128i x = Wrap(Floor(u, x0), l.maskS, l.width);
        const __m128i y = Wrap(Floor(v, y0), l.maskT, l.height);
        out = Gather(l.texels, at(x, y));
        return true;
    }
    const __m128 uc = _mm_sub_ps(u, _mm_set1_ps(0.5f)), vc = _mm_sub_ps(v, _mm_set1_ps(0.5f));
    const __m128i x = Floor(uc, x0), y = Floor(vc, y0);
    const __m128 scale = _mm_set1_ps(256.0f), half = _mm_set1_ps(0.5f);
    const __m128i wu = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(uc, x0), scale), half));
    const __m128i wv = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(vc, y0), scale), half));
    const __m128i one = _mm_set1_epi32(1);
    const __m128i xa = Wrap(x, l.maskS, l.width), xb = Wrap(_mm_add_epi32(x, one), l.maskS, l.width);
    const __m128i ya = Wrap(y, l.maskT, l.height), yb = Wrap(_mm_add_epi32(y, one), l.maskT, l.height);
    __m128i topLeft, topRight, bottomLeft, bottomRight;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(xb, _mm_add_epi32(xa, one))) == 0xFFFF) {
        // No column wrapped: each pair of texels lies side by side in its row.
        GatherPairs(l.texels, at(xa, ya), topLeft, topRight);
        GatherPairs(l.texels, at(xa, yb), bottomLeft, bottomRight);
    } else {
        topLeft = Gather(l.texels, at(xa, ya));
        topRight = Gather(l.texels, at(xb, ya));
        bottomLeft = Gather(l.texels, at(xa, yb));
        bottomRight = Gather(l.texels, at(xb, yb));
    }
    __m128i wuLow, wuHigh, wvLow, wvHigh;
    SpreadWeights(wu, wuLow, wuHigh);
    SpreadWeights(wv, wvLow, wvHigh);
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = Lerp(Lerp(_mm_unpacklo_epi8(topLeft, zero), _mm_unpacklo_epi8(topRight, zero), wuLow),
                             Lerp(_mm_unpacklo_epi8(bottomLeft, zero), _mm_unpacklo_epi8(bottomRight, zero), wuLow), wvLow);
    const __m128i high = Lerp(Lerp(_mm_unpackhi_epi8(topLeft, zero), _mm_unpackhi_epi8(topRight, zero), wuHigh),
                              Lerp(_mm_unpackhi_epi8(bottomLeft, zero), _mm_unpackhi_epi8(bottomRight, zero), wuHigh), wvHigh);
    out = _mm_packus_epi16(low, high);
    return true;
}

}  // namespace Platform::Lanes
#endif
