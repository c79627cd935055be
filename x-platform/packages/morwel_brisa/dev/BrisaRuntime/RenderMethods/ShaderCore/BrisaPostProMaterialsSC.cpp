/*
 * Keeps the materials and textures of the full-screen effects in fixed pools, one pool of 16 sets
 * for each kind of effect. A manager's Register first looks for a set in use that suits the
 * descriptor and shares it by raising its count; otherwise it fills in a free set and runs its
 * Init. Init creates textures before the materials that use them, and on failure releases what it
 * had made. UnRegister lowers the count and runs DeInit once the last user is gone, so callers
 * must pair each successful Register with one UnRegister.
 */
#include "BrisaPostProMaterialsSC.h"

#include <strings.h>

#include <cstdio>
#include <initializer_list>

#include "BrisaRecords.h"
#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"

// The sets live in these arrays for the whole run, so a pointer returned by Register never
// dangles, though its slot may be filled anew once its count has fallen to zero.
cBrisaPostProBloomMaterials gBrisaPostProBloomMaterials[16];
cBrisaPostProBulgeMaterials gBrisaPostProBulgeMaterials[16];
cBrisaPostProFlexibleTintMaterials gBrisaPostProFlexibleTintMaterials[16];
cBrisaPostProTextureTintMaterial gBrisaPostProTextureTintMaterials[16];
cBrisaPostProGloomMaterials gBrisaPostProGloomMaterials[16];
cBrisaPostProLensMaterials gBrisaPostProLensMaterials[16];

// Each manager holds only its pool's start, the size of one set and the number of sets. The size
// must be that of the pool's own element type, since sets are found by stepping that many bytes.
// Being constinit, the managers are ready before any dynamic initialisation runs.
constinit cBrisaPostProPluginMaterialManagerSC gBrisaPostProBloomMaterialManager{gBrisaPostProBloomMaterials,
                                                                                 sizeof(cBrisaPostProBloomMaterials), 16};
constinit cBrisaPostProPluginMaterialManagerSC gBrisaPostProBulgeMaterialManager{gBrisaPostProBulgeMaterials,
                                                                                 sizeof(cBrisaPostProBulgeMaterials), 16};
constinit cBrisaPostProPluginMaterialManagerSC gBrisaPostProFlexibleTintMaterialManager{
    gBrisaPostProFlexibleTintMaterials, sizeof(cBrisaPostProFlexibleTintMaterials), 16};
constinit cBrisaPostProPluginMaterialManagerSC gBrisaPostProTextureTintMaterialManager{
    gBrisaPostProTextureTintMaterials, sizeof(cBrisaPostProTextureTintMaterial), 16};
constinit cBrisaPostProPluginMaterialManagerSC gBrisaPostProGloomMaterialManager{gBrisaPostProGloomMaterials,
                                                                                 sizeof(cBrisaPostProGloomMaterials), 16};
constinit cBrisaPostProPluginMaterialManagerSC gBrisaPostProLensMaterialManager{gBrisaPostProLensMaterials,
                                                                                sizeof(cBrisaPostProLensMaterials), 16};

