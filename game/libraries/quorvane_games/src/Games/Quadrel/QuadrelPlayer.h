#pragma once
// One of the connect game's four player slots: a shell player with a chip colour, the turn's combo
// bookkeeping and a score manager. A score change of more than 2 points either way is animated: up to
// five score effects appear near the rack for a second, then fly one unit a frame to the player's HUD
// panel while the points tick into the total a fixed step a frame. The panel is the player's turn
// number (mOwnerID). Each player has ten animation records of five effect clones each, made once at
// registration; a score change allocates nothing. Main thread only.
#include "ClonedHybrid.h"
#include "Games/Quadrel/QuadrelChip.h"
#include "QuorvanePlayer.h"
#include "game_timer/GameTimer.h"
#include "hybrids/rfw/HybridBrisaEffect.h"

namespace audio {
class IEmitter;
}

enum RTInputState : u32 {
    eNO_INPUT_OUT = 0,
    eNO_INPUT_FAILED = 1,
    eNO_INPUT_SUCCEEDED = 2,
    eWAITING_FOR_CASCADE = 3,
    ePLAYING = 4,
};

class QuadrelPlayer : public QuorvanePlayer {
public:
    class QuadrelPlayerScore {
    public:
        static constexpr u32 kRecords = 10;
        static constexpr u32 kEffects = 5;
        static constexpr s32 kDelayMs = 1000;
        static constexpr f32 kTurnPerFrame = 0.05f;  // radians about X while the effects wait
        static constexpr f32 kArrivedWithin = 5.0f;  // world units from the panel

        class ActiveScore {
        public:
            class State {
            public:
                virtual ~State() = default;
                virtual void Enter(ActiveScore*) {}
                virtual void Update(ActiveScore*) {}
                virtual void Exit(ActiveScore*) {}
            };
            // The effects wait a second near the rack, turning; then the tally starts.
            class StateUpdateInitialVFX : public State {
            public:
                void Enter(ActiveScore* score) override;
                void Update(ActiveScore* score) override;
                GameTimer mDelayTime;
            };
            // Points move into the total; the effects fly to the panel and go off on arrival.
            class StateUpdateTallying : public State {
            public:
                void Enter(ActiveScore* score) override;
                void Update(ActiveScore* score) override;
                void Exit(ActiveScore* score) override;
            };

            ActiveScore() = default;
            ActiveScore(const ActiveScore&) = delete;
            ActiveScore& operator=(const ActiveScore&) = delete;

            // Runs the old state's Exit (when there is one) and the new one's Enter.
            void SetState(State* state);
            bool AnyEffectOn() const;
            bool IsFree() const { return mScore == 0 && !AnyEffectOn(); }
            void EffectOn(ClonedHybrid<cHybridBrisaEffect>* effect, bool on) const;
            static bool IsEffectOn(const ClonedHybrid<cHybridBrisaEffect>& effect);
            void AllEffectsOff();

            s32 mScore = 0;
            bool mVFXOn = false;
            audio::IEmitter* m_SFXScoreUpdate = nullptr;
            ClonedHybrid<cHybridBrisaEffect> mTallyEffectsPool[kEffects];
            // The clones this animation uses: the first mNumActiveTallyEffects of the pool.
            ClonedHybrid<cHybridBrisaEffect>* mActiveTallyEffects[kEffects] = {};
            u32 mNumActiveTallyEffects = 0;
            cVector mStartPosition{0.0f, 0.0f, 0.0f, 0.0f};
            cVector mTargetPosition{0.0f, 0.0f, 0.0f, 0.0f};
            bool mReduceScore = false;
            State* mCurrentState = nullptr;
            StateUpdateInitialVFX mStateUpdateInitialVFX;
            StateUpdateTallying mStateUpdateTallying;
        };

        QuadrelPlayerScore() { ResetAll(); }
        QuadrelPlayerScore(const QuadrelPlayerScore&) = delete;
        QuadrelPlayerScore& operator=(const QuadrelPlayerScore&) = delete;

        void ResetAll();
        // The five clones of every record from "QuadrelEffectScore" (missing: the records show nothing).
        void RegisterAll();
        // One frame of every animation, `step` points a record.
        void Update(u32 step);
        // Added at once, clamped at 0 and shown on the panel.
        void AddToScoreNow(s32 points);
        // Animated; with every record busy the points are credited at once so none is lost.
        void NotifyOfAddToScore(s32 points, bool effects);
        ActiveScore* GetFreeActiveScore();
        void SetScoreNow(u32 score) { mScore = static_cast<s32>(score); }
        void SetScore(u32 score);
        void SetLivesEnabled(bool on);
        void UpdateLivesDisplay() const;
        // Where the effects fly for a panel: (0, 35, ±25) for panels 0 and 1, (0, 0, ±25) for 2 and 3.
        static cVector TargetPosition(s32 ownerId);
        u32 NumActive() const { return mNumActive; }

        s32 mScore = 0;
        // Animations in progress, oldest first: the first mNumActive entries.
        ActiveScore* mActiveScoreQueue[kRecords] = {};
        u32 mNumActive = 0;
        ActiveScore mActiveScorePool[kRecords];
        s32 mOwnerID = 0;
        bool mEnableLives = false;
        s32 mLivesRemaining = 1;

    private:
        void ShowScore() const;
    };

    QuadrelPlayer() = default;
    QuadrelPlayer(const QuadrelPlayer&) = delete;
    QuadrelPlayer& operator=(const QuadrelPlayer&) = delete;

    using QuorvanePlayer::Init;
    void Init(EPlayerType type, s32 controller);
    void DeInit() {}
    void Register() { m_ScoreManager.RegisterAll(); }
    void SimUpdate(const cTime& time);
    void SetTurnId(s32 turn) { m_ScoreManager.mOwnerID = turn; }
    void SetScore(u32 score) { m_ScoreManager.SetScore(score); }
    void SetScoreNow(u32 score) { m_ScoreManager.SetScoreNow(score); }
    // -2 to 2 at once, anything larger animated.
    void AddToScore(s32 points, bool effects);
    // A negative total reads 0.
    u32 GetScore() const { return m_ScoreManager.mScore > 0 ? static_cast<u32>(m_ScoreManager.mScore) : 0u; }
    void SetScoreMultiplier(u32 multiplier) {
        m_ScoreMultiplier = multiplier;
        if (multiplier == 0) {
            m_MultiplierScore = 0;
        }
    }
    bool IsScoring() const { return m_ScoreManager.NumActive() != 0; }

    RTInputState m_RTInputState = eWAITING_FOR_CASCADE;
    EChipColour m_Colour = eChipColour_Blue;
    QuadrelPlayerScore m_ScoreManager;
    u32 m_ScoreIncrement = 1;
    u32 m_ScoreMultiplier = 0;
    u32 m_MultiplierScore = 0;
};
