/*
 * Serves aligned heap blocks over malloc through a replaceable table of three functions. The table
 * starts on stubs; whichever is called first overwrites all three entries with the generic
 * functions and passes its arguments on. A generic block has a 16-byte header just below its
 * address, holding the requested size and the pointer malloc returned. Reallocating and freeing
 * read that header back, so they accept only blocks made by the generic functions.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kv/core/resource/ResourceAllocatorRegistry.h"

namespace {

constexpr uintptr_t kHeaderSize = 16;  // 64-bit size, then the raw address

// The table starts on these: the first call installs the generic functions, then does its work through them.
void* KvMallocAlignedFirstUse(u32 size, u32 alignment) {
    kv::host::MemoryAlignedFunctionsInitialize();
    return kvMemoryAlignedFunctions.allocate(size, alignment);
}
void* KvReallocAlignedFirstUse(void* block, u32 size, u32 alignment) {
    kv::host::MemoryAlignedFunctionsInitialize();
    return kvMemoryAlignedFunctions.reallocate(block, size, alignment);
}
void KvFreeAlignedFirstUse(void* block) {
    kv::host::MemoryAlignedFunctionsInitialize();
    kvMemoryAlignedFunctions.free(block);
}

u64 StoredSize(const void* block) {
    u64 size = 0;
    std::memcpy(&size, static_cast<const u8*>(block) - kHeaderSize, sizeof(size));
    return size;
}
void* StoredRaw(const void* block) {
    void* raw = nullptr;
    std::memcpy(&raw, static_cast<const u8*>(block) - sizeof(void*), sizeof(raw));
    return raw;
}

}  // namespace

kv::MemoryAlignedFunctions kvMemoryAlignedFunctions = {KvMallocAlignedFirstUse, KvReallocAlignedFirstUse,
                                                       KvFreeAlignedFirstUse};

namespace kv {

void* KvMallocAlignedGeneric(u32 size, u32 alignment) {
    if (alignment == 0) {
        alignment = 1;
    }
    if ((alignment & (alignment - 1)) != 0) {
        return nullptr;
    }
    // The extra bytes cover the header and the worst rounding. Size 7 at alignment 32 asks for 54
    // bytes; a raw address of 0x1010 gives the block 0x1020.
    void* raw = std::malloc(size_t{size} + alignment + kHeaderSize - 1);
    if (raw == nullptr) {
        return nullptr;
    }
    // The mask is widened before it is inverted; an inverted u32 would clear the upper half of a
    // 64-bit address.
    const uintptr_t address = (reinterpret_cast<uintptr_t>(raw) + kHeaderSize + alignment - 1) & ~uintptr_t{alignment - 1};
    u8* block = static_cast<u8*>(raw) + (address - reinterpret_cast<uintptr_t>(raw));
    const u64 stored = size;
    std::memcpy(block - kHeaderSize, &stored, sizeof(stored));
    std::memcpy(block - sizeof(void*), &raw, sizeof(raw));
    return block;
}

void* KvReallocAlignedGeneric(void* block, u32 size, u32 alignment) {
    if (block == nullptr) {
        return KvMallocAlignedGeneric(size, alignment);
    }
    // Here null means the old block is gone; after a failed allocation below, null means it is
    // still the caller's.
    if (size == 0) {
        KvFreeAlignedGeneric(block);
        return nullptr;
    }
    void* fresh = KvMallocAlignedGeneric(size, alignment);
    if (fresh == nullptr) {
        return nullptr;
    }
    const u64 old = StoredSize(block);
    std::memcpy(fresh, block, old < size ? static_cast<size_t>(old) : size_t{size});
    KvFreeAlignedGeneric(block);
    return fresh;
}

void KvFreeAlignedGeneric(void* block) {
    if (block != nullptr) {
        std::free(StoredRaw(block));
    }
}

void host::MemoryAlignedFunctionsInitialize() {
    kvMemoryAlignedFunctions = {KvMallocAlignedGeneric, KvReallocAlignedGeneric, KvFreeAlignedGeneric};
}

}  // namespace kv
