/*
 * Switches up to a handful of effect entities on and off at randomly varied intervals. Init stores
 * the settings and starts in the waiting state; SimUpdate then alternates between waiting and on
 * by comparing the clock with two deadlines, both drawn at switch-on. Each change goes through
 * EffectsUpdate, which looks the entities up by id and drives their effect and audio plugins.
 */
#include "hybrids/rfw/HybridBrisaEffectTimerTrigger.h"

#include <cmath>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/HybridKind.h"
#include "plugins/audio/PluginAudio.h"
#include "plugins/rfw/PluginBrisa.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

using Seed = HybridSeedBrisaEffectTimerTrigger;
using Timer = cHybridBrisaEffectTimerTrigger;

constinit auto gTimerOffsets = HybridPluginTable<0>({});

constexpr HybridAttributeEntry gTimerMetaTags[] = {
    {4, 0, offsetof(HybridSeed, mFlags), 0, "FilterFlags"},
    {4, 0, offsetof(Seed, mRepeatBase), 1, "RepeatBase"},
    {4, 0, offsetof(Seed, mRepeatVariance), 2, "RepeatVariance"},
    {4, 0, offsetof(Seed, mDurationBase), 3, "DurationBase"},
    {4, 0, offsetof(Seed, mDurationVariance), 4, "DurationVariance"},
    {16, 0, offsetof(Seed, mEffect[0]), 5, "Effect1"},
    {16, 0, offsetof(Seed, mEffect[1]), 6, "Effect2"},
    {16, 0, offsetof(Seed, mEffect[2]), 7, "Effect3"},
    {16, 0, offsetof(Seed, mEffect[3]), 8, "Effect4"},
    {16, 0, offsetof(Seed, mEffect[4]), 9, "Effect5"},
    {},
};
constexpr HybridAttributeTable gTimerAttributeTable(gTimerMetaTags);

void TimerSeedDefaults(HybridSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    own->mRepeatBase = 1.0f;
    own->mRepeatVariance = 1.0f;
    own->mDurationBase = 1.0f;
    own->mDurationVariance = 1.0f;
}

// Seconds to whole ticks, truncated; a value out of the clock's range (bad data) counts as none.
s32 TicksOf(f32 seconds) {
    const f32 ticks = 3000.0f * seconds;
    // Written as a negated range test so that NaN, which fails both comparisons, also gives 0. The
    // check comes before the cast because converting an out-of-range float to an integer is
    // undefined. At 3000 ticks a second, 1.5 seconds gives 4500.
    if (!(ticks > -2147483648.0f && ticks < 2147483648.0f)) {
        return 0;
    }
    return static_cast<s32>(ticks);
}

}  // namespace

constinit HybridInfo gHybridBrisaEffectTimerTriggerInfo("HybridBrisaEffectTimerTrigger", HybridConstruct<Timer>,
                                                        gTimerOffsets.data(), &Timer::mBaseID, sizeof(Timer), sizeof(Seed),
                                                        &gTimerAttributeTable, TimerSeedDefaults);

void cHybridBrisaEffectTimerTrigger::Init(HybridSeed* seed) {
    const auto* own = static_cast<const Seed*>(seed);
    if (own != nullptr) {
        mRepeatBase = own->mRepeatBase;
        mRepeatVariance = own->mRepeatVariance;
        mDurationBase = own->mDurationBase;
        mDurationVariance = own->mDurationVariance;
        for (u32 i = 0; i < kEffects; ++i) {
            mEntityGUIDs[i] = own->mEffect[i].Get();
        }
    }
    mState = eWAITING;
    // A repeat deadline of zero has already passed at any clock time from zero up, so the first
    // SimUpdate switches the effects on without a wait.
    mRepeatNext = cTime(0);
    mDurationNext = cTime(0);
    mSwitchCount = 0;
    ++msTimersStarted;
    // A generator left unset would make the timings depend on whatever memory the entity was built in.
    RandomNumberManager* random = RandomNumberManager::ms_pInstance;
    mRandomSeed.mSeed = random != nullptr ? static_cast<u32>(random->NonCriticalRand(0, 0x7FFFFFFF)) : 0u;
}

void cHybridBrisaEffectTimerTrigger::Tweak(u32 field, const void* value) {
    if (value == nullptr) {
        return;
    }
    switch (field) {
        case 1: mRepeatBase = HybridTweakValue<f32>(value); break;
        case 2: mRepeatVariance = HybridTweakValue<f32>(value); break;
        case 3: mDurationBase = HybridTweakValue<f32>(value); break;
        case 4: mDurationVariance = HybridTweakValue<f32>(value); break;
        default:
            // Fields from 5 up map to effect slots from 0, so field 7 sets slot 2, named
            // "Effect3". Field 0, the filter flags, is ignored here.
            if (field >= 5 && field < 5 + kEffects) {
                mEntityGUIDs[field - 5] = HybridTweakValue<ResourceIdentifier>(value);
            }
            break;
    }
}

void cHybridBrisaEffectTimerTrigger::SimUpdate(const cTime& now) {
    // Serves as a limit for a believable wait. With all four settings at 1 the total is 4 seconds;
    // if the clock falls from 100 back to 2, a deadline near 101 is 99 seconds away, so it counts
    // as expired instead of stalling the timer.
    const f32 total = mRepeatBase + mRepeatVariance + mDurationBase + mDurationVariance;
    if (mState == eWAITING) {
        const f32 remaining = (mRepeatNext - now).Seconds();
        if (remaining <= 0.0f || remaining >= total) {
            const f32 u = mRandomSeed.Draw();
            // Both deadlines count from this moment, so the repeat time runs from one switch-on to
            // the next, not from the switch-off. With a repeat of 1.2 seconds and a duration of
            // 1.8, the effects go off after 1.8 and come back on at the next update.
            mRepeatNext = now + cTime(TicksOf(u * mRepeatVariance + mRepeatBase));
            const f32 v = mRandomSeed.Draw();
            mDurationNext = now + cTime(TicksOf(v * mDurationVariance + mDurationBase));
            mState = eON;
            EffectsUpdate(now, 1);
        }
    } else if (mState == eON) {
        const f32 remaining = (mDurationNext - now).Seconds();
        // Strictly below zero, so the effects stay on at the exact deadline and go off at the
        // first update after it.
        if (remaining > total || remaining < 0.0f) {
            mState = eWAITING;
            EffectsUpdate(now, 0);
        }
    }
}

void cHybridBrisaEffectTimerTrigger::EffectsUpdate(const cTime&, u32 on) {
    ++mSwitchCount;
    ++msSwitchesMade;
    PlatformTrace("Effect timer %s: effects %s\n", mpEntityName != nullptr ? mpEntityName : "?", on != 0 ? "on" : "off");
    for (const ResourceIdentifier& id : mEntityGUIDs) {
        if (id.IsNull()) {
            continue;
        }
        // Looked up at every switch, so an entity that is absent now is skipped and can still be
        // found at a later switch.
        Hybrid* entity = gHybridManager.GetpHybridFromGUID(id.m_Data);
        if (entity == nullptr) {
            continue;
        }
        if (auto* brisa = static_cast<PluginBrisa*>(gHybridManager.GetpPlugin(entity, PluginBrisa::kKind))) {
            if (on != 0) {
                brisa->TurnOn();
            } else {
                brisa->TurnOff();
            }
        }
        // Audio is only started here; switching off stops the effect plugin and leaves the sound
        // alone.
        if (on != 0) {
            if (auto* audio = static_cast<PluginAudio*>(gHybridManager.GetpPlugin(entity, PluginAudio::kKind))) {
                audio->Play();
            }
        }
    }
}
