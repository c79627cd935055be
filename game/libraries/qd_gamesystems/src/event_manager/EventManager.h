#pragma once
// The entity event manager. Entity events are not built yet: the manager exists as the singleton the
// game's services expect and records its initialisation.
#include "Common/Singleton.h"
#include "framework/core/EventHandler/EventHandler.h"

class EventManager : public KVS::CEventHandler, public BasicSingleton<EventManager> {
public:
    EventManager() = default;
    // Needs the message data manager created and initialised first.
    void Initialise() { mInitialised = true; }
    void HandleEvents(KVS::CMsg&) override {}
    bool IsInitialised() const { return mInitialised; }

private:
    bool mInitialised = false;
};
