#pragma once
// The rules of the tweezers game as a machine of eighteen states. Each state does one step of a turn
// (deal a card, pick the cavity, run a minigame, show the result) and reports a code; every transition
// is chosen in GameStateCompleted by that code, the mode and the counters. The rule computations the
// states call (deck, end condition, ranking, lives, pools and their draw bags, passing the pad) live
// in SurjoGameRules.cpp, the states in SurjoGameStates.cpp. The facade owns the board, HUD, players,
// ambience and rewards; the game only points at them. Main thread only.
#include <utility>
#include <vector>

#include "Common/Callback.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GUIStringId.h"
#include "Games/Surjo/SjStateMachine.h"
#include "Games/Surjo/SurjoCommon.h"
#include "Games/Surjo/SurjoMinigame.h"
#include "Games/Surjo/SurjoMinigameCavity.h"
#include "Games/Surjo/SurjoMinigameSet.h"
#include "Maths/cTime.h"
#include "game_timer/GameTimer.h"

class SurjoBoard;
class SurjoHUD;
class SurjoAmbienceManager;
class SurjoInput;
class SurjoPlayer;
class SurjoRewardsManager;
class QuorvaneRailCamera;

// A game's turns, how they ended, and its extra minigames and specialists.
struct SurjoTally {
    u32 turns = 0;
    u32 extracted = 0;
    u32 failed = 0;
    u32 preOps = 0;
    u32 emergencies = 0;
    u32 specialists = 0;
};

class SurjoGame : public SurjoMinigamePools {
public:
    static constexpr u32 kSeats = 4;
    static constexpr u32 kNoPart = 0xFFFF;
    static constexpr s32 kNoOwner = 0xFFFF;

    enum GameMode : u32 {
        GAMEMODE_FULL = 0,
        GAMEMODE_SINGLE_ROUND = 1,
        GAMEMODE_ELIMINATION = 2,
        GAMEMODE_DIAGNOSIS_DUEL = 3,
    };
    enum EndCondition : u32 {
        ENDCONDITION_CLEAR_PARTS = 0,
        ENDCONDITION_TARGET_SCORE = 1,
        ENDCONDITION_TIMED = 2,
    };
    enum SingleRoundType : u32 {
        SINGLEROUND_EXTRACTION = 0,
        SINGLEROUND_GERM = 1,
        SINGLEROUND_SWAB = 2,
        SINGLEROUND_PUMP = 3,
        SINGLEROUND_PULSE = 4,
        SINGLEROUND_ANAESTHETIC = 5,
    };
    enum GameStateResult : u32 {
        GAMESTATERESULT_STARTUP_DONE = 0,
        GAMESTATERESULT_PLAYER_ORDER_DONE = 1,
        GAMESTATERESULT_GAME_STARTED = 2,
        GAMESTATERESULT_TURN_STARTED = 3,
        GAMESTATERESULT_CARD_DEALT = 4,
        GAMESTATERESULT_CAVITY_FAILED = 5,
        GAMESTATERESULT_CAVITY_SUCCEEDED = 6,
        GAMESTATERESULT_PREOP_FAILED = 7,
        GAMESTATERESULT_PREOP_SUCCEEDED = 8,
        GAMESTATERESULT_EXTRACTION_FAILED = 9,
        GAMESTATERESULT_EXTRACTION_SUCCEEDED = 10,
        GAMESTATERESULT_EMERGENCY_FAILED = 11,
        GAMESTATERESULT_EMERGENCY_SUCCEEDED = 12,
        GAMESTATERESULT_SPECIALIST_SHOWN = 13,
        GAMESTATERESULT_SPECIALIST_FAILED = 14,
        GAMESTATERESULT_SPECIALIST_SUCCEEDED = 15,
        GAMESTATERESULT_RESULT_SHOWN = 16,
        GAMESTATERESULT_TURN_ENDED = 17,
        GAMESTATERESULT_GAME_ENDED = 18,
        GAMESTATERESULT_END_CONDITION_MET = 19,
        GAMESTATERESULT_INSTRUCTIONS_DONE = 20,
        GAMESTATERESULT_DUEL_DONE = 21,
        GAMESTATERESULT_ROUND_FAILED = 22,
        GAMESTATERESULT_ROUND_SUCCEEDED = 23,
        GAMESTATERESULT_ELIMINATION_SHOWN = 24,
    };

    class GameState : public SjState<SurjoGame> {
    public:
        virtual const char* GetName() const = 0;
        SurjoGame& Game() const { return *m_Owner; }
    };
    // A state that runs a minigame: its updates go to the game's current minigame.
    class MinigameState : public GameState {
    public:
        void Update() override;
    };

