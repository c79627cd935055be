/*
 * Finds the axis along which two shapes are farthest apart, or overlap least, by listing candidate
 * directions and comparing both shapes' projections on each. FindBestSeparatingDirection uses face
 * normals and edge crosses; FindBestSepDirWithCylinder adds directions found by iterative rim
 * searches, since a round rim has no finite set of edges. Both hand a bounded list to Evaluate,
 * except that two boxes take an SSE2 path with the same candidate order. The result is positive
 * for a gap and negative for an overlap, and the direction points from the first shape to the
 * second.
 */
#include "kv/collision/SeparatingDirection.h"

#include <initializer_list>
#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "PrimitiveMethods.h"

namespace kv::collision {

using math::fpu::Cross;
using math::fpu::Dot;
using math::fpu::MagnitudeSquared;
using math::fpu::detail::Sqrt;

namespace {

constexpr float kEpsilon = 1.1920929e-7f;    // 2^-23
constexpr float kSmallest = 1.1754944e-38f;  // smallest normal float

Vector3 Unit(const Vector3& v) { return v * math::fpu::InvSqrtFast(MagnitudeSquared(v)); }

// The part of v across the unit axis.
Vector3 Across(const Vector3& v, const Vector3& axis) { return v - axis * Dot(v, axis); }

// A candidate past the limit is dropped silently, so the order of adding decides which ones
// survive.
void Add(Vector3* list, u32& count, const Vector3& candidate) {
    if (count < kMaxSeparatingCandidates) {
        list[count++] = candidate;
    }
}

// The order matters because Evaluate keeps the first of equal separations: with lastFirst, three
// normals go in as 2, 1, 0, and that settles which face wins a tie.
void AddFaceNormals(const GPInstance& instance, Vector3* list, u32& count, bool lastFirst) {
    for (u32 k = 0; k < instance.mNumFaceNormals; ++k) {
        Add(list, count, instance.mFaceNormals[lastFirst ? instance.mNumFaceNormals - 1 - k : k]);
    }
}

// The first best candidate; negated when the first shape lies beyond the second along it.
float Evaluate(const GPInstance& first, const GPInstance& second, const Vector3* candidates, u32 count,
               Vector3& dir) {
    Interval a[kMaxSeparatingCandidates];
    Interval b[kMaxSeparatingCandidates];
    first.GetIntervals(candidates, count, a);
    second.GetIntervals(candidates, count, b);
    float best = 0.0f;
    for (u32 i = 0; i < count; ++i) {
        // With a spanning 0 to 1 and b spanning 3 to 4, toward is 2 and beyond is -4, so the
        // candidate stands. Swap the shapes and beyond is 2, so it is negated.
        const float toward = b[i].min - a[i].max;
        const float beyond = a[i].min - b[i].max;
        const float separation = beyond > toward ? beyond : toward;
        // The first candidate is taken whatever its value, because the negative separations of
        // overlapping shapes would never beat the initial 0.
        if (i == 0 || separation > best) {
            best = separation;
            dir = beyond > toward ? -candidates[i] : candidates[i];
        }
    }
    return best;
}

#if defined(__SSE2__)

// Two boxes, the common pair of a stack: the search of the general path with its candidates' crosses
// and both boxes' intervals four candidates at a time, each lane the scalar arithmetic in its order
// (products, sums, differences and the reciprocal square root: the same bits), and the first best
// picked as Evaluate picks it.
bool IsBox(const GPInstance& g) {
    // The interval function is checked as well as the type, since the SSE2 path computes the
    // intervals itself and would bypass any other function.
    return g.mVolumeType == GPInstance::BOX && g.mNumFaceNormals == 3 && g.mNumEdgeDirections == 3 &&
           g.mVolumeMethods.mGetIntervals == &detail::GPBoxGetIntervals;
}

struct Lanes3 {
    __m128 x, y, z;
};

[[gnu::always_inline]] inline __m128 Dot4(const Lanes3& a, const Lanes3& b) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z));
}
[[gnu::always_inline]] inline Lanes3 Splat3(const Vector3& v) { return {_mm_set1_ps(v.x), _mm_set1_ps(v.y), _mm_set1_ps(v.z)}; }

