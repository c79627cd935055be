// The mixer's snapshot record: a set snapshot is replaced by the next, held snapshots stay until
// released, each name is held once and the table refuses a ninth.
#include <gtest/gtest.h>

#include "audio/AudioHelper.h"
#include "framework/toolkits/time/Clocks.h"

namespace {

class AudioMixerTest : public ::testing::Test {
protected:
    void TearDown() override {
        audio::helper::ResetForTests();
        At(0);
    }
    static void At(s32 ms) { Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(ms); }
};

TEST_F(AudioMixerTest, SnapshotsSetHeldAndReleased) {
    using namespace audio::helper;
    const u32 mute = MakeHash("mute-game");
    const u32 show = MakeHash("GameShow");
    SetSnapshot(show, 1000);
    EXPECT_EQ(CurrentSnapshot(), show);
    HoldSnapshot(mute, 1000);
    HoldSnapshot(mute, 1000);
    EXPECT_TRUE(IsSnapshotHeld(mute));
    ReleaseSnapshot(mute, 1000);
    EXPECT_FALSE(IsSnapshotHeld(mute)) << "holding a held snapshot again does not stack";
    ReleaseSnapshot(mute, 1000);
    EXPECT_FALSE(IsSnapshotHeld(0)) << "a release of what is not held changes nothing";
    EXPECT_EQ(CurrentSnapshot(), show);

    for (u32 i = 1; i <= kMaxHeldSnapshots; ++i) {
        HoldSnapshot(i, 0);
    }
    HoldSnapshot(mute, 0);
    EXPECT_FALSE(IsSnapshotHeld(mute)) << "a full table holds nothing more";
    ReleaseSnapshot(3, 0);
    HoldSnapshot(mute, 0);
    EXPECT_TRUE(IsSnapshotHeld(mute)) << "a released entry is used again";
}

// A hold with a release time lets go by itself once fade-in and hold have passed (100 + 2000 ms from
// t = 1000: still held at 3100, gone after), and a second one while it is pending holds nothing.
TEST_F(AudioMixerTest, AHoldAndReleaseLetsGoAfterItsFadeInAndHold) {
    using namespace audio::helper;
    const u32 sting = MakeHash("krumple_sting");
    const u32 other = MakeHash("tutorials");
    At(1000);
    HoldReleaseSnapshot(sting, 100, 2000, 300);
    HoldReleaseSnapshot(other, 100, 50, 300);
    At(3100);
    EXPECT_TRUE(IsSnapshotHeld(sting));
    EXPECT_FALSE(IsSnapshotHeld(other)) << "a second timed hold while one is pending";
    At(3101);
    EXPECT_FALSE(IsSnapshotHeld(sting));
    HoldReleaseSnapshot(other, 0, 10, 0);
    EXPECT_TRUE(IsSnapshotHeld(other)) << "once the first has gone another is taken";

    // A snapshot already held by a plain hold stays held past the timed one's end.
    HoldSnapshot(sting, 0);
    At(5000);
    HoldReleaseSnapshot(sting, 0, 10, 0);
    At(6000);
    EXPECT_TRUE(IsSnapshotHeld(sting));
}

}  // namespace
