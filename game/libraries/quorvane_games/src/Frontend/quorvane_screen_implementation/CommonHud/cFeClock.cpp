/*
 * Drives the round clock: a dial, a minutes and seconds text and a round number. Its state runs
 * from hidden through the intro, an optional charging phase and the countdown to the outro and
 * back to hidden. Show and Hide start the animations, and the package's finished messages in
 * HandleEvent complete them. Update moves only the charging phase; during the countdown the owner
 * supplies the time through SetTimeRemaining, which also plays the sounds.
 */
#include "Frontend/quorvane_screen_implementation/CommonHud/cFeClock.h"

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "FEngModule/FEng/FEObject.h"

cFeClock::cFeClock(FEPackage* package)
    : cFeBase(package), m_Time(package, 0x9AA23EBB), m_Round(package, FEHashUpper("TXTCLOCKROUND")) {
    SetRound(0, 0);
    SetTime(0.0f);
}

void cFeClock::Show() {
    // Show works only from the hidden state, so a call during the outro is ignored.
    if (m_State != eHIDDEN) {
        return;
    }
    SetTime(0.0f);
    // The state first: a package whose intro ends at once answers while the message is handled.
    m_State = ePLAYING_INTRO;
    SendMessageTo(FEMSG_Intro, FETargetCode(FETARGET_Package));
}

void cFeClock::Hide() {
    if (m_State == eHIDDEN) {
        return;
    }
    m_State = ePLAYING_OUTRO;
    SendMessageTo(FEMSG_Outro, FETargetCode(FETARGET_Package));
}

void cFeClock::HideRoundObject() const {
    if (m_Round.object != nullptr) {
        m_Round.object->Flags |= 0x1;
    }
}

void cFeClock::SetRound(s32 round, s32) {
    // The evaluator is bound to the member's address, so the value is kept in the object and not
    // in a local.
    m_RoundNumber = S32String{round, 0, 2};
    if (m_Round.IsChangeable()) {
        const GUIArgumentEvaluator argument = MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&m_RoundNumber));
        SetFEStringArguments(m_Round.GetFEString(), &argument, 1);
    }
}

void cFeClock::SetTime(f32 seconds) { Display(seconds); }

void cFeClock::Display(f32 seconds) {
    const f32 t = seconds < 0.0f ? 0.0f : seconds;
    // A clock given no span (a round's total of 0) keeps its dial at rest rather than dividing by it.
    const s32 angle = m_TotalTime > 0 ? static_cast<s32>(360.0f * (t / static_cast<f32>(m_TotalTime))) : 0;
    if (m_pPackage != nullptr) {
        FEngSetScriptTimeCallback dial(kDialScript, 20 * angle);
        m_pPackage->ForAllObjects(dial);
    }
    const s32 minutes = static_cast<s32>(t / m_UnitsPerMinute);
    // Both casts cut off fractions: at 60 units per minute, 75.9 shows 1 and 15.
    const s32 wholeSeconds = static_cast<s32>(t - static_cast<f32>(minutes) * m_UnitsPerMinute);
    m_TimeNumbers[0] = S32String{minutes, 0, 2};
    m_TimeNumbers[1] = S32String{wholeSeconds, 0, 2};
    if (m_Time.IsChangeable()) {
        const GUIArgumentEvaluator arguments[2] = {
            MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&m_TimeNumbers[0])),
            MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&m_TimeNumbers[1]))};
        SetFEStringArguments(m_Time.GetFEString(), arguments, 2);
    }
}

void cFeClock::Update(f32 dt) {
    if (m_State != eCHARGING) {
        return;
    }
    if (!m_bCanCharge) {
        m_State = eCOUNTING_DOWN;
        m_LastUpdateTime = static_cast<f32>(m_TotalTime);
        return;
    }
    // The state changes on this call, but the lines below still draw the full dial once. The last
    // time starts at the total, so the threshold checks in SetTimeRemaining begin from above.
    if (m_ChargeTimer >= m_TimeToCharge) {
        m_State = eCOUNTING_DOWN;
        m_LastUpdateTime = static_cast<f32>(m_TotalTime);
    }
    // With a charge time of 2 and a timer of 0.5, a total of 60 shows 15; the share is capped at 1
    // so the dial cannot overshoot.
    const f32 share = m_ChargeTimer / m_TimeToCharge;
    Display((share < 1.0f ? share : 1.0f) * static_cast<f32>(m_TotalTime));
    m_ChargeTimer += dt;
}

void cFeClock::SetTimeRemaining(f32 seconds) {
    if (m_State != eCOUNTING_DOWN) {
        return;
    }
    if (seconds < m_BlinkSeconds) {
        SendMessageTo(kBlink, FETargetCode(FETARGET_Package));
    }
    const s32 whole = static_cast<s32>(seconds);
    // The tick sounds once per matching whole second: with a frequency of 5, going from 11.0 to
    // 10.9 plays it, and 10.8 stays silent because the whole part is still 10.
    if (m_TickSoundFrequency != 0 && whole % static_cast<s32>(m_TickSoundFrequency) == 0 &&
        whole != static_cast<s32>(m_LastUpdateTime) && seconds > 2.0f) {
        PlayTickSFX(seconds);
    }
    // Comparing with the previous time makes this a crossing: 1.6 to 1.4 plays the sound, 1.4 to
    // 1.3 does not. The timeout below works the same way.
    if (seconds <= 1.5f && m_LastUpdateTime > 1.5f) {
        gAudioInterface.PlaySFX("timer_windup");
    }
    if (seconds <= 0.06f && m_LastUpdateTime > 0.06f) {
        gAudioInterface.PlaySFX("timeout");
    }
    // Stored only after the checks, which need the previous value.
    m_LastUpdateTime = seconds;
    Display(seconds);
}

// The less time is left, the quicker the sample; at 4 seconds and below there is no tick.
void cFeClock::PlayTickSFX(f32 seconds) {
    if (seconds > 22.0f) {
        gAudioInterface.PlaySFX("timer_1sec");
    } else if (seconds > 6.0f) {
        gAudioInterface.PlaySFX("timer_1/2sec");
    } else if (seconds > 4.0f) {
        gAudioInterface.PlaySFX("timer_1/4sec");
    }
}

void cFeClock::HandleEvent(u32 message, FEObject*, u32) {
    if (message == kFinishedIntro) {
        // Reset for each intro, so a clock shown again charges from zero.
        m_ChargeTimer = 0.0f;
        if (m_bCanCharge) {
            m_State = eCHARGING;
            gAudioInterface.PlaySFX("clock_charge");
        } else {
            m_State = eCOUNTING_DOWN;
        }
    } else if (message == kFinishedOutro) {
        m_State = eHIDDEN;
    }
}
