/*
 * Owns the small heap that widget groups take their list headers from. Initialise makes it once,
 * and Deinitialise, also run by the destructor, takes it down; repeating either does nothing.
 */
#include "presentation/frontend2D/ui_component/UIComponentsManager.h"

#include <new>

#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/LocalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"

namespace FE {

UIComponentsManager::~UIComponentsManager() { Deinitialise(); }

void UIComponentsManager::Initialise() {
    if (m_pInternalAllocator != nullptr) {
        return;
    }
    m_pInternalAllocator = new ("FE::UIComponentManager::LinkedList")
        Morwel::LocalAllocator(kHeapBytes, "UIComponentManagerHeap", 0, 0, 0, 0, Morwel::GlobalAllocator::GetSingleton());
}

void UIComponentsManager::Deinitialise() {
    if (m_pInternalAllocator == nullptr) {
        return;
    }
    // Destroyed by hand, then its block is freed through the global allocator.
    m_pInternalAllocator->~LocalAllocator();
    Morwel::GlobalAllocator::GetSingleton()->Free(m_pInternalAllocator, 0);
    m_pInternalAllocator = nullptr;
}

}  // namespace FE
