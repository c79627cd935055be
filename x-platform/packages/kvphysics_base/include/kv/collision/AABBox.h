#pragma once
// The closed axis-aligned box of the collision library: a point on a face is inside.
#include "kv/math/fpu/Math.h"

namespace kv::collision {

using math::fpu::Matrix44Affine;
using math::fpu::Vector3;

// Dumps of boxes print the two corners; the policy does not change behaviour.
struct AABBoxMemoryDumpPolicy {};

template <typename Matrix, typename Vector, typename DumpPolicy>
class AABBoxTemplate {
public:
    constexpr AABBoxTemplate() = default;
    constexpr AABBoxTemplate(const Vector& min, const Vector& max) : m_min(min), m_max(max) {}

    constexpr const Vector& Min() const { return m_min; }
    constexpr const Vector& Max() const { return m_max; }

    // True when the boxes overlap or touch on all three axes.
    constexpr bool Overlaps(const AABBoxTemplate& other) const {
        return other.m_max.x >= m_min.x && other.m_min.x <= m_max.x && other.m_max.y >= m_min.y &&
               other.m_min.y <= m_max.y && other.m_max.z >= m_min.z && other.m_min.z <= m_max.z;
    }

    // The box around this box mapped by the matrix; unchanged for a null matrix.
    static AABBoxTemplate Transform(const AABBoxTemplate& box, const Matrix* matrix) {
        if (matrix == nullptr) {
            return box;
        }
        const Vector centre = math::fpu::TransformPoint((box.m_min + box.m_max) * 0.5f, *matrix);
        const Vector half = (box.m_max - box.m_min) * 0.5f;
        const Vector extent = math::fpu::Abs(matrix->xAxis) * half.x + math::fpu::Abs(matrix->yAxis) * half.y +
                              math::fpu::Abs(matrix->zAxis) * half.z;
        return {centre - extent, centre + extent};
    }

    Vector m_min;
    Vector m_max;
};

using AABBox = AABBoxTemplate<math::fpu::Matrix44Affine, math::fpu::Vector3, AABBoxMemoryDumpPolicy>;

}  // namespace kv::collision
