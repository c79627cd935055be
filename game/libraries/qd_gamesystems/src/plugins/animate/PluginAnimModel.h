#pragma once
// Plugin kind 40: a self-contained animated model for background pieces. It makes its own skin from its
// mesh name, takes a character ("RCB" asset), plays one named state in a loop (restarted from its start
// whenever it ends) and publishes the posed bones ("BONESTACK") and blend-shape weights ("BLENDSHAPES")
// on its own render-data node, which its skin reads. No movement, visibility test or game events.
//  - A pose holds at most 128 bones, and never more than the view has matrices for.
//  - A skin whose bone names are not there yet delays the set-up to the character's next load.
//  - The bank client is made but never added: banks reach the character through the data manager.
// No entity type of the program embeds it. Main thread only.
#include "Common/Endian.h"
#include "Maths/cMatrix.h"
#include "Rill/RillAssetManager.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "platform/console_memory.h"
#include "plugins/shared/HybridNodeName.h"
#include "plugins/shared/ResourceIdentifier.h"
#include "plugins/shared/VodezWriters.h"
#include "presentation/AnimManager/CCTEventHandler.h"

class cModelSkin;
class cPluginAnimModel;
struct ChrCntl_AnimViewInfo_s;
struct ChrCntl_ChrInfo_s;

struct cPluginSeedAnimModel : HybridPluginSeed {
    ResourceIdentifierBE mMeshName;          // "MeshName": the skin's model
    ResourceIdentifierBE mRcbName;           // "RcbName": word 0 is the character's file-name hash
    ResourceIdentifierBE mBnkName;           // "BnkName"
    Ptr32<const char> mAnimState;            // "AnimState": the state played in a loop
    Ptr32<const char> mSecondaryAnimState;   // "SecondaryAnimState"
    Zeph::Endian::BigU32 mFlags[6];          // "EnableAnimation" ... "Colour"
    Ptr32<const char> mNodes[4];             // "VodezNode", "ClipNode", "LightNode", "ShadowNode"
    Zeph::Endian::BigU32 mParent[3];         // "ClipScale", "ParentNode", "ParentLocator"
    Zeph::Endian::BigS32 mRenderLayer;       // "RenderLayer"
    Zeph::Endian::BigU32 mOptions[3];        // "RigidAnimation", "WorldIndex", "FadeEnable"
    Zeph::Endian::BigF32 mFadeLevel;         // "FadeLevel"
    Zeph::Endian::BigU32 mLitBy[3];          // "LitByPeopleLightSet", "LitByCreatureLightSet", "LitByPropLightSet"
};
static_assert(sizeof(cPluginSeedAnimModel) == 156 && offsetof(cPluginSeedAnimModel, mAnimState) == 64 &&
              offsetof(cPluginSeedAnimModel, mRenderLayer) == 124);

// Tells the plugin each time its character loads.
class cPluginAnimModelRCBAssetClient : public cRillAssetClient {
public:
    void OnLoad(void* data, u32 size, const cRillFileIdentifier* id) override;
    void OnUnLoad(void*, u32, const cRillFileIdentifier*) override {}
    cPluginAnimModel* mpPlugin = nullptr;
};

class cPluginAnimModelBNKAssetClient : public cRillAssetClient {
public:
    void OnLoad(void* data, u32 size, const cRillFileIdentifier* id) override;
    void OnUnLoad(void*, u32, const cRillFileIdentifier*) override {}
    cPluginAnimModel* mpPlugin = nullptr;
};

class cPluginAnimModel : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_ANIM_MODEL;
    static constexpr u32 kNameLength = 24;
    static constexpr u32 kStateNameSize = 64;

    ~cPluginAnimModel() override;
    void Init(HybridPluginSeed* seed) override;
    void DeInit() override;
    void Tweak(u32, const void*) override {}
    void SimUpdate(const cTime& time) override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    // Sets the views up for the character's definition (after its 16-byte header).
    virtual void InitAnimViewInfo(ChrCntl_ChrInfo_s* character);
    void LoadUpdate();
    // Stores the name; with a view, a blended change to the state when the character has it.
    bool SetAnimation(const char* name);
    bool SetAnimation(s32 id);
    void DeinitSecondaryAnimViewInfo();
    void NameBuild(char* out) const;

    cModelSkin* mpSkin = nullptr;
    ChrCntl_AnimViewInfo_s* m_pAnimViewInfo = nullptr;
    ChrCntl_AnimViewInfo_s* m_pSecondaryAnimViewInfo = nullptr;
    cMatrix mPosMatrix = cMatrix(cVector(1.0f, 0.0f, 0.0f, 0.0f), cVector(0.0f, 1.0f, 0.0f, 0.0f),
                                 cVector(0.0f, 0.0f, 1.0f, 0.0f), cVector(0.0f, 0.0f, 0.0f, 1.0f));
    VodezWriterSkinBones m_Bones;
    VodezWriterSkinBlendShapes m_BlendShapes;
    char mAnimState[kStateNameSize] = {};
    bool mRunning = false;
    CCTEventHandler m_CCTEventHandler;
    char mNodeName[kHybridNodeNameSize] = {};
    cPluginAnimModelRCBAssetClient mRCBClient;
    cPluginAnimModelBNKAssetClient mBNKClient;
    bool mRCBClientAdded = false;

    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    void ReleaseViews();
    // Bones published: the skeleton's count, at most 128 and at most the view's matrices.
    u32 PublishedBones() const;
    u32 mSkeletonBones = 0;
};

extern constinit HybridPluginInfo gcPluginAnimModelInfo;
