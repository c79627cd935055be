#pragma once
// The handles of skinned models. `SkinnedMesh` owns one skin of the skin manager and the two
// render-data writers from which that skin reads its pose ("BONESTACK", a `cSkinBones` sized for the
// bound skeleton) and its blend-shape weights ("BLENDSHAPES") under the handle's node. Every step the
// animation's bone matrices, placed by the world frame, are written there; a cut writes the pose twice
// so that the render side does not blend across it. `SkinnedMeshSubordinate` owns one mesh drawn with a
// skin's skeleton. Every call on a handle without its model object does nothing and answers a neutral
// value.
#include "Models/cModelSkinManager.h"
#include "plugins/shared/ResourceIdentifier.h"
#include "plugins/shared/VodezWriters.h"

struct ChrCntl_AnimViewInfo_s;

inline constexpr const char* SKINNED_MESH_BONE_ARRAY_NAME = "BONESTACK";
inline constexpr const char* SKINNED_MESH_BONE_ELEMENT_NAME = "BONES";
inline constexpr const char* SKINNED_MESH_BLENDSHAPE_ARRAY_NAME = "BLENDSHAPES";
inline constexpr const char* SKINNED_MESH_BLENDSHAPE_ELEMENT_NAME = "WEIGHTS";

class SkinnedMesh {
public:
    static constexpr u32 kNodeNameSize = 128;

    SkinnedMesh() = default;
    ~SkinnedMesh() { RemoveResource(); }
    SkinnedMesh(const SkinnedMesh&) = delete;
    SkinnedMesh& operator=(const SkinnedMesh&) = delete;

    // A new skin of the model, posed from `node` (at most 127 characters are kept). The skin keeps a
    // pointer to the identifier, so the handle holds its own copy.
    void SetResource(const ResourceIdentifier& model, const char* node);
    void RemoveResource();
    // Makes the pose writers for a skeleton of boneCount bones (the variable holds at most 128) and
    // the weight writer, and names their elements.
    void BindAnimation(u32 boneCount, const char* const* boneNames, u32 blendShapeCount, const char* const* blendShapeNames);
    void SetWorldFrame(const cMatrix& matrix) { m_WorldFrame = matrix; }
    // Writes the view's pose (boneCount bones, at most 128 and at most what the variable was made for)
    // and its blend-shape weights; without interpolation when teleporting or after a cut was asked for.
    void UpdateAnimation(ChrCntl_AnimViewInfo_s* view, bool teleport, u32 boneCount);
    // Moves the last written pose by `matrix` without a new stamp (a posed character was teleported).
    void TransformPreviousFrame(const cMatrix& matrix, u32 boneCount);
    void SetClipNode(const char* name);
    void SetLightNode(const char* name);
    void TeleportWithCut() { m_bTeleportWithCutThisFrame = true; }

    void SetHidden(bool hidden) { cModelSkinManager::SetHiddenFlag(m_pSkin, hidden ? 1u : 0u); }
    void SetRigidAnimation(bool rigid) { cModelSkinManager::SetRigidAnimationFlag(m_pSkin, rigid ? 1u : 0u); }
    bool GetRigidAnimation() const { return cModelSkinManager::GetRigidAnimationFlag(m_pSkin) != 0; }
    void SetTimeline(Morwel::Clocks::Timeline timeline) { cModelSkinManager::SetTimeline(m_pSkin, timeline); }
    void SetLightingType(s32 type) {
        cModelSkinManager::SetLightingType(m_pSkin, static_cast<cModelSkinManager::eLightingType>(type));
    }
    s32 GetLightingType() const { return cModelSkinManager::GetLightingType(m_pSkin); }
    void SetWorldIndex(u32 index) { cModelSkinManager::SetWorldIndex(m_pSkin, index); }
    u32 GetWorldIndex() const { return cModelSkinManager::GetWorldIndex(m_pSkin); }
    void SetCustomLightSet(u32 set) { cModelSkinManager::SetCustomLightSet(m_pSkin, set); }
    void SetLightSet(u32 set) { cModelSkinManager::SetLightSet(m_pSkin, set); }
    u32 GetLightSet() const { return cModelSkinManager::GetLightSet(m_pSkin); }
    u32 GetNumBones() const { return cModelSkinManager::GetNumBones(m_pSkin); }
    // The skin's model name, "UNKNOWN" without a skin.
    const char* GetModelName() const;
    bool IsValid() const { return m_pSkin != nullptr; }
    bool IsLoaded() const;

    cModelSkin* m_pSkin = nullptr;
    cMatrix m_WorldFrame = cMatrix(cVector(1.0f, 0.0f, 0.0f, 0.0f), cVector(0.0f, 1.0f, 0.0f, 0.0f),
                                   cVector(0.0f, 0.0f, 1.0f, 0.0f), cVector(0.0f, 0.0f, 0.0f, 1.0f));
    VodezWriterSkinBones m_Bones;
    VodezWriterSkinBlendShapes m_BlendShapes;
    char m_NodeName[kNodeNameSize] = {};
    bool m_bTeleportWithCutThisFrame = false;
    // The skeleton the pose variable was made for (it holds at most 128 bones of it).
    u32 m_BoundBones = 0;
    ResourceIdentifier m_Resource;

    // The weights of the step being written, shared by every skinned mesh.
    static cSkinBlendShapes sBlendShapeScratch;

private:
    void WriteBones(void* current, void* previous, const ChrCntl_AnimViewInfo_s& view, u32 boneCount) const;
};

class SkinnedMeshSubordinate {
public:
    SkinnedMeshSubordinate() = default;
    ~SkinnedMeshSubordinate() { RemoveResource(); }
    SkinnedMeshSubordinate(const SkinnedMeshSubordinate&) = delete;
    SkinnedMeshSubordinate& operator=(const SkinnedMeshSubordinate&) = delete;

    // A new mesh bound to the parent skin, named `node` (kept, not copied).
    void SetResource(cModelSkin& parent, const ResourceIdentifier& model, const char* node);
    void RemoveResource();
    void SetHidden(bool hidden) { cModelSkinManager::SetHiddenFlag(m_pSkinSub, hidden ? 1u : 0u); }
    bool IsValid() const { return m_pSkinSub != nullptr; }
    bool IsLoaded() const;
    u32 GetNumBones() const { return cModelSkinManager::GetNumBones(m_pSkinSub); }

    cModelSkinSubordinate* m_pSkinSub = nullptr;
    const char* m_NodeName = nullptr;
};
