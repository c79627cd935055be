#pragma once
// The font registry the UI engine and the text components use: 16 font resources, each a font file
// wrapped in the render framework's font port, and 16 font-map entries naming which font serves a
// numbered purpose or a named one (with size variants "name-digit").
//  - Three asset types feed both font registries: "TTF" font files, "GLY" glyph lists (lines
//    "glyph:texture") and "FMP" font maps (lines "key:font"); their handlers are registered by
//    Morwel::alt::FontDataManager::Init.
//  - Names and line pointers point into loaded assets; an asset stays loaded while its entries are
//    used. Unloading any font map empties the whole map.
//  - Resource names are cut to 31 characters; map and glyph lines without a colon are skipped.
// Main thread only.
#include "Common/Singleton.h"
#include "cTarnFont.h"
#include "platform/types.h"

namespace Morwel {

class FontDataManager : public Singleton<FontDataManager> {
public:
    static constexpr int kNumResources = 16;
    static constexpr int kNumMapEntries = 16;
    static constexpr int kNameSize = 32;

    struct SFontResource {
        char Name[kNameSize];  // file name after the last backslash, cut at its first '.'
        void* pData;           // null: free
        s32 nDataSize;         // -1 when free
        RFW::cTarnFont m_TarnFont;
    };
    struct SFontUseSpecifier {
        SFontResource m_Resource[kNumResources];
    };
    // A numbered entry has the digit as Index; a named entry has ~(key length), and its key starts
    // at pFontName + Index (the start of its line).
    struct FontMap {
        s32 Index;
        const char* pFontName;  // null: free
    };

    FontDataManager();
    ~FontDataManager() override = default;

    void AssetLoad(void* data, u32 size, const char* fileName) { RegisterFontResource(fileName, data, size); }
    void AssetUnLoad(void* data) { UnregisterFontResource(data); }
    void GlyphAssetLoad(void* data, u32 size, const char* fileName) { RegisterGlyphResource(fileName, data, size); }
    void GlyphAssetUnLoad(void* data) { UnregisterGlyphResource(data); }
    void FontMapAssetLoad(void* data, u32 size, const char* fileName);
    // Empties all 16 map entries, whichever map went.
    void FontMapAssetUnLoad();

    // The slot the font went to, or -1 when all 16 hold fonts.
    s32 RegisterFontResource(const char* fileName, void* data, u32 size);
    void UnregisterFontResource(void* data);
    // Cuts each line at its colon (the asset changes in place) and adds the glyph to the render
    // framework's custom glyph set, which keeps both pointers.
    void RegisterGlyphResource(const char* fileName, void* data, u32 size);
    // Glyphs stay in the custom glyph set.
    void UnregisterGlyphResource(void*) {}

    // The font of the numbered map entry `index`, else the first loaded font, else null.
    SFontResource* GetResource(s32 index);
    // The font for the first `length` characters of `name` (any letter case) and size variant
    // `variant` (0 the main font, n the font named "...-n"), through the named map entries; null
    // when nothing matches.
    SFontResource* FindResource(const char* name, u32 length, u32 variant);

    SFontUseSpecifier m_FontInfo;
    FontMap m_FontMap[kNumMapEntries];
};

}  // namespace Morwel
