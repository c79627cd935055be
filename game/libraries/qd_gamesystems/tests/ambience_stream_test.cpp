// The ambience manager's five stream emitters over running audio services: who gets an emitter, the two
// stream slots, sine fades, cross-fades that wait for the incoming stream's first play time, and the
// start time-out. The wrapped streamed emitters are stand-ins whose start and play time the test sets.
#include <gtest/gtest.h>

#include "Common/PlatformTraceCapture.h"
#include "audio/AmbienceManager.h"
#include "stream_fixture.h"

namespace {

using audio::StreamEmitter;
using audio::helper::MakeHash;
using StreamTest::FakeStream;

class AmbienceStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        mAmbience.Init();
        mServices.Wrap(mAmbience);
    }
    void TearDown() override { mAmbience.DeInit(); }
    // The argument is the clock reading, not the length of the step: Step(1000) followed by
    // Step(1400) moves time on by 400 ms. Readings go up within a test.
    void Step(u32 ms) { mAmbience.SimUpdate(cTime::FromMilliseconds(static_cast<s32>(ms))); }
    // The category defaults to the one the services are built with. The position is fixed, so a
    // test can recognise it later by its z of 3.
    StreamEmitter* Play(const char* event, AudioPriority::EAudioPriority prio, const char* cat = "amb") {
        return mAmbience.Play(MakeHash(cat), MakeHash(event), prio, false, cVector(1.0f, 2.0f, 3.0f));
    }
    StreamEmitter& Emitter(u32 i) { return mAmbience.mEmitters[i]; }
    FakeStream& Fake(u32 i) { return mServices.Fake(i); }

    // Declared before the manager, so it is destroyed after it and outlives the emitters it wraps.
    StreamTest::Services mServices{"amb"};
    AmbienceManager mAmbience;
};

TEST(StreamFades, AmountsFollowTheSineOfTheTimeThrough) {
    // 100 sin(x pi/2), truncated: sin(pi/8) = 0.3827, sin(pi/4) = 0.7071, sin(3pi/8) = 0.9239.
    const struct {
        bool in;
        u32 startVol, now;  // a fade from 1000 to 2000 ms
        u32 amount;
    } rows[] = {
        {true, 0, 1000, 0},   {true, 0, 1250, 38},  {true, 0, 1500, 70},    {true, 0, 2000, 100},
        {true, 0, 2600, 100}, {true, 0, 900, 0},     // before the start and past the end: clamped
        {true, 100, 1500, 0},                         // only a start below 100 climbs
        {false, 100, 1000, 100}, {false, 100, 1250, 92}, {false, 100, 1500, 70}, {false, 100, 2000, 0},
        {false, 99, 1000, 0},                         // whole hundreds: 99 counts as 0, silent at once
        {false, 250, 1500, 100},                      // 2.5 x 0.5, clamped to 1
    };
    for (const auto& r : rows) {
        // The fade-in takes the sine of the time gone, the fade-out that of the time left. At 1250
        // a quarter has gone: in gives sin(pi/8), 38, and out gives sin(3pi/8), 92.
        const u32 amount = r.in ? StreamEmitter::FadeInAmount(r.startVol, 1000, 2000, r.now)
                                : StreamEmitter::FadeOutAmount(r.startVol, 1000, 2000, r.now);
        EXPECT_EQ(amount, r.amount) << (r.in ? "in" : "out") << " from " << r.startVol << " at " << r.now;
    }
    // Start and end are equal here, so a time-through fraction would be 0 / 0; the full amount is
    // the required answer.
    EXPECT_EQ(StreamEmitter::FadeInAmount(0, 1000, 1000, 1000), 100u) << "a fade of no length is over";
}

TEST_F(AmbienceStreamTest, RequestsAreRefusedWithoutTheirCategoryOrWhileSwitchedOff) {
    EXPECT_EQ(Play("wind", AudioPriority::HIGH, "not-loaded"), nullptr);
    mAmbience.mDisabledAmbienceTriggers = true;
    EXPECT_EQ(Play("wind", AudioPriority::HIGH), nullptr) << "high-priority triggers switched off";
    EXPECT_NE(Play("wind", AudioPriority::MEDIUM), nullptr) << "the rest still play";
    mAmbience.mDisabledAmbienceTriggers = false;
    mAmbience.Disable();
    EXPECT_EQ(Play("rain", AudioPriority::HIGH), nullptr);
    mAmbience.Enable();
    audio::helper::SetRootPresent(false);
    EXPECT_EQ(Play("rain", AudioPriority::HIGH), nullptr) << "no audio root";
    // The root switch is set through a free function and not through the fixture, so it is put
    // back before the test ends.
    audio::helper::SetRootPresent(true);
    // The unknown category, the switched-off trigger, the disabled manager and the missing root
    // make four; the medium request that was accepted does not count.
    EXPECT_EQ(mAmbience.mRefused, 4u);
}

