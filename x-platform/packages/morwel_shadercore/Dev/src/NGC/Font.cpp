/*
 * Turns a bitmap font file into a texture with one material per layer, then measures text and
 * draws it as textured quads. Loading checks the whole file first, because later steps follow its
 * offsets with no further bounds checks. The character table is read straight from the caller's
 * data for each glyph, so that data must stay in memory while text is measured or drawn. A file
 * without a palette gets a 16-entry one built from the foreground and special colours. Measuring
 * and drawing share the glyph lookup, the kerning and the space width, and do nothing while no
 * font file is set.
 */
#include "NGC/Font.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Common/PlatformTrace.h"
#include "NGC/Material.h"
#include "NGC/Primitive.h"
#include "NGC/Scene.h"
#include "NGC/Shape.h"
#include "NGC/Texture.h"
#include "NGC/TextureMipMap.h"
#include "platform/console_memory.h"

namespace {

constexpr u32 kFlatFlags = 0x8020;
constexpr u32 kMatrixFlags = 0x8028;
constexpr u32 kTextureFlags = TEXFLAG_TILED | TEXFLAG_IN_PLACE;
// Must name the format ConvertPalette writes, since it is registered together with the generated
// entries.
constexpr u32 kGeneratedPalettePsm = 5;
// A blank is as wide as the advance of the letter s; the record for code 32 is not consulted for
// it.
constexpr u32 kSpaceLookup = 's';

// The group name is ignored here; a link set through SetMaterialLink receives it.
s16 DefaultRegister(s32 texture, const char*, s16 layer, u32 callerWord) {
    return EngineMaterialManager::_Register_Material(texture, static_cast<u16>(layer), callerWord, 0, nullptr);
}
s32 DefaultUnRegister(s16& handle) { return EngineMaterialManager::_UnRegister_Material(handle); }

constexpr FontMaterialLink kDefaultLink = {&DefaultRegister, &DefaultUnRegister};
// Shared by all fonts. Load registers through it and UnLoad unregisters through whichever link is
// set by then, so change it only while no font holds materials.
const FontMaterialLink* gLink = &kDefaultLink;

const u8* Bytes(const FILEHEADER* file) { return reinterpret_cast<const u8*>(file); }

// The offset is followed unchecked, so the file must have passed Validate.
const sSHAPE_DESCRIPTOR& Shape(const FILEHEADER* file) {
    return *reinterpret_cast<const sSHAPE_DESCRIPTOR*>(Bytes(file) + file->shape);
}

// Clamps before narrowing, since converting an out-of-range float to u8 is undefined. Fractions
// are dropped: 255 x 0.75 = 191.25 becomes 191.
u8 Channel(f32 value) {
    if (value <= 0.0f) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<u8>(value);
}

// wf x F + ws x S, channel by channel, in single precision.
ARGB Mix(ARGB f, f32 wf, ARGB s, f32 ws) {
    return ARGB{Channel(f.a * wf + s.a * ws), Channel(f.r * wf + s.r * ws), Channel(f.g * wf + s.g * ws),
                Channel(f.b * wf + s.b * ws)};
}

// Fixed point in which 4096 spans the whole image, moved back by half a texel. With size 128 a
// texel is 32 units: texel 9 gives (36864 - 2048) / 128 = 272, which is 8.5 texels, and texel 0
// gives -16.
s16 TexCoord(s32 texel, s16 size) { return static_cast<s16>((texel * 4096 - 2048) / size); }

// Returns false so that each check in Validate can report and fail in one statement.
bool Refuse(const char* name, const char* reason) {
    PlatformTrace("FONT::Load() WARNING - %s is not a usable font file: %s\n", name, reason);
    return false;
}

}  // namespace

