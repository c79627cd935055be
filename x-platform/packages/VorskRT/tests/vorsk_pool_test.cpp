/*
 * Checks how placeholders are numbered, handed out, taken back and looked up. The counter and the
 * pool are tested on their own, the pool over a counting test allocator; the last test goes
 * through the manager of a running runtime. The pool test reads the used list directly, since its
 * links must stay whole when an item leaves the middle.
 */
#include <set>

#include "PlaceHolders/PlaceHolderAllocator.h"
#include "vorsk_fixture.h"

namespace {

using namespace audio::VorskRT;

TEST(PlaceHolderHandles, CountFromOneAndWrapBeforeBit30) {
    gPlaceholderHandleIndex = 0;
    EXPECT_EQ(NextPlaceHolderHandle(), 1u);
    EXPECT_EQ(NextPlaceHolderHandle(), 2u);
    // The counter holds the last handle given: from 0x3FFFFFFE the next is 0x3FFFFFFF, and the one
    // after is 1. It skips 0, for which the lookup finds nothing.
    gPlaceholderHandleIndex = 0x3FFFFFFE;
    EXPECT_EQ(NextPlaceHolderHandle(), 0x3FFFFFFFu);
    EXPECT_EQ(NextPlaceHolderHandle(), 1u);
    // The counter is global and outlives the test, so it goes back to its start.
    gPlaceholderHandleIndex = 0;
}

TEST(PlaceHolderPool, HandsOutOneHundredTwentyEightAndTakesThemBack) {
    Testing::BudgetAllocator alloc;
    PlaceHolderAllocator pool;
    ASSERT_TRUE(pool.Init(&alloc));
    EXPECT_EQ(alloc.lastName, "Audio::VorskRT::PlaceHolderAllocator::Init::PlaceholderMemory");
    std::set<PlaceHolder*> taken;
    for (u32 i = 0; i < kPlaceHolderCount; ++i) {
        PlaceHolder* p = pool.NewPlaceHolderMemory();
        ASSERT_NE(p, nullptr) << i;
        EXPECT_GE(p, pool.mpPHMemory);
        EXPECT_LT(p, pool.mpPHMemory + kPlaceHolderCount);
        EXPECT_EQ(pool.UsedItems(), p);  // newest first
        taken.insert(p);
    }
    EXPECT_EQ(taken.size(), kPlaceHolderCount);
    EXPECT_EQ(pool.NewPlaceHolderMemory(), nullptr);

    // One from the middle of the used list goes back and is the next handed out.
    PlaceHolder* middle = &pool.mpPHMemory[60];
    pool.ReleasePlaceHolderMemory(middle);
    int used = 0;
    for (PlaceHolder* p = pool.UsedItems(); p != nullptr; p = p->mpNext) {
        EXPECT_NE(p, middle);
        if (p->mpNext != nullptr) {
            // Taking out the middle item has to mend the backward links as well as the forward
            // ones.
            EXPECT_EQ(p->mpNext->mpPrevious, p);
        }
        ++used;
    }
    EXPECT_EQ(used, 127);
    EXPECT_EQ(pool.NewPlaceHolderMemory(), middle);
    pool.Deinit();
    EXPECT_EQ(alloc.live, 0);
}

class Pool : public VorskTest::Runtime {};

TEST_F(Pool, TheRuntimeFindsUsedPlaceholdersByHandle) {
    PlaceHolderManager& manager = *gVorskMain.GetPlaceHolderManager();
    PlaceHolder* p = manager.mPHAllocator.NewPlaceHolderMemory();
    ASSERT_NE(p, nullptr);
    p->mProperties.mPhHandle = 77;
    EXPECT_EQ(manager.FindPlaceHolder(77), p);
    // Placeholder 77 is in use here, yet handle 0 must not match any other.
    EXPECT_EQ(manager.FindPlaceHolder(0), nullptr);
    EXPECT_EQ(manager.FindPlaceHolder(78), nullptr);
    // The command reports whether its handle was found: 77 is in use, 78 is not.
    EXPECT_TRUE(Run(TbSysCommand::SetEventCategoryId(77, 0)));
    EXPECT_FALSE(Run(TbSysCommand::SetEventCategoryId(78, 0)));
    // A second Init keeps the pool.
    EXPECT_TRUE(manager.Init(&mAlloc));
    EXPECT_EQ(manager.FindPlaceHolder(77), p);
}

}  // namespace
