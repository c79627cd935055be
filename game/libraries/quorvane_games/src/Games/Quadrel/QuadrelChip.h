#pragma once
// One playing piece of the two-layer connect game: a checker (one slot of the rack) or a blocker (both
// slots of a cell) in one of four colours. The chip object holds its own entity (a clone of its colour's
// template) as its first member; code hands `&chip->m_Hybrid` wherever an entity is wanted. A chip
// moves by a small physics of its own (a drop that bounces to rest, an upward ejection, the wobble of a
// chip about to fall off a hover square), carries ten switchable effects, a fade and a one-shot timer.
// Times are game-clock ticks (3000 a second); heights are world units. Main thread only.
#include "Maths/cMatrix.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrids/Quorvane/HybridQuorvaneGamePieces.h"
#include "platform/types.h"

enum EChipColour : u32 {
    eChipColour_Red = 0,
    eChipColour_Blue = 1,
    eChipColour_Yellow = 2,
    eChipColour_Green = 3,
};
constexpr u32 kQuadrelColours = 4;

enum EChipType : u32 {
    eChipType_Checker = 0,
    eChipType_Blocker = 1,
};

enum EChip_Audio : u32 {
    eAudio_FullDrop = 0,
    eAudio_HalfDrop = 1,
    eAudio_ShortDrop = 2,
    eAudio_Impact1 = 3,
    eAudio_Impact2 = 4,
    eAudio_Max = 5,
};

// One slot of the rack: column 0..6, row 0..5 (0 at the bottom), layer 0 front or 1 back.
struct QuadrelChipLocator {
    u8 m_Column = 0;
    u8 m_Row = 0;
    u8 m_Layer = 0;
};

// Where the rack puts its chips (world units; the rack does not move).
namespace QuadrelPlacement {
constexpr f32 kRowHeight0 = 6.626178f;
constexpr f32 kRowStep = 3.053164f;
constexpr f32 kColumnDepth0 = 10.2723f;
constexpr f32 kColumnStep = 3.400872f;
constexpr f32 kLayerSide0 = 0.3403214f;
constexpr f32 kLayerStep = 0.8774409f;
constexpr f32 kBlockerSide = -0.004410893f;

constexpr f32 RowHeight(u32 row) { return kRowHeight0 + kRowStep * static_cast<f32>(row); }
constexpr f32 ColumnDepth(u32 column) { return kColumnDepth0 - kColumnStep * static_cast<f32>(column); }
constexpr f32 LayerSide(u32 layer) { return kLayerSide0 - kLayerStep * static_cast<f32>(layer); }
}  // namespace QuadrelPlacement

class QuadrelChip {
public:
    // Effect slots of the chip's entity.
    enum Effect : u32 {
        eEffect_Highlight = 0,
        eEffect_Tide = 2,
        eEffect_Impact = 3,
        eEffect_Trail = 4,
        eEffect_Explode = 5,
        eEffect_ExplodeNoShake = 6,
        eEffect_Fall = 7,
        eEffect_FallSuperSquares = 8,
        eEffect_LoopingHighlight = 9,
    };
    static constexpr f32 kAcceleration = 160.0f;  // units per second squared, downward
    static constexpr f32 kDropSpeed = 20.0f;      // units per second at the start of a drop
    static constexpr f32 kHoverStep = 0.1f;       // wobble per game step
    static constexpr f32 kHoverBand = 0.05f;

    QuadrelChip();
    ~QuadrelChip();
    QuadrelChip(const QuadrelChip&) = delete;
    QuadrelChip& operator=(const QuadrelChip&) = delete;

    // The twelve template references, bound by name when they are not yet.
    static void RegisterStatic();
    static void DeInitStatic();

    void Init(EChipColour colour, u32 index, EChipType type);
    // Clones the chip's entity from its colour's template (checkers also keep the back template).
    void Register();
    // Once: the template is copied into the chip's entity, which goes live. A template that is not a
    // bound chip entity leaves the chip without one.
    void CreateHybrid(const HybridRef& base);
    void CreateBackHybrid(const HybridRef& base);
    void DeInit();
    void SimUpdate(const cTime& now);

