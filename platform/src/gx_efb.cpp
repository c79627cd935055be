#include "platform/gx_efb.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/gx_raster.h"
#include "platform/os_report.h"

namespace Platform {

namespace {

u32 Ch(u32 c, u32 shift) { return (c >> shift) & 0xFF; }
u32 Rgba(u32 r, u32 g, u32 b, u32 a) { return (r << 24) | (g << 16) | (b << 8) | a; }

// A channel cut to `bits` and widened back by repeating its top bits.
u32 Keep(u32 v, u32 bits) {
    const u32 q = v >> (8 - bits);
    return (q << (8 - bits)) | (q >> (2 * bits - 8));
}

struct Layout {
    u32 width, height, bytes;  // block in texels, bytes of one block
};

bool CopyLayout(u32 format, Layout& layout) {
    switch (format) {
        case GX_TF_RGBA8: case GX_TF_Z24X8: layout = {4, 4, 64}; return true;
        case GX_TF_RGB565: case GX_TF_RGB5A3: case GX_TF_IA8: case GX_TF_Z16: case GX_CTF_RG8: case GX_CTF_GB8:
            layout = {4, 4, 32};
            return true;
        case GX_TF_I8: case GX_TF_IA4: case GX_TF_Z8: case GX_CTF_A8: case GX_CTF_R8: case GX_CTF_G8: case GX_CTF_B8:
            layout = {8, 4, 32};
            return true;
        default: return false;
    }
}

bool IsDepthFormat(u32 format) { return format == GX_TF_Z24X8 || format == GX_TF_Z16 || format == GX_TF_Z8; }

// Writes one texel (colour, or depth for the depth formats) at (x, y) of a block image.
void PutTexel(u8* image, const Layout& layout, u32 blocksPerRow, u32 format, u32 x, u32 y, u32 value) {
    u8* block = image + (u64{y / layout.height} * blocksPerRow + x / layout.width) * layout.bytes;
    const u32 bx = x % layout.width;
    const u32 by = y % layout.height;
    if (layout.bytes == 64) {
        u8* ar = block + by * 8 + bx * 2;
        if (format == GX_TF_Z24X8) {
            ar[0] = 0xFF;
            ar[1] = static_cast<u8>(value >> 16);
            ar[32] = static_cast<u8>(value >> 8);
            ar[33] = static_cast<u8>(value);
        } else {
            ar[0] = static_cast<u8>(Ch(value, 0));
            ar[1] = static_cast<u8>(Ch(value, 24));
            ar[32] = static_cast<u8>(Ch(value, 16));
            ar[33] = static_cast<u8>(Ch(value, 8));
        }
        return;
    }
    if (layout.width == 8) {
        u8 v = 0;
        switch (format) {
            case GX_TF_Z8: v = static_cast<u8>(value >> 16); break;
            case GX_CTF_A8: v = static_cast<u8>(Ch(value, 0)); break;
            case GX_CTF_R8: v = static_cast<u8>(Ch(value, 24)); break;
            case GX_CTF_G8: v = static_cast<u8>(Ch(value, 16)); break;
            case GX_CTF_B8: v = static_cast<u8>(Ch(value, 8)); break;
            // Alpha in the high nibble, intensity in the low one.
            case GX_TF_IA4: v = static_cast<u8>((Ch(value, 0) & 0xF0u) | (GxLuma(value) >> 4)); break;
            default: v = GxLuma(value); break;
        }
        block[by * 8 + bx] = v;
        return;
    }
    u32 v = 0;
    const u32 r = Ch(value, 24), g = Ch(value, 16), b = Ch(value, 8), a = Ch(value, 0);
    switch (format) {
        case GX_TF_RGB565: v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3); break;
        case GX_TF_RGB5A3:
            v = a >= 0xE0 ? 0x8000u | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3) : ((a >> 5) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
            break;
        case GX_TF_IA8: v = (a << 8) | GxLuma(value); break;
        // The depth's top byte in the second byte and the next in the first: read back as IA8 the intensity
        // is the coarse depth and the alpha the fine, as an indirect lookup of depth weighs them.
        case GX_TF_Z16: v = (value & 0xFF00u) | ((value >> 16) & 0xFFu); break;
        case GX_CTF_RG8: v = (r << 8) | g; break;
        case GX_CTF_GB8: v = (g << 8) | b; break;
        default: break;
    }
    block[by * 8 + bx * 2] = static_cast<u8>(v >> 8);
    block[by * 8 + bx * 2 + 1] = static_cast<u8>(v);
}

#if defined(__x86_64__)
// The copies' conversions take eight pixels at a time where the rasterizer's rows do (AVX2, chosen at run
// time: the build assumes only SSE2); each lane does what a lane of the four-pixel loops does.
bool EightLaneCopies() { return GxRasterizer::RowLanes() >= 8; }

// Rows a, b and c eight pixels at a time, each group's two halves of four pixels widened to 16-bit
// channels and weighed by `half` (low pixels first), packed back with saturation: how many it did.
template <typename Half>
[[gnu::target("avx2"), gnu::always_inline]] inline u32 FilterGroups8(const u32* a, const u32* b, const u32* c, u32 count, u32* out, Half half) {
    const __m256i zero = _mm256_setzero_si256();
    u32 i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        const __m256i vc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + i));
        const __m256i low = half(_mm256_unpacklo_epi8(va, zero), _mm256_unpacklo_epi8(vb, zero), _mm256_unpacklo_epi8(vc, zero));
        const __m256i high = half(_mm256_unpackhi_epi8(va, zero), _mm256_unpackhi_epi8(vb, zero), _mm256_unpackhi_epi8(vc, zero));
        // Past 255 the pack saturates, as the minimum at 255 does.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, high));
    }
    return i;
}

// The vertical filter of Source::Row over the first count / 8 groups of eight pixels of rows a, b and c
// (weights as Row packs them): how many pixels it filtered.
[[gnu::target("avx2")]] u32 FilterRows8(const u32* a, const u32* b, const u32* c, u32 count, const std::array<u32, 3>& weights, u32* out) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i weightsAb = _mm256_set1_epi32(static_cast<s32>(weights[0] | (weights[1] << 16)));
    const __m256i weightC = _mm256_set1_epi32(static_cast<s32>(weights[2]));
    const __m256i round = _mm256_set1_epi32(32);
    if (weights[0] <= 127 && weights[1] <= 127 && weights[2] <= 127 && weights[0] + weights[2] <= 128 && u64{weights[0]} * 255 + u64{weights[1]} * 255 + u64{weights[2]} * 255 + 32 <= 0xFFFF) {
        // Weights that fit signed bytes: the rows above and below side by side, byte by byte, take one
        // multiply-add of unsigned bytes by signed ones, as the row itself beside a one does with the
        // rounding; neither half passes 32767, and their sum stays inside 16 bits unsigned.
        const __m256i outerWeights = _mm256_set1_epi16(static_cast<s16>(weights[0] | (weights[2] << 8)));
        const __m256i ownWeights = _mm256_set1_epi16(static_cast<s16>(weights[1] | (32u << 8)));
        const __m256i one = _mm256_set1_epi8(1);
        u32 i = 0;
        for (; i + 8 <= count; i += 8) {
            const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
            const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
            const __m256i vc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + i));
            const auto half = [&](__m256i ac, __m256i b1) __attribute__((target("avx2"), always_inline)) {
                const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(ac, outerWeights), _mm256_maddubs_epi16(b1, ownWeights));
                return _mm256_srli_epi16(sum, 6);
            };
            const __m256i low = half(_mm256_unpacklo_epi8(va, vc), _mm256_unpacklo_epi8(vb, one));
            const __m256i high = half(_mm256_unpackhi_epi8(va, vc), _mm256_unpackhi_epi8(vb, one));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, high));
        }
        return i;
    }
    if (u64{weights[0]} * 255 + u64{weights[1]} * 255 + u64{weights[2]} * 255 + 32 <= 0xFFFF) {
        // Every sum inside 16 bits (a display's weights sum to 64): each channel's three products and the
        // rounding added in its own 16-bit lane, shifted there. The rows above and below weighed alike add
        // first and take one product.
        const __m256i w0 = _mm256_set1_epi16(static_cast<s16>(weights[0])), w1 = _mm256_set1_epi16(static_cast<s16>(weights[1]));
        const __m256i w2 = _mm256_set1_epi16(static_cast<s16>(weights[2])), round16 = _mm256_set1_epi16(32);
        const bool alike = weights[0] == weights[2];
        return FilterGroups8(a, b, c, count, out, [&](__m256i a16, __m256i b16, __m256i c16) __attribute__((target("avx2"), always_inline)) {
            const __m256i outer = alike ? _mm256_mullo_epi16(_mm256_add_epi16(a16, c16), w0)
                                        : _mm256_add_epi16(_mm256_mullo_epi16(a16, w0), _mm256_mullo_epi16(c16, w2));
            return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(outer, _mm256_mullo_epi16(b16, w1)), round16), 6);
        });
    }
    if (weights[0] == weights[2]) {
        // The rows above and below weighed alike (every filter a display uses): their sum once, weighed
        // beside the row's own in one multiply-add (sums to 510 and weights to 765 stay inside 16 bits).
        return FilterGroups8(a, b, c, count, out, [&](__m256i a16, __m256i b16, __m256i c16) __attribute__((target("avx2"), always_inline)) {
            const __m256i ac16 = _mm256_add_epi16(a16, c16);
            const __m256i low = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(ac16, b16), weightsAb), round), 6);
            const __m256i high = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(ac16, b16), weightsAb), round), 6);
            return _mm256_packs_epi32(low, high);
        });
    }
    return FilterGroups8(a, b, c, count, out, [&](__m256i a16, __m256i b16, __m256i c16) __attribute__((target("avx2"), always_inline)) {
        const __m256i low = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a16, b16), weightsAb), _mm256_madd_epi16(_mm256_unpacklo_epi16(c16, zero), weightC)), round), 6);
        const __m256i high = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a16, b16), weightsAb), _mm256_madd_epi16(_mm256_unpackhi_epi16(c16, zero), weightC)), round), 6);
        return _mm256_packs_epi32(low, high);
    });
}
#endif

