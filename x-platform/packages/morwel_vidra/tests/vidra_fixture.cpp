/*
 * Serves the movie library's memory callbacks and the graph allocator from one console heap, and
 * keeps the text of the last abort. The heap is made on the first request and never taken down, so
 * blocks can be taken without a Host and outlive one. A Host writes the callbacks, allocator and
 * abort handler into globals and its destructor clears or restores them. There is one slot for the
 * saved handler, so two Hosts must not overlap.
 */
#include "vidra_fixture.h"

#include <cstdarg>
#include <cstdio>

#include "av/VidraSystem.h"
#include "platform/console_memory.h"
#include "platform/os_heap.h"
#include "shape/TarnShape.h"
#include "system/abort.h"

namespace VidraTest {

namespace {

OSHeapHandle gHeap = -1;
int gLive = 0;
std::string gAbort;
ABORTHANDLERFN gSavedAbort = nullptr;

OSHeapHandle Heap() {
    if (gHeap < 0) {
        constexpr u32 kBytes = 8u << 20;
        auto* start = static_cast<u8*>(OSAllocFromMEM2ArenaLo(kBytes, 32));
        // OSInitAlloc takes its own bookkeeping from the start of the range, so the heap begins at
        // the address it returns.
        void* lo = OSInitAlloc(start, start + kBytes, 1);
        gHeap = OSCreateHeap(lo, start + kBytes);
    }
    return gHeap;
}

void* HostAlloc(const char*, int size, int, int, int) {
    ++gLive;
    return ConsoleAlloc(static_cast<u32>(size));
}
void HostFree(void* block) {
    --gLive;
    ConsoleFree(block);
}

class GraphAllocator final : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32 size, const Zeph::TagValuePair&) override { return ConsoleAlloc(size); }
    void Free(void* block, u32) override { ConsoleFree(block); }
    // The allocator is a static object, so its references are not counted and no release destroys
    // it.
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }
};
GraphAllocator gGraph;

void RecordAbort(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    // A message is cut at 511 characters, and a later one replaces it.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    gAbort = text;
}

}  // namespace

void* ConsoleAlloc(u32 size) { return OSAllocFromHeap(Heap(), size); }
void ConsoleFree(void* block) {
    if (block != nullptr) OSFreeToHeap(Heap(), block);
}
int LiveHostBlocks() { return gLive; }

Host::Host() {
    Vidra::vidra_sys.AllocMemFunc = HostAlloc;
    Vidra::vidra_sys.FreeMemFunc = HostFree;
    TarnShape::GraphObject::SetAllocator(&gGraph);
    gSavedAbort = abort_handler_fn;
    abort_handler_fn = RecordAbort;
    // A message left by an earlier test must not be taken for one of this test.
    gAbort.clear();
}

Host::~Host() {
    abort_handler_fn = gSavedAbort;
    TarnShape::GraphObject::SetAllocator(nullptr);
    // FreeMemFunc is null from here on, so anything holding library memory must be destroyed
    // before the Host.
    Vidra::vidra_sys = {nullptr, nullptr, 0, false};
}

std::string TakeAbortMessage() {
    std::string text = gAbort;
    gAbort.clear();
    return text;
}

}  // namespace VidraTest
