#pragma once
// Eight texture samples side by side in AVX2 lanes, for the rasterizer's rows on processors that have
// AVX2 (chosen at run time: the build assumes only SSE2). Each lane does what a lane of gx_lanes.h does,
// so the texels are the same bytes. As 16-bit channels a register holds pixels 0, 1, 4 and 5 (the low
// half of each pixel's bytes unpacked per 128-bit half) or 2, 3, 6 and 7, and packs back in order.
#if defined(__x86_64__)
#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/gx_texture.h"
#include "platform/types.h"

namespace Platform::Lanes8 {

// Each lane as static_cast<s32>(Floor(x)), and Floor(x) itself in `whole`.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Floor(__m256 x, __m256& whole) {
    const __m256i cut = _mm256_cvttps_epi32(x);
    const __m256 cutF = _mm256_cvtepi32_ps(cut);
    const __m256 above = _mm256_cmp_ps(cutF, x, _CMP_GT_OS);
    whole = _mm256_sub_ps(cutF, _mm256_and_ps(above, _mm256_set1_ps(1.0f)));
    return _mm256_add_epi32(cut, _mm256_castps_si256(above));  // the mask is -1 where one comes off
}

// Texel columns or rows of a power-of-two axis: masked where it repeats, else clamped to its edges.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Wrap(__m256i i, s32 mask, u32 size) {
    if (mask >= 0) return _mm256_and_si256(i, _mm256_set1_epi32(mask));
    return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), _mm256_set1_epi32(static_cast<s32>(size) - 1));
}

// Eight texels from their indices.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Gather(const u32* texels, __m256i at) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(texels), at, 4);
}

// Eight pairs of neighbouring texels (at and at + 1): the left ones in `left`, the right ones in `right`.
[[gnu::target("avx2"), gnu::always_inline]] inline void GatherPairs(const u32* texels, __m256i at, __m256i& left, __m256i& right) {
    const auto* base = reinterpret_cast<const long long*>(texels);
    const __m256 low = _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_castsi256_si128(at), 4));         // L0 R0 L1 R1 | L2 R2 L3 R3
    const __m256 high = _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_extracti128_si256(at, 1), 4));   // L4 R4 L5 R5 | L6 R6 L7 R7
    // L0 L1 L4 L5 | L2 L3 L6 L7, then back in order.
    left = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))), _MM_SHUFFLE(3, 1, 2, 0));
    right = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))), _MM_SHUFFLE(3, 1, 2, 0));
}

// A weight of each of eight pixels spread over its pixel's four 16-bit lanes, in the order of the
// channels: pixels 0, 1, 4, 5 in `low`, 2, 3, 6, 7 in `high`.
[[gnu::target("avx2"), gnu::always_inline]] inline void SpreadWeights(__m256i w, __m256i& low, __m256i& high) {
    const __m256i w16 = _mm256_packs_epi32(w, w);
    const __m256i pairs = _mm256_unpacklo_epi16(w16, w16);
    low = _mm256_unpacklo_epi32(pairs, pairs);
    high = _mm256_unpackhi_epi32(pairs, pairs);
}

// A lerp's weights w (0-256) as its one multiply takes them: 128w, with 32767 standing for 128 x 256,
// which moves no difference of two channels.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LerpWeight(__m256i w) {
    return _mm256_min_epu16(_mm256_slli_epi16(w, 7), _mm256_set1_epi16(32767));
}
// Lerp by weights LerpWeight made (for weights the same over many lerps).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LerpWeighted(__m256i a, __m256i b, __m256i weight) {
    return _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), weight));
}
// (a x (256 - w) + b x w + 128) / 256 in each 16-bit lane, as FilteredAt weighs two texels (channels of
// 0-255, weights of 0-256): a plus (b - a) x 128w / 32768 rounded, in one multiply.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Lerp(__m256i a, __m256i b, __m256i w) { return LerpWeighted(a, b, LerpWeight(w)); }

// Texel indices of columns x and rows y of a level (rowShift its log2 width where that is a power of two).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i At(const GxSampler::PlainLevel& l, __m256i x, __m256i y, __m128i rowShift) {
    if (l.multiply) return _mm256_add_epi32(_mm256_mullo_epi32(y, _mm256_set1_epi32(static_cast<s32>(l.width))), x);
    return _mm256_add_epi32(_mm256_sll_epi32(y, rowShift), x);
}

// Texels of one row of a level for eight lanes that all read that row, each `reach` or fewer columns on
// from lane 0's (a magnified image along a row): the row's eight texels from lane 0's column, loaded once,
// and each lane's offset into them. False where the lanes read otherwise or the eight would run past the
// level's last texel.
[[gnu::target("avx2"), gnu::always_inline]] inline bool Window(const GxSampler::PlainLevel& l, __m256i x, __m256i y, s32 reach, __m128i rowShift,
                                                              __m256i& row, __m256i& offset) {
    const __m256i x0 = _mm256_broadcastd_epi32(_mm256_castsi256_si128(x));
    const __m256i y0 = _mm256_broadcastd_epi32(_mm256_castsi256_si128(y));
    offset = _mm256_sub_epi32(x, x0);
    const __m256i near = _mm256_cmpeq_epi32(_mm256_min_epu32(offset, _mm256_set1_epi32(reach)), offset);
    if (_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi32(y, y0), near)) != -1) return false;
    const s32 at = _mm_cvtsi128_si32(_mm256_castsi256_si128(At(l, x0, y0, rowShift)));
    if (at < 0 || u64{static_cast<u32>(at)} + 8 > u64{l.width} * l.height) return false;
    row = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l.texels + at));
    return true;
}

// Where Sample reads a plain level for eight lanes: with the nearest filter the texel's column x and row
// y; with the linear one the two columns and rows round the sample point after wrapping (xa, xb, ya, yb)
// and the weights of the second of each (wu, wv, in 1/256). The column and its weight owe nothing to v,
// the row and its weight nothing to u.
struct Taps {
    __m256i xa, xb, wu, ya, yb, wv;
};

// The taps of eight pixels of a flat row: the row's (one each) and eight columns' from `column`.
[[gnu::target("avx2"), gnu::always_inline]] inline Taps FlatRowTaps(s32 ya, s32 yb, s32 wv, const s32* xa, const s32* xb, const s32* wu,
                                                                    size_t column) {
    Taps taps;
    taps.ya = _mm256_set1_epi32(ya);
    taps.yb = _mm256_set1_epi32(yb);
    taps.wv = _mm256_set1_epi32(wv);
    taps.xa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xa + column));
    taps.xb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xb + column));
    taps.wu = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wu + column));
    return taps;
}

// Whether every lane of u lies inside the level's limits across its columns, and of v down its rows.
[[gnu::target("avx2"), gnu::always_inline]] inline bool InsideU(const GxSampler::PlainLevel& l, __m256 u) {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    return _mm256_movemask_ps(_mm256_cmp_ps(_mm256_and_ps(u, magnitude), _mm256_set1_ps(l.limitU), _CMP_LE_OS)) == 0xFF;
}
[[gnu::target("avx2"), gnu::always_inline]] inline bool InsideV(const GxSampler::PlainLevel& l, __m256 v) {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    return _mm256_movemask_ps(_mm256_cmp_ps(_mm256_and_ps(v, magnitude), _mm256_set1_ps(l.limitV), _CMP_LE_OS)) == 0xFF;
}