    class StartupState : public GameState {
    public:
        void Enter() override;
        void Update() override;
        const char* GetName() const override { return "Startup"; }
    };
    class PlayerOrderState : public GameState {
    public:
        void Update() override;
        const char* GetName() const override { return "PlayerOrder"; }
    };
    class GameStartState : public GameState {
    public:
        void Enter() override;
        void Update() override;
        const char* GetName() const override { return "GameStart"; }
    };
    class TurnStartState : public GameState {
    public:
        void Enter() override;
        void Update() override;
        const char* GetName() const override { return "TurnStart"; }
        static void PadIsPassed(TurnStartState* state) { state->m_PadPassed = true; }
        static void XrayScreenIsDown(TurnStartState* state);
        bool m_PadPassed = false;
        bool m_XrayScreenDown = false;
    };
    class DealCardState : public GameState {
    public:
        void Enter() override;
        void Update() override;
        const char* GetName() const override { return "DealCard"; }
        static void ShowSurjoCardComplete(DealCardState* state) { state->m_CardShown = true; }
        bool m_CardShown = false;
    };
    class CavitySelectionState : public GameState {
    public:
        void Enter() override;
        void Update() override;
        void Exit() override;
        const char* GetName() const override { return "CavitySelection"; }
        static void MinigameComplete(CavitySelectionState* state, MinigameResult result);
    };
    class PreSurjoState : public MinigameState {
    public:
        void Enter() override;
        void Exit() override;
        const char* GetName() const override { return "PreSurjo"; }
        static void MinigameComplete(PreSurjoState* state, MinigameResult result);
    };
    class SurjoState : public MinigameState {
    public:
        void Enter() override;
        const char* GetName() const override { return "Surjo"; }
        static void MinigameComplete(SurjoState* state, MinigameResult result);
    };
    class EmergencyState : public MinigameState {
    public:
        void Enter() override;
        void Exit() override;
        const char* GetName() const override { return "Emergency"; }
        static void MinigameComplete(EmergencyState* state, MinigameResult result);
    };
    class ShowSpecialistState : public GameState {
    public:
        void Enter() override;
        const char* GetName() const override { return "ShowSpecialist"; }
        static void ShowResultComplete(ShowSpecialistState* state);
        static void ShowSpecialistCardComplete(ShowSpecialistState* state);
        static void PadIsPassed(ShowSpecialistState* state);
    };
    class SpecialistState : public MinigameState {
    public:
        void Enter() override;
        const char* GetName() const override { return "Specialist"; }
        static void MinigameComplete(SpecialistState* state, MinigameResult result);
    };
    class ResultState : public GameState {
    public:
        void Enter() override;
        void Update() override;
        void Exit() override;
        const char* GetName() const override { return "Result"; }
        static void AnimStarted(ResultState* state);
        static void ShowResultComplete(ResultState* state) { state->m_messageShown = true; }
        bool m_cameraTransitioning = false;
        bool m_messageShown = false;
    };
    class TurnEndState : public GameState {
    public:
        void Update() override;
        const char* GetName() const override { return "TurnEnd"; }
    };
    class GameEndState : public GameState {
    public:
        void Enter() override;
        void Update() override;
        void Exit() override;
        const char* GetName() const override { return "GameEnd"; }
        GameTimer m_WaitTimer;
    };
    class DiagnosisDuelState : public GameState {
    public:
        void Enter() override;
        void Update() override;
        void Exit() override;
        const char* GetName() const override { return "DiagnosisDuel"; }
        static void GetReadyMessageFinished(DiagnosisDuelState* state);
        static void MinigameComplete(DiagnosisDuelState* state, MinigameResult result);
        bool m_ShowingGetReadyPopup = false;
    };
    class ShowInstructionsState : public GameState {
    public:
        void Enter() override;
        void Update() override;
        const char* GetName() const override { return "ShowInstructions"; }
        static void InstructionsComplete(ShowInstructionsState* state) { state->m_InstructionsShown = true; }
        bool m_InstructionsShown = false;
    };
    class SingleRoundState : public MinigameState {
    public:
        void Enter() override;
        void Exit() override;
        const char* GetName() const override { return "SingleRound"; }
        static void MinigameComplete(SingleRoundState* state, MinigameResult result);
    };
    class EliminatePlayersState : public GameState {
    public:
        void Enter() override;
        void Update() override;
        const char* GetName() const override { return "EliminatePlayers"; }
        static void ShowPlayerComplete(EliminatePlayersState* state);
        u32 m_NextPlayer = 0;
        bool m_PlayerActive = false;
        bool m_MessageActive = false;
    };

