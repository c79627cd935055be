#pragma once
// "HybridCombatAI": a record of combat tuning values that older level data places. It keeps a copy of
// its whole seed and lets tweaks change it; nothing in this program acts on it.
#include "Common/Endian.h"
#include "hybrid_system/Hybrid.h"

struct HybridSeedCombatAI : HybridSeed {
    static constexpr u32 kValues = 18;
    // Numbers and identifiers as the file stores them (big-endian words), in field-table order.
    Zeph::Endian::BigU32 mValues[kValues];
};

class cHybridCombatAI : public Hybrid {
public:
    void Init(HybridSeed* seed) override;
    // Fields 0 to 17 store the new word into the copy; any other is ignored.
    void Tweak(u32 field, const void* value) override;

    HybridSeedCombatAI mData{};

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridInfo gHybridCombatAIInfo;
