// The prize wheel on live entities: sectors by angle, the timed spin and the nudges driven to their
// targets at 25 steps a second, free wheeling decaying to a stop, the spin trigger, the loop sound's
// floor while turning, the rim lights and the wheel's pose.
#include <cmath>
#include <optional>

#include "sound_stage.h"

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Games/GameShow/GameShowWhirligo.h"
#include "audio/AudioHelper.h"
#include "hybrid_fixture.h"
#include "hybrids/Quorvane/HybridQuorvaneGamePieces.h"
#include "hybrids/rfw/HybridBrisaEffect.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

using namespace GameShowCommon;

// As an f32 this rounds to slightly above pi, so comparisons at exactly half a turn depend on this
// value. The checks below reuse it instead of mixing in a double.
constexpr f32 kWheelPi = 3.14159265358979f;
f32 Degrees(f32 d) { return d * kWheelPi / 180.0f; }

// Drives one wheel by calling Update directly. The game clock is set once and then left alone, so
// the wheel's timers must count time from the sim rate, 40 ms per Update.
class WheelTest : public HybridTest::HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        m_Random.Initialise();
        // The sim rate is global to the process; it is kept here so that TearDown can put it back
        // for the tests that follow.
        m_SimRate = Morwel::Clocks::Dispatcher::GetSimRate();
        Morwel::Clocks::Dispatcher::SetSimRate(1.0f / 25.0f);
        Morwel::Clocks::m_GameClock[0] = cTime(3000);
        // The list type is spelled out because emplace cannot deduce a type from nested braces.
        mStage.emplace(std::initializer_list<SoundTest::Category>{
            {"gameshow_spot_fx", {{"wheel_spin", 1500}, {"wheel_spin_loop", 0}, {"wheel_nudge", 200}, {"klaxon_ident", 1000}}}});
        gAudioInterface.Reset(AUDIO_SAMPLES);
        gAudioInterface.ClearPlayed();
    }
    void TearDown() override {
        // Teardown runs from the user to what it uses: the wheel first, then the audio interface's
        // emitters, then the sound stage, and the entities last with the base fixture.
        m_Wheel.DeInit();
        gAudioInterface.Reset(nullptr);
        gAudioInterface.ForgetEmittersForTests();
        mStage.reset();
        Morwel::Clocks::Dispatcher::SetSimRate(m_SimRate);
        HybridFixture::TearDown();
    }
    // The wheel stands away from the origin, so a pose or light angle worked out without its
    // position gives a wrong number. MakeLight repeats these coordinates; change both together.
    cHybridQuorvaneGameShowWhirligo* MakeWheel() {
        auto* wheel = HybridTest::MakeLiveEntity<cHybridQuorvaneGameShowWhirligo>("Whirligo", gHybridQuorvaneGameShowWhirligoInfo);
        wheel->mPosition.BuildIdentity();
        wheel->mPosition.SetAxisW(cVector(10.0f, 2.0f, -5.0f));
        return wheel;
    }
    // A rim light at the given wheel angle: the wheel frame's X is the entity's x, its Y the entity's z,
    // and the angle is atan2(d.X, -d.Y).
    cHybridBrisaEffect* MakeLight(u32 index, f32 angle) {
        const std::string name = "Entrance_Rim_Light_" + std::to_string(index);
        auto* light = HybridTest::MakeLiveEntity<cHybridBrisaEffect>(name.c_str(), gHybridBrisaEffectInfo);
        light->mPosition.BuildIdentity();
        // Inverts the angle formula: d.X is 21.8 sin(angle) and -d.Y is 21.8 cos(angle), so atan2
        // gives the angle back and the radius cancels. For 10 degrees the light stands at about x
        // 13.79, z -26.47.
        light->mPosition.SetAxisW(cVector(10.0f + 21.8f * std::sin(angle), 2.0f, -5.0f - 21.8f * std::cos(angle)));
        return light;
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) {
            m_Wheel.Update();
        }
    }
    // A missing or stopped loop reads as 0, so a check for at least 25 also proves that the loop
    // is playing. The emitter is looked up afresh on each call, since it may come and go with the
    // turning.
    f32 LoopVolume() const {
        audio::IEmitter* loop = gAudioInterface.GetEmitterByName("wheel_spin_loop");
        return loop != nullptr && loop->IsPlaying() ? static_cast<f32>(SoundTest::Stage::Volume(loop)) : 0.0f;
    }

    std::optional<SoundTest::Stage> mStage;
    RandomNumberManager m_Random;
    GameShowWhirligo m_Wheel;
    f32 m_SimRate = 0.0f;
};

