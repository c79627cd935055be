// The node walk: branch choice, loop counts, random heads, routes, the end of a walk, and entries
// synchronised to the master track's beat.
#include "path_fixture.h"

namespace PathTest {
namespace {

using Testing::MusicBranch;
using Testing::MusicNode;

// An event of id `id` moving the tracks of `mask` to node `node`.
Testing::MusicEvent GoTo(u32 id, u32 mask, int node) {
    return {.id = id, .actions = {Testing::MakeMusicAction(mask, 1, 4, (static_cast<u32>(node) << 16) | 0xFF00u)}};
}

std::vector<int> PlayedNodes(const RecordingTrack* t) {
    std::vector<int> nodes;
    for (const PlayCall& p : t->plays) nodes.push_back(p.node);
    return nodes;
}

using Walk = Engine;

TEST_F(Walk, BranchesByRangeElseTheNearestBoundEarlierOnTies) {
    Testing::MusicMapWriter w;
    w.nodes.push_back({.kind = 1, .branches = {{10, 20, 1}, {30, 40, 2}, {-5, -1, 3}}});
    for (int i = 0; i < 3; ++i) w.nodes.push_back({.kind = 1, .branches = {}});
    w.segments.push_back({0, 100});
    w.tracks.push_back({});
    ASSERT_EQ(Add(w), 0);
    Bank(Track(0));
    const struct {
        int selector;
        int node;
    } cases[] = {{15, 1}, {30, 2}, {-3, 3}, {25, 1}, {27, 2}, {0, 3}, {100, 2}, {-128, 3}};
    PATHI_lock(Path::kLockForever);
    ASSERT_NE(PATHI_switchproject(0, kProject0), 0u);
    for (const auto& c : cases) {
        EXPECT_EQ(PATHI_nextnode(0, c.selector, true), c.node) << "selector " << c.selector;
    }
    EXPECT_EQ(PATHI_nextnode(1, 0, true), -1) << "no branches: the walk ends";
    EXPECT_EQ(PATHI_nextnode(9, 0, true), -1) << "no such node";
    PATHI_unlock();
}

// Head 0 -> loop node 1 (count 3): [1..15] body 2, [0..0] exit 3; body and exit lead back to 1.
TEST_F(Walk, ALoopCountRunsItsBodyThenExitsAndStartsAfreshOnTheNextArrival) {
    Testing::MusicMapWriter w;
    w.nodes.push_back({.kind = 0, .branches = {{0, 127, 1}}});
    w.nodes.push_back({.kind = -1, .loopCount = 3, .branches = {{1, 15, 2}, {0, 0, 3}}});
    w.nodes.push_back({.kind = 1, .partHead = 0, .branches = {{0, 127, 1}}});
    w.nodes.push_back({.kind = 2, .partHead = 0, .branches = {{0, 127, 1}}});
    w.segments = {{0, 100}, {1, 100}};
    w.tracks.push_back({});
    w.events.push_back(GoTo(1, 1, 0));
    ASSERT_EQ(Add(w), 0);
    RecordingTrack* t = Bank(Track(0));
    ASSERT_EQ(PATH_event(kProject0, 0x01000001), 0);
    RunTo(50 + 100 * 8);
    const std::vector<int> expected = {2, 2, 2, 3, 2, 2, 2, 3, 2};
    EXPECT_EQ(PlayedNodes(t), expected);
}

TEST_F(Walk, RoutesOfTheNodeLeftReplaceTheTargetInOrder) {
    Testing::MusicMapWriter w;
    w.nodes.push_back({.kind = 0, .branches = {{0, 127, 1}}});
    w.nodes.push_back({.kind = 1, .routeSet = 1, .partHead = 0, .branches = {{0, 127, 2}}});  // a -> b
    for (int i = 2; i <= 4; ++i) w.nodes.push_back({.kind = i, .partHead = 0, .branches = {}});             // b, c, d
    w.routeSets = {{{2, 3}, {3, 4}}};                                                     // b -> c, c -> d
    w.segments = {{0, 100}, {1, 100}, {2, 100}, {3, 100}};
    w.tracks.push_back({});
    w.events.push_back(GoTo(1, 1, 0));
    ASSERT_EQ(Add(w), 0);
    RecordingTrack* t = Bank(Track(0));
    PATH_event(kProject0, 0x01000001);
    RunTo(200);
    const std::vector<int> expected = {1, 4};
    EXPECT_EQ(PlayedNodes(t), expected);
}

std::vector<int> gPartsStarted;
void RecordPart(int, int node) { gPartsStarted.push_back(node); }

// A random head chooses with the engine's generator once; the node after it uses the part value (0).
TEST_F(Walk, ARandomHeadChoosesRandomlyOnlyForItsFirstChoice) {
    Testing::MusicMapWriter w;
    w.nodes.push_back({.kind = 0, .randomMode = 1, .branches = {{0, 63, 1}, {64, 127, 2}}});
    w.nodes.push_back({.kind = 1, .partHead = 0, .branches = {}});
    w.nodes.push_back({.kind = 2, .partHead = 0, .branches = {{0, 0, 3}, {1, 127, 4}}});
    w.nodes.push_back({.kind = 3, .partHead = 0, .branches = {}});
    w.nodes.push_back({.kind = 4, .partHead = 0, .branches = {}});
    w.segments = {{0, 100}, {1, 100}, {2, 100}, {3, 100}};
    w.tracks.push_back({});
    w.events.push_back(GoTo(1, 1, 0));
    ASSERT_EQ(Add(w), 0);
    gPartsStarted.clear();
    PATH_callbacks(&RecordPart, nullptr, nullptr);
    RecordingTrack* t = Bank(Track(0));
    PATH_event(kProject0, 0x01000001);
    RunTo(300);
    // The generator's first number is 0x559A51ED: selector 0x6D (109) takes the second branch.
    const std::vector<int> nodes = {2, 3};
    EXPECT_EQ(PlayedNodes(t), nodes);
    const std::vector<int> parts = {0, -1};
    EXPECT_EQ(gPartsStarted, parts) << "the head's start, then the end of the walk after node 3";
    EXPECT_EQ(PATH_trackstatus(Track(0)), 1);
}

// Track 0 (master) loops a 2000 ms bar of four 500 ms beats from 50 ms on. Track 1 is sent into a part
// whose head synchronises entries (mode `mode`), at 1250 ms: three beats of the master's bar played.
struct SyncCase {
    int mode;
    bool stepping;
    int firstNode;  // the follower's first node played
    int entry;      // its entry beat
    bool headOff = false;  // the head's own part-head index is 0xFFFF: its part is never synchronised
};

class SyncEntry : public Engine, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(SyncEntry, EntersOnTheMastersBeat) {
    const SyncCase& c = GetParam();
    Testing::MusicMapWriter w;
    w.nodes.push_back({.kind = 0, .track = 0, .branches = {{0, 127, 1}}});
    w.nodes.push_back({.kind = 1, .track = 0, .partHead = 0, .branches = {{0, 127, 1}}});
    // A head naming itself as its part's head lets entries into its part be synchronised.
    w.nodes.push_back({.kind = 0, .track = 1, .partHead = c.headOff ? -1 : 2, .synchMode = c.mode, .beatStepping = c.stepping,
                       .branches = {{0, 127, 3}}});
    w.nodes.push_back({.kind = 2, .track = 1, .partHead = 2, .beatStepping = c.stepping, .branches = {{0, 127, 4}}});
    w.nodes.push_back({.kind = 3, .track = 1, .partHead = 2, .branches = {}});
    w.segments = {{0, 2000}, {0, 2000}, {0, 2000}};
    w.tracks = {{}, {}};
    w.events = {GoTo(1, 1, 0), GoTo(2, 2, 2)};
    ASSERT_EQ(Add(w), 0);
    Bank(Track(0));
    RecordingTrack* follower = Bank(Track(1));
    PATH_event(kProject0, 0x01000001);
    RunTo(1200);
    PATH_event(kProject0, 0x01000002);
    RunTo(1700);
    ASSERT_FALSE(follower->plays.empty());
    const PlayCall& first = follower->plays.front();
    EXPECT_EQ(first.node, c.firstNode);
    EXPECT_EQ(first.entry, c.entry);
    // The next beat of the master starts at 1550; entries are queued 5 timer intervals early.
    EXPECT_EQ(first.at, c.mode == 0 || c.headOff ? 1250u : 1500u);
    EXPECT_EQ(first.length, c.stepping ? 500u : 2000u);
}

INSTANTIATE_TEST_SUITE_P(Modes, SyncEntry,
                         ::testing::Values(SyncCase{0, true, 3, 1},    // no synchronisation: at once
                                           SyncCase{1, true, 3, 4},    // the beat after the master's third
                                           SyncCase{3, true, 3, 1},    // always beat 1
                                           SyncCase{2, true, 3, 4},    // counted back from the end: one whole beat left
                                           SyncCase{3, false, 4, 1},    // deferred: the walk goes on from node 3
                                           SyncCase{3, true, 3, 1, true}));  // at once, not held for ever

TEST_F(Walk, StreamTracksNeverWaitForABeat) {
    Testing::MusicMapWriter w;
    w.nodes.push_back({.kind = 0, .track = 0, .branches = {{0, 127, 1}}});
    w.nodes.push_back({.kind = 1, .track = 0, .partHead = 0, .branches = {{0, 127, 1}}});
    w.nodes.push_back({.kind = 0, .track = 1, .synchMode = 3, .beatStepping = true, .branches = {{0, 127, 3}}});
    w.nodes.push_back({.kind = 2, .track = 1, .partHead = 2, .beatStepping = true, .branches = {}});
    w.segments = {{0, 2000}, {0, 1500}};
    w.tracks = {{}, {}};
    w.events = {GoTo(1, 1, 0), GoTo(2, 2, 2)};
    ASSERT_EQ(Add(w), 0);
    Bank(Track(0));
    RecordingTrack* stream = Stream(Track(1), 0);
    PATH_event(kProject0, 0x01000001);
    RunTo(1200);
    PATH_event(kProject0, 0x01000002);
    RunTo(1250);
    ASSERT_EQ(stream->plays.size(), 1u);
    EXPECT_EQ(stream->plays[0].entry, 0);
    EXPECT_EQ(stream->plays[0].length, 1500u);
    EXPECT_EQ(stream->plays[0].at, 1250u);
}

}  // namespace
}  // namespace PathTest
