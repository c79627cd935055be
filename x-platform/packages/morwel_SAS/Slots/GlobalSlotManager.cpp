/*
 * Builds the slots and their groups from a client's table, then keeps each slot's wished file in
 * step with what the stream queue reports. LoadFile records the wish and queues a request with the
 * slot itself as callback; the reports come back through the slot's callback methods, which note
 * the file name and pass the report on to the listeners. Update catches requests that ended
 * without a load report. Before Init has run, lookups find no slot, and the free functions at the
 * end depend on those lookups.
 */
#include "Slots/GlobalSlotManager.h"

#include <new>

#include "Common/PlatformTrace.h"
#include "Slots/SlotGroupManager.h"
#include "Stream/Stream.h"
#include "Stream/StreamQueue.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"

namespace SAS {

namespace {

// Callbacks carry a name while slots keep hashes, so a reported name is hashed the same way as a
// wished one and the two can be compared.
FileNameHash HashOfReported(const char* fileName) { return FileName(fileName).GetHash(); }

// Passes a report to the slot's own listener, then to the global one (each read when its turn comes).
template <typename Report, typename... Args>
void Tell(cStreamCBs* const& own, cStreamCBs* const& global, Report report, const Args&... args) {
    if (own != nullptr) {
        (own->*report)(args...);
    }
    // Both pointers are references to the slot's members, so if the first listener sets or removes
    // the global callback, the change already counts here.
    if (global != nullptr) {
        (global->*report)(args...);
    }
}

}  // namespace

// [SECTION] Slot

s32 Slot::LoadFile(const FileName& name, s32 priority, void* userData) {
    // A new name replaces the request, the same name still waiting only has its priority or user
    // data changed, and the same name already Ready is reported to the listeners at once. A file
    // whose loading has begun but not finished matches none of these cases, since OnSlotStartLoad
    // has already set mFileName; only the time stamp changes and the running request's id is
    // returned.
    AsyncStreamManager& manager = AsyncStreamManager::msSingleton;
    mTimeStamp = GlobalSlotManager::It().mFrameCount;
    if (!(name.GetHash() == mDesiredFileName)) {
        mDesiredFileName = name.GetHash();
        mDesiredUserData = userData;
        manager.CancelSlot(mStreamBufferID);
        mDesiredFileID = manager.Load(name, mStreamBufferID, priority, userData, this);
        // Moves the slot to Loading now, so IsBusy is true before the next streaming step. If the
        // queue did not keep the request, the same call brings the slot back to Empty.
        Update();
    } else if (!(name.GetHash() == mFileName)) {
        if (userData == mDesiredUserData) {
            mDesiredFileID = manager.ChangeLoadPriority(mDesiredFileID, priority);
        } else {
            // User data travels with the queued request, so changing it means cancelling and
            // queueing again. If CancelSlot returns false, nothing is queued and the old id stays.
            mDesiredUserData = userData;
            if (manager.CancelSlot(mStreamBufferID)) {
                mDesiredFileID = manager.Load(name, mStreamBufferID, priority, userData, this);
            }
        }
    } else if (mSlotState == ssReady) {
        Tell(mFileLoadCallback, mGlobalCallback, &cStreamCBs::OnStreamLoaded, mStreamBufferID, userData,
             name.GetFileName());
    }
    return mDesiredFileID;
}

void Slot::Update() {
    // Runs until a pass leaves the state unchanged. An empty slot wishing for A goes to Loading in
    // the first pass and stops in the second if the request is still known to the queue; if it is
    // not, the second pass returns to Empty and the third finds nothing to do.
    for (;;) {
        const eSlotState before = mSlotState;
        switch (mSlotState) {
            case ssEmpty:
            case ssReady:
                if (!(mFileName == mDesiredFileName)) {
                    mSlotState = ssLoading;
                }
                break;
            case ssLoading:
                if (!AsyncStreamManager::msSingleton.IsFileStillLoading(mDesiredFileID)) {
                    // The request ended without a load report.
                    mSlotState = ssEmpty;
                    // Both names are made equal, or the Empty case would see an unmet wish, go
                    // back to Loading, and the loop would never end. The file has to be asked for
                    // again with LoadFile.
                    mFileName = FileNameHash();
                    mDesiredFileName = FileNameHash();
                    mDesiredUserData = mUserData;
                }
                break;
        }
        if (mSlotState == before) {
            return;
        }
    }
}

void Slot::UpdateTimestamp() { mTimeStamp = GlobalSlotManager::It().mFrameCount; }

// Leaves the state and the wish alone, so mFileName can name a file that is still loading or one
// that is no longer wanted.
void Slot::Report(const char* fileName, void* userData) {
    mUserData = userData;
    mFileName = HashOfReported(fileName);
}

void Slot::OnSlotStartLoad(StreamBufferId buffer, void* userData, const char* fileName) {
    Report(fileName, userData);
    Tell(mFileLoadCallback, mGlobalCallback, &cStreamCBs::OnSlotStartLoad, buffer, userData, fileName);
}

void Slot::OnStreamLoaded(StreamBufferId buffer, void* userData, const char* fileName) {
    Report(fileName, userData);
    // A report for a file that is no longer wished does not change the state. If B replaces A
    // while A is finishing, A's report sets mFileName to A but the slot stays Loading for B. The
    // empty name, which is how a clear is requested, ends in Empty instead of Ready.
    if (mFileName == mDesiredFileName) {
        mSlotState = mFileName.IsEmpty() ? ssEmpty : ssReady;
    }
    // The state is settled before the listeners run, so one that queries the slot or asks it for
    // another file meets the new state.
    Tell(mFileLoadCallback, mGlobalCallback, &cStreamCBs::OnStreamLoaded, buffer, userData, fileName);
}

void Slot::OnSlotStartClear(StreamBufferId buffer, void* userData) {
    // The old contents stop counting as present when unloading begins, not when it ends. The state
    // is left alone, because the clear is only one step of the pending request.
    mFileName = FileNameHash();
    mUserData = userData;
    Tell(mFileLoadCallback, mGlobalCallback, &cStreamCBs::OnSlotStartClear, buffer, userData);
}

void Slot::OnSlotCleared(StreamBufferId buffer, void* userData) {
    mFileName = FileNameHash();
    mUserData = userData;
    Tell(mFileLoadCallback, mGlobalCallback, &cStreamCBs::OnSlotCleared, buffer, userData);
}

void Slot::OnSlotOperationFailed(StreamBufferId buffer, void* userData, const char* fileName, StreamSlotError error) {
    Report(fileName, userData);
    Tell(mFileLoadCallback, mGlobalCallback, &cStreamCBs::OnSlotOperationFailed, buffer, userData, fileName, error);
}

// [SECTION] Global slot manager

constinit GlobalSlotManager GlobalSlotManager::mInstance;

// Clears the slot and group counts but not the lists, so calling this after Init would hide every
// slot from the lookups while Init still refuses to build them again.
void GlobalSlotManager::ResetCounters() {
    mFrameCount = 0;
    mLastChange = 0;
    mSlotNum = 0;
    mSlotGroupNum = 0;
}

bool GlobalSlotManager::Init(const StreamDefinition* defs, int count) {
    if (mSlotList != nullptr || mSlotGroupList != nullptr) {
        PlatformTrace("SAS::GlobalSlotManager::Init - WARNING the slot groups are already defined\n");
        return false;
    }
    if (defs == nullptr || count <= 0) {
        PlatformTrace("SAS::GlobalSlotManager::Init - WARNING no slot groups given\n");
        return false;
    }
    // The whole table is checked before anything is allocated or stored, so after a refusal Init
    // can be called again with another table.
    s32 slots = 0;
    s32 groups = 0;
    for (int row = 0; row < count; ++row) {
        const StreamDefinition& def = defs[row];
        const s32 subGroups = 1 + (def.mLocalisedStreamSize != 0 ? 1 : 0) + (def.mShaderStreamSize != 0 ? 1 : 0);
        // Each sub-group gets its own full set of slots: 40 streams with both extra sizes set take
        // 3 * 40 = 120 slots and leave 7. The row's stream count is tested alone first, so that
        // the cast and the product after it cannot overflow.
        if (def.mNumStreams > static_cast<u32>(kMaxSlots) || slots + static_cast<s32>(def.mNumStreams) * subGroups > kMaxSlots) {
            PlatformTrace("SAS::GlobalSlotManager::Init - WARNING more than %d slots defined\n", kMaxSlots);
            return false;
        }
        slots += static_cast<s32>(def.mNumStreams) * subGroups;
        groups += subGroups;
    }

    Stream& stream = Stream::msSingleton;
    stream.SetStreamBufferNum(slots);
    Morwel::GlobalAllocator* allocator = Morwel::GlobalAllocator::GetSingleton();
    mSlotList = static_cast<Slot*>(
        allocator->Alloc(static_cast<u32>(sizeof(Slot)) * static_cast<u32>(slots > 0 ? slots : 1), "GlobalSlotManager::mSlotList", 0, 16, 0));
    mSlotGroupList = static_cast<sSlotGroup*>(
        allocator->Alloc(static_cast<u32>(sizeof(sSlotGroup)) * static_cast<u32>(groups), "GlobalSlotManager::mSlotGroupList", 0, 16, 0));
    mSlotNum = slots;
    mSlotGroupNum = groups;

    s32 slot = 0;
    s32 group = 0;
    for (int row = 0; row < count; ++row) {
        const StreamDefinition& def = defs[row];
        const u32 sizes[3] = {def.mStreamSize, def.mLocalisedStreamSize, def.mShaderStreamSize};
        for (s32 sub = eSST_NORMAL; sub <= eSST_SHADER; ++sub) {
            // The normal sub-group is built even with size 0, as the count above assumed. Both
            // passes must agree, or the lists would have the wrong length.
            if (sub != eSST_NORMAL && sizes[sub] == 0) {
                continue;
            }
            sSlotGroup* g = new (&mSlotGroupList[group]) sSlotGroup();
            g->mSlotGroupID = def.mSlotGroupID;
            g->mGroupBasePriority = def.mGroupBasePriority;
            g->mGroupSize = static_cast<s8>(def.mNumStreams);
            // A group's slots are numbered in one unbroken run from here, which
            // GetSlotIndexInGroup relies on: with a first slot of 40, slot 43 has index 3.
            g->mFirstSlotIndx = static_cast<s8>(slot);
            g->mStreamSubType = static_cast<s8>(sub);
            g->mGroupIndx = static_cast<s8>(group);
            g->mSlotRefList = static_cast<Slot**>(allocator->Alloc(
                static_cast<u32>(sizeof(Slot*)) * (def.mNumStreams > 0 ? def.mNumStreams : 1), "GlobalSlotManager::mSlotRefList", 0, 16, 0));
            // A group id of 0 never selects scatter buffers. Sub-groups share their row's id, so
            // the localised and shader ones become scatter buffers together with the normal one.
            const BufferType type = def.mSlotGroupID == mScatterBufferId && mScatterBufferId.mGroupID != 0
                                        ? BUFFERTYPE_SCATTER
                                        : BUFFERTYPE_MAIN;
            for (u32 n = 0; n < def.mNumStreams; ++n, ++slot) {
                Slot* s = new (&mSlotList[slot]) Slot();
                s->SetSlotId(SlotId(slot));
                // The slot is handed over with its buffer because GetSlotId later casts the
                // buffer's mUserData back to a Slot.
                s->SetStreamBufferId(StreamBufferId(stream.SetStreamBuffer(slot, sizes[sub], type, s)));
                s->SetSlotGroupHandle(SlotGroupHandle(g));
                g->mSlotRefList[n] = s;
            }
            ++group;
        }
    }
    // Comes last, once every buffer has been given its size and type.
    stream.Init();
    return true;
}

void GlobalSlotManager::Update() {
    // Counted first, so loads requested by the managers during this step are stamped with the new
    // number.
    ++mFrameCount;
    for (s32 i = 0; i < mSlotNum; ++i) {
        mSlotList[i].Update();
    }
    for (s32 i = 0; i < mSlotGroupNum; ++i) {
        iSlotGroupManager* manager = mSlotGroupList[i].mSlotGroupManager;
        if (manager != nullptr && manager->IsManagerInitialised()) {
            manager->Update();
        }
    }
    // Checked after the managers, so a load they requested in this step already counts as busy.
    // With the last busy step at 10 and the count at 25, GetIdleTime gives 15.
    for (s32 i = 0; i < mSlotNum; ++i) {
        if (mSlotList[i].IsBusy()) {
            mLastChange = mFrameCount;
            break;
        }
    }
}

SlotGroupHandle GlobalSlotManager::GetSlotGroup(SlotGroupId id, StreamSubType subType) const {
    // The first match wins, so if two rows give the same id and sub-type, only the earlier group
    // is found.
    for (s32 i = 0; i < mSlotGroupNum; ++i) {
        if (mSlotGroupList[i].mSlotGroupID == id && mSlotGroupList[i].mStreamSubType == subType) {
            return SlotGroupHandle(&mSlotGroupList[i]);
        }
    }
    return SlotGroupHandle();
}

SlotGroupHandle GlobalSlotManager::GetSlotGroup(SlotId slot) const {
    const Slot* s = GetSlotByID(slot);
    return s != nullptr ? s->GetSlotGroupHandle() : SlotGroupHandle();
}

StreamSubType GlobalSlotManager::GetSlotGroupSubType(SlotGroupHandle handle) {
    return handle.mSlotGroup != nullptr ? static_cast<StreamSubType>(handle.mSlotGroup->mStreamSubType) : eSST_INVALID;
}

SlotGroupId GlobalSlotManager::GetSlotGroupId(SlotGroupHandle handle) {
    return handle.mSlotGroup != nullptr ? handle.mSlotGroup->mSlotGroupID : SlotGroupId();
}

s32 GlobalSlotManager::GetSlotGroupSize(SlotGroupHandle handle) {
    return handle.mSlotGroup != nullptr ? handle.mSlotGroup->mGroupSize : 0;
}

s32 GlobalSlotManager::GetSlotGroupBasePriority(SlotGroupHandle handle) {
    return handle.mSlotGroup != nullptr ? handle.mSlotGroup->mGroupBasePriority : 0;
}

Slot* GlobalSlotManager::GetSlotFromGroup(SlotGroupHandle handle, int n) {
    if (handle.mSlotGroup == nullptr || n < 0 || n >= handle.mSlotGroup->mGroupSize) {
        return nullptr;
    }
    return handle.mSlotGroup->mSlotRefList[n];
}

Slot* GlobalSlotManager::GetSlotByID(SlotId slot) const {
    if (slot.mSlotIDValue < 0 || slot.mSlotIDValue >= mSlotNum || mSlotList == nullptr) {
        return nullptr;
    }
    return &mSlotList[slot.mSlotIDValue];
}

SlotId GlobalSlotManager::GetSlotId(StreamBufferId buffer) const {
    const StreamBuffer* b = Stream::msSingleton.GetStreamBuffer(buffer);
    if (b == nullptr || b->mUserData == nullptr) {
        return SlotId();
    }
    return static_cast<const Slot*>(b->mUserData)->GetSlotId();
}

s32 GlobalSlotManager::GetSlotIndexInGroup(SlotId slot) const {
    const Slot* s = GetSlotByID(slot);
    if (s == nullptr || s->GetSlotGroupHandle().mSlotGroup == nullptr) {
        return -1;
    }
    return slot.mSlotIDValue - s->GetSlotGroupHandle().mSlotGroup->mFirstSlotIndx;
}

void GlobalSlotManager::ResetForTests() {
    Morwel::GlobalAllocator* allocator = Morwel::GlobalAllocator::GetSingleton();
    // The reference lists are reached through the groups, so they are freed before the group list.
    // Both loops need the counts, which are therefore cleared last.
    for (s32 i = 0; i < mSlotGroupNum; ++i) {
        allocator->Free(mSlotGroupList[i].mSlotRefList, 0);
    }
    for (s32 i = 0; i < mSlotNum; ++i) {
        mSlotList[i].~Slot();
    }
    allocator->Free(mSlotList, 0);
    allocator->Free(mSlotGroupList, 0);
    mSlotList = nullptr;
    mSlotGroupList = nullptr;
    mScatterBufferId = SlotGroupId();
    ResetCounters();
}

// [SECTION] Free functions

bool SlotLoad(SlotId slot, const char* name, void* userData, cStreamCBs* callbacks) {
    GlobalSlotManager& manager = GlobalSlotManager::It();
    Slot* s = manager.GetSlotByID(slot);
    if (s == nullptr) {
        PlatformTrace("SAS::SlotLoad - WARNING no slot %d for %s\n", slot.mSlotIDValue, name != nullptr ? name : "(null)");
        return false;
    }
    const FileName fileName(name);
    // An empty result from a non-empty name is a refusal. Passed on, it would be taken as a wish
    // to clear the slot.
    if (fileName.IsEmpty() && name != nullptr && name[0] != '\0') {
        return false;  // refused by FileName (too long), which traced it
    }
    // Set before LoadFile, which may report at once when the file is already there. A null
    // argument keeps the previous callback.
    if (callbacks != nullptr) {
        s->SetFileLoadCallback(callbacks);
    }
    const s32 priority = GlobalSlotManager::GetSlotGroupBasePriority(s->GetSlotGroupHandle());
    return s->LoadFile(fileName, priority, userData) != 0;
}

void SlotUnload(SlotId slot) {
    Slot* s = GlobalSlotManager::It().GetSlotByID(slot);
    if (s != nullptr) {
        // The highest priority puts the clear ahead of waiting loads. For a slot that is already
        // empty the wish is unchanged, so nothing new is queued.
        s->LoadFile(FileName(), kClearPriority, nullptr);
    }
}

}  // namespace SAS
