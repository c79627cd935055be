/*
 * Steps a grid of ripple heights once per logic step and turns it into a blended mesh each time
 * the surface is rendered. ProcessDifferenceWaves writes the two height buffers, and mDiffHFIndex
 * tells the mesh builder which one holds the previous heights and which the newest. BlendFactor
 * then places the render time between the two, so the drawn water trails the simulation by up to
 * one step. Render gathers the mesh, the mask disc and the lighting, and queues them on the pass
 * materials that Init registered. The model's own material is looked up again at every Render, so
 * nothing is queued while the model or its material is absent.
 */
#include "hybrids/HybridWaterSurface.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Gropers/GroperShower.h"
#include "Gropers/Gropers.h"
#include "LayerManager.h"
#include "Models/cModelInstance.h"
#include "NGC/Material.h"
#include "NGC/Primitive.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "cRenderFrameWork.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrids/HybridKind.h"
#include "presentation/WaterRender/WaterRender.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

// Buffer stamps and drop times both come from here, and BlendFactor subtracts a stamp from the
// render time's Seconds(), so the two clocks must stay on the same scale.
float ClockSeconds() {
    return static_cast<float>(Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline].mTicks) / 3000.0f;
}

// The game's critical stream; the low end while no manager exists.
float FRand(float lo, float hi) {
    // With no manager the drops become fixed rather than stopping: with the start values each
    // lands at column 3.5, row 3.5, with size 3.5 - 1 = 2.5 and strength 0.001 - 0.005 = -0.004,
    // and the next follows 0.1 s later.
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->FRand(lo, hi) : lo;
}

// The scale that makes v a unit vector; 0 for the zero vector. Plain square root: this runs twice for
// every vertex of every frame.
[[maybe_unused]] float Unit(const cVector& v) {
    const float s = v.SquaredLength();
    return s > 0.0f ? 1.0f / std::sqrt(s) : 0.0f;
}

constexpr u32 kColourFormat = PRIM_FORMAT_POS32 | PRIM_FORMAT_COL32;
// The shifted UV16 flag asks for a second coordinate set, the reflection lookup that StoreVertex
// writes to set 1. The flags here and the fields StoreVertex fills have to change together.
constexpr u32 kWaterFormat =
    PRIM_FORMAT_POS32 | PRIM_FORMAT_NORMAL | PRIM_FORMAT_COL32 | PRIM_FORMAT_UV16 | (PRIM_FORMAT_UV16 << 1);
constexpr s32 kMeshColumns = cHybridWaterSurface::kCells - 2;  // columns 1 to 62

// The mask passes write destination alpha only: the clear 0 over the screen, the disc 1, and the water
// blends by destination alpha, so it shows inside the disc alone.
s16 RegisterPass(s32 texture, s16 layer, u32 blend) {
    // The handle is returned even when no material is found for it. A blend of 0 leaves the
    // registered render state untouched, which is what the two pixel format switches use.
    const s16 handle =
        LayerManager::_Register_Material(texture, LayerManager::GROUP_DEFAULT_FXA, layer, 0, 0, LayerManager::LT_TRANSPARENT, nullptr);
    if (EngineMaterial* m = EngineMaterialManager::MaterialGetFromId(handle); m != nullptr && blend != 0) {
        m->rstate.set_alpha_mode(blend);
        m->rstate.set_frame_mask(alphamode_framemask_default[blend]);
        m->rstate.set_zwrite_enable(0);
        m->rstate.set_zdepthtest_enable(0);
    }
    return handle;
}

// Resetting the caller's handle makes a second release of the same material do nothing.
void Release(s16& material) {
    if (material != EngineMaterialManager::INVALID_MATERIAL_HANDLE) {
        LayerManager::UnRegister_Material(material);
        material = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    }
}

}  // namespace

// The cast cuts toward zero before the mask: 1 gives 127, and -1 gives -127, stored as 0x81.
u8 WaterNormalByte(float c) { return static_cast<u8>(static_cast<s32>(127.5f * c) & 0xFF); }

// Repeats the removal that DeInit makes, so a surface destroyed without DeInit does not stay
// behind in the render module.
cHybridWaterSurface::~cHybridWaterSurface() { gWaterRender.RemoveWaterSurface(this); }

