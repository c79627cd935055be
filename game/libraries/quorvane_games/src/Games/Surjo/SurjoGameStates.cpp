// The eighteen states of the tweezers game. Each reports its end through GameStateCompleted; the
// minigame states hand their updates to the game's current minigame.
#include "Common/PlatformTrace.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPrompts.h"
#include "Frontend/quorvane_screen_implementation/Surjo/HUD/SurjoHUD.h"
#include "Games/GameTime.h"
#include "Games/Surjo/SurjoAmbienceManager.h"
#include "Games/Surjo/SurjoBoard.h"
#include "Games/Surjo/SurjoCommon.h"
#include "Games/Surjo/SurjoGame.h"
#include "Games/Surjo/SurjoGigglebits.h"
#include "Games/Surjo/SurjoInput.h"
#include "Games/Surjo/SurjoMinigameTools.h"
#include "Games/Surjo/SurjoPlayer.h"
#include "Games/Surjo/SurjoRewardsManager.h"
#include "random_number_manager/RandomNumberManager.h"

using Tools = SurjoMinigameTools;

namespace {
constexpr f32 kCameraBlend = 2.0f;
// True for the full games in which TurnStartState can put up the target clock. The operation
// states use it to decide whether to hide that clock.
bool TimedOrScored(const SurjoGame& game) {
    return game.m_GameMode == SurjoGame::GAMEMODE_FULL && game.m_EndCondition != SurjoGame::ENDCONDITION_CLEAR_PARTS;
}
// Does nothing without a board, so the states can call it unconditionally.
void SetHeadIdle(SurjoBoard* board, HeadAnimation idle) {
    if (board != nullptr) {
        board->m_CurrentHeadIdle = idle;
    }
}
}  // namespace

// [SECTION] Shared

void SurjoGame::Prepare(SurjoMinigame& minigame) {
    // Reset comes first so that it cannot wipe what is set after it. For the same reason callers
    // set their titles and flags once Prepare has returned. The input is that of m_CurrentPlayer,
    // which must already be the seat that is to play.
    minigame.Reset();
    minigame.m_Board = m_Board;
    minigame.m_AmbienceManager = m_AmbienceManager;
    minigame.m_HUD = m_HUD;
    minigame.m_Camera = m_Camera;
    minigame.SetInput(m_Inputs[m_CurrentPlayer]);
}

void SurjoGame::AfterMinigame(MinigameResult result) {
    Tools::Play(result == MINIGAME_SUCCEEDED ? "success" : "fail");
    // The minigame was given the ambience manager and may have changed the sound, so the game's
    // own ambience is put back whatever the result.
    if (m_AmbienceManager != nullptr) {
        m_AmbienceManager->SetAmbience(&gSurjoAmbience);
    }
}

void SurjoGame::MinigameState::Update() {
    SurjoGame& game = Game();
    // The minigame can finish inside this call and its callback may then change the state, so
    // nothing that relies on this state being current should follow the update.
    if (game.m_CurrentMinigame != nullptr) {
        game.m_CurrentMinigame->Update(game.m_CurrentTime);
    }
}

// [SECTION] Start of a game

void SurjoGame::StartupState::Enter() {
    Game().StartMusic();
    Tools::ChangeCamera(Game().m_Camera, "SurjoMainCamera", kCameraBlend);
}

void SurjoGame::StartupState::Update() {
    // The game waits here until the move to the main camera has ended.
    if (Tools::CameraSettled(Game().m_Camera)) {
        Game().GameStateCompleted(GAMESTATERESULT_STARTUP_DONE);
    }
}

// The order of play is taken as it stands: the state reports itself done at its first update.
void SurjoGame::PlayerOrderState::Update() { Game().GameStateCompleted(GAMESTATERESULT_PLAYER_ORDER_DONE); }

// Scores are zeroed and the panels filled before the list of active seats is built from
// m_PlayerOrder and the lives. m_NextInOrder then points at the first entry of that list, which
// the first TurnStartState reads.
void SurjoGame::GameStartState::Enter() {
    SurjoGame& game = Game();
    if (game.m_HUD != nullptr) {
        game.m_HUD->Reset(SURJO_HUD_MAIN);
        game.m_HUD->AddPlayers(game.m_PlayerCount, game.m_PlayerOrder);
        game.m_HUD->ShowPlayerPanels();
    }
    for (u32 seat = 0; seat < game.m_PlayerCount; ++seat) {
        game.m_Players[seat]->SetScore(0);
        SurjoHUD::ShowPlayerScore(static_cast<s32>(seat), 0);
    }
    game.UpdatePlayerPanels();
    game.RebuildActivePlayers();
    game.m_NextInOrder = 0;
    // Only a timed full game starts the countdown. Elsewhere m_TimeRemaining is not set here, and
    // EndConditionMet looks at it for the timed condition alone.
    if (game.m_GameMode == GAMEMODE_FULL && game.m_EndCondition == ENDCONDITION_TIMED) {
        game.m_TimeRemaining.CountDownSeconds(game.m_GameDuration);
    }
    if (game.m_AmbienceManager != nullptr) {
        game.m_AmbienceManager->SetAmbience(&gSurjoAmbience);
    }
    // Both the running clock of a target-score game and the m_TimeTaken worked out in GameEndState
    // are measured from this moment.
    game.m_StartTime = game.m_CurrentTime;
}

