#pragma once
// The base of the reaction toy's mode objects: a small machine of one current state switched by game
// events, the states every mode shares (camera set-up, clock refill, changing and disabling a player, a
// delay, the end of the game), the clock of timed play and the screens shown between turns. A mode
// handles the events it knows and passes the rest to the base's OnEvent. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIScreen.h"
#include "Games/GameShow/GameShowCommon.h"
#include "Games/Vimbo/VimboDevice.h"
#include "Games/Vimbo/VimboSequencer.h"
#include "Maths/cTime.h"
#include "QuorvaneGameOptions.h"
#include "game_timer/GameTimer.h"
#include "platform/types.h"

class Vimbo;
class VimboPlayer;

enum VimboGameEvent : s32 {
    eGE_Finished_SetupCam = 0,
    eGE_Finished_RefillClock = 1,
    eGE_Finished_RefillClock_Gameplay = 2,
    eGE_Finished_BeginGame = 3,
    eGE_Do_Warmup = 4,
    eGE_Finished_Warmup = 5,
    eGE_Do_Bridge = 6,
    eGE_Finished_Bridge = 7,
    eGE_Do_SpinDevice = 8,
    eGE_Finished_SpinDevice = 9,
    eGE_Finished_UpdatePlay = 10,
    eGE_End_Game = 11,
    eGE_Quickchange_Player = 12,
    eGE_Finished_Quickchange_Player_Play_Delay = 13,
    eGE_Quickchange_Player_Play = 14,
    eGE_Disable_Player_And_Finish = 15,
    eGE_Quickchange_Player_Play_And_Disable = 16,
    eGE_Quickchange_Player_Play_And_Disable_But_Dont_Eliminate = 17,
    eGE_Finished_Quickchange_Player_Play = 18,
    eGE_Quickchange_Player_Bridge = 19,
    eGE_Finished_Quickchange_Player_Bridge = 20,
    eGE_Quickchange_Player_Warmup = 21,
    eGE_Finished_Quickchange_Player_Warmup = 22,
};

enum CrowdMood : s32 { eCrowdMood_Positive = 0, eCrowdMood_Negative = 1 };
enum CrowdVociferousness : s32 { eCrowdVociferousness_Vociferous = 0, eCrowdVociferousness_Tranquil = 1 };

class VimboGameBase {
public:
    class State {
    public:
        virtual ~State() = default;
        virtual void Enter(VimboGameBase*) {}
        virtual void Update(VimboGameBase*) {}
        virtual void Exit(VimboGameBase*) {}
    };

    // Re-selects the game's camera when another took over, and waits for its blend.
    class StateSetupCamera : public State {
    public:
        void Update(VimboGameBase* mode) override;
    };

    class StateRefillClock : public State {
    public:
        void Enter(VimboGameBase* mode) override;
        void Update(VimboGameBase* mode) override;

        s32 mClockTimeoutMs = 0;
        cTime mClockRefillTimer;
        VimboGameEvent mEvent = eGE_Finished_RefillClock;
    };

    class StateChangingPlayer : public State {
    public:
        static constexpr s32 kMinMs = 500;
        void Enter(VimboGameBase* mode) override;
        void Update(VimboGameBase* mode) override;
        // The device's fly-off may turn into its fly-on: until then it holds the device for ever.
        void Exit(VimboGameBase* mode) override;
        void NotifySectionChanged() { mChangedSection = true; }

        VimboGameEvent mEvent = eGE_Finished_Quickchange_Player_Play;
        cTime mDelayTime;
        bool mWaitForSequencer = false;
        bool mChangedPlayer = false;
        bool mScreenCleared = false;
        bool mChangedSection = false;
        bool mPlayFill = false;
    };

    class StateDisablingPlayer : public State {
    public:
        void Enter(VimboGameBase* mode) override;
        void Update(VimboGameBase* mode) override;

        VimboGameEvent mEvent = eGE_Finished_UpdatePlay;
        bool mScreenCleared = false;
        bool mDisabled = false;
        s32 mPlayerToDisable = -1;
    };

    class StateDelay : public State {
    public:
        void Enter(VimboGameBase* mode) override;
        void Update(VimboGameBase* mode) override;

        s32 mDelayMs = 0;
        cTime mTimer;
        VimboGameEvent mEvent = eGE_End_Game;
        bool mWaitForAudio = false;
    };

    class StateEndGame : public State {
    public:
        static constexpr s32 kNeutralFrom = 22;
        static constexpr s32 kGoodFrom = 44;
        void Enter(VimboGameBase* mode) override;
        void Update(VimboGameBase* mode) override;
    };

    VimboGameBase() = default;
    VimboGameBase(const VimboGameBase&) = delete;
    VimboGameBase& operator=(const VimboGameBase&) = delete;
    // The owner holds the mode in a unique_ptr, so a mode is destroyed through the base.
    virtual ~VimboGameBase();