// A drop is a cone: full height strength * size at its centre, falling to 0 at distance size.
// Strength may be negative, which turns the cone upside down.
void cHybridWaterSurface::ApplyImpulse(float x, float y, float size, float strength) {
    const float limit = static_cast<float>(kCells) - size;
    // Written as a negated "inside" test so that a NaN position or size is refused too. For size
    // 3.5 the centre must lie strictly between 3.5 and 60.5, which keeps the indices below within
    // 0 to 63 without further clamping.
    if (!(size < x && x < limit && size < y && y < limit)) {
        return;
    }
    float (&field)[kCells][kCells] = mHeightField[mDiffHFIndex];
    // The row end is rounded and the column end is cut off, both exclusive: a drop at (10, 10) of
    // size 3.5 visits rows 6 to 13 and columns 6 to 12. Since y + size is below 64, the rounded
    // end is at most 64.
    const s32 rowEnd = static_cast<s32>(y + size + 0.5f);
    const s32 columnEnd = static_cast<s32>(x + size);
    for (s32 r = static_cast<s32>(y - size); r < rowEnd; ++r) {
        for (s32 c = static_cast<s32>(x - size); c < columnEnd; ++c) {
            const float dx = static_cast<float>(c) - x;
            const float dy = static_cast<float>(r) - y;
            const float d2 = dx * dx + dy * dy;
            if (d2 <= size * size) {
                // Replaces the height that was there, so overlapping drops do not pile up. At the
                // centre, strength 0.001 and size 3.5 give 0.0035.
                field[r][c] = strength * (size - std::sqrt(d2));
            }
        }
    }
    ++mDropsApplied;
    ++sReport.drops;
}

void cHybridWaterSurface::ProcessDifferenceWaves(const cTime&) {
    const float t = ClockSeconds();
    if (t >= mTimeToNextWave) {
        // The position is drawn for the mean size, but the size drawn next may be larger: at 4.5,
        // a drop at column 4 is refused by ApplyImpulse. The next drop is scheduled all the same.
        // Each draw has its own statement, which fixes the order in which the random stream is
        // used; reordering them changes the sequence.
        const float x = FRand(mWaveSize, static_cast<float>(kCells) - mWaveSize);
        const float y = FRand(mWaveSize, static_cast<float>(kCells) - mWaveSize);
        const float size = mWaveSize + FRand(-mWaveSizeVariance, mWaveSizeVariance);
        const float strength = mWaveStrength + FRand(-mWaveStrengthVariance, mWaveStrengthVariance);
        // The drop goes into the older buffer, before the swap, so it enters the step through the
        // subtracted term. On flat water a centre of 0.0035 comes out as 0.875 * (0 - 0.0035),
        // about -0.0031: a positive strength first shows as a dip.
        ApplyImpulse(x, y, size, strength);
        mLastTime = t;
        mTimeToNextWave = t + mWaveSpawnTime + FRand(-mWaveSpawnTimeVariance, mWaveSpawnTimeVariance);
    }
    // After the swap mDiffHFIndex names the buffer with the previous heights, and the other one,
    // overwritten below, ends the step as the newest. The stamp goes with mDiffHFIndex because
    // BlendFactor reads it there: blending starts from the previous heights at time t.
    mDiffHFIndex ^= 1;
    mSimTimes[mDiffHFIndex] = t;

    float (&n)[kCells][kCells] = mHeightField[mDiffHFIndex];
    float (&o)[kCells][kCells] = mHeightField[mDiffHFIndex ^ 1];
    // The sum reaches two cells out, so two cells on each side are held at 0 and the loops below
    // run from 2 to 61. Clearing them here also wipes what a drop near the edge left in the border
    // on the step before.
    for (s32 edge : {0, 1, kCells - 2, kCells - 1}) {
        for (s32 k = 0; k < kCells; ++k) {
            n[edge][k] = 0.0f;
            n[k][edge] = 0.0f;
        }
    }
    // The damping in a local: the stores into the field could otherwise reach the member, which would be
    // read again for every cell. The largest height is kept as the bits of |h|, whose integer order is
    // the order of the finite heights, so the loop needs no float compare.
    const float damping = mDampenFactor;
    u32 largest = 0;
    for (s32 i = 2; i < kCells - 2; ++i) {
        for (s32 j = 2; j < kCells - 2; ++j) {
            const float s = n[i][j - 1] + n[i][j + 1] + n[i][j - 2] + n[i][j + 2] + n[i - 1][j] + n[i + 1][j] + n[i - 2][j] +
                            n[i + 2][j] + n[i - 1][j - 1] + n[i - 1][j + 1] + n[i + 1][j - 1] + n[i + 1][j + 1];
            const float h = std::clamp(damping * (s / 6.0f - o[i][j]), -0.03f, 0.03f);
            // Writing in place is sound because the step reads only this one cell of the old
            // buffer; the neighbours come from the other one.
            o[i][j] = h;
            largest = std::max(largest, std::bit_cast<u32>(h) & 0x7FFFFFFFu);
        }
    }
    ++sReport.steps;
    sReport.largestHeight = std::max(sReport.largestHeight, std::bit_cast<float>(largest));
}

