/*
 * Finds a block's physics body and tunes how the block falls and lands. Enabling the hit handler
 * registers it with that body and sets damping and strong gravity; later hits are judged by the
 * block's vertical speed. The handler's physics pointer doubles as its registered flag, so a block
 * has to be reset before the handler can be enabled again.
 */
#include "Games/Torrel/TorrelBlock.h"

#include <cmath>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "hybrid_system/HybridManager.h"

namespace {

void SetDamping(PluginPhysics* physics, float damping) {
    kv::physics::PartDefinition* definition =
        physics->m_pEntity != nullptr && physics->m_pEntity->GetAssembly() != nullptr ? physics->m_pEntity->GetPartDefinition()
                                                                                     : nullptr;
    if (definition != nullptr) {
        definition->m_inertia.mLinearDrag = damping;
        definition->m_inertia.mAngularDrag = damping;
    }
}

bool IsTowerBlock(const Hybrid* entity) { return (entity->mFlags & eHYBRIDFLAG_TORREL_BLOCK) != 0; }

}  // namespace

PluginPhysics* TorrelBlock::GetPhysics() const {
    Hybrid* entity = GetHybrid();
    auto* physics = entity != nullptr ? static_cast<PluginPhysics*>(gHybridManager.GetpPlugin(entity, ePLUGIN_PHYSICS)) : nullptr;
    return physics != nullptr && physics->m_pEntity != nullptr && physics->m_pEntity->GetAssembly() != nullptr ? physics : nullptr;
}

void TorrelBlock::Reset(s32 colour) {
    m_BlockColour = colour;
    m_EscapingBlock = 0;
    m_bBombBlock = false;
    m_BombBlockTime = 0.0f;
    m_HitHandler.Reset();
    m_BomVFXIdx = -1;
}

void TorrelBlock::EnableHitHandler(bool lowThreshold) {
    PluginPhysics* physics = GetPhysics();
    // A second call changes nothing, so the threshold of the first call stays in force until Reset
    // clears the pointer.
    if (physics == nullptr || m_HitHandler.IsRegistered()) {
        return;
    }
    m_HitHandler.m_pPhysics = physics;
    physics->RegisterPhysicsHitHandler(&m_HitHandler);
    m_HitHandler.m_bLowThreshold = lowThreshold;
    SetDamping(physics, kLandingDamping);
    SetHighGravity();
}

void TorrelBlock::SetHighGravity() {
    if (PluginPhysics* physics = GetPhysics()) {
        physics->m_GravityModFactor = kHighGravityFactor;
    }
}

void TorrelBlock::ResetGravity() {
    if (PluginPhysics* physics = GetPhysics()) {
        physics->m_GravityModFactor = 0.0f;
    }
}

void TorrelBlock::cBlockHitHandler::Reset() {
    // Unregistering needs the pointer, so it is cleared only afterwards.
    if (m_pPhysics != nullptr) {
        m_pPhysics->UnregisterPhysicsHitHandler(this);
    }
    m_pPhysics = nullptr;
}

void TorrelBlock::cBlockHitHandler::HandlePhysicsHit(cCollisionInfo& info) {
    const Hybrid* other = info.m_OtherId.GetpHybrid();
    if (m_pPhysics == nullptr || other == nullptr) {
        return;
    }
    // At a vertical speed of 2 a low-threshold block sounds and an ordinary one stays silent.
    const float threshold = m_bLowThreshold ? 1.0f : 3.0f;
    cVector v;
    m_pPhysics->GetLinearVelocity(v);
    const bool fast = std::fabs(v.y) > threshold;
    // Anything that isn't a tower block counts as ground: damping is applied even on a slow touch.
    // Hits between tower blocks leave damping alone and sound only in low-threshold mode.
    if (!IsTowerBlock(other)) {
        if (fast) {
            gAudioInterface.PlaySFX("block_on_floor");
        }
        SetDamping(m_pPhysics, kLandingDamping);
    } else if (m_bLowThreshold && fast) {
        gAudioInterface.PlaySFX("block_on_floor");
    }
}
