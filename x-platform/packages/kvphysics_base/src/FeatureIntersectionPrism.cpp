/*
 * Matches up points between two contact features along a direction and stores them as pairs, one
 * point on each feature. The number of edges decides the case: none is a point, one an edge, three
 * or more a face, and each combination has its own routine. Overlapping features yield pairs
 * around the overlap, while separated ones fall back to their nearest boundary parts. The
 * fallbacks also adjust the features' region codes, so the inputs are changed, and some of them
 * set a normal from the first feature to the second.
 */
#include "kv/collision/FeatureIntersectionPrism.h"

#include <initializer_list>

namespace kv::collision {

using math::fpu::Abs;
using math::fpu::Cross;
using math::fpu::Dot;
using math::fpu::MagnitudeSquared;

namespace {

// Mostly compared with the squared sine between two unit directions, so it treats them as parallel
// below roughly 3.5e-4 radians.
constexpr float kEpsilon = 1.1920929e-7f;    // 2^-23
constexpr float kSmallest = 1.1754944e-38f;  // smallest normal float

// There is no check for a zero vector here; v must have some length.
Vector3 Unit(const Vector3& v) { return v * math::fpu::InvSqrtFast(MagnitudeSquared(v)); }

// Collects pairs in (first feature, second feature) order whichever feature a case treats first.
struct Pairs {
    void Emit(const Vector3& onA, const Vector3& onB) {
        // Pairs beyond the capacity are dropped without notice, so the order in which a case emits
        // decides which ones survive.
        if (prism.numPairs < kvc_FeatureIntersectionPrism::kMaxPairs) {
            prism.pointsOn1[prism.numPairs] = swapped ? onB : onA;
            prism.pointsOn2[prism.numPairs] = swapped ? onA : onB;
            ++prism.numPairs;
        }
    }
    void SetNormalFromFirstPair() {
        // Reads the stored pair, after any swap, so the normal runs from the first feature to the
        // second whichever was treated as A. One pair must have been emitted before.
        const Vector3 d = prism.pointsOn2[0] - prism.pointsOn1[0];
        // In float arithmetic the product rounds to zero, so any non-zero squared distance passes.
        // Coincident points leave the normal unset.
        if (MagnitudeSquared(d) > kSmallest * kSmallest) {
            prism.normal = Unit(d);
            prism.normalSet = 1;
        }
    }

