#pragma once
// One drawable model. What the framework's loop uses of it: the per-poll preparation step; what owners
// that draw models themselves use: the unlit and lit draws of an instance.
#include "Maths/cMatrix.h"
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}
class cCamera;
class cModelInstance;

class cModelRender {
public:
    // Application start and end: the heap models are built in (the render heap).
    static void AppInit(Zeph::Allocator::ITaggedAllocator* allocator) { pAllocator = allocator; }
    static void AppDeInit() { pAllocator = nullptr; }
    // Game start and end. Model drawing's two shared materials come with model drawing; until then
    // these only count the calls.
    static void GameInit() { ++sGameInits; }
    static void GameDeInit() { --sGameInits; }

    // Works through the models waiting for their materials to be prepared; called at the start of every
    // clock update, before the clocks advance.
    static void Update();
    // True when no model preparation is pending.
    static bool IsPrepareComplete();

    // Draws the instance at `world` (its camera-space matrix given alongside), unlit or lit as seen from
    // the camera. No model geometry is loaded yet, so a draw only places the instance.
    static void Render(cModelInstance* instance, const cMatrix& world, const cMatrix& cameraSpace);
    static void RenderLit(cModelInstance* instance, const cMatrix& world, const cMatrix& cameraSpace, const cCamera& camera);

    // The model's silhouette: its primitives drawn with `matrix` (object space to the target's) under
    // `material` in `colour` (0xAABBGGRR), with the scene's primitive `flags`. `objToWorld` and `unused`
    // are not read here. Model files are not loaded yet, so a model's primitives are what its owner gave.
    void RenderSilhouette(const cMatrix& matrix, const cMatrix& objToWorld, s16 material, u32 colour, u32 unused, u32 flags) const;

    bool mDrawEnableFlag = false;  // drawable
    s32 mPrepareState = 0;         // -1 once every material is prepared
    const u32* mpPrimitives = nullptr;  // the model's primitive list, null for none

    static inline Zeph::Allocator::ITaggedAllocator* pAllocator = nullptr;
    static inline s32 sGameInits = 0;  // GameInit calls not yet undone
};
