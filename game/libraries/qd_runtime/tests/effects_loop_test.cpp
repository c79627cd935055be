// Effects in the booted program: the boot-up stream's sparkle effect, streamed from the disc, is
// triggered through an effect handle in the main world in front of the camera. Its particles reach the
// frames as sprite batches on the particle material, its point light stands in the effect lights at the
// locator while it runs and is gone once the handle ends, and the effects' layers keep their order in
// the "FX" group: 50, 51, 64, 65. The stream's camera shake, started the same way, moves the camera.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brisa/cBrisaInstance.h"
#include "Brisa/cBrisaModule.h"
#include "BrisaFX.h"
#include "BrisaRecords.h"
#include "LayerManager.h"
#include "ModuleSystem/cModuleManager.h"
#include "NGC/Material.h"
#include "cCamera.h"
#include "cLights.h"
#include "cRenderFrameWork.h"
#include "shell_loop_fixture.h"
#include "testing/frame_submissions.h"
#include "testing/test_disc.h"

namespace {

// Places and steps the handle at every logic step, 20 in front of the main camera last seen; after the
// effects module has drawn a main-world view, reads what it submitted and the effect lights.
class EffectsProbe final : public iModule {
public:
    struct Frame {
        u32 spriteQuads;
        u32 pointLights;
        cVector lightPos;
        cVector lightColour;
        cVector placedAt;
    };

    const char* GetpModuleName() const override { return "EffectsLoopProbe"; }
    int GetPriority() const override { return 1; }  // after the effects module
    int PreInit(Zeph::Allocator::ITaggedAllocator*) override { return MODULE_DONE; }
    int SimUpdate(const cTime& time) override {
        if (handle == nullptr || handle->mpLocator == nullptr) {
            return MODULE_DONE;
        }
        placedAt = cameraPos + cameraDir * 20.0f;
        cMatrix at;
        at.BuildIdentity();
        at.SetTrans(placedAt);
        handle->mpLocator->Update(at, time);
        if (handle->mpTrigger != nullptr && handle->mpTrigger->mFlag == 0) {
            cBrisaFX::TriggerUpdate(handle->mpTrigger, 1, time);
        }
        handle->Update(time);
        return MODULE_DONE;
    }
    int Render(sRenderView& view, const cTime&) override {
        if (view.mWorldIndex != 0 || (view.mViewType & 1) == 0) {
            return MODULE_DONE;
        }
        cameraPos = view.mCam.mPos;
        cameraDir = view.mCam.mDir;
        if (handle == nullptr || handle->mpDef == nullptr || handle->mpDef->mpParticles == nullptr) {
            return MODULE_DONE;
        }
        const cParticleMaterial* material = handle->mpDef->mpParticles->mpDescriptors->mpMaterial;
        Frame frame{};
        frame.placedAt = placedAt;
        for (const Testing::Submission& s : Testing::FrameSubmissions()) {
            if (s.material == static_cast<s16>(material->mMaterialHandle)) {
                for (const Testing::DecodedDraw& d : s.draws) {
                    frame.spriteQuads += d.primitive == 0x80 ? 1u : 0u;
                }
            }
        }
        const cLightSettings& fx = cLights::Singleton.fx_lights;
        for (u32 i = 0; i < cLightSettings::kMaxLights; ++i) {
            const cLight* light = fx.GetLight(i);
            if (light->type == cLight::ePOINT && light->colour.x != 0.0f) {
                ++frame.pointLights;
                frame.lightPos = light->position;
                frame.lightColour = light->colour;
            }
        }
        frames.push_back(frame);
        return MODULE_DONE;
    }

