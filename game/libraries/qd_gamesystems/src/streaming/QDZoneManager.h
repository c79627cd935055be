#pragma once
// World streaming of the current level's visibility zones into the slot group "SSGGame".
// - A zone streams from "Chapters/<level>/Zones/<zone or its substitute>.str" (cutscene zones from
//   "Chapters/<level>/<...>.str"); with no level named, zones have no stream.
// - Zones asked for in one pass get falling priorities, 4 apart, starting at the group's base priority.
// - A tracked-zone request takes effect at the start of the next Process, never inside one.
// - The manager starts disabled; the chapter loader enables it. Main thread only.
#include "Policy/Policy.h"
#include "Policy/ZoneSlotGroupManager.h"
#include "SAS/SASTypes.h"
#include "Visibility/Visibility.h"
#include "platform/types.h"

class QDZoneSlotGroupManager : public SAS::ZoneSlotGroupManager {
public:
    static constexpr int kLevelNameSize = 128;
    static constexpr int kMaxSubstitutes = 128;

    QDZoneSlotGroupManager();
    ~QDZoneSlotGroupManager() override;

    // Null empties it; longer names are cut to 127 characters.
    void SetLevelName(const char* name);
    const char* GetLevelName() const { return mCurrentLevelName; }

    void GenerateStreamNameForZone(char* out, int size, const Visibility::Zone* zone) const override;
    // Shadow zones have no streams: the name stays as the caller passed it ("" with no level or zone).
    void GenerateStreamNameForShadowZone(char* out, int size, const Visibility::Zone* zone) const override;

    // Only while a level is loaded and for zones below index 128; a zone in a slot reloads it.
    void SetZoneFileSubstitute(const Visibility::Zone* zone, const char* file);
    const char* GetZoneFileSubstitute(const Visibility::Zone* zone) const;
    const char* GetZoneFileSubstitute(const char* zoneName) const;
    void ResetZoneFileSubstitutes();

    // The zone a stream buffer of this group was loaded for, or null.
    Visibility::Zone* GetZone(const SAS::StreamBufferId& id) const;

    char mCurrentLevelName[kLevelNameSize] = {};
    const char* mZoneSubstitute[kMaxSubstitutes] = {};
};

class QDZoneManager : public SAS::iZonePolicyManager {
public:
    enum ePolicyIndex : s32 {
        piDummy = 0,
        piCount = 1,
    };

    static QDZoneManager& It();
    // Tests only: forgets the instance, whose blocks went with the heap; the next It() builds a new one.
    static void ResetForTests();

    void Init() override;
    int GetPolicyNum() const override { return piCount; }
    SAS::PolicyTracker* GetPolicies() const override { return const_cast<SAS::PolicyTracker*>(mPolicies); }
    SAS::iPolicy* GetPolicy(ePolicyIndex index) const { return index >= 0 && index < piCount ? mPolicies[index].mPolicy : nullptr; }
    void Process() override;
    void BeginAllocateSlots() override;
    void BeginAllocatingPolicy(SAS::iPolicy* policy) override;
    using iZonePolicyManager::AllocateSlot;
    // The slot index used, or -1 (null zone, or no slot left in the group).
    int AllocateSlot(const Visibility::Zone* zone, int priority) override;
    // Recorded now, applied by the next Process.
    void SetTrackedZone(Visibility::Zone* zone) override;

    bool AttemptLockingFMVSlots(bool lock, void* context) { return mGroup.AttemptLockingFMVSlots(lock, context); }
    bool IsFMVEnabled() const { return mGroup.IsFMVEnabled(); }
    QDZoneSlotGroupManager* GetSlotGroupManager() { return &mGroup; }
    SAS::SlotGroupId GetSlotGroupId() const { return mGroup.GetSlotGroupId(); }
    void SetLevelName(const char* name) { mGroup.SetLevelName(name); }
    Visibility::Zone* GetZone(const SAS::StreamBufferId&) const { return nullptr; }
    bool IsAllZoneLoaded() const { return !mGroup.IsBusy(); }
    bool IsBusy() const { return mGroup.IsBusy(); }
    bool IsZoneResident(Visibility::Zone* zone, bool mustBeDesired) const { return mGroup.IsZoneResident(zone, mustBeDesired); }
    void SetZoneFileSubstitute(const Visibility::Zone* zone, const char* file) { mGroup.SetZoneFileSubstitute(zone, file); }
    const char* GetZoneFileSubstitute(const Visibility::Zone* zone) const { return mGroup.GetZoneFileSubstitute(zone); }
    const char* GetZoneFileSubstitute(const char* zoneName) const { return mGroup.GetZoneFileSubstitute(zoneName); }
    void ResetZoneFileSubstitutes() { mGroup.ResetZoneFileSubstitutes(); }
    // By the visibility module's name, else by a substitute file name (ignoring case).
    Visibility::Zone* FindZone(const char* name) const;
    void UnloadAllZones() { mGroup.Reset(nullptr); }

    s32 mCurrentPriority = 0;
    u32 mNextTrackedZoneFrame = 0;
    Visibility::Zone* mNextTrackedZone = nullptr;

private:
    QDZoneManager();

    QDZoneSlotGroupManager mGroup;
    SAS::DummyZonePolicy mDummyPolicy;
    SAS::PolicyTracker mPolicies[piCount];
};
