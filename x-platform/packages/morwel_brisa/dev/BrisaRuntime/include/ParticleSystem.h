#pragma once
// The particle side of the effects runtime: fixed pools sized once at start-up (buckets of 32 particles
// with their birth times, a shared pool of per-particle matrices and positions, emitters, locators,
// scalers, triggers), the emitters and buckets that simulate, and the particle effect manager that starts
// and stops emitters for effect instances.
// Determinism: a particle is nothing but its birth time in a slot of a bucket; everything else is rebuilt
// from the bucket's seed, the slot and the birth time at the time the caller sets (cParticleEmitter::
// msNow). No simulation step reads the time base. One bucket is iterated at a time (the batch state is
// static). Main thread only; nothing is allocated after start-up.
#include "BrisaBlockAlloc.h"
#include "BrisaRecords.h"
#include "Maths/cMatrix.h"
#include "Maths/cQuat.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "ParticleLocator.h"
#include "ParticleWaveForm.h"
#include "Profiler/sProfilerCounter.h"
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}
class cParticleEmitter;

struct sParticleNucleus {
    cTime mTime;  // birth time (a released ribbon point: its release time)
};

// A particle as renderers receive it.
struct sParticle {
    cVector mPos;   // w 1.0, or for a ribbon's moving head age / emission interval
    cVector mPos1;  // second point; w carries the UV bits (0-7) as a float
    float mRotX, mRotY, mRotZ;
    u32 mRGBA;      // red bits 0-7 ... alpha 24-31
    float mSizeX, mSizeY, mSizeZ;
    float mFrame;   // sheet frame, or the mesh index of mesh shapes
};

class cParticleScaler {
public:
    float mScale;
};

class cParticleTrigger {
public:
    u32 mFlag;         // on when non-zero
    cTime mTime;       // latest switch-on call
    cTime mTimeStart;  // earliest time of the current on period
    cTime mTimeStop;   // when it was switched off
};

class cParticleBucket {
public:
    static constexpr u32 kSlots = 32;

    // A particle born at `time` into the lowest free slot; slot + 1, or 0 when the bucket takes none.
    u32 ParticleInsert(cMatrix* mat, const cTime& time, const cVector& vel);
    // Collects the live slots and builds the first particle at `now`; 1 when one was built.
    u32 GetFirst(sParticle* out, const cTime& now);
    // Builds the next live particle of the batch, retiring dead ones on the way; 1 when one was built.
    u32 GetNext(sParticle* out);

    u32 mActiveBits;
    u32 mActiveRibbonBits;  // ribbons: slots not to be reused
    u32 mReleaseBits;       // ribbons: released points
    cTime mLatestBirthTime;
    cParticleRandomSeed mIteratorSeed;
    cParticleRandomSeed mRandomSeed;  // fixed at start-up
    cParticleEmitter* mpEmitter;
    sParticleNucleus* mpParticles;    // 32 birth times
    cMatrix* mpMatrices;              // matrix bucket, or none
    cVector* mpVectors;               // vector bucket, or none
    cParticleBucket* mpManagerNext;
    cParticleBucket* mpEmitterNext;
    u8 mBlocked;                      // ribbons: full until it empties

    // The batch of the bucket being iterated.
    static cParticleRandomSeed masSeeds[kSlots];
    static u8 masIterators[kSlots];
    static cParticleRandomSeed* mpsSeedEnd;
    static u8* mpsIteratorEnd;
    static cParticleRandomSeed* mpsCurrSeed;
    static u8* mpsCurrIterator;
    static cMatrix* mpsMat;
    static cMatrix mParentMat;
    static cMatrix mBatchMats[kSlots];
    static cMatrix* mapsMatrices[kSlots];  // the matrix of each particle handed out, in order
    static cMatrix** mppsCurrMtx;
};

class cParticleEmitter {
public:
    static constexpr u32 kFlagLive = 0x1;
    static constexpr u32 kFlagGenerating = 0x4;
    static constexpr u32 kFlagSubEmitter = 0x8;
    static constexpr u32 kFlagVisible = 0x10;

