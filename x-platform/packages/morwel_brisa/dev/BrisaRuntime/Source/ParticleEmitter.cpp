/*
 * Emits particles and works out how each one looks at a given moment. Update checks a
 * sub-emitter's parent and calls Generate, which turns trigger, rate and limits into birth times;
 * Emit then stores little more than a birth time and a placement in one of a bucket's 32 slots.
 * Nothing is stepped from frame to frame: GetFirst and GetNext walk a bucket and have
 * ParticleBuild recompute each particle from its seed and age, clearing the slots of those that
 * have ended. The walk's cursors and msNow are static, so only one bucket can be walked at a time.
 */
#include <bit>
#include <cmath>

#include "Maths/cColour8.h"
#include "ParticleSystem.h"

// The moment against which ParticleBuild measures every age. It is shared by all emitters, so it
// has to be set before each build.
cTime cParticleEmitter::msNow{0};

// Seeds and slot numbers of the live particles lie side by side in these two arrays. The end
// pointers mark how far GetFirst filled them and the current pointers what GetNext reads next, so
// a GetFirst on another bucket ends the walk in progress.
cParticleRandomSeed cParticleBucket::masSeeds[kSlots];
u8 cParticleBucket::masIterators[kSlots];
cParticleRandomSeed* cParticleBucket::mpsSeedEnd = cParticleBucket::masSeeds;
u8* cParticleBucket::mpsIteratorEnd = cParticleBucket::masIterators;
cParticleRandomSeed* cParticleBucket::mpsCurrSeed = cParticleBucket::masSeeds;
u8* cParticleBucket::mpsCurrIterator = cParticleBucket::masIterators;
// The frame shared by the particles of a walk that have no placement of their own. It may point
// into mBatchMats, at mParentMat or straight at the locator's matrix.
cMatrix* cParticleBucket::mpsMat = nullptr;
cMatrix cParticleBucket::mParentMat;
cMatrix cParticleBucket::mBatchMats[kSlots];
// One pointer for each particle handed out, in the order in which GetNext returned them.
cMatrix* cParticleBucket::mapsMatrices[kSlots];
cMatrix** cParticleBucket::mppsCurrMtx = cParticleBucket::mapsMatrices;

namespace {

// Float to integer through 64 bits and wrapped to 32: negative and far values stay defined.
s32 TruncS32(float f) {
    // Written as a negated range test so that NaN also ends up as 0. Inside the range the value
    // wraps: 5e9 becomes 705032704.
    if (!(f > -9.2e18f && f < 9.2e18f)) {
        return 0;
    }
    return static_cast<s32>(static_cast<u32>(static_cast<s64>(f)));
}

u32 TruncU32(float f) { return static_cast<u32>(TruncS32(f)); }

// The draw is spent even when the variance is zero, so setting a variance to zero does not shift
// the values drawn after it.
float DrawPair(cParticleRandomSeed& seed, float base, float variance) { return base + seed.Draw() * variance; }

bool IsRibbon(const cParticleDescriptor* d) { return (d->mFlags & PARTICLE_DES_RIBBON) != 0; }

// Keeps the position of a placement and drops its rotation and scale.
cMatrix IdentityAt(const cVector& t) {
    cMatrix m;
    m.BuildIdentity();
    m.wa = cVector(t.x, t.y, t.z, 1.0f);
    return m;
}

u32 ByteOf(u32 word, u32 k) { return (word >> (8 * k)) & 0xFFu; }

// Per byte (a x b) >> 8, capped at 255.
u32 Modulate(u32 a, u32 b) {
    u32 out = 0;
    for (u32 k = 0; k < 4; ++k) {
        // The shift divides by 256 and not by 255, so full times full gives 254: each modulation
        // by white darkens a full channel by one step.
        const u32 v = (ByteOf(a, k) * ByteOf(b, k)) >> 8;
        out |= (v < 255 ? v : 255) << (8 * k);
    }
    return out;
}

cParticleLocator* LocatorOf(const cBrisaBindings* bindings) { return bindings != nullptr ? bindings->mpLocator : nullptr; }

// Initialised at compile time, so it is ready before any constructor runs. GetNext passes it on
// with const cast away, which is legal only as long as ParticleBuild does not write through its
// matrix.
constinit const cMatrix kIdentity(cVector(1.0f, 0.0f, 0.0f, 0.0f), cVector(0.0f, 1.0f, 0.0f, 0.0f), cVector(0.0f, 0.0f, 1.0f, 0.0f),
                                  cVector(0.0f, 0.0f, 0.0f, 1.0f));
const cMatrix& IdentityMatrix() { return kIdentity; }

}  // namespace

// [SECTION] Emitter update

void cParticleEmitter::ForceRefresh(const cParticleBehaviour* behaviour) {
    if (cParticleLocator* locator = LocatorOf(mpBindings)) {
        locator->GetMat();
    }
    // The sum starts from zero on every call and holds the force for one behaviour's mass at a
    // time. Move reads it, so it has to be refreshed whenever the build switches between a
    // parent's behaviour and the emitter's own.
    mForce = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    const float mass = behaviour != nullptr ? behaviour->mMass : 0.0f;
    if (mass == 0.0f) {
        return;
    }
    for (const cBrisaForceEffect* f = cBrisaForceManager::mSingleton.mpForces; f != nullptr; f = f->mpNext) {
        for (u32 i = 0; i < f->mForceCount && f->mpForces != nullptr; ++i) {
            const cVector& v = f->mpForces[i].mVector;
            mForce.x += mass * v.x;
            mForce.y += mass * v.y;
            mForce.z += mass * v.z;
        }
    }
}

// Lets go of the newest ribbon point when emission stops. Emit hangs new ribbon buckets on the end
// of the chain, so the newest point is in the last one.
void cParticleEmitter::RibbonReleaseLast(const cTime& time) {
    cParticleBucket* last = mpBucket;
    while (last != nullptr && last->mpEmitterNext != nullptr) {
        last = last->mpEmitterNext;
    }
    if (last == nullptr) {
        return;
    }
    // Ribbon slots fill from 0 upwards and their ribbon bits outlive the particles, so the number
    // of bits gives the newest slot: three bits mean slot 2. Its time is set anew because a
    // released point starts to age from its release.
    const u32 n = static_cast<u32>(std::popcount(last->mActiveRibbonBits));
    if (n > 0) {
        last->mReleaseBits |= 1u << (n - 1);
        last->mpParticles[n - 1].mTime = time;
    }
}

