/*
 * Turns each box into eight corners, transforms them by a matrix and condenses the results into
 * outcodes, which decide between rejection and flags. World boxes go straight through the active
 * region's matrices. Object boxes take two steps: Object_CalcVisibility_SetMat stores combined
 * matrices in globals, then Object_CalcVisibility_FromSetMat tests boxes against them. The active
 * region must therefore stay the same between those two calls.
 */
#include "Wii/Culling.h"

#include "NGC/RenderRegion.h"

cVector bbox[8];
cMatrix TransformScreenCull;
cMatrix TransformScreenTileCull[4];

namespace {

// Corner order: (min,min,min) (min,min,max) (min,max,min) (min,max,max) (max,max,min) (max,max,max)
// (max,min,min) (max,min,max).
void Corners(const cBound& b, cVector out[8]) {
    const float xs[8] = {b.min.x, b.min.x, b.min.x, b.min.x, b.max.x, b.max.x, b.max.x, b.max.x};
    const float ys[8] = {b.min.y, b.min.y, b.max.y, b.max.y, b.max.y, b.max.y, b.min.y, b.min.y};
    const float zs[8] = {b.min.z, b.max.z, b.min.z, b.max.z, b.min.z, b.max.z, b.min.z, b.max.z};
    for (u32 i = 0; i < 8; ++i) out[i] = cVector(xs[i], ys[i], zs[i], 1.0f);
}

cVector Transform(const cVector& p, const cMatrix& m) {
    return cVector(p.x * m.xa.x + p.y * m.ya.x + p.z * m.za.x + m.wa.x, p.x * m.xa.y + p.y * m.ya.y + p.z * m.za.y + m.wa.y,
                   p.x * m.xa.z + p.y * m.ya.z + p.z * m.za.z + m.wa.z, p.x * m.xa.w + p.y * m.ya.w + p.z * m.za.w + m.wa.w);
}

u32 Outcode(const cVector& c) {
    // With w = 2, x = 3 sets 0x01 and x = 2 sets nothing, since a point on the plane counts as
    // inside.
    const float a = c.w < 0.0f ? -c.w : c.w;
    u32 code = 0;
    // Written as "not inside" so that a NaN sets the bit.
    if (!(c.x <= a)) code |= 0x01;
    if (!(c.x >= -a)) code |= 0x02;
    if (!(c.y <= a)) code |= 0x04;
    if (!(c.y >= -a)) code |= 0x08;
    if (!(c.z <= a)) code |= 0x10;
    if (!(c.z >= -a)) code |= 0x20;
    return code;
}

// A bit left in `all` means the eight corners lie beyond one same plane. Corners split between
// 0x01 and 0x02 give all = 0, so that box is kept.
struct Codes {
    u32 all;  // AND of the eight outcodes
    u32 any;  // OR
    float minZ;
    float maxZ;
};

Codes Classify(const cBound& box, const cMatrix& m) {
    cVector corners[8];
    Corners(box, corners);
    // `all` starts with the six plane bits set because it is narrowed by AND.
    Codes codes{0x3F, 0, 0.0f, 0.0f};
    for (u32 i = 0; i < 8; ++i) {
        const cVector c = Transform(corners[i], m);
        const u32 code = Outcode(c);
        codes.all &= code;
        codes.any |= code;
        if (i == 0 || c.z < codes.minZ) codes.minZ = c.z;
        if (i == 0 || c.z > codes.maxZ) codes.maxZ = c.z;
    }
    return codes;
}

// Zero means untiled or no valid active region, which turns the callers' tile loops into no-ops.
// 0x400 takes precedence over 0x800.
u32 TileCount() {
    const s32 active = RenderRegionManager::active_RenderRegion;
    if (active < 0 || active >= static_cast<s32>(RenderRegionManager::kMaxRegions)) return 0;
    const u32 flags = RenderRegionManager::RenderRegionList[active].m_dFlags;
    return (flags & 0x400) != 0 ? 2 : (flags & 0x800) != 0 ? 4 : 0;
}

u32 TileFlags(const cBound& box, const cMatrix* tiles, u32 count) {
    u32 flags = 0;
    for (u32 t = 0; t < count; ++t) {
        // Two bits per tile: tile 0 gives 0x20000, tile 1 gives 0x80000, tile 3 gives 0x800000.
        if (Classify(box, tiles[t]).all != 0) flags |= 0x00020000u << (2 * t);
    }
    return flags;
}

void SetTileMatrices(const cMatrix& transform) {
    const u32 tiles = TileCount();
    for (u32 t = 0; t < tiles; ++t) {
        TransformScreenTileCull[t].Mul(transform, RenderRegionManager::ScreenTileCull[RenderRegionManager::active_RenderRegion][t]);
    }
}

}  // namespace