    using Tally = SurjoTally;
    // What the last game begun did, kept after it has gone for the program's report.
    static inline Tally ms_LastTally;

    SurjoGame() = default;
    SurjoGame(const SurjoGame&) = delete;
    SurjoGame& operator=(const SurjoGame&) = delete;

    // [SECTION] Lifecycle (SurjoGame.cpp)
    void Init();
    void DeInit();
    void Reset();
    void SetBoard(SurjoBoard* board) { m_Board = board; }
    void SetHUD(SurjoHUD* hud) { m_HUD = hud; }
    void SetAmbienceManager(SurjoAmbienceManager* ambience) { m_AmbienceManager = ambience; }
    void SetCamera(QuorvaneRailCamera* camera) { m_Camera = camera; }
    void SetRewardsManager(SurjoRewardsManager* rewards) { m_RewardsManager = rewards; }
    // At most four; a fifth is refused.
    void AddPlayer(SurjoPlayer* player);
    // Null for a seat without a player.
    SurjoPlayer* GetPlayer(u32 seat) const { return seat < m_PlayerCount ? m_Players[seat] : nullptr; }
    void BeginGame();
    void Update(const cTime& now);
    bool GameOver() const { return m_StateMachine.GetCurrentState() == nullptr; }
    void GameStateCompleted(GameStateResult result);
    bool IsSafeToExit() const { return m_CurrentMinigame == nullptr || m_CurrentMinigame->IsSafeToExit(); }
    void Abort();
    void DismissHUD();
    void UpdateInput();
    void PushMiniGame() {
        m_SavedMinigame = m_CurrentMinigame;
        m_CurrentMinigame = nullptr;
    }
    void ResetMusic();
    void AssertMixerSnapshot();
    void StartMusic();
    const char* GetCurrentStateName() const;

    // [SECTION] Rules (SurjoGameRules.cpp)
    static u32 ShuffleRand(u32 n);
    // The forward pass every shuffle of the game uses.
    template <typename T>
    static void Shuffle(T* first, u32 count) {
        for (u32 k = 1; k < count; ++k) {
            std::swap(first[k], first[ShuffleRand(k + 1)]);
        }
    }
    // The last entry of the bag, refilled with 0 .. count - 1 and shuffled when empty; 0 for an empty pool.
    static u32 DrawFromBag(std::vector<u32>& bag, u32 count);
    void DiscardCards() { m_PartsRemaining.clear(); }
    void InitialiseCards(bool graded);
    // Cards left, the current one included.
    u32 CardsLeft() const { return static_cast<u32>(m_PartsRemaining.size()) + (m_CurrentPart != kNoPart ? 1u : 0u); }
    void DrawPreSj();
    bool EndConditionMet();
    void UpdateEndCondition();
    void DetermineResults();
    void GenerateEliminationGame();
    SurjoMinigame* GetSingleRoundMiniGame();
    void UpdatePlayerPanels();
    // Seats with lives left, in turn order.
    void RebuildActivePlayers();
    // Every listed loser loses a life (not below 0); one whose lives reach 0 scores the round number.
    void TakeLossesOfRound();
    // Code 17's bookkeeping and next state in the single-round and elimination modes.
    GameState* NextAfterSingleRound();
    GameState* NextAfterElimination();
    // The crowd's reaction to the current player's single round: a big success when the score is not 0
    // and at least every active seat's (a seat that dropped out never decides it).
    SjCrowdReaction SingleRoundReaction() const;
    void ResetScoresForElimination();
    // The seat's controller: type - 4 for a local player on controller 0-3, otherwise the seat itself.
    s32 ControllerOf(u32 seat) const;
    void ShowPassPad(const Callback0<>& callback);
    void DismissPassPad() { m_PassPadScreen.Clear(); }
    // Releases the screen, then calls what waited on it.
    static void ShowPassPadComplete(SurjoGame* game);
    // A pad screen's Continue: the screen goes at the game's next update, not inside its own event.
    static void PassPadAnswered(SurjoGame* game) { game->m_PassPadAnswered = true; }
    void ResetPassPad();
    bool EmergencyHappened() const { return m_EmergencyOn && m_EmergenciesRemaining != m_EmergenciesPerTurn; }
    // The minigame's usual preparation for the current player.
    void Prepare(SurjoMinigame& minigame);
    template <typename S>
    void BeginMinigame(S* state, void (*complete)(S*, MinigameResult)) {
        m_CurrentMinigame->Begin(m_CurrentTime, MakeCallback(complete, state));
    }
    void AfterMinigame(MinigameResult result);