    u32 Update(const cTime& now);
    void Generate(const cTime& now);
    bool IsGenerating(cParticleRandomSeed& seed, const cTime& last, const cTime& now);
    void Blend();
    // False when no bucket could be had for the particle (it is counted and its draws made all the same).
    bool Emit(cParticleRandomSeed& seed, const cTime& time);
    // What an Emit at the time of one that found no bucket does: nothing can have freed one since, so only
    // the count and the draws, without searching the buckets again.
    void EmitRefused(cParticleRandomSeed& seed);
    u32 ParticleBuild(sParticle* out, cMatrix* mat, cParticleRandomSeedHW& seed, const cTime& birth,
                      const cParticleDescriptor* desc, u32 release);
    void CalculatePosition(cVector& pos, float t, float tNorm, const cParticleBehaviour& beh, const cVector& vel,
                           const cVector& acc);
    void ParentMatrixCurrentBuild(cMatrix& out, const cTime& time);
    // CalculatePosition with the position evaluator looked up once per particle.
    iBrisaPosEvaluator* Evaluator() const;
    void Move(cVector& pos, float t, const cParticleBehaviour& beh, const cVector& vel, const cVector& acc,
              iBrisaPosEvaluator* evaluator) const;
    u32 GetParticleCount() const;
    void SpawnSubEmitter(cParticleBucket* bucket, u32 particleNumber);
    // Sets mForce from the effect forces and the behaviour's mass.
    void ForceRefresh(const cParticleBehaviour* behaviour);
    // Releases the last point of a ribbon chain at `time`.
    void RibbonReleaseLast(const cTime& time);

    cMatrix mParentBaseMatrix;
    cVector mParentVel;
    cVector mForce;
    sParticleNucleus mParentEmitterNucleus;
    cParticleRandomSeed mParentRandomSeed;
    cTime mParentTime;
    cTime mLastTime;
    cTime mUpdateLastTime;
    s32 mNextEmissionTime;  // milliseconds
    cParticleRandomSeed mEmitterSeed;
    u32 mFlags;
    u32 mEmissionCount;
    cParticleDescriptor* mpDescriptor;
    cBrisaBindings* mpBindings;
    cParticleBucket* mpBucket;
    cParticleEmitter* mpNext;
    cParticleBucket* mpPrevRemovedBucket;  // the renderer's
    u32 mBucketsUsed;                      // the renderer's

    // The time ParticleBuild evaluates at; every caller sets it first.
    static cTime msNow;
};

class cParticleBucketManager {
public:
    enum : u32 { kKindPlain = 0, kKindVector = 1, kKindMatrix = 2 };

    bool AppInit(Zeph::Allocator::ITaggedAllocator* allocator, u32 bucketCount, u32 matrixBucketCount);
    void AppDeInit();
    cParticleBucket* Alloc(u32 lodGroup, const cTime& now, u32 kind);
    cParticleBucket* BucketAlloc(u32 lodGroup, const cTime& now);
    void Free(cParticleBucket* bucket);
    cMatrix* MatrixBucketAlloc();
    void MatrixBucketFree(cMatrix* matrices);
    cVector* VectorBucketAlloc();
    void VectorBucketFree(cVector* vectors);
    u32 GetMatrixBucketActiveBit(u32 index) const;
    void SetMatrixBucketActiveBit(u32 index, u32 on);
    u32 GetVectorBucketActiveBit(u32 index) const;
    void SetVectorBucketActiveBit(u32 index, u32 on);

    u32 mBucketCount = 0;
    u32 mMatrixBucketCount = 0;
    u32 mVectorBucketCount = 0;
    u32 mVectorChunkCount = 0;
    u32* mpVectorBucketActiveBits = nullptr;  // per vector bucket, most significant bit first
    cParticleBucket* mpBuckets = nullptr;
    cParticleBucket* mpFree = nullptr;
    cParticleBucket* mpUsed = nullptr;
    sParticleNucleus* mpParticles = nullptr;
    cMatrix* mpMatrices = nullptr;
    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;

    static cParticleBucketManager Singleton;
};

class cParticleEmitterManager {
public:
    bool AppInit(Zeph::Allocator::ITaggedAllocator* allocator, u32 emitterCount);
    void AppDeInit();
    cParticleEmitter* Register(cParticleDescriptor* descriptor);
    cParticleEmitter* Register(cParticleDescriptor* descriptor, cBrisaBindings* bindings);
    cParticleEmitter* RegisterSubEmitter(cParticleDescriptor* descriptor);
    void SubEmitterCreate(cParticleDescriptor* child, cParticleBucket* bucket, u32 particleIndex,
                          cBrisaBindings* bindings, s32 nextEmissionTime);
    void UnRegister(cParticleDescriptor* descriptor, cBrisaBindings* bindings, cBrisaBindings* replacement);
    void UnRegister(cParticleEmitter* emitter);
    void Reset(cParticleEmitter* emitter);

    u32 mEmitterCount = 0;
    u32 mUsedCount = 0;
    cParticleEmitter* mpEmitters = nullptr;
    cParticleEmitter* mpFree = nullptr;
    cParticleEmitter* mpUsed = nullptr;
    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;

    static cParticleEmitterManager mSingleton;
};

class cParticleLocatorManager {
public:
    cParticleLocator* RegisterLocator(const char* name);
    void UnRegisterLocator(cParticleLocator* locator);

