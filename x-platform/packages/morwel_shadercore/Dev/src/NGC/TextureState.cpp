// Texture objects, palettes, the YUV video path and the copies that refresh textures bound to regions.
#include "Common/PlatformTrace.h"
#include "NGC/Material.h"
#include "NGC/MaterialState.h"
#include "NGC/MaterialStateStages.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "platform/os_report.h"

using namespace MaterialStages;

namespace {

// The first three are bits of a region's m_dFlags, the next three bits of a texture's bind_flags.
constexpr u32 kFlagOverlay = 0x1000;
constexpr u32 kFlagTwoTiles = 0x400;
constexpr u32 kFlagFourTiles = 0x800;
constexpr u32 kBindDepth = 0x01;
constexpr u32 kBindClear = 0x10;
constexpr u32 kBindSurface = 0x20;

[[noreturn]] void TooSmall() {
    PlatformTrace("Scene::ProcessTextureBindingsState - TextureCopyBuffer is too small for generated texture...\n");
    OSPanic(__FILE__, __LINE__, "Scene::ProcessTextureBindingsState - TextureCopyBuffer is too small\n");
}

// Being noreturn, this can stand as the default case of the format switches below, which then need
// no fallback value.
[[noreturn]] void BadCopyFormat(const EngineTexture& texture, u32 psm) {
    OSPanic(__FILE__, __LINE__, "Scene::ProcessTextureBindingsState - texture %s cannot be copied in format 0x%X\n",
            texture.name, psm);
}

// Chooses the depth format by texel size: 32-bit codes give Z24X8, 16-bit codes Z16 and the 8-bit
// code Z8.
u32 GeneratedDepthFormat(const EngineTexture& texture) {
    switch (texture.uploadPSM) {
        case 6: case 7: return GX_TF_Z24X8;
        case 3: case 4: case 5: return GX_TF_Z16;
        case 9: return GX_TF_Z8;
        // A depth format given to the bind is used as it is.
        case GX_TF_Z8: case GX_TF_Z16: case GX_TF_Z24X8: return texture.uploadPSM;
        default: BadCopyFormat(texture, texture.uploadPSM);
    }
}

// Goes by PSM, not uploadPSM as above, and of the plain 16-bit codes takes only 4; 3 and 5 end in
// the panic.
u32 BoundDepthFormat(const EngineTexture& texture) {
    switch (texture.PSM) {
        case 4: case GX_TF_Z16: return GX_TF_Z16;
        case 6: case 7: case GX_TF_Z24X8: return GX_TF_Z24X8;
        case 9: case GX_TF_Z8: return GX_TF_Z8;
        default: BadCopyFormat(texture, texture.PSM);
    }
}

// `destination` becomes the texture's address even when `copy` is false; the texture then just
// points at a buffer that this pass does not write.
struct CopyTarget {
    u8* destination;
    bool copy;
    bool overlay;  // one of the overlay buffers (no size check)
};

// Where a region's picture goes: an overlay region's own buffer (copied only while it is being drawn),
// the save buffer of the overlay drawn over this region (never copied), else the texture's memory or a
// copy buffer.
CopyTarget TargetOf(const EngineTexture& texture, RenderRegion& region, bool depth) {
    if ((region.m_dFlags & kFlagOverlay) != 0) return {region.overlay_memory_address, CurrentOverlay == &region, true};
    if (CurrentOverlay != nullptr && CurrentOverlay->parent_region == &region) {
        return {CurrentOverlay->overlaysave_memory_address, false, true};
    }
    if (texture.memory_address != nullptr) return {texture.memory_address, true, false};
    // Depth and colour have separate buffers, so copying one does not overwrite the other.
    return {depth ? Scene::ZTextureCopyBuffer : Scene::TextureCopyBuffer, true, false};
}

void CopyOut(u16 x, u16 y, u16 width, u16 height, u16 dstWidth, u16 dstHeight, u32 format, bool box, u8* destination,
             bool clear) {
    // The syncs before and after keep drawing and the copy in order, and the second invalidation
    // drops cached texels of the memory the copy has just rewritten.
    GXInvalidateTexAll();
    GXPixModeSync();
    GXSetTexCopySrc(x, y, width, height);
    GXSetTexCopyDst(dstWidth, dstHeight, format, box ? TRUE : FALSE);
    // The clear that can go with a copy obeys the colour and alpha write masks, so both are
    // switched on first. LastPrim_FrameMask is set to 0 to match, or later code would go by a
    // stale record of the masks.
    GXSetColorUpdate(TRUE);
    GXSetAlphaUpdate(TRUE);
    LastPrim_FrameMask = 0;
    GXCopyTex(destination, clear ? TRUE : FALSE);
    GXInvalidateTexAll();
    GXPixModeSync();
}

// A texture bound with its own size and rectangle of the region.
void Generated(EngineTexture& texture, RenderRegion& region) {
    Scene::DisableFog();
    const bool depth = (texture.bind_flags & kBindDepth) != 0;
    const CopyTarget target = TargetOf(texture, region, depth);
    // The size limit concerns only the shared copy buffer, so textures with memory of their own
    // and overlay buffers skip it.
    if (!target.overlay && texture.memory_address == nullptr &&
        GXGetTexBufferSize(texture.width, texture.height, texture.uploadPSM, FALSE, 0) > kCopyBufferBytes) {
        TooSmall();
    }
    const u32 format = depth ? GeneratedDepthFormat(texture) : texture.uploadPSM;
    // A reference, so the limited corner stays in the texture's region_rect. Only x and y are
    // limited; width and height pass through unchanged.
    S_RECT& rect = texture.region_rect;
    if (rect.x < 0) rect.x = 0;
    if (rect.y < 0) rect.y = 0;
    if (rect.x > 640) rect.x = 640;
    if (rect.y > 528) rect.y = 528;
    if (target.copy) {
        // The box filter halves both directions, so it is used only when the source is at least
        // twice the texture each way: 640 x 480 into 320 x 240 qualifies, 640 x 240 does not.
        // Testing for zero sizes first avoids dividing by them.
        const bool box = texture.width != 0 && texture.height != 0 && rect.width / texture.width >= 2 &&
                         rect.height / texture.height >= 2;
        // GX wants an even source corner, so an odd one is rounded down: 101 becomes 100.
        CopyOut(static_cast<u16>(rect.x & ~1), static_cast<u16>(rect.y & ~1), static_cast<u16>(rect.width),
                static_cast<u16>(rect.height), texture.width, texture.height, format, box, target.destination,
                (texture.bind_flags & kBindClear) != 0);
    }
    texture.memory_address = target.destination;
    // State 3 makes ProcessTextureBindingsState pass the texture over until its state is set back
    // to 1 or 2.
    texture.bind_state = 3;
}

// A tile of a tiled region copied into its anti-alias surface (or, for the last of two side-by-side
// tiles, into a copy buffer); the texture is current once the last tile is in.
void SurfaceCopy(EngineTexture& texture, RenderRegion& region, bool depth, u32 format) {
    // The tile offset below counts 4 bytes a texel, so only 32-bit formats are let through.
    if (format != 6 && format != 7 && format != GX_TF_Z24X8) BadCopyFormat(texture, format);
    const bool lastTile = g_tile + 1 == gNumTiles;
    u8* destination = nullptr;
    if ((region.m_dFlags & kFlagTwoTiles) != 0 && lastTile) {
        destination = depth ? Scene::ZTextureCopyBuffer : Scene::TextureCopyBuffer;
    } else if (sRenderSurfaceEntry* surface = region.pSurfaceInfoMSAA) {
        destination = depth ? surface->m_pZBufferMem : surface->m_pColourBufferMem;
    }
    // Stored before the null test, so without a surface the texture has no address and its
    // bind_state stays pending.
    texture.memory_address = destination;
    if (destination == nullptr) return;
    // Two side-by-side tiles keep their full size; otherwise each tile is halved both ways. The
    // destination width below is still the region's full width, which sets the row stride, so a
    // halved tile fills one quarter of a full-size image.
    const bool box = (region.m_dFlags & kFlagTwoTiles) == 0;
    GXInvalidateTexAll();
    GXPixModeSync();
    GXSetTexCopySrc(static_cast<u16>(region.x), static_cast<u16>(region.y), static_cast<u16>(region.Width),
                    static_cast<u16>(region.Height));
    GXSetTexCopyDst(static_cast<u16>(region.Width), static_cast<u16>(region.Height), format, box ? TRUE : FALSE);
    // A 2 x 2 tiled region's tiles are the quarters of one image of 32 bits a texel.
    u32 offset = 0;
    if ((region.m_dFlags & kFlagFourTiles) != 0) {
        const u32 w = static_cast<u32>(region.Width);
        const u32 h = static_cast<u32>(region.Height);
        // Bit 0 of g_tile selects the right half and bit 1 the lower half. A block of 4 texels is
        // 64 bytes, hence 16 bytes per texel of width. At 640 x 480, tile 1 starts at 320 x 16 =
        // 5120, tile 2 at 240 x 640 x 4 = 614400 and tile 3 at their sum.
        offset = (g_tile & 1) * (w / 2) * 16 + ((g_tile & 2) / 2) * (h / 2) * w * 4;
    }
    // The copy below always clears, and the clear follows the write masks: a depth copy thus
    // leaves the colour picture untouched, while the depth writes enabled next let depth be reset
    // for the following tile. Both Last records are updated to agree with the hardware.
    GXSetColorUpdate(depth ? FALSE : TRUE);
    GXSetAlphaUpdate(depth ? FALSE : TRUE);
    LastPrim_FrameMask = depth ? 0xFFFFFFFFu : 0;
    GXSetZMode(TRUE, GX_ALWAYS, TRUE);
    LastMaterial_ZMode = ZModeInfo{1, GX_ALWAYS, 1};
    GXCopyTex(destination + offset, TRUE);
    GXInvalidateTexAll();
    GXPixModeSync();
    // Earlier tiles leave the state pending, so the next tile's pass comes here again.
    if (lastTile) texture.bind_state = 3;
}

// A texture bound to the whole region.
void RegionBound(EngineTexture& texture, RenderRegion& region) {
    const bool depth = (texture.bind_flags & kBindDepth) != 0;
    const u32 format = depth ? BoundDepthFormat(texture) : texture.uploadPSM;
    if ((texture.bind_flags & kBindSurface) != 0) {
        SurfaceCopy(texture, region, depth, format);
        return;
    }
    Scene::DisableFog();
    const CopyTarget target = TargetOf(texture, region, depth);
    // Unlike in Generated, the limit holds even when the texture has memory of its own; only
    // overlay buffers are exempt.
    if (!target.overlay && (region.Width > 640 || region.Height > 512)) TooSmall();
    if (target.copy) {
        CopyOut(static_cast<u16>(region.x), static_cast<u16>(region.y), static_cast<u16>(region.Width),
                static_cast<u16>(region.Height), static_cast<u16>(region.Width), static_cast<u16>(region.Height), format,
                false, target.destination, (texture.bind_flags & kBindClear) != 0);
    }
    texture.memory_address = target.destination;
    texture.bind_state = 3;
}

// [SECTION] Texture objects

void LoadObject(GXTexObj& object, const EngineMaterialTextureDescriptor& d, u32 minFilter, u32 magFilter,
                u32 anisotropy, u32 map) {
    const u32 levels = d.NoMipMapLevels();
    // The highest level is one below the count: 5 levels allow a LOD up to 4, and a count of 0
    // gives 0 as well, not -1. The global bias is added to the descriptor's own.
    GXInitTexObjLOD(&object, minFilter, magFilter, 0.0f, levels > 0 ? static_cast<f32>(levels - 1) : 0.0f,
                    EngineMaterialManager::GlobalMipmapBias + d.mipmapbias, TRUE, TRUE, anisotropy);
    GXLoadTexObj(&object, map);
}

void Yuv(const EngineMaterialTextureDescriptor& d, const EngineTexture& texture) {
    const u32 w = texture.width;
    const u32 h = texture.height;
    u8* y = texture.memory_address;
    // The planes lie one after another: at 64 x 64, Y takes 4096 bytes, U starts at 4096 and V at
    // 5120, ending at the 6144 bytes Set asked for. A null image keeps all three pointers null.
    u8* u = y != nullptr ? y + w * h : nullptr;
    u8* v = u != nullptr ? u + w * h / 4 : nullptr;
    u32 minFilter, magFilter, anisotropy;
    Scene::GetGXFiltersFromTextureMode(&d, minFilter, magFilter, anisotropy);

    GXSetNumTexGens(2);
    TexGen(0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    TexGen(1, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetNumTevStages(5);
    for (u32 s = 0; s < 5; ++s) {
        Swap(s, GX_TEV_SWAP0, GX_TEV_SWAP0);
        Direct(s);
    }
    // The first stages must not clamp, since their sums go below zero until the luminance is
    // added; clamping would lose the negative colour differences.
    const Combine unclamped{GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, false, GX_TEVPREV};
    const Combine unclampedDouble{GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, false, GX_TEVPREV};
    const Combine subtract{GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, false, GX_TEVPREV};
    // U into blue, V into red (doubled), then the luminance; green was gathered in the alpha channel.
    Order(0, 1, 1, GX_COLOR_NULL);
    // Blue starts at -114 + U x 226 / 255 and is doubled in the next stage, which makes about 1.77
    // x (U - 128). Red is built the same way from -90 and V x 179 / 255, about 1.4 x (V - 128).
    ColourIn(0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_C0, unclamped);
    // Alpha gathers green by subtraction: 135 - U x 88 / 255, then less V x 182 / 255 in the next
    // stage. With U and V at 128 that is 135 - 44 - 91, about 0, so grey stays grey.
    AlphaIn(0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_A0, subtract);
    Konstant(0, GX_TEV_KCSEL_K0, GX_TEV_KASEL_K0_A);
    Order(1, 1, 2, GX_COLOR_NULL);
    ColourIn(1, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV, unclampedDouble);
    AlphaIn(1, GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_APREV, subtract);
    Konstant(1, GX_TEV_KCSEL_K1, GX_TEV_KASEL_K1_A);
    Order(2, 0, 0, GX_COLOR_NULL);
    ColourIn(2, GX_CC_ZERO, GX_CC_TEXC, GX_CC_ONE, GX_CC_CPREV);
    AlphaIn(2, GX_CA_TEXA, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    Order(3, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
    // Konstant colour 2 is 255 in red and blue and 0 in green, so red and blue are kept from the
    // colour result and green is replaced by the sum held in alpha.
    ColourIn(3, GX_CC_APREV, GX_CC_CPREV, GX_CC_KONST, GX_CC_ZERO);
    AlphaIn(3, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO);
    KonstantColour(3, GX_TEV_KCSEL_K2);
    Order(4, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    ColourIn(4, GX_CC_ZERO, GX_CC_CPREV, GX_CC_RASC, GX_CC_ZERO, kDouble);
    AlphaIn(4, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    GXSetTevColorS10(GX_TEVREG0, GXColorS10{-90, 0, -114, 135});
    GXSetTevKColor(GX_KCOLOR0, GXColor{0, 0, 226, 88});
    GXSetTevKColor(GX_KCOLOR1, GXColor{179, 0, 0, 182});
    GXSetTevKColor(GX_KCOLOR2, GXColor{255, 0, 255, 128});
    GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
    // PT_YUV tells the next ProcessTextureState call to put back the konstant selections of stage
    // 0 that were changed here.
    LastPrim_Type = PT_YUV;
    LastMaterial_ShaderType = kTevNone;

    u8* const planes[3] = {y, u, v};
    for (u32 map = 0; map < 3; ++map) {
        // U and V are sampled at half size each way, so the three maps share the same 0 to 1
        // coordinates.
        const u16 pw = static_cast<u16>(map == 0 ? w : w / 2);
        const u16 ph = static_cast<u16>(map == 0 ? h : h / 2);
        GXTexObj object;
        GXInitTexObj(&object, planes[map], pw, ph, GX_TF_I8, GX_CLAMP, GX_CLAMP, FALSE);
        GXInitTexObjLOD(&object, minFilter, magFilter, 0.0f, 0.0f, 0.0f, FALSE, FALSE, anisotropy);
        GXLoadTexObj(&object, map);
    }
}

// One stage of vertex colour (doubled) and vertex alpha, no texture.
void Untextured() {
    GXSetNumTevStages(1);
    Direct(0);
    Konstant(0, GX_TEV_KCSEL_2_8, GX_TEV_KASEL_8_8);
    Order(0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetNumTexGens(0);
    ColourIn(0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC, kDouble);
    AlphaIn(0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    LastMaterial_ShaderType = kTevNone;
}

u32 TlutFormat(const EngineTextureMipMap& palette, bool& clut32) {
    clut32 = false;
    switch (palette.PSM) {
        case 3: return GX_TL_IA8;
        case 5: return GX_TL_RGB5A3;
        case 4: return GX_TL_RGB565;
        // One table cannot hold 32-bit entries, so the flag tells the caller to load two IA8
        // tables and use a second texture map.
        case 6: clut32 = true; return GX_TL_IA8;
        default:
            PlatformTrace("Scene::End ... Warning unknown CLUT PSM ... (setting to GX_TL_RGB565) \n");
            return GX_TL_RGB565;
    }
}

}  // namespace

void Scene::ProcessTextureBindingsState(u8 mask, EngineMaterialTextureDescriptor* descriptors) {
    if (descriptors == nullptr) return;
    // The shift ends the loop after the highest set bit but does not skip clear bits below it: a
    // mask of 4 visits passes 0, 1 and 2.
    for (u32 pass = 0; pass < EngineMaterial::kPasses && (mask >> pass) != 0; ++pass) {
        EngineTexture* texture = EngineTextureManager::TextureGetFromId(descriptors[pass].tex_handle);
        if (texture == nullptr || (texture->bind_state != 1 && texture->bind_state != 2)) continue;
        RenderRegion* region = texture->region_togeneratefrom;
        if (region == nullptr) {
            PlatformTrace("Scene::ProcessTextureBindingsState - WARNING texture %s is bound to no region\n", texture->name);
            continue;
        }
        // The region has to be current before its pixels are copied. A whole-region binding takes
        // precedence over a generated one; a texture with neither mark is left pending.
        SetRegion(region);
        if (texture->permanently_locked_invram) {
            RegionBound(*texture, *region);
        } else if (texture->generated_from_region) {
            Generated(*texture, *region);
        }
    }
}

void Scene::ProcessTextureState(u32 mask, const EngineMaterialTextureDescriptor* descriptors, bool texturing, u32) {
    if (descriptors == nullptr) return;
    // A first texture in format 0xF claims the whole draw: its planes fill maps 0 to 2, further
    // passes are ignored, and the texturing switches are not consulted.
    if (const EngineTexture* first = EngineTextureManager::TextureGetFromId(descriptors[0].tex_handle);
        first != nullptr && first->PSM == 0xF) {
        Yuv(descriptors[0], *first);
        return;
    }
    if (LastPrim_Type == PT_YUV) {
        GXSetTevKColorSel(0, GX_TEV_KCSEL_2_8);
        GXSetTevKAlphaSel(0, GX_TEV_KASEL_8_8);
        LastPrim_Type = PT_NORMAL;
    }
    if ((mask >> EngineMaterial::kPasses) != 0) {
        PlatformTrace("Scene::ProcessTextureState - WARNING pass mask 0x%X names passes past the %u a material has\n",
                      mask, EngineMaterial::kPasses);
    }
    // Maps and tables are counted apart from passes, because a pass with a 32-bit palette uses two
    // of each.
    u32 map = 0;
    u32 tlut = 0;
    for (u32 pass = 0; pass < EngineMaterial::kPasses && (mask >> pass) != 0; ++pass) {
        const EngineMaterialTextureDescriptor& d = descriptors[pass];
        const EngineTexture* texture = EngineTextureManager::TextureGetFromId(d.tex_handle);
        const EngineTextureMipMap* palette = nullptr;
        if (texture != nullptr && texture->is_palettized) {
            palette = PassPalette(d, *texture, true);
            if (palette == nullptr || palette->memory_address == nullptr) {
                PlatformTrace("Scene::ProcessTextureState - WARNING texture %s has no palette, drawn untextured\n",
                              texture->name);
                texture = nullptr;
            }
        }
        // One pass without a usable texture turns the whole draw untextured, even if earlier
        // passes have already loaded theirs.
        if (texture == nullptr || !gEnableTexturing || !texturing) {
            Untextured();
            return;
        }
        u32 minFilter, magFilter, anisotropy;
        GetGXFiltersFromTextureMode(&d, minFilter, magFilter, anisotropy);
        const u32 wrapS = d.not_wrapping_u() != 0 ? GX_CLAMP : GX_REPEAT;
        const u32 wrapT = d.not_wrapping_v() != 0 ? GX_CLAMP : GX_REPEAT;
        // GX repeats only power-of-two sizes, so a repeating texture is declared with its
        // rounded-up size: 100 texels wide stays 100 when clamped but becomes 128 when repeated.
        const u16 width = wrapS == GX_CLAMP ? texture->width : static_cast<u16>(1u << texture->p2w);
        const u16 height = wrapT == GX_CLAMP ? texture->height : static_cast<u16>(1u << texture->p2h);
        bool clut32 = false;
        GXTexObj objects[2];
        if (palette != nullptr) {
            // 0x13 and 0x14 remain when SetClut turned the palette into alpha; otherwise it has
            // already changed them to 9 and 8, which pass straight through as GX formats.
            const u32 format = texture->PSM == 0x13 ? u32{GX_TF_C8} : texture->PSM == 0x14 ? u32{GX_TF_C4} : u32{texture->PSM};
            const u32 tlutFormat = TlutFormat(*palette, clut32);
            // The entry count comes from the first palette even when another is chosen, so a
            // texture's palettes must share one size.
            const EngineTextureMipMap& first = texture->PalTexture[0];
            const u32 entries = u32{first.width} * first.height;
            GXTlutObj table;
            GXInitTlutObj(&table, palette->memory_address, tlutFormat, static_cast<u16>(entries));
            GXLoadTlut(&table, tlut);
            GXInitTexObjCI(&objects[0], texture->memory_address, width, height, format, wrapS, wrapT, FALSE, tlut);
            if (clut32) {
                // The second 16-bit half of each entry: a table of its own, 32-byte aligned.
                GXInitTlutObj(&table, palette->memory_address + ((entries * 2 + 31) & ~31u), tlutFormat,
                              static_cast<u16>(entries));
                GXLoadTlut(&table, tlut + 1);
                GXInitTexObjCI(&objects[1], texture->memory_address, width, height, format, wrapS, wrapT, FALSE,
                               tlut + 1);
            }
            tlut += clut32 ? 2 : 1;
        } else {
            // Both 32-bit codes use the two-part block layout made by GC_swizzle32, which is RGBA8
            // to GX; other codes are passed on as GX formats.
            const u32 format = texture->PSM == 0 || texture->PSM == 6 ? u32{GX_TF_RGBA8} : u32{texture->PSM};
            GXInitTexObj(&objects[0], texture->memory_address, width, height, format, wrapS, wrapT, FALSE);
        }
        for (u32 i = 0; i < (clut32 ? 2u : 1u); ++i, ++map) {
            // Tested for each object, since the second half of a 32-bit palette may be the one
            // that runs out of maps. Maps loaded so far stay in place.
            if (map >= GX_MAX_TEXMAP) {
                PlatformTrace("Scene::ProcessTextureState - WARNING pass %u needs texture map %u of %u\n", pass, map,
                              GX_MAX_TEXMAP);
                return;
            }
            LoadObject(objects[i], d, minFilter, magFilter, anisotropy, map);
        }
    }
}
