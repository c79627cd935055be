#pragma once
// Bringing the character-animation runtime up: its heap, which becomes the allocator of characters.
// The frame and filter caches are not built yet.
namespace Morwel {
class LocalAllocator;
}

namespace Zeph::CCT {

struct ChrCntl_AnimViewInfo_s;
struct ChrCntl_EventInfo_s;
using EventHandlerFunc = void (*)(ChrCntl_AnimViewInfo_s* view, ChrCntl_EventInfo_s* event);

// The runtime's heap ("CCTHeap", 409,600 bytes from the global heap); null before Initialise.
extern Morwel::LocalAllocator* g_pCCTAllocator;
// The global animation-event function; null for none.
extern EventHandlerFunc g_evHandler;

// Once, before any character data is loaded; 1.
int Initialise(EventHandlerFunc handler);
// Tests only: forgets the heap (it goes with the global heap the test resets) and the event function.
void ResetForTests();

}  // namespace Zeph::CCT
