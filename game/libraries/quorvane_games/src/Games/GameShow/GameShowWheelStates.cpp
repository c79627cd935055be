/*
 * Runs a player's turn at the wheel and the nudges that may follow. A spin goes through sub-states
 * polled in Update: camera shots, prompts, aiming and grabbing with the pointer, swinging by the
 * remote's motion, the free spin and the mascot's reaction. It then leads either to a short hold
 * or to the nudging state, and both paths end in the choice of the mini game. The prompts and the
 * nudge screen answer through static callbacks that fetch their state from the stage, so a screen
 * that cannot be opened needs another way on. Both states share the stage's wheel and GUI screen
 * slot.
 */
#include "Games/GameShow/GameShowWheelStates.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "DPR/GamePod.h"
#include "DPR/StatsManager.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPrompts.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowNudge.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowSpinTheWheel.h"
#include "Games/GameShow/GameShowGame.h"
#include "Krumple/KRP.h"
#include "NGC/RenderRegion.h"
#include "QuorvanePlayer.h"
#include "QuorvaneRailCamera.h"
#include "Wii/Motion.h"
#include "Wii/Pointer.h"
#include "framework/toolkits/time/Clocks.h"
#include "input/InputManager.h"
#include "input/InputRecords.h"
#include "presentation/camera_system/CameraManager.h"
#include "random_number_manager/RandomNumberManager.h"

using namespace GameShowCommon;

namespace {

using Crowd = GameShowCrowd;

// PlayWheelReaction draws its index with a fixed bound of 1, so a longer list needs that bound
// raised too.
constexpr const char* KRUMPLE_NORMAL_WHEEL_REACTION_ANIMS[] = {"game_show_krp_wheel_react_01"};
// These mappings are positions in aInputMappings, which in turn gives the button's index; they are
// not button indices themselves.
constexpr u32 kGrabMapping = 10;
constexpr u32 kNudgeLeftMapping = 8;
constexpr u32 kNudgeRightMapping = 9;
constexpr s32 kMotionSamples = 10;
constexpr f32 kBoardShotShare = 0.6f;
// A camera blend with less than this left counts as arrived, so the prompts can open before it has
// quite settled.
constexpr f32 kCameraReadySeconds = 2.0f;

// The upper bound has to be exclusive: TakeNudge passes the number of askers and indexes with the
// result. Without a manager the answer is lo, which is still a valid index for the callers here.
s32 Rand(s32 lo, s32 hi) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->Rand(lo, hi) : lo;
}

f32 FRand() {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->FRand() : 0.0f;
}

cTime GameClock() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline]; }

bool IsMascotPlaying() { return gKrumple.mState == KRP::ePLAYING_ANIM; }

void PlayWheelReaction() { gKrumple.PlayAnimation(KRUMPLE_NORMAL_WHEEL_REACTION_ANIMS[Rand(0, 1)], false, false); }

// Indexes without a check, so callers test the controller with IsController first.
const sQuorvaneGameButton& Button(s32 controller, u32 mapping) {
    return InputManager::mQuorvaneStruct[controller].aButtons[aInputMappings[mapping]];
}

bool IsController(s32 controller) { return controller >= 0 && controller < static_cast<s32>(InputManager::kMaxControllers); }

void HideEveryPointer() {
    for (Wii::Pointer::Data& pointer : Wii::gPointer.mData) {
        pointer.active = false;
        pointer.brisaEffectActive = false;
    }
}

// The wheel counts as still only when the spin timer has ended and the free speed is exactly zero;
// a tiny leftover speed still holds up the states that wait on this.
bool IsWheelBusy(const GameShowWhirligo& wheel) { return wheel.IsSpinTimerRunning() || wheel.mFreeWheelingSpeed != 0.0f; }

// Nothing is said over the shots yet: the draw keeps the outcome stream where a line would leave it.
void PlayCommentary() { Rand(0, 1); }

}  // namespace

// [SECTION] Wheel geometry

