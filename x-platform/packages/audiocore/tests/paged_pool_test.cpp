// The audio services' object pools: pages of a fixed number of objects, taken as objects are needed and
// given back by a trim once all their objects are free, never the first.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "services/PagedBlockAllocator.h"
#include "services/SoundResources.h"

namespace {

// Hands out host memory and counts the pages out.
class CountingAllocator final : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32 size, const Zeph::TagValuePair&) override {
        if (refuse) return nullptr;
        void* block = ::operator new(size);
        live.insert(block);
        return block;
    }
    void Free(void* block, u32) override {
        live.erase(block);
        ::operator delete(block);
    }
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }
    std::set<void*> live;
    bool refuse = false;
};

TEST(PagedPool, TheFortyNinthResourceTakesASecondPageThatATrimGivesBack) {
    CountingAllocator heap;
    audio::CatResource::SetClassAllocator(&heap);
    EXPECT_EQ(heap.live.size(), 1u) << "binding takes the first page";
    std::vector<audio::CatResource*> made;
    for (s32 i = 0; i < 49; ++i) {
        made.push_back(audio::CatResource::Create(i));
        ASSERT_NE(made.back(), nullptr);
    }
    EXPECT_EQ(heap.live.size(), 2u);
    // One object still alive on the second page keeps it.
    for (std::size_t i = 0; i < 48; ++i) made[i]->DecRef();
    audio::CatResource::TrimAllocatorPages();
    EXPECT_EQ(heap.live.size(), 2u);
    EXPECT_EQ(audio::CatResource::InUse(), 1u);
    made[48]->DecRef();
    audio::CatResource::TrimAllocatorPages();
    EXPECT_EQ(heap.live.size(), 1u);
    audio::CatResource::TrimAllocatorPages();
    EXPECT_EQ(heap.live.size(), 1u) << "the first page stays";
    // Its blocks are all there to use again.
    for (s32 i = 0; i < 48; ++i) made[static_cast<std::size_t>(i)] = audio::CatResource::Create(i);
    EXPECT_EQ(heap.live.size(), 1u);
    EXPECT_EQ(audio::CatResource::InUse(), 48u);
    // Unbinding gives every page back, live objects or not.
    audio::CatResource::SetClassAllocator(nullptr);
    EXPECT_TRUE(heap.live.empty());
    EXPECT_EQ(audio::CatResource::Create(1), nullptr) << "an unbound pool has nothing to give";
}

struct Small {
    void* link;
    u32 value;
};

TEST(PagedPool, BindingRequestSizesAndFailedPages) {
    CountingAllocator first, second;
    audio::CPagedBlockAllocator<Small, 4> pool;
    pool.SetClassAllocator(&first);
    pool.SetClassAllocator(&second);  // a bound pool keeps its allocator
    EXPECT_EQ(first.live.size(), 1u);
    EXPECT_TRUE(second.live.empty());
    EXPECT_EQ(pool.Alloc(sizeof(Small) + 8), nullptr) << "another size";
    EXPECT_EQ(pool.InUse(), 0u);
    void* blocks[4];
    for (void*& block : blocks) block = pool.Alloc(sizeof(Small));
    // A page that cannot be had leaves the pool empty-handed.
    first.refuse = true;
    EXPECT_EQ(pool.Alloc(sizeof(Small)), nullptr);
    EXPECT_EQ(pool.PageCount(), 1u);
    first.refuse = false;
    void* fifth = pool.Alloc(sizeof(Small));
    ASSERT_NE(fifth, nullptr);
    EXPECT_EQ(pool.PageCount(), 2u);
    for (void* block : blocks) pool.Free(block);
    // The first page is free but first; the second holds the fifth block.
    pool.TrimAllocatorPages();
    EXPECT_EQ(pool.PageCount(), 2u);
    pool.Free(fifth);
    pool.TrimAllocatorPages();
    EXPECT_EQ(pool.PageCount(), 1u);
    EXPECT_EQ(pool.InUse(), 0u);
    pool.SetClassAllocator(nullptr);
    EXPECT_TRUE(first.live.empty());
}

}  // namespace
