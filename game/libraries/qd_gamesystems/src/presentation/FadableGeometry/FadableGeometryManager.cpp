/*
 * Holds one block of pointer slots taken from the global allocator. A non-null array pointer is
 * the mark of being open: Initialise returns at once when it is set, and DeInitialise, which the
 * destructor also runs, may be repeated because it clears the pointer.
 */
#include "presentation/FadableGeometry/FadableGeometryManager.h"

#include "Allocator/TagValuePair.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"

FadableGeometryManager::~FadableGeometryManager() { DeInitialise(); }

void FadableGeometryManager::Initialise() {
    if (m_FadableComponents != nullptr) {
        return;
    }
    const Zeph::TagValuePair options(Zeph::kTagAllocationName, "FadableGeometryManager::Initialise");
    void* block = Morwel::GlobalAllocator::GetSingleton()->Alloc(kCapacity * sizeof(FadableComponent*), options);
    // On failure nothing has changed yet, so a later Initialise tries again.
    if (block == nullptr) {
        return;
    }
    m_FadableComponents = static_cast<FadableComponent**>(block);
    for (s32 i = 0; i < kCapacity; ++i) {
        m_FadableComponents[i] = nullptr;
    }
    m_NumFabableComponents = 0;
    m_FadableComponentsSize = kCapacity;
}

void FadableGeometryManager::DeInitialise() {
    if (m_FadableComponents != nullptr) {
        Morwel::GlobalAllocator::GetSingleton()->Free(m_FadableComponents, 0);
    }
    m_FadableComponents = nullptr;
    m_NumFabableComponents = 0;
    m_FadableComponentsSize = 0;
}