void GameShowGame::GetPointerPositionOnWheel(const cVector& origin, const cVector& direction, f32& angle, f32& radius) const {
    // Set before the parallel test, so a ray that never meets the face yields angle 0 and radius 0
    // rather than stale values.
    angle = 0.0f;
    radius = 0.0f;
    cMatrix world;
    mWhirligo.GetWorldMtx(world);
    const cVector x = world.GetAxisX();
    const cVector y = world.GetAxisY();
    const cVector z = world.GetAxisZ();
    const cVector hub = world.GetAxisW();
    const f32 k = direction.Dot(z);
    // A ray along the face never meets it.
    if (k == 0.0f) {
        return;
    }
    // Scales the ray to reach the plane through the hub, then measures the hit in the wheel's own
    // axes. With the hub at the origin and unmoved axes, a ray from (3, 4, 10) along (0, 0, -1)
    // has k = -1 and t = 10, so it lands at (3, 4, 0): radius 5, angle about 0.93 radians.
    const f32 t = (hub - origin).Dot(z) / k;
    const cVector p = origin + direction * t - hub;
    radius = std::sqrt(p.Dot(p));
    angle = std::atan2(p.Dot(y), p.Dot(x));
}

void GameShowGame::ConvertPositionOnWheelToWorldPos(f32 angle, f32 radius, cVector& out, f32 height) const {
    // The inverse of GetPointerPositionOnWheel: the same axes turn an angle and radius back into a
    // point, and height lifts it off the face along the wheel's z axis.
    cMatrix world;
    mWhirligo.GetWorldMtx(world);
    out = world.GetAxisW() + world.GetAxisX() * (radius * std::cos(angle)) + world.GetAxisY() * (radius * std::sin(angle)) +
          world.GetAxisZ() * height;
    // The sum starts from the matrix's translation axis, so w is cleared to keep that axis's own w
    // out of the result.
    out.w = 0.0f;
}

// [SECTION] Spinning

void SpinningWheelState::Enter(GameShowGame* stage) {
    gKrumple.SetOn(true);
    cMatrix identity;
    identity.BuildIdentity();
    gKrumple.SetPositionWithCut(identity);
    // The default for the tutorial path and the audience shots; only the board shot below replaces
    // it, because it needs a second swipe to reach the wheel.
    mSubState = eSS_WaitingForCamera;
    if (stage->mpLastState == &stage->mPlayTutorialVideoState) {
        stage->PlayStairsAnimation(GameShowGame::eSA_SnapStairsOpen);
        // The intro camera runs here only when the video was not played; the stairs are snapped
        // open either way.
        if (!stage->mPlayTutorialVideoState.mPlayedVideo) {
            stage->StartCameraAnimation("game_show_wheel_intro_cam");
        }
        stage->mCrowd.SetState(Crowd::eS_Clapping, Crowd::eS_Quiet, false);
        gAudioInterface.SetCustomMusicTrackAndPlay(MUSIC_PROJECT_TITLE, "Gameshow_Information_start");
        return;
    }
    // Without a random manager FRand gives 0, so the board shot is taken. This branch leaves the
    // stairs alone; they are snapped open by the callback of the next swipe.
    if (FRand() < kBoardShotShare) {
        stage->StartCameraSwipe(GameShowGame::ECameraType_Animation, "game_show_board_position_cam", 0.0f);
        stage->mCrowd.SetState(Crowd::eS_Clapping, Crowd::eS_Quiet, false);
        PlayCommentary();
        mSubState = eSS_ShowingHighShotOfBoard;
    } else {
        stage->PlayStairsAnimation(GameShowGame::eSA_OpenStairs);
        // A second draw, made only on this branch: 0.7 and then 0.3 gives the first audience shot,
        // 0.7 and then 0.5 the long one.
        const char* shot = FRand() < 0.5f ? "game_show_audience_wheel_cam" : "game_show_audience_wheel_long_cam";
        stage->StartCameraSwipe(GameShowGame::ECameraType_Animation, shot, 0.0f);
        stage->mCrowd.SetState(Crowd::eS_PlayingCheer, Crowd::eS_Clapping, false);
        PlayCommentary();
    }
    gAudioInterface.SetCustomMusicTrackAndPlay(MUSIC_PROJECT_TITLE, "Gameshow_End_of_round_Stop");
}

void SpinningWheelState::Update(GameShowGame* stage) {
    switch (mSubState) {
        case eSS_ShowingHighShotOfBoard: UpdateShowingHighShotOfBoard(stage); break;
        case eSS_WaitingForCamera: UpdateWaitingForCamera(stage); break;
        // Nothing to poll: PassThePadScreenComplete moves the state on from here.
        case eSS_WaitingForPlayerToGetController: break;
        case eSS_Idle: UpdateIdle(stage); break;
        case eSS_GrabbedWheel: UpdateGrabbedWheel(stage); break;
        case eSS_Spinning: UpdateSpinning(stage); break;
        case eSS_KRPReaction: UpdateKRPReaction(stage); break;
        case eSS_Result: UpdateResult(stage); break;
    }
}

