#pragma once
// One award being shown: up to five sparkles burst out beside the place of the action, spin about it for
// a second, then fly one unit a logic step to the player's panel locator and go out within 1.5 units of
// it; while they fly, the owner counts the award's points into the total. A pool entry is busy while it
// has points or a sparkle on. Steps are per logic step. Main thread only.
#include <vector>

#include "EffectArray.h"
#include "Maths/cVector.h"
#include "game_timer/GameTimer.h"
#include "platform/types.h"

class VimboActiveScore {
public:
    static constexpr s32 kTallyEffects = 5;
    static constexpr u32 kDelayMs = 1000;
    static constexpr float kSpinPerStep = 0.1f;  // radians about X
    static constexpr float kFlyPerStep = 1.0f;   // world units
    static constexpr float kArriveDistance = 1.5f;
    static constexpr const char* kEffectName = "VimboEffectScore";

    struct TallyEffect {
        cVector position{0.0f, 0.0f, 0.0f, 1.0f};
        bool on = false;
    };

    class State {
    public:
        virtual ~State() = default;
        virtual void Enter(VimboActiveScore*) {}
        virtual void Update(VimboActiveScore*) {}
        virtual void Exit(VimboActiveScore*) {}
    };
    class StateUpdateInitialVFX : public State {
    public:
        void Enter(VimboActiveScore* score) override;
        void Update(VimboActiveScore* score) override;
        GameTimer mDelayTime;
    };
    class StateUpdateTallying : public State {
    public:
        void Enter(VimboActiveScore* score) override { score->mReduceScore = true; }
        void Update(VimboActiveScore* score) override;
        void Exit(VimboActiveScore* score) override;
    };

    VimboActiveScore() = default;
    VimboActiveScore(const VimboActiveScore&) = delete;
    VimboActiveScore& operator=(const VimboActiveScore&) = delete;

    // Clones the sparkle entity for the five effects; without it the sparkles are only kept here.
    void CreateEffects();
    // Starts the award: points from `start` to `target`, the burst entered.
    void Begin(s32 points, const cVector& start, const cVector& target);
    // Exits the current state and enters the next (null for none).
    void SetState(State* next);
    void Update() {
        if (mCurrentState != nullptr) {
            mCurrentState->Update(this);
        }
    }
    bool AnyEffectOn() const;
    void AllEffectsOff();
    bool IsFree() const { return mScore == 0 && !AnyEffectOn(); }

    s32 mScore = 0;  // points still to count
    TallyEffect mTallyEffectsPool[kTallyEffects];
    std::vector<TallyEffect*> mActiveTallyEffects;
    cVector mTargetPosition{0.0f, 0.0f, 0.0f, 1.0f};
    cVector mStartPosition{0.0f, 0.0f, 0.0f, 1.0f};
    bool mReduceScore = false;
    State* mCurrentState = nullptr;
    StateUpdateInitialVFX mStateUpdateInitialVFX;
    StateUpdateTallying mStateUpdateTallying;
    FixedEffectArray<kTallyEffects> mTallyClones;

private:
    // Mirrors one effect's place and switch onto its clone, when there is one.
    void Show(s32 index);
};