u32 cParticleEmitter::Update(const cTime& now) {
    if ((mFlags & kFlagSubEmitter) != 0 && mpDescriptor != nullptr && mpDescriptor->mpParent != nullptr) {
        const cParticleDescriptor* parent = mpDescriptor->mpParent;
        // A parent whose particles carry their own placement keeps the base matrix it already has;
        // otherwise the base follows the locator on each update.
        if ((parent->mFlags & PARTICLE_DES_DYNAMIC_PLACEMENT) == 0) {
            cParticleLocator* locator = LocatorOf(mpBindings);
            const cMatrix& at = locator != nullptr ? locator->GetMat() : IdentityMatrix();
            mParentBaseMatrix = (parent->mFlags & PARTICLE_DES_DO_IGNORE_ROT) != 0 ? IdentityAt(at.wa) : at;
        }
        ForceRefresh(parent->mpBehaviour);
        msNow = now;
        sParticle scratch;
        // Building from a copy leaves mParentRandomSeed as it was, so the parent particle comes
        // out with the same random values every time.
        cParticleRandomSeedHW seed = mParentRandomSeed;
        // The build serves here as a test of whether the parent particle still exists. Once it
        // does not, emission stops and the number of remaining particles is returned, so 0 means
        // the sub-emitter has nothing left.
        if (ParticleBuild(&scratch, &mParentBaseMatrix, seed, mParentEmitterNucleus.mTime, parent, 0) != 0) {
            mParentVel = cVector(0.0f, 0.0f, 0.0f, 0.0f);
            mParentTime = now;
        } else {
            if ((mFlags & kFlagGenerating) != 0 && IsRibbon(mpDescriptor)) {
                RibbonReleaseLast(now);
            }
            mFlags &= ~kFlagGenerating;
            mUpdateLastTime = now;
            return GetParticleCount();
        }
    }
    if (mpDescriptor != nullptr) {
        ForceRefresh(mpDescriptor->mpBehaviour);
    }
    if (mpDescriptor != nullptr && (mFlags & kFlagLive) != 0 &&
        ((mFlags & kFlagVisible) != 0 || (mpDescriptor->mFlags & PARTICLE_DES_DO_SIMULATE_ALWAYS) != 0)) {
        Generate(now);
    } else {
        // Clearing the flag makes the next generating pass count as a fresh start, with the
        // catch-up limit that goes with it.
        mFlags &= ~kFlagGenerating;
    }
    // Has to come after Generate, which still needs the time of the previous update.
    mUpdateLastTime = now;
    return 1;
}

// Selects the behaviour for the current scale. The choice is stored in the descriptor and not in
// the emitter, so it applies to whatever reads that descriptor.
void cParticleEmitter::Blend() {
    cParticleDescriptor* d = mpDescriptor;
    if (d == nullptr) {
        return;
    }
    d->mpBehaviour = d->mpBehaviours;
    if (mpBindings == nullptr || mpBindings->mpScaler == nullptr) {
        return;
    }
    const float s = mpBindings->mpScaler->mScale;
    if (d->mpBehaviourTemp != nullptr && s > -1.0f && s < 2147483648.0f) {
        const s32 k = static_cast<s32>(s);
        auto key = [d](s32 index) {
            cParticleBehaviour* b = d->mpBehaviours;
            while (b != nullptr && index-- > 0) {
                b = b->mpNext;
            }
            return b;
        };
        // With three keys, 1.25 blends key 1 a quarter of the way to key 2, and 2 or 2.5 takes the
        // last key as it is. A scale of 3 or more matches neither case and leaves the first key
        // chosen above.
        if (k >= 0 && static_cast<s64>(k) + 1 < d->mBehaviourCount) {
            const float f = s - static_cast<float>(k);
            cParticleBehaviour* a = key(k);
            if (f == 0.0f) {
                d->mpBehaviour = a != nullptr ? a : d->mpBehaviours;
            } else {
                // The blend is kept while the scale does not change, so edits to the keys show
                // only after the scale has moved.
                if (s != d->mBlendLast && a != nullptr && a->mpNext != nullptr) {
                    d->mpBehaviourTemp->Lerp(a, a->mpNext, f);
                }
                d->mpBehaviour = d->mpBehaviourTemp;
            }
        } else if (k >= 0 && k < d->mBehaviourCount) {
            cParticleBehaviour* a = key(k);
            d->mpBehaviour = a != nullptr ? a : d->mpBehaviours;
        }
    }
    d->mBlendLast = s;
}

// Draws from the caller's seed, so the number and order of draws here also decide what Generate
// draws afterwards for the emission count.
bool cParticleEmitter::IsGenerating(cParticleRandomSeed& seed, const cTime& last, const cTime& now) {
    const cParticleDescriptor* d = mpDescriptor;
    const cParticleTrigger* trigger = mpBindings != nullptr ? mpBindings->mpTrigger : nullptr;
    if ((mFlags & kFlagLive) == 0 || d == nullptr || trigger == nullptr || (trigger->mFlag == 0 && trigger->mTime.mTicks == 0)) {
        return false;
    }
    const float pause = DrawPair(seed, d->mPauseTime, d->mPauseTimeVariance);
    const float life = DrawPair(seed, d->mEmitterLifeBase, d->mEmitterLifeVariance);
    // a is the age at the previous update and b the age now, both counted from the end of the
    // pause. The tests below mostly look at a, so emission begins with the first update whose
    // predecessor was already past the pause.
    const float a = (last - trigger->mTimeStart).Seconds() - pause;
    const float b = (now - trigger->mTimeStart).Seconds() - pause;
    if (a < 0.0f) {
        return false;
    }
    if ((d->mFlags & PARTICLE_DES_DO_REPEAT) != 0) {
        if (trigger->mFlag == 0) {
            return false;
        }
        // mLastTime marks the start of the current cycle, and 0 means that there has been none.
        // With repeat 5 and life 2, emission runs for about the first 2 s of each cycle of 5 s.
        const float repeat = DrawPair(seed, d->mRepeatTime, d->mRepeatTimeVariance);
        if (mLastTime.mTicks == 0) {
            // Converts seconds to ticks, of which there are 3 to a millisecond: a pause of 0.5 s
            // gives 1500.
            mLastTime = cTime(TruncS32(3000.0f * pause));
        }
        if ((now - mLastTime).Seconds() > repeat) {
            mLastTime = now;
            return true;
        }
        return (last - mLastTime).Seconds() < life;
    }
    if (d->mEmitterLifeInfiniteFlag != 0) {
        return trigger->mFlag != 0;
    }
    // A finite life is measured from the trigger's start alone, so it runs to its end even if the
    // trigger is released earlier. The second test still lets a pass through when the previous
    // update fell exactly on the end of the pause and the drawn life is negative.
    return a <= life || (a == 0.0f && b >= 0.0f);
}

