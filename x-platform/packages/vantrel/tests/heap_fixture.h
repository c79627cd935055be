#pragma once
// A general allocator over fresh console memory, checked by the heap walker.
#include <gtest/gtest.h>

#include <memory>

#include "platform/console_memory.h"
#include "vantrel/GeneralAllocator.h"
#include "vantrel/HeapWalker.h"

namespace VantrelTest {

using Zeph::Allocator::GeneralAllocator;
using Zeph::Allocator::HeapReport;
using Zeph::Allocator::HeapWalker;

class HeapTest : public ::testing::Test {
protected:
    void SetUp() override { Platform::ConsoleMemoryReset(); }
    void TearDown() override {
        heap.reset();
        Platform::ConsoleMemoryReset();
    }

    static u8* Memory(u32 size, u32 align = 32) { return static_cast<u8*>(OSAllocFromMEM2ArenaLo(size, align)); }

    // A heap with one core of `size` bytes, never released, growing never (as every heap of the system).
    GeneralAllocator& MakeHeap(u32 size) {
        heap = std::make_unique<GeneralAllocator>(Memory(size), size, false, false, nullptr, nullptr);
        heap->SetOption(GeneralAllocator::kOptionEnableHighAllocation, 1);
        heap->SetOption(GeneralAllocator::kOptionEnableSystemAlloc, 0);
        return *heap;
    }

    HeapReport Walk() {
        HeapReport report = HeapWalker::Check(*heap);
        EXPECT_TRUE(report.ok) << report.error;
        return report;
    }

    std::unique_ptr<GeneralAllocator> heap;
};

inline std::ptrdiff_t Distance(const void* from, const void* to) {
    return static_cast<const u8*>(to) - static_cast<const u8*>(from);
}

}  // namespace VantrelTest