    kvc_FeatureIntersectionPrism& prism;
    bool swapped;
};

// Vertex k is the start of edge k, so edge k runs from vertex k to the next one round the loop.
const Vector3& Vertex(const Feature& face, s32 k) { return face.edges[k].base; }
Vector3 EdgeEnd(const FeatureEdge& edge) { return edge.base + edge.dir * edge.length; }

// The nearest point of an edge with its region change: +1 at the start, -1 at the end.
Vector3 ClampToEdge(const FeatureEdge& edge, float t, s32& regionChange) {
    // t is a distance, not a fraction, because edge.dir is taken as unit length.
    regionChange = 0;
    if (t < 0.0f) {
        t = 0.0f;
        regionChange = 1;
    } else if (t > edge.length) {
        t = edge.length;
        regionChange = -1;
    }
    return edge.base + edge.dir * t;
}

Vector3 NearestOnEdge(const FeatureEdge& edge, const Vector3& p, s32& regionChange) {
    return ClampToEdge(edge, Dot(p - edge.base, edge.dir), regionChange);
}

// Added through a signed type so that a change of -1 lowers the unsigned region.
void AddRegion(Feature& feature, s32 change) { feature.region = static_cast<u32>(static_cast<s32>(feature.region) + change); }

// Moves q along dir onto the plane through point across dir.
Vector3 OntoPlaneAcross(const Vector3& q, const Vector3& point, const Vector3& dir) {
    // Needs a unit dir; otherwise the step is scaled by its squared length.
    return q + dir * Dot(dir, point - q);
}

// Pulls a point on the face's plane back into the face by the side planes through its edges along dir;
// the code is 2k + 1, 2 or 3 for a point put on edge k's start, inside or end, 0 when it stays.
Vector3 PullIntoFace(const Feature& face, const Vector3& q, const Vector3& dir, u32& code) {
    code = 0;
    s32 worst = -1;
    float worstDistance = 0.0f;
    Vector3 worstNormal;
    for (s32 k = 0; k < face.numedges; ++k) {
        // This plane normal points into the face when the loop turns counter-clockwise about dir,
        // so negative distances are outside. That is the opposite sign to the edges' pn, where
        // positive is outside.
        const Vector3 c = Cross(dir, face.edges[k].dir);
        // An edge running along dir has no side plane.
        if (MagnitudeSquared(c) <= kEpsilon) {
            continue;
        }
        const Vector3 unit = Unit(c);
        const float d = Dot(unit, q - Vertex(face, k));
        if (worst < 0 || d < worstDistance) {
            worst = k;
            worstDistance = d;
            worstNormal = unit;
        }
    }
    if (worst < 0 || worstDistance >= 0.0f) {
        return q;
    }
    const FeatureEdge& edge = face.edges[worst];
    // worstDistance is negative here, so this moves q inward: -0.3 shifts it 0.3 along the normal.
    // Only the most violated plane is corrected, and the clamp to its edge does the rest.
    const Vector3 moved = q - worstNormal * worstDistance;
    const float t = Dot(moved - edge.base, edge.dir);
    const u32 k = static_cast<u32>(worst);
    if (t < 0.0f) {
        // Odd codes are corners and even ones edges. The corner between edges 0 and 1 gets 3 from
        // either side: 2 * 0 + 3 as the end of edge 0, 2 * 1 + 1 as the start of edge 1.
        code = 2 * k + 1;
        return edge.base;
    }
    if (t > edge.length) {
        code = 2 * k + 3;
        return EdgeEnd(edge);
    }
    code = 2 * k + 2;
    return moved;
}

void PointFace(Pairs& pairs, const Vector3& p, Feature& face, const Vector3& dir) {
    // The point drops onto the plane across dir through vertex 0, not onto the plane of the face's
    // own normal.
    Vector3 q = OntoPlaneAcross(p, Vertex(face, 0), dir);
    s32 worst = -1;
    float worstDistance = 0.0f;
    for (s32 k = 0; k < face.numedges; ++k) {
        const float d = Dot(face.edges[k].pn, q - Vertex(face, k));
        if (worst < 0 || d > worstDistance) {
            worst = k;
            worstDistance = d;
        }
    }
    // A point inside all the side planes keeps q as projected and leaves the region alone.
    // Otherwise the furthest plane pulls it back, with the same codes as PullIntoFace.
    if (worst >= 0 && worstDistance > 0.0f) {
        const FeatureEdge& edge = face.edges[worst];
        q -= edge.pn * worstDistance;
        const float t = Dot(q - edge.base, edge.dir);
        const s32 k = worst;
        if (t < 0.0f) {
            q = edge.base;
            AddRegion(face, 2 * k + 1);
        } else if (t > edge.length) {
            q = EdgeEnd(edge);
            AddRegion(face, 2 * k + 3);
        } else {
            AddRegion(face, 2 * k + 2);
        }
    }
    pairs.Emit(p, q);
}

void EdgeEdge(Pairs& pairs, Feature& f1, Feature& f2, const Vector3& dir) {
    const FeatureEdge& e1 = f1.edges[0];
    const FeatureEdge& e2 = f2.edges[0];
    // For unit directions this squared cross product equals 1 - b * b, so the test also guards the
    // division below.
    if (MagnitudeSquared(Cross(e1.dir, e2.dir)) > kEpsilon) {
        const Vector3 w = e1.base - e2.base;
        const float b = Dot(e1.dir, e2.dir);
        // Parameter on e1 of the point where the two lines come closest. With e1 along x from the
        // origin and e2 along y from (3, -1, 1), b is 0, w is (-3, 1, -1) and s is 3.
        const float s = (b * Dot(e2.dir, w) - Dot(e1.dir, w)) / (1.0f - b * b);
        s32 change1, change2;
        const Vector3 first = ClampToEdge(e1, s, change1);
        const Vector3 second = NearestOnEdge(e2, first, change2);
        // Clamping on e2 can move the best point on e1, so it is projected once more. That
        // overwrites change1, and the region then matches the point actually emitted.
        const Vector3 back = NearestOnEdge(e1, second, change1);
        AddRegion(f1, change1);
        AddRegion(f2, change2);
        pairs.Emit(back, second);
        return;
    }
    // Parallel edges are compared as intervals along whichever direction is more nearly across
    // dir.
    const Vector3& u = Abs(Dot(dir, e1.dir)) < Abs(Dot(dir, e2.dir)) ? e1.dir : e2.dir;
    const float a0 = Dot(e1.base, u), a1 = Dot(EdgeEnd(e1), u);
    const float b0 = Dot(e2.base, u), b1 = Dot(EdgeEnd(e2), u);
    const float min1 = math::fpu::Min(a0, a1), max1 = math::fpu::Max(a0, a1);
    const float min2 = math::fpu::Min(b0, b1), max2 = math::fpu::Max(b0, b1);
    const float lo = math::fpu::Max(min1, min2);
    const float hi = math::fpu::Min(max1, max2);
    // Spans 0..4 and 3..7 overlap in 3..4 and give a pair at 3 and another at 4. Spans that only
    // touch go on to the facing ends.
    if (lo < hi) {
        // The line through u * c along dir meets the plane through the edge across its perpendicular,
        // then drops onto the edge's line.
        const auto onLine = [&dir, &u](const FeatureEdge& edge, float c) {
            // m lies in the plane of dir and the edge, at right angles to the edge. dir must be
            // clearly off the edge's direction, or Dot(m, dir) vanishes.
            const Vector3 m = Unit(Cross(Cross(dir, edge.dir), edge.dir));
            const Vector3 origin = u * c;
            const Vector3 x = origin + dir * (Dot(m, edge.base - origin) / Dot(m, dir));
            return edge.base + edge.dir * Dot(x - edge.base, edge.dir);
        };
        for (const float c : {lo, hi}) {
            pairs.Emit(onLine(e1, c), onLine(e2, c));
        }
        return;
    }
    // Facing ends: -1 when an edge gives its start, +1 its end.
    const bool firstBelow = min1 < min2;
    // The lower edge gives its upper end and the other its lower one, whichever way each runs. For
    // e1 from 0 to 2 and e2 from 7 to 5 both ends are taken, pairing 2 with 5.
    const bool take1End = firstBelow ? a1 > a0 : a1 < a0;
    const bool take2End = firstBelow ? b1 < b0 : b1 > b0;
    AddRegion(f1, take1End ? 1 : -1);
    AddRegion(f2, take2End ? 1 : -1);
    pairs.Emit(take1End ? EdgeEnd(e1) : e1.base, take2End ? EdgeEnd(e2) : e2.base);
}

// The edge against the face; pairs are emitted as (edge point, face point) and swapped by the caller's
// order.
void EdgeFace(Pairs& pairs, Feature& edgeFeature, Feature& face, const Vector3& dir) {
    const FeatureEdge& edge = edgeFeature.edges[0];
    const Vector3& A0 = edge.base;
    const Vector3& D = edge.dir;
    const float L = edge.length;
    const Vector3& V0 = Vertex(face, 0);
    float tmin = 0.0f, tmax = L;
    bool missing = false;
    Vector3 sidePlane;
    s32 sideVertex = -1;
    for (s32 k = 0; k < face.numedges; ++k) {
        const Vector3 c = Cross(dir, face.edges[k].dir);
        if (MagnitudeSquared(c) < 0.001f * 0.001f) {
            continue;
        }
        const Vector3 unit = Unit(c);
        const float rate = Dot(unit, D);
        const float s = Dot(unit, Vertex(face, k) - A0);
        // The edge runs within about 3 degrees of this side plane, where s / rate would be
        // unreliable. It is either inside for its whole length or, with s > 0, beside the face.
        if (Abs(rate) < 0.05f) {
            if (s > 0.0f) {
                missing = true;
                sidePlane = unit;
                sideVertex = k;
            }
            continue;
        }
        const float t = s / rate;
        // The inner side is rate * t >= s, so a positive rate raises the lower limit: rate 0.5 and
        // s 1 give t >= 2. A negative rate lowers the upper limit.
        if (rate > 0.0f) {
            tmin = math::fpu::Max(tmin, t);
            if (tmin > tmax) {
                // The span has become empty. Collapsing it to one parameter sends the edge to the
                // single pair at the end of this function.
                tmin = tmax;
                missing = true;
                break;
            }
        } else {
            tmax = math::fpu::Min(tmax, t);
            if (tmax < tmin) {
                tmax = tmin;
                missing = true;
                break;
            }
        }
    }
    if (!missing) {
        const Vector3& n = face.ownNormal;
        for (const float t : {tmin, tmax}) {
            const Vector3 p = A0 + D * t;
            // Slides p along dir onto the face's own plane; dir must not lie in that plane, since
            // Dot(dir, n) is the divisor.
            pairs.Emit(p, p + dir * (Dot(V0 - p, n) / Dot(dir, n)));
        }
        return;
    }
    s32 change;
    // The edge passes alongside the face with some length left, so two pairs describe the contact
    // better than one.
    if (tmax - tmin > 0.001f && sideVertex >= 0) {
        Vector3 p = OntoPlaneAcross(A0, V0, dir);
        // sidePlane is at right angles to dir, so this second shift keeps p on the plane set by
        // the line above.
        p += sidePlane * Dot(sidePlane, Vertex(face, sideVertex) - p);
        u32 code0, code1;
        const Vector3 face0 = PullIntoFace(face, p + D * tmin, dir, code0);
        const Vector3 face1 = PullIntoFace(face, p + D * tmax, dir, code1);
        // Clearing the low bit turns the larger code into that of an edge: codes 2 and 3 both
        // become 2, edge 0 itself.
        AddRegion(face, static_cast<s32>((code0 > code1 ? code0 : code1) & ~1u));
        const Vector3 edge0 = NearestOnEdge(edge, face0, change);
        const Vector3 edge1 = NearestOnEdge(edge, face1, change);
        pairs.Emit(edge0, face0);
        pairs.Emit(edge1, face1);
        const Vector3 v = face0 - edge0;
        // Removing the part along the edge leaves a normal square to it. The strict test below
        // also fails for a zero vector, and the sign flips when the edge is the second feature,
        // keeping first to second.
        const Vector3 across = v - D * Dot(v, D);
        if (MagnitudeSquared(Cross(across, D)) > kEpsilon * MagnitudeSquared(across)) {
            pairs.prism.normal = Unit(pairs.swapped ? -across : across);
            pairs.prism.normalSet = 1;
        }
        return;
    }
    u32 code;
    const Vector3 facePoint = PullIntoFace(face, OntoPlaneAcross(A0 + D * tmin, V0, dir), dir, code);
    AddRegion(face, static_cast<s32>(code));
    const Vector3 edgePoint = NearestOnEdge(edge, facePoint, change);
    AddRegion(edgeFeature, change);
    pairs.Emit(edgePoint, facePoint);
}

// Face on face: each face's vertices against the other's side planes, the crossings of their boundary
// edges, and the nearest boundary features when nothing overlaps.
void FaceFace(kvc_FeatureIntersectionPrism& prism, Feature& f1, Feature& f2) {
    // This is 2^-46, the square of 2^-23. A distance smaller than about 1.2e-7 of the offset's
    // length counts as lying on the plane, neither outside nor crossing.
    constexpr float kSignificant = 1.4210855e-14f;
    const s32 n1 = f1.numedges, n2 = f2.numedges;
    // Bit i of entry j says that edge j of f2 crosses side plane i of f1. One u32 therefore has
    // room for 32 edges of f1.
    u32 crossings2[Feature::kMaxEdges] = {};
    bool outside1[Feature::kMaxEdges] = {}, outside2[Feature::kMaxEdges] = {};
    float best = -3.4028235e38f;
    bool separatingOnFirst = true;
    s32 separatingEdge = 0, nearestVertex = 0;

    // Walks the other face's vertices against side plane i of the face; marks outside vertices, reports
    // crossings of the other face's edges from the previous vertex, and keeps the nearest vertex.
    const auto walk = [&](const Feature& face, s32 i, const Feature& other, bool* outside, auto&& crossing,
                          bool firstSeparates) {
        const FeatureEdge& side = face.edges[i];
        const s32 count = other.numedges;
        const auto distance = [&](s32 j, bool& significant) {
            const Vector3 offset = Vertex(other, j) - side.base;
            const float d = Dot(side.pn, offset);
            significant = d * d > kSignificant * MagnitudeSquared(offset);
            return d;
        };
        bool previousSignificant;
        // Starting from the last vertex includes the closing edge from there back to vertex 0.
        float previous = distance(count - 1, previousSignificant);
        float smallest = previous;
        s32 smallestVertex = count - 1;
        for (s32 j = 0; j < count; ++j) {
            bool significant;
            const float d = distance(j, significant);
            if (significant && d > 0.0f) {
                outside[j] = true;
            }
            if (significant && previousSignificant && (d > 0.0f) != (previous > 0.0f)) {
                crossing(j == 0 ? count - 1 : j - 1, previous, d);
            }
            if (d < smallest) {
                smallest = d;
                smallestVertex = j;
            }
            previous = d;
            previousSignificant = significant;
        }
        // Keeps the plane whose nearest vertex is furthest out, over both faces. It is used only
        // when no overlap is found.
        if (smallest > best) {
            best = smallest;
            separatingOnFirst = firstSeparates;
            separatingEdge = i;
            nearestVertex = smallestVertex;
        }
    };
    const auto projectOnto = [](const Feature& face, const Vector3& v) {
        return v + face.ownNormal * Dot(Vertex(face, 0) - v, face.ownNormal);
    };
    Pairs pairs{prism, false};

    // Must run before the walk over f2, which reads the crossing bits gathered here.
    for (s32 i = 0; i < n1; ++i) {
        walk(f1, i, f2, outside2, [&](s32 start, float, float) { crossings2[start] |= 1u << i; }, true);
    }
    bool emitted = false;
    bool all = true;
    for (s32 j = 0; j < n2; ++j) {
        if (!outside2[j]) {
            pairs.Emit(projectOnto(f1, Vertex(f2, j)), Vertex(f2, j));
            emitted = true;
        } else {
            all = false;
        }
    }
    // All of f2 lies within f1, so its vertices already outline the overlap.
    if (all) {
        return;
    }
    for (s32 k = 0; k < n2; ++k) {
        walk(f2, k, f1, outside1,
             [&](s32 start, float previous, float d) {
                 // Crossing a side plane is not enough, as the plane extends beyond its edge. The
                 // two edges cross only if each one also crosses the other's plane.
                 if ((crossings2[k] & (1u << start)) == 0) {
                     return;
                 }
                 const FeatureEdge& edge = f1.edges[start];
                 // The signs differ, so previous - d is not zero. previous = 1 and d = -3 put the
                 // point a quarter of the way along the edge.
                 const Vector3 point = edge.base + edge.dir * (edge.length * previous / (previous - d));
                 pairs.Emit(point, projectOnto(f2, point));
                 emitted = true;
             },
             false);
    }
    for (s32 j = 0; j < n1; ++j) {
        if (!outside1[j]) {
            pairs.Emit(Vertex(f1, j), projectOnto(f2, Vertex(f1, j)));
            emitted = true;
        }
    }
    if (emitted) {
        return;
    }

    // Nothing overlaps: the separating edge of one face against the nearest vertex of the other, or
    // against the other's edge at that vertex when the two run nearly parallel.
    Feature& edgeFace = separatingOnFirst ? f1 : f2;
    Feature& vertexFace = separatingOnFirst ? f2 : f1;
    // From here on pairs are emitted as (edge face, vertex face), and the flag puts them back in
    // the caller's order.
    pairs.swapped = !separatingOnFirst;
    const s32 i = separatingEdge;
    const s32 m = nearestVertex;
    const FeatureEdge& ei = edgeFace.edges[i];
    const s32 count = vertexFace.numedges;
    s32 partner = -1;
    // Two edges meet at vertex m, the one ending there and the one starting there. Either is a
    // partner if the separating edge runs nearly along it, that is, across its pn.
    const s32 before = m == 0 ? count - 1 : m - 1;
    if (Abs(Dot(ei.dir, vertexFace.edges[before].pn)) < 0.05f) {
        partner = before;
    } else if (Abs(Dot(ei.dir, vertexFace.edges[m].pn)) < 0.05f) {
        partner = m;
    }
    const Vector3& A0 = ei.base;
    const Vector3 A1 = EdgeEnd(ei);
    const float Li = ei.length;
    const Vector3& Di = ei.dir;
    if (partner >= 0) {
        const FeatureEdge& ek = vertexFace.edges[partner];
        const Vector3& B0 = ek.base;
        const Vector3 B1 = EdgeEnd(ek);
        const float Lk = ek.length;
        const Vector3& Dk = ek.dir;
        vertexFace.region = static_cast<u32>(2 * partner + 2);
        edgeFace.region = static_cast<u32>(2 * i + 2);
        // Facing edges of the two loops run in opposite directions, so along Dk the separating
        // edge covers t0 - Li to t0 and the partner 0 to Lk.
        const float t0 = Dot(A0 - B0, Dk);
        // No overlap on this side: the two starts face each other, and -1 turns both edge codes
        // into start corners. The next branch does the same for the two ends with +1.
        if (t0 < kSmallest) {
            pairs.Emit(A0, B0);
            AddRegion(edgeFace, -1);
            AddRegion(vertexFace, -1);
        } else if (Lk + Li - t0 < kSmallest) {
            pairs.Emit(A1, B1);
            AddRegion(edgeFace, 1);
            AddRegion(vertexFace, 1);
        } else {
            // Emits both ends of the shared stretch. With Lk = 4, Li = 3 and t0 = 5, the first
            // pair is A0 + Di * 1 with B1 and the second A1 with B0 + Dk * 2.
            if (Lk - t0 < kSmallest) {
                pairs.Emit(A0 + Di * (t0 - Lk), B1);
            } else {
                pairs.Emit(A0, B0 + Dk * t0);
            }
            if (Li - t0 < kSmallest) {
                pairs.Emit(A1, B0 + Dk * (t0 - Li));
            } else {
                pairs.Emit(A0 + Di * t0, B0);
            }
        }
    } else {
        // Corner against edge: regions are assigned here, not added to, and the edge's code moves
        // to a corner when t is clamped.
        vertexFace.region = static_cast<u32>(2 * m + 1);
        edgeFace.region = static_cast<u32>(2 * i + 2);
        float t = Dot(Vertex(vertexFace, m) - A0, Di);
        if (t < kSmallest) {
            t = 0.0f;
            edgeFace.region = static_cast<u32>(2 * i + 1);
        } else if (t > Li) {
            t = Li;
            edgeFace.region = static_cast<u32>(2 * i + 3);
        }
        pairs.Emit(A0 + Di * t, Vertex(vertexFace, m));
    }
    pairs.SetNormalFromFirstPair();
}

}  // namespace

u32 FindFeatureIntersectionPrism(kvc_FeatureIntersectionPrism& prism, Feature& f1, Feature& f2, const Vector3& dir) {
    // Only the pair count is reset. normalSet is written just when a case finds a normal, and
    // otherwise keeps its value from before the call.
    prism.numPairs = 0;
    const bool face1 = f1.numedges >= 3, face2 = f2.numedges >= 3;
    if (f1.numedges == 0 || f2.numedges == 0) {
        // The point is always emitted first, so the order is swapped when f1 is not the point.
        // With two points f1 takes that role and nothing is swapped.
        Pairs pairs{prism, f1.numedges != 0};
        Feature& point = f1.numedges == 0 ? f1 : f2;
        Feature& other = f1.numedges == 0 ? f2 : f1;
        if (other.numedges == 0) {
            pairs.Emit(f1.pt, f2.pt);
        } else if (other.numedges == 1) {
            s32 change;
            const Vector3 nearest = NearestOnEdge(other.edges[0], point.pt, change);
            AddRegion(other, change);
            pairs.Emit(point.pt, nearest);
        } else {
            PointFace(pairs, point.pt, other, dir);
        }
    } else if (!face1 && !face2) {
        Pairs pairs{prism, false};
        EdgeEdge(pairs, f1, f2, dir);
    } else if (face1 && face2) {
        FaceFace(prism, f1, f2);
    } else {
        // EdgeFace emits the edge's point first, so pairs are swapped when the face is f1.
        Pairs pairs{prism, face1};
        EdgeFace(pairs, face1 ? f2 : f1, face1 ? f1 : f2, dir);
    }
    return 1;
}

}  // namespace kv::collision
