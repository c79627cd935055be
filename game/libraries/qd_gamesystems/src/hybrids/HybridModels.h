#pragma once
// A level's plain building blocks: static and skinned models, the level geometry with its collision
// mesh, a physics barrier with collision sounds, a debug label and named position markers. Except for
// the world and the locator they are plugin containers configured by their plugin records.
#include "hybrid_system/Hybrid.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/collision_audio/PluginCollisionAudio.h"
#include "plugins/debug/PluginDebugText.h"
#include "plugins/physics/PluginCollisionMesh.h"
#include "plugins/physics/PluginPhysics.h"
#include "plugins/render/PluginRender.h"
#include "plugins/rfw/PluginFade.h"
#include "plugins/rfw/cPluginModel.h"

class cHybridModel : public Hybrid {
public:
    cPluginModel mModel;
    static inline u32 mBaseID = 0;
};

class cHybridModelFading : public Hybrid {
public:
    cPluginModel mModel;
    PluginFade mFade;
    static inline u32 mBaseID = 0;
};

class cHybridAnimModel : public Hybrid {
public:
    PluginRenderSkinned mRenderSkinned;
    PluginAnimate mAnimate;
    static inline u32 mBaseID = 0;
};

class cHybridRenderDebugText_OnlyUseInSandbox : public Hybrid {
public:
    PluginDebugText mDebugText;
    static inline u32 mBaseID = 0;
};

class cHybridBarrier : public Hybrid {
public:
    PluginPhysics mPhysics;
    PluginCollisionAudio mCollisionAudio;
    static inline u32 mBaseID = 0;
};

struct HybridSeedWorld : HybridSeed {
    Zeph::Endian::BigU32 mLoadingScreenDisable;
};

// The level geometry; its loading-screen flag is fixed at creation.
class cHybridWorld : public Hybrid {
public:
    void Init(HybridSeed* seed) override;
    void SimUpdate(const cTime&) override {}

    PluginCollisionMesh mCollision;
    cPluginModel mMesh;
    bool mDisableLoadingScreenInMyZone = false;
    bool mFirstUpdate = false;
    static inline u32 mBaseID = 0;
};

struct HybridSeedLocator : HybridSeed {
    Zeph::Endian::BigU32 mStaircaseNode;
    Zeph::Endian::BigU32 mLegacyNode[3];
    Zeph::Endian::BigU32 mCombatNode;
    Zeph::Endian::BigF32 mCombatNodeRadius;
    Zeph::Endian::BigF32 mCombatPlayerRestrainRadius;
    Zeph::Endian::BigU32 mNPCConverstationPoint;
};

// A named position; games find it by name and read its transform. Code may also make one outside an
// entity file.
class cHybridLocator : public Hybrid {
public:
    cHybridLocator() = default;

    // Each flag set by a non-zero field; the radii copied.
    void Init(HybridSeed* seed) override;

    u8 m_StaircaseNode : 1 = 0;
    u8 m_LegacyNode1 : 1 = 0;
    u8 m_LegacyNode2 : 1 = 0;
    u8 m_LegacyNode3 : 1 = 0;
    u8 m_CombatNode : 1 = 0;
    u8 m_NPCConverstationPoint : 1 = 0;
    f32 m_CombatNodeRadius = 0.0f;
    f32 m_CombatPlayerRestrainRadius = 0.0f;
    static inline u32 mBaseID = 0;
};

extern constinit HybridInfo gHybridModelInfo;
extern constinit HybridInfo gHybridModelFadingInfo;
extern constinit HybridInfo gHybridAnimModelInfo;
extern constinit HybridInfo gHybridRenderDebugText_OnlyUseInSandboxInfo;
extern constinit HybridInfo gHybridBarrierInfo;
extern constinit HybridInfo gHybridWorldInfo;
extern constinit HybridInfo gHybridLocatorInfo;
