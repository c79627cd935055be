#pragma once
// The game-side handle of one effect: it names an effect file, waits for it to load, creates and
// destroys the effect instance with its locator, trigger and scaler, and ends the effect when its time
// is up. Owners set flag 0x2 to want the effect on and switch the trigger with cBrisaFX::TriggerUpdate;
// each logic step they place mpLocator (once it exists) and call Update with their timeline's time.
#include "BrisaFX.h"
#include "Rill/RillAssetManager.h"
#include "platform/types.h"

class cBrisaInstance : public cRillAssetClient {
public:
    static constexpr u32 kFlagRegistered = 0x1;  // asset client of an effect file
    static constexpr u32 kFlagWantedOn = 0x2;
    static constexpr u32 kFlagLocatorPlaced = 0x4;  // an owner's bit
    static constexpr u32 kFlagMask = 0xFFFFFF;

    // Nothing registered, flags and filter tag 0, no durations.
    void Init();
    // Ends the effect and the file registration; the owner's flags go, the filter tag stays.
    void DeInit();
    // Restarts a wanted effect whose trigger went off, and ends it when its duration (trigger on) or
    // its particles' life (trigger off) has passed.
    void Update(const cTime& time);
    // Names the effect file by the hash of its name (or by its name), extension "BEF".
    void SetBef(u32 hashName);
    void SetBefName(const char* apBefName);
    void OnLoad(void* data, u32 size, const cRillFileIdentifier* id) override;
    void OnUnLoad(void* data, u32 size, const cRillFileIdentifier* id) override;
    // Registers what is missing (locator, trigger, scaler) and creates the effect instance.
    void EffectInstantiate();
    void EffectDestantiate();
    void EffectDestroy() { EffectDestantiate(); }
    bool GetIsOn() const { return mpTrigger != nullptr && mpTrigger->mFlag != 0; }
    // Stores the tag and gives it to a live instance.
    void SetFilterTag(u32 tag);

    cBrisaEffectInstance* mpEff = nullptr;
    cBrisaEffectDefinition* mpDef = nullptr;
    cParticleLocator* mpLocator = nullptr;
    cParticleTrigger* mpTrigger = nullptr;
    cParticleScaler* mpScaler = nullptr;
    u32 mFilterTag = 0;  // 8 bits
    u32 mFlags = 0;      // 24 bits
    float mDuration = 0.0f;          // seconds; negative: without end
    float mParticleDuration = 0.0f;  // seconds particles live on after the trigger goes off

private:
    void Register(const cRillFileIdentifier& id);
};
