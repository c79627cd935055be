#pragma once
// The global heap rebuilt for the next test, and the message registry carved from it forgotten with it:
// kept, the registry's next registration would take its name from a heap that is no longer there.
#include "framework/core/EventHandler/EventHandler.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"

namespace GameSystemsTest {

inline void ResetGlobalHeap() {
    Morwel::GlobalAllocator::ResetForTests();
    KVS::ResetMessageSystem();
}

}  // namespace GameSystemsTest
