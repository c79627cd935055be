// Geometry effects: the descriptors' timeline and trajectories, their editing, and the manager's
// emitters and render loop. A descriptor keeps no state between passes: its activity and transform are
// worked out again from its trigger's times every pass, its random values from a copy of the instance's
// seed, so every pass of an instance draws the same shape.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "BrisaFX.h"
#include "BrisaGeom.h"
#include "BrisaPlugins.h"
#include "BrisaRecords.h"
#include "Common/ELFHASH.h"
#include "ParticleRender.h"
#include "ParticleSystem.h"
#include "../BrisaList.h"
#include "../BrisaTaggedAlloc.h"

cBrisaGeomSystem cBrisaGeomSystem::mSingleton;
cBrisaGeomEffectManager cBrisaGeomEffectManager::mSingleton;

namespace {

sBrisaGeomRenderHooks gGeomRenderHooks = {nullptr, nullptr, nullptr, nullptr};

Zeph::Allocator::ITaggedAllocator* Allocator() { return cBrisaGeomEffectManager::mSingleton.mpAllocator; }

// Gives null until AppInit has set the allocator, so each caller checks the result.
void* Alloc(u32 size, const char* name) {
    Zeph::Allocator::ITaggedAllocator* a = Allocator();
    return a != nullptr ? BrisaTaggedAlloc(a, size, __FILE__, __LINE__, name) : nullptr;
}

void Free(void* p) {
    if (p != nullptr && Allocator() != nullptr) {
        Allocator()->Free(p, 0);
    }
}

void TrajectoryInit(cBrisaTrajectory& t) {
    const cVector zero(0.0f, 0.0f, 0.0f, 0.0f);
    t.mPosBase = t.mPosVariance = t.mVelBase = t.mVelVariance = t.mAccBase = t.mAccVariance = zero;
    for (cParticleWaveForm* w : {&t.mWaveFormX, &t.mWaveFormY, &t.mWaveFormZ}) {
        w->Init();
        w->mType = PARTICLE_WAVE_NONE;
    }
    t.mPad[0] = t.mPad[1] = 0;
}

// p + v t + a t^2 (no half), each drawn base + variance x r, then scaled per axis by its wave (z, y, x).
cVector TrajectoryEvaluate(const cBrisaTrajectory& tr, float t, cParticleRandomSeed& seed) {
    cVector p;
    cVector v;
    cVector a;
    // The seed is passed by reference through all six draws, so their order is part of the result:
    // position, velocity, acceleration, then the z, y and x waves. Reordering them can change the
    // shape of existing effects.
    seed.Build(p, tr.mPosBase, tr.mPosVariance);
    seed.Build(v, tr.mVelBase, tr.mVelVariance);
    seed.Build(a, tr.mAccBase, tr.mAccVariance);
    const float t2 = t * t;
    // With p = 1, v = 2, a = 3 and t = 2 this gives 1 + 4 + 12 = 17, before the wave scales it.
    const float px = p.x + v.x * t + a.x * t2;
    const float py = p.y + v.y * t + a.y * t2;
    const float pz = p.z + v.z * t + a.z * t2;
    const float wz = tr.mWaveFormZ.Evaluate(t, seed);
    const float wy = tr.mWaveFormY.Evaluate(t, seed);
    const float wx = tr.mWaveFormX.Evaluate(t, seed);
    return cVector(px * wx, py * wy, pz * wz, 0.0f);
}

// Unregisters what the material registered with the particle renderer, releases its names and frees it.
void MaterialTearDown(cParticleMaterial* material) {
    if (material == nullptr) {
        return;
    }
    if (iParticleRender* renderer = cParticleRenderMaterial::mSingleton.mpRenderer) {
        // The names show what was registered, so this has to happen before DeInit releases them.
        if (material->mpTextureName != nullptr) {
            renderer->TextureUnRegister(material);
        }
        // The second bound keeps the loop inside the name array even if the count is larger than
        // it.
        for (u32 k = 0; k < material->mMeshCount && k < cParticleMaterial::kMeshes; ++k) {
            if (material->mpMeshNames[k] != nullptr) {
                renderer->MeshUnRegister(material, k);
            }
        }
    }
    material->DeInit();
    Free(material);
}

void BehavioursDestroy(cBrisaGeomDescriptor* d) {
    if (d->mpPlugin != nullptr) {
        // The temporary behaviour is not in the list, so it needs its own call. The plugin that
        // made the behaviours also destroys them, which is why this runs before the descriptor is
        // freed.
        d->mpPlugin->BehaviourDestroy(d->mpBehaviourTemp);
        for (cBrisaGeomBehaviour* b = d->mpBehaviours; b != nullptr;) {
            // The link is read first because b is gone after the call.
            cBrisaGeomBehaviour* next = b->mpNext;
            d->mpPlugin->BehaviourDestroy(b);
            b = next;
        }
    }
    d->mpBehaviourTemp = nullptr;
    d->mpBehaviours = nullptr;
    d->mpBehaviour = nullptr;
}

}  // namespace

