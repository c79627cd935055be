/*
 * Sets the button prompt when the card is built and calls m_Callback each time the package sends
 * FEMSG_Continue; the other texts are only bound to their objects by hash here.
 */
#include "Frontend/quorvane_screen_implementation/Surjo/HUD/cFeSurjoInstructions.h"

cFeSurjoInstructions::cFeSurjoInstructions(FEPackage* package)
    : cFeBase(package),
      m_TitleText(package, kTitle[0], kTitle[1]),
      m_TargetText(package, kTarget[0], kTarget[1]),
      m_PrimaryText(package, kPrimary[0], kPrimary[1]),
      m_SecondaryText(package, kSecondary[0], kSecondary[1]),
      m_PromptText(package, kPrompt[0], kPrompt[1]) {
    m_PromptText.SetText("$SurjoInstructionsButtonPrompt");
}

void cFeSurjoInstructions::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEMSG_Continue) {
        m_Callback();
    }
}
