// Light effects: per live instance and light descriptor, whether the light is active now and how it
// looks (a key behaviour chosen by the scaler, faded from the default behaviour, its colour blended by
// its wave), handed to the particle renderer's light calls. A light is registered on its first active
// pass, updated on every active pass and unregistered on its first inactive pass or with its emitter.
#include <cstring>

#include "BrisaFX.h"
#include "BrisaRecords.h"
#include "Common/ELFHASH.h"
#include "ParticleLocator.h"
#include "ParticleRender.h"
#include "ParticleSystem.h"
#include "../BrisaList.h"
#include "../BrisaTaggedAlloc.h"

namespace {

Zeph::Allocator::ITaggedAllocator* Allocator() { return cBrisaLightEffectManager::mSingleton.mpAllocator; }

// Returns null when no allocator has been set as well as when the allocation fails, so each caller
// below has to test the result before writing to it.
void* Alloc(u32 size, const char* name) {
    Zeph::Allocator::ITaggedAllocator* a = Allocator();
    return a != nullptr ? BrisaTaggedAlloc(a, size, __FILE__, __LINE__, name) : nullptr;
}

// Accepts null, so callers need not test. The allocator is looked up again here, so the manager
// must still hold the one that made the block.
void Free(void* p) {
    if (p != nullptr && Allocator() != nullptr) {
        Allocator()->Free(p, 0);
    }
}

float Seconds(const cTime& later, const cTime& earlier) { return (later - earlier).Seconds(); }

// A NaN fails both comparisons and comes back unchanged.
float Clamp01(float f) { return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f; }

float Mix(float a, float b, float t) { return a + t * (b - a); }

}  // namespace

// [SECTION] Behaviours

void cBrisaLightBehaviour::SetDefault() {
    // The clear also wipes mpNext, so calling this on a behaviour already in a list would cut off
    // everything behind it; BehaviourAdd calls it before appending. Both colours become zero as
    // well, so a fade starts from zero colour but from size 1.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    mDir = cVector(0.0f, -1.0f, 0.0f, 0.0f);
    mPos = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    mSize = 1.0f;
    mRGBAWave.mType = 6;  // SIN
    mRGBAWave.mFreq = 1.0f;
    mRGBAWave.mAmp = 1.0f;
    mRGBAWave.mClampMax = 1.0f;
}

// The target may be the same object as a or b, because each field is read before it is written and
// no field depends on another; Update relies on this. mpNext, mRGBA and the w lanes of mDir and
// mPos are not written and keep what the target held.
void cBrisaLightBehaviour::Lerp(const cBrisaLightBehaviour& a, const cBrisaLightBehaviour& b, float t) {
    mDir.x = Mix(a.mDir.x, b.mDir.x, t);
    mDir.y = Mix(a.mDir.y, b.mDir.y, t);
    mDir.z = Mix(a.mDir.z, b.mDir.z, t);
    mPos.x = Mix(a.mPos.x, b.mPos.x, t);
    mPos.y = Mix(a.mPos.y, b.mPos.y, t);
    mPos.z = Mix(a.mPos.z, b.mPos.z, t);
    mSize = Mix(a.mSize, b.mSize, t);
    mConeAngle = Mix(a.mConeAngle, b.mConeAngle, t);
    cParticleWaveForm& w = mRGBAWave;
    const cParticleWaveForm& wa = a.mRGBAWave;
    const cParticleWaveForm& wb = b.mRGBAWave;
    w.mBase = Mix(wa.mBase, wb.mBase, t);
    w.mPhase = Mix(wa.mPhase, wb.mPhase, t);
    w.mFreq = Mix(wa.mFreq, wb.mFreq, t);
    w.mAmp = Mix(wa.mAmp, wb.mAmp, t);
    w.mClampMin = Mix(wa.mClampMin, wb.mClampMin, t);
    w.mClampMax = Mix(wa.mClampMax, wb.mClampMax, t);
    w.mBaseVariance = Mix(wa.mBaseVariance, wb.mBaseVariance, t);
    w.mPhaseVariance = Mix(wa.mPhaseVariance, wb.mPhaseVariance, t);
    w.mFreqVariance = Mix(wa.mFreqVariance, wb.mFreqVariance, t);
    w.mAmpVariance = Mix(wa.mAmpVariance, wb.mAmpVariance, t);
    w.mClampMinVariance = Mix(wa.mClampMinVariance, wb.mClampMinVariance, t);
    w.mClampMaxVariance = Mix(wa.mClampMaxVariance, wb.mClampMaxVariance, t);
    // An id or a type has no halfway value, so both come from a. Between two scaler keys that is
    // the lower key; in a fade it is the default behaviour with its type 6.
    w.mID = wa.mID;
    w.mType = wa.mType;
    mRGBA0 = cColour8::Lerp(a.mRGBA0, b.mRGBA0, t);
    mRGBA1 = cColour8::Lerp(a.mRGBA1, b.mRGBA1, t);
}

