/*
 * Moves the fade level of an entity's models with time. A request through SetFadeState notes the
 * start time, looks up the models and writes a first level; each SimUpdate then has UpdateFade
 * work out the level afresh from the time elapsed since that start. A finished fade changes state
 * by itself, either to a resting state that writes nothing more or to an oscillation that goes on
 * writing. Settings arrive as a big-endian seed in Init or one at a time through Tweak.
 */
#include "plugins/rfw/PluginFade.h"

#include <cmath>
#include <cstring>

#include "Models/cModelInstanceManager.h"
#include "Models/cModelPropManager.h"
#include "Models/cModelSkinManager.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/render/PluginRender.h"
#include "plugins/rfw/cPluginModel.h"

namespace {

using Seed = PluginSeedFade;

// Turns the seed's cycles per second into the radians per second kept in the plugin: Init and
// Tweak multiply by it, Clone divides.
constexpr float kTwoPi = 6.2831855f;

// The fourth number of an entry is the attribute number Tweak switches on, so the two must change
// together.
constexpr HybridAttributeEntry kPluginFadeMetaTags[] = {
    {4, 0, offsetof(Seed, mEnableFade), 0, "EnableFade"},
    {4, 0, offsetof(Seed, mFadeInTimeMS), 1, "FadeInTime"},
    {4, 0, offsetof(Seed, mFadeOutTimeMS), 2, "FadeOutTime"},
    {4, 0, offsetof(Seed, mPreFadeDelayTimeMS), 3, "PreFadeDelayTime"},
    {4, 0, offsetof(Seed, mFadeRangeUpper), 4, "FadeRangeUpper"},
    {4, 0, offsetof(Seed, mFadeRangeLower), 5, "FadeRangeLower"},
    {4, 0, offsetof(Seed, mStartFadedOut), 6, "StartFadedOut"},
    {4, 0, offsetof(Seed, mFadeOscillationFreq), 7, "OscillationFrequency"},
    {4, 0, offsetof(Seed, mFadeOscillationMag), 8, "OscillationMagnitude"},
    {},
};
constexpr HybridAttributeTable kPluginFadeAttributeTable(kPluginFadeMetaTags);

const cTime& Clock() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline]; }

// Milliseconds: 1/3000-second ticks divided by 3, truncated toward zero.
s32 NowMS() { return Clock().mTicks / 3; }

// Tweak values are read in native byte order, unlike the big-endian seed fields; memcpy lets the
// pointer have any alignment.
u32 Word(const void* value) {
    u32 word = 0;
    std::memcpy(&word, value, sizeof word);
    return word;
}

float Float(const void* value) {
    float f = 0.0f;
    std::memcpy(&f, value, sizeof f);
    return f;
}

}  // namespace

constinit HybridPluginInfo gPluginFadeInfo("PluginFade", &PluginFade::mBaseID, PluginFade::kKind, sizeof(PluginFade),
                                           sizeof(PluginSeedFade), &kPluginFadeAttributeTable, &PluginFade::SeedDefaults);

// Writes only these three fields; the others, the enable word among them, keep what the seed
// already holds.
void PluginFade::SeedDefaults(HybridPluginSeed* seed) {
    auto* own = static_cast<Seed*>(seed);
    own->mFadeInTimeMS = 1000u;
    own->mFadeOutTimeMS = 1000u;
    own->mFadeRangeUpper = 1.0f;
}

void PluginFade::Init(HybridPluginSeed* seed) {
    meFadingState = FadeState_None;
    mFadeStartTimeMS = 0;
    mpModelInstance = nullptr;
    mpModelProp = nullptr;
    mpModelSkin = nullptr;
    // Without a seed the settings stay as they are; on a fresh plugin fading is then disabled and
    // SetFadeState ignores requests.
    if (seed == nullptr) {
        return;
    }
    const auto* own = static_cast<const Seed*>(seed);
    mbEnableFade = own->mEnableFade != 0u;
    mFadeInTimeMS = static_cast<s32>(u32(own->mFadeInTimeMS));
    mFadeOutTimeMS = static_cast<s32>(u32(own->mFadeOutTimeMS));
    mPreFadeDelayTime = static_cast<s32>(u32(own->mPreFadeDelayTimeMS));
    mFadeRangeUpper = own->mFadeRangeUpper;
    mFadeRangeLower = own->mFadeRangeLower;
    mbStartFadedOut = own->mStartFadedOut != 0u;
    mFadeOscillationFreq = own->mFadeOscillationFreq * kTwoPi;
    mFadeOscillationMag = own->mFadeOscillationMag;
}