namespace {

constexpr s32 kDefaultRenderGroup = 143;

// Texture names: the kind's prefix and a number from the pool slot (and, for gloom, the field).
enum : u32 { kBulgeNames = 0x100, kLensNames = 0x200, kGloomNames = 0x300 };

// The render settings in which the effects' materials differ; whatever is the same for all of them
// is written directly in MakeMaterial.
struct MaterialState {
    u32 alphaMode;
    u32 frameMask;
    bool keepDepthTest;  // leaves zdepthtest_enable as registered
    s32 textureMode;     // -1 leaves it as registered
    bool noWrap;
    bool clearTcc;
};

// A transparent material of the set's layer group and offset with the render state given; the invalid
// handle when the group or the layer cannot be had, in which case no layer record is written.
s16 MakeMaterial(s32 texture, const char* group, s32 offset, u32 callerWord, u32 flags, const MaterialState& state) {
    // The offset is narrowed to 16 bits, so a render group outside that range would wrap.
    const s16 handle = LayerManager::_Register_Material(texture, group, static_cast<s16>(offset), callerWord, flags,
                                                        LayerManager::LT_TRANSPARENT, nullptr);
    EngineMaterial* m = EngineMaterialManager::MaterialGetFromId(handle);
    // The handle and the looked-up pointer are both checked, because the state below is written
    // straight through the pointer.
    if (handle == EngineMaterialManager::INVALID_MATERIAL_HANDLE || m == nullptr) {
        return EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    }
    if (!state.keepDepthTest) {
        m->rstate.set_zdepthtest_enable(0);
    }
    m->rstate.set_zdepthtest_method(1);
    // The effects leave the depth buffer as it was, so whatever is drawn later still tests against
    // the scene's depth.
    m->rstate.set_zwrite_enable(0);
    m->rstate.set_alpha_mode(state.alphaMode);
    m->rstate.set_frame_mask(state.frameMask);
    for (u32 pass = 0; pass < EngineMaterial::kPasses; ++pass) {
        // Only passes the material really uses are touched, and a mode of -1 leaves their
        // registered mode alone.
        if ((m->texturesUsedMask() & (1u << pass)) != 0 && state.textureMode >= 0) {
            m->texture_list[pass].set_texture_mode(static_cast<u32>(state.textureMode));
        }
    }
    // Wrapping is turned off on the first pass only, in both directions.
    if (state.noWrap) {
        m->texture_list[0].set_not_wrapping_u(1);
        m->texture_list[0].set_not_wrapping_v(1);
    }
    if (state.clearTcc) {
        m->rstate.set_tcc(0);
    }
    return handle;
}

bool Made(s16 handle) { return handle != EngineMaterialManager::INVALID_MATERIAL_HANDLE; }

// Releases a material (and its layer when it was the last there); the set's field keeps its value.
void ReleaseMaterial(s16 handle) {
    // The caller's field still holds the old handle afterwards, so calling DeInit twice for one
    // Init would release the same material again. The managers prevent that through the count.
    if (Made(handle)) {
        s16 copy = handle;
        LayerManager::UnRegister_Material(copy);
    }
}

void ReleaseTexture(s32 handle) {
    // Sets without a texture hold the no-texture handle and pass through here untouched.
    if (handle != EngineTextureManager::NOTEXTURE_HANDLE) {
        s32 copy = handle;
        EngineTextureManager::UnRegister_Texture(copy);
    }
}

s32 UnboundTexture(const char* prefix, u32 number) {
    char name[32];
    // The prefix "BPP_Lens" with number 0x203 gives "BPP_Lens00000203". The longest prefix used
    // here has 14 characters, so with eight digits and the terminator the name needs 23 of the 32
    // bytes.
    std::snprintf(name, sizeof name, "%s%08x", prefix, number);
    return EngineTextureManager::Register_TextureUnBound(name, 1);
}

}  // namespace

// [SECTION] Sets

bool cBrisaPostProBulgeMaterials::Init() {
    // The slot is below 16, so it never reaches the bits of the kind's prefix, and each set in the
    // pool gets its own texture name.
    mTexture = UnboundTexture("", kBulgeNames | mSlot);
    mMaterial = MakeMaterial(mTexture, mpLayerGroupName, mRenderGroup, 0, 0, {BLENDMODE_COPYRGB, 0xFF000000u, true, 0, true, false});
    // The texture already exists at this point, so a failed material still needs DeInit to release
    // it; the invalid material handle is skipped there.
    if (!Made(mMaterial)) {
        DeInit();
        return false;
    }
    return true;
}

void cBrisaPostProBulgeMaterials::DeInit() {
    ReleaseMaterial(mMaterial);
    ReleaseTexture(mTexture);
}

bool cBrisaPostProLensMaterials::Init() {
    mTexture = UnboundTexture("BPP_Lens", kLensNames | mSlot);
    mMaterial = MakeMaterial(mTexture, mpLayerGroupName, mRenderGroup, 0, 1, {BLENDMODE_COPYRGB, 0xFF000000u, false, -1, true, false});
    if (!Made(mMaterial)) {
        DeInit();
        return false;
    }
    return true;
}

void cBrisaPostProLensMaterials::DeInit() {
    ReleaseMaterial(mMaterial);
    ReleaseTexture(mTexture);
}

bool cBrisaPostProTextureTintMaterial::Init() {
    // A set without a texture name is still valid: its material is made with no texture bound.
    mTexture = mpTextureName != nullptr ? EngineTextureManager::Register_Texture(mpTextureName, 0x000C0000u)
                                        : EngineTextureManager::NOTEXTURE_HANDLE;
    mMaterial = MakeMaterial(mTexture, mpLayerGroupName, mRenderGroup, 0, 1, {BLENDMODE_DESTMINUSSRC, 0, false, 1, false, false});
    if (!Made(mMaterial)) {
        DeInit();
        return false;
    }
    return true;
}

void cBrisaPostProTextureTintMaterial::DeInit() {
    ReleaseMaterial(mMaterial);
    ReleaseTexture(mTexture);
}

