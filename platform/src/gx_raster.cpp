// The rasterizer (rules in platform/gx_raster.h).
//
// [SECTION] Set-up of a draw: what the state asks of vertices and pixels, worked out once per primitive
// [SECTION] Vertices: transform, lighting, texture coordinates
// [SECTION] Clipping
// [SECTION] Pixels: texture environment, tests, fog, blending
// [SECTION] The general stage loop, several pixels at a time
// [SECTION] Triangles, lines and points
#include "platform/gx_raster.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <thread>
#include <type_traits>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gx_internal.h"
#include "gx_lanes.h"
#include "gx_lanes8.h"
#include "platform/gx.h"
#include "platform/gx_efb.h"
#include "platform/gx_texture.h"
#include "platform/host_memory.h"

namespace Platform {

namespace {

constexpr u32 kAttrColour = 0;  // channel 0 RGBA, channel 1 RGBA (0..255)
constexpr u32 kAttrTex = 8;     // 3 per generator: s, t, q
constexpr u32 kMaxAttr = kAttrTex + 3 * 8;
constexpr f32 kGuardBand = 64.0f;  // in viewports, each way
constexpr f32 kMaxScreen = 1.0e6f;
constexpr s32 kSubPixel = 16;

u32 Ch(u32 c, u32 shift) { return (c >> shift) & 0xFF; }

f32 ReadBeF32(const u8* p) {
    const u32 v = (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) | p[3];
    f32 f;
    std::memcpy(&f, &v, 4);
    return std::isfinite(f) ? f : 0.0f;
}

bool SameTexture(const GXTexObj& a, const GXTexObj& b) {
    return a.imagePhys == b.imagePhys && a.width == b.width && a.height == b.height && a.format == b.format &&
           a.wrapS == b.wrapS && a.wrapT == b.wrapT && a.mipmap == b.mipmap && a.minFilter == b.minFilter &&
           a.magFilter == b.magFilter && std::memcmp(&a.minLod, &b.minLod, sizeof(f32) * 3) == 0 && a.tlutName == b.tlutName;
}

bool SameTlut(const GXTlutObj& a, const GXTlutObj& b) { return a.tablePhys == b.tablePhys && a.format == b.format && a.entries == b.entries; }

// Rows of a 3 x 4 (or 2 x 4) matrix by GX id; ids whose rows leave the matrix memory read the identity.
constexpr f32 kIdentity[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
const f32 (*MatrixRows(const GxState& s, u32 id, u32 limit))[4] {
    if (id == GX_IDENTITY || id == GX_PTIDENTITY || id + 3 > limit) return kIdentity;
    return &s.mtxRows[id];
}

struct Vec3 {
    f32 x, y, z;
};
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
f32 Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct ClipVertex {
    f32 pos[4];
    f32 attr[kMaxAttr];
};

struct ScreenVertex {
    f32 x, y, z, invW;
    f32 attr[kMaxAttr];  // multiplied by invW
};

using SourceBytes = std::vector<u8, HostMemoryUncleared<u8>>;

// A texture object decoded once; kept until images may have changed, and then kept again where the
// bytes it was decoded from are still the same.
struct Sampler {
    GXTexObj object{};
    GXTlutObj tlut{};
    bool valid = false;   // decoded for `object`
    bool usable = false;  // has texels
    bool needLod = false; // the level of detail changes what it samples
    u64 stamp = 0;        // the last draw that used it
    f32 width = 1, height = 1;
    GxSampler sampler;
    // The image bytes of every level the object may read, then its palette's: what it was decoded from
    // (empty where they do not all lie in console memory).
    SourceBytes source;
};

// The console memory a texture object reads: its levels, one after the other, and its palette.
struct TextureSource {
    const u8* image = nullptr;
    u64 imageBytes = 0;
    const u8* palette = nullptr;
    u64 paletteBytes = 0;
    bool Known() const { return image != nullptr && (paletteBytes == 0 || palette != nullptr); }
};

TextureSource SourceOf(const GXTexObj& obj, const GXTlutObj& tlut) {
    TextureSource out;
    // Every level down to 1 x 1 (at most eleven): at least what any maximum level of detail reads.
    u64 bytes = GxTextureImageBytes(obj.format, obj.width, obj.height);
    if (obj.mipmap != 0) {
        for (u32 level = 1, w = obj.width, h = obj.height; level < 11 && (w > 1 || h > 1); ++level) {
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
            bytes += GxTextureImageBytes(obj.format, w, h);
        }
    }
    if (bytes == 0 || bytes > (64u << 20)) return out;
    out.image = GxPhysToHost(obj.imagePhys, static_cast<u32>(bytes));
    out.imageBytes = bytes;
    if (obj.format == GX_TF_C4 || obj.format == GX_TF_C8 || obj.format == GX_TF_C14X2) {
        out.paletteBytes = u64{tlut.entries} * 2;
        if (out.paletteBytes != 0) out.palette = GxPhysToHost(tlut.tablePhys, static_cast<u32>(out.paletteBytes));
    }
    return out;
}

constexpr u32 kCachedTextures = 64;

struct StageSetup {
    s32 coord = -1;       // texture coordinate, or -1
    Sampler* map = nullptr;
    s32 ras = -1;         // colour channel, or -1 for zero
    u8 rasSwap[4], texSwap[4];
    s32 kc[3], ka;
    u8 cin[4], ain[4];
    bool csub, asub, cclamp, aclamp;
    s32 cbias, abias;
    u32 cscale, ascale;
    u32 cdst, adst;
    // Indirect
    bool indirect = false;
    s32 indCoord = -1;
    Sampler* indMap = nullptr;
    f32 indScaleS = 1, indScaleT = 1;
    u32 indFormat = 0, indBias = 0;
    const f32* indMtx = nullptr;
    f32 indMtxScale = 1;
    f32 wrapS = 0, wrapT = 0;  // 0: no wrap
    bool addPrev = false;
};

s32 Konst(const GxState& s, u32 sel, u32 channel) {
    // Fractions k/8 first, then whole konstant colours, then one channel of one of them.
    static constexpr s32 kFractions[8] = {255, 223, 191, 159, 128, 96, 64, 32};
    if (sel < 8) return kFractions[sel];
    if (sel >= 0x0C && sel <= 0x0F) return static_cast<s32>(Ch(s.kColor[sel - 0x0C], 24 - 8 * channel));
    if (sel >= 0x10 && sel <= 0x1F) {
        const u32 which = (sel - 0x10) / 4;  // 0 red, 1 green, 2 blue, 3 alpha
        return static_cast<s32>(Ch(s.kColor[sel & 3], 24 - 8 * which));
    }
    return 0;
}

s32 ClampTo(s32 v, s32 lo, s32 hi) { return v < lo ? lo : v > hi ? hi : v; }

f32 FiniteOr(f32 v, f32 fallback) { return std::isfinite(v) ? v : fallback; }

std::atomic<u32> gRowLanes{8};

// The most pixels of a row this processor works out at once.
u32 WidestRowLanes() {
#if defined(__x86_64__)
    static const u32 widest = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? 8u : 4u;
    }();
    return widest;
#elif defined(__SSE2__)
    return 4;
#else
    return 1;
#endif
}

// Decoded textures, a rasterizer's own or shared by band rasterizers (GxSharedTextures). An entry may be
// replaced only when no rasterizer may still read it: its last draw lies before InUseFrom().
struct SamplerCache {
    std::array<Sampler, kCachedTextures> samplers;
    u32 nextSampler = 0;  // the entry a texture not cached replaces
    // The oldest draw stamp a rasterizer may still be drawing (null: only the current draw's `stamp`).
    u64 (*inUseFrom)(void*) = nullptr;
    void* inUseContext = nullptr;
    u64 InUseFrom(u64 stamp) const { return inUseFrom != nullptr ? std::min(stamp, inUseFrom(inUseContext)) : stamp; }
    // Shared by band rasterizers: large images decoded in pieces by the threads (GxSharedTextures).
    GxSharedTextures::Split split = nullptr;
    void Invalidate() {
        for (Sampler& sm : samplers) sm.valid = false;
    }
};

// What a draw's set-up works out for its pixels, the same for every band rasterizer that draws it: made
// once by the one preparing it and copied by the others (GxPreparedDraw). The alpha test's table and the
// stages come last, so that a copy takes the table only where the test reads it and only the stages the
// programme has: the copy comes from another processor's cache, and costs by the line.
struct DrawSetup {
    const GxState* s = nullptr;
    GxEfb* efb = nullptr;
    u32 attrCount = kAttrTex;
    u32 numTex = 0;
    bool clipOn = true;
    f32 vpX = 0, vpY = 0, vpW = 0, vpH = 0, vpNear = 0, vpFar = 1;
    s32 clipL = 0, clipT = 0, clipR = 0, clipB = 0;  // screen pixels [L, R) x [T, B)
    s32 offX = 0, offY = 0;
    u32 numStages = 1;
    u32 rasUsed = 0;  // bit k: some stage reads colour channel k
    bool texReads = false;  // some stage reads a texture
    bool hasIndirect = false;  // some stage is indirect
    bool plainWrite = true;  // no blending, no destination alpha, both updates on
    u32 rowLanes = 1;        // pixels of a row worked out at a time: 1, 4 or 8
    bool zTest = false, zUpdate = false, zBefore = true;
    u32 zFunc = GX_ALWAYS;
    u32 aComp0 = GX_ALWAYS, aComp1 = GX_ALWAYS, aOp = GX_AOP_AND;
    s32 aRef0 = 0, aRef1 = 0;
    bool alphaTest = false;
    u32 blendType = GX_BM_NONE, blendSrc = 0, blendDst = 0, logicOp = GX_LO_COPY;
    bool dstAlphaOn = false;
    u32 dstAlpha = 0;
    bool colourUpdate = true, alphaUpdate = true;
    u32 fogType = GX_FOG_NONE;
    f32 fogStart = 0, fogEnd = 1, fogNear = 0, fogFar = 1;
    bool fogOrtho = false;
    s32 fogColour[3] = {};
    f32 fogNearFar = 0, fogDepthRange = 1, fogRange = 1;  // near x far, far - near, end - start
    // Bit i: the pixel work reads attribute i of the planes (0 is 1/w): only these are interpolated.
    u64 liveAttr = 1;
    // The last fog position a one-stage row worked out and its weight.
    f32 memoFogT = -1;
    s32 memoFogK = -1;
    // The stage inputs before the first stage (see Colour).
    s32 colourInputsInit[16][3];
    s32 alphaInputsInit[8];
    // One stage computing a product, a copy of the texel or of the raster colour, with plain swaps and
    // no bias, scale or subtraction: the result without the general selection.
    enum class Shortcut : u8 { None, Modulate, Texel, Raster };
    Shortcut shortcut = Shortcut::None;
    // The shortcut stage's scale (1, 2 or 4) on the colour channels and on alpha; the clamp follows it.
    s32 shortcutScaleC = 1, shortcutScaleA = 1;
    bool shortcutScaled = false;
    // How the row loops blend several pixels at once, picked once a draw (Factors: any other pair of
    // blend factors, each worked out per channel).
    enum class LaneBlend : u8 { Source, Over, Add, Subtract, Logic, Factors };
    LaneBlend laneBlend = LaneBlend::Source;
    u32 laneLogicOp = GX_LO_COPY;  // LaneBlend::Logic's operation
    // A pixel's colour written owes nothing to the one there: no blend or logic operation reads it, both
    // updates on.
    bool colourBlind = false;
    // The blend or logic operation reads only the source (either update may be off).
    bool sourceBlend = false;
    // The alpha test's outcome for the alphas a pixel can have (AlphaPasses).
    std::array<bool, 256> alphaPasses{};
    StageSetup stages[16];
};
static_assert(std::is_trivially_copyable_v<DrawSetup>, "copied as bytes between band rasterizers");

// A set-up copied with the parts its draw reads.
void CopySetup(DrawSetup& to, const DrawSetup& from) {
    std::memcpy(static_cast<void*>(&to), &from, offsetof(DrawSetup, alphaPasses));
    if (from.alphaTest) to.alphaPasses = from.alphaPasses;
    std::memcpy(static_cast<void*>(to.stages), from.stages, from.numStages * sizeof(StageSetup));
}

// A draw's triangles on screen, made once for every band rasterizer (GxPreparedDraw).
struct PreparedTriangle {
    u32 v[3];               // its corners clockwise on screen, as snapped
    bool pairNext = false;  // with the next, a quad's two triangles
    s32 top, bottom;        // the frame-buffer rows it may touch
    // As Snap leaves it, which a band rasterizer would only work out again: its corners in sixteenths of a
    // pixel, the pixels that may hold it and the screen rows whose centres it may hold.
    s32 X[3], Y[3];
    s32 minX, maxX, minY, maxY;
    s32 topRow, bottomRow;
};

}  // namespace

struct GxPreparedDraw::Impl {
    std::vector<ScreenVertex, HostMemory<ScreenVertex>> vertices;
    std::vector<PreparedTriangle, HostMemory<PreparedTriangle>> triangles;
    Sampler* maps[8] = {};
    s32 top = 0, bottom = -1;  // the rows of all its triangles
    u64 bands = 0;             // the bands of kBandRows rows they meet, bit b for band b
    u64 boxPixels = 0;         // the pixels of their boxes
    DrawSetup setup;           // as its prepare set it up (with triangles only)
};

struct GxRasterizer::Impl : DrawSetup {
    SamplerCache ownCache;
    SamplerCache* cache = &ownCache;
    u64 drawStamp = 0;
    // Band rasterizers: while a draw is prepared its triangles go to `recording` instead of Raster, and
    // the maps it binds to `bound`; drawing a prepared draw, Bind gives the maps it bound (`given`).
    GxPreparedDraw::Impl* recording = nullptr;
    Sampler* const* given = nullptr;
    Sampler* bound[8] = {};
    std::vector<ClipVertex, HostMemory<ClipVertex>> clip;
    // Per vertex of a draw, worked out once for every triangle that shares it: where it lies against the
    // clip planes (VertexFlag) and, inside all of them, its place on screen.
    std::vector<ScreenVertex, HostMemory<ScreenVertex>> screen;
    u32 screenUsed = 0;  // entries of `screen` the draw being recorded holds
    std::vector<u32, HostMemory<u32>> vertexFlags;
    // The texels of a row of an image drawn 1:1 that wraps (repeats, mirrors or clamps) along it.
    std::vector<u32, HostMemory<u32>> wrappedRow;
    u64 pixels = 0;
    u64 triangles = 0;
    // The rows this rasterizer writes: bands of kBandRows frame-buffer rows, every `bandParts`-th from
    // `bandPart` (see DrawBands), or, with `masked`, the bands whose bits `bandMask` holds (DrawBandSet).
    u32 bandPart = 0, bandParts = 1;
    bool masked = false;
    u64 bandMask = 0;
    static constexpr s64 kAllRows = s64{1} << 40;
    bool OwnsRow(s64 efbRow) const {
        if (masked) return efbRow >= 0 && efbRow < 64 * s64{kBandRows} && ((bandMask >> (efbRow / kBandRows)) & 1) != 0;
        return bandParts == 1 || static_cast<u64>(efbRow / kBandRows) % bandParts == bandPart;
    }
    // The first row from `efbRow` (at least 0) on that this rasterizer writes (kAllRows for none).
    s64 NextOwnedRow(s64 efbRow) const {
        if (masked) {
            const u64 band = static_cast<u64>(efbRow) / kBandRows;
            const u64 ahead = band >= 64 ? 0 : bandMask & (~u64{0} << band);
            if (ahead == 0) return kAllRows;
            const u64 next = static_cast<u64>(std::countr_zero(ahead));
            return next == band ? efbRow : static_cast<s64>(next * kBandRows);
        }
        const u64 band = static_cast<u64>(efbRow) / kBandRows;
        const u64 ahead = (bandPart + bandParts - band % bandParts) % bandParts;
        return ahead == 0 ? efbRow : static_cast<s64>((band + ahead) * kBandRows);
    }
    bool OwnsAnyRow(s64 first, s64 last) const {
        if (masked) {
            first = std::max<s64>(first, 0);
            last = std::min<s64>(last, 64 * s64{kBandRows} - 1);
            if (last < first) return false;
            const u64 from = static_cast<u64>(first / kBandRows), to = static_cast<u64>(last / kBandRows);
            const u64 span = to - from == 63 ? ~u64{0} : ((u64{2} << (to - from)) - 1) << from;
            return (bandMask & span) != 0;
        }
        if (bandParts == 1) return true;
        if (last < first) return false;
        // Bands first / kBandRows to last / kBandRows hold one of every bandParts-th from bandPart.
        const u64 firstBand = static_cast<u64>(first / kBandRows), bands = static_cast<u64>(last / kBandRows) - firstBand + 1;
        return bands >= bandParts || (bandPart + bandParts - firstBand % bandParts) % bandParts < bands;
    }

#if defined(__x86_64__)
    // Pixels [0, count) of a row, each keeping its colour bits and taking `alpha` (or keeping its own,
    // `keepAlpha`), as the frame buffer's format keeps them: Blend of one colour whose colour is not
    // updated, by a blend that reads only the source.
    [[gnu::target("avx2")]] void KeepColourLanes8(u32* colours, size_t count, u32 alpha, bool keepAlpha) const;
#endif
    // Alpha 255 at `count` pixels from `colours`, their colour kept (an alpha-only pass where the buffer keeps
    // no alpha), eight at a time where the row loops are.
    void AlphaFullRow(u32* colours, size_t count) const;

    void Setup(const GxState& state, GxEfb& target);
    void SetupViewport(const GxState& state);
    void SetupStages(const GxState& state);
    void ChooseShortcut();
    void SetupPixelEngine(const GxState& state);
    void SetupFog(const GxState& state);
    void SetupLiveAttributes();
    void SetupLights(const GxState& state);
    Sampler* Bind(u32 map);
    Sampler* BindCached(u32 map);
    void Transform(const GxVertex& v, ClipVertex& out) const;
    // A vertex's place in clip space (and in eye space) alone, as Transform gives it.
    void Position(const GxVertex& v, f32 pos[4], f32 eye[3]) const;
    void Light(const GxVertex& v, const f32 eye[3], const f32 normal[3], f32* colours) const;
    // The light objects' values, read once a draw.
    struct LightValues {
        Vec3 pos, dir;
        f32 a[3], k[3];  // angle and distance attenuation
        f32 colour[4];   // each channel / 255
    };
    LightValues lights[8];
    f32 LightWeight(const LightValues& lv, Vec3 pos, Vec3 nrm, const u32* ctrl) const;
    bool Project(const ClipVertex& c, ScreenVertex& out) const;
    bool ProjectPosition(const f32 pos[4], ScreenVertex& out) const;
    u32 Prepare(const ClipVertex& c, ScreenVertex& out) const;
    u32 PositionFlags(const f32 pos[4], ScreenVertex& out) const;
    // Whether no triangle of a draw's can touch the scissor box, by its vertices' places alone (false
    // when unsure): every vertex inside the clip planes and all of them to one side of the box.
    bool OffScissor(u8 primitive, const GxVertex* vertices, u32 count) const;
    void DrawTriangle(u32 a, u32 b, u32 c, bool cull);
    void DrawLine(const ClipVertex& a, const ClipVertex& b);
    void DrawPoint(const ClipVertex& a);
    void Raster(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2, bool cull);
    // A quad's two triangles (a0 a1 a2, then b0 b1 b2), drawn as Raster draws them one after the other.
    void RasterPair(const ScreenVertex& a0, const ScreenVertex& a1, const ScreenVertex& a2, const ScreenVertex& b0, const ScreenVertex& b1,
                    const ScreenVertex& b2, bool cull);
    // A triangle of the draw on its way to Raster, or to the prepared draw being recorded.
    void Emit(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2, bool cull) {
        if (recording != nullptr) {
            Record(v0, v1, v2, cull);
        } else {
            Raster(v0, v1, v2, cull);
        }
    }
    void EmitPair(const ScreenVertex& a0, const ScreenVertex& a1, const ScreenVertex& a2, const ScreenVertex& b0, const ScreenVertex& b1,
                  const ScreenVertex& b2, bool cull) {
        if (recording != nullptr) {
            const bool first = Record(a0, a1, a2, cull);
            if (Record(b0, b1, b2, cull) && first) recording->triangles[recording->triangles.size() - 2].pairNext = true;
        } else {
            RasterPair(a0, a1, a2, b0, b1, b2, cull);
        }
    }
    bool Record(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2, bool cull);
    // Transforms, clips and sends to Emit the primitives of a draw set up by Setup.
    void DrawVertices(u8 primitive, const GxVertex* vertices, u32 count);
    // A triangle on its way through Raster's steps.
    struct Triangle {
        const ScreenVertex* p[3];
        s64 X[3], Y[3];                  // in sixteenths of a pixel, clockwise
        s64 minX, maxX, minY, maxY;      // the pixels that may hold it
        s64 e0[3], dx[3], dy[3];         // edge functions
        f32 base[1 + kMaxAttr], gx[1 + kMaxAttr], gy[1 + kMaxAttr];
        f32 zb, zx, zy;
        s64 topRow, bottomRow;           // the rows whose pixel centres it may hold
    };
    bool Snap(Triangle& t, bool cull) const;
    bool Ready(Triangle& t, bool cull);
    // Ready's count and set-up of a triangle already snapped.
    bool ReadySnapped(Triangle& t);
    // Ready for a triangle a prepare kept (Record) among `vertices`: its snap as kept, not made again.
    bool ReadyKept(Triangle& t, const PreparedTriangle& kept, const ScreenVertex* vertices);
    // RasterPair's fill of a quad's two triangles once each is ready or not.
    void FillPair(Triangle& a, bool readyA, Triangle& b, bool readyB);
    bool SamePlanes(const Triangle& a, const Triangle& b) const;
    // The one attribute whose base alone b's planes hold apart from a's (their gradients, every other
    // base, depth and box the same bits); 0 where there is none or more differ.
    u32 ApartAttribute(const Triangle& a, const Triangle& b) const;
    bool FlatVertices(const ScreenVertex* const* p) const;
    // With `apart` (ApartAttribute of t and other), false where the pair is not one the flat image rows
    // draw, and nothing drawn.
    bool Fill(Triangle& t, const Triangle* other, u32 apart = 0);
    // What every row of a triangle does, picked once for its rows (Fill), and what that work needs.
    enum class RowWork : u8 { AlphaFull, KeepColour, Fill, OneStage, Texels, Fixed, General };
    struct RowPick;
    // A depth test whose outcome the triangle fixes: the test dropped for its rows, and whether and with
    // what depth they fill the depths instead.
    void FixDepthTest(f32 zb, f32 zx, f32 zy, RowPick& pick);
    // The row work of `t` (with `other` drawn as one with it, `apart` their ApartAttribute); false where a
    // pair apart is not one the flat image rows draw.
    [[gnu::always_inline]] inline bool PickRows(Triangle& t, const Triangle* other, u32 apart, RowPick& pick);
    // The pixels first..last of row `row` (frame-buffer row `y`) of `t`, by the picked work.
    [[gnu::always_inline]] inline void FillSpan(const RowPick& pick, const Triangle& t, s64 row, s64 y, s64 first, s64 last);
    void FillSpanCalled(const RowPick& pick, const Triangle& t, s64 row, s64 y, s64 first, s64 last);
    // A row of a pair apart: the triangles' spans (first triangle's, then the other's), or both as one.
    [[gnu::always_inline]] inline void FillApartRow(const RowPick& pick, const Triangle& t, const Triangle& other, u32 apart, s64 row, s64 y, s64 first1, s64 last1,
                      s64 first2, s64 last2);
    void Edges(Triangle& t) const;
    bool Planes(Triangle& t) const;
    s32 Depth(f32 zNdc) const;
#if defined(__SSE2__)
    __m128i DepthLanes(__m128 zNdc) const;
#endif
    bool Colour(const f32* attr, const f32* ddx, const f32* ddy, const u32* texel0, s32* src) const;
    bool OneStage(const f32* a, f32 w, const f32* ddx, const f32* ddy, const u32* texel0, const s32 (*ras)[4], s32* src) const;
    // The alpha test of a pixel: looked up for the alphas a pixel can have, worked out for others.
    bool AlphaPasses(s32 alpha) const {
        if (!alphaTest) return true;
        return static_cast<u32>(alpha) < 256 ? alphaPasses[static_cast<u32>(alpha)] : AlphaCompare(alpha);
    }
    bool AlphaCompare(s32 alpha) const;
    // The shortcut stage's scale and clamp on a result of its product.
    void Scale(s32* src) const {
        for (u32 c = 0; c < 3; ++c) src[c] = std::min(255, src[c] * shortcutScaleC);
        src[3] = std::min(255, src[3] * shortcutScaleA);
    }
#if defined(__SSE2__)
    // The same on the 16-bit channels of two pixels, alpha in lanes 0 and 4.
    __m128i ScaleLanes(__m128i src) const {
        const s16 c = static_cast<s16>(shortcutScaleC), a = static_cast<s16>(shortcutScaleA);
        return _mm_min_epi16(_mm_mullo_epi16(src, _mm_set_epi16(c, c, c, a, c, c, c, a)), _mm_set1_epi16(255));
    }
    // The pixels Blend gives for four sources (16-bit channels, pixels 0 and 1 in `src01`) over `old`.
    __m128i BlendLanes(__m128i src01, __m128i src23, __m128i old) const;
#endif
#if defined(__x86_64__)
    // The scale's factors as ScaleLanes takes them, for four pixels a register.
    [[gnu::target("avx2")]] __m256i ScaleFactors8() const {
        const s16 c = static_cast<s16>(shortcutScaleC), a = static_cast<s16>(shortcutScaleA);
        return _mm256_broadcastsi128_si256(_mm_set_epi16(c, c, c, a, c, c, c, a));
    }
#endif
    u32 DirectTexel(const StageSetup& st, const f32* a, f32 w, const f32* ddx, const f32* ddy) const;
    // The texel a stage of a programme with an indirect stage reads at a pixel (0 where it reads none),
    // carrying the coordinate a later stage may add (both zero before the first stage).
    u32 IndirectStageTexel(const StageSetup& st, const f32* a, f32 w, const f32* ddx, const f32* ddy, f32& prevS, f32& prevT) const;
    // The same for N pixels, attribute i of pixel j (1/w first) at attr[i x N + j] and its w at w[j], the
    // texels read several at a time; pixels not live read none.
    template <u32 N>
    void IndirectStageTexels(const StageSetup& st, const f32* attr, const f32* w, const bool* live, const f32* ddx, const f32* ddy, f32* prevS,
                             f32* prevT, u32* out) const;
    // A stage's own coordinate at a pixel in texels of its map (of 1 x 1 without one), and the level of
    // detail where it changes what the map samples (else 0).
    void StageCoordinate(const StageSetup& st, const f32* a, f32 w, const f32* ddx, const f32* ddy, f32& u, f32& v, f32& lod) const;
    // The level of detail of StageCoordinate at a pixel whose coordinate over the map's size is (sn, tn).
    static f32 StageLod(const StageSetup& st, f32 sn, f32 tn, f32 w, const f32* ddx, const f32* ddy);
    // StageCoordinate at N pixels from their attributes s, t and q (each times 1/w) and w, those not live
    // left at zero: the same bytes, the level of detail worked out once where 1/w is flat over the
    // triangle (the coordinate's derivatives are then the same at every pixel).
    template <u32 N>
    void StageCoordinates(const StageSetup& st, const f32* as, const f32* at, const f32* aq, const f32* w, const bool* live, const f32* ddx,
                          const f32* ddy, f32* u, f32* v, f32* lod) const;
    // Sample of N pixels at (s, t, lod), only the live ones' results kept: where their levels of detail are
    // one, the level is chosen once for all.
    template <u32 N>
    static void SampleLanes(const GxSampler& sampler, const f32* s, const f32* t, const f32* lod, const bool* live, u32* out);
    // The indirect map's coordinate of an indirect stage that looks one up.
    static bool LooksUp(const StageSetup& st) {
        return st.indMtx != nullptr && st.indMap != nullptr && st.indMap->usable && st.indCoord >= 0;
    }
    static void LookupCoordinate(const StageSetup& st, const f32* a, f32 w, f32& s, f32& t);
    // The offset the looked-up texel gives through the stage's matrix, added to (u, v).
    static void AddIndirectOffset(const StageSetup& st, u32 texel, f32& u, f32& v);
    void Finish(size_t at, s32 z, f32 zNdc, s32* src);
    void Fog(f32 zNdc, s32* src) const;
    f32 FogT(f32 zNdc) const;
    s32 FogAmount(f32 t) const;
    bool OneStageRow() const;
    // What a triangle's one-stage rows share, worked out once for it by PlanRows.
    struct RowPlan {
        bool sampled = false, coord = false, rasLive = false, plainSample = false, fullChannels = true;
        u32 tk = 0, rk = 0, func = GX_ALWAYS;
        f32 tw = 1, th = 1;
        u32 fixedTexel = 0;
        s32 ras[4] = {};
        const f32 *base = nullptr, *gx = nullptr, *gy = nullptr;
        f32 zb = 0, zx = 0, zy = 0;
        f32 cBase[4] = {}, cx[4] = {}, tBase[3] = {}, tx[3] = {};
        GxSampler::PlainLevel plain;
        // A filtered plain level whose places along a row are the same in every row and whose place across
        // it is the same along each row (an image drawn flat, unturned): the rows keep their texel rows'
        // lerps (Lanes8::SampleKeepingRows).
        bool keepRows = false;
        // A filtered plain level small enough for one table of its taps (Lanes8::SmallLevel), held in
        // `smallLevel`, where a row's lanes may read different texel rows (a map turned).
        bool smallLevel = false;
        // Raster colours that change across the rows but not along them (1/w and the colours' gradients
        // along a row zero: a floor in perspective of one colour), so every pixel of a row has the same.
        bool rasAlongFlat = false;
#if defined(__SSE2__)
        __m128 cBaseV, cxV;
        __m128i rasV, fogV;
        __m128 cBaseL[4], cxL[4], tBaseL[3], txL[3], twV, thV, zbV, zxV, wBaseV, wxV;
        __m128i rasFixedV, fogColours, fixedTexels;
#endif
    };
    RowPlan plan;
#if defined(__x86_64__)
    Lanes8::LerpedRows lerpedRows;
    Lanes8::SmallLevel smallLevel;
#endif
    void PlanRows(const f32* base, const f32* gx, const f32* gy, f32 zb, f32 zx, f32 zy, const Triangle& t, const Triangle* other);
    bool CoordinateZero(const f32* base, const f32* gx, const f32* gy, u32 k, const Triangle& t, const Triangle* other) const;
    // OneStageSpan's row loop, the same for every row of a triangle once its rows are planned: picked once
    // for them (with or without a row of texels given).
    enum class SpanLoop : u8 { Image, Constant, Flat, SmallMap, AlongU, Eight, Narrow };
    SpanLoop OneStageLoop(bool texels) const;
    [[gnu::always_inline]] inline void OneStageSpan(SpanLoop loop, size_t rowAt, s64 minX, s64 first, s64 last, f32 fy, const u32* rowTexels = nullptr);
    // OneStageSpan's pixels from k on, four at a time, then one at a time.
    void NarrowLanes(size_t rowAt, s64 minX, s64 first, s64 k, s64 last, f32 fy, const u32* rowTexels);
#if defined(__SSE2__)
    s64 FourLanes(size_t rowAt, s64 minX, s64 first, s64 k, s64 last, f32 fy, const u32* rowTexels);
    // FourLanes' steps on a group of four pixels: the raster colours (each pixel's four channels in 16-bit
    // lanes, two pixels a register), the texels, the stage's shortcut with its scale, and the fog.
    void RasterLanes4(__m128 fx, __m128 w, const __m128* cRow, __m128i& ras01, __m128i& ras23) const;
    __m128i TexelLanes4(s64 k, s64 first, s64 last, __m128 fx, __m128 w, const __m128* tRow, bool unitQ, const u32* rowTexels) const;
    void ShortcutLanes4(__m128i tex, __m128i ras01, __m128i ras23, __m128i& src01, __m128i& src23) const;
    void FogLanes4(__m128 zNdc, __m128i& src01, __m128i& src23);
#endif
#if defined(__x86_64__)
    // OneStageSpan's pixels eight at a time where no shorter row loop below takes them; returns where it
    // stopped (past `last`, or short of a group that would reach past the row's end).
    [[gnu::target("avx2")]] s64 EightLanes(size_t rowAt, s64 minX, s64 first, s64 last, f32 fy, const u32* rowTexels);
    // Glow layers and other flat images with no alpha test or fog, and no depth test or one of the row's
    // one depth (a floor shadow laid flat): their texel rows kept (RowPlan::keepRows), one raster colour,
    // a product or the texel. FlatImageRow8 takes their rows in EightLanes' place with only the steps such a
    // row takes; -1 (nothing drawn) where its texel rows lie outside the level's limits.
    bool FlatImageRows() const {
        const RowPlan& p = plan;
        return p.coord && p.plainSample && p.keepRows && !p.rasLive && (!zTest || p.zx == 0.0f) && !alphaTest && fogType == GX_FOG_NONE &&
               (shortcut == Shortcut::Modulate || shortcut == Shortcut::Texel);
    }
    [[gnu::target("avx2")]] s64 FlatImageRow8(size_t rowAt, s64 minX, s64 first, s64 last, f32 fy);
    // FlatImageRow8's v (in texels) for its row `fy` from `first` on, its coordinate's t at the box's
    // corner `tBase` (the plan's, or a triangle's of the same planes but for that base).
    [[gnu::target("avx2"), gnu::always_inline]] inline __m256 FlatRowV(s64 first, f32 fy, f32 tBase) const;
    // Whether FlatImageRow8's u lies inside the level's limits at every column from 0 to `width` + 7 (the
    // same in every row): its rows then sample nothing outside the lerps kept.
    [[gnu::target("avx2")]] bool FlatColumnsInside(s64 width) const;
    // Whether FlatImageRow8's row `fy` from `first` reads the same texel rows at the same weights with
    // either t base, both inside the level's limits.
    [[gnu::target("avx2")]] bool FlatRowsAlike(s64 first, f32 fy, f32 tBaseA, f32 tBaseB) const {
        return Lanes8::SameKeptRow(plan.plain, FlatRowV(first, fy, tBaseA), FlatRowV(first, fy, tBaseB));
    }
    // Small maps drawn flat and turned (a strip of small triangles): 1/w and q one, a filtered level whose
    // taps one table holds (RowPlan::smallLevel), one raster colour, a product or the texel, no alpha test
    // or fog. SmallMapLanes8 takes their rows in EightLanes' place with only the steps such a row takes:
    // its spans are short, and EightLanes' set-up a span weighed as much as its groups.
    bool SmallMapRows() const {
        const RowPlan& p = plan;
        return p.coord && p.smallLevel && !p.rasLive && !alphaTest && fogType == GX_FOG_NONE &&
               (shortcut == Shortcut::Modulate || shortcut == Shortcut::Texel) && p.base[0] == 1.0f && p.gx[0] == 0.0f && p.gy[0] == 0.0f &&
               p.tBase[2] == 1.0f && p.tx[2] == 0.0f && p.gy[p.tk + 2] == 0.0f;
    }
    [[gnu::target("avx2")]] s64 SmallMapLanes8(size_t rowAt, s64 minX, s64 first, s64 last, f32 fy);
    // Rows along which only u moves: 1/w, q, t, depth and the raster colour flat along them (a quad in
    // perspective whose rows keep one distance from the eye), a filtered level at most 16 texels wide, a
    // product or the texel, no alpha test or fog. AlongULanes8 takes them in EightLanes' place with w, q,
    // v, the taps across, the depth and the colour once a row and its two texel rows held in registers;
    // -1 (nothing drawn) where the row's v lies outside the level's limits.
    bool AlongURows() const {
        const RowPlan& p = plan;
        return p.coord && p.plainSample && p.plain.linear && !p.plain.divide && p.plain.width <= 16 && !p.keepRows && p.gx[0] == 0.0f &&
               p.tx[1] == 0.0f && p.tx[2] == 0.0f && (!p.rasLive || p.rasAlongFlat) && (!zTest || p.zx == 0.0f) && !alphaTest &&
               fogType == GX_FOG_NONE && (shortcut == Shortcut::Modulate || shortcut == Shortcut::Texel);
    }
    [[gnu::target("avx2")]] s64 AlongULanes8(size_t rowAt, s64 minX, s64 first, s64 last, f32 fy);
    // EightLanes for a row whose source is the same at every pixel: no texture coordinate, no raster
    // colour changing along the row (RowPlan::rasAlongFlat), depth flat along it.
    [[gnu::target("avx2")]] s64 ConstantLanes8(size_t rowAt, s64 minX, s64 first, s64 last, f32 fy);
    // The fog's weights at eight pixels' clip-space z, spread over their colour channels as the two
    // halves of their channels lie (see gx_lanes8.h), none on alpha.
    [[gnu::target("avx2")]] void FogWeights8(__m256 zNdc, __m256i& k01, __m256i& k23);
    [[gnu::target("avx2")]] __m256i DepthLanes8(__m256 zNdc) const;
    // BlendLanes for eight pixels (pixels 0, 1, 4, 5 in `src01`).
    [[gnu::target("avx2"), gnu::always_inline]] inline __m256i BlendLanes8(__m256i src01, __m256i src23, __m256i old) const;
    // BlendLanes8's last steps on the blend's bytes `out` over `old`: the destination alpha, the updates and
    // the format's quantising.
    [[gnu::target("avx2"), gnu::always_inline]] inline __m256i FinishBlendLanes8(__m256i out, __m256i old) const;
    // Eight pixels' sources blended over the frame buffer at `colourAt`, written where `live`.
    [[gnu::target("avx2"), gnu::always_inline]] inline void StoreBlended8(__m256i* colourAt, __m256i live, __m256i src01, __m256i src23) const;
    // The blends the flat images' row loops write with none of BlendLanes8's per-draw choices: a frame
    // buffer of full channels (alpha written as 255 whatever the updates), colour updated, no constant
    // alpha; General for any other.
    enum class FlatStore : u8 { General, Source, Over, Add };
    FlatStore FlatStoreFor() const;
    // StoreBlended8 by `how`; `whole` where every pixel of the group is live.
    [[gnu::target("avx2"), gnu::always_inline]] inline void StoreFlat8(FlatStore how, __m256i* colourAt, __m256i live, bool whole, __m256i src01,
                                                                     __m256i src23) const;
    // The same of eight pixels' 16-bit channels in pixel order (alpha, blue, green, red each) and their
    // 32-bit live masks, as the general stage loop holds them.
    [[gnu::target("avx2")]] void StoreStageLanes8(u32* colourAt, const u8* channels, const u8* live) const;
    // The flat image loop of EightLanes over `groups` whole groups from frame-buffer column `x` of a row
    // whose two texel rows' lerps are known at every one of those columns: only the lerp between them
    // (weights `wvLow`, `wvHigh`), the raster colour's weight, the scale and the store, checked nowhere.
    // With kDepth, each group first takes the depth test of the row's one depth `z` (`depths` at the same
    // columns). Then, where `tail` is not 0, the group after them with only its first `tail` pixels (the
    // span's last, their lerps known too) written; returns the pixels written.
    // EightLanes for an image drawn 1:1 with one raster colour and no depth, alpha test or fog.
    [[gnu::target("avx2")]] s64 ImageLanes8(size_t rowAt, s64 minX, s64 first, s64 last, const u32* rowTexels);
    // The 1:1 image loop of EightLanes over `groups` whole groups from frame-buffer column `x` whose texels
    // are `texels` from that column on: the raster colour's weight, the scale and the store, checked nowhere.
    template <bool kModulate, bool kScaled>
    [[gnu::target("avx2")]] void ImageRowGroups8(u32* colours, const u32* texels, size_t groups, const __m256i& rasWeight, const __m256i& scale8,
                                                 FlatStore store) const;
    template <bool kModulate, bool kScaled, bool kDepth>
    [[gnu::target("avx2")]] u64 KnownRowGroups8(u32* colours, u32* depths, const u32* above, const u32* below, size_t groups, u32 tail,
                                                const __m256i& wvLow, const __m256i& wvHigh, const __m256i& rasWeight, const __m256i& scale8,
                                                FlatStore store, const __m256i& z) const;
    using KnownRows = u64 (Impl::*)(u32*, u32*, const u32*, const u32*, size_t, u32, const __m256i&, const __m256i&, const __m256i&,
                                    const __m256i&, FlatStore, const __m256i&) const;
    // KnownRowGroups8 for a row whose two texel rows no other row reads (rows stepping two texel rows or
    // more apart): their lerps made in registers from the taps kept for the triangle rather than kept,
    // over `groups` groups of eight frame-buffer columns from a multiple of eight (`colours`, `depths` and
    // `taps` at the first), the lanes outside [fromLane, toLane) of the row not live; blended over by alpha
    // (FlatStore::Over).
    struct FusedRows {
        const u32* texels[2];
        s64 room[2];
        s32 rows[2];
        const Lanes8::LerpedRows::GroupTaps* taps;
        size_t groups, fromLane, toLane;
    };
    template <bool kModulate, bool kScaled, bool kDepth>
    [[gnu::target("avx2")]] u64 FusedRowGroups8(u32* colours, u32* depths, const FusedRows& row, const __m256i& wvLow, const __m256i& wvHigh,
                                                const __m256i& rasWeight, const __m256i& scale8, const __m256i& z) const;
    // What FlatImageRow8 takes the same in every row of a triangle, worked out at its first row: the store,
    // the raster colour's weight and the scale (as 16-bit lanes) and the known groups' loop. `serial` is the
    // PlanRows it was worked out after (planSerial counts them).
    struct FlatRowsKept {
        u64 serial = 0;
        FlatStore store = FlatStore::General;
        s16 rasWeight[16] = {}, scale[16] = {};
        KnownRows known = nullptr;
        // The last row's place and v (in texels): how far apart a triangle's neighbouring rows lie.
        f32 lastFy = -2.0f, lastV = 0.0f;
        // w one at every pixel, and q too (the kept rows' planes of both are flat: a zero gradient down
        // the rows adds a zero at every row).
        bool unitW = false, unitQ = false;
    };
    FlatRowsKept flatRowsKept;
    u64 planSerial = 0;
#endif
    u32 Blend(const s32* src, u32 old) const;
#if defined(__x86_64__)
    // The stages' constants as a pixel's four channel lanes (alpha, blue, green, red), for StageLanes.
    // Each pattern spread over eight pixels (32 lanes), so that a group of four or eight loads its first.
    struct StageLanePlan {
        alignas(64) s16 alphaLanes[32];
        alignas(64) s16 registers[4][32];
        alignas(64) s16 fog[32];
        struct Stage {
            alignas(64) s16 konst[32], sub[32], bias[32], mul[32], halve[32], lo[32], hi[32];
            bool plainSwaps = true, sampled = false, plain = false;
            // No map the stage reads takes a level of detail: with an indirect stage in the programme, its
            // texels are read in lanes (IndirectStageLanes).
            bool lodFree = false;
            // A lodFree stage's map and lookup map as SampleAtLodZero8 reads them in place (null: through the
            // sampler's call).
            GxSampler::PlainLevel lodZero, lookupLodZero;
            const GxSampler::PlainLevel *lodZeroAt = nullptr, *lookupLodZeroAt = nullptr;
            // (d + b x c) x scale, clamped: a zero, adding, no bias, no halving and both clamps; `scaled`
            // where either scale is two or four.
            bool product = false, scaled = false;
            GxSampler::PlainLevel plainLevel;
            // Each input's colour and alpha source (kSource...) and the sources the stage reads.
            u8 colourFrom[4], alphaFrom[4];
            u16 reads = 0;
        } stages[16];
        // Every stage lodFree.
        bool indirectLanes = false;
        // Two stages, neither indirect, with no fog or alpha test: StageLanes' fast form.
        bool twoPlain = false;
        // twoPlain as a screen's lens draws it, untested by depth: alpha the first map's times the raster's,
        // then the second map's colour times the raster's with that alpha, each stage scaled (LensLanes8).
        bool lens = false;
        // twoPlain of two stages d + b x c with plain swaps, untested by depth (ProductLanes8): each input's
        // alpha and colour sources as slots of the loop's table of the group's sources (kSlot...), for b, c, d.
        bool products = false;
        u8 productFrom[2][3][2];
        // More than two stages with plain swaps, no fog or alpha test, a depth test only before texturing,
        // and an indirect stage only where every stage is lodFree (ChainLanes8, for triangles whose direct
        // stages read flat).
        bool chain = false;
    };
    StageLanePlan stagePlan;
    void PlanStageLanes();
    // Stages whose texels are read flat and unturned (each coordinate's u changing along the rows
    // alone, its v down the columns alone, 1/w and q one value over the triangle, as an image laid over
    // the screen): each column's taps worked out once a triangle, each row's once a row, from the u and v
    // the stage loop would work out at each pixel. Two-stage programmes take it for both their stages or
    // not at all; others (of up to kStages) for each stage that reads so, the rest read as before.
    struct FlatTaps {
        static constexpr u32 kColumns = 1024 + 8;
        static constexpr u32 kStages = 8;
        bool on = false;               // some stage reads its coordinate so (both, with two stages)
        bool stage[kStages] = {};      // the stages that do
        u64 liveAttr = 0;              // liveAttr without the coordinates only those stages read
        f32 w = 0, q[kStages] = {};    // 1/w and each stage's q as the stage loop takes them
        // Each stage's level as it reads it: in a programme with an indirect stage, the coordinate over the
        // map's size, clamped and times the level's (as GxSampler::Sample takes it), the level not dividing.
        GxSampler::PlainLevel level[kStages];
        bool overSize = false;         // that form (the programme has an indirect stage)
        bool chain = false;            // the plan's chain, each stage read flat, per pixel in lanes or not at all
        s32 xa[kStages][kColumns], xb[kStages][kColumns], wu[kStages][kColumns];
        s32 ya[kStages] = {}, yb[kStages] = {}, wv[kStages] = {};  // the row's of each stage
        // The chain's flat stages whose texel rows' lerps are kept (a linear filter), each under the first
        // stage of the same level whose columns take the same taps.
        bool kept[kStages] = {};
        s32 owner[kStages] = {};
        // Kept owners whose columns [movedFrom, movedTo) read the places an earlier owner's read `shift`
        // columns on (taps a whole number of columns apart, away from the row's clamped or wrapped ends):
        // their texel rows' lerps there are that one's moved along (-1: none).
        s32 movedFrom[kStages] = {};
        Lanes8::KeptTexelRows::Moved moved[kStages];
        s32 columns = 0;  // the columns the taps are given for
        // Each kept owner's taps by group of eight columns from column 0, for the groups inside `columns`
        // (KeptTexelRows::Fill's): placed once a triangle, not at every texel row's fill.
        Lanes8::LerpedRows::GroupTaps groups[kStages][kColumns / 8];
        // How far into a texel row those groups' eight texels reach, where every group's taps lie in the
        // eight from its start (else -1; Fill's).
        s32 groupsReach[kStages] = {};
        // The chain's indirect stages whose own coordinate is one value over the triangle and whose lookup
        // reads its map flat: the lookup's taps along the row in xa, xb and wu (which a stage not flat leaves
        // unused), once a column; its level, and the row's taps across it, once a row (false where the
        // row's coordinate is not finite, which reads elsewhere).
        bool flatLookup[kStages] = {};
        GxSampler::PlainLevel lookup[kStages];
        bool lookupRow[kStages] = {};
        s32 lookupYa[kStages] = {}, lookupYb[kStages] = {}, lookupWv[kStages] = {};
    } flatTaps;
#if defined(__x86_64__)
    Lanes8::KeptTexelRows keptRows;
    // ChainLanes8's table of the group's sources (the registers as the stages so far leave them, the
    // constants, each stage's own) and what it picks from it, the same over a triangle's rows: made on its
    // first (PlanFlatTaps marks it to be made again).
    struct ChainPlan {
        static constexpr u32 kTable = 11 + 5 * FlatTaps::kStages;
        bool ready = false;
        alignas(32) __m256i slots[kTable][2];
        __m256i registers[8];  // as the programme starts, then their alphas spread
        __m256i scale[FlatTaps::kStages];
        __m256i cWeight[FlatTaps::kStages][2];  // a stage's c fixed over the triangle, as a weight
        const __m256i* from[FlatTaps::kStages][8];  // each input's alpha and colour slots: a, b, c, d
        struct Step {
            // kWeighted and kGeneral, then each with the stage's finish unbiased or plain (weighted and
            // unbiased, also where each input's alpha and colour come from one slot).
            enum : u8 {
                kWeightedProduct,
                kProduct,
                kWeighted,
                kGeneral,
                kWeightedUnbiased,
                kWeightedUnbiasedWhole,
                kGeneralUnbiased,
                kWeightedPlain,
                kGeneralPlain
            } kind;
            bool spread;
            __m256i *colour, *alpha, *alphaSpread;
        } steps[FlatTaps::kStages];
        bool flat[FlatTaps::kStages], perPixel[FlatTaps::kStages], texAlpha[FlatTaps::kStages], rasAlpha[FlatTaps::kStages];
        u32 reset[4], resetCount;
        u32 perPixelStages[FlatTaps::kStages], flatStages[FlatTaps::kStages], perPixelCount, flatCount;
        // The last stages, from tapFrom on, each adding its kept texel times a weight fixed over the triangle
        // to one register, `tapRegister`, which the later ones read as d: their sum is worked
        // out in registers from the kept lerps, the first's d read from tapD (alpha, colour).
        u32 tapFrom, tapRegister;
        const __m256i* tapD[2];
    } chainPlan;
    [[gnu::target("avx2")]] void PlanChain(const f32* gx, const f32* gy);
    // One of the chain's stages on a group's two halves, its registers written (and spread where asked).
    [[gnu::target("avx2"), gnu::always_inline]] static inline void ChainStep(const StageLanePlan::Stage& l, const ChainPlan::Step& step,
                                                                           const __m256i* const* from, __m256i scale, const __m256i* cWeight);
    [[gnu::target("avx2")]] bool PlanFlatTaps(const f32* base, const f32* gx, const f32* gy, s64 width);
    [[gnu::target("avx2")]] bool FlatRow(f32 fy, const f32* base, const f32* gy);
    [[gnu::target("avx2")]] void PlanFlatLookups(const f32* base, const f32* gx, const f32* gy, s64 width);
    void MovedTaps(u32 i, u32 j);
    [[gnu::target("avx2")]] void FlatLookupRow(f32 fy, const f32* base, const f32* gx, const f32* gy);
#endif
    // The general stage loop's pixels four or eight at a time; returns where it
    // stopped (past `last`, or short of a group that would reach past the row's end).
    // kFlat (eight lanes): the flat stages' taps from flatTaps.
    template <u32 N, bool kTwoPlain, bool kFlat = false>
    [[gnu::always_inline]] inline s64 StageLanes(size_t rowAt, s64 minX, s64 first, s64 last, f32 fy, const f32* base, const f32* gx,
                                                 const f32* gy, f32 zb, f32 zx, f32 zy);
    s64 StageLanes4(size_t rowAt, s64 minX, s64 first, s64 last, f32 fy, const f32* base, const f32* gx, const f32* gy, f32 zb, f32 zx,
                    f32 zy);
    // StageLanes' steps on a group of N pixels: the raster colours as texels, the indirect stages' texels,
    // a stage's texels, a stage's arithmetic on four pixels' channels, the fog.
    template <u32 N, typename F, typename I>
    [[gnu::always_inline]] inline void StageRasterColours(const F* cur, F w, I* ras) const;
    template <u32 N, bool kFlat, typename F, typename I>
    [[gnu::always_inline]] inline void StageIndirectTexels(u32 stageCount, const F* cur, F w, I live, const f32* gx, const f32* gy,
                                                           u32 (*texels)[N]);
    template <u32 N, bool kFlat, typename F, typename I>
    [[gnu::always_inline]] inline I StageTexels(u32 i, s64 k, const F* cur, F w, I live, const f32* gx, const f32* gy,
                                                const u32 (*indirectTexels)[N], bool indirect);
    template <u32 N, typename CH>
    [[gnu::always_inline]] inline void CombineStage(u32 i, const u8* texelHalf, const u8* rasHalf, CH* source, CH* regs, CH alphaLanes,
                                                    CH colourLanes) const;
    template <u32 N, typename F, typename CH>
    [[gnu::always_inline]] inline void FogStageLanes(F zNdc, CH* src);
    [[gnu::target("avx2")]] s64 StageLanes8(size_t rowAt, s64 minX, s64 first, s64 last, f32 fy, const f32* base, const f32* gx,
                                            const f32* gy, f32 zb, f32 zx, f32 zy);
    [[gnu::target("avx2")]] s64 LensLanes8(size_t rowAt, s64 minX, s64 first, s64 last, f32 fy, const f32* base, const f32* gx,
                                           const f32* gy);
    [[gnu::target("avx2")]] s64 ProductLanes8(size_t rowAt, s64 minX, s64 first, s64 last, f32 fy, const f32* base, const f32* gx,
                                              const f32* gy);
    [[gnu::target("avx2")]] s64 ChainLanes8(size_t rowAt, s64 minX, s64 first, s64 last, f32 fy, const f32* base, const f32* gx,
                                            const f32* gy, f32 zb, f32 zx, f32 zy);
#endif
    enum class Span : u8 { General, Constant, Texels, Sampled };
    Span ChooseSpan(const ScreenVertex* const* p, const f32* base, const f32* gx, const f32* gy, s64 minX, s64 maxX, s64 minY, s64 maxY);
    void FixedRow(const Triangle& t, Span kind, size_t rowAt, s64 row, s64 first, s64 last);
    void GeneralRow(const Triangle& t, size_t rowAt, f32 fy, s64 k, s64 last);

    // Per triangle, for the fast spans.
    bool rasFixed = false;
    s32 rasConst[2][4] = {};
    s32 spanTexelX = 0, spanTexelY = 0;
    // The last inputs and results of a fast span.
    bool memoTexelValid = false, memoBlendValid = false, memoPass = false;
    u32 memoTexel = 0, memoOld = 0, memoOut = 0;
    s32 memoSrc[4] = {};
};

// [SECTION] Set-up of a draw

namespace {

// Runs work(first, end) over [0, size) in pieces of `piece`, shared among the threads the cache's split
// gives when there are enough of them (work may run on several threads at once), else at once here.
template <typename Work>
void InPieces(const SamplerCache& c, u64 size, u64 piece, Work work) {
    if (c.split == nullptr || size < 2 * piece) {
        work(u64{0}, size);
        return;
    }
    struct Pieces {
        Work* work;
        u64 size, piece;
    } pieces{&work, size, piece};
    const auto run = [](void* context, u32 at) {
        const Pieces& p = *static_cast<const Pieces*>(context);
        const u64 first = u64{at} * p.piece;
        (*p.work)(first, std::min(p.size, first + p.piece));
    };
    c.split(c.inUseContext, static_cast<u32>((size + piece - 1) / piece), run, &pieces);
}

constexpr u64 kPieceBytes = 32u << 10;

// A large image's block rows decoded a few at a time: each block row decodes from its own bytes into its
// own texels, so the pieces make what one decode makes.
bool DecodeInPieces(void* context, u32 format, const u8* tiled, u32 width, u32 height, const GxPalette& palette, u32* texels) {
    const SamplerCache& c = *static_cast<const SamplerCache*>(context);
    const u32 bits = GxTextureBits(format);
    if (bits == 0) return GxDecodeTexels(format, tiled, width, height, palette, texels);
    const u32 blockHeight = bits == 4 ? 8 : 4;
    const u64 rowBytes = GxTextureImageBytes(format, width, 1);
    InPieces(c, (height + blockHeight - 1) / blockHeight, std::max<u64>(1, kPieceBytes / rowBytes), [&](u64 first, u64 end) {
        const u32 top = static_cast<u32>(first) * blockHeight;
        const u32 rows = std::min(height, static_cast<u32>(end) * blockHeight) - top;
        GxDecodeTexels(format, tiled + first * rowBytes, width, rows, palette, texels + u64{top} * width);
    });
    return true;
}

bool SameSource(const SamplerCache& c, const SourceBytes& kept, const TextureSource& now) {
    if (!now.Known() || kept.size() != now.imageBytes + now.paletteBytes) return false;
    if (now.paletteBytes != 0 && std::memcmp(kept.data() + now.imageBytes, now.palette, now.paletteBytes) != 0) return false;
    std::atomic<bool> differs{false};
    InPieces(c, now.imageBytes, kPieceBytes, [&](u64 first, u64 end) {
        if (!differs.load(std::memory_order_relaxed) && std::memcmp(kept.data() + first, now.image + first, end - first) != 0) {
            differs.store(true, std::memory_order_relaxed);
        }
    });
    return !differs.load(std::memory_order_relaxed);
}

// Whether an entry's texels can be brought up to date block row by block row: one level of a format
// without a palette, each block row decoded from its own bytes alone.
bool Mendable(const Sampler& sm) {
    const u32 format = sm.object.format;
    return sm.usable && sm.object.mipmap == 0 && sm.sampler.Levels() == 1 && GxTextureBits(format) != 0 && format != GX_TF_C4 &&
           format != GX_TF_C8 && format != GX_TF_C14X2;
}

// SameSource for a Mendable entry, a few block rows a piece; with `mend` (no rasterizer may be drawing
// with it), each block row that differs is kept and decoded again in place, so that it holds what a
// decode of the whole image would. Returns whether its texels are the image's. A frame's copy targets
// mostly change in a few of their block rows from one frame to the next.
bool MendSource(const SamplerCache& c, Sampler& sm, const TextureSource& now, bool mend) {
    if (!now.Known() || sm.source.size() != now.imageBytes) return false;
    const u32 format = sm.object.format, width = sm.object.width, height = sm.object.height;
    const u32 blockHeight = GxTextureBits(format) == 4 ? 8 : 4;
    const u64 rowBytes = GxTextureImageBytes(format, width, 1);
    if (rowBytes == 0 || rowBytes * ((height + blockHeight - 1) / blockHeight) != now.imageBytes) return false;
    u32* texels = sm.sampler.LevelTexels(0);
    std::atomic<bool> differs{false};
    InPieces(c, now.imageBytes / rowBytes, std::max<u64>(1, kPieceBytes / rowBytes), [&](u64 first, u64 end) {
        for (u64 b = first; b < end; ++b) {
            if (!mend && differs.load(std::memory_order_relaxed)) return;
            u8* kept = sm.source.data() + b * rowBytes;
            const u8* image = now.image + b * rowBytes;
            if (std::memcmp(kept, image, rowBytes) == 0) continue;
            differs.store(true, std::memory_order_relaxed);
            if (!mend) return;
            std::memcpy(kept, image, rowBytes);
            const u32 top = static_cast<u32>(b) * blockHeight;
            GxDecodeTexels(format, image, width, std::min(blockHeight, height - top), GxPalette{}, texels + u64{top} * width);
        }
    });
    return mend || !differs.load(std::memory_order_relaxed);
}

void KeepSource(const SamplerCache& c, SourceBytes& kept, const TextureSource& now) {
    if (!now.Known()) {
        kept.clear();
        return;
    }
    kept.resize(now.imageBytes + now.paletteBytes);
    InPieces(c, now.imageBytes, kPieceBytes, [&](u64 first, u64 end) { std::memcpy(kept.data() + first, now.image + first, end - first); });
    if (now.paletteBytes != 0) std::memcpy(kept.data() + now.imageBytes, now.palette, now.paletteBytes);
}

}  // namespace

Sampler* GxRasterizer::Impl::Bind(u32 map) {
    if (map >= 8) return nullptr;
    if (given != nullptr) return given[map];
    Sampler* const sm = BindCached(map);
    bound[map] = sm;
    return sm;
}

Sampler* GxRasterizer::Impl::BindCached(u32 map) {
    const GXTexObj& obj = s->texMap[map];
    const GXTlutObj& tlut = s->tlut[obj.tlutName < 20 ? obj.tlutName : 0];
    SamplerCache& c = *cache;
    for (Sampler& cached : c.samplers) {
        if (cached.valid && cached.object.imagePhys == obj.imagePhys && SameTexture(cached.object, obj) && SameTlut(cached.tlut, tlut)) {
            cached.stamp = drawStamp;
            return &cached;
        }
    }
    // A texture decoded before the images may have changed is decoded again into its own entry: taking the
    // next entry of the ring instead sent every decode of a frame to storage not touched for several frames
    // (a frame's copy targets, a screen each, wrote through cold memory after every copy).
    Sampler* stale = nullptr;
    for (Sampler& cached : c.samplers) {
        if (!cached.valid && cached.stamp != 0 && cached.stamp != drawStamp && cached.object.imagePhys == obj.imagePhys &&
            SameTexture(cached.object, obj) && SameTlut(cached.tlut, tlut)) {
            stale = &cached;
            break;
        }
    }
    const TextureSource source = SourceOf(obj, tlut);
    // Another rasterizer may still be drawing with an entry: it is decoded over only once none can be.
    u64 inUse = c.InUseFrom(drawStamp);
    // Its bytes are those it was decoded from (a copy that wrote what it wrote the frame before), or made
    // so where they differ.
    if (stale != nullptr && (Mendable(*stale) ? MendSource(c, *stale, source, stale->stamp < inUse) : SameSource(c, stale->source, source))) {
        stale->valid = true;
        stale->stamp = drawStamp;
        return stale;
    }
    if (stale != nullptr && stale->stamp >= inUse) stale = nullptr;
    if (stale == nullptr) {
        // The oldest entry no draw in use reads (a draw binds at most 12); with shared entries all in use,
        // until the slowest rasterizer has moved on.
        for (u32 tried = 0; c.samplers[c.nextSampler].stamp >= inUse; ++tried) {
            c.nextSampler = (c.nextSampler + 1) % kCachedTextures;
            if (tried >= kCachedTextures) {
                std::this_thread::yield();
                inUse = c.InUseFrom(drawStamp);
                tried = 0;
            }
        }
        stale = &c.samplers[c.nextSampler];
        c.nextSampler = (c.nextSampler + 1) % kCachedTextures;
    }
    Sampler& sm = *stale;
    sm.object = obj;
    sm.tlut = tlut;
    sm.valid = true;
    sm.stamp = drawStamp;
    KeepSource(c, sm.source, source);
    // A texture of no size samples transparent black.
    const GxTexelDecoder pieces{&DecodeInPieces, &c};
    sm.usable = obj.width != 0 && obj.height != 0 && sm.sampler.Load(obj, s->tlut, c.split != nullptr ? &pieces : nullptr);
    sm.width = obj.width != 0 ? obj.width : 1;
    sm.height = obj.height != 0 ? obj.height : 1;
    // With one level the detail only chooses between the two filters.
    const auto linear = [](u32 filter) { return filter == GX_LINEAR || filter == GX_LIN_MIP_NEAR || filter == GX_LIN_MIP_LIN; };
    sm.needLod = sm.usable && (sm.sampler.Levels() > 1 || linear(obj.minFilter) != (obj.magFilter == GX_LINEAR));
    return &sm;
}

// The stages' map rule of Setup, without binding.
u32 GxRasterizer::MapsRead(const GxState& state) {
    const u32 numStages = std::clamp<u32>(state.numTevStages, 1, 16);
    bool anyIndirect = false;
    for (u32 i = 0; i < numStages; ++i) anyIndirect = anyIndirect || !state.tev[i].direct;
    u32 maps = 0;
    for (u32 i = 0; i < numStages; ++i) {
        const GxTevStage& t = state.tev[i];
        bool texInput = false;
        for (u32 k = 0; k < 4; ++k) {
            texInput = texInput || (t.colorIn[k] & 15) == GX_CC_TEXC || (t.colorIn[k] & 15) == GX_CC_TEXA || (t.alphaIn[k] & 7) == GX_CA_TEXA;
        }
        if (t.order[1] < 8 && (texInput || anyIndirect)) maps |= 1u << t.order[1];
        if (!t.direct) {
            const u32 ind = t.indirect[0] & 3;
            if (ind < std::min<u32>(state.numIndStages, 4) && state.indOrder[ind][1] < 8) maps |= 1u << state.indOrder[ind][1];
        }
    }
    return maps;
}

void GxRasterizer::Impl::Setup(const GxState& state, GxEfb& target) {
    s = &state;
    efb = &target;
    ++drawStamp;
    std::fill(std::begin(bound), std::end(bound), nullptr);
    SetupViewport(state);
    SetupStages(state);
    ChooseShortcut();
    SetupPixelEngine(state);
    SetupFog(state);
    SetupLiveAttributes();
    // Lights weigh vertices, which a draw already prepared (maps given) has behind it.
    if (given == nullptr) SetupLights(state);
}

// Texture coordinates, clipping, the viewport and the scissor box in screen pixels.
void GxRasterizer::Impl::SetupViewport(const GxState& state) {
    numTex = std::min<u32>(state.numTexGens, 8);
    attrCount = kAttrTex + 3 * numTex;
    clipOn = state.clipMode == GX_CLIP_ENABLE;
    vpX = FiniteOr(state.viewport[0], 0);
    vpY = FiniteOr(state.viewport[1], 0);
    vpW = FiniteOr(state.viewport[2], 0);
    vpH = FiniteOr(state.viewport[3], 0);
    vpNear = FiniteOr(state.viewport[4], 0);
    vpFar = FiniteOr(state.viewport[5], 1);
    offX = state.scissorOffset[0];
    offY = state.scissorOffset[1];
    // The scissor box in screen pixels, cut to where the frame buffer lies on screen.
    const s64 l = std::max<s64>(state.scissor[0], offX);
    const s64 t = std::max<s64>(state.scissor[1], offY);
    const s64 r = std::min<s64>(s64{state.scissor[0]} + state.scissor[2], s64{offX} + kEfbWidth);
    const s64 b = std::min<s64>(s64{state.scissor[1]} + state.scissor[3], s64{offY} + kEfbHeight);
    clipL = static_cast<s32>(l);
    clipT = static_cast<s32>(t);
    clipR = static_cast<s32>(std::max(l, r));
    clipB = static_cast<s32>(std::max(t, b));
}

// The texture environment: each stage's inputs, operations and maps, and the registers before the first.
void GxRasterizer::Impl::SetupStages(const GxState& state) {
    numStages = std::clamp<u32>(state.numTevStages, 1, 16);
    rasUsed = 0;
    texReads = false;
    // Register r's colour is input 2r, its alpha splat 2r + 1, and its alpha alone alpha input r.
    for (u32 r = 0; r < 4; ++r) {
        for (u32 c = 0; c < 3; ++c) {
            colourInputsInit[2 * r][c] = ClampTo(state.tevColorS10[r][c], -1024, 1023);
            colourInputsInit[2 * r + 1][c] = ClampTo(state.tevColorS10[r][3], -1024, 1023);
        }
        alphaInputsInit[r] = ClampTo(state.tevColorS10[r][3], -1024, 1023);
    }
    for (u32 c = 0; c < 3; ++c) {
        for (u32 sel = GX_CC_TEXC; sel <= GX_CC_KONST; ++sel) colourInputsInit[sel][c] = 0;  // set by each stage
        colourInputsInit[GX_CC_ONE][c] = 255;
        colourInputsInit[GX_CC_HALF][c] = 128;
        colourInputsInit[GX_CC_ZERO][c] = 0;
    }
    alphaInputsInit[GX_CA_TEXA] = alphaInputsInit[GX_CA_RASA] = alphaInputsInit[GX_CA_KONST] = alphaInputsInit[GX_CA_ZERO] = 0;
    // Without indirect stages a stage's map matters only when its inputs read the texture; a map no
    // stage reads is not decoded.
    bool anyIndirect = false;
    for (u32 i = 0; i < numStages; ++i) anyIndirect = anyIndirect || !state.tev[i].direct;
    hasIndirect = anyIndirect;
    for (u32 i = 0; i < numStages; ++i) {
        const GxTevStage& t = state.tev[i];
        StageSetup& st = stages[i];
        st.coord = t.order[0] < numTex ? static_cast<s32>(t.order[0]) : -1;
        bool texInput = false;
        for (u32 k = 0; k < 4; ++k) {
            texInput = texInput || (t.colorIn[k] & 15) == GX_CC_TEXC || (t.colorIn[k] & 15) == GX_CC_TEXA || (t.alphaIn[k] & 7) == GX_CA_TEXA;
        }
        st.map = t.order[1] < 8 && (texInput || anyIndirect) ? Bind(t.order[1]) : nullptr;
        const u32 chan = t.order[2];
        st.ras = chan == GX_COLOR0 || chan == GX_ALPHA0 || chan == GX_COLOR0A0   ? 0
                 : chan == GX_COLOR1 || chan == GX_ALPHA1 || chan == GX_COLOR1A1 ? 1
                                                                                 : -1;
        if (st.ras >= 0) rasUsed |= 1u << st.ras;
        for (u32 c = 0; c < 4; ++c) {
            st.rasSwap[c] = static_cast<u8>(state.swapTable[t.rasSwap & 3][c] & 3);
            st.texSwap[c] = static_cast<u8>(state.swapTable[t.texSwap & 3][c] & 3);
        }
        for (u32 c = 0; c < 3; ++c) st.kc[c] = Konst(state, t.kcsel, c);
        st.ka = Konst(state, t.kasel < 8 || t.kasel >= 0x10 ? t.kasel : 0xFF, 3);
        for (u32 k = 0; k < 4; ++k) {
            st.cin[k] = static_cast<u8>(t.colorIn[k] & 15);
            st.ain[k] = static_cast<u8>(t.alphaIn[k] & 7);
        }
        texReads = texReads || (st.map != nullptr && texInput) || !t.direct;
        static constexpr s32 kBias[4] = {0, 128, -128, 0};
        st.csub = t.colorOp[0] == GX_TEV_SUB;
        st.cbias = kBias[t.colorOp[1] & 3];
        st.cscale = t.colorOp[2] & 3;
        st.cclamp = t.colorOp[3] != 0;
        st.cdst = t.colorOp[4] & 3;
        st.asub = t.alphaOp[0] == GX_TEV_SUB;
        st.abias = kBias[t.alphaOp[1] & 3];
        st.ascale = t.alphaOp[2] & 3;
        st.aclamp = t.alphaOp[3] != 0;
        st.adst = t.alphaOp[4] & 3;
        st.indirect = !t.direct;
        if (st.indirect) {
            const u32 ind = t.indirect[0] & 3;
            const bool active = ind < std::min<u32>(state.numIndStages, 4);
            st.indCoord = active && state.indOrder[ind][0] < numTex ? static_cast<s32>(state.indOrder[ind][0]) : -1;
            st.indMap = active && state.indOrder[ind][1] < 8 ? Bind(state.indOrder[ind][1]) : nullptr;
            st.indScaleS = 1.0f / static_cast<f32>(1u << std::min<u32>(state.indScale[ind][0], 8));
            st.indScaleT = 1.0f / static_cast<f32>(1u << std::min<u32>(state.indScale[ind][1], 8));
            st.indFormat = t.indirect[1] & 3;
            st.indBias = t.indirect[2] & 7;
            const u32 mtx = t.indirect[3];
            st.indMtx = mtx >= 1 && mtx <= 3 ? state.indMtx[mtx - 1] : nullptr;
            st.indMtxScale = st.indMtx != nullptr ? std::ldexp(1.0f, std::clamp(state.indMtxExp[mtx - 1], -32, 32)) : 1.0f;
            static constexpr f32 kWrap[7] = {0, 256, 128, 64, 32, 16, -1};
            st.wrapS = kWrap[std::min<u32>(t.indirect[4], 6)];
            st.wrapT = kWrap[std::min<u32>(t.indirect[5], 6)];
            st.addPrev = t.indirect[6] != 0;
        }
    }
}

// One stage whose result a shortcut works out without the general selection (see Shortcut).
void GxRasterizer::Impl::ChooseShortcut() {
    shortcut = Shortcut::None;
    {
        const StageSetup& st = stages[0];
        const bool plainSwaps = std::memcmp(st.texSwap, "\0\1\2\3", 4) == 0 && std::memcmp(st.rasSwap, "\0\1\2\3", 4) == 0;
        // Scales up keep the shortcut: its results are never negative, so the clamp is a minimum with 255.
        const bool plainOps = !st.csub && !st.asub && st.cbias == 0 && st.abias == 0 && st.cscale != GX_CS_DIVIDE_2 &&
                              st.ascale != GX_CS_DIVIDE_2 && st.cclamp && st.aclamp;
        const auto is = [&](u32 c0, u32 c1, u32 c2, u32 c3, u32 a0, u32 a1, u32 a2, u32 a3) {
            return st.cin[0] == c0 && st.cin[1] == c1 && st.cin[2] == c2 && st.cin[3] == c3 && st.ain[0] == a0 && st.ain[1] == a1 &&
                   st.ain[2] == a2 && st.ain[3] == a3;
        };
        constexpr u32 Z = GX_CC_ZERO, ZA = GX_CA_ZERO;
        if (numStages == 1 && !hasIndirect && plainSwaps && plainOps) {
            if (st.ras >= 0 && is(Z, GX_CC_TEXC, GX_CC_RASC, Z, ZA, GX_CA_TEXA, GX_CA_RASA, ZA)) shortcut = Shortcut::Modulate;
            if (is(Z, Z, Z, GX_CC_TEXC, ZA, ZA, ZA, GX_CA_TEXA)) shortcut = Shortcut::Texel;
            if (st.ras >= 0 && is(Z, Z, Z, GX_CC_RASC, ZA, ZA, ZA, GX_CA_RASA)) shortcut = Shortcut::Raster;
        }
        shortcutScaleC = shortcut == Shortcut::None ? 1 : s32{1} << (st.cscale & 3);
        shortcutScaleA = shortcut == Shortcut::None ? 1 : s32{1} << (st.ascale & 3);
        shortcutScaled = shortcutScaleC != 1 || shortcutScaleA != 1;
    }
}

// The depth and alpha tests, blending and the updates, and how the row loops blend.
void GxRasterizer::Impl::SetupPixelEngine(const GxState& state) {
    zTest = state.zMode[0] != 0;
    zFunc = state.zMode[1] & 7;
    zUpdate = zTest && state.zMode[2] != 0;
    zBefore = state.zCompLoc != 0;
    aComp0 = state.alphaCompare[0] & 7;
    aRef0 = static_cast<s32>(state.alphaCompare[1] & 0xFF);
    aOp = state.alphaCompare[2] & 3;
    aComp1 = state.alphaCompare[3] & 7;
    aRef1 = static_cast<s32>(state.alphaCompare[4] & 0xFF);
    alphaTest = !(aComp0 == GX_ALWAYS && aComp1 == GX_ALWAYS && (aOp == GX_AOP_AND || aOp == GX_AOP_OR));
    if (alphaTest) {
        for (u32 a = 0; a < 256; ++a) alphaPasses[a] = AlphaCompare(static_cast<s32>(a));
    }
    blendType = state.blend[0] & 3;
    blendSrc = state.blend[1] & 7;
    blendDst = state.blend[2] & 7;
    logicOp = state.blend[3] & 15;
    dstAlphaOn = state.dstAlpha[0] != 0;
    dstAlpha = state.dstAlpha[1] & 0xFF;
    colourUpdate = state.colorUpdate != 0;
    alphaUpdate = state.alphaUpdate != 0;
    plainWrite = blendType == GX_BM_NONE && !dstAlphaOn && colourUpdate && alphaUpdate;
    switch (blendType) {
        case GX_BM_NONE: laneBlend = LaneBlend::Source; break;
        case GX_BM_LOGIC: laneBlend = LaneBlend::Logic; break;
        case GX_BM_SUBTRACT: laneBlend = LaneBlend::Subtract; break;
        default:
            laneBlend = LaneBlend::Factors;
            // Factors of one and zero weigh exactly: Div255(255 x n) is n.
            if (blendSrc == GX_BL_SRCALPHA && blendDst == GX_BL_INVSRCALPHA) laneBlend = LaneBlend::Over;
            if (blendSrc == GX_BL_ONE && blendDst == GX_BL_ONE) laneBlend = LaneBlend::Add;
            if (blendSrc == GX_BL_ONE && blendDst == GX_BL_ZERO) laneBlend = LaneBlend::Source;
            if (blendSrc == GX_BL_ZERO && blendDst == GX_BL_ONE) laneBlend = LaneBlend::Logic;  // the destination: logic "no-op"
            break;
    }
    laneLogicOp = blendType == GX_BM_LOGIC ? logicOp : 5;
    // The logic operations that read only the source: clear, copy, inverted copy and set.
    constexpr u32 kLogicInvCopy = 12, kLogicSet = 15;
    const bool logicBlind = laneBlend == LaneBlend::Logic &&
                            (laneLogicOp == GX_LO_CLEAR || laneLogicOp == GX_LO_COPY || laneLogicOp == kLogicInvCopy || laneLogicOp == kLogicSet);
    sourceBlend = laneBlend == LaneBlend::Source || logicBlind;
    colourBlind = sourceBlend && colourUpdate && alphaUpdate;
    rowLanes = GxRasterizer::RowLanes();
}

// Fog's curve, range and colour.
void GxRasterizer::Impl::SetupFog(const GxState& state) {
    fogType = state.fogType;
    fogStart = FiniteOr(state.fogRange[0], 0);
    fogEnd = FiniteOr(state.fogRange[1], 1);
    fogNear = FiniteOr(state.fogRange[2], 0);
    fogFar = FiniteOr(state.fogRange[3], 1);
    fogOrtho = state.projectionType == GX_ORTHOGRAPHIC;
    if (fogEnd == fogStart || fogFar == fogNear) fogType = GX_FOG_NONE;
    fogNearFar = fogNear * fogFar;
    fogDepthRange = fogFar - fogNear;
    fogRange = fogEnd - fogStart;
    memoFogT = -1;  // no position in the range
    for (u32 c = 0; c < 3; ++c) fogColour[c] = static_cast<s32>(Ch(state.fogColour, 24 - 8 * c));
}

// The attributes the pixel work reads (liveAttr).
void GxRasterizer::Impl::SetupLiveAttributes() {
    liveAttr = 1;
    const auto liveCoord = [&](s32 coord) {
        if (coord >= 0) liveAttr |= u64{7} << (1 + kAttrTex + 3 * static_cast<u32>(coord));
    };
    for (u32 ch = 0; ch < 2; ++ch) {
        if ((rasUsed & (1u << ch)) != 0) liveAttr |= u64{15} << (1 + kAttrColour + 4 * ch);
    }
    for (u32 i = 0; i < numStages; ++i) {
        if (stages[i].map != nullptr || stages[i].indirect) liveCoord(stages[i].coord);
        if (stages[i].indirect) liveCoord(stages[i].indCoord);
    }
}

// The values of the light objects a lit channel part reads (Light), once a draw: most draws light
// nothing, and the others read few of the eight.
void GxRasterizer::Impl::SetupLights(const GxState& state) {
    u32 used = 0;
    for (u32 chan = 0; chan < std::min<u32>(state.numChans, 2); ++chan) {
        for (const u32* ctrl : {state.chanCtrl[chan], state.chanCtrl[chan + 2]}) {
            if (ctrl[0] != 0) used |= ctrl[3] & 0xFF;
        }
    }
    for (u32 i = 0; i < 8; ++i) {
        if ((used & (1u << i)) == 0) continue;
        const u8* b = state.lights[i].bytes;
        LightValues& lv = lights[i];
        lv.pos = {ReadBeF32(b + 40), ReadBeF32(b + 44), ReadBeF32(b + 48)};
        lv.dir = {ReadBeF32(b + 52), ReadBeF32(b + 56), ReadBeF32(b + 60)};
        for (u32 j = 0; j < 3; ++j) {
            lv.a[j] = ReadBeF32(b + 16 + 4 * j);
            lv.k[j] = ReadBeF32(b + 28 + 4 * j);
        }
        for (u32 c = 0; c < 4; ++c) lv.colour[c] = static_cast<f32>(b[12 + c]) / 255.0f;
    }
}

// [SECTION] Vertices

// The weight of one light at a vertex (diffuse times attenuation) for the channel functions `ctrl`.
f32 GxRasterizer::Impl::LightWeight(const LightValues& lv, Vec3 pos, Vec3 nrm, const u32* ctrl) const {
    Vec3 l = lv.pos - pos;
    f32 dist2 = Dot(l, l);
    f32 dist = std::sqrt(dist2);
    f32 attn = 1.0f;
    if (ctrl[5] == GX_AF_SPEC) {
        // Specular: the light's position is a direction and its direction field the half-vector.
        l = lv.pos;
        const f32 len = std::sqrt(Dot(l, l));
        if (len > 0) l = {l.x / len, l.y / len, l.z / len};
        const f32 c = Dot(nrm, l) > 0 ? std::max(Dot(nrm, lv.dir), 0.0f) : 0.0f;
        const f32 num = lv.a[0] + lv.a[1] * c + lv.a[2] * c * c;
        const f32 den = lv.k[0] + lv.k[1] * c + lv.k[2] * c * c;
        attn = den != 0 ? std::max(num, 0.0f) / den : 0.0f;
    } else {
        if (dist > 0) l = {l.x / dist, l.y / dist, l.z / dist};
        if (ctrl[5] == GX_AF_SPOT) {
            const f32 c = Dot(l, lv.dir);
            const f32 num = lv.a[0] + lv.a[1] * c + lv.a[2] * c * c;
            const f32 den = lv.k[0] + lv.k[1] * dist + lv.k[2] * dist2;
            attn = den != 0 ? std::max(num, 0.0f) / den : 0.0f;
        }
    }
    f32 diffuse = 1.0f;
    if (ctrl[4] == GX_DF_SIGN) diffuse = Dot(nrm, l);
    if (ctrl[4] == GX_DF_CLAMP) diffuse = std::max(Dot(nrm, l), 0.0f);
    return diffuse * attn;
}

void GxRasterizer::Impl::Light(const GxVertex& v, const f32 eye[3], const f32 n[3], f32* out) const {
    const Vec3 pos{eye[0], eye[1], eye[2]};
    const Vec3 nrm{n[0], n[1], n[2]};
    // Each light's weight depends on the vertex and the diffuse and attenuation functions only: parts
    // with the same functions share it.
    f32 weights[8];
    u32 known = 0;        // lights whose weight is in `weights`
    u32 knownFns = ~0u;   // for these functions
    // Channels [first, first + count) of one colour channel's part: colour (0, 3) or alpha (3, 1).
    const auto part = [&](u32 chan, const u32* ctrl, auto first, auto count) {
        constexpr u32 kFirst = decltype(first)::value, kCount = decltype(count)::value;
        f32* dst = out + chan * 4 + kFirst;
        if (chan >= s->numChans) {
            for (u32 c = 0; c < kCount; ++c) dst[c] = 0.0f;
            return;
        }
        const u32 vertexColour = v.colour[chan];
        const u32 mat = ctrl[2] == GX_SRC_VTX ? vertexColour : s->matColor[chan];
        if (ctrl[0] == 0) {
            for (u32 c = 0; c < kCount; ++c) dst[c] = static_cast<f32>(Ch(mat, 24 - 8 * (kFirst + c)));
            return;
        }
        const u32 amb = ctrl[1] == GX_SRC_VTX ? vertexColour : s->ambColor[chan];
        f32 sum[kCount];
        for (u32 c = 0; c < kCount; ++c) sum[c] = static_cast<f32>(Ch(amb, 24 - 8 * (kFirst + c))) / 255.0f;
        const u32 fns = (ctrl[4] == GX_DF_SIGN ? 1u : ctrl[4] == GX_DF_CLAMP ? 2u : 0u) | (ctrl[5] == GX_AF_SPEC ? 4u : ctrl[5] == GX_AF_SPOT ? 8u : 0u);
        if (fns != knownFns) {
            known = 0;
            knownFns = fns;
        }
        for (u32 mask = ctrl[3] & 0xFF; mask != 0; mask &= mask - 1) {
            const u32 light = static_cast<u32>(__builtin_ctz(mask));
            if ((known & (1u << light)) == 0) {
                weights[light] = LightWeight(lights[light], pos, nrm, ctrl);
                known |= 1u << light;
            }
            const f32 k = weights[light];
            if (!std::isfinite(k)) continue;
            for (u32 c = 0; c < kCount; ++c) sum[c] += lights[light].colour[kFirst + c] * k;
        }
        for (u32 c = 0; c < kCount; ++c) dst[c] = std::clamp(sum[c], 0.0f, 1.0f) * static_cast<f32>(Ch(mat, 24 - 8 * (kFirst + c)));
    };
    using Zero = std::integral_constant<u32, 0>;
    using One = std::integral_constant<u32, 1>;
    using Three = std::integral_constant<u32, 3>;
    for (u32 chan = 0; chan < 2; ++chan) {
        part(chan, s->chanCtrl[chan], Zero{}, Three{});
        part(chan, s->chanCtrl[chan + 2], Three{}, One{});
    }
}

namespace {
// A vertex's position through position matrix rows `m` and projection `p`, in eye space and clip space.
[[gnu::always_inline]] inline void PositionThrough(const f32 (*m)[4], const f32* p, bool ortho, const GxVertex& v, f32 pos[4], f32 eye[3]) {
    for (u32 r = 0; r < 3; ++r) eye[r] = m[r][0] * v.pos[0] + m[r][1] * v.pos[1] + m[r][2] * v.pos[2] + m[r][3];
    for (u32 r = 0; r < 3; ++r) pos[r] = p[r * 4] * eye[0] + p[r * 4 + 1] * eye[1] + p[r * 4 + 2] * eye[2] + p[r * 4 + 3];
    pos[3] = ortho ? 1.0f : -eye[2];
}
}  // namespace

void GxRasterizer::Impl::Position(const GxVertex& v, f32 pos[4], f32 eye[3]) const {
    const bool perVertex = s->vtxDesc[GX_VA_PNMTXIDX] != GX_NONE;
    const u32 posId = perVertex ? v.pnMtxIdx : s->currentMtx;
    PositionThrough(MatrixRows(*s, posId, 64), s->projection, s->projectionType == GX_ORTHOGRAPHIC, v, pos, eye);
}

void GxRasterizer::Impl::Transform(const GxVertex& v, ClipVertex& out) const {
    f32 eye[3];
    Position(v, out.pos, eye);
    const u32 posId = s->vtxDesc[GX_VA_PNMTXIDX] != GX_NONE ? v.pnMtxIdx : s->currentMtx;

    f32 normal[3] = {0, 0, 0};
    bool lit = false;
    for (u32 c = 0; c < 4; ++c) lit = lit || s->chanCtrl[c][0] != 0;
    if (lit) {
        if (posId + 3 <= 32) {
            const f32(*nm)[3] = &s->nrmRows[posId];
            for (u32 r = 0; r < 3; ++r) normal[r] = nm[r][0] * v.nrm[0] + nm[r][1] * v.nrm[1] + nm[r][2] * v.nrm[2];
        } else {
            std::memcpy(normal, v.nrm, sizeof(normal));
        }
    }
    Light(v, eye, normal, out.attr + kAttrColour);

    for (u32 n = 0; n < numTex; ++n) {
        const u32* gen = s->texGen[n];
        f32 in[4] = {0, 0, 1, 1};
        const u32 src = gen[1];
        if (src == GX_TG_POS) {
            std::memcpy(in, v.pos, sizeof(f32) * 3);
        } else if (src >= GX_TG_NRM && src <= GX_TG_TANGENT) {
            std::memcpy(in, v.nrm + 3 * (src - GX_TG_NRM), sizeof(f32) * 3);
        } else if (src >= GX_TG_TEX0 && src < GX_TG_TEX0 + 8) {
            in[0] = v.tex[src - GX_TG_TEX0][0];
            in[1] = v.tex[src - GX_TG_TEX0][1];
        }
        const bool full = gen[0] == GX_TG_MTX3x4;
        const u32 mtxId = s->vtxDesc[GX_VA_TEX0MTXIDX + n] != GX_NONE ? v.texMtxIdx[n] : gen[2];
        const f32(*tm)[4] = MatrixRows(*s, mtxId, 64);
        f32 st[3];
        for (u32 r = 0; r < 3; ++r) st[r] = tm[r][0] * in[0] + tm[r][1] * in[1] + tm[r][2] * in[2] + tm[r][3] * in[3];
        if (!full) st[2] = 1.0f;
        if (gen[3] != 0) {
            const f32 len = std::sqrt(st[0] * st[0] + st[1] * st[1] + st[2] * st[2]);
            if (len > 0) {
                for (f32& c : st) c /= len;
            }
        }
        const u32 post = gen[4];
        if (post >= GX_PTTEXMTX0 && post != GX_PTIDENTITY) {
            const f32(*pm)[4] = MatrixRows(*s, post, 128);
            f32 q[3];
            for (u32 r = 0; r < 3; ++r) q[r] = pm[r][0] * st[0] + pm[r][1] * st[1] + pm[r][2] * st[2] + pm[r][3];
            std::memcpy(st, q, sizeof(q));
        }
        if (!full) st[2] = 1.0f;
        std::memcpy(out.attr + kAttrTex + 3 * n, st, sizeof(st));
    }
}

bool GxRasterizer::Impl::ProjectPosition(const f32 pos[4], ScreenVertex& out) const {
    const f32 w = pos[3];
    if (!(w > 0.0f)) return false;
    const f32 invW = 1.0f / w;
    out.x = vpX + vpW * 0.5f * (1.0f + pos[0] * invW);
    out.y = vpY + vpH * 0.5f * (1.0f - pos[1] * invW);
    out.z = pos[2] * invW;
    out.invW = invW;
    return std::fabs(out.x) < kMaxScreen && std::fabs(out.y) < kMaxScreen && std::isfinite(out.z);
}

bool GxRasterizer::Impl::Project(const ClipVertex& c, ScreenVertex& out) const {
    if (!ProjectPosition(c.pos, out)) return false;
    for (u32 i = 0; i < attrCount; ++i) out.attr[i] = c.attr[i] * out.invW;
    return true;
}

// [SECTION] Clipping

namespace {

// Planes as (x, y, z, w) coefficients: a point is inside when the dot product is at least 0.
constexpr f32 kPlanes[6][4] = {
    {0, 0, 1, 1},                // near: z/w >= -1
    {0, 0, 0, 1},                // w > 0 (kept a little above)
    {-1, 0, 0, kGuardBand}, {1, 0, 0, kGuardBand}, {0, -1, 0, kGuardBand}, {0, 1, 0, kGuardBand},
};
constexpr f32 kMinW = 1.0e-5f;

f32 PlaneDistance(u32 plane, const f32* pos) {
    const f32* p = kPlanes[plane];
    return p[0] * pos[0] + p[1] * pos[1] + p[2] * pos[2] + p[3] * pos[3] - (plane == 1 ? kMinW : 0.0f);
}

void Lerp(const ClipVertex& a, const ClipVertex& b, f32 t, u32 attrCount, ClipVertex& out) {
    for (u32 i = 0; i < 4; ++i) out.pos[i] = a.pos[i] + (b.pos[i] - a.pos[i]) * t;
    for (u32 i = 0; i < attrCount; ++i) out.attr[i] = a.attr[i] + (b.attr[i] - a.attr[i]) * t;
}

bool Finite(const f32 pos[4]) { return std::isfinite(pos[0]) && std::isfinite(pos[1]) && std::isfinite(pos[2]) && std::isfinite(pos[3]); }

}  // namespace

namespace {
// Bits of a vertex's flags: below them, bit p for each clip plane p it lies outside.
enum VertexFlag : u32 { kPlaneBits = 0x3F, kNotFinite = 1u << 6, kNotAhead = 1u << 7, kNotProjected = 1u << 8 };
}  // namespace

// The flags of a vertex's position, and its place on screen (without attributes) when it lies inside
// every plane.
u32 GxRasterizer::Impl::PositionFlags(const f32 pos[4], ScreenVertex& out) const {
    u32 flags = 0;
    if (Finite(pos)) {
        // The planes' sums without their zero terms: with every coordinate finite a zero term adds a zero,
        // which leaves each sum as it is (or a zero of the other sign, as much not below 0).
        const f32 x = pos[0], y = pos[1], z = pos[2], w = pos[3], band = kGuardBand * w;
        if (!(w > 0)) flags |= kNotAhead;
        if (clipOn) flags |= (z + w < 0 ? 1u : 0u) | (w - kMinW < 0 ? 2u : 0u);
        flags |= (band - x < 0 ? 4u : 0u) | (x + band < 0 ? 8u : 0u) | (band - y < 0 ? 16u : 0u) | (y + band < 0 ? 32u : 0u);
        if ((flags & kPlaneBits) == 0 && !ProjectPosition(pos, out)) flags |= kNotProjected;
        return flags;
    }
    flags = kNotFinite;
    if (!(pos[3] > 0)) flags |= kNotAhead;
    for (u32 plane = clipOn ? 0 : 2; plane < 6; ++plane) flags |= PlaneDistance(plane, pos) < 0 ? 1u << plane : 0u;
    if ((flags & (kPlaneBits | kNotFinite)) == 0 && !ProjectPosition(pos, out)) flags |= kNotProjected;
    return flags;
}

// The flags of a vertex, and its place on screen when it lies inside every plane.
u32 GxRasterizer::Impl::Prepare(const ClipVertex& c, ScreenVertex& out) const {
    const u32 flags = PositionFlags(c.pos, out);
    if ((flags & (kPlaneBits | kNotFinite | kNotProjected)) == 0) {
        for (u32 i = 0; i < attrCount; ++i) out.attr[i] = c.attr[i] * out.invW;
    }
    return flags;
}

// The triangle of vertices a, b and c of the draw.
void GxRasterizer::Impl::DrawTriangle(u32 ia, u32 ib, u32 ic, bool cull) {
    const u32 flags = vertexFlags[ia] | vertexFlags[ib] | vertexFlags[ic];
    if ((flags & kNotFinite) != 0) return;
    if (!clipOn && (flags & kNotAhead) != 0) return;
    const u32 outside = flags & kPlaneBits;
    if (outside == 0) {
        if ((flags & kNotProjected) == 0) Emit(screen[ia], screen[ib], screen[ic], cull);
        return;
    }
    const ClipVertex* in[3] = {&clip[ia], &clip[ib], &clip[ic]};
    const u32 firstPlane = clipOn ? 0 : 2;
    // Sutherland-Hodgman over the planes the triangle crosses; at most 3 + 6 vertices.
    ClipVertex buffers[2][9];
    u32 count = 3;
    for (u32 i = 0; i < 3; ++i) buffers[0][i] = *in[i];
    u32 cur = 0;
    for (u32 plane = firstPlane; plane < 6 && count >= 3; ++plane) {
        if ((outside & (1u << plane)) == 0) continue;
        const ClipVertex* src = buffers[cur];
        ClipVertex* dst = buffers[cur ^ 1];
        u32 n = 0;
        for (u32 i = 0; i < count; ++i) {
            const ClipVertex& p = src[i];
            const ClipVertex& q = src[(i + 1) % count];
            const f32 dp = PlaneDistance(plane, p.pos);
            const f32 dq = PlaneDistance(plane, q.pos);
            if (dp >= 0 && n < 9) dst[n++] = p;
            if ((dp >= 0) != (dq >= 0) && n < 9) Lerp(p, q, dp / (dp - dq), attrCount, dst[n++]);
        }
        count = n;
        cur ^= 1;
    }
    if (count < 3) return;
    ScreenVertex projected[9];
    for (u32 i = 0; i < count; ++i) {
        if (!Project(buffers[cur][i], projected[i])) return;
    }
    for (u32 i = 1; i + 1 < count; ++i) Emit(projected[0], projected[i], projected[i + 1], cull);
}

// [SECTION] Pixels

namespace {

inline bool Compare(u32 func, s32 a, s32 b) {
    switch (func) {
        case GX_NEVER: return false;
        case GX_LESS: return a < b;
        case GX_EQUAL: return a == b;
        case GX_LEQUAL: return a <= b;
        case GX_GREATER: return a > b;
        case GX_NEQUAL: return a != b;
        case GX_GEQUAL: return a >= b;
        default: return true;
    }
}

u32 Logic(u32 op, u32 s, u32 d) {
    switch (op) {
        case 0: return 0;
        case 1: return s & d;
        case 2: return s & ~d;
        case 3: return s;
        case 4: return ~s & d;
        case 5: return d;
        case 6: return s ^ d;
        case 7: return s | d;
        case 8: return ~(s | d);
        case 9: return ~(s ^ d);
        case 10: return ~d;
        case 11: return s | ~d;
        case 12: return ~s;
        case 13: return ~s | d;
        case 14: return ~(s & d);
        default: return 0xFFFFFFFFu;
    }
}

// The blend factors of the four channels in the source (source = true) or destination slot.
void Factors(u32 sel, bool source, const s32* src, const s32* dst, s32* f) {
    const s32* other = source ? dst : src;  // the colour factors read the other slot's colour
    switch (sel) {
        case GX_BL_ZERO: f[0] = f[1] = f[2] = f[3] = 0; return;
        case GX_BL_ONE: f[0] = f[1] = f[2] = f[3] = 255; return;
        case 2: std::memcpy(f, other, sizeof(s32) * 4); return;
        case 3: for (u32 c = 0; c < 4; ++c) f[c] = 255 - other[c]; return;
        case GX_BL_SRCALPHA: f[0] = f[1] = f[2] = f[3] = src[3]; return;
        case GX_BL_INVSRCALPHA: f[0] = f[1] = f[2] = f[3] = 255 - src[3]; return;
        case GX_BL_DSTALPHA: f[0] = f[1] = f[2] = f[3] = dst[3]; return;
        default: f[0] = f[1] = f[2] = f[3] = 255 - dst[3]; return;
    }
}

// x / 255 rounded, for x in 0 .. 2 x 255 x 255, without a division.
s32 Div255(s32 x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

s32 TevLerp(s32 a, s32 b, s32 c) {
    a &= 255;
    b &= 255;
    c &= 255;
    c += c >> 7;
    return (a * (256 - c) + b * c + 128) >> 8;
}

s32 TevFinish(s32 d, s32 lerp, bool sub, s32 bias, u32 scale, bool clamp) {
    s32 v = (sub ? d - lerp : d + lerp) + bias;
    switch (scale) {
        case GX_CS_SCALE_2: v *= 2; break;
        case GX_CS_SCALE_4: v *= 4; break;
        case GX_CS_DIVIDE_2: v >>= 1; break;
        default: break;
    }
    return clamp ? ClampTo(v, 0, 255) : ClampTo(v, -1024, 1023);
}

u32 Unpack(u32 texel, s32* out) {
    out[0] = static_cast<s32>(Ch(texel, 24));
    out[1] = static_cast<s32>(Ch(texel, 16));
    out[2] = static_cast<s32>(Ch(texel, 8));
    out[3] = static_cast<s32>(Ch(texel, 0));
    return texel;
}

#if defined(__SSE2__)
// Four pixels in the lanes of one register (or, as 16-bit channels, two: pixels 0 and 1, then 2 and 3).

// Compare(func, a, b) in each 32-bit lane: all ones where it holds.
__m128i CompareLanes(u32 func, __m128i a, __m128i b) {
    const __m128i all = _mm_set1_epi32(-1);
    switch (func) {
        case GX_NEVER: return _mm_setzero_si128();
        case GX_LESS: return _mm_cmplt_epi32(a, b);
        case GX_EQUAL: return _mm_cmpeq_epi32(a, b);
        case GX_LEQUAL: return _mm_xor_si128(_mm_cmpgt_epi32(a, b), all);
        case GX_GREATER: return _mm_cmpgt_epi32(a, b);
        case GX_NEQUAL: return _mm_xor_si128(_mm_cmpeq_epi32(a, b), all);
        case GX_GEQUAL: return _mm_xor_si128(_mm_cmplt_epi32(a, b), all);
        default: return all;
    }
}

__m128i Select(__m128i mask, __m128i a, __m128i b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }

// std::clamp(v, lo, hi) in each lane, a lane that is not a number kept as it is.
__m128 ClampLanes(__m128 v, __m128 lo, __m128 hi) { return _mm_max_ps(lo, _mm_min_ps(hi, v)); }

// x / 255 rounded of the usual transparency, src x a + dst x (255 - a), per 16-bit channel (Div255).
__m128i OverLanes(__m128i src, __m128i dst) {
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0), 0);  // each pixel's alpha in its four lanes
    __m128i x = _mm_add_epi16(_mm_mullo_epi16(src, a), _mm_mullo_epi16(dst, _mm_sub_epi16(_mm_set1_epi16(255), a)));
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// The blend factor `sel` of the source (source = true) or destination slot per 16-bit channel, as
// Factors picks it, from the source's and destination's channels (0..255).
__m128i FactorLanes(u32 sel, bool source, __m128i src, __m128i dst) {
    const __m128i full = _mm_set1_epi16(255);
    const __m128i other = source ? dst : src;
    const auto alphas = [](__m128i c) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, 0), 0); };
    switch (sel) {
        case GX_BL_ZERO: return _mm_setzero_si128();
        case GX_BL_ONE: return full;
        case 2: return other;
        case 3: return _mm_sub_epi16(full, other);
        case GX_BL_SRCALPHA: return alphas(src);
        case GX_BL_INVSRCALPHA: return _mm_sub_epi16(full, alphas(src));
        case GX_BL_DSTALPHA: return alphas(dst);
        default: return _mm_sub_epi16(full, alphas(dst));
    }
}

// min(255, Div255(src x sf + dst x df)) per channel. In saturating unsigned 16-bit sums: a sum that
// saturates stands for one whose quotient is 255 or more, which the minimum makes 255 anyway.
__m128i FactorBlendLanes(__m128i src, __m128i dst, __m128i sf, __m128i df) {
    __m128i x = _mm_adds_epu16(_mm_mullo_epi16(src, sf), _mm_mullo_epi16(dst, df));
    x = _mm_adds_epu16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_adds_epu16(x, _mm_srli_epi16(x, 8)), 8);
}

// Logic(op, s, d) on every byte.
__m128i LogicLanes(u32 op, __m128i s, __m128i d) {
    const __m128i ones = _mm_set1_epi32(-1);
    switch (op) {
        case 0: return _mm_setzero_si128();
        case 1: return _mm_and_si128(s, d);
        case 2: return _mm_andnot_si128(d, s);
        case 3: return s;
        case 4: return _mm_andnot_si128(s, d);
        case 5: return d;
        case 6: return _mm_xor_si128(s, d);
        case 7: return _mm_or_si128(s, d);
        case 8: return _mm_xor_si128(_mm_or_si128(s, d), ones);
        case 9: return _mm_xor_si128(_mm_xor_si128(s, d), ones);
        case 10: return _mm_xor_si128(d, ones);
        case 11: return _mm_or_si128(s, _mm_xor_si128(d, ones));
        case 12: return _mm_xor_si128(s, ones);
        case 13: return _mm_or_si128(_mm_xor_si128(s, ones), d);
        case 14: return _mm_xor_si128(_mm_and_si128(s, d), ones);
        default: return ones;
    }
}
#endif

#if defined(__x86_64__)
// The same for eight pixels (AVX2; as 16-bit channels, pixels 0, 1, 4, 5 and 2, 3, 6, 7: see gx_lanes8.h).

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i CompareLanes8(u32 func, __m256i a, __m256i b) {
    const __m256i all = _mm256_set1_epi32(-1);
    switch (func) {
        case GX_NEVER: return _mm256_setzero_si256();
        case GX_LESS: return _mm256_cmpgt_epi32(b, a);
        case GX_EQUAL: return _mm256_cmpeq_epi32(a, b);
        case GX_LEQUAL: return _mm256_xor_si256(_mm256_cmpgt_epi32(a, b), all);
        case GX_GREATER: return _mm256_cmpgt_epi32(a, b);
        case GX_NEQUAL: return _mm256_xor_si256(_mm256_cmpeq_epi32(a, b), all);
        case GX_GEQUAL: return _mm256_xor_si256(_mm256_cmpgt_epi32(b, a), all);
        default: return all;
    }
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Select8(__m256i mask, __m256i a, __m256i b) {
    return _mm256_blendv_epi8(b, a, mask);
}

// w from 1/w in each lane, 0 where 1/w is 0.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 WLanes8(__m256 invW) {
    return _mm256_and_ps(_mm256_cmp_ps(invW, _mm256_setzero_ps(), _CMP_NEQ_UQ), _mm256_div_ps(_mm256_set1_ps(1.0f), invW));
}

// The raster colour's channels of eight pixels (A, B, G, R, each lane a whole value), saturated to bytes
// and widened to 16 bits in a texel's order: per half, pixels 0 and 1 in `ras01`, 2 and 3 in `ras23`.
[[gnu::target("avx2"), gnu::always_inline]] inline void RasterPairs8(const __m256i r[4], __m256i& ras01, __m256i& ras23) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(r[3], r[2]), _mm256_packs_epi32(r[1], r[0]));
    const __m256i ab = _mm256_unpacklo_epi8(bytes, _mm256_srli_si256(bytes, 4));
    const __m256i gr = _mm256_unpacklo_epi8(_mm256_srli_si256(bytes, 8), _mm256_srli_si256(bytes, 12));
    const __m256i texelOrder = _mm256_unpacklo_epi16(ab, gr);
    ras01 = _mm256_unpacklo_epi8(texelOrder, zero);
    ras23 = _mm256_unpackhi_epi8(texelOrder, zero);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256 ClampLanes8(__m256 v, __m256 lo, __m256 hi) {
    return _mm256_max_ps(lo, _mm256_min_ps(hi, v));
}

// Each channel weighed by 256 - k against the fog's by k, in 1/256.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i FogLanes8(__m256i pixels, __m256i fog, __m256i k) {
    const __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(256), k);
    const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(pixels, keep), _mm256_mullo_epi16(fog, k));
    return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(128)), 8);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i OverLanes8(__m256i src, __m256i dst) {
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(src, 0), 0);
    __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(src, a), _mm256_mullo_epi16(dst, _mm256_sub_epi16(_mm256_set1_epi16(255), a)));
    x = _mm256_add_epi16(x, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

// Each pixel's alpha (its low lane) over its four 16-bit lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i AlphaLanes8(__m256i c) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(c, 0), 0); }

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i FactorLanes8(u32 sel, bool source, __m256i src, __m256i dst) {
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i other = source ? dst : src;
    switch (sel) {
        case GX_BL_ZERO: return _mm256_setzero_si256();
        case GX_BL_ONE: return full;
        case 2: return other;
        case 3: return _mm256_sub_epi16(full, other);
        case GX_BL_SRCALPHA: return AlphaLanes8(src);
        case GX_BL_INVSRCALPHA: return _mm256_sub_epi16(full, AlphaLanes8(src));
        case GX_BL_DSTALPHA: return AlphaLanes8(dst);
        default: return _mm256_sub_epi16(full, AlphaLanes8(dst));
    }
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i FactorBlendLanes8(__m256i src, __m256i dst, __m256i sf, __m256i df) {
    __m256i x = _mm256_adds_epu16(_mm256_mullo_epi16(src, sf), _mm256_mullo_epi16(dst, df));
    x = _mm256_adds_epu16(x, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_adds_epu16(x, _mm256_srli_epi16(x, 8)), 8);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LogicLanes8(u32 op, __m256i s, __m256i d) {
    const __m256i ones = _mm256_set1_epi32(-1);
    switch (op) {
        case 0: return _mm256_setzero_si256();
        case 1: return _mm256_and_si256(s, d);
        case 2: return _mm256_andnot_si256(d, s);
        case 3: return s;
        case 4: return _mm256_andnot_si256(s, d);
        case 5: return d;
        case 6: return _mm256_xor_si256(s, d);
        case 7: return _mm256_or_si256(s, d);
        case 8: return _mm256_xor_si256(_mm256_or_si256(s, d), ones);
        case 9: return _mm256_xor_si256(_mm256_xor_si256(s, d), ones);
        case 10: return _mm256_xor_si256(d, ones);
        case 11: return _mm256_or_si256(s, _mm256_xor_si256(d, ones));
        case 12: return _mm256_xor_si256(s, ones);
        case 13: return _mm256_or_si256(_mm256_xor_si256(s, ones), d);
        case 14: return _mm256_xor_si256(_mm256_and_si256(s, d), ones);
        default: return ones;
    }
}
#endif

}  // namespace

// The depth a pixel gets from its clip-space z.
inline s32 GxRasterizer::Impl::Depth(f32 zNdc) const {
    f32 zv = vpFar + zNdc * (vpFar - vpNear);
    zv = std::clamp(zv, 0.0f, 1.0f);
    return std::min(static_cast<s32>(zv * 16777215.0f + 0.5f), 0xFFFFFF);
}

#if defined(__SSE2__)
// Depth at four pixels.
inline __m128i GxRasterizer::Impl::DepthLanes(__m128 zNdc) const {
    const __m128 zv = ClampLanes(_mm_add_ps(_mm_set1_ps(vpFar), _mm_mul_ps(zNdc, _mm_set1_ps(vpFar - vpNear))), _mm_setzero_ps(),
                                 _mm_set1_ps(1.0f));
    const __m128i z = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(zv, _mm_set1_ps(16777215.0f)), _mm_set1_ps(0.5f)));
    const __m128i top = _mm_set1_epi32(0xFFFFFF);
    return Select(_mm_cmpgt_epi32(z, top), top, z);
}
#endif

void GxRasterizer::Impl::StageCoordinate(const StageSetup& st, const f32* a, f32 w, const f32* ddx, const f32* ddy, f32& u, f32& v,
                                         f32& lod) const {
    u = v = lod = 0;
    if (st.coord < 0) return;
    const f32 tw = st.map != nullptr ? st.map->width : 1.0f;
    const f32 th = st.map != nullptr ? st.map->height : 1.0f;
    const u32 k = kAttrTex + 3 * static_cast<u32>(st.coord);
    f32 q = a[k + 2] * w;
    if (q == 0.0f || !std::isfinite(q)) q = 1.0f;
    const f32 sn = a[k] * w / q;
    const f32 tn = a[k + 1] * w / q;
    u = sn * tw;
    v = tn * th;
    if (st.map != nullptr && st.map->needLod) lod = StageLod(st, sn, tn, w, ddx, ddy);
}

f32 GxRasterizer::Impl::StageLod(const StageSetup& st, f32 sn, f32 tn, f32 w, const f32* ddx, const f32* ddy) {
    const f32 tw = st.map->width, th = st.map->height;
    const u32 k = kAttrTex + 3 * static_cast<u32>(st.coord);
    // Screen derivatives of the coordinate, from the gradients of s/w, t/w and 1/w.
    const f32 dsx = (ddx[1 + k] - sn * ddx[0]) * w * tw, dtx = (ddx[2 + k] - tn * ddx[0]) * w * th;
    const f32 dsy = (ddy[1 + k] - sn * ddy[0]) * w * tw, dty = (ddy[2 + k] - tn * ddy[0]) * w * th;
    const f32 rho2 = std::max(dsx * dsx + dtx * dtx, dsy * dsy + dty * dty);
    return rho2 > 0 && std::isfinite(rho2) ? 0.5f * std::log2(rho2) : 0.0f;
}

template <u32 N>
void GxRasterizer::Impl::StageCoordinates(const StageSetup& st, const f32* as, const f32* at, const f32* aq, const f32* w, const bool* live,
                                          const f32* ddx, const f32* ddy, f32* u, f32* v, f32* lod) const {
    for (u32 j = 0; j < N; ++j) u[j] = v[j] = lod[j] = 0;
    if (st.coord < 0) return;
    const f32 tw = st.map != nullptr ? st.map->width : 1.0f;
    const f32 th = st.map != nullptr ? st.map->height : 1.0f;
    f32 sn[N], tn[N];
    for (u32 j = 0; j < N; ++j) {
        f32 q = aq[j] * w[j];
        if (q == 0.0f || !std::isfinite(q)) q = 1.0f;
        sn[j] = as[j] * w[j] / q;
        tn[j] = at[j] * w[j] / q;
    }
    for (u32 j = 0; j < N; ++j) {
        if (!live[j]) continue;
        u[j] = sn[j] * tw;
        v[j] = tn[j] * th;
    }
    if (st.map == nullptr || !st.map->needLod) return;
    // With 1/w flat, sn x ddx[0] is a zero for any finite sn: the derivatives, and so the level of detail,
    // are those of every pixel of the same w.
    const bool flatW = ddx[0] == 0.0f && ddy[0] == 0.0f;
    bool known = false;
    f32 knownW = 0, knownLod = 0;
    for (u32 j = 0; j < N; ++j) {
        if (!live[j]) continue;
        if (flatW && std::isfinite(sn[j]) && std::isfinite(tn[j])) {
            if (!known || std::memcmp(&knownW, w + j, sizeof(f32)) != 0) {
                knownLod = StageLod(st, sn[j], tn[j], w[j], ddx, ddy);
                knownW = w[j];
                known = true;
            }
            lod[j] = knownLod;
        } else {
            lod[j] = StageLod(st, sn[j], tn[j], w[j], ddx, ddy);
        }
    }
}

template <u32 N>
void GxRasterizer::Impl::SampleLanes(const GxSampler& sampler, const f32* s, const f32* t, const f32* lod, const bool* live, u32* out) {
    static_assert(N % 4 == 0);
    bool one = true;
    f32 first = 0;
    bool any = false;
    for (u32 j = 0; j < N; ++j) {
        if (!live[j]) continue;
        if (!any) {
            first = lod[j];
            any = true;
        } else {
            one = one && std::memcmp(&first, lod + j, sizeof(f32)) == 0;
        }
    }
    if (!one) {
        for (u32 j = 0; j < N; j += 4) sampler.Sample4(s + j, t + j, lod + j, out + j);
        return;
    }
#if defined(__x86_64__)
    if constexpr (N == 8) {
        if (WidestRowLanes() == 8) {
            sampler.SampleAtLod8(s, t, first, out);
            return;
        }
    }
#endif
    for (u32 j = 0; j < N; j += 4) sampler.SampleAtLod4(s + j, t + j, first, out + j);
}

// The texel a direct stage with a usable map samples at a pixel (`a`: the attributes times 1/w).
u32 GxRasterizer::Impl::DirectTexel(const StageSetup& st, const f32* a, f32 w, const f32* ddx, const f32* ddy) const {
    f32 u, v, lod;
    StageCoordinate(st, a, w, ddx, ddy, u, v, lod);
    // Without a level of detail to weigh, the sample needs no normalised coordinates.
    if (!st.map->needLod) return st.map->sampler.SampleOneLevelAt(u, v);
    return st.map->sampler.Sample(u / st.map->width, v / st.map->height, lod);
}

void GxRasterizer::Impl::LookupCoordinate(const StageSetup& st, const f32* a, f32 w, f32& s, f32& t) {
    const u32 k = kAttrTex + 3 * static_cast<u32>(st.indCoord);
    f32 q = a[k + 2] * w;
    if (q == 0.0f || !std::isfinite(q)) q = 1.0f;
    s = a[k] * w / q * st.indScaleS;
    t = a[k + 1] * w / q * st.indScaleT;
}

void GxRasterizer::Impl::AddIndirectOffset(const StageSetup& st, u32 texel, f32& u, f32& v) {
    s32 it[4];
    Unpack(texel, it);
    static constexpr s32 kMask[4] = {255, 31, 15, 7};
    s32 stu[3] = {it[3] & kMask[st.indFormat], it[2] & kMask[st.indFormat], it[1] & kMask[st.indFormat]};
    for (u32 c = 0; c < 3; ++c) {
        if ((st.indBias & (1u << c)) != 0) stu[c] += st.indFormat == 0 ? -128 : 1;
    }
    const f32* m = st.indMtx;
    u += (m[0] * stu[0] + m[1] * stu[1] + m[2] * stu[2]) * st.indMtxScale;
    v += (m[3] * stu[0] + m[4] * stu[1] + m[5] * stu[2]) * st.indMtxScale;
}

u32 GxRasterizer::Impl::IndirectStageTexel(const StageSetup& st, const f32* a, f32 w, const f32* ddx, const f32* ddy, f32& prevS,
                                           f32& prevT) const {
    if (st.map == nullptr && !st.indirect) return 0;
    f32 u, v, lod;
    StageCoordinate(st, a, w, ddx, ddy, u, v, lod);
    if (st.indirect) {
        if (st.wrapS != 0) u = st.wrapS > 0 ? std::fmod(u, st.wrapS) : 0.0f;
        if (st.wrapT != 0) v = st.wrapT > 0 ? std::fmod(v, st.wrapT) : 0.0f;
        if (LooksUp(st)) {
            f32 s, t;
            LookupCoordinate(st, a, w, s, t);
            AddIndirectOffset(st, st.indMap->sampler.Sample(s, t, 0.0f), u, v);
        }
        if (st.addPrev) {
            u += prevS;
            v += prevT;
        }
    }
    prevS = u;
    prevT = v;
    return st.map != nullptr && st.map->usable ? st.map->sampler.Sample(u / st.map->width, v / st.map->height, lod) : 0;
}

// IndirectStageTexel's steps, each for all the pixels, so that the two maps are read four texels at a time.
template <u32 N>
void GxRasterizer::Impl::IndirectStageTexels(const StageSetup& st, const f32* attr, const f32* w, const bool* live, const f32* ddx,
                                             const f32* ddy, f32* prevS, f32* prevT, u32* out) const {
    static_assert(N % 4 == 0);
    for (u32 j = 0; j < N; ++j) out[j] = 0;
    if (st.map == nullptr && !st.indirect) return;
    alignas(16) f32 u[N] = {}, v[N] = {}, lod[N] = {};
    if (st.coord >= 0) {
        const u32 k = 1 + kAttrTex + 3 * static_cast<u32>(st.coord);
        StageCoordinates<N>(st, attr + k * N, attr + (k + 1) * N, attr + (k + 2) * N, w, live, ddx, ddy, u, v, lod);
    }
    if (st.indirect) {
        for (u32 j = 0; j < N; ++j) {
            if (st.wrapS != 0) u[j] = st.wrapS > 0 ? std::fmod(u[j], st.wrapS) : 0.0f;
            if (st.wrapT != 0) v[j] = st.wrapT > 0 ? std::fmod(v[j], st.wrapT) : 0.0f;
        }
        if (LooksUp(st)) {
            alignas(16) f32 s[N] = {}, t[N] = {}, zero[N] = {};
            alignas(16) u32 found[N];
            // LookupCoordinate at each pixel.
            const u32 k = 1 + kAttrTex + 3 * static_cast<u32>(st.indCoord);
            for (u32 j = 0; j < N; ++j) {
                if (!live[j]) continue;
                f32 q = attr[(k + 2) * N + j] * w[j];
                if (q == 0.0f || !std::isfinite(q)) q = 1.0f;
                s[j] = attr[k * N + j] * w[j] / q * st.indScaleS;
                t[j] = attr[(k + 1) * N + j] * w[j] / q * st.indScaleT;
            }
            SampleLanes<N>(st.indMap->sampler, s, t, zero, live, found);
            // AddIndirectOffset at each pixel, in a loop the compiler can take several pixels at a time.
            static constexpr s32 kMask[4] = {255, 31, 15, 7};
            const s32 mask = kMask[st.indFormat], bias = st.indFormat == 0 ? -128 : 1;
            const s32 biasS = (st.indBias & 1u) != 0 ? bias : 0, biasT = (st.indBias & 2u) != 0 ? bias : 0, biasU = (st.indBias & 4u) != 0 ? bias : 0;
            const f32* m = st.indMtx;
            const f32 scale = st.indMtxScale;
            for (u32 j = 0; j < N; ++j) {
                // Unpack's channels: alpha, blue, green from the low byte up.
                const f32 s0 = static_cast<f32>((static_cast<s32>(found[j] & 0xFF) & mask) + biasS);
                const f32 s1 = static_cast<f32>((static_cast<s32>((found[j] >> 8) & 0xFF) & mask) + biasT);
                const f32 s2 = static_cast<f32>((static_cast<s32>((found[j] >> 16) & 0xFF) & mask) + biasU);
                u[j] += (m[0] * s0 + m[1] * s1 + m[2] * s2) * scale;
                v[j] += (m[3] * s0 + m[4] * s1 + m[5] * s2) * scale;
            }
        }
        if (st.addPrev) {
            for (u32 j = 0; j < N; ++j) {
                u[j] += prevS[j];
                v[j] += prevT[j];
            }
        }
    }
    for (u32 j = 0; j < N; ++j) {
        prevS[j] = u[j];
        prevT[j] = v[j];
    }
    if (st.map == nullptr || !st.map->usable) return;
    alignas(16) f32 s[N], t[N];
    for (u32 j = 0; j < N; ++j) {
        s[j] = u[j] / st.map->width;
        t[j] = v[j] / st.map->height;
    }
    SampleLanes<N>(st.map->sampler, s, t, lod, live, out);
    for (u32 j = 0; j < N; ++j) {
        if (!live[j]) out[j] = 0;
    }
}

bool GxRasterizer::Impl::Colour(const f32* attr, const f32* ddx, const f32* ddy, const u32* texel0, s32* src) const {
    const f32 invW = attr[0];
    const f32 w = invW != 0.0f ? 1.0f / invW : 0.0f;
    const f32* a = attr + 1;  // the attributes proper, each times invW
    s32 ras[2][4];
    if (rasFixed) {
        std::memcpy(ras, rasConst, sizeof(ras));
    } else {
        for (u32 ch = 0; ch < 2; ++ch) {
            if ((rasUsed & (1u << ch)) == 0) continue;
            for (u32 c = 0; c < 4; ++c) ras[ch][c] = ClampTo(static_cast<s32>(a[kAttrColour + ch * 4 + c] * w + 0.5f), 0, 255);
        }
    }

    if (shortcut != Shortcut::None) return OneStage(a, w, ddx, ddy, texel0, ras, src);

    // The stage inputs, indexed by their selector: registers (colours and alpha splats) carried from stage
    // to stage, the texel and raster colour of the stage, and constants.
    s32 cin[16][3];
    s32 ain[8];
    std::memcpy(cin, colourInputsInit, sizeof(cin));
    std::memcpy(ain, alphaInputsInit, sizeof(ain));
    f32 prevS = 0, prevT = 0;
    u32 lastC = 0, lastA = 0;
    for (u32 i = 0; i < numStages; ++i) {
        const StageSetup& st = stages[i];
        s32 tex[4] = {0, 0, 0, 0};
        if (i == 0 && texel0 != nullptr) {
            s32 t[4];
            Unpack(*texel0, t);
            for (u32 c = 0; c < 4; ++c) tex[c] = t[st.texSwap[c]];
        } else if (st.map != nullptr && !hasIndirect) {
            // No indirect stage reads this stage's coordinate afterwards.
            if (st.map->usable) {
                s32 t[4];
                Unpack(DirectTexel(st, a, w, ddx, ddy), t);
                for (u32 c = 0; c < 4; ++c) tex[c] = t[st.texSwap[c]];
            }
        } else if (st.map != nullptr || st.indirect) {
            s32 t[4];
            Unpack(IndirectStageTexel(st, a, w, ddx, ddy, prevS, prevT), t);
            for (u32 c = 0; c < 4; ++c) tex[c] = t[st.texSwap[c]];
        }
        s32 rc[4] = {0, 0, 0, 0};
        if (st.ras >= 0) {
            for (u32 c = 0; c < 4; ++c) rc[c] = ras[st.ras][st.rasSwap[c]];
        }
        for (u32 c = 0; c < 3; ++c) {
            cin[GX_CC_TEXC][c] = tex[c];
            cin[GX_CC_TEXA][c] = tex[3];
            cin[GX_CC_RASC][c] = rc[c];
            cin[GX_CC_RASA][c] = rc[3];
            cin[GX_CC_KONST][c] = st.kc[c];
        }
        ain[GX_CA_TEXA] = tex[3];
        ain[GX_CA_RASA] = rc[3];
        ain[GX_CA_KONST] = st.ka;
        const s32* in[4] = {cin[st.cin[0]], cin[st.cin[1]], cin[st.cin[2]], cin[st.cin[3]]};
        s32 outC[3];
        for (u32 c = 0; c < 3; ++c) {
            outC[c] = TevFinish(in[3][c], TevLerp(in[0][c], in[1][c], in[2][c]), st.csub, st.cbias, st.cscale, st.cclamp);
        }
        const s32 outA = TevFinish(ain[st.ain[3]], TevLerp(ain[st.ain[0]], ain[st.ain[1]], ain[st.ain[2]]), st.asub, st.abias, st.ascale,
                                   st.aclamp);
        std::memcpy(cin[2 * st.cdst], outC, sizeof(outC));
        cin[2 * st.adst + 1][0] = cin[2 * st.adst + 1][1] = cin[2 * st.adst + 1][2] = outA;
        ain[st.adst] = outA;
        lastC = st.cdst;
        lastA = st.adst;
    }
    src[0] = ClampTo(cin[2 * lastC][0], 0, 255);
    src[1] = ClampTo(cin[2 * lastC][1], 0, 255);
    src[2] = ClampTo(cin[2 * lastC][2], 0, 255);
    src[3] = ClampTo(ain[lastA], 0, 255);

    return AlphaPasses(src[3]);
}

bool GxRasterizer::Impl::AlphaCompare(s32 alpha) const {
    const bool p0 = Compare(aComp0, alpha, aRef0);
    const bool p1 = Compare(aComp1, alpha, aRef1);
    switch (aOp) {
        case GX_AOP_AND: return p0 && p1;
        case GX_AOP_OR: return p0 || p1;
        case GX_AOP_XOR: return p0 != p1;
        default: return p0 == p1;
    }
}

// Colour for a one-stage programme with a shortcut, as the general loop works it out.
bool GxRasterizer::Impl::OneStage(const f32* a, f32 w, const f32* ddx, const f32* ddy, const u32* texel0, const s32 (*ras)[4],
                                  s32* src) const {
    const StageSetup& st = stages[0];
    s32 t[4] = {0, 0, 0, 0};
    if (texel0 != nullptr) {
        Unpack(*texel0, t);
    } else if (st.map != nullptr && st.map->usable) {
        Unpack(DirectTexel(st, a, w, ddx, ddy), t);
    }
    const s32* r = st.ras >= 0 ? ras[st.ras] : nullptr;
    switch (shortcut) {
        case Shortcut::Modulate:
            // TevLerp(0, texel, raster) with the raster value taken as c + c / 128.
            for (u32 c = 0; c < 4; ++c) src[c] = (t[c] * (r[c] + (r[c] >> 7)) + 128) >> 8;
            break;
        case Shortcut::Texel: std::memcpy(src, t, sizeof(t)); break;
        default: std::memcpy(src, r, sizeof(t)); break;
    }
    if (shortcutScaled) Scale(src);
    return AlphaPasses(src[3]);
}

// What follows the texture environment: depth after texturing, fog, blending and the write.
void GxRasterizer::Impl::Finish(size_t at, s32 z, f32 zNdc, s32* src) {
    if (!zBefore && zTest) {
        u32* depth = efb->DepthData() + at;
        if (!Compare(zFunc, z, static_cast<s32>(*depth))) return;
        if (zUpdate) *depth = static_cast<u32>(z);
    }

    if (fogType != GX_FOG_NONE) Fog(zNdc, src);

    u32* colour = efb->ColourData() + at;
    *colour = Blend(src, *colour);
    ++pixels;
}

// Fog over the colour channels of `src` at the pixel's clip-space z.
void GxRasterizer::Impl::Fog(f32 zNdc, s32* src) const {
    const s32 k = FogAmount(FogT(zNdc));
    if (k >= 0) {
        for (u32 c = 0; c < 3; ++c) src[c] = (src[c] * (256 - k) + fogColour[c] * k + 128) >> 8;
    }
}

// Where a pixel lies in the fog's range, 0 to 1, from its clip-space z.
inline f32 GxRasterizer::Impl::FogT(f32 zNdc) const {
    const f32 d = zNdc + 1.0f;  // 0 at the near plane, 1 at the far one
    const f32 ze = fogOrtho ? fogNear + d * fogDepthRange : fogNearFar / (fogFar - d * fogDepthRange);
    return std::clamp((ze - fogStart) / fogRange, 0.0f, 1.0f);
}

// The fog's weight in 1/256 at `t` by the curve, or -1 (no fog) when it is not a number.
s32 GxRasterizer::Impl::FogAmount(f32 t) const {
    {
        f32 f = 0;
        switch (fogType) {
            case GX_FOG_LIN: f = t; break;
            case GX_FOG_EXP: f = 1.0f - std::exp2(-8.0f * t); break;
            case GX_FOG_EXP2: f = 1.0f - std::exp2(-8.0f * t * t); break;
            case GX_FOG_REVEXP: f = std::exp2(-8.0f * (1.0f - t)); break;
            case GX_FOG_REVEXP2: f = std::exp2(-8.0f * (1.0f - t) * (1.0f - t)); break;
            default: f = 0; break;
        }
        return std::isfinite(f) ? static_cast<s32>(f * 256.0f + 0.5f) : -1;
    }
}

// The pixel's new value from the source colour and the one in the frame buffer.
u32 GxRasterizer::Impl::Blend(const s32* src, u32 old) const {
    if (plainWrite) {
        // No blending, no destination alpha, both updates on: the source as the format keeps it.
        return efb->Quantise((static_cast<u32>(src[0]) << 24) | (static_cast<u32>(src[1]) << 16) | (static_cast<u32>(src[2]) << 8) |
                             static_cast<u32>(src[3]));
    }
    s32 dst[4];
    Unpack(old, dst);
    s32 out[4];
    switch (blendType) {
        case GX_BM_BLEND: {
            if (blendSrc == GX_BL_SRCALPHA && blendDst == GX_BL_INVSRCALPHA) {
                // The usual transparency: both factors from the source alpha.
                const s32 a = src[3];
                for (u32 c = 0; c < 4; ++c) out[c] = std::min(255, Div255(src[c] * a + dst[c] * (255 - a)));
                break;
            }
            s32 sf[4], df[4];
            Factors(blendSrc, true, src, dst, sf);
            Factors(blendDst, false, src, dst, df);
            for (u32 c = 0; c < 4; ++c) out[c] = std::min(255, Div255(src[c] * sf[c] + dst[c] * df[c]));
            break;
        }
        case GX_BM_LOGIC:
            for (u32 c = 0; c < 4; ++c) out[c] = static_cast<s32>(Logic(logicOp, static_cast<u32>(src[c]), static_cast<u32>(dst[c])) & 0xFF);
            break;
        case GX_BM_SUBTRACT:
            for (u32 c = 0; c < 4; ++c) out[c] = std::max(0, dst[c] - src[c]);
            break;
        default: std::memcpy(out, src, sizeof(out)); break;
    }
    if (dstAlphaOn) out[3] = static_cast<s32>(dstAlpha);
    if (!colourUpdate) std::memcpy(out, dst, sizeof(s32) * 3);
    if (!alphaUpdate) out[3] = dst[3];
    return efb->Quantise((static_cast<u32>(out[0]) << 24) | (static_cast<u32>(out[1]) << 16) | (static_cast<u32>(out[2]) << 8) |
                         static_cast<u32>(out[3]));
}

// Whether a triangle's pixels can take OneStageSpan: one stage with a shortcut whose texel, if any, needs
// no level of detail (one level, both filters alike) or has no coordinate.
bool GxRasterizer::Impl::OneStageRow() const {
    if (shortcut == Shortcut::None) return false;
    const StageSetup& st = stages[0];
    return st.map == nullptr || !st.map->usable || st.coord < 0 || !st.map->needLod;
}

// Whether the coordinate of attributes k (s) and k + 1 (t), times 1/w, is zero at every pixel of the
// triangle (and of `other`, drawn with the same planes), with w finite there: s w / q and t w / q are then
// zeros of either sign, whatever q, and both filters read at a zero what they read at (0, 0). 1/w over a
// triangle lies between its values at the corners, give or take what snapping them (by 1/32 of a pixel at
// most) moves it, and the planes' float steps stray by far less than the margin kept from zero (1/w below
// 2^-128 would make w infinite).
bool GxRasterizer::Impl::CoordinateZero(const f32* base, const f32* gx, const f32* gy, u32 k, const Triangle& t, const Triangle* other) const {
    for (u32 i = k; i < k + 2; ++i) {
        if (base[i] != 0.0f || gx[i] != 0.0f || gy[i] != 0.0f) return false;
    }
    const f64 b = base[0], dx = gx[0], dy = gy[0];
    if (!std::isfinite(b) || !std::isfinite(dx) || !std::isfinite(dy)) return false;
    const f64 width = static_cast<f64>(t.maxX - t.minX + 8), height = static_cast<f64>(t.maxY - t.minY);
    const f64 margin = (std::fabs(b) + std::fabs(dx) * width + std::fabs(dy) * height) * 1.0e-5 + (std::fabs(dx) + std::fabs(dy)) / 8 + 1.0e-30;
    f64 least = 0, most = 0;
    bool any = false;
    for (const Triangle* tr : {&t, other}) {
        if (tr == nullptr) continue;
        for (const ScreenVertex* v : tr->p) {
            // From the planes' origin, the box's first pixel centre.
            const f64 fx = static_cast<f64>(v->x) - (static_cast<f64>(t.minX) + 0.5), fy = static_cast<f64>(v->y) - (static_cast<f64>(t.minY) + 0.5);
            const f64 at = b + dx * fx + dy * fy;
            least = any ? std::min(least, at) : at;
            most = any ? std::max(most, at) : at;
            any = true;
        }
    }
    return std::isfinite(least) && std::isfinite(most) && (least > margin || most < -margin);
}

// The general path's pixels of one row for a one-stage programme with a shortcut: the same arithmetic,
// on only the attributes the stage reads, after the depth test, with the sampler's level fixed.
void GxRasterizer::Impl::PlanRows(const f32* base, const f32* gx, const f32* gy, f32 zb, f32 zx, f32 zy, const Triangle& t, const Triangle* other) {
    RowPlan& p = plan;
    const StageSetup& st = stages[0];
    p.sampled = st.map != nullptr && st.map->usable;
    // A coordinate that is zero everywhere (a colour taken from a map's corner) is read as none: the texel
    // is worked out once, as the general path's sample at (0, 0) gives it.
    const bool zero = p.sampled && st.coord >= 0 && CoordinateZero(base, gx, gy, 1 + kAttrTex + 3 * static_cast<u32>(st.coord), t, other);
    p.coord = p.sampled && st.coord >= 0 && !zero;
    p.tk = p.coord ? 1 + kAttrTex + 3 * static_cast<u32>(st.coord) : 0;
    p.rk = st.ras >= 0 ? 1 + kAttrColour + 4 * static_cast<u32>(st.ras) : 0;
    p.rasLive = st.ras >= 0 && !rasFixed;
    p.tw = p.sampled ? st.map->width : 1.0f;
    p.th = p.sampled ? st.map->height : 1.0f;
    // Without a coordinate the stage samples at (0, 0) everywhere.
    p.fixedTexel = p.sampled && st.coord < 0 ? st.map->sampler.Sample(0.0f, 0.0f, 0.0f) : zero ? st.map->sampler.SampleOneLevelAt(0.0f, 0.0f) : 0;
    std::memset(p.ras, 0, sizeof(p.ras));
    if (st.ras >= 0 && rasFixed) std::memcpy(p.ras, rasConst[st.ras], sizeof(p.ras));
    p.base = base;
    p.gx = gx;
    p.gy = gy;
    p.zb = zb;
    p.zx = zx;
    p.zy = zy;
    for (u32 c = 0; c < 4; ++c) {
        p.cBase[c] = base[p.rk + c];
        p.cx[c] = gx[p.rk + c];
    }
    for (u32 c = 0; c < 3; ++c) {
        p.tBase[c] = base[p.tk + c];
        p.tx[c] = gx[p.tk + c];
    }
    p.func = zTest ? zFunc : GX_ALWAYS;
    p.fullChannels = efb->FullChannels();
    p.plainSample = p.coord && st.map->sampler.Plain(p.plain);
    // 1/w and q flat (the same bits everywhere: a zero gradient adds a zero), s the same down each column
    // and t along each row: u depends on the column alone, v on the row alone.
    p.rasAlongFlat = p.rasLive && gx[0] == 0.0f && gx[p.rk] == 0.0f && gx[p.rk + 1] == 0.0f && gx[p.rk + 2] == 0.0f && gx[p.rk + 3] == 0.0f;
    p.keepRows = p.plainSample && p.plain.linear && !p.plain.divide && gx[0] == 0.0f && gy[0] == 0.0f && p.tx[2] == 0.0f && gy[p.tk + 2] == 0.0f &&
                 gy[p.tk] == 0.0f && p.tx[1] == 0.0f;
#if defined(__x86_64__)
    lerpedRows.Forget();
    ++planSerial;
    // Where v is the same along each row (1/w, q and t flat along it), FetchNearby loads each texel row
    // once for the group instead.
    const bool vAlongFlat = gx[0] == 0.0f && p.tx[1] == 0.0f && p.tx[2] == 0.0f;
    p.smallLevel = p.plainSample && !p.keepRows && !vAlongFlat && Lanes8::SmallLevel::Fits(p.plain);
    if (p.smallLevel) smallLevel.Keep(p.plain);
#endif
#if defined(__SSE2__)
    p.cBaseV = _mm_set_ps(p.cBase[0], p.cBase[1], p.cBase[2], p.cBase[3]);
    p.cxV = _mm_set_ps(p.cx[0], p.cx[1], p.cx[2], p.cx[3]);
    p.rasV = _mm_set_epi16(0, 0, 0, 0, static_cast<s16>(p.ras[0]), static_cast<s16>(p.ras[1]), static_cast<s16>(p.ras[2]),
                           static_cast<s16>(p.ras[3]));
    p.fogV = _mm_set_epi16(0, 0, 0, 0, static_cast<s16>(fogColour[0]), static_cast<s16>(fogColour[1]), static_cast<s16>(fogColour[2]), 0);
    for (u32 c = 0; c < 4; ++c) {
        p.cBaseL[c] = _mm_set1_ps(p.cBase[c]);
        p.cxL[c] = _mm_set1_ps(p.cx[c]);
    }
    for (u32 c = 0; c < 3; ++c) {
        p.tBaseL[c] = _mm_set1_ps(p.tBase[c]);
        p.txL[c] = _mm_set1_ps(p.tx[c]);
    }
    p.twV = _mm_set1_ps(p.tw);
    p.thV = _mm_set1_ps(p.th);
    p.zbV = _mm_set1_ps(zb);
    p.zxV = _mm_set1_ps(zx);
    p.wBaseV = _mm_set1_ps(base[0]);
    p.wxV = _mm_set1_ps(gx[0]);
    p.rasFixedV = _mm_unpacklo_epi64(p.rasV, p.rasV);
    p.fogColours = _mm_unpacklo_epi64(p.fogV, p.fogV);
    p.fixedTexels = _mm_set1_epi32(static_cast<s32>(p.fixedTexel));
#endif
}

#if defined(__SSE2__)
// FourLanes' raster colours for four pixels, each pixel's channels in 16-bit lanes, two pixels a register.
[[gnu::always_inline]] inline void GxRasterizer::Impl::RasterLanes4(__m128 fx, __m128 w, const __m128* cRow, __m128i& ras01, __m128i& ras23) const {
    const RowPlan& p = plan;
    const __m128i zero = _mm_setzero_si128();
    __m128i r[4];
    for (u32 c = 0; c < 4; ++c) {
        const __m128 a = _mm_add_ps(_mm_add_ps(p.cBaseL[c], _mm_mul_ps(p.cxL[c], fx)), cRow[c]);
        r[c] = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(a, w), _mm_set1_ps(0.5f)));
    }
    // Saturated to bytes as the clamp does, A0..A3 B0..B3 G0..G3 R0..R3, then each pixel's in a texel's order.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(r[3], r[2]), _mm_packs_epi32(r[1], r[0]));
    const __m128i ab = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 4));
    const __m128i gr = _mm_unpacklo_epi8(_mm_srli_si128(bytes, 8), _mm_srli_si128(bytes, 12));
    const __m128i texelOrder = _mm_unpacklo_epi16(ab, gr);
    ras01 = _mm_unpacklo_epi8(texelOrder, zero);
    ras23 = _mm_unpackhi_epi8(texelOrder, zero);
}

// The group at column `k`'s texels: the row's own (an image drawn 1:1, ending with the row), the
// coordinate's samples, or the one fixed texel.
[[gnu::always_inline]] inline __m128i GxRasterizer::Impl::TexelLanes4(s64 k, s64 first, s64 last, __m128 fx, __m128 w, const __m128* tRow,
                                                                      bool unitQ, const u32* rowTexels) const {
    const RowPlan& p = plan;
    __m128i tex = p.fixedTexels;
    if (rowTexels != nullptr && k + 3 <= last) {
        tex = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowTexels + (k - first)));
    } else if (rowTexels != nullptr) {
        alignas(16) u32 texels[4] = {};
        for (s64 i = k; i <= last; ++i) texels[i - k] = rowTexels[i - first];
        tex = _mm_load_si128(reinterpret_cast<const __m128i*>(texels));
    }
    if (!p.coord || rowTexels != nullptr) return tex;
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 as = _mm_add_ps(_mm_add_ps(p.tBaseL[0], _mm_mul_ps(p.txL[0], fx)), tRow[0]);
    const __m128 at = _mm_add_ps(_mm_add_ps(p.tBaseL[1], _mm_mul_ps(p.txL[1], fx)), tRow[1]);
    __m128 u, v;
    if (unitQ) {
        u = _mm_mul_ps(as, p.twV);
        v = _mm_mul_ps(at, p.thV);
    } else {
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        const __m128 infinity = _mm_set1_ps(std::numeric_limits<f32>::infinity());
        __m128 q = _mm_mul_ps(_mm_add_ps(_mm_add_ps(p.tBaseL[2], _mm_mul_ps(p.txL[2], fx)), tRow[2]), w);
        const __m128 usable = _mm_and_ps(_mm_cmpneq_ps(q, _mm_setzero_ps()), _mm_cmplt_ps(_mm_and_ps(q, magnitude), infinity));
        q = _mm_or_ps(_mm_and_ps(usable, q), _mm_andnot_ps(usable, one));
        u = _mm_mul_ps(_mm_div_ps(_mm_mul_ps(as, w), q), p.twV);
        v = _mm_mul_ps(_mm_div_ps(_mm_mul_ps(at, w), q), p.thV);
    }
    if (!p.plainSample || !Lanes::Sample(p.plain, u, v, tex)) {
        alignas(16) f32 us[4], vs[4];
        alignas(16) u32 texels[4];
        _mm_store_ps(us, u);
        _mm_store_ps(vs, v);
        stages[0].map->sampler.SampleOneLevelAt4(us, vs, texels);
        tex = _mm_load_si128(reinterpret_cast<const __m128i*>(texels));
    }
    return tex;
}

// FourLanes' stage on four pixels' texels and raster colours by its shortcut, then its scale.
[[gnu::always_inline]] inline void GxRasterizer::Impl::ShortcutLanes4(__m128i tex, __m128i ras01, __m128i ras23, __m128i& src01, __m128i& src23) const {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    src01 = _mm_unpacklo_epi8(tex, zero);
    src23 = _mm_unpackhi_epi8(tex, zero);
    switch (shortcut) {
        case Shortcut::Modulate:
            src01 = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(src01, _mm_add_epi16(ras01, _mm_srli_epi16(ras01, 7))), half), 8);
            src23 = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(src23, _mm_add_epi16(ras23, _mm_srli_epi16(ras23, 7))), half), 8);
            break;
        case Shortcut::Texel: break;
        default:
            src01 = ras01;
            src23 = ras23;
            break;
    }
    if (shortcutScaled) {
        src01 = ScaleLanes(src01);
        src23 = ScaleLanes(src23);
    }
}

// FourLanes' fog over four pixels' colours, by each pixel's depth.
[[gnu::always_inline]] inline void GxRasterizer::Impl::FogLanes4(__m128 zNdc, __m128i& src01, __m128i& src23) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128i half = _mm_set1_epi16(128);
    // The fog's weight on the colour lanes of each pixel, none on alpha's.
    const __m128i fogLanes = _mm_set_epi16(-1, -1, -1, 0, -1, -1, -1, 0);
    const __m128 fogD = _mm_add_ps(zNdc, one);
    const __m128 ze = fogOrtho ? _mm_add_ps(_mm_set1_ps(fogNear), _mm_mul_ps(fogD, _mm_set1_ps(fogDepthRange)))
                               : _mm_div_ps(_mm_set1_ps(fogNearFar), _mm_sub_ps(_mm_set1_ps(fogFar), _mm_mul_ps(fogD, _mm_set1_ps(fogDepthRange))));
    alignas(16) f32 t[4];
    _mm_store_ps(t, ClampLanes(_mm_div_ps(_mm_sub_ps(ze, _mm_set1_ps(fogStart)), _mm_set1_ps(fogRange)), _mm_setzero_ps(), one));
    alignas(16) s32 weight[4];
    for (u32 i = 0; i < 4; ++i) {
        if (!(t[i] == memoFogT)) {
            memoFogT = t[i];
            memoFogK = FogAmount(t[i]);
        }
        weight[i] = std::max(memoFogK, 0);  // no fog weighs nothing
    }
    // Alpha keeps its value: weight 256 on it and 0 on the fog.
    __m128i k01, k23;
    Lanes::SpreadWeights(_mm_load_si128(reinterpret_cast<const __m128i*>(weight)), k01, k23);
    k01 = _mm_and_si128(k01, fogLanes);
    k23 = _mm_and_si128(k23, fogLanes);
    const __m128i fogColours = plan.fogColours;
    const auto fogged = [&](__m128i pixels, __m128i k) {
        const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(256), k);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(pixels, keep), _mm_mullo_epi16(fogColours, k)), half), 8);
    };
    src01 = fogged(src01, k01);
    src23 = fogged(src23, k23);
}

// OneStageSpan's pixels four at a time from `k`, each lane doing the arithmetic of its one-pixel loop.
// The last group may reach past the span's end: its lanes there read and write back what they found,
// which only this rasterizer draws. Returns where it stopped: past `last`, or short of a group that
// would reach past the row's end (into another band's row), which the one-pixel loop finishes.
s64 GxRasterizer::Impl::FourLanes(size_t rowAt, s64 minX, s64 first, s64 k, s64 last, f32 fy, const u32* rowTexels) {
    const RowPlan& p = plan;
    u32* colours = efb->ColourData() + rowAt;
    u32* depths = efb->DepthData() + rowAt;
    const f32 zRow = p.zy * fy, wBase = p.base[0], wx = p.gx[0], wRow = p.gy[0] * fy;
    f32 tRow[3];
    for (u32 c = 0; c < 3; ++c) tRow[c] = p.gy[p.tk + c] * fy;
    const u32 func = p.func;
    // The last column a group may start at: a group never reaches into the next row, which another band's
    // thread may be drawing (DrawBands).
    const size_t lastGroup = static_cast<size_t>(kEfbWidth) - 4;
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zRowV = _mm_set1_ps(zRow), wRowV = _mm_set1_ps(wRow);
    __m128 cRowL[4], tRowL[3];
    for (u32 c = 0; c < 4; ++c) cRowL[c] = _mm_set1_ps(p.gy[p.rk + c] * fy);
    for (u32 c = 0; c < 3; ++c) tRowL[c] = _mm_set1_ps(tRow[c]);
    // Flat drawing has 1/w and q one everywhere: w and q are one, and multiplying or dividing by them
    // changes nothing.
    const bool unitW = wBase == 1.0f && wx == 0.0f && wRow == 0.0f;
    const bool unitQ = unitW && p.tBase[2] == 1.0f && p.tx[2] == 0.0f && tRow[2] == 0.0f;
    static constexpr u8 kLanesSet[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    __m128i column = _mm_add_epi32(_mm_set1_epi32(static_cast<s32>(k)), _mm_set_epi32(3, 2, 1, 0));
    for (; k <= last; k += 4, column = _mm_add_epi32(column, _mm_set1_epi32(4))) {
        const size_t x = static_cast<size_t>(minX + k - offX);
        if (x > lastGroup) break;
        // The lanes inside the row.
        const __m128i inside = _mm_cmplt_epi32(column, _mm_set1_epi32(static_cast<s32>(last + 1)));
        const __m128 fx = _mm_cvtepi32_ps(column);
        const __m128 zNdc = _mm_add_ps(_mm_add_ps(p.zbV, _mm_mul_ps(p.zxV, fx)), zRowV);
        const __m128i z = zTest ? DepthLanes(zNdc) : _mm_setzero_si128();  // read only by the depth test
        auto* depthAt = reinterpret_cast<__m128i*>(depths + x);
        auto* colourAt = reinterpret_cast<__m128i*>(colours + x);
        __m128i live = inside;
        if (zBefore && zTest) {
            const __m128i old = _mm_loadu_si128(depthAt);
            live = _mm_and_si128(live, CompareLanes(func, z, old));
            if (_mm_movemask_epi8(live) == 0) continue;
            if (zUpdate) _mm_storeu_si128(depthAt, Select(live, z, old));
        }
        const __m128 invW = _mm_add_ps(_mm_add_ps(p.wBaseV, _mm_mul_ps(p.wxV, fx)), wRowV);
        const __m128 w = unitW ? one : _mm_and_ps(_mm_cmpneq_ps(invW, _mm_setzero_ps()), _mm_div_ps(one, invW));
        __m128i ras01 = p.rasFixedV, ras23 = p.rasFixedV;
        if (p.rasLive) RasterLanes4(fx, w, cRowL, ras01, ras23);
        __m128i src01, src23;
        ShortcutLanes4(TexelLanes4(k, first, last, fx, w, tRowL, unitQ, rowTexels), ras01, ras23, src01, src23);
        if (alphaTest) {
            alignas(16) u16 channels[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(channels), src01);
            _mm_store_si128(reinterpret_cast<__m128i*>(channels + 8), src23);
            const auto pass = [&](u32 pixel) { return AlphaPasses(channels[4 * pixel]) ? -1 : 0; };
            live = _mm_and_si128(live, _mm_set_epi32(pass(3), pass(2), pass(1), pass(0)));
        }
        if (zTest && !zBefore) {
            const __m128i old = _mm_loadu_si128(depthAt);
            live = _mm_and_si128(live, CompareLanes(func, z, old));
            if (zUpdate) _mm_storeu_si128(depthAt, Select(live, z, old));
        }
        const int written = _mm_movemask_ps(_mm_castsi128_ps(live));
        if (written == 0) continue;
        if (fogType != GX_FOG_NONE) FogLanes4(zNdc, src01, src23);
        const __m128i old = _mm_loadu_si128(colourAt);
        _mm_storeu_si128(colourAt, Select(live, BlendLanes(src01, src23, old), old));
        pixels += kLanesSet[written];
    }
    return k;
}
#endif

GxRasterizer::Impl::SpanLoop GxRasterizer::Impl::OneStageLoop(bool texels) const {
#if defined(__x86_64__)
    // Eight lanes first; the narrower loops take what they leave. The row loops of the common kinds are
    // picked here, so that a span of theirs pays neither the general loops' set-up nor their entry.
    if (rowLanes == 8) {
        const RowPlan& p = plan;
        if (texels && !p.rasLive && !zTest && !alphaTest && fogType == GX_FOG_NONE && (shortcut == Shortcut::Modulate || shortcut == Shortcut::Texel)) {
            return SpanLoop::Image;
        }
        if ((!p.rasLive || p.rasAlongFlat) && !p.coord && !texels && p.zx == 0.0f) return SpanLoop::Constant;
        if (!texels && FlatImageRows()) return SpanLoop::Flat;
        if (!texels && SmallMapRows()) return SpanLoop::SmallMap;
        return !texels && AlongURows() ? SpanLoop::AlongU : SpanLoop::Eight;
    }
#endif
    (void)texels;
    return SpanLoop::Narrow;
}

inline void GxRasterizer::Impl::OneStageSpan(SpanLoop loop, size_t rowAt, s64 minX, s64 first, s64 last, f32 fy, const u32* rowTexels) {
    s64 k = first;
    switch (loop) {
#if defined(__x86_64__)
    case SpanLoop::Image:
        k = ImageLanes8(rowAt, minX, first, last, rowTexels);
        break;
    case SpanLoop::Constant:
        k = ConstantLanes8(rowAt, minX, first, last, fy);
        break;
    case SpanLoop::Flat:
        // Rows the flat image loop leaves (-1: their texel rows outside the level's limits) take the rest's.
        k = FlatImageRow8(rowAt, minX, first, last, fy);
        if (k < 0) k = EightLanes(rowAt, minX, first, last, fy, rowTexels);
        break;
    case SpanLoop::SmallMap:
        k = SmallMapLanes8(rowAt, minX, first, last, fy);
        break;
    case SpanLoop::AlongU:
        k = AlongULanes8(rowAt, minX, first, last, fy);
        if (k < 0) k = EightLanes(rowAt, minX, first, last, fy, rowTexels);
        break;
    case SpanLoop::Eight:
        k = EightLanes(rowAt, minX, first, last, fy, rowTexels);
        break;
#endif
    default:
        break;
    }
    if (k <= last) NarrowLanes(rowAt, minX, first, k, last, fy, rowTexels);
}

void GxRasterizer::Impl::NarrowLanes(size_t rowAt, s64 minX, s64 first, s64 k, s64 last, f32 fy, const u32* rowTexels) {
    const RowPlan& p = plan;
    const StageSetup& st = stages[0];
    // `rowTexels`, when given, are the texels the pixels [first, last] sample (an image drawn 1:1).
    const bool coord = p.coord && rowTexels == nullptr;
    const bool rasLive = p.rasLive;
    const f32 tw = p.tw, th = p.th;
    const u32 fixedTexel = p.fixedTexel;
    s32 ras[4];
    std::memcpy(ras, p.ras, sizeof(ras));
    u32* colours = efb->ColourData() + rowAt;
    u32* depths = efb->DepthData() + rowAt;
    // The planes read, each as base + gradient x column + the row's term, added in the general path's order.
    const f32 zb = p.zb, zx = p.zx, zRow = p.zy * fy, wBase = p.base[0], wx = p.gx[0], wRow = p.gy[0] * fy;
    const f32 *tBase = p.tBase, *tx = p.tx;
    f32 cRow[4], tRow[3];
    for (u32 c = 0; c < 4; ++c) cRow[c] = p.gy[p.rk + c] * fy;
    for (u32 c = 0; c < 3; ++c) tRow[c] = p.gy[p.tk + c] * fy;
    const u32 func = p.func;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    const __m128 cBaseV = p.cBaseV, cxV = p.cxV;
    const __m128 cRowV = rasLive ? _mm_set_ps(cRow[0], cRow[1], cRow[2], cRow[3]) : _mm_setzero_ps();
    __m128i rasV = p.rasV;
    const __m128i fogV = p.fogV;
#else
    const f32 *cBase = p.cBase, *cx = p.cx;
#endif
#if defined(__SSE2__)
    if (rowLanes >= 4) k = FourLanes(rowAt, minX, first, k, last, fy, rowTexels);
#endif
    for (; k <= last; ++k) {
        const f32 fx = static_cast<f32>(k);
        const size_t x = static_cast<size_t>(minX + k - offX);
        const f32 zNdc = zb + zx * fx + zRow;
        const s32 z = Depth(zNdc);
        if (zBefore && zTest) {
            if (!Compare(func, z, static_cast<s32>(depths[x]))) continue;
            if (zUpdate) depths[x] = static_cast<u32>(z);
        }
        const f32 invW = wBase + wx * fx + wRow;
#if defined(__SSE2__)
        // The divisions of the scalar form below, several to an instruction: 1 / (1/w) beside the fog's
        // eye depth, then the coordinate's two by q beside the fog's by its range.
        const f32 fogD = zNdc + 1.0f;  // 0 at the near plane, 1 at the far one
        const __m128 firstDiv = _mm_div_ps(_mm_set_ps(1.0f, 1.0f, fogNearFar, 1.0f), _mm_set_ps(1.0f, 1.0f, fogFar - fogD * fogDepthRange, invW));
        const f32 w = invW != 0.0f ? _mm_cvtss_f32(firstDiv) : 0.0f;
        const f32 ze = fogOrtho ? fogNear + fogD * fogDepthRange : _mm_cvtss_f32(_mm_shuffle_ps(firstDiv, firstDiv, 1));
#else
        const f32 w = invW != 0.0f ? 1.0f / invW : 0.0f;
#endif
#if defined(__SSE2__)
        if (rasLive) {
            // The four channels at once, alpha first as in a texel's bytes; packing saturates as the clamp does.
            const __m128 a = _mm_add_ps(_mm_add_ps(cBaseV, _mm_mul_ps(cxV, _mm_set1_ps(fx))), cRowV);
            const __m128i r = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(a, _mm_set1_ps(w)), _mm_set1_ps(0.5f)));
            const __m128i r16 = _mm_packs_epi32(r, r);
            rasV = _mm_unpacklo_epi8(_mm_packus_epi16(r16, r16), zero);
        }
#else
        if (rasLive) {
            for (u32 c = 0; c < 4; ++c) ras[c] = ClampTo(static_cast<s32>((cBase[c] + cx[c] * fx + cRow[c]) * w + 0.5f), 0, 255);
        }
#endif
        u32 texel = fixedTexel;
#if defined(__SSE2__)
        f32 q = 1.0f, as = 0.0f, at = 0.0f;
        if (coord) {
            as = tBase[0] + tx[0] * fx + tRow[0];
            at = tBase[1] + tx[1] * fx + tRow[1];
            const f32 aq = tBase[2] + tx[2] * fx + tRow[2];
            q = aq * w;
            if (q == 0.0f || !std::isfinite(q)) q = 1.0f;
        }
        const __m128 secondDiv = _mm_div_ps(_mm_set_ps(1.0f, ze - fogStart, at * w, as * w), _mm_set_ps(1.0f, fogRange, q, q));
        if (coord) {
            const f32 u = _mm_cvtss_f32(secondDiv) * tw;
            const f32 v = _mm_cvtss_f32(_mm_shuffle_ps(secondDiv, secondDiv, 1)) * th;
            texel = st.map->sampler.SampleOneLevelAt(u, v);
        }
#else
        if (coord) {
            const f32 as = tBase[0] + tx[0] * fx + tRow[0];
            const f32 at = tBase[1] + tx[1] * fx + tRow[1];
            const f32 aq = tBase[2] + tx[2] * fx + tRow[2];
            f32 q = aq * w;
            if (q == 0.0f || !std::isfinite(q)) q = 1.0f;
            const f32 u = as * w / q * tw;
            const f32 v = at * w / q * th;
            texel = st.map->sampler.SampleOneLevel(u / tw, v / th);
        }
#endif
        if (rowTexels != nullptr) texel = rowTexels[k - first];
        // The fog's weight, worked out again only when the pixel's place in its range changes.
        s32 fogK = -1;
        if (fogType != GX_FOG_NONE) {
#if defined(__SSE2__)
            const f32 t = std::clamp(_mm_cvtss_f32(_mm_shuffle_ps(secondDiv, secondDiv, 2)), 0.0f, 1.0f);
#else
            const f32 t = FogT(zNdc);
#endif
            if (!(t == memoFogT)) {
                memoFogT = t;
                memoFogK = FogAmount(t);
            }
            fogK = memoFogK;
        }
#if defined(__SSE2__)
        // Each channel in a 16-bit lane, alpha in lane 0: no lane exceeds 255 x 256 + 128.
        __m128i srcV;
        const __m128i texelV = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<s32>(texel)), zero);
        switch (shortcut) {
            case Shortcut::Modulate:
                // TevLerp(0, texel, raster) with the raster value taken as c + c / 128.
                srcV = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(texelV, _mm_add_epi16(rasV, _mm_srli_epi16(rasV, 7))), half), 8);
                break;
            case Shortcut::Texel: srcV = texelV; break;
            default: srcV = rasV; break;
        }
        if (shortcutScaled) srcV = ScaleLanes(srcV);
        if (!AlphaPasses(_mm_extract_epi16(srcV, 0))) continue;
        if (zTest && !zBefore) {
            if (!Compare(func, z, static_cast<s32>(depths[x]))) continue;
            if (zUpdate) depths[x] = static_cast<u32>(z);
        }
        if (fogK >= 0) {
            // Alpha keeps its value: weight 256 on it and 0 on the fog.
            const __m128i k = _mm_set_epi16(0, 0, 0, 0, static_cast<s16>(fogK), static_cast<s16>(fogK), static_cast<s16>(fogK), 0);
            const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(256), k);
            srcV = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(srcV, keep), _mm_mullo_epi16(fogV, k)), half), 8);
        }
        const u32 packed = static_cast<u32>(_mm_cvtsi128_si32(_mm_packus_epi16(srcV, srcV)));
        if (plainWrite) {
            colours[x] = efb->Quantise(packed);
        } else {
            s32 src[4];
            Unpack(packed, src);
            colours[x] = Blend(src, colours[x]);
        }
#else
        s32 src[4];
        switch (shortcut) {
            case Shortcut::Modulate: {
                // TevLerp(0, texel, raster) with the raster value taken as c + c / 128.
                s32 t[4];
                Unpack(texel, t);
                for (u32 c = 0; c < 4; ++c) src[c] = (t[c] * (ras[c] + (ras[c] >> 7)) + 128) >> 8;
                break;
            }
            case Shortcut::Texel: Unpack(texel, src); break;
            default: std::memcpy(src, ras, sizeof(src)); break;
        }
        if (shortcutScaled) Scale(src);
        if (!AlphaPasses(src[3])) continue;
        if (zTest && !zBefore) {
            if (!Compare(func, z, static_cast<s32>(depths[x]))) continue;
            if (zUpdate) depths[x] = static_cast<u32>(z);
        }
        if (fogK >= 0) {
            for (u32 c = 0; c < 3; ++c) src[c] = (src[c] * (256 - fogK) + fogColour[c] * fogK + 128) >> 8;
        }
        colours[x] = Blend(src, colours[x]);
#endif
        ++pixels;
    }
}

#if defined(__SSE2__)
__m128i GxRasterizer::Impl::BlendLanes(__m128i src01, __m128i src23, __m128i old) const {
    const __m128i zero = _mm_setzero_si128();
    const __m128i src = _mm_packus_epi16(src01, src23);
    __m128i out = src;
    switch (laneBlend) {
        case LaneBlend::Over:
            out = _mm_packus_epi16(OverLanes(src01, _mm_unpacklo_epi8(old, zero)), OverLanes(src23, _mm_unpackhi_epi8(old, zero)));
            break;
        case LaneBlend::Add: out = _mm_adds_epu8(src, old); break;
        case LaneBlend::Subtract: out = _mm_subs_epu8(old, src); break;
        case LaneBlend::Logic: out = LogicLanes(laneLogicOp, src, old); break;
        case LaneBlend::Factors: {
            // The source as the one-pixel path reads it: each channel saturated to a byte.
            const __m128i s01 = _mm_unpacklo_epi8(src, zero), s23 = _mm_unpackhi_epi8(src, zero);
            const __m128i d01 = _mm_unpacklo_epi8(old, zero), d23 = _mm_unpackhi_epi8(old, zero);
            out = _mm_packus_epi16(FactorBlendLanes(s01, d01, FactorLanes(blendSrc, true, s01, d01), FactorLanes(blendDst, false, s01, d01)),
                                   FactorBlendLanes(s23, d23, FactorLanes(blendSrc, true, s23, d23), FactorLanes(blendDst, false, s23, d23)));
            break;
        }
        default: break;
    }
    // Alpha is each pixel's low byte.
    const __m128i alpha = _mm_set1_epi32(0xFF);
    if (dstAlphaOn) out = _mm_or_si128(_mm_andnot_si128(alpha, out), _mm_set1_epi32(static_cast<s32>(dstAlpha)));
    if (!colourUpdate) out = _mm_or_si128(_mm_and_si128(alpha, out), _mm_andnot_si128(alpha, old));
    if (!alphaUpdate) out = _mm_or_si128(_mm_andnot_si128(alpha, out), _mm_and_si128(alpha, old));
    if (efb->FullChannels()) return _mm_or_si128(out, alpha);
    // GxEfb::Quantise on each pixel: a channel cut to n bits and widened back by its top bits is its top
    // n bits, then its top 8 - n bits again below them.
    const auto keep = [&](u32 top, u32 belowFive, u32 belowSix) {
        return _mm_or_si128(_mm_or_si128(_mm_and_si128(out, _mm_set1_epi32(static_cast<s32>(top))),
                                         _mm_and_si128(_mm_srli_epi32(out, 5), _mm_set1_epi32(static_cast<s32>(belowFive)))),
                            _mm_and_si128(_mm_srli_epi32(out, 6), _mm_set1_epi32(static_cast<s32>(belowSix))));
    };
    if (efb->PixelFormat() == GX_PF_RGBA6_Z24) return keep(0xFCFCFCFCu, 0, 0x03030303u);
    return _mm_or_si128(keep(0xF8FCF800u, 0x07000700u, 0x00030000u), alpha);
}
#endif

// Eight pixels through the frame buffer's quantising, as Efb::Quantise: a full-channel buffer keeps its
// colour and holds alpha at 255; RGBA6 keeps six bits a channel, RGB565 five, six and five, alpha 255,
// each kept value's top bits copied down into its low bits.
[[gnu::target("avx2"), gnu::always_inline]] static inline __m256i QuantiseLanes8(__m256i out, bool full, bool six) {
    const __m256i alpha = _mm256_set1_epi32(0xFF);
    if (full) return _mm256_or_si256(out, alpha);
    const __m256i top = _mm256_and_si256(out, _mm256_set1_epi32(static_cast<s32>(six ? 0xFCFCFCFCu : 0xF8FCF800u)));
    const __m256i belowFive = _mm256_and_si256(_mm256_srli_epi32(out, 5), _mm256_set1_epi32(six ? 0 : 0x07000700));
    const __m256i belowSix = _mm256_and_si256(_mm256_srli_epi32(out, 6), _mm256_set1_epi32(six ? 0x03030303 : 0x00030000));
    const __m256i kept = _mm256_or_si256(_mm256_or_si256(top, belowFive), belowSix);
    return six ? kept : _mm256_or_si256(kept, alpha);
}

#if defined(__x86_64__)
inline __m256i GxRasterizer::Impl::BlendLanes8(__m256i src01, __m256i src23, __m256i old) const {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i src = _mm256_packus_epi16(src01, src23);
    __m256i out = src;
    switch (laneBlend) {
        case LaneBlend::Over:
            out = _mm256_packus_epi16(OverLanes8(src01, _mm256_unpacklo_epi8(old, zero)), OverLanes8(src23, _mm256_unpackhi_epi8(old, zero)));
            break;
        case LaneBlend::Add: out = _mm256_adds_epu8(src, old); break;
        case LaneBlend::Subtract: out = _mm256_subs_epu8(old, src); break;
        case LaneBlend::Logic: out = LogicLanes8(laneLogicOp, src, old); break;
        case LaneBlend::Factors: {
            const __m256i s01 = _mm256_unpacklo_epi8(src, zero), s23 = _mm256_unpackhi_epi8(src, zero);
            const __m256i d01 = _mm256_unpacklo_epi8(old, zero), d23 = _mm256_unpackhi_epi8(old, zero);
            out = _mm256_packus_epi16(
                FactorBlendLanes8(s01, d01, FactorLanes8(blendSrc, true, s01, d01), FactorLanes8(blendDst, false, s01, d01)),
                FactorBlendLanes8(s23, d23, FactorLanes8(blendSrc, true, s23, d23), FactorLanes8(blendDst, false, s23, d23)));
            break;
        }
        default: break;
    }
    return FinishBlendLanes8(out, old);
}

inline __m256i GxRasterizer::Impl::FinishBlendLanes8(__m256i out, __m256i old) const {
    const __m256i alpha = _mm256_set1_epi32(0xFF);
    if (dstAlphaOn) out = _mm256_or_si256(_mm256_andnot_si256(alpha, out), _mm256_set1_epi32(static_cast<s32>(dstAlpha)));
    if (!colourUpdate) out = _mm256_or_si256(_mm256_and_si256(alpha, out), _mm256_andnot_si256(alpha, old));
    if (!alphaUpdate) out = _mm256_or_si256(_mm256_andnot_si256(alpha, out), _mm256_and_si256(alpha, old));
    return QuantiseLanes8(out, efb->FullChannels(), efb->PixelFormat() == GX_PF_RGBA6_Z24);
}

void GxRasterizer::Impl::KeepColourLanes8(u32* colours, size_t count, u32 alpha, bool keepAlpha) const {
    // As Blend: the colour bits of the pixel there and the alpha, through the format's quantising (the
    // masks of BlendLanes8's).
    const __m256i alphaMask = _mm256_set1_epi32(0xFF);
    const __m256i alphaV = _mm256_set1_epi32(static_cast<s32>(alpha));
    const bool full = efb->FullChannels(), six = efb->PixelFormat() == GX_PF_RGBA6_Z24;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i* at = reinterpret_cast<__m256i*>(colours + i);
        const __m256i old = _mm256_loadu_si256(at);
        const __m256i out = keepAlpha ? old : _mm256_or_si256(_mm256_andnot_si256(alphaMask, old), alphaV);
        _mm256_storeu_si256(at, QuantiseLanes8(out, full, six));
    }
    for (; i < count; ++i) colours[i] = efb->Quantise(keepAlpha ? colours[i] : (colours[i] & ~0xFFu) | alpha);
}

namespace {

[[gnu::target("avx2")]] void AlphaFullLanes8(u32* colours, size_t count) {
    const __m256i alpha = _mm256_set1_epi32(0xFF);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i* at = reinterpret_cast<__m256i*>(colours + i);
        _mm256_storeu_si256(at, _mm256_or_si256(_mm256_loadu_si256(at), alpha));
    }
    for (; i < count; ++i) colours[i] |= 0xFFu;
}

}  // namespace

// Depth at eight pixels, as Depth() works it out.
__m256i GxRasterizer::Impl::DepthLanes8(__m256 zNdc) const {
    const __m256 zv = ClampLanes8(_mm256_add_ps(_mm256_set1_ps(vpFar), _mm256_mul_ps(zNdc, _mm256_set1_ps(vpFar - vpNear))), _mm256_setzero_ps(),
                                  _mm256_set1_ps(1.0f));
    const __m256i z = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(zv, _mm256_set1_ps(16777215.0f)), _mm256_set1_ps(0.5f)));
    const __m256i top = _mm256_set1_epi32(0xFFFFFF);
    return Select8(_mm256_cmpgt_epi32(z, top), top, z);
}

void GxRasterizer::Impl::FogWeights8(__m256 zNdc, __m256i& k01, __m256i& k23) {
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 fogD = _mm256_add_ps(zNdc, one);
    const __m256 ze = fogOrtho ? _mm256_add_ps(_mm256_set1_ps(fogNear), _mm256_mul_ps(fogD, _mm256_set1_ps(fogDepthRange)))
                               : _mm256_div_ps(_mm256_set1_ps(fogNearFar),
                                               _mm256_sub_ps(_mm256_set1_ps(fogFar), _mm256_mul_ps(fogD, _mm256_set1_ps(fogDepthRange))));
    const __m256 tv = ClampLanes8(_mm256_div_ps(_mm256_sub_ps(ze, _mm256_set1_ps(fogStart)), _mm256_set1_ps(fogRange)), _mm256_setzero_ps(), one);
    // The lanes whose place differs from the one before (the first: from the last worked out) need
    // their weight worked out.
    const __m256 before = _mm256_blend_ps(_mm256_permutevar8x32_ps(tv, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6)), _mm256_set1_ps(memoFogT), 1);
    __m256i weights;
    const int fresh = _mm256_movemask_ps(_mm256_cmp_ps(tv, before, _CMP_NEQ_UQ));
    if (fresh == 0 || fresh == 1) {
        // Every lane at one place (as along a row whose depth is flat): at most one weight to work out.
        if (fresh == 1) {
            memoFogT = _mm256_cvtss_f32(tv);
            memoFogK = FogAmount(memoFogT);
        }
        weights = _mm256_set1_epi32(std::max(memoFogK, 0));
    } else {
        alignas(32) f32 t[8];
        _mm256_store_ps(t, tv);
        s32 weight[8];
        for (u32 i = 0; i < 8; ++i) {
            if (!(t[i] == memoFogT)) {
                memoFogT = t[i];
                memoFogK = FogAmount(t[i]);
            }
            weight[i] = std::max(memoFogK, 0);  // no fog weighs nothing
        }
        weights = _mm256_setr_epi32(weight[0], weight[1], weight[2], weight[3], weight[4], weight[5], weight[6], weight[7]);
    }
    // Alpha keeps its value: weight 256 on it and 0 on the fog.
    const __m256i fogLanes = _mm256_set1_epi64x(static_cast<long long>(0xFFFFFFFFFFFF0000ull));
    Lanes8::SpreadWeights(weights, k01, k23);
    k01 = _mm256_and_si256(k01, fogLanes);
    k23 = _mm256_and_si256(k23, fogLanes);
}

void GxRasterizer::Impl::StoreStageLanes8(u32* colourAt, const u8* channels, const u8* live) const {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(channels));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(channels + 32));
    StoreBlended8(reinterpret_cast<__m256i*>(colourAt), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(live)),
                  _mm256_permute2x128_si256(low, high, 0x20), _mm256_permute2x128_si256(low, high, 0x31));
}

inline void GxRasterizer::Impl::StoreBlended8(__m256i* colourAt, __m256i live, __m256i src01, __m256i src23) const {
    const __m256i old = _mm256_loadu_si256(colourAt);
    _mm256_storeu_si256(colourAt, Select8(live, BlendLanes8(src01, src23, old), old));
}

GxRasterizer::Impl::FlatStore GxRasterizer::Impl::FlatStoreFor() const {
    if (!efb->FullChannels() || !colourUpdate || dstAlphaOn) return FlatStore::General;
    switch (laneBlend) {
        case LaneBlend::Source: return FlatStore::Source;
        case LaneBlend::Over: return FlatStore::Over;
        case LaneBlend::Add: return FlatStore::Add;
        default: return FlatStore::General;
    }
}

inline void GxRasterizer::Impl::StoreFlat8(FlatStore how, __m256i* colourAt, __m256i live, bool whole, __m256i src01, __m256i src23) const {
    if (how == FlatStore::General) {
        StoreBlended8(colourAt, live, src01, src23);
        return;
    }
    const __m256i alpha = _mm256_set1_epi32(0xFF);
    const __m256i src = _mm256_packus_epi16(src01, src23);
    // Over by an alpha of 255 is the source to the bit (a copy of the picture laid back over it is opaque).
    if (whole && (how == FlatStore::Source || (how == FlatStore::Over && _mm256_testc_si256(src, alpha) != 0))) {
        // Nothing there is read: a group of the row's own.
        _mm256_storeu_si256(colourAt, _mm256_or_si256(src, alpha));
        return;
    }
    const __m256i old = _mm256_loadu_si256(colourAt);
    __m256i out = src;
    if (how == FlatStore::Add) {
        out = _mm256_adds_epu8(src, old);
    } else if (how == FlatStore::Over) {
        const __m256i zero = _mm256_setzero_si256();
        out = _mm256_packus_epi16(OverLanes8(src01, _mm256_unpacklo_epi8(old, zero)), OverLanes8(src23, _mm256_unpackhi_epi8(old, zero)));
    }
    out = _mm256_or_si256(out, alpha);
    _mm256_storeu_si256(colourAt, whole ? out : Select8(live, out, old));
}

s64 GxRasterizer::Impl::ConstantLanes8(size_t rowAt, s64 minX, s64 first, s64 last, f32 fy) {
    s64 k = first;
    const RowPlan& p = plan;
    u32* colours = efb->ColourData() + rowAt;
    u32* depths = efb->DepthData() + rowAt;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i half = _mm256_set1_epi16(128);
    // The source as EightLanes works it out at each pixel, once.
    __m256i ras01 = _mm256_broadcastsi128_si256(p.rasFixedV), ras23 = ras01;
    if (p.rasLive) {
        // The row's raster colour as EightLanes works it out at the first group: zero gradients along the
        // row times columns of 0 or more add zeros of one sign, so every lane of every group has its bits.
        const __m256 fx = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(static_cast<s32>(k)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
        const f32 wBase = p.base[0], wx = p.gx[0], wRow = p.gy[0] * fy;
        const bool unitW = wBase == 1.0f && wx == 0.0f && wRow == 0.0f;
        const __m256 w = unitW ? _mm256_set1_ps(1.0f)
                               : WLanes8(_mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(wBase), _mm256_mul_ps(_mm256_set1_ps(wx), fx)), _mm256_set1_ps(wRow)));
        __m256i r[4];
        for (u32 c = 0; c < 4; ++c) {
            const __m256 a = _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(p.cBase[c]), _mm256_mul_ps(_mm256_set1_ps(p.cx[c]), fx)),
                                           _mm256_set1_ps(p.gy[p.rk + c] * fy));
            r[c] = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(a, w), _mm256_set1_ps(0.5f)));
        }
        RasterPairs8(r, ras01, ras23);
    }
    const __m256i tex = _mm256_set1_epi32(static_cast<s32>(p.fixedTexel));
    __m256i src01 = _mm256_unpacklo_epi8(tex, zero), src23 = _mm256_unpackhi_epi8(tex, zero);
    switch (shortcut) {
        case Shortcut::Modulate:
            src01 = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(src01, _mm256_add_epi16(ras01, _mm256_srli_epi16(ras01, 7))), half), 8);
            src23 = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(src23, _mm256_add_epi16(ras23, _mm256_srli_epi16(ras23, 7))), half), 8);
            break;
        case Shortcut::Texel: break;
        default:
            src01 = ras01;
            src23 = ras23;
            break;
    }
    if (shortcutScaled) {
        const __m256i scale8 = ScaleFactors8();
        src01 = _mm256_min_epi16(_mm256_mullo_epi16(src01, scale8), _mm256_set1_epi16(255));
        src23 = _mm256_min_epi16(_mm256_mullo_epi16(src23, scale8), _mm256_set1_epi16(255));
    }
    // Every pixel's alpha (the low lane of each pixel's four) is the first's.
    const bool passes = AlphaPasses(static_cast<u16>(_mm256_extract_epi16(src01, 0)));
    __m256i column = _mm256_add_epi32(_mm256_set1_epi32(static_cast<s32>(k)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256 zNdc = _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(p.zb), _mm256_mul_ps(_mm256_set1_ps(p.zx), _mm256_cvtepi32_ps(column))),
                                      _mm256_set1_ps(p.zy * fy));
    const __m256i z = zTest ? DepthLanes8(zNdc) : zero;
    if (fogType != GX_FOG_NONE) {
        __m256i k01, k23;
        FogWeights8(zNdc, k01, k23);
        const __m256i fogColours = _mm256_broadcastsi128_si256(p.fogColours);
        src01 = FogLanes8(src01, fogColours, k01);
        src23 = FogLanes8(src23, fogColours, k23);
    }
    const u32 func = p.func;
    const size_t lastGroup = static_cast<size_t>(kEfbWidth) - 8;
    const __m256i end = _mm256_set1_epi32(static_cast<s32>(last + 1));
    // Kept in locals: the stores below may alias the rasterizer's own fields, which would be read again
    // at every group.
    const bool early = zBefore && zTest, late = zTest && !zBefore, update = zUpdate;
    const s64 from = minX - offX;
    u64 drawn = 0;
    // The loop once for each of the flat stores (the blends that need none of BlendLanes8's per-draw
    // choices), picked once for the row rather than at every group.
    const auto loop = [&](auto storeTag) __attribute__((target("avx2"), always_inline)) {
        constexpr FlatStore kStore = decltype(storeTag)::value;
        for (; k <= last; k += 8, column = _mm256_add_epi32(column, _mm256_set1_epi32(8))) {
            size_t x = static_cast<size_t>(from + k);
            __m256i live = _mm256_cmpgt_epi32(end, column);
            if (x > lastGroup) {
                // The row's last pixels: the group that ends with the frame buffer's row, the lanes before k
                // not live (every lane has the row's source and depth, wherever the group starts).
                const s32 back = static_cast<s32>(x - lastGroup);
                x = lastGroup;
                const __m256i groupColumn = _mm256_sub_epi32(column, _mm256_set1_epi32(back));
                live = _mm256_and_si256(_mm256_cmpgt_epi32(end, groupColumn), _mm256_cmpgt_epi32(groupColumn, _mm256_set1_epi32(static_cast<s32>(k - 1))));
            }
            auto* depthAt = reinterpret_cast<__m256i*>(depths + x);
            auto* colourAt = reinterpret_cast<__m256i*>(colours + x);
            if (early) {
                const __m256i old = _mm256_loadu_si256(depthAt);
                live = _mm256_and_si256(live, CompareLanes8(func, z, old));
                if (_mm256_testz_si256(live, live) != 0) continue;
                if (update) _mm256_storeu_si256(depthAt, Select8(live, z, old));
            }
            if (!passes) continue;
            if (late) {
                const __m256i old = _mm256_loadu_si256(depthAt);
                live = _mm256_and_si256(live, CompareLanes8(func, z, old));
                if (update) _mm256_storeu_si256(depthAt, Select8(live, z, old));
            }
            const int written = _mm256_movemask_ps(_mm256_castsi256_ps(live));
            if (written == 0) continue;
            StoreFlat8(kStore, colourAt, live, written == 0xFF, src01, src23);
            drawn += static_cast<u64>(__builtin_popcount(static_cast<u32>(written)));
        }
    };
    switch (FlatStoreFor()) {
        case FlatStore::Source: loop(std::integral_constant<FlatStore, FlatStore::Source>{}); break;
        case FlatStore::Over: loop(std::integral_constant<FlatStore, FlatStore::Over>{}); break;
        case FlatStore::Add: loop(std::integral_constant<FlatStore, FlatStore::Add>{}); break;
        default: loop(std::integral_constant<FlatStore, FlatStore::General>{}); break;
    }
    pixels += drawn;
    return k;
}

// A flat image's lerped channels through the raster colour's rounding multiply (`ras`, 128 times each
// weight, at most 32767) and the scale (1, 2 or 4 a lane), then the minimum at 255 where the store reads
// the channels (kClamp): a store of the channels packed to bytes takes that minimum in the packing, whose
// saturation of the scaled 0-1020 is the same.
template <bool kModulate, bool kScaled, bool kClamp>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i FlatFinish8(__m256i x, __m256i ras, __m256i scale, __m256i top) {
    if constexpr (kModulate) x = _mm256_mulhrs_epi16(x, ras);
    if constexpr (kScaled) x = _mm256_mullo_epi16(x, scale);
    if constexpr (kScaled && kClamp) x = _mm256_min_epi16(x, top);
    return x;
}

// The stores that pack a group's channels to bytes and write alpha as 255 (replacing, adding) read
// neither the source's alpha nor any channel past 255. Such a group is worked out in pixel order, four
// pixels' channels a register zero-extended straight from their bytes, packed and put back in order
// (one permute in place of the unpacking), and scaled on its bytes: each saturating doubling of a byte
// is min(2x, 255), so `kDoublings` of them give min(x 2^n, 255), what the packing of the scaled channels
// gives. Alpha's own scale goes where the store puts 255.
template <u32 kDoublings>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i ScaleBytes8(__m256i bytes) {
    if constexpr (kDoublings >= 1) bytes = _mm256_adds_epu8(bytes, bytes);
    if constexpr (kDoublings >= 2) bytes = _mm256_adds_epu8(bytes, bytes);
    return bytes;
}
template <u32 kDoublings>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i FlatBytesFinish8(__m256i x03, __m256i x47) {
    return ScaleBytes8<kDoublings>(_mm256_permute4x64_epi64(_mm256_packus_epi16(x03, x47), _MM_SHUFFLE(3, 1, 2, 0)));
}

// Four pixels' channels (pixels 4n to 4n + 3 of a group at `at`) in 16-bit lanes, in pixel order.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i PixelChannels4(const u32* at) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
}

// The colour scale's doublings (its factor 1, 2 or 4 in each colour lane of ScaleFactors8's).
[[gnu::target("avx2")]] inline u32 ColourDoublings(const __m256i& scale8) {
    const s32 c = _mm256_extract_epi16(scale8, 1);
    return c >= 4 ? 2u : c >= 2 ? 1u : 0u;
}

// loop(store, doublings) with both as constants: the stores of bytes (Source, Add) by the colour scale's
// `doublings`, the others, which scale their channels themselves, with none.
template <typename Loop>
[[gnu::target("avx2"), gnu::always_inline]] inline auto ByFlatStore(GxRasterizer::Impl::FlatStore store, u32 doublings, const Loop& loop) {
    using FlatStore = GxRasterizer::Impl::FlatStore;
    using None = std::integral_constant<u32, 0>;
    const auto bytes = [&](auto storeTag) __attribute__((target("avx2"), always_inline)) {
        if (doublings == 0) return loop(storeTag, None{});
        if (doublings == 1) return loop(storeTag, std::integral_constant<u32, 1>{});
        return loop(storeTag, std::integral_constant<u32, 2>{});
    };
    switch (store) {
        case FlatStore::Source: return bytes(std::integral_constant<FlatStore, FlatStore::Source>{});
        case FlatStore::Over: return loop(std::integral_constant<FlatStore, FlatStore::Over>{}, None{});
        case FlatStore::Add: return bytes(std::integral_constant<FlatStore, FlatStore::Add>{});
        default: return loop(std::integral_constant<FlatStore, FlatStore::General>{}, None{});
    }
}

// StoreFlat8 of a group's bytes for the stores FlatBytesFinish8 serves (Source, Add).
[[gnu::target("avx2"), gnu::always_inline]] inline void StoreFlatBytes8(bool add, __m256i* colourAt, __m256i live, bool whole, __m256i src) {
    const __m256i alpha = _mm256_set1_epi32(0xFF);
    if (whole && !add) {
        _mm256_storeu_si256(colourAt, _mm256_or_si256(src, alpha));
        return;
    }
    const __m256i old = _mm256_loadu_si256(colourAt);
    const __m256i out = _mm256_or_si256(add ? _mm256_adds_epu8(src, old) : src, alpha);
    _mm256_storeu_si256(colourAt, whole ? out : Select8(live, out, old));
}

template <bool kModulate, bool kScaled, bool kDepth>
u64 GxRasterizer::Impl::KnownRowGroups8(u32* colours, u32* depths, const u32* above, const u32* below, size_t groups, u32 tail,
                                        const __m256i& wvLow, const __m256i& wvHigh, const __m256i& rasWeight, const __m256i& scale8,
                                        FlatStore store, const __m256i& z) const {
    // One rounding multiply a product: the lerp's (a x (256 - w) + b x w + 128) / 256 is a plus
    // (b - a) x 128w / 32768 rounded, the raster colour's (x r + 128) / 256 is x x 128r / 32768 rounded,
    // each weight's 128 x 256 taken as 32767, which moves no channel of 0-255 and no difference of two.
    // In locals: the stores below may alias what the references name, which would be read again at every
    // group.
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(255), most = _mm256_set1_epi16(32767);
    const __m256i weightLow = _mm256_min_epu16(_mm256_slli_epi16(wvLow, 7), most);
    const __m256i weightHigh = _mm256_min_epu16(_mm256_slli_epi16(wvHigh, 7), most);
    const __m256i ras = _mm256_min_epu16(_mm256_slli_epi16(rasWeight, 7), most);
    const __m256i scale = scale8;
    const __m256i all = _mm256_set1_epi32(-1), alphaByte = _mm256_set1_epi32(0xFF);
    const __m256i zRow = z;
    const u32 func = plan.func;
    const bool update = zUpdate;
    // The lerp's weights for pixels 0-3 and 4-7, as FlatBytesFinish8's stores take the group.
    const __m256i weight03 = _mm256_permute2x128_si256(weightLow, weightHigh, 0x20);
    const __m256i weight47 = _mm256_permute2x128_si256(weightLow, weightHigh, 0x31);
    // The loop once for each way of storing (and, for the stores of bytes, each colour scale), picked
    // once for the run rather than at every group.
    const auto loop = [&](auto storeTag, auto doublingsTag) __attribute__((target("avx2"), always_inline)) {
        constexpr FlatStore kStore = decltype(storeTag)::value;
        constexpr u32 kDoublings = decltype(doublingsTag)::value;
        // The group at column x, `live` its lanes of the span (every one but in the tail); the pixels written.
        const auto group = [&](size_t x, __m256i live, auto wholeTag) __attribute__((target("avx2"), always_inline)) -> u64 {
            constexpr bool kWhole = decltype(wholeTag)::value;
            if constexpr (kDepth) {
                auto* depthAt = reinterpret_cast<__m256i*>(depths + x);
                const __m256i old = _mm256_loadu_si256(depthAt);
                live = kWhole ? CompareLanes8(func, zRow, old) : _mm256_and_si256(live, CompareLanes8(func, zRow, old));
                if (_mm256_testz_si256(live, live) != 0) return 0;
                if (update) _mm256_storeu_si256(depthAt, Select8(live, zRow, old));
            }
            const u32 written = kDepth || !kWhole ? static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(live))) : 0xFFu;
            auto* colourAt = reinterpret_cast<__m256i*>(colours + x);
            if constexpr (kStore == FlatStore::Source || kStore == FlatStore::Add) {
                const __m256i a03 = PixelChannels4(above + x), a47 = PixelChannels4(above + x + 4);
                __m256i x03 = _mm256_add_epi16(a03, _mm256_mulhrs_epi16(_mm256_sub_epi16(PixelChannels4(below + x), a03), weight03));
                __m256i x47 = _mm256_add_epi16(a47, _mm256_mulhrs_epi16(_mm256_sub_epi16(PixelChannels4(below + x + 4), a47), weight47));
                if constexpr (kModulate) {
                    // The raster colour's weights are the same at every pixel, in any pixel order.
                    x03 = _mm256_mulhrs_epi16(x03, ras);
                    x47 = _mm256_mulhrs_epi16(x47, ras);
                }
                StoreFlatBytes8(kStore == FlatStore::Add, colourAt, live, written == 0xFFu, FlatBytesFinish8<kDoublings>(x03, x47));
                return static_cast<u64>(__builtin_popcount(written));
            }
            // As SampleKeptRowChannels where both rows are known, then the loop's raster colour and scale.
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + x));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + x));
            if constexpr (kStore == FlatStore::Over) {
                // Both rows' alphas zero leave every source alpha zero (lerped, times the raster colour and
                // scaled), and Over by zero is the pixel to the bit where its alpha is already the 255 Over
                // writes (not so after a change of pixel format, which keeps the bytes): a transparent
                // margin, most of a floor shadow's map, costs only this look.
                if (_mm256_testz_si256(_mm256_or_si256(a, b), alphaByte) != 0 &&
                    _mm256_testc_si256(_mm256_loadu_si256(colourAt), alphaByte) != 0) {
                    return static_cast<u64>(__builtin_popcount(written));
                }
            }
            // Over and the general store read the channels: clamped at 255.
            const __m256i a01 = _mm256_unpacklo_epi8(a, zero), a23 = _mm256_unpackhi_epi8(a, zero);
            const __m256i src01 = FlatFinish8<kModulate, kScaled, true>(
                _mm256_add_epi16(a01, _mm256_mulhrs_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(b, zero), a01), weightLow)), ras, scale, top);
            const __m256i src23 = FlatFinish8<kModulate, kScaled, true>(
                _mm256_add_epi16(a23, _mm256_mulhrs_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(b, zero), a23), weightHigh)), ras, scale, top);
            StoreFlat8(kStore, colourAt, live, written == 0xFFu, src01, src23);
            return static_cast<u64>(__builtin_popcount(written));
        };
        u64 drawn = 0;
        // By the group's first column, one count for every address.
        for (size_t x = 0, end = 8 * groups; x != end; x += 8) drawn += group(x, all, std::true_type{});
        if (tail != 0) {
            // The tail's first `tail` lanes live: the span's last pixels, fewer than a group.
            const __m256i tailLive = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<s32>(tail)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
            drawn += group(8 * groups, tailLive, std::false_type{});
        }
        return drawn;
    };
    return ByFlatStore(store, kScaled ? ColourDoublings(scale) : 0, loop);
}

template <bool kModulate, bool kScaled, bool kDepth>
u64 GxRasterizer::Impl::FusedRowGroups8(u32* colours, u32* depths, const FusedRows& row, const __m256i& wvLow, const __m256i& wvHigh,
                                        const __m256i& rasWeight, const __m256i& scale8, const __m256i& z) const {
    // KnownRowGroups8's weights and per-draw choices, in locals for the same reason.
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(255), most = _mm256_set1_epi16(32767);
    const __m256i weightLow = _mm256_min_epu16(_mm256_slli_epi16(wvLow, 7), most);
    const __m256i weightHigh = _mm256_min_epu16(_mm256_slli_epi16(wvHigh, 7), most);
    const __m256i ras = _mm256_min_epu16(_mm256_slli_epi16(rasWeight, 7), most);
    const __m256i scale = scale8;
    const __m256i alphaByte = _mm256_set1_epi32(0xFF);
    const __m256i zRow = z;
    const u32 func = plan.func;
    const bool update = zUpdate;
    const GxSampler::PlainLevel& level = plan.plain;
    const __m128i rowShift = _mm_cvtsi32_si128(static_cast<s32>(level.rowShift));
    const FusedRows r = row;
    const bool oneRow = r.rows[0] == r.rows[1];
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i firstLive = _mm256_cmpgt_epi32(lanes, _mm256_set1_epi32(static_cast<s32>(r.fromLane) - 1));
    const __m256i lastLive = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<s32>(r.toLane - 8 * (r.groups - 1))), lanes);
    const auto loop = [&](auto storeTag) __attribute__((target("avx2"), always_inline)) {
        constexpr FlatStore kStore = decltype(storeTag)::value;
        constexpr bool kClamp = kStore == FlatStore::Over || kStore == FlatStore::General;
        u64 drawn = 0;
        for (size_t g = 0; g < r.groups; ++g) {
            __m256i live = _mm256_set1_epi32(-1);
            if (g == 0) live = firstLive;
            if (g + 1 == r.groups) live = _mm256_and_si256(live, lastLive);
            if constexpr (kDepth) {
                auto* depthAt = reinterpret_cast<__m256i*>(depths + 8 * g);
                const __m256i old = _mm256_loadu_si256(depthAt);
                live = _mm256_and_si256(live, CompareLanes8(func, zRow, old));
                if (_mm256_testz_si256(live, live) != 0) continue;
                if (update) _mm256_storeu_si256(depthAt, Select8(live, zRow, old));
            }
            const u32 written = static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(live)));
            const Lanes8::LerpedRows::GroupTaps& taps = r.taps[g];
            auto* colourAt = reinterpret_cast<__m256i*>(colours + 8 * g);
            if constexpr (kStore == FlatStore::Over) {
                // As KnownRowGroups8 passes over a transparent group, looked for in the texels themselves.
                if (Lanes8::GroupTexelsClear(r.texels[0], r.room[0], taps) && (oneRow || Lanes8::GroupTexelsClear(r.texels[1], r.room[1], taps)) &&
                    _mm256_testc_si256(_mm256_loadu_si256(colourAt), alphaByte) != 0) {
                    drawn += static_cast<u64>(__builtin_popcount(written));
                    continue;
                }
            }
            const __m256i a = Lanes8::LerpedGroupBytes(level, r.texels[0], r.room[0], r.rows[0], taps, rowShift);
            const __m256i b = oneRow ? a : Lanes8::LerpedGroupBytes(level, r.texels[1], r.room[1], r.rows[1], taps, rowShift);
            const __m256i a01 = _mm256_unpacklo_epi8(a, zero), a23 = _mm256_unpackhi_epi8(a, zero);
            const __m256i src01 = FlatFinish8<kModulate, kScaled, kClamp>(
                _mm256_add_epi16(a01, _mm256_mulhrs_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(b, zero), a01), weightLow)), ras, scale, top);
            const __m256i src23 = FlatFinish8<kModulate, kScaled, kClamp>(
                _mm256_add_epi16(a23, _mm256_mulhrs_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(b, zero), a23), weightHigh)), ras, scale, top);
            StoreFlat8(kStore, colourAt, live, written == 0xFFu, src01, src23);
            drawn += static_cast<u64>(__builtin_popcount(written));
        }
        return drawn;
    };
    return loop(std::integral_constant<FlatStore, FlatStore::Over>{});
}

template <bool kModulate, bool kScaled>
void GxRasterizer::Impl::ImageRowGroups8(u32* colours, const u32* texels, size_t groups, const __m256i& rasWeight, const __m256i& scale8,
                                         FlatStore store) const {
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(255);
    const __m256i all = _mm256_set1_epi32(-1);
    // The raster colour's (x r + 128) / 256 in one rounding multiply, as KnownRowGroups8 takes it. In
    // locals: the stores below may alias what the references name.
    const __m256i ras = _mm256_min_epu16(_mm256_slli_epi16(rasWeight, 7), _mm256_set1_epi16(32767)), scale = scale8;
    // The loop once for each way of storing (and, for the stores of bytes, each colour scale), picked
    // once for the run rather than at every group.
    const auto loop = [&](auto storeTag, auto doublingsTag) __attribute__((target("avx2"), always_inline)) {
        constexpr FlatStore kStore = decltype(storeTag)::value;
        constexpr u32 kDoublings = decltype(doublingsTag)::value;
        if constexpr (kStore == FlatStore::Source || kStore == FlatStore::Add) {
            // As KnownRowGroups8 takes these stores: in pixel order, scaled on the bytes; the texels as
            // they are where nothing multiplies them.
            for (size_t x = 0, end = 8 * groups; x != end; x += 8) {
                __m256i src;
                if constexpr (kModulate) {
                    src = FlatBytesFinish8<kDoublings>(_mm256_mulhrs_epi16(PixelChannels4(texels + x), ras),
                                                       _mm256_mulhrs_epi16(PixelChannels4(texels + x + 4), ras));
                } else {
                    src = ScaleBytes8<kDoublings>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + x)));
                }
                StoreFlatBytes8(kStore == FlatStore::Add, reinterpret_cast<__m256i*>(colours + x), all, true, src);
            }
        } else {
            for (size_t g = 0; g < groups; ++g) {
                const __m256i tex = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + 8 * g));
                const __m256i src01 = FlatFinish8<kModulate, kScaled, true>(_mm256_unpacklo_epi8(tex, zero), ras, scale, top);
                const __m256i src23 = FlatFinish8<kModulate, kScaled, true>(_mm256_unpackhi_epi8(tex, zero), ras, scale, top);
                StoreFlat8(kStore, reinterpret_cast<__m256i*>(colours + 8 * g), all, true, src01, src23);
            }
        }
    };
    return ByFlatStore(store, kScaled ? ColourDoublings(scale) : 0, loop);
}

namespace {
// A one-stage shortcut's result for a group's channels widened to 16 bits: with `modulate` the texel
// times the raster colour (its channels as weights to 256), then with `scaled` its scale and clamp.
[[gnu::target("avx2"), gnu::always_inline]] inline void ProductScaled8(bool modulate, __m256i rasWeight, bool scaled, __m256i scale8, __m256i& src01,
                                                                      __m256i& src23) {
    if (modulate) {
        const __m256i half = _mm256_set1_epi16(128);
        src01 = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(src01, rasWeight), half), 8);
        src23 = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(src23, rasWeight), half), 8);
    }
    if (scaled) {
        src01 = _mm256_min_epi16(_mm256_mullo_epi16(src01, scale8), _mm256_set1_epi16(255));
        src23 = _mm256_min_epi16(_mm256_mullo_epi16(src23, scale8), _mm256_set1_epi16(255));
    }
}
}  // namespace

s64 GxRasterizer::Impl::ImageLanes8(size_t rowAt, s64 minX, s64 first, s64 last, const u32* rowTexels) {
    // An image drawn 1:1 (a copy of the picture laid back over it) with one raster colour and no depth,
    // alpha test or fog: EightLanes' loop with only the steps such a row takes, none of its set-up.
    s64 k = first;
    u32* colours = efb->ColourData() + rowAt;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i rasFixed = _mm256_broadcastsi128_si256(plan.rasFixedV);
    const __m256i scale8 = ScaleFactors8();
    const size_t lastGroup = static_cast<size_t>(kEfbWidth) - 8;
    const __m256i end = _mm256_set1_epi32(static_cast<s32>(last + 1));
    __m256i column = _mm256_add_epi32(_mm256_set1_epi32(static_cast<s32>(k)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const bool modulate = shortcut == Shortcut::Modulate;
    const __m256i rasWeight = _mm256_add_epi16(rasFixed, _mm256_srli_epi16(rasFixed, 7));
    const FlatStore store = FlatStoreFor();
    const bool scaled = shortcutScaled;  // locals: the stores below may alias the rasterizer's fields
    u64 drawn = 0;
    // The row's whole groups first, then its last pixels in the loop below.
    const size_t x0 = static_cast<size_t>(minX + k - offX);
    if (x0 <= lastGroup && k + 7 <= last) {
        const size_t groups = std::min(static_cast<size_t>(last - k + 1) / 8, (lastGroup - x0) / 8 + 1);
        const u32* texels = rowTexels + (k - first);
        if (modulate && scaled) ImageRowGroups8<true, true>(colours + x0, texels, groups, rasWeight, scale8, store);
        if (modulate && !scaled) ImageRowGroups8<true, false>(colours + x0, texels, groups, rasWeight, scale8, store);
        if (!modulate && scaled) ImageRowGroups8<false, true>(colours + x0, texels, groups, rasWeight, scale8, store);
        if (!modulate && !scaled) ImageRowGroups8<false, false>(colours + x0, texels, groups, rasWeight, scale8, store);
        drawn += 8 * groups;
        k += static_cast<s64>(8 * groups);
        column = _mm256_add_epi32(column, _mm256_set1_epi32(static_cast<s32>(8 * groups)));
    }
    for (; k <= last; k += 8, column = _mm256_add_epi32(column, _mm256_set1_epi32(8))) {
        size_t x = static_cast<size_t>(minX + k - offX);
        // The row's last pixels take the group that ends with the frame buffer's row, the lanes before
        // k not live (as the glow loop of EightLanes).
        const s32 back = x > lastGroup ? static_cast<s32>(x - lastGroup) : 0;
        x -= static_cast<size_t>(back);
        const __m256i groupColumn = _mm256_sub_epi32(column, _mm256_set1_epi32(back));
        const __m256i live = _mm256_and_si256(_mm256_cmpgt_epi32(end, groupColumn),
                                              _mm256_cmpgt_epi32(groupColumn, _mm256_set1_epi32(static_cast<s32>(k - 1))));
        const bool whole = k + 7 <= last && back == 0;
        __m256i tex;
        if (whole) {
            tex = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rowTexels + (k - first)));
        } else {
            alignas(32) u32 texels[8] = {};
            for (s64 i = k; i <= last; ++i) texels[i - k + back] = rowTexels[i - first];
            tex = _mm256_load_si256(reinterpret_cast<const __m256i*>(texels));
        }
        __m256i src01 = _mm256_unpacklo_epi8(tex, zero), src23 = _mm256_unpackhi_epi8(tex, zero);
        ProductScaled8(modulate, rasWeight, scaled, scale8, src01, src23);
        StoreFlat8(store, reinterpret_cast<__m256i*>(colours + x), live, whole, src01, src23);
        drawn += whole ? 8u : static_cast<u64>(__builtin_popcount(static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(live)))));
    }
    pixels += drawn;
    return k;
}

namespace {

// q where it is neither zero nor infinite nor NaN, else one: the divide by it then leaves the coordinate.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 UsableQ(__m256 q) {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 usable = _mm256_and_ps(_mm256_cmp_ps(q, _mm256_setzero_ps(), _CMP_NEQ_UQ),
                                        _mm256_cmp_ps(_mm256_and_ps(q, magnitude), _mm256_set1_ps(std::numeric_limits<f32>::infinity()), _CMP_LT_OS));
    return _mm256_blendv_ps(_mm256_set1_ps(1.0f), q, usable);
}

// FlatImageRow8's v (in texels) from its row's t and q (each base + gradient x column + the row's term)
// and w; q is taken as one where it is zero or not finite, and not at all with `unitQ`.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 FlatV(__m256 at, __m256 qAt, __m256 w, __m256 th, bool unitQ) {
    if (unitQ) return _mm256_mul_ps(at, th);
    const __m256 q = UsableQ(_mm256_mul_ps(qAt, w));
    return _mm256_mul_ps(_mm256_div_ps(_mm256_mul_ps(at, w), q), th);
}

}  // namespace

inline __m256 GxRasterizer::Impl::FlatRowV(s64 first, f32 fy, f32 tBase) const {
    // The planes as FlatImageRow8 adds them, from the same terms.
    const RowPlan& p = plan;
    const f32 wBase = p.base[0], wx = p.gx[0], wRow = p.gy[0] * fy;
    const f32 tRow1 = p.gy[p.tk + 1] * fy, tRow2 = p.gy[p.tk + 2] * fy;
    const bool unitW = wBase == 1.0f && wx == 0.0f && wRow == 0.0f;
    const bool unitQ = unitW && p.tBase[2] == 1.0f && p.tx[2] == 0.0f && tRow2 == 0.0f;
    const __m256 firstFx = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(static_cast<s32>(first)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    const __m256 at = _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(tBase), _mm256_mul_ps(_mm256_set1_ps(p.tx[1]), firstFx)), _mm256_set1_ps(tRow1));
    const __m256 qAt = _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(p.tBase[2]), _mm256_mul_ps(_mm256_set1_ps(p.tx[2]), firstFx)), _mm256_set1_ps(tRow2));
    const __m256 w = unitW ? _mm256_set1_ps(1.0f)
                           : WLanes8(_mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(wBase), _mm256_mul_ps(_mm256_set1_ps(wx), firstFx)),
                                                   _mm256_set1_ps(wRow)));
    return FlatV(at, qAt, w, _mm256_set1_ps(p.th), unitQ);
}

bool GxRasterizer::Impl::FlatColumnsInside(s64 width) const {
    // u as FlatImageRow8's groups work it out, at the first and the last columns they may reach. Its terms
    // along the rows are zeros (FlatImageRows), and each step of it grows or falls with the column, so the
    // columns between lie between.
    const RowPlan& p = plan;
    const bool unitW = p.base[0] == 1.0f && p.gx[0] == 0.0f && p.gy[0] == 0.0f;
    const bool unitQ = unitW && p.tBase[2] == 1.0f && p.tx[2] == 0.0f && p.gy[p.tk + 2] == 0.0f;
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 ramp = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    __m256 w = one, q = one;
    if (!unitQ) {
        w = unitW ? one : WLanes8(_mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(p.base[0]), _mm256_mul_ps(_mm256_set1_ps(p.gx[0]), ramp)), _mm256_setzero_ps()));
        q = UsableQ(_mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(p.tBase[2]), _mm256_mul_ps(_mm256_set1_ps(p.tx[2]), ramp)), _mm256_setzero_ps()), w));
    }
    for (const s64 from : {s64{0}, width}) {
        const __m256 fx = _mm256_add_ps(_mm256_set1_ps(static_cast<f32>(from)), ramp);
        const __m256 as = _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(p.tBase[0]), _mm256_mul_ps(_mm256_set1_ps(p.tx[0]), fx)), _mm256_setzero_ps());
        const __m256 u = unitQ ? _mm256_mul_ps(as, _mm256_set1_ps(p.tw)) : _mm256_mul_ps(_mm256_div_ps(_mm256_mul_ps(as, w), q), _mm256_set1_ps(p.tw));
        if (_mm256_movemask_ps(_mm256_cmp_ps(_mm256_and_ps(u, magnitude), _mm256_set1_ps(p.plain.limitU), _CMP_LE_OS)) != 0xFF) return false;
    }
    return true;
}

namespace {
// Eight texels of one level at (u, v) in texels, by the sampler's general path: where a row loop's own
// sampling does not take the group.
[[gnu::target("avx2")]] __m256i SampleOneLevelAt8(const GxSampler& sampler, __m256 u, __m256 v) {
    alignas(32) f32 us[8], vs[8];
    alignas(32) u32 texels[8];
    _mm256_store_ps(us, u);
    _mm256_store_ps(vs, v);
    sampler.SampleOneLevelAt4(us, vs, texels);
    sampler.SampleOneLevelAt4(us + 4, vs + 4, texels + 4);
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(texels));
}

// The group of eight pixels from row column `k` (frame-buffer column `x`), `column` their columns: past the
// last whole group of the frame buffer's row, the group that ends with that row, its lanes before k not
// live. Moves `x` to the group's first column, gives its lanes' columns and returns those live (before
// `end` too).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i RowEndGroup(size_t& x, s64 k, __m256i column, __m256i end, __m256i& groupColumn) {
    constexpr size_t lastGroup = static_cast<size_t>(kEfbWidth) - 8;
    groupColumn = column;
    if (x <= lastGroup) return _mm256_cmpgt_epi32(end, column);
    groupColumn = _mm256_sub_epi32(column, _mm256_set1_epi32(static_cast<s32>(x - lastGroup)));
    x = lastGroup;
    return _mm256_and_si256(_mm256_cmpgt_epi32(end, groupColumn), _mm256_cmpgt_epi32(groupColumn, _mm256_set1_epi32(static_cast<s32>(k - 1))));
}
}  // namespace

s64 GxRasterizer::Impl::FlatImageRow8(size_t rowAt, s64 minX, s64 first, s64 last, f32 fy) {
    s64 k = first;
    const RowPlan& p = plan;
    const StageSetup& st = stages[0];
    u32* colours = efb->ColourData() + rowAt;
    u32* depths = efb->DepthData() + rowAt;
    // The planes as EightLanes adds them: base + gradient x column + the row's term; only those such a
    // row reads, each as EightLanes works it out.
    const f32 wBase = p.base[0], wx = p.gx[0], wRow = p.gy[0] * fy;
    f32 tRow[3];
    for (u32 c = 0; c < 3; ++c) tRow[c] = p.gy[p.tk + c] * fy;
    __m256 tBase[3], tx[3], tRowV[3];
    for (u32 c = 0; c < 3; ++c) {
        tBase[c] = _mm256_set1_ps(p.tBase[c]);
        tx[c] = _mm256_set1_ps(p.tx[c]);
        tRowV[c] = _mm256_set1_ps(tRow[c]);
    }
    const __m256 tw = _mm256_set1_ps(p.tw);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256i zero = _mm256_setzero_si256();
    FlatRowsKept& kept = flatRowsKept;
    if (kept.serial != planSerial) {
        kept.serial = planSerial;
        kept.lastFy = -2.0f;
        kept.store = FlatStoreFor();
        const __m256i rasFixed = _mm256_broadcastsi128_si256(p.rasFixedV);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(kept.rasWeight), _mm256_add_epi16(rasFixed, _mm256_srli_epi16(rasFixed, 7)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(kept.scale), ScaleFactors8());
        static constexpr KnownRows kKnown[2][2][2] = {
            {{&Impl::KnownRowGroups8<false, false, false>, &Impl::KnownRowGroups8<false, false, true>},
             {&Impl::KnownRowGroups8<false, true, false>, &Impl::KnownRowGroups8<false, true, true>}},
            {{&Impl::KnownRowGroups8<true, false, false>, &Impl::KnownRowGroups8<true, false, true>},
             {&Impl::KnownRowGroups8<true, true, false>, &Impl::KnownRowGroups8<true, true, true>}}};
        kept.known = kKnown[shortcut == Shortcut::Modulate ? 1 : 0][shortcutScaled ? 1 : 0][zTest ? 1 : 0];
        kept.unitW = p.base[0] == 1.0f && p.gx[0] == 0.0f && p.gy[0] == 0.0f;
        kept.unitQ = kept.unitW && p.tBase[2] == 1.0f && p.tx[2] == 0.0f && p.gy[p.tk + 2] == 0.0f;
    }
    const __m256i scale8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kept.scale));
    const bool unitW = kept.unitW, unitQ = kept.unitQ;
    const size_t lastGroup = static_cast<size_t>(kEfbWidth) - 8;
    const __m256i end = _mm256_set1_epi32(static_cast<s32>(last + 1));
    __m256i column = _mm256_add_epi32(_mm256_set1_epi32(static_cast<s32>(k)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256 firstFx = _mm256_cvtepi32_ps(column);
    // Depth and w flat along the row (FlatImageRows).
    const __m256i rowZ = zTest ? DepthLanes8(_mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(p.zb), _mm256_mul_ps(_mm256_set1_ps(p.zx), firstFx)),
                                                         _mm256_set1_ps(p.zy * fy)))
                               : zero;
    const __m256 rowW = unitW ? one
                              : WLanes8(_mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(wBase), _mm256_mul_ps(_mm256_set1_ps(wx), firstFx)),
                                                      _mm256_set1_ps(wRow)));
    Lanes8::KeptRow keptRow;
    {
        // v as the loop works it out at the first group (FlatRowV's).
        const __m256 at = _mm256_add_ps(_mm256_add_ps(tBase[1], _mm256_mul_ps(tx[1], firstFx)), tRowV[1]);
        const __m256 qAt = _mm256_add_ps(_mm256_add_ps(tBase[2], _mm256_mul_ps(tx[2], firstFx)), tRowV[2]);
        const __m256 v = FlatV(at, qAt, unitW ? one : rowW, _mm256_set1_ps(p.th), unitQ);
        // Outside the level's limits (nothing kept, nothing changed): EightLanes' own loop.
        if (!Lanes8::BeginKeptRow(p.plain, lerpedRows, v, keptRow)) return -1;
    }
    {
        // EightLanes' loop with only the steps such a row takes. q, like w, is the same at every group. With
        // no alpha test to hold a pixel back, testing depth before the texels or after them writes the same.
        const bool depth = zTest;
        const bool modulate = shortcut == Shortcut::Modulate;
        const __m256i rasWeight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kept.rasWeight));
        const FlatStore store = kept.store;
        const __m256 w = unitW ? one : rowW;
        __m256 q = one;
        if (!unitQ) {
            q = UsableQ(_mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(tBase[2], _mm256_mul_ps(tx[2], firstFx)), tRowV[2]), w));
        }
        // Kept in locals: the stores below may alias the rasterizer's own fields, which would be read again
        // at every group.
        const bool scaled = shortcutScaled;
        u64 drawn = 0;
        // A texel row this row reads first: its lerps at the row's whole groups before the row's pixels, as
        // SampleKeptRowChannels works them out, with each column's taps placed once for the triangle (u
        // depends on the column alone); the row's groups then all read kept lerps. The fill stops at a
        // group whose u lies outside the level's limits, which the loop below samples one by one.
        // The groups from k on whose lerps are all known after the fill (where it went through): the row's
        // first run of known groups, without looking for it.
        bool filled = true;
        size_t filledGroups = 0;
        u32 filledTail = 0;
        const size_t xFirst = static_cast<size_t>(minX + k - offX), xLast = static_cast<size_t>(minX + last - offX);
        // The taps of the group of frame-buffer columns from x (a multiple of eight), kept for the triangle
        // (u depends on the column alone), u as the loop below works it out there; false where u lies outside
        // the level's limits.
        const auto placeTaps = [&](Lanes8::LerpedRows::GroupTaps& taps, size_t x, u32 generation) __attribute__((target("avx2"), always_inline)) {
            const __m256i at = _mm256_add_epi32(column, _mm256_set1_epi32(static_cast<s32>(x) - static_cast<s32>(xFirst)));
            const __m256 as = _mm256_add_ps(_mm256_add_ps(tBase[0], _mm256_mul_ps(tx[0], _mm256_cvtepi32_ps(at))), tRowV[0]);
            const __m256 u = unitQ ? _mm256_mul_ps(as, tw) : _mm256_mul_ps(_mm256_div_ps(_mm256_mul_ps(as, w), q), tw);
            if (!Lanes8::InsideU(p.plain, u)) return false;
            __m256i wu;
            const __m256i cut = Lanes8::LinearPlace(u, wu);
            Lanes8::KeepGroupTaps(taps, generation, Lanes8::Wrap(cut, p.plain.maskS, p.plain.width),
                                  Lanes8::Wrap(_mm256_add_epi32(cut, _mm256_set1_epi32(1)), p.plain.maskS, p.plain.width), wu);
            return true;
        };
        // A row two texel rows or more from the one before reads texel rows no neighbour reads: keeping
        // their lerps would only store them and read them back once (a floor shadow squeezed down its rows).
        const size_t fusedFrom = xFirst & ~size_t{7}, fusedTo = (xLast + 8) & ~size_t{7};
        const f32 rowV = _mm256_cvtss_f32(keptRow.v);
        const bool apart = kept.lastFy + 1.0f == fy && std::fabs(rowV - kept.lastV) >= 2.0f;
        kept.lastFy = fy;
        kept.lastV = rowV;
        // Nor where its slots hold lerps already (rows of a map repeated every two texel rows). Only blended
        // over by alpha, where a transparent group is found from its texels: a copy squeezed to half its
        // size and stored as it is measured dearer this way.
        if (apart && store == FlatStore::Over && k <= last && fusedTo <= Lanes8::LerpedRows::kColumns && keptRow.top != keptRow.bottom &&
            lerpedRows.knownTo[keptRow.above] == 0 && lerpedRows.knownTo[keptRow.below] == 0) {
            // The taps of every group the row reaches, as the fill below keeps them.
            const u32 generation = lerpedRows.generation;
            bool inside = true;
            for (size_t x = fusedFrom; x < fusedTo && inside; x += 8) {
                Lanes8::LerpedRows::GroupTaps& taps = lerpedRows.groupTaps[x / 8];
                if (taps.generation != generation) inside = placeTaps(taps, x, generation);
            }
            if (inside) {
                FusedRows row;
                row.texels[0] = Lanes8::TexelRowStart(p.plain, keptRow.top, row.room[0]);
                row.texels[1] = Lanes8::TexelRowStart(p.plain, keptRow.bottom, row.room[1]);
                row.rows[0] = keptRow.top;
                row.rows[1] = keptRow.bottom;
                row.taps = lerpedRows.groupTaps + fusedFrom / 8;
                row.groups = (fusedTo - fusedFrom) / 8;
                row.fromLane = xFirst - fusedFrom;
                row.toLane = xLast + 1 - fusedFrom;
                using Fused = u64 (Impl::*)(u32*, u32*, const FusedRows&, const __m256i&, const __m256i&, const __m256i&, const __m256i&,
                                            const __m256i&) const;
                static constexpr Fused kFused[2][2][2] = {
                    {{&Impl::FusedRowGroups8<false, false, false>, &Impl::FusedRowGroups8<false, false, true>},
                     {&Impl::FusedRowGroups8<false, true, false>, &Impl::FusedRowGroups8<false, true, true>}},
                    {{&Impl::FusedRowGroups8<true, false, false>, &Impl::FusedRowGroups8<true, false, true>},
                     {&Impl::FusedRowGroups8<true, true, false>, &Impl::FusedRowGroups8<true, true, true>}}};
                drawn += (this->*kFused[modulate ? 1 : 0][scaled ? 1 : 0][depth ? 1 : 0])(colours + fusedFrom, depths + fusedFrom, row, keptRow.wvLow,
                                                                                         keptRow.wvHigh, rasWeight, scale8, rowZ);
                pixels += drawn;
                return last + 1;
            }
        }
        {
            const size_t x0 = static_cast<size_t>(minX + k - offX);
            size_t groups = x0 > lastGroup || k > last ? 0 : std::min(static_cast<size_t>(last - k + 1) / 8, (lastGroup - x0) / 8 + 1);
            groups = x0 >= Lanes8::LerpedRows::kColumns ? 0 : std::min(groups, (Lanes8::LerpedRows::kColumns - x0) / 8);
            const __m128i rowShift = _mm_cvtsi32_si128(static_cast<s32>(p.plain.rowShift));
            const u32 generation = lerpedRows.generation;
            const u32 slots[2] = {keptRow.above, keptRow.below};
            filledGroups = groups;
            // The span's pixels past its whole groups, fewer than a group and short of the frame buffer's
            // last group: filled with them, and drawn with their run rather than one group sampled alone.
            const size_t rest = groups == 0 ? 0 : static_cast<size_t>(last - k + 1) - 8 * groups;
            filledTail = rest < 8 && x0 + 8 * groups <= lastGroup ? static_cast<u32>(rest) : 0;
            const s32 texelRows[2] = {keptRow.top, keptRow.bottom};
            // The fill takes whole groups of eight frame-buffer columns from a multiple of eight, each
            // group's taps kept once for the triangle whatever column its rows start at (the columns beside
            // the row's take the triangle's own places, which only its later rows read).
            const size_t from = x0 & ~size_t{7}, wholeTo = std::min((x0 + 8 * groups + 7) & ~size_t{7}, size_t{Lanes8::LerpedRows::kColumns});
            size_t to = std::min((x0 + 8 * groups + filledTail + 7) & ~size_t{7}, size_t{Lanes8::LerpedRows::kColumns});
            // The groups' taps first, once for the triangle: the run placed before holds most rows' groups.
            // The fill goes only as far as they could be placed (u inside the level's limits).
            size_t placedTo = to;
            if (groups != 0 && (from < lerpedRows.tapsFrom || to > lerpedRows.tapsTo)) {
                Lanes8::LerpedRows::GroupTaps* tapsAt = lerpedRows.groupTaps + from / 8;
                for (placedTo = from; placedTo < to; placedTo += 8, ++tapsAt) {
                    if (tapsAt->generation != generation && !placeTaps(*tapsAt, placedTo, generation)) break;
                }
                // A tail whose taps could not be placed (u past the level's limits beside the span) is left
                // to the loop below, rather than the whole row's groups.
                if (placedTo < to && placedTo >= wholeTo) {
                    filledTail = 0;
                    to = wholeTo;
                }
                u32& runFrom = lerpedRows.tapsFrom;
                u32& runTo = lerpedRows.tapsTo;
                if (from <= runTo && placedTo >= runFrom && runTo != 0) {
                    runFrom = std::min(runFrom, static_cast<u32>(from));
                    runTo = std::max(runTo, static_cast<u32>(placedTo));
                } else if (placedTo - from > runTo - runFrom) {
                    runFrom = static_cast<u32>(from);
                    runTo = static_cast<u32>(placedTo);
                }
            }
            for (u32 i = 0; i < 2; ++i) {
                if (groups == 0) break;
                const u32 slot = slots[i];
                // Inside the run of columns known to be filled (at most rows): nothing to look for.
                if (from >= lerpedRows.filledFrom[slot] && to <= lerpedRows.filledTo[slot]) continue;
                // No column of the run known (a texel row's first row, the slot just taken): nothing to look
                // for either; else from the first group not known.
                const bool noneKnown = lerpedRows.knownTo[slot] <= from || lerpedRows.knownFrom[slot] >= placedTo;
                size_t x = from;
                if (!noneKnown) {
                    const void* unknown = std::memchr(lerpedRows.known[slot] + from, 0, to - from);
                    x = unknown == nullptr ? to : from + (static_cast<size_t>(static_cast<const u8*>(unknown) - (lerpedRows.known[slot] + from)) & ~size_t{7});
                }
                const size_t end = std::max(x, placedTo);
                // What owes nothing to the group, once for the texel row; the groups lerped are marked known
                // together after them (none reads another's mark).
                s64 room = 0;
                const u32* rowTexels = Lanes8::TexelRowStart(p.plain, texelRows[i], room);
                u32* lerped = lerpedRows.lerped[slot];
                const u8* knownAt = lerpedRows.known[slot];
                const size_t lerpedFrom = x;
                // The group's taps walked along with it rather than found from its column at each group.
                const Lanes8::LerpedRows::GroupTaps* tapsAt = lerpedRows.groupTaps + x / 8;
                if (noneKnown) {
                    for (; x < end; x += 8, ++tapsAt) Lanes8::LerpedGroup(p.plain, rowTexels, room, texelRows[i], *tapsAt, rowShift, lerped + x);
                } else {
                    for (; x < end; x += 8, ++tapsAt) {
                        u64 known;
                        std::memcpy(&known, knownAt + x, sizeof(known));
                        if (known == 0x0101010101010101ull) continue;
                        Lanes8::LerpedGroup(p.plain, rowTexels, room, texelRows[i], *tapsAt, rowShift, lerped + x);
                    }
                }
                if (x > lerpedFrom) lerpedRows.KnownRun(slot, lerpedFrom, x);
                if (x < to) {
                    filled = false;
                } else {
                    lerpedRows.Filled(slot, static_cast<u32>(from), static_cast<u32>(to));
                }
            }
        }
        const KnownRows known = kept.known;
        const auto runKnown = [&](size_t x, size_t groups, u32 tail) {
            return (this->*known)(colours + x, depths + x, lerpedRows.lerped[keptRow.above] + x, lerpedRows.lerped[keptRow.below] + x, groups,
                                  tail, keptRow.wvLow, keptRow.wvHigh, rasWeight, scale8, store, rowZ);
        };
        for (; k <= last; k += 8, column = _mm256_add_epi32(column, _mm256_set1_epi32(8))) {
            size_t x = static_cast<size_t>(minX + k - offX);
            // What is there past the span is written back as it is, by this row's own thread.
            __m256i groupColumn;
            __m256i live = RowEndGroup(x, k, column, end, groupColumn);
            // A run of whole groups whose columns' lerps are known in both texel rows (the columns an
            // earlier row of the triangle read: every row after a texel row's first, but where a span
            // grows) reads nothing else.
            if (filled && filledGroups != 0) {
                // As the check below finds them.
                const size_t groups = filledGroups;
                filledGroups = 0;
                drawn += runKnown(x, groups, filledTail);
                if (filledTail != 0) {
                    k = last + 1;
                    break;
                }
                k += static_cast<s64>(8 * (groups - 1));
                column = _mm256_add_epi32(column, _mm256_set1_epi32(static_cast<s32>(8 * (groups - 1))));
                continue;
            }
            filledGroups = 0;
            if (k + 7 <= last && x + 8 <= Lanes8::LerpedRows::kColumns) {
                size_t groups = std::min(static_cast<size_t>(last - k + 1) / 8, (lastGroup - x) / 8 + 1);
                groups = std::min(groups, (Lanes8::LerpedRows::kColumns - x) / 8);
                const u8* knownAbove = lerpedRows.known[keptRow.above] + x;
                const u8* knownBelow = lerpedRows.known[keptRow.below] + x;
                u64 first[2];
                std::memcpy(&first[0], knownAbove, sizeof(first[0]));
                std::memcpy(&first[1], knownBelow, sizeof(first[1]));
                if (first[0] != 0x0101010101010101ull || first[1] != 0x0101010101010101ull) groups = 0;
                for (const u8* known : {knownAbove, knownBelow}) {
                    if (groups == 0) break;
                    if (const void* unknown = std::memchr(known, 0, 8 * groups)) groups = static_cast<size_t>(static_cast<const u8*>(unknown) - known) / 8;
                }
                if (groups != 0) {
                    drawn += runKnown(x, groups, 0);
                    k += static_cast<s64>(8 * (groups - 1));
                    column = _mm256_add_epi32(column, _mm256_set1_epi32(static_cast<s32>(8 * (groups - 1))));
                    continue;
                }
            }
            if (depth) {
                auto* depthAt = reinterpret_cast<__m256i*>(depths + x);
                const __m256i old = _mm256_loadu_si256(depthAt);
                live = _mm256_and_si256(live, CompareLanes8(p.func, rowZ, old));
                if (_mm256_testz_si256(live, live) != 0) continue;
                if (zUpdate) _mm256_storeu_si256(depthAt, Select8(live, rowZ, old));
            }
            const __m256 as = _mm256_add_ps(_mm256_add_ps(tBase[0], _mm256_mul_ps(tx[0], _mm256_cvtepi32_ps(groupColumn))), tRowV[0]);
            const __m256 u = unitQ ? _mm256_mul_ps(as, tw) : _mm256_mul_ps(_mm256_div_ps(_mm256_mul_ps(as, w), q), tw);
            __m256i src01, src23;
            if (!Lanes8::SampleKeptRowChannels(p.plain, lerpedRows, keptRow, u, x, src01, src23)) {
                const __m256i tex = SampleOneLevelAt8(st.map->sampler, u, keptRow.v);
                src01 = _mm256_unpacklo_epi8(tex, zero);
                src23 = _mm256_unpackhi_epi8(tex, zero);
            }
            ProductScaled8(modulate, rasWeight, scaled, scale8, src01, src23);
            const bool whole = k + 7 <= last && x == static_cast<size_t>(minX + k - offX) &&
                               (!depth || _mm256_movemask_ps(_mm256_castsi256_ps(live)) == 0xFF);
            StoreFlat8(store, reinterpret_cast<__m256i*>(colours + x), live, whole, src01, src23);
            drawn += whole ? 8u : static_cast<u64>(__builtin_popcount(static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(live)))));
        }
        pixels += drawn;
        return k;
    }
}

s64 GxRasterizer::Impl::SmallMapLanes8(size_t rowAt, s64 minX, s64 first, s64 last, f32 fy) {
    s64 k = first;
    const RowPlan& p = plan;
    const StageSetup& st = stages[0];
    u32* colours = efb->ColourData() + rowAt;
    u32* depths = efb->DepthData() + rowAt;
    // s and t as EightLanes adds them (base + gradient x column + the row's term) and takes them with w
    // and q one; depth too.
    const __m256 sBase = _mm256_set1_ps(p.tBase[0]), sx = _mm256_set1_ps(p.tx[0]), sRow = _mm256_set1_ps(p.gy[p.tk] * fy);
    const __m256 tBase = _mm256_set1_ps(p.tBase[1]), tx = _mm256_set1_ps(p.tx[1]), tRow = _mm256_set1_ps(p.gy[p.tk + 1] * fy);
    const __m256 tw = _mm256_set1_ps(p.tw), th = _mm256_set1_ps(p.th);
    const __m256 zb = _mm256_set1_ps(p.zb), zx = _mm256_set1_ps(p.zx), zRow = _mm256_set1_ps(p.zy * fy);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i rasFixed = _mm256_broadcastsi128_si256(p.rasFixedV);
    const __m256i rasWeight = _mm256_add_epi16(rasFixed, _mm256_srli_epi16(rasFixed, 7));
    const __m256i scale8 = ScaleFactors8();
    // Kept in locals: the stores below may alias the rasterizer's own fields.
    const bool modulate = shortcut == Shortcut::Modulate, scaled = shortcutScaled;
    const bool depth = zTest, update = zUpdate;
    const u32 func = p.func;
    const FlatStore store = FlatStoreFor();
    u64 drawn = 0;
    const __m256i end = _mm256_set1_epi32(static_cast<s32>(last + 1));
    __m256i column = _mm256_add_epi32(_mm256_set1_epi32(static_cast<s32>(k)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    // Depth flat along the row: worked out once for it (see EightLanes).
    const bool flatZ = p.zx == 0.0f;
    const __m256i rowZ = flatZ && depth ? DepthLanes8(_mm256_add_ps(_mm256_add_ps(zb, _mm256_mul_ps(zx, _mm256_cvtepi32_ps(column))), zRow)) : zero;
    for (; k <= last; k += 8, column = _mm256_add_epi32(column, _mm256_set1_epi32(8))) {
        size_t x = static_cast<size_t>(minX + k - offX);
        __m256i groupColumn;
        __m256i live = RowEndGroup(x, k, column, end, groupColumn);
        const __m256 fx = _mm256_cvtepi32_ps(groupColumn);
        // With no alpha test to hold a pixel back, testing depth before the texels or after them writes the same.
        if (depth) {
            auto* depthAt = reinterpret_cast<__m256i*>(depths + x);
            const __m256i z = flatZ ? rowZ : DepthLanes8(_mm256_add_ps(_mm256_add_ps(zb, _mm256_mul_ps(zx, fx)), zRow));
            const __m256i old = _mm256_loadu_si256(depthAt);
            live = _mm256_and_si256(live, CompareLanes8(func, z, old));
            if (_mm256_testz_si256(live, live) != 0) continue;
            if (update) _mm256_storeu_si256(depthAt, Select8(live, z, old));
        }
        const __m256 u = _mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(sBase, _mm256_mul_ps(sx, fx)), sRow), tw);
        const __m256 v = _mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(tBase, _mm256_mul_ps(tx, fx)), tRow), th);
        __m256i tex;
        if (!Lanes8::SampleSmall(p.plain, smallLevel, u, v, tex)) tex = SampleOneLevelAt8(st.map->sampler, u, v);
        __m256i src01 = _mm256_unpacklo_epi8(tex, zero), src23 = _mm256_unpackhi_epi8(tex, zero);
        ProductScaled8(modulate, rasWeight, scaled, scale8, src01, src23);
        const int written = _mm256_movemask_ps(_mm256_castsi256_ps(live));
        if (written == 0) continue;
        StoreFlat8(store, reinterpret_cast<__m256i*>(colours + x), live, written == 0xFF, src01, src23);
        drawn += static_cast<u64>(__builtin_popcount(static_cast<u32>(written)));
    }
    pixels += drawn;
    return k;
}

namespace {
// A plane at eight columns `fx` of row `fy`, as the one-stage rows add it: base + gradient x column + the row's term.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 PlaneAt8(f32 base, f32 gx, f32 gy, __m256 fx, f32 fy) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(base), _mm256_mul_ps(_mm256_set1_ps(gx), fx)), _mm256_set1_ps(gy * fy));
}
// The texels at columns `at` (0-15) of a texel row held as its texels 0-7 and 8-15; `upper` has the sign
// bit where a column is 8 or more.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i HeldTexels(const __m256i* row, __m256i at, __m256 upper) {
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(row[0], at)),
                                                _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(row[1], at)), upper));
}
// Fetch's linear filter on texels widened to 16 bits: each texel row's pair by wu, then the rows by wv
// (both as LerpWeight makes them).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Filtered(__m256i tl, __m256i tr, __m256i bl, __m256i br, __m256i wu, __m256i wv) {
    return Lanes8::LerpWeighted(Lanes8::LerpWeighted(tl, tr, wu), Lanes8::LerpWeighted(bl, br, wu), wv);
}
}  // namespace

s64 GxRasterizer::Impl::AlongULanes8(size_t rowAt, s64 minX, s64 first, s64 last, f32 fy) {
    s64 k = first;
    const RowPlan& p = plan;
    const StageSetup& st = stages[0];
    const GxSampler::PlainLevel& l = p.plain;
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i column = _mm256_add_epi32(_mm256_set1_epi32(static_cast<s32>(k)), lanes);
    // What is flat along the row, as EightLanes works it out at the row's first group: zero gradients
    // along the row times columns of 0 or more add zeros of one sign, so every live lane has these bits.
    const __m256 firstFx = _mm256_cvtepi32_ps(column);
    const f32 tRowQ = p.gy[p.tk + 2] * fy;
    const bool unitW = p.base[0] == 1.0f && p.gx[0] == 0.0f && p.gy[0] * fy == 0.0f;
    const bool unitQ = unitW && p.tBase[2] == 1.0f && p.tx[2] == 0.0f && tRowQ == 0.0f;
    const __m256 w = unitW ? one : WLanes8(PlaneAt8(p.base[0], p.gx[0], p.gy[0], firstFx, fy));
    const __m256 q = UsableQ(_mm256_mul_ps(PlaneAt8(p.tBase[2], p.tx[2], p.gy[p.tk + 2], firstFx, fy), w));
    const __m256 at = PlaneAt8(p.tBase[1], p.tx[1], p.gy[p.tk + 1], firstFx, fy), th = _mm256_set1_ps(p.th);
    const __m256 v = unitQ ? _mm256_mul_ps(at, th) : _mm256_mul_ps(_mm256_div_ps(_mm256_mul_ps(at, w), q), th);
    if (!Lanes8::InsideV(l, v)) return -1;
    Lanes8::Taps across;
    Lanes8::PlaceAcross(l, v, across);
    __m256i wvLow, wvHigh;
    Lanes8::SpreadWeights(across.wv, wvLow, wvHigh);
    const __m256i wv = Lanes8::LerpWeight(wvLow);  // every lane's the same
    // The row's two texel rows, their texels 0-7 and 8-15 in two registers each (the lanes past the
    // level's width are never read: its columns wrap or clamp inside it).
    const auto texelRow = [&](__m256i y, __m256i& low, __m256i& high) __attribute__((target("avx2"), always_inline)) {
        const int* row = reinterpret_cast<const int*>(l.texels + size_t{static_cast<u32>(_mm_cvtsi128_si32(_mm256_castsi256_si128(y)))} * l.width);
        const __m256i width = _mm256_set1_epi32(static_cast<s32>(l.width));
        low = _mm256_maskload_epi32(row, _mm256_cmpgt_epi32(width, lanes));
        high = l.width > 8 ? _mm256_maskload_epi32(row + 8, _mm256_cmpgt_epi32(_mm256_sub_epi32(width, _mm256_set1_epi32(8)), lanes)) : zero;
    };
    __m256i top[2], bottom[2];
    texelRow(across.ya, top[0], top[1]);
    texelRow(across.yb, bottom[0], bottom[1]);
    // The raster colour as ConstantLanes8 works it out for such a row.
    __m256i ras = _mm256_broadcastsi128_si256(p.rasFixedV);
    if (p.rasLive) {
        __m256i r[4];
        for (u32 c = 0; c < 4; ++c) r[c] = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(PlaneAt8(p.cBase[c], p.cx[c], p.gy[p.rk + c], firstFx, fy), w), _mm256_set1_ps(0.5f)));
        __m256i ras23;
        RasterPairs8(r, ras, ras23);
    }
    const __m256i rasWeight = _mm256_add_epi16(ras, _mm256_srli_epi16(ras, 7));
    const __m256i scale8 = ScaleFactors8();
    const __m256i z = zTest ? DepthLanes8(PlaneAt8(p.zb, p.zx, p.zy, firstFx, fy)) : zero;
    const __m256 sBase = _mm256_set1_ps(p.tBase[0]), sx = _mm256_set1_ps(p.tx[0]), sRow = _mm256_set1_ps(p.gy[p.tk] * fy);
    const __m256 tw = _mm256_set1_ps(p.tw);
    // Kept in locals: the stores below may alias the rasterizer's own fields.
    const bool modulate = shortcut == Shortcut::Modulate, scaled = shortcutScaled;
    const bool depth = zTest, update = zUpdate;
    const u32 func = p.func;
    const FlatStore store = FlatStoreFor();
    u32* colours = efb->ColourData() + rowAt;
    u32* depths = efb->DepthData() + rowAt;
    u64 drawn = 0;
    const __m256i end = _mm256_set1_epi32(static_cast<s32>(last + 1));
    for (; k <= last; k += 8, column = _mm256_add_epi32(column, _mm256_set1_epi32(8))) {
        size_t x = static_cast<size_t>(minX + k - offX);
        __m256i groupColumn;
        __m256i live = RowEndGroup(x, k, column, end, groupColumn);
        // With no alpha test to hold a pixel back, testing depth before the texels or after them writes the same.
        if (depth) {
            auto* depthAt = reinterpret_cast<__m256i*>(depths + x);
            const __m256i old = _mm256_loadu_si256(depthAt);
            live = _mm256_and_si256(live, CompareLanes8(func, z, old));
            if (_mm256_testz_si256(live, live) != 0) continue;
            if (update) _mm256_storeu_si256(depthAt, Select8(live, z, old));
        }
        const __m256 as = _mm256_add_ps(_mm256_add_ps(sBase, _mm256_mul_ps(sx, _mm256_cvtepi32_ps(groupColumn))), sRow);
        const __m256 u = unitQ ? _mm256_mul_ps(as, tw) : _mm256_mul_ps(_mm256_div_ps(_mm256_mul_ps(as, w), q), tw);
        __m256i src01, src23;
        if (Lanes8::InsideU(l, u)) {
            __m256i xa, xb, wu;
            Lanes8::PlaceAxis(true, u, l.maskS, l.width, xa, xb, wu);
            const __m256 upperA = _mm256_castsi256_ps(_mm256_slli_epi32(xa, 28)), upperB = _mm256_castsi256_ps(_mm256_slli_epi32(xb, 28));
            const __m256i topLeft = HeldTexels(top, xa, upperA), topRight = HeldTexels(top, xb, upperB);
            const __m256i bottomLeft = HeldTexels(bottom, xa, upperA), bottomRight = HeldTexels(bottom, xb, upperB);
            __m256i wuLow, wuHigh;
            Lanes8::SpreadWeights(wu, wuLow, wuHigh);
            wuLow = Lanes8::LerpWeight(wuLow);
            wuHigh = Lanes8::LerpWeight(wuHigh);
            src01 = Filtered(_mm256_unpacklo_epi8(topLeft, zero), _mm256_unpacklo_epi8(topRight, zero), _mm256_unpacklo_epi8(bottomLeft, zero),
                           _mm256_unpacklo_epi8(bottomRight, zero), wuLow, wv);
            src23 = Filtered(_mm256_unpackhi_epi8(topLeft, zero), _mm256_unpackhi_epi8(topRight, zero), _mm256_unpackhi_epi8(bottomLeft, zero),
                           _mm256_unpackhi_epi8(bottomRight, zero), wuHigh, wv);
        } else {
            const __m256i tex = SampleOneLevelAt8(st.map->sampler, u, v);
            src01 = _mm256_unpacklo_epi8(tex, zero);
            src23 = _mm256_unpackhi_epi8(tex, zero);
        }
        ProductScaled8(modulate, rasWeight, scaled, scale8, src01, src23);
        const int written = _mm256_movemask_ps(_mm256_castsi256_ps(live));
        if (written == 0) continue;
        StoreFlat8(store, reinterpret_cast<__m256i*>(colours + x), live, written == 0xFF, src01, src23);
        drawn += static_cast<u64>(__builtin_popcount(static_cast<u32>(written)));
    }
    pixels += drawn;
    return k;
}

s64 GxRasterizer::Impl::EightLanes(size_t rowAt, s64 minX, s64 first, s64 last, f32 fy, const u32* rowTexels) {
    s64 k = first;
    const RowPlan& p = plan;
    const StageSetup& st = stages[0];
    const bool coord = p.coord && rowTexels == nullptr;
    const bool rasLive = p.rasLive;
    u32* colours = efb->ColourData() + rowAt;
    u32* depths = efb->DepthData() + rowAt;
    // The planes as OneStageSpan adds them: base + gradient x column + the row's term.
    const f32 wBase = p.base[0], wx = p.gx[0], wRow = p.gy[0] * fy;
    f32 tRow[3];
    for (u32 c = 0; c < 3; ++c) tRow[c] = p.gy[p.tk + c] * fy;
    __m256 cBase[4], cx[4], cRow[4], tBase[3], tx[3], tRowV[3];
    for (u32 c = 0; c < 4; ++c) {
        cBase[c] = _mm256_set1_ps(p.cBase[c]);
        cx[c] = _mm256_set1_ps(p.cx[c]);
        cRow[c] = _mm256_set1_ps(p.gy[p.rk + c] * fy);
    }
    for (u32 c = 0; c < 3; ++c) {
        tBase[c] = _mm256_set1_ps(p.tBase[c]);
        tx[c] = _mm256_set1_ps(p.tx[c]);
        tRowV[c] = _mm256_set1_ps(tRow[c]);
    }
    const __m256 zb = _mm256_set1_ps(p.zb), zx = _mm256_set1_ps(p.zx), zRow = _mm256_set1_ps(p.zy * fy);
    const __m256 wBaseV = _mm256_set1_ps(wBase), wxV = _mm256_set1_ps(wx), wRowV = _mm256_set1_ps(wRow);
    const __m256 tw = _mm256_set1_ps(p.tw), th = _mm256_set1_ps(p.th);
    const __m256 one = _mm256_set1_ps(1.0f), halfF = _mm256_set1_ps(0.5f);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i half = _mm256_set1_epi16(128);
    const __m256i rasFixed = _mm256_broadcastsi128_si256(p.rasFixedV);
    const __m256i fogColours = _mm256_broadcastsi128_si256(p.fogColours);
    const __m256i fixedTexels = _mm256_set1_epi32(static_cast<s32>(p.fixedTexel));
    const __m256i scale8 = ScaleFactors8();
    const bool plainSample = coord && p.plainSample;
    // Flat drawing has 1/w and q one everywhere (see OneStageSpan).
    const bool unitW = wBase == 1.0f && wx == 0.0f && wRow == 0.0f;
    const bool unitQ = unitW && p.tBase[2] == 1.0f && p.tx[2] == 0.0f && tRow[2] == 0.0f;
    const u32 func = p.func;
    // The last column a group may start at: a group never reaches into the next row, which another band's
    // thread may be drawing (DrawBands).
    const size_t lastGroup = static_cast<size_t>(kEfbWidth) - 8;
    const __m256i end = _mm256_set1_epi32(static_cast<s32>(last + 1));
    __m256i column = _mm256_add_epi32(_mm256_set1_epi32(static_cast<s32>(k)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    // A plane whose gradient along rows is zero (either sign) gives every pixel of a row the same bits:
    // zero times a column of 0 or more is that zero, and adding it leaves the base as it is. Depth,
    // the fog's weights and w are then worked out once for the row.
    const bool flatZ = p.zx == 0.0f, flatW = wx == 0.0f;
    const __m256 firstFx = _mm256_cvtepi32_ps(column);
    const __m256 rowZNdc = _mm256_add_ps(_mm256_add_ps(zb, _mm256_mul_ps(zx, firstFx)), zRow);
    const __m256i rowZ = flatZ && zTest ? DepthLanes8(rowZNdc) : zero;
    __m256i rowFog01 = zero, rowFog23 = zero;
    if (flatZ && fogType != GX_FOG_NONE) FogWeights8(rowZNdc, rowFog01, rowFog23);
    const __m256 rowW = flatW ? WLanes8(_mm256_add_ps(_mm256_add_ps(wBaseV, _mm256_mul_ps(wxV, firstFx)), wRowV)) : one;
    // An image drawn flat and unturned: t, and so the texel rows and their weight, the same along the
    // row (t's gradient along it is zero and the columns are not negative, so every pixel's t has the
    // same bits), worked out once for it.
    Lanes8::KeptRow keptRow{};
    bool rowKept = false;
    if (plainSample && p.keepRows) {
        // v as the loop works it out at the first group.
        const __m256 at = _mm256_add_ps(_mm256_add_ps(tBase[1], _mm256_mul_ps(tx[1], firstFx)), tRowV[1]);
        __m256 v = _mm256_mul_ps(at, th);
        if (!unitQ) {
            const __m256 w = unitW ? one : rowW;
            const __m256 q = UsableQ(_mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(tBase[2], _mm256_mul_ps(tx[2], firstFx)), tRowV[2]), w));
            v = _mm256_mul_ps(_mm256_div_ps(_mm256_mul_ps(at, w), q), th);
        }
        rowKept = Lanes8::BeginKeptRow(p.plain, lerpedRows, v, keptRow);
    }
    for (; k <= last; k += 8, column = _mm256_add_epi32(column, _mm256_set1_epi32(8))) {
        size_t x = static_cast<size_t>(minX + k - offX);
        // The row's last pixels take the group that ends with the frame buffer's row, the lanes before k
        // not live, each lane worked out at its own column (as the flat image loops).
        const s32 back = x > lastGroup ? static_cast<s32>(x - lastGroup) : 0;
        x -= static_cast<size_t>(back);
        const __m256i groupColumn = _mm256_sub_epi32(column, _mm256_set1_epi32(back));
        const __m256i inside = back == 0 ? _mm256_cmpgt_epi32(end, column)
                                         : _mm256_and_si256(_mm256_cmpgt_epi32(end, groupColumn),
                                                            _mm256_cmpgt_epi32(groupColumn, _mm256_set1_epi32(static_cast<s32>(k - 1))));
        const __m256 fx = _mm256_cvtepi32_ps(groupColumn);
        const __m256 zNdc = flatZ ? rowZNdc : _mm256_add_ps(_mm256_add_ps(zb, _mm256_mul_ps(zx, fx)), zRow);
        const __m256i z = !zTest ? zero : flatZ ? rowZ : DepthLanes8(zNdc);  // read only by the depth test
        auto* depthAt = reinterpret_cast<__m256i*>(depths + x);
        auto* colourAt = reinterpret_cast<__m256i*>(colours + x);
        __m256i live = inside;
        if (zBefore && zTest) {
            const __m256i old = _mm256_loadu_si256(depthAt);
            live = _mm256_and_si256(live, CompareLanes8(func, z, old));
            if (_mm256_testz_si256(live, live) != 0) continue;
            if (zUpdate) _mm256_storeu_si256(depthAt, Select8(live, z, old));
        }
        const __m256 w = unitW ? one : flatW ? rowW : WLanes8(_mm256_add_ps(_mm256_add_ps(wBaseV, _mm256_mul_ps(wxV, fx)), wRowV));
        __m256i ras01 = rasFixed, ras23 = rasFixed;
        if (rasLive) {
            __m256i r[4];
            for (u32 c = 0; c < 4; ++c) {
                const __m256 a = _mm256_add_ps(_mm256_add_ps(cBase[c], _mm256_mul_ps(cx[c], fx)), cRow[c]);
                r[c] = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(a, w), halfF));
            }
            RasterPairs8(r, ras01, ras23);
        }
        __m256i tex = fixedTexels;
        if (rowTexels != nullptr && k + 7 <= last && back == 0) {
            tex = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rowTexels + (k - first)));
        } else if (rowTexels != nullptr) {
            // The texels given end with the row.
            alignas(32) u32 texels[8] = {};
            for (s64 i = k; i <= last; ++i) texels[i - k + back] = rowTexels[i - first];
            tex = _mm256_load_si256(reinterpret_cast<const __m256i*>(texels));
        }
        if (coord) {
            const __m256 as = _mm256_add_ps(_mm256_add_ps(tBase[0], _mm256_mul_ps(tx[0], fx)), tRowV[0]);
            const __m256 at = _mm256_add_ps(_mm256_add_ps(tBase[1], _mm256_mul_ps(tx[1], fx)), tRowV[1]);
            __m256 u, v;
            if (unitQ) {
                u = _mm256_mul_ps(as, tw);
                v = _mm256_mul_ps(at, th);
            } else {
                const __m256 q = UsableQ(_mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(tBase[2], _mm256_mul_ps(tx[2], fx)), tRowV[2]), w));
                u = _mm256_mul_ps(_mm256_div_ps(_mm256_mul_ps(as, w), q), tw);
                v = _mm256_mul_ps(_mm256_div_ps(_mm256_mul_ps(at, w), q), th);
            }
            const bool sampled = plainSample && (rowKept                 ? Lanes8::SampleKeptRow(p.plain, lerpedRows, keptRow, u, x, tex)
                                                 : p.keepRows          ? Lanes8::SampleKeepingRows(p.plain, u, v, lerpedRows, x, tex)
                                                 : p.smallLevel        ? Lanes8::SampleSmall(p.plain, smallLevel, u, v, tex)
                                                                       : Lanes8::SampleNearby(p.plain, u, v, tex));
            if (!sampled) tex = SampleOneLevelAt8(st.map->sampler, u, v);
        }
        __m256i src01 = _mm256_unpacklo_epi8(tex, zero), src23 = _mm256_unpackhi_epi8(tex, zero);
        switch (shortcut) {
            case Shortcut::Modulate:
                src01 = _mm256_srli_epi16(
                    _mm256_add_epi16(_mm256_mullo_epi16(src01, _mm256_add_epi16(ras01, _mm256_srli_epi16(ras01, 7))), half), 8);
                src23 = _mm256_srli_epi16(
                    _mm256_add_epi16(_mm256_mullo_epi16(src23, _mm256_add_epi16(ras23, _mm256_srli_epi16(ras23, 7))), half), 8);
                break;
            case Shortcut::Texel: break;
            default:
                src01 = ras01;
                src23 = ras23;
                break;
        }
        if (shortcutScaled) {
            src01 = _mm256_min_epi16(_mm256_mullo_epi16(src01, scale8), _mm256_set1_epi16(255));
            src23 = _mm256_min_epi16(_mm256_mullo_epi16(src23, scale8), _mm256_set1_epi16(255));
        }
        if (alphaTest) {
            alignas(32) u16 channels[32];
            _mm256_store_si256(reinterpret_cast<__m256i*>(channels), src01);
            _mm256_store_si256(reinterpret_cast<__m256i*>(channels + 16), src23);
            // Where each pixel's alpha lies: pixels 0, 1, 4, 5 in the first register, 2, 3, 6, 7 in the second.
            static constexpr u8 kAlphaAt[8] = {0, 4, 16, 20, 8, 12, 24, 28};
            const auto pass = [&](u32 pixel) { return AlphaPasses(channels[kAlphaAt[pixel]]) ? -1 : 0; };
            live = _mm256_and_si256(live, _mm256_setr_epi32(pass(0), pass(1), pass(2), pass(3), pass(4), pass(5), pass(6), pass(7)));
        }
        if (zTest && !zBefore) {
            const __m256i old = _mm256_loadu_si256(depthAt);
            live = _mm256_and_si256(live, CompareLanes8(func, z, old));
            if (zUpdate) _mm256_storeu_si256(depthAt, Select8(live, z, old));
        }
        const int written = _mm256_movemask_ps(_mm256_castsi256_ps(live));
        if (written == 0) continue;
        if (fogType != GX_FOG_NONE) {
            __m256i k01 = rowFog01, k23 = rowFog23;
            if (!flatZ) FogWeights8(zNdc, k01, k23);
            src01 = FogLanes8(src01, fogColours, k01);
            src23 = FogLanes8(src23, fogColours, k23);
        }
        StoreBlended8(colourAt, live, src01, src23);
        pixels += static_cast<u64>(__builtin_popcount(static_cast<u32>(written)));
    }
    return k;
}
#endif

#if defined(__x86_64__)
// [SECTION] The general stage loop, several pixels at a time

namespace {

// The helpers below pass vectors wider than SSE2's by value; always inlined, no call ever uses that ABI
// (GCC reports it at the end of the file, so the setting stays on to there).
#pragma GCC diagnostic ignored "-Wpsabi"

// N pixels side by side in GCC's vectors, one algorithm for four and eight: the eight-pixel form is the
// same code inlined into a function built for AVX2. As channels (C) a pixel takes four 16-bit lanes in
// a texel's byte order, alpha first: alpha, blue, green, red.
template <u32 N>
struct Px;

// Where a stage input's lanes come from, picked once a draw: the registers (four), their alphas spread
// over the colour lanes (four), then the texel, the raster colour, each with its alpha spread, and the
// constants.
constexpr u32 kSourceReg = 0, kSourceRegAlpha = 4, kSourceTex = 8, kSourceTexAlpha = 9, kSourceRas = 10, kSourceRasAlpha = 11,
              kSourceOne = 12, kSourceHalf = 13, kSourceKonst = 14, kSourceZero = 15, kSources = 16;
// ProductLanes8's table: the registers as the programme starts, then as its first stage leaves them (each
// with its alpha spread), the constants, then each stage's texel, raster colour and konstant.
constexpr u32 kSlotReg = 0, kSlotRegAlpha = 4, kSlotAfter = 8, kSlotAfterAlpha = 12, kSlotOne = 16, kSlotHalf = 17, kSlotZero = 18,
              kSlotStage = 19, kSlotsPerStage = 5, kSlotTex = 0, kSlotTexAlpha = 1, kSlotRas = 2, kSlotRasAlpha = 3, kSlotKonst = 4,
              kSlots = kSlotStage + 2 * kSlotsPerStage;
// ChainLanes8's table: the registers as the stages so far leave them (each with its alpha spread), the
// constants, then each stage's slots as ProductLanes8 lays them out.
constexpr u32 kChainReg = 0, kChainRegAlpha = 4, kChainOne = 8, kChainHalf = 9, kChainZero = 10, kChainStage = 11;
static_assert(GxRasterizer::Impl::ChainPlan::kTable == kChainStage + kSlotsPerStage * GxRasterizer::Impl::FlatTaps::kStages);

template <>
struct Px<4> {
    typedef f32 F __attribute__((vector_size(16)));
    typedef s32 I __attribute__((vector_size(16)));
    typedef u8 B __attribute__((vector_size(16)));
    typedef s16 C __attribute__((vector_size(32)));
    typedef u16 U __attribute__((vector_size(32)));
};
template <>
struct Px<8> {
    typedef f32 F __attribute__((vector_size(32)));
    typedef s32 I __attribute__((vector_size(32)));
    typedef u8 B __attribute__((vector_size(32)));
    typedef s16 C __attribute__((vector_size(64)));
    typedef u16 U __attribute__((vector_size(64)));
};

template <typename V, typename S>
[[gnu::always_inline]] inline V Splat(S s) {
    return V{} + s;
}

// The first lanes of a pattern already spread over the widest vector.
template <typename V>
[[gnu::always_inline]] inline V FirstLanes(const s16* lanes) {
    V v;
    std::memcpy(&v, lanes, sizeof(v));
    return v;
}

// Whether any lane of a mask is set.
template <typename V>
[[gnu::always_inline]] inline bool Any(const V& mask) {
    u64 words[sizeof(V) / 8];
    std::memcpy(words, &mask, sizeof(words));
    u64 any = 0;
    for (const u64 w : words) any |= w;
    return any != 0;
}

template <typename V>
[[gnu::always_inline]] inline V Pick(const V& mask, const V& a, const V& b) {
    return (mask & a) | (~mask & b);
}

template <typename V>
[[gnu::always_inline]] inline V ClampV(const V& v, const V& lo, const V& hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// ClampV of channels, in halves: GCC works out the minimum or maximum of a vector wider than the build's
// registers (the 16-bit channels of four or eight pixels) one lane at a time, but of each half at once.
template <typename C>
[[gnu::always_inline]] inline C ClampC(const C& v, const C& lo, const C& hi) {
    typedef s16 H __attribute__((vector_size(sizeof(C) / 2)));
    H a[2], l[2], h[2];
    std::memcpy(a, &v, sizeof(v));
    std::memcpy(l, &lo, sizeof(lo));
    std::memcpy(h, &hi, sizeof(hi));
    for (u32 i = 0; i < 2; ++i) a[i] = a[i] < l[i] ? l[i] : a[i] > h[i] ? h[i] : a[i];
    C out;
    std::memcpy(&out, a, sizeof(out));
    return out;
}

// The clamp of four pixels' channels in the stage loop of N pixels: with eight (AVX2) their vector is
// one register and clamps whole; split, its halves would be stored apart and read back whole, which stalls.
template <u32 N, typename C>
[[gnu::always_inline]] inline C Clamp16(const C& v, const C& lo, const C& hi) {
    if constexpr (N == 8) {
        return ClampV(v, lo, hi);
    } else {
        return ClampC(v, lo, hi);
    }
}

// How many lanes of a mask are set.
template <typename V>
[[gnu::always_inline]] inline u32 CountSet(const V& mask) {
    u64 words[sizeof(V) / 8];
    std::memcpy(words, &mask, sizeof(words));
    u32 bits = 0;
    for (const u64 w : words) bits += static_cast<u32>(__builtin_popcountll(w));
    return bits / (8 * sizeof(mask[0]));
}

// Compare(func, a, b) in each lane: all ones where it holds.
template <typename I>
[[gnu::always_inline]] inline I CompareV(u32 func, const I& a, const I& b) {
    switch (func) {
        case GX_NEVER: return I{} != I{};
        case GX_LESS: return a < b;
        case GX_EQUAL: return a == b;
        case GX_LEQUAL: return a <= b;
        case GX_GREATER: return a > b;
        case GX_NEQUAL: return a != b;
        case GX_GEQUAL: return a >= b;
        default: return I{} == I{};
    }
}

// Texels (R << 24 | G << 16 | B << 8 | A) as channels.
template <u32 N>
[[gnu::always_inline]] inline typename Px<N>::C Channels(const typename Px<N>::I& texels) {
    return __builtin_convertvector((typename Px<N>::B)(texels), typename Px<N>::C);
}

// Each pixel's alpha in its four lanes.
template <u32 N>
[[gnu::always_inline]] inline typename Px<N>::C SpreadAlpha(const typename Px<N>::C& c) {
    typedef u64 W __attribute__((vector_size(8 * N)));
    W w = (W)(c) & 0xFFFF;
    w |= w << 16;
    w |= w << 32;
    return (typename Px<N>::C)(w);
}

// Channels (R, G, B, A by the swap's entries) of texels, reordered by a swap table row.
template <u32 N>
[[gnu::always_inline]] inline typename Px<N>::I Swapped(const typename Px<N>::I& texels, const u8* swap) {
    typename Px<N>::I ch[4];
    for (u32 c = 0; c < 4; ++c) ch[c] = (texels >> (24 - 8 * c)) & 0xFF;
    return (ch[swap[0]] << 24) | (ch[swap[1]] << 16) | (ch[swap[2]] << 8) | ch[swap[3]];
}

// Four or eight samples of a plain level; false where some lane lies outside its limits.
[[gnu::always_inline]] inline bool SamplePlain4(const GxSampler::PlainLevel& l, const f32* u, const f32* v, u32* out) {
    __m128i texels;
    if (!Lanes::Sample(l, _mm_loadu_ps(u), _mm_loadu_ps(v), texels)) return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), texels);
    return true;
}
// The texels of eight pixels of a flat row from its columns' taps and the row's (kFlat).
template <typename Taps>
[[gnu::target("avx2"), gnu::noinline]] void FetchFlat8(const GxSampler::PlainLevel& l, const Taps& f, u32 stage, size_t column, u32* out) {
    const Lanes8::Taps taps = Lanes8::FlatRowTaps(f.ya[stage], f.yb[stage], f.wv[stage], f.xa[stage], f.xb[stage], f.wu[stage], column);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out), Lanes8::Fetch(l, taps, f.xa[stage] + column));
}
[[gnu::target("avx2"), gnu::noinline]] bool SamplePlain8(const GxSampler::PlainLevel& l, const f32* u, const f32* v, u32* out) {
    __m256i texels;
    if (!Lanes8::Sample(l, _mm256_loadu_ps(u), _mm256_loadu_ps(v), texels)) return false;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), texels);
    return true;
}

// Where a lane of q (a coordinate's times w) is zero or not finite, one.
template <typename F>
[[gnu::always_inline]] inline F UsableQLanes(const F& q) {
    using I = decltype(q < q);
    const I usable = (q != 0.0f) & (q == q) & (q < std::numeric_limits<f32>::infinity()) & (q > -std::numeric_limits<f32>::infinity());
    return (F)(Pick(usable, (I)(q), (I)(F{} + 1.0f)));
}

// N samples at level of detail 0, as SampleLanes takes N lanes whose levels of detail are all 0.
template <u32 N>
[[gnu::always_inline]] inline typename Px<N>::I SampleAtLodZero(const GxSampler& sampler, const typename Px<N>::F& s, const typename Px<N>::F& t) {
    alignas(32) f32 ss[N], ts[N];
    alignas(32) u32 out[N];
    std::memcpy(ss, &s, sizeof(ss));
    std::memcpy(ts, &t, sizeof(ts));
    bool done = false;
    if constexpr (N == 8) {
        if (WidestRowLanes() == 8) {
            sampler.SampleAtLod8(ss, ts, 0.0f, out);
            done = true;
        }
    }
    if (!done) {
        for (u32 j = 0; j < N; j += 4) sampler.SampleAtLod4(ss + j, ts + j, 0.0f, out + j);
    }
    typename Px<N>::I texels;
    std::memcpy(&texels, out, sizeof(texels));
    return texels;
}

// IndirectStageTexels for a stage whose map (if any) takes no level of detail, each step in lanes, the
// same arithmetic in the same order, so the same bytes; the two samples are the caller's (`Sample`).
// Attribute i of the N pixels in cur[i] (1/w first), their w, the lanes `live`; the coordinate a later
// stage may add carried in prevS and prevT.
template <u32 N>
struct IndirectLanes {
    using F = typename Px<N>::F;
    using I = typename Px<N>::I;
    F u{}, v{};
    // The stage's own coordinate (wrapped) in (u, v) and, where it looks one up, the lookup's in (s, t):
    // false where it does.
    [[gnu::always_inline]] bool Begin(const StageSetup& st, const F* cur, const F& w, const I& live, F& s, F& t) {
        if (st.coord >= 0) {
            const u32 k = 1 + kAttrTex + 3 * static_cast<u32>(st.coord);
            const f32 tw = st.map != nullptr ? st.map->width : 1.0f, th = st.map != nullptr ? st.map->height : 1.0f;
            const F q = UsableQLanes(cur[k + 2] * w);
            const F sn = cur[k] * w / q, tn = cur[k + 1] * w / q;
            u = (F)((I)(sn * tw) & live);
            v = (F)((I)(tn * th) & live);
        }
        if (!st.indirect) return false;
        if (st.wrapS != 0 || st.wrapT != 0) {
            alignas(32) f32 us[N], vs[N];
            std::memcpy(us, &u, sizeof(us));
            std::memcpy(vs, &v, sizeof(vs));
            for (u32 j = 0; j < N; ++j) {
                if (st.wrapS != 0) us[j] = st.wrapS > 0 ? std::fmod(us[j], st.wrapS) : 0.0f;
                if (st.wrapT != 0) vs[j] = st.wrapT > 0 ? std::fmod(vs[j], st.wrapT) : 0.0f;
            }
            std::memcpy(&u, us, sizeof(us));
            std::memcpy(&v, vs, sizeof(vs));
        }
        if (st.indMtx == nullptr || st.indMap == nullptr || !st.indMap->usable || st.indCoord < 0) return false;
        const u32 k = 1 + kAttrTex + 3 * static_cast<u32>(st.indCoord);
        const F q = UsableQLanes(cur[k + 2] * w);
        s = (F)((I)(cur[k] * w / q * st.indScaleS) & live);
        t = (F)((I)(cur[k + 1] * w / q * st.indScaleT) & live);
        return true;
    }
    // What the stage's format and bias make of each component: its bits and the bias added, in lanes.
    struct Format {
        I mask, biasS, biasT, biasU;
    };
    [[gnu::always_inline]] static Format FormatOf(const StageSetup& st) {
        static constexpr s32 kMask[4] = {255, 31, 15, 7};
        const s32 mask = kMask[st.indFormat], bias = st.indFormat == 0 ? -128 : 1;
        const s32 biasS = (st.indBias & 1u) != 0 ? bias : 0, biasT = (st.indBias & 2u) != 0 ? bias : 0, biasU = (st.indBias & 4u) != 0 ? bias : 0;
        return Format{Splat<I>(mask), Splat<I>(biasS), Splat<I>(biasT), Splat<I>(biasU)};
    }
    // The looked-up texels' three components as the stage's format and bias take them.
    [[gnu::always_inline]] static void Components(const Format& f, const I& found, F& s0, F& s1, F& s2) {
        s0 = __builtin_convertvector(((found & 0xFF) & f.mask) + f.biasS, F);
        s1 = __builtin_convertvector((((found >> 8) & 0xFF) & f.mask) + f.biasT, F);
        s2 = __builtin_convertvector((((found >> 16) & 0xFF) & f.mask) + f.biasU, F);
    }
    [[gnu::always_inline]] static void Components(const StageSetup& st, const I& found, F& s0, F& s1, F& s2) {
        Components(FormatOf(st), found, s0, s1, s2);
    }
    // The offset the looked-up texels give through the stage's matrix, added to (u, v).
    [[gnu::always_inline]] void Offset(const StageSetup& st, const I& found) {
        F s0, s1, s2;
        Components(st, found, s0, s1, s2);
        const f32* m = st.indMtx;
        const f32 scale = st.indMtxScale;
        u += (m[0] * s0 + m[1] * s1 + m[2] * s2) * scale;
        v += (m[3] * s0 + m[4] * s1 + m[5] * s2) * scale;
    }
    // Offset's change to u alone, by the stage's format and its matrix's first row and scale in lanes
    // (m[0], m[1], m[2], scale).
    [[gnu::always_inline]] void OffsetAlong(const Format& f, const F* m, const I& found) {
        F s0, s1, s2;
        Components(f, found, s0, s1, s2);
        u += (m[0] * s0 + m[1] * s1 + m[2] * s2) * m[3];
    }
    // The carried coordinate added and handed on; the map's coordinate over its size in (s, t): false where
    // the stage samples nothing.
    [[gnu::always_inline]] bool End(const StageSetup& st, F& prevS, F& prevT, F& s, F& t) {
        if (st.indirect && st.addPrev) {
            u += prevS;
            v += prevT;
        }
        prevS = u;
        prevT = v;
        if (st.map == nullptr || !st.map->usable) return false;
        s = u / st.map->width;
        t = v / st.map->height;
        return true;
    }
};

template <u32 N>
[[gnu::always_inline]] inline typename Px<N>::I IndirectStageLanes(const StageSetup& st, const typename Px<N>::F* cur, const typename Px<N>::F& w,
                                                                  const typename Px<N>::I& live, typename Px<N>::F& prevS,
                                                                  typename Px<N>::F& prevT) {
    using F = typename Px<N>::F;
    using I = typename Px<N>::I;
    if (st.map == nullptr && !st.indirect) return I{};
    IndirectLanes<N> lanes;
    F s, t;
    if (lanes.Begin(st, cur, w, live, s, t)) lanes.Offset(st, SampleAtLodZero<N>(st.indMap->sampler, s, t));
    if (!lanes.End(st, prevS, prevT, s, t)) return I{};
    return SampleAtLodZero<N>(st.map->sampler, s, t) & live;
}

}  // namespace

// What every group of a triangle's general rows shares: the stages' constants as lane patterns.
void GxRasterizer::Impl::PlanStageLanes() {
    StageLanePlan& p = stagePlan;
    // The first four lanes over all 32.
    const auto Spread = [](s16* lanes) {
        for (u32 i = 4; i < 32; ++i) lanes[i] = lanes[i & 3];
    };
    for (u32 c = 0; c < 4; ++c) {
        p.alphaLanes[c] = c == 0 ? -1 : 0;
        for (u32 r = 0; r < 4; ++r) {
            // Lane 0 is alpha, lanes 1-3 blue, green, red.
            p.registers[r][c] = static_cast<s16>(c == 0 ? alphaInputsInit[r] : colourInputsInit[2 * r][3 - c]);
        }
    }
    // The fog colour on the colour lanes.
    for (u32 c = 0; c < 4; ++c) p.fog[c] = static_cast<s16>(c == 0 ? 0 : fogColour[3 - c]);
    Spread(p.alphaLanes);
    Spread(p.fog);
    for (s16* lanes : p.registers) Spread(lanes);
    for (u32 i = 0; i < numStages; ++i) {
        const StageSetup& st = stages[i];
        StageLanePlan::Stage& l = p.stages[i];
        static constexpr s16 kMul[4] = {1, 2, 4, 1};
        for (u32 c = 0; c < 4; ++c) {
            const bool a = c == 0;
            l.konst[c] = static_cast<s16>(a ? st.ka : st.kc[3 - c]);
            l.sub[c] = (a ? st.asub : st.csub) ? -1 : 0;
            l.bias[c] = static_cast<s16>(a ? st.abias : st.cbias);
            l.mul[c] = kMul[a ? st.ascale : st.cscale];
            l.halve[c] = (a ? st.ascale : st.cscale) == GX_CS_DIVIDE_2 ? -1 : 0;
            const bool clamp = a ? st.aclamp : st.cclamp;
            l.lo[c] = clamp ? 0 : -1024;
            l.hi[c] = clamp ? 255 : 1023;
        }
        for (s16* lanes : {l.konst, l.sub, l.bias, l.mul, l.halve, l.lo, l.hi}) Spread(lanes);
        l.reads = 0;
        for (u32 j = 0; j < 4; ++j) {
            const u32 cs = st.cin[j], as = st.ain[j];
            l.colourFrom[j] = static_cast<u8>(cs < 8                ? ((cs & 1) != 0 ? kSourceRegAlpha : kSourceReg) + cs / 2
                                              : cs == GX_CC_TEXC  ? kSourceTex
                                              : cs == GX_CC_TEXA  ? kSourceTexAlpha
                                              : cs == GX_CC_RASC  ? kSourceRas
                                              : cs == GX_CC_RASA  ? kSourceRasAlpha
                                              : cs == GX_CC_ONE   ? kSourceOne
                                              : cs == GX_CC_HALF  ? kSourceHalf
                                              : cs == GX_CC_KONST ? kSourceKonst
                                                                  : kSourceZero);
            l.alphaFrom[j] = static_cast<u8>(as < 4 ? kSourceReg + as
                                             : as == GX_CA_TEXA  ? kSourceTex
                                             : as == GX_CA_RASA  ? kSourceRas
                                             : as == GX_CA_KONST ? kSourceKonst
                                                                 : kSourceZero);
            l.reads = static_cast<u16>(l.reads | (1u << l.colourFrom[j]) | (1u << l.alphaFrom[j]));
        }
        l.product = l.colourFrom[0] == kSourceZero && l.alphaFrom[0] == kSourceZero && !st.csub && !st.asub && st.cbias == 0 &&
                    st.abias == 0 && st.cscale != GX_CS_DIVIDE_2 && st.ascale != GX_CS_DIVIDE_2 && st.cclamp && st.aclamp;
        l.scaled = st.cscale != GX_CS_SCALE_1 || st.ascale != GX_CS_SCALE_1;
        l.plainSwaps = std::memcmp(st.texSwap, "\0\1\2\3", 4) == 0 && std::memcmp(st.rasSwap, "\0\1\2\3", 4) == 0;
        l.sampled = st.map != nullptr && st.map->usable;
        l.plain = l.sampled && st.coord >= 0 && !st.map->needLod && st.map->sampler.Plain(l.plainLevel);
        l.lodFree = st.map == nullptr || !st.map->needLod;
        // Such a map's one level by its one filter (GxSampler::Plain), as SampleAtLod8 takes it at level of
        // detail 0: not dividing, inside the clamp of the coordinates.
        const auto lodZero = [](const Sampler* map, GxSampler::PlainLevel& out) -> const GxSampler::PlainLevel* {
            if (map == nullptr || !map->usable || map->needLod || !map->sampler.Plain(out)) return nullptr;
            out.divide = false;
            out.limitU = 32768.0f * static_cast<f32>(out.width);
            out.limitV = 32768.0f * static_cast<f32>(out.height);
            return &out;
        };
        l.lodZeroAt = l.lodFree ? lodZero(st.map, l.lodZero) : nullptr;
        l.lookupLodZeroAt = st.indirect ? lodZero(st.indMap, l.lookupLodZero) : nullptr;
    }
    p.indirectLanes = true;
    for (u32 i = 0; i < numStages; ++i) p.indirectLanes = p.indirectLanes && p.stages[i].lodFree;
    p.chain = numStages > 2 && numStages <= FlatTaps::kStages && !alphaTest && fogType == GX_FOG_NONE && (!zTest || zBefore) &&
              (!hasIndirect || p.indirectLanes);
    for (u32 i = 0; i < numStages; ++i) p.chain = p.chain && p.stages[i].plainSwaps;
    p.twoPlain = numStages == 2 && !hasIndirect && !alphaTest && fogType == GX_FOG_NONE;
    p.lens = false;
    if (p.twoPlain && !zTest) {
        const StageLanePlan::Stage &a = p.stages[0], &b = p.stages[1];
        const auto from = [](const u8* in, u8 x, u8 y, u8 z) { return in[1] == x && in[2] == y && in[3] == z; };
        p.lens = a.product && b.product && a.plainSwaps && b.plainSwaps && a.plain && b.plain && stages[0].ras >= 0 && stages[1].ras >= 0 &&
                 from(a.colourFrom, kSourceZero, kSourceZero, kSourceZero) && from(a.alphaFrom, kSourceTex, kSourceRas, kSourceZero) &&
                 from(b.colourFrom, kSourceTex, kSourceRas, kSourceZero) &&
                 from(b.alphaFrom, kSourceZero, kSourceZero, static_cast<u8>(kSourceReg + stages[0].adst));
    }
    p.products = p.twoPlain && !zTest && !p.lens && p.stages[0].product && p.stages[1].product && p.stages[0].plainSwaps &&
                 p.stages[1].plainSwaps;
    if (!p.products) return;
    for (u32 i = 0; i < 2; ++i) {
        const StageLanePlan::Stage& l = p.stages[i];
        // The second stage reads the registers the first wrote as the first left them.
        const auto slot = [&](u32 from) -> u8 {
            const u32 r = from & 3;
            const bool after = i == 1 && (r == stages[0].cdst || r == stages[0].adst);
            if (from < kSourceRegAlpha) return static_cast<u8>((after ? kSlotAfter : kSlotReg) + r);
            if (from < kSourceTex) return static_cast<u8>((after ? kSlotAfterAlpha : kSlotRegAlpha) + r);
            switch (from) {
                case kSourceTex: return static_cast<u8>(kSlotStage + kSlotsPerStage * i + kSlotTex);
                case kSourceTexAlpha: return static_cast<u8>(kSlotStage + kSlotsPerStage * i + kSlotTexAlpha);
                case kSourceRas: return static_cast<u8>(kSlotStage + kSlotsPerStage * i + kSlotRas);
                case kSourceRasAlpha: return static_cast<u8>(kSlotStage + kSlotsPerStage * i + kSlotRasAlpha);
                case kSourceKonst: return static_cast<u8>(kSlotStage + kSlotsPerStage * i + kSlotKonst);
                case kSourceOne: return kSlotOne;
                case kSourceHalf: return kSlotHalf;
                default: return kSlotZero;
            }
        };
        for (u32 j = 0; j < 3; ++j) {
            p.productFrom[i][j][0] = slot(l.alphaFrom[j + 1]);
            p.productFrom[i][j][1] = slot(l.colourFrom[j + 1]);
        }
    }
}

// Raster colours as texels, R G B A from the high byte.
template <u32 N, typename F, typename I>
[[gnu::always_inline]] inline void GxRasterizer::Impl::StageRasterColours(const F* cur, F w, I* ras) const {
    for (u32 ch = 0; ch < 2; ++ch) {
        if ((rasUsed & (1u << ch)) == 0) continue;
        I packed{};
        for (u32 c = 0; c < 4; ++c) {
            I v;
            if (rasFixed) {
                v = Splat<I>(rasConst[ch][c]);
            } else {
                v = __builtin_convertvector(cur[1 + kAttrColour + ch * 4 + c] * w + 0.5f, I);
                v = ClampV(v, I{}, Splat<I>(255));
            }
            packed |= v << (24 - 8 * c);
        }
        ras[ch] = packed;
    }
}

// With an indirect stage each pixel's texels are read as the general path reads them, from its attributes
// as that path works them out (those it does not read stay zero); the stages' arithmetic still goes N
// pixels at a time.
template <u32 N, bool kFlat, typename F, typename I>
[[gnu::always_inline]] inline void GxRasterizer::Impl::StageIndirectTexels(u32 stageCount, const F* cur, F w, I live, const f32* gx,
                                                                          const f32* gy, u32 (*texels)[N]) {
    const StageLanePlan& p = stagePlan;
    // Only the attributes the pixel work reads (an indirect stage reads no other), attribute by attribute:
    // spread pixel by pixel, each lane was read back alone after its vector's store. Stages whose maps
    // take a level of detail read theirs a pixel at a time.
    alignas(32) f32 attrs[(1 + kMaxAttr) * N];
    alignas(32) f32 ws[N];
    bool liveOne[N];
    if (!p.indirectLanes) {
        for (u64 bits = kFlat ? flatTaps.liveAttr : liveAttr; bits != 0; bits &= bits - 1) {
            const u32 i = static_cast<u32>(__builtin_ctzll(bits));
            std::memcpy(attrs + i * N, &cur[i], sizeof(cur[i]));
        }
        std::memcpy(ws, &w, sizeof(ws));
        for (u32 j = 0; j < N; ++j) liveOne[j] = live[j] != 0;
    }
    F prevS{}, prevT{};
    for (u32 i = 0; i < stageCount; ++i) {
        // A flat stage carries its coordinate to no later one (PlanFlatTaps).
        if (kFlat && flatTaps.stage[i]) continue;
        if (p.stages[i].lodFree) {
            const I found = IndirectStageLanes<N>(stages[i], cur, w, live, prevS, prevT);
            std::memcpy(texels[i], &found, sizeof(found));
            continue;
        }
        alignas(32) f32 ps[N], pt[N];
        std::memcpy(ps, &prevS, sizeof(ps));
        std::memcpy(pt, &prevT, sizeof(pt));
        IndirectStageTexels<N>(stages[i], attrs, ws, liveOne, gx, gy, ps, pt, texels[i]);
        std::memcpy(&prevS, ps, sizeof(ps));
        std::memcpy(&prevT, pt, sizeof(pt));
    }
}

// Stage `i`'s texels for the group at column `k`.
template <u32 N, bool kFlat, typename F, typename I>
[[gnu::always_inline]] inline I GxRasterizer::Impl::StageTexels(u32 i, s64 k, const F* cur, F w, I live, const f32* gx, const f32* gy,
                                                                const u32 (*indirectTexels)[N], bool indirect) {
    const StageSetup& st = stages[i];
    const StageLanePlan::Stage& l = stagePlan.stages[i];
    I texels{};
    if (kFlat && flatTaps.stage[i]) {
        alignas(32) u32 out[N];
        FetchFlat8(flatTaps.level[i], flatTaps, i, static_cast<size_t>(k), out);
        std::memcpy(&texels, out, sizeof(texels));
    } else if (indirect) {
        std::memcpy(&texels, indirectTexels[i], sizeof(texels));
    } else if (l.sampled && st.coord >= 0) {
        const u32 t = 1 + kAttrTex + 3 * static_cast<u32>(st.coord);
        if (!st.map->needLod) {
            // DirectTexel's coordinate: q, then s and t times w over q, in texels.
            F q = cur[t + 2] * w;
            const I usable = (q != 0.0f) & (q == q) & (q < std::numeric_limits<f32>::infinity()) & (q > -std::numeric_limits<f32>::infinity());
            const F oneF = Splat<F>(1.0f);
            const I qBits = Pick(usable, (I)(q), (I)(oneF));
            q = (F)(qBits);
            alignas(32) f32 us[N], vs[N];
            const F u = cur[t] * w / q * st.map->width, v = cur[t + 1] * w / q * st.map->height;
            std::memcpy(us, &u, sizeof(u));
            std::memcpy(vs, &v, sizeof(v));
            alignas(32) u32 out[N];
            bool done = false;
            if constexpr (N == 8) {
                done = l.plain && SamplePlain8(l.plainLevel, us, vs, out);
            } else {
                done = l.plain && SamplePlain4(l.plainLevel, us, vs, out);
            }
            if (!done) {
                for (u32 j = 0; j < N; j += 4) st.map->sampler.SampleOneLevelAt4(us + j, vs + j, out + j);
            }
            std::memcpy(&texels, out, sizeof(texels));
        } else {
            // With a level of detail, each pixel's coordinate as the general path works it out, then four
            // samples at a time.
            alignas(32) f32 as[N], at[N], aq[N], ws[N], u[N], v[N], s[N] = {}, tc[N] = {}, lod[N];
            bool liveOne[N];
            std::memcpy(as, &cur[t], sizeof(as));
            std::memcpy(at, &cur[t + 1], sizeof(at));
            std::memcpy(aq, &cur[t + 2], sizeof(aq));
            std::memcpy(ws, &w, sizeof(ws));
            for (u32 j = 0; j < N; ++j) liveOne[j] = live[j] != 0;
            StageCoordinates<N>(st, as, at, aq, ws, liveOne, gx, gy, u, v, lod);
            for (u32 j = 0; j < N; ++j) {
                if (!liveOne[j]) continue;
                s[j] = u[j] / st.map->width;
                tc[j] = v[j] / st.map->height;
            }
            alignas(32) u32 out[N];
            SampleLanes<N>(st.map->sampler, s, tc, lod, liveOne, out);
            for (u32 j = 0; j < N; ++j) {
                if (live[j]) texels[j] = static_cast<s32>(out[j]);
            }
        }
    } else if (l.sampled) {
        f32 none[1] = {};
        texels = Splat<I>(static_cast<s32>(DirectTexel(st, none, 0.0f, gx, gy)));
    }
    return texels;
}

// Stage `i` on four pixels' channels (`texelHalf` and `rasHalf` their texels and raster colours): the
// sources it reads, each once; the inputs then take their colour lanes from the colour selector's source
// and alpha's from the alpha one's. (Chosen by value among all the candidates, the compiler worked out
// every one of them for every input.)
template <u32 N, typename CH>
[[gnu::always_inline]] inline void GxRasterizer::Impl::CombineStage(u32 i, const u8* texelHalf, const u8* rasHalf, CH* source, CH* regs,
                                                                   CH alphaLanes, CH colourLanes) const {
    using UH = typename Px<4>::U;
    using IH = typename Px<4>::I;
    const StageSetup& st = stages[i];
    const StageLanePlan::Stage& l = stagePlan.stages[i];
    const u32 reads = l.reads;
    for (u32 r = 0; r < 4; ++r) {
        if ((reads & (1u << (kSourceReg + r))) != 0) source[kSourceReg + r] = regs[r];
        if ((reads & (1u << (kSourceRegAlpha + r))) != 0) source[kSourceRegAlpha + r] = SpreadAlpha<4>(regs[r]);
    }
    if ((reads & (1u << kSourceTex | 1u << kSourceTexAlpha)) != 0) {
        IH half4;
        std::memcpy(&half4, texelHalf, sizeof(IH));
        const CH tex = Channels<4>(half4);
        source[kSourceTex] = tex;
        source[kSourceTexAlpha] = SpreadAlpha<4>(tex);
    }
    if ((reads & (1u << kSourceRas | 1u << kSourceRasAlpha)) != 0) {
        IH half4;
        std::memcpy(&half4, rasHalf, sizeof(IH));
        const CH rasC = Channels<4>(half4);
        source[kSourceRas] = rasC;
        source[kSourceRasAlpha] = SpreadAlpha<4>(rasC);
    }
    if ((reads & (1u << kSourceKonst)) != 0) source[kSourceKonst] = FirstLanes<CH>(l.konst);
    const CH zeroC{}, full = Splat<CH>(s16{255});
    const UH byte = Splat<UH>(u16{255});
    CH v;
    if (l.product) {
        // TevLerp with a zero: d + (b x c + 128) / 256, which TevFinish scales and clamps (a register's
        // -1024 to 1023 plus a byte, times four, stays inside 16 bits).
        const UH ub = (UH)(Pick(alphaLanes, source[l.alphaFrom[1]], source[l.colourFrom[1]])) & byte;
        UH uc = (UH)(Pick(alphaLanes, source[l.alphaFrom[2]], source[l.colourFrom[2]])) & byte;
        uc += uc >> 7;
        const CH d = Pick(alphaLanes, source[l.alphaFrom[3]], source[l.colourFrom[3]]);
        v = d + (CH)((ub * uc + u16{128}) >> 8);
        if (l.scaled) v *= FirstLanes<CH>(l.mul);
        v = Clamp16<N>(v, zeroC, full);
    } else {
        CH in[4];
        for (u32 j = 0; j < 4; ++j) in[j] = Pick(alphaLanes, source[l.alphaFrom[j]], source[l.colourFrom[j]]);
        // TevLerp on the low bytes, then TevFinish.
        const UH ua = (UH)(in[0]) & byte, ub = (UH)(in[1]) & byte;
        UH uc = (UH)(in[2]) & byte;
        uc += uc >> 7;
        const UH lerp = (ua * (Splat<UH>(u16{256}) - uc) + ub * uc + u16{128}) >> 8;
        const CH sub = FirstLanes<CH>(l.sub);
        v = in[3] + (((CH)(lerp) ^ sub) - sub) + FirstLanes<CH>(l.bias);
        v *= FirstLanes<CH>(l.mul);
        v = Pick(FirstLanes<CH>(l.halve), CH(v >> 1), v);
        v = Clamp16<N>(v, FirstLanes<CH>(l.lo), FirstLanes<CH>(l.hi));
    }
    if (st.cdst == st.adst) {
        regs[st.cdst] = v;  // colour and alpha both: no round trip through the old value
    } else {
        regs[st.cdst] = Pick(colourLanes, v, regs[st.cdst]);
        regs[st.adst] = Pick(alphaLanes, v, regs[st.adst]);
    }
}

// The fog's blend of each pixel's colour with the fog colour, by its depth.
template <u32 N, typename F, typename CH>
[[gnu::always_inline]] inline void GxRasterizer::Impl::FogStageLanes(F zNdc, CH* src) {
    using UH = typename Px<4>::U;
    const F d = zNdc + 1.0f;
    const F ze = fogOrtho ? Splat<F>(fogNear) + d * fogDepthRange : Splat<F>(fogNearFar) / (Splat<F>(fogFar) - d * fogDepthRange);
    F t = (ze - fogStart) / fogRange;
    t = t < 0.0f ? Splat<F>(0.0f) : t > 1.0f ? Splat<F>(1.0f) : t;  // std::clamp keeps a lane that is not a number
    alignas(64) s16 weights[4 * N];
    for (u32 j = 0; j < N; ++j) {
        if (!(t[j] == memoFogT)) {
            memoFogT = t[j];
            memoFogK = FogAmount(t[j]);
        }
        const s16 kk = static_cast<s16>(std::max(memoFogK, 0));  // no fog weighs nothing
        weights[4 * j] = 0;
        weights[4 * j + 1] = weights[4 * j + 2] = weights[4 * j + 3] = kk;
    }
    const UH fog = FirstLanes<UH>(stagePlan.fog);
    for (u32 h = 0; h < N / 4; ++h) {
        UH kw;
        std::memcpy(&kw, weights + 16 * h, sizeof(kw));
        src[h] = (CH)(((UH)(src[h]) * (Splat<UH>(u16{256}) - kw) + fog * kw + u16{128}) >> 8);
    }
}

// The general stage loop's pixels N at a time: each lane does the
// arithmetic of a pixel of Raster's loop and Colour, in the same order, so the bytes are the same.
// Returns where it stopped (past `last`, or short of a group that would reach past the row's end).
// kTwoPlain: the plan's twoPlain holds, so the stage count and the steps it leaves out are known to the
// compiler, which unrolls the stages and drops the indirect, alpha-test and fog work.
template <u32 N, bool kTwoPlain, bool kFlat>
[[gnu::always_inline]] inline s64 GxRasterizer::Impl::StageLanes(size_t rowAt, s64 minX, s64 first, s64 last, f32 fy, const f32* base,
                                                                 const f32* gx, const f32* gy, f32 zb, f32 zx, f32 zy) {
    const u32 stageCount = kTwoPlain ? 2 : numStages;
    const bool indirect = !kTwoPlain && hasIndirect, testAlpha = !kTwoPlain && alphaTest;
    const bool fogged = !kTwoPlain && fogType != GX_FOG_NONE;
    using F = typename Px<N>::F;
    using I = typename Px<N>::I;
    // The channel work goes four pixels at a time (16 lanes, one AVX2 register): on wider vectors GCC
    // moved the channels through the stack in pieces and stalled reading them back whole.
    constexpr u32 kHalves = N / 4;
    using CH = typename Px<4>::C;
    using IH = typename Px<4>::I;
    const StageLanePlan& p = stagePlan;
    u32* colours = efb->ColourData() + rowAt;
    u32* depths = efb->DepthData() + rowAt;
    // The last column a group may start at: a group never reaches into the next row, which another band's
    // thread may be drawing (DrawBands).
    const size_t lastGroup = static_cast<size_t>(kEfbWidth) - N;
    const CH alphaLanes = FirstLanes<CH>(p.alphaLanes), colourLanes = ~alphaLanes;
    const CH zeroC{}, full = Splat<CH>(s16{255}), half = Splat<CH>(s16{128});
    // The row's term of each plane (the general path adds base + gradient x column + it, in that order).
    f32 rowTerm[1 + kMaxAttr];
    // Flat: the coordinates are not worked out per pixel.
    const u64 attrs = kFlat ? flatTaps.liveAttr : liveAttr;
    for (u64 live = attrs; live != 0; live &= live - 1) {
        const u32 i = static_cast<u32>(__builtin_ctzll(live));
        rowTerm[i] = gy[i] * fy;
    }
    const f32 zRow = zy * fy;
    I iota;
    for (u32 i = 0; i < N; ++i) iota[i] = static_cast<s32>(i);
    CH source[kSources];
    source[kSourceOne] = full;
    source[kSourceHalf] = half;
    source[kSourceZero] = zeroC;
    s64 k = first;
    for (; k <= last; k += N) {
        const size_t x = static_cast<size_t>(minX + k - offX);
        if (x > lastGroup) break;
        const I column = Splat<I>(static_cast<s32>(k)) + iota;
        I live = column <= Splat<I>(static_cast<s32>(last));
        const F fx = __builtin_convertvector(column, F);
        const F zNdc = Splat<F>(zb) + Splat<F>(zx) * fx + zRow;
        I z{};
        if (zTest) {
            // Depth(): the clamp keeps a lane that is not a number, which then converts as the scalar does.
            F zv = Splat<F>(vpFar) + zNdc * (vpFar - vpNear);
            zv = zv < 0.0f ? Splat<F>(0.0f) : zv > 1.0f ? Splat<F>(1.0f) : zv;
            z = __builtin_convertvector(zv * 16777215.0f + 0.5f, I);
            z = z > 0xFFFFFF ? Splat<I>(0xFFFFFF) : z;
        }
        I oldDepth;
        std::memcpy(&oldDepth, depths + x, sizeof(oldDepth));
        if (zTest && zBefore) {
            live &= CompareV(zFunc, z, oldDepth);
            if (!Any(live)) continue;
            if (zUpdate) {
                oldDepth = Pick(live, z, oldDepth);
                std::memcpy(depths + x, &oldDepth, sizeof(oldDepth));
            }
        }
        // The attributes the pixel work reads.
        F cur[1 + kMaxAttr];
        for (u64 bits = attrs; bits != 0; bits &= bits - 1) {
            const u32 i = static_cast<u32>(__builtin_ctzll(bits));
            cur[i] = Splat<F>(base[i]) + Splat<F>(gx[i]) * fx + rowTerm[i];
        }
        const F invW = cur[0];
        const F reciprocal = 1.0f / invW;
        const I wBits = (I)(reciprocal) & (invW != 0.0f);
        const F w = (F)(wBits);
        I ras[2] = {};
        StageRasterColours<N>(cur, w, ras);
        CH reg[kHalves][4];
        for (u32 h = 0; h < kHalves; ++h) {
            for (u32 r = 0; r < 4; ++r) reg[h][r] = FirstLanes<CH>(p.registers[r]);
        }
        alignas(32) u32 indirectTexels[16][N];
        if (indirect) StageIndirectTexels<N, kFlat>(stageCount, cur, w, live, gx, gy, indirectTexels);
        u32 lastC = 0, lastA = 0;
        for (u32 i = 0; i < stageCount; ++i) {
            const StageSetup& st = stages[i];
            I texels = StageTexels<N, kFlat>(i, k, cur, w, live, gx, gy, indirectTexels, indirect);
            I rc = st.ras >= 0 ? ras[st.ras] : I{};
            if (!p.stages[i].plainSwaps) {
                texels = Swapped<N>(texels, st.texSwap);
                rc = Swapped<N>(rc, st.rasSwap);
            }
            for (u32 h = 0; h < kHalves; ++h) {
                CombineStage<N>(i, reinterpret_cast<const u8*>(&texels) + h * sizeof(IH), reinterpret_cast<const u8*>(&rc) + h * sizeof(IH), source,
                             reg[h], alphaLanes, colourLanes);
            }
            lastC = st.cdst;
            lastA = st.adst;
        }
        CH src[kHalves];
        for (u32 h = 0; h < kHalves; ++h) src[h] = Clamp16<N>(Pick(alphaLanes, reg[h][lastA], reg[h][lastC]), zeroC, full);
        alignas(64) s16 channels[4 * N];
        if (testAlpha) {
            std::memcpy(channels, src, sizeof(src));
            for (u32 j = 0; j < N; ++j) live[j] = live[j] != 0 && AlphaPasses(channels[4 * j]) ? -1 : 0;
        }
        if (zTest && !zBefore) {
            live &= CompareV(zFunc, z, oldDepth);
            if (zUpdate) {
                oldDepth = Pick(live, z, oldDepth);
                std::memcpy(depths + x, &oldDepth, sizeof(oldDepth));
            }
        }
        if (!Any(live)) continue;
        if (fogged) FogStageLanes<N>(zNdc, src);
        if constexpr (N == 8) {
            // In the eight-pixel row loops' lane order (pixels 0, 1, 4, 5 and 2, 3, 6, 7), blended in place:
            // a round trip of each half through the four-pixel blend stalled on its stores.
            StoreStageLanes8(colours + x, reinterpret_cast<const u8*>(src), reinterpret_cast<const u8*>(&live));
            pixels += CountSet(live);
            continue;
        }
        I old;
        std::memcpy(&old, colours + x, sizeof(old));
        alignas(32) u32 out[N];
        std::memcpy(channels, src, sizeof(src));
        for (u32 j = 0; j < N; j += 4) {
            const __m128i src01 = _mm_load_si128(reinterpret_cast<const __m128i*>(channels + 4 * j));
            const __m128i src23 = _mm_load_si128(reinterpret_cast<const __m128i*>(channels + 4 * j + 8));
            _mm_store_si128(reinterpret_cast<__m128i*>(out + j), BlendLanes(src01, src23, _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + x + j))));
        }
        I written;
        std::memcpy(&written, out, sizeof(written));
        written = Pick(live, written, old);
        std::memcpy(colours + x, &written, sizeof(written));
        pixels += CountSet(live);
    }
    return k;
}

s64 GxRasterizer::Impl::StageLanes4(size_t rowAt, s64 minX, s64 first, s64 last, f32 fy, const f32* base, const f32* gx, const f32* gy,
                                    f32 zb, f32 zx, f32 zy) {
    return stagePlan.twoPlain ? StageLanes<4, true>(rowAt, minX, first, last, fy, base, gx, gy, zb, zx, zy)
                              : StageLanes<4, false>(rowAt, minX, first, last, fy, base, gx, gy, zb, zx, zy);
}

s64 GxRasterizer::Impl::StageLanes8(size_t rowAt, s64 minX, s64 first, s64 last, f32 fy, const f32* base, const f32* gx, const f32* gy,
                                    f32 zb, f32 zx, f32 zy) {
    if (flatTaps.on && FlatRow(fy, base, gy)) {
        if (flatTaps.chain) return ChainLanes8(rowAt, minX, first, last, fy, base, gx, gy, zb, zx, zy);
        if (!stagePlan.twoPlain) return StageLanes<8, false, true>(rowAt, minX, first, last, fy, base, gx, gy, zb, zx, zy);
        if (stagePlan.lens) return LensLanes8(rowAt, minX, first, last, fy, base, gx, gy);
        if (stagePlan.products) return ProductLanes8(rowAt, minX, first, last, fy, base, gx, gy);
        return StageLanes<8, true, true>(rowAt, minX, first, last, fy, base, gx, gy, zb, zx, zy);
    }
    return stagePlan.twoPlain ? StageLanes<8, true>(rowAt, minX, first, last, fy, base, gx, gy, zb, zx, zy)
                              : StageLanes<8, false>(rowAt, minX, first, last, fy, base, gx, gy, zb, zx, zy);
}

namespace {

// Four pixels' texels (the first or second four of eight) as channels.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LensHalf(const void* texels, u32 h) {
    return _mm256_cvtepu8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(static_cast<const u8*>(texels) + 16 * h)));
}
// TevLerp's b x c with a zero: (b x (c + c / 128) + 128) / 256.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i ChannelProduct(__m256i b, __m256i c) {
    const __m256i weight = _mm256_add_epi16(c, _mm256_srli_epi16(c, 7));
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(b, weight), _mm256_set1_epi16(128)), 8);
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i ClampChannels(__m256i v) {
    return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), _mm256_set1_epi16(255));
}

}  // namespace

namespace {

// The two-stage row loops' raster colours (R << 24 | G << 16 | B << 8 | A): each channel's row term, the
// triangle's fixed ones, and eight columns' own from base + gradient x column + row term, 1/w one value.
void RasterRowTerms(u32 rasUsed, f32 fy, const f32* gy, f32* rowTerm) {
    for (u32 ch = 0; ch < 2; ++ch) {
        for (u32 c = 0; c < 4; ++c) rowTerm[ch * 4 + c] = (rasUsed & (1u << ch)) != 0 ? gy[1 + kAttrColour + ch * 4 + c] * fy : 0.0f;
    }
}
[[gnu::target("avx2"), gnu::always_inline]] inline void FixedRasterColours8(const s32 (&rasConst)[2][4], Px<8>::I* ras) {
    for (u32 ch = 0; ch < 2; ++ch) {
        ras[ch] = Splat<Px<8>::I>(static_cast<s32>(static_cast<u32>(rasConst[ch][0]) << 24 | static_cast<u32>(rasConst[ch][1]) << 16 |
                                                   static_cast<u32>(rasConst[ch][2]) << 8 | static_cast<u32>(rasConst[ch][3])));
    }
}
[[gnu::target("avx2"), gnu::always_inline]] inline void RasterColours8(u32 rasUsed, Px<8>::I column, const f32* base, const f32* gx,
                                                                       const f32* rowTerm, Px<8>::F w, Px<8>::I* ras) {
    using F = Px<8>::F;
    using I = Px<8>::I;
    const F fx = __builtin_convertvector(column, F);
    for (u32 ch = 0; ch < 2; ++ch) {
        if ((rasUsed & (1u << ch)) == 0) continue;
        I packed{};
        for (u32 c = 0; c < 4; ++c) {
            const u32 i = 1 + kAttrColour + ch * 4 + c;
            const F cur = Splat<F>(base[i]) + Splat<F>(gx[i]) * fx + rowTerm[ch * 4 + c];
            packed |= ClampV(__builtin_convertvector(cur * w + 0.5f, I), I{}, Splat<I>(255)) << (24 - 8 * c);
        }
        ras[ch] = packed;
    }
}

}  // namespace

// StageLanes<8, true, true> for the lens's programme, its sources and steps known here: per group only the
// two fetches, the raster colour where it changes, two products and their scales.
s64 GxRasterizer::Impl::LensLanes8(size_t rowAt, s64 minX, s64 first, s64 last, f32 fy, const f32* base, const f32* gx, const f32* gy) {
    using F = Px<8>::F;
    using I = Px<8>::I;
    const StageLanePlan& p = stagePlan;
    u32* colours = efb->ColourData() + rowAt;
    const size_t lastGroup = static_cast<size_t>(kEfbWidth) - 8;
    const __m256i alphaLanes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.alphaLanes));
    // The first stage's alpha scale on every lane (only alpha is kept from it), the second's scales by lane.
    const __m256i scale0 = _mm256_set1_epi16(p.stages[0].mul[0]);
    const __m256i scale1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.stages[1].mul));
    const u32 ras0 = static_cast<u32>(stages[0].ras), ras1 = static_cast<u32>(stages[1].ras);
    // The raster colours' rows of the stage loop (base + gradient x column + row term), 1/w one value.
    f32 rowTerm[8];
    RasterRowTerms(rasUsed, fy, gy, rowTerm);
    const F w = Splat<F>(flatTaps.w);
    I ras[2] = {};
    if (rasFixed) FixedRasterColours8(rasConst, ras);
    I iota;
    for (u32 i = 0; i < 8; ++i) iota[i] = static_cast<s32>(i);
    // Kept in a local: the stores may alias the rasterizer's own fields.
    u64 drawn = 0;
    s64 k = first;
    for (; k <= last; k += 8) {
        const size_t x = static_cast<size_t>(minX + k - offX);
        if (x > lastGroup) break;
        const I column = Splat<I>(static_cast<s32>(k)) + iota;
        const I live = column <= Splat<I>(static_cast<s32>(last));
        if (!rasFixed) {
            RasterColours8(rasUsed, column, base, gx, rowTerm, w, ras);
        }
        alignas(32) u32 mask[8], picture[8];
        FetchFlat8(p.stages[0].plainLevel, flatTaps, 0, static_cast<size_t>(k), mask);
        FetchFlat8(p.stages[1].plainLevel, flatTaps, 1, static_cast<size_t>(k), picture);
        __m256i src[2];
        for (u32 h = 0; h < 2; ++h) {
            const __m256i r0 = LensHalf(&ras[ras0], h), r1 = LensHalf(&ras[ras1], h);
            // The first stage's alpha lanes: the mask's alpha times the raster's, scaled and clamped.
            const __m256i alpha = ClampChannels(_mm256_mullo_epi16(ChannelProduct(LensHalf(mask, h), r0), scale0));
            // The second: colour the picture's times the raster's, alpha the first's, each scaled and clamped.
            src[h] = ClampChannels(_mm256_mullo_epi16(_mm256_blendv_epi8(ChannelProduct(LensHalf(picture, h), r1), alpha, alphaLanes), scale1));
        }
        StoreBlended8(reinterpret_cast<__m256i*>(colours + x), (__m256i)(live), _mm256_permute2x128_si256(src[0], src[1], 0x20),
                      _mm256_permute2x128_si256(src[0], src[1], 0x31));
        drawn += CountSet(live);
    }
    pixels += drawn;
    return k;
}

namespace {

// Eight texels (R << 24 | G << 16 | B << 8 | A) as two registers of channels, alpha first: pixels 0, 1, 4, 5
// in `out[0]`, 2, 3, 6, 7 in `out[1]`, as the eight-pixel stores take them.
[[gnu::target("avx2"), gnu::always_inline]] inline void ChannelHalves(__m256i texels, __m256i* out) {
    out[0] = _mm256_unpacklo_epi8(texels, _mm256_setzero_si256());
    out[1] = _mm256_unpackhi_epi8(texels, _mm256_setzero_si256());
}
// Each pixel's alpha (its first lane) over its four lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i SpreadAlpha8(__m256i c) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(c, 0), 0);
}
// Colour lanes of `colour` and alpha lanes of `alpha`.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i AlphaOf(__m256i alpha, __m256i colour) { return _mm256_blend_epi16(colour, alpha, 0x11); }
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Pattern8(const s16* lanes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes));
}
// The raster colour a stage reads (channels of eight pixels' R << 24 | G << 16 | B << 8 | A), and its
// alpha spread, into the stage's slots.
[[gnu::target("avx2"), gnu::always_inline]] inline void RasterSlots(__m256i ras, bool spread, __m256i* own) {
    ChannelHalves(ras, own + kSlotRas * 2);
    if (!spread) return;
    own[kSlotRasAlpha * 2] = SpreadAlpha8(own[kSlotRas * 2]);
    own[kSlotRasAlpha * 2 + 1] = SpreadAlpha8(own[kSlotRas * 2 + 1]);
}
// TevLerp with a zero, then TevFinish's scale and clamp, on half a group: d + (b x (c + c / 128) + 128) / 256,
// each input's alpha and colour lanes from the slots `from` points at (b, c, d; alpha, then colour).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i ProductStage(const __m256i* const* from, u32 h, bool scaled, __m256i scale) {
    const __m256i byte = _mm256_set1_epi16(255);
    const __m256i b = _mm256_and_si256(AlphaOf(from[0][h], from[1][h]), byte);
    const __m256i c = _mm256_and_si256(AlphaOf(from[2][h], from[3][h]), byte);
    __m256i v = _mm256_add_epi16(AlphaOf(from[4][h], from[5][h]), ChannelProduct(b, c));
    if (scaled) v = _mm256_mullo_epi16(v, scale);
    return ClampChannels(v);
}
// Which of TevFinish's steps a stage needs: all (the sign, bias, scale, halving and clamp of its patterns);
// no bias and no halving in either part; or none but the clamp to 0..255 (adding, unscaled, both clamped).
enum class Finish : u8 { kAll, kUnbiased, kPlain };
// TevFinish of d and TevLerp's result `lerp` by the stage's patterns: the sign, bias, scale, halving and clamp
// (kFinish leaves out the steps that give back what they are given there).
template <Finish kFinish = Finish::kAll, typename Stage>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i FinishStage(__m256i d, __m256i lerp, const Stage& l) {
    if constexpr (kFinish == Finish::kPlain) return ClampChannels(_mm256_add_epi16(d, lerp));
    const __m256i sub = Pattern8(l.sub);
    __m256i v = _mm256_add_epi16(d, _mm256_sub_epi16(_mm256_xor_si256(lerp, sub), sub));
    if constexpr (kFinish == Finish::kAll) v = _mm256_add_epi16(v, Pattern8(l.bias));
    v = _mm256_mullo_epi16(v, Pattern8(l.mul));
    if constexpr (kFinish == Finish::kAll) v = _mm256_blendv_epi8(v, _mm256_srai_epi16(v, 1), Pattern8(l.halve));
    return _mm256_min_epi16(_mm256_max_epi16(v, Pattern8(l.lo)), Pattern8(l.hi));
}
// ProductStage whose c is the same over the group, its weight (c + c / 128 as Lerp takes it) `weight`:
// b's lanes lie in 0..255 and the weight's in 0..256, so (b x weight + 128) / 256 is one rounding multiply.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i WeightedProductStage(const __m256i* const* from, u32 h, bool scaled, __m256i scale,
                                                                               __m256i weight) {
    const __m256i b = _mm256_and_si256(AlphaOf(from[0][h], from[1][h]), _mm256_set1_epi16(255));
    __m256i v = _mm256_add_epi16(AlphaOf(from[4][h], from[5][h]), _mm256_mulhrs_epi16(b, weight));
    if (scaled) v = _mm256_mullo_epi16(v, scale);
    return ClampChannels(v);
}
// GeneralStage whose c is the same over the group, its weight as Lerp takes it `weight`.
// kWhole: each input's alpha and colour come from one slot.
template <Finish kFinish = Finish::kAll, bool kWhole = false, typename Stage>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i WeightedGeneralStage(const __m256i* const* from, u32 h, const Stage& l, __m256i weight) {
    const __m256i byte = _mm256_set1_epi16(255);
    const auto input = [&](u32 j) __attribute__((target("avx2"), always_inline)) {
        return kWhole ? from[2 * j][h] : AlphaOf(from[2 * j][h], from[2 * j + 1][h]);
    };
    const __m256i a = _mm256_and_si256(input(0), byte);
    const __m256i b = _mm256_and_si256(input(1), byte);
    return FinishStage<kFinish>(input(3), Lanes8::LerpWeighted(a, b, weight), l);
}
// TevLerp on the inputs' low bytes, then TevFinish (the sign, bias, scale, halving and clamp of the
// stage's patterns), on half a group, as the stage loop works them out: inputs a, b, c, d from the slots
// `from` points at (alpha, then colour).
template <Finish kFinish = Finish::kAll, typename Stage>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i GeneralStage(const __m256i* const* from, u32 h, const Stage& l) {
    __m256i c = _mm256_and_si256(AlphaOf(from[4][h], from[5][h]), _mm256_set1_epi16(255));
    c = _mm256_add_epi16(c, _mm256_srli_epi16(c, 7));
    return WeightedGeneralStage<kFinish>(from, h, l, Lanes8::LerpWeight(c));
}
// SampleAtLodZero for eight lanes: with `level` (a map taking no level of detail, its one level by its one
// filter, not dividing), GxSampler::SampleAtLod8's steps at level of detail 0 here, with no call: a lane
// whose s or t is not finite reads (0, 0), the others clamped to +-32768, then times the level's size.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i SampleAtLodZero8(const GxSampler& sampler, const GxSampler::PlainLevel* level, Px<8>::F s,
                                                                           Px<8>::F t) {
    if (level != nullptr) {
        const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)), largest = _mm256_set1_ps(std::numeric_limits<f32>::max());
        const __m256 sv = (__m256)(s), tv = (__m256)(t);
        const __m256 finite = _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(sv, magnitude), largest, _CMP_LE_OQ),
                                            _mm256_cmp_ps(_mm256_and_ps(tv, magnitude), largest, _CMP_LE_OQ));
        const __m256 lo = _mm256_set1_ps(-32768.0f), hi = _mm256_set1_ps(32768.0f);
        const __m256 u = _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(_mm256_and_ps(sv, finite), lo), hi), _mm256_set1_ps(static_cast<f32>(level->width)));
        const __m256 v = _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(_mm256_and_ps(tv, finite), lo), hi), _mm256_set1_ps(static_cast<f32>(level->height)));
        __m256i texels;
        if (Lanes8::Sample(*level, u, v, texels)) return texels;
    }
    return (__m256i)(SampleAtLodZero<8>(sampler, s, t));
}

// What SampleAtLodZero8 works out from t where t is one finite value over eight lanes (`across`: the
// level's taps across its rows there; false where that t lies outside the level's limits).
// Left unset until BeginRowAtLodZero: the chain loop keeps one for each stage at every row.
struct RowAtLodZero {
    f32 t;
    Lanes8::Taps across;
    // A linear level whose columns clamp: eight lanes all before its first column's centre, or all past its
    // last's, read that column's texel (its two taps one texel, whatever their weight), lerped across the
    // row's taps: `first` and `last` in every lane, lanes past `lastFrom` (set only with `ends`).
    bool ends;
    f32 lastFrom;
    __m256i first, last;
};
[[gnu::target("avx2"), gnu::always_inline]] inline bool BeginRowAtLodZero(const GxSampler::PlainLevel& level, f32 t, RowAtLodZero& row) {
    if (!std::isfinite(t) || level.divide) return false;
    const __m256 v = _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(_mm256_set1_ps(t), _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32768.0f)),
                                   _mm256_set1_ps(static_cast<f32>(level.height)));
    if (!Lanes8::InsideV(level, v)) return false;
    Lanes8::PlaceAcross(level, v, row.across);
    row.t = t;
    row.ends = level.linear && level.maskS < 0;
    if (row.ends) {
        Lanes8::Taps end = row.across;
        end.xa = end.xb = end.wu = _mm256_setzero_si256();
        row.first = Lanes8::Fetch(level, end);
        end.xa = end.xb = _mm256_set1_epi32(static_cast<s32>(level.width) - 1);
        row.last = Lanes8::Fetch(level, end);
        row.lastFrom = static_cast<f32>(level.width) - 0.5f;
    }
    return true;
}
// SampleAtLodZero8 at (s, row.t): the same texels, with only the steps that owe something to s.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i SampleRowAtLodZero8(const GxSampler& sampler, const GxSampler::PlainLevel& level,
                                                                              const RowAtLodZero& row, Px<8>::F s) {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)), largest = _mm256_set1_ps(std::numeric_limits<f32>::max());
    const __m256 sv = (__m256)(s);
    const __m256 finite = _mm256_cmp_ps(_mm256_and_ps(sv, magnitude), largest, _CMP_LE_OQ);
    const __m256 u = _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(_mm256_and_ps(sv, finite), _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32768.0f)),
                                   _mm256_set1_ps(static_cast<f32>(level.width)));
    if (Lanes8::InsideU(level, u)) {
        if (row.ends) {
            if (_mm256_movemask_ps(_mm256_cmp_ps(u, _mm256_set1_ps(0.5f), _CMP_LT_OQ)) == 0xFF) return row.first;
            if (_mm256_movemask_ps(_mm256_cmp_ps(u, _mm256_set1_ps(row.lastFrom), _CMP_GT_OQ)) == 0xFF) return row.last;
        }
        Lanes8::Taps taps = row.across;
        Lanes8::PlaceAlong(level, u, taps);
        return Lanes8::FetchNearby(level, taps);
    }
    return (__m256i)(SampleAtLodZero<8>(sampler, s, Splat<Px<8>::F>(row.t)));
}

// For a lookup that moves a coordinate `ownU` along one row of a level whose columns clamp (OffsetAlong,
// then SampleRowAtLodZero8 at that place over the map's width): where the lookup's texels, whatever they are
// in its rows `ya` and `yb`, move every place before the level's first column's centre, that column's
// texel (row.first), or past its last's, row.last; null where they may not. Each component lies between
// the least and the most its byte takes in those rows (a format of fewer bits masks it: its whole range),
// so the place between the matrix's bounds of them; the margin is far above what the lanes' rounding in
// floats could move it by.
[[gnu::target("avx2")]] const __m256i* AlongRowEnd(const StageSetup& st, const GxSampler::PlainLevel& lookup, s32 ya, s32 yb, f32 ownU,
                                                   const GxSampler::PlainLevel& level, const RowAtLodZero& row) {
    if (!row.ends || lookup.texels == nullptr) return nullptr;
    u32 least = 0, most = 0;
    Lanes8::ByteBounds(lookup.texels + u64{static_cast<u32>(ya)} * lookup.width, lookup.width, least, most);
    if (yb != ya) {
        u32 lo = 0, hi = 0;
        Lanes8::ByteBounds(lookup.texels + u64{static_cast<u32>(yb)} * lookup.width, lookup.width, lo, hi);
        for (u32 j = 0; j < 32; j += 8) {
            least = (least & ~(0xFFu << j)) | std::min(least & 0xFFu << j, lo & 0xFFu << j);
            most = (most & ~(0xFFu << j)) | std::max(most & 0xFFu << j, hi & 0xFFu << j);
        }
    }
    static constexpr s32 kMask[4] = {255, 31, 15, 7};
    const s32 mask = kMask[st.indFormat], bias = st.indFormat == 0 ? -128 : 1;
    const f32* m = st.indMtx;
    f64 lo = 0, hi = 0, size = 0;
    for (u32 j = 0; j < 3; ++j) {
        const s32 b = (st.indBias & (1u << j)) != 0 ? bias : 0;
        const s32 a = mask == 255 ? static_cast<s32>((least >> (8 * j)) & 0xFF) : 0;
        const s32 z = mask == 255 ? static_cast<s32>((most >> (8 * j)) & 0xFF) : mask;
        const f64 p = f64{m[j]} * (a + b), q = f64{m[j]} * (z + b);
        lo += std::min(p, q);
        hi += std::max(p, q);
        size += std::max(std::abs(p), std::abs(q));
    }
    const f64 scale = st.indMtxScale;
    const f64 uLo = ownU + std::min(lo * scale, hi * scale), uHi = ownU + std::max(lo * scale, hi * scale);
    size = size * std::abs(scale) + std::abs(f64{ownU});
    // Far from float's range (where the lanes would overflow, or the map's size is none), nothing is known.
    const f64 toLevel = static_cast<f64>(level.width) / st.map->width;
    if (!(size < 1e30) || !(toLevel > 0 && toLevel < 1e30)) return nullptr;
    const f64 margin = (size * toLevel + 1) * 0x1p-16;
    if (uHi * toLevel + margin < 0.5) return &row.first;
    if (uLo * toLevel - margin > row.lastFrom) return &row.last;
    return nullptr;
}

}  // namespace

// A row loop's group of eight from pixel k, at frame-buffer column `column`: where it would pass the
// row's end, the group that ends there (`at`, its lanes before k not drawn: their columns' taps are the
// triangle's) in place of one at a time; false where the row is too short for one.
inline bool GroupEndingInRow(s64 column, s64 k, size_t& x, s64& at) {
    constexpr size_t lastGroup = static_cast<size_t>(kEfbWidth) - 8;
    x = static_cast<size_t>(column);
    at = k;
    if (x > lastGroup) {
        at -= static_cast<s64>(x - lastGroup);
        if (at < 0) return false;
        x = lastGroup;
    }
    return true;
}

// A stage's texture slots holding one texel everywhere (a map read without a coordinate), its alpha spread.
[[gnu::target("avx2")]] inline void UniformTexSlots(u32 texel, __m256i* own) {
    ChannelHalves(_mm256_set1_epi32(static_cast<s32>(texel)), own + kSlotTex * 2);
    own[kSlotTexAlpha * 2] = SpreadAlpha8(own[kSlotTex * 2]);
    own[kSlotTexAlpha * 2 + 1] = SpreadAlpha8(own[kSlotTex * 2 + 1]);
}

// StageLanes<8, true, true> for two stages of d + b x c (each scaled, both clamps) with plain swaps and no
// depth test: per group only the texels and raster colours that change, and each stage's product, its
// inputs taken from a table of the group's sources whose constants are filled in once a row.
s64 GxRasterizer::Impl::ProductLanes8(size_t rowAt, s64 minX, s64 first, s64 last, f32 fy, const f32* base, const f32* gx, const f32* gy) {
    using F = Px<8>::F;
    using I = Px<8>::I;
    const StageLanePlan& p = stagePlan;
    u32* colours = efb->ColourData() + rowAt;
    const FlatStore how = FlatStoreFor();
    alignas(32) __m256i slots[kSlots][2];
    for (u32 r = 0; r < 4; ++r) {
        slots[kSlotReg + r][0] = slots[kSlotReg + r][1] = slots[kSlotAfter + r][0] = slots[kSlotAfter + r][1] = Pattern8(p.registers[r]);
        slots[kSlotRegAlpha + r][0] = slots[kSlotRegAlpha + r][1] = slots[kSlotAfterAlpha + r][0] = slots[kSlotAfterAlpha + r][1] =
            SpreadAlpha8(Pattern8(p.registers[r]));
    }
    slots[kSlotOne][0] = slots[kSlotOne][1] = _mm256_set1_epi16(255);
    slots[kSlotHalf][0] = slots[kSlotHalf][1] = _mm256_set1_epi16(128);
    slots[kSlotZero][0] = slots[kSlotZero][1] = _mm256_setzero_si256();
    // What each stage reads that changes from group to group.
    bool fetch[2] = {}, texAlpha[2] = {}, rasAlpha[2] = {}, afterAlpha = false;
    __m256i scale[2];
    for (u32 i = 0; i < 2; ++i) {
        const StageSetup& st = stages[i];
        const StageLanePlan::Stage& l = p.stages[i];
        __m256i* own = slots[kSlotStage + kSlotsPerStage * i];
        own[kSlotKonst * 2] = own[kSlotKonst * 2 + 1] = Pattern8(l.konst);
        scale[i] = Pattern8(l.mul);
        fetch[i] = flatTaps.stage[i] && (l.reads & (1u << kSourceTex | 1u << kSourceTexAlpha)) != 0;
        texAlpha[i] = (l.reads & (1u << kSourceTexAlpha)) != 0;
        rasAlpha[i] = (l.reads & (1u << kSourceRasAlpha)) != 0;
        if (i == 1) afterAlpha = (l.reads & (0xFu << kSourceRegAlpha)) != 0;
        if (!fetch[i]) {
            // A map read without a coordinate gives one texel everywhere; none reads zero.
            f32 none[1] = {};
            const u32 texel = l.sampled && !flatTaps.stage[i] ? DirectTexel(st, none, 0.0f, gx, gy) : 0;
            UniformTexSlots(texel, own);
        }
    }
    // The raster colours (base + gradient x column + row term, 1/w one value), fixed over the triangle or not.
    f32 rowTerm[8];
    RasterRowTerms(rasUsed, fy, gy, rowTerm);
    const F w = Splat<F>(flatTaps.w);
    const s32 ras0 = stages[0].ras, ras1 = stages[1].ras;
    __m256i* const own0 = slots[kSlotStage];
    __m256i* const own1 = slots[kSlotStage + kSlotsPerStage];
    if (rasFixed) {
        I ras[2] = {};
        FixedRasterColours8(rasConst, ras);
        RasterSlots(ras0 >= 0 ? (__m256i)(ras[ras0]) : _mm256_setzero_si256(), true, own0);
        RasterSlots(ras1 >= 0 ? (__m256i)(ras[ras1]) : _mm256_setzero_si256(), true, own1);
    }
    const u32 cdst0 = stages[0].cdst, adst0 = stages[0].adst;
    const bool scaled0 = p.stages[0].scaled, scaled1 = p.stages[1].scaled;
    // Each input's slots by address, worked out once (indices read back from the plan at every group
    // cost a load, a shift and an add each).
    const __m256i* from[2][6];
    for (u32 i = 0; i < 2; ++i) {
        for (u32 j = 0; j < 6; ++j) from[i][j] = slots[p.productFrom[i][j / 2][j % 2]];
    }
    I iota;
    for (u32 i = 0; i < 8; ++i) iota[i] = static_cast<s32>(i);
    // Kept in a local: the stores may alias the rasterizer's own fields.
    u64 drawn = 0;
    s64 k = first;
    for (; k <= last; k += 8) {
        size_t x;
        s64 at;
        if (!GroupEndingInRow(minX + k - offX, k, x, at)) break;
        const I column = Splat<I>(static_cast<s32>(at)) + iota;
        const I live = (column >= Splat<I>(static_cast<s32>(k))) & (column <= Splat<I>(static_cast<s32>(last)));
        if (!rasFixed) {
            I ras[2] = {};
            RasterColours8(rasUsed, column, base, gx, rowTerm, w, ras);
            RasterSlots(ras0 >= 0 ? (__m256i)(ras[ras0]) : _mm256_setzero_si256(), rasAlpha[0], own0);
            RasterSlots(ras1 >= 0 ? (__m256i)(ras[ras1]) : _mm256_setzero_si256(), rasAlpha[1], own1);
        }
        for (u32 i = 0; i < 2; ++i) {
            if (!fetch[i]) continue;
            const Lanes8::Taps taps = Lanes8::FlatRowTaps(flatTaps.ya[i], flatTaps.yb[i], flatTaps.wv[i],
                                                          flatTaps.xa[i], flatTaps.xb[i], flatTaps.wu[i], at);
            __m256i* own = slots[kSlotStage + kSlotsPerStage * i];
            ChannelHalves(Lanes8::Fetch(p.stages[i].plainLevel, taps, flatTaps.xa[i] + at), own + kSlotTex * 2);
            if (texAlpha[i]) {
                own[kSlotTexAlpha * 2] = SpreadAlpha8(own[kSlotTex * 2]);
                own[kSlotTexAlpha * 2 + 1] = SpreadAlpha8(own[kSlotTex * 2 + 1]);
            }
        }
        __m256i src[2];
        for (u32 h = 0; h < 2; ++h) {
            const __m256i v0 = ProductStage(from[0], h, scaled0, scale[0]);
            // The registers the first stage wrote: colour to one, alpha to the other (or both to one).
            if (cdst0 == adst0) {
                slots[kSlotAfter + cdst0][h] = v0;
            } else {
                slots[kSlotAfter + cdst0][h] = AlphaOf(slots[kSlotReg + cdst0][h], v0);
                slots[kSlotAfter + adst0][h] = AlphaOf(v0, slots[kSlotReg + adst0][h]);
            }
            if (afterAlpha) {
                slots[kSlotAfterAlpha + cdst0][h] = SpreadAlpha8(slots[kSlotAfter + cdst0][h]);
                slots[kSlotAfterAlpha + adst0][h] = SpreadAlpha8(slots[kSlotAfter + adst0][h]);
            }
            // Whichever registers the second writes, its result is the programme's, already clamped.
            src[h] = ProductStage(from[1], h, scaled1, scale[1]);
        }
        const bool whole = _mm256_movemask_epi8((__m256i)(live)) == -1;
        StoreFlat8(how, reinterpret_cast<__m256i*>(colours + x), (__m256i)(live), whole, src[0], src[1]);
        drawn += CountSet(live);
    }
    pixels += drawn;
    return k;
}

// ChainLanes8's table of the group's sources, the registers it puts back at each group and each stage's
// arithmetic, the same over a triangle's rows.
void GxRasterizer::Impl::PlanChain(const f32* gx, const f32* gy) {
    ChainPlan& c = chainPlan;
    const StageLanePlan& p = stagePlan;
    const u32 count = numStages;
    auto& slots = c.slots;
    for (u32 r = 0; r < 4; ++r) {
        c.registers[r] = Pattern8(p.registers[r]);
        c.registers[4 + r] = SpreadAlpha8(c.registers[r]);
    }
    slots[kChainOne][0] = slots[kChainOne][1] = _mm256_set1_epi16(255);
    slots[kChainHalf][0] = slots[kChainHalf][1] = _mm256_set1_epi16(128);
    slots[kChainZero][0] = slots[kChainZero][1] = _mm256_setzero_si256();
    // What each stage reads that changes from group to group, and the registers' spread alphas a later
    // stage reads.
    bool spreadAfter[FlatTaps::kStages] = {};
    for (u32 n = count; n-- > 0;) {
        const u32 i = n;
        const StageSetup& st = stages[i];
        const StageLanePlan::Stage& l = p.stages[i];
        __m256i* own = slots[kChainStage + kSlotsPerStage * i];
        own[kSlotKonst * 2] = own[kSlotKonst * 2 + 1] = Pattern8(l.konst);
        c.scale[i] = Pattern8(l.mul);
        c.flat[i] = flatTaps.stage[i];
        c.perPixel[i] = !c.flat[i] && hasIndirect;
        c.texAlpha[i] = (l.reads & (1u << kSourceTexAlpha)) != 0;
        c.rasAlpha[i] = (l.reads & (1u << kSourceRasAlpha)) != 0;
        // Only a stage that writes alpha changes a spread, and only the last to write it before a stage
        // reads the spread needs to make it (a write of colour alone leaves the register's alpha).
        for (u32 j = i + 1; j < count && !spreadAfter[i]; ++j) {
            if ((p.stages[j].reads & (1u << (kSourceRegAlpha + st.adst))) != 0) spreadAfter[i] = true;
            if (stages[j].adst == st.adst) break;
        }
        if (!c.flat[i] && !c.perPixel[i]) {
            // A map read without a coordinate gives one texel everywhere; none reads zero.
            f32 none[1] = {};
            const u32 texel = l.sampled ? DirectTexel(st, none, 0.0f, gx, gy) : 0;
            UniformTexSlots(texel, own);
        }
        const auto slot = [&](u32 source) -> const __m256i* {
            if (source < kSourceRegAlpha) return slots[kChainReg + source];
            if (source < kSourceTex) return slots[kChainRegAlpha + source - kSourceRegAlpha];
            switch (source) {
                case kSourceTex: return own + kSlotTex * 2;
                case kSourceTexAlpha: return own + kSlotTexAlpha * 2;
                case kSourceRas: return own + kSlotRas * 2;
                case kSourceRasAlpha: return own + kSlotRasAlpha * 2;
                case kSourceKonst: return own + kSlotKonst * 2;
                case kSourceOne: return slots[kChainOne];
                case kSourceHalf: return slots[kChainHalf];
                default: return slots[kChainZero];
            }
        };
        for (u32 j = 0; j < 4; ++j) {
            c.from[i][2 * j] = slot(l.alphaFrom[j]);
            c.from[i][2 * j + 1] = slot(l.colourFrom[j]);
        }
    }
    if (rasFixed) {
        Px<8>::I ras[2] = {};
        FixedRasterColours8(rasConst, ras);
        for (u32 i = 0; i < count; ++i) {
            RasterSlots(stages[i].ras >= 0 ? (__m256i)(ras[stages[i].ras]) : _mm256_setzero_si256(), true, slots[kChainStage + kSlotsPerStage * i]);
        }
    }
    // The registers the stages write, and of those the ones a group puts back to the programme's start:
    // not one whose first writer writes it whole, colour and alpha, where neither it nor a stage before
    // reads it (a spread alpha read later that stage spreads again).
    bool written[4] = {};
    c.resetCount = 0;
    for (u32 r = 0; r < 4; ++r) {
        slots[kChainReg + r][0] = slots[kChainReg + r][1] = c.registers[r];
        slots[kChainRegAlpha + r][0] = slots[kChainRegAlpha + r][1] = c.registers[4 + r];
        u16 readSoFar = 0;
        for (u32 i = 0; i < count; ++i) {
            readSoFar = static_cast<u16>(readSoFar | p.stages[i].reads);
            if (stages[i].cdst != r && stages[i].adst != r) continue;
            written[r] = true;
            const bool whole = stages[i].cdst == r && stages[i].adst == r;
            if (!whole || (readSoFar & (1u << (kSourceReg + r) | 1u << (kSourceRegAlpha + r))) != 0) c.reset[c.resetCount++] = r;
            break;
        }
    }
    // The stages whose input c is the same at every pixel (a constant, the konstant, a register no stage
    // writes, a map read without a coordinate, a raster colour fixed over the triangle): its weight as the
    // stage's one multiply takes it.
    bool cFixed[FlatTaps::kStages] = {};
    for (u32 i = 0; i < count; ++i) {
        const StageLanePlan::Stage& l = p.stages[i];
        const auto fixedSource = [&](u32 source) {
            if (source < kSourceTex) return !written[source & 3];
            if (source == kSourceTex || source == kSourceTexAlpha) return !c.flat[i] && !c.perPixel[i];
            if (source == kSourceRas || source == kSourceRasAlpha) return rasFixed;
            return true;
        };
        cFixed[i] = fixedSource(l.alphaFrom[2]) && fixedSource(l.colourFrom[2]);
        for (u32 h = 0; h < 2 && cFixed[i]; ++h) {
            const __m256i v = _mm256_and_si256(AlphaOf(c.from[i][4][h], c.from[i][5][h]), _mm256_set1_epi16(255));
            c.cWeight[i][h] = Lanes8::LerpWeight(_mm256_add_epi16(v, _mm256_srli_epi16(v, 7)));
        }
    }
    // Each stage's arithmetic as the group takes it, and the registers it writes.
    for (u32 i = 0; i < count; ++i) {
        const bool product = p.stages[i].product;
        ChainPlan::Step& step = c.steps[i];
        step.kind = product && cFixed[i] ? ChainPlan::Step::kWeightedProduct
                    : product            ? ChainPlan::Step::kProduct
                    : cFixed[i]          ? ChainPlan::Step::kWeighted
                                         : ChainPlan::Step::kGeneral;
        // A general stage's finish without the steps that change nothing for it: a bias of zero in both
        // parts and no halving; with neither part subtracting, both unscaled and clamped, the clamp alone.
        const StageSetup& st = stages[i];
        const bool unbiased = st.cbias == 0 && st.abias == 0 && st.cscale != GX_CS_DIVIDE_2 && st.ascale != GX_CS_DIVIDE_2;
        const bool plain =
            unbiased && !st.csub && !st.asub && st.cscale == GX_CS_SCALE_1 && st.ascale == GX_CS_SCALE_1 && st.cclamp && st.aclamp;
        if (!product && unbiased) {
            const bool weighted = step.kind == ChainPlan::Step::kWeighted;
            step.kind = plain ? (weighted ? ChainPlan::Step::kWeightedPlain : ChainPlan::Step::kGeneralPlain)
                              : (weighted ? ChainPlan::Step::kWeightedUnbiased : ChainPlan::Step::kGeneralUnbiased);
            // Each input's alpha and colour from one slot (a texel's, a register's, a constant's): the same
            // lanes without a blend of the two.
            const auto* f = c.from[i];
            if (step.kind == ChainPlan::Step::kWeightedUnbiased && f[0] == f[1] && f[2] == f[3] && f[6] == f[7]) {
                step.kind = ChainPlan::Step::kWeightedUnbiasedWhole;
            }
        }
        step.spread = spreadAfter[i];
        step.colour = slots[kChainReg + stages[i].cdst];
        step.alpha = slots[kChainReg + stages[i].adst];
        step.alphaSpread = slots[kChainRegAlpha + stages[i].adst];
    }
    // The weighted taps at the end: products into the last stage's register, unscaled, of a kept texel (its
    // alpha too, or an alpha weight of zero) and a fixed weight, each after the first reading that register
    // as d. The first's d must not be its own texel, which the taps leave unstored.
    c.tapFrom = count;
    c.tapRegister = stages[count - 1].cdst;
    c.tapD[0] = c.tapD[1] = nullptr;
    const __m256i* const tapReg = slots[kChainReg + c.tapRegister];
    for (u32 n = count; n-- > 0;) {
        const StageSetup& st = stages[n];
        const StageLanePlan::Stage& l = p.stages[n];
        const __m256i* own = slots[kChainStage + kSlotsPerStage * n];
        const __m256i alphaWeights = _mm256_or_si256(c.cWeight[n][0], c.cWeight[n][1]);
        const bool tap = st.cdst == c.tapRegister && st.adst == c.tapRegister && c.steps[n].kind == ChainPlan::Step::kWeightedProduct &&
                         !l.scaled && flatTaps.kept[n] && l.colourFrom[1] == kSourceTex &&
                         (l.alphaFrom[1] == kSourceTex || _mm256_testz_si256(alphaWeights, _mm256_set1_epi64x(0xFFFF)) != 0) &&
                         c.from[n][6] != own + kSlotTex * 2 &&
                         c.from[n][6] != own + kSlotTexAlpha * 2 && c.from[n][7] != own + kSlotTex * 2 && c.from[n][7] != own + kSlotTexAlpha * 2;
        if (!tap) break;
        if (c.tapFrom < count && (c.from[c.tapFrom][6] != tapReg || c.from[c.tapFrom][7] != tapReg)) break;
        c.tapFrom = n;
    }
    if (c.tapFrom < count) {
        c.tapD[0] = c.from[c.tapFrom][6];
        c.tapD[1] = c.from[c.tapFrom][7];
    }
    // The stages a group reads texels for, each way, in order (the taps' own are read where they are added).
    c.perPixelCount = c.flatCount = 0;
    for (u32 i = 0; i < count; ++i) {
        if (c.perPixel[i]) c.perPixelStages[c.perPixelCount++] = i;
        if (c.flat[i] && i < c.tapFrom) c.flatStages[c.flatCount++] = i;
    }
    c.ready = true;
}

inline void GxRasterizer::Impl::ChainStep(const StageLanePlan::Stage& l, const ChainPlan::Step& step, const __m256i* const* from, __m256i scale,
                                         const __m256i* cWeight) {
    __m256i v[2];
    switch (step.kind) {
        case ChainPlan::Step::kWeightedProduct:
            v[0] = WeightedProductStage(from + 2, 0, l.scaled, scale, cWeight[0]);
            v[1] = WeightedProductStage(from + 2, 1, l.scaled, scale, cWeight[1]);
            break;
        case ChainPlan::Step::kProduct:
            v[0] = ProductStage(from + 2, 0, l.scaled, scale);
            v[1] = ProductStage(from + 2, 1, l.scaled, scale);
            break;
        case ChainPlan::Step::kWeighted:
            v[0] = WeightedGeneralStage(from, 0, l, cWeight[0]);
            v[1] = WeightedGeneralStage(from, 1, l, cWeight[1]);
            break;
        case ChainPlan::Step::kWeightedUnbiasedWhole:
            v[0] = WeightedGeneralStage<Finish::kUnbiased, true>(from, 0, l, cWeight[0]);
            v[1] = WeightedGeneralStage<Finish::kUnbiased, true>(from, 1, l, cWeight[1]);
            break;
        case ChainPlan::Step::kWeightedUnbiased:
            v[0] = WeightedGeneralStage<Finish::kUnbiased>(from, 0, l, cWeight[0]);
            v[1] = WeightedGeneralStage<Finish::kUnbiased>(from, 1, l, cWeight[1]);
            break;
        case ChainPlan::Step::kWeightedPlain:
            v[0] = WeightedGeneralStage<Finish::kPlain>(from, 0, l, cWeight[0]);
            v[1] = WeightedGeneralStage<Finish::kPlain>(from, 1, l, cWeight[1]);
            break;
        case ChainPlan::Step::kGeneralUnbiased:
            v[0] = GeneralStage<Finish::kUnbiased>(from, 0, l);
            v[1] = GeneralStage<Finish::kUnbiased>(from, 1, l);
            break;
        case ChainPlan::Step::kGeneralPlain:
            v[0] = GeneralStage<Finish::kPlain>(from, 0, l);
            v[1] = GeneralStage<Finish::kPlain>(from, 1, l);
            break;
        default:
            v[0] = GeneralStage(from, 0, l);
            v[1] = GeneralStage(from, 1, l);
            break;
    }
    __m256i* c = step.colour;
    __m256i* a = step.alpha;
    if (c == a) {
        c[0] = v[0];
        c[1] = v[1];
    } else {
        for (u32 h = 0; h < 2; ++h) {
            c[h] = AlphaOf(c[h], v[h]);
            a[h] = AlphaOf(v[h], a[h]);
        }
    }
    if (step.spread) {
        for (u32 h = 0; h < 2; ++h) step.alphaSpread[h] = SpreadAlpha8(a[h]);
    }
}

// StageLanes<8, false, true> for a chain of stages with plain swaps: per group only the depth test, the
// texels (flat stages' from their taps, the others' through IndirectStageLanes) and raster colours that
// change, and each stage's arithmetic (a product d + b x c, or TevLerp then TevFinish), its inputs taken
// from a table whose constants are filled in once a triangle (PlanChain) and whose registers each stage
// updates as it writes them.
s64 GxRasterizer::Impl::ChainLanes8(size_t rowAt, s64 minX, s64 first, s64 last, f32 fy, const f32* base, const f32* gx, const f32* gy,
                                    f32 zb, f32 zx, f32 zy) {
    using F = Px<8>::F;
    using I = Px<8>::I;
    const StageLanePlan& p = stagePlan;
    const u32 count = numStages;
    u32* colours = efb->ColourData() + rowAt;
    const FlatStore how = FlatStoreFor();
    // Blended by the inverse source alpha over the source alpha (a blur laid over the picture).
    const bool under = laneBlend == LaneBlend::Factors && blendSrc == GX_BL_INVSRCALPHA && blendDst == GX_BL_SRCALPHA;
    if (!chainPlan.ready) PlanChain(gx, gy);
    ChainPlan& c = chainPlan;
    auto& slots = c.slots;
    const __m256i* const scale = c.scale;
    const bool* const perPixel = c.perPixel;
    const bool* const texAlpha = c.texAlpha;
    const bool* const rasAlpha = c.rasAlpha;
    // The raster colours (base + gradient x column + row term, 1/w one value), fixed over the triangle or not.
    f32 rowTerm[8];
    RasterRowTerms(rasUsed, fy, gy, rowTerm);
    const F w = Splat<F>(flatTaps.w);
    // The attributes the stages read per pixel, as the stage loop works them out.
    f32 attrTerm[1 + kMaxAttr];
    const u64 attrs = hasIndirect ? flatTaps.liveAttr : 0;
    for (u64 bits = attrs; bits != 0; bits &= bits - 1) {
        const u32 i = static_cast<u32>(__builtin_ctzll(bits));
        attrTerm[i] = gy[i] * fy;
    }
    // The kept stages' two texel rows lerped over the columns this row's groups read (a group ending at the
    // frame buffer's edge starts up to seven before `first`), and the weight between them.
    const u32* above[FlatTaps::kStages] = {};
    const u32* below[FlatTaps::kStages] = {};
    __m256i wvLow[FlatTaps::kStages], wvHigh[FlatTaps::kStages];
    keptRows.NextRow();
    for (u32 i = 0; i < count; ++i) {
        if (!flatTaps.kept[i]) continue;
        const u32 lo = static_cast<u32>(std::max<s64>(0, first - 7)), hi = static_cast<u32>(last + 8);
        const u32 o = static_cast<u32>(flatTaps.owner[i]);
        const GxSampler::PlainLevel& l = flatTaps.level[i];
        const Lanes8::KeptTexelRows::Moved* moved = flatTaps.movedFrom[o] >= 0 ? &flatTaps.moved[o] : nullptr;
        const Lanes8::LerpedRows::GroupTaps* groups = flatTaps.groups[o];
        const s32 reach = flatTaps.groupsReach[o];
        above[i] = keptRows.Lerps(l, flatTaps.xa[o], flatTaps.xb[o], flatTaps.wu[o], groups, reach, static_cast<s32>(o), flatTaps.ya[i], lo, hi, moved);
        below[i] = keptRows.Lerps(l, flatTaps.xa[o], flatTaps.xb[o], flatTaps.wu[o], groups, reach, static_cast<s32>(o), flatTaps.yb[i], lo, hi, moved);
        Lanes8::SpreadWeights(_mm256_set1_epi32(flatTaps.wv[i]), wvLow[i], wvHigh[i]);
        wvLow[i] = Lanes8::LerpWeight(wvLow[i]);
        wvHigh[i] = Lanes8::LerpWeight(wvHigh[i]);
    }
    // The flat lookups' row, and their stages' own coordinate, one value over the row (IndirectLanes::Begin
    // at any column).
    FlatLookupRow(fy, base, gx, gy);
    F ownU[FlatTaps::kStages], ownV[FlatTaps::kStages];
    // Whether a stage reads the attributes at each pixel (one not so looked up).
    bool perPixelAttrs = false;
    for (u32 i = 0; i < count && hasIndirect; ++i) {
        perPixelAttrs = perPixelAttrs || (perPixel[i] && !flatTaps.lookupRow[i]);
        if (!flatTaps.lookupRow[i]) continue;
        F cur[1 + kMaxAttr];
        for (u64 bits = attrs; bits != 0; bits &= bits - 1) {
            const u32 a = static_cast<u32>(__builtin_ctzll(bits));
            cur[a] = Splat<F>(base[a]) + Splat<F>(gx[a]) * Splat<F>(0.0f) + attrTerm[a];
        }
        IndirectLanes<8> lanes;
        F s, t;
        lanes.Begin(stages[i], cur, w, Splat<I>(-1), s, t);
        ownU[i] = lanes.u;
        ownV[i] = lanes.v;
    }
    // A flat lookup's stage whose matrix moves it along its map's rows alone, where no stage adds the
    // coordinate of the one before: its own v is the row's, its offset across a zero (which moves no tap),
    // so every group reads the same texel rows, placed once a row.
    bool alongRow[FlatTaps::kStages] = {};
    RowAtLodZero rowAt0[FlatTaps::kStages];
    // Such a stage's format, matrix row and scale, and its map's level, in locals for the row (the stores
    // may alias the stage's set-up, which the groups would read again).
    IndirectLanes<8>::Format alongFormat[FlatTaps::kStages];
    F alongMatrix[FlatTaps::kStages][4];
    GxSampler::PlainLevel alongLevel[FlatTaps::kStages];
    // Such a stage's one texel for the whole row, where the lookup's texels there cannot move any place off
    // the ramp's clamped end (null: each group reads it).
    const __m256i* alongEnd[FlatTaps::kStages] = {};
    bool carries = false;
    for (u32 i = 0; i < count; ++i) carries = carries || (stages[i].indirect && stages[i].addPrev);
    for (u32 i = 0; i < count && hasIndirect && !carries; ++i) {
        const StageSetup& st = stages[i];
        if (!perPixel[i] || !flatTaps.lookupRow[i] || p.stages[i].lodZeroAt == nullptr || st.map == nullptr || !st.map->usable) continue;
        const f32* m = st.indMtx;
        if (m[3] != 0.0f || m[4] != 0.0f || m[5] != 0.0f || !std::isfinite(st.indMtxScale)) continue;
        alongRow[i] = BeginRowAtLodZero(*p.stages[i].lodZeroAt, ownV[i][0] / st.map->height, rowAt0[i]);
        alongFormat[i] = IndirectLanes<8>::FormatOf(st);
        for (u32 j = 0; j < 3; ++j) alongMatrix[i][j] = Splat<F>(m[j]);
        alongMatrix[i][3] = Splat<F>(st.indMtxScale);
        alongLevel[i] = *p.stages[i].lodZeroAt;
        if (alongRow[i]) {
            alongEnd[i] = AlongRowEnd(st, flatTaps.lookup[i], flatTaps.lookupYa[i], flatTaps.lookupYb[i], ownU[i][0], alongLevel[i],
                                      rowAt0[i]);
        }
    }
    u32* depths = efb->DepthData() + rowAt;
    const f32 zRow = zy * fy;
    const u32 lastC = stages[count - 1].cdst, lastA = stages[count - 1].adst;
    const auto& from = c.from;
    const auto& cWeight = c.cWeight;
    const ChainPlan::Step* const steps = c.steps;
    const u32* const perPixelStages = c.perPixelStages;
    const u32* const flatStages = c.flatStages;
    const u32 perPixelCount = c.perPixelCount, flatCount = c.flatCount;
    const u32 tapFrom = c.tapFrom, tapRegister = c.tapRegister;
    const __m256i* const tapD[2] = {c.tapD[0], c.tapD[1]};
    // The registers a group puts back as the programme starts them, and those values.
    u32 reset[4];
    u32 resetCount = c.resetCount;
    std::memcpy(reset, c.reset, sizeof(reset));
    __m256i registers[8];
    std::memcpy(registers, c.registers, sizeof(registers));
    // The first stages whose every input is one value at every pixel of the row (a lookup's clamped end, a
    // map read without a coordinate, the konstants and constants, raster colours fixed over the triangle,
    // registers as the programme starts them or those stages leave them): worked out once here, and the
    // registers they write put back at each group as the others are, in place of the stages.
    u32 heldStages = 0;
    for (u32 i = 0; i < tapFrom; ++i) {
        const bool texels = perPixel[i] ? alongEnd[i] != nullptr : !c.flat[i];
        const bool ras = rasFixed || (p.stages[i].reads & (1u << kSourceRas | 1u << kSourceRasAlpha)) == 0;
        if (!texels || !ras) break;
        heldStages = i + 1;
    }
    u32 perPixelFrom = 0;
    if (heldStages > 0) {
        for (u32 r = 0; r < 4; ++r) {
            slots[kChainReg + r][0] = slots[kChainReg + r][1] = registers[r];
            slots[kChainRegAlpha + r][0] = slots[kChainRegAlpha + r][1] = registers[4 + r];
        }
        bool written[4] = {};
        for (u32 i = 0; i < heldStages; ++i) {
            if (perPixel[i]) {
                __m256i* own = slots[kChainStage + kSlotsPerStage * i];
                ChannelHalves(*alongEnd[i], own + kSlotTex * 2);
                if (texAlpha[i]) {
                    own[kSlotTexAlpha * 2] = SpreadAlpha8(own[kSlotTex * 2]);
                    own[kSlotTexAlpha * 2 + 1] = SpreadAlpha8(own[kSlotTex * 2 + 1]);
                }
                ++perPixelFrom;
            }
            ChainStep(p.stages[i], steps[i], from[i], scale[i], cWeight[i]);
            written[stages[i].cdst] = written[stages[i].adst] = true;
        }
        // Put back as one value in both halves: each pixel's must be the same.
        bool same = true;
        for (u32 r = 0; r < 4 && same; ++r) {
            for (u32 k = 0; k < 2 && same; ++k) {
                const __m256i v = slots[(k == 0 ? kChainReg : kChainRegAlpha) + r][0];
                const __m256i one = _mm256_broadcastq_epi64(_mm256_castsi256_si128(v));
                same = written[r] ? _mm256_movemask_epi8(_mm256_cmpeq_epi64(v, one)) == -1 &&
                                        _mm256_movemask_epi8(_mm256_cmpeq_epi64(slots[(k == 0 ? kChainReg : kChainRegAlpha) + r][1], one)) == -1
                                  : true;
            }
        }
        if (!same) {
            heldStages = perPixelFrom = 0;
        } else {
            for (u32 r = 0; r < 4; ++r) {
                if (!written[r]) continue;
                registers[r] = slots[kChainReg + r][0];
                registers[4 + r] = slots[kChainRegAlpha + r][0];
                if (std::find(reset, reset + resetCount, r) == reset + resetCount) reset[resetCount++] = r;
            }
        }
    }
    I iota;
    for (u32 i = 0; i < 8; ++i) iota[i] = static_cast<s32>(i);
    // Kept in a local: the stores may alias the rasterizer's own fields.
    u64 drawn = 0;
    // Lanes spread by a broadcast each (GCC builds Splat's of a variable lane by lane here).
    const I lastLanes = (I)(_mm256_set1_epi32(static_cast<s32>(last)));
    s64 k = first;
    for (; k <= last; k += 8) {
        size_t x;
        s64 at;
        if (!GroupEndingInRow(minX + k - offX, k, x, at)) break;
        const I column = (I)(_mm256_set1_epi32(static_cast<s32>(at))) + iota;
        I live = (column >= (I)(_mm256_set1_epi32(static_cast<s32>(k)))) & (column <= lastLanes);
        if (zTest) {
            // As the stage loop tests depth before texturing.
            const F zNdc = Splat<F>(zb) + Splat<F>(zx) * __builtin_convertvector(column, F) + zRow;
            F zv = Splat<F>(vpFar) + zNdc * (vpFar - vpNear);
            zv = zv < 0.0f ? Splat<F>(0.0f) : zv > 1.0f ? Splat<F>(1.0f) : zv;
            I z = __builtin_convertvector(zv * 16777215.0f + 0.5f, I);
            z = z > 0xFFFFFF ? Splat<I>(0xFFFFFF) : z;
            I oldDepth;
            std::memcpy(&oldDepth, depths + x, sizeof(oldDepth));
            live &= CompareV(zFunc, z, oldDepth);
            if (!Any(live)) continue;
            if (zUpdate) {
                oldDepth = Pick(live, z, oldDepth);
                std::memcpy(depths + x, &oldDepth, sizeof(oldDepth));
            }
        }
        if (!rasFixed) {
            I ras[2] = {};
            RasterColours8(rasUsed, column, base, gx, rowTerm, w, ras);
            for (u32 i = 0; i < count; ++i) {
                RasterSlots(stages[i].ras >= 0 ? (__m256i)(ras[stages[i].ras]) : _mm256_setzero_si256(), rasAlpha[i],
                            slots[kChainStage + kSlotsPerStage * i]);
            }
        }
        if (hasIndirect) {
            const F fx = __builtin_convertvector(column, F);
            F cur[1 + kMaxAttr];
            for (u64 bits = perPixelAttrs ? attrs : 0; bits != 0; bits &= bits - 1) {
                const u32 i = static_cast<u32>(__builtin_ctzll(bits));
                cur[i] = Splat<F>(base[i]) + Splat<F>(gx[i]) * fx + attrTerm[i];
            }
            F prevS{}, prevT{};
            for (u32 n = perPixelFrom; n < perPixelCount; ++n) {
                const u32 i = perPixelStages[n];
                __m256i* own = slots[kChainStage + kSlotsPerStage * i];
                const StageSetup& st = stages[i];
                const StageLanePlan::Stage& l = p.stages[i];
                __m256i texels = _mm256_setzero_si256();
                if (alongEnd[i] != nullptr) {
                    texels = _mm256_and_si256(*alongEnd[i], (__m256i)(live));
                } else if (flatTaps.lookupRow[i]) {
                    // The lookup's texels from its taps, the stage's own coordinate the row's (the lanes not
                    // live read what the others read; their texels are dropped below).
                    IndirectLanes<8> lanes;
                    lanes.u = ownU[i];
                    lanes.v = ownV[i];
                    const Lanes8::Taps taps = Lanes8::FlatRowTaps(flatTaps.lookupYa[i], flatTaps.lookupYb[i], flatTaps.lookupWv[i],
                                                                  flatTaps.xa[i], flatTaps.xb[i], flatTaps.wu[i], at);
                    const I found = (I)(Lanes8::Fetch(flatTaps.lookup[i], taps, flatTaps.xa[i] + at));
                    if (alongRow[i]) {
                        // End's s, its t the row's.
                        lanes.OffsetAlong(alongFormat[i], alongMatrix[i], found);
                        const F s = lanes.u / st.map->width;
                        texels = _mm256_and_si256(SampleRowAtLodZero8(st.map->sampler, alongLevel[i], rowAt0[i], s), (__m256i)(live));
                    } else {
                        lanes.Offset(st, found);
                        F s, t;
                        if (lanes.End(st, prevS, prevT, s, t)) texels = _mm256_and_si256(SampleAtLodZero8(st.map->sampler, l.lodZeroAt, s, t), (__m256i)(live));
                    }
                } else if (st.map != nullptr || st.indirect) {
                    IndirectLanes<8> lanes;
                    F s, t;
                    if (lanes.Begin(st, cur, w, live, s, t)) lanes.Offset(st, (I)(SampleAtLodZero8(st.indMap->sampler, l.lookupLodZeroAt, s, t)));
                    if (lanes.End(st, prevS, prevT, s, t)) texels = _mm256_and_si256(SampleAtLodZero8(st.map->sampler, l.lodZeroAt, s, t), (__m256i)(live));
                }
                ChannelHalves(texels, own + kSlotTex * 2);
                if (texAlpha[i]) {
                    own[kSlotTexAlpha * 2] = SpreadAlpha8(own[kSlotTex * 2]);
                    own[kSlotTexAlpha * 2 + 1] = SpreadAlpha8(own[kSlotTex * 2 + 1]);
                }
            }
        }
        for (u32 n = 0; n < flatCount; ++n) {
            const u32 i = flatStages[n];
            __m256i* own = slots[kChainStage + kSlotsPerStage * i];
            if (above[i] != nullptr) {
                // Fetch's last lerp, between its two rows' kept lerps.
                const __m256i zero = _mm256_setzero_si256();
                const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above[i] + at));
                const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below[i] + at));
                own[kSlotTex * 2] = Lanes8::LerpWeighted(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), wvLow[i]);
                own[kSlotTex * 2 + 1] = Lanes8::LerpWeighted(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), wvHigh[i]);
            } else {
                const Lanes8::Taps taps = Lanes8::FlatRowTaps(flatTaps.ya[i], flatTaps.yb[i], flatTaps.wv[i],
                                                              flatTaps.xa[i], flatTaps.xb[i], flatTaps.wu[i], at);
                ChannelHalves(Lanes8::Fetch(flatTaps.level[i], taps, flatTaps.xa[i] + at), own + kSlotTex * 2);
            }
            if (texAlpha[i]) {
                own[kSlotTexAlpha * 2] = SpreadAlpha8(own[kSlotTex * 2]);
                own[kSlotTexAlpha * 2 + 1] = SpreadAlpha8(own[kSlotTex * 2 + 1]);
            }
        }
        // The registers the stages write, as the programme starts them (the others keep that all along);
        // each stage's two halves side by side, whose work is apart.
        for (u32 n = 0; n < resetCount; ++n) {
            const u32 r = reset[n];
            slots[kChainReg + r][0] = slots[kChainReg + r][1] = registers[r];
            slots[kChainRegAlpha + r][0] = slots[kChainRegAlpha + r][1] = registers[4 + r];
        }
        for (u32 i = heldStages; i < tapFrom; ++i) ChainStep(p.stages[i], steps[i], from[i], scale[i], cWeight[i]);
        // The programme's result, colour and alpha clamped: the taps' sum is already, in the register both
        // come from (the last stage's, which every tap writes whole).
        __m256i src[2];
        if (tapFrom < count) {
            // Each tap's texel as the flat stages' loop lerps it, times its weight, added and clamped as the
            // stage's product: after the first, the sum and the products lie at 0 or above, so that the clamps
            // to 255 at each tap come to one at the end.
            const __m256i zero = _mm256_setzero_si256(), byte = _mm256_set1_epi16(255);
            __m256i acc[2] = {AlphaOf(tapD[0][0], tapD[1][0]), AlphaOf(tapD[0][1], tapD[1][1])};
            for (u32 i = tapFrom; i < count; ++i) {
                const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above[i] + at));
                const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below[i] + at));
                const __m256i t0 = Lanes8::LerpWeighted(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), wvLow[i]);
                const __m256i t1 = Lanes8::LerpWeighted(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), wvHigh[i]);
                acc[0] = _mm256_add_epi16(acc[0], _mm256_mulhrs_epi16(t0, cWeight[i][0]));
                acc[1] = _mm256_add_epi16(acc[1], _mm256_mulhrs_epi16(t1, cWeight[i][1]));
                if (i == tapFrom) {
                    acc[0] = _mm256_max_epi16(acc[0], zero);
                    acc[1] = _mm256_max_epi16(acc[1], zero);
                }
            }
            src[0] = slots[kChainReg + tapRegister][0] = _mm256_min_epi16(acc[0], byte);
            src[1] = slots[kChainReg + tapRegister][1] = _mm256_min_epi16(acc[1], byte);
        } else {
            for (u32 h = 0; h < 2; ++h) src[h] = ClampChannels(AlphaOf(slots[kChainReg + lastA][h], slots[kChainReg + lastC][h]));
        }
        const bool whole = _mm256_movemask_epi8((__m256i)(live)) == -1;
        if (under) {
            // Every alpha 0 weighs the source by 255 and what is there by 0, every alpha 255 the other way
            // round: Div255(255 x n) is n, so the blend is the source's bytes or what is there.
            __m256i* colourAt = reinterpret_cast<__m256i*>(colours + x);
            const __m256i bytes = _mm256_packus_epi16(src[0], src[1]);
            const __m256i alphas = _mm256_and_si256(bytes, _mm256_set1_epi32(0xFF));
            const bool none = _mm256_testz_si256(alphas, alphas) != 0;
            if (none || _mm256_movemask_epi8(_mm256_cmpeq_epi32(alphas, _mm256_set1_epi32(0xFF))) == -1) {
                const __m256i old = _mm256_loadu_si256(colourAt);
                _mm256_storeu_si256(colourAt, Select8((__m256i)(live), FinishBlendLanes8(none ? bytes : old, old), old));
                drawn += static_cast<u32>(__builtin_popcount(_mm256_movemask_ps((__m256)(live))));
                continue;
            }
        }
        StoreFlat8(how, reinterpret_cast<__m256i*>(colours + x), (__m256i)(live), whole, src[0], src[1]);
        // Each live lane all ones: its sign bit counts it.
        drawn += static_cast<u32>(__builtin_popcount(_mm256_movemask_ps((__m256)(live))));
    }
    pixels += drawn;
    return k;
}

namespace {

// q as the stage loop takes it: one where it is zero or not finite.
f32 UsableQ(f32 q) { return q != 0.0f && std::isfinite(q) ? q : 1.0f; }

}  // namespace

bool GxRasterizer::Impl::PlanFlatTaps(const f32* base, const f32* gx, const f32* gy, s64 width) {
    FlatTaps& f = flatTaps;
    const bool two = stagePlan.twoPlain;
    if ((two ? numStages != 2 : numStages > FlatTaps::kStages) || width < 0 || width + 1 + 8 > static_cast<s64>(FlatTaps::kColumns) ||
        gx[0] != 0.0f || gy[0] != 0.0f) {
        return false;
    }
    // 1/w one value: the loop's base + gradients x column and row is the base (or a zero of the other sign).
    f.w = base[0] != 0.0f ? 1.0f / base[0] : 0.0f;
    f.overSize = hasIndirect;
    // An indirect stage may add the coordinate of the stage before it: stages up to the last that does
    // keep theirs worked out at each pixel.
    u32 firstFlat = 0;
    for (u32 i = 0; i < numStages; ++i) {
        if (stages[i].indirect && stages[i].addPrev) firstFlat = i;
    }
    u64 flatCoords = 0, otherCoords = 0;
    bool any = false;
    f.chain = stagePlan.chain;
    for (u32 i = 0; i < numStages; ++i) {
        const StageSetup& st = stages[i];
        const StageLanePlan::Stage& l = stagePlan.stages[i];
        const u32 t = st.coord >= 0 ? 1 + kAttrTex + 3 * static_cast<u32>(st.coord) : 0;
        // u along the rows alone, v down the columns alone, q one value.
        const bool flat = l.sampled && st.coord >= 0 && !st.indirect && l.plain && i >= firstFlat && gy[t] == 0.0f && gx[t + 1] == 0.0f &&
                          gx[t + 2] == 0.0f && gy[t + 2] == 0.0f;
        f.stage[i] = flat;
        if (two && l.sampled && st.coord >= 0 && !flat) return false;
        if (!flat) {
            // Without an indirect stage, the chain reads no map per pixel but one without a coordinate.
            if (!hasIndirect && l.sampled && st.coord >= 0) f.chain = false;
            if (st.coord >= 0) otherCoords |= u64{7} << t;
            if (st.indirect && st.indCoord >= 0) otherCoords |= u64{7} << (1 + kAttrTex + 3 * static_cast<u32>(st.indCoord));
            continue;
        }
        any = true;
        f.q[i] = UsableQ(base[t + 2] * f.w);
        f.level[i] = l.plainLevel;
        if (f.overSize) f.level[i].divide = false;
        flatCoords |= u64{7} << t;
    }
    if (!any) return false;
    f.liveAttr = liveAttr & ~(flatCoords & ~otherCoords);
    const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)), largest = _mm256_set1_ps(std::numeric_limits<f32>::max());
    for (u32 i = 0; i < numStages; ++i) {
        if (!f.stage[i]) continue;
        const StageSetup& st = stages[i];
        const GxSampler::PlainLevel& l = f.level[i];
        const u32 t = 1 + kAttrTex + 3 * static_cast<u32>(st.coord);
        // Each column's u as the loop works it out (its row's term a zero, which moves no tap).
        Lanes8::Taps taps{};
        for (s64 k = 0; k <= width; k += 8) {
            const __m256 fx = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(static_cast<s32>(k)), iota));
            const __m256 cur = _mm256_add_ps(_mm256_set1_ps(base[t]), _mm256_mul_ps(_mm256_set1_ps(gx[t]), fx));
            const __m256 u = _mm256_mul_ps(_mm256_div_ps(_mm256_mul_ps(cur, _mm256_set1_ps(f.w)), _mm256_set1_ps(f.q[i])), _mm256_set1_ps(st.map->width));
            // Columns past the triangle's (dead lanes of its last group) need only safe taps.
            const s64 inside = std::min<s64>(8, width + 1 - k);
            __m256 checked = _mm256_blendv_ps(_mm256_set1_ps(u[0]), u, _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<s32>(inside)), iota)));
            if (f.overSize) {
                const __m256 sn = _mm256_div_ps(checked, _mm256_set1_ps(st.map->width));
                if (_mm256_movemask_ps(_mm256_cmp_ps(_mm256_and_ps(sn, magnitude), largest, _CMP_LE_OQ)) != 0xFF) return false;
                checked = _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(sn, _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32768.0f)),
                                        _mm256_set1_ps(static_cast<f32>(l.width)));
            }
            if (!Lanes8::InsideU(l, checked)) return false;
            Lanes8::Place(l, checked, _mm256_setzero_ps(), taps);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(f.xa[i] + k), taps.xa);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(f.xb[i] + k), taps.xb);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(f.wu[i] + k), taps.wu);
        }
        // The last group may start at the triangle's last column: its lanes past it read what that one reads.
        const s64 end = (width + 8) / 8 * 8;
        for (s64 k = end; k < width + 8; ++k) {
            f.xa[i][k] = f.xa[i][width];
            f.xb[i][k] = f.xb[i][width];
            f.wu[i][k] = f.wu[i][width];
        }
    }
    // A texel row's lerps depend on the level's texels and the columns' taps alone.
    const size_t columns = static_cast<size_t>(width + 8) * sizeof(s32);
    for (u32 i = 0; i < numStages; ++i) {
        f.kept[i] = f.chain && f.stage[i] && f.level[i].linear;
        f.owner[i] = static_cast<s32>(i);
        for (u32 j = 0; j < i && f.kept[i]; ++j) {
            const GxSampler::PlainLevel &a = f.level[i], &b = f.level[j];
            if (f.kept[j] && f.owner[j] == static_cast<s32>(j) && a.texels == b.texels && a.width == b.width && a.height == b.height &&
                a.rowShift == b.rowShift && a.multiply == b.multiply && std::memcmp(f.xa[i], f.xa[j], columns) == 0 &&
                std::memcmp(f.xb[i], f.xb[j], columns) == 0 && std::memcmp(f.wu[i], f.wu[j], columns) == 0) {
                f.owner[i] = static_cast<s32>(j);
                break;
            }
        }
    }
    f.columns = static_cast<s32>(width + 8);
    for (u32 i = 0; i < numStages; ++i) {
        if (!f.kept[i] || f.owner[i] != static_cast<s32>(i)) continue;
        s32 reach = 0;
        for (s64 g = 0; g * 8 + 8 <= f.columns; ++g) {
            Lanes8::LerpedRows::GroupTaps& taps = f.groups[i][g];
            Lanes8::KeepGroupTaps(taps, 0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.xa[i] + g * 8)),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.xb[i] + g * 8)),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.wu[i] + g * 8)));
            reach = taps.texels == 8 && reach >= 0 ? std::max(reach, taps.start + 8) : -1;
        }
        f.groupsReach[i] = reach;
    }
    // Each kept stage asks for two texel rows a row of pixels, and one whose lerps are moved may ask for
    // the two it moves them from: no more than the kept rows hold.
    u32 asked = 0;
    for (u32 i = 0; i < numStages; ++i) {
        f.movedFrom[i] = -1;
        if (f.kept[i]) asked += 2;
    }
    for (u32 i = 0; i < numStages; ++i) {
        if (!f.kept[i] || f.owner[i] != static_cast<s32>(i)) continue;
        u32 sharing = 0;
        for (u32 k = i; k < numStages; ++k) sharing += f.kept[k] && f.owner[k] == static_cast<s32>(i) ? 2 : 0;
        if (asked + sharing > Lanes8::KeptTexelRows::kSlots) continue;
        for (u32 j = 0; j < i && f.movedFrom[i] < 0; ++j) {
            const GxSampler::PlainLevel &a = f.level[i], &b = f.level[j];
            if (f.kept[j] && f.owner[j] == static_cast<s32>(j) && f.movedFrom[j] < 0 && a.texels == b.texels && a.width == b.width &&
                a.height == b.height && a.rowShift == b.rowShift && a.multiply == b.multiply) {
                MovedTaps(i, j);
            }
        }
        if (f.movedFrom[i] >= 0) asked += sharing;
    }
    PlanFlatLookups(base, gx, gy, width);
    keptRows.Forget();
    chainPlan.ready = false;
    return true;
}

void GxRasterizer::Impl::MovedTaps(u32 i, u32 j) {
    FlatTaps& f = flatTaps;
    const s32 columns = f.columns;
    const auto same = [&](s32 c, s32 d) {
        const s32 e = c + d;
        return e >= 0 && e < columns && f.xa[i][c] == f.xa[j][e] && f.xb[i][c] == f.xb[j][e] && f.wu[i][c] == f.wu[j][e];
    };
    // The shift at the middle column (away from either end), the nearest where several read alike, and
    // the run of columns round it that read so.
    constexpr s32 kFarthest = 32;
    const s32 middle = columns / 2;
    for (s32 n = 0; n <= kFarthest; ++n) {
        for (const s32 d : {n, -n}) {
            if (!same(middle, d)) continue;
            s32 from = middle, to = middle + 1;
            while (from > 0 && same(from - 1, d)) --from;
            while (to < columns && same(to, d)) ++to;
            // Fewer than a group's worth gains nothing.
            if (to - from < 16) return;
            f.movedFrom[i] = static_cast<s32>(j);
            f.moved[i] = Lanes8::KeptTexelRows::Moved{static_cast<s32>(j), f.xa[j], f.xb[j], f.wu[j], f.groups[j], f.groupsReach[j], d, static_cast<u32>(from),
                                                      static_cast<u32>(to)};
            return;
        }
    }
}

void GxRasterizer::Impl::PlanFlatLookups(const f32* base, const f32* gx, const f32* gy, s64 width) {
    FlatTaps& f = flatTaps;
    const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)), largest = _mm256_set1_ps(std::numeric_limits<f32>::max());
    for (u32 i = 0; i < numStages; ++i) {
        const StageSetup& st = stages[i];
        const StageLanePlan::Stage& l = stagePlan.stages[i];
        f.flatLookup[i] = false;
        if (!f.chain || f.stage[i] || !st.indirect || st.wrapS != 0 || st.wrapT != 0 || !LooksUp(st) || l.lookupLodZeroAt == nullptr) continue;
        if (st.coord >= 0) {
            const u32 t = 1 + kAttrTex + 3 * static_cast<u32>(st.coord);
            bool fixed = true;
            for (u32 c = 0; c < 3; ++c) fixed = fixed && gx[t + c] == 0.0f && gy[t + c] == 0.0f;
            if (!fixed) continue;
        }
        const u32 k = 1 + kAttrTex + 3 * static_cast<u32>(st.indCoord);
        if (gy[k] != 0.0f || gx[k + 1] != 0.0f || gx[k + 2] != 0.0f || gy[k + 2] != 0.0f) continue;
        const GxSampler::PlainLevel& level = *l.lookupLodZeroAt;
        const __m256 w = _mm256_set1_ps(f.w);
        // Each column's s as IndirectLanes::Begin and SampleAtLodZero8 work it out (its row's term a zero,
        // which moves no tap), placed by the lookup's level.
        bool finite = true;
        Lanes8::Taps taps{};
        for (s64 c = 0; c <= width && finite; c += 8) {
            const __m256 fx = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(static_cast<s32>(c)), iota));
            const __m256 cur = _mm256_add_ps(_mm256_set1_ps(base[k]), _mm256_mul_ps(_mm256_set1_ps(gx[k]), fx));
            const __m256 curQ = _mm256_add_ps(_mm256_set1_ps(base[k + 2]), _mm256_mul_ps(_mm256_set1_ps(gx[k + 2]), fx));
            const __m256 q = (__m256)(UsableQLanes((Px<8>::F)(_mm256_mul_ps(curQ, w))));
            const __m256 sl = _mm256_mul_ps(_mm256_div_ps(_mm256_mul_ps(cur, w), q), _mm256_set1_ps(st.indScaleS));
            if (_mm256_movemask_ps(_mm256_cmp_ps(_mm256_and_ps(sl, magnitude), largest, _CMP_LE_OQ)) != 0xFF) finite = false;
            const __m256 u = _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(sl, _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32768.0f)),
                                           _mm256_set1_ps(static_cast<f32>(level.width)));
            Lanes8::Place(level, u, _mm256_setzero_ps(), taps);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(f.xa[i] + c), taps.xa);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(f.xb[i] + c), taps.xb);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(f.wu[i] + c), taps.wu);
        }
        if (!finite) continue;
        // As for the flat stages: the last group's lanes past the last column read what it reads.
        for (s64 c = (width + 8) / 8 * 8; c < width + 8; ++c) {
            f.xa[i][c] = f.xa[i][width];
            f.xb[i][c] = f.xb[i][width];
            f.wu[i][c] = f.wu[i][width];
        }
        f.lookup[i] = level;
        f.flatLookup[i] = true;
    }
}

void GxRasterizer::Impl::FlatLookupRow(f32 fy, const f32* base, const f32* gx, const f32* gy) {
    FlatTaps& f = flatTaps;
    for (u32 i = 0; i < numStages; ++i) {
        f.lookupRow[i] = false;
        if (!f.flatLookup[i]) continue;
        const StageSetup& st = stages[i];
        const GxSampler::PlainLevel& level = f.lookup[i];
        const u32 k = 1 + kAttrTex + 3 * static_cast<u32>(st.indCoord);
        // The row's t as IndirectLanes::Begin and SampleAtLodZero8 work it out (the column's term a zero).
        const __m256 w = _mm256_set1_ps(f.w);
        const __m256 cur = _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(base[k + 1]), _mm256_mul_ps(_mm256_set1_ps(gx[k + 1]), _mm256_setzero_ps())),
                                         _mm256_set1_ps(gy[k + 1] * fy));
        const __m256 curQ = _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(base[k + 2]), _mm256_mul_ps(_mm256_set1_ps(gx[k + 2]), _mm256_setzero_ps())),
                                          _mm256_set1_ps(gy[k + 2] * fy));
        const __m256 q = (__m256)(UsableQLanes((Px<8>::F)(_mm256_mul_ps(curQ, w))));
        const __m256 tl = _mm256_mul_ps(_mm256_div_ps(_mm256_mul_ps(cur, w), q), _mm256_set1_ps(st.indScaleT));
        const f32 t0 = _mm256_cvtss_f32(tl);
        if (!std::isfinite(t0)) continue;
        const __m256 v = _mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(tl, _mm256_set1_ps(-32768.0f)), _mm256_set1_ps(32768.0f)),
                                       _mm256_set1_ps(static_cast<f32>(level.height)));
        Lanes8::Taps taps;
        Lanes8::Place(level, v, v, taps);
        f.lookupYa[i] = _mm_cvtsi128_si32(_mm256_castsi256_si128(taps.ya));
        f.lookupYb[i] = _mm_cvtsi128_si32(_mm256_castsi256_si128(taps.yb));
        f.lookupWv[i] = _mm_cvtsi128_si32(_mm256_castsi256_si128(taps.wv));
        f.lookupRow[i] = true;
    }
}

bool GxRasterizer::Impl::FlatRow(f32 fy, const f32* base, const f32* gy) {
    FlatTaps& f = flatTaps;
    for (u32 i = 0; i < numStages; ++i) {
        if (!f.stage[i]) continue;
        const StageSetup& st = stages[i];
        const GxSampler::PlainLevel& l = f.level[i];
        const u32 t = 1 + kAttrTex + 3 * static_cast<u32>(st.coord);
        // The row's v as the loop works it out (its column's term a zero, which moves no tap).
        f32 v = (base[t + 1] + gy[t + 1] * fy) * f.w / f.q[i] * st.map->height;
        if (f.overSize) {
            const f32 tn = v / st.map->height;
            if (!std::isfinite(tn)) return false;
            v = std::clamp(tn, -32768.0f, 32768.0f) * static_cast<f32>(l.height);
        }
        const __m256 vs = _mm256_set1_ps(v);
        if (!Lanes8::InsideV(l, vs)) return false;
        Lanes8::Taps taps;
        Lanes8::Place(l, vs, vs, taps);
        f.ya[i] = _mm_cvtsi128_si32(_mm256_castsi256_si128(taps.ya));
        f.yb[i] = _mm_cvtsi128_si32(_mm256_castsi256_si128(taps.yb));
        f.wv[i] = _mm_cvtsi128_si32(_mm256_castsi256_si128(taps.wv));
    }
    return true;
}

#endif

// [SECTION] Triangles, lines and points

namespace {

// llround for |v| below 2^24 (screen positions in sixteenths): halves away from zero.
s64 RoundHalfAway(f32 v) {
    s64 r = static_cast<s64>(v);
    const f32 rest = v - static_cast<f32>(r);  // exact: both lie within one unit of each other
    if (rest >= 0.5f) ++r;
    if (rest <= -0.5f) --r;
    return r;
}

// floor(n / d) for d > 0 of a numerator n that grows by `step` each Step().
struct EdgeBound {
    s64 quotient = 0, remainder = 0, divisor = 1, stepQuotient = 0, stepRemainder = 0;
    EdgeBound() = default;
    EdgeBound(s64 n, s64 step, s64 d) : divisor(d) {
        FloorDivide(n, quotient, remainder);
        FloorDivide(step, stepQuotient, stepRemainder);
    }
    void FloorDivide(s64 n, s64& q, s64& r) const {
        q = n / divisor;
        r = n % divisor;
        if (r < 0) {
            r += divisor;
            --q;
        }
    }
    void Step() {
        // Without a branch: whether the remainder carries follows the edge's slope, which no predictor learns.
        remainder += stepRemainder;  // below 2 x divisor
        const s64 carry = remainder >= divisor ? 1 : 0;
        quotient += stepQuotient + carry;
        remainder -= divisor & -carry;
    }
};

// Floor of n / d for d > 0.
s64 FloorOver(s64 n, s64 d) {
    const s64 q = n / d;
    return n % d < 0 ? q - 1 : q;
}

// A triangle's span in each row from its edges, sorted once: pixel k (from the box's left) of row r (from
// its top) is inside where e + k dx + r dy >= 0 for every edge. An edge along the rows (dx 0) lets a run of
// rows through, an upright one (dy 0) bounds every row at the same pixel, and only slanted edges move from
// row to row, each kept as the floor of a numerator stepped without a division: a left edge (dx > 0)
// starts the row at ceil(-e / dx), a right one (dx < 0) ends it at floor(e / -dx). Either bound is taken
// whatever the sign of e: at e >= 0 a left edge's lies at or before the box's first pixel, at e < 0 a
// right edge's before it, which leaves the row empty.
struct RowBounds {
    s64 rowFrom = 0, rowTo = -1;  // the rows the edges along rows let through
    s64 first = 0, last = -1;     // the upright edges' bounds within the box
    u32 lefts = 0, rights = 0;
    u8 leftEdge[3] = {}, rightEdge[3] = {};
    EdgeBound left[3], right[3];

    RowBounds(const s64* e0, const s64* dx, const s64* dy, s64 width) {
        rowFrom = std::numeric_limits<s64>::min();
        rowTo = std::numeric_limits<s64>::max();
        first = 0;
        last = width;
        for (u8 i = 0; i < 3; ++i) {
            if (dx[i] == 0) {
                // e0 + dy r >= 0 (dy is not zero: the edge has a length).
                if (dy[i] > 0) rowFrom = std::max(rowFrom, -FloorOver(e0[i], dy[i]));
                if (dy[i] < 0) rowTo = std::min(rowTo, FloorOver(e0[i], -dy[i]));
            } else if (dy[i] == 0) {
                if (dx[i] > 0) first = std::max(first, FloorOver(-e0[i] + dx[i] - 1, dx[i]));
                if (dx[i] < 0) last = std::min(last, FloorOver(e0[i], -dx[i]));
            } else if (dx[i] > 0) {
                leftEdge[lefts++] = i;
            } else {
                rightEdge[rights++] = i;
            }
        }
    }
    // The slanted edges' bounds at row r.
    void At(const s64* e0, const s64* dx, const s64* dy, s64 r) {
        for (u32 n = 0; n < lefts; ++n) {
            const u32 i = leftEdge[n];
            left[n] = EdgeBound(-(e0[i] + dy[i] * r) + dx[i] - 1, -dy[i], dx[i]);
        }
        for (u32 n = 0; n < rights; ++n) {
            const u32 i = rightEdge[n];
            right[n] = EdgeBound(e0[i] + dy[i] * r, dy[i], -dx[i]);
        }
    }
    void Step() {
        for (u32 n = 0; n < lefts; ++n) left[n].Step();
        for (u32 n = 0; n < rights; ++n) right[n].Step();
    }
    // Row r's pixels [from, to], empty where from > to.
    void Span(s64 r, s64& from, s64& to) const {
        from = first;
        to = r < rowFrom || r > rowTo ? first - 1 : last;
        for (u32 n = 0; n < lefts; ++n) from = std::max(from, left[n].quotient);
        for (u32 n = 0; n < rights; ++n) to = std::min(to, right[n].quotient);
    }
};

}  // namespace

// The triangle on screen in sixteenths of a pixel, culled and turned clockwise, with its box and rows;
// false when nothing of it can show.
bool GxRasterizer::Impl::Snap(Triangle& t, bool cull) const {
    for (u32 i = 0; i < 3; ++i) {
        t.X[i] = RoundHalfAway(t.p[i]->x * kSubPixel);
        t.Y[i] = RoundHalfAway(t.p[i]->y * kSubPixel);
    }
    s64 area = (t.X[1] - t.X[0]) * (t.Y[2] - t.Y[0]) - (t.X[2] - t.X[0]) * (t.Y[1] - t.Y[0]);
    if (area == 0) return false;
    // Front faces run clockwise on screen (y down), which makes `area` positive.
    if (cull) {
        const u32 mode = s->cullMode & 3;
        if (mode == GX_CULL_ALL) return false;
        if (mode == GX_CULL_FRONT && area > 0) return false;
        if (mode == GX_CULL_BACK && area < 0) return false;
    }
    if (area < 0) {
        std::swap(t.p[1], t.p[2]);
        std::swap(t.X[1], t.X[2]);
        std::swap(t.Y[1], t.Y[2]);
    }
    const s64* X = t.X;
    const s64* Y = t.Y;
    t.minX = std::max<s64>(clipL, (std::min({X[0], X[1], X[2]}) - kSubPixel / 2) / kSubPixel - 1);
    t.maxX = std::min<s64>(clipR - 1, (std::max({X[0], X[1], X[2]}) + kSubPixel / 2) / kSubPixel + 1);
    t.minY = std::max<s64>(clipT, (std::min({Y[0], Y[1], Y[2]}) - kSubPixel / 2) / kSubPixel - 1);
    t.maxY = std::min<s64>(clipB - 1, (std::max({Y[0], Y[1], Y[2]}) + kSubPixel / 2) / kSubPixel + 1);
    if (t.minX > t.maxX || t.minY > t.maxY) return false;
    // Rows whose pixel centres lie above the highest vertex or below the lowest hold none of the
    // triangle: the loop starts and ends at those that may (the planes keep their origin at minY).
    static_assert(kSubPixel == 16, "rows are found by shifts of four bits");
    t.topRow = std::max(t.minY, -((kSubPixel / 2 - std::min({Y[0], Y[1], Y[2]})) >> 4));
    t.bottomRow = std::min(t.maxY, (std::max({Y[0], Y[1], Y[2]}) - kSubPixel / 2) >> 4);
    return true;
}

// The edge functions at the first pixel centre and their steps: edge i runs from vertex i to vertex
// i + 1; inside is where all three are >= 0.
void GxRasterizer::Impl::Edges(Triangle& t) const {
    const s64 px0 = t.minX * kSubPixel + kSubPixel / 2;
    const s64 py0 = t.minY * kSubPixel + kSubPixel / 2;
    for (u32 i = 0; i < 3; ++i) {
        const u32 j = (i + 1) % 3;
        const s64 ex = t.X[j] - t.X[i];
        const s64 ey = t.Y[j] - t.Y[i];
        const bool topLeft = (ey == 0 && ex > 0) || ey < 0;
        t.e0[i] = ex * (py0 - t.Y[i]) - ey * (px0 - t.X[i]) - (topLeft ? 0 : 1);
        t.dx[i] = -ey * kSubPixel;
        t.dy[i] = ex * kSubPixel;
    }
}

// Attribute planes: [0] 1/w, [1..] attributes times 1/w; z separately (affine on screen). False for a
// triangle of no area in floats.
bool GxRasterizer::Impl::Planes(Triangle& t) const {
    // The planes come from the unsnapped positions, so values at pixel centres stay exact.
    const ScreenVertex* const* p = t.p;
    const f32 x0 = p[0]->x, y0 = p[0]->y;
    const f32 x1 = p[1]->x - x0, y1 = p[1]->y - y0;
    const f32 x2 = p[2]->x - x0, y2 = p[2]->y - y0;
    const f32 det = x1 * y2 - x2 * y1;
    if (det == 0.0f || !std::isfinite(det)) return false;
    const f32 inv = 1.0f / det;
    const f32 cx = static_cast<f32>(t.minX) + 0.5f - x0, cy = static_cast<f32>(t.minY) + 0.5f - y0;
    auto plane = [&](f32 a0, f32 a1, f32 a2, f32& b, f32& gdx, f32& gdy) {
        const f32 d1 = a1 - a0, d2 = a2 - a0;
        gdx = (d1 * y2 - d2 * y1) * inv;
        gdy = (d2 * x1 - d1 * x2) * inv;
        b = a0 + gdx * cx + gdy * cy;
    };
    plane(p[0]->invW, p[1]->invW, p[2]->invW, t.base[0], t.gx[0], t.gy[0]);
    for (u32 i = 0; i < attrCount; ++i) plane(p[0]->attr[i], p[1]->attr[i], p[2]->attr[i], t.base[1 + i], t.gx[1 + i], t.gy[1 + i]);
    plane(p[0]->z, p[1]->z, p[2]->z, t.zb, t.zx, t.zy);
    return true;
}

// A row of a fast span other than the row loops': neither fog nor a z-dependent colour here, so the order
// of the depth and alpha tests does not change what is written, and equal inputs give equal outputs:
// runs of them are worked out once.
void GxRasterizer::Impl::FixedRow(const Triangle& t, Span kind, size_t rowAt, s64 row, s64 first, s64 last) {
    const f32 fy = static_cast<f32>(row);
    const f32 *base = t.base, *gx = t.gx, *gy = t.gy;
    const bool flatZ = t.zx == 0.0f && t.zy == 0.0f;
    const s32 flatDepth = flatZ ? Depth(t.zb) : 0;
    const u32 sampledFirst = stages[0].coord >= 0 ? 1 + kAttrTex + 3 * static_cast<u32>(stages[0].coord) : 1;
    f32 cur[1 + kMaxAttr] = {};
    const s32 ty = spanTexelY + static_cast<s32>(row);
    const u32* texelRow = kind == Span::Texels ? stages[0].map->sampler.RowInside(spanTexelX + static_cast<s32>(first), ty,
                                                                                   static_cast<u32>(last - first + 1))
                                               : nullptr;
    u32* colours = efb->ColourData() + rowAt;
    u32* depths = efb->DepthData() + rowAt;
    for (s64 k = first; k <= last; ++k) {
        const size_t x = static_cast<size_t>(t.minX + k - offX);
        if (kind != Span::Constant) {
            u32 texel;
            if (kind == Span::Texels) {
                texel = texelRow != nullptr ? texelRow[k - first] : stages[0].map->sampler.Texel(0, spanTexelX + static_cast<s32>(k), ty);
            } else {
                // The attributes the stage reads, worked out as the general path works them out.
                const f32 fx = static_cast<f32>(k);
                cur[0] = base[0] + gx[0] * fx + gy[0] * fy;
                for (u32 i = sampledFirst; i < sampledFirst + 3; ++i) cur[i] = base[i] + gx[i] * fx + gy[i] * fy;
                const f32 w = cur[0] != 0.0f ? 1.0f / cur[0] : 0.0f;
                texel = DirectTexel(stages[0], cur + 1, w, gx, gy);
            }
            if (!memoTexelValid || texel != memoTexel) {
                memoPass = Colour(base, gx, gy, &texel, memoSrc);
                memoTexel = texel;
                memoTexelValid = true;
                memoBlendValid = false;
            }
        }
        if (zTest && zBefore) {
            const s32 z = flatZ ? flatDepth : Depth(t.zb + t.zx * static_cast<f32>(k) + t.zy * fy);
            if (!Compare(zFunc, z, static_cast<s32>(depths[x]))) continue;
            if (zUpdate) depths[x] = static_cast<u32>(z);
        }
        if (!memoPass) continue;
        if (zTest && !zBefore) {
            const s32 z = flatZ ? flatDepth : Depth(t.zb + t.zx * static_cast<f32>(k) + t.zy * fy);
            if (!Compare(zFunc, z, static_cast<s32>(depths[x]))) continue;
            if (zUpdate) depths[x] = static_cast<u32>(z);
        }
        const u32 old = colours[x];
        if (!memoBlendValid || old != memoOld) {
            memoOut = Blend(memoSrc, old);
            memoOld = old;
            memoBlendValid = true;
        }
        colours[x] = memoOut;
        ++pixels;
    }
}

// The general path's pixels of a row from `k` on, one at a time.
void GxRasterizer::Impl::GeneralRow(const Triangle& t, size_t rowAt, f32 fy, s64 k, s64 last) {
    f32 cur[1 + kMaxAttr] = {};
    for (; k <= last; ++k) {
        const f32 fx = static_cast<f32>(k);
        const f32 zNdc = t.zb + t.zx * fx + t.zy * fy;
        const size_t at = rowAt + static_cast<size_t>(t.minX + k - offX);
        const s32 z = Depth(zNdc);
        // A pixel the depth test drops before texturing needs none of its attributes.
        if (zBefore && zTest) {
            u32* depth = efb->DepthData() + at;
            if (!Compare(zFunc, z, static_cast<s32>(*depth))) continue;
            if (zUpdate) *depth = static_cast<u32>(z);
        }
        for (u64 live = liveAttr; live != 0; live &= live - 1) {
            const u32 i = static_cast<u32>(__builtin_ctzll(live));
            cur[i] = t.base[i] + t.gx[i] * fx + t.gy[i] * fy;
        }
        s32 src[4];
        if (Colour(cur, t.gx, t.gy, nullptr, src)) Finish(at, z, zNdc, src);
    }
}

void GxRasterizer::Impl::AlphaFullRow(u32* colours, size_t count) const {
#if defined(__x86_64__)
    if (rowLanes == 8) {
        AlphaFullLanes8(colours, count);
        return;
    }
#endif
    for (size_t i = 0; i < count; ++i) colours[i] |= 0xFFu;
}

// Snaps, counts and sets up a triangle for Fill; false when none of its pixels is this rasterizer's.
bool GxRasterizer::Impl::Ready(Triangle& t, bool cull) {
    return Snap(t, cull) && ReadySnapped(t);
}

bool GxRasterizer::Impl::ReadySnapped(Triangle& t) {
    ++triangles;
    if (!OwnsAnyRow(t.topRow - offY, t.bottomRow - offY)) return false;
    Edges(t);
    return Planes(t);
}

bool GxRasterizer::Impl::ReadyKept(Triangle& t, const PreparedTriangle& kept, const ScreenVertex* vertices) {
    for (u32 i = 0; i < 3; ++i) {
        t.p[i] = vertices + kept.v[i];
        t.X[i] = kept.X[i];
        t.Y[i] = kept.Y[i];
    }
    t.minX = kept.minX;
    t.maxX = kept.maxX;
    t.minY = kept.minY;
    t.maxY = kept.maxY;
    t.topRow = kept.topRow;
    t.bottomRow = kept.bottomRow;
    return ReadySnapped(t);
}

void GxRasterizer::Impl::Raster(const ScreenVertex& v0, const ScreenVertex& in1, const ScreenVertex& in2, bool cull) {
    Triangle t;
    t.p[0] = &v0;
    t.p[1] = &in1;
    t.p[2] = &in2;
    if (Ready(t, cull)) Fill(t, nullptr);
}

// Whether every pixel of either triangle gets from its own planes what it would get from the other's:
// the same box (the planes' origin) and bit for bit the same planes the pixel work reads, and the same
// choice of span. Two triangles of a quad drawn flat or stretched usually have them.
bool GxRasterizer::Impl::SamePlanes(const Triangle& a, const Triangle& b) const {
    if (a.minX != b.minX || a.maxX != b.maxX || a.minY != b.minY || a.maxY != b.maxY) return false;
    const auto same = [](f32 x, f32 y) { return std::bit_cast<u32>(x) == std::bit_cast<u32>(y); };
    if (!same(a.zb, b.zb) || !same(a.zx, b.zx) || !same(a.zy, b.zy)) return false;
    for (u32 i = 0; i < 1 + attrCount; ++i) {
        if (!same(a.base[i], b.base[i])) return false;
        if (same(a.gx[i], b.gx[i]) && same(a.gy[i], b.gy[i])) continue;
        // Gradients that are zeros of opposite signs (a floor shadow's s, mirrored), of an attribute over
        // w whose base is not a zero: every path adds the base and the gradients' terms (in some order, or
        // stepped), and a zero term can change such a sum only where the rest of it is -0, which a sum
        // holding a non-zero term never is (an exact cancellation gives +0). So every pixel's attribute is
        // the same bits either way; the gradients reach the pixels otherwise only through the level of
        // detail's squares, magnitudes and compares with zero.
        const bool zeros = a.gx[i] == b.gx[i] && a.gy[i] == b.gy[i] && (same(a.gx[i], b.gx[i]) || a.gx[i] == 0.0f) &&
                           (same(a.gy[i], b.gy[i]) || a.gy[i] == 0.0f);
        if (i == 0 || !zeros || a.base[i] == 0.0f || !std::isfinite(a.base[i])) return false;
    }
    return FlatVertices(a.p) == FlatVertices(b.p);
}

u32 GxRasterizer::Impl::ApartAttribute(const Triangle& a, const Triangle& b) const {
    if (a.minX != b.minX || a.maxX != b.maxX || a.minY != b.minY || a.maxY != b.maxY) return 0;
    const auto same = [](f32 x, f32 y) { return std::bit_cast<u32>(x) == std::bit_cast<u32>(y); };
    if (!same(a.zb, b.zb) || !same(a.zx, b.zx) || !same(a.zy, b.zy)) return 0;
    u32 apart = 0, differ = 0;
    for (u32 i = 0; i < 1 + attrCount; ++i) {
        if (!same(a.gx[i], b.gx[i]) || !same(a.gy[i], b.gy[i])) return 0;
        if (same(a.base[i], b.base[i])) continue;
        apart = i;
        ++differ;
    }
    if (differ != 1) return 0;
    return FlatVertices(a.p) == FlatVertices(b.p) ? apart : 0;
}

// A quad's triangles with the same planes are drawn as one: each pixel centre on their shared edge
// belongs to exactly one of them (the fill rule), so a row holds one span, or two apart where the quad
// is not convex.
void GxRasterizer::Impl::RasterPair(const ScreenVertex& a0, const ScreenVertex& a1, const ScreenVertex& a2, const ScreenVertex& b0,
                                    const ScreenVertex& b1, const ScreenVertex& b2, bool cull) {
    Triangle a, b;
    a.p[0] = &a0;
    a.p[1] = &a1;
    a.p[2] = &a2;
    b.p[0] = &b0;
    b.p[1] = &b1;
    b.p[2] = &b2;
    const bool readyA = Ready(a, cull);
    const bool readyB = Ready(b, cull);
    FillPair(a, readyA, b, readyB);
}

void GxRasterizer::Impl::FillPair(Triangle& a, bool readyA, Triangle& b, bool readyB) {
    if (readyA && readyB && SamePlanes(a, b)) {
        Fill(a, &b);
        return;
    }
    // Where each triangle's corners round one base apart (a glow layer's t, stretched over the screen by
    // the viewport): as one where the rows it draws allow, else each on its own.
    if (readyA && readyB) {
        const u32 apart = ApartAttribute(a, b);
        if (apart != 0 && Fill(a, &b, apart)) return;
    }
    if (readyA) Fill(a, nullptr);
    if (readyB) Fill(b, nullptr);
}

// Draws a triangle set up by Ready, with `other` (of the same planes, or of the same but for the base of
// attribute `apart`) as one polygon when given.
struct GxRasterizer::Impl::RowPick {
    RowWork work = RowWork::General;
    Span kind = Span::General;
    SpanLoop spanLoop = SpanLoop::Narrow;
    bool testWas = false;     // the depth test as the draw set it
    bool fillDepth = false;   // the depths filled with fillZ, untested
    u32 fillZ = 0;
    u32 fillValue = 0;        // RowWork::Fill's colour
    u32 keptAlpha = 0;        // RowWork::KeepColour's alpha
    bool stageLanes = false;  // the general rows take the general stage loop first
    bool apartRows = false;   // a pair apart drawn as one by the flat image rows
};

void GxRasterizer::Impl::FixDepthTest(f32 zb, f32 zx, f32 zy, RowPick& pick) {
    // One depth over the triangle (as FixedRow works it out) and a test that passes against any depth the
    // buffer holds (0 to 0xFFFFFF), such as a full-screen pass drawn at the near plane. Its rows are then
    // drawn untested, the depths, where updated, filled without being read (early, or late with no alpha
    // test to hold a pixel back). For the row loops only: one pixel at a time stays the reference.
    if (!zTest || rowLanes <= 1 || zx != 0.0f || zy != 0.0f || !(zBefore || !alphaTest || !zUpdate)) return;
    const s32 z = Depth(zb);
    if (zFunc == GX_ALWAYS || (zFunc == GX_LEQUAL && z == 0) || (zFunc == GX_GEQUAL && z == 0xFFFFFF)) {
        zTest = false;
        pick.fillDepth = zUpdate;
        pick.fillZ = static_cast<u32>(z);
    }
}

inline bool GxRasterizer::Impl::PickRows(Triangle& t, const Triangle* other, u32 apart, RowPick& pick) {
    const s64 minX = t.minX, maxX = t.maxX, minY = t.minY, maxY = t.maxY;
    const f32 *base = t.base, *gx = t.gx, *gy = t.gy;
    FixDepthTest(t.zb, t.zx, t.zy, pick);

    // The colour not updated in a frame buffer of full channels: Blend keeps each pixel's colour and the
    // format holds its alpha at 255, whatever the stages and the blend make (an alpha-only pass drawn while
    // the buffer keeps no alpha). With no depth or alpha test to hold a pixel back, each pixel drawn takes
    // alpha 255 and nothing else is worked out.
    const bool alphaFull = !zTest && !alphaTest && !colourUpdate && efb->FullChannels() && rowLanes > 1;

    // Fast spans, for pixels whose work the triangle fixes. They give the bytes the general path gives.
    const Span kind = alphaFull ? Span::General : ChooseSpan(t.p, base, gx, gy, minX, maxX, minY, maxY);
    pick.kind = kind;
    s32 fixedSrc[4] = {};
    bool fill = false;
    memoTexelValid = false;
    memoBlendValid = false;
    if (kind == Span::Constant) {
        // The colour is the same at every pixel: worked out once (the alpha test then passes). With no
        // depth test, where what is written owes nothing to what is there the rows are filled without
        // being read: with no blend, and in the row loops' stead with a blend or logic operation that
        // reads only the source (a full-screen clear drawn as a quad).
        fill = !zTest && (plainWrite || (rowLanes > 1 && colourBlind));
        Colour(base, gx, gy, nullptr, fixedSrc);
        std::memcpy(memoSrc, fixedSrc, sizeof(memoSrc));
        memoPass = true;
    }
    // What Blend gives the colour over any pixel.
    pick.fillValue = fill ? Blend(fixedSrc, 0) : 0;
    // One colour not updated, blended from its source alone with no depth test (an alpha-only pass in a
    // format that keeps alpha): each pixel keeps its colour bits and takes the one alpha the blend makes
    // from the source (or keeps its own), quantised by the format as Blend quantises.
    bool keepColour = false;
#if defined(__x86_64__)
    keepColour = kind == Span::Constant && !fill && !alphaFull && !zTest && !colourUpdate && sourceBlend && rowLanes == 8;
#endif
    pick.keptAlpha = keepColour ? Blend(fixedSrc, 0) & 0xFFu : 0;

    const bool oneStage = kind == Span::General && !alphaFull && OneStageRow();
    // A sampled texel, or an image's texels 1:1, with the shortcuts' programmes: the one-stage rows give
    // the same bytes, several pixels at a time.
    const bool sampledRows = (kind == Span::Sampled || kind == Span::Texels) && rowLanes > 1 && OneStageRow() && stages[0].coord >= 0;
    // One colour that is blended or depth-tested: the row loops do several pixels at once.
    const bool constantRows = kind == Span::Constant && !fill && !keepColour && rowLanes > 1 && OneStageRow();
    if (oneStage || sampledRows || constantRows) PlanRows(base, gx, gy, t.zb, t.zx, t.zy, t, other);
    // A pair apart only in its coordinate's t base (where each triangle's corners round their planes) is
    // drawn as one by the flat image rows alone, whose rows read t once for the row: such a row is one span
    // where both triangles' rows read the same texel rows at the same weights, and every column's u lies
    // inside the level's limits (no group samples t there).
#if defined(__x86_64__)
    pick.apartRows = apart != 0 && rowLanes == 8 && ((kind == Span::Sampled && sampledRows) || oneStage) && FlatImageRows() &&
                     apart == plan.tk + 1 && FlatColumnsInside(maxX - minX);
#endif
    if (apart != 0 && !pick.apartRows) return false;
    // Other programmes, and one stage reading a mip-map: the general loop several pixels at a time.
    pick.stageLanes = ((kind == Span::General && !oneStage) || (kind == Span::Sampled && !sampledRows)) && rowLanes > 1 && !alphaFull;
#if defined(__x86_64__)
    if (pick.stageLanes) PlanStageLanes();
    flatTaps.on = pick.stageLanes && rowLanes == 8 && PlanFlatTaps(base, gx, gy, maxX - minX);
#else
    flatTaps.on = false;
#endif
    RowWork& work = pick.work;
    if (alphaFull) {
        work = RowWork::AlphaFull;
    } else if (keepColour) {
        work = RowWork::KeepColour;
    } else if (fill) {
        work = RowWork::Fill;
    } else if (constantRows || (kind == Span::Sampled && sampledRows)) {
        work = RowWork::OneStage;
    } else if (kind == Span::Texels && sampledRows) {
        work = RowWork::Texels;
    } else if (kind != Span::General && !pick.stageLanes) {
        work = RowWork::Fixed;
    } else if (oneStage) {
        work = RowWork::OneStage;
    }
    pick.spanLoop = work == RowWork::OneStage || work == RowWork::Texels ? OneStageLoop(work == RowWork::Texels) : SpanLoop::Narrow;
    return true;
}

inline void GxRasterizer::Impl::FillSpan(const RowPick& pick, const Triangle& t, s64 row, s64 y, s64 first, s64 last) {
    const s64 minX = t.minX;
    const f32 fy = static_cast<f32>(row);
    const size_t rowAt = static_cast<size_t>(y - offY) * kEfbWidth;
    // The span's first pixel and its length, for the rows that fill it.
    const auto at = [&] { return rowAt + static_cast<size_t>(minX + first - offX); };
    const auto count = [&] { return static_cast<size_t>(last - first + 1); };
    if (pick.fillDepth) GxEfb::FillRow(efb->DepthData() + at(), count(), pick.fillZ);
    switch (pick.work) {
    case RowWork::AlphaFull:
        AlphaFullRow(efb->ColourData() + at(), count());
        pixels += count();
        return;
    case RowWork::KeepColour:
#if defined(__x86_64__)
        KeepColourLanes8(efb->ColourData() + at(), count(), pick.keptAlpha, !alphaUpdate);
        pixels += count();
#endif
        return;
    case RowWork::Fill:
        GxEfb::FillRow(efb->ColourData() + at(), count(), pick.fillValue);
        pixels += count();
        return;
    case RowWork::OneStage:
        OneStageSpan(pick.spanLoop, rowAt, minX, first, last, fy);
        return;
    case RowWork::Texels: {
        const GxSampler& sampler = stages[0].map->sampler;
        const s32 tx = spanTexelX + static_cast<s32>(first), ty = spanTexelY + static_cast<s32>(row);
        const u32 texels = static_cast<u32>(count());
        const u32* texelRow = sampler.RowInside(tx, ty, texels);
        if (texelRow == nullptr) {
            // Wrapped: the texels each pixel takes, gathered for the row.
            wrappedRow.resize(texels);
            for (u32 i = 0; i < texels; ++i) wrappedRow[i] = sampler.Texel(0, tx + static_cast<s32>(i), ty);
            texelRow = wrappedRow.data();
        }
        OneStageSpan(pick.spanLoop, rowAt, minX, first, last, fy, texelRow);
        return;
    }
    case RowWork::Fixed:
        FixedRow(t, pick.kind, rowAt, row, first, last);
        return;
    case RowWork::General:
        break;
    }
    s64 k = first;
#if defined(__x86_64__)
    if (pick.stageLanes) {
        k = rowLanes == 8 ? StageLanes8(rowAt, minX, first, last, fy, t.base, t.gx, t.gy, t.zb, t.zx, t.zy)
                          : StageLanes4(rowAt, minX, first, last, fy, t.base, t.gx, t.gy, t.zb, t.zx, t.zy);
    }
#endif
    GeneralRow(t, rowAt, fy, k, last);
}

// Inlined where most rows are drawn, called elsewhere (pairs apart, spans apart).
[[gnu::noinline]] void GxRasterizer::Impl::FillSpanCalled(const RowPick& pick, const Triangle& t, s64 row, s64 y, s64 first, s64 last) {
    FillSpan(pick, t, row, y, first, last);
}

inline void GxRasterizer::Impl::FillApartRow(const RowPick& pick, const Triangle& t, const Triangle& other, u32 apart, s64 row, s64 y, s64 first1,
                                      s64 last1, s64 first2, s64 last2) {
#if defined(__x86_64__)
    // The other triangle's own pixels: the plan as PlanRows makes it from its planes.
    const auto asOther = [&](bool on) {
        plan.base = on ? other.base : t.base;
        plan.tBase[1] = plan.base[apart];
        plan.tBaseL[1] = _mm_set1_ps(plan.tBase[1]);
    };
    const bool one = first1 <= last1, two = first2 <= last2;
    if (one && two && (last1 + 1 == first2 || last2 + 1 == first1)) {
        const s64 from = std::min(first1, first2);
        if (FlatRowsAlike(from, static_cast<f32>(row), t.base[apart], other.base[apart])) {
            FillSpanCalled(pick, t, row, y, from, std::max(last1, last2));
            return;
        }
    }
    if (one) FillSpanCalled(pick, t, row, y, first1, last1);
    if (two) {
        asOther(true);
        FillSpanCalled(pick, t, row, y, first2, last2);
        asOther(false);
    }
#else
    (void)pick, (void)t, (void)other, (void)apart, (void)row, (void)y, (void)first1, (void)last1, (void)first2, (void)last2;
#endif
}

bool GxRasterizer::Impl::Fill(Triangle& t, const Triangle* other, u32 apart) {
    RowPick picked;
    picked.testWas = zTest;
    if (!PickRows(t, other, apart, picked)) {
        rasFixed = false;
        zTest = picked.testWas;
        return false;
    }
    // Read at every span: a copy no call writes through.
    const RowPick pick = picked;
    const s64 topRow = other != nullptr ? std::min(t.topRow, other->topRow) : t.topRow;
    const s64 bottomRow = other != nullptr ? std::max(t.bottomRow, other->bottomRow) : t.bottomRow;
    const s64 minY = t.minY, width = t.maxX - t.minX;
    // Both triangles' edges when drawn as one (the same box: rows and pixels count from the same corner).
    const Triangle& tr2 = other != nullptr ? *other : t;
    RowBounds bounds[2] = {RowBounds(t.e0, t.dx, t.dy, width), RowBounds(tr2.e0, tr2.dx, tr2.dy, width)};
    const u32 tris = other != nullptr ? 2 : 1;
    const auto boundsAt = [&](s64 y) {
        bounds[0].At(t.e0, t.dx, t.dy, y - minY);
        if (tris == 2) bounds[1].At(tr2.e0, tr2.dx, tr2.dy, y - minY);
    };
    boundsAt(topRow);
    for (s64 y = topRow; y <= bottomRow; ++y) {
        if (y != topRow) {
            bounds[0].Step();
            if (tris == 2) bounds[1].Step();
        }
        if (!OwnsRow(y - offY)) {
            // Another rasterizer's band: on to the first row of the next of this one's, its bounds worked
            // out there as stepping to it would have.
            const s64 next = NextOwnedRow(y - offY) + offY;
            if (next > bottomRow) break;
            y = next;
            boundsAt(y);
        }
        const s64 row = y - minY;
        s64 first, last;
        bounds[0].Span(row, first, last);
        if (other != nullptr) {
            s64 first2, last2;
            bounds[1].Span(row, first2, last2);
            if (pick.apartRows) {
                FillApartRow(pick, t, *other, apart, row, y, first, last, first2, last2);
                continue;
            }
            if (first > last) {
                first = first2;
                last = last2;
            } else if (first2 <= last2) {
                if (last + 1 == first2) {
                    last = last2;
                } else if (last2 + 1 == first) {
                    first = first2;
                } else {
                    // Apart, or overlapping where the quad is not convex: each span on its own, the first
                    // triangle's first, so that each pixel sees the two in their order.
                    FillSpanCalled(pick, t, row, y, first, last);
                    first = first2;
                    last = last2;
                }
            }
        }
        if (first > last) continue;
        FillSpan(pick, t, row, y, first, last);
    }
    rasFixed = false;
    zTest = pick.testWas;
    return true;
}

// Whether 1/w and the raster colours read are equal at the three vertices.
bool GxRasterizer::Impl::FlatVertices(const ScreenVertex* const* p) const {
    if (!(p[0]->invW == p[1]->invW && p[0]->invW == p[2]->invW)) return false;
    for (u32 ch = 0; ch < 2; ++ch) {
        if ((rasUsed & (1u << ch)) == 0) continue;
        for (u32 c = 0; c < 4; ++c) {
            const u32 i = kAttrColour + ch * 4 + c;
            if (!(p[0]->attr[i] == p[1]->attr[i] && p[0]->attr[i] == p[2]->attr[i])) return false;
        }
    }
    return true;
}

// Whether the triangle's pixels can take a fast span: with no texture read and the raster colours and
// 1/w equal at the three vertices, every pixel gets the same colour (Constant); with one stage whose only
// texture is read at texel centres one texel per pixel (an image drawn 1:1), each pixel is one texel,
// which both filters give there (Texels). Sets the fixed raster colours for either.
GxRasterizer::Impl::Span GxRasterizer::Impl::ChooseSpan(const ScreenVertex* const* p, const f32* base, const f32* gx, const f32* gy,
                                                        s64 minX, s64 maxX, s64 minY, s64 maxY) {
    rasFixed = false;
    if (fogType != GX_FOG_NONE) return Span::General;
    if (!FlatVertices(p)) return Span::General;
    // As the general path works them out at any pixel: the planes of equal values are flat.
    const f32 w = base[0] != 0.0f ? 1.0f / base[0] : 0.0f;
    for (u32 ch = 0; ch < 2; ++ch) {
        if ((rasUsed & (1u << ch)) == 0) continue;
        for (u32 c = 0; c < 4; ++c) rasConst[ch][c] = ClampTo(static_cast<s32>(base[1 + kAttrColour + ch * 4 + c] * w + 0.5f), 0, 255);
    }
    rasFixed = true;
    if (!texReads) {
        s32 src[4];
        return Colour(base, gx, gy, nullptr, src) ? Span::Constant : Span::General;
    }
    const StageSetup& st = stages[0];
    if (numStages != 1 || st.indirect || st.map == nullptr || !st.map->usable) return Span::General;
    // One direct stage: its texel is the only input that changes from pixel to pixel.
    if (st.coord < 0 || st.map->needLod || st.map->sampler.Levels() != 1 || maxX - minX > 2048 || maxY - minY > 2048) {
        return Span::Sampled;
    }
    const u32 k = 1 + kAttrTex + 3 * static_cast<u32>(st.coord);
    f32 q = base[k + 2] * w;
    if (gx[k + 2] != 0.0f || gy[k + 2] != 0.0f || q == 0.0f || !std::isfinite(q)) return Span::Sampled;
    const f32 tw = st.map->width, th = st.map->height;
    const f64 u0 = static_cast<f64>(base[k] * w / q * tw), v0 = static_cast<f64>(base[k + 1] * w / q * th);
    const f64 scaleU = static_cast<f64>(w) / q * tw, scaleV = static_cast<f64>(w) / q * th;
    const f64 dudx = gx[k] * scaleU, dudy = gy[k] * scaleU, dvdx = gx[k + 1] * scaleV, dvdy = gy[k + 1] * scaleV;
    const f64 cornerU = u0 - 0.5, cornerV = v0 - 0.5;
    const f64 texelU = std::round(cornerU), texelV = std::round(cornerV);
    // Over at most 2048 pixels the drift stays far inside the 1/512 of a texel the filter weighs by.
    constexpr f64 kSlope = 1.0e-7, kOffset = 1.0e-4;
    if (!(std::fabs(dudx - 1.0) < kSlope && std::fabs(dvdy - 1.0) < kSlope && std::fabs(dudy) < kSlope && std::fabs(dvdx) < kSlope &&
          std::fabs(cornerU - texelU) < kOffset && std::fabs(cornerV - texelV) < kOffset && std::fabs(texelU) < 1.0e6 &&
          std::fabs(texelV) < 1.0e6)) {
        return Span::Sampled;
    }
    spanTexelX = static_cast<s32>(texelU);
    spanTexelY = static_cast<s32>(texelV);
    return Span::Texels;
}

void GxRasterizer::Impl::DrawLine(const ClipVertex& a, const ClipVertex& b) {
    ClipVertex c[2] = {a, b};
    if (!Finite(a.pos) || !Finite(b.pos)) return;
    const u32 firstPlane = clipOn ? 0 : 2;
    if (!clipOn && (!(a.pos[3] > 0) || !(b.pos[3] > 0))) return;
    for (u32 plane = firstPlane; plane < 6; ++plane) {
        const f32 da = PlaneDistance(plane, c[0].pos);
        const f32 db = PlaneDistance(plane, c[1].pos);
        if (da < 0 && db < 0) return;
        if (da < 0 || db < 0) {
            ClipVertex cut;
            Lerp(c[0], c[1], da / (da - db), attrCount, cut);
            c[da < 0 ? 0 : 1] = cut;
        }
    }
    ScreenVertex s0, s1;
    if (!Project(c[0], s0) || !Project(c[1], s1)) return;
    const f32 half = static_cast<f32>(s->lineWidth[0] & 0xFF) / 12.0f;
    const bool wide = std::fabs(s1.x - s0.x) >= std::fabs(s1.y - s0.y);
    ScreenVertex q[4] = {s0, s0, s1, s1};
    (wide ? q[0].y : q[0].x) -= half;
    (wide ? q[1].y : q[1].x) += half;
    (wide ? q[2].y : q[2].x) += half;
    (wide ? q[3].y : q[3].x) -= half;
    Emit(q[0], q[1], q[2], false);
    Emit(q[0], q[2], q[3], false);
}

void GxRasterizer::Impl::DrawPoint(const ClipVertex& a) {
    if (!Finite(a.pos) || (!clipOn && !(a.pos[3] > 0))) return;
    for (u32 plane = clipOn ? 0 : 2; plane < 6; ++plane) {
        if (PlaneDistance(plane, a.pos) < 0) return;
    }
    ScreenVertex c;
    if (!Project(a, c)) return;
    const f32 half = static_cast<f32>(s->pointSize[0] & 0xFF) / 12.0f;
    ScreenVertex q[4] = {c, c, c, c};
    q[0].x -= half, q[0].y -= half;
    q[1].x += half, q[1].y -= half;
    q[2].x += half, q[2].y += half;
    q[3].x -= half, q[3].y += half;
    Emit(q[0], q[1], q[2], false);
    Emit(q[0], q[2], q[3], false);
}

// The rasterizer's state lives in host memory: the program's operator new serves the console's heaps,
// which drawing must leave as the game left them.
GxRasterizer::GxRasterizer() : mImpl(new (HostMemory<Impl>().allocate(1)) Impl) {}
GxRasterizer::~GxRasterizer() {
    mImpl->~Impl();
    HostMemory<Impl>().deallocate(mImpl, 1);
}

void GxRasterizer::InvalidateTextures() { mImpl->cache->Invalidate(); }

void GxRasterizer::DrawBands(u32 part, u32 parts) {
    mImpl->bandParts = std::max(parts, 1u);
    mImpl->bandPart = std::min(part, mImpl->bandParts - 1);
}

u64 GxRasterizer::PixelsWritten() const { return mImpl->pixels; }
u64 GxRasterizer::TrianglesDrawn() const { return mImpl->triangles; }
void GxRasterizer::UseRowLanes(u32 lanes) { gRowLanes.store(lanes, std::memory_order_relaxed); }
u32 GxRasterizer::RowLanes() {
    const u32 lanes = std::min(gRowLanes.load(std::memory_order_relaxed), WidestRowLanes());
    return lanes >= 8 ? 8 : lanes >= 4 ? 4 : 1;
}

void GxRasterizer::Draw(GxEfb& efb, const GxState& state, u8 primitive, const GxVertex* vertices, u32 count) {
    Impl& d = *mImpl;
    if (count == 0 || vertices == nullptr) return;
    d.Setup(state, efb);
    if (d.clipL >= d.clipR || d.clipT >= d.clipB) return;
    d.DrawVertices(primitive, vertices, count);
}

void GxRasterizer::Impl::DrawVertices(u8 primitive, const GxVertex* vertices, u32 count) {
    Impl& d = *this;
    if (d.clip.size() < count) {
        d.clip.resize(count);
        d.screen.resize(count);
        d.vertexFlags.resize(count);
    }
    for (u32 i = 0; i < count; ++i) d.Transform(vertices[i], d.clip[i]);
    const ClipVertex* v = d.clip.data();
    const u8 kind = primitive & 0xF8;
    if (kind == GX_QUADS || kind == GX_TRIANGLES || kind == GX_TRIANGLESTRIP || kind == GX_TRIANGLEFAN) {
        for (u32 i = 0; i < count; ++i) d.vertexFlags[i] = d.Prepare(v[i], d.screen[i]);
    }
    switch (kind) {
        case GX_QUADS:
            for (u32 i = 0; i + 3 < count; i += 4) {
                // A quad wholly inside the clip planes goes on as one; clipped, triangle by triangle.
                const u32 flags = d.vertexFlags[i] | d.vertexFlags[i + 1] | d.vertexFlags[i + 2] | d.vertexFlags[i + 3];
                if (flags == 0) {
                    const ScreenVertex* q = d.screen.data() + i;
                    d.EmitPair(q[0], q[1], q[2], q[0], q[2], q[3], true);
                    continue;
                }
                d.DrawTriangle(i, i + 1, i + 2, true);
                d.DrawTriangle(i, i + 2, i + 3, true);
            }
            break;
        case GX_TRIANGLES:
            for (u32 i = 0; i + 2 < count; i += 3) d.DrawTriangle(i, i + 1, i + 2, true);
            break;
        case GX_TRIANGLESTRIP:
            for (u32 i = 0; i + 2 < count; ++i) {
                // An even triangle and the odd one after it cover the quad of four vertices in a row (the
                // edge they share the strip's): wholly inside the clip planes, they go on as a pair.
                if ((i & 1) == 0 && i + 3 < count && (d.vertexFlags[i] | d.vertexFlags[i + 1] | d.vertexFlags[i + 2] | d.vertexFlags[i + 3]) == 0) {
                    const ScreenVertex* q = d.screen.data() + i;
                    d.EmitPair(q[0], q[1], q[2], q[2], q[1], q[3], true);
                    ++i;
                    continue;
                }
                if ((i & 1) == 0) {
                    d.DrawTriangle(i, i + 1, i + 2, true);
                } else {
                    d.DrawTriangle(i + 1, i, i + 2, true);
                }
            }
            break;
        case GX_TRIANGLEFAN:
            for (u32 i = 1; i + 1 < count; ++i) d.DrawTriangle(0, i, i + 1, true);
            break;
        case GX_LINES:
            for (u32 i = 0; i + 1 < count; i += 2) d.DrawLine(v[i], v[i + 1]);
            break;
        case GX_LINESTRIP:
            for (u32 i = 0; i + 1 < count; ++i) d.DrawLine(v[i], v[i + 1]);
            break;
        case GX_POINTS:
            for (u32 i = 0; i < count; ++i) d.DrawPoint(v[i]);
            break;
        default: break;
    }
}

// [SECTION] Draws shared by band rasterizers

bool GxRasterizer::Impl::OffScissor(u8 primitive, const GxVertex* vertices, u32 count) const {
    if (clipL >= clipR || clipT >= clipB) return true;
    // Lines and points reach past their vertices by their widths.
    const u8 kind = primitive & 0xF8;
    if (kind != GX_QUADS && kind != GX_TRIANGLES && kind != GX_TRIANGLESTRIP && kind != GX_TRIANGLEFAN) return false;
    // Finding a draw off that lies off only saves its prepare; finding one on that lies off costs only
    // that prepare. So each test below is a little stricter than the prepare's own, which spares the
    // flags' six planes and the snap's sums in sixteenths. A vertex the clip planes would cut (or that
    // does not project) may make triangles elsewhere: inside the guard band and the near plane by a
    // margin that no rounding of the planes' sums crosses.
    constexpr f32 kInside = kGuardBand * 0.999f;
    // Every triangle's box (as Snap bounds it, a pixel and a half past its corners) lies within the box of
    // all the vertices; past these bounds by three pixels it misses the scissor box's.
    const f32 left = static_cast<f32>(clipL) - 3, right = static_cast<f32>(clipR) + 3;
    const f32 top = static_cast<f32>(clipT) - 3, bottom = static_cast<f32>(clipB) + 3;
    f32 minX = 0, maxX = 0, minY = 0, maxY = 0;
    // Position's sums, its matrix and projection looked up once a draw.
    const bool perVertex = s->vtxDesc[GX_VA_PNMTXIDX] != GX_NONE, ortho = s->projectionType == GX_ORTHOGRAPHIC;
    const f32(*const current)[4] = MatrixRows(*s, s->currentMtx, 64);
    const f32* const projection = s->projection;
    for (u32 i = 0; i < count; ++i) {
        f32 pos[4], eye[3];
        const GxVertex& v = vertices[i];
        PositionThrough(perVertex ? MatrixRows(*s, v.pnMtxIdx, 64) : current, projection, ortho, v, pos, eye);
        const f32 x = pos[0], y = pos[1], z = pos[2], w = pos[3];
        // Written so that a value not a number fails them.
        if (!(std::isfinite(w) && std::isfinite(z) && w >= kMinW && x <= kInside * w && -x <= kInside * w && y <= kInside * w &&
              -y <= kInside * w && (!clipOn || z >= -0.999f * w))) {
            return false;
        }
        ScreenVertex at;
        if (!ProjectPosition(pos, at)) return false;
        minX = i == 0 ? at.x : std::min(minX, at.x);
        maxX = i == 0 ? at.x : std::max(maxX, at.x);
        minY = i == 0 ? at.y : std::min(minY, at.y);
        maxY = i == 0 ? at.y : std::max(maxY, at.y);
        // The box only grows: once the box so far meets the scissor box's, the whole one does.
        if (maxX >= left && minX <= right && maxY >= top && minY <= bottom) return false;
    }
    return count != 0;
}

// Keeps a triangle Raster would draw (and count), with the rows it may touch. Vertices shared by
// several triangles of the draw are kept once.
bool GxRasterizer::Impl::Record(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2, bool cull) {
    Triangle t;
    t.p[0] = &v0;
    t.p[1] = &v1;
    t.p[2] = &v2;
    if (!Snap(t, cull)) return false;
    GxPreparedDraw::Impl& r = *recording;
    PreparedTriangle tri;
    for (u32 i = 0; i < 3; ++i) {
        const ScreenVertex* v = t.p[i];
        // The draw's own vertices go before the others once it is recorded (Prepare).
        if (v >= screen.data() && v < screen.data() + screenUsed) {
            tri.v[i] = static_cast<u32>(v - screen.data());
        } else {
            tri.v[i] = screenUsed + static_cast<u32>(r.vertices.size());
            r.vertices.push_back(*v);
        }
    }
    tri.top = static_cast<s32>(std::clamp<s64>(t.topRow - offY, -1, kEfbHeight));
    tri.bottom = static_cast<s32>(std::clamp<s64>(t.bottomRow - offY, -1, kEfbHeight));
    // Snap's values fit: corners within kMaxScreen pixels, the box and rows within the scissor box's.
    for (u32 i = 0; i < 3; ++i) {
        tri.X[i] = static_cast<s32>(t.X[i]);
        tri.Y[i] = static_cast<s32>(t.Y[i]);
    }
    tri.minX = static_cast<s32>(t.minX);
    tri.maxX = static_cast<s32>(t.maxX);
    tri.minY = static_cast<s32>(t.minY);
    tri.maxY = static_cast<s32>(t.maxY);
    tri.topRow = static_cast<s32>(t.topRow);
    tri.bottomRow = static_cast<s32>(t.bottomRow);
    if (tri.top <= tri.bottom) {
        if (r.top > r.bottom) {
            r.top = tri.top;
            r.bottom = tri.bottom;
        } else {
            r.top = std::min(r.top, tri.top);
            r.bottom = std::max(r.bottom, tri.bottom);
        }
    }
    if (tri.top <= tri.bottom) {
        r.boxPixels += static_cast<u64>(t.maxX - t.minX + 1) * static_cast<u64>(tri.bottom - tri.top + 1);
        const u32 first = static_cast<u32>(std::max(tri.top, 0)) / kBandRows, last = static_cast<u32>(std::max(tri.bottom, 0)) / kBandRows;
        if (first < 64) r.bands |= (last >= 63 ? ~u64{0} : (u64{2} << last) - 1) & (~u64{0} << first);
    }
    r.triangles.push_back(tri);
    return true;
}

GxPreparedDraw::GxPreparedDraw() : mImpl(new (HostMemory<Impl>().allocate(1)) Impl) {}
GxPreparedDraw::~GxPreparedDraw() {
    mImpl->~Impl();
    HostMemory<Impl>().deallocate(mImpl, 1);
}
u32 GxPreparedDraw::Triangles() const { return static_cast<u32>(mImpl->triangles.size()); }
u64 GxPreparedDraw::BoxPixels() const { return mImpl->boxPixels; }
u64 GxPreparedDraw::Bands() const { return mImpl->bands; }

struct GxSharedTextures::Impl {
    SamplerCache cache;
};

GxSharedTextures::GxSharedTextures(u64 (*inUseFrom)(void*), void* context, Split split) : mImpl(new (HostMemory<Impl>().allocate(1)) Impl) {
    mImpl->cache.inUseFrom = inUseFrom;
    mImpl->cache.inUseContext = context;
    mImpl->cache.split = split;
}
GxSharedTextures::~GxSharedTextures() {
    mImpl->~Impl();
    HostMemory<Impl>().deallocate(mImpl, 1);
}
void GxSharedTextures::Invalidate() { mImpl->cache.Invalidate(); }

GxBandRasterizer::GxBandRasterizer(GxSharedTextures& textures) : mImpl(new (HostMemory<GxRasterizer::Impl>().allocate(1)) GxRasterizer::Impl) {
    mImpl->cache = &textures.mImpl->cache;
}
GxBandRasterizer::~GxBandRasterizer() {
    mImpl->~Impl();
    HostMemory<GxRasterizer::Impl>().deallocate(mImpl, 1);
}

void GxBandRasterizer::DrawBands(u32 part, u32 parts) {
    mImpl->bandParts = std::max(parts, 1u);
    mImpl->bandPart = std::min(part, mImpl->bandParts - 1);
    mImpl->masked = false;
}

void GxBandRasterizer::DrawBandSet(u64 bands) {
    // Every draw it prepared before is drawn or passed over by now.
    mPrepared = nullptr;
    mImpl->bandParts = 1;
    mImpl->bandPart = 0;
    mImpl->masked = true;
    mImpl->bandMask = bands;
}

u64 GxBandRasterizer::PixelsWritten() const { return mImpl->pixels; }

void GxBandRasterizer::Prepare(GxEfb& efb, const GxState& state, u8 primitive, const GxVertex* vertices, u32 count, u64 stamp,
                               GxPreparedDraw& out) {
    GxRasterizer::Impl& d = *mImpl;
    GxPreparedDraw::Impl& r = *out.mImpl;
    r.vertices.clear();
    r.triangles.clear();
    r.top = 0;
    r.bottom = -1;
    r.bands = 0;
    r.boxPixels = 0;
    std::fill(std::begin(r.maps), std::end(r.maps), nullptr);
    mPrepared = nullptr;
    if (count == 0 || vertices == nullptr) return;
    // The stamp marks the shared textures this draw reads as in use until every band has drawn it.
    d.drawStamp = stamp - 1;
    d.given = nullptr;
    // A draw wholly off the scissor box (a row of a list scrolled away) binds no maps and makes no
    // triangles: the rest of the set-up is left for draws that draw.
    d.s = &state;
    d.SetupViewport(state);
    if (d.OffScissor(primitive, vertices, count)) return;
    d.Setup(state, efb);
    std::copy(std::begin(d.bound), std::end(d.bound), r.maps);
    d.recording = &r;
    d.screenUsed = count;
    d.DrawVertices(primitive, vertices, count);
    d.recording = nullptr;
    d.screenUsed = 0;
    r.vertices.insert(r.vertices.begin(), d.screen.begin(), d.screen.begin() + count);
    if (!r.triangles.empty()) CopySetup(r.setup, d);
    // Set up for this draw as drawing it would set up again.
    mPrepared = &out;
}

void GxBandRasterizer::Draw(GxEfb& efb, const GxState& state, const GxPreparedDraw& draw) {
    GxRasterizer::Impl& d = *mImpl;
    const GxPreparedDraw::Impl& r = *draw.mImpl;
    const bool setUp = mPrepared == &draw;
    mPrepared = nullptr;
    if (r.triangles.empty() || !d.OwnsAnyRow(r.top, r.bottom)) return;
    if (!setUp) {
        // The set-up Setup would make again (the same state, the maps the prepare bound), on this
        // rasterizer's view of the frame buffer.
        CopySetup(d, r.setup);
        d.s = &state;
        d.efb = &efb;
    }
    const ScreenVertex* vertices = r.vertices.data();
    for (size_t i = 0; i < r.triangles.size(); ++i) {
        const PreparedTriangle& t = r.triangles[i];
        if (t.pairNext) {
            const PreparedTriangle& u = r.triangles[i + 1];
            if (d.OwnsAnyRow(t.top, t.bottom) && d.OwnsAnyRow(u.top, u.bottom)) {
                GxRasterizer::Impl::Triangle a, b;
                const bool readyA = d.ReadyKept(a, t, vertices);
                const bool readyB = d.ReadyKept(b, u, vertices);
                d.FillPair(a, readyA, b, readyB);
                ++i;
                continue;
            }
        }
        GxRasterizer::Impl::Triangle a;
        if (d.OwnsAnyRow(t.top, t.bottom) && d.ReadyKept(a, t, vertices)) d.Fill(a, nullptr);
    }
}

}  // namespace Platform
