/*
 * Runs the state machine and the services that the game's modes share. Each frame Update advances
 * the music sequencer and the players' scoring before the current state, and a state that has
 * finished its work reports an event through OnEvent, which picks the next state. A state's
 * fields, above all the event it will send on completion, are filled in before ChangeState,
 * because Enter may read them at once. The between-turns screens share one holder and one showing
 * flag, and their dismissal callbacks only raise a flag that the waiting state polls. Init must
 * supply the game object before the devices can be reached, and DeInit gives it up last.
 */
#include "Games/Vimbo/VimboGameBase.h"

#include <cstring>

#include "Common/PlatformTrace.h"
#include "DPR/GameShowManager.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPrompts.h"
#include "Frontend/quorvane_screen_implementation/Vimbo/HUD/cFeVimboHud.h"
#include "Games/Vimbo/Vimbo.h"
#include "Games/Vimbo/VimboEntities.h"
#include "Games/Vimbo/VimboIntensity.h"
#include "Games/Vimbo/VimboSpeech.h"
#include "Jukebox/QuorvaneMusicPlayer.h"
#include "Krumple/KRP.h"
#include "Krumple/KRPCustomiseManager.h"
#include "Profile/QuorvaneProfileManager.h"
#include "Wii/Pointer.h"
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

using CT = VimboComponent::ComponentType;

cFeVimboHud_Base* Hud() { return Vimbo::m_HudScreen; }

// Without a random number manager the draw is 0, which PlayCrowdSound turns into silence for any
// probability below 1.
float UniformDraw() {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->FRand(0.0f, 1.0f) : 0.0f;
}

}  // namespace

// A screen still in the holder carries a callback to this object, so the holder is emptied before
// the object goes.
VimboGameBase::~VimboGameBase() { mPassPadHolder.Clear(); }

// [SECTION] Life of a mode

void VimboGameBase::Init(Vimbo* game, const VimboOptions& options) {
    // Set first because Device() returns null without it, and the loop below uses the result
    // unchecked.
    mpBase = game;
    // Cleared so that the ChangeState below finds no earlier state to exit.
    mCurrentState = nullptr;
    mpPassPadScreen = nullptr;
    mShowingScreen = false;
    for (s32 i = 0; i < Vimbo::kDevices; ++i) {
        Device(i)->SetDeviceVisible(i == 0);
    }
    UpdateOptions(options);
    ChangeState(&mStateSetupCamera);
    SetUpHUD(options);
    if (cFeVimboHud_Base* hud = Hud()) {
        for (s32 i = 0; i < Vimbo::kDevices; ++i) {
            hud->SetPlayerEliminated(i, game->mPlayers[i].mScoreManager->mLivesRemaining == 0);
            hud->SetTiebreaker(i, options.reasonForGameShowMiniGame == eReasonForMiniGame_Tie);
        }
    }
}

// The current state's Exit and the component removal both reach the devices through mpBase, so it
// is nulled last. A second call finds both pointers null and only clears the screen again.
void VimboGameBase::DeInit() {
    if (mCurrentState != nullptr) {
        mCurrentState->Exit(this);
        mCurrentState = nullptr;
    }
    if (mpBase != nullptr) {
        for (s32 i = 0; i < Vimbo::kDevices; ++i) {
            Device(i)->RemoveAllComponents(true);
        }
    }
    ClearScreen();
    mpBase = nullptr;
}

void VimboGameBase::SetUpHUD(const VimboOptions&) {
    if (cFeVimboHud_Base* hud = Hud()) {
        for (s32 i = 0; i < Vimbo::kDevices; ++i) {
            hud->ShowScore(i, true);
            hud->ShowStreak(i, false);
        }
    }
}

void VimboGameBase::Update(cTime clock) {
    mpBase->mSequencer.Update(clock);
    // Read after the sequencer's update, so the mascot animates at this frame's relative speed and
    // not the last one's.
    gKrumple.SetAnimSpeed(mpBase->mSequencer.m_RelativeSpeed);
    for (VimboPlayer& player : mpBase->mPlayers) {
        player.UpdateScoring();
    }
    if (mCurrentState != nullptr) {
        // The current state can change inside this call, since a state's Update may send an event
        // that ends in ChangeState.
        mCurrentState->Update(this);
    }
}

