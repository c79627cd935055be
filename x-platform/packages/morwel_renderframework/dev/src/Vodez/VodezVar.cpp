// A variable's buffers: two value slots with their times and the blend for the last render time read.
// An interpolated variable holds all three in one block (slot 0, slot 1, blend), 32-byte aligned when
// asked; one without interpolation holds a single value, in place when it is 4 bytes or less.
#include <cstring>

#include "Vodez/Vodez.h"
#include "platform/cache.h"

namespace {

constexpr u32 kSmallSize = 4;

}  // namespace

bool cVodezVar::InCutWindow(const cTime& time) const {
    return !(time < VODEZ::mCutTime) && !(time > VODEZ::mCutTimeEnd);
}

bool cVodezVar::BuffersAlloc() {
    const bool interpolated = IsInterpolated();
    if (mpInterData != nullptr) {
        if (interpolated == (mpData[0] != nullptr)) {
            return true;
        }
        // A writer switched interpolation since the buffers were made: their layout no longer fits.
        BuffersDeAlloc();
    }
    if (mpType == nullptr) {
        return false;
    }
    if (mSize == 0) {
        mSize = mpType->mSize;
        if (mSize == 0) {
            return false;
        }
    }
    if (interpolated) {
        const u64 total = static_cast<u64>(mSize) * 3;
        if (total > 0xFFFFFFFFu) {
            return false;
        }
        const bool aligned = (mFlags & kFlagCacheAlign) != 0;
        void* block = VodezAlloc(static_cast<u32>(total), "Vodez::VodezVar::Buffers::", __LINE__, aligned ? 32 : 0);
        if (block == nullptr) {
            return false;
        }
        if (aligned) {
            DCFlushRange(block, static_cast<u32>(total));
        }
        std::memset(block, 0, static_cast<std::size_t>(total));
        auto* bytes = static_cast<unsigned char*>(block);
        mpData[0] = bytes;
        mpData[1] = bytes + mSize;
        mpInterData = bytes + 2 * static_cast<std::size_t>(mSize);
    } else {
        if (mSize <= kSmallSize) {
            mpInterData = &mInterDataSmall;
        } else {
            mpInterData = VodezAlloc(mSize, "Vodez::VodezVar::BufferAllocInterData::", __LINE__);
        }
        if (mpInterData != nullptr) {
            std::memset(mpInterData, 0, mSize);
        }
    }
    mFlags &= ~kFlagHasValue;
    mInterCached = 0;
    return mpInterData != nullptr;
}

// Frees what exists, whatever the flags say now.
void cVodezVar::BuffersDeAlloc() {
    if (mpData[0] != nullptr) {
        VodezFree(mpData[0]);
    } else if (mpInterData != nullptr && mpInterData != &mInterDataSmall) {
        VodezFree(mpInterData);
    }
    mpData[0] = nullptr;
    mpData[1] = nullptr;
    mpInterData = nullptr;
    mFlags &= ~kFlagHasValue;
    mInterCached = 0;
}

void cVodezVar::Update(const void* value, const cTime& time) {
    if (value == nullptr || !BuffersAlloc()) {
        return;
    }
    const bool hadValue = (mFlags & kFlagHasValue) != 0;
    const cTime latest = mTimes[mIndex ^ 1];
    if (InCutWindow(latest)) {
        if (hadValue && !(time > VODEZ::mCutTimeEnd)) {
            return;
        }
        if (IsInterpolated()) {
            std::memcpy(mpData[0], value, mSize);
            std::memcpy(mpData[1], value, mSize);
            mTimes[0] = time;
            mTimes[1] = time;
        } else {
            std::memcpy(mpInterData, value, mSize);
        }
    } else if (IsInterpolated()) {
        std::memcpy(mpData[mIndex], value, mSize);
        mTimes[mIndex] = time;
        mIndex ^= 1;
        if (!hadValue) {
            std::memcpy(mpData[mIndex], value, mSize);
        }
    } else {
        std::memcpy(mpInterData, value, mSize);
    }
    mFlags |= kFlagHasValue;
}

