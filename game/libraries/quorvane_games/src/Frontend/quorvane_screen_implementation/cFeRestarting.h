#pragma once
// The overlay shown while a game restarts. Its package closes itself when told "OUTRO" and answers
// "CONTINUE" once it has gone; the callback may destroy the screen, so nothing touches it after.
#include "Common/Callback.h"
#include "Frontend/cFeBase.h"

class cFeRestarting : public cFeScreen {
public:
    explicit cFeRestarting(FEPackage* package) : cFeScreen(package) {}

    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback0<> m_Callback;
};
