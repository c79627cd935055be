#pragma once
// Plugin kind 87: moves its whole entity along a curve animation (an "ANIM" asset of the anim manager
// whose translate and rotate curves drive one matrix). Every step the curves are evaluated at the
// plugin's own timer, in seconds of the active timeline's game clock, and the matrix becomes the
// entity's. Without the asset the entity keeps where its file put it.
//  - "StartOn" 0 pauses the timer at 0 for good: the entity shows the curves' first frame.
//  - The curves live in the asset's block: once that block is unloaded the entity stays where it is.
// Main thread only.
#include "Common/Endian.h"
#include "Maths/cMatrix.h"
#include "game_timer/GameTimer.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "platform/console_memory.h"
#include "presentation/AnimManager/animation/SimpleAnimPlayer.h"

struct PluginSeedAnim : HybridPluginSeed {
    Ptr32<const char> mInitalAnim;  // "InitalAnimation": the curve animation's file name, or null
    Zeph::Endian::BigU32 mStartOn;  // "StartOn": non-zero runs the timer from Init
};
static_assert(sizeof(PluginSeedAnim) == 24 && offsetof(PluginSeedAnim, mStartOn) == 20);

class PluginAnim : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_ANIM;

    void Init(HybridPluginSeed* seed) override;
    void SimUpdate(const cTime& time) override;
    bool HasSimUpdate() const override { return true; }
    u32 GetTypeID() const override { return mBaseID; }

    static void SeedDefaults(HybridPluginSeed* seed);

    SimpleAnimPlayer mAnimPlayer;
    AnimAssetClient* mAssetClient = nullptr;  // the asset found at Init, or null
    cMatrix mAnimMatrix = cMatrix(cVector(1.0f, 0.0f, 0.0f, 0.0f), cVector(0.0f, 1.0f, 0.0f, 0.0f),
                                  cVector(0.0f, 0.0f, 1.0f, 0.0f), cVector(0.0f, 0.0f, 0.0f, 1.0f));
    GameTimer mTimer;  // milliseconds of the active timeline's game clock

    static inline u32 mBaseID = kHybridNoTypeIndex;

    // What the program's report counts: players that took their animation, and steps evaluated.
    static inline u32 ms_PlayersAttached = 0;
    static inline u32 ms_StepsEvaluated = 0;

private:
    // The block the player's curves point into, while the player drives the matrix.
    const void* mAnimData = nullptr;
};

extern constinit HybridPluginInfo gPluginAnimInfo;
