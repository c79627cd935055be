/*
 * Reserves one host mapping and splits it into two arenas, MEM1 followed directly by MEM2, each
 * handed out from both ends by moving its lo and hi bounds. The first call that goes through Ready
 * maps the region, once; the two yes-or-no lookups answer false while it does not exist. One mutex
 * covers bound changes in both arenas. Memory starts out poisoned for the sanitizer and is
 * unpoisoned as it is handed out. The same layout serves to translate between host pointers and
 * 32-bit console addresses.
 */
#include "platform/console_memory.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/os_report.h"
#include "platform/sanitizer.h"
#include "platform/settings.h"

namespace Platform {
namespace {

// The free part is [lo, hi) within [begin, begin + size). Mapping fixes begin and size; after that
// lo rises and hi falls as blocks are taken.
struct Arena {
    u8* begin = nullptr;
    u32 size = 0;
    u8* lo = nullptr;
    u8* hi = nullptr;
};

struct Region {
    std::atomic<u8*> mapped{nullptr};  // set once the region exists; lets lookups skip mapping it
    u8* base = nullptr;
    std::size_t size = 0;
    Arena mem1;
    Arena mem2;
    std::mutex lock;
};

Region& TheRegion() {
    static Region region;
    return region;
}

// Needs begin and size already set and no other thread moving the bounds: MapRegion runs it inside
// call_once, ConsoleMemoryReset under the lock.
void ResetArenas(Region& r) {
    r.mem1.lo = r.mem1.begin;
    r.mem1.hi = r.mem1.begin + r.mem1.size;
    r.mem2.lo = r.mem2.begin;
    r.mem2.hi = r.mem2.begin + r.mem2.size;
    PoisonMemory(r.base, r.size);
}

void MapRegion(Region& r) {
    HostSettings s;  // default strings fit without allocating
    ArenaSizes(s.mem1Bytes, s.mem2Bytes);
    r.size = std::size_t(s.mem1Bytes) + s.mem2Bytes;
    void* base = mmap(nullptr, r.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) OSPanic(__FILE__, __LINE__, "cannot reserve %zu bytes of console memory", r.size);
    r.base = static_cast<u8*>(base);
    r.mem1.begin = r.base;
    r.mem1.size = s.mem1Bytes;
    r.mem2.begin = r.base + s.mem1Bytes;
    r.mem2.size = s.mem2Bytes;
    ResetArenas(r);
    // Published last, with release order, so a lookup that sees the pointer through its acquire
    // load also sees the finished arenas.
    r.mapped.store(r.base, std::memory_order_release);
}

Region& Ready() {
    Region& r = TheRegion();
    static std::once_flag once;
    std::call_once(once, [&r] { MapRegion(r); });
    return r;
}

bool Contains(const Arena& a, const u8* p, std::size_t size) {
    // The size test comes before a.size - size so that it cannot wrap. A range running from MEM1
    // into MEM2 is in neither arena, although the two are adjacent.
    return p >= a.begin && size <= a.size && p <= a.begin + (a.size - size);
}

// The alignment must be a power of two. The mask is widened before it is inverted, which keeps the
// address's upper bits; 0x1001 aligned to 32 gives 0x1020.
u8* AlignUp(u8* p, u32 align) {
    auto value = reinterpret_cast<std::uintptr_t>(p);
    return reinterpret_cast<u8*>((value + align - 1) & ~std::uintptr_t(align - 1));
}

u8* AlignDown(u8* p, u32 align) {
    return reinterpret_cast<u8*>(reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t(align - 1));
}

void* AllocLo(Arena& a, u32 size, u32 align, const char* name) {
    std::lock_guard guard(TheRegion().lock);
    u8* block = AlignUp(a.lo, align);
    // The first test guards the second: a negative a.hi - block would become a huge std::size_t
    // and pass.
    if (block > a.hi || std::size_t(a.hi - block) < size) {
        OSPanic(__FILE__, __LINE__, "%s arena exhausted: %u bytes requested, %td free", name, size, a.hi - a.lo);
    }
    a.lo = AlignUp(block + size, align);
    // Rounding the end up can overshoot an unaligned hi, so the bound is clamped; the block itself
    // already fits.
    if (a.lo > a.hi) a.lo = a.hi;
    UnpoisonMemory(block, size);
    return block;
}

void* AllocHi(Arena& a, u32 size, u32 align, const char* name) {
    std::lock_guard guard(TheRegion().lock);
    u8* top = AlignDown(a.hi, align);
    if (top < a.lo || std::size_t(top - a.lo) < size) {
        OSPanic(__FILE__, __LINE__, "%s arena exhausted: %u bytes requested, %td free", name, size, a.hi - a.lo);
    }
    // The start is rounded down as well: 40 bytes at alignment 32 below an end of 0x1000 begin at
    // 0xFC0 and use up 64 bytes, of which only the first 40 are unpoisoned.
    u8* block = AlignDown(top - size, align);
    a.hi = block;
    UnpoisonMemory(block, size);
    return block;
}

void SetLo(Arena& a, void* address, const char* name) {
    std::lock_guard guard(TheRegion().lock);
    auto* p = static_cast<u8*>(address);
    if (p < a.begin || p > a.begin + a.size) OSPanic(__FILE__, __LINE__, "%s arena low bound %p outside the arena", name, address);
    // By raising the bound a caller claims the skipped bytes, so they become usable. Lowering it
    // poisons nothing.
    if (p > a.lo) UnpoisonMemory(a.lo, std::size_t(p - a.lo));
    a.lo = p;
}

void SetHi(Arena& a, void* address, const char* name) {
    std::lock_guard guard(TheRegion().lock);
    auto* p = static_cast<u8*>(address);
    if (p < a.begin || p > a.begin + a.size) OSPanic(__FILE__, __LINE__, "%s arena high bound %p outside the arena", name, address);
    if (p < a.hi) UnpoisonMemory(p, std::size_t(a.hi - p));
    a.hi = p;
}

}  // namespace

void ConsoleMemoryInit() { Ready(); }

void ConsoleMemoryReset() {
    Region& r = Ready();
    std::lock_guard guard(r.lock);
    UnpoisonMemory(r.base, r.size);
    // Blocks handed out earlier lose their contents here, and ResetArenas then offers the same
    // addresses again, so pointers kept across a reset are stale.
    madvise(r.base, r.size, MADV_DONTNEED);  // private anonymous pages read back as zero
    ResetArenas(r);
}

u8* Mem1Begin() { return Ready().mem1.begin; }
u32 Mem1Size() { return Ready().mem1.size; }
u8* Mem2Begin() { return Ready().mem2.begin; }
u32 Mem2Size() { return Ready().mem2.size; }

bool IsConsoleMemory(const void* address, std::size_t size) {
    Region& r = TheRegion();
    if (!r.mapped.load(std::memory_order_acquire)) return false;
    auto* p = static_cast<const u8*>(address);
    return Contains(r.mem1, p, size) || Contains(r.mem2, p, size);
}

u32 ToConsoleAddress(const void* address) {
    // Null and 0 translate to each other, here and in FromConsoleAddress, without mapping the
    // region.
    if (!address) return 0;
    Region& r = Ready();
    auto* p = static_cast<const u8*>(address);
    if (Contains(r.mem1, p, 1)) return kMem1ConsoleBase + u32(p - r.mem1.begin);
    if (Contains(r.mem2, p, 1)) return kMem2ConsoleBase + u32(p - r.mem2.begin);
    OSPanic(__FILE__, __LINE__, "host address %p is not console memory", address);
}

bool IsConsoleAddress(u32 address) {
    Region& r = TheRegion();
    if (address == 0 || !r.mapped.load(std::memory_order_acquire)) return false;
    // Comparing the offset with the size avoids forming base + size, which might not fit in 32
    // bits.
    return (address >= kMem1ConsoleBase && address - kMem1ConsoleBase < r.mem1.size) ||
           (address >= kMem2ConsoleBase && address - kMem2ConsoleBase < r.mem2.size);
}

void* FromConsoleAddress(u32 address) {
    if (address == 0) return nullptr;
    Region& r = Ready();
    if (address >= kMem1ConsoleBase && address - kMem1ConsoleBase < r.mem1.size) return r.mem1.begin + (address - kMem1ConsoleBase);
    if (address >= kMem2ConsoleBase && address - kMem2ConsoleBase < r.mem2.size) return r.mem2.begin + (address - kMem2ConsoleBase);
    OSPanic(__FILE__, __LINE__, "console address 0x%08x is outside console memory", address);
}

namespace {
// Only held here: null until a callback is set, and handed back without being called.
std::atomic<ConsoleBlockRelease> gBlockRelease{nullptr};
}

void SetConsoleBlockRelease(ConsoleBlockRelease release) { gBlockRelease.store(release); }
ConsoleBlockRelease GetConsoleBlockRelease() { return gBlockRelease.load(); }

}  // namespace Platform

