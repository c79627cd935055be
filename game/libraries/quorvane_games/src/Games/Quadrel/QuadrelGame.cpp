/*
 * Runs the connect game from start to quit: StartGamePlay resets the shared Quadrel object and
 * this machine, then SetState hands over to the first state, and SimUpdate drives whichever state
 * is current until QuitGame makes it return false. The states do the turn logic elsewhere; here
 * are the switching, the end tests, the scoring and the popups. A popup's answer is only flagged
 * by its event, then applied at the start of the next SimUpdate, which releases the waiting
 * states. The mode, the show round number and the HUD pointer, which may be null, steer most
 * branches.
 */
#include "Games/Quadrel/QuadrelGame.h"

#include "Common/PlatformTrace.h"
#include "DPR/GameShowManager.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPrompts.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"
#include "Frontend/quorvane_screen_implementation/Quadrel/HUD/cFeQuadrelHud.h"
#include "Games/GameReport.h"
#include "Games/GameTime.h"
#include "Games/Quadrel/Quadrel.h"
#include "Krumple/KRP.h"
#include "Krumple/KRPCustomiseManager.h"
#include "Profile/QuorvaneProfileManager.h"
#include "Wii/Pointer.h"
#include "hybrid_system/Hybrid.h"

namespace {

// Dereferences the singleton unchecked, so it may be used only while the Quadrel object exists.
// Reset and DeInit, which can run without it, call Quadrel::Get and test the result instead.
Quadrel& Game() { return *Quadrel::Get(); }
cFeQuadrelHud_Base* Hud() { return Quadrel::m_HudScreen; }

}  // namespace

// The mascot's idle sets, by idle state (the rest of each set empty); every entry loops.
KRP::AnimationState gQuadrelIdleAnimations[KRP::kIdleAnimationCount] = {
    {"QUADREL_krp_Idle_01", true},   {"Generic_win", true},  {"game_show_krp_idle_01", true},
    {"game_show_krp_idle_01", true}, {"Generic_lose", true}, {"gen_krp_base_move", true},
};
// Entries are matched to idle states by position, so their order must stay the same in all three
// tables; only the first entry differs between them.
KRP::AnimationState gQuadrelLookupIdleAnimations[KRP::kIdleAnimationCount] = {
    {"QUADREL_krp_lookup_idle", true},   {"Generic_win", true},  {"game_show_krp_idle_01", true},
    {"game_show_krp_idle_01", true}, {"Generic_lose", true}, {"gen_krp_base_move", true},
};
KRP::AnimationState gQuadrelGameShowIdleAnimations[KRP::kIdleAnimationCount] = {
    {"QUADREL_krp_game_show_idle_01", true}, {"Generic_win", true},  {"game_show_krp_idle_01", true},
    {"game_show_krp_idle_01", true},         {"Generic_lose", true}, {"gen_krp_base_move", true},
};

void PlayMascot(const char* animation) {
    PlatformTrace("QuadrelGame: the mascot plays \"%s\"\n", animation);
    gKrumple.PlayAnimation(animation, true, false);
}

u32 QuadrelGame::Mode() const { return Game().GetGameMode(); }
// Network players count as human here. With 2 local, 1 network and 1 AI player, Humans gives 3 and
// AllPlayers gives 4.
u32 QuadrelGame::Humans() const { return Game().m_Options.numLocalPlayers + Game().m_Options.numNetworkPlayers; }
u32 QuadrelGame::AllPlayers() const { return Humans() + Game().m_Options.numAiPlayers; }

// Drops the current state without running its Exit, unlike SetState. Without a Quadrel object only
// this class's own members are reset, and m_GameShowType keeps its old value.
void QuadrelGame::Reset() {
    m_CurrentState = nullptr;
    m_QuitGame = false;
    m_ScoreLimit = 0;
    m_Player1 = 0;
    m_Player2 = 1;
    m_NoneFixedTurnDuration = 0;
    mpPassPadScreen = nullptr;
    m_BonusTurn = false;
    m_Fireworks = false;
    m_PlayerFailedToFindLintu = false;
    m_GameRoundManager.Init();
    Quadrel* game = Quadrel::Get();
    if (game == nullptr) {
        return;
    }
    game->m_Advanced.Reset();
    for (u32 i = 0; i < Quadrel::kPlayers; ++i) {
        game->m_Players[i].m_Colour = static_cast<EChipColour>(i);
    }
    // Zero outside the game show, so the variant tests such as IsVariant(5, 8) fail in ordinary
    // play.
    m_GameShowType = 0;
    if (game->m_Options.isGameShowMiniGame) {
        m_GameShowType = game->m_Options.gameShowMiniGameID;
        PlatformTrace("QuadrelGame: show round %u\n", m_GameShowType);
        // These two rounds force mode 2 into the shared options, whatever mode was chosen.
        // StartGamePlay calls Reset before it picks the pointer shape and the HUD's player count
        // by mode.
        if (m_GameShowType == 9 || m_GameShowType == 11) {
            game->m_Options.gameMode = 2;
        }
    }
}