// The source pixel at (x, y) of the rectangle whose rows run from `top` to `bottom` (exclusive), through
// the vertical filter when it is on.
class Source {
public:
    Source(const GxEfb& efb, const GxState& state, bool depth, u32 top, u32 bottom)
        : mEfb(efb), mDepth(depth), mTop(static_cast<s32>(top)), mBottom(static_cast<s32>(bottom)), mClamp(state.copyClamp) {
        mFilter = state.copyFilterVF != 0 && !depth;
        if (mFilter) {
            mWeights = {static_cast<u32>(state.vfilter[0]) + state.vfilter[1],
                        static_cast<u32>(state.vfilter[2]) + state.vfilter[3] + state.vfilter[4],
                        static_cast<u32>(state.vfilter[5]) + state.vfilter[6]};
        }
    }
    // The frame-buffer rows Row and At read for row y: the row above, y, and the row below.
    void Reads(s32 y, s32 rows[3]) const {
        s32 above = y, below = y;
        if (mFilter) {
            above = y - 1;
            below = y + 1;
            if ((mClamp & GX_CLAMP_TOP) != 0 && above < mTop) above = mTop;
            if ((mClamp & GX_CLAMP_BOTTOM) != 0 && below >= mBottom) below = mBottom - 1;
        }
        const s32 last = static_cast<s32>(kEfbHeight) - 1;
        rows[0] = std::clamp(above, 0, last);
        rows[1] = std::clamp(y, 0, last);
        rows[2] = std::clamp(below, 0, last);
    }
    // Pixels [x, x + count) of row y, as Row gives them: the frame buffer's own where they are its pixels
    // as they stand (inside it, unfiltered), else Row's into `out`.
    const u32* RowAt(s32 x, s32 y, u32 count, u32* out) const {
        if (!mFilter && x >= 0 && static_cast<u64>(x) + count <= kEfbWidth) {
            const u32* data = mDepth ? mEfb.DepthData() : mEfb.ColourData();
            return data + static_cast<size_t>(std::clamp<s32>(y, 0, kEfbHeight - 1)) * kEfbWidth + static_cast<size_t>(x);
        }
        Row(x, y, count, out);
        return out;
    }
    // Pixels [x, x + count) of row y, as At gives them, into `out`.
    void Row(s32 x, s32 y, u32 count, u32* out) const {
        const bool inside = x >= 0 && static_cast<u64>(x) + count <= kEfbWidth;
        if (!inside) {
            for (u32 i = 0; i < count; ++i) out[i] = At(x + static_cast<s32>(i), y);
            return;
        }
        const auto row = [this, x](s32 r) {
            r = std::clamp<s32>(r, 0, kEfbHeight - 1);
            const u32* data = mDepth ? mEfb.DepthData() : mEfb.ColourData();
            return data + static_cast<size_t>(r) * kEfbWidth + static_cast<size_t>(x);
        };
        if (mDepth || !mFilter) {
            std::copy_n(row(y), count, out);
            return;
        }
        s32 above = y - 1, below = y + 1;
        if ((mClamp & GX_CLAMP_TOP) != 0 && above < mTop) above = mTop;
        if ((mClamp & GX_CLAMP_BOTTOM) != 0 && below >= mBottom) below = mBottom - 1;
        const u32* rows[3] = {row(above), row(y), row(below)};
        u32 i = 0;
#if defined(__x86_64__)
        if (EightLaneCopies()) i = FilterRows8(rows[0], rows[1], rows[2], count, mWeights, out);
#endif
#if defined(__SSE2__)
        {
            // Four pixels at a time, each channel's three products summed in 32 bits: the rows above and
            // in pairwise (channels and weights fit 16 bits), the row below beside zero.
            const __m128i zero = _mm_setzero_si128();
            const __m128i weightsAb = _mm_set1_epi32(static_cast<s32>(mWeights[0] | (mWeights[1] << 16)));
            const __m128i weightC = _mm_set1_epi32(static_cast<s32>(mWeights[2]));
            const __m128i round = _mm_set1_epi32(32);
            const auto sums = [&](__m128i a16, __m128i b16, __m128i c16, bool high) {
                const __m128i ab = high ? _mm_unpackhi_epi16(a16, b16) : _mm_unpacklo_epi16(a16, b16);
                const __m128i c0 = high ? _mm_unpackhi_epi16(c16, zero) : _mm_unpacklo_epi16(c16, zero);
                const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(ab, weightsAb), _mm_madd_epi16(c0, weightC)), round);
                return _mm_srli_epi32(sum, 6);
            };
            for (; i + 4 <= count; i += 4) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[0] + i));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[1] + i));
                const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2] + i));
                const __m128i aLow = _mm_unpacklo_epi8(a, zero), bLow = _mm_unpacklo_epi8(b, zero), cLow = _mm_unpacklo_epi8(c, zero);
                const __m128i aHigh = _mm_unpackhi_epi8(a, zero), bHigh = _mm_unpackhi_epi8(b, zero), cHigh = _mm_unpackhi_epi8(c, zero);
                // At most (255 x 441 + 32) / 64: packed signed, then to bytes with the minimum at 255.
                const __m128i low = _mm_packs_epi32(sums(aLow, bLow, cLow, false), sums(aLow, bLow, cLow, true));
                const __m128i high = _mm_packs_epi32(sums(aHigh, bHigh, cHigh, false), sums(aHigh, bHigh, cHigh, true));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
            }
        }
#endif
        // Pictures are mostly runs of one colour: a column equal to the one before filters the same.
        u32 lastA = 0, lastB = 0, lastC = 0, lastOut = 0;
        bool haveLast = false;
        for (; i < count; ++i) {
            const u32 a = rows[0][i], b = rows[1][i], c = rows[2][i];
            if (haveLast && a == lastA && b == lastB && c == lastC) {
                out[i] = lastOut;
                continue;
            }
            u32 v = 0;
            for (u32 shift = 0; shift < 32; shift += 8) {
                const u32 sum = Ch(a, shift) * mWeights[0] + Ch(b, shift) * mWeights[1] + Ch(c, shift) * mWeights[2];
                v |= std::min(255u, (sum + 32) >> 6) << shift;
            }
            out[i] = v;
            lastA = a, lastB = b, lastC = c, lastOut = v;
            haveLast = true;
        }
    }
    u32 At(s32 x, s32 y) const {
        if (mDepth) return mEfb.ReadDepth(x, y);
        if (!mFilter) return mEfb.ReadColour(x, y);
        s32 above = y - 1, below = y + 1;
        if ((mClamp & GX_CLAMP_TOP) != 0 && above < mTop) above = mTop;
        if ((mClamp & GX_CLAMP_BOTTOM) != 0 && below >= mBottom) below = mBottom - 1;
        const u32 rows[3] = {mEfb.ReadColour(x, above), mEfb.ReadColour(x, y), mEfb.ReadColour(x, below)};
        u32 out = 0;
        for (u32 shift = 0; shift < 32; shift += 8) {
            u32 sum = 0;
            for (u32 i = 0; i < 3; ++i) sum += Ch(rows[i], shift) * mWeights[i];
            out |= std::min(255u, (sum + 32) >> 6) << shift;
        }
        return out;
    }

private:
    const GxEfb& mEfb;
    bool mDepth;
    s32 mTop, mBottom;
    u32 mClamp;
    bool mFilter = false;
    std::array<u32, 3> mWeights{};
};

// (a + b + c + d + 2) / 4 per channel, two channels at a time in 16-bit lanes (a lane's sum stays below 1024).
u32 Average4(u32 a, u32 b, u32 c, u32 d) {
    constexpr u32 kLanes = 0x00FF00FFu;
    const u32 lo = (((a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes) + 0x00020002u) >> 2) & kLanes;
    const u32 hi = ((((a >> 8) & kLanes) + ((b >> 8) & kLanes) + ((c >> 8) & kLanes) + ((d >> 8) & kLanes) + 0x00020002u) >> 2) & kLanes;
    return lo | (hi << 8);
}

#if defined(__SSE2__)
// Average4 of four texels at once: texel i of the pixels 2i and 2i + 1 of both rows.
__m128i Average4x4(const u32* top, const u32* bottom) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sums[2];
    for (u32 half = 0; half < 2; ++half) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 4 * half));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 4 * half));
        // Pixels 0 and 1, then 2 and 3, each as four 16-bit channels, the two rows added.
        const __m128i first = _mm_add_epi16(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i second = _mm_add_epi16(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero));
        const __m128i pairs = _mm_add_epi16(_mm_unpacklo_epi64(first, second), _mm_unpackhi_epi64(first, second));
        sums[half] = _mm_srli_epi16(_mm_add_epi16(pairs, _mm_set1_epi16(2)), 2);
    }
    return _mm_packus_epi16(sums[0], sums[1]);
}
#endif

u32 AverageDepth(u32 a, u32 b, u32 c, u32 d) { return (a + b + c + d + 2) / 4; }

#if defined(__x86_64__)
// Four texels of a box filter, from their eight pixels at `top` and at `bottom`, as 16-bit channels in
// the order `pairs` lays each pixel pair's channels side by side (a texel's pixels are bytes 0-3 and
// 4-7, A, B, G, R each, of a 128-bit half): both pixels of a channel summed by one multiply-add, the sum of
// four rounded as Average4 rounds it.
[[gnu::target("avx2")]] inline __m256i BoxSums8(const u32* top, const u32* bottom, __m256i pairs) {
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i t = _mm256_maddubs_epi16(_mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(top)), pairs), ones);
    const __m256i b = _mm256_maddubs_epi16(_mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom)), pairs), ones);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(t, b), _mm256_set1_epi16(2)), 2);
}

// Average4 of eight texels at once (AVX2): texel i of the pixels 2i and 2i + 1 of both rows, each texel's
// channels in place, the halves' texels (0, 1, 4, 5 and 2, 3, 6, 7 as packed) put back in order.
[[gnu::target("avx2")]] inline __m256i Average8x8(const u32* top, const u32* bottom) {
    const __m256i pairs = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(BoxSums8(top, bottom, pairs), BoxSums8(top + 8, bottom + 8, pairs)), _MM_SHUFFLE(3, 1, 2, 0));
}

