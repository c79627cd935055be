/*
 * Runs the effect runtime as a whole: it brings the particle, geometry, post-processing and light
 * systems up and down, turns effect blocks into definitions and starts instances of them. BinLoad
 * decodes a block and attaches the definition to the manager of each effect kind; EffectCreate
 * then takes an instance from a pool and attaches its bindings to the same managers, forces
 * excepted. Update and Render reach the systems only after a successful Init. The state lives in
 * singletons, so the order counts: Init, load, create, then destroy, unload and DeInit.
 */
#include "BrisaFX.h"

#include <cstring>

#include "BrisaEffectFile.h"
#include "BrisaList.h"
#include "BrisaPlugins.h"
#include "BrisaPostPro.h"
#include "BrisaSmallAlloc.h"
#include "BrisaTaggedAlloc.h"
#include "BrisaTokenTables.h"
#include "Common/PlatformTrace.h"
#include "ParticleRender.h"

// Set as the last step of a successful Init; until then Update and Render do nothing.
bool cBrisaFX::mEnabledFlag = false;
namespace {
bool gSmallAllocOwned = false;  // taken by Init (the render data channel may have brought it up first)
}
// BinLoad and BinUnLoad both use it, so a definition has to be unloaded under the allocator it was
// loaded with.
Zeph::Allocator::ITaggedAllocator* cBrisaFX::mpAllocator = nullptr;
cBrisaEffectManager cBrisaEffectManager::mSingleton;
cBrisaState gBrisaState;
cBrisaTextParser cBrisaTextParser::mSingleton;
void* BRISAPROXY::mKeys[BRISAPROXY::kKeys];
cBrisaLightSystem cBrisaLightSystem::mSingleton;
cBrisaLightEffectManager cBrisaLightEffectManager::mSingleton;

// Gives the longer of two durations, except that a negative one wins and then sticks: 2 and 5 give
// 5, 2 and -1 give -1, and -1 and 5 stay at -1.
float BrisaDurationCombine(float sofar, float part) {
    if (sofar < 0.0f) {
        return sofar;
    }
    if (part < 0.0f) {
        return part;
    }
    return part > sofar ? part : sofar;
}

// [SECTION] Small records

void BRISAPROXY::AppInit() {
    for (void*& key : mKeys) {
        key = nullptr;
    }
}

void cBrisaTextParser::AppInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    // Cleared before SetBefName, which would otherwise ask the new allocator to free a pointer
    // left from an earlier run.
    mpBefName = nullptr;
    mpAllocator = allocator;
    SetBefName("tool.bef");
}

// Keeps its own copy of name; null just drops the current one. The old copy is freed first, so
// name must not be the stored string itself. If the allocation fails, mpBefName stays null.
void cBrisaTextParser::SetBefName(const char* name) {
    if (mpBefName != nullptr && mpAllocator != nullptr) {
        mpAllocator->Free(mpBefName, 0);
    }
    mpBefName = nullptr;
    if (name == nullptr || mpAllocator == nullptr) {
        return;
    }
    const u32 size = static_cast<u32>(std::strlen(name)) + 1;
    auto* copy = static_cast<char*>(BrisaTaggedAlloc(mpAllocator, size, "BrisaTextParser", 390, "cBrisaTextParser::SetBefName"));
    if (copy != nullptr) {
        std::memcpy(copy, name, size);
        mpBefName = copy;
    }
}

// Puts effect at the front of the list unless it is already on it. Without the search, attaching
// the head a second time would make its mpNext point to itself and the list would never end.
template <typename Effect, typename Get>
static void AttachOnce(Effect*& head, Effect* effect) {
    for (Effect* e = head; e != nullptr; e = e->mpNext) {
        if (e == effect) {
            return;
        }
    }
    effect->mpNext = head;
    head = effect;
}

// The manager is a singleton and survives from one run to the next, so its lists are emptied for
// the new one.
void cBrisaLightSystem::AppInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    mpAllocator = allocator;
    cBrisaLightEffectManager::mSingleton.mpAllocator = allocator;
    cBrisaLightEffectManager::mSingleton.mpEffects = nullptr;
    cBrisaLightEffectManager::mSingleton.mpEmitters = nullptr;
}