// [SECTION] Descriptors

u32 cBrisaLightDescriptor::IsActive(const cTime& time, cBrisaBindings* bindings, float& t) const {
    // Returns 0 for off, 1 for fading in, 2 for steady and 3 for fading out. In states 1 and 2 t
    // counts from the trigger's start, in state 3 from the start of the fade-out. With fade in 1,
    // duration 3 and fade out 2, 0.5 s gives state 1, 2 s gives 2, 5 s gives 3 with t = 1, and 6 s
    // gives 0.
    t = 0.0f;
    const cParticleTrigger* trigger = bindings != nullptr ? bindings->mpTrigger : nullptr;
    if (trigger == nullptr) {
        return 0;
    }
    const bool infinite = (mFlags & LIGHT_DO_INFINITE) != 0;
    if (trigger->mFlag != 0) {
        t = Seconds(time, trigger->mTimeStart);
        if (t < mFadeInTime) {
            return 1;
        }
        // An infinite light stays here for as long as the trigger is on; only the branch for a
        // released trigger can fade it out.
        if (infinite || t <= mFadeInTime + mDuration) {
            return 2;
        }
        t -= mFadeInTime + mDuration;
        return t < mFadeOutTime ? 3 : 0;
    }
    if (trigger->mTime.mTicks / cTime::kTicksPerMillisecond == 0) {
        return 0;  // never switched on
    }
    // Keeps a finite light that has already run its course from fading out a second time when the
    // trigger is released late. With times 1, 3 and 2, a trigger still held at 10 s and then
    // released gives 10 > 6 and so 0. An infinite light has no such end, hence the zero.
    const float t0 = infinite ? 0.0f : Seconds(time, trigger->mTimeStart);
    if (t0 > mFadeInTime + mDuration + mFadeOutTime) {
        return 0;
    }
    t = Seconds(time, trigger->mTimeStop);
    return t < mFadeOutTime ? 3 : 0;
}

// Leaves the finished look in mBehaviourTemp, which belongs to the descriptor and not to the
// emitter. The result therefore holds only until the next Update of the same descriptor with other
// bindings, and Render passes it on before that can happen.
u32 cBrisaLightDescriptor::Update(const cTime& time, cBrisaBindings* bindings) {
    float t = 0.0f;
    const u32 state = IsActive(time, bindings, t);
    mpBehaviour = &mBehaviourTemp;
    // Without any key the state is still reported, so the light can be registered, and
    // mBehaviourTemp keeps its earlier contents.
    if (mpBehaviours == nullptr) {
        return state;
    }
    cBrisaLightBehaviour key;
    const cBrisaLightBehaviour* k = mpBehaviours;
    const cParticleScaler* scaler = bindings != nullptr ? bindings->mpScaler : nullptr;
    if (scaler != nullptr) {
        const float s = scaler->mScale;
        // Converting a float outside the range of s32 is undefined, so negative, huge and NaN
        // scales use index 0. The whole part picks the key and the rest blends towards the next:
        // 1.25 gives key 1 moved a quarter of the way to key 2. Past the end of the list the walk
        // stops at the last key, which is used unblended.
        const s32 n = s >= 0.0f && s < 2147483520.0f ? static_cast<s32>(s) : 0;
        const float f = s - static_cast<float>(n);
        for (s32 i = 0; i < n && k->mpNext != nullptr; ++i) {
            k = k->mpNext;
        }
        // The full copy comes first because Lerp leaves some fields alone, and those must hold the
        // key's values.
        key = *k;
        if (f != 0.0f && k->mpNext != nullptr) {
            key.Lerp(*k, *k->mpNext, f);
        }
    } else {
        key = *k;
    }
    if (state == 0) {
        return 0;
    }
    if (state == 2) {
        mBehaviourTemp = key;
    } else {
        // f is the share of the key in the mix: 0.5 s into a fade-out of 2 s gives 0.75. The zero
        // tests avoid a division by zero and make a fade of no length count as finished.
        const float f = state == 1 ? (mFadeInTime != 0.0f ? Clamp01(t / mFadeInTime) : 1.0f)
                                   : (mFadeOutTime != 0.0f ? Clamp01(1.0f - t / mFadeOutTime) : 0.0f);
        mBehaviourTemp.SetDefault();
        mBehaviourTemp.Lerp(mBehaviourTemp, key, f);
    }
    // The steady case copied the key's link along with its values; the temporary is not part of
    // the list and must not lead into it.
    mBehaviourTemp.mpNext = nullptr;
    // A weight of 1 selects mRGBA1 when there is no wave or no trigger. The wave runs on the time
    // since the trigger's start rather than on t, so it does not restart when the light passes
    // from one state to the next.
    float w = 1.0f;
    if (mBehaviourTemp.mRGBAWave.mType != 0 && bindings != nullptr && bindings->mpTrigger != nullptr) {
        w = mBehaviourTemp.mRGBAWave.Evaluate(Seconds(time, bindings->mpTrigger->mTimeStart), bindings->mSeed);
    }
    mBehaviourTemp.mRGBA = cColour8::Lerp(mBehaviourTemp.mRGBA0, mBehaviourTemp.mRGBA1, w);
    return state;
}

