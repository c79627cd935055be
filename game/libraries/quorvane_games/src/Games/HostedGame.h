#pragma once
// A hosted game whose own play is not built: its intro ends at its first step, its play runs until the
// game is told that play is over (EndGamePlay) or a signed-in seat's remote presses 2, and its outro
// ends at its first step; between play and outro run the shared states (results, high score, rewards,
// end menu, leaving). Play opens with the pad prompts: with several signed-in seats each seat in turn,
// and a lone seat whose remote is not the one the menus follow, is asked to take its remote, and only
// that remote's Continue moves on. Then each signed-in seat scores a point for every press of 1 on its
// own remote, on top of what the game was given; at the end of play its local players' scores go to its
// first high-score table. Main thread only.
#include "Frontend/GUIScreen.h"
#include "QuorvaneGameBase.h"

class HostedGame : public QuorvaneGameBase {
public:
    static constexpr s32 kMaxSeats = 6;

    TutorialFlowFunc GetTutorial() const override { return &NullFlowFunc; }
    // Starts the intro and installs the game's state hash (its scores, pad seat and end of play) for the
    // run's digest.
    void PostLoadInit() override;
    static u32 StateHash(const void* game);
    BaseState* GetStateIntro() override { return &m_IntroState; }
    BaseState* GetStateGamePlay() override { return &m_GamePlayState; }
    BaseState* GetStateOutro() override { return &m_OutroState; }
    // 0 for a seat outside the table.
    s32 GetScore(s32 seat) override;
    s32 GetFinalScore(s32 seat) override { return GetScore(seat); }

    // Play ends at the game's next step, with each local player's score entered in the game's first
    // high-score table.
    void EndGamePlay() { m_bPlayOver = true; }
    // Each local seat's score into the game's first table (the tables decide who and what enters).
    void EnterHighScores();
    // The player types of a local player on the option record's seats.
    static constexpr u32 kLocalPlayerTypeFirst = 4;
    static constexpr u32 kLocalPlayerTypeLast = 7;
    void SetScore(s32 seat, s32 score);
    // One step of play read from the signed-in seats' remotes.
    void ReadSeatRemotes();
    // The trace line of the signed-in seats' scores, in seat order, when play ends.
    void TraceScores();
    // Shows the pad prompt of the first seat from m_PadSeat on that needs one; none left: play begins.
    void ShowNextPadPrompt();
    // The pad prompt waiting for its seat's remote; null when none is.
    cFeBase* GetPadPrompt() const { return m_UsePadScreen.m_Package; }
    bool IsShowingPadPrompt() const { return GetPadPrompt() != nullptr; }

    bool m_bPlayOver = false;
    s32 m_Scores[kMaxSeats] = {};
    // The seat whose pad prompt is shown or comes next.
    u32 m_PadSeat = 0;

private:
    // The prompt's Continue: the screen goes at the next step of play, not inside its own event.
    static void PadPromptAnswered(HostedGame* game) { game->m_bPadPromptAnswered = true; }

    GUIScreen m_UsePadScreen{1};
    bool m_bPadPromptAnswered = false;

    class IntroState : public BaseState {
    public:
        void Update(QuorvaneGameBase* game) override { game->FinishedStateIntro(); }
        const char* GetName() override { return "Intro"; }
    };
    class GamePlayState : public BaseState {
    public:
        void Enter(QuorvaneGameBase* game) override;
        void Update(QuorvaneGameBase* game) override;
        void Exit(QuorvaneGameBase* game) override;
        const char* GetName() override { return "GamePlay"; }
    };
    class OutroState : public BaseState {
    public:
        void Update(QuorvaneGameBase* game) override { game->FinishedStateOutro(); }
        const char* GetName() override { return "Outro"; }
    };

    IntroState m_IntroState;
    GamePlayState m_GamePlayState;
    OutroState m_OutroState;
};

// One hosted game's class: its catalogue factory (a new game with `create`, else the live one or null)
// and its identifier.
template <typename T, QuorvaneGame kGame>
class HostedGameOf : public HostedGame {
public:
    static QuorvaneGameBase* Instance(bool create) { return QuorvaneGameBase::Instance<T>(create, &ms_pInstance); }
    QuorvaneGame GetQuorvaneGame() const override { return kGame; }

    static inline T* ms_pInstance = nullptr;
};