u32 cHybridWaterSurface::ReportChecksum() {
    // A live surface is hashed now; otherwise the value DeInit stored is returned.
    const cHybridWaterSurface* live = gWaterRender.mpWaterSurface;
    return live != nullptr ? live->HeightFieldChecksum() : sReport.checksum;
}

float cHybridWaterSurface::BlendFactor(float seconds) const {
    const float step = Morwel::Clocks::Dispatcher::GetSimRate();
    // With a step of 0.04 s, a render 0.01 s after the stamp gives 0.25. A late render holds the
    // newest heights instead of running past them, and a step of 0 or less shows the newest at
    // once.
    const float f = step > 0.0f ? (seconds - mSimTimes[mDiffHFIndex]) / step : 1.0f;
    return std::clamp(f, 0.0f, 1.0f);
}

namespace {

// A row of heights blended at the render time, with room past its last cell for a whole group of
// four lanes read one column to the right (what those lanes give is never stored).
constexpr s32 kBlendedWidth = cHybridWaterSurface::kCells + 4;
using BlendedRow = float[kBlendedWidth];

void BlendRow(const float* a, const float* b, float f, float* out) {
    for (s32 c = 0; c < cHybridWaterSurface::kCells; ++c) {
        out[c] = (1.0f - f) * a[c] + f * b[c];
    }
    // The last group of lanes starts at column 61 and reads its right-hand neighbours from columns
    // 62 to 65. The zeros give the cells past 63 a defined value.
    for (s32 c = cHybridWaterSurface::kCells; c < kBlendedWidth; ++c) {
        out[c] = 0.0f;
    }
}

// What row i's vertex at one column needs besides its heights.
struct RowSetup {
    // dx and dz are the cell spacings, and eyeAt is the camera in the entity's space. The matrix
    // is held by pointer, so it has to outlive the setup.
    float dx, dz, halfWidth, z, normalY;
    cVector eyeAt;
    const cMatrix* reflection;
};

void StoreVertex(PRIM_VERTEX& v, s32 i, s32 j, float x, float y, float z, u8 nx, u8 ny, u8 nz, s32 u1, s32 v1) {
    v.pos.xyzw32[0] = x;
    v.pos.xyzw32[1] = y;
    v.pos.xyzw32[2] = z;
    v.pos.xyzw32[3] = 0.0f;
    v.Set_Normal(static_cast<s8>(nx), static_cast<s8>(ny), static_cast<s8>(nz));
    // The colour carries the same normal bytes as the normal itself, with full alpha: flat water,
    // normal (0, 1, 0), gives 0x007F00FF.
    v.colour.rgba32 = (u32{nx} << 24) | (u32{ny} << 16) | (u32{nz} << 8) | 0xFFu;
    // The first set advances 64 per cell, so the 64 cells span 4096, the same range that the
    // reflection coordinates in the second set cover.
    v.Set_UV_16(static_cast<s16>(64 * j), static_cast<s16>(64 * i), 0);
    v.Set_UV_16(static_cast<s16>(u1), static_cast<s16>(v1), 1);
}

// Columns 1 to 62 of row i from the blended rows above, at and below it. Four columns at a time where
// the processor has the lanes: each lane does the same single-precision operations in the same order
// as one column alone, so the vertices are the same bits either way.
void BuildRowFromBlended(s32 i, const float* above, const float* row, const float* below, const RowSetup& at,
                         PRIM_VERTEX* out) {
    constexpr s32 kLast = cHybridWaterSurface::kCells - 2;
    const cMatrix& m = *at.reflection;
#if defined(__SSE2__)
    const __m128 dx = _mm_set1_ps(at.dx);
    const __m128 halfWidth = _mm_set1_ps(at.halfWidth);
    const __m128 twoDz = _mm_set1_ps(2.0f * at.dz);
    const __m128 twoDx = _mm_set1_ps(2.0f * at.dx);
    const __m128 z = _mm_set1_ps(at.z);
    const __m128 normalY = _mm_set1_ps(at.normalY);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 byteScale = _mm_set1_ps(127.5f);
    const __m128 uvScale = _mm_set1_ps(2048.0f);
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    // 1 / sqrt(s) where s > 0, else 0.
    const auto unit = [zero, one](__m128 s) {
        // A zero length makes the division infinite; the comparison mask then clears that lane to
        // 0.
        return _mm_and_ps(_mm_cmpgt_ps(s, zero), _mm_div_ps(one, _mm_sqrt_ps(s)));
    };
    const auto byte = [byteScale, byteMask](__m128 c) { return _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(byteScale, c)), byteMask); };
    for (s32 first = 1; first <= kLast; first += 4) {
        const __m128 columns = _mm_cvtepi32_ps(_mm_setr_epi32(first, first + 1, first + 2, first + 3));
        const __m128 h = _mm_loadu_ps(row + first);
        const __m128 x = _mm_sub_ps(_mm_mul_ps(columns, dx), halfWidth);
        // The normal is the cross product of the slopes along z and x, each taken over two cells:
        // (2 dz (left - right), 4 dx dz, 2 dx (above - below)). Its y part does not depend on the
        // heights, so any surface with width and depth has a normal that can be scaled to unit
        // length.
        __m128 nx = _mm_mul_ps(twoDz, _mm_sub_ps(_mm_loadu_ps(row + first - 1), _mm_loadu_ps(row + first + 1)));
        __m128 ny = normalY;
        __m128 nz = _mm_mul_ps(twoDx, _mm_sub_ps(_mm_loadu_ps(above + first), _mm_loadu_ps(below + first)));
        const __m128 n = unit(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_mul_ps(nz, nz)));
        nx = _mm_mul_ps(nx, n);
        ny = _mm_mul_ps(ny, n);
        nz = _mm_mul_ps(nz, n);
        const __m128 ex = _mm_sub_ps(x, _mm_set1_ps(at.eyeAt.x));
        const __m128 ey = _mm_sub_ps(h, _mm_set1_ps(at.eyeAt.y));
        const __m128 ez = _mm_sub_ps(z, _mm_set1_ps(at.eyeAt.z));
        // Mirrors the eye-to-vertex vector e about the unit normal n: r = e - 2 (e . n) n.
        const __m128 t = _mm_mul_ps(two, _mm_add_ps(_mm_add_ps(_mm_mul_ps(ex, nx), _mm_mul_ps(ey, ny)), _mm_mul_ps(ez, nz)));
        const __m128 rx = _mm_sub_ps(ex, _mm_mul_ps(nx, t));
        const __m128 ry = _mm_sub_ps(ey, _mm_mul_ps(ny, t));
        const __m128 rz = _mm_sub_ps(ez, _mm_mul_ps(nz, t));
        const auto axis = [rx, ry, rz](float a, float b, float c) {
            return _mm_add_ps(_mm_add_ps(_mm_mul_ps(rx, _mm_set1_ps(a)), _mm_mul_ps(ry, _mm_set1_ps(b))),
                              _mm_mul_ps(rz, _mm_set1_ps(c)));
        };
        // Only the axes are applied, because the matrix's translation row holds the eye position
        // and would spoil a direction.
        __m128 qx = axis(m.xa.x, m.ya.x, m.za.x);
        __m128 qy = axis(m.xa.y, m.ya.y, m.za.y);
        // The z part is needed only for the length; the lookup uses x and y.
        const __m128 qz = axis(m.xa.z, m.ya.z, m.za.z);
        const __m128 q = unit(_mm_add_ps(_mm_add_ps(_mm_mul_ps(qx, qx), _mm_mul_ps(qy, qy)), _mm_mul_ps(qz, qz)));
        qx = _mm_mul_ps(qx, q);
        qy = _mm_mul_ps(qy, q);
        alignas(16) float xs[4], hs[4];
        alignas(16) s32 bx[4], by[4], bz[4], us[4], vs[4];
        _mm_store_ps(xs, x);
        _mm_store_ps(hs, h);
        _mm_store_si128(reinterpret_cast<__m128i*>(bx), byte(nx));
        _mm_store_si128(reinterpret_cast<__m128i*>(by), byte(ny));
        _mm_store_si128(reinterpret_cast<__m128i*>(bz), byte(nz));
        // Maps -1 to 1 onto 0 to 4096 with y turned over: x = 0.5 gives 3072 and y = 0.5 gives
        // 1024. A zero vector lands in the middle, at 2048.
        _mm_store_si128(reinterpret_cast<__m128i*>(us), _mm_cvttps_epi32(_mm_add_ps(uvScale, _mm_mul_ps(uvScale, qx))));
        _mm_store_si128(reinterpret_cast<__m128i*>(vs), _mm_cvttps_epi32(_mm_sub_ps(uvScale, _mm_mul_ps(uvScale, qy))));
        // The final group covers columns 61 to 64, of which only 61 and 62 are stored; the limit
        // keeps the writes within the 62 vertices of out.
        for (s32 k = 0; k < 4 && first + k <= kLast; ++k) {
            StoreVertex(out[first + k - 1], i, first + k, xs[k], hs[k], at.z, static_cast<u8>(bx[k]), static_cast<u8>(by[k]),
                        static_cast<u8>(bz[k]), us[k], vs[k]);
        }
    }
