// The small allocator: zone sizes, the cut of a free region, best fit and splitting, merging, growth
// pages, aligned pieces and the stops on damaged pointers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "BrisaSmallAlloc.h"
#include "platform/sanitizer.h"
#include "testing/budget_allocator.h"

namespace {

// A page of our own over a host buffer, for exact data sizes.
struct OwnPage {
    explicit OwnPage(u32 dataSize) {
        const u32 size = sizeof(sBSAPage) + dataSize;
        // aligned_alloc wants a size that is a multiple of the alignment, so the buffer is rounded
        // up, while Init still gets the exact size under test.
        memory = std::aligned_alloc(16, (size + 15) / 16 * 16);
        page = static_cast<sBSAPage*>(memory);
        ok = page->Init(size);
    }
    ~OwnPage() { std::free(memory); }
    void* memory;
    sBSAPage* page;
    bool ok;
};

// The zone sizes of a page from its first byte to its last, and the page's own consistency: size bytes at
// both ends, every free zone on the list of its size exactly once, the counters.
std::vector<u32> Zones(const sBSAPage& page) {
    std::vector<u32> sizes;
    std::set<u32> freeOffsets;
    s32 used = 0;
    s32 usedBytes = 0;
    u32 offset = 0;
    while (offset < static_cast<u32>(page.mPageSize)) {
        const u8* zone = page.mpData + offset;
        // Sizes are even, which leaves the lowest bit of the first byte free to mark a zone in
        // use. The last byte holds the size without that bit.
        const u32 size = zone[0] & ~1u;
        EXPECT_GE(size, 8u) << "at " << offset;
        // A size of 0 would keep the walk at the same offset forever.
        if (size < 8) {
            break;
        }
        EXPECT_EQ(zone[size - 1], size) << "trailer at " << offset;
        if ((zone[0] & 1) != 0) {
            ++used;
            usedBytes += static_cast<s32>(size);
        } else {
            freeOffsets.insert(offset);
        }
        sizes.push_back(size);
        offset += size;
    }
    EXPECT_EQ(offset, static_cast<u32>(page.mPageSize));
    std::set<u32> listed;
    s32 nonEmpty = 0;
    for (u32 bin = 0; bin < sBSAPage::kBinCount; ++bin) {
        const sBSABinItem* zone = page.mpFreeBins[bin];
        nonEmpty += zone != nullptr ? 1 : 0;
        // Links are offsets from the start of the page. Offset 0 belongs to the first sentinel,
        // which is in use and in no list, so 0 can stand for no neighbour.
        u32 prev = 0;
        // The limit ends the loop if damaged links form a ring.
        for (int guard = 0; zone != nullptr && guard < 100000; ++guard) {
            const u32 at = page.OffsetOf(zone);
            EXPECT_EQ(zone->mSize, bin);
            EXPECT_EQ(zone->mPrevOff, prev);
            EXPECT_TRUE(listed.insert(at).second) << "listed twice: " << at;
            prev = at;
            zone = zone->mNextOff != 0 ? page.ZoneAt(zone->mNextOff) : nullptr;
        }
    }
    EXPECT_EQ(listed, freeOffsets);
    EXPECT_EQ(page.mFreeBinCount, nonEmpty);
    EXPECT_EQ(page.mAllocCount, used - 2) << "all but the two sentinels";
    // The two sentinels take 8 bytes each and count neither as pieces nor as bytes.
    EXPECT_EQ(page.mAllocBytes, usedBytes - 16);
    return sizes;
}

// For pointers from Alloc, which lie one byte behind the zone's header. A pointer from
// AlignedAlloc has its distance in that byte and must first be taken back.
u32 ZoneSizeOf(const void* pointer) { return static_cast<const u8*>(pointer)[-1] & ~1u; }

class SmallAlloc : public ::testing::Test {
protected:
    // The allocator's state is static, so each test starts it with Init and this releases it,
    // including pages whose pieces were not freed.
    void TearDown() override {
        BrisaSmallAlloc::DeInit();
        EXPECT_EQ(heap.live, 0) << "every page given back";
    }
    Testing::BudgetAllocator heap;
};

TEST(BrisaSmallAllocPage, AFreeRegionIsCutIntoZonesOfAtMost254) {
    struct Case {
        u32 region;
        std::vector<u32> zones;
    };
    // 253 * 254 = 64262, and 64472 - 64262 leaves the last zone of 210.
    std::vector<u32> large(253, 254);
    large.push_back(210);
    // A 254 is cut off only while at least 10 bytes remain behind it; a region of 256 to 262 is
    // halved instead, the first part taking the odd step. So 262 becomes 132 and 130, 264 becomes
    // 254 and 10, and 516 is one 254 followed by a halved 262.
    const Case cases[] = {
        {8, {8}},          {30, {30}},         {254, {254}},           {256, {128, 128}},
        {258, {130, 128}}, {262, {132, 130}},  {264, {254, 10}},       {516, {254, 132, 130}},   {518, {254, 254, 10}},
        {64472, large},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region);
        // The 16 extra bytes hold the sentinels of 8 at either end, which expected lists as well.
        OwnPage own(c.region + 16);
        ASSERT_TRUE(own.ok);
        std::vector<u32> expected{8};
        expected.insert(expected.end(), c.zones.begin(), c.zones.end());
        expected.push_back(8);
        EXPECT_EQ(Zones(*own.page), expected);
        EXPECT_EQ(own.page->mAllocCount, 0);
        EXPECT_EQ(own.page->mMainFlag, 0u);
    }
    // 23 - 16 leaves 7 bytes, one less than the smallest zone.
    OwnPage tiny(23);
    EXPECT_FALSE(tiny.ok) << "no room for a zone between the sentinels";
}

