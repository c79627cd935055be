/*
 * Stores the resources it is handed and gives them back on destruction; the constructor itself
 * allocates nothing.
 */
#include "framework/core/input/TarnInputSystem.h"

#include "Allocator/IAllocator.h"

namespace Morwel::Framework {

TarnInputSystem::TarnInputSystem(Zeph::Allocator::IAllocator* allocator, Event* eventQueue, s32 queueSize,
                                 ITarnInputInterface* inputInterface, const ConfigOptions& options)
    : m_pAllocator(allocator),
      m_pEventQueue(eventQueue),
      m_pTarnInputInterface(inputInterface),
      m_ConfigOptions(options),
      m_CurrQueuePosition(0),
      m_QueueSize(queueSize),
      m_Locked(false) {}

TarnInputSystem::~TarnInputSystem() {
    // The queue goes back first, while the allocator it came from is still referenced.
    if (m_pAllocator != nullptr) {
        m_pAllocator->Free(m_pEventQueue, 0);
    }
    m_pEventQueue = nullptr;
    if (m_pTarnInputInterface != nullptr) {
        m_pTarnInputInterface->Release();
        m_pTarnInputInterface = nullptr;
    }
    if (m_ConfigOptions.mAllocator != nullptr) {
        m_ConfigOptions.mAllocator->Release();
    }
    // Comes last because freeing the queue needed this allocator, and this may be its final
    // reference. The options' allocator is released separately, as it carries a reference of its
    // own.
    if (m_pAllocator != nullptr) {
        m_pAllocator->Release();
    }
}

}  // namespace Morwel::Framework
