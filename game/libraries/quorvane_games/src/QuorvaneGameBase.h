#pragma once
// The base of every hosted game (the five games, the game show, the hub and the test bed). The shell
// creates one game at a time through its Instance factory, calls Init, PostLoadInit, SimUpdate once
// per step until it answers false, then DeInit and delete. A game is a small machine of state objects:
// the game supplies its intro, game-play and outro states; the base supplies the shared ones (tutorial,
// results, high score, rewards, end menu, new round, leaving, waiting for the host). Rules:
// - SetBaseState exits the current state, then enters the new one; an Enter may switch again, and the
//   nested switch exits the state just entered at once.
// - A null state ends the game: SimUpdate answers false from then on.
// - Games are allocated with the tag "QuorvaneGame" and released to the global allocator by delete.
// Main thread only; state switches happen in SimUpdate or in screen callbacks run by the UI.
#include <cstddef>
#include <new>

#include "Frontend/Flows/ControllerTutorialFlow.h"
#include "Frontend/quorvane_screen_implementation/UnlockReward/UnlockRewardFlow.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/MessageBoxes.h"
#include "Frontend/quorvane_screen_implementation/Highscores/cFeScores.h"
#include "Frontend/GenericMenuChoice.h"
#include "Maths/cMatrix.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "QuorvaneGame.h"
#include "QuorvaneGameOptions.h"
#include "QuorvaneRailCamera.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "game_timer/GameTimer.h"
#include "platform/types.h"

class Hybrid;
class HybridRef;
class QuorvaneGameBase;
class QuorvanePlayer;
class cFeBase;
struct sRenderScene;
namespace QuorvaneAudio {
struct Samples;
}

// A state of a game's machine. The base Enter, Update and Exit do nothing.
class BaseState {
public:
    virtual ~BaseState() = default;
    virtual void Enter(QuorvaneGameBase* game);
    virtual void Update(QuorvaneGameBase* game);
    virtual void Exit(QuorvaneGameBase* game);
    virtual const char* GetName() = 0;
};

// A new round after the end menu: straight back to game play at the first update.
class PreGameSyncState : public BaseState {
public:
    void Update(QuorvaneGameBase* game) override;
    const char* GetName() override { return "PreGameSync"; }
};

// The controller tutorial between a game's intro and its play.
class TutorialState : public BaseState {
public:
    void Enter(QuorvaneGameBase* game) override;
    void Update(QuorvaneGameBase* game) override;
    void Exit(QuorvaneGameBase* game) override;
    const char* GetName() override { return "Tutorial"; }
};

// Saves, then goes to the game's outro.
class StateLeaveGame : public BaseState {
public:
    void Enter(QuorvaneGameBase* game) override;
    const char* GetName() override { return "LeaveGame"; }
    // The profiles, and the game pod unless this is a game-show round; nothing while restarting.
    static void AttemptSave(QuorvaneGameBase* game);
};

// A network client waiting for the host. Nothing in the shared chain enters it.
class WaitingForHostState : public BaseState {
public:
    void Enter(QuorvaneGameBase* game) override;
    void Exit(QuorvaneGameBase* game) override;
    const char* GetName() override { return "WaitingForHost"; }

    cFeBase* m_WaitingForPopup = nullptr;
    u32 m_WaitingForPopupShown = 0;  // the holder's screen count when the box went up
};

// The end menu: play again, quit or settings.
class EndScreenState : public BaseState {
public:
    void Enter(QuorvaneGameBase* game) override;
    void Exit(QuorvaneGameBase* game) override;
    const char* GetName() override { return "EndScreen"; }

    static void EndGameResult(QuorvaneGameBase* game, GenericMenuChoice choice);
    // The settings changed from the end menu: apply them and play again.
    static void EndSettingsResultContinue(QuorvaneGameBase* game);
    static void EndSettingsResultCancel(QuorvaneGameBase* game);
};

// The results screen of the game's score type.
class DisplayResultsState : public BaseState {
public:
    void Enter(QuorvaneGameBase* game) override;
    const char* GetName() override { return "ResultsScreen"; }

    static void DisplayResultsResult(QuorvaneGameBase* game, ScoresChoice choice);
    // To leaving for a game-show round, else to the high scores.
    static void MoveOn(QuorvaneGameBase* game);
};

// One reward flow per player, local and computer; then, when the main player gained a mascot part,
// the question whether to dress the mascot up.
class DisplayUnlockedRewardsState : public BaseState {
public:
    void Enter(QuorvaneGameBase* game) override;
    void Exit(QuorvaneGameBase* game) override;
    const char* GetName() override { return "UnlockRewardsScreen"; }

    static void DisplayUnlockedRewardsResult(QuorvaneGameBase* game, FE::EUnlockRewardFlowResult result);
    static void CustomiseMessageBoxResult(QuorvaneGameBase* game, MessageBoxChoice choice);
    void NextPlayer(QuorvaneGameBase* game);

    u32 m_playerId = 0;
    bool m_playerWasRewarded = false;
    bool m_exitToKRP = false;
};

// The achieved-high-score screen for each local player with a new high score; only after games of
// one local or network player.
class DisplayHighscoreState : public BaseState {
public:
    void Enter(QuorvaneGameBase* game) override;
    void Exit(QuorvaneGameBase* game) override;
    const char* GetName() override { return "HighscoreScreen"; }

    static void DisplayHighscoreResult(QuorvaneGameBase* game, ScoresChoice choice);
    void NextPlayer(QuorvaneGameBase* game);