// The linear filter's first texel along an axis at c in texels, before wrapping, and the second's weight
// (in 1/256).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LinearPlace(__m256 c, __m256i& w) {
    __m256 c0;
    const __m256 cc = _mm256_sub_ps(c, _mm256_set1_ps(0.5f));
    const __m256i i = Floor(cc, c0);
    w = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(cc, c0), _mm256_set1_ps(256.0f)), _mm256_set1_ps(0.5f)));
    return i;
}

// One axis's taps (the two texels and the weight between them) at c in texels of a level that does not
// divide.
[[gnu::target("avx2"), gnu::always_inline]] inline void PlaceAxis(bool linear, __m256 c, s32 mask, u32 size, __m256i& a, __m256i& b,
                                                                   __m256i& w) {
    __m256 c0;
    if (!linear) {
        a = b = Wrap(Floor(c, c0), mask, size);
        w = _mm256_setzero_si256();
        return;
    }
    const __m256i i = LinearPlace(c, w);
    a = Wrap(i, mask, size);
    b = Wrap(_mm256_add_epi32(i, _mm256_set1_epi32(1)), mask, size);
}

// Place's taps along a row (xa, xb, wu) at u; the others stay.
[[gnu::target("avx2"), gnu::always_inline]] inline void PlaceAlong(const GxSampler::PlainLevel& l, __m256 u, Taps& taps) {
    PlaceAxis(l.linear, u, l.maskS, l.width, taps.xa, taps.xb, taps.wu);
}

// The same across the rows (ya, yb, wv) at v.
[[gnu::target("avx2"), gnu::always_inline]] inline void PlaceAcross(const GxSampler::PlainLevel& l, __m256 v, Taps& taps) {
    PlaceAxis(l.linear, v, l.maskT, l.height, taps.ya, taps.yb, taps.wv);
}

// Sample's taps at (u, v) in texels, for lanes inside the limits.
[[gnu::target("avx2"), gnu::always_inline]] inline void Place(const GxSampler::PlainLevel& l, __m256 u, __m256 v, Taps& taps) {
    if (l.divide) {
        // As gx_lanes.h: over the object's size, clamped, times the level's.
        const __m256 lo = _mm256_set1_ps(-32768.0f), hi = _mm256_set1_ps(32768.0f);
        u = _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(_mm256_div_ps(u, _mm256_set1_ps(l.objectWidth)), lo), hi),
                          _mm256_set1_ps(static_cast<f32>(l.width)));
        v = _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(_mm256_div_ps(v, _mm256_set1_ps(l.objectHeight)), lo), hi),
                          _mm256_set1_ps(static_cast<f32>(l.height)));
    }
    PlaceAlong(l, u, taps);
    PlaceAcross(l, v, taps);
}

// Eight pairs of texels lerped by their weights wu (in 1/256), the first of the filter's lerps, packed
// to bytes (each lerp's channels lie in 0..255, so they pack and unpack unchanged).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i PairLerp(__m256i wu, __m256i left, __m256i right) {
    __m256i wuLow, wuHigh;
    SpreadWeights(wu, wuLow, wuHigh);
    const __m256i zero = _mm256_setzero_si256();
    return _mm256_packus_epi16(Lerp(_mm256_unpacklo_epi8(left, zero), _mm256_unpacklo_epi8(right, zero), wuLow),
                               Lerp(_mm256_unpackhi_epi8(left, zero), _mm256_unpackhi_epi8(right, zero), wuHigh));
}

// The linear filter's texels at its taps weighed by its weights.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Bilinear(const Taps& taps, __m256i topLeft, __m256i topRight, __m256i bottomLeft,
                                                                   __m256i bottomRight) {
    __m256i wuLow, wuHigh, wvLow, wvHigh;
    SpreadWeights(taps.wu, wuLow, wuHigh);
    SpreadWeights(taps.wv, wvLow, wvHigh);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = Lerp(Lerp(_mm256_unpacklo_epi8(topLeft, zero), _mm256_unpacklo_epi8(topRight, zero), wuLow),
                             Lerp(_mm256_unpacklo_epi8(bottomLeft, zero), _mm256_unpacklo_epi8(bottomRight, zero), wuLow), wvLow);
    const __m256i high = Lerp(Lerp(_mm256_unpackhi_epi8(topLeft, zero), _mm256_unpackhi_epi8(topRight, zero), wuHigh),
                              Lerp(_mm256_unpackhi_epi8(bottomLeft, zero), _mm256_unpackhi_epi8(bottomRight, zero), wuHigh), wvHigh);
    return _mm256_packus_epi16(low, high);
}

// Eight pairs of neighbouring texels of one row (at columns[i] and columns[i] + 1 from `row`), as
// GatherPairs gives them: eight loads of a pair each take about half a gather's time.
[[gnu::target("avx2"), gnu::always_inline]] inline void RowPairs(const u32* row, const s32* columns, __m256i& left, __m256i& right) {
    const auto pair = [&](u32 i) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + columns[i])); };
    const __m256 low = _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi64(pair(0), pair(1))),
                                                                   _mm_unpacklo_epi64(pair(2), pair(3)), 1));  // L0 R0 L1 R1 | L2 R2 L3 R3
    const __m256 high = _mm256_castsi256_ps(_mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi64(pair(4), pair(5))),
                                                                    _mm_unpacklo_epi64(pair(6), pair(7)), 1));
    left = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))), _MM_SHUFFLE(3, 1, 2, 0));
    right = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))), _MM_SHUFFLE(3, 1, 2, 0));
}

// The texels at a level's taps, filtered as the level's filter weighs them. Given `columns`, the lanes'
// first columns xa as they lie in memory (a flat row's), and one row each for ya and yb, pairs of texels
// side by side are loaded a pair at a time instead of gathered.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Fetch(const GxSampler::PlainLevel& l, const Taps& taps, const s32* columns = nullptr) {
    const __m128i rowShift = _mm_cvtsi32_si128(static_cast<s32>(l.rowShift));
    if (!l.linear) {
        __m256i row, offset;
        return Window(l, taps.xa, taps.ya, 7, rowShift, row, offset) ? _mm256_permutevar8x32_epi32(row, offset)
                                                                      : Gather(l.texels, At(l, taps.xa, taps.ya, rowShift));
    }
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i xa = taps.xa, xb = taps.xb, ya = taps.ya, yb = taps.yb;
    // Both rows one (clamped at an edge, as a ramp one row high is read): its texels gathered once.
    const bool oneRow = _mm256_movemask_epi8(_mm256_cmpeq_epi32(ya, yb)) == -1;
    __m256i topLeft, topRight, bottomLeft, bottomRight;
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(xb, _mm256_add_epi32(xa, one))) == -1) {
        // No column wrapped: each pair of texels lies side by side in its row.
        __m256i top, bottom, offset, offsetBelow;
        if (Window(l, xa, ya, 6, rowShift, top, offset) && Window(l, xa, yb, 6, rowShift, bottom, offsetBelow)) {
            const __m256i next = _mm256_add_epi32(offset, one);
            topLeft = _mm256_permutevar8x32_epi32(top, offset);
            topRight = _mm256_permutevar8x32_epi32(top, next);
            bottomLeft = _mm256_permutevar8x32_epi32(bottom, offset);
            bottomRight = _mm256_permutevar8x32_epi32(bottom, next);
        } else if (columns != nullptr) {
            // The rows' starts as At works them out for lane 0.
            const __m256i zero = _mm256_setzero_si256();
            RowPairs(l.texels + _mm_cvtsi128_si32(_mm256_castsi256_si128(At(l, zero, ya, rowShift))), columns, topLeft, topRight);
            if (oneRow) return PairLerp(taps.wu, topLeft, topRight);
            RowPairs(l.texels + _mm_cvtsi128_si32(_mm256_castsi256_si128(At(l, zero, yb, rowShift))), columns, bottomLeft, bottomRight);
        } else {
            GatherPairs(l.texels, At(l, xa, ya, rowShift), topLeft, topRight);
            if (oneRow) return PairLerp(taps.wu, topLeft, topRight);
            GatherPairs(l.texels, At(l, xa, yb, rowShift), bottomLeft, bottomRight);
        }
    } else {
        topLeft = Gather(l.texels, At(l, xa, ya, rowShift));
        topRight = Gather(l.texels, At(l, xb, ya, rowShift));
        if (oneRow) return PairLerp(taps.wu, topLeft, topRight);
        bottomLeft = Gather(l.texels, At(l, xa, yb, rowShift));
        bottomRight = Gather(l.texels, At(l, xb, yb, rowShift));
    }
    // The lerp between a row and itself moves nothing.
    if (oneRow) return PairLerp(taps.wu, topLeft, topRight);
    return Bilinear(taps, topLeft, topRight, bottomLeft, bottomRight);
}