void PluginFade::DeInit() {
    mpModelInstance = nullptr;
    mpModelProp = nullptr;
    mpModelSkin = nullptr;
}

void PluginFade::SimUpdate(const cTime&) {
    // Handled here, not in Init, so the models are looked up at the first step. While fading is
    // disabled SetFadeState returns before clearing the flag, so the start waits until Tweak
    // enables fading.
    if (mbStartFadedOut) {
        SetFadeState(1, true);
    }
    UpdateFade();
}

void PluginFade::SetFadeState(FadeRequestState request, bool immediate) {
    if (!mbEnableFade) {
        return;
    }
    // Cleared before anything else, so an explicit request made before the first step replaces the
    // faded-out start.
    mbStartFadedOut = false;
    meFadingState = request == 0 ? FadeState_In : request == 1 ? FadeState_Out : FadeState_None;
    if (meFadingState == FadeState_None) {
        return;
    }
    mFadeStartTimeMS = NowMS();
    if (immediate) {
        // With a fade-out of 1000 ms, UpdateFade below sees 1000 ms elapsed and writes the upper
        // level, but the state stays FadeState_Out until an update finds more than 1000.
        mFadeStartTimeMS -= meFadingState == FadeState_In ? mFadeInTimeMS : mFadeOutTimeMS;
    }
    Hybrid* entity = mpHybrid;
    auto* render = entity != nullptr ? static_cast<PluginRender*>(gHybridManager.GetpPlugin(entity, ePLUGIN_RENDER)) : nullptr;
    auto* model = entity != nullptr ? static_cast<cPluginModel*>(gHybridManager.GetpPlugin(entity, ePLUGIN_MODEL)) : nullptr;
    auto* skinned =
        entity != nullptr ? static_cast<PluginRenderSkinned*>(gHybridManager.GetpPlugin(entity, ePLUGIN_RENDER_SKINNED)) : nullptr;
    // Looked up again at each request and kept for the updates between; one model of the three
    // kinds is enough to fade.
    mpModelInstance = model != nullptr ? model->GetModelInstance() : nullptr;
    mpModelProp = render != nullptr ? render->GetModelProp() : nullptr;
    mpModelSkin = skinned != nullptr ? skinned->GetModelSkin() : nullptr;
    if (mpModelInstance == nullptr && mpModelProp == nullptr && mpModelSkin == nullptr) {
        meFadingState = FadeState_None;
        return;
    }
    ++msFadesStarted;
    cModelInstanceManager::SetFadeEnable(mpModelInstance, true);
    cModelPropManager::SetFadeEnable(mpModelProp, true);
    cModelSkinManager::SetFadeEnable(mpModelSkin, true);
    UpdateFade();
}

bool PluginFade::IsFading() const {
    // An oscillating plugin counts as fading, since its level keeps changing.
    return meFadingState != FadeState_None && meFadingState != FadeState_FadedIn && meFadingState != FadeState_FadedOut;
}

float PluginFade::GetFadeRangeLower() const {
    if (mFadeOscillationFreq > 0.0f) {
        // The phase comes from the game clock, not from the fade's start, so a fade-in heading for
        // this value runs into the oscillation without a jump. Lower 0.2 with magnitude 0.1 swings
        // between 0.1 and 0.3.
        const float t = static_cast<float>(Clock().mTicks) * (1.0f / 3000.0f);
        const float level = mFadeRangeLower + mFadeOscillationMag * std::sin(mFadeOscillationFreq * t);
        return level < 0.0f ? 0.0f : level > 1.0f ? 1.0f : level;
    }
    return mFadeRangeLower;
}