#else
    for (s32 j = 1; j <= kLast; ++j) {
        const cVector position(static_cast<float>(j) * at.dx - at.halfWidth, row[j], at.z, 0.0f);
        cVector normal(2.0f * at.dz * (row[j - 1] - row[j + 1]), at.normalY, 2.0f * at.dx * (above[j] - below[j]), 0.0f);
        normal *= Unit(normal);
        const cVector e = position - at.eyeAt;
        const cVector r = e - normal * (2.0f * (e % normal));
        cVector rr = m.ApplyAxes(r);
        rr *= Unit(rr);
        StoreVertex(out[j - 1], i, j, position.x, position.y, position.z, WaterNormalByte(normal.x), WaterNormalByte(normal.y),
                    WaterNormalByte(normal.z), static_cast<s32>(2048.0f + 2048.0f * rr.x), static_cast<s32>(2048.0f - 2048.0f * rr.y));
    }
#endif
}

RowSetup SetUpRows(s32 i, float width, float depth, const cMatrix& reflection) {
    // A width of 62 gives a spacing of 1 and puts column 31 at x = 0. The same divisor serves both
    // directions because the grid is square.
    const float dx = width / 62.0f;
    const float dz = depth / 62.0f;
    return RowSetup{dx, dz, width * 0.5f, static_cast<float>(i) * dz - depth * 0.5f, 4.0f * dx * dz, reflection.wa, &reflection};
}

}  // namespace

