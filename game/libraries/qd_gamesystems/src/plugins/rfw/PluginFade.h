#pragma once
// The fade plugin (kind 108): fades the models of its entity (the model plugin's instance, the render
// plugin's prop, the skinned render plugin's skin) in and out over set times, optionally after a delay,
// and can make the faded-in level oscillate. Levels run from 0 (shown) to 1 (faded away) within a lower
// and an upper value. Times are the active timeline's game clock in milliseconds.
#include "Common/Endian.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

class cModelInstance;
class cModelProp;
class cModelSkin;

struct PluginSeedFade : HybridPluginSeed {
    Zeph::Endian::BigU32 mEnableFade;           // "EnableFade"
    Zeph::Endian::BigU32 mFadeInTimeMS;         // "FadeInTime" (signed)
    Zeph::Endian::BigU32 mFadeOutTimeMS;        // "FadeOutTime" (signed)
    Zeph::Endian::BigU32 mPreFadeDelayTimeMS;   // "PreFadeDelayTime" (signed)
    Zeph::Endian::BigF32 mFadeRangeUpper;       // "FadeRangeUpper"
    Zeph::Endian::BigF32 mFadeRangeLower;       // "FadeRangeLower"
    Zeph::Endian::BigU32 mStartFadedOut;        // "StartFadedOut"
    Zeph::Endian::BigF32 mFadeOscillationFreq;  // "OscillationFrequency": per second
    Zeph::Endian::BigF32 mFadeOscillationMag;   // "OscillationMagnitude"
};
static_assert(sizeof(PluginSeedFade) == 52);

class PluginFade : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_FADE;

    enum FadeState : u32 {
        FadeState_None = 0,
        FadeState_In = 1,
        FadeState_FadedIn = 2,
        FadeState_Out = 3,
        FadeState_FadedOut = 4,
        FadeState_Oscillate = 5,
        FadeState_FadeTo = 6,  // never entered
    };
    // 0 fades in, 1 fades out; any other value stops fading.
    using FadeRequestState = u32;

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override;
    void SimUpdate(const cTime& time) override;
    void Tweak(u32 attribute, const void* value) override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    // Nothing while fading is not enabled. An immediate request starts the fade a whole fade time ago, so
    // the level written at once is the fade's end (a pre-fade delay still counts).
    void SetFadeState(FadeRequestState request, bool immediate);
    bool IsFading() const;
    FadeState GetFadeState() const { return meFadingState; }
    // Makes the destination, owned by `owner`, fade as this one does.
    void Clone(PluginFade* destination, Hybrid* owner) const;

    static void SeedDefaults(HybridPluginSeed* seed);

    s32 mFadeInTimeMS = 0;
    s32 mFadeOutTimeMS = 0;
    float mFadeRangeUpper = 0.0f;
    float mFadeRangeLower = 0.0f;
    bool mbEnableFade = false;
    bool mbStartFadedOut = false;
    s32 mFadeStartTimeMS = 0;
    s32 mPreFadeDelayTime = 0;
    float mFadeOscillationFreq = 0.0f;  // radians per second
    float mFadeOscillationMag = 0.0f;
    FadeState meFadingState = FadeState_None;
    cModelInstance* mpModelInstance = nullptr;
    cModelProp* mpModelProp = nullptr;
    cModelSkin* mpModelSkin = nullptr;

    static inline u32 mBaseID = kHybridNoTypeIndex;

    // Fades started and the fades that ended faded out, since start-up (the program's report).
    static inline u32 msFadesStarted = 0;

private:
    float GetFadeRangeLower() const;
    void UpdateFade();
    void SetFadeLevels(float level) const;
};

extern constinit HybridPluginInfo gPluginFadeInfo;