void SpinningWheelState::UpdateShowingHighShotOfBoard(GameShowGame* stage) {
    if (stage->IsCameraBlending() || stage->IsCameraSwipeInProgress()) {
        return;
    }
    // Set before the swipe starts, so the swipe has its callback from the outset. It opens the
    // stairs, which the board shot's branch of Enter did not do.
    stage->mCameraSwipeCallback = MakeCallback(&SnapStairsOpen, stage);
    stage->StartCameraSwipe(GameShowGame::ECameraType_NamedView, "WhirligoCamera", 0.0f);
    mSubState = eSS_WaitingForCamera;
}

void SpinningWheelState::UpdateWaitingForCamera(GameShowGame* stage) {
    // A blend with 2 seconds or more left holds the prompts back, while one with 1.9 left lets
    // them through. A swipe holds them back however far along it is.
    const bool settling = stage->IsCameraBlending() && stage->mpGameShowCamera != nullptr &&
                          stage->mpGameShowCamera->RemainingBlendSeconds() >= kCameraReadySeconds;
    if (settling || stage->IsCameraSwipeInProgress()) {
        return;
    }
    gKrumple.SetIdleAnimations(gGameShowWheelIdleAnimations);
    gKrumple.PlayAnimation("game_show_krp_wheel_enter_01", false, false);
    const s32 players = stage->GetNumPlayers();
    // Passes the turn to the next seat and wraps: with four players, seat 3 is followed by seat 0.
    // It happens once per spin because the sub-state changes just below. The test for zero players
    // avoids a modulo by zero.
    stage->mSpinningPlayerIdx = players > 0 ? (stage->mSpinningPlayerIdx + 1) % players : 0;
    mSpinningPlayerControllerIndex = stage->mPlayers[stage->mSpinningPlayerIdx].GetControllerIndex();
    // Must be set before the screen is opened. Without a screen, SetupPassThePadScreen is called
    // directly and may already set Idle or Spinning; setting this afterwards would overwrite that
    // and leave the turn waiting for good.
    mSubState = eSS_WaitingForPlayerToGetController;
    mpScreen = stage->mGUIScreen.SetPackage(PackageIdentifier<cFeGameShowSpinTheWheel>("SpinTheWheel.fng"));
    if (mpScreen != nullptr && mpScreen->GetPackage() != nullptr) {
        mpScreen->m_Player.mPlayer.SetPlayer(static_cast<u32>(stage->mSpinningPlayerIdx));
        mpScreen->m_Callback = MakeCallback(&SetupPassThePadScreen, stage);
    } else {
        // No package means no callback, so the next step is taken by hand.
        SetupPassThePadScreen(stage);
    }
    for (s32 i = 0; i < stage->mNumUsedPlayingPieces; ++i) {
        stage->mPlayingPieces[i].mbFaceBackwards = false;
    }
}

void SpinningWheelState::SetupPassThePadScreen(GameShowGame* stage) {
    SpinningWheelState& state = stage->mSpinningWheelState;
    // Only a shared pad has to be handed over; with a controller for each player the prompt is
    // skipped and the turn goes straight on.
    if (!stage->mOptions.mbEachPlayerHasOwnController) {
        auto* pad = stage->mPassPadScreen.SetPackage(PackageIdentifier<cFePlayerUsePad>("PlayerUsePad.fng"), 0xFF, false);
        if (pad != nullptr && pad->GetPackage() != nullptr) {
            pad->m_Callback = MakeCallback(&PassThePadScreenComplete, stage);
            pad->SetPlayer(stage->mSpinningPlayerIdx, state.mSpinningPlayerControllerIndex);
            return;
        }
        // Empties the slot after a failed load, then falls through to the completion so that the
        // turn still proceeds.
        stage->mPassPadScreen.Clear();
    }
    PassThePadScreenComplete(stage);
}

