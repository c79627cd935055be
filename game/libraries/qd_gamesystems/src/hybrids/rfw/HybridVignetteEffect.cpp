/*
 * Copies palette colours and weights from a seed, sends the default pair to the Brisa plugin, then
 * steps the shown colour and weight towards the target palette in SimUpdate. Tweak changes only
 * the stored palettes; the next SimUpdate sees the difference and passes it on. Colour and weight
 * are compared, timed and sent separately. The attribute table at the end numbers its fields the
 * way Tweak decodes them.
 */
#include "hybrids/rfw/HybridVignetteEffect.h"

#include <cstring>

#include "BrisaFX.h"
#include "framework/toolkits/time/Clocks.h"
#include "hybrids/HybridKind.h"

namespace {

// Init reverses the bytes, so a palette left at this default is stored as 0xFFFF00FF.
constexpr u32 kDefaultColour = 0xFF00FFFFu;

// Looks the timeline up on each call, so a change of active timeline is followed.
const cTime& ActiveGameClock() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline]; }

f32 Clamp01(f32 value) { return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value; }

}  // namespace

// Gives each palette a weight of zero, so one that the data leaves alone has no intensity.
void HybridSeedVignette_Init(HybridSeed* seed) {
    auto* own = static_cast<HybridSeedVignetteEffect*>(seed);
    for (HybridSeedVignetteEffect::Palette& palette : own->mPalettes) {
        palette.mColour = kDefaultColour;
        palette.mBlendWeight = 0.0f;
    }
}

void cHybridVignetteEffect::Init(HybridSeed* seed) {
    if (seed != nullptr) {
        const auto* own = static_cast<const HybridSeedVignetteEffect*>(seed);
        // The seed array is sized by kVignettePalettes and this loop by the enum's limit; both are
        // 20 and must stay equal.
        for (u32 p = 0; p < cHybridVignetteEffect::eVignettePalette_LIMIT; ++p) {
            m_ColourPalettes[p] = cColour8(ReverseBytes(own->mPalettes[p].mColour));
            m_BlendWeightPalettes[p] = Clamp01(own->mPalettes[p].mBlendWeight);
        }
    }
    // Must follow the copy, because it reads palette 0. With a null seed it still runs, on the
    // values the palettes already hold.
    ResetToDefault();
}

// Makes start, current and target agree, so SimUpdate finds nothing to do. Zero target times make
// a later change jump at once instead of easing.
void cHybridVignetteEffect::ResetToDefault() {
    m_TargetPalette = DEFAULT;
    m_TransitionStackSize = 0;
    m_StartColour = m_CurrentColour = m_ColourPalettes[cHybridVignetteEffect::DEFAULT];
    m_StartBlendWeight = m_CurrentBlendWeight = m_BlendWeightPalettes[cHybridVignetteEffect::DEFAULT];
    m_TargetColourLerpTime = m_CurrentColourLerpTime = 0.0f;
    m_TargetBlendWeightLerpTime = m_CurrentBlendWeightLerpTime = 0.0f;
}

void cHybridVignetteEffect::SendTint(cColour8 colour) {
    m_VignetteBrisa.SetPostProTint(colour.GetR(), colour.GetG(), colour.GetB(), colour.GetA());
}

// Init leaves current equal to target, so SimUpdate alone would send nothing; this is the first
// push to the effect.
void cHybridVignetteEffect::PreUpdate() {
    SendTint(m_ColourPalettes[cHybridVignetteEffect::DEFAULT]);
    cBrisaFX::ScalerUpdate(m_VignetteBrisa.GetScaler(), m_BlendWeightPalettes[cHybridVignetteEffect::DEFAULT], ActiveGameClock());
}

// An even field is a colour and an odd one a weight, of palette field / 2: field 21 is the weight
// of palette 10. Fields from 40 up are ignored. The memcpy calls put no alignment demand on value,
// which must supply four bytes.
void cHybridVignetteEffect::Tweak(u32 field, const void* value) {
    if (value == nullptr || field >= 2 * cHybridVignetteEffect::eVignettePalette_LIMIT) {
        return;
    }
    if (field % 2 == 0) {
        u32 word;
        std::memcpy(&word, value, sizeof word);
        m_ColourPalettes[field / 2] = cColour8(ReverseBytes(word));
    } else {
        std::memcpy(&m_BlendWeightPalettes[field / 2], value, sizeof(f32));
    }
}

void cHybridVignetteEffect::SimUpdate(const cTime&) {
    const f32 step = Morwel::Clocks::Dispatcher::GetSimRate();
    const cColour8 targetColour = m_ColourPalettes[m_TargetPalette];
    if (!(m_CurrentColour == targetColour)) {
        if (m_TargetColourLerpTime != 0.0f) {
            m_CurrentColourLerpTime += step;
            const f32 t = m_CurrentColourLerpTime / m_TargetColourLerpTime;
            m_CurrentColour = cColour8::Lerp(m_StartColour, targetColour, t < 1.0f ? t : 1.0f);
        } else {
            m_CurrentColour = targetColour;
        }
        SendTint(m_CurrentColour);
    }
    const f32 targetWeight = m_BlendWeightPalettes[m_TargetPalette];
    const f32 difference = targetWeight - m_CurrentBlendWeight;
    // The tolerance lets the weight settle: rounding in the interpolation could otherwise miss the
    // target slightly and cause a send on each step.
    if (difference >= 0.001f || difference <= -0.001f) {
        if (m_TargetBlendWeightLerpTime != 0.0f) {
            m_CurrentBlendWeightLerpTime += step;
            f32 t = m_CurrentBlendWeightLerpTime / m_TargetBlendWeightLerpTime;
            // Caps an overrunning last step so that the weight stops at the target.
            t = t < 1.0f ? t : 1.0f;
            m_CurrentBlendWeight = m_StartBlendWeight + (targetWeight - m_StartBlendWeight) * t;
        } else {
            m_CurrentBlendWeight = targetWeight;
        }
        cBrisaFX::ScalerUpdate(m_VignetteBrisa.GetScaler(), m_CurrentBlendWeight, ActiveGameClock());
    }
}

