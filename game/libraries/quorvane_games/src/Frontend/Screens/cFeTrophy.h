#pragma once
// The trophy information screen: the trophy's name and its description. "CONTINUE" and "BACK" from the
// package are reported as the menu choices of the same names.
#include "Frontend/ChoiceCallbackAdaptor.h"
#include "Frontend/GUIObjects.h"
#include "Frontend/GenericMenuChoice.h"
#include "Frontend/cFeBase.h"

class cFeTrophy : public cFeScreen {
public:
    explicit cFeTrophy(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    // The name goes to the title text, the description to the message text.
    void SetMessageText(GUIStringId name, GUIStringId text);

    GUIString m_Title;
    GUIString m_Message;
    ChoiceCallbackAdaptor<GenericMenuChoice> m_Callback;
};
