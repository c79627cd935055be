#pragma once
// Owner of the 4 KB heap the legacy groups take their list headers from ("UIComponentManagerHeap",
// carved from the global allocator). Created among the game services; main thread only.
#include "Common/Singleton.h"
#include "platform/types.h"

namespace Morwel {
class LocalAllocator;
}

namespace FE {

class UIComponentsManager : public BasicSingleton<UIComponentsManager> {
public:
    static constexpr u32 kHeapBytes = 4096;

    UIComponentsManager() = default;
    ~UIComponentsManager();
    // Creates the heap (once).
    void Initialise();
    // Deletes the heap; null afterwards.
    void Deinitialise();
    Morwel::LocalAllocator* Allocator() const { return m_pInternalAllocator; }
    bool IsInitialised() const { return m_pInternalAllocator != nullptr; }

    Morwel::LocalAllocator* m_pInternalAllocator = nullptr;
};

}  // namespace FE
