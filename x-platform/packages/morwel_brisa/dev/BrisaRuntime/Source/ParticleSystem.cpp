/*
 * Runs the particle runtime from fixed pools sized at start-up: emitters own chains of particle
 * buckets, and buckets may borrow matrix or vector storage from one shared block.
 * cParticleSystem::AppInit must succeed before anything is registered, and GameInit follows it
 * because the statistics budgets are computed from the pool sizes. Attaching bindings to an effect
 * registers an emitter for its enabled descriptors. Buckets are handed out on demand and return to
 * the pool when their emitter is unregistered or when a starved request steals them. The managers
 * are global singletons linked by raw intrusive lists with no locking here, so an object must
 * leave its list before its memory is released or reused.
 */
#include "ParticleSystem.h"

#include <bit>
#include <cstring>

#include "BrisaChunk.h"
#include "BrisaList.h"
#include "BrisaTaggedAlloc.h"
#include "Common/ELFHASH.h"
#include "Common/PlatformTrace.h"
#include "ParticleRender.h"
#include "platform/os.h"

// The managers reach one another through these globals, for example when unregistering an emitter
// frees its buckets through cParticleBucketManager::Singleton. Their pools are unusable until
// cParticleSystem::AppInit has run.
cParticleBucketManager cParticleBucketManager::Singleton;
cParticleEmitterManager cParticleEmitterManager::mSingleton;
cParticleLocatorManager cParticleLocatorManager::mSingleton;
cParticleScalerManager cParticleScalerManager::mSingleton;
cParticleTriggerManager cParticleTriggerManager::mSingleton;
cParticleStatsManager cParticleStatsManager::mSingleton;
cBrisaParticleEffectManager cBrisaParticleEffectManager::mSingleton;
cBrisaForceManager cBrisaForceManager::mSingleton;

// Raised by DescriptorAdd, lowered by DescriptorRemove and reported as statistics counter 5.
s32 gBrisaParticleEffectDesCount = 0;

namespace {

using Zeph::Allocator::ITaggedAllocator;

// A zero size yields null without touching the allocator, so callers that accept a count of zero
// must tell that null apart from a failed allocation.
void* PoolAlloc(ITaggedAllocator* allocator, u32 size, s32 line, const char* name) {
    return allocator == nullptr || size == 0 ? nullptr : BrisaTaggedAlloc(allocator, size, "ParticleSystem", line, name);
}

// Ignoring null blocks lets the AppDeInit functions run on a half-built pool and run again after a
// full teardown.
void PoolFree(ITaggedAllocator* allocator, void* block) {
    if (allocator != nullptr && block != nullptr) {
        static_cast<Zeph::Allocator::IAllocator*>(allocator)->Free(block, 0);
    }
}

}  // namespace

// [SECTION] Buckets and the shared pool

bool cParticleBucketManager::AppInit(ITaggedAllocator* allocator, u32 bucketCount, u32 matrixBucketCount) {
    mpAllocator = allocator;
    mBucketCount = bucketCount;
    mMatrixBucketCount = matrixBucketCount;
    // One matrix bucket occupies the same memory as four vector buckets, since a matrix is as
    // large as four vectors. Only the matrix array is allocated, and both kinds are carved from
    // it.
    mVectorBucketCount = 4 * matrixBucketCount;
    // Rounds up to whole 32-bit words, one bit per vector bucket: 10 matrix buckets give 40 vector
    // buckets, and (40 + 31) / 32 = 2 words.
    mVectorChunkCount = (mVectorBucketCount + 31) / 32;
    mpBuckets = static_cast<cParticleBucket*>(PoolAlloc(allocator, bucketCount * sizeof(cParticleBucket), __LINE__, "Brisa::Buckets::"));
    mpParticles = static_cast<sParticleNucleus*>(
        PoolAlloc(allocator, bucketCount * cParticleBucket::kSlots * sizeof(sParticleNucleus), __LINE__, "Brisa::Particles::"));
    mpMatrices = static_cast<cMatrix*>(
        PoolAlloc(allocator, matrixBucketCount * cParticleBucket::kSlots * sizeof(cMatrix), __LINE__, "Brisa::Matrices::"));
    mpVectorBucketActiveBits = static_cast<u32*>(
        PoolAlloc(allocator, mVectorChunkCount * sizeof(u32), __LINE__, "Brisa::VectorBucketActiveBits::"));
    mpFree = nullptr;
    mpUsed = nullptr;
    // Missing matrix storage is an error only when some was requested. A bucketCount of zero
    // fails, because the zero-size allocation leaves mpBuckets null.
    if (mpBuckets == nullptr || mpParticles == nullptr || (matrixBucketCount != 0 && (mpMatrices == nullptr || mpVectorBucketActiveBits == nullptr))) {
        AppDeInit();
        return false;
    }
    for (u32 i = 0; i < bucketCount; ++i) {
        cParticleBucket& b = mpBuckets[i];
        std::memset(static_cast<void*>(&b), 0, sizeof b);
        b.mRandomSeed.Init();
        // Each bucket keeps this window of kSlots particles for the life of the pool. Alloc and
        // Free move buckets between lists but never change mpParticles, unlike the matrix and
        // vector pointers, which are lent per use.
        b.mpParticles = mpParticles + cParticleBucket::kSlots * i;
        std::memset(static_cast<void*>(b.mpParticles), 0, cParticleBucket::kSlots * sizeof(sParticleNucleus));
        b.mpManagerNext = i + 1 < bucketCount ? &mpBuckets[i + 1] : nullptr;
    }
    mpFree = bucketCount != 0 ? mpBuckets : nullptr;
    if (mpVectorBucketActiveBits != nullptr) {
        std::memset(mpVectorBucketActiveBits, 0, mVectorChunkCount * sizeof(u32));
    }
    return true;
}

