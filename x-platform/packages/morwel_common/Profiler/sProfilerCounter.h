#pragma once
// Cost accumulator for a repeated piece of work. Stamps and values are in the
// caller's unit (the module manager passes the time base times 12, cut to 32 bits).
// Intervals are unsigned 32-bit differences, so one wrap of the stamp between
// Start and Stop still measures correctly; the total is 64-bit.
#include "platform/types.h"

struct sProfilerCounter {
    u32 mBudget;     // allowance callers compare against; never touched here
    u32 mHighTide;   // largest interval or value since Init
    u32 mHits;       // Stop and Update calls since Init
    u32 mStamp;      // stamp of the last Start
    u32 mPauseStamp; // never touched here
    u64 mTotal;      // sum of intervals and values since Init
    u32 mValue;      // last interval or value

    void Init() {
        mHighTide = 0;
        mHits = 0;
        mStamp = 0;
        mTotal = 0;
        mValue = 0;
    }

    void Start(u32 stamp) { mStamp = stamp; }

    void Stop(u32 stamp) {
        const u32 d = stamp - mStamp;
        Record(d);
    }

    void Update(u32 value) {
        mStamp = 0;
        Record(value);
    }

private:
    void Record(u32 v) {
        mTotal += v;
        mValue = v;
        ++mHits;
        if (v > mHighTide) {
            mHighTide = v;
        }
    }
};
