// Placeholders through the player and the runtime's update: the pool, the filters, range, readmission
// and the wait for a bank.
#include "vorsk_playback.h"

namespace {

using namespace audio::VorskRT;

constexpr u32 kShort = 0x5A01, kLong = 0x5A02, kFour = 0x5A04;

class Placeholders : public VorskTest::Playback {
protected:
    void SetUp() override {
        Playback::SetUp();
        mBank = AddBank("banks/ph", {{kShort, 100}, {kLong, 1000}, {kFour, 4000}});
    }
    s32 Category(Testing::CategoryEvent event) { return AddCategory("banks/ph", {event}); }
    s32 mBank = -1;
};

TEST_F(Placeholders, HandlesWrapAndTheHundredTwentyNinthRequestGetsNone) {
    const s32 slot = Category(Event(1, {kLong}, kEvent2D));
    gPlaceholderHandleIndex = 0x3FFFFFFE;
    EXPECT_EQ(Play(slot, 1), 0x3FFFFFFFu);
    EXPECT_EQ(Play(slot, 1), 1u);
    for (u32 i = 2; i < kPlaceHolderCount; ++i) ASSERT_EQ(Play(slot, 1), i);
    EXPECT_EQ(Play(slot, 1), 0u);
    EXPECT_EQ(Holders().mUsedHighWater, kPlaceHolderCount);
}

TEST_F(Placeholders, AnInstanceLimitOfTwoStopsTheThirdOneShotAtItsFirstUpdate) {
    Testing::CategoryEvent event = Event(1, {kLong}, kEvent2D);
    event.instanceLimit = 2;
    const s32 slot = Category(event);
    u32 handles[3];
    for (u32& h : handles) {
        h = Play(slot, 1);
        ASSERT_NE(h, 0u);
        Update();
    }
    EXPECT_GE(Find(handles[0])->mProperties.mVoiceHandle, 0);
    EXPECT_GE(Find(handles[1])->mProperties.mVoiceHandle, 0);
    PlaceHolder* third = Find(handles[2]);
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(third->mProperties.IsFilterFlagSet(kFilterTooManyPlaying));
    EXPECT_TRUE(third->mProperties.IsFlagSet(kPhStopped));
    EXPECT_EQ(third->mProperties.mVoiceHandle, -1);
    EXPECT_EQ(third->mProperties.mpEventData->mCurrentlyPlaying, 2);
    Update();
    EXPECT_EQ(Find(handles[2]), nullptr);
}

TEST_F(Placeholders, ARetriggerInsideTheMinimumTimeNeverSounds) {
    Testing::CategoryEvent event = Event(1, {kShort}, kEvent2D);
    event.minRetriggerTime = 500;
    const s32 slot = Category(event);
    const u32 first = Play(slot, 1);
    Update();
    EXPECT_GE(Find(first)->mProperties.mVoiceHandle, 0);

    const u32 early = Play(slot, 1);  // 40 ms after the first
    ASSERT_NE(early, 0u);
    EXPECT_TRUE(Find(early)->mProperties.IsFilterFlagSet(kFilterTooSoon));
    Update();
    ASSERT_NE(Find(early), nullptr);
    EXPECT_EQ(Find(early)->mProperties.mVoiceHandle, -1);
    Update();
    EXPECT_EQ(Find(early), nullptr);

    Update(500);
    const u32 later = Play(slot, 1);
    Update();
    EXPECT_GE(Find(later)->mProperties.mVoiceHandle, 0);
}

// Out of range with no gain left at the maximum distance: a one-shot is stopped, a continuous sound
// waits silently and starts again once it is back in range.
TEST_F(Placeholders, BeyondTheMaximumDistanceOneShotsStopAndLoopsWait) {
    const s32 slot = Category(Event(1, {kLong}));
    const s32 loops = Category(Event(2, {kLong}, kEventContinuous));
    const u32 once = Play(slot, 1, {150.0f, 0.0f, 0.0f});
    const u32 loop = Play(loops, 2, {150.0f, 0.0f, 0.0f});
    Update();
    EXPECT_TRUE(Find(once)->mProperties.IsFlagSet(kPhStopped));
    EXPECT_TRUE(Find(loop)->mProperties.IsFlagSet(kPhOutOfRange));
    EXPECT_EQ(Find(loop)->mProperties.mVoiceHandle, -1);
    Update();
    EXPECT_EQ(Find(once), nullptr);
    ASSERT_NE(Find(loop), nullptr);

    EXPECT_EQ(Player().UpdateEvent(loop, {50.0f, 0.0f, 0.0f}, {}), loop);
    Update();
    EXPECT_FALSE(Find(loop)->mProperties.IsFlagSet(kPhOutOfRange));
    EXPECT_GE(Find(loop)->mProperties.mVoiceHandle, 0);
}

// A one-shot that lost its place comes back at its position in the sample: not in its last second.
TEST_F(Placeholders, AOneShotReadmittedInItsLastSecondIsNotRestarted) {
    const s32 slot = Category(Event(1, {kFour}));
    struct Case {
        u32 away;
        bool restarted;
    };
    for (const Case c : {Case{2500, true}, Case{3500, false}}) {
        const u32 handle = Play(slot, 1, {10.0f, 0.0f, 0.0f});
        Update(0);
        PlaceHolder* p = Find(handle);
        ASSERT_GE(p->mProperties.mVoiceHandle, 0);
        p->StopPlaying();
        Update(c.away);  // at c.away + 0 ms into the sample
        EXPECT_EQ(p->mProperties.mVoiceHandle >= 0, c.restarted) << c.away;
        EXPECT_EQ(p->mProperties.IsFlagSet(kPhStopped), !c.restarted) << c.away;
        Player().StopEvent(handle);
        Update();
    }
}

TEST_F(Placeholders, APlaceholderWaitingForItsBankPlaysOnceTheBankLoads) {
    const s32 slot = AddCategory("banks/late", {Event(1, {0x1A7E}, kEvent2D)});
    EXPECT_EQ(Play(slot, 1), 0u);
    PlaceHolder* waiting = Holders().mPHAllocator.UsedItems();
    ASSERT_NE(waiting, nullptr);
    EXPECT_TRUE(waiting->mProperties.IsFlagSet(kPhWaitingForBank));
    Update(20000);  // waiting is never finished
    ASSERT_EQ(Holders().mPHAllocator.UsedItems(), waiting);
    EXPECT_EQ(waiting->mProperties.mVoiceHandle, -1);

    AddBank("banks/late", {{0x1A7E, 500}});
    Update();
    EXPECT_FALSE(waiting->mProperties.IsFlagSet(kPhWaitingForBank));
    EXPECT_GE(waiting->mProperties.mVoiceHandle, 0);
    EXPECT_EQ(waiting->mProperties.mSampleLength, 500);
}

// One that cannot start (its sample is not in its loaded bank) gives no handle and goes at the next
// update: failed requests fill the pool only until then, and spend no handles.
TEST_F(Placeholders, OneThatCannotStartGoesAtTheNextUpdate) {
    const s32 slot = AddCategory("banks/ph", {Event(1, {0x5AFF}, kEvent2D), Event(2, {kShort}, kEvent2D)});
    // Early in the run, long before a placeholder that never played would be given up on as overdue.
    VorskTest::Now() = 1000;
    for (u32 i = 0; i < kPlaceHolderCount; ++i) ASSERT_EQ(Play(slot, 1), 0u);
    EXPECT_EQ(Play(slot, 2), 0u);
    Update();
    EXPECT_EQ(Holders().mPHAllocator.UsedItems(), nullptr);
    const u32 handle = Play(slot, 2);
    EXPECT_EQ(handle, 1u);
    Update();
    ASSERT_NE(Find(handle), nullptr);
    EXPECT_GE(Find(handle)->mProperties.mVoiceHandle, 0);
    EXPECT_EQ(Find(handle)->mProperties.mpEventData->mCurrentlyPlaying, 1);
}

}  // namespace
