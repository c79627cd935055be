/*
 * Brings the particle singletons up and down around each test and supplies the objects an emitter
 * needs. A test makes a descriptor, adjusts it, builds it and registers it with a set of bindings,
 * then moves time on itself. Particles can be read in two ways: Gather pulls them straight from an
 * emitter's buckets, while the recording renderer keeps copies of what the render path hands it.
 * Descriptors and bindings made here are listed in the fixture, and teardown releases them before
 * the pools go. Times are in ticks, 3000 a second.
 */
#pragma once
// A particle system brought up on a counting heap, with a renderer that records every batch, and helpers
// that make descriptors in memory and bind them to an instance (locator, scaler, trigger).
#include <gtest/gtest.h>

#include <vector>

#include "BrisaFog.h"
#include "ParticleRender.h"
#include "ParticleSystem.h"
#include "testing/budget_allocator.h"

namespace ParticleTest {

// Particles and matrix translations are copied, so a batch stays readable after the caller reuses
// its buffers. The emitter is a bare pointer, good for comparing but not kept alive by the batch.
struct Batch {
    std::vector<sParticle> particles;
    std::vector<cVector> origins;  // translation of each particle's matrix
    u32 emitNumber;
    cParticleEmitter* emitter;
};

class RecordingRender final : public iParticleRender {
public:
    void Render(sParticle* particles, cMatrix** matrices, u32 count, u32 emitNumber, cParticleEmitter* emitter) override {
        Batch batch{{particles, particles + count}, {}, emitNumber, emitter};
        for (u32 i = 0; i < count; ++i) {
            batch.origins.push_back(matrices[i]->wa);
        }
        batches.push_back(batch);
    }
    void TextureRegister(cParticleMaterial*, char*) override {}
    void TextureUnRegister(cParticleMaterial*) override {}
    void OnUpdateLocator(cParticleLocator*) override { ++locatorUpdates; }
    cMatrix GetCameraMatrix() override { return camera; }
    // A light of 0 means no override, so the base class answers; a test cannot force the value 0
    // itself.
    u32 GetLightingValue(const cMatrix& where) override { return light != 0 ? light : iParticleRender::GetLightingValue(where); }

    std::vector<Batch> batches;
    cMatrix camera = Identity();
    u32 light = 0;
    int locatorUpdates = 0;

    static cMatrix Identity() {
        cMatrix m;
        m.BuildIdentity();
        return m;
    }
};

class Particles : public ::testing::Test {
protected:
    static constexpr u32 kEmitters = 16;
    static constexpr u32 kBuckets = 8;
    static constexpr u32 kMatrixBuckets = 4;

