/*
 * Checks the shared option store, the default allocator, the entry pools, the array and list
 * containers and two small value types. An allocator on the host heap logs sizes, option values
 * and freed addresses and can refuse a request, so the tests see what a container asks for and
 * gives back. Many expected values depend on the earlier steps of the same test. The option store
 * is process-wide, so the fixtures reset it to keep pairs and counts from reaching the next test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "Kettra/Common/DefaultIAllocator.h"
#include "Kettra/Common/DoubleInternalLinkedList.h"
#include "Kettra/Common/Flags8.h"
#include "Kettra/Common/ManagedArray.h"
#include "Kettra/Common/ManagedList.h"
#include "Kettra/Common/MemPool.h"
#include "Kettra/Common/TVPContainer.h"

namespace {

using Kettra::Common::TVPContainer;
using Zeph::TagValuePair;

// A host-heap allocator that records requests and can refuse them.
class RecordingAllocator final : public Zeph::Allocator::IAllocator {
public:
    // Options and size are logged before the refusal, so a refused request also shows up in sizes.
    void* Alloc(u32 size, const TagValuePair& options) override {
        const TagValuePair* flags = Zeph::FindTag(options, Zeph::kTagAllocationFlags);
        lastFlags = flags != nullptr ? flags->GetUInt() : 0;
        const TagValuePair* name = Zeph::FindTag(options, Zeph::kTagAllocationName);
        lastName = name != nullptr ? name->GetString() : nullptr;
        sizes.push_back(size);
        if (refuse) {
            return nullptr;
        }
        void* block = std::malloc(size);
        live[block] = size;
        return block;
    }
    void Free(void* block, u32) override {
        if (block != nullptr) {
            // A block that is not live fails the test and returns here, before std::free could see
            // it.
            ASSERT_EQ(live.erase(block), 1u);
            freed.push_back(block);
            std::free(block);
        }
    }
    s32 AddRef() override { return ++refs; }
    s32 Release() override { return --refs; }

    std::vector<u32> sizes;
    std::vector<void*> freed;
    std::map<void*, u32> live;
    u32 lastFlags = 0;
    const char* lastName = nullptr;
    bool refuse = false;
    s32 refs = 0;
};

class TVPStore : public ::testing::Test {
protected:
    // Resetting before the test as well drops pairs stored by earlier code, so counts can be
    // compared with exact values.
    void SetUp() override { Kettra::Common::ResetTVPStore(); }
    void TearDown() override { Kettra::Common::ResetTVPStore(); }
};

// The same list twice is stored once; lists with no kept tag and empty lists give null.
TEST_F(TVPStore, SharesIdenticalLists) {
    TagValuePair flags(Zeph::kTagAllocationFlags, 1);
    TagValuePair name(Zeph::kTagAllocationName, "Pool");
    name.mNext = &flags;
    const TagValuePair* first = TVPContainer::AddTVP(name, nullptr);
    ASSERT_NE(first, nullptr);
    // The list handed back must be the stored copy, as the caller's pairs live on the stack.
    EXPECT_NE(first, &name);
    EXPECT_EQ(Kettra::Common::s_TVP_count, 2u);

    TagValuePair name2(Zeph::kTagAllocationName, "Pool");
    // Tag 0x10000 is outside 1 to 4, so it is passed over, and name2, skipped, flags2 matches the
    // stored name, flags.
    TagValuePair skipped(0x10000u, 0);
    TagValuePair flags2(Zeph::kTagAllocationFlags, 1);
    name2.mNext = &skipped;
    skipped.mNext = &flags2;
    EXPECT_EQ(TVPContainer::AddTVP(name2, nullptr), first);
    EXPECT_EQ(Kettra::Common::s_TVP_count, 2u);
    EXPECT_EQ(Kettra::Common::s_TVP_found, 1u);

    // A match may start in the middle of an earlier stored list.
    EXPECT_EQ(TVPContainer::AddTVP(flags, nullptr), first->mNext);

    TagValuePair unknown(0x10000u, 0);
    EXPECT_EQ(TVPContainer::AddTVP(unknown, nullptr), nullptr);
    EXPECT_EQ(Kettra::Common::s_TVP_null, 1u);
    // A wholly empty list returns before the call counter moves, unlike the unknown tag above,
    // which is counted.
    const u32 calls = Kettra::Common::s_TVP_calls;
    EXPECT_EQ(TVPContainer::AddTVP(TagValuePair(), nullptr), nullptr);
    EXPECT_EQ(Kettra::Common::s_TVP_calls, calls);
}

// The store keeps at most 255 pairs: 250 + 6 fails with an error, 250 + 5 fits.
TEST_F(TVPStore, FullStoreCountsAnError) {
    // 125 lists of 2 pairs fill 250 entries; the values differ in each round, otherwise a repeat
    // would be shared and not stored.
    for (int i = 0; i < 125; ++i) {
        TagValuePair a(Zeph::kTagAlignment, i);
        TagValuePair b(Zeph::kTagAlignmentOffset, i);
        a.mNext = &b;
        ASSERT_NE(TVPContainer::AddTVP(a, nullptr), nullptr);
    }
    ASSERT_EQ(Kettra::Common::s_TVP_count, 250u);
    auto chain = [](TagValuePair (&pairs)[6], int count) {
        for (int i = 0; i < count; ++i) {
            pairs[i] = TagValuePair(Zeph::kTagAllocationFlags, 1000 + i);
            pairs[i].mNext = i + 1 < count ? &pairs[i + 1] : nullptr;
        }
    };
    TagValuePair pairs[6];
    chain(pairs, 6);
    EXPECT_EQ(TVPContainer::AddTVP(pairs[0], nullptr), nullptr);
    EXPECT_EQ(Kettra::Common::s_TVP_errors, 1u);
    EXPECT_EQ(Kettra::Common::s_TVP_count, 250u);
    // The failed list left the count at 250, so the shorter one takes the same entries and ends at
    // 255.
    chain(pairs, 5);
    const TagValuePair* stored = TVPContainer::AddTVP(pairs[0], nullptr);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(Kettra::Common::s_TVP_count, 255u);
    int length = 0;
    for (const TagValuePair* p = stored; p != nullptr; p = p->mNext) {
        EXPECT_EQ(p->GetInt(), 1000 + length++);
    }
    EXPECT_EQ(length, 5);
}

// The default allocator counts references and never goes below 0.
TEST(DefaultAllocator, CountsReferences) {
    Kettra::Common::DefaultIAllocator* allocator = Kettra::Common::DefaultIAllocator::GetSingletonPtr();
    EXPECT_EQ(allocator, Kettra::Common::DefaultIAllocator::s_allocator);
    // The singleton may already hold references from elsewhere, so the test compares with the
    // count it finds.
    const s32 base = allocator->m_refCount;
    EXPECT_EQ(allocator->AddRef(), base + 1);
    EXPECT_EQ(allocator->Release(), base);
    Kettra::Common::DefaultIAllocator local;
    EXPECT_EQ(local.Release(), 0);
    void* block = local.Alloc(24, TagValuePair(Zeph::kTagAllocationName, "x"));
    ASSERT_NE(block, nullptr);
    local.Free(block, 0);
    local.Free(nullptr, 0);
}

// 12 bytes is a multiple of the alignment 4 and no smaller than a link, so the pool adds no
// padding and neighbouring entries sit exactly one Entry apart.
struct Entry {
    std::uint8_t bytes[12];
};

class Pools : public ::testing::Test {
protected:
    // Pools and arrays are locals of the test bodies, so they are gone before the store holding
    // their options is emptied.
    void TearDown() override { Kettra::Common::ResetTVPStore(); }
    RecordingAllocator allocator;
};

// Blocks are added as needed and every entry of a block is handed out before the next one.
TEST_F(Pools, GrowsByBlocksAndCounts) {
    {
        MemPool<Entry> pool(4, "Entry", 0, 4, &allocator, TagValuePair(Zeph::kTagAllocationName, "Pool"));
        EXPECT_EQ(allocator.refs, 1);
        EXPECT_EQ(MemPoolBase::m_pPoolList, &pool);
        std::vector<Entry*> entries;
        for (int i = 0; i < 6; ++i) {
            Entry* e = pool.AllocateEntry();
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(e) % 4, 0u);
            entries.push_back(e);
        }
        EXPECT_EQ(entries[1], entries[0] + 1);
        // Six entries at 4 per block need 2 blocks: 8 entries, 6 handed out, 2 free.
        EXPECT_EQ(pool.m_nBlocks, 2u);
        EXPECT_EQ(pool.m_nEntries, 8u);
        EXPECT_EQ(pool.m_nAllocedEntries, 6u);
        EXPECT_EQ(pool.m_nFreeEntries, 2u);
        // The name comes from the options and not from the pool's item name, Entry.
        EXPECT_STREQ(allocator.lastName, "Pool");
        // The free list is last in, first out, so the entry just freed is the next one handed out.
        pool.FreeEntry(entries[2]);
        EXPECT_EQ(pool.AllocateEntry(), entries[2]);
    }
    EXPECT_TRUE(allocator.live.empty());
    EXPECT_EQ(allocator.refs, 0);
    EXPECT_EQ(MemPoolBase::m_pPoolList, nullptr);
}

// A single-block pool never grows past its first block.
TEST_F(Pools, SingleBlockPoolRunsOut) {
    MemPoolSized pool(16, 3, "Fixed", MemPoolSized::kFlagSingleBlock, 8, &allocator, TagValuePair());
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(pool.Allocate(), nullptr);
    }
    // The fourth request meets an empty free list and the flag forbids growth, so the allocator is
    // not asked again.
    EXPECT_EQ(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.m_nBlocks, 1u);
    EXPECT_EQ(allocator.sizes.size(), 1u);
}

// Purge returns exactly the blocks whose entries are all free and keeps the order of the others.
TEST_F(Pools, PurgeReturnsWhollyFreeBlocks) {
    MemPoolSized pool(8, 2, "Purge", 0, 8, &allocator, TagValuePair());
    void* e[6];
    for (void*& entry : e) {
        entry = pool.Allocate();
    }
    ASSERT_EQ(pool.m_nBlocks, 3u);
    pool.Purge();
    EXPECT_TRUE(allocator.freed.empty());

    // Freeing e[0] between e[2] and e[3] puts another block's entry between them on the free list,
    // so Purge has to count by block and take out both while e[0] stays.
    pool.Free(e[2]);
    pool.Free(e[0]);
    pool.Free(e[3]);  // e[2] and e[3] share the second block
    pool.Purge();
    ASSERT_EQ(allocator.freed.size(), 1u);
    EXPECT_EQ(pool.m_nBlocks, 2u);
    EXPECT_EQ(pool.m_nEntries, 4u);
    EXPECT_EQ(pool.m_nFreeEntries, 1u);
    EXPECT_EQ(pool.m_nAllocedEntries, 3u);
    EXPECT_EQ(pool.Allocate(), e[0]);
    EXPECT_EQ(pool.m_nFreeEntries, 0u);
}

// A refused block leaves the pool unchanged and the allocation null.
TEST_F(Pools, RefusedBlockGivesNull) {
    allocator.refuse = true;
    MemPoolSized pool(4, 8, "Refused", 0, 4, &allocator, TagValuePair());
    EXPECT_EQ(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.m_nBlocks, 0u);
    EXPECT_EQ(pool.m_nFreeEntries, 0u);
    pool.Purge();
}

// Arrays grow to exactly the size asked for, from the high end, and free their old block.
TEST_F(Pools, ManagedArrayGrowsExactly) {
    {
        ManagedArray<float> array(&allocator, TagValuePair(Zeph::kTagAllocationName, "Vars"));
        // Appending 0 copies succeeds without asking for memory.
        EXPECT_TRUE(array.Append(1.5f, 0));
        EXPECT_TRUE(allocator.sizes.empty());
        // Three floats of 4 bytes need 12; the single append below then raises the capacity to 4,
        // with no spare room.
        ASSERT_TRUE(array.Append(1.5f, 3));
        EXPECT_EQ(array.Capacity(), 3u);
        EXPECT_EQ(allocator.sizes.back(), 12u);
        EXPECT_EQ(allocator.lastFlags, Zeph::Allocator::kAllocationFlagHigh);
        EXPECT_STREQ(allocator.lastName, "Vars");
        ASSERT_TRUE(array.Append(2.0f));
        EXPECT_EQ(array.Capacity(), 4u);
        EXPECT_EQ(allocator.freed.size(), 1u);
        EXPECT_EQ(array[0], 1.5f);
        EXPECT_EQ(array[3], 2.0f);

        // Shrinking changes the size only; the capacity of 4 stays until 10 elements are asked
        // for.
        array.resize(2);
        EXPECT_EQ(array.Size(), 2u);
        EXPECT_EQ(array.Capacity(), 4u);
        ASSERT_TRUE(array.resize(10));
        EXPECT_EQ(array.Capacity(), 10u);
        EXPECT_EQ(array[1], 1.5f);

        // 10 + 20 elements need a new block, and its refusal must leave the old size in place.
        allocator.refuse = true;
        EXPECT_FALSE(array.Append(0.0f, 20));
        EXPECT_EQ(array.Size(), 10u);
        allocator.refuse = false;
    }
    EXPECT_TRUE(allocator.live.empty());
}

struct Item {
    int id = -1;
};

// Nodes come from the free list last-first; removed nodes go back to its front.
TEST(ManagedListTest, UsedAndFreeLists) {
    ManagedList<Item> list;
    // A size of 0 gives no nodes and does not count as the one sizing, since Resize(3) still takes
    // effect.
    list.Resize(0);
    EXPECT_EQ(list.NewAtStart(), nullptr);
    list.Resize(3);
    ManagedList<Item>::ListNode* a = list.NewAtStart();
    EXPECT_EQ(a, &list.m_Array.m_Data[2]);
    EXPECT_EQ(a->m_Data.id, -1);
    ManagedList<Item>::ListNode* b = list.NewAtStart();
    ManagedList<Item>::ListNode* c = list.NewAtStart();
    EXPECT_EQ(list.NewAtStart(), nullptr);
    EXPECT_EQ(list.Begin(), c);
    EXPECT_EQ(c->m_pNext, b);
    EXPECT_EQ(b->m_pNext, a);

    // Taking b from the middle of c, b, a must join c and a in both directions.
    list.Remove(b);
    list.Remove(nullptr);
    EXPECT_EQ(c->m_pNext, a);
    EXPECT_EQ(a->m_pPrev, c);
    EXPECT_EQ(list.m_FreeList, b);
    EXPECT_EQ(list.NewAtStart(), b);
    EXPECT_EQ(list.Begin(), b);

    list.Resize(5);  // sized once only
    EXPECT_EQ(list.m_Array.m_Size, 3);
}

struct Linked {
    Linked* mpNext = nullptr;
};

// The small value types start empty.
TEST(SmallTypes, StartEmpty) {
    Kettra::Common::DoubleInternalLinkedList<Linked> chain;
    EXPECT_EQ(chain.mpHead, nullptr);
    EXPECT_EQ(chain.mpTail, nullptr);
    Flags8 flags;
    EXPECT_EQ(flags.mFlags, 0);
    // 0x81 without 0x01 leaves 0x80; adding 0x02 gives 0x82.
    flags.Set(0x81);
    flags.Clear(0x01);
    EXPECT_TRUE(flags.Test(0x80));
    EXPECT_FALSE(flags.Test(0x01));
    flags.Assign(0x02, true);
    EXPECT_EQ(flags.mFlags, 0x82);
}

}  // namespace
