// The effects runtime's entry point: start-up (and its clean failure), effect files loaded into
// definitions and unloaded, instances from a fixed pool, triggers, durations and the force list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BrisaFX.h"
#include "BrisaPlugins.h"
#include "BrisaPostPro.h"
#include "Common/PlatformTrace.h"
#include "ParticleRender.h"
#include "particle_fixture.h"
#include "testing/budget_allocator.h"
#include "testing/effect_file_writer.h"

namespace {

using Testing::EffectFileWriter;
using Ref = EffectFileWriter::Ref;

// Runs the effects runtime through its static entry points, with a recording renderer in place of
// a real one and a heap that counts what is live. A test calls Start, builds an effect file in
// memory, loads it into a definition, and binds instances of it to a locator, a scaler and a
// trigger. The runtime's managers are singletons shared by the tests, so TearDown unloads the
// remaining definitions, shuts the runtime down if it is on, and puts the random base seed back.
// Only then is the heap expected to be empty. Trace output goes to `lines`, so a test can check
// what was reported.
class Facade : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink gets the fixture as its context pointer, so it has to be cleared in TearDown
        // before the fixture goes away.
        Morwel::SetPlatformTraceSink([](void* self, const char* text) { static_cast<Facade*>(self)->lines.push_back(text); }, this);
    }
    void TearDown() override {
        // Definitions go before DeInit, while the managers that list them are still running.
        for (cBrisaEffectDefinition* d : loaded) {
            cBrisaFX::BinUnLoad(d);
        }
        loaded.clear();
        if (cBrisaFX::mEnabledFlag) {
            cBrisaFX::DeInit();
        }
        Morwel::SetPlatformTraceSink(nullptr, nullptr);
        cParticleRandomSeed::ResetBaseSeed();
        EXPECT_EQ(heap.live, 0) << "everything given back";
    }
    void Start(u32 instances = 8) { ASSERT_TRUE(cBrisaFX::Init(&heap, &render, instances, 256, 64)); }
    cBrisaEffectDefinition* Load(EffectFileWriter& w) {
        // The block is kept by the fixture because the loader works on the memory it is given.
        // When `blocks` grows, the inner vectors are moved and their buffers stay put, so pointers
        // into earlier blocks hold.
        blocks.push_back(w.Build());
        cBrisaEffectDefinition* d = cBrisaFX::BinLoad(blocks.back().data(), static_cast<u32>(blocks.back().size()));
        if (d != nullptr) {
            loaded.push_back(d);
        }
        return d;
    }
    void Unload(cBrisaEffectDefinition* d) {
        // Taken off the list first, so that TearDown does not unload the same definition again.
        std::erase(loaded, d);
        cBrisaFX::BinUnLoad(d);
    }
    // A particle part whose one descriptor runs `emitterLife` seconds (negative: without end).
    static void Particles(EffectFileWriter& w, float emitterLife) {
        const Ref d = w.ParticleDescriptor(w.ParticleGroup());
        const Ref b = w.ParticleBehaviour(d);
        w.ParticleMaterial(d);
        // A particle life of zero adds nothing to the element duration; the emission test sets a
        // real life after loading.
        w.F32(b, offsetof(cParticleBehaviour, mLifeBase), 0.0f);
        // An endless emitter still gets a life of 1 s in the record, so a result of -1 can only
        // come from the flag.
        w.F32(d, offsetof(cParticleDescriptor, mEmitterLifeBase), emitterLife < 0.0f ? 1.0f : emitterLife);
        w.U32(d, offsetof(cParticleDescriptor, mEmitterLifeInfiniteFlag), emitterLife < 0.0f ? 1u : 0u);
    }
    // A post-processing part whose one descriptor fades in 1 s, lasts `duration` and fades out 1 s.
    static Ref PostPro(EffectFileWriter& w, float duration, const char* plugin = "MOTIONBLUR") {
        const Ref d = w.PostProDescriptor(w.PostProGroup(), plugin);
        w.F32(d, 0, duration).F32(d, 8, 1.0f).F32(d, 12, 1.0f);
        w.PostProBehaviour(d, 8);
        return d;
    }
    struct Handles {
        cParticleLocator* l;
        cParticleScaler* s;
        cParticleTrigger* t;
    };
    static Handles Register() { return {cBrisaFX::LocatorRegister(nullptr), cBrisaFX::ScalerRegister(nullptr), cBrisaFX::TriggerRegister(nullptr)}; }

    Testing::BudgetAllocator heap;
    ParticleTest::RecordingRender render;
    std::vector<std::vector<u8>> blocks;
    std::vector<cBrisaEffectDefinition*> loaded;
    std::vector<std::string> lines;
};