// Drops the arrays whole without walking the lists, so pointers to buckets held elsewhere are dead
// afterwards. Zeroing the counts also makes the bit accessors reject every index.
void cParticleBucketManager::AppDeInit() {
    PoolFree(mpAllocator, mpVectorBucketActiveBits);
    PoolFree(mpAllocator, mpBuckets);
    PoolFree(mpAllocator, mpParticles);
    PoolFree(mpAllocator, mpMatrices);
    mpVectorBucketActiveBits = nullptr;
    mpBuckets = nullptr;
    mpParticles = nullptr;
    mpMatrices = nullptr;
    mpFree = nullptr;
    mpUsed = nullptr;
    mBucketCount = 0;
    mMatrixBucketCount = 0;
    mVectorBucketCount = 0;
    mVectorChunkCount = 0;
}

// Moves one bucket from the free list to the head of the used list, stealing a used one when the
// free list is empty. Returns null when nothing can be stolen. The LOD group argument has no
// influence on the choice.
cParticleBucket* cParticleBucketManager::BucketAlloc(u32, const cTime& now) {
    cParticleBucket* chosen = nullptr;
    if (mpFree == nullptr) {
        // Steal: an empty used bucket at once, else the one whose youngest particle is oldest (at least
        // 1 ms old); ties keep the one nearer the head.
        s32 best = 0;
        for (cParticleBucket* b = mpUsed; b != nullptr; b = b->mpManagerNext) {
            if (b->mActiveBits == 0) {
                chosen = b;
                break;
            }
            // Ages are compared in whole units of three ticks. A bucket whose last birth was 2
            // ticks ago gets age 0, which does not exceed the initial best of 0, so it cannot be
            // stolen; at 3 ticks it gets age 1 and can be.
            s32 age = (now - b->mLatestBirthTime).mTicks / 3;
            // The absolute value makes a birth time later than now count by its distance from now,
            // so such a bucket is still a candidate.
            age = age < 0 ? -age : age;
            if (age > best) {
                best = age;
                chosen = b;
            }
        }
        if (chosen == nullptr) {
            return nullptr;
        }
        // Free takes the victim away from its emitter, returns its borrowed storage and pushes it
        // on mpFree, so the pop below is certain to find a bucket.
        Free(chosen);
    }
    cParticleBucket* b = mpFree;
    mpFree = b->mpManagerNext;
    b->mpManagerNext = mpUsed;
    mpUsed = b;
    return b;
}

// Combines a bucket with the storage its kind asks for. The result is on the used list but belongs
// to no emitter yet: the caller links it into the emitter's chain and sets mpEmitter. Its active
// bits and birth time are not reset here.
cParticleBucket* cParticleBucketManager::Alloc(u32 lodGroup, const cTime& now, u32 kind) {
    cParticleBucket* b = BucketAlloc(lodGroup, now);
    if (b == nullptr) {
        return nullptr;
    }
    // Cleared before the storage is requested, so the Free call on a failed request has nothing to
    // give back but the bucket itself.
    b->mpMatrices = nullptr;
    b->mpVectors = nullptr;
    if (kind == kKindMatrix) {
        b->mpMatrices = MatrixBucketAlloc();
        if (b->mpMatrices == nullptr) {
            Free(b);
            return nullptr;
        }
    } else if (kind == kKindVector) {
        b->mpVectors = VectorBucketAlloc();
        if (b->mpVectors == nullptr) {
            Free(b);
            return nullptr;
        }
    }
    return b;
}

// Returns a bucket and whatever it borrowed. It must be in use: the push onto the free list at the
// end is unconditional, so freeing a bucket that is already there would make that list loop.
void cParticleBucketManager::Free(cParticleBucket* bucket) {
    if (bucket == nullptr) {
        return;
    }
    MatrixBucketFree(bucket->mpMatrices);
    VectorBucketFree(bucket->mpVectors);
    bucket->mpMatrices = nullptr;
    bucket->mpVectors = nullptr;
    // The emitter's chain is found through the bucket's own back pointer. Walking a pointer to the
    // link, not to the node, removes the head and a middle entry with the same assignment.
    if (cParticleEmitter* emitter = bucket->mpEmitter) {
        for (cParticleBucket** link = &emitter->mpBucket; *link != nullptr; link = &(*link)->mpEmitterNext) {
            if (*link == bucket) {
                *link = bucket->mpEmitterNext;
                break;
            }
        }
        bucket->mpEmitter = nullptr;
    }
    bucket->mpEmitterNext = nullptr;
    for (cParticleBucket** link = &mpUsed; *link != nullptr; link = &(*link)->mpManagerNext) {
        if (*link == bucket) {
            *link = bucket->mpManagerNext;
            break;
        }
    }
    bucket->mpManagerNext = mpFree;
    mpFree = bucket;
}

