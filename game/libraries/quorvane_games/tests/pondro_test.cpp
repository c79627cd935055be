// The online interfaces: the leaderboard queue and its refusals, the delayed read on the framework
// clock, cancelling it, the listener events, and the stubs the game reaches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DLC/Pondro.h"
#include "testing/manual_clock.h"

namespace {

// The base behaviour with a back end that does nothing.
class Leaderboard : public Pondro::PondroLeaderboard {
public:
    // Counts the calls and leaves the state alone, so a state change seen in these tests comes
    // from the base class or from the test itself.
    void ProcessState(Pondro::eStatsState) override { ++steps; }
    s32 steps = 0;
};

// Keeps the events as text in the order they arrive, so one comparison checks which events came,
// how often and in what order.
class Listener : public Pondro::PondroLeaderboardListener {
public:
    void OnStatsRetrieveCancel() override { events.push_back("cancel"); }
    void OnStatsRetrieveSuccess(s32 count, Pondro::Row* row) override {
        // The suffix tells a null row from a real one: count 7 with a row is recorded as "success
        // 7 row".
        events.push_back("success " + std::to_string(count) + (row != nullptr ? " row" : ""));
    }
    void OnStatsFlushFail() override { events.push_back("flush fail"); }
    std::vector<std::string> events;
};

// Column 0 is one that eLeaderboard_First accepts, so a refusal of an update carrying kScore has
// some other cause than its column.
const Pondro::Col kScore{static_cast<Pondro::eColumn>(0), 1234};

TEST(PondroLeaderboard, TheQueueTakesTwentyValidUpdatesWhileIdle) {
    Leaderboard board;
    // UpdateStats gives 0 for a queued update and -1 for a refused one; the -1 does not say which
    // rule was broken, so each call below breaks just one.
    EXPECT_EQ(board.UpdateStats(0, Pondro::eLeaderboard_First, 1, &kScore), -1) << "not idle before Init";
    board.Init();
    EXPECT_EQ(board.GetState(), Pondro::eStatsState_Idle);
    EXPECT_EQ(board.UpdateStats(0, static_cast<Pondro::eLeaderboard>(12), 1, &kScore), -1) << "no such leaderboard";
    // A signed value below the range needs a check of its own: testing the upper bound alone would
    // let -1 through.
    EXPECT_EQ(board.UpdateStats(0, static_cast<Pondro::eLeaderboard>(-1), 1, &kScore), -1);
    // Both columns are valid by themselves, so it is the count of 2 that gets this update refused.
    const Pondro::Col two[] = {kScore, kScore};
    EXPECT_EQ(board.UpdateStats(0, Pondro::eLeaderboard_First, 2, two), -1) << "more columns than the leaderboard has";
    const Pondro::Col other{static_cast<Pondro::eColumn>(5), 1};
    EXPECT_EQ(board.UpdateStats(0, Pondro::eLeaderboard_First, 1, &other), -1) << "not one of its columns";
    // A refused update must not leave a half-filled entry behind in the queue.
    EXPECT_EQ(board.RemainQueue(), 0);

    // The player index runs 0, 1, 2, 3 and round again, so the entry for i = 19 belongs to player
    // 19 % 4 = 3, which is checked on the last entry below.
    for (s32 i = 0; i < 20; ++i) {
        EXPECT_EQ(board.UpdateStats(i % 4, Pondro::eLeaderboard_First, 1, &kScore), 0) << i;
    }
    EXPECT_EQ(board.UpdateStats(0, Pondro::eLeaderboard_First, 1, &kScore), -1) << "the 21st";
    ASSERT_EQ(board.RemainQueue(), 20);
    // The index counts entries from 0: with 20 queued, 19 is the last one and 20 already gives
    // null.
    const Pondro::sUpdateEntry* last = board.PeekQueue(19);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->mPlayerIndex, 3);
    EXPECT_EQ(last->mRow.mNumCol, 1);
    EXPECT_EQ(last->mRow.mpCols[0].mData, 1234);
    // UpdateStats takes no user id, so the row carries the same text that Row::Init puts in for a
    // null id.
    EXPECT_STREQ(last->mRow.mUserID, "INVALID");
    EXPECT_EQ(board.PeekQueue(20), nullptr);
    // FlushStats has three results: 0 when the flush starts, -1 when the board is not idle and 1
    // when it is idle with an empty queue. Starting only moves the state; the entries remain until
    // something removes them.
    EXPECT_EQ(board.FlushStats(), 0);
    EXPECT_EQ(board.GetState(), Pondro::eStatsState_UpdateStats);
    EXPECT_EQ(board.GetPrevState(), Pondro::eStatsState_Idle);
    EXPECT_EQ(board.FlushStats(), -1) << "not idle";
    board.ResetStats();
    EXPECT_EQ(board.RemainQueue(), 0);
    // Idle is set by hand so that the next FlushStats gets past its state check and its result
    // speaks for the empty queue.
    board.SetLeaderboardState(Pondro::eStatsState_Idle);
    EXPECT_EQ(board.FlushStats(), 1) << "nothing queued";
    // The ring goes on from where it stands.
    board.mUpdateCurrent = 18;
    // With 20 slots and a start at 18, three calls must give slots 18, 19 and 0; without the wrap
    // the third would lie past the last slot.
    EXPECT_EQ(board.AddQueue(), &board.mUpdate[18]);
    EXPECT_EQ(board.AddQueue(), &board.mUpdate[19]);
    EXPECT_EQ(board.AddQueue(), &board.mUpdate[0]);
    // Term must also drop the three entries just added, not only change the state.
    board.Term();
    EXPECT_EQ(board.GetState(), Pondro::eStatsState_Disabled);
    EXPECT_EQ(board.RemainQueue(), 0);
    // The lookup takes a plain number; one without a name, such as 12, gets the fallback text.
    EXPECT_STREQ(Pondro::PondroLeaderboard::GetLeaderboardStateName(11), "eStatsState_Idle");
    EXPECT_STREQ(Pondro::PondroLeaderboard::GetLeaderboardStateName(12), "eStatsState_Unknown");
}