TEST_F(Facade, NothingRunsBeforeStartUp) {
    cBrisaFX::Update(cTime(3000), 0);
    cBrisaFX::Render(cTime(3000), 0, 0, 63);
    EXPECT_TRUE(render.batches.empty());
    EXPECT_FALSE(cBrisaFX::mEnabledFlag);
}

// Every pool taken at start-up may be missing: start-up says so once and leaves effects off.
TEST_F(Facade, AFailedPoolLeavesTheRuntimeOffWithOneLine) {
    // Each budget lets one more allocation through before refusing. Since all values from 0 to 11
    // must fail, start-up takes at least twelve allocations, and each of these failure points has
    // to give back what came before it.
    for (int budget = 0; budget < 12; ++budget) {
        Testing::BudgetAllocator small(budget);
        lines.clear();
        EXPECT_FALSE(cBrisaFX::Init(&small, &render, 8, 256, 64)) << budget;
        EXPECT_FALSE(cBrisaFX::mEnabledFlag);
        ASSERT_EQ(lines.size(), 1u) << budget;
        EXPECT_NE(lines[0].find("cBrisaFX::Init"), std::string::npos);
        // Calling Update after a failed start must do nothing, as the pools it would walk have
        // been released.
        cBrisaFX::Update(cTime(3000), 0);
        EXPECT_EQ(small.live, 0) << budget;
    }
}

TEST_F(Facade, AWrongVersionLoadsAsNothingAndIsLeftAlone) {
    Start();
    EXPECT_EQ(cBrisaFX::BinLoad(nullptr, 0), nullptr);
    EffectFileWriter w;
    Particles(w, 1.0f);
    std::vector<u8> block = w.Build();
    // The version word opens the block with its high byte first, so index 3 is its lowest byte.
    block[3] = 0x11;  // 0x00010011
    const std::vector<u8> before = block;
    EXPECT_EQ(cBrisaFX::BinLoad(block.data(), static_cast<u32>(block.size())), nullptr);
    // Loading works in place, so the version has to be checked before a single byte of the block
    // is changed.
    EXPECT_EQ(block, before);
    EXPECT_EQ(cBrisaEffectManager::mSingleton.mEffectDefCount, 0u);
}

TEST_F(Facade, TheForceListHoldsEachLoadedForceEffectOnce) {
    Start();
    EffectFileWriter plain;
    Particles(plain, 1.0f);
    cBrisaEffectDefinition* noForces = Load(plain);
    ASSERT_NE(noForces, nullptr);
    // A definition without a force group puts nothing on the list.
    EXPECT_EQ(cBrisaForceManager::mSingleton.mpForces, nullptr);

    EffectFileWriter pushing;
    Particles(pushing, 1.0f);
    const Ref forces = pushing.ForceGroup(1);
    pushing.Vector(pushing.Forces(forces), 0, 0.0f, -9.8f, 0.0f);
    cBrisaEffectDefinition* withForces = Load(pushing);
    ASSERT_NE(withForces, nullptr);
    ASSERT_EQ(cBrisaForceManager::mSingleton.mpForces, withForces->mpForces);
    EXPECT_FLOAT_EQ(withForces->mpForces->mpForces[0].mVector.y, -9.8f);

    // Restarting a definition with two live instances links its force effect once, not twice.
    Handles a = Register();
    Handles b = Register();
    cBrisaFX::EffectCreate(withForces, a.l, a.s, a.t, 0);
    cBrisaFX::EffectCreate(withForces, b.l, b.s, b.t, 0);
    // Stopping takes the force effect off the list although both instances still exist; starting
    // links it again.
    cBrisaEffectManager::mSingleton.EffectDefinitionStop(withForces);
    EXPECT_EQ(cBrisaForceManager::mSingleton.mpForces, nullptr);
    cBrisaEffectManager::mSingleton.EffectDefinitionStart(withForces);
    ASSERT_EQ(cBrisaForceManager::mSingleton.mpForces, withForces->mpForces);
    // Linking once per instance would insert the same node twice, and a node put in front of
    // itself points to itself, which would make a walk of the list endless.
    EXPECT_EQ(withForces->mpForces->mpNext, nullptr) << "the list does not loop";

    // Unloading a definition whose force effect is not listed leaves the list as it is.
    cBrisaForceManager::mSingleton.DefinitionRemove(withForces);
    Unload(noForces);
    EXPECT_EQ(cBrisaForceManager::mSingleton.mpForces, nullptr);
    // The instances go before TearDown unloads their definition. The loop ends because each
    // destroy takes the head off mpEffects.
    while (cBrisaEffectManager::mSingleton.mpEffects != nullptr) {
        cBrisaFX::EffectDestroy(cBrisaEffectManager::mSingleton.mpEffects);
    }
}