void BrisaSetGeomRenderHooks(const sBrisaGeomRenderHooks* hooks) {
    // The hooks are copied, so the caller's struct need not outlive the call. Null resets all
    // four.
    gGeomRenderHooks = hooks != nullptr ? *hooks : sBrisaGeomRenderHooks{nullptr, nullptr, nullptr, nullptr};
}

const sBrisaGeomRenderHooks& BrisaGetGeomRenderHooks() { return gGeomRenderHooks; }

// [SECTION] System and manager

void cBrisaGeomSystem::AppInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    mpAllocator = allocator;
    cBrisaGeomEffectManager& m = cBrisaGeomEffectManager::mSingleton;
    m.mpAllocator = allocator;
    // The lists are emptied without freeing anything, so this has to run before any effect or
    // emitter is made.
    m.mpEffects = nullptr;
    m.mpEmitters = nullptr;
}

void cBrisaGeomSystem::Render(const cTime& time, u32 renderGroupStart, u32 renderGroupEnd, u32 filterTag) {
    cBrisaGeomEffectManager::mSingleton.Render(time, renderGroupStart, renderGroupEnd, filterTag);
}

cBrisaGeomEffect* cBrisaGeomEffectManager::EffectCreate(const char* name) {
    auto* effect = static_cast<cBrisaGeomEffect*>(Alloc(sizeof(cBrisaGeomEffect), "Brisa::GeomEffectManager::Effect::"));
    if (effect == nullptr) {
        return nullptr;
    }
    // Zeroing leaves the effect with no descriptors, a count of 0 and no next link.
    std::memset(static_cast<void*>(effect), 0, sizeof *effect);
    effect->mHash = name != nullptr ? ELFHASH::BuildHash(name, 0) : 0;
    return effect;
}

void cBrisaGeomEffectManager::EffectDestroy(cBrisaGeomEffect* effect) {
    if (effect == nullptr) {
        return;
    }
    // This does not take the effect out of the manager's list or drop its emitters. Call
    // DefinitionRemove and BindingsRemove first, or Render would follow an emitter to freed
    // memory.
    for (cBrisaGeomDescriptor* d = effect->mpDescriptors; d != nullptr;) {
        cBrisaGeomDescriptor* next = d->mpNext;
        BehavioursDestroy(d);
        MaterialTearDown(d->mpMaterial);
        d->mpMaterial = nullptr;
        Free(d);
        d = next;
    }
    effect->mpDescriptors = nullptr;
    Free(effect);
}

void cBrisaGeomEffectManager::DefinitionAttach(cBrisaEffectDefinition* definition) {
    if (definition == nullptr || definition->mpGeom == nullptr) {
        return;
    }
    // The back pointers are set before the duplicate check, so attaching again still updates
    // descriptors added since.
    for (cBrisaGeomDescriptor* d = definition->mpGeom->mpDescriptors; d != nullptr; d = d->mpNext) {
        d->mpDef = definition;
    }
    for (cBrisaGeomEffect* e = mpEffects; e != nullptr; e = e->mpNext) {
        if (e == definition->mpGeom) {
            return;  // attached already: pushing it again would close the list on itself
        }
    }
    definition->mpGeom->mpNext = mpEffects;
    mpEffects = definition->mpGeom;
}