TEST(PondroLeaderboard, DelayedReadsWaitOnTheFrameworkClockAndCanBeCancelled) {
    // Time moves only when the test advances it, so the end of a delay can be checked to the
    // millisecond.
    Testing::ManualClock clock;
    Leaderboard board;
    Listener first;
    Listener second;
    board.Init();
    ASSERT_TRUE(board.RegisterListener(&first));
    ASSERT_TRUE(board.RegisterListener(&second));
    EXPECT_FALSE(board.RegisterListener(&first)) << "once";

    // The delay is given in seconds: 2.0 is 2000 ms on the clock, so the read still waits at 1999
    // and starts at 2000.
    EXPECT_EQ(board.RetrieveTopN(1, static_cast<Pondro::eLeaderboard>(3), 10, 2.0f), 0);
    EXPECT_EQ(board.GetState(), Pondro::eStatsState_RetrieveDelaying);
    // A delay of zero does not let a second read overtake or replace the one that is waiting.
    EXPECT_EQ(board.RetrieveFriends(1, Pondro::eLeaderboard_First, 0.0f), -1) << "a read is pending";
    clock.AdvanceMilliseconds(1999);
    board.Update();
    EXPECT_EQ(board.GetState(), Pondro::eStatsState_RetrieveDelaying);
    // Update calls ProcessState while the delay is still running, too, so a back end must cope
    // with being stepped in the delaying state.
    EXPECT_EQ(board.steps, 1);
    // 1999 + 1 = 2000 ms: the read starts when the delay is exactly reached, not one tick later.
    clock.AdvanceMilliseconds(1);
    board.Update();
    EXPECT_EQ(board.GetState(), Pondro::eStatsState_RetrieveTopStats);
    // The count of 10 passed to RetrieveTopN has to outlast the delay, as the read itself begins
    // only now.
    EXPECT_EQ(board.mReadCount, 10);
    board.Update();
    EXPECT_EQ(board.GetState(), Pondro::eStatsState_RetrieveTopStats) << "nothing goes further without a back end";

    board.SetLeaderboardState(Pondro::eStatsState_Idle);
    EXPECT_EQ(board.CancelTransaction(), -1) << "nothing to cancel while idle";
    // The clock stands still from here on, so the 5 seconds cannot run out and the return to idle
    // must come from the cancel.
    ASSERT_EQ(board.RetrieveFriends(2, Pondro::eLeaderboard_First, 5.0f), 0);
    EXPECT_EQ(board.CancelTransaction(), 0);
    board.Update();
    EXPECT_EQ(board.GetState(), Pondro::eStatsState_Idle);
    EXPECT_EQ(first.events, std::vector<std::string>{"cancel"});
    EXPECT_EQ(second.events, std::vector<std::string>{"cancel"});

    // Event 3 is the success. With a null row the listeners are told 0 although 7 was passed, so
    // they never get a count without rows to go with it.
    board.SendLeaderboardEvent(3, 7, nullptr);
    Pondro::Row row;
    board.SendLeaderboardEvent(3, 7, &row);
    EXPECT_EQ(second.events, (std::vector<std::string>{"cancel", "success 0", "success 7 row"}));
    // Removal fills the gap with the last entry: {first, second} becomes {second} with a count of
    // 1. A listener's index can therefore change when another one leaves.
    board.UnregisterListener(&first);
    EXPECT_EQ(board.mNumListener, 1);
    EXPECT_EQ(board.mListener[0], &second) << "the last listener took the freed place";
    board.SendLeaderboardEvent(1, 0, nullptr);
    // The three are the cancel and the two successes from before it left.
    EXPECT_EQ(first.events.size(), 3u) << "no event after leaving";
    EXPECT_EQ(second.events.back(), "flush fail");
}

