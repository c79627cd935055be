/*
 * Evaluates, measures and searches a spline of cubic Bezier segments stored as a flat vector
 * array. Queries by global t are first turned into a segment and a local u, then read four
 * consecutive vectors and blend them. The measuring methods sum chords between such points and
 * write running totals into the same array the points come from, so they are not const and the
 * geometry code must keep w out of its results. The closest-point searches trade cost against
 * accuracy: local refinement per segment, dense sampling, or halving the whole range.
 */
#include "hybrid_system/BezierAttribute.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>

namespace {

// Leaves w out, because an anchor's w holds arc length rather than a coordinate.
float Length(const cVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

float DistanceSquared(const cVector& a, const cVector& b) {
    const cVector d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The step times the chord count must stay 1, or a segment would be measured short or past its
// end.
constexpr float kChordStep = 0.05f;
constexpr s32 kChordsPerSegment = 20;

}  // namespace

// Adjacent segments share an anchor, so 4 vectors give 2 anchors and 7 give 3; leftover handles
// add none. The sum is 64-bit so that a count near the u32 limit cannot wrap to a small one.
s32 BezierAttribute::GetControlPointCount() const { return static_cast<s32>((u64{mCount} + 2) / 3); }

void BezierAttribute::ConvertTToIU(float t, s32& segment, float& u) const {
    const s32 anchors = GetControlPointCount();
    if (anchors < 2) {
        segment = 0;
        u = 0.0f;
        return;
    }
    // With 4 anchors, t = 0.5 gives x = 1.5, so segment 1 and u = 0.5.
    const float x = Clamp(t, 0.0f, 1.0f) * static_cast<float>(anchors - 1);
    segment = static_cast<s32>(x);
    u = x - static_cast<float>(segment);
    if (segment < 0) {
        segment = 0;
        u = 0.0f;
    }
    // t = 1 lands on the last anchor, which starts no segment, so it becomes the end of the
    // segment before: with 4 anchors, x = 3 turns into segment 2, u = 1.
    if (segment >= anchors - 1) {
        segment = anchors - 2;
        u = 1.0f;
    }
}

float BezierAttribute::ConvertIUToT(s32 segment, float u) const {
    const s32 anchors = GetControlPointCount();
    return anchors < 2 ? 0.0f : (static_cast<float>(segment) + u) / static_cast<float>(anchors - 1);
}

cVector BezierAttribute::EvaluateFromControlPoint(s32 segment, float u) const {
    if (!HasSegments()) {
        return cVector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // The cubic Bernstein weights sum to 1. The blended w would mix cached lengths, so the return
    // drops it.
    const u32 base = SegmentBase(segment);
    u = Clamp(u, 0.0f, 1.0f);
    const float s = 1.0f - u;
    const cVector p = Vector(base) * (s * s * s) + Vector(base + 1) * (3.0f * u * s * s) +
                      Vector(base + 2) * (3.0f * u * u * s) + Vector(base + 3) * (u * u * u);
    return cVector(p.x, p.y, p.z, 0.0f);
}

u32 BezierAttribute::SegmentBase(s32 segment) const {
    // Callers must check HasSegments first: with fewer than two anchors this limit is negative and
    // the index would be meaningless.
    const s32 last = GetControlPointCount() - 2;
    return static_cast<u32>(segment < 0 ? 0 : (segment > last ? last : segment)) * 3;
}

cVector BezierAttribute::Evaluate(float t) const {
    s32 segment = 0;
    float u = 0.0f;
    ConvertTToIU(t, segment, u);
    return EvaluateFromControlPoint(segment, u);
}

cVector BezierAttribute::GetPointTangent(s32 segment, float u) const {
    if (!HasSegments()) {
        return cVector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    const u32 base = SegmentBase(segment);
    u = Clamp(u, 0.0f, 1.0f);
    const cVector p0 = Vector(base), p1 = Vector(base + 1), p2 = Vector(base + 2), p3 = Vector(base + 3);
    // The curve's derivative grouped by powers of u. It vanishes at u = 0 when the out-handle sits
    // on its anchor, hence the zero test before the division.
    cVector d = (-p0 + p1 * 3.0f - p2 * 3.0f + p3) * (3.0f * u * u) + (p0 - p1 * 2.0f + p2) * (6.0f * u) +
                (p1 - p0) * 3.0f;
    const float length = Length(d);
    if (length != 0.0f) {
        d = d / length;
    }
    return cVector(d.x, d.y, d.z, 0.0f);
}

cVector BezierAttribute::GetPointTangent(float t) const {
    s32 segment = 0;
    float u = 0.0f;
    ConvertTToIU(t, segment, u);
    return GetPointTangent(segment, u);
}

float BezierAttribute::Chord(s32 segment, float from, float to) const {
    return Length(EvaluateFromControlPoint(segment, to) - EvaluateFromControlPoint(segment, from));
}

void BezierAttribute::CalculateLengthOfSpline() {
    if (!HasSegments()) {
        return;
    }
    // Rebuilds all totals from zero, so repeated calls do not accumulate. Only the anchors' w are
    // written, at indices 0, 3, 6 and so on; the handles keep theirs.
    mpData[0].w = 0.0f;
    float total = 0.0f;
    const s32 segments = GetControlPointCount() - 1;
    for (s32 i = 0; i < segments; ++i) {
        for (s32 k = 1; k <= kChordsPerSegment; ++k) {
            total += Chord(i, static_cast<float>(k - 1) * kChordStep, static_cast<float>(k) * kChordStep);
        }
        mpData[3 * static_cast<u32>(i + 1)].w = total;
    }
}

BezierVector* BezierAttribute::GetDataIncludingLength() {
    if (mCount == 0 || mpData == nullptr) {
        return nullptr;
    }
    // A non-zero w is taken as a filled cache, so code that moves vectors must call
    // CalculateLengthOfSpline itself to refresh it.
    if (mpData[mCount - 1].w.Get() == 0.0f) {
        CalculateLengthOfSpline();
    }
    return mpData;
}

float BezierAttribute::GetLength() {
    // Measured anew on each call, so the result follows the current vectors instead of an older
    // cache.
    CalculateLengthOfSpline();
    const BezierVector* data = GetDataIncludingLength();
    if (data == nullptr || !HasSegments()) {
        return 0.0f;
    }
    return data[3 * static_cast<u32>(GetControlPointCount() - 1)].w;
}

float BezierAttribute::GetCummulativeLengthToControlPoint(s32 segment, float u) {
    CalculateLengthOfSpline();
    if (!HasSegments() || segment < 0 || segment > GetControlPointCount() - 2) {
        return 0.0f;
    }
    float length = mpData[3 * static_cast<u32>(segment)].w;
    float v = kChordStep;
    // Whole steps are added while at least one more step remains before u; the final chord covers
    // the rest and is shorter than two steps. For u = 0.12 the loop adds 0 to 0.05 and the last
    // chord runs from 0.05 to 0.12.
    while (v <= u - kChordStep) {
        length += Chord(segment, v - kChordStep, v);
        v += kChordStep;
    }
    return length + Chord(segment, v - kChordStep, u);
}

float BezierAttribute::IncrementTByDistance(float t, float distance, cVector& point, bool loop) const {
    if (!HasSegments()) {
        point = cVector(0.0f, 0.0f, 0.0f, 0.0f);
        return 0.0f;
    }
    const cVector start = Evaluate(t);
    // Handled apart because a zero ratio below would end with the zero vector instead of the start
    // point.
    if (distance == 0.0f) {
        point = start;
        return 0.0f;
    }
    // On a loop a step past either end comes round to the other (1 itself stays the end); otherwise the
    // curve stops at its ends.
    const auto reach = [loop](float at) {
        // On a loop, -0.25 becomes 0.75 and 1.3 becomes 0.3.
        if (!loop) {
            return Clamp(at, 0.0f, 1.0f);
        }
        if (at < 0.0f) {
            at += std::ceil(-at);
        }
        if (at > 1.0f) {
            at -= std::ceil(at - 1.0f);
        }
        return at;
    };
    // Starts with a guess and scales it by wanted over measured distance, ten times. On a
    // straight, evenly parametrised curve of length 10, a distance of 2 from t = 0 measures 1 for
    // step 0.1, doubles the step to 0.2 and then stays there. Distances are straight lines from
    // the start, not arc lengths.
    float step = distance >= 0.0f ? 0.1f : -0.1f;
    for (s32 pass = 0; pass < 10; ++pass) {
        const float unwrapped = t + step;
        const cVector reached = Evaluate(reach(unwrapped));
        // A step across a loop's seam travels to one end and on from the other.
        float d = Length(reached - start);
        if (loop && unwrapped < 0.0f) {
            d = Length(start - Evaluate(0.0f)) + Length(Evaluate(1.0f) - reached);
        } else if (loop && unwrapped > 1.0f) {
            d = Length(Evaluate(1.0f) - start) + Length(reached - Evaluate(0.0f));
        }
        // Too short a move would make the ratio explode, so the step restarts from a small value
        // in the travel direction.
        if (d < 0.001f) {
            step = distance >= 0.0f ? 0.01f : -0.01f;
            continue;
        }
        const float ratio = std::fabs(distance / d);
        step *= ratio;
        if (step == 0.0f || ratio == 0.0f) {
            point = cVector(0.0f, 0.0f, 0.0f, 0.0f);
            return 0.0f;
        }
    }
    // The point is the one the returned change leads to.
    const float change = Clamp(step, -1.0f, 1.0f);
    // Only the change is limited, not t plus the change, so the caller must wrap or clamp its new
    // t.
    point = Evaluate(reach(t + change));
    return change;
}

s32 BezierAttribute::GetClosestControlPoint(const cVector& position, bool checkHeight, bool includeLast) const {
    if (mCount == 0 || mpData == nullptr) {
        return 0;
    }
    const s32 anchors = GetControlPointCount();
    // Without the last anchor, a single-anchor spline has no candidates and the result stays 0.
    const s32 candidates = includeLast ? anchors : anchors - 1;
    s32 best = 0;
    float bestDistance = FLT_MAX;
    for (s32 k = 0; k < candidates; ++k) {
        const cVector anchor = Vector(3 * static_cast<u32>(k));
        if (checkHeight) {
            float lowest = anchor.y;
            float highest = anchor.y;
            // With the anchor at height 2 and neighbours at 1 and 4, the position must lie above 0
            // and below 4.5. The last anchor still counts as a neighbour when it is no candidate.
            for (const s32 neighbour : {k - 1, k + 1}) {
                if (neighbour >= 0 && neighbour < anchors) {
                    const float y = Vector(3 * static_cast<u32>(neighbour)).y;
                    lowest = y < lowest ? y : lowest;
                    highest = y > highest ? y : highest;
                }
            }
            if (!(position.y > lowest - 1.0f && position.y < highest + 0.5f)) {
                continue;
            }
        }
        const float distance = DistanceSquared(anchor, position);
        // The strict comparison keeps the lower index on a tie.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = k;
        }
    }
    return best;
}

float BezierAttribute::GetUOnSegment(s32 segment, const cVector& position) const {
    float u = 0.5f;
    float best = DistanceSquared(EvaluateFromControlPoint(segment, u), position);
    float h = 0.5f;
    for (s32 i = 0; i < 10; ++i) {
        // A local search whose step halves from 0.25 to about 0.0005, trying forward before back.
        // For a nearest point at u = 0.3 on an even straight segment, u goes 0.5, 0.25, 0.3125 and
        // closes in. The steps sum to less than 0.5, so u stays strictly between 0 and 1, and a
        // strongly bent segment can hold it in a local minimum.
        h *= 0.5f;
        const float up = DistanceSquared(EvaluateFromControlPoint(segment, u + h), position);
        if (up < best) {
            u += h;
            best = up;
            continue;
        }
        const float down = DistanceSquared(EvaluateFromControlPoint(segment, u - h), position);
        if (down < best) {
            u -= h;
            best = down;
        }
    }
    return u;
}

cVector BezierAttribute::GetClosestPointOnSpline(const cVector& position, s32& segment, float& u) const {
    // The outputs are set before the early return, so they are defined even without a segment.
    segment = 0;
    u = 0.0f;
    if (!HasSegments()) {
        return cVector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    cVector best(0.0f, 0.0f, 0.0f, 0.0f);
    float bestDistance = FLT_MAX;
    const s32 segments = GetControlPointCount() - 1;
    for (s32 s = 0; s < segments; ++s) {
        const float us = GetUOnSegment(s, position);
        const cVector p = EvaluateFromControlPoint(s, us);
        const float d = Length(p - position);
        if (d < bestDistance) {
            bestDistance = d;
            best = p;
            segment = s;
            u = us;
        }
    }
    return best;
}

float BezierAttribute::GetTOnBezierIterate(const cVector& position) {
    CalculateLengthOfSpline();
    if (!HasSegments()) {
        return 0.0f;
    }
    const float total = GetLength();
    // A length of 20 gives steps of 0.005; a spline of zero length falls back to 0.01 to avoid the
    // division.
    const float dt = total > 0.0f ? 0.1f / total : 0.01f;
    float bestT = 0.0f;
    float best = Length(Evaluate(0.0f) - position);
    for (s32 k = 1;; ++k) {
        // Multiplied from k rather than summed, so rounding errors do not build up over many
        // samples. t = 1 itself is not sampled.
        const float t = static_cast<float>(k) * dt;
        if (!(t < 1.0f)) {
            break;
        }
        const float d = Length(Evaluate(t) - position);
        if (d < best) {
            best = d;
            bestT = t;
        }
    }
    return bestT;
}

float BezierAttribute::GetLocatorOnBezierDnC(const cVector& position, s32 iterations) const {
    if (!HasSegments()) {
        return 0.0f;
    }
    float lo = 0.0f;
    float hi = 1.0f;
    for (s32 i = 0; i < iterations; ++i) {
        const float mid = (lo + hi) * 0.5f;
        // Drops the half next to the farther end, on a tie the lower half. Each pass halves the
        // range, so 3 iterations leave a width of 1/8 and return its middle; zero iterations
        // return 0.5.
        if (DistanceSquared(Evaluate(lo), position) < DistanceSquared(Evaluate(hi), position)) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return (lo + hi) * 0.5f;
}
