/*
 * Runs a timed matching game on a monitor: a trace sweeps from left to right, bends into up, down
 * or flutter pulses, and the player answers with A, B or a shake. The state machine goes from
 * optional instructions to start, play, a short fail state if lost, and end, with StateCompleted
 * choosing each successor. During play each frame moves the trail, then advances the pulse, then
 * judges the input, and that order matters because the pulse step raises the miss flag that the
 * input step charges. Pulse times, sweep position and difficulty are all derived from PlayTime(),
 * so they stay in step.
 */
#include "Games/Surjo/SurjoMinigamePulse.h"

#include <algorithm>
#include <cmath>

#include "Frontend/quorvane_screen_implementation/Surjo/HUD/SurjoHUD.h"
#include "Games/Surjo/SurjoBoard.h"
#include "Games/Surjo/SurjoCommon.h"
#include "Games/Surjo/SurjoInput.h"
#include "Games/Surjo/SurjoMinigameTools.h"
#include "hybrid_system/Hybrid.h"
#include "presentation/camera_system/CameraManager.h"

namespace {

using Tools = SurjoMinigameTools;
constexpr f32 kHalfPi = 1.57079633f;
constexpr f32 kPi = 3.14159265f;

// A zero vector comes back as zero instead of dividing by its length, so a collapsed matrix axis
// adds no offset in MonitorPoint.
cVector Unit(const cVector& v) {
    const f32 length = v.Length();
    return length > 0.0f ? v * (1.0f / length) : cVector(0.0f, 0.0f, 0.0f, 0.0f);
}

}  // namespace

// [SECTION] Pulse

void SurjoMinigamePulse::Pulse::Set(f32 start, f32 attack, f32 sustain, f32 release) {
    // The start is a time on the play clock, not a delay; the three lengths are in seconds and
    // follow one another from there.
    m_Valid = true;
    m_StartTime = start;
    m_AttackLength = attack;
    m_SustainLength = sustain;
    m_ReleaseLength = release;
}

f32 SurjoMinigamePulse::Pulse::GetPulsePosition(f32 t) const {
    if (t <= m_StartTime) {
        return 0.0f;
    }
    // The second test catches a pulse of no length, which would otherwise divide by zero below.
    if (t > m_StartTime + Length() || !(Length() > 0.0f)) {
        return 1.0f;
    }
    return (t - m_StartTime) / Length();
}

// Each upper bound belongs to the earlier phase: the exact start is already attack, and the moment
// the attack length is reached still is. An empty phase is therefore passed over as soon as time
// moves on.
SurjoMinigamePulse::PulsePhase SurjoMinigamePulse::Pulse::GetPhase(f32 t) const {
    const f32 d = t - m_StartTime;
    if (d < 0.0f) {
        return PHASE_WAIT;
    }
    if (d <= m_AttackLength) {
        return PHASE_ATTACK;
    }
    if (d <= m_AttackLength + m_SustainLength) {
        return PHASE_SUSTAIN;
    }
    if (d <= Length()) {
        return PHASE_RELEASE;
    }
    return PHASE_TAIL;
}

// Gives the share of the current phase that has passed, from 0 to 1. With an attack of 0.3, a time
// 0.15 after the start gives 0.5. Waiting and tail have no length to measure against and give 0; a
// phase of zero length counts as complete.
f32 SurjoMinigamePulse::Pulse::GetPhasePosition(f32 t) const {
    const f32 d = t - m_StartTime;
    const auto share = [](f32 into, f32 length) { return length > 0.0f ? into / length : 1.0f; };
    switch (GetPhase(t)) {
        case PHASE_ATTACK:
            return share(d, m_AttackLength);
        case PHASE_SUSTAIN:
            return share(d - m_AttackLength, m_SustainLength);
        case PHASE_RELEASE:
            return share(d - m_AttackLength - m_SustainLength, m_ReleaseLength);
        default:
            return 0.0f;
    }
}

// [SECTION] Lifecycle

void SurjoMinigamePulse::Reset() {
    SurjoMinigame::Reset();
    m_bInitialised = false;
    m_InstructionsPrimary = "$SurjoPulseInstructions";
    m_InstructionsSecondary = GUISTRINGID_EMPTY;
    m_StateMachine.Reset(this);
}