void cBrisaLightSystem::Render(const cTime& time, u32 renderGroupStart, u32 renderGroupEnd, u32 filterTag) {
    cBrisaLightEffectManager::mSingleton.Render(time, renderGroupStart, renderGroupEnd, filterTag);
}

// mpDef is set on each descriptor because the owner word in the file may be 0, which the decoder
// turns into null. Attaching the same definition again changes nothing, as AttachOnce finds it on
// the list.
void cBrisaLightEffectManager::DefinitionAttach(cBrisaEffectDefinition* definition) {
    if (definition != nullptr && definition->mpLights != nullptr) {
        for (cBrisaLightDescriptor* d = definition->mpLights->mpDescriptors; d != nullptr; d = d->mpNext) {
            d->mpDef = definition;
        }
        AttachOnce<cBrisaLightEffect, void>(mpEffects, definition->mpLights);
    }
}

void cBrisaLightEffectManager::DefinitionRemove(cBrisaEffectDefinition* definition) {
    if (definition != nullptr && definition->mpLights != nullptr) {
        BrisaListUnlink(mpEffects, definition->mpLights);
    }
}

// [SECTION] Start-up

bool cBrisaFX::Init(Zeph::Allocator::ITaggedAllocator* apAllocator, iParticleRender* apRenderer, u32 aEmitterCount,
                    u32 aParticleCount, u32 aParticleMatrixCount) {
    mEnabledFlag = false;
    mpAllocator = apAllocator;
    BrisaPrepareTables();
    // The render data channel may have brought the small allocator up already; its pieces stay.
    gSmallAllocOwned = BrisaSmallAlloc::mpPages == nullptr;
    // A small allocator that is already up counts as success and is not set up again;
    // gSmallAllocOwned then keeps DeInit from taking it down.
    const bool smallOk = !gSmallAllocOwned || BrisaSmallAlloc::Init(apAllocator, 0x10000, 0x1000);
    cBrisaEffectManager& manager = cBrisaEffectManager::mSingleton;
    // aEmitterCount serves twice: as the count of the instance pool here and as the emitter count
    // of the particle system below.
    const bool poolOk = manager.mAllocator.Init(apAllocator, sizeof(cBrisaEffectInstance), static_cast<s32>(aEmitterCount));
    manager.mpAllocator = apAllocator;
    manager.mEffectDefCount = 0;
    manager.mEffectCount = 0;
    manager.mpEffectDefs = nullptr;
    manager.mpEffects = nullptr;
    cBrisaTextParser::mSingleton.AppInit(apAllocator);
    // Particles and matrices are requested in groups of 32, rounded up: 100 particles become (100
    // + 31) / 32 = 4 groups.
    const bool particlesOk = cParticleSystem::AppInit(apAllocator, aEmitterCount, (aParticleCount + 31) / 32, (aParticleMatrixCount + 31) / 32);
    if (!smallOk || !poolOk || !particlesOk) {
        PlatformTrace("cBrisaFX::Init - no memory for the effect pools (%u instances, %u particles): effects are off\n", aEmitterCount,
                      aParticleCount);
        // The particle system is taken down only if it came up, while the pool and the file name
        // are released whichever step failed.
        if (particlesOk) {
            cParticleSystem::AppDeInit();
        }
        manager.mAllocator.DeInit();
        cBrisaTextParser::mSingleton.SetBefName(nullptr);
        if (gSmallAllocOwned) {
            BrisaSmallAlloc::DeInit();
            gSmallAllocOwned = false;
        }
        return false;
    }
    // These systems start after the failure test, so the undo path above does not have to take
    // them down.
    cParticleRender::mSingleton.AppInit(apAllocator, apRenderer);
    cParticleSystem::GameInit();
    cParticleRender::mSingleton.GameInit();
    cBrisaGeomSystem::mSingleton.AppInit(apAllocator);
    cBrisaPostProSystem::mSingleton.AppInit(apAllocator);
    cBrisaLightSystem::mSingleton.AppInit(apAllocator);
    cBrisaGeomPluginManager::mSingleton.AppInit(apAllocator);
    BRISAPROXY::AppInit();
    mEnabledFlag = true;
    return true;
}

