// The flat interface: creating tracks and their names, volume, shutting down, status words.
#include "path_fixture.h"

namespace PathTest {
namespace {

// Track 0 walks part head 0 into a 2000 ms segment (node 1) that repeats.
Testing::MusicMapWriter LoopingMap() {
    Testing::MusicMapWriter w;
    // The one branch takes all selectors from 0 to 127, so the walk to node 1 does not depend on
    // the part value.
    w.nodes.push_back({.kind = 0, .branches = {{0, 127, 1}}});
    w.nodes.push_back({.kind = 1, .partHead = 0, .branches = {{0, 127, 1}}});
    w.segments.push_back({0, 2000});
    w.tracks.push_back({});
    w.tracks.push_back({});
    // Event 1: track 0 (and 1) to node 0.
    w.events.push_back({.id = 1, .actions = {Testing::MakeMusicAction(1, 1, 4, 0x0000FF00u)}});
    // Event 2: a linear volume fade of track 0 to 0 over 1000 ms.
    w.events.push_back({.id = 2, .actions = {Testing::MakeMusicAction(1, 1, 5, (0u << 24) | (1u << 17) | 1000u)}});
    return w;
}

using Api = Engine;

// A name is a leading 1 and then the letters and digits of the file name up to the first other
// character, filled with blanks to eleven. The folder or device prefix is cut off, and in the
// first case the underscore ends the name, so the x after it is lost.
TEST_F(Api, TrackNamesKeepLettersAndDigitsToElevenCharacters) {
    ASSERT_EQ(Add(LoopingMap()), 0);
    const struct {
        int track;
        const char* path;
        const char* name;
    } cases[] = {
        {0, "music\\abcdef_x.mvk", "1abcdef    "},
        {1, "disc:abcdefghijklmnop.mvk", "1abcdefghij"},
        {2, "a/b/9Z.mvk", "19Z        "},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(PATH_createstreamtrack(Track(c.track), c.path, 0), 0) << c.path;
        EXPECT_STREQ(Record(Track(c.track))->name, c.name) << c.path;
    }
    EXPECT_EQ(PATH_createstreamtrack(Track(0), "x.mvk", 0), -13) << "slot in use";
    EXPECT_EQ(PATH_createstreamtrack(0x12000001, "x.mvk", 0), -8) << "no such project";
    EXPECT_EQ(PATH_createstreamtrack(0x01000001, "x.mvk", 0), -8) << "no instance bits";
}

TEST_F(Api, TrackRecordsComeFromTheAllocator) {
    ASSERT_EQ(Add(LoopingMap()), 0);
    allocator.budget = 0;
    EXPECT_EQ(PATH_createbanktrack(Track(0), "a.mvk", 0), -108);
    // The limit is lifted again so that the rest of the fixture's work is not refused memory.
    allocator.budget = Testing::BudgetAllocator::kUnlimited;
}

// The scale is applied to the full volume of 127 and rounded down: 127 * 50 / 100 is 63. Requests
// of 120 and -4 are taken as 100 and 0 and still succeed.
TEST_F(Api, VolumeIsClampedToAScaleOfAHundred) {
    ASSERT_EQ(Add(LoopingMap()), 0);
    RecordingTrack* t = Bank(Track(0));
    EXPECT_EQ(PATH_volume(Track(0), 120), 0);
    EXPECT_EQ(Record(Track(0))->VolScale(), 100);
    EXPECT_EQ(t->GetVolume(), 127);
    EXPECT_EQ(PATH_volume(Track(0), 50), 0);
    EXPECT_EQ(t->GetVolume(), 63);
    EXPECT_EQ(PATH_volume(Track(0), -4), 0);
    EXPECT_EQ(Record(Track(0))->VolScale(), 0);
    EXPECT_EQ(t->GetVolume(), 0);
    EXPECT_EQ(PATH_volume(0x12000001, 50), -8);
}

// The first shutdown returns 0 and leaves the engine running, because a track is still alive.
// Destroying that track removes the project too, and only then does a second shutdown return 1 and
// clear inited.
TEST_F(Api, ShutdownWaitsForTheLastTrack) {
    ASSERT_EQ(Add(LoopingMap()), 0);
    Bank(Track(0));
    EXPECT_EQ(PATH_shutdown(), 0);
    EXPECT_EQ(Path::inited.load(), 1);
    EXPECT_EQ(PATH_numtracks(0x0F000000), 1);
    EXPECT_EQ(PATH_destroy(Track(0)), 1);
    EXPECT_EQ(Path::projects[0], nullptr) << "a project without tracks goes with its last track";
    EXPECT_EQ(PATH_shutdown(), 1);
    EXPECT_EQ(Path::inited.load(), 0);
}

TEST_F(Api, StatusWordsFollowTheTrack) {
    ASSERT_EQ(Add(LoopingMap()), 0);
    EXPECT_EQ(PATH_trackstatus(Track(0)), 0) << "no track";
    RecordingTrack* t = Bank(Track(0));
    EXPECT_EQ(PATH_trackstatus(Track(0)), 1) << "stopped";
    ASSERT_EQ(PATH_event(kProject0, 0x01000001), 0);
    RunTo(50);
    ASSERT_EQ(t->plays.size(), 1u);
    EXPECT_EQ(PATH_trackstatus(Track(0)), 5) << "playing, 1950 ms left";
    RunTo(2040);
    EXPECT_EQ(PATH_trackstatus(Track(0)), 4) << "ready, 10 ms left, the look-ahead";
    PATH_pause(Track(0), 1);
    // Pausing takes precedence over the ready state seen just before. The pause is lifted before
    // the fade event is posted, so that the fading state can show.
    EXPECT_EQ(PATH_trackstatus(Track(0)), 3);
    PATH_pause(Track(0), 0);
    ASSERT_EQ(PATH_event(kProject0, 0x01000002), 0);
    RunTo(2100);
    EXPECT_EQ(PATH_trackstatus(Track(0)), 6) << "fading";
    PATHSTATUS status{};
    EXPECT_EQ(PATH_status(Track(0), &status), 1);
    EXPECT_EQ(status.playingnode, 1);
    // Track 5 is outside the map's two tracks and gives an error, whereas the empty slot of track
    // 0 above read as plain status 0.
    EXPECT_EQ(PATH_status(Track(5), &status), -8);
}

}  // namespace
}  // namespace PathTest
