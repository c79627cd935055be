/*
 * Keeps one current and one queued animation request for an agent and plays them through the
 * entity's animation plugin. The Play calls only write ids and flags; HandleAgentMessage later
 * turns these into a start, a restart, a move up of the queued id or an end. Both sides share
 * m_AnimID, where -1 means nothing to play, and m_PlayingAnim, which tells a started animation
 * from one still to start. Init must run first, since it looks up the animation plugin.
 */
#include "plugins/agent_manager/PluginAgentAnimPlayer.h"

#include "hybrid_system/HybridManager.h"
#include "plugins/agent_manager/AgentManager.h"

constinit HybridPluginInfo gPluginAgentAnimPlayerInfo("PluginAgentAnimPlayer", &PluginAgentAnimPlayer::mBaseID,
                                                      PluginAgentAnimPlayer::kKind, sizeof(PluginAgentAnimPlayer),
                                                      sizeof(HybridPluginSeed), nullptr, nullptr);

// The id is a parameter, so one stored spec can start any animation. Whole numbers become floats
// (start frame 12 gives 12.0f), and the two types are cast unchecked, so they must hold valid enum
// values.
PluginAnimate::TransitionData PluginAgentAnimPlayer::TransitionSpec::CreateTData(s32 id) const {
    PluginAnimate::TransitionData data;
    data.m_Id = id;
    data.m_StartFrame = static_cast<f32>(m_StartFrame);
    data.m_Delay = 0.0f;
    data.m_Duration = static_cast<f32>(m_Duration);
    data.m_OutType = static_cast<ChrCntl_MotionOut>(m_OutType);
    data.m_InType = static_cast<ChrCntl_MotionIn>(m_InType);
    data.m_UsePercentBlend = false;
    return data;
}

void PluginAgentAnimPlayer::Init(HybridPluginSeed*) {
    m_AnimID = -1;
    m_NextAnimID = -1;
    m_PlayingAnim = false;
    m_LoopAnim = false;
    m_LoopNextAnim = false;
    m_CutAtEnd = false;
    m_SpecificStartStyle = false;
    m_pAnimate = static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(mpHybrid, PluginAnimate::kKind));
}

// There is one queue slot: with 3 current, queueing 7 and then 9 leaves 3 current and 9 next.
// Without queue, or with nothing current, the id takes the current slot and a waiting one is
// dropped.
bool PluginAgentAnimPlayer::PlayAnimById(s32 id, bool loop, bool queue, bool cutAtEnd, const TransitionSpec* spec) {
    if (spec != nullptr) {
        m_SpecificStartStyle = true;
        m_Transition = *spec;
    }
    if (id == -1) {
        m_AnimID = -1;
        m_NextAnimID = -1;
        m_PlayingAnim = false;
        m_LoopAnim = loop;
        m_LoopNextAnim = queue;
        m_CutAtEnd = cutAtEnd;
        return true;
    }
    if (m_AnimID != -1 && queue) {
        m_NextAnimID = id;
        m_LoopNextAnim = loop;
    } else {
        m_AnimID = id;
        m_NextAnimID = -1;
        m_LoopAnim = loop;
        m_LoopNextAnim = false;
    }
    m_PlayingAnim = false;
    m_CutAtEnd = cutAtEnd;
    return true;
}

bool PluginAgentAnimPlayer::PlayAnimByName(const char* name, bool loop, bool queue, bool cutAtEnd,
                                           const TransitionSpec* spec) {
    if (name != nullptr) {
        return PlayAnimById(GetAnimID(name), loop, queue, cutAtEnd, spec);
    }
    m_AnimID = -1;
    m_NextAnimID = -1;
    m_PlayingAnim = false;
    m_SpecificStartStyle = false;
    m_LoopAnim = loop;
    m_LoopNextAnim = queue;
    m_CutAtEnd = cutAtEnd;
    return true;
}

// Without an animation plugin the answer is -1 for every name, so PlayAnimByName then cancels
// instead of recording.
s32 PluginAgentAnimPlayer::GetAnimID(const char* name) const {
    return m_pAnimate != nullptr ? m_pAnimate->GetAnimationIdFromName(name) : -1;
}

// Forgets both ids but does not stop the animation plugin. The loop and cut flags may stay, as the
// next request writes them again.
void PluginAgentAnimPlayer::AbortProcess() {
    m_AnimID = -1;
    m_NextAnimID = -1;
    m_PlayingAnim = false;
}

bool PluginAgentAnimPlayer::StartCurrent() {
    if (m_SpecificStartStyle) {
        return m_pAnimate->StartAnimationById(m_Transition.CreateTData(m_AnimID), Callback0<void>());
    }
    return m_pAnimate->StartAnimationById(m_AnimID, true, false, Callback0<void>());
}

void PluginAgentAnimPlayer::HandleAgentMessage(AgentMessageData& msg) {
    if (msg.m_Handled) {
        AbortProcess();
        return;
    }
    // Without an animation plugin nothing can play: requests stay recorded.
    if (m_pAnimate == nullptr) {
        return;
    }
    if (m_AnimID != -1 && !m_PlayingAnim) {
        if (StartCurrent()) {
            // The animation's root movement drives the agent's body horizontally and its rotation turns it.
            m_pAnimate->EnablePhysicalMotion(false);
            m_pAnimate->SetUseRotationData(true);
            m_PlayingAnim = true;
            m_pAnimate->SimUpdate(cTime(0));
        } else {
            m_PlayingAnim = false;
            m_AnimID = -1;
        }
    }
    if (!m_PlayingAnim) {
        return;
    }
    if (m_pAnimate->IsAnimationComplete()) {
        // Looping goes before the queue: a queued id waits as long as m_LoopAnim is set.
        if (m_LoopAnim) {
            m_pAnimate->StartAnimationById(m_AnimID, true, false, Callback0<void>());
        } else if (m_NextAnimID == -1) {
            // The message stays unhandled here, so the agent's own movement resumes in this same
            // step.
            m_PlayingAnim = false;
            m_AnimID = -1;
            if (m_CutAtEnd) {
                m_pAnimate->Stop();
            }
            return;
        } else {
            // The queued id moves up with its loop flag: current 3 and next 7 become current 7 and
            // next -1. m_CutAtEnd is shared, so the latest request decides it.
            m_AnimID = m_NextAnimID;
            m_NextAnimID = -1;
            m_LoopAnim = m_LoopNextAnim;
            m_LoopNextAnim = false;
            msg.m_Handled = true;
            StartCurrent();
            return;
        }
    }
    msg.m_Handled = true;
}
