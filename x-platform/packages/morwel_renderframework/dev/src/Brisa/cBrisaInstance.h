#pragma once
// The game-side handle of one effect: its locator and the trigger that switches it on and off.
// No effect file is loaded through it yet: switching the trigger on stands for a running instance.
#include "ParticleLocator.h"
#include "platform/types.h"

class cBrisaInstance {
public:
    static constexpr u32 kFlagWantedOn = 0x2;
    static constexpr u32 kFlagLocatorPlaced = 0x4;

    // No effect, trigger off, flags 0, no definition named.
    void Init();
    // Names the effect definition (the ELF hash of its file name without extension).
    void SetBef(u32 hash) { mBef = hash; }
    // Destroys the effect instance and forgets the definition.
    void DeInit();
    void ScalerUpdate(float scale) { mScale = scale; }
    // The tag selecting the effects module's passes; given to the instance when one exists.
    void SetFilterTag(u32 tag) { mFilterTag = tag; }
    // The trigger exists and is on.
    bool GetIsOn() const { return mHasInstance && mTriggerOn; }
    // Switches the trigger; switching it on makes the effect instance exist.
    void TriggerUpdate(bool on);
    // Destroys the effect instance; the trigger goes with it.
    void EffectDestroy();

    cParticleLocator mLocator;
    bool mHasInstance = false;
    bool mTriggerOn = false;
    u32 mFlags = 0;
    u32 mBef = 0;
    u32 mFilterTag = 0;
    float mScale = 1.0f;
};
