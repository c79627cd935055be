/*
 * Builds verlet instances late and feeds them bone positions. Init only stores the bank name
 * hashes; SimUpdate retries a set with a hash and no instance until the animation view, the bank
 * and the allocation are all there, then places its particles. From then on SimulateSets refreshes
 * the bone positions, pinned or posed, before it steps the particles. A null instance pointer is
 * the shared sign that a set still has to be made, which is how ResetPlugin gets both rebuilt.
 */
#include "plugins/verlet/PluginVerlet.h"

#include <cmath>

#include "hybrid_system/HybridManager.h"
#include "plugins/animate/PluginAnimate.h"

namespace {

using Seed = PluginSeedVerlet;

constexpr HybridAttributeEntry kPluginVerletMetaTags[] = {
    {16, 0, offsetof(Seed, mVerletFileName), 0, "VerletFileName"},
    {16, 0, offsetof(Seed, mVerletHeadFileName), 1, "VerletHeadFileName"},
    {},
};
constexpr HybridAttributeTable kPluginVerletAttributeTable(kPluginVerletMetaTags);

// Looks at x, y and z only; w plays no part in the check.
bool IsFinite(const cVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Forces w to 0, as a matrix's translation row may carry a 1 there.
cVector Point(const cVector& v) { return cVector(v.x, v.y, v.z, 0.0f); }

// What an entity-less plugin answers for a position.
const cVector kOrigin(0.0f, 0.0f, 0.0f, 0.0f);

}  // namespace

constinit HybridPluginInfo gPluginVerletInfo("PluginVerlet", &PluginVerlet::mBaseID, PluginVerlet::kKind,
                                             sizeof(PluginVerlet), sizeof(PluginSeedVerlet),
                                             &kPluginVerletAttributeTable, &PluginVerlet::SeedDefaults);

void PluginVerlet::SeedDefaults(HybridPluginSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    own->mVerletFileName.Set(ResourceIdentifier{});
    own->mVerletHeadFileName.Set(ResourceIdentifier{});
}

void PluginVerlet::Init(HybridPluginSeed* seed) {
    const auto* own = static_cast<const Seed*>(seed);
    for (VerletSet& set : m_VerletSet) {
        set.m_IsDirty = true;
        set.m_pVerlet = nullptr;
    }
    // A hash of 0, which a null seed also gives, means the set has no bank, and SimUpdate passes
    // over it.
    m_VerletSet[0].m_VerletFileNameHash = own != nullptr ? static_cast<u32>(own->mVerletFileName.m_Data[0]) : 0;
    m_VerletSet[1].m_VerletFileNameHash = own != nullptr ? static_cast<u32>(own->mVerletHeadFileName.m_Data[0]) : 0;
}

bool PluginVerlet::ResetPlugin() {
    // Frees by entity, so one call covers both sets; the pointers are cleared below because they
    // would dangle otherwise. Overrides are left alone, so a pinned bone is still pinned when its
    // set is remade.
    gVerletDataManager.FreeVerletInstances(mpHybrid);
    m_pAnimate = nullptr;
    for (VerletSet& set : m_VerletSet) {
        set.m_IsDirty = true;
        set.m_pVerlet = nullptr;
    }
    ++mResetCount;
    return true;
}

void PluginVerlet::DeInit() {
    ResetPlugin();
    for (VerletSet& set : m_VerletSet) {
        // Without hashes a later SimUpdate makes nothing until Init stores new ones.
        set.m_VerletFileNameHash = 0;
    }
}

void PluginVerlet::SimUpdate(const cTime&) {
    for (VerletSet& set : m_VerletSet) {
        if (set.m_VerletFileNameHash == 0 || set.m_pVerlet != nullptr) {
            continue;
        }
        if (m_pAnimate == nullptr && mpHybrid != nullptr) {
            auto* animate = static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(mpHybrid, ePLUGIN_ANIMATE));
            // The animation plugin is adopted only once it has a view, and then kept until
            // ResetPlugin. Adopting it earlier would place the particles without a skeleton to
            // read bones from.
            if (animate != nullptr && animate->GetView() != nullptr) {
                m_pAnimate = animate;
            }
        }
        if (m_pAnimate == nullptr) {
            continue;
        }
        const VerletDataBank* data = gVerletDataManager.GetVerletData(set.m_VerletFileNameHash);
        // A bank that is not there yet is no error: the set stays without an instance and the next
        // update asks again.
        if (data == nullptr) {
            continue;
        }
        set.m_pVerlet = gVerletDataManager.AllocVerletInstance(mpHybrid, data);
        if (set.m_pVerlet != nullptr) {
            PlaceParticles(*set.m_pVerlet);
            set.m_IsDirty = true;
        }
    }
}