TEST(BrisaSmallAllocPage, SplitKeepsTheLowerRestFreeAndUsesTheUpperPart) {
    // 64488 is the region of 64472 from above plus the sentinels, so there is one zone of 210
    // among many of 254.
    OwnPage own(64488);
    ASSERT_TRUE(own.ok);
    // Puts the page into the allocator by hand, without Init and without a heap behind it.
    BrisaSmallAlloc::mpPages = own.page;
    sBSABinItem* zone210 = own.page->mpFreeBins[210];
    ASSERT_NE(zone210, nullptr);
    EXPECT_EQ(BrisaSmallAlloc::BinBestAlloc(100), nullptr) << "no free zone of exactly 102";
    void* used = BrisaSmallAlloc::Alloc(100);
    // Unhooked before the checks, so that a failed ASSERT does not leave the allocator with a page
    // whose memory is about to be freed.
    BrisaSmallAlloc::mpPages = nullptr;
    ASSERT_NE(used, nullptr);
    // The best fit is the 210, not a 254. 210 - 102 = 108 bytes stay free at the old address and
    // change to the list of 108; the piece starts behind them, one byte after its header.
    EXPECT_EQ(static_cast<u8*>(used), reinterpret_cast<u8*>(zone210) + 108 + 1);
    EXPECT_EQ(ZoneSizeOf(used), 102u);
    EXPECT_EQ(own.page->mpFreeBins[108], zone210);
    EXPECT_EQ(own.page->mpFreeBins[210], nullptr);
    EXPECT_EQ(own.page->mAllocBytes, 102);
    Zones(*own.page);
}

