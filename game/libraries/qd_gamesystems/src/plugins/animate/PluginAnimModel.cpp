/*
 * Plays a character's animation states and publishes the resulting bone matrices and blend shape
 * weights under the node names given to its skin. Init creates the skin, asks for the RCB asset
 * and notes the wanted state by name; the asset's OnLoad leads through LoadUpdate to the animation
 * views and the node buffers. From then on SimUpdate advances the main view, writes bones and
 * weights, and enters the named state again when an animation ends. While m_pAnimViewInfo is null,
 * SimUpdate does nothing and a state name is only remembered.
 */
#include "plugins/animate/PluginAnimModel.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Models/cModelSkinManager.h"
#include "Vodez/Vodez.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/toolkits/time/Clocks.h"
#include "kettra_rt_cct/ChrCntl.h"
#include "kettra_rt_cct/ChrCntlInstance.h"
#include "presentation/AnimManager/CCTUtils.h"

namespace {

using Seed = cPluginSeedAnimModel;

// Several attributes share one seed array and are told apart by byte offset: "Hidden" at mFlags +
// 8 is the third 4-byte word. Reordering those arrays in the seed means changing the offsets here.
constexpr HybridAttributeEntry kAnimModelMetaTags[] = {
    {16, 0, offsetof(Seed, mMeshName), 0, "MeshName"},
    {16, 0, offsetof(Seed, mRcbName), 1, "RcbName"},
    {16, 0, offsetof(Seed, mBnkName), 2, "BnkName"},
    {4, 1, offsetof(Seed, mAnimState), 3, "AnimState"},
    {4, 1, offsetof(Seed, mSecondaryAnimState), 4, "SecondaryAnimState"},
    {4, 0, offsetof(Seed, mFlags) + 0, 5, "EnableAnimation"},
    {4, 0, offsetof(Seed, mFlags) + 4, 6, "ApplyGameMovement"},
    {4, 0, offsetof(Seed, mFlags) + 8, 7, "Hidden"},
    {4, 0, offsetof(Seed, mFlags) + 12, 8, "Lighting"},
    {4, 0, offsetof(Seed, mFlags) + 16, 9, "Shadow"},
    {4, 0, offsetof(Seed, mFlags) + 20, 10, "Colour"},
    {4, 1, offsetof(Seed, mNodes) + 0, 11, "VodezNode"},
    {4, 1, offsetof(Seed, mNodes) + 4, 12, "ClipNode"},
    {4, 1, offsetof(Seed, mNodes) + 8, 13, "LightNode"},
    {4, 1, offsetof(Seed, mNodes) + 12, 14, "ShadowNode"},
    {4, 0, offsetof(Seed, mParent) + 0, 15, "ClipScale"},
    {4, 0, offsetof(Seed, mParent) + 4, 16, "ParentNode"},
    {4, 0, offsetof(Seed, mParent) + 8, 17, "ParentLocator"},
    {4, 0, offsetof(Seed, mRenderLayer), 18, "RenderLayer"},
    {4, 0, offsetof(Seed, mOptions) + 0, 19, "RigidAnimation"},
    {4, 0, offsetof(Seed, mOptions) + 4, 20, "WorldIndex"},
    {4, 0, offsetof(Seed, mOptions) + 8, 21, "FadeEnable"},
    {4, 0, offsetof(Seed, mFadeLevel), 22, "FadeLevel"},
    {4, 0, offsetof(Seed, mLitBy) + 0, 23, "LitByPeopleLightSet"},
    {4, 0, offsetof(Seed, mLitBy) + 4, 24, "LitByCreatureLightSet"},
    {4, 0, offsetof(Seed, mLitBy) + 8, 25, "LitByPropLightSet"},
    {},
};
constexpr HybridAttributeTable kAnimModelAttributeTable(kAnimModelMetaTags);

const cTime& Now() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline]; }

cMatrix FromRows(const f32 (&m)[4][4]) {
    return cMatrix(cVector(m[0][0], m[0][1], m[0][2], m[0][3]), cVector(m[1][0], m[1][1], m[1][2], m[1][3]),
                   cVector(m[2][0], m[2][1], m[2][2], m[2][3]), cVector(m[3][0], m[3][1], m[3][2], m[3][3]));
}

// Answers null when the allocation fails, which InitAnimViewInfo checks for both views. The braces
// value-initialise the record before any setup call sees it.
ChrCntl_AnimViewInfo_s* NewView(const char* tag) {
    void* memory = Morwel::GlobalAllocator::GetSingleton()->Alloc(sizeof(ChrCntl_AnimViewInfo_s), tag, 0, 16, 0);
    return memory != nullptr ? new (memory) ChrCntl_AnimViewInfo_s{} : nullptr;
}

