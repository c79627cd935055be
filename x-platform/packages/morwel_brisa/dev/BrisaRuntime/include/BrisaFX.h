#pragma once
// The one entry point of the effects runtime: start-up and shut-down, effect files turned into live
// definitions and back, effect instances with their locators, scalers and triggers, and the per-pass
// update and draw of every element system (particles, geometry, lights, post-processing). Instances and
// their bindings come from a fixed pool; every list is singly linked, newest first. Main thread only.
#include "BrisaBlockAlloc.h"
#include "BrisaGeom.h"
#include "BrisaRecords.h"
#include "Maths/cTime.h"
#include "ParticleSystem.h"
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}
class iParticleRender;

struct cBrisaEffectInstance {
    cBrisaEffectDefinition* mpDefinition;
    cBrisaBindings mBindings;
    cBrisaEffectInstance* mpNext;
};

class cBrisaEffectManager {
public:
    cBrisaEffectInstance* EffectCreate(cBrisaEffectDefinition* apDef, cParticleLocator* apLoc, cParticleScaler* apScaler,
                                       cParticleTrigger* apTrig, u32 aFilterTag);
    void EffectDestroy(cBrisaEffectInstance* apEffect);
    // The chunk editor's stop and restart of every live instance of a definition.
    void EffectDefinitionStart(cBrisaEffectDefinition* definition);
    void EffectDefinitionStop(cBrisaEffectDefinition* definition);

    u32 mEffectDefCount = 0;  // definitions loaded
    cBrisaEffectDefinition* mpEffectDefs = nullptr;
    u32 mEffectCount = 0;
    cBrisaEffectInstance* mpEffects = nullptr;
    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    cBrisaBlockAlloc mAllocator;

    static cBrisaEffectManager mSingleton;
};

// The screen rectangle post-processing draws in, as fractions of the full screen.
class cBrisaState {
public:
    float CalculateX0(float a, float b) const { return a + (b - a) * mPostProLeftPos; }
    float CalculateX1(float a, float b) const { return a + (b - a) * mPostProRightPos; }
    float CalculateY0(float a, float b) const { return a + (b - a) * mPostProTopPos; }
    float CalculateY1(float a, float b) const { return a + (b - a) * mPostProBotPos; }

    float mPostProLeftPos = 0.0f;
    float mPostProRightPos = 1.0f;
    float mPostProTopPos = 0.0f;
    float mPostProBotPos = 1.0f;
};
extern cBrisaState gBrisaState;

// The name of the effect file being worked on (an owned copy).
class cBrisaTextParser {
public:
    void AppInit(Zeph::Allocator::ITaggedAllocator* allocator);
    void AppDeInit() {}
    void SetBefName(const char* name);

    char* mpBefName = nullptr;
    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;

    static cBrisaTextParser mSingleton;
};

class BRISAPROXY {
public:
    static constexpr u32 kKeys = 1024;
    static void AppInit();
    static void AppDeInit() {}
    static void* mKeys[kKeys];
};

