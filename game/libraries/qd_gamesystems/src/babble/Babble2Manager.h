#pragma once
// The dialogue manager, as far as animation events ask it: a request to play a dialogue element by its
// audio hash for a speaker. The dialogue runtime (data sets, queue, sequences) is not built yet, so a
// request is counted and remembered, and nothing is heard. Main thread only.
#include "platform/types.h"

class Hybrid;
class Babble2Callback;
class Babble2Sequence;

// Who speaks a requested line, and to whom (null: nobody in particular).
struct Babble2InputData {
    Hybrid* mpSpeaker = nullptr;
    Hybrid* mpListener = nullptr;
};

class Babble2Manager {
public:
    // False for hash 0; otherwise the request is taken.
    bool Play(u32 hash, const Babble2InputData* input, Babble2Callback* callback, Babble2Sequence* sequence) {
        (void)callback;
        (void)sequence;
        if (hash == 0) {
            return false;
        }
        ++mPlayRequests;
        mLastHash = hash;
        mpLastSpeaker = input != nullptr ? input->mpSpeaker : nullptr;
        return true;
    }

    u32 mPlayRequests = 0;
    u32 mLastHash = 0;
    Hybrid* mpLastSpeaker = nullptr;
};