// Binary search over records sorted by ascending code, each starting with its code as two
// big-endian bytes. An unsorted table makes existing characters look absent. Returns null when the
// code is not there.
const CHARACTER* textbsearch(u32 code, const u8* table, u32 count, u32 recordSize) {
    if (table == nullptr) {
        return nullptr;
    }
    u32 base = 0;
    while (count != 0) {
        const u32 middle = base + count / 2;
        // The 64-bit product keeps the offset from wrapping at 32 bits.
        const u32 found = Zeph::Endian::big_get(table + u64{middle} * recordSize, 2);
        if (found == code) {
            return reinterpret_cast<const CHARACTER*>(table + u64{middle} * recordSize);
        }
        if (code > found) {
            base = middle + 1;
            // The probed record is excluded from the upper half. Of 4 records the probe is number
            // 2 and (4 - 1) / 2 = 1 remains above it; of 5 the probe is again number 2 and 2
            // remain.
            count = (count - 1) / 2;
        } else {
            count /= 2;
        }
    }
    return nullptr;
}

// Gives the pen adjustment, in unscaled pixels, for a glyph that follows previousCode; 0 when the
// font, the glyph or the pair has none. The glyph's numkern serves as a quick exit for both record
// sizes.
s32 FONT_getkern(const FILEHEADER* file, const CHARACTER* glyph, s32 previousCode) {
    if (file == nullptr || glyph == nullptr || glyph->numkern == 0 || file->kerntbl == 0) {
        return 0;
    }
    const u8* table = Bytes(file) + file->kerntbl;
    // The pairs follow a four-byte count.
    const auto* pairs = reinterpret_cast<const FONTKERN*>(table + 4);
    // Records of 16 bytes name their own run of pairs, so only the previous code has to match.
    // With kernindex 10 and numkern 3, pairs 10 to 12 are searched.
    if (file->GetRecordSize() == 16) {
        for (u32 i = glyph->kernindex, end = i + glyph->numkern; i < end; ++i) {
            if (pairs[i].previouscode == static_cast<u32>(previousCode)) {
                return pairs[i].kernvalue;
            }
        }
        return 0;
    }
    // Other records carry no usable index, so the whole table is scanned for both codes. Only the
    // low byte of the glyph's code is compared.
    const u32 count = Zeph::Endian::big_get(table, 4);
    for (u32 i = 0; i < count; ++i) {
        if (pairs[i].previouscode == static_cast<u32>(previousCode) && pairs[i].code == (glyph->GetCode() & 0xFF)) {
            return pairs[i].kernvalue;
        }
    }
    return 0;
}

// Null restores the engine's own material manager.
void FONT::SetMaterialLink(const FontMaterialLink* link) { gLink = link != nullptr ? link : &kDefaultLink; }

// Shorthand for one layer with a white foreground and a fully transparent special colour. Passing
// the address of the parameter is fine, as the layers are copied before the call returns.
bool FONT::Load(const char* name, char* data, s32 id, const char* groupName, u16 layer, u32 size) {
    const ARGB white{255, 255, 255, 255};
    const ARGB clear{0, 255, 255, 255};
    return Load(name, data, id, groupName, white, clear, 1, &layer, false, size);
}

bool FONT::Load(const char* name, char* data, s32 id, const char* groupName, ARGB foreground, ARGB special,
                u16 layerCount, const u16* layers, bool halfAlpha, u32 size) {
    // A refused name returns before UnLoad, so a font loaded earlier stays as it was.
    if (name == nullptr || std::strlen(name) > kMaxName) {
        return false;
    }
    // Loading again without unloading would leave the first texture and materials registered.
    UnLoad();
    std::memcpy(mName, name, std::strlen(name) + 1);
    loaded = false;
    miFontId = id;
    // Layers beyond kMaxLayersIn are dropped, and a null list counts as no layers, which also
    // makes the copy below an empty one.
    muNumlayersIn = layers != nullptr ? std::min<u16>(layerCount, kMaxLayersIn) : 0;
    mForegroundCol = foreground;
    mSpecialCol = special;
    m_bHalfAlpha = halfAlpha;
    // Only the pointer is kept; the name is handed to the material link during loading.
    mpGroupName = groupName;
    std::copy(layers, layers + muNumlayersIn, mLayersIn);
    // This name selects the built-in font, and the caller's data and size are ignored.
    if (std::strcmp(name, "ConsoleFont") == 0) {
        // The built-in font is constant data: the texture registry takes a copy of its image.
        return Load(const_cast<u8*>(ConsoleFont.data()), kConsoleFontBytes);
    }
    if (data == nullptr) {
        PlatformTrace("FONT::Load() WARNING - no data for font %s\n", name);
        return false;
    }
    return Load(data, size);
}