// The library's deinit needs the record intact, so it runs before the memory goes back. The size
// must be the one NewView allocated.
void FreeView(ChrCntl_AnimViewInfo_s* view) {
    if (view != nullptr) {
        CCTUtils::DeinitAnimViewInfo(view);
        Morwel::GlobalAllocator::GetSingleton()->Free(view, sizeof(ChrCntl_AnimViewInfo_s));
    }
}

}  // namespace

constinit HybridPluginInfo gcPluginAnimModelInfo("cPluginAnimModel", &cPluginAnimModel::mBaseID, cPluginAnimModel::kKind,
                                                 sizeof(cPluginAnimModel), sizeof(cPluginSeedAnimModel),
                                                 &kAnimModelAttributeTable, nullptr);

// The base class handles the load first, because LoadUpdate reads the client's mpData. mpPlugin is
// set by Init.
void cPluginAnimModelRCBAssetClient::OnLoad(void* data, u32 size, const cRillFileIdentifier* id) {
    cRillAssetClient::OnLoad(data, size, id);
    if (mpPlugin != nullptr) {
        mpPlugin->LoadUpdate();
    }
}

void cPluginAnimModelBNKAssetClient::OnLoad(void* data, u32 size, const cRillFileIdentifier* id) {
    cRillAssetClient::OnLoad(data, size, id);
    if (mpPlugin != nullptr) {
        mpPlugin->LoadUpdate();
    }
}

// Covers a plugin destroyed without DeInit; after DeInit both view pointers are null and nothing
// is freed twice.
cPluginAnimModel::~cPluginAnimModel() { ReleaseViews(); }

void cPluginAnimModel::NameBuild(char* out) const { BuildHybridNodeName(out, kHybridNodeNameSize, mpHybrid); }

void cPluginAnimModel::Init(HybridPluginSeed* seed) {
    const auto* own = static_cast<const Seed*>(seed);
    // The clients need their way back to the plugin before one is registered below, since OnLoad
    // calls LoadUpdate through it.
    mRCBClient.mpPlugin = this;
    mBNKClient.mpPlugin = this;
    mPosMatrix.BuildIdentity();
    ReleaseViews();
    NameBuild(mNodeName);
    if (own == nullptr) {
        return;
    }
    const ResourceIdentifier mesh = own->mMeshName.Get();
    mpSkin = cModelSkinManager::Create(&mesh, 0);
    cModelSkinManager::SetNode(mpSkin, mNodeName, "BONESTACK", "BLENDSHAPES", Now());
    cRillFileIdentifier file;
    file.SetFileName(static_cast<u32>(own->mRcbName.m_Data[0]), "RCB");
    mRCBClientAdded = true;
    gRillAssetManager.AssetClientAdd(&mRCBClient, &file);
    // If the views do not exist yet this only stores the name. With mRunning false, the first
    // SimUpdate that has a view enters the stored state.
    SetAnimation(own->mAnimState.Get());
    mRunning = false;
    if (mpHybrid != nullptr) {
        m_CCTEventHandler.Init(*mpHybrid);
    }
}

// Clearing the flag and mpSkin lets a second call skip the client's removal and the skin's
// destruction.
void cPluginAnimModel::DeInit() {
    if (mRCBClientAdded) {
        mRCBClientAdded = false;
        gRillAssetManager.AssetClientRemove(&mRCBClient);
    }
    m_CCTEventHandler.DeInit();
    // The views and the skin go with the plugin, so that nothing is left behind in the heaps.
    ReleaseViews();
    m_Bones.Destroy();
    m_BlendShapes.Destroy();
    if (mpSkin != nullptr) {
        cModelSkinManager::Destroy(mpSkin);
        mpSkin = nullptr;
    }
}

// The secondary view goes first: unlinking it walks the list that starts at the main view, which
// must still exist.
void cPluginAnimModel::ReleaseViews() {
    DeinitSecondaryAnimViewInfo();
    FreeView(m_pAnimViewInfo);
    m_pAnimViewInfo = nullptr;
}

