/*
 * Sets up a menu that ignores Back and hands its choices to m_Answer through ReportAnswer.
 */
#include "Frontend/Screens/cFeEndGame.h"

cFeEndGameMenu::cFeEndGameMenu(FEPackage* package) : cFeGenericMenu(package) {
    DisableBackButton();
    m_Callback.callback = MakeCallback(&cFeEndGameMenu::ReportAnswer, this);
}