// Checks each offset, count and rectangle that loading, lookup and kerning rely on. Each offset is
// compared with the size before it is subtracted from it, so the unsigned differences cannot wrap,
// and products are taken in 64 bits. The built-in font, for example, has 191 records of 12 bytes
// at 128, ending at 2420, before its image at 2480.
bool FONT::Validate(const u8* file, u32 size) const {
    if (size < sizeof(FILEHEADER)) {
        return Refuse(mName, "shorter than its header");
    }
    const auto& header = *reinterpret_cast<const FILEHEADER*>(file);
    const u32 recordSize = header.GetRecordSize();
    const u32 count = header.num;
    if (header.chartbl > size || u64{count} * recordSize > size - header.chartbl) {
        return Refuse(mName, "character table outside the file");
    }
    u32 kernCount = 0;
    // Offset 0 means the font has no kerning table.
    if (header.kerntbl != 0) {
        if (header.kerntbl > size || size - header.kerntbl < 4) {
            return Refuse(mName, "kerning table outside the file");
        }
        kernCount = Zeph::Endian::big_get(file + header.kerntbl, 4);
        if (u64{kernCount} * sizeof(FONTKERN) > size - header.kerntbl - 4) {
            return Refuse(mName, "kerning pairs outside the file");
        }
    }
    if (header.shape > size || size - header.shape < sizeof(sSHAPE_DESCRIPTOR)) {
        return Refuse(mName, "glyph image outside the file");
    }
    const auto& shape = *reinterpret_cast<const sSHAPE_DESCRIPTOR*>(file + header.shape);
    const u32 bits = shape.Tag.GetBitsPerPixel();
    const u32 width = shape.Width;
    const u32 height = shape.Height;
    // The upper limit comes from twidth and theight, which hold these sizes as s16.
    if (shape.Tag.GetCategory() != 1 || bits == 0 || width == 0 || height == 0 || width > 0x7FFF || height > 0x7FFF) {
        return Refuse(mName, "glyph image of no usable format or size");
    }
    if (TiledImageBytes(bits, width, height) > size - header.shape - sizeof(sSHAPE_DESCRIPTOR)) {
        return Refuse(mName, "glyph image texels outside the file");
    }
    if (const s32 link = shape.Tag.GetLink(); link != 0) {
        // The link is a signed distance from the image descriptor, so the palette may also lie
        // before the image; hence the signed sum and the test for a negative result.
        const s64 at = s64{header.shape} + link;
        if (at < 0 || at > s64{size} - static_cast<s64>(sizeof(sSHAPE_CLUT_DESCRIPTOR))) {
            return Refuse(mName, "palette outside the file");
        }
        const auto& palette = *reinterpret_cast<const sSHAPE_CLUT_DESCRIPTOR*>(file + at);
        const u64 entryBytes = palette.Tag.GetPSM() == 6 ? 4 : 2;
        if (palette.Tag.GetCategory() != 2 ||
            u64{palette.Width} * palette.Height * entryBytes > size - static_cast<u64>(at) - sizeof(sSHAPE_CLUT_DESCRIPTOR)) {
            return Refuse(mName, "palette entries outside the file");
        }
    }
    for (u32 i = 0; i < count; ++i) {
        const auto& glyph = *reinterpret_cast<const CHARACTER*>(file + header.chartbl + i * recordSize);
        // Widened before adding, so that the sum of the two fields cannot wrap in a narrower type.
        if (u32{glyph.u} + glyph.width > width || u32{glyph.v} + glyph.height > height) {
            return Refuse(mName, "glyph rectangle outside the image");
        }
        // The index is checked only for 16-byte records, the one layout FONT_getkern reads it
        // from; for others a table just has to exist.
        if (glyph.numkern != 0 &&
            (header.kerntbl == 0 || (recordSize == 16 && u32{glyph.kernindex} + glyph.numkern > kernCount))) {
            return Refuse(mName, "kerning range outside the kerning table");
        }
    }
    return true;
}