u32 cParticleBucketManager::GetVectorBucketActiveBit(u32 index) const {
    if (index >= mVectorBucketCount) {
        return 0;
    }
    // Bits run from the most significant end, so index 33 is word 1 with mask 0x40000000. The
    // result is the masked word, not 0 or 1, and callers should compare it only with zero.
    return mpVectorBucketActiveBits[index / 32] & (0x80000000u >> (index % 32));
}

void cParticleBucketManager::SetVectorBucketActiveBit(u32 index, u32 on) {
    if (index >= mVectorBucketCount) {
        return;
    }
    const u32 bit = 0x80000000u >> (index % 32);
    mpVectorBucketActiveBits[index / 32] = on != 0 ? mpVectorBucketActiveBits[index / 32] | bit : mpVectorBucketActiveBits[index / 32] & ~bit;
}

u32 cParticleBucketManager::GetMatrixBucketActiveBit(u32 index) const {
    if (index >= mMatrixBucketCount) {
        return 0;
    }
    // A matrix bucket is four adjacent bits of the vector map. Index 9 is word 1 with mask
    // 0x0F000000, the same bits as vector buckets 36 to 39. The result is non-zero if even one of
    // those four is taken, so a matrix never lands on memory lent out as vectors.
    return mpVectorBucketActiveBits[index / 8] & (0xF0000000u >> (4 * (index % 8)));
}

void cParticleBucketManager::SetMatrixBucketActiveBit(u32 index, u32 on) {
    if (index >= mMatrixBucketCount) {
        return;
    }
    // Sets or clears all four bits together, which hides the whole matrix bucket from
    // VectorBucketAlloc as well.
    const u32 bits = 0xF0000000u >> (4 * (index % 8));
    mpVectorBucketActiveBits[index / 8] = on != 0 ? mpVectorBucketActiveBits[index / 8] | bits : mpVectorBucketActiveBits[index / 8] & ~bits;
}

// First fit from the low end of the block, while vectors are taken from the high end. Keeping the
// two apart leaves more groups of four free bits whole, which is what a matrix bucket needs.
cMatrix* cParticleBucketManager::MatrixBucketAlloc() {
    for (u32 m = 0; m < mMatrixBucketCount; ++m) {
        if (GetMatrixBucketActiveBit(m) == 0) {
            SetMatrixBucketActiveBit(m, 1);
            return mpMatrices + cParticleBucket::kSlots * m;
        }
    }
    return nullptr;
}

void cParticleBucketManager::MatrixBucketFree(cMatrix* matrices) {
    if (matrices == nullptr || mpMatrices == nullptr || matrices < mpMatrices) {
        return;
    }
    // Turns the address back into a bucket index. A pointer beyond the block gives an index that
    // the setter's range check ignores.
    SetMatrixBucketActiveBit(static_cast<u32>((matrices - mpMatrices) / cParticleBucket::kSlots), 0);
}

cVector* cParticleBucketManager::VectorBucketAlloc() {
    // Counts down from the last vector bucket. The test happens before the decrement, so index 0
    // is still tried and a count of zero skips the loop without the unsigned index wrapping into
    // use.
    for (u32 v = mVectorBucketCount; v-- > 0;) {
        if (GetVectorBucketActiveBit(v) == 0) {
            SetVectorBucketActiveBit(v, 1);
            return reinterpret_cast<cVector*>(mpMatrices) + cParticleBucket::kSlots * v;
        }
    }
    return nullptr;
}

void cParticleBucketManager::VectorBucketFree(cVector* vectors) {
    cVector* base = reinterpret_cast<cVector*>(mpMatrices);
    if (vectors == nullptr || base == nullptr || vectors < base) {
        return;
    }
    SetVectorBucketActiveBit(static_cast<u32>((vectors - base) / cParticleBucket::kSlots), 0);
}

// [SECTION] Emitters

void cParticleEmitterManager::Reset(cParticleEmitter* e) {
    e->mForce = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    e->mEmissionCount = 0;
    e->mFlags = 0;
    e->mNextEmissionTime = 0;
    e->mpDescriptor = nullptr;
    e->mpBindings = nullptr;
    e->mpBucket = nullptr;
    e->mpNext = nullptr;
    e->mBucketsUsed = 0;
    e->mpPrevRemovedBucket = nullptr;
    e->mLastTime = cTime(0);
    e->mUpdateLastTime = cTime(0);
    e->mEmitterSeed.Init();
}

bool cParticleEmitterManager::AppInit(ITaggedAllocator* allocator, u32 emitterCount) {
    mpAllocator = allocator;
    mUsedCount = 0;
    mpUsed = nullptr;
    mpFree = nullptr;
    mpEmitters = static_cast<cParticleEmitter*>(PoolAlloc(allocator, emitterCount * sizeof(cParticleEmitter), __LINE__, "Brisa::Emitter::"));
    if (mpEmitters == nullptr) {
        mEmitterCount = 0;
        // No emitters is a valid setup, so a null array counts as failure only when some were
        // requested.
        return emitterCount == 0;
    }
    mEmitterCount = emitterCount;
    std::memset(static_cast<void*>(mpEmitters), 0, emitterCount * sizeof(cParticleEmitter));
    for (u32 i = 0; i < emitterCount; ++i) {
        cParticleEmitter& e = mpEmitters[i];
        e.mParentBaseMatrix.BuildIdentity();
        Reset(&e);
        // Set after Reset, which would otherwise clear the free-list link.
        e.mpNext = i + 1 < emitterCount ? &mpEmitters[i + 1] : nullptr;
    }
    mpFree = mpEmitters;
    return true;
}

