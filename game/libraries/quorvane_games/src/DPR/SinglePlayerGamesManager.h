#pragma once
// The high-score mode, the game-show pod's offer to one signed-in player: ten mini-games of the hosted
// games in a row, each against a target read from "singlePlayerScoreGrid.csv". Beating a target raises
// the multiplier, missing one wipes it; between rounds the player may bank the unbanked points times the
// multiplier (at least 1), and after round ten what is left is banked and the total enters the
// high-score table of game 16. As a hub subsystem it runs thirteen states, one current at a time, each
// a member object; a change runs the old state's Exit, then the new one's Enter. Main thread only.
#include <map>
#include <vector>

#include "Common/Callback.h"
#include "DPR/DprSubSystem.h"
#include "DPR/VeriVuzadAvuziRewardsManager.h"
#include "Frontend/Flows/PausedFlow.h"
#include "Frontend/quorvane_screen_implementation/UnlockReward/UnlockRewardFlow.h"
#include "Frontend/GUIStringId.h"
#include "Frontend/GenericMenuChoice.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/MessageBoxes.h"
#include "Frontend/quorvane_screen_implementation/VeriVuzadAvuzi/cFeHSMScreens.h"
#include "QuorvaneGame.h"
#include "QuorvaneGameOptions.h"
#include "game_timer/GameTimer.h"
#include "platform/types.h"

class cFeBase;

class SinglePlayerGamesManager : public DprSubSystem {
public:
    static constexpr s32 kGamesPerRun = 10;
    static constexpr s32 kTargetColumns = 10;
    static constexpr QuorvaneGame kHighScoreGame = eGAMESHOW;  // the table the run's total enters
    // Refused draws before the remaining slots take registry entries in order.
    static constexpr s32 kMaxRefusedDraws = 1000;
    static constexpr const char* kScoreFile = "singlePlayerScoreGrid.csv";

    static GameShowOptions DEFAULT_SINGLE_PLAYER_GAME_OPTIONS;

    struct MiniGameData {
        QuorvaneGame mBaseGame = eINVALID;
        s32 mID = 0;
        GUIStringId mStringID;
        GUIStringId mDescriptionText;
        GUIStringId mInstructionsText;
        s32 mIndex = 0;
        bool operator==(const MiniGameData& other) const { return mBaseGame == other.mBaseGame && mID == other.mID; }
        bool SameBase(const MiniGameData& other) const { return mBaseGame == other.mBaseGame; }
    };
    struct HSMScoreData {
        s32 mCurrentScore = 0;       // unbanked
        s32 mCurrentMultiplier = 0;  // 0: none
        s32 mCurrentChain = 0;
        s32 mBankedScore = 0;
        s32 mRoundScore = 0;
    };
    struct Round {
        s32 mCurrentRoundNumber = 1;
    };
    struct SGameNameEnumPair {
        const char* mpGameName;
        QuorvaneGame mQuorvaneGame;
    };
    using ScoreRow = std::vector<s32>;