void SpinningWheelState::PassThePadScreenComplete(GameShowGame* stage) {
    SpinningWheelState& state = stage->mSpinningWheelState;
    state.mSubState = eSS_Idle;
    // A seat without a controller of this console cannot grab: its wheel is spun for it.
    if (!state.HasController()) {
        // The wheel has to be started before the sub-state changes: UpdateSpinning takes a wheel
        // at rest for a finished spin.
        stage->mWhirligo.StartSpinning(GameShowWhirligo::eSD_Right);
        state.mSubState = eSS_Spinning;
    }
}

void SpinningWheelState::SnapStairsOpen(GameShowGame* stage) { stage->PlayStairsAnimation(GameShowGame::eSA_SnapStairsOpen); }

void SpinningWheelState::UpdateIdle(GameShowGame* stage) {
    // Clears all pointers on every update, then turns on just the spinning player's, so nobody
    // else's cursor shows during the turn.
    HideEveryPointer();
    const s32 controller = mSpinningPlayerControllerIndex;
    if (!IsController(controller)) {
        return;
    }
    Wii::Pointer::Data& pointer = Wii::gPointer.mData[controller];
    pointer.active = true;
    pointer.brisaEffectActive = true;
    if (Wii::gPointer.IsPointerOnScreen(controller, 1)) {
        const CameraManager* cameras = CameraManager::GetInstance();
        const cVector origin = cameras != nullptr ? cameras->GetCameraPosition() : cVector(0.0f, 0.0f, 0.0f, 0.0f);
        cVector direction;
        Wii::gPointer.GetCursorForwardVector(controller, direction);
        const f32 length = std::sqrt(direction.Dot(direction));
        // A zero vector is left as it is; its dot product with the face's axis is 0, so the wheel
        // position comes back as angle 0 and radius 0.
        if (length != 0.0f) {
            direction = direction * (1.0f / length);
        }
        // Kept in members because the angle is needed after the grab, to pin the cursor. The
        // radius only picks the cursor's shape; the pinned cursor uses kPinnedRadius instead.
        stage->GetPointerPositionOnWheel(origin, direction, mWheelGrabAngle, mWheelGrabRadius);
        Wii::gPointer.SetMode(mWheelGrabRadius <= kGrabRadius ? WII_POINTER_HAND : WII_POINTER_FINGER);
    }
    if (Button(controller, kGrabMapping).Pressed()) {
        mSubState = eSS_GrabbedWheel;
        InputManager::DoRumble(controller, 0.1f, 0.5f, false);
    }
    // Frees the cursor again after a grab that ended without a spin, since UpdateGrabbedWiiPointer
    // had pinned it.
    pointer.bOverridePosition = false;
}

void SpinningWheelState::UpdateGrabbedWiiPointer(GameShowGame* stage) const {
    cVector rim;
    // Rebuilt on each update from the stored angle and the wheel's current matrix, always at the
    // pinned radius, wherever on the face the player was pointing.
    stage->ConvertPositionOnWheelToWorldPos(mWheelGrabAngle, kPinnedRadius, rim, 0.0f);
    cVector screen(0.0f, 0.0f, 0.0f, 0.0f);
    if (CameraManager* cameras = CameraManager::GetInstance()) {
        cameras->CalculateScreenCoordinates(rim, screen, false);
    }
    const s32 region = RenderRegionManager::active_RenderRegion;
    f32 width = 0.0f;
    f32 height = 0.0f;
    // An unusable region leaves both sizes at 0, which puts the cursor at 0, 0 instead of reading
    // past the list.
    if (region >= 0 && static_cast<u32>(region) < RenderRegionManager::kMaxRegions) {
        width = static_cast<f32>(RenderRegionManager::RenderRegionList[region].Width);
        height = static_cast<f32>(RenderRegionManager::RenderRegionList[region].Height);
    }
    Wii::Pointer::Data& pointer = Wii::gPointer.mData[mSpinningPlayerControllerIndex];
    // Maps screen coordinates from 1 to -1 onto pixels from 0 to the full size, so both axes are
    // flipped. In a 640 by 480 region, x = 0.5 gives 640 * 0.5 / 2 = 160 and y = -0.5 gives 480 *
    // 1.5 / 2 = 360.
    pointer.overridePosition = cVector(width * (1.0f - screen.x) / 2.0f, height * (1.0f - screen.y) / 2.0f, 100.0f, 0.0f);
    pointer.bOverridePosition = true;
    Wii::gPointer.SetMode(WII_POINTER_GRAB);
}

