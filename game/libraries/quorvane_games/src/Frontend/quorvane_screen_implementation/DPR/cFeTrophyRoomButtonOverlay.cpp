/*
 * Binds three prompts and the statistics ticker to instances in the package, gives each prompt its
 * icon and text once, and later sends the messages that take the bar away.
 */
#include "Frontend/quorvane_screen_implementation/DPR/cFeTrophyRoomButtonOverlay.h"

#include "FEngModule/FEng/FEPackage.h"

namespace {

void SetPrompt(cFePromptSmall& prompt, const char16_t* icon, GUIStringId text) {
    prompt.SetButtonIcon(icon);
    prompt.mText.SetText(text);
}

}  // namespace

cFeTrophyRoomButtonOverlay::cFeTrophyRoomButtonOverlay(FEPackage* package)
    : cFeBase(package),
      m_ChangeButton(package, kChangeButton, PackageIdentifier<cFePromptSmall>(nullptr)),
      m_BackButton(package, kBackButton, PackageIdentifier<cFePromptSmall>(nullptr)),
      m_ViewButton(package, kViewButton, PackageIdentifier<cFePromptSmall>(nullptr)),
      m_StatsTicker(package, kStatsTicker, PackageIdentifier<cFeTrophyStatsTicker>(nullptr)) {
    SetPrompt(m_ChangeButton, GUI_BUTTONICONID_DPAD, GUIStringId("$TrophyRoomMove"));
    SetPrompt(m_BackButton, GUI_BUTTONICONID_CANCEL, GUIStringId("$TrophyRoomBack"));
    SetPrompt(m_ViewButton, GUI_BUTTONICONID_ACCEPT, GUIStringId("$TrophyRoomView"));
}

void cFeTrophyRoomButtonOverlay::PlayOutro() {
    // The ticker and the overlay are tested separately, so a ticker without a package is skipped
    // and the overlay's own outro is still sent. The call returns without waiting for either
    // animation.
    if (m_StatsTicker.GetPackage() != nullptr) {
        m_StatsTicker.SendMessageTo(FEHashUpper("HIDE"), FETargetCode(FETARGET_Package));
    }
    if (GetPackage() != nullptr) {
        SendMessageTo(FEHashUpper("Outro"), FETargetCode(FETARGET_Package));
    }
}
