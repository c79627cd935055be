#include <gtest/gtest.h>

#include "NGC/Scene.h"
#include "framework/toolkits/time/Clocks.h"
#include "loop_harness.h"
#include "testing/manual_clock.h"

namespace {

using Morwel::Clocks::Dispatcher;
using Morwel::Clocks::TimeStamp;

// Milliseconds x 65536 fixed point, and its conversion to 1/3000 s ticks truncated toward zero.
TEST(TimeStamp, FixedPointConversions) {
    TimeStamp stamp;
    stamp.Set_ms(-1);
    EXPECT_EQ(stamp.ticks, -65536);
    const struct {
        s64 ticks;
        s32 expected;
    } cases[] = {{-1, 0}, {65536, 3}, {-65536, -3}, {65535, 2}, {40 * 65536, 120}};
    for (const auto& c : cases) {
        EXPECT_EQ(TimeStamp::FromTicks(c.ticks).To_cTime().mTicks, c.expected) << c.ticks;
    }
    EXPECT_EQ(TimeStamp(60750 * 3 + 30375, 60750).ticks, 3 * 65536 + 32768);  // 3.5 ms of time base
}

// 1/25 s is exactly 40 ms, and the game-clock step computed from it is exactly 120 ticks.
TEST(TimeStamp, LogicStepIsExactlyFortyMilliseconds) {
    TimeStamp step;
    step.Set_s(1.0f / 25.0f);
    EXPECT_EQ(step.ticks, 40 * 65536);
    EXPECT_EQ(static_cast<s32>(1000.0f * step.Get_s()) * 3, 120);
    step.Set_s(2.0f / 59.94f);  // two NTSC refreshes: 33 ms and a fraction
    EXPECT_EQ(step.ticks >> 16, 33);
    EXPECT_NEAR(step.Get_s(), 2.0f / 59.94f, 1e-6f);
}

// Counts the dispatcher's calls.
class CountingDispatch final : public Dispatcher::iDispatch {
public:
    void SimUpdate(const cTime& time) override {
        ++logic;
        lastLogic = time;
    }
    void RenderUpdate(const cTime& time) override {
        ++render;
        lastRender = time;
    }
    void SetDoRender(bool) override {}
    int logic = 0;
    int render = 0;
    cTime lastLogic{0};
    cTime lastRender{0};
};

class DispatcherTest : public ::testing::Test {
protected:
    DispatcherTest() {
        LoopTest::ResetEverything();
        KVS::StartUp::InstallFrameworkHooks();
        Scene::SetMaxDisplayRate(true, 2);
        Morwel::Clocks::PreOpen();
    }
    ~DispatcherTest() override { LoopTest::ResetEverything(); }

    void Start(float refreshHz) {
        Dispatcher::AppInit(25.0f, refreshHz);
        Dispatcher::SetCallbacks(&calls);
    }
    bool PollAfter(s64 ms) {
        clock.AdvanceMilliseconds(ms);
        return Dispatcher::Update();
    }
    s64 LogicMs() const { return Dispatcher::mClocks[2].ticks >> 16; }
    s64 WallMs() const { return Dispatcher::mClocks[0].ticks >> 16; }

