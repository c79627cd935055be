// Geometry effects: a descriptor's timeline (pause, fades, loop, switch-off, infinite), its trajectories,
// the plugins' registration order and lookup, the emitters per live instance and the render loop, the
// durations, and the editing calls with their material teardown.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BrisaFX.h"
#include "BrisaGeom.h"
#include "BrisaPlugins.h"
#include "BrisaRecords.h"
#include "ParticleRender.h"
#include "ParticleSystem.h"
#include "testing/budget_allocator.h"

namespace {

cTime At(float seconds) { return cTime(static_cast<s32>(seconds * 3000.0f + 0.5f)); }

struct Drawn {
    const char* plugin;
    const cBrisaGeomDescriptor* descriptor;
    cBrisaBindings* bindings;
    float t;
};
std::vector<Drawn> gDrawn;

template <const char* kName>
void Record(cBrisaGeomBehaviour*, const cBrisaGeomDescriptor* d, sBrisaGeomDesTransform* t, cBrisaBindings* b) {
    gDrawn.push_back({kName, d, b, t->mTimeDiff});
}
constexpr char kCube[] = "Cube";
constexpr char kCylinder[] = "Cylinder";
constexpr char kQuad[] = "Quad";
constexpr char kSphere[] = "Sphere";
constexpr sBrisaGeomRenderHooks kRecorder = {&Record<kCube>, &Record<kCylinder>, &Record<kQuad>, &Record<kSphere>};

class TextureRecorder final : public iParticleRender {
public:
    void Render(sParticle*, cMatrix**, u32, u32, cParticleEmitter*) override {}
    void TextureRegister(cParticleMaterial*, char*) override {}
    void TextureUnRegister(cParticleMaterial* m) override { unregistered.push_back(m); }
    std::vector<cParticleMaterial*> unregistered;
};

class GeomEffects : public ::testing::Test {
protected:
    void SetUp() override {
        cBrisaGeomSystem::mSingleton.AppInit(&heap);
        cBrisaGeomPluginManager::mSingleton.AppInit(&heap);
        BrisaSetGeomRenderHooks(&kRecorder);
        gDrawn.clear();
        effect = cBrisaGeomEffectManager::mSingleton.EffectCreate("Shapes");
        ASSERT_NE(effect, nullptr);
        d = effect->DescriptorAdd("Cube");
        ASSERT_NE(d, nullptr);
        ASSERT_NE(d->BehaviourAdd(), nullptr);
        std::memset(static_cast<void*>(&bindings), 0, sizeof bindings);
        bindings.mpTrigger = &trigger;
        bindings.mFilterTag = 0x10;
        bindings.mSeed.mSeed = 0x12345678u;
    }
    void TearDown() override {
        cBrisaGeomEffectManager::mSingleton.BindingsRemove(effect, &bindings);
        cBrisaGeomEffectManager::mSingleton.EffectDestroy(effect);
        BrisaSetGeomRenderHooks(nullptr);
        cParticleRenderMaterial::mSingleton.mpRenderer = nullptr;
        cBrisaGeomPluginManager::mSingleton.AppDeInit();
        EXPECT_EQ(heap.live, 0) << "every record freed";
    }
    void SwitchOn(float at) {
        trigger.mFlag = 1;
        trigger.mTime = trigger.mTimeStart = At(at);
    }
    void SwitchOff(float at) {
        trigger.mFlag = 0;
        trigger.mTimeStop = At(at);
    }
    u32 State(float now, sBrisaGeomDesTransform* t = nullptr) {
        sBrisaGeomDesTransform local;
        return d->Update(At(now), bindings, t != nullptr ? t : &local);
    }

