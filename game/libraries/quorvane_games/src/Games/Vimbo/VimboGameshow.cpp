/*
 * Runs five game-show rounds of the reaction toy on top of the base's state machine. Events lead
 * from the camera set-up through a clock refill or a delay to a begin state, which starts the
 * sequencer, fits device 0 out and hands over to the play state. From then on the sequencer's
 * calls wake the device, and the device's success and miss callbacks score the current player and
 * raise the events that pass the toy, knock a player out or end the round. The rounds share the
 * game's player order, whose front is the current player, and the score managers, which some
 * rounds overwrite with placements at the end. A begin state must run before play, because it
 * zeroes the counters and sets the callbacks that play relies on.
 */
#include "Games/Vimbo/VimboGameshow.h"

#include <algorithm>

#include "DPR/SinglePlayerGamesManager.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "Frontend/quorvane_screen_implementation/Vimbo/HUD/cFeVimboHud.h"
#include "Games/Vimbo/Vimbo.h"
#include "Games/Vimbo/VimboEntities.h"
#include "Games/Vimbo/VimboSpeech.h"
#include "Krumple/KRP.h"
#include "input/InputRecords.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

using CT = VimboComponent::ComponentType;
using Score = VimboPlayer::VimboPlayerScore;

// The first reminder to press start comes after 3 s in the begin state, later ones every 10 s.
constexpr float kFirstStartSpeechSeconds = 3.0f;
constexpr float kStartSpeechRepeatSeconds = 10.0f;
constexpr u32 kPlayerColourScript = 0x12162760;  // "PLAYERCOLOUR"

// May be null, so the callers here test it before use and keep the game logic outside that test.
cFeVimboHud_Base* Hud() { return Vimbo::m_HudScreen; }

// The high-score mode playing the round with its one player.
bool SoloScoreRun(const Vimbo* game) { return game->m_Options.isGameShowMiniGame && game->m_Options.numLocalPlayers == 1; }

// Null counts as not pressed, so an empty player order simply keeps a round waiting. It reads the
// input as last updated, so the begin states call UpdateInput first.
bool StartPressed(const VimboPlayer* player) { return player != nullptr && player->GetInput().aButtons[eButton1].Pressed(); }

// Needs the countdown that the round's BeginGameEnter has set. Restarting it on time-out keeps the
// speech from being requested again on the next frame.
void TickStartSpeech(GameTimer& timer) {
    timer.Update();
    if (timer.TimedOut()) {
        g_VimboSpeechManager.RequestEvent(eSpeechStart);
        timer.CountDownSeconds(kStartSpeechRepeatSeconds);
    }
}

// Called on entering play; it replaces the default idle that the begin states set.
void MascotIdleByGenre(Vimbo* game) { game->SetKrpIdleType(game->mSequencer.GetMusicGenre()); }

// Every player's score told that the round starts, shown as 0.
void ScoresToZero(Vimbo* game) {
    // Goes over all seats, also those nobody plays, so no score from an earlier round stays on the
    // HUD.
    for (s32 i = 0; i < Vimbo::kDevices; ++i) {
        game->mPlayers[i].mScoreManager->NotifyOfGameStart();
        if (cFeVimboHud_Base* hud = Hud()) {
            hud->SetPlayerScore(i, 0);
        }
    }
}

// The common start of play once a round's start condition holds, short of the basic components.
template <typename Mode>
void StartPlay(Mode* mode, void (*sequencedEvent)(Mode*, s32), void (*success)(Mode*), ActionGenerator* generator,
               VimboIntensityController* controller, bool setDancingDirectly) {
    // Wires the sequencer to the mode first, then the device. The mode's own type is kept for the
    // round's callbacks, so they reach its members without a cast.
    Vimbo* game = mode->mpBase;
    cVimboSequencer& sequencer = game->mSequencer;
    sequencer.Begin(MakeCallback(sequencedEvent, mode));
    // The casts matter: the two base callbacks take a VimboGameBase*, while mode has the round's
    // own type here.
    sequencer.m_PerBeatCallback = MakeCallback(&VimboGameBase::BeatEventTrigger, static_cast<VimboGameBase*>(mode));
    sequencer.m_SectionChangedCallback = MakeCallback(&VimboGameBase::SectionChangedTrigger, static_cast<VimboGameBase*>(mode));
    VimboDevice* device = mode->Device(0);
    Hybrid* deviceHybrid = game->GetPtrToDeviceHybrid(0)->GetpHybrid();
    // The twist-it has no hybrid of its own: the device's hybrid stands both as parent and as
    // component.
    device->AddComponent(VimboComponent::eCompTypeTwistIt, deviceHybrid, deviceHybrid,
                         game->GetPtrToComponentEffectBrisa(VimboComponent::eCompTypeTwistIt, 0));
    device->SetControllingPlayer(mode->CurrentPlayer());
    device->mTurnFinishedCallback = MakeCallback(success, mode);
    // The direct way raises the dancing flag itself, stops the running animation and turns the
    // music effect off; the other leaves the change to DeviceDance.
    if (setDancingDirectly) {
        device->mDancing = true;
        // "Intro" and "win" are left to play out; anything else is cut off at once.
        if (std::string(device->mPlayingAnimation) != "Intro" && std::string(device->mPlayingAnimation) != "win") {
            device->StopAllAnimation();
        }
        VimboEntities::SetEffectOn(game->GetPtrToMusicEffectBrisa(), false);
    } else {
        device->DeviceDance(true);
    }
    device->mActionGenerator = generator;
    device->mIntensityController = controller;
    // The controller belongs to the mode and outlives a start of play, so its progress has to be
    // cleared here.
    controller->Reset();
    device->mFirstGoTryAgain = gSinglePlayerGamesManager.IsActive();
}

// The common frame of play. Seats without a player are skipped, but all devices are updated,
// although the rounds play only on device 0, and their animations follow the music's current
// speed.
void UpdatePlayersAndDevices(VimboGameBase* mode) {
    Vimbo* game = mode->mpBase;
    for (VimboPlayer& player : game->mPlayers) {
        if (player.GetPlayerType() != e_NO_TYPE) {
            player.UpdateInput();
            player.Render();
        }
    }
    for (s32 i = 0; i < Vimbo::kDevices; ++i) {
        VimboDevice* device = mode->Device(i);
        device->Update();
        device->SetAnimSpeed(game->mSequencer.m_RelativeSpeed);
    }
}

// What the rounds' sequencer calls come down to. Callers first check that the toy is not just
// being passed on, so that no new call goes to a player who is leaving.
void WakeDevice(VimboGameBase* mode) {
    mode->SetSequencerLevel();
    mode->Device(0)->NotifyOfEvent();
}

// Signed, because Place subtracts it and the rounds compare it with signed counts.
s32 OrderSize(const VimboGameBase* mode) { return static_cast<s32>(mode->mpBase->mPlayerOrder.mPlayerList.size()); }

