#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "cct_fixture.h"
#include "framework/core/MemoryHandler/LocalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"

namespace {

using CctTest::Runtime;
using namespace Zeph::CCT;

constexpr s32 kBig = 130;   // 4,488 bytes in the ring
constexpr s32 kSmall = 0;   // 328 bytes

using RuntimeSetUp = Runtime;

// Set-up makes the heap, both caches and the blend stack, and hands the heap to characters and the pool.
TEST_F(RuntimeSetUp, InitialiseMakesEverything) {
    ASSERT_NE(g_pCCTAllocator, nullptr);
    EXPECT_STREQ(g_pCCTAllocator->GetName(), "CCTHeap");
    EXPECT_EQ(Character_GetAllocator(), static_cast<Zeph::Allocator::IAllocator*>(g_pCCTAllocator));
    EXPECT_EQ(GetInstVarsAllocator(), Character_GetAllocator());
    EXPECT_EQ(TransitionBlockPool().m_AllocatorParms.GetAllocator(), Character_GetAllocator());
    ASSERT_NE(AnimFrameCache::GetSingletonPtr(), nullptr);
    EXPECT_EQ(AnimFrameCache::GetSingletonPtr()->m_NumFreeEntries, kFrameCacheEntries);
    ASSERT_NE(SkeletonFilterCache::GetSingletonPtr(), nullptr);
    ASSERT_NE(ChrCntl_AnimFrame_GetBlendStack(), nullptr);
    EXPECT_EQ(ChrCntl_AnimFrame_GetBlendStack()->m_maxBlendFrames, 12);
    EXPECT_EQ(s_AnimFrame.transform[129].rotation[3], 1.0f);
    EXPECT_EQ(s_AnimFrame.absoluteGM.translation[3], 1.0f);
    EXPECT_EQ(s_AnimFrame.blendShapeWeight[63], 0.0f);
}

// A heap too small for the caches makes set-up fail instead of leaving the runtime without frames.
TEST_F(RuntimeSetUp, FailureIsReported) {
    Reset();
    auto* small = new ("test") Morwel::LocalAllocator(8 * 1024, "SmallCCTHeap", 0, 4, 0, 0, Morwel::GlobalAllocator::GetSingleton());
    g_pCCTAllocator = small;
    Character_SetAllocator(small);
    Morwel::PlatformTraceCapture trace;
    EXPECT_FALSE(Initialise(nullptr));
    EXPECT_TRUE(trace.Contains("frame cache"));
}

using FrameCache = Runtime;

// The same key hits with the same bytes; another bone count, or a frame number that differs only above
// its low 16 bits, is another entry.
TEST_F(FrameCache, HitsAndKeys) {
    AnimFrameCache& cache = *AnimFrameCache::GetSingletonPtr();
    ChrCntl_AnimFrame* first = nullptr;
    ASSERT_FALSE(cache.CacheFrame(1, 0x90001000u, 5, 10, &first));
    first->transform[9].translation[0] = 3.0f;
    ChrCntl_AnimFrame* again = nullptr;
    EXPECT_TRUE(cache.CacheFrame(1, 0x90001000u, 5, 10, &again));
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->transform[9].translation[0], 3.0f);

    ChrCntl_AnimFrame* other = nullptr;
    EXPECT_FALSE(cache.CacheFrame(1, 0x90001000u, 5, 11, &other));
    EXPECT_NE(other, first);
    EXPECT_EQ(other->transform[9].translation[0], 0.0f) << "a new entry is zero-filled";
    EXPECT_EQ(AnimFrameCache::GetHashTableIndex({1, 0x90001000u, 5, 10}),
              AnimFrameCache::GetHashTableIndex({1, 0x90001000u, 5 + 0x10000, 10 + 0x10000}));
    EXPECT_FALSE(cache.CacheFrame(1, 0x90001000u, 5 + 0x10000, 10, &other));
    EXPECT_NE(other, first);
    EXPECT_EQ(cache.m_NumCacheHits, 1u);
    EXPECT_EQ(cache.m_NumCacheMisses, 3u);
    EXPECT_EQ(cache.m_NumActiveEntries, 3u);