// The switch happens at once: the old state's Exit runs while it is still current, then the new
// one's Enter. When a state's own Update causes it, that Update is still on the stack and resumes
// after the next Enter, which is why states return or do nothing more after sending their event.
// Passing the current state again runs its Exit and then its Enter.
void VimboGameBase::ChangeState(State* next) {
    if (mCurrentState != nullptr) {
        mCurrentState->Exit(this);
    }
    mCurrentState = next;
    if (mCurrentState != nullptr) {
        mCurrentState->Enter(this);
    }
}

// Events with no case here are dropped, so a mode's override must handle them.
// eGE_Finished_SetupCam is one: unless a mode acts on it, the camera state stays current and sends
// it again each frame.
void VimboGameBase::OnEvent(VimboGameEvent event) {
    switch (event) {
        case eGE_Finished_UpdatePlay:
            mStateDelay.mDelayMs = 2000;
            mStateDelay.mEvent = eGE_End_Game;
            // The end screen waits for both the two seconds and any speech still playing.
            mStateDelay.mWaitForAudio = true;
            ChangeState(&mStateDelay);
            break;
        case eGE_End_Game: ChangeState(&mStateEndGame); break;
        case eGE_Quickchange_Player_Play:
            // In normal play the change is held until the music reaches a new section; the bridge
            // and warm-up changes below go ahead without that and without the fill.
            mStateChangingPlayer.mWaitForSequencer = true;
            mStateChangingPlayer.mPlayFill = true;
            mStateChangingPlayer.mEvent = eGE_Finished_Quickchange_Player_Play;
            ChangeState(&mStateChangingPlayer);
            break;
        case eGE_Disable_Player_And_Finish:
        case eGE_Quickchange_Player_Play_And_Disable:
            // The id is taken now because the following player change moves the order on.
            // eGE_Quickchange_Player_Play_And_Disable thus runs two states: the disabling state
            // for this player, whose closing event then starts the changing state for the next.
            mStateDisablingPlayer.mPlayerToDisable = mpBase->mPlayerOrder.GetCurrentPlayerID();
            mStateDisablingPlayer.mEvent =
                event == eGE_Disable_Player_And_Finish ? eGE_Finished_UpdatePlay : eGE_Quickchange_Player_Play;
            ChangeState(&mStateDisablingPlayer);
            break;
        case eGE_Quickchange_Player_Play_And_Disable_But_Dont_Eliminate:
            mpBase->DisablePlayer(mpBase->mPlayerOrder.GetCurrentPlayerID(), false);
            // Sent through the virtual OnEvent and not straight to ChangeState, so a mode that
            // treats the player change differently still gets its say. No elimination screen
            // appears on this path.
            OnEvent(eGE_Quickchange_Player_Play);
            break;
        case eGE_Quickchange_Player_Bridge:
        case eGE_Quickchange_Player_Warmup:
            mStateChangingPlayer.mWaitForSequencer = false;
            mStateChangingPlayer.mPlayFill = false;
            mStateChangingPlayer.mEvent = event == eGE_Quickchange_Player_Bridge ? eGE_Finished_Quickchange_Player_Bridge
                                                                                 : eGE_Finished_Quickchange_Player_Warmup;
            ChangeState(&mStateChangingPlayer);
            break;
        default: break;
    }
}

// [SECTION] What the game-show rounds share

void VimboGameBase::EnterRefillClock(s32 ms, VimboGameEvent event) {
    mStateRefillClock.mClockTimeoutMs = ms;
    mStateRefillClock.mEvent = event;
    ChangeState(&mStateRefillClock);
}

void VimboGameBase::EnterDelay(s32 ms, VimboGameEvent event) {
    mStateDelay.mDelayMs = ms;
    mStateDelay.mEvent = event;
    // mStateDelay is shared with the end of play, which sets this to true, so it has to be reset
    // here or a plain delay could wait for speech.
    mStateDelay.mWaitForAudio = false;
    ChangeState(&mStateDelay);
}

