#pragma once
// The render framework's two heaps, carved at start-up out of one block of graphics memory: the
// "RenderHeap" (the framework's long-lived objects: modules pre-initialise with it, the shader core's
// texture and material managers live in it) and, after it, the "SceneHeap" (the shader core's frame
// memory). Sizes, names and alignments come from four small key tables indexed by heap. A heap that
// cannot be made stops the program: everything after start-up draws from them.
#include "Common/KeyTables.h"
#include "framework/core/MemoryHandler/LocalAllocator.h"
#include "platform/types.h"

class cHeapManager {
public:
    static constexpr u32 kHeapCount = 2;
    static constexpr u32 kRenderHeap = 0;
    static constexpr u32 kSceneHeap = 1;
    // Bytes between two heaps in the block.
    static constexpr u32 kHeapGap = 4096;

    // Builds both heaps from one graphics block; called once by the framework's pre-open step, before
    // the frame driver's application start. A missing block or heap: one diagnostic line, then the
    // platform's fatal stop.
    void Init();
    void CliInit() {}
    bool IsInitialised() const { return mHeapMemBase != nullptr; }

    // The heap modules pre-initialise with.
    Zeph::Allocator::ITaggedAllocator* RenderHeap() { return &Heaps[kRenderHeap]; }
    Zeph::Allocator::ITaggedAllocator* SceneHeap() { return &Heaps[kSceneHeap]; }
    // The table sizes; the display list takes the scene heap less the frame's copy arena.
    static u32 HeapSize(u32 heap);

    // Tests only: forgets the heaps (they go with the graphics heap the test resets).
    void ResetForTests();

    Morwel::LocalAllocator Heaps[kHeapCount];
    u32 HeapSizes[kHeapCount] = {};
    void* HeapAddrs[kHeapCount] = {};
    void* mHeapMemBase = nullptr;
    u32 mHeapTotalSize = 0;

    static cHeapManager Singleton;
};

extern cKeyStringTable gHeapNamesTable;
extern cKeyValueTable gHeapSizesTable;
extern cKeyValueTable gHeapAlignmentsTable;  // as a power of two
extern cKeyValueTable gHeapTypesTable;       // not read by the set-up
