/*
 * Keeps shared copies of allocation option lists. AddTVP first looks for the kept pairs of a list
 * among those already stored, and only when that fails copies them to consecutive entries behind
 * the used part. The count moves forward last, so a list that does not fit leaves the used part as
 * it was. Counters record how the calls ended.
 */
#include "Kettra/Common/TVPContainer.h"

namespace Kettra::Common {

constinit Zeph::TagValuePair s_TVP_mem[kTVPStoreSize] = {};
constinit Zeph::TagValuePair* s_TVP = s_TVP_mem;
constinit u32 s_TVP_count = 0;
constinit u32 s_TVP_calls = 0;
constinit u32 s_TVP_found = 0;
constinit u32 s_TVP_created = 0;
constinit u32 s_TVP_errors = 0;
constinit u32 s_TVP_null = 0;

constinit const Zeph::TagValuePair TVPContainer::s_nullTVP{};

namespace {

bool IsKept(const Zeph::TagValuePair& pair) { return pair.mTag >= 1 && pair.mTag <= 4; }

// The kept pairs of `options` meet the stored chain from `stored` pair by pair, and the chain ends
// with them.
bool MatchesStoredChain(const Zeph::TagValuePair& options, const Zeph::TagValuePair* stored) {
    for (const Zeph::TagValuePair* pair = &options; pair != nullptr; pair = pair->mNext) {
        if (!IsKept(*pair)) {
            continue;
        }
        if (stored == nullptr || stored->mTag != pair->mTag || stored->mValue != pair->mValue) {
            return false;
        }
        stored = stored->mNext;
    }
    return stored == nullptr;
}

}  // namespace

void ResetTVPStore() {
    for (Zeph::TagValuePair& pair : s_TVP_mem) {
        pair = Zeph::TagValuePair();
    }
    s_TVP = s_TVP_mem;
    s_TVP_count = s_TVP_calls = s_TVP_found = s_TVP_created = s_TVP_errors = s_TVP_null = 0;
}

const Zeph::TagValuePair* TVPContainer::AddTVP(const Zeph::TagValuePair& options, Zeph::Allocator::IAllocator*) {
    if (options.mTag == 0 && options.mNext == nullptr) {
        return nullptr;
    }
    ++s_TVP_calls;

    // The search may start at any stored pair, so the tail of a longer list also serves: once
    // name, flags is stored, flags alone returns its second pair.
    for (u32 i = 0; i < s_TVP_count; ++i) {
        if (MatchesStoredChain(options, &s_TVP[i])) {
            ++s_TVP_found;
            return &s_TVP[i];
        }
    }

    u32 k = 0;
    Zeph::TagValuePair* previous = nullptr;
    for (const Zeph::TagValuePair* pair = &options; pair != nullptr; pair = pair->mNext) {
        if (!IsKept(*pair)) {
            continue;
        }
        if (s_TVP_count + k < kTVPStoreSize) {
            Zeph::TagValuePair& entry = s_TVP[s_TVP_count + k];
            entry.mTag = pair->mTag;
            entry.mValue = pair->mValue;
            entry.mNext = nullptr;
            if (previous != nullptr) {
                previous->mNext = &entry;
            }
            previous = &entry;
        }
        // Pairs beyond the end are counted but not written, so k is the full length needed.
        ++k;
    }

    if (k == 0) {
        ++s_TVP_null;
        return nullptr;
    }
    // Strictly less leaves the last entry unused: with 250 used, 5 more give 255 and fit, 6 give
    // 256 and fail.
    if (s_TVP_count + k < kTVPStoreSize) {
        Zeph::TagValuePair* first = &s_TVP[s_TVP_count];
        s_TVP_count += k;
        ++s_TVP_created;
        return first;
    }
    ++s_TVP_errors;
    return nullptr;
}

}  // namespace Kettra::Common