TEST_F(AmbienceStreamTest, TheLastIdleEmitterIsKeptForHighPriority) {
    const char* events[] = {"a", "b", "c", "d"};
    // No Step follows, so these four only wait in the queue, and that is enough to make their
    // emitters busy.
    for (const char* event : events) ASSERT_NE(Play(event, AudioPriority::LOW), nullptr) << event;
    EXPECT_EQ(Play("e", AudioPriority::MEDIUM), nullptr) << "four busy: the fifth is not for medium";
    StreamEmitter* high = Play("e", AudioPriority::HIGH);
    EXPECT_EQ(high, &Emitter(4));
    EXPECT_EQ(mAmbience.mCurrentAmbEmitterId, 4);
    EXPECT_EQ(Play("f", AudioPriority::HIGH), nullptr) << "none idle at all";
    EXPECT_EQ(Play("a", AudioPriority::LOW), nullptr) << "a request below high is refused before its emitter is sought";
}

TEST_F(AmbienceStreamTest, AStreamQueuesThenFadesInOnceItReportsATime) {
    StreamEmitter* wind = Play("wind", AudioPriority::LOW);
    ASSERT_EQ(wind, &Emitter(0));
    EXPECT_EQ(wind->mState, StreamEmitter::eState_Queued);
    EXPECT_TRUE(wind->IsPlaying()) << "waiting counts as playing";
    EXPECT_EQ(Fake(0).mPlays, 0u);
    // A play time of -1 means nothing is heard yet. It is set before the Step that starts the
    // stream, so the emitter has to stay cued.
    Fake(0).mTimeMs = -1;
    Step(1000);
    EXPECT_EQ(wind->mState, StreamEmitter::eState_Cued);
    EXPECT_EQ(Fake(0).mEvent, MakeHash("wind"));
    EXPECT_EQ(mAmbience.FindActiveStreamIndex(wind), 0);
    EXPECT_FLOAT_EQ(Fake(0).GetPos().mz, 3.0f) << "placed where asked";
    Step(1400);
    EXPECT_EQ(wind->mState, StreamEmitter::eState_Cued) << "no play time yet";
    Fake(0).mTimeMs = 0;
    Step(2000);  // heard: a fade-in of 1000 ms from here
    // The fade runs from 2000 to 3000: 2500 is halfway, 100 sin(pi/4) = 70 truncated, and 3000 is
    // its end.
    const struct {
        u32 ms, volume;
        StreamEmitter::EEmitterState state;
    } steps[] = {{2500, 70, StreamEmitter::eState_FadingIn}, {3000, 100, StreamEmitter::eState_Playing}};
    for (const auto& s : steps) {
        Step(s.ms);
        EXPECT_EQ(Fake(0).mVolume, s.volume) << s.ms;
        EXPECT_EQ(wind->mState, s.state) << s.ms;
    }
    Fake(0).mbPlaying = false;  // the stream ended
    Step(3100);
    EXPECT_EQ(wind->mState, StreamEmitter::eState_Idle);
    EXPECT_EQ(mAmbience.FindActiveStreamIndex(wind), -1) << "its slot is free";
}

