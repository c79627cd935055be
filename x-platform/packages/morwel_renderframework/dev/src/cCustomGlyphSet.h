#pragma once
// Custom glyphs: named icon pictures (controller buttons and the like) that text embeds by name.
// One table holds them for the whole system; entries keep the caller's text pointers, so the texts
// must stay in memory while the glyphs are used. Glyphs are never removed. Main thread only.
#include "platform/types.h"

namespace Morwel::RFW {

class cCustomGlyphSet {
public:
    static constexpr s32 kMaxGlyphs = 32;

    struct SGlyph {
        const char* m_Code;
        const char* m_TextureName;
        s32 m_texture_id;
    };

    // Adds a glyph drawn with the texture of that name; ignored when 32 exist or the texture name
    // is null or empty.
    void AddGlyph(const char* code, const char* textureName);
    // Tests: no glyphs.
    void Reset();

    SGlyph m_Glyph[kMaxGlyphs];
    s32 m_GlyphCount;
};

extern constinit cCustomGlyphSet gCustomGlyphSet;

}  // namespace Morwel::RFW
