// Camera shake: six waves scaled by the base vectors handed to the particle renderer, damped by the
// distance from the camera to the effect between the two decay radii, and the waves' phases and
// frequencies carried from one evaluation to the next in the plugin's statics.
#include <gtest/gtest.h>

#include "BrisaPlugins.h"
#include "BrisaRecords.h"
#include "ParticleLocator.h"
#include "ParticleRender.h"
#include "ParticleSystem.h"

namespace {

class ShakeRenderer final : public iParticleRender {
public:
    void Render(sParticle*, cMatrix**, u32, u32, cParticleEmitter*) override {}
    void TextureRegister(cParticleMaterial*, char*) override {}
    void TextureUnRegister(cParticleMaterial*) override {}
    cMatrix GetCameraMatrix() override { return camera; }
    void CameraShakeUpdate(cVector& position, cVector& rotation) override {
        ++updates;
        pos = position;
        rot = rotation;
    }
    cMatrix camera;
    cVector pos, rot;
    int updates = 0;
};

class CameraShake : public ::testing::Test {
protected:
    void SetUp() override {
        renderer.camera.BuildIdentity();
        cParticleRender::mSingleton.mpRenderer = &renderer;
        plugin.BehaviourInit(Base());
        // Waves of no shape are 1.0 x amplitude, so each axis moves by its base vector's component.
        for (cParticleWaveForm& w : shake.mWaveForms) {
            w.mType = PARTICLE_WAVE_NONE;
            w.mAmp = 1.0f;
        }
        shake.mPosBase = cVector(1.0f, 2.0f, 3.0f, 0.0f);
        shake.mRotBase = cVector(0.5f, 0.25f, 0.125f, 0.0f);
        locator.Reset();
        cParticleLocatorManager::mSingleton.mTime = cTime(10);
    }
    void TearDown() override {
        cParticleRender::mSingleton.mpRenderer = nullptr;
        cParticleLocatorManager::mSingleton.mTime = cTime(0);
        cBrisaPostProPluginCameraShake::StaticsReset();
    }
    cBrisaPostProBehaviour* Base() { return reinterpret_cast<cBrisaPostProBehaviour*>(&shake); }
    // The effect `distance` units along z from the camera.
    cBrisaBindings* At(float distance) {
        cMatrix m;
        m.BuildIdentity();
        m.wa = cVector(0.0f, 0.0f, distance, 1.0f);
        locator.Reset();
        locator.Update(m, cTime(10));
        bindings = {};
        bindings.mpLocator = &locator;
        return &bindings;
    }
    cBrisaPostProPluginCameraShake& plugin = static_cast<cBrisaPostProPluginCameraShake&>(*BrisaPostProPluginByIndex(2));
    cBrisaPostProBehaviourCameraShake shake{};
    ShakeRenderer renderer;
    cParticleLocator locator{};
    cBrisaBindings bindings{};
};

TEST_F(CameraShake, BaseVectorsScaleTheWaves) {
    plugin.Render(Base(), nullptr, nullptr, 0.5f);
    ASSERT_EQ(renderer.updates, 1);
    EXPECT_FLOAT_EQ(renderer.pos.x, 1.0f);
    EXPECT_FLOAT_EQ(renderer.pos.y, 2.0f);
    EXPECT_FLOAT_EQ(renderer.pos.z, 3.0f);
    EXPECT_FLOAT_EQ(renderer.rot.x, 0.5f);
    EXPECT_FLOAT_EQ(renderer.rot.z, 0.125f);
    EXPECT_EQ(renderer.pos.w, 0.0f);

    shake.mWaveForms[1].mAmp = 0.5f;  // position y
    shake.mWaveForms[3].mBase = -2.0f;  // rotation x: 1 - 2, clamped at the minimum 0
    plugin.Render(Base(), nullptr, nullptr, 0.6f);
    EXPECT_FLOAT_EQ(renderer.pos.y, 1.0f);
    EXPECT_FLOAT_EQ(renderer.rot.x, 0.0f);
}

TEST_F(CameraShake, DecayDampsBetweenTheRadii) {
    struct Case {
        float min, max, distance, keep;
    };
    const Case cases[] = {
        {0.0f, 25.0f, 12.5f, 0.5f},   // halfway out: halved
        {0.0f, 25.0f, 30.0f, 0.0f},   // beyond the outer radius: still
        {0.0f, 25.0f, 0.0f, 1.0f},    // at the camera: full
        {10.0f, 10.0f, 10.5f, 0.5f},  // equal radii: the distance past them, undivided
        {5.0f, 25.0f, 2.0f, 1.0f},    // inside the inner radius: full
    };
    for (const Case& c : cases) {
        shake.mFlags = cBrisaPostProPluginCameraShake::kFlagDecay;
        shake.mDecayRadiusMin = c.min;
        shake.mDecayRadiusMax = c.max;
        plugin.Render(Base(), nullptr, At(c.distance), 0.5f);
        EXPECT_FLOAT_EQ(renderer.pos.y, 2.0f * c.keep) << c.distance;
        EXPECT_FLOAT_EQ(renderer.rot.x, 0.5f * c.keep) << c.distance;
    }
    // Without the flag, or without a locator, the shake is undamped.
    shake.mFlags = 0;
    plugin.Render(Base(), nullptr, At(30.0f), 0.5f);
    EXPECT_FLOAT_EQ(renderer.pos.y, 2.0f);
    shake.mFlags = cBrisaPostProPluginCameraShake::kFlagDecay;
    bindings.mpLocator = nullptr;
    plugin.Render(Base(), nullptr, &bindings, 0.5f);
    EXPECT_FLOAT_EQ(renderer.pos.y, 2.0f);
}

TEST_F(CameraShake, PhasesAndFrequenciesCarryInTheStatics) {
    using Shake = cBrisaPostProPluginCameraShake;
    shake.mWaveForms[0].mFreq = 1.0f;
    shake.mWaveForms[1].mFreq = 2.0f;
    plugin.Render(Base(), nullptr, nullptr, 0.5f);
    EXPECT_EQ(Shake::msPrevTime, 0.5f);
    // A wave at the frequency it had runs on: phase 0 + 1 x 0.5.
    EXPECT_FLOAT_EQ(Shake::msPrevFreq[0], 1.0f);
    EXPECT_FLOAT_EQ(Shake::msPrevPhase[0], 0.5f);
    // A new frequency ramps over 0.05 s: 1 + 0.5 x (2 - 1) / 0.05 = 11, then phase 11 x 0.5.
    EXPECT_FLOAT_EQ(Shake::msPrevFreq[1], 11.0f);
    EXPECT_FLOAT_EQ(Shake::msPrevPhase[1], 5.5f);
    // The same time again leaves them; going back in time restarts from the wave's own frequency.
    plugin.Render(Base(), nullptr, nullptr, 0.5f);
    EXPECT_FLOAT_EQ(Shake::msPrevPhase[1], 5.5f);
    plugin.Render(Base(), nullptr, nullptr, 0.25f);
    EXPECT_FLOAT_EQ(Shake::msPrevFreq[1], 2.0f);
    EXPECT_FLOAT_EQ(Shake::msPrevPhase[1], 0.5f);
    EXPECT_EQ(Shake::msPrevTime, 0.25f);

    // Initialising any camera-shake behaviour starts the waves afresh.
    cBrisaPostProBehaviourCameraShake other{};
    plugin.BehaviourInit(reinterpret_cast<cBrisaPostProBehaviour*>(&other));
    EXPECT_EQ(Shake::msPrevTime, 0.0f);
    for (u32 k = 0; k < 6; ++k) {
        EXPECT_EQ(Shake::msPrevFreq[k], 1.0f) << k;
        EXPECT_EQ(Shake::msPrevPhase[k], 0.0f) << k;
    }
}

TEST_F(CameraShake, NothingWithoutARendererOrBehaviour) {
    plugin.Render(nullptr, nullptr, nullptr, 0.5f);
    cParticleRender::mSingleton.mpRenderer = nullptr;
    plugin.Render(Base(), nullptr, nullptr, 0.5f);
    EXPECT_EQ(renderer.updates, 0);
    EXPECT_EQ(cBrisaPostProPluginCameraShake::msPrevTime, 0.0f);
}

}  // namespace
