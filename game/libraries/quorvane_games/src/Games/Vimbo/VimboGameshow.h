#pragma once
// The reaction toy's short game-show rounds, each a mode object on the one toy handed from player to
// player: checkpoint challenge (a clock per player that correct actions refill), round trip (the toy
// travels to a random other player after each call, a miss knocks the player out), head to head (every
// player at once against one clock), watch it match it (ever longer chains to repeat) and last one
// standing (with its follow-my-lead and colour-confusion forms). The same rounds run in the single-player
// high-score mode as a solo score run. Main thread only.
#include "Frontend/GuiComponents.h"
#include "Games/Vimbo/VimboGameBase.h"
#include "Games/Vimbo/VimboIntensity.h"

// Three successes lift the toy one level where the game-show rounds say so; all call kinds on.
class LastOneStandingIntensityProgression : public VimboGameshowProgression {
public:
    void UpdateRequestMode() override;
};

// Two successes a level, colour calls only, and each success turns the toy's colours one step on.
class ColourConfusionIntensityController : public VimboStandardIntensityProgression {
public:
    static constexpr s32 kGropers = 3;
    s32 GetSuccessesPerLevel() const override { return 2; }
    void UpdateRequestMode() override;
    void OnSuccess() override;

    VimboDevice* mDevice = nullptr;
    s32 mCurrentGroper = 0;
};

// What the checkpoint challenge's bonus-time pop-up shows for a bonus, in whole milliseconds.
struct VimboExtraTimeText {
    const char* format;
    GUIColour colour;
    s32 seconds;
    s32 tenths;
};

class VimboGameshowCheckpointChallenge : public VimboGameBase {
public:
    static constexpr s32 kTurnMs = 20000;
    static constexpr s32 kFirstBonusMs = 1500;
    static constexpr s32 kBonusStepMs = 100;

    using StateBeginGame = VimboRoundBeginState<VimboGameshowCheckpointChallenge>;
    using StateUpdatePlay = VimboRoundPlayState<VimboGameshowCheckpointChallenge>;
    static void BeginGameEnter(VimboGameBase* mode, StateBeginGame& state);
    static void BeginGameUpdate(VimboGameBase* mode, StateBeginGame& state);
    static void PlayEnter(VimboGameBase* mode);
    static void PlayUpdate(VimboGameBase* mode);

    // The base's clean-up too: the round leaves no components or screen behind.
    void DeInit() override { VimboGameBase::DeInit(); }
    void NotifyOfStartFromJuice() override {}
    void OnEvent(VimboGameEvent event) override;
    void AddBonusTime(s32 bonusMs);
    static VimboExtraTimeText ExtraTimeText(s32 bonusMs);

    static void SequencedEventTrigger(VimboGameshowCheckpointChallenge* mode, s32 msToNextEvent);
    static void TurnSuccessCheckpointChallengeCallback(VimboGameshowCheckpointChallenge* mode);
    static void TurnFailCheckpointChallengeCallback(VimboGameshowCheckpointChallenge* mode);
    // The running clock at 0 passes the toy on, or ends the round with one player left.
    static void CheckForTimerFastestMaestro(VimboGameshowCheckpointChallenge* mode);

    ActionGenerator mActionGenerator;
    s32 mCorrectActionBonus = kFirstBonusMs;
    VimboGameshowProgression mIntensityController;
    StateBeginGame mStateBeginGame;
    StateUpdatePlay mStateUpdatePlay;
    S32String mExtraSeconds = {};
    S32String mExtraTenths = {};
};

class VimboGameshowRoundTrip : public VimboGameBase {
public:
    using StateBeginGame = VimboRoundBeginState<VimboGameshowRoundTrip>;
    using StateUpdatePlay = VimboRoundPlayState<VimboGameshowRoundTrip>;
    static void BeginGameEnter(VimboGameBase* mode, StateBeginGame& state);
    static void BeginGameUpdate(VimboGameBase* mode, StateBeginGame& state);
    static void PlayEnter(VimboGameBase* mode);
    static void PlayUpdate(VimboGameBase* mode);

    void Init(Vimbo* game, const VimboOptions& options) override;
    void DeInit() override { VimboGameBase::DeInit(); }
    void NotifyOfStartFromJuice() override {}
    void OnEvent(VimboGameEvent event) override;
    void Reset() { mStartedGame = false; }
    // The basic components up to the Vimbo one, then two of the other six drawn at random.
    void AddSubsetOfComponents();

    static void SequencedEventTrigger(VimboGameshowRoundTrip* mode, s32 msToNextEvent);
    static void TurnSuccessLastOneStandingCallback(VimboGameshowRoundTrip* mode);
    static void TurnFailLastOneStandingCallback(VimboGameshowRoundTrip* mode);

    bool mStartedGame = false;
    ActionGeneratorRoundTrip mActionGenerator;
    VimboStandardIntensityProgression mIntensityController;
    StateBeginGame mStateBeginGame;
    StateUpdatePlay mStateUpdatePlay;
};

class VimboGameshowHeadToHead : public VimboGameBase {
public:
    static constexpr s32 kRoundMs = 60000;