void cBrisaGeomEffectManager::DefinitionRemove(cBrisaEffectDefinition* definition) {
    if (definition == nullptr || definition->mpGeom == nullptr) {
        return;
    }
    // Only unlinks the effect; freeing it is left to EffectDestroy.
    BrisaListUnlink(mpEffects, definition->mpGeom);
}

cBrisaGeomEmitter* cBrisaGeomEffectManager::BindingsAttach(cBrisaGeomEffect* effect, cBrisaBindings* bindings) {
    // Null can also mean that the effect has no descriptors, not just that memory ran out. A
    // descriptor added later does not create the emitter by itself.
    if (effect == nullptr || bindings == nullptr || effect->mDescriptorCount == 0) {
        return nullptr;
    }
    auto* emitter = static_cast<cBrisaGeomEmitter*>(Alloc(sizeof(cBrisaGeomEmitter), "Brisa::GeomEffectManager::Emitter::"));
    if (emitter == nullptr) {
        return nullptr;
    }
    emitter->mpEffect = effect;
    emitter->mpBindings = bindings;
    // New emitters go to the front, so Render reaches the latest one first. Attaching the same
    // pair twice makes two emitters and draws it twice.
    emitter->mpNext = mpEmitters;
    mpEmitters = emitter;
    return emitter;
}

void cBrisaGeomEffectManager::BindingsRemove(cBrisaGeomEffect* effect, cBrisaBindings* bindings) {
    if (effect == nullptr || bindings == nullptr) {
        return;
    }
    // Walking by the address of the link removes the head like any other entry. After a removal
    // link stays put, since it already holds the next emitter, and the loop goes on to drop every
    // match.
    for (cBrisaGeomEmitter** link = &mpEmitters; *link != nullptr;) {
        cBrisaGeomEmitter* e = *link;
        if (e->mpEffect == effect && e->mpBindings == bindings) {
            *link = e->mpNext;
            Free(e);
        } else {
            link = &e->mpNext;
        }
    }
}

void cBrisaGeomEffectManager::Render(const cTime& time, u32, u32, u32 filterTag) {
    for (cBrisaGeomEmitter* e = mpEmitters; e != nullptr; e = e->mpNext) {
        if (e->mpEffect == nullptr || e->mpBindings == nullptr || e->mpBindings->mFilterTag != filterTag) {
            continue;
        }
        for (cBrisaGeomDescriptor* d = e->mpEffect->mpDescriptors; d != nullptr; d = d->mpNext) {
            sBrisaGeomDesTransform transform;
            // Update has to come before the test below, because it also sets mpBehaviour for this
            // pass.
            const u32 state = d->Update(time, *e->mpBindings, &transform);
            if (state != 0 && d->mpPlugin != nullptr && d->mpBehaviour != nullptr) {
                ++mDescriptorDraws;
                d->mpPlugin->Render(d->mpBehaviour, d, &transform, e->mpBindings);
            }
        }
    }
}

// [SECTION] Effects

cBrisaGeomDescriptor* cBrisaGeomEffect::DescriptorAdd(const char* pluginName) {
    auto* d = static_cast<cBrisaGeomDescriptor*>(Alloc(sizeof(cBrisaGeomDescriptor), "Brisa::BrisaGeomEffect::Descriptor::"));
    if (d == nullptr) {
        return nullptr;
    }
    // Members Init leaves alone start zero rather than as the heap left them.
    std::memset(static_cast<void*>(d), 0, sizeof *d);
    d->Init(pluginName != nullptr ? cBrisaGeomPluginManager::mSingleton.GetpPlugin(pluginName) : nullptr);
    // Appending keeps descriptors in the order they were added, which is the order Render draws
    // them in.
    BrisaListAppend(mpDescriptors, d);
    ++mDescriptorCount;
    return d;
}