void SurjoMinigamePulse::Begin(const cTime& now, const Callback1<MinigameResult>& callback) {
    SurjoMinigame::Begin(now, callback);
    // Guards the registrations, so a second Begin without an End between keeps the existing ones
    // and the monitor matrix already read.
    if (!m_bInitialised) {
        m_MonitorRegion.Register("Pulse_Screen");
        m_MonitorTrail.Register("Pulse_Trail");
        m_MonitorPosition = Tools::SceneMatrix("SurjoMinigamePulse", "Pulse_Screen");
        m_bInitialised = true;
    }
    m_MinDelay = 0.25f;
    m_MaxDelay = 0.75f;
    // Start and end values are the two ends of a linear blend over m_GameDuration: pulses get
    // shorter, and so harder to answer, as the play goes on.
    m_PulseLengthStart = 1.0f;
    m_PulseLengthEnd = 0.6f;
    m_FlutterChance = 0.2f;
    m_FlutterLengthStart = 2.0f;
    m_FlutterLengthEnd = 1.4f;
    m_FlutterValue = 10.0f;
    m_GameDuration = 20.0f;
    m_SweepRate = 0.75f;
    m_Pulse.Reset();
    // With nothing pending, the first UpdatePulse finds no valid pulse and makes one without
    // counting a miss.
    m_PulsePending = m_PulseMissed = m_IgnorePress = m_GestureVisible = false;
    m_Damage = 0.0f;
    m_StateMachine.ChangeState(m_ShowInstructions ? &m_Instructions : &m_Start);
}

void SurjoMinigamePulse::Update(const cTime& now) {
    SurjoMinigame::Update(now);
    if (m_HUD != nullptr) {
        m_HUD->UpdateClock(Seconds(m_LastTime, m_CurrentTime));
    }
    m_StateMachine.Update();
}

void SurjoMinigamePulse::End() {
    // The loop is otherwise stopped when a flutter reaches its tail. Play can end in the middle of
    // one, after which UpdatePulse no longer runs, so the sound is stopped here, whether or not
    // the regions were registered.
    StopFlutterSound();
    if (m_bInitialised) {
        m_MonitorRegion.UnRegister();
        m_MonitorTrail.UnRegister();
        m_bInitialised = false;
    }
}

void SurjoMinigamePulse::StateCompleted(PulseStateResult result) {
    switch (result) {
        case PULSE_INSTRUCTIONS_DONE:
            m_StateMachine.ChangeState(&m_Start);
            break;
        case PULSE_START_DONE:
            m_StateMachine.ChangeState(&m_Play);
            break;
        case PULSE_PLAY_DONE:
            // Only a lost game passes through the fail state; a success goes straight to the end,
            // so EndEnter cannot rely on anything FailEnter has done.
            m_StateMachine.ChangeState(m_Result == MINIGAME_SUCCEEDED ? &m_End : &m_Fail);
            break;
        case PULSE_FAIL_DONE:
            m_StateMachine.ChangeState(&m_End);
            break;
        case PULSE_END_DONE:
            // The state is dropped before the callback, so whoever receives the result finds this
            // game no longer running a state. m_Result must have been set by PlayUpdate before
            // this point.
            m_StateMachine.ChangeState(nullptr);
            m_Callback(m_Result);
            break;
    }
}

// [SECTION] Monitor and trace

cVector SurjoMinigamePulse::MonitorPoint(f32 x, f32 h) const {
    const cVector origin(m_MonitorPosition.wa.x, m_MonitorPosition.wa.y, m_MonitorPosition.wa.z, 0.0f);
    const cVector point = origin + Unit(m_MonitorPosition.xa) * (x - 0.5f * kMonitorWidth) - Unit(m_MonitorPosition.za) * h;
    return cVector(point.x, point.y, point.z, 1.0f);
}

void SurjoMinigamePulse::SetTrailOn(bool on) { SurjoCommon::SetEffectOn(m_MonitorTrail.GetpHybrid(), on); }

