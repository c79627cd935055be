#pragma once
// The two minigames played on the patient's cavities. Selection: the current player points at the cavity
// of the dealt part and presses A while an X-ray band sweeps the patient; only cavities under the band
// can be picked, a wrong pick fails at once, and the pick times out after 15 s unless the game's end
// condition is not clearing the deck. Snap: every player at once; a part is named and the first right
// press scores a point, until 60 s have passed; its result is always a failure (the scores are the
// outcome). Main thread only.
#include <vector>

#include "Games/Surjo/SjStateMachine.h"
#include "Games/Surjo/SurjoMinigame.h"
#include "game_timer/GameTimer.h"

namespace SurjoCavity {
constexpr f32 kSweepPeriod = 5.0f;
constexpr f32 kSweepStart = 4.65f;
constexpr f32 kBandHalfWidth = 1.0f;
constexpr f32 kPickRadiusSquared = 0.01f;
// The band's place along the patient's length (world z) at a phase of the sweep.
constexpr f32 BandPosition(f32 phase) { return -8.164f + 16.61f * (phase / kSweepPeriod); }
}  // namespace SurjoCavity

class SurjoMinigameCavityTable : public SurjoMinigameTable {
public:
    // The cavity under input i's cursor within the pick radius; kNoCavity when none, or the cursor is
    // not valid.
    u32 CavityUnderCursor(u32 input) const;
    // The cavity's screen point, or the zero vector when it is not in the table.
    cVector CavityPosition(u32 cavity) const;
};

class SurjoMinigameCavitySelect : public SurjoMinigameCavityTable {
public:
    using State = SjMethodState<SurjoMinigameCavitySelect>;

    SurjoMinigameType GetType() const override { return SURJO_MINIGAME_CAVITY_SELECTION; }
    void Reset() override;
    void Begin(const cTime& now, const Callback1<MinigameResult>& callback) override;
    void Update(const cTime& now) override;
    void Abort() override;

    // Advances the X-ray band by the frame's step and shows the cavities under it.
    void Sweep();

    f32 m_GameDuration = 15.0f;
    bool m_Unlimited = false;
    u32 m_CurrentCavity = 0;
    GameTimer m_SoundTimer;
    f32 m_FailStart = 0.0f;

    SjStateMachine<SurjoMinigameCavitySelect> m_StateMachine;
    State m_Start{&SurjoMinigameCavitySelect::StartEnter, &SurjoMinigameCavitySelect::StartUpdate};
    State m_Pick{&SurjoMinigameCavitySelect::PickEnter, &SurjoMinigameCavitySelect::PickUpdate};
    State m_Fail{&SurjoMinigameCavitySelect::FailEnter, &SurjoMinigameCavitySelect::FailUpdate};
    State m_End{&SurjoMinigameCavitySelect::EndEnter, &SurjoMinigameCavitySelect::EndUpdate};

private:
    void StartEnter();
    void StartUpdate();
    void PickEnter();
    void PickUpdate();
    void FailEnter();
    void FailUpdate();
    void EndEnter();
    void EndUpdate();
};

class SurjoMinigameCavitySnap : public SurjoMinigameCavityTable {
public:
    using State = SjMethodState<SurjoMinigameCavitySnap>;

    SurjoMinigameType GetType() const override { return SURJO_MINIGAME_CAVITY_SNAP; }
    void Reset() override;
    void Begin(const cTime& now, const Callback1<MinigameResult>& callback) override;
    void Update(const cTime& now) override;
    void Abort() override;
    static u32 ShuffleRand(u32 n);

    f32 m_GameDuration = 60.0f;
    std::vector<u32> m_SnapList;
    GameTimer m_WaitTimer;

    SjStateMachine<SurjoMinigameCavitySnap> m_StateMachine;
    State m_Start{&SurjoMinigameCavitySnap::StartEnter, &SurjoMinigameCavitySnap::StartUpdate};
    State m_Pick{&SurjoMinigameCavitySnap::PickEnter, &SurjoMinigameCavitySnap::PickUpdate};
    State m_Wait{&SurjoMinigameCavitySnap::WaitEnter, &SurjoMinigameCavitySnap::WaitUpdate};
    State m_End{&SurjoMinigameCavitySnap::EndEnter, &SurjoMinigameCavitySnap::EndUpdate};

private:
    void StartEnter();
    void StartUpdate();
    void PickEnter();
    void PickUpdate();
    void WaitEnter();
    void WaitUpdate();
    void EndEnter();
    void EndUpdate();
    bool TimeIsUp() const { return Seconds(m_StartTime, m_CurrentTime) > m_GameDuration; }
};