void PluginFade::UpdateFade() {
    if (!mbEnableFade) {
        return;
    }
    const s32 e = NowMS() - mFadeStartTimeMS;
    const float lower = GetFadeRangeLower();
    float level = 0.0f;
    switch (meFadingState) {
        case FadeState_In:
            // A fade time of 0 or less is instant: the end level once the delay has passed (a division by
            // it would write 0 / 0 into the models).
            if (e > mFadeInTimeMS + mPreFadeDelayTime || (mFadeInTimeMS <= 0 && e >= mPreFadeDelayTime)) {
                level = lower;
                meFadingState = mFadeOscillationFreq > 0.0f ? FadeState_Oscillate : FadeState_FadedIn;
            } else if (e > mPreFadeDelayTime) {
                // With 1000 ms, a delay of 500 and a range of 1 to 0, 1000 ms elapsed gives 1 -
                // 500 / 1000 = 0.5; from 1501 ms the branch above ends the fade.
                level = mFadeRangeUpper -
                        (mFadeRangeUpper - lower) * static_cast<float>(e - mPreFadeDelayTime) / static_cast<float>(mFadeInTimeMS);
            } else {
                level = mFadeRangeUpper;
            }
            break;
        case FadeState_Out:
            // The delay plays no part in fading out. The fade starts from the lower level whatever
            // level the models had: 250 of 1000 ms in a range of 0 to 1 gives 0.25.
            if (e > mFadeOutTimeMS || mFadeOutTimeMS <= 0) {
                level = mFadeRangeUpper;
                meFadingState = FadeState_FadedOut;
            } else {
                level = lower + (mFadeRangeUpper - lower) * static_cast<float>(e) / static_cast<float>(mFadeOutTimeMS);
            }
            break;
        case FadeState_Oscillate: level = lower; break;
        // Resting states write nothing: the end level went out in the update that entered them.
        default: return;
    }
    SetFadeLevels(level);
}

void PluginFade::SetFadeLevels(float level) const {
    cModelInstanceManager::SetFadeLevel(mpModelInstance, level);
    cModelPropManager::SetFadeLevel(mpModelProp, level);
    cModelSkinManager::SetFadeLevel(mpModelSkin, level);
}

void PluginFade::Tweak(u32 attribute, const void* value) {
    if (value == nullptr) {
        return;
    }
    switch (attribute) {
        // Disabling only stops the updates; the models keep their last level and the clock runs
        // on, so a fade enabled again continues at the later time.
        case 0: mbEnableFade = Word(value) != 0u; break;
        case 1: mFadeInTimeMS = static_cast<s32>(Word(value)); break;
        case 2: mFadeOutTimeMS = static_cast<s32>(Word(value)); break;
        case 3: mPreFadeDelayTime = static_cast<s32>(Word(value)); break;
        case 4: mFadeRangeUpper = Float(value); break;
        case 5: mFadeRangeLower = Float(value); break;
        case 7: mFadeOscillationFreq = Float(value) * kTwoPi; break;
        case 8: mFadeOscillationMag = Float(value); break;
        default: break;  // 6, "StartFadedOut", is not tuned live
    }
}

void PluginFade::Clone(PluginFade* destination, Hybrid* owner) const {
    if (destination == nullptr) {
        return;
    }
    // Goes through a seed so that Init resets the destination's run-time state: it copies the
    // settings, not a fade in progress.
    alignas(16) u8 buffer[HybridSeedRound(sizeof(Seed))] = {};
    auto* seed = reinterpret_cast<Seed*>(buffer);
    seed->mEnableFade = mbEnableFade ? 1u : 0u;
    seed->mFadeInTimeMS = static_cast<u32>(mFadeInTimeMS);
    seed->mFadeOutTimeMS = static_cast<u32>(mFadeOutTimeMS);
    seed->mPreFadeDelayTimeMS = static_cast<u32>(mPreFadeDelayTime);
    seed->mFadeRangeUpper = mFadeRangeUpper;
    seed->mFadeRangeLower = mFadeRangeLower;
    seed->mStartFadedOut = mbStartFadedOut ? 1u : 0u;
    seed->mFadeOscillationFreq = mFadeOscillationFreq / kTwoPi;
    seed->mFadeOscillationMag = mFadeOscillationMag;
    destination->mpHybrid = owner;
    destination->Init(seed);
}