cBrisaLightBehaviour* cBrisaLightDescriptor::BehaviourAdd() {
    auto* b = static_cast<cBrisaLightBehaviour*>(Alloc(sizeof(cBrisaLightBehaviour), "cBrisaLightParser::BehaviourAdd:"));
    if (b == nullptr) {
        return nullptr;
    }
    b->SetDefault();
    // Keys are appended, so the order of the calls sets the index by which the scaler finds them.
    BrisaListAppend(mpBehaviours, b);
    return b;
}

void cBrisaLightDescriptor::BehaviourRemove(cBrisaLightBehaviour* behaviour) {
    if (behaviour == nullptr) {
        return;
    }
    BrisaListUnlink(mpBehaviours, behaviour);
    // Keeps mpBehaviour from pointing at freed memory.
    if (mpBehaviour == behaviour) {
        mpBehaviour = &mBehaviourTemp;
    }
    Free(behaviour);
}

// [SECTION] Effects

cBrisaLightDescriptor* cBrisaLightEffect::DescriptorAdd() {
    auto* d = static_cast<cBrisaLightDescriptor*>(Alloc(sizeof(cBrisaLightDescriptor), "Brisa::LightEffect::Description::"));
    if (d == nullptr) {
        return nullptr;
    }
    std::memset(static_cast<void*>(d), 0, sizeof *d);
    d->mFlags = LIGHT_DO_INFINITE;
    d->mSet = LIGHT_LS_GLOBAL;
    // This pointer leads into the descriptor itself, so a bytewise copy of a descriptor would
    // still point at the original's temporary.
    d->mpBehaviour = &d->mBehaviourTemp;
    BrisaListAppend(mpDescriptors, d);
    ++mDescriptorCount;
    return d;
}

void cBrisaLightEffect::DescriptorRemove(cBrisaLightDescriptor* descriptor) {
    if (descriptor == nullptr) {
        return;
    }
    BrisaListUnlink(mpDescriptors, descriptor);
    // The keys belong to the descriptor and go first, since their list head would be lost with it.
    while (descriptor->mpBehaviours != nullptr) {
        descriptor->BehaviourRemove(descriptor->mpBehaviours);
    }
    Free(descriptor);
    if (mDescriptorCount > 0) {
        --mDescriptorCount;
    }
}

cBrisaLightEffect* cBrisaLightEffectManager::EffectCreate(const char* name, cBrisaEffectDefinition* def) {
    auto* e = static_cast<cBrisaLightEffect*>(Alloc(sizeof(cBrisaLightEffect), "Brisa::LightEffectManager::Effect::"));
    if (e == nullptr) {
        return nullptr;
    }
    std::memset(static_cast<void*>(e), 0, sizeof *e);
    // An effect without a name gets hash 0. The definition is only pointed to, and EffectDestroy
    // does not free it.
    e->mHash = name != nullptr ? ELFHASH::BuildHash(name, 0) : 0;
    e->mpEffect = def;
    return e;
}

// Emitters made from the effect are not touched, yet Render follows their mpEffect, so
// BindingsRemove has to run for them first.
void cBrisaLightEffectManager::EffectDestroy(cBrisaLightEffect* effect) {
    if (effect == nullptr) {
        return;
    }
    while (effect->mpDescriptors != nullptr) {
        effect->DescriptorRemove(effect->mpDescriptors);
    }
    Free(effect);
}

// [SECTION] Emitters and the render loop

