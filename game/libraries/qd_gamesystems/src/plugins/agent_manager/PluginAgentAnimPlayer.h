#pragma once
// Plugin kind 58: scripts play, queue, loop and cancel animations on an agent. A request is only
// recorded; the agent's per-step message starts it on the entity's animation plugin, watches for its
// end and marks the message handled while an animation plays, so the agent's own movement stands aside.
// Main thread only.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "plugins/animate/PluginAnimate.h"

struct AgentMessageData;

class PluginAgentAnimPlayer : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_AGENT_ANIM_PLAYER;

    // How a requested animation blends in, when the caller gives it.
    struct TransitionSpec {
        s32 m_StartFrame = 0;
        s32 m_Duration = 0;
        s32 m_OutType = CHRCNTL_PLAY_TILL_LAST;  // a ChrCntl_MotionOut
        s32 m_InType = CHRCNTL_PLAY_LOOP;        // a ChrCntl_MotionIn

        PluginAnimate::TransitionData CreateTData(s32 id) const;
    };

    void Init(HybridPluginSeed* seed) override;
    bool HasSimUpdate() const override { return false; }
    void HybridTurnedOn() override {}
    void HybridTurnedOff() override {}
    u32 GetTypeID() const override { return mBaseID; }

    // Records the request; an id of -1 (a name the character does not know) cancels. Always true.
    bool PlayAnimById(s32 id, bool loop, bool queue, bool cutAtEnd, const TransitionSpec* spec);
    // A null name cancels.
    bool PlayAnimByName(const char* name, bool loop, bool queue, bool cutAtEnd, const TransitionSpec* spec);
    s32 GetAnimID(const char* name) const;
    void AbortProcess();
    // Once per step, from the agent plugin, before the agent's other plugins see the message.
    void HandleAgentMessage(AgentMessageData& msg);

    s32 m_AnimID = -1;      // to play or playing; -1 none
    s32 m_NextAnimID = -1;  // queued; -1 none
    bool m_PlayingAnim = false;
    bool m_LoopAnim = false;
    bool m_LoopNextAnim = false;
    bool m_CutAtEnd = false;
    bool m_SpecificStartStyle = false;
    TransitionSpec m_Transition;
    PluginAnimate* m_pAnimate = nullptr;

    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    // Starts m_AnimID in the requested style; false when the animation plugin refuses it.
    bool StartCurrent();
};

extern constinit HybridPluginInfo gPluginAgentAnimPlayerInfo;
