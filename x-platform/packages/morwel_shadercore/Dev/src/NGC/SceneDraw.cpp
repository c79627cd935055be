// Drawing the recorded lists into the frame command list: layers in remap order, sorted materials
// grouped by their pass-0 texture and drawn region by region, then each layer's unsorted records in
// submission order. Every record's GX state goes through its shadow.
//
// Records come from renderers, so what the GPU would read through them is checked first: references
// must lie in the frame's memory, "I" headers and instance lists are drawn only from it (file data never
// picks the stream the GPU reads), and a record that fails draws nothing.
#include <cmath>
#include <cstring>

#include "Common/Endian.h"
#include "Common/PlatformTrace.h"
#include "Maths/cMatrix.h"
#include "NGC/Material.h"
#include "NGC/MaterialState.h"
#include "NGC/Primitive.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/SceneShadows.h"
#include "NGC/Texture.h"
#include "platform/console_memory.h"
#include "platform/gx.h"
#include "platform/gx_stream.h"
#include "platform/os_report.h"

// [SECTION] State

s32 LastPrim_PosMtxIndx[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// Compared by address, so the light objects are reloaded when a record points at another set or
// after this has been cleared.
const u64* LastPrim_Lights = nullptr;
u32 LastPrim_TexGenMtxIndex = 0;
u32 LastPrim_CullMode = 0;
u32 LastPrim_ClipMode = 0;
// 0xFFFFFFFF marks that a skinned record has filled the matrix slots; the next rigid record then
// selects GX_PNMTX0 again and restores its identity normal matrix.
u32 LastPrim_CurentMtx = 0;
u32 LastPrim_ProjectionType = 0;
const cMatrix* LastPrim_ProjectionMtx = nullptr;
u32 LastPrim_AmbientColor = 0;
u32 LastPrim_MaterialColor = 0xFFFFFFFFu;
// 0 stands for no known vertex format: DrawRegion stores it after sending its own descriptors, so
// the next record's nonzero format is sent again.
u32 LastPrim_Format = 0;
const void* LastPrim_patch_xyz_offset = nullptr;
const void* LastPrim_patch_nrm_offset = nullptr;
const void* LastPrim_patch_rgba_offset = nullptr;
u32 LastPrim_ChanCtrl[4] = {};
u8 LastPrim_Dither = 1;
const u8* LastPrim_NrmArrayBase = nullptr;
u32 LastRegion_PSM = 0xFFFFFFFFu;
u32 LastPrim_FogType = 0;
RenderRegion* LastPrim_region = nullptr;
const EngineMaterial* LastPrim_Material = nullptr;
// Bias already contained in za.w of the region's projection, indexed by region. It describes
// matrices in memory and not GX state, so InvalidateShadowedStates leaves it alone.
float currentZbias[8] = {};
u32 sBegunTiling = 0;
u32 sEndedTiling = 0;
// ProcessTile begins its layer walk here. TilingStart moves it to the layer of the first tiled
// record, so a later tile does not repeat the layers before that one.
u32 sTileStartLayerIndex = 0;
// Shared with ProcessPrimitiveListEntry, which sets it to LayerRemapSize to end ProcessTile's
// layer loop early.
u32 sCurrentLayerIndex = 0;
bool gTiledCullingEnable = true;
bool gDynamicDitherEnable = true;
// A GX position matrix takes three rows of matrix memory, so bone i is loaded at row 3 * i.
const u32 PosNormIndexTable[10] = {0, 3, 6, 9, 12, 15, 18, 21, 24, 27};

// Sends the matrix without touching the projection shadows. The record path stores its matrix
// afterwards, while DrawRegion clears the pointer so that the next record loads its own.
void LoadProjection(const cMatrix& m, u32 type) {
    Mtx44 p;
    const cVector* rows[4] = {&m.xa, &m.ya, &m.za, &m.wa};
    for (u32 r = 0; r < 4; ++r) {
        p[r][0] = rows[r]->x;
        p[r][1] = rows[r]->y;
        p[r][2] = rows[r]->z;
        p[r][3] = rows[r]->w;
    }
    GXSetProjection(p, type);
}

namespace {

using Zeph::Endian::big_get;
using Record = Scene::PrimitiveParameters;

constexpr u32 kChanDefault = ChanCtrlWord(0, GX_SRC_VTX, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
constexpr u32 kChannels[4] = {GX_COLOR0, GX_ALPHA0, GX_COLOR1, GX_ALPHA1};
constexpr f32 kZBiasUnit = -7.62939453125e-06f;  // -2^-17 per unit of a material's z bias
// Either bit makes a region tiled; ProcessMSAAPrimitives reads 0x400 alone as the sign of two
// tiles and clears both.
constexpr u32 kTileFlags = 0x400 | 0x800;

const f32 kIdent[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

bool Tiled(const RenderRegion& region) { return (region.m_dFlags & kTileFlags) != 0; }
// Each tile has its own bit in the record flags: tile 0 tests 0x00020000 and tile 1 tests
// 0x00080000. An untiled region gives 0, so tile culling drops nothing there.
u32 TileBit(const RenderRegion& region) { return Tiled(region) ? 0x00020000u << (2 * g_tile) : 0u; }

// Red goes in the top byte and alpha in the lowest: {1, 2, 3, 4} becomes 0x01020304. Record
// colours are packed the other way round, so SetChannels unpacks them itself.
u32 Rgba(GXColor c) { return (u32{c.r} << 24) | (u32{c.g} << 16) | (u32{c.b} << 8) | c.a; }
GXColor Colour(u32 rgba) {
    return GXColor{static_cast<u8>(rgba >> 24), static_cast<u8>(rgba >> 16), static_cast<u8>(rgba >> 8), static_cast<u8>(rgba)};
}
// Clamps before the cast, since the byte would wrap otherwise: 64 gives 128, while 128 and above
// give 255.
u8 Doubled(u32 channel) { return static_cast<u8>(channel * 2 > 255 ? 255 : channel * 2); }

// Unpacks a channel word: bit 31 enables lighting, bits 29-30 pick the ambient source, 27-28 the
// material source, 18-26 the light mask, 16-17 the diffuse function and 14-15 the attenuation.
void LoadChan(u32 which, u32 word) {
    GXSetChanCtrl(kChannels[which], (word >> 31) & 1, (word >> 29) & 3, (word >> 27) & 3, (word >> 18) & 0x1FF, (word >> 16) & 3,
                  (word >> 14) & 3);
}
// Like the other Send functions, drops a call whose value equals the shadow. Code that sets the
// same GX state directly has to bring the shadow in line, or a later change may be skipped.
void SendChan(u32 which, u32 word) {
    if (LastPrim_ChanCtrl[which] == word) return;
    LastPrim_ChanCtrl[which] = word;
    LoadChan(which, word);
}
void SendAmbient(u32 rgba) {
    if (LastPrim_AmbientColor == rgba) return;
    LastPrim_AmbientColor = rgba;
    GXSetChanAmbColor(GX_COLOR0A0, Colour(rgba));
}
void SendMaterialColour(u32 rgba) {
    if (LastPrim_MaterialColor == rgba) return;
    LastPrim_MaterialColor = rgba;
    GXSetChanMatColor(GX_COLOR0A0, Colour(rgba));
}
void SendCull(u32 mode) {
    if (LastPrim_CullMode == mode) return;
    LastPrim_CullMode = mode;
    GXSetCullMode(mode);
}
void SendClip(u32 mode) {
    if (LastPrim_ClipMode == mode) return;
    LastPrim_ClipMode = mode;
    GXSetClipMode(mode);
}
void SendTexGen(u32 coord, const TexGenState& g) {
    if (!(LastPrim_TexGenState[coord] != g)) return;
    LastPrim_TexGenState[coord] = g;
    GXSetTexCoordGen2(coord, g.type, g.src, g.idx, g.normalise, g.postidx);
}

// A set mask bit blocks writing. GX has one switch for the three colours together, so a mask of
// 0x000000FF stops red, green and blue alike, while 0xFF000000 stops alpha alone.
void ApplyFrameMask(const EngineMaterial& m) {
    const u32 f = m.rstate.frame_mask();
    if (f == LastPrim_FrameMask) return;
    GXSetColorUpdate((f & 0x00FFFFFFu) == 0);
    GXSetAlphaUpdate((f & 0xFF000000u) == 0);
    LastPrim_FrameMask = f;
}

// The region's records start tiling here when it is the first tiled region the frame draws into.
void TilingStart(const RenderRegion& region) {
    if (Tiled(region) && sBegunTiling == 0) {
        sBegunTiling = 1;
        sTileStartLayerIndex = sCurrentLayerIndex;
    }
}
// A set tile bit means the record is not visible in that tile, so a record without tile bits is
// drawn in each of them.
bool OutsideTile(u32 flags, const RenderRegion& region) {
    return gTiledCullingEnable && (flags & PRIMFLAG_TILE_MASK & TileBit(region)) != 0;
}

u8 PassMask(const EngineMaterial* m) { return static_cast<u8>(m->texturesUsedMask() & 0xFF); }

// The material's depth, blend and alpha state and its own shader or TEV programme.
void SetupShading(EngineMaterial* m) {
    // A custom shader sets GX state outside the shadows, so they go back to their start values
    // before the next material is compared with them.
    if (LastMaterial_ShaderType == kTevCustomShader) Scene::InvalidateShadowedStates();
    Scene::ProcessMaterialState(m);
    // A custom material without a function falls through to SetupTevs like an ordinary one.
    if (m->pixel_shader_handle == kTevCustomShader && m->custom_shader != nullptr) {
        m->custom_shader();
        LastMaterial_ShaderType = kTevCustomShader;
    } else {
        Scene::SetupTevs(m->pixel_shader_handle, PassMask(m), m->texture_list);
    }
}

void SetupTextures(EngineMaterial* m) {
    Scene::ProcessTextureState(m->texturesUsedMask(), m->texture_list, m->rstate.texturing_enabled() != 0, m->pixel_shader_handle);
}

// Console addresses start at 0x80000000: 0x80001000 is looked up as physical 0x1000, and anything
// lower gives null.
const u8* HostOf(u32 consoleAddress, u32 bytes) {
    return consoleAddress >= 0x80000000u ? Platform::GxPhysToHost(consoleAddress - 0x80000000u, bytes) : nullptr;
}

bool InFrame(const void* p, u32 bytes) { return p != nullptr && Scene::InFrameMemory(p, bytes); }

// The references the record's flags make the GPU read all lie in the frame's memory.
bool ReferencesInFrame(const Record& pp) {
    const u32 f = pp.flags;
    // Skinned records take their matrices from the palette in matref3, so matref1 is checked for
    // rigid ones only. For the palette just the first slot is checked here; LoadBones checks the
    // slots that are used.
    if ((f & PRIMFLAG_SKINNED) == 0 && !InFrame(pp.matref1, 64)) return false;
    // SetChannels ignores the light set when the flat flag is set too, so the reference does not
    // matter then.
    if ((f & PRIMFLAG_LIT) != 0 && (f & PRIMFLAG_FLAT) == 0 && !InFrame(pp.litref1, 64)) return false;
    if ((f & (PRIMFLAG_TEXGEN_POS | PRIMFLAG_ENVMAP | PRIMFLAG_TEXMTX | PRIMFLAG_PROJECTED)) != 0 && !InFrame(pp.matref2, 64)) return false;
    if ((f & (PRIMFLAG_SKINNED | PRIMFLAG_INDIRECT)) != 0 && !InFrame(pp.matref3, 64)) return false;
    return true;
}

// The command stream of a primitive to call, or null when it may not be drawn.
const u8* StreamOf(const u32* prim, u32& bytes) {
    const auto* p = reinterpret_cast<const u8*>(prim);
    bytes = big_get(p + PRIMITIVE_HEADER::kDataSize, 4);
    // A "P" header is followed directly by its command stream. The length is added in 64 bits, so
    // a data size close to 4 GiB does not wrap in the sum.
    if (p[0] == 'P') {
        return Platform::IsConsoleMemory(p, PRIMITIVE_HEADER::kSize + u64{bytes}) ? p + PRIMITIVE_HEADER::kSize : nullptr;
    }
    // An "I" header is followed by the big-endian console address of a stream stored elsewhere,
    // hence the four extra bytes that must lie in the frame's memory.
    if (p[0] == 'I' && InFrame(p, PRIMITIVE_HEADER::kSize + 4)) return HostOf(big_get(p + PRIMITIVE_HEADER::kSize, 4), bytes);
    return nullptr;
}

void SetArrayShadowed(u32 attr, const void* host, u8 stride, const void*& shadow) {
    if (shadow == host) return;
    shadow = host;
    GXSetArray(attr, host, stride);
}

// Descriptors depend on the format word alone and are resent when it changes. The arrays are
// looked at for each primitive, because two primitives of one format can have their data in
// different places.
void SetVertexFormat(u32 format, const u32* prim) {
    const PrimitiveVertexLayout layout = DescribePrimitiveVertices(format, prim);
    if (format != LastPrim_Format) {
        GXClearVtxDesc();
        for (u32 i = 0; i < layout.attributeCount; ++i) GXSetVtxDesc(layout.attributes[i].attr, layout.attributes[i].type);
        for (u32 i = 0; i < layout.attributeCount; ++i) {
            const auto& a = layout.attributes[i];
            // Attributes below GX_VA_POS are matrix indices, which have a descriptor but no
            // component format.
            if (a.attr >= GX_VA_POS) GXSetVtxAttrFmt(GX_VTXFMT0, a.attr, a.count, a.compType, static_cast<u8>(a.frac));
        }
        LastPrim_Format = format;
    }
    for (u32 i = 0; i < layout.arrayCount; ++i) {
        const auto& array = layout.arrays[i];
        const u8* host = Platform::GxPhysToHost(array.phys, 1);
        if (host == nullptr) continue;
        if (array.attr == GX_VA_POS) {
            SetArrayShadowed(array.attr, host, static_cast<u8>(array.stride), LastPrim_patch_xyz_offset);
        } else if (array.attr == GX_VA_NRM) {
            SetArrayShadowed(array.attr, host, static_cast<u8>(array.stride), LastPrim_patch_nrm_offset);
        } else if (array.attr == GX_VA_CLR0) {
            SetArrayShadowed(array.attr, host, static_cast<u8>(array.stride), LastPrim_patch_rgba_offset);
        } else {
            // These arrays have no shadow, so their base is sent each time.
            GXSetArray(array.attr, host, static_cast<u8>(array.stride));
        }
    }
}

// mTotalPrims is counted even with the platform statistics off, because ProcessTile compares it to
// see whether a layer drew something. The remaining counters depend on gPlatformStats.
void CountPrimitive(u32 flags, const u32* prim) {
    ++Scene::gSceneStats.mTotalPrims;
    if (!Scene::gPlatformStats) return;
    PrimitiveHeaderView header{};
    const auto* p = reinterpret_cast<const u8*>(prim);
    Scene::gSceneStats.mSkinnedPrims += (flags & PRIMFLAG_SKINNED) != 0 ? 1 : 0;
    Scene::gSceneStats.mClippedPrims += (flags & PRIMFLAG_NOCLIP) == 0 ? 1 : 0;
    Scene::gSceneStats.mLitPrims += (flags & PRIMFLAG_LIT) != 0 ? 1 : 0;
    if (p[1] == 'H') {
        header.primCount = static_cast<u16>(big_get(p + PRIMITIVE_HEADER::kPrimCount, 2));
        header.vertexCount = static_cast<u16>(big_get(p + PRIMITIVE_HEADER::kVertexCount, 2));
        Scene::gSceneStats.mTotalTriangles += header.primCount;
        Scene::gSceneStats.mTotalVertices += header.vertexCount;
    }
}

// Colour channels of the record (step 3): lit by its light set, or unlit, modulated or flat.
bool SetChannels(const Record& pp, u32 flags, u32 format) {
    GXSetNumChans(1);
    // The flat flag overrides the lit flag, so a record with both takes the unlit branch.
    if ((flags & PRIMFLAG_LIT) != 0 && (flags & PRIMFLAG_FLAT) == 0) {
        if ((format & (PRIM_FORMAT_NORMAL | PRIM_FORMAT_NBT)) == 0) {
            PlatformTrace("Scene::ProcessPrimitiveListEntry - WARNING lit record without normals, not drawn\n");
            return false;
        }
        const u64* set = pp.litref1;
        const auto* header = reinterpret_cast<const u8*>(set);
        // A light set starts with its ambient colour in four bytes, followed by a word whose low
        // four bits tell which lights are on.
        const u32 mask = big_get(header + 4, 4) & 0xF;
        if (set != LastPrim_Lights) {
            LastPrim_Lights = set;
            // The set's header fills one 64-byte slot of the frame's memory and its lights follow
            // in the next four. A set at byte 640 has k = 10, so mask 0x5 loads index 11 into
            // light 0 and index 13 into light 2.
            const u32 k = static_cast<u32>((header - reinterpret_cast<const u8*>(Scene::PrimDmaDataBase)) / 64);
            for (u32 i = 0; i < 4; ++i) {
                if ((mask & (1u << i)) != 0) GXLoadLightObjIndx(static_cast<u16>(k + 1 + i), GX_LIGHT0 << i);
            }
        }
        const u32 word = ChanCtrlWord(1, GX_SRC_REG, GX_SRC_REG, mask, GX_DF_CLAMP, GX_AF_NONE);
        SendChan(0, word);
        SendChan(1, word);
        SendAmbient(big_get(header, 4));
        // A white material lets the light sum through untinted.
        SendMaterialColour(0xFFFFFFFFu);
    } else {
        const bool vertexColour = (format & (PRIM_FORMAT_COL16 | PRIM_FORMAT_COL32)) != 0;
        // Record colours keep red in the lowest byte and alpha in the highest.
        const u32 r = pp.rgba & 0xFF, g = (pp.rgba >> 8) & 0xFF, b = (pp.rgba >> 16) & 0xFF, a = pp.rgba >> 24;
        u32 material = vertexColour ? LastPrim_MaterialColor : 0x808080FFu;
        u32 matSrc = vertexColour ? GX_SRC_VTX : GX_SRC_REG;
        u32 enable = 0;
        u32 ambient = 0;
        // With the channel enabled but no light in its mask, GX outputs material times ambient.
        // The record colour is therefore sent as ambient, doubled so that 128 becomes 255 and
        // leaves the material unchanged.
        if ((flags & PRIMFLAG_MODULATE) != 0) {
            enable = 1;
            // Makes the next lit record load its lights again, even from the same set.
            LastPrim_Lights = nullptr;
            ambient = Rgba(GXColor{Doubled(r), Doubled(g), Doubled(b), Doubled(a)});
        } else if ((flags & PRIMFLAG_FLAT) != 0) {
            // A flat colour doubles alpha only: rgba 0x80402010 becomes material 0x102040FF.
            // Switching the source to the register also makes the colour replace any vertex
            // colour.
            material = Rgba(GXColor{static_cast<u8>(r), static_cast<u8>(g), static_cast<u8>(b), Doubled(a)});
            matSrc = GX_SRC_REG;
        }
        const u32 word = ChanCtrlWord(enable, GX_SRC_REG, matSrc, 0, GX_DF_NONE, GX_AF_NONE);
        SendChan(0, word);
        SendChan(1, word);
        SendAmbient(ambient);
        // With vertex colour as the source the register is not read, so both it and its shadow
        // stay as they are.
        if (matSrc == GX_SRC_REG) SendMaterialColour(material);
    }
    // The second colour and alpha channels are switched off, as GXSetNumChans(1) leaves one in
    // use.
    const u32 off = ChanCtrlWord(0, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
    SendChan(2, off);
    SendChan(3, off);
    return true;
}

// Texture coordinate generation (step 5); returns the type used for texture matrix 7.
u32 SetTexGens(const Record& pp, u32 flags) {
    // Coordinate 0 starts as the vertex's own texture coordinate through the identity matrix. The
    // first flag that matches below changes it, in the order environment map, position,
    // projection, texture matrix.
    TexGenState coord0{GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX7, 0, GX_PTIDENTITY};
    u32 index = Scene::MatrixIndex(ident_ref);
    if ((flags & PRIMFLAG_ENVMAP) != 0) {
        // The environment map goes to coordinate 1, made from the normal, and leaves coordinate 0
        // plain. Its post-transform slot GX_PTTEXMTX18 is filled by ApplyShadowedStates from
        // sphenv_ptmtx_ref.
        SendTexGen(1, TexGenState{GX_TG_MTX2x4, GX_TG_NRM, GX_TEXMTX0 + 24, 0, GX_PTTEXMTX18});
        GXLoadTexMtxIndx(static_cast<u16>(Scene::MatrixIndex(pp.matref2)), GX_TEXMTX0 + 24, GX_MTX2x4);
    } else if ((flags & PRIMFLAG_TEXGEN_POS) != 0) {
        coord0.src = GX_TG_POS;
        index = Scene::MatrixIndex(pp.matref2);
    } else if ((flags & PRIMFLAG_PROJECTED) != 0) {
        // Projection needs the third matrix row: GX divides the first two results by it. The
        // vertex's own coordinate moves to coordinate 1, through the matrix at nrmtexmtx_ref.
        coord0.type = GX_TG_MTX3x4;
        coord0.src = GX_TG_POS;
        index = Scene::MatrixIndex(pp.matref2);
        SendTexGen(1, TexGenState{GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0 + 24, 0, GX_PTIDENTITY});
        GXLoadTexMtxIndx(static_cast<u16>(Scene::MatrixIndex(nrmtexmtx_ref)), GX_TEXMTX0 + 24, GX_MTX2x4);
    } else if ((flags & PRIMFLAG_TEXMTX) != 0) {
        index = Scene::MatrixIndex(pp.matref2);
    }
    SendTexGen(0, coord0);
    if (index != LastPrim_TexGenMtxIndex) {
        GXLoadTexMtxIndx(static_cast<u16>(index), GX_TEXMTX7, coord0.type == GX_TG_MTX3x4 ? GX_MTX3x4 : GX_MTX2x4);
        LastPrim_TexGenMtxIndex = index;
    }
    // DrawInstances reloads GX_TEXMTX7 for later instances and has to use the same number of rows.
    return coord0.type == GX_TG_MTX3x4 ? GX_MTX3x4 : GX_MTX2x4;
}

// Skinning palette loads (step 7); false when a bone slot lies outside the frame's memory.
bool LoadBones(const Record& pp, u32 flags) {
    // matref4 holds the number of bones in its first byte and then one palette slot number for
    // each. Slots are 64 bytes, so slot 3 starts at palette + 192.
    const auto* palette = reinterpret_cast<const u8*>(pp.matref3);
    const u8* bones = pp.matref4;
    const u32 n = bones[0] < 10 ? bones[0] : 10;  // the GPU has 10 position/normal slots
    // The slots are checked before the first load, so a rejected record leaves the matrix slots
    // and their shadows as they were.
    for (u32 i = 0; i < n; ++i) {
        if (!InFrame(palette + 64 * bones[1 + i], 64)) {
            PlatformTrace("Scene::ProcessPrimitiveListEntry - WARNING bone %u outside the frame's palette, not drawn\n", bones[1 + i]);
            return false;
        }
    }
    // The normal matrices are indexed from the start of the palette's 512 KiB block. That start is only an
    // address: the GPU reads the palette's own slots through it, never the bytes at the start, which may
    // belong to no heap.
    const u32 phys = Platform::Gx::Phys(palette);
    // Rounding down to 512 KiB keeps the row index within 16 bits: the palette adds fewer than
    // 32768 rows of 16 bytes and a bone at most 1020. A palette at physical 0x00123400 has its
    // base at 0x00100000 and w = 0x2340, so bone 2 uses row 0x2348.
    const u32 basePhys = phys & 0xFFF80000u;
    const u8* base = palette - (phys - basePhys);
    if (base != LastPrim_NrmArrayBase) {
        GXSetArray(GX_NRM_MTX_ARRAY, base, 16);
        LastPrim_NrmArrayBase = base;
    }
    const u32 q = Scene::MatrixIndex(palette);
    const u32 w = (phys - basePhys) / 16;
    for (u32 i = 0; i < n; ++i) {
        const u32 b = bones[1 + i];
        // Each 64-byte slot moves the index on by 2: with q = 100, bone 3 gives 106.
        const s32 index = static_cast<s32>(q + 2 * b);
        // The normal matrix comes from the same slot as the position matrix, so one shadow covers
        // both loads.
        if (index != LastPrim_PosMtxIndx[i]) {
            LastPrim_PosMtxIndx[i] = index;
            GXLoadPosMtxIndx(static_cast<u16>(index), PosNormIndexTable[i]);
            Scene::LoadNrmMtxIndx3x4(static_cast<u16>(w + 4 * b), PosNormIndexTable[i]);
        }
        // Environment mapping also needs a texture matrix for each bone; it has its own shadow,
        // since earlier skinned records may have loaded the position matrix without it.
        if ((flags & PRIMFLAG_ENVMAP) != 0 && index != LastPrim_TexMtxIndx[i]) {
            LastPrim_TexMtxIndx[i] = index;
            Mtx rows = {};
            const u8* slot = palette + 64 * b;
            for (u32 r = 0; r < 2; ++r) {
                f32 v[3];
                for (u32 c = 0; c < 3; ++c) v[c] = __builtin_bit_cast(f32, static_cast<u32>(big_get(slot + 16 * r + 4 * c, 4)));
                // The rows are scaled to length 1 so that bone scaling does not stretch the
                // reflected normals: (3, 0, 4) becomes (0.6, 0, 0.8). A zero row stays zero
                // instead of dividing by zero, and the translation column remains 0.
                const f32 length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                for (u32 c = 0; c < 3; ++c) rows[r][c] = length > 0.0f ? v[c] / length : 0.0f;
            }
            GXLoadTexMtxImm(rows, GX_TEXMTX0 + 2 * i, GX_MTX2x4);
        }
    }
    // The normal matrix in slot 0 may now be a bone's, so the next rigid record must restore it.
    LastPrim_CurentMtx = 0xFFFFFFFFu;
    return true;
}

// Draws an "MH" list: a 16-byte header whose vertex count field holds the number of entries, then
// 8 bytes per entry with a console address and flags. Entry 2 has its address at byte 32 and its
// flags at byte 36. ProcessPrimitiveListEntry must have sent the shared state and the first
// instance's matrices.
void DrawInstances(const Record& pp, const u32* list, u32 flags, const RenderRegion& region, u32 texType) {
    const auto* l = reinterpret_cast<const u8*>(list);
    const u32 count = big_get(l + PRIMITIVE_HEADER::kVertexCount, 2);
    if (!InFrame(l, 16 + 8 * count)) return;
    const auto* m1 = reinterpret_cast<const u8*>(pp.matref1);
    const auto* m2 = reinterpret_cast<const u8*>(pp.matref2);
    const bool texMatrices = (flags & 0x3C0) != 0;
    s32 lastPos = LastPrim_PosMtxIndx[0];
    u32 lastTex = LastPrim_TexGenMtxIndex;
    // The matrix pointers advance in the loop header, so an entry skipped by a continue still uses
    // up its matrices and entry i keeps matrix i.
    for (u32 i = 0; i < count; ++i, m1 += 64, m2 += texMatrices ? 64 : 0) {
        const u32 g = big_get(l + 20 + 8 * i, 4);
        if (gTiledCullingEnable && (g & PRIMFLAG_TILE_MASK & TileBit(region)) != 0) continue;
        const u32* p = reinterpret_cast<const u32*>(HostOf(big_get(l + 16 + 8 * i, 4), PRIMITIVE_HEADER::kSize));
        u32 bytes = 0;
        const u8* stream = p != nullptr ? StreamOf(p, bytes) : nullptr;
        // A bad entry is left out on its own; the rest of the list is still drawn.
        if (stream == nullptr || !InFrame(m1, 64) || (texMatrices && !InFrame(m2, 64))) continue;
        SetVertexFormat(big_get(reinterpret_cast<const u8*>(p) + PRIMITIVE_HEADER::kFormat, 4), p);
        // Entry 0 uses the matrices that were loaded for the record itself.
        if (i > 0) {
            lastPos = static_cast<s32>(Scene::MatrixIndex(m1));
            GXLoadPosMtxIndx(static_cast<u16>(lastPos), GX_PNMTX0);
            if ((flags & PRIMFLAG_ENVMAP) != 0) {
                GXLoadTexMtxIndx(static_cast<u16>(Scene::MatrixIndex(m2)), GX_TEXMTX0 + 24, GX_MTX2x4);
            } else if ((flags & 0x340) != 0) {
                lastTex = Scene::MatrixIndex(m2);
                GXLoadTexMtxIndx(static_cast<u16>(lastTex), GX_TEXMTX7, texType);
            }
        }
        // Clipping follows the entry's own flags and not those of the record.
        SendClip((g & PRIMFLAG_NOCLIP) != 0 ? GX_CLIP_DISABLE : GX_CLIP_ENABLE);
        GXCallDisplayList(stream, bytes);
        ++Scene::gSceneStats.mTotalPrims;
        if (Scene::gPlatformStats) {
            ++Scene::gSceneStats.mInstancePrims;
            Scene::gSceneStats.mClippedPrims += (g & PRIMFLAG_NOCLIP) == 0 ? 1 : 0;
            Scene::gSceneStats.mTotalTriangles += big_get(reinterpret_cast<const u8*>(p) + PRIMITIVE_HEADER::kPrimCount, 2);
            Scene::gSceneStats.mTotalVertices += big_get(reinterpret_cast<const u8*>(p) + PRIMITIVE_HEADER::kVertexCount, 2);
        }
    }
    // The loop loads matrices without going through the shadows, so the last ones loaded are
    // stored here for the next record.
    LastPrim_TexGenMtxIndex = lastTex;
    LastPrim_PosMtxIndx[0] = lastPos;
}

// Copies a rectangle of the embedded frame buffer to `dest` as RGBA8.
void CopyRegionTo(const RenderRegion& region, void* dest) {
    GXInvalidateTexAll();
    GXPixModeSync();
    GXSetTexCopySrc(static_cast<u16>(region.x), static_cast<u16>(region.y), static_cast<u16>(region.Width), static_cast<u16>(region.Height));
    GXSetTexCopyDst(static_cast<u16>(region.Width), static_cast<u16>(region.Height), GX_TF_RGBA8, FALSE);
    // The copy leaves colour and alpha writes on. Setting the mask shadow to 0 records that, so a
    // following ApplyFrameMask turns them off again where the material asks for it.
    GXSetColorUpdate(TRUE);
    GXSetAlphaUpdate(TRUE);
    LastPrim_FrameMask = 0;
    GXCopyTex(dest, FALSE);
    // The texture cache may still hold old texels of dest, and drawing that samples it must not
    // overtake the copy.
    GXInvalidateTexAll();
    GXPixModeSync();
}

}  // namespace

// [SECTION] Shadows

void Scene::InvalidateShadowedStates() {
    // -1 equals no matrix index, so the next record loads its position matrices whatever they are.
    for (s32& index : LastPrim_PosMtxIndx) index = -1;
    LastPrim_Lights = nullptr;
    // From here on the shadows mostly take real start values and not "unknown" marks;
    // ApplyShadowedStates sends such values to GX, as the callback path does right after this
    // function.
    LastPrim_TexGenMtxIndex = 0;
    LastPrim_CullMode = 0;
    LastPrim_ClipMode = 0;
    LastPrim_CurentMtx = 0;
    LastPrim_ProjectionType = 0;
    LastPrim_ProjectionMtx = nullptr;
    LastPrim_AmbientColor = 0;
    LastPrim_MaterialColor = 0xFFFFFFFFu;
    LastPrim_Format = 0;
    LastPrim_patch_xyz_offset = LastPrim_patch_nrm_offset = LastPrim_patch_rgba_offset = nullptr;
    for (u32& word : LastPrim_ChanCtrl) word = kChanDefault;
    LastPrim_Dither = 1;
    LastPrim_NrmArrayBase = nullptr;
    LastRegion_PSM = 0xFFFFFFFFu;
    ResetMaterialShadows();
}

// Sends the shadowed values unconditionally. The Send functions would be no use here, as they skip
// a value that equals its shadow.
void Scene::ApplyShadowedStates() {
    const BlendModeInfo& b = LastMaterial_BlendMode;
    GXSetBlendMode(b.type, b.src_factor, b.dst_factor, b.op);
    for (u32 s = 0; s < GX_MAX_TEVSTAGE; ++s) GXSetTevSwapMode(s, LastMaterial_SwapModes[s].swapRasc, LastMaterial_SwapModes[s].swapTex);
    GXSetZCompLoc(LastMaterial_ZCompLoc);
    GXSetZTexture(LastMaterial_ZTextureOp, GX_TF_Z24X8, 0);
    for (u32 c = 0; c < 4; ++c) LoadChan(c, LastPrim_ChanCtrl[c]);
    // This load is not noted in LastPrim_PosMtxIndx; after InvalidateShadowedStates the -1 there
    // makes the next record load its own matrix over the identity.
    GXLoadPosMtxImm(kIdent, GX_PNMTX0);
    GXLoadNrmMtxImm(kIdent, GX_PNMTX0);
    GXSetChanAmbColor(GX_COLOR0A0, Colour(LastPrim_AmbientColor));
    GXSetChanMatColor(GX_COLOR0A0, Colour(LastPrim_MaterialColor));
    GXSetDither(LastPrim_Dither);
    for (u32 t = 0; t < GX_MAX_TEXCOORD; ++t) {
        const TexGenState& g = LastPrim_TexGenState[t];
        GXSetTexCoordGen2(t, g.type, g.src, g.idx, g.normalise, g.postidx);
    }
    GXLoadTexMtxIndx(static_cast<u16>(LastPrim_TexGenMtxIndex), GX_TEXMTX7, GX_MTX2x4);
    // The post-transform matrix that SetTexGens names for environment maps.
    GXLoadTexMtxIndx(static_cast<u16>(MatrixIndex(sphenv_ptmtx_ref)), GX_PTTEXMTX18, GX_MTX3x4);
    GXSetCullMode(LastPrim_CullMode);
    GXSetClipMode(LastPrim_ClipMode);
    // 0xFFFFFFFF is a mark left by LoadBones and not a matrix number, so it must not reach GX.
    GXSetCurrentMtx(LastPrim_CurentMtx == 0xFFFFFFFFu ? GX_PNMTX0 : LastPrim_CurentMtx);
}

// [SECTION] Tiles and layers

void Scene::ProcessTile(EngineMaterial** materials, u32& count, u64*& profileCursor) {
    // Working copy of the region bits of each material. Drawing a material clears its entry, so it
    // is drawn once per call even if reached both by layer and by texture, while the original
    // stays whole for the next tile.
    static u8 local[EngineMaterialManager::kTableSize];
    std::memcpy(local, RenderRegionManager::RenderRegionList_MaterialMask, sizeof local);
    u32 profiledPrims = 0;
    for (sCurrentLayerIndex = sTileStartLayerIndex; sCurrentLayerIndex < LayerRemapSize; ++sCurrentLayerIndex) {
        const u32 layer = LayerRemap[sCurrentLayerIndex];
        if (layer >= EngineMaterialManager::kLayers) continue;
        // The layer lists exist only while the registry is open.
        const s16 head = EngineMaterialManager::init ? EngineMaterialManager::LayerHead[layer] : s16{-1};
        for (s16 id = head; id >= 0; id = EngineMaterialManager::MaterialList_NextInLayer[id]) {
            EngineMaterial* m = materials[id];
            // A zero entry means that no region uses the material or that an earlier texture group
            // has already drawn it.
            if (m == nullptr || local[id] == 0 || (m->sort_type() != 2 && m->sort_type() != 3)) continue;
            const EngineTexture* texture = EngineTextureManager::TextureGetFromId(m->texture_list[0].tex_handle);
            if (texture != nullptr && texture->texture_id < MipMapsUsedMaskSize) pMipMapsUsedMask[texture->texture_id] = 0xFF;
            // Draws one material in each region whose bit is set: a mask of 0x05 covers regions 0
            // and 2. Shading and textures are set once, before the region loop.
            auto draw = [&](s16 id2) {
                EngineMaterial* m2 = materials[id2];
                const u8 regions = local[id2];
                local[id2] = 0;
                SetupShading(m2);
                Scene::ProcessTextureBindingsState(PassMask(m2), m2->texture_list);
                SetupTextures(m2);
                for (u32 r = 0; r < RenderRegionManager::kMaxRegions; ++r) {
                    if ((regions & (1u << r)) == 0) continue;
                    RenderRegion& region = RenderRegionManager::RenderRegionList[r];
                    SetRegion(&region);
                    // Must follow SetRegion, which can copy or draw an overlay and then leaves
                    // colour and alpha writes on.
                    ApplyFrameMask(*m2);
                    for (auto* rec = static_cast<PrimitiveParameters*>(RenderRegionManager::PrimitiveList_list[r].start[id2]); rec != nullptr;
                         rec = rec->next) {
                        // Comes before the tile test, so a record culled from this tile still
                        // marks the layer where the next tile has to begin.
                        TilingStart(region);
                        if (OutsideTile(rec->flags, region)) continue;
                        ProcessPrimitiveListEntry(rec, rec->prim, rec->flags, r, m2);
                    }
                }
            };
            // Sort type 2 draws the layer's materials that share this pass-0 texture in one run,
            // which saves texture changes.
            if (m->sort_type() == 2 && texture != nullptr) {
                for (s16 id2 = texture->FirstMatUsesTexture; id2 >= 0; id2 = EngineMaterialManager::MaterialList_NextUseOfTex[id2]) {
                    // The chain of a texture's users can run through several layers, so the layer
                    // is compared too.
                    if (materials[id2] != nullptr && materials[id2]->layer() == layer && local[id2] != 0) draw(id2);
                }
            }
            // Draws the material itself if the texture chain did not: for sort type 3, without a
            // texture, or when it is not in the chain.
            if (local[id] != 0) draw(id);
            // Rises once per group: three materials drawn together through one texture add 1.
            ++count;
        }
        // The sorted materials above were set up without being noted here, so the first unsorted
        // record must do its full setup.
        LastPrim_Material = nullptr;
        for (auto* u = static_cast<UnsortedPrimitiveParameters*>(m_UnsortedPrim_Start[layer]); u != nullptr;
             u = static_cast<UnsortedPrimitiveParameters*>(u->next)) {
            // The region number is used as an array index below, so a record with one out of range
            // is skipped.
            if (u->region < 0 || u->region >= static_cast<s32>(RenderRegionManager::kMaxRegions)) continue;
            RenderRegion& region = RenderRegionManager::RenderRegionList[u->region];
            TilingStart(region);
            if (OutsideTile(u->flags, region)) continue;
            EngineMaterial* m = materials[u->material];
            if (m == nullptr) continue;
            // SetRegionFog compares the fog type only; switching fog off on a change of region
            // makes the new region's colour and range go out even when the type is the same.
            if (&region != LastPrim_region) DisableFog();
            if (m != LastPrim_Material) {
                // Region-bound copies come first here, once: a copy sets its own depth mode and frame mask,
                // which must not outlive it into the material's state set after it.
                Scene::ProcessTextureBindingsState(PassMask(m), m->texture_list);
                SetRegion(&region);
                SetupShading(m);
                SetupTextures(m);
                LastPrim_Material = m;
            } else {
                SetRegion(&region);
            }
            // Repeated for each record because SetRegion may have turned the writes back on, even
            // when the material is unchanged.
            ApplyFrameMask(*m);
            ProcessPrimitiveListEntry(u, u->prim, u->flags, static_cast<u32>(u->region), m);
        }
        // The FIFO's write pointer is read after each layer; its distance from the previous
        // reading is the number of command bytes the layer took.
        if (LayerProfileEnable) {
            GXFifoObj fifo;
            void* read;
            void* write;
            GXGetCPUFifo(&fifo);
            GXGetFifoPtrs(&fifo, &read, &write);
            LayerProfile_DrawTimeCurrent.LayerDisplayListUsed[layer] =
                static_cast<u32>(static_cast<u8*>(write) - reinterpret_cast<u8*>(profileCursor));
            // The draw sync token, which carries the layer number, is sent only if the primitive
            // count has grown since the last token.
            if (gSceneStats.mTotalPrims > profiledPrims) {
                GXSetDrawSync(static_cast<u16>(kTokenLayerProfile + layer));
                profiledPrims = gSceneStats.mTotalPrims;
            }
            profileCursor = static_cast<u64*>(write);
        }
        DisableFog();
    }
}

// [SECTION] One record

void Scene::ProcessPrimitiveListEntry(PrimitiveParameters* pp, const u32* prim, u32 flags, u32 r, const EngineMaterial* material) {
    RenderRegion& region = RenderRegionManager::RenderRegionList[r];
    // One test of the combined bits lets ordinary draw records pass over the special cases.
    if ((flags & 0x96000002u) != 0) {
        if ((flags & PRIMFLAG_BINDING_RESET) != 0) {
            for (u32 n = 0; n < 8; ++n) {
                if ((material->texturesUsedMask() & (1u << n)) == 0) continue;
                if (EngineTexture* t = EngineTextureManager::TextureGetFromId(material->texture_list[n].tex_handle)) t->bind_state = 1;
            }
            // Makes the next unsorted record go through texture bindings and material setup again,
            // even with the same material.
            LastPrim_Material = nullptr;
            return;
        }
        // For a callback record matref1 is the function and the low 16 bits of matref2 are its
        // signed argument: 0xFFFE arrives as -2.
        if ((flags & PRIMFLAG_CALLBACK) != 0) {
            if (pp->matref1 != nullptr) {
                reinterpret_cast<void (*)(s16)>(pp->matref1)(static_cast<s16>(reinterpret_cast<std::uintptr_t>(pp->matref2) & 0xFFFF));
            }
            // A callback that changes GX state itself sets this, so that GX and the shadows agree
            // again before the next record.
            if (pp->bResetRendererAfterCallback) {
                InvalidateShadowedStates();
                ApplyShadowedStates();
            }
            return;
        }
        if ((flags & PRIMFLAG_RESOLVE) != 0) {
            // The resolve waits for the last tile. Setting the index to the end stops ProcessTile
            // after this layer, though the layer's remaining records are still walked; with two
            // tiles, tile 0 stops here and tile 1 resolves.
            if (g_tile != gNumTiles - 1) {
                sCurrentLayerIndex = LayerRemapSize;
                return;
            }
            // Runs before primitive 0 is chosen, because it clears the tile flags, draws primitive
            // 1 where needed and sets the texture that primitive 0 is drawn with.
            ProcessMSAAPrimitives(pp, r, material);
            sEndedTiling = 1;
            prim = region.MSAAresolve_primitive[0];
        }
        if ((flags & PRIMFLAG_IMMEDIATE) != 0) {
            // Command 0 changes the pixel format of the region and its child regions. The record's
            // primitive is drawn only if the format really changed and blit_on_switch is set;
            // otherwise prim becomes null and the function ends below.
            if (pp->cmd == 0) {
                region.PSM = pp->immparams.psm;
                for (RenderRegion& child : RenderRegionManager::RenderRegionList) {
                    if (child.parent_region == &region) child.PSM = region.PSM;
                }
                if (region.PSM != LastRegion_PSM) {
                    GXSetPixelFmt(region.PSM == 7 ? GX_PF_RGB8_Z24 : GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
                    LastRegion_PSM = region.PSM;
                    if (!pp->immparams.blit_on_switch) prim = nullptr;
                } else {
                    prim = nullptr;
                }
            } else {
                PlatformTrace("Unsupported immediate command:%d\n", static_cast<int>(pp->cmd));
                prim = nullptr;
            }
        }
        // The record holds two rows of four words: three matrix values each, then the matrix
        // number in the first row and the scale exponent in the second. GX counts these matrices
        // from 1, with 0 meaning off, hence the + 1.
        if ((flags & PRIMFLAG_INDIRECT) != 0 && InFrame(pp->matref3, 32)) {
            const auto* record = reinterpret_cast<const u8*>(pp->matref3);
            f32 m[2][3];
            for (u32 row = 0; row < 2; ++row) {
                for (u32 c = 0; c < 3; ++c) m[row][c] = __builtin_bit_cast(f32, static_cast<u32>(big_get(record + 16 * row + 4 * c, 4)));
            }
            GXSetIndTexMtx(big_get(record + 12, 4) + 1, m, static_cast<s8>(big_get(record + 28, 4)));
        }
    }
    if (prim == nullptr) return;
    const auto* p = reinterpret_cast<const u8*>(prim);
    const bool instances = p[0] == 'M' && p[1] == 'H';
    // Instance lists and "I" headers are drawn only from what this frame recorded.
    if ((instances || p[0] == 'I') && !InFrame(p, PRIMITIVE_HEADER::kSize)) {
        PlatformTrace("Scene::ProcessPrimitiveListEntry - WARNING %c header outside the frame's memory, not drawn\n", p[0]);
        return;
    }
    if (p[1] != 'H' || (p[0] != 'P' && p[0] != 'I' && !instances)) return;
    // Comes before the first light or matrix load, since those make the GPU read through the
    // references.
    if (!ReferencesInFrame(*pp)) {
        PlatformTrace("Scene::ProcessPrimitiveListEntry - WARNING a reference outside the frame's memory, not drawn\n");
        return;
    }
    const u32 format = big_get(p + PRIMITIVE_HEADER::kFormat, 4);
    if (!SetChannels(*pp, flags, format)) return;
    // The no-cull flag wins over front culling, and without either the back faces are culled.
    SendCull((flags & PRIMFLAG_NOCULL) != 0 ? GX_CULL_NONE : (flags & PRIMFLAG_CULL_FRONT) != 0 ? GX_CULL_FRONT : GX_CULL_BACK);
    SendClip((flags & PRIMFLAG_NOCLIP) != 0 ? GX_CLIP_DISABLE : GX_CLIP_ENABLE);
    const u32 texType = SetTexGens(*pp, flags);

    cMatrix* projection = nullptr;
    u32 type = GX_ORTHOGRAPHIC;
    // 2D records use the region's screen matrix and no fog. A tiled region has one matrix per tile
    // in both the 2D and the 3D case.
    if ((flags & PRIMFLAG_2D) != 0) {
        projection = Tiled(region) ? &RenderRegionManager::TiledScreen2DMatrix[r][g_tile] : &RenderRegionManager::Screen2DMatrix[r];
        DisableFog();
    } else {
        projection = Tiled(region) ? &RenderRegionManager::TiledProjectionMatrix[r][g_tile] : &RenderRegionManager::ProjectionMatrix[r];
        if (RenderRegionManager::ProjectionMatrixType[r] == PERSPECTIVE) {
            type = GX_PERSPECTIVE;
            SetRegionFog(&region, projection);
        } else {
            DisableFog();
        }
    }

    if ((flags & PRIMFLAG_SKINNED) != 0) {
        // A rejected palette drops the record, although its channel, cull and texture state has
        // been sent; the shadows match that state, so the next record is unaffected.
        if (!LoadBones(*pp, flags)) return;
    } else {
        const s32 index = static_cast<s32>(MatrixIndex(pp->matref1));
        if (index != LastPrim_PosMtxIndx[0]) {
            GXLoadPosMtxIndx(static_cast<u16>(index), GX_PNMTX0);
            LastPrim_PosMtxIndx[0] = index;
        }
        // After a skinned record slot 0 may hold a bone's normal matrix. Rigid records rely on the
        // identity there and load only their position matrix.
        if (LastPrim_CurentMtx != 0) {
            GXSetCurrentMtx(GX_PNMTX0);
            LastPrim_CurentMtx = 0;
            GXLoadNrmMtxImm(kIdent, GX_PNMTX0);
        }
    }

    // A zbias of 4 gives -2^-15, about -0.0000305.
    const f32 zb = static_cast<f32>(material->zbias) * kZBiasUnit;
    if (type != LastPrim_ProjectionType || projection != LastPrim_ProjectionMtx || zb != currentZbias[r]) {
        if (type == GX_PERSPECTIVE) {
            // The region's matrix is changed in place, so the old bias is taken out before the new
            // one goes in: going from 4 units to 1 adds 3 * 2^-17. Without that step the biases
            // would pile up from material to material.
            projection->za.w = projection->za.w - currentZbias[r] + zb;
            currentZbias[r] = zb;
        }
        LoadProjection(*projection, type);
        LastPrim_ProjectionType = type;
        LastPrim_ProjectionMtx = projection;
    }

    // Dithering goes off only when gDynamicDitherEnable is false and the format has
    // PRIM_FORMAT_FINISHED set.
    const u8 dither = gDynamicDitherEnable ? 1 : (format & PRIM_FORMAT_FINISHED) != 0 ? 0 : 1;
    if (dither != LastPrim_Dither) {
        GXSetDither(dither);
        LastPrim_Dither = dither;
    }

    if (instances) {
        DrawInstances(*pp, prim, flags, region, texType);
        return;
    }
    u32 bytes = 0;
    const u8* stream = StreamOf(prim, bytes);
    // Leaves before the vertex format is sent and before the primitive is counted.
    if (stream == nullptr) return;
    SetVertexFormat(format, prim);
    GXCallDisplayList(stream, bytes);
    CountPrimitive(flags, prim);
}

// Prepares the resolve on the last tile: takes the tile flags off the region and its children and,
// for a region of two tiles, draws the second resolve primitive and repoints the texture. The
// caller then draws resolve primitive 0.
void Scene::ProcessMSAAPrimitives(const PrimitiveParameters* pp, u32 r, const EngineMaterial* material) {
    RenderRegion& region = RenderRegionManager::RenderRegionList[r];
    // Has to be read before the next line clears the bit.
    const bool twoTiles = (region.m_dFlags & 0x400) != 0;
    // Without the flags, the resolve primitives are drawn with the region's untiled projection.
    region.m_dFlags &= ~0xC00u;
    for (RenderRegion& child : RenderRegionManager::RenderRegionList) {
        if (child.parent_region == &region) child.m_dFlags &= ~0xC00u;
    }
    if (!twoTiles || region.MSAAresolve_primitive[1] == nullptr) return;
    PrimitiveParameters copy = *pp;
    // With this flag left on, the nested call would enter the resolve branch and draw primitive 0
    // in place of primitive 1. Working on a copy keeps the recorded flags intact.
    copy.flags &= ~PRIMFLAG_RESOLVE;
    ProcessPrimitiveListEntry(&copy, region.MSAAresolve_primitive[1], copy.flags, r, material);
    EngineTexture* texture = EngineTextureManager::TextureGetFromId(material->texture_list[0].tex_handle);
    if (texture != nullptr && region.pSurfaceInfoMSAA != nullptr) {
        // Primitive 1 was drawn with the texture's earlier address; primitive 0, drawn by the
        // caller, samples the region's MSAA colour buffer instead.
        texture->memory_address = region.pSurfaceInfoMSAA->m_pColourBufferMem;
        ProcessTextureState(material->texturesUsedMask(), material->texture_list, material->rstate.texturing_enabled() != 0,
                            material->pixel_shader_handle);
    }
}

// [SECTION] Regions

void Scene::SetRegion(RenderRegion* region) {
    // Null only forgets the current region, so the next call sends scissor and viewport again.
    if (region == nullptr) {
        LastPrim_region = nullptr;
        return;
    }
    if (region != LastPrim_region) {
        GXSetScissorBoxOffset(0, 0);
        GXSetScissor(static_cast<u32>(region->x), static_cast<u32>(region->y), static_cast<u32>(region->Width), static_cast<u32>(region->Height));
        GXSetViewport(static_cast<f32>(region->x), static_cast<f32>(region->y), static_cast<f32>(region->Width),
                      static_cast<f32>(region->Height), 0.0f, 1.0f);
        // An overlay borrows frame buffer space. Its pixels are first copied to its own memory,
        // and then the background it covered is drawn back.
        if (RenderRegion* overlay = CurrentOverlay) {
            CopyRegionTo(*overlay, overlay->overlay_memory_address);
            DrawRegion(overlay, overlay->overlaysave_memory_address, 1, 1, 0, 0);
            CurrentOverlay = nullptr;
        }
        // Saves what lies under the new overlay and then draws the overlay's stored image. This
        // follows the restore above, as the saved background could otherwise contain the previous
        // overlay's pixels.
        if ((region->m_dFlags & 0x1000) != 0 && region->overlaysave_memory_address != nullptr) {
            CopyRegionTo(*region, region->overlaysave_memory_address);
            DrawRegion(region, region->overlay_memory_address, 1, 1, 0, 0);
            CurrentOverlay = region;
        }
        LastPrim_region = region;
    }
    // Checked even if the region is the same, because its PSM or the shadow may have changed in
    // the meantime.
    if (region->PSM != LastRegion_PSM) {
        GXSetPixelFmt(region->PSM == 7 ? GX_PF_RGB8_Z24 : GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
        LastRegion_PSM = region->PSM;
    }
}

// Draws an RGBA8 image as one textured quad at (x, y). Its size is the region's divided by xdiv
// and ydiv: a 640 x 480 region with 2 and 2 takes a 320 x 240 image. A null pointer or a divisor
// of zero or less draws nothing.
void Scene::DrawRegion(RenderRegion* region, void* image, s32 xdiv, s32 ydiv, s32 x, s32 y) {
    if (region == nullptr || image == nullptr || xdiv <= 0 || ydiv <= 0) return;
    const s32 w = region->Width / xdiv;
    const s32 h = region->Height / ydiv;
    const cMatrix ortho = OrthographicProjection(static_cast<f32>(region->Width), static_cast<f32>(region->Height), 1.0f, 0.0f, 0.0f, 0.0f);
    LoadProjection(ortho, GX_ORTHOGRAPHIC);
    const u16 ident = static_cast<u16>(MatrixIndex(ident_ref));
    GXLoadPosMtxIndx(ident, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    // GX_PNMTX0 now holds the identity, which the matrix shadows must show for the next rigid
    // record.
    LastPrim_PosMtxIndx[0] = ident;
    LastPrim_CurentMtx = 0;
    const EngineMaterial* blit = EngineMaterialManager::MaterialGetFromId(EngineMaterialManager::COPYBLIT_MATERIAL_HANDLE);
    LastPrim_Material = blit;
    if (blit != nullptr) ProcessMaterialState(blit);
    SendChan(0, ChanCtrlWord(0, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE));
    SendChan(1, ChanCtrlWord(0, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE));
    SendChan(2, ChanCtrlWord(0, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE));
    SendChan(3, ChanCtrlWord(0, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE));
    SendAmbient(0);
    SendMaterialColour(0xFFFFFFFFu);
    GXSetColorUpdate(TRUE);
    GXSetAlphaUpdate(TRUE);
    GXSetDither(FALSE);
    GXSetCullMode(GX_CULL_NONE);
    GXSetNumTevStages(1);
    GXSetNumChans(1);
    GXSetNumTexGens(1);
    GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
    GXSetTevSwapMode(0, GX_TEV_SWAP0, GX_TEV_SWAP0);
    LastMaterial_SwapModes[0] = SwapModeInfo{GX_TEV_SWAP0, GX_TEV_SWAP0};
    GXSetTevKColorSel(0, GX_TEV_KCSEL_2_8);
    GXSetTevKAlphaSel(0, GX_TEV_KASEL_8_8);
    GXSetTevDirect(0);
    // The stage multiplies texel and vertex colour and doubles the result. With the vertex colour
    // 0x7F that is a factor just under 1, so the image passes almost unchanged; alpha is
    // multiplied by 0xFF and not doubled.
    GXSetTevColorIn(0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
    GXSetTevColorOp(0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, TRUE, GX_TEVPREV);
    GXSetTevAlphaIn(0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
    GXSetTevAlphaOp(0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    GXSetTevOrder(0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX7, FALSE, GX_PTIDENTITY);
    GXTexObj texture;
    GXInitTexObj(&texture, image, static_cast<u16>(w), static_cast<u16>(h), GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, FALSE);
    GXInitTexObjLOD(&texture, GX_NEAR, GX_NEAR, 0.0f, 0.0f, EngineMaterialManager::GlobalMipmapBias, TRUE, TRUE, GX_ANISO_1);
    GXLoadTexObj(&texture, GX_TEXMAP0);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    // The corners run (x, y), (x, y + h), (x + w, y + h), (x + w, y), in step with the texture
    // coordinates in st.
    const f32 xs[4] = {static_cast<f32>(x), static_cast<f32>(x), static_cast<f32>(x + w), static_cast<f32>(x + w)};
    const f32 ys[4] = {static_cast<f32>(y), static_cast<f32>(y + h), static_cast<f32>(y + h), static_cast<f32>(y)};
    const f32 st[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    for (u32 i = 0; i < 4; ++i) {
        GXPosition3f32(xs[i], ys[i], 1.0f);
        GXColor1u32(0x7F7F7FFFu);
        GXTexCoord2f32(st[i][0], st[i][1]);
    }
    GXEnd();
    // The calls above went past these shadows. Cull mode and frame mask are set to what GX now
    // has, while the zero format and null projection make the next record send its own.
    LastPrim_CullMode = GX_CULL_NONE;
    LastPrim_Format = 0;
    LastPrim_ProjectionMtx = nullptr;
    LastPrim_FrameMask = 0;
}

// Expects a perspective projection, as the camera's near and far planes are worked out from it;
// ProcessPrimitiveListEntry calls it in that case only.
void Scene::SetRegionFog(RenderRegion* region, const cMatrix* projection) {
    if (!region->fog_enable) {
        DisableFog();
        return;
    }
    u32 type = GX_FOG_LIN;
    switch (region->fog_type) {
        case RR_FT_EXP: type = GX_FOG_EXP; break;
        case RR_FT_EXP2: type = GX_FOG_EXP2; break;
        case RR_FT_INVEXP: type = GX_FOG_REVEXP; break;
        case RR_FT_INVEXP2: type = GX_FOG_REVEXP2; break;
        default: break;
    }
    // Only the type is compared, so DisableFog must come first when another region's range or
    // colour of the same type is to take effect.
    if (type == LastPrim_FogType) return;
    const f32 p22 = projection->za.z;
    const f32 p23 = projection->za.w;
    const u32 c = region->fog_colour;
    // For a GX perspective matrix the two quotients are the near and far planes. With near 1 and
    // far 101, p22 is -0.01 and p23 is -1.01, which gives -1.01 / -1.01 = 1 and -1.01 / -0.01 =
    // 101.
    GXSetFog(type, region->fog_near, region->fog_far, p23 / (p22 - 1.0f), p23 / p22,
             GXColor{static_cast<u8>(c), static_cast<u8>(c >> 8), static_cast<u8>(c >> 16), static_cast<u8>(c >> 24)});
    LastPrim_FogType = type;
}

// The shadow value 0 is GX_FOG_NONE, so repeated calls send nothing; after a call the next
// SetRegionFog with fog enabled sends its full settings.
void Scene::DisableFog() {
    if (LastPrim_FogType != 0) {
        GXSetFog(GX_FOG_NONE, 0.0f, 1.0f, 0.0f, 1.0f, GXColor{255, 255, 255, 255});
        LastPrim_FogType = 0;
    }
}
