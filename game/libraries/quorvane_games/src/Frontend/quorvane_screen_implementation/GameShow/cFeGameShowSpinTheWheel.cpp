/*
 * Shows help during a wheel spin through two text pairs: the screen's own information line, set
 * once, and the player item's line, which SetHelpText changes. Each of the two classes has its own
 * m_Callback, so the item's continue and the screen's finish reach the owner separately.
 */
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowSpinTheWheel.h"

#include "FEngModule/FEng/FEngStandard.h"

cFePlayerTextItem::cFePlayerTextItem(FEPackage* package)
    : cFeBase(package),
      mString(package, FEHashUpper("TEXTSTRING"), FEHashUpper("TEXTSTRINGSHADOW")),
      mPlayer(package, FEHashUpper("PLAYERIMAGE"), PackageIdentifier<cFeScoresPlayer>(nullptr)) {}

void cFePlayerTextItem::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEMSG_Continue) {
        m_Callback();
    }
}

cFeGameShowSpinTheWheel::cFeGameShowSpinTheWheel(FEPackage* package)
    : cFeBase(package),
      m_Player(package, FEHashUpper("PLAYERTEXTITEM"), PackageIdentifier<cFePlayerTextItem>(nullptr)),
      m_InformationText(package, FEHashUpper("TEXTSTRING"), FEHashUpper("TEXTSTRINGSHADOW")) {
    m_InformationText.SetText(GUIStringId("$GameShowHUDSpin"));
    // Gets past the repeat check in SetHelpText because m_CurrentText starts as eInvalid.
    SetHelpText(eHelpText_Idle);
    SendMessageTo(FEHash("SHOWTEXT"), FETargetCode(FETARGET_Package));
}

void cFeGameShowSpinTheWheel::SetHelpText(HelpText text) {
    if (text == m_CurrentText) {
        return;
    }
    static constexpr const char* kLabels[] = {"$GameShowHUDSpinIdle", "$GameShowHUDSpinGrabbed", "$GameShowHUDSpinRelease"};
    // Guards the index into kLabels, which has entries 0 to 2. eInvalid is 3, so after a valid
    // text it selects the empty one instead of reading past the end.
    const bool known = text >= eHelpText_Idle && text <= eHelpText_Release;
    m_Player.mString.SetText(known ? GUIStringId(kLabels[text]) : GUISTRINGID_EMPTY);
    // Unknown values are stored too, so repeating one is also skipped.
    m_CurrentText = text;
}

void cFeGameShowSpinTheWheel::HandleEvent(u32 message, FEObject*, u32) {
    static const u32 kFinished = FEHash("FINISHED");
    if (message == kFinished) {
        m_Callback();
    }
}