void SpinningWheelState::UpdateGrabbedWheel(GameShowGame* stage) {
    if (!IsController(mSpinningPlayerControllerIndex)) {
        return;
    }
    UpdateGrabbedWiiPointer(stage);
    GameShowWhirligo& wheel = stage->mWhirligo;
    const f32 magnitude = Wii::gMotion.GetRemoteMagnitude(static_cast<u32>(mSpinningPlayerControllerIndex), kMotionSamples);
    // A magnitude equal to the offset gives no moment, and values on either side of it push the
    // wheel in opposite directions.
    wheel.ApplyMoment(MAGNITUDE_SCALE * (magnitude - MAGNITUDE_OFFSET));
    if (mpScreen != nullptr) {
        // The absolute speed is compared, so the release hint appears for a swing in either
        // direction.
        mpScreen->SetHelpText(std::fabs(wheel.mFreeWheelingSpeed) >= GameShowWhirligo::SPIN_TRIGGER_SPEED
                                  ? cFeGameShowSpinTheWheel::eHelpText_Release
                                  : cFeGameShowSpinTheWheel::eHelpText_Grabbed);
    }
    if (Button(mSpinningPlayerControllerIndex, kGrabMapping).State()) {
        return;
    }
    // Reached once the button is let go. If the wheel refuses the spin, the player goes back to
    // Idle and can grab again; the prompt stays up for that, with its idle help text.
    if (!wheel.TryToTriggerSpinWithCurrentFreeWheelingSpeed()) {
        if (mpScreen != nullptr) {
            mpScreen->SetHelpText(cFeGameShowSpinTheWheel::eHelpText_Idle);
        }
        mSubState = eSS_Idle;
        return;
    }
    // The flag makes sure the outro message is sent only once to this screen.
    if (mpScreen != nullptr && !mpScreen->mPlayedOutro) {
        mpScreen->SendMessageTo(FEMSG_Outro, FETargetCode(FETARGET_Package));
        mpScreen->mPlayedOutro = true;
    }
    Wii::gPointer.SetMode(WII_POINTER_FINGER);
    HideEveryPointer();
    mSubState = eSS_Spinning;
}

void SpinningWheelState::UpdateSpinning(GameShowGame* stage) {
    if (IsController(mSpinningPlayerControllerIndex)) {
        Wii::gPointer.mData[mSpinningPlayerControllerIndex].bOverridePosition = false;
    }
    // Waits out both the timed spin and any free turning. The spin is counted below only when the
    // wheel has come to rest, and once, because the sub-state then changes.
    if (IsWheelBusy(stage->mWhirligo)) {
        return;
    }
    if (GameShowStats* stats = gStatsManager.GetGameShowStats(stage->mSpinningPlayerIdx)) {
        ++stats->mWheelSpinCount;
    }
    stage->mCrowd.SetState(Crowd::eS_PlayingCheer, Crowd::eS_Quiet, false);
    stage->SwitchToEndOfCameraAnimation("game_show_krp_closeup_02_cam");
    // An animation already under way is not cut off; the next sub-state simply waits for whichever
    // one is playing.
    if (!IsMascotPlaying()) {
        PlayWheelReaction();
    }
    mSubState = eSS_KRPReaction;
}

void SpinningWheelState::UpdateKRPReaction(GameShowGame* stage) {
    if (IsMascotPlaying()) {
        return;
    }
    stage->SwitchToEndOfCameraAnimation("game_show_wheel_intro_cam");
    // Nudging needs a controller for each player and at least one round played. Otherwise the
    // result is held for kResultSeconds and the round is chosen without nudges.
    if (stage->mOptions.mbEachPlayerHasOwnController && stage->mNumRoundsPlayed > 0) {
        stage->SwitchState(&stage->mNudgingWheelState);
        return;
    }
    mTimer.CountDownSeconds(kResultSeconds);
    mSubState = eSS_Result;
}

void SpinningWheelState::UpdateResult(GameShowGame* stage) {
    mTimer.Update();
    if (mTimer.m_State == GameTimer::STATE_STOPPED) {
        stage->SwitchState(&stage->mWaitingForMiniGameToBeChosenState);
    }
}

