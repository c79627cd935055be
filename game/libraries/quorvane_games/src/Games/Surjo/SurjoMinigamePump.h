#pragma once
// The ventilator race: shaking the remote pumps air against a resistance that grows toward the top, a
// column of ten bubbles on the pump follows the level, and each of five marks held for a tenth of a
// second scores, with a bonus for reaching it quickly. The fifth mark within 20 seconds succeeds. A
// pump without its "joint2" bone places the bubbles by the identity, the play unchanged. Main thread
// only.
#include "ClonedHybrid.h"
#include "Games/Surjo/SjStateMachine.h"
#include "Games/Surjo/SurjoMinigame.h"
#include "game_timer/GameTimer.h"
#include "hybrids/rfw/HybridBrisaEffect.h"

class SurjoMinigamePump : public SurjoMinigame {
public:
    static constexpr u32 kBubbles = 10;
    static constexpr u32 kMarks = 5;
    static const f32 LevelOffsets[kMarks];
    static const s32 LevelScores[kMarks];
    static const f32 LevelTimes[kMarks + 1];
    static const f32 LevelBonuses[kMarks];
    static const char* const LevelSounds[kMarks];
    static const char* const LevelVFX[kMarks];

    enum PumpStateResult : u32 {
        PUMP_INSTRUCTIONS_DONE = 0,
        PUMP_START_DONE = 1,
        PUMP_PLAY_DONE = 2,
        PUMP_FAIL_DONE = 3,
        PUMP_END_DONE = 4,
    };
    using PumpState = SjMethodState<SurjoMinigamePump>;

    SurjoMinigameType GetType() const override { return SURJO_MINIGAME_PUMP; }
    void Reset() override;
    void Begin(const cTime& now, const Callback1<MinigameResult>& callback) override;
    void Update(const cTime& now) override;
    void End() override;

    void StateCompleted(PumpStateResult result);
    void UpdateMechanism();
    void InitBubbles();
    void DeInitBubbles();
    void HideBubbles();
    void UpdateBubbles();
    // The entry of LevelVFX bubble i shows.
    static u32 BubbleColour(u32 bubble);
    // Whether bubble i is lit at the column level.
    static bool BubbleLit(u32 bubble, f32 level);
    // Mark k's time bonus reached at t seconds into the play.
    static s32 TimeBonus(u32 mark, f32 t);

    bool m_bInitialised = false;
    ClonedHybrid<cHybridBrisaEffect> m_BubbleStack[kBubbles];
    f32 m_GameDuration = 0.0f;
    f32 m_PumpStackOffset = 0.0f;
    f32 m_PumpPressure = 0.0f;
    u32 m_Level = 0;
    GameTimer m_TargetTimer;
    f32 m_FailStart = 0.0f;

    SjStateMachine<SurjoMinigamePump> m_StateMachine;
    PumpState m_Instructions{&SurjoMinigamePump::InstructionsEnter};
    PumpState m_Start{&SurjoMinigamePump::StartEnter, &SurjoMinigamePump::StartUpdate};
    PumpState m_Play{&SurjoMinigamePump::PlayEnter, &SurjoMinigamePump::PlayUpdate};
    PumpState m_Fail{&SurjoMinigamePump::FailEnter, &SurjoMinigamePump::FailUpdate};
    PumpState m_End{&SurjoMinigamePump::EndEnter, &SurjoMinigamePump::EndUpdate};

    // Seconds since the play began.
    f32 PlayTime() const { return Seconds(m_StartTime, m_CurrentTime); }

private:
    // The pump's "joint2" placement, or the identity.
    cMatrix BoneMatrix() const;
    void Message(s32 points, const cVector& position);

    void InstructionsEnter();
    void StartEnter();
    void StartUpdate();
    void PlayEnter();
    void PlayUpdate();
    void FailEnter();
    void FailUpdate();
    void EndEnter();
    void EndUpdate();
    static void InstructionsContinue(SurjoMinigamePump* self) { self->StateCompleted(PUMP_INSTRUCTIONS_DONE); }
};