// After the first failure the loop carries on but only writes invalid handles. Every entry is
// therefore fresh when DeInit walks the whole array, and nothing left from an earlier use of the
// slot is released.
bool cBrisaPostProFlexibleTintMaterials::Init() {
    bool made = true;
    for (u32 i = 0; i < kUsed; ++i) {
        mTextures[i] = EngineTextureManager::NOTEXTURE_HANDLE;
        mMaterials[i] = made ? MakeMaterial(mTextures[i], mpLayerGroupName, mRenderGroup, 0, 1,
                                            {BLENDMODE_SRCALPHA_LIGHTMAP, 0xFF000000u, false, 0, true, true})
                             : EngineMaterialManager::INVALID_MATERIAL_HANDLE;
        made = made && Made(mMaterials[i]);
    }
    if (!made) {
        DeInit();
    }
    return made;
}

// Init gives these materials no textures, so there are none to release.
void cBrisaPostProFlexibleTintMaterials::DeInit() {
    for (u32 i = 0; i < kUsed; ++i) {
        ReleaseMaterial(mMaterials[i]);
    }
}

// Makes one material, along with its own texture if the caller passes a place for the handle. On
// failure the texture stays registered in that field, and Init's call to DeInit releases it.
bool cBrisaPostProGloomMaterials::CreateGloomResource(s32* texture, u32 number, s16& material, u32 alphaMode, u32 frameMask,
                                                      const char* group) {
    s32 handle = EngineTextureManager::NOTEXTURE_HANDLE;
    if (texture != nullptr) {
        // The slot takes the second hex digit and the texture's number the lowest: slot 2 with
        // number 5 gives 0x325. Numbers must stay below 16, or they would run into the slot's
        // digit and two sets would share a name.
        handle = *texture = UnboundTexture("brisagloomtex_", kGloomNames | (mSlot << 4) | number);
    }
    material = MakeMaterial(handle, group, mRenderGroup, 0, 1, {alphaMode, frameMask, false, 1, false, false});
    if (!Made(material)) {
        return false;
    }
    if (texture == nullptr) {
        if (EngineMaterial* m = EngineMaterialManager::MaterialGetFromId(material)) {
            // Without a texture the material must draw plain colour, so texturing is switched off
            // once the material exists.
            m->rstate.set_texturing_enabled(0);
        }
    }
    return true;
}

void cBrisaPostProGloomMaterials::ReleaseGloomResource(s32* texture, s16 material) {
    ReleaseMaterial(material);
    if (texture != nullptr) {
        ReleaseTexture(*texture);
    }
}

bool cBrisaPostProGloomMaterials::Init() {
    const s16 none = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    // Each handle is cleared before anything is made. The chain below stops at its first failure,
    // and DeInit then visits all the fields, so a value left from the slot's earlier use would be
    // released a second time.
    mScreenClearMaterial = mScreenMaterial = mThresholdMaterial = mClearEdgeMaterial = none;
    mScreenTexture = mThresholdTexture = EngineTextureManager::NOTEXTURE_HANDLE;
    for (u32 i = 0; i < 4; ++i) {
        mMipMapMaterials[i] = mMipMapDebugMaterials[i] = none;
        mMipMapTextures[i] = mMipMapDebugTextures[i] = EngineTextureManager::NOTEXTURE_HANDLE;
    }
    const char* own = mpLayerGroupName;
    // The textures of one set are told apart by a number of their own, 0 to 9.
    bool made = CreateGloomResource(nullptr, 0, mScreenClearMaterial, BLENDMODE_COPYRGB, 0, own) &&
                CreateGloomResource(&mScreenTexture, 0, mScreenMaterial, BLENDMODE_DESTMINUSSRC, 0xFF000000u, own) &&
                CreateGloomResource(&mThresholdTexture, 1, mThresholdMaterial, BLENDMODE_COPYRGB, 0xFF000000u, own) &&
                CreateGloomResource(nullptr, 0, mClearEdgeMaterial, BLENDMODE_COPYRGB, 0xFF000000u, own);
    // Four levels, each with a working pair and a debug pair: textures 2 to 5 and 6 to 9. The
    // debug materials go to the front end's debug group instead of the set's own.
    for (u32 i = 0; i < 4 && made; ++i) {
        made = CreateGloomResource(&mMipMapTextures[i], 2 + i, mMipMapMaterials[i], BLENDMODE_DESTMINUSSRC, 0xFF000000u, own) &&
               CreateGloomResource(&mMipMapDebugTextures[i], 6 + i, mMipMapDebugMaterials[i], BLENDMODE_COPYRGB, 0xFF000000u,
                                   LayerManager::GROUP_DEFAULT_FEDEBUG);
    }
    if (!made) {
        DeInit();
    }
    return made;
}