// A box's intervals along four directions: GPBoxGetIntervals' centre dot and extents, lane by lane.
[[gnu::always_inline]] inline void BoxIntervals4(const Vector3& pos, const Vector3* normals, const Vector3& half,
                                                 const Lanes3& d, __m128& lo, __m128& hi) {
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 c = Dot4(Splat3(pos), d);
    __m128 e = _mm_setzero_ps();
    for (u32 k = 0; k < 3; ++k) {
        // Each half extent counts by how far its normal leans along the direction, whatever the
        // sign: half extents 1, 2, 3 and a direction along the second normal give e = 2.
        const __m128 dk = Dot4(Splat3(normals[k]), d);
        e = _mm_add_ps(e, _mm_mul_ps(_mm_and_ps(dk, magnitude), _mm_set1_ps(half[k])));
    }
    lo = _mm_sub_ps(c, e);
    hi = _mm_add_ps(c, e);
}
[[gnu::always_inline]] inline void BoxIntervals4(const GPInstance& g, const Lanes3& d, __m128& lo, __m128& hi) {
    BoxIntervals4(g.mPos, g.mFaceNormals, g.mDimensions, d, lo, hi);
}

// Has to keep the candidate order of SeparatingDirectionCandidates, faces from last to first and
// then crosses by 3i + j, so that ties resolve alike on both paths.
float BoxBoxSeparation(const GPInstance& a, const GPInstance& b, Vector3& dir) {
    constexpr u32 kAll = 16;  // six face normals and nine crosses, one lane spare
    alignas(16) float xs[kAll], ys[kAll], zs[kAll];
    u32 count = 0;
    for (const GPInstance* g : {&a, &b}) {
        for (u32 k = 3; k-- > 0;) {
            xs[count] = g->mFaceNormals[k].x, ys[count] = g->mFaceNormals[k].y, zs[count] = g->mFaceNormals[k].z;
            ++count;
        }
    }
    // The nine crosses (a's edge i, b's edge j at 3i + j) in three groups of four, the last one lane.
    alignas(16) float cx[12], cy[12], cz[12], cm[12];
    const Vector3* ea3 = a.mEdgeDirections;
    const Vector3* eb3 = b.mEdgeDirections;
    const auto lanes = [](const Vector3* e, const u32 (&k)[4]) {
        return Lanes3{_mm_setr_ps(e[k[0]].x, e[k[1]].x, e[k[2]].x, e[k[3]].x), _mm_setr_ps(e[k[0]].y, e[k[1]].y, e[k[2]].y, e[k[3]].y),
                      _mm_setr_ps(e[k[0]].z, e[k[1]].z, e[k[2]].z, e[k[3]].z)};
    };
    // Read both tables by column: lane 3 of the first group pairs a's edge 1 with b's edge 0,
    // which is cross 3. The last group repeats cross 8, of which one lane is used.
    constexpr u32 kEdgeOfA[3][4] = {{0, 0, 0, 1}, {1, 1, 2, 2}, {2, 2, 2, 2}};
    constexpr u32 kEdgeOfB[3][4] = {{0, 1, 2, 0}, {1, 2, 0, 1}, {2, 2, 2, 2}};
    for (u32 group = 0; group < 3; ++group) {
        const Lanes3 ea = lanes(ea3, kEdgeOfA[group]);
        const Lanes3 eb = lanes(eb3, kEdgeOfB[group]);
        const Lanes3 c{_mm_sub_ps(_mm_mul_ps(ea.y, eb.z), _mm_mul_ps(ea.z, eb.y)),
                       _mm_sub_ps(_mm_mul_ps(ea.z, eb.x), _mm_mul_ps(ea.x, eb.z)),
                       _mm_sub_ps(_mm_mul_ps(ea.x, eb.y), _mm_mul_ps(ea.y, eb.x))};
        const __m128 m = Dot4(c, c);
        // Parallel edges give a zero m and lanes that are not numbers; the cm test below keeps
        // them out of the list.
        const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(m));
        _mm_store_ps(cx + 4 * group, _mm_mul_ps(c.x, inv));
        _mm_store_ps(cy + 4 * group, _mm_mul_ps(c.y, inv));
        _mm_store_ps(cz + 4 * group, _mm_mul_ps(c.z, inv));
        _mm_store_ps(cm + 4 * group, m);
    }
    for (u32 k = 0; k < 9; ++k) {
        if (cm[k] > kEpsilon) {
            xs[count] = cx[k], ys[count] = cy[k], zs[count] = cz[k];
            ++count;
        }
    }
    // Fills the last group of four: 10 candidates use 12 lanes, and the largest count, 15, uses
    // all 16.
    for (u32 k = count; k < (count + 3) / 4 * 4; ++k) {
        xs[k] = 0.0f, ys[k] = 0.0f, zs[k] = 0.0f;
    }
    // Each candidate's separation, beyond > toward ? beyond : toward (what maxps gives, NaNs and zeros
    // alike), and whether it was beyond.
    alignas(16) float separations[kAll] = {};
    alignas(16) u32 flips[kAll] = {};
    for (u32 i = 0; i < count; i += 4) {
        const Lanes3 d{_mm_load_ps(xs + i), _mm_load_ps(ys + i), _mm_load_ps(zs + i)};
        __m128 aMin, aMax, bMin, bMax;
        BoxIntervals4(a, d, aMin, aMax);
        BoxIntervals4(b, d, bMin, bMax);
        const __m128 toward = _mm_sub_ps(bMin, aMax);
        const __m128 beyond = _mm_sub_ps(aMin, bMax);
        _mm_store_ps(separations + i, _mm_max_ps(beyond, toward));
        _mm_store_ps(reinterpret_cast<float*>(flips + i), _mm_cmpgt_ps(beyond, toward));
    }
    float best = separations[0];
    u32 taken = 0;
    // Stops at count, because a padded lane has separation 0 and would beat the negative
    // separations of overlapping boxes.
    for (u32 i = 1; i < count; ++i) {
        const bool better = separations[i] > best;
        best = better ? separations[i] : best;
        taken = better ? i : taken;
    }
    const Vector3 candidate{xs[taken], ys[taken], zs[taken]};
    dir = flips[taken] != 0 ? -candidate : candidate;
    return best;
}

