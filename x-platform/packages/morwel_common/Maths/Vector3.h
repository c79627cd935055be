#pragma once
// Three packed floats, for records that store points without a w element.

struct Vector3 {
    float x;
    float y;
    float z;
};

static_assert(sizeof(Vector3) == 12);