// Plays the fill but does not wait for a new music section, so only the screen and the minimum
// time hold the change back.
void VimboGameBase::EnterChangingPlayer(VimboGameEvent event) {
    mStateChangingPlayer.mEvent = event;
    mStateChangingPlayer.mWaitForSequencer = false;
    mStateChangingPlayer.mPlayFill = true;
    ChangeState(&mStateChangingPlayer);
}

// Returns true when the event was dealt with; on false the calling mode has to handle it. A player
// change comes back through here: once it finishes, a delay of resumeMs ends in
// eGE_Finished_RefillClock, and with `started` true that leads to the play state and skips the
// begin state.
bool VimboGameBase::OnShowRoundEvent(VimboGameEvent event, State& begin, State& play, bool started, s32 resumeMs) {
    switch (event) {
        case eGE_Finished_RefillClock: ChangeState(started ? &play : &begin); return true;
        case eGE_Finished_BeginGame: ChangeState(&play); return true;
        case eGE_Quickchange_Player_Play: EnterChangingPlayer(eGE_Finished_Quickchange_Player_Play); return true;
        case eGE_Finished_Quickchange_Player_Play: EnterDelay(resumeMs, eGE_Finished_RefillClock); return true;
        default: return false;
    }
}

// [SECTION] Shared services

VimboPlayer* VimboGameBase::CurrentPlayer() const { return mpBase != nullptr ? mpBase->GetPtrToCurrentPlayer() : nullptr; }

VimboDevice* VimboGameBase::Device(s32 i) const { return mpBase != nullptr ? mpBase->GetVimboDevice(i) : nullptr; }

cTime VimboGameBase::FrameDelta() const { return mpBase != nullptr ? mpBase->mTimeDelta : cTime(); }

void VimboGameBase::UpdateClock() {
    if (!mStartedTimer) {
        return;
    }
    mGameTime.Update();
    if (cFeVimboHud_Base* hud = Hud()) {
        // The division drops the fraction, so 1,999 ms shows as 1.
        hud->SetTimer(static_cast<f32>(mGameTime.m_Time / 1000u));
    }
}

// Time is up once less than a whole second remains: 999 / 1000 gives 0, the same moment the HUD
// reaches 0. The mStartedTimer test keeps a clock that has not begun from ending the game.
void VimboGameBase::CheckForTimerEndGame() {
    if (mStartedTimer && mGameTime.m_Time / 1000u == 0) {
        mpBase->mSequencer.BeginWonGameSequence();
        OnEvent(eGE_Finished_UpdatePlay);
    }
}

bool VimboGameBase::IsClockReady() const { return Hud() != nullptr && Hud()->IsClockReady(); }

void VimboGameBase::SetSequencerLevel() {
    const VimboDevice* device = Device(0);
    if (device != nullptr && device->mIntensityController != nullptr) {
        mpBase->mSequencer.SetNextSectionIntensity(device->mIntensityController->GetIntensity());
    }
}

void VimboGameBase::BeatEventTrigger(VimboGameBase* mode, s32) {
    if (VimboDevice* device = mode->Device(0)) {
        device->NotifyOfBeat();
    }
}

void VimboGameBase::SectionChangedTrigger(VimboGameBase* mode, eSequenceTempo) { mode->mStateChangingPlayer.NotifySectionChanged(); }

void VimboGameBase::ShowScores(bool streak) {
    for (s32 i = 0; i < Vimbo::kDevices; ++i) {
        // Set whether or not there is a HUD, so scoring follows the mode even when nothing is
        // drawn. Streak and score are shown as alternatives.
        mpBase->mPlayers[i].mScoreManager->mStreakMode = streak;
        if (cFeVimboHud_Base* hud = Hud()) {
            hud->ShowStreak(i, streak);
            hud->ShowScore(i, !streak);
        }
    }
}

void VimboGameBase::HideAllScores() {
    if (cFeVimboHud_Base* hud = Hud()) {
        for (s32 i = 0; i < Vimbo::kDevices; ++i) {
            hud->ShowStreak(i, false);
            hud->ShowScore(i, false);
        }
    }
}

void VimboGameBase::SetTiebreakerHUD(bool on) {
    if (cFeVimboHud_Base* hud = Hud()) {
        for (s32 i = 0; i < Vimbo::kDevices; ++i) {
            hud->SetTiebreaker(i, on);
        }
    }
}

