#pragma once
// Slot-group managers. A manager takes charge of one slot group at Init: it becomes the load callback
// of every slot of the group and decides which file goes into which slot. A later manager of the same
// group takes over only once the earlier one has released it (UnInit).
// - Slot positions given to a manager are checked against the group; a position outside it is
//   refused with a trace line.
// - The virtual manager offers as many virtual slots as the group has slots and, once per streaming
//   step, places each wanted file into the physical slot that already holds it or else the least
//   recently requested one.
// - Main thread only.
#include "SAS/SASTypes.h"
#include "platform/types.h"

namespace SAS {

class Slot;

class iSlotGroupManager : public cStreamCBs {
public:
    explicit iSlotGroupManager(SlotGroupId id, StreamSubType subType = eSST_NORMAL)
        : mSlotGroupID(id), mSlotGroupSubType(subType) {}
    // Releases the group, and no slot keeps this manager as its callback.
    ~iSlotGroupManager() override;

    void OnStreamLoaded(StreamBufferId, void*, const char*) override {}

    // Takes the group (unless another initialised manager has it). False when the group does not exist.
    virtual bool Init();
    virtual bool UnInit();
    virtual bool IsManagerInitialised() const { return mSlotGroupHandle.mSlotGroup != nullptr; }
    // Every slot of the group is cleared with that user data.
    virtual void Reset(void* userData);
    // Slot i loads the file (kGroupBasePriority: the group's base priority); the request id, or 0.
    virtual s32 SetSlot(int i, const FileName& name, s32 priority, void* userData);
    virtual void ReloadSlot(int i, void* userData);
    // Every slot associated with the file is cleared.
    virtual void ClearSlot(FileNameHash file, void* userData);
    virtual s32 GetSlotNum() const;
    virtual Slot* GetSlot(int i) const;
    virtual bool IsFileReady(FileNameHash file) const;
    virtual bool IsFileNeeded(FileNameHash file) const;
    virtual bool IsSlotAssociatedWithFile(int i, FileNameHash file) const;
    virtual s32 FindSlotIndx(FileNameHash file) const;
    virtual bool IsBusy() const;
    virtual bool IsSlotBusy(int i) const;
    virtual void Update() {}

    SlotGroupId GetSlotGroupId() const { return mSlotGroupID; }
    s32 GetSlotGroupBasePriority() const;
    SlotGroupHandle GetSlotGroupHandle() const { return mSlotGroupHandle; }
    s32 ResolvePriority(s32 priority) const {
        return priority == kGroupBasePriority ? GetSlotGroupBasePriority() : priority;
    }

    // The slot has or wants the file, or the queue holds the file for its buffer.
    static bool SlotHasFile(const Slot* slot, FileNameHash file);

    SlotGroupId mSlotGroupID;
    StreamSubType mSlotGroupSubType = eSST_NORMAL;
    SlotGroupHandle mSlotGroupHandle;  // null while not initialised

protected:
    // A physical slot of the group, or null (with a trace line) for a position outside it.
    Slot* CheckedSlot(int i, const char* caller) const;
};

class VirtualSlotGroupManager : public iSlotGroupManager {
public:
    struct sVirtualSlot {
        bool mSlotChanged;
        FileName mDesiredFileName;
        s32 mDesiredPriority;
        void* mDesiredUserData;
        s32 mRealSlotIndx;  // -1 while not placed
    };

    explicit VirtualSlotGroupManager(SlotGroupId id, StreamSubType subType = eSST_NORMAL)
        : iSlotGroupManager(id, subType) {}
    ~VirtualSlotGroupManager() override;

    bool Init() override;
    bool UnInit() override;
    void Reset(void* userData) override;
    s32 SetSlot(int i, const FileName& name, s32 priority, void* userData) override;
    void ClearSlot(FileNameHash file, void* userData) override;
    Slot* GetSlot(int i) const override;
    bool IsFileNeeded(FileNameHash file) const override;
    bool IsSlotAssociatedWithFile(int i, FileNameHash file) const override;
    s32 FindSlotIndx(FileNameHash file) const override;
    bool IsSlotBusy(int i) const override;
    void Update() override;
    // Physical slot i loads the file.
    virtual s32 LoadFile(int i, const FileName& name, s32 priority, void* userData);

    const sVirtualSlot* GetVirtualSlot(int i) const;

    sVirtualSlot* mVirtualSlotList = nullptr;

private:
    void FreeVirtualSlots();
};

}  // namespace SAS
