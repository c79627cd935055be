#pragma once
// The game show as a hub subsystem: launched from the pod wall (two players at least), it loads the
// studio behind its intro, runs the stage, chooses each round's mini-game from the catalogue, hands it
// to the shell with the round's options, reads the players' scores back while the shell takes the
// round's game down, and, when the stage has finished or the players quit, returns to the pod wall
// behind its loading screen. Seven states, one current; a change runs the old state's Exit, then the
// new one's Enter. The launch seeds the game-outcome stream once, so a preset seed repeats a show.
// Main thread only.
#include "DPR/DprSubSystem.h"
#include "DPR/GameShowMiniGames.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowIntro.h"
#include "Games/GameShow/GameShowCommon.h"
#include "Games/GameShow/GameShowGame.h"
#include "Games/GameShow/GameShowResults.h"
#include "QuorvaneGameOptions.h"
#include "hybrid_reference/HybridRef.h"

class GameShowPlayer;

namespace GameShowCommon {
// Board nodes moved for finishing first, second, third and last, by show length and player count.
extern const s32 PRESET_PLAYER_POSITION_MOVE_DISTANCES[eGSL_NumGameShowLengths][4][ePP_NumPlayerPositions];
}  // namespace GameShowCommon

class GameShowManager : public DprSubSystem {
public:
    enum eLaunchResult : s32 {
        eLR_Success = 0,
        eLR_InvalidPlayerCount = 1,
        eLR_NotInValidStateToStartGameShow = 2,
    };
    using MiniGameData = GameShowMiniGames::MiniGameData;

    static constexpr u32 kMinPlayers = 2;
    static constexpr s32 kGameShowTheme = 3;
    // The mascot's show frame at which its show outfit goes on.
    static constexpr f32 kSwapPartsFrame = 134.0f;
    static GameShowOptions DEFAULT_GAMESHOW_OPTIONS;

    class State {
    public:
        virtual ~State() = default;
        virtual void Enter(GameShowManager*) {}
        virtual void Update(GameShowManager*) {}
        virtual void Exit(GameShowManager*) {}
        virtual const char* GetName() const = 0;
    };
    class WaitingToStartState : public State {
    public:
        const char* GetName() const override { return "WaitingToStart"; }
    };
    class WaitingForGameShowToLoadState : public State {
    public:
        void Enter(GameShowManager* self) override;
        void Update(GameShowManager* self) override;
        const char* GetName() const override { return "WaitingForGameShowToLoad"; }
        s32 mState = 0;
        bool mbSwappedKRPParts = false;
    };
    class PlayingGameShowState : public State {
    public:
        void Enter(GameShowManager* self) override;
        void Update(GameShowManager* self) override;
        void Exit(GameShowManager* self) override;
        const char* GetName() const override { return "PlayingGameShow"; }
    };
    class PlayingMiniGameState : public State {
    public:
        void Enter(GameShowManager*) override { mbResultsObtained = false; }
        void Update(GameShowManager* self) override;
        const char* GetName() const override { return "PlayingMiniGame"; }
        bool mbResultsObtained = false;
    };
    class ShowingGameShowResultsState : public State {
    public:
        void Enter(GameShowManager* self) override;
        void Update(GameShowManager* self) override;
        const char* GetName() const override { return "ShowingGameShowResults"; }
    };
    class ShowingGameShowOutroState : public State {
    public:
        void Enter(GameShowManager* self) override;
        void Update(GameShowManager* self) override;
        const char* GetName() const override { return "ShowingGameShowOutro"; }
    };
    class ShowingGameShowLoadingGamePodState : public State {
    public:
        void Enter(GameShowManager* self) override;
        void Update(GameShowManager* self) override;
        void Exit(GameShowManager* self) override;
        const char* GetName() const override { return "ShowingGameShowLoadingGamePod"; }
        static void LoadingScreenResult(GameShowManager* self, FeGameShowIntroExitChoice choice);
        void LoadDpr(GameShowManager* self);
        void SwitchToDpr(GameShowManager* self);
        void RemoveOutroScreen(GameShowManager* self);
        bool mRequestQuit = false;
        bool mLoading = false;
        bool mLoaded = false;
        bool mCameFromQuitGame = false;
    };

    GameShowManager();
    GameShowManager(const GameShowManager&) = delete;
    // Tests start again from a fresh manager: its states and options; the one stage stays.
    GameShowManager& operator=(const GameShowManager& other);

