/*
 * Fills the two texts of the trophy screen and reports its two answers; other messages, the
 * default-button request among them, are ignored by its HandleEvent.
 */
#include "Frontend/Screens/cFeTrophy.h"

#include "FEngModule/FEng/FEngStandard.h"

cFeTrophy::cFeTrophy(FEPackage* package)
    : cFeScreen(package), m_Title(package, FEHashUpper("TITLE")), m_Message(package, FEHashUpper("MESSAGE")) {}

void cFeTrophy::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEMSG_Continue) {
        m_Callback.Report(GENERICMENUCHOICE_CONTINUE);
    } else if (message == FEMSG_Back) {
        m_Callback.Report(GENERICMENUCHOICE_BACK);
    }
}

void cFeTrophy::SetMessageText(GUIStringId name, GUIStringId text) {
    m_Title.SetStringId(name);
    m_Message.SetStringId(text);
}
