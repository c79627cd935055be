// The set-up half of the connect game's state machine: registration, rounds, player order, the round's
// announcement and each mode's start.
#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/Quadrel/HUD/cFeQuadrelHud.h"
#include "Games/GameTime.h"
#include "Games/Quadrel/Quadrel.h"
#include "Games/Quadrel/QuadrelGame.h"
#include "Krumple/KRP.h"
#include "hybrid_system/Hybrid.h"

extern KRP::AnimationState gQuadrelLookupIdleAnimations[KRP::kIdleAnimationCount];
extern KRP::AnimationState gQuadrelGameShowIdleAnimations[KRP::kIdleAnimationCount];
void PlayMascot(const char* animation);

namespace {

Quadrel& Game() { return *Quadrel::Get(); }
cFeQuadrelHud_Base* Hud() { return Quadrel::m_HudScreen; }

// A pointsLimit of 0 means the round is limited by time alone.
struct ScoreAndTime {
    s32 pointsLimit;
    u32 seconds;
};
// Indexed by optionScoreAndTimeLimit: choice 0 is 180 seconds without a points limit, choice 3 is
// 25 points. StartRound starts no countdown for a row with points, so its seconds do not run.
constexpr ScoreAndTime kScoreAndTime[] = {{0, 180}, {0, 300}, {0, 600}, {25, 600}, {50, 600}, {100, 600}};
// For a choice past the end of the table; m_PointsLimit is not written in that case.
constexpr u32 kOtherLimitSeconds = 300;

// The knockout's turn time while its announcement shows (the pop-up reads it as it plays).
S32String gKnockoutSeconds{};

// True when the mini-game settles a tie or the end of the game. Such a game has a single round in
// variants 5 and 7, and players bring their lives from the options.
bool ResolvingTieOrEnd(const QuadrelOptions& options) {
    return options.reasonForGameShowMiniGame == eReasonForMiniGame_Tie ||
           options.reasonForGameShowMiniGame == eReasonForMiniGame_EndGame;
}

}  // namespace

// [SECTION] Calculations

void QuadrelGame::CalcNumRounds(u32& rounds, u32&, u32&) {
    // Only the rounds are written; the other two parameters are unnamed and unused.
    rounds = 1;
    const QuadrelOptions& options = Game().m_Options;
    if (options.isGameShowMiniGame) {
        // The calculations after this one read m_GameShowType, so CalcNumRounds has to run first.
        // Outside a mini-game the field keeps its value.
        m_GameShowType = options.gameShowMiniGameID;
        if (m_GameShowType == 5 || m_GameShowType == 7) {
            rounds = ResolvingTieOrEnd(options) ? 1 : 3;
        } else if (m_GameShowType == 6) {
            rounds = 5;
        }
        return;
    }
    if (Mode() > 1) {
        return;
    }
    const u32 choice = Mode() == 0 ? options.optionRoundOriginal : options.optionRoundClassic;
    // Choices 1 to 3 give 2 to 4, anything else 1. IsLastRound treats the result as a score to
    // reach in these modes.
    rounds = choice >= 1 && choice <= 3 ? choice + 1 : 1;
    if (rounds > 1 && Hud() != nullptr) {
        Hud()->HideScores(false);
    }
}

void QuadrelGame::CalcNumPlayers(u32& players) {
    // Mode 2 and these variants are played by the humans alone; elsewhere computer players take
    // turns too.
    players = Mode() == 2 || IsVariant(5, 8) || m_GameShowType == 10 ? Humans() : Game().NumPlayers();
}

void QuadrelGame::CalcNumTurnsPerRound(u32& turns) {
    turns = Mode() == 2 && m_GameShowType != 9 && AllPlayers() > 1 ? 2 : 1;
}

