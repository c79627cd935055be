#pragma once
// The transitions that carry a state-managed object from one state to another. An animated transition
// plays one named animation (a nudge when the target is the start state). A wind-up transition shows
// progress on a paused animation while an amount winds up from repeated prods and decays between them;
// it passes when the amount reaches the total, and otherwise winds down and ends in the start state. A
// total of 0 or less counts as done from the start. Both are reused: each Init restarts them.
#include "Maths/cTime.h"
#include "plugins/state_manager/StateTypes.h"

class PluginAnimate;
class PluginState;

class BaseStateTransition {
public:
    virtual ~BaseStateTransition() = default;
    virtual bool HasFinished() const = 0;
    virtual void Update(const cTime& time) = 0;
    virtual bool CanBeInterruptedByProd(ProdTypes::EProdTypes prod) const = 0;
    virtual void DerivedInit() = 0;

    void Init(PossibleStates::EPossibleStates start, PossibleStates::EPossibleStates target, ProdTypes::EProdTypes prod,
              PluginAnimate* animate, const PluginState* startState, bool fromAnotherTransition);
    bool HasErrorOccured() const { return m_ErrorOccured; }
    PossibleStates::EPossibleStates GetTargetState() const { return m_TargetState; }

    PossibleStates::EPossibleStates m_StartState = PossibleStates::STATE_A;
    PossibleStates::EPossibleStates m_TargetState = PossibleStates::STATE_A;
    ProdTypes::EProdTypes m_Prodtype = ProdTypes::NONE;
    PluginAnimate* m_pPluginAnimate = nullptr;
    const PluginState* m_pPluginStartState = nullptr;
    bool m_ErrorOccured = false;
    bool m_FromAnotherTransition = false;

protected:
    // The forward animation's name "_<start>_to_<target><number>", with a suffix.
    void ForwardName(char (&name)[64], const char* suffix) const;
};

class WindupStateTransition : public BaseStateTransition {
public:
    enum EWindupState : u32 { WINDING_WINDUP, FAILED_WINDUP, WINDING_DOWN, FINISHED_WINDING_DOWN, PASSED_WINDUP };
    static constexpr f32 kStartPower = 0.7f;

    bool HasFinished() const override { return m_TransitionState == PASSED_WINDUP || m_TransitionState == FINISHED_WINDING_DOWN; }
    void Update(const cTime& time) override;
    bool CanBeInterruptedByProd(ProdTypes::EProdTypes prod) const override { return prod != m_Prodtype; }
    void DerivedInit() override;

    // A prod of this transition pumps it with the power, at most 0.7.
    void DoWindup(ProdTypes::EProdTypes prod, f32 power);
    // 0 to 1; 1 for a total of 0 or less.
    f32 GetWindupDoneRatio() const;
    bool HasWindupSuccessfullyCompleted() const { return m_TransitionState == PASSED_WINDUP; }

    EWindupState m_TransitionState = WINDING_WINDUP;
    f32 m_CurrentWindupAmount = 0.0f;
    f32 m_PrevWindupAmount = 0.0f;
    f32 m_WindupPower = kStartPower;
    f32 m_WindupTotalAmount = 1.0f;
    cTime m_StartFailTime = cTime(0);

private:
    f32 Ratio(f32 amount) const;
};

class AnimatedStateTransition : public BaseStateTransition {
public:
    enum EAnimatedState : u32 { START_ANIMATION, ANIMATION_PLAYING, FINISHED_ANIMATION };

    bool HasFinished() const override { return m_TransitionState == FINISHED_ANIMATION; }
    void Update(const cTime& time) override;
    bool CanBeInterruptedByProd(ProdTypes::EProdTypes) const override { return true; }
    void DerivedInit() override { m_TransitionState = START_ANIMATION; }

    EAnimatedState m_TransitionState = START_ANIMATION;
};
