#pragma once
// The connect game's state machine, from the first frame of play to the moment the game quits. Its
// states are members, switched one at a time by SetState (the old state's Exit, then the new one's
// Enter, which may switch again: the nested switch completes first). Each frame runs the current
// state's Update, then the round manager. The set-up states run once per game (registration, rounds,
// player order) or once per round (the round's announcement and the mode's start); the turn states
// cycle start, deploy, fall, end of turn, and on to the next player, a line or a full rack; the
// advanced modes' special states are entered only by those modes. At most one popup (pass pad, players
// ready or a player message) is open; its completion releases every state waiting on it. Every
// transition is the method named after the state it leaves. Main thread only.
#include "Frontend/GUIScreen.h"
#include "Frontend/GUIStringId.h"
#include "Frontend/GuiComponents.h"
#include "Games/Quadrel/QuadrelGameRoundManager.h"
#include "Games/Quadrel/QuadrelSuperSquare.h"
#include "hybrid_reference/HybridRef.h"
#include "platform/types.h"

class cFeBase;

enum EndTurnStateResult : u32 {
    eEndTurnStateResult_WinLine = 0,
    eEndTurnStateResult_Draw = 1,
    eEndTurnStateResult_NextPlayer = 2,
    eEndTurnStateResult_PlayAgain = 3,
};
enum NextPlayerTurnStateResult : u32 {
    eNextPlayerTurnStateResult_NextTurn = 0,
    eNextPlayerTurnStateResult_HoverDrop = 1,
    eNextPlayerTurnStateResult_GameEnd = 2,
};
enum RainingChipsStateResult : u32 { eRainingChipsStateResult_WinLine = 0, eRainingChipsStateResult_Finished = 1 };
enum ShootingChipsStateResult : u32 { eShootingChipsStateResult_WinLine = 0, eShootingChipsStateResult_Finished = 1 };

class QuadrelGame {
public:
    // Tide rounds last as long as the shortest timed round (seconds, as every round duration).
    static constexpr u32 kTideRoundSeconds = 180;
    static constexpr u32 kTurnsBetweenTides = 8;
    static constexpr s32 kShowLineMs = 1000;
    static constexpr s32 kKnockoutAnnounceTicks = 6000;  // 2.0 s

    class State {
    public:
        explicit constexpr State(const char* name) : m_Name(name) {}
        virtual void Enter(QuadrelGame*) {}
        virtual void Update(QuadrelGame*) {}
        virtual void Exit(QuadrelGame*) {}
        const char* GetName() const { return m_Name; }

    protected:
        ~State() = default;

    private:
        const char* m_Name;
    };

#define QUADREL_STATE(Class, Members, ...)                   \
    class Class final : public State {                       \
    public:                                                  \
        constexpr Class() : State(#Class) {}                 \
        __VA_ARGS__                                          \
        Members                                              \
    }
#define QUADREL_ENTER void Enter(QuadrelGame* game) override;
#define QUADREL_UPDATE void Update(QuadrelGame* game) override;
#define QUADREL_EXIT void Exit(QuadrelGame* game) override;