void cHybridWaterSurface::BuildRowVertices(s32 i, float width, float depth, float f, const cMatrix& reflection,
                                           PRIM_VERTEX* out) const {
    // Blends only the three rows the vertices depend on, so i must stay within 1 to 62. The
    // arithmetic is shared with GenerateWaterPrimitive, so the same inputs give the same vertices
    // as the full mesh.
    const float (&a)[kCells][kCells] = mHeightField[mDiffHFIndex];
    const float (&b)[kCells][kCells] = mHeightField[mDiffHFIndex ^ 1];
    BlendedRow rows[3];
    for (s32 k = 0; k < 3; ++k) {
        BlendRow(a[i - 1 + k], b[i - 1 + k], f, rows[k]);
    }
    BuildRowFromBlended(i, rows[0], rows[1], rows[2], SetUpRows(i, width, depth, reflection), out);
}

u32 cHybridWaterSurface::HeightFieldChecksum() const {
    // FNV-1a over the words.
    u32 hash = 2166136261u;
    // Hashes bit patterns, not values, so even 0 and -0 count as different.
    for (const auto& buffer : mHeightField) {
        for (const auto& row : buffer) {
            for (const float cell : row) {
                hash = (hash ^ std::bit_cast<u32>(cell)) * 16777619u;
            }
        }
    }
    return hash;
}

void cHybridWaterSurface::Init(HybridSeed* seed) {
    for (auto& buffer : mHeightField) {
        for (auto& row : buffer) {
            std::fill(std::begin(row), std::end(row), 0.0f);
        }
    }
    // Equal stamps of 0 hold only until PreUpdate replaces them with the current clock.
    mSimTimes[0] = mSimTimes[1] = 0.0f;
    mLastTime = 0.0f;
    mTimeToNextWave = 0.0f;
    mWaveSpawnTime = 0.2f;
    mWaveSpawnTimeVariance = 0.1f;
    mWaveStrength = 0.001f;
    mWaveStrengthVariance = 0.005f;
    mWaveSize = 3.5f;
    mWaveSizeVariance = 1.0f;
    mDampenFactor = 0.875f;
    mDiffHFIndex = 0;
    mShowMask = false;
    mColour = cVector(1.0f, 1.0f, 1.0f, 0.0f);
    mMaskPrimDensity = 32;
    mDropsApplied = 0;
    // Without a seed the mask offset and scale keep the values they already have.
    if (seed != nullptr) {
        const auto* own = static_cast<const HybridSeedWaterSurface*>(seed);
        mMaskOffset = cVector(own->mMaskOffset[0], own->mMaskOffset[1], own->mMaskOffset[2], own->mMaskOffset[3]);
        mMaskScale = own->mMaskScale;
    }
    RegisterMaterials();
    // Takes the place of any surface registered before it, which is then no longer the one drawn.
    gWaterRender.mpWaterSurface = this;
    ++sReport.surfaces;
}

