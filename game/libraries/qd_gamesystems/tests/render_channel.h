#pragma once
// The render data channel for one test, on the console heap: entities' plugins publish their values
// into it (groper variables, model matrices). Taken down when the object goes; entities that still hold
// writers then are not touched again before the world is reset.
#include "BrisaSmallAlloc.h"
#include "Vodez/Vodez.h"
#include "Vodez/VodezModule.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"

namespace HybridTest {

class RenderChannel {
public:
    RenderChannel() {
        // What an earlier test's channel left (small blocks, types, nodes) lies in console memory the
        // fixture has reset since: dropped, not walked.
        BrisaSmallAlloc::mpPages = nullptr;
        VODEZ::mpTypes = nullptr;
        VODEZ::mpRoot = nullptr;
        Zeph::Allocator::ITaggedAllocator* heap = Morwel::GlobalAllocator::GetSingleton();
        BrisaSmallAlloc::Init(heap, 0x10000, 0x1000);
        gVodezModule.PreInit(heap);
    }
    ~RenderChannel() {
        gVodezModule.PostDeInit();
        BrisaSmallAlloc::DeInit();
    }
    RenderChannel(const RenderChannel&) = delete;
    RenderChannel& operator=(const RenderChannel&) = delete;
};

}  // namespace HybridTest