void QuadrelGame::DeInit() {
    CloseChangePlayerPopups();
    Wii::gPointer.SetMode(WII_POINTER_FINGER);
    m_GameRoundManager.DeInit();
    if (Quadrel* game = Quadrel::Get()) {
        game->m_HintsManager.RemoveQueued();
        // The display points at a member of the HUD screen, so the hints manager must not keep it
        // once the game is torn down.
        game->m_HintsManager.m_Display = nullptr;
    }
    m_KrumpleLocator.UnRegister();
    m_KrumpleLocatorStart.UnRegister();
}

void QuadrelGame::Register() {
    m_KrumpleLocator.Register("Quadrel_KrumpleLocator");
    m_KrumpleLocatorStart.Register("Quadrel_KrumpleLocatorStart");
    gKrumple.SetModel("Krumple");
    // The position is copied once, and only if both the mascot and the locator have a hybrid;
    // otherwise the mascot stays where it is.
    if (gKrumple.mHybrid != nullptr && m_KrumpleLocator.GetpHybrid() != nullptr) {
        gKrumple.mHybrid->mPosition = m_KrumpleLocator.GetpHybrid()->mPosition;
    }
    gKrumple.SetIdleAnimations(gQuadrelIdleAnimations);
    gKrumple.SetIdleState(KRP::eDEFAULT);
}

void QuadrelGame::StartGamePlay() {
    Quadrel& game = Game();
    m_QuitGame = false;
    if (Hud() == nullptr) {
        game.CreateHud();
        if (Hud() != nullptr && Mode() <= 1) {
            Hud()->HideTimer();
        }
    }
    // The shared object is reset first, so that the chip colours and the forced mode written by
    // this class's Reset are not overwritten by it.
    game.Reset();
    Reset();
    game.m_PointerOn = false;
    game.AllPointersOff();
    Wii::gPointer.SetMode(Mode() == 2 ? WII_POINTER_CROSSHAIR : WII_POINTER_FINGER);
    const bool miniGame = game.m_Options.isGameShowMiniGame;
    // Hints get a display only outside the show and with a HUD present; a null display is a normal
    // setting.
    game.m_HintsManager.m_Display = Hud() != nullptr && !miniGame ? &Hud()->m_Hint : nullptr;
    game.m_HintsManager.ClearCounts();
    game.m_GridSelector.Reset();
    game.m_AI.Reset();
    game.m_ChipManager.ReLoadChips();
    if (Hud() != nullptr) {
        if (!miniGame && Mode() <= 1) {
            Hud()->HideScores(true);
        }
        // Variants 5 to 8 and mode 2 size the HUD by the options' full player count; the rest use
        // the game's own NumPlayers.
        const bool countAll = IsVariant(5, 8) || Mode() == 2;
        Hud()->SetNumPlayers(static_cast<s32>(countAll ? AllPlayers() : game.NumPlayers()));
    }
    // Reset has cleared the old state, so no Exit runs here. This state has no Enter either, so
    // its work begins with the next SimUpdate.
    SetState(&m_AsyncRegisterState);
}

bool QuadrelGame::SimUpdate(const cTime& now) {
    // Handled before the state's Update, so a state waiting on the popup sees its release in this
    // same frame. The popup screen is also destroyed here rather than inside its own event.
    if (m_PopupAnswered) {
        m_PopupAnswered = false;
        ChangePlayerCompleteCallback(this);
    }
    if (m_CurrentState != nullptr) {
        m_CurrentState->Update(this);
    }
    m_GameRoundManager.SimUpdate(now);
    return !m_QuitGame;
}

// An Exit must not switch state itself: m_CurrentState still names the old state at that point, so
// its Exit would run again. Passing the current state is allowed and runs its Exit and then its
// Enter.
void QuadrelGame::SetState(State* state) {
    PlatformTrace("QuadrelGame: state %s -> %s\n", CurrentStateName(), state != nullptr ? state->GetName() : "(null)");
    if (m_CurrentState != nullptr) {
        m_CurrentState->Exit(this);
    }
    // Set before Enter, so that a switch made inside Enter exits the new state and not the old
    // one.
    m_CurrentState = state;
    if (state != nullptr) {
        state->Enter(this);
    }
}

