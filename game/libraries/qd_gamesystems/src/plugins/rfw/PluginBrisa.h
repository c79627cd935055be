#pragma once
// Plugin kind 2: one effect of the effects runtime attached to its entity, switched on and off through
// the effect's trigger (on the game timeline's clock), with the locator the effect sits at.
#include "Brisa/cBrisaInstance.h"
#include "Maths/cMatrix.h"
#include "hybrid_system/Hybrid.h"

class PluginBrisa : public HybridPlugin {
public:
    static constexpr u32 kKind = 2;

    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }
    static inline u32 mBaseID = kHybridNoTypeIndex;

    PluginBrisa();

    // Wants the effect on and switches its trigger on.
    void TurnOn();
    void TurnOff();
    // Gives the destination, owned by `owner`, this plugin's effect, switched on when this one is
    // wanted on.
    void Clone(PluginBrisa* destination, Hybrid* owner) const;
    bool IsOn() const { return mBrisaEffect.GetIsOn(); }
    // The post-processing tint r + g * 256 + b * 65536 + a * 16777216, kept on the plugin until the
    // effect instance carries one.
    void SetPostProTint(u8 r, u8 g, u8 b, u8 a) {
        mPostProTint = u32(r) | (u32(g) << 8) | (u32(b) << 16) | (u32(a) << 24);
    }
    // The effect's intensity, which owners drive through cBrisaFX::ScalerUpdate; null until the effect
    // is instantiated.
    cParticleScaler* GetScaler() const { return mBrisaEffect.mpScaler; }
    // The matrix the effect is anchored to; the locators follow it when updated.
    cMatrix& GetLocatorMatrix() { return mLocatorMatrix; }
    u32 GetParticleLocatorCount() const { return 1; }
    // The effect's registered locator; none until the effect exists.
    cParticleLocator* GetParticleLocator(u32 index) { return index == 0 ? mBrisaEffect.mpLocator : nullptr; }

    cBrisaInstance mBrisaEffect;
    cMatrix mLocatorMatrix;
    bool mUpdatePosition = true;
    bool mHybridOff = false;
    bool mDesiredActive = false;
    u32 mPostProTint = 0;
};

extern constinit HybridPluginInfo gPluginBrisaInfo;