// Points go to whoever is current when the callback runs; the payload supplies only the quality
// and the position.
void VimboGameBase::ActionSuccessGameplayCallback(VimboGameBase* mode, const VimboDevice::ResponsePayload& payload) {
    if (VimboPlayer* player = mode->CurrentPlayer()) {
        player->mScoreManager->NotifyOfCorrectAction(payload.responseQuality, payload.VFXStartPos);
    }
}

void VimboGameBase::ComponentSelectGameplayCallback(VimboGameBase* mode, s32 score, const cVector& position) {
    if (VimboPlayer* player = mode->CurrentPlayer()) {
        player->mScoreManager->NotifyOfComponentSelectScore(score, position);
    }
}

// The upper bound is exclusive, as the array draws in this file rely on, so a player gets 3 to 7
// turns.
void VimboGameBase::SetTurnsTilNextPlayer() { mTurnsTilNextPlayer = VimboRand(3, 8); }

// With `random` false the types are added in enum order, each following the last in the device's
// list; with it true, one of the basic types not yet active is drawn.
void VimboGameBase::AddComponent(bool random) {
    VimboDevice* device = Device(0);
    const std::deque<CT> types = device->GetCurrentComponentTypes();
    Hybrid* deviceHybrid = mpBase->GetPtrToDeviceHybrid(0)->GetpHybrid();
    if (!random) {
        // The last entry decides, not the number of entries: an empty list starts at type 0, and a
        // list ending in type 1 continues with type 2 even if it holds only that one.
        const s32 next = types.empty() ? 0 : types.back() + 1;
        if (next >= VimboComponent::eCompTypeCount) {
            return;
        }
        const CT type = static_cast<CT>(next);
        device->AddComponent(type, deviceHybrid, deviceHybrid, mpBase->GetPtrToComponentEffectBrisa(type, 0));
        return;
    }
    // Four slots match the range from eCompTypeTwistIt to eCompTypeShoutIt; widening the loop's
    // range means enlarging this array too.
    CT candidates[4];
    s32 count = 0;
    for (s32 t = VimboComponent::eCompTypeTwistIt; t <= VimboComponent::eCompTypeShoutIt; ++t) {
        if (!device->IsComponentAlreadyActive(static_cast<CT>(t))) {
            candidates[count++] = static_cast<CT>(t);
        }
    }
    if (count == 0) {
        return;
    }
    // Drawing from the gathered candidates takes one draw and gives each inactive type an equal
    // place, with no retries on active ones.
    const CT type = candidates[VimboRand(0, count)];
    device->AddComponent(type, deviceHybrid, mpBase->GetPtrToComponentHybrid(type, 0), mpBase->GetPtrToComponentEffectBrisa(type, 0));
}

void VimboGameBase::AddAllBasicComponents() {
    const VimboDevice* device = Device(0);
    for (;;) {
        // The list is fetched again on each pass because AddComponent changes it. The loop ends
        // once the last type is eCompTypeShoutIt or beyond; the size comparison below ends it if
        // an add had no effect, which would otherwise repeat forever.
        const std::deque<CT> types = device->GetCurrentComponentTypes();
        if (!types.empty() && types.back() >= VimboComponent::eCompTypeShoutIt) {
            return;
        }
        const size_t before = types.size();
        AddComponent(false);
        if (device->GetCurrentComponentTypes().size() == before) {
            return;  // nothing more could be added
        }
    }
}

void VimboGameBase::PlayFailEffects() {
    VimboEntities::SetEffectOn(mpBase->GetPtrToScreenShakeEffectBrisa(), true);
    gKrumple.PlayAnimation("vimbo_krp_lose", true, false);
    gAudioInterface.PlaySFX("wrong");
}