// The knocked-out player's placement: 5 less the players still in the order, counting that player.
void Place(VimboPlayer* player, s32 orderSize) {
    // Flushing comes before the assignment, so that points still on their way cannot be added to
    // the placement. With four players the first one out gets 5 - 4 = 1, the next 2, the next 3,
    // and the winner, alone in the order, 5 - 1 = 4. Call it before the player is taken from the
    // order.
    player->mScoreManager->FlushActiveScores();
    player->mScoreManager->mScore = 5 - orderSize;
}

// A miss in an elimination round with several players.
void EliminationFail(VimboGameBase* mode) {
    Vimbo* game = mode->mpBase;
    VimboPlayer* player = mode->CurrentPlayer();
    if (player == nullptr) {
        return;
    }
    // The miss is reported before the lives are read, so that the test below sees the count after
    // it.
    player->mScoreManager->NotifyOfIncorrectAction();
    mode->PlayCrowdSound(1.0f, eCrowdMood_Negative, eCrowdVociferousness_Tranquil);
    const bool out = player->mScoreManager->mLivesRemaining == 0;
    const s32 size = OrderSize(mode);
    // The deciding miss. The loser is placed while two are in the order and gets 3; once
    // DisablePlayer has taken that player out, the survivor is placed with one in the order and
    // gets 4. Swapping the two steps would give the loser the winner's number.
    if (out && size == 2) {
        const s32 id = player->mPlayerID;
        Place(player, size);
        game->DisablePlayer(id, false);
        mode->ShowDisabledPlayer(id);
        game->RandomisePlayOrder(false);
        if (VimboPlayer* last = mode->CurrentPlayer()) {
            Place(last, OrderSize(mode));
        }
        mode->OnEvent(eGE_Finished_UpdatePlay);
    } else if (size == 2 && !out) {
        // The same player plays on.
    } else if (!out) {
        // Lives left and at least one other rival besides the next player: the toy simply moves
        // on.
        mode->OnEvent(eGE_Quickchange_Player_Play);
    } else {
        // The placement is written before the event, because the disabling that the event starts
        // changes the size it is computed from.
        Place(player, size);
        mode->OnEvent(eGE_Quickchange_Player_Play_And_Disable);
    }
}

}  // namespace

// [SECTION] Progressions

void LastOneStandingIntensityProgression::UpdateRequestMode() {
    // All three kinds of request stay on, whatever level the progression has reached.
    mVoiceRequests = true;
    mColourRequests = true;
    mResponseRequests = true;
}

void ColourConfusionIntensityController::UpdateRequestMode() {
    // Only the colour request stays on, so the player has neither the voice nor the response cue
    // to go by.
    mColourRequests = true;
    mVoiceRequests = false;
    mResponseRequests = false;
}

void ColourConfusionIntensityController::OnSuccess() {
    // The device is null until BeginGameUpdate has set it; without one the groper stands still,
    // but the progression below still advances.
    if (mDevice != nullptr) {
        // The modulo keeps the index in 0 to kGropers - 1: after the last groper comes 0 again.
        mCurrentGroper = (mCurrentGroper + 1) % kGropers;
        mDevice->SetGroper(mCurrentGroper);
    }
    VimboStandardIntensityProgression::OnSuccess();
}

// [SECTION] Checkpoint challenge

void VimboGameshowCheckpointChallenge::OnEvent(VimboGameEvent event) {
    switch (event) {
        // The first refill ends in the event that leads to the begin state, where the round waits
        // for a button.
        case eGE_Finished_SetupCam: EnterRefillClock(kTurnMs, eGE_Finished_RefillClock); break;
        case eGE_Finished_RefillClock_Gameplay: ChangeState(&mStateUpdatePlay); break;
        // After a change of player the clock is refilled again, but this refill ends in the
        // gameplay event, so the next player goes straight into play with no start press.
        case eGE_Finished_Quickchange_Player_Play: EnterRefillClock(kTurnMs, eGE_Finished_RefillClock_Gameplay); break;
        default:
            // Only the first refill ends in eGE_Finished_RefillClock: it begins the round.
            if (!OnShowRoundEvent(event, mStateBeginGame, mStateUpdatePlay, false, 0)) {
                VimboGameBase::OnEvent(event);
            }
            break;
    }
}

void VimboGameshowCheckpointChallenge::BeginGameEnter(VimboGameBase* mode, StateBeginGame& state) {
    Vimbo* game = mode->mpBase;
    state.mForceStartJuice = false;
    gKrumple.SetIdleState(KRP::eDEFAULT);
    // Only sets the countdown; it is ticked once the clock is ready, so the refill does not use up
    // the three seconds.
    state.mStartSFXTimer.CountDownSeconds(kFirstStartSpeechSeconds);
    mode->ShowPlayerReadyOrPadScreen();
    mode->mWaitingToChangePlayer = false;
    // Stops the music's calls until StartPlay begins the sequencer again, so the device is not
    // woken during the wait.
    game->mSequencer.End();
    // The turn clock is armed later, by the first sequencer call in play.
    mode->mStartedTimer = false;
    ScoresToZero(game);
    if (cFeVimboHud_Base* hud = Hud()) {
        hud->SetActivePlayer(game->mPlayerOrder.GetCurrentPlayerID());
    }
}

void VimboGameshowCheckpointChallenge::BeginGameUpdate(VimboGameBase* mode, StateBeginGame& state) {
    auto* self = static_cast<VimboGameshowCheckpointChallenge*>(mode);
    VimboPlayer* current = mode->CurrentPlayer();
    if (current != nullptr) {
        // Input is updated even while the clock refills, but a press in that time starts nothing,
        // because the test for it comes after the return below.
        current->UpdateInput();
    }
    if (!mode->IsClockReady()) {
        return;
    }
    TickStartSpeech(state.mStartSFXTimer);
    if (!StartPressed(current)) {
        return;
    }
    StartPlay(self, &SequencedEventTrigger, &TurnSuccessCheckpointChallengeCallback, &self->mActionGenerator, &self->mIntensityController,
              true);
    // Has to be set before the event below, since that event takes the round into play.
    self->mCorrectActionBonus = kFirstBonusMs;
    // StartPlay has fitted only the twist-it; the other basic components come on top of it.
    self->AddAllBasicComponents();
    self->OnEvent(eGE_Finished_BeginGame);
}

void VimboGameshowCheckpointChallenge::PlayEnter(VimboGameBase* mode) {
    auto* self = static_cast<VimboGameshowCheckpointChallenge*>(mode);
    VimboDevice* device = mode->Device(0);
    // Play is entered again after every change of player, so whatever the last turn left on the
    // device is cleared: queued actions, a freeze, the rotation, a pending change of player and
    // the groper.
    device->ChangeState(&device->mStateWaitingForSequencer);
    device->EmptyActionQueue();
    device->UnFreeze();
    device->mDeviceRotation = 0.0f;
    device->mWantToChangePlayer = false;
    device->SetGroper(0);
    // The miss callback goes in with the mode; the success and per-action callbacks are set
    // separately below.
    device->SetMode(VimboDevice::eDeviceModePlaying, MakeCallback(&TurnFailCheckpointChallengeCallback, self));
    device->mTurnFinishedCallback = MakeCallback(&TurnSuccessCheckpointChallengeCallback, self);
    device->mActionPerformedCallback = MakeCallback(&VimboGameBase::ActionSuccessGameplayCallback, mode);
    MascotIdleByGenre(mode->mpBase);
}

