/*
 * Evaluates keyframed curves at a given time. Inside the keys, Evaluate finds the segment around
 * the time, builds its cubic once and reuses it until another segment is needed. Unweighted curves
 * use a cubic directly in time; weighted ones are Bezier in both time and value, so the time
 * polynomial is first solved for its parameter by the root finder in the first half. Times outside
 * the keys are folded back into the range or extended by a tangent. Evaluation writes to the
 * curve's cache, so one curve must not be evaluated from two threads at once.
 */
#include "presentation/AnimManager/animCurve.h"

#include <algorithm>
#include <cmath>

namespace {

// The slope given to a vertical tangent.
constexpr float kVerticalSlope = 5729578.0f;

// A tangent with no run gets a large finite slope, positive whatever the sign of `dy`, so the
// cubic's coefficients avoid a division by zero.
float Slope(float dy, float dx) { return dx != 0.0f ? dy / dx : kVerticalSlope; }

// Single-precision epsilon, measured once on the first weighted segment.
float sMachineTolerance = 0.0f;
bool sMachineToleranceSet = false;

float MachineTolerance() {
    if (!sMachineToleranceSet) {
        // The last halving that 1.0 still notices, doubled: single-precision epsilon (2^-23).
        volatile float m = 1.0f;
        while (1.0f + m > 1.0f) {
            m = m / 2.0f;
        }
        sMachineTolerance = 2.0f * m;
        sMachineToleranceSet = true;
    }
    return sMachineTolerance;
}

// Pulls the inner x control points (a, 1 - b) back inside the region where x(t) stays monotonic.
void MonotonicCorrection(float& a, float& b) {
    const float eps = MachineTolerance();
    float bp = 1.0f - b;
    if (a < 0.0f) {
        a = 0.0f;
    }
    if (bp < 0.0f) {
        bp = 0.0f;
    }
    // With `bp` = 1 - b, the tested expression is an ellipse that the pair must stay inside for
    // time not to run backwards along the segment.
    if ((a > 1.0f || bp > 1.0f) && a * a + bp * bp + a * bp - 2.0f * (a + bp) + 1.0f + eps > 0.0f) {
        if (a + eps < 4.0f / 3.0f) {
            const float p = a - 2.0f;
            const float q = a - 1.0f;
            // For a fixed `a` the ellipse is a quadratic in `bp`, and r1 and r2 are its roots.
            // With a = 1.2 they are 0.746 and 0.054, so a `bp` of 0.9 is pulled down to just under
            // 0.746.
            const float d = std::sqrt(p * p - 4.0f * q * q);
            const float r1 = (-p + d) / 2.0f;
            const float r2 = (-p - d) / 2.0f;
            if (bp + eps > r1) {
                bp = r1 - eps;
            } else if (bp < r2 + eps) {
                bp = r2 + eps;
            }
        } else {
            // The ellipse reaches no further than a = 4/3, where both roots meet at 1/3, so
            // anything beyond goes to just inside that point.
            a = 4.0f / 3.0f - eps;
            bp = 1.0f / 3.0f - eps;
        }
    }
    b = 1.0f - bp;
}

// Power basis of the cubic Bezier control values, index i holding the coefficient of t^i.
void PowerBasis(float p0, float p1, float p2, float p3, float* out) {
    out[0] = p0;
    out[1] = 3.0f * (p1 - p0);
    out[2] = 3.0f * (p2 - 2.0f * p1 + p0);
    out[3] = p3 - 3.0f * p2 + 3.0f * p1 - p0;
}

}  // namespace

// [SECTION] Polynomial roots

float ag_horner1(const float* coeffs, long degree, float x) {
    // Coefficients run from the constant up, and the sum is built from the top: {1, 2, 3} at x = 2
    // goes 3, 8, 17.
    float value = coeffs[degree];
    for (long i = degree - 1; i >= 0; --i) {
        value = value * x + coeffs[i];
    }
    return value;
}

