#pragma once
// Streaming policies. A policy manager decides, once per update, which files the slots of one slot
// group should hold: each enabled policy in turn asks for files, and each request gets the next slot
// of the group until the group is full, so earlier policies win when space runs out.
// - A file asked for twice in one update keeps the position it got first.
// - Priority kGroupBasePriority stands for the group's base priority.
// - The zone variant tracks a visibility zone (or a world position), publishes the cells of the zones
//   resident in its slots to the visibility module, and runs its policies only while a level is loaded.
// - Main thread only.
#include "Maths/cVector.h"
#include "SAS/SASTypes.h"
#include "Visibility/Visibility.h"
#include "platform/types.h"

namespace SAS {

class iPolicyManager;
class iZonePolicyManager;
class iSlotGroupManager;
class ZoneSlotGroupManager;

class iPolicy {
public:
    iPolicy() = default;
    virtual ~iPolicy() { mEnabled = false; }
    virtual void Init() {}
    virtual void UnInit() {}
    virtual void Enable(bool enable) { mEnabled = enable; }
    virtual bool IsEnabled() const { return mEnabled; }
    virtual void AllocateSlots(iPolicyManager* manager) = 0;

    bool mEnabled = true;
};

class iZonePolicy : public iPolicy {
public:
    // Asks the zone form with the same manager; a manager that is not a zone manager is asked nothing.
    void AllocateSlots(iPolicyManager* manager) override;
    virtual void AllocateSlots(iZonePolicyManager* manager) = 0;
};

class DummyZonePolicy : public iZonePolicy {
public:
    using iZonePolicy::AllocateSlots;
    void AllocateSlots(iZonePolicyManager*) override {}
};

// Asks for the tracked zone's neighbours in the level's load order for arrival from the zone tracked
// before it.
class NeighborZonePolicy : public iZonePolicy {
public:
    using iZonePolicy::AllocateSlots;
    void AllocateSlots(iZonePolicyManager* manager) override;

    Visibility::Zone* mCurrentTrackedZone = nullptr;
    Visibility::Zone* mLastTrackedZone = nullptr;
};

struct PolicyTracker {
    u32 mSlotMask = 0;  // bit n: the policy asked for slot n in the current update
    iPolicy* mPolicy = nullptr;
};

class iPolicyManager {
public:
    explicit iPolicyManager(iSlotGroupManager* slotGroupManager) : mSlotGroupManager(slotGroupManager) {}
    virtual ~iPolicyManager() = default;
    iPolicyManager(const iPolicyManager&) = delete;
    iPolicyManager& operator=(const iPolicyManager&) = delete;

    // Once: the slot-group manager, then every policy (its mask cleared).
    virtual void Init();
    virtual void UnInit();
    virtual int GetPolicyNum() const = 0;
    // One update, while enabled.
    virtual void Process();
    // The slot position used for the file, or -1 when the group has no slot left for it.
    virtual int AllocateSlot(const FileName& name, int priority, void* userData);
    virtual void ClearSlot(const FileNameHash& file, void* userData);
    virtual void BeginAllocateSlots();
    virtual void BeginAllocatingPolicy(iPolicy*) {}
    virtual void FinishAllocatingPolicy(iPolicy*) {}
    virtual void FinishAllocatingSlots();
    virtual PolicyTracker* GetPolicies() const = 0;

    void Enable(bool enable) { mEnabled = enable; }
    bool IsEnabled() const { return mEnabled; }
    bool IsInitialized() const { return mInitialized; }
    bool IsAllSlotAllocated() const;
    s32 GetSlotGroupBasePriority() const;
    iSlotGroupManager* GetSlotGroupManager() const { return mSlotGroupManager; }

    iSlotGroupManager* mSlotGroupManager;
    bool mInitialized = false;
    bool mEnabled = false;
    bool mAllocateSlotEnabled = false;
    s32 mCurrentPolicy = 0;
    s32 mAllocatedSlotNum = 0;
};

class iZonePolicyManager : public iPolicyManager {
public:
    explicit iZonePolicyManager(ZoneSlotGroupManager* slotGroupManager);

    void Init() override;
    void UnInit() override;
    // Publishes the resident cells; runs the policies only while the visibility module has a level.
    void Process() override;
    // Zone managers place zones, not files.
    int AllocateSlot(const FileName&, int, void*) override { return -1; }
    virtual int AllocateSlot(const Visibility::Zone* zone, int priority) = 0;
    virtual void SetTrackedZone(Visibility::Zone* zone) { mTrackedZone = zone; }

    // The tracked zone, as long as the visibility module still knows it (else null from then on).
    Visibility::Zone* GetTrackedZone();
    const char* GetTrackedZoneName();
    // Tracks the zone that contains the position.
    void SetTrackedPosition(const cVector& position);
    const cVector& GetTrackedPosition() const { return mTrackedPosition; }
    Visibility::CellMask GetResidentCells() const;
    ZoneSlotGroupManager* GetZoneSlotGroupManager() const;

    Visibility::Zone* mTrackedZone = nullptr;
    cVector mTrackedPosition{0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace SAS