void cParticleEmitter::Generate(const cTime& now) {
    cParticleDescriptor* d = mpDescriptor;
    if (d == nullptr || d->mpBehaviour == nullptr) {
        return;
    }
    // Rate, pause, life and count limits are drawn from a copy. The emitter's own seed moves on
    // only when a birth is attempted, so these values stay the same between updates without one.
    cParticleRandomSeed copy = mEmitterSeed;
    float rate = DrawPair(copy, d->mpBehaviour->mEmissionRateBase, d->mpBehaviour->mEmissionRateVariance);
    // Keeps the division below from reaching zero: the longest interval is 10000 ms.
    rate = rate < 0.1f ? 0.1f : rate;
    const float interval = 1000.0f / rate;
    const s32 nowMs = now.Milliseconds();
    if (!IsGenerating(copy, mUpdateLastTime, now)) {
        // The flag is still set on the first pass after emission ends, so the ribbon's last point
        // is released just once.
        if ((mFlags & kFlagGenerating) != 0 && IsRibbon(d)) {
            RibbonReleaseLast(now);
        }
        mFlags &= ~kFlagGenerating;
        mNextEmissionTime = nowMs;
        mEmissionCount = 0;
        return;
    }
    Blend();
    const cParticleBehaviour* b = d->mpBehaviour;
    if ((b->mFlags & PARTICLE_BEH_DO_BURST) != 0) {
        // A burst fires only on the first generating pass. mEmissionCount is subtracted because
        // hiding the emitter clears the flag but not the count, so coming back into view does not
        // fire the whole burst again.
        if ((mFlags & kFlagGenerating) == 0) {
            const s64 count = static_cast<s64>(b->mEmissionCountClamp) +
                              copy.DrawFraction(static_cast<s32>(b->mEmissionCountClampVariance)) - static_cast<s64>(mEmissionCount);
            bool placed = true;
            // All births of a burst share one time, so after one refusal the rest are only
            // counted, which saves searching the buckets up to 65536 times.
            for (s64 k = 0; k < count && k < 0x10000; ++k) {
                if (placed) {
                    placed = Emit(mEmitterSeed, now);
                } else {
                    EmitRefused(mEmitterSeed);
                }
            }
            mFlags |= kFlagGenerating;
        }
        mNextEmissionTime = nowMs;
        return;
    }
    if ((mFlags & kFlagGenerating) == 0) {
        // Base plus variance stands for the longest life. With preforming, emission starts that
        // far back, so at 10000 ms with a life of 2000 ms the births begin at 8000 and the effect
        // appears already running. Without it the old schedule is kept, but no older than one
        // life, since earlier particles would already be gone.
        const float lifeMs = 1000.0f * (b->mLifeBase + b->mLifeVariance);
        if ((d->mFlags & PARTICLE_DES_DO_PREFORM) != 0) {
            mNextEmissionTime = static_cast<s32>(static_cast<u32>(nowMs) - TruncU32(lifeMs));
        } else {
            const s32 back = static_cast<s32>(static_cast<u32>(nowMs) - static_cast<u32>(TruncS32(lifeMs)));
            mNextEmissionTime = mNextEmissionTime > back ? mNextEmissionTime : back;
        }
    }
    const s32 start = mNextEmissionTime;
    // The offsets are summed as floats and cut to whole milliseconds only when added to start, so
    // the rounding does not build up. An interval of 2.5 ms gives 2, 5, 7 and 10, where cutting
    // each step would give 2, 4, 6 and 8.
    float accumulated = 0.0f;
    // Without a clamp one pass makes at most 256 births, which bounds the loop after a long gap.
    s64 count = 256;
    if (b->mEmissionCountClamp != 0) {
        count = static_cast<s64>(b->mEmissionCountClamp) + copy.DrawFraction(static_cast<s32>(b->mEmissionCountClampVariance)) -
                static_cast<s64>(mEmissionCount);
        if (count <= 0) {
            return;
        }
        count = count < 0x10000 ? count : 0x10000;
    }
    s32 refusedAt = 0;
    bool refused = false;
    while (nowMs >= mNextEmissionTime && count != 0) {
        const cTime at(static_cast<s32>(static_cast<u32>(mNextEmissionTime) * 3u));
        // At high rates several births fall in the same millisecond. After a refusal the others of
        // that time are only counted, while a later time tries for a bucket again.
        if (refused && at.mTicks == refusedAt) {
            EmitRefused(mEmitterSeed);
        } else {
            refused = !Emit(mEmitterSeed, at);
            refusedAt = at.mTicks;
        }
        accumulated += interval;
        mNextEmissionTime = static_cast<s32>(static_cast<u32>(start) + TruncU32(accumulated));
        --count;
    }
    // Once the limit is used up, the births still due are dropped and not carried over into the
    // next pass.
    if (count == 0) {
        mNextEmissionTime = nowMs;
    }
    mFlags |= kFlagGenerating;
}

// [SECTION] Emission

void cParticleEmitter::EmitRefused(cParticleRandomSeed& seed) {
    ++mEmissionCount;
    const cParticleBehaviour* b = mpDescriptor->mpBehaviour;
    cVector unused;
    seed.Build(unused, b->mPosBase, b->mPosVariance);
}

