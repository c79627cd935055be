/*
 * Steps a transition through its phases, one phase per Update call, by starting named animations
 * and polling them for completion. Init has to run first: it stores the states, prod and plugins
 * from which names and amounts are derived, then has the derived class reset its phase. After that
 * the owner calls Update until HasFinished holds, and reads the error flag and target state for
 * the outcome. A wind-up also takes DoWindup between updates, which sets the power the next Update
 * works from.
 */
#include "plugins/state_manager_transitions/StateTransitions.h"

#include <algorithm>
#include <cstdio>

#include "plugins/animate/PluginAnimate.h"
#include "plugins/state_manager/PluginState.h"

void BaseStateTransition::Init(PossibleStates::EPossibleStates start, PossibleStates::EPossibleStates target,
                               ProdTypes::EProdTypes prod, PluginAnimate* animate, const PluginState* startState,
                               bool fromAnotherTransition) {
    m_StartState = start;
    m_TargetState = target;
    m_Prodtype = prod;
    // Both plugin pointers are kept without ownership, so they must stay valid for the updates
    // that follow.
    m_pPluginAnimate = animate;
    m_pPluginStartState = startState;
    m_ErrorOccured = false;
    m_FromAnotherTransition = fromAnotherTransition;
    // Comes last because the wind-up reads the start state plugin and the prod stored above to
    // look up its total.
    DerivedInit();
}

// The number is the start state's answer to the prod, 0 without a start state: A to C with number
// 2 and "_Fail" gives "_A_to_C2_Fail".
void BaseStateTransition::ForwardName(char (&name)[64], const char* suffix) const {
    const u32 number = m_pPluginStartState != nullptr ? m_pPluginStartState->GetResponseAnim(m_Prodtype) : 0u;
    std::snprintf(name, sizeof name, "_%c_to_%c%u%s", StateLetter(m_StartState), StateLetter(m_TargetState), number, suffix);
}

// [SECTION] Wind-up

void WindupStateTransition::DerivedInit() {
    // Without a start state the total of the previous Init stays in force.
    if (m_pPluginStartState != nullptr) {
        m_WindupTotalAmount = m_pPluginStartState->GetWindupTotalAmount(m_Prodtype);
    }
    m_CurrentWindupAmount = 0.0f;
    m_PrevWindupAmount = 0.0f;
    // Starts as if just pumped at full power. With a total of 1 the first three updates add 0.525,
    // 0.394 and 0.295, and the fourth finds 1.21 and passes without another prod.
    m_WindupPower = kStartPower;
    m_TransitionState = WINDING_WINDUP;
}

void WindupStateTransition::DoWindup(ProdTypes::EProdTypes prod, f32 power) {
    if (prod == m_Prodtype) {
        // Replaces the power instead of adding to it, so a weak prod can also lower it; 2.0 is
        // stored as 0.7.
        m_WindupPower = std::min(power, kStartPower);
    }
}

f32 WindupStateTransition::Ratio(f32 amount) const {
    if (m_WindupTotalAmount <= 0.0f) {
        return 1.0f;
    }
    return std::clamp(amount / m_WindupTotalAmount, 0.0f, 1.0f);
}

f32 WindupStateTransition::GetWindupDoneRatio() const { return Ratio(m_CurrentWindupAmount); }

