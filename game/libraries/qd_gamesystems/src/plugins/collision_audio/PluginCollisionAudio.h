#pragma once
// Plugin kind 24: the sounds an entity makes when things hit it. Playing them is not built yet; the
// plugin keeps its collision information, whose first word is the object's collision type.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

class PluginCollisionAudio : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_COLLISION_AUDIO;

    u32 GetCollisionType() const { return m_CollisionInfo[0]; }

    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    u32 m_CollisionInfo[4] = {};

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginCollisionAudioInfo;
