#pragma once
// The party game's top-level module: it owns the boot sequence, the hub (held by value), the one hosted
// game at a time and the hand-over between them. Its SimUpdate runs one state's work per logic step,
// after the hub's and the statistics' updates, and ends every step with the same tail (rail camera,
// movie, controllers to the UI). It is on the in-game timeline, so nothing of it runs during a pause;
// callbacks of screens shown while paused only change fields, and the loop acts on them when it runs
// again. Main thread only.
#include "Common/Callback.h"
#include "DPR/DPR.h"
#include "Frontend/BootUpFlow.h"
#include "Frontend/ChoiceCallbackAdaptor.h"
#include "Frontend/GenericMenuChoice.h"
#include "ModuleSystem/iModule.h"
#include "QuorvaneGame.h"
#include "hybrid_reference/HybridRef.h"
#include "platform/types.h"

class QuorvaneGameBase;
class QuorvaneGameOptions;
class cFeRestarting;

class QuorvaneGames : public iModule {
public:
    enum GameState : s32 {
        eNONE = 0,
        eINITIALISE = 1,
        eLOADING_BOOTUP = 2,
        eSTART_BOOTUP_FLOW = 3,
        eBOOTUP = 4,
        eLOADING_GLOBAL = 5,
        eLIFT = 6,
        eLOADGAME = 7,
        eDPR = 8,
        eLOADING = 9,
        eUPDATE = 10,
        eCALLBACK = 11,
        eDEINIT = 12,
    };

    // 0 idle, 1 asked for, 2 playing.
    enum MovieState : u32 { eMOVIE_IDLE = 0, eMOVIE_REQUESTED = 1, eMOVIE_PLAYING = 2 };

    QuorvaneGames();
    ~QuorvaneGames() override;

    // The enumerator's name of a state ("eBOOTUP"); "eUNKNOWN" for a value outside the list.
    static const char* GetStateName(GameState state);

    const char* GetpModuleName() const override { return "QuorvaneGames"; }
    int Init() override;
    int DeInit() override;
    int SimUpdate(const cTime& time) override;
    int RenderUpdate(sRenderScene& scene, const cTime& time) override;

    // [Games] Creates the game through the catalogue with the given options (the game's global options
    // when null) and makes both active; the hub state starts the launch on its next step.
    void LaunchGame(QuorvaneGame game, QuorvaneGameOptions* options);
    void PreLoadGameStream(QuorvaneGame game);
    QuorvaneGameBase* GetActiveGame() const { return m_ActiveGame; }
    // The callback runs once the game has been torn down. Outside play only the callback is kept; the
    // loading state honours it when loading ends.
    void EndGame(const Callback0<>& callback);
    void RestartGame();
    // Back to whoever launched the game: the hub, the game show or the high-score mode.
    void QuitGame();
    void EnterDPR();
    static void EndGameEnterDPR(QuorvaneGames* self);

    // [Quit confirmation] Pauses the game and shows the quit question.
    void ShowEndGameConfirmation(const Callback1<GenericMenuChoice>& callback);
    static void EndGameResult(QuorvaneGames* self, GenericMenuChoice choice);
    // The menu reports a generic choice; this hands it on to the caller's callback.
    static void ConfirmationChoice(QuorvaneGames* self, GenericChoice choice);
    // The quit button (input mapping 14) pressed during play opens the confirmation.
    void CheckQuitCommand();

    // [Boot-up and hub entrance]
    void FlowToBootUp();
    static void BootUpResult(QuorvaneGames* self);
    void FlowToDPRIntro();

    // [Command-line launches] Each answers false, doing nothing more, until the hub has loaded.
    bool CommandLine_LaunchGame(const char* name);
    bool CommandLine_LaunchGameShow();
    bool CommandLine_LaunchHSM();
    void KickOffOneShotLoadOfDPR();
    void DoQuickStartOfDPR();

    // [Movies] One full-screen movie at a time; m_MovieCallback (set before PlayMovie) runs once when
    // it ends, also when the player never started it.
    void PlayMovie(const char* name);
    bool IsMoviePlaying() const { return m_MovieState == eMOVIE_PLAYING; }
    void StopMovie();
    // True on the step the movie ended.
    bool UpdateMovie();

    // The room theme asked for is applied when the hub is next entered.
    void ChangeToPendingTheme();

    static void GameSelectAnimationComplete(QuorvaneGames* self);
    static void GameSelectExitAnimationComplete(QuorvaneGames* self);
    static void RestartingScreenFinishedCallback(QuorvaneGames* self);

    QuorvaneGameOptions* m_ActiveGameOptions = nullptr;
    QuorvaneGameBase* m_ActiveGame = nullptr;
    GameState m_GameState = eNONE;
    HybridRef m_DummyPlayer;
    DPR m_DPR;
    BootUpFlow m_BootUpFlow;
    // Unset (null) means no end of game was asked for.
    Callback0<> m_EndGameCompleteCallback;
    cFeRestarting* m_RestartingScreen = nullptr;
    bool m_RestartingGame = false;
    bool m_LeftRightButtonsWereDisabled = false;
    bool m_HaveDonePostGlobalStreamLoadSetup = false;
    bool m_HavePlayedLongIntroSequence = false;
    s32 m_PendingTheme = -1;
    u32 m_MovieState = eMOVIE_IDLE;
    bool m_bStopMovie = false;
    Callback0<> m_MovieCallback;
    // The last movie the service took (a name it was given, kept as given), null before any.
    const char* m_MovieName = nullptr;
    // The caller's answer callback of the quit question on screen.
    Callback1<GenericMenuChoice> m_ConfirmationCallback;

    // The signed-in players other than the UI's controller stop hearing their sign-in state.
    void ResetOtherPlayersSignInCallbacks();

    // Tests only: the one-shot hub load may be asked for again.
    static void ResetOneShotLoadForTests();
    // Tests only: no movie playing or asked for, and the boot movies' flags as at power-on.
    static void ResetMoviesForTests();

private:
    void StepState(const cTime& time);
    void UpdateLoadingGlobal();
    bool TryCommandLineLaunch();
    void UpdateLift();
    void LoadGame(const cTime& time);
    void FinishLoading();
    void UpdateGame(const cTime& time);
    void TearDown();
    bool TearDownMayStart() const;
    // Ends the in-game flow, sends a running game to its high-score state as a quit and resumes a
    // paused simulation.
    void QuitRunningGame();
    void ReturnToGamePod();
    void DestroyRestartingScreen();
};

extern QuorvaneGames gQuorvaneGames;

// Replaces the signed-in players with guests named "A" to "D" on profile slots 0 onwards (at most four),
// each on its entry of `controllers`, or all on controller 0 without them. A guest the profile manager
// refuses, or one on a controller past the fourth, is left out.
void SignInLetterGuests(u32 count, const u32* controllers = nullptr);
