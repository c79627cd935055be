// Particle records (build, blend, durations, editing), materials, and the plugins' registration and
// behaviour values.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "BrisaPlugins.h"
#include "BrisaRecords.h"
#include "BrisaSmallAlloc.h"
#include "BrisaTokenTables.h"
#include "ParticleRender.h"
#include "testing/budget_allocator.h"

namespace {

// Gives each test a counting heap behind the static record allocator and takes it away again, so
// allocations left over by one test show up in that test.
class Records : public ::testing::Test {
protected:
    void SetUp() override {
        BrisaPrepareTables();
        BrisaParticleRecords::SetAllocator(&heap);
        // This counter is global and the editing test leaves it at 1, so it has to start from 0
        // for the absolute numbers checked there.
        gParticleDescriptorBehCount = 0;
    }
    void TearDown() override {
        BrisaParticleRecords::SetAllocator(nullptr);
        // A test may have set a renderer that lives on its own stack and is gone by now; the
        // singleton must not keep that pointer.
        cParticleRenderMaterial::mSingleton.mpRenderer = nullptr;
        EXPECT_EQ(heap.live, 0) << "every editing allocation given back";
    }
    Testing::BudgetAllocator heap;
};

// Colours by their bytes from the most significant (alpha) down.
cColour8 Bytes(u32 b0, u32 b1, u32 b2, u32 b3) { return cColour8((b0 << 24) | (b1 << 16) | (b2 << 8) | b3); }

TEST_F(Records, BehaviourBuildDerivesColourRangeStepsAndFades) {
    cParticleBehaviour b;
    b.Init();
    b.mRGBA0 = Bytes(0x80, 0x10, 0x20, 0x30);
    b.mRGBA1 = Bytes(0x40, 0x20, 0x10, 0x30);
    // Steps 1 and 3 are switched on and 2 is not, to show that Build packs the used ones together.
    b.mFlags = PARTICLE_BEH_DO_COLOURSTEP1 | PARTICLE_BEH_DO_COLOURSTEP3;
    b.mColour[1] = cColour8(0x01020304u);
    b.mColour[3] = cColour8(0x05060708u);
    b.mColourTime[1] = 0.25f;
    b.mColourTime[3] = 0.75f;
    b.mAlphaFadeIn = 0.25f;
    b.mAlphaFadeOut = 0.75f;
    b.mDragFactor = 0.5f;
    b.Build();
    // Base is the smaller of the two colours byte by byte and Var the distance between them: alpha
    // 0x80 and 0x40 give 0x40 and 0x40, the next byte 0x10 and 0x20 gives 0x10 and 0x10.
    EXPECT_EQ(b.mRGBABase, Bytes(0x40, 0x10, 0x10, 0x30));
    EXPECT_EQ(b.mRGBAVar, Bytes(0x40, 0x10, 0x10, 0x00));
    // The difference keeps its sign, second colour minus first, and runs from the lowest byte in x
    // to alpha in w: 0x10 - 0x20 = -16 in y, 0x40 - 0x80 = -64 in w.
    EXPECT_EQ(b.mRGBADiff.x, 0.0f);
    EXPECT_EQ(b.mRGBADiff.y, -16.0f);
    EXPECT_EQ(b.mRGBADiff.z, 16.0f);
    EXPECT_EQ(b.mRGBADiff.w, -64.0f);
    // Step 1 lands in slot 0 and step 3 in slot 1, together with its time of 0.75.
    EXPECT_EQ(b.mColourSteps, 2u);
    EXPECT_EQ(b.mColourStepRGBA[0], cColour8(0x01020304u));
    EXPECT_EQ(b.mColourStepRGBA[1], cColour8(0x05060708u));
    EXPECT_EQ(b.mRGBATime[1], 0.75f);
    EXPECT_EQ(b.mColourStepsRGBAv[1].x, 8.0f) << "the low byte first";
    EXPECT_EQ(b.mColourStepsRGBAv[1].w, 5.0f);
    // The inverse of the time between the two kept steps, 1 / (0.75 - 0.25) = 2. The last step has
    // no successor and gets a tiny number in place of a division.
    EXPECT_FLOAT_EQ(b.mDivisors[0], 2.0f);
    EXPECT_EQ(b.mDivisors[1], 1.0e-30f);
    // The fades are stored as factors: 1 / 0.25 = 4 and -1 / (1 - 0.75) = -4. The squared drag
    // gives 1 / (0.5 * 0.5) = 4.
    EXPECT_FLOAT_EQ(b.mAlphaFadeInInv, 4.0f);
    EXPECT_FLOAT_EQ(b.mNegInvOneMinusAlphaFadeOut, -4.0f);
    EXPECT_FLOAT_EQ(b.mOneOverDragFactor2, 4.0f);
    // life, position, velocity, acceleration, then size x of start, growth and acceleration
    EXPECT_EQ(b.mBVCompiled.size, 1u + 9u + 3u);

    // The edge values of the same formulas. A fade-in of 0 and a fade-out of 1 would both divide
    // by zero, so the factors fall back to 1 and -1, and a drag as small as 0.0001 gives an
    // inverse of 0 instead of 10000.
    b.mAlphaFadeIn = 0.0f;
    b.mAlphaFadeOut = 1.0f;
    b.mDragFactor = 0.0001f;
    // Assigned and not added, so the colour steps from above are off for this second Build.
    b.mFlags = PARTICLE_BEH_DO_RADIAL | PARTICLE_BEH_DO_OFFSETROT | PARTICLE_BEH_DO_ROTXYZ | PARTICLE_BEH_DO_SIZEXYZ;
    b.mRGBAVarianceMode = RGBA_VARIANCE_LINEAR;
    b.Build();
    EXPECT_EQ(b.mAlphaFadeInInv, 1.0f);
    EXPECT_EQ(b.mNegInvOneMinusAlphaFadeOut, -1.0f);
    EXPECT_EQ(b.mOneOverDragFactor, 0.0f);
    EXPECT_EQ(b.mBVCompiled.size, 41u) << "every optional group";
}

// Compares the builder's range with a sampled one for 50 random motions; the fixed seed makes each
// run use the same ones. Base and variance may both be negative, so the variance can extend the
// range in either direction.
TEST_F(Records, RadiusBuilderBoundsMatchBruteForceSamplingOfTheMotion) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    for (int trial = 0; trial < 50; ++trial) {
        const float p0 = value(random), dp = value(random), v = value(random), dv = value(random);
        const float a = value(random), da = value(random), life = 0.5f + std::fabs(value(random));
        cParticleRadiusBuilder builder;
        builder.Build(p0, dp, v, dv, a, da, life);
        float lo = 1e30f, hi = -1e30f;
        // At a fixed time the position is linear in start, velocity and acceleration, so its
        // extremes lie where each of them is either at its base or at base plus variance. That
        // makes 2 * 2 * 2 = 8 corners.
        for (int corner = 0; corner < 8; ++corner) {
            const float cp = p0 + ((corner & 1) ? dp : 0.0f);
            const float cv = v + ((corner & 2) ? dv : 0.0f);
            const float ca = a + ((corner & 4) ? da : 0.0f);
            // Time has to be stepped, because the curve may turn inside the lifetime. With a life
            // of at most 2.5 s and an acceleration of at most 4, the samples miss a turning point
            // by less than a millionth, far below the tolerance.
            for (int step = 0; step <= 4000; ++step) {
                const float t = life * step / 4000.0f;
                // The acceleration term has no factor of one half; the builder uses the same
                // convention.
                const float p = cp + cv * t + ca * t * t;
                lo = p < lo ? p : lo;
                hi = p > hi ? p : hi;
            }
        }
        EXPECT_NEAR(builder.mMin, lo, 1e-3f) << trial;
        EXPECT_NEAR(builder.mMax, hi, 1e-3f) << trial;
    }
    // p(t) = 1 + 2t - t^2 over 3 s on x: 2 at t = 1, -2 at the end; size 0.5 on every axis:
    // hi = (2.5, 0.5, 0.5), lo = (-1.5, 0.5, 0.5); the radius is the longer, scaled.
    cParticleBehaviour b;
    b.Init();
    b.mPosBase = cVector(1, 0, 0);
    b.mVelBase = cVector(2, 0, 0);
    b.mAccBase = cVector(-1, 0, 0);
    // Without the flag for separate sizes the x value counts for all three axes, so the zeros in y
    // and z do not make the particle flat.
    b.mSizeXYZBase = cVector(0.5f, 0, 0);
    b.mLifeBase = 3.0f;
    b.mScale = 2.0f;
    b.Build();
    // 2.5² + 0.5² + 0.5² = 6.75 for the upper corner against 2.75 for the lower one. The scale of
    // 2 multiplies the root.
    EXPECT_FLOAT_EQ(b.mRadius, 2.0f * std::sqrt(6.75f));
}