void VimboGameshowCheckpointChallenge::PlayUpdate(VimboGameBase* mode) {
    auto* self = static_cast<VimboGameshowCheckpointChallenge*>(mode);
    UpdatePlayersAndDevices(mode);
    // While the toy changes hands the clock stands still, and a time of 0 cannot raise a second
    // change.
    if (!mode->mWaitingToChangePlayer) {
        mode->UpdateClock();
        CheckForTimerFastestMaestro(self);
    }
}

void VimboGameshowCheckpointChallenge::CheckForTimerFastestMaestro(VimboGameshowCheckpointChallenge* mode) {
    // A time of 0 means the turn is over only when the clock was started; before the first
    // sequencer call of a turn it says nothing.
    if (!mode->mStartedTimer || mode->mGameTime.m_Time != 0) {
        return;
    }
    // Nobody is left to take over, so the last player's time running out ends the round.
    if (OrderSize(mode) < 2) {
        mode->OnEvent(eGE_Finished_UpdatePlay);
        return;
    }
    mode->OnEvent(eGE_Quickchange_Player_Play_And_Disable_But_Dont_Eliminate);
    // Lets the next player's first sequencer call start a fresh clock. Left true, the spent clock
    // would count against the new player.
    mode->mStartedTimer = false;
    // Every player begins the turn with the full bonus again.
    mode->mCorrectActionBonus = kFirstBonusMs;
}

void VimboGameshowCheckpointChallenge::SequencedEventTrigger(VimboGameshowCheckpointChallenge* mode, s32) {
    if (mode->mWaitingToChangePlayer) {
        return;
    }
    WakeDevice(mode);
    // Sequencer calls during a refill or a delay wake the device but leave the clock alone, so a
    // turn's time starts with the first call in play.
    if (!mode->mStartedTimer && mode->IsCurrent(mode->mStateUpdatePlay)) {
        mode->mStartedTimer = true;
        mode->mGameTime.CountDownMs(kTurnMs);
    }
}

void VimboGameshowCheckpointChallenge::TurnSuccessCheckpointChallengeCallback(VimboGameshowCheckpointChallenge* mode) {
    // The current bonus is paid before it shrinks. With a bonus of 300 and a step of 100, for
    // example, the turns would add 300, 200, 100 and then 0; the conditional stops it from going
    // negative.
    mode->AddBonusTime(mode->mCorrectActionBonus);
    mode->mCorrectActionBonus = mode->mCorrectActionBonus - kBonusStepMs > 0 ? mode->mCorrectActionBonus - kBonusStepMs : 0;
    mode->PlayCrowdSound(0.6f, eCrowdMood_Positive, eCrowdVociferousness_Tranquil);
}

void VimboGameshowCheckpointChallenge::TurnFailCheckpointChallengeCallback(VimboGameshowCheckpointChallenge* mode) {
    // A miss costs neither a life nor the turn here. The player just earns no time, and the clock
    // decides when the turn ends.
    mode->PlayCrowdSound(1.0f, eCrowdMood_Negative, eCrowdVociferousness_Tranquil);
}

VimboExtraTimeText VimboGameshowCheckpointChallenge::ExtraTimeText(s32 bonusMs) {
    // Whole milliseconds throughout: 1200 shows 1.2, where a float of the seconds could show 1.1.
    const s32 seconds = bonusMs / 1000;
    // Cuts off instead of rounding: 1250 leaves 250, which gives 2 tenths.
    const s32 tenths = (bonusMs % 1000) / 100;
    // Only a gain gets the plus sign and green; zero and losses take the other format and red.
    if (bonusMs > 0) {
        return {"+%1%2%3", GUIColour{0, 200, 40, 255}, seconds, tenths};
    }
    // The minus sign travels with the seconds, so the tenths lose theirs: -1500 gives seconds -1
    // and tenths -5, shown as -1 and 5.
    return {"%1%2%3", GUIColour{200, 0, 0, 255}, seconds, tenths < 0 ? -tenths : tenths};
}

void VimboGameshowCheckpointChallenge::AddBonusTime(s32 bonusMs) {
    // The sum is taken in 64 signed bits, so a loss larger than the time left goes below zero
    // instead of wrapping. With 3000 left and -5000 it is -2000, which the next line turns into 0
    // before the cast to unsigned.
    const s64 remaining = static_cast<s64>(mGameTime.m_Time) + bonusMs;
    mGameTime.CountDownMs(static_cast<u32>(std::max<s64>(0, remaining)));
    cFeVimboHud_Base* hud = Hud();
    // The clock has been changed by now; without a HUD only the display is left out.
    if (hud == nullptr) {
        return;
    }
    auto& extra = hud->m_Clock.mExtraTime;
    const VimboExtraTimeText text = ExtraTimeText(bonusMs);
    if (FEPackage* package = extra.GetFEPackage()) {
        // Overwrites the colours in that script across the package's objects, so the same text can
        // flash green or red.
        FEngSetScriptColourCallback recolour(kPlayerColourScript, GUIStringColour{text.colour, text.colour, text.colour});
        package->ForAllObjects(recolour);
    }
    // Kept in members because the evaluators below hold their addresses; locals would be gone if
    // the text were evaluated after this call.
    mExtraSeconds = S32String{text.seconds, 0, 0};
    mExtraTenths = S32String{text.tenths, 0, 0};
    // Seconds, separator and tenths are separate arguments so that the decimal separator can come
    // from the language's labels.
    const GUIArgumentEvaluator arguments[3] = {
        MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&mExtraSeconds)),
        MakeCallback(&EvaluateLabelArgument, "$DecimalSeparator"),
        MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&mExtraTenths)),
    };
    if (extra.m_ComponentText.IsChangeable()) {
        SetFEStringLabel(extra.m_ComponentText.GetFEString(), text.format, arguments, 3);
    }
    // Sent last, so that the animation starts with the new colour and text already in place.
    extra.SendMessageTo(FEHashUpper("ACTIVATEEXTRATIME"), FETargetCode(FETARGET_Package));
}

// [SECTION] Round trip

void VimboGameshowRoundTrip::Init(Vimbo* game, const VimboOptions& options) {
    // The base goes first: the later steps build on an initialised mode.
    VimboGameBase::Init(game, options);
    Reset();
    // This round has no turn clock; only misses bring it to an end.
    if (cFeVimboHud_Base* hud = Hud()) {
        hud->HideTimer();
    }
}