s32 PluginVerlet::BoneCount() const {
    const PluginAnimate* animate = m_pAnimate;
    // Looks the plugin up itself when none is adopted, so bones can be pinned before SimUpdate has
    // made an instance.
    if (animate == nullptr && mpHybrid != nullptr) {
        animate = static_cast<const PluginAnimate*>(gHybridManager.GetpPlugin(mpHybrid, ePLUGIN_ANIMATE));
    }
    return animate != nullptr && animate->GetView() != nullptr ? animate->GetNumBones() : 0;
}

void PluginVerlet::PlaceParticles(VerletInstance& instance) const {
    if (instance.m_pData == nullptr || mpHybrid == nullptr) {
        return;
    }
    const s32 bones = BoneCount();
    for (u32 i = 0; i < instance.m_pData->m_ParticleCount; ++i) {
        VerletParticleInstance& particle = instance.m_pParticles[i];
        const u32 bone = particle.m_pData->m_CCTBoneId;
        cMatrix rootToBone;
        rootToBone.BuildIdentity();
        // With 40 bones, a bank's bone 40 fails this test: the particle gets index -1 and its
        // matrix stays identity, which puts it on the entity's origin. ApplyOverrides and
        // GetCurrentPositionWS then pass it by.
        if (m_pAnimate != nullptr && bone < static_cast<u32>(bones)) {
            particle.m_BoneIdx = static_cast<s32>(bone);
            m_pAnimate->GetRootToBoneMatrixById({false, particle.m_BoneIdx}, rootToBone);
        } else {
            particle.m_BoneIdx = -1;
        }
        // Bone to model space first, then model to world; the product does not commute.
        particle.m_BonePositionWS = rootToBone * mpHybrid->mPosition;
        // Verlet integration takes velocity from the difference between current and previous
        // position, so equal values start the particle at rest.
        particle.m_CurrentPositionWS = particle.m_PreviousPositionWS = Point(particle.m_BonePositionWS.wa);
    }
}

void PluginVerlet::SetParticleOverride(s32 bone, const cMatrix& boneMS, f32 sticky) {
    if (!IsSkeletonBone(bone)) {
        return;
    }
    // The existing pin is searched in both slots before a free one is taken. With slot 0 free and
    // slot 1 pinning bone 7, taking the free slot first would pin bone 7 twice.
    s32 slot = GetParticleOverride(bone);
    for (u32 i = 0; slot < 0 && i < kOverrideCount; ++i) {
        if (m_ParticleOverrides[i].m_BoneIdx == -1) {
            slot = static_cast<s32>(i);
        }
    }
    if (slot < 0) {
        return;
    }
    ParticleOverride& o = m_ParticleOverrides[slot];
    o.m_BoneIdx = bone;
    o.m_BonePositionMS = boneMS;
    o.m_Sticky = sticky;
}

void PluginVerlet::RemoveParicleOverride(s32 bone) {
    const s32 slot = GetParticleOverride(bone);
    if (slot >= 0) {
        // Only the index marks a slot as free; the old matrix and stickiness stay but are no
        // longer read. The particle itself is released at the next ApplyOverrides.
        m_ParticleOverrides[slot].m_BoneIdx = -1;
    }
}