TEST_F(Records, LerpTakesSwitchesFromTheNearerKey) {
    cParticleBehaviour a, b, out;
    a.Init();
    b.Init();
    out.Init();
    a.mFlags = 0x10;
    b.mFlags = 0x20;
    a.mEmissionCountClamp = 1;
    b.mEmissionCountClamp = 2;
    a.mLifeBase = 1.0f;
    b.mLifeBase = 3.0f;
    a.mVelBase = cVector(0, 0, 0, 5);
    b.mVelBase = cVector(2, 2, 2, 9);
    // A marker: the w of the velocity must survive the blend, although both sources have another
    // one.
    out.mVelBase.w = 7.0f;
    cParticleWaveForm wave;
    // The blend hands on the pointer and does not copy the wave form, so its contents do not
    // matter here.
    b.mpWaveFormX = &wave;
    // Exactly half way already counts as nearer to the second key, while 0.4999 below takes the
    // first. Numbers are blended: 1 and 3 give a life of 2.
    out.Lerp(&a, &b, 0.5f);
    EXPECT_EQ(out.mFlags, 0x20u);
    EXPECT_EQ(out.mEmissionCountClamp, 2u);
    EXPECT_EQ(out.mpWaveFormX, &wave);
    EXPECT_FLOAT_EQ(out.mLifeBase, 2.0f);
    EXPECT_FLOAT_EQ(out.mVelBase.x, 1.0f);
    EXPECT_EQ(out.mVelBase.w, 7.0f);
    out.Lerp(&a, &b, 0.4999f);
    EXPECT_EQ(out.mFlags, 0x10u);
    EXPECT_EQ(out.mpWaveFormX, nullptr);
}

