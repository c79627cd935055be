#pragma once
// Intersects two features (point, edge or face polygon) inside the prism swept along the separating
// direction and returns matched point pairs, one point on each feature: one pair for point or
// crossing-edge contacts, two for an edge on a face or a parallel edge, up to 16 for face on face.
// Features that miss each other still give their nearest points. Faces loop counter-clockwise about the
// separating direction (the first shape's index 1 feature along it, the second's index 0 against it).
#include "kv/collision/Volume.h"

namespace kv::collision {

struct kvc_FeatureIntersectionPrism {
    static constexpr u32 kMaxPairs = 16;

    Vector3 pointsOn1[kMaxPairs];
    Vector3 pointsOn2[kMaxPairs];
    Vector3 normal;
    u32 numPairs;
    u32 normalSet;  // 1 when normal was set; the caller clears it before the call
};

// dir points from the first shape toward the second. May update the features' region fields (edges:
// +1 clamped to the start, -1 to the end; faces: + 2k + 1, 2, 3 for a point moved onto edge k's start,
// inside, end). Never writes more than 16 pairs. Returns 1.
u32 FindFeatureIntersectionPrism(kvc_FeatureIntersectionPrism& prism, Feature& f1, Feature& f2, const Vector3& dir);

}  // namespace kv::collision