TEST(PondroStubs, NothingConnectsAndNothingIsQueued) {
    Pondro::PondroOnline* online = Pondro::GetPondroOnline();
    // Both calls must give the same object, so whatever one caller does to its state is seen by
    // the next.
    EXPECT_EQ(online, Pondro::GetPondroOnline());
    EXPECT_FALSE(online->Init());
    EXPECT_FALSE(online->Connect());
    EXPECT_EQ(online->GetOnlineState(), Pondro::eOnlineState_Disable);
    Pondro::PondroLeaderboard* board = Pondro::GetPondroLeaderboard();
    EXPECT_FALSE(board->Init());
    EXPECT_EQ(board->UpdateStats(0, Pondro::eLeaderboard_First, 1, &kScore), -1) << "the stub never becomes idle";

    // The base connection: offline after Init, then connecting and cancelling.
    Pondro::PondroOnline_Stub base;
    // The qualified name runs the base class's Init on this object, bypassing virtual dispatch;
    // the Init reached through GetPondroOnline above returns false and leaves the state at
    // Disable.
    base.PondroOnline::Init();
    EXPECT_EQ(base.GetOnlineState(), Pondro::eOnlineState_Offline);
    base.Connect();
    EXPECT_EQ(base.GetOnlineState(), Pondro::eOnlineState_Connect);
    base.CancelConnect();
    EXPECT_EQ(base.GetOnlineState(), Pondro::eOnlineState_Offline);
    // Starts from Offline again, which the cancel restored, and enters a state distinct from that
    // of a plain Connect.
    base.ConnectSilent();
    EXPECT_EQ(base.GetOnlineState(), Pondro::eOnlineState_ConnectSilent);
}

TEST(PondroRow, CopiesAreOwnedAndUserIdsCut) {
    Pondro::Row row;
    // Longer than the id field on purpose: of the 200 characters 127 are kept, and the terminating
    // null follows them.
    const std::string longId(200, 'u');
    const Pondro::Col cols[] = {{static_cast<Pondro::eColumn>(1), 5}, {static_cast<Pondro::eColumn>(2), 6}};
    row.Init(2, cols, "Tag", longId.c_str());
    EXPECT_EQ(std::string(row.mUserID), std::string(127, 'u'));
    EXPECT_STREQ(row.mpGamerTag, "Tag");
    EXPECT_EQ(row.mpCols[1].mData, 6);
    // Init runs again on a filled row without a Term between, so it has to replace the old
    // contents. A null tag stays null, while a null id becomes "INVALID".
    row.Init(1, cols, nullptr, nullptr);
    EXPECT_EQ(row.mpGamerTag, nullptr);
    EXPECT_STREQ(row.mUserID, "INVALID");
    // The count and the pointer are cleared together, so a loop over mNumCol never touches the
    // released columns.
    row.Term();
    EXPECT_EQ(row.mNumCol, 0);
    EXPECT_EQ(row.mpCols, nullptr);
}

}  // namespace