TEST_F(Records, DurationsAddUpAndInfiniteWins) {
    cParticleDescriptor parent, child;
    parent.Init();
    child.Init();
    cParticleBehaviour key;
    key.Init();
    key.mLifeBase = 2.0f;
    key.mLifeVariance = 0.5f;
    parent.mpBehaviours = &key;
    parent.mEmitterLifeInfiniteFlag = 0;
    parent.mPauseTime = 1.0f;
    // The longest particle life is 2 + 0.5 = 2.5 s; the pause and the emitter's own life add 1 s
    // each. GetParticleDurationMax leaves these two out.
    EXPECT_FLOAT_EQ(parent.GetDurationMax(), 2.5f + 1.0f + 1.0f);
    EXPECT_FLOAT_EQ(parent.GetParticleDurationMax(), 2.5f);
    // Init leaves the child endless, as its flag has not been cleared yet. An endless duration is
    // reported as -1.
    parent.mpChild = &child;
    EXPECT_FLOAT_EQ(parent.GetDurationMax(), -1.0f) << "an endless child makes its parent endless";
    child.mEmitterLifeInfiniteFlag = 0;
    // The child has no keys and no pause, so it adds just its emitter life of 1 s to the parent's
    // 4.5 s.
    EXPECT_FLOAT_EQ(parent.GetDurationMax(), 4.5f + 1.0f);
    parent.mEmitterLifeInfiniteFlag = 1;
    EXPECT_FLOAT_EQ(parent.GetDurationMax(), -1.0f);
}