void CalculateBoundingBox(const cBound* sv, const cMatrix& M) {
    cVector corners[8];
    Corners(*sv, corners);
    for (u32 i = 0; i < 8; ++i) bbox[i] = Transform(corners[i], M);
}

void TransformBounds(const cBound& in, const cMatrix& M, const cBound& out) {
    cVector corners[8];
    Corners(in, corners);
    // `out` is written despite its const type, so the caller's object must not itself be const. It
    // may be the same object as `in`, whose corners are already copied.
    auto& result = const_cast<cBound&>(out);
    cVector lo = Transform(corners[0], M);
    cVector hi = lo;
    for (u32 i = 1; i < 8; ++i) {
        const cVector c = Transform(corners[i], M);
        const float v[4] = {c.x, c.y, c.z, c.w};
        float* mins[4] = {&lo.x, &lo.y, &lo.z, &lo.w};
        float* maxs[4] = {&hi.x, &hi.y, &hi.z, &hi.w};
        for (u32 k = 0; k < 4; ++k) {
            // A NaN difference fails the comparison and leaves the bound as it was.
            if (*mins[k] - v[k] >= 0.0f) *mins[k] = v[k];
            if (v[k] - *maxs[k] >= 0.0f) *maxs[k] = v[k];
        }
    }
    result.min = lo;
    result.max = hi;
}

void Object_CalcVisibility_SetMat(const cMatrix& TransformMatrix) {
    const s32 active = RenderRegionManager::active_RenderRegion;
    if (active < 0 || active >= static_cast<s32>(RenderRegionManager::kMaxRegions)) {
        // The tile matrices keep their old contents here; TileCount gives 0 in this state, so they
        // are not read.
        TransformScreenCull = TransformMatrix;
        return;
    }
    TransformScreenCull.Mul(TransformMatrix, RenderRegionManager::ScreenCull[active]);
    SetTileMatrices(TransformMatrix);
}

void Object_CalcVisibility_SetMat(const cMatrix& TransformMatrix, const cMatrix& CullMatrix) {
    TransformScreenCull.Mul(TransformMatrix, CullMatrix);
    SetTileMatrices(TransformMatrix);
}

bool Object_CalcVisibility_FromSetMat(const cBound* sv, u32& flags, float& nearZ, float& farZ) {
    const Codes codes = Classify(*sv, TransformScreenCull);
    // The depth range is written before the rejection test, so callers receive it for rejected
    // boxes too.
    nearZ = codes.minZ;
    farZ = codes.maxZ;
    if (codes.all != 0) return false;
    flags = TileFlags(*sv, TransformScreenTileCull, TileCount());
    return true;
}

bool World_CalcVisibility(const cBound* sv, u32& flags) {
    const s32 active = RenderRegionManager::active_RenderRegion;
    if (active < 0 || active >= static_cast<s32>(RenderRegionManager::kMaxRegions)) return true;
    const Codes codes = Classify(*sv, RenderRegionManager::ScreenCull[active]);
    if (codes.all != 0) return false;
    // The mask 0x2F leaves out outcode 0x10, so a box crossing just the z > |w| plane still gets
    // result flag 0x10.
    flags = (codes.any & 0x2F) == 0 ? 0x10u : 0u;
    flags |= TileFlags(*sv, RenderRegionManager::ScreenTileCull[active], TileCount());
    return true;
}