void SurjoGame::GameStartState::Update() {
    // Every seat came without lives: nobody can take a turn, so the game ends rather than turning to an
    // entry of the active list that was never filled.
    const bool nobody = Game().m_ActivePlayerCount == 0;
    Game().GameStateCompleted(nobody ? GAMESTATERESULT_END_CONDITION_MET : GAMESTATERESULT_GAME_STARTED);
}

// [SECTION] A turn

void SurjoGame::TurnStartState::Enter() {
    SurjoGame& game = Game();
    game.UpdatePlayerPanels();
    // A new deck is made only when no card is left and none is in play, so a timed or target-score
    // game does not run out of parts. While m_FirstTurn holds, the deck is graded and the cheap
    // parts come first.
    if (game.m_PartsRemaining.empty() && game.m_CurrentPart == kNoPart) {
        game.InitialiseCards(game.m_FirstTurn);
        if (game.m_Board != nullptr) {
            game.m_Board->SetAllPartSelectionModelsActive(true);
        }
    }
    // Both flags are cleared before the pad and the X-ray screen are asked for, because either
    // callback can arrive during this method and would otherwise be lost.
    m_PadPassed = m_XrayScreenDown = false;
    game.m_TurnResult = false;
    // The draw happens only when the first active seat begins, so one decision and one pre-op game
    // serve the whole round. It comes after the deck is filled because DrawPreSj looks at the
    // cards left.
    if (game.m_NextInOrder == 0 && game.m_PreSjOn) {
        game.DrawPreSj();
    }
    game.m_EmergenciesRemaining = game.m_EmergencyOn ? game.m_EmergenciesPerTurn : 0;
    // Has to be set before ShowPassPad, which reads it to address the right player. It relies on
    // at least one active seat, and GameStartState ends the game early when there is none.
    game.m_CurrentPlayer = game.m_ActivePlayers[game.m_NextInOrder];
    // Each turn starts at single value; SpecialistState raises this to 2.
    game.m_ScoreMuliplier = 1;
    game.ShowPassPad(MakeCallback(&TurnStartState::PadIsPassed, this));
    if (game.m_GameMode == GAMEMODE_FULL) {
        Tools::ChangeCamera(game.m_Camera, "SurjoTurnCamera", kCameraBlend);
        if (game.m_HUD != nullptr && game.m_EndCondition == ENDCONDITION_TARGET_SCORE) {
            const S32String target{static_cast<s32>(game.m_TargetScore), 0, 1};
            const GUIArgumentEvaluator argument = MakeCallback(&EvaluateS32Argument, &target);
            game.m_HUD->ShowTargetClock(game.m_TimeTaken, false, "$HUDTargetScoreTitle", &argument, 1);
        } else if (game.m_HUD != nullptr && game.m_EndCondition == ENDCONDITION_TIMED) {
            game.m_HUD->ShowTargetClock(static_cast<f32>(game.m_TimeRemaining.m_Time) / 1000.0f, true, GUISTRINGID_EMPTY, nullptr, 0);
        }
    }
    if (game.m_HUD != nullptr) {
        game.m_HUD->SetActivePlayer(game.m_CurrentPlayer);
    }
    if (game.m_Board != nullptr) {
        game.m_Board->XrayScreenDown(MakeCallback(&TurnStartState::XrayScreenIsDown, this));
    } else {
        // Without a board no screen would ever report back, so the callback is run by hand to let
        // the turn begin.
        XrayScreenIsDown(this);
    }
}

void SurjoGame::TurnStartState::XrayScreenIsDown(TurnStartState* state) {
    if (SurjoBoard* board = state->Game().m_Board) {
        board->ShowPartSelectionModels(false);
    }
    Tools::Play("items_appear");
    state->m_XrayScreenDown = true;
}

void SurjoGame::TurnStartState::Update() {
    SurjoGame& game = Game();
    // Camera, X-ray screen and pad finish in no fixed order, so all three are awaited. If they are
    // ready in the same update in which the end condition is met, the turn still starts. The end
    // is tested only while something is outstanding.
    if (Tools::CameraSettled(game.m_Camera) && m_XrayScreenDown && m_PadPassed) {
        game.GameStateCompleted(GAMESTATERESULT_TURN_STARTED);
    } else if (game.m_GameMode == GAMEMODE_FULL && game.EndConditionMet()) {
        game.GameStateCompleted(GAMESTATERESULT_END_CONDITION_MET);
    }
}

void SurjoGame::DealCardState::Enter() {
    SurjoGame& game = Game();
    // Cleared before the early return, so with an empty deck the update skips the dealing branch
    // and reaches the end test.
    m_CardShown = false;
    if (game.m_PartsRemaining.empty()) {
        // Nothing to deal: the end test below ends a deck-clearing game.
        return;
    }
    // The back of the deck is the cheap end of a graded deck. From here the part is held in
    // m_CurrentPart instead of the deck, until ResultState either scores it or puts it back.
    game.m_CurrentPart = game.m_PartsRemaining.back();
    game.m_PartsRemaining.pop_back();
    PlatformTrace("Surjo: part %u dealt, %u left\n", game.m_CurrentPart, static_cast<u32>(game.m_PartsRemaining.size()));
    const Callback0<> shown = MakeCallback(&DealCardState::ShowSurjoCardComplete, this);
    if (game.m_HUD != nullptr && game.m_Board != nullptr) {
        game.m_HUD->ShowSurjoCard(game.m_Board->GetPartCardImage(game.m_CurrentPart),
                                  static_cast<s32>(game.m_Board->GetPartScore(game.m_CurrentPart)), shown);
    } else {
        // With no HUD or board there is no card to wait for, so it counts as shown at once.
        shown();
    }
}

