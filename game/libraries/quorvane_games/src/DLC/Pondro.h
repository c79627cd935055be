#pragma once
// The online service layer's interfaces: a connection with listeners, and a leaderboard service with an
// update queue of 20 entries, delayed reads on the framework clock and listener events. On this console
// both are reached through accessors that give objects whose back-end step does nothing: no connection
// is ever made and queued statistics never leave the console. The front end only listens. Main thread
// only.
#include "platform/types.h"

namespace Pondro {

enum eOnlineState : s32 {
    eOnlineState_Disable = 0,
    eOnlineState_Offline = 1,
    eOnlineState_Connect = 2,
    eOnlineState_ConnectSilent = 3,
    eOnlineState_Online = 4,
    eOnlineState_Disconnect = 5,
};

enum eStatsState : s32 {
    eStatsState_Disabled = 0,
    eStatsState_UpdateStats = 1,
    eStatsState_UpdatingStats = 2,
    eStatsState_RetrieveDelaying = 3,
    eStatsState_RetrieveFriendStats = 4,
    eStatsState_RetrievingFriendStats = 5,
    eStatsState_RetrieveUserStats = 6,
    eStatsState_RetrievingUserStats = 7,
    eStatsState_RetrieveTopStats = 8,
    eStatsState_RetrievingTopStats = 9,
    eStatsState_Cancel = 10,
    eStatsState_Idle = 11,
};

// The leaderboards and score columns of the earlier editions' games: by number only.
enum eLeaderboard : s32 { eLeaderboard_First = 0, eLeaderboard_Count = 12 };
enum eColumn : s32 { eColumn_First = 0, eColumn_Count = 14 };

class PondroOnlineListener {
public:
    virtual ~PondroOnlineListener() = default;
    virtual void OnConnected() {}
    virtual void OnConnectFail() {}
    virtual void OnConnectionLost() {}
};

class PondroOnlineListener_News : public PondroOnlineListener {
public:
    void OnConnected() override {}
};

class PondroOnline {
public:
    static constexpr s32 kMaxListeners = 5;

    PondroOnline() { SetOnlineState(eOnlineState_Disable); }
    virtual ~PondroOnline() = default;
    // Every operation answers false.
    virtual bool Init();
    virtual bool Connect();
    virtual bool ConnectSilent();
    virtual bool CancelConnect();
    virtual bool Term() { return false; }
    virtual bool ProcessState(eOnlineState state) = 0;

    void SetOnlineState(eOnlineState state) { mOnlineState = state; }
    eOnlineState GetOnlineState() const { return mOnlineState; }

    s32 mNumListener = 0;
    PondroOnlineListener* mListener[kMaxListeners] = {};
    eOnlineState mOnlineState = eOnlineState_Disable;
};

class PondroOnline_Stub : public PondroOnline {
public:
    bool Init() override;
    bool ProcessState(eOnlineState) override { return false; }
};

struct Col {
    eColumn mColumnID = eColumn_First;
    s32 mData = 0;
};

class Row {
public:
    static constexpr u32 kUserIdLength = 128;

    Row() = default;
    virtual ~Row() { Term(); }
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;

    // Copies the columns and, when given, the gamer tag and the user id (cut to 127 characters; "INVALID"
    // without one); rank 0.
    void Init(s32 count, const Col* cols, const char* gamerTag, const char* userId);
    void Term();