// Takes down the systems, then the instance pool, and last the small allocator if Init brought it
// up. It does not call BinUnLoad, so definitions should be unloaded by their owner beforehand.
void cBrisaFX::DeInit() {
    cBrisaLightSystem::mSingleton.AppDeInit();
    cBrisaGeomSystem::mSingleton.AppDeInit();
    cBrisaPostProSystem::mSingleton.AppDeInit();
    cBrisaGeomPluginManager::mSingleton.AppDeInit();
    cParticleRender::mSingleton.GameDeInit();
    cParticleSystem::GameDeInit();
    cParticleRender::mSingleton.AppDeInit();
    cParticleSystem::AppDeInit();
    // Comes before the parser's AppDeInit because SetBefName can free the name only while
    // mpAllocator is set.
    cBrisaTextParser::mSingleton.SetBefName(nullptr);
    cBrisaTextParser::mSingleton.AppDeInit();
    cBrisaEffectManager::mSingleton.mAllocator.DeInit();
    // The instances lived in the pool just released, so the list must not lead to them any more.
    cBrisaEffectManager::mSingleton.mpEffects = nullptr;
    cBrisaEffectManager::mSingleton.mEffectCount = 0;
    cBrisaEffectManager::mSingleton.mEffectDefCount = 0;
    cBrisaGeomEffectManager::mSingleton.mpEffects = nullptr;
    cBrisaGeomEffectManager::mSingleton.mpEmitters = nullptr;
    cBrisaLightEffectManager::mSingleton.mpEffects = nullptr;
    cBrisaLightEffectManager::mSingleton.mpEmitters = nullptr;
    BRISAPROXY::AppDeInit();
    if (gSmallAllocOwned) {
        BrisaSmallAlloc::DeInit();
        gSmallAllocOwned = false;
    }
    mEnabledFlag = false;
}

void cBrisaFX::Update(const cTime& aTime, u32 aFilterTag) {
    if (!mEnabledFlag) {
        return;
    }
    cParticleRender::mSingleton.Update(aTime, aFilterTag);
    cBrisaGeomSystem::mSingleton.Update(aTime, aFilterTag);
    cBrisaPostProSystem::mSingleton.Update(aTime, aFilterTag);
    cBrisaLightSystem::mSingleton.Update(aTime, aFilterTag);
}

void cBrisaFX::Render(const cTime& aTime, u32 aFilterTag, u32 aRenderGroupStart, u32 aRenderGroupEnd) {
    if (!mEnabledFlag) {
        return;
    }
    // The particle call takes no group range, so aRenderGroupStart and aRenderGroupEnd reach only
    // the other three systems. Those take the filter tag last, unlike this method.
    cParticleRender::mSingleton.Render(aTime, aFilterTag);
    cBrisaGeomSystem::mSingleton.Render(aTime, aRenderGroupStart, aRenderGroupEnd, aFilterTag);
    cBrisaPostProSystem::mSingleton.Render(aTime, aRenderGroupStart, aRenderGroupEnd, aFilterTag);
    cBrisaLightSystem::mSingleton.Render(aTime, aRenderGroupStart, aRenderGroupEnd, aFilterTag);
}

// [SECTION] Locators, scalers, triggers

cParticleLocator* cBrisaFX::LocatorRegister(const char* name) { return cParticleLocatorManager::mSingleton.RegisterLocator(name); }
void cBrisaFX::LocatorUnRegister(cParticleLocator* locator) {
    if (locator != nullptr) {
        cParticleLocatorManager::mSingleton.UnRegisterLocator(locator);
    }
}
cParticleScaler* cBrisaFX::ScalerRegister(const char* name) { return cParticleScalerManager::mSingleton.RegisterScaler(name); }
void cBrisaFX::ScalerUnRegister(cParticleScaler* scaler) { cParticleScalerManager::mSingleton.UnRegisterScaler(scaler); }
void cBrisaFX::ScalerUpdate(cParticleScaler* scaler, float value, const cTime&) {
    if (scaler != nullptr) {
        scaler->mScale = value;
    }
}
cParticleTrigger* cBrisaFX::TriggerRegister(const char* name) { return cParticleTriggerManager::mSingleton.RegisterTrigger(name); }
void cBrisaFX::TriggerUnRegister(cParticleTrigger* trigger) { cParticleTriggerManager::mSingleton.UnRegisterTrigger(trigger); }

