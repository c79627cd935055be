#pragma once
// The animated-material runtime: the attached gropers and bind groups, the material table (one slot per
// model material whose base texture may be animated), the instances that tie a material to a bind group
// (one control per binding, one handle array of shader-core materials per state), the renderer interface
// through which every texture, material and channel reader is made, the iterator that turns one draw of
// a material at a render time into its passes, and the editing calls of the effects property editor.
// Main thread only; nothing allocates per frame.
#include <cstdint>

#include "Gropers/GroperTypes.h"
#include "Maths/cTime.h"

class cBrisaTokenTable;

namespace Zeph::Allocator {
class ITaggedAllocator;
}

// What the runtime asks of the renderer. Handles of slots 10 to 20 are channel readers.
class iGroper {
public:
    virtual u32 MaterialRegister(s32 texture, cGroperMaterialSettings* settings, const char* group, s32 layer, s32 type,
                                 u32 flags, f32 mipMapBias, std::uintptr_t user, const char* name) = 0;
    virtual void MaterialUnRegister(u32 handle) = 0;
    virtual void MaterialPostRegister(u32& base, u32& handle, u8 shaderType) = 0;
    virtual bool FogBuild(cVodezReader* locator, u32& colour) = 0;
    virtual void SetMipMapBias(u32 handle, f32 bias) = 0;
    virtual void SetAlphaTestValue(u32 handle, u8 value) = 0;
    virtual s32 TextureRegister(const char* name, cGroperMaterialSettings* settings, bool flag) = 0;
    virtual void TextureUnRegister(s32 handle) = 0;
    virtual void TextureBind(s32 handle, cGroperMaterialSettings* settings) = 0;
    virtual bool IsInstance(cVodezReader* id, cGroperBindGroup* group) = 0;
    virtual u32 InstanceGetValue(cVodezReader* handle, const cTime& time) = 0;
    virtual cVodezReader* UVMatrixRegister(cVodezReader* id, cGroperBindGroup* group, cGroperBinding* binding) = 0;
    virtual void UVMatrixUnRegister(cVodezReader* handle) = 0;
    virtual void GetUVMatrix(cVodezReader* handle, cMatrix& m) = 0;
    virtual cVodezReader* LocatorRegister(cVodezReader* id, cGroperBindGroup* group, cGroperBinding* binding) = 0;
    virtual void LocatorUnRegister(cVodezReader* handle) = 0;
    virtual cVodezReader* InstanceRegister(cVodezReader* id, cGroperBindGroup* group, cGroperBinding* binding) = 0;
    virtual void InstanceUnRegister(cVodezReader* handle) = 0;
    virtual cVodezReader* InstanceTemplateRegister(cGroperBindGroup* group) = 0;
    virtual void InstanceTemplateUnRegister(cVodezReader* handle) = 0;

protected:
    ~iGroper() = default;
};

struct cGroperControl {
    void Init();

    u32 mValue;
    u32 mValueOld;
    f32 mBlendTime;
    cTime mValueChangeTime;
    cTime mValueOldTime;
    cGroperBinding* mpBinding;
    cVodezReader* mpInstanceHandle;
    cVodezReader* mpLocatorHandle;
    cVodezReader* mpUVMatrixHandle;
    cParticleRandomSeed mSeed;
    u32** mppMaterialHandles;  // one array per state of the binding (null while its groper is absent)
};

struct cGroperMaterial;

struct cGroperInstance {
    cGroperMaterial* mpMaterial;
    cGroperControl* mpControls;
    cGroperBindGroup* mpBindGroup;
    cGroperInstance* mpNext;
};

struct cGroperMaterial {
    void Init();

    s32 mRefCount;
    u32 mTextureNameHash;
    const char* mpGroupName;
    cVodezReader* mpInstanceID;
    u32 mFlags;  // 0x1: a depth prepass; 0x2 passed on to material registration
    s32 mLayer;
    s32 mType;
    u32 mBaseMaterialHandle;
    s32 mBaseTextureHandle;
    u32 mPrePassMaterialHandle;
    s32 mZBias;
    f32 mMipMapBias;
    cGroperInstance* mpGroperInstance;
};

class GROPERS {
public:
    static constexpr u32 kMaterialCount = 5632;
    static constexpr u32 kMaterialWords = kMaterialCount / 32;

    static void AppInit(Zeph::Allocator::ITaggedAllocator* allocator);
    static void AppDeInit();
    static void SetpRenderer(iGroper* renderer) { mpRenderer = renderer; }

    // Loads decode, build and attach; null (with one diagnostic) when the block is refused.
    static cGroper* GroperBinLoad(const void* data, u32 size);
    static void GroperBinUnLoad(cGroper* groper);
    static cGroperBindGroup* BindGroupBinLoad(const void* data, u32 size);
    static void BindGroupBinUnLoad(cGroperBindGroup* group);
    // The attached groper or bind group decoded from that block, or null.
    static cGroper* GroperFindByBlock(const void* block);
    static cGroperBindGroup* BindGroupFindByBlock(const void* block);