    cache.ClearCache();
    EXPECT_EQ(cache.m_NumActiveEntries, 0u);
    EXPECT_EQ(cache.m_NumFreeEntries, kFrameCacheEntries);
    EXPECT_FALSE(cache.CacheFrame(1, 0x90001000u, 5, 10, &again));
}

// The bucket index is the top 10 bits of the SDBM hash of the key's 12 big-endian bytes.
TEST_F(FrameCache, HashIndex) {
    const u8 bytes[12] = {0, 0, 0, 1, 0x90, 0, 0x10, 0, 0, 5, 0, 10};
    u32 h = 0;
    for (u8 b : bytes) h = h * 65599u + b;
    EXPECT_EQ(AnimFrameCache::GetHashTableIndex({1, 0x90001000u, 5, 10}), h >> 22);
}

std::vector<s32> LiveFrames(const AnimFrameCache& cache) {
    std::vector<s32> frames;
    for (const AnimFrameListEntry* e = cache.m_pCurList; e != nullptr; e = e->m_pNext) frames.push_back(e->m_Key.m_FrameNum);
    return frames;
}

// The ring is a log: the oldest frames at the write position go first, and the leftovers of the
// previous lap stay until the write position reaches them again.
TEST_F(FrameCache, RingWrapEvictionOrder) {
    AnimFrameCache cache(Character_GetAllocator(), 16, 10304, 12);
    ChrCntl_AnimFrame* out = nullptr;
    const auto request = [&](s32 frame, s32 bones) { return cache.CacheFrame(7, 0x90000000u, frame, bones, &out); };
    // Lap one: 1 and 2 big, 3 and 4 small, ending at 9,632.
    request(1, kBig);
    request(2, kBig);
    request(3, kSmall);
    request(4, kSmall);
    request(5, kBig);  // wraps, evicts 1
    EXPECT_EQ(reinterpret_cast<u8*>(out), cache.m_pCurBuffer);
    request(6, kBig);  // evicts 2
    EXPECT_EQ(LiveFrames(cache), (std::vector<s32>{3, 4, 5, 6}));
    request(7, kBig);  // wraps: 3 and 4 lie ahead and go to the tail; evicts 5
    EXPECT_EQ(LiveFrames(cache), (std::vector<s32>{6, 3, 4, 7}));
    EXPECT_TRUE(request(3, kSmall));
    EXPECT_TRUE(request(4, kSmall));
    request(8, kBig);  // evicts 6
    request(9, kSmall);  // reaches 3
    EXPECT_EQ(LiveFrames(cache), (std::vector<s32>{4, 7, 8, 9}));
    EXPECT_EQ(cache.m_NumActiveEntries, 4u);
    EXPECT_EQ(cache.m_NumFreeEntries, 12u);
}

// Space freed beyond a request stays credit across later evictions: a big frame evicted for a small
// one leaves 4,160 bytes, which the next two big frames carry forward, so a small frame after them takes
// its room from that credit and the frame still ahead of the write position stays.
TEST_F(FrameCache, CreditCarriesAcrossEvictions) {
    AnimFrameCache cache(Character_GetAllocator(), 16, 4 * 4488, 12);
    ChrCntl_AnimFrame* out = nullptr;
    const auto request = [&](s32 frame, s32 bones) { return cache.CacheFrame(7, 0x90000000u, frame, bones, &out); };
    for (s32 f = 1; f <= 4; ++f) request(f, kBig);  // the ring is full
    request(5, kSmall);                            // wraps, evicts 1: credit 4,488 - 328
    EXPECT_EQ(cache.m_StolenLeftOver, 4160u);
    request(6, kBig);  // evicts 2: credit 4,160 + 4,488 - 4,488
    request(7, kBig);  // evicts 3
    EXPECT_EQ(cache.m_StolenLeftOver, 4160u);
    EXPECT_EQ(LiveFrames(cache), (std::vector<s32>{4, 5, 6, 7}));
    request(8, kSmall);  // from the credit: nothing evicted
    EXPECT_EQ(cache.m_StolenLeftOver, 4160u - 328u);
    EXPECT_EQ(LiveFrames(cache), (std::vector<s32>{4, 5, 6, 7, 8}));
    EXPECT_EQ(reinterpret_cast<u8*>(out), cache.m_pCurBuffer + 328 + 2 * 4488);
    EXPECT_TRUE(request(4, kBig));
}