    cBrisaInstance* handle = nullptr;
    cVector cameraPos{0.0f, 0.0f, 0.0f, 0.0f};
    cVector cameraDir{0.0f, 0.0f, 1.0f, 0.0f};
    cVector placedAt{0.0f, 0.0f, 20.0f, 0.0f};
    std::vector<Frame> frames;
};

class EffectsLoopTest : public ShellLoop::ShellLoopTest {
protected:
    void TearDown() override {
        StopStreaming();
        ShellLoopTest::TearDown();
    }
    Testing::DiscFolder disc;
};

s32 DrawPosition(s16 offset) {
    const s32 fx = LayerManager::GetGroupIndex(LayerManager::GROUP_DEFAULT_FX);
    for (u32 i = 0; i < LayerManager::assigned_layer; ++i) {
        const LayerManager::LayerMap& m = LayerManager::layer_map[i];
        if (m.group != nullptr && m.group->index == fx && m.layer_offset == offset) {
            return m.engine_order;
        }
    }
    return -1;
}

TEST_F(EffectsLoopTest, ATriggeredEffectDrawsItsParticlesAndLightsItsPlaceInTheRunningLoop) {
    // The effects and lights modules take part in this boot as the program's static modules do.
    CallAgainAtBoot({&cBrisaModule::mSingleton, &cLights::Singleton});
    cModuleManager::GetMe()->Register(&cBrisaModule::mSingleton);
    cModuleManager::GetMe()->Register(&cLights::Singleton);
    EffectsProbe probe;
    ASSERT_NO_FATAL_FAILURE(BootShellWithGameStreams(disc, SessionSlots()));
    // The handle's file name is not copied: it outlives the handle.
    const std::string befName = std::string(Testing::TestDisc::kNoticeEffect) + ".bef";
    cBrisaInstance handle;
    handle.Init();
    handle.mFlags |= cBrisaInstance::kFlagWantedOn;
    handle.mDuration = -1.0f;
    handle.SetBefName(befName.c_str());
    ASSERT_TRUE(PollShellUntil([&] { return handle.mpEff != nullptr; })) << "the boot-up stream's effect file loaded";
    probe.handle = &handle;
    // A distorting particle material puts its own pass between the alpha clear and the distortion pass.
    cParticleMaterial distorting{};
    distorting.mFlags = PARTICLE_MAT_FLAG_DISTORTION;
    distorting.mRibbonStretch = 1.0f;
    gParticleRenderSC.TextureRegister(&distorting, const_cast<char*>("loop_distort"));

    for (int i = 0; i < 40; ++i) {
        StepShell();
    }
    ASSERT_GE(probe.frames.size(), 10u) << "main-world views drew";
    u32 drawn = 0, lit = 0;
    for (const EffectsProbe::Frame& f : probe.frames) {
        drawn += f.spriteQuads > 0 ? 1u : 0u;
        if (f.pointLights == 1) {
            ++lit;
            // At the locator, in the effect's second colour through the 8-bit blend (0x80 -> 0x7F, /128).
            EXPECT_NEAR(f.lightPos.x, f.placedAt.x, 1e-3f);
            EXPECT_NEAR(f.lightPos.z, f.placedAt.z, 1e-3f);
            EXPECT_FLOAT_EQ(f.lightColour.x, 127.0f / 128.0f);
            EXPECT_FLOAT_EQ(f.lightColour.y, 95.0f / 128.0f);
        }
    }
    EXPECT_GT(drawn, 5u) << "the particles reached the main-world frames";
    EXPECT_GT(lit, 5u) << "the point light stood in the effect lights";
    EXPECT_GT(gParticleRenderSC.mShapeBatches[PARTICLE_SHAPE_SPRITE], 0u);
    const s32 p50 = DrawPosition(50), p51 = DrawPosition(51), p64 = DrawPosition(64), p65 = DrawPosition(65);
    ASSERT_GE(p50, 0);
    EXPECT_LT(p50, p51);
    EXPECT_LT(p51, p64);
    EXPECT_LT(p64, p65);

    handle.DeInit();
    probe.handle = nullptr;
    StepShell();
    EXPECT_EQ(cBrisaLightEffectManager::mSingleton.RegisteredLights(), 0u) << "ending the handle unregistered its light";
    gParticleRenderSC.TextureUnRegister(&distorting);
}

TEST_F(EffectsLoopTest, ACameraShakeEffectLiftsTheCameraWhileItRuns) {
    CallAgainAtBoot({&cBrisaModule::mSingleton, &cLights::Singleton});
    cModuleManager::GetMe()->Register(&cBrisaModule::mSingleton);
    cModuleManager::GetMe()->Register(&cLights::Singleton);
    EffectsProbe probe;
    ASSERT_NO_FATAL_FAILURE(BootShellWithGameStreams(disc, SessionSlots()));
    const std::string befName = std::string(Testing::TestDisc::kShakeEffect) + ".bef";
    cBrisaInstance handle;
    handle.Init();
    handle.mFlags |= cBrisaInstance::kFlagWantedOn;
    handle.mDuration = -1.0f;
    handle.SetBefName(befName.c_str());
    ASSERT_TRUE(PollShellUntil([&] { return handle.mpEff != nullptr; })) << "the boot-up stream's shake loaded";
    probe.handle = &handle;
    // The shake reaches the camera manager through the particle renderer each frame the post-processing
    // stack draws it, and the camera takes it up (and clears it) when it is next read.
    u32 lifted = 0;
    for (int i = 0; i < 20; ++i) {
        StepShell();
        if (CameraMan::mCameraShakePos.y != 0.0f) {
            ++lifted;
            EXPECT_FLOAT_EQ(CameraMan::mCameraShakePos.y, Testing::TestDisc::kShakeLift);
            EXPECT_EQ(CameraMan::mCameraShakePos.x, 0.0f);
            EXPECT_EQ(CameraMan::mCameraShakeRot.z, 0.0f);
        }
    }
    EXPECT_GT(lifted, 10u) << "the shake was handed to the camera while the effect ran";
    handle.DeInit();
    probe.handle = nullptr;
    CameraMan::mCameraShakePos = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    StepShell();
    StepShell();
    EXPECT_EQ(CameraMan::mCameraShakePos.y, 0.0f) << "nothing hands a shake over once the handle ended";
}

}  // namespace
