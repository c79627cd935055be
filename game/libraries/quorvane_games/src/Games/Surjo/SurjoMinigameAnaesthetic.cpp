/*
 * Plays a needle-balancing game as a chain of states: optional instructions, a wait for camera and
 * clock, play, and the end. Each play update steps the Dial, applies the tilt, sorts the rotation
 * into red, yellow or green, and from that drives the damage count, the score and the board's
 * glows. The needle's rest pose sits in static members of Dial, so all instances share it.
 * PlayEnter has to run before the first play update, since it registers the needle and clears the
 * counters. The outcome waits in m_Result until the end state hands it to the callback.
 */
#include "Games/Surjo/SurjoMinigameAnaesthetic.h"

#include <algorithm>
#include <cmath>

#include "Common/PlatformTrace.h"
#include "Frontend/quorvane_screen_implementation/Surjo/HUD/SurjoHUD.h"
#include "Games/Surjo/SurjoBoard.h"
#include "Games/Surjo/SurjoCommon.h"
#include "Games/Surjo/SurjoInput.h"
#include "Games/Surjo/SurjoMinigameTools.h"
#include "hybrid_system/Hybrid.h"

namespace {

using Tools = SurjoMinigameTools;
constexpr f32 kQuarterPi = 0.785398163f;
constexpr f32 kEighthPi = 0.392699082f;
constexpr f32 kHalfPi = 1.57079633f;
constexpr f32 kGameSeconds = 20.0f;
// Below this many further pushes the loop is run as it stands, so its rounding is kept exactly.
constexpr f32 kStepwisePushes = 64.0f;

}  // namespace

// [SECTION] Dial

void SurjoMinigameAnaesthetic::Dial::Register() {
    m_HybridRef.Register("Anaesthetic_Needle");
    const Hybrid* needle = m_HybridRef.GetpHybrid();
    if (needle == nullptr) {
        PlatformTrace("SurjoMinigameAnaesthetic - WARNING no entity \"Anaesthetic_Needle\": the needle is not drawn\n");
    } else if (!m_StoredOriginalValues) {
        // The rest pose is taken once for all Dials, because SetRotation later overwrites the
        // entity's matrix; reading it again would take a turned needle for the upright one.
        m_OriginalPosition = cVector(needle->mPosition.wa.x, needle->mPosition.wa.y, needle->mPosition.wa.z, 1.0f);
        m_OriginalRotation = needle->mPosition;
        // With the translation stripped, SetRotation can turn the needle about its own origin and
        // put the position back afterwards.
        m_OriginalRotation.wa = cVector(0.0f, 0.0f, 0.0f, 1.0f);
        m_StoredOriginalValues = true;
    }
    m_Velocity = 0.0f;
    m_Rotation = 0.0f;
}

// From rest, a push of 0.004 is added three times and gives 0.012. A push of -0.0001 leaves about
// 99 more to go, so about 97 of them go in as one step and the loop adds the rest.
void SurjoMinigameAnaesthetic::Dial::AddVelocity(f32 v) {
    m_Velocity += v;
    // The epsilon test also keeps a zero push out of the division and out of a loop that could not
    // end.
    if (std::fabs(v) > kEpsilon && std::fabs(m_Velocity) < kMinimumPush) {
        // The pushes still needed to reach 0.01 in v's direction; all but the last few are added at once.
        const f32 target = v > 0.0f ? kMinimumPush : -kMinimumPush;
        const f32 pushes = std::floor((target - m_Velocity) / v);
        if (pushes > kStepwisePushes) {
            // Stopping two pushes short leaves the crossing of 0.01 to the loop below, whatever
            // the rounding of the division.
            m_Velocity += (pushes - 2.0f) * v;
        }
        while (std::fabs(m_Velocity) < kMinimumPush) {
            m_Velocity += v;
        }
    }
    m_Velocity = std::clamp(m_Velocity, -MAX_VELOCITY, MAX_VELOCITY);
}

bool SurjoMinigameAnaesthetic::Dial::IsInRedZone() const { return m_Rotation < -kQuarterPi || m_Rotation > kQuarterPi; }

// This limit is half the red one, so a needle in the red zone counts as yellow too; callers have
// to test red first.
bool SurjoMinigameAnaesthetic::Dial::IsInYellowZone() const { return m_Rotation < -kEighthPi || m_Rotation > kEighthPi; }

void SurjoMinigameAnaesthetic::Dial::SetRotation(f32 r) {
    Hybrid* needle = m_HybridRef.GetpHybrid();
    if (needle == nullptr) {
        return;
    }
    cMatrix spin;
    spin.BuildRotateZ(r);
    cMatrix placed = spin * m_OriginalRotation;
    placed.wa = m_OriginalPosition;
    placed.wa.w = 1.0f;
    needle->mPosition = placed;
}