    static void GroperAttach(cGroper* groper);
    static void GroperDetach(cGroper* groper);
    static cGroper* GroperFind(u32 nameHash);
    static void BindGroupAttach(cGroperBindGroup* group);
    static void BindGroupDetach(cGroperBindGroup* group);

    static u16 TextureRegister(const char* textureName, const char* groupName, s32 layer, s32 type, u32 flags,
                               cVodezReader* instanceId, float mipMapBias, bool textureFlag, const char* materialName);
    static void TexturePostRegister(u16 index);
    static void TextureUnRegister(u16 index);
    static u16 TextureGetFree();

    static cGroperInstance* InstanceCreate(cGroperMaterial* material, cGroperBindGroup* group, cVodezReader* instanceId,
                                           bool postRegister);
    static void InstanceDestroy(cGroperInstance* instance);

    static void GroperTexturesLoad(cGroper* groper);
    static void GroperTexturesUnLoad(cGroper* groper);
    static u32* GroperMaterialsLoad(cGroper* groper, const char* groupName, s32 layer, s32 type, u32 flags, s32 baseTexture,
                                    float mipMapBias);
    static void GroperMaterialsPostRegister(cGroper* groper, u32* handles, u32& baseMaterial);
    static void GroperMaterialsUnLoad(cGroper* groper, u32* handles);

    // Token tables of the property editor.
    static const cBrisaTokenTable* GetpGroperTokenTable();
    static const cBrisaTokenTable* GetpGroperBindGroupTokenTable();
    static const cBrisaTokenTable* GetpGroperBindingTokenTable();
    static const cBrisaTokenTable* GetpGroperPassTokenTable();
    static const cBrisaTokenTable* GetpGroperStateTokenTable();
    static const cBrisaTokenTable* GetpGroperUVTokenTable();

    // Small records (controls, handle arrays, instances): from the effects' small allocator when they fit,
    // else from the module allocator. Null when neither has memory.
    static void* SmallAlloc(u32 size);
    static void SmallFree(void* block, u32 size);
    // Arrays and wave forms of definitions, from the module allocator.
    static void* ArrayAlloc(u32 size, const char* tag, s32 line);
    static void ArrayFree(void* block, u32 size);

    static Zeph::Allocator::ITaggedAllocator* mpAllocator;
    static iGroper* mpRenderer;
    static cGroper* mpGropers;
    static cGroperBindGroup* mpBindGroups;
    static u32 mDisabledFlag;
    static cGroperMaterial mMaterials[kMaterialCount];
    static u32 mMaterialActiveFlags[kMaterialWords];
    static u32 mMaterialIndexLast;
    static u32 mSeedNext;  // the next control's seed
};

// The editor's token tables (names hashed by GroperPrepareTables, which the runtime's AppInit runs).
struct sBrisaMemberToken;
extern sBrisaMemberToken gGroperTokens[];
extern sBrisaMemberToken gGroperBindGroupTokens[];
extern sBrisaMemberToken gGroperBindingTokens[];
extern sBrisaMemberToken gGroperStateTokens[];
extern sBrisaMemberToken gGroperUVTokens[];
extern sBrisaMemberToken gGroperWaveTokens[];
extern sBrisaMemberToken gGroperPassTokens[];
extern cBrisaTokenTable gGroperWaveTokenTable;
void GroperPrepareTables();

// One draw of a material at a render time: Init, then PassBuild until it answers false.
class cGroperIterator {
public:
    // Draw flags.
    static constexpr u32 kColour = 0x1;
    static constexpr u32 kUVMatrix = 0x2;
    static constexpr u32 kVertexMod = 0x4;
    static constexpr u32 kPrePass = 0x8;
    static constexpr u32 kProjected = 0x10;

    bool Init(u16 index, const cTime& renderTime);
    bool PassBuild();
    bool ControlInit();

    // The pass of the current draw, or null for the prepass and the base material.
    const cGroperPass* GetpPass() const { return mpPass; }

    cMatrix mMatUV;
    cTime mRenderTime{0};
    cGroperInstance* mpIns = nullptr;
    u32 mRGBA = 0x80808080u;
    u32 mMaterialIndex = 0;
    u32 mMaterialHandle = 0;
    u32 mBaseMaterialHandle = 0;
    u32 mPrePassMaterialHandle = 0;
    u32 mFlags = 0;
    u32 mBaseMaterialDone = 0;
    u32 mPrePassDone = 0;
    u32 mCullType = 0;
    u32 mControlIndex = 0;
    u32 mCrossCount = 0;
    u32 mCrossIndex = 0;
    u32 mPassIndex = 0;
    u32 mInterFrameIndex = 0;
    f32 mWeights[2] = {};
    u32 mSurface = 0;
    f32 mTimes[2] = {};
    u32 mCrossValues[2] = {};
    f32 mCrossWeights[2] = {};
    cGroper* mpGropers[2] = {};

private:
    const cGroperPass* mpPass = nullptr;
    bool mBaseYielded = false;  // without an instance: the base material has been given
};