void VimboGameshowRoundTrip::OnEvent(VimboGameEvent event) {
    if (event == eGE_Finished_SetupCam) {
        // Instead of a refill there is a one-second delay, ending in the same event, so the shared
        // handler begins the round as it would after a real refill.
        EnterDelay(1000, eGE_Finished_RefillClock);
    } else if (!OnShowRoundEvent(event, mStateBeginGame, mStateUpdatePlay, mStartedGame, 1000)) {
        VimboGameBase::OnEvent(event);
    }
}

void VimboGameshowRoundTrip::BeginGameEnter(VimboGameBase* mode, StateBeginGame&) {
    auto* self = static_cast<VimboGameshowRoundTrip*>(mode);
    Vimbo* game = mode->mpBase;
    // From here on the shared handler answers that same event with play, not with another begin,
    // which is what brings the round back after each change of player.
    self->mStartedGame = true;
    gKrumple.SetIdleState(KRP::eDEFAULT);
    mode->ShowPlayerReadyOrPadScreen();
    mode->mWaitingToChangePlayer = false;
    game->mSequencer.End();
    ScoresToZero(game);
    if (cFeVimboHud_Base* hud = Hud()) {
        hud->SetActivePlayer(game->mPlayerOrder.GetCurrentPlayerID());
    }
}

void VimboGameshowRoundTrip::BeginGameUpdate(VimboGameBase* mode, StateBeginGame&) {
    auto* self = static_cast<VimboGameshowRoundTrip*>(mode);
    if (VimboPlayer* current = mode->CurrentPlayer()) {
        current->UpdateInput();
    }
    // No button is awaited: the first update of the begin state starts play. The basic components
    // are not added here, because PlayEnter builds the set for each turn.
    StartPlay(self, &SequencedEventTrigger, &TurnSuccessLastOneStandingCallback, &self->mActionGenerator, &self->mIntensityController, true);
    self->OnEvent(eGE_Finished_BeginGame);
}

void VimboGameshowRoundTrip::AddSubsetOfComponents() {
    VimboDevice* device = Device(0);
    // Adds components in their fixed order until the newest one is at or past eCompTypeVimbo. The
    // guard ends the loop after eCompTypeCount tries, even if AddComponent has added nothing.
    for (int guard = 0; guard < VimboComponent::eCompTypeCount; ++guard) {
        const std::deque<CT> types = device->GetCurrentComponentTypes();
        if (!types.empty() && types.back() >= VimboComponent::eCompTypeVimbo) {
            break;
        }
        AddComponent(false);
    }
    CT others[] = {VimboComponent::eCompTypeShoutIt, VimboComponent::eCompTypeFlickIt, VimboComponent::eCompTypeSpinIt,
                   VimboComponent::eCompTypeShakeIt, VimboComponent::eCompTypeWindIt,  VimboComponent::eCompTypeFreezeIt};
    // A forward shuffle: each entry swaps with one at or before its place, so ShuffleRand(n) has
    // to give 0 to n - 1. At i = 5 it is asked for 6, the whole array.
    for (s32 i = 1; i < 6; ++i) {
        std::swap(others[i], others[VimboPlayerOrder::ShuffleRand(i + 1)]);
    }
    Hybrid* deviceHybrid = mpBase->GetPtrToDeviceHybrid(0)->GetpHybrid();
    // The first two of the shuffled list are the turn's extras. One that is already fitted is
    // skipped and not replaced, so a turn can have fewer than two.
    for (s32 i = 0; i < 2; ++i) {
        if (!device->IsComponentAlreadyActive(others[i])) {
            device->AddComponent(others[i], deviceHybrid, mpBase->GetPtrToComponentHybrid(others[i], 0),
                                 mpBase->GetPtrToComponentEffectBrisa(others[i], 0));
        }
    }
}

void VimboGameshowRoundTrip::PlayEnter(VimboGameBase* mode) {
    auto* self = static_cast<VimboGameshowRoundTrip*>(mode);
    VimboDevice* device = mode->Device(0);
    // A fresh set of components for every turn.
    device->RemoveAllComponents(true);
    // The removal above also took the twist-it, which StartPlay had fitted, so it goes back on
    // first, with the device's own hybrid as before.
    Hybrid* deviceHybrid = mode->mpBase->GetPtrToDeviceHybrid(0)->GetpHybrid();
    device->AddComponent(VimboComponent::eCompTypeTwistIt, deviceHybrid, deviceHybrid,
                         mode->mpBase->GetPtrToComponentEffectBrisa(VimboComponent::eCompTypeTwistIt, 0));
    self->AddSubsetOfComponents();
    device->SetMode(VimboDevice::eDeviceModePlaying, MakeCallback(&TurnFailLastOneStandingCallback, self));
    device->mTurnFinishedCallback = MakeCallback(&TurnSuccessLastOneStandingCallback, self);
    device->mActionPerformedCallback = MakeCallback(&VimboGameBase::ActionSuccessGameplayCallback, mode);
    MascotIdleByGenre(mode->mpBase);
}

void VimboGameshowRoundTrip::PlayUpdate(VimboGameBase* mode) { UpdatePlayersAndDevices(mode); }

void VimboGameshowRoundTrip::SequencedEventTrigger(VimboGameshowRoundTrip* mode, s32) {
    if (!mode->mWaitingToChangePlayer) {
        WakeDevice(mode);
    }
}

void VimboGameshowRoundTrip::TurnSuccessLastOneStandingCallback(VimboGameshowRoundTrip* mode) {
    std::deque<s32>& order = mode->mpBase->mPlayerOrder.mPlayerList;
    if (order.empty()) {
        return;
    }
    // The current player is set aside while the others are shuffled and then put back in front, so
    // the change of player still starts from the one who is leaving, and who comes next is random.
    // For example 2, 0, 3, 1 may become 2, 3, 1, 0.
    const s32 current = order.front();
    order.pop_front();
    // With one or no other player the loop does not run, so the order stays as it was.
    for (size_t i = 1; i < order.size(); ++i) {
        std::swap(order[i], order[static_cast<size_t>(VimboPlayerOrder::ShuffleRand(static_cast<s32>(i) + 1))]);
    }
    order.push_front(current);
    mode->OnEvent(eGE_Quickchange_Player_Play);
}

void VimboGameshowRoundTrip::TurnFailLastOneStandingCallback(VimboGameshowRoundTrip* mode) {
    VimboPlayer* player = mode->CurrentPlayer();
    if (player == nullptr) {
        return;
    }
    player->mScoreManager->NotifyOfIncorrectAction();
    // With two players left this miss decides the round. The loser's score is reset and the other
    // player's is left alone, which sets the winner apart.
    if (OrderSize(mode) <= 2) {
        player->mScoreManager->ResetAll();
        mode->OnEvent(eGE_Finished_UpdatePlay);
        return;
    }
    // One miss is enough to be out here; the remaining lives are not looked at.
    const s32 id = player->mPlayerID;
    // The change is raised while the failed player is still in the order, so it starts from that
    // player; the removal follows.
    mode->OnEvent(eGE_Quickchange_Player_Play);
    player->mScoreManager->ResetAll();
    std::deque<s32>& order = mode->mpBase->mPlayerOrder.mPlayerList;
    // Looked up by id and not taken from the front, because the event above may already have moved
    // the order on.
    const auto found = std::find(order.begin(), order.end(), id);
    if (found != order.end()) {
        order.erase(found);
        mode->mpBase->mPlayerOrder.mLastDisabledPlayer = id;
    }
    mode->mpBase->RandomisePlayOrder(false);
}