TEST_F(Facade, InstancesNeedAllTheirBindingsAndComeFromAFixedPool) {
    // A pool of four instances, so the fifth create below has to fail.
    Start(4);
    EffectFileWriter w;
    Particles(w, 1.0f);
    cBrisaEffectDefinition* def = Load(w);
    ASSERT_NE(def, nullptr);
    Handles h = Register();
    EXPECT_EQ(cBrisaFX::EffectCreate(def, h.l, nullptr, h.t, 0), nullptr);
    EXPECT_EQ(cBrisaFX::EffectCreate(nullptr, h.l, h.s, h.t, 0), nullptr);
    // A refused create must not use up a place in the pool.
    EXPECT_EQ(cBrisaEffectManager::mSingleton.mEffectCount, 0u);
    std::vector<cBrisaEffectInstance*> live;
    for (int i = 0; i < 4; ++i) {
        live.push_back(cBrisaFX::EffectCreate(def, h.l, h.s, h.t, 0x11));
        ASSERT_NE(live.back(), nullptr);
    }
    EXPECT_EQ(cBrisaFX::EffectCreate(def, h.l, h.s, h.t, 0), nullptr) << "the fifth of a pool of four";
    EXPECT_EQ(cBrisaEffectManager::mSingleton.mEffectCount, 4u);
    EXPECT_EQ(def->mpBindings, &live[3]->mBindings) << "newest first";
    EXPECT_EQ(live[0]->mBindings.mFilterTag, 0x11u);
    EXPECT_EQ(live[0]->mBindings.mParticleTint.m_RGBA, 0xFFFFFFFFu);
    cBrisaFX::EffectSetFilterTag(live[0], 0x21);
    EXPECT_EQ(live[0]->mBindings.mFilterTag, 0x21u);
    cBrisaFX::EffectSetFilterTag(nullptr, 0x21);
    // The definition has one particle descriptor, so four instances make four emitters; destroying
    // them has to bring this count back to zero.
    EXPECT_EQ(cParticleEmitterManager::mSingleton.mUsedCount, 4u) << "one emitter per instance";
    for (cBrisaEffectInstance* i : live) {
        cBrisaFX::EffectDestroy(i);
    }
    cBrisaFX::EffectDestroy(nullptr);
    EXPECT_EQ(def->mpBindings, nullptr);
    EXPECT_EQ(cBrisaEffectManager::mSingleton.mEffectCount, 0u);
    EXPECT_EQ(cParticleEmitterManager::mSingleton.mUsedCount, 0u);
}

TEST_F(Facade, TriggersKeepTheEarliestStartOfAnOnPeriod) {
    Start();
    cParticleTrigger* t = cBrisaFX::TriggerRegister(nullptr);
    cBrisaFX::TriggerUpdate(t, 1, cTime(30000));
    // An earlier time while the trigger is already on pulls the start back from 30000 to 24000.
    // The later 27000 below moves only the current time.
    cBrisaFX::TriggerUpdate(t, 1, cTime(24000));
    EXPECT_EQ(t->mTimeStart, cTime(24000));
    EXPECT_EQ(t->mTime, cTime(24000));
    cBrisaFX::TriggerUpdate(t, 1, cTime(27000));
    EXPECT_EQ(t->mTimeStart, cTime(24000));
    EXPECT_EQ(t->mTime, cTime(27000));
    // Going from on to off records the stop time; a second off at 39000 must not move it from
    // 36000.
    cBrisaFX::TriggerUpdate(t, 0, cTime(36000));
    EXPECT_EQ(t->mTimeStop, cTime(36000));
    cBrisaFX::TriggerUpdate(t, 0, cTime(39000));
    EXPECT_EQ(t->mTimeStop, cTime(36000)) << "already off";
    EXPECT_EQ(t->mFlag, 0u);
    cBrisaFX::TriggerUpdate(nullptr, 1, cTime(1));
    cParticleScaler* s = cBrisaFX::ScalerRegister(nullptr);
    cBrisaFX::ScalerUpdate(s, 2.5f, cTime(0));
    EXPECT_FLOAT_EQ(s->mScale, 2.5f);
    cBrisaFX::ScalerUpdate(nullptr, 2.5f, cTime(0));
}