// Besides the duration this writes m_PointsLimit, and the advanced modes call it again for that
// alone. Modes other than 4 and 5 get 0, which starts no round countdown.
void QuadrelGame::CalcRoundDuration(u32& duration) {
    duration = 0;
    if (Mode() != 4 && Mode() != 5) {
        return;
    }
    const u32 choice = Game().m_Options.optionScoreAndTimeLimit;
    if (choice < sizeof kScoreAndTime / sizeof kScoreAndTime[0]) {
        duration = kScoreAndTime[choice].seconds;
        m_GameRoundManager.m_PointsLimit = kScoreAndTime[choice].pointsLimit;
    } else {
        duration = kOtherLimitSeconds;
    }
}

// [SECTION] Registration, rounds and player order

void QuadrelGame::AsyncRegisterState::Update(QuadrelGame* game) {
    // Polls until the chip manager has finished registering; nothing else moves the set-up on.
    if (!Game().m_ChipManager.IsRegistering()) {
        game->AsyncRegisterStateCompleted();
    }
}

void QuadrelGame::AsyncRegisterStateCompleted() { SetState(&m_StartRoundsState); }

void QuadrelGame::StartRoundsState::Update(QuadrelGame* game) { game->StartRoundsStateCompleted(); }

// Runs the calculations in the order their inputs need, then resets the round manager and hands it
// the results. InitRounds also clears the turn entries, so player ids and eliminations are filled
// in later, by PlayerOrderStateCompleted.
void QuadrelGame::StartRoundsStateCompleted() {
    u32 rounds = 1;
    u32 players = 1;
    u32 turns = 1;
    u32 duration = 0;
    CalcNumRounds(rounds, players, turns);
    CalcNumPlayers(players);
    CalcNumTurnsPerRound(turns);
    CalcRoundDuration(duration);
    if (Hud() != nullptr) {
        Hud()->m_ShowRoundsOnly = !Game().m_Options.isGameShowMiniGame && Mode() <= 1;
    }
    // Wipes the points limit that CalcRoundDuration has just set. That leaves IsRoundTimeout true
    // for StartRoundState, and the advanced modes set the limit again before their round starts.
    m_GameRoundManager.Reset();
    m_GameRoundManager.InitRounds(rounds, players, turns, duration);
    SetState(&m_PlayerOrderState);
}

void QuadrelGame::PlayerOrderState::Enter(QuadrelGame* game) {
    Quadrel& quadrel = Game();
    for (u32 i = 0; i < quadrel.NumPlayers(); ++i) {
        if (Hud() != nullptr) {
            Hud()->SetPlayerCheckers(static_cast<s32>(i), 0);
        }
        quadrel.m_Players[i].SetScore(0);
    }
    quadrel.SetPlayerHuds();
    game->m_Fireworks = false;
    // The spin is the default; the cases below turn it off where there is no order to show:
    // editing without a test, simultaneous play, or a single human in mode 2 or a mini-game.
    m_SpinChips = true;
    m_SpinningChipsStarted = false;
    if (quadrel.IsEditorActive() && !quadrel.m_Editor.m_Testing) {
        m_SpinChips = false;
    }
    const bool miniGame = quadrel.m_Options.isGameShowMiniGame;
    if (game->m_GameShowType == 9 && quadrel.m_Advanced.IsSimultaneousPlayAvailable()) {
        // The HUD check is part of the loop condition, so without a HUD the body does not run.
        for (u32 i = 0; i < game->Humans() && Hud() != nullptr; ++i) {
            Hud()->HidePanel(static_cast<s32>(i), false);
        }
        m_SpinChips = false;
    }
    // A mini-game with several humans takes the game show idle animations even in mode 2; the
    // lookup set is for mode 2 otherwise.
    if (miniGame && game->Humans() > 1) {
        if (game->Mode() == 2) {
            PlayMascot("QUADREL_krp_into_lookup");
        }
        gKrumple.SetIdleAnimations(gQuadrelGameShowIdleAnimations);
    } else if (game->Mode() == 2) {
        PlayMascot("QUADREL_krp_into_lookup");
        gKrumple.SetIdleAnimations(gQuadrelLookupIdleAnimations);
    }
    if ((miniGame || game->Mode() == 2) && game->Humans() == 1) {
        if (Hud() != nullptr) {
            Hud()->HidePanel(0, false);
        }
        m_SpinChips = false;
    }
    // A mascot that is disabled or off is switched on first, then placed at the locator if both
    // hybrids exist, and only then plays its entrance.
    if (gKrumple.mState == KRP::eDISABLED || gKrumple.mState == KRP::eOFF) {
        gKrumple.SetOn(true);
        if (gKrumple.mHybrid != nullptr && game->m_KrumpleLocator.GetpHybrid() != nullptr) {
            gKrumple.SetPositionWithCut(game->m_KrumpleLocator.GetpHybrid()->mPosition);
        }
        PlayMascot("QUADREL_krp_enter");
    }
}