    char mUserID[kUserIdLength] = {};
    char* mpGamerTag = nullptr;
    s32 mRank = 0;
    s32 mNumCol = 0;
    Col* mpCols = nullptr;
};

struct sUpdateEntry {
    s32 mPlayerIndex = 0;
    u64 mPlayerID = 0;
    eLeaderboard mLeaderboard = eLeaderboard_First;
    Row mRow;
};

class PondroLeaderboardListener {
public:
    virtual ~PondroLeaderboardListener() = default;
    virtual void OnStatsFlushSuccess() {}
    virtual void OnStatsFlushFail() {}
    virtual void OnStatsFlushCancel() {}
    virtual void OnStatsRetrieveSuccess(s32, Row*) {}
    virtual void OnStatsRetrieveFail() {}
    virtual void OnStatsRetrieveCancel() {}
};

// One leaderboard's definition: its number, its column count (1 or 2) and ten column slots.
struct LeaderboardDefinition {
    struct ColumnSlot {
        s32 column;
        u32 flags;
    };
    s32 leaderboard;
    s32 columnCount;
    ColumnSlot columns[10];
};

extern const LeaderboardDefinition gLeaderboards[eLeaderboard_Count];

class PondroLeaderboard {
public:
    static constexpr s32 kMaxListeners = 5;
    static constexpr s32 kQueueSize = 20;

    PondroLeaderboard() = default;
    virtual ~PondroLeaderboard() { ClearQueue(); }
    PondroLeaderboard(const PondroLeaderboard&) = delete;
    PondroLeaderboard& operator=(const PondroLeaderboard&) = delete;

    virtual bool Init();
    virtual bool Term();
    virtual void ResetAll() {}
    virtual void ResetLeaderboard(s32) {}
    virtual void ProcessState(eStatsState state) = 0;

    // The answers are 0 (accepted) and -1 (refused) unless said otherwise.
    s32 UpdateStats(s32 playerIndex, eLeaderboard leaderboard, s32 count, const Col* cols);
    // 1 when nothing was queued.
    s32 FlushStats();
    s32 RetrieveFriends(s32 playerIndex, eLeaderboard leaderboard, f32 delaySeconds);
    s32 RetrieveTopN(s32 playerIndex, eLeaderboard leaderboard, s32 count, f32 delaySeconds);
    s32 CancelTransaction();
    void ResetStats() { ClearQueue(); }
    // The back end's step, then the delayed read's: a cancelled delay returns to idle with one cancel
    // event; a delay that has passed on the framework clock enters its read.
    void Update();

    void SetLeaderboardState(eStatsState state);
    eStatsState GetState() const { return mLeaderboardState; }
    eStatsState GetPrevState() const { return mLeaderboardPrevState; }
    static const char* GetLeaderboardStateName(s32 state);
    // Events 0 to 5: flush success, fail, cancel; retrieve success (b, if given, is the row and a its
    // count), fail, cancel.
    void SendLeaderboardEvent(s32 event, s32 a, Row* b);

    // False when the listener is registered already or five are.
    bool RegisterListener(PondroLeaderboardListener* listener);
    // The last listener takes its place.
    void UnregisterListener(PondroLeaderboardListener* listener);
    bool IsRegistered(const PondroLeaderboardListener* listener) const;

    sUpdateEntry* AddQueue();
    sUpdateEntry* PeekQueue(s32 i);
    s32 RemainQueue() const { return mUpdateCount; }
    void ClearQueue();

    s32 mNumListener = 0;
    PondroLeaderboardListener* mListener[kMaxListeners] = {};
    eStatsState mLeaderboardPrevState = eStatsState_Disabled;
    eStatsState mLeaderboardState = eStatsState_Disabled;
    sUpdateEntry mUpdate[kQueueSize];
    s32 mUpdateCount = 0;
    s32 mUpdateCurrent = 0;
    eStatsState mReadState = eStatsState_Idle;
    f32 mReadDelay = 0.0f;
    u32 mReadDelayStart = 0;
    eLeaderboard mReadLeaderboard = eLeaderboard_First;
    s32 mReadCount = 0;
    s32 mReadPlayerIndex = 0;

private:
    s32 Retrieve(eStatsState read, s32 playerIndex, eLeaderboard leaderboard, s32 count, f32 delaySeconds);
};

class PondroLeaderboard_Stub : public PondroLeaderboard {
public:
    bool Init() override { return false; }
    bool Term() override { return false; }
    void ProcessState(eStatsState) override {}
};

PondroOnline* GetPondroOnline();
PondroLeaderboard* GetPondroLeaderboard();

}  // namespace Pondro
