/*
 * Builds the nudge screen and the player panels on it. The constructor binds the parts, starts the
 * intro, sets the information line and hides the clock; from then on the screen only passes the
 * package's two messages to m_Callback. The panels are not filled here: the owner calls SetPlayer,
 * SetNumberOfNudges and StartNudging on each.
 */
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowNudge.h"

#include <cstdio>
#include <string>

#include "FEngModule/FEng/FEngStandard.h"

cFeGameShowPlayerPanel::cFeGameShowPlayerPanel(FEPackage* package)
    : cFePlayerPanel(package), mNudgeString(package, FEHashUpper("NudgeString"), FEHashUpper("NudgeStringShadow")) {}

void cFeGameShowPlayerPanel::SetPlayer(u32 seat) {
    SetPlayerName(GetPlayerName(seat));
    SetPlayerColour(GetPlayerColour(seat));
    SetPlayerImage(seat);
}

void cFeGameShowPlayerPanel::SetNumberOfNudges(s32 nudges) const {
    char digits[16];
    // Width 0 adds no padding and precision 1 asks for at least one digit, so 0 gives "0", 12
    // gives "12" and -3 gives "-3". The longest 32-bit value, -2147483648, takes 11 characters and
    // the terminator, which fits in 16.
    std::snprintf(digits, sizeof digits, "%*.*i", 0, 1, static_cast<int>(nudges));
    // Widening one char at a time is enough because digits and the minus sign have the same values
    // in UTF-16.
    const std::u16string text(digits, digits + std::char_traits<char>::length(digits));
    mNudgeString.SetText(text.c_str());
}

void cFeGameShowPlayerPanel::StartNudging() const { SendMessageTo(FEHash("SHOWNUDGING"), FETargetCode(FETARGET_Package)); }

// The panels follow the instance names in order, so m_Player[0] is PLAYER1PANEL and m_Player[3] is
// PLAYER4PANEL.
cFeGameShowNudge::cFeGameShowNudge(FEPackage* package)
    : cFeBase(package),
      m_Clock(package, FEHashUpper("CLOCK"), PackageIdentifier<cFeClock>(nullptr)),
      m_InformationText(package, FEHashUpper("INFORMATIONTEXT"), FEHashUpper("INFORMATIONTEXTSHADOW")),
      m_Player{{package, FEHashUpper("PLAYER1PANEL"), PackageIdentifier<cFeGameShowPlayerPanel>(nullptr)},
               {package, FEHashUpper("PLAYER2PANEL"), PackageIdentifier<cFeGameShowPlayerPanel>(nullptr)},
               {package, FEHashUpper("PLAYER3PANEL"), PackageIdentifier<cFeGameShowPlayerPanel>(nullptr)},
               {package, FEHashUpper("PLAYER4PANEL"), PackageIdentifier<cFeGameShowPlayerPanel>(nullptr)}} {
    PlayIntro();
    m_InformationText.SetText(GUIStringId("$GameShowHUDNudge"));
    // Same test as GetClock, so a layout without a clock is left alone.
    if (m_Clock.GetPackage() != nullptr) {
        m_Clock.Hide();
    }
}

void cFeGameShowNudge::PlayIntro() const { SendMessageTo(FEMSG_Intro, FETargetCode(FETARGET_Package)); }

void cFeGameShowNudge::HandleEvent(u32 message, FEObject*, u32) {
    static const u32 kIntroFinished = FEHash("INTROFINISHED");
    if (message == FEMSG_Continue) {
        m_Callback(GameShowNudgeChoice_Finished);
    } else if (message == kIntroFinished) {
        m_Callback(GameShowNudgeChoice_FinishedIntro);
    }
}
