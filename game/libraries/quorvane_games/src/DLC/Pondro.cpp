/*
 * Models an online connection and a leaderboard service as small state machines that a back end
 * drives through ProcessState. Requests for statistics do no transfer themselves: they check that
 * the service is idle, then queue a row or store their arguments and change the state. Update runs
 * the back end's step and handles delayed reads, and results go to the registered listeners as
 * numbered events. The accessors hand out stubs whose Init enters neither the offline nor the idle
 * state, so connects and requests change nothing until something else sets that state.
 */
#include "DLC/Pondro.h"

#include <cstring>

#include "framework/toolkits/time/Clocks.h"

namespace Pondro {

namespace {

constexpr u32 kFirstColumnFlags = 0x01000000;

// Slots past columnCount stay zero, and 0 is also a real column number, so readers must stop at
// columnCount. Definition(3, 2, 4, 5) fills columns 4 and 5; with a count of 1, second is ignored.
constexpr LeaderboardDefinition Definition(s32 leaderboard, s32 columnCount, s32 first, s32 second) {
    LeaderboardDefinition definition{leaderboard, columnCount, {}};
    definition.columns[0] = {first, kFirstColumnFlags};
    if (columnCount == 2) {
        definition.columns[1] = {second, 0};
    }
    return definition;
}

const LeaderboardDefinition* FindLeaderboard(s32 leaderboard) {
    for (const LeaderboardDefinition& definition : gLeaderboards) {
        if (definition.leaderboard == leaderboard) {
            return &definition;
        }
    }
    return nullptr;
}

}  // namespace

// The earlier editions' leaderboards: one score column each, a second for the games that also kept a time.
const LeaderboardDefinition gLeaderboards[eLeaderboard_Count] = {
    Definition(0, 1, 0, 0),   Definition(1, 2, 1, 2),   Definition(2, 1, 3, 0),  Definition(3, 2, 4, 5),
    Definition(4, 1, 6, 0),   Definition(5, 1, 7, 0),   Definition(6, 2, 8, 9),  Definition(7, 1, 10, 0),
    Definition(8, 1, 11, 0),  Definition(9, 2, 12, 13), Definition(10, 1, 0, 0), Definition(11, 1, 1, 0),
};

bool PondroOnline::Init() {
    SetOnlineState(eOnlineState_Offline);
    return false;
}

bool PondroOnline::Connect() {
    if (mOnlineState == eOnlineState_Offline) {
        SetOnlineState(eOnlineState_Connect);
    }
    return false;
}

bool PondroOnline::ConnectSilent() {
    if (mOnlineState == eOnlineState_Offline) {
        SetOnlineState(eOnlineState_ConnectSilent);
    }
    return false;
}

bool PondroOnline::CancelConnect() {
    if (mOnlineState == eOnlineState_Connect) {
        SetOnlineState(eOnlineState_Offline);
    }
    return false;
}

// Disable, not Offline, keeps the inherited Connect and ConnectSilent from changing the state, as
// both start from Offline only.
bool PondroOnline_Stub::Init() {
    SetOnlineState(eOnlineState_Disable);
    return false;
}

// Term runs first because queue slots are reused and may still own arrays. The pointers passed in
// must therefore not point into this row.
void Row::Init(s32 count, const Col* cols, const char* gamerTag, const char* userId) {
    Term();
    if (gamerTag != nullptr) {
        const std::size_t length = std::strlen(gamerTag);
        mpGamerTag = new char[length + 1];
        std::memcpy(mpGamerTag, gamerTag, length + 1);
    }
    std::memset(mUserID, 0, sizeof mUserID);
    // The buffer is zeroed and its last byte held back, so the id stays terminated: a
    // 200-character id keeps its first 127.
    std::strncpy(mUserID, userId != nullptr ? userId : "INVALID", kUserIdLength - 1);
    if (count > 0 && cols != nullptr) {
        mpCols = new Col[static_cast<std::size_t>(count)];
        for (s32 i = 0; i < count; ++i) {
            mpCols[i] = cols[i];
        }
        mNumCol = count;
    }
    mRank = 0;
}

void Row::Term() {
    mNumCol = 0;
    mRank = 0;
    delete[] mpCols;
    mpCols = nullptr;
    delete[] mpGamerTag;
    mpGamerTag = nullptr;
}

bool PondroLeaderboard::Init() {
    SetLeaderboardState(eStatsState_Idle);
    return false;
}

bool PondroLeaderboard::Term() {
    ClearQueue();
    SetLeaderboardState(eStatsState_Disabled);
    return false;
}

// Setting the current state again changes nothing, so the previous state is the last different
// one. Update relies on this: cancelling a delayed read twice still leaves
// eStatsState_RetrieveDelaying as the previous state.
void PondroLeaderboard::SetLeaderboardState(eStatsState state) {
    if (state != mLeaderboardState) {
        mLeaderboardPrevState = mLeaderboardState;
        mLeaderboardState = state;
    }
}

const char* PondroLeaderboard::GetLeaderboardStateName(s32 state) {
    // Indexed by eStatsState, so the order must follow the enum: 11 gives eStatsState_Idle, while
    // 12 and -1 give the unknown name.
    static constexpr const char* kNames[] = {
        "eStatsState_Disabled",          "eStatsState_UpdateStats",         "eStatsState_UpdatingStats",
        "eStatsState_RetrieveDelaying",  "eStatsState_RetrieveFriendStats", "eStatsState_RetrievingFriendStats",
        "eStatsState_RetrieveUserStats", "eStatsState_RetrievingUserStats", "eStatsState_RetrieveTopStats",
        "eStatsState_RetrievingTopStats", "eStatsState_Cancel",             "eStatsState_Idle",
    };
    return state >= 0 && state < static_cast<s32>(sizeof kNames / sizeof kNames[0]) ? kNames[state] : "eStatsState_Unknown";
}

s32 PondroLeaderboard::UpdateStats(s32 playerIndex, eLeaderboard leaderboard, s32 count, const Col* cols) {
    const LeaderboardDefinition* definition = FindLeaderboard(leaderboard);
    if (definition == nullptr || count < 0 || count > definition->columnCount || (count > 0 && cols == nullptr)) {
        return -1;
    }
    // Each column must belong to the leaderboard: leaderboard 3 has columns 4 and 5, so a column 6
    // refuses the whole row.
    for (s32 i = 0; i < count; ++i) {
        bool known = false;
        for (s32 c = 0; c < definition->columnCount; ++c) {
            known = known || definition->columns[c].column == cols[i].mColumnID;
        }
        if (!known) {
            return -1;
        }
    }
    if (mLeaderboardState != eStatsState_Idle) {
        return -1;
    }
    // Taken after the other checks, because AddQueue counts the slot at once.
    sUpdateEntry* entry = AddQueue();
    if (entry == nullptr) {
        return -1;
    }
    entry->mPlayerIndex = playerIndex;
    entry->mLeaderboard = leaderboard;
    entry->mPlayerID = 0;
    entry->mRow.Init(count, cols, nullptr, nullptr);
    return 0;
}

s32 PondroLeaderboard::FlushStats() {
    if (mLeaderboardState != eStatsState_Idle) {
        return -1;
    }
    if (mUpdateCount > 0) {
        SetLeaderboardState(eStatsState_UpdateStats);
        return 0;
    }
    ClearQueue();
    return 1;
}

// The read's own state is parked in mReadState and entered by Update once the delay has passed.
// The service leaves idle here, so a second request gets -1 and cannot overwrite the stored
// arguments.
s32 PondroLeaderboard::Retrieve(eStatsState read, s32 playerIndex, eLeaderboard leaderboard, s32 count, f32 delaySeconds) {
    if (mLeaderboardState != eStatsState_Idle) {
        return -1;
    }
    mReadState = read;
    mReadDelay = delaySeconds;
    mReadDelayStart = Morwel::Clocks::Time::GetTime();
    mReadLeaderboard = leaderboard;
    mReadCount = count;
    mReadPlayerIndex = playerIndex;
    SetLeaderboardState(eStatsState_RetrieveDelaying);
    return 0;
}

s32 PondroLeaderboard::RetrieveFriends(s32 playerIndex, eLeaderboard leaderboard, f32 delaySeconds) {
    return Retrieve(eStatsState_RetrieveFriendStats, playerIndex, leaderboard, 0, delaySeconds);
}

s32 PondroLeaderboard::RetrieveTopN(s32 playerIndex, eLeaderboard leaderboard, s32 count, f32 delaySeconds) {
    return Retrieve(eStatsState_RetrieveTopStats, playerIndex, leaderboard, count, delaySeconds);
}

s32 PondroLeaderboard::CancelTransaction() {
    if (mLeaderboardState == eStatsState_Idle || mLeaderboardState == eStatsState_Disabled) {
        return -1;
    }
    SetLeaderboardState(eStatsState_Cancel);
    return 0;
}

// ProcessState may change the state, so the tests after it read the member afresh. A cancel of
// anything but the delay is left to ProcessState.
void PondroLeaderboard::Update() {
    ProcessState(mLeaderboardState);
    if (mLeaderboardState == eStatsState_Cancel && mLeaderboardPrevState == eStatsState_RetrieveDelaying) {
        // Idle is set before the event goes out, so a listener can start a new request from its
        // callback.
        SetLeaderboardState(eStatsState_Idle);
        SendLeaderboardEvent(5, 0, nullptr);
    } else if (mLeaderboardState == eStatsState_RetrieveDelaying) {
        const f32 waited = static_cast<f32>(Morwel::Clocks::Time::GetTime() - mReadDelayStart);
        // The factor 1000 turns seconds into clock units: a delay of 1.5 ends once 1500 have
        // passed, and a delay of 0 at the next Update.
        if (waited >= mReadDelay * 1000.0f) {
            SetLeaderboardState(mReadState);
        }
    }
}

void PondroLeaderboard::SendLeaderboardEvent(s32 event, s32 a, Row* b) {
    for (s32 i = 0; i < mNumListener; ++i) {
        PondroLeaderboardListener* listener = mListener[i];
        switch (event) {
            case 0:
                listener->OnStatsFlushSuccess();
                break;
            case 1:
                listener->OnStatsFlushFail();
                break;
            case 2:
                listener->OnStatsFlushCancel();
                break;
            case 3:
                listener->OnStatsRetrieveSuccess(b != nullptr ? a : 0, b);
                break;
            case 4:
                listener->OnStatsRetrieveFail();
                break;
            case 5:
                listener->OnStatsRetrieveCancel();
                break;
            default:
                break;
        }
    }
}

// The listener is not owned and must be unregistered before it is destroyed. A duplicate is
// refused, as it would get each event twice.
bool PondroLeaderboard::RegisterListener(PondroLeaderboardListener* listener) {
    if (listener == nullptr || IsRegistered(listener) || mNumListener >= kMaxListeners) {
        return false;
    }
    mListener[mNumListener++] = listener;
    return true;
}

void PondroLeaderboard::UnregisterListener(PondroLeaderboardListener* listener) {
    for (s32 i = 0; i < mNumListener; ++i) {
        if (mListener[i] == listener) {
            mListener[i] = mListener[mNumListener - 1];
            mListener[--mNumListener] = nullptr;
            return;
        }
    }
}

bool PondroLeaderboard::IsRegistered(const PondroLeaderboardListener* listener) const {
    for (s32 i = 0; i < mNumListener; ++i) {
        if (mListener[i] == listener) {
            return true;
        }
    }
    return false;
}

sUpdateEntry* PondroLeaderboard::AddQueue() {
    if (mUpdateCount >= kQueueSize) {
        return nullptr;
    }
    // First free slot of the ring: a start of 18 with 3 queued gives 21 % 20 = 1. The slot may
    // still hold an old row, which Row::Init frees.
    sUpdateEntry* entry = &mUpdate[(mUpdateCurrent + mUpdateCount) % kQueueSize];
    ++mUpdateCount;
    return entry;
}

sUpdateEntry* PondroLeaderboard::PeekQueue(s32 i) {
    return i >= 0 && i < mUpdateCount ? &mUpdate[(mUpdateCurrent + i) % kQueueSize] : nullptr;
}

void PondroLeaderboard::ClearQueue() {
    // Visits all 20 slots, not only the queued ones, so a row left behind in a slot gives its
    // arrays back too.
    for (sUpdateEntry& entry : mUpdate) {
        entry.mRow.Term();
    }
    mUpdateCount = 0;
    mUpdateCurrent = 0;
}

PondroOnline* GetPondroOnline() {
    // Built at the first call and kept until the program ends; callers must not delete it.
    static PondroOnline_Stub online;
    return &online;
}

PondroLeaderboard* GetPondroLeaderboard() {
    static PondroLeaderboard_Stub leaderboard;
    return &leaderboard;
}

}  // namespace Pondro