GameShowCommon::eCrowdReaction VimboGameBase::PlayCrowdSound(float probability, CrowdMood mood, CrowdVociferousness loudness) {
    const float r = UniformDraw();
    // A probability of 0.25 lets through draws from 0.75 up, about one in four. On a miss nothing
    // plays and the caller gets eCR_None.
    if (r < 1.0f - probability) {
        return GameShowCommon::eCR_None;
    }
    using GameShowCommon::eCrowdReaction;
    static constexpr eCrowdReaction kLoud[] = {GameShowCommon::eCR_BigOooo, GameShowCommon::eCR_WahHay, GameShowCommon::eCR_Cheer};
    static constexpr eCrowdReaction kQuiet[] = {GameShowCommon::eCR_SmallOooo, GameShowCommon::eCR_Whoo};
    static constexpr eCrowdReaction kSad[] = {GameShowCommon::eCR_Gasp, GameShowCommon::eCR_Ahh};
    eCrowdReaction reaction;
    if (mood == eCrowdMood_Negative) {
        // Loudness is ignored for a negative mood. The bounds in these three draws are the array
        // lengths, so adding a reaction means raising its bound as well.
        reaction = kSad[VimboRand(0, 2)];
    } else if (loudness == eCrowdVociferousness_Vociferous) {
        reaction = kLoud[VimboRand(0, 3)];
    } else {
        reaction = kQuiet[VimboRand(0, 2)];
    }
    gGameShowManager.PlayCrowdReaction(reaction);
    return reaction;
}

// [SECTION] Between-turns screens

bool VimboGameBase::HasSharedController() const {
    const VimboOptions& options = mpBase->m_Options;
    // Clamped to the seat count so that the pair loop stays within playerTypes.
    const u32 seats = options.numLocalPlayers < QuorvaneGameOptions::kSeats ? options.numLocalPlayers : QuorvaneGameOptions::kSeats;
    for (u32 a = 0; a < seats; ++a) {
        for (u32 b = a + 1; b < seats; ++b) {
            // Two seats share a controller when both are local and have the same type value. Types
            // below kLocalPlayerType are left out, so two equal non-local seats do not count.
            if (options.playerTypes[a] >= QuorvaneGameOptions::kLocalPlayerType && options.playerTypes[a] == options.playerTypes[b]) {
                return true;
            }
        }
    }
    return false;
}

void VimboGameBase::ShowPlayerReadyOrPadScreen() {
    if (HasSharedController()) {
        ShowPassPad();
    } else {
        ShowPlayersReady(false, false);
    }
}

void VimboGameBase::ClearScreen() {
    mPassPadHolder.Clear();
    mpPassPadScreen = nullptr;
}

void VimboGameBase::ShowPlayersReady(bool currentOnly, bool allPlayers) {
    // While a screen is up further requests are dropped; the dismissal callback clears the flag.
    // ShowPassPad and ShowDisabledPlayer do not check it and replace whatever is showing.
    if (mShowingScreen) {
        return;
    }
    mShowingScreen = true;
    cFePlayerReady* screen = mPassPadHolder.SetPackage(PackageIdentifier<cFePlayerReady>("PlayerReady.fng"), 0xFFu, false);
    mpPassPadScreen = screen;
    if (screen == nullptr) {
        // Nothing to dismiss: the screen counts as dismissed at once.
        ChangePlayerCompleteCallback(this);
        return;
    }
    screen->m_Callback = MakeCallback(&VimboGameBase::ChangePlayerCompleteCallback, this);
    screen->mString.SetText(GUIStringId("$HUDGetReady"));
    const VimboPlayerOrder& order = mpBase->mPlayerOrder;
    // One slot is enough when players hand over a controller or only the current one matters;
    // allPlayers overrides both.
    if ((HasSharedController() || currentOnly) && !allPlayers) {
        screen->SetNumPlayers(1);
        screen->SetPlayer(0, order.GetCurrentPlayerID());
    } else {
        screen->SetNumPlayers(static_cast<s32>(order.mPlayerList.size()));
        s32 slot = 0;
        for (s32 id = 0; id < VimboPlayerOrder::kPlayers; ++id) {
            if (order.IsPlayerStillEnabled(id)) {
                // The slot moves on only for players still enabled, so if players 0 and 2 remain
                // they fill slots 0 and 1 with no gap.
                screen->SetPlayer(slot++, id);
            }
        }
    }
    PlatformTrace("Vimbo: players ready shown\n");
}

