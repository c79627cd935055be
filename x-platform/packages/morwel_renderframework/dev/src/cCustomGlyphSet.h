#pragma once
// Custom glyphs: named icon pictures (controller buttons and the like) that text embeds by name and
// screens look up by name; each has a texture and a material on the front end's transparent layer.
// One table holds them for the whole system; entries keep copies of their codes, so the glyph asset that
// named them may go. Glyphs are never removed. Main thread only.
#include "platform/types.h"

namespace Morwel::RFW {

class cCustomGlyphSet {
public:
    static constexpr s32 kMaxGlyphs = 32;
    static constexpr u32 kMaxCode = 63;  // longer codes are cut

    struct SGlyph {
        char m_Code[kMaxCode + 1];
        s32 m_texture_id;
        s16 m_material_id;  // the shader core's no-material value when the texture could not be registered
    };
    // Gives the name to look up for a glyph name.
    using GlyphRemap = const char* (*)(const char* name);

    // Adds a glyph drawn with the texture of that name; ignored when 32 exist or the texture name
    // is null or empty.
    void AddGlyph(const char* code, const char* textureName);
    // The first glyph whose code equals the name (at most `maximum` and never more than 63 of its
    // characters, each taken as one byte), after the remapping callback when one is set; null for none.
    const SGlyph* GetGlyph(const char16_t* name, s32 maximum) const;
    // Tests: no glyphs and no remapping.
    void Reset();

    SGlyph m_Glyph[kMaxGlyphs];
    s32 m_GlyphCount;
    GlyphRemap m_GlyphRemapCB;
};

extern constinit cCustomGlyphSet gCustomGlyphSet;

}  // namespace Morwel::RFW
