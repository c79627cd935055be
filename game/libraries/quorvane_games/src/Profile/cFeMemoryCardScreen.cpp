/*
 * Fills the generic menu with a message, asks the package to play itself out, and tracks in
 * m_RunningScript whether one of its scripts is still running.
 */
#include "Profile/cFeMemoryCardScreen.h"

#include "FEngModule/FEng/FEPackage.h"
#include "FEngModule/FEng/FEngStandard.h"

cFeMemoryCardScreen::cFeMemoryCardScreen(FEPackage* package)
    : cFeGenericMenu(package, PackageIdentifier<cFeGenericMessageBackCard>(nullptr), PackageIdentifier<cFeGenericTitle>("Cloud_Header.fng")) {
    DisableBackButton();
    DisableTitle();
}

void cFeMemoryCardScreen::SetAsNoPrompts() { RemoveUnusedButtons(0); }

void cFeMemoryCardScreen::SetMessage(GUIStringId label) { SetAsMessageBox(label); }

void cFeMemoryCardScreen::SetMessage(const char16_t* text) {
    SetBackground(kMessageBoxBackCard);
    m_BackCard.cFeStringShadow::SetText(text);
}

void cFeMemoryCardScreen::RemoveScreen() { SendMessageTo(FEHash("REMOVE"), FETargetCode(FETARGET_Package)); }

void cFeMemoryCardScreen::HandleEvent(u32 message, FEObject* object, u32 param) {
    if (message == kScriptStarted) {
        m_RunningScript = true;
    } else if (message == FEHash("REMOVED") || message == kScriptEnded) {
        // Removal counts as an end as well, so the flag clears without a separate script-end
        // event. Script and removal events stop here and do not reach the generic menu.
        m_RunningScript = false;
    } else {
        cFeGenericMenu::HandleEvent(message, object, param);
    }
}
