#pragma once
// Message boxes: a title, a message on the back card and none, one or two answer buttons, each a
// generic menu on "MenuTemplate.fng" that replaces the holder's screen. The first button answers yes
// and the second no whatever their texts say. A box stays in its holder after it has answered, until
// the owner shows something else there. Also the confirmation question. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GUIStringId.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"
#include "platform/types.h"

enum MessageBoxChoice : s32 {
    MESSAGEBOXCHOICE_YES = 0,
    MESSAGEBOXCHOICE_NO = 1,
    MESSAGEBOXCHOICE_BACK = 2,
    MESSAGEBOXCHOICE_TIMEOUT = 3,
    MESSAGEBOXCHOICE_UNKNOWN = 4,
};

// Item 1 is yes and item 2 no; back is back; anything else is unknown.
GenericChoice GetMessageBoxChoice(GenericMenuChoice choice);

// No buttons, no title bar, on the message back card.
class cFeMessageBox : public cFeGenericMenu {
public:
    explicit cFeMessageBox(FEPackage* package);
};

// One button, no title bar, no back card of its own.
class cFeMessageBoxOneOption : public cFeGenericMenu {
public:
    explicit cFeMessageBoxOneOption(FEPackage* package);
};

// "$OptionYes" and "$OptionNo" on the message back card.
class cFeMessageBoxYesNo : public cFeGenericMenu {
public:
    explicit cFeMessageBoxYesNo(FEPackage* package);
};

// Two buttons whose texts the flow gives, on the message back card.
class cFeMessageBoxTwoOptions : public cFeGenericMenu {
public:
    explicit cFeMessageBoxTwoOptions(FEPackage* package);
};

// "Are you sure?": item 1 accepts, item 2 declines. Left and right on the pad stay off while it is up
// and are switched on again as it goes.
class cFeAreYouSure : public cFeGenericMenu {
public:
    explicit cFeAreYouSure(FEPackage* package);
    ~cFeAreYouSure() override;
};

// The box that cannot be answered: no buttons, Back disabled; its owner replaces it when the awaited
// work is done. The box, or null when it cannot be allocated (the holder is then empty).
cFeMessageBox* FlowToMessageBox(GUIScreen& screen, const Callback1<MessageBoxChoice>& callback, GUIStringId message,
                                GUIStringId title);
// A "$OptionContinue" box framed by the given back card; Continue answers yes, Back answers only
// with allowBack.
cFeMessageBoxOneOption* FlowToMessageBoxWithContinue(GUIScreen& screen, const Callback1<MessageBoxChoice>& callback,
                                                     GUIStringId message, GUIStringId title, bool allowBack,
                                                     const PackageIdentifier<cFeGenericMessageBackCard>& backCard);
cFeMessageBoxYesNo* FlowToMessageBoxYesNo(GUIScreen& screen, const Callback1<MessageBoxChoice>& callback,
                                          GUIStringId message, GUIStringId title, bool allowBack);
// The first prompt answers yes, the second no.
cFeMessageBoxTwoOptions* FlowToMessageBoxWithTwoPrompts(GUIScreen& screen, const Callback1<MessageBoxChoice>& callback,
                                                        GUIStringId message, GUIStringId firstPrompt,
                                                        GUIStringId secondPrompt, GUIStringId title, bool allowBack);