// Records when a trigger changes. mTimeStart is set as it goes on, mTime follows each call while
// it is on, and mTimeStop is set as it goes off. On at 1 and 2, then off at 3 and 4, gives start
// 1, mTime 2 and stop 3: the second off finds mFlag at 0 and leaves the times alone.
void cBrisaFX::TriggerUpdate(cParticleTrigger* trigger, u32 on, const cTime& time) {
    if (trigger == nullptr) {
        return;
    }
    if (on != 0) {
        // A time before the stored start means that the clock went back, so the start moves with
        // it instead of lying in the future.
        if (trigger->mFlag == 0 || time < trigger->mTimeStart) {
            trigger->mTimeStart = time;
        }
        trigger->mTime = time;
    } else if (trigger->mFlag != 0) {
        trigger->mTimeStop = time;
    }
    // Stored last, because both branches compare with the previous state.
    trigger->mFlag = on;
}

// [SECTION] Definitions

cBrisaEffectDefinition* cBrisaFX::BinLoad(const void* apData, u32 size) {
    // The version takes four bytes, so shorter data cannot be examined. Another version ends in a
    // silent null here, whereas the same test in Decode writes a trace.
    if (apData == nullptr || size < 4) {
        return nullptr;
    }
    const auto* bytes = static_cast<const u8*>(apData);
    const u32 version = (u32{bytes[0]} << 24) | (u32{bytes[1]} << 16) | (u32{bytes[2]} << 8) | bytes[3];
    if (version != cBrisaEffectDefinition::kVersion) {
        return nullptr;
    }
    // The definition points at names inside apData, so the caller must keep that memory until
    // BinUnLoad.
    cBrisaEffectDefinition* def = BrisaEffectFile::Decode(apData, size, mpAllocator);
    if (def == nullptr) {
        return nullptr;
    }
    // Built before it is attached, so the managers are not given a definition whose Build has yet
    // to run.
    BrisaEffectFile::Build(def);
    BrisaPostPro::Build(def->mpPostPro);
    cBrisaParticleEffectManager::mSingleton.DefinitionAttach(def);
    cBrisaPostProEffectManager::mSingleton.DefinitionAttach(def);
    cBrisaGeomEffectManager::mSingleton.DefinitionAttach(def);
    cBrisaLightEffectManager::mSingleton.DefinitionAttach(def);
    // Only the one force effect of the definition is linked, and only once.
    cBrisaForceManager::mSingleton.DefinitionAttach(def);
    ++cBrisaEffectManager::mSingleton.mEffectDefCount;
    return def;
}

// Takes the definition off the managers first, then calls UnBuild, then frees the memory. Its
// instances must be destroyed beforehand, because EffectDestroy reaches the definition through
// mpDefinition.
void cBrisaFX::BinUnLoad(cBrisaEffectDefinition* apDef) {
    if (apDef == nullptr) {
        return;
    }
    cBrisaParticleEffectManager::mSingleton.DefinitionRemove(apDef);
    cBrisaPostProEffectManager::mSingleton.DefinitionRemove(apDef);
    cBrisaGeomEffectManager::mSingleton.DefinitionRemove(apDef);
    cBrisaLightEffectManager::mSingleton.DefinitionRemove(apDef);
    cBrisaForceManager::mSingleton.DefinitionRemove(apDef);
    BrisaPostPro::UnBuild(apDef->mpPostPro);
    BrisaEffectFile::UnBuild(apDef);
    BrisaEffectFile::Free(apDef, mpAllocator);
    // DeInit sets the count to 0, and an unload after that must not take it lower.
    if (cBrisaEffectManager::mSingleton.mEffectDefCount > 0) {
        --cBrisaEffectManager::mSingleton.mEffectDefCount;
    }
}