void cHybridWaterSurface::RegisterMaterials() {
    // A layer draws its newest material first: registered in reverse, the mask layer switches to RGBA,
    // clears and draws the disc; the water layer draws the water (its material registered with the model,
    // later), the shown mask, then switches back.
    mMaskMaterial = RegisterPass(EngineTextureManager::NOTEXTURE_HANDLE, kMaskLayer, BLENDMODE_COPYALPHA);
    mClearMaterial = RegisterPass(EngineTextureManager::NOTEXTURE_HANDLE, kMaskLayer, BLENDMODE_COPYALPHA);
    mPSMSwapToRGBA = RegisterPass(EngineTextureManager::PSMCHANGE_TEXTURE_HANDLE, kMaskLayer, 0);
    mPSMSwapToRGB = RegisterPass(EngineTextureManager::PSMCHANGE_TEXTURE_HANDLE, kWaterLayer, 0);
    mMaskShowMaterial = RegisterPass(EngineTextureManager::NOTEXTURE_HANDLE, kWaterLayer, BLENDMODE_SRCALPHA);
    mWaterMaterial = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    mEnvMaterial = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
}

// The water and reflection handles are left alone: they belong to the model's material, which this
// class borrows and did not register.
void cHybridWaterSurface::UnRegisterMaterials() {
    Release(mPSMSwapToRGBA);
    Release(mPSMSwapToRGB);
    Release(mMaskMaterial);
    Release(mClearMaterial);
    Release(mMaskShowMaterial);
}

void cHybridWaterSurface::ConfigureModelMaterials() {
    // Cleared first so that each early return below leaves invalid handles, which Render takes as
    // the sign to draw nothing.
    mWaterMaterial = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    mEnvMaterial = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    const cModelInstance* instance = cModelPropManager::GetModelInstance(mRender.GetModelProp());
    if (instance == nullptr || instance->mModel.groper == nullptr || instance->mModel.MaterialCount() == 0) {
        return;
    }
    const u16 groper = instance->mModel.groper[0];
    // Index 0 counts as no material, and the upper bound protects the table lookup that follows.
    if (groper == 0 || groper >= GROPERS::kMaterialCount) {
        return;
    }
    const s16 material = static_cast<s16>(GROPERS::mMaterials[groper].mBaseMaterialHandle);
    EngineMaterial* m = EngineMaterialManager::MaterialGetFromId(material);
    if (m == nullptr) {
        return;
    }
    mWaterMaterial = material;
    mEnvMaterial = material;
    // The model is hidden, so its material is the water's alone: blended by the mask in destination
    // alpha, and drawn after the anti-alias resolve has filled the depth buffer, so without a depth test.
    m->rstate.set_alpha_mode(BLENDMODE_DESTALPHA);
    m->rstate.set_frame_mask(alphamode_framemask_default[BLENDMODE_DESTALPHA]);
    m->rstate.set_zdepthtest_enable(0);
    m->rstate.set_zwrite_enable(0);
}

const u32* cHybridWaterSurface::GenerateMaskPrimitive(float width, float depth) const {
    // Also keeps the division below away from zero.
    if (mMaskPrimDensity <= 0) {
        return nullptr;
    }
    // Half the larger side, so the disc reaches the edges of the longer direction: a 12 x 7.2
    // surface gets radius 6.
    const float radius = 0.5f * std::max(width, depth);
    const float step = 2.0f * 3.14159265f / static_cast<float>(mMaskPrimDensity);
    const auto rim = [&](s32 k) {
        PRIM_VERTEX v{};
        v.pos.xyzw32[0] = mMaskOffset.x + radius * std::cos(step * static_cast<float>(k));
        v.pos.xyzw32[1] = mMaskOffset.y;
        v.pos.xyzw32[2] = mMaskOffset.z + radius * std::sin(step * static_cast<float>(k));
        v.colour.rgba32 = 0xFFFFFFFFu;
        return v;
    };
    PRIM_VERTEX centre{};
    centre.pos.xyzw32[0] = mMaskOffset.x;
    centre.pos.xyzw32[1] = mMaskOffset.y;
    centre.pos.xyzw32[2] = mMaskOffset.z;
    centre.colour.rgba32 = 0xFFFFFFFFu;
    PRIMITIVE_BUILDER builder;
    builder.Begin(kColourFormat, 0, PBT_DYNAMIC);
    // A fan around the centre, one triangle per step; at density 32 each spans 11.25 degrees. The
    // last one asks for rim(32), a full turn, which meets rim(0) again and closes the disc.
    for (s32 k = 0; k < mMaskPrimDensity; ++k) {
        const PRIM_VERTEX tri[3] = {centre, rim(k + 1), rim(k)};
        builder.AddTri(tri);
    }
    return builder.End();
}

