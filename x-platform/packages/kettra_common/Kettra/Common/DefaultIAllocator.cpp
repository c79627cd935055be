#include "Kettra/Common/DefaultIAllocator.h"

#include <new>

namespace Kettra::Common {

void* DefaultIAllocator::Alloc(u32 size, const Zeph::TagValuePair&) {
    return ::operator new[](size);
}

void DefaultIAllocator::Free(void* block, u32) {
    if (block != nullptr) {
        ::operator delete[](block);
    }
}

s32 DefaultIAllocator::AddRef() { return ++m_refCount; }

s32 DefaultIAllocator::Release() {
    if (m_refCount != 0) {
        --m_refCount;
    }
    return m_refCount;
}

DefaultIAllocator* DefaultIAllocator::GetSingletonPtr() {
    // Never destroyed: pools and strings may still return blocks to it while statics are torn down.
    alignas(DefaultIAllocator) static unsigned char storage[sizeof(DefaultIAllocator)];
    static DefaultIAllocator* const s_kettraCommonDefaultIAllocator = new (storage) DefaultIAllocator;
    s_allocator = s_kettraCommonDefaultIAllocator;
    return s_allocator;
}

}  // namespace Kettra::Common