// Runs over several updates: wait for the camera, start the spin once, then wait until the chips
// stop. Without a spin it completes as soon as the camera is still.
void QuadrelGame::PlayerOrderState::Update(QuadrelGame* game) {
    Quadrel& quadrel = Game();
    if (quadrel.m_CameraManager.IsTransitioning()) {
        return;
    }
    if (m_SpinChips) {
        if (!m_SpinningChipsStarted) {
            quadrel.m_ChipManager.SpinPlayerOrderBlockers();
            m_SpinningChipsStarted = true;
            // Leaves at once, so m_SpinningChips is first looked at on a later update.
            return;
        }
        if (quadrel.m_ChipManager.m_SpinningChips) {
            return;
        }
    }
    game->m_GameRoundManager.m_CurrentTurn = 0;
    // Turn 0 belongs to whichever player the order put first, not necessarily player 0.
    quadrel.SetActivePlayer(quadrel.GetPlayerIdFromTurnId(0));
    game->PlayerOrderStateCompleted();
}

// Enter set the HUDs before the order was spun, so they are set once more on leaving.
void QuadrelGame::PlayerOrderState::Exit(QuadrelGame*) { Game().SetPlayerHuds(); }

void QuadrelGame::PlayerOrderStateCompleted() {
    Quadrel& game = Game();
    // Stores the order both ways, the turn in the player and the player in the turn.
    for (u32 turn = 0; turn < game.NumPlayers(); ++turn) {
        const u32 player = game.GetPlayerIdFromTurnId(turn);
        game.m_Players[player % Quadrel::kPlayers].SetTurnId(static_cast<s32>(turn));
        m_GameRoundManager.SetTurnPlayerId(turn, player);
    }
    // Has to follow InitRounds, which clears the eliminated flags, and precede StartRound, which
    // looks for the first turn still in.
    if (ResolvingTieOrEnd(game.m_Options)) {
        u32 players = 0;
        // Asked again because some variants leave the computer players out, and only those taking
        // part get lives.
        CalcNumPlayers(players);
        for (u32 i = 0; i < players && i < Quadrel::kPlayers; ++i) {
            QuadrelPlayer& player = game.m_Players[i];
            player.m_ScoreManager.SetLivesEnabled(true);
            player.m_ScoreManager.mLivesRemaining = game.m_Options.gameShowLives[i];
            // Lives are indexed by player but elimination and stars by turn, hence the conversion:
            // if player 2 plays first and has 0 lives, turn 0 is eliminated.
            const u32 turn = game.GetTurnIdFromPlayerId(i);
            const bool alive = player.m_ScoreManager.mLivesRemaining >= 1;
            if (!alive) {
                m_GameRoundManager.EliminatePlayer(turn);
            }
            if (Hud() != nullptr) {
                Hud()->SetTieBreakerStar(static_cast<s32>(turn), alive);
            }
        }
    }
    if (!game.m_Options.isGameShowMiniGame && Mode() <= 1 && Hud() != nullptr) {
        Hud()->ShowRoundsOnly(true);
    }
    game.m_HintsManager.BeginGame();
    SetState(&m_StartRoundState);
}

// [SECTION] The round's start

