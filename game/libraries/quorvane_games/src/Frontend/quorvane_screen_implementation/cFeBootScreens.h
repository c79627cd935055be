#pragma once
// The screens of the boot sequence: the wrist-strap notice, the maker and licensor legal notice and
// the press-start screen. Each calls its m_Callback, set by the boot flow, when its package sends
// "CONTINUE". Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"
#include "Frontend/cFeBase.h"

class cFeWiiStrap : public cFeScreen {
public:
    explicit cFeWiiStrap(FEPackage* package) : cFeScreen(package) {}
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback0<> m_Callback;
};

class cFeZephQuorvaneLegalScreen : public cFeBase {
public:
    explicit cFeZephQuorvaneLegalScreen(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    // The notice goes to the back card's text and its shadow.
    void SetText(GUIStringId text) const { m_MessageBox.SetText(text); }

    Callback0<> m_Callback;
    GUIPackageGeneric<cFeGenericMessageBackCard> m_MessageBox;
};

class cFePressStart : public cFeScreen {
public:
    explicit cFePressStart(FEPackage* package) : cFeScreen(package) {}
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback0<> m_Callback;
};