TEST(BrisaSmallAllocPage, AMergedRegionOfTheLargestSizeStopsAtALargestNeighbour) {
    // [8][254 in use][10 free][254 free][8]: freeing the first takes the 10 but not the 254 after it,
    // so the region of 264 is cut as 254 and 10 and the free 254 stays where it was.
    OwnPage own(16 + 518);
    ASSERT_TRUE(own.ok);
    sBSAPage& page = *own.page;
    Platform::UnpoisonMemory(page.mpData, static_cast<std::size_t>(page.mPageSize));  // the free zones Init closed
    // Replaces the layout that Init made by one built by hand. The sentinels at both ends stay as
    // they are, so the zones below must fill exactly the 518 bytes between them.
    for (sBSABinItem*& bin : page.mpFreeBins) {
        bin = nullptr;
    }
    page.mFreeBinCount = 0;
    page.ZoneAt(8)->MarkZone(254);
    page.mpData[8] |= 1;
    // The counters are set to match the one zone in use, because DeAlloc takes the piece off them.
    page.mAllocCount = 1;
    page.mAllocBytes = 254;
    // A page without this mark goes back to the heap when it becomes empty, and this memory did
    // not come from one.
    page.mMainFlag = 1;  // stays when empty
    // 8 + 254 = 262 is the free 10 and 262 + 10 = 272 the free 254.
    for (u32 at : {262u, 272u}) {
        sBSABinItem* zone = page.ZoneAt(at);
        zone->MarkZone(at == 262 ? 10 : 254);
        page.BinPush(zone);
    }
    // Checks the hand-made page first, so a failure further down points at DeAlloc and not at the
    // setup.
    ASSERT_EQ(Zones(page), (std::vector<u32>{8, 254, 10, 254, 8}));
    BrisaSmallAlloc::mpPages = own.page;
    BrisaSmallAlloc::DeAlloc(page.mpData + 9);
    BrisaSmallAlloc::mpPages = nullptr;
    EXPECT_EQ(Zones(page), (std::vector<u32>{8, 254, 10, 254, 8}));
    EXPECT_EQ(page.OffsetOf(page.mpFreeBins[254]), 8u) << "the re-cut 254 heads its list";
    EXPECT_EQ(page.mpFreeBins[254]->mNextOff, 272u) << "before the one that stayed";
}