void SpinningWheelState::Exit(GameShowGame* stage) {
    // The pointer refers to the package in the slot being cleared, so it is dropped along with it.
    if (mpScreen != nullptr) {
        stage->mGUIScreen.Clear();
        mpScreen = nullptr;
    }
    HideEveryPointer();
    Wii::gPointer.SetMode(WII_POINTER_FINGER);
}

// [SECTION] Nudging

void NudgingWheelState::Enter(GameShowGame* stage) {
    // Refreshes the standing first, because the nudges below are dealt from it.
    stage->UpdateGameShowResults();
    std::fill(std::begin(mNumPlayerNudges), std::end(mNumPlayerNudges), 0);
    const GameShowResults& standing = stage->mGameShowResults;
    // The leaders get one nudge, and each further distinct place gets one more, with tied players
    // sharing a count. Places 1, 1, 3, 4 give 1, 1, 2, 3 nudges: the count follows changes of
    // place, not the gap between them.
    s32 nudges = 1;
    for (s32 rank = 0; rank < standing.GetNumPlayers(); ++rank) {
        const GameShowResults::PlayerResult& entry = standing.GetResult(rank);
        if (rank > 0 && entry.mPlayerPosition != standing.GetResult(rank - 1).mPlayerPosition) {
            ++nudges;
        }
        if (entry.mPlayerIdx >= 0 && entry.mPlayerIdx < kMaxPlayers) {
            mNumPlayerNudges[entry.mPlayerIdx] = nudges;
        }
    }
    for (s32 i = 0; i < stage->GetNumPlayers(); ++i) {
        if (stage->mPlayers[i].GetBoardNodeType() == eBNT_ExtraNudges) {
            // The upper bound is exclusive, so this adds one to three nudges on top of those
            // earned by rank.
            mNumPlayerNudges[i] += Rand(1, 4);
        }
    }
    ShowScreen(stage);
    // Holds back the countdown and the nudges until the screen reports that its intro has
    // finished.
    mWaitingOnGui = true;
}

void NudgingWheelState::ShowScreen(GameShowGame* stage) {
    auto* screen = stage->mGUIScreen.SetPackage(PackageIdentifier<cFeGameShowNudge>("NudgeMain.fng"));
    // Without its screen nobody sees their nudges nor the clock, and no answer would ever come: the
    // round is chosen at once.
    if (screen == nullptr || screen->GetPackage() == nullptr) {
        stage->mGUIScreen.Clear();
        stage->SwitchState(&stage->mWaitingForMiniGameToBeChosenState);
        return;
    }
    const s32 players = stage->GetNumPlayers();
    // Goes over every panel, not just the seated players', so that the unused ones are played out.
    for (s32 i = 0; i < static_cast<s32>(cFeGameShowNudge::kPlayers); ++i) {
        cFeGameShowPlayerPanel& panel = screen->m_Player[i];
        if (i >= players) {
            panel.PlayOutro();
            continue;
        }
        panel.SetPlayer(static_cast<u32>(i));
        panel.PlayIntro();
        panel.SetNumberOfNudges(mNumPlayerNudges[i]);
        const s32 sectors = stage->mPlayers[i].mNumBoardSectorsWon;
        if (sectors > 0) {
            panel.ShowLives();
            panel.SetLives(sectors);
        } else {
            panel.HideLives();
        }
    }
    if (cFeClock* clock = screen->GetClock()) {
        clock->m_TotalTime = static_cast<s32>(kNudgeSeconds);
        clock->Show();
        // Shows the full time during the intro; the timer itself starts only in NudgeScreenResult.
        clock->SetTimeRemaining(kNudgeSeconds);
    }
    // Gives Update a starting stamp, so its first step measures only the time since the screen
    // opened.
    screen->m_lastTime = GameClock();
    screen->m_Callback = MakeCallback(&NudgeScreenResult, stage);
}

