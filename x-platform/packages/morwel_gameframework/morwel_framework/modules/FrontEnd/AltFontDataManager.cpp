/*
 * Turns loaded font and glyph-list assets into registered textures. For a font, AssetLoad
 * allocates a Font, whose Init checks the file's offsets, rewrites its palette, registers the
 * texels and may mark them as tiled; the address of the asset's data is the key by which the
 * unload finds the font again. For a glyph list, each usable line registers a texture and becomes
 * a node of GlyphSet. FontDataManager::Init has to come first, since AssetLoad gives up without
 * its allocator.
 */
#include "modules/FrontEnd/AltFontDataManager.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "Common/PlatformTrace.h"
#include "NGC/Shape.h"
#include "NGC/Texture.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/LocalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "modules/FrontEnd/FontAssetHandlers.h"
#include "modules/Locale/LineList.h"
#include "platform/console_memory.h"

namespace Morwel::alt {

namespace {

constexpr u32 kTextureFlagsFirst = 0xC0000;      // in place, to be prepared
constexpr u32 kTextureFlagsPrepared = 0x2040000;  // in place, already prepared
constexpr u32 kGlyphTextureFlags = 0xC0000;
constexpr u32 kRampEntries = 16;
constexpr u32 kPaletteFormatRamp = 3;
constexpr u32 kGlyphHeapSize = 0x6000;

// The part of `fileName` between its last backslash and its last '.', cut to fit `out`.
void CopyBareName(const char* fileName, char (&out)[Font::kNameSize]) {
    out[0] = '\0';
    if (fileName == nullptr) {
        return;
    }
    const char* slash = std::strrchr(fileName, '\\');
    const char* start = slash != nullptr ? slash + 1 : fileName;
    // Searched from the bare name on, so a dot in a folder name does not count: `ui\v1.2\main`
    // gives `main`.
    const char* dot = std::strrchr(start, '.');
    std::size_t length = dot != nullptr ? static_cast<std::size_t>(dot - start) : std::strlen(start);
    length = std::min<std::size_t>(length, Font::kNameSize - 1);
    std::memcpy(out, start, length);
    out[length] = '\0';
}

// Length of a glyph-list line's name: up to its first ':' or its end.
std::size_t GlyphNameLength(const char* line) { return std::strcspn(line, ":"); }

}  // namespace

Zeph::Allocator::ITaggedAllocator* CreateGlyphHeap(u32 size) {
    auto* heap = new ("Morwel::alt::GlyphSet::GlyphHeap") Morwel::LocalAllocator(
        size, "STLGlyphAllocatorHeap", 0, 0, 0, 0, Morwel::GlobalAllocator::GetSingleton());
    // The object exists even when its heap could not be made; a null general allocator shows that,
    // and the object is then given back.
    if (heap->GetGeneralAllocator() == nullptr) {
        DestroyGlyphHeap(heap);
        return nullptr;
    }
    return heap;
}

// Accepts null. The cast is unchecked, so the heap has to be one made by CreateGlyphHeap.
void DestroyGlyphHeap(Zeph::Allocator::ITaggedAllocator* heap) {
    if (auto* local = static_cast<Morwel::LocalAllocator*>(heap)) {
        local->~LocalAllocator();
        Morwel::GlobalAllocator::GetSingleton()->Free(local, 0);
    }
}

// [SECTION] Font

u32 Font::GetCharacterCount() const { return m_pData != nullptr ? mNumCharacters : 0; }

// Release leaves mCharTable at its old address; testing m_pData keeps that address from being
// handed out afterwards.
const u8* Font::GetCharacterTable() const { return m_pData != nullptr ? mCharTable : nullptr; }

const CHARACTER* Font::GetUniCharacter(u32 code) const {
    const u8* table = GetCharacterTable();
    const u32 count = GetCharacterCount();
    if (const CHARACTER* record = textbsearch(code, table, count, mFontCharStructSize)) {
        return record;
    }
    // A font without a space gives nothing, rather than searching for the space again.
    return code != ' ' ? textbsearch(' ', table, count, mFontCharStructSize) : nullptr;
}

bool Font::Init(const char* fileName, void* data, u32 size) {
    m_pData = static_cast<u8*>(data);
    m_nDataSize = size;
    CopyBareName(fileName, m_Name);
    if (data == nullptr || m_Name[0] == '\0') {
        return false;
    }
    FILEHEADER header;
    sSHAPE_DESCRIPTOR shape;
    bool valid = Zeph::Endian::Read(data, size, 0, header);
    const u32 recordSize = valid ? header.GetRecordSize() : 12;
    const u32 shapeOffset = valid ? u32{header.shape} : 0;
    // The order of the tests matters: chartbl is known to be at most size before it is subtracted,
    // so the unsigned difference cannot wrap, and the shape is read before its texture size is
    // used. The product is taken in 64 bits because 0x15555556 records of 12 bytes would pass as 8
    // bytes in 32 bits.
    valid = valid && u32{header.chartbl} <= size &&
            u64{u32{header.num}} * recordSize <= size - u32{header.chartbl} &&
            Zeph::Endian::Read(data, size, shapeOffset, shape) &&
            shape.GetTextureSize(0) <= size - shapeOffset - sizeof(sSHAPE_DESCRIPTOR);
    const s32 link = valid ? shape.Tag.GetLink() : 0;
    // The palette's entries lie 16 bytes into the element the link points at.
    const s64 paletteOffset = s64{shapeOffset} + link + 16;
    // A link of 0 means no palette. The sum is signed and 64 bits wide, so a link reaching before
    // the file gives a negative offset and is refused. With the shape at 0x40 and a link of 0x1000
    // the palette starts at 0x1050, and its 32 bytes need a file of at least 0x1070 bytes.
    valid = valid && (link == 0 || (paletteOffset >= 0 && paletteOffset + 2 * kRampEntries <= size));
    if (!valid) {
        PlatformTrace("Morwel::alt::Font::Init - WARNING %s is not a usable font file\n", m_Name);
        m_pData = nullptr;
        m_nDataSize = 0;
        return false;
    }

    // The address keeps the name unique per loaded file; the font name is cut so that it all fits. It is
    // the console address, as the font port names its texture of the same file: this registry then finds
    // that texture and shares it rather than preparing the texels a second time.
    const u32 address = Platform::IsConsoleMemory(data, size) ? Platform::ToConsoleAddress(data)
                                                              : static_cast<u32>(reinterpret_cast<std::uintptr_t>(data));
    char textureName[Font::kNameSize];
    // 54 characters of name, the underscore and 8 hex digits make 63, which leaves the last of the
    // 64 bytes for the terminator.
    std::snprintf(textureName, sizeof textureName, "%.54s_%.8x", m_Name, address);
    mFontCharStructSize = recordSize;
    mCharTable = m_pData + u32{header.chartbl};
    mNumCharacters = u32{header.num};

    const u32 psm = shape.Tag.GetPSM();
    u8* palette = nullptr;
    u32 paletteFormat = psm;
    if (link != 0) {
        palette = m_pData + paletteOffset;
        // Replaces the file's palette with an even ramp: the high byte climbs by 17 per entry
        // while the low byte stays 0xFF, so entry 0 is 0x00FF, entry 5 is 0x55FF and entry 15 is
        // 0xFFFF. Doing it again on the same data changes nothing.
        for (u32 i = 0; i < kRampEntries; ++i) {
            Zeph::Endian::big_put(palette + 2 * i, ((17 * i) << 8) | 0xFF, 2);
        }
        paletteFormat = kPaletteFormatRamp;
    }
    twidth = shape.Width;
    theight = shape.Height;
    const u32 shapeFlags = shape.flags_etc;
    const bool prepared = (shapeFlags & sSHAPE_DESCRIPTOR::kTwiddled) != 0;
    // The registry converts the texels in place: it may use what the file holds after them, no more.
    const u32 texels = shapeOffset + sizeof(sSHAPE_DESCRIPTOR);
    fonttexture_id =
        EngineTextureManager::Register_Texture(textureName, twidth, theight, m_pData + texels, palette, psm, paletteFormat,
                                               prepared ? kTextureFlagsPrepared : kTextureFlagsFirst, 1, size - texels);
    // The mark tells a later registration that the texels in the file are tiled: only true when they were
    // tiled where they lie, not when the image went to memory of its own.
    const EngineTexture* texture = EngineTextureManager::TextureGetFromId(fonttexture_id);
    if (!prepared && texture != nullptr && texture->GetMemoryAddress() == m_pData + texels) {
        // A later Init over the same bytes reads this bit as `prepared` and picks
        // kTextureFlagsPrepared.
        Zeph::Endian::big_put(m_pData + shapeOffset + offsetof(sSHAPE_DESCRIPTOR, flags_etc),
                              shapeFlags | sSHAPE_DESCRIPTOR::kTwiddled, 4);
    }

    // GetUniCharacter itself falls back to the space, so 'M' is tried only when the font has
    // neither 'O' nor a space.
    const CHARACTER* box = GetUniCharacter('O');
    if (box == nullptr) {
        box = GetUniCharacter('M');
    }
    if (box != nullptr) {
        MaxCharacter = CHARACTER{};
        // Only the record's own bytes are copied; fields of CHARACTER beyond them stay zero from
        // the line above.
        std::memcpy(&MaxCharacter, box, mFontCharStructSize);
        // The box grows by 5 on each side, so its centre stays put: a width of 20 at xoffset 2
        // becomes 30 at -3, with the middle at 12 both times.
        MaxCharacter.width = static_cast<u8>(MaxCharacter.width + 10);
        MaxCharacter.height = static_cast<u8>(MaxCharacter.height + 10);
        MaxCharacter.xoffset = static_cast<s8>(MaxCharacter.xoffset - 5);
        MaxCharacter.yoffset = static_cast<s8>(MaxCharacter.yoffset - 5);
        MaxCharacter.advancex = static_cast<s16>(MaxCharacter.advancex + 10);
    }
    m_Enabled = true;
    return true;
}

void Font::Release() {
    // Resetting the handle keeps a second Release from giving back the same registration twice.
    if (fonttexture_id != EngineTextureManager::INVALID_TEXTURE_HANDLE) {
        EngineTextureManager::UnRegister_Texture(fonttexture_id);
        fonttexture_id = EngineTextureManager::INVALID_TEXTURE_HANDLE;
    }
    m_pData = nullptr;
    m_Enabled = false;
}

// [SECTION] GlyphSet

GlyphSet::~GlyphSet() { Clear(); }

u32 GlyphSet::Count() const {
    u32 count = 0;
    for (const Glyph* glyph = m_Glyphs; glyph != nullptr; glyph = glyph->mpNext) {
        ++count;
    }
    return count;
}

// Takes over the caller's texture registration: it goes into the new node, or is given back here
// when no node can be allocated. Nodes are added at the tail, so the list keeps the order of the
// lines.
void GlyphSet::Append(void* resource, const char* code, s32 texture) {
    if (m_pHeap == nullptr) {
        // A failed creation leaves m_pHeap null, so the next glyph tries again.
        m_pHeap = CreateGlyphHeap(kGlyphHeapSize);
    }
    void* memory = m_pHeap != nullptr ? m_pHeap->Alloc(sizeof(Glyph), "zephstl_glyph_heap", 0) : nullptr;
    if (memory == nullptr) {
        PlatformTrace("Morwel::alt::GlyphSet - WARNING no room for glyph %.32s\n", code);
        EngineTextureManager::UnRegister_Texture(texture);
        return;
    }
    auto* glyph = new (memory) Glyph{code, resource, texture, nullptr, m_Last};
    (m_Last != nullptr ? m_Last->mpNext : m_Glyphs) = glyph;
    m_Last = glyph;
}

void GlyphSet::Remove(void* resource) {
    Glyph* glyph = m_Glyphs;
    while (glyph != nullptr) {
        // Read before the node is freed. Unlinking a node at either end moves m_Glyphs or m_Last
        // instead of a neighbour's pointer, and removing the sole node sets both to null.
        Glyph* next = glyph->mpNext;
        if (glyph->m_pResourceData == resource) {
            (glyph->mpPrev != nullptr ? glyph->mpPrev->mpNext : m_Glyphs) = next;
            (next != nullptr ? next->mpPrev : m_Last) = glyph->mpPrev;
            if (glyph->m_texture_id != EngineTextureManager::INVALID_TEXTURE_HANDLE) {
                EngineTextureManager::UnRegister_Texture(glyph->m_texture_id);
            }
            m_pHeap->Free(glyph, 0);
        }
        glyph = next;
    }
}

void GlyphSet::Clear() {
    for (Glyph* glyph = m_Glyphs; glyph != nullptr;) {
        Glyph* next = glyph->mpNext;
        m_pHeap->Free(glyph, 0);
        glyph = next;
    }
    m_Glyphs = nullptr;
    m_Last = nullptr;
    // The nodes live in this heap, so they are freed first. The pointer is null when no glyph was
    // added, and the next Append makes a new heap.
    DestroyGlyphHeap(m_pHeap);
    m_pHeap = nullptr;
}

// [SECTION] FontDataManager

FontDataManager::~FontDataManager() {
    // The fonts were built by placement new in m_pAllocator's memory, so each is destroyed by hand
    // and its block returned there; the allocator has to outlive this manager.
    for (Font* font : m_Fonts) {
        font->Release();
        font->~Font();
        m_pAllocator->Free(font, 0);
    }
    m_Fonts.clear();
    if (mHandlersAdded) {
        RemoveFontAssetHandlers();
    }
}

// A second call swaps the allocator without adding the handlers again. Listed fonts are freed
// through the allocator held at that time, so swap it only while the list is empty.
void FontDataManager::Init(Zeph::Allocator::ITaggedAllocator* allocator) {
    m_pAllocator = allocator;
    if (!mHandlersAdded) {
        AddFontAssetHandlers();
        mHandlersAdded = true;
    }
}

void FontDataManager::AssetLoad(void* data, u32 size, const char* fileName) {
    if (m_pAllocator == nullptr) {
        PlatformTrace("Morwel::alt::FontDataManager::AssetLoad - WARNING no allocator\n");
        return;
    }
    void* memory = m_pAllocator->Alloc(sizeof(Font), "Morwel::alt::FontDataManager::AssetLoad", 0);
    if (memory == nullptr) {
        return;
    }
    auto* font = new (memory) Font;
    if (!font->Init(fileName, data, size)) {
        font->~Font();
        m_pAllocator->Free(memory, 0);
        return;
    }
    // Only a font that Init accepted is listed, so unloading a refused file finds nothing and
    // returns.
    m_Fonts.push_back(font);
}

void FontDataManager::AssetUnLoad(void* data) {
    // Data loaded twice has two entries, and each call removes one, the earliest first. Null
    // matches no font.
    auto it = std::find_if(m_Fonts.begin(), m_Fonts.end(),
                           [data](const Font* font) { return font->m_pData != nullptr && font->m_pData == data; });
    if (it == m_Fonts.end()) {
        return;
    }
    Font* font = *it;
    font->Release();
    m_Fonts.erase(it);
    font->~Font();
    m_pAllocator->Free(font, 0);
}

void FontDataManager::GlyphAssetLoad(void* data, u32 size, const char*) {
    Modules::LineListReader reader(data, size, "Morwel::alt::FontDataManager::GlyphAssetLoad");
    while (const char* line = reader.Next()) {
        const std::size_t nameLength = GlyphNameLength(line);
        // A usable line is a name, a colon and a texture name: `coin:icons\coin` has a name length
        // of 4 and its texture name starts at index 5. `coin` and `coin:` are skipped.
        if (line[nameLength] != ':' || line[nameLength + 1] == '\0') {
            continue;
        }
        const s32 texture = EngineTextureManager::Register_Texture(line + nameLength + 1, kGlyphTextureFlags);
        // The glyph keeps `line` itself, not a copy, so GlyphAssetUnLoad has to run before the
        // asset's memory is reused.
        m_GlyphSet.Append(data, line, texture);
    }
}

void FontDataManager::GlyphAssetUnLoad(void* data) { m_GlyphSet.Remove(data); }

}  // namespace Morwel::alt
