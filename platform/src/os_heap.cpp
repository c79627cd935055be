/*
 * Hands out 32-byte-aligned blocks from heaps that share one arena, with the bookkeeping in maps
 * outside the managed memory. OSInitAlloc sets the arena and the number of heap slots, and
 * OSCreateHeap claims a range for one slot. Allocating and freeing then move ranges between that
 * heap's free and used maps. One mutex guards the whole table, and the free ranges of a live heap
 * are kept poisoned.
 */
#include "platform/os_heap.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "platform/console_memory.h"
#include "platform/os_report.h"
#include "platform/sanitizer.h"

volatile OSHeapHandle __OSCurrHeap = -1;

namespace {

constexpr std::uintptr_t kAlign = 32;
// The console kept one 12-byte descriptor per heap at the arena's start; the room is kept so the
// arena bounds come out as they did there.
constexpr u32 kDescriptorSize = 12;

struct Heap {
    bool live = false;
    u8* start = nullptr;
    u8* end = nullptr;
    std::map<u8*, u32> free;  // start -> bytes, never two touching
    std::map<u8*, u32> used;  // start -> bytes (rounded to 32)
};

struct HeapTable {
    std::mutex lock;
    std::vector<Heap> heaps;
    u8* arenaStart = nullptr;
    u8* arenaEnd = nullptr;
};

HeapTable& Table() {
    static HeapTable table;
    return table;
}

u8* AlignUp(void* p) {
    return reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(p) + kAlign - 1) & ~(kAlign - 1));
}
u8* AlignDown(void* p) { return reinterpret_cast<u8*>(reinterpret_cast<std::uintptr_t>(p) & ~(kAlign - 1)); }

// The caller holds the table's lock for as long as it uses the returned pointer. The sign is
// tested first because the cast would turn -1 into a huge index.
Heap* Find(HeapTable& table, OSHeapHandle handle, const char* caller) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= table.heaps.size() || !table.heaps[handle].live) {
        OSReport("%s: heap %d does not exist\n", caller, handle);
        return nullptr;
    }
    return &table.heaps[handle];
}

}  // namespace

extern "C" void* OSInitAlloc(void* arenaStart, void* arenaEnd, int maxHeaps) {
    HeapTable& table = Table();
    std::lock_guard guard(table.lock);
    auto* start = static_cast<u8*>(arenaStart);
    auto* end = static_cast<u8*>(arenaEnd);
    if (maxHeaps <= 0 || start >= end || !Platform::IsConsoleMemory(start, std::size_t(end - start))) {
        OSPanic(__FILE__, __LINE__, "OSInitAlloc: bad arena %p-%p or heap count %d", arenaStart, arenaEnd, maxHeaps);
    }
    // With 4 heaps the descriptors take 48 bytes, so an arena start on a 32-byte boundary moves up
    // by 64.
    u8* low = AlignUp(start + u32(maxHeaps) * kDescriptorSize);
    if (low > end) OSPanic(__FILE__, __LINE__, "OSInitAlloc: arena too small for %d heaps", maxHeaps);
    table.heaps.assign(std::size_t(maxHeaps), Heap{});
    table.arenaStart = low;
    table.arenaEnd = end;
    __OSCurrHeap = -1;
    return low;
}

extern "C" OSHeapHandle OSCreateHeap(void* start, void* end) {
    HeapTable& table = Table();
    std::lock_guard guard(table.lock);
    u8* low = AlignUp(start);
    u8* high = AlignDown(end);
    if (table.heaps.empty() || low < table.arenaStart || high > table.arenaEnd || high - low < std::ptrdiff_t(kAlign)) {
        OSReport("OSCreateHeap: %p-%p is not inside the allocation arena\n", start, end);
        return -1;
    }
    for (const Heap& heap : table.heaps) {
        // The ranges are half open, so a heap may begin exactly where another ends.
        if (heap.live && low < heap.end && heap.start < high) {
            OSReport("OSCreateHeap: %p-%p overlaps another heap\n", start, end);
            return -1;
        }
    }
    // The handle is the index of the lowest unused slot, so a destroyed heap's handle can be given
    // out again.
    for (std::size_t i = 0; i < table.heaps.size(); ++i) {
        Heap& heap = table.heaps[i];
        if (heap.live) continue;
        heap = Heap{true, low, high, {{low, u32(high - low)}}, {}};
        Platform::PoisonMemory(low, std::size_t(high - low));
        return OSHeapHandle(i);
    }
    OSReport("OSCreateHeap: all %zu heaps are in use\n", table.heaps.size());
    return -1;
}

