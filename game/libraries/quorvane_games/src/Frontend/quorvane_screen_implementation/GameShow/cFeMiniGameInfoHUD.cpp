/*
 * Sets up the continue prompt and starts its intro, then reports in two stages: m_Action at the
 * press and m_Outro when the package sends its outro message.
 */
#include "Frontend/quorvane_screen_implementation/GameShow/cFeMiniGameInfoHUD.h"

#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"

cFeMiniGameInfoHUD::cFeMiniGameInfoHUD(FEPackage* package)
    : cFeBase(package), m_ContinuePrompt(package, kContinuePrompt, PackageIdentifier<cFePromptSmall>(nullptr)) {
    m_ContinuePrompt.mText.SetText(GUIStringId("$OptionContinue"));
    m_ContinuePrompt.SetButtonIcon(GUI_BUTTONICONID_ACCEPT);
    SendMessageTo(FEMSG_Intro, FETargetCode(FETARGET_Package));
}

void cFeMiniGameInfoHUD::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEMSG_Continue) {
        // The outro is requested before m_Action runs, so the action begins while the prompt may
        // still be on screen.
        SendMessageTo(FEMSG_Outro, FETargetCode(FETARGET_Package));
        m_Action();
    } else if (message == FEMSG_Outro) {
        m_Outro();
    }
}
