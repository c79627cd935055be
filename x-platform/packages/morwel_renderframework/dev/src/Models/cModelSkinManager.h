#pragma once
// Skinned models ("ModelSkinManager", priority 0). A skin is a model file drawn with a skeleton pose that
// the simulation publishes on a render data channel node ("cSkinBones", with the array "BONES" naming its
// bones, and "cSkinBlendShapes" with "WEIGHTS"). The manager creates skins for the entity plugins, keeps
// their settings and draws them once per view: pose read, cull, lights, palette, draw, shadow. A
// subordinate skin is a second model bound to a parent skin: it borrows the parent's readers and pose and
// is drawn right after it.
//
// Skins come from a 96-slot pool (then the base allocator); subordinates and fade models from the base
// allocator. Models over 128 bones or 64 morph targets are not drawn. Palettes are built for each view in
// the frame's primitive memory. Main thread only.
#include "Maths/cBound.h"
#include "Maths/cMatrix.h"
#include "Memory/cSlotAllocator.h"
#include "Models/cModelFade.h"
#include "Models/cModelRender.h"
#include "ModuleSystem/iModule.h"
#include "NGC/Scene.h"
#include "NGC/SceneLights.h"
#include "Rill/RillAssetManager.h"
#include "Types/RenderFrameWorkTypes.h"
#include "Visibility/Visibility.h"
#include "cLights.h"
#include "framework/toolkits/time/Clocks.h"
#include "platform/types.h"

class cVodezReader;
class cModelSkin;
class cModelSkinBase;
class cModelSkinSubordinate;
struct SBoneMapping;
struct FileGeomModelGroup;
// A resource named by words; the first is the file-name hash.
struct ResourceIdentifier;

class cModelSkinManager : public iModule {
public:
    enum eLightingType : s32 { eNONE = 0, eFLAT = 1, eLIT = 2 };
    enum eShadowType : s32 {
        eNOSHADOW = 0,
        eQBLOB = 1,
        eBLOB = 2,
        ePROJECTED = 3,
        eQSQUARE = 4,
        eSQUARE = 5,
        ePROJECTEDGEOM = 6,
    };

    static constexpr u32 kSlots = 96;
    static constexpr u32 kMaxVisible = 256;

    const char* GetpModuleName() const override { return "ModelSkinManager"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator* allocator) override;
    int PostDeInit() override;
    int RenderUpdate(sRenderScene&, const cTime&) override { return MODULE_DONE; }
    int Render(sRenderView& view, const cTime& time) override;

    // A skin of the model file that `id` names (its first word is the file-name hash); null for a null
    // identifier or when no memory is left.
    static cModelSkin* Create(const ResourceIdentifier* id, s32 baseLayer);
    static cModelSkinSubordinate* CreateSubordinate(const ResourceIdentifier* id, cModelSkin* parent, const char* hybridName);
    static void Destroy(cModelSkin* skin);
    static void Destroy(cModelSkinSubordinate* subordinate);

    static void SetRigidAnimationFlag(cModelSkin* skin, u32 flag);
    static u32 GetRigidAnimationFlag(const cModelSkin* skin);
    static void SetHiddenFlag(cModelSkin* skin, u32 flag);
    static void SetHiddenFlag(cModelSkinSubordinate* subordinate, u32 flag);
    static void SetLightingType(cModelSkin* skin, eLightingType type);
    static eLightingType GetLightingType(const cModelSkin* skin);
    static void SetShadowType(cModelSkin* skin, eShadowType type);
    static void SetNode(cModelSkin* skin, const char* nodeName, const char* bonesVarName, const char* blendsVarName,
                        const cTime& time);
    static void SetClipLocator(cModelSkin* skin, const char* nodeName, const char* elementName, const cTime& time);
    static void SetLightLocator(cModelSkin* skin, const char* nodeName, const char* elementName, const cTime& time);
    static void SetShadowLocator(cModelSkin* skin, const char* nodeName, const char* elementName, const cTime& time);
    static void SetWorldIndex(cModelSkin* skin, u32 index);
    static u32 GetWorldIndex(const cModelSkin* skin);
    static void SetCustomLightSet(cModelSkin* skin, u32 set);
    static void SetLightSet(cModelSkin* skin, u32 set);
    static u32 GetLightSet(const cModelSkin* skin);
    static void SetTimeline(cModelSkin* skin, Morwel::Clocks::Timeline timeline);
    static void SetFadeEnable(cModelSkin* skin, bool enable);
    static void SetFadeLevel(cModelSkin* skin, float level);
    static void SetShadowLevel(cModelSkin* skin, float level);
    static const char* GetBoneName(const cModelSkinBase* skin, u32 index);
    static const Visibility::CellMask* GetCellMask(const cModelSkin* skin);
    static u32 GetMorphTargets(const cModelSkin* skin);
    static const ResourceIdentifier* GetModelName(const cModelSkin* skin);
    static cModelRender* GetpModel(cModelSkinBase* skin);
    static u8 GetBoneRemap(const cModelSkinBase* skin, u32 index);
    static bool IsBoneRemapValid(const cModelSkinBase* skin);
    static u32 GetNumBones(const cModelSkinBase* skin);

