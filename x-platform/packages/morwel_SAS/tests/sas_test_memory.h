#pragma once
// Blocks of console memory for asset files: loaded files live there, and their fixed-up fields hold
// console addresses. Every block is cut from the MEM2 arena with its exact size, so AddressSanitizer
// sees a write past its end.
#include <cstring>
#include <vector>

#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/GraphicsAllocator.h"
#include "platform/console_memory.h"
#include "platform/types.h"

namespace SasTest {

// Call first in each test that takes blocks: the arena returns to its full extent. The heaps built in
// console memory are shut down first, so whoever allocates next builds them again.
inline void FreshConsoleMemory() {
    Morwel::GlobalAllocator::ResetForTests();
    Morwel::GraphicsAllocator::ResetForTests();
    Platform::ConsoleMemoryReset();
}

inline u8* ConsoleBlock(u32 size, u32 alignment = 32) {
    return static_cast<u8*>(OSAllocFromMEM2ArenaLo(size, alignment));
}

inline u8* ConsoleCopy(const std::vector<u8>& bytes, u32 alignment = 32) {
    u8* block = ConsoleBlock(static_cast<u32>(bytes.size()), alignment);
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

}  // namespace SasTest