// The low 32-bit word of each 128-bit half, side by side, as eight bytes at `to`.
[[gnu::target("avx2"), gnu::always_inline]] inline void StoreLowWords(__m256i v, u8* to) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

// One channel a texel (A8, R8, G8, B8: the byte at `shift`) of a row's first outW / 8 groups of eight texels
// into their block row, each the channel of its pixel or of its box's Average4. Returns the texels written.
[[gnu::target("avx2")]] u32 ChannelRow8(const u32* above, const u32* below, bool box, u32 shift, u32 outW, u8* blockRow) {
    const __m128i count = _mm_cvtsi32_si128(static_cast<s32>(shift));
    const __m256i lowBytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12, -1, -1, -1, -1, -1, -1,
                                              -1, -1, -1, -1, -1, -1);
    u32 x = 0;
    for (; x + 8 <= outW; x += 8) {
        const __m256i p = box ? Average8x8(above + 2 * x, below + 2 * x) : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + x));
        const __m256i packed = _mm256_shuffle_epi8(_mm256_srl_epi32(p, count), lowBytes);
        StoreLowWords(packed, blockRow + (x / 8) * 32);
    }
    return x;
}

// The Z16 copy of a row's first outW / 8 groups of eight texels into their block row: each texel the
// depth's middle byte then its top byte, of its pixel or of its box's AverageDepth. Returns the texels
// written.
[[gnu::target("avx2")]] u32 DepthRow8(const u32* above, const u32* below, bool box, u32 outW, u8* blockRow) {
    // Bytes 1 and 2 of each depth, four texels to each 128-bit half (one block's row).
    const __m256i middleTop = _mm256_setr_epi8(1, 2, 5, 6, 9, 10, 13, 14, -1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 5, 6, 9, 10, 13, 14, -1, -1, -1,
                                               -1, -1, -1, -1, -1);
    u32 x = 0;
    for (; x + 8 <= outW; x += 8) {
        __m256i z;
        if (box) {
            // Each pair of columns of both rows summed (under 2^26), in order, then rounded down by four.
            const __m256i first = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + 2 * x)),
                                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + 2 * x)));
            const __m256i second = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + 2 * x + 8)),
                                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + 2 * x + 8)));
            const __m256i sums = _mm256_permute4x64_epi64(_mm256_hadd_epi32(first, second), _MM_SHUFFLE(3, 1, 2, 0));
            z = _mm256_srli_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(2)), 2);
        } else {
            z = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + x));
        }
        const __m256i bytes = _mm256_shuffle_epi8(z, middleTop);
        u8* block = blockRow + (x / 4) * 32;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(block), _mm256_castsi256_si128(bytes));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(block + 32), _mm256_extracti128_si256(bytes, 1));
    }
    return x;
}

// Eight texels of a box-filtered RGBA8 copy's row (their 16 pixels of `top` and of `bottom`), each 128-bit
// half one block's row of four: their (A, R) pairs, then their (G, B) pairs.
[[gnu::target("avx2")]] inline __m256i BoxBlockRows8(const u32* top, const u32* bottom) {
    // A, R of both texels of a half, then G, B of both.
    const __m256i pairs = _mm256_setr_epi8(0, 4, 3, 7, 8, 12, 11, 15, 2, 6, 1, 5, 10, 14, 9, 13, 0, 4, 3, 7, 8, 12, 11, 15, 2, 6, 1, 5, 10, 14, 9,
                                           13);
    // Texels 0 and 1, 4 and 5 in the low half, 2 and 3, 6 and 7 in the high one, four bytes of pairs each.
    const __m256i packed = _mm256_packus_epi16(BoxSums8(top, bottom, pairs), BoxSums8(top + 8, bottom + 8, pairs));
    return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// 32 bytes stored at `at`, or with `Differing` only where they differ from what it holds.
template <bool Differing>
[[gnu::target("avx2"), gnu::always_inline]] inline void Put32(u8* at, __m256i v) {
    if (Differing && _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), v)) == -1) return;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v);
}

// The RGBA8 copy of a block row's four rows (`rows`: each output row's source row, and with the box
// filter the one below it after it) over its first outW / 4 blocks, each block written whole: per row,
// the four texels' (A, R) pairs to the block's first half and their (G, B) pairs to its second, as the
// four-texel loop places them; with `Differing`, only the 32-byte pieces that differ from what the
// image holds. Returns the texels written of each row.
template <bool Differing>
[[gnu::target("avx2")]] u32 Rgba8BlockRow(const u32* const* rows, bool box, u32 outW, u8* blockRow) {
    // A texel's bytes in memory are A, B, G, R: A and R, then G and B, of each texel in a 128-bit half.
    const __m256i order = _mm256_setr_epi8(0, 3, 4, 7, 8, 11, 12, 15, 2, 1, 6, 5, 10, 9, 14, 13, 0, 3, 4, 7, 8, 11, 12, 15, 2, 1, 6, 5, 10, 9, 14, 13);
    const auto texels = [&](u32 row, u32 x) {
        return box ? Average4x4(rows[2 * row] + 2 * x, rows[2 * row + 1] + 2 * x) : _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[row] + x));
    };
    u32 x = 0;
    for (; x + 8 <= outW; x += 8) {
        // Two blocks: each row's (A, R) then (G, B) of the first block's four texels, then of the second's.
        __m256i r[4];
        for (u32 row = 0; row < 4; ++row) {
            r[row] = box ? BoxBlockRows8(rows[2 * row] + 2 * x, rows[2 * row + 1] + 2 * x)
                         : _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[row] + x)), order);
        }
        // Rows 0 and 1 side by side, then 2 and 3: a block's quarters in each half, each half of a block
        // then put together for one 32-byte store.
        const __m256i ar01 = _mm256_unpacklo_epi64(r[0], r[1]), gb01 = _mm256_unpackhi_epi64(r[0], r[1]);
        const __m256i ar23 = _mm256_unpacklo_epi64(r[2], r[3]), gb23 = _mm256_unpackhi_epi64(r[2], r[3]);
        u8* block = blockRow + (x / 4) * 64;
        Put32<Differing>(block, _mm256_permute2x128_si256(ar01, ar23, 0x20));
        Put32<Differing>(block + 32, _mm256_permute2x128_si256(gb01, gb23, 0x20));
        Put32<Differing>(block + 64, _mm256_permute2x128_si256(ar01, ar23, 0x31));
        Put32<Differing>(block + 96, _mm256_permute2x128_si256(gb01, gb23, 0x31));
    }
    for (; x + 4 <= outW; x += 4) {
        // Rows 0 and 1, then 2 and 3: (A, R) of both, then (G, B) of both.
        const __m256i first = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(_mm256_setr_m128i(texels(0, x), texels(1, x)), order), _MM_SHUFFLE(3, 1, 2, 0));
        const __m256i second = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(_mm256_setr_m128i(texels(2, x), texels(3, x)), order), _MM_SHUFFLE(3, 1, 2, 0));
        u8* block = blockRow + (x / 4) * 64;
        Put32<Differing>(block, _mm256_permute2x128_si256(first, second, 0x20));
        Put32<Differing>(block + 32, _mm256_permute2x128_si256(first, second, 0x31));
    }
    return x;
}

// The intensity copies (I8, and IA4 with alpha's top nibble above it) of a row's first outW / 8 groups of
// eight texels into their block row, each texel GxLuma of its pixel or of its box's Average4: red beside
// green and green beside blue weighed in pairs (38470 as 19235 twice), as the display copy's Luma8.
// Returns the texels written.
[[gnu::target("avx2")]] u32 IntensityRow8(const u32* above, const u32* below, bool box, bool alpha, u32 outW, u8* blockRow) {
    const __m256i redGreen = _mm256_set1_epi32(static_cast<s32>((19235u << 16) | 19595u));
    const __m256i greenBlue = _mm256_set1_epi32(static_cast<s32>((7471u << 16) | 19235u));
    const __m256i high = _mm256_set1_epi32(0x00FF0000), low = _mm256_set1_epi32(0xFF);
    // Each 32-bit lane's low byte, the two halves' four side by side.
    const __m256i lowBytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12, -1, -1, -1, -1, -1, -1,
                                              -1, -1, -1, -1, -1, -1);
    u32 x = 0;
    for (; x + 8 <= outW; x += 8) {
        const __m256i p = box ? Average8x8(above + 2 * x, below + 2 * x) : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + x));
        const __m256i rg = _mm256_or_si256(_mm256_srli_epi32(p, 24), _mm256_and_si256(p, high));
        const __m256i gb = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(p, 16), low), _mm256_and_si256(_mm256_slli_epi32(p, 8), high));
        const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(rg, redGreen), _mm256_madd_epi16(gb, greenBlue)), _mm256_set1_epi32(32768));
        __m256i v = _mm256_srli_epi32(sum, 16);
        if (alpha) v = _mm256_or_si256(_mm256_and_si256(p, _mm256_set1_epi32(0xF0)), _mm256_srli_epi32(v, 4));
        const __m256i packed = _mm256_shuffle_epi8(v, lowBytes);
        StoreLowWords(packed, blockRow + (x / 8) * 32);
    }
    return x;
}
#endif

void ClearSource(GxEfb& efb, const GxState& state, const u16 rect[4]) {
    const u32 c = state.copyClearColour;
    efb.Clear(rect[0], rect[1], rect[2], rect[3], c, state.copyClearZ & 0xFFFFFF);
}

const u8* Gamma(u32 gamma) {
    static const auto tables = [] {
        std::array<std::array<u8, 256>, 3> t{};
        const double exponents[3] = {1.0, 1.0 / 1.7, 1.0 / 2.2};
        for (u32 g = 0; g < 3; ++g) {
            for (u32 v = 0; v < 256; ++v) t[g][v] = static_cast<u8>(std::lround(255.0 * std::pow(v / 255.0, exponents[g])));
        }
        return t;
    }();
    return tables[gamma < 3 ? gamma : 0].data();
}

}  // namespace