TEST_F(WheelTest, ASectorCoversSixtyDegreesRoundItsCentreAndABoundaryBelongsToTheHigherOne) {
    MakeWheel();
    m_Wheel.Init();
    // A sector runs from 30 degrees below its centre up to, but not including, 30 above: 29.9 is
    // still in the sector round 0, 30 is in the one round 60. Angles outside one turn count as
    // well: -60 is 300, and 781 is two turns plus 61. The cases at 30, 90 and 330 sit right on a
    // boundary, so reordering the arithmetic in Degrees may tip them over by rounding.
    const struct {
        f32 degrees;
        eMiniGameCategory category;
    } cases[] = {{0.0f, eMGC_Glimsy},   {29.9f, eMGC_Glimsy},  {30.0f, eMGC_Surjo},  {90.0f, eMGC_Quadrel},
                 {180.0f, eMGC_Mystery}, {269.9f, eMGC_Vimbo}, {329.9f, eMGC_Torrel}, {330.0f, eMGC_Glimsy},
                 {-60.0f, eMGC_Torrel}, {720.0f + 61.0f, eMGC_Surjo}};
    for (const auto& c : cases) {
        m_Wheel.mCurAngle = Degrees(c.degrees);
        EXPECT_EQ(m_Wheel.GetMiniGameCategory(), c.category) << c.degrees;
    }
    // 340 degrees apart becomes -20: the difference is brought into the half-open range from -pi
    // up to pi.
    EXPECT_FLOAT_EQ(GameShowWhirligo::AngleDiff(Degrees(350.0f), Degrees(10.0f)), Degrees(-20.0f));
    EXPECT_FLOAT_EQ(GameShowWhirligo::AngleDiff(kWheelPi, 0.0f), -kWheelPi) << "pi itself wraps to -pi";
}

