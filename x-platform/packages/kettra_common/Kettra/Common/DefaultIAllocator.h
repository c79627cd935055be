#pragma once
// The allocator for code that was given none: the global array new and delete; options are ignored.
#include "Allocator/IAllocator.h"
#include "platform/types.h"

namespace Kettra::Common {

class DefaultIAllocator final : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32 size, const Zeph::TagValuePair& options) override;
    void Free(void* block, u32 size) override;
    // The count only; the object is never deleted through Release.
    s32 AddRef() override;
    s32 Release() override;
    ~DefaultIAllocator() override = default;

    // The one instance, built on first call and kept for the whole run.
    static DefaultIAllocator* GetSingletonPtr();

    s32 m_refCount = 0;

    static inline DefaultIAllocator* s_allocator = nullptr;
};

}  // namespace Kettra::Common