    void SetUp() override { Start(kEmitters, kBuckets, kMatrixBuckets); }
    void TearDown() override {
        // Descriptors go first, while the allocator that owns their records is still in place. The
        // singletons are then reset so that none keeps a pointer to this fixture's heap or
        // renderer, and the live count is read last.
        for (cParticleDescriptor* d : descriptors) {
            d->DeInit();
            heap.Free(d, 0);
        }
        // The lists are emptied because a test may call TearDown itself and start again; the
        // framework's own call would otherwise free the same objects twice.
        descriptors.clear();
        for (cBrisaBindings* b : bindings) {
            delete b;
        }
        bindings.clear();
        cParticleSystem::AppDeInit();
        cParticleRender::mSingleton = cParticleRender{};
        cParticleRenderMaterial::mSingleton.mpRenderer = nullptr;
        BrisaParticleRecords::SetAllocator(nullptr);
        cBrisaFog::mSingleton = cBrisaFog{};
        cParticleRandomSeed::ResetBaseSeed();
        EXPECT_EQ(heap.live, 0) << "every pool and record given back";
    }
    void Start(u32 emitters, u32 buckets, u32 matrixBuckets) {
        // Must precede AppInit, since buckets take their seeds at start-up and tests rely on the
        // first bucket's value.
        cParticleRandomSeed::ResetBaseSeed();
        ASSERT_TRUE(cParticleSystem::AppInit(&heap, emitters, buckets, matrixBuckets));
        cParticleSystem::GameInit();
        cParticleRender::mSingleton.AppInit(&heap, &render);
    }
    // A descriptor with one behaviour (no variance, 1 s life, 10 a second) and a material.
    cParticleDescriptor* Descriptor() {
        // Raw memory from the counting heap: no constructor runs, so Init has to come before any
        // other use, and release is through heap.Free rather than delete.
        auto* d = static_cast<cParticleDescriptor*>(heap.Alloc(sizeof(cParticleDescriptor), nullptr, 0));
        d->Init();
        d->BehaviourAdd();
        d->MaterialAdd();
        d->mFlags |= PARTICLE_DES_DO_SIMULATE_ALWAYS;
        cParticleBehaviour& b = *d->mpBehaviours;
        b.mEmissionRateBase = 10.0f;
        b.mVelBase = cVector(0.0f, 0.0f, 0.0f);
        b.mAlphaFadeOut = 1.0f;
        descriptors.push_back(d);
        return d;
    }
    cParticleDescriptor* Child(cParticleDescriptor* parent) {
        // Belongs to its parent and is not put in the descriptors list. Unlike Descriptor, this
        // leaves the simulate-always flag and the velocity at their defaults.
        cParticleDescriptor* c = parent->DescriptorAdd();
        c->BehaviourAdd();
        c->MaterialAdd();
        c->mpBehaviours->mEmissionRateBase = 10.0f;
        c->mpBehaviours->mAlphaFadeOut = 1.0f;
        return c;
    }
    static void Build(cParticleDescriptor* d) {
        for (cParticleBehaviour* b = d->mpBehaviours; b != nullptr; b = b->mpNext) {
            b->Build();
        }
        d->Build();
        // Starts on the first key, until Blend chooses by the scaler. Only this descriptor's own
        // behaviours are walked here, not those of its children.
        d->mpBehaviour = d->mpBehaviours;
    }
    // An instance's bindings: a locator at the origin, a scaler at 0 and a trigger off, filter tag 0.
    cBrisaBindings* Bindings(u32 filterTag = 0) {
        auto* b = new cBrisaBindings{};
        b->mFilterTag = filterTag;
        b->mpLocator = cParticleLocatorManager::mSingleton.RegisterLocator(nullptr);
        b->mpScaler = cParticleScalerManager::mSingleton.RegisterScaler(nullptr);
        b->mpTrigger = cParticleTriggerManager::mSingleton.RegisterTrigger(nullptr);
        // Full white still costs a little in the 8-bit multiply: 200 x 255 >> 8 is 199.
        b->mParticleTint = cColour8(0xFFFFFFFFu);
        b->mPostProTint = cColour8(0xFFFFFFFFu);
        bindings.push_back(b);
        return b;
    }
    // Takes ticks, not ms, so a start at 6000 ms is passed as 3 * 6000.
    static void TriggerOn(cBrisaBindings* b, s32 ticks) {
        b->mpTrigger->mFlag = 1;
        b->mpTrigger->mTime = cTime(ticks);
        b->mpTrigger->mTimeStart = cTime(ticks);
    }
    static void TriggerOff(cBrisaBindings* b, s32 ticks) {
        b->mpTrigger->mFlag = 0;
        b->mpTrigger->mTimeStop = cTime(ticks);
    }
    static cTime Ms(s32 ms) { return cTime(3 * ms); }
    // Gathers every live particle of an emitter at `now`, bucket by bucket.
    static std::vector<sParticle> Gather(cParticleEmitter* e, const cTime& now) {
        std::vector<sParticle> out;
        for (cParticleBucket* b = e->mpBucket; b != nullptr; b = b->mpEmitterNext) {
            sParticle p;
            // Not a plain read: building a bucket also frees the slots of expired or collided
            // particles, so calling this changes later counts.
            for (u32 r = b->GetFirst(&p, now); r != 0; r = b->GetNext(&p)) {
                out.push_back(p);
            }
        }
        return out;
    }
    static u32 Buckets(const cParticleEmitter* e) {
        u32 n = 0;
        for (const cParticleBucket* b = e->mpBucket; b != nullptr; b = b->mpEmitterNext) {
            ++n;
        }
        return n;
    }

    Testing::BudgetAllocator heap;
    RecordingRender render;
    std::vector<cParticleDescriptor*> descriptors;
    std::vector<cBrisaBindings*> bindings;
};

}  // namespace ParticleTest