void cBrisaGeomEffect::DescriptorRemove(cBrisaGeomDescriptor* descriptor) {
    if (descriptor == nullptr) {
        return;
    }
    BrisaListUnlink(mpDescriptors, descriptor);
    BehavioursDestroy(descriptor);
    MaterialTearDown(descriptor->mpMaterial);
    descriptor->mpMaterial = nullptr;
    Free(descriptor);
    // The guard keeps the count from wrapping below zero.
    if (mDescriptorCount != 0) {
        --mDescriptorCount;
    }
}

float cBrisaGeomEffect::GetDurationMax() const {
    float r = 0.0f;
    for (const cBrisaGeomDescriptor* d = mpDescriptors; d != nullptr && r >= 0.0f; d = d->mpNext) {
        // An endless descriptor counts as -1, which ends the loop, so a negative result means the
        // effect has no fixed length. Otherwise the longest sum wins: 2 + 0.5 + 0.5 + 1 gives 4.
        // Without descriptors the result is 0.
        const float duration = (d->mFlags & GEOM_FLAG_INFINITE) != 0
                                   ? -1.0f
                                   : d->mDuration + d->mFadeInTime + d->mFadeOutTime + d->mPauseTime;
        if (duration < 0.0f) {
            r = duration;
        } else if (duration > r) {
            r = duration;
        }
    }
    return r;
}

// [SECTION] Descriptors

void cBrisaGeomDescriptor::Init(cBrisaGeomPlugin* plugin) {
    TrajectoryInit(mPos);
    TrajectoryInit(mScale);
    TrajectoryInit(mRot);
    // TrajectoryInit leaves every base at zero, which as a scale would shrink the shape to
    // nothing, so scale starts at 1.
    mScale.mPosBase = cVector(1.0f, 1.0f, 1.0f, 0.0f);
    mPivot = cVector(0.5f, 0.5f, 0.5f, 0.0f);
    mAxis = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    mBlendMode = 0;
    mDotProdBase = 0.0f;
    mDotProdMul = mDotProdMin = mDotProdMax = 1.0f;
    mDuration = mDurationTotal = mFadeInTime = mFadeOutTime = mLoopTime = mPauseTime = 0.0f;
    mFrameLerpMode = 0;
    // Setting only this flag leaves the three trajectories off, so Update gives zero position and
    // rotation and unit scale until they are enabled.
    mFlags = GEOM_FLAG_INFINITE;
    mRenderGroup = 0;
    mPriority = 0;
    // The pointers are cleared without releasing anything, so Init is meant for a fresh
    // descriptor.
    mpMaterial = nullptr;
    mpNext = nullptr;
    mpPluginName = nullptr;
    mpBehaviour = nullptr;
    mpBehaviours = nullptr;
    mpPlugin = nullptr;
    mpBehaviourTemp = nullptr;
    if (plugin != nullptr) {
        mpPlugin = plugin;
        // This record is kept apart from the mpBehaviours list. Render draws from the list, so
        // nothing shows until BehaviourAdd has put a behaviour there.
        mpBehaviourTemp = plugin->BehaviourCreate();
        if (mpBehaviourTemp != nullptr) {
            plugin->BehaviourInit(mpBehaviourTemp);
        }
    }
}

