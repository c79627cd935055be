#pragma once
// The animated-material shower: one model primitive and the material-table index of its material become
// primitive submissions to the scene, one per draw the iterator yields (depth prepass, base material,
// each visible pass, the second frame of an inter-frame blend), or one with the plain model material when
// nothing is animated. Render draws lit geometry, RenderFlat flat-coloured geometry and RenderFade geometry
// fading by the alpha of mColour. Main thread only; per call work on the stack and in frame memory.
#include "Maths/cBound.h"
#include "Maths/cMatrix.h"
#include "Maths/cTime.h"
#include "cCamera.h"
#include "platform/types.h"

struct Fogmap;

// While set (its start value), reflection requests are served by spherical environment maps.
extern u8 gNoFastEnvReflection;

class GROPERSHOWER {
public:
    struct GroperShowerParams {
        u64* mLights = nullptr;
        u64* mPreLights = nullptr;  // wins over mLights
        u64* mMatRef = nullptr;
        cMatrix* mMatPalRef = nullptr;
        const u8* mbonelist = nullptr;
        u64* mShadowMapMatRef = nullptr;  // not supported: a draw is never built from it
        u32 mColour = 0x80808080u;        // fade colour: its alpha is the fade level
        u32 mFlatColour = 0x80808080u;
        f32 mSkinScale = 1.0f;
        const Fogmap* mFogInfo = nullptr;
        u64* mFogmapRef = nullptr;
        const cMatrix* mModelInstance = nullptr;
        u32 mNumInstances = 1;
        const cMatrix* mXYZ16_xform = nullptr;
        const cBound* mXYZ16_bounds = nullptr;
    };

    // Primitive flags the shower reads or sets.
    static constexpr u32 kPalette = 0x1;
    static constexpr u32 kLights = 0x4;
    static constexpr u32 kColour = 0x8;
    static constexpr u32 kDoubleSided = 0x20;
    static constexpr u32 kProjected = 0x40;
    static constexpr u32 kSpherical = 0x80;
    static constexpr u32 kUVMatrix = 0x100;
    static constexpr u32 kReflection = 0x200;
    static constexpr u32 kFrontFaced = 0x400;
    static constexpr u32 kVertexColour = 0x800;
    static constexpr u32 kPreLights = 0x1000;
    static constexpr u32 kFog = 0x2000;
    static constexpr u32 kFogOverlay = 0x8000;

    static void Render(u16 index, const u32* primitive, const GroperShowerParams& params, float, float, u32 flags);
    static void RenderFlat(u16 index, const u32* primitive, const GroperShowerParams& params, float, float, u32 flags);
    static void RenderFade(u16 index, const u32* primitive, const GroperShowerParams& params, float, float, u32 flags);

    static u64* GetEnvReflection(u32 count, const cMatrix* instances, const cBound* bounds, float scale, bool useView);
    static u64* GetEnvSpherical(u32 count, const cMatrix* instances, const cBound* bounds, float scale, bool useView);

    // Since start-up: the passes of animated materials drawn (through their iteration), and the draws of
    // fading models (animated or not).
    static u32 msIteratedPasses;
    static u32 msFadeDraws;
    // Since start-up, of those draws only the ones of an animated material's own passes (not its depth
    // prepass or base material): passes scrolled by a texture-coordinate step, frames of a flip-book
    // (a pass of several textures), and passes drawn on a fading model.
    static u32 msScrolledPasses;
    static u32 msFlipBookPasses;
    static u32 msFadedPasses;

    static void SetTime(const cTime& time) { mTime = time; }
    static void SetCamera(const cCamera& camera) { mCamera = camera; }

    static cTime mTime;
    static cCamera mCamera;
    static constexpr u32 mCullFlags[4] = {0, kDoubleSided, 0, kFrontFaced};
};
