/*
 * Gives full-screen effects their three steps: put a material in the shared state, bind a texture
 * to a region's picture, and draw a coloured quad with it. The steps share no state here beyond
 * the material and texture handles the caller passes. Failures come back as false, or as no change
 * for an unknown material.
 */
#include "ScreenPass.h"

#include "NGC/Material.h"
#include "NGC/Primitive.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "ScreenColour.h"

namespace Morwel::RFW {

void SetScreenPassState(s16 handle, u32 blendMode, u32 frameMask, bool texturing) {
    EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(handle);
    if (material == nullptr) {
        return;
    }
    material->rstate.set_zdepthtest_enable(0);
    material->rstate.set_zdepthtest_method(ZDEPTHTEST_ALWAYS);
    material->rstate.set_zwrite_enable(0);
    material->rstate.set_alpha_mode(blendMode);
    material->rstate.set_frame_mask(frameMask);
    material->rstate.set_texturing_enabled(texturing ? 1 : 0);
}

bool BindFrameImage(s32 texture, s32 region) {
    EngineTexture* entry = EngineTextureManager::TextureGetFromId(texture);
    // The region number indexes a fixed array below, so it is checked at both ends first.
    if (entry == nullptr || region < 0 || region >= static_cast<s32>(RenderRegionManager::kMaxRegions)) {
        return false;
    }
    const RenderRegion& source = RenderRegionManager::RenderRegionList[region];
    // Four bytes a texel: a 320 by 224 region takes 286720 bytes. Taken before binding, so running
    // out leaves the texture as it was.
    u8* image = Scene::TempAlloc(static_cast<u32>(source.Width) * static_cast<u32>(source.Height) * 4u);
    if (image == nullptr) {
        return false;
    }
    EngineTextureManager::Bind_Texture(texture, region, 0);
    // Binding again keeps a copy already made; a fresh buffer holds no picture yet, so this frame copies
    // the region into it.
    entry->memory_address = image;
    entry->bind_state = 1;
    return true;
}

bool ScreenQuad(s16 material, f32 w, f32 h, u32 colour, s32 u0, s32 v0, s32 u1, s32 v1, f32 x, f32 y) {
    PRIM_VERTEX strip[4] = {};
    // Strip order: top left, top right, bottom left, bottom right. The four arrays must keep the
    // same order, or the picture twists.
    const f32 xs[4] = {x, x + w, x, x + w};
    const f32 ys[4] = {y, y, y + h, y + h};
    const s32 us[4] = {u0, u1, u0, u1};
    const s32 vs[4] = {v0, v0, v1, v1};
    const u32 vertexColour = ScreenVertexColour(colour);
    for (u32 i = 0; i < 4; ++i) {
        strip[i].pos.xyz32[0] = xs[i];
        strip[i].pos.xyz32[1] = ys[i];
        strip[i].pos.xyz32[2] = -1.0f;
        strip[i].colour.rgba32 = vertexColour;
        strip[i].Set_UV_16(static_cast<s16>(us[i]), static_cast<s16>(vs[i]), 0);
    }
    PRIMITIVE_BUILDER builder;
    builder.Begin(kScreenQuadFormat, 0, PBT_DYNAMIC);
    builder.AddStrip(4, strip);
    const u32* list = builder.End();
    if (list == nullptr) {
        return false;
    }
    Scene::Add2DPrimitive(material, list, kScreenQuadFlags);
    return true;
}

}  // namespace Morwel::RFW