// Takes over a file already in memory, without copying it. While a font is loaded the call is
// refused and that font is kept; a null or invalid file clears pFontFile, which turns measuring
// and drawing into no-ops.
bool FONT::Load(void* file, u32 size) {
    if (file == nullptr || loaded) {
        if (file == nullptr) {
            pFontFile = nullptr;
        }
        PlatformTrace("FONT::Load() WARNING - failed to load resource!\n");
        return false;
    }
    if (!Validate(static_cast<const u8*>(file), size)) {
        pFontFile = nullptr;
        return false;
    }
    // Set before the palette is generated, because genpalette reads the file's flags through it.
    pFontFile = static_cast<const FILEHEADER*>(file);
    mFileSize = size;
    // The line height: the built-in font's ascent 12 and descent 4 give 16.
    font_height = static_cast<u32>(s32{pFontFile->ascent} + s32{pFontFile->descent});
    mFontCharStructSize = static_cast<s32>(pFontFile->GetRecordSize());

    u8* base = static_cast<u8*>(file);
    const sSHAPE_DESCRIPTOR& shape = Shape(pFontFile);
    u8* palette = nullptr;
    u32 palettePsm = kGeneratedPalettePsm;
    if (const s32 link = shape.Tag.GetLink(); link != 0) {
        u8* element = base + pFontFile->shape + link;
        palette = element + sizeof(sSHAPE_CLUT_DESCRIPTOR);
        palettePsm = reinterpret_cast<const sSHAPE_TAG*>(element)->GetPSM();
    } else {
        genpalette(mForegroundCol, mSpecialCol);
        palette = mPaletteEntries;
    }
    twidth = static_cast<s16>(u32{shape.Width});
    theight = static_cast<s16>(u32{shape.Height});
    u8* texels = base + pFontFile->shape + sizeof(sSHAPE_DESCRIPTOR);
    const u64 texelBytes = size - pFontFile->shape - sizeof(sSHAPE_DESCRIPTOR);
    // The GPU reads only console memory: an image or palette outside it is copied by the registry.
    const bool inPlace = Platform::IsConsoleMemory(file, size) && Platform::IsConsoleMemory(palette, 32);
    fonttexture_id = EngineTextureManager::Register_Texture(mName, shape.Width, shape.Height, texels, palette,
                                                            shape.Tag.GetPSM(), palettePsm,
                                                            inPlace ? kTextureFlags : TEXFLAG_TILED, 1, texelBytes);
    EngineTextureManager::Reset_Cluts(fonttexture_id, true);

    numLayers = 0;
    for (u32 i = 0; i < muNumlayersIn && i < kMaxLayers; ++i) {
        s16* slot = &fontmaterial[i][0];
        const u32 callerWord = Platform::IsConsoleMemory(slot) ? Platform::ToConsoleAddress(slot) : 0;
        *slot = gLink->Register(fonttexture_id, mpGroupName, static_cast<s16>(mLayersIn[i]), callerWord);
        // Settings are applied only if the handle resolves to a material. With depth writes off,
        // the clear parts of a glyph's quad leave no depth that would hide what is drawn behind
        // them later.
        if (EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(*slot)) {
            material->texture_list[0].set_pal_index(0);
            material->rstate.set_alpha_mode(2);
            material->rstate.set_frame_mask(alphamode_framemask_default[2]);
            material->rstate.set_zwrite_enable(0);
        }
        // Counts slots tried, including any whose registration failed; UnLoad tests each handle
        // before releasing it.
        ++numLayers;
    }
    fontlayer_id = 0;
    currpalette_id = 0;
    // Drawing uses this single material, the first layer's, whatever the number of layers.
    fontmaterial_id = fontmaterial[0][0];
    loaded = true;
    return true;
}

