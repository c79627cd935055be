// The TEV programmes of the pixel shader types.
#include <cstring>

#include "Common/Endian.h"
#include "Common/PlatformTrace.h"
#include "NGC/Material.h"
#include "NGC/MaterialState.h"
#include "NGC/MaterialStateStages.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "platform/psmtx.h"

using namespace MaterialStages;

namespace {

using Descriptors = EngineMaterialTextureDescriptor*;

// Pass `pass` prepared for stage `tev`, reading coordinate `coord` through map `map`.
TevColourParams Prepare(Descriptors d, u32 pass, u32 tev, u32 coord, u32 map) {
    TevColourParams p;
    p.mTev = static_cast<u8>(tev);
    p.mTexCoords = static_cast<u8>(coord);
    p.mTexMap = static_cast<u8>(map);
    Scene::SetupTevForTexture(&d[pass], p);
    return p;
}

bool Clut32(Descriptors d, u32 pass) { return Is32BitPalettePass(d[pass]); }

// The texture times the vertex colour, the colour doubled.
void Modulate(const TevColourParams& p) {
    Direct(p.mTev);
    ColourIn(p.mTev, GX_CC_ZERO, p.mTexCColourReg, GX_CC_RASC, GX_CC_ZERO, kDouble);
    AlphaIn(p.mTev, GX_CA_ZERO, p.mTexAAlphaReg, GX_CA_RASA, GX_CA_ZERO);
    Order(p.mTev, p.mTexCoords, p.mTexMap, GX_COLOR0A0);
}

u32 ModulatePass0(Descriptors d) {
    const TevColourParams p = Prepare(d, 0, 0, 0, 0);
    Modulate(p);
    return p.mTev + 1u;
}

// Pass 1 drawn over the modulated pass 0 by a stage of the caller's.
template <typename Stage>
u32 OverPass0(Descriptors d, Stage stage) {
    const TevColourParams p0 = Prepare(d, 0, 0, 0, 0);
    Modulate(p0);
    const TevColourParams p1 = Prepare(d, 1, p0.mTev + 1u, 1, p0.mNextTexMap);
    Direct(p1.mTev);
    stage(p1);
    Order(p1.mTev, p1.mTexCoords, p1.mTexMap, GX_COLOR0A0);
    return p1.mTev + 1u;
}

u32 Programme2(Descriptors d) {
    const TevColourParams p0 = Prepare(d, 0, 0, 0, 0);
    Direct(p0.mTev);
    ColourIn(p0.mTev, GX_CC_ZERO, p0.mTexCColourReg, GX_CC_ONE, GX_CC_ZERO);
    AlphaIn(p0.mTev, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, p0.mTexAAlphaReg);
    Order(p0.mTev, p0.mTexCoords, p0.mTexMap, GX_COLOR_NULL);
    const TevColourParams p1 = Prepare(d, 1, p0.mTev + 1u, 1, p0.mNextTexMap);
    Direct(p1.mTev);
    ColourIn(p1.mTev, GX_CC_ZERO, p1.mTexCColourReg, GX_CC_CPREV, GX_CC_ZERO, kDouble);
    AlphaIn(p1.mTev, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    Order(p1.mTev, p1.mTexCoords, p1.mTexMap, GX_COLOR_NULL);
    return p1.mTev + 1u;
}

// Types 3 and 4: pass 1 weighted into pass 0. Returns pass 1's parameters; `p0` gets pass 0's.
TevColourParams WeightedPasses(Descriptors d, TevColourParams& p0) {
    const TevColourParams q = Prepare(d, 1, 0, 1, Clut32(d, 0) ? 2 : 1);
    p0 = Prepare(d, 0, q.mTev + 1u, 0, 0);
    Direct(q.mTev);
    ColourIn(q.mTev, GX_CC_ZERO, q.mTexCColourReg, GX_CC_ONE, GX_CC_ZERO);
    AlphaIn(q.mTev, GX_CA_ZERO, GX_CA_RASA, q.mTexAAlphaReg, GX_CA_ZERO);
    Order(q.mTev, q.mTexCoords, q.mTexMap, GX_COLOR0A0);
    Direct(p0.mTev);
    ColourIn(p0.mTev, p0.mTexCColourReg, GX_CC_CPREV, GX_CC_APREV, GX_CC_ZERO);
    AlphaIn(p0.mTev, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, p0.mTexAAlphaReg);
    Order(p0.mTev, p0.mTexCoords, p0.mTexMap, GX_COLOR0A0);
    return q;
}

u32 Programme3(Descriptors d) {
    TevColourParams p0;
    WeightedPasses(d, p0);
    const u32 s = p0.mTev + 1u;
    Direct(s);
    ColourIn(s, GX_CC_ZERO, GX_CC_RASC, GX_CC_CPREV, GX_CC_ZERO, kDouble);
    AlphaIn(s, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    Order(s, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    return p0.mTev + 2u;
}

u32 Programme4(Descriptors d) {
    TevColourParams p0;
    const TevColourParams q = WeightedPasses(d, p0);
    const TevColourParams r = Prepare(d, 2, p0.mTev + 1u, 2, q.mNextTexMap);
    Direct(r.mTev);
    ColourIn(r.mTev, GX_CC_ZERO, GX_CC_CPREV, r.mTexCColourReg, GX_CC_ZERO, kDouble);
    AlphaIn(r.mTev, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    Order(r.mTev, r.mTexCoords, r.mTexMap, GX_COLOR0A0);
    return r.mTev + 1u;
}

u32 Programme23(Descriptors d) {
    const TevColourParams p0 = Prepare(d, 0, 0, 0, 0);
    Direct(p0.mTev);
    ColourIn(p0.mTev, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, kDouble);
    AlphaIn(p0.mTev, GX_CA_ZERO, p0.mTexAAlphaReg, GX_CA_RASA, GX_CA_ZERO);
    Order(p0.mTev, p0.mTexCoords, p0.mTexMap, GX_COLOR0A0);
    const TevColourParams p1 = Prepare(d, 1, p0.mTev + 1u, 1, p0.mNextTexMap);
    Direct(p1.mTev);
    ColourIn(p1.mTev, GX_CC_ZERO, p1.mTexCColourReg, GX_CC_RASC, GX_CC_ZERO, kDouble);
    AlphaIn(p1.mTev, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    Order(p1.mTev, p1.mTexCoords, p1.mTexMap, GX_COLOR0A0);
    return p1.mTev + 1u;
}

// Pass 2 read at a coordinate offset by an indirect lookup, kept in register 0.
u32 Programme24(Descriptors d) {
    const u32 t = 2u + (Clut32(d, 0) ? 1u : 0u) + (Clut32(d, 1) ? 1u : 0u);
    Indirect(0, 0, 0, false);
    Order(0, 0, t, GX_COLOR_NULL);
    const TevColourParams r = Prepare(d, 2, 1, 1, t);
    Indirect(r.mTev, 0, 0, true);
    ColourIn(r.mTev, GX_CC_ZERO, r.mTexCColourReg, GX_CC_ONE, GX_CC_ZERO, kDoubleIntoReg0);
    AlphaIn(r.mTev, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, r.mTexAAlphaReg, kIntoReg0);
    Order(r.mTev, r.mTexCoords, r.mTexMap, GX_COLOR0A0);
    const TevColourParams p = Prepare(d, 0, r.mTev + 1u, 2, 0);
    Modulate(p);
    const TevColourParams q = Prepare(d, 1, p.mTev + 1u, 3, p.mNextTexMap);
    Direct(q.mTev);
    ColourIn(q.mTev, GX_CC_ZERO, q.mTexCColourReg, GX_CC_APREV, GX_CC_CPREV);
    AlphaIn(q.mTev, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_A0);
    Order(q.mTev, q.mTexCoords, q.mTexMap, GX_COLOR_NULL);
    return q.mTev + 1u;
}

// Pass 1 added three times at coordinates 1 to 3 over the modulated pass 0. The stages' konstant alpha
// selections are left as they are.
u32 Programme25(Descriptors d) {
    GXSetTevKColor(GX_KCOLOR0, GXColor{255, 255, 255, 255});
    const TevColourParams p0 = Prepare(d, 0, 0, 0, 0);
    Modulate(p0);
    u32 tev = p0.mTev + 1u;
    for (u32 coord = 1; coord <= 3; ++coord) {
        // Pass 1's map follows pass 0's, which takes two maps with a 32-bit palette.
        const TevColourParams p = Prepare(d, 1, tev, coord, p0.mNextTexMap);
        Direct(p.mTev);
        KonstantColour(p.mTev, GX_TEV_KCSEL_K0);
        ColourIn(p.mTev, GX_CC_ZERO, p.mTexCColourReg, GX_CC_KONST, GX_CC_CPREV);
        AlphaIn(p.mTev, GX_CA_ZERO, p.mTexAAlphaReg, GX_CA_KONST, GX_CA_APREV);
        Order(p.mTev, p.mTexCoords, p.mTexMap, GX_COLOR0A0);
        tev = p.mTev + 1u;
    }
    return tev;
}

// The depth-of-field composite: colour from pass 2 (five taps or one), alpha from pass 1 read through an
// indirect lookup of pass 0.
u32 Programme19(Descriptors d) {
    GXSetIndTexOrder(GX_INDTEXSTAGE0, 1, 0);
    const TevColourParams p = Prepare(d, 1, 0, 0, 1);
    Indirect(p.mTev, 2, 1, false);
    ColourIn(p.mTev, GX_CC_ZERO, p.mTexCColourReg, GX_CC_ONE, GX_CC_ZERO);
    AlphaIn(p.mTev, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, gShowDOFDebug ? u32{GX_CA_ZERO} : u32{p.mTexAAlphaReg});
    Order(p.mTev, p.mTexCoords, p.mTexMap, GX_COLOR_NULL);
    if (gShowDOFDebug) return p.mTev + 1u;
    if (!g_DOF_gaussian_downsample) {
        const TevColourParams q = Prepare(d, 2, p.mTev + 1u, 2, 2);
        Direct(q.mTev);
        ColourIn(q.mTev, GX_CC_ZERO, q.mTexCColourReg, GX_CC_ONE, GX_CC_ZERO);
        AlphaIn(q.mTev, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
        Order(q.mTev, q.mTexCoords, q.mTexMap, GX_COLOR_NULL);
        return q.mTev + 1u;
    }
    // Four outer taps of weight k and a centre of 255 - 4k; k stays at or below 63 so the centre keeps a
    // share (a negative or undefined coefficient gives 0).
    const f32 weight = 255.0f * gBlendCoef;
    const u32 k = weight >= 63.0f ? 63u : weight > 0.0f ? static_cast<u32>(weight) : 0u;
    const u8 outer = static_cast<u8>(k);
    const u8 centre = static_cast<u8>(255u - 4u * k);
    GXSetTevKColor(GX_KCOLOR0, GXColor{outer, outer, outer, outer});
    GXSetTevKColor(GX_KCOLOR1, GXColor{centre, centre, centre, centre});
    u32 tev = p.mTev + 1u;
    for (u32 tap = 0; tap < 5; ++tap) {
        const TevColourParams q = Prepare(d, 2, tev, 2 + tap, 2);
        Direct(q.mTev);
        KonstantColour(q.mTev, tap == 0 ? GX_TEV_KCSEL_K1 : GX_TEV_KCSEL_K0);
        ColourIn(q.mTev, GX_CC_ZERO, q.mTexCColourReg, GX_CC_KONST, tap == 0 ? GX_CC_ZERO : GX_CC_CPREV);
        AlphaIn(q.mTev, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
        Order(q.mTev, q.mTexCoords, q.mTexMap, GX_COLOR_NULL);
        tev = q.mTev + 1u;
    }
    return tev;
}

bool HasProgramme(u32 type) {
    switch (type) {
        case 1: case 2: case 3: case 4: case 5: case 6: case 19: case 21: case 23: case 24: case 25: return true;
        default: return false;
    }
}

// Sends the stages of a programme and returns how many it uses.
u32 Programme(u32 type, Descriptors d) {
    switch (type) {
        case 2: return Programme2(d);
        case 3: return Programme3(d);
        case 4: return Programme4(d);
        case 5:
            return OverPass0(d, [](const TevColourParams& p) {
                ColourIn(p.mTev, GX_CC_ZERO, p.mTexCColourReg, GX_CC_APREV, GX_CC_CPREV);
                // Alpha (0 + 1/2) x 2: fully opaque.
                AlphaIn(p.mTev, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO,
                        Combine{GX_TEV_ADD, GX_TB_ADDHALF, GX_CS_SCALE_2, true, GX_TEVPREV});
            });
        case 6:
            return OverPass0(d, [](const TevColourParams& p) {
                ColourIn(p.mTev, GX_CC_ZERO, p.mTexCColourReg, p.mTexCAlphaReg, GX_CC_CPREV);
                AlphaIn(p.mTev, GX_CA_ZERO, p.mTexAAlphaReg, GX_CA_RASA, GX_CA_APREV);
            });
        case 19: return Programme19(d);
        case 23: return Programme23(d);
        case 24: return Programme24(d);
        case 25: return Programme25(d);
        default: return ModulatePass0(d);  // 1, 21 and every type without a programme
    }
}

struct Generator {
    u32 func, src, mtx;
};
constexpr u32 kTex(u32 k) { return GX_TG_TEX0 + k; }
constexpr Generator kTex0M7{GX_TG_MTX2x4, kTex(0), GX_TEXMTX7};
constexpr Generator kTex0Id{GX_TG_MTX2x4, kTex(0), GX_IDENTITY};
constexpr Generator kTex1Id{GX_TG_MTX2x4, kTex(1), GX_IDENTITY};
constexpr Generator kTex2Id{GX_TG_MTX2x4, kTex(2), GX_IDENTITY};
constexpr Generator kTex3Id{GX_TG_MTX2x4, kTex(3), GX_IDENTITY};
constexpr Generator kGenDefault[] = {kTex0M7};
constexpr Generator kGenTwo[] = {kTex0M7, kTex1Id};
constexpr Generator kGenThree[] = {kTex0M7, kTex1Id, kTex2Id};
constexpr Generator kGen23[] = {kTex0M7, kTex0Id};
constexpr Generator kGen24[] = {{GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX7}, {GX_TG_MTX2x4, kTex(0), GX_TEXMTX0 + 24}, kTex0Id, kTex1Id};
constexpr Generator kGen25[] = {kTex0M7, kTex1Id, kTex2Id, kTex3Id};
constexpr Generator kGen19[] = {kTex0M7,
                                kTex0Id,
                                kTex0Id,
                                {GX_TG_MTX2x4, kTex(0), GX_TEXMTX0},
                                {GX_TG_MTX2x4, kTex(0), GX_TEXMTX0 + 3},
                                {GX_TG_MTX2x4, kTex(0), GX_TEXMTX0 + 6},
                                {GX_TG_MTX2x4, kTex(0), GX_TEXMTX0 + 9}};

template <u32 N>
u32 Use(const Generator (&table)[N], const Generator*& out) {
    out = table;
    return N;
}

u32 GeneratorsOf(u32 type, const Generator*& out) {
    switch (type) {
        case 2: case 3: case 5: case 6: return Use(kGenTwo, out);
        case 4: return Use(kGenThree, out);
        case 19: return Use(kGen19, out);
        case 23: return Use(kGen23, out);
        case 24: return Use(kGen24, out);
        case 25: return Use(kGen25, out);
        default: return Use(kGenDefault, out);
    }
}

// The GPU index of a matrix slot of the frame memory; false (traced) for a slot missing or past the
// 16-bit index range.
bool SlotIndex(const u64* slot, u16& index) {
    if (slot == nullptr || Scene::PrimDmaDataBase == nullptr || slot < Scene::PrimDmaDataBase) return false;
    const auto bytes = static_cast<u64>(reinterpret_cast<const u8*>(slot) - reinterpret_cast<const u8*>(Scene::PrimDmaDataBase));
    if (bytes / 32 > 0xFFFF) return false;
    index = static_cast<u16>(bytes / 32);
    return true;
}

// A translation as a GPU matrix slot: three big-endian rows of four floats.
void WriteTranslation(u64* slot, f32 x, f32 y) {
    Mtx m;
    PSMTXTrans(m, x, y, 0.0f);
    u8* out = reinterpret_cast<u8*>(slot);
    for (u32 i = 0; i < 12; ++i) {
        u32 bits;
        std::memcpy(&bits, &m[i / 4][i % 4], 4);
        Zeph::Endian::big_put(out + i * 4, bits, 4);
    }
}

// Depth-of-field tap i (0 to 3) reads texture matrix i, loaded from its offset slot.
bool LoadOffset(u32 i) {
    u64* const slots[4] = {uoffset_ref, unoffset_ref, voffset_ref, vnoffset_ref};
    u16 index = 0;
    if (!SlotIndex(slots[i], index)) {
        PlatformTrace("Scene::SetupTevs - WARNING no frame matrix slot for depth-of-field offset %u\n", i);
        return false;
    }
    GXLoadTexMtxIndx(index, GX_TEXMTX0 + 3 * i, GX_MTX2x4);
    return true;
}

// The GPU reads the slots when it runs the list, so filling them after the loads is in time.
void FillOffsets(Descriptors d) {
    const EngineTexture* texture = EngineTextureManager::TextureGetFromId(d[2].tex_handle);
    const f32 w = texture != nullptr && texture->width != 0 ? texture->width : 1.0f;
    const f32 h = texture != nullptr && texture->height != 0 ? texture->height : 1.0f;
    WriteTranslation(uoffset_ref, gGaussBias / w, 0.0f);
    WriteTranslation(unoffset_ref, -gGaussBias / w, 0.0f);
    WriteTranslation(voffset_ref, 0.0f, gGaussBias / h);
    WriteTranslation(vnoffset_ref, 0.0f, -gGaussBias / h);
    for (u32 i = 0; i < 4; ++i) LastPrim_TexMtxIndx[i] = -1;
}

}  // namespace

void Scene::SetupTevs(u32 type, u8 mask, EngineMaterialTextureDescriptor* descriptors) {
    GXSetNumIndStages(0);
    if (descriptors == nullptr) {
        PlatformTrace("Scene::SetupTevs - WARNING no texture passes\n");
        return;
    }
    u32 clutMask = 0;
    for (u32 pass = 0; pass < EngineMaterial::kPasses; ++pass) {
        if ((mask & (1u << pass)) != 0 && Is32BitPalettePass(descriptors[pass])) clutMask |= 1u << pass;
    }
    const u32 key = (type & 0xFFFF) | (clutMask << 16);
    if (key != LastMaterial_ShaderType || key == kTevNone) {
        gStageOverflow = false;
        const u32 stages = Programme(type, descriptors);
        StageCount(stages);
        if (gStageOverflow) {
            PlatformTrace("Scene::SetupTevs - WARNING shader type %u needs %u TEV stages, the first 16 sent\n", type,
                          stages);
        }
    }
    // Types without a programme of their own draw with the default one above, by design; the trace is the
    // engine's own wording for that case, kept as it has always read.
    if (!HasProgramme(type)) PlatformTrace("WARNING WARNING: Shader type %d not implemented yet!", static_cast<int>(type));

    const Generator* generators = nullptr;
    const u32 count = GeneratorsOf(type, generators);
    bool offsets = type == 19;
    for (u32 n = 0; n < count; ++n) {
        TexGen(n, generators[n].func, generators[n].src, generators[n].mtx);
        if (offsets && n >= 3) offsets = LoadOffset(n - 3);
    }
    GXSetNumTexGens(static_cast<u8>(count));
    if (offsets) FillOffsets(descriptors);

    const s32 indirect = type == 19 ? 1 : 0;
    if (indirect == 1) GXSetNumIndStages(1);
    LastMaterial_IndirectStages = indirect;
    LastMaterial_ShaderType = key;
}