GxEfb::GxEfb() : mColour(kEfbWidth * kEfbHeight, 0x000000FF), mDepth(kEfbWidth * kEfbHeight, 0xFFFFFF), mColourAt(mColour.data()), mDepthAt(mDepth.data()) {}

void GxEfb::WriteColour(u32 x, u32 y, u32 rgba) {
    if (x >= kEfbWidth || y >= kEfbHeight) return;
    mColourAt[y * kEfbWidth + x] = Quantise(rgba);
}

u32 GxEfb::QuantiseReduced(u32 rgba) const {
    const u32 r = Ch(rgba, 24), g = Ch(rgba, 16), b = Ch(rgba, 8), a = Ch(rgba, 0);
    if (mFormat == GX_PF_RGBA6_Z24) return Rgba(Keep(r, 6), Keep(g, 6), Keep(b, 6), Keep(a, 6));
    return Rgba(Keep(r, 5), Keep(g, 6), Keep(b, 5), 0xFF);
}

u32 GxEfb::ReadColour(s32 x, s32 y) const {
    x = std::clamp<s32>(x, 0, kEfbWidth - 1);
    y = std::clamp<s32>(y, 0, kEfbHeight - 1);
    return mColourAt[static_cast<u32>(y) * kEfbWidth + static_cast<u32>(x)];
}

void GxEfb::WriteDepth(u32 x, u32 y, u32 z) {
    if (x < kEfbWidth && y < kEfbHeight) mDepthAt[y * kEfbWidth + x] = z & 0xFFFFFF;
}

u32 GxEfb::ReadDepth(s32 x, s32 y) const {
    x = std::clamp<s32>(x, 0, kEfbWidth - 1);
    y = std::clamp<s32>(y, 0, kEfbHeight - 1);
    return mDepthAt[static_cast<u32>(y) * kEfbWidth + static_cast<u32>(x)];
}

#if defined(__x86_64__)
namespace {

// At least eight values: eight a store, aligned from the first boundary of 32 bytes on, the first and
// last eight stored where they lie (over stores of the same value). On this host's processors it beats
// the string store and the plain loop on a row's length and less (a one-colour span's row).
[[gnu::target("avx2")]] void FillRow8(u32* at, size_t count, u32 value) {
    const __m256i v = _mm256_set1_epi32(static_cast<s32>(value));
    u32* const end = at + count;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v);
    u32* p = reinterpret_cast<u32*>((reinterpret_cast<uintptr_t>(at) + 32) & ~uintptr_t{31});
    for (; p + 32 <= end; p += 32) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
        _mm256_store_si256(reinterpret_cast<__m256i*>(p + 8), v);
        _mm256_store_si256(reinterpret_cast<__m256i*>(p + 16), v);
        _mm256_store_si256(reinterpret_cast<__m256i*>(p + 24), v);
    }
    for (; p + 8 <= end; p += 8) _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(end - 8), v);
}

}  // namespace
#endif

// A long fill (runs of whole rows) takes the string store, which on this host's processors writes whole
// cache lines without reading them first. The sanitizers see only the other stores.
void GxEfb::FillRow(u32* at, size_t count, u32 value) {
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    if (count >= 4 * kEfbWidth) {
        asm volatile("rep stosl" : "+D"(at), "+c"(count) : "a"(value) : "memory");
        return;
    }
#endif
#if defined(__x86_64__)
    if (count >= 8 && EightLaneCopies()) {
        FillRow8(at, count, value);
        return;
    }
#endif
    std::fill_n(at, count, value);
}

namespace {

#if defined(__x86_64__)
// Eight values from `at` take `value` unless all of them hold it already.
[[gnu::target("avx2")]] inline void ClearGroup8(u32* at, __m256i value) {
    const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(now, value)) != -1) _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), value);
}

// FillRow for the rows a clearing copy has just read (at least 16 values): a cache line that holds the
// value already is only read again. Most of what the frame's clearing copies clear holds their clear
// colour still (a bloom's dark parts), and the lines are in this core's cache: a write would make them
// its own to write back later.
[[gnu::target("avx2")]] void ClearRow8(u32* at, size_t count, u32 value) {
    const __m256i v = _mm256_set1_epi32(static_cast<s32>(value));
    u32* const end = at + count;
    // To the first line's start (under 16 values) by one or two groups, then whole lines, then what is left
    // of the last by one or two groups, over values already seen where they overlap.
    u32* p = reinterpret_cast<u32*>((reinterpret_cast<uintptr_t>(at) + 63) & ~uintptr_t{63});
    ClearGroup8(at, v);
    if (p - at > 8) ClearGroup8(p - 8, v);
    for (; p + 16 <= end; p += 16) {
        const __m256i first = _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i second = _mm256_load_si256(reinterpret_cast<const __m256i*>(p + 8));
        if (_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi32(first, v), _mm256_cmpeq_epi32(second, v))) != -1) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
            _mm256_store_si256(reinterpret_cast<__m256i*>(p + 8), v);
        }
    }
    if (p + 8 <= end) ClearGroup8(p, v);
    ClearGroup8(end - 8, v);
}
#endif

// FillRow, or with `read` (rows just read) ClearRow8.
void ClearRow(u32* at, size_t count, u32 value, bool read) {
#if defined(__x86_64__)
    if (read && count >= 16 && EightLaneCopies()) {
        ClearRow8(at, count, value);
        return;
    }
#endif
    GxEfb::FillRow(at, count, value);
}

// Rows [top, bottom) that `bands` owns, by runs of neighbouring bands: run(first, end) for each, its rows.
template <typename Run>
void OwnedRowRuns(GxBands bands, u32 top, u32 bottom, Run run) {
    for (u32 band = top / kEfbBandRows; band * kEfbBandRows < bottom;) {
        if (!bands.Owns(band)) {
            ++band;
            continue;
        }
        u32 end = band + 1;
        while (end * kEfbBandRows < bottom && bands.Owns(end)) ++end;
        run(std::max(top, band * kEfbBandRows), std::min(bottom, end * kEfbBandRows));
        band = end;
    }
}

// Rows [top, bottom) of columns [left, right) of one plane (inside the buffer), those of `bands` alone;
// `read`: rows just read, in this core's cache.
void FillPlane(u32* plane, u32 left, u32 right, u32 top, u32 bottom, u32 value, GxBands bands, bool read = false) {
    if (left == 0 && right == kEfbWidth) {
        // Rows of the whole width lie one after the other: each run of them in owned bands is one fill.
        OwnedRowRuns(bands, top, bottom, [&](u32 from, u32 to) { ClearRow(plane + from * kEfbWidth, size_t{to - from} * kEfbWidth, value, read); });
        return;
    }
    for (u32 y = top; y < bottom; ++y) {
        if (bands.Owns(y / kEfbBandRows)) ClearRow(plane + y * kEfbWidth + left, right - left, value, read);
    }
}

}  // namespace

void GxEfb::Clear(u32 left, u32 top, u32 width, u32 height, u32 rgba, u32 z, GxBands bands) {
    const u32 right = std::min<u64>(kEfbWidth, u64{left} + width);
    const u32 bottom = std::min<u64>(kEfbHeight, u64{top} + height);
    if (left >= right) return;
    FillPlane(mColourAt, left, right, top, bottom, Quantise(rgba), bands);
    FillPlane(mDepthAt, left, right, top, bottom, z & 0xFFFFFF, bands);
}

u8 GxLuma(u32 rgba) { return static_cast<u8>((19595 * Ch(rgba, 24) + 38470 * Ch(rgba, 16) + 7471 * Ch(rgba, 8) + 32768) >> 16); }

void GxRgbToYuvPair(u32 left, u32 right, u8 out[4]) {
    const s32 r = static_cast<s32>(Ch(left, 24) + Ch(right, 24));
    const s32 g = static_cast<s32>(Ch(left, 16) + Ch(right, 16));
    const s32 b = static_cast<s32>(Ch(left, 8) + Ch(right, 8));
    // Sums of two pixels, so the weights are halved (0.5 x 65536 = 32768).
    const s32 u = 128 + ((-5529 * r - 10855 * g + 16384 * b + 32768) >> 16);
    const s32 v = 128 + ((16384 * r - 13720 * g - 2664 * b + 32768) >> 16);
    out[0] = GxLuma(left);
    out[1] = static_cast<u8>(std::clamp(u, 0, 255));
    out[2] = GxLuma(right);
    out[3] = static_cast<u8>(std::clamp(v, 0, 255));
}

namespace {

// Both pixels of a pair share its U and V: their terms are worked out once a pair.
inline void YuvPairToRgb(const u8* pair, bool hasV, u32 pixels, u8* out) {
    const s32 u = pair[1] - 128;
    const s32 v = hasV ? pair[3] - 128 : 0;
    // Fixed point of 1.402, 0.344136, 0.714136 and 1.772 over 65536.
    const s32 red = (91881 * v + 32768) >> 16;
    const s32 green = (22554 * u + 46802 * v + 32768) >> 16;
    const s32 blue = (116130 * u + 32768) >> 16;
    for (u32 i = 0; i < pixels; ++i) {
        const s32 luma = pair[2 * i];
        out[3 * i] = static_cast<u8>(std::clamp(luma + red, 0, 255));
        out[3 * i + 1] = static_cast<u8>(std::clamp(luma - green, 0, 255));
        out[3 * i + 2] = static_cast<u8>(std::clamp(luma + blue, 0, 255));
    }
}

}  // namespace