void cParticleEmitterManager::AppDeInit() {
    PoolFree(mpAllocator, mpEmitters);
    mpEmitters = nullptr;
    mEmitterCount = 0;
    mUsedCount = 0;
    mpFree = nullptr;
    mpUsed = nullptr;
}

// Takes an emitter from the free list and puts it at the head of the used list. Returns null if
// the descriptor lacks behaviours or a material, or if the pool is empty; emitters are not stolen
// as buckets are.
cParticleEmitter* cParticleEmitterManager::Register(cParticleDescriptor* descriptor) {
    if (descriptor == nullptr || descriptor->mpBehaviours == nullptr || descriptor->mpBehaviour == nullptr ||
        descriptor->mpMaterial == nullptr) {
        return nullptr;
    }
    // A clone descriptor shares one emitter among all its users, so a repeated call returns the
    // existing one with its state intact.
    if ((descriptor->mpBehaviour->mFlags & PARTICLE_BEH_DO_CLONE) != 0) {
        for (cParticleEmitter* e = mpUsed; e != nullptr; e = e->mpNext) {
            if (e->mpDescriptor == descriptor) {
                return e;
            }
        }
    }
    cParticleEmitter* e = mpFree;
    if (e == nullptr) {
        return nullptr;
    }
    mpFree = e->mpNext;
    Reset(e);
    e->mpDescriptor = descriptor;
    e->mFlags |= cParticleEmitter::kFlagLive;
    e->mpNext = mpUsed;
    mpUsed = e;
    ++mUsedCount;
    return e;
}

cParticleEmitter* cParticleEmitterManager::Register(cParticleDescriptor* descriptor, cBrisaBindings* bindings) {
    cParticleEmitter* e = Register(descriptor);
    if (e != nullptr) {
        // For a shared clone emitter this replaces the earlier bindings, so the last one
        // registered is the one it follows.
        e->mpBindings = bindings;
    }
    return e;
}

// Needs a live emitter whose descriptor is an ancestor of this one, and returns null without it.
// Clone sharing does not apply: each successful call takes a new emitter from the pool.
cParticleEmitter* cParticleEmitterManager::RegisterSubEmitter(cParticleDescriptor* descriptor) {
    if (descriptor == nullptr) {
        return nullptr;
    }
    // Finds the first ancestor in list order. With emitters A, P, B in use and a child of P, the
    // list becomes A, child, P, B.
    cParticleEmitter** link = &mpUsed;
    while (*link != nullptr && !descriptor->IsChildOf((*link)->mpDescriptor)) {
        link = &(*link)->mpNext;
    }
    if (*link == nullptr || mpFree == nullptr) {
        return nullptr;
    }
    cParticleEmitter* e = mpFree;
    mpFree = e->mpNext;
    Reset(e);
    e->mpDescriptor = descriptor;
    e->mFlags |= cParticleEmitter::kFlagLive;
    // Before its ancestor: sub-emitters are updated first.
    e->mpNext = *link;
    *link = e;
    ++mUsedCount;
    return e;
}

// Starts a sub-emitter at one particle of a parent bucket, copying that particle's state so the
// child does not depend on the bucket staying allocated. Does nothing if no ancestor is live or no
// emitter is free.
void cParticleEmitterManager::SubEmitterCreate(cParticleDescriptor* child, cParticleBucket* bucket, u32 particleIndex,
                                               cBrisaBindings* bindings, s32 nextEmissionTime) {
    if (bucket == nullptr || child == nullptr || particleIndex >= cParticleBucket::kSlots) {
        return;
    }
    cParticleEmitter* e = RegisterSubEmitter(child);
    if (e == nullptr) {
        return;
    }
    e->mFlags |= cParticleEmitter::kFlagSubEmitter;
    // The particle's own seed: the bucket's stepped slot + 1 times, plus the birth time.
    cParticleRandomSeed seed = bucket->mRandomSeed;
    // Works on a copy, so the bucket's own seed does not advance. From seed 1, slot 0 gives 1 *
    // 69069 + 41 = 69110, and slot 1 feeds that through the same step with 32-bit wraparound. The
    // same particle therefore always yields the same child seed.
    for (u32 k = 0; k <= particleIndex; ++k) {
        seed.mSeed = seed.mSeed * 69069u + 41u;
    }
    const sParticleNucleus& nucleus = bucket->mpParticles[particleIndex];
    e->mParentRandomSeed.mSeed = seed.mSeed + static_cast<u32>(nucleus.mTime.mTicks);
    e->mParentEmitterNucleus = nucleus;
    // The parent transform comes from the richest source available: the particle's full matrix,
    // else its position alone, else the locator the parent emitter is bound to, else identity.
    if (bucket->mpMatrices != nullptr) {
        e->mParentBaseMatrix = bucket->mpMatrices[particleIndex];
    } else if (bucket->mpVectors != nullptr) {
        e->mParentBaseMatrix.BuildIdentity();
        const cVector& p = bucket->mpVectors[particleIndex];
        e->mParentBaseMatrix.wa = cVector(p.x, p.y, p.z, 1.0f);
    } else {
        cParticleEmitter* parent = bucket->mpEmitter;
        cBrisaBindings* parentBindings = parent != nullptr ? parent->mpBindings : nullptr;
        if (parentBindings != nullptr && parentBindings->mpLocator != nullptr) {
            e->mParentBaseMatrix = parentBindings->mpLocator->GetMat();
        } else {
            e->mParentBaseMatrix.BuildIdentity();
        }
    }
    const cParticleEmitter* parent = bucket->mpEmitter;
    // The flag is read from the parent's descriptor, not the child's. The matrix is rebuilt from
    // its translation alone, which drops scale along with rotation.
    if (parent != nullptr && parent->mpDescriptor != nullptr && (parent->mpDescriptor->mFlags & PARTICLE_DES_DO_IGNORE_ROT) != 0) {
        const cVector t = e->mParentBaseMatrix.wa;
        e->mParentBaseMatrix.BuildIdentity();
        e->mParentBaseMatrix.wa = cVector(t.x, t.y, t.z, 1.0f);
    }
    e->mpBindings = bindings;
    e->mNextEmissionTime = nextEmissionTime;
}

