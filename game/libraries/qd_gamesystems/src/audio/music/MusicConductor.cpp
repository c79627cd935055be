/*
 * Decides which kind of game music has the say and plays it on the music channels. SimUpdate steps
 * the conductor's own state first and the wander handler last: when music stops, the conductor
 * falls back to wander, whose handler waits out a silence before it is ready again. Scripted and
 * combat calls take over from wander, and mPreviousState lets combat hand back afterwards. The
 * handlers reach the conductor through gAudioManager, to read the time since music ended and to
 * set its state, so both sides depend on mTimeMusicEnded and mState.
 */
#include "audio/music/MusicConductor.h"

#include <cstdio>
#include <cstring>

#include "audio/AudioHelper.h"
#include "audio/AudioManager.h"
#include "chapter_manager/ChapterManager.h"
#include "game_timer/GameTimer.h"

namespace {

u32 Hash(const char* name) { return audio::helper::MakeHash(name); }

u32 NowMs() { return GameTimer::Now(); }

MusicConductor* Conductor() { return gAudioManager.mpMusicConductor; }

// The chapter's bit in a wander event's chapter mask: only chapters 2, 4 and 7 have one.
u32 CurrentChapterBit() {
    // With a result of 0, AttemptMatch rejects each event, so no wander event matches outside
    // these chapters.
    const ChapterManager* chapters = ChapterManager::GetInstance();
    const SChapterInfo* info = chapters != nullptr ? ChapterData::GetChapterInfo(chapters->GetCurrentChapterName()) : nullptr;
    if (info == nullptr) return 0;
    switch (static_cast<s32>(info->m_ChapterId)) {
        case 2: return 2;
        case 4: return 4;
        case 7: return 1024;
        default: return 0;
    }
}

}  // namespace

MusicEvent::MusicEvent(const char*, const char* name) : mEvent(Hash(name)) {}

// [SECTION] Wander music

void MusicWanderHandler::Init() {
    mState = eWanderState_DeActive;
    mPreviousTriggerId = 0;
    // In ms: a waiting handler becomes ready once more than 30 seconds have passed since the music
    // ended.
    mPlayDelay = 30000;
    mEventCount = 0;
    mLastEventID = kNoEvent;
    for (MusicWanderEventInfo& info : mWanderEvents) info = MusicWanderEventInfo{};
    mMusicHash = Hash("TqlMusic");
    mLastEventHash = 0;
}

s32 MusicWanderHandler::GetPlayDelayTimer() const {
    const MusicConductor* conductor = Conductor();
    return conductor != nullptr ? conductor->GetTimeSinceMusicEnded() : 0;
}

// Playing turns to waiting in one step, and the delay is tested from the next one on. In between,
// the idle conductor's SimUpdate stamps the end of the music, so the test does not use an older
// time.
void MusicWanderHandler::SimUpdate(const cTime&) {
    if (mState == eWanderState_Playing) {
        if (!audio::helper::IsMusicPlaying()) {
            mState = eWanderState_Waiting;
            // The conductor idles without deactivating this handler: the wait is what keeps the silence.
            if (MusicConductor* conductor = Conductor()) conductor->mState = MusicConductor::eIdle;
        }
    } else if (mState == eWanderState_Waiting) {
        if (GetPlayDelayTimer() > static_cast<s32>(mPlayDelay)) mState = eWanderState_Ready;
    }
}

// eMatch_None means that the event has nothing to do with this place or chapter. A place that is
// only the event's previous location gives eMatch_NotNow, which is enough for StartPlaying to
// record the location.
MusicWanderHandler::EMatch MusicWanderHandler::AttemptMatch(const MusicWanderEventInfo& info, u32 location, u32 previous,
                                                            u32 now) const {
    if ((info.mChapter & CurrentChapterBit()) == 0) return eMatch_None;
    if (location != info.mNextLocation && location != info.mPreviousLocation) return eMatch_None;
    const bool fromHere = previous == info.mPreviousLocation || info.mPreviousLocation == 0;
    // A last play time of 0 stands for never played. Played at 60000 with a delay of 300000, the
    // event may play again from 360001.
    const bool rested = info.mLastPlayTime == 0 || now > info.mLastPlayTime + info.mReplayDelay;
    if (location == info.mNextLocation && fromHere && rested) {
        return info.mpCriteriaFunction != nullptr && info.mpCriteriaFunction() ? eMatch_Play : eMatch_NoCriteria;
    }
    return eMatch_NotNow;
}

