// Light effects: a descriptor's timeline (fade in, full, fade out, infinite, never switched on), the key
// chosen by the scaler, the colour wave, and the render loop registering, updating and unregistering a
// light with the renderer as it becomes active and inactive or its emitter goes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BrisaFX.h"
#include "BrisaRecords.h"
#include "ParticleRender.h"
#include "ParticleSystem.h"
#include "testing/budget_allocator.h"

namespace {

class LightRecorder final : public iParticleRender {
public:
    void Render(sParticle*, cMatrix**, u32, u32, cParticleEmitter*) override {}
    void TextureRegister(cParticleMaterial*, char*) override {}
    void TextureUnRegister(cParticleMaterial*) override {}
    u32 LightRegister(u32 type, const cBrisaLightDescriptor*) override {
        calls.push_back({'R', next, type, 0});
        return next++;
    }
    void LightUnRegister(u32 handle, u32 type) override { calls.push_back({'U', handle, type, 0}); }
    void LightUpdate(u32 handle, u32 type, cBrisaLightBehaviour* b, const cMatrix&, bool) override {
        calls.push_back({'P', handle, type, b->mRGBA.m_RGBA});
    }
    struct Call {
        char kind;
        u32 handle, type, rgba;
    };
    std::vector<Call> calls;
    u32 next = 7;
};

cTime At(float seconds) { return cTime(static_cast<s32>(seconds * 3000.0f + 0.5f)); }

class LightEffects : public ::testing::Test {
protected:
    void SetUp() override {
        cBrisaLightSystem::mSingleton.AppInit(&heap);
        cBrisaLightEffectManager::mSingleton.mpEmitters = nullptr;
        cParticleRender::mSingleton.mpRenderer = &recorder;
        effect = cBrisaLightEffectManager::mSingleton.EffectCreate("Glow", nullptr);
        ASSERT_NE(effect, nullptr);
        d = effect->DescriptorAdd();
        ASSERT_NE(d, nullptr);
        d->mType = 3;
        d->mFlags = 0;
        d->mFadeInTime = 1.0f;
        d->mDuration = 2.0f;
        d->mFadeOutTime = 1.0f;
        std::memset(static_cast<void*>(&bindings), 0, sizeof bindings);
        bindings.mpTrigger = &trigger;
        bindings.mFilterTag = 0x10;
        trigger = cParticleTrigger{};
    }
    void TearDown() override {
        cBrisaLightEffectManager::mSingleton.BindingsRemove(effect, &bindings);
        cBrisaLightEffectManager::mSingleton.EffectDestroy(effect);
        cParticleRender::mSingleton.mpRenderer = nullptr;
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

    Testing::BudgetAllocator heap;
    LightRecorder recorder;
    cBrisaLightEffect* effect = nullptr;
    cBrisaLightDescriptor* d = nullptr;
    cBrisaBindings bindings;
    cParticleTrigger trigger{};
};

TEST_F(LightEffects, TimelineOfAFadingLight) {
    struct Case {
        float now;
        u32 state;
        float t;
    };
    SwitchOn(10.0f);
    const Case onCases[] = {{10.5f, 1, 0.5f}, {13.0f, 2, 3.0f}, {13.5f, 3, 0.5f}, {14.0f, 0, 1.0f}};
    for (const Case& c : onCases) {
        float t = -1.0f;
        EXPECT_EQ(d->IsActive(At(c.now), &bindings, t), c.state) << c.now;
        EXPECT_NEAR(t, c.t, 1e-3) << c.now;
    }
    // Infinite: full for as long as the trigger stays on, then the fade-out from the switch-off.
    d->mFlags = LIGHT_DO_INFINITE;
    float t = 0.0f;
    EXPECT_EQ(d->IsActive(At(100.0f), &bindings, t), 2u);
    SwitchOff(100.0f);
    EXPECT_EQ(d->IsActive(At(100.5f), &bindings, t), 3u);
    EXPECT_EQ(d->IsActive(At(101.0f), &bindings, t), 0u);
    // Finite and off: past the whole life nothing; a trigger never switched on (or at time 0): nothing.
    d->mFlags = 0;
    EXPECT_EQ(d->IsActive(At(100.5f), &bindings, t), 0u);
    trigger = cParticleTrigger{};
    EXPECT_EQ(d->IsActive(At(0.2f), &bindings, t), 0u);
    bindings.mpTrigger = nullptr;
    EXPECT_EQ(d->IsActive(At(10.5f), &bindings, t), 0u);
}

TEST_F(LightEffects, KeyByScalerFadeAndWave) {
    cBrisaLightBehaviour* keys[3];
    for (int k = 0; k < 3; ++k) {
        keys[k] = d->BehaviourAdd();
        ASSERT_NE(keys[k], nullptr);
        keys[k]->mSize = 10.0f * static_cast<float>(k + 1);
        keys[k]->mDir = cVector(0.0f, 0.0f, 0.0f, 0.0f);
        keys[k]->mRGBAWave.mType = 0;  // NONE: the colour is mRGBA1
        keys[k]->mRGBA0 = cColour8(0u);
        keys[k]->mRGBA1 = cColour8(0x80402010u);
    }
    cParticleScaler scaler{};
    bindings.mpScaler = &scaler;
    SwitchOn(0.1f);
    // A NONE wave gives w = 1: RGBA1 through the 8-bit blend, each byte c -> (c x 255) >> 8 (0x80 -> 0x7F).
    // Keys blended by the scaler blend their colours first: at 0.25 (weights 192 and 63) and at 1.5
    // (128 and 127) each byte loses one more (0x80 -> 96 + 31 = 127 -> 126).
    struct Case {
        float scale;
        float size;
        u32 rgba;
    };
    const Case cases[] = {{2.0f, 30.0f, 0x7F3F1F0Fu}, {0.25f, 12.5f, 0x7E3E1E0Eu}, {1.5f, 25.0f, 0x7E3E1E0Eu}, {7.0f, 30.0f, 0x7F3F1F0Fu}};
    for (const Case& c : cases) {
        scaler.mScale = c.scale;
        EXPECT_EQ(d->Update(At(2.0f), &bindings), 2u);
        EXPECT_EQ(d->mpBehaviour, &d->mBehaviourTemp);
        EXPECT_FLOAT_EQ(d->mBehaviourTemp.mSize, c.size) << c.scale;
        EXPECT_EQ(d->mBehaviourTemp.mRGBA.m_RGBA, c.rgba) << c.scale;
    }
    // Half-way through the fade-in: half-way from the default behaviour (size 1, a SIN wave).
    scaler.mScale = 0.0f;
    EXPECT_EQ(d->Update(At(0.6f), &bindings), 1u);
    EXPECT_FLOAT_EQ(d->mBehaviourTemp.mSize, 5.5f);
    EXPECT_FLOAT_EQ(d->mBehaviourTemp.mDir.y, -0.5f);
    EXPECT_EQ(d->mBehaviourTemp.mRGBAWave.mType, 6u);
    // Inactive: the temporary behaviour is left as it was.
    SwitchOff(0.6f);
    trigger.mTime = cTime(0);
    EXPECT_EQ(d->Update(At(5.0f), &bindings), 0u);
    EXPECT_FLOAT_EQ(d->mBehaviourTemp.mSize, 5.5f);
    d->BehaviourRemove(keys[1]);
    EXPECT_EQ(keys[0]->mpNext, keys[2]);
}

TEST_F(LightEffects, RenderLoopRegistersUpdatesAndUnregistersByFilterTag) {
    d->BehaviourAdd()->mRGBAWave.mType = 0;
    cBrisaLightEffectManager& manager = cBrisaLightEffectManager::mSingleton;
    ASSERT_NE(manager.BindingsAttach(effect, &bindings), nullptr);
    SwitchOn(10.0f);
    manager.Render(At(10.5f), 0, 63, 0x10);
    manager.Render(At(11.0f), 0, 63, 0x11);  // another tag: untouched
    manager.Render(At(12.0f), 0, 63, 0x10);
    manager.Render(At(14.5f), 0, 63, 0x10);  // past the fade-out: unregistered
    ASSERT_EQ(recorder.calls.size(), 4u);
    EXPECT_EQ(recorder.calls[0].kind, 'R');
    EXPECT_EQ(recorder.calls[0].type, 3u);
    EXPECT_EQ(recorder.calls[1].kind, 'P');
    EXPECT_EQ(recorder.calls[2].kind, 'P');
    EXPECT_EQ(recorder.calls[2].handle, 7u);
    EXPECT_EQ(recorder.calls[3].kind, 'U');
    EXPECT_EQ(recorder.calls[3].handle, 7u);
    // Active again: a new registration, and removing the instance unregisters it with its handle and type.
    SwitchOn(20.0f);
    manager.Render(At(21.0f), 0, 63, 0x10);
    EXPECT_EQ(manager.RegisteredLights(), 1u);
    manager.BindingsRemove(effect, &bindings);
    EXPECT_EQ(recorder.calls.back().kind, 'U');
    EXPECT_EQ(recorder.calls.back().handle, 8u);
    EXPECT_EQ(recorder.calls.back().type, 3u);
    EXPECT_EQ(manager.mpEmitters, nullptr);
}

TEST_F(LightEffects, EmitterWithoutContainersIsNotAttached) {
    cBrisaLightEffectManager& manager = cBrisaLightEffectManager::mSingleton;
    heap.budget = 1;  // the emitter, not its containers
    EXPECT_EQ(manager.BindingsAttach(effect, &bindings), nullptr);
    EXPECT_EQ(manager.mpEmitters, nullptr);
    heap.budget = Testing::BudgetAllocator::kUnlimited;
    SwitchOn(1.0f);
    manager.Render(At(1.5f), 0, 63, 0x10);
    EXPECT_TRUE(recorder.calls.empty());
    // An effect without descriptors attaches nothing.
    cBrisaLightEffect* empty = manager.EffectCreate("Empty", nullptr);
    EXPECT_EQ(manager.BindingsAttach(empty, &bindings), nullptr);
    manager.EffectDestroy(empty);
}

}  // namespace
