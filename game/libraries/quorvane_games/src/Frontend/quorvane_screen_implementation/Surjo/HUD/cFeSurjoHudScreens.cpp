/*
 * Drives the HUD's child packages by sending them hashed messages, writing their texts and
 * changing object flags. A play screen stores a callback, sends a message such as "PLAY" or
 * "INTRO", and fires the callback when the package answers "DONE"; sound events pass through two
 * sample slots that the constructors fill. The penalty bar works directly on its bead's script
 * time, while the digital clock turns a time into two numbers, a blink and ticks. The clock's Show
 * and Hide and the panel's star compare with a stored flag first, so repeated calls send nothing.
 */
#include "Frontend/quorvane_screen_implementation/Surjo/HUD/cFeSurjoHudScreens.h"

#include <cmath>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "FEngModule/FEng/FEngStandard.h"

namespace {

void SetHidden(FEObject* object, bool hidden) {
    if (object != nullptr) {
        object->Flags = hidden ? (object->Flags | 0x1u) : (object->Flags & ~0x1u);
    }
}

// Whole units of a time, kept in range (a time of seconds never reaches the limits).
s32 WholeUnits(f32 t) {
    // Negated so that NaN lands here too and gives 0, while a time at or below the lower limit
    // gives that limit. Casting a float outside the range of s32 is undefined, and 2147483520 is
    // the largest float below 2^31.
    if (!(t > -2147483520.0f)) {
        return t != t ? 0 : -2147483520;
    }
    return t < 2147483520.0f ? static_cast<s32>(t) : 2147483520;
}

}  // namespace

u32 SurjoDoneMessage() {
    static const u32 done = FEHashUpper("DONE");
    return done;
}

// [SECTION] Play screens

void cFeSurjoPlayScreen::HandleEvent(u32 message, FEObject*, u32) {
    if (message == SurjoDoneMessage()) {
        m_PlayCallback();
    }
}

void cFeSurjoPlayScreen::HandleSpecialEvent(u32 message, FEObject*, u32) {
    // Hashed once, on the first event. The index of the matching hash is also the index of its
    // sample, and a null sample stays silent.
    static const u32 events[2] = {FEHashUpper("SOUND1"), FEHashUpper("SOUND2")};
    for (u32 i = 0; i < 2; ++i) {
        if (message == events[i] && m_Sounds[i] != nullptr) {
            PlayGUISoundSample(m_Sounds[i]);
        }
    }
}

void cFeSurjoPlayScreen::Send(const char* message) const { SendMessageTo(FEHashUpper(message), FETargetCode(FETARGET_Package)); }

cFeSurjoPlayerTurn::cFeSurjoPlayerTurn(FEPackage* package)
    : cFeSurjoPlayScreen(package),
      m_PlayerImage(package, FEHashUpper("PLAYERIMAGE")),
      m_Name(package, FEHashUpper("PLAYER_NAME"), FEHashUpper("PLAYER_NAMESHADOW")) {}

cFeSurjoCard::cFeSurjoCard(FEPackage* package)
    : cFeSurjoPlayScreen(package), m_Image(package, FEHashUpper("PARTIMAGE")), m_Points(package, FEHashUpper("PARTPOINTS")) {
    m_Sounds[0] = "part_highlight";
    m_Sounds[1] = "part_shrink";
}

cFeSnapCard::cFeSnapCard(FEPackage* package)
    : cFeSurjoPlayScreen(package), m_Image(package, FEHashUpper("PARTIMAGE")), m_Name(package, FEHashUpper("PARTNAME")) {
    m_Sounds[0] = "part_highlight";
    m_Sounds[1] = "part_shrink";
}

cFeSpecialistCard::cFeSpecialistCard(FEPackage* package)
    : cFeSurjoPlayScreen(package), m_Title(package, FEHashUpper("TITLE")), m_PlayerName(package, FEHashUpper("PLAYERNAME")) {
    m_Title.SetStringId("$SurjoSpecialistCardTitle");
    m_Sounds[0] = "part_highlight";
    m_Sounds[1] = "part_shrink";
}

void cFeSpecialistCard::SetPlayer(u32 seat) const {
    if (m_PlayerName.IsChangeable()) {
        SetFEStringValue(m_PlayerName.GetFEString(), GetPlayerName(seat));
    }
}

void cFeSpecialistCard::Play(const Callback0<>& callback) {
    // Stored before the message goes out, so that the "DONE" it leads to finds this callback and
    // not that of an earlier play.
    m_PlayCallback = callback;
    Send("PLAY");
    gAudioInterface.PlaySFX("Card_up");
}

cFeSurjoEmergency::cFeSurjoEmergency(FEPackage* package) : cFeSurjoPlayScreen(package), m_Text(package, FEHashUpper("MESSAGE")) {
    m_Text.SetStringId("$SurjoHUDMessageEmergency");
    m_Sounds[0] = "emergency_siren";
}

// [SECTION] Player panel

cFeSurjoPlayerPanel::cFeSurjoPlayerPanel(FEPackage* package)
    : cFePlayerPanel(package), m_CardImage(package, FEHashUpper("CARDPICTURE")) {
    SetHidden(m_CardImage.object, true);
}

void cFeSurjoPlayerPanel::SetTieBreakerStar(bool on) {
    if (on != m_StarVisible) {
        m_StarVisible = on;
        SendMessageTo(FEHashUpper(on ? "TIEBREAKERSTARON" : "TIEBREAKERSTAROFF"), FETargetCode(FETARGET_Package));
    }
}

// [SECTION] Penalty bar

