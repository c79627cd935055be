#include "presentation/AnimManager/animCurve.h"

#include <cmath>

namespace {

// The slope given to a vertical tangent.
constexpr float kVerticalSlope = 5729578.0f;

float Slope(float dy, float dx) { return dx != 0.0f ? dy / dx : kVerticalSlope; }

}  // namespace

float animCurve::GetStartTime() const { return numKeys > 0 ? Keys()[0].time : 0.0f; }

float animCurve::GetEndTime() const { return numKeys > 0 ? Keys()[numKeys - 1].time : 0.0f; }

void animCurve::ClearCache() {
    lastKey = 0;
    lastIndex = -1;
    lastInterval = -1;
    isStep = 0;
    isLinear = 0;
    pad[0] = pad[1] = 0;
    fX1 = 0.0f;
    fX4 = 0.0f;
    for (int i = 0; i < 4; ++i) {
        fCoeff[i] = 0.0f;
        fPolyY[i] = 0.0f;
    }
}

float animCurve::CacheKey(s32 index) {
    lastKey = static_cast<u32>(index) + 1u;
    lastIndex = static_cast<s16>(index);
    return Keys()[index].value;
}

float animCurve::Evaluate(float time) {
    const s32 n = numKeys;
    if (n <= 0) {
        return 0.0f;
    }
    const animKey* k = Keys();
    if (time < k[0].time) {
        return preInfinity == eANIMINFINITY_CONSTANT ? k[0].value : EvaluateInfinity(time, true);
    }
    if (time > k[n - 1].time) {
        return postInfinity == eANIMINFINITY_CONSTANT ? k[n - 1].value : EvaluateInfinity(time, false);
    }
    if (isStatic != 0) {
        return k[0].value;
    }
    s32 end = -1;
    if (lastKey != 0 && lastIndex >= 0 && lastIndex < n) {
        const s32 i = lastIndex;
        if (i < n - 1 && time > k[i].time) {
            if (time == k[i + 1].time) {
                return CacheKey(i + 1);
            }
            if (time < k[i + 1].time) {
                end = i + 1;
            }
        } else if (i > 0 && time < k[i].time) {
            if (time > k[i - 1].time) {
                end = i;
            } else if (time == k[i - 1].time) {
                return CacheKey(i - 1);
            }
        }
    }
    if (end < 0) {
        s32 low = 0;
        s32 high = n - 1;
        bool found = false;
        while (low <= high) {
            const s32 middle = (low + high) / 2;
            if (time < k[middle].time) {
                high = middle - 1;
            } else if (time > k[middle].time) {
                low = middle + 1;
            } else {
                low = middle;
                found = true;
                break;
            }
        }
        if (found || low == 0) {
            return CacheKey(low);
        }
        end = low;
    }
    if (end - 1 != lastInterval) {
        lastInterval = static_cast<s16>(end - 1);
        CacheKey(end - 1);
        SetUpSegment(end);
    }
    if (isStep != 0) {
        return k[end - 1].value;
    }
    const float u = time - fX1;
    return ((fCoeff[0] * u + fCoeff[1]) * u + fCoeff[2]) * u + fCoeff[3];
}

void animCurve::SetUpSegment(s32 end) {
    const animKey& a = Keys()[end - 1];
    const animKey& b = Keys()[end];
    isStep = a.outTanX == 0.0f && a.outTanY == 0.0f ? 1 : 0;
    if (isStep != 0) {
        return;
    }
    const float x0 = a.time;
    const float x1 = a.time + a.outTanX / 3.0f;
    const float x2 = b.time - b.inTanX / 3.0f;
    const float x3 = b.time;
    const float y0 = a.value;
    const float y1 = a.value + a.outTanY / 3.0f;
    const float y2 = b.value - b.inTanY / 3.0f;
    const float y3 = b.value;
    fX1 = x0;
    fX4 = x3;
    const float length = x3 - x0;
    const float dy = y3 - y0;
    const float m1 = Slope(y1 - y0, x1 - x0);
    const float m2 = Slope(y3 - y2, x3 - x2);
    fCoeff[0] = (length * m1 + length * m2 - 2.0f * dy) / (length * length * length);
    fCoeff[1] = (3.0f * dy - 2.0f * length * m1 - length * m2) / (length * length);
    fCoeff[2] = m1;
    fCoeff[3] = y0;
}

float animCurve::EvaluateInfinity(float time, bool before) {
    const s32 n = numKeys;
    const animKey* k = Keys();
    const float first = k[0].time;
    const float last = k[n - 1].time;
    const float span = last - first;
    if (span == 0.0f) {
        return k[0].value;
    }
    const u8 kind = before ? preInfinity : postInfinity;
    if (kind == eANIMINFINITY_LINEAR) {
        if (before) {
            return k[0].inTanX == 0.0f ? k[0].value : k[0].value - (first - time) * k[0].inTanY / k[0].inTanX;
        }
        return k[n - 1].outTanX == 0.0f ? k[n - 1].value
                                        : k[n - 1].value + (time - last) * k[n - 1].outTanY / k[n - 1].outTanX;
    }
    float whole = 0.0f;
    const float fraction = std::modf((time - (before ? first : last)) / span, &whole);
    const float cycles = 1.0f + std::fabs(whole);
    const float offset = span * std::fabs(fraction);
    const bool odd = std::fmod(cycles, 2.0f) != 0.0f;
    float sample = 0.0f;
    if (kind == eANIMINFINITY_OSCILLATE) {
        sample = before == odd ? first + offset : last - offset;
    } else {
        sample = before ? last - offset : first + offset;
    }
    float value = Evaluate(sample);
    if (kind == eANIMINFINITY_CYCLE_OFFSET) {
        const float shift = cycles * (k[n - 1].value - k[0].value);
        value = before ? value - shift : value + shift;
    }
    return value;
}