void cVodezVar::UpdateGetPtrs(void*& target, void*& copy, const cTime& time) {
    if (!BuffersAlloc()) {
        target = nullptr;
        copy = nullptr;
        return;
    }
    const bool hadValue = (mFlags & kFlagHasValue) != 0;
    const cTime latest = mTimes[mIndex ^ 1];
    if (InCutWindow(latest)) {
        if (hadValue && !(time > VODEZ::mCutTimeEnd)) {
            mFlags |= kFlagHasValue;
            return;
        }
        if (IsInterpolated()) {
            target = mpData[mIndex ^ 1];
            copy = mpData[mIndex];
            mTimes[0] = time;
            mTimes[1] = time;
        } else {
            target = mpInterData;
            copy = nullptr;
        }
    } else if (IsInterpolated()) {
        target = mpData[mIndex];
        mTimes[mIndex] = time;
        mIndex ^= 1;
        copy = hadValue ? nullptr : mpData[mIndex];
    } else {
        target = mpInterData;
        copy = nullptr;
    }
    mFlags |= kFlagHasValue;
}

void cVodezVar::GetPreviousPtrs(void*& previous, void*& other, const cTime& time) {
    if (!BuffersAlloc()) {
        previous = nullptr;
        other = nullptr;
        return;
    }
    const bool hasValue = (mFlags & kFlagHasValue) != 0;
    if (InCutWindow(mTimes[mIndex ^ 1])) {
        if (hasValue && !(time > VODEZ::mCutTimeEnd)) {
            return;
        }
        if (IsInterpolated()) {
            previous = mpData[mIndex ^ 1];
            other = mpData[mIndex];
        } else {
            previous = mpInterData;
            other = nullptr;
        }
    } else if (IsInterpolated()) {
        previous = mpData[mIndex ^ 1];
        other = hasValue ? nullptr : mpData[mIndex];
    } else {
        previous = mpInterData;
        other = nullptr;
    }
}

// Without a usable interpolator the newest value is handed out: slot 0 alternates between the older
// and the newer value from one update to the next.
void* cVodezVar::GetpData(const cTime& renderTime) {
    if (mpData[0] == nullptr) {
        return mpInterData;
    }
    if (mInterCached != 0 && renderTime == mInterTime) {
        return mpInterData;
    }
    const cTime t0 = mTimes[mIndex];
    const cTime t1 = mTimes[mIndex ^ 1];
    float factor = 0.0f;
    if (!(t1 == t0) && !(renderTime == t0)) {
        // Differences wrap as 32-bit values (cTime subtracts as unsigned).
        factor = static_cast<float>((renderTime - t0).mTicks) / static_cast<float>((t1 - t0).mTicks);
        if (factor > 1.0f) {
            factor = 1.0f;
        }
        if (factor < 0.0f) {
            factor = 0.0f;
        }
    }
    // A value smaller than its interpolator takes is not handed to it, which would read past it.
    if (mpType == nullptr || mpType->mpInterpolator == nullptr || mSize < mpType->mpInterpolator->SmallestValue(mpType->mSize)) {
        return mpData[mIndex ^ 1];
    }
    if (InCutWindow(t1)) {
        factor = 0.0f;
    }
    mpType->mpInterpolator->Lerp(mpType, mpData[mIndex], mpData[mIndex ^ 1], factor, mpInterData, mSize);
    mInterTime = renderTime;
    mInterCached = 1;
    return mpInterData;
}

void cVodezVar::SetInterpolateFlag(u32 on) {
    mFlags = on != 0 ? (mFlags | kFlagInterpolate) : (mFlags & ~kFlagInterpolate);
}

void cVodezVar::SetCacheAlignFlag(u32 on) {
    mFlags = on != 0 ? (mFlags | kFlagCacheAlign) : (mFlags & ~kFlagCacheAlign);
}

void cVodezVar::FlushInterpolationTime() {
    mInterTime = cTime(0);
    mInterCached = 0;
}