// Takes an emitter out of use together with its buckets. Searching the used list first makes a
// second call on the same emitter harmless: it would otherwise enter the free list twice and be
// handed to two owners.
void cParticleEmitterManager::UnRegister(cParticleEmitter* emitter) {
    if (emitter == nullptr) {
        return;
    }
    bool found = false;
    for (cParticleEmitter** link = &mpUsed; *link != nullptr; link = &(*link)->mpNext) {
        if (*link == emitter) {
            *link = emitter->mpNext;
            found = true;
            break;
        }
    }
    if (!found) {
        return;
    }
    // Each Free removes the head of this chain through the bucket's mpEmitter. Every bucket on the
    // chain must therefore point back to this emitter, or the head would never change and the loop
    // would not end.
    while (emitter->mpBucket != nullptr) {
        cParticleBucketManager::Singleton.Free(emitter->mpBucket);
    }
    Reset(emitter);
    emitter->mpNext = mpFree;
    mpFree = emitter;
    --mUsedCount;
}

// Releases the emitters of a descriptor and of its sub-emitter descendants. Ordinary emitters go
// only if they follow the given bindings. For a clone descriptor the bindings argument is not
// consulted, and the replacement decides whether the shared emitter survives.
void cParticleEmitterManager::UnRegister(cParticleDescriptor* descriptor, cBrisaBindings* bindings, cBrisaBindings* replacement) {
    if (descriptor == nullptr) {
        return;
    }
    const bool clone = descriptor->mpBehaviour != nullptr && (descriptor->mpBehaviour->mFlags & PARTICLE_BEH_DO_CLONE) != 0;
    for (cParticleEmitter* e = mpUsed; e != nullptr;) {
        // Read before the emitter can be unregistered, because that moves it to the free list and
        // the walk would continue there.
        cParticleEmitter* next = e->mpNext;
        if (e->mpDescriptor == descriptor || (e->mpDescriptor != nullptr && e->mpDescriptor->IsChildOf(descriptor))) {
            if (clone) {
                // A clone bound to A survives a call with replacement B and is rebound to B. It is
                // removed when there is no replacement, when it already follows the replacement,
                // or when the descriptor is disabled.
                if (replacement == nullptr || e->mpBindings == replacement || (descriptor->mFlags & PARTICLE_DES_DISABLED) != 0) {
                    UnRegister(e);
                } else {
                    e->mpBindings = replacement;
                }
            } else if (e->mpBindings == bindings) {
                UnRegister(e);
            }
        }
        e = next;
    }
}

// [SECTION] Locators, scalers, triggers

cParticleLocator* cParticleLocatorManager::RegisterLocator(const char*) {
    auto* locator = static_cast<cParticleLocator*>(mAllocator.Alloc());
    if (locator != nullptr) {
        locator->Reset();
    }
    return locator;
}

void cParticleLocatorManager::UnRegisterLocator(cParticleLocator* locator) { mAllocator.DeAlloc(locator); }

cParticleScaler* cParticleScalerManager::RegisterScaler(const char*) {
    auto* scaler = static_cast<cParticleScaler*>(mAllocator.Alloc());
    if (scaler != nullptr) {
        // Pool slots are reused, so the scale is cleared here to keep a previous owner's value
        // from leaking in. It stays 0 until someone sets it.
        scaler->mScale = 0.0f;
    }
    return scaler;
}

void cParticleScalerManager::UnRegisterScaler(cParticleScaler* scaler) { mAllocator.DeAlloc(scaler); }

bool cParticleTriggerManager::AppInit(ITaggedAllocator* allocator, u32 count) {
    return mAllocator.Init(allocator, sizeof(cParticleTrigger), static_cast<s32>(count));
}

void cParticleTriggerManager::AppDeInit() { mAllocator.DeInit(); }

cParticleTrigger* cParticleTriggerManager::RegisterTrigger(const char*) {
    auto* trigger = static_cast<cParticleTrigger*>(mAllocator.Alloc());
    if (trigger != nullptr) {
        trigger->mFlag = 0;
        trigger->mTime = cTime(0);
        trigger->mTimeStart = cTime(0);
        trigger->mTimeStop = cTime(0);
    }
    return trigger;
}

void cParticleTriggerManager::UnRegisterTrigger(cParticleTrigger* trigger) { mAllocator.DeAlloc(trigger); }

// [SECTION] Statistics