void SurjoGame::DealCardState::Update() {
    SurjoGame& game = Game();
    if (m_CardShown && game.m_CurrentPart != kNoPart) {
        if (game.m_HUD != nullptr && game.m_Board != nullptr) {
            game.m_HUD->SetPlayerPanelCardImages(game.m_Board->GetPartCardImage(game.m_CurrentPart));
            game.m_HUD->ShowActivePlayersCardImage();
        }
        // A card that is fully shown goes on to the selection even if time has just run out.
        // CavitySelectionState makes the same end test in its own update.
        game.GameStateCompleted(GAMESTATERESULT_CARD_DEALT);
    } else if (game.EndConditionMet()) {
        game.GameStateCompleted(GAMESTATERESULT_END_CONDITION_MET);
    }
}

void SurjoGame::CavitySelectionState::Enter() {
    SurjoGame& game = Game();
    SetHeadIdle(game.m_Board, HEAD_ANIMATION_LOOK_DOWN);
    SurjoMinigameCavitySelect& select = *game.m_CavitySelect;
    game.m_CurrentMinigame = &select;
    game.Prepare(select);
    // Outside a deck-clearing game the selection runs with m_Unlimited set. This and the target
    // come after Prepare, which resets the minigame.
    select.m_Unlimited = game.m_EndCondition != ENDCONDITION_CLEAR_PARTS;
    select.m_TargetCavity = game.m_CurrentPart;
    game.BeginMinigame(this, &CavitySelectionState::MinigameComplete);
}

void SurjoGame::CavitySelectionState::Update() {
    SurjoGame& game = Game();
    // This state also watches the end condition, so a timed game can stop while the player is
    // still choosing. A deck-clearing game cannot end here as long as the dealt part is in
    // m_CurrentPart.
    if (game.m_CurrentMinigame != nullptr) {
        game.m_CurrentMinigame->Update(game.m_CurrentTime);
    }
    // The minigame's callback may have moved the game on already.
    if (game.m_StateMachine.GetCurrentState() == this && game.EndConditionMet()) {
        game.GameStateCompleted(GAMESTATERESULT_END_CONDITION_MET);
    }
}

void SurjoGame::CavitySelectionState::Exit() {
    SurjoGame& game = Game();
    // Also reached when the end condition cuts the selection short, so the minigame may still be
    // running when it is ended.
    if (game.m_CurrentMinigame != nullptr) {
        game.m_CurrentMinigame->End();
    }
    // Must become null, because SurjoState picks an extraction game only when no minigame is
    // current.
    game.m_CurrentMinigame = nullptr;
}

void SurjoGame::CavitySelectionState::MinigameComplete(CavitySelectionState* state, MinigameResult result) {
    SurjoGame& game = state->Game();
    if (result != MINIGAME_SUCCEEDED) {
        SurjoCommon::PlayAllAvatarsEmotions(game.m_CurrentPlayer, SjAvatarEmotion(17), SjAvatarEmotion(18));
    }
    game.AfterMinigame(result);
    // Reported last, since this may leave the state and run Exit, which drops the current
    // minigame.
    game.GameStateCompleted(result == MINIGAME_SUCCEEDED ? GAMESTATERESULT_CAVITY_SUCCEEDED : GAMESTATERESULT_CAVITY_FAILED);
}

// [SECTION] The operation's minigames

void SurjoGame::PreSurjoState::Enter() {
    SurjoGame& game = Game();
    game.StartMusic();
    if (TimedOrScored(game) && game.m_HUD != nullptr) {
        game.m_HUD->HideTargetClock();
    }
    if (game.m_Board != nullptr) {
        game.m_Board->HidePartSelectionModels();
        game.m_Board->XrayScreenUp(Callback0<>());
    }
    SetHeadIdle(game.m_Board, HEAD_ANIMATION_NONE);
    // The game was drawn by DrawPreSj at the start of the round, so each seat in that round gets
    // the same one.
    game.m_CurrentMinigame = game.m_PreSjGame;
    if (game.m_CurrentMinigame == nullptr) {
        // An empty pre-op pool: the extraction follows at once.
        game.GameStateCompleted(GAMESTATERESULT_PREOP_SUCCEEDED);
        return;
    }
    game.Prepare(*game.m_CurrentMinigame);
    game.m_CurrentMinigame->m_GenerateScore = true;
    game.m_CurrentMinigame->m_InstructionsTitle = "$SurjoPreSjTitle";
    game.m_CurrentMinigame->m_InstructionsTarget = "$SurjoPreSjGoal";
    game.BeginMinigame(this, &PreSurjoState::MinigameComplete);
}

void SurjoGame::PreSurjoState::Exit() {
    SurjoGame& game = Game();
    if (game.m_CurrentMinigame != nullptr) {
        game.m_CurrentMinigame->End();
    }
    // Leaves no current minigame, so the SurjoState that follows chooses a new extraction instead
    // of carrying on with the pre-op.
    game.m_CurrentMinigame = nullptr;
}

