#pragma once
// A ranking of up to four seats by a score, kept sorted best first. Equal scores share the better
// place and the lowest group is always marked last (also when every score is equal). A plain value,
// copied whole.
#include "Games/GameShow/GameShowCommon.h"

class GameShowResults {
public:
    static constexpr s32 kMaxPlayers = 4;

    struct PlayerResult {
        s32 mPlayerIdx = 0;
        s32 mPlayerScore = 0;
        GameShowCommon::ePlayerPosition mPlayerPosition = GameShowCommon::ePP_First;
    };

    GameShowResults() { Clear(); }

    void Clear() { SetNumPlayers(0); }
    // The entries become seats 0 to 3 with score 0; positions are kept.
    void SetNumPlayers(s32 n);
    s32 GetNumPlayers() const { return mNumPlayers; }
    // A seat without an entry is ignored.
    void SetPlayerScore(s32 player, s32 score);
    // 0 for a seat without an entry.
    s32 GetPlayerScore(s32 player) const;
    // The entry at a rank (0 = best); rank is clamped to the four entries.
    const PlayerResult& GetResult(s32 rank) const;
    // The rank of the seat's entry, -1 when no used entry holds it.
    s32 GetPlayerResultIdx(s32 player) const;
    void SortResultsAndCalculatePositions();

    PlayerResult mPlayerResults[kMaxPlayers];
    s32 mNumPlayers = 0;
    GameShowCommon::ePlayerPosition mLastPlacePlayerPosition = GameShowCommon::ePP_First;
};