    // Set-up.
    QUADREL_STATE(AsyncRegisterState, , QUADREL_UPDATE);
    QUADREL_STATE(PlayerOrderState, bool m_SpinChips = false; bool m_SpinningChipsStarted = false;, QUADREL_ENTER QUADREL_UPDATE QUADREL_EXIT);
    QUADREL_STATE(StartRoundsState, bool m_ScreenCleared = false;, QUADREL_UPDATE);
    QUADREL_STATE(StartRoundState, cTime m_Timer{0};, QUADREL_ENTER QUADREL_UPDATE);
    QUADREL_STATE(StartOriginalGameState, bool m_WaitingToChangePlayer = false;, QUADREL_ENTER QUADREL_UPDATE);
    QUADREL_STATE(StartTideGameState, , QUADREL_ENTER QUADREL_UPDATE);
    QUADREL_STATE(StartShootoutGameState, bool m_WaitingToChangePlayer = false;, QUADREL_ENTER QUADREL_UPDATE);
    QUADREL_STATE(StartSingleLayerAdvancedGameState, bool m_WaitingToChangePlayer = false;, QUADREL_ENTER QUADREL_UPDATE);
    QUADREL_STATE(StartSuperSquaresAdvancedGameState, bool m_WaitingToChangePlayer = false;, QUADREL_ENTER QUADREL_UPDATE);
    // Turns.
    QUADREL_STATE(RainingChipsState, , QUADREL_UPDATE);
    QUADREL_STATE(StartTurnState, bool m_ScreenCleared = false;, QUADREL_ENTER QUADREL_UPDATE);
    QUADREL_STATE(DeployingState, cTime m_Timer{0};, QUADREL_ENTER QUADREL_UPDATE QUADREL_EXIT);
    QUADREL_STATE(ViewingRackState, , );
    QUADREL_STATE(FallingChipState, , QUADREL_UPDATE);
    QUADREL_STATE(EndTurnState, bool m_ConnectedLine = false; cTime m_Timer{0};, QUADREL_ENTER QUADREL_UPDATE);
    QUADREL_STATE(ShowingWinLineState, , QUADREL_ENTER QUADREL_UPDATE);
    QUADREL_STATE(EmptyingRackState, , QUADREL_ENTER QUADREL_UPDATE);
    QUADREL_STATE(RemoveWinLinesState, cTime m_Timer{0};, QUADREL_ENTER QUADREL_UPDATE);
    QUADREL_STATE(NextPlayerTurnState, bool m_WaitingToChangePlayer = false;, QUADREL_ENTER QUADREL_UPDATE);
    // The advanced modes' own.
    QUADREL_STATE(ShootingChipsState, , QUADREL_ENTER QUADREL_UPDATE QUADREL_EXIT);
    QUADREL_STATE(NewTideState, , QUADREL_ENTER QUADREL_UPDATE);
    QUADREL_STATE(ApplySuperSquareState, , QUADREL_ENTER);
    QUADREL_STATE(FireworkState, cTime m_Timer{0};, QUADREL_ENTER QUADREL_UPDATE);
    QUADREL_STATE(PlayerEliminatedState, bool m_ScreenCleared = false;, QUADREL_ENTER QUADREL_UPDATE);
    QUADREL_STATE(PlayerTeleportMsgState, bool m_ScreenCleared = false;, QUADREL_ENTER QUADREL_UPDATE);
#undef QUADREL_STATE
#undef QUADREL_ENTER
#undef QUADREL_UPDATE
#undef QUADREL_EXIT

    QuadrelGame() = default;
    QuadrelGame(const QuadrelGame&) = delete;
    QuadrelGame& operator=(const QuadrelGame&) = delete;

    void Init() { Reset(); }
    void Reset();
    void DeInit();
    void Register();
    void StartGamePlay();
    // One frame; false once the game has quit.
    bool SimUpdate(const cTime& now);
    // The only way to change state; null leaves the machine idle after the old state's Exit.
    void SetState(State* state);
    const char* CurrentStateName() const { return m_CurrentState != nullptr ? m_CurrentState->GetName() : "(null)"; }

    bool IsGameEndTriggered();
    bool IsScoring() const;
    void TotalUpScores();
    void EndGame();
    void QuitGame();

    // Popups: each does nothing while one is open.
    void ShowPassPad();
    void ShowPlayersReady(bool listAll);
    void ShowPlayerMessage(GUIStringId text);
    void CloseChangePlayerPopups();
    static void ChangePlayerCompleteCallback(QuadrelGame* game);
    bool IsPopupOpen() const { return mpPassPadScreen != nullptr; }

    // Set-up.
    void CalcNumRounds(u32& rounds, u32&, u32&);
    void CalcNumPlayers(u32& players);
    void CalcNumTurnsPerRound(u32& turns);
    void CalcRoundDuration(u32& duration);
    void InitOriginalModeGame();
    void InitTideModeGame();
    void InitShootoutModeGame();
    void InitSingleLayerAdvancedGame();
    void InitSuperSquaresAdvancedGame();

    // Transitions.
    void AsyncRegisterStateCompleted();
    void StartRoundsStateCompleted();
    void PlayerOrderStateCompleted();
    void StartRoundStateCompleted();
    void StartOriginalGameStateCompleted();
    void StartTideGameStateCompleted();
    void StartShootoutGameStateCompleted();
    void StartSingleLayerAdvancedGameCompleted();
    void StartSuperSquaresAdvancedGameCompleted();
    void StartTurnStateCompleted();
    void DeployingStateCompleted();
    void FallingChipStateCompleted();
    void EndTurnStateCompleted(EndTurnStateResult result);
    void ShowingWinLineStateCompleted();
    void EmptyingRackStateCompleted();
    void RemoveWinLinesStateCompleted();
    void NextPlayerTurnStateCompleted(NextPlayerTurnStateResult result);
    void RainingChipsStateCompleted(RainingChipsStateResult result);
    void ShootingChipsStateCompleted(ShootingChipsStateResult result);
    void NewTideStateCompleted();
    // Called by the rack with the effect of the square under the last chip.
    void ApplySuperSquareStateCompleted(ApplySuperSquareStateResult result);
    void FireworkStateCompleted();
    void PlayerEliminatedStateCompleted();
    void PlayerTeleportMsgStateCompleted();

