#pragma once
// The online leaderboard service. This platform has no online service: listeners can register and
// unregister, and no upload or download ever reports back on its own. Main thread only.
#include "platform/types.h"

namespace Pondro {

struct Row;

class PondroLeaderboardListener {
public:
    virtual ~PondroLeaderboardListener() = default;
    virtual void OnStatsRetrieveSuccess(s32, Row*) {}
    virtual void OnStatsRetrieveFail() {}
    virtual void OnStatsRetrieveCancel() {}
};

class PondroLeaderboard {
public:
    static constexpr u32 kMaxListeners = 8;

    // False when the listener is registered already or every place is taken.
    bool RegisterListener(PondroLeaderboardListener* listener);
    // Nothing for a listener that is not registered.
    void UnregisterListener(PondroLeaderboardListener* listener);
    bool IsRegistered(const PondroLeaderboardListener* listener) const;

    PondroLeaderboardListener* mListeners[kMaxListeners] = {};
};

PondroLeaderboard* GetPondroLeaderboard();

}  // namespace Pondro
