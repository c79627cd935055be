#pragma once
// Plugin kind 45: an entity that can burn. Once ignited it runs through up to four effect plugins, its
// levels of fire weakest first: growing to the strongest over the first half of a burn cycle and dying
// down over the second, or showing the strongest for ever when the cycle is -1 s. While burning it sets
// fire to the flammable entities within its radius every 5 s. The level count is held to the effects
// actually added, so a seed asking for more levels than there are effects never shows an empty slot, and
// an entity without effects never burns. Times are on the active timeline's game clock.
#include "Common/Endian.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "plugins/animate/PluginAnimate.h"

class PluginBrisa;

struct PluginSeedFlammable : HybridPluginSeed {
    Zeph::Endian::BigU32 mNumFireEffects;  // "Number of levels of fire"
    Zeph::Endian::BigF32 mRadius;          // "Radius this will ignite other things"
    Zeph::Endian::BigF32 mBurningTime;     // "Time to complete burn cycle": s; -1 for ever
    Zeph::Endian::BigU32 mStartIgnited;    // "Start ignited": bit 0
    Zeph::Endian::BigF32 mOffset[4];       // "Offset where effects should be"
    Ptr32<const char> mBoneName;           // "Optional bone for effect"
};
static_assert(sizeof(PluginSeedFlammable) == 52 && offsetof(PluginSeedFlammable, mOffset) == 32 &&
              offsetof(PluginSeedFlammable, mBoneName) == 48);

class PluginFlammable : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_FLAMMABLE;
    static constexpr u32 kMaxEffects = 4;
    static constexpr s32 kNeighbourCheckMs = 5000;

    void Init(HybridPluginSeed* seed) override;
    void SimUpdate(const cTime& time) override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    // Into the first free slot; a fifth is ignored. Weakest level first.
    void AddFlammableEffect(PluginBrisa* effect);
    // A burning entity is not ignited anew; one without effects cannot burn.
    void Ignite();
    void Extinguish();

    static void SeedDefaults(HybridPluginSeed* seed);

    PluginBrisa* m_pEffects[kMaxEffects] = {};
    PluginAnimate* m_Animate = nullptr;
    cTime m_TimeBurnStarted = cTime(0);
    cTime m_TimeBetweenNeighbourCheck = cTime(0);
    cVector m_Offset = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    s32 m_NumFireEffects = 1;
    s32 m_CurrentEffect = 0;
    PluginAnimate::BoneIdentifier m_BoneId;
    f32 m_Radius = 0.0f;
    f32 m_BurningTime = 0.0f;
    bool m_StartIgnited = false;
    bool m_FirstUpdate = false;
    bool m_Burning = false;

    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    u32 EffectsAdded() const;
    // The level count the seed asked for, held to 1..the effects added.
    s32 Levels() const;
    void CalculateCurrentEffect(const cTime& time);
    void CheckForNeighbours(const cTime& time);
    void Place(PluginBrisa* effect, const cMatrix& placement) const;
    void SwitchOff(s32 index) const;
};

extern constinit HybridPluginInfo gPluginFlammableInfo;
