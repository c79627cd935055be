#pragma once
// The overlay shown while the shell restarts the game after a request to return to the start. Its
// package answers "CONTINUE" once it has gone; the callback may destroy the screen, so nothing
// touches it after. Main thread only.
#include "Common/Callback.h"
#include "Frontend/cFeBase.h"

class cFeRestarting : public cFeBase {
public:
    explicit cFeRestarting(FEPackage* package) : cFeBase(package) {}

    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback0<> mCallback;
};
