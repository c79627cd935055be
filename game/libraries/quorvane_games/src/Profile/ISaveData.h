#pragma once
// Save records: every piece of player progress that survives a power cycle derives from ISaveData and
// is linked into one global list by the start-up registration list (SaveRecords.h), whose order fixes
// the layout of the profile data. Per-profile records come in arrays of 104 entries (100 stored
// profiles, then 4 guest slots); global records carry the profile index -1. Records write their fields
// as raw big-endian bytes through the streams; a record that cannot read all of its bytes says so and
// keeps what it held. Main thread only.
#include <cstddef>
#include <new>

#include "platform/types.h"
#include "qd_core/Stream.h"

class ISaveData {
public:
    static constexpr s32 kProfileCount = 104;
    static constexpr s32 kFirstGuestProfile = 100;
    static constexpr s32 kNoProfile = kProfileCount;

    // Builds the record unlinked: the start-up registration list links it (AddToList).
    explicit ISaveData(s32 profileIndex) : mProfileIndex(profileIndex) {}
    virtual ~ISaveData() = default;
    ISaveData(const ISaveData&) = delete;
    ISaveData& operator=(const ISaveData&) = delete;

    virtual void Serialise(OutputStream& out) const = 0;
    // False, with the record unchanged, when the stream does not hold the whole record.
    virtual bool Deserialise(InputStream& in) = 0;
    virtual void SetDefaults() = 0;
    virtual void ActivateAsMainPlayer() {}

    // Links the record at the head of the save list.
    void AddToList();

    // The profile slot of a seated player (seats 0 to 3); kNoProfile for an empty or unknown seat.
    static s32 PlayerIndex_To_ProfileIndex(s32 seat);
    // The profile whose records a seat reads: seat -1, or a seat on profile -1, is the main player;
    // kNoProfile when the seat has no record.
    static s32 ProfileIndexOfPlayer(s32 seat);

    ISaveData* mNext = nullptr;
    s32 mProfileIndex;

    // The main player's profile: the first guest slot until a stored profile becomes main.
    static inline s32 mMainPlayer_ProfileIndex = kFirstGuestProfile;
};

// Head of the save list; the record linked last comes first.
extern constinit ISaveData* gSaveDataList;

// The 104 per-profile records of one kind, entry i on profile i.
template <typename T>
class SaveDataArray {
public:
    SaveDataArray() {
        for (s32 i = 0; i < ISaveData::kProfileCount; ++i) {
            new (&mStorage[static_cast<std::size_t>(i) * sizeof(T)]) T(i);
        }
    }
    ~SaveDataArray() {
        for (s32 i = 0; i < ISaveData::kProfileCount; ++i) {
            (*this)[i].~T();
        }
    }
    SaveDataArray(const SaveDataArray&) = delete;
    SaveDataArray& operator=(const SaveDataArray&) = delete;

    // Links entries 0 up to 103, so the list then holds them from 103 down to 0.
    void AddToList() {
        for (s32 i = 0; i < ISaveData::kProfileCount; ++i) {
            (*this)[i].AddToList();
        }
    }

    // By profile: -1 is the main player's entry; null for an index of 104 or more or below -1.
    T* Get(s32 profileIndex) {
        if (profileIndex == -1) {
            profileIndex = ISaveData::mMainPlayer_ProfileIndex;
        }
        return profileIndex >= 0 && profileIndex < ISaveData::kProfileCount ? &(*this)[profileIndex] : nullptr;
    }
    T* GetByProfile(s32 profileIndex) { return Get(profileIndex); }
    // The record a seat reads (see ISaveData::ProfileIndexOfPlayer), or null.
    T* GetByPlayer(s32 seat) { return Get(ISaveData::ProfileIndexOfPlayer(seat)); }
    T& operator[](s32 profileIndex) {
        return *std::launder(reinterpret_cast<T*>(&mStorage[static_cast<std::size_t>(profileIndex) * sizeof(T)]));
    }

private:
    alignas(T) unsigned char mStorage[sizeof(T) * ISaveData::kProfileCount];
};