void cParticleStatsManager::GameInit() {
    const cParticleEmitterManager& em = cParticleEmitterManager::mSingleton;
    const cParticleBucketManager& bm = cParticleBucketManager::Singleton;
    const u32 e = em.mEmitterCount;
    const u32 b = bm.mBucketCount;
    const u32 m = bm.mMatrixBucketCount;
    const u32 v = bm.mVectorBucketCount;
    const u32 l = static_cast<u32>(cParticleLocatorManager::mSingleton.mAllocator.GetItemCount());
    const u32 s = static_cast<u32>(cParticleScalerManager::mSingleton.mAllocator.GetItemCount());
    const u32 t = cParticleTriggerManager::mSingleton.GetTriggerLimit();
    const u32 memory = b * (sizeof(cParticleBucket) + 32 * sizeof(sParticleNucleus)) + e * sizeof(cParticleEmitter) +
                       m * 32 * sizeof(cMatrix) + l * sizeof(cParticleLocator) + s * sizeof(cParticleScaler) +
                       t * sizeof(cParticleTrigger);
    // The positions must match the indices used in Update. With 10 matrix buckets, entries 13 and
    // 14 are 40 vector buckets and 1280 vector particles, and entries 15 and 16 are 10 and 320.
    const u32 budgets[kCounters] = {0, 0, 0x180000, memory, e, e, e, e, e, b, m, 32 * b, 32 * m, v, 32 * v, m, 32 * m};
    for (u32 i = 0; i < kCounters; ++i) {
        StatSetBudget(i, budgets[i]);
    }
}

void cParticleStatsManager::StatUpdate(u32 index, u32 value) {
    if (index < kCounters && mEnabledFlag != 0) {
        mStats[index].Update(value);
    }
}

// Budgets are stored even while statistics are disabled, which is the state AppInit leaves them in
// when GameInit runs.
void cParticleStatsManager::StatSetBudget(u32 index, u32 budget) {
    if (index < kCounters) {
        mStats[index].mBudget = budget;
    }
}

void cParticleStatsManager::StatStart(u32 index) {
    if (index < kCounters && mEnabledFlag != 0) {
        // Start and stop must scale the clock identically for their difference to mean anything.
        // The cast keeps only the low 32 bits of the scaled time.
        mStats[index].Start(static_cast<u32>(OSGetTime() * 12));
    }
}

void cParticleStatsManager::StatStop(u32 index) {
    if (index < kCounters && mEnabledFlag != 0) {
        mStats[index].Stop(static_cast<u32>(OSGetTime() * 12));
    }
}

// Recounts everything from the used bucket list on each call, so no running totals have to be
// maintained by the allocation code.
void cParticleStatsManager::Update() {
    if (mEnabledFlag == 0) {
        return;
    }
    u32 active = 0, dynamicBuckets = 0, live = 0, dynamicLive = 0, vectorBuckets = 0, vectorLive = 0, matrixBuckets = 0,
        matrixLive = 0;
    for (const cParticleBucket* b = cParticleBucketManager::Singleton.mpUsed; b != nullptr; b = b->mpManagerNext) {
        const u32 n = static_cast<u32>(std::popcount(b->mActiveBits));
        const cParticleDescriptor* d = b->mpEmitter != nullptr ? b->mpEmitter->mpDescriptor : nullptr;
        // Counted before the empty check, so a vector bucket with no live particles still counts
        // as borrowed storage. Matrix buckets are counted after it and only when they hold live
        // particles.
        if (b->mpVectors != nullptr) {
            ++vectorBuckets;
            vectorLive += d != nullptr ? n : 0;
        }
        if (n == 0) {
            continue;
        }
        ++active;
        live += n;
        if (d != nullptr && (d->mFlags & PARTICLE_DES_DYNAMIC_PLACEMENT) != 0) {
            ++dynamicBuckets;
            dynamicLive += n;
        }
        if (d != nullptr && b->mpMatrices != nullptr) {
            ++matrixBuckets;
            matrixLive += n;
        }
    }
    const cParticleEmitterManager& em = cParticleEmitterManager::mSingleton;
    const u32 memory = active * (sizeof(cParticleBucket) + 32 * sizeof(sParticleNucleus)) + em.mUsedCount * sizeof(cParticleEmitter) +
                       matrixBuckets * 32 * sizeof(cMatrix) + vectorBuckets * 32 * sizeof(cVector) +
                       static_cast<u32>(cParticleLocatorManager::mSingleton.mAllocator.GetAllocCount()) * sizeof(cParticleLocator) +
                       static_cast<u32>(cParticleScalerManager::mSingleton.mAllocator.GetAllocCount()) * sizeof(cParticleScaler) +
                       cParticleTriggerManager::mSingleton.GetTriggerCount() * sizeof(cParticleTrigger);
    StatUpdate(3, memory);
    StatUpdate(4, static_cast<u32>(gParticleDescriptorBehCount));
    StatUpdate(5, static_cast<u32>(gBrisaParticleEffectDesCount));
    StatUpdate(8, em.mUsedCount);
    StatUpdate(9, active);
    StatUpdate(10, dynamicBuckets);
    StatUpdate(11, live);
    StatUpdate(12, dynamicLive);
    StatUpdate(13, vectorBuckets);
    StatUpdate(14, vectorLive);
    StatUpdate(15, matrixBuckets);
    StatUpdate(16, matrixLive);
}

// [SECTION] Start-up

