#pragma once
// An audio root for tests that attach their own handlers without starting the game's audio module: made
// without an allocator, it makes nothing itself; the root before it comes back when it goes.
#include "AudioMain.h"

namespace Testing {

class ScopedAudioRoot {
public:
    // `keepRunning`: a root already there (a booted program's) stays, and this one is not used.
    explicit ScopedAudioRoot(bool keepRunning = false) : mpPrevious(gAudioMain), mUsed(!keepRunning || gAudioMain == nullptr) {
        if (mUsed) gAudioMain = &mRoot;
    }
    ~ScopedAudioRoot() {
        if (mUsed) gAudioMain = mpPrevious;
    }
    ScopedAudioRoot(const ScopedAudioRoot&) = delete;
    ScopedAudioRoot& operator=(const ScopedAudioRoot&) = delete;

    Morwel::Framework::AudioMain& Root() { return mRoot; }

private:
    Morwel::Framework::AudioMain mRoot{nullptr};
    Morwel::Framework::AudioMain* mpPrevious = nullptr;
    bool mUsed = true;
};

}  // namespace Testing
