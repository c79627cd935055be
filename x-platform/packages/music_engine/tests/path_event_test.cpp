// Events: posting, priorities, time-outs, conditions and loops, waits, values and arithmetic.
#include <climits>

#include "path_fixture.h"

namespace PathTest {
namespace {

using Testing::MakeMusicAction;
using Testing::MakeMusicCondition;
using Testing::kMusicConstant;
using Testing::kMusicNamedValue;
using Testing::kMusicTrackVariable;

// Kinds of condition, passed to MakeMusicCondition to open, divide and close a block.
constexpr int kWhile = 0, kIf = 1, kElse = 3, kEnd = 4;

// Set value: named value `index` = constant `value`.
Testing::MusicAction SetNamed(int index, int value) {
    // The value travels in the high 16 bits and the index in the byte at bit 8. The mask keeps a
    // negative value from spilling outside its half.
    return MakeMusicAction(1, 1, 8, (static_cast<u32>(value & 0xFFFF) << 16) | (static_cast<u32>(index) << 8),
                           kMusicNamedValue, kMusicConstant);
}
// Wait `ms` (a constant).
Testing::MusicAction Wait(int ms) { return MakeMusicAction(1, 1, 2, static_cast<u32>(ms) << 16); }

// One bank track, playing a 2040 ms segment of two 1020 ms bars once event 1 has run.
Testing::MusicMapWriter EventMap(std::vector<Testing::MusicEvent> events) {
    Testing::MusicMapWriter w;
    w.nodes.push_back({.kind = 0, .branches = {{0, 127, 1}}});
    // Two bars of four beats over 2040 ms make bars of 1020 ms and beats of 255 ms.
    w.nodes.push_back({.kind = 1, .beatsPerBar = 4, .bars = 2, .partHead = 0, .branches = {{0, 127, 1}}});
    w.segments.push_back({0, 2040});
    w.tracks.push_back({});
    // The order matters, because actions name these by index: a is 0, b is 1 and x is 2.
    w.namedValues = {{"a", 0}, {"b", 0}, {"x", 0}};
    w.events.push_back({.id = 1, .actions = {MakeMusicAction(1, 1, 4, 0xFF00u)}});
    for (auto& e : events) w.events.push_back(e);
    return w;
}

int Named(const char* name) {
    // No test expects -999, so a lookup that writes nothing cannot pass for a real value.
    int v = -999;
    PATH_getnamedvalue(kProject0, name, &v);
    return v;
}

std::vector<u32> RunningIds() {
    std::vector<u32> ids;
    // The first runningevents entries of the array are the live ones; slots beyond them are not
    // looked at.
    for (int i = 0; i < Path::projects[0]->runningevents; ++i) ids.push_back(Path::projects[0]->events[i]->Id());
    return ids;
}

using Events = Engine;

TEST_F(Events, PrioritiesReleaseTheLoser) {
    const struct {
        int older, newer;
        u32 survivor;
    } cases[] = {
        {3, 2, 10},   // |2| < 3 rounded up to 4: the newer goes
        {2, -3, 11},  // a negative newer with 2 < 3 + 1: the older goes
        {2, 3, 11},   // |3| > 2 and 2 < 3 + 1: the older goes
        {3, 3, 10},   // an odd priority rounds up to 4: an equal newer one gives way
        {4, 4, 0},    // equal even priorities: neither gives way
    };
    for (const auto& c : cases) {
        // The framework has already run SetUp once and runs TearDown once more after the test, so
        // both must bear being repeated. Each case needs an empty project, or events left from the
        // last one would compete too.
        SetUp();
        ASSERT_EQ(Add(EventMap({{.id = 10, .priority = c.older, .actions = {Wait(30000)}},
                                {.id = 11, .priority = c.newer, .actions = {Wait(30000)}}})),
                  0);
        Bank(Track(0));
        // The top byte of a code names the project and the low part the event, so 0x0100000A is
        // event 10. The long waits keep both events alive until the check.
        ASSERT_EQ(PATH_event(kProject0, 0x0100000A), 0);
        ASSERT_EQ(PATH_event(kProject0, 0x0100000B), 0);
        RunTo(50);
        const std::vector<u32> ids = RunningIds();
        // With equal even priorities both events stay, so the survivor field of that case is not
        // used.
        if (c.older == 4) {
            EXPECT_EQ(ids.size(), 2u);
        } else {
            EXPECT_EQ(ids, std::vector<u32>{c.survivor}) << c.older << " then " << c.newer;
        }
        TearDown();
    }
}

TEST_F(Events, TimeOutsSlotsAndPosting) {
    ASSERT_EQ(Add(EventMap({{.id = 20, .timeout = 500, .actions = {Wait(30000)}},
                            {.id = 21, .notPostable = true, .actions = {SetNamed(0, 1)}},
                            {.id = 22, .actions = {Wait(30000)}}})),
              0);
    Bank(Track(0));
    ASSERT_EQ(PATH_event(kProject0, 0x01000014), 0);
    EXPECT_EQ(PATH_event(kProject0, 0x01000015), -8) << "not postable by clients";
    EXPECT_EQ(PATH_event(kProject0, 0x01000099), -8) << "no such event";
    EXPECT_EQ(PATH_event(kProject0, 0x02000014), -8) << "the code names another project";
    // The limit has to be exceeded: at exactly 500 ms the event is still there, and the pass at
    // 550 removes it in the middle of its wait.
    RunTo(500);
    EXPECT_EQ(RunningIds().size(), 1u) << "not yet past its time-out";
    RunTo(550);
    EXPECT_TRUE(RunningIds().empty()) << "timed out while waiting";
    // No pass runs between these posts, so none of the sixteen can finish and free its slot before
    // the next one is posted.
    for (int i = 0; i < 16; ++i) ASSERT_EQ(PATH_event(kProject0, 0x01000016), 0);
    EXPECT_EQ(PATH_event(kProject0, 0x01000016), -13) << "a 17th event";
    EXPECT_EQ(PATH_clearallevents(kProject0), 0);
    EXPECT_TRUE(RunningIds().empty());
    EXPECT_EQ(PATH_clearallevents(0x12000000), -8);
}

TEST_F(Events, WhileIfAndElse) {
    // a = 0; while (a < 3) { a += 1 } ; if (a == 3) b = 1 else b = 2
    const Testing::MusicEvent loop{
        .id = 30,
        .actions = {MakeMusicCondition(1, 1, kWhile, 4, 0, kMusicNamedValue, 3, kMusicConstant),
                    MakeMusicAction(1, 1, 14, (0u << 24) | (1u << 16) | 1u, kMusicNamedValue, kMusicConstant),
                    MakeMusicCondition(1, 1, kEnd, 0, 0, 0, 0, 0),
                    MakeMusicCondition(1, 1, kIf, 1, 0, kMusicNamedValue, 3, kMusicConstant), SetNamed(1, 1),
                    MakeMusicCondition(1, 1, kElse, 0, 0, 0, 0, 0), SetNamed(1, 2),
                    MakeMusicCondition(1, 1, kEnd, 0, 0, 0, 0, 0)}};
    // while (a == 9) { x = 5 } ; x = 7: false on entry, skipped in the same pass
    const Testing::MusicEvent skip{.id = 31,
                                   .actions = {MakeMusicCondition(1, 1, kWhile, 1, 0, kMusicNamedValue, 9, kMusicConstant),
                                               SetNamed(2, 5), MakeMusicCondition(1, 1, kEnd, 0, 0, 0, 0, 0),
                                               SetNamed(2, 7)}};
    ASSERT_EQ(Add(EventMap({loop, skip})), 0);
    Bank(Track(0));
    // Event 31 goes first and alone, so that x and the empty event list can be checked before the
    // loop of event 30 begins.
    ASSERT_EQ(PATH_event(kProject0, 0x0100001F), 0);
    RunTo(50);
    EXPECT_EQ(Named("x"), 7);
    EXPECT_TRUE(RunningIds().empty()) << "completed and released in one pass";

    ASSERT_EQ(PATH_event(kProject0, 0x0100001E), 0);
    RunTo(100);
    EXPECT_EQ(Named("a"), 1) << "one turn of the loop a pass: its restart waits for the next millisecond";
    // The passes at 150 and 200 bring a to 2 and 3. The one at 250 finds 3 < 3 false, leaves the
    // loop and takes the if branch, so b becomes 1 and the else is skipped.
    RunTo(250);
    EXPECT_EQ(Named("a"), 3);
    EXPECT_EQ(Named("b"), 1);
}

// Operations 1 to 5 are add, subtract, multiply, divide and remainder; 0 and the unknown 9 leave x
// as it was. Dividing by 0 and INT_MIN by -1 have no int result in C++, so x is kept. The
// remainder takes the sign of x, so -7 and 3 give -1.
TEST_F(Events, ArithmeticKeepsXWhereNoQuotientIsDefined) {
    const struct {
        int op;
        int x, y;
        int result;
    } cases[] = {{0, 7, 3, 7},  {1, 7, 3, 10}, {2, 7, 3, 4},  {3, 7, -3, -21},         {4, 7, 3, 2},
                 {5, -7, 3, -1}, {4, 7, 0, 7},  {5, 7, 0, 7},  {4, INT_MIN, -1, INT_MIN}, {5, INT_MIN, -1, INT_MIN},
                 {9, 7, 3, 7}};
    for (const auto& c : cases) {
        SetUp();
        Testing::MusicMapWriter w = EventMap(
            {{.id = 40,
              .actions = {MakeMusicAction(1, 1, 14,
                                          (2u << 24) | (static_cast<u32>(c.op) << 16) | static_cast<u32>(c.y & 0xFFFF),
                                          kMusicNamedValue, kMusicConstant)}}});
        // The start value is set in the map and not by an action, since INT_MIN does not fit the
        // 16 bits an action carries.
        w.namedValues[2].value = c.x;
        ASSERT_EQ(Add(w), 0);
        Bank(Track(0));
        PATH_event(kProject0, 0x01000028);
        RunTo(50);
        EXPECT_EQ(Named("x"), c.result) << c.x << " op " << c.op << " " << c.y;
        TearDown();
    }
}

TEST_F(Events, ANamedValueOutsideTheMapChangesNothing) {
    // Index 3 is the first one past the map's three values. The valid action comes last, so a
    // becoming 4 shows that the bad ones did not stop the event.
    ASSERT_EQ(Add(EventMap({{.id = 50, .actions = {SetNamed(3, 9), SetNamed(200, 9), SetNamed(0, 4)}}})), 0);
    Bank(Track(0));
    PATH_event(kProject0, 0x01000032);
    RunTo(50);
    EXPECT_EQ(Named("a"), 4) << "the actions naming values 3 and 200 were passed";
    EXPECT_TRUE(RunningIds().empty());
}

TEST_F(Events, AWaitOnTheBarEndsAtTheFirstPassPastABarLine) {
    // Track 0 plays 1020 ms bars from 50 ms on; event 60 waits on the time left in the bar, then sets a.
    ASSERT_EQ(Add(EventMap({{.id = 60,
                             .actions = {MakeMusicAction(1, 1, 2, 21u << 16, kMusicConstant, kMusicTrackVariable),
                                         SetNamed(0, 1)}}})),
              0);
    Bank(Track(0));
    PATH_event(kProject0, 0x01000001);
    RunTo(300);
    PATH_event(kProject0, 0x0100003C);
    // Bar lines fall at 50 + 1020 = 1070 and each 1020 ms after. The pass at 1050 is just short of
    // the first, so the one at 1100 is the first to see a new bar.
    RunTo(1050);
    EXPECT_EQ(Named("a"), 0) << "20 ms left in the bar";
    RunTo(1100);
    EXPECT_EQ(Named("a"), 1) << "the bar line was at 1070";
}

// The callback is a plain function and can capture nothing, so it leaves its arguments here. A
// later call overwrites them.
int gCallback[3];
void RecordCallback(int handle, int a, int b) {
    gCallback[0] = handle;
    gCallback[1] = a;
    gCallback[2] = b;
}

TEST_F(Events, CallbacksCarryTheTrackHandleAndBothValues) {
    // The high half of the parameter is the number of a track variable and the low half a
    // constant. They arrive swapped: the constant 77 as the second argument, the variable's value
    // as the third.
    ASSERT_EQ(Add(EventMap({{.id = 70, .actions = {MakeMusicAction(1, 1, 13, (2u << 16) | 77u, kMusicTrackVariable)}}})),
              0);
    Bank(Track(0));
    PATH_callbacks(nullptr, nullptr, &RecordCallback);
    PATH_event(kProject0, 0x01000046);
    RunTo(50);
    EXPECT_EQ(gCallback[0], Track(0));
    EXPECT_EQ(gCallback[1], 77);
    EXPECT_EQ(gCallback[2], -1) << "track variable 2: the current node, none yet";
}

}  // namespace
}  // namespace PathTest

namespace PathTest {
namespace {

// An event that posts itself again: the chain ends when the 16 slots are full, and the pass goes on.
TEST_F(Events, AnEventPostingItselfCannotHoldAPassForEver) {
    ASSERT_EQ(Add(EventMap({{.id = 80, .actions = {Testing::MakeMusicAction(1, 1, 9, 80u << 8)}}})), 0);
    RecordingTrack* t = Bank(Track(0));
    PATH_event(kProject0, 0x01000001);
    // Both events are posted before the first pass, so the track's move to its part has to succeed
    // alongside the chain.
    PATH_event(kProject0, 0x01000050);
    RunTo(100);
    EXPECT_EQ(t->plays.size(), 1u) << "the passes went on";
    EXPECT_EQ(Path::projects[0]->runningevents, 0);
}

}  // namespace
}  // namespace PathTest
