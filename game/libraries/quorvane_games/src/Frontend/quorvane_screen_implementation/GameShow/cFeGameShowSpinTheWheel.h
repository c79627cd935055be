#pragma once
// The help screen while a player spins the wheel ("SpinTheWheel.fng"): the spinning player's item (name,
// picture and a help line that follows the player's grip) and the screen's own information line. The
// package says "FINISHED" once its intro has played; the item says "CONTINUE". Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"
#include "Frontend/quorvane_screen_implementation/Highscores/cFeScores.h"

class cFePlayerTextItem : public cFeBase {
public:
    explicit cFePlayerTextItem(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback0<> m_Callback;
    cFeStringShadow mString;
    GUIPackageGeneric<cFeScoresPlayer> mPlayer;
};

class cFeGameShowSpinTheWheel : public cFeBase {
public:
    enum HelpText : s32 { eHelpText_Idle = 0, eHelpText_Grabbed = 1, eHelpText_Release = 2, eInvalid = 3 };

    explicit cFeGameShowSpinTheWheel(FEPackage* package);
    // The same text again touches nothing; a value outside the three shows the empty text.
    void SetHelpText(HelpText text);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    HelpText m_CurrentText = eInvalid;
    bool mPlayedOutro = false;
    Callback0<> m_Callback;
    GUIPackageGeneric<cFePlayerTextItem> m_Player;
    cFeStringShadow m_InformationText;
};