TEST_F(Records, MaterialBuildWeighsMeshesAndCountsFrames) {
    struct Case {
        u32 flags;
        u32 weights[2];
        float intervals[2];
        u8 x, y;
        s32 frames;
    };
    // The intervals are running sums of the weights over their total: 30 and 70 give 0.3 and 1. A
    // mesh that is not switched on adds nothing, so its 70 is ignored and both intervals are 1;
    // weights of zero give 0 and no division. The frame count is x times y and at least 1, as for
    // 4 by 0.
    const Case cases[] = {
        {PARTICLE_MAT_DO_MESH0 | PARTICLE_MAT_DO_MESH1, {0, 0}, {0.0f, 0.0f}, 4, 0, 1},
        {PARTICLE_MAT_DO_MESH0 | PARTICLE_MAT_DO_MESH1, {30, 70}, {0.3f, 1.0f}, 4, 2, 8},
        {PARTICLE_MAT_DO_MESH0, {30, 70}, {1.0f, 1.0f}, 1, 1, 1},
    };
    for (const Case& c : cases) {
        cParticleMaterial m;
        m.Init();
        m.mFlags |= c.flags | PARTICLE_MAT_FLAG_INTERFRAMEBLEND;
        m.mMeshPercentages[0] = c.weights[0];
        m.mMeshPercentages[1] = c.weights[1];
        m.mXFrames = c.x;
        m.mYFrames = c.y;
        m.Build();
        EXPECT_FLOAT_EQ(m.mMeshIntervals[0], c.intervals[0]);
        EXPECT_FLOAT_EQ(m.mMeshIntervals[1], c.intervals[1]);
        EXPECT_EQ(m.mFrameCount, c.frames);
        EXPECT_EQ(m.mFlags & PARTICLE_MAT_FLAG_INTERFRAMEBLEND, 0u) << "blending frames needs several frames";
    }
}

// Keeps the materials registered with the renderer; a second release of one is counted as a fault.
class CountingRenderer final : public iParticleRender {
public:
    void Render(sParticle*, cMatrix**, u32, u32, cParticleEmitter*) override {}
    void TextureRegister(cParticleMaterial* material, char*) override { registered.insert(material); }
    // erase gives the number of elements removed, so a material that is not in the set shows up as
    // 0.
    void TextureUnRegister(cParticleMaterial* material) override { faults += registered.erase(material) == 1 ? 0 : 1; }
    std::set<cParticleMaterial*> registered;
    int faults = 0;
};

TEST_F(Records, UnBuildGivesBackEveryChildsMaterial) {
    CountingRenderer renderer;
    cParticleRenderMaterial::mSingleton.mpRenderer = &renderer;
    cParticleDescriptor root;
    // The tree has two siblings and a child below the second, so a walk that stops after the first
    // child or after one level would leave materials registered.
    root.Init();
    cParticleDescriptor* first = root.DescriptorAdd();
    cParticleDescriptor* second = root.DescriptorAdd();
    cParticleDescriptor* grandchild = second->DescriptorAdd();
    for (cParticleDescriptor* d : {&root, first, second, grandchild}) {
        ASSERT_NE(d, nullptr);
        d->MaterialAdd()->mpTextureName = "spark";
    }
    root.Build();
    EXPECT_EQ(renderer.registered.size(), 4u);
    root.UnBuild();
    EXPECT_TRUE(renderer.registered.empty()) << "siblings and their children too";
    EXPECT_EQ(renderer.faults, 0);
    for (cParticleDescriptor* d : {&root, first, second, grandchild}) {
        // The names are string literals, not allocations, so they are taken out before DeInit
        // releases what the tree owns.
        d->mpMaterial->mpTextureName = nullptr;
    }
    root.DeInit();
}