void QuadrelGame::StartRoundState::Enter(QuadrelGame* game) {
    const QuadrelGameRoundManager& rounds = game->m_GameRoundManager;
    // StartRound has not raised m_CurrentRound yet, so 1 is added for the display.
    const s32 current = static_cast<s32>(rounds.m_CurrentRound) + 1;
    const s32 total = static_cast<s32>(rounds.m_NumRounds);
    const u32 variant = game->m_GameShowType;
    cFeQuadrelHud_Base* hud = Hud();
    if (!Game().m_Options.isGameShowMiniGame && game->Mode() <= 1) {
        if (hud != nullptr) {
            hud->SetRounds(current, total);
        }
    } else if (variant == 5 || variant == 7 || variant == 11) {
        if (hud != nullptr) {
            hud->SetTurn(current, total);
        }
    } else if (variant == 6) {
        // The turn time shrinks by 2 each round: 10, 8, 6, 4 and 2 over the five rounds of this
        // variant.
        game->m_NoneFixedTurnDuration = (5 - rounds.m_CurrentRound) * 2;
        if (hud != nullptr) {
            gKnockoutSeconds = S32String{static_cast<s32>(game->m_NoneFixedTurnDuration), 0, 1};
            const GUIArgumentEvaluator argument = MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&gKnockoutSeconds));
            hud->SetMessage(GUIStringId("$QuadrelFindTheFoursKnockoutTime"), ArrayConstRange<GUIArgumentEvaluator>(&argument, &argument + 1),
                            -1, -1, false, 0, 0, cVector(0.0f, 150.0f, 0.0f, 0.0f));
        }
        // Only variant 6 reads this timer, in Update, to hold the announcement on screen.
        m_Timer = QuadrelNow();
        if (hud != nullptr) {
            hud->SetTurn(current, total);
        }
    } else if (hud != nullptr) {
        hud->HideRounds(true);
    }
}

void QuadrelGame::StartRoundState::Update(QuadrelGame* game) {
    // The announcement is timed by itself, so the round timer is not consulted in this variant.
    if (game->m_GameShowType == 6) {
        if ((QuadrelNow() - m_Timer).mTicks > kKnockoutAnnounceTicks) {
            game->StartRoundStateCompleted();
        }
        return;
    }
    // Also true when no round countdown has been started, so a first round passes at its first
    // update. The editor needs its own test, because IsRoundTimeout reports false while it is
    // active.
    if (game->m_GameRoundManager.IsRoundTimeout() || Game().IsEditorActive()) {
        game->StartRoundStateCompleted();
    }
}

void QuadrelGame::StartRoundStateCompleted() {
    m_GameRoundManager.DecNumTurnsLeft();
    // These variants use the original game's start whatever the mode says, so the test comes
    // before the switch.
    if (IsVariant(5, 7) || m_GameShowType == 10) {
        SetState(&m_StartOriginalGameState);
        return;
    }
    switch (Mode()) {
        case 0:
        case 1:
            // Only modes 0 and 1 change the camera here; the variants sent to the same state above
            // do not.
            Game().m_CameraManager.SwitchToHighDeployChipCamera();
            SetState(&m_StartOriginalGameState);
            break;
        case 3: SetState(&m_StartTideGameState); break;
        case 2: SetState(&m_StartShootoutGameState); break;
        case 4: SetState(&m_StartSingleLayerAdvancedGameState); break;
        default: SetState(&m_StartSuperSquaresAdvancedGameState); break;
    }
}

// [SECTION] Mode starts

void QuadrelGame::StartOriginalGameState::Enter(QuadrelGame* game) {
    // Must come before the test below: it starts the round, which sets the active player that
    // IsActiveComputer asks about.
    game->InitOriginalModeGame();
    m_WaitingToChangePlayer = false;
    if (!Game().IsActiveComputer()) {
        // A human is shown the pass-pad screen and Update waits until the flag is cleared; a
        // computer player goes straight on.
        m_WaitingToChangePlayer = true;
        game->ShowPassPad();
    }
}

void QuadrelGame::StartOriginalGameState::Update(QuadrelGame* game) {
    if (!m_WaitingToChangePlayer) {
        game->StartOriginalGameStateCompleted();
    }
}

void QuadrelGame::StartOriginalGameStateCompleted() { SetState(&m_StartTurnState); }

