#pragma once
// Geometry effects: small textured meshes (boxes, quads, open tubes, spheres) that move, turn and scale
// along trajectories over an instance's life. The system owns the manager, which pairs each attached
// geometry effect with the bindings of every live instance (an emitter) and draws them once per pass of
// their filter tag. Drawing itself belongs to the platform's render methods, which start-up installs
// (BrisaSetGeomRenderHooks); without them nothing is drawn. Main thread only.
#include "BrisaRecords.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}
class cBrisaBindings;
class cBrisaGeomPlugin;

// A descriptor's place, turn (Euler angles, radians) and scale this pass, and its local time in seconds.
struct sBrisaGeomDesTransform {
    cVector mPos;
    cVector mRot;
    cVector mScale;
    float mTimeDiff;
};

struct cBrisaGeomEmitter {
    cBrisaGeomEffect* mpEffect;
    cBrisaBindings* mpBindings;
    cBrisaGeomEmitter* mpNext;
};

class cBrisaGeomSystem {
public:
    // The allocator goes to the effect manager too, whose lists start empty. The plugins are registered
    // by their manager's AppInit.
    void AppInit(Zeph::Allocator::ITaggedAllocator* allocator);
    void AppDeInit() {}
    void Update(const cTime&, u32) {}
    void Render(const cTime& time, u32 renderGroupStart, u32 renderGroupEnd, u32 filterTag);
    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    static cBrisaGeomSystem mSingleton;
};

class cBrisaGeomEffectManager {
public:
    // A run-time effect (not linked into the list); null when it cannot be had.
    cBrisaGeomEffect* EffectCreate(const char* name);
    // Frees its descriptors (behaviours and materials torn down), then it; lists and emitters are the caller's.
    void EffectDestroy(cBrisaGeomEffect* effect);
    void DefinitionAttach(cBrisaEffectDefinition* definition);
    void DefinitionRemove(cBrisaEffectDefinition* definition);
    // Null (nothing attached) for a missing effect or bindings, an effect without descriptors, or when the
    // emitter cannot be allocated.
    cBrisaGeomEmitter* BindingsAttach(cBrisaGeomEffect* effect, cBrisaBindings* bindings);
    // Removes every emitter of the pair.
    void BindingsRemove(cBrisaGeomEffect* effect, cBrisaBindings* bindings);
    // Every active descriptor of every emitter of the filter tag, newest emitter first, drawn once.
    void Render(const cTime& time, u32 renderGroupStart, u32 renderGroupEnd, u32 filterTag);

    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    cBrisaGeomEffect* mpEffects = nullptr;
    cBrisaGeomEmitter* mpEmitters = nullptr;
    u32 mDescriptorDraws = 0;  // descriptors handed to their plugin since start-up (the program's report)
    static cBrisaGeomEffectManager mSingleton;
};

// The platform's renderers of the four drawing plugins; a null entry draws nothing.
struct sBrisaGeomRenderHooks {
    using RenderFn = void (*)(cBrisaGeomBehaviour* behaviour, const cBrisaGeomDescriptor* descriptor,
                              sBrisaGeomDesTransform* transform, cBrisaBindings* bindings);
    RenderFn Cube;
    RenderFn Cylinder;
    RenderFn Quad;
    RenderFn Sphere;
};
// Null takes them away again.
void BrisaSetGeomRenderHooks(const sBrisaGeomRenderHooks* hooks);
const sBrisaGeomRenderHooks& BrisaGetGeomRenderHooks();