#if defined(__SSE2__)
namespace {

// Eight pixels as four GxRgbToYuvPair pairs, into 16 bytes. Weights past 16 bits go through madd as two
// halves (38470 g as 19235 g twice) or as shifts (16384 x).
inline void RgbToYuv8(const u32* pixels, u8* out) {
    const __m128i lowPixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    const __m128i highPixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4));
    const __m128i byte = _mm_set1_epi32(0xFF);
    const auto channel = [&](int shift) {
        const __m128i count = _mm_cvtsi32_si128(shift);
        return _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(lowPixels, count), byte), _mm_and_si128(_mm_srl_epi32(highPixels, count), byte));
    };
    const __m128i r = channel(24), g = channel(16), b = channel(8);  // pixels 0-7 in 16-bit lanes
    const auto pairOf = [](s16 first, s16 second) {
        return _mm_set1_epi32(static_cast<s32>((static_cast<u32>(static_cast<u16>(second)) << 16) | static_cast<u16>(first)));
    };
    const __m128i round = _mm_set1_epi32(32768);
    const __m128i rgWeights = pairOf(19595, 19235), gbWeights = pairOf(19235, 7471);
    const auto luma = [&](__m128i rg, __m128i gb) {
        return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(rg, rgWeights), _mm_madd_epi16(gb, gbWeights)), round), 16);
    };
    const __m128i y16 = _mm_packs_epi32(luma(_mm_unpacklo_epi16(r, g), _mm_unpacklo_epi16(g, b)), luma(_mm_unpackhi_epi16(r, g), _mm_unpackhi_epi16(g, b)));
    // Each pair's sums (under 511) in 32-bit lanes, then U and V from them.
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i rs = _mm_madd_epi16(r, ones), gs = _mm_madd_epi16(g, ones), bs = _mm_madd_epi16(b, ones);
    const __m128i centre = _mm_set1_epi32(128);
    const __m128i u = _mm_add_epi32(
        _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_or_si128(rs, _mm_slli_epi32(gs, 16)), pairOf(-5529, -10855)), _mm_slli_epi32(bs, 14)), round), 16),
        centre);
    const __m128i v = _mm_add_epi32(
        _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_or_si128(gs, _mm_slli_epi32(bs, 16)), pairOf(-13720, -2664)), _mm_slli_epi32(rs, 14)), round), 16),
        centre);
    const __m128i uv = _mm_packs_epi32(u, v);                              // u0-u3 v0-v3
    const __m128i chroma = _mm_unpacklo_epi16(uv, _mm_srli_si128(uv, 8));  // u0 v0 u1 v1 ...
    // The bytes clamp U and V to 0-255 (Y stays inside).
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(_mm_packus_epi16(y16, zero), _mm_packus_epi16(chroma, zero)));
}

#if defined(__x86_64__)
// RgbToYuv8's pieces in each 128-bit half: a channel of pixels in 16-bit lanes, a pair of weights in each
// 32-bit lane, and luma from red and green, green and blue pairs.
// The byte `at` (3 red, 2 green, 1 blue) of sixteen pixels in 16-bit lanes, picked inside each half:
// the low register's four pixels of that half in lanes 0-3, the high one's in lanes 4-7.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Channel16(__m256i first, __m256i second, s8 at) {
    const s8 z = -1, a0 = at, a1 = static_cast<s8>(at + 4), a2 = static_cast<s8>(at + 8), a3 = static_cast<s8>(at + 12);
    const __m256i low = _mm256_setr_epi8(a0, z, a1, z, a2, z, a3, z, z, z, z, z, z, z, z, z, a0, z, a1, z, a2, z, a3, z, z, z, z, z, z, z, z, z);
    const __m256i high = _mm256_setr_epi8(z, z, z, z, z, z, z, z, a0, z, a1, z, a2, z, a3, z, z, z, z, z, z, z, z, z, a0, z, a1, z, a2, z, a3, z);
    return _mm256_or_si256(_mm256_shuffle_epi8(first, low), _mm256_shuffle_epi8(second, high));
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i WeightPair8(s16 first, s16 second) {
    return _mm256_set1_epi32(static_cast<s32>((static_cast<u32>(static_cast<u16>(second)) << 16) | static_cast<u16>(first)));
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Luma8(__m256i rg, __m256i gb) {
    const __m256i sums = _mm256_add_epi32(_mm256_madd_epi16(rg, WeightPair8(19595, 19235)), _mm256_madd_epi16(gb, WeightPair8(19235, 7471)));
    return _mm256_srli_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(32768)), 16);
}

// Sixteen pixels as RgbToYuv8 converts each eight, into 32 bytes: each 128-bit half of a register does
// one call's work (pixels 0-3 and 8-11 in the first register, 4-7 and 12-15 in the second).
[[gnu::target("avx2")]] void RgbToYuv16(const u32* pixels, u8* out) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 8));
    const __m256i lowPixels = _mm256_permute2x128_si256(first, second, 0x20);
    const __m256i highPixels = _mm256_permute2x128_si256(first, second, 0x31);
    const __m256i r = Channel16(lowPixels, highPixels, 3), g = Channel16(lowPixels, highPixels, 2), b = Channel16(lowPixels, highPixels, 1);
    const __m256i round = _mm256_set1_epi32(32768);
    const __m256i y16 = _mm256_packs_epi32(Luma8(_mm256_unpacklo_epi16(r, g), _mm256_unpacklo_epi16(g, b)),
                                           Luma8(_mm256_unpackhi_epi16(r, g), _mm256_unpackhi_epi16(g, b)));
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i rs = _mm256_madd_epi16(r, ones), gs = _mm256_madd_epi16(g, ones), bs = _mm256_madd_epi16(b, ones);
    const __m256i centre = _mm256_set1_epi32(128);
    const __m256i u = _mm256_add_epi32(
        _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_or_si256(rs, _mm256_slli_epi32(gs, 16)), WeightPair8(-5529, -10855)), _mm256_slli_epi32(bs, 14)), round),
            16),
        centre);
    const __m256i v = _mm256_add_epi32(
        _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_or_si256(gs, _mm256_slli_epi32(bs, 16)), WeightPair8(-13720, -2664)), _mm256_slli_epi32(rs, 14)), round),
            16),
        centre);
    const __m256i uv = _mm256_packs_epi32(u, v);
    const __m256i chroma = _mm256_unpacklo_epi16(uv, _mm256_srli_si256(uv, 8));
    const __m256i zero = _mm256_setzero_si256();
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_unpacklo_epi8(_mm256_packus_epi16(y16, zero), _mm256_packus_epi16(chroma, zero)));
}
#endif

// Eight pixels (four pairs, 16 bytes Y0 U Y1 V ...) as YuvPairToRgb gives them, into 24 bytes of RGB. The
// weights past 16 bits are split into whole multiples of 65536, which move no rounding: 91881 v is
// 65536 v + 26345 v, 116130 u is 131072 u - 14942 u, 46802 v is 65536 v - 18734 v.
inline void XfbToRgb8(const u8* pairs, u8* out) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs));
    const __m128i luma = _mm_and_si128(bytes, _mm_set1_epi16(0xFF));
    // Each pair's (U - 128, V - 128) as two signed 16-bit halves of a 32-bit lane.
    const __m128i chroma = _mm_sub_epi16(_mm_srli_epi16(bytes, 8), _mm_set1_epi16(128));
    const __m128i vWhole = _mm_and_si128(chroma, _mm_set1_epi32(static_cast<s32>(0xFFFF0000u)));  // 65536 v
    const __m128i uTwice = _mm_slli_epi32(chroma, 17);                                            // 131072 u
    const __m128i round = _mm_set1_epi32(32768);
    const auto term = [&](s16 wu, s16 wv, __m128i whole) {
        const __m128i weights = _mm_set1_epi32(static_cast<s32>((static_cast<u32>(static_cast<u16>(wv)) << 16) | static_cast<u16>(wu)));
        return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(chroma, weights), whole), round), 16);
    };
    const __m128i redGreen = _mm_packs_epi32(term(0, 26345, vWhole), term(22554, -18734, vWhole));  // r0-r3 g0-g3
    const __m128i blue = _mm_packs_epi32(term(-14942, 0, uTwice), _mm_setzero_si128());
    // Both pixels of a pair take its terms.
    const __m128i red16 = _mm_unpacklo_epi16(redGreen, redGreen), green16 = _mm_unpackhi_epi16(redGreen, redGreen);
    const __m128i blue16 = _mm_unpacklo_epi16(blue, blue);
    const __m128i zero = _mm_setzero_si128();
    const __m128i r = _mm_packus_epi16(_mm_add_epi16(luma, red16), zero);
    const __m128i g = _mm_packus_epi16(_mm_sub_epi16(luma, green16), zero);
    const __m128i b = _mm_packus_epi16(_mm_add_epi16(luma, blue16), zero);
    // R G B 0 per pixel, then each 64-bit lane's two pixels closed up to six bytes, then the four lanes'.
    const __m128i rg = _mm_unpacklo_epi8(r, g), b0 = _mm_unpacklo_epi8(b, zero);
    const auto pack12 = [](__m128i pixels) {
        const __m128i low = _mm_and_si128(pixels, _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF));
        const __m128i high = _mm_and_si128(_mm_srli_epi64(pixels, 8), _mm_set_epi32(0x0000FFFF, static_cast<s32>(0xFF000000u), 0x0000FFFF, static_cast<s32>(0xFF000000u)));
        const __m128i six = _mm_or_si128(low, high);
        return _mm_or_si128(_mm_move_epi64(six), _mm_slli_si128(_mm_srli_si128(six, 8), 6));
    };
    const __m128i first = pack12(_mm_unpacklo_epi16(rg, b0)), second = pack12(_mm_unpackhi_epi16(rg, b0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(first, _mm_slli_si128(second, 12)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm_srli_si128(second, 4));
}

#if defined(__x86_64__)
// XfbToRgb8's pieces in each 128-bit half: a term of each pair's chroma (weights of U' and V', a whole
// multiple of 65536 added), and four pixels' R G B 0 closed up to twelve bytes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i XfbTerm16(__m256i chroma, s16 wu, s16 wv, __m256i whole) {
    const __m256i weights = _mm256_set1_epi32(static_cast<s32>((static_cast<u32>(static_cast<u16>(wv)) << 16) | static_cast<u16>(wu)));
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(chroma, weights), whole), _mm256_set1_epi32(32768)), 16);
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Pack12x16(__m256i pixels) {
    const __m256i lowSix = _mm256_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF, 0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m256i highSix = _mm256_set_epi32(0x0000FFFF, static_cast<s32>(0xFF000000u), 0x0000FFFF, static_cast<s32>(0xFF000000u), 0x0000FFFF,
                                             static_cast<s32>(0xFF000000u), 0x0000FFFF, static_cast<s32>(0xFF000000u));
    const __m256i six = _mm256_or_si256(_mm256_and_si256(pixels, lowSix), _mm256_and_si256(_mm256_srli_epi64(pixels, 8), highSix));
    return _mm256_or_si256(_mm256_and_si256(six, _mm256_set_epi32(0, 0, -1, -1, 0, 0, -1, -1)), _mm256_slli_si256(_mm256_srli_si256(six, 8), 6));
}