// The least of a's and b's lanes, in every lane.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LeastOfLanes(__m256i a, __m256i b) {
    __m256i least = _mm256_min_epi32(a, b);
    least = _mm256_min_epi32(least, _mm256_shuffle_epi32(least, _MM_SHUFFLE(1, 0, 3, 2)));
    least = _mm256_min_epi32(least, _mm256_shuffle_epi32(least, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm256_min_epi32(least, _mm256_permute2x128_si256(least, least, 1));
}

// The least and the most of each of a texel's four bytes over `count` texels from `texels`, each as the
// bytes of one texel (a filter's lerps between texels stay within them, byte by byte).
[[gnu::target("avx2")]] inline void ByteBounds(const u32* texels, u32 count, u32& least, u32& most) {
    __m256i lo = _mm256_set1_epi8(-1), hi = _mm256_setzero_si256();
    u32 i = 0;
    // Four loads a step, into two pairs of bounds: a lookup's row is read once for every row of pixels.
    if (count >= 32) {
        __m256i lo2 = lo, hi2 = hi;
        for (; i + 32 <= count; i += 32) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i + 8));
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i + 16));
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i + 24));
            lo = _mm256_min_epu8(lo, _mm256_min_epu8(a, b));
            hi = _mm256_max_epu8(hi, _mm256_max_epu8(a, b));
            lo2 = _mm256_min_epu8(lo2, _mm256_min_epu8(c, d));
            hi2 = _mm256_max_epu8(hi2, _mm256_max_epu8(c, d));
        }
        lo = _mm256_min_epu8(lo, lo2);
        hi = _mm256_max_epu8(hi, hi2);
    }
    for (; i + 8 <= count; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i));
        lo = _mm256_min_epu8(lo, v);
        hi = _mm256_max_epu8(hi, v);
    }
    __m128i lo4 = _mm_min_epu8(_mm256_castsi256_si128(lo), _mm256_extracti128_si256(lo, 1));
    __m128i hi4 = _mm_max_epu8(_mm256_castsi256_si128(hi), _mm256_extracti128_si256(hi, 1));
    for (; i < count; ++i) {
        const __m128i v = _mm_cvtsi32_si128(static_cast<s32>(texels[i]));
        lo4 = _mm_min_epu8(lo4, _mm_shuffle_epi32(v, 0));
        hi4 = _mm_max_epu8(hi4, _mm_shuffle_epi32(v, 0));
    }
    lo4 = _mm_min_epu8(lo4, _mm_shuffle_epi32(lo4, _MM_SHUFFLE(1, 0, 3, 2)));
    hi4 = _mm_max_epu8(hi4, _mm_shuffle_epi32(hi4, _MM_SHUFFLE(1, 0, 3, 2)));
    lo4 = _mm_min_epu8(lo4, _mm_shuffle_epi32(lo4, _MM_SHUFFLE(2, 3, 0, 1)));
    hi4 = _mm_max_epu8(hi4, _mm_shuffle_epi32(hi4, _MM_SHUFFLE(2, 3, 0, 1)));
    least = static_cast<u32>(_mm_cvtsi128_si32(lo4));
    most = static_cast<u32>(_mm_cvtsi128_si32(hi4));
}

// Each lane's two texels of row `y` (the same row in every lane) where every lane's columns lie within
// the eight from the lowest of them (a row clamped at its edge, or wrapped within a small level): two
// permutes of one load. False where they do not, or the eight would run past the level's last texel.
[[gnu::target("avx2"), gnu::always_inline]] inline bool PairsInWindow(const GxSampler::PlainLevel& l, __m256i xa, __m256i xb, __m256i y, __m128i rowShift,
                                                                     __m256i& left, __m256i& right) {
    const __m256i y0 = _mm256_broadcastd_epi32(_mm256_castsi256_si128(y));
    const __m256i lowest = LeastOfLanes(xa, xb);
    const __m256i leftAt = _mm256_sub_epi32(xa, lowest), rightAt = _mm256_sub_epi32(xb, lowest);
    const __m256i reach = _mm256_max_epu32(leftAt, rightAt);
    const __m256i near = _mm256_cmpeq_epi32(_mm256_min_epu32(reach, _mm256_set1_epi32(7)), reach);
    if (_mm256_movemask_epi8(_mm256_and_si256(near, _mm256_cmpeq_epi32(y, y0))) != -1) return false;
    const s32 at = _mm_cvtsi128_si32(_mm256_castsi256_si128(At(l, lowest, y0, rowShift)));
    if (at < 0 || u64{static_cast<u32>(at)} + 8 > u64{l.width} * l.height) return false;
    const __m256i row = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l.texels + at));
    left = _mm256_permutevar8x32_epi32(row, leftAt);
    right = _mm256_permutevar8x32_epi32(row, rightAt);
    return true;
}

// Fetch for the one-stage rows: the same texels, where the linear filter's columns wrap or clamp in a
// lane, read from one load of each row when they lie within eight texels (an 8 x 8 pattern, a row
// clamped at its edge) instead of four gathers.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i FetchNearby(const GxSampler::PlainLevel& l, const Taps& taps) {
    if (l.linear && _mm256_movemask_epi8(_mm256_cmpeq_epi32(taps.xb, _mm256_add_epi32(taps.xa, _mm256_set1_epi32(1)))) != -1) {
        const __m128i rowShift = _mm_cvtsi32_si128(static_cast<s32>(l.rowShift));
        __m256i topLeft, topRight, bottomLeft, bottomRight;
        if (PairsInWindow(l, taps.xa, taps.xb, taps.ya, rowShift, topLeft, topRight)) {
            // As Fetch: both rows one (a ramp one row high), the lerp between them moves nothing.
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(taps.ya, taps.yb)) == -1) return PairLerp(taps.wu, topLeft, topRight);
            if (PairsInWindow(l, taps.xa, taps.xb, taps.yb, rowShift, bottomLeft, bottomRight)) return Bilinear(taps, topLeft, topRight, bottomLeft, bottomRight);
        }
    }
    return Fetch(l, taps);
}