TEST_F(SmallAlloc, RequestsTakeZonesOfTheirRoundedSize) {
    ASSERT_TRUE(BrisaSmallAlloc::Init(&heap, 0x10000, 0x1000));
    EXPECT_EQ(heap.lastName, "BrisaSmallAlloc::PageCreate::");
    EXPECT_EQ(BrisaSmallAlloc::mpPages->mMainFlag, 1u);
    struct Case {
        u32 request;
        u32 zone;
    };
    // A zone needs two bytes besides the request, rounded up to an even size of at least 8: 6 + 2
    // = 8, 7 + 2 = 9 becomes 10, 251 + 2 = 253 becomes 254.
    for (Case c : {Case{0, 8}, Case{1, 8}, Case{5, 8}, Case{6, 8}, Case{7, 10}, Case{8, 10}, Case{100, 102},
                   Case{251, 254}, Case{252, 254}}) {
        SCOPED_TRACE(c.request);
        void* p = BrisaSmallAlloc::Alloc(c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 2, 1u) << "the zone's address plus one";
        EXPECT_EQ(ZoneSizeOf(p), c.zone);
        // The pointer is one byte into the zone, so index zone - 2 is the zone's last byte. It
        // also lies just behind the usable bytes.
        EXPECT_EQ(static_cast<u8*>(p)[c.zone - 2], c.zone) << "the size again in the zone's last byte";
        EXPECT_LE(c.request, c.zone - 2);
    }
    const u32 pages = static_cast<u32>(heap.live);
    EXPECT_EQ(BrisaSmallAlloc::Alloc(253), nullptr);
    // Adding the two bytes to this request in 32 bits wraps round to 1, which would look like a
    // tiny zone; it must be refused before that.
    EXPECT_EQ(BrisaSmallAlloc::Alloc(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(static_cast<u32>(heap.live), pages) << "a request too large for any zone takes no page";
    Zones(*BrisaSmallAlloc::mpPages);
}

TEST_F(SmallAlloc, FreeingMergesWithFreeNeighboursButTwoLargestZonesStayApart) {
    ASSERT_TRUE(BrisaSmallAlloc::Init(&heap, sizeof(sBSAPage) + 16 + 30, 0));
    sBSAPage* page = BrisaSmallAlloc::mpPages;
    // Split from the 30: a at the top, then b below it, then c takes the free 10 below b.
    u8* a = static_cast<u8*>(BrisaSmallAlloc::Alloc(8));
    u8* b = static_cast<u8*>(BrisaSmallAlloc::Alloc(8));
    u8* c = static_cast<u8*>(BrisaSmallAlloc::Alloc(8));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(Zones(*page), (std::vector<u32>{8, 10, 10, 10, 8}));
    EXPECT_EQ(c + 10, b);
    EXPECT_EQ(b + 10, a);
    BrisaSmallAlloc::DeAlloc(a);
    BrisaSmallAlloc::DeAlloc(c);
    EXPECT_EQ(page->mpFreeBins[10] != nullptr, true);
    // b lies between the two free zones, so this one call has to join on both sides: 10 + 10 + 10
    // = 30.
    BrisaSmallAlloc::DeAlloc(b);
    EXPECT_EQ(Zones(*page), (std::vector<u32>{8, 30, 8})) << "three free zones become one";
    EXPECT_EQ(page->mFreeBinCount, 1);
    BrisaSmallAlloc::DeInit();

    ASSERT_TRUE(BrisaSmallAlloc::Init(&heap, sizeof(sBSAPage) + 16 + 518, 0));
    page = BrisaSmallAlloc::mpPages;
    ASSERT_EQ(Zones(*page), (std::vector<u32>{8, 254, 254, 10, 8}));
    // 7 bytes need exactly the zone of 10, so nothing is split, and the two requests of 252 then
    // take the zones of 254, the upper one first.
    u8* tail = static_cast<u8*>(BrisaSmallAlloc::Alloc(7));
    u8* second = static_cast<u8*>(BrisaSmallAlloc::Alloc(252));
    u8* first = static_cast<u8*>(BrisaSmallAlloc::Alloc(252));
    ASSERT_TRUE(first != nullptr && first + 254 == second && second + 254 == tail);
    BrisaSmallAlloc::DeAlloc(tail);
    BrisaSmallAlloc::DeAlloc(first);
    BrisaSmallAlloc::DeAlloc(second);
    // The middle takes the 10 after it, not the 254 before it; the region of 264 is cut again.
    EXPECT_EQ(Zones(*page), (std::vector<u32>{8, 254, 254, 10, 8}));
    // The zone cut anew is pushed to the head of its list, so it comes before the 254 that was
    // free already.
    EXPECT_EQ(page->mpFreeBins[254], reinterpret_cast<sBSABinItem*>(second - 1));
    EXPECT_EQ(page->mAllocCount, 0);
}

TEST_F(SmallAlloc, GrowthPagesComeOnDemandAndGoBackWhenEmpty) {
    // Both page sizes leave room for a single zone of 254, so one large piece fills the main page.
    ASSERT_TRUE(BrisaSmallAlloc::Init(&heap, sizeof(sBSAPage) + 16 + 254, sizeof(sBSAPage) + 16 + 254));
    void* main = BrisaSmallAlloc::Alloc(252);
    EXPECT_EQ(heap.live, 1);
    void* grown = BrisaSmallAlloc::Alloc(100);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(heap.live, 2) << "a growth page for what the main page cannot serve";
    // The first piece took 102 of the 254, which leaves 152 free for this one.
    void* alsoGrown = BrisaSmallAlloc::Alloc(100);
    ASSERT_NE(alsoGrown, nullptr);
    EXPECT_EQ(heap.live, 2) << "the growth page serves the second too";
    BrisaSmallAlloc::DeAlloc(grown);
    EXPECT_EQ(heap.live, 2);
    BrisaSmallAlloc::DeAlloc(alsoGrown);
    EXPECT_EQ(heap.live, 1) << "an empty growth page goes back";
    BrisaSmallAlloc::DeAlloc(main);
    EXPECT_EQ(heap.live, 1) << "the main page stays when empty";
    EXPECT_EQ(Zones(*BrisaSmallAlloc::mpPages), (std::vector<u32>{8, 254, 8}));

    // With no budget left, the first request still succeeds from the main page's only zone; the
    // second would need a new page.
    heap.budget = 0;
    BrisaSmallAlloc::Alloc(252);
    EXPECT_EQ(BrisaSmallAlloc::Alloc(8), nullptr) << "no page to be had";
}

TEST_F(SmallAlloc, AlignedPiecesKeepTheirDistanceInTheByteBefore) {
    ASSERT_TRUE(BrisaSmallAlloc::Init(&heap, 0x10000, 0x1000));
    struct Case {
        u32 size;
        u32 alignment;
    };
    std::vector<void*> held;
    // The zone must hold size plus alignment. 124 + 128 and 188 + 64 both make 252, the most a
    // zone can take.
    for (Case c : {Case{16, 32}, Case{1, 1}, Case{8, 8}, Case{100, 16}, Case{124, 128}, Case{188, 64}}) {
        SCOPED_TRACE(testing::Message() << c.size << "@" << c.alignment);
        u8* q = static_cast<u8*>(BrisaSmallAlloc::AlignedAlloc(c.size, c.alignment));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(q) % c.alignment, 0u);
        const u32 distance = q[-1];
        // At least 1, because the byte that holds the distance must itself lie inside the piece.
        // The largest distance here, 128, still fits into a byte.
        EXPECT_GE(distance, 1u);
        EXPECT_LE(distance, c.alignment);
        const u8* p = q - distance;
        EXPECT_EQ(ZoneSizeOf(p), BrisaSmallAlloc::ZoneSize(c.size + c.alignment));
        EXPECT_LE(q + c.size, p + ZoneSizeOf(p) - 2) << "the piece ends inside the zone's bytes";
        held.push_back(q);
    }
    EXPECT_EQ(BrisaSmallAlloc::AlignedAlloc(240, 32), nullptr);
    EXPECT_EQ(BrisaSmallAlloc::AlignedAlloc(190, 64), nullptr) << "254 bytes need a zone of 256";
    EXPECT_EQ(BrisaSmallAlloc::AlignedAlloc(8, 24), nullptr) << "not a power of two";
    EXPECT_EQ(BrisaSmallAlloc::AlignedAlloc(8, 0), nullptr);
    for (void* q : held) {
        BrisaSmallAlloc::AlignedDeAlloc(q);
    }
    BrisaSmallAlloc::AlignedDeAlloc(nullptr);
    BrisaSmallAlloc::DeAlloc(nullptr);
    EXPECT_EQ(BrisaSmallAlloc::mpPages->mAllocCount, 0);
    EXPECT_EQ(BrisaSmallAlloc::mpPages->mAllocBytes, 0);
}

TEST_F(SmallAlloc, RandomTrafficKeepsEveryPageConsistent) {
    ASSERT_TRUE(BrisaSmallAlloc::Init(&heap, sizeof(sBSAPage) + 4096, 0x1000));
    // A fixed seed, so a failure can be repeated.
    std::mt19937 random(0x5eed);
    std::vector<std::pair<u8*, u32>> held;
    for (int step = 0; step < 4000; ++step) {
        // Two steps out of three allocate on average, so the live set keeps growing and pushes the
        // allocator beyond its main page.
        if (held.empty() || random() % 3 != 0) {
            // 0 to 252, the full range of requests a zone can serve.
            const u32 size = random() % 253;
            u8* p = static_cast<u8*>(BrisaSmallAlloc::Alloc(size));
            ASSERT_NE(p, nullptr);
            for (u32 i = 0; i < size; ++i) {
                // A piece is filled with one value, so before it is freed any byte that differs
                // from its first was written by someone else.
                p[i] = static_cast<u8>(step);
            }
            held.emplace_back(p, size);
        } else {
            const std::size_t pick = random() % held.size();
            auto [p, size] = held[pick];
            for (u32 i = 0; i < size; ++i) {
                ASSERT_EQ(p[i], p[0]) << "a neighbour wrote into a live piece";
            }
            BrisaSmallAlloc::DeAlloc(p);
            // Moves the last piece into the gap, as order does not matter. The pointer and size
            // above are copies and stay valid.
            held[pick] = held.back();
            held.pop_back();
        }
    }
    for (sBSAPage* page = BrisaSmallAlloc::mpPages; page != nullptr; page = page->mpNext) {
        Zones(*page);
    }
    // Makes sure the traffic really used growth pages; otherwise the check for their return below
    // would prove nothing.
    EXPECT_GT(heap.live, 1);
    for (auto [p, size] : held) {
        BrisaSmallAlloc::DeAlloc(p);
    }
    EXPECT_EQ(heap.live, 1) << "only the main page is left";
    Zones(*BrisaSmallAlloc::mpPages);
}

TEST_F(SmallAlloc, FreeZonesArePoisonedUnderTheSanitizer) {
#ifndef QUORVANE_ASAN
    GTEST_SKIP() << "poisoning needs AddressSanitizer";
#else
    // The region of 284 is cut as 254 and 30, so there is one free zone in the list of 254.
    ASSERT_TRUE(BrisaSmallAlloc::Init(&heap, sizeof(sBSAPage) + 16 + 254 + 30, 0));
    const u8* free254 = reinterpret_cast<const u8*>(BrisaSmallAlloc::mpPages->mpFreeBins[254]);
    ASSERT_NE(free254, nullptr);
    // The list links live inside the free zones, so their heads must stay readable while the rest
    // is closed.
    EXPECT_FALSE(Platform::IsRegionPoisoned(free254, sizeof(sBSABinItem))) << "the head the lists read";
    EXPECT_TRUE(Platform::IsMemoryPoisoned(free254 + 16));
    EXPECT_TRUE(Platform::IsMemoryPoisoned(free254 + 200));
    u8* piece = static_cast<u8*>(BrisaSmallAlloc::Alloc(252));
    EXPECT_EQ(piece, free254 + 1);
    EXPECT_FALSE(Platform::IsRegionPoisoned(piece, 252)) << "a piece in use is open";
    BrisaSmallAlloc::DeAlloc(piece);
    // Freeing joins the zone with the free 30 behind it and cuts the 284 again as 254 and 30, so
    // byte 200 lies in the same free zone as before.
    EXPECT_TRUE(Platform::IsMemoryPoisoned(free254 + 200)) << "and closed again when freed";
#endif
}

TEST_F(SmallAlloc, DamagedOrForeignPointersStopTheProgram) {
    // In this style the child process runs the test again from its start up to the death
    // statement, instead of going on from a fork of the current state.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    ASSERT_TRUE(BrisaSmallAlloc::Init(&heap, 0x10000, 0x1000));
    u8* p = static_cast<u8*>(BrisaSmallAlloc::Alloc(20));
    u8* q = static_cast<u8*>(BrisaSmallAlloc::Alloc(20));
    int local = 0;
    EXPECT_DEATH(BrisaSmallAlloc::DeAlloc(&local), "in no page");
    // The damage happens in the child process, so p and q are whole again for the steps that
    // follow. With p[0] at 0, the byte before p + 1 reads as a free zone of size 0.
    EXPECT_DEATH(
        {
            p[0] = 0;
            BrisaSmallAlloc::DeAlloc(p + 1);
        },
        "damaged zone header");
    // Clears the size in the zone's last byte, so it no longer agrees with the header.
    EXPECT_DEATH(
        {
            q[ZoneSizeOf(q) - 2] = 0;
            BrisaSmallAlloc::DeAlloc(q);
        },
        "damaged zone header");
    // A real free in this process. The zone's mark for being in use is then gone, which is how the
    // second free is noticed.
    BrisaSmallAlloc::DeAlloc(p);
    EXPECT_DEATH(BrisaSmallAlloc::DeAlloc(p), "damaged zone header") << "a piece freed twice";
    // An odd size would collide with the bit that marks a zone in use.
    EXPECT_DEATH(
        {
            sBSABinItem zone{};
            zone.MarkZone(9);
        },
        "not an even");
}

}  // namespace
