#pragma once
// Message boxes: a message on the back card, a title and one answer button. The box stays in the
// holder after it has answered, until the owner shows something else there. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GUIStringId.h"
#include "Frontend/Screens/cFeMenu.h"
#include "platform/types.h"

enum MessageBoxChoice : s32 {
    MESSAGEBOXCHOICE_YES = 0,
    MESSAGEBOXCHOICE_NO = 1,
    MESSAGEBOXCHOICE_BACK = 2,
    MESSAGEBOXCHOICE_TIMEOUT = 3,
    MESSAGEBOXCHOICE_UNKNOWN = 4,
};

// The back card that frames the front end's message boxes.
inline constexpr PackageIdentifier<cFeGenericMessageBackCard> kMessageBoxBackCard("BackCard_MessageBox.fng");

// Item 1 is yes and item 2 no whatever their texts say; back is back; anything else is unknown.
GenericChoice GetMessageBoxChoice(GenericMenuChoice choice);

// The box with one Continue button.
class cFeMessageBoxOneOption : public cFeGenericMenu {
public:
    explicit cFeMessageBoxOneOption(FEPackage* package);

    // Passes the menu's adapted answer on to m_Answer.
    static void ReportAnswer(cFeMessageBoxOneOption* box, GenericChoice choice);

    Callback1<MessageBoxChoice> m_Answer;
};

// A box that cannot be answered: no buttons, Back disabled. Its owner replaces it when the awaited
// work is done.
class cFeMessageBox : public cFeGenericMenu {
public:
    explicit cFeMessageBox(FEPackage* package);
};

// Replaces the holder's screen by an unanswerable box on "MenuTemplate.fng" with the message on the
// message back card; the callback is kept for the owner but never called. The box, or null when it
// cannot be allocated (the holder is then empty).
cFeMessageBox* FlowToMessageBox(GUIScreen& screen, const Callback1<MessageBoxChoice>& callback, GUIStringId message,
                                GUIStringId title);

// Replaces the holder's screen by a Continue box on "MenuTemplate.fng" framed by the back card; the
// Back button answers only with allowBack. Continue answers MESSAGEBOXCHOICE_YES. Nothing is set up
// when the box cannot be allocated: the holder is then empty.
void FlowToMessageBoxWithContinue(GUIScreen& screen, const Callback1<MessageBoxChoice>& callback, GUIStringId message,
                                  GUIStringId title, bool allowBack,
                                  const PackageIdentifier<cFeGenericMessageBackCard>& backCard);

// The same box on the message back card, its item 1 answering MESSAGEBOXCHOICE_YES and item 2
// MESSAGEBOXCHOICE_NO (the package labels them).
void FlowToMessageBoxYesNo(GUIScreen& screen, const Callback1<MessageBoxChoice>& callback, GUIStringId message,
                           GUIStringId title, bool allowBack);