void MusicWanderHandler::StartPlaying(u32 id) {
    const u32 now = NowMs();
    for (u32 i = 0; i < mEventCount; ++i) {
        // The event this method played last is skipped, so it does not choose the same one twice
        // in a row.
        if (i == mLastEventID) continue;
        MusicWanderEventInfo& info = mWanderEvents[i];
        const EMatch match = AttemptMatch(info, id, mPreviousTriggerId, now);
        if (match == eMatch_None) continue;
        SetLocation(id);
        if (match == eMatch_Play) {
            if (!audio::helper::IsMusicPlaying()) {
                PlayMusicEvent(info.mEvent);
                mState = eWanderState_Playing;
                mLastEventID = static_cast<u8>(i);
                info.mLastPlayTime = now;
            }
            return;
        }
        // A handler that is not ready stops at its first match, which has served to record the
        // location. A ready one goes on looking for an event that can play.
        if (mState != eWanderState_Ready) return;
    }
}

void MusicWanderHandler::AddWanderEvent(u16 chapterMask, const MusicEvent& event, const char* next, const char* previous,
                                        u32 replayDelayMs, bool (*criteria)()) {
    if (mEventCount >= kMaxEvents) return;
    MusicWanderEventInfo& info = mWanderEvents[mEventCount++];
    info.mEvent = event;
    // Both forms become 0, which AttemptMatch takes as coming from anywhere.
    const bool anywhere = previous == nullptr || std::strcmp(previous, "NULL") == 0;
    info.mPreviousLocation = anywhere ? 0 : Hash(previous);
    info.mNextLocation = Hash(next);
    info.mReplayDelay = replayDelayMs;
    info.mLastPlayTime = 0;
    info.mpCriteriaFunction = criteria;
    info.mChapter = chapterMask;
}

void MusicWanderHandler::PlayMusicEvent(u32 track, u32 event) {
    // The same event is refused twice in a row, even when the handler is ready.
    if (mState != eWanderState_Ready || event == mLastEventHash) return;
    audio::helper::IMusicChannels* music = audio::helper::MusicChannels();
    if (music == nullptr) return;
    music->PlayEvent(music->GetChannel(track), event);
    mLastEventHash = event;
    mState = eWanderState_Playing;
}

void MusicWanderHandler::GetWanderState(char* out) const {
    static constexpr const char* kNames[] = {"DeActive", "Playing", "Ready", "Waiting"};
    // The mask keeps the index within the four names. The caller's buffer needs 10 bytes, the
    // limit given here; the longest name takes 9 with its terminator.
    std::snprintf(out, 10, "%s", kNames[mState & 3u]);
}

// [SECTION] Combat music

void MusicCombatHandler::Init() {
    mState = eNotInCombat;
    mTypeCount = 0;
    mCurrentCombatType = Hash("Default");
    // The shared phases name no music of their own ("NONE_"): only start, win and lose are heard.
    AddCombatEvent("TqlMusic", "Combat_Light_Start", "NONE_Combat1_NearlyWon", "NONE_Combat1_NearlyLost", "Combat_Light_Win",
                   "Combat_Light_Lose", "NONE_Combat1_Leave", "NONE_Combat1_Return", "Default");
    AddCombatEvent("TqlMusic", "Combat_Duel1_Start", "NONE_Combat1_NearlyWon", "NONE_Combat1_NearlyLost", "Combat_Duel1_Win",
                   "Combat_Duel1_Lose", "NONE_Combat1_Leave", "NONE_Combat1_Return", "Duel1");
    AddCombatEvent("TqlMusic", "Combat_Duel2_Start", "NONE_Combat1_NearlyWon", "NONE_Combat1_NearlyLost", "Combat_Duel2_Win",
                   "Combat_Duel2_Lose", "NONE_Combat1_Leave", "NONE_Combat1_Return", "Duel2");
}

