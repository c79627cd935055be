/*
 * Hands the slots of one group to a manager and turns requests for files into loads on them. Init
 * looks the group up and stores its handle, and that handle is what marks a manager as
 * initialised, so the other calls depend on it. The base manager passes each request straight to a
 * physical slot. The virtual manager only notes wishes in its own table; Update later compares
 * them with the physical slots and issues the loads. The frame stamps on the slots tie the two
 * layers together, because they decide which slot may be given up.
 */
#include "Slots/SlotGroupManager.h"

#include <cstring>
#include <new>

#include "Common/PlatformTrace.h"
#include "Slots/GlobalSlotManager.h"
#include "Stream/StreamQueue.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"

namespace SAS {

// [SECTION] Slot-group manager

iSlotGroupManager::~iSlotGroupManager() {
    // UnInit empties the group handle, so the slots can no longer be reached through the group.
    // The loop therefore walks all slots of the global manager and drops the callback wherever it
    // still points here, which UnInit does not do itself.
    iSlotGroupManager::UnInit();
    GlobalSlotManager& slots = GlobalSlotManager::It();
    for (s32 i = 0; i < slots.GetSlotNum(); ++i) {
        Slot* slot = slots.GetSlotByID(SlotId(i));
        if (slot->GetFileLoadCallback() == this) {
            slot->SetFileLoadCallback(nullptr);
        }
    }
}

// True means the group exists, not that this manager drives it. When another initialised manager
// holds the group, the handle is kept here but the callbacks stay with the other one.
bool iSlotGroupManager::Init() {
    const SlotGroupHandle handle = GlobalSlotManager::It().GetSlotGroup(mSlotGroupID, mSlotGroupSubType);
    mSlotGroupHandle = handle;
    if (handle.mSlotGroup == nullptr) {
        PlatformTrace("SAS::iSlotGroupManager::Init - WARNING no slot group %08X of sub-type %d\n", mSlotGroupID.mGroupID,
                      mSlotGroupSubType);
        return false;
    }
    sSlotGroup* group = handle.mSlotGroup;
    if (group->mSlotGroupManager != nullptr && group->mSlotGroupManager != this &&
        group->mSlotGroupManager->IsManagerInitialised()) {
        return true;
    }
    group->mSlotGroupManager = this;
    for (int i = 0; i < group->mGroupSize; ++i) {
        group->mSlotRefList[i]->SetFileLoadCallback(this);
    }
    return true;
}

// The handle is emptied before the group is tested. If this manager owns the group,
// IsManagerInitialised then answers false and the group's pointer is cleared; another owner still
// has its handle and keeps the group. Testing first would leave the group pointing at this
// manager.
bool iSlotGroupManager::UnInit() {
    sSlotGroup* group = mSlotGroupHandle.mSlotGroup;
    mSlotGroupHandle = SlotGroupHandle();
    if (group != nullptr && group->mSlotGroupManager != nullptr && !group->mSlotGroupManager->IsManagerInitialised()) {
        group->mSlotGroupManager = nullptr;
    }
    return true;
}

s32 iSlotGroupManager::GetSlotGroupBasePriority() const {
    return GlobalSlotManager::GetSlotGroupBasePriority(mSlotGroupHandle);
}

s32 iSlotGroupManager::GetSlotNum() const { return GlobalSlotManager::GetSlotGroupSize(mSlotGroupHandle); }

Slot* iSlotGroupManager::GetSlot(int i) const { return GlobalSlotManager::GetSlotFromGroup(mSlotGroupHandle, i); }

Slot* iSlotGroupManager::CheckedSlot(int i, const char* caller) const {
    Slot* slot = GlobalSlotManager::GetSlotFromGroup(mSlotGroupHandle, i);
    if (slot == nullptr && IsManagerInitialised()) {
        PlatformTrace("SAS::%s - WARNING slot %d is outside the group of %d\n", caller, i, GetSlotNum());
    }
    return slot;
}

// An empty hash is refused up front, since it could otherwise match a slot whose own names are
// empty.
bool iSlotGroupManager::SlotHasFile(const Slot* slot, FileNameHash file) {
    if (slot == nullptr || file.IsEmpty()) {
        return false;
    }
    return slot->GetFileName() == file || slot->GetDesiredFileName() == file ||
           AsyncStreamManager::msSingleton.IsFileInQueue(file, slot->GetStreamBufferId());
}

void iSlotGroupManager::Reset(void* userData) {
    if (!IsManagerInitialised()) {
        return;
    }
    // Clearing is a load request with an empty name, so it takes the same path through the slot as
    // any other request.
    for (int i = 0; i < GetSlotNum(); ++i) {
        GlobalSlotManager::GetSlotFromGroup(mSlotGroupHandle, i)->LoadFile(FileName(), kClearPriority, userData);
    }
}

s32 iSlotGroupManager::SetSlot(int i, const FileName& name, s32 priority, void* userData) {
    if (!IsManagerInitialised()) {
        return 0;
    }
    Slot* slot = CheckedSlot(i, "iSlotGroupManager::SetSlot");
    // The base priority is resolved here because the slot receives the number as it is.
    return slot != nullptr ? slot->LoadFile(name, ResolvePriority(priority), userData) : 0;
}

void iSlotGroupManager::ReloadSlot(int, void*) {}

void iSlotGroupManager::ClearSlot(FileNameHash file, void* userData) {
    for (int i = 0; i < GetSlotNum(); ++i) {
        Slot* slot = GlobalSlotManager::GetSlotFromGroup(mSlotGroupHandle, i);
        // The loop goes on after a match, as more than one slot can be associated with the same
        // file.
        if (SlotHasFile(slot, file)) {
            slot->LoadFile(FileName(), kClearPriority, userData);
        }
    }
}

bool iSlotGroupManager::IsFileReady(FileNameHash file) const {
    if (!IsManagerInitialised()) {
        return false;
    }
    for (int i = 0; i < GetSlotNum(); ++i) {
        const Slot* slot = GlobalSlotManager::GetSlotFromGroup(mSlotGroupHandle, i);
        if (slot->GetState() == ssReady && SlotHasFile(slot, file)) {
            return true;
        }
    }
    return false;
}

// FindSlotIndx answers 0 without a group, so the group is checked first: no group, no slot needs the file.
bool iSlotGroupManager::IsFileNeeded(FileNameHash file) const {
    return IsManagerInitialised() && FindSlotIndx(file) >= 0;
}

bool iSlotGroupManager::IsSlotAssociatedWithFile(int i, FileNameHash file) const {
    return SlotHasFile(GlobalSlotManager::GetSlotFromGroup(mSlotGroupHandle, i), file);
}

// The lowest matching index wins. Without a group the answer is 0, which looks like a match in
// slot 0, so callers check for a group first; -1 means the group was searched in vain.
s32 iSlotGroupManager::FindSlotIndx(FileNameHash file) const {
    if (!IsManagerInitialised()) {
        return 0;
    }
    for (int i = 0; i < GetSlotNum(); ++i) {
        if (SlotHasFile(GlobalSlotManager::GetSlotFromGroup(mSlotGroupHandle, i), file)) {
            return i;
        }
    }
    return -1;
}

bool iSlotGroupManager::IsSlotBusy(int i) const {
    const Slot* slot = GlobalSlotManager::GetSlotFromGroup(mSlotGroupHandle, i);
    // A position outside the group counts as not busy.
    return slot != nullptr && slot->IsBusy();
}

bool iSlotGroupManager::IsBusy() const {
    for (int i = 0; i < GetSlotNum(); ++i) {
        if (IsSlotBusy(i)) {
            return true;
        }
    }
    return false;
}

// [SECTION] Virtual slot-group manager

VirtualSlotGroupManager::~VirtualSlotGroupManager() { VirtualSlotGroupManager::UnInit(); }

void VirtualSlotGroupManager::FreeVirtualSlots() {
    if (mVirtualSlotList != nullptr) {
        Morwel::GlobalAllocator::GetSingleton()->Free(mVirtualSlotList, 0);
        mVirtualSlotList = nullptr;
    }
}

// The old table is freed even when the group is not found, so no table outlives the group it was
// sized for. Calling Init again therefore loses all recorded wishes.
bool VirtualSlotGroupManager::Init() {
    const bool found = iSlotGroupManager::Init();
    FreeVirtualSlots();
    if (!found) {
        return false;
    }
    const u32 count = static_cast<u32>(GetSlotNum());
    // An empty group still gets room for one entry, which keeps the size passed to the allocator
    // above zero.
    const u32 bytes = static_cast<u32>(sizeof(sVirtualSlot)) * (count > 0 ? count : 1);
    void* memory = Morwel::GlobalAllocator::GetSingleton()->Alloc(bytes, "VirtualSlotGroupManager::mVirtualSlotList", 0, 16, 0);
    std::memset(memory, 0, bytes);
    mVirtualSlotList = static_cast<sVirtualSlot*>(memory);
    for (u32 i = 0; i < count; ++i) {
        new (&mVirtualSlotList[i]) sVirtualSlot{false, FileName(), 0, nullptr, -1};
    }
    return true;
}

bool VirtualSlotGroupManager::UnInit() {
    iSlotGroupManager::UnInit();
    FreeVirtualSlots();
    return true;
}

// The table has as many entries as the group had slots at Init, so the group size serves as its
// bound.
const VirtualSlotGroupManager::sVirtualSlot* VirtualSlotGroupManager::GetVirtualSlot(int i) const {
    if (mVirtualSlotList == nullptr || i < 0 || i >= GetSlotNum()) {
        return nullptr;
    }
    return &mVirtualSlotList[i];
}

// The physical slots are cleared first, then the wishes. No entry is marked as changed, so the
// next Update has nothing to place on their account.
void VirtualSlotGroupManager::Reset(void* userData) {
    if (!IsManagerInitialised()) {
        return;
    }
    iSlotGroupManager::Reset(userData);
    for (int i = 0; i < GetSlotNum(); ++i) {
        mVirtualSlotList[i] = sVirtualSlot{false, FileName(), 0, nullptr, -1};
    }
}

// Only records the wish and returns 0, because no request exists until Update places it. The
// priority is stored unresolved, so kGroupBasePriority is compared as given and resolved at
// placement.
s32 VirtualSlotGroupManager::SetSlot(int i, const FileName& name, s32 priority, void* userData) {
    if (!IsManagerInitialised()) {
        return 0;
    }
    if (CheckedSlot(i, "VirtualSlotGroupManager::SetSlot") == nullptr) {
        return 0;
    }
    sVirtualSlot& v = mVirtualSlotList[i];
    if (!(v.mDesiredFileName.GetHash() == name.GetHash()) || v.mDesiredPriority != priority ||
        v.mDesiredUserData != userData) {
        v.mDesiredFileName = name;
        v.mDesiredPriority = priority;
        v.mDesiredUserData = userData;
        v.mSlotChanged = true;
        // The old placement belongs to the previous wish, so it is dropped until Update finds a
        // new one.
        v.mRealSlotIndx = -1;
    } else if (v.mRealSlotIndx >= 0) {
        // Repeating an unchanged wish refreshes the stamp of its physical slot, so that Update
        // does not see that slot as the least recently requested.
        GetSlot(v.mRealSlotIndx)->UpdateTimestamp();
    }
    return 0;
}

// Clearing the physical slots alone would not be enough: a wish left in the table would be loaded
// again at the next placement.
void VirtualSlotGroupManager::ClearSlot(FileNameHash file, void* userData) {
    iSlotGroupManager::ClearSlot(file, userData);
    if (mVirtualSlotList == nullptr || file.IsEmpty()) {
        return;
    }
    for (int i = 0; i < GetSlotNum(); ++i) {
        sVirtualSlot& v = mVirtualSlotList[i];
        if (v.mDesiredFileName.GetHash() == file) {
            v.mDesiredFileName = FileName();
            v.mRealSlotIndx = -1;
            v.mSlotChanged = false;
        }
    }
}

// Takes a physical index, whereas the queries about files and busy state in this class take a
// virtual one.
Slot* VirtualSlotGroupManager::GetSlot(int i) const { return iSlotGroupManager::GetSlot(i); }

bool VirtualSlotGroupManager::IsFileNeeded(FileNameHash file) const {
    if (!IsManagerInitialised()) {
        return false;
    }
    return FindSlotIndx(file) >= 0;
}

// Looks at the wish alone. A file still resident in a physical slot but wanted by no virtual slot
// counts as not associated.
bool VirtualSlotGroupManager::IsSlotAssociatedWithFile(int i, FileNameHash file) const {
    const sVirtualSlot* v = GetVirtualSlot(i);
    return v != nullptr && !file.IsEmpty() && v->mDesiredFileName.GetHash() == file;
}

s32 VirtualSlotGroupManager::FindSlotIndx(FileNameHash file) const {
    for (int i = 0; i < GetSlotNum(); ++i) {
        if (IsSlotAssociatedWithFile(i, file)) {
            return i;
        }
    }
    return -1;
}

bool VirtualSlotGroupManager::IsSlotBusy(int i) const {
    const sVirtualSlot* v = IsManagerInitialised() ? GetVirtualSlot(i) : nullptr;
    if (v == nullptr) {
        return false;
    }
    // A wish that Update has not yet handled counts as busy, so a caller polling between SetSlot
    // and Update does not take the slot for finished.
    if (v->mSlotChanged) {
        return true;
    }
    return v->mRealSlotIndx >= 0 && GetSlot(v->mRealSlotIndx)->IsBusy();
}

// Goes to the physical slot directly and leaves the virtual table alone. The priority must be
// resolved already.
s32 VirtualSlotGroupManager::LoadFile(int i, const FileName& name, s32 priority, void* userData) {
    Slot* slot = CheckedSlot(i, "VirtualSlotGroupManager::LoadFile");
    return slot != nullptr ? slot->LoadFile(name, priority, userData) : 0;
}

// One changed wish causes the placement of every virtual slot to be worked out anew; without a
// change no slot is touched.
void VirtualSlotGroupManager::Update() {
    if (!IsManagerInitialised() || mVirtualSlotList == nullptr) {
        return;
    }
    const int count = GetSlotNum();
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        changed = changed || mVirtualSlotList[i].mSlotChanged;
    }
    if (!changed) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        mVirtualSlotList[i].mRealSlotIndx = -1;
        mVirtualSlotList[i].mSlotChanged = false;
    }
    const s32 now = GlobalSlotManager::It().GetFrameCount();

    // Files stay where they are.
    for (int i = 0; i < count; ++i) {
        sVirtualSlot& v = mVirtualSlotList[i];
        if (v.mDesiredFileName.IsEmpty()) {
            continue;
        }
        // This pass runs for all wishes before any slot is given up, so that resident files are
        // matched first. A slot already stamped in this frame is not asked again, for instance
        // when two wishes name the same file.
        for (int p = 0; p < count; ++p) {
            const Slot* slot = GetSlot(p);
            if (slot->GetFileName() == v.mDesiredFileName.GetHash()) {
                v.mRealSlotIndx = p;
                if (slot->GetTimeStamp() < now) {
                    LoadFile(p, v.mDesiredFileName, ResolvePriority(v.mDesiredPriority), v.mDesiredUserData);
                }
                break;
            }
        }
    }
    // The rest go to a slot on its way to the file, else to the least recently requested one.
    for (int i = 0; i < count; ++i) {
        sVirtualSlot& v = mVirtualSlotList[i];
        if (v.mDesiredFileName.IsEmpty() || v.mRealSlotIndx >= 0) {
            continue;
        }
        int chosen = -1;
        for (int p = 0; p < count && chosen < 0; ++p) {
            const Slot* slot = GetSlot(p);
            if (slot->GetTimeStamp() != now && SlotHasFile(slot, v.mDesiredFileName.GetHash())) {
                chosen = p;
            }
        }
        if (chosen < 0) {
            // The search starts at the current frame with a strict comparison, so slots stamped in
            // this frame are left alone and ties go to the lowest index. With now 100 and stamps
            // 100, 97, 95, 95, slot 1 is taken first, then slot 2, and slot 3 does not replace it.
            s32 oldest = now;
            for (int p = 0; p < count; ++p) {
                const s32 stamp = GetSlot(p)->GetTimeStamp();
                if (stamp < oldest) {
                    oldest = stamp;
                    chosen = p;
                }
            }
        }
        // When every slot carries the current stamp there is no candidate, and the wish stays
        // unplaced at -1.
        if (chosen >= 0) {
            v.mRealSlotIndx = chosen;
            LoadFile(chosen, v.mDesiredFileName, ResolvePriority(v.mDesiredPriority), v.mDesiredUserData);
        }
    }
}

}  // namespace SAS