// Combines the particle, geometry and post-processing parts; lights and forces add nothing. Parts
// of 2, 5 and 3 give 5, but 2, -1 and 3 give -1. Null, or a definition without these parts, gives
// 0.
float cBrisaFX::DefinitionGetEmitterDuration(const cBrisaEffectDefinition* apDef) {
    if (apDef == nullptr) {
        return 0.0f;
    }
    float d = 0.0f;
    if (apDef->mpParticles != nullptr) {
        d = BrisaDurationCombine(d, BrisaParticleEffect::GetDurationMax(apDef->mpParticles));
    }
    if (apDef->mpGeom != nullptr) {
        d = BrisaDurationCombine(d, apDef->mpGeom->GetDurationMax());
    }
    if (apDef->mpPostPro != nullptr) {
        d = BrisaDurationCombine(d, BrisaPostPro::GetDurationMax(apDef->mpPostPro));
    }
    return d;
}

// Combines only particles and post-processing, so a definition made of geometry alone gives 0
// here.
float cBrisaFX::DefinitionGetElementDuration(const cBrisaEffectDefinition* apDef) {
    if (apDef == nullptr) {
        return 0.0f;
    }
    float d = 0.0f;
    if (apDef->mpParticles != nullptr) {
        d = BrisaDurationCombine(d, BrisaParticleEffect::GetElementDurationMax(apDef->mpParticles));
    }
    if (apDef->mpPostPro != nullptr) {
        d = BrisaDurationCombine(d, BrisaPostPro::GetElementDurationMax(apDef->mpPostPro));
    }
    return d;
}

// [SECTION] Instances

cBrisaEffectInstance* cBrisaFX::EffectCreate(cBrisaEffectDefinition* apDef, cParticleLocator* apLoc, cParticleScaler* apScaler,
                                             cParticleTrigger* apTrig, u32 aFilterTag) {
    return cBrisaEffectManager::mSingleton.EffectCreate(apDef, apLoc, apScaler, apTrig, aFilterTag);
}

void cBrisaFX::EffectDestroy(cBrisaEffectInstance* apEffect) { cBrisaEffectManager::mSingleton.EffectDestroy(apEffect); }

void cBrisaFX::EffectSetFilterTag(cBrisaEffectInstance* apEffect, u32 aFilterTag) {
    if (apEffect != nullptr) {
        apEffect->mBindings.mFilterTag = aFilterTag;
    }
}

// All four pointers are required; null comes back if one is missing or the pool yields no
// instance. The pointers are stored as they are, so locator, scaler and trigger must stay valid
// until EffectDestroy.
cBrisaEffectInstance* cBrisaEffectManager::EffectCreate(cBrisaEffectDefinition* apDef, cParticleLocator* apLoc,
                                                        cParticleScaler* apScaler, cParticleTrigger* apTrig, u32 aFilterTag) {
    if (apDef == nullptr || apLoc == nullptr || apScaler == nullptr || apTrig == nullptr) {
        return nullptr;
    }
    auto* instance = static_cast<cBrisaEffectInstance*>(mAllocator.Alloc());
    if (instance == nullptr) {
        return nullptr;
    }
    // The bindings are part of the instance, so the definition's list points into the pool and
    // EffectDestroy must unlink them before the slot goes back.
    cBrisaBindings& b = instance->mBindings;
    b.mLocatorCount = 0;
    b.mppLocators = nullptr;
    b.mpLocator = apLoc;
    b.mpScaler = apScaler;
    b.mpTrigger = apTrig;
    b.mSeed.Init();
    b.mFilterTag = aFilterTag;
    b.mParticleTint = cColour8(0xFFFFFFFFu);
    b.mPostProTint = cColour8(0xFFFFFFFFu);
    b.mpNext = nullptr;
    instance->mpDefinition = apDef;
    cBrisaParticleEffectManager::mSingleton.BindingsAttach(apDef->mpParticles, &b);
    cBrisaLightEffectManager::mSingleton.BindingsAttach(apDef->mpLights, &b);
    cBrisaGeomEffectManager::mSingleton.BindingsAttach(apDef->mpGeom, &b);
    cBrisaPostProEffectManager::mSingleton.BindingsAttach(apDef->mpPostPro, &b);
    b.mpNext = apDef->mpBindings;
    apDef->mpBindings = &b;
    instance->mpNext = mpEffects;
    mpEffects = instance;
    ++mEffectCount;
    return instance;
}