// The texels of a plain level at (u, v) in texels, when every lane lies inside its limits (false, and
// nothing written, otherwise: those take the one-sample form).
[[gnu::target("avx2"), gnu::always_inline]] inline bool Sample(const GxSampler::PlainLevel& l, __m256 u, __m256 v, __m256i& out) {
    if (!InsideU(l, u) || !InsideV(l, v)) return false;
    Taps taps;
    Place(l, u, v, taps);
    out = Fetch(l, taps);
    return true;
}

// Sample through FetchNearby.
[[gnu::target("avx2"), gnu::always_inline]] inline bool SampleNearby(const GxSampler::PlainLevel& l, __m256 u, __m256 v, __m256i& out) {
    if (!InsideU(l, u) || !InsideV(l, v)) return false;
    Taps taps;
    Place(l, u, v, taps);
    out = FetchNearby(l, taps);
    return true;
}

// A small level's linear filter read from one table: for every place of the filter's first texel (its
// column and row after wrapping, a clamped axis one place more for those before its first texel), the
// four texels it weighs side by side. Eight lanes whose rows differ (a map drawn turned) then take their
// four texels each by one load, where Fetch gathers them: four gathers a group, which this host's
// processors make slowly.
struct SmallLevel {
    static constexpr u32 kMost = 16;  // the widest and highest level kept
    alignas(16) u32 quads[(kMost + 1) * (kMost + 1)][4];
    u32 texels[kMost * kMost];  // those the table was made from
    const u32* from = nullptr;
    u32 width = 0, height = 0, places = 0;  // places: the table's places along a row
    s32 maskS = -1, maskT = -1;

    static bool Fits(const GxSampler::PlainLevel& l) {
        return l.linear && !l.divide && !l.multiply && l.width <= kMost && l.height <= kMost;
    }
    // The table for `l` (which Fits), made again where its texels or wrapping differ from those it holds.
    void Keep(const GxSampler::PlainLevel& l) {
        const size_t count = size_t{l.width} * l.height;
        if (from == l.texels && width == l.width && height == l.height && maskS == l.maskS && maskT == l.maskT &&
            std::memcmp(texels, l.texels, count * sizeof(u32)) == 0) {
            return;
        }
        from = l.texels;
        width = l.width;
        height = l.height;
        maskS = l.maskS;
        maskT = l.maskT;
        std::memcpy(texels, l.texels, count * sizeof(u32));
        places = maskS >= 0 ? width : width + 1;
        const u32 rows = maskT >= 0 ? height : height + 1;
        // A place's two texels as Wrap gives them for its first texel i and i + 1.
        const auto pair = [](u32 place, s32 mask, u32 size, u32& a, u32& b) {
            if (mask >= 0) {
                a = place;
                b = (place + 1) & static_cast<u32>(mask);
            } else {
                a = place == 0 ? 0 : place - 1;
                b = std::min(place, size - 1);
            }
        };
        for (u32 r = 0; r < rows; ++r) {
            u32 ya, yb;
            pair(r, maskT, height, ya, yb);
            for (u32 c = 0; c < places; ++c) {
                u32 xa, xb;
                pair(c, maskS, width, xa, xb);
                u32* q = quads[r * places + c];
                q[0] = texels[ya * width + xa];
                q[1] = texels[ya * width + xb];
                q[2] = texels[yb * width + xa];
                q[3] = texels[yb * width + xb];
            }
        }
    }
    // The four texels of the places at byte offsets a and b of `quads`, in the low and the high half.
    [[gnu::target("avx2"), gnu::always_inline]] static __m256i Quads(const SmallLevel& small, s32 a, s32 b) {
        const auto* bytes = reinterpret_cast<const u8*>(small.quads);
        return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(bytes + a))),
                                       _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + b)), 1);
    }
    // The table's place of each lane's first texel i along an axis (Wrap's for i and i + 1 in one).
    [[gnu::target("avx2"), gnu::always_inline]] static __m256i Place(__m256i i, s32 mask, u32 size) {
        if (mask >= 0) return _mm256_and_si256(i, _mm256_set1_epi32(mask));
        const __m256i before = _mm256_set1_epi32(-1);
        return _mm256_sub_epi32(_mm256_min_epi32(_mm256_max_epi32(i, before), _mm256_set1_epi32(static_cast<s32>(size) - 1)), before);
    }
};

// Sample of a level `small` holds the table of, by its table.
[[gnu::target("avx2"), gnu::always_inline]] inline bool SampleSmall(const GxSampler::PlainLevel& l, const SmallLevel& small, __m256 u, __m256 v,
                                                                   __m256i& out) {
    if (!InsideU(l, u) || !InsideV(l, v)) return false;
    Taps taps;
    const __m256i column = SmallLevel::Place(LinearPlace(u, taps.wu), small.maskS, small.width);
    const __m256i row = SmallLevel::Place(LinearPlace(v, taps.wv), small.maskT, small.height);
    // Each lane's place as the byte offset of its four texels, read back one lane at a time.
    alignas(32) s32 at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                       _mm256_slli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(row, _mm256_set1_epi32(static_cast<s32>(small.places))), column), 4));
    // Pixels 0 and 4, 1 and 5, 2 and 6, 3 and 7: each half a pixel's four texels.
    const __m256i q0 = SmallLevel::Quads(small, at[0], at[4]), q1 = SmallLevel::Quads(small, at[1], at[5]);
    const __m256i q2 = SmallLevel::Quads(small, at[2], at[6]), q3 = SmallLevel::Quads(small, at[3], at[7]);
    const __m256i top01 = _mm256_unpacklo_epi32(q0, q1), top23 = _mm256_unpacklo_epi32(q2, q3);
    const __m256i bottom01 = _mm256_unpackhi_epi32(q0, q1), bottom23 = _mm256_unpackhi_epi32(q2, q3);
    out = Bilinear(taps, _mm256_unpacklo_epi64(top01, top23), _mm256_unpackhi_epi64(top01, top23), _mm256_unpacklo_epi64(bottom01, bottom23),
                   _mm256_unpackhi_epi64(bottom01, bottom23));
    return true;
}

