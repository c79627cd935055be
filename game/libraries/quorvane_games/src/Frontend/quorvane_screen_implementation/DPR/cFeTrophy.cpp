#include "Frontend/quorvane_screen_implementation/DPR/cFeTrophy.h"

#include <memory>

cFeTrophy::cFeTrophy(FEPackage* package) : cFeGenericMenu(package) {
    // The menu's own card code goes with the plain card before the trophy card takes the instance, so
    // no code object is left on a package that has been unloaded.
    SetBackground(PackageIdentifier<cFeGenericMessageBackCard>(kBackCardPackage));
    std::destroy_at(&m_MessageBox);
    std::construct_at(&m_MessageBox, package, kMessageBox, PackageIdentifier<cFeBackCardTrophy>(nullptr));
    SetAsSinglePrompt();
    SetTitleText(GUIStringId("$UnlockedTrophyTitle"));
    SetMenuItemText(0, GUIStringId("$OptionContinue"));
}

void cFeTrophy::SetMessageText(GUIStringId name, GUIStringId text) {
    m_MessageBox.cFeStringShadow::SetText(name);
    m_MessageBox.mDescription.SetText(text);
}