using FilterCache = Runtime;

// A miss takes a never-filled entry first, else the one requested longest ago; a hit hands back the
// stored counts, flags and bits.
TEST_F(FilterCache, ReplacementAndHits) {
    SkeletonFilterCache& cache = *SkeletonFilterCache::GetSingletonPtr();
    s32 evaluated = 0;
    s32 extracted = 0;
    ChrCntl_AnimFrameSFRef filter{};
    SkeletonFilterCache::CacheParms_s parms{&evaluated, &extracted, &filter, nullptr};
    u32 index = 99;
    for (s32 pair = 0; pair < 8; ++pair) {
        ASSERT_FALSE(cache.CacheSkeletonFilter(pair, 100, 20, parms, index));
        EXPECT_EQ(index, u32(pair));
        SkeletonFilterCache::CacheEntry& entry = cache.m_pCacheEntries[index];
        entry.m_NumEvaluated = 20;
        entry.m_NumExtracted = pair;
        entry.m_Flags[3] = u8(pair);
        entry.m_SkeletonFilter.m_buffer[0] = 0x100u + u32(pair);
    }
    cache.m_pCacheEntries[5].m_NumEvaluated = 0;  // as if never filled
    EXPECT_TRUE(cache.CacheSkeletonFilter(0, 100, 20, parms, index));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(evaluated, 20);
    EXPECT_EQ(u32{filter.m_buffer[0]}, 0x100u);
    EXPECT_EQ(parms.pFlags, cache.m_pCacheEntries[0].m_Flags);

    ASSERT_FALSE(cache.CacheSkeletonFilter(8, 100, 20, parms, index));
    EXPECT_EQ(index, 5u) << "the never-filled entry";
    cache.m_pCacheEntries[5].m_NumEvaluated = 20;
    ASSERT_FALSE(cache.CacheSkeletonFilter(9, 100, 20, parms, index));
    EXPECT_EQ(index, 1u) << "pair 0 was requested again, so pair 1 is the oldest";
    EXPECT_EQ(cache.m_pCacheEntries[1].m_FilterID, 9);
    EXPECT_EQ(cache.m_NumCacheHits, 1u);
    EXPECT_EQ(cache.m_NumCacheMisses, 10u);
}

using BlendStack = Runtime;

// Twelve frames, then none; a double release counts once; the ring search wraps to a freed slot; the
// per-evaluation reset starts again at slot 0.
TEST_F(BlendStack, AllocationAndRelease) {
    ChrCntl_AnimFrameBlendStack& stack = *ChrCntl_AnimFrame_GetBlendStack();
    std::vector<ChrCntl_AnimFrameRef*> frames;
    for (int i = 0; i < 12; ++i) {
        frames.push_back(ChrCntl_AnimFrame_AllocateFrame());
        ASSERT_NE(frames.back(), nullptr);
        EXPECT_EQ(frames.back()->id, i);
    }
    EXPECT_EQ(stack.m_CurAnimFrameCount, 12);
    EXPECT_EQ(ChrCntl_AnimFrame_AllocateFrame(), nullptr) << "a full stack gives no pose";
    EXPECT_EQ(stack.m_NumExhausted, 1u);

    ChrCntl_AnimFrame_ReleaseFrame(frames[3]);
    ChrCntl_AnimFrame_ReleaseFrame(frames[3]);
    ChrCntl_AnimFrame_ReleaseFrame(nullptr);
    EXPECT_EQ(stack.m_CurAnimFrameCount, 11);
    stack.m_index = 5;
    EXPECT_EQ(ChrCntl_AnimFrame_AllocateFrame(), frames[3]);
    EXPECT_EQ(stack.m_index, 4);
    EXPECT_EQ(stack.m_MaxAnimFrameCount, 12);

    ChrCntl_AnimFrame_ResetBlendStack();
    EXPECT_EQ(stack.m_CurAnimFrameCount, 0);
    EXPECT_EQ(ChrCntl_AnimFrame_AllocateFrame(), frames[0]);
}

