/*
 * Connects the animated-material runtime to the engine: module start-up and shutdown, the clock
 * and camera, and the renderer interface through which materials, textures and animation channels
 * are registered and read. PreInit installs gGroperRender_SC as the runtime's renderer, and Init
 * adds the file handlers if an asset link is set. The update and render steps copy time and camera
 * into globals here and into GROPERSHOWER; UV matrix reads and fog use the global copies. Material
 * and texture calls translate groper settings into the engine's own state.
 */
#include "Gropers/cGroperModule.h"

#include <cmath>

#include "BrisaFog.h"
#include "Common/KeyTables.h"
#include "Gropers/GroperShower.h"
#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/RenderRegion.h"
#include "NGC/Texture.h"
#include "Vodez/Vodez.h"
#include "cRenderFrameWork.h"
#include "framework/toolkits/time/Clocks.h"

cGroperModule gGroperModule;
cGroperRender_SC gGroperRender_SC;
cTime gGroperSC_Time{0};
cCamera gGroperSC_Camera;

namespace {

// Groper values to shader-core values.
constexpr sKeyValue kBlendModes[26] = {{0, 1},   {1, 2},   {2, 3},   {3, 4},   {4, 5},   {5, 6},   {6, 7},
                                        {7, 8},   {8, 9},   {9, 10},  {10, 11}, {11, 12}, {12, 13}, {13, 14},
                                        {14, 15}, {15, 16}, {16, 17}, {17, 18}, {18, 19}, {19, 20}, {20, 21},
                                        {21, 22}, {22, 23}, {23, 24}, {24, 25}, {25, 26}};
// Blend modes move up by one (0 to 1, 25 to 26); the values in this table and the next two map to
// themselves.
constexpr sKeyValue kAlphaTestModes[8] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}};
constexpr sKeyValue kTextureModes[8] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}};
constexpr sKeyValue kZTestModes[6] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};

// The render-state alpha modes of a depth prepass: the shader core's equivalents of the console's 3 and 23.
constexpr u32 kPrePassAlphaMode = 3;
constexpr u32 kDepthOnlyAlphaMode = 23;

}  // namespace

const cKeyValueTable gGroperMaterialBlendModeTable{26, kBlendModes};
const cKeyValueTable gGroperMaterialAlphaTestModeTable{8, kAlphaTestModes};
const cKeyValueTable gGroperMaterialTextureModeTable{8, kTextureModes};
const cKeyValueTable gGroperMaterialZTestModeTable{6, kZTestModes};

namespace {

const cTime& Clock() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline]; }

// Handles travel as u32 made by sign-extending an s16, so narrowing restores them: 0xFFFFFFFF is
// -1 again.
EngineMaterial* MaterialOf(u32 handle) { return EngineMaterialManager::MaterialGetFromId(static_cast<s16>(handle)); }

}  // namespace

// [SECTION] Module

int cGroperModule::PreInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    mpAllocator = allocator;
    GROPERS::AppInit(allocator);
    // AppInit on its own leaves the runtime without a renderer, as ResetForTests relies on, so the
    // renderer is set after it.
    GROPERS::SetpRenderer(&gGroperRender_SC);
    return MODULE_DONE;
}

int cGroperModule::Init() {
    if (mpAssetLink != nullptr) {
        mpAssetLink->AddHandlers();
    }
    return MODULE_DONE;
}

int cGroperModule::DeInit() { return MODULE_DONE; }

int cGroperModule::PostDeInit() {
    if (mpAssetLink != nullptr) {
        // The handlers go before the runtime, so that no asset block is handed to a runtime that
        // has already shut down.
        mpAssetLink->RemoveHandlers();
    }
    GROPERS::AppDeInit();
    return MODULE_DONE;
}

void cGroperModule::ResetForTests() {
    // Without a renderer the runtime registers no texture: a boot that never starts the module draws
    // models without animated materials, as at power-on.
    GROPERS::AppInit(nullptr);
    mpAllocator = nullptr;
    ForgetCallsForTests();
}

int cGroperModule::RenderUpdate(sRenderScene&, const cTime& time) {
    cGroperRender_SC::SetTime(time);
    GROPERSHOWER::SetTime(time);
    return MODULE_DONE;
}