// Past 90 degrees the needle turns back with three quarters of its speed: 0.04 outward becomes
// 0.03 inward. The rotation is clamped as well, or the next update could find it still outside and
// reverse it again.
void SurjoMinigameAnaesthetic::Dial::CheckForNeedleBounce() {
    if (m_Rotation > kHalfPi) {
        m_Rotation = kHalfPi;
    } else if (m_Rotation < -kHalfPi) {
        m_Rotation = -kHalfPi;
    } else {
        return;
    }
    m_Velocity = -0.75f * m_Velocity;
    Tools::Play("needle_boing");
}

// Past 45 degrees the pull is away from the middle. AddVelocity lifts even this tiny push to the
// minimum speed, so a slow needle in the red is driven outward at 0.01 an update or more.
void SurjoMinigameAnaesthetic::Dial::ApplyGravity() {
    if (m_Rotation < -kQuarterPi) {
        AddVelocity(-0.0001f);
    } else if (m_Rotation > kQuarterPi) {
        AddVelocity(0.0001f);
    }
}

// The clamp comes before the drawing, so the drawn needle stays within 90 degrees, although the
// last line may carry m_Rotation up to 0.05 beyond until the next update.
void SurjoMinigameAnaesthetic::Dial::Update() {
    ApplyGravity();
    CheckForNeedleBounce();
    SetRotation(m_Rotation);
    m_Rotation += m_Velocity;
}

// [SECTION] Lifecycle

void SurjoMinigameAnaesthetic::Reset() {
    SurjoMinigame::Reset();
    m_InstructionsPrimary = "$SurjoAnaestheticInstructions";
    m_InstructionsSecondary = GUISTRINGID_EMPTY;
}

void SurjoMinigameAnaesthetic::Begin(const cTime& now, const Callback1<MinigameResult>& callback) {
    SurjoMinigame::Begin(now, callback);
    m_StateMachine.Reset(this);
    m_Steam.Register("Pipe_Steam");
    m_Reported = false;
    m_StateMachine.ChangeState(m_ShowInstructions ? &m_Instructions : &m_StartGameState);
}

void SurjoMinigameAnaesthetic::Update(const cTime& now) {
    SurjoMinigame::Update(now);
    if (m_HUD != nullptr) {
        m_HUD->UpdateClock(Seconds(m_LastTime, m_CurrentTime));
    }
    m_StateMachine.Update();
}

void SurjoMinigameAnaesthetic::End() {
    StopRedZoneEffects();
    m_Steam.UnRegister();
}

void SurjoMinigameAnaesthetic::StopRedZoneEffects() {
    if (SurjoCommon::EffectIsOn(m_Steam.GetpHybrid())) {
        SurjoCommon::SetEffectOn(m_Steam.GetpHybrid(), false);
    }
    Tools::Stop("steam_release");
}

// [SECTION] Play

void SurjoMinigameAnaesthetic::HandleInput() {
    const SurjoInput* input = GetInput(0);
    // PlayUpdate calls this after the Dial's step, so a tilt moves the needle from the next update
    // on. Without an input the push is zero.
    m_Dial.AddVelocity(-0.01f * (input != nullptr ? input->m_Direction.x : 0.0f));
}

// Leaving the red stops the effects but keeps m_RedUpdates, so damage does not heal during a
// round. The hundredth red update brings m_Damage to 1.0, which PlayUpdate treats as failure.
void SurjoMinigameAnaesthetic::UpdateDamage(bool inRed) {
    if (!inRed) {
        StopRedZoneEffects();
        return;
    }
    Tools::Rumble(GetInput(0), 0.1f, 0.45f);
    if (m_Board != nullptr) {
        m_Board->FlashNose(0.25f);
    }
    if (!SurjoCommon::EffectIsOn(m_Steam.GetpHybrid())) {
        SurjoCommon::SetEffectOn(m_Steam.GetpHybrid(), true);
    }
    Tools::PlayOnce("steam_release");
    ++m_RedUpdates;
    m_Damage = 0.01f * static_cast<f32>(m_RedUpdates);
}

void SurjoMinigameAnaesthetic::PopScore(s32 points) {
    cVector screen;
    SurjoHUD::Convert3DPosTo2DPos(Dial::m_OriginalPosition, screen);
    AwardPoints(points, screen);
}

// Shows the whole points and drops the fraction: 7.9 is awarded as 7.
void SurjoMinigameAnaesthetic::PopRemainder() {
    const s32 s = static_cast<s32>(m_Score);
    if (s > 0) {
        PopScore(s);
    }
    m_Score = 0.0f;
}

// [SECTION] States

void SurjoMinigameAnaesthetic::InstructionsEnter() {
    ShowInstructions(MakeCallback(&SurjoMinigameAnaesthetic::InstructionsContinue, this));
}