// Needs the definition to be still loaded, as its groups and binding list are read here. The slot
// is returned last, since b lies inside apEffect.
void cBrisaEffectManager::EffectDestroy(cBrisaEffectInstance* apEffect) {
    if (apEffect == nullptr) {
        return;
    }
    cBrisaEffectDefinition* def = apEffect->mpDefinition;
    cBrisaBindings* b = &apEffect->mBindings;
    cBrisaPostProEffectManager::mSingleton.BindingsRemove(def->mpPostPro, b);
    cBrisaGeomEffectManager::mSingleton.BindingsRemove(def->mpGeom, b);
    cBrisaLightEffectManager::mSingleton.BindingsRemove(def->mpLights, b);
    if (b->mppLocators != nullptr && mpAllocator != nullptr) {
        mpAllocator->Free(b->mppLocators, 0);
    }
    b->mppLocators = nullptr;
    b->mLocatorCount = 0;
    // link is the address of the pointer that leads to the current entry, so removing the first
    // one updates mpBindings itself.
    for (cBrisaBindings** link = &def->mpBindings; *link != nullptr; link = &(*link)->mpNext) {
        if (*link == b) {
            *link = b->mpNext;
            break;
        }
    }
    // Particles come after the unlinking, unlike the other three kinds, because this call is given
    // the definition's list and now gets it without b.
    cBrisaParticleEffectManager::mSingleton.BindingsRemove(def->mpParticles, b, def->mpBindings);
    for (cBrisaEffectInstance** link = &mpEffects; *link != nullptr; link = &(*link)->mpNext) {
        if (*link == apEffect) {
            *link = apEffect->mpNext;
            break;
        }
    }
    mAllocator.DeAlloc(apEffect);
    --mEffectCount;
}

// Takes the definition and its instances' bindings off the managers. The instances stay on
// mpEffects, where EffectDefinitionStart finds them again. If the definition has no instance,
// nothing happens and it stays attached.
void cBrisaEffectManager::EffectDefinitionStop(cBrisaEffectDefinition* definition) {
    if (definition == nullptr) {
        return;
    }
    for (cBrisaEffectInstance* i = mpEffects; i != nullptr; i = i->mpNext) {
        if (i->mpDefinition != definition) {
            continue;
        }
        cBrisaParticleEffectManager::mSingleton.BindingsRemove(definition->mpParticles, &i->mBindings, definition->mpBindings);
        cBrisaLightEffectManager::mSingleton.BindingsRemove(definition->mpLights, &i->mBindings);
        cBrisaGeomEffectManager::mSingleton.BindingsRemove(definition->mpGeom, &i->mBindings);
        cBrisaPostProEffectManager::mSingleton.BindingsRemove(definition->mpPostPro, &i->mBindings);
        cBrisaParticleEffectManager::mSingleton.DefinitionRemove(definition);
        cBrisaPostProEffectManager::mSingleton.DefinitionRemove(definition);
        cBrisaGeomEffectManager::mSingleton.DefinitionRemove(definition);
        cBrisaLightEffectManager::mSingleton.DefinitionRemove(definition);
        cBrisaForceManager::mSingleton.DefinitionRemove(definition);
    }
}

// Attaches the definition, then the bindings, for each instance of it. The definition is therefore
// attached once per instance, which the light list takes because AttachOnce skips repeats.
void cBrisaEffectManager::EffectDefinitionStart(cBrisaEffectDefinition* definition) {
    if (definition == nullptr) {
        return;
    }
    for (cBrisaEffectInstance* i = mpEffects; i != nullptr; i = i->mpNext) {
        if (i->mpDefinition != definition) {
            continue;
        }
        cBrisaParticleEffectManager::mSingleton.DefinitionAttach(definition);
        cBrisaPostProEffectManager::mSingleton.DefinitionAttach(definition);
        cBrisaGeomEffectManager::mSingleton.DefinitionAttach(definition);
        cBrisaLightEffectManager::mSingleton.DefinitionAttach(definition);
        // Once however many instances restart it: linking it twice would make the force list loop.
        cBrisaForceManager::mSingleton.DefinitionAttach(definition);
        cBrisaParticleEffectManager::mSingleton.BindingsAttach(definition->mpParticles, &i->mBindings);
        cBrisaLightEffectManager::mSingleton.BindingsAttach(definition->mpLights, &i->mBindings);
        cBrisaGeomEffectManager::mSingleton.BindingsAttach(definition->mpGeom, &i->mBindings);
        cBrisaPostProEffectManager::mSingleton.BindingsAttach(definition->mpPostPro, &i->mBindings);
    }
}