// [SECTION] Head to head

void VimboGameshowHeadToHead::Init(Vimbo* game, const VimboOptions& options) {
    VimboGameBase::Init(game, options);
    mNumPlayersPlayed = 0;
    if (cFeVimboHud_Base* hud = Hud()) {
        // All play at the same time, so no panel is marked as the one whose turn it is.
        hud->SetAllPlayersInactive();
    }
}

void VimboGameshowHeadToHead::OnEvent(VimboGameEvent event) {
    switch (event) {
        // This round answers its events itself and leaves the shared show-round handler aside: the
        // first refill leads to the begin state, later ones straight to play.
        case eGE_Finished_SetupCam: EnterRefillClock(kRoundMs, eGE_Finished_RefillClock); break;
        case eGE_Finished_RefillClock: ChangeState(&mStateBeginGame); break;
        case eGE_Finished_RefillClock_Gameplay:
        case eGE_Finished_BeginGame: ChangeState(&mStateUpdatePlay); break;
        case eGE_Quickchange_Player: EnterRefillClock(kRoundMs, eGE_Finished_RefillClock_Gameplay); break;
        default: VimboGameBase::OnEvent(event); break;
    }
}

void VimboGameshowHeadToHead::BeginGameEnter(VimboGameBase* mode, StateBeginGame& state) {
    Vimbo* game = mode->mpBase;
    state.mForceStartJuice = false;
    gKrumple.SetIdleState(KRP::eDEFAULT);
    state.mStartSFXTimer.CountDownSeconds(kFirstStartSpeechSeconds);
    mode->mWaitingToChangePlayer = false;
    game->mSequencer.End();
    mode->mStartedTimer = false;
    // Scores are zeroed through the panels with their own call; a seat without a panel still has
    // its score manager told.
    for (s32 i = 0; i < Vimbo::kDevices; ++i) {
        game->mPlayers[i].mScoreManager->NotifyOfGameStart();
        if (cFeVimboHud_Base* hud = Hud()) {
            if (cFeVimboPlayerPanel* panel = hud->Panel(i)) {
                panel->SetScore(0, 1);
            }
        }
    }
}

void VimboGameshowHeadToHead::BeginGameUpdate(VimboGameBase* mode, StateBeginGame& state) {
    auto* self = static_cast<VimboGameshowHeadToHead*>(mode);
    Vimbo* game = mode->mpBase;
    if (VimboPlayer* current = mode->CurrentPlayer()) {
        // The current player's input is updated before the clock test, so the loop below must
        // leave that player out: a second update in the same frame could swallow a fresh press.
        current->UpdateInput();
    }
    if (!mode->IsClockReady()) {
        return;
    }
    TickStartSpeech(state.mStartSFXTimer);
    bool pressed = false;
    for (VimboPlayer& player : game->mPlayers) {
        if (&player != mode->CurrentPlayer() && player.GetPlayerType() != e_NO_TYPE) {
            player.UpdateInput();
        }
        // Any seated player may start the round. The updates stand in a statement of their own, so
        // a press already found does not stop the remaining players from being updated.
        pressed = pressed || (player.GetPlayerType() != e_NO_TYPE && StartPressed(&player));
    }
    if (!pressed) {
        return;
    }
    StartPlay(self, &SequencedEventTrigger, &TurnSuccessFastestMaestroCallback, &self->mActionGenerator, &self->mIntensityController, false);
    self->mNumPlayersPlayed = 0;
    // The ready screen comes after the press here, since the round has no turn holder to announce
    // beforehand.
    self->ShowPlayersReady(false, false);
    self->AddAllBasicComponents();
    self->OnEvent(eGE_Finished_BeginGame);
}

void VimboGameshowHeadToHead::PlayEnter(VimboGameBase* mode) {
    auto* self = static_cast<VimboGameshowHeadToHead*>(mode);
    VimboDevice* device = mode->Device(0);
    // Comes before SetMode and the callbacks, so that the reset cannot undo what they set.
    device->SoftReset();
    device->SetMode(VimboDevice::eDeviceModeConcurrentPlay, MakeCallback(&TurnFailFastestMaestroCallback, self));
    device->mTurnFinishedCallback = MakeCallback(&TurnSuccessFastestMaestroCallback, self);
    device->mActionPerformedCallback = MakeCallback(&HeadToHeadActionSuccessCallback, self);
    // Turned off after the mode is set, so it holds for the concurrent play that follows.
    device->mAllowFailGuestures = false;
    MascotIdleByGenre(mode->mpBase);
    self->mNumPlayersPlayed += 1;
}

void VimboGameshowHeadToHead::PlayUpdate(VimboGameBase* mode) {
    UpdatePlayersAndDevices(mode);
    if (mode->mWaitingToChangePlayer) {
        return;
    }
    mode->UpdateClock();
    // One clock serves all players, so its end finishes the round for everyone.
    if (mode->mStartedTimer && mode->mGameTime.m_Time == 0) {
        mode->OnEvent(eGE_Finished_UpdatePlay);
    }
}

void VimboGameshowHeadToHead::SequencedEventTrigger(VimboGameshowHeadToHead* mode, s32) {
    if (mode->mWaitingToChangePlayer) {
        return;
    }
    WakeDevice(mode);
    // The clock starts with the first call, not with the button.
    if (!mode->mStartedTimer) {
        mode->mStartedTimer = true;
        mode->mGameTime.CountDownMs(kRoundMs);
    }
}

void VimboGameshowHeadToHead::HeadToHeadActionSuccessCallback(VimboGameshowHeadToHead* mode, const VimboDevice::ResponsePayload& payload) {
    // The id comes with the device's response and indexes the players and panels below, so
    // anything outside 0 to kDevices - 1 is dropped first.
    if (payload.playerID < 0 || payload.playerID >= Vimbo::kDevices) {
        return;
    }
    if (cFeVimboHud_Base* hud = Hud()) {
        hud->SetNamedMessage(payload.playerID, GUIStringId("%1"), payload.playerID, payload.playerID, false,
                             hud->PanelPosition(payload.playerID));
    }
    mode->PlayCrowdSound(0.6f, eCrowdMood_Positive, eCrowdVociferousness_Tranquil);
    // The player who did it scores, whoever holds the turn.
    mode->mpBase->mPlayers[payload.playerID].mScoreManager->NotifyOfCorrectAction(payload.responseQuality, payload.VFXStartPos);
}

