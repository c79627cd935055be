/*
 * Checks the numbers a placeholder derives from its event and its own overrides: volume, distances
 * and the priority that ranks it against other sounds, along with the runtime's random sequence.
 * The property tests put placeholders on the stack, and a helper ties them to a freshly registered
 * category. They then set fields directly and compare results worked out by hand. Listener
 * positions and the distance multiplier belong to the shared runtime, so they affect every later
 * calculation in the same test.
 */
#include <cstdlib>
#include <vector>

#include "PlaceHolders/PlaceHolder.h"
#include "PlaceHolders/RuntimeRandom.h"
#include "testing/sound_runtime_writers.h"
#include "vorsk_fixture.h"

namespace {

using namespace audio::VorskRT;

// The runtime's generator gives the C library's sequence: the host's own rand() is the reference.
TEST(RuntimeRandom, FollowsTheCLibrarySequence) {
    for (u32 seed : {1u, 7u, 123456u}) {
        RuntimeSrand(seed);
        std::srand(seed);
        // The assertion stops at the first differing draw, as the draws after it would only repeat
        // the failure.
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(RuntimeRand(), std::rand()) << seed << " draw " << i;
    }
    RuntimeSrand(1);
    std::srand(1);
    std::rand();  // other code drawing does not move the runtime's sequence
    RuntimeSrand(1);
    std::srand(1);
    EXPECT_EQ(RuntimeRand(), std::rand());
}

class Properties : public VorskTest::Runtime {
protected:
    // Registers a new category with one event and points the placeholder at both. The event data
    // stays in the category, so the returned pointer is good only while that category is
    // registered. The category volume is 100, which leaves the event volume as the only scaling by
    // default.
    CEventData* Event(PlaceHolder& p, u8 volume = 50, u8 maxDistance = 100, u16 flags = 0, u32 priority = 60) {
        Testing::CategoryEvent event;
        event.id = 1;
        event.volume = volume;
        event.maxDistance = maxDistance;
        event.flags = flags;
        event.priority = priority;
        event.sounds.push_back(Testing::CategorySound{});
        const s32 slot = Register(Testing::CategoryDataWriter().BankName("banks/p").Volume(100).Event(event).Build());
        EXPECT_NE(slot, 0);
        p.mProperties.mpCatContainer = Streamer().GetCategoryContainer(static_cast<u32>(slot));
        p.mProperties.mpEventData = p.mProperties.mpCatContainer->GetCategory()->Events();
        return p.mProperties.mpEventData;
    }
};

TEST_F(Properties, VolumesGainsAndDistances) {
    PlaceHolder p;
    EXPECT_FLOAT_EQ(p.mProperties.CalcChannelVolume(), 0.0f);
    Event(p);
    // Gain is held to 0 .. 2 and stored in hundredths, so 2.5 is cut to 2.0 and kept as 200.
    EXPECT_FLOAT_EQ(p.mProperties.SetGain(2.5f), 2.0f);
    EXPECT_EQ(p.mProperties.mGain, 200);
    EXPECT_FLOAT_EQ(p.mProperties.SetGain(-1.0f), 0.0f);
    p.mProperties.SetGain(1.5f);
    p.mProperties.mVolume = 80;
    // 1.0 × 0.5 × (80 × 150) / 10000 × 1.0
    EXPECT_FLOAT_EQ(p.mProperties.CalcChannelVolume(), 0.6f);
    // The fade volume is one more percentage factor: 50 halves the 0.6 above to 0.3.
    p.mProperties.mAutoFadeVolume = 50;
    EXPECT_FLOAT_EQ(p.mProperties.CalcChannelVolume(), 0.3f);

    Manager().mDistanceMultiplier = 2.0f;
    EXPECT_FLOAT_EQ(p.mProperties.GetMaxDistance(), 200.0f);
    // Without an override the minimum is a tenth of the maximum: 100 × 2 gives 200, and a tenth of
    // that is 20.
    EXPECT_FLOAT_EQ(p.mProperties.GetMinDistance(), 20.0f);
    // The multiplier applies to overrides too, so 3 becomes 6 while the maximum stays 200.
    p.mProperties.mMinDistanceOverride = 3.0f;
    f32 minimum, maximum, scale, gain;
    p.mProperties.GetDistanceParams(minimum, maximum, scale, gain);
    EXPECT_FLOAT_EQ(minimum, 6.0f);
    EXPECT_FLOAT_EQ(maximum, 200.0f);
    // With 6 and 200 the scale is (384 - 6) / 194, about 1.95.
    EXPECT_FLOAT_EQ(scale, (6.0f * 64.0f - 6.0f) / 194.0f);
    PlaceHolder bare;
    // An override works without event data: 10 × 2 is 20.
    bare.mProperties.mMaxDistanceOverride = 10.0f;
    EXPECT_FLOAT_EQ(bare.mProperties.GetMaxDistance(), 20.0f);
    EXPECT_FALSE(bare.mProperties.IsContinuous());
}

// Equal event priorities rank the nearer sound higher, at any distance; a higher event priority
// outranks every distance.
TEST_F(Properties, PrioritiesRankTheNearerSoundHigher) {
    gVorskMain.GetVorskPlayer()->mListenerPosition[0] = {0.0f, 0.0f, 0.0f};
    struct Case {
        f32 nearX, farX;
    };
    // The far distances go past 16 bits. If 65600 were merely cut to its low half it would read as
    // 64 and beat the sound at 100.
    for (const Case c : {Case{10.0f, 20.0f}, Case{100.0f, 65600.0f}, Case{65534.0f, 1e7f}}) {
        PlaceHolder nearer, farther;
        Event(nearer);
        Event(farther);
        nearer.mProperties.mPosition = {c.nearX, 500.0f, 0.0f};  // height does not count
        farther.mProperties.mPosition = {0.0f, 0.0f, c.farX};
        EXPECT_FLOAT_EQ(nearer.ChangeDistPriority(), c.nearX);
        farther.ChangeDistPriority();
        EXPECT_GT(nearer.mProperties.mDistPriority, farther.mProperties.mDistPriority) << c.farX;
        // The event priority sits in the upper 16 bits, and the distance may not spill into it.
        EXPECT_EQ(nearer.mProperties.mDistPriority >> 16, 60u);
    }
    PlaceHolder urgent;
    Event(urgent, 50, 100, 0, 61);
    urgent.mProperties.mPosition = {1e6f, 0.0f, 0.0f};
    urgent.ChangeDistPriority();
    // Far away the low half bottoms out at 0, yet 61 in the upper half still beats 60 with the
    // best low half, 0xFFFF.
    EXPECT_EQ(urgent.mProperties.mDistPriority, (61u << 16) | 0u);
    PlaceHolder flat;
    Event(flat, 50, 100, kEvent2D);
    flat.mProperties.mPosition = {1e6f, 0.0f, 0.0f};
    // A 2-D event counts as distance 0 wherever it is placed, so it gets the full low half.
    EXPECT_FLOAT_EQ(flat.ChangeDistPriority(), 0.0f);
    EXPECT_EQ(flat.mProperties.mDistPriority, (60u << 16) | 0xFFFFu);

    // With two listeners the nearer one measures.
    Manager().mUsedListeners = 2;
    gVorskMain.GetVorskPlayer()->mListenerPosition[1] = {1000.0f, 0.0f, 0.0f};
    PlaceHolder second;
    Event(second);
    second.mProperties.mPosition = {990.0f, 0.0f, 0.0f};
    // The first listener is 990 away and the second 10, so 10 is the result.
    EXPECT_FLOAT_EQ(second.ChangeDistPriority(), 10.0f);
}

TEST_F(Properties, TheHighPriorityListStopsAdmittingPastItsWalk) {
    PlaceHolderManager& manager = *gVorskMain.GetPlaceHolderManager();
    // The list links the placeholders themselves, so the vector gets its full size at once and
    // must not move its elements while they are listed.
    std::vector<PlaceHolder> placeholders(50);
    // Falling priorities: each goes to the tail; the 48th sets the lowest admitted priority.
    for (u32 i = 0; i < 48; ++i) {
        placeholders[i].mProperties.mDistPriority = 1000 - i;
        manager.AddToHiPriorityList(&placeholders[i]);
    }
    // The 48th has priority 1000 - 47 = 953.
    EXPECT_EQ(manager.mLowestItemProirity, 953u);
    placeholders[48].mProperties.mDistPriority = 900;
    manager.AddToHiPriorityList(&placeholders[48]);  // at or below the lowest: not admitted
    int count = 0;
    for (PlaceHolder* p = manager.mHiPriorityList; p != nullptr; p = p->mpHiNext) ++count;
    EXPECT_EQ(count, 48);
    EXPECT_EQ(manager.mHiPriorityList, &placeholders[0]);
    // A higher one goes to the head.
    placeholders[49].mProperties.mDistPriority = 5000;
    manager.AddToHiPriorityList(&placeholders[49]);
    EXPECT_EQ(manager.mHiPriorityList, &placeholders[49]);
    // Clearing also resets the lowest admitted priority; otherwise the next round would turn away
    // sounds below 953.
    manager.ClearHiPriorityList();
    EXPECT_EQ(manager.mHiPriorityList, nullptr);
    EXPECT_EQ(manager.mLowestItemProirity, 0u);
}

}  // namespace