void SurjoGame::PreSurjoState::MinigameComplete(PreSurjoState* state, MinigameResult result) {
    SurjoGame& game = state->Game();
    if (result == MINIGAME_SUCCEEDED && game.m_RewardsManager != nullptr) {
        game.m_RewardsManager->OnMinigameCompleted(static_cast<s32>(game.m_CurrentPlayer), game.m_PreSjGame->GetType());
    }
    game.AfterMinigame(result);
    game.GameStateCompleted(result == MINIGAME_SUCCEEDED ? GAMESTATERESULT_PREOP_SUCCEEDED : GAMESTATERESULT_PREOP_FAILED);
}

void SurjoGame::SurjoState::Enter() {
    SurjoGame& game = Game();
    if (TimedOrScored(game) && game.m_HUD != nullptr) {
        game.m_HUD->HideTargetClock();
    }
    game.StartMusic();
    if (game.m_Board != nullptr) {
        game.m_Board->HidePartSelectionModels();
        game.m_Board->XrayScreenUp(Callback0<>());
    }
    SetHeadIdle(game.m_Board, HEAD_ANIMATION_NONE);
    // A minigame that is still current is an extraction put back after an emergency. It is kept
    // with its part and is not prepared again, so the player returns to the same game rather than
    // a new one.
    if (game.m_CurrentMinigame == nullptr) {
        if (game.m_ExtractionGameCount == 0) {
            game.GameStateCompleted(GAMESTATERESULT_EXTRACTION_FAILED);
            return;
        }
        // A plain random pick, unlike the bags used for pre-ops and emergencies, so the same
        // extraction game can come up twice in a row.
        SurjoMinigameExtraction* extraction = game.m_ExtractionGames[ShuffleRand(game.m_ExtractionGameCount)];
        extraction->m_PartType = game.m_CurrentPart;
        game.m_CurrentMinigame = extraction;
        game.Prepare(*extraction);
    }
    // After an emergency the instructions speak of a retry.
    const bool retry = game.EmergencyHappened();
    game.m_CurrentMinigame->m_InstructionsTitle = retry ? "$SurjoRetryTitle" : "$SurjoSpecialistTitle";
    game.m_CurrentMinigame->m_InstructionsTarget = retry ? "$SurjoRetryGoal" : "$SurjoSpecialistGoal";
    game.BeginMinigame(this, &SurjoState::MinigameComplete);
}

void SurjoGame::SurjoState::MinigameComplete(SurjoState* state, MinigameResult result) {
    SurjoGame& game = state->Game();
    const s32 seat = static_cast<s32>(game.m_CurrentPlayer);
    // The rewards are told first, while the seat, the part and the current minigame still belong
    // to this attempt. The states that follow change all three.
    if (game.m_RewardsManager != nullptr) {
        if (result == MINIGAME_SUCCEEDED) {
            game.m_RewardsManager->OnSurjoSucceeded(seat, game.m_CurrentPart, game.EmergencyHappened());
            game.m_RewardsManager->OnMinigameCompleted(seat, game.m_CurrentMinigame->GetType());
        } else {
            game.m_RewardsManager->OnSurjoFailed(seat, game.m_CurrentPart);
        }
    }
    game.AfterMinigame(result);
    // The callback leaves m_CurrentMinigame set: ShowSpecialistState hands that same game to
    // another seat, and ResultState ends it when the turn is over.
    game.GameStateCompleted(result == MINIGAME_SUCCEEDED ? GAMESTATERESULT_EXTRACTION_SUCCEEDED : GAMESTATERESULT_EXTRACTION_FAILED);
}

void SurjoGame::EmergencyState::Enter() {
    SurjoGame& game = Game();
    SetHeadIdle(game.m_Board, HEAD_ANIMATION_ANXIOUS);
    game.StartMusic();
    // The interrupted extraction has to be put aside before the emergency takes its place as the
    // current minigame. Exit brings it back from m_SavedMinigame.
    game.PushMiniGame();
    if (game.m_EmergencyGameCount == 0) {
        game.GameStateCompleted(GAMESTATERESULT_EMERGENCY_FAILED);
        return;
    }
    // Drawing from the bag means that each emergency game comes up once before one is repeated.
    SurjoMinigame* emergency = game.m_EmergencyGames[DrawFromBag(game.m_EmergencyList, game.m_EmergencyGameCount)];
    game.m_CurrentMinigame = emergency;
    game.Prepare(*emergency);
    emergency->m_ShowEmergency = true;
    emergency->m_InstructionsTitle = "$SurjoEmergencyTitle";
    emergency->m_InstructionsTarget = "$SurjoEmergencyGoal";
    game.BeginMinigame(this, &EmergencyState::MinigameComplete);
}

void SurjoGame::EmergencyState::Exit() {
    SurjoGame& game = Game();
    if (game.m_CurrentMinigame != nullptr) {
        game.m_CurrentMinigame->End();
    }
    // The extraction becomes current again, which is how SurjoState recognises a retry. The saved
    // pointer is cleared so that it cannot be restored a second time.
    game.m_CurrentMinigame = game.m_SavedMinigame;
    game.m_SavedMinigame = nullptr;
}

