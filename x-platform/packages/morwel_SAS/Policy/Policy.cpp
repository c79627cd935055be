/*
 * Shares out the slots of a group among policies, once per update. Process resets the count of
 * positions given out, notes the running policy in mCurrentPolicy and calls its AllocateSlots,
 * which calls back into the manager's AllocateSlot. That call picks the position, marks it in the
 * running policy's mask and hands the file to the slot group manager. The zone manager puts the
 * publishing of resident cells and a level check in front of the same loop, and its policies ask
 * for zones instead of files.
 */
#include "Policy/Policy.h"

#include "Policy/ZoneSlotGroupManager.h"
#include "Slots/SlotGroupManager.h"

namespace SAS {

// [SECTION] Policies

void iZonePolicy::AllocateSlots(iPolicyManager* manager) {
    if (auto* zoneManager = dynamic_cast<iZonePolicyManager*>(manager)) {
        AllocateSlots(zoneManager);
    }
}

void NeighborZonePolicy::AllocateSlots(iZonePolicyManager* manager) {
    if (manager == nullptr) {
        return;
    }
    Visibility::Zone* tracked = manager->GetTrackedZone();
    // Without a tracked zone nothing is requested, and both remembered zones stay as they are.
    if (tracked == nullptr) {
        return;
    }
    // A zone remembered from a level that has gone since reads as none.
    const Visibility::Zone* last = Visibility::VisibilityModule::msSingleton.DynamicCastToZone(mLastTrackedZone);
    Visibility::ZoneLoadOrderIterator order = tracked->GetZoneLoadOrder(last);
    for (Visibility::Zone* zone = order.GetFirst(); zone != nullptr; zone = order.GetNext()) {
        manager->AllocateSlot(zone, kGroupBasePriority);
    }
    // The pair shifts only on a change of zone; shifting on each update would soon make the last
    // zone equal to the current one.
    if (tracked != mCurrentTrackedZone) {
        mLastTrackedZone = mCurrentTrackedZone;
        mCurrentTrackedZone = tracked;
    }
}

// [SECTION] Policy manager

void iPolicyManager::Init() {
    if (mInitialized) {
        return;
    }
    // The group is set up before the policies and, in UnInit, taken down after them, so a policy's
    // Init and UnInit both run while the group is still up.
    if (mSlotGroupManager != nullptr) {
        mSlotGroupManager->Init();
    }
    PolicyTracker* policies = GetPolicies();
    for (int i = 0; i < GetPolicyNum(); ++i) {
        policies[i].mSlotMask = 0;
        if (policies[i].mPolicy != nullptr) {
            policies[i].mPolicy->Init();
        }
    }
    mInitialized = true;
}

void iPolicyManager::UnInit() {
    if (!mInitialized) {
        return;
    }
    mInitialized = false;
    PolicyTracker* policies = GetPolicies();
    for (int i = 0; i < GetPolicyNum(); ++i) {
        policies[i].mSlotMask = 0;
        if (policies[i].mPolicy != nullptr) {
            policies[i].mPolicy->UnInit();
        }
    }
    if (mSlotGroupManager != nullptr) {
        mSlotGroupManager->UnInit();
    }
}

// The test is >= because AllocateSlot goes on counting past the end: a fifth new file in a group
// of four leaves the count at 5. Without a group manager the answer is true, which ends Process
// after its first enabled policy.
bool iPolicyManager::IsAllSlotAllocated() const {
    return mSlotGroupManager == nullptr || mAllocatedSlotNum >= mSlotGroupManager->GetSlotNum();
}

s32 iPolicyManager::GetSlotGroupBasePriority() const {
    return mSlotGroupManager != nullptr ? mSlotGroupManager->GetSlotGroupBasePriority() : 0;
}

void iPolicyManager::BeginAllocateSlots() {
    mAllocateSlotEnabled = true;
    mAllocatedSlotNum = 0;
}

void iPolicyManager::FinishAllocatingSlots() { mAllocateSlotEnabled = false; }

void iPolicyManager::Process() {
    if (!mEnabled) {
        return;
    }
    BeginAllocateSlots();
    PolicyTracker* policies = GetPolicies();
    for (int i = 0; i < GetPolicyNum(); ++i) {
        mCurrentPolicy = i;
        policies[i].mSlotMask = 0;
        iPolicy* policy = policies[i].mPolicy;
        // The begin and finish hooks run as a pair for disabled and empty entries too, so an
        // override must accept a null policy.
        BeginAllocatingPolicy(policy);
        if (policy != nullptr && policy->IsEnabled()) {
            policy->AllocateSlots(this);
            FinishAllocatingPolicy(policy);
            if (IsAllSlotAllocated()) {
                break;
            }
        } else {
            FinishAllocatingPolicy(policy);
        }
    }
    FinishAllocatingSlots();
}

int iPolicyManager::AllocateSlot(const FileName& name, int priority, void* userData) {
    if (mSlotGroupManager == nullptr) {
        return -1;
    }
    // Only positions below the count were given out in this update; a file found further on is
    // left from an earlier one and is placed afresh. With two positions given out, a file found at
    // 1 keeps 1, while a file found at 3 moves to 2 and the count becomes 3.
    int position = mSlotGroupManager->FindSlotIndx(name.GetHash());
    if (position < 0 || position >= mAllocatedSlotNum) {
        position = mAllocatedSlotNum++;
    }
    if (priority == kGroupBasePriority) {
        priority = GetSlotGroupBasePriority();
    }
    // Shifting a 32-bit value by 32 or more is undefined, so positions from 32 up get no bit. The
    // bit is set before the group check below, so the mask also shows requests past the end.
    if (position < 32 && mCurrentPolicy >= 0 && mCurrentPolicy < GetPolicyNum()) {
        GetPolicies()[mCurrentPolicy].mSlotMask |= 1u << position;
    }
    // Asking beyond the group is the caller's error; nothing is requested.
    if (position >= mSlotGroupManager->GetSlotNum()) {
        return -1;
    }
    mSlotGroupManager->SetSlot(position, name, priority, userData);
    return position;
}

void iPolicyManager::ClearSlot(const FileNameHash& file, void*) {
    if (mSlotGroupManager != nullptr) {
        mSlotGroupManager->ClearSlot(file, nullptr);
    }
}

// [SECTION] Zone policy manager

iZonePolicyManager::iZonePolicyManager(ZoneSlotGroupManager* slotGroupManager) : iPolicyManager(slotGroupManager) {}

ZoneSlotGroupManager* iZonePolicyManager::GetZoneSlotGroupManager() const {
    return static_cast<ZoneSlotGroupManager*>(mSlotGroupManager);
}

void iZonePolicyManager::Init() {
    iPolicyManager::Init();
    // The base returns early when already initialised, but the tracked zone is dropped either way.
    mTrackedZone = nullptr;
}

void iZonePolicyManager::UnInit() {
    mTrackedZone = nullptr;
    iPolicyManager::UnInit();
}

Visibility::Zone* iZonePolicyManager::GetTrackedZone() {
    // The result is stored back, so a zone the module no longer knows is forgotten for good.
    mTrackedZone = Visibility::VisibilityModule::msSingleton.DynamicCastToZone(mTrackedZone);
    return mTrackedZone;
}

const char* iZonePolicyManager::GetTrackedZoneName() {
    const Visibility::Zone* zone = GetTrackedZone();
    return zone != nullptr ? zone->mName.Get() : nullptr;
}

void iZonePolicyManager::SetTrackedPosition(const cVector& position) {
    mTrackedPosition = position;
    // Goes through the virtual setter, so a derived manager's SetTrackedZone also sees zones found
    // by position.
    SetTrackedZone(Visibility::VisibilityModule::msSingleton.FindZone(position));
}

Visibility::CellMask iZonePolicyManager::GetResidentCells() const {
    const ZoneSlotGroupManager* zones = GetZoneSlotGroupManager();
    return zones != nullptr ? zones->GetResidentCells() : Visibility::CellMask();
}

void iZonePolicyManager::Process() {
    Visibility::VisibilityModule& visibility = Visibility::VisibilityModule::msSingleton;
    // Done before the level check and even while the manager is disabled. With no level the mask
    // is a default one, which replaces the cells of a level that has gone.
    visibility.mResidentCells = GetResidentCells();
    if (visibility.mLevel != nullptr) {
        iPolicyManager::Process();
    }
}

}  // namespace SAS
