/*
 * Routes the named forms of operator new and delete to the global allocator. Each new wraps its
 * name in a tag list on the stack and passes it to OperatorNew, which checks the size and makes
 * the request. The matching deletes all end in Release.
 */
#include "framework/core/MemoryHandler/NewOperators.h"

#include "framework/core/MemoryHandler/GlobalAllocator.h"

namespace Morwel {

void* OperatorNew(std::size_t size, const Zeph::TagValuePair& options) {
    GlobalAllocator* global = GlobalAllocator::GetSingleton();
    // The allocator takes 32-bit sizes, so without this check the cast below would turn
    // 0x100000010 into a 16-byte request. InitAlloc comes first because this may be the first
    // allocation, before g_pAllocator is set.
    if (size > 0xFFFFFFFFu) {
        global->InitAlloc();
        MallocFailureFunction(g_pAllocator, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr);
    }
    return global->Alloc(static_cast<u32>(size), options);
}

namespace {

void* Named(std::size_t size, const char* name) {
    const Zeph::TagValuePair options(Zeph::kTagAllocationName, name);
    return OperatorNew(size, options);
}

void* NamedWith(std::size_t size, const char* name, const Zeph::TagValuePair& callerOptions) {
    // Both list entries live on the stack or with the caller, so the list is valid only for the
    // duration of the call.
    Zeph::TagValuePair options(Zeph::kTagAllocationName, name);
    // An empty caller list (first tag 0) would end the list here and hide nothing else.
    if (callerOptions.mTag != 0) options.mNext = &callerOptions;
    return OperatorNew(size, options);
}

void Release(void* block) {
    // A null block returns without touching the global allocator.
    if (block) GlobalAllocator::GetSingleton()->Free(block, 0);
}

}  // namespace
}  // namespace Morwel

void* operator new(std::size_t size, const char* name) { return Morwel::Named(size, name); }

void* operator new(std::size_t size, const char* name, const Zeph::TagValuePair& options) {
    return Morwel::NamedWith(size, name, options);
}

void* operator new[](std::size_t size, const char* name) { return Morwel::Named(size, name); }

void* operator new[](std::size_t size, const char* name, const Zeph::TagValuePair& options) {
    return Morwel::NamedWith(size, name, options);
}

void* operator new[](std::size_t size, const char* name, int, unsigned, const char*, int) {
    return Morwel::Named(size, name);
}

// The two unnamed size arguments, alignment and offset, are dropped, so this form makes the same
// request as the unaligned one.
void* operator new[](std::size_t size, std::size_t, std::size_t, const char* name, int, unsigned, const char*, int) {
    return Morwel::Named(size, name);
}

void operator delete(void* block, const char*) noexcept { Morwel::Release(block); }
void operator delete(void* block, const char*, const Zeph::TagValuePair&) noexcept { Morwel::Release(block); }
void operator delete[](void* block, const char*) noexcept { Morwel::Release(block); }
void operator delete[](void* block, const char*, const Zeph::TagValuePair&) noexcept { Morwel::Release(block); }
void operator delete[](void* block, const char*, int, unsigned, const char*, int) noexcept { Morwel::Release(block); }
void operator delete[](void* block, std::size_t, std::size_t, const char*, int, unsigned, const char*, int) noexcept {
    Morwel::Release(block);
}