// The first of the filter's three lerps (each pair of neighbouring texels of a row weighed by its
// column's weight), kept by frame-buffer column for two rows of texels: pixels whose columns read the same
// places in every row of a triangle (an image drawn unturned and flat) work each out once, not once for
// every row of pixels that reads that row of texels.
struct LerpedRows {
    static constexpr u32 kColumns = 1024 + 8;
    s32 row[2] = {-1, -1};  // the texel row each holds, -1 none
    u32 lerped[2][kColumns];
    u8 known[2][kColumns];
    // Columns [knownFrom, knownTo) of each slot hold every known byte set since it was last emptied (at
    // first, none is cleared yet).
    u32 knownFrom[2] = {0, 0}, knownTo[2] = {kColumns, kColumns};
    void Known(u32 slot, size_t column) { KnownRun(slot, column, column + 8); }
    // Columns [from, to) of `slot` known, as Known for each group of eight in them.
    void KnownRun(u32 slot, size_t from, size_t to) {
        std::memset(known[slot] + from, 1, to - from);
        knownFrom[slot] = std::min(knownFrom[slot], static_cast<u32>(from));
        knownTo[slot] = std::max(knownTo[slot], static_cast<u32>(to));
    }
    // The taps along a row of texels of frame-buffer columns 8g to 8g + 7 (group g), the same in every row
    // of the triangle, kept where `generation` is the triangle's: the columns (xa, xb of Taps) and the
    // weight of the second as Lerp takes it, spread over each pixel's channels (pixels 0, 1, 4, 5 in
    // wLow); `start` the lowest texel column the group reads where every lane's two lie in the `texels`
    // (8 or 16) from it (`left` and `right` their places in them), else -1; `end` the column past them
    // (past any level's texels where `start` is -1), so that one compare with a texel row's room tells
    // whether they may be loaded from it.
    struct GroupTaps {
        s32 xa[8], xb[8], left[8], right[8];
        s16 wLow[16], wHigh[16];
        s32 start = -1, texels = 0, end = std::numeric_limits<s32>::max();
        u32 generation = 0;
    };
    GroupTaps groupTaps[kColumns / 8 + 1];
    u32 generation = 1;
    // The groups of columns [tapsFrom, tapsTo) hold their taps of this generation (one run the flat image
    // rows placed; others may hold theirs too).
    u32 tapsFrom = 0, tapsTo = 0;
    // Columns [filledFrom, filledTo) of each slot are known (a run a flat image's row filled; columns
    // known otherwise may lie outside it).
    u32 filledFrom[2] = {}, filledTo[2] = {};
    // Columns [from, to) of `slot` known: kept where they meet the run already kept, else where longer.
    void Filled(u32 slot, u32 from, u32 to) {
        if (from <= filledTo[slot] && to >= filledFrom[slot] && filledTo[slot] != 0) {
            filledFrom[slot] = std::min(filledFrom[slot], from);
            filledTo[slot] = std::max(filledTo[slot], to);
        } else if (to - from > filledTo[slot] - filledFrom[slot]) {
            filledFrom[slot] = from;
            filledTo[slot] = to;
        }
    }
    void Forget() {
        row[0] = row[1] = -1;
        filledFrom[0] = filledFrom[1] = filledTo[0] = filledTo[1] = 0;
        tapsFrom = tapsTo = 0;
        if (++generation == 0) {
            for (GroupTaps& g : groupTaps) g.generation = 0;
            generation = 1;
        }
    }
};

// Texel row `r`'s lerped pairs at eight columns from frame-buffer column `column`, from `rows` where
// known, else worked out and kept (the slot of row `keep`, the other row the group reads, stays).
// The slot of `rows` holding texel row `r`, taken from the row other than `keep` where neither holds it.
inline u32 LerpedSlot(LerpedRows& rows, s32 r, s32 keep) {
    u32 slot = rows.row[0] == r ? 0 : rows.row[1] == r ? 1 : 2;
    if (slot == 2) {
        slot = rows.row[0] == keep ? 1 : 0;
        rows.row[slot] = r;
        if (rows.knownFrom[slot] < rows.knownTo[slot]) std::memset(rows.known[slot] + rows.knownFrom[slot], 0, rows.knownTo[slot] - rows.knownFrom[slot]);
        rows.knownFrom[slot] = LerpedRows::kColumns;
        rows.knownTo[slot] = 0;
        rows.filledFrom[slot] = rows.filledTo[slot] = 0;
    }
    return slot;
}

// Texel row `r`'s eight pairs of texels at columns xa and xb lerped by wu (in 1/256): the first of the
// filter's three lerps, as Fetch works it out, its channels in 0..255 packed to bytes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LerpRow(const GxSampler::PlainLevel& l, s32 r, __m256i xa, __m256i xb, __m256i wu,
                                                                  __m128i rowShift) {
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i y = _mm256_set1_epi32(r);
    __m256i left, right;
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(xb, _mm256_add_epi32(xa, one))) == -1) {
        __m256i texels, offset;
        if (Window(l, xa, y, 6, rowShift, texels, offset)) {
            left = _mm256_permutevar8x32_epi32(texels, offset);
            right = _mm256_permutevar8x32_epi32(texels, _mm256_add_epi32(offset, one));
        } else {
            GatherPairs(l.texels, At(l, xa, y, rowShift), left, right);
        }
    } else {
        left = Gather(l.texels, At(l, xa, y, rowShift));
        right = Gather(l.texels, At(l, xb, y, rowShift));
    }
    return PairLerp(wu, left, right);
}

// LerpedRow from the slot holding row `r`.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LerpedRowAt(const GxSampler::PlainLevel& l, LerpedRows& rows, u32 slot, s32 r,
                                                                      size_t column, __m256i xa, __m256i xb, __m256i wu, __m128i rowShift) {
    u64 known;
    std::memcpy(&known, rows.known[slot] + column, sizeof(known));
    if (known == 0x0101010101010101ull) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows.lerped[slot] + column));
    const __m256i lerped = LerpRow(l, r, xa, xb, wu, rowShift);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rows.lerped[slot] + column), lerped);
    rows.Known(slot, column);
    return lerped;
}

// A group's taps kept for LerpedGroup from its columns and their weights (as Place works them out).
[[gnu::target("avx2"), gnu::always_inline]] inline void KeepGroupTaps(LerpedRows::GroupTaps& g, u32 generation, __m256i xa, __m256i xb, __m256i wu) {
    // The eight texels from the lowest column any lane reads hold every lane's two where the columns
    // reach seven or fewer past it (a magnified row, or one clamped to its edge), as they do in any row.
    const __m256i lowest = LeastOfLanes(xa, xb);
    const __m256i left = _mm256_sub_epi32(xa, lowest), right = _mm256_sub_epi32(xb, lowest);
    // Or in the sixteen from it (a row shrunk to less than half), the lanes past the eighth from the second eight.
    const __m256i reach = _mm256_max_epu32(left, right);
    g.texels = _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_min_epu32(reach, _mm256_set1_epi32(7)), reach)) == -1    ? 8
               : _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_min_epu32(reach, _mm256_set1_epi32(15)), reach)) == -1 ? 16
                                                                                                                         : 0;
    g.start = g.texels != 0 ? _mm_cvtsi128_si32(_mm256_castsi256_si128(lowest)) : -1;
    g.end = g.start >= 0 ? g.start + g.texels : std::numeric_limits<s32>::max();
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(g.xa), xa);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(g.xb), xb);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(g.left), left);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(g.right), right);
    __m256i low, high;
    SpreadWeights(wu, low, high);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(g.wLow), LerpWeight(low));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(g.wHigh), LerpWeight(high));
    g.generation = generation;
}

// A kept group's lerps between its lanes' two texels, by the group's weights, as bytes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i GroupLerpBytes(__m256i left, __m256i right, const LerpedRows::GroupTaps& g) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i wLow = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.wLow));
    const __m256i wHigh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.wHigh));
    const __m256i l01 = _mm256_unpacklo_epi8(left, zero), l23 = _mm256_unpackhi_epi8(left, zero);
    const __m256i low = LerpWeighted(l01, _mm256_unpacklo_epi8(right, zero), wLow);
    const __m256i high = LerpWeighted(l23, _mm256_unpackhi_epi8(right, zero), wHigh);
    return _mm256_packus_epi16(low, high);
}

// A kept group's two texels a lane, from the eight texels at `from` (its start in a texel row).
[[gnu::target("avx2"), gnu::always_inline]] inline void EightTexelPairs(const u32* from, const LerpedRows::GroupTaps& g, __m256i& left, __m256i& right) {
    const __m256i texels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    left = _mm256_permutevar8x32_epi32(texels, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.left)));
    right = _mm256_permutevar8x32_epi32(texels, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.right)));
}