// The pretest's separations along four directions, each lane with the search's arithmetic.
[[gnu::always_inline]] inline __m128 FaceSeparations4(const Matrix44Affine& a, const Vector3& halfA,
                                                      const Matrix44Affine& b, const Vector3& halfB, const Lanes3& d) {
    const Vector3 normalsA[3] = {a.xAxis, a.yAxis, a.zAxis};
    const Vector3 normalsB[3] = {b.xAxis, b.yAxis, b.zAxis};
    __m128 aMin, aMax, bMin, bMax;
    BoxIntervals4(a.wAxis, normalsA, halfA, d, aMin, aMax);
    BoxIntervals4(b.wAxis, normalsB, halfB, d, bMin, bMax);
    return _mm_max_ps(_mm_sub_ps(aMin, bMax), _mm_sub_ps(bMin, aMax));
}

// b's last two normals, on their own: built with the first four, the splats the two share were kept on
// the stack for it, which every pair paid and only one in four of those the first four keep used.
[[gnu::noinline]] bool BoxLastFacesSeparateBeyond(const Matrix44Affine& a, const Vector3& halfA,
                                                  const Matrix44Affine& b, const Vector3& halfB, float limit) {
    const __m128 second = FaceSeparations4(a, halfA, b, halfB,
                                           {_mm_setr_ps(b.yAxis.x, b.xAxis.x, 0.0f, 0.0f),
                                            _mm_setr_ps(b.yAxis.y, b.xAxis.y, 0.0f, 0.0f),
                                            _mm_setr_ps(b.yAxis.z, b.xAxis.z, 0.0f, 0.0f)});
    // Masks off the two padded lanes, whose zero direction gives separation 0 and would pass a
    // negative limit.
    return (_mm_movemask_ps(_mm_cmpgt_ps(second, _mm_set1_ps(limit))) & 3) != 0;
}

#endif

}  // namespace