// Null when mCurrentCombatType was never added; Start, Win and the other phases then do nothing.
const MusicCombatEventInfo* MusicCombatHandler::GetEventInfo() const {
    // Newest first, as types are added to the front of the list.
    for (u32 i = mTypeCount; i-- > 0;) {
        if (mTypes[i].mId == mCurrentCombatType) return &mTypes[i];
    }
    return nullptr;
}

void MusicCombatHandler::AddCombatEvent(const char* track, const char* start, const char* nearlyWon, const char* nearlyLost,
                                        const char* win, const char* lose, const char* exit, const char* ret, const char* type) {
    const u32 id = Hash(type);
    for (u32 i = 0; i < mTypeCount; ++i) {
        if (mTypes[i].mId == id) return;
    }
    if (mTypeCount >= kMaxTypes) return;
    // The values follow the field order of MusicCombatEventInfo, so the two have to change
    // together.
    mTypes[mTypeCount++] = {id, Hash(track), Hash(start), Hash(nearlyWon), Hash(nearlyLost), Hash(win), Hash(lose), Hash(exit), Hash(ret)};
}

void MusicCombatHandler::SetCombatType(const char* name) { mCurrentCombatType = Hash(name); }

void MusicCombatHandler::PlayMusicEvent(u32 track, u32 event) {
    audio::helper::IMusicChannels* music = audio::helper::MusicChannels();
    if (music == nullptr) return;
    // A phase called on the handler directly still puts the conductor into combat. When it is
    // there already, SetState does nothing and mPreviousState survives.
    if (MusicConductor* conductor = Conductor()) conductor->SetState(MusicConductor::eCombat);
    music->PlayEvent(music->GetChannel(track), event);
}

void MusicCombatHandler::Start() {
    if (mState == eLeftCombat) {
        Return();
        return;
    }
    const MusicCombatEventInfo* info = GetEventInfo();
    if (mState == eNotInCombat && info != nullptr) {
        PlayMusicEvent(info->mMvk, info->mStartEvent);
        mState = eInCombat;
    }
}

void MusicCombatHandler::Win() {
    const MusicCombatEventInfo* info = GetEventInfo();
    if (mState == eInCombat && info != nullptr) {
        PlayMusicEvent(info->mMvk, info->mWinEvent);
        mState = eNotInCombat;
    }
}

void MusicCombatHandler::Lose() {
    const MusicCombatEventInfo* info = GetEventInfo();
    if (mState == eInCombat && info != nullptr) {
        PlayMusicEvent(info->mMvk, info->mLoseEvent);
        mState = eNotInCombat;
    }
}

void MusicCombatHandler::Exit() {
    const MusicCombatEventInfo* info = GetEventInfo();
    if (mState == eInCombat && info != nullptr) {
        PlayMusicEvent(info->mMvk, info->mExitEvent);
        // From here Return or Start leads back into combat; Win and Lose do nothing.
        mState = eLeftCombat;
    }
}

void MusicCombatHandler::Return() {
    const MusicCombatEventInfo* info = GetEventInfo();
    if (mState == eLeftCombat && info != nullptr) {
        PlayMusicEvent(info->mMvk, info->mReturnEvent);
        mState = eInCombat;
    }
}

// [SECTION] Conductor

void MusicConductor::Init() {
    mState = eIdle;
    mPreviousState = eIdle;
    mMusicWanderHandler.Init();
    mMusicCombatHandler.Init();
    mPlaying = false;
    mLastChannelPlayed = 0;
}

void MusicConductor::DeInit() {
    mMusicWanderHandler.DeInit();
    mMusicCombatHandler.DeInit();
}

// Callers make sure that the state differs, or wander would be deactivated and activated again.
// The state being left goes to mPreviousState for ResumePreviousState.
void MusicConductor::Enter(EState state) {
    if (mState == eWander) mMusicWanderHandler.DeActivate();
    if (state == eWander) mMusicWanderHandler.Activate();
    mPreviousState = mState;
    mState = state;
}

void MusicConductor::SetState(EState state) {
    if (state != mState) Enter(state);
}

void MusicConductor::ReturnToWander() {
    mPreviousState = mState;
    mState = eWander;
    // A handler still waiting out its play delay keeps waiting.
    if (mMusicWanderHandler.mState == MusicWanderHandler::eWanderState_DeActive) mMusicWanderHandler.Activate();
}