    virtual void Init(Vimbo* game, const VimboOptions& options);
    virtual void DeInit();
    // An outside request to start play at once.
    virtual void NotifyOfStartFromJuice() = 0;
    virtual void SetUpHUD(const VimboOptions& options);
    virtual void UpdateOptions(const VimboOptions&) {}
    virtual void OnEvent(VimboGameEvent event);

    // Once a frame from the game.
    void Update(cTime clock);
    // Exit of the current state, the new one current, its Enter.
    void ChangeState(State* next);
    bool IsCurrent(const State& state) const { return mCurrentState == &state; }

    void UpdateClock();
    void CheckForTimerEndGame();
    bool IsClockReady() const;
    void SetSequencerLevel();
    // The sequencer's per-beat and section-changed calls.
    static void BeatEventTrigger(VimboGameBase* mode, s32 beat);
    static void SectionChangedTrigger(VimboGameBase* mode, eSequenceTempo tempo);
    void ShowScores(bool streak);
    void HideAllScores();
    void SetTiebreakerHUD(bool on);
    // The device's calls: a correct action, a component-select score, to the current player's score.
    static void ActionSuccessGameplayCallback(VimboGameBase* mode, const VimboDevice::ResponsePayload& payload);
    static void ComponentSelectGameplayCallback(VimboGameBase* mode, s32 score, const cVector& position);
    void SetTurnsTilNextPlayer();
    void AddComponent(bool random);
    void AddAllBasicComponents();
    void PlayFailEffects();
    // Plays a crowd reaction when a uniform draw r in [0, 1) is at least 1 - probability; the reaction
    // chosen, or eCR_None.
    GameShowCommon::eCrowdReaction PlayCrowdSound(float probability, CrowdMood mood, CrowdVociferousness loudness);

    // [SECTION] What the game-show rounds share
    // Into the refill-clock, delay or changing-player state with what it needs; a show round's change
    // of player does not wait for the music's section.
    void EnterRefillClock(s32 ms, VimboGameEvent event);
    void EnterDelay(s32 ms, VimboGameEvent event);
    void EnterChangingPlayer(VimboGameEvent event);
    // The events the show rounds handle alike: the refilled clock (or first delay) begins the round, or
    // goes back to play once it has `started`; the begun round plays; a quick change passes the toy at
    // once, and play resumes `resumeMs` after it. False, having done nothing, for any other event.
    bool OnShowRoundEvent(VimboGameEvent event, State& begin, State& play, bool started, s32 resumeMs);

    // [SECTION] Between-turns screens
    // Two of the first local seats on one controller.
    bool HasSharedController() const;
    void ShowPlayerReadyOrPadScreen();
    void ShowPlayersReady(bool currentOnly, bool allPlayers);
    void ShowPassPad();
    void ShowDisabledPlayer(s32 id);
    void ClearScreen();
    static void ChangePlayerCompleteCallback(VimboGameBase* mode);
    static void DisabledPlayerCompleteCallback(VimboGameBase* mode);

    // The game's current player, or null when the order is empty.
    VimboPlayer* CurrentPlayer() const;
    VimboDevice* Device(s32 i) const;
    // The game's frame delta (ticks).
    cTime FrameDelta() const;

    Vimbo* mpBase = nullptr;
    cFeBase* mpPassPadScreen = nullptr;
    GUIScreen mPassPadHolder{1};
    s32 mTurnsTilNextPlayer = 0;
    bool mWaitingToChangePlayer = false;
    bool mShowingScreen = false;
    bool mWantEndOfRound = false;
    bool mStartedTimer = false;
    GameTimer mGameTime;
    State* mCurrentState = nullptr;
    StateSetupCamera mStateSetupCamera;
    StateRefillClock mStateRefillClock;
    StateChangingPlayer mStateChangingPlayer;
    StateDisablingPlayer mStateDisablingPlayer;
    StateDelay mStateDelay;
    StateEndGame mStateEndGame;
};

// A game-show round's begin and play states: Enter and Update are the round's static BeginGameEnter,
// BeginGameUpdate, PlayEnter and PlayUpdate.
template <typename Round>
class VimboRoundBeginState : public VimboGameBase::State {
public:
    void Enter(VimboGameBase* mode) override { Round::BeginGameEnter(mode, *this); }
    void Update(VimboGameBase* mode) override { Round::BeginGameUpdate(mode, *this); }

    bool mForceStartJuice = false;
    // The start speech's, in the rounds that wait for a button.
    GameTimer mStartSFXTimer;
};

template <typename Round>
class VimboRoundPlayState : public VimboGameBase::State {
public:
    void Enter(VimboGameBase* mode) override { Round::PlayEnter(mode); }
    void Update(VimboGameBase* mode) override { Round::PlayUpdate(mode); }
};