bool cParticleEmitter::Emit(cParticleRandomSeed& seed, const cTime& time) {
    ++mEmissionCount;
    cParticleDescriptor* d = mpDescriptor;
    const cParticleBehaviour* b = d->mpBehaviour;
    cMatrix m;
    cVector v;
    if ((mFlags & kFlagSubEmitter) != 0 && d->mpParent != nullptr) {
        ParentMatrixCurrentBuild(m, time);
        v = mParentVel;
        const float dt = (time - mParentTime).Seconds();
        m.wa.x += mParentVel.x * dt;
        m.wa.y += mParentVel.y * dt;
        m.wa.z += mParentVel.z * dt;
    } else if (cParticleLocator* locator = LocatorOf(mpBindings)) {
        m = locator->GetMat();
        v = locator->mVel;
        // The placement is carried along the velocity from the locator's time to the birth time,
        // which spreads the births of one pass along the path. At speed 6, a birth 0.5 s before
        // the locator's time is placed 3 units back.
        const float dt = (time - locator->GetTime()).Seconds();
        m.wa.x += v.x * dt;
        m.wa.y += v.y * dt;
        m.wa.z += v.z * dt;
    } else {
        m = IdentityMatrix();
        v = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    }
    m.wa.w = 1.0f;
    cVector unused;
    // Only the seed's progress matters here; the position itself is drawn later from the bucket's
    // seed in ParticleBuild.
    seed.Build(unused, b->mPosBase, b->mPosVariance);

    const bool ribbon = IsRibbon(d);
    // The oldest ribbon bucket goes back to the manager once it is empty. The loop below starts
    // from mpBucket again, so Free has to have taken the bucket out of the chain by then.
    if (ribbon && mpBucket != nullptr && mpBucket->mActiveBits == 0) {
        cParticleBucketManager::Singleton.Free(mpBucket);
    }
    for (cParticleBucket* bucket = mpBucket; bucket != nullptr; bucket = bucket->mpEmitterNext) {
        // A full ribbon bucket still gets the call, because ParticleInsert then marks it as
        // blocked.
        if (!ribbon && bucket->mActiveBits == 0xFFFFFFFFu) {
            continue;  // full: it would take nothing and change nothing
        }
        const u32 idx = bucket->ParticleInsert(&m, time, v);
        if (idx != 0) {
            // idx is the slot plus one. A new ribbon point in slot 2 gives idx 3 and releases slot
            // 1, which stays put until then and starts to age now.
            if (ribbon && idx > 1) {
                bucket->mReleaseBits |= 1u << (idx - 2);
                bucket->mpParticles[idx - 2].mTime = time;
            }
            SpawnSubEmitter(bucket, idx);
            return true;
        }
    }
    // A plain bucket stores no placement and its particles follow the shared frame. A vector
    // bucket keeps a position for each particle, enough for the three shapes tested here, and a
    // matrix bucket keeps a full matrix; the matrix flag overrides the other choices.
    u32 kind = cParticleBucketManager::kKindPlain;
    if ((d->mFlags & PARTICLE_DES_DYNAMIC_PLACEMENT) != 0) {
        const bool vectorShape = d->mShape == PARTICLE_SHAPE_SPRITE || d->mShape == PARTICLE_SHAPE_TILT || d->mShape == PARTICLE_SHAPE_AXIS;
        kind = vectorShape ? cParticleBucketManager::kKindVector : cParticleBucketManager::kKindMatrix;
    }
    if ((d->mFlags & PARTICLE_DES_DO_USE_MATRICES) != 0) {
        kind = cParticleBucketManager::kKindMatrix;
    }
    cParticleBucket* bucket = cParticleBucketManager::Singleton.Alloc(d->mLodGroup, time, kind);
    if (bucket == nullptr) {
        return false;
    }
    cParticleBucket* previousLast = nullptr;
    // Ribbon buckets go on the end so that the chain runs from old to new, as RibbonReleaseLast
    // expects. Others go to the front, where the search for a free slot meets the newest one
    // first.
    if (ribbon) {
        cParticleBucket** link = &mpBucket;
        while (*link != nullptr) {
            previousLast = *link;
            link = &(*link)->mpEmitterNext;
        }
        *link = bucket;
        bucket->mpEmitterNext = nullptr;
    } else {
        bucket->mpEmitterNext = mpBucket;
        mpBucket = bucket;
    }
    // ParticleInsert reads the descriptor through mpEmitter, and picks its slot by the bits, so
    // all three have to be set before the call.
    bucket->mpEmitter = this;
    bucket->mActiveBits = 0;
    bucket->mActiveRibbonBits = 0;
    const u32 idx = bucket->ParticleInsert(&m, time, v);
    // When a ribbon moves on to a new bucket, the point before the new one is the last slot of the
    // previous bucket, whose bit is the topmost.
    if (ribbon && previousLast != nullptr) {
        previousLast->mReleaseBits |= 0x80000000u;
        previousLast->mpParticles[31].mTime = time;
    }
    SpawnSubEmitter(bucket, idx);
    return true;
}

void cParticleEmitter::SpawnSubEmitter(cParticleBucket* bucket, u32 particleNumber) {
    if (particleNumber == 0 || mpDescriptor == nullptr) {
        return;
    }
    // Each child descriptor gets its own sub-emitter for this particle. In the rate loop
    // mNextEmissionTime is still this particle's birth time, because it is moved on only after
    // Emit returns.
    for (cParticleDescriptor* child = mpDescriptor->mpChild; child != nullptr; child = child->mpNext) {
        cParticleEmitterManager::mSingleton.SubEmitterCreate(child, bucket, particleNumber - 1, mpBindings, mNextEmissionTime);
    }
}

// A particle past its life still counts until a walk with GetNext finds it and clears its bit.
u32 cParticleEmitter::GetParticleCount() const {
    u32 count = 0;
    for (const cParticleBucket* b = mpBucket; b != nullptr; b = b->mpEmitterNext) {
        count += static_cast<u32>(std::popcount(b->mActiveBits));
    }
    return count;
}

// Gives the parent particle's full placement at the given time: its own rotation and position
// first, then the base matrix. It changes mForce and msNow on the way, so a caller that needs
// other values has to set them again afterwards.
void cParticleEmitter::ParentMatrixCurrentBuild(cMatrix& out, const cTime& time) {
    const cParticleDescriptor* parent = mpDescriptor != nullptr ? mpDescriptor->mpParent : nullptr;
    if (parent == nullptr) {
        out = mParentBaseMatrix;
        return;
    }
    ForceRefresh(parent->mpBehaviour);
    msNow = time;
    // Zeroed because the build of a parent past its life returns before it writes anything; the
    // result is then the base matrix unchanged.
    sParticle scratch{};
    cParticleRandomSeedHW seed = mParentRandomSeed;
    ParticleBuild(&scratch, &mParentBaseMatrix, seed, mParentEmitterNucleus.mTime, parent, 0);
    out.BuildRotate(cVector(scratch.mRotX, scratch.mRotY, scratch.mRotZ));
    out.wa = cVector(scratch.mPos.x, scratch.mPos.y, scratch.mPos.z, 1.0f);
    out.Mul(out, mParentBaseMatrix);
}

// [SECTION] Buckets

u32 cParticleBucket::ParticleInsert(cMatrix* mat, const cTime& time, const cVector& vel) {
    const cParticleDescriptor* d = mpEmitter != nullptr ? mpEmitter->mpDescriptor : nullptr;
    const bool ribbon = d != nullptr && IsRibbon(d);
    if (mActiveBits == 0) {
        mBlocked = 0;
    }
    // GetNext clears a slot's active bit but not its ribbon bit, and mBlocked stays set until the
    // bucket is empty. A ribbon therefore does not refill a slot in the middle, which would break
    // the order of its points.
    if (mActiveBits == 0xFFFFFFFFu || mActiveRibbonBits == 0xFFFFFFFFu || (ribbon && mBlocked != 0)) {
        if (ribbon) {
            mBlocked = 1;
        }
        return 0;
    }
    const u32 used = mActiveBits | (ribbon ? mActiveRibbonBits : 0u);
    if (used == 0xFFFFFFFFu) {
        if (ribbon) {
            mBlocked = 1;
        }
        return 0;
    }
    // Takes the lowest free slot: 1011 in binary gives slot 2. The tests above guarantee a zero
    // bit; without one the result would be 32 and lie outside the bucket.
    const u32 i = static_cast<u32>(std::countr_zero(~used));
    mpParticles[i].mTime = time;
    if (mpMatrices != nullptr) {
        cMatrix& out = mpMatrices[i];
        out = d != nullptr && (d->mFlags & PARTICLE_DES_DO_IGNORE_ROT) != 0 ? IdentityAt(mat->wa) : *mat;
        cVector* rows[] = {&out.xa, &out.ya, &out.za};
        for (cVector* row : rows) {
            // The unused w lanes carry the emitter's velocity along each axis of the placement,
            // where ParticleBuild finds it for particles that inherit velocity.
            row->w = row->x * vel.x + row->y * vel.y + row->z * vel.z;
        }
    } else if (mpVectors != nullptr) {
        mpVectors[i] = mat->wa;
    }
    mLatestBirthTime = time;
    mActiveBits |= 1u << i;
    if (ribbon) {
        mActiveRibbonBits |= 1u << i;
    }
    return i + 1;
}