// Releases in the reverse order of Load: first the materials, then the texture they were
// registered with. The handles are reset and loaded is cleared, so a second call does nothing.
void FONT::UnLoad() {
    if (!loaded) {
        return;
    }
    for (u32 k = 0; k < numLayers; ++k) {
        if (fontmaterial[k][0] != EngineMaterialManager::INVALID_MATERIAL_HANDLE) {
            gLink->UnRegister(fontmaterial[k][0]);
            fontmaterial[k][0] = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
        }
    }
    numLayers = 0;
    if (fonttexture_id != EngineTextureManager::INVALID_TEXTURE_HANDLE) {
        EngineTextureManager::UnRegister_Texture(fonttexture_id);
        fonttexture_id = EngineTextureManager::INVALID_TEXTURE_HANDLE;
    }
    loaded = false;
}

// Needs pFontFile and the record size set by Load; both text methods test the pointer before
// coming here.
const CHARACTER* FONT::Find(u32 code) const {
    return textbsearch(code, Bytes(pFontFile) + pFontFile->chartbl, pFontFile->num,
                       static_cast<u32>(mFontCharStructSize));
}

s32 FONT::SpaceWidth() const {
    const CHARACTER* space = Find(kSpaceLookup);
    return space != nullptr ? space->GetAdvance(static_cast<u32>(mFontCharStructSize)) : 0;
}

// Measures from a pen at 0,0, in unscaled pixels, using advances rather than the drawn widths.
// "AB" in the built-in font gives x 0, y 0, width 16 and height 16. Without a font or text the
// outputs are left untouched, and each output pointer may be null. Control bytes, newline
// included, neither move the pen nor add a line.
void FONT::gettextrect(const char* text, s32* x, s32* y, s32* width, s32* height, s32 maxChars) const {
    if (pFontFile == nullptr || text == nullptr) {
        return;
    }
    // Starts inside out, so the first measured character replaces all four limits and an untouched
    // box can be recognised after the loop.
    s32 minX = 100000, minY = 100000, maxX = -100000, maxY = -100000;
    s32 pen = 0;
    s32 count = 0;
    s32 previous = 0;
    const s32 spaceWidth = SpaceWidth();
    const s32 lineHeight = static_cast<s32>(font_height);
    for (const char* p = text; *p != '\0'; ++p) {
        ++count;
        // A negative maxChars means no limit. Each byte counts, blanks and control bytes too.
        if (maxChars >= 0 && count > maxChars) {
            break;
        }
        // Through u8, as codes from 128 up would turn negative where char is signed.
        const u32 code = static_cast<u8>(*p);
        if (code > 32) {
            if (const CHARACTER* glyph = Find(code)) {
                if (m_Kern) {
                    pen += FONT_getkern(pFontFile, glyph, previous);
                }
                const s32 advance = glyph->GetAdvance(static_cast<u32>(mFontCharStructSize));
                minX = std::min(minX, pen);
                minY = std::min(minY, 0);
                maxX = std::max(maxX, pen + advance);
                maxY = std::max(maxY, lineHeight);
                pen += advance;
            }
        } else if (code == 32) {
            minX = std::min(minX, pen + spaceWidth);
            minY = std::min(minY, 0);
            maxX = std::max(maxX, pen + 2 * spaceWidth);
            maxY = std::max(maxY, lineHeight);
            pen += spaceWidth;
        }
        previous = static_cast<s32>(code);
    }
    // Nothing measured (an empty string, only control bytes, or maxChars 0) covers nothing.
    if (minX > maxX) {
        minX = minY = maxX = maxY = 0;
    }
    if (x != nullptr) *x = minX;
    if (y != nullptr) *y = minY;
    if (width != nullptr) *width = maxX - minX;
    if (height != nullptr) *height = maxY - minY;
}

