#pragma once
// The legacy UI components. None is built yet: the manager exists as the singleton the game's services
// expect and records its initialisation.
#include "Common/Singleton.h"

namespace FE {

class UIComponentsManager : public BasicSingleton<UIComponentsManager> {
public:
    UIComponentsManager() = default;
    void Initialise() { mInitialised = true; }
    bool IsInitialised() const { return mInitialised; }

private:
    bool mInitialised = false;
};

}  // namespace FE
