#pragma once
// Allocation options that do not fit an allocator's fixed argument lists. The caller chains pairs on its
// own stack through mNext; a heap reads the list during the call only and never keeps it. A heap skips
// tags it does not know. The value may hold a pointer, so never rely on the size of the record.
#include <cstdint>

#include "platform/types.h"

namespace Zeph {

constexpr u32 kTagAllocationName = 1;       // const char* name of the block
constexpr u32 kTagAlignment = 2;            // alignment in bytes
constexpr u32 kTagAlignmentOffset = 3;      // alignment offset in bytes
constexpr u32 kTagAllocationFlags = 4;      // Zeph::Allocator allocation flags
constexpr u32 kTagSourceFile = 5;           // const char* source file of the request
constexpr u32 kTagSourceLine = 6;           // source line of the request
constexpr u32 kTagUseDebugHeap = 0x10000;   // value ignored; the global allocator serves it from its debug heap

struct TagValuePair {
    // Tag 0: an empty list.
    constexpr TagValuePair() = default;
    constexpr TagValuePair(u32 tag, s32 value) : mTag(tag), mValue(value) {}
    constexpr TagValuePair(u32 tag, u32 value) : mTag(tag), mValue(static_cast<std::intptr_t>(value)) {}
    TagValuePair(u32 tag, const void* value) : mTag(tag), mValue(reinterpret_cast<std::intptr_t>(value)) {}

    s32 GetInt() const { return static_cast<s32>(mValue); }
    u32 GetUInt() const { return static_cast<u32>(mValue); }
    const void* GetPointer() const { return reinterpret_cast<const void*>(mValue); }
    const char* GetString() const { return static_cast<const char*>(GetPointer()); }

    u32 mTag = 0;
    std::intptr_t mValue = 0;  // signed, unsigned or pointer, as the tag says
    const TagValuePair* mNext = nullptr;
};

// The last pair of the list carrying `tag` (a later pair wins), or null. A list whose first pair has
// tag 0 is empty.
const TagValuePair* FindTag(const TagValuePair& options, u32 tag);

}  // namespace Zeph