// Presence bits: bone i is bit i of the big-endian words, the game movement bit 130 whatever the count.
TEST_F(BlendStack, PresenceBitsAndCursors) {
    ChrCntl_AnimFrameRef* frame = ChrCntl_AnimFrame_AllocateFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(s32{frame->sfRef.m_filter.m_boneCount}, 131);
    frame->sfRef.m_filter.m_boneCount = 40;
    ChrCntl_AnimFrameCursor gm = ChrCntl_AnimFrame_Cursor(frame, kChrCntlGameMovementBit);
    EXPECT_EQ(gm.transform, &frame->frame.gameMovement);
    gm.Set();
    EXPECT_EQ(u32{frame->sfRef.m_buffer[4]}, 4u);
    ChrCntl_AnimFrameCursor cursor = ChrCntl_AnimFrame_Cursor(frame, 31);
    cursor.Set();
    cursor.Advance();
    EXPECT_EQ(cursor.transform, &frame->frame.transform[32]);
    EXPECT_FALSE(cursor.IsSet());
    cursor.Set();
    EXPECT_EQ(u32{frame->sfRef.m_buffer[0]}, 0x80000000u);
    EXPECT_EQ(u32{frame->sfRef.m_buffer[1]}, 1u);
    cursor.Clear();
    EXPECT_EQ(u32{frame->sfRef.m_buffer[1]}, 0u);

    ChrCntl_AnimFrameSFRef& other = ChrCntl_AnimFrame_AllocateFrame()->sfRef;
    other.Reset(40);
    other.m_filter.Set(31);
    EXPECT_TRUE(other.m_filter == frame->sfRef.m_filter) << "bits above the count are not compared";
    other.m_filter.DisconnectAll();
    EXPECT_FALSE(other.m_filter == frame->sfRef.m_filter);
}

// [SECTION] Game movement

ChrCntl_Transform Transform(const float (&q)[4], float x, float y, float z) {
    return ChrCntl_Transform{{q[0], q[1], q[2], q[3]}, {x, y, z, 1.0f}};
}

void ExpectNear(const float* a, const float* b, int n) {
    for (int i = 0; i < n; ++i) EXPECT_NEAR(a[i], b[i], 1e-5f) << i;
}

constexpr float kIdentity[4] = {0, 0, 0, 1};