// More than a query: reaching the points limit also stops the round clock. Only modes 3, 4 and 5
// can end this way.
bool QuadrelGame::IsGameEndTriggered() {
    const u32 mode = Mode();
    if (mode != 3 && mode != 4 && mode != 5) {
        return false;
    }
    Quadrel& game = Game();
    // A limit of zero or less means no limit, and testing the sign first keeps a negative value
    // out of the unsigned cast. With a limit of 100, a score of 100 ends the game and 99 does not.
    if (m_GameRoundManager.m_PointsLimit > 0) {
        const u32 limit = static_cast<u32>(m_GameRoundManager.m_PointsLimit);
        for (u32 i = 0; i < game.NumPlayers(); ++i) {
            if (game.m_Players[i].GetScore() >= limit) {
                m_GameRoundManager.StopRoundTimer(true);
                return true;
            }
        }
    }
    if (game.m_Rack.IsRackFull()) {
        return true;
    }
    return m_GameRoundManager.IsRoundTimeout();
}

// A HUD message still playing counts as scoring too, even when no player has points being added.
bool QuadrelGame::IsScoring() const {
    if (Hud() != nullptr && Hud()->IsPlayingMsg()) {
        return true;
    }
    const Quadrel& game = Game();
    for (u32 i = 0; i < game.NumPlayers(); ++i) {
        if (game.m_Players[i].IsScoring()) {
            return true;
        }
    }
    return false;
}

void QuadrelGame::TotalUpScores() {
    Quadrel& game = Game();
    u32 best = 0;
    u32 winner = 0;
    bool tie = false;
    // Scores of 30, 50, 50 leave winner at 1 with tie set; a fourth score of 60 would take the win
    // and clear the tie. If nobody scores, tie stays false and best stays 0, which is treated as a
    // draw below.
    for (u32 i = 0; i < game.NumPlayers(); ++i) {
        const u32 score = game.m_Players[i].GetScore();
        if (score > best) {
            best = score;
            winner = i;
            tie = false;
        } else if (score == best && best != 0) {
            tie = true;
        }
    }
    bool human = !game.IsComputerPlayer(winner);
    const QuadrelOptions& options = game.m_Options;
    // Show round 6, when played to end the game, must produce a winner: if nobody scored, the
    // active player is given one point and wins.
    if (m_GameShowType == 6 && options.reasonForGameShowMiniGame == eReasonForMiniGame_EndGame && best == 0) {
        winner = game.ActivePlayerSlot();
        game.m_Players[winner].SetScoreNow(1);
        best = 1;
        human = true;
        tie = false;
    }
    const bool miniGame = options.isGameShowMiniGame;
    if (best == 0 || tie) {
        PlatformTrace("QuadrelGame: the game is a draw\n");
        Games::NamePlayResult(Games::kResultDraw);
        if (miniGame) {
            gGameShowManager.PlayCrowdReaction(GameShowCommon::eCR_SmallOooo);
        }
        PlayMascot("Generic_Draw");
    } else {
        PlatformTrace("QuadrelGame: player %u wins with %u\n", winner, best);
        Games::NamePlayResult(static_cast<s32>(winner));
        PlayMascot(gKRPCustomiseManager.GetKrpWinAnimations());
        if (miniGame) {
            gGameShowManager.PlayCrowdReaction(GameShowCommon::eCR_Cheer);
        } else if (human) {
            if (Mode() == 0) {
                game.m_RewardsManager.WonOriginal(winner);
            } else if (Mode() == 5) {
                game.m_RewardsManager.WonAdvanced(winner);
            } else if (Mode() == 1) {
                game.RegisterGameStats(static_cast<s32>(winner));
            }
        }
    }
    // High scores need mode 5 with exactly one human, and are considered after a draw as well as a
    // win.
    if (Mode() != 5 || Humans() != 1) {
        return;
    }
    // Records the time taken to reach 100 points, in whole seconds: 95,900 ms is stored as 95. A
    // computer win fails this test and goes on to the duration test below.
    if (m_GameRoundManager.m_PointsLimit == 100 && !game.IsComputerPlayer(winner)) {
        const s32 seconds = Games::TicksToMs(QuadrelNow() - m_GameRoundManager.m_RoundStartTime) / 1000;
        gHighscoresSave.AddHighScore(winner, seconds, eQUADREL, eHighscoresTables_QuadrelAdvanced100Score);
    } else if (m_GameRoundManager.m_RoundTimerDuration == 300) {
        // Finds the one human's seat. In a 300-second round that player's score is recorded
        // whether or not they won.
        u32 local = 0;
        for (u32 i = 0; i < game.NumPlayers(); ++i) {
            local = game.IsComputerPlayer(i) ? local : i;
        }
        gHighscoresSave.AddHighScore(local, static_cast<s32>(game.m_Players[local].GetScore()), eQUADREL,
                                     eHighscoresTables_QuadrelAdvanced5Minute);
    }
}

