#pragma once
// A padded segment prepared once so that many axis-aligned boxes can be clipped against it with
// multiplications only. Parameters refer to the segment lengthened on any axis where it is shorter than
// 1e-6 of the coordinates involved (so every reciprocal is finite).
#include "kv/collision/AABBox.h"

namespace kv::collision {

class AALineClipper {
public:
    AALineClipper() = default;
    // The padding grows by 1e-6 of the larger end coordinate magnitude per axis.
    AALineClipper(const Vector3& start, const Vector3& end, const Vector3& padding, const AABBox& box);

    void Init(const Vector3& start, const Vector3& end, const Vector3& padding, const AABBox& box);

    // Narrows [pa, pb] to the part of the segment inside the box grown by the padding; true when the
    // narrowed pa < pb.
    bool ClipToAABBox(float& pa, float& pb, const AABBox& box) const;

    Vector3 m_origin;
    Vector3 m_delta;
    Vector3 m_recip;
    Vector3 m_padding;
    u32 m_farBranch[3] = {};  // 1 where the line runs towards increasing coordinates
};

}  // namespace kv::collision
