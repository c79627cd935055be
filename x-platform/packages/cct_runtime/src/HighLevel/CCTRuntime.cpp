#include "kettra_rt_cct/CCTRuntime.h"

#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/LocalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"

namespace Zeph::CCT {

Morwel::LocalAllocator* g_pCCTAllocator = nullptr;
EventHandlerFunc g_evHandler = nullptr;

namespace {

constexpr u32 kHeapBytes = 409600;
constexpr s32 kHeapAlignment = 4;

}  // namespace

int Initialise(EventHandlerFunc handler) {
    if (g_pCCTAllocator == nullptr) {
        g_pCCTAllocator = new ("Zeph::CCT::Initialise") Morwel::LocalAllocator(kHeapBytes, "CCTHeap", 0, kHeapAlignment, 0, 0,
                                                                                 Morwel::GlobalAllocator::GetSingleton());
    }
    g_evHandler = handler;
    return 1;
}

void ResetForTests() {
    g_pCCTAllocator = nullptr;
    g_evHandler = nullptr;
}

}  // namespace Zeph::CCT