const u32* cHybridWaterSurface::GenerateWaterPrimitive(float width, float depth, const cMatrix& reflection,
                                                       const cTime& time) const {
    const float f = BlendFactor(time.Seconds());
    PRIM_VERTEX rows[2][kMeshColumns];
    PRIM_VERTEX strip[2 * kMeshColumns];
    // Every cell's blended height is read by up to five vertices: blended once for the mesh.
    BlendedRow blended[kCells];
    for (s32 r = 0; r < kCells; ++r) {
        BlendRow(mHeightField[mDiffHFIndex][r], mHeightField[mDiffHFIndex ^ 1][r], f, blended[r]);
    }
    const auto build = [&](s32 i, PRIM_VERTEX* out) {
        BuildRowFromBlended(i, blended[i - 1], blended[i], blended[i + 1], SetUpRows(i, width, depth, reflection), out);
    };
    PRIMITIVE_BUILDER builder;
    builder.Begin(kWaterFormat, 0, PBT_DYNAMIC);
    build(1, rows[0]);
    // Mesh row i lives in rows[(i - 1) & 1], so each pass builds only the row below and reuses the
    // one from the pass before. The last pass, i = 61, builds row 62, which reads height row 63.
    // That makes 61 strips of 124 vertices.
    for (s32 i = 1; i < kCells - 2; ++i) {
        PRIM_VERTEX* upper = rows[(i - 1) & 1];
        PRIM_VERTEX* lower = rows[i & 1];
        build(i + 1, lower);
        for (s32 j = 0; j < kMeshColumns; ++j) {
            // Alternating upper and lower vertices lets one strip zigzag between the two rows.
            strip[2 * j] = upper[j];
            strip[2 * j + 1] = lower[j];
        }
        builder.AddStrip(2 * kMeshColumns, strip);
    }
    return builder.End();
}

cMatrix cHybridWaterSurface::ReflectionMatrix(const cCamera& camera) const {
    cMatrix m = mPosition * camera.mView;
    cVector eye = mPosition.Invert4x3().Apply(camera.mPos);
    // The translation row is reused to carry the eye in the entity's space, where the mesh
    // positions are. SetUpRows reads it back as eyeAt.
    m.wa = cVector(eye.x, eye.y, eye.z, 1.0f);
    return m;
}

void cHybridWaterSurface::Render(sRenderView& view, const cTime& time) {
    // Counts every call, including those that return below without drawing.
    ++mRenders;
    ConfigureModelMaterials();
    const cModelInstance* instance = cModelPropManager::GetModelInstance(mRender.GetModelProp());
    if (mWaterMaterial == EngineMaterialManager::INVALID_MATERIAL_HANDLE || instance == nullptr) {
        return;
    }
    const cBound& bounds = instance->mModel.bounds;
    // The mask scale enlarges the water mesh as well as the disc: at 1.2, a model 10 wide gives a
    // mesh 12 wide, and the disc is sized from that result.
    const float width = mMaskScale * (bounds.max.x - bounds.min.x);
    const float depth = mMaskScale * (bounds.max.z - bounds.min.z);
    const u32* mask = GenerateMaskPrimitive(width, depth);
    if (mask == nullptr) {
        return;
    }
    GROPERSHOWER::SetCamera(view.mCam);
    u64* env = GROPERSHOWER::GetEnvReflection(1, &mPosition, nullptr, 1.0f, true);
    const u32* water = GenerateWaterPrimitive(width, depth, ReflectionMatrix(view.mCam), time);
    const s32 region = RenderRegionManager::active_RenderRegion;
    // Every early return stands above the first queued pass. Leaving after the switch to RGBA
    // would skip the switch back at the end and leave the region in the wrong format.
    if (water == nullptr || env == nullptr || region < 0 || region >= static_cast<s32>(RenderRegionManager::kMaxRegions)) {
        return;
    }
    // One placed matrix serves the disc, the shown mask and the water, since all of them are built
    // in the entity's space.
    u64* placed = Scene::Add_Matrix(mPosition * view.mRenderMat);

    Scene::AddChangeRegionPSMPrimitive(mPSMSwapToRGBA, region, GX_PF_RGBA6_Z24, 0);
    const RenderRegion& area = RenderRegionManager::RenderRegionList[region];
    // A quad over the region's whole virtual size with colour and alpha 0: destination alpha
    // becomes 0 everywhere before the disc writes its own, so old alpha cannot let water show
    // outside the disc.
    PRIM_VERTEX quad[4] = {};
    const float xs[4] = {0.0f, 0.0f, static_cast<float>(area.VirtualWidth), static_cast<float>(area.VirtualWidth)};
    const float ys[4] = {0.0f, static_cast<float>(area.VirtualHeight), static_cast<float>(area.VirtualHeight), 0.0f};
    for (u32 k = 0; k < 4; ++k) {
        quad[k].pos.xyzw32[0] = xs[k];
        quad[k].pos.xyzw32[1] = ys[k];
        quad[k].pos.xyzw32[2] = -1.0f;
        quad[k].colour.rgba32 = 0x00000000u;
    }
    PRIMITIVE_BUILDER clear;
    clear.Begin(kColourFormat, 0, PBT_DYNAMIC);
    clear.AddQuad(quad);
    if (const u32* prim = clear.End()) {
        Scene::Add2DPrimitive(mClearMaterial, prim, PRIMFLAG_NOCULL);
    }
    Scene::PrimitiveParameters disc;
    disc.matref1 = placed;
    disc.flags = PRIMFLAG_NOCULL;
    disc.prim = mask;
    Scene::AddPrimitive(mMaskMaterial, disc);
    if (mShowMask) {
        Scene::PrimitiveParameters shown = disc;
        Scene::AddPrimitive(mMaskShowMaterial, shown);
    }

    // The lights are copied before the pool's colour is added, so the tint stays out of the
    // model's own lighting. When no local lights come back, the defaults are tinted instead. The
    // start colour (1, 1, 1, 0) raises the three colour parts by 1 and leaves w as it was.
    cSceneLights lights;
    cVector shadowDir(0.0f, -1.0f, 0.0f, 0.0f);
    float shadowLevel = 1.0f;
    if (cSceneLights* local = const_cast<cModelInstance*>(instance)->UpdateLighting(view, mPosition, bounds, shadowDir, shadowLevel,
                                                                                      false, false)) {
        lights = *local;
    }
    lights.m_AmbientColour = cVector(lights.m_AmbientColour.x + mColour.x, lights.m_AmbientColour.y + mColour.y,
                                     lights.m_AmbientColour.z + mColour.z, lights.m_AmbientColour.w + mColour.w);
    Scene::PrimitiveParameters surface;
    surface.matref1 = placed;
    surface.flags = PRIMFLAG_LIT | PRIMFLAG_NOCULL | PRIMFLAG_ENVMAP;
    surface.prim = water;
    surface.litref1 = Scene::Add_Lights(&lights, 1.0f);
    // The second matrix belongs with PRIMFLAG_ENVMAP: it is the environment reflection obtained
    // above.
    surface.matref2 = env;
    if (Scene::AddPrimitive(mWaterMaterial, surface)) {
        ++sReport.meshes;
    }

    Scene::AddChangeRegionPSMPrimitive(mPSMSwapToRGB, region, GX_PF_RGB8_Z24, 0);
}