TEST(GameMovement, ExtractCases) {
    const float half = std::sqrt(0.5f);
    const float yaw[4] = {0, half, 0, half};  // 90 degrees about y
    struct Case {
        const char* what;
        s32 flags;
        ChrCntl_Transform bone, first;
        ChrCntl_Transform expectBone, expectGm;
    };
    const Case cases[] = {
        {"no flags keep the bone", 0, Transform(yaw, 1, 2, 3), Transform(kIdentity, 0, 0, 0), Transform(yaw, 1, 2, 3),
         Transform(kIdentity, 9, 9, 9)},
        {"all angles move the rotation", 0x38, Transform(yaw, 1, 2, 3), Transform(kIdentity, 0, 0, 0),
         Transform(kIdentity, 1, 2, 3), Transform(yaw, 9, 9, 9)},
        {"x and z keep the height", 0x5, Transform(kIdentity, 4, 2, 6), Transform(kIdentity, 1, 1, 1),
         Transform(kIdentity, 1, 2, 1), Transform(kIdentity, 3, 9, 5)},
        {"initial translation ignored", 0x205, Transform(kIdentity, 4, 2, 6), Transform(kIdentity, 1, 1, 1),
         Transform(kIdentity, 0, 2, 1), Transform(kIdentity, 3, 9, 5)},
        {"an identity first frame skips the rotation", 0x1201, Transform(kIdentity, 4, 2, 6), Transform(kIdentity, 1, 1, 1),
         Transform(kIdentity, 0, 2, 6), Transform(kIdentity, 3, 9, 9)},
    };
    for (const Case& c : cases) {
        ChrCntl_Transform gm = Transform(kIdentity, 9, 9, 9);
        ChrCntl_Transform bone = c.bone;
        ChrCntl_GameMovement_Extract(&gm, &bone, &c.first, c.flags);
        SCOPED_TRACE(c.what);
        ExpectNear(bone.rotation, c.expectBone.rotation, 4);
        ExpectNear(bone.translation, c.expectBone.translation, 3);
        ExpectNear(gm.rotation, c.expectGm.rotation, 4);
        ExpectNear(gm.translation, c.expectGm.translation, 3);
    }
}

// Ignoring the initial rotation turns the bone back by it before the movement is taken.
TEST(GameMovement, IgnoredInitialRotation) {
    const float half = std::sqrt(0.5f);
    const float yaw[4] = {0, half, 0, half};
    ChrCntl_Transform first = Transform(yaw, 0, 0, 0);
    ChrCntl_Transform bone = Transform(yaw, 0, 0, 5);
    ChrCntl_Transform gm = Transform(kIdentity, 0, 0, 0);
    ChrCntl_GameMovement_Extract(&gm, &bone, &first, 0x7E00 | 0x7);
    ExpectNear(bone.rotation, kIdentity, 4);  // the initial yaw is gone
    EXPECT_NEAR(std::fabs(gm.translation[0]), 5.0f, 1e-5f) << "z turned onto the x axis";
    EXPECT_NEAR(gm.translation[2], 0.0f, 1e-5f);
}

TEST(GameMovement, ApplyScaleAndCopy) {
    const float half = std::sqrt(0.5f);
    const float yaw[4] = {0, half, 0, half};
    const ChrCntl_Transform a = Transform(yaw, 1, 0, 0);
    const ChrCntl_Transform b = Transform(kIdentity, 0, 0, 0);
    const ChrCntl_Transform c = Transform(kIdentity, 0, 0, 2);
    ChrCntl_Transform out{};
    ChrCntl_GameMovement_Apply(&out, &a, &b, &c, false);
    ExpectNear(out.rotation, yaw, 4);
    EXPECT_NEAR(out.translation[0], 0.0f, 1e-5f);
    EXPECT_NEAR(out.translation[2], 1.0f, 1e-5f) << "x seen from a frame turned 90 degrees";
    ChrCntl_GameMovement_Apply(&out, &a, &b, &c, true);
    EXPECT_NEAR(out.translation[0], -2.0f, 1e-5f);
    EXPECT_NEAR(out.translation[2], 1.0f, 1e-5f);

    ChrCntl_GameMovement_ScaleTranslation(&out, 2.0f, 3.0f, 0.5f);
    EXPECT_NEAR(out.translation[0], -4.0f, 1e-5f);
    EXPECT_NEAR(out.translation[2], 0.5f, 1e-5f);

    ChrCntl_AnimFrame frame{};
    frame.gameMovement = a;
    ChrCntl_Transform copy{};
    ChrCntl_GameMovement_SetFromFrame(copy, frame);
    EXPECT_EQ(std::memcmp(&copy, &a, sizeof a), 0);
}

}  // namespace