// Draws flat and without a clip rectangle, so the result is always 0.
u32 FONT::drawcolouredtext(s32 x, s32 y, u32 colour, const char* text, f32 xScale, f32 yScale, s32 maxChars) {
    return _drawtext(x, y, colour, nullptr, text, nullptr, xScale, yScale, maxChars);
}

// Builds one primitive with a four-vertex strip per visible glyph and submits it once. Returns the
// clip sides that any glyph touched or crossed, including glyphs left out entirely; without a clip
// rectangle that is 0. A null matrix selects flat 2D drawing, otherwise the matrix goes along with
// the primitive.
u32 FONT::_drawtext(s32 x, s32 y, u32 colour, const SRECT* clip, const char* text, u64* matrix, f32 xScale, f32 yScale,
                    s32 maxChars) {
    if (pFontFile == nullptr || text == nullptr) {
        return 0;
    }
    const f32 x0 = static_cast<f32>(x);
    f32 px = x0;
    f32 py = static_cast<f32>(y);
    const f32 z = matrix != nullptr ? 0.0f : -1.0f;
    u32 clipFlags = 0;
    u32 glyphs = 0;
    f32 cx1 = 0.0f, cy1 = 0.0f, cx2 = 0.0f, cy2 = 0.0f;
    if (clip != nullptr) {
        // The rectangle's corners may come in either order.
        cx1 = std::min(clip->x1, clip->x2);
        cx2 = std::max(clip->x1, clip->x2);
        cy1 = std::min(clip->y1, clip->y2);
        cy2 = std::max(clip->y1, clip->y2);
    }
    // Left and top edges belong to the rectangle, right and bottom edges do not: with cx2 = 100, x
    // = 99 is inside and x = 100 sets the right flag.
    const auto outcode = [&](f32 gx, f32 gy) {
        return (gx < cx1 ? FONT_CLIP_LEFT : 0u) | (gx >= cx2 ? FONT_CLIP_RIGHT : 0u) | (gy < cy1 ? FONT_CLIP_TOP : 0u) |
               (gy >= cy2 ? FONT_CLIP_BOTTOM : 0u);
    };

    PRIMITIVE_BUILDER builder;
    builder.Begin(PRIM_FORMAT_POS32 | PRIM_FORMAT_UV16, 0, PBT_DYNAMIC);
    const f32 spaceWidth = xScale * static_cast<f32>(SpaceWidth());
    const u32 recordSize = static_cast<u32>(mFontCharStructSize);
    s32 count = 0;
    s32 previous = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        ++count;
        if (maxChars >= 0 && count > maxChars) {
            break;
        }
        const u32 code = static_cast<u8>(*p);
        // A newline returns to the starting x and moves down one scaled line height.
        if (code == 10) {
            px = x0;
            py += static_cast<f32>(font_height) * yScale;
        } else if (code == 32 || code == 64) {
            px += spaceWidth;
        } else if (const CHARACTER* glyph = Find(code)) {
            if (m_Kern) {
                px += static_cast<f32>(FONT_getkern(pFontFile, glyph, previous)) * xScale;
            }
            f32 gx1 = px + static_cast<f32>(s32{glyph->xoffset}) * xScale;
            f32 gy1 = py + static_cast<f32>(s32{glyph->yoffset}) * yScale;
            f32 gx2 = gx1 + static_cast<f32>(u32{glyph->width}) * xScale;
            f32 gy2 = gy1 + static_cast<f32>(u32{glyph->height}) * yScale;
            s32 tu1 = glyph->u;
            s32 tv1 = glyph->v;
            // Together with the half texel TexCoord takes off, the range ends at the centre of the
            // column after the glyph, and the row likewise. Glyph images therefore need a clear
            // column and row after them, or a neighbour shows at the edge.
            s32 tu2 = s32{glyph->u} + glyph->width + 1;
            s32 tv2 = s32{glyph->v} + glyph->height + 1;
            if (gx1 > gx2) {
                std::swap(gx1, gx2);
                std::swap(gy1, gy2);
                std::swap(tu1, tu2);
                std::swap(tv1, tv2);
            }
            bool drawn = true;
            if (clip != nullptr) {
                const u32 first = outcode(gx1, gy1);
                const u32 second = outcode(gx2, gy2);
                const u32 both = first | second;
                // Both corners lie beyond the same side, so nothing of the glyph is visible. The
                // pen still advances below, which keeps the following glyphs in place.
                if ((first & second) != 0) {
                    drawn = false;
                } else {
                    if ((both & FONT_CLIP_LEFT) != 0) {
                        // The texture edge moves along with the trimmed screen edge, so the rest
                        // of the glyph keeps its place. At scale 1, a glyph at x = 95 cut at 98
                        // starts three texels further in.
                        tu1 += static_cast<s32>(cx1 - gx1);
                        gx1 = cx1;
                    }
                    if ((both & FONT_CLIP_RIGHT) != 0) {
                        tu2 -= static_cast<s32>(gx2 - cx2);
                        gx2 = cx2;
                    }
                    if ((both & FONT_CLIP_TOP) != 0) {
                        tv1 += static_cast<s32>(cy1 - gy1);
                        gy1 = cy1;
                    }
                    if ((both & FONT_CLIP_BOTTOM) != 0) {
                        tv2 -= static_cast<s32>(gy2 - cy2);
                        gy2 = cy2;
                    }
                }
                clipFlags |= both;
            }
            if (drawn) {
                PRIM_VERTEX v[4] = {};
                // Strip order is top left, top right, bottom left, bottom right; the arrays below
                // follow the same order.
                const f32 xs[4] = {gx1, gx2 + 0.5f, gx1, gx2 + 0.5f};
                const f32 ys[4] = {gy1, gy1, gy2 + 0.5f, gy2 + 0.5f};
                const s32 us[4] = {tu1, tu2, tu1, tu2};
                const s32 vs[4] = {tv1, tv1, tv2, tv2};
                for (u32 i = 0; i < 4; ++i) {
                    v[i].pos.xyz32[0] = xs[i];
                    v[i].pos.xyz32[1] = ys[i];
                    v[i].pos.xyz32[2] = z;
                    v[i].Set_UV_16(TexCoord(us[i], twidth), TexCoord(vs[i], theight), 0);
                }
                builder.AddStrip(4, v);
                ++glyphs;
            }
            px += static_cast<f32>(glyph->GetAdvance(recordSize)) * xScale;
        }
        previous = static_cast<s32>(code);
    }
    const u32* prim = builder.End();
    // Text of blanks only, or clipped away whole, submits nothing but still reports its clip
    // flags.
    if (glyphs == 0 || prim == nullptr) {
        return clipFlags;
    }
    if (matrix == nullptr) {
        Scene::AddFlat2DPrimitive(fontmaterial_id, prim, colour, kFlatFlags);
    } else {
        Scene::PrimitiveParameters params;
        params.matref1 = matrix;
        params.flags = kMatrixFlags;
        params.prim = prim;
        params.next = nullptr;
        params.rgba = colour;
        Scene::AddPrimitive(fontmaterial_id, params);
    }
    return clipFlags;
}

