#pragma once
// "HybridVignetteEffect": a screen tint with twenty palettes of colour and blend weight. It shows the
// default palette: its colour as the effect's post-processing tint and its weight as the effect's
// intensity, eased towards when a palette changes (nothing selects another in this program).
#include "Maths/cColour8.h"
#include "hybrid_system/Hybrid.h"
#include "plugins/rfw/PluginBrisa.h"

constexpr u32 kVignettePalettes = 20;


// Per palette p: the colour word (ordinal 2p) then the weight (ordinal 2p + 1).
struct HybridSeedVignetteEffect : HybridSeed {
    struct Palette {
        Zeph::Endian::BigU32 mColour;
        Zeph::Endian::BigF32 mBlendWeight;
    };
    Palette mPalettes[kVignettePalettes];
};
void HybridSeedVignette_Init(HybridSeed* seed);

class cHybridVignetteEffect : public Hybrid {
public:
    enum EVignettePalette : u32 {
        DEFAULT = 0,
        DANGER_MODE = 1,
        FLYING_MIN_HEIGHT = 2,
        FLYING_MAX_HEIGHT = 3,
        PAUSE_SCREEN = 4,
        LEGACY_5 = 5,
        TUTORIAL = 6,
        LEGACY_7 = 7,
        LEGACY_8 = 8,
        LEGACY_9 = 9,
        LOW_HEALTH = 10,
        MORNING_INSIDE = 11,
        MORNING_OUTSIDE = 12,
        NOON_INSIDE = 13,
        NOON_OUTSIDE = 14,
        SUNSET_INSIDE = 15,
        SUNSET_OUTSIDE = 16,
        NIGHT_INSIDE = 17,
        NIGHT_OUTSIDE = 18,
        LEGACY_19 = 19,
        eVignettePalette_LIMIT = 20,
    };

    static constexpr u32 kTransitionStack = 3;

    // Colours stored byte-reversed, weights limited to 0..1, then the default palette.
    void Init(HybridSeed* seed) override;
    // Once, when linked: the default palette's tint bytes and weight reach the effect.
    void PreUpdate() override;
    // Ordinals 0 to 39: one colour (byte-reversed) or one weight (as given, unclamped).
    void Tweak(u32 field, const void* value) override;
    void SimUpdate(const cTime& now) override;

    // The seed word's most significant byte becomes the stored word's least significant, and so on.
    static u32 ReverseBytes(u32 word) {
        return (word >> 24) | ((word >> 8) & 0x0000FF00u) | ((word << 8) & 0x00FF0000u) | (word << 24);
    }

    PluginBrisa m_VignetteBrisa;
    cColour8 m_ColourPalettes[eVignettePalette_LIMIT] = {};
    f32 m_BlendWeightPalettes[eVignettePalette_LIMIT] = {};
    f32 m_StartBlendWeight = 0.0f;
    f32 m_CurrentBlendWeight = 0.0f;
    cColour8 m_StartColour{0u};
    cColour8 m_CurrentColour{0u};
    f32 m_TargetColourLerpTime = 0.0f;
    f32 m_CurrentColourLerpTime = 0.0f;
    f32 m_TargetBlendWeightLerpTime = 0.0f;
    f32 m_CurrentBlendWeightLerpTime = 0.0f;
    EVignettePalette m_TargetPalette = DEFAULT;
    EVignettePalette m_TransitionStack[kTransitionStack] = {};
    u32 m_TransitionStackSize = 0;

    static inline u32 mBaseID = 0;

private:
    void ResetToDefault();
    void SendTint(cColour8 colour);
};

extern constinit HybridInfo gHybridVignetteEffectInfo;