TEST_F(Records, EditingCountsOnlyWhatItAppendedAndFreesWhatItReplaces) {
    cParticleDescriptor d;
    d.Init();
    ASSERT_NE(d.BehaviourAdd(), nullptr);
    EXPECT_EQ(d.mBehaviourCount, 1);
    EXPECT_EQ(d.mpBehaviour, d.mpBehaviours);
    // The first allocation goes to mpBehaviourTemp and the next one, for the list, fails. The
    // scratch record stays for later adds.
    heap.budget = 1;  // the scratch behaviour, then nothing
    EXPECT_EQ(d.BehaviourAdd(), nullptr);
    EXPECT_NE(d.mpBehaviourTemp, nullptr);
    EXPECT_EQ(d.mBehaviourCount, 1) << "a failed allocation appends and counts nothing";
    // The global counter includes the scratch behaviour: one from the first add and one from this,
    // although the descriptor's own count stays at 1.
    EXPECT_EQ(gParticleDescriptorBehCount, 2);
    heap.budget = Testing::BudgetAllocator::kUnlimited;

    cParticleMaterial* first = d.MaterialAdd();
    ASSERT_NE(first, nullptr);
    const int live = heap.live;
    cParticleMaterial* second = d.MaterialAdd();
    ASSERT_NE(second, nullptr);
    // One allocated and one freed leave the number as it was; the pointer first is dangling from
    // here on.
    EXPECT_EQ(heap.live, live) << "the replaced material is freed";

    cParticleBehaviour* extra = d.BehaviourAdd();
    cParticleWaveForm* wave = extra->WaveFormAdd(WAVEFORM_RGB);
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(extra->mpWaveFormRGB, wave);
    EXPECT_EQ(wave->mType, u32{PARTICLE_WAVE_SIN});
    // A number that names no wave form slot gives null.
    EXPECT_EQ(extra->WaveFormAdd(9), nullptr);
    d.BehaviourRemove(extra);
    EXPECT_EQ(d.mBehaviourCount, 1);
    cParticleBehaviour stranger;
    // Lives on the stack and is in no list, so the descriptor must neither count it off nor free
    // it.
    stranger.Init();
    d.BehaviourRemove(&stranger);
    EXPECT_EQ(d.mBehaviourCount, 1) << "a behaviour of another list is not counted off";

    // A name inside a loaded block is not the small allocator's: it is dropped, not freed.
    static const char block[] = "flame";
    d.mpName = block;
    // The third add brought the global counter to 3. DeInit takes off the listed behaviour and the
    // scratch one, which leaves 1 for the behaviour that was removed by hand.
    d.DeInit();
    EXPECT_EQ(d.mpName, nullptr);
    EXPECT_EQ(gParticleDescriptorBehCount, 1) << "removing a behaviour leaves the count; de-initialising lowers it";
}

