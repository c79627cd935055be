#include <gtest/gtest.h>

#include <cstdlib>

#include "Allocator/ITaggedAllocator.h"

namespace {

using Zeph::TagValuePair;

// A heap over the host's allocator that records the options it was given.
class RecordingHeap final : public Zeph::Allocator::ITaggedAllocator {
public:
    void* Alloc(u32 size, const char* name, u32 flags) override { return Alloc(size, name, flags, 0, 0); }
    void* Alloc(u32 size, const char* name, u32 flags, u32 alignment, u32) override {
        lastName = name;
        lastFlags = flags;
        lastAlignment = alignment;
        ++live;
        return std::malloc(size);
    }
    void* Alloc(u32 size, const TagValuePair& options) override {
        const TagValuePair* name = Zeph::FindTag(options, Zeph::kTagAllocationName);
        const TagValuePair* flags = Zeph::FindTag(options, Zeph::kTagAllocationFlags);
        const TagValuePair* alignment = Zeph::FindTag(options, Zeph::kTagAlignment);
        return Alloc(size, name ? name->GetString() : "default", flags ? flags->GetUInt() : 0,
                     alignment ? alignment->GetUInt() : 16, 0);
    }
    void Free(void* block, u32) override {
        if (block != nullptr) {
            --live;
            std::free(block);
        }
    }
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }

    const char* lastName = nullptr;
    u32 lastFlags = 0;
    u32 lastAlignment = 0;
    int live = 0;
};

// One heap object serves both interfaces, and one Free releases blocks of either.
TEST(AllocatorInterfaces, OneHeapBehindBothBases) {
    RecordingHeap heap;
    Zeph::Allocator::ICoreAllocator& core = heap;
    Zeph::Allocator::IAllocator& plain = heap;

    void* a = core.Alloc(32, "Core", Zeph::Allocator::kAllocationFlagHigh);
    EXPECT_STREQ(heap.lastName, "Core");
    EXPECT_EQ(heap.lastFlags, 0x1u);
    TagValuePair name(Zeph::kTagAllocationName, "Plain");
    void* b = plain.Alloc(16, name);
    EXPECT_STREQ(heap.lastName, "Plain");
    EXPECT_EQ(heap.live, 2);

    plain.Free(a, 12345);  // the size is ignored, even a wrong one
    core.Free(b, 0);
    core.Free(nullptr, 0);
    EXPECT_EQ(heap.live, 0);
}

// Option lists: the later pair of a tag wins, a list that starts with tag 0 is empty, unknown tags are skipped.
TEST(AllocatorInterfaces, OptionListRules) {
    TagValuePair second(Zeph::kTagAlignment, 64);
    TagValuePair unknown(0x777u, -5);
    TagValuePair first(Zeph::kTagAlignment, 32);
    first.mNext = &unknown;
    unknown.mNext = &second;
    ASSERT_NE(Zeph::FindTag(first, Zeph::kTagAlignment), nullptr);
    EXPECT_EQ(Zeph::FindTag(first, Zeph::kTagAlignment)->GetUInt(), 64u);
    EXPECT_EQ(Zeph::FindTag(first, 0x777u)->GetInt(), -5);
    EXPECT_EQ(Zeph::FindTag(first, Zeph::kTagAllocationFlags), nullptr);

    TagValuePair empty;
    empty.mNext = &first;
    EXPECT_EQ(Zeph::FindTag(empty, Zeph::kTagAlignment), nullptr);

    RecordingHeap heap;
    void* block = heap.Alloc(8, TagValuePair());
    EXPECT_STREQ(heap.lastName, "default");
    EXPECT_EQ(heap.lastAlignment, 16u);
    heap.Free(block, 0);
}

// The value holds a whole host pointer and unsigned flag words.
TEST(AllocatorInterfaces, ValueHoldsPointersAndFlags) {
    static const char kName[] = "StringAllocator::_Initialize";
    TagValuePair name(Zeph::kTagAllocationName, kName);
    EXPECT_EQ(name.GetString(), kName);
    TagValuePair flags(Zeph::kTagAllocationFlags, Zeph::Allocator::kAllocationFlagSecondAttempt | 1u);
    EXPECT_EQ(flags.GetUInt(), 0x40000001u);
    EXPECT_EQ(TagValuePair(Zeph::kTagAlignmentOffset, 0xFFFFFFFFu).GetInt(), -1);
}

}  // namespace
