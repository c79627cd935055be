// The mixer's snapshot record: a set snapshot is replaced by the next, held snapshots stay until
// released, each name is held once and the table refuses a ninth.
#include <gtest/gtest.h>

#include "audio/AudioHelper.h"

namespace {

class AudioMixerTest : public ::testing::Test {
protected:
    void TearDown() override { audio::helper::ResetForTests(); }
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

}  // namespace