u32 cBrisaGeomDescriptor::Update(const cTime& time, cBrisaBindings& bindings, sBrisaGeomDesTransform* transform) {
    const cParticleTrigger* trigger = bindings.mpTrigger;
    if ((mFlags & GEOM_FLAG_DISABLED) != 0 || trigger == nullptr) {
        return 0;
    }
    // The pause delays the start: t stays negative until it has passed, and the state stays 0.
    float t = (time - trigger->mTimeStart).Seconds() - mPauseTime;
    u32 state = 0;
    if (t >= 0.0f) {
        if (mLoopTime != 0.0f) {
            // The remainder in float: a tiny or damaged loop time gives more whole loops than any integer holds.
            t = std::fmod(t, mLoopTime);
        }
        // State 1 is fading in, 2 holding, 3 fading out and 0 not drawn. With fade-in 1, duration
        // 2 and fade-out 1, t = 0.5 gives 1, t = 2 gives 2, t = 3.5 gives 3 and t = 4.5 gives 0.
        // An infinite descriptor stays in state 2 after its fade-in.
        if (t < mFadeInTime) {
            state = 1;
        } else {
            const float u = t - mFadeInTime;
            if (u < mDuration || (mFlags & GEOM_FLAG_INFINITE) != 0) {
                state = 2;
            } else if (u - mDuration < mFadeOutTime) {
                state = 3;
            }
        }
    }
    // Once the stop time is reached the fade-out runs from there, whatever the timeline says. A
    // descriptor that was not showing stays at 0, so stopping during the pause does not start a
    // fade. A stop time still ahead changes nothing.
    if (trigger->mFlag == 0) {
        const float s = (time - trigger->mTimeStop).Seconds();
        if (s >= 0.0f) {
            state = s >= mFadeOutTime ? 0 : (state != 0 ? 3 : 0);
        }
    }
    // A null transform lets a caller ask for the state alone; mpBehaviour is then left as it was.
    if (state == 0 || transform == nullptr) {
        return state;
    }
    cParticleRandomSeed seed = bindings.mSeed;
    // Position, rotation and scale draw in turn from one copy of the seed, so this order also
    // belongs to the result.
    transform->mPos = (mFlags & GEOM_FLAG_TRAJ_POS) != 0 ? TrajectoryEvaluate(mPos, t, seed) : cVector(0.0f, 0.0f, 0.0f, 0.0f);
    transform->mRot = (mFlags & GEOM_FLAG_TRAJ_ROT) != 0 ? TrajectoryEvaluate(mRot, t, seed) : cVector(0.0f, 0.0f, 0.0f, 0.0f);
    transform->mScale =
        (mFlags & GEOM_FLAG_TRAJ_SCALE) != 0 ? TrajectoryEvaluate(mScale, t, seed) : cVector(1.0f, 1.0f, 1.0f, 0.0f);
    transform->mTimeDiff = t;
    // Drawing starts from the first behaviour on each pass; with an empty list this is null and
    // Render skips the descriptor.
    mpBehaviour = mpBehaviours;
    return state;
}

cBrisaGeomBehaviour* cBrisaGeomDescriptor::BehaviourAdd() {
    if (mpPlugin == nullptr) {
        return nullptr;
    }
    cBrisaGeomBehaviour* b = mpPlugin->BehaviourCreate();
    if (b == nullptr) {
        return nullptr;
    }
    BrisaListAppend(mpBehaviours, b);
    return b;
}

void cBrisaGeomDescriptor::BehaviourRemove(cBrisaGeomBehaviour* behaviour) {
    if (mpPlugin == nullptr || behaviour == nullptr) {
        return;
    }
    BrisaListUnlink(mpBehaviours, behaviour);
    if (mpBehaviour == behaviour) {
        mpBehaviour = mpBehaviours;  // never draw through a freed record
    }
    mpPlugin->BehaviourDestroy(behaviour);
}

cParticleMaterial* cBrisaGeomDescriptor::MaterialAdd() {
    auto* m = static_cast<cParticleMaterial*>(Alloc(sizeof(cParticleMaterial), "Brisa::Material::"));
    if (m != nullptr) {
        m->Init();
    }
    // The pointer is replaced even when the allocation fails, so remove the current material
    // before adding another.
    mpMaterial = m;
    return m;
}

void cBrisaGeomDescriptor::MaterialRemove(cParticleMaterial* material) {
    if (material == nullptr) {
        return;
    }
    // The descriptor's own material may be registered with the renderer, so it takes the full
    // tear-down, and the pointer is cleared so that destroying the descriptor does not free it
    // again.
    if (material == mpMaterial) {
        MaterialTearDown(material);
        mpMaterial = nullptr;
        return;
    }
    material->DeInit();
    Free(material);
}
