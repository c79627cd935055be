/*
 * Keeps the show's ranking as an array sorted by score, best first, so an entry's index is its
 * rank and the seat has to be looked up by search. Storing a score sorts the array again and gives
 * out the places anew. Entries past the player count take no part in lookup or sorting.
 */
#include "Games/GameShow/GameShowResults.h"

#include <utility>

using namespace GameShowCommon;

void GameShowResults::SetNumPlayers(s32 n) {
    mNumPlayers = n < 0 ? 0 : (n > kMaxPlayers ? kMaxPlayers : n);
    for (s32 i = 0; i < kMaxPlayers; ++i) {
        mPlayerResults[i].mPlayerIdx = i;
        mPlayerResults[i].mPlayerScore = 0;
    }
}

void GameShowResults::SetPlayerScore(s32 player, s32 score) {
    const s32 rank = GetPlayerResultIdx(player);
    if (rank < 0) {
        return;
    }
    mPlayerResults[rank].mPlayerScore = score;
    // Sorting may move the entry, so the rank found above no longer holds after this call.
    SortResultsAndCalculatePositions();
}

s32 GameShowResults::GetPlayerScore(s32 player) const {
    const s32 rank = GetPlayerResultIdx(player);
    return rank < 0 ? 0 : mPlayerResults[rank].mPlayerScore;
}

const GameShowResults::PlayerResult& GameShowResults::GetResult(s32 rank) const {
    return mPlayerResults[rank < 0 ? 0 : (rank >= kMaxPlayers ? kMaxPlayers - 1 : rank)];
}

s32 GameShowResults::GetPlayerResultIdx(s32 player) const {
    for (s32 rank = 0; rank < mNumPlayers; ++rank) {
        if (mPlayerResults[rank].mPlayerIdx == player) {
            return rank;
        }
    }
    return -1;
}

// Places skip after a tie: scores 30, 20, 20, 10 give place indices 0, 1, 1, 3.
void GameShowResults::SortResultsAndCalculatePositions() {
    // An exchange sort, not a stable one: the order of equal scores follows from this exact procedure.
    for (s32 i = 0; i < mNumPlayers; ++i) {
        for (s32 j = i + 1; j < mNumPlayers; ++j) {
            if (mPlayerResults[i].mPlayerScore < mPlayerResults[j].mPlayerScore) {
                std::swap(mPlayerResults[i], mPlayerResults[j]);
            }
        }
    }
    if (mNumPlayers <= 0) {
        return;
    }
    mLastPlacePlayerPosition = ePP_First;
    s32 running = mPlayerResults[0].mPlayerScore;
    for (s32 j = 0; j < mNumPlayers; ++j) {
        PlayerResult& entry = mPlayerResults[j];
        if (entry.mPlayerScore == running) {
            entry.mPlayerPosition = mLastPlacePlayerPosition;
        } else {
            entry.mPlayerPosition = static_cast<ePlayerPosition>(j);
            mLastPlacePlayerPosition = static_cast<ePlayerPosition>(j);
            running = entry.mPlayerScore;
        }
    }
    // Runs as a second pass because the lowest group is known only at the end.
    // mLastPlacePlayerPosition keeps that group's real place, 3 in the example above, for readers
    // that need it once the entries say ePP_Last.
    for (s32 j = 0; j < mNumPlayers; ++j) {
        if (mPlayerResults[j].mPlayerPosition == mLastPlacePlayerPosition) {
            mPlayerResults[j].mPlayerPosition = ePP_Last;
        }
    }
}