bool cParticleSystem::AppInit(ITaggedAllocator* allocator, u32 emitterCount, u32 bucketCount, u32 matrixBucketCount) {
    const s32 twice = static_cast<s32>(2 * emitterCount);
    bool ok = cParticleBucketManager::Singleton.AppInit(allocator, bucketCount, matrixBucketCount);
    // The call stands to the left of "&& ok" here and below so that it runs even after an earlier
    // failure. Swapping the operands would skip later initialisers and let the teardown meet
    // managers that were never set up.
    ok = cParticleEmitterManager::mSingleton.AppInit(allocator, emitterCount) && ok;
    ok = cParticleLocatorManager::mSingleton.mAllocator.Init(allocator, sizeof(cParticleLocator), twice) && ok;
    ok = cParticleScalerManager::mSingleton.mAllocator.Init(allocator, sizeof(cParticleScaler), twice) && ok;
    for (sProfilerCounter& counter : cParticleStatsManager::mSingleton.mStats) {
        counter.Init();
    }
    cParticleStatsManager::mSingleton.mEnabledFlag = 0;
    ok = cParticleTriggerManager::mSingleton.AppInit(allocator, static_cast<u32>(twice)) && ok;
    cParticleWaveFormTable::mSingleton.Init();
    cBrisaForceManager::mSingleton.mpAllocator = allocator;
    cBrisaForceManager::mSingleton.mpForces = nullptr;
    cBrisaForceManager::mSingleton.mForceCount = 0;
    cBrisaParticleEffectManager& pem = cBrisaParticleEffectManager::mSingleton;
    pem.mpAllocator = allocator;
    pem.mpEffects = nullptr;
    pem.mpCollisionCallBack = nullptr;
    pem.mpCollisionCallBackUserData = nullptr;
    ok = pem.mAllocator.Init(allocator, sizeof(cBrisaParticleEffect), twice) && ok;
    BrisaParticleRecords::SetAllocator(allocator);
    cBrisaChunkManager::mSingleton.AppInit(allocator);
    cParticleLocatorManager::mSingleton.mTime = cTime(0);
    if (!ok) {
        AppDeInit();
    }
    return ok;
}

// Also serves as the clean-up for a failed AppInit, so each step has to cope with a pool that was
// only partly built. Buckets and emitters point at each other, but both arrays are dropped without
// following those pointers, so emitters need not be unregistered first.
void cParticleSystem::AppDeInit() {
    // The editing tool's chunks go first; their records are their owners'.
    cBrisaChunkManager::mSingleton.AppDeInit();
    cParticleBucketManager::Singleton.AppDeInit();
    cParticleEmitterManager::mSingleton.AppDeInit();
    cParticleLocatorManager::mSingleton.mAllocator.DeInit();
    cParticleScalerManager::mSingleton.mAllocator.DeInit();
    cParticleTriggerManager::mSingleton.AppDeInit();
    cBrisaParticleEffectManager::mSingleton.mAllocator.DeInit();
    cBrisaParticleEffectManager::mSingleton.mpEffects = nullptr;
    cBrisaForceManager::mSingleton.mpForces = nullptr;
}

void cParticleSystem::GameInit() {
    cParticleStatsManager::mSingleton.GameInit();
    cParticleTriggerManager::mSingleton.GameInit();
}

void cParticleSystem::GameDeInit() { cParticleTriggerManager::mSingleton.GameDeInit(); }

// [SECTION] Particle effects

cBrisaParticleEffect* cBrisaParticleEffectManager::EffectCreate(const char* name) {
    auto* effect = static_cast<cBrisaParticleEffect*>(mAllocator.Alloc());
    if (effect != nullptr) {
        // A null name is hashed as an empty one, so unnamed effects all share the same hash.
        effect->mHash = ELFHASH::BuildHash(name != nullptr ? name : "", 0);
        effect->mpDescriptors = nullptr;
        effect->mpNext = nullptr;
    }
    return effect;
}

cParticleDescriptor* cBrisaParticleEffect::DescriptorAdd() {
    ++gBrisaParticleEffectDesCount;
    auto* d = static_cast<cParticleDescriptor*>(PoolAlloc(cBrisaParticleEffectManager::mSingleton.mpAllocator, sizeof(cParticleDescriptor),
                                                          __LINE__, "Brisa::ParticleEffect::Descriptor::"));
    if (d == nullptr) {
        return nullptr;
    }
    // The pool returns raw memory and no constructor runs, so Init must fill the descriptor before
    // it joins the list that other code walks.
    d->Init();
    BrisaListAppend(mpDescriptors, d);
    return d;
}

void cBrisaParticleEffect::DescriptorRemove(cParticleDescriptor* descriptor) {
    if (descriptor == nullptr) {
        return;
    }
    --gBrisaParticleEffectDesCount;
    // Unlinked while its next pointer is still valid; after DeInit and the free the list could no
    // longer be repaired.
    BrisaListUnlink(mpDescriptors, descriptor);
    descriptor->DeInit();
    PoolFree(cBrisaParticleEffectManager::mSingleton.mpAllocator, descriptor);
}

// Frees the effect and the descriptors it owns. The manager's mpEffects list is not touched, so an
// attached effect must go through DefinitionRemove first or the list would keep a pointer to a
// recycled slot.
void cBrisaParticleEffectManager::EffectDestroy(cBrisaParticleEffect* effect) {
    if (effect == nullptr) {
        return;
    }
    for (cParticleDescriptor* d = effect->mpDescriptors; d != nullptr;) {
        cParticleDescriptor* next = d->mpNext;
        d->DeInit();
        PoolFree(mpAllocator, d);
        d = next;
    }
    effect->mpDescriptors = nullptr;
    mAllocator.DeAlloc(effect);
}