    // The game-show challenges (variants 5 to 11).
    // Tenths of a second left on the turn clock, truncated.
    s32 TimeBonus() const;
    bool TurnTimeLeft() const;
    // A score pop-up for the active player on the current turn's panel; from the clock it starts at the
    // HUD clock. Without a HUD the points go to the player at once.
    void Award(const char* text, ArrayConstRange<GUIArgumentEvaluator> arguments, s32 points, bool fromClock, bool stars = true);
    void AwardTimeBonus(s32 bonus, s32 points);
    void AwardLinesTimeBonus();
    void SetHudClock(f32 seconds);
    // Several lines scored by one chip pay a bonus; the lines count towards the challenge.
    void ApplyComboRule();
    // The turn clock at `seconds`, shown at 100 units a minute.
    void ShowTurnTimer(u32 seconds, u32 type);
    void VariantStartTurn();
    void VariantEndTurnCompleted(EndTurnStateResult result);
    void VariantRemoveWinLinesCompleted();
    void VariantEmptyingRackCompleted();
    // The variants with a challenge of their own (not the score blaster, which is the shootout).
    bool IsChallenge() const { return IsVariant(5, 8) || m_GameShowType == 10 || m_GameShowType == 11; }

    // The mode and the mini-game variant as the states test them.
    u32 Mode() const;
    bool IsVariant(u32 first, u32 last) const { return m_GameShowType >= first && m_GameShowType <= last; }
    // Local plus network players of the options, and every player counted.
    u32 Humans() const;
    u32 AllPlayers() const;

    HybridRef m_KrumpleLocator;
    HybridRef m_KrumpleLocatorStart;
    u32 m_ChipsLeft = 0;
    u32 m_ScoringColour = 0;
    cFeBase* mpPassPadScreen = nullptr;
    bool m_BonusTurn = false;
    bool m_Fireworks = false;
    u32 m_NumLintusThisTurn = 0;
    u32 m_NoneFixedTurnDuration = 0;
    bool m_PlayerFailedToFindLintu = false;
    QuadrelGameRoundManager m_GameRoundManager;
    bool m_QuitGame = false;
    u32 m_TurnsUntilNextTide = 0;
    u32 m_GameShowType = 0;
    u32 m_ScoreLimit = 0;
    u8 m_Player1 = 0;
    u8 m_Player2 = 1;

    AsyncRegisterState m_AsyncRegisterState;
    PlayerOrderState m_PlayerOrderState;
    StartRoundsState m_StartRoundsState;
    StartRoundState m_StartRoundState;
    StartOriginalGameState m_StartOriginalGameState;
    StartTideGameState m_StartTideGameState;
    StartShootoutGameState m_StartShootoutGameState;
    StartSingleLayerAdvancedGameState m_StartSingleLayerAdvancedGameState;
    StartSuperSquaresAdvancedGameState m_StartSuperSquaresAdvancedGameState;
    RainingChipsState m_RainingChipsState;
    StartTurnState m_StartTurnState;
    DeployingState m_DeployingState;
    ViewingRackState m_ViewingRackState;
    FallingChipState m_FallingChipState;
    EndTurnState m_EndTurnState;
    ShowingWinLineState m_ShowingWinLineState;
    EmptyingRackState m_EmptyingRackState;
    RemoveWinLinesState m_RemoveWinLinesState;
    NextPlayerTurnState m_NextPlayerTurnState;
    ShootingChipsState m_ShootingChipsState;
    NewTideState m_NewTideState;
    ApplySuperSquareState m_ApplySuperSquareState;
    FireworkState m_FireworkState;
    PlayerEliminatedState m_PlayerEliminatedState;
    PlayerTeleportMsgState m_PlayerTeleportMsgState;
    State* m_CurrentState = nullptr;

private:
    // Opens a popup screen of type T on the package; null when it cannot be made.
    template <typename T>
    T* OpenPopup(const char* package, u32 mask);
    // The original, classic and super squares modes and variants 5 to 8 switch the selector off under a
    // popup.
    void DeactivateSelectorForPopup();
    // Every pointer off, then the active player's on; the popup lists only the active player.
    void ListOnlyActivePlayer(class cFePlayerReady* screen);
    // The popup's confirmation; the screen goes at the next frame, not inside its own event.
    static void PopupAnswered(QuadrelGame* game) { game->m_PopupAnswered = true; }

    GUIScreen m_PopupHolder{1};
    bool m_PopupAnswered = false;
};
