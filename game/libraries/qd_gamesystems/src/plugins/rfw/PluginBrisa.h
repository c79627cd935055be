#pragma once
// The effect plugin (kind 2): one effect of the effects runtime attached to its entity through the
// game-side effect handle. The handle's locator follows the entity's matrix, the effect is switched on
// and off through its trigger (on the active timeline's game clock), and the plugin remembers whether the
// effect should be on, so that switching the entity off and on again restores a running effect and leaves
// a stopped one stopped.
#include "Brisa/cBrisaInstance.h"
#include "Common/Endian.h"
#include "Maths/cMatrix.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "plugins/shared/ResourceIdentifier.h"

struct PluginSeedBrisa : HybridPluginSeed {
    ResourceIdentifierBE mBefName;    // "BefName": word 0 is the effect file's name hash
    Zeph::Endian::BigU32 mOffInDebug;  // "OffInDebug": carried, not used
    Zeph::Endian::BigU32 mStartOn;     // "StartOn"
};
static_assert(sizeof(PluginSeedBrisa) == 40);

class PluginBrisa : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_BRISA;

    PluginBrisa();
    ~PluginBrisa() override { PluginBrisa::DeInit(); }

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override;
    void SimUpdate(const cTime& time) override;
    void HybridTurnedOn() override;
    void HybridTurnedOff() override;
    // "StartOn" (2) switches the trigger without changing whether the effect is wanted on.
    void Tweak(u32 attribute, const void* value) override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    // Wants the effect on and switches its trigger on, whether or not the entity is on.
    void TurnOn();
    void TurnOff();
    bool IsOn() const { return mBrisaEffect.GetIsOn(); }
    // Makes the destination, owned by `owner`, play the same effect file with its own instance, on when
    // this one is wanted on.
    void Clone(PluginBrisa* destination, Hybrid* owner) const;
    // The post-processing tint r + g * 256 + b * 65536 + a * 16777216 of a live effect instance.
    void SetPostProTint(u8 r, u8 g, u8 b, u8 a);
    // The effect's intensity, which owners drive through cBrisaFX::ScalerUpdate; null until the effect
    // is instantiated.
    cParticleScaler* GetScaler() const { return mBrisaEffect.mpScaler; }
    // Owners that place the effect themselves (mUpdatePosition clear) write this matrix and update the
    // locator with it.
    cMatrix& GetLocatorMatrix() { return mLocatorMatrix; }
    u32 GetParticleLocatorCount() const { return 1; }
    // The effect's registered locator; none until the effect exists.
    cParticleLocator* GetParticleLocator(u32 index) { return index == 0 ? mBrisaEffect.mpLocator : nullptr; }

    static void SeedDefaults(HybridPluginSeed* seed);

    cBrisaInstance mBrisaEffect;
    cMatrix mLocatorMatrix;
    bool mUpdatePosition = false;  // the locator follows the entity every step
    bool mHybridOff = false;
    bool mDesiredActive = false;
    ResourceIdentifier mBefName;
    u32 mPostProTint = 0;  // the last tint asked for

    static inline u32 mBaseID = kHybridNoTypeIndex;

private:
    void WantOn(bool on);
    void PlaceLocator();
};

extern constinit HybridPluginInfo gPluginBrisaInfo;
