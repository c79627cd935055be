#pragma once
// Slots and slot groups. A slot owns one stream buffer for the whole run and holds at most one file;
// loading another file replaces the old one (the stream unloads it first). Slots are built once from a
// client's table of slot groups; all slots of a group share a buffer size and a base priority.
// - A slot's wish is the file it should hold (LoadFile); the empty name clears it. The slot follows
//   the queue's callbacks: Empty or Ready -> Loading on a new wish -> Ready when the wished file is
//   reported loaded, or Empty when it was cleared or the request ended without a report.
// - A slot forwards every callback to its load callback (the group's manager, or the callback given to
//   SlotLoad) and then to its global callback.
// - Main thread only; everything is driven by GlobalSlotManager::Update once per streaming step.
#include "SAS/SASTypes.h"
#include "platform/types.h"

namespace SAS {

class iSlotGroupManager;
class Slot;

enum eSlotState : s32 {
    ssEmpty = 0,
    ssReady = 1,
    ssLoading = 2,
};

struct sSlotGroup {
    SlotGroupId mSlotGroupID;
    iSlotGroupManager* mSlotGroupManager = nullptr;  // null while unmanaged
    s8 mGroupSize = 0;
    s8 mFirstSlotIndx = 0;
    s8 mStreamSubType = eSST_NORMAL;
    s8 mGroupIndx = 0;
    Slot** mSlotRefList = nullptr;
    s32 mGroupBasePriority = 0;
    u32 mStreamSize = 0;
};

class Slot : public cStreamCBs {
public:
    // The id of the slot's current queue request (0 when none was queued).
    s32 LoadFile(const FileName& name, s32 priority, void* userData);
    void Update();
    void UpdateTimestamp();

    void OnStreamLoaded(StreamBufferId buffer, void* userData, const char* fileName) override;
    void OnSlotStartLoad(StreamBufferId buffer, void* userData, const char* fileName) override;
    void OnSlotCleared(StreamBufferId buffer, void* userData) override;
    void OnSlotStartClear(StreamBufferId buffer, void* userData) override;
    void OnSlotOperationFailed(StreamBufferId buffer, void* userData, const char* fileName,
                               StreamSlotError error) override;

    SlotId GetSlotId() const { return mSlotID; }
    StreamBufferId GetStreamBufferId() const { return mStreamBufferID; }
    SlotGroupHandle GetSlotGroupHandle() const { return mSlotGroupHandle; }
    void* GetUserData() const { return mUserData; }
    void* GetDesiredUserData() const { return mDesiredUserData; }
    eSlotState GetState() const { return mSlotState; }
    const FileNameHash& GetFileName() const { return mFileName; }
    const FileNameHash& GetDesiredFileName() const { return mDesiredFileName; }
    s32 GetTimeStamp() const { return mTimeStamp; }
    bool IsBusy() const { return mSlotState == ssLoading; }

    void SetSlotId(SlotId id) { mSlotID = id; }
    void SetStreamBufferId(StreamBufferId id) { mStreamBufferID = id; }
    void SetSlotGroupHandle(SlotGroupHandle handle) { mSlotGroupHandle = handle; }
    void SetFileLoadCallback(cStreamCBs* callback) { mFileLoadCallback = callback; }
    cStreamCBs* GetFileLoadCallback() const { return mFileLoadCallback; }
    void SetGlobalCallback(cStreamCBs* callback) { mGlobalCallback = callback; }

    eSlotState mSlotState = ssEmpty;
    SlotId mSlotID;
    StreamBufferId mStreamBufferID;
    SlotGroupHandle mSlotGroupHandle;
    FileNameHash mFileName;         // the file last reported for the slot
    FileNameHash mDesiredFileName;  // the file the slot should hold
    cStreamCBs* mFileLoadCallback = nullptr;
    cStreamCBs* mGlobalCallback = nullptr;
    s32 mTimeStamp = 0;  // the global update count at the last load request
    void* mUserData = nullptr;
    void* mDesiredUserData = nullptr;
    s32 mDesiredFileID = 0;

private:
    void Report(const char* fileName, void* userData);
};

class GlobalSlotManager {
public:
    using sSlotGroup = SAS::sSlotGroup;

    static constexpr s32 kMaxSlots = 127;  // slot and group numbers are kept in signed bytes

    static GlobalSlotManager& It() { return mInstance; }

    // Builds every slot and group from the table and allocates all stream-buffer memory. Once only;
    // a table with more than 127 slots, or a second call, is refused with a trace line.
    virtual bool Init(const StreamDefinition* defs, int count);
    // Must come before Init: that group's buffers become scatter buffers.
    virtual void SelectScatterBuffer(SlotGroupId id) { mScatterBufferId = id; }

    // The counters the streaming module's PreInit clears.
    void ResetCounters();
    // One streaming step: every slot, then every initialised manager of a group.
    void Update();
    // Updates since a slot was last busy.
    s32 GetIdleTime() const { return mFrameCount - mLastChange; }
    s32 GetFrameCount() const { return mFrameCount; }

    SlotGroupHandle GetSlotGroup(SlotGroupId id, StreamSubType subType) const;
    SlotGroupHandle GetSlotGroup(SlotId slot) const;
    static StreamSubType GetSlotGroupSubType(SlotGroupHandle handle);
    static SlotGroupId GetSlotGroupId(SlotGroupHandle handle);
    static s32 GetSlotGroupSize(SlotGroupHandle handle);
    static s32 GetSlotGroupBasePriority(SlotGroupHandle handle);
    // The n-th slot of the group; null for a null group or n outside it.
    static Slot* GetSlotFromGroup(SlotGroupHandle handle, int n);
    Slot* GetSlotByID(SlotId slot) const;
    SlotId GetSlotId(StreamBufferId buffer) const;
    s32 GetSlotIndexInGroup(SlotId slot) const;
    s32 GetSlotNum() const { return mSlotNum; }
    s32 GetSlotGroupNum() const { return mSlotGroupNum; }

    // Tests only: frees every slot and group and returns to the start state.
    void ResetForTests();

    s32 mFrameCount = 0;
    s32 mLastChange = 0;
    s32 mSlotNum = 0;
    Slot* mSlotList = nullptr;
    s32 mSlotGroupNum = 0;
    sSlotGroup* mSlotGroupList = nullptr;
    SlotGroupId mScatterBufferId;

    static GlobalSlotManager mInstance;
};

// Queues the file into the slot at its group's base priority; a non-null callback becomes the slot's
// load callback. True when the slot has a queue request afterwards (also when the file is already
// there: the callbacks then get OnStreamLoaded at once).
bool SlotLoad(SlotId slot, const char* name, void* userData, cStreamCBs* callbacks);
// Clears the slot (the empty name at kClearPriority).
void SlotUnload(SlotId slot);

}  // namespace SAS