void SurjoGame::EmergencyState::MinigameComplete(EmergencyState* state, MinigameResult result) {
    SurjoGame& game = state->Game();
    if (result == MINIGAME_SUCCEEDED && game.m_RewardsManager != nullptr) {
        game.m_RewardsManager->OnMinigameCompleted(static_cast<s32>(game.m_CurrentPlayer), game.m_CurrentMinigame->GetType());
    }
    game.AfterMinigame(result);
    game.GameStateCompleted(result == MINIGAME_SUCCEEDED ? GAMESTATERESULT_EMERGENCY_SUCCEEDED : GAMESTATERESULT_EMERGENCY_FAILED);
}

void SurjoGame::ShowSpecialistState::Enter() {
    SurjoGame& game = Game();
    // First link of a chain of callbacks: the failure message, the choice of another seat with its
    // card, the pad prompt, and only then the report that ends the state. Without a HUD the links
    // run straight through.
    const Callback0<> shown = MakeCallback(&ShowSpecialistState::ShowResultComplete, this);
    if (game.m_HUD != nullptr) {
        game.m_HUD->ShowSurjoFailure("$SurjoFailed", shown);
    } else {
        shown();
    }
}

void SurjoGame::ShowSpecialistState::ShowResultComplete(ShowSpecialistState* state) {
    SurjoGame& game = state->Game();
    const u32 previous = game.m_CurrentPlayer;
    u32 seat = previous;
    // The several-player condition guarantees another seat; the bound only guards a broken stream.
    for (u32 tries = 0; seat == previous && tries < 1000; ++tries) {
        seat = ShuffleRand(game.m_PlayerCount);
    }
    // Reached when the draws kept giving the same seat. Without a random manager each draw is 0,
    // so with 3 players and seat 0 failing, (0 + 1) % 3 picks seat 1.
    if (seat == previous) {
        seat = (previous + 1) % game.m_PlayerCount;
    }
    // The specialist is the current player for the rest of the turn, so the points go to that
    // seat. The order of play is not disturbed, because TurnEndState works from m_NextInOrder.
    game.m_CurrentPlayer = seat;
    if (game.m_CurrentMinigame != nullptr) {
        // The extraction that just failed is played again by the new seat, so only its input is
        // exchanged.
        game.m_CurrentMinigame->SetInput(game.m_Inputs[seat]);
    }
    const Callback0<> shown = MakeCallback(&ShowSpecialistState::ShowSpecialistCardComplete, state);
    if (game.m_HUD != nullptr) {
        game.m_HUD->SetActivePlayer(seat);
        game.m_HUD->ShowActivePlayersCardImage();
        game.m_HUD->ShowSpecialistCard(seat, shown);
    } else {
        shown();
    }
}

void SurjoGame::ShowSpecialistState::ShowSpecialistCardComplete(ShowSpecialistState* state) {
    // Comes after the change of m_CurrentPlayer, so the prompt addresses the specialist and not
    // the seat that failed.
    state->Game().ShowPassPad(MakeCallback(&ShowSpecialistState::PadIsPassed, state));
}

void SurjoGame::ShowSpecialistState::PadIsPassed(ShowSpecialistState* state) {
    state->Game().GameStateCompleted(GAMESTATERESULT_SPECIALIST_SHOWN);
}

void SurjoGame::SpecialistState::Enter() {
    SurjoGame& game = Game();
    SetHeadIdle(game.m_Board, HEAD_ANIMATION_NONE);
    game.StartMusic();
    // ResultState multiplies the part's points by this, so a part worth 150 brings a successful
    // specialist 300.
    game.m_ScoreMuliplier = 2;
    // There is no choice of a new game here: the specialist can only take over the extraction that
    // is still current, and without one the attempt fails.
    if (game.m_CurrentMinigame == nullptr) {
        game.GameStateCompleted(GAMESTATERESULT_SPECIALIST_FAILED);
        return;
    }
    game.m_CurrentMinigame->m_InstructionsTitle = "$SurjoSpecialistTitle";
    game.m_CurrentMinigame->m_InstructionsTarget = "$SurjoSpecialistTarget";
    game.BeginMinigame(this, &SpecialistState::MinigameComplete);
}

void SurjoGame::SpecialistState::MinigameComplete(SpecialistState* state, MinigameResult result) {
    SurjoGame& game = state->Game();
    const s32 seat = static_cast<s32>(game.m_CurrentPlayer);
    // Only a success is passed on to the rewards here, whereas SurjoState reports its failures
    // too.
    if (result == MINIGAME_SUCCEEDED && game.m_RewardsManager != nullptr) {
        game.m_RewardsManager->OnSpecialistSucceeded(seat, game.m_CurrentPart, game.EmergencyHappened());
        game.m_RewardsManager->OnMinigameCompleted(seat, game.m_CurrentMinigame->GetType());
    }
    game.AfterMinigame(result);
    game.GameStateCompleted(result == MINIGAME_SUCCEEDED ? GAMESTATERESULT_SPECIALIST_SUCCEEDED : GAMESTATERESULT_SPECIALIST_FAILED);
}

// [SECTION] The end of a turn