s32 PluginVerlet::GetParticleOverride(s32 bone) const {
    // Free slots hold -1, so without this check a search for bone -1 would find one of them.
    if (bone < 0) {
        return -1;
    }
    for (u32 i = 0; i < kOverrideCount; ++i) {
        if (m_ParticleOverrides[i].m_BoneIdx == bone) {
            return static_cast<s32>(i);
        }
    }
    return -1;
}

const cVector& PluginVerlet::GetCurrentPositionWS(s32 bone) const {
    // Also keeps -1 from matching particles that belong to no bone.
    if (IsSkeletonBone(bone)) {
        for (const VerletSet& set : m_VerletSet) {
            const VerletInstance* instance = set.m_pVerlet;
            if (instance == nullptr || instance->m_pData == nullptr) {
                continue;
            }
            for (u32 i = 0; i < instance->m_pData->m_ParticleCount; ++i) {
                if (instance->m_pParticles[i].m_BoneIdx == bone) {
                    // The reference leads into the live particle, so its value changes as the
                    // simulation moves it; copy it to keep a position.
                    return instance->m_pParticles[i].m_CurrentPositionWS;
                }
            }
        }
    }
    return mpHybrid != nullptr ? mpHybrid->mPosition.wa : kOrigin;
}

// Expects an instance with bank data, which SimulateSets checks before calling.
void PluginVerlet::ApplyOverrides(VerletInstance& instance, const cMatrix& entityWorld) const {
    for (u32 i = 0; i < instance.m_pData->m_ParticleCount; ++i) {
        VerletParticleInstance& particle = instance.m_pParticles[i];
        if (particle.m_BoneIdx < 0) {
            continue;
        }
        const s32 slot = GetParticleOverride(particle.m_BoneIdx);
        if (slot >= 0) {
            // The pin is in model space, so it is carried along by the entity matrix the caller
            // passes in, not by the entity's stored position.
            particle.m_BonePositionWS = m_ParticleOverrides[slot].m_BonePositionMS * entityWorld;
            particle.m_StickyOverride = m_ParticleOverrides[slot].m_Sticky;
            continue;
        }
        // Released: back on the bone as the view poses it, with the bank's own stickiness.
        cMatrix rootToBone;
        rootToBone.BuildIdentity();
        // Without an adopted animation plugin the identity stays, and the particle's bone position
        // becomes the entity's origin.
        if (m_pAnimate != nullptr) {
            m_pAnimate->GetRootToBoneMatrixById({false, particle.m_BoneIdx}, rootToBone);
        }
        particle.m_BonePositionWS = rootToBone * entityWorld;
        particle.m_StickyOverride = -1.0f;
    }
}

void PluginVerlet::SimulateInstance(VerletInstance& instance, const cMatrix& entityWorld, f32 dt) {
    if (instance.m_pData == nullptr) {
        return;
    }
    // A step of 0 or less leaves out the simulation, but the check below still runs.
    if (dt > 0.0f) {
        instance.Simulate(entityWorld, dt);
    }
    for (u32 i = 0; i < instance.m_pData->m_ParticleCount; ++i) {
        VerletParticleInstance& particle = instance.m_pParticles[i];
        // One NaN or infinity would spread through later steps, so the particle is put back at its
        // bone position.
        if (!IsFinite(particle.m_CurrentPositionWS)) {
            particle.m_CurrentPositionWS = particle.m_BonePositionWS.wa;
        }
    }
}

void PluginVerlet::SimulateSets(const cMatrix& entityWorld, f32 dt) {
    for (VerletSet& set : m_VerletSet) {
        if (set.m_pVerlet != nullptr && set.m_pVerlet->m_pData != nullptr) {
            // Must precede the simulation, so that the step works with this call's pins and pose
            // instead of the last one's.
            ApplyOverrides(*set.m_pVerlet, entityWorld);
            SimulateInstance(*set.m_pVerlet, entityWorld, dt);
        }
    }
}