    // Once: the catalogue, every history empty, waiting to start.
    void Init() override;
    void Deinit() override;
    // A show has been launched and is not over.
    bool IsActive() override;
    // The studio is up: past loading and before the return to the pod wall.
    bool IsInGameShow() const;
    void Activate() override {}
    void Deactivate() override;
    void Update() override;

    s32 LaunchGameShow(const GameShowOptions& options);
    // The shell's quit: at once between rounds, after the round's game has ended otherwise.
    static void QuitGameShow(GameShowManager* self);
    void EndGameShowAndReturnToGamePod(bool cameFromQuitGame);
    // Only once the stage is up.
    void PlayCrowdReaction(GameShowCommon::eCrowdReaction reaction);
    // The show's record of the player on a seat; null outside the show's players.
    GameShowPlayer* GetPlayer(s32 seat);
    // Tests and stand-ins for a running show: marks a show running (or not) without launching one.
    void SetActive(bool active);

    void ChooseNextMiniGame(GameShowCommon::eMiniGameCategory category, GameShowCommon::eReasonForMiniGame reason) {
        mMiniGames.ChooseNextMiniGame(category, reason, mOptions.mbEachPlayerHasOwnController);
    }
    // Hands the chosen mini-game to the shell with the round's options.
    void StartNextMiniGame();
    // The round's scores from the shell's game, with the board nodes' modifiers.
    void ReadMiniGameResults();
    void ShutdownGameShow();
    // The studio stands where the room does, and a round's game takes the physics world to itself: of
    // its 60 bodies one is the world's own and a block-tower round needs 58, so the room's bodies leave
    // the world while the show runs and come back when the stage goes. Collision meshes (the room's
    // level collision) stay, as their entities' switch leaves them.
    void TakeRoomBodiesOutOfTheWorld();
    void PutRoomBodiesBack();
    void ShowLoadingBackgroundScreen();
    void RemoveLoadingBackgroundScreen();
    void FadeLoadingBackgroundScreen(bool fadeIn);
    void ChangeState(State& state);
    const char* GetStateName() const { return mpCurState != nullptr ? mpCurState->GetName() : "None"; }

    WaitingToStartState mWaitingToStartState;
    WaitingForGameShowToLoadState mWaitingForGameShowToLoadState;
    PlayingGameShowState mPlayingGameShowState;
    PlayingMiniGameState mPlayingMiniGameState;
    ShowingGameShowResultsState mShowingGameShowResultsState;
    ShowingGameShowOutroState mShowingGameShowOutroState;
    ShowingGameShowLoadingGamePodState mShowingGameShowLoadingGamePodState;
    State* mpCurState = nullptr;
    // The stage lives as long as the program: at exit the UI and entity managers it would hand its
    // screens and entity copies back to may be gone already.
    GameShowGame& mGameShowGame;
    s32 mThemeToRestoreIdx = -1;
    GameShowOptions mOptions;
    GameShowResults mLastMiniGameResults;
    GameShowMiniGames mMiniGames;
    HybridRef mGameShowBackgroundHybridRef;
    GUIScreen mGUIScreen{2};
    bool mbPlayingIntroScreen = false;
    // The stage while it is up; null otherwise, and the hosted games hear no crowd.
    GameShowGame* m_pGameShowGame = nullptr;
    GameShowCommon::eCrowdReaction m_LastCrowdReaction = GameShowCommon::eCR_None;
    // The round handed back and not yet reported: its game and reason, reported once the stage has
    // moved the pieces and decides again.
    bool mbRoundToReport = false;
    MiniGameData mReportedRound;
    GameShowCommon::eReasonForMiniGame mReportedReason = GameShowCommon::eRFMG_Invalid;
    // The room's entities switched off for the show, each known again by its address and name.
    struct RoomBody {
        Hybrid* mpEntity;
        u32 mNameHash;
    };
    static constexpr s32 kMaxRoomBodies = 60;
    RoomBody mRoomBodies[kMaxRoomBodies] = {};
    s32 mNumRoomBodies = 0;

private:
    // "quorvane: game show round k: ..." with the round's scores, places, moves and the pieces' nodes.
    void ReportRound();
    // "quorvane: game show: finished, ..." with the length, seats, rounds, sectors and the winner.
    void ReportShow();
};

extern GameShowManager gGameShowManager;