u32 cParticleBucket::GetFirst(sParticle* out, const cTime& now) {
    // The cursors are reset before the early return, so that a GetNext after a failed GetFirst
    // does not go on with the previous bucket.
    mpsSeedEnd = masSeeds;
    mpsIteratorEnd = masIterators;
    mpsCurrSeed = masSeeds;
    mpsCurrIterator = masIterators;
    mppsCurrMtx = mapsMatrices;
    cParticleEmitter* emitter = mpEmitter;
    const cParticleDescriptor* d = emitter != nullptr ? emitter->mpDescriptor : nullptr;
    if (mActiveBits == 0 || d == nullptr || (IsRibbon(d) && mpMatrices == nullptr)) {
        return 0;
    }
    cParticleLocator* locator = LocatorOf(emitter->mpBindings);
    bool withVelocity = false;
    // Picks the shared frame. With dynamic placement each particle brings its own and the pointer
    // is only a placeholder; a sub-emitter follows its parent particle; the rest follow the
    // locator, with or without its rotation.
    if ((d->mFlags & PARTICLE_DES_DYNAMIC_PLACEMENT) != 0) {
        mpsMat = &mBatchMats[0];
    } else if ((emitter->mFlags & cParticleEmitter::kFlagSubEmitter) != 0) {
        emitter->ParentMatrixCurrentBuild(mParentMat, now);
        mpsMat = &mParentMat;
    } else if ((d->mFlags & PARTICLE_DES_DO_IGNORE_ROT) != 0 || locator == nullptr) {
        mBatchMats[0] = IdentityAt(locator != nullptr ? locator->GetMat().wa : cVector(0.0f, 0.0f, 0.0f));
        mpsMat = &mBatchMats[0];
        withVelocity = true;
    } else {
        // This is the locator's own matrix and not a copy, so the velocity below is written into
        // the locator.
        mpsMat = &locator->GetMat();
        withVelocity = true;
    }
    if (withVelocity) {
        const cVector vel = locator != nullptr ? locator->mVel : cVector(0.0f, 0.0f, 0.0f);
        mpsMat->xa.w = vel.x;
        mpsMat->ya.w = vel.y;
        mpsMat->za.w = vel.z;
    }
    mIteratorSeed = mRandomSeed;
    // Relies on the test for an empty bucket above: with no bit set the subtraction would wrap.
    const u32 highest = 31u - static_cast<u32>(std::countl_zero(mActiveBits));
    for (u32 i = 0; i <= highest; ++i) {
        // The seed advances for empty slots too, so a slot's seed depends only on the bucket's
        // seed and the slot number. Skipping them would make the living particles change their
        // look whenever a lower slot ended.
        mIteratorSeed.mSeed = mIteratorSeed.mSeed * 69069u + 41u;
        if ((mActiveBits & (1u << i)) != 0) {
            *mpsSeedEnd++ = mIteratorSeed;
            *mpsIteratorEnd++ = static_cast<u8>(i);
        }
    }
    cParticleEmitter::msNow = now;
    return GetNext(out);
}

u32 cParticleBucket::GetNext(sParticle* out) {
    const cParticleDescriptor* d = mpEmitter != nullptr ? mpEmitter->mpDescriptor : nullptr;
    while (d != nullptr && mpsCurrIterator < mpsIteratorEnd) {
        const u32 i = *mpsCurrIterator++;
        cParticleRandomSeedHW seed = *mpsCurrSeed++;
        const cTime birth = mpParticles[i].mTime;
        // Adding the birth time gives a later particle in the same slot a different sequence,
        // while the same particle gets the same one on each walk.
        seed.mSeed += static_cast<u32>(birth.mTicks);
        // Positions of a vector bucket are kept apart from the frame they are built in: a fixed one.
        cMatrix* mat = mpMatrices != nullptr ? &mpMatrices[i] : mpVectors != nullptr ? const_cast<cMatrix*>(&IdentityMatrix()) : mpsMat;
        if (mpEmitter->ParticleBuild(out, mat, seed, birth, d, mReleaseBits & (1u << i)) != 0) {
            // The matrix handed out can differ from the one used for the build: a vector bucket
            // builds around the origin, and its stored position becomes a translation in
            // mBatchMats.
            cMatrix* handed = mpsMat;
            if (mpMatrices != nullptr) {
                handed = &mpMatrices[i];
            } else if (mpVectors != nullptr) {
                mBatchMats[i] = IdentityAt(mpVectors[i]);
                handed = &mBatchMats[i];
            }
            *mppsCurrMtx++ = handed;
            return 1;
        }
        // The slot becomes free here and the walk goes on with the next live one, so 0 is returned
        // only when none is left.
        mActiveBits &= ~(1u << i);
        mReleaseBits &= ~(1u << i);
    }
    return 0;
}

// [SECTION] Particle build

void cParticleEmitter::CalculatePosition(cVector& pos, float t, float, const cParticleBehaviour& beh, const cVector& vel,
                                         const cVector& acc) {
    Move(pos, t, beh, vel, acc, Evaluator());
}

iBrisaPosEvaluator* cParticleEmitter::Evaluator() const {
    const cParticleLocator* locator = LocatorOf(mpBindings);
    return locator != nullptr ? locator->mpPosEvaluator : nullptr;
}

