/*
 * Fills a fixed table of named icons in order of arrival and searches it from the front, so a code
 * added twice answers with its first entry. Adding a glyph registers its texture and then a
 * material over it. Lookup narrows the wide name to bytes, lets the remapping callback replace it,
 * and compares whole codes.
 */
#include "cCustomGlyphSet.h"

#include <cstring>

#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"

namespace Morwel::RFW {

constinit cCustomGlyphSet gCustomGlyphSet{};

namespace {
constexpr u32 kGlyphTextureFlags = 0xC0000;
constexpr u32 kMaxName = 63;
}

void cCustomGlyphSet::AddGlyph(const char* code, const char* textureName) {
    if (m_GlyphCount >= kMaxGlyphs || textureName == nullptr || textureName[0] == '\0') {
        return;
    }
    SGlyph& glyph = m_Glyph[m_GlyphCount++];
    // strncat appends to what is there, so the code must start empty; it then adds at most 63
    // characters and the terminator, which fills the 64 bytes exactly.
    glyph.m_Code[0] = '\0';
    if (code != nullptr) {
        std::strncat(glyph.m_Code, code, kMaxCode);
    }
    glyph.m_texture_id = EngineTextureManager::Register_Texture(textureName, kGlyphTextureFlags);
    glyph.m_material_id = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    // Without a texture the entry still takes a slot and is still found by name, but with no
    // material.
    if (glyph.m_texture_id != 0) {
        glyph.m_material_id = LayerManager::_Register_Material(glyph.m_texture_id, LayerManager::GROUP_DEFAULT_FE, 0, 0,
                                                               1, LayerManager::LT_TRANSPARENT, nullptr);
        // Drawn like the font's glyphs: blended, without depth.
        if (EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(glyph.m_material_id)) {
            material->rstate.set_alpha_mode(2);
            material->rstate.set_frame_mask(alphamode_framemask_default[2]);
            material->rstate.set_zdepthtest_enable(0);
            material->rstate.set_zwrite_enable(0);
        }
    }
}

const cCustomGlyphSet::SGlyph* cCustomGlyphSet::GetGlyph(const char16_t* name, s32 maximum) const {
    if (name == nullptr) {
        return nullptr;
    }
    char narrow[kMaxName + 1] = {};
    // The sign test comes before the cast, which would turn a negative maximum into a huge count.
    // Stopping at 63 leaves the zeroed last byte as terminator.
    for (u32 i = 0; maximum > 0 && i < static_cast<u32>(maximum) && i < kMaxName && name[i] != 0; ++i) {
        narrow[i] = static_cast<char>(name[i]);
    }
    const char* wanted = m_GlyphRemapCB != nullptr ? m_GlyphRemapCB(narrow) : narrow;
    if (wanted == nullptr) {
        return nullptr;
    }
    for (s32 i = 0; i < m_GlyphCount; ++i) {
        if (std::strcmp(m_Glyph[i].m_Code, wanted) == 0) {
            return &m_Glyph[i];
        }
    }
    return nullptr;
}

void cCustomGlyphSet::Reset() {
    for (s32 i = 0; i < m_GlyphCount; ++i) {
        if (m_Glyph[i].m_texture_id != EngineTextureManager::INVALID_TEXTURE_HANDLE) {
            EngineTextureManager::UnRegister_Texture(m_Glyph[i].m_texture_id);
        }
        m_Glyph[i] = SGlyph{};
    }
    m_GlyphCount = 0;
    m_GlyphRemapCB = nullptr;
}

}  // namespace Morwel::RFW