void NudgingWheelState::Update(GameShowGame* stage) {
    mTimer.Update();
    auto* screen = static_cast<cFeGameShowNudge*>(stage->mGUIScreen.m_Package);
    // Runs before the wait test so that the clock keeps animating through the intro and outro. The
    // tick difference is divided into seconds for it.
    if (screen != nullptr) {
        const cTime now = GameClock();
        if (cFeClock* clock = screen->GetClock()) {
            clock->Update(static_cast<f32>(now.mTicks - screen->m_lastTime.mTicks) / static_cast<f32>(cTime::kTicksPerSecond));
        }
        screen->m_lastTime = now;
    }
    if (mWaitingOnGui) {
        return;
    }
    if (screen != nullptr) {
        if (cFeClock* clock = screen->GetClock(); clock != nullptr && clock->m_State == cFeClock::eCOUNTING_DOWN) {
            // While counting down, the display is set from the state's own timer, which decides
            // when time is up. The timer holds milliseconds, so 4500 shows as 4.5.
            clock->SetTimeRemaining(static_cast<f32>(mTimer.m_Time) / 1000.0f);
        }
    }
    // Comes before the time-out test: a wheel still turning from a nudge is left to stop before
    // the screen goes, and no new nudge is taken meanwhile. The timer runs on during this.
    if (IsWheelBusy(stage->mWhirligo)) {
        return;
    }
    if (mTimer.m_State == GameTimer::STATE_STOPPED) {
        RemoveScreen(stage);
        return;
    }
    TakeNudge(stage);
    // Counted after TakeNudge, so spending the last nudge dismisses the screen in the same update
    // instead of waiting for the clock.
    bool nudgesLeft = false;
    for (s32 i = 0; i < stage->GetNumPlayers(); ++i) {
        nudgesLeft = nudgesLeft || mNumPlayerNudges[i] > 0;
    }
    if (!nudgesLeft) {
        RemoveScreen(stage);
    }
}

// Grants at most one nudge per update. Seats that pressed are packed into two parallel arrays, so
// the drawn index picks both the player and the direction.
void NudgingWheelState::TakeNudge(GameShowGame* stage) {
    s32 askers[kMaxPlayers] = {};
    eNudgeDirection directions[kMaxPlayers] = {};
    s32 count = 0;
    for (s32 i = 0; i < stage->GetNumPlayers(); ++i) {
        const s32 controller = stage->mPlayers[i].GetControllerIndex();
        if (mNumPlayerNudges[i] <= 0 || !IsController(controller)) {
            continue;
        }
        // Left is tested first, so it wins when a player presses both.
        if (Button(controller, kNudgeLeftMapping).Pressed()) {
            directions[count] = eND_Left;
            askers[count++] = i;
        } else if (Button(controller, kNudgeRightMapping).Pressed()) {
            directions[count] = eND_Right;
            askers[count++] = i;
        }
    }
    if (count == 0) {
        return;
    }
    // Only a contested press uses up a random draw. If seats 1 and 3 press together, askers holds
    // 1, 3 and a draw of 1 picks seat 3; seat 1 keeps its nudge.
    const s32 chosen = count == 1 ? 0 : Rand(0, count);
    const s32 player = askers[chosen];
    stage->mWhirligo.ApplyNudge(directions[chosen]);
    --mNumPlayerNudges[player];
    if (!IsMascotPlaying()) {
        PlayWheelReaction();
    }
    if (auto* screen = static_cast<cFeGameShowNudge*>(stage->mGUIScreen.m_Package)) {
        screen->m_Player[player].StartNudging();
        screen->m_Player[player].SetNumberOfNudges(mNumPlayerNudges[player]);
    }
}

// Only asks the screen to close; the change of state comes later, when the screen answers
// Finished. Waiting is turned back on so that Update does not send the message again or take more
// nudges in between.
void NudgingWheelState::RemoveScreen(GameShowGame* stage) {
    if (auto* screen = static_cast<cFeGameShowNudge*>(stage->mGUIScreen.m_Package)) {
        screen->SendMessageTo(FEMSG_Continue, FETargetCode(FETARGET_Package));
    }
    stage->mNudgingWheelState.mWaitingOnGui = true;
}

void NudgingWheelState::NudgeScreenResult(GameShowGame* stage, GameShowNudgeChoice choice) {
    NudgingWheelState& state = stage->mNudgingWheelState;
    if (choice == GameShowNudgeChoice_FinishedIntro) {
        // Starting the timer here gives the players the whole of kNudgeSeconds, with none of it
        // lost to the intro.
        state.mTimer.CountDownSeconds(kNudgeSeconds);
        state.mWaitingOnGui = false;
    } else if (choice == GameShowNudgeChoice_Finished) {
        stage->SwitchState(&stage->mWaitingForMiniGameToBeChosenState);
    }
}

void NudgingWheelState::Exit(GameShowGame* stage) { stage->mGUIScreen.Clear(); }