// LerpedRowAt for a group whose taps are kept (KeepGroupTaps): the same bytes, with the work that owes
// nothing to the texel row done once for the triangle, and what owes nothing to the group once for the
// row: `rowTexels` is texel row r's first texel, `room` the level's texels from there on.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LerpedGroupBytes(const GxSampler::PlainLevel& l, const u32* rowTexels, s64 room, s32 r,
                                                                           const LerpedRows::GroupTaps& g, __m128i rowShift) {
    const __m256i one = _mm256_set1_epi32(1);
    __m256i left, right;
    if (g.end <= room) {
        const u32* from = rowTexels + g.start;
        EightTexelPairs(from, g, left, right);
        if (g.texels == 16) {
            // vpermd reads the low three bits of each place: the second eight where the place is 8 or more.
            const __m256i leftAt = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.left));
            const __m256i rightAt = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.right));
            const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 8));
            const __m256i seven = _mm256_set1_epi32(7);
            left = _mm256_blendv_epi8(left, _mm256_permutevar8x32_epi32(next, leftAt), _mm256_cmpgt_epi32(leftAt, seven));
            right = _mm256_blendv_epi8(right, _mm256_permutevar8x32_epi32(next, rightAt), _mm256_cmpgt_epi32(rightAt, seven));
        }
    } else {
        const __m256i y = _mm256_set1_epi32(r);
        const __m256i xa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.xa));
        const __m256i xb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.xb));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(xb, _mm256_add_epi32(xa, one))) == -1) {
            GatherPairs(l.texels, At(l, xa, y, rowShift), left, right);
        } else {
            left = Gather(l.texels, At(l, xa, y, rowShift));
            right = Gather(l.texels, At(l, xb, y, rowShift));
        }
    }
    return GroupLerpBytes(left, right, g);
}

// LerpedGroupBytes to `out` at the group's column; the caller marks them known (LerpedRows::KnownRun).
[[gnu::target("avx2"), gnu::always_inline]] inline void LerpedGroup(const GxSampler::PlainLevel& l, const u32* rowTexels, s64 room, s32 r,
                                                                   const LerpedRows::GroupTaps& g, __m128i rowShift, u32* out) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), LerpedGroupBytes(l, rowTexels, room, r, g, rowShift));
}

// Whether the run of texels of row `rowTexels` that a group whose taps are kept takes its pairs from (the
// 8 or 16 from its start) has alpha zero throughout, its lerps' alphas then zero too; false where its
// texels are not read from one such run.
[[gnu::target("avx2"), gnu::always_inline]] inline bool GroupTexelsClear(const u32* rowTexels, s64 room, const LerpedRows::GroupTaps& g) {
    if (g.end > room) return false;
    const __m256i alpha = _mm256_set1_epi32(0xFF);
    const u32* from = rowTexels + g.start;
    __m256i texels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    if (g.texels == 16) texels = _mm256_or_si256(texels, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 8)));
    return _mm256_testz_si256(texels, alpha) != 0;
}

// Where texel row r of a level starts, and how many of the level's texels lie from there on (LerpedGroup).
inline const u32* TexelRowStart(const GxSampler::PlainLevel& l, s32 r, s64& room) {
    const s64 rowAt = l.multiply ? s64{r} * l.width : s64{r} << l.rowShift;
    room = s64{l.width} * l.height - rowAt;
    return l.texels + rowAt;
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LerpedRow(const GxSampler::PlainLevel& l, LerpedRows& rows, s32 r, s32 keep,
                                                                    size_t column, __m256i xa, __m256i xb, __m256i wu, __m128i rowShift) {
    return LerpedRowAt(l, rows, LerpedSlot(rows, r, keep), r, column, xa, xb, wu, rowShift);
}

// Sample's texels for eight pixels at frame-buffer columns from `column` whose places along the row are
// those of every other row of the triangle and whose place across it is one (u depends on the column
// only, v on the row only), with the lerps along each row of texels kept in `rows`: the same bytes.
[[gnu::target("avx2"), gnu::always_inline]] inline bool SampleKeepingRows(const GxSampler::PlainLevel& l, __m256 u, __m256 v, LerpedRows& rows,
                                                                         size_t column, __m256i& out) {
    if (!l.linear || l.divide || column + 8 > LerpedRows::kColumns) return Sample(l, u, v, out);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 inside = _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(u, magnitude), _mm256_set1_ps(l.limitU), _CMP_LE_OS),
                                        _mm256_cmp_ps(_mm256_and_ps(v, magnitude), _mm256_set1_ps(l.limitV), _CMP_LE_OS));
    if (_mm256_movemask_ps(inside) != 0xFF) return false;
    const __m128i rowShift = _mm_cvtsi32_si128(static_cast<s32>(l.rowShift));
    __m256 x0, y0;
    const __m256 uc = _mm256_sub_ps(u, _mm256_set1_ps(0.5f)), vc = _mm256_sub_ps(v, _mm256_set1_ps(0.5f));
    const __m256i x = Floor(uc, x0), y = Floor(vc, y0);
    const __m256 scale = _mm256_set1_ps(256.0f), half = _mm256_set1_ps(0.5f);
    const __m256i wu = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(uc, x0), scale), half));
    const __m256i wv = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(vc, y0), scale), half));
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i xa = Wrap(x, l.maskS, l.width), xb = Wrap(_mm256_add_epi32(x, one), l.maskS, l.width);
    const __m256i ya = Wrap(y, l.maskT, l.height), yb = Wrap(_mm256_add_epi32(y, one), l.maskT, l.height);
    const s32 top = _mm_cvtsi128_si32(_mm256_castsi256_si128(ya)), bottom = _mm_cvtsi128_si32(_mm256_castsi256_si128(yb));
    const __m256i sameRows = _mm256_and_si256(_mm256_cmpeq_epi32(ya, _mm256_set1_epi32(top)), _mm256_cmpeq_epi32(yb, _mm256_set1_epi32(bottom)));
    if (_mm256_movemask_epi8(sameRows) != -1) return Sample(l, u, v, out);
    const __m256i above = LerpedRow(l, rows, top, bottom, column, xa, xb, wu, rowShift);
    const __m256i below = LerpedRow(l, rows, bottom, top, column, xa, xb, wu, rowShift);
    __m256i wvLow, wvHigh;
    SpreadWeights(wv, wvLow, wvHigh);
    const __m256i zero = _mm256_setzero_si256();
    out = _mm256_packus_epi16(Lerp(_mm256_unpacklo_epi8(above, zero), _mm256_unpacklo_epi8(below, zero), wvLow),
                              Lerp(_mm256_unpackhi_epi8(above, zero), _mm256_unpackhi_epi8(below, zero), wvHigh));
    return true;
}

// What SampleKeepingRows works out from v for a row of pixels whose v is the same at every pixel (an
// image drawn flat, unturned): the two texel rows, their slots and the weight between them.
struct KeptRow {
    __m256 v;
    s32 top, bottom;
    u32 above, below;
    __m256i wvLow, wvHigh;
};

