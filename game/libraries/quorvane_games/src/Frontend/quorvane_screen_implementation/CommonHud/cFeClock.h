#pragma once
// The countdown clock of the timed games' heads-up displays: a dial sweeping with the time left, a
// minutes-and-seconds text, a round number, a blinking warning in the last seconds and ticks that
// speed up as time runs out. The game passes the time left; the clock measures nothing itself. After
// its intro the clock charges (the dial and text sweep up to the full time) and then counts down.
// The time and round texts keep the labels their package gives them and take the numbers as
// arguments. Main thread only.
#include "Frontend/GUIObjects.h"
#include "Frontend/cFeBase.h"
#include "platform/types.h"

class cFeClock : public cFeBase {
public:
    enum State : s32 {
        eHIDDEN = 0,
        ePLAYING_INTRO = 1,
        ePLAYING_OUTRO = 2,
        eCHARGING = 3,
        eCOUNTING_DOWN = 4,
    };
    static constexpr u32 kFinishedIntro = 0x8DCB413F;  // "CLOCK_FINISHED_INTRO"
    static constexpr u32 kFinishedOutro = 0x8E3BAAEC;  // "CLOCK_FINISHED_OUTRO"
    static constexpr u32 kBlink = 0x0280164F;          // "BLINK"
    static constexpr u32 kDialScript = 0xD85CB5B6;

    explicit cFeClock(FEPackage* package);

    // Only while hidden: from 0, the intro plays.
    void Show();
    // From any shown state: the outro plays.
    void Hide();
    void HideRoundObject() const;
    // The round with at least two digits; the second number is not used.
    void SetRound(s32 round, s32);
    // Shows a time (seconds) with no sound.
    void SetTime(f32 seconds);
    // The charging sweep, dt seconds on; only while charging.
    void Update(f32 dt);
    // The countdown, seconds left; only while counting down.
    void SetTimeRemaining(f32 seconds);
    // The tick sound for the seconds left: quicker below 22, 6 and 4 seconds, none from 4 down.
    virtual void PlayTickSFX(f32 seconds);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    u32 m_TickSoundFrequency = 2;
    State m_State = eHIDDEN;
    s32 m_TotalTime = 180;
    f32 m_TimeToCharge = 1.0f;
    f32 m_ChargeTimer = 0.0f;
    f32 m_LastUpdateTime = 0.0f;
    f32 m_UnitsPerMinute = 60.0f;
    f32 m_BlinkSeconds = 10.0f;
    GUIString m_Time;
    GUIString m_Round;
    bool m_bCanCharge = true;
    // The numbers the texts' labels read whenever they are resolved.
    S32String m_TimeNumbers[2] = {};
    S32String m_RoundNumber = {};

private:
    void Display(f32 seconds);
};
