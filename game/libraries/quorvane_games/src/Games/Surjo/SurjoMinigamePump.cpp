/*
 * Runs the ventilator minigame as a chain of states: optional instructions, start, play, a short
 * pause on failure, then end. Each state reports to StateCompleted, which picks the follow-up and
 * at last hands m_Result to the callback. In play, a frame first turns the pressure sampled on the
 * previous frame into a change of the column level, then samples the remote, redraws the bubbles
 * and tests the next mark. The level m_PumpStackOffset, from 0 to 1, drives both bubbles and
 * marks. Board and HUD may be null, and their parts are then skipped.
 */
#include "Games/Surjo/SurjoMinigamePump.h"

#include <algorithm>
#include <cmath>

#include "Common/PlatformTrace.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/Surjo/HUD/SurjoHUD.h"
#include "Games/Surjo/SurjoAmbienceManager.h"
#include "Games/Surjo/SurjoBoard.h"
#include "Games/Surjo/SurjoCommon.h"
#include "Games/Surjo/SurjoInput.h"
#include "Games/Surjo/SurjoMinigameTools.h"

namespace {

using Tools = SurjoMinigameTools;
constexpr f32 kHalfPi = 1.57079633f;

cMatrix Translation(f32 y) {
    cMatrix m;
    m.BuildTranslation(cVector(0.0f, y, 0.0f, 1.0f));
    return m;
}

}  // namespace

// The mark tables share one index. The offsets must rise, because BubbleColour steps through them
// in order and PlayUpdate tests one mark at a time.
const f32 SurjoMinigamePump::LevelOffsets[kMarks] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
const s32 SurjoMinigamePump::LevelScores[kMarks] = {10, 20, 30, 40, 50};
// One entry longer than the marks: mark k pays its full bonus up to entry k and nothing from entry
// k + 1 on. Equal neighbours would give TimeBonus a zero divisor.
const f32 SurjoMinigamePump::LevelTimes[kMarks + 1] = {0.25f, 0.5f, 1.0f, 2.0f, 3.0f, 20.0f};
const f32 SurjoMinigamePump::LevelBonuses[kMarks] = {15.0f, 30.0f, 45.0f, 60.0f, 75.0f};
const char* const SurjoMinigamePump::LevelSounds[kMarks] = {"pump_level_1", "pump_level_2", "pump_level_3", "pump_level_4",
                                                            "pump_level_5"};
const char* const SurjoMinigamePump::LevelVFX[kMarks] = {"Pump_Bubbles_Red", "Pump_Bubbles_Orange", "Pump_Bubbles_Yellow",
                                                         "Pump_Bubbles_Green", "Pump_Bubbles_Blue"};

// [SECTION] Lifecycle

void SurjoMinigamePump::Reset() {
    SurjoMinigame::Reset();
    m_bInitialised = false;
    m_InstructionsPrimary = "$SurjoPumpInstructions";
    m_InstructionsSecondary = GUISTRINGID_EMPTY;
    m_StateMachine.Reset(this);
}

void SurjoMinigamePump::Begin(const cTime& now, const Callback1<MinigameResult>& callback) {
    SurjoMinigame::Begin(now, callback);
    // Bubble clones are made once; a second Begin with no End between them keeps the existing
    // ones.
    if (!m_bInitialised) {
        InitBubbles();
        if (m_Board == nullptr || !SurjoBoard::HasBone(m_Board->m_PumpModel, "joint2")) {
            PlatformTrace("SurjoMinigamePump - WARNING no pump bone \"joint2\": the bubbles stand at the origin\n");
        }
        m_bInitialised = true;
    }
    if (m_AmbienceManager != nullptr) {
        m_AmbienceManager->SetAmbience(&gPumpAmbience);
    }
    m_GameDuration = 20.0f;
    m_PumpStackOffset = 0.0f;
    m_PumpPressure = 0.0f;
    m_Level = 0;
    // With level and pressure just cleared, this stills the pump animation and leaves the level at
    // 0.
    UpdateMechanism();
    m_StateMachine.ChangeState(m_ShowInstructions ? &m_Instructions : &m_Start);
}

