#pragma once
// The game's storage service. Saving is not built yet: the service exists as the singleton the game's
// services expect and records its initialisation.
#include "Common/Singleton.h"
#include "framework/core/EventHandler/EventHandler.h"

namespace NStorage {

class System : public KVS::CEventHandler, public BasicSingleton<System> {
public:
    System() = default;
    void Init() { mInitialised = true; }
    void HandleEvents(KVS::CMsg&) override {}
    bool IsInitialised() const { return mInitialised; }

private:
    bool mInitialised = false;
};

}  // namespace NStorage