extern "C" {
void* OSGetMEM1ArenaLo() { return Platform::Ready().mem1.lo; }
void* OSGetMEM1ArenaHi() { return Platform::Ready().mem1.hi; }
void* OSGetMEM2ArenaLo() { return Platform::Ready().mem2.lo; }
void* OSGetMEM2ArenaHi() { return Platform::Ready().mem2.hi; }
void OSSetMEM1ArenaLo(void* address) { Platform::SetLo(Platform::Ready().mem1, address, "MEM1"); }
void OSSetMEM1ArenaHi(void* address) { Platform::SetHi(Platform::Ready().mem1, address, "MEM1"); }
void OSSetMEM2ArenaLo(void* address) { Platform::SetLo(Platform::Ready().mem2, address, "MEM2"); }
void OSSetMEM2ArenaHi(void* address) { Platform::SetHi(Platform::Ready().mem2, address, "MEM2"); }
void* OSAllocFromMEM1ArenaLo(u32 size, u32 align) { return Platform::AllocLo(Platform::Ready().mem1, size, align, "MEM1"); }
void* OSAllocFromMEM1ArenaHi(u32 size, u32 align) { return Platform::AllocHi(Platform::Ready().mem1, size, align, "MEM1"); }
void* OSAllocFromMEM2ArenaLo(u32 size, u32 align) { return Platform::AllocLo(Platform::Ready().mem2, size, align, "MEM2"); }
void* OSAllocFromMEM2ArenaHi(u32 size, u32 align) { return Platform::AllocHi(Platform::Ready().mem2, size, align, "MEM2"); }
}