void cBrisaParticleEffectManager::DefinitionAttach(cBrisaEffectDefinition* definition) {
    if (definition == nullptr || definition->mpParticles == nullptr) {
        return;
    }
    cBrisaParticleEffect* effect = definition->mpParticles;
    // Runs before the duplicate check, so attaching again updates the owner of all descriptors,
    // including those added since the first attach.
    for (cParticleDescriptor* d = effect->mpDescriptors; d != nullptr; d = d->mpNext) {
        d->mpDef = definition;
    }
    for (cBrisaParticleEffect* e = mpEffects; e != nullptr; e = e->mpNext) {
        if (e == effect) {
            return;  // already listed: pushing it again would make the list loop
        }
    }
    effect->mpNext = mpEffects;
    mpEffects = effect;
}

void cBrisaParticleEffectManager::DefinitionRemove(cBrisaEffectDefinition* definition) {
    if (definition == nullptr || definition->mpParticles == nullptr) {
        return;
    }
    BrisaListUnlink(mpEffects, definition->mpParticles);
}

void cBrisaParticleEffectManager::BindingsAttach(cBrisaParticleEffect* effect, cBrisaBindings* bindings) {
    if (effect == nullptr) {
        return;
    }
    for (cParticleDescriptor* d = effect->mpDescriptors; d != nullptr; d = d->mpNext) {
        if ((d->mFlags & PARTICLE_DES_DISABLED) == 0) {
            // A failed registration is not reported: when emitters run out, the remaining
            // descriptors simply stay without one.
            cParticleEmitterManager::mSingleton.Register(d, bindings);
        }
    }
}

void cBrisaParticleEffectManager::BindingsRemove(cBrisaParticleEffect* effect, cBrisaBindings* bindings, cBrisaBindings* replacement) {
    if (effect == nullptr) {
        return;
    }
    // Disabled descriptors are visited too, unlike in BindingsAttach, because one may have been
    // disabled after its emitter was registered.
    for (cParticleDescriptor* d = effect->mpDescriptors; d != nullptr; d = d->mpNext) {
        cParticleEmitterManager::mSingleton.UnRegister(d, bindings, replacement);
    }
}

namespace {

// Folds durations: a negative one (no end) wins and ends the scan; otherwise the longest.
template <typename Get>
float FoldDurations(const cBrisaParticleEffect* effect, Get get) {
    // Zero is also the answer for a null effect or one without descriptors.
    float result = 0.0f;
    if (effect == nullptr) {
        return result;
    }
    for (const cParticleDescriptor* d = effect->mpDescriptors; d != nullptr; d = d->mpNext) {
        const float v = get(d);
        // Durations of 2, 5 and 3 give 5, while 2, -1 and 5 give -1: the scan stops at the second
        // and returns its value unchanged.
        if (v < 0.0f) {
            return v;
        }
        result = v > result ? v : result;
    }
    return result;
}

}  // namespace

float BrisaParticleEffect::GetDurationMax(const cBrisaParticleEffect* effect) {
    return FoldDurations(effect, [](const cParticleDescriptor* d) { return d->GetDurationMax(); });
}

float BrisaParticleEffect::GetElementDurationMax(const cBrisaParticleEffect* effect) {
    return FoldDurations(effect, [](const cParticleDescriptor* d) { return d->GetParticleDurationMax(); });
}

void BrisaParticleEffect::Build(cBrisaParticleEffect* effect) {
    // A null effect turns into an empty list here, so the loop body is skipped.
    for (cParticleDescriptor* d = effect != nullptr ? effect->mpDescriptors : nullptr; d != nullptr; d = d->mpNext) {
        d->Build();
    }
}

void BrisaParticleEffect::UnBuild(cBrisaParticleEffect* effect) {
    for (cParticleDescriptor* d = effect != nullptr ? effect->mpDescriptors : nullptr; d != nullptr; d = d->mpNext) {
        d->UnBuild();
    }
}

// [SECTION] Forces

void cBrisaForceManager::DefinitionAttach(cBrisaEffectDefinition* definition) {
    if (definition == nullptr || definition->mpForces == nullptr) {
        return;
    }
    // The list is threaded through the force effect's own mpNext, so pushing a listed entry again
    // would overwrite its link and could close the list into a loop.
    for (cBrisaForceEffect* f = mpForces; f != nullptr; f = f->mpNext) {
        if (f == definition->mpForces) {
            return;
        }
    }
    definition->mpForces->mpNext = mpForces;
    mpForces = definition->mpForces;
}

void cBrisaForceManager::DefinitionRemove(cBrisaEffectDefinition* definition) {
    if (definition == nullptr || definition->mpForces == nullptr) {
        return;
    }
    for (cBrisaForceEffect** link = &mpForces; *link != nullptr; link = &(*link)->mpNext) {
        if (*link == definition->mpForces) {
            *link = definition->mpForces->mpNext;
            // Clearing the link leaves the removed entry with no path into the manager's list. A
            // definition that was never attached falls out of the loop with nothing changed.
            definition->mpForces->mpNext = nullptr;
            return;
        }
    }
}
