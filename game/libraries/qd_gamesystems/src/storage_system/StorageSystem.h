#pragma once
// The game's storage service and its memory-card game object. Init makes the storage module's two
// heaps, its message texts and its icon list (so the "ICO" handler is registered before the streams
// load); the running tick pumps the game object once its library instance exists. The game object is
// made by the storage layer, not here: until then the commands that need one find none.
#include "Common/Singleton.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "modules/Storage/GameInterfaceREV.h"

namespace Morwel {
class LocalAllocator;
}

namespace NStorage {

// The game's memory-card game object.
class VellicGame : public Morwel::MEMCARD::GameInterfaceCommon {
public:
    // The profiles a save holds (the profile manager's records).
    static constexpr s32 kProfileCount = 104;
};

class System : public KVS::CEventHandler, public BasicSingleton<System> {
public:
    static constexpr u32 kStorageHeapSize = 32 * 1024;
    static constexpr u32 kLibraryHeapSize = 128 * 1024;

    System() = default;
    void Init();
    // The running tick pumps the game object.
    void HandleEvents(KVS::CMsg& msg) override;
    // The pump, when the game object has its library instance.
    s32 SimUpdate();
    bool IsInitialised() const { return mInitialised; }

    VellicGame* m_pVellicGame = nullptr;

private:
    bool mInitialised = false;
    Morwel::LocalAllocator* mStorageHeap = nullptr;
    Morwel::LocalAllocator* mLibraryHeap = nullptr;
};

// The text callback the game hands the storage module.
const char16_t* PlatformLocaleGetStrCallback(u32 messageNumber);

// Tests only: forgets the module's singletons and heaps (their memory goes with the heaps).
void ForgetStorageForTests();

}  // namespace NStorage
