/*
 * Computes the noise by splitting each coordinate into a lattice cell and the fraction inside it.
 * The cell is hashed through the table into a gradient, and the corner values are weighted by the
 * fraction and blended into one result. Nothing is stored between calls, so equal input gives
 * equal output, and the pattern repeats every 256 cells along each axis.
 */
#include "random_number_manager/PerlinNoise.h"

#include "Maths/qtrig.h"

const u8 PerlinNoise::ms_Perm[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180,
};

namespace {

float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

float Lerp(float a, float b, float t) { return a + t * (b - a); }

// The cast and mask bring negative cells into the table too: cell -1 reads entry 255, which is
// 180.
s32 Perm(s32 i) { return PerlinNoise::ms_Perm[static_cast<u32>(i) & 255u]; }

// The low three bits give a slope of 1 to 8 and bit 3 its sign: hash 151 gives 8x.
float Grad(s32 h, float x) {
    const float g = static_cast<float>(1 + (h & 7)) * x;
    return (h & 8) != 0 ? -g : g;
}

// Four hash bits pick two of the three axes and their signs; hash 5 gives z - x.
float Grad(s32 hash, float x, float y, float z) {
    const s32 h = hash & 15;
    const float u = h < 8 ? x : y;
    const float v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) != 0 ? -u : u) + ((h & 2) != 0 ? -v : v);
}

// Lattice cells wrap modulo 256, so cell arithmetic may wrap too.
s32 Cell(s32 base, s32 delta) { return static_cast<s32>(static_cast<u32>(base) + static_cast<u32>(delta)); }

}  // namespace

s32 PerlinNoise::FastFloor(float x) {
    const s32 i = QTruncToS32(x);
    // At -2.0 the cell is -3 and the fraction 1.0, so in the Perlin functions Fade gives the upper
    // corner full weight and the result stays 0.
    return x >= 0.0f ? i : Cell(i, -1);
}

float PerlinNoise::Perlin1D(float x) const {
    const s32 i = FastFloor(x);
    const float f = x - static_cast<float>(i);
    // At x = 0.5 the corners give 4 and -0.5, Fade gives 0.5, the blend is 1.75 and the result
    // about 0.329.
    return 0.188f * Lerp(Grad(Perm(i), f), Grad(Perm(Cell(i, 1)), f - 1.0f), Fade(f));
}

float PerlinNoise::Perlin3D(float x, float y, float z) const {
    const s32 X = FastFloor(x);
    const s32 Y = FastFloor(y);
    const s32 Z = FastFloor(z);
    const float fx = x - static_cast<float>(X);
    const float fy = y - static_cast<float>(Y);
    const float fz = z - static_cast<float>(Z);
    auto corner = [&](s32 dx, s32 dy, s32 dz) {
        // Each axis is added to the hash of the one before, z then y then x, so another order
        // would change the noise.
        const s32 hash = Perm(Cell(Cell(X, dx), Perm(Cell(Cell(Y, dy), Perm(Cell(Z, dz))))));
        return Grad(hash, fx - static_cast<float>(dx), fy - static_cast<float>(dy), fz - static_cast<float>(dz));
    };
    const float w = Fade(fz);
    const float v = Fade(fy);
    const float u = Fade(fx);
    const float y0 = Lerp(Lerp(corner(0, 0, 0), corner(0, 0, 1), w), Lerp(corner(0, 1, 0), corner(0, 1, 1), w), v);
    const float y1 = Lerp(Lerp(corner(1, 0, 0), corner(1, 0, 1), w), Lerp(corner(1, 1, 0), corner(1, 1, 1), w), v);
    return 0.936f * Lerp(y0, y1, u);
}

float PerlinNoise::Simplex1D(float x) const {
    const s32 i = FastFloor(x);
    const float f = x - static_cast<float>(i);
    // Each weight falls from 1 at its own corner to 0 at the other, so with f within 0 to 1 it
    // needs no clamp.
    const float t0 = 1.0f - f * f;
    const float t1 = 1.0f - (1.0f - f) * (1.0f - f);
    const float n0 = t0 * t0 * t0 * t0 * Grad(Perm(i), f);
    const float n1 = t1 * t1 * t1 * t1 * Grad(Perm(Cell(i, 1)), 1.0f - f);
    return 0.3951f * (n0 + n1);
}
