// The aligned allocation table, the system allocator over it, the debug formatter and the OS globals.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "kv/core/debug/Manager.h"
#include "kv/core/resource/ResourceAllocatorRegistry.h"

namespace {

// Reads the size stored 16 bytes below the block. The offset repeats the header layout of the
// generic functions and must change with it.
u64 HeaderSize(const void* block) {
    u64 size = 0;
    std::memcpy(&size, static_cast<const u8*>(block) - 16, sizeof(size));
    return size;
}
// The raw address fills the 8 bytes directly below the block, which assumes 64-bit pointers.
uintptr_t HeaderRaw(const void* block) {
    uintptr_t raw = 0;
    std::memcpy(&raw, static_cast<const u8*>(block) - 8, sizeof(raw));
    return raw;
}

TEST(AlignedMemory, TableOfAlignments) {
    struct Case {
        u32 alignment, size;
    } cases[] = {{0, 24}, {1, 24}, {16, 100}, {32, 7}, {256, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        // Going through the table means that a first call made here also passes through the
        // installing stub.
        void* block = kvMemoryAlignedFunctions.allocate(c.size, c.alignment);
        ASSERT_NE(block, nullptr);
        const uintptr_t address = reinterpret_cast<uintptr_t>(block);
        const u32 alignment = c.alignment == 0 ? 1 : c.alignment;
        EXPECT_EQ(address % alignment, 0u);
        EXPECT_EQ(HeaderSize(block), c.size);
        const uintptr_t raw = HeaderRaw(block);
        // At least the header before the block, and never more than the alignment's slack beyond it.
        EXPECT_GE(address, raw + 16);
        // For alignment 32 the block starts at most 16 + 31 = 47 bytes after the raw address.
        EXPECT_LE(address, raw + 16 + alignment - 1);
        if (alignment <= 16) {
            // malloc's blocks are 16-aligned here, so the header is all that lies before the block.
            EXPECT_EQ(address, raw + 16);
        }
        std::memset(block, 0xAB, c.size);
        kvMemoryAlignedFunctions.free(block);
    }
    // Freeing null is a no-op.
    kvMemoryAlignedFunctions.free(nullptr);
    // A non-power-of-two alignment is refused.
    EXPECT_EQ(kv::KvMallocAlignedGeneric(8, 24), nullptr);
}

// Follows one block through growth, shrinking, refusal and release. Each successful call frees the
// block passed in, so only the newest pointer may be read.
TEST(AlignedMemory, ReallocationCopiesTheSmallerSize) {
    auto* block = static_cast<u8*>(kv::KvMallocAlignedGeneric(8, 16));
    for (u8 i = 0; i < 8; ++i) {
        block[i] = static_cast<u8>(i + 1);
    }
    // Only the 8 old bytes are copied; the other 56 are unset, so the loop below stops at 8.
    auto* grown = static_cast<u8*>(kv::KvReallocAlignedGeneric(block, 64, 32));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % 32, 0u);
    EXPECT_EQ(HeaderSize(grown), 64u);
    for (u8 i = 0; i < 8; ++i) {
        EXPECT_EQ(grown[i], i + 1);
    }
    // Three of the 64 bytes survive, and the last of them, at index 2, holds 3.
    auto* shrunk = static_cast<u8*>(kv::KvReallocAlignedGeneric(grown, 3, 16));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(shrunk[2], 3);
    EXPECT_EQ(HeaderSize(shrunk), 3u);
    // A failed reallocation leaves the old block as it was.
    EXPECT_EQ(kv::KvReallocAlignedGeneric(shrunk, 10, 24), nullptr);
    // 24 & 23 is 16, not zero, so the request is refused before the old block is touched.
    EXPECT_EQ(shrunk[0], 1);
    EXPECT_EQ(HeaderSize(shrunk), 3u);
    EXPECT_EQ(kv::KvReallocAlignedGeneric(shrunk, 0, 16), nullptr);  // frees
    // With no old block, reallocation is a plain allocation.
    void* fresh = kv::KvReallocAlignedGeneric(nullptr, 5, 8);
    EXPECT_EQ(HeaderSize(fresh), 5u);
    kv::KvFreeAlignedGeneric(fresh);
}

TEST(AlignedMemory, SystemAllocatorServesNonEmptyEntries) {
    kv::SystemAllocatorGeneric system;
    kv::ResourceDescriptor descriptor(40, 32);
    const kv::Resource resource = system.DoAllocate(descriptor, "x");
    ASSERT_NE(resource.m_baseResources[0], nullptr);
    EXPECT_EQ(HeaderSize(resource.m_baseResources[0]), 40u);
    EXPECT_EQ(resource.m_baseResources[1], nullptr);
    system.DoFree(resource);
    // A size of 0 allocates nothing, so there is nothing to free.
    EXPECT_EQ(system.DoAllocate(kv::ResourceDescriptor(0, 16), "none").m_baseResources[0], nullptr);
}

TEST(DebugManager, FormatterLineAndItsAllocator) {
    kv::core::debug::Manager::CreateInstance(kv::ResourceAllocatorRegistry::GetDefaultAllocator());
    ASSERT_NE(kv::core::debug::Manager::sFormatter, nullptr);
    // The cast is valid because CreateInstance builds a Formatter.
    auto* formatter = static_cast<kv::core::debug::Formatter*>(kv::core::debug::Manager::sFormatter);
    kv::core::debug::Channel channel;
    channel.name = "Physics";
    channel.file = "body.cpp";
    channel.line = 42;
    channel.hasLocation = true;
    channel.prefixName = channel.prefixFile = channel.prefixLine = channel.prefixDate = channel.appendNewline = true;
    // The old text must not show up in the result, which proves that Format starts from an empty
    // string.
    char buffer[128] = "stale";
    EXPECT_TRUE(formatter->Format(buffer, sizeof(buffer), channel, "mass %d of %s", 7, "box"));
    // The last prefix also ends in a comma, and the message follows it without a space.
    EXPECT_STREQ(buffer, "Physics,body.cpp,42,Date not available on this platform,mass 7 of box\n");

    // Without a location the file and line are left out even when asked for.
    channel.hasLocation = false;
    channel.prefixDate = false;
    channel.prefixTime = true;
    channel.appendNewline = false;
    EXPECT_TRUE(formatter->Format(buffer, sizeof(buffer), channel, "x"));
    EXPECT_STREQ(buffer, "Physics,Time not available on this platform,x");
    // A short buffer is cut, never overrun.
    char tiny[6];
    EXPECT_TRUE(formatter->Format(tiny, sizeof(tiny), channel, "x"));
    // Five characters and the terminator fill the six bytes; the comma and everything after it are
    // dropped.
    EXPECT_STREQ(tiny, "Physi");
}

TEST(OSGlobals, ReferencesCountUpAndDown) {
    using namespace kv::shared_globals::internal;
    // Later counts are compared with this one, so references held elsewhere do not matter.
    const s32 before = OSGlobalReferenceCount();
    EXPECT_GE(before, 1);  // the program's own reference from start-up
    EXPECT_TRUE(InitOSGlobalSystem());
    EXPECT_EQ(OSGlobalReferenceCount(), before + 1);
    ShutdownOSGlobalSystem();
    EXPECT_EQ(OSGlobalReferenceCount(), before);
    // The start-up reference keeps the count above zero, so the manager pointer is still set.
    EXPECT_TRUE(OSGlobalManagerActive());
}

}  // namespace