// No pass-pad here: the tide game is set up on entry and left at the next update.
void QuadrelGame::StartTideGameState::Enter(QuadrelGame* game) { game->InitTideModeGame(); }
void QuadrelGame::StartTideGameState::Update(QuadrelGame* game) { game->StartTideGameStateCompleted(); }
// Goes through the tide state first, so a bottom row is added before the first turn.
void QuadrelGame::StartTideGameStateCompleted() { SetState(&m_NewTideState); }

// Unlike the original game, the round starts only after the wait, so the active player tested here
// is the one PlayerOrderState set.
void QuadrelGame::StartShootoutGameState::Enter(QuadrelGame* game) {
    m_WaitingToChangePlayer = false;
    if (Game().IsActiveComputer()) {
        return;
    }
    m_WaitingToChangePlayer = true;
    QuadrelAdvanced& advanced = Game().m_Advanced;
    // With simultaneous play nobody hands the controller over, so a ready screen takes the place
    // of the pass-pad.
    if (game->m_GameShowType == 9 && advanced.IsSimultaneousPlayAvailable()) {
        advanced.EnableSimultaneousPlay(true);
        game->ShowPlayersReady(false);
    } else {
        game->ShowPassPad();
    }
}

void QuadrelGame::StartShootoutGameState::Update(QuadrelGame* game) {
    if (!m_WaitingToChangePlayer) {
        game->StartShootoutGameStateCompleted();
    }
}

void QuadrelGame::StartShootoutGameStateCompleted() {
    Quadrel& game = Game();
    // Runs before InitShootoutModeGame, which then sets simultaneous play on or off again for this
    // round.
    game.m_Advanced.Reset();
    // Variant 11 keeps its camera and rack; the others get the rain camera and a random layout
    // from set 1.
    if (m_GameShowType != 11) {
        game.m_CameraManager.SwitchToRainModeCamera();
        const u32 layout = game.m_LayoutManager.GetRandomLayout(1, 0);
        game.m_LayoutManager.SetRackToLayout(1, layout, game.GetPlayerIdFromTurnId(0));
    }
    InitShootoutModeGame();
    SetState(&m_StartTurnState);
}

void QuadrelGame::StartSingleLayerAdvancedGameState::Enter(QuadrelGame* game) {
    // The wait and the pass-pad are for humans only. The back layer and the round itself come
    // after it, in InitSingleLayerAdvancedGame.
    m_WaitingToChangePlayer = !Game().IsActiveComputer();
    if (m_WaitingToChangePlayer) {
        game->ShowPassPad();
    }
}

void QuadrelGame::StartSingleLayerAdvancedGameState::Update(QuadrelGame* game) {
    if (!m_WaitingToChangePlayer) {
        game->StartSingleLayerAdvancedGameCompleted();
    }
}

void QuadrelGame::StartSingleLayerAdvancedGameCompleted() {
    InitSingleLayerAdvancedGame();
    SetState(&m_StartTurnState);
}

void QuadrelGame::StartSuperSquaresAdvancedGameState::Enter(QuadrelGame* game) {
    // As in the single layer game, a computer player skips the pass-pad and the mode is
    // initialised after the wait.
    m_WaitingToChangePlayer = !Game().IsActiveComputer();
    if (m_WaitingToChangePlayer) {
        game->ShowPassPad();
    }
}

void QuadrelGame::StartSuperSquaresAdvancedGameState::Update(QuadrelGame* game) {
    if (!m_WaitingToChangePlayer) {
        game->StartSuperSquaresAdvancedGameCompleted();
    }
}

void QuadrelGame::StartSuperSquaresAdvancedGameCompleted() {
    InitSuperSquaresAdvancedGame();
    SetState(&m_StartTurnState);
}

// [SECTION] Per-mode initialisation