// [SECTION] Tests

void cBrisaFX::ForgetForTests() {
    // Clears pointers and counts in the singletons so that a test starts without the state of the
    // one before. The pointers assigned here are dropped, not freed.
    mEnabledFlag = false;
    mpAllocator = nullptr;
    gSmallAllocOwned = false;
    cParticleBucketManager& buckets = cParticleBucketManager::Singleton;
    buckets.mpVectorBucketActiveBits = nullptr;
    buckets.mpBuckets = nullptr;
    buckets.mpParticles = nullptr;
    buckets.mpMatrices = nullptr;
    buckets.mpFree = buckets.mpUsed = nullptr;
    buckets.mBucketCount = buckets.mMatrixBucketCount = buckets.mVectorBucketCount = buckets.mVectorChunkCount = 0;
    cParticleEmitterManager& emitters = cParticleEmitterManager::mSingleton;
    emitters.mpEmitters = emitters.mpFree = emitters.mpUsed = nullptr;
    emitters.mEmitterCount = emitters.mUsedCount = 0;
    cParticleLocatorManager::mSingleton.mAllocator.ForgetForTests();
    cParticleScalerManager::mSingleton.mAllocator.ForgetForTests();
    cParticleTriggerManager::mSingleton.mAllocator.ForgetForTests();
    cBrisaParticleEffectManager::mSingleton.mAllocator.ForgetForTests();
    cBrisaParticleEffectManager::mSingleton.mpEffects = nullptr;
    cBrisaParticleEffectManager::mSingleton.mpCollisionCallBack = nullptr;
    cBrisaForceManager::mSingleton.mpForces = nullptr;
    cBrisaEffectManager& effects = cBrisaEffectManager::mSingleton;
    effects.mAllocator.ForgetForTests();
    effects.mpEffects = nullptr;
    effects.mEffectCount = effects.mEffectDefCount = 0;
    cBrisaPostProEffectManager::mSingleton.mpEffects = nullptr;
    cBrisaPostProEffectManager::mSingleton.mpEmitters = nullptr;
    cBrisaPostProEffectManager::mSingleton.mRenderStack.Init();
    // The plugin objects stay; their chain and the records they point to are forgotten. next is
    // read before mpNext is cleared, or the loop would end after one plugin.
    for (cBrisaPostProPlugin* p = cBrisaPostProPluginManager::mSingleton.mpPlugins; p != nullptr;) {
        cBrisaPostProPlugin* next = p->mpNext;
        p->mpBehZero = p->mpBehTemp0 = p->mpBehTemp1 = p->mpBehTemp2 = nullptr;
        p->mpNext = nullptr;
        p = next;
    }
    BrisaPostProRenderForgetForTests();
    cBrisaPostProPluginManager::mSingleton.mpPlugins = nullptr;
    cBrisaPostProPluginManager::mSingleton.mPluginCount = 0;
    cBrisaPostProPluginManager::mSingleton.mpAllocator = nullptr;
    cBrisaGeomPluginManager::mSingleton.AppDeInit();
    cBrisaGeomEffectManager::mSingleton.mpEffects = nullptr;
    cBrisaGeomEffectManager::mSingleton.mpEmitters = nullptr;
    cBrisaGeomEffectManager::mSingleton.mDescriptorDraws = 0;
    cBrisaLightEffectManager::mSingleton.mpEffects = nullptr;
    cBrisaLightEffectManager::mSingleton.mpEmitters = nullptr;
    // Set directly, since SetBefName(nullptr) would hand the old name back to its allocator.
    cBrisaTextParser::mSingleton.mpBefName = nullptr;
    cBrisaTextParser::mSingleton.mpAllocator = nullptr;
    cParticleRender::mSingleton.mpRenderer = nullptr;
    cParticleRenderMaterial::mSingleton.mpRenderer = nullptr;
    BrisaParticleRecords::SetAllocator(nullptr);
    cParticleRandomSeed::ResetBaseSeed();
}
