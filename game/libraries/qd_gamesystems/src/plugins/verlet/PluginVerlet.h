#pragma once
// The verlet plugin (kind 128), as far as the verlet data manager needs it: its body and head sets, the
// reset that the manager calls when a set's bank unloads, and the step that its skeleton callback runs
// for each set. Finding banks, bone mapping and the skeleton callback itself are not built yet.
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "verlet/VerletData.h"

class PluginVerlet : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_VERLET;

    struct VerletSet {
        bool m_IsDirty = true;  // the particles go back on their bones before the next simulation
        u32 m_VerletFileNameHash = 0;
        VerletInstance* m_pVerlet = nullptr;
    };

    // Frees the entity's instances and marks both sets dirty without one, so that both banks are looked
    // up again. Returns 1.
    bool ResetPlugin();
    // The skeleton callback's step for each set with an instance: simulates when dt > 0, then puts every
    // particle with a non-finite coordinate back on its bone's translation.
    void SimulateSets(const cMatrix& entityWorld, f32 dt);
    // As above for one instance.
    static void SimulateInstance(VerletInstance& instance, const cMatrix& entityWorld, f32 dt);

    void DeInit() override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    VerletSet m_VerletSet[2];  // body, head
    u32 mResetCount = 0;       // ResetPlugin calls, for the owner's diagnostics

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginVerletInfo;
