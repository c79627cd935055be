// The particle pools: buckets and their stealing, the shared pool of matrices and positions, emitters
// (shared clone emitters, sub-emitters), locators and their bridging, durations, and start-up that
// fails cleanly when a pool cannot be had.
#include <cmath>

#include "particle_fixture.h"

namespace {

using ParticleTest::Particles;

class Pools : public Particles {
protected:
    cParticleBucketManager& bm = cParticleBucketManager::Singleton;
    // Takes every free bucket, each holding one particle born at `born`.
    void FillAll(const cTime& born) {
        while (bm.mpFree != nullptr) {
            cParticleBucket* b = bm.BucketAlloc(0, born);
            b->mActiveBits = 1;
            b->mLatestBirthTime = born;
        }
    }
};

TEST_F(Pools, BucketsAreStolenFromTheOldestYoungestParticle) {
    // All used, all born in the same millisecond as now: nothing to steal.
    FillAll(Ms(1000));
    EXPECT_EQ(bm.BucketAlloc(0, cTime(3000 + 2)), nullptr);

    // Ages by list position (head first): 5 ms, 9 ms, 9 ms, 2 ms, ...: the first of the two 9 ms ones.
    const s32 ages[] = {5, 9, 9, 2, 1, 1, 1, 1};
    cParticleBucket* listed[kBuckets];
    u32 k = 0;
    for (cParticleBucket* b = bm.mpUsed; b != nullptr; b = b->mpManagerNext, ++k) {
        listed[k] = b;
        b->mLatestBirthTime = Ms(1000 - ages[k]);
    }
    EXPECT_EQ(bm.BucketAlloc(0, Ms(1000)), listed[1]);
    EXPECT_EQ(bm.mpUsed, listed[1]) << "a stolen bucket goes to the head of the used list";

    // An empty used bucket is taken at once, even behind an older one.
    listed[5]->mActiveBits = 0;
    EXPECT_EQ(bm.BucketAlloc(0, Ms(1000)), listed[5]);
}

TEST_F(Pools, MatricesFillFromTheStartAndPositionsFromTheEnd) {
    TearDown();
    heap.live = 0;
    Start(kEmitters, 70, 64);
    cMatrix* matrices[64];
    for (cMatrix*& m : matrices) {
        m = bm.MatrixBucketAlloc();
        ASSERT_NE(m, nullptr);
    }
    EXPECT_EQ(matrices[63], bm.mpMatrices + 63 * 32);
    EXPECT_EQ(bm.MatrixBucketAlloc(), nullptr);
    for (cMatrix* m : matrices) {
        bm.MatrixBucketFree(m);
    }
    // One position bucket (vector bucket 255, inside matrix bucket 63) leaves 63 matrix buckets.
    cVector* v = bm.VectorBucketAlloc();
    EXPECT_EQ(v, reinterpret_cast<cVector*>(bm.mpMatrices) + 255 * 32);
    EXPECT_NE(bm.GetMatrixBucketActiveBit(63), 0u);
    for (u32 i = 0; i < 63; ++i) {
        ASSERT_NE(bm.MatrixBucketAlloc(), nullptr);
    }
    EXPECT_EQ(bm.MatrixBucketAlloc(), nullptr);
    bm.VectorBucketFree(v);
    EXPECT_EQ(bm.MatrixBucketAlloc(), bm.mpMatrices + 63 * 32);

    // A bucket asking for a matrix bucket when none is free is given back.
    cParticleBucket* freeHead = bm.mpFree;
    EXPECT_EQ(bm.Alloc(0, Ms(0), cParticleBucketManager::kKindMatrix), nullptr);
    EXPECT_EQ(bm.mpFree, freeHead);
    bm.MatrixBucketFree(nullptr);
    bm.VectorBucketFree(nullptr);
}

TEST_F(Pools, CloneDescriptorsShareOneEmitterThatFollowsTheLatestInstance) {
    cParticleDescriptor* d = Descriptor();
    d->mpBehaviours->mFlags |= PARTICLE_BEH_DO_CLONE;
    Build(d);
    cBrisaBindings* first = Bindings();
    cBrisaBindings* second = Bindings();
    cParticleEmitterManager& em = cParticleEmitterManager::mSingleton;
    cParticleEmitter* e = em.Register(d, first);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(em.Register(d, second), e);
    EXPECT_EQ(e->mpBindings, second);
    EXPECT_EQ(em.mUsedCount, 1u);

    // Removing the second instance hands the emitter to the survivor; removing the last ends it.
    em.UnRegister(d, second, first);
    EXPECT_EQ(e->mpBindings, first);
    EXPECT_EQ(em.mUsedCount, 1u);
    em.UnRegister(d, first, nullptr);
    EXPECT_EQ(em.mUsedCount, 0u);

    // A plain descriptor gets one emitter per instance, and only the instance's own goes.
    cParticleDescriptor* plain = Descriptor();
    Build(plain);
    cParticleEmitter* a = em.Register(plain, first);
    cParticleEmitter* b = em.Register(plain, second);
    EXPECT_NE(a, b);
    em.UnRegister(plain, first, second);
    EXPECT_EQ(em.mpUsed, b);
    EXPECT_EQ(em.mUsedCount, 1u);

    // Not registrable: no descriptor, no behaviour or no material.
    cParticleDescriptor* bare = Descriptor();
    bare->MaterialRemove();
    EXPECT_EQ(em.Register(bare), nullptr);
    EXPECT_EQ(em.Register(nullptr), nullptr);
}

TEST_F(Pools, SubEmittersNeedARunningAncestorAndRunBeforeIt) {
    cParticleDescriptor* parent = Descriptor();
    cParticleDescriptor* child = Child(parent);
    Build(parent);
    cParticleEmitterManager& em = cParticleEmitterManager::mSingleton;
    EXPECT_EQ(em.RegisterSubEmitter(child), nullptr);
    cParticleDescriptor* other = Descriptor();
    Build(other);
    cParticleEmitter* ancestor = em.Register(parent, Bindings());
    cParticleEmitter* unrelated = em.Register(other, Bindings());
    ASSERT_EQ(em.mpUsed, unrelated);
    cParticleEmitter* sub = em.RegisterSubEmitter(child);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(unrelated->mpNext, sub);
    EXPECT_EQ(sub->mpNext, ancestor);
    // The ancestor's instance going takes its descendants' emitters with it.
    sub->mpBindings = ancestor->mpBindings;
    em.UnRegister(parent, ancestor->mpBindings, nullptr);
    EXPECT_EQ(em.mpUsed, unrelated);
    EXPECT_EQ(unrelated->mpNext, nullptr);
}

TEST_F(Pools, EmittersAndTheirBucketsGoBackTogether) {
    cParticleDescriptor* d = Descriptor();
    Build(d);
    cParticleEmitterManager& em = cParticleEmitterManager::mSingleton;
    cParticleEmitter* e = em.Register(d, Bindings());
    for (u32 k = 0; k < 3; ++k) {
        cParticleBucket* b = bm.Alloc(0, Ms(0), cParticleBucketManager::kKindPlain);
        b->mpEmitter = e;
        b->mpEmitterNext = e->mpBucket;
        e->mpBucket = b;
    }
    em.UnRegister(e);
    EXPECT_EQ(bm.mpUsed, nullptr);
    u32 freeCount = 0;
    for (cParticleBucket* b = bm.mpFree; b != nullptr; b = b->mpManagerNext) {
        ++freeCount;
    }
    EXPECT_EQ(freeCount, kBuckets);
    EXPECT_EQ(em.mUsedCount, 0u);
    em.UnRegister(static_cast<cParticleEmitter*>(nullptr));
}

TEST_F(Pools, LocatorsKeepTwoSamplesAndBridgeBetweenThem) {
    cParticleLocator* l = cParticleLocatorManager::mSingleton.RegisterLocator(nullptr);
    cMatrix at = ParticleTest::RecordingRender::Identity();
    at.wa = cVector(10.0f, 0.0f, 0.0f, 1.0f);
    l->Update(at, cTime(3000));
    EXPECT_EQ(render.locatorUpdates, 1) << "the first sample resets the velocity";
    // One sample: the newer one's matrix whatever the time.
    l->BridgeUpdate(cTime(1));
    EXPECT_FLOAT_EQ(l->mMat.wa.x, 10.0f);

    at.wa = cVector(16.0f, 3.0f, 0.0f, 1.0f);
    l->Update(at, cTime(4500));  // half a second later
    EXPECT_FLOAT_EQ(l->mVel.x, 12.0f);
    EXPECT_FLOAT_EQ(l->mVel.y, 6.0f);
    EXPECT_EQ(render.locatorUpdates, 2);

    const struct {
        s32 now;
        float x;
    } cases[] = {{1000, 10.0f}, {3000, 10.0f}, {3750, 13.0f}, {4500, 16.0f}, {9000, 16.0f}};
    for (const auto& c : cases) {
        l->BridgeUpdate(cTime(c.now));
        EXPECT_FLOAT_EQ(l->mMat.wa.x, c.x) << c.now;
        EXPECT_FLOAT_EQ(l->mMat.wa.w, 1.0f);
    }

    // A sample at the same time as the last: the velocity stays and no change is reported.
    l->Update(at, cTime(4500));
    EXPECT_FLOAT_EQ(l->mVel.x, 12.0f);
    EXPECT_EQ(render.locatorUpdates, 2);
}

TEST_F(Pools, ParticleDurationsFoldToTheLongestOrNoEnd) {
    const struct {
        std::vector<float> lives;  // one descriptor each, with an emitter life of its own length
        float expected;
    } cases[] = {{{2.0f, -1.0f, 5.0f}, -1.0f}, {{2.0f, 5.0f}, 5.0f}, {{}, 0.0f}};
    for (const auto& c : cases) {
        cBrisaParticleEffect effect{0, nullptr, nullptr};
        cParticleDescriptor** tail = &effect.mpDescriptors;
        for (float life : c.lives) {
            cParticleDescriptor* d = Descriptor();
            d->mpBehaviours->mLifeBase = 0.0f;
            d->mEmitterLifeBase = life < 0.0f ? 1.0f : life;
            d->mEmitterLifeInfiniteFlag = life < 0.0f ? 1 : 0;
            *tail = d;
            tail = &d->mpNext;
        }
        EXPECT_FLOAT_EQ(BrisaParticleEffect::GetDurationMax(&effect), c.expected);
        for (cParticleDescriptor* d = effect.mpDescriptors; d != nullptr;) {
            cParticleDescriptor* next = d->mpNext;
            d->mpNext = nullptr;
            d = next;
        }
    }
    EXPECT_FLOAT_EQ(BrisaParticleEffect::GetDurationMax(nullptr), 0.0f);
}

// Every start-up allocation may fail: start-up then says so and gives back what it took.
TEST(ParticleStartUp, AFailedPoolFailsStartUpCleanly) {
    for (int budget = 0; budget < 14; ++budget) {
        Testing::BudgetAllocator heap(budget);
        const bool ok = cParticleSystem::AppInit(&heap, 4, 4, 1);
        if (!ok) {
            EXPECT_EQ(heap.live, 0) << budget;
            EXPECT_EQ(cParticleBucketManager::Singleton.mpBuckets, nullptr);
            EXPECT_EQ(cParticleEmitterManager::mSingleton.mpEmitters, nullptr);
            continue;
        }
        cParticleSystem::AppDeInit();
        EXPECT_EQ(heap.live, 0);
        EXPECT_GE(budget, 9) << "nine pools are taken";
    }
    BrisaParticleRecords::SetAllocator(nullptr);
    cParticleRandomSeed::ResetBaseSeed();
}

}  // namespace
