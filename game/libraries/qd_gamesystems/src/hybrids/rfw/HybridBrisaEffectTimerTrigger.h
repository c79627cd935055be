#pragma once
// "HybridBrisaEffectTimerTrigger": a timer without a volume that switches up to five effect entities on
// for a random duration, again and again at random intervals. A start draws the next start ("RepeatBase"
// plus up to "RepeatVariance" seconds from this one) and the end ("DurationBase" plus up to
// "DurationVariance" seconds from this one); switching on also plays each entity's sound. A stored time
// further ahead than the four settings' sum (as after a clock reset) counts as due. The draws come from
// the timer's own generator, seeded at Init from the cosmetic stream. Main thread only.
#include "Common/Endian.h"
#include "Maths/cTime.h"
#include "ParticleWaveForm.h"
#include "hybrid_system/Hybrid.h"
#include "plugins/shared/ResourceIdentifier.h"

struct HybridSeedBrisaEffectTimerTrigger : HybridSeed {
    Zeph::Endian::BigF32 mRepeatBase;        // "RepeatBase": seconds
    Zeph::Endian::BigF32 mRepeatVariance;    // "RepeatVariance"
    Zeph::Endian::BigF32 mDurationBase;      // "DurationBase"
    Zeph::Endian::BigF32 mDurationVariance;  // "DurationVariance"
    ResourceIdentifierBE mEffect[5];         // "Effect1" .. "Effect5": word 0 names the effect entity
};

class cHybridBrisaEffectTimerTrigger : public Hybrid {
public:
    static constexpr u32 kEffects = 5;
    enum : u32 { eWAITING = 0, eON = 1 };

    void Init(HybridSeed* seed) override;
    void Tweak(u32 field, const void* value) override;
    void SimUpdate(const cTime& time) override;

    void EffectsUpdate(const cTime& now, u32 on);

    // Timers initialised and their switches, on and off, since start (or the last reset): the run's report.
    static u32 TimersStarted() { return msTimersStarted; }
    static u32 SwitchesMade() { return msSwitchesMade; }
    static void ResetCountsForTests() { msTimersStarted = msSwitchesMade = 0; }

    f32 mRepeatBase = 0.0f;
    f32 mRepeatVariance = 0.0f;
    f32 mDurationBase = 0.0f;
    f32 mDurationVariance = 0.0f;
    u32 mState = eWAITING;
    cTime mRepeatNext{0};
    cTime mDurationNext{0};
    cParticleRandomSeed mRandomSeed;
    ResourceIdentifier mEntityGUIDs[kEffects];
    u32 mSwitchCount = 0;  // switches on and off since Init

    static inline u32 mBaseID = 0;

private:
    static inline u32 msTimersStarted = 0;
    static inline u32 msSwitchesMade = 0;
};

extern constinit HybridInfo gHybridBrisaEffectTimerTriggerInfo;
