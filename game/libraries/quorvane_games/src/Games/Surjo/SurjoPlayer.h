#pragma once
// One seat of the tweezers game: the shell's player, lives, and a score that is counted up rather than
// set. Points given to the player wait as one of ten pending awards: for a second up to five sparkles
// (one per thousand points) circle above the board, then the points flow into the total a step a logic
// step while the sparkles fly to the seat's corner. The step is 50, 10 or 2 times the base step while
// the largest pending award is above 100, 20 or 10 points. The total the rules read is the counted one.
// The count-up advances once per logic step whatever calls it, so a faster renderer never speeds it up.
// Main thread only.
#include <vector>

#include "ClonedHybrid.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "QuorvanePlayer.h"
#include "game_timer/GameTimer.h"
#include "hybrids/rfw/HybridBrisaEffect.h"

namespace audio {
class IEmitter;
}

class SurjoPlayer : public QuorvanePlayer {
public:
    class SurjoPlayerScore {
    public:
        static constexpr u32 kAwards = 10;
        static constexpr u32 kSparkles = 5;
        static constexpr u32 kDelayMs = 1000;
        static constexpr f32 kTurnPerStep = 0.05f;  // radians about X while the sparkles wait
        static constexpr f32 kArrivedWithin = 5.0f;

        class ActiveScore {
        public:
            class State {
            public:
                virtual ~State() = default;
                virtual void Enter(ActiveScore*) {}
                virtual void Update(ActiveScore*) {}
                virtual void Exit(ActiveScore*) {}
            };
            class StateUpdateInitialVFX : public State {
            public:
                void Enter(ActiveScore* award) override;
                void Update(ActiveScore* award) override;
                GameTimer mDelayTime;
            };
            class StateUpdateTallying : public State {
            public:
                void Enter(ActiveScore* award) override { award->mReduceScore = true; }
                void Update(ActiveScore* award) override;
                void Exit(ActiveScore* award) override;
            };

            ActiveScore() = default;
            ActiveScore(const ActiveScore&) = delete;
            ActiveScore& operator=(const ActiveScore&) = delete;

            void ChangeState(State* state);
            bool AnySparkleOn() const;
            static bool IsOn(const ClonedHybrid<cHybridBrisaEffect>& sparkle);
            static void Switch(ClonedHybrid<cHybridBrisaEffect>& sparkle, bool on);
            void StopSound();

            s32 mScore = 0;  // still to count; negative for a deduction
            bool mVFXOn = false;
            audio::IEmitter* m_SFXScoreUpdate = nullptr;
            ClonedHybrid<cHybridBrisaEffect> mTallyEffectsPool[kSparkles];
            std::vector<ClonedHybrid<cHybridBrisaEffect>*> mActiveTallyEffects;
            cVector mStartPosition{0.0f, 25.5f, 0.0f, 0.0f};
            cVector mTargetPosition{0.0f, 35.0f, 25.0f, 0.0f};
            bool mReduceScore = false;
            State* mCurrentState = nullptr;
            StateUpdateInitialVFX mStateUpdateInitialVFX;
            StateUpdateTallying mStateUpdateTallying;
        };

        SurjoPlayerScore() { ResetAll(); }
        SurjoPlayerScore(const SurjoPlayerScore&) = delete;
        SurjoPlayerScore& operator=(const SurjoPlayerScore&) = delete;

        // Total 0; every sparkle off.
        void ResetAll();
        // Five clones of "SurjoEffectScore" per award (none when the entity is missing).
        void RegisterAll();
        // With every award busy the points go straight into the total, so none is lost.
        void NotifyOfAddToScore(s32 points, bool vfx);
        ActiveScore* GetFreeActiveScore();
        s32 GetLargestPendingScore() const;
        void SetScore(u32 value) { mScore = static_cast<s32>(value); }
        // One logic step of every pending award, `step` points each, oldest first.
        void Update(u32 step);
        // The sparkles' corner: seat 0 (0, 35, 25), 1 (0, 35, -25), 2 (0, 0, 25), 3 (0, 0, -25), others as 0.
        static cVector TargetPosition(s32 seat);

        s32 mScore = 0;
        std::vector<ActiveScore*> mActiveScoreQueue;
        ActiveScore mActiveScorePool[kAwards];
        s32 mOwnerID = 0;

    private:
        void ShowScore() const;
    };

    SurjoPlayer() { m_ScoreManager.ResetAll(); }
    SurjoPlayer(const SurjoPlayer&) = delete;
    SurjoPlayer& operator=(const SurjoPlayer&) = delete;

    void Init(EPlayerType type, s32 controller, NetworkPlayer* networkPlayer) override;
    void Reset();
    void Register() { m_ScoreManager.RegisterAll(); }
    void SetTurnId(s32 seat) { m_ScoreManager.mOwnerID = seat; }
    // Once per logic step: a second call at the same time does nothing.
    void SimUpdate(const cTime& time);
    bool ScoringInProgress() const { return !m_ScoreManager.mActiveScoreQueue.empty(); }
    // At once, without count-up or sparkles; pending awards keep flowing on top.
    void SetScore(u32 score) { m_ScoreManager.SetScore(score); }
    void AddToScore(s32 points, bool vfx) { m_ScoreManager.NotifyOfAddToScore(points, vfx); }
    // The counted total; 0 while it is negative.
    u32 GetScore() const { return m_ScoreManager.mScore > 0 ? static_cast<u32>(m_ScoreManager.mScore) : 0u; }
    // The step multiplier for the largest pending award.
    static u32 StepFor(s32 largestPending, u32 increment);

    SurjoPlayerScore m_ScoreManager;
    u32 m_ScoreIncrement = 1;
    u32 m_Lives = 1;

private:
    bool m_Stepped = false;
    cTime m_LastStep{0};
};
