#pragma once
// The studio audience: one reaction sound at a time with a state to fall back to when it ends, the
// applause ambience while it claps, the audience animation driven through four render-data streams on
// "Crowd2D", and two banks of four lights ("On", "Off") that cross-fade over 3 s. Ready on the second
// Init. Without "Crowd2D" no streams exist; states and sounds still change. Main thread only.
#include "Games/GameShow/GameShowCommon.h"
#include "game_timer/GameTimer.h"
#include "hybrid_reference/HybridRef.h"

class cVodezWriter;

class GameShowCrowd {
public:
    static constexpr u32 kNumStreams = 4;
    static constexpr u32 kNumLightColumns = 4;
    static constexpr f32 kLightFadeSeconds = 3.0f;
    static constexpr f32 kAmbienceFadeSeconds = 0.25f;

    enum eState : s32 {
        eS_Invalid = -1,
        eS_Clapping = 0,
        eS_Quiet = 1,
        eS_PlayingCheer = 2,
        eS_PlayingBigOooo = 3,
        eS_PlayingGasp = 4,
        eS_PlayingAhh = 5,
        eS_PlayingSmallOooo = 6,
        eS_PlayingWahHay = 7,
        eS_PlayingWhoo = 8,
        eS_NumStates = 9,
    };
    enum eGroperCrowdState : s32 { eGCS_Invalid = -1, eGCS_Clapping = 0, eGCS_Still = 1, eGCS_Lose = 2, eGCS_Win = 3 };
    enum eCrowdLightState : s32 { eCLS_Invalid = -1, eCLS_On = 0, eCLS_Off = 1, eCLS_NumCrowdLightStates = 2 };
    static constexpr const char* CROWD_LIGHT_STATE_NAMES[eCLS_NumCrowdLightStates] = {"On", "Off"};
    enum eInitialisationState : s32 {
        eIS_Invalid = 0,
        eIS_WaitingForLowResCharModelsToBeCreated = 1,
        eIS_WaitingForCrowdAssetsToLoad = 2,
        eIS_Initialised = 3,
    };

    GameShowCrowd() = default;
    GameShowCrowd(const GameShowCrowd&) = delete;
    GameShowCrowd& operator=(const GameShowCrowd&) = delete;
    ~GameShowCrowd() { DeInit(); }

    bool Init();
    bool IsInitialised() const { return mInitialisationState == eIS_Initialised; }
    void DeInit();
    void Update();
    // The next state is always taken; the same state only replays its sound, and only when asked.
    void SetState(eState state, eState next, bool replay);
    void SetCrowdLightState(eCrowdLightState bank);
    // Null for the states without a sound.
    static const char* GetSoundEffectForState(eState state);
    void UpdateCrowdLights();
    void SetGroperCrowdState(eGroperCrowdState state);
    u32 GetNumStreams() const;

    bool mbVisible = true;
    bool mbUseLargeCrowd = false;
    eInitialisationState mInitialisationState = eIS_Invalid;
    cVodezWriter* mpCrowdGroperWriterList[kNumStreams] = {};
    eGroperCrowdState mGroperCrowdState = eGCS_Invalid;
    eState mState = eS_Invalid;
    eState mPreviousState = eS_Invalid;
    eState mNextState = eS_Invalid;
    u32 mSoundNameHash = 0xFFFFFFFFu;
    u32 mPreviousSoundNameHash = 0xFFFFFFFFu;
    eCrowdLightState mCrowdLightState = eCLS_Invalid;
    eCrowdLightState mPreviousCrowdLightState = eCLS_Invalid;
    f32 mInitialCrowdLightIntensities[eCLS_NumCrowdLightStates][kNumLightColumns] = {};
    HybridRef mCrowdLightHybridRef[eCLS_NumCrowdLightStates][kNumLightColumns];
    GameTimer mCrowdLightTransitionTimer;

private:
    void CreateStreams();
    void SetLightIntensity(s32 bank, u32 column, f32 intensity);
    f32 GetLightIntensity(s32 bank, u32 column) const;
};
