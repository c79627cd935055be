#pragma once
// The nine action components. Each detects its own gesture; the motion ones read the remote's history
// through the motion module, over the window and force their gesture needs. Main thread only.
#include "Games/Vimbo/VimboComponent.h"
#include "game_timer/GameTimer.h"

class VimboTwistIt : public VimboComponent {
public:
    using VimboComponent::VimboComponent;
    // Rolled past 72 degrees and held, without a push along Z.
    void Update(const VimboInputAbstraction& input, VimboPlayer* player) override;
    bool AllowComponentActivation(ComponentType other, ResponseQuality quality) const override;
};

class VimboPullIt : public VimboComponent {
public:
    using VimboComponent::VimboComponent;
    // A pull back: the Z peak after the Z trough, at least 0.6 strong.
    void Update(const VimboInputAbstraction& input, VimboPlayer* player) override;
    bool AllowComponentActivation(ComponentType other, ResponseQuality quality) const override;
};

class VimboVimbo : public VimboComponent {
public:
    using VimboComponent::VimboComponent;
    // The A button pressed this frame.
    void Update(const VimboInputAbstraction& input, VimboPlayer* player) override;
};

class VimboShoutIt : public VimboComponent {
public:
    using VimboComponent::VimboComponent;
    // Raised to the mouth: within 54 degrees of pointing up and back, held.
    void Update(const VimboInputAbstraction& input, VimboPlayer* player) override;
    bool AllowComponentActivation(ComponentType other, ResponseQuality quality) const override;
};

class VimboFlickIt : public VimboComponent {
public:
    using VimboComponent::VimboComponent;
    // A flick: the Y peak before the Y trough.
    void Update(const VimboInputAbstraction& input, VimboPlayer* player) override;
    void UpdateCompAnim() override { FollowBone(); }
    bool AllowComponentActivation(ComponentType other, ResponseQuality quality) const override;
};

class VimboSpinIt : public VimboComponent {
public:
    using VimboComponent::VimboComponent;
    // A circle: the first X and Y zero crossings follow each other in turning order.
    void Update(const VimboInputAbstraction& input, VimboPlayer* player) override;
    void UpdateCompAnim() override { FollowBone(); }
    bool AllowComponentActivation(ComponentType other, ResponseQuality quality) const override;
};

class VimboShakeIt : public VimboComponent {
public:
    using VimboComponent::VimboComponent;
    // A swing above 0.6 on any axis, gravity kept.
    void Update(const VimboInputAbstraction& input, VimboPlayer* player) override;
    void UpdateCompAnim() override { FollowBone(); }
    bool AllowComponentActivation(ComponentType, ResponseQuality) const override { return false; }
};

class VimboWindIt : public VimboComponent {
public:
    using VimboComponent::VimboComponent;
    // A punch forward: the Z peak before the Z trough.
    void Update(const VimboInputAbstraction& input, VimboPlayer* player) override;
    void UpdateCompAnim() override { FollowBone(); }
    bool AllowComponentActivation(ComponentType other, ResponseQuality) const override { return other != eCompTypePullIt; }
};

// Reports only a broken freeze, and only while the device has primed it.
class VimboFreezeIt : public VimboComponent {
public:
    static constexpr u32 kTimeToComeToRestMs = 2500;
    static constexpr f32 kMaxDrift = 0.4f;  // g, of the mean from where the freeze began

    using VimboComponent::VimboComponent;
    void Update(const VimboInputAbstraction& input, VimboPlayer* player) override;
    bool AllowComponentActivation(ComponentType, ResponseQuality) const override { return false; }
    // The freeze turn starts: the player has 2500 ms to come to rest.
    void Prime();
    void Unprime() {
        mWaitingToStart = false;
        mStartedCheck = false;
    }

    GameTimer mTimeWaitedForStationary;
    bool mWaitingToStart = false;
    bool mStartedCheck = false;
    cVector mOrientation{0.0f, 0.0f, 0.0f, 0.0f};
};