    class State {
    public:
        virtual ~State() = default;
        virtual void Enter(SinglePlayerGamesManager*) {}
        virtual void Update(SinglePlayerGamesManager*) {}
        virtual void Exit(SinglePlayerGamesManager*) {}
        // Whether the quit and pause buttons work.
        virtual bool EnablePause() const { return true; }
        // Builds the state's screen; again after the pause menu or the quit question closes.
        virtual void LoadFengScreen(SinglePlayerGamesManager*) {}
        virtual const char* GetName() const = 0;
    };
    class WaitingToStartState : public State {
    public:
        bool EnablePause() const override { return false; }
        const char* GetName() const override { return "WaitingToStart"; }
    };
    class WaitingForGameShowToLoadState : public State {
    public:
        void Enter(SinglePlayerGamesManager* self) override;
        bool EnablePause() const override { return false; }
        const char* GetName() const override { return "WaitingForGameShowToLoad"; }
    };
    class MorePlayersForGameShowPromptState : public State {
    public:
        void Enter(SinglePlayerGamesManager* self) override;
        void Exit(SinglePlayerGamesManager* self) override;
        bool EnablePause() const override { return false; }
        const char* GetName() const override { return "MorePlayersForGameShowPrompt"; }
        static void Result(SinglePlayerGamesManager* self, MessageBoxChoice choice);
    };
    class InstructionScreenState : public State {
    public:
        void Enter(SinglePlayerGamesManager* self) override;
        void Exit(SinglePlayerGamesManager* self) override;
        bool EnablePause() const override { return false; }
        const char* GetName() const override { return "InstructionScreen"; }
        static void Done(SinglePlayerGamesManager* self);
    };
    class BankScreenState : public State {
    public:
        void Enter(SinglePlayerGamesManager* self) override { LoadFengScreen(self); }
        void Update(SinglePlayerGamesManager* self) override;
        void Exit(SinglePlayerGamesManager*) override { mBankScreen = nullptr; }
        void LoadFengScreen(SinglePlayerGamesManager* self) override;
        const char* GetName() const override { return "BankScreen"; }
        static void Result(SinglePlayerGamesManager* self, HSMBankChoice choice);
        cFeHSMBank* mBankScreen = nullptr;
    };
    class GameIntroState : public State {
    public:
        void Enter(SinglePlayerGamesManager* self) override;
        void LoadFengScreen(SinglePlayerGamesManager* self) override;
        const char* GetName() const override { return "GameIntro"; }
        static void Continue(SinglePlayerGamesManager* self);
    };
    class ShowingTargetScoreState : public State {
    public:
        void Enter(SinglePlayerGamesManager* self) override;
        void Update(SinglePlayerGamesManager* self) override;
        void Exit(SinglePlayerGamesManager* self) override;
        const char* GetName() const override { return "ShowingTargetScore"; }
        static void Continue(SinglePlayerGamesManager* self);
        cFeHSMScoreToBeat* mScoreToBeatScreen = nullptr;
        GameTimer mOutroTimer;
    };
    class PlayingGameShowState : public State {
    public:
        void Enter(SinglePlayerGamesManager* self) override;
        void Update(SinglePlayerGamesManager* self) override;
        void Exit(SinglePlayerGamesManager* self) override;
        const char* GetName() const override { return "PlayingGameShow"; }
    };
    class PlayingMiniGameState : public State {
    public:
        void Enter(SinglePlayerGamesManager* self) override;
        void Update(SinglePlayerGamesManager* self) override;
        void Exit(SinglePlayerGamesManager* self) override;
        const char* GetName() const override { return "PlayingMiniGame"; }
        bool mbResultsObtained = false;
        s32 mGameScore = 0;
        GameTimer mTimer;
    };
    class ShowingMiniGameResultsState : public State {
    public:
        void Enter(SinglePlayerGamesManager* self) override;
        void LoadFengScreen(SinglePlayerGamesManager* self) override;
        const char* GetName() const override { return "ShowingMiniGameResults"; }
        static void Continue(SinglePlayerGamesManager* self);
        s32 mRoundScore = 0;
        s32 mSuccessScore = 0;
        s32 mCurrentMultiplier = 0;
        QuorvaneGame mBaseGame = eINVALID;
    };
    class FinalScoreScreenState : public State {
    public:
        void Enter(SinglePlayerGamesManager* self) override;
        void Exit(SinglePlayerGamesManager* self) override;
        bool EnablePause() const override { return false; }
        const char* GetName() const override { return "FinalScoreScreen"; }
        static void Result(SinglePlayerGamesManager* self, ScoresChoice choice);
        cFeHSMFinalScore* mFinalScoreScreen = nullptr;
    };
    class ShowingUnlockedRewardsState : public State {
    public:
        void Enter(SinglePlayerGamesManager* self) override;
        void Exit(SinglePlayerGamesManager* self) override;
        bool EnablePause() const override { return false; }
        const char* GetName() const override { return "ShowingUnlockedRewards"; }
        static void RewardsShown(SinglePlayerGamesManager* self, FE::EUnlockRewardFlowResult result);
        static void CustomiseAnswer(SinglePlayerGamesManager* self, MessageBoxChoice choice);
        bool m_exitToKRP = false;
    };
    class ReturningToGamePodState : public State {
    public:
        void Enter(SinglePlayerGamesManager* self) override;
        void Update(SinglePlayerGamesManager* self) override;
        bool EnablePause() const override { return false; }
        const char* GetName() const override { return "ReturningToGamePod"; }
    };

