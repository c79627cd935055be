/*
 * Feeds skinned models their pose and blend-shape weights through render-data writers. SetResource
 * has to come first, because it creates the skin and stores the node name that later calls use.
 * BindAnimation then sizes the pose variable and records the bone count in m_BoundBones, which
 * limits what UpdateAnimation and TransformPreviousFrame write. The weights go through one static
 * scratch buffer that UpdateAnimation fills and hands to the writer within the same call.
 */
#include "plugins/shared/SkinnedMesh.h"

#include <algorithm>
#include <cstring>

#include "Models/cModelRender.h"
#include "kettra_rt_cct/ChrCntl.h"
#include "kettra_rt_cct/ChrCntlFrame.h"

cSkinBlendShapes SkinnedMesh::sBlendShapeScratch{};

namespace {

// The character data version from which characters carry blend shapes.
constexpr s32 kBlendShapeVersion = 26;

// A pose takes 128 bytes plus 64 for each bone matrix, so 50 bones need 3328 bytes. From kMaxBones
// upwards the size stays that of the whole struct.
u32 PoseBytes(u32 bones) { return bones < cSkinBones::kMaxBones ? 128u + 64u * bones : static_cast<u32>(sizeof(cSkinBones)); }

}  // namespace

void SkinnedMesh::SetResource(const ResourceIdentifier& model, const char* node) {
    // The old skin has to go before m_Resource is overwritten, because it holds a pointer to that
    // identifier.
    RemoveResource();
    m_Resource = model;
    m_pSkin = cModelSkinManager::Create(&m_Resource, 0);
    const char* name = node != nullptr ? node : "";
    const size_t length = std::min(std::strlen(name), size_t{kNodeNameSize - 1});
    std::memcpy(m_NodeName, name, length);
    m_NodeName[length] = 0;
}

void SkinnedMesh::RemoveResource() {
    cModelSkinManager::Destroy(m_pSkin);
    m_pSkin = nullptr;
}

void SkinnedMesh::BindAnimation(u32 boneCount, const char* const* boneNames, u32 blendShapeCount,
                                const char* const* blendShapeNames) {
    if (m_pSkin == nullptr) {
        return;
    }
    const cTime& time = VodezWriterTime();
    cModelSkinManager::SetNode(m_pSkin, m_NodeName, SKINNED_MESH_BONE_ARRAY_NAME, SKINNED_MESH_BLENDSHAPE_ARRAY_NAME, time);
    m_Bones.Create(m_NodeName, SKINNED_MESH_BONE_ARRAY_NAME, PoseBytes(boneCount), 1);
    // Left at 0 when the writer could not be made, which brings the bone count of later updates
    // down to 0. It may exceed kMaxBones, so its users clamp again.
    m_BoundBones = m_Bones.IsValid() ? boneCount : 0;
    m_BlendShapes.Create(m_NodeName, SKINNED_MESH_BLENDSHAPE_ARRAY_NAME, sizeof(cSkinBlendShapes), 0);
    m_BlendShapes.DefineArray(SKINNED_MESH_BLENDSHAPE_ELEMENT_NAME, blendShapeCount, blendShapeNames);
    m_Bones.DefineArray(SKINNED_MESH_BONE_ELEMENT_NAME, std::min(boneCount, cSkinBones::kMaxBones), boneNames);
}

void SkinnedMesh::WriteBones(void* current, void* previous, const ChrCntl_AnimViewInfo_s& view, u32 boneCount) const {
    if (current == nullptr) {
        return;
    }
    auto* pose = static_cast<cSkinBones*>(current);
    pose->mCount = boneCount;
    pose->mOrigin = m_WorldFrame;
    for (u32 i = 0; i < boneCount; ++i) {
        cMatrix bone;
        std::memcpy(&bone, view.boneMatrices[i], sizeof bone);
        // The world frame is applied after the bone's own matrix, so the stored bones are already
        // placed in the world.
        pose->mBones[i].Mul(bone, m_WorldFrame);
    }
    if (previous != nullptr) {
        auto* copy = static_cast<cSkinBones*>(previous);
        copy->mCount = boneCount;
        copy->mOrigin = m_WorldFrame;
        std::memcpy(copy->mBones, pose->mBones, sizeof(cMatrix) * boneCount);
    }
}