// [SECTION] Watch it match it

void VimboGameshowWatchItMatchIt::Init(Vimbo* game, const VimboOptions& options) {
    VimboGameBase::Init(game, options);
    Reset();
    cFeVimboHud_Base* hud = Hud();
    if (hud != nullptr) {
        hud->HideTimer();
    }
    // Zeroed once at set-up; this round's begin state does not do it again.
    ScoresToZero(game);
}

void VimboGameshowWatchItMatchIt::SetUpHUD(const VimboOptions& options) {
    // Only the solo run counts points on screen. With several players the final scores are
    // placements, so the numbers stay hidden. It reads the options through mpBase, so Init has to
    // come first.
    if (SoloScoreRun(mpBase)) {
        ShowScores(false);
    } else {
        HideAllScores();
    }
    cFeVimboHud_Base* hud = Hud();
    if (options.reasonForGameShowMiniGame == eReasonForMiniGame_EndGame && hud != nullptr) {
        for (s32 i = 0; i < Vimbo::kDevices; ++i) {
            if (cFeVimboPlayerPanel* panel = hud->Panel(i)) {
                panel->ShowLives();
            }
        }
    }
}

void VimboGameshowWatchItMatchIt::OnEvent(VimboGameEvent event) {
    switch (event) {
        // A short delay takes the place of the refill, since this round is not timed.
        case eGE_Finished_SetupCam: EnterDelay(500, eGE_Finished_RefillClock); break;
        // The chain's end shows before the toy moves on.
        case eGE_Quickchange_Player_Play: EnterDelay(1750, eGE_Finished_Quickchange_Player_Play_Delay); break;
        // Second half of the pass: the event above only started the wait, and the device changes
        // hands here. The shared handler then takes the finishing event and resumes play half a
        // second later.
        case eGE_Finished_Quickchange_Player_Play_Delay: EnterChangingPlayer(eGE_Finished_Quickchange_Player_Play); break;
        default:
            if (!OnShowRoundEvent(event, mStateBeginGame, mStateUpdatePlay, mStartedGame, 500)) {
                VimboGameBase::OnEvent(event);
            }
            break;
    }
}

void VimboGameshowWatchItMatchIt::BeginGameEnter(VimboGameBase* mode, StateBeginGame& state) {
    auto* self = static_cast<VimboGameshowWatchItMatchIt*>(mode);
    Vimbo* game = mode->mpBase;
    self->mStartedGame = true;
    gKrumple.SetIdleState(KRP::eDEFAULT);
    state.mStartSFXTimer.CountDownSeconds(kFirstStartSpeechSeconds);
    mode->ShowPlayerReadyOrPadScreen();
    mode->mWaitingToChangePlayer = false;
    game->mSequencer.End();
    if (cFeVimboHud_Base* hud = Hud()) {
        const s32 current = game->mPlayerOrder.GetCurrentPlayerID();
        // Sets the highlight on every panel, on or off, so that an old one does not stay lit.
        for (s32 i = 0; i < Vimbo::kDevices; ++i) {
            if (cFeVimboPlayerPanel* panel = hud->Panel(i)) {
                panel->SetHighlight(i == current);
            }
        }
    }
}

void VimboGameshowWatchItMatchIt::BeginGameUpdate(VimboGameBase* mode, StateBeginGame& state) {
    auto* self = static_cast<VimboGameshowWatchItMatchIt*>(mode);
    VimboPlayer* current = mode->CurrentPlayer();
    if (current != nullptr) {
        current->UpdateInput();
    }
    // No clock test comes before this, so the reminder starts counting as soon as the state is
    // entered and a press works at once.
    TickStartSpeech(state.mStartSFXTimer);
    if (!StartPressed(current)) {
        return;
    }
    StartPlay(self, &SequencedEventTrigger, &TurnSuccessLastOneStandingCallback, &self->mActionGenerator, &self->mIntensityController,
              false);
    // Both counters start at 0, so a miss in the very first chain reports a longest chain of 0.
    self->mNumCorrectThisChain = 0;
    self->mLongestFullChain = 0;
    self->AddAllBasicComponents();
    self->OnEvent(eGE_Finished_BeginGame);
}

void VimboGameshowWatchItMatchIt::PlayEnter(VimboGameBase* mode) {
    auto* self = static_cast<VimboGameshowWatchItMatchIt*>(mode);
    VimboDevice* device = mode->Device(0);
    // A solo player has nobody to pass the toy to, so a miss goes to a different handler there
    // than with several players.
    device->SetMode(VimboDevice::eDeviceModeWatchMatch, SoloScoreRun(mode->mpBase) ? MakeCallback(&TurnFailLastOneStandingCallbackHSM, self)
                                                                                    : MakeCallback(&TurnFailLastOneStandingCallbackGameshow, self));
    device->mTurnFinishedCallback = MakeCallback(&TurnSuccessLastOneStandingCallback, self);
    // The unqualified name means this class's own callback, which hides the base's of the same
    // name and also counts the chain.
    device->mActionPerformedCallback = MakeCallback(&ActionSuccessGameplayCallback, self);
    MascotIdleByGenre(mode->mpBase);
    // Play is entered after each change of player, so actions from a broken chain do not count
    // towards the next one.
    self->mNumCorrectThisChain = 0;
}

void VimboGameshowWatchItMatchIt::PlayUpdate(VimboGameBase* mode) { UpdatePlayersAndDevices(mode); }

void VimboGameshowWatchItMatchIt::SequencedEventTrigger(VimboGameshowWatchItMatchIt* mode, s32) {
    // A player who is being disabled gets no further calls either.
    if (!mode->mWaitingToChangePlayer && !mode->IsCurrent(mode->mStateDisablingPlayer)) {
        WakeDevice(mode);
    }
}

void VimboGameshowWatchItMatchIt::ActionSuccessGameplayCallback(VimboGameshowWatchItMatchIt* mode,
                                                                 const VimboDevice::ResponsePayload& payload) {
    if (VimboPlayer* player = mode->CurrentPlayer()) {
        player->mScoreManager->NotifyOfCorrectAction(payload.responseQuality, payload.VFXStartPos);
    }
    // Counts correct actions, not turns: the total is the length of the chain when the turn
    // finishes.
    mode->mNumCorrectThisChain += 1;
}

void VimboGameshowWatchItMatchIt::ShowChainText(const char* title, s32 value) {
    cFeVimboHud_Base* hud = Hud();
    if (hud == nullptr) {
        return;
    }
    cFeVimboChainText& chain = hud->m_ChainText;
    if (chain.m_ComponentHeader.IsChangeable()) {
        SetFEStringLabel(chain.m_ComponentHeader.GetFEString(), title, nullptr, 0);
    }
    // A member, because the evaluator keeps its address beyond this statement.
    mChainNumber = S32String{value, 0, 0};
    const GUIArgumentEvaluator number = MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&mChainNumber));
    if (chain.m_ComponentText.IsChangeable()) {
        SetFEStringLabel(chain.m_ComponentText.GetFEString(), "%1", &number, 1);
    }
    chain.SendMessageTo(FEHashUpper("ACTIVATECHAINTEXT"), FETargetCode(FETARGET_Package));
}

