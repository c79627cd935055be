#pragma once
// "HybridCutscenePreloadTrigger": a region naming up to four streaming zones, and the zone policy that
// asks for them. While the zone manager's tracked position lies inside a registered region, the policy
// asks for that region's four zones at the lowest priority; where regions overlap, the one registered
// last wins. The policy is built on first use (PreLoadZonePolicy::It) and lives until exit; tests can
// tear it down. Main thread only.
#include "Common/Endian.h"
#include "Policy/Policy.h"
#include "hybrid_system/Hybrid.h"
#include "plugins/region/PluginRegion.h"

struct HybridSeedCutscenePreloadTrigger : HybridSeed {
    Zeph::Endian::BigU32 mStartOff;   // "StartOff": low 8 bits kept
    Ptr32<const char> mLoadZone[4];   // "LoadZone1" .. "LoadZone4": zone names, or null
};

class cHybridCutscenePreloadTrigger : public Hybrid {
public:
    static constexpr u32 kLoadZones = 4;

    void Init(HybridSeed* seed) override;
    void DeInit() override;

    PluginRegion mRegion;
    u8 mStartOff = 0;
    u8 mReturnControlSlowly = 0;
    Visibility::Zone* mLoadZone[kLoadZones] = {};
    cHybridCutscenePreloadTrigger* mNextPreloadBox = nullptr;
    cHybridCutscenePreloadTrigger* mPrevPreloadBox = nullptr;

    static inline u32 mBaseID = 0;
};

class PreLoadZonePolicy : public SAS::iZonePolicy {
public:
    static constexpr int kPreloadPriority = -2147483647 - 1;

    // Built, enabled and given the kind's id on the first call.
    static PreLoadZonePolicy& It();
    // Tests only: the next It() builds a new instance.
    static void ResetForTests();

    void AddPreloadBox(cHybridCutscenePreloadTrigger* box);
    void RemovePreloadBox(cHybridCutscenePreloadTrigger* box);
    using SAS::iZonePolicy::AllocateSlots;
    void AllocateSlots(SAS::iZonePolicyManager* manager) override;

    u32 mHybridCutscenePreloadTriggerType = 0;
    cHybridCutscenePreloadTrigger* mFirstPreloadBox = nullptr;
};

extern constinit HybridInfo gHybridCutscenePreloadTriggerInfo;
