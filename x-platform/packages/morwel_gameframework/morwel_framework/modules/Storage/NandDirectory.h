#pragma once
// The storage module's probe for other titles' data on the internal flash: the directory two levels
// above the current one (the title directory that holds the game's own) is listed and its entries
// compared with the given names, letters of either case matching. The probe stays inside the flash:
// a current directory too near the root to climb two levels is refused.
#include "Allocator/IAllocator.h"
#include "platform/types.h"

namespace NAND {

// True when an entry of "../.." is named like one of the `count` names. The name list is allocated
// (entries x 13 + 32 bytes, 32-byte aligned) from `allocator` (the main heap when null) and freed on
// every path; an empty directory allocates nothing.
bool DirectoryExists(const char* const* names, u32 count, Zeph::Allocator::IAllocator* allocator = nullptr);

// The same probe of any flash directory (an absolute path).
bool EntryExists(const char* directory, const char* const* names, u32 count, Zeph::Allocator::IAllocator* allocator);

// `levels` levels above the absolute flash path `current` into `out` (`size` bytes); false when that
// leaves the root or does not fit.
bool ParentPath(const char* current, u32 levels, char* out, u32 size);

}  // namespace NAND