// An early out ahead of the full box search: true means some face normal already separates the
// boxes by more than limit, while false settles nothing. Edge crosses are not tried, so boxes
// apart only along a cross also return false.
bool BoxFacesSeparateBeyond(const Matrix44Affine& a, const Vector3& halfA, const Matrix44Affine& b, const Vector3& halfB,
                            float limit) {
#if defined(__SSE2__)
    // The box pair search's first six candidates (a's normals last first, then b's), each separation in
    // its own lane with the search's arithmetic; two lanes of the second group are unused.
    const __m128 first = FaceSeparations4(a, halfA, b, halfB,
                                          {_mm_setr_ps(a.zAxis.x, a.yAxis.x, a.xAxis.x, b.zAxis.x),
                                           _mm_setr_ps(a.zAxis.y, a.yAxis.y, a.xAxis.y, b.zAxis.y),
                                           _mm_setr_ps(a.zAxis.z, a.yAxis.z, a.xAxis.z, b.zAxis.z)});
    // The search keeps the first candidate's separation unless a later one is strictly greater, so its
    // result is at least every candidate's, unless the first is not a number (then it stays that).
    const float lead = _mm_cvtss_f32(first);
    if (lead != lead) {
        return false;
    }
    // Most pairs that are apart show it on a's normals: b's last two are worked out only when needed.
    if (_mm_movemask_ps(_mm_cmpgt_ps(first, _mm_set1_ps(limit))) != 0) {
        return true;
    }
    return BoxLastFacesSeparateBeyond(a, halfA, b, halfB, limit);
#else
    (void)a, (void)halfA, (void)b, (void)halfB, (void)limit;
    return false;
#endif
}

u32 SeparatingDirectionCandidates(const GPInstance& a, const GPInstance& b, Vector3* out) {
    u32 count = 0;
    AddFaceNormals(a, out, count, true);
    AddFaceNormals(b, out, count, true);
    for (u32 i = 0; i < a.mNumEdgeDirections; ++i) {
        for (u32 j = 0; j < b.mNumEdgeDirections; ++j) {
            const Vector3 c = Cross(a.mEdgeDirections[i], b.mEdgeDirections[j]);
            // For unit edges this is the squared sine of their angle, so edges within about 0.02
            // degrees of parallel are skipped; their cross would be mostly rounding error.
            if (MagnitudeSquared(c) > kEpsilon) {
                Add(out, count, Unit(c));
            }
        }
    }
    // Two single-edge shapes can be nearest at an edge's end, where the common perpendicular is
    // not enough. These candidates lie in the plane of both edges, each square to one of them.
    if (a.mNumEdgeDirections == 1 && b.mNumEdgeDirections == 1) {
        const Vector3& e1 = a.mEdgeDirections[0];
        const Vector3& e2 = b.mEdgeDirections[0];
        const Vector3 c = Cross(e1, e2);
        const float cSquared = MagnitudeSquared(c);
        if (cSquared > kEpsilon) {
            for (const Vector3& e : {e1, e2}) {
                const Vector3 candidate = Cross(e, c);
                if (MagnitudeSquared(candidate) > kEpsilon * cSquared) {
                    Add(out, count, Unit(candidate));
                }
            }
        }
    }
    if (count == 0) {
        const Vector3 d = a.mPos - b.mPos;
        const Vector3* e = nullptr;
        if (a.mNumEdgeDirections == 1) {
            e = &a.mEdgeDirections[0];
        } else if (b.mNumEdgeDirections == 1) {
            e = &b.mEdgeDirections[0];
        }
        if (e != nullptr) {
            const Vector3 de = Cross(d, *e);
            // Crossing twice strips the part along the edge: d = (3, 0, 4) and e = (0, 0, 1) give
            // de = (0, -3, 0), then (-3, 0, 0).
            const Vector3 candidate = Cross(de, *e);
            if (MagnitudeSquared(de) > kEpsilon * MagnitudeSquared(d) &&
                MagnitudeSquared(candidate) > kEpsilon * MagnitudeSquared(de)) {
                Add(out, count, Unit(candidate));
            }
        }
        if (count == 0) {
            // Guarantees Evaluate a direction even for coinciding centres. That d runs from b to a
            // does not matter, since Evaluate settles the sign.
            Add(out, count, MagnitudeSquared(d) > kSmallest ? Unit(d) : Vector3{0.0f, 0.0f, 1.0f});
        }
    }
    return count;
}

float FindBestSeparatingDirection(Vector3& dir, const GPInstance& a, const GPInstance& b) {
#if defined(__SSE2__)
    if (IsBox(a) && IsBox(b)) {
        return BoxBoxSeparation(a, b, dir);
    }
#endif
    Vector3 candidates[kMaxSeparatingCandidates];
    const u32 count = SeparatingDirectionCandidates(a, b, candidates);
    return Evaluate(a, b, candidates, count, dir);
}

