/*
 * Finds the contact between two volumes, each a core shape with a rounding radius. A separating
 * direction running from the first to the second is searched for or given, pairs further apart
 * than both radii plus the padding are dropped, and the facing features are reduced to point
 * pairs. A normal is then chosen, and triangle contacts are kept or dropped by the triangle's
 * flags and edge cosines. The single and batch tests share TakeFeatures and then FinishPair;
 * ComputeContactPoints has its own sequence, which filters before it rounds and reports the normal
 * reversed. The triangle tolerances are globals read by the filter.
 */
#include "kv/collision/PrimitivePairIntersect.h"

#include "kv/collision/SeparatingDirection.h"
#include "PrimitiveMethods.h"

namespace kv::collision {

using math::fpu::Abs;
using math::fpu::Cross;
using math::fpu::Dot;
using math::fpu::MagnitudeSquared;

// Cosine between the contact normal and the face normal from which a contact counts as a face
// contact; 0.99985 is a cone of about one degree on either side of the triangle.
float kvc_TriangleFaceNormalTolerance = 0.99985f;
// Has an effect only while the face tolerance is set above it: an edge or corner region means the
// cosine is already below the face tolerance, so with equal values this limit is not reached.
float kvc_TriangleEdgeCullingTolerance = 0.99985f;

// Hands back the former value so that a caller can restore it. The setting is global and changes
// region choice for all triangles: 0.9999 narrows the face cone to about 0.8 degrees.
float SetTriangleFaceNormalTolerance(float tolerance) {
    const float former = kvc_TriangleFaceNormalTolerance;
    kvc_TriangleFaceNormalTolerance = tolerance;
    return former;
}

namespace {

constexpr float kEpsilon = 1.1920929e-7f;  // 2^-23

// v must have length, since nothing here guards a zero vector. ChooseNormal checks the size first,
// and TriangleRegion has already returned for normals close to the face normal.
Vector3 Unit(const Vector3& v) { return v * math::fpu::InvSqrtFast(MagnitudeSquared(v)); }

constexpr u32 kOneSided = 0x10;
constexpr u32 kEdgeCosinesValid = 0x100;
// Edges 0, 1 and 2 have the bits 0x20, 0x40 and 0x80.
constexpr u32 EdgeBit(u32 k) { return 0x20u << k; }

// Regions: 0 face; 1, 2, 4 edges 0, 1, 2; 3, 5, 6 the corners of edges 0 and 1, 0 and 2, 1 and 2.
u32 CornerBit(u32 region) { return region == 3 ? 0x400u : (region == 5 ? 0x200u : 0x800u); }

// Sorts a normal n, with d its cosine to the face normal, into a region by the direction in which
// it leans within the triangle's plane. A corner's code is the OR of its two edges' codes, as 6 =
// 2 | 4.
u32 TriangleRegion(const GPInstance& triangle, const Vector3& n, float d) {
    if (Abs(d) >= kvc_TriangleFaceNormalTolerance) {
        return 0;
    }
    const Vector3& face = triangle.mFaceNormals[0];
    const Vector3 t = Unit(n - face * d);
    const float a = Dot(t, TriangleFilterEdgeDirection(triangle, 2));
    const float b = Dot(t, TriangleFilterEdgeDirection(triangle, 1));
    const float c = Dot(t, TriangleFilterEdgeDirection(triangle, 0));
    // Corners are asked before edges because their directions can meet an edge test too: a = 0.5,
    // b = -1, c = 0.5 would also pass as edge 2 below. The 0.05 band leaves directions nearly
    // square to an edge to that edge: a = 0, b = -0.87, c = 0.87 fails all three corner tests and
    // gives region 4.
    if (a > 0.05f && b < -0.05f) {
        return 6;
    }
    if (b > 0.05f && c < -0.05f) {
        return 3;
    }
    if (c > 0.05f && a < -0.05f) {
        return 5;
    }
    if (a > -c && a <= -b) {
        return 4;
    }
    if (b > -a && b <= -c) {
        return 2;
    }
    if (c > -b && c <= -a) {
        return 1;
    }
    // A lean that fits no test, such as three zero products or values that are not numbers, is
    // treated as a face contact.
    return 0;
}

bool IsEdgeRegion(u32 region) { return region == 1 || region == 2 || region == 4; }
// Ask IsEdgeRegion first: any region other than 1 and 2 gives edge 2 here.
u32 EdgeOfRegion(u32 region) { return region == 1 ? 0 : (region == 2 ? 1 : 2); }

// Whether a corner contact passes edge k of the corner.
bool PassesCornerEdge(const GPInstance& triangle, const Vector3& n, u32 k, bool oneSided) {
    const Vector3& face = triangle.mFaceNormals[0];
    const Vector3& D = TriangleFilterEdgeDirection(triangle, k);
    // A normal leaning to this side of the edge passes without a look at the edge's bit or cosine.
    if (Dot(n, Cross(-D, face)) > 0.0f) {
        return true;
    }
    // Taking out the part along the edge leaves the angle to the face normal as seen along that
    // edge, so a lean towards the other edge of the corner does not count here.
    const float along = Dot(Unit(n - D * Dot(n, D)), face);
    const bool bit = (triangle.mFlags & EdgeBit(k)) != 0;
    const float cosine = triangle.mEdgeData[k];
    if (oneSided) {
        return bit && along >= cosine;
    }
    // A clear bit turns the comparison to the back of the face: with cosine 0.7 and along -0.8,
    // the edge passes when its bit is clear and fails when it is set.
    return (bit ? along : -along) >= cosine;
}

// A box whose instance and intervals are the box's own: the search takes its box pair path for two.
bool IsPlainBox(const Volume& v) {
    // The method table is checked as well as the volume's own table, so replacing the box interval
    // method in sVolumeMethods also turns off the box shortcuts.
    return v.vTable == &globalBoxVTable &&
           GPInstance::sVolumeMethods[GPInstance::BOX].mGetIntervals == &detail::GPBoxGetIntervals;
}

// The separating direction, cylinder cases first.
float Separate(const GPInstance& a, const GPInstance& b, Vector3& dir) {
    // The cylinder search wants the cylinder as its first shape. When only b is one, the shapes
    // are swapped and the direction is negated, so that dir still runs from a to b.
    if (a.mVolumeType == GPInstance::CYLINDER) {
        return FindBestSepDirWithCylinder(dir, a, b);
    }
    if (b.mVolumeType == GPInstance::CYLINDER) {
        const float separation = FindBestSepDirWithCylinder(dir, b, a);
        dir = -dir;
        return separation;
    }
    return FindBestSeparatingDirection(dir, a, b);
}

// The single pair's direction or the prism's normal when it separates the core shapes at least as well
// as the separating direction, else that direction. The contact generator measures the pair's length,
// the pair test its squared length.
Vector3 ChooseNormal(const GPInstance& a, const GPInstance& b, const kvc_FeatureIntersectionPrism& prism,
                     const Vector3& sepDir, float sepDist, bool measureLength) {
    Vector3 candidate;
    if (prism.numPairs == 1) {
        const Vector3 v = prism.pointsOn2[0] - prism.pointsOn1[0];
        // The same limit means different distances for the two callers: 1.2e-7 as a length, but
        // about 0.00035 once squared. Points 0.0001 apart therefore give a candidate to
        // ComputeContactPoints but not to FinishPair.
        const float size = measureLength ? math::fpu::Magnitude(v) : MagnitudeSquared(v);
        // Written as a negation so that a size that is not a number also falls back to the
        // separating direction.
        if (!(size > kEpsilon)) {
            return sepDir;
        }
        candidate = Unit(v);
    } else if (prism.normalSet != 0) {
        candidate = prism.normal;
    } else {
        return sepDir;
    }
    Interval ia, ib;
    a.GetIntervals(&candidate, 1, &ia);
    b.GetIntervals(&candidate, 1, &ib);
    // The candidate may point either way, so the gap is measured on both sides. With a over 0 to 1
    // and b over 3 to 4, beyond is -4 and toward is 2: the candidate stands if sepDist is at most
    // 2. If beyond is the larger, it is negated below to run from a to b.
    const float beyond = ia.min - ib.max;
    const float toward = ib.min - ia.max;
    if ((beyond > toward ? beyond : toward) < sepDist) {
        return sepDir;
    }
    return beyond > toward ? -candidate : candidate;
}

// Moves a pair onto the rounded surfaces: p' = p + n r1, q' = q - n r2, both placed about their midpoint
// along n; returns the signed distance.
float RoundPair(Vector3& p, Vector3& q, const Vector3& n, float r1, float r2) {
    // n must have unit length. With p at 0, q at 1 along n and radii 0.6 and 0.7, the points
    // become 0.6 and 0.3 and the distance -0.3, negative for an overlap. Any sideways offset
    // between p and q is split evenly, so both end on one line along n.
    const Vector3 p1 = p + n * r1;
    const Vector3 q1 = q - n * r2;
    const float d = Dot(q1 - p1, n);
    const Vector3 middle = (p1 + q1) * 0.5f;
    p = middle - n * (d * 0.5f);
    q = middle + n * (d * 0.5f);
    return d;
}

// Both triangle filters; on a kept contact with the face normal taken, the first points move onto the
// lines through their partners along it.
bool FilterTriangles(const GPInstance& a, const GPInstance& b, Vector3& n, Vector3* firsts, const Vector3* seconds,
                     u32 count, float minEdgeCosine, float edgeCosineTolerance) {
    bool faceNormalTaken = false;
    if (a.mVolumeType == GPInstance::TRIANGLE) {
        if (!FilterTriangleContact(a, n, minEdgeCosine, edgeCosineTolerance, faceNormalTaken)) {
            return false;
        }
    }
    if (b.mVolumeType == GPInstance::TRIANGLE) {
        // The filter expects the normal as seen from its triangle being the first shape, so b gets
        // it reversed. It sees any change already made for a, and its own change is turned back
        // afterwards.
        Vector3 reversed = -n;
        bool taken = false;
        if (!FilterTriangleContact(b, reversed, minEdgeCosine, edgeCosineTolerance, taken)) {
            return false;
        }
        n = -reversed;
        faceNormalTaken = faceNormalTaken || taken;
    }
    if (faceNormalTaken) {
        for (u32 i = 0; i < count; ++i) {
            // Keeps each pair's distance along the new normal and drops the sideways offset that
            // the old normal had allowed.
            firsts[i] = seconds[i] + n * Dot(firsts[i] - seconds[i], n);
        }
    }
    return true;
}

// Features already in the result: prism, normal, rounding and the triangle filters of the pair test.
bool FinishPair(PrimitivePairIntersectResult& result, const GPInstance& a, const GPInstance& b) {
    kvc_FeatureIntersectionPrism prism;
    // Cleared before the search, because ChooseNormal takes any nonzero value to mean that
    // prism.normal can be used.
    prism.normalSet = 0;
    FindFeatureIntersectionPrism(prism, result.f1, result.f2, result.sepDir);
    Vector3 n = ChooseNormal(a, b, prism, result.sepDir, result.sepDist, false);
    const u32 count = prism.numPairs;
    Vector3 mean1{}, mean2{};
    for (u32 i = 0; i < count; ++i) {
        result.pointsOn1[i] = prism.pointsOn1[i];
        result.pointsOn2[i] = prism.pointsOn2[i];
        mean1 += prism.pointsOn1[i];
        mean2 += prism.pointsOn2[i];
    }
    result.numPoints = count;
    // The means are taken from the core points before rounding. Since rounding takes the same
    // radii off each pair, the overall distance comes out as the average of the single ones, such
    // as 0.2 for 0.1 and 0.3.
    result.pointOn1 = mean1 / static_cast<float>(count);
    result.pointOn2 = mean2 / static_cast<float>(count);
    for (u32 i = 0; i < count; ++i) {
        result.distances[i] = RoundPair(result.pointsOn1[i], result.pointsOn2[i], n, a.mFatness, b.mFatness);
    }
    result.distance = RoundPair(result.pointOn1, result.pointOn2, n, a.mFatness, b.mFatness);
    // A least edge cosine of -1 rules out the switch to the face normal, which needs a stored
    // cosine above 0.001 yet not above this limit. The points and distances worked out above
    // therefore still fit n. On a refusal the result keeps those points but gets no new normal.
    if (!FilterTriangles(a, b, n, result.pointsOn1, result.pointsOn2, count, -1.0f, 0.0f)) {
        return false;
    }
    result.normal = n;
    return true;
}

// Reads sepDir, which must be set first: a is asked for its furthest feature along it and b for
// its furthest against it, which are the sides that face each other.
void TakeFeatures(PrimitivePairIntersectResult& result, const GPInstance& a, const GPInstance& b) {
    result.f1.region = 0;
    result.f2.region = 0;
    a.GetMaximumFeature(1, result.sepDir, result.f1);
    b.GetMaximumFeature(0, -result.sepDir, result.f2);
}

}  // namespace

// Returns whether the triangle keeps a contact with this normal. Without valid edge cosines the
// flag bits decide; with them the normal's angle is compared with the value stored for the edge.
// The normal is changed in one case only, and faceNormalTaken reports it.
bool FilterTriangleContact(const GPInstance& triangle, Vector3& normal, float minEdgeCosine, float edgeCosineTolerance,
                           bool& faceNormalTaken) {
    faceNormalTaken = false;
    const Vector3& face = triangle.mFaceNormals[0];
    const u32 flags = triangle.mFlags;
    const bool oneSided = (flags & kOneSided) != 0;
    const float d = Dot(normal, face);
    const u32 region = TriangleRegion(triangle, normal, d);
    // The bits have opposite senses: a set edge bit keeps the contact, a set corner bit drops it.
    // Region 0 must be dealt with before this is called.
    const auto bitRule = [&] {
        return IsEdgeRegion(region) ? (flags & EdgeBit(EdgeOfRegion(region))) != 0 : (flags & CornerBit(region)) == 0;
    };
    if ((flags & kEdgeCosinesValid) == 0) {
        if (region == 0) {
            return !oneSided || d > 0.0f;
        }
        if (oneSided) {
            if (d > kvc_TriangleEdgeCullingTolerance) {
                return true;
            }
            return d >= 0.0f && bitRule();
        }
        return Abs(d) > kvc_TriangleEdgeCullingTolerance || bitRule();
    }
    if (region == 0) {
        return !oneSided || d > 0.0f;
    }
    if (IsEdgeRegion(region)) {
        const u32 k = EdgeOfRegion(region);
        const bool bit = (flags & EdgeBit(k)) != 0;
        const float cosine = triangle.mEdgeData[k];
        if (!oneSided) {
            // For a two-sided triangle a clear bit means the limit applies at the back: with
            // cosine 0.7, d = -0.8 is kept when the bit is clear and dropped when it is set.
            return (bit ? d : -d) >= cosine;
        }
        if (bit) {
            // The tolerance loosens this one comparison; with cosine 0.9 and tolerance 0.05, d =
            // 0.88 is kept. Two-sided edges and corners do not use it.
            return d + edgeCosineTolerance >= cosine;
        }
        // A one-sided edge with a clear bit drops the contact unless the normal is close enough to
        // the face to be replaced by it. With cosine 0.6 and minEdgeCosine 0.7 the limit is the
        // sine, 0.8: d = 0.85 takes the face normal, d = 0.75 is dropped.
        if (cosine <= minEdgeCosine && cosine > 0.001f && d > math::fpu::detail::Sqrt(1.0f - cosine * cosine)) {
            normal = face;
            faceNormalTaken = true;
            return true;
        }
        return false;
    }
    if ((flags & CornerBit(region)) != 0) {
        return false;
    }
    // Region 3 gives edges 0 and 1, region 5 edges 0 and 2, region 6 edges 1 and 2. Both have to
    // let the normal through.
    const u32 first = region == 6 ? 1 : 0;
    const u32 second = region == 3 ? 1 : 2;
    return PassesCornerEdge(triangle, normal, first, oneSided) && PassesCornerEdge(triangle, normal, second, oneSided);
}

u32 PrimitivePairIntersect(PrimitivePairIntersectResult& result, const Volume& v1, const Matrix44Affine* tm1,
                           const Volume& v2, const Matrix44Affine* tm2, float padding,
                           const math::fpu::Vector4Template<float>* hint) {
    return PrimitivePairIntersect(result, v1, tm1, nullptr, v2, tm2, nullptr, padding, hint);
}

u32 PrimitivePairIntersect(PrimitivePairIntersectResult& result, const Volume& v1, const Matrix44Affine* tm1,
                           const Matrix44Affine* world1, const Volume& v2, const Matrix44Affine* tm2,
                           const Matrix44Affine* world2, float padding, const math::fpu::Vector4Template<float>* hint,
                           bool pretested) {
    // Returns here and for pairs too far apart leave the result untouched; a contact dropped later
    // by a triangle filter has already overwritten part of it.
    if ((v1.m_flags & Volume::kFlagEnabled) == 0 || (v2.m_flags & Volume::kFlagEnabled) == 0) {
        return 0;
    }
    const bool boxes = IsPlainBox(v1) && IsPlainBox(v2);
    Matrix44Affine placed1, placed2;
    // World placements serve the box path alone. One passed in must equal the volume's
    // WorldTransform of its tm, since it is used in place of that.
    if (boxes && world1 == nullptr) {
        placed1 = v1.WorldTransform(tm1);
        world1 = &placed1;
    }
    if (boxes && world2 == nullptr) {
        placed2 = v2.WorldTransform(tm2);
        world2 = &placed2;
    }
    // Two plain boxes apart along a face normal need neither instance nor the whole search.
    if (hint == nullptr && boxes && !pretested &&
        BoxFacesSeparateBeyond(*world1, {v1.boxData.hx, v1.boxData.hy, v1.boxData.hz}, *world2,
                               {v2.boxData.hx, v2.boxData.hy, v2.boxData.hz}, v1.radius + v2.radius + padding)) {
        return 0;
    }
    GPInstance a, b;
    if (boxes) {
        detail::BoxGPInstanceAt(v1, *world1, a);
        detail::BoxGPInstanceAt(v2, *world2, b);
    } else if (v1.CreateGPInstance(a, tm1) == 0 || v2.CreateGPInstance(b, tm2) == 0) {
        return 0;
    }
    Vector3 dir;
    float separation;
    // A hint replaces the search: x, y, z is the direction from v1 to v2 and w the separation of
    // the core shapes along it. It is taken as given.
    if (hint != nullptr) {
        dir = {hint->x, hint->y, hint->z};
        separation = hint->w;
    } else {
        separation = Separate(a, b, dir);
    }
    // The separation is between core shapes, so the radii count too: with radii 0.1 and 0.1 and
    // padding 0.05, pairs are kept up to 0.25 apart.
    if (separation > v1.radius + v2.radius + padding) {
        return 0;
    }
    result.sepDir = dir;
    result.sepDist = separation;
    TakeFeatures(result, a, b);
    if (!FinishPair(result, a, b)) {
        return 0;
    }
    result.v1 = &v1;
    result.v2 = &v2;
    result.tag1 = 0;
    result.tag2 = 0;
    return 1;
}

// Uses the same test and margin as PrimitivePairIntersect, so a pair that is kept can go on there
// with pretested set, given the same placements and padding, without being measured twice.
PlainBoxPretest PretestPlainBoxes(const Volume& v1, const Matrix44Affine& world1, const Volume& v2,
                                  const Matrix44Affine& world2, float padding) {
    if (!IsPlainBox(v1) || !IsPlainBox(v2)) {
        return kPretestNotPlainBoxes;
    }
    // A disabled volume makes no contact either way, so it need not be asked about first.
    return BoxFacesSeparateBeyond(world1, {v1.boxData.hx, v1.boxData.hy, v1.boxData.hz}, world2,
                                  {v2.boxData.hx, v2.boxData.hy, v2.boxData.hz}, v1.radius + v2.radius + padding)
               ? kPretestApart
               : kPretestKept;
}

// Writes at most resultLimit contacts and returns their number. The instances array is reused for
// each record and needs room for one more than the largest vRefsNCount: slot 0 holds the single
// volume, the others follow from slot 1.
u32 PrimitiveBatchIntersect(PrimitivePairIntersectResult* results, u32 resultLimit, GPInstance* instances,
                            const VolRefPair* records, u32 recordCount, float padding) {
    u32 written = 0;
    const VolRef1xN* record = records;
    for (u32 r = 0; r < recordCount && written < resultLimit; ++r, record = record->Next()) {
        const u32 many = record->vRefsNCount;
        record->vRef1->volume->CreateGPInstance(instances[0], record->vRef1->tm);
        instances[0].mUserTag = record->vRef1->tag;
        for (u32 i = 0; i < many; ++i) {
            const VolRef& ref = *record->VolRefsN()[i];
            ref.volume->CreateGPInstance(instances[i + 1], ref.tm);
            instances[i + 1].mUserTag = ref.tag;
        }
        const bool swapped = record->volumesSwapped != 0;
        // Each examined pair needs a slot of its own. With a limit of 10, 8 written and 5 pairs in
        // the record, the first 2 are examined and the other 3 passed over, even if those 2 give
        // no contact.
        const u32 examined = many < resultLimit - written ? many : resultLimit - written;
        // The cheap separation phase for every pair first, in the pairs' own result slots.
        for (u32 j = 0; j < examined; ++j) {
            const GPInstance& first = swapped ? instances[0] : instances[j + 1];
            const GPInstance& second = swapped ? instances[j + 1] : instances[0];
            PrimitivePairIntersectResult& slot = results[written + j];
            slot.sepDist = Separate(first, second, slot.sepDir);
            if (slot.sepDist <= first.mFatness + second.mFatness + padding) {
                // Holds the instance's index, from 1, so that the second pass can find the shapes
                // again; -1 marks a pair that is too far apart.
                slot.vNindex = static_cast<s32>(j + 1);
                TakeFeatures(slot, first, second);
            } else {
                slot.vNindex = -1;
                slot.numPoints = 0;
            }
        }
        // Surviving contacts are packed towards the front of the slots.
        const u32 base = written;
        for (u32 j = 0; j < examined && written < resultLimit; ++j) {
            if (results[base + j].vNindex < 0) {
                continue;
            }
            const u32 i = static_cast<u32>(results[base + j].vNindex);
            const GPInstance& first = swapped ? instances[0] : instances[i];
            const GPInstance& second = swapped ? instances[i] : instances[0];
            // written cannot pass base + j, so a copy lands on a slot that has already been dealt
            // with. If only the second of two pairs survives, slot 1 moves to slot 0.
            if (written != base + j) {
                results[written] = results[base + j];
            }
            PrimitivePairIntersectResult& result = results[written];
            if (!FinishPair(result, first, second)) {
                // A refused contact leaves written as it is, so the next survivor takes over this
                // slot.
                continue;
            }
            result.v1 = reinterpret_cast<const Volume*>(first.mVolumeTag);
            result.tag1 = first.mUserTag;
            result.v2 = reinterpret_cast<const Volume*>(second.mVolumeTag);
            result.tag2 = second.mUserTag;
            ++written;
        }
    }
    return written;
}

// Returns the number of point pairs, or 0 with out untouched when the shapes are too far apart or
// a triangle filter refuses the contact.
u32 ComputeContactPoints(const GPInstance& a, const GPInstance& b, const float& padding, GPInstance::ContactPoints& out,
                         float minEdgeCosine, float edgeCosineTolerance) {
    Vector3 dir;
    const float separation = Separate(a, b, dir);
    if (separation > a.mFatness + b.mFatness + padding) {
        return 0;
    }
    Feature f1, f2;
    f1.region = 0;
    f2.region = 0;
    a.GetMaximumFeature(1, dir, f1);
    b.GetMaximumFeature(0, -dir, f2);
    kvc_FeatureIntersectionPrism prism;
    prism.normalSet = 0;
    FindFeatureIntersectionPrism(prism, f1, f2, dir);
    Vector3 n = ChooseNormal(a, b, prism, dir, separation, true);
    // Filtering comes before rounding here because it may swap n for a face normal, and the points
    // must be moved out along the final one.
    if (!FilterTriangles(a, b, n, prism.pointsOn1, prism.pointsOn2, prism.numPairs, minEdgeCosine,
                         edgeCosineTolerance)) {
        return 0;
    }
    out.volumeTag1 = a.mVolumeTag;
    out.volumeTag2 = b.mVolumeTag;
    out.userTag1 = a.mUserTag;
    out.userTag2 = b.mUserTag;
    out.numPoints = prism.numPairs;
    // Reported from b towards a, the reverse of the normal in a pair test result.
    out.normal = -n;
    for (u32 i = 0; i < prism.numPairs; ++i) {
        out.pointPairs[i].p1 = prism.pointsOn1[i];
        out.pointPairs[i].p2 = prism.pointsOn2[i];
        RoundPair(out.pointPairs[i].p1, out.pointPairs[i].p2, n, a.mFatness, b.mFatness);
    }
    return out.numPoints;
}

}  // namespace kv::collision