// Brent's method: interpolation steps, with bisection whenever they do not pay. The caller must
// supply ends whose values have opposite signs. Throughout, `b` is the best estimate, `a` the
// previous one and `c` the end on the other side of the root.
float ag_zeroin2(float a, float b, float fa, float fb, float tol, const AG_POLYNOMIAL* poly) {
    const float eps = MachineTolerance();
    float c = a;
    float fc = fa;
    float d = b - a;
    float e = d;
    // Each pass at least halves the bracket or takes an interpolation step inside it; the bound only
    // stops a bracket that rounding can no longer shrink.
    for (int pass = 0; pass < 200; ++pass) {
        // `b` and `c` have come to lie on the same side, so the previous point becomes the other
        // end of the bracket again.
        if ((fb > 0.0f && fc > 0.0f) || (fb < 0.0f && fc < 0.0f)) {
            c = a;
            fc = fa;
            d = b - a;
            e = d;
        }
        // Keeps the point with the smaller residual in `b`, the one that is returned.
        if (std::fabs(fc) < std::fabs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const float tol1 = 2.0f * eps * std::fabs(b) + 0.5f * tol;
        const float xm = 0.5f * (c - b);
        if (std::fabs(xm) <= tol1 || fb == 0.0f) {
            return b;
        }
        if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
            const float s = fb / fa;
            float p = 0.0f;
            float q = 0.0f;
            // With only two distinct points a secant step is taken, with three an inverse
            // quadratic one.
            if (a == c) {
                p = 2.0f * xm * s;
                q = 1.0f - s;
            } else {
                const float qa = fa / fc;
                const float r = fb / fc;
                p = s * (2.0f * xm * qa * (qa - r) - (b - a) * (r - 1.0f));
                q = (qa - 1.0f) * (r - 1.0f) * (s - 1.0f);
            }
            if (p > 0.0f) {
                q = -q;
            }
            p = std::fabs(p);
            // The interpolated step p / q is taken only if it stays within about three quarters of
            // the way to `c` and is under half the step before last. Otherwise the bracket is
            // halved.
            if (2.0f * p < std::min(3.0f * xm * q - std::fabs(tol1 * q), std::fabs(e * q))) {
                e = d;
                d = p / q;
            } else {
                d = xm;
                e = d;
            }
        } else {
            d = xm;
            e = d;
        }
        a = b;
        fa = fb;
        // Moves by at least the tolerance, so that steps too small to matter cannot stall the
        // search.
        if (std::fabs(d) > tol1) {
            b += d;
        } else {
            b += xm > 0.0f ? tol1 : -tol1;
        }
        fb = ag_horner1(poly->p, poly->deg, b);
    }
    return b;
}

float ag_zeroin(float a, float b, float tol, const AG_POLYNOMIAL* poly) {
    const float fa = ag_horner1(poly->p, poly->deg, a);
    if (std::fabs(fa) < tol) {
        return a;
    }
    const float fb = ag_horner1(poly->p, poly->deg, b);
    if (std::fabs(fb) < tol) {
        return b;
    }
    // `tol` only decides whether an end already counts as a root; the search itself runs to the
    // limit of single precision.
    return ag_zeroin2(a, b, fa, fb, 0.0f, poly);
}

// Finds the roots between `a` and `b` in ascending order and returns their number, or -1 for a
// polynomial that is zero throughout. The closed flags say whether a root on an end counts.
// `roots` needs room for degree + 1 entries, since collecting stops only once there are more roots
// than the degree.
int polyZeroes(const float* poly, int degree, float a, int aClosed, float b, int bClosed, float* roots) {
    if (degree < 0 || degree > kMaxPolyDegree) {
        return 0;
    }
    const float eps = MachineTolerance() * static_cast<float>(degree + 1) * (std::fabs(a) + std::fabs(b));
    float sum = 0.0f;
    for (int i = 0; i <= degree; ++i) {
        sum += std::fabs(poly[i]);
    }
    // Written as a negated test so that a sum that is not a number also ends here.
    if (!(sum > eps)) {
        return -1;
    }
    float p[kMaxPolyDegree + 1];
    for (int i = 0; i <= degree; ++i) {
        // Dividing by the sum of magnitudes makes the comparisons with `eps` independent of the
        // polynomial's scale.
        p[i] = poly[i] / sum;
    }
    // A negligible leading coefficient is dropped, so a cubic that is really a line is solved as a
    // line.
    while (degree > 0 && std::fabs(p[degree]) < eps) {
        --degree;
    }
    if (degree == 0) {
        return 0;
    }
    if (degree == 1) {
        float root = -p[0] / p[1];
        // A closed end accepts a root up to `eps` outside and moves it onto the end; an open one
        // wants it at least `eps` inside.
        const bool aboveA = aClosed != 0 ? root >= a - eps : root >= a + eps;
        const bool belowB = bClosed != 0 ? root <= b + eps : root <= b - eps;
        if (!aboveA || !belowB) {
            return 0;
        }
        if (aClosed != 0 && root < a) {
            root = a;
        } else if (bClosed != 0 && root > b) {
            root = b;
        }
        roots[0] = root;
        return 1;
    }
    // The derivative's roots split the interval into pieces on which the polynomial is monotonic.
    float derivative[kMaxPolyDegree];
    for (int i = 1; i <= degree; ++i) {
        derivative[i - 1] = static_cast<float>(i) * p[i];
    }
    float turns[kMaxPolyDegree + 1];
    // Recurses one degree lower down to the linear case. The ends are open because a turning point
    // on an end does not split the interval. For 3t^2 - 2t^3 - 0.5 on [0, 1] the turns lie at 0
    // and 1, so one piece remains, with its root at 0.5.
    const int turnCount = polyZeroes(derivative, degree - 1, a, 0, b, 0, turns);
    if (turnCount < 0) {
        return 0;
    }
    const AG_POLYNOMIAL normalised = {p, degree};
    int count = 0;
    // True once more roots than the degree have been collected.
    const auto add = [&](float root) {
        // A root found twice, from both sides of a turning point for instance, is merged into the
        // average.
        if (count > 0 && std::fabs(root - roots[count - 1]) < eps) {
            roots[count - 1] = (roots[count - 1] + root) / 2.0f;
        } else {
            roots[count++] = root;
        }
        return count > degree;
    };
    float start = a;
    float atStart = ag_horner1(p, degree, start);
    if (aClosed != 0 && std::fabs(atStart) < eps && add(start)) {
        return count;
    }
    for (int piece = 0; piece <= turnCount; ++piece) {
        const bool last = piece == turnCount;
        const float end = last ? b : turns[piece];
        const float atEnd = ag_horner1(p, degree, end);
        // A turning point that touches zero is a root without a change of sign, so it has to be
        // tested by value.
        const bool endIsRoot = std::fabs(atEnd) < eps && (!last || bClosed != 0);
        // Ends that are themselves roots are left out here; they are added by the tests on the end
        // values.
        if (std::fabs(atStart) >= eps && std::fabs(atEnd) >= eps && (atStart < 0.0f) != (atEnd < 0.0f)) {
            if (add(ag_zeroin2(start, end, atStart, atEnd, 0.0f, &normalised))) {
                return count;
            }
        }
        if (endIsRoot && add(end)) {
            return count;
        }
        start = end;
        atStart = atEnd;
    }
    return count;
}

