#pragma once
// The world's time of day as a normalised value, 0 at midnight to 1 at the next midnight. Setting a
// named time moves the value forward through the day (through midnight if need be) to the new time
// over 30 seconds of step time; rendering reads it interpolated to render time. Listeners hear of
// every change. Main thread only.
#include "ModuleSystem/iModule.h"
#include "platform/types.h"

namespace TimeOfDay {

enum ETimeOfDay : s32 {
    NIGHT_0000 = 0,
    MORNING_0900 = 1,
    NOON_1200 = 2,
    SUNSET_1800 = 3,
    TIME_OF_DAY_COUNT = 4,
};

}  // namespace TimeOfDay

struct TimeTableEntry {
    TimeOfDay::ETimeOfDay m_TimeOfDay;
    u8 m_Hour;
    u8 m_Minute;
    bool m_MinigamePlayersSpawn;
};

extern const TimeTableEntry gTimeTableEntries[TimeOfDay::TIME_OF_DAY_COUNT];

class ITimeEventListener {
public:
    virtual void OnTimeOfDayChanged(TimeOfDay::ETimeOfDay previous, TimeOfDay::ETimeOfDay current) = 0;
    virtual ~ITimeEventListener() = default;
};

class TimeTableManager : public iModule {
public:
    static constexpr u32 kListenerSlots = 20;
    static constexpr float kTransitionSeconds = 30.0f;

    TimeTableManager();

    const char* GetpModuleName() const override { return "TimeTableManager"; }
    int Init() override { return MODULE_DONE; }
    int DeInit() override { return MODULE_DONE; }
    int SimUpdate(const cTime& now) override;
    int RenderUpdate(sRenderScene& scene, const cTime& renderTime) override;

    // An immediate change jumps to the new time; either way every listener is told.
    void SetCurrentTime(TimeOfDay::ETimeOfDay time, bool immediate);
    float GetCurrentNormalisedTime() const { return m_CurrentNormalisedTime; }
    float GetCurrentNormalisedRenderTime() const { return m_CurrentNormalisedRenderTime; }
    bool ShouldMinigamePlayersSpawn() const;

    // False when all 20 slots are taken.
    bool RegisterListener(ITimeEventListener* listener);
    void UnregisterListener(ITimeEventListener* listener);

    // (hour * 60 + minute) / 1440, limited to 0..1.
    static float ConvertClockToNormalisedTime(u8 hour, u8 minute);
    // To the nearest minute; 1.0 gives 24:00.
    static void ConvertNormalisedTimeToClock(float t, u8& hour, u8& minute);

    bool m_FirstUpdate = true;
    TimeOfDay::ETimeOfDay m_PreviousTimeOfDay = TimeOfDay::MORNING_0900;
    TimeOfDay::ETimeOfDay m_CurrentTimeOfDay = TimeOfDay::MORNING_0900;
    ITimeEventListener* m_pListenerSlots[kListenerSlots] = {};
    float m_PreviousNormalisedTime;
    float m_CurrentNormalisedTime;
    float m_TargetNormalisedTime;
    float m_TimeElapsedFromTimeChangeSecs = 0.0f;
    cTime m_LastFrameTime{0};
    float m_PrevUpdateCurrentNormalisedTime;
    cTime m_PrevUpdateLastFrameTime{0};
    float m_CurrentNormalisedRenderTime;
};

extern TimeTableManager gTimeTableManager;
