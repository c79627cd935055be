// The pulse minigame: answers scored by how early they come and how many came in a row, penalties for
// wrong, doubled and stray presses (the first stray press after a miss forgiven), pulse lengths over
// the game, the wrap of the sweep, the flutter's drain and the end by survival or by the tenth penalty.
#include <cmath>

#include "Games/Surjo/SurjoMinigamePulse.h"
#include "surjo_minigame_fixture.h"

namespace {

class SurjoPulseTest : public SurjoMinigameFixture {
protected:
    void SetUp() override {
        SurjoMinigameFixture::SetUp();
        Prepare(pulse);
    }
    void TearDown() override {
        pulse.End();
        SurjoMinigameFixture::TearDown();
    }
    // Into the play, with no pulse for a long while unless the test sets one.
    void ToPlay(bool quiet) {
        Begin(pulse);
        StepUntil(pulse, [this] { return pulse.m_StateMachine.GetCurrentState() == &pulse.m_Play; });
        ASSERT_EQ(pulse.m_StateMachine.GetCurrentState(), &pulse.m_Play);
        if (quiet) {
            pulse.m_MinDelay = pulse.m_MaxDelay = 100.0f;
        }
        Awards();
    }
    // An up or down pulse of the game's first length (1 s) starting `in` seconds from now.
    void SetPulse(SurjoMinigamePulse::PulseType type, f32 in) {
        pulse.m_Pulse.Set(pulse.PlayTime() + in, 0.3f, 0.175f, 0.525f);
        pulse.m_PulseType = type;
        pulse.m_PulsePending = true;
        pulse.m_LastPhase = SurjoMinigamePulse::PHASE_WAIT;
    }
    void StepInto() {
        StepUntil(pulse, [this] { return pulse.m_Pulse.IsInPulse(pulse.PlayTime()); });
    }
    void Tap(bool a, bool b) {
        Press(a, b);
        Step(pulse);
        Press(false, false);
    }