int cGroperModule::Render(sRenderView& view, const cTime& time) {
    // Other view types leave the clocks and camera as they were, so fog distance keeps to the last
    // full view's camera. The shower takes the view's own time here, while the channel reads take
    // the time passed in.
    if (view.mViewType == RENDERVIEW_FULL) {
        cGroperRender_SC::SetTime(time);
        cGroperRender_SC::SetCamera(view.mCam);
        GROPERSHOWER::SetCamera(view.mCam);
        GROPERSHOWER::SetTime(view.mTime);
    }
    return MODULE_DONE;
}

void SetGroperTime(const cTime& time) {
    cGroperRender_SC::SetTime(time);
    GROPERSHOWER::SetTime(time);
}

void cGroperRender_SC::SetTime(const cTime& time) { gGroperSC_Time = time; }
void cGroperRender_SC::SetCamera(const cCamera& camera) { gGroperSC_Camera = camera; }

// [SECTION] Materials

u32 cGroperRender_SC::MaterialRegister(s32 texture, cGroperMaterialSettings* settings, const char* group, s32 layer, s32 type,
                                       u32 flags, f32 mipMapBias, std::uintptr_t, const char* name) {
    if (settings != nullptr) {
        // The settings add to the caller's layer rather than replace it, but a group name replaces
        // the caller's when the flag and the name are both present.
        layer += settings->mLayer;
        if ((settings->mFlags & GROPER_MATERIAL_LAYERGROUP) != 0 && settings->mpLayerGroupName != nullptr) {
            group = settings->mpLayerGroupName;
        }
    }
    // The shader core keeps no caller word, so the user value stays with the runtime.
    const s16 handle = LayerManager::_Register_Material(texture, group, static_cast<s16>(layer), 0, (flags & 2u) != 0 ? 1u : 0u,
                                                        static_cast<LayerManager::LayerType>(type), name);
    EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(handle);
    if (handle == EngineMaterialManager::INVALID_MATERIAL_HANDLE || material == nullptr) {
        return static_cast<u32>(static_cast<s32>(handle));
    }
    EngineMaterialManager::SetMipMapBias(handle, mipMapBias, 0);
    RENDERSTATE_BUNDLE& state = material->rstate;
    if (settings != nullptr) {
        const u32 f = settings->mFlags;
        material->texture_list[0].set_not_wrapping_u((f & GROPER_MATERIAL_WRAPU) == 0);
        material->texture_list[0].set_not_wrapping_v((f & GROPER_MATERIAL_WRAPV) == 0);
        u32 mask = 0;
        // Bit 0 of flags overrides the blend mode and the depth-write setting with a fixed alpha
        // mode and no depth write; alpha test and depth test still come from the settings.
        if ((flags & 1u) != 0) {
            state.set_alpha_mode(kPrePassAlphaMode);
            mask = alphamode_framemask_default[kPrePassAlphaMode];
            state.set_zwrite_enable(0);
        } else {
            const u32 mode = gGroperMaterialBlendModeTable.GetValue(settings->mBlendMode);
            state.set_alpha_mode(mode);
            mask = mode < 29 ? alphamode_framemask_default[mode] : 0;
            state.set_zwrite_enable((f & GROPER_MATERIAL_ZWRITE) != 0);
        }
        state.set_alphatest_enable((f & GROPER_MATERIAL_ALPHATESTENABLE) != 0);
        state.set_alphatest_method(gGroperMaterialAlphaTestModeTable.GetValue(settings->mAlphaTestMode));
        state.set_alphatest_value(settings->mAlphaTestValue);
        // A set mask bit blocks writes to that frame bit. Either disable flag replaces the alpha
        // mode's default mask entirely: alpha alone gives 0xFF000000, both give 0xFFFFFFFF.
        if ((f & (GROPER_MATERIAL_ALPHAWRITEDISABLE | GROPER_MATERIAL_RGBWRITEDISABLE)) != 0) {
            mask = ((f & GROPER_MATERIAL_ALPHAWRITEDISABLE) != 0 ? 0xFF000000u : 0u) |
                   ((f & GROPER_MATERIAL_RGBWRITEDISABLE) != 0 ? 0x00FFFFFFu : 0u);
        }
        state.set_frame_mask(mask);
        const u32 used = material->texturesUsedMask();
        const u32 textureMode = gGroperMaterialTextureModeTable.GetValue(settings->mTextureMode);
        // Slot 0 is set even if unused, then the loop runs up to the highest used slot, gaps
        // included: a mask of 5 covers slots 0, 1 and 2, since 5 >> 3 is 0.
        for (u32 slot = 0; slot < EngineMaterial::kPasses && (slot == 0 || (used >> slot) != 0); ++slot) {
            material->texture_list[slot].set_texture_mode(textureMode);
        }
        // This replaces the bias set above with the sum of both: -0.5 in the settings and 0.25
        // from the caller give -0.25.
        EngineMaterialManager::SetMipMapBias(handle, settings->mMipMapBias + mipMapBias, 0);
        material->zbias = static_cast<s16>(settings->mZBias);
        state.set_zdepthtest_method(gGroperMaterialZTestModeTable.GetValue(settings->mZTestMode));
    } else if ((flags & 1u) != 0) {
        state.set_alphatest_enable(1);
        state.set_alpha_mode(kDepthOnlyAlphaMode);
        state.set_frame_mask(alphamode_framemask_default[kDepthOnlyAlphaMode]);
        state.set_zwrite_enable(1);
    }
    return static_cast<u32>(static_cast<s32>(handle));
}