// What a KeptRow at `v` reads, without taking slots for it: its two texel rows and each lane's weight
// between them; false where v lies outside the level's limits.
struct KeptRowPlace {
    s32 top, bottom;
    __m256i wv;
};
[[gnu::target("avx2"), gnu::always_inline]] inline bool PlaceKeptRow(const GxSampler::PlainLevel& l, __m256 v, KeptRowPlace& out) {
    if (!l.linear || l.divide) return false;
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    if (_mm256_movemask_ps(_mm256_cmp_ps(_mm256_and_ps(v, magnitude), _mm256_set1_ps(l.limitV), _CMP_LE_OS)) != 0xFF) return false;
    __m256 y0;
    const __m256 vc = _mm256_sub_ps(v, _mm256_set1_ps(0.5f));
    const __m256i y = Floor(vc, y0);
    out.wv = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(vc, y0), _mm256_set1_ps(256.0f)), _mm256_set1_ps(0.5f)));
    const __m256i ya = Wrap(y, l.maskT, l.height), yb = Wrap(_mm256_add_epi32(y, _mm256_set1_epi32(1)), l.maskT, l.height);
    out.top = _mm_cvtsi128_si32(_mm256_castsi256_si128(ya));
    out.bottom = _mm_cvtsi128_si32(_mm256_castsi256_si128(yb));
    return true;
}

// Whether rows at `a` and `b` both lie inside the level's limits and read the same texel rows at the same
// weights: their kept rows' lerps and the lerp between them are then the same bytes.
[[gnu::target("avx2"), gnu::always_inline]] inline bool SameKeptRow(const GxSampler::PlainLevel& l, __m256 a, __m256 b) {
    KeptRowPlace pa, pb;
    return PlaceKeptRow(l, a, pa) && PlaceKeptRow(l, b, pb) && pa.top == pb.top && pa.bottom == pb.bottom &&
           _mm256_movemask_epi8(_mm256_cmpeq_epi32(pa.wv, pb.wv)) == -1;
}

// KeptRow for a row at `v` (every lane the same); false where v lies outside the level's limits (the row
// then takes SampleKeepingRows, which samples nothing there).
[[gnu::target("avx2"), gnu::always_inline]] inline bool BeginKeptRow(const GxSampler::PlainLevel& l, LerpedRows& rows, __m256 v, KeptRow& out) {
    KeptRowPlace place;
    if (!PlaceKeptRow(l, v, place)) return false;
    out.v = v;
    out.top = place.top;
    out.bottom = place.bottom;
    // As SampleKeepingRows takes its two rows' slots, in the same order.
    out.above = LerpedSlot(rows, out.top, out.bottom);
    out.below = LerpedSlot(rows, out.bottom, out.top);
    SpreadWeights(place.wv, out.wvLow, out.wvHigh);
    return true;
}

// SampleKeepingRows for eight pixels of a KeptRow's row at (u, row.v): where both texel rows' lerps are
// known at these columns (u depends on the column alone), only the lerp between them; the same bytes.
// As the texels' channels, alpha first, in 16-bit lanes: pixels 0, 1, 4, 5 in `out01`, 2, 3, 6, 7 in
// `out23` (as unpacking the bytes against zero spreads them), without packing them to bytes between.
[[gnu::target("avx2"), gnu::always_inline]] inline bool SampleKeptRowChannels(const GxSampler::PlainLevel& l, LerpedRows& rows, const KeptRow& row,
                                                                             __m256 u, size_t column, __m256i& out01, __m256i& out23) {
    const __m256i zero = _mm256_setzero_si256();
    if (column + 8 > LerpedRows::kColumns) {
        __m256i out;
        if (!Sample(l, u, row.v, out)) return false;
        out01 = _mm256_unpacklo_epi8(out, zero);
        out23 = _mm256_unpackhi_epi8(out, zero);
        return true;
    }
    u64 knownAbove, knownBelow;
    std::memcpy(&knownAbove, rows.known[row.above] + column, sizeof(knownAbove));
    std::memcpy(&knownBelow, rows.known[row.below] + column, sizeof(knownBelow));
    __m256i above, below;
    if (knownAbove == 0x0101010101010101ull && knownBelow == 0x0101010101010101ull) {
        // Known only where these columns' u lay inside the limits.
        above = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows.lerped[row.above] + column));
        below = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows.lerped[row.below] + column));
    } else {
        const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
        if (_mm256_movemask_ps(_mm256_cmp_ps(_mm256_and_ps(u, magnitude), _mm256_set1_ps(l.limitU), _CMP_LE_OS)) != 0xFF) return false;
        const __m128i rowShift = _mm_cvtsi32_si128(static_cast<s32>(l.rowShift));
        __m256 x0;
        const __m256 uc = _mm256_sub_ps(u, _mm256_set1_ps(0.5f));
        const __m256i x = Floor(uc, x0);
        const __m256i wu = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(uc, x0), _mm256_set1_ps(256.0f)), _mm256_set1_ps(0.5f)));
        const __m256i xa = Wrap(x, l.maskS, l.width), xb = Wrap(_mm256_add_epi32(x, _mm256_set1_epi32(1)), l.maskS, l.width);
        above = LerpedRowAt(l, rows, row.above, row.top, column, xa, xb, wu, rowShift);
        below = LerpedRowAt(l, rows, row.below, row.bottom, column, xa, xb, wu, rowShift);
    }
    // Each lerp's channels lie in 0..255: packed to bytes and unpacked again they are the same.
    out01 = Lerp(_mm256_unpacklo_epi8(above, zero), _mm256_unpacklo_epi8(below, zero), row.wvLow);
    out23 = Lerp(_mm256_unpackhi_epi8(above, zero), _mm256_unpackhi_epi8(below, zero), row.wvHigh);
    return true;
}

// SampleKeptRowChannels packed to bytes.
[[gnu::target("avx2"), gnu::always_inline]] inline bool SampleKeptRow(const GxSampler::PlainLevel& l, LerpedRows& rows, const KeptRow& row, __m256 u,
                                                                     size_t column, __m256i& out) {
    __m256i out01, out23;
    if (!SampleKeptRowChannels(l, rows, row, u, column, out01, out23)) return false;
    out = _mm256_packus_epi16(out01, out23);
    return true;
}

// The first of the filter's lerps for the texel rows a triangle's flat stages read, by column (a flat
// stage's taps along a row are the same in every row of the triangle): a texel row that several rows of
// pixels read (an image magnified) is lerped once for them all, and stages whose columns read the same
// places of the same level share it. Each slot holds one texel row of one owner (the stage whose taps it
// was lerped at) over a run of columns.
struct KeptTexelRows {
    static constexpr u32 kColumns = 1024 + 8;
    static constexpr u32 kSlots = 16;  // two texel rows for each of eight stages in one row of pixels
    struct Slot {
        s32 owner = -1, row = -1;
        u32 from = 0, to = 0;  // columns [from, to) lerped
        u32 used = 0;          // the last row of pixels that read it
    };
    Slot slots[kSlots];
    u32 stamp = 0;
    // The slot last given owner o's texel rows r with r % 4 = j (a row of pixels reads a few rows on from
    // the last one's): looked at before the slots are searched; a slot taken since for another no longer
    // matches.
    static constexpr u32 kOwners = 8;
    u8 lastSlot[kOwners][4] = {};
    alignas(32) u32 lerped[kSlots][kColumns];
    // An owner whose columns [from, to) take the taps owner `owner`'s columns `by` on take (xa, xb and wu
    // given for its columns): its lerps there are that one's, moved along.
    struct Moved {
        s32 owner = -1;
        const s32 *xa = nullptr, *xb = nullptr, *wu = nullptr;
        const LerpedRows::GroupTaps* groups = nullptr;
        s32 groupsReach = -1;  // as Fill takes it
        s32 by = 0;
        u32 from = 0, to = 0;
    };