void VimboGameBase::ShowPassPad() {
    if (!HasSharedController()) {
        return;
    }
    ClearScreen();
    mShowingScreen = true;
    const s32 id = mpBase->mPlayerOrder.GetCurrentPlayerID();
    const u32 controller = id >= 0 ? gQuorvaneProfileManager.m_Player[id].controller : 0;
    // A controller number of 4 or more gets no screen, and the change then counts as confirmed at
    // once. Otherwise the mask passed has just that controller's bit, for example 4 for controller
    // 2, where the ready screen passes 0xFF.
    const bool known = controller < 4;
    cFePlayerUsePad* screen =
        known ? mPassPadHolder.SetPackage(PackageIdentifier<cFePlayerUsePad>("PlayerUsePad.fng"), 1u << controller, false) : nullptr;
    mpPassPadScreen = screen;
    if (screen == nullptr) {
        ChangePlayerCompleteCallback(this);
        return;
    }
    screen->m_Callback = MakeCallback(&VimboGameBase::ChangePlayerCompleteCallback, this);
    screen->SetPlayer(id, static_cast<s32>(controller));
    Wii::gPointer.SetPadPlayer(controller, static_cast<u32>(id));
    PlatformTrace("Vimbo: player %d is asked to take remote %u\n", static_cast<int>(id), controller);
}

// Uses the same package as the ready screen, but its callback releases the disabling state and not
// the changing one.
void VimboGameBase::ShowDisabledPlayer(s32 id) {
    ClearScreen();
    mShowingScreen = true;
    cFePlayerReady* screen = mPassPadHolder.SetPackage(PackageIdentifier<cFePlayerReady>("PlayerReady.fng"), 0xFFu, false);
    mpPassPadScreen = screen;
    if (screen == nullptr) {
        DisabledPlayerCompleteCallback(this);
        return;
    }
    screen->m_Callback = MakeCallback(&VimboGameBase::DisabledPlayerCompleteCallback, this);
    screen->mString.SetText(GUIStringId("$VimboHUDEliminated"));
    screen->SetNumPlayers(1);
    screen->SetPlayer(0, id);
}

// Only raises a flag and leaves the switch to the state's next Update, because this can run inside
// StateChangingPlayer::Enter when a screen could not be created.
void VimboGameBase::ChangePlayerCompleteCallback(VimboGameBase* mode) {
    mode->ClearScreen();
    mode->mShowingScreen = false;
    mode->mStateChangingPlayer.mScreenCleared = true;
}

void VimboGameBase::DisabledPlayerCompleteCallback(VimboGameBase* mode) {
    mode->ClearScreen();
    mode->mShowingScreen = false;
    mode->mStateDisablingPlayer.mScreenCleared = true;
}

// [SECTION] Shared states

void VimboGameBase::StateSetupCamera::Update(VimboGameBase* mode) {
    QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
    // Only a name that sorts after the game's camera is put right; kept as the game has always done it.
    if (std::strcmp(camera.GetActiveCamName(), "VimboCamera") > 0) {
        camera.ChangeCamera("VimboCamera", 2.0f);
    }
    // An inactive camera counts as settled too, so the setup does not wait on its blend.
    if (camera.m_Blending == QuorvaneRailCamera::e_NONE || !camera.mActive) {
        mode->OnEvent(eGE_Finished_SetupCam);
    }
}

void VimboGameBase::StateRefillClock::Enter(VimboGameBase*) {
    mClockRefillTimer = cTime();
    if (cFeVimboHud_Base* hud = Hud()) {
        hud->ShowTimer(0.0f);
        // Whole seconds: a limit of 60,000 ms is passed as 60.
        hud->SetTimerLimit(static_cast<f32>(mClockTimeoutMs / 1000));
    }
}

void VimboGameBase::StateRefillClock::Update(VimboGameBase* mode) {
    mClockRefillTimer += mode->FrameDelta();
    if (cFeVimboHud_Base* hud = Hud()) {
        hud->UpdateRefill(mClockRefillTimer.Seconds());
    }
    mode->Device(0)->UpdateInDelayState();
    // Both are needed: the HUD's clock has to report ready and more than a second must have
    // passed, so a quick refill is still seen.
    if (mode->IsClockReady() && mClockRefillTimer.Milliseconds() > 1000) {
        mode->OnEvent(mEvent);
    }
}

