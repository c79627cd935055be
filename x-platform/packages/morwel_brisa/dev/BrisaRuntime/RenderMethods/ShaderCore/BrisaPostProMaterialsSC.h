#pragma once
// The post-processing plugins' material sets: one pool of 16 per drawing plugin kind. A behaviour takes
// a set when its descriptor is built or its plugin registered and gives it back when unbuilt or
// unregistered, so textures and materials live from load to unload of an effect, not per frame. Every
// behaviour asking for the same layer group, layer offset and texture shares one set. Main thread only.
//
// Textures are named after the set's kind and pool slot (unique on any host, well under 57 characters).
// A set whose layer group or engine layer cannot be had is not made: Register answers null and the
// layer map is left alone.
#include "platform/types.h"

struct cBrisaPostProDescriptor;

class cBrisaPostProPluginMaterialSC {
public:
    virtual ~cBrisaPostProPluginMaterialSC() = default;
    // Creates the set's textures and materials from the base fields; false when a material had no layer
    // (whatever was made is released again).
    virtual bool Init() = 0;
    virtual void DeInit() = 0;

    u32 mRefCount = 0;  // behaviours holding the set; 0 marks a free slot
    const char* mpTextureName = nullptr;     // the descriptor's, not a copy
    const char* mpLayerGroupName = nullptr;  // the layer manager's group name or the "FSFX" constant
    s32 mRenderGroup = 0;                    // layer offset within the group (16-bit)
    u32 mSlot = 0;                           // position in the pool, which names the textures
};

// Texture handles are the texture manager's, material handles the material registry's 16-bit ones.
class cBrisaPostProBloomMaterials final : public cBrisaPostProPluginMaterialSC {
public:
    // Bloom sets are counted and shared but create nothing.
    bool Init() override { return true; }
    void DeInit() override {}
};

class cBrisaPostProBulgeMaterials final : public cBrisaPostProPluginMaterialSC {
public:
    bool Init() override;
    void DeInit() override;
    s32 mTexture = 0;
    s16 mMaterial = 0;
};

class cBrisaPostProLensMaterials final : public cBrisaPostProPluginMaterialSC {
public:
    bool Init() override;
    void DeInit() override;
    s32 mTexture = 0;
    s16 mMaterial = 0;
};

class cBrisaPostProTextureTintMaterial final : public cBrisaPostProPluginMaterialSC {
public:
    bool Init() override;
    void DeInit() override;
    s32 mTexture = 0;
    s16 mMaterial = 0;
};

class cBrisaPostProFlexibleTintMaterials final : public cBrisaPostProPluginMaterialSC {
public:
    static constexpr u32 kUsed = 8;
    bool Init() override;
    void DeInit() override;
    s32 mTextures[20] = {};
    s16 mMaterials[20] = {};  // 0 to 7 are used
};

class cBrisaPostProGloomMaterials final : public cBrisaPostProPluginMaterialSC {
public:
    bool Init() override;
    void DeInit() override;
    s32 mScreenTexture = 0;
    s32 mThresholdTexture = 0;
    s32 mMipMapTextures[4] = {};
    s32 mMipMapDebugTextures[4] = {};
    s16 mScreenClearMaterial = 0;
    s16 mScreenMaterial = 0;
    s16 mThresholdMaterial = 0;
    s16 mClearEdgeMaterial = 0;
    s16 mMipMapMaterials[4] = {};
    s16 mMipMapDebugMaterials[4] = {};

private:
    // One texture-and-material pair; `texture` null for the untextured pairs, `number` names the texture.
    bool CreateGloomResource(s32* texture, u32 number, s16& material, u32 alphaMode, u32 frameMask, const char* group);
    void ReleaseGloomResource(s32* texture, s16 material);
};

class cBrisaPostProPluginMaterialManagerSC {
public:
    // A shared or newly made set, or null when the pool is full or the set could not be made.
    // `apDes` may be null (group "FSFX", offset 143, no texture).
    cBrisaPostProPluginMaterialSC* Register(cBrisaPostProDescriptor* apDes);
    // Gives one reference back; the last one runs DeInit. Null is ignored.
    void UnRegister(cBrisaPostProPluginMaterialSC* set);

    cBrisaPostProPluginMaterialSC* At(u32 index) const;

    cBrisaPostProPluginMaterialSC* mpMats = nullptr;  // the first set of the pool, walked with the stride mMatSize
    u32 mMatSize = 0;
    u32 mMatCount = 0;
};

extern cBrisaPostProPluginMaterialManagerSC gBrisaPostProBloomMaterialManager;
extern cBrisaPostProPluginMaterialManagerSC gBrisaPostProBulgeMaterialManager;
extern cBrisaPostProPluginMaterialManagerSC gBrisaPostProFlexibleTintMaterialManager;
extern cBrisaPostProPluginMaterialManagerSC gBrisaPostProTextureTintMaterialManager;
extern cBrisaPostProPluginMaterialManagerSC gBrisaPostProGloomMaterialManager;
extern cBrisaPostProPluginMaterialManagerSC gBrisaPostProLensMaterialManager;

extern cBrisaPostProBloomMaterials gBrisaPostProBloomMaterials[16];
extern cBrisaPostProBulgeMaterials gBrisaPostProBulgeMaterials[16];
extern cBrisaPostProFlexibleTintMaterials gBrisaPostProFlexibleTintMaterials[16];
extern cBrisaPostProTextureTintMaterial gBrisaPostProTextureTintMaterials[16];
extern cBrisaPostProGloomMaterials gBrisaPostProGloomMaterials[16];
extern cBrisaPostProLensMaterials gBrisaPostProLensMaterials[16];

namespace BrisaPostProMaterialsSC {
// Tests: every pool slot free again (without releasing anything).
void ResetForTests();
}  // namespace BrisaPostProMaterialsSC