// Sixteen pixels (32 bytes) as XfbToRgb8 converts each eight, into 48 bytes: each 128-bit half does one
// call's work.
[[gnu::target("avx2")]] void XfbToRgb16(const u8* pairs, u8* out) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs));
    const __m256i luma = _mm256_and_si256(bytes, _mm256_set1_epi16(0xFF));
    const __m256i chroma = _mm256_sub_epi16(_mm256_srli_epi16(bytes, 8), _mm256_set1_epi16(128));
    const __m256i vWhole = _mm256_and_si256(chroma, _mm256_set1_epi32(static_cast<s32>(0xFFFF0000u)));
    const __m256i uTwice = _mm256_slli_epi32(chroma, 17);
    const __m256i redGreen = _mm256_packs_epi32(XfbTerm16(chroma, 0, 26345, vWhole), XfbTerm16(chroma, 22554, -18734, vWhole));
    const __m256i blue = _mm256_packs_epi32(XfbTerm16(chroma, -14942, 0, uTwice), _mm256_setzero_si256());
    const __m256i red16 = _mm256_unpacklo_epi16(redGreen, redGreen), green16 = _mm256_unpackhi_epi16(redGreen, redGreen);
    const __m256i blue16 = _mm256_unpacklo_epi16(blue, blue);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i r = _mm256_packus_epi16(_mm256_add_epi16(luma, red16), zero);
    const __m256i g = _mm256_packus_epi16(_mm256_sub_epi16(luma, green16), zero);
    const __m256i b = _mm256_packus_epi16(_mm256_add_epi16(luma, blue16), zero);
    const __m256i rg = _mm256_unpacklo_epi8(r, g), b0 = _mm256_unpacklo_epi8(b, zero);
    const __m256i first = Pack12x16(_mm256_unpacklo_epi16(rg, b0)), second = Pack12x16(_mm256_unpackhi_epi16(rg, b0));
    const __m256i head = _mm256_or_si256(first, _mm256_slli_si256(second, 12)), tail = _mm256_srli_si256(second, 4);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(head));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_castsi256_si128(tail));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_extracti128_si256(head, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 40), _mm256_extracti128_si256(tail, 1));
}
#endif

}  // namespace
#endif

void GxXfbToRgb(const u8* xfb, u32 width, u32 height, u8* rgb) {
#if defined(__x86_64__)
    const bool sixteen = EightLaneCopies();
#endif
    for (u32 y = 0; y < height; ++y) {
        const u8* row = xfb + u64{y} * width * 2;
        u8* out = rgb + u64{y} * width * 3;
        u32 x = 0;
#if defined(__x86_64__)
        if (sixteen) {
            for (; x + 16 <= width; x += 16) XfbToRgb16(row + x * 2, out + x * 3);
        }
#endif
#if defined(__SSE2__)
        for (; x + 8 <= width; x += 8) XfbToRgb8(row + x * 2, out + x * 3);
#endif
        for (; x + 2 <= width; x += 2) YuvPairToRgb(row + x * 2, true, 2, out + x * 3);
        // An odd last pixel has no V of its own.
        if (x < width) YuvPairToRgb(row + x * 2, false, 1, out + x * 3);
    }
}

namespace {

// Where a texture copy goes and how much of it there is: what decides whether it is made.
struct TexCopyPlan {
    GxCopyResult result = GxCopyResult::Done;
    Layout layout{};
    bool box = false;
    u32 outW = 0, outH = 0, blocksPerRow = 0;
    u8* image = nullptr;
};

TexCopyPlan PlanTexCopy(const GxState& state, u32 dest) {
    TexCopyPlan plan;
    if (!CopyLayout(state.texCopyDst[2], plan.layout)) {
        plan.result = GxCopyResult::BadFormat;
        return plan;
    }
    const Layout& layout = plan.layout;
    plan.box = state.texCopyDst[3] != 0;
    const u32 srcW = state.texCopySrc[2], srcH = state.texCopySrc[3];
    const u32 dstW = std::min<u32>(state.texCopyDst[0], 1024), dstH = std::min<u32>(state.texCopyDst[1], 1024);
    plan.outW = std::min(plan.box ? srcW / 2 : srcW, dstW);
    plan.outH = std::min(plan.box ? srcH / 2 : srcH, dstH);
    plan.blocksPerRow = (dstW + layout.width - 1) / layout.width;
    if (plan.outW == 0 || plan.outH == 0) return plan;
    const u64 span =
        u64{(plan.outH - 1) / layout.height} * plan.blocksPerRow * layout.bytes + u64{(plan.outW + layout.width - 1) / layout.width} * layout.bytes;
    plan.image = span <= 0xFFFFFFFFu && u64{dest} + span <= 0xFFFFFFFFu ? const_cast<u8*>(GxPhysToHost(dest, static_cast<u32>(span))) : nullptr;
    if (plan.image == nullptr) plan.result = GxCopyResult::Dropped;
    return plan;
}

// Where a display copy goes and how much of it there is.
struct DispCopyPlan {
    GxCopyResult result = GxCopyResult::Done;
    u32 outW = 0, outH = 0, stride = 0;
    f32 scale = 1;
    u8* xfb = nullptr;
};

DispCopyPlan PlanDispCopy(const GxState& state, u32 dest) {
    DispCopyPlan plan;
    const u32 srcW = state.dispCopySrc[2], srcH = state.dispCopySrc[3];
    plan.stride = ((u32{state.dispCopyDst[0]} + 15u) & ~15u) * 2;
    plan.scale = std::isfinite(state.dispCopyYScale) && state.dispCopyYScale > 0.0f ? std::min(state.dispCopyYScale, 16.0f) : 1.0f;
    plan.outH = static_cast<u32>(static_cast<f32>(srcH) * plan.scale);
    if (state.dispCopyDst[1] != 0) plan.outH = std::min<u32>(plan.outH, state.dispCopyDst[1]);
    plan.outW = std::min<u32>(srcW, state.dispCopyDst[0]) & ~1u;
    if (plan.outW == 0 || plan.outH == 0) return plan;
    const u64 span = u64{plan.outH - 1} * plan.stride + u64{plan.outW} * 2;
    plan.xfb = u64{dest} + span <= 0xFFFFFFFFu ? const_cast<u8*>(GxPhysToHost(dest, static_cast<u32>(span))) : nullptr;
    if (plan.xfb == nullptr) plan.result = GxCopyResult::Dropped;
    return plan;
}

}  // namespace

GxCopyResult GxCopyTexResult(const GxState& state, u32 dest) { return PlanTexCopy(state, dest).result; }
GxCopyResult GxCopyDispResult(const GxState& state, u32 dest) { return PlanDispCopy(state, dest).result; }

namespace {

// A texture copy's clear made behind it: the colour of the source rows it has read for the last time
// cleared at once, while they are still in the cache, up to `clearedTo`; what is left of the rectangle
// after the copy.
struct ClearBehind {
    u32 left, right;  // the rectangle's columns
    u32 clearedTo;    // its rows above this are cleared, or need not be
    u32 bottom;       // and none from this one on
    u32 colour;       // as the pixel format keeps it
    // The copy has read every source row above `row` for the last time.
    void ReadAbove(GxEfb& efb, u32 row) {
        row = std::min(row, bottom);
        if (row <= clearedTo) return;
        FillPlane(efb.ColourData(), left, right, clearedTo, row, colour, GxBands{}, true);
        clearedTo = row;
    }
};

GxCopyResult CopyTexRows(GxEfb& efb, const GxState& state, u32 dest, GxBands bands, ClearBehind* behind, GxCopyStores stores);

}  // namespace

GxCopyResult GxCopyTex(GxEfb& efb, const GxState& state, u32 dest, bool clear) {
    if (!clear) return GxCopyTexBands(efb, state, dest, GxBands{});
    return GxCopyTexClearing(efb, state, dest, state.texCopySrc[1], u32{state.texCopySrc[1]} + state.texCopySrc[3]);
}

GxCopyResult GxCopyTexClearing(GxEfb& efb, const GxState& state, u32 dest, u32 clearTop, u32 clearBottom, GxCopyStores stores) {
    const u16* rect = state.texCopySrc;
    const u32 bottom = u32{rect[1]} + rect[3];
    // Each source row is read once, in order, only from inside its rectangle where the copy is of colour,
    // unfiltered, from inside the buffer.
    const bool behind = !IsDepthFormat(state.texCopyDst[2]) && state.copyFilterVF == 0 && u32{rect[0]} + rect[2] <= kEfbWidth && bottom <= kEfbHeight;
    const u32 clearEnd = std::min(clearBottom, kEfbHeight);
    if (!behind) {
        const GxCopyResult result = GxCopyTexBands(efb, state, dest, GxBands{}, stores);
        if (clearTop < clearEnd) efb.Clear(rect[0], clearTop, rect[2], clearEnd - clearTop, state.copyClearColour, state.copyClearZ & 0xFFFFFF);
        return result;
    }
    ClearBehind cleared{rect[0], u32{rect[0]} + rect[2], clearTop, clearEnd, efb.Quantise(state.copyClearColour)};
    const GxCopyResult result = CopyTexRows(efb, state, dest, GxBands{}, &cleared, stores);
    cleared.ReadAbove(efb, clearEnd);
    FillPlane(efb.DepthData(), rect[0], u32{rect[0]} + rect[2], clearTop, clearEnd, state.copyClearZ & 0xFFFFFF, GxBands{});
    return result;
}

GxCopyResult GxCopyDisp(GxEfb& efb, const GxState& state, u32 dest, bool clear) {
    const GxCopyResult result = GxCopyDispBands(efb, state, dest, GxBands{});
    if (clear) ClearSource(efb, state, state.dispCopySrc);
    return result;
}

GxCopyResult GxCopyTexBands(GxEfb& efb, const GxState& state, u32 dest, GxBands bands, GxCopyStores stores) {
    return CopyTexRows(efb, state, dest, bands, nullptr, stores);
}

