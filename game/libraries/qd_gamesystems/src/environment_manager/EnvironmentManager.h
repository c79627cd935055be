#pragma once
// The level service for screen fades. Fades are not built yet: the manager exists while a level's
// services do and records its state.
#include "Common/Singleton.h"

class EnvironmentManager : public BasicSingleton<EnvironmentManager> {
public:
    EnvironmentManager() = default;
    virtual ~EnvironmentManager() = default;
    void Initialise() { mInitialised = true; }
    void Deinitialise() { mInitialised = false; }
    bool IsInitialised() const { return mInitialised; }

private:
    bool mInitialised = false;
};
