#pragma once
// The random-number service. Its generators are not built yet: the manager exists as the singleton the
// game's services expect and records its initialisation.
#include "Common/Singleton.h"

class RandomNumberManager : public BasicSingleton<RandomNumberManager> {
public:
    RandomNumberManager() = default;
    void Initialise() { mInitialised = true; }
    bool IsInitialised() const { return mInitialised; }

private:
    bool mInitialised = false;
};