void VimboGameshowWatchItMatchIt::TurnSuccessLastOneStandingCallback(VimboGameshowWatchItMatchIt* mode) {
    Vimbo* game = mode->mpBase;
    VimboPlayer* player = mode->CurrentPlayer();
    if (player == nullptr) {
        return;
    }
    mode->PlayCrowdSound(0.6f, eCrowdMood_Positive, eCrowdVociferousness_Tranquil);
    player->mScoreManager->NotifyOfCompleteTurnSuccess();
    if (!SoloScoreRun(game)) {
        // Shown before the count is cleared below, and only with several players; a solo player
        // sees the longest chain after a miss instead.
        mode->ShowChainText("$VimboHUDChain", mode->mNumCorrectThisChain);
    }
    mode->mLevel += 1;
    // The finished chain is saved before the counter goes back to 0; a chain broken by a miss
    // never gets here.
    mode->mLongestFullChain = mode->mNumCorrectThisChain;
    mode->mNumCorrectThisChain = 0;
    if (mode->mLevel <= kMaxChains) {
        // With one player in the order no event is raised: the same player goes on with the next
        // chain.
        if (OrderSize(mode) > 1) {
            mode->OnEvent(eGE_Quickchange_Player_Play);
        }
        return;
    }
    // Past the last chain: the player who completed it first, then the others in turn order.
    s32 placement = 4;
    // Relies on DisablePlayer taking the player from the order, which both ends the loop and makes
    // the next one current. Four players get 4, 3, 2 and, after the loop, 1; two players get 4 and
    // 3.
    while (OrderSize(mode) > 1) {
        VimboPlayer* current = mode->CurrentPlayer();
        // As in Place, pending points are flushed before the placement is written over the score.
        current->mScoreManager->FlushActiveScores();
        current->mScoreManager->mScore = placement--;
        game->DisablePlayer(current->mPlayerID, false);
    }
    if (VimboPlayer* last = mode->CurrentPlayer()) {
        last->mScoreManager->FlushActiveScores();
        last->mScoreManager->mScore = placement;
    }
    mode->OnEvent(eGE_Finished_UpdatePlay);
}

void VimboGameshowWatchItMatchIt::TurnFailLastOneStandingCallbackGameshow(VimboGameshowWatchItMatchIt* mode) { EliminationFail(mode); }

void VimboGameshowWatchItMatchIt::TurnFailLastOneStandingCallbackHSM(VimboGameshowWatchItMatchIt* mode) {
    Vimbo* game = mode->mpBase;
    VimboPlayer* player = mode->CurrentPlayer();
    if (player == nullptr) {
        return;
    }
    player->mScoreManager->NotifyOfIncorrectAction();
    const bool out = player->mScoreManager->mLivesRemaining == 0;
    // The order's size at which no rival is left to carry on: 1 in the solo run, 2 otherwise.
    const bool last = OrderSize(mode) == (SoloScoreRun(game) ? 1 : 2);
    mode->ShowChainText("$VimboHUDLongestChain", mode->mLongestFullChain);
    // A last player with lives left meets neither branch: no event is raised and play goes on with
    // the same player.
    if (out && last) {
        mode->OnEvent(eGE_Finished_UpdatePlay);
    } else if (!last) {
        mode->OnEvent(out ? eGE_Quickchange_Player_Play_And_Disable : eGE_Quickchange_Player_Play);
    }
    // A miss that did not knock the player out has used up an extra life, which the rewards need
    // to know.
    if (!out) {
        game->mRewardsManager.UsedExtraLife(player->mPlayerID);
    }
}

// [SECTION] Last one standing

void VimboGameshowLastOneStanding::Init(Vimbo* game, const VimboOptions& options) {
    VimboGameBase::Init(game, options);
    Reset();
    // The solo run is played against the clock, so there the timer stays visible.
    if (!SoloScoreRun(game)) {
        if (cFeVimboHud_Base* hud = Hud()) {
            hud->HideTimer();
        }
    }
}

void VimboGameshowLastOneStanding::Reset() {
    mStartedGame = false;
    // How many correct turns a player may do before the toy moves on, drawn anew for each player
    // so that the change cannot be foreseen.
    mNumCorrectToChangePlayer = VimboRand(3, 7);
    mNumCorrectForThisPlayer = 0;
}

void VimboGameshowLastOneStanding::SetUpHUD(const VimboOptions&) {
    cFeVimboHud_Base* hud = Hud();
    // Points show in the solo run and in the Mirra Says variant. The plain elimination round ends
    // in placements, so it keeps them hidden.
    const bool scores = SoloScoreRun(mpBase) || mMirraSays;
    for (s32 i = 0; i < Vimbo::kDevices; ++i) {
        if (scores) {
            // Where points are shown, the score managers leave streak mode, in step with the
            // streak display that is switched off below.
            mpBase->mPlayers[i].mScoreManager->mStreakMode = false;
        }
        if (hud != nullptr) {
            hud->ShowScore(i, scores);
            hud->ShowStreak(i, false);
        }
    }
}

void VimboGameshowLastOneStanding::OnEvent(VimboGameEvent event) {
    if (event == eGE_Finished_SetupCam) {
        // Only the solo colour confusion run shows the clock being filled; the others wait a
        // second. Both ways end in the same event.
        if (mColourConfusion && SoloScoreRun(mpBase)) {
            EnterRefillClock(kSoloRunMs, eGE_Finished_RefillClock);
        } else {
            EnterDelay(1000, eGE_Finished_RefillClock);
        }
    } else if (!OnShowRoundEvent(event, mStateBeginGame, mStateUpdatePlay, mStartedGame, 1000)) {
        VimboGameBase::OnEvent(event);
    }
}

void VimboGameshowLastOneStanding::BeginGameEnter(VimboGameBase* mode, StateBeginGame& state) {
    auto* self = static_cast<VimboGameshowLastOneStanding*>(mode);
    Vimbo* game = mode->mpBase;
    self->mStartedGame = true;
    gKrumple.SetIdleState(KRP::eDEFAULT);
    state.mStartSFXTimer.CountDownSeconds(kFirstStartSpeechSeconds);
    mode->mWaitingToChangePlayer = false;
    game->mSequencer.End();
    // With a shared controller the players are asked to pass it; otherwise the ready screen is
    // enough.
    if (mode->HasSharedController()) {
        mode->ShowPassPad();
    } else {
        mode->ShowPlayersReady(false, false);
    }
    mode->mStartedTimer = false;
    ScoresToZero(game);
    if (cFeVimboHud_Base* hud = Hud()) {
        hud->SetActivePlayer(game->mPlayerOrder.GetCurrentPlayerID());
    }
}