void cBrisaPostProGloomMaterials::DeInit() {
    // Levels are released from last to first, then the single materials in the reverse of the
    // order in which they were made.
    for (s32 i = 3; i >= 0; --i) {
        ReleaseGloomResource(&mMipMapTextures[i], mMipMapMaterials[i]);
        ReleaseGloomResource(&mMipMapDebugTextures[i], mMipMapDebugMaterials[i]);
    }
    ReleaseGloomResource(nullptr, mClearEdgeMaterial);
    ReleaseGloomResource(&mThresholdTexture, mThresholdMaterial);
    ReleaseGloomResource(&mScreenTexture, mScreenMaterial);
    ReleaseGloomResource(nullptr, mScreenClearMaterial);
}

// [SECTION] Managers

cBrisaPostProPluginMaterialSC* cBrisaPostProPluginMaterialManagerSC::At(u32 index) const {
    // Every set of a pool has its base at the same place, so the base of set i lies i strides on.
    return reinterpret_cast<cBrisaPostProPluginMaterialSC*>(reinterpret_cast<u8*>(mpMats) + index * mMatSize);
}

cBrisaPostProPluginMaterialSC* cBrisaPostProPluginMaterialManagerSC::Register(cBrisaPostProDescriptor* apDes) {
    // The group by its exact registered name, else "FSFX"; the set points at the group record's own name.
    const char* wanted = apDes != nullptr ? apDes->mpLayerGroupName : nullptr;
    // A missing descriptor, a missing name and an unknown group all fall back to the default
    // group, so a bad name does not make Register fail.
    if (wanted == nullptr || LayerManager::GetGroupIndex(wanted) < 0) {
        wanted = LayerManager::GROUP_DEFAULT_FSFX;
    }
    const s32 index = LayerManager::GetGroupIndex(wanted);
    // If even the default group is not registered, the constant name is used, so the group is
    // never null and the comparisons below are valid.
    const char* group = index >= 0 ? LayerManager::group[index].name : LayerManager::GROUP_DEFAULT_FSFX;
    const s32 renderGroup = apDes != nullptr ? static_cast<s32>(apDes->mRenderGroup) : kDefaultRenderGroup;
    const char* texture = apDes != nullptr ? apDes->mpTextureName : nullptr;

    // The whole pool is searched for a set to share before a free one is taken. Stopping at the
    // first free slot would create duplicates whenever a matching set sat further along.
    for (u32 i = 0; i < mMatCount; ++i) {
        cBrisaPostProPluginMaterialSC* set = At(i);
        if (set->mRefCount == 0 || set->mpLayerGroupName == nullptr || strcasecmp(set->mpLayerGroupName, group) != 0 ||
            set->mRenderGroup != renderGroup) {
            continue;
        }
        // A request without a texture accepts any set of the same group and render group, even one
        // that has a texture. A request that names one needs the same name, ignoring case, and
        // never matches a set without a name.
        if (texture == nullptr || (set->mpTextureName != nullptr && strcasecmp(set->mpTextureName, texture) == 0)) {
            ++set->mRefCount;
            return set;
        }
    }
    for (u32 i = 0; i < mMatCount; ++i) {
        cBrisaPostProPluginMaterialSC* set = At(i);
        if (set->mRefCount != 0) {
            continue;
        }
        // These fields are filled in before Init, which reads the group, the render group, the
        // texture name and the slot.
        set->mRenderGroup = renderGroup;
        set->mpLayerGroupName = group;
        // Only the descriptor's pointer is kept, so the text must remain valid while the set is in
        // use, as later Register calls compare against it.
        set->mpTextureName = texture;
        set->mSlot = i;
        // The count is raised only after success, so a failed set stays at zero and its slot can
        // be tried again.
        if (!set->Init()) {
            return nullptr;
        }
        set->mRefCount = 1;
        return set;
    }
    // Every slot is in use by a set that does not match, so callers must be ready for null.
    return nullptr;
}

void cBrisaPostProPluginMaterialManagerSC::UnRegister(cBrisaPostProPluginMaterialSC* set) {
    // A set already at zero is left alone; lowering its count would skip the release, and the slot
    // would no longer look free.
    if (set == nullptr || set->mRefCount == 0) {
        return;
    }
    if (--set->mRefCount == 0) {
        set->DeInit();
    }
}

// Only the counts are cleared. No DeInit runs, so materials and textures are not released, and the
// old handles stay in the sets until the next Init overwrites them.
void BrisaPostProMaterialsSC::ResetForTests() {
    for (cBrisaPostProPluginMaterialManagerSC* m :
         {&gBrisaPostProBloomMaterialManager, &gBrisaPostProBulgeMaterialManager, &gBrisaPostProFlexibleTintMaterialManager,
          &gBrisaPostProTextureTintMaterialManager, &gBrisaPostProGloomMaterialManager, &gBrisaPostProLensMaterialManager}) {
        for (u32 i = 0; i < m->mMatCount; ++i) {
            m->At(i)->mRefCount = 0;
        }
    }
}
