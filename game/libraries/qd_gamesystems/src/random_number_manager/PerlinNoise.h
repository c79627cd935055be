#pragma once
// Smooth gradient noise over Ken Perlin's improved-noise permutation (one 256-entry table, indexed
// modulo 256). All three functions are 0 at integer (lattice) positions.
#include "platform/types.h"

class PerlinNoise {
public:
    float Perlin1D(float x) const;
    float Perlin3D(float x, float y, float z) const;
    float Simplex1D(float x) const;

    // Rounds towards minus infinity by truncating and stepping down below 0, so -2.0 gives -3.
    static s32 FastFloor(float x);

    static const u8 ms_Perm[256];
};
