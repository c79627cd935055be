/*
 * Holds the turn order as a deque of seat numbers whose front is the player to move. Init fills it
 * with the occupied seats and shuffles them; NextPlayer then rotates it, so a seat keeps getting
 * turns for as long as it stays in the list.
 */
#include "Games/Vimbo/VimboPlayerOrder.h"

#include <algorithm>
#include <utility>

#include "Games/Vimbo/VimboIntensity.h"
#include "Games/Vimbo/VimboPlayer.h"
#include "random_number_manager/RandomNumberManager.h"

void VimboPlayerOrder::Init(const VimboPlayer* players) {
    mPlayerList.clear();
    for (s32 id = 0; id < kPlayers; ++id) {
        if (players[id].m_PlayerType != e_NO_TYPE) {
            mPlayerList.push_back(id);
        }
    }
    RandomisePlayOrder(false);
    mLastDisabledPlayer = -1;
}

void VimboPlayerOrder::RandomisePlayOrder(bool keepFront) {
    if (mPlayerList.empty()) {
        return;
    }
    const s32 front = mPlayerList.front();
    if (keepFront) {
        mPlayerList.pop_front();
    }
    for (size_t i = 1; i < mPlayerList.size(); ++i) {
        // The bound i + 1 is exclusive, so element i may also stay put: at i = 2 the partner is 0,
        // 1 or 2.
        std::swap(mPlayerList[i], mPlayerList[static_cast<size_t>(VimboRand(0, static_cast<s32>(i) + 1))]);
    }
    if (keepFront) {
        mPlayerList.push_front(front);
    }
}

s32 VimboPlayerOrder::ShuffleRand(s32 n) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    if (random == nullptr || n <= 0) {
        return 0;
    }
    float r = random->FRand();
    while (r >= 1.0f) {
        r = random->FRand();
    }
    const s32 drawn = static_cast<s32>(r * static_cast<float>(n));
    // Keeps the result below n should the float product round up to it. A draw of 0.7 with n = 4
    // gives 2.8, hence 2.
    return drawn < n ? drawn : n - 1;
}

void VimboPlayerOrder::NextPlayer() {
    if (mPlayerList.empty()) {
        return;
    }
    mPlayerList.push_back(mPlayerList.front());
    mPlayerList.pop_front();
}

bool VimboPlayerOrder::IsPlayerStillEnabled(s32 id) const {
    return std::find(mPlayerList.begin(), mPlayerList.end(), id) != mPlayerList.end();
}
