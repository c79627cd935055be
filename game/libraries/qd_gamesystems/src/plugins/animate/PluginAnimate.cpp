/*
 * Drives one entity's animation: it makes a runtime view for a loaded character, plays states on
 * it and carries the result to the skinned mesh, physics and an attached entity. Init finds the
 * sibling plugins and requests the character; the load comes in through the asset client, and
 * LoadRCB builds the view that most methods test for first. SimUpdate pushes the pose of the last
 * advance, advances the view, applies its movement and runs the completion callback. An unload
 * frees the view, after which SimUpdate requests the character again. The variable handler table
 * is shared by all instances.
 */
#include "plugins/animate/PluginAnimate.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Common/PlatformTrace.h"
#include "Maths/cQuat.h"
#include "Models/FileGeom.h"
#include "Visibility/Visibility.h"
#include "game_babble_interface/GameBabbleInterface.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/HybridManager.h"
#include "kettra_framework/framework/toolkits/animation/CCTDataManager.h"
#include "kettra_rt_cct/ChrCntlAnimTree.h"
#include "kettra_rt_math.h"
#include "plugins/head_tracking/PluginHeadTracking.h"
#include "plugins/physics/PluginPhysics.h"
#include "plugins/render/PluginRender.h"
#include "presentation/AnimManager/CCTUtils.h"
#include "presentation/camera_system/CameraManager.h"

using Kettra::Framework::Animation::CCTDataManager;

