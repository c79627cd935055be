#pragma once
// The operating system's own heaps over an arena of console memory.
//
// Rules of this layer:
// - OSInitAlloc takes one arena (for example the whole MEM1 arena) and makes room for maxHeaps heaps;
//   it returns the arena's new low end. Calling it again starts afresh: every heap is forgotten.
// - OSCreateHeap lays a heap over [start, end) inside that arena, both ends moved inwards to 32 bytes.
// - Blocks are 32-byte aligned and taken first-fit from the lowest free address; freeing merges
//   neighbouring free space. A heap that cannot serve a request returns null.
// - Misuse (an unknown heap, a block the heap did not give) is reported and ignored.
// - The blocks lie in console memory; the heap's bookkeeping is kept on the host. Safe from any thread.
#include "platform/types.h"

using OSHeapHandle = int;

extern "C" {
// The heap OSAlloc and OSFree use; -1 while none is set.
extern volatile OSHeapHandle __OSCurrHeap;

void* OSInitAlloc(void* arenaStart, void* arenaEnd, int maxHeaps);
OSHeapHandle OSCreateHeap(void* start, void* end);  // -1 when no heap can be created there
void OSDestroyHeap(OSHeapHandle heap);
OSHeapHandle OSSetCurrentHeap(OSHeapHandle heap);   // returns the previous current heap
void* OSAllocFromHeap(OSHeapHandle heap, u32 size);
void OSFreeToHeap(OSHeapHandle heap, void* block);
// Free bytes of the heap, -1 for a heap that does not exist.
s32 OSCheckHeap(OSHeapHandle heap);
}

inline void* OSAlloc(u32 size) { return OSAllocFromHeap(__OSCurrHeap, size); }
inline void OSFree(void* block) { OSFreeToHeap(__OSCurrHeap, block); }