void SurjoGame::ResultState::Enter() {
    SurjoGame& game = Game();
    Tools::ChangeCamera(game.m_Camera, "SurjoMainCamera", kCameraBlend);
    SetHeadIdle(game.m_Board, HEAD_ANIMATION_SHORT_IDLE);
    // These flags make the update run in steps: wait for the camera, start the mood once, then
    // wait for the message to be shown.
    m_cameraTransitioning = true;
    m_messageShown = false;
}

void SurjoGame::ResultState::Update() {
    SurjoGame& game = Game();
    if (m_cameraTransitioning && Tools::CameraSettled(game.m_Camera)) {
        m_cameraTransitioning = false;
        const HeadAnimation mood = game.m_TurnResult ? HEAD_ANIMATION_SUCCESS : HEAD_ANIMATION_FAILURE;
        // A head that does not animate would never start the mood: the result comes at once.
        if (game.m_Board != nullptr && game.m_Board->m_HeadAnimationActive) {
            game.m_Board->SetNextHeadAnimation(mood, MakeCallback(&ResultState::AnimStarted, this));
        } else {
            AnimStarted(this);
        }
    }
    // The HUD is asked only once the message has been started, since before that it could be idle
    // and the result would be skipped.
    if (!m_messageShown || (game.m_HUD != nullptr && game.m_HUD->IsPlayingMsg())) {
        return;
    }
    // Holds the state until no seat's score is still being counted, so the next turn does not
    // begin over a moving total.
    for (u32 seat = 0; seat < game.m_PlayerCount; ++seat) {
        if (game.m_Players[seat]->ScoringInProgress()) {
            return;
        }
    }
    // This is where the extraction kept through emergency and specialist is ended, which leaves
    // the next turn without a current minigame.
    if (game.m_CurrentMinigame != nullptr) {
        game.m_CurrentMinigame->End();
    }
    game.m_CurrentMinigame = nullptr;
    game.GameStateCompleted(GAMESTATERESULT_RESULT_SHOWN);
}

// Undoes the short idle set in Enter. The fallback value is never applied, because SetHeadIdle
// ignores a missing board.
void SurjoGame::ResultState::Exit() { SetHeadIdle(Game().m_Board, Game().m_Board != nullptr ? Game().m_Board->m_DefaultHeadIdle : HEAD_ANIMATION_IDLE); }

void SurjoGame::ResultState::AnimStarted(ResultState* state) {
    SurjoGame& game = state->Game();
    const Callback0<> shown = MakeCallback(&ResultState::ShowResultComplete, state);
    const bool hasPart = game.m_CurrentPart != kNoPart;
    if (game.m_TurnResult) {
        if (hasPart) {
            const u32 points = game.m_Board != nullptr ? game.m_Board->GetPartScore(game.m_CurrentPart) : 0;
            // The points go to m_CurrentPlayer, which may be the specialist. A part worth 200
            // gives 200 in a normal turn and 400 with the multiplier at 2.
            game.m_Players[game.m_CurrentPlayer]->AddToScore(static_cast<s32>(points * game.m_ScoreMuliplier), false);
            if (game.m_Board != nullptr) {
                game.m_Board->SetPartSelectionModelActive(game.m_CurrentPart, false);
            }
            // A scored part is in neither the deck nor play any more, and that is what lets a
            // deck-clearing game end.
            game.m_CurrentPart = kNoPart;
        }
        game.m_HUD != nullptr ? game.m_HUD->ShowSurjoSuccess("$SurjoSucceeded", shown) : shown();
        Tools::Play("surjo_success");
    } else {
        if (hasPart) {
            // A failed part goes to the front and so is dealt last. If part 5 fails with 4, 7, 2
            // in the deck, the deck becomes 5, 4, 7, 2 and part 2 is next.
            game.m_PartsRemaining.insert(game.m_PartsRemaining.begin(), game.m_CurrentPart);
            game.m_CurrentPart = kNoPart;
        }
        if (game.m_Board != nullptr) {
            game.m_Board->FlashNose(0.75f);
        }
        game.m_HUD != nullptr ? game.m_HUD->ShowSurjoFailure("$SurjoFailed", shown) : shown();
        Tools::Play("surjo_fail");
    }
}

void SurjoGame::TurnEndState::Update() {
    SurjoGame& game = Game();
    // Steps through the active seats and wraps round: with 3 of them, 2 is followed by 0. The 0
    // also tells NextAfterSingleRound and NextAfterElimination that the round is complete. The
    // test for no active seats avoids a division by zero.
    game.m_NextInOrder = game.m_ActivePlayerCount > 0 ? (game.m_NextInOrder + 1) % game.m_ActivePlayerCount : 0;
    game.m_CurrentPlayer = game.m_ActivePlayers[game.m_NextInOrder];
    if (game.m_HUD != nullptr) {
        game.m_HUD->HidePlayerPanelCardImages();
    }
    // Once every active seat has had its turn, decks made later are shuffled without grading.
    if (game.m_NextInOrder == 0) {
        game.m_FirstTurn = false;
    }
    game.GameStateCompleted(GAMESTATERESULT_TURN_ENDED);
}

// [SECTION] The end of a game