void QuadrelGame::InitOriginalModeGame() {
    Quadrel& game = Game();
    game.m_CameraManager.Reset();
    if (game.IsEditorActive()) {
        // An editor that is not testing starts from layout 0; while testing, the scores are shown
        // as in play.
        if (!game.m_Editor.m_Testing) {
            game.m_LayoutManager.SetRackToLayout(0, 0, 0);
        } else if (Hud() != nullptr) {
            Hud()->HideScores(false);
        }
    }
    const bool miniGame = game.m_Options.isGameShowMiniGame;
    if (IsVariant(5, 8) || (Mode() == 1 && !miniGame)) {
        // The 30 seconds replace the turn length InitRounds copied from the round. StartRound does
        // not touch that field, so the value holds.
        if (m_GameShowType == 8) {
            m_ChipsLeft = 3;
            m_GameRoundManager.m_TurnTimerDuration = 30;
        }
        // Mode 1 reaches this by the outer test even when no variant is set.
        if (m_GameShowType == 7 || Mode() == 1) {
            game.m_GridSelector.m_DisableChecker = true;
        }
        for (u32 i = 0; i < game.NumPlayers(); ++i) {
            game.m_Players[i].m_ScoreIncrement = 200;
        }
    }
    // Tested separately from the block above; this variant scores in steps of 20 and not 200, and
    // deploys fast.
    if (m_GameShowType == 10) {
        for (QuadrelPlayer& player : game.m_Players) {
            player.m_ScoreIncrement = 20;
        }
        game.m_GridSelector.m_FastDeploy = true;
        m_GameRoundManager.m_TurnTimerDuration = 30;
    }
    // 0 starts no round countdown; the call still raises the round number and picks the first
    // turn.
    m_GameRoundManager.StartRound(0);
}

void QuadrelGame::InitTideModeGame() {
    m_TurnsUntilNextTide = kTurnsBetweenTides;
    // CalcRoundDuration gives this mode 0, so the length is passed explicitly.
    m_GameRoundManager.StartRound(kTideRoundSeconds);
}

void QuadrelGame::InitShootoutModeGame() {
    Quadrel& game = Game();
    game.m_AI.m_Difficulty = QuadrelAI::eAIDifficulty_Hard;
    // Both conditions are needed; without simultaneous play available, variant 9 plays in turns
    // like the rest.
    if (m_GameShowType == 9 && game.m_Advanced.IsSimultaneousPlayAvailable()) {
        game.m_Advanced.EnableSimultaneousPlay(true);
    } else if (m_GameShowType == 11) {
        for (u32 i = 0; i < game.NumPlayers(); ++i) {
            game.m_Players[i].m_ScoreIncrement = 20;
        }
        m_ChipsLeft = 3;
        game.m_Advanced.EnableSimultaneousPlay(false);
    } else {
        game.m_Advanced.EnableSimultaneousPlay(false);
    }
    // Uses the duration from InitRounds, which is 0 in mode 2, so no round countdown starts there.
    m_GameRoundManager.StartRound();
}

void QuadrelGame::InitSingleLayerAdvancedGame() {
    Quadrel& game = Game();
    game.m_CameraManager.Reset();
    game.m_Rack.AddCompleteBackLayer();
    // The duration is thrown away; the call is made for m_PointsLimit, which Reset cleared. It
    // must precede StartRound, which reads the limit: choice 4 sets 50 points and starts no
    // countdown, while choice 1 leaves the limit at 0 and runs 300 seconds.
    u32 duration = 0;
    CalcRoundDuration(duration);
    m_GameRoundManager.StartRound();
}

void QuadrelGame::InitSuperSquaresAdvancedGame() {
    Quadrel& game = Game();
    if (Hud() != nullptr) {
        Hud()->HideScores(false);
    }
    game.m_CameraManager.Reset();
    // Super squares are enabled before they are distributed; with the option off neither call is
    // made.
    if (game.m_Options.optionPowerSquares) {
        game.m_Rack.EnableSuperSquares(true);
        game.m_Rack.DistributeSuperSquares();
    }
    // Called for its side effect on m_PointsLimit, as in the single layer game, so that StartRound
    // can choose between points and time.
    u32 duration = 0;
    CalcRoundDuration(duration);
    m_GameRoundManager.StartRound();
}