void cGroperRender_SC::MaterialUnRegister(u32 handle) {
    s16 material = static_cast<s16>(handle);
    LayerManager::UnRegister_Material(material);
}

// Completes a pass material from its base, then reduces both. Type 0 copies the base's textures
// from slot 1 up, with their wrap bits, and its pixel shader; type 1 sets a shader alone; type 2
// puts the base's first texture in slot 1 and sets a shader. Other types go straight to the
// reduction. Both handles are in and out, so the caller must go on with the values written back.
// If either material is missing, nothing changes.
void cGroperRender_SC::MaterialPostRegister(u32& base, u32& handle, u8 shaderType) {
    EngineMaterial* from = MaterialOf(base);
    EngineMaterial* to = MaterialOf(handle);
    if (from == nullptr || to == nullptr) {
        return;
    }
    const s16 pass = static_cast<s16>(handle);
    if (shaderType == 0) {
        for (u32 slot = 1; slot < EngineMaterial::kPasses; ++slot) {
            const s32 texture = from->texture_list[slot].tex_handle;
            if (texture == 0 || texture == EngineTextureManager::NOTEXTURE_HANDLE) {
                continue;
            }
            EngineMaterialManager::RegisterPassTexture(pass, texture, slot);
            to->texture_list[slot].set_not_wrapping_u(from->texture_list[slot].not_wrapping_u());
            to->texture_list[slot].set_not_wrapping_v(from->texture_list[slot].not_wrapping_v());
        }
        to->pixel_shader_handle = from->pixel_shader_handle;
    } else if (shaderType == 1) {
        EngineMaterialManager::SetPixelShaderHandle(pass, 1);
    } else if (shaderType == 2) {
        EngineMaterialManager::RegisterPassTexture(pass, from->texture_list[0].tex_handle, 1);
        to->texture_list[1].set_not_wrapping_u(from->texture_list[0].not_wrapping_u());
        to->texture_list[1].set_not_wrapping_v(from->texture_list[0].not_wrapping_v());
        EngineMaterialManager::SetPixelShaderHandle(pass, 23);
    }
    // Reduction comes last so that it works on the finished materials. It may give back a
    // different handle, so pass must not be used after it.
    base = static_cast<u32>(static_cast<s32>(EngineMaterialManager::Reduce_Material(static_cast<s16>(base))));
    handle = static_cast<u32>(static_cast<s32>(EngineMaterialManager::Reduce_Material(pass)));
}

void cGroperRender_SC::SetMipMapBias(u32 handle, f32 bias) {
    if (MaterialOf(handle) != nullptr) {
        EngineMaterialManager::SetMipMapBias(static_cast<s16>(handle), bias, 0);
    }
}

void cGroperRender_SC::SetAlphaTestValue(u32 handle, u8 value) {
    if (EngineMaterial* material = MaterialOf(handle); material != nullptr) {
        material->rstate.set_alphatest_value(value);
    }
}

// [SECTION] Textures

s32 cGroperRender_SC::TextureRegister(const char* name, cGroperMaterialSettings* settings, bool flag) {
    if (name == nullptr) {
        return 0;
    }
    if (settings != nullptr) {
        // A bind texture is registered unbound and gets its image from TextureBind, which needs a
        // region name. The flag argument has no effect when settings are given.
        return (settings->mFlags & GROPER_MATERIAL_BIND) != 0 ? EngineTextureManager::Register_TextureUnBound(name, 1)
                                                               : EngineTextureManager::Register_Texture(name, 0xC0000);
    }
    return EngineTextureManager::Register_Texture(name, 0xC0000u | (flag ? 0x08000000u : 0u));
}

void cGroperRender_SC::TextureUnRegister(s32 handle) { EngineTextureManager::UnRegister_Texture(handle); }