void VimboGameBase::StateChangingPlayer::Enter(VimboGameBase* mode) {
    // Reset before any screen is requested, since a screen that cannot be created calls back at
    // once and sets mScreenCleared; clearing it later would lose that and leave the state waiting.
    mChangedPlayer = mScreenCleared = mChangedSection = false;
    Vimbo* game = mode->mpBase;
    if (mPlayFill) {
        game->mSequencer.BeginPassControllerMusic();
    }
    mode->mWaitingToChangePlayer = true;
    VimboDevice* device = mode->Device(0);
    device->DoChangePlayerAnim();
    // The order has to advance before the lines below, because the ready screen, CurrentPlayer and
    // the HUD all take the new current player from it.
    game->NextPlayer(true);
    mode->ShowPlayersReady(true, false);
    device->SetControllingPlayer(mode->CurrentPlayer());
    mode->SetTurnsTilNextPlayer();
    mode->mWaitingToChangePlayer = false;
    mChangedPlayer = true;
    if (cFeVimboHud_Base* hud = Hud()) {
        hud->SetActivePlayer(game->mPlayerOrder.GetCurrentPlayerID());
    }
    // With a shared controller this replaces the ready screen just shown by the request to take
    // the remote; otherwise it returns at once and the ready screen stays.
    mode->ShowPassPad();
    mDelayTime = cTime();
}

void VimboGameBase::StateChangingPlayer::Update(VimboGameBase* mode) {
    mDelayTime += mode->FrameDelta();
    if (!mWaitForSequencer) {
        // When the music is not waited for, the section condition is counted as met, leaving the
        // screen and the minimum time.
        mChangedSection = true;
    }
    if (mChangedPlayer && mScreenCleared && mChangedSection && mDelayTime.Milliseconds() > kMinMs) {
        mode->OnEvent(mEvent);
        return;
    }
    // Device 0 is updated while waiting, so the animation begun in Enter can go on.
    mode->Device(0)->Update();
}

void VimboGameBase::StateChangingPlayer::Exit(VimboGameBase* mode) {
    // Exit is also reached from DeInit, so the device is checked before use.
    if (VimboDevice* device = mode->Device(0)) {
        device->mStateChangePlayerAnimation.mReadyToContinue = true;
    }
}

void VimboGameBase::StateDisablingPlayer::Enter(VimboGameBase* mode) {
    // Cleared before the screen is requested, since a failed screen sets mScreenCleared straight
    // away.
    mScreenCleared = mDisabled = false;
    mode->ShowDisabledPlayer(mPlayerToDisable);
}

void VimboGameBase::StateDisablingPlayer::Update(VimboGameBase* mode) {
    if (mScreenCleared && mDisabled) {
        mode->OnEvent(mEvent);
        return;
    }
    for (s32 i = 0; i < Vimbo::kDevices; ++i) {
        mode->Device(i)->Update();
    }
    // The player is disabled once, on the first Update and after the devices have had theirs. The
    // exit test stands above, so the closing event goes out on a later frame at the earliest, even
    // if the screen is already dismissed.
    if (!mDisabled) {
        mode->mpBase->DisablePlayer(mPlayerToDisable, false);
        mDisabled = true;
    }
}

void VimboGameBase::StateDelay::Enter(VimboGameBase*) { mTimer = cTime(); }

void VimboGameBase::StateDelay::Update(VimboGameBase* mode) {
    mTimer += mode->FrameDelta();
    for (s32 i = 0; i < Vimbo::kDevices; ++i) {
        mode->Device(i)->UpdateInDelayState();
    }
    // The comparison is strict, so a delay of 2000 ms still waits at exactly 2000. Speech prolongs
    // the wait only when mWaitForAudio is set.
    if (mTimer.Milliseconds() > mDelayMs && !(mWaitForAudio && g_VimboSpeechManager.IsPlaying())) {
        mode->OnEvent(mEvent);
    }
}

