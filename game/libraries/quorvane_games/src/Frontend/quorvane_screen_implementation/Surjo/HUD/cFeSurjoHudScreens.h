#pragma once
// The screens on the child packages of the tweezers game's HUD: player panels, the turn banner, the
// dealt, specialist and snap cards, the emergency overlay, message boxes, the penalty bar, the turn's
// digital clock, the minigame clock, the part cursor and a viewer. Screens with a play callback call it
// each time their package's script answers "DONE" (the callback is kept). Objects are found once by
// upper-case name; a missing one leaves its calls doing nothing. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIObjects.h"
#include "Frontend/GUIStringId.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFeClock.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPanel.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"
#include "platform/types.h"

// The script answers of the packages.
u32 SurjoDoneMessage();  // "DONE"

// A screen whose package tells it when its animation ends.
class cFeSurjoPlayScreen : public cFeBase {
public:
    explicit cFeSurjoPlayScreen(FEPackage* package) : cFeBase(package) {}
    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    // The package's sound events through the screen's map (none by default).
    void HandleSpecialEvent(u32 message, FEObject* object, u32 param) override;
    // "PLAY", "INTRO" or "OUTRO" by name, to the whole package.
    void Send(const char* message) const;

    Callback0<> m_PlayCallback;

protected:
    // The two samples its scripts' sound events "SOUND1" and "SOUND2" play; null for none.
    const char* m_Sounds[2] = {};
};

class cFeSurjoPlayerPanel : public cFePlayerPanel {
public:
    explicit cFeSurjoPlayerPanel(FEPackage* package);
    // With m_ScoreDigits digits.
    void SetPlayerScore(s32 score) const { SetScore(score, static_cast<u32>(m_ScoreDigits)); }
    // A message only when it changes.
    void SetTieBreakerStar(bool on);

    // Shared by every panel: 4 until the HUD sets it.
    static inline s32 m_ScoreDigits = 4;

    bool m_Active = false;
    GUIImageReplace m_CardImage;
    bool m_StarVisible = false;
};

class cFeSurjoPlayerTurn : public cFeSurjoPlayScreen {
public:
    explicit cFeSurjoPlayerTurn(FEPackage* package);

    GUIImageReplace m_PlayerImage;
    cFeStringShadow m_Name;
};

class cFeSurjoCard : public cFeSurjoPlayScreen {
public:
    explicit cFeSurjoCard(FEPackage* package);

    GUIImageReplace m_Image;
    GUIString m_Points;
};

class cFeSnapCard : public cFeSurjoPlayScreen {
public:
    explicit cFeSnapCard(FEPackage* package);

    GUIImageReplace m_Image;
    GUIString m_Name;
};

class cFeSpecialistCard : public cFeSurjoPlayScreen {
public:
    explicit cFeSpecialistCard(FEPackage* package);
    void SetPlayer(u32 seat) const;
    // "PLAY" and the card's sound.
    void Play(const Callback0<>& callback);

    GUIString m_Title;
    GUIString m_PlayerName;
};

class cFeSurjoEmergency : public cFeSurjoPlayScreen {
public:
    explicit cFeSurjoEmergency(FEPackage* package);

    GUIString m_Text;
};

class cFeSurjoMessage : public cFeSurjoPlayScreen {
public:
    explicit cFeSurjoMessage(FEPackage* package)
        : cFeSurjoPlayScreen(package), m_Text(package, FEHashUpper("MESSAGE"), FEHashUpper("MESSAGESHADOW")) {}

    cFeStringShadow m_Text;
};

// A thermometer whose bead's script runs from 0 (empty) to 4060 (full).
class cFeSurjoPenaltyBar : public cFeSurjoPlayScreen {
public:
    static constexpr f32 kFullScript = 4060.0f;

    explicit cFeSurjoPenaltyBar(FEPackage* package);
    void PlayIntro(const Callback0<>& callback);
    void PlayOutro(const Callback0<>& callback);
    // The bead paused at 0.
    void Reset(f32 max);
    void SetBar(f32 value);
    // A script at or past the ratio's time is held there; one short of it plays on towards it.
    static void MoveScriptTo(FEObject* object, f32 ratio);

    GUIGroup m_Group;
    GUIGroup m_Bead;
    f32 m_MaxValue = 1.0f;
};

// The turn's clock: minutes and seconds, a caption, a blink in the last seconds and ticks that quicken
// as a countdown runs out.
class cFeSurjoDigitalClock : public cFeBase {
public:
    static constexpr f32 cBlinkSeconds = 10.0f;

    explicit cFeSurjoDigitalClock(FEPackage* package);
    void Show();
    void Hide();
    void SetText(GUIStringId id, const GUIArgumentEvaluator* arguments, u32 count) const;
    void SetTime(f32 t);
    void SetTimeRemaining(f32 t);
    virtual void PlayTickSFX(f32 t) const;

    u32 m_TickSoundFrequency = 2;
    bool m_Active = false;
    bool m_CountingDown = true;
    s32 m_TotalTime = 180;
    f32 m_LastUpdateTime = 0.0f;
    f32 m_UnitsPerMinute = 60.0f;
    f32 m_BlinkSeconds = cBlinkSeconds;
    GUIString m_Time;
    GUIString m_Text;
    S32String m_TimeNumbers[2] = {};
};

class cFeSurjoPartCursor : public cFeBase {
public:
    explicit cFeSurjoPartCursor(FEPackage* package) : cFeBase(package), m_Group(package, FEHashUpper("CURSORGROUP")) {}

    GUIGroup m_Group;
    bool m_Active = false;
};

// The minigame clock: the shell's clock ticking every second.
class cFeSurjoClock : public cFeClock {
public:
    explicit cFeSurjoClock(FEPackage* package) : cFeClock(package) {}
    void PlayTickSFX(f32) override;
};

class cFeSurjoViewer : public cFeSurjoPlayScreen {
public:
    explicit cFeSurjoViewer(FEPackage* package) : cFeSurjoPlayScreen(package) {}
};
