#pragma once
// What the two curve codecs share: sample interpolation and the bound on group nesting.
#include "HighLevel/MotionReader.h"

namespace Zeph::CCT {

constexpr s32 kMaxGroupDepth = 8;

// Sample interpolation over n samples at time t: v(i) when the fraction is below 0.01, else the blend
// of v(i) and v(i + 1). Times before the first sample or past the last hold the end sample, so no read
// leaves the channel. `sample(k)` reads sample k; the reader fails for n of 0.
// Raw samples blend as v(i) + f (v(i + 1) - v(i)), quantised ones as v(i) (1 - f) + v(i + 1) f.
template <typename Sample>
f32 InterpolateSamples(MotionReader& reader, u32 n, f32 t, bool raw, Sample sample) {
    if (n == 0) {
        reader.Fail();
        return 0.0f;
    }
    if (!(t > 0.0f)) {
        return sample(0);
    }
    const f32 whole = f32(s64(t));
    if (whole >= f32(n - 1)) {
        return sample(n - 1);
    }
    const u32 i = u32(whole);
    const f32 f = t - whole;
    const f32 a = sample(i);
    if (f < 0.01f) {
        return a;
    }
    const f32 b = sample(i + 1);
    return raw ? a + f * (b - a) : a * (1.0f - f) + b * f;
}

}  // namespace Zeph::CCT