void cPluginAnimModel::DeinitSecondaryAnimViewInfo() {
    if (m_pSecondaryAnimViewInfo == nullptr) {
        return;
    }
    // Takes the secondary view out of the main view's list before freeing it; otherwise the link
    // before it would point to freed memory. With main -> secondary -> X the list becomes main ->
    // X.
    if (m_pAnimViewInfo != nullptr) {
        for (ChrCntl_AnimViewInfo_s* view = m_pAnimViewInfo; view != nullptr; view = view->next) {
            if (view->next == m_pSecondaryAnimViewInfo) {
                view->next = m_pSecondaryAnimViewInfo->next;
                break;
            }
        }
    }
    FreeView(m_pSecondaryAnimViewInfo);
    m_pSecondaryAnimViewInfo = nullptr;
}

// Builds both views for a loaded character, replacing earlier ones. The bone count comes from the
// first skeleton and is 0 without one. If the main view cannot be allocated, the plugin is left
// with no views; if only the secondary fails, the main one still plays.
void cPluginAnimModel::InitAnimViewInfo(ChrCntl_ChrInfo_s* character) {
    NameBuild(mNodeName);
    ReleaseViews();
    const s32 n = s32{character->numSkeletons} > 0 && character->skeletons.Get() != nullptr
                      ? s32{character->skeletons.Get()[0].numBones}
                      : 0;
    mSkeletonBones = static_cast<u32>(std::max(n, 0));
    m_pAnimViewInfo = NewView("CCT::Behaviour::ViewInfo");
    if (m_pAnimViewInfo == nullptr) {
        return;
    }
    // Ready to play: the event handler, this plugin as its parent and identity bone matrices.
    CCTUtils::SetupAnimViewInfo(m_pAnimViewInfo, character, this, &m_CCTEventHandler, n);
    m_pSecondaryAnimViewInfo = NewView("CCT::Behaviour::2ndViewInfo");
    if (m_pSecondaryAnimViewInfo != nullptr) {
        CCTUtils::SetupSecondaryAnimViewInfo(m_pSecondaryAnimViewInfo, m_pAnimViewInfo, character);
    }
}

// Returns with nothing changed until the RCB data is there and the skin can name its first bone.
// It may run again for a later load, so it drops the old views and buffers before making new ones.
void cPluginAnimModel::LoadUpdate() {
    if (mRCBClient.mpData == nullptr || mpSkin == nullptr || cModelSkinManager::GetBoneName(mpSkin, 0) == nullptr) {
        return;
    }
    // The character record starts 16 bytes into the asset's data. The views are set up on this
    // record in place, not on a copy.
    auto* character = reinterpret_cast<ChrCntl_ChrInfo_s*>(static_cast<u8*>(mRCBClient.mpData) + 16);
    InitAnimViewInfo(character);
    if (m_pAnimViewInfo == nullptr) {
        return;
    }
    const u32 n = mSkeletonBones;
    m_Bones.Destroy();
    m_BlendShapes.Destroy();
    // Sized for the skeleton, with 64 bytes for each bone: 10 bones take 128 + 640 = 768 bytes.
    // From kMaxBones on, the whole cSkinBones is used.
    m_Bones.Create(mNodeName, "BONESTACK", n < cSkinBones::kMaxBones ? 128 + 64 * n : sizeof(cSkinBones), 1);
    m_BlendShapes.Create(mNodeName, "BLENDSHAPES", sizeof(cSkinBlendShapes), 0);
    // Init already named the nodes, but InitAnimViewInfo has rebuilt mNodeName since, so the skin
    // is given the name the new buffers carry.
    cModelSkinManager::SetNode(mpSkin, mNodeName, "BONESTACK", "BLENDSHAPES", Now());

    // The array names the skeleton's bones by the skin's names: entry k is the skin bone that maps to
    // skeleton bone k.
    static char names[cSkinBones::kMaxBones][kNameLength];
    const char* pointers[cSkinBones::kMaxBones];
    // The table is static and keeps the last character's names, so it is cleared on each run. The
    // zeros also end each name copied below and leave unmatched entries empty.
    std::memset(names, 0, sizeof names);
    const u32 m = n >= cSkinBones::kMaxBones ? cSkinBones::kMaxBones - 1 : n;
    const ChrCntl_Skeleton_s& skeleton = character->skeletons.Get()[0];
    for (u32 i = 0; i < m; ++i) {
        const char* name = cModelSkinManager::GetBoneName(mpSkin, i);
        if (name == nullptr) {
            continue;
        }
        // SimUpdate publishes matrices in skeleton order, so names must follow that order too. If
        // skin bone 0 has the name of skeleton bone 5, its name goes to names[5]. A name the
        // skeleton lacks is passed over, and the upper bound keeps k inside the table.
        const s32 k = ChrCntl_IndexLookup_IndexFromName(name, skeleton.boneIndexLookupTable.Get(), static_cast<s32>(n));
        if (k >= 0 && k < static_cast<s32>(cSkinBones::kMaxBones)) {
            std::strncpy(names[k], name, kNameLength - 1);
        }
    }
    for (u32 k = 0; k < cSkinBones::kMaxBones; ++k) {
        pointers[k] = names[k];
    }
    m_Bones.DefineArray("BONES", m, pointers);
}