// The file's flags pick the ramp, and shadow wins if both flags are set. The plain ramp ignores
// the special colour and fades to the foreground with alpha 0, so edges lose opacity without
// shifting towards another colour.
void FONT::genpalette(ARGB foreground, ARGB special) {
    const u32 flags = pFontFile != nullptr ? u32{pFontFile->flags} : 0;
    if ((flags & FILEHEADER::kShadowPalette) != 0) {
        SetFontPaletteShadow(foreground, special);
    } else if ((flags & FILEHEADER::kOutlinePalette) != 0) {
        SetFontPaletteOutline(foreground, special);
    } else {
        ARGB clear = foreground;
        clear.a = 0;
        SetFontPaletteNormal(foreground, clear);
    }
}

// A straight ramp: index 0 is the second colour, index 15 the foreground.
void FONT::SetFontPaletteNormal(ARGB foreground, ARGB second) {
    for (u32 i = 0; i < 16; ++i) {
        const f32 weight = static_cast<f32>(i) / 15.0f;
        Palette[0][i] = Mix(foreground, weight, second, 1.0f - weight);
    }
    ConvertPalette();
}

// The index selects a role rather than a level: 1 to 4 fade out the second colour, 5 to 9 bring up
// the foreground, 10 to 13 blend from the foreground towards the second colour, and 0, 14 and 15
// are clear. Mixing with none at weight 0 scales the colour channels along with alpha.
void FONT::SetFontPaletteShadow(ARGB foreground, ARGB second) {
    ARGB* entry = Palette[0];
    const ARGB none{0, 0, 0, 0};
    entry[0] = none;
    entry[1] = second;
    entry[2] = Mix(second, 0.75f, none, 0.0f);
    entry[3] = Mix(second, 0.5f, none, 0.0f);
    entry[4] = Mix(second, 0.25f, none, 0.0f);
    entry[5] = Mix(foreground, 0.2f, none, 0.0f);
    entry[6] = Mix(foreground, 0.4f, none, 0.0f);
    entry[7] = Mix(foreground, 0.6f, none, 0.0f);
    entry[8] = Mix(foreground, 0.8f, none, 0.0f);
    entry[9] = foreground;
    entry[10] = Mix(foreground, 0.8f, second, 0.2f);
    entry[11] = Mix(foreground, 0.6f, second, 0.4f);
    entry[12] = Mix(foreground, 1.0f - 0.6f, second, 0.6f);
    entry[13] = Mix(foreground, 1.0f - 0.8f, second, 0.8f);
    entry[14] = none;
    entry[15] = none;
    ConvertPalette();
}