// The light element system: its effect manager draws through the particle renderer's light calls.
class cBrisaLightSystem {
public:
    // The allocator is the light manager's too; its effect list starts empty.
    void AppInit(Zeph::Allocator::ITaggedAllocator* allocator);
    void AppDeInit() {}
    void Update(const cTime&, u32) {}
    void Render(const cTime& time, u32 renderGroupStart, u32 renderGroupEnd, u32 filterTag);
    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    static cBrisaLightSystem mSingleton;
};
// One light's registration with the renderer: bit 0 of mFlags while registered, with its handle.
struct cBrisaLightContainer {
    u32 mFlags;
    u32 mHandle;
};
// A light effect paired with the bindings of one live instance; one container per descriptor.
struct cBrisaLightEmitter {
    cBrisaLightContainer* mpContainers;
    cBrisaLightEffect* mpEffect;
    cBrisaBindings* mpBindings;
    cBrisaLightEmitter* mpNext;
    u32 mContainerCount;  // the descriptors the emitter was made for
};
class cBrisaLightEffectManager {
public:
    // A run-time effect (not linked into the list); null when it cannot be had.
    cBrisaLightEffect* EffectCreate(const char* name, cBrisaEffectDefinition* def);
    // Frees its descriptors and behaviours, then it; lists and emitters are the caller's.
    void EffectDestroy(cBrisaLightEffect* effect);
    void DefinitionAttach(cBrisaEffectDefinition* definition);
    void DefinitionRemove(cBrisaEffectDefinition* definition);
    // Null (nothing attached) for a missing effect or bindings, an effect without descriptors, or when the
    // emitter or its containers cannot be allocated.
    cBrisaLightEmitter* BindingsAttach(cBrisaLightEffect* effect, cBrisaBindings* bindings);
    // Removes the pair's emitters, unregistering their lights.
    void BindingsRemove(cBrisaLightEffect* effect, cBrisaBindings* bindings);
    // Registers, updates and unregisters the lights of every emitter of the filter tag.
    void Render(const cTime& time, u32 renderGroupStart, u32 renderGroupEnd, u32 filterTag);
    // Lights registered now (for the program's report).
    u32 RegisteredLights() const;

    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    cBrisaLightEffect* mpEffects = nullptr;
    cBrisaLightEmitter* mpEmitters = nullptr;
    u32 mLightUpdates = 0;  // since start-up
    static cBrisaLightEffectManager mSingleton;
};

class cBrisaFX {
public:
    // Brings the runtime up; false (one diagnostic line, the runtime left down and without effects)
    // when a pool cannot be had.
    static bool Init(Zeph::Allocator::ITaggedAllocator* apAllocator, iParticleRender* apRenderer, u32 aEmitterCount,
                     u32 aParticleCount, u32 aParticleMatrixCount);
    static void DeInit();
    static void Update(const cTime& aTime, u32 aFilterTag);
    static void Render(const cTime& aTime, u32 aFilterTag, u32 aRenderGroupStart, u32 aRenderGroupEnd);

    static cParticleLocator* LocatorRegister(const char* name);
    static void LocatorUnRegister(cParticleLocator* locator);
    static cParticleScaler* ScalerRegister(const char* name);
    static void ScalerUnRegister(cParticleScaler* scaler);
    static void ScalerUpdate(cParticleScaler* scaler, float value, const cTime& time);
    static cParticleTrigger* TriggerRegister(const char* name);
    static void TriggerUnRegister(cParticleTrigger* trigger);
    static void TriggerUpdate(cParticleTrigger* trigger, u32 on, const cTime& time);

    // The definition of an effect file of `size` bytes (big-endian, version word first), built and
    // attached; null for null data, a wrong version word or a damaged file (one diagnostic line). The
    // records are decoded into the runtime's allocator; names point into the file, which must stay.
    static cBrisaEffectDefinition* BinLoad(const void* apData, u32 size);
    static void BinUnLoad(cBrisaEffectDefinition* apDef);

    static cBrisaEffectInstance* EffectCreate(cBrisaEffectDefinition* apDef, cParticleLocator* apLoc, cParticleScaler* apScaler,
                                              cParticleTrigger* apTrig, u32 aFilterTag);
    static void EffectDestroy(cBrisaEffectInstance* apEffect);
    static void EffectSetFilterTag(cBrisaEffectInstance* apEffect, u32 aFilterTag);
    // Seconds; negative: without end.
    static float DefinitionGetEmitterDuration(const cBrisaEffectDefinition* apDef);
    static float DefinitionGetElementDuration(const cBrisaEffectDefinition* apDef);

    // Tests: forgets every pool and list without giving anything back (their heaps are about to be
    // rebuilt); the runtime is down afterwards.
    static void ForgetForTests();

    static bool mEnabledFlag;
    static Zeph::Allocator::ITaggedAllocator* mpAllocator;
};

// Combines durations: a negative one (without end) wins; otherwise the larger.
float BrisaDurationCombine(float sofar, float part);
