#pragma once
// The nudge screen ("NudgeMain.fng"): a clock, an information line and four player panels that show
// each player's nudges left. The package says "INTROFINISHED" after its intro and "CONTINUE" at its
// end. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFeClock.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPanel.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"
#include "Maths/cTime.h"

enum GameShowNudgeChoice : s32 { GameShowNudgeChoice_FinishedIntro = 0, GameShowNudgeChoice_Finished = 1 };

class cFeGameShowPlayerPanel : public cFePlayerPanel {
public:
    explicit cFeGameShowPlayerPanel(FEPackage* package);
    void SetPlayer(u32 seat);
    // The plain decimal number on both texts.
    void SetNumberOfNudges(s32 nudges) const;
    void StartNudging() const;

    cFeStringShadow mNudgeString;
};

class cFeGameShowNudge : public cFeBase {
public:
    static constexpr u32 kPlayers = 4;

    explicit cFeGameShowNudge(FEPackage* package);
    void PlayIntro() const;
    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    // Null when the package has no clock.
    cFeClock* GetClock() { return m_Clock.GetPackage() != nullptr ? &m_Clock : nullptr; }

    cTime m_lastTime = cTime(0);
    Callback1<GameShowNudgeChoice> m_Callback;
    GUIPackageGeneric<cFeClock> m_Clock;
    cFeStringShadow m_InformationText;
    GUIPackageGeneric<cFeGameShowPlayerPanel> m_Player[kPlayers];
};