TEST_F(AmbienceStreamTest, ASecondHighStreamWaitsForTheNewOneThenCrossFades) {
    StreamEmitter* first = Play("lift", AudioPriority::HIGH);
    // Three steps bring a stream to full volume: the first starts it, the second finds its play
    // time and begins the 1000 ms fade-in, and the third, at 1100, ends that fade.
    Step(0);
    Step(100);
    Step(1100);
    ASSERT_EQ(first->mState, StreamEmitter::eState_Playing);
    StreamEmitter* second = Play("room", AudioPriority::HIGH);
    ASSERT_EQ(second, &Emitter(1));
    EXPECT_EQ(first->mPendingFadeInEmitterId, 1);
    EXPECT_EQ(first->mState, StreamEmitter::eState_PreFadingOut);
    Fake(1).mTimeMs = -1;
    for (u32 ms = 1200; ms <= 1800; ms += 200) {
        Step(ms);
        EXPECT_EQ(Fake(0).mVolume, 100u) << "the old stream holds until the new one is heard, " << ms;
        EXPECT_EQ(first->mState, StreamEmitter::eState_PreFadingOut) << ms;
    }
    EXPECT_EQ(mAmbience.FindActiveStreamIndex(second), 1);
    Fake(1).mTimeMs = 0;
    // The new stream is heard in this step and releases the old one, whose fade-out begins only
    // with the next step.
    Step(2000);
    EXPECT_EQ(first->mPendingFadeInEmitterId, -1);
    Step(2100);  // the old stream's 2000 ms fade-out starts here
    EXPECT_EQ(first->mState, StreamEmitter::eState_FadingOut);
    // Halfway through the fade-out from 2100 to 4100, so 70 again; at 4100 it reaches 0 and the
    // stream is stopped.
    Step(3100);
    EXPECT_EQ(Fake(0).mVolume, 70u);
    Step(4100);
    EXPECT_EQ(Fake(0).mVolume, 0u);
    EXPECT_FALSE(Fake(0).mbPlaying);
    EXPECT_EQ(first->mState, StreamEmitter::eState_Idle);
    EXPECT_EQ(mAmbience.mCurrentAmbEmitterId, 1);
}

TEST_F(AmbienceStreamTest, TwoStreamsAtOnceAndTheQueueStartsHighestPriorityFirst) {
    StreamEmitter* a = Play("a", AudioPriority::LOW);
    StreamEmitter* b = Play("b", AudioPriority::LOW);
    StreamEmitter* c = Play("c", AudioPriority::MEDIUM);
    Step(0);
    // Slots are given in order of starting: c is the third emitter but holds slot 0, because it
    // started first.
    EXPECT_EQ(mAmbience.FindActiveStreamIndex(c), 0) << "the higher priority first";
    Step(10);
    EXPECT_EQ(mAmbience.FindActiveStreamIndex(a), 1) << "then the first of equals";
    // Over a second of further steps, long enough for both fade-ins to finish, to show that b is
    // held back by the slots and not by timing.
    for (u32 ms = 20; ms <= 1100; ms += 100) Step(ms);
    EXPECT_EQ(b->mState, StreamEmitter::eState_Queued) << "only two streams at once";
    EXPECT_EQ(Fake(1).mPlays, 0u);
    EXPECT_EQ(mAmbience.mMostActiveStreams, 2u);
    Fake(0).mbPlaying = false;  // a ends
    // Within these two steps a goes idle, giving up slot 1, and b starts in it.
    Step(1200);
    Step(1210);
    EXPECT_EQ(a->mState, StreamEmitter::eState_Idle);
    EXPECT_EQ(b->mState, StreamEmitter::eState_Cued) << "the freed slot goes to the waiting stream";
    EXPECT_EQ(mAmbience.FindActiveStreamIndex(b), 1);
}

// With the disc-streaming log on, a stream's start and its time-out each give one line: the time, the
// wait since it was cued, the category and event by name, the chapter and the zone (none here).
TEST_F(AmbienceStreamTest, TheDiscStreamingLogTellsOfStartsAndTimeOuts) {
    // The global audio object borrows the fixture's services for this test. The pointer is cleared
    // again below, before the fixture is destroyed.
    gAudioMain->SetServices(&mServices.mServices);
    mServices.mServices.SetHashDebug(true);
    // The table is made before the test's names are hashed, because the expected lines give the
    // category and event as text.
    mServices.mServices.CreateHashTable();
    MakeHash("amb");
    gAudioMain->SetLogDiscStreaming(true);
    Morwel::PlatformTraceCapture trace;
    Fake(0).mTimeMs = -1;
    Play("wind", AudioPriority::LOW);
    Step(1000);
    Step(1400);
    Fake(0).mTimeMs = 0;
    Step(2000);
    Fake(1).mbStarts = false;
    Play("gust", AudioPriority::LOW);
    Step(2100);
    // Cued at 2100, the stream has waited exactly 5000 ms here, which is still allowed; one
    // millisecond later it times out, hence 7101 and 5001 in the line.
    Step(7100);
    Step(7101);
    gAudioMain->SetLogDiscStreaming(false);
    gAudioMain->SetServices(nullptr);
    std::vector<std::string> lines;
    for (const std::string& line : trace.Lines()) {
        // Other trace output may be captured too, so only lines that begin with this prefix are
        // compared.
        if (line.rfind("DebugAudioDiscStreaming: ", 0) == 0) lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "DebugAudioDiscStreaming: StreamEmitter::Update - stream started,2000%,1000,amb,wind,,\n",
                         "DebugAudioDiscStreaming: StreamEmitter::Update - stream timed out,7101%,5001,amb,gust,,\n"}));
}

