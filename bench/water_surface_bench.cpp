// The water surface's logic step and mesh build against a plain loop doing the same maths over two float
// arrays: each iteration copies one start field into both buffers, runs the difference-wave step (the
// twelve-cell stencil, damping and clamp) and builds every vertex of the 62 x 62 mesh (blended height,
// normal, colour bytes, texture and reflection coordinates). The primitive builder's writes into frame
// memory are left out on both sides. Each sample's result is checked against the other side's.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "NGC/Primitive.h"
#include "bench_times.h"
#include "hybrids/HybridWaterSurface.h"

namespace {

constexpr int kCells = cHybridWaterSurface::kCells;
// The mesh leaves out the outermost cell on every side, so each vertex in rows and columns 1 to 62
// has neighbours to take its normal from.
constexpr int kColumns = kCells - 2;
constexpr float kWidth = 6.0f;
constexpr float kDepth = 5.0f;
constexpr float kBlend = 0.5f;

using Field = float[2][kCells][kCells];

// Ripples inside the edges, the same for both sides.
void StartField(Field& field) {
    // The two outer cells on each side start at zero because the stencil reaches two cells away.
    // Heights stay within 0.02, under the step's clamp of 0.03, and buffer 1 is shifted by two
    // rows against buffer 0, so the surface is already moving.
    for (int b = 0; b < 2; ++b) {
        for (int i = 0; i < kCells; ++i) {
            for (int j = 0; j < kCells; ++j) {
                const bool edge = i < 2 || j < 2 || i > kCells - 3 || j > kCells - 3;
                field[b][i][j] = edge ? 0.0f : 0.02f * std::sin(0.3f * static_cast<float>(i + 2 * b)) * std::cos(0.2f * static_cast<float>(j));
            }
        }
    }
}

cMatrix Reflection() {
    cMatrix m;
    m.BuildIdentity();
    m.xa = cVector(0.8f, 0.0f, -0.6f, 0.0f);
    m.za = cVector(0.6f, 0.0f, 0.8f, 0.0f);
    m.wa = cVector(1.0f, 4.0f, 7.0f, 1.0f);
    return m;
}

struct Ours {
    cHybridWaterSurface water;
    std::vector<PRIM_VERTEX> mesh = std::vector<PRIM_VERTEX>(kColumns * kColumns);

    void Iterate(const Field& start, const cMatrix& reflection) {
        // Both buffers and the index are put back each time, so every iteration does the same step
        // from the same field; without that the damping would wear the waves down from one
        // iteration to the next.
        std::memcpy(water.mHeightField, start, sizeof(Field));
        water.mDiffHFIndex = 0;
        water.ProcessDifferenceWaves(cTime(0));
        for (int i = 1; i <= kColumns; ++i) {
            // Mesh rows count from 0 and grid rows from 1, hence i - 1: row 1 fills vertices 0 to
            // 61, and row 2 starts at 62.
            water.BuildRowVertices(i, kWidth, kDepth, kBlend, reflection, &mesh[static_cast<std::size_t>(i - 1) * kColumns]);
        }
        Bench::KeepAlive(mesh.data());
    }
};

struct Plain {
    Field field;
    std::vector<PRIM_VERTEX> mesh = std::vector<PRIM_VERTEX>(kColumns * kColumns);

