#pragma once
// A disc file read whole into the system's heap (console memory, where the sound runtime's data must lie),
// for loop tests that hand disc data to the runtime as the audio services would.

#include <gtest/gtest.h>

#include "file/filesys.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"

struct DiscBlock {
    char* data = nullptr;
    s32 size = 0;
    void Free() {
        if (data != nullptr) Morwel::GlobalAllocator::GetSingleton()->Free(data, 0);
        data = nullptr;
    }
};

inline void ReadWhole(const char* name, const char* tag, DiscBlock& block) {
    block.size = FILE_size(name);
    ASSERT_GT(block.size, 0) << name;
    block.data = static_cast<char*>(Morwel::GlobalAllocator::GetSingleton()->Alloc(static_cast<u32>(block.size), tag, 0, 32, 0));
    const int file = FILESYS_opensync(name, FILESYS_MODE_READ, 100);
    ASSERT_EQ(FILESYS_readsync(file, 0, block.data, block.size, 100), block.size) << name;
    FILESYS_closesync(file, 100);
}
