#pragma once
// The game's storage service and its memory-card game object. Saving is not built yet: the service
// records its initialisation and has no game object (null until the storage layer creates one), so
// the commands that need one find none.
#include "Common/Singleton.h"
#include "modules/Storage/GameInterface.h"
#include "framework/core/EventHandler/EventHandler.h"

namespace NStorage {

// The game's memory-card game object.
class VellicGame : public Morwel::MEMCARD::GameInterfaceOldAPI {
public:
    // The profiles a save holds (the profile manager's records).
    static constexpr s32 kProfileCount = 104;
};

class System : public KVS::CEventHandler, public BasicSingleton<System> {
public:
    System() = default;
    void Init() { mInitialised = true; }
    void HandleEvents(KVS::CMsg&) override {}
    bool IsInitialised() const { return mInitialised; }

    VellicGame* m_pVellicGame = nullptr;

private:
    bool mInitialised = false;
};

}  // namespace NStorage