void cHybridWaterSurface::PreUpdate() {
    mRender.mDynamicMesh.SetBaseLayer(LayerManager::GROUP_DEFAULT_FXA, kWaterLayer);
    mLastTime = ClockSeconds();
    // Init leaves the drop time at 0, which would release a drop on the very first step; this puts
    // it 0.1 to 0.3 s ahead with the start values.
    mTimeToNextWave = mLastTime + mWaveSpawnTime + FRand(-mWaveSpawnTimeVariance, mWaveSpawnTimeVariance);
    mSimTimes[0] = mSimTimes[1] = ClockSeconds();
    // Hiding stops the plugin from drawing the model, while Render still takes its bounds and
    // material from the instance.
    mRender.SetHiddenFlag(true);
}

// The wave formula has no time term, so ripples move by cells per call and their speed on screen
// follows the logic rate.
void cHybridWaterSurface::SimUpdate(const cTime& time) { ProcessDifferenceWaves(time); }

void cHybridWaterSurface::DeInit() {
    // Stored before the surface leaves the render module, because ReportChecksum falls back on it
    // once no surface is live.
    sReport.checksum = HeightFieldChecksum();
    gWaterRender.RemoveWaterSurface(this);
    UnRegisterMaterials();
}

namespace {

constinit auto gHybridWaterSurfaceOffsets =
    HybridPluginTable<1>({{offsetof(cHybridWaterSurface, mRender), ePLUGIN_RENDER}});

// Ties the attribute names to the seed fields that Init reads; the offsets follow the seed struct
// if its fields move.
constexpr HybridAttributeEntry kWaterSurfaceMetaTags[] = {
    {16, 0, offsetof(HybridSeedWaterSurface, mMaskOffset), 0, "MaskOffset"},
    {4, 0, offsetof(HybridSeedWaterSurface, mMaskScale), 1, "MaskScale"},
    {},
};
constexpr HybridAttributeTable kWaterSurfaceAttributeTable(kWaterSurfaceMetaTags);

}  // namespace

// Constant initialisation here and for the plugin table means both are ready before any dynamic
// initialiser runs, whatever the order of the source files.
constinit HybridInfo gHybridWaterSurfaceInfo("HybridWaterSurface", HybridConstruct<cHybridWaterSurface>,
                                             gHybridWaterSurfaceOffsets.data(), &cHybridWaterSurface::mBaseID,
                                             sizeof(cHybridWaterSurface), sizeof(HybridSeedWaterSurface),
                                             &kWaterSurfaceAttributeTable, nullptr);