// Turns the start position in pos into the position at time t in closed form, so any moment can be
// computed without the ones before it.
inline void cParticleEmitter::Move(cVector& pos, float t, const cParticleBehaviour& beh, const cVector& vel, const cVector& acc,
                                   iBrisaPosEvaluator* evaluator) const {
    if (evaluator != nullptr) {
        const float t2 = t * t;
        evaluator->Evaluate(pos, cVector(vel.x * t, vel.y * t, vel.z * t), cVector(acc.x * t2, acc.y * t2, acc.z * t2));
    } else if ((beh.mFlags & PARTICLE_BEH_DO_DRAG) != 0 && beh.mDragFactor > 0.005f) {
        // Solves motion with a drag proportional to speed under the acceleration 2a, which matches
        // the branch below, where a t² makes a half an acceleration. With v = 10, d = 2 and no
        // acceleration, the path approaches 5 units. The reciprocals have to belong to the same
        // drag factor, and tiny factors are left to the plain branch.
        const float d = beh.mDragFactor;
        const float e = 1.0f - std::exp(-d * t);
        const float* v = &vel.x;
        const float* a = &acc.x;
        float* p = &pos.x;
        for (int k = 0; k < 3; ++k) {
            p[k] += e * (d * v[k] - 2.0f * a[k]) * beh.mOneOverDragFactor2 + 2.0f * a[k] * t * beh.mOneOverDragFactor;
        }
    } else {
        const float t2 = t * t;
        pos.x += vel.x * t + acc.x * t2;
        pos.y += vel.y * t + acc.y * t2;
        pos.z += vel.z * t + acc.z * t2;
    }
    // Scale applies to the start position and the path, but not to the outside force: position 4,
    // scale 0.5, force 1 and t = 2 give 2 + 4 = 6.
    const float t2 = t * t;
    pos.x = pos.x * beh.mScale + mForce.x * t2;
    pos.y = pos.y * beh.mScale + mForce.y * t2;
    pos.z = pos.z * beh.mScale + mForce.z * t2;
    pos.w = 1.0f;
}