    using StateBeginGame = VimboRoundBeginState<VimboGameshowHeadToHead>;
    using StateUpdatePlay = VimboRoundPlayState<VimboGameshowHeadToHead>;
    static void BeginGameEnter(VimboGameBase* mode, StateBeginGame& state);
    static void BeginGameUpdate(VimboGameBase* mode, StateBeginGame& state);
    static void PlayEnter(VimboGameBase* mode);
    static void PlayUpdate(VimboGameBase* mode);

    void Init(Vimbo* game, const VimboOptions& options) override;
    void DeInit() override { VimboGameBase::DeInit(); }
    void NotifyOfStartFromJuice() override {}
    void OnEvent(VimboGameEvent event) override;

    static void SequencedEventTrigger(VimboGameshowHeadToHead* mode, s32 msToNextEvent);
    static void TurnSuccessFastestMaestroCallback(VimboGameshowHeadToHead*) {}
    static void TurnFailFastestMaestroCallback(VimboGameshowHeadToHead*) {}
    static void HeadToHeadActionSuccessCallback(VimboGameshowHeadToHead* mode, const VimboDevice::ResponsePayload& payload);

    s32 mNumPlayersPlayed = 0;
    ActionGenerator mActionGenerator;
    VimboGameshowProgression mIntensityController;
    StateBeginGame mStateBeginGame;
    StateUpdatePlay mStateUpdatePlay;
};

class VimboGameshowWatchItMatchIt : public VimboGameBase {
public:
    static constexpr s32 kMaxChains = 50;

    using StateBeginGame = VimboRoundBeginState<VimboGameshowWatchItMatchIt>;
    using StateUpdatePlay = VimboRoundPlayState<VimboGameshowWatchItMatchIt>;
    static void BeginGameEnter(VimboGameBase* mode, StateBeginGame& state);
    static void BeginGameUpdate(VimboGameBase* mode, StateBeginGame& state);
    static void PlayEnter(VimboGameBase* mode);
    static void PlayUpdate(VimboGameBase* mode);

    void Init(Vimbo* game, const VimboOptions& options) override;
    void DeInit() override { VimboGameBase::DeInit(); }
    void NotifyOfStartFromJuice() override {}
    void SetUpHUD(const VimboOptions& options) override;
    void OnEvent(VimboGameEvent event) override;
    void Reset() { mStartedGame = false; }
    // The chain-text piece's title and number, then its animation.
    void ShowChainText(const char* title, s32 value);

    static void SequencedEventTrigger(VimboGameshowWatchItMatchIt* mode, s32 msToNextEvent);
    static void ActionSuccessGameplayCallback(VimboGameshowWatchItMatchIt* mode, const VimboDevice::ResponsePayload& payload);
    static void TurnSuccessLastOneStandingCallback(VimboGameshowWatchItMatchIt* mode);
    static void TurnFailLastOneStandingCallbackGameshow(VimboGameshowWatchItMatchIt* mode);
    static void TurnFailLastOneStandingCallbackHSM(VimboGameshowWatchItMatchIt* mode);

    bool mStartedGame = false;
    s32 mLevel = 0;
    s32 mLongestFullChain = 0;
    s32 mNumCorrectThisChain = 0;
    ActionGeneratorWatchMatch mActionGenerator;
    VimboGameshowProgression mIntensityController;
    StateBeginGame mStateBeginGame;
    StateUpdatePlay mStateUpdatePlay;
    S32String mChainNumber = {};
};

class VimboGameshowLastOneStanding : public VimboGameBase {
public:
    static constexpr s32 kSoloRunMs = 45000;

    using StateBeginGame = VimboRoundBeginState<VimboGameshowLastOneStanding>;
    using StateUpdatePlay = VimboRoundPlayState<VimboGameshowLastOneStanding>;
    static void BeginGameEnter(VimboGameBase* mode, StateBeginGame& state);
    static void BeginGameUpdate(VimboGameBase* mode, StateBeginGame& state);
    static void PlayEnter(VimboGameBase* mode);
    static void PlayUpdate(VimboGameBase* mode);

    void Init(Vimbo* game, const VimboOptions& options) override;
    void NotifyOfStartFromJuice() override {}
    void SetUpHUD(const VimboOptions& options) override;
    void OnEvent(VimboGameEvent event) override;
    void Reset();

    static void SequencedEventTrigger(VimboGameshowLastOneStanding* mode, s32 msToNextEvent);
    static void TurnSuccessLastOneStandingCallback(VimboGameshowLastOneStanding* mode);
    static void TurnFailLastOneStandingCallbackElimination(VimboGameshowLastOneStanding* mode);
    static void TurnFailFollowTheLeaderCallback(VimboGameshowLastOneStanding* mode);
    static void TurnFailFollowTheLeaderCallbackHSM(VimboGameshowLastOneStanding* mode);

    bool mMirraSays = false;
    bool mColourConfusion = false;
    bool mStartedGame = false;
    s32 mNumCorrectForThisPlayer = 0;
    s32 mNumCorrectToChangePlayer = 3;
    ActionGenerator mActionGenerator;
    ColourConfusionIntensityController mColourConfusionIntensityController;
    LastOneStandingIntensityProgression mIntensityController;
    StateBeginGame mStateBeginGame;
    StateUpdatePlay mStateUpdatePlay;
};