    Testing::ManualClock clock{OSSecondsToTicks(1000)};
    CountingDispatch calls;
};

// A poll 250 ms after the previous one advances the wall clock by 100 ms, runs one logic step and moves
// the logic clock to the wall clock.
TEST_F(DispatcherTest, LatePollIsCappedAndRunsOneStep) {
    Start(50.0f);
    EXPECT_TRUE(PollAfter(0));
    EXPECT_EQ(calls.logic, 1);
    EXPECT_EQ(LogicMs(), 40);
    EXPECT_TRUE(PollAfter(250));
    EXPECT_EQ(WallMs(), 100);
    EXPECT_EQ(calls.logic, 2);
    EXPECT_EQ(LogicMs(), 100);
    EXPECT_EQ(calls.render, 2);
    EXPECT_TRUE(PollAfter(40));
    EXPECT_EQ(calls.logic, 3);
    EXPECT_EQ(LogicMs(), 140);
}

// At 60 Hz the render step is shorter than the logic step: polls render between logic steps, every
// logic step comes with a render step, the render clock never passes the logic clock, and polls with
// nothing due answer false.
TEST_F(DispatcherTest, NtscPollsInterleaveRenderSteps) {
    Start(59.94f);
    int idle = 0;
    for (int i = 0; i < 1000; ++i) {
        const int logicBefore = calls.logic;
        const int renderBefore = calls.render;
        const bool ran = PollAfter(10);
        const bool logicRan = calls.logic != logicBefore;
        const bool renderRan = calls.render != renderBefore;
        EXPECT_EQ(ran, logicRan || renderRan);
        EXPECT_TRUE(!logicRan || renderRan) << "poll " << i;
        EXPECT_FALSE(Dispatcher::mClocks[2] < Dispatcher::mClocks[1]);
        idle += ran ? 0 : 1;
    }
    // Wall clock 0 to 9990 ms: 250 logic steps, about 300 render steps.
    EXPECT_EQ(calls.logic, 250);
    EXPECT_GE(calls.render, 295);
    EXPECT_LE(calls.render, 301);
    EXPECT_EQ(idle, 1000 - calls.render);
}

// While paused, the in-game clock stands and the front-end clock advances 120 ticks per step; the state is
// the one the time manager learned from the pre-ticks of the previous step.
TEST_F(DispatcherTest, PausedGameClockStands) {
    Start(50.0f);
    Morwel::Clocks::TimeManager_Init();
    PollAfter(0);
    EXPECT_EQ(Morwel::Clocks::m_GameClock[0].mTicks, 120);
    EXPECT_EQ(Morwel::Clocks::m_GameClock[1].mTicks, 120);
    Morwel::Clocks::TimeManager_Get()->state = Morwel::Clocks::TIMESTATE_PAUSED;
    PollAfter(40);
    PollAfter(40);
    EXPECT_EQ(Morwel::Clocks::m_GameClock[0].mTicks, 120);
    EXPECT_EQ(Morwel::Clocks::m_GameClock[1].mTicks, 360);
    EXPECT_EQ(Morwel::Clocks::m_State, Morwel::Clocks::TIMESTATE_PAUSED);
}

// The render clock interpolates each game clock between its last two samples; when the two samples
// share a logic time the older value is used.
TEST_F(DispatcherTest, RenderInterpolatesGameClocks) {
    Start(59.94f);
    PollAfter(0);  // logic 40 ms (samples: time 0 value 0, time 120 value 120), render 33.37 ms
    EXPECT_EQ(calls.lastRender.mTicks, 100);  // 33.37 ms x 3, truncated
    EXPECT_NEAR(Morwel::Clocks::m_GameRenderClock[1].mTicks, 100, 1);
    // Make the sample that the next step turns into the older one carry the next step's logic time.
    Morwel::Clocks::mStamper[1] = Morwel::Clocks::cStamper{{cTime(0), cTime(500)}, {cTime(0), cTime(240)}, 1};
    PollAfter(40);  // logic 80 ms = 240 ticks, render 66.7 ms
    EXPECT_EQ(calls.lastLogic.mTicks, 240);
    EXPECT_EQ(Morwel::Clocks::m_GameRenderClock[1].mTicks, 500);
}

// A render step longer than the logic step would leave a logic step without a frame: the dispatcher stops
// the program there.
TEST_F(DispatcherTest, LogicStepWithoutRenderStepIsFatal) {
    Start(50.0f);
    Dispatcher::SetRenderRate(0.1f);
    EXPECT_DEATH(PollAfter(0), "logic step without a render step");
}

// GetTime counts whole milliseconds from the first reading of the time base.
TEST_F(DispatcherTest, TimeCountsMillisecondsFromTheFirstReading) {
    EXPECT_EQ(Morwel::Clocks::Time::GetTime(), 0u);
    clock.AdvanceTicks(Morwel::Clocks::Time::TicksPerMs() * 1234 + 100);
    EXPECT_EQ(Morwel::Clocks::Time::GetTime(), 1234u);
    EXPECT_EQ(Morwel::Clocks::Time::GetTimeStamp().ticks >> 16, 1234);
}

}  // namespace