namespace {

using Seed = HybridSeedVignetteEffect;
// The literals assume a Palette of two four-byte fields without padding: Weight(10) lies 84 bytes
// past mPalettes. Change them together with the struct.
constexpr u32 Colour(u32 p) { return offsetof(Seed, mPalettes) + p * 8u; }
constexpr u32 Weight(u32 p) { return offsetof(Seed, mPalettes) + p * 8u + 4u; }

// Ordinals must stay at 2p for a colour and 2p + 1 for a weight, or Tweak would write to another
// palette. An empty row closes the list.
constexpr HybridAttributeEntry gHybridVignetteEffectMetaTags[] = {
    {4, 0, Colour(0), 0, "DefaultColour"},
    {4, 0, Weight(0), 1, "DefaultBlendWeight"},
    {4, 0, Colour(1), 2, "DangerModeColour"},
    {4, 0, Weight(1), 3, "DangerModeBlendWeight"},
    {4, 0, Colour(2), 4, "FlyingMinHeightColour"},
    {4, 0, Weight(2), 5, "FlyingMinHeightBlendWeight"},
    {4, 0, Colour(3), 6, "FlyingMaxHeightColour"},
    {4, 0, Weight(3), 7, "FlyingMaxHeightBlendWeight"},
    {4, 0, Colour(4), 8, "PauseScreenColour"},
    {4, 0, Weight(4), 9, "PauseScreenBlendWeight"},
    {4, 0, Colour(5), 10, "Legacy5Colour"},
    {4, 0, Weight(5), 11, "Legacy5BlendWeight"},
    {4, 0, Colour(6), 12, "TutorialColour"},
    {4, 0, Weight(6), 13, "TutorialBlendWeight"},
    {4, 0, Colour(7), 14, "Legacy7Colour"},
    {4, 0, Weight(7), 15, "Legacy7BlendWeight"},
    {4, 0, Colour(8), 16, "Legacy8Colour"},
    {4, 0, Weight(8), 17, "Legacy8BlendWeight"},
    {4, 0, Colour(9), 18, "Legacy9Colour"},
    {4, 0, Weight(9), 19, "Legacy9BlendWeight"},
    {4, 0, Colour(10), 20, "LowHealthColour"},
    {4, 0, Weight(10), 21, "LowHealthBlendWeight"},
    {4, 0, Colour(11), 22, "MorningInsideColour"},
    {4, 0, Weight(11), 23, "MorningInsideBlendWeight"},
    {4, 0, Colour(12), 24, "MorningOutsideColour"},
    {4, 0, Weight(12), 25, "MorningOutsideBlendWeight"},
    {4, 0, Colour(13), 26, "NoonInsideColour"},
    {4, 0, Weight(13), 27, "NoonInsideBlendWeight"},
    {4, 0, Colour(14), 28, "NoonOutsideColour"},
    {4, 0, Weight(14), 29, "NoonOutsideBlendWeight"},
    {4, 0, Colour(15), 30, "SunsetInsideColour"},
    {4, 0, Weight(15), 31, "SunsetInsideBlendWeight"},
    {4, 0, Colour(16), 32, "SunsetOutsideColour"},
    {4, 0, Weight(16), 33, "SunsetOutsideBlendWeight"},
    {4, 0, Colour(17), 34, "NightInsideColour"},
    {4, 0, Weight(17), 35, "NightInsideBlendWeight"},
    {4, 0, Colour(18), 36, "NightOutsideColour"},
    {4, 0, Weight(18), 37, "NightOutsideBlendWeight"},
    {4, 0, Colour(19), 38, "Legacy19Colour"},
    {4, 0, Weight(19), 39, "Legacy19BlendWeight"},
    {},
};
constexpr HybridAttributeTable gHybridVignetteEffectAttributeTable(gHybridVignetteEffectMetaTags);

constinit auto gHybridVignetteEffectOffsetEntries = HybridPluginTable<1>({
    {offsetof(cHybridVignetteEffect, m_VignetteBrisa), ePLUGIN_BRISA},
});

}  // namespace

constinit HybridInfo gHybridVignetteEffectInfo("HybridVignetteEffect", HybridConstruct<cHybridVignetteEffect>,
                                               gHybridVignetteEffectOffsetEntries.data(), &cHybridVignetteEffect::mBaseID,
                                               sizeof(cHybridVignetteEffect), sizeof(HybridSeedVignetteEffect),
                                               &gHybridVignetteEffectAttributeTable, HybridSeedVignette_Init);