    // The shown and hidden lists (newest at the head); ListOf is the list the skin's hidden flag puts it in.
    static void LinkHead(cModelSkin*& head, cModelSkin* skin);
    static void Unlink(cModelSkin*& head, cModelSkin* skin);
    static cModelSkin*& ListOf(cModelSkin* skin);

    // Skins created and not yet destroyed (pool and heap), for the program's report.
    static u32 LiveSkins() { return sLive; }

    cModelSkin* mpSkins = nullptr;
    cModelSkin* mpHiddenSkins = nullptr;
    cSlotAllocator mAllocator;
    Zeph::Allocator::ITaggedAllocator* mpBaseAllocator = nullptr;
    u32 mBlobColour = 0x80808080u;
    u32 mSilhouetteColour = 0x40000000u;
    float mMipmapBias = 0.0f;
    cModelSkin* mpDebugTarget = nullptr;

    static cModelSkinManager mSingleton;
    static inline u32 sLive = 0;
};

// The model file's client: builds the owner's models when the file arrives.
class cModelSkinAsset : public cRillAssetClient {
public:
    void OnLoad(void* data, u32 size, const cRillFileIdentifier* id) override;
    void OnUnLoad(void* data, u32 size, const cRillFileIdentifier* id) override;
    void OnRelocate(void* data, u32 size, const cRillFileIdentifier* id) override;

    cModelSkinBase* mpSkinBase = nullptr;
    cModelSkin* mpSkin = nullptr;
    cVodezReader** mppVodezBoneReader = nullptr;
};

class cModelSkinBase {
public:
    static constexpr u32 kMaxBones = 128;
    static constexpr u32 kMaxMorphTargets = 64;
    static constexpr u32 kNameLength = 31;  // bone names are matched on this many characters

    void InitBase();
    void DeInitBase();
    // The loaded model's group, or null.
    const FileGeomModelGroup* Group() const;
    // The loaded model's bone map when the model can be skinned here (at most 128 bones and 64 morph
    // targets), else null.
    const SBoneMapping* BoneMap() const;

    bool BuildBoneMappingTable(const SBoneMapping* map, cVodezReader* boneReader, bool handleMismatchedBones);
    bool BuildBlendShapeMappingTable(const FileGeomModelGroup* group, cVodezReader* blendShapeReader);
    // The palette of `bones` for level `lod` (clamped to 3) into `out`: n skinning entries, then n shadow
    // entries, in the frame's primitive memory. `out` is left untouched when the level has no palette or
    // the frame has no room.
    void BuildBoneMatrices(const cSkinBones* bones, const SBoneMapping* map, const cMatrix& xform, u32 lod,
                           Scene::BonePalettes* out, const cMatrix& view, const cMatrix& shadowRender) const;
    // One world matrix per sub-model into `out` (kMaxRigid entries); false when there is none.
    static constexpr u32 kMaxRigid = 256;
    bool BuildRigidMatrices(const cSkinBones* bones, const SBoneMapping* map, cMatrix* out) const;

    cModelRender mModel;
    cModelRender* mpFadeModel = nullptr;
    cModelSkinAsset mAsset;
    u16 mResolvedFlag = 0;
    u16 mMismatchFlag = 0;
    u8 mIdxRemap[kMaxBones] = {};
    u8 mIdxBlendRemap[kMaxMorphTargets] = {};
    u32 mHiddenFlag = 0;
    // What the model was created from: the file-name hash, terminated so that it can serve as a name.
    u32 mNameHash[2] = {0, 0};
    cRillFileIdentifier mFileID;
};

class cModelSkin : public cModelSkinBase {
public:
    static constexpr float kClipBoundsExpansion = 6.0f;
    static constexpr s32 kNoCell = 0x7FFF;

