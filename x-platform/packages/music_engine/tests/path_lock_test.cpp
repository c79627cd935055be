// The engine lock and the two passes: tries that find the lock held, the global pause, which pass moves
// which track, the master track, and the passes on other threads beside the interface.
#include <atomic>
#include <thread>

#include "path_fixture.h"

namespace PathTest {
namespace {

// Tracks 0 (bank) and 1 (stream, look-ahead `lookAhead`) each loop one 1000 ms segment; event 1 starts
// both, event 2 starts a fade of track 0.
Testing::MusicMapWriter TwoTrackMap() {
    // Nodes 1 and 3 are the ones that play. Each names its part's head, 0 or 2, and branches only
    // to itself over the whole 0 to 127 range, which makes the loop.
    Testing::MusicMapWriter w;
    w.nodes.push_back({.kind = 0, .track = 0, .branches = {{0, 127, 1}}});
    w.nodes.push_back({.kind = 1, .track = 0, .partHead = 0, .branches = {{0, 127, 1}}});
    w.nodes.push_back({.kind = 0, .track = 1, .branches = {{0, 127, 3}}});
    w.nodes.push_back({.kind = 1, .track = 1, .partHead = 2, .branches = {{0, 127, 3}}});
    w.segments.push_back({0, 1000});
    w.tracks = {{}, {}};
    w.events.push_back({.id = 1,
                        .actions = {Testing::MakeMusicAction(1, 1, 4, 0xFF00u),
                                    Testing::MakeMusicAction(2, 1, 4, (2u << 16) | 0xFF00u)}});
    w.events.push_back({.id = 2, .actions = {Testing::MakeMusicAction(1, 1, 5, (1u << 17) | 1000u)}});
    return w;
}

using Passes = Engine;

// The event is due throughout: the last pass, at the same clock time, plays it. The empty results
// before that therefore come from the lock alone.
TEST_F(Passes, ATryFindingTheLockHeldDoesNothing) {
    ASSERT_EQ(Add(TwoTrackMap()), 0);
    RecordingTrack* bank = Bank(Track(0));
    PATH_event(kProject0, 0x01000001);
    glue->now = 50;
    ASSERT_EQ(PATHI_lock(Path::kLockForever), 1);
    PATHI_servicetask();
    EXPECT_TRUE(bank->plays.empty()) << "the caller's own hold makes the try fail too";
    std::thread other([] { PATHI_servicetask(); });
    // Joined before the unlock, so that the other thread's try falls wholly within the hold.
    other.join();
    EXPECT_TRUE(bank->plays.empty());
    PATHI_unlock();
    PATHI_servicetask();
    EXPECT_EQ(bank->plays.size(), 1u);
}

// Event 1 starts the segment at 50, so by the clock it ends at 1050, well inside the pause; the
// recording track does not stop for pitch 0. Event 2 is sent just before the pause and has to wait
// in runningevents until the first task pass after it, at 3050.
TEST_F(Passes, WhilePausedNeitherPassActs) {
    ASSERT_EQ(Add(TwoTrackMap()), 0);
    RecordingTrack* bank = Bank(Track(0));
    Stream(Track(1));
    PATH_event(kProject0, 0x01000001);
    RunTo(50);
    PATH_event(kProject0, 0x01000002);
    ASSERT_EQ(PATH_pause(-1, 1), 0);
    EXPECT_EQ(bank->GetPitchMult(), 0);
    RunTo(3000);
    EXPECT_EQ(bank->plays.size(), 1u) << "no transitions";
    EXPECT_EQ(Path::projects[0]->runningevents, 1) << "no events";
    EXPECT_EQ(bank->GetVolume(), 127) << "no fades";
    ASSERT_EQ(PATH_pause(-1, 0), 0);
    EXPECT_EQ(bank->GetPitchMult(), 4096);
    RunTo(3050);
    EXPECT_EQ(bank->plays.size(), 2u);
    EXPECT_EQ(Path::projects[0]->runningevents, 0);
}

TEST_F(Passes, BankTracksMoveAt100HzAndStreamTracksInTheTaskPass) {
    ASSERT_EQ(Add(TwoTrackMap()), 0);
    RecordingTrack* bank = Bank(Track(0));
    RecordingTrack* stream = Stream(Track(1), 200);
    PATH_event(kProject0, 0x01000001);
    glue->now = 50;
    PATHI_servicetask();  // the event starts both
    // Only the 100 Hz pass runs in this loop. Both segments end at 1050, and the stream track,
    // with a look-ahead of 200, could have been given its next one from 850 on, so its single play
    // shows that this pass leaves it alone.
    for (u32 t = 60; t <= 1100; t += 10) {
        glue->now = t;
        PATHI_servicetimer();
    }
    EXPECT_EQ(bank->plays.size(), 2u) << "the bank track moved on at 1050 in the 100 Hz pass";
    EXPECT_EQ(stream->plays.size(), 1u) << "the stream track waits for a task pass";
    PATHI_servicetask();
    EXPECT_EQ(stream->plays.size(), 2u);
    EXPECT_EQ(bank->plays.size(), 2u);
}

TEST_F(Passes, TheMasterHasTheLongestLookAheadAndNeverNone) {
    ASSERT_EQ(Add(TwoTrackMap()), 0);
    Stream(Track(1), 0);
    PATH_event(kProject0, 0x01000001);
    RunTo(100);
    EXPECT_EQ(Path::projects[0]->mastertrack, -1) << "a look-ahead of 0";
    Bank(Track(0));
    // Sent again because the bank track did not exist yet at the first event.
    PATH_event(kProject0, 0x01000001);
    RunTo(200);
    EXPECT_EQ(Path::projects[0]->mastertrack, 0);
}

// The passes run on two threads of their own while this one calls the interface (run under tsan too).
TEST_F(Passes, PassesBesideInterfaceCalls) {
    ASSERT_EQ(Add(TwoTrackMap()), 0);
    Bank(Track(0));
    Stream(Track(1), 200);
    std::atomic<bool> stop{false};
    std::thread timer([&] {
        while (!stop.load()) PATHI_servicetimer();
    });
    std::thread task([&] {
        while (!stop.load()) PATHI_servicetask();
    });
    // glue->now is a plain integer that the passes read, so this thread must not move the clock
    // while they run.
    for (int i = 0; i < 300; ++i) {
        PATH_event(kProject0, 0x01000001 + (i % 2));
        PATH_volume(Track(0), i % 100);
        PATHSTATUS status{};
        PATH_status(Track(1), &status);
        PATH_trackstatus(Track(0));
        int value = 0;
        PATH_getnamedvalue(kProject0, "none", &value);
        if (i % 50 == 0) PATH_clearallevents(kProject0);
    }
    stop = true;
    // Both threads must have ended before TearDown resets the engine and frees the maps they read.
    timer.join();
    task.join();
    EXPECT_GE(PATH_numtracks(0x01000000), 2);
}

}  // namespace
}  // namespace PathTest