void QuadrelGame::EndGame() {
    Quadrel& game = Game();
    game.m_GridSelector.EndPlayerTurn();
    game.m_Rack.ClearInserted();
    if (Mode() == 5) {
        game.m_Rack.ClearSuperSquares();
        game.m_Advanced.StopTeleportLoop();
    }
    game.m_PointerOn = false;
    game.AllPointersOff();
    // Totalled before the switch, because the emptying state's Enter runs inside SetState.
    TotalUpScores();
    SetState(&m_EmptyingRackState);
}

void QuadrelGame::QuitGame() {
    // A repeated call does nothing, so the rewards are given only once.
    if (m_QuitGame) {
        return;
    }
    Quadrel& game = Game();
    const bool miniGame = game.m_Options.isGameShowMiniGame;
    // Has to precede GiveRewards, so that a win found here is already with the rewards manager.
    if (!miniGame && Mode() <= 1) {
        TotalUpScores();
    }
    if (Mode() == 5) {
        game.m_Rack.ClearSuperSquares();
        game.m_Advanced.StopTeleportLoop();
    }
    game.m_RewardsManager.GiveRewards();
    if (Hud() != nullptr) {
        for (u32 i = 0; i < game.NumPlayers(); ++i) {
            Hud()->HidePanel(static_cast<s32>(i), true);
        }
        Hud()->PlayOutro();
        Hud()->HideTimer();
        Hud()->m_HelpPrompt.SetParams(BUTTONPROMPTPARAMS_DEFAULT);
    }
    // Runs the current state's Exit while m_QuitGame is still false. If a state's Update called
    // this, the same SimUpdate still runs the round manager and then returns false.
    SetState(nullptr);
    m_QuitGame = true;
}

// [SECTION] Popups

template <typename T>
T* QuadrelGame::OpenPopup(const char* package, u32 mask) {
    T* screen = m_PopupHolder.SetPackage(PackageIdentifier<T>(package), mask, false);
    // IsPopupOpen tests this pointer, so setting it is what blocks a second popup.
    mpPassPadScreen = screen;
    if (screen == nullptr) {
        // Nobody could answer a popup that is not there: play goes on as if it had been confirmed.
        PlatformTrace("QuadrelGame: no \"%s\" to show; play goes on\n", package);
        // The clock the popup stopped runs again, as it would once the popup was answered.
        m_GameRoundManager.StopRoundTimer(false);
        // The waiting states are released inside this very call, so a state must raise its waiting
        // flag before it asks for a popup, or the release is lost.
        ChangePlayerCompleteCallback(this);
        return nullptr;
    }
    screen->m_Callback = MakeCallback(&QuadrelGame::PopupAnswered, this);
    return screen;
}

void QuadrelGame::DeactivateSelectorForPopup() {
    if (Mode() == 0 || Mode() == 1 || Mode() == 5 || IsVariant(5, 8)) {
        Game().m_GridSelector.SetActive(false);
    }
}

void QuadrelGame::ListOnlyActivePlayer(cFePlayerReady* screen) {
    Quadrel& game = Game();
    game.AllPointersOff();
    const s32 controller = game.ActiveController();
    // The controller indexes the pointer array, so a player without a valid one leaves every
    // pointer off.
    if (controller >= 0 && controller < static_cast<s32>(Wii::Pointer::kControllers)) {
        Wii::gPointer.mData[controller].active = true;
        Wii::gPointer.mData[controller].brisaEffectActive = true;
    }
    screen->SetPlayer(0, game.m_ActivePlayer);
    screen->SetNumPlayers(1);
}