// Returns 0 for a particle that has ended. The random values come from one sequence, so adding,
// dropping or moving a draw changes everything drawn after it for existing effects.
u32 cParticleEmitter::ParticleBuild(sParticle* out, cMatrix* mat, cParticleRandomSeedHW& seed, const cTime& birth,
                                    const cParticleDescriptor* desc, u32 release) {
    const cParticleBehaviour* bp = desc != nullptr ? desc->mpBehaviour : nullptr;
    if (bp == nullptr) {
        return 0;
    }
    const cParticleBehaviour& b = *bp;
    // 120 ticks are 40 ms; the collision test runs from the particle's position at that time to
    // the present one.
    const cTime prev = msNow - cTime(120);
    const bool collide = (desc->mFlags & PARTICLE_DES_COLLIDE_WITH_WORLD) != 0;
    const u32 shape = desc->mShape;
    const bool tilt = shape == PARTICLE_SHAPE_TILT || shape == PARTICLE_SHAPE_RIBBON_TILT || shape == PARTICLE_SHAPE_TILT2;
    float age = (msNow - birth).Seconds();
    float agePrev = (prev - birth).Seconds();
    float w = 1.0f;
    const float life = DrawPair(seed, b.mLifeBase, b.mLifeVariance);
    const bool ribbon = IsRibbon(desc);
    if (ribbon) {
        // A ribbon point lives one emission interval beyond its life. Until it is released it is
        // held at age 0 while w grows from 0 towards 1: at 20 per second the interval is 0.05 s,
        // and after 0.02 s w is 0.4.
        const float interval = 1.0f / (b.mEmissionRateBase + b.mEmissionRateVariance);
        if (age > life + interval || age < 0.0f) {
            return 0;
        }
        if (release == 0) {
            w = age / interval;
            age = 0.0f;
            agePrev = 0.0f;
        }
    } else if (age > life || age < 0.0f) {
        return 0;
    }
    // Applied after the life test, so the time scale changes how fast a particle moves and
    // changes, but not how long it exists.
    const float timeScale = DrawPair(seed, b.mTimeScale, b.mTimeScaleVariance);
    age *= timeScale;
    agePrev *= timeScale;
    if ((b.mFlags & PARTICLE_BEH_DO_REVERSE) != 0) {
        // Runs the particle's course backwards: with life 2, age 0.5 becomes 1.5.
        age = life - age;
    }
    const float age2 = age * age;
    float ageNorm = age / life;
    const s32 u0 = seed.DrawFraction(1);
    const s32 u1 = seed.DrawFraction(1);
    // Packs two draws and the release state into one small number, which leaves in mPos1.w: draws
    // of 1 and 1 on a released point give 7.
    const u32 uvBits = static_cast<u32>(u0 + 2 * u1) + (release != 0 ? 4u : 0u);

    cVector p, v, a;
    seed.Build(p, b.mPosBase, b.mPosVariance);
    seed.Build(v, b.mVelBase, b.mVelVariance);
    seed.Build(a, b.mAccBase, b.mAccVariance);
    if ((desc->mFlags & PARTICLE_DES_DO_WORLD_ACC) != 0) {
        const cVector& r0 = mat->xa;
        const cVector& r1 = mat->ya;
        const cVector& r2 = mat->za;
        // Dot products with the rows bring a world direction into the particle's frame, since the
        // matrix will turn the result back later.
        a = cVector(a.x * r0.x + a.y * r0.y + a.z * r0.z, a.x * r1.x + a.y * r1.y + a.z * r1.z, a.x * r2.x + a.y * r2.y + a.z * r2.z);
    }
    if ((b.mFlags & PARTICLE_BEH_DO_INHERITVEL) != 0) {
        v.x += b.mEmitterVelWeight * mat->xa.w;
        v.y += b.mEmitterVelWeight * mat->ya.w;
        v.z += b.mEmitterVelWeight * mat->za.w;
    }
    if ((b.mFlags & PARTICLE_BEH_DO_RADIAL) != 0) {
        cVector dir;
        seed.Build(dir, cVector(-1.0f, -1.0f, -1.0f), cVector(2.0f, 2.0f, 2.0f));
        // The random direction is weighted by the velocity before it is normalised, so an axis
        // without speed gets no spread. If all of it is zero, n is zero too, and the particle
        // stays at p without velocity or acceleration.
        dir = cVector(dir.x * v.x, dir.y * v.y, dir.z * v.z);
        const float len2 = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
        const float inv = len2 > 0.0f ? 1.0f / std::sqrt(len2) : 0.0f;
        const cVector n(dir.x * inv, dir.y * inv, dir.z * inv);
        p = cVector(p.x + n.x * b.mRingRadius.x, p.y + n.y * b.mRingRadius.y, p.z + n.z * b.mRingRadius.z);
        v = cVector(v.x * n.x, v.y * n.y, v.z * n.z);
        a = cVector(a.x * n.x, a.y * n.y, a.z * n.z);
    }
    out->mPos1 = cVector(p.x, p.y, p.z, 0.0f);
    const cVector start = p;
    iBrisaPosEvaluator* const evaluator = Evaluator();
    cVector pos = p;
    Move(pos, age, b, v, a, evaluator);
    cVector prevPos(0.0f, 0.0f, 0.0f, 0.0f);
    if (collide) {
        prevPos = start;
        Move(prevPos, agePrev, b, v, a, evaluator);
    }
    // Shapes that tilt get a second point 0.05 s further along the path, from which their
    // direction can be taken.
    if (tilt) {
        out->mPos1 = start;
        Move(out->mPos1, age + 0.05f, b, v, a, evaluator);
    }
    if ((b.mFlags & PARTICLE_BEH_DO_OFFSETROT) != 0) {
        cVector o0, ov, oa;
        seed.Build(o0, b.mOffsetRotXYZBase, b.mOffsetRotXYZVariance);
        seed.Build(ov, b.mOffsetRotXYZVelBase, b.mOffsetRotXYZVelVariance);
        seed.Build(oa, b.mOffsetRotXYZAccBase, b.mOffsetRotXYZAccVariance);
        cMatrix r;
        r.BuildRotate(cVector(o0.x + ov.x * age + oa.x * age2, o0.y + ov.y * age + oa.y * age2, o0.z + ov.z * age + oa.z * age2));
        // Turns the finished position about the origin of the frame. The earlier and the second
        // point take the same rotation, so that the three keep their relation.
        pos = r.ApplyAxes(pos);
        if (collide) {
            prevPos = r.ApplyAxes(prevPos);
        }
        if (tilt) {
            out->mPos1 = r.ApplyAxes(out->mPos1);
        }
    }
    const struct {
        u32 flag;
        cParticleWaveForm* wave;
        int axis;
    } waves[] = {{PARTICLE_BEH_DO_WAVEX, b.mpWaveFormX, 0}, {PARTICLE_BEH_DO_WAVEY, b.mpWaveFormY, 1}, {PARTICLE_BEH_DO_WAVEZ, b.mpWaveFormZ, 2}};
    // Each wave scales one axis of all three points, again so that direction and collision segment
    // agree with the position.
    for (const auto& wave : waves) {
        if ((b.mFlags & wave.flag) != 0 && wave.wave != nullptr) {
            const float k = wave.wave->Evaluate(age);
            (&pos.x)[wave.axis] *= k;
            (&out->mPos1.x)[wave.axis] *= k;
            (&prevPos.x)[wave.axis] *= k;
        }
    }
    const cBrisaParticleEffectManager& effects = cBrisaParticleEffectManager::mSingleton;
    if (collide && effects.mpCollisionCallBack != nullptr) {
        cVector hit, normal;
        // The segment is tested in the frame of the matrix's target space, and a hit ends the
        // particle.
        if (effects.mpCollisionCallBack(effects.mpCollisionCallBackUserData, mat->Apply(prevPos), mat->Apply(pos), hit, normal)) {
            return 0;
        }
    }
    if (shape == PARTICLE_SHAPE_AXIS || shape == PARTICLE_SHAPE_RIBBON_AXIS) {
        // Axis shapes replace whatever second point was set before with one at a fixed offset from
        // the position.
        out->mPos1 = cVector(pos.x + b.mAxisBase.x, pos.y + b.mAxisBase.y, pos.z + b.mAxisBase.z, 0.0f);
    }
    out->mPos = pos;

    // This flag wins over the rotation about three axes, and it spends three scalar draws where
    // the other builds three vectors.
    if ((b.mFlags & PARTICLE_BEH_DO_ROTATE) != 0) {
        const float r0 = DrawPair(seed, b.mRotXYZBase.z, b.mRotXYZVariance.z);
        const float rv = DrawPair(seed, b.mRotXYZVelBase.z, b.mRotXYZVelVariance.z);
        const float ra = DrawPair(seed, b.mRotXYZAccBase.z, b.mRotXYZAccVariance.z);
        out->mRotX = 0.0f;
        out->mRotY = 0.0f;
        out->mRotZ = r0 + rv * age + ra * age2;
    } else if ((b.mFlags & PARTICLE_BEH_DO_ROTXYZ) != 0) {
        cVector r0, rv, ra;
        seed.Build(r0, b.mRotXYZBase, b.mRotXYZVariance);
        seed.Build(rv, b.mRotXYZVelBase, b.mRotXYZVelVariance);
        seed.Build(ra, b.mRotXYZAccBase, b.mRotXYZAccVariance);
        out->mRotX = r0.x + rv.x * age + ra.x * age2;
        out->mRotY = r0.y + rv.y * age + ra.y * age2;
        out->mRotZ = r0.z + rv.z * age + ra.z * age2;
    } else {
        out->mRotX = out->mRotY = out->mRotZ = 0.0f;
    }

    if ((b.mFlags & PARTICLE_BEH_DO_SIZEXYZ) != 0) {
        cVector s0, sv, sa;
        seed.Build(s0, b.mSizeXYZBase, b.mSizeXYZVariance);
        seed.Build(sv, b.mSizeXYZVelBase, b.mSizeXYZVelVariance);
        seed.Build(sa, b.mSizeXYZAccBase, b.mSizeXYZAccVariance);
        out->mSizeX = (s0.x + sv.x * age + sa.x * age2) * b.mScale;
        out->mSizeY = (s0.y + sv.y * age + sa.y * age2) * b.mScale;
        out->mSizeZ = (s0.z + sv.z * age + sa.z * age2) * b.mScale;
    } else {
        const float s0 = DrawPair(seed, b.mSizeXYZBase.x, b.mSizeXYZVariance.x);
        const float sv = DrawPair(seed, b.mSizeXYZVelBase.x, b.mSizeXYZVelVariance.x);
        const float sa = DrawPair(seed, b.mSizeXYZAccBase.x, b.mSizeXYZAccVariance.x);
        const float x = (s0 + sv * age + sa * age2) * b.mScale;
        out->mSizeX = x;
        if ((b.mFlags & PARTICLE_BEH_DO_PROPORTIONAL) != 0) {
            // Keeps the proportions of the base size: with a base of 2, 1, 4 and x = 6, y becomes
            // 3 and z becomes 12.
            out->mSizeY = x * (b.mSizeXYZBase.y / b.mSizeXYZBase.x);
            out->mSizeZ = x * (b.mSizeXYZBase.z / b.mSizeXYZBase.x);
        } else {
            out->mSizeY = x;
            out->mSizeZ = x;
        }
    }
    out->mPos.w = w;
    out->mPos1.w = static_cast<float>(uvBits);

    // Colour.
    u32 colour = b.mRGBA0.m_RGBA;
    if (b.mRGBAVarianceMode == RGBA_VARIANCE_LINEAR) {
        // A single draw moves all four channels together, so the colours lie on one line through
        // the colour space.
        const float t = seed.Draw();
        const float* diff = &b.mRGBADiff.x;
        colour = 0;
        for (u32 k = 0; k < 4; ++k) {
            const float c = static_cast<float>(ByteOf(b.mRGBA0.m_RGBA, k)) + t * diff[k];
            colour |= (static_cast<u32>(TruncS32(c)) & 0xFFu) << (8 * k);
        }
    } else if (b.mRGBAVarianceMode == RGBA_VARIANCE_INDEPENDENT) {
        // Takes the four bytes of the seed as they stand and spends no draw. A seed byte of 128
        // with variance 64 adds 32, and a base of 240 then stops at 255.
        const u32 z = seed.mSeed;
        colour = 0;
        for (u32 k = 0; k < 4; ++k) {
            u32 c = (ByteOf(z, k) * ByteOf(b.mRGBAVar.m_RGBA, k)) >> 8;
            c = c < 255 ? c : 255;
            c += ByteOf(b.mRGBABase.m_RGBA, k);
            colour |= (c < 255 ? c : 255) << (8 * k);
        }
    }
    if (b.mParticleTintAmount > 0.0001f) {
        const u32 tint = mpBindings != nullptr ? mpBindings->mParticleTint.m_RGBA : 0xFFFFFFFFu;
        // The tint affects only the colour channels; the alpha is put back from the untinted
        // colour.
        const u32 tinted = (Modulate(colour, tint) & 0x00FFFFFFu) | (colour & 0xFF000000u);
        colour = cColour8::Lerp(cColour8(colour), cColour8(tinted), b.mParticleTintAmount).m_RGBA;
    }
    out->mRGBA = colour;
    const u32 steps = b.mColourSteps < 4 ? b.mColourSteps : 4;
    if (steps > 0) {
        u32 i = 0;
        // Finds the first key at or after the current share of life. With keys at 0.2 and 0.6, 0.3
        // lies a quarter of the way between them. The negated test makes a NaN run through to the
        // last key.
        while (i < steps && !(b.mRGBATime[i] >= ageNorm)) {
            ++i;
        }
        u32 key = 0;
        if (i == 0) {
            key = b.mColourStepRGBA[0].m_RGBA;
        } else if (i == steps) {
            key = b.mColourStepRGBA[steps - 1].m_RGBA;
        } else {
            const float f = (ageNorm - b.mRGBATime[i - 1]) / (b.mRGBATime[i] - b.mRGBATime[i - 1]);
            key = cColour8::Lerp(b.mColourStepRGBA[i - 1], b.mColourStepRGBA[i], f).m_RGBA;
        }
        out->mRGBA = Modulate(out->mRGBA, key);
    }
    if ((b.mFlags & PARTICLE_BEH_DO_WAVERGB) != 0 && b.mpWaveFormRGB != nullptr) {
        const u32 scaled = (b.mRGBA0 * b.mpWaveFormRGB->Evaluate(age)).m_RGBA;
        // Replaces the colour worked out so far, starting again from mRGBA0 with its alpha. The
        // alpha is read only after this, so the later fades build on it.
        out->mRGBA = (scaled & 0x00FFFFFFu) | (b.mRGBA0.m_RGBA & 0xFF000000u);
    }
    u32 alpha = out->mRGBA >> 24;
    if ((b.mFlags & PARTICLE_BEH_DO_WAVEALPHA) != 0 && b.mpWaveFormAlpha != nullptr) {
        alpha = static_cast<u32>(TruncS32(b.mpWaveFormAlpha->Evaluate(age) * static_cast<float>(alpha))) & 0xFFu;
    }
    // During its extra interval a ribbon point counts as exactly at the end of its life, so it
    // does not fade beyond the end.
    if (ribbon && age > life) {
        ageNorm = 1.0f;
    }
    // With a fade-in up to 0.25, a share of 0.125 halves an alpha of 200 to 100; with a fade-out
    // from 0.75, so does a share of 0.875. Only one of the two applies, and the fade-in goes
    // first.
    if (ageNorm < b.mAlphaFadeIn) {
        alpha = static_cast<u32>(TruncS32(ageNorm / b.mAlphaFadeIn * static_cast<float>(alpha))) & 0xFFu;
    } else if (ageNorm > b.mAlphaFadeOut) {
        alpha = static_cast<u32>(TruncS32((1.0f - (ageNorm - b.mAlphaFadeOut) / (1.0f - b.mAlphaFadeOut)) * static_cast<float>(alpha))) & 0xFFu;
    }
    out->mRGBA = (out->mRGBA & 0x00FFFFFFu) | (alpha << 24);

    // Frame.
    const cParticleMaterial* material = desc->mpMaterial;
    if (material != nullptr && (material->mFlags & PARTICLE_MAT_FLAG_MULTIFRAME) != 0) {
        // In 64 bits: a first frame and variance near the ends of their range add up beyond 32.
        const s64 first = static_cast<s64>(material->mFrameBase) + seed.DrawFraction(material->mFrameVariance);
        float frame = 0.0f;
        if ((material->mFlags & PARTICLE_MAT_FLAG_UVANIMNORMALISE) != 0) {
            s64 span = material->mFrameCount - first;
            // Blending between frames also needs the following one, so the range ends one earlier:
            // 8 frames from 0 give a span of 7, and half a life gives frame 3.5.
            span -= (material->mFlags & PARTICLE_MAT_FLAG_INTERFRAMEBLEND) != 0 ? 1 : 0;
            frame = static_cast<float>(first) + ageNorm * static_cast<float>(span);
        } else {
            frame = static_cast<float>(first) + age * static_cast<float>(material->mFPS);
            const float count = static_cast<float>(material->mFrameCount);
            if ((material->mFlags & PARTICLE_MAT_FLAG_PLAYONCE) != 0 && material->mFrameCount != 0) {
                // Playing once holds on the last frame. Otherwise whole rounds are taken off:
                // frame 10.5 of 8 becomes 2.5.
                frame = frame >= count ? count - 1.0f : frame;
            } else if (material->mFrameCount != 0) {
                frame -= static_cast<float>(TruncS32(frame / count)) * count;
            }
        }
        out->mFrame = frame;
    } else if (material != nullptr && (desc->mFlags & PARTICLE_DES_MESH) != 0) {
        const float r = seed.Draw();
        const u32 meshes = material->mMeshCount < cParticleMaterial::kMeshes ? material->mMeshCount : cParticleMaterial::kMeshes;
        // For a mesh mFrame carries the index of the mesh. The search goes down from the last one
        // and needs rising limits: with 0.5 and 0.8 for three meshes, a draw of 0.6 goes from 2 to
        // 1 and stops there.
        u32 i = meshes > 0 ? meshes - 1 : 0;
        while (i > 0 && r < material->mMeshIntervals[i - 1]) {
            --i;
        }
        out->mFrame = static_cast<float>(i);
    } else {
        out->mFrame = 0.0f;
    }
    return 1;
}