void SurjoMinigameAnaesthetic::StartEnter() {
    if (m_HUD != nullptr) {
        m_HUD->ShowClock(kGameSeconds);
        m_HUD->ShowPenaltyBar(1.0f, Callback0<>());
        if (m_ShowEmergency) {
            m_HUD->ShowEmergency();
        }
    }
    Tools::ChangeCamera(m_Camera, "AnaestheticCamera", 2.0f);
}

void SurjoMinigameAnaesthetic::StartUpdate() {
    if (Tools::CameraSettled(m_Camera) && (m_HUD == nullptr || (m_HUD->ClockIsReady() && !m_HUD->HUDOverlayIsActive()))) {
        m_StateMachine.SetNextState(&m_GamePlayState);
    }
}

void SurjoMinigameAnaesthetic::PlayEnter() {
    m_Dial.Register();
    m_TimeLeft.CountDownSeconds(kGameSeconds);
    m_Damage = 0.0f;
    m_RedUpdates = 0;
    m_Score = 0.0f;
    m_ScoreTimer.Reset();
    m_InGreenZone = m_InRedZone = false;
    if (m_HUD != nullptr) {
        m_HUD->ShowGesture(HintGestureArgsWiimote{HINTWIIMOTEANIMATION_PIVOT, "$SurjoAnaestheticGestureText"});
        m_HUD->SetDefaultGesturePosition();
    }
}

void SurjoMinigameAnaesthetic::PlayUpdate() {
    const f32 dt = Seconds(m_LastTime, m_CurrentTime);
    m_Dial.Update();
    m_TimeLeft.Update();
    HandleInput();
    const bool red = m_Dial.IsInRedZone();
    const bool yellow = m_Dial.IsInYellowZone();
    UpdateDamage(red);
    if (red) {
        if (!m_InRedZone) {
            Tools::Play("red_sector");
        }
    } else {
        if (!yellow && !m_InGreenZone) {
            Tools::Play("green_sector");
        }
        // Green earns a ten about every 0.67 s, yellow every 1.25 s.
        m_Score += (yellow ? 8.0f : 15.0f) * dt;
        // Restarted on each update outside the red, so it can run out only after 0.25 s spent
        // inside it; the points below ten are then shown.
        m_ScoreTimer.CountDownSeconds(0.25f);
    }
    if (m_Board != nullptr) {
        if (red) {
            m_Board->TurnOnRedZoneGlow();
        } else if (yellow) {
            m_Board->TurnOffAnaestheticGlows();
        } else {
            m_Board->TurnOnGreenZoneGlow();
        }
    }
    m_InRedZone = red;
    m_InGreenZone = !yellow;
    if (m_Score >= 10.0f) {
        PopScore(10);
        // Only the ten shown is taken off, so any excess counts towards the next one.
        m_Score -= 10.0f;
        m_ScoreTimer.CountDownSeconds(0.25f);
    }
    m_ScoreTimer.Update();
    if (m_ScoreTimer.TimedOut()) {
        PopRemainder();
        m_ScoreTimer.Reset();
    }
    if (m_HUD != nullptr) {
        m_HUD->SetPenaltyBar(m_Damage);
        // The timer counts milliseconds, while the clock is given seconds.
        m_HUD->SetClock(static_cast<f32>(m_TimeLeft.m_Time) / 1000.0f);
    }
    // Time is tested before damage, so a round that runs out on the very update that fills the bar
    // is still won.
    if (m_TimeLeft.TimedOut()) {
        AwardPoints(50, m_HUD != nullptr ? m_HUD->GetClockPosition() : cVector(0.0f, 0.0f, 0.0f, 0.0f));
        m_Result = MINIGAME_SUCCEEDED;
        m_StateMachine.SetNextState(&m_EndGameState);
    } else if (m_Damage >= 1.0f) {
        m_Result = MINIGAME_FAILED;
        m_StateMachine.SetNextState(&m_EndGameState);
    }
}

void SurjoMinigameAnaesthetic::PlayExit() {
    // Points below ten would otherwise be lost, since the end state does not award them.
    PopRemainder();
    if (m_HUD != nullptr) {
        m_HUD->HideClock();
        m_HUD->HidePenaltyBar(Callback0<>());
        m_HUD->HideGesture();
    }
}

void SurjoMinigameAnaesthetic::EndEnter() {
    if (m_HUD != nullptr) {
        m_HUD->HideClock();
        m_HUD->HidePenaltyBar(Callback0<>());
    }
    StopRedZoneEffects();
}

void SurjoMinigameAnaesthetic::EndUpdate() {
    // The state stays current until the game ends the minigame; the result goes out once.
    if (!m_Reported && (m_HUD == nullptr || m_HUD->ClockIsHidden()) && !ScoringInProgress()) {
        m_Reported = true;
        m_Callback(m_Result);
    }
}
