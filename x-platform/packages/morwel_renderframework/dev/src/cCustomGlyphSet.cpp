#include "cCustomGlyphSet.h"

#include "NGC/Texture.h"

namespace Morwel::RFW {

constinit cCustomGlyphSet gCustomGlyphSet{};

namespace {
constexpr u32 kGlyphTextureFlags = 0xC0000;
}

void cCustomGlyphSet::AddGlyph(const char* code, const char* textureName) {
    if (m_GlyphCount >= kMaxGlyphs || textureName == nullptr || textureName[0] == '\0') {
        return;
    }
    SGlyph& glyph = m_Glyph[m_GlyphCount++];
    glyph.m_Code = code;
    glyph.m_TextureName = textureName;
    glyph.m_texture_id = EngineTextureManager::Register_Texture(textureName, kGlyphTextureFlags);
}

void cCustomGlyphSet::Reset() {
    for (s32 i = 0; i < m_GlyphCount; ++i) {
        if (m_Glyph[i].m_texture_id != EngineTextureManager::INVALID_TEXTURE_HANDLE) {
            EngineTextureManager::UnRegister_Texture(m_Glyph[i].m_texture_id);
        }
        m_Glyph[i] = SGlyph{};
    }
    m_GlyphCount = 0;
}

}  // namespace Morwel::RFW