void cGroperRender_SC::TextureBind(s32 handle, cGroperMaterialSettings* settings) {
    if (settings == nullptr || settings->mpRenderRegionName == nullptr) {
        return;
    }
    const s32 region = RenderRegionManager::GetRegionHandle(settings->mpRenderRegionName);
    // A negative region handle, or the texture handle 0 that TextureRegister returns for a null
    // name, binds nothing.
    if (region >= 0 && handle != 0) {
        EngineTextureManager::Bind_Texture(handle, region, 0);
    }
}

// [SECTION] Channel readers

bool cGroperRender_SC::IsInstance(cVodezReader* id, cGroperBindGroup* group) {
    if (id == nullptr || group == nullptr || group->mpInstanceTemplate == nullptr) {
        return false;
    }
    return VODEZ::IsOnSameNode(group->mpInstanceTemplate, id) || VODEZ::IsOnAncestorNode(group->mpInstanceTemplate, id);
}

u32 cGroperRender_SC::InstanceGetValue(cVodezReader* handle, const cTime& time) {
    u32 value = 0;
    if (handle != nullptr) {
        VODEZ::ReaderUpdate(handle, &value, time);
    }
    return value;
}

cVodezReader* cGroperRender_SC::UVMatrixRegister(cVodezReader* id, cGroperBindGroup*, cGroperBinding*) {
    // The size has to match the cMatrix that GetUVMatrix lets the reader fill, 64 bytes.
    return VODEZ::ReaderCreate(VODEZ::ReaderGetNode(id), nullptr, "UV_MATRIX", "cMatrix", Clock(), 64);
}

void cGroperRender_SC::UVMatrixUnRegister(cVodezReader* handle) {
    if (handle != nullptr) {
        VODEZ::ReaderDestroy(handle, Clock());
    }
}

void cGroperRender_SC::GetUVMatrix(cVodezReader* handle, cMatrix& m) {
    // Set before the read, so that a null reader gives an identity, which leaves texture
    // coordinates unchanged.
    m.BuildIdentity();
    if (handle != nullptr) {
        VODEZ::ReaderUpdate(handle, &m, gGroperSC_Time);
    }
}

cVodezReader* cGroperRender_SC::LocatorRegister(cVodezReader* id, cGroperBindGroup*, cGroperBinding*) {
    return id != nullptr ? VODEZ::ReaderCreate(id, "cMatrix", Clock()) : nullptr;
}

void cGroperRender_SC::LocatorUnRegister(cVodezReader* handle) {
    if (handle != nullptr) {
        VODEZ::ReaderDestroy(handle, Clock());
    }
}

cVodezReader* cGroperRender_SC::InstanceRegister(cVodezReader* id, cGroperBindGroup*, cGroperBinding* binding) {
    // The node comes from id but the channel name from the binding, so binding must not be null.
    return VODEZ::ReaderCreate(VODEZ::ReaderGetNode(id), nullptr, binding->mpVodezVarName, "U32", Clock(), 4);
}

void cGroperRender_SC::InstanceUnRegister(cVodezReader* handle) {
    if (handle != nullptr) {
        VODEZ::ReaderDestroy(handle, Clock());
    }
}

cVodezReader* cGroperRender_SC::InstanceTemplateRegister(cGroperBindGroup* group) {
    return VODEZ::ReaderCreate(nullptr, group->mpVodezNodeName, "GROPER_STATE", "U32", Clock(), 4);
}

void cGroperRender_SC::InstanceTemplateUnRegister(cVodezReader* handle) {
    if (handle != nullptr) {
        VODEZ::ReaderDestroy(handle, Clock());
    }
}

bool cGroperRender_SC::FogBuild(cVodezReader* locator, u32& colour) {
    // Returning false leaves colour untouched; a null locator counts as no fog.
    if (cBrisaFog::mSingleton.mEnabledFlag == 0 || locator == nullptr) {
        return false;
    }
    cMatrix m;
    m.BuildIdentity();
    VODEZ::ReaderUpdate(locator, &m, gGroperSC_Time);
    // The locator's translation row is its position. An offset of (3, 0, 4) gives a squared length
    // of 25 and a distance of 5; w stays out of the sum.
    const cVector d = m.wa - gGroperSC_Camera.mPos;
    const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
    const float distance = squared != 0.0f ? std::sqrt(squared) : 0.0f;
    colour = cBrisaFog::mSingleton.GetFoggedRGBA(distance, colour);
    return true;
}