TEST_F(WheelTest, ARightSpinEndsExactlyFiveToSixTurnsOnAfterThreeAndAHalfSeconds) {
    MakeWheel();
    m_Wheel.Init();
    // The seed is set twice so that the draw here and the one inside StartSpinning give the same
    // number. Another critical draw between the second seeding and the spin would break the match.
    m_Random.SetCriticalSeed(77);
    const f32 r = m_Random.FRand();
    m_Random.SetCriticalSeed(77);
    const f32 a = Degrees(100.0f);
    m_Wheel.mCurAngle = a;
    m_Wheel.StartSpinning(GameShowWhirligo::eSD_Right);
    // Five whole turns plus a random part of one: with r at 0.25 the wheel goes 5.25 turns. The
    // target is compared exactly, so the grouping of this sum matters; another order could differ
    // in the last bit.
    const f32 target = a + (10.0f * kWheelPi + 2.0f * kWheelPi * r);
    EXPECT_EQ(m_Wheel.mTargetAngle, target);

    // Busy: another spin or a nudge changes nothing.
    m_Wheel.StartSpinning(GameShowWhirligo::eSD_Left);
    m_Wheel.ApplyNudge(eND_Left);
    EXPECT_EQ(m_Wheel.mTargetAngle, target);

    // Each step covers 2 dt / s of what is left: forwards and short of the target while at least two
    // steps' time is left, then the last steps may overshoot until the time-out sets the target.
    f32 last = a;
    // 3,500 / 40 is 87.5, so the timer still runs after 87 updates (3,480 ms) and ends on the
    // 88th. After step 85, 100 ms are left, more than two steps; after step 86 only 60 ms, where 2
    // * 40 / 60 exceeds 1 and the wheel may pass its target. That is why the order checks end at
    // 85.
    for (int step = 1; step <= 87; ++step) {
        m_Wheel.Update();
        ASSERT_TRUE(m_Wheel.IsSpinTimerRunning()) << step;
        if (step <= 85) {
            EXPECT_GT(m_Wheel.mCurAngle, last) << "turns forwards, step " << step;
            EXPECT_LT(m_Wheel.mCurAngle, target);
        }
        EXPECT_GE(LoopVolume(), 25.0f) << step;
        EXPECT_EQ(m_Wheel.mLightState, GameShowWhirligo::eLS_SpinningWithWheel);
        last = m_Wheel.mCurAngle;
    }
    m_Wheel.Update();
    EXPECT_FALSE(m_Wheel.IsSpinTimerRunning()) << "3,500 ms at 40 a step";
    EXPECT_EQ(m_Wheel.mCurAngle, target);
    // The probe needs no Init, as the category comes from the angle alone. It shows that a target
    // several turns on gives the same sector as that angle brought back into one turn.
    EXPECT_EQ(m_Wheel.GetMiniGameCategory(), [&] {
        GameShowWhirligo probe;
        probe.mCurAngle = GameShowWhirligo::NormaliseAngle(target);
        return probe.GetMiniGameCategory();
    }());
    audio::IEmitter* loop = gAudioInterface.GetEmitterByName("wheel_spin_loop");
    EXPECT_TRUE(loop == nullptr || !loop->IsPlaying()) << "the loop stops with the wheel";
    EXPECT_EQ(m_Wheel.mLightState, GameShowWhirligo::eLS_BouncingBackAndForth);
}

TEST_F(WheelTest, FreeWheelingDecaysToAStopAndTriggersASpinFromThreeRadiansASecond) {
    MakeWheel();
    m_Wheel.Init();
    m_Wheel.mFreeWheelingSpeed = 1.0f;
    int steps = 0;
    // The limit of 100 keeps the test from hanging if the speed never reaches zero. The volume is
    // checked only while the wheel still moves, because the loop may end in the step that stops
    // it.
    while (m_Wheel.mFreeWheelingSpeed != 0.0f && steps < 100) {
        m_Wheel.Update();
        ++steps;
        if (m_Wheel.mFreeWheelingSpeed != 0.0f) {
            EXPECT_GE(LoopVolume(), 25.0f) << "a slow wheel still sounds at a quarter, step " << steps;
        }
    }
    EXPECT_EQ(steps, 45) << "0.95^45 < 0.1 <= 0.95^44";

    // A refused trigger must leave the speed alone, so that the wheel can go on coasting; an
    // accepted one, below, uses it up and sets it to zero.
    m_Wheel.mFreeWheelingSpeed = 2.99f;
    EXPECT_FALSE(m_Wheel.TryToTriggerSpinWithCurrentFreeWheelingSpeed());
    EXPECT_FALSE(m_Wheel.IsSpinTimerRunning());
    EXPECT_EQ(m_Wheel.mFreeWheelingSpeed, 2.99f);

    m_Wheel.mFreeWheelingSpeed = -3.0f;
    const f32 before = m_Wheel.GetAbsoluteWheelAngle();
    EXPECT_TRUE(m_Wheel.TryToTriggerSpinWithCurrentFreeWheelingSpeed());
    EXPECT_TRUE(m_Wheel.IsSpinTimerRunning());
    EXPECT_EQ(m_Wheel.mFreeWheelingSpeed, 0.0f);
    // The random part can be zero, so exactly five turns back is allowed.
    EXPECT_LE(m_Wheel.mTargetAngle, before - 10.0f * kWheelPi) << "a negative speed spins left";

    // While the spin runs a fast wheel still answers true and nothing restarts.
    const f32 target = m_Wheel.mTargetAngle;
    m_Wheel.mFreeWheelingSpeed = 5.0f;
    EXPECT_TRUE(m_Wheel.TryToTriggerSpinWithCurrentFreeWheelingSpeed());
    EXPECT_EQ(m_Wheel.mTargetAngle, target);
    EXPECT_EQ(m_Wheel.mFreeWheelingSpeed, 5.0f);
}