void SkinnedMesh::UpdateAnimation(ChrCntl_AnimViewInfo_s* view, bool teleport, u32 boneCount) {
    // The cut request is read and cleared before the early return, so one made while there is no
    // skin or view is dropped and does not carry over to a later step.
    const bool cut = teleport || m_bTeleportWithCutThisFrame;
    m_bTeleportWithCutThisFrame = false;
    if (m_pSkin == nullptr || view == nullptr) {
        return;
    }
    // A pose holds at most 128 bones, and the variable only as many as it was made for.
    u32 bones = std::min({boneCount, cSkinBones::kMaxBones, m_BoundBones});
    // Without matrices a pose with a count of 0 is still stamped. A maxBones of 0 or less sets no
    // limit; with 90 bones asked for and bound, a maxBones of 60 gives 60.
    if (view->boneMatrices == nullptr) {
        bones = 0;
    } else if (view->maxBones > 0) {
        bones = std::min(bones, static_cast<u32>(view->maxBones));
    }
    // Each pass asks for the pointers again, since it is that call which stamps a new value.
    for (u32 pass = 0; pass < (cut ? 2u : 1u); ++pass) {
        void* current = nullptr;
        void* previous = nullptr;
        m_Bones.UpdateGetPtrs(current, previous);
        WriteBones(current, previous, *view, bones);
    }

    s32 shapes = 0;
    // Older characters get 0 shapes, and other counts are clamped to the weight array. The result
    // is also stored back into the view.
    if (view->character != nullptr && s32{view->character->version} >= kBlendShapeVersion) {
        shapes = std::clamp(s32{view->character->mNumBlendShapes}, 0, static_cast<s32>(cSkinBlendShapes::kMaxWeights));
    }
    view->numBlendShapes = static_cast<s16>(shapes);
    cSkinBlendShapes& scratch = sBlendShapeScratch;
    scratch.mCount = static_cast<u32>(shapes);
    // Every slot is written, not just the first mCount, so the shared buffer keeps no weights from
    // the mesh that used it before.
    for (u32 w = 0; w < cSkinBlendShapes::kMaxWeights; ++w) {
        scratch.mWeights[w] = shapes != 0 ? view->aMorphTargetCtrl[w] : 0.0f;
    }
    if (cut) {
        m_BlendShapes.UpdateForTeleport(scratch);
    } else {
        m_BlendShapes.Update(scratch);
    }
}

void SkinnedMesh::TransformPreviousFrame(const cMatrix& matrix, u32 boneCount) {
    if (m_pSkin == nullptr) {
        return;
    }
    const u32 bones = std::min({boneCount, cSkinBones::kMaxBones, m_BoundBones});
    void* current = nullptr;
    void* previous = nullptr;
    m_Bones.GetPreviousPtrs(current, previous);
    if (current == nullptr) {
        return;
    }
    auto* pose = static_cast<cSkinBones*>(current);
    pose->mCount = bones;
    // The origin is taken from m_WorldFrame and not moved by the matrix, so the new world frame
    // has to be set before this call for origin and bones to agree.
    pose->mOrigin = m_WorldFrame;
    for (u32 i = 0; i < bones; ++i) {
        // The stored bones already include the world frame, so the matrix acts as a further move
        // in world space.
        pose->mBones[i] = pose->mBones[i] * matrix;
    }
    if (previous != nullptr) {
        auto* copy = static_cast<cSkinBones*>(previous);
        copy->mCount = bones;
        copy->mOrigin = m_WorldFrame;
        std::memcpy(copy->mBones, pose->mBones, sizeof(cMatrix) * bones);
    }
}

void SkinnedMesh::SetClipNode(const char* name) {
    cModelSkinManager::SetClipLocator(m_pSkin, m_NodeName, name, VodezWriterTime());
}

void SkinnedMesh::SetLightNode(const char* name) {
    cModelSkinManager::SetLightLocator(m_pSkin, m_NodeName, name, VodezWriterTime());
}

const char* SkinnedMesh::GetModelName() const {
    // The skin's name is its file-name hash, terminated.
    return m_pSkin != nullptr ? reinterpret_cast<const char*>(m_pSkin->mNameHash) : "UNKNOWN";
}

// A skin can exist while its model header is still null, so IsValid does not imply this.
bool SkinnedMesh::IsLoaded() const { return m_pSkin != nullptr && m_pSkin->mModel.header != nullptr; }

void SkinnedMeshSubordinate::SetResource(cModelSkin& parent, const ResourceIdentifier& model, const char* node) {
    RemoveResource();
    m_pSkinSub = cModelSkinManager::CreateSubordinate(&model, &parent, node);
}

void SkinnedMeshSubordinate::RemoveResource() {
    cModelSkinManager::Destroy(m_pSkinSub);
    m_pSkinSub = nullptr;
}

bool SkinnedMeshSubordinate::IsLoaded() const { return m_pSkinSub != nullptr && m_pSkinSub->mModel.header != nullptr; }
