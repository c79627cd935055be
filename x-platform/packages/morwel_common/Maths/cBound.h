#pragma once
// Axis-aligned box of two corners, min then max. Only x, y, z are used; the
// w elements are carried but never read or written here. A bound whose min
// exceeds its max on some axis is empty; renderers start from min = +FLT_MAX,
// max = -FLT_MAX and grow it with update.
#include "Maths/cVector.h"

class cBound {
public:
    void update(const cVector& p) {
        if (min.x > p.x) min.x = p.x;
        if (max.x < p.x) max.x = p.x;
        if (min.y > p.y) min.y = p.y;
        if (max.y < p.y) max.y = p.y;
        if (min.z > p.z) min.z = p.z;
        if (max.z < p.z) max.z = p.z;
    }

    // Middle of a valid bound with w 0; (0, 0, 0, 0) for an empty one.
    cVector center() const {
        if (min.x <= max.x && min.y <= max.y && min.z <= max.z) {
            return (min + max) * 0.5f;
        }
        return cVector(0.0f, 0.0f, 0.0f, 0.0f);
    }

    cVector min;
    cVector max;
};