TEST_F(AmbienceStreamTest, AStreamThatNeverStartsIsRetriedForFiveSeconds) {
    Fake(0).mbStarts = false;
    StreamEmitter* s = Play("gust", AudioPriority::LOW);
    Step(0);
    EXPECT_EQ(s->mState, StreamEmitter::eState_Cued);
    EXPECT_EQ(mAmbience.FindActiveStreamIndex(s), -1) << "no slot for a stream that did not play";
    for (u32 ms = 1000; ms <= 5000; ms += 1000) Step(ms);
    // One play at 0 and one at each step from 1000 to 5000 make six. The step at exactly 5000
    // still retries; the one at 5001 gives up without a seventh.
    EXPECT_EQ(Fake(0).mPlays, 6u) << "the first play and a restart at each step";
    EXPECT_EQ(s->mState, StreamEmitter::eState_Cued);
    Step(5001);
    EXPECT_EQ(s->mState, StreamEmitter::eState_Idle) << "more than 5000 ms: given up";
    EXPECT_EQ(Fake(0).mPlays, 6u);
}

TEST_F(AmbienceStreamTest, StopFadesOutAndPlayAgainTurnsTheFadeBack) {
    StreamEmitter* s = Play("hum", AudioPriority::LOW);
    Step(0);
    Step(100);
    Step(1100);
    ASSERT_EQ(s->mState, StreamEmitter::eState_Playing);
    s->Stop();  // over its 2000 ms
    Step(1200);  // fading from here to 3200
    // 500 of the 2000 ms have gone, leaving three quarters: 100 sin(3pi/8) = 92.
    Step(1700);
    EXPECT_EQ(Fake(0).mVolume, 92u);
    // The same sound asked for again: faded back in over the manager's 2000 ms, ending as far past
    // now as the fade-out had run (2 x 1700 - 3200 + 2000 = 2200).
    EXPECT_EQ(Play("hum", AudioPriority::LOW), s);
    EXPECT_EQ(s->mState, StreamEmitter::eState_FadingIn);
    EXPECT_EQ(s->mEndTime, 2200u);
    EXPECT_EQ(s->mStartVol, 92u);
    // The fade back in runs from 1700 to 2200, so 1950 is halfway and gives 70.
    Step(1950);
    EXPECT_EQ(Fake(0).mVolume, 70u) << "a start below 100 climbs the curve from silence";

    StreamEmitter* t = Play("buzz", AudioPriority::LOW);
    Step(2000);
    Step(2010);
    // Heard at 2010, so this is halfway through a fade-in that would end at 3010.
    Step(2510);
    ASSERT_EQ(t->mState, StreamEmitter::eState_FadingIn);
    ASSERT_GT(Fake(1).mVolume, 0u);
    t->Stop();
    Step(2520);
    Step(2530);
    // The volume was below 100 when stopped, which counts as no whole hundreds, so the fade-out
    // amount is 0 from its start and the 2000 ms are not waited out.
    EXPECT_EQ(Fake(1).mVolume, 0u) << "a stream stopped while fading in is silent at the next update";
    EXPECT_EQ(t->mState, StreamEmitter::eState_Idle);
}

TEST_F(AmbienceStreamTest, PausingReachesOnlyTheActiveStreams) {
    Play("a", AudioPriority::LOW);
    Play("b", AudioPriority::LOW);
    Play("c", AudioPriority::LOW);
    // Two steps let a and b take the two slots, which leaves c queued.
    Step(0);
    Step(10);
    mAmbience.Pause(true);
    EXPECT_TRUE(Fake(0).mbPaused && Fake(1).mbPaused);
    EXPECT_FALSE(Fake(2).mbPaused) << "the queued stream is not touched";
    mAmbience.Pause(false);
    EXPECT_FALSE(Fake(0).mbPaused || Fake(1).mbPaused);
    mAmbience.StopStream(MakeHash("amb"), MakeHash("b"));
    EXPECT_FALSE(Fake(1).mbPlaying);
    // A stopped stream is no longer found by its category and event, so moving it reports false,
    // while a, still active, is moved.
    EXPECT_FALSE(mAmbience.SetEmitterPosition(MakeHash("amb"), MakeHash("b"), cVector(0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(mAmbience.SetEmitterPosition(MakeHash("amb"), MakeHash("a"), cVector(7.0f, 0.0f, 0.0f)));
    EXPECT_FLOAT_EQ(Fake(0).GetPos().mx, 7.0f);
}

}  // namespace