// Expects the cylinder's axis in mEdgeDirections[0], its half height in mDimensions.x and its
// radius in mDimensions.y. Candidates may point either way along their line.
u32 CylinderSeparatingDirectionCandidates(const GPInstance& cylinder, const GPInstance& other, Vector3* out) {
    u32 count = 0;
    const Vector3& pc = cylinder.mPos;
    const Vector3& nc = cylinder.mEdgeDirections[0];
    const float hhc = cylinder.mDimensions.x;
    const float rc = cylinder.mDimensions.y;
    const Vector3 topC = pc + nc * hhc;
    const Vector3 bottomC = pc - nc * hhc;
    const Vector3& po = other.mPos;
    Add(out, count, nc);
    AddFaceNormals(other, out, count, false);
    switch (other.mVolumeType) {
        case GPInstance::SPHERE: {
            // Builds the direction square to the axis through the sphere's centre: nc = (0, 0, 1)
            // and an offset of (3, 0, 4) give c = (0, 3, 0) and the candidate (-1, 0, 0).
            Vector3 c = Cross(nc, po - pc);
            if (MagnitudeSquared(c) < kSmallest) {
                c = Cross(nc, nc.x > 0.5f ? Vector3{0.0f, 1.0f, 0.0f} : Vector3{1.0f, 0.0f, 0.0f});
            }
            if (MagnitudeSquared(c) >= kSmallest) {
                Add(out, count, Cross(nc, Unit(c)));
            }
            break;
        }
        case GPInstance::CYLINDER: {
            const Vector3& no = other.mEdgeDirections[0];
            const float hho = other.mDimensions.x;
            const float ro = other.mDimensions.y;
            const Vector3 topO = po + no * hho;
            const Vector3 bottomO = po - no * hho;
            AddRimToEdgeCandidate(topO, no, ro, pc, nc, 0.0f, hhc, out, count);
            AddRimToEdgeCandidate(bottomO, no, ro, pc, nc, 0.0f, hhc, out, count);
            const Vector3 cross = Cross(nc, no);
            if (MagnitudeSquared(cross) > kSmallest) {
                const Vector3 x = Unit(cross);
                struct RimPair {
                    const Vector3& c1;
                    Vector3 n1;
                    const Vector3& c2;
                    Vector3 n2;
                    Vector3 x;
                };
                // Each normal points out of its own end cap, and x stays the unit cross of n1 and
                // n2: negating one normal negates it, negating both leaves it. RimToRim needs that
                // sign for its starting points.
                const RimPair pairs[4] = {{topC, nc, topO, no, x},
                                          {bottomC, -nc, topO, no, -x},
                                          {topC, nc, bottomO, -no, -x},
                                          {bottomC, -nc, bottomO, -no, x}};
                for (const RimPair& pair : pairs) {
                    Vector3 candidate;
                    if (RimToRim(pair.c1, pair.n1, rc, pair.c2, pair.n2, ro, pair.x, candidate) == 1) {
                        Add(out, count, candidate);
                    }
                }
            }
            break;
        }
        default:
            break;
    }
    if (other.mNumEdgeDirections == 1) {
        const Vector3& no = other.mEdgeDirections[0];
        const float hho = other.mDimensions.x;
        AddRimToEdgeCandidate(topC, nc, rc, po, no, 0.0f, hho, out, count);
        AddRimToEdgeCandidate(bottomC, -nc, rc, po, no, 0.0f, hho, out, count);
        AddLineToEdgeCandidate(pc, nc, po, no, 0.0f, hho, out, count);
    } else if (other.mVolumeType == GPInstance::BOX) {
        const Vector3* axes = other.mFaceNormals;
        const Vector3& h = other.mDimensions;
        for (const Vector3& rim : {topC, bottomC}) {
            float k[3];
            Vector3 corner = po;
            for (u32 i = 0; i < 3; ++i) {
                // Picks the corner on the rim centre's side of each axis, so only the three edges
                // meeting there are tried.
                k[i] = Dot(rim - po, axes[i]) >= 0.0f ? h[i] : -h[i];
                corner += axes[i] * k[i];
            }
            for (u32 i = 0; i < 3; ++i) {
                // Measured from the corner, the edge's midpoint is at -k: h = 2 and k = 2 make it
                // run from -4 to 0, k = -2 from 0 to 4.
                AddRimToEdgeCandidate(rim, nc, rc, corner, axes[i], -k[i], h[i], out, count);
            }
        }
        float s[3];
        Vector3 silhouette = po;
        for (u32 i = 0; i < 3; ++i) {
            // Starts from the corner farthest along nc. Flipping one axis and then running along
            // each of the other two yields the six edges that outline the box seen along nc,
            // leaving out those at the farthest and nearest corners.
            s[i] = Dot(nc, axes[i]) >= 0.0f ? h[i] : -h[i];
            silhouette += axes[i] * s[i];
        }
        for (u32 negated = 0; negated < 3; ++negated) {
            const Vector3 corner = silhouette - axes[negated] * (2.0f * s[negated]);
            for (u32 step = 1; step <= 2; ++step) {
                const u32 j = (negated + step) % 3;
                AddLineToEdgeCandidate(pc, nc, corner, axes[j], -s[j], h[j], out, count);
            }
        }
    } else if (other.mVolumeType == GPInstance::TRIANGLE) {
        const GPTriangle& triangle = static_cast<const GPTriangle&>(other);
        // The edge order has to match mEdgeDirections and mDimensions, because the last loop
        // combines edge k's start from here with its direction and length from there.
        const Vector3* starts[3] = {&triangle.Vertex0(), &triangle.Vertex2(), &triangle.Vertex1()};
        const Vector3* ends[3] = {&triangle.Vertex2(), &triangle.Vertex1(), &triangle.Vertex0()};
        for (u32 k = 0; k < 3; ++k) {
            Add(out, count, NearestRimToEdge(pc, nc, hhc, rc, *starts[k], *ends[k]));
        }
        for (u32 k = 0; k < 3; ++k) {
            const float half = 0.5f * other.mDimensions[k];
            AddLineToEdgeCandidate(pc, nc, *starts[k], other.mEdgeDirections[k], half, half, out, count);
        }
    }
    return count;
}

