// Emitters and buckets: emission timing (rates, catch-up, bursts, preform), particle life, bucket chains,
// ribbons, colour steps, meshes, sheet frames, behaviour keys, collision, reverse motion, sub-emitters,
// and determinism: particles rebuilt from their seeds whatever the update cadence.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <set>

#include "particle_fixture.h"

namespace {

using ParticleTest::Particles;

// An independent copy of the generator: s = s x 69069 + 41, r from the low 23 bits.
struct RefSeed {
    // Generator state. Unsigned overflow wraps modulo 2^32, which the recurrence relies on, and a
    // draw lies in 0 up to but not including 1.
    u32 s;
    float Draw() {
        s = s * 69069u + 41u;
        return static_cast<float>(s & 0x7FFFFF) / 8388608.0f;
    }
};

// The seed a particle of slot `slot` born at `ticks` is built from, for a bucket seeded `bucketSeed`.
RefSeed ParticleSeed(u32 bucketSeed, u32 slot, s32 ticks) {
    RefSeed r{bucketSeed};
    // Slot k takes k + 1 steps, so slot 0 already differs from the bucket's own seed. The birth
    // ticks are added only after the steps, which gives a reused slot a new sequence when it is
    // filled at another time.
    for (u32 k = 0; k <= slot; ++k) {
        r.s = r.s * 69069u + 41u;
    }
    r.s += static_cast<u32>(ticks);
    return r;
}

// Drives one emitter at a time with hand-picked update times. The pool of 24 buckets of 32 slots
// holds 768 particles, enough for every case but the one that overruns it deliberately.
class Emitters : public Particles {
protected:
    void SetUp() override { Start(16, 24, 4); }
    cParticleEmitter* Run(cParticleDescriptor* d, cBrisaBindings* b) {
        // Values derived from the descriptor are made before the emitter sees it, so a test sets
        // its flags, rates and material fields before calling Run.
        Build(d);
        return cParticleEmitterManager::mSingleton.Register(d, b);
    }
    static void Step(cParticleEmitter* e, std::initializer_list<s32> ms) {
        for (s32 t : ms) {
            // The locator clock is moved to the same time as the update, since the emitter is
            // updated directly here and not through the render singleton.
            cParticleLocatorManager::mSingleton.mTime = Ms(t);
            e->Update(Ms(t));
        }
    }
    // Birth times in ms, whatever bucket or slot holds them. A multiset is needed because a burst
    // gives many particles the same time.
    static std::multiset<s32> BirthsMs(const cParticleEmitter* e) {
        std::multiset<s32> births;
        for (const cParticleBucket* b = e->mpBucket; b != nullptr; b = b->mpEmitterNext) {
            // Clearing the lowest set bit each round visits the used slots only: 0b101 gives slot
            // 0, then slot 2. The division by 3 turns ticks into ms.
            for (u32 bits = b->mActiveBits; bits != 0; bits &= bits - 1) {
                births.insert(b->mpParticles[std::countr_zero(bits)].mTime.mTicks / 3);
            }
        }
        return births;
    }
};

TEST_F(Emitters, ARateBelowATenthASecondIsRaisedToIt) {
    cParticleDescriptor* d = Descriptor();
    d->mpBehaviours->mEmissionRateBase = 0.05f;
    d->mpBehaviours->mLifeBase = 100.0f;
    cBrisaBindings* b = Bindings();
    TriggerOn(b, 3000);
    cParticleEmitter* e = Run(d, b);
    // A rate of 0.05 would put the second birth at 21000 ms. Raised to 0.1 it comes at 11000, so
    // 10900 must still show one particle and 11000 two.
    Step(e, {1000, 1100, 10900});
    EXPECT_EQ(BirthsMs(e), (std::multiset<s32>{1000}));
    Step(e, {11000});
    EXPECT_EQ(BirthsMs(e), (std::multiset<s32>{1000, 11000})) << "one every 10000 ms";
}

TEST_F(Emitters, ALongGapIsCaughtUpByAtMost256Emissions) {
    cParticleDescriptor* d = Descriptor();
    d->mpBehaviours->mEmissionRateBase = 100.0f;
    d->mpBehaviours->mLifeBase = 100.0f;
    cBrisaBindings* b = Bindings();
    TriggerOn(b, 3000);
    cParticleEmitter* e = Run(d, b);
    Step(e, {1000, 1100});
    EXPECT_EQ(e->GetParticleCount(), 11u);  // 1000, 1010, ... 1100
    EXPECT_EQ(e->mNextEmissionTime, 1110);
    // From 1110 to 11100 at one every 10 ms, 1000 emissions are due. The cap lets 256 through, the
    // last at 3660 ms, and the 267 particles fit the pool, so it is the cap and not a lack of
    // buckets that stops them.
    Step(e, {11100});
    EXPECT_EQ(e->GetParticleCount(), 11u + 256u);
    const std::multiset<s32> births = BirthsMs(e);
    EXPECT_EQ(births.count(1110), 1u);
    EXPECT_EQ(births.count(1110 + 255 * 10), 1u);
    EXPECT_EQ(births.count(1110 + 256 * 10), 0u) << "the rest of the backlog is dropped";
    EXPECT_EQ(e->mNextEmissionTime, 11100) << "continues from now";
}

TEST_F(Emitters, BurstsEmitTheirCountOncePerPhase) {
    cParticleDescriptor* d = Descriptor();
    d->mpBehaviours->mFlags |= PARTICLE_BEH_DO_BURST;
    d->mpBehaviours->mEmissionCountClamp = 5;
    d->mpBehaviours->mLifeBase = 100.0f;
    cBrisaBindings* b = Bindings();
    TriggerOn(b, 3000);
    cParticleEmitter* e = Run(d, b);
    // The burst is dated at the second of the two updates: cases using this pair of steps expect
    // births at 1100 ms, not at 1000.
    Step(e, {1000, 1100});
    EXPECT_EQ(e->GetParticleCount(), 5u);
    Step(e, {1200, 5000});
    EXPECT_EQ(e->GetParticleCount(), 5u) << "none later in the same phase";
    TriggerOff(b, 3 * 6000);
    // These updates run with the trigger off, so the emitter sees the phase end and its count
    // returns to 0. The first five particles live 100 s, hence 5 + 5 = 10 after the second burst.
    Step(e, {6000, 6100});
    EXPECT_EQ(e->mEmissionCount, 0u);
    TriggerOn(b, 3 * 7000);
    Step(e, {7000, 7100});
    EXPECT_EQ(e->GetParticleCount(), 10u) << "the next phase bursts again";
}

// A burst far beyond the pool fills every bucket; the emissions no bucket is left for are counted and
// make their draws as before, without searching the buckets again for each of them.
TEST_F(Emitters, ABurstBeyondThePoolCountsAndDrawsEveryEmission) {
    cParticleDescriptor* d = Descriptor();
    d->mpBehaviours->mFlags |= PARTICLE_BEH_DO_BURST;
    d->mpBehaviours->mEmissionCountClamp = 0xFFFFFFu;
    d->mpBehaviours->mLifeBase = 100.0f;
    cBrisaBindings* b = Bindings();
    TriggerOn(b, 3000);
    cParticleEmitter* e = Run(d, b);
    // The seed is copied before any update, because emission advances the emitter's own seed. The
    // copy is then stepped by hand and must end in the same state.
    RefSeed expected{e->mEmitterSeed.mSeed};
    Step(e, {1000, 1100});
    EXPECT_EQ(e->GetParticleCount(), 24u * 32u) << "every bucket full";
    EXPECT_EQ(e->mEmissionCount, 0x10000u) << "at most 65536 an update, each counted";
    // 768 emissions find a slot and the other 64768 do not, yet all 65536 make three draws, 196608
    // in total. Skipping the draws of the unplaced ones would change every later emission of this
    // emitter.
    for (u32 k = 0; k < 3u * 0x10000u; ++k) {
        expected.Draw();  // three position draws an emission
    }
    EXPECT_EQ(e->mEmitterSeed.mSeed, expected.s);
}

TEST_F(Emitters, PreformBackdatesTheFirstEmissionsByTheLongestLife) {
    cParticleDescriptor* d = Descriptor();
    d->mFlags |= PARTICLE_DES_DO_PREFORM;
    d->mpBehaviours->mLifeBase = 2.0f;
    cBrisaBindings* b = Bindings();
    TriggerOn(b, 3 * 5000);
    cParticleEmitter* e = Run(d, b);
    Step(e, {5000, 5100});
    // Births every 100 ms from 5100 - 2000 to 5100.
    const std::multiset<s32> births = BirthsMs(e);
    // 2000 ms at one every 100 ms, both ends included, is 21 births. The first 19, from 3100 to
    // 4900, are dated before the trigger's start at 5000.
    EXPECT_EQ(births.size(), 21u);
    EXPECT_EQ(*births.begin(), 3100);
    EXPECT_EQ(*births.rbegin(), 5100);
    const auto built = Gather(e, Ms(5100));
    EXPECT_EQ(built.size(), 21u) << "particles of every age, the oldest exactly at its life";
}

TEST_F(Emitters, AParticleLivesUpToItsLifeAndItsSlotIsFreedByTheBuild) {
    cParticleDescriptor* d = Descriptor();
    d->mpBehaviours->mFlags |= PARTICLE_BEH_DO_BURST;
    d->mpBehaviours->mEmissionCountClamp = 1;
    d->mpBehaviours->mLifeBase = 2.0f;
    cBrisaBindings* b = Bindings();
    TriggerOn(b, 3000);
    cParticleEmitter* e = Run(d, b);
    Step(e, {1000, 1100});
    ASSERT_EQ(e->GetParticleCount(), 1u);
    // Born at 1100 ms, which is 3300 ticks, with a life of 2 s, which is 6000 ticks. The limit is
    // inclusive: the particle is still built at age 6000 and gone one tick later.
    EXPECT_EQ(Gather(e, cTime(3300 + 6000)).size(), 1u) << "at age 2.0 s";
    EXPECT_EQ(e->mpBucket->mActiveBits, 1u);
    EXPECT_EQ(Gather(e, cTime(3300 + 6001)).size(), 0u);
    // The slot is freed by the Gather just above, not by time passing. Without a build the bit
    // would still be set, so counts taken from the active bits can include expired particles.
    EXPECT_EQ(e->mpBucket->mActiveBits, 0u);
}

TEST_F(Emitters, AFullBucketStartsAnotherAtTheFrontOrForRibbonsAtTheEnd) {
    for (bool ribbon : {false, true}) {
        cParticleDescriptor* d = Descriptor();
        d->mpBehaviours->mFlags |= PARTICLE_BEH_DO_BURST;
        // One more than the 32 slots of a bucket, so exactly one particle spills into a second.
        d->mpBehaviours->mEmissionCountClamp = 33;
        d->mpBehaviours->mLifeBase = 100.0f;
        d->mShape = ribbon ? PARTICLE_SHAPE_RIBBON_QUAD : PARTICLE_SHAPE_SPRITE;
        cBrisaBindings* b = Bindings();
        TriggerOn(b, 3000);
        cParticleEmitter* e = Run(d, b);
        Step(e, {1000, 1100});
        ASSERT_EQ(Buckets(e), 2u) << ribbon;
        // A sprite's newest bucket heads the chain, while a ribbon's is appended, which keeps the
        // ribbon's points in birth order along the chain.
        const cParticleBucket* full = ribbon ? e->mpBucket : e->mpBucket->mpEmitterNext;
        const cParticleBucket* second = ribbon ? e->mpBucket->mpEmitterNext : e->mpBucket;
        EXPECT_EQ(full->mActiveBits, 0xFFFFFFFFu) << ribbon;
        EXPECT_EQ(second->mActiveBits, 1u) << ribbon;
        if (ribbon) {
            EXPECT_EQ(full->mReleaseBits, 0xFFFFFFFFu) << "every point of a left bucket is released";
            // The only point here is the newest of the ribbon, so nothing has released it yet.
            EXPECT_EQ(second->mReleaseBits, 0u);
        }
        cParticleEmitterManager::mSingleton.UnRegister(e);
    }
}

TEST_F(Emitters, RibbonHeadsStretchUntilReleasedAndRibbonsNeedMatrices) {
    cParticleDescriptor* d = Descriptor();
    d->mShape = PARTICLE_SHAPE_RIBBON_QUAD;
    d->mFlags |= PARTICLE_DES_DYNAMIC_PLACEMENT;
    d->mpBehaviours->mLifeBase = 1.0f;  // interval 0.1 s at 10 a second
    cBrisaBindings* b = Bindings();
    cParticleEmitter* e = Run(d, b);
    // Emit is called directly, so the trigger can stay off and the birth times are exactly the
    // ones given.
    e->Emit(e->mEmitterSeed, Ms(1000));
    auto built = Gather(e, Ms(1050));
    ASSERT_EQ(built.size(), 1u);
    EXPECT_NEAR(built[0].mPos.w, 0.5f, 1e-5f) << "age over the emission interval";
    EXPECT_EQ(static_cast<u32>(built[0].mPos1.w) & 4u, 0u);

    // Emitting the second point releases the first and moves its birth time to 1100, so at 1150
    // the first has full length and the second is half stretched, 50 ms of a 100 ms interval.
    e->Emit(e->mEmitterSeed, Ms(1100));
    built = Gather(e, Ms(1150));
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(static_cast<u32>(built[0].mPos1.w) & 4u, 4u) << "released";
    EXPECT_FLOAT_EQ(built[0].mPos.w, 1.0f);
    EXPECT_EQ(e->mpBucket->mpParticles[0].mTime, Ms(1100)) << "its age counts from the release";
    EXPECT_NEAR(built[1].mPos.w, 0.5f, 1e-5f);

    // Without its matrix bucket a ribbon hands out nothing.
    cParticleBucketManager::Singleton.MatrixBucketFree(e->mpBucket->mpMatrices);
    // The pointer is cleared once the matrix bucket is back in its pool, so this bucket no longer
    // refers to it. Both points are still within their 1 s life at 1150, so the 0 below comes from
    // the missing matrices and not from age.
    e->mpBucket->mpMatrices = nullptr;
    sParticle p;
    EXPECT_EQ(e->mpBucket->GetFirst(&p, Ms(1150)), 0u);
}

TEST_F(Emitters, ColourStepsModulateByAge) {
    cParticleDescriptor* d = Descriptor();
    cParticleBehaviour& beh = *d->mpBehaviours;
    beh.mFlags |= PARTICLE_BEH_DO_COLOURSTEP1 | PARTICLE_BEH_DO_COLOURSTEP3;
    beh.mColourTime[1] = 0.2f;
    beh.mColourTime[3] = 0.8f;
    beh.mColour[1] = cColour8(200, 0, 0, 255);
    beh.mColour[3] = cColour8(0, 100, 0, 255);
    cBrisaBindings* b = Bindings();
    cParticleEmitter* e = Run(d, b);
    e->Emit(e->mEmitterSeed, Ms(1000));
    // Life is 1 s, so 500 ms is halfway between the steps at 0.2 and 0.8. Red is 200 x 128 >> 8 =
    // 100, green 100 x 127 >> 8 = 49 and alpha 127 + 126 = 253. The final times 255 >> 8 gives 99,
    // 48 and 252.
    const struct {
        s32 ageMs;
        u32 rgba;
    } cases[] = {
        {100, cColour8(199, 0, 0, 254).m_RGBA},   // the first step, times 255 >> 8
        {500, cColour8(99, 48, 0, 252).m_RGBA},   // halfway: Lerp weights 128 and 127
        {900, cColour8(0, 99, 0, 254).m_RGBA},    // the last step
    };
    for (const auto& c : cases) {
        const auto built = Gather(e, Ms(1000 + c.ageMs));
        ASSERT_EQ(built.size(), 1u);
        EXPECT_EQ(built[0].mRGBA, c.rgba) << c.ageMs;
    }
}

TEST_F(Emitters, MeshesAndSheetFramesFollowTheMaterial) {
    // Mesh weights 1 and 3: intervals 0.25 and 1.0; the mesh draw is the 17th of a plain particle.
    cParticleDescriptor* d = Descriptor();
    d->mShape = PARTICLE_SHAPE_MESH;
    d->mpMaterial->mFlags |= PARTICLE_MAT_DO_MESH0 | PARTICLE_MAT_DO_MESH1;
    d->mpMaterial->mMeshPercentages[0] = 1;
    d->mpMaterial->mMeshPercentages[1] = 3;
    d->mpBehaviours->mFlags |= PARTICLE_BEH_DO_BURST;
    // Exactly one full bucket, so the order of the gathered particles is the order of the slots
    // and built[slot] can be matched with the seed of that slot.
    d->mpBehaviours->mEmissionCountClamp = 32;
    cBrisaBindings* b = Bindings();
    TriggerOn(b, 3000);
    cParticleEmitter* e = Run(d, b);
    EXPECT_FLOAT_EQ(d->mpMaterial->mMeshIntervals[0], 0.25f);
    Step(e, {1000, 1100});
    const auto built = Gather(e, Ms(1200));
    ASSERT_EQ(built.size(), 32u);
    int zeros = 0;
    for (u32 slot = 0; slot < 32; ++slot) {
        // The seed uses the birth time of 1100 ms, not the 1200 ms at which the particles are
        // gathered.
        RefSeed r = ParticleSeed(e->mpBucket->mRandomSeed.mSeed, slot, Ms(1100).mTicks);
        float draw = 0.0f;
        for (int k = 0; k < 17; ++k) {
            draw = r.Draw();
        }
        // For a mesh the frame field carries the mesh index. The intervals are running sums of the
        // weights over their total, 1/4 and 4/4, so a draw below 0.25 picks mesh 0 and the rest
        // pick mesh 1.
        EXPECT_FLOAT_EQ(built[slot].mFrame, draw < 0.25f ? 0.0f : 1.0f) << slot;
        zeros += draw < 0.25f ? 1 : 0;
    }
    // Both meshes must turn up, or the loop above would have checked only one side of the 0.25
    // limit.
    EXPECT_GT(zeros, 0);
    EXPECT_LT(zeros, 32);

    // Four frames at 15 a second from frame 0: held at the last frame, or wrapped.
    for (bool once : {true, false}) {
        cParticleDescriptor* s = Descriptor();
        s->mpMaterial->mFlags |= PARTICLE_MAT_FLAG_MULTIFRAME | (once ? PARTICLE_MAT_FLAG_PLAYONCE : 0u);
        s->mpMaterial->mXFrames = 2;
        s->mpMaterial->mYFrames = 2;
        s->mpMaterial->mFPS = 15;
        cParticleEmitter* se = Run(s, Bindings());
        se->Emit(se->mEmitterSeed, Ms(1000));
        // Frame is age times 15: 1.5, 4.5 and 13.5. With 2 x 2 = 4 frames the held animation stops
        // at 3, and the wrapped one gives 4.5 - 4 = 0.5 and 13.5 - 12 = 1.5.
        const struct {
            s32 ageMs;
            float once, wrapped;
        } cases[] = {{100, 1.5f, 1.5f}, {300, 3.0f, 0.5f}, {900, 3.0f, 1.5f}};
        for (const auto& c : cases) {
            const auto frames = Gather(se, Ms(1000 + c.ageMs));
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_NEAR(frames[0].mFrame, once ? c.once : c.wrapped, 1e-4f) << c.ageMs << once;
        }
    }

    // A first frame at the top of its range plus a large variance lies beyond the last frame, however
    // far it is drawn, and a played-once animation holds its last frame.
    cParticleDescriptor* far = Descriptor();
    far->mpMaterial->mFlags |= PARTICLE_MAT_FLAG_MULTIFRAME | PARTICLE_MAT_FLAG_PLAYONCE;
    far->mpMaterial->mXFrames = 2;
    far->mpMaterial->mYFrames = 2;
    far->mpMaterial->mFPS = 15;
    // The base is only 15 below the largest signed 32-bit value, so adding nearly any share of the
    // variance goes past that range. The result must still be the last frame, 3.
    far->mpMaterial->mFrameBase = 0x7FFFFFF0;
    far->mpMaterial->mFrameVariance = 0x7FFFFFFF;
    cParticleEmitter* fe = Run(far, Bindings());
    fe->Emit(fe->mEmitterSeed, Ms(1000));
    const auto held = Gather(fe, Ms(1100));
    ASSERT_EQ(held.size(), 1u);
    EXPECT_FLOAT_EQ(held[0].mFrame, 3.0f);
}

TEST_F(Emitters, TheScalerSelectsOrBlendsBehaviourKeys) {
    cParticleDescriptor* d = Descriptor();
    d->BehaviourAdd();
    d->BehaviourAdd();
    float rate = 10.0f;
    // The rate doubles from key to key, so the rate alone tells which key was chosen or whether
    // two were mixed.
    for (cParticleBehaviour* k = d->mpBehaviours; k != nullptr; k = k->mpNext, rate *= 2.0f) {
        k->mEmissionRateBase = rate;  // 10, 20, 40
    }
    cBrisaBindings* b = Bindings();
    cParticleEmitter* e = Run(d, b);
    cParticleBehaviour* keys[3] = {d->mpBehaviours, d->mpBehaviours->mpNext, d->mpBehaviours->mpNext->mpNext};
    // The whole part of the scale picks a key and the fraction blends towards the next: 1.5 gives
    // halfway from 20 to 40, which is 30. At 2.5 there is no next key, so the last is used as it
    // is, and 3.0, past the keys, falls back to the first.
    const struct {
        float scale;
        cParticleBehaviour* key;  // null: the scratch behaviour
        float rate;
    } cases[] = {{1.5f, nullptr, 30.0f}, {1.0f, keys[1], 20.0f}, {2.5f, keys[2], 40.0f}, {3.0f, keys[0], 10.0f}, {0.0f, keys[0], 10.0f}};
    for (const auto& c : cases) {
        b->mpScaler->mScale = c.scale;
        e->Blend();
        // The choice is left in the descriptor, not the emitter. Only a real blend goes to the
        // scratch behaviour; otherwise the pointer is to the key itself.
        EXPECT_EQ(d->mpBehaviour, c.key != nullptr ? c.key : d->mpBehaviourTemp) << c.scale;
        EXPECT_FLOAT_EQ(d->mpBehaviour->mEmissionRateBase, c.rate) << c.scale;
    }
}

// Reports a hit but leaves both output vectors as they were, so the removal tested below depends
// on the return value alone.
bool HitEverything(void*, const cVector&, const cVector&, cVector&, cVector&) { return true; }

TEST_F(Emitters, ACollisionRemovesTheParticle) {
    cParticleDescriptor* d = Descriptor();
    d->mFlags |= PARTICLE_DES_COLLIDE_WITH_WORLD;
    cParticleEmitter* e = Run(d, Bindings());
    e->Emit(e->mEmitterSeed, Ms(1000));
    EXPECT_EQ(Gather(e, Ms(1100)).size(), 1u) << "no callback: nothing happens";
    cBrisaParticleEffectManager::mSingleton.RegisterCollisionCallBack(nullptr, HitEverything);
    // Same time as the gather before it, so age cannot explain the loss; only the callback has
    // changed.
    EXPECT_EQ(Gather(e, Ms(1100)).size(), 0u);
    EXPECT_EQ(e->mpBucket->mActiveBits, 0u);
    // The manager is a singleton shared by all tests, so the callback is withdrawn before the next
    // one runs.
    cBrisaParticleEffectManager::mSingleton.RegisterCollisionCallBack(nullptr, nullptr);
}

TEST_F(Emitters, ReverseMotionStartsAtTheEndOfLife) {
    for (bool reverse : {false, true}) {
        cParticleDescriptor* d = Descriptor();
        d->mpBehaviours->mVelBase = cVector(1.0f, 0.0f, 0.0f);
        d->mpBehaviours->mLifeBase = 2.0f;
        d->mpBehaviours->mFlags |= reverse ? PARTICLE_BEH_DO_REVERSE : 0u;
        cParticleEmitter* e = Run(d, Bindings());
        e->Emit(e->mEmitterSeed, Ms(1000));
        // Reversed motion is evaluated at life minus age. At 1 unit a second and a 2 s life, x is
        // 2.0 at birth and 2.0 - 1.5 = 0.5 at age 1.5 s.
        EXPECT_FLOAT_EQ(Gather(e, Ms(1000))[0].mPos.x, reverse ? 2.0f : 0.0f);
        EXPECT_FLOAT_EQ(Gather(e, Ms(2500))[0].mPos.x, reverse ? 0.5f : 1.5f);
    }
}

TEST_F(Emitters, SubEmittersOutliveTheirParentUntilTheirLastParticle) {
    cParticleDescriptor* parent = Descriptor();
    parent->mpBehaviours->mFlags |= PARTICLE_BEH_DO_BURST;
    parent->mpBehaviours->mEmissionCountClamp = 1;
    parent->mpBehaviours->mLifeBase = 0.5f;
    cParticleDescriptor* child = Child(parent);
    child->mFlags |= PARTICLE_DES_DO_SIMULATE_ALWAYS;
    child->mpBehaviours->mLifeBase = 1.0f;
    cBrisaBindings* b = Bindings();
    TriggerOn(b, 3000);
    Build(parent);
    cParticleEmitterManager& em = cParticleEmitterManager::mSingleton;
    em.Register(parent, b);
    // Updates go through the render singleton because the sub-emitter is registered and
    // unregistered along the way; Step would update only the one emitter it is given.
    auto frame = [&](s32 ms) { cParticleRender::mSingleton.Update(Ms(ms), 0); };
    frame(1000);
    frame(1100);  // the parent's one particle, and its sub-emitter
    ASSERT_EQ(em.mUsedCount, 2u);
    cParticleEmitter* sub = em.mpUsed;
    ASSERT_NE(sub->mFlags & cParticleEmitter::kFlagSubEmitter, 0u);
    EXPECT_EQ(sub->mpNext->mpDescriptor, parent) << "run before its ancestor";
    for (s32 t = 1200; t <= 1600; t += 100) {
        frame(t);
    }
    const u32 emitted = sub->GetParticleCount();
    EXPECT_GT(emitted, 0u);
    frame(1700);  // the parent particle died at 1600: no more emission
    EXPECT_EQ(sub->GetParticleCount(), emitted);
    EXPECT_EQ(em.mUsedCount, 2u);
    // The last child is born by 1600 and lives 1 s, so 2800 leaves room to spare. Gather must come
    // before the frame so that the update finds the slots empty, and the loop ends as soon as the
    // count drops because sub is then no longer registered.
    for (s32 t = 1800; t <= 2800 && em.mUsedCount == 2; t += 100) {
        Gather(sub, Ms(t));  // drawing retires the dead
        frame(t);
    }
    EXPECT_EQ(em.mUsedCount, 1u) << "unregistered once its last particle died";
}

// [SECTION] Determinism

class Determinism : public Particles {
protected:
    // Small pools suffice: at 20 a second for one second about 21 particles are emitted, less than
    // one bucket.
    void SetUp() override { Start(8, 8, 2); }
    // Position varied (0..2 on each axis), velocity varied, a 1.5 s life varied by 0.5 s.
    cParticleEmitter* Effect() {
        cParticleDescriptor* d = Descriptor();
        cParticleBehaviour& b = *d->mpBehaviours;
        b.mPosVariance = cVector(2.0f, 2.0f, 2.0f);
        b.mVelBase = cVector(0.0f, 1.0f, 0.0f);
        b.mVelVariance = cVector(1.0f, 0.0f, 1.0f);
        b.mLifeBase = 1.5f;
        b.mLifeVariance = 0.5f;
        b.mEmissionRateBase = 20.0f;
        cBrisaBindings* bb = Bindings();
        TriggerOn(bb, 3000);
        Build(d);
        return cParticleEmitterManager::mSingleton.Register(d, bb);
    }
    static void Frames(cParticleEmitter* e, s32 from, s32 to, s32 step) {
        for (s32 t = from;; t += step) {
            // The last update is clamped to the end time, so every cadence finishes at the same
            // moment. From 1000 to 2000 by 33 the updates run 1033 and so on to 1990, then 2000
            // instead of 2023. The step must be positive.
            t = t < to ? t : to;
            cParticleLocatorManager::mSingleton.mTime = Ms(t);
            e->Update(Ms(t));
            if (t == to) {
                break;
            }
        }
    }
};

// The particle of slot 0 born at 1000 ms, by hand from the generator: seed = bucket seed stepped once
// plus 3000 ticks; draws life, time scale, two bits, position z, y, x, velocity z, y, x.
TEST_F(Determinism, ParticlesAreBuiltFromBucketSlotAndBirthTime) {
    cParticleEmitter* e = Effect();
    Frames(e, 1000, 1000, 1);
    Frames(e, 1010, 1010, 1);
    // The first bucket is the first seeded at start-up: 0x12345678 + 42.
    ASSERT_EQ(e->mpBucket->mRandomSeed.mSeed, 0x12345678u + 42u);
    ASSERT_EQ(e->mpBucket->mpParticles[0].mTime, Ms(1000));
    const auto built = Gather(e, Ms(1500));
    ASSERT_FALSE(built.empty());
    // Worked values of the generator for this seed (age 0.5 s).
    RefSeed r = ParticleSeed(0x12345678u + 42u, 0, 3000);
    const float life = 1.5f + 0.5f * r.Draw();
    r.Draw();  // time scale (no variance)
    r.Draw();
    r.Draw();
    const float pz = 2.0f * r.Draw(), py = 2.0f * r.Draw(), px = 2.0f * r.Draw();
    // The draw for y is made even though its variance is 0, so it has to be consumed here: the
    // comma operator throws away the first draw and keeps the second for x.
    const float vz = r.Draw(), vy = 1.0f, vx = (r.Draw(), r.Draw());
    (void)vy;
    EXPECT_GT(life, 1.5f);
    EXPECT_NEAR(built[0].mPos.x, px + vx * 0.5f, 1e-5f);
    EXPECT_NEAR(built[0].mPos.y, py + 0.5f, 1e-5f);
    EXPECT_NEAR(built[0].mPos.z, pz + vz * 0.5f, 1e-5f);
    // The same position as fixed numbers, so a change made alike in the generator and in its copy
    // above would still be noticed.
    EXPECT_NEAR(built[0].mPos.x, 1.3939257f, 1e-5f);
    EXPECT_NEAR(built[0].mPos.y, 1.4739411f, 1e-5f);
    EXPECT_NEAR(built[0].mPos.z, 1.8296644f, 1e-5f);
}

bool SameParticle(const sParticle& a, const sParticle& b) {
    // Compares bytes with no tolerance, so even 0.0 and -0.0 count as different.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(Determinism, RebuildsAreIdenticalWhateverTheCadenceAndAcrossRuns) {
    std::vector<std::vector<sParticle>> runs;
    for (s32 step : {10, 33, 100}) {
        // SetUp has already started a system, so each round closes the current one and starts
        // afresh. Start resets the base seed, which gives the buckets the same seeds in every run.
        TearDown();
        heap.live = 0;
        Start(8, 8, 2);
        cParticleEmitter* e = Effect();
        Frames(e, 1000, 2000, step);
        // Whatever was emitted up to 2 s is rebuilt at 2.5 s the same way at 2.5 s again.
        const auto first = Gather(e, Ms(2500));
        const auto again = Gather(e, Ms(2500));
        ASSERT_EQ(first.size(), again.size());
        for (size_t i = 0; i < first.size(); ++i) {
            EXPECT_TRUE(SameParticle(first[i], again[i])) << i;
        }
        runs.push_back(first);
    }
    // Emission times do not depend on the cadence either (every 50 ms from 1000 ms up to 2000 ms),
    // so the three runs build the same particles.
    ASSERT_EQ(runs[0].size(), runs[1].size());
    ASSERT_EQ(runs[0].size(), runs[2].size());
    for (size_t i = 0; i < runs[0].size(); ++i) {
        EXPECT_TRUE(SameParticle(runs[0][i], runs[1][i])) << i;
        EXPECT_TRUE(SameParticle(runs[0][i], runs[2][i])) << i;
    }
}

}  // namespace