cFeSurjoPenaltyBar::cFeSurjoPenaltyBar(FEPackage* package)
    : cFeSurjoPlayScreen(package), m_Group(package, FEHashUpper("GROUP")), m_Bead(package, FEHashUpper("BEAD")) {
    m_Sounds[0] = "thermometer_appear";
    m_Sounds[1] = "thermometer_disappear";
    Reset(1.0f);
}

void cFeSurjoPenaltyBar::PlayIntro(const Callback0<>& callback) {
    m_PlayCallback = callback;
    Send("INTRO");
}

void cFeSurjoPenaltyBar::PlayOutro(const Callback0<>& callback) {
    m_PlayCallback = callback;
    Send("OUTRO");
}

void cFeSurjoPenaltyBar::Reset(f32 max) {
    m_MaxValue = max;
    if (FEObject* bead = m_Bead.object) {
        bead->Flags |= FEOBJ_TimeHeld;
        bead->CurTime = 0;
    }
}

void cFeSurjoPenaltyBar::SetBar(f32 value) {
    // A maximum of zero or less gives an empty bar instead of a division by zero, and NaN counts
    // as empty too. With a maximum of 90, a value of 45 gives 0.5 and 120 is cut to 1.
    f32 ratio = m_MaxValue > 0.0f ? value / m_MaxValue : 0.0f;
    ratio = ratio < 0.0f || ratio != ratio ? 0.0f : (ratio > 1.0f ? 1.0f : ratio);
    MoveScriptTo(m_Bead.object, ratio);
}

void cFeSurjoPenaltyBar::MoveScriptTo(FEObject* object, f32 ratio) {
    if (object == nullptr) {
        return;
    }
    // Rounded to the nearest script time: 0.5 gives 2030. Nothing here stops a released script at
    // its target, so the bar needs repeated calls: a later one finds CurTime past the target, sets
    // it back and holds it. A lowered value takes effect at once in the same way.
    const s32 target = static_cast<s32>(ratio * kFullScript + 0.5f);
    if (object->CurTime >= target) {
        object->CurTime = target;
        object->Flags |= FEOBJ_TimeHeld;
    } else {
        object->Flags &= ~FEOBJ_TimeHeld;
    }
}

// [SECTION] Digital clock

cFeSurjoDigitalClock::cFeSurjoDigitalClock(FEPackage* package)
    : cFeBase(package), m_Time(package, FEHashUpper("TIME")), m_Text(package, FEHashUpper("CAPTION")) {
    m_Text.SetStringId(GUISTRINGID_EMPTY);
    SetTime(0.0f);
}

void cFeSurjoDigitalClock::Show() {
    if (!m_Active) {
        SendMessageTo(FEMSG_Intro, FETargetCode(FETARGET_Package));
        m_Active = true;
    }
}

void cFeSurjoDigitalClock::Hide() {
    if (m_Active) {
        SendMessageTo(FEMSG_Outro, FETargetCode(FETARGET_Package));
        m_Active = false;
    }
}

void cFeSurjoDigitalClock::SetText(GUIStringId id, const GUIArgumentEvaluator* arguments, u32 count) const {
    if (m_Text.IsChangeable()) {
        SetFEStringLabel(m_Text.GetFEString(), id.value, arguments, count);
    }
}

void cFeSurjoDigitalClock::SetTime(f32 t) {
    const f32 shown = t > 0.0f ? t : 0.0f;
    // At 60 units per minute, 125.7 gives 2 minutes and 5 seconds. If the unit is zero or less,
    // the minutes stay 0 and the whole time is shown as seconds.
    const s32 minutes = m_UnitsPerMinute > 0.0f ? WholeUnits(shown / m_UnitsPerMinute) : 0;
    const s32 seconds = WholeUnits(shown - static_cast<f32>(minutes) * m_UnitsPerMinute);
    m_TimeNumbers[0] = S32String{minutes, 0, 2};
    m_TimeNumbers[1] = S32String{seconds, 0, 2};
    if (!m_Time.IsChangeable()) {
        return;
    }
    GUIArgumentEvaluator arguments[2] = {MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&m_TimeNumbers[0])),
                                         MakeCallback(&EvaluateS32Argument, static_cast<const S32String*>(&m_TimeNumbers[1]))};
    SetFEStringArguments(m_Time.GetFEString(), arguments, 2);
}

void cFeSurjoDigitalClock::SetTimeRemaining(f32 t) {
    if (m_Active) {
        if (t < m_BlinkSeconds) {
            SendMessageTo(cFeClock::kBlink, FETargetCode(FETARGET_Package));
        }
        const s32 whole = WholeUnits(t);
        // A frequency of 0 turns ticks off and keeps the modulo from dividing by zero. With 2,
        // going from 31.02 to 30.98 ticks because 30 is even and new; the next update at 30.96 is
        // still 30 and stays silent.
        const bool onTick = m_TickSoundFrequency != 0 && whole % static_cast<s32>(m_TickSoundFrequency) == 0;
        if (onTick && whole != WholeUnits(m_LastUpdateTime) && t > 2.0f) {
            PlayTickSFX(t);
        }
        m_LastUpdateTime = t;
    }
    SetTime(t);
}

void cFeSurjoDigitalClock::PlayTickSFX(f32 t) const {
    if (!m_CountingDown) {
        return;
    }
    // The tick for a whole second comes just after the count drops into it, so 22 arrives at about
    // 22.98 and still gets the slowest sample, and 6 at about 6.98 still gets the middle one.
    if (t > 22.0f) {
        gAudioInterface.PlaySFX("timer_1sec");
    } else if (t > 6.0f) {
        gAudioInterface.PlaySFX("timer_1/2sec");
    } else if (t > 4.0f) {
        gAudioInterface.PlaySFX("timer_1/4sec");
    }
}

void cFeSurjoClock::PlayTickSFX(f32) { gAudioInterface.PlaySFX("Timer_tick"); }
