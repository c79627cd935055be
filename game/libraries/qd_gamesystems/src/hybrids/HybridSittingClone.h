#pragma once
// A seated crowd character of older level data that copies the animation of a leader clone: each clone
// names its chief by identifier, joins the chief's list of clones, and while following keeps the offset
// from its leader that it had when it joined, its pose cloned from the leader's animation.
//  - The chief keeps the list (m_pNext links); a clone that goes leaves the list, a chief that goes
//    releases its followers, so no link outlives its entity.
// Main thread only.
#include "hybrid_system/Hybrid.h"
#include "plugins/agent_manager/AgentManager.h"
#include "plugins/agent_manager/PluginAgentAnimPlayer.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/groper/PluginGroper.h"
#include "plugins/head_tracking/PluginHeadTracking.h"
#include "plugins/information/PluginInformation.h"
#include "plugins/lip_sync/PluginLipSync.h"
#include "plugins/physics/PluginPhysics.h"
#include "plugins/render/PluginRenderSkinned.h"
#include "plugins/shared/ResourceIdentifier.h"

struct HybridSeedSittingClone : HybridSeed {
    ResourceIdentifierBE mChiefClone;  // "Sitting Clone we clone animations from"; all 0 for none
};

class cHybridSittingClone : public Hybrid {
public:
    static constexpr u32 kSubordinates = 5;
    static constexpr u32 kMaterialAnimators = 4;
    static constexpr u8 kMaxInitialisationFrames = 63;  // the counter's 6 bits

    void Init(HybridSeed* seed) override;
    void PreUpdate() override;
    void DeInit() override;
    void SimUpdate(const cTime& time) override;

    // The clones that follow this chief stop following and leave its list; nothing for a follower.
    void StopFollowing();
    // The entity as a sitting clone when it is one, else null.
    static cHybridSittingClone* GetSittingClone(Hybrid* entity);

    PluginRenderSkinned m_RenderSkinned;
    PluginRenderSkinnedSubordinate m_RenderSkinnedSubordinate[kSubordinates];
    PluginPhysics m_Physics;
    PluginAnimate m_Animate;
    PluginAgent m_Agent;
    PluginInformation m_Information;
    PluginHeadTracking m_HeadTracking;
    PluginAgentAnimPlayer m_AgentAnimPlayer;
    PluginGroper m_MaterialAnimator[kMaterialAnimators];
    PluginLipSync m_LipSync;

    cHybridSittingClone* m_pNext = nullptr;          // the next clone in the chief's list
    cHybridSittingClone* m_pChiefFriend = nullptr;   // the chief whose list this clone is in
    cHybridSittingClone* m_pCurrentLeader = nullptr; // whose animation this clone copies
    cMatrix m_OffsetFromLeader;                      // this clone's matrix in its leader's space
    bool m_LeadClone = false;                        // other clones follow this one
    bool m_FollowingTheLeader = false;
    u8 m_InitialisationFrames = 0;                   // steps since Init, up to 63
    ResourceIdentifier m_ChiefID;

    static inline u32 mBaseID = 0;

private:
    // Finds the chief by its identifier and joins its list; nothing once joined or without a chief.
    void JoinChief();
    void LeaveChief();
};

extern constinit HybridInfo gHybridSittingCloneInfo;
