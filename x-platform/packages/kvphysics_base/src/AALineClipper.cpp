/*
 * Clips a line segment against padded axis-aligned boxes by the slab method. Init stores the
 * origin, the delta and its reciprocal once, so ClipToAABBox needs no division per box.
 */
#include "kv/collision/AALineClipper.h"

namespace kv::collision {

using math::fpu::Abs;
using math::fpu::Max;
using math::fpu::Min;

AALineClipper::AALineClipper(const Vector3& start, const Vector3& end, const Vector3& padding, const AABBox& box) {
    Init(start, end, padding + Max(Abs(start), Abs(end)) * 1e-6f, box);
}

void AALineClipper::Init(const Vector3& start, const Vector3& end, const Vector3& padding, const AABBox& box) {
    const Vector3 half = (end - start) * 0.5f;
    Vector3 grow;
    Vector3 sign;
    for (u32 i = 0; i < 3; ++i) {
        // Below this an axis extent counts as degenerate; the floor keeps an all-zero case finite.
        const float degenerate = Max(1e-6f * Max(Abs(box.m_min[i]), Abs(box.m_max[i]), Abs(start[i])), 1e-30f);
        // An axis the segment barely moves along is lengthened at both ends to keep its reciprocal
        // finite: start.x = end.x = 100 with a box inside +-100 grows by 1e-4 and gets a delta of
        // 2e-4.
        grow[i] = Max(Abs(half[i]), degenerate) - Abs(half[i]);
        sign[i] = half[i] >= 0.0f ? 1.0f : -1.0f;
    }
    const Vector3 lengthening = math::fpu::Mult(sign, grow);
    m_origin = start - lengthening;
    m_delta = (end + lengthening) - m_origin;
    m_recip = math::fpu::Reciprocal(m_delta);
    m_padding = padding + grow;
    for (u32 i = 0; i < 3; ++i) {
        m_farBranch[i] = m_recip[i] > 0.0f ? 1u : 0u;
    }
}

bool AALineClipper::ClipToAABBox(float& pa, float& pb, const AABBox& box) const {
    const Vector3 t1 = math::fpu::Mult(box.m_min - m_padding - m_origin, m_recip);
    const Vector3 t2 = math::fpu::Mult(box.m_max + m_padding - m_origin, m_recip);
    const Vector3 low = Min(t1, t2);
    const Vector3 high = Max(t1, t2);
    // The caller's range is only narrowed, and is written even on a miss; touching at a single
    // point, pa == pb, is a miss.
    pa = Max(pa, Max(low.x, low.y, low.z));
    pb = Min(pb, Min(high.x, high.y, high.z));
    return pa < pb;
}

}  // namespace kv::collision