float FindBestSepDirWithCylinder(Vector3& dir, const GPInstance& cylinder, const GPInstance& other) {
    Vector3 candidates[kMaxSeparatingCandidates];
    const u32 count = CylinderSeparatingDirectionCandidates(cylinder, other, candidates);
    return Evaluate(cylinder, other, candidates, count, dir);
}

// Takes an offset from the centre, not a point. The part along the axis is dropped and the rest
// stretched to the radius: (3, 0, 4) about the z axis with radius 2 gives centre + (2, 0, 0).
Vector3 ProjectOntoRim(const Vector3& offset, const Vector3& centre, const Vector3& axis, float radius) {
    Vector3 u = Across(offset, axis);
    if (MagnitudeSquared(u) >= kSmallest) {
        u = Unit(u);
    }
    return centre + u * radius;
}

// Unit direction from p to q. If the points coincide, p - o crossed with a gives the rim's
// tangent, and crossing that with b gives a direction square to both curves; a is the last resort
// and should be a unit vector.
Vector3 NormalSeparation(const Vector3& p, const Vector3& q, const Vector3& o, const Vector3& a, const Vector3& b) {
    const Vector3 d = q - p;
    if (MagnitudeSquared(d) > kSmallest) {
        return Unit(d);
    }
    const Vector3 fallback = Cross(Cross(p - o, a), b);
    return MagnitudeSquared(fallback) > kSmallest ? Unit(fallback) : a;
}