namespace {

using Seed = PluginSeedAnimate;

// Ties each attribute name to its field through offsetof, so the table follows when fields move
// within the seed. The fourth number counts the rows from 0.
constexpr HybridAttributeEntry kPluginAnimateMetaTags[] = {
    {16, 0, offsetof(Seed, mRcbFile), 0, "RcbFileName"},
    {4, 0, offsetof(Seed, mAdditionalBlends), 1, "AdditionalBlends"},
    {4, 1, offsetof(Seed, mPlayPuppetAnimEvent), 2, "PuppetEventName"},
    {4, 0, offsetof(Seed, mAccurateMotion), 3, "AccurateMotion"},
    {4, 0, offsetof(Seed, mEnableMotion), 4, "EnableMotion"},
    {4, 0, offsetof(Seed, mEnablePhysicsMotion), 5, "PhysicsMotion"},
    {4, 0, offsetof(Seed, mEnableViewCull), 6, "EnableViewCull"},
    {4, 0, offsetof(Seed, mDebugging), 7, "DebuggingOutput"},
    {4, 0, offsetof(Seed, mLogCCT), 8, "LogCCT"},
    {4, 0, offsetof(Seed, mUseFootIk), 9, "UseFootIK"},
    {4, 0, offsetof(Seed, mDisableAnimTranslations), 10, "DisableAnimTranslations"},
    {4, 1, offsetof(Seed, mPuppetAnimState), 11, "PuppetAnimState"},
    {4, 0, offsetof(Seed, mScale), 12, "Scale"},
    {4, 0, offsetof(Seed, mCCTLogChannels), 13, "CCTLogChannels"},
    {},
};
constexpr HybridAttributeTable kPluginAnimateAttributeTable(kPluginAnimateMetaTags);

// Scale has to start at 1 rather than 0: Init copies it to m_Scale, which multiplies both the
// movement and the bone offsets, so 0 would flatten them to nothing.
void SeedDefaults(HybridPluginSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    own->mEnableViewCull = 1u;
    own->mUseFootIk = 0u;
    own->mDisableAnimTranslations = 0u;
    own->mScale = 1.0f;
}

constexpr u32 kAssetHeaderSize = CCTDataManager::kLoaderHeaderSize;
// Characters below this version are treated as having no blend shapes; their blend-shape fields
// are not read.
constexpr s32 kFirstBlendShapeVersion = 26;

// The cast is unchecked, so the kind must be the one that belongs to T. The answer can be null
// when the entity has no such plugin, and callers test for that.
template <typename T>
T* PluginOf(const Hybrid* entity, u32 kind) {
    return static_cast<T*>(gHybridManager.GetpPlugin(entity, kind));
}

bool Finite(f32 v) { return std::isfinite(v); }

cMatrix FromRows(const f32 (&m)[4][4]) {
    return cMatrix(cVector(m[0][0], m[0][1], m[0][2], m[0][3]), cVector(m[1][0], m[1][1], m[1][2], m[1][3]),
                   cVector(m[2][0], m[2][1], m[2][2], m[2][3]), cVector(m[3][0], m[3][1], m[3][2], m[3][3]));
}

// The reverse of FromRows: row r of the array is the matrix's xa, ya, za or wa, so the translation
// lands in m[3].
void ToRows(const cMatrix& M, f32 (&m)[4][4]) {
    const cVector* rows[] = {&M.xa, &M.ya, &M.za, &M.wa};
    for (u32 r = 0; r < 4; ++r) {
        m[r][0] = rows[r]->x;
        m[r][1] = rows[r]->y;
        m[r][2] = rows[r]->z;
        m[r][3] = rows[r]->w;
    }
}

f32 Dot3(const cVector& a, const cVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// W expressed in the frame F (orthonormal axes): rows projected onto F's axes, translation taken from
// F's origin first; w of the translation 1.
cMatrix InFrameOf(const cMatrix& W, const cMatrix& F) {
    auto project = [&](const cVector& v) { return cVector(Dot3(v, F.xa), Dot3(v, F.ya), Dot3(v, F.za), 0.0f); };
    // The origin is subtracted before projecting. With F at (2,0,0), its x axis along world y and
    // its y axis along world -x, a W at (5,0,0) gives t = (3,0,0) and a result of (0,-3,0).
    const cVector t = W.wa - F.wa;
    cMatrix out(project(W.xa), project(W.ya), project(W.za), project(t));
    out.wa.w = 1.0f;
    return out;
}

// The view's bone matrix count for pushes and queries.
s32 BoneCapacity(const ChrCntl_AnimViewInfo_s* view) { return view != nullptr ? view->maxBones : 0; }

// The data manager's record of a loaded character: the loader took it after the runtime's checks.
bool CharacterAccepted(const void* asset) {
    const CCTDataManager* manager = CCTDataManager::GetSingletonPtr();
    if (manager == nullptr) {
        return false;
    }
    // Compares the address of the whole block, loader header included, which is the pointer OnLoad
    // receives and not the definition behind the header.
    for (const Kettra::Framework::Animation::CCTResource* node = manager->Characters().m_pHead; node != nullptr;
         node = node->m_pNext) {
        if (node->m_pData == asset) {
            return true;
        }
    }
    return false;
}

// Copies at most PluginAnimate::kBoneNameLength characters and always ends the copy.
void CopyName(char (&out)[PluginAnimate::kBoneNameLength + 1], const char* name) {
    std::size_t length = 0;
    while (name != nullptr && length < PluginAnimate::kBoneNameLength && name[length] != '\0') {
        ++length;
    }
    // Skipped for an empty copy because a null name also ends up here with length 0, and memcpy
    // may not be given a null pointer even for zero bytes.
    if (length != 0) {
        std::memcpy(out, name, length);
    }
    out[length] = '\0';
}

// [SECTION] Variable handlers

PluginAnimate* PluginOfView(ChrCntl_AnimViewInfo_s* view) {
    // The view's parentObject is an untyped pointer, so this holds only for views whose parent is
    // a PluginAnimate. LoadRCB hands `this` to the view's set-up for that purpose.
    return view != nullptr ? static_cast<PluginAnimate*>(view->parentObject) : nullptr;
}

// Fills the table slots that have no handler of their own; 1 is also what the other plugin-based
// handlers answer for a view without a plugin.
f32 DefaultHandler(ChrCntl_AnimViewInfo_s*, s32) { return 1.0f; }
f32 ZeroHandler(ChrCntl_AnimViewInfo_s* view, s32) { return PluginOfView(view) != nullptr ? 0.0f : 1.0f; }
f32 ThreatHandler(ChrCntl_AnimViewInfo_s*, s32) { return 0.0f; }

// Taking the field as a template argument gives a plain function per field, which fits the
// runtime's function-pointer table without any captured state.
template <f32 PluginAnimate::*Member>
f32 MemberHandler(ChrCntl_AnimViewInfo_s* view, s32) {
    const PluginAnimate* plugin = PluginOfView(view);
    return plugin != nullptr ? plugin->*Member : 1.0f;
}

}  // namespace

constinit HybridPluginInfo gPluginAnimateInfo("PluginAnimate", &PluginAnimate::mBaseID, PluginAnimate::kKind,
                                              sizeof(PluginAnimate), sizeof(PluginSeedAnimate),
                                              &kPluginAnimateAttributeTable, &SeedDefaults);

// Both tables are indexed by the runtime's variable number and filled together by
// RegisterVariableHandlerCallback: one holds the readers the runtime calls, the other the matching
// setters.
ChrCntl_VariableFnTableEntry PluginAnimate::ms_VariableCallbackFuncs[kVariableCount] = {};
PluginAnimate::VariableSetter PluginAnimate::ms_VariableSetFuncs[kVariableCount] = {};

// [SECTION] Asset client

void cPluginAnimateRCBAssetClient::OnLoad(void* data, u32 size, const cRillFileIdentifier*) {
    if (data == nullptr || mpPlugAnim == nullptr) {
        return;
    }
    // The definition follows the loader's header; a block too short for both is refused here, one
    // whose counts or skeletons do not fit its blob was refused by the runtime's fix-up at load, and
    // the data manager lists only the characters that passed.
    if (size < kAssetHeaderSize + sizeof(ChrCntl_ChrInfo_s)) {
        PlatformTrace("PluginAnimate: WARNING character asset of %u bytes is too short\n", size);
        return;
    }
    if (!CharacterAccepted(data)) {
        PlatformTrace("PluginAnimate: WARNING character asset was not accepted by the animation data manager\n");
        return;
    }
    // LoadRCB keeps a pointer into the asset's own memory, not a copy, so the view must be gone
    // before that memory is; OnUnLoad sees to it.
    mpPlugAnim->LoadRCB(reinterpret_cast<ChrCntl_ChrInfo_s*>(static_cast<u8*>(data) + kAssetHeaderSize));
}

void cPluginAnimateRCBAssetClient::OnUnLoad(void*, u32, const cRillFileIdentifier*) {
    if (mpPlugAnim != nullptr) {
        mpPlugAnim->RemoveResources();
    }
}

// [SECTION] Construction and set-up

PluginAnimate::PluginAnimate() { m_AttachedModel.m_BoneId = -1; }

// Gives the handle to the attached entity back. DetachHybrid only clears the flags, so the
// registration can last until here.
PluginAnimate::~PluginAnimate() { m_AttachedModel.m_Hybrid.UnRegister(); }

// Resets the state first, so that even a call without a seed or entity leaves defined values. The
// view pointer is overwritten and not freed: a plugin that has been in use must pass through
// DeInit before it comes here again.
void PluginAnimate::Init(HybridPluginSeed* seed) {
    m_UpdateMotion = m_CalculateVelocities = m_UseVerticalVelocities = m_DirectMotion = false;
    m_Running = m_AnimWillEnd = m_UseRotationData = false;
    m_IsInterruptable = m_IsCharacterInAir = m_CharacterInAirLastFrame = false;
    m_AssetClientAdded = m_AssetJustRemoved = m_FirstCCTTickDone = m_CCTTickedLastFrame = false;
    m_ClonedAnimations = m_AttachedToHybrid = m_FreezeAnims = false;
    m_EnableViewConeCulling = true;
    m_ResetGmRotScale = true;
    m_pCCTData = nullptr;
    m_CurrentAnimation = -1;
    m_TranslationDelta = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    m_GameMovementScale = cVector(1.0f, 1.0f, 1.0f, 1.0f);
    m_GMRotationYScale = 1.0f;
    m_CharacterDataTimestamp = 0;
    m_WalkToRunRatio = m_WalkSpeed = m_RunSpeed = m_JogFrameRate = m_WalkFrameRate = 1.0f;
    m_HitFactor = m_LocomotionLeanRatio = m_PitchRatio = m_PreemptTurn = m_VariantRatio = m_BentArmRatio = 0.0f;
    m_RightStickMag = m_RightStickAngle = m_RightStickLR = m_RightStickUD = 0.0f;
    m_LeftStickMag = m_LeftStickAngle = m_LeftStickLR = m_LeftStickUD = 0.0f;
    m_StrafeFwdLeft = m_StrafeBwdLeft = m_StrafeBwdRight = m_StrafeFwdRight = 0.0f;
    m_ClipNodeBoneIdx = -1;
    ClearMotionDeltas();
    // From here on the seed and the sibling plugins are needed. An early return leaves motion off
    // and requests no character.
    if (seed == nullptr || mpHybrid == nullptr) {
        return;
    }
    const auto* own = static_cast<const Seed*>(seed);
    m_pPhysics = PluginOf<PluginPhysics>(mpHybrid, ePLUGIN_PHYSICS);
    m_pRenderSkinned = PluginOf<PluginRenderSkinned>(mpHybrid, ePLUGIN_RENDER_SKINNED);
    m_pRenderSkinnedSubordinate = PluginOf<PluginRenderSkinnedSubordinate>(mpHybrid, ePLUGIN_RENDER_SKINNED_SUBORDINATE);
    m_UseAccurateGM = own->mAccurateMotion != 0u;
    // Direct motion wins when the seed asks for both kinds; the two modes exclude each other.
    // Physical motion from the seed drives horizontal velocity only.
    if (own->mEnableMotion != 0u) {
        EnableDirectMotion();
    } else if (own->mEnablePhysicsMotion != 0u) {
        EnablePhysicalMotion(false);
    } else {
        DisableMotion();
    }
    m_UseFootIk = false;
    m_EnableViewConeCulling = own->mEnableViewCull != 0u;
    const ResourceIdentifier rcb = own->mRcbFile.Get();
    m_ResourceIdentifierRcb = rcb;
    // The bone binding needs the mesh's bone names, so the request is made now only if the meshes
    // are loaded. Otherwise SimUpdate makes it in a later step.
    if (m_pRenderSkinned != nullptr && m_pRenderSkinned->mSkinnedMesh.IsLoaded() &&
        (m_pRenderSkinnedSubordinate == nullptr || m_pRenderSkinnedSubordinate->IsLoaded())) {
        SetRcbResource(rcb);
    }
    m_Scale = own->mScale;
    if (m_pRenderSkinned != nullptr) {
        m_pRenderSkinned->mScale = m_Scale;
    }
    // The table serves the whole program, so the first plugin to be initialised registers it and
    // later ones skip this.
    if (!ms_VariableCallbacksRegistered) {
        RegisterVariables();
    }
    m_CCTEventHandler.Init(*mpHybrid);
    m_BrisaModule.Init(this);
    // The hash may have been set before Init, while the index was just reset. Without a view this
    // still gives -1, and LoadRCB resolves the hash again.
    if (m_ClipNodeBoneIdx == -1 && m_ClipNodeHash != 0) {
        SetClipNode(m_ClipNodeHash);
    }
    mpSkin = nullptr;
    m_InViewCone = true;
    m_InViewConeCached = false;
}

// The client is removed first, so no load can come in and build a new view after RemoveResources
// has freed the old one.
void PluginAnimate::DeInit() {
    if (mRCBClient.mpPlugAnim != nullptr && m_AssetClientAdded) {
        m_AssetClientAdded = false;
        gRillAssetManager.AssetClientRemove(&mRCBClient);
        m_AssetJustRemoved = false;
    }
    m_CCTEventHandler.DeInit();
    m_BrisaModule.DeInit();
    RemoveResources();
    m_FirstCCTTickDone = false;
    m_CCTTickedLastFrame = false;
}

// Requests the character named by word 0 of the identifier. It can be called every step: once the
// client is added and nothing has been removed since, it returns without doing anything.
void PluginAnimate::SetRcbResource(const ResourceIdentifier& id) {
    // A zero hash means no character. Clearing the client's plugin pointer makes OnLoad and
    // OnUnLoad ignore whatever still reaches them.
    if (id.m_Data[0] == 0) {
        mRCBClient.mpPlugAnim = nullptr;
        return;
    }
    // After RemoveResources the client can still be registered although its view is gone. It is
    // taken out and added anew below, because the add is what brings a resident character's OnLoad
    // again.
    if (m_AssetJustRemoved) {
        if (mRCBClient.mpPlugAnim != nullptr && m_AssetClientAdded) {
            m_AssetClientAdded = false;
            gRillAssetManager.AssetClientRemove(&mRCBClient);
        }
        m_AssetJustRemoved = false;
    }
    // A character that LoadRCB refused also stops here: its failure paths do not set
    // m_AssetJustRemoved, so a bad character is not requested again at every step.
    if (m_AssetClientAdded) {
        return;
    }
    cRillFileIdentifier file;
    file.SetFileName(id.m_Data[0], "RCB");
    mRCBClient.mpPlugAnim = this;
    // Set before the add: a resident character loads at once and may be released again inside it.
    m_AssetClientAdded = true;
    gRillAssetManager.AssetClientAdd(&mRCBClient, &file);
}

// Drops the client but keeps its plugin pointer and the stored identifier, so SimUpdate can add it
// again once there is no view.
void PluginAnimate::RefreshRcbResource() {
    if (mRCBClient.mpPlugAnim == nullptr) {
        return;
    }
    m_AssetClientAdded = false;
    m_AssetJustRemoved = false;
    gRillAssetManager.AssetClientRemove(&mRCBClient);
}

// Builds the view for a character of version 25 or 26 and leaves it in the bind pose with no
// animation running. On a refusal there is no view, and the other methods treat the plugin as not
// yet loaded.
void PluginAnimate::LoadRCB(ChrCntl_ChrInfo_s* info) {
    if (info == nullptr || (s32{info->version} != 25 && s32{info->version} != 26)) {
        return;
    }
    if (s32{info->numSkeletons} < 1 || info->skeletons.Get() == nullptr) {
        PlatformTrace("PluginAnimate: WARNING character without a skeleton is refused\n");
        return;
    }
    // A relocated character is loaded again over the view of its old place.
    ReleaseView();
    s32 boneCount = 0;
    const char* name = "NoModel";
    if (m_pRenderSkinned == nullptr) {
        // An entity drawn by a plain render plugin has no bones to pose and gets no view. One with
        // no render plugin at all still gets one, with a bone count of 0 and the name "NoModel".
        if (PluginOf<PluginRender>(mpHybrid, ePLUGIN_RENDER) != nullptr) {
            return;
        }
    } else {
        boneCount = SetupSkeletonAndBindToMesh(info);
        name = GetModelName();
    }
    m_FirstCCTTickDone = false;
    m_CCTTickedLastFrame = false;
    void* memory = Morwel::GlobalAllocator::GetSingleton()->Alloc(sizeof(ChrCntl_AnimViewInfo_s),
                                                                  "Component::PluginAnimate::LoadRCB", 0, 16, 0);
    if (memory == nullptr) {
        PlatformTrace("PluginAnimate: WARNING no memory for the view of %s\n", name != nullptr ? name : "");
        return;
    }
    // Raw memory with a constructor run on it by hand; ReleaseView has to return it to the same
    // allocator with the same size.
    m_pCCTData = new (memory) ChrCntl_AnimViewInfo_s{};
    // The bone count fixes how many matrices the view has, and with it what GetNumBones answers
    // and how many bones each push sends.
    CCTUtils::SetupAnimViewInfo(m_pCCTData, info, this, &m_CCTEventHandler, boneCount, m_UseAccurateGM ? 1u : 0u, name);
    // The runtime's heap may be full: a view without its modifiers or matrices would be stepped half made.
    if (m_pCCTData->boneMods == nullptr || m_pCCTData->boneMatrices == nullptr) {
        PlatformTrace("PluginAnimate: WARNING no memory in the animation runtime for the view of %s\n", name != nullptr ? name : "");
        ReleaseView();
        return;
    }
    PutViewInBindPose();
    m_UseFootIk = false;
    if (m_pRenderSkinned != nullptr) {
        // Versions before 26 get 0, so their mNumBlendShapes field is not relied on.
        m_pCCTData->numBlendShapes =
            static_cast<s16>(s32{info->version} >= kFirstBlendShapeVersion ? s32{info->mNumBlendShapes} : 0);
    }
    // A bone index belongs to one skeleton, so the kept hash is looked up afresh for every new
    // view.
    if (m_ClipNodeHash != 0) {
        SetClipNode(m_ClipNodeHash);
    }
    ++ms_Counters.mViewsMade;
}

// Builds a list of bone names in skeleton order, where entry k is the mesh bone that skeleton bone
// k drives, and binds the mesh with it. Skeleton bones without a mesh bone keep an empty name.
// Returns the number of bones for the view, or 0 if the mesh has none.
s32 PluginAnimate::SetupSkeletonAndBindToMesh(ChrCntl_ChrInfo_s* info) {
    if (m_pRenderSkinned == nullptr || info == nullptr || s32{info->numSkeletons} < 1) {
        return 0;
    }
    struct Entry {
        char name[kBoneNameLength + 1] = {};
        s32 meshIndex = -1;
        bool fromSubordinate = false;
    };
    Entry table[kMaxBoundBones];
    const ChrCntl_Skeleton_s& skeleton = info->skeletons.Get()[0];
    const s32 n = skeleton.numBones;
    const SkinnedMesh& mesh = m_pRenderSkinned->mSkinnedMesh;
    const u32 meshBones = mesh.GetNumBones();
    if (meshBones == 0) {
        return 0;
    }
    auto bind = [&](const cModelSkinBase* skin, u32 count, bool subordinate) {
        for (u32 i = 0; i < count; ++i) {
            const char* boneName = cModelSkinManager::GetBoneName(skin, i);
            if (boneName == nullptr || boneName[0] == '\0') {
                continue;
            }
            const s32 k = ChrCntl_IndexLookup_IndexFromName(boneName, skeleton.boneIndexLookupTable.Get(), n);
            // Mesh bones unknown to the skeleton are passed over, and so are skeleton bones past
            // the table's end.
            if (k >= 0 && k < n && k < kMaxBoundBones) {
                CopyName(table[k].name, boneName);
                table[k].meshIndex = static_cast<s32>(i);
                table[k].fromSubordinate = subordinate;
            }
        }
    };
    // The main mesh goes first and the subordinate second, so a bone found in both ends up as the
    // subordinate's entry.
    bind(mesh.m_pSkin, meshBones, false);
    if (m_pRenderSkinnedSubordinate != nullptr && m_pRenderSkinnedSubordinate->IsValid()) {
        const SkinnedMeshSubordinate& part = m_pRenderSkinnedSubordinate->GetMesh();
        bind(part.m_pSkinSub, part.GetNumBones(), true);
    }
    // Limits the view to the table: a skeleton with more than kMaxBoundBones bones is cut to that
    // count, a smaller one keeps its own.
    const s32 answer = n < kMaxBoundBones ? n : kMaxBoundBones;

    char shapeNames[kMaxBlendShapeNames][kBoneNameLength + 1] = {};
    const char* shapePointers[kMaxBlendShapeNames] = {};
    u32 shapes = 0;
    if (s32{info->version} >= kFirstBlendShapeVersion && s32{info->mNumBlendShapes} > 0) {
        shapes = static_cast<u32>(s32{info->mNumBlendShapes});
        shapes = shapes < kMaxBlendShapeNames ? shapes : kMaxBlendShapeNames;
        const Ptr32<const char>* names = info->mBlendShapeNames.Get();
        for (u32 s = 0; s < shapes; ++s) {
            const char* full = names != nullptr ? names[s].Get() : nullptr;
            const char* dot = full != nullptr ? std::strrchr(full, '.') : nullptr;
            // Keeps what follows the last dot: "face.smile" becomes "smile", and a name without a
            // dot is taken whole. A null name becomes an empty string.
            CopyName(shapeNames[s], dot != nullptr ? dot + 1 : full);
            shapePointers[s] = shapeNames[s];
        }
    }
    const char* boneNames[kMaxBoundBones];
    for (s32 k = 0; k < kMaxBoundBones; ++k) {
        // These pointers lead into local arrays of this method, so they hold only until it
        // returns.
        boneNames[k] = table[k].name;
    }
    m_pRenderSkinned->mSkinnedMesh.BindAnimation(static_cast<u32>(answer), boneNames, shapes, shapePointers);
    return answer;
}

// A new view's matrices are identities, which put every bone at the root; a view that nothing plays
// (a toy standing between its animations) would read and show its bones there until an animation
// runs. It stands in its skeleton's bind pose instead, as the runtime leaves a view whose frame fails.
void PluginAnimate::PutViewInBindPose() {
    const ChrCntl_Skeleton_s* skeleton = ChrCntl_AnimView_Skeleton(m_pCCTData);
    if (skeleton == nullptr || skeleton->invBindMats.Address() == 0) {
        return;
    }
    // The smaller of the two counts: past the skeleton's there is no bind matrix to read, past the
    // view's no bone matrix to write.
    const s32 bones = s32{skeleton->numBones} < GetNumBones() ? s32{skeleton->numBones} : GetNumBones();
    const ChrCntl_BigF32* inverse = skeleton->invBindMats.Get();
    for (s32 b = 0; b < bones; ++b) {
        f32 m[4][4];
        for (s32 r = 0; r < 4; ++r) {
            for (s32 c = 0; c < 4; ++c) {
                // Sixteen values per bone, row after row: bone 2, row 3, column 1 is element 2 *
                // 16 + 3 * 4 + 1 = 45. The assignment turns each stored value into a native float.
                m[r][c] = inverse[b * 16 + r * 4 + c];
            }
        }
        // The asset stores the inverse bind matrix, so inverting it gives the bone's place in the
        // bind pose.
        mat44flt_InvertNormalized44(m, m_pCCTData->boneMatrices[b]);
    }
}

// The runtime's own parts of the view are taken down before its memory is freed. Clearing the
// pointer makes a second call harmless, and m_Running must fall with it since nothing can play
// without a view.
void PluginAnimate::ReleaseView() {
    if (m_pCCTData != nullptr) {
        CCTUtils::DeinitAnimViewInfo(m_pCCTData);
        Morwel::GlobalAllocator::GetSingleton()->Free(m_pCCTData, sizeof(ChrCntl_AnimViewInfo_s));
        m_pCCTData = nullptr;
        m_Running = false;
    }
}

void PluginAnimate::RemoveResources() {
    ReleaseView();
    // Tells the next SetRcbResource that the view is gone although the client may still be
    // registered, so that it adds the client anew.
    m_AssetJustRemoved = true;
    m_FirstCCTTickDone = false;
    m_CCTTickedLastFrame = false;
}

// Keeps the hash even when there is no view, so that LoadRCB can resolve it later. -1 makes
// IsInView use the entity's origin instead of a bone.
void PluginAnimate::SetClipNode(u32 hash) {
    m_ClipNodeHash = hash;
    m_ClipNodeBoneIdx = m_pCCTData != nullptr ? ChrCntl_Extensions_BoneIndexFromHashedName(m_pCCTData, hash) : -1;
}

const char* PluginAnimate::GetModelName() const {
    return m_pRenderSkinned != nullptr && m_pRenderSkinned->mSkinnedMesh.IsValid() ? m_pRenderSkinned->mSkinnedMesh.GetModelName()
                                                                                  : nullptr;
}

// [SECTION] Per-step update

void PluginAnimate::PushPose() {
    if (m_pRenderSkinned == nullptr || m_pCCTData == nullptr) {
        return;
    }
    m_pRenderSkinned->UpdateWorldFrame();
    m_pRenderSkinned->mSkinnedMesh.UpdateAnimation(m_pCCTData, false, static_cast<u32>(GetNumBones()));
    ms_Counters.mBonesPushed += static_cast<u32>(GetNumBones());
}

// Drops the runtime's answer. SimUpdate calls the runtime itself where it must know whether the
// advance worked; a time of 0 rebuilds the pose at the present frame.
void PluginAnimate::Advance(f32 seconds) {
    ChrCntl_Extensions_AdvanceAnimAndBuildMatrices(m_pCCTData, seconds, nullptr, -1, nullptr);
}

// The order within a step matters: the pose is pushed before the advance, so the mesh and the
// attached entity show the matrices of the previous advance, while movement and the completion
// callback follow the new one.
void PluginAnimate::SimUpdate(const cTime&) {
    if (mpHybrid == nullptr) {
        return;
    }
    CCTDataManager* data = CCTDataManager::GetSingletonPtr();
    if (mpSkin == nullptr && m_pRenderSkinned != nullptr) {
        mpSkin = m_pRenderSkinned->GetModelSkin();
    }
    if (!m_ResourceIdentifierRcb.IsNull() && m_pCCTData == nullptr) {
        if (m_pRenderSkinned == nullptr) {
            SetRcbResource(m_ResourceIdentifierRcb);
        } else if (m_pRenderSkinned->mSkinnedMesh.IsLoaded()) {
            // Binding reads the bone names of both meshes once, at load, so a valid subordinate
            // that is still loading holds the request back; otherwise its bones would be left out.
            const bool waiting = m_pRenderSkinnedSubordinate != nullptr && m_pRenderSkinnedSubordinate->IsValid() &&
                                 !m_pRenderSkinnedSubordinate->IsLoaded();
            if (!waiting) {
                SetRcbResource(m_ResourceIdentifierRcb);
                // A resident character can give the view inside the call just made, so its shared
                // banks are registered at once and not a step later.
                if (m_pCCTData != nullptr && data != nullptr) {
                    data->FindAndRegisterSharedBanks(m_pCCTData->character);
                }
            }
        }
    }
    // Without a skinned mesh nothing is advanced or pushed here; the view just has its new banks
    // registered.
    if (m_pRenderSkinned == nullptr) {
        if (m_pCCTData != nullptr && data != nullptr && data->IsNewBankAvailable(m_pCCTData->character)) {
            data->FindAndRegisterSharedBanks(m_pCCTData->character);
        }
        return;
    }
    if (m_pCCTData == nullptr) {
        return;
    }
    // The view-cone answer is good for one step, since the camera and the entity both move between
    // steps.
    m_InViewConeCached = false;
    if (m_ClonedAnimations) {
        return;
    }
    // The entity that carries this one writes and pushes these bones in PlaceAttachedModel. Time
    // still runs on here, but without building matrices, which would overwrite the carrier's.
    if (m_AttachedToHybrid) {
        m_CCTTickedLastFrame = false;
        ChrCntl_AnimView_SetOptFlags(m_pCCTData, kOptFlagNoMatrices);
        Advance(Morwel::Clocks::Dispatcher::GetSimRate());
        return;
    }
    if (m_FirstCCTTickDone && data != nullptr) {
        const u32 stamp = data->GetCharacterTimestamp(m_pCCTData->character);
        // A changed timestamp means the character's data changed since the last look, so the
        // view's pointer to its state node has to be looked up again before it is used.
        if (stamp != m_CharacterDataTimestamp) {
            m_CharacterDataTimestamp = stamp;
            CheckAnimTreeAndFixup();
        }
    }
    // Frozen: the body is braked to a standstill and the same pose is pushed again, because the
    // entity's world frame may still change. Vertical velocity is stopped only if this plugin was
    // driving it.
    if (m_FreezeAnims) {
        if (m_pPhysics != nullptr) {
            const cVector zero(0.0f, 0.0f, 0.0f, 0.0f);
            if (m_UseVerticalVelocities) {
                m_pPhysics->ChangeVelocityTo(zero, kMaxImpulse);
            } else {
                m_pPhysics->ChangeHorizontalVelocityTo(zero, kMaxImpulse);
            }
            m_pPhysics->ChangeAngularVelocityTo(zero, kMaxImpulse);
        }
        PushPose();
        return;
    }
    if (!m_Running) {
        m_AnimWillEnd = false;
        return;
    }
    // An entity in a conversation counts as in view wherever the camera looks, so its matrices
    // keep being built.
    const bool inView = !m_EnableViewConeCulling || IsInView() || gGameBabbleInterface.IsInCurrentConversation(mpHybrid);
    PushPose();
    m_BrisaModule.Update();
    // Placed from the same matrices that were just pushed, so the attached entity sits exactly on
    // the bone as it is drawn.
    PlaceAttachedModel();
    m_CharacterInAirLastFrame = m_IsCharacterInAir;
    const f32 dt = Morwel::Clocks::Dispatcher::GetSimRate();
    // New banks are registered before the advance, so that it can already use their motions.
    if (data != nullptr && data->IsNewBankAvailable(m_pCCTData->character)) {
        data->FindAndRegisterSharedBanks(m_pCCTData->character);
    }
    m_CCTTickedLastFrame = inView;
    // A culled step still advances, so time, events and movement go on; only the matrix building
    // is left out.
    ChrCntl_AnimView_SetOptFlags(m_pCCTData, inView ? 0 : kOptFlagNoMatrices);
    if (!inView) {
        ++ms_Counters.mStepsCulled;
    }
    // Read before the advance, so the callback comes one step after the end is reached. If step 10
    // reaches the end, step 11 pushes that last pose, finds the end here and calls back.
    m_AnimWillEnd = ChrCntl_Extensions_AnimEnd(m_pCCTData);
    if (data != nullptr && data->HasBankBeenUnloaded(m_pCCTData->character)) {
        // The state being played came from the bank that went away. There is nothing to advance,
        // so the step ends here.
        if (Zeph::CCT::Character_GetStateNode(m_pCCTData->character, m_pCCTData->stateId) == nullptr) {
            m_CCTTickedLastFrame = false;
            return;
        }
        // The view's node pointer is renewed first, then the advance runs, and the data manager's
        // unload step comes after it.
        CheckAnimTreeAndFixup();
        Advance(dt);
        data->UnloadBankChecked(m_pCCTData->character);
        // Once set this stays set, but only a step in view sets it: until matrices have been built
        // once, IsInView answers true so that they will be.
        m_FirstCCTTickDone = m_FirstCCTTickDone || inView;
    } else if (ChrCntl_Extensions_AdvanceAnimAndBuildMatrices(m_pCCTData, dt, nullptr, -1, nullptr)) {
        m_FirstCCTTickDone = m_FirstCCTTickDone || inView;
    } else if (ChrCntl_Extensions_TransitionToStateByIdDynamic(m_pCCTData, m_pCCTData->stateId, m_pCCTData->frameNum, -1.0f,
                                                               CHRCNTL_PLAY_TILL_LAST, CHRCNTL_PLAY_LOOP, false)) {
        // The plain advance failed, so the same state was entered again at its present frame; this
        // second advance makes up for the lost step.
        Advance(dt);
        m_FirstCCTTickDone = m_FirstCCTTickDone || inView;
    } else {
        m_CCTTickedLastFrame = false;
    }
    ++ms_Counters.mStepsAdvanced;
    // Counted in the step whose advance brought the running animation to its end.
    if (!m_AnimWillEnd && m_pCCTData != nullptr && ChrCntl_Extensions_AnimEnd(m_pCCTData)) {
        ++ms_Counters.mAnimationsCompleted;
    }
    const ChrCntl_Transform& gm = m_pCCTData->gameMovement;
    // A NaN or infinite movement would spread into the entity's position and stay there, so such a
    // step moves nothing.
    if (m_UpdateMotion && Finite(gm.translation[0]) && Finite(gm.translation[1]) && Finite(gm.translation[2])) {
        UpdateMotion();
    }
    if (m_AnimWillEnd) {
        // The member is emptied before the call because the callback may start another animation
        // with its own callback; clearing it afterwards would wipe out the new one.
        const Callback0<void> completed = mCompletedCallback;
        mCompletedCallback = Callback0<void>();
        completed();
    }
}

// Decides whether the step needs bone matrices. Cheap answers come first, then the visibility
// cells, then the camera cone; where there is nothing to judge by, the answer is true, so a
// doubtful entity is animated in full.
bool PluginAnimate::IsInView() {
    if (!m_FirstCCTTickDone || !ms_GlobalEnableViewCull) {
        return true;
    }
    if (mpHybrid->mbIsAsleep) {
        return false;
    }
    if (m_InViewConeCached) {
        return m_InViewCone;
    }
    m_InViewCone = true;
    m_InViewConeCached = true;
    const Visibility::CellMask* cells = cModelSkinManager::GetCellMask(mpSkin);
    const Visibility::CellMask& visible = Visibility::CVisibilityCull::mvisiblecells;
    // Culled when the skin shares no cell with the visible set in either mask word: 0b0100 against
    // 0b0011 gives 0. Missing masks or an empty visible set leave the question to the cone test.
    if (Visibility::CVisibilityCull::bcullenable && mpSkin != nullptr && !visible.IsEmpty() && cells != nullptr &&
        (cells->v[0] & visible.v[0]) == 0 && (cells->v[1] & visible.v[1]) == 0) {
        m_InViewCone = false;
    }
    if (!m_InViewCone) {
        return false;
    }
    cVector point = mpHybrid->mPosition.GetAxisW();
    if (m_ClipNodeBoneIdx >= 0 && m_ClipNodeBoneIdx < GetNumBones() && m_pCCTData->boneMatrices != nullptr) {
        const f32(&bone)[4][4] = m_pCCTData->boneMatrices[m_ClipNodeBoneIdx];
        // The bone matrix is relative to the entity, so its translation is taken through the
        // entity's matrix to reach world space.
        point = mpHybrid->mPosition.Apply(cVector(bone[3][0], bone[3][1], bone[3][2]));
    }
    if (Visibility::CVisibilityCull::mNumVisibleTeleportalViews > 1 && cells != nullptr) {
        const u32 cell = Visibility::VisibilityModule::msSingleton.CellFromCellMaskContainingPoint(*cells, point);
        if (cell == 0x7FFF) {
            return true;
        }
        // Seen through a teleportal, the entity appears elsewhere, so the point is moved by the
        // inverse transform of its cell before it is compared with the camera.
        point = Visibility::CVisibilityCull::GetTeleportalInvTransform(cell).Apply(point);
    }
    const CameraManager* camera = CameraManager::GetInstance();
    if (camera == nullptr) {
        return true;
    }
    const cVector forward = camera->m_ViewMatrix.za;
    // The cone starts one forward vector behind the camera, which keeps near objects at its side.
    // With forward (0,0,1), a point one unit to the side has a cosine of 0 from the camera itself
    // but about 0.71 from here.
    const cVector eye = camera->m_ViewMatrix.wa - forward;
    cVector direction = point - eye;
    const f32 length = std::sqrt(Dot3(direction, direction));
    // A point right at the cone's tip has no direction; leaving here avoids dividing by zero.
    if (length == 0.0f) {
        return true;
    }
    direction = cVector(direction.x / length, direction.y / length, direction.z / length, 0.0f);
    // A smaller cosine means a wider angle from the view axis, so values below the limit lie
    // outside the cone.
    if (Dot3(forward, direction) < sCullingViewConeCosAngle) {
        m_InViewCone = false;
    }
    return m_InViewCone;
}

// Turns the movement of the last advance into a velocity or a change of position. It scales
// gameMovement in place, so it may run just once per advance; a second call would scale the same
// movement again.
void PluginAnimate::UpdateMotion() {
    const f32 dt = Morwel::Clocks::Dispatcher::GetSimRate();
    // Written as a negated comparison so that a NaN time is refused as well as zero or less; the
    // velocity below divides by it.
    if (m_pCCTData == nullptr || !(dt > 0.0f)) {
        return;
    }
    ChrCntl_Transform& gm = m_pCCTData->gameMovement;
    gm.translation[0] *= m_Scale;
    gm.translation[1] *= m_Scale;
    gm.translation[2] *= m_Scale;
    gm.translation[3] = 0.0f;
    m_TranslationDelta = cVector((m_TranslationDelta.x + gm.translation[0]) * m_GameMovementScale.x,
                                 (m_TranslationDelta.y + gm.translation[1]) * m_GameMovementScale.y,
                                 (m_TranslationDelta.z + gm.translation[2]) * m_GameMovementScale.z, 0.0f);
    // The movement is in the entity's own axes; ApplyAxes turns it into world directions without
    // adding the entity's position.
    const cVector moved = mpHybrid->mPosition.ApplyAxes(m_TranslationDelta);
    // Distance per step becomes distance per second: 0.05 units in a step of 1/60 s is a velocity
    // of 3.
    m_TranslationVelocity = cVector(moved.x / dt, moved.y / dt, moved.z / dt, 0.0f);
    if (m_CalculateVelocities) {
        if (m_pPhysics != nullptr) {
            if (m_UseVerticalVelocities) {
                m_pPhysics->ChangeVelocityTo(m_TranslationVelocity, kMaxImpulse);
            } else {
                m_pPhysics->ChangeHorizontalVelocityTo(m_TranslationVelocity, kMaxImpulse);
            }
        }
        // The delta is used up here; kept, it would be added to the next step's movement.
        ClearMotionDeltas();
    }
    if (m_DirectMotion && (m_TranslationDelta.x != 0.0f || m_TranslationDelta.y != 0.0f || m_TranslationDelta.z != 0.0f)) {
        cMatrix next = mpHybrid->mPosition;
        const cVector step = mpHybrid->mPosition.ApplyAxes(m_TranslationDelta);
        next.wa = cVector(next.wa.x + step.x, next.wa.y + step.y, next.wa.z + step.z, next.wa.w);
        // With a physics body the new place goes through the physics plugin, so that body and
        // entity stay together; without one the matrix is written directly.
        if (m_pPhysics != nullptr) {
            m_pPhysics->TeleportWithInterpolation(next, PluginPhysics::TELEPORT_POSITION_AND_ROTATION, false, true);
        } else {
            mpHybrid->mPosition = next;
        }
        ClearMotionDeltas();
    }
    if (m_UseRotationData && !IsAnimationComplete()) {
        // Negating w alone gives the same turn as negating x, y and z, so this is the inverse of
        // the stored rotation.
        cQuat rotation(gm.rotation[0], gm.rotation[1] * m_GMRotationYScale, gm.rotation[2], -gm.rotation[3]);
        cMatrix turn;
        rotation.ToMatrix(turn);
        // The left factor applies first, so the entity turns about its own origin and keeps its
        // position.
        const cMatrix next = turn * mpHybrid->mPosition;
        if (m_pPhysics != nullptr) {
            m_pPhysics->TeleportWithInterpolation(next, PluginPhysics::TELEPORT_ROTATION_ONLY, false, true);
        } else {
            mpHybrid->mPosition = next;
        }
    }
}

void PluginAnimate::EnableDirectMotion() {
    m_UpdateMotion = true;
    m_DirectMotion = true;
    m_CalculateVelocities = false;
    ClearMotionDeltas();
}

// The body is driven by velocity, so collisions can hold it back; vertical chooses whether the
// animation also drives height or leaves it to physics.
void PluginAnimate::EnablePhysicalMotion(bool vertical) {
    m_UpdateMotion = true;
    m_CalculateVelocities = true;
    m_DirectMotion = false;
    m_UseVerticalVelocities = vertical;
    ClearMotionDeltas();
}

// SimUpdate then skips UpdateMotion altogether, which stops the rotation from animation too, even
// if m_UseRotationData is set.
void PluginAnimate::DisableMotion() {
    m_UpdateMotion = false;
    m_CalculateVelocities = false;
    m_DirectMotion = false;
}

// Pushes the present pose at once, so the mesh does not appear with the place and pose it had when
// it was turned off. It passes true to UpdateAnimation, as the other methods do that jump to a
// pose.
void PluginAnimate::HybridTurnedOn() {
    if (m_pCCTData == nullptr || m_pRenderSkinned == nullptr || mpHybrid == nullptr) {
        return;
    }
    m_pRenderSkinned->mSkinnedMesh.SetWorldFrame(mpHybrid->mPosition);
    m_pRenderSkinned->mSkinnedMesh.UpdateAnimation(m_pCCTData, true, static_cast<u32>(GetNumBones()));
}

// Takes the mesh's previous-frame data through the same transform as the cut, so that it agrees
// with the entity's new place.
void PluginAnimate::TeleportalCut(const cMatrix& M) {
    if (m_pCCTData != nullptr && m_pRenderSkinned != nullptr) {
        m_pRenderSkinned->mSkinnedMesh.TransformPreviousFrame(M, static_cast<u32>(GetNumBones()));
    }
}

// [SECTION] Animation control

bool PluginAnimate::StartAnimationById(s32 id, bool transition, bool holdFirstFrame, const Callback0<void>& completed) {
    if (m_pCCTData == nullptr || !IsValidStateId(id)) {
        return false;
    }
    const bool accepted = transition && m_Running && ms_EnableTransitions
                              ? ChrCntl_Extensions_TransitionToStateById(m_pCCTData, id, true, false)
                              : ChrCntl_Extensions_SetToStateById(m_pCCTData, id);
    if (!accepted) {
        m_Running = false;
        m_CurrentAnimation = -1;
        return false;
    }
    m_Running = true;
    m_AnimWillEnd = false;
    m_IsInterruptable = false;
    m_FeetClampActive = false;
    m_IsCharacterInAir = false;
    m_ArmIkOffLeft = m_ArmIkOffRight = false;
    m_CurrentAnimation = id;
    // Replaces the callback of the animation being cut off, which is dropped without being called.
    mCompletedCallback = completed;
    if (auto* head = PluginOf<PluginHeadTracking>(mpHybrid, ePLUGIN_HEAD_TRACKING)) {
        head->EnabledByAnim();
    }
    // The flag spares one start: code that clears it keeps its own rotation scale for the next
    // animation, and the line below sets it again for the one after.
    if (m_ResetGmRotScale) {
        m_GMRotationYScale = 1.0f;
    }
    m_ResetGmRotScale = true;
    if (holdFirstFrame) {
        m_pCCTData->flags |= kViewFlagHoldFrame;
    }
    ++ms_Counters.mAnimationsStarted;
    // A hard switch rebuilds and pushes the pose now, so the old one is not shown until the next
    // step. This goes by what the caller asked for, not by whether a blend took place.
    if (!transition) {
        ForceAnimationUpdate();
    }
    return true;
}

// The caller sets the blend's frame, length and kind, but they count only while an animation is
// running; otherwise the state is set directly. Unlike the other overload it leaves the push to
// the next SimUpdate.
bool PluginAnimate::StartAnimationById(const TransitionData& data, const Callback0<void>& completed) {
    if (m_pCCTData == nullptr || !IsValidStateId(data.m_Id)) {
        return false;
    }
    const f32 duration = ms_EnableTransitions ? data.m_Duration : 1.0f;
    const bool accepted = m_Running ? ChrCntl_Extensions_TransitionToStateByIdDynamic(m_pCCTData, data.m_Id, data.m_StartFrame,
                                                                                        duration, data.m_OutType, data.m_InType,
                                                                                        data.m_UsePercentBlend)
                                    : ChrCntl_Extensions_SetToStateById(m_pCCTData, data.m_Id);
    if (!accepted) {
        m_Running = false;
        m_CurrentAnimation = -1;
        return false;
    }
    m_Running = true;
    m_AnimWillEnd = false;
    m_IsInterruptable = false;
    m_FeetClampActive = false;
    m_IsCharacterInAir = false;
    m_ArmIkOffLeft = m_ArmIkOffRight = false;
    m_CurrentAnimation = data.m_Id;
    mCompletedCallback = completed;
    if (auto* head = PluginOf<PluginHeadTracking>(mpHybrid, ePLUGIN_HEAD_TRACKING)) {
        head->EnabledByAnim();
    }
    if (m_ResetGmRotScale) {
        m_GMRotationYScale = 1.0f;
    }
    m_ResetGmRotScale = true;
    ++ms_Counters.mAnimationsStarted;
    return true;
}

bool PluginAnimate::StartAnimationByName(const char* name, bool transition, bool holdFirstFrame,
                                         const Callback0<void>& completed) {
    s32 id = -1;
    if (m_pCCTData == nullptr || name == nullptr || Character_StateIdFromName(name, m_pCCTData, &id) == 0) {
        return false;
    }
    return StartAnimationById(id, transition, holdFirstFrame, completed);
}

bool PluginAnimate::MoveToLastFrame() {
    if (m_pCCTData != nullptr && m_Running && m_CurrentAnimation != -1) {
        // Frames count from 0, so a 30-frame animation ends on frame 29. The advance by zero
        // seconds then builds the matrices for it.
        m_pCCTData->frameNum = m_pCCTData->numFrames - 1.0f;
        Advance(0.0f);
        if (m_pRenderSkinned != nullptr) {
            m_pRenderSkinned->mSkinnedMesh.UpdateAnimation(m_pCCTData, true, static_cast<u32>(GetNumBones()));
        }
    }
    // True even if nothing was running and nothing moved.
    return true;
}

// Advancing by zero seconds rebuilds the matrices without moving the animation on; the push then
// shows them at once.
void PluginAnimate::ForceAnimationUpdate() {
    if (m_pCCTData == nullptr || m_pRenderSkinned == nullptr) {
        return;
    }
    Advance(0.0f);
    m_pRenderSkinned->mSkinnedMesh.UpdateAnimation(m_pCCTData, true, static_cast<u32>(GetNumBones()));
}

s32 PluginAnimate::GetAnimationIdFromName(const char* name) const {
    s32 id = -1;
    if (m_pCCTData == nullptr || name == nullptr || Character_StateIdFromName(name, m_pCCTData, &id) == 0) {
        return -1;
    }
    return id;
}

bool PluginAnimate::GrabAnimFrameById(f32 frame, s32 id, ChrCntl_ExtensionGrabStyle style) {
    return m_pCCTData != nullptr && IsValidStateId(id) &&
           ChrCntl_Extensions_GrabFrame(m_pCCTData, frame, static_cast<u32>(id), style);
}

// False without a view as well, so callers can use it as their one check.
bool PluginAnimate::IsValidStateId(s32 id) const {
    return m_pCCTData != nullptr && Zeph::CCT::Character_IsValidStateId(m_pCCTData->character, id);
}

// Nothing playing counts as complete, so code waiting for the end is not held up by a lost view or
// a refused start.
bool PluginAnimate::IsAnimationComplete() const {
    if (m_pCCTData == nullptr || !m_Running || m_CurrentAnimation == -1) {
        return true;
    }
    return ChrCntl_Extensions_AnimEnd(m_pCCTData);
}

bool PluginAnimate::IsTransitionComplete() const {
    if (m_ClonedAnimations || !m_Running) {
        return true;
    }
    if (m_pCCTData == nullptr) {
        return false;
    }
    return !ChrCntl_Transition_CurrentlyTransitioning(m_pCCTData, m_pCCTData->prevStateHeadIndex);
}

f32 PluginAnimate::GetCurrentFrameNumber() const { return m_pCCTData != nullptr ? m_pCCTData->frameNum : -1.0f; }

f32 PluginAnimate::GetNumFrames() const { return m_pCCTData != nullptr ? m_pCCTData->numFrames : -1.0f; }

// Compares with the frame before the last advance, so an animation held on one frame also counts
// as static.
bool PluginAnimate::IsStaticAnimation() const {
    return m_pCCTData == nullptr || m_pCCTData->frameNum == m_pCCTData->prevFrameNum;
}

f32 PluginAnimate::GetNumFramesInAnimationById(s32 id) const { return ChrCntl_LengthOfFirstMotionInState(m_pCCTData, id); }

// Takes fractions of the motion and scales them to its length: from 0.25 to 0.5 of 40 frames
// covers 10 to 20. Empty, reversed and NaN ranges are ignored.
void PluginAnimate::ProcessEventsForFirstMotion(f32 from, f32 to) {
    if (m_pCCTData == nullptr || !(from < to)) {
        return;
    }
    ChrCntl_MotionRef_s* motion = nullptr;
    const f32 length = ChrCntl_FindFirstMotionInTree(m_pCCTData, &motion);
    if (motion != nullptr) {
        // The end of the range is passed before its start.
        ChrCntl_Motion_ProcessEvents(motion, m_pCCTData, to * length, from * length, length, 0);
    }
}

void PluginAnimate::SetAnimSpeed(f32 speed) {
    if (m_pCCTData != nullptr) {
        m_pCCTData->m_AnimSpeed = speed;
    }
}

// Shows the source's pose at this entity's place. The bone count is the source's, since its
// matrices are the ones read; this plugin's own view must exist but is left unchanged.
void PluginAnimate::CloneAnimationsFrom(PluginAnimate* source) {
    if (m_pCCTData == nullptr || source == nullptr || source->m_pCCTData == nullptr || m_pRenderSkinned == nullptr) {
        return;
    }
    m_pRenderSkinned->UpdateWorldFrame();
    m_pRenderSkinned->mSkinnedMesh.UpdateAnimation(source->m_pCCTData, false, static_cast<u32>(source->GetNumBones()));
}

// The view holds a plain pointer to its state's node, and bank changes can move or remove that
// node. Looking it up by state id puts the pointer right, or makes it null when the state is gone.
void PluginAnimate::CheckAnimTreeAndFixup() {
    if (m_pCCTData == nullptr) {
        return;
    }
    ChrCntl_AnimNode_s* node = Zeph::CCT::Character_GetStateNode(m_pCCTData->character, m_pCCTData->stateId);
    if (node != m_pCCTData->animTree) {
        m_pCCTData->animTree = node;
    }
}

// [SECTION] Runtime variables

bool PluginAnimate::RegisterVariableHandlerCallback(s32 index, VariableHandler handler, const char* name, VariableSetter setter) {
    // A negative index would write before the table.
    if (index < 0 || index >= kVariableCount) {
        return false;
    }
    ms_VariableCallbackFuncs[index] = {name, handler};
    ms_VariableSetFuncs[index] = setter;
    return true;
}

// Clamps to 0..1: 1.7 becomes 1 and -0.2 becomes 0.
void PluginAnimate::SetVariableRunSpeed(f32 v) { m_RunSpeed = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Fills every slot before the named ones, so that a variable without a row, such as number 11,
// still has a handler to call and reads as 1.
void PluginAnimate::RegisterVariables() {
    for (s32 i = 0; i < kVariableCount; ++i) {
        RegisterVariableHandlerCallback(i, &DefaultHandler, "nada", nullptr);
    }
    using P = PluginAnimate;
    struct Row {
        s32 index;
        const char* name;
        VariableHandler handler;
        VariableSetter setter;
    };
    const Row rows[] = {
        {4, "player_motion", &ZeroHandler, &P::SetVariableMotionSpeed},
        {5, "walk_to_run_ratio", &MemberHandler<&P::m_WalkToRunRatio>, &P::SetVariableWalkToRunRatio},
        {6, "walk_speed", &MemberHandler<&P::m_WalkSpeed>, &P::SetVariableWalkSpeed},
        {7, "run_speed", &MemberHandler<&P::m_RunSpeed>, &P::SetVariableRunSpeed},
        {8, "leanroll", &MemberHandler<&P::m_LocomotionLeanRatio>, &P::SetVariableLocomotionLeanRatio},
        {9, "bank_fly", &ZeroHandler, &P::SetVariableBankRatio},
        {10, "bank_boost", &ZeroHandler, &P::SetVariableBoostBankRatio},
        {15, "pitch", &MemberHandler<&P::m_PitchRatio>, &P::SetVariablePitchRatio},
        {16, "threat", &ThreatHandler, nullptr},
        {19, "charms_pitch", &ZeroHandler, &P::SetVariableCharmPitchRatio},
        {20, "charms_strain", &MemberHandler<&P::m_PreemptTurn>, &P::SetVariablePreemptTurn},
        {21, "swim", &ZeroHandler, &P::SetVariableSwimRatio},
        {24, "variant", &MemberHandler<&P::m_VariantRatio>, &P::SetVariantRatio},
        {25, "blowdart", &ZeroHandler, &P::SetBlowDartRatio},
        {27, "bent_arm", &MemberHandler<&P::m_BentArmRatio>, &P::SetBentArmRatio},
        {28, "right_stick_magnitude", &MemberHandler<&P::m_RightStickMag>, &P::SetRightStickMag},
        {29, "right_stick_angle", &MemberHandler<&P::m_RightStickAngle>, &P::SetRightStickAngle},
        {30, "right_stick_left_right", &MemberHandler<&P::m_RightStickLR>, &P::SetRightStickLR},
        {31, "right_stick_up_down", &MemberHandler<&P::m_RightStickUD>, &P::SetRightStickUD},
        {32, "left_stick_magnitude", &MemberHandler<&P::m_LeftStickMag>, &P::SetLeftStickMag},
        {33, "left_stick_angle", &MemberHandler<&P::m_LeftStickAngle>, &P::SetLeftStickAngle},
        {34, "left_stick_left_right", &MemberHandler<&P::m_LeftStickLR>, &P::SetLeftStickLR},
        {35, "left_stick_up_down", &MemberHandler<&P::m_LeftStickUD>, &P::SetLeftStickUD},
        {36, "strafe_cbt_fwd_left", &MemberHandler<&P::m_StrafeFwdLeft>, &P::SetStrafeFwdLeft},
        {37, "strafe_cbt_bwd_left", &MemberHandler<&P::m_StrafeBwdLeft>, &P::SetStrafeBwdLeft},
        {38, "strafe_cbt_bwd_right", &MemberHandler<&P::m_StrafeBwdRight>, &P::SetStrafeBwdRight},
        {39, "strafe_cbt_fwd_right", &MemberHandler<&P::m_StrafeFwdRight>, &P::SetStrafeFwdRight},
        {40, "jog_frame_rate", &MemberHandler<&P::m_JogFrameRate>, &P::SetJogFrameRate},
        {41, "walk_frame_rate", &MemberHandler<&P::m_WalkFrameRate>, &P::SetWalkFrameRate},
        {42, "hitfactor", &MemberHandler<&P::m_HitFactor>, &P::SetHitFactor},
    };
    for (const Row& row : rows) {
        RegisterVariableHandlerCallback(row.index, row.handler, row.name, row.setter);
    }
    // The runtime receives the static array itself, which lives as long as the program, and not
    // something tied to one plugin.
    ChrCntl_RegisterVariableFnTable(ms_VariableCallbackFuncs, kVariableCount);
    ms_VariableCallbacksRegistered = true;
}

void PluginAnimate::ResetForTests() {
    // Makes the next Init register again; the runtime is also given an empty table below, so it is
    // not left with the cleared entries.
    ms_VariableCallbacksRegistered = false;
    for (s32 i = 0; i < kVariableCount; ++i) {
        ms_VariableCallbackFuncs[i] = {};
        ms_VariableSetFuncs[i] = nullptr;
    }
    ChrCntl_RegisterVariableFnTable(nullptr, 0);
    ms_Counters = PluginAnimateCounters{};
}

// [SECTION] Bones and attached entities

bool PluginAnimate::GetBoneIdFromHash(u32 hash, BoneIdentifier& id) const {
    // Cleared first, so a failed call does not leave the caller with an earlier bone.
    id = BoneIdentifier{};
    if (hash == 0 || m_pCCTData == nullptr) {
        return false;
    }
    // Locators are searched before bones, so a locator hides a bone with the same hash.
    const s32 locator = ChrCntl_Locator_IndexFromHashedName(m_pCCTData, hash);
    if (locator != -1) {
        id = {true, locator};
    } else {
        id = {false, ChrCntl_Extensions_BoneIndexFromHashedName(m_pCCTData, hash)};
    }
    return id.m_Index != -1;
}

// Gives the identity whenever the bone cannot be had, so callers may use M without a check but
// cannot tell a failure from a bone at the root.
void PluginAnimate::GetRootToBoneMatrixById(const BoneIdentifier& id, cMatrix& M) const {
    M.BuildIdentity();
    if (m_pCCTData == nullptr || id.m_Index < 0 || id.m_Index >= GetNumBones()) {
        return;
    }
    f32 raw[4][4];
    if (id.m_IsLocator) {
        if (!ChrCntl_Locator_GetMatrix(m_pCCTData, id.m_Index, raw)) {
            return;
        }
    } else if (m_pCCTData->boneMatrices != nullptr) {
        std::memcpy(raw, m_pCCTData->boneMatrices[id.m_Index], sizeof raw);
    } else {
        return;
    }
    const cMatrix bone = FromRows(raw);
    // The last column is set outright and only the translation is scaled: at scale 2, a bone at
    // (0, 1.5, 0) comes out at (0, 3, 0) with its axes unchanged.
    M = cMatrix(cVector(bone.xa.x, bone.xa.y, bone.xa.z, 0.0f), cVector(bone.ya.x, bone.ya.y, bone.ya.z, 0.0f),
                cVector(bone.za.x, bone.za.y, bone.za.z, 0.0f),
                cVector(bone.wa.x * m_Scale, bone.wa.y * m_Scale, bone.wa.z * m_Scale, 1.0f));
}

void PluginAnimate::GetRootToBoneMatrixByName(const char* name, cMatrix& M) const {
    BoneIdentifier id;
    GetBoneIdFromName(name, id);
    GetRootToBoneMatrixById(id, M);
}

void PluginAnimate::GetBoneWorldPositionByBoneCache(u32, cVector& out) const {
    const cVector& p = mpHybrid->mPosition.GetAxisW();
    out = cVector(p.x, p.y, p.z, 0.0f);
}

u32 PluginAnimate::GetHashFromBoneIndex(s32 index) const {
    if (index < 0 || index >= GetNumBones()) {
        return 0;
    }
    return ChrCntl_Extensions_HashedNameFromBoneIndex(m_pCCTData, index);
}

// Zero without a view, so index checks against this count also cover the missing view.
s32 PluginAnimate::GetNumBones() const { return BoneCapacity(m_pCCTData); }

// -1 means there is no answer: no view, no skeleton or an index outside it.
s32 PluginAnimate::GetParentBoneIndex(s32 index) const {
    const ChrCntl_ChrInfo_s* character = m_pCCTData != nullptr ? m_pCCTData->character : nullptr;
    if (character == nullptr || character->numSkeletons <= 0 || character->skeletons == nullptr) {
        return -1;
    }
    const ChrCntl_Skeleton_s& skeleton = character->skeletons[0];
    return index >= 0 && index < skeleton.numBones ? static_cast<s32>(skeleton.bones[index].parent) : -1;
}

// Takes the bind pose from the mesh file, not from the skeleton. The index is a skeleton index, so
// the mesh bones are searched for one whose name maps to it, main mesh first and then the
// subordinate.
bool PluginAnimate::GetLocalBindPoseByIndex(s32 index, cMatrix& M) const {
    const ChrCntl_ChrInfo_s* character = m_pCCTData != nullptr ? m_pCCTData->character : nullptr;
    if (character == nullptr || s32{character->numSkeletons} < 1 || character->skeletons.Address() == 0 ||
        m_pRenderSkinned == nullptr) {
        return false;
    }
    const ChrCntl_Skeleton_s& skeleton = character->skeletons.Get()[0];
    auto find = [&](const cModelSkinBase* skin, u32 count) -> s32 {
        for (u32 i = 0; i < count; ++i) {
            const char* name = cModelSkinManager::GetBoneName(skin, i);
            if (name != nullptr && name[0] != '\0' &&
                ChrCntl_IndexLookup_IndexFromName(name, skeleton.boneIndexLookupTable.Get(), skeleton.numBones) == index) {
                return static_cast<s32>(i);
            }
        }
        return -1;
    };
    const SkinnedMesh& mesh = m_pRenderSkinned->mSkinnedMesh;
    if (const s32 bone = find(mesh.m_pSkin, mesh.GetNumBones()); bone != -1) {
        GetBoneLocalSpaceFromModel(bone, false, M);
        return true;
    }
    if (m_pRenderSkinnedSubordinate != nullptr && m_pRenderSkinnedSubordinate->IsValid()) {
        const SkinnedMeshSubordinate& part = m_pRenderSkinnedSubordinate->GetMesh();
        if (const s32 bone = find(part.m_pSkinSub, part.GetNumBones()); bone != -1) {
            GetBoneLocalSpaceFromModel(bone, true, M);
            return true;
        }
    }
    return false;
}

void PluginAnimate::GetBoneLocalSpaceFromModel(s32 meshBone, bool fromSubordinate, cMatrix& M) const {
    const cModelSkinBase* skin = nullptr;
    if (!fromSubordinate) {
        skin = m_pRenderSkinned != nullptr ? m_pRenderSkinned->mSkinnedMesh.m_pSkin : nullptr;
    } else if (m_pRenderSkinnedSubordinate != nullptr && m_pRenderSkinnedSubordinate->IsValid()) {
        skin = m_pRenderSkinnedSubordinate->GetMesh().m_pSkinSub;
    }
    const SBoneMapping* map = skin != nullptr ? skin->BoneMap() : nullptr;
    // M is left as the caller had it when there is no bone map or the bone lies outside it.
    if (map == nullptr || meshBone < 0 || meshBone >= s32{map->realBones}) {
        return;
    }
    // The file holds each bone's inverse bind matrix; bones are rigid, so its inverse is the transposed
    // rotation with the translation negated and turned back.
    const auto bindOf = [](const cMatrix& inverse) {
        // With no rotation, an inverse translation of (-3,0,0) gives a bind position of (3,0,0).
        cMatrix bind = inverse.Transpose3x3();
        const cVector t = bind.ApplyAxes(inverse.wa);
        bind.wa = cVector(-t.x, -t.y, -t.z, 1.0f);
        return bind;
    };
    const cMatrix inverse = map->aModel2Bone()[meshBone].Get();
    const cMatrix bind = bindOf(inverse);
    // 0xFF marks a bone without a parent and also stands in when the file has no parent table.
    const u8 parent = map->pParentData ? map->pParentData.Get()[meshBone] : 0xFF;
    if (parent != 0xFF && parent < u32{map->realBones}) {
        // Goes from bone to model and then from model to parent, which leaves the bone relative to
        // its parent: a bone at x = 5 under a parent at x = 2, both unrotated, comes out at x = 3.
        M = bind * map->aModel2Bone()[parent].Get();
    } else {
        M = bind;
    }
}

// Ties another entity to a bone of this one; a plugin carries one at a time, so the earlier one is
// let go first. The result tells whether the bone was found, and a null entity can be passed to
// learn just that.
bool PluginAnimate::AttachHybrid(Hybrid* other, const char* boneName, bool moveBones, const cMatrix* offset) {
    DetachHybrid();
    AttachedModel& model = m_AttachedModel;
    model.m_BoneId = -1;
    if (boneName != nullptr) {
        BoneIdentifier bone;
        GetBoneIdFromHash(HashName(boneName), bone);
        model.m_BoneId = static_cast<s16>(bone.m_Index);
        model.m_MoveBones = moveBones;
    }
    if (other == nullptr || model.m_BoneId == -1) {
        return model.m_BoneId != -1;
    }
    model.m_IsActive = true;
    model.m_Hybrid.Register(other);
    // An offset from the caller is used as it stands, in the bone's space; otherwise one is worked
    // out below that keeps the other entity where it is now.
    if (offset != nullptr) {
        model.m_BoneOffsetLS = *offset;
        model.m_BoneOffsetLS.wa.w = 1.0f;
        return true;
    }
    cMatrix W = other->mPosition;
    auto* carried = PluginOf<PluginAnimate>(other, ePLUGIN_ANIMATE);
    if (carried != nullptr && model.m_MoveBones) {
        // Makes the carried plugin's own SimUpdate stop building matrices and leave its pose to
        // this one.
        carried->m_AttachedToHybrid = true;
        cMatrix root;
        carried->GetRootToBoneMatrixById(BoneIdentifier{false, 0}, root);
        // When bones are to be moved, the offset is measured from the carried model's root bone
        // and not from its entity.
        W = root * other->mPosition;
    } else {
        model.m_MoveBones = false;
    }
    const cMatrix L = InFrameOf(W, mpHybrid->mPosition);
    cMatrix B;
    GetRootToBoneMatrixById(BoneIdentifier{false, model.m_BoneId}, B);
    // World to entity, then entity to bone. With this entity at (10,0,0), the bone at (0,2,0) and
    // the other at (10,3,0), L is (0,3,0) and the offset (0,1,0); PlaceAttachedModel adds them up
    // to (10,3,0) again.
    model.m_BoneOffsetLS = InFrameOf(L, B);
    return true;
}

// Hands the other entity its own animation and world-frame updates back. If it no longer exists,
// the handle gives null and only the local flags are cleared.
void PluginAnimate::DetachHybrid() {
    AttachedModel& model = m_AttachedModel;
    if (model.m_IsActive) {
        if (Hybrid* other = model.m_Hybrid.GetpHybrid()) {
            if (auto* carried = PluginOf<PluginAnimate>(other, ePLUGIN_ANIMATE)) {
                carried->m_AttachedToHybrid = false;
            }
            if (auto* render = PluginOf<PluginRender>(other, ePLUGIN_RENDER)) {
                render->DisableUpdateWorldFrame(false);
            }
        }
    }
    model.m_IsActive = false;
    model.m_MoveBones = false;
}

void PluginAnimate::PlaceAttachedModel() {
    AttachedModel& model = m_AttachedModel;
    if (!model.m_IsActive) {
        return;
    }
    Hybrid* other = model.m_Hybrid.GetpHybrid();
    // The other entity was destroyed while attached; the attachment ends without a DetachHybrid
    // call.
    if (other == nullptr) {
        model.m_IsActive = false;
        return;
    }
    cMatrix B;
    GetRootToBoneMatrixById(BoneIdentifier{false, model.m_BoneId}, B);
    // Read from left to right: from the offset to the bone, from the bone to this entity, from
    // there to the world.
    const cMatrix M = model.m_BoneOffsetLS * B * mpHybrid->mPosition;
    auto* carried = PluginOf<PluginAnimate>(other, ePLUGIN_ANIMATE);
    if (model.m_MoveBones && carried != nullptr && carried->m_pCCTData != nullptr) {
        // The carried entity stays where it is and only its bones move, so the target is expressed
        // relative to that entity.
        const cMatrix R = InFrameOf(M, other->mPosition);
        if (carried->m_pCCTData->boneMatrices != nullptr) {
            for (s32 i = 0; i < carried->GetNumBones(); ++i) {
                // The same matrix goes to every bone, so the carried model moves as one rigid
                // piece.
                ToRows(R, carried->m_pCCTData->boneMatrices[i]);
            }
        }
        carried->PushPose();
        carried->m_BrisaModule.Update();
        return;
    }
    other->mPosition = M;
    if (auto* physics = PluginOf<PluginPhysics>(other, ePLUGIN_PHYSICS)) {
        // The physics body is moved along with the entity; left behind, the two would disagree
        // about its place.
        physics->TeleportWithInterpolation(M, PluginPhysics::TELEPORT_POSITION_AND_ROTATION, true, true);
    }
    if (carried != nullptr) {
        carried->PushPose();
        carried->m_BrisaModule.Update();
    } else if (auto* render = PluginOf<PluginRender>(other, ePLUGIN_RENDER)) {
        // The render plugin's own update is switched off and done here instead, right after the
        // move, so it cannot lag behind the bone. DetachHybrid switches it on again.
        render->DisableUpdateWorldFrame(true);
        render->UpdateWorldFrame();
    }
}

// Any call marks clamping as active, even one that releases a foot; starting an animation clears
// that mark. A side other than eFOOT_LEFT counts as the right foot.
void PluginAnimate::SetFootClamp(FootPlacementReturn side, bool clamp) {
    m_FeetClampActive = true;
    (side != eFOOT_LEFT ? m_ClampRight : m_ClampLeft) = clamp;
    // A clamped foot stands on something, so the character cannot be in the air; releasing it
    // proves nothing and leaves the flag alone.
    if (clamp) {
        m_IsCharacterInAir = false;
    }
}