// The lower half raises the second colour from clear in eighths, the upper half turns it into the
// foreground in sevenths. Index 7 is at 7/8 and index 8 is the full second colour, so the two
// halves join without repeating a step.
void FONT::SetFontPaletteOutline(ARGB foreground, ARGB second) {
    const ARGB none{0, 0, 0, 0};
    for (u32 i = 0; i < 8; ++i) {
        Palette[0][i] = Mix(second, static_cast<f32>(i) * 0.125f, none, 0.0f);
        const f32 weight = static_cast<f32>(i) / 7.0f;
        Palette[0][8 + i] = Mix(foreground, weight, second, 1.0f - weight);
    }
    ConvertPalette();
}

// Format 5 (RGB5A3): opaque entries as 1RRRRRGGGGGBBBBB, the others as 0AAARRRRGGGGBBBB.
void FONT::ConvertPalette() {
    for (u32 i = 0; i < 16; ++i) {
        const ARGB& c = Palette[0][i];
        // Three bits of alpha remain, so 224 and above count as opaque and gain the finer colour
        // steps. Opaque 255, 128, 0 becomes 0xFE00; white with alpha 128 becomes 0x4FFF.
        const u32 alpha = c.a >> 5;
        const u32 value = alpha == 7 ? 0x8000u | (u32{c.r} >> 3) << 10 | (u32{c.g} >> 3) << 5 | (u32{c.b} >> 3)
                                     : alpha << 12 | (u32{c.r} >> 4) << 8 | (u32{c.g} >> 4) << 4 | (u32{c.b} >> 4);
        // Written big-endian, the byte order the console's palettes use.
        Zeph::Endian::big_put(mPaletteEntries + i * 2, value, 2);
    }
}