cBrisaLightEmitter* cBrisaLightEffectManager::BindingsAttach(cBrisaLightEffect* effect, cBrisaBindings* bindings) {
    // An effect without descriptors has nothing to light, so null here need not mean that memory
    // ran out.
    if (effect == nullptr || bindings == nullptr || effect->mDescriptorCount == 0) {
        return nullptr;
    }
    auto* emitter = static_cast<cBrisaLightEmitter*>(Alloc(sizeof(cBrisaLightEmitter), "Brisa::LightEffectManager::Emitter::"));
    if (emitter == nullptr) {
        return nullptr;
    }
    std::memset(static_cast<void*>(emitter), 0, sizeof *emitter);
    emitter->mpContainers = static_cast<cBrisaLightContainer*>(
        Alloc(effect->mDescriptorCount * static_cast<u32>(sizeof(cBrisaLightContainer)), "Brisa::LightEffectManager::EmitContainers::"));
    if (emitter->mpContainers == nullptr) {
        // Without containers no registration could be recorded: the emitter is not attached.
        Free(emitter);
        return nullptr;
    }
    std::memset(static_cast<void*>(emitter->mpContainers), 0, effect->mDescriptorCount * sizeof(cBrisaLightContainer));
    // The count is fixed at this moment, and container k belongs to the k-th descriptor in the
    // list. The pairing is by position alone, so the order of the descriptors matters while
    // emitters exist.
    emitter->mContainerCount = effect->mDescriptorCount;
    emitter->mpEffect = effect;
    emitter->mpBindings = bindings;
    emitter->mpNext = mpEmitters;
    mpEmitters = emitter;
    return emitter;
}

void cBrisaLightEffectManager::BindingsRemove(cBrisaLightEffect* effect, cBrisaBindings* bindings) {
    if (effect == nullptr || bindings == nullptr) {
        return;
    }
    iParticleRender* renderer = cParticleRender::mSingleton.mpRenderer;
    // link points at the pointer that leads to the current emitter, so the head and a later
    // element are unlinked alike. After a removal it stays put, because it already leads to the
    // following emitter.
    for (cBrisaLightEmitter** link = &mpEmitters; *link != nullptr;) {
        cBrisaLightEmitter* e = *link;
        if (e->mpEffect != effect || e->mpBindings != bindings) {
            link = &e->mpNext;
            continue;
        }
        const cBrisaLightDescriptor* d = effect->mpDescriptors;
        for (u32 k = 0; k < e->mContainerCount && d != nullptr; ++k, d = d->mpNext) {
            cBrisaLightContainer& c = e->mpContainers[k];
            // The handle is stored only in the container, so the light has to be unregistered
            // before the containers are freed.
            if ((c.mFlags & 1u) != 0 && renderer != nullptr) {
                renderer->LightUnRegister(c.mHandle, d->mType);
            }
            c.mFlags &= ~1u;
        }
        *link = e->mpNext;
        Free(e->mpContainers);
        Free(e);
    }
}

void cBrisaLightEffectManager::Render(const cTime& time, u32, u32, u32 filterTag) {
    iParticleRender* renderer = cParticleRender::mSingleton.mpRenderer;
    if (renderer == nullptr) {
        return;
    }
    for (cBrisaLightEmitter* e = mpEmitters; e != nullptr; e = e->mpNext) {
        cBrisaBindings* b = e->mpBindings;
        // Emitters with another filter tag are passed over entirely: their registered lights stay
        // registered and are simply not updated in this pass.
        if (e->mpEffect == nullptr || b == nullptr || b->mFilterTag != filterTag) {
            continue;
        }
        cBrisaLightDescriptor* d = e->mpEffect->mpDescriptors;
        // A descriptor added by the editor after the emitter was made has no container: it waits for
        // the next emitter.
        for (u32 k = 0; k < e->mContainerCount && d != nullptr; ++k, d = d->mpNext) {
            cBrisaLightContainer& c = e->mpContainers[k];
            if (d->Update(time, b) != 0) {
                // Bit 0 of the flags records that mHandle is valid, which makes registration
                // happen once per active spell.
                if ((c.mFlags & 1u) == 0) {
                    c.mHandle = renderer->LightRegister(d->mType, d);
                    c.mFlags |= 1u;
                }
                cMatrix placement;
                placement.BuildIdentity();
                if (b->mpLocator != nullptr) {
                    // mMat is copied only after BridgeUpdate, which is given the locator manager's
                    // time and not the time passed to Render.
                    b->mpLocator->BridgeUpdate(cParticleLocatorManager::mSingleton.mTime);
                    placement = b->mpLocator->mMat;
                }
                renderer->LightUpdate(c.mHandle, d->mType, d->mpBehaviour, placement, (d->mFlags & LIGHT_DO_CAST_SHADOWS) != 0);
                ++mLightUpdates;
            } else if ((c.mFlags & 1u) != 0) {
                renderer->LightUnRegister(c.mHandle, d->mType);
                c.mFlags &= ~1u;
            }
        }
    }
}

u32 cBrisaLightEffectManager::RegisteredLights() const {
    u32 n = 0;
    for (const cBrisaLightEmitter* e = mpEmitters; e != nullptr; e = e->mpNext) {
        for (u32 k = 0; k < e->mContainerCount; ++k) {
            n += e->mpContainers[k].mFlags & 1u;
        }
    }
    return n;
}