void SurjoMinigamePulse::UpdateTrail() {
    const f32 t = PlayTime();
    const f32 x = std::fmod(m_SweepRate * t, kMonitorWidth);
    // Last frame's position is worked out again from its time. A smaller x now means the sweep has
    // passed the right edge and begun again.
    const f32 previous = std::fmod(m_SweepRate * m_TrailTime, kMonitorWidth);
    // Stored before the null check, so the time stays current even while the trail hybrid cannot
    // be found.
    m_TrailTime = t;
    Hybrid* trail = m_MonitorTrail.GetpHybrid();
    if (trail == nullptr) {
        return;
    }
    const bool wrapped = x < previous;
    // The effect is off while it jumps back to the left edge and on again once placed; otherwise
    // it could draw a streak across the whole monitor.
    if (wrapped) {
        SetTrailOn(false);
    }
    cMatrix placed = m_MonitorPosition;
    placed.wa = MonitorPoint(x, m_SweepHeight);
    trail->mPosition = placed;
    SurjoCommon::SetEffectPosition(trail, placed);
    if (wrapped) {
        SetTrailOn(true);
    }
}

// [SECTION] Pulses

void SurjoMinigamePulse::GenerateNextPulse() {
    const f32 t = PlayTime();
    // Progress through the game, capped at 1 so that the lengths never shrink past their end
    // values.
    const f32 p = std::min(1.0f, t / m_GameDuration);
    f32 start = t + Tools::FRand(m_MinDelay, m_MaxDelay);
    if (Tools::FRand(0.0f, 1.0f) < m_FlutterChance) {
        const f32 length = m_FlutterLengthStart + p * (m_FlutterLengthEnd - m_FlutterLengthStart);
        // Attack and release take 0.2 each and the sustain takes the rest. Halfway through the
        // game the length is 1.7, giving 0.2 + 1.3 + 0.2.
        m_Pulse.Set(start, 0.2f, length - 0.4f, 0.2f);
        m_FlutterRemaining = m_FlutterValue;
        m_PulseType = PULSE_FLUTTER;
    } else {
        // The fixed 0.3 attack is taken off first and the rest split one to three. Halfway through
        // the game the length is 0.8, so l is 0.5, the sustain 0.125 and the release 0.375.
        const f32 l = m_PulseLengthStart + p * (m_PulseLengthEnd - m_PulseLengthStart) - 0.3f;
        m_Pulse.Set(start, 0.3f, 0.25f * l, 0.75f * l);
        m_PulseType = Tools::FRand(0.0f, 1.0f) >= 0.5f ? PULSE_UP : PULSE_DOWN;
    }
    m_PulsePending = true;
    // A pulse stays on one sweep: one that would cross the wrap starts just after it.
    const f32 x = std::fmod(m_SweepRate * start, kMonitorWidth);
    // Seconds from the planned start until the trace reaches the right edge. If the pulse needs
    // longer, its start moves to 0.1 after the wrap.
    const f32 left = (kMonitorWidth - x) / m_SweepRate;
    if (left < m_Pulse.Length()) {
        start += left + 0.1f;
        m_Pulse.m_StartTime = start;
    }
    // Makes the coming attack count as newly entered, which is what triggers the pulse's sound.
    m_LastPhase = PHASE_WAIT;
}