void MusicConductor::SimUpdate(const cTime& time) {
    const bool playing = audio::helper::IsMusicPlaying();
    switch (mState) {
        case eIdle:
            if (!playing) mTimeMusicEnded = NowMs();
            ReturnToWander();
            break;
        case eScripted:
        case eCombat:
        case eCutscene:
            if (playing) mPlaying = true;
            if (!playing) {
                ReturnToWander();
                // Music that was never heard did not end.
                if (mPlaying) mTimeMusicEnded = NowMs();
            }
            break;
        default:
            break;
    }
    mMusicCombatHandler.SimUpdate();
    mMusicWanderHandler.SimUpdate(time);
}

void MusicConductor::PlayMusicEvent(u32 track, u32 event) {
    // Combat and cutscenes outrank scripted music: the request is dropped, not kept for later.
    if (mState == eCombat || mState == eCutscene) return;
    audio::helper::IMusicChannels* music = audio::helper::MusicChannels();
    if (music == nullptr) return;
    // A second scripted event leaves mPreviousState alone, so it still names the state before the
    // first one.
    if (mState != eScripted) {
        mPlaying = false;
        if (mState == eWander) mMusicWanderHandler.DeActivate();
        mPreviousState = mState;
        mState = eScripted;
    }
    const s32 channel = music->GetChannel(track);
    // A change of track stops the channel used last, so that the old track does not play on under
    // the new one.
    if (channel != mLastChannelPlayed) music->StopChannel(mLastChannelPlayed);
    music->PlayEvent(channel, event);
    mLastChannelPlayed = channel;
}

void MusicConductor::StopMusic() {
    audio::helper::IMusicChannels* music = audio::helper::MusicChannels();
    // Ends the music through an event on its channel and leaves mState alone; SimUpdate changes
    // the state once nothing plays.
    if (music != nullptr) music->PlayEvent(music->GetChannel(Hash("TqlMusic")), Hash("Fadeout3s"));
}

void MusicConductor::ActivateWander() {
    SetState(eWander);
    // Needed when the conductor is in wander already: SetState does nothing then, and the handler
    // might be inactive.
    mMusicWanderHandler.Activate();
}

void MusicConductor::DeActivateWander() {
    SetState(eIdle);
    mMusicWanderHandler.DeActivate();
}

void MusicConductor::StartCombat() {
    if (mState == eCombat) return;
    if (mState == eWander) mMusicWanderHandler.DeActivate();
    mPreviousState = mState;
    // Set before Start, whose PlayMusicEvent asks for eCombat: it finds that state reached, and
    // mPreviousState keeps the one before combat.
    mState = eCombat;
    mMusicCombatHandler.Start();
}

void MusicConductor::CombatEvent(u32 kind) {
    switch (kind) {
        case 0:
            StartCombat();
            // Matters when StartCombat returned early because the conductor was in combat already.
            // After a first successful Start the handler is in eInCombat and this call does
            // nothing.
            mMusicCombatHandler.Start();
            break;
        case 1:
            mMusicCombatHandler.Win();
            // Has to follow Win, whose PlayMusicEvent would otherwise put the conductor back into
            // combat.
            ResumePreviousState();
            break;
        case 2:
            mMusicCombatHandler.Lose();
            ResumePreviousState();
            break;
        case 3:
            mMusicCombatHandler.Exit();
            ResumePreviousState();
            break;
        case 4:
            StartCombat();
            mMusicCombatHandler.Return();
            break;
        default:
            break;
    }
}

void MusicConductor::ResumePreviousState() {
    const EState previous = mPreviousState;
    // Enter stores the state being left, so a second call would swap back.
    if (previous != mState) Enter(previous);
}

s32 MusicConductor::GetTimeSinceMusicEnded() const { return static_cast<s32>(NowMs() - mTimeMusicEnded); }

void MusicConductor::GetConductorState(char* out) const {
    static constexpr const char* kNames[] = {"Idle", "Wander", "Scripted", "Combat", "Cutscene"};
    std::snprintf(out, 10, "%s", mState <= eCutscene ? kNames[mState] : "Idle");
}