    void Forget() {
        for (Slot& s : slots) s.owner = -1;
    }
    // Row r's lerps at columns [a, b) into `out`, in groups of eight, the last ending at b (b - a >= 8): the
    // same bytes again where groups overlap.
    // LerpRow's texels, with what owes nothing to the group (the row's start, the level's reach from it)
    // worked out once for the row and kept in locals (the stores may alias the level). Where `groups` holds
    // the taps of each group of eight from column 0 (KeepGroupTaps, for columns up to b rounded up), the
    // groups from a's take them (LerpedGroup), the columns before a lerped as any other. `groupsReach`,
    // where not -1: every group's two texels a lane lie in the eight from its start, and no group's eight
    // reach past that many from a row's first texel (so that, in the rows with that many texels of the
    // level from their start, none needs LerpedGroup's test).
    [[gnu::target("avx2")]] static void Fill(const GxSampler::PlainLevel& l, const s32* xa, const s32* xb, const s32* wu,
                                             const LerpedRows::GroupTaps* groups, s32 groupsReach, s32 r, u32 a, u32 b, u32* out) {
        const u32* texels = l.texels;
        s64 room = 0;
        const u32* row = TexelRowStart(l, r, room);
        if (groups != nullptr) {
            const __m128i rowShift = _mm_cvtsi32_si128(static_cast<s32>(l.rowShift));
            u32 x = a & ~7u;
            const LerpedRows::GroupTaps* g = groups + x / 8;
            if (groupsReach >= 0 && groupsReach <= room) {
                // LerpedGroup's eight texels of each group, inside the level from this row on: no test a group.
                const LerpedRows::GroupTaps* const end = groups + b / 8;
                for (u32* o = out + x; g < end; ++g, o += 8) {
                    __m256i left, right;
                    EightTexelPairs(row + g->start, *g, left, right);
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), GroupLerpBytes(left, right, *g));
                }
                x = static_cast<u32>(g - groups) * 8;
            }
            for (; x + 8 <= b; x += 8, ++g) LerpedGroup(l, row, room, r, *g, rowShift, out + x);
            if (x == b) return;
            // A last group ending at b, past the last whole one.
            a = b - 8;
        }
        const s64 rowAt = row - texels;
        const __m256i rowStart = _mm256_set1_epi32(static_cast<s32>(rowAt));
        const __m256i one = _mm256_set1_epi32(1), reach = _mm256_set1_epi32(6);
        for (u32 x = a;; x += 8) {
            const u32 c = std::min(x, b - 8);
            const __m256i columnA = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xa + c));
            const __m256i columnB = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xb + c));
            __m256i left, right;
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(columnB, _mm256_add_epi32(columnA, one))) == -1) {
                // As Window: every lane six or fewer columns on from lane 0's, the eight from it inside the level.
                const s32 first = _mm_cvtsi128_si32(_mm256_castsi256_si128(columnA));
                const __m256i offset = _mm256_sub_epi32(columnA, _mm256_set1_epi32(first));
                const bool near = _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_min_epu32(offset, reach), offset)) == -1;
                const s32 at = static_cast<s32>(rowAt) + first;
                if (near && at >= 0 && s64{first} + 8 <= room) {
                    const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + at));
                    left = _mm256_permutevar8x32_epi32(eight, offset);
                    right = _mm256_permutevar8x32_epi32(eight, _mm256_add_epi32(offset, one));
                } else {
                    GatherPairs(texels, _mm256_add_epi32(rowStart, columnA), left, right);
                }
            } else {
                left = Gather(texels, _mm256_add_epi32(rowStart, columnA));
                right = Gather(texels, _mm256_add_epi32(rowStart, columnB));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c),
                                PairLerp(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(wu + c)), left, right));
            if (c + 8 >= b) break;
        }
    }
    // A new row of pixels: the slots it takes are kept until the next.
    void NextRow() {
        if (++stamp == 0) {
            for (Slot& s : slots) s.used = 0;
            stamp = 1;
        }
    }
    // Owner `owner`'s texel row `r` of level `l` lerped at columns [lo, hi) (at least 8 of them, inside the
    // taps xa, xb and wu given for each column): kept or worked out, the slot taken from the one read
    // longest ago where no slot holds it. No more than kSlots may be asked for between two NextRow,
    // counting, where `moved` is given, the rows of the owner it moves lerps from.
    // `groups` and `groupsReach` as Fill takes them (or null and -1).
    [[gnu::target("avx2")]] const u32* Lerps(const GxSampler::PlainLevel& l, const s32* xa, const s32* xb, const s32* wu,
                                             const LerpedRows::GroupTaps* groups, s32 groupsReach, s32 owner, s32 r, u32 lo, u32 hi,
                                             const Moved* moved = nullptr) {
        u32 at = kSlots;
        u8* last = static_cast<u32>(owner) < kOwners ? &lastSlot[owner][r & 3] : nullptr;
        if (last != nullptr && slots[*last].owner == owner && slots[*last].row == r) {
            at = *last;
        } else {
            for (u32 i = 0; i < kSlots; ++i) {
                if (slots[i].owner == owner && slots[i].row == r) at = i;
            }
        }
        if (at == kSlots) {
            at = 0;
            for (u32 i = 0; i < kSlots; ++i) {
                if (slots[i].used != stamp && (slots[at].used == stamp || slots[i].used < slots[at].used)) at = i;
            }
            slots[at].owner = owner;
            slots[at].row = r;
            slots[at].from = slots[at].to = 0;
        }
        if (last != nullptr) *last = static_cast<u8>(at);
        Slot& s = slots[at];
        s.used = stamp;
        u32* out = lerped[at];
        const auto fill = [&](u32 a, u32 b) {
            const u32 from = moved != nullptr ? std::max(a, moved->from) : 0, to = moved != nullptr ? std::min(b, moved->to) : 0;
            if (to < from + 8) {
                Fill(l, xa, xb, wu, groups, groupsReach, r, a, b, out);
                return;
            }
            // The same texels at the same taps: the other owner's bytes (its slot taken now is not this one,
            // which this row has read already).
            const u32* source = Lerps(l, moved->xa, moved->xb, moved->wu, moved->groups, moved->groupsReach, moved->owner, r, static_cast<u32>(static_cast<s32>(from) + moved->by),
                                      static_cast<u32>(static_cast<s32>(to) + moved->by));
            std::memcpy(out + from, source + (static_cast<s32>(from) + moved->by), (to - from) * sizeof(u32));
            // The ends outside it, eight columns at least (b - a is), the lerps they overlap the same.
            if (from > a) Fill(l, xa, xb, wu, groups, groupsReach, r, a, std::min(b, std::max(from, a + 8)), out);
            if (to < b) Fill(l, xa, xb, wu, groups, groupsReach, r, std::max(a, std::min(to, b - 8)), b, out);
        };
        if (s.to <= s.from || hi < s.from || lo > s.to) {
            // Nothing kept, or a run apart from this one's: this one alone.
            fill(lo, hi);
            s.from = lo;
            s.to = hi;
            return out;
        }
        if (lo < s.from) {
            fill(lo, std::max(s.from, lo + 8));
            s.from = lo;
        }
        if (hi > s.to) {
            fill(std::min(s.to, hi - 8), hi);
            s.to = hi;
        }
        return out;
    }
};

}  // namespace Platform::Lanes8
#endif
