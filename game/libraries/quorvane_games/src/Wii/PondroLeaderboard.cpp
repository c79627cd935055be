/*
 * Keeps a fixed table of listener pointers it does not own, where a null entry is a free place for
 * the next registration.
 */
#include "Wii/PondroLeaderboard.h"

namespace Pondro {

namespace {

PondroLeaderboard sLeaderboard;

}  // namespace

PondroLeaderboard* GetPondroLeaderboard() { return &sLeaderboard; }

bool PondroLeaderboard::RegisterListener(PondroLeaderboardListener* listener) {
    // Refusing duplicates keeps a listener in one place at most.
    if (listener == nullptr || IsRegistered(listener)) {
        return false;
    }
    for (PondroLeaderboardListener*& place : mListeners) {
        if (place == nullptr) {
            place = listener;
            return true;
        }
    }
    return false;
}

void PondroLeaderboard::UnregisterListener(PondroLeaderboardListener* listener) {
    for (PondroLeaderboardListener*& place : mListeners) {
        if (place == listener) {
            place = nullptr;
        }
    }
}

bool PondroLeaderboard::IsRegistered(const PondroLeaderboardListener* listener) const {
    for (const PondroLeaderboardListener* place : mListeners) {
        // Without the null test a null listener would match a free place.
        if (place != nullptr && place == listener) {
            return true;
        }
    }
    return false;
}

}  // namespace Pondro