void SurjoMinigamePump::Update(const cTime& now) {
    SurjoMinigame::Update(now);
    if (m_HUD != nullptr) {
        m_HUD->UpdateClock(Seconds(m_LastTime, m_CurrentTime));
    }
    m_StateMachine.Update();
}

void SurjoMinigamePump::End() {
    if (m_bInitialised) {
        HideBubbles();
        DeInitBubbles();
        m_bInitialised = false;
    }
}

void SurjoMinigamePump::StateCompleted(PumpStateResult result) {
    switch (result) {
        case PUMP_INSTRUCTIONS_DONE:
            m_StateMachine.ChangeState(&m_Start);
            break;
        case PUMP_START_DONE:
            m_StateMachine.ChangeState(&m_Play);
            break;
        case PUMP_PLAY_DONE:
            // PlayUpdate has to set m_Result before it reports, since the branch is read from it.
            m_StateMachine.ChangeState(m_Result == MINIGAME_SUCCEEDED ? &m_End : &m_Fail);
            break;
        case PUMP_FAIL_DONE:
            m_StateMachine.ChangeState(&m_End);
            break;
        case PUMP_END_DONE:
            // The machine is emptied before the callback, so a callback that begins the game again
            // does not have its new state cleared afterwards.
            m_StateMachine.ChangeState(nullptr);
            m_Callback(m_Result);
            break;
    }
}

// [SECTION] Mechanism and bubbles

void SurjoMinigamePump::UpdateMechanism() {
    if (m_Board != nullptr) {
        m_Board->SetPumpAnimationSpeed(2.5f * m_PumpPressure / 30.0f);
    }
    // Resistance climbs along a quarter sine from about 0.31 at the bottom to 1 at level 0.99 and
    // above. Times 25, that is the pressure needed just to hold the column: about 7.7 at the
    // bottom, 25 at the top.
    const f32 resistance = m_PumpStackOffset >= 0.99f ? 1.0f : std::sin(kHalfPi * (0.2f + 0.8f * m_PumpStackOffset / 0.99f));
    const f32 dt = Seconds(m_LastTime, m_CurrentTime);
    // The surplus over the resistance moves the level. At full pressure 30 near the top it rises
    // 0.05 * (30 - 25) = 0.25 a second; with no pressure it sinks there by 1.25 a second.
    m_PumpStackOffset = std::clamp(m_PumpStackOffset + 0.05f * (m_PumpPressure - 25.0f * resistance) * dt, 0.0f, 1.0f);
    // The sample is used up, so the column sinks unless PlayUpdate supplies a new one.
    m_PumpPressure = 0.0f;
}

u32 SurjoMinigamePump::BubbleColour(u32 bubble) {
    // Walks up to the bubble, moving to the next colour once i / 10 passes the current mark.
    // Bubbles 0 to 2 get entry 0, 3 and 4 entry 1, 5 and 6 entry 2, 7 and 8 entry 3, and 9 entry
    // 4.
    u32 k = 0;
    for (u32 i = 0; i <= bubble && i < kBubbles; ++i) {
        if (k < kMarks && static_cast<f32>(i) / 10.0f > LevelOffsets[k]) {
            ++k;
        }
    }
    return std::min(k, kMarks - 1);
}

bool SurjoMinigamePump::BubbleLit(u32 bubble, f32 level) {
    // Bubbles go dark from index 0 as the level rises: at 0.5 the scaled level 4.5 truncates to 4,
    // leaving 5 to 9 lit, and at 1 none is lit.
    const f32 scaled = level * 9.0f;
    const u32 n = scaled > 0.0f ? static_cast<u32>(scaled) : 0u;
    return bubble > n;
}

