#pragma once
// "HybridNpcControlArea": a region of older level data that sets how many background characters live
// in it and their mix of gender, age and look. Its draws come from the game's critical random stream.
#include "Common/Endian.h"
#include "hybrid_system/Hybrid.h"
#include "plugins/region/PluginRegion.h"

struct HybridSeedNpcControlArea : HybridSeed {
    Zeph::Endian::BigU32 mPopulation;         // "Population"
    Zeph::Endian::BigF32 mMalePercentage;     // "Male-Female Ratio": percent male
    Zeph::Endian::BigF32 mOldPercentage;      // "Old-Young Ratio": percent old
    Zeph::Endian::BigF32 mDistribution[4];    // "Distribution 1" to "Distribution 4": weights of the four looks
};

// Character types: one look bit, one gender bit and one age bit.
enum ENpcCharacterType : u32 {
    eNPC_LOOK_1 = 0x01,
    eNPC_LOOK_2 = 0x02,
    eNPC_LOOK_3 = 0x04,
    eNPC_LOOK_4 = 0x08,
    eNPC_MALE = 0x10,
    eNPC_FEMALE = 0x20,
    eNPC_YOUNG = 0x40,
    eNPC_OLD = 0x80,
};

class cHybridNpcControlArea : public Hybrid {
public:
    static constexpr u32 kMaxPopulation = 20;
    static constexpr u32 kLooks = 4;

    // Population limited to 20; the four weights (with the fifth, empty slot) scaled to sum 1, or 0.25
    // each when they sum to 0; the valid-type bits of every look, gender and age that can occur.
    void Init(HybridSeed* seed) override;
    // A look, a gender and an age drawn within the valid bits, combined; 0 for an empty area.
    u32 GetOneValidCharacterType() const;

    u32 mValidCharTypes = 0;
    u32 mPopulation = 0;
    float mMalePercentage = 50.0f;
    float mOldPercentage = 50.0f;
    float mDistribution[kLooks + 1] = {};
    u32 mCurrentCellID = 0x7FFF;
    PluginRegion mRegion;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

// Population 5, both ratios 50 and the four weights 25 each.
void HybridSeedNpcControlArea_Init(HybridSeed* seed);

extern constinit HybridInfo gHybridNpcControlAreaInfo;