void VimboGameBase::StateEndGame::Enter(VimboGameBase* mode) {
    Vimbo* game = mode->mpBase;
    // The music player is started only outside a game show or a single-player run.
    if (!gGameShowManager.IsActive() && !gSinglePlayerGamesManager.IsActive()) {
        if (QuorvaneMusic::cQuorvaneMusicPlayer* music = QuorvaneMusic::cQuorvaneMusicPlayer::InstanceIfBuilt()) {
            music->Play();
        }
    }
    game->mHintsManager.DeInit();
    for (VimboPlayer& player : game->mPlayers) {
        // Flushed before the scores are read below, both for the closing speech and for the
        // winner.
        player.mScoreManager->FlushActiveScores();
    }
    // The speech and the mascot's animation follow the current player's score, not the winner's.
    // Each threshold belongs to the higher band: a score equal to kNeutralFrom is neutral, one
    // equal to kGoodFrom is good. Without a current player neither is requested.
    const VimboPlayer* current = mode->CurrentPlayer();
    VimboSpeechEventType speech = eSpeechCount;
    const char* animation = nullptr;
    if (current != nullptr) {
        const s32 score = current->mScoreManager->GetCorrectScoreForGamemode();
        if (score < kNeutralFrom) {
            speech = eSpeechEndBad;
            animation = "vimbo_krp_lose";
        } else if (score < kGoodFrom) {
            speech = eSpeechEndNeutral;
            animation = "generic_draw";
        } else {
            speech = eSpeechEndGood;
            animation = gKRPCustomiseManager.GetKrpWinAnimations();
        }
    }
    if (cFeVimboHud_Base* hud = Hud()) {
        hud->FinishAllComponentScores();
    }
    if (speech != eSpeechCount) {
        g_VimboSpeechManager.RequestEvent(speech);
    }
    if (animation != nullptr) {
        gKrumple.PlayAnimation(animation, true, false);
    }
    VimboDevice* device = mode->Device(0);
    device->DeviceDance(false);
    device->SetMode(VimboDevice::eDeviceModePlaying, device->mTurnFailCallback);

    s32 best = 0;
    s32 winner = 0;
    s32 atBest = 0;
    for (s32 i = 0; i < Vimbo::kDevices; ++i) {
        const s32 score = game->GetScore(i);
        // The first score always seeds the best, so zero or negative scores work too. A new best
        // resets the tie count: 5, 5, 9 gives player 2 as winner, while 5, 9, 9 leaves two at the
        // best and the result is -1, a draw.
        if (i == 0 || score > best) {
            best = score;
            winner = i;
            atBest = 1;
        } else if (score == best) {
            ++atBest;
        }
    }
    const s32 result = atBest == 1 ? winner : -1;
    // A round inside a game show leaves the game's own statistics alone, though its result is
    // still named and shown.
    if (!game->m_Options.isGameShowMiniGame) {
        game->RegisterGameStats(result);
    }
    game->NameResult(result);
    if (cFeVimboHud_Base* hud = Hud()) {
        if (result >= 0) {
            hud->PlayWinner(result);
        } else {
            hud->PlayDraw();
        }
    }
    const VimboOptions& options = game->m_Options;
    game->mRewardsManager.OnGamePlayed(static_cast<s32>(options.numLocalPlayers + options.numAiPlayers + options.numNetworkPlayers));
    for (VimboPlayer& player : game->mPlayers) {
        // Init marks a player with no lives as eliminated, so lives go back to 1 for the next
        // game, after the result has been settled.
        player.mScoreManager->mLivesRemaining = 1;
    }
}

// Takes several frames: the first asks for the components to be removed, later ones wait while
// that is under way, and the game is told to exit once the list is empty and the speech has
// finished.
void VimboGameBase::StateEndGame::Update(VimboGameBase* mode) {
    Vimbo* game = mode->mpBase;
    game->mSequencer.End();
    VimboDevice* device = mode->Device(0);
    device->Update();
    device->SetAnimSpeed(1.0f);
    device->ResetOrientation();
    // A removal that is requested but not yet begun counts as well as one in progress, so it is
    // not asked for again meanwhile.
    const bool removing = device->WantToRemoveComponents() || device->IsCurrent(device->mStateRemovingComponents);
    if (device->mActiveComponentList.empty() && !removing && !g_VimboSpeechManager.IsPlaying()) {
        game->mExitGame = true;
    } else if (!removing) {
        device->RemoveAllComponents(false);
    }
}