void SurjoMinigamePump::InitBubbles() {
    for (u32 i = 0; i < kBubbles; ++i) {
        m_BubbleStack[i].Create(LevelVFX[BubbleColour(i)]);
    }
}

void SurjoMinigamePump::DeInitBubbles() {
    for (ClonedHybrid<cHybridBrisaEffect>& bubble : m_BubbleStack) {
        bubble.Destroy();
    }
}

void SurjoMinigamePump::HideBubbles() {
    for (ClonedHybrid<cHybridBrisaEffect>& bubble : m_BubbleStack) {
        if (bubble.m_Initialized) {
            SurjoCommon::SetEffectOn(&bubble.m_Clone, false);
        }
    }
}

cMatrix SurjoMinigamePump::BoneMatrix() const {
    cMatrix m = Tools::Identity();
    if (m_Board != nullptr) {
        SurjoBoard::GetBoneMatrix(m_Board->m_PumpModel, "joint2", m);
    }
    return m;
}

void SurjoMinigamePump::UpdateBubbles() {
    const cMatrix bone = BoneMatrix();
    for (u32 i = 0; i < kBubbles; ++i) {
        if (!m_BubbleStack[i].m_Initialized) {
            continue;
        }
        Hybrid* bubble = &m_BubbleStack[i].m_Clone;
        // Higher indices sit lower on the bone's y axis, from 4.65 for bubble 0 to 1.95 for bubble
        // 9. The offset comes first in the product so that it is taken in the bone's own space.
        SurjoCommon::SetEffectPosition(bubble, Translation(4.8f - 3.0f * (static_cast<f32>(i) / 10.0f + 0.05f)) * bone);
        const bool on = SurjoCommon::EffectIsOn(bubble);
        if (BubbleLit(i, m_PumpStackOffset)) {
            if (!on) {
                SurjoCommon::SetEffectOn(bubble, true);
            }
        } else if (on) {
            // Reached only when a lit bubble goes dark, so the sound marks the level climbing past
            // it; a sinking level relights bubbles silently.
            SurjoCommon::SetEffectOn(bubble, false);
            Tools::PlayOnce("ventilator_pump");
        }
    }
}

// [SECTION] Marks

s32 SurjoMinigamePump::TimeBonus(u32 mark, f32 t) {
    const f32 t0 = LevelTimes[mark];
    const f32 t1 = LevelTimes[mark + 1];
    if (!(t < t1)) {
        return 0;
    }
    if (t <= t0) {
        return static_cast<s32>(LevelBonuses[mark]);
    }
    // Falls linearly between the two times and rounds up: mark 2 at 1.5 s gives 45 * 0.5 = 22.5,
    // so 23 points.
    return static_cast<s32>(std::ceil(LevelBonuses[mark] * (t1 - t) / (t1 - t0)));
}

void SurjoMinigamePump::Message(s32 points, const cVector& position) {
    if (!m_GenerateScore || m_HUD == nullptr) {
        return;
    }
    AwardPoints(points, position);
}

// [SECTION] States

void SurjoMinigamePump::InstructionsEnter() { ShowInstructions(MakeCallback(&SurjoMinigamePump::InstructionsContinue, this)); }

void SurjoMinigamePump::StartEnter() {
    if (m_HUD != nullptr) {
        m_HUD->ShowClock(m_GameDuration);
        if (m_ShowEmergency) {
            m_HUD->ShowEmergency();
        }
    }
    if (m_Board != nullptr) {
        m_Board->StartPumpAnimation();
        m_Board->SetPumpAnimationSpeed(0.0f);
    }
    Tools::ChangeCamera(m_Camera, "PumpCamera", 2.0f);
}

