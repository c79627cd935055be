#pragma once
// Small value types shared by the slots, the stream and the stream queue, and the stream callback
// interface through which a slot (or whoever loads into it) learns what happened to its request.
#include "SAS/FileName.h"
#include "platform/types.h"

namespace SAS {

struct sSlotGroup;

// Index into the global slot table; -1 for none.
struct SlotId {
    constexpr SlotId() = default;
    constexpr explicit SlotId(s32 value) : mSlotIDValue(value) {}
    constexpr bool operator==(const SlotId& other) const { return mSlotIDValue == other.mSlotIDValue; }

    s32 mSlotIDValue = -1;
};

// Index of a stream buffer; -1 for none.
struct StreamBufferId {
    constexpr StreamBufferId() = default;
    constexpr explicit StreamBufferId(s32 index) : mStreamIndex(index) {}
    constexpr bool operator==(const StreamBufferId& other) const { return mStreamIndex == other.mStreamIndex; }

    s32 mStreamIndex = -1;
};

// A slot group of the global slot manager; null for none.
struct SlotGroupHandle {
    constexpr SlotGroupHandle() = default;
    constexpr explicit SlotGroupHandle(sSlotGroup* group) : mSlotGroup(group) {}
    constexpr bool IsValid() const { return mSlotGroup != nullptr; }
    constexpr bool operator==(const SlotGroupHandle& other) const { return mSlotGroup == other.mSlotGroup; }

    sSlotGroup* mSlotGroup = nullptr;
};

enum StreamSubType : s32 {
    eSST_INVALID = -1,
    eSST_NORMAL = 0,
    eSST_LOCALISED = 1,
    eSST_SHADER = 2,
};

enum StreamSlotError : s32 {
    sseNoError = 0,
    sseFileNotFound = 1,
    sseFileUnreadable = 2,  // there, but empty, too large for its buffer, short or not a packed stream
};

// Priorities: larger is served first. The clearing of a slot is queued at kClearPriority; a slot
// group's manager reads kGroupBasePriority as "the group's base priority".
constexpr s32 kClearPriority = 0x7FFFFFFF;
constexpr s32 kGroupBasePriority = static_cast<s32>(0x80000000u);

// One row of the slot table a client hands to GlobalSlotManager::Init. Sizes are bytes and should
// be multiples of 128; 0 for the localised or shader size means that sub-group does not exist.
struct StreamDefinition {
    SlotGroupId mSlotGroupID;
    s32 mGroupBasePriority = 0;
    u32 mStreamSize = 0;
    u32 mNumStreams = 0;
    u32 mLocalisedStreamSize = 0;
    u32 mShaderStreamSize = 0;
};
static_assert(sizeof(StreamDefinition) == 24);

// The stream callbacks. Every call carries the slot's stream buffer and the user data given with
// the request. They are made on the main thread from the streaming step.
class cStreamCBs {
public:
    virtual ~cStreamCBs() = default;
    // The file is loaded and parsed. A file that could not be opened, or did not fit its buffer, is
    // reported here too, with nothing parsed.
    virtual void OnStreamLoaded(StreamBufferId buffer, void* userData, const char* fileName) = 0;
    // Reading the file begins.
    virtual void OnSlotStartLoad(StreamBufferId, void*, const char*) {}
    // The slot's previous contents are gone.
    virtual void OnSlotCleared(StreamBufferId, void*) {}
    // Unloading of the previous contents begins.
    virtual void OnSlotStartClear(StreamBufferId, void*) {}
    virtual void OnSlotOperationCanceled(StreamBufferId, void*, const char*) {}
    // Not made by the stream queue: failures are reported as loads with nothing parsed.
    virtual void OnSlotOperationFailed(StreamBufferId, void*, const char*, StreamSlotError) {}
};

}  // namespace SAS