void WindupStateTransition::Update(const cTime& time) {
    switch (m_TransitionState) {
        case WINDING_WINDUP: {
            if (m_WindupPower <= 0.03f) {
                // Time counts from the last update whose power was above 0.03, in units of 3000
                // ticks. The wind-up fails after more than 6000 ticks, or as soon as no progress
                // is left.
                const f32 elapsed = static_cast<f32>((time - m_StartFailTime).mTicks) / 3000.0f;
                if (elapsed > 2.0f || GetWindupDoneRatio() <= 0.0f) {
                    m_TransitionState = FAILED_WINDUP;
                }
                // The power falls linearly from 0.03, reaches 0 after 2250 ticks and -0.05 after
                // 6000, so the amount creeps up a little before it runs backwards.
                m_WindupPower = 0.03f - 0.04f * elapsed;
            } else {
                m_WindupPower *= 0.75f;
                m_StartFailTime = time;
            }
            // From 85 percent on, 8.5 of a total of 10, the power is held at 0.05 or more. That is
            // above the 0.03 limit, so the fail time keeps being renewed and the rest completes
            // without further prods.
            if (m_WindupPower < 0.05f && GetWindupDoneRatio() >= 0.85f) {
                m_WindupPower = 0.05f;
            }
            // Tested before this update's power is added, so reaching the total counts one update
            // later.
            if (m_CurrentWindupAmount >= m_WindupTotalAmount) {
                m_TransitionState = PASSED_WINDUP;
            }
            m_PrevWindupAmount = m_CurrentWindupAmount;
            m_CurrentWindupAmount += m_WindupPower;
            if (m_pPluginAnimate != nullptr) {
                char name[64];
                ForwardName(name, "");
                const s32 id = m_pPluginAnimate->GetAnimationIdFromName(name);
                // A missing animation only costs the display; the amount advances all the same.
                if (id != -1) {
                    m_pPluginAnimate->StartAnimationById(id, true, false, Callback0<void>());
                    m_pPluginAnimate->SetAnimSpeed(0.0f);
                    m_pPluginAnimate->SetRightStickMag(GetWindupDoneRatio());
                    // The paused animation's events fire as the amount passes them.
                    m_pPluginAnimate->ProcessEventsForFirstMotion(Ratio(m_PrevWindupAmount), GetWindupDoneRatio());
                }
            }
            break;
        }
        case FAILED_WINDUP: {
            char name[64];
            // The name needs the original target, so it is built before the target is set back to
            // the start state below.
            ForwardName(name, "_Fail");
            const s32 id = m_pPluginAnimate != nullptr ? m_pPluginAnimate->GetAnimationIdFromName(name) : -1;
            if (id != -1) {
                // The wind-down plays the part of its animation that mirrors the progress made: from
                // F x (1 - r) to its end.
                const f32 frames = m_pPluginAnimate->GetNumFramesInAnimationById(id);
                PluginAnimate::TransitionData data;
                data.m_Id = id;
                // With 100 frames and a ratio of 0.4, it starts at frame 60 and lasts 40 frames.
                data.m_StartFrame = frames * (1.0f - GetWindupDoneRatio());
                data.m_Delay = 0.0f;
                data.m_Duration = frames - data.m_StartFrame;
                data.m_OutType = CHRCNTL_HOLD;
                data.m_InType = CHRCNTL_PLAY_LOOP;
                data.m_UsePercentBlend = false;
                m_pPluginAnimate->StartAnimationById(data, Callback0<void>());
                m_pPluginAnimate->SetAnimSpeed(1.0f);
                m_TransitionState = WINDING_DOWN;
            } else {
                m_ErrorOccured = true;
                m_TransitionState = FINISHED_WINDING_DOWN;
            }
            // The owner reads the target when the transition ends, so a failed wind-up reports the
            // state it began in.
            m_TargetState = m_StartState;
            break;
        }
        case WINDING_DOWN:
            if (m_pPluginAnimate == nullptr || m_pPluginAnimate->IsAnimationComplete()) {
                m_TransitionState = FINISHED_WINDING_DOWN;
            }
            break;
        case FINISHED_WINDING_DOWN: m_CurrentWindupAmount = 0.0f; break;
        case PASSED_WINDUP: m_CurrentWindupAmount = m_WindupTotalAmount; break;
    }
}

// [SECTION] Animated

void AnimatedStateTransition::Update(const cTime&) {
    switch (m_TransitionState) {
        case START_ANIMATION: {
            if (m_pPluginAnimate == nullptr || m_pPluginStartState == nullptr) {
                m_ErrorOccured = true;
                m_TransitionState = FINISHED_ANIMATION;
                return;
            }
            char name[64];
            // Equal states mean a nudge, named after one state only, such as "_A_Nudge1".
            if (m_TargetState == m_StartState) {
                std::snprintf(name, sizeof name, "_%c_Nudge%u", StateLetter(m_StartState),
                              m_pPluginStartState->GetResponseAnim(m_Prodtype));
            } else {
                ForwardName(name, "");
            }
            const s32 id = m_pPluginAnimate->GetAnimationIdFromName(name);
            if (id == -1) {
                // Error and finish are set together, so an owner waiting for the end is not left
                // hanging.
                m_ErrorOccured = true;
                m_TransitionState = FINISHED_ANIMATION;
                return;
            }
            // The plain start serves unless another transition's animation is still running; then
            // explicit transition data is used, from frame 1 over the animation's full frame
            // count.
            if (m_pPluginAnimate->IsAnimationComplete() || !m_FromAnotherTransition) {
                m_pPluginAnimate->StartAnimationById(id, true, false, Callback0<void>());
            } else {
                PluginAnimate::TransitionData data;
                data.m_Id = id;
                data.m_StartFrame = 1.0f;
                data.m_Delay = 0.0f;
                data.m_Duration = m_pPluginAnimate->GetNumFramesInAnimationById(id);
                data.m_OutType = CHRCNTL_HOLD;
                data.m_InType = CHRCNTL_PLAY_LOOP;
                data.m_UsePercentBlend = false;
                m_pPluginAnimate->StartAnimationById(data, Callback0<void>());
                m_pPluginAnimate->SetAnimSpeed(1.0f);
            }
            m_TransitionState = ANIMATION_PLAYING;
            break;
        }
        case ANIMATION_PLAYING:
            if (m_pPluginAnimate == nullptr) {
                m_ErrorOccured = true;
                m_TransitionState = FINISHED_ANIMATION;
            } else if (m_pPluginAnimate->IsAnimationComplete()) {
                m_TransitionState = FINISHED_ANIMATION;
            }
            break;
        case FINISHED_ANIMATION: break;
    }
}