void SurjoMinigamePump::StartUpdate() {
    UpdateBubbles();
    if (m_HUD != nullptr) {
        m_HUD->UpdateClock(Seconds(m_LastTime, m_CurrentTime));
    }
    // Play waits for the camera, the clock and any overlay, and the start time is taken only
    // afterwards, so the wait costs the player nothing.
    if (!Tools::CameraSettled(m_Camera) || (m_HUD != nullptr && (!m_HUD->ClockIsReady() || m_HUD->HUDOverlayIsActive()))) {
        return;
    }
    m_StartTime = m_CurrentTime;
    StateCompleted(PUMP_START_DONE);
}

void SurjoMinigamePump::PlayEnter() {
    if (m_HUD != nullptr) {
        m_HUD->ShowGesture(HintGestureArgsWiimote{HINTWIIMOTEANIMATION_WAGGLE, "$SurjoPumpGestureText"});
        m_HUD->SetDefaultGesturePosition();
    }
}

void SurjoMinigamePump::PlayUpdate() {
    const f32 t = PlayTime();
    if (m_HUD != nullptr) {
        m_HUD->SetClock(std::max(0.0f, m_GameDuration - t));
    }
    // Must run before the new sample is taken, because it clears m_PumpPressure at its end.
    UpdateMechanism();
    const SurjoInput* input = GetInput(0);
    // A magnitude up to 4 counts as no pumping, and 34 or more gives the full 30.
    m_PumpPressure = std::clamp((input != nullptr ? input->m_Magnitude : 0.0f) - 4.0f, 0.0f, 30.0f);
    UpdateBubbles();
    if (m_Level < kMarks) {
        const u32 k = m_Level;
        // Below the mark the timer is rearmed each frame, so it can run out only after an unbroken
        // tenth of a second at or above the mark.
        if (m_PumpStackOffset < LevelOffsets[k]) {
            m_TargetTimer.CountDownSeconds(0.1f);
        }
        m_TargetTimer.Update();
        if (m_TargetTimer.TimedOut()) {
            cVector screen;
            SurjoHUD::Convert3DPosTo2DPos((Translation(4.8f - 3.0f * LevelOffsets[k]) * BoneMatrix()).wa, screen);
            Message(LevelScores[k], screen);
            const s32 bonus = TimeBonus(k, t);
            if (bonus > 0) {
                Message(bonus, m_HUD != nullptr ? m_HUD->GetClockPosition() : cVector(0.0f, 0.0f, 0.0f, 0.0f));
            }
            Tools::Play(LevelSounds[k]);
            ++m_Level;
            // The next mark needs its own hold, even if the level is already past it.
            m_TargetTimer.CountDownSeconds(0.1f);
        }
    }
    // Tested before the time limit, so a fifth mark earned on the very frame the time ends still
    // succeeds.
    if (m_Level >= kMarks) {
        m_Result = MINIGAME_SUCCEEDED;
        Tools::Play("fully_pumped");
        StateCompleted(PUMP_PLAY_DONE);
    } else if (t >= m_GameDuration) {
        m_Result = MINIGAME_FAILED;
        StateCompleted(PUMP_PLAY_DONE);
    }
}

void SurjoMinigamePump::FailEnter() {
    m_FailStart = PlayTime();
    if (m_Board != nullptr) {
        m_Board->FlashNose(0.75f);
    }
}

void SurjoMinigamePump::FailUpdate() {
    UpdateBubbles();
    // Waits as long as the nose flash started in FailEnter.
    if (PlayTime() - m_FailStart > 0.75f) {
        StateCompleted(PUMP_FAIL_DONE);
    }
}

void SurjoMinigamePump::EndEnter() {
    if (m_HUD != nullptr) {
        m_HUD->HideClock();
        m_HUD->HideGesture();
    }
}

void SurjoMinigamePump::EndUpdate() {
    UpdateBubbles();
    // Scores still being shown hold the end back, so the callback comes only after they and the
    // clock are gone.
    if ((m_HUD == nullptr || m_HUD->ClockIsHidden()) && !ScoringInProgress()) {
        if (m_Board != nullptr) {
            m_Board->StopPumpAnimation();
        }
        StateCompleted(PUMP_END_DONE);
    }
}
