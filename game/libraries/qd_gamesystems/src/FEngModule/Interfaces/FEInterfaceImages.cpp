/*
 * Turns font and image names into the handles the UI draws with, and gives textures and materials
 * back. An image holds one texture reference and one material, which UnregisterImage returns.
 * Texture releases here go through ReleaseTexture, which treats the last reference differently
 * from the others.
 */
#include "FEngModule/Interfaces/FEInterfacePlatform.h"

#include "FEngModule/FEng/FEngStandard.h"
#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "modules/FrontEnd/FontDataManager.h"

namespace {

constexpr u32 kImageTextureFlags = 0xC0000;
constexpr u32 kImageAlphaMode = 2;

}  // namespace

FEngFontHandle cFEInterfacePlatform::FindFont(const char* name) {
    FEngFontHandle fonts;
    Morwel::FontDataManager* manager = Morwel::FontDataManager::GetSingletonPtr();
    if (manager == nullptr) {
        return fonts;
    }
    const char* stripped = name != nullptr ? FEngStripPath(name) : "";
    u32 length = 0;
    // Keeps the position of the last dot: "title.big.ffn" gives 9, so "title.big" is looked up. A
    // name without a dot, or with only a leading one, is used whole.
    for (u32 i = 0; stripped[i] != 0; ++i) {
        length = stripped[i] == '.' ? i : length;
    }
    if (length == 0) {
        length = static_cast<u32>(FEngStrLen(stripped));
    }
    Morwel::FontDataManager::SFontResource* main = manager->FindResource(stripped, length, 0);
    Morwel::FontDataManager::SFontResource* effect = manager->FindResource(stripped, length, 1);
    // Metrics are copied only when both fonts were found by name. With resource 0 standing in for
    // the main font, the effect font keeps its own.
    if (main == nullptr) {
        main = manager->GetResource(0);
    } else if (effect != nullptr) {
        effect->m_TarnFont.CopyMetrics(&main->m_TarnFont);
    }
    fonts.main = main != nullptr ? &main->m_TarnFont : nullptr;
    fonts.effect = effect != nullptr ? &effect->m_TarnFont : nullptr;
    return fonts;
}

FEngImageHandle cFEInterfacePlatform::RegisterImage(s32 texture) {
    FEngImageHandle image;
    image.texture = texture;
    if (EngineTexture* entry = EngineTextureManager::TextureGetFromId(texture)) {
        // The image's own reference, given back by UnregisterImage.
        ++entry->refcount;
    }
    image.material = LayerManager::_Register_Material(texture, LayerManager::GROUP_DEFAULT_FE, 0, 0, 1,
                                                      LayerManager::LT_TRANSPARENT, nullptr);
    // Drawn over the scene in layer order: blended, neither tested against nor written to depth, and
    // clamped at the texture's edges unless an image asks to repeat it.
    if (EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(image.material)) {
        RENDERSTATE_BUNDLE& state = material->rstate;
        state.set_zdepthtest_enable(0);
        state.set_zdepthtest_method(1);
        state.set_zwrite_enable(0);
        state.set_alphablend_enable(1);
        state.set_alpha_mode(kImageAlphaMode);
        // Indexed by the same mode as set_alpha_mode, so the two must change together.
        state.set_frame_mask(alphamode_framemask_default[kImageAlphaMode]);
        material->texture_list[0].set_not_wrapping_u(1);
        material->texture_list[0].set_not_wrapping_v(1);
    }
    return image;
}

FEngImageHandle cFEInterfacePlatform::RegisterImage(const char* name) {
    const s32 texture = EngineTextureManager::Register_Texture(name, kImageTextureFlags);
    const FEngImageHandle image = RegisterImage(texture);
    // Drops the reference from registering, as the image now has its own: a count of 1 goes to 2
    // and back to 1.
    ReleaseTexture(texture);
    return image;
}

void cFEInterfacePlatform::ReleaseTexture(s32 texture) {
    const EngineTexture* entry = EngineTextureManager::TextureGetFromId(texture);
    if (entry == nullptr) {
        return;
    }
    // The last reference is not dropped here but left to DeferTextureRelease; higher counts go
    // down at once.
    if (entry->refcount == 1) {
        DeferTextureRelease(texture);
        return;
    }
    EngineTextureManager::UnRegister_Texture(texture);
}

// Call it once per registered image: the ids stay in the handle, so a second call would release
// again.
void cFEInterfacePlatform::UnregisterImage(FEngImageHandle& image) {
    ReleaseTexture(image.texture);
    if (EngineMaterialManager::MaterialGetFromId(image.material) != nullptr) {
        EngineMaterialManager::_UnRegister_Material(image.material);
    }
}
