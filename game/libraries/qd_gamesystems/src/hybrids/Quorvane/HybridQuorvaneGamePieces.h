#pragma once
// The hosted games' pieces: the four-board chip and the game-show bonus node (templates the games copy
// with Clone), the prize wheel, the theme dressing, the reaction toy and the surgery part's tuning.
// Apart from the surgery part they are plugin containers the games reach by plugin kind or by member.
#include "hybrid_system/Hybrid.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/groper/PluginGroper.h"
#include "plugins/render/PluginRender.h"
#include "plugins/rfw/PluginBrisa.h"
#include "plugins/rfw/PluginFade.h"

class cHybridQuorvaneQuadrelChip : public Hybrid {
public:
    static constexpr u32 kEffects = 10;

    void PreUpdate() override {}
    // A fresh chip in the destination (its Create is not called), then render, the ten effects in
    // index order and the fade copied from this one.
    void Clone(cHybridQuorvaneQuadrelChip* destination) const;

    PluginRender m_Normal;
    PluginBrisa m_BrisaEffect[kEffects];
    PluginFade m_Fade;

    static inline u32 mBaseID = 0;
};

class cHybridQuorvaneGameShowBonusNode : public Hybrid {
public:
    // The destination's Create, a fresh node, then the five effects, the highlight groper and the
    // render plugin copied from this one.
    void Clone(cHybridQuorvaneGameShowBonusNode* destination) const;

    PluginRender mRender;
    PluginBrisa mRevealEffect;
    PluginBrisa mDoubleScoreEffect;
    PluginBrisa mHalfScoreEffect;
    PluginBrisa mNudgesEffect;
    PluginBrisa mQuicksandEffect;
    PluginGroper mHighlightGroper;

    static inline u32 mBaseID = 0;
};

class cHybridQuorvaneGameShowWhirligo : public Hybrid {
public:
    static constexpr u32 kSpinEffects = 6;

    PluginRenderSkinned m_RenderSkinned;
    PluginAnimate m_Animate;
    PluginBrisa m_SpinEffect[kSpinEffects];

    static inline u32 mBaseID = 0;
};

class cHybridQuorvaneGameShowTheme : public Hybrid {
public:
    PluginRender m_Render;
    PluginGroper m_Gropers[2];

    static inline u32 mBaseID = 0;
};

class cHybridQuorvaneVimboDevice : public Hybrid {
public:
    PluginRenderSkinned m_RenderSkinned;
    PluginAnimate m_Animate;
    PluginGroper m_BodyGroper;
    PluginGroper m_CentreButtonGroper;

    static inline u32 mBaseID = 0;
};

// The surgery game's tuning of one part; the surgery minigames read the members.
struct HybridSeedSurjoPart : HybridSeed {
    Zeph::Endian::BigU32 m_Score;
    Zeph::Endian::BigF32 m_PartScale;
    Zeph::Endian::BigF32 m_OutlineScale;
    Zeph::Endian::BigF32 m_MaxRotation;
    Zeph::Endian::BigF32 m_RotationStep;
    Zeph::Endian::BigF32 m_PositionStep;
    Zeph::Endian::BigF32 m_RotationTolerance;
    Zeph::Endian::BigF32 m_PositionTolerance;
    Zeph::Endian::BigF32 m_GraspTolerance;
    Zeph::Endian::BigF32 m_JumpDelay;
    Zeph::Endian::BigU32 m_OutlineCount;
    Zeph::Endian::BigF32 m_ExtractionSpeed;
    Zeph::Endian::BigF32 m_ExtractionDuration;
};
void HybridSeedSurjoPart_Init(HybridSeed* seed);

class cHybridSurjoPart : public Hybrid {
public:
    // The thirteen values, or their defaults without a seed.
    void Init(HybridSeed* seed) override;
    void DeInit() override {}

    u32 m_Score = 0;
    f32 m_PartScale = 0.0f;
    f32 m_OutlineScale = 0.0f;
    f32 m_MaxRotation = 0.0f;
    f32 m_RotationStep = 0.0f;
    f32 m_PositionStep = 0.0f;
    f32 m_RotationTolerance = 0.0f;
    f32 m_PositionTolerance = 0.0f;
    f32 m_GraspTolerance = 0.0f;
    f32 m_JumpDelay = 0.0f;
    u32 m_OutlineCount = 0;
    f32 m_ExtractionSpeed = 0.0f;
    f32 m_ExtractionDuration = 0.0f;

    static inline u32 mBaseID = 0;
};

extern constinit HybridInfo gHybridQuorvaneQuadrelChipInfo;
extern constinit HybridInfo gHybridQuorvaneGameShowBonusNodeInfo;
extern constinit HybridInfo gHybridQuorvaneGameShowWhirligoInfo;
extern constinit HybridInfo gHybridQuorvaneGameShowThemeInfo;
extern constinit HybridInfo gHybridQuorvaneVimboDeviceInfo;
extern constinit HybridInfo gHybridSurjoPartInfo;
