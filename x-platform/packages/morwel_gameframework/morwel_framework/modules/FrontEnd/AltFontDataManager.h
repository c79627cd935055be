#pragma once
// The current generation's font registry. It reads font files itself, prepares each font texture
// and registers it with the shader core, and keeps the textures of icon glyphs. Nobody looks fonts
// up in it; what others see is the textures it registers.
//  - Init registers the handlers of all three font asset types ("FMP", "TTF", "GLY"); each handler
//    feeds both registries (see FontDataManager.h).
//  - Font files are checked against their size before use: a file whose character table, texture or
//    palette lies outside it is refused with one diagnostic line. A font's palette is rewritten in
//    place in the loaded asset.
// Main thread only.
#include <vector>

#include "Allocator/ITaggedAllocator.h"
#include "Common/Singleton.h"
#include "NGC/Texture.h"
#include "modules/FrontEnd/FontFile.h"
#include "platform/types.h"

namespace Morwel::alt {

class Font {
public:
    static constexpr int kNameSize = 64;

    Font() = default;

    // Reads the font file in place and registers its texture. False, leaving nothing registered,
    // without data or name, or when the file does not hold together.
    bool Init(const char* fileName, void* data, u32 size);
    // Releases the texture registration and forgets the file.
    void Release();

    // The record of `code`, or the space character's when the font lacks it; null when neither.
    const CHARACTER* GetUniCharacter(u32 code) const;
    u32 GetCharacterCount() const;
    const u8* GetCharacterTable() const;

    bool m_Enabled = false;
    char m_Name[kNameSize] = {};  // file name without path and extension
    u8* m_pData = nullptr;
    u32 m_nDataSize = 0;
    s32 fonttexture_id = EngineTextureManager::INVALID_TEXTURE_HANDLE;
    u16 twidth = 0;
    u16 theight = 0;
    bool m_Kern = false;
    u32 mFontCharStructSize = 12;
    CHARACTER MaxCharacter = {};  // the box of custom glyphs: 'O' (or 'M') grown by 10

private:
    // The character table as checked when the file was read: the file's own header may lie under
    // the texture data that Init rewrites, so it is not read again.
    const u8* mCharTable = nullptr;
    u32 mNumCharacters = 0;
};

class GlyphSet {
public:
    struct Glyph {
        const char* m_Code;    // the glyph name, in the glyph list asset (ends at ':' or 0)
        void* m_pResourceData; // the glyph list it came from
        s32 m_texture_id;
        Glyph* mpNext;
        Glyph* mpPrev;
    };

    GlyphSet() = default;
    ~GlyphSet();
    GlyphSet(const GlyphSet&) = delete;
    GlyphSet& operator=(const GlyphSet&) = delete;

    void Append(void* resource, const char* code, s32 texture);
    // Unregisters the textures of and frees every glyph that came from `resource`.
    void Remove(void* resource);
    // Drops every glyph and the glyph heap (tests).
    void Clear();

    Glyph* First() const { return m_Glyphs; }
    u32 Count() const;

    Glyph* m_Glyphs = nullptr;
    Glyph* m_Last = nullptr;
    Zeph::Allocator::ITaggedAllocator* m_pHeap = nullptr;  // "STLGlyphAllocatorHeap", made on first use
};

// The glyph nodes' own sub-heap of `size` bytes, "STLGlyphAllocatorHeap"; null when it cannot be made.
Zeph::Allocator::ITaggedAllocator* CreateGlyphHeap(u32 size);
void DestroyGlyphHeap(Zeph::Allocator::ITaggedAllocator* heap);

class FontDataManager : public Singleton<FontDataManager> {
public:
    FontDataManager() = default;
    // Frees the fonts still listed and withdraws the handlers.
    ~FontDataManager() override;

    // Keeps the allocator for font objects and registers the "FMP", "TTF" and "GLY" handlers.
    void Init(Zeph::Allocator::ITaggedAllocator* allocator);

    void AssetLoad(void* data, u32 size, const char* fileName);
    void AssetUnLoad(void* data);
    void GlyphAssetLoad(void* data, u32 size, const char* fileName);
    // Every glyph of the list goes (each came from one of its lines), so the size is not needed.
    void GlyphAssetUnLoad(void* data);

    const std::vector<Font*>& Fonts() const { return m_Fonts; }
    GlyphSet& Glyphs() { return m_GlyphSet; }

    std::vector<Font*> m_Fonts;
    GlyphSet m_GlyphSet;
    Zeph::Allocator::ITaggedAllocator* m_pAllocator = nullptr;

private:
    bool mHandlersAdded = false;
};

}  // namespace Morwel::alt