void SurjoMinigamePulse::UpdatePulse() {
    const f32 t = PlayTime();
    if (m_Pulse.m_Valid) {
        const PulsePhase phase = m_Pulse.GetPhase(t);
        f32 envelope = 0.0f;
        switch (phase) {
            case PHASE_ATTACK:
                envelope = std::sin(kHalfPi * m_Pulse.GetPhasePosition(t));
                break;
            case PHASE_SUSTAIN:
                envelope = 1.0f;
                break;
            case PHASE_RELEASE:
                // Falls quickly and then levels out: halfway through the release the envelope is
                // about 1 - 0.71 = 0.29.
                envelope = 1.0f - std::sin(kHalfPi * m_Pulse.GetPhasePosition(t));
                break;
            case PHASE_TAIL:
                // The envelope is still 0 here, so the trace ends flat, and the cleared pulse
                // makes the block below line up the next one in this same frame.
                m_Pulse.Reset();
                break;
            case PHASE_WAIT:
                break;
        }
        const bool entered = phase != m_LastPhase;
        if (m_PulseType == PULSE_FLUTTER) {
            // The cosine makes eight full swings over the pulse whatever its length, so the
            // shorter flutters late in the game also swing faster.
            m_SweepHeight = 0.18f * envelope * std::cos(16.0f * kPi * m_Pulse.GetPulsePosition(t));
            if (entered && phase == PHASE_ATTACK) {
                StartFlutterSound();
            } else if (entered && phase == PHASE_TAIL) {
                StopFlutterSound();
            }
        } else {
            m_SweepHeight = 0.81f * envelope * (m_PulseType == PULSE_UP ? 1.0f : -1.0f);
            if (entered && phase == PHASE_ATTACK) {
                Tools::Play(m_PulseType == PULSE_UP ? "Pulse_A" : "Pulse_B");
            }
        }
        m_LastPhase = phase;
    }
    if (!m_Pulse.m_Valid) {
        // Still pending means that no answer used the pulse up. The flag is only raised here;
        // UpdateMatching charges the penalty later in the frame.
        if (m_PulsePending) {
            m_PulseMissed = true;
        }
        HideGesture();
        GenerateNextPulse();
    }
}

// Full marks of 20 within the grace time, then a straight fall to 5 at the end of the pulse. For a
// length of 1 and a grace of 0.2, an answer 0.6 late has 0.4 remaining and earns 5 + 15 * 0.4 /
// 0.8 = 12.5. If the grace is as long as the pulse, nothing remains once it is over, so the
// division is not reached.
f32 SurjoMinigamePulse::AnswerPoints(f32 t, f32 grace) const {
    const f32 late = t - m_Pulse.m_StartTime;
    if (late <= grace) {
        return 20.0f;
    }
    const f32 remaining = m_Pulse.Length() - late;
    return remaining > 0.0f ? 5.0f + 15.0f * remaining / (m_Pulse.Length() - grace) : 5.0f;
}

void SurjoMinigamePulse::ScoreAnswer(f32 points) {
    if (GetChainBonus() > 0.0f) {
        SurjoCommon::PlayCrowdReactionMinorResult(true, 0.25f);
    }
    // The bonus is paid before it is advanced, so an answer earns what the earlier ones built up
    // and raises it only for the next.
    GiveScore(points + GetChainBonus());
    AdvanceChainBonus();
}

void SurjoMinigamePulse::UpdateMatching() {
    const f32 t = PlayTime();
    const SurjoInput* input = GetInput(0);
    if (m_PulseMissed) {
        ApplyMissPenalty();
        m_PulseMissed = false;
        // A press that comes just too late would otherwise cost a second penalty for the same
        // pulse, so the next press outside a pulse is let off.
        m_IgnorePress = true;
    }
    const bool inPulse = m_Pulse.IsInPulse(t);
    const bool a = Tools::Pressed(input, Tools::kMappingA);
    const bool b = Tools::Pressed(input, Tools::kMappingB);
    if (a || b) {
        bool answered = false;
        if (inPulse && m_PulsePending) {
            // One button answers an up or down pulse, right or wrong; a wrong one leaves it unanswerable.
            if (a != b && m_PulseType != PULSE_FLUTTER) {
                answered = (m_PulseType == PULSE_UP && a) || (m_PulseType == PULSE_DOWN && b);
                // Cleared for a wrong button too, so that the pulse is not charged again as a miss
                // when it runs out.
                m_PulsePending = false;
            }
            // A press during an unanswered pulse is a real attempt, so the allowance for a late
            // press ends here. Any button pressed during a flutter therefore costs a penalty.
            m_IgnorePress = false;
        }
        if (answered) {
            ScoreAnswer(AnswerPoints(t, 0.2f));
            Tools::Play("difib_correct");
        } else {
            if (!m_IgnorePress) {
                ApplyMissPenalty();
            }
            m_IgnorePress = false;
        }
    }
    const f32 magnitude = input != nullptr ? input->m_Magnitude : 0.0f;
    if (magnitude > 4.0f && inPulse && m_PulseType == PULSE_FLUTTER && m_PulsePending) {
        // Only the strength above 4 counts, and no more than 30 of it, so a magnitude beyond 34
        // drains no faster.
        const f32 s = std::min(magnitude - 4.0f, 30.0f);
        // Drained by the time since the play began, as the game has always done.
        m_FlutterRemaining -= s * t;
        if (m_FlutterRemaining <= 0.0f) {
            // The grace is longer than for a button because shaking takes time: in a flutter of
            // length 2, finishing 1.4 after the start earns 5 + 15 * 0.6 / 1.2 = 12.5.
            ScoreAnswer(std::max(5.0f, AnswerPoints(t, 0.8f)));
            m_Pulse.Reset();
            // Together with the reset above, this ends the flutter early without the next
            // UpdatePulse taking it for a miss.
            m_PulsePending = false;
        }
    }
    // Asked again instead of using inPulse, since a flutter answered just above has already
    // cleared the pulse.
    if (m_Pulse.IsInPulse(t) && m_PulsePending) {
        ShowGesture();
    } else {
        HideGesture();
    }
}

