#pragma once
// One of the tower's 54 wooden blocks: its entity, its landing handler and what the game tunes on it.
// Main thread only (the landing handler runs inside the physics step of the game's update).
#include "hybrid_reference/HybridRef.h"
#include "plugins/physics/PluginPhysics.h"
#include "platform/types.h"

class TorrelBlock {
public:
    // Plays the landing sounds of a block knocked out of the tower; registered once the block is found
    // falling (or dropped), until the block is reset.
    class cBlockHitHandler : public IPhysicsHitHandler {
    public:
        void HandlePhysicsHit(cCollisionInfo& info) override;
        // Unregisters itself when registered.
        void Reset();
        bool IsRegistered() const { return m_pPhysics != nullptr; }

        PluginPhysics* m_pPhysics = nullptr;
        bool m_bLowThreshold = false;
    };

    static constexpr float kHighGravityFactor = 5.0f;
    static constexpr float kLandingDamping = 1.0f;

    void Reset(s32 colour);
    void Register(const char* name) { m_HybridRef.Register(name); }
    void UnRegister() { m_HybridRef.UnRegister(); }
    // Switches on the landing handler, damping and high gravity; once until the next Reset.
    void EnableHitHandler(bool lowThreshold);
    void SetHighGravity();
    void ResetGravity();

    Hybrid* GetHybrid() const { return m_HybridRef.GetpHybrid(); }
    // Null when the entity or its physics plugin is missing, or the plugin has no body.
    PluginPhysics* GetPhysics() const;

    HybridRef m_HybridRef;
    cBlockHitHandler m_HitHandler;
    s32 m_BlockColour = -1;  // -1 plain; 0 red, 1 yellow, 2 blue in the coloured tower
    float m_BlockSize = 0.0f;  // the box height the body is given
    float m_Friction = 0.0f;
    float m_Stiction = 0.0f;  // always m_Friction + 0.1
    s32 m_EscapingBlock = 0;
    bool m_bBombBlock = false;
    float m_BombBlockTime = 0.0f;
    s32 m_BomVFXIdx = -1;
};