TEST_F(WheelTest, NudgesTurnToTheNeighbouringCentreAtHalfASecondASector) {
    MakeWheel();
    m_Wheel.Init();
    // A nudge left raises the angle and a nudge right lowers it, the opposite of the spin
    // directions. The time is 500 ms per 60 degrees, rounded up to whole steps: 500 / 40 = 12.5
    // gives 13, 333 / 40 = 8.3 gives 9. Targets are not wrapped, hence 360 and -60.
    const struct {
        f32 from;
        eNudgeDirection direction;
        f32 to;
        int steps;  // 40 ms steps until the timer stops
        eMiniGameCategory category;
    } cases[] = {
        {300.0f, eND_Left, 360.0f, 13, eMGC_Glimsy},   // 500 ms
        {0.0f, eND_Right, -60.0f, 13, eMGC_Torrel},    // 500 ms
        {20.0f, eND_Left, 60.0f, 9, eMGC_Surjo},       // 40 degrees: 333 ms
        {100.0f, eND_Right, 60.0f, 9, eMGC_Surjo},     // 40 degrees back
        {200.0f, eND_Left, 240.0f, 9, eMGC_Vimbo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        m_Wheel.StopWheelAtAngle(Degrees(c.from));
        m_Wheel.Update();
        // Cleared after the stop and its update, so that the single sound counted below belongs to
        // the nudge.
        gAudioInterface.ClearPlayed();
        m_Wheel.ApplyNudge(c.direction);
        EXPECT_NEAR(m_Wheel.mTargetAngle, Degrees(c.to), 1e-5f);
        ASSERT_EQ(gAudioInterface.GetPlayedCount(), 1u);
        EXPECT_STREQ(gAudioInterface.GetPlayed(0), "wheel_nudge");
        const f32 target = m_Wheel.mTargetAngle;
        m_Wheel.ApplyNudge(c.direction);
        EXPECT_EQ(m_Wheel.mTargetAngle, target) << "busy";
        // Stopping one step short pins the duration from both sides: still running here, finished
        // after the next update.
        Steps(c.steps - 1);
        EXPECT_TRUE(m_Wheel.IsSpinTimerRunning());
        m_Wheel.Update();
        EXPECT_FALSE(m_Wheel.IsSpinTimerRunning());
        EXPECT_EQ(m_Wheel.mCurAngle, target);
        EXPECT_EQ(m_Wheel.GetMiniGameCategory(), c.category);
    }
    m_Wheel.mFreeWheelingSpeed = 1.0f;
    const f32 target = m_Wheel.mTargetAngle;
    m_Wheel.ApplyNudge(eND_Left);
    EXPECT_EQ(m_Wheel.mTargetAngle, target) << "no nudge while free wheeling";
    EXPECT_FALSE(m_Wheel.IsSpinTimerRunning());
}

TEST_F(WheelTest, RimLightsFollowTheWheelAndStayOffWhenDisabled) {
    MakeWheel();
    cHybridBrisaEffect* near = MakeLight(1, Degrees(10.0f));
    cHybridBrisaEffect* far = MakeLight(2, Degrees(100.0f));
    // atan2 reports 185 degrees as -175, which is why the spread below is 100 - (-175) = 275 and
    // the amplitude 137.5.
    cHybridBrisaEffect* opposite = MakeLight(3, Degrees(185.0f));
    m_Wheel.Init();
    EXPECT_NEAR(m_Wheel.mWheelLightAngle[0], Degrees(10.0f), 1e-4f);
    EXPECT_NEAR(m_Wheel.mWheelLightAngle[1], Degrees(100.0f), 1e-4f);
    EXPECT_NEAR(m_Wheel.mBouncingLightAngularAmplitude, Degrees((100.0f - -175.0f) / 2.0f), 1e-4f)
        << "half the spread of the lights' signed angles";
    EXPECT_EQ(m_Wheel.mLightState, GameShowWhirligo::eLS_BouncingBackAndForth);

    // Spinning with the wheel: two spots, at the wheel's angle and opposite it.
    m_Wheel.mCurAngle = Degrees(0.0f);
    // The state is written directly and only the lights are updated, so the wheel stays at 0 with
    // spots at 0 and 180. The lights at 10 and 185 are 10 and 5 degrees from a spot; the one at
    // 100 is 80 from the nearer.
    m_Wheel.mLightState = GameShowWhirligo::eLS_SpinningWithWheel;
    m_Wheel.UpdateLights();
    EXPECT_EQ(near->mBrisa.mLocatorMatrix.GetAxisW().y, 2.0f) << "lit: at its own place";
    EXPECT_EQ(far->mBrisa.mLocatorMatrix.GetAxisW().y, -100.0f) << "off: moved below the studio";
    EXPECT_EQ(opposite->mBrisa.mLocatorMatrix.GetAxisW().y, 2.0f);
    EXPECT_TRUE(far->mBrisa.mDesiredActive) << "a light's effect is never switched off";

    m_Wheel.mbLightsEnabled = false;
    for (auto state : {GameShowWhirligo::eLS_AllOn, GameShowWhirligo::eLS_BouncingBackAndForth,
                       GameShowWhirligo::eLS_SpinningWithWheel}) {
        m_Wheel.SetLightState(state);
        EXPECT_EQ(m_Wheel.mLightState, GameShowWhirligo::eLS_Off);
    }
    // No UpdateLights has run since this light was lit, so SetLightState itself must move it away.
    EXPECT_EQ(near->mBrisa.mLocatorMatrix.GetAxisW().y, -100.0f);
    m_Wheel.mFreeWheelingSpeed = 4.0f;
    m_Wheel.Update();
    EXPECT_EQ(m_Wheel.mLightState, GameShowWhirligo::eLS_Off);
}

TEST_F(WheelTest, TheWheelIsPosedByItsAngleAndWithoutItKeepsCountingUnseen) {
    cHybridQuorvaneGameShowWhirligo* wheel = MakeWheel();
    m_Wheel.Init();
    m_Wheel.mCurAngle = Degrees(90.0f);
    m_Wheel.Update();
    EXPECT_NEAR(wheel->mPosition.GetAxisX().x, 0.0f, 1e-6f);
    EXPECT_NEAR(wheel->mPosition.GetAxisX().z, 1.0f, 1e-6f);
    EXPECT_EQ(wheel->mPosition.GetAxisW().x, 10.0f) << "turned about its own place";
    // TearDown calls DeInit on this wheel again, so a second call has to be harmless.
    m_Wheel.DeInit();

    GameShowWhirligo lone;
    lone.Init();
    lone.mCurAngle = Degrees(130.0f);
    lone.Update();
    EXPECT_EQ(lone.GetMiniGameCategory(), eMGC_Quadrel);
    lone.StartSpinning(GameShowWhirligo::eSD_Right);
    // The same 88 updates as a timed spin with its entity: 3,500 ms at 40 each, rounded up.
    for (int i = 0; i < 88; ++i) {
        lone.Update();
    }
    EXPECT_FALSE(lone.IsSpinTimerRunning());
    EXPECT_EQ(lone.mCurAngle, lone.mTargetAngle);
    lone.DeInit();
}

}  // namespace
