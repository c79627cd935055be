#pragma once
// The reaction toy's standard mode (game modes 0 and 1): the device calls actions in time with the
// music and the current player performs them. Mode 0 plays the four basic components and counts the
// streak, 250 correct actions beating the game; mode 1 brings in the five advanced components through
// bridges and counts points. In turn play the device passes between players every few turns; in timed
// play every player plays at once against the clock. Main thread only.
#include "Frontend/GuiComponents.h"
#include "Games/Vimbo/VimboGameBase.h"
#include "Games/Vimbo/VimboIntensity.h"

class VimboGame : public VimboGameBase {
public:
    static constexpr s32 kWinningActions = 250;
    static constexpr s32 kMaxComponents = 6;
    static constexpr float kSpinPower = 0.8f;
    static constexpr float kSpinPowerStep = 0.02f;
    static constexpr float kSpinStep = 0.05f;
    static constexpr float kOrientedBelow = 0.05f;
    static constexpr float kTurn = 6.2831855f;

    class StateBeginGame : public State {
    public:
        void Enter(VimboGameBase* mode) override;
        void Update(VimboGameBase* mode) override;
        bool ShouldStartGame(VimboGame* game);

        bool mForceStartJuice = false;
        GameTimer mStartSFXTimer;
    };

    class StateUpdateWarmUp : public State {
    public:
        void Enter(VimboGameBase* mode) override;
        void Update(VimboGameBase* mode) override;
        void Exit(VimboGameBase* mode) override;

        s32 mCorrectForCurrentComponent = 0;
    };

    class StateUpdateWarmUpAdvanced : public State {
    public:
        void Enter(VimboGameBase* mode) override;
        void Update(VimboGameBase* mode) override;
        void Exit(VimboGameBase* mode) override;
        void ProgressToNextState(VimboGame* game);
        // Device 0's advanced components give way to `type`.
        void ShowAdvanced(VimboGame* game, VimboComponent::ComponentType type);

        s32 mCorrectForCurrentComponent = 0;
        VimboComponent::ComponentType mLastCompTypeAdded = VimboComponent::eCompTypeFlickIt;
    };

    class StateUpdatePlay : public State {
    public:
        void Enter(VimboGameBase* mode) override;
        void Update(VimboGameBase* mode) override;
    };

    class StateRotatingDevice : public State {
    public:
        void Enter(VimboGameBase* mode) override;
        void Update(VimboGameBase* mode) override;
        void Exit(VimboGameBase* mode) override;
        // The angle's fraction of a turn and the power both below 0.05.
        bool IsCorrectlyOriented(const VimboDevice& device) const;
        void UpdateSpinSFX() const;

        float mRotationPower = 0.0f;
        GameTimer mTurnTimer;
    };

    class StateUpdateBridge : public State {
    public:
        void Enter(VimboGameBase* mode) override;
        void Update(VimboGameBase* mode) override;

        s32 mCorrectForCurrentComponent = 0;
    };

    void Init(Vimbo* game, const VimboOptions& options) override;
    void DeInit() override { VimboGameBase::DeInit(); }
    void NotifyOfStartFromJuice() override { mStateBeginGame.mForceStartJuice = true; }
    void SetUpHUD(const VimboOptions& options) override;
    void UpdateOptions(const VimboOptions& options) override;
    void OnEvent(VimboGameEvent event) override;

    void SortOutMultiplayerMode(const VimboOptions& options);
    void EnableLives(bool on);
    void NotifyOfCorrectAction();
    void UpdateRound();
    void PlayBeatVimboEffects();
    void UpdateRewardsScores();
    void UpdateStats();
    void EnterHighScores();
    // A free activator group drawn uniformly, then an inactive type of it; eCompTypeCount when no group
    // is free.
    VimboComponent::ComponentType GetCompTypeToAdd() const;
    // Players who take turns: the order's size.
    s32 PlayersInOrder() const;
    s32 PlayerCount() const;
    // The mascot's frozen idle while device 0 is frozen, else the genre's.
    void UpdateKrumpleIdle() const;
    void UpdatePlayers();

    static void TurnSuccessGameplayCallback(VimboGame* game);
    static void TurnFailEliminatePlayerCallback(VimboGame* game);
    static void TurnSuccessBridgeCallback(VimboGame* game);
    static void TurnFailBridgeCallback(VimboGame* game);
    static void TurnSuccessHeadToHeadCallback(VimboGame* game) { game->NotifyOfCorrectAction(); }
    static void TurnFailHeadToHeadCallback(VimboGame*) {}
    static void ActionSuccessHeadToHeadCallback(VimboGame* game, const VimboDevice::ResponsePayload& payload);
    static void SequencedEventTrigger(VimboGame* game, s32 msToNextEvent);
    static void SectionChangedTrigger(VimboGame* game, eSequenceTempo tempo);

    s32 mNumPlayersWarmedUp = 0;
    s32 mCorrectForCurrentLayout = 0;
    s32 mGameDuration = 60000;
    s32 mLastLevel = -1;
    s32 mLastMusicIntensity = -1;
    bool mSectionChangedWhilstChangingPlayer = false;
    bool mSkipTutorial = false;
    bool mEnableSpin = true;
    bool mEnableAdvancedComponents = false;
    bool mUseStreak = true;
    bool mHeadToHeadMode = false;
    bool mWantToChangePlayer = false;
    bool mWarmedUpComponents[VimboComponent::eCompTypeCount] = {};
    ActionGenerator mActionGenerator;
    VimboStandardIntensityProgression mIntensityController;
    StateBeginGame mStateBeginGame;
    StateUpdateWarmUp mStateWarmUp;
    StateRotatingDevice mStateRotateDevice;
    StateUpdateBridge mStateUpdateBridge;
    StateUpdateWarmUpAdvanced mStateWarmUpAdvanced;
    StateUpdatePlay mStateUpdatePlay;
    S32String mRoundNumber = {};
};