void VimboGameshowLastOneStanding::BeginGameUpdate(VimboGameBase* mode, StateBeginGame& state) {
    auto* self = static_cast<VimboGameshowLastOneStanding*>(mode);
    Vimbo* game = mode->mpBase;
    VimboPlayer* current = mode->CurrentPlayer();
    if (current != nullptr) {
        current->UpdateInput();
    }
    TickStartSpeech(state.mStartSFXTimer);
    // Only the solo run plays against a clock, so only there can the start be held back by one
    // that is not ready.
    if (SoloScoreRun(game) && !mode->IsClockReady()) {
        return;
    }
    if (!StartPressed(current)) {
        return;
    }
    // The cast gives both branches one type: pointers to two different controller classes would
    // have no common type in the conditional.
    VimboIntensityController* controller = self->mColourConfusion ? static_cast<VimboIntensityController*>(&self->mColourConfusionIntensityController)
                                                                   : &self->mIntensityController;
    StartPlay(self, &SequencedEventTrigger, &TurnSuccessLastOneStandingCallback, &self->mActionGenerator, controller, false);
    VimboDevice* device = mode->Device(0);
    if (self->mColourConfusion) {
        // Set before play begins; until then OnSuccess would leave the groper as it is.
        self->mColourConfusionIntensityController.mDevice = device;
    } else if (game->m_Options.gameMode == 5) {
        device->mDecreaseReactionTime = true;
    }
    self->AddAllBasicComponents();
    self->OnEvent(eGE_Finished_BeginGame);
}

void VimboGameshowLastOneStanding::PlayEnter(VimboGameBase* mode) {
    auto* self = static_cast<VimboGameshowLastOneStanding*>(mode);
    VimboDevice* device = mode->Device(0);
    // Picks what a miss means: in the solo run it ends the run, in Mirra Says it costs a life and
    // the turn, otherwise it goes through the elimination rules with placements.
    if (SoloScoreRun(mode->mpBase)) {
        device->SetMode(self->mMirraSays ? VimboDevice::eDeviceModeMirraSays : VimboDevice::eDeviceModePlaying,
                        MakeCallback(&TurnFailFollowTheLeaderCallbackHSM, self));
    } else if (self->mMirraSays) {
        device->SetMode(VimboDevice::eDeviceModeMirraSays, MakeCallback(&TurnFailFollowTheLeaderCallback, self));
    } else {
        device->SetMode(VimboDevice::eDeviceModePlaying, MakeCallback(&TurnFailLastOneStandingCallbackElimination, self));
    }
    device->mTurnFinishedCallback = MakeCallback(&TurnSuccessLastOneStandingCallback, self);
    device->mActionPerformedCallback = MakeCallback(&VimboGameBase::ActionSuccessGameplayCallback, mode);
    MascotIdleByGenre(mode->mpBase);
    if (self->mColourConfusion) {
        device->mPlayKrumpleActions = false;
    }
}

void VimboGameshowLastOneStanding::PlayUpdate(VimboGameBase* mode) {
    UpdatePlayersAndDevices(mode);
    // With several players there is nothing to time, and a solo run has no end before its clock
    // was started.
    if (!SoloScoreRun(mode->mpBase) || !mode->mStartedTimer) {
        return;
    }
    mode->mGameTime.Update();
    if (cFeVimboHud_Base* hud = Hud()) {
        // The timer counts milliseconds and the HUD takes seconds: 2500 becomes 2.5.
        hud->SetTimer(static_cast<f32>(mode->mGameTime.m_Time) / 1000.0f);
    }
    if (mode->mGameTime.m_Time == 0) {
        mode->OnEvent(eGE_Finished_UpdatePlay);
    }
}

void VimboGameshowLastOneStanding::SequencedEventTrigger(VimboGameshowLastOneStanding* mode, s32) {
    if (mode->mWaitingToChangePlayer || mode->IsCurrent(mode->mStateDisablingPlayer)) {
        return;
    }
    WakeDevice(mode);
    // The run's time starts with the first call to the player, not with the start button, and only
    // once.
    if (SoloScoreRun(mode->mpBase) && !mode->mStartedTimer) {
        mode->mStartedTimer = true;
        mode->mGameTime.CountDownMs(kSoloRunMs);
    }
}

void VimboGameshowLastOneStanding::TurnSuccessLastOneStandingCallback(VimboGameshowLastOneStanding* mode) {
    mode->PlayCrowdSound(0.6f, eCrowdMood_Positive, eCrowdVociferousness_Tranquil);
    mode->mNumCorrectForThisPlayer += 1;
    // The count has to exceed the number drawn: with 3 the toy moves on after the fourth correct
    // turn. A lone player never passes this test and simply plays on.
    if (mode->mNumCorrectForThisPlayer > mode->mNumCorrectToChangePlayer && OrderSize(mode) > 1) {
        mode->mNumCorrectToChangePlayer = VimboRand(3, 7);
        mode->mNumCorrectForThisPlayer = 0;
        // The order is mixed before the event, so that the change of player works with the new
        // one.
        mode->mpBase->RandomisePlayOrder(true);
        mode->OnEvent(eGE_Quickchange_Player_Play);
    }
}

void VimboGameshowLastOneStanding::TurnFailLastOneStandingCallbackElimination(VimboGameshowLastOneStanding* mode) {
    EliminationFail(mode);
}

void VimboGameshowLastOneStanding::TurnFailFollowTheLeaderCallback(VimboGameshowLastOneStanding* mode) {
    VimboPlayer* player = mode->CurrentPlayer();
    if (player == nullptr) {
        return;
    }
    player->mScoreManager->NotifyOfIncorrectAction();
    mode->PlayCrowdSound(1.0f, eCrowdMood_Negative, eCrowdVociferousness_Tranquil);
    const bool out = player->mScoreManager->mLivesRemaining == 0;
    // A lone player plays on until the lives are gone; only then is the player shown as out and
    // the round ended.
    if (OrderSize(mode) == 1) {
        if (out) {
            mode->ShowDisabledPlayer(player->mPlayerID);
            mode->OnEvent(eGE_Finished_UpdatePlay);
        }
        return;
    }
    // No placement is written here, unlike in the elimination round: the points earned decide, and
    // they stay with a player who drops out.
    mode->OnEvent(out ? eGE_Quickchange_Player_Play_And_Disable : eGE_Quickchange_Player_Play);
}

void VimboGameshowLastOneStanding::TurnFailFollowTheLeaderCallbackHSM(VimboGameshowLastOneStanding* mode) {
    if (VimboPlayer* player = mode->CurrentPlayer()) {
        player->mScoreManager->NotifyOfIncorrectAction();
    }
    mode->PlayCrowdSound(1.0f, eCrowdMood_Negative, eCrowdVociferousness_Tranquil);
    // A single miss ends the solo run, whatever lives remain. The event is raised even when there
    // is no current player.
    mode->OnEvent(eGE_Finished_UpdatePlay);
}
