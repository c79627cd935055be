#pragma once
// The render framework's heap manager. Of its two heaps it carves the "SceneHeap" (the shader core's
// frame memory and render surfaces) from the global allocator; modules pre-initialise with the global
// heap in place of the "RenderHeap".
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}

class cHeapManager {
public:
    static constexpr u32 kSceneHeapSize = 0x5B9000;

    // Called once by the framework's pre-open step, before the screen is opened; makes the scene heap.
    void Init();
    bool IsInitialised() const { return mInitialised; }
    // Null before Init or when the global allocator had no room for it.
    Zeph::Allocator::ITaggedAllocator* SceneHeap() const { return mSceneHeap; }
    // Tests only: forgets the heap (it goes with the global allocator the test resets).
    void ResetForTests();

    static cHeapManager Singleton;

private:
    bool mInitialised = false;
    Zeph::Allocator::ITaggedAllocator* mSceneHeap = nullptr;
};
