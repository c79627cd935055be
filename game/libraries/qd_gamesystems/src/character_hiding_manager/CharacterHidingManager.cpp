/*
 * Hides characters while the camera is inside their body and shows them again once it leaves. The
 * update keeps the characters it hid in m_IntersectList: it first releases entries the camera has
 * left, then searches around the camera for new ones. SetCharacterHidden is the direct route for
 * other callers and can take a character off that list, so the update no longer shows it.
 */
#include "character_hiding_manager/CharacterHidingManager.h"

#include "hybrid_system/HybridManager.h"
#include "hybrids/Characters.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/physics/PluginPhysics.h"
#include "plugins/render/PluginRender.h"
#include "spatial_index/SpatialIndex.h"

const CharacterHidingBoneAndRadius kCharacterHidingBoneAndRadius[3] = {
    {14, 0.06f, 0.06f},
    {5, 0.05f, 0.0f},
    {6, 0.05f, 0.0f},
};

CharacterHidingManager gCharacterHidingManager;

namespace {

constexpr u32 kNeckBone = 12;
constexpr u32 kChestBone = 10;

PluginRenderSkinned* SkinnedOf(Hybrid* character) {
    return static_cast<PluginRenderSkinned*>(gHybridManager.GetpPlugin(character, ePLUGIN_RENDER_SKINNED));
}

// Hides or shows the skinned model and its subordinate together.
void SetRenderHidden(Hybrid* character, PluginRenderSkinned* skinned, bool hide) {
    skinned->SetHiddenFlag(hide);
    if (auto* subordinate = static_cast<PluginRenderSkinnedSubordinate*>(
            gHybridManager.GetpPlugin(character, ePLUGIN_RENDER_SKINNED_SUBORDINATE))) {
        subordinate->SetHiddenFlag(hide);
    }
}

// Projects the point onto the segment and clamps to its ends. From (0,0,0) to (0,2,0), the point
// (1,3,0) gives t = 6/4, clamped to 1, and a squared distance of 2. A zero-length segment uses its
// start, avoiding a division by zero.
float SquaredDistanceToSegment(const cVector& point, const cVector& start, const cVector& end) {
    const cVector along = end - start;
    const float lengthSquared = along.SquaredLength();
    float t = lengthSquared > 0.0f ? (point - start).Dot(along) / lengthSquared : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return (point - (start + along * t)).SquaredLength();
}

}  // namespace

bool CharacterHidingManager::SetCharacterHidden(Hybrid* character, bool hide, bool changeOnly) {
    if (!IsACharacter(character)) {
        return false;
    }
    PluginRenderSkinned* skinned = SkinnedOf(character);
    if (skinned != nullptr && skinned->IsHidden() != hide) {
        SetRenderHidden(character, skinned, hide);
        return true;
    }
    if (changeOnly) {
        return false;
    }
    // The character already is in the wanted state or has no skinned model. Delisting one that the
    // camera hid makes the hiding permanent: the update will not show it when the camera leaves.
    // With changeOnly the list entry stays.
    RemoveHybridFromIntersectionList(character);
    return true;
}

void CharacterHidingManager::UpdateCharacterIntersectionsWithCameraHiding(const cVector& cameraPosition, bool releaseAll) {
    for (HybridRef& slot : m_IntersectList) {
        Hybrid* character = slot.GetpHybrid();
        if (character == nullptr || (!releaseAll && IsCameraInCharacter(cameraPosition, character))) {
            continue;
        }
        if (IsACharacter(character)) {
            PluginRenderSkinned* skinned = SkinnedOf(character);
            if (skinned != nullptr && skinned->IsHidden()) {
                SetRenderHidden(character, skinned, false);
            }
        }
        slot.UnRegister();
    }
    // Going on to the search would hide the characters around the camera again at once.
    if (releaseAll) {
        return;
    }
    SphereSpatialIterator near(cameraPosition, kQueryRadius);
    for (Hybrid* entity = near.Current(); entity != nullptr; entity = near.Next()) {
        if (!IsACharacter(entity)) {
            continue;
        }
        HybridRef* free = nullptr;
        bool listed = false;
        // The scan runs through the whole list, since the entity may be listed after the first
        // free slot.
        for (HybridRef& slot : m_IntersectList) {
            listed = listed || slot.GetpHybrid() == entity;
            if (free == nullptr && slot.GetpHybrid() == nullptr) {
                free = &slot;
            }
        }
        // With a full list the character stays visible, because a hide that is not listed would
        // never be undone. The body test comes last as the costliest.
        if (listed || free == nullptr || !IsCameraInCharacter(cameraPosition, entity)) {
            continue;
        }
        PluginRenderSkinned* skinned = SkinnedOf(entity);
        // A character already hidden by other means is not listed; otherwise the release loop
        // would show it later.
        if (skinned != nullptr && !skinned->IsHidden()) {
            SetRenderHidden(entity, skinned, true);
            free->Register(entity);
        }
    }
}

void CharacterHidingManager::RemoveHybridFromIntersectionList(const Hybrid* character) {
    for (HybridRef& slot : m_IntersectList) {
        // Without the null check, a null character would match the first empty slot.
        if (slot.GetpHybrid() == character && character != nullptr) {
            slot.UnRegister();
            return;
        }
    }
}

bool CharacterHidingManager::IsCameraInCharacter(const cVector& cameraPosition, Hybrid* character) const {
    if (character == nullptr) {
        return false;
    }
    const auto* physics = static_cast<const PluginPhysics*>(gHybridManager.GetpPlugin(character, ePLUGIN_PHYSICS));
    if (physics == nullptr) {
        return false;
    }
    cVector min;
    cVector max;
    physics->GetObjectWorldAABB(min, max);
    // The grown box rejects distant cameras before any bone is looked up.
    if (cameraPosition.x < min.x - kBoxGrowth || cameraPosition.x > max.x + kBoxGrowth ||
        cameraPosition.y < min.y - kBoxGrowth || cameraPosition.y > max.y + kBoxGrowth ||
        cameraPosition.z < min.z - kBoxGrowth || cameraPosition.z > max.z + kBoxGrowth) {
        return false;
    }
    const auto* animate = static_cast<const PluginAnimate*>(gHybridManager.GetpPlugin(character, ePLUGIN_ANIMATE));
    if (animate == nullptr) {
        return false;
    }
    for (const CharacterHidingBoneAndRadius& bone : kCharacterHidingBoneAndRadius) {
        cVector centre;
        animate->GetBoneWorldPositionByBoneCache(bone.mBoneCacheIndex, centre);
        centre.y += bone.mHeightOffset;
        // Compared squared to avoid a root: bone 14's 0.06 reaches about 0.245 from its raised
        // centre.
        if ((cameraPosition - centre).SquaredLength() < bone.mRadiusSquared) {
            return true;
        }
    }
    cVector neck;
    cVector chest;
    animate->GetBoneWorldPositionByBoneCache(kNeckBone, neck);
    animate->GetBoneWorldPositionByBoneCache(kChestBone, chest);
    // The segment runs from the neck through the chest and as far again beyond: neck at height 1.5
    // and chest at 1.2 end it at 0.9.
    return SquaredDistanceToSegment(cameraPosition, neck, neck + (chest - neck) * 2.0f) < kNeckSegmentRadiusSquared;
}

// Only empties the list; unlike an update with releaseAll, it leaves hidden models hidden.
void CharacterHidingManager::ResetForTests() {
    for (HybridRef& slot : m_IntersectList) {
        slot.UnRegister();
    }
}