// Searches the edge for the point X whose link to its nearest rim point is square to the edge.
// Sample.d is that link projected on E, so the search looks for its change of sign.
Vector3 RimToEdge(const Vector3& C, const Vector3& N, float R, const Vector3& s0, const Vector3& s1) {
    const Vector3 E = s1 - s0;
    // This is E flattened into the rim's plane, so t marks where the edge passes closest to the
    // axis. An edge parallel to N gets t = 0 and keeps both ends.
    const Vector3 flat = Cross(Cross(N, E), N);
    const float along = Dot(E, flat);
    const float t = along > 0.0f ? Dot(C - s0, flat) / along : 0.0f;
    struct Sample {
        Vector3 X;
        Vector3 R;
        float d;
    };
    const auto sample = [&](const Vector3& X) {
        const Vector3 onRim = ProjectOntoRim(X - C, C, N, R);
        return Sample{X, onRim, Dot(onRim - X, E)};
    };
    Vector3 endA = s0, endB = s1;
    // endA becomes the end lower along N. If the edge passes the axis between its ends, only the
    // stretch from endA to that point is searched.
    if (Dot(E, N) < 0.0f) {
        endA = s1;
        endB = s0;
    }
    if (t > 0.0f && t < 1.0f) {
        endB = s0 + E * t;
    }
    Sample a = sample(endA);
    Sample b = sample(endB);
    if (a.d * b.d > 0.0f) {
        const Sample& nearer = math::fpu::Abs(b.d) < math::fpu::Abs(a.d) ? b : a;
        return NormalSeparation(nearer.R, nearer.X, C, N, E);
    }
    Sample lo = a, hi = b;
    if (a.d > b.d) {
        lo = b;
        hi = a;
    }
    float w = 1.0f;
    for (u32 i = 0; i < 10 && lo.d < hi.d; ++i) {
        // Blends the straight-line root estimate with the midpoint, w halving so that the estimate
        // gains weight. With hi.d = 3, lo.d = -1 and w = 1, the estimate is 0.75 and lambda is
        // (0.75 + 0.5) / 2 = 0.625.
        const float lambda = (hi.d / (hi.d - lo.d) + 0.5f * w) / (1.0f + w);
        w *= 0.5f;
        const Sample x = sample(hi.X * (1.0f - lambda) + lo.X * lambda);
        (x.d < 0.0f ? lo : hi) = x;
    }
    const Sample& result = -lo.d < hi.d ? lo : hi;
    return NormalSeparation(result.R, result.X, C, N, E);
}

Vector3 NearestRimToEdge(const Vector3& centre, const Vector3& axis, float hh, float radius, const Vector3& s0,
                         const Vector3& s1) {
    const Vector3 E = s1 - s0;
    // The double cross points from the edge's line back towards the centre, so a negative dot puts
    // the line on the +axis side and selects the top rim. Otherwise the bottom rim is used, its
    // axis reversed to face outward.
    if (Dot(Cross(E, Cross(E, s0 - centre)), axis) < 0.0f) {
        return RimToEdge(centre + axis * hh, axis, radius, s0, s1);
    }
    return RimToEdge(centre - axis * hh, -axis, radius, s0, s1);
}

