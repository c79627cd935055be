#pragma once
// Post-processing: attached effects, one emitter per (effect, bindings) pair of a running instance, and
// the render stack that, once per view and filter tag, weighs every descriptor's timeline, mixes the
// entries of each mixable plugin (by camera distance, lower priorities first) and has the plugin draw
// the result; entries of a plugin that does not mix are drawn one by one. The stack holds 32 entries
// and allocates nothing. Main thread only; rendering is not re-entrant (plugins share scratch records).
#include "BrisaRecords.h"
#include "Maths/cTime.h"
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}

struct cBrisaPostProEmitter {
    cBrisaPostProEffect* mpEffect;
    cBrisaBindings* mpBindings;
    cBrisaPostProEmitter* mpNext;
};

struct sBrisaPostProRenderStackEntry {
    cBrisaPostProDescriptor* mpDescriptor;
    cBrisaBindings* mpBindings;
    float mBlend;  // keyframe position: the bindings' scale
    float mFade;   // 0 to 1 from the timeline
    float mTime;   // seconds into the timeline
    float mDist;   // camera distance; the mixing weight while mixing
    sBrisaPostProRenderStackEntry* mpNext;
};

class cBrisaPostProRenderStack {
public:
    static constexpr u32 kEntries = 32;
    static constexpr u32 kMixLists = 16;

    void Init();
    // Drops the entry when 32 are on the stack already; plugins numbered 16 or more are never drawn.
    void Add(cBrisaPostProDescriptor* descriptor, cBrisaBindings* bindings, float time, float dist, float fade, float blend);
    void Render() { Mix(); }
    void Mix();
    // Weights of the group of that priority; the next priority above it, 0 when none.
    s32 WeightingsAssign(sBrisaPostProRenderStackEntry* head, s32 priority);

    u32 mEntryCount = 0;
    sBrisaPostProRenderStackEntry mStack[kEntries] = {};
    sBrisaPostProRenderStackEntry* mpMixLists[kMixLists] = {};
};

class cBrisaPostProEffectManager {
public:
    cBrisaPostProEffect* EffectCreate(const char* name);
    void EffectDestroy(cBrisaPostProEffect* effect);
    void DefinitionAttach(cBrisaEffectDefinition* definition);
    void DefinitionRemove(cBrisaEffectDefinition* definition);
    void BindingsAttach(cBrisaPostProEffect* effect, cBrisaBindings* bindings);
    void BindingsRemove(cBrisaPostProEffect* effect, cBrisaBindings* bindings);
    void Render(const cTime& time, u32, u32, u32 filterTag);

    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    cBrisaPostProEffect* mpEffects = nullptr;
    cBrisaPostProEmitter* mpEmitters = nullptr;
    cBrisaPostProRenderStack mRenderStack;

    static cBrisaPostProEffectManager mSingleton;
};

class cBrisaPostProSystem {
public:
    void AppInit(Zeph::Allocator::ITaggedAllocator* allocator);
    void AppDeInit();
    void Update(const cTime&, u32) {}
    void Render(const cTime& time, u32 groupStart, u32 groupEnd, u32 filterTag) {
        cBrisaPostProEffectManager::mSingleton.Render(time, groupStart, groupEnd, filterTag);
    }

    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;

    static cBrisaPostProSystem mSingleton;
};

namespace BrisaPostPro {
// The descriptor's behaviour at keyframe position `position`, faded by `fade`, into apDst.
void BlendFadeBuild(cBrisaPostProDescriptor* descriptor, cBrisaPostProBehaviour* apDst, float position, float fade);
// -1 when a descriptor lasts for ever, else the longest fade in + duration + fade out.
float GetDurationMax(const cBrisaPostProEffect* effect);
// The longest fade out; a negative one ends the walk and is the result.
float GetElementDurationMax(const cBrisaPostProEffect* effect);
// Render resources of every keyframe and scratch behaviour of descriptors with a plugin.
void Build(cBrisaPostProEffect* effect);
void UnBuild(cBrisaPostProEffect* effect);
}  // namespace BrisaPostPro
