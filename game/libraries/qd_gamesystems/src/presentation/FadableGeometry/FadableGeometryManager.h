#pragma once
// The level's fadable geometry. None is registered yet: the manager exists while a level's services do
// and records its state.
#include "Common/Singleton.h"

class FadableGeometryManager : public BasicSingleton<FadableGeometryManager> {
public:
    FadableGeometryManager() = default;
    virtual ~FadableGeometryManager() = default;
    void Initialise() { mInitialised = true; }
    void DeInitialise() { mInitialised = false; }
    bool IsInitialised() const { return mInitialised; }

private:
    bool mInitialised = false;
};
