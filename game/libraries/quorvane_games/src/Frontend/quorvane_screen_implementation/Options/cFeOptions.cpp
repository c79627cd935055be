#include "Frontend/quorvane_screen_implementation/Options/cFeOptions.h"

namespace {
// The options menus get their frame from the flow.
const PackageIdentifier<cFeGenericMessageBackCard> kNoBackCard("");
const PackageIdentifier<cFeGenericTitle> kTitle(kTitlePackageSmall);
}  // namespace

cFeOptions::cFeOptions(FEPackage* package) : cFeMenu(package, 4, GUIStringId("$OptionsMenuTitle"), kNoBackCard, kTitle) {}

void cFeOptions::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == FEMSG_Back) {
        m_Callback(OPTIONSCHOICE_BACK);
        return;
    }
    if (message != FEMSG_Continue) {
        return;
    }
    switch (LastPressedItem()) {
        case 0: m_Callback(OPTIONSCHOICE_HINTS); break;
        case 1: m_Callback(OPTIONSCHOICE_VIBRATION); break;
        case 2: m_Callback(m_InPause ? OPTIONSCHOICE_BACK : OPTIONSCHOICE_CREDITS); break;
        case 3: m_Callback(OPTIONSCHOICE_BACK); break;
        default: break;
    }
}

void cFeOptions::SetOnline(bool) { SetDefaultButton(GENERICMENUITEM_IDENTIFIERS[0]); }

void cFeOptions::SetInPause(bool inPause) {
    if (inPause) {
        m_InPause = true;
    }
}

cFeOptionsSubMenu::cFeOptionsSubMenu(FEPackage* package, u32 items, GUIStringId title)
    : cFeMenu(package, items, title, kNoBackCard, kTitle) {}

void cFeOptionsSubMenu::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == FEMSG_Back) {
        m_Callback();
    }
}