    SinglePlayerGamesManager();
    ~SinglePlayerGamesManager();
    SinglePlayerGamesManager(const SinglePlayerGamesManager&) = delete;
    SinglePlayerGamesManager& operator=(const SinglePlayerGamesManager&) = delete;

    // Once: reads the target file, fills the registry and waits to start.
    void Init() override;
    void Deinit() override;
    // From the start prompt until the run shuts down.
    bool IsActive() override;
    // Starts a run: music, score, the ten mini-games, the background, the start prompt.
    void Activate() override;
    void Deactivate() override;
    void Update() override;

    // 2 while a run is under way (nothing changes); 1 when the players are not exactly one (after the
    // option copy); 0 when the run is prepared and the pod wall hands over.
    s32 Launch(const GameShowOptions& options);
    // The shell's quit of the run: straight to the rewards.
    static void QuitGame(SinglePlayerGamesManager* self);
    void SetLoadingBackgroundOn(bool on);
    // The target of a row's column; 0 (traced once per game) for a game without an entry, a missing row
    // or a row without the column.
    s32 GetSuccessScore(QuorvaneGame game, s32 row, s32 column);
    void RegisterMiniGame(QuorvaneGame game, s32 id, GUIStringId title, GUIStringId description, GUIStringId controls);
    void StartSelectedMiniGame();
    template <typename T>
    void PrepareOptions(T& options, s32 id);
    void GenerateMiniGamesToPlay();
    void CheckQuitCommand();
    static void EndAndReturnToGamePod(SinglePlayerGamesManager* self);
    void Shutdown();
    void CloseFinalWinnerScreen();
    static void EndGameResult(SinglePlayerGamesManager* self, GenericMenuChoice choice);
    static void PausedFlowResult(SinglePlayerGamesManager* self);

    // Reads the target table from the CSV reader's copy of the file; the table is left empty when the
    // file is not loaded.
    void ParseScoresCSV();
    // Reads the target table from the file's bytes.
    void ParseScores(const u8* data, u32 size);

    void ChangeState(State& state);
    // The round's mini-game, its background and the pre-load of its stream.
    void SelectRoundMiniGame();
    // A finished round's score against its target.
    void ScoreRound(s32 score);
    // Banks the unbanked score times the multiplier (at least 1).
    void Bank(bool final);
    // The current state's name; "None" before Init.
    const char* GetStateName() const { return mpCurState != nullptr ? mpCurState->GetName() : "None"; }
    // Tests only: back to the state after construction (no state, empty tables).
    void ResetForTests();

    WaitingToStartState mWaitingToStartState;
    WaitingForGameShowToLoadState mWaitingForGameShowToLoadState;
    MorePlayersForGameShowPromptState mMorePlayersForGameShowState;
    InstructionScreenState mInstructionScreenState;
    BankScreenState mBankState;
    GameIntroState mGameIntroState;
    ShowingTargetScoreState mShowingTargetScoreState;
    PlayingGameShowState mPlayingGameShowState;
    PlayingMiniGameState mPlayingMiniGameState;
    ShowingMiniGameResultsState mShowingMiniGameResultsState;
    FinalScoreScreenState mFinalScoreScreenState;
    ShowingUnlockedRewardsState mShowingUnlockedRewardsState;
    ReturningToGamePodState mReturningToGamePodState;

    State* mpCurState = nullptr;
    GameShowOptions mOptions;
    s32 mGamesPlayedCount = 0;
    s32 mRoundSuccessScore = 0;
    std::vector<MiniGameData> mMiniGameDataList;
    MiniGameData mGamesToPlay[kGamesPerRun];
    MiniGameData mCurrentGameData;
    HSMScoreData mScoreData;
    Round mRound;
    std::vector<SGameNameEnumPair> mGameNameEnumPairings;
    std::map<QuorvaneGame, std::vector<ScoreRow>> mGameToScoreMap;
    PausedFlow mPausedFlow;
    bool mStartedToQuit = false;
    VeriVuzadAvuziRewardsManager mRewards;
    cFeBase* mpBackground = nullptr;
    // Games whose missing targets were traced already.
    u32 mTracedMissingTargets = 0;
};

extern SinglePlayerGamesManager gSinglePlayerGamesManager;
