#pragma once
// The heart-monitor rhythm test: a trace sweeps the patient's monitor and now and then a pulse rises on
// it, up (answered with A), down (B) or a flutter (shaken away). Early answers score more, answers in a
// row add a chain bonus, and wrong or stray presses and missed pulses fill the damage bar; surviving 20
// seconds succeeds. A missing monitor entity leaves the trace at the origin, the play unchanged. Main
// thread only.
#include "Games/Surjo/SjStateMachine.h"
#include "Games/Surjo/SurjoMinigame.h"
#include "Maths/cMatrix.h"
#include "hybrid_reference/HybridRef.h"

class SurjoMinigamePulse : public SurjoMinigame {
public:
    static constexpr f32 kMonitorWidth = 6.9f;

    enum PulseType : u32 { PULSE_UP = 0, PULSE_DOWN = 1, PULSE_FLUTTER = 2 };
    enum PulsePhase : u32 { PHASE_WAIT = 0, PHASE_ATTACK = 1, PHASE_SUSTAIN = 2, PHASE_RELEASE = 3, PHASE_TAIL = 4 };
    enum PulseStateResult : u32 {
        PULSE_INSTRUCTIONS_DONE = 0,
        PULSE_START_DONE = 1,
        PULSE_PLAY_DONE = 2,
        PULSE_FAIL_DONE = 3,
        PULSE_END_DONE = 4,
    };

    // One rise of the trace; times in seconds since the play began.
    struct Pulse {
        void Reset() { *this = Pulse(); }
        void Set(f32 start, f32 attack, f32 sustain, f32 release);
        f32 Length() const { return m_AttackLength + m_SustainLength + m_ReleaseLength; }
        bool IsInPulse(f32 t) const { return m_Valid && t > m_StartTime && t <= m_StartTime + Length(); }
        f32 GetPulsePosition(f32 t) const;
        PulsePhase GetPhase(f32 t) const;
        f32 GetPhasePosition(f32 t) const;

        bool m_Valid = false;
        f32 m_StartTime = 0.0f;
        f32 m_AttackLength = 0.0f;
        f32 m_SustainLength = 0.0f;
        f32 m_ReleaseLength = 0.0f;
    };
    using PulseState = SjMethodState<SurjoMinigamePulse>;

    SurjoMinigameType GetType() const override { return SURJO_MINIGAME_PULSE; }
    void Reset() override;
    void Begin(const cTime& now, const Callback1<MinigameResult>& callback) override;
    void Update(const cTime& now) override;
    void End() override;

    void StateCompleted(PulseStateResult result);
    void UpdateTrail();
    void UpdatePulse();
    void GenerateNextPulse();
    void UpdateMatching();
    void ApplyMissPenalty();
    void ShowGesture();
    void HideGesture();
    f32 GetChainBonus() const { return 5.0f * static_cast<f32>(m_ChainBonusCount); }
    void AdvanceChainBonus() { ++m_ChainBonusCount; }
    void GiveScore(f32 points);
    void StartFlutterSound();
    void StopFlutterSound();
    // Seconds since the play began (or since Begin, before it).
    f32 PlayTime() const { return Seconds(m_StartTime, m_CurrentTime); }
    // The monitor's point at trace position x (0 to 6.9) and height h.
    cVector MonitorPoint(f32 x, f32 h) const;

    bool m_bInitialised = false;
    HybridRef m_MonitorRegion;
    HybridRef m_MonitorTrail;
    cMatrix m_MonitorPosition = cMatrix(cVector(1, 0, 0, 0), cVector(0, 1, 0, 0), cVector(0, 0, 1, 0), cVector(0, 0, 0, 1));
    f32 m_MinDelay = 0.0f;
    f32 m_MaxDelay = 0.0f;
    f32 m_PulseLengthStart = 0.0f;
    f32 m_PulseLengthEnd = 0.0f;
    f32 m_FlutterChance = 0.0f;
    f32 m_FlutterLengthStart = 0.0f;
    f32 m_FlutterLengthEnd = 0.0f;
    f32 m_FlutterValue = 0.0f;
    f32 m_GameDuration = 0.0f;
    f32 m_TrailTime = 0.0f;  // play time at the previous trail update
    f32 m_SweepRate = 0.0f;
    f32 m_SweepHeight = 0.0f;
    Pulse m_Pulse;
    PulseType m_PulseType = PULSE_UP;
    bool m_PulsePending = false;
    bool m_PulseMissed = false;
    PulsePhase m_LastPhase = PHASE_WAIT;
    bool m_IgnorePress = false;
    bool m_GestureVisible = false;
    f32 m_Damage = 0.0f;
    f32 m_FlutterRemaining = 0.0f;
    s32 m_ChainBonusCount = 0;
    f32 m_FailStart = 0.0f;

    SjStateMachine<SurjoMinigamePulse> m_StateMachine;
    PulseState m_Instructions{&SurjoMinigamePulse::InstructionsEnter};
    PulseState m_Start{&SurjoMinigamePulse::StartEnter, &SurjoMinigamePulse::StartUpdate};
    PulseState m_Play{&SurjoMinigamePulse::PlayEnter, &SurjoMinigamePulse::PlayUpdate};
    PulseState m_Fail{&SurjoMinigamePulse::FailEnter, &SurjoMinigamePulse::FailUpdate};
    PulseState m_End{&SurjoMinigamePulse::EndEnter, &SurjoMinigamePulse::EndUpdate, &SurjoMinigamePulse::StopFlutterSound};

private:
    // The answer's points: full within `grace` seconds of the start, down to 5 at the end.
    f32 AnswerPoints(f32 t, f32 grace) const;
    void ScoreAnswer(f32 points);
    void SetTrailOn(bool on);

    void InstructionsEnter();
    void StartEnter();
    void StartUpdate();
    void PlayEnter();
    void PlayUpdate();
    void FailEnter();
    void FailUpdate();
    void EndEnter();
    void EndUpdate();
    static void InstructionsContinue(SurjoMinigamePulse* self) { self->StateCompleted(PULSE_INSTRUCTIONS_DONE); }
};
