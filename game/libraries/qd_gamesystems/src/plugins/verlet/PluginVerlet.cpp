#include "plugins/verlet/PluginVerlet.h"

#include <cmath>

constinit HybridPluginInfo gPluginVerletInfo("PluginVerlet", &PluginVerlet::mBaseID, PluginVerlet::kKind,
                                             sizeof(PluginVerlet), sizeof(HybridPluginSeed), nullptr, nullptr);

namespace {

bool IsFinite(const cVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

bool PluginVerlet::ResetPlugin() {
    gVerletDataManager.FreeVerletInstances(mpHybrid);
    for (VerletSet& set : m_VerletSet) {
        set.m_IsDirty = true;
        set.m_pVerlet = nullptr;
    }
    ++mResetCount;
    return true;
}

void PluginVerlet::SimulateInstance(VerletInstance& instance, const cMatrix& entityWorld, f32 dt) {
    if (instance.m_pData == nullptr) {
        return;
    }
    if (dt > 0.0f) {
        instance.Simulate(entityWorld, dt);
    }
    for (u32 i = 0; i < instance.m_pData->m_ParticleCount; ++i) {
        VerletParticleInstance& particle = instance.m_pParticles[i];
        if (!IsFinite(particle.m_CurrentPositionWS)) {
            particle.m_CurrentPositionWS = particle.m_BonePositionWS.wa;
        }
    }
}

void PluginVerlet::SimulateSets(const cMatrix& entityWorld, f32 dt) {
    for (VerletSet& set : m_VerletSet) {
        if (set.m_pVerlet != nullptr) {
            SimulateInstance(*set.m_pVerlet, entityWorld, dt);
        }
    }
}

void PluginVerlet::DeInit() {
    ResetPlugin();
    for (VerletSet& set : m_VerletSet) {
        set.m_VerletFileNameHash = 0;
    }
}
