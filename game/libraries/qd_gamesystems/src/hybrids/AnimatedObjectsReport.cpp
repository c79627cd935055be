#include "hybrids/AnimatedObjectsReport.h"

#include <cstdio>

#include "hybrid_system/HybridManager.h"
#include "hybrids/HybridHangingCloth.h"
#include "plugins/animate/PluginAnim.h"
#include "plugins/verlet/PluginVerlet.h"

namespace {

const char* NameOf(const Hybrid* entity) { return entity->mpEntityName != nullptr ? entity->mpEntityName : "?"; }

bool AtRest(const VerletParticleInstance& particle) {
    const cVector& a = particle.m_CurrentPositionWS;
    const cVector& b = particle.m_PreviousPositionWS;
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

}  // namespace

std::string AnimatedObjectsReportLine() {
    std::string players, cloths;
    u32 playerCount = 0, withAnimation = 0, verlets = 0, sets = 0, particles = 0, resting = 0, clothCount = 0;
    char part[160];
    for (const Hybrid* list : gHybridManager.mpHybridList) {
        for (const Hybrid* entity = list; entity != nullptr; entity = entity->mpNext) {
            if (const auto* anim = static_cast<const PluginAnim*>(gHybridManager.GetpPlugin(entity, ePLUGIN_ANIM))) {
                ++playerCount;
                withAnimation += anim->mAssetClient != nullptr ? 1u : 0u;
                const cVector& at = entity->mPosition.wa;
                std::snprintf(part, sizeof part, "; %s at (%.4f, %.4f, %.4f) after %u ms", NameOf(entity),
                              static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(at.z),
                              anim->mTimer.m_Time);
                players += part;
            }
            if (const auto* verlet = static_cast<const PluginVerlet*>(gHybridManager.GetpPlugin(entity, ePLUGIN_VERLET))) {
                ++verlets;
                for (const PluginVerlet::VerletSet& set : verlet->m_VerletSet) {
                    if (set.m_pVerlet == nullptr || set.m_pVerlet->m_pData == nullptr) {
                        continue;
                    }
                    ++sets;
                    for (u32 i = 0; i < set.m_pVerlet->m_pData->m_ParticleCount; ++i) {
                        ++particles;
                        resting += AtRest(set.m_pVerlet->m_pParticles[i]) ? 1u : 0u;
                    }
                }
            }
            if (entity->mTypeID == cHybridHangingCloth::mBaseID) {
                static constexpr const char* kStates[] = {"UNFURLED", "FURLING", "FURLED"};
                const auto* cloth = static_cast<const cHybridHangingCloth*>(entity);
                ++clothCount;
                // The state its animation plays, by id: none while its character has no still state.
                char state[24] = "no state";
                if (cloth->m_Animate.m_CurrentAnimation != -1) {
                    std::snprintf(state, sizeof state, "state %08x", static_cast<u32>(cloth->m_Animate.m_CurrentAnimation));
                }
                std::snprintf(part, sizeof part, "; %s %s, corners %d and %d, %s", NameOf(entity), kStates[cloth->m_FurlState],
                              cloth->m_BoneIndexCornerA, cloth->m_BoneIndexCornerB, state);
                cloths += part;
            }
        }
    }
    std::snprintf(part, sizeof part, "quorvane: curve players %u (%u with an animation, %u steps evaluated)", playerCount,
                  withAnimation, PluginAnim::ms_StepsEvaluated);
    std::string text = part + players;
    std::snprintf(part, sizeof part, "\nquorvane: verlet plugins %u, sets made %u, particles %u (%u at rest); cloths %u",
                  verlets, sets, particles, resting, clothCount);
    text += part + cloths;
    std::snprintf(part, sizeof part, "; furl changes %u, furl overrides set %u\n", cHybridHangingCloth::ms_Counters.mFurlChanges,
                  cHybridHangingCloth::ms_Counters.mOverridesSet);
    return text + part;
}
