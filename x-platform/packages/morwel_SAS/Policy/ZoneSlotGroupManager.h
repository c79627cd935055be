#pragma once
// The zone slot group: each slot of the group streams one visibility zone of the current level. The
// zone policy manager names the wanted zones (SetSlot); once per streaming step the wanted zones are
// placed into the slots that already hold them, or else into the least recently requested ones.
// - A slot's user data is the zone it was loaded for; the cells of zones whose slots are loaded are
//   the resident cells.
// - The movie player can borrow the first two slots (AttemptLockingFMVSlots): they are cleared and
//   skipped by zone loading until it gives them back.
// - Level files ("ZDFR" assets) become the visibility module's current level through LevelHandler.
// - Main thread only.
#include "Rill/RillAssetManager.h"
#include "Slots/SlotGroupManager.h"
#include "Visibility/Visibility.h"
#include "platform/types.h"

namespace SAS {

// The handler of level files: the loaded block becomes the visibility module's current level.
class LevelHandler : public cRillAssetHandler {
public:
    virtual ~LevelHandler() = default;
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    // False when the block is not a level (the trace says why).
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;
};

// Registered by no configuration.
class StreamDirectoryHandler : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
};

class ZoneSlotGroupManager : public iSlotGroupManager {
public:
    static constexpr int kStreamNameSize = 256;

    struct DesiredZone {
        Visibility::Zone* mDesiredZone = nullptr;
        s32 mPriority = 0;
        s32 mAssignedSlot = -1;  // -1 while not placed
    };

    explicit ZoneSlotGroupManager(SlotGroupId id, StreamSubType subType = eSST_NORMAL)
        : iSlotGroupManager(id, subType) {}
    // Takes the level handler out of the registry again.
    ~ZoneSlotGroupManager() override;

    using iSlotGroupManager::ClearSlot;
    using iSlotGroupManager::FindSlotIndx;
    using iSlotGroupManager::ReloadSlot;
    using iSlotGroupManager::SetSlot;

    // Registers the level handler (once), takes the group and makes the desired-zone list.
    bool Init() override;
    bool UnInit() override;
    void Reset(void* userData) override;
    void ClearSlot(FileNameHash, void*) override {}
    bool IsBusy() const override;
    bool IsSlotBusy(int i) const override;
    void Update() override;

    virtual void ClearSlot(const Visibility::Zone* zone);
    virtual void ReloadSlot(int i);
    // The zone's stream name; the base copies the zone's name, cut to fit, always terminated.
    virtual void GenerateStreamNameForZone(char* out, int length, const Visibility::Zone* zone) const;
    virtual void GenerateStreamNameForShadowZone(char* out, int length, const Visibility::Zone* zone) const;
    virtual s32 SetSlot(int i, const FileName& name, s32 priority);

    // Entry i wants the zone at that priority (placed by the next Update).
    void SetSlot(int i, const Visibility::Zone* zone, s32 priority);
    s32 FindSlotIndx(const Visibility::Zone* zone) const;
    bool IsZoneResident(const Visibility::Zone* zone, bool mustBeDesired) const;
    bool IsFMVEnabled() const { return mFMVContext != nullptr; }
    bool IsSlotFMVLocked(int i) const { return mFMVContext != nullptr && (i == 0 || i == 1); }
    // lock: clears slots 0 and 1 for the movie and locks the zone heaps of the last two zone slots;
    // true once neither slot is loading. unlock (with the same context): gives everything back; true.
    bool AttemptLockingFMVSlots(bool lock, void* context);
    Visibility::CellMask GetResidentCells() const;
    const DesiredZone* GetDesiredZone(int i) const;

    LevelHandler* mpLevelHandler = nullptr;
    DesiredZone* mDesiredZoneList = nullptr;
    bool mPause = false;
    void* mFMVContext = nullptr;

private:
    bool LoadZone(DesiredZone& entry);
    bool HasUnplacedZone() const;
    void FreeDesiredZones();
    void LockMovieHeaps(bool locked) const;
};

}  // namespace SAS
