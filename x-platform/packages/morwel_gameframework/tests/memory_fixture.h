#pragma once
// Fresh heaps for each test: the global and graphics heaps are shut down and console memory reset, so
// the next allocation builds them again from new arenas.
#include <gtest/gtest.h>

#include <cstdint>

#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "platform/console_memory.h"
#include "vantrel/GeneralAllocator.h"
#include "vantrel/HeapWalker.h"

namespace MemoryTest {

class FreshHeaps : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        Morwel::GlobalAllocator::ResetForTests();
        Platform::ConsoleMemoryReset();
    }
    static Morwel::GlobalAllocator& Global() { return *Morwel::GlobalAllocator::GetSingleton(); }
};

inline bool IsAligned(const void* block, std::uintptr_t alignment) {
    return reinterpret_cast<std::uintptr_t>(block) % alignment == 0;
}

inline u32 ContextWord(Zeph::Allocator::GeneralAllocator* heap, const void* block) {
    u32 word = 0;
    __builtin_memcpy(&word, static_cast<const u8*>(block) + heap->GetUsableSize(block) - 4, 4);
    return word;
}

inline Zeph::Allocator::HeapReport Walk(Zeph::Allocator::GeneralAllocator* heap) {
    Zeph::Allocator::HeapReport report = Zeph::Allocator::HeapWalker::Check(*heap);
    EXPECT_TRUE(report.ok) << report.error;
    return report;
}

}  // namespace MemoryTest
