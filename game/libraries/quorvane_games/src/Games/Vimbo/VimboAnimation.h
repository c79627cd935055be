#pragma once
// Scale-in and scale-out of a component's model (with a wobble after the scale-in), and the device
// model flying out of the scene and back. Each machine has an outer state (hidden, visible, playing in,
// playing out) and, inside the playing states, an inner animation on a count-down game timer. A request
// that arrives while an animation runs is ignored. Steps are per logic step (the wobble's speed depends
// on the step rate). Main thread only.
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "game_timer/GameTimer.h"
#include "platform/types.h"

class Hybrid;

class VimboComponentAnimation {
public:
    // What an inner animation reports to its outer state when it ends.
    enum AnimStateEvent : s32 {
        eAnimEvent_ScaleUpDone = 2,
        eAnimEvent_WobbleDone = 3,
        eAnimEvent_ScaleDownDone = 4,
        eAnimEvent_FlyOffDone = 7,
        eAnimEvent_FlyOnDone = 8,
    };
    static constexpr u32 kScaleMs = 250;
    static constexpr u32 kWobbleMs = 750;
    static constexpr u32 kFlyMs = 250;
    static constexpr float kFlyDistance = 22.0f;  // along z, world units

    class State;

    class AnimState {
    public:
        virtual ~AnimState() = default;
        virtual void Enter(State*) {}
        virtual void Update(State*) {}
        virtual void Exit(State*) {}

        GameTimer mAnimTimer;

    protected:
        // Time left over the duration: 1 at the start, 0 at the end.
        float Remaining(u32 durationMs) const {
            return static_cast<float>(mAnimTimer.m_Time) / static_cast<float>(durationMs);
        }
        // Advances the timer; when it has run out, reports the end to the outer state.
        void Advance(State* owner, AnimStateEvent event);
    };
    class AnimStateScaleUp : public AnimState {
    public:
        void Enter(State* owner) override;
        void Update(State* owner) override;
    };
    class AnimStateScaleDown : public AnimState {
    public:
        void Enter(State* owner) override;
        void Update(State* owner) override;
    };
    class AnimStateWobble : public AnimState {
    public:
        void Enter(State* owner) override;
        void Update(State* owner) override;
        bool mUp = true;
    };
    class AnimStateFlyOff : public AnimState {
    public:
        void Enter(State* owner) override;
        void Update(State* owner) override;
    };
    class AnimStateFlyOn : public AnimState {
    public:
        void Enter(State* owner) override;
        void Update(State* owner) override;
    };

    class State {
    public:
        virtual ~State() = default;
        virtual void Enter(VimboComponentAnimation*) {}
        virtual void Update(VimboComponentAnimation*) {}
        virtual void Exit(VimboComponentAnimation*) {}
        virtual void OnEvent(AnimStateEvent) {}

        // Exits the current inner state, then enters the new one (null for none).
        void SetAnimState(AnimState* next);
        void UpdateAnimState() {
            if (mCurrentAnimState != nullptr) {
                mCurrentAnimState->Update(this);
            }
        }

        float mScale = 0.0f;
        cVector mPosition{0.0f, 0.0f, 0.0f, 1.0f};
        cVector mDefaultPosition{0.0f, 0.0f, 0.0f, 1.0f};
        bool mFinished = false;
        AnimState* mCurrentAnimState = nullptr;
        AnimStateScaleUp mAnimStateScaleUp;
        AnimStateScaleDown mAnimStateScaleDown;
        AnimStateWobble mAnimStateWobble;
        AnimStateFlyOff mAnimStateFlyOff;
        AnimStateFlyOn mAnimStateFlyOn;
    };
    class StateHidden : public State {
    public:
        void Enter(VimboComponentAnimation* owner) override;
        void Update(VimboComponentAnimation* owner) override { Enter(owner); }
    };
    class StateVisible : public State {
    public:
        void Enter(VimboComponentAnimation* owner) override;
        void Update(VimboComponentAnimation* owner) override { Enter(owner); }
    };
    class StateIntroAnim : public State {
    public:
        void Enter(VimboComponentAnimation* owner) override;
        void Update(VimboComponentAnimation* owner) override;
        void OnEvent(AnimStateEvent event) override;
    };
    class StateOutroAnim : public State {
    public:
        void Enter(VimboComponentAnimation* owner) override;
        void Update(VimboComponentAnimation* owner) override;
        void OnEvent(AnimStateEvent event) override;
    };
    class StateFlyOff : public State {
    public:
        void Enter(VimboComponentAnimation* owner) override;
        void Update(VimboComponentAnimation* owner) override;
        void OnEvent(AnimStateEvent event) override;
    };
    class StateFlyOn : public State {
    public:
        void Enter(VimboComponentAnimation* owner) override;
        void Update(VimboComponentAnimation* owner) override;
        void OnEvent(AnimStateEvent event) override;
    };

    VimboComponentAnimation() = default;
    virtual ~VimboComponentAnimation() = default;
    VimboComponentAnimation(const VimboComponentAnimation&) = delete;
    VimboComponentAnimation& operator=(const VimboComponentAnimation&) = delete;

    // Scale up for 250 ms, wobble for 750 ms, then visible; only from hidden and while nothing animates.
    virtual void PlayIntro();
    // Scale down for 250 ms, then hidden; only when not hidden and nothing animates.
    virtual void PlayOutro();
    virtual bool IsAnimating() const;
    // The caller sets the model's transform first; this scales it by the current state's scale.
    virtual void Update(const cMatrix& m);

    void SetAnimatedHybrid(Hybrid* hybrid) { mAnimatedHybrid = hybrid; }
    // The attached model's animation speed, when it has an animate plug-in.
    void SetSpeed(float speed);
    // Exits the current outer state, then enters the new one.
    void ChangeState(State* next);

    State* mCurrentState = &mStateHidden;
    StateIntroAnim mStateIntroAnim;
    StateOutroAnim mStateOutroAnim;
    StateHidden mStateHidden;
    StateVisible mStateVisible;
    Hybrid* mAnimatedHybrid = nullptr;
    cMatrix mDefaultPosition{cVector(1.0f, 0.0f, 0.0f, 0.0f), cVector(0.0f, 1.0f, 0.0f, 0.0f),
                             cVector(0.0f, 0.0f, 1.0f, 0.0f), cVector(0.0f, 0.0f, 0.0f, 1.0f)};
};

// Named as the device uses them: the intro flies the device off, the outro flies it back on.
class VimboDeviceAnimation : public VimboComponentAnimation {
public:
    // Fly off along +z, then hidden; only when not hidden and nothing animates.
    void PlayIntro() override;
    // Fly back on from -z, then visible; only when hidden.
    void PlayOutro() override;
    bool IsAnimating() const override;
    // Moves the model to the current state's position, keeping its orientation.
    void Update(const cMatrix& m) override;

    StateFlyOff mStateFlyOff;
    StateFlyOn mStateFlyOn;
};
