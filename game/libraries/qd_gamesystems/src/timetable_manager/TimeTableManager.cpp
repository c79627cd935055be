/*
 * Moves a normalised time of day from one named hour to another and reports each request to
 * listeners. SetCurrentTime fixes the start and target of a move, SimUpdate works out the value
 * from the seconds elapsed, and RenderUpdate blends the last two step values for drawing. The
 * conversions between clock and fraction are shared by the table lookups and outside callers.
 */
#include "timetable_manager/TimeTableManager.h"

// Looked up by enum value, so the rows must stay in the order of ETimeOfDay.
const TimeTableEntry gTimeTableEntries[TimeOfDay::TIME_OF_DAY_COUNT] = {
    {TimeOfDay::NIGHT_0000, 0, 0, false},
    {TimeOfDay::MORNING_0900, 9, 0, true},
    {TimeOfDay::NOON_1200, 12, 0, true},
    {TimeOfDay::SUNSET_1800, 18, 0, true},
};

TimeTableManager gTimeTableManager;

namespace {

// NaN gives 0.
float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

float Seconds(const cTime& t) { return static_cast<float>(t.mTicks) / static_cast<float>(cTime::kTicksPerSecond); }

// From a to b always forward through the day, wrapping past midnight.
float Forward(float from, float to, float fraction) {
    // From 18:00 (0.75) to 09:00 (0.375) the target becomes 1.375. Halfway gives 1.0625, which
    // wraps to 0.0625, or 01:30.
    if (to < from) {
        to += 1.0f;
    }
    float value = from + (to - from) * fraction;
    if (value >= 1.0f) {
        value -= 1.0f;
    }
    return Clamp01(value);
}

const TimeTableEntry& Entry(TimeOfDay::ETimeOfDay time) {
    // The unsigned cast turns negative values into large ones, so a single comparison sends
    // everything out of range to the 09:00 row.
    const auto index = static_cast<u32>(time);
    return gTimeTableEntries[index < TimeOfDay::TIME_OF_DAY_COUNT ? index : u32{TimeOfDay::MORNING_0900}];
}

float ClockOf(TimeOfDay::ETimeOfDay time) {
    const TimeTableEntry& entry = Entry(time);
    return TimeTableManager::ConvertClockToNormalisedTime(entry.m_Hour, entry.m_Minute);
}

}  // namespace

TimeTableManager::TimeTableManager()
    : m_PreviousNormalisedTime(ClockOf(TimeOfDay::MORNING_0900)),
      m_CurrentNormalisedTime(m_PreviousNormalisedTime),
      m_TargetNormalisedTime(m_PreviousNormalisedTime),
      m_PrevUpdateCurrentNormalisedTime(m_PreviousNormalisedTime),
      m_CurrentNormalisedRenderTime(m_PreviousNormalisedTime) {}

int TimeTableManager::SimUpdate(const cTime& now) {
    // The old value and time are saved before they are overwritten, because RenderUpdate
    // interpolates between this pair and the new one.
    m_PrevUpdateCurrentNormalisedTime = m_CurrentNormalisedTime;
    m_PrevUpdateLastFrameTime = m_LastFrameTime;
    m_FirstUpdate = false;
    float elapsed = m_TimeElapsedFromTimeChangeSecs + Seconds(now - m_LastFrameTime);
    // Holding the sum at 30 seconds keeps a finished move on its target, and a clock that runs
    // backwards cannot take it before its start. From 09:00 to 12:00, 15 seconds give 0.375 +
    // 0.125 * 0.5 = 0.4375, or 10:30.
    elapsed = elapsed < 0.0f ? 0.0f : (elapsed > kTransitionSeconds ? kTransitionSeconds : elapsed);
    m_TimeElapsedFromTimeChangeSecs = elapsed;
    m_CurrentNormalisedTime = Forward(m_PreviousNormalisedTime, m_TargetNormalisedTime, elapsed / kTransitionSeconds);
    m_LastFrameTime = now;
    return MODULE_DONE;
}

int TimeTableManager::RenderUpdate(sRenderScene&, const cTime& renderTime) {
    const float step = Seconds(m_LastFrameTime - m_PrevUpdateLastFrameTime);
    // With no time between the two steps there is nothing to divide by, so the earlier step's
    // value is shown.
    const float fraction = step != 0.0f ? Seconds(renderTime - m_PrevUpdateLastFrameTime) / step : 0.0f;
    m_CurrentNormalisedRenderTime = Forward(m_PrevUpdateCurrentNormalisedTime, m_CurrentNormalisedTime, fraction);
    return MODULE_DONE;
}

void TimeTableManager::SetCurrentTime(TimeOfDay::ETimeOfDay time, bool immediate) {
    m_PreviousTimeOfDay = m_CurrentTimeOfDay;
    m_CurrentTimeOfDay = time;
    const float clock = ClockOf(time);
    if (immediate) {
        m_PreviousNormalisedTime = clock;
        m_CurrentNormalisedTime = clock;
        m_TargetNormalisedTime = clock;
        m_TimeElapsedFromTimeChangeSecs = kTransitionSeconds;
    } else {
        // A new move starts from the present value, not from the old target, so a change made
        // halfway through another causes no jump. It takes the full 30 seconds again.
        m_PreviousNormalisedTime = m_CurrentNormalisedTime;
        m_TargetNormalisedTime = clock;
        m_TimeElapsedFromTimeChangeSecs = 0.0f;
    }
    // Listeners are called after the new state is stored, and also when the same time is set
    // again. Unregistering inside a callback is possible because slots are emptied in place and
    // never shifted.
    for (ITimeEventListener* listener : m_pListenerSlots) {
        if (listener != nullptr) {
            listener->OnTimeOfDayChanged(m_PreviousTimeOfDay, m_CurrentTimeOfDay);
        }
    }
}

bool TimeTableManager::ShouldMinigamePlayersSpawn() const { return Entry(m_CurrentTimeOfDay).m_MinigamePlayersSpawn; }

bool TimeTableManager::RegisterListener(ITimeEventListener* listener) {
    if (listener == nullptr) {
        return false;
    }
    // Duplicates are not looked for: a listener added twice is called twice, and
    // UnregisterListener removes both entries.
    for (ITimeEventListener*& slot : m_pListenerSlots) {
        if (slot == nullptr) {
            slot = listener;
            return true;
        }
    }
    return false;
}

void TimeTableManager::UnregisterListener(ITimeEventListener* listener) {
    for (ITimeEventListener*& slot : m_pListenerSlots) {
        if (slot == listener) {
            slot = nullptr;
        }
    }
}

float TimeTableManager::ConvertClockToNormalisedTime(u8 hour, u8 minute) {
    return Clamp01(static_cast<float>(hour * 60 + minute) / 1440.0f);
}

void TimeTableManager::ConvertNormalisedTimeToClock(float t, u8& hour, u8& minute) {
    // Adding half a minute before the cut rounds to the nearest one; 0.75 gives 1080.5, cut to
    // 1080, which is 18:00.
    const auto minutes = static_cast<s32>(Clamp01(t) * 1440.0f + 0.5f);
    hour = static_cast<u8>(minutes / 60);
    minute = static_cast<u8>(minutes % 60);
}
