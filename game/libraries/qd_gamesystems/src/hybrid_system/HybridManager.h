#pragma once
// The entity manager: numbers the registered types, creates entities in the memory of the current
// stream buffer, keeps them in an active and an inactive list ordered by priority band (0, 1, 2; lower
// first; linking order within a band) and in 256 name-hash buckets, and updates the active ones each
// logic step: physics first (in-game timeline), then every entity of the running timeline, its
// per-step plugins in plugin-table order before the entity itself. Deferred, asleep and (by being in
// the inactive list) switched-off entities are skipped.
//  - The walk positions (mpHybridIterator) always hold the next entity to visit, so an entity may
//    switch itself or others off, or destroy the next one, during its update.
//  - Two modules drive it: "HybridClassManagerInGameProxy" (timeline 0) and
//    "HybridClassManagerContinuousProxy" (timeline 1).
// Main thread only.
#include "ModuleSystem/iModule.h"
#include "SAS/SASTypes.h"
#include "Stream/Stream.h"
#include "hybrid_system/Hybrid.h"

class HybridManager {
public:
    static constexpr u32 kMaxHybridTypes = 512;
    static constexpr u32 kMaxPluginTypes = 256;
    static constexpr u32 kNameBuckets = 256;
    static constexpr u32 kBands = 3;
    enum eList : u32 { eLIST_ACTIVE = 0, eLIST_INACTIVE = 1 };

    // Registers the types of the type list, numbers every registered type (the record registered last
    // gets index 0) and completes the plugin tables on a scratch object of each type. Returns 0.
    int PreInit(Zeph::Allocator::ITaggedAllocator* allocator);
    // Returns 0.
    int SimUpdate(const cTime& time);
    void UpdatePhysics();

    // Null for an unregistered type index or when the stream buffer has no room.
    Hybrid* HybridCreate(HybridSeed* seed);
    void HybridDestroy(Hybrid* entity);
    void HybridLink(Hybrid* entity, Hybrid** list);
    void HybridUnlink(Hybrid* entity);
    void HybridMoveToActive(Hybrid* entity);
    void HybridMoveToInactive(Hybrid* entity);

    void StreamPrepareCallback(const SAS::StreamBufferId& buffer);
    void LinkDeferredHybrids();
    void DeferrForUnload_Hybrids(const SAS::StreamBufferId& buffer);
    void Sleep_Hybrids(const SAS::StreamBufferId& buffer);
    void Wake_Hybrids(const SAS::StreamBufferId& buffer);

    // The first type whose name equals name ignoring case; 0 when none does.
    u32 GetHybridID(const char* name) const;
    const char* GetpHybridName(u32 index) const;
    // The counts never exceed the arrays; the second bounds let the optimiser see that too.
    HybridInfo* GetpHybridInfo(u32 index) const {
        return index < mHybridCount && index < kMaxHybridTypes ? mpHybridInfos[index] : nullptr;
    }
    HybridPluginInfo* GetpPluginInfo(u32 index) const {
        return index < mPluginCount && index < kMaxPluginTypes ? mpPluginInfos[index] : nullptr;
    }
    HybridInfo* GetpHybridInfoByNameHash(u32 hash) const;
    HybridPluginInfo* GetpPluginInfoByNameHash(u32 hash) const;
    // The entity's first plugin of the kind; null for a null entity, a kind of 132 or more, or none.
    HybridPlugin* GetpPlugin(const Hybrid* entity, u32 kind) const;
    // Its n-th (from 0) plugin of the kind, or null.
    HybridPlugin* GetpPluginIndexed(Hybrid* entity, u32 kind, u32 n) const;
    Hybrid* GetpHybridFromEntityNameHash(u32 hash) const;
    Hybrid* GetpHybridFromGUID(const u32* hash) const { return hash != nullptr ? GetpHybridFromEntityNameHash(*hash) : nullptr; }
    // Null for a null or empty name; hash 0 means "hash the name"; the name must match exactly.
    Hybrid* GetpHybridFromEntityName(const char* name, u32 hash) const;

    static constexpr u32 NameBucket(u32 hash) { return (hash ^ hash >> 8 ^ hash >> 16 ^ hash >> 24) & 0xFFu; }

    // Tests only: forgets every entity, type number and registration (the records stay built).
    void ResetForTests();

    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    u32 mHybridCount = 0;
    u32 mPluginCount = 0;
    u32 mHybridSizeMax = 0;
    HybridInfo* mpHybridInfos[kMaxHybridTypes] = {};
    HybridPluginInfo* mpPluginInfos[kMaxPluginTypes] = {};
    HybridPluginOffset* mpPluginOffsets = nullptr;
    Hybrid* mpHybridList[2] = {};
    Hybrid* mpHybridIterator[2] = {};
    Hybrid* HashNameTable[kNameBuckets] = {};
    Hybrid* mpHybridByPriorityHead[2][kBands] = {};
    Hybrid* mpHybridByPriorityTail[2][kBands] = {};
    Visibility::CellMask mVisibleCellMask;

    static inline HybridInfo* mpHybridInfosList = nullptr;
    static inline HybridPluginInfo* mpPluginInfosList = nullptr;

private:
    // Visits every entity of one list through that list's walk position.
    template <typename Visit>
    void Walk(u32 list, Visit visit);
    void RemoveFromNameTable(Hybrid* entity);
    // Refuses every type whose plugin table names a plugin without a registered type (asked: the
    // plugins answered their own indices on a scratch object; otherwise they are matched by kind).
    void CheckPluginTypes(bool asked);
    // The type's physics plugin and per-step plugins, from its completed plugin table.
    static void ListUpdatedPlugins(HybridInfo* info);
};

extern constinit HybridManager gHybridManager;
// The lists are ordered by band.
extern bool gbPrioritisedHybrids;

// The stream system's sleep callback: asleep puts the buffer's entities to sleep, anything else wakes them.
void SleepHybrids(const SAS::StreamBufferId& buffer, SAS::SleepState state);

class HybridManagerInGameProxy final : public iModule {
public:
    const char* GetpModuleName() const override { return "HybridClassManagerInGameProxy"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator* allocator) override;
    int PostDeInit() override { return MODULE_DONE; }
    // Adds the "Entity" asset handler, clears the pending references, installs SleepHybrids.
    int Init() override;
    int DeInit() override;
    int SimUpdate(const cTime& time) override { return gHybridManager.SimUpdate(time); }
    int Render(sRenderView&, const cTime&) override { return MODULE_DONE; }
};

class HybridManagerContinuousProxy final : public iModule {
public:
    const char* GetpModuleName() const override { return "HybridClassManagerContinuousProxy"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator* allocator) override;
    int PostDeInit() override { return MODULE_DONE; }
    int Init() override { return MODULE_DONE; }
    int DeInit() override { return MODULE_DONE; }
    int SimUpdate(const cTime& time) override { return gHybridManager.SimUpdate(time); }
    int Render(sRenderView&, const cTime&) override { return MODULE_DONE; }
};

extern HybridManagerInGameProxy gHybridManagerInGameProxy;
extern HybridManagerContinuousProxy gHybridManagerContinuousProxy;
