#pragma once
// Event streams: files asked for by name in the virtual slot group "SSGEvent" (no policy of its own asks
// for any). Other systems ask whether an event stream is loaded; the chapter loader empties the group.
// Enabled from construction. Main thread only.
#include "Policy/Policy.h"
#include "SAS/SASTypes.h"
#include "Slots/SlotGroupManager.h"
#include "platform/types.h"

class EventSlotGroupManager : public SAS::VirtualSlotGroupManager {
public:
    EventSlotGroupManager() : VirtualSlotGroupManager(SAS::SlotGroupId("SSGEvent")) {}
    // Always 1: a missing "SSGEvent" group leaves the manager without slots, not the caller in error.
    bool Init() override {
        VirtualSlotGroupManager::Init();
        return true;
    }
    bool UnInit() override {
        VirtualSlotGroupManager::UnInit();
        return true;
    }
};

class QDEventSlotManager : public SAS::iPolicyManager {
public:
    enum ePolicyIndex : s32 {
        piDummy = 0,
        piCount = 1,
    };

    static QDEventSlotManager& It();
    // Tests only: forgets the instance, whose blocks went with the heap; the next It() builds a new one.
    static void ResetForTests();

    int GetPolicyNum() const override { return piCount; }
    SAS::PolicyTracker* GetPolicies() const override { return const_cast<SAS::PolicyTracker*>(mPolicies); }

    bool IsEventStreamLoaded(SAS::FileNameHash hash) const { return mGroup.IsFileReady(hash); }
    bool IsBusy() const { return mGroup.IsBusy(); }
    SAS::SlotGroupId GetSlotGroupId() const { return mGroup.GetSlotGroupId(); }
    s32 GetEventSlotNum() const { return mGroup.GetSlotNum(); }
    void UnloadAllEventSlots() { mGroup.Reset(nullptr); }
    EventSlotGroupManager& Group() { return mGroup; }

private:
    QDEventSlotManager();

    EventSlotGroupManager mGroup;
    SAS::DummyZonePolicy mDummyPolicy;
    SAS::PolicyTracker mPolicies[piCount];
};
