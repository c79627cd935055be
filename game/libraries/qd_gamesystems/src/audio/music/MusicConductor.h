#pragma once
// The game's music at a higher level than single events: idle, wander, scripted, combat and cutscene
// states routing music events to the music handler's channels. Wander music plays when the player enters
// location triggers (after a silence of at least the play delay); combat themes play their phases.
// Tracks and events are audio hashes; times are milliseconds of the active game clock. Main thread only.
#include "platform/types.h"

class cTime;

namespace audio::helper {
class IMusicChannels;
}

struct MusicEvent {
    MusicEvent() = default;
    // The category is not used: the event's name alone names it.
    MusicEvent(const char* category, const char* name);
    u32 mEvent = 0;
};

struct MusicWanderEventInfo {
    MusicEvent mEvent;
    u32 mPreviousLocation = 0;  // 0: from anywhere
    u32 mNextLocation = 0;
    u32 mReplayDelay = 0;  // ms
    u32 mLastPlayTime = 0;  // ms, 0 = never
    bool (*mpCriteriaFunction)() = nullptr;
    u16 mChapter = 0;  // chapter bits (2, 4, 1024)
};

class MusicWanderHandler {
public:
    enum EWanderState : u32 { eWanderState_DeActive = 0, eWanderState_Playing = 1, eWanderState_Ready = 2, eWanderState_Waiting = 3 };
    static constexpr u32 kMaxEvents = 26;
    static constexpr u8 kNoEvent = 27;

    void Init();
    void DeInit() {}
    void SimUpdate(const cTime& time);
    void Activate() { mState = eWanderState_Ready; }
    void DeActivate() { mState = eWanderState_DeActive; }
    void EnteredTrigger(u32 id) { StartPlaying(id); }
    void ExitedTrigger(u32) {}
    void SetLocation(u32 id) { mPreviousTriggerId = id; }
    // The conductor's time since music ended; 0 without one.
    s32 GetPlayDelayTimer() const;
    // Ignored once 26 events exist. A previous location of "NULL" (or null) means from anywhere.
    void AddWanderEvent(u16 chapterMask, const MusicEvent& event, const char* next, const char* previous, u32 replayDelayMs,
                        bool (*criteria)());
    void PlayMusicEvent(const MusicEvent& event) { PlayMusicEvent(mMusicHash, event.mEvent); }
    void PlayMusicEvent(u32 track, u32 event);
    void GetWanderState(char* out) const;

    EWanderState mState = eWanderState_DeActive;
    u32 mPreviousTriggerId = 0;
    u32 mPlayDelay = 30000;  // ms of silence before wander music may start again
    u8 mEventCount = 0;
    u8 mLastEventID = kNoEvent;
    MusicWanderEventInfo mWanderEvents[kMaxEvents];
    u32 mMusicHash = 0;
    u32 mLastEventHash = 0;

private:
    enum EMatch : u32 { eMatch_Play = 0, eMatch_NoCriteria = 1, eMatch_NotNow = 2, eMatch_None = 3 };
    void StartPlaying(u32 id);
    EMatch AttemptMatch(const MusicWanderEventInfo& info, u32 location, u32 previous, u32 now) const;
};

// One combat type's events on its track.
struct MusicCombatEventInfo {
    u32 mId = 0;  // hash of the type name
    u32 mMvk = 0;
    u32 mStartEvent = 0;
    u32 mWinningEvent = 0;
    u32 mLosingEvent = 0;
    u32 mWinEvent = 0;
    u32 mLoseEvent = 0;
    u32 mExitEvent = 0;
    u32 mReturnEvent = 0;
};

class MusicCombatHandler {
public:
    enum ECombatState : u32 { eNotInCombat = 0, eInCombat = 1, eLeftCombat = 2 };
    static constexpr u32 kMaxTypes = 8;

    // The three types every game has: "Default", "Duel1" and "Duel2" on "TqlMusic".
    void Init();
    void DeInit() { mTypeCount = 0; }
    void SimUpdate() {}
    void Start();
    void Win();
    void Lose();
    void Exit();
    void Return();
    // The current type's record, or null.
    const MusicCombatEventInfo* GetEventInfo() const;
    // Nothing when the type exists already or no room is left; the newest type is found first.
    void AddCombatEvent(const char* track, const char* start, const char* nearlyWon, const char* nearlyLost, const char* win,
                        const char* lose, const char* exit, const char* ret, const char* type);
    void PlayMusicEvent(u32 track, u32 event);
    void SetCombatType(const char* name);

    ECombatState mState = eNotInCombat;
    MusicCombatEventInfo mTypes[kMaxTypes];
    u32 mTypeCount = 0;
    u32 mCurrentCombatType = 0;
};

class MusicConductor {
public:
    enum EState : u32 { eIdle = 0, eWander = 1, eScripted = 2, eCombat = 3, eCutscene = 4 };

    void Init();
    void DeInit();
    void SimUpdate(const cTime& time);
    void SetState(EState state);
    // Ignored in combat and cutscene; otherwise scripted music: a different track's channel stops first.
    void PlayMusicEvent(u32 track, u32 event);
    // "Fadeout3s" on the channel of "TqlMusic".
    void StopMusic();
    void ActivateWander();
    void DeActivateWander();
    void StartCombat();
    // 0 start, 1 win, 2 lose, 3 exit, 4 return.
    void CombatEvent(u32 kind);
    void ResumePreviousState();
    void AddCombatEvent(const char* track, const char* start, const char* nearlyWon, const char* nearlyLost, const char* win,
                        const char* lose, const char* exit, const char* ret, const char* type) {
        mMusicCombatHandler.AddCombatEvent(track, start, nearlyWon, nearlyLost, win, lose, exit, ret, type);
    }
    void AddWanderEvent(u16 chapterMask, const MusicEvent& event, const char* next, const char* previous, u32 replayDelayMs,
                        bool (*criteria)()) {
        mMusicWanderHandler.AddWanderEvent(chapterMask, event, next, previous, replayDelayMs, criteria);
    }
    void EnteredTrigger(u32 id) { mMusicWanderHandler.EnteredTrigger(id); }
    // Wander music takes nothing from leaving; the calls are counted for the trigger's readers.
    void ExitedTrigger(u32 id) {
        ++mExitedTriggerCount;
        mLastExitedTrigger = id;
        mMusicWanderHandler.ExitedTrigger(id);
    }
    void SetCombatType(const char* name) { mMusicCombatHandler.SetCombatType(name); }
    void SetZonePlayFirstTimeEntered(u32, bool) {}
    s32 GetTimeSinceMusicEnded() const;
    // "Idle", "Wander", "Scripted", "Combat" or "Cutscene"; out holds at least 10 bytes.
    void GetConductorState(char* out) const;
    void RenderDebugInfo() const {}

    s32 mLastChannelPlayed = 0;
    EState mState = eIdle;
    EState mPreviousState = eIdle;
    u32 mTimeMusicEnded = 0;
    MusicWanderHandler mMusicWanderHandler;
    MusicCombatHandler mMusicCombatHandler;
    bool mDisplayDebugInfo = false;
    bool mPlaying = false;  // the scripted, combat or cutscene music has been heard playing
    u32 mExitedTriggerCount = 0;
    u32 mLastExitedTrigger = 0;

private:
    void Enter(EState state);
    void ReturnToWander();
};