extern "C" void OSDestroyHeap(OSHeapHandle handle) {
    HeapTable& table = Table();
    std::lock_guard guard(table.lock);
    if (Heap* heap = Find(table, handle, "OSDestroyHeap")) {
        Platform::UnpoisonMemory(heap->start, std::size_t(heap->end - heap->start));
        *heap = Heap{};
    }
}

extern "C" OSHeapHandle OSSetCurrentHeap(OSHeapHandle handle) {
    std::lock_guard guard(Table().lock);
    const OSHeapHandle previous = __OSCurrHeap;
    __OSCurrHeap = handle;
    return previous;
}

extern "C" void* OSAllocFromHeap(OSHeapHandle handle, u32 size) {
    HeapTable& table = Table();
    std::lock_guard guard(table.lock);
    Heap* heap = Find(table, handle, "OSAllocFromHeap");
    if (!heap) return nullptr;
    // Computed in 64 bits so that a huge size cannot wrap to a small one: 0xFFFFFFE1 rounds to
    // 0x100000000 and is refused, while 40 becomes 64.
    const u64 rounded = (u64(size) + kAlign - 1) & ~u64(kAlign - 1);
    if (rounded > 0xFFFFFFE0u) return nullptr;
    const u32 bytes = rounded == 0 ? u32(kAlign) : u32(rounded);  // every block has an address of its own
    for (auto it = heap->free.begin(); it != heap->free.end(); ++it) {
        // The map is ordered by address, so the lowest range that is large enough is taken.
        if (it->second < bytes) continue;
        u8* block = it->first;
        const u32 rest = it->second - bytes;
        heap->free.erase(it);
        if (rest) heap->free.emplace(block + bytes, rest);
        heap->used.emplace(block, bytes);
        // Only the requested bytes are opened: for a size of 40, the last 24 of the 64 stay
        // poisoned.
        Platform::UnpoisonMemory(block, size);
        return block;
    }
    return nullptr;
}

extern "C" void OSFreeToHeap(OSHeapHandle handle, void* block) {
    HeapTable& table = Table();
    std::lock_guard guard(table.lock);
    Heap* heap = Find(table, handle, "OSFreeToHeap");
    if (!heap) return;
    auto used = heap->used.find(static_cast<u8*>(block));
    // Only the exact start of a block in use matches; null or a pointer into a block's middle is
    // reported and changes nothing.
    if (used == heap->used.end()) {
        OSReport("OSFreeToHeap: %p is not a block of heap %d\n", block, handle);
        return;
    }
    u8* start = used->first;
    u32 bytes = used->second;
    heap->used.erase(used);
    Platform::PoisonMemory(start, bytes);
    // Merging with both neighbours keeps free ranges from touching. With 0x40 bytes free at 0x100
    // and 0x20 at 0x180, freeing 0x40 at 0x140 first absorbs the range after it, then extends the
    // one before it to 0xA0 bytes.
    auto next = heap->free.lower_bound(start);
    if (next != heap->free.end() && next->first == start + bytes) {
        bytes += next->second;
        next = heap->free.erase(next);
    }
    if (next != heap->free.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == start) {
            prev->second += bytes;
            return;
        }
    }
    heap->free.emplace(start, bytes);
}

extern "C" s32 OSCheckHeap(OSHeapHandle handle) {
    HeapTable& table = Table();
    std::lock_guard guard(table.lock);
    if (handle < 0 || static_cast<std::size_t>(handle) >= table.heaps.size() || !table.heaps[handle].live) return -1;
    u64 total = 0;
    for (const auto& [start, bytes] : table.heaps[handle].free) total += bytes;
    // The sum may be spread over several ranges, so a single request of this size can still fail.
    // The cap keeps a large total from turning negative, since -1 means there is no such heap.
    return s32(std::min<u64>(total, 0x7FFFFFFF));
}
