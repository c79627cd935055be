#pragma once
// The framework's clocks. Rules:
// - The wall clock follows the platform time base, but one poll never adds more than 100 ms to it.
// - The logic clock advances by whole logic steps (1/25 s in this system), at most one per poll; when it
//   still lags the wall clock after a step it jumps to it, and the lost time is never replayed.
// - The render clock trails the logic clock by at least one render step and never passes it; rendering
//   interpolates each timeline's game clock between its last two logic samples.
// - Game clocks count cTime ticks (1/3000 s) and advance only with logic steps: the front-end timeline
//   always, the in-game timeline only while the time state is running.
// - Main thread only; Time::GetTime and Time::GetTimeStamp also serve other threads as a millisecond source.
#include "Maths/cTime.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "framework/toolkits/time/TimeStamp.h"
#include "platform/types.h"

namespace Morwel::Clocks {

enum Timeline : s32 {
    eTIMELINE_INGAME = 0,      // the game; stops while paused or frozen
    eTIMELINE_CONTINUOUS = 1,  // the front end; runs while the game is paused
    eTIMELINE_LIMIT = 2,
};

enum TimeState : u32 {
    TIMESTATE_RUNNING = 0,
    TIMESTATE_PAUSED = 1,
    TIMESTATE_FROZEN = 2,
};

// Two game-clock samples of one timeline and the logic times at which they were taken.
struct cStamper {
    cTime mValues[2];
    cTime mTime[2];
    u32 mIndex;  // index of the newest sample
};

extern cTime m_Clocks[2];           // [0] the wall clock, [1] the render clock
extern cTime m_GameClock[2];        // one game clock per timeline
extern cTime m_GameRenderClock[2];  // each game clock interpolated to the render clock
extern Timeline m_ActiveTimeline;   // the timeline the current module broadcast reaches
extern u32 m_State;                 // the time state copied at each logic step
extern cStamper mStamper[2];

// Follows the pre-tick and frozen messages to keep the time state.
class TimeManager : public KVS::CEventHandler {
public:
    TimeManager();
    ~TimeManager() override;
    void HandleEvents(KVS::CMsg& msg) override;

    TimeState state = TIMESTATE_RUNNING;
};

// Opens the time source and zeroes every clock, the time state, the active timeline and the stampers.
void PreOpen();
// Creates the time manager (once).
void Open();
void TimeManager_Init();
// The time manager's state; running while there is none.
TimeState TimeManager_GetState();
TimeManager* TimeManager_Get();

namespace Time {
void Open();
bool IsOpen();
// Milliseconds since the first reading of the time base (the low 32 bits).
u32 GetTime();
TimeStamp GetTimeStamp();
// Time-base ticks a millisecond: (bus clock / 4) / 1000.
u64 TicksPerMs();
}  // namespace Time

class Dispatcher {
public:
    // The loop's callbacks; the dispatcher calls only the first two.
    class iDispatch {
    public:
        virtual void SimUpdate(const cTime& time) = 0;
        virtual void RenderUpdate(const cTime& time) = 0;
        virtual void SetDoRender(bool skip) = 0;

    protected:
        ~iDispatch() = default;
    };

    // Clears the clocks and stamps, drops the callbacks, sets the logic step to 1 / logicHz seconds and
    // the render step from the display-rate limit over refreshHz.
    static void AppInit(float logicHz, float refreshHz);
    static void SetSimRate(float seconds);
    static void SetRenderRate(float seconds);
    // Render step = the display-rate limit (refreshes per frame) / refreshHz seconds.
    static void ResetRenderRate(float refreshHz);
    static float GetSimRate();
    static float GetRenderRate();
    static void SetCallbacks(iDispatch* dispatch);
    // One main-loop poll: prepares pending models, advances the clocks and runs at most one logic and
    // one render step. True when a step ran; otherwise the streaming module gets one step and the answer
    // is false.
    static bool Update();

    // What the dispatcher calls in the libraries above the framework core. Start-up installs them before
    // the loop opens; until then a poll prepares no models and steps no streaming, and the display rate
    // is one frame a refresh.
    struct Hooks {
        void (*prepareModels)() = nullptr;
        void (*streamingStep)(const cTime& time) = nullptr;
        u32 (*maxDisplayRate)() = nullptr;
    };
    static void SetHooks(const Hooks& hooks) { mHooks = hooks; }
    static Hooks mHooks;

    static TimeStamp mClocks[3];     // [0] wall, [1] render, [2] logic
    static TimeStamp mSteps[3];      // [1] render step, [2] logic step
    static TimeStamp mSimStamps[2];  // the last two logic clock values
    static u32 mSimStampIndex;       // index of the newest
    static iDispatch* mpDispatch;
};

// Tests only: forgets the time manager (its memory and links go with the heap and message system the
// test resets), the first time-base reading and the previous wall reading, and zeroes every clock and
// the dispatcher.
void ResetForTests();

}  // namespace Morwel::Clocks