void SurjoMinigamePulse::ApplyMissPenalty() {
    m_ChainBonusCount = 0;
    if (m_Board != nullptr) {
        m_Board->FlashNose(0.25f);
    }
    // The bar is full at 1, so the tenth penalty loses the game. Nothing in play takes damage away
    // again.
    m_Damage += 0.1f;
    SurjoCommon::PlayCrowdReactionMinorResult(false, 0.25f);
    Tools::Rumble(GetInput(0), 0.2f, 0.45f);
    Tools::Play("Pulse_Incorrect");
}

void SurjoMinigamePulse::GiveScore(f32 points) {
    cVector screen;
    // The score appears at the trace's current place along the sweep but on the base line,
    // whatever the height of the pulse.
    SurjoHUD::Convert3DPosTo2DPos(MonitorPoint(std::fmod(m_SweepRate * PlayTime(), kMonitorWidth), 0.0f), screen);
    // The cast drops the fraction, so 12.5 points are awarded as 12.
    AwardPoints(static_cast<s32>(points), screen);
}

void SurjoMinigamePulse::ShowGesture() {
    if (m_GestureVisible || !m_Pulse.m_Valid || m_HUD == nullptr) {
        return;
    }
    // Uses the pulse's start and not the current sweep position, so the hint stands still where
    // the pulse began. Its height of 1.31 keeps it clear of the 0.81 peak.
    const f32 x = std::fmod(m_SweepRate * m_Pulse.m_StartTime, kMonitorWidth);
    f32 height = 0.0f;
    if (m_PulseType == PULSE_FLUTTER) {
        m_HUD->ShowGesture(HintGestureArgsWiimote{HINTWIIMOTEANIMATION_WAGGLE, GUISTRINGID_EMPTY});
    } else {
        const bool up = m_PulseType == PULSE_UP;
        height = up ? 1.31f : -1.31f;
        m_HUD->ShowGesture(HintGestureArgsButton{up ? HINTBUTTONTYPE_A : HINTBUTTONTYPE_B, HINTBUTTONANIMATION_PRESS, GUISTRINGID_EMPTY});
    }
    const cVector point = MonitorPoint(x, height);
    cVector projected;
    CameraManager* cameras = CameraManager::GetInstance();
    // Serves only as a test that the point can be projected; the position given to the HUD comes
    // from the conversion below.
    if (cameras != nullptr && cameras->CalculateScreenCoordinates(point, projected, false)) {
        cVector screen;
        SurjoHUD::Convert3DPosTo2DPos(point, screen);
        m_HUD->SetGesturePosition(screen);
    }
    // Set even when the point could not be projected, so the hint is placed at most once until
    // HideGesture clears the flag.
    m_GestureVisible = true;
}

void SurjoMinigamePulse::HideGesture() {
    if (m_GestureVisible) {
        if (m_HUD != nullptr) {
            m_HUD->HideGesture();
        }
        m_GestureVisible = false;
    }
}

void SurjoMinigamePulse::StartFlutterSound() { Tools::PlayOnce("heart_attack_loop"); }

void SurjoMinigamePulse::StopFlutterSound() { Tools::Stop("heart_attack_loop"); }

// [SECTION] States

