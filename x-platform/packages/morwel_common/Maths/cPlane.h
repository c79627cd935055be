#pragma once
// Plane as a normal and an offset: normal . p + offset is the signed distance
// of p (positive on the side the normal points to). w of the normal is not used.
#include "Maths/cVector.h"

struct cPlane {
    float Distance(const cVector& p) const { return normal % p + offset; }

    cVector normal;
    float offset;
};