void SurjoGame::GameEndState::Enter() {
    SurjoGame& game = Game();
    game.UpdatePlayerPanels();
    // Has to run before the winner is read below, as it fills m_WinnerCount and m_ResultOrder from
    // the seats still active.
    game.DetermineResults();
    game.m_TimeTaken = static_cast<f32>(game.m_CurrentTime.mTicks - game.m_StartTime.mTicks) * (1.0f / 3000.0f);
    // A draw, or a result without any seats, is passed on as -1.
    const s32 winner = game.m_WinnerCount == 1 ? static_cast<s32>(game.m_ResultOrder[0]) : -1;
    if (game.m_ShowWinnerMessage) {
        if (game.m_HUD != nullptr) {
            game.m_WinnerCount == 1 ? game.m_HUD->ShowWinner(winner) : game.m_HUD->ShowDraw();
        }
        m_WaitTimer.CountDownSeconds(3.0f);
    } else {
        // A countdown of zero lets the first update end the state when there is no message to
        // read.
        m_WaitTimer.CountDownSeconds(0.0f);
    }
    if (game.m_RewardsManager != nullptr) {
        game.m_RewardsManager->OnGameCompleted(winner);
    }
}

void SurjoGame::GameEndState::Update() {
    m_WaitTimer.Update();
    if (m_WaitTimer.m_Time == 0) {
        Game().GameStateCompleted(GAMESTATERESULT_GAME_ENDED);
    }
}

void SurjoGame::GameEndState::Exit() {
    SurjoGame& game = Game();
    if (game.m_MusicPlaying) {
        // A saved snapshot of 0 means that there is nothing to restore. Clearing it afterwards
        // keeps a later exit from applying it again.
        if (game.m_SavedMixerSnapshot != 0) {
            audio::helper::SetSnapshot(game.m_SavedMixerSnapshot, 1000);
            game.m_SavedMixerSnapshot = 0;
        }
        game.m_MusicPlaying = false;
    }
}

// [SECTION] Game-show modes

void SurjoGame::DiagnosisDuelState::Enter() {
    SurjoGame& game = Game();
    SurjoMinigameCavitySnap& snap = *game.m_CavitySnap;
    game.m_CurrentMinigame = &snap;
    // The duel is set up by hand because Prepare would give it only the current player's input.
    // Here the table is cleared and then filled with the input of each seat, in seat order.
    snap.Reset();
    snap.m_Board = game.m_Board;
    snap.m_AmbienceManager = game.m_AmbienceManager;
    snap.m_HUD = game.m_HUD;
    snap.m_Camera = game.m_Camera;
    snap.ClearInputTable();
    for (u32 seat = 0; seat < game.m_PlayerCount; ++seat) {
        snap.AddInput(game.m_Inputs[seat]);
    }
    u32 mask = 0;
    for (u32 i = 0; i < game.m_ActivePlayerCount; ++i) {
        const s32 controller = game.ControllerOf(game.m_ActivePlayers[i]);
        // One bit for each controller of an active seat: controllers 0 and 2 give 1 | 4 = 5. Seats
        // that share a controller set the same bit.
        mask |= 1u << static_cast<u32>(controller);
    }
    auto* screen = game.m_PassPadScreen.SetPackage(PackageIdentifier<cFePlayerReady>("PlayerReady.fng"), mask, false);
    // Set before the fallback below, which clears it again; the other way round the duel would
    // never be updated.
    m_ShowingGetReadyPopup = true;
    if (screen == nullptr) {
        GetReadyMessageFinished(this);
        return;
    }
    // The answer takes the same route as a pad prompt, through PassPadAnswered and
    // m_PassPadCallback, but leads to the start of the duel.
    game.m_PassPadCallback = MakeCallback(&DiagnosisDuelState::GetReadyMessageFinished, this);
    screen->m_Callback = MakeCallback(&SurjoGame::PassPadAnswered, &game);
    screen->mString.SetText(GUIStringId("$HUDGetReady"));
    for (u32 i = 0; i < game.m_ActivePlayerCount; ++i) {
        screen->SetPlayer(static_cast<s32>(i), static_cast<s32>(game.m_ActivePlayers[i]));
    }
    screen->SetNumPlayers(static_cast<s32>(game.m_ActivePlayerCount));
}

void SurjoGame::DiagnosisDuelState::Update() {
    SurjoGame& game = Game();
    // The duel is held back while the prompt is up, because BeginMinigame is called only when the
    // prompt has finished.
    if (!m_ShowingGetReadyPopup && game.m_CurrentMinigame != nullptr) {
        game.m_CurrentMinigame->Update(game.m_CurrentTime);
    }
}

void SurjoGame::DiagnosisDuelState::Exit() {
    SurjoGame& game = Game();
    if (game.m_CurrentMinigame != nullptr) {
        game.m_CurrentMinigame->End();
    }
    game.m_CurrentMinigame = nullptr;
}

void SurjoGame::DiagnosisDuelState::GetReadyMessageFinished(DiagnosisDuelState* state) {
    SurjoGame& game = state->Game();
    state->m_ShowingGetReadyPopup = false;
    game.BeginMinigame(state, &DiagnosisDuelState::MinigameComplete);
}

// The result is ignored: the duel counts as done whoever won it.
void SurjoGame::DiagnosisDuelState::MinigameComplete(DiagnosisDuelState* state, MinigameResult) {
    state->Game().GameStateCompleted(GAMESTATERESULT_DUEL_DONE);
}

