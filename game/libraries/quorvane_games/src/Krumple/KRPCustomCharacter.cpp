/*
 * Keeps the mascot's outfit in two id arrays and carries the model from one to the other.
 * SetBodyPartId writes a request and raises mRequiresResolving; ResolveAllParts later turns
 * requests into stream loads, or into AttachBodyPart and RemoveBodyPart for parts already in
 * memory, and records the ids as settled. Whether a part is worn or loaded is read from flags on
 * the shared part object, not from the record. The exclude mask is rebuilt at the start of each
 * pass and decides which types get no model.
 */
#include "Krumple/KRPCustomCharacter.h"

#include "Krumple/KRP.h"
#include "Krumple/KRPCustomiseManager.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/render/PluginRender.h"
#include "qd_maths/maths_extension.h"

const char* const gKrpJointNames[eBodyPartType_NumberOfParts + 1] = {
    "root", "root", "hat", "root", "root", "lt_ear", "rt_ear", "root", "lt_elbow", "rt_elbow", "lt_ankle", "rt_ankle", "root"};

// Paired row by row with gKrpJointNames. GetJointMatrix applies a row just when the bone has index
// 0, so the types with a joint of their own hold zeros; a new type placed at "root" needs a real
// offset, as the nose has with (0.7, 7.41, 3.06).
const f32 gKrpJointOffsets[eBodyPartType_NumberOfParts + 1][3] = {
    {0.3f, 5.53f, 3.14f}, {0.7f, 7.41f, 3.06f}, {0.0f, 0.0f, 0.0f}, {0.7f, 10.43f, 1.92f}, {0.7f, 8.79f, 2.62f},
    {0.0f, 0.0f, 0.0f},   {0.0f, 0.0f, 0.0f},   {0.0f, 8.53f, 3.14f}, {0.0f, 0.0f, 0.0f},   {0.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 0.0f},   {0.0f, 0.0f, 0.0f},   {0.0f, 8.53f, 0.0f}};

namespace {

cKRPAssetManager& Assets() { return gKRPCustomiseManager.mAssetManager; }

cKRPBodyPart* Part(s32 id) { return static_cast<cKRPBodyPart*>(Assets().FindAsset(eKRPAssetType_BodyPart, id)); }

bool Has(const cKRPAsset* asset, u32 bits) { return asset != nullptr && (asset->mFlags & bits) != 0; }

u16 TypeBit(u32 type) { return static_cast<u16>(1u << type); }

bool ValidType(eKRPBodyPartType type) { return type >= 0 && type < eBodyPartType_NumberOfParts; }

}  // namespace

void cKRPCustomCharacter::SetBodyPartId(eKRPBodyPartType type, s32 id) {
    if (!ValidType(type)) {
        return;
    }
    mBodyPartIds_Requested[type] = ValidateBodyPartId(type, id);
    mRequiresResolving = true;
}

void cKRPCustomCharacter::SetBodyPartId(const cKRPBodyPart* part) {
    if (part != nullptr) {
        SetBodyPartId(part->mBodyPartType, part->mId);
    }
}

s32 cKRPCustomCharacter::ValidateBodyPartId(eKRPBodyPartType type, s32 id) const {
    if (id != 0 && Part(id) != nullptr) {
        return id;
    }
    const cKRPBodyPart* fallback = Assets().GetDefaultBodyPart(type, mGender);
    return fallback != nullptr ? fallback->mId : id;
}

s32 cKRPCustomCharacter::GetRequestedBodyPartId(eKRPBodyPartType type) const {
    return ValidType(type) ? mBodyPartIds_Requested[type] : 0;
}

s32 cKRPCustomCharacter::GetBodyPartId(eKRPBodyPartType type) const { return ValidType(type) ? mBodyPartIds[type] : 0; }

void cKRPCustomCharacter::ResetBodyParts() {
    for (s32& id : mBodyPartIds_Requested) {
        id = 0;
    }
    mExcludeMask = 0;
}

bool cKRPCustomCharacter::operator==(const cKRPCustomCharacter& other) const {
    for (u32 type = 0; type < kParts; ++type) {
        if (mBodyPartIds[type] != other.mBodyPartIds[type]) {
            return false;
        }
    }
    return mExcludeMask == other.mExcludeMask && mGender == other.mGender;
}

cKRPCustomCharacter& cKRPCustomCharacter::operator=(const cKRPCustomCharacter& other) {
    if (this == &other) {
        return *this;
    }
    for (u32 type = 0; type < kParts; ++type) {
        SetBodyPartId(static_cast<eKRPBodyPartType>(type), other.mBodyPartIds[type]);
    }
    mGender = other.mGender;
    mRequiresResolving = true;
    return *this;
}