    u32 m_playerId = 0;
    bool m_cameFromQuitGame = false;
};

class QuorvaneGameBase {
public:
    QuorvaneGameBase() = default;
    QuorvaneGameBase(const QuorvaneGameBase&) = delete;
    QuorvaneGameBase& operator=(const QuorvaneGameBase&) = delete;

    // Slot order matters to the games: keep it.
    virtual ~QuorvaneGameBase() = default;
    virtual void Init(const QuorvaneGameOptions& options);
    virtual void DeInit();
    virtual QuorvaneGame GetQuorvaneGame() const = 0;
    virtual TutorialFlowFunc GetTutorial() const = 0;
    // Once the game's stream has loaded; the games enter their intro here.
    virtual void PostLoadInit() = 0;
    // Also the name of the game's stream.
    virtual const char* GetGameName() const = 0;
    virtual s32 GetMaxGameModes();
    // Runs the current state; false once no state remains.
    virtual bool SimUpdate(const cTime& time);
    virtual void RenderUpdate(sRenderScene& scene, const cTime& time);
    // The game's sound list; null for none.
    virtual QuorvaneAudio::Samples* GetAudioSamples();
    virtual s32 GetMaxPlayers();
    virtual s32 GetMaxLocalPlayers();
    virtual s32 GetMinPlayers();
    // Null when the seat has no player.
    virtual QuorvanePlayer* GetPlayer(s32 seat);
    virtual s32 GetScore(s32 seat);
    virtual s32 GetFinalScore(s32 seat);
    virtual bool ShowFinalScores();
    virtual bool FinalScoreIsHighscore(s32 seat);
    virtual s32 GetProfileID(s32 player);
    virtual void SetGameOptions(const QuorvaneGameOptions* options);
    // Nothing without a physics world.
    virtual void SetGravity(const cVector& gravity);
    virtual BaseState* GetStateIntro() = 0;
    virtual BaseState* GetStateGamePlay() = 0;
    virtual BaseState* GetStateEndScreen();
    virtual BaseState* GetStateOutro() = 0;

    // The per-game factory behind each game's static Instance(bool): with `create` a new T (tag
    // "QuorvaneGame") bound to the static pointer `instance`; without, the existing one or null.
    template <typename T>
    static T* Instance(bool create, T** instance) {
        if (!create) {
            return *instance;
        }
        T* game = new ("QuorvaneGame") T();
        // Only ever used to write null into the slot, which is the same for every pointer type.
        game->m_InstancePtr = reinterpret_cast<QuorvaneGameBase**>(instance);
        *instance = game;
        return game;
    }

    // Games come from the tagged allocation of Instance and their memory goes back to its heap; the
    // pair is declared together so every allocation of a game matches its release.
    static void* operator new(std::size_t size, const char* tag);
    static void operator delete(void* block);

    static QuorvaneRailCamera& GetCamera() { return m_Camera; }
    // Tests only: the shared camera rebuilt as at start-up.
    static void ResetCameraForTests();

    void SetGameState(s32 state, bool unused);
    void SetBaseState(BaseState* state);
    // "(null)" when no state is current.
    const char* GetCurrentStateName() const;
    void SetStateToIntro() { SetBaseState(GetStateIntro()); }
    void FinishedStateIntro() { FinishedStateTutorial(); }
    void FinishedStateTutorial() { SetBaseState(GetStateGamePlay()); }
    void FinishedStateGamePlay() { SetBaseState(&m_DisplayResultsState); }
    void FinishedStateOutro() { SetBaseState(nullptr); }

    // The end menu, with or without its settings item; while the hub runs the game show no menu is
    // shown and the game ends back to the show.
    void FlowToEndGameScreen(const Callback1<GenericMenuChoice>& callback, bool withSettings);
    // Tells the statistics that a game of this kind was played.
    void RegisterGameStats(s32 value);
    // Sets the referenced entity's rigid body up again at the matrix, cut; nothing without a body.
    void Teleport(HybridRef& entity, const cMatrix& matrix);
    // The world point on an 800 by 450 screen (z and w 0).
    cVector Get2DPosition(const cVector& world);
    // Turns the entity's effect off and destroys it; nothing without an effects plugin.
    void KillBrisaEffect(Hybrid* entity);
    // After a customise answer of yes, the shell goes to mascot customisation once the game is down.
    void SetReturnToKRPCustomisation();
    // The camera back to the hub after a game; nothing for a game-show round or a missing animation.
    void PlayCameraOutro();

    bool m_bIsOnline = false;
    QuorvaneGameOptions m_InitialOptions;
    s32 m_GameState = -1;
    GameTimer m_AnimationTimer;
    QuorvaneGameBase** m_InstancePtr = nullptr;
    EndScreenState m_EndScreenState;
    TutorialState m_TutorialState;
    PreGameSyncState m_PreGameSyncState;
    WaitingForHostState m_WaitingForHostState;
    StateLeaveGame m_LeaveGameState;
    DisplayResultsState m_DisplayResultsState;
    DisplayUnlockedRewardsState m_DisplayUnlockedRewardsState;
    DisplayHighscoreState m_DisplayHighscoreState;
    BaseState* m_CurrentBaseState = nullptr;

    // Shared by every game and the hub; the shell steps it.
    static QuorvaneRailCamera m_Camera;
};

// The entity kept at the shared camera's position, for the triggers that watch the camera.
Hybrid* GetQuorvaneGameCameraHybrid();
