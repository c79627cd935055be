/*
 * Puts message boxes into a GUIScreen holder and turns a raw menu choice into a message box
 * answer. The Flow functions ask the holder for a new box and set it up only when one comes back.
 * In a box that can answer, a press travels from the menu's m_Callback through GetMessageBoxChoice
 * to ReportAnswer, which calls the owner's callback stored in m_Answer.
 */
#include "Frontend/Screens/MessageBoxes.h"

GenericChoice GetMessageBoxChoice(GenericMenuChoice choice) {
    switch (choice) {
        case GENERICMENUCHOICE_ITEM1: return MESSAGEBOXCHOICE_YES;
        case GENERICMENUCHOICE_ITEM2: return MESSAGEBOXCHOICE_NO;
        case GENERICMENUCHOICE_BACK: return MESSAGEBOXCHOICE_BACK;
        default: return MESSAGEBOXCHOICE_UNKNOWN;
    }
}

cFeMessageBoxOneOption::cFeMessageBoxOneOption(FEPackage* package)
    : cFeGenericMenu(package, PackageIdentifier<cFeGenericMessageBackCard>("")) {}

void cFeMessageBoxOneOption::ReportAnswer(cFeMessageBoxOneOption* box, GenericChoice choice) {
    box->m_Answer(static_cast<MessageBoxChoice>(choice));
}

cFeMessageBox::cFeMessageBox(FEPackage* package)
    : cFeGenericMenu(package, kMessageBoxBackCard) {
    DisableBackButton();
}

cFeMessageBox* FlowToMessageBox(GUIScreen& screen, const Callback1<MessageBoxChoice>&, GUIStringId message, GUIStringId) {
    auto* box = screen.SetPackage(PackageIdentifier<cFeMessageBox>("MenuTemplate.fng"));
    if (box != nullptr) {
        box->SetMessageBoxText(message);
    }
    return box;
}

void FlowToMessageBoxWithContinue(GUIScreen& screen, const Callback1<MessageBoxChoice>& callback, GUIStringId message,
                                  GUIStringId, bool allowBack,
                                  const PackageIdentifier<cFeGenericMessageBackCard>& backCard) {
    auto* box = screen.SetPackage(PackageIdentifier<cFeMessageBoxOneOption>("MenuTemplate.fng"));
    if (box == nullptr) {
        return;
    }
    // The background goes first: swapping the card destroys and rebuilds it, so a text set earlier
    // would be lost with the old card.
    box->SetBackground(backCard);
    if (!allowBack) {
        box->DisableBackButton();
    }
    box->SetMessageBoxText(message);
    box->m_Answer = callback;
    // The binding is stored in the box it points to. With the adaptor below, item 1 reaches
    // ReportAnswer as MESSAGEBOXCHOICE_YES.
    box->m_Callback.callback = MakeCallback(&cFeMessageBoxOneOption::ReportAnswer, box);
    box->m_Callback.adaptor = &GetMessageBoxChoice;
}

void FlowToMessageBoxYesNo(GUIScreen& screen, const Callback1<MessageBoxChoice>& callback, GUIStringId message,
                           GUIStringId title, bool allowBack) {
    FlowToMessageBoxWithContinue(screen, callback, message, title, allowBack, kMessageBoxBackCard);
}