    void DropToPosition(f32 targetY, u32 row);
    void Eject(f32 speed);
    void StopMoving();
    void UpdateFallingChip(const cTime& now);
    void UpdateEjectingChip(const cTime& now);
    void UpdateChipsAboveWobblingChip(f32 step);
    void SetHovering(u32 turns) {
        m_HoveringCount = turns;
        m_HoverAccel = kHoverStep;
    }
    void DecHoveringCounter() {
        if (m_HoveringCount > 0) {
            --m_HoveringCount;
        }
    }

    // The entity's position (all four components), keeping its orientation; with `teleport` the render
    // cuts to the new place.
    void SetPosition(const cVector& position, bool teleport = false);
    void SetPosition(const cMatrix& matrix, bool teleport = false);
    const cMatrix& GetMatrix() const { return m_Hybrid.mPosition; }
    f32 GetHeight() const { return m_Hybrid.mPosition.wa.y; }
    void SetHeight(f32 y) { m_Hybrid.mPosition.wa.y = y; }

    void Hide(bool hidden);
    bool IsHidden() const { return m_bHybridCreated && m_Hybrid.m_Normal.IsHidden(); }
    void FadeOut(bool out);
    void ClearFadeOut();
    // The back-layer look: a checker shows its back template's mesh, a blocker is hidden.
    void EnableFillEffect(bool on);
    bool IsFillEffectOn() const { return m_FillOn; }
    void EnableTrailEffect(bool on);
    void EnableFallEffect(bool on);
    void DoHighlight() { EffectOn(eEffect_Highlight); }
    void DoTideEffect() { EffectOn(eEffect_Tide); }
    void DoImpactEffect() { EffectOn(eEffect_Impact); }
    void DoExplodeEffect() { EffectOn(eEffect_Explode); }
    void DoExplodeNoShakeEffect() { EffectOn(eEffect_ExplodeNoShake); }
    void EffectOn(u32 slot);
    void EffectOff(u32 slot);
    bool IsEffectOn(u32 slot) const;

    void StartTimer(s32 ms);
    // Strictly after the duration.
    bool IsTimerUp() const;

    bool IsChecker() const { return m_Type == eChipType_Checker; }
    bool IsBlocker() const { return m_Type == eChipType_Blocker; }
    bool HasEntity() const { return m_bHybridCreated; }

    cHybridQuorvaneQuadrelChip m_Hybrid;
    HybridRef m_FrontBase;
    HybridRef m_BackBase;
    bool m_bHybridCreated = false;
    bool m_bBackHybridCreated = false;
    EChipColour m_Colour = eChipColour_Red;
    EChipType m_Type = eChipType_Checker;
    u32 m_Index = 0;
    f32 m_TargetYPos = 0.0f;  // 0: at rest
    f32 m_Velocity = 0.0f;    // positive downward
    f32 m_Acceleration = kAcceleration;
    cTime m_LastTime{0};
    u32 m_PlayImpactAudio = 0;  // 1: first impact to come, 2: second
    u32 m_Row = 0;
    bool m_Ejecting = false;  // the shooting mode reads it as "ejected"
    QuadrelChipLocator m_Locator;
    cTime m_Timer{0};
    s32 m_TimerDuration = 0;
    f32 m_FallVelocity = 0.0f;
    f32 m_FallAccel = 0.0f;
    f32 m_RotateAngle = 0.0f;
    u32 m_HoveringCount = 0;
    f32 m_OrigYPos = 0.0f;
    f32 m_HoverAccel = 0.0f;
    bool m_FadedOut = false;
    // Host additions: whether the back look is on, and the volume (percent) the last impact sound was
    // given, kept because the sound facade hands back no emitter.
    bool m_FillOn = false;
    u32 m_ImpactVolume = 0;

    static HybridRef ms_RedChecker, ms_BlueChecker, ms_YellowChecker, ms_GreenChecker;
    static HybridRef ms_RedBackChecker, ms_BlueBackChecker, ms_YellowBackChecker, ms_GreenBackChecker;
    static HybridRef ms_RedBlocker, ms_BlueBlocker, ms_YellowBlocker, ms_GreenBlocker;

private:
    // The chip's entity is usable only once cloned from a template.
    PluginBrisa* Effect(u32 slot) const;
};

// The active timeline's game clock, read at the call.
cTime QuadrelNow();
// Milliseconds between two clock readings, truncated.
inline s32 QuadrelElapsedMs(const cTime& now, const cTime& since) { return (now - since).mTicks / 3; }

inline cMatrix QuadrelIdentity() {
    cMatrix matrix;
    matrix.BuildIdentity();
    return matrix;
}