namespace {

// Output texel `x` of a row read from `above` (and, with the box filter, `below`): its pixel, or its box's
// mean.
inline u32 CopiedTexel(const u32* above, const u32* below, bool box, bool depth, u32 x) {
    if (!box) return above[x];
    const u32 a = above[2 * x], b = above[2 * x + 1], c = below[2 * x], d = below[2 * x + 1];
    return depth ? AverageDepth(a, b, c, d) : Average4(a, b, c, d);
}

// An RGBA8 texel in its row of a block row: alpha and red in the block's first half, green and blue in
// its second.
inline void PutRgba8Texel(u8* blockRowAtRow, u32 x, u32 value) {
    u8* ar = blockRowAtRow + (x / 4) * 64 + (x % 4) * 2;
    ar[0] = static_cast<u8>(value);
    ar[1] = static_cast<u8>(value >> 24);
    ar[32] = static_cast<u8>(value >> 16);
    ar[33] = static_cast<u8>(value >> 8);
}

#if defined(__x86_64__)
// A whole RGBA8 block row from its source rows `in` (eight with the box filter), its blocks written whole,
// then each row's last texels one at a time.
void CopyRgba8BlockRow(const u32* const* in, bool box, u32 outW, u8* blockRow, GxCopyStores stores) {
    const u32 done = stores == GxCopyStores::Differing ? Rgba8BlockRow<true>(in, box, outW, blockRow) : Rgba8BlockRow<false>(in, box, outW, blockRow);
    for (u32 r = 0; r < 4; ++r) {
        const u32* above = in[box ? 2 * r : r];
        const u32* below = in[box ? 2 * r + 1 : r];
        for (u32 x = done; x < outW; ++x) PutRgba8Texel(blockRow + r * 8, x, CopiedTexel(above, below, box, false, x));
    }
}
#endif

// One row of RGBA8 texels (the anti-alias tiles' common copy) into its place in a block row.
void CopyRgba8Row(const u32* above, const u32* below, bool box, u32 outW, u8* blockRowAtRow) {
    u32 x = 0;
#if defined(__SSE2__)
    // Four texels at once: red and blue trade places, giving each texel's bytes as A, R, G, B; the (A, R)
    // pairs go to the block's first half and the (G, B) pairs to its second.
    const __m128i keep = _mm_set1_epi32(0x00FF00FF), low = _mm_set1_epi32(0x0000FF00), high = _mm_set1_epi32(static_cast<s32>(0xFF000000u));
    for (; x + 4 <= outW; x += 4) {
        const __m128i rgba = box ? Average4x4(above + 2 * x, below + 2 * x) : _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x));
        __m128i argb = _mm_or_si128(_mm_and_si128(rgba, keep),
                                    _mm_or_si128(_mm_and_si128(_mm_srli_epi32(rgba, 16), low), _mm_and_si128(_mm_slli_epi32(rgba, 16), high)));
        argb = _mm_shufflelo_epi16(argb, _MM_SHUFFLE(3, 1, 2, 0));
        argb = _mm_shufflehi_epi16(argb, _MM_SHUFFLE(3, 1, 2, 0));
        argb = _mm_shuffle_epi32(argb, _MM_SHUFFLE(3, 1, 2, 0));
        u8* block = blockRowAtRow + (x / 4) * 64;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(block), argb);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(block + 32), _mm_unpackhi_epi64(argb, argb));
    }
#endif
    for (; x < outW; ++x) PutRgba8Texel(blockRowAtRow, x, CopiedTexel(above, below, box, false, x));
}

// One row `y` of a copy in any other format: the eight-lane rows where the format has one, the rest
// texel by texel.
void CopyOtherRow(u32 format, const Layout& layout, u8* image, u32 blocksPerRow, u32 y, const u32* above, const u32* below, bool box,
                  bool depth, u32 outW) {
    u32 x = 0;
    const bool oneChannel = format == GX_CTF_A8 || format == GX_CTF_R8 || format == GX_CTF_G8 || format == GX_CTF_B8;
    u8* blockRow8 = image + u64{y / 4} * blocksPerRow * 32 + (y % 4) * 8;
#if defined(__x86_64__)
    if (oneChannel && EightLaneCopies()) {
        x = ChannelRow8(above, below, box, format == GX_CTF_A8 ? 0 : format == GX_CTF_R8 ? 24 : format == GX_CTF_G8 ? 16 : 8, outW, blockRow8);
    }
#endif
#if defined(__SSE2__)
    if (oneChannel) {
        // One channel a texel (the post-processing's alpha and colour masks): a block row's eight texels
        // at a time, each the channel's byte of its pixel or of its box's mean.
        const __m128i shift = _mm_cvtsi32_si128(format == GX_CTF_A8 ? 0 : format == GX_CTF_R8 ? 24 : format == GX_CTF_G8 ? 16 : 8);
        const __m128i byte = _mm_set1_epi32(0xFF);
        for (; x + 8 <= outW; x += 8) {
            const u32* top = above + (box ? 2 * x : x);
            const u32* bottom = below + (box ? 2 * x : x);
            const __m128i first = box ? Average4x4(top, bottom) : _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
            const __m128i second = box ? Average4x4(top + 8, bottom + 8) : _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 4));
            const __m128i channels = _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(first, shift), byte), _mm_and_si128(_mm_srl_epi32(second, shift), byte));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(blockRow8 + (x / 8) * 32), _mm_packus_epi16(channels, channels));
        }
    }
#endif
#if defined(__x86_64__)
    if (format == GX_TF_Z16 && EightLaneCopies()) x = DepthRow8(above, below, box, outW, blockRow8);
    if ((format == GX_TF_I8 || format == GX_TF_IA4) && EightLaneCopies()) x = IntensityRow8(above, below, box, format == GX_TF_IA4, outW, blockRow8);
#endif
    for (; x < outW; ++x) PutTexel(image, layout, blocksPerRow, format, x, y, CopiedTexel(above, below, box, depth, x));
}

GxCopyResult CopyTexRows(GxEfb& efb, const GxState& state, u32 dest, GxBands bands, ClearBehind* behind, GxCopyStores stores) {
    const u32 format = state.texCopyDst[2];
    const TexCopyPlan plan = PlanTexCopy(state, dest);
    if (plan.result == GxCopyResult::BadFormat) {
        if (bands.part == 0) OSReport("GX: texture copy in format 0x%X dropped: no such copy format\n", format);
        return plan.result;
    }
    const Layout layout = plan.layout;
    const bool box = plan.box;
    const u32 left = state.texCopySrc[0], top = state.texCopySrc[1];
    const u32 srcH = state.texCopySrc[3];
    const u32 outW = plan.outW, outH = plan.outH, blocksPerRow = plan.blocksPerRow;
    if (outW == 0 || outH == 0) return GxCopyResult::Done;
    u8* image = plan.image;
    if (image == nullptr) {
        if (bands.part == 0) OSReport("GX: texture copy of %ux%u to 0x%08X dropped: it leaves console memory\n", outW, outH, dest);
        return GxCopyResult::Dropped;
    }
    const bool depth = IsDepthFormat(format);
    const Source source(efb, state, depth, top, top + srcH);
    // A row (two with the box filter) of the source at a time.
    const u32 readW = box ? 2 * outW : outW;
    // Room for a block row's source rows (two an output row with the box filter), each written whole
    // before it is read: raster threads make a copy in many parts, and clearing it for each was most of
    // their copies' stores.
    std::vector<u32, HostMemoryUncleared<u32>> rows(size_t{readW} * 8);
#if defined(__x86_64__)
    const bool blockRows = format == GX_TF_RGBA8 && EightLaneCopies();
#endif
    for (u32 y = 0; y < outH; ++y) {
        // Each part makes whole block rows, so the parts write bytes apart.
        if (!bands.Owns(y / layout.height)) {
            y += layout.height - 1 - y % layout.height;
            continue;
        }
#if defined(__x86_64__)
        if (blockRows && y % 4 == 0 && y + 4 <= outH) {
            const u32* in[8];
            const u32 reads = box ? 8 : 4;
            for (u32 r = 0; r < reads; ++r) in[r] = source.RowAt(static_cast<s32>(left), static_cast<s32>(top + (box ? 2 * y : y) + r), readW, rows.data() + size_t{readW} * r);
            CopyRgba8BlockRow(in, box, outW, image + u64{y / 4} * blocksPerRow * 64, stores);
            if (behind != nullptr) behind->ReadAbove(efb, top + (box ? 2 * y : y) + reads);
            y += 3;
            continue;
        }
#endif
        const s32 sy = static_cast<s32>(top + (box ? 2 * y : y));
        // The row read, and with the box filter the one below it.
        const u32* above = source.RowAt(static_cast<s32>(left), sy, readW, rows.data());
        const u32* below = box ? source.RowAt(static_cast<s32>(left), sy + 1, readW, rows.data() + readW) : above;
        if (format == GX_TF_RGBA8) {
            CopyRgba8Row(above, below, box, outW, image + u64{y / 4} * blocksPerRow * 64 + (y % 4) * 8);
        } else {
            CopyOtherRow(format, layout, image, blocksPerRow, y, above, below, box, depth, outW);
        }
        if (behind != nullptr) behind->ReadAbove(efb, static_cast<u32>(sy) + (box ? 2 : 1));
    }
    return GxCopyResult::Done;
}

}  // namespace

