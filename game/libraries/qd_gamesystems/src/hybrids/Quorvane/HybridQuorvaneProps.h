#pragma once
// The party game's general props: animated and skinned models, a character with twelve exchangeable
// body parts, props with render-data values and fades, a physics prop and a prop that loops one
// animation. Except for the looping prop and the physics prop they are plugin containers.
#include "hybrid_system/Hybrid.h"
#include "plugins/animate/CharacterAnimVars.h"
#include "plugins/animate/PluginAnim.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/groper/PluginGroper.h"
#include "plugins/physics/PluginPhysics.h"
#include "plugins/render/PluginRender.h"
#include "plugins/rfw/PluginFade.h"

class cHybridQuorvaneCharacter : public Hybrid {
public:
    static constexpr u32 kSubordinates = 12;

    PluginRenderSkinned m_RenderSkinned;
    PluginRenderSkinnedSubordinate m_RenderSkinnedSubordinate[kSubordinates];
    PluginAnimate m_Animate;
    CharacterAnimVars m_CharAnimVars;

    static inline u32 mBaseID = 0;
};

class cHybridQuorvaneAnimatedEntity : public Hybrid {
public:
    bool m_FirstUpdate = false;
    PluginRenderSkinned m_RenderSkinned;
    PluginAnimate m_Animate;

    static inline u32 mBaseID = 0;
};

class cHybridQuorvaneAnimatedGroper : public Hybrid {
public:
    bool m_FirstUpdate = false;
    PluginRenderSkinned m_RenderSkinned;
    PluginAnimate m_Animate;
    PluginGroper m_Groper;

    static inline u32 mBaseID = 0;
};

struct HybridSeedQuorvaneAnimatedLoopingEntity : HybridSeed {
    Ptr32<const char> m_AnimationState;
};

// Restarts its one named animation whenever the animation plugin reports it complete: the first start
// snaps to it, later ones blend into it.
class cHybridQuorvaneAnimatedLoopingEntity : public Hybrid {
public:
    void Init(HybridSeed* seed) override;
    void DeInit() override {}
    void SimUpdate(const cTime& time) override;

    bool m_FirstUpdate = false;
    PluginRenderSkinned m_RenderSkinned;
    PluginAnimate m_Animate;
    const char* m_AnimationState = nullptr;  // in the loaded entity file; null: nothing to loop

    static inline u32 mBaseID = 0;
};

class cHybridQuorvaneSimpleAnim : public Hybrid {
public:
    PluginRender mRender;
    PluginAnim mAnim;

    static inline u32 mBaseID = 0;
};

class cHybridQuorvaneRenderFade : public Hybrid {
public:
    PluginRender mRender;
    PluginFade mFade;

    static inline u32 mBaseID = 0;
};

class cHybridQuorvaneRenderGroper : public Hybrid {
public:
    PluginRender mRender;
    PluginGroper mGroper;

    static inline u32 mBaseID = 0;
};

// Starts switched off unless its record sets "Start On", which is stored in the seed's flags word.
class cHybridQuorvanePhysicsObject : public Hybrid {
public:
    static constexpr u32 kGropers = 6;

    void Init(HybridSeed* seed) override;

    PluginRender m_Render;
    PluginGroper m_Groper1;
    PluginGroper m_Groper2;
    PluginGroper m_Groper3;
    PluginGroper m_Groper4;
    PluginGroper m_Groper5;
    PluginGroper m_Groper6;
    PluginPhysics m_Physics;

    static inline u32 mBaseID = 0;
};

extern constinit HybridInfo gHybridQuorvaneCharacterInfo;
extern constinit HybridInfo gHybridQuorvaneAnimatedEntityInfo;
extern constinit HybridInfo gHybridQuorvaneAnimatedGroperInfo;
extern constinit HybridInfo gHybridQuorvaneAnimatedLoopingEntityInfo;
extern constinit HybridInfo gHybridQuorvaneSimpleAnimInfo;
extern constinit HybridInfo gHybridQuorvaneRenderFadeInfo;
extern constinit HybridInfo gHybridQuorvaneRenderGroperInfo;
extern constinit HybridInfo gHybridQuorvanePhysicsObjectInfo;
