/*
 * Turns the platform time base into wall, logic and render clocks and drives the loop's callbacks
 * from them. Each Dispatcher::Update adds the capped wall delta, runs a logic step if one is due,
 * samples both game clocks into the stampers, then runs a render step that interpolates between
 * those samples. TimeManager turns messages into the time state, which decides whether the in-game
 * clock moves with a logic step. PreOpen zeroes the published clocks and AppInit the dispatcher's
 * own, and callbacks must be set after AppInit because it drops them.
 */
#include "framework/toolkits/time/Clocks.h"

#include <atomic>
#include <cstdint>

#include "Common/PlatformTrace.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "platform/os.h"
#include "platform/os_report.h"

namespace Morwel::Clocks {

cTime m_Clocks[2];
cTime m_GameClock[2];
cTime m_GameRenderClock[2];
Timeline m_ActiveTimeline = eTIMELINE_INGAME;
u32 m_State = TIMESTATE_RUNNING;
cStamper mStamper[2];

TimeStamp Dispatcher::mClocks[3];
TimeStamp Dispatcher::mSteps[3];
TimeStamp Dispatcher::mSimStamps[2];
u32 Dispatcher::mSimStampIndex = 0;
Dispatcher::iDispatch* Dispatcher::mpDispatch = nullptr;
constinit Dispatcher::Hooks Dispatcher::mHooks{};

namespace {

constexpr u64 kTicksPerMs = static_cast<u64>(OS_BUS_CLOCK / 4) / 1000;
constexpr u16 kTimeManagerPriority = 0xFFFF;  // ahead of every other handler of the pre-ticks

// The first time-base reading, shared by GetTime, GetTimeStamp and the dispatcher; other threads may take
// it first, so it is set once atomically.
constexpr OSTime kNoReading = INT64_MIN;
std::atomic<OSTime> gFirstReading{kNoReading};
bool gTimeOpen = false;

// The dispatcher's previous wall reading; taken on its first update, so the first delta is 0.
bool gHavePreviousReading = false;
TimeStamp gPreviousReading;

TimeManager* gTimeManager = nullptr;

u64 ElapsedTicks() {
    const OSTime now = OSGetTime();
    OSTime first = gFirstReading.load();
    // If another thread stores its reading first, the failed exchange loads that value into first,
    // so all callers count from the same origin.
    if (first == kNoReading && gFirstReading.compare_exchange_strong(first, now)) {
        first = now;
    }
    return static_cast<u64>(now - first);
}

void ZeroClockState() {
    m_State = TIMESTATE_RUNNING;
    m_ActiveTimeline = eTIMELINE_INGAME;
    for (int i = 0; i < 2; ++i) {
        m_Clocks[i] = cTime(0);
        m_GameClock[i] = cTime(0);
        m_GameRenderClock[i] = cTime(0);
        mStamper[i] = cStamper{{cTime(0), cTime(0)}, {cTime(0), cTime(0)}, 0};
    }
}

}  // namespace

TimeManager::TimeManager() {
    LinkMsg(KVS::iMsgRunningPreTick, nullptr, kTimeManagerPriority);
    LinkMsg(KVS::iMsgPausedPreTick, nullptr, kTimeManagerPriority);
    LinkMsg(KVS::iMsgSetFrozenMode, nullptr, kTimeManagerPriority);
}

TimeManager::~TimeManager() {
    UnLinkMsg(KVS::iMsgRunningPreTick);
    UnLinkMsg(KVS::iMsgPausedPreTick);
    UnLinkMsg(KVS::iMsgSetFrozenMode);
}

// The state holds until the next of these messages, so a frozen state ends with the next running
// or paused pre-tick.
void TimeManager::HandleEvents(KVS::CMsg& msg) {
    if (KVS::iMsgRunningPreTick == msg.Id) {
        state = TIMESTATE_RUNNING;
    } else if (KVS::iMsgPausedPreTick == msg.Id) {
        state = TIMESTATE_PAUSED;
    } else if (KVS::iMsgSetFrozenMode == msg.Id) {
        state = TIMESTATE_FROZEN;
    }
}

void PreOpen() {
    Time::Open();
    ZeroClockState();
}

void Open() { TimeManager_Init(); }

void TimeManager_Init() {
    // A second call keeps the existing manager, so its messages are not linked twice.
    if (gTimeManager == nullptr) {
        gTimeManager = new ("TimeManager::Instance") TimeManager();
    }
}

TimeState TimeManager_GetState() { return gTimeManager != nullptr ? gTimeManager->state : TIMESTATE_RUNNING; }

TimeManager* TimeManager_Get() { return gTimeManager; }

namespace Time {

void Open() { gTimeOpen = true; }

bool IsOpen() { return gTimeOpen; }

// The cast keeps the low 32 bits, so the count wraps to 0 after 2^32 ms, about 49.7 days.
u32 GetTime() { return static_cast<u32>(static_cast<s64>(ElapsedTicks()) / static_cast<s64>(kTicksPerMs)); }

TimeStamp GetTimeStamp() { return TimeStamp(ElapsedTicks(), kTicksPerMs); }

u64 TicksPerMs() { return kTicksPerMs; }

}  // namespace Time

void Dispatcher::AppInit(float logicHz, float refreshHz) {
    for (TimeStamp& clock : mClocks) {
        clock.ticks = 0;
    }
    mSteps[0].ticks = 0;
    mSimStamps[0].ticks = 0;
    mSimStamps[1].ticks = 0;
    mSimStampIndex = 0;
    mpDispatch = nullptr;
    SetSimRate(1.0f / logicHz);
    ResetRenderRate(refreshHz);
}

void Dispatcher::SetSimRate(float seconds) { mSteps[2].Set_s(seconds); }

void Dispatcher::SetRenderRate(float seconds) { mSteps[1].Set_s(seconds); }

void Dispatcher::ResetRenderRate(float refreshHz) {
    // A limit of 2 refreshes at 60 Hz gives a render step of 2/60 s, about 33.3 ms; without the
    // hook it is 1/60 s.
    const u32 maxDisplayRate = mHooks.maxDisplayRate != nullptr ? mHooks.maxDisplayRate() : 1;
    SetRenderRate(static_cast<float>(maxDisplayRate) / refreshHz);
}

float Dispatcher::GetSimRate() { return mSteps[2].Get_s(); }

float Dispatcher::GetRenderRate() { return mSteps[1].Get_s(); }

void Dispatcher::SetCallbacks(iDispatch* dispatch) { mpDispatch = dispatch; }

bool Dispatcher::Update() {
    // Runs before the time base is read, so the time spent here already counts in this poll's
    // delta.
    if (mHooks.prepareModels != nullptr) {
        mHooks.prepareModels();
    }

    const TimeStamp now(ElapsedTicks(), kTicksPerMs);
    if (!gHavePreviousReading) {
        gPreviousReading = now;
        gHavePreviousReading = true;
    }
    TimeStamp delta = now - gPreviousReading;
    TimeStamp cap;
    cap.Set_ms(100);
    // A stall of 250 ms adds only 100 ms. The previous reading still moves to now, so the other
    // 150 ms are dropped rather than carried into the next poll.
    if (cap < delta) {
        delta = cap;
    }
    mClocks[0] += delta;
    gPreviousReading = now;
    m_Clocks[0] = mClocks[0].To_cTime();

    bool ranLogic = false;
    // A step is due once the wall clock has reached the logic clock, which therefore runs ahead:
    // at wall 0 the logic clock goes to 40 ms with a 25 Hz step, and the next step waits until the
    // wall clock reaches 40.
    if (!(mClocks[0] < mClocks[2])) {
        mClocks[2] += mSteps[2];
        mSimStampIndex ^= 1;
        mSimStamps[mSimStampIndex] = mClocks[2];
        const cTime logicTime = mClocks[2].To_cTime();

        // Read once, so a message that changes the state during SimUpdate takes effect at the next
        // logic step.
        const TimeState state = TimeManager_GetState();
        // Whole milliseconds times 3 gives cTime ticks: a 40 ms step adds 120. A fraction of a
        // millisecond in the step is cut off.
        const s32 stepTicks = static_cast<s32>(1000.0f * GetSimRate()) * 3;
        m_GameClock[eTIMELINE_CONTINUOUS] += cTime(stepTicks);
        if (state == TIMESTATE_RUNNING) {
            m_GameClock[eTIMELINE_INGAME] += cTime(stepTicks);
        }
        m_State = state;

        for (int k = 0; k < 2; ++k) {
            cStamper& stamper = mStamper[k];
            // Flipping the index overwrites the older sample. This comes after the game clocks
            // have advanced, so each value is paired with the logic time it belongs to.
            stamper.mIndex ^= 1;
            stamper.mTime[stamper.mIndex] = logicTime;
            stamper.mValues[stamper.mIndex] = m_GameClock[k];
        }
        if (mpDispatch != nullptr) {
            mpDispatch->SimUpdate(logicTime);
        }
        ranLogic = true;
    }
    // With wall 139 and logic 40, the step brings logic to 80 and this moves it on to 139. The
    // stamps keep 80, the time the step was run for.
    if (mClocks[2] < mClocks[0]) {
        mClocks[2] = mClocks[0];
    }

    bool ranRender = false;
    // Render may advance only if a whole step still fits below the logic clock, so it cannot
    // overtake it.
    if (!(mClocks[2] < mClocks[1] + mSteps[1])) {
        mClocks[1] += mSteps[1];
        // After a jump the render clock can lie before both samples; raising it to the older stamp
        // keeps the interpolation factor from going negative.
        if (mClocks[1] < mSimStamps[mSimStampIndex ^ 1]) {
            mClocks[1] = mSimStamps[mSimStampIndex ^ 1];
        }
        const cTime renderTime = mClocks[1].To_cTime();
        m_Clocks[1] = renderTime;

        for (int k = 0; k < 2; ++k) {
            const cStamper& stamper = mStamper[k];
            const u32 newest = stamper.mIndex;
            const u32 oldest = newest ^ 1;
            float t = 0.0f;
            // Equal stamps, as after a reset, would divide by zero; t then stays 0 and the older
            // value is used.
            if (stamper.mTime[newest] != stamper.mTime[oldest] && renderTime != stamper.mTime[oldest]) {
                t = static_cast<float>((renderTime - stamper.mTime[oldest]).mTicks) /
                    static_cast<float>((stamper.mTime[newest] - stamper.mTime[oldest]).mTicks);
            }
            const float span = static_cast<float>((stamper.mValues[newest] - stamper.mValues[oldest]).mTicks);
            // With samples 120 and 240 taken at logic ticks 120 and 240, a render time of 180
            // gives t = 0.5 and a clock of 180. A paused timeline has equal samples, so its span
            // is 0 and it stands still.
            m_GameRenderClock[k] = stamper.mValues[oldest] + cTime(static_cast<s32>(span * t));
        }
        if (mpDispatch != nullptr) {
            mpDispatch->RenderUpdate(renderTime);
        }
        ranRender = true;
    }

    if (ranLogic && !ranRender) {
        // Only a render step longer than the logic step can get here (a display-rate limit too slow for
        // the television); rendering would fall behind the simulation for good.
        OSPanic(__FILE__, __LINE__, "Clocks::Dispatcher::Update - FATAL logic step without a render step\n");
    }
    if (ranLogic || ranRender) {
        return true;
    }
    // Only polls without a step get here, so streaming work fills the idle time between steps.
    if (mHooks.streamingStep != nullptr) {
        mHooks.streamingStep(m_GameClock[m_ActiveTimeline]);
    }
    return false;
}

// The installed hooks are left in place, and the time manager is forgotten without running its
// destructor.
void ResetForTests() {
    gTimeManager = nullptr;
    gFirstReading.store(kNoReading);
    gHavePreviousReading = false;
    gTimeOpen = false;
    ZeroClockState();
    for (TimeStamp& clock : Dispatcher::mClocks) {
        clock.ticks = 0;
    }
    for (TimeStamp& step : Dispatcher::mSteps) {
        step.ticks = 0;
    }
    Dispatcher::mSimStamps[0].ticks = 0;
    Dispatcher::mSimStamps[1].ticks = 0;
    Dispatcher::mSimStampIndex = 0;
    Dispatcher::mpDispatch = nullptr;
}

}  // namespace Morwel::Clocks