float animCurve::GetStartTime() const { return numKeys > 0 ? Keys()[0].time : 0.0f; }

float animCurve::GetEndTime() const { return numKeys > 0 ? Keys()[numKeys - 1].time : 0.0f; }

// Needed after keys, tangents or the weighting change: Evaluate rebuilds a segment only when the
// interval differs from `lastInterval`, and would go on using the old coefficients.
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
    // Stored as index + 1, so that 0 can mean that no key is cached. The segment's coefficients
    // are not touched, so landing exactly on a key does not cost a rebuild.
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
    // The range tests come before the static one, so a static curve still follows its infinity
    // modes outside the keys.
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
    // Playback mostly moves in small steps, so the segments on either side of the last key are
    // tried before the search.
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
        // When no key matches, `low` ends on the first key later than the time. Keys at 0, 10 and
        // 20 with time 15 give 2, so the segment runs from key 1 to key 2. Key times must ascend.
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
    if (isWeighted != 0) {
        return EvaluateBezier(time);
    }
    // Time is measured from the segment's start. For unweighted curves fCoeff[0] belongs to the
    // cubic term, the reverse of the order used for weighted ones.
    const float u = time - fX1;
    return ((fCoeff[0] * u + fCoeff[1]) * u + fCoeff[2]) * u + fCoeff[3];
}

void animCurve::SetUpSegment(s32 end) {
    const animKey& a = Keys()[end - 1];
    const animKey& b = Keys()[end];
    // A zero outgoing tangent on the earlier key marks a stepped segment, which holds that key's
    // value until the next key. No coefficients are built for it.
    isStep = a.outTanX == 0.0f && a.outTanY == 0.0f ? 1 : 0;
    if (isStep != 0) {
        return;
    }
    // Tangents are stored at three times the offset of the Bezier control points, hence the
    // thirds.
    float x[4] = {a.time, a.time + a.outTanX / 3.0f, b.time - b.inTanX / 3.0f, b.time};
    float y[4] = {a.value, a.value + a.outTanY / 3.0f, b.value - b.inTanY / 3.0f, b.value};
    if (isWeighted != 0) {
        SetUpBezier(x, y);
    } else {
        SetUpHermite(x, y);
    }
}

void animCurve::SetUpHermite(const float* x, const float* y) {
    fX1 = x[0];
    const float length = x[3] - x[0];
    const float dy = y[3] - y[0];
    const float m1 = Slope(y[1] - y[0], x[1] - x[0]);
    const float m2 = Slope(y[3] - y[2], x[3] - x[2]);
    // These coefficients meet both key values with slopes m1 and m2 at the ends. For length 2, a
    // rise of 4 and flat tangents they are -1, 3, 0 and the start value, which gives a rise of 2
    // halfway.
    fCoeff[0] = (length * m1 + length * m2 - 2.0f * dy) / (length * length * length);
    fCoeff[1] = (3.0f * dy - 2.0f * length * m1 - length * m2) / (length * length);
    fCoeff[2] = m1;
    fCoeff[3] = y[0];
}