    cBrisaBlockAlloc mAllocator;
    cTime mTime{0};  // the render time GetMat and GetTime bridge to

    static cParticleLocatorManager mSingleton;
};

class cParticleScalerManager {
public:
    cParticleScaler* RegisterScaler(const char* name);
    void UnRegisterScaler(cParticleScaler* scaler);

    cBrisaBlockAlloc mAllocator;

    static cParticleScalerManager mSingleton;
};

class cParticleTriggerManager {
public:
    bool AppInit(Zeph::Allocator::ITaggedAllocator* allocator, u32 count);
    void AppDeInit();
    void GameInit() {}
    void GameDeInit() {}
    cParticleTrigger* RegisterTrigger(const char* name);
    void UnRegisterTrigger(cParticleTrigger* trigger);
    u32 GetTriggerLimit() const { return static_cast<u32>(mAllocator.GetItemCount()); }
    u32 GetTriggerCount() const { return static_cast<u32>(mAllocator.GetAllocCount()); }

    cBrisaBlockAlloc mAllocator;

    static cParticleTriggerManager mSingleton;
};

class cParticleStatsManager {
public:
    static constexpr u32 kCounters = 17;

    void GameInit();
    void Update();
    void StatUpdate(u32 index, u32 value);
    void StatSetBudget(u32 index, u32 budget);
    // Counters 0 and 1 time the renderer's passes with the time base x 12, only while statistics are on.
    void StatStart(u32 index);
    void StatStop(u32 index);

    u32 mEnabledFlag = 0;
    sProfilerCounter mStats[kCounters] = {};

    static cParticleStatsManager mSingleton;
};

class cParticleSystem {
public:
    // Sizes and resets every particle singleton; false (with everything given back) when a pool cannot be
    // had.
    static bool AppInit(Zeph::Allocator::ITaggedAllocator* allocator, u32 emitterCount, u32 bucketCount,
                        u32 matrixBucketCount);
    static void AppDeInit();
    static void GameInit();
    static void GameDeInit();
};

class cBrisaParticleEffectManager {
public:
    using CollisionCallBack = bool (*)(void* user, const cVector&, const cVector&, cVector&, cVector&);

    cBrisaParticleEffect* EffectCreate(const char* name);
    void EffectDestroy(cBrisaParticleEffect* effect);
    void DefinitionAttach(cBrisaEffectDefinition* definition);
    void DefinitionRemove(cBrisaEffectDefinition* definition);
    void BindingsAttach(cBrisaParticleEffect* effect, cBrisaBindings* bindings);
    void BindingsRemove(cBrisaParticleEffect* effect, cBrisaBindings* bindings, cBrisaBindings* replacement);
    void RegisterCollisionCallBack(void* user, CollisionCallBack callback) {
        mpCollisionCallBackUserData = user;
        mpCollisionCallBack = callback;
    }

    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    cBrisaBlockAlloc mAllocator;
    void* mpCollisionCallBackUserData = nullptr;
    CollisionCallBack mpCollisionCallBack = nullptr;
    cBrisaParticleEffect* mpEffects = nullptr;

    static cBrisaParticleEffectManager mSingleton;
};

// Descriptors made by cBrisaParticleEffect::DescriptorAdd less those removed (statistics only; also
// counts an add whose allocation failed).
extern s32 gBrisaParticleEffectDesCount;

// The particle part of a definition: durations folded over its top-level descriptors (negative: no end).
namespace BrisaParticleEffect {
float GetDurationMax(const cBrisaParticleEffect* effect);
float GetElementDurationMax(const cBrisaParticleEffect* effect);
void Build(cBrisaParticleEffect* effect);
void UnBuild(cBrisaParticleEffect* effect);
}  // namespace BrisaParticleEffect

// The force effects of every loaded definition, most recently loaded first.
class cBrisaForceManager {
public:
    // Links the definition's force effect at the front, once however often it is attached.
    void DefinitionAttach(cBrisaEffectDefinition* definition);
    // Unlinks it (found by address); nothing when it is not listed.
    void DefinitionRemove(cBrisaEffectDefinition* definition);

    u32 mForceCount = 0;
    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    cBrisaForceEffect* mpForces = nullptr;

    static cBrisaForceManager mSingleton;
};

// What one live instance binds its definition to.
class cBrisaBindings {
public:
    u32 mLocatorCount;
    cParticleLocator** mppLocators;
    u32 mFilterTag;
    cParticleLocator* mpLocator;
    cParticleScaler* mpScaler;
    cParticleTrigger* mpTrigger;
    cParticleRandomSeed mSeed;
    cColour8 mParticleTint;
    cColour8 mPostProTint;
    cBrisaBindings* mpNext;
};
