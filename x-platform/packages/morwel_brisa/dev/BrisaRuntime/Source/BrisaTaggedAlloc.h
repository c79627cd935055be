#pragma once
// Brisa's allocations carry where they were asked for and their name, and are 16-byte aligned.

#include "Allocator/ITaggedAllocator.h"

inline void* BrisaTaggedAlloc(Zeph::Allocator::ITaggedAllocator* allocator, u32 size, const char* file, s32 line,
                              const char* name) {
    Zeph::TagValuePair lineTag(Zeph::kTagSourceLine, line);
    Zeph::TagValuePair fileTag(Zeph::kTagSourceFile, static_cast<const void*>(file));
    Zeph::TagValuePair align(Zeph::kTagAlignment, 16);
    Zeph::TagValuePair nameTag(Zeph::kTagAllocationName, static_cast<const void*>(name));
    lineTag.mNext = &fileTag;
    fileTag.mNext = &align;
    align.mNext = &nameTag;
    return static_cast<Zeph::Allocator::IAllocator*>(allocator)->Alloc(size, lineTag);
}
