// The program's plain operators, in a binary of their own (gtest's objects live in the main heap here).
#if QUORVANE_PROGRAM_NEW_OPERATORS
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "platform/console_memory.h"
#include "vantrel/GeneralAllocator.h"

namespace {

using Zeph::Allocator::GeneralAllocator;

// Made by a static initialiser, before main: the first new builds the heaps.
const std::string* const gEarly = new std::string(100, 'e');

bool InMainHeap(const void* block) {
    return Morwel::g_pAllocator &&
           Morwel::g_pAllocator->ValidateAddress(block, GeneralAllocator::kAddressTypeSpecific) == block;
}

// Asks about an address after its block was released, without touching the dangling pointer itself.
bool StillInMainHeap(std::uintptr_t address) {
    const volatile std::uintptr_t opaque = address;  // the optimiser must not follow it back to the freed pointer
    return InMainHeap(reinterpret_cast<const void*>(opaque));
}

// Plain new takes 16-byte aligned blocks from the main heap's high end: addresses fall as objects
// accumulate (blocks too large for any hole gtest's objects left behind come from the top's end).
TEST(ProgramNewOperators, PlainNewIsHighAndAligned) {
    auto* first = new char[70000];
    auto* second = new std::uint64_t[9000];
    auto* small = new char;
    for (const void* block : {static_cast<const void*>(first), static_cast<const void*>(second), static_cast<const void*>(small)}) {
        EXPECT_TRUE(InMainHeap(block));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
        EXPECT_GE(static_cast<const void*>(block), Morwel::g_pAllocator->GetHighFence());
    }
    EXPECT_GT(static_cast<void*>(first), static_cast<void*>(second));
    const auto firstAddress = reinterpret_cast<std::uintptr_t>(first);
    delete small;
    delete[] second;
    delete[] first;
    EXPECT_FALSE(StillInMainHeap(firstAddress));
}

TEST(ProgramNewOperators, StaticInitialiserAllocatesFromTheMainHeap) {
    EXPECT_TRUE(InMainHeap(gEarly));
    EXPECT_TRUE(Platform::IsConsoleMemory(gEarly->data()));
}

// Named objects and arrays go back through plain delete and delete[], the same path as every block.
TEST(ProgramNewOperators, TaggedBlocksFreedWithPlainDelete) {
    auto* array = new ("Test::Array") std::uint32_t[32];
    auto* object = new ("Test::Object") std::uint64_t(5);
    EXPECT_TRUE(InMainHeap(array));
    EXPECT_LT(static_cast<void*>(array), Morwel::g_pAllocator->GetHighFence());
    const auto arrayAddress = reinterpret_cast<std::uintptr_t>(array);
    const auto objectAddress = reinterpret_cast<std::uintptr_t>(object);
    delete[] array;
    delete object;
    EXPECT_FALSE(StillInMainHeap(arrayAddress));
    EXPECT_FALSE(StillInMainHeap(objectAddress));
}

TEST(ProgramNewOperators, OverAlignedTypesAndContainers) {
    struct alignas(128) Wide {
        char bytes[200];
    };
    auto wide = std::make_unique<Wide>();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide.get()) % 128, 0u);
    std::vector<std::string> words(100, std::string(40, 'x'));
    EXPECT_TRUE(Platform::IsConsoleMemory(words.data()));
    EXPECT_TRUE(Platform::IsConsoleMemory(words[5].data()));
}

// The nothrow forms answer null for what the heap cannot serve instead of stopping the program, and
// serve what it can from the main heap.
TEST(ProgramNewOperators, NothrowNewAnswersNull) {
    constexpr std::size_t kBeyondTheHeap = std::size_t{Morwel::MainHeapSize} + 1;
    EXPECT_EQ(new (std::nothrow) char[kBeyondTheHeap], nullptr);
    EXPECT_EQ(::operator new(kBeyondTheHeap, std::nothrow), nullptr);
    EXPECT_EQ(::operator new(kBeyondTheHeap, std::align_val_t(64), std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](std::size_t{1} << 33, std::nothrow), nullptr);
    auto* small = new (std::nothrow) std::uint64_t[16];
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(InMainHeap(small));
    delete[] small;
}

// A block the host allocated (outside console memory) is handed back to the host's free.
TEST(ProgramNewOperators, ForeignBlockGoesToTheHost) {
    // Through a pointer, so the compiler does not see a malloc block reach delete.
    void* (*volatile hostMalloc)(std::size_t) = &std::malloc;
    void* host = hostMalloc(64);
    ASSERT_FALSE(Platform::IsConsoleMemory(host));
    ::operator delete(host);
    ::operator delete[](hostMalloc(16));
    ::operator delete(nullptr);
}

}  // namespace
#endif