void cKRPCustomCharacter::copy(const cKRPCustomCharacter& other) {
    for (u32 type = 0; type < kParts; ++type) {
        mBodyPartIds[type] = other.mBodyPartIds[type];
    }
    mGender = other.mGender;
}

void cKRPCustomCharacter::AttachBodyPart(cKRPBodyPart* part) {
    if (part == nullptr || !ValidType(part->mBodyPartType)) {
        return;
    }
    mBodyPartIds[part->mBodyPartType] = part->mId;
    // The callback runs before the model is replaced and before the attached bit is set, though
    // the settled id is already the new one.
    mBodypartAttachedCallback(part->mId);
    ResourceIdentifier rid;
    Assets().CreateBodyPartResourceIdentifier(part, &rid);
    SetMeshResource(static_cast<u32>(part->mBodyPartType), rid);
    part->mFlags = (part->mFlags | KRPFlags::kAttached) & ~KRPFlags::kDoNotAttach;
}

// A null, or a part without the attached bit, is passed over, so the callback fires once per
// removal. The settled id stays in place: raising mRequiresResolving lets a later resolve put the
// same part back.
void cKRPCustomCharacter::RemoveBodyPart(cKRPBodyPart* part) {
    if (!Has(part, KRPFlags::kAttached)) {
        return;
    }
    mBodypartUnattachedCallback(part->mId);
    part->mFlags &= ~KRPFlags::kAttached;
    mRequiresResolving = true;
    SetMeshResource(static_cast<u32>(part->mBodyPartType), ResourceIdentifier{});
}

void cKRPCustomCharacter::SetMeshResource(u32 type, const ResourceIdentifier& rid) {
    auto* plugin = static_cast<PluginRenderSkinnedSubordinate*>(
        gHybridManager.GetpPluginIndexed(gKrumple.GetHybrid(), ePLUGIN_RENDER_SKINNED_SUBORDINATE, type));
    if (plugin != nullptr) {
        plugin->ReplaceMeshResource(&rid);
    }
}

void cKRPCustomCharacter::UnAttachAllParts() {
    for (u32 type = 0; type < kParts; ++type) {
        RemoveBodyPart(Part(mBodyPartIds[type]));
    }
}

bool cKRPCustomCharacter::AreAllBodyPartsUnloaded(bool anyLoad) const {
    for (u32 type = 0; type < kParts; ++type) {
        const cKRPBodyPart* part = Part(mBodyPartIds[type]);
        if (Has(part, KRPFlags::kLoaded) && (anyLoad || Has(part, KRPFlags::kIndividualStream))) {
            return false;
        }
    }
    return true;
}

eKRPAssetLoadingResult cKRPCustomCharacter::GetLoadingState() const {
    for (u32 type = 0; type < kParts; ++type) {
        eKRPAssetLoadingResult state = Assets().GetAssetLoadingState(mBodyPartIds[type]);
        // ResolveAllParts settles on an excluded type's id but issues no load for it, so the part
        // can report that it was not set for loading. Without this case a hat that hides the ears
        // could keep the outfit from ever counting as loaded.
        if (state == eKRPAssetLoadingResult_ErrorAssetNotSetForLoading && (mExcludeMask & TypeBit(type)) != 0) {
            state = eKRPAssetLoadingResult_Loaded;
        }
        if (state != eKRPAssetLoadingResult_Loaded) {
            return state;
        }
    }
    return eKRPAssetLoadingResult_Loaded;
}

cKRPBodyPart* cKRPCustomCharacter::RequestedPart(u32 type) const {
    const s32 id = mBodyPartIds_Requested[type];
    cKRPBodyPart* part = id != 0 ? Part(id) : nullptr;
    return part != nullptr ? part : Assets().GetDefaultBodyPart(static_cast<eKRPBodyPartType>(type), mGender);
}

void cKRPCustomCharacter::RemoveExcluded(u16 mask) {
    for (u32 type = 0; type < kParts; ++type) {
        if ((mask & TypeBit(type)) != 0) {
            RemoveBodyPart(Part(mBodyPartIds[type]));
        }
    }
}