void SurjoGame::ShowInstructionsState::Enter() {
    SurjoGame& game = Game();
    m_InstructionsShown = false;
    SurjoMinigame* minigame = game.GetSingleRoundMiniGame();
    if (minigame == nullptr) {
        // With no minigame there is nothing to explain, so the next update completes the state.
        m_InstructionsShown = true;
        return;
    }
    minigame->Reset();
    minigame->SetInput(game.m_Inputs[game.m_CurrentPlayer]);
    // The remainder keeps the index inside the table of titles, whatever value
    // m_EliminationGameIndex holds.
    minigame->m_InstructionsTitle = game.m_EliminationTitles[game.m_EliminationGameIndex % kEliminationGames];
    minigame->m_InstructionsTarget = GUISTRINGID_EMPTY;
    minigame->ShowInstructions(MakeCallback(&ShowInstructionsState::InstructionsComplete, this));
}

void SurjoGame::ShowInstructionsState::Update() {
    SurjoGame& game = Game();
    // The card closes at the minigame's next update, so it is updated while the card is up.
    if (!m_InstructionsShown) {
        if (SurjoMinigame* minigame = game.GetSingleRoundMiniGame()) {
            // The qualified call runs the base class update alone, so the card is served without
            // the minigame's own play starting behind it.
            minigame->SurjoMinigame::Update(game.m_CurrentTime);
        }
    }
    // Tested after the update, so a card that closes during it completes the state in the same
    // frame.
    if (m_InstructionsShown) {
        game.GameStateCompleted(GAMESTATERESULT_INSTRUCTIONS_DONE);
    }
}

void SurjoGame::SingleRoundState::Enter() {
    SurjoGame& game = Game();
    game.m_CurrentMinigame = game.GetSingleRoundMiniGame();
    // Without a minigame the round is reported as failed, so the game moves on instead of waiting
    // for a callback that cannot come.
    if (game.m_CurrentMinigame == nullptr) {
        game.GameStateCompleted(GAMESTATERESULT_ROUND_FAILED);
        return;
    }
    game.Prepare(*game.m_CurrentMinigame);
    game.m_CurrentMinigame->m_GenerateScore = true;
    // No instruction card is wanted here, as ShowInstructionsState has its own. Like the line
    // before, this must follow Prepare, which resets the minigame.
    game.m_CurrentMinigame->m_ShowInstructions = false;
    game.BeginMinigame(this, &SingleRoundState::MinigameComplete);
}

void SurjoGame::SingleRoundState::Exit() {
    SurjoGame& game = Game();
    if (game.m_CurrentMinigame != nullptr) {
        game.m_CurrentMinigame->End();
    }
    game.m_CurrentMinigame = nullptr;
}

void SurjoGame::SingleRoundState::MinigameComplete(SingleRoundState* state, MinigameResult result) {
    SurjoGame& game = state->Game();
    // The crowd goes by the scores and not by the result, so a completed minigame can still
    // disappoint if another active seat has more points. It is asked before the report, while
    // m_CurrentPlayer is still the seat that played.
    SurjoCommon::PlayCrowdReaction(game.SingleRoundReaction());
    game.GameStateCompleted(result == MINIGAME_SUCCEEDED ? GAMESTATERESULT_ROUND_SUCCEEDED : GAMESTATERESULT_ROUND_FAILED);
}

void SurjoGame::EliminatePlayersState::Enter() {
    m_NextPlayer = 0;
    m_PlayerActive = m_MessageActive = false;
}

void SurjoGame::EliminatePlayersState::Update() {
    SurjoGame& game = Game();
    // One seat is shown at a time: nothing happens until the prompt on screen has been answered.
    if (m_PlayerActive || m_MessageActive) {
        return;
    }
    if (m_NextPlayer >= game.m_EliminationCount) {
        game.GameStateCompleted(GAMESTATERESULT_ELIMINATION_SHOWN);
        return;
    }
    // The list was filled by TakeLossesOfRound, which has already taken the life, so the count
    // read here is what remains.
    const u32 seat = game.m_EliminationList[m_NextPlayer++];
    const u32 lives = game.m_Players[seat]->m_Lives;
    // Set before the screen is tried, because ShowPlayerComplete clears it at once when there is
    // no screen.
    m_PlayerActive = true;
    auto* screen = game.m_PassPadScreen.SetPackage(PackageIdentifier<cFePlayerReady>("PlayerReady.fng"), 0xFF, false);
    if (game.m_HUD != nullptr) {
        if (cFeSurjoPlayerPanel* panel = game.m_HUD->PanelOf(seat)) {
            panel->SetLives(lives);
        }
    }
    if (screen == nullptr) {
        ShowPlayerComplete(this);
        return;
    }
    game.m_PassPadCallback = MakeCallback(&EliminatePlayersState::ShowPlayerComplete, this);
    screen->m_Callback = MakeCallback(&SurjoGame::PassPadAnswered, &game);
    // A seat with no lives left is told it is out, and one with lives remaining only that it has
    // lost one.
    screen->mString.SetText(GUIStringId(lives == 0 ? "$SurjoHUDEliminated" : "$SurjoHUDLifeLost"));
    screen->SetNumPlayers(1);
    screen->SetPlayer(0, static_cast<s32>(seat));
}

void SurjoGame::EliminatePlayersState::ShowPlayerComplete(EliminatePlayersState* state) {
    // Clearing the flag is enough: the next update shows the following seat or, at the end of the
    // list, completes the state.
    state->m_PlayerActive = false;
}