// Seeks a point on each rim such that the two match under projection onto each other's circle.
// Returns 1 with the direction from rim 1 to rim 2, or 0 with out untouched. x has to be the unit
// cross of N1 and N2.
u32 RimToRim(const Vector3& c1, const Vector3& N1, float r1, const Vector3& c2, const Vector3& N2, float r2,
             const Vector3& x, Vector3& out) {
    const float tol = 1e-7f * (r1 < r2 ? r1 : r2);
    if (tol < kSmallest) {
        return 0;
    }
    // Q2 is rim 2's farthest point against N1, and Q1 is rim 1's farthest against N2. If either
    // falls within the other's circle, seen along that circle's axis, the pair gives no candidate.
    Vector3 Q2 = c2 + Cross(x, N2) * r2;
    Vector3 Q1 = c1 - Cross(x, N1) * r1;
    if (MagnitudeSquared(Across(Q1 - c2, N2)) < r2 * r2 || MagnitudeSquared(Across(Q2 - c1, N1)) < r1 * r1) {
        return 0;
    }
    struct Pair {
        Vector3 Y;  // on rim 1
        Vector3 X;  // on rim 2
        float e;
    };
    // Zero when Y lies in the plane through rim 2's axis and X. As Y is already X projected onto
    // rim 1, a zero means both projections agree.
    const auto error = [&](const Vector3& Y, const Vector3& X) { return Dot(X - c2, Cross(N2, Y - c2)); };
    const auto finish = [&](const Pair& pair) {
        out = NormalSeparation(pair.Y, pair.X, c1, N1, Cross(pair.X - c2, N2));
        return 1u;
    };
    // Both centres lie in one plane square to x, so by symmetry the solution does too and
    // projections replace the search.
    if (math::fpu::Abs(Dot(c1 - c2, x)) < tol) {
        Q1 = ProjectOntoRim(Q2 - c1, c1, N1, r1);
        Q2 = ProjectOntoRim(Q1 - c2, c2, N2, r2);
        const Vector3 d = Q2 - Q1;
        out = MagnitudeSquared(d) > kSmallest ? Unit(d) : Unit(Cross(N1 + N2, x));
        return 1;
    }
    Vector3 P = c1;
    const float LSquared = MagnitudeSquared(c1 - c2);
    if (LSquared < (r1 + r2) * (r1 + r2) && LSquared > kSmallest) {
        const float L = Sqrt(LSquared);
        const float s = (L + r1 + r2) * 0.5f;
        // Height over side L of the triangle with sides L, r1 and r2, by Heron's formula: 5, 3 and
        // 4 give s = 6, area 6 and h = 2.4.
        const float h = 2.0f * Sqrt(s * (s - L) * (s - r1) * (s - r2)) / L;
        P = c1 + (Q1 - c1) * (h / r1);
    }
    const Vector3 P2 = ProjectOntoRim(P - c2, c2, N2, r2);
    Q1 = ProjectOntoRim(Q2 - c1, c1, N1, r1);
    const Vector3 P1 = ProjectOntoRim(P2 - c1, c1, N1, r1);
    Pair q{Q1, Q2, error(Q1, Q2)};
    const Pair p{P1, P2, error(P1, P2)};
    // The search needs errors of opposite sign. If they agree, q moves to the opposite point of
    // rim 2 for one more try.
    if (q.e * p.e > 0.0f) {
        q.X = c2 * 2.0f - q.X;
        q.Y = ProjectOntoRim(q.X - c1, c1, N1, r1);
        q.e = error(q.Y, q.X);
        if (q.e * p.e > 0.0f) {
            return 0;
        }
    }
    Pair lo = q, hi = p;
    if (q.e > p.e) {
        lo = p;
        hi = q;
    }
    float w = 1.0f;
    // Ends with the smaller error once it is within tol, or after ten refinements. Testing first
    // also keeps two zero errors from reaching the division.
    for (u32 i = 0;; ++i) {
        if (-lo.e < hi.e) {
            if (lo.e > -tol || i == 10) {
                return finish(lo);
            }
        } else if (hi.e < tol || i == 10) {
            return finish(hi);
        }
        const float lambda = (hi.e / (hi.e - lo.e) + 0.5f * w) / (1.0f + w);
        w *= 0.5f;
        // A blend of two rim points falls inside the circle, so it is pushed back out to r2.
        const Vector3 X = c2 + Unit(hi.X * (1.0f - lambda) + lo.X * lambda - c2) * r2;
        const Vector3 Y = ProjectOntoRim(X - c1, c1, N1, r1);
        const Pair next{Y, X, error(Y, X)};
        (next.e < 0.0f ? lo : hi) = next;
    }
}

// e is the edge's midpoint measured from point along direction, and f its half length, so
// direction should be a unit vector.
void AddRimToEdgeCandidate(const Vector3& centre, const Vector3& axis, float radius, const Vector3& point,
                           const Vector3& direction, float e, float f, Vector3* list, u32& count) {
    Add(list, count, RimToEdge(centre, axis, radius, point + direction * (e + f), point + direction * (e - f)));
}

void AddLineToEdgeCandidate(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, float e, float f,
                            Vector3* list, u32& count) {
    const Vector3 v = Cross(b, d);
    if (MagnitudeSquared(v) < kEpsilon) {
        // For parallel lines the part of a - c square to b separates them; if that vanishes too,
        // the lines coincide and b is added.
        const Vector3 w = Cross(Cross(b, a - c), b);
        Add(list, count, MagnitudeSquared(w) < kEpsilon ? b : Unit(w));
        return;
    }
    const Vector3 m = Cross(b, v);
    // Solves for the edge point nearest the endless line, measured from the edge's midpoint: e =
    // -2, f = 2 and a raw value of -5 give t = -3, so the edge is cut at e - f = -4.
    const float t = Dot(a - c, m) / Dot(m, d) - e;
    if (t > f || t < -f) {
        const Vector3 end = c + d * (t > f ? e + f : e - f);
        const Vector3 across = Across(end - a, b);
        // An edge end on the line gives no direction.
        if (MagnitudeSquared(across) > kEpsilon * MagnitudeSquared(end - a)) {
            Add(list, count, Unit(across));
        }
        return;
    }
    Add(list, count, Unit(v));
}

}  // namespace kv::collision