TEST_F(Records, PluginsRegisterInOrderAndAreFoundByAnyCase) {
    cBrisaGeomPluginManager& geom = cBrisaGeomPluginManager::mSingleton;
    geom.AppInit(&heap);
    EXPECT_EQ(geom.mPluginCount, 4u);
    std::vector<std::string> order;
    for (cBrisaGeomPlugin* p = geom.mpPlugins; p != nullptr; p = p->mpNext) {
        order.push_back(p->GetpName());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Sphere", "Quad", "Cylinder", "Cube"}));
    EXPECT_EQ(geom.GetpPlugin("SPHERE"), geom.mpPlugins);
    EXPECT_EQ(geom.GetpPlugin("Spline"), nullptr) << "never registered";
    EXPECT_EQ(geom.GetpPlugin(nullptr), nullptr);
    // The manager is a singleton that outlives the test, so it has to give its plugins back to
    // this test's heap before TearDown counts.
    geom.AppDeInit();
    EXPECT_EQ(geom.mpPlugins, nullptr);

    cBrisaPostProPluginManager& post = cBrisaPostProPluginManager::mSingleton;
    post.AppInit(&heap);
    EXPECT_EQ(post.mPluginCount, 9u);
    // The list is in the order of mID. It runs against the table order of
    // BrisaPostProPluginByIndex: BLOOM has index 0 and mID 8, TEXTURETINT index 8 and mID 0.
    const char* ids[] = {"TEXTURETINT", "FASTTINT", "MOTIONBLUR", "LENS", "GLOOM", "FLEXIBLETINT", "CAMERASHAKE", "BULGE", "BLOOM"};
    for (u32 id = 0; id < 9; ++id) {
        cBrisaPostProPlugin* plugin = post.GetpPlugin(ids[id]);
        ASSERT_NE(plugin, nullptr) << ids[id];
        EXPECT_EQ(plugin->mID, id) << ids[id];
    }
    EXPECT_EQ(post.GetpPlugin("bloom")->IsMixable(), 1u);
    EXPECT_EQ(post.GetpPlugin("Lens")->IsMixable(), 0u);
    post.AppDeInit();
    EXPECT_EQ(post.mpPlugins, nullptr);
}

// BehaviourInit gives the neutral state and BehaviourSetDefaults the values a new effect starts
// with. The plugins come straight from the table here, without a manager or a heap.
TEST_F(Records, PluginBehavioursTakeTheirNeutralAndDefaultValues) {
    cBrisaPostProPlugin* bloom = BrisaPostProPluginByIndex(0);
    // Zeroed first, so values other than 0, such as mU1 of 1, must have been written by
    // BehaviourInit.
    cBrisaPostProBehaviourBloom b{};
    auto* base = reinterpret_cast<cBrisaPostProBehaviour*>(&b);
    bloom->BehaviourInit(base);
    EXPECT_EQ(b.mMips[0].mRGBA.m_RGBA, 0u);
    EXPECT_EQ(b.mMips[3].mU1, 1.0f);
    bloom->BehaviourSetDefaults(base);
    EXPECT_EQ(b.mMips[0].mRGBA.m_RGBA, 0x80808080u);
    EXPECT_EQ(b.mLuminance, 1.0f);
    EXPECT_EQ(BrisaPostProPluginByIndex(4)->GetpName(), std::string("GLOOM"));
    cBrisaPostProBehaviourGloom g{};
    BrisaPostProPluginByIndex(4)->BehaviourSetDefaults(reinterpret_cast<cBrisaPostProBehaviour*>(&g));
    EXPECT_EQ(g.mLuminance, 0.5f);

    cBrisaPostProBehaviourCameraShake shake{};
    cBrisaPostProPlugin* camera = BrisaPostProPluginByIndex(2);
    camera->BehaviourInit(reinterpret_cast<cBrisaPostProBehaviour*>(&shake));
    EXPECT_EQ(shake.mWaveForms[5].mAmp, 0.0f);
    EXPECT_EQ(shake.mWaveForms[5].mType, u32{PARTICLE_WAVE_SIN});
    camera->BehaviourSetDefaults(reinterpret_cast<cBrisaPostProBehaviour*>(&shake));
    EXPECT_EQ(shake.mWaveForms[0].mAmp, 1.0f);
    EXPECT_EQ(shake.mDecayRadiusMax, 25.0f);
    EXPECT_EQ(shake.mPosBase.y, 0.1f);

    cBrisaPostProBehaviourTextureTint tint{};
    cBrisaPostProPlugin* texture = BrisaPostProPluginByIndex(8);
    texture->BehaviourInit(reinterpret_cast<cBrisaPostProBehaviour*>(&tint));
    EXPECT_EQ(tint.mBlendMode, 24u);
    texture->BehaviourSetDefaults(reinterpret_cast<cBrisaPostProBehaviour*>(&tint));
    EXPECT_EQ(tint.mBlendMode, 1u);
    EXPECT_EQ(tint.mOuterRadius, 2.0f);

    // The plugin's token lerp blends its members only.
    cBrisaPostProBehaviourMotionBlur a{nullptr, 0.0f}, c{nullptr, 1.0f}, out{nullptr, 5.0f};
    const auto* from = reinterpret_cast<const cBrisaPostProBehaviour*>(&a);
    const auto* to = reinterpret_cast<const cBrisaPostProBehaviour*>(&c);
    BrisaPostProPluginByIndex(6)->Lerp(reinterpret_cast<cBrisaPostProBehaviour*>(&out), *from, *to, 0.25f);
    EXPECT_FLOAT_EQ(out.mBlurriness, 0.25f);

    cBrisaGeomBehaviourSphere sphere{};
    BrisaGeomPluginByIndex(4)->BehaviourInit(reinterpret_cast<cBrisaGeomBehaviour*>(&sphere));
    EXPECT_EQ(sphere.mSubdivisions, 8u);
    EXPECT_EQ(sphere.mV1, 1.0f);
}

}  // namespace