void cKRPCustomCharacter::ResolveAllParts(bool oneLoadPerCall) {
    if (!mRequiresResolving) {
        return;
    }
    // The whole mask has to be known before a part is attached, as a later type can hide an
    // earlier one. Masks 0x0020 and 0x0040 on two parts combine to 0x0060, and both ears, types 5
    // and 6, are skipped below.
    mExcludeMask = 0;
    cKRPBodyPart* parts[kParts] = {};
    for (u32 type = 0; type < kParts; ++type) {
        cKRPBodyPart* part = RequestedPart(type);
        if (part != nullptr) {
            mBodyPartIds_Requested[type] = part->mId;
            mExcludeMask |= part->GetExcludeMask();
        }
        parts[type] = part;
    }
    bool loadIssued = false;
    for (u32 type = 0; type < kParts; ++type) {
        cKRPBodyPart* part = parts[type];
        if (part != nullptr && (mExcludeMask & TypeBit(type)) == 0 && !Has(part, KRPFlags::kAttached)) {
            if (Has(part, KRPFlags::kLoaded)) {
                cKRPBodyPart* worn = Part(mBodyPartIds[type]);
                // The old part goes first: both share the plugin of this type, and removing it
                // afterwards would replace the new model with an empty resource.
                if (worn != part) {
                    RemoveBodyPart(worn);
                }
                AttachBodyPart(part);
                RemoveExcluded(part->GetExcludeMask());
            } else if (!Has(part, KRPFlags::kLoading)) {
                Assets().LoadAsset(part);
                loadIssued = true;
                RemoveExcluded(part->GetExcludeMask());
            }
        }
        mBodyPartIds[type] = mBodyPartIds_Requested[type];
        // A load issued for the last type also returns here, with mRequiresResolving still raised,
        // so a stepwise caller needs at least one more call to finish.
        if (loadIssued && oneLoadPerCall) {
            return;
        }
    }
    // Also undoes the flag that RemoveBodyPart may have raised during this pass. It means that
    // each type was visited, not that each model has arrived; GetLoadingState answers that.
    mRequiresResolving = false;
}

s32 cKRPCustomCharacter::AreAllBodyPartsInSameTheme() const {
    bool pending = false;
    for (u32 type = 1; type < kParts; ++type) {
        const s32 requested = mBodyPartIds_Requested[type];
        if ((mExcludeMask & TypeBit(type)) == 0 && requested != 0 && requested != mBodyPartIds[type]) {
            pending = true;
        }
    }
    // mExcludeMask belongs to the last resolve. When a visible type has a request that differs
    // from what is settled, the mask is worked out anew from the requested parts, so the answer
    // fits the outfit about to be worn.
    u16 mask = mExcludeMask;
    if (pending) {
        mask = 0;
        for (u32 type = 0; type < kParts; ++type) {
            if (const cKRPBodyPart* part = RequestedPart(type)) {
                mask |= part->GetExcludeMask();
            }
        }
    }
    const s32 mouthId = mBodyPartIds_Requested[0] != 0 ? mBodyPartIds_Requested[0] : mBodyPartIds[0];
    const cKRPBodyPart* mouth = Part(mouthId);
    if (mouth == nullptr) {
        return 0;
    }
    for (u32 type = 1; type < kParts; ++type) {
        if ((mask & TypeBit(type)) != 0) {
            continue;
        }
        const s32 id = mBodyPartIds_Requested[type] != 0 ? mBodyPartIds_Requested[type] : mBodyPartIds[type];
        const cKRPBodyPart* part = Part(id);
        if (part == nullptr || part->mParentId != mouth->mParentId) {
            return 0;
        }
    }
    return mouth->mParentId;
}

void cKRPCustomCharacter::GetJointMatrix(u32 type, cMatrix& out) {
    out = MatrixIdentity;
    Hybrid* entity = gKrumple.GetHybrid();
    const auto* animate = static_cast<const PluginAnimate*>(gHybridManager.GetpPlugin(entity, ePLUGIN_ANIMATE));
    if (animate == nullptr || type > eBodyPartType_Images) {
        return;
    }
    PluginAnimate::BoneIdentifier bone;
    if (animate->GetBoneIdFromName(gKrpJointNames[type], bone)) {
        animate->GetRootToBoneMatrixById(bone, out);
    }
    if (bone.m_Index == 0) {
        out.SetAxisW(cVector(gKrpJointOffsets[type][0], gKrpJointOffsets[type][1], gKrpJointOffsets[type][2], 1.0f));
    }
    // The joint matrix is relative to the mascot's root, so it goes on the left and the entity's
    // world matrix on the right; swapped, the turn and the move would be applied in the wrong
    // order.
    out = out * entity->mPosition;
}
