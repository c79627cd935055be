#pragma once
// The tagged allocation operators: every form sends the request to the global allocator, naming the
// owner of the block. They take the low end of the main heap at 16-byte alignment unless the caller's
// options say otherwise, and never return null (the main heap stops the program when it runs out).
//
// The plain operator new/delete are the host's in every binary but the program, which links the
// global_new_operators object library: a block from a tagged new is released with
// Morwel::GlobalAllocator::GetSingleton()->Free (what `delete` does in the program).
//
// `new (buffer) T` with a char* buffer would pick the tagged form; that overload is deleted, so such a
// placement must name its buffer as void*.
#include <cstddef>

#include "Allocator/TagValuePair.h"

void* operator new(std::size_t size, const char* name);
void* operator new(std::size_t size, const char* name, const Zeph::TagValuePair& options);
void* operator new[](std::size_t size, const char* name);
void* operator new[](std::size_t size, const char* name, const Zeph::TagValuePair& options);
// The container library's array hooks: only the name is used (the aligned one gives 16 bytes whatever
// alignment is asked; every caller asks for 16).
void* operator new[](std::size_t size, const char* name, int flags, unsigned debugFlags, const char* file, int line);
void* operator new[](std::size_t size, std::size_t alignment, std::size_t alignmentOffset, const char* name, int flags,
                     unsigned debugFlags, const char* file, int line);

// Called only when a constructor run by the matching new throws.
void operator delete(void* block, const char* name) noexcept;
void operator delete(void* block, const char* name, const Zeph::TagValuePair& options) noexcept;
void operator delete[](void* block, const char* name) noexcept;
void operator delete[](void* block, const char* name, const Zeph::TagValuePair& options) noexcept;
void operator delete[](void* block, const char* name, int flags, unsigned debugFlags, const char* file, int line) noexcept;
void operator delete[](void* block, std::size_t alignment, std::size_t alignmentOffset, const char* name, int flags,
                       unsigned debugFlags, const char* file, int line) noexcept;

void* operator new(std::size_t size, char* buffer) = delete;
void* operator new[](std::size_t size, char* buffer) = delete;

namespace Morwel {

// The request of every operator: a name entry chained in front of the caller's options (a name in
// the caller's list wins); sizes beyond 32 bits stop the program like an exhausted heap.
void* OperatorNew(std::size_t size, const Zeph::TagValuePair& options);

}  // namespace Morwel
