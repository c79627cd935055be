#pragma once
// The just-play screen: the players say how many take part and with which controllers. It answers
// once the first background movie has finished, on "CONTINUE", with every connected controller taking
// part in controller order (the UI's controller, or controller 0, alone when none is known to be connected).
// On the console the menu's choice then hands the console to another program on the disc; the host has
// none, so the hand-over goes to whoever installed it (the lift takes the players into the hub).
#include "Common/Callback.h"
#include "Frontend/cFeBase.h"
#include "platform/types.h"

struct JustPlayResultArgs {
    u32 playerCount;
    u32 controllerCount;
    u32* activeControllers;  // one controller index per player
};

class cFeJustPlay : public cFeScreen {
public:
    explicit cFeJustPlay(FEPackage* package) : cFeScreen(package) {}

    void SetCallback(const Callback1<const JustPlayResultArgs&>& callback) { m_Callback = callback; }
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback1<const JustPlayResultArgs&> m_Callback;
    // Runs last in the answer: it may take this screen down.
    static Callback1<const JustPlayResultArgs&> s_HandOver;
    u32 m_Controllers[GuiComponentsDetail::kControllers] = {};
};