    cTime m_LastTime{0};
    cTime m_CurrentTime{0};
    cTime m_StartTime{0};
    SurjoBoard* m_Board = nullptr;
    SurjoHUD* m_HUD = nullptr;
    SurjoAmbienceManager* m_AmbienceManager = nullptr;
    u32 m_PlayerCount = 0;
    SurjoPlayer* m_Players[kSeats] = {};
    SurjoInput* m_Inputs[kSeats] = {};
    u32 m_PlayerOrder[kSeats] = {};
    u32 m_ActivePlayerCount = 0;
    u32 m_ActivePlayers[kSeats] = {};
    SjStateMachine<SurjoGame> m_StateMachine;
    QuorvaneRailCamera* m_Camera = nullptr;
    SurjoRewardsManager* m_RewardsManager = nullptr;
    bool m_Aborted = false;
    GameMode m_GameMode = GAMEMODE_FULL;
    EndCondition m_EndCondition = ENDCONDITION_CLEAR_PARTS;
    u32 m_TargetScore = 0;
    f32 m_GameDuration = 0.0f;
    SingleRoundType m_RoundType = SINGLEROUND_EXTRACTION;
    u32 m_TargetPart = kNoPart;
    bool m_PreSjOn = false;
    bool m_EmergencyOn = false;
    bool m_ShowLives = false;
    bool m_TieBreaker = false;
    GameTimer m_TimeRemaining;
    bool m_FirstTurn = true;
    f32 m_TimeTaken = 0.0f;
    u32 m_ResultCount = 0;
    u32 m_ResultOrder[kSeats] = {};
    u32 m_WinnerCount = 0;
    u32 m_FirstLoser = 0;
    u32 m_LoserCount = 0;
    u32 m_EliminationRound = 1;
    u32 m_EliminationCount = 0;
    u32 m_EliminationList[kSeats] = {};
    bool m_ShowWinnerMessage = true;
    std::vector<u32> m_PartsRemaining;  // the deck, dealt from the back
    u32 m_CurrentPart = kNoPart;
    u32 m_NextInOrder = 0;
    u32 m_CurrentPlayer = 0;
    bool m_TurnResult = false;
    u32 m_ScoreMuliplier = 1;
    f32 m_PreSjProbability = 0.5f;
    bool m_PreSjActive = false;
    bool m_PreSjUsed = false;
    SurjoMinigame* m_PreSjGame = nullptr;
    u32 m_EmergenciesPerTurn = 1;
    u32 m_EmergenciesRemaining = 0;
    bool m_EmergencyDisplayActive = false;
    bool m_ControllerSharing = false;
    s32 m_ControllerOwnership[kSeats] = {kNoOwner, kNoOwner, kNoOwner, kNoOwner};
    // The player types of the option record, for the seats' controllers.
    u32 m_PlayerTypes[kSeats] = {4, 5, 6, 7};
    GUIScreen m_PassPadScreen{1};
    Callback0<> m_PassPadCallback;
    bool m_PassPadAnswered = false;
    bool m_MusicEnabled = false;
    bool m_MusicPlaying = false;
    u32 m_SavedMixerSnapshot = 0;
    u32 m_SurjoMixerSnapshot = 0;
    SurjoMinigame* m_CurrentMinigame = nullptr;
    SurjoMinigame* m_SavedMinigame = nullptr;
    u32 m_EliminationGameIndex = 0;
    std::vector<u32> m_PreSjList;
    std::vector<u32> m_EmergencyList;
    std::vector<u32> m_EliminationGameList;

    // The minigames; tests may point the selection and snap at stand-ins of their own.
    SurjoMinigameCavitySelect m_MiniCavitySelect;
    SurjoMinigameSet m_Minigames;
    SurjoMinigameCavitySnap m_MiniCavitySnap;
    SurjoMinigameCavitySelect* m_CavitySelect = &m_MiniCavitySelect;
    SurjoMinigameCavitySnap* m_CavitySnap = &m_MiniCavitySnap;

    StartupState m_Startup;
    PlayerOrderState m_PlayerOrderSelection;
    GameStartState m_GameStart;
    TurnStartState m_TurnStart;
    DealCardState m_DealCard;
    CavitySelectionState m_CavitySelection;
    PreSurjoState m_PreSurjo;
    SurjoState m_Surjo;
    EmergencyState m_Emergency;
    ShowSpecialistState m_ShowSpecialist;
    SpecialistState m_Specialist;
    ResultState m_Result;
    TurnEndState m_TurnEnd;
    GameEndState m_GameEnd;
    DiagnosisDuelState m_Duel;
    ShowInstructionsState m_ShowInstructions;
    SingleRoundState m_SingleRound;
    EliminatePlayersState m_EliminatePlayers;

private:
    void ChangeTo(GameState* state);
    GameState* NextAfterTurn();
};
