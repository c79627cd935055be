/*
 * Draws strings of 16-bit characters from a bitmap font file that stays in the caller's memory.
 * Load checks the file, registers its glyph image as a texture with a material and derives the box
 * used for inline images. Measuring and drawing both go line by line: the line breaker finds where
 * a line ends, then a walk advances through it with kerning and backslash escapes. Drawing walks
 * the string twice, first for the font's own characters, then for custom glyphs. An escape's width
 * is worked out in both Advance and ConstructPrimitives, so the two must change together.
 */
#include "cTarnFont.h"

#include <cfloat>
#include <cstdio>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/Primitive.h"
#include "NGC/Scene.h"
#include "NGC/Shape.h"
#include "NGC/Texture.h"
#include "ScreenColour.h"
#include "cCustomGlyphSet.h"
#include "platform/console_memory.h"

namespace Morwel::RFW {

// Read when a font's material is registered, so a new value reaches only fonts loaded after the
// change.
const char* FONT_LAYER_GROUP = LayerManager::GROUP_DEFAULT_FE;
// Copied into each vertex as its quad is built, so a change takes effect with the next text drawn.
f32 FONT_RENDER_DEPTH = 0.0f;
// Running total of text quads and custom glyphs over all fonts; nothing here sets it back to zero.
u64 cTarnFont::msQuadsDrawn = 0;

namespace {

// The file header with the line height after it.
struct FontHeader {
    FILEHEADER file;
    Zeph::Endian::BigU32 reserved;
    Zeph::Endian::BigS32 lineHeight;  // only the low half is the line height
};
static_assert(sizeof(FontHeader) == cTarnFont::kHeaderBytes && offsetof(FontHeader, lineHeight) == 36);

constexpr char16_t kSpace = u' ';
constexpr char16_t kNoBreakSpace = 160;
constexpr char16_t kEscape = u'\\';

constexpr u32 kShapeTagBytes = 16;
constexpr u32 kShapeMarked = 0x20000000;
// The palette is rewritten as 16 entries of two bytes, so ReadShape asks for 32 bytes after the
// palette's own 16-byte tag.
constexpr u32 kRampEntries = 16;
constexpr u32 kRampPaletteFormat = 3;
constexpr u32 kFreshTextureFlags = 0xC0000;
constexpr u32 kMarkedTextureFlags = 0x2040000;
constexpr u32 kFontVertexFormat = 0x12;
// Added to the vertex format for gradient text only; other text takes one colour for the whole
// primitive.
constexpr u32 kVertexColours = 0x8;
constexpr u32 kFontPrimitiveFlags = PRIMFLAG_NOCULL;

// The glyph image's tag: type and palette link, size, and the word that carries the mark.
struct ShapeTag {
    sSHAPE_TAG tag;
    Zeph::Endian::BigU16 width;
    Zeph::Endian::BigU16 height;
    Zeph::Endian::BigU32 centre;
    Zeph::Endian::BigU32 flags;
};
static_assert(sizeof(ShapeTag) == kShapeTagBytes && offsetof(ShapeTag, flags) == 12);

// Where the image's parts lie in the file, all checked against its size.
struct ShapeParts {
    u32 pixels = 0;
    u32 pixelBytes = 0;
    s64 palette = -1;  // the palette block, -1 without one
    u16 width = 0;
    u16 height = 0;
    u32 flags = 0;
    u32 psm = 0;
};

// Fills parts from the tag at offset shape and returns false when the image or its palette would
// run past the file. On false, parts may be half filled.
bool ReadShape(const char* file, u32 size, u32 shape, ShapeParts& parts) {
    ShapeTag tag;
    if (!Zeph::Endian::Read(file, size, shape, tag)) {
        return false;
    }
    parts.width = tag.width;
    parts.height = tag.height;
    parts.flags = tag.flags;
    parts.psm = tag.tag.GetPSM();
    // Worked out in 64 bits, since two 16-bit sizes times the pixel depth can pass 32 bits. A 64
    // by 32 image at 4 bits per pixel gives 8192 bits, so 1024 bytes.
    const u64 bits = u64{tag.tag.GetBitsPerPixel()} * parts.width * parts.height;
    parts.pixels = shape + kShapeTagBytes;
    // The subtraction can't wrap: the tag was read whole, so pixels is at most size. Refusing a
    // zero width or height also keeps the divisions by twidth and theight in BuildQuad valid.
    if (parts.width == 0 || parts.height == 0 || bits == 0 || bits / 8 > size - u64{parts.pixels}) {
        return false;
    }
    parts.pixelBytes = static_cast<u32>(bits / 8);
    // The link is a signed distance from the image's tag to the palette's tag, so the palette may
    // lie before the image; zero means there is none. The sum is taken in 64 bits so that a
    // negative result shows.
    if (const s32 link = tag.tag.GetLink(); link != 0) {
        const s64 palette = s64{shape} + link;
        if (palette < 0 || palette + kShapeTagBytes + 2 * kRampEntries > s64{size}) {
            return false;
        }
        parts.palette = palette;
    }
    return true;
}

}  // namespace

// Keeps the pointer and doesn't copy the data, so the memory must stay valid and writable until
// UnLoad. Everything is checked before the old font is dropped: a refused file leaves the current
// one loaded and working.
bool cTarnFont::Load(const char* name, char* data, s32, const char*, u32 size) {
    if (name == nullptr || data == nullptr || std::strlen(name) > kMaxName) {
        return false;
    }
    FontHeader header;
    const bool read = Zeph::Endian::Read(data, size, 0, header);
    const u32 recordSize = read ? header.file.GetRecordSize() : 12;
    ShapeParts shape;
    // The order matters: chartbl is compared with size first, so the later subtraction can't wrap.
    // The product is 64-bit, so a huge character count can't slip past the check. The kerning
    // table isn't checked here; Kern checks its own reads.
    if (!read || header.file.chartbl > size || u64{header.file.num} * recordSize > size - header.file.chartbl ||
        header.file.shape >= size || !ReadShape(data, size, header.file.shape, shape)) {
        PlatformTrace("cTarnFont::Load() WARNING - %s is not a usable font file\n", name);
        return false;
    }
    // Must come before the new fields are set, because it releases the texture and material
    // through the old handles and clears the file pointer.
    UnLoad();
    std::memcpy(mName, name, std::strlen(name) + 1);
    m_pFontFile = data;
    m_FileSize = size;
    mFontCharStructSize = static_cast<s32>(recordSize);
    mNumCharacters = header.file.num;
    mCharTable = header.file.chartbl;
    mKernTable = header.file.kerntbl;
    mShape = header.file.shape;
    twidth = static_cast<s16>(shape.width);
    theight = static_cast<s16>(shape.height);
    // Needs the name, file pointer, size and shape offset set above. Load still succeeds when no
    // texture can be made, so such a font can be measured.
    LoadTexture();
    m_Height = static_cast<s16>(header.lineHeight & 0xFFFF);
    m_Ascent = header.file.ascent;
    // Runs after m_Ascent is set, as the box is sized from it. A font with neither 'O' nor 'M'
    // keeps the MaxCharacter it had.
    if (const CHARACTER* box = BoxRecord()) {
        BuildMaxCharacter(*box);
    }
    return true;
}

// Registers the glyph image and gives it a transparent material that neither tests nor writes
// depth. Both handles start out invalid, so each early return leaves a state that UnLoad can
// handle.
void cTarnFont::LoadTexture() {
    fonttexture_id = EngineTextureManager::INVALID_TEXTURE_HANDLE;
    fontmaterial_id = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    ShapeParts shape;
    // The result needs no test: Load has just accepted the same tag at the same offset.
    ReadShape(m_pFontFile, m_FileSize, mShape, shape);
    // The graphics processor reads the texels where they lie: only a file in console memory can be drawn.
    if (!EngineTextureManager::init || !Platform::IsConsoleMemory(m_pFontFile, m_FileSize)) {
        return;
    }
    u8* file = reinterpret_cast<u8*>(m_pFontFile);
    u8* palette = nullptr;
    u32 paletteFormat = shape.psm;
    if (shape.palette >= 0) {
        palette = file + shape.palette + kShapeTagBytes;
        for (u32 i = 0; i < kRampEntries; ++i) {
            // Overwrites the file's palette with an even ramp, stored big-endian: the high byte
            // climbs by 17 per entry and the low byte stays 255. Entry 0 is 0x00FF, entry 1 is
            // 0x11FF and entry 15 is 0xFFFF. Writing it again on a later load gives the same
            // bytes.
            Zeph::Endian::big_put(palette + 2 * i, (17 * i) * 256 + 255, 2);
        }
        paletteFormat = kRampPaletteFormat;
    }
    // The ten extra characters are the underscore, eight hex digits and the closing zero, so the
    // longest name Load accepts still fits. The address keeps apart two copies of a font loaded
    // under one name.
    char textureName[kMaxName + 10];
    std::snprintf(textureName, sizeof(textureName), "%s_%.8x", mName, Platform::ToConsoleAddress(m_pFontFile));
    // The first registration turns the texels into the tiled layout; the mark tells a later load of the
    // same file that they are tiled already, so it is written only when they were tiled where they lie
    // (an image whose tiles take more than its texels goes to memory of its own, leaving them linear).
    const bool marked = (shape.flags & kShapeMarked) != 0;
    fonttexture_id =
        EngineTextureManager::Register_Texture(textureName, shape.width, shape.height, file + shape.pixels, palette,
                                               shape.psm, paletteFormat, marked ? kMarkedTextureFlags : kFreshTextureFlags,
                                               1, shape.pixelBytes);
    const EngineTexture* texture = EngineTextureManager::TextureGetFromId(fonttexture_id);
    if (!marked && texture != nullptr && texture->GetMemoryAddress() == file + shape.pixels) {
        // Offset 12 is the flags word of ShapeTag; the other flags are written back unchanged.
        Zeph::Endian::big_put(file + mShape + 12, shape.flags | kShapeMarked, 4);
    }
    // Zero also counts as a failed registration and is turned into the invalid handle, so the rest
    // of the class has one value to test.
    if (fonttexture_id == 0) {
        fonttexture_id = EngineTextureManager::INVALID_TEXTURE_HANDLE;
        return;
    }
    fontmaterial_id = LayerManager::_Register_Material(fonttexture_id, FONT_LAYER_GROUP, 0, 0, 1,
                                                       LayerManager::LT_TRANSPARENT, nullptr);
    if (EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(fontmaterial_id)) {
        material->rstate.set_alpha_mode(2);
        material->rstate.set_frame_mask(alphamode_framemask_default[2]);
        material->rstate.set_zdepthtest_enable(0);
        material->rstate.set_zwrite_enable(0);
    }
}

// Releases the material before the texture it uses, then forgets the file without freeing it. The
// null file pointer is what marks the font as unloaded, so a second call does nothing.
void cTarnFont::UnLoad() {
    if (m_pFontFile == nullptr) {
        return;
    }
    // The material is looked up first because it may already be gone from the manager while this
    // handle still names it.
    if (fontmaterial_id != EngineMaterialManager::INVALID_MATERIAL_HANDLE &&
        EngineMaterialManager::MaterialGetFromId(fontmaterial_id) != nullptr) {
        LayerManager::UnRegister_Material(fontmaterial_id);
    }
    fontmaterial_id = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    if (fonttexture_id != EngineTextureManager::INVALID_TEXTURE_HANDLE && fonttexture_id != 0) {
        EngineTextureManager::UnRegister_Texture(fonttexture_id);
    }
    fonttexture_id = EngineTextureManager::INVALID_TEXTURE_HANDLE;
    m_pFontFile = nullptr;
    m_FileSize = 0;
    mNumCharacters = 0;
}

// Returns a pointer into the font file, valid only while the file stays loaded, or null when the
// font lacks the code. There is no fallback here.
const CHARACTER* cTarnFont::FindRecord(u32 code) const {
    if (m_pFontFile == nullptr) {
        return nullptr;
    }
    return textbsearch(code, reinterpret_cast<const u8*>(m_pFontFile) + mCharTable, mNumCharacters,
                       static_cast<u32>(mFontCharStructSize));
}

// Falls back to '?' for a missing character and returns null if that is missing too. Spaces are
// looked up through FindRecord instead, so a font without a space gives it no width rather than
// that of '?'.
const CHARACTER* cTarnFont::GetUniCharacter(u32 code) const {
    const CHARACTER* record = FindRecord(code);
    return record == nullptr && code != u'?' ? FindRecord(u'?') : record;
}

// 16-byte records carry the advance in a 16-bit field that shorter records don't have; reading it
// from a 12-byte record would reach into the next one.
s32 cTarnFont::GetAdvance(const CHARACTER& record) const {
    return mFontCharStructSize == 16 ? s32{record.advancex} : s32{record.advance};
}

s32 cTarnFont::GetCharacterAdvance(u32 code) const {
    const CHARACTER* record = FindRecord(code);
    return record != nullptr ? GetAdvance(*record) : 0;
}

// Picks the character that stands for the font's capital size: 'O', or 'M' when there is no 'O'.
// Null when both are missing.
const CHARACTER* cTarnFont::BoxRecord() const {
    const CHARACTER* box = FindRecord(u'O');
    return box != nullptr ? box : FindRecord(u'M');
}

// Builds the square cell that inline custom glyphs occupy, its side being the ascent plus the box
// height. With ascent 20 and a box 16 wide, 18 high and advancing 18, the side is 38, the advance
// 38 - 16 + 18 = 40, and the cell starts 10 higher than the box. The side is stored in 8 bits, so
// it must stay below 256.
void cTarnFont::BuildMaxCharacter(const CHARACTER& box) {
    // 12-byte records end before kernindex; what follows in the file is not theirs.
    MaxCharacter = CHARACTER{};
    std::memcpy(&MaxCharacter, &box, static_cast<std::size_t>(mFontCharStructSize));
    const s32 ascent = m_Ascent;
    const s32 side = ascent + box.height;
    MaxCharacter.width = static_cast<u8>(side);
    MaxCharacter.height = static_cast<u8>(side);
    MaxCharacter.yoffset = static_cast<s8>(box.yoffset - (ascent >> 1));
    // Fonts of 12-byte records have no 16-bit advance: their box advance stands in for it.
    MaxCharacter.advancex = static_cast<s16>(side - s32{box.width} + GetAdvance(box));
}

// Makes this font line up with another, as a layer drawn over its base must. Half the difference
// in box size becomes the expansion: a box 24 wide against 20 gives m_ExpandX 2. Does nothing when
// either font lacks a box character.
void cTarnFont::CopyMetrics(const cTarnFont* other) {
    const CHARACTER* mine = BoxRecord();
    const CHARACTER* theirs = other != nullptr ? other->BoxRecord() : nullptr;
    if (mine == nullptr || theirs == nullptr) {
        return;
    }
    m_ExpandX = static_cast<s16>((s32{mine->width} - s32{theirs->width}) / 2);
    m_ExpandY = static_cast<s16>((s32{mine->height} - s32{theirs->height}) / 2);
    m_OffsetX = static_cast<s16>(s32{theirs->xoffset} - s32{mine->xoffset});
    m_OffsetY = static_cast<s16>(s32{theirs->yoffset} - s32{mine->yoffset});
    m_Height = other->m_Height;
    m_Ascent = other->m_Ascent;
    // Runs after the ascent is copied, since the cell is sized from it. The advance is overwritten
    // afterwards, so that inline glyphs take the same room in both fonts.
    BuildMaxCharacter(*mine);
    MaxCharacter.advancex = other->MaxCharacter.advancex;
}

// Returns the kerning to add before record when it follows previous, or 0 when there is no such
// pair. A previous of 0 means the start of a line, where nothing is kerned.
s32 cTarnFont::Kern(char16_t previous, const CHARACTER& record) const {
    if (!m_Kern || previous == 0) {
        return 0;
    }
    u64 first = 0;
    u64 count = 0;
    if (mFontCharStructSize == 16) {
        // 16-byte records name their own slice of the table, which starts after a 4-byte count.
        // With the table at 1000 and kernindex 5, the slice starts at 1000 + 4 + 20 = 1024.
        first = u64{mKernTable} + 4 + 4 * u64{record.kernindex};
        count = record.numkern;
    } else {
        Zeph::Endian::BigU32 entries;
        if (!Zeph::Endian::Read(m_pFontFile, m_FileSize, mKernTable, entries)) {
            return 0;
        }
        first = u64{mKernTable} + 4;
        // Shorter records have no slice, so the whole table is searched and each entry's own code
        // is compared too, with the low byte of the record's code.
        count = entries;
    }
    // Entries past the file's end are not read.
    for (u64 n = 0; n < count && first + 4 * n + sizeof(FONTKERN) <= m_FileSize; ++n) {
        FONTKERN kern;
        Zeph::Endian::Read(m_pFontFile, m_FileSize, first + 4 * n, kern);
        const bool codeMatches = mFontCharStructSize == 16 || kern.code == (record.code & 0xFFu);
        if (kern.previouscode == previous && codeMatches) {
            return kern.kernvalue;
        }
    }
    return 0;
}

// Adds the width of one character or escape to x and returns the index of the next one. On entry i
// is one past the current character, so str[i] is the character after a backslash. The string's
// end is never passed: a lone final backslash or an unclosed bracket returns the index of the
// terminator.
u32 cTarnFont::Advance(const char16_t* str, u32 i, char16_t previous, const CHARACTER* space, f32 scale, f32& x) const {
    const char16_t c = str[i - 1];
    const f32 spaceAdvance = space != nullptr ? static_cast<f32>(GetAdvance(*space)) : 0.0f;
    if (c == kSpace || c == kNoBreakSpace) {
        x += scale * spaceAdvance;
        return i;
    }
    if (c == kEscape) {
        const char16_t next = str[i];
        if (next == 0) {
            return i;
        }
        if (next == u't') {
            // A tab is a fixed three spaces wide, with no tab stops.
            x += scale * 3.0f * spaceAdvance;
        } else if (next == u'[' || next == u'<') {
            const char16_t close = next == u'[' ? u']' : u'>';
            u32 j = i + 1;
            while (str[j] != 0 && str[j] != close) {
                ++j;
            }
            // An inline glyph is as wide as the MaxCharacter cell whether or not its name is
            // known; a style tag takes no width.
            if (next == u'[') {
                x += scale * static_cast<f32>(static_cast<u16>(MaxCharacter.advancex));
            }
            return str[j] != 0 ? j + 1 : j;
        } else if (next == kEscape) {
            if (const CHARACTER* record = GetUniCharacter(kEscape)) {
                x += scale * static_cast<f32>(Kern(previous, *record) + GetAdvance(*record));
            }
        }
        // An escape not handled above, such as the line break "\n", is skipped whole and adds no
        // width.
        return i + 1;
    }
    if (const CHARACTER* record = GetUniCharacter(c)) {
        x += scale * static_cast<f32>(Kern(previous, *record) + GetAdvance(*record));
    }
    return i;
}

// Finds where the line starting at c ends and how long it is. Indices run one ahead: index is one
// past c, and the result is one past the break, so callers subtract 1. With 10-pixel characters,
// width 35 and scale 1, "ab cd" passes 36 at 'c' (x is 40) and breaks at the space: result 3,
// length 20.
void cTarnFont::CalculateNextLineBreakIndex(f32 width, const char16_t* str, char16_t c, u32 index,
                                            const CHARACTER* space, char16_t previous, f32 scale, s32,
                                            SLineBreakInfo* result) const {
    const u32 start = index;
    f32 x = 0.0f;
    u32 lastBreak = index;
    f32 lastWidth = 0.0f;
    bool found = false;
    u32 units = 0;
    while (c != 0 && !found) {
        if (c == kSpace) {
            lastBreak = index;
            // The width before the space, so a space at the break doesn't count towards right or
            // centre alignment.
            lastWidth = x;
        } else if (c == kEscape && str[index] == u'n') {
            lastWidth = x;
            // One past the character after 'n', so the next line starts behind the whole escape.
            lastBreak = index + 2;
            found = true;
            break;
        }
        const u32 next = Advance(str, index, previous, space, scale, x);
        ++units;
        previous = c;
        c = str[next];
        index = next + 1;
        // A width of 0 means no limit. One font pixel of slack is allowed: at width 100 and scale
        // 1, a line of 101 still fits.
        if (width != 0.0f && x > width + scale) {
            found = true;
        }
    }
    if (lastBreak == start) {
        // A first character wider than the line keeps the line to itself: breaking before it would
        // start the next line where this one starts.
        lastBreak = found && units == 1 ? index : index - 1;
        lastWidth = x;
    }
    // The text ended before the line was full, so the rest of the string is this line.
    if (!found) {
        lastBreak = index;
        lastWidth = x;
    }
    result->LineBreakStringIndex = lastBreak;
    result->LineLength = lastWidth;
}

// Measures text in the rectangle without drawing it and returns the index where it stopped, which
// is short of the end when the lines run out of the box. LineCount counts the steps to a new line,
// so one line gives 0. stringLength is the width of the last line walked, not of the longest.
u32 cTarnFont::GetFormatInfo(RenderInfo* info) const {
    info->LineCount = 0;
    const char16_t* str = info->str;
    if (str == nullptr || m_pFontFile == nullptr) {
        return 0;
    }
    const FP32RECT& box = info->cliprect;
    const CHARACTER* space = FindRecord(kSpace);
    const f32 lineHeight = info->yScale * (static_cast<f32>(m_Height) + info->leading);
    f32 x = box.x1;
    f32 y = box.y1;
    u32 index = 0;
    bool firstLine = true;
    u32 nextLine = 0;
    char16_t previous = 0;
    while (str[index] != 0) {
        // At or past, not equal: an escape spans several characters and can carry index over the
        // break.
        if (index >= nextLine) {
            if (!firstLine) {
                y += lineHeight;
                ++info->LineCount;
                if (y > box.y2) {
                    break;
                }
            }
            firstLine = false;
            x = box.x1;
            // Drops the space the line was broken at, and also any the text itself has at the
            // start of a line.
            while (str[index] == kSpace || str[index] == kNoBreakSpace) {
                ++index;
            }
            if (str[index] == 0) {
                break;
            }
            SLineBreakInfo lineBreak;
            CalculateNextLineBreakIndex(box.x2 - box.x1, str, str[index], index + 1, space, 0, info->xScale,
                                        info->justification, &lineBreak);
            // Takes off the one-ahead offset and moves on by at least one character, so the walk
            // can't stall.
            nextLine = lineBreak.LineBreakStringIndex - 1 > index ? lineBreak.LineBreakStringIndex - 1 : index + 1;
            previous = 0;
        }
        const char16_t c = str[index];
        index = Advance(str, index + 1, previous, space, info->xScale, x);
        previous = c;
        info->stringLength = x - box.x1;
        info->stringHeight = lineHeight;
    }
    return index;
}

// [SECTION] Drawing

// The working rectangle and the line being drawn.
struct cTarnFont::LineWalk {
    f32 X1, Y1, X2, Y2;
    f32 lineLength;  // L: the current line's length, the distance wrapped-around glyphs move
};

s32 cTarnFont::_drawtext(RenderInfo* info) const {
    if (info == nullptr || info->str == nullptr || m_pFontFile == nullptr) {
        return 0;
    }
    // Text characters share one primitive because they share the font's material. Custom glyphs
    // follow in the second pass, which draws for itself and so gets no builder.
    PRIMITIVE_BUILDER builder;
    builder.Begin(kFontVertexFormat | (info->bGradient ? kVertexColours : 0), 0, PBT_DYNAMIC);
    const s32 quads = ConstructPrimitives(&builder, info, false);
    const u32* list = builder.End();
    if (quads != 0 && list != nullptr) {
        if (info->bGradient) {
            RenderPrim(list, fontmaterial_id, info->pMat);
        } else {
            RenderPrim(list, fontmaterial_id, info->pMat, PackFontColour(info->colour));
        }
        msQuadsDrawn += static_cast<u64>(quads);
    }
    msQuadsDrawn += static_cast<u64>(ConstructPrimitives(nullptr, info, true));
    return 0;
}

void cTarnFont::RenderPrim(const u32* list, s16 material, const void* transform) {
    Scene::PrimitiveParameters params;
    // Without a transform the primitive is placed by the identity matrix, so vertex positions are
    // used as they are.
    params.matref1 = transform != nullptr ? static_cast<u64*>(const_cast<void*>(transform)) : ident_ref;
    params.flags = kFontPrimitiveFlags;
    params.prim = list;
    Scene::AddPrimitive(material, params);
}

void cTarnFont::RenderPrim(const u32* list, s16 material, const void* transform, u32 packedColour) {
    Scene::PrimitiveParameters params;
    params.matref1 = transform != nullptr ? static_cast<u64*>(const_cast<void*>(transform)) : ident_ref;
    // The flat flag goes with params.rgba, the single colour of all vertices; gradient text uses
    // the overload without it and carries its colours in the vertices.
    params.flags = kFontPrimitiveFlags | PRIMFLAG_FLAT;
    params.prim = list;
    params.rgba = packedColour;
    Scene::AddPrimitive(material, params);
}

namespace {

// A byte-wise blend of two packed colours: c + (g - c) x k / 128, truncating toward zero.
u32 BlendPacked(u32 colour, u32 gradient, s32 k) {
    u32 out = 0;
    for (u32 shift = 0; shift < 32; shift += 8) {
        const s32 c = static_cast<s32>((colour >> shift) & 0xFFu);
        const s32 g = static_cast<s32>((gradient >> shift) & 0xFFu);
        out |= static_cast<u32>((c + (g - c) * k / 128) & 0xFF) << shift;
    }
    return out;
}

// Turns a row within the line into a blend step: row 6 of 24 gives 32. For a line of no height the
// unlimited edge gets 0 and the limited one 128, so the quad still spans the full gradient.
s32 GradientStep(f32 row, f32 height, bool limit) {
    f32 factor = height > 0.0f ? row / height : (limit ? 1.0f : 0.0f);
    if (factor < 0.0f) factor = 0.0f;
    if (limit && factor > 1.0f) factor = 1.0f;
    return static_cast<s32>(128.0f * factor);
}

// Pixels to 12-bit fixed point, truncated; far out-of-range values are held at the int range.
s32 Fixed(f32 value) {
    const f32 scaled = value * 4096.0f;
    // Converting a float outside the int range is undefined in C++, hence the bounds. The negated
    // test also catches NaN, which compares false with everything. Within range, 1.5 gives 6144.
    if (!(scaled > -2147483520.0f)) return -2147483647 - 1;
    if (scaled > 2147483520.0f) return 2147483647;
    return static_cast<s32>(scaled);
}

}  // namespace

// Fills strip with one character's four corners and returns false, leaving strip untouched, when
// the quad lies wholly outside the working rectangle. Positions are in screen pixels and texture
// coordinates in unscaled font pixels until the division near the end.
bool cTarnFont::BuildQuad(const RenderInfo& info, const LineWalk& walk, const CHARACTER& record, f32 x, f32 y,
                          bool glyphPass, const FontStyle& style, PRIM_VERTEX* strip) const {
    const f32 xs = info.xScale;
    const f32 ys = info.yScale;
    const f32 width = static_cast<f32>(u32{record.width});
    const f32 height = static_cast<f32>(u32{record.height});
    f32 left = x + xs * static_cast<f32>(s32{record.xoffset});
    if (info.bRepeat) {
        // In repeating text a character more than its own width outside the box reappears one line
        // length away, on the other side.
        if (left < info.cliprect.x1 - xs * width) {
            left += walk.lineLength;
        } else if (left > info.cliprect.x2 + xs * width) {
            left -= walk.lineLength;
        }
    }
    f32 right = left + xs * width;
    f32 top = y + ys * static_cast<f32>(s32{m_Ascent} + s32{record.yoffset});
    f32 bottom = top + ys * height;
    f32 uL = static_cast<f32>(u32{record.u});
    f32 vT = static_cast<f32>(u32{record.v});
    f32 uR = uL + width;
    f32 vB = vT + height;
    if (!glyphPass && m_ContractY != 0) {
        // The quad and its part of the image shrink by the same number of font pixels, so the
        // image is trimmed rather than squeezed.
        top += m_ContractY * ys;
        bottom -= m_ContractY * ys;
        vT += m_ContractY;
        vB -= m_ContractY;
    }
    if (!glyphPass && m_ContractX != 0) {
        right -= 2.0f * m_ContractX * xs;
        uL += m_ContractX;
        uR -= m_ContractX;
    }
    const auto code = [&walk](f32 px, f32 py) {
        return (px < walk.X1 ? 1u : 0u) | (px >= walk.X2 ? 2u : 0u) | (py < walk.Y1 ? 4u : 0u) | (py >= walk.Y2 ? 8u : 0u);
    };
    // Each corner gets a bit per side it lies beyond. A bit shared by the two opposite corners
    // means the whole quad is past that side; a quad that only overlaps the edge is kept.
    if ((code(left, top) & code(right, bottom)) != 0) {
        return false;
    }
    s32 u0 = Fixed(uL);
    s32 u1 = Fixed(uR);
    s32 v0 = Fixed(vT);
    s32 v1 = Fixed(vB);
    if (info.bRepeat) {
        if (left < walk.X1) {
            // Screen distance is divided by the scale to get font pixels: 4 pixels cut off at
            // scale 2 moves the image edge by 2, which is 8192 in fixed point. Without this the
            // rest of the character would be squeezed into the cut quad.
            u0 += Fixed((walk.X1 - left) / xs);
            left = walk.X1;
        }
        if (right >= walk.X2) {
            u1 -= Fixed((right - walk.X2) / xs);
            right = walk.X2;
        }
    }
    if (info.bClip) {
        if (top < walk.Y1) {
            v0 += Fixed((walk.Y1 - top) / ys);
            top = walk.Y1;
        }
        if (bottom >= walk.Y2) {
            v1 -= Fixed((bottom - walk.Y2) / ys);
            bottom = walk.Y2;
        }
    }
    if (glyphPass) {
        // The custom glyph's whole image spans its box.
        u1 = (u1 - u0) / s32{MaxCharacter.width};
        v1 = (v1 - v0) / s32{MaxCharacter.height};
        u0 = 0;
        v0 = 0;
    } else {
        // Turns a position in the image into a fraction of its size, where 4096 is the full width:
        // pixel 64 of 256 becomes 1024.
        u0 /= twidth;
        u1 /= twidth;
        v0 /= theight;
        v1 /= theight;
    }
    // Corners go top left, top right, bottom left, bottom right, the order a four-vertex strip
    // needs; the colours below rely on it.
    const f32 xsAt[4] = {left, right, left, right};
    const f32 ysAt[4] = {top, top, bottom, bottom};
    const s32 us[4] = {u0, u1, u0, u1};
    const s32 vs[4] = {v0, v0, v1, v1};
    for (u32 i = 0; i < 4; ++i) {
        strip[i] = PRIM_VERTEX{};
        strip[i].pos.xyz32[0] = xsAt[i];
        strip[i].pos.xyz32[1] = ysAt[i];
        strip[i].pos.xyz32[2] = FONT_RENDER_DEPTH;
        strip[i].Set_UV_16(static_cast<s16>(us[i]), static_cast<s16>(vs[i]), 0);
    }
    if (!glyphPass && info.bGradient) {
        const f32 lineHeight = static_cast<f32>(m_Height);
        // Rows are counted from the top of the line, not of the character, so neighbours of
        // different heights show the same colour at the same row.
        f32 topRow = static_cast<f32>(s32{m_Ascent} + s32{record.yoffset});
        f32 bottomRow = topRow + height;
        if (m_ContractY != 0) {
            topRow += m_ContractY;
            bottomRow -= m_ContractY;
        }
        const u32 colour = PackFontColour(style.colour);
        const u32 gradient = PackFontColour(style.gradient);
        const u32 topColour = ScreenVertexColour(BlendPacked(colour, gradient, GradientStep(topRow, lineHeight, false)));
        const u32 bottomColour =
            ScreenVertexColour(BlendPacked(colour, gradient, GradientStep(bottomRow, lineHeight, true)));
        strip[0].colour.rgba32 = strip[1].colour.rgba32 = topColour;
        strip[2].colour.rgba32 = strip[3].colour.rgba32 = bottomColour;
    }
    return true;
}

// Walks the text once, laying it out as it goes. With glyphPass false it adds the text's quads to
// builder; with true it draws each custom glyph on its own. Both passes advance over everything,
// drawn or not, so the two land in the same places. Returns the number of quads made.
s32 cTarnFont::ConstructPrimitives(PRIMITIVE_BUILDER* builder, RenderInfo* info, bool glyphPass) const {
    if (info == nullptr || info->str == nullptr || m_pFontFile == nullptr || (!glyphPass && builder == nullptr)) {
        return 0;
    }
    const char16_t* str = info->str;
    const FP32RECT& box = info->cliprect;
    const f32 xs = info->xScale;
    const f32 ys = info->yScale;
    // The working rectangle is the box grown by the expansion, so that a layer font larger than
    // its base isn't cut at the base's edges.
    LineWalk walk{box.x1 - m_ExpandX * xs, box.y1 - m_ExpandY * ys, box.x2 + m_ExpandX * xs, box.y2 + m_ExpandY * ys,
                  0.0f};
    // A layer font ("name-1") draws over its base font, which draws the custom glyphs already.
    const std::size_t nameLength = std::strlen(mName);
    s32 layerNumber = 0;
    if (nameLength >= 2 && mName[nameLength - 2] == '-' && mName[nameLength - 1] >= '0' && mName[nameLength - 1] <= '9') {
        layerNumber = mName[nameLength - 1] - '0';
    }
    FontStyleStack styles;
    // The bottom entry is the text's own colour pair and is never popped. Style tags show only in
    // gradient text, because other text is drawn in info's one colour.
    styles.elements[0] = FontStyle{info->colour, info->gradient};
    styles.last = 1;

    const CHARACTER* space = FindRecord(kSpace);
    const f32 spaceAdvance = space != nullptr ? static_cast<f32>(GetAdvance(*space)) : 0.0f;
    const f32 lineHeight = ys * (static_cast<f32>(m_Height) + info->leading);
    // Without wrapping only "\n" ends a line, though alignment still uses the box's width.
    const f32 breakWidth = info->bWrap ? box.x2 - box.x1 : FLT_MAX;
    f32 x = box.x1;
    f32 y = box.y1 - m_ExpandY * ys + m_OffsetY * ys + info->yOffset;
    info->LineCount = 0;
    s32 count = 0;
    u32 index = 0;
    u32 nextLine = 0;
    bool firstLine = true;
    char16_t previous = 0;
    while (str[index] != 0) {
        if (index >= nextLine) {
            if (!firstLine) {
                y += lineHeight;
                ++info->LineCount;
                if (y > box.y2) {
                    break;
                }
            }
            firstLine = false;
            while (str[index] == kSpace || str[index] == kNoBreakSpace) {
                ++index;
            }
            if (str[index] == 0) {
                break;
            }
            SLineBreakInfo lineBreak;
            CalculateNextLineBreakIndex(breakWidth, str, str[index], index + 1, space, 0, xs, info->justification,
                                        &lineBreak);
            nextLine = lineBreak.LineBreakStringIndex - 1 > index ? lineBreak.LineBreakStringIndex - 1 : index + 1;
            walk.lineLength = lineBreak.LineLength;
            x = box.x1;
            // Justification 1 aligns right and 2 centres: a line of 120 in a box of 200 starts 80
            // or 40 in. Other values align left.
            if (info->justification == 1) {
                x += (box.x2 - box.x1) - walk.lineLength;
            } else if (info->justification == 2) {
                x += ((box.x2 - box.x1) - walk.lineLength) / 2.0f;
            }
            x += -m_ExpandX * xs + m_OffsetX * xs + info->xOffset;
            previous = 0;
        }
        const char16_t c = str[index];
        u32 next = index + 1;
        const CHARACTER* record = nullptr;
        bool isGlyph = false;
        const char16_t* glyphName = nullptr;
        u32 glyphLength = 0;
        if (c == kSpace || c == kNoBreakSpace) {
            x += xs * spaceAdvance;
        } else if (c == kEscape) {
            const char16_t escaped = str[index + 1];
            if (escaped != 0) {
                next = index + 2;
            }
            if (escaped == u't') {
                x += xs * 3.0f * spaceAdvance;
            } else if (escaped == u'[' || escaped == u'<') {
                const char16_t close = escaped == u'[' ? u']' : u'>';
                u32 j = index + 2;
                while (str[j] != 0 && str[j] != close) {
                    ++j;
                }
                next = str[j] != 0 ? j + 1 : j;
                if (escaped == u'[') {
                    // The name runs to the closing "\]"; its backslash is not part of it.
                    glyphName = str + index + 2;
                    glyphLength = j - (index + 2);
                    if (glyphLength > 0 && glyphName[glyphLength - 1] == kEscape) {
                        --glyphLength;
                    }
                    // The cell stands in as the record, so BuildQuad can place and clip an inline
                    // glyph like any other character.
                    record = &MaxCharacter;
                    isGlyph = true;
                } else {
                    char16_t tag[128] = {};
                    // Leaves the last of the 128 entries zero, so the tag is terminated however
                    // long it is in the text.
                    const u32 length = j - (index + 2) < 127 ? j - (index + 2) : 127;
                    std::memcpy(tag, str + index + 2, length * sizeof(char16_t));
                    if (length > 0 && tag[length - 1] == kEscape) {
                        tag[length - 1] = 0;
                    }
                    if (tag[0] == u'/') {
                        if (styles.last > 1) {
                            --styles.last;
                        }
                    } else if (styles.last < FontStyleStack::kMaxStyles) {
                        const FontStyle* found =
                            info->findStyleFunc != nullptr ? info->findStyleFunc(info->findStyleContext, tag) : nullptr;
                        // An unknown tag pushes a copy of the current style, so its closing tag
                        // takes off that copy and not an outer style.
                        styles.elements[styles.last] = found != nullptr ? *found : styles.elements[styles.last - 1];
                        ++styles.last;
                    }
                }
            } else if (escaped == kEscape) {
                record = GetUniCharacter(kEscape);
            }
        } else {
            record = GetUniCharacter(c);
        }
        if (record != nullptr) {
            const f32 advance = isGlyph ? xs * static_cast<f32>(static_cast<u16>(MaxCharacter.advancex))
                                        : xs * static_cast<f32>(GetAdvance(*record));
            // Kerning moves the character itself, so it is added before the quad is built, while
            // the advance waits until after. Advance adds both at once; the sums have to match for
            // lines to break where they are drawn.
            if (!isGlyph) {
                x += xs * static_cast<f32>(Kern(previous, *record));
            }
            const FontStyle& style = styles.elements[styles.last - 1];
            bool draw = isGlyph == glyphPass;
            // Gradient text whose two colours both have a zero top byte makes no quads but still
            // takes up its width.
            if (info->bGradient && (style.colour >> 24) == 0 && (style.gradient >> 24) == 0) {
                draw = false;
            }
            if (glyphPass && (layerNumber != 0 || MaxCharacter.width == 0 || MaxCharacter.height == 0)) {
                draw = false;
            }
            const cCustomGlyphSet::SGlyph* glyph = nullptr;
            if (draw && isGlyph) {
                // The name points into the text and isn't terminated, so its length goes with it.
                // A glyph that is unknown or has no live material leaves a gap of its usual width.
                glyph = gCustomGlyphSet.GetGlyph(glyphName, static_cast<s32>(glyphLength));
                draw = glyph != nullptr &&
                       EngineMaterialManager::MaterialGetFromId(glyph->m_material_id) != nullptr;
            }
            PRIM_VERTEX strip[4];
            if (draw && BuildQuad(*info, walk, *record, x, y, glyphPass, style, strip)) {
                if (!glyphPass) {
                    builder->AddStrip(4, strip);
                    ++count;
                } else {
                    // Each custom glyph has a material of its own, so it can't join a shared
                    // primitive.
                    PRIMITIVE_BUILDER own;
                    own.Begin(kFontVertexFormat, 0, PBT_DYNAMIC);
                    own.AddStrip(4, strip);
                    if (const u32* list = own.End()) {
                        // Keeps the top byte of the text's colour and sets the other three to 255,
                        // so the text's hue isn't passed on to the glyph.
                        RenderPrim(list, glyph->m_material_id, info->pMat, PackFontColour(info->colour | 0x00FFFFFFu));
                        ++count;
                    }
                }
            }
            x += advance;
        }
        previous = c;
        index = next;
        // Measured from the box's left edge, so here it includes the indent from alignment and the
        // offsets, which GetFormatInfo leaves out.
        info->stringLength = x - box.x1;
        info->stringHeight = lineHeight;
    }
    return count;
}

}  // namespace Morwel::RFW