// The name is stored even when false is returned, cut to kStateNameSize - 1 characters; null
// stores an empty name. SimUpdate goes back to this stored name, so it also decides what follows
// after the current animation ends.
bool cPluginAnimModel::SetAnimation(const char* name) {
    std::strncpy(mAnimState, name != nullptr ? name : "", kStateNameSize - 1);
    mAnimState[kStateNameSize - 1] = '\0';
    if (m_pAnimViewInfo == nullptr || name == nullptr) {
        return false;
    }
    s32 id = -1;
    return Character_StateIdFromName(name, m_pAnimViewInfo, &id) != 0 && SetAnimation(id);
}

// Leaves mAnimState alone: once the state entered by id ends, SimUpdate returns to the state last
// set by name.
bool cPluginAnimModel::SetAnimation(s32 id) {
    return m_pAnimViewInfo != nullptr && ChrCntl_Extensions_TransitionToStateById(m_pAnimViewInfo, id, true, false);
}

// The count is the smallest of the skeleton's bones, kMaxBones and the view's maxBones, so neither
// array is overrun. A skeleton of 40 with maxBones 30 gives at most 30. A negative maxBones counts
// as 0, as the unsigned cast would otherwise make it huge. The caller must have checked that the
// main view exists.
u32 cPluginAnimModel::PublishedBones() const {
    u32 bones = std::min(mSkeletonBones, cSkinBones::kMaxBones);
    if (m_pAnimViewInfo->boneMatrices == nullptr) {
        return 0;
    }
    return std::min(bones, static_cast<u32>(std::max<s32>(m_pAnimViewInfo->maxBones, 0)));
}

void cPluginAnimModel::SimUpdate(const cTime&) {
    ChrCntl_AnimViewInfo_s* view = m_pAnimViewInfo;
    if (view == nullptr) {
        return;
    }
    // Skipped on the first step with a new plugin, when no state has been entered yet; the block
    // at the end enters it and sets mRunning, so advancing starts one step later.
    if (mpSkin != nullptr && mRunning) {
        ChrCntl_Extensions_AdvanceAnimAndBuildMatrices(view, Morwel::Clocks::Dispatcher::GetSimRate(), nullptr, -1, nullptr);
        const u32 n = PublishedBones();
        void* current = nullptr;
        void* previous = nullptr;
        m_Bones.UpdateGetPtrs(current, previous);
        // Both buffers get this step's full pose; either pointer may be null and is then left out.
        for (void* target : {current, previous}) {
            if (target == nullptr) {
                continue;
            }
            auto* bones = static_cast<cSkinBones*>(target);
            bones->mCount = n;
            bones->mOrigin = mPosMatrix;
            for (u32 k = 0; k < n; ++k) {
                // The bone matrix comes first in the product and mPosMatrix second; matrix
                // products do not commute, so the order matters.
                bones->mBones[k] = FromRows(view->boneMatrices[k]) * mPosMatrix;
            }
        }
        const u32 shapes = std::min<u32>(cModelSkinManager::GetMorphTargets(mpSkin), cSkinBlendShapes::kMaxWeights);
        view->numBlendShapes = static_cast<s16>(shapes);
        cSkinBlendShapes weights{};
        // The count is always the full kMaxWeights. A skin without morph targets gets zeros for
        // all of them, not the view's control values.
        weights.mCount = cSkinBlendShapes::kMaxWeights;
        for (u32 w = 0; w < cSkinBlendShapes::kMaxWeights; ++w) {
            weights.mWeights[w] = shapes != 0 ? view->aMorphTargetCtrl[w] : 0.0f;
        }
        m_BlendShapes.Update(weights);
    }
    // Runs after the advance, so an animation that ended in this step is replaced before the next
    // one. An empty, unknown or invalid state name leaves the view as it is, yet mRunning is still
    // set and later steps advance it.
    if (!mRunning || ChrCntl_Extensions_AnimEnd(view)) {
        s32 id = -1;
        if (mAnimState[0] != '\0' && Character_StateIdFromName(mAnimState, view, &id) != 0 &&
            Zeph::CCT::Character_IsValidStateId(view->character, id)) {
            ChrCntl_Extensions_SetToStateById(view, id);
        }
        mRunning = true;
    }
}
