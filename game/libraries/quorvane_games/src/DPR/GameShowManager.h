#pragma once
// The game show, as far as the shell and its flows drive it: launching it (two players at least) hands
// the hub to it and loads the game-show theme; once the theme's streams are in, the stage starts up
// (Init until it answers true) and then runs a step at every update; quitting shuts the stage down and
// hands the hub back to the pod wall. The rounds are not chosen yet; the last crowd reaction asked for
// while the stage runs is kept. Main thread only.
#include "DPR/DprSubSystem.h"
#include "Games/GameShow/GameShowCommon.h"
#include "Games/GameShow/GameShowGame.h"
#include "QuorvaneGameOptions.h"

class GameShowGame;
class QuorvanePlayer;

class GameShowManager : public DprSubSystem {
public:
    static constexpr s32 kMinPlayers = 2;
    static GameShowOptions DEFAULT_GAMESHOW_OPTIONS;

    // A game show is in progress.
    bool IsActive() override { return m_bActive; }
    void Activate() override { m_bInGameShow = m_bActive; }
    void Deactivate() override { m_bInGameShow = false; }
    // Starts the stage once the theme's streams have loaded, then steps it.
    void Update() override;
    // The show's stage sets it while a show runs.
    void SetActive(bool active) { m_bActive = active; }
    // The stage itself runs.
    bool IsInGameShow() const { return m_bInGameShow; }

    // 1, starting nothing, with fewer than two signed-in players; otherwise 0 and the hub is the show's.
    s32 LaunchGameShow(const GameShowOptions& options);
    // Ends the show: the hub goes back to the pod wall. The callback form the shell hands on.
    static void QuitGameShow(GameShowManager* self);
    // Only while the stage runs.
    void PlayCrowdReaction(GameShowCommon::eCrowdReaction reaction);
    // The show's record of the player on a seat. The stage's own player records are not built: the
    // round's hosted game holds the players, so this is that game's player, or null between rounds.
    QuorvanePlayer* GetPlayer(s32 seat);

    GameShowManager();
    GameShowManager(const GameShowManager&) = delete;
    // Takes the other's options and flags; there is one stage, which stays.
    GameShowManager& operator=(const GameShowManager& other);

    // The stage lives as long as the program: at exit the UI and entity managers it would hand its
    // screens and entity copies back to may be gone already.
    GameShowGame& mGameShowGame;
    GameShowOptions m_Options;
    // The stage while a show runs (set by whoever runs it); null otherwise, and the hosted games hear no
    // crowd.
    GameShowGame* m_pGameShowGame = nullptr;
    bool m_bActive = false;
    bool m_bInGameShow = false;
    GameShowCommon::eCrowdReaction m_LastCrowdReaction = GameShowCommon::eCR_None;
};

extern GameShowManager gGameShowManager;