TEST_F(Facade, DurationsCombineToTheLongestOrNoEnd) {
    Start();
    struct Case {
        float particles;  // < -5: no particle part
        float postPro;    // < -5: no post-processing part; -1: for ever
        bool lights;
        float emitter;
        float element;
    };
    // The emitter duration is the longest of the parts, or -1 if one has no end: in the second
    // case the particles give 1.5 and post-processing 1 + 3 + 1 = 5, so 5 is expected. The element
    // duration is 0 where there is no post-processing part, because the particles are written with
    // a life of zero.
    const Case cases[] = {
        {-1.0f, 3.0f, false, -1.0f, 1.0f},   // particles without end win whatever follows
        {1.5f, 3.0f, false, 5.0f, 1.0f},     // post-processing 1 + 3 + 1
        {1.5f, -9.0f, false, 1.5f, 0.0f},
        {-9.0f, -1.0f, false, -1.0f, 1.0f},
        {-9.0f, -9.0f, true, 0.0f, 0.0f},    // only lights
    };
    for (const Case& c : cases) {
        EffectFileWriter w;
        // The limit of -5 keeps the two negative markers apart: -9 leaves the part out, while -1
        // adds it without an end.
        if (c.particles > -5.0f) {
            Particles(w, c.particles);
        }
        if (c.postPro > -5.0f) {
            const Ref d = PostPro(w, c.postPro < 0.0f ? 1.0f : c.postPro);
            // The endless case keeps a duration of 1 s in the record, so here too the flag must
            // outweigh the number.
            w.U32(d, 16, c.postPro < 0.0f ? POSTPRO_DO_INFINITE : 0u);
        }
        if (c.lights) {
            w.LightBehaviour(w.LightDescriptor(w.LightGroup()));
        }
        cBrisaEffectDefinition* d = Load(w);
        ASSERT_NE(d, nullptr);
        EXPECT_FLOAT_EQ(cBrisaFX::DefinitionGetEmitterDuration(d), c.emitter) << c.particles << " " << c.postPro;
        EXPECT_FLOAT_EQ(cBrisaFX::DefinitionGetElementDuration(d), c.element) << c.particles << " " << c.postPro;
    }
    EXPECT_FLOAT_EQ(cBrisaFX::DefinitionGetEmitterDuration(nullptr), 0.0f);
    EXPECT_FLOAT_EQ(cBrisaFX::DefinitionGetElementDuration(nullptr), 0.0f);
    // With no pass having changed the state, both edges come back as they were given.
    EXPECT_FLOAT_EQ(gBrisaState.CalculateX0(0.2f, 0.8f), 0.2f);
    EXPECT_FLOAT_EQ(gBrisaState.CalculateX1(0.2f, 0.8f), 0.8f);
    ASSERT_NE(cBrisaTextParser::mSingleton.mpBefName, nullptr);
    EXPECT_STREQ(cBrisaTextParser::mSingleton.mpBefName, "tool.bef");
}

// An instance on a loaded definition emits, and its particles reach the renderer in the pass of its tag.
TEST_F(Facade, AnInstanceEmitsAndIsDrawnInItsOwnPass) {
    Start();
    EffectFileWriter w;
    Particles(w, -1.0f);
    cBrisaEffectDefinition* def = Load(w);
    ASSERT_NE(def, nullptr);
    // The loaded records are written directly, before the instance is created, so its emitter
    // starts with these values.
    cParticleBehaviour* b = def->mpParticles->mpDescriptors->mpBehaviours;
    // A life of 5 s outlasts the one second simulated, so no particle dies before it is counted.
    b->mLifeBase = 5.0f;
    b->mEmissionRateBase = 10.0f;
    Handles h = Register();
    cBrisaEffectInstance* fx = cBrisaFX::EffectCreate(def, h.l, h.s, h.t, 0x10);
    // Times here count three units to a millisecond, so 3000 switches the trigger on at 1000 ms,
    // the time of the first update.
    cBrisaFX::TriggerUpdate(h.t, 1, cTime(3000));
    for (s32 ms = 1000; ms <= 2000; ms += 100) {
        cBrisaFX::Update(cTime(3 * ms), 0x10);
        // An update for another pass at the same time must not emit for this instance, or the
        // count below would exceed 11.
        cBrisaFX::Update(cTime(3 * ms), 0x00);
    }
    cBrisaFX::Render(cTime(6000), 0x00, 0, 63);
    EXPECT_TRUE(render.batches.empty()) << "another pass";
    cBrisaFX::Render(cTime(6000), 0x10, 0, 63);
    ASSERT_EQ(render.batches.size(), 1u);
    // At 10 particles a second one is due every 100 ms, and both ends count: (2000 - 1000) / 100 +
    // 1 = 11.
    EXPECT_EQ(render.batches[0].particles.size(), 11u);  // 1000 to 2000 ms, every 100 ms
    cBrisaFX::EffectDestroy(fx);
}

}  // namespace
