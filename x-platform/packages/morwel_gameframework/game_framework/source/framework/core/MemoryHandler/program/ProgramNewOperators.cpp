// The program's plain operator new, for every object the program creates without a name. Blocks come
// from the high end of the main heap under "new::" / "new[]::", 16-byte aligned (the host's guarantee
// for new) or more when the type asks; they are never null, except from the nothrow forms, which answer
// null when the heap cannot serve them. The matching delete operators are the platform's
// console_delete_operators, shared with the test executables.
#if QUORVANE_PROGRAM_NEW_OPERATORS
#include <algorithm>
#include <new>

#include "Allocator/ICoreAllocator.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"

namespace {

constexpr std::size_t kMinimumAlignment = 16;

void* Plain(std::size_t size, const char* name, std::size_t alignment, bool mayFail = false) {
    const Zeph::TagValuePair tagName(Zeph::kTagAllocationName, name);
    Zeph::TagValuePair tagAlignment(Zeph::kTagAlignment, static_cast<u32>(std::min<std::size_t>(std::max(alignment, kMinimumAlignment), 0x80000000u)));
    Zeph::TagValuePair options(Zeph::kTagAllocationFlags, Zeph::Allocator::kAllocationFlagHigh |
                                                             (mayFail ? Zeph::Allocator::kAllocationFlagMayFail : 0u));
    options.mNext = &tagAlignment;
    tagAlignment.mNext = &tagName;
    if (mayFail && size > 0xFFFFFFFFu) return nullptr;
    return Morwel::OperatorNew(size, options);
}

std::size_t Alignment(std::align_val_t alignment) { return static_cast<std::size_t>(alignment); }

}  // namespace

void* operator new(std::size_t size) { return Plain(size, "new::", kMinimumAlignment); }
void* operator new[](std::size_t size) { return Plain(size, "new[]::", kMinimumAlignment); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Plain(size, "new::", kMinimumAlignment, true); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Plain(size, "new[]::", kMinimumAlignment, true); }
void* operator new(std::size_t size, std::align_val_t alignment) { return Plain(size, "new::", Alignment(alignment)); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return Plain(size, "new[]::", Alignment(alignment)); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Plain(size, "new::", Alignment(alignment), true);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Plain(size, "new[]::", Alignment(alignment), true);
}
#endif