    Testing::BudgetAllocator heap;
    cBrisaGeomEffect* effect = nullptr;
    cBrisaGeomDescriptor* d = nullptr;
    cBrisaBindings bindings;
    cParticleTrigger trigger{};
};

TEST_F(GeomEffects, TimelinePauseFadesLoopAndSwitchOff) {
    d->mFlags = 0;
    d->mPauseTime = 1.0f;
    d->mFadeInTime = 0.5f;
    d->mDuration = 2.0f;
    d->mFadeOutTime = 0.5f;
    SwitchOn(10.0f);
    const struct {
        float after;
        u32 state;
    } cases[] = {{0.2f, 0}, {1.2f, 1}, {2.0f, 2}, {3.7f, 3}, {4.0f, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(State(10.0f + c.after), c.state) << c.after << " s after the start";
    }
    // Switched off at 12: fading out until 12.5, gone afterwards; without a fade-out gone at once.
    SwitchOff(12.0f);
    EXPECT_EQ(State(12.2f), 3u);
    EXPECT_EQ(State(12.6f), 0u);
    d->mFadeOutTime = 0.0f;
    EXPECT_EQ(State(12.0f), 0u);
    // A loop of 2 s without a pause: 5.5 s after the start the local time is 1.5 s.
    SwitchOn(20.0f);
    d->mPauseTime = 0.0f;
    d->mLoopTime = 2.0f;
    d->mFadeInTime = 0.0f;
    sBrisaGeomDesTransform t;
    EXPECT_EQ(State(25.5f, &t), 2u);
    EXPECT_NEAR(t.mTimeDiff, 1.5f, 1e-3f);
    // Infinite: full long after its duration until the trigger goes off; disabled: never; no trigger: never.
    d->mLoopTime = 0.0f;
    d->mFlags = GEOM_FLAG_INFINITE;
    EXPECT_EQ(State(500.0f), 2u);
    d->mFlags = GEOM_FLAG_INFINITE | GEOM_FLAG_DISABLED;
    EXPECT_EQ(State(21.0f), 0u);
    d->mFlags = GEOM_FLAG_INFINITE;
    bindings.mpTrigger = nullptr;
    EXPECT_EQ(State(21.0f), 0u);
    // A loop far shorter than the time since the start: what is left of the last loop is next to
    // nothing, so the descriptor fades in again, however many loops went by.
    bindings.mpTrigger = &trigger;
    d->mFlags = 0;
    d->mLoopTime = 1e-30f;
    d->mFadeInTime = 0.5f;
    EXPECT_EQ(State(21.0f), 1u);
}

TEST_F(GeomEffects, TrajectoriesFromACopyOfTheSeed) {
    SwitchOn(0.0f);
    sBrisaGeomDesTransform t;
    // Without the trajectory flags: at the origin, unturned, at scale 1.
    ASSERT_EQ(State(2.0f, &t), 2u);
    EXPECT_EQ(t.mPos.x, 0.0f);
    EXPECT_EQ(t.mRot.z, 0.0f);
    EXPECT_EQ(t.mScale.x, 1.0f);
    EXPECT_EQ(t.mScale.z, 1.0f);
    // p + v t + a t^2 with no half, waves NONE (factor 1): base (1, 2, 3), v (1, 0, 0), a (0, 0, 2) at 2 s.
    d->mFlags |= GEOM_FLAG_TRAJ_POS | GEOM_FLAG_TRAJ_SCALE;
    d->mPos.mPosBase = cVector(1.0f, 2.0f, 3.0f, 0.0f);
    d->mPos.mVelBase = cVector(1.0f, 0.0f, 0.0f, 0.0f);
    d->mPos.mAccBase = cVector(0.0f, 0.0f, 2.0f, 0.0f);
    ASSERT_EQ(State(2.0f, &t), 2u);
    EXPECT_FLOAT_EQ(t.mPos.x, 3.0f);
    EXPECT_FLOAT_EQ(t.mPos.y, 2.0f);
    EXPECT_FLOAT_EQ(t.mPos.z, 11.0f);
    EXPECT_FLOAT_EQ(t.mScale.y, 1.0f) << "the scale trajectory's base starts at 1";
    // A variance draws from the bindings' seed (s = s * 69069 + 41, r from the 23 low bits), z first, and
    // the bindings' seed is left as it was: every pass draws the same.
    d->mPos.mPosVariance = cVector(0.0f, 0.0f, 4.0f, 0.0f);
    const u32 s1 = 0x12345678u * 69069u + 41u;
    const float r = static_cast<float>(s1 & 0x7FFFFFu) / 8388608.0f;
    ASSERT_EQ(State(2.0f, &t), 2u);
    EXPECT_NEAR(t.mPos.z, 3.0f + 4.0f * r + 8.0f, 1e-4f);
    EXPECT_EQ(bindings.mSeed.mSeed, 0x12345678u);
    sBrisaGeomDesTransform again;
    State(2.0f, &again);
    EXPECT_EQ(again.mPos.z, t.mPos.z);
}

TEST_F(GeomEffects, PluginsRegisteredInOrderAndFoundByName) {
    const char* expected[] = {"Sphere", "Quad", "Cylinder", "Cube"};
    u32 i = 0;
    for (cBrisaGeomPlugin* p = cBrisaGeomPluginManager::mSingleton.mpPlugins; p != nullptr; p = p->mpNext, ++i) {
        ASSERT_LT(i, 4u);
        EXPECT_STREQ(p->GetpName(), expected[i]);
    }
    EXPECT_EQ(i, 4u);
    EXPECT_EQ(cBrisaGeomPluginManager::mSingleton.mPluginCount, 4u);
    ASSERT_NE(cBrisaGeomPluginManager::mSingleton.GetpPlugin("cube"), nullptr);
    EXPECT_STREQ(cBrisaGeomPluginManager::mSingleton.GetpPlugin("cube")->GetpName(), "Cube");
    // No Spline is registered: its descriptor has no plugin, takes no behaviour and never draws.
    cBrisaGeomDescriptor* spline = effect->DescriptorAdd("Spline");
    ASSERT_NE(spline, nullptr);
    EXPECT_EQ(spline->mpPlugin, nullptr);
    EXPECT_EQ(spline->BehaviourAdd(), nullptr);
    EXPECT_EQ(effect->mDescriptorCount, 2u);
    ASSERT_NE(cBrisaGeomEffectManager::mSingleton.BindingsAttach(effect, &bindings), nullptr);
    SwitchOn(0.0f);
    cBrisaGeomEffectManager::mSingleton.Render(At(1.0f), 0, 0, 0x10);
    ASSERT_EQ(gDrawn.size(), 1u);
    EXPECT_STREQ(gDrawn[0].plugin, "Cube");
}

TEST_F(GeomEffects, EmittersPerInstanceAndRenderLoop) {
    cBrisaGeomEffect* empty = cBrisaGeomEffectManager::mSingleton.EffectCreate("Empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(cBrisaGeomEffectManager::mSingleton.BindingsAttach(empty, &bindings), nullptr) << "no descriptors, no emitter";
    EXPECT_EQ(empty->GetDurationMax(), 0.0f);
    cBrisaGeomEffectManager::mSingleton.EffectDestroy(empty);

    cBrisaGeomDescriptor* sphere = effect->DescriptorAdd("Sphere");
    ASSERT_NE(sphere, nullptr);
    ASSERT_NE(sphere->BehaviourAdd(), nullptr);
    cBrisaBindings other = bindings;
    cParticleTrigger otherTrigger{};
    other.mpTrigger = &otherTrigger;
    otherTrigger.mFlag = 1;
    otherTrigger.mTimeStart = otherTrigger.mTime = At(0.5f);
    SwitchOn(0.0f);
    auto& manager = cBrisaGeomEffectManager::mSingleton;
    ASSERT_NE(manager.BindingsAttach(effect, &bindings), nullptr);
    ASSERT_NE(manager.BindingsAttach(effect, &other), nullptr);
    ASSERT_NE(manager.BindingsAttach(effect, &other), nullptr);  // a second pairing of the same instance
    manager.Render(At(1.0f), 0, 0, 0x20);
    EXPECT_TRUE(gDrawn.empty()) << "another filter tag draws nothing";
    manager.Render(At(1.0f), 0, 0, 0x10);
    // Newest emitter first, each descriptor of the effect in order, with the emitter's own bindings.
    ASSERT_EQ(gDrawn.size(), 6u);
    EXPECT_STREQ(gDrawn[0].plugin, "Cube");
    EXPECT_STREQ(gDrawn[1].plugin, "Sphere");
    EXPECT_EQ(gDrawn[0].bindings, &other);
    EXPECT_NEAR(gDrawn[0].t, 0.5f, 1e-3f);
    EXPECT_EQ(gDrawn[4].bindings, &bindings);
    EXPECT_NEAR(gDrawn[4].t, 1.0f, 1e-3f);
    // Removing a pair removes every emitter of it.
    manager.BindingsRemove(effect, &other);
    gDrawn.clear();
    manager.Render(At(1.0f), 0, 0, 0x10);
    ASSERT_EQ(gDrawn.size(), 2u);
    EXPECT_EQ(gDrawn[0].bindings, &bindings);
}

TEST_F(GeomEffects, DurationOfTheLongestDescriptor) {
    d->mFlags = 0;
    d->mDuration = 2.0f;
    d->mFadeInTime = 0.5f;
    d->mFadeOutTime = 0.25f;
    d->mPauseTime = 1.0f;
    d->mLoopTime = 10.0f;  // does not count
    cBrisaGeomDescriptor* second = effect->DescriptorAdd("Quad");
    ASSERT_NE(second, nullptr);
    second->mFlags = 0;
    second->mDuration = 1.0f;
    EXPECT_FLOAT_EQ(effect->GetDurationMax(), 3.75f);
    second->mFlags = GEOM_FLAG_INFINITE;
    EXPECT_EQ(effect->GetDurationMax(), -1.0f);
}

TEST_F(GeomEffects, EditingDescriptorsBehavioursAndMaterials) {
    TextureRecorder renderer;
    cParticleRenderMaterial::mSingleton.mpRenderer = &renderer;
    // Defaults of a fresh descriptor.
    EXPECT_EQ(d->mFlags, GEOM_FLAG_INFINITE);
    EXPECT_EQ(d->mPivot.y, 0.5f);
    EXPECT_EQ(d->mScale.mPosBase.x, 1.0f);
    EXPECT_EQ(d->mPos.mWaveFormX.mType, 0u);
    ASSERT_NE(d->mpBehaviourTemp, nullptr);
    const auto* cube = reinterpret_cast<const cBrisaGeomBehaviourCube*>(d->mpBehaviours);
    EXPECT_EQ(cube->mDepth, 1.0f);
    // A behaviour removed is unlinked; the rest stay in order.
    cBrisaGeomBehaviour* second = d->BehaviourAdd();
    cBrisaGeomBehaviour* third = d->BehaviourAdd();
    ASSERT_NE(third, nullptr);
    d->BehaviourRemove(second);
    EXPECT_EQ(d->mpBehaviours->mpNext, third);
    // The own material is unregistered from the renderer when it names a texture; another one only freed.
    cParticleMaterial* own = d->MaterialAdd();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->mXFrames, 1u);
    own->mpTextureName = nullptr;
    cBrisaGeomDescriptor* quad = effect->DescriptorAdd("Quad");
    ASSERT_NE(quad, nullptr);
    cParticleMaterial* named = quad->MaterialAdd();
    ASSERT_NE(named, nullptr);
    static char texture[] = "fx_white";
    named->mpTextureName = texture;
    cParticleMaterial* loose = quad->MaterialAdd();  // replaces `named` without freeing it
    ASSERT_NE(loose, nullptr);
    quad->MaterialRemove(named);
    EXPECT_TRUE(renderer.unregistered.empty());
    loose->mpTextureName = texture;
    effect->DescriptorRemove(quad);
    ASSERT_EQ(renderer.unregistered.size(), 1u);
    EXPECT_EQ(renderer.unregistered[0], loose);
    EXPECT_EQ(effect->mDescriptorCount, 1u);
    EXPECT_EQ(effect->mpDescriptors, d);
    d->MaterialRemove(own);
    EXPECT_EQ(d->mpMaterial, nullptr);
    EXPECT_EQ(renderer.unregistered.size(), 1u) << "a material without a texture name has nothing to unregister";
}

}  // namespace