void animCurve::SetUpBezier(float* x, float* y) {
    MachineTolerance();
    const float range = x[3] - x[0];
    if (range == 0.0f) {
        return;
    }
    // The inner control times become fractions of the segment, so the root finder works on [0, 1].
    float a = (x[1] - x[0]) / range;
    float b = (x[2] - x[0]) / range;
    // Control points at exactly one and two thirds make the time polynomial equal to t, so
    // EvaluateBezier can skip the root search.
    isLinear = a == 0.33333334f && b == 0.6666667f ? 1 : 0;
    const float a0 = a;
    const float b0 = b;
    if (a < 0.0f) {
        a = 0.0f;
    }
    if (b > 1.0f) {
        b = 1.0f;
    }
    if (a > 1.0f || b < -1.0f) {
        MonotonicCorrection(a, b);
    }
    if (a != a0) {
        x[1] = x[0] + a * range;
        if (a0 != 0.0f) {
            // Shortens the value offset by the same ratio as the time offset, which keeps the
            // tangent's slope. An `a0` of 1.5 cut to about 1.333 turns an offset of 3 into about
            // 2.667.
            y[1] = y[0] + a * (y[1] - y[0]) / a0;
        }
    }
    if (b != b0) {
        x[2] = x[0] + b * range;
        if (b0 != 1.0f) {
            y[2] = y[3] - (1.0f - b) * (y[3] - y[2]) / (1.0f - b0);
        }
    }
    fX1 = x[0];
    fX4 = x[3];
    // `fCoeff` maps t to the fraction of the segment's time, `fPolyY` maps t to the value.
    PowerBasis(0.0f, a, b, 1.0f, fCoeff);
    PowerBasis(y[0], y[1], y[2], y[3], fPolyY);
}

float animCurve::EvaluateBezier(float time) const {
    float s = 0.0f;
    if (time == fX1) {
        s = 0.0f;
    } else if (time == fX4) {
        s = 1.0f;
    } else {
        s = (time - fX1) / (fX4 - fX1);
    }
    float t = s;
    if (isLinear == 0) {
        const float shifted[4] = {fCoeff[0] - s, fCoeff[1], fCoeff[2], fCoeff[3]};
        float roots[kMaxPolyDegree + 1];
        // Subtracting `s` from the constant term turns "time equals s" into a root search. Any
        // count other than one falls back to t = 0, the value at the segment's start.
        t = polyZeroes(shifted, 3, 0.0f, 1, 1.0f, 1, roots) == 1 ? roots[0] : 0.0f;
    }
    return ((fPolyY[3] * t + fPolyY[2]) * t + fPolyY[1]) * t + fPolyY[0];
}

float animCurve::EvaluateInfinity(float time, bool before) {
    const s32 n = numKeys;
    const animKey* k = Keys();
    const float first = k[0].time;
    const float last = k[n - 1].time;
    const float span = last - first;
    // A single key, or keys all at one time, gives no period to repeat.
    if (span == 0.0f) {
        return k[0].value;
    }
    const u8 kind = before ? preInfinity : postInfinity;
    if (kind == eANIMINFINITY_LINEAR) {
        if (before) {
            // Follows the tangent outwards from the end key; a tangent with no run holds the key's
            // value instead of dividing by zero.
            return k[0].inTanX == 0.0f ? k[0].value : k[0].value - (first - time) * k[0].inTanY / k[0].inTanX;
        }
        return k[n - 1].outTanX == 0.0f ? k[n - 1].value
                                        : k[n - 1].value + (time - last) * k[n - 1].outTanY / k[n - 1].outTanX;
    }
    float whole = 0.0f;
    // With keys from 0 to 10 and time 23, the quotient is 1.3: `offset` is 3 and `cycles` is 2,
    // the number of the repetition the time falls in.
    const float fraction = std::modf((time - (before ? first : last)) / span, &whole);
    const float cycles = 1.0f + std::fabs(whole);
    const float offset = span * std::fabs(fraction);
    const bool odd = std::fmod(cycles, 2.0f) != 0.0f;
    float sample = 0.0f;
    if (kind == eANIMINFINITY_OSCILLATE) {
        // Every other repetition runs backwards. After the keys, time 13 is in the first and reads
        // 7, time 23 is in the second and reads 3. Before them, time -3 reads 3.
        sample = before == odd ? first + offset : last - offset;
    } else {
        sample = before ? last - offset : first + offset;
    }
    // Rounding can put the sample a hair outside the keys; the curve is only read inside them.
    float value = Evaluate(std::clamp(sample, first, last));
    if (kind == eANIMINFINITY_CYCLE_OFFSET) {
        // Each repetition continues from where the last one ended. If the curve rises by 5 over
        // its keys, time 23 in the example above adds 10.
        const float shift = cycles * (k[n - 1].value - k[0].value);
        value = before ? value - shift : value + shift;
    }
    return value;
}