    void Init();
    void DeInit();
    void SetBaseLayer(const char* groupName, s32 baseLayer);
    void SetShadowType(cModelSkinManager::eShadowType type);
    void SetNode(const char* nodeName, const char* bonesVarName, const char* blendsVarName, const cTime& time);
    void SetClipLocator(const char* nodeName, const char* elementName, const cTime& time);
    void SetLightLocator(const char* nodeName, const char* elementName, const cTime& time);
    void SetShadowLocator(const char* nodeName, const char* elementName, const cTime& time);
    void ValidateModelSettings();
    void OnAssetLoad() { ValidateModelSettings(); }
    // Reads the pose and weights at `time`: true when a pose is there to draw.
    bool Update(cSkinBlendShapes* blends, cSkinBlendShapes* animBlends, bool lit, bool shadow, const cTime& time);
    cSceneLights* UpdateLighting(const sRenderView& view, const cMatrix& clipLocation, const cBound& clipBounds,
                                 const cMatrix& lightLocation, cVector& shadowDir, float& shadowLevel, bool cullActive,
                                 bool debugLighting);

    cVodezReader* mpVodezBoneReader = nullptr;
    cVodezReader* mpVodezBlendShapeReader = nullptr;
    cVodezReader* mpClipLocatorReader = nullptr;
    cVodezReader* mpLightLocatorReader = nullptr;
    cVodezReader* mpShadowLocatorReader = nullptr;
    u32 mRigidAnimationFlag = 0;
    u32 mRGBA = 0x80808080u;
    s32 mBaseLayer = 0;
    u32 mWorldIndex = 0;
    float mFadeLevel = 0.0f;
    float mShadowLevel = 1.0f;
    u32 mLightSet = cLight::LIGHTSET_GLOBAL;
    u32 mCustomLightSet = 0;
    const char* mpGroupName = nullptr;
    const char* mpNodeName = nullptr;
    cModelSkinManager::eLightingType mLightingType = cModelSkinManager::eLIT;
    cModelSkinManager::eShadowType mShadowType = cModelSkinManager::eNOSHADOW;
    Morwel::Clocks::Timeline mTimeline = Morwel::Clocks::eTIMELINE_INGAME;
    cSceneLights mSceneLights;
    cSkinBones* mpCurrBones = nullptr;
    cMatrix mCurrClipLocation;
    cBound mCurrClipBounds;
    cMatrix mCurrLightLocation;
    cMatrix mCurrShadowLocation;
    const cMatrix* mpCurrCullMat = nullptr;
    cSceneLights* mpSceneLights = nullptr;
    cMatrix mCurrShadowProj;
    cSkinBlendShapes mCurrBlends{};
    cSkinBlendShapes mCurrAnimBlends{};
    cVector mLastLightUpdatePosition;
    cVector mLastShadowDir;
    float mLastShadowLevel = 0.0f;
    s32 mLightUpdateCounter = 0;
    s32 mCellIndex = kNoCell;
    Visibility::CellMask mLastKnownCellMask;
    Visibility::CellMask mLightCellMask;
    cModelSkin* mpNext = nullptr;
    cModelSkin* mpPrev = nullptr;
    cModelSkinSubordinate* mpSubordinates = nullptr;
    bool mShadowPrepass = false;
    s16 mShadowPrepassMaterial = -1;
    s16 mShadowPrepassResolveMaterial = -1;
    s32 mShadowPrepassTexture = 0;

    // The identifier the skin was created from (its model's name for the owners).
    const ResourceIdentifier* mpModelName = nullptr;
    // The fade last asked for by the owner.
    cModelFade mFade;
};

class cModelSkinSubordinate : public cModelSkinBase {
public:
    void AttachParent(cModelSkin* parent);
    void DetachParent();
    bool Update(const cSkinBones* pose, cSkinBlendShapes* blends, const cSkinBlendShapes* animBlends);

    cModelSkinSubordinate* mpNext = nullptr;
    cModelSkinSubordinate* mpPrev = nullptr;
    cModelSkin* mpParent = nullptr;
    Scene::BonePalettes mBonePalettes;
};

// Working memory of palette building: model-to-bone matrices then, in place, the per-bone products
// (first half); the pose's bone matrices (second half). Owned by the skin module.
struct sSkinPaletteScratch {
    alignas(32) cMatrix mSkin[cModelSkinBase::kMaxBones];
    alignas(32) cMatrix mBones[cModelSkinBase::kMaxBones];
};
static_assert(sizeof(sSkinPaletteScratch) == 16 * 1024);