void SurjoMinigamePulse::InstructionsEnter() { ShowInstructions(MakeCallback(&SurjoMinigamePulse::InstructionsContinue, this)); }

void SurjoMinigamePulse::StartEnter() {
    if (m_HUD != nullptr) {
        m_HUD->ShowClock(m_GameDuration);
        m_HUD->ShowPenaltyBar(1.0f, Callback0<>());
        if (m_ShowEmergency) {
            m_HUD->ShowEmergency();
        }
    }
    Tools::ChangeCamera(m_Camera, "PulseCamera", 2.0f);
}

void SurjoMinigamePulse::StartUpdate() {
    // Play waits for the camera, the clock and any HUD overlay, so no play time is lost while they
    // are still moving in. Without a HUD only the camera counts.
    if (!Tools::CameraSettled(m_Camera) || (m_HUD != nullptr && (!m_HUD->ClockIsReady() || m_HUD->HUDOverlayIsActive()))) {
        return;
    }
    m_StartTime = m_CurrentTime;
    if (m_MonitorTrail.GetpHybrid() != nullptr) {
        // Matches the play clock, which starts again from this moment, so the first wrap test does
        // not compare with a time from an earlier game.
        m_TrailTime = 0.0f;
        SetTrailOn(true);
    }
    StateCompleted(PULSE_START_DONE);
}

void SurjoMinigamePulse::PlayEnter() { m_ChainBonusCount = 0; }

void SurjoMinigamePulse::PlayUpdate() {
    const f32 t = PlayTime();
    if (m_HUD != nullptr) {
        m_HUD->SetClock(std::max(0.0f, m_GameDuration - t));
    }
    UpdateTrail();
    UpdatePulse();
    UpdateMatching();
    if (m_HUD != nullptr) {
        m_HUD->SetPenaltyBar(m_Damage);
    }
    // Tested before the time limit: a penalty that fills the bar on the last frame loses the game
    // and the 50 points are not given.
    if (m_Damage >= 1.0f) {
        m_Result = MINIGAME_FAILED;
        StateCompleted(PULSE_PLAY_DONE);
    } else if (t > m_GameDuration) {
        AwardPoints(50, m_HUD != nullptr ? m_HUD->GetClockPosition() : cVector(0.0f, 0.0f, 0.0f, 0.0f));
        m_Result = MINIGAME_SUCCEEDED;
        StateCompleted(PULSE_PLAY_DONE);
    }
}

void SurjoMinigamePulse::FailEnter() {
    m_FailStart = PlayTime();
    if (m_Board != nullptr) {
        m_Board->FlashNose(0.75f);
    }
    // UpdatePulse no longer runs in this state, so the height would otherwise stay where the last
    // pulse left it.
    m_SweepHeight = 0.0f;
    HideGesture();
}

void SurjoMinigamePulse::FailUpdate() {
    UpdateTrail();
    if (m_HUD != nullptr) {
        m_HUD->SetPenaltyBar(m_Damage);
    }
    // As long as the nose flash started in FailEnter, so the flash can play out before the HUD is
    // taken down.
    if (PlayTime() - m_FailStart > 0.75f) {
        StateCompleted(PULSE_FAIL_DONE);
    }
}

void SurjoMinigamePulse::EndEnter() {
    if (m_HUD != nullptr) {
        m_HUD->HideClock();
        m_HUD->HidePenaltyBar(Callback0<>());
        m_HUD->HideFloatingPrompt();
    }
    // Needed for a success, which skips FailEnter and may arrive in the middle of a pulse with its
    // hint still showing.
    HideGesture();
    m_SweepHeight = 0.0f;
}

void SurjoMinigamePulse::EndUpdate() {
    UpdateTrail();
    if (m_HUD != nullptr) {
        m_HUD->SetPenaltyBar(m_Damage);
    }
    // Holds the result back until the clock has gone and the awarded points have finished showing.
    // The trail keeps sweeping meanwhile and is switched off just before the callback.
    if ((m_HUD == nullptr || m_HUD->ClockIsHidden()) && !ScoringInProgress()) {
        SetTrailOn(false);
        StateCompleted(PULSE_END_DONE);
    }
}