namespace {

#if defined(__x86_64__)
// EqualGroups's whole groups of 16 with AVX2: how many it compared. Most rows compared are equal, or
// differ in a few places: four groups at a time are tested at once first.
[[gnu::target("avx2")]] u32 EqualGroups16(const u32* a, const u32* b, u32 count, u64& equal) {
    const auto differ = [&](const u32* x, const u32* y) __attribute__((target("avx2"), always_inline)) {
        const __m256i* vx = reinterpret_cast<const __m256i*>(x);
        const __m256i* vy = reinterpret_cast<const __m256i*>(y);
        return _mm256_or_si256(_mm256_xor_si256(_mm256_loadu_si256(vx), _mm256_loadu_si256(vy)),
                               _mm256_xor_si256(_mm256_loadu_si256(vx + 1), _mm256_loadu_si256(vy + 1)));
    };
    const u32 whole = count / 16;
    u32 g = 0;
    for (; g + 4 <= whole; g += 4) {
        const __m256i d0 = differ(a + g * 16, b + g * 16), d1 = differ(a + g * 16 + 16, b + g * 16 + 16);
        const __m256i d2 = differ(a + g * 16 + 32, b + g * 16 + 32), d3 = differ(a + g * 16 + 48, b + g * 16 + 48);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(d0, d1), _mm256_or_si256(d2, d3));
        if (_mm256_testz_si256(any, any) != 0) {
            equal |= u64{0xF} << g;
            continue;
        }
        const u32 bits = static_cast<u32>(_mm256_testz_si256(d0, d0)) | static_cast<u32>(_mm256_testz_si256(d1, d1)) << 1 |
                         static_cast<u32>(_mm256_testz_si256(d2, d2)) << 2 | static_cast<u32>(_mm256_testz_si256(d3, d3)) << 3;
        equal |= u64{bits} << g;
    }
    for (; g < whole; ++g) {
        const __m256i d = differ(a + g * 16, b + g * 16);
        equal |= u64{static_cast<u32>(_mm256_testz_si256(d, d))} << g;
    }
    return g;
}
#endif

// Bit g: pixels [16 g, 16 g + 16) of a and b are equal (of `count`, at most 1024; the last group may
// be shorter).
u64 EqualGroups(const u32* a, const u32* b, u32 count) {
    u64 equal = 0;
    u32 g = 0;
#if defined(__x86_64__)
    if (EightLaneCopies()) g = EqualGroups16(a, b, count, equal);
#endif
    for (; g * 16 < count; ++g) {
        if (std::memcmp(a + g * 16, b + g * 16, size_t{std::min(16u, count - g * 16)} * 4) == 0) equal |= u64{1} << g;
    }
    return equal;
}

// A display copy's pixels [from, to) (even) of source row `row`, through the gamma and the conversion:
// `line` holds the row's pixels at their columns.
class DispPixels {
public:
    DispPixels(const Source& source, const GxState& state, u32 outW)
        : source(source), gammaOn(state.dispCopyGamma != 0), gamma(Gamma(state.dispCopyGamma)), left(state.dispCopySrc[0]),
          top(state.dispCopySrc[1]), line(outW) {}
    void Make(u32 row, u32 from, u32 to, u8* out) {
        u32* pixels = line.data();
        source.Row(static_cast<s32>(left + from), static_cast<s32>(top + row), to - from, pixels + from);
        // The first table is the identity.
        if (gammaOn) {
            for (u32 x = from; x < to; ++x) {
                const u32 c = pixels[x];
                pixels[x] = Rgba(gamma[Ch(c, 24)], gamma[Ch(c, 16)], gamma[Ch(c, 8)], Ch(c, 0));
            }
        }
        u32 x = from;
#if defined(__x86_64__)
        if (eightLanes) {
            for (; x + 16 <= to; x += 16) RgbToYuv16(pixels + x, out + x * 2);
        }
#endif
#if defined(__SSE2__)
        for (; x + 8 <= to; x += 8) RgbToYuv8(pixels + x, out + x * 2);
#endif
        for (; x < to; x += 2) GxRgbToYuvPair(pixels[x], pixels[x + 1], out + x * 2);
    }

private:
    const Source& source;
    const bool gammaOn;
    const u8* gamma;
    const u32 left, top;
#if defined(__x86_64__)
    const bool eightLanes = EightLaneCopies();
#endif
    std::vector<u32, HostMemoryUncleared<u32>> line;  // each part of it written before it is read
};

// Which groups of 16 pixels two frame-buffer rows hold alike from column `left` on, for `outW` columns
// (all of them for a row and itself), with the last four pairs asked kept: the next output row meets two
// of its three pairs again.
class RowPairsAlike {
public:
    RowPairsAlike(const GxEfb& efb, u32 left, u32 outW, u64 all) : colour(efb.ColourData() + left), outW(outW), all(all) {}
    u64 Groups(s32 a, s32 b) {
        if (a == b) return all;
        for (const Compared& c : compared) {
            if ((c.a == a && c.b == b) || (c.a == b && c.b == a)) return c.equal;
        }
        const u64 equal = EqualGroups(colour + static_cast<size_t>(a) * kEfbWidth, colour + static_cast<size_t>(b) * kEfbWidth, outW);
        compared[next++ % 4] = Compared{a, b, equal};
        return equal;
    }

private:
    struct Compared {
        s32 a = -1, b = -1;
        u64 equal = 0;
    };
    const u32* colour;
    const u32 outW;
    const u64 all;
    Compared compared[4];
    u32 next = 0;
};

// The display copy's output rows that `make(y, rows)` picks, `rows` the three frame-buffer rows its
// filter reads for output row y, of those whose own row (rows[1]) is in [fromRow, toRow). The rows a call
// reads hold still while it runs: its caller's bands, or a copy that nothing else goes on beside.
template <typename Make>
GxCopyResult CopyDispRows(GxEfb& efb, const GxState& state, u32 dest, bool reportDropped, u32 fromRow, u32 toRow, Make make) {
    const u32 left = state.dispCopySrc[0], top = state.dispCopySrc[1];
    const u32 srcH = state.dispCopySrc[3];
    const DispCopyPlan plan = PlanDispCopy(state, dest);
    const u32 stride = plan.stride, outW = plan.outW, outH = plan.outH;
    const f32 scale = plan.scale;
    if (outW == 0 || outH == 0) return GxCopyResult::Done;
    u8* xfb = plan.xfb;
    if (xfb == nullptr) {
        if (reportDropped) OSReport("GX: display copy of %ux%u to 0x%08X dropped: it leaves console memory\n", outW, outH, dest);
        return GxCopyResult::Dropped;
    }
    const Source source(efb, state, false, top, top + srcH);
    DispPixels pixels(source, state, outW);
    // An output row's groups of 16 pixels whose three rows hold, in their columns, what the last row made
    // read there give that row's bytes: a screen's flat parts, black borders, fades, most of most rows.
    // Columns outside the buffer are read through clamps: such copies make every group.
    const bool inside = u64{left} + outW <= kEfbWidth;
    const u32 groups = (outW + 15) / 16;
    const u64 all = inside ? (groups >= 64 ? ~u64{0} : (u64{1} << groups) - 1) : 0;
    RowPairsAlike alike(efb, left, outW, all);
    const u8* lastOut = nullptr;  // the last output row this call made
    u32 lastRow = 0;
    s32 lastReads[3] = {};
    const auto sourceRow = [&](u32 y) { return std::min(srcH - 1, static_cast<u32>(static_cast<f32>(y) / scale)); };
    // An output row's own row grows with it: the rows of [fromRow, toRow) are one run of output rows.
    const auto firstFrom = [&](u32 row) {
        u32 low = 0, high = outH;
        while (low < high) {
            const u32 mid = low + (high - low) / 2;
            s32 reads[3];
            source.Reads(static_cast<s32>(top + sourceRow(mid)), reads);
            if (static_cast<u32>(reads[1]) < row) {
                low = mid + 1;
            } else {
                high = mid;
            }
        }
        return low;
    };
    const u32 yEnd = firstFrom(toRow);
    for (u32 y = firstFrom(fromRow); y < yEnd; ++y) {
        const u32 row = sourceRow(y);
        s32 reads[3];
        source.Reads(static_cast<s32>(top + row), reads);
        if (!make(y, reads)) continue;
        u8* out = xfb + u64{y} * stride;
        u64 same = 0;
        if (lastOut != nullptr && row == lastRow) {
            same = ~u64{0};
        } else if (lastOut != nullptr && inside) {
            same = alike.Groups(reads[0], lastReads[0]);
            if (same != 0) same &= alike.Groups(reads[1], lastReads[1]);
            if (same != 0) same &= alike.Groups(reads[2], lastReads[2]);
        }
        if (same == 0) {
            pixels.Make(row, 0, outW, out);
        } else if ((same & all) == all) {
            std::memcpy(out, lastOut, size_t{outW} * 2);
        } else {
            // Runs of groups kept and made by turns.
            for (u32 g = 0; g < groups;) {
                const bool kept = ((same >> g) & 1) != 0;
                const u64 rest = (kept ? ~same : same) >> g;
                const u32 end = rest == 0 ? groups : std::min(groups, g + static_cast<u32>(std::countr_zero(rest)));
                const u32 from = g * 16, to = std::min(end * 16, outW);
                if (kept) {
                    std::memcpy(out + from * 2, lastOut + from * 2, size_t{to - from} * 2);
                } else {
                    pixels.Make(row, from, to, out);
                }
                g = end;
            }
        }
        lastOut = out;
        lastRow = row;
        std::copy_n(reads, 3, lastReads);
    }
    return GxCopyResult::Done;
}

}  // namespace

GxCopyResult GxCopyDispBands(GxEfb& efb, const GxState& state, u32 dest, GxBands bands) {
    return CopyDispRows(efb, state, dest, bands.part == 0, 0, kEfbHeight, [&](u32 y, const s32*) { return bands.Owns(y / kEfbBandRows); });
}

GxCopyResult GxCopyDispOwnRows(GxEfb& efb, const GxState& state, u32 dest, GxBands bands, GxRowsRead read) {
    const bool reports = bands.part == 0 && read != GxRowsRead::Others;
    const auto make = [&](u32, const s32* rows) {
        const bool alone = bands.Owns(static_cast<u32>(rows[0]) / kEfbBandRows) && bands.Owns(static_cast<u32>(rows[2]) / kEfbBandRows);
        return read == GxRowsRead::All || alone == (read == GxRowsRead::Own);
    };
    // Each run of bands it owns in one call, which goes only through the output rows made from them.
    GxCopyResult result = GxCopyDispResult(state, dest);
    bool reported = false;
    OwnedRowRuns(bands, 0, kEfbHeight, [&](u32 from, u32 to) {
        result = CopyDispRows(efb, state, dest, reports && !reported, from, to, make);
        reported = true;
    });
    return result;
}

}  // namespace Platform