    SurjoMinigamePulse pulse;
};

TEST_F(SurjoPulseTest, EarlyAnswersScore20TheLastMoment5AndAnswersInARowAddFiveEach) {
    ToPlay(true);
    Step(pulse);
    SetPulse(SurjoMinigamePulse::PULSE_UP, 0.1f);
    StepInto();
    Tap(true, false);
    SetPulse(SurjoMinigamePulse::PULSE_DOWN, 0.1f);
    StepInto();
    Tap(false, true);
    SetPulse(SurjoMinigamePulse::PULSE_UP, 0.1f);
    StepInto();
    Tap(true, false);
    EXPECT_EQ(Awards(), (std::vector<s32>{20, 25, 30}));
    EXPECT_EQ(Played("difib_correct"), 3u);
    EXPECT_EQ(pulse.m_Damage, 0.0f);
    // Answered in the last step of a pulse: 5 plus the fourth answer's 15.
    SetPulse(SurjoMinigamePulse::PULSE_DOWN, 0.1f);
    const f32 end = pulse.m_Pulse.m_StartTime + pulse.m_Pulse.Length();
    StepUntil(pulse, [&] { return pulse.PlayTime() + 0.08f > end; });
    Tap(false, true);
    EXPECT_EQ(Awards(), std::vector<s32>{5 + 15});
}

TEST_F(SurjoPulseTest, WrongDoubledAndStrayPressesCostATenthAndOnlyAMissedPulseIsForgivenOnce) {
    ToPlay(true);
    Step(pulse);
    // Both buttons: a penalty, the pulse still pending and answerable.
    SetPulse(SurjoMinigamePulse::PULSE_UP, 0.1f);
    StepInto();
    Tap(true, true);
    EXPECT_NEAR(pulse.m_Damage, 0.1f, 1e-6f);
    EXPECT_TRUE(pulse.m_PulsePending);
    Tap(true, false);
    EXPECT_EQ(Awards().size(), 1u);
    // A wrong button: a penalty, and the pulse can no longer be answered nor be missed.
    SetPulse(SurjoMinigamePulse::PULSE_DOWN, 0.1f);
    StepInto();
    Tap(true, false);
    EXPECT_NEAR(pulse.m_Damage, 0.2f, 1e-6f);
    Tap(false, true);
    EXPECT_NEAR(pulse.m_Damage, 0.3f, 1e-6f) << "the right button after a wrong one is a stray press";
    Step(pulse, 40);
    EXPECT_NEAR(pulse.m_Damage, 0.3f, 1e-6f) << "not missed when it ends";
    EXPECT_TRUE(Awards().empty());
    // A missed pulse: a penalty at the next update, then one stray press forgiven, not two.
    SetPulse(SurjoMinigamePulse::PULSE_UP, 0.1f);
    Step(pulse, 40);
    EXPECT_NEAR(pulse.m_Damage, 0.4f, 1e-6f);
    Tap(true, false);
    EXPECT_NEAR(pulse.m_Damage, 0.4f, 1e-6f);
    Tap(true, false);
    EXPECT_NEAR(pulse.m_Damage, 0.5f, 1e-6f);
}

TEST_F(SurjoPulseTest, PulsesAndFluttersShortenOverTheGameAndNeverCrossTheWrap) {
    ToPlay(true);
    struct Case {
        f32 t;
        f32 flutterChance;
        f32 length;
    } cases[] = {{0.0f, 0.0f, 1.0f}, {10.0f, 0.0f, 0.8f}, {20.0f, 0.0f, 0.6f}, {30.0f, 0.0f, 0.6f},
                 {0.0f, 1.0f, 2.0f}, {10.0f, 1.0f, 1.7f}, {20.0f, 1.0f, 1.4f}};
    pulse.m_MinDelay = pulse.m_MaxDelay = 0.0f;
    for (const Case& c : cases) {
        pulse.m_StartTime = pulse.m_CurrentTime - cTime::FromMilliseconds(static_cast<s32>(c.t * 1000.0f));
        pulse.m_FlutterChance = c.flutterChance;
        pulse.GenerateNextPulse();
        EXPECT_NEAR(pulse.m_Pulse.Length(), c.length, 1e-4f) << c.t << " " << c.flutterChance;
        EXPECT_EQ(pulse.m_PulseType == SurjoMinigamePulse::PULSE_FLUTTER, c.flutterChance > 0.5f);
    }
    // At 8.8 s the trace is 0.3 s from the wrap at 9.2 s: a 0.83 s pulse starts at 9.3 s.
    pulse.m_FlutterChance = 0.0f;
    pulse.m_MinDelay = pulse.m_MaxDelay = 0.3f;
    pulse.m_StartTime = pulse.m_CurrentTime - cTime::FromMilliseconds(8500);
    pulse.GenerateNextPulse();
    EXPECT_NEAR(pulse.m_Pulse.Length(), 0.83f, 1e-4f);
    EXPECT_NEAR(pulse.m_Pulse.m_StartTime, 9.3f, 1e-3f);
}

TEST_F(SurjoPulseTest, AFlutterDrainsByTheTimeSinceThePlayBeganTimesTheShake) {
    ToPlay(true);
    Step(pulse, 49);  // about 2 s into the play
    pulse.m_Pulse.Set(pulse.PlayTime() - 0.01f, 0.2f, 1.6f, 0.2f);
    pulse.m_PulseType = SurjoMinigamePulse::PULSE_FLUTTER;
    pulse.m_PulsePending = true;
    pulse.m_FlutterRemaining = 10.0f;
    input.m_Magnitude = 5.0f;  // one over the threshold
    Step(pulse);
    EXPECT_NEAR(pulse.m_FlutterRemaining, 10.0f - 1.0f * pulse.PlayTime(), 1e-4f);
    EXPECT_NEAR(pulse.m_FlutterRemaining, 8.0f, 0.05f);
    input.m_Magnitude = 4.0f;  // no excess, no drain
    Step(pulse);
    EXPECT_NEAR(pulse.m_FlutterRemaining, 8.0f, 0.05f);
    input.m_Magnitude = 100.0f;  // capped at 30: 60 more, cleared inside its grace
    Step(pulse);
    EXPECT_EQ(Awards(), std::vector<s32>{20});
    EXPECT_FALSE(pulse.m_PulsePending);
    // A button in a flutter answers nothing.
    pulse.m_Pulse.Set(pulse.PlayTime() - 0.01f, 0.2f, 1.6f, 0.2f);
    pulse.m_PulsePending = true;
    input.m_Magnitude = 0.0f;
    Tap(true, false);
    EXPECT_NEAR(pulse.m_Damage, 0.1f, 1e-6f);
    EXPECT_TRUE(pulse.m_PulsePending);
}

TEST_F(SurjoPulseTest, TheTenthPenaltyFailsAndSurvivingScores50Once) {
    ToPlay(true);
    Step(pulse);
    for (int i = 0; i < 9; ++i) {
        Tap(true, false);
    }
    EXPECT_EQ(pulse.m_StateMachine.GetCurrentState(), &pulse.m_Play);
    Tap(true, false);
    EXPECT_EQ(pulse.m_StateMachine.GetCurrentState(), &pulse.m_Fail);
    StepUntil(pulse, [] { return false; });
    EXPECT_EQ(results, std::vector<MinigameResult>{MINIGAME_FAILED});
    EXPECT_TRUE(Awards().empty());

    pulse.End();
    results.clear();
    Prepare(pulse);
    ToPlay(true);
    StepUntil(pulse, [] { return false; });
    EXPECT_EQ(results, std::vector<MinigameResult>{MINIGAME_SUCCEEDED});
    EXPECT_EQ(Awards(), std::vector<s32>{50});
}

}  // namespace
