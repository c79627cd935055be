#pragma once
// The anaesthetic gauge: a needle drifts and is pushed by the remote's tilt; near the middle it earns
// points over time (shown ten at a time), past 45 degrees either way steam escapes, the nose flashes and
// the damage bar fills a hundredth an update. Holding out for 20 seconds succeeds. A missing needle
// entity is left undrawn, the play unchanged. Main thread only.
#include "Games/Surjo/SjStateMachine.h"
#include "Games/Surjo/SurjoMinigame.h"
#include "Maths/cMatrix.h"
#include "game_timer/GameTimer.h"
#include "hybrid_reference/HybridRef.h"

class SurjoMinigameAnaesthetic : public SurjoMinigame {
public:
    // The needle: rotation in radians (0 upright), velocity in radians an update.
    class Dial {
    public:
        static constexpr f32 MAX_VELOCITY = 0.05f;
        static constexpr f32 kMinimumPush = 0.01f;
        static constexpr f32 kEpsilon = 1.1920929e-7f;

        void Register();
        void Update();
        // Adds the push; a push above the epsilon goes on being added until the needle moves at least
        // 0.01 an update (computed at once, not a step at a time); then the velocity is capped.
        void AddVelocity(f32 v);
        bool IsInRedZone() const;
        bool IsInYellowZone() const;
        void SetRotation(f32 r);
        void CheckForNeedleBounce();
        void ApplyGravity();

        HybridRef m_HybridRef;
        f32 m_Rotation = 0.0f;
        f32 m_Velocity = 0.0f;
        static inline bool m_StoredOriginalValues = false;
        static inline cVector m_OriginalPosition{0.0f, 0.0f, 0.0f, 1.0f};
        static inline cMatrix m_OriginalRotation{cVector(1, 0, 0, 0), cVector(0, 1, 0, 0), cVector(0, 0, 1, 0),
                                                 cVector(0, 0, 0, 1)};
    };
    using AnaestheticGameState = SjMethodState<SurjoMinigameAnaesthetic>;

    SurjoMinigameType GetType() const override { return SURJO_MINIGAME_ANAESTHETIC; }
    void Reset() override;
    void Begin(const cTime& now, const Callback1<MinigameResult>& callback) override;
    void Update(const cTime& now) override;
    void End() override;
    void StopRedZoneEffects();
    void HandleInput();
    void UpdateDamage(bool inRed);

    HybridRef m_Steam;
    f32 m_Damage = 0.0f;
    u32 m_RedUpdates = 0;  // the damage is a hundredth of these, without a running sum's drift
    f32 m_Score = 0.0f;  // earned, not yet shown
    GameTimer m_ScoreTimer;
    GameTimer m_TimeLeft;
    Dial m_Dial;
    bool m_InGreenZone = false;
    bool m_InRedZone = false;
    bool m_Reported = false;

    SjStateMachine<SurjoMinigameAnaesthetic> m_StateMachine;
    AnaestheticGameState m_Instructions{&SurjoMinigameAnaesthetic::InstructionsEnter};
    AnaestheticGameState m_StartGameState{&SurjoMinigameAnaesthetic::StartEnter, &SurjoMinigameAnaesthetic::StartUpdate};
    AnaestheticGameState m_GamePlayState{&SurjoMinigameAnaesthetic::PlayEnter, &SurjoMinigameAnaesthetic::PlayUpdate,
                                         &SurjoMinigameAnaesthetic::PlayExit};
    AnaestheticGameState m_EndGameState{&SurjoMinigameAnaesthetic::EndEnter, &SurjoMinigameAnaesthetic::EndUpdate};

private:
    void PopScore(s32 points);
    void PopRemainder();

    void InstructionsEnter();
    void StartEnter();
    void StartUpdate();
    void PlayEnter();
    void PlayUpdate();
    void PlayExit();
    void EndEnter();
    void EndUpdate();
    static void InstructionsContinue(SurjoMinigameAnaesthetic* self) {
        self->m_StateMachine.SetNextState(&self->m_StartGameState);
    }
};