    void Iterate(const Field& start, const cMatrix& m) {
        std::memcpy(field, start, sizeof(Field));
        // The step: buffer 1 becomes current and is read; buffer 0 takes the new heights.
        float(&n)[kCells][kCells] = field[1];
        float(&o)[kCells][kCells] = field[0];
        // Clears the two outer rows and columns of the buffer about to be read. The other buffer's
        // edges are still zero from StartField, as the loop below writes only the inside.
        for (int k = 0; k < kCells; ++k) {
            for (int e : {0, 1, kCells - 2, kCells - 1}) {
                n[e][k] = 0.0f;
                n[k][e] = 0.0f;
            }
        }
        for (int i = 2; i < kCells - 2; ++i) {
            for (int j = 2; j < kCells - 2; ++j) {
                // The heights of both sides are compared bit for bit, so these additions must keep
                // their order: regrouping floats can change the last bit.
                const float s = n[i][j - 1] + n[i][j + 1] + n[i][j - 2] + n[i][j + 2] + n[i - 1][j] + n[i + 1][j] + n[i - 2][j] +
                                n[i + 2][j] + n[i - 1][j - 1] + n[i - 1][j + 1] + n[i + 1][j - 1] + n[i + 1][j + 1];
                // o[i][j] still holds the older height when it is read, then takes the new one in
                // place. With every cell at 0.02 the sum is 0.24, a sixth of it is 0.04, less the
                // old 0.02 is 0.02, and damping leaves 0.0175.
                o[i][j] = std::clamp(0.875f * (s / 6.0f - o[i][j]), -0.03f, 0.03f);
            }
        }
        // The mesh: A is the current buffer (1), B the newest (0).
        const float dx = kWidth / 62.0f, dz = kDepth / 62.0f;
        const auto h = [&](int r, int c) { return (1.0f - kBlend) * n[r][c] + kBlend * o[r][c]; };
        for (int i = 1; i <= kColumns; ++i) {
            for (int j = 1; j <= kColumns; ++j) {
                PRIM_VERTEX& v = mesh[static_cast<std::size_t>(i - 1) * kColumns + static_cast<std::size_t>(j - 1)];
                // Centres the mesh on the origin: column 31 lands on x = 31 * 6 / 62 - 3 = 0, and
                // column 62 on 3.
                const float px = static_cast<float>(j) * dx - kWidth * 0.5f, py = h(i, j), pz = static_cast<float>(i) * dz - kDepth * 0.5f;
                // The cross product of the central differences along z and x. ny is a positive
                // constant, so the length is never zero, and a flat surface gives (0, 1, 0) once
                // normalised.
                float nx = 2.0f * dz * (h(i, j - 1) - h(i, j + 1)), ny = 4.0f * dx * dz, nz = 2.0f * dx * (h(i - 1, j) - h(i + 1, j));
                const float inv = 1.0f / std::sqrt(nx * nx + ny * ny + nz * nz);
                nx *= inv;
                ny *= inv;
                nz *= inv;
                v.pos.xyzw32[0] = px;
                v.pos.xyzw32[1] = py;
                v.pos.xyzw32[2] = pz;
                v.pos.xyzw32[3] = 0.0f;
                // Truncates towards zero and keeps the low byte: 1 gives 127, and -1 gives 129,
                // which reads as -127 in a signed byte. The same bytes serve as normal and colour.
                const auto byte = [](float c) { return static_cast<std::uint8_t>(static_cast<std::int32_t>(127.5f * c) & 0xFF); };
                const std::uint8_t bx = byte(nx), by = byte(ny), bz = byte(nz);
                v.Set_Normal(static_cast<s8>(bx), static_cast<s8>(by), static_cast<s8>(bz));
                v.colour.rgba32 = (std::uint32_t{bx} << 24) | (std::uint32_t{by} << 16) | (std::uint32_t{bz} << 8) | 0xFFu;
                v.Set_UV_16(static_cast<s16>(64 * j), static_cast<s16>(64 * i), 0);
                const float ex = px - m.wa.x, ey = py - m.wa.y, ez = pz - m.wa.z;
                // Mirrors the ray from the matrix's position to the vertex about the normal, e -
                // 2(e.n)n; the result is then turned by the matrix's axes without the translation.
                const float d = 2.0f * (ex * nx + ey * ny + ez * nz);
                const float rx = ex - nx * d, ry = ey - ny * d, rz = ez - nz * d;
                float ax = rx * m.xa.x + ry * m.ya.x + rz * m.za.x;
                float ay = rx * m.xa.y + ry * m.ya.y + rz * m.za.y;
                const float az = rx * m.xa.z + ry * m.ya.z + rz * m.za.z;
                const float r = 1.0f / std::sqrt(ax * ax + ay * ay + az * az);
                ax *= r;
                ay *= r;
                // Maps -1..1 to 0..4096, so ax = 0 gives 2048; y is turned over. az counts only in
                // the length.
                v.Set_UV_16(static_cast<s16>(static_cast<std::int32_t>(2048.0f + 2048.0f * ax)),
                            static_cast<s16>(static_cast<std::int32_t>(2048.0f - 2048.0f * ay)), 1);
            }
        }
        Bench::KeepAlive(mesh.data());
    }
};

// What differs between the two results: heights exactly, vertices within rounding of the normalising.
std::string Compare(const Ours& ours, const Plain& plain) {
    if (std::memcmp(ours.water.mHeightField, plain.field, sizeof(Field)) != 0) {
        return "the height fields differ";
    }
    for (std::size_t k = 0; k < ours.mesh.size(); ++k) {
        const PRIM_VERTEX& a = ours.mesh[k];
        const PRIM_VERTEX& b = plain.mesh[k];
        for (int c = 0; c < 3; ++c) {
            if (std::fabs(a.pos.xyzw32[c] - b.pos.xyzw32[c]) > 1e-6f) return "vertex " + std::to_string(k) + " position";
        }
        // Truncation to whole numbers can turn a tiny rounding difference into a step of one, so a
        // gap of up to two is allowed.
        const auto near = [](int x, int y) { return std::abs(x - y) <= 2; };
        if (!near(a.uv[0].uv16s.u, b.uv[0].uv16s.u) || !near(a.uv[0].uv16s.v, b.uv[0].uv16s.v) ||
            !near(a.uv[1].uv16s.u, b.uv[1].uv16s.u) || !near(a.uv[1].uv16s.v, b.uv[1].uv16s.v)) {
            return "vertex " + std::to_string(k) + " coordinates";
        }
        if (!near(a.normal.normal32.X, b.normal.normal32.X) || !near(a.normal.normal32.Y, b.normal.normal32.Y) ||
            !near(a.normal.normal32.Z, b.normal.normal32.Z)) {
            return "vertex " + std::to_string(k) + " normal";
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    static Field start;
    StartField(start);
    const cMatrix reflection = Reflection();
    static Ours ours;
    static Plain plain;
    // Each side's check replays the other side on a separate object, so it does not matter which
    // timed side ran last, and their buffers stay as they were.
    static Ours ourCheck;
    static Plain plainCheck;
    ours.water.mTimeToNextWave = 1.0e9f;  // no drops: both sides do the same work every iteration
    ourCheck.water.mTimeToNextWave = 1.0e9f;
    const Bench::Side water{"water surface", [&] { ours.Iterate(start, reflection); }, [] {},
                            [&](std::uint64_t) {
                                plainCheck.Iterate(start, reflection);
                                return Compare(ours, plainCheck);
                            }};
    const Bench::Side arrays{"flat arrays", [&] { plain.Iterate(start, reflection); }, [] {},
                             [&](std::uint64_t) {
                                 ourCheck.Iterate(start, reflection);
                                 return Compare(ourCheck, plain);
                             }};
    return Bench::Compare("water step and 62 x 62 mesh build", water, arrays, Bench::Ratio::kOurTime, options).ok ? 0 : 1;
}