void QuadrelGame::ShowPassPad() {
    if (IsPopupOpen()) {
        return;
    }
    Quadrel& game = Game();
    game.m_PointerOn = false;
    game.AllPointersOff();
    m_GameRoundManager.StopRoundTimer(true);
    DeactivateSelectorForPopup();
    // Without a signed-in seat of that number the player's own controller answers.
    const s32 own = game.ActiveController();
    u32 controller = own >= 0 ? static_cast<u32>(own) : cQuorvaneProfileManager::kNoController;
    const cQuorvaneProfileManager& profiles = gQuorvaneProfileManager;
    for (u32 seat = 0; seat < profiles.m_PlayerCount && seat < cQuorvaneProfileManager::kMaxPlayers; ++seat) {
        if (static_cast<s32>(seat) == game.m_ActivePlayer) {
            controller = profiles.m_Player[seat].controller;
        }
    }
    // One bit per controller: controller 2 gives a mask of 4. Out-of-range values, kNoController
    // among them, give 0 instead of an invalid shift.
    const u32 mask = controller < Wii::Pointer::kControllers ? 1u << controller : 0u;
    PlatformTrace("QuadrelGame: player %d is asked to take remote %d\n", game.m_ActivePlayer, static_cast<s32>(controller));
    if (auto* screen = OpenPopup<cFePlayerUsePad>("PlayerUsePad.fng", mask)) {
        screen->SetPlayer(game.m_ActivePlayer, static_cast<s32>(controller));
    }
}

void QuadrelGame::ShowPlayersReady(bool listAll) {
    if (IsPopupOpen()) {
        return;
    }
    m_GameRoundManager.StopRoundTimer(true);
    DeactivateSelectorForPopup();
    // Pushed with the UI's own controller mask: a mask of 0 would leave nobody to answer it.
    auto* screen = OpenPopup<cFePlayerReady>("PlayerReady.fng", GetGUIActiveControlMask());
    if (screen == nullptr) {
        return;
    }
    screen->mString.SetText(GUIStringId("$HUDGetReady"));
    Quadrel& game = Game();
    // Players with lives left are packed into consecutive slots: if players 0 and 2 survive, they
    // take slots 0 and 1 and the count is 2.
    if (m_GameShowType == 9 && game.m_Advanced.m_SimultaneousPlay) {
        s32 listed = 0;
        for (u32 i = 0; i < Humans() && i < Quadrel::kPlayers; ++i) {
            if (game.m_Players[i].m_ScoreManager.mLivesRemaining > 0) {
                screen->SetPlayer(listed++, static_cast<s32>(i));
            }
        }
        screen->SetNumPlayers(listed);
    } else if (!listAll && !game.m_Options.ControllerSharing()) {
        screen->SetNumPlayers(static_cast<s32>(Humans()));
    } else {
        ListOnlyActivePlayer(screen);
    }
}

// Unlike the other two popups, this one neither stops the round clock nor switches the selector
// off when it opens.
void QuadrelGame::ShowPlayerMessage(GUIStringId text) {
    if (IsPopupOpen()) {
        return;
    }
    if (auto* screen = OpenPopup<cFePlayerReady>("PlayerReady.fng", GetGUIActiveControlMask())) {
        screen->mString.SetText(text);
        ListOnlyActivePlayer(screen);
    }
}

void QuadrelGame::ChangePlayerCompleteCallback(QuadrelGame* game) {
    // The selector is left off after the answer too; nothing in this callback switches it back on.
    game->DeactivateSelectorForPopup();
    // The clock is restarted before the close, which clears the pointer this test depends on. When
    // OpenPopup failed there is nothing to close, and only the flags below change.
    if (game->IsPopupOpen()) {
        game->m_GameRoundManager.StopRoundTimer(false);
        game->CloseChangePlayerPopups();
    }
    // Every waiting flag is released, so the popup need not know which state opened it. Cleared
    // set to true and waiting set to false both mean "go on".
    game->m_StartRoundsState.m_ScreenCleared = true;
    game->m_StartTurnState.m_ScreenCleared = true;
    game->m_PlayerEliminatedState.m_ScreenCleared = true;
    game->m_PlayerTeleportMsgState.m_ScreenCleared = true;
    game->m_StartOriginalGameState.m_WaitingToChangePlayer = false;
    game->m_StartShootoutGameState.m_WaitingToChangePlayer = false;
    game->m_StartSingleLayerAdvancedGameState.m_WaitingToChangePlayer = false;
    game->m_StartSuperSquaresAdvancedGameState.m_WaitingToChangePlayer = false;
    game->m_NextPlayerTurnState.m_WaitingToChangePlayer = false;
}

void QuadrelGame::CloseChangePlayerPopups() {
    // Drops an answer not yet handled, which would otherwise confirm the next popup at once.
    m_PopupAnswered = false;
    m_PopupHolder.Clear();
    mpPassPadScreen = nullptr;
}
