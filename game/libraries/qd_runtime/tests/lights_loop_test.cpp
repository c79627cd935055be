// Lights and fog maps in the booted program: lights, a light modulator and a fog map made through their
// public calls while the real loop runs; every frame an object's lights come back mixed, the main view's
// fog reaches the effects' fog table, and the frame driver clears the lights' changed flag.
#include <gtest/gtest.h>

#include <vector>

#include "BrisaFog.h"
#include "ModuleSystem/cModuleManager.h"
#include "cFogMapRender.h"
#include "cLights.h"
#include "cRenderFrameWork.h"
#include "shell_loop_fixture.h"

namespace {

// Makes the lights, a modulator and the fog map at its first logic step and changes the effect light
// (marking the lights changed) at every later one; each step also keeps the modulator over, and the fog
// map around, the place 20 in front of the camera the last frame showed. In every full view from that
// camera, once the fog-map module has decided the view's fog, it lights and fogs an object there.
class LightsProbe final : public iModule {
public:
    struct Frame {
        bool changedAtRender;
        u32 directional;
        cSceneLights lights;
        bool fogged;
        u32 fogTableEnabled;
        float fogNear;
        float fogFar;
    };

    const char* GetpModuleName() const override { return "LightsLoopProbe"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator*) override { return MODULE_DONE; }
    int SimUpdate(const cTime&) override {
        cLights& lights = cLights::Singleton;
        changedAtStep.push_back(lights.has_changed);
        if (world == cLight::kNone) {
            world = lights.world_lights.CreateLight();
            lights.world_lights.SetDirectionalLight(world, cVector(0.5f, 0.5f, 0.5f, 0.0f), cVector(0.0f, 1.0f, 0.0f),
                                                    cLight::eFLAG_MODULATE | cLight::eFLAG_SHADOW);
            cLight* light = lights.world_lights.GetLight(world);
            light->lightset = cLight::LIGHTSET_ALL;
            light->localmask_type = LOCALMASK_OFF;
            light->modulation = 1.0f;
            light->mix_group = MIXGROUP_KEY;
            effect = lights.fx_lights.CreateLight();
            lights.fx_lights.SetAmbientLight(effect, cVector(0.25f, 0.0f, 0.0f, 0.0f));
            lights.fx_lights.GetLight(effect)->lightset = cLight::LIGHTSET_ALL;
            lights.fx_lights.GetLight(effect)->localmask_type = LOCALMASK_OFF;
            // Alpha 255 over 0 to 2: modulated lights at twice their strength under it.
            modulator = lights.CreateLightModulator(cVector(0.0f, 0.0f, 0.0f, 1.0f), cVector(20.0f, 0.0f, 0.0f),
                                                    cVector(0.0f, 0.0f, 20.0f), 1, 1, 4, texel);
            modulator->SetRange(0.0f, 2.0f);
            cFogMapRender& fog = cFogMapRender::mSingleton;
            fogmap = fog.CreateFogMap();
            cFogMapRender::SetRadius(fogmap, 100.0f);
            cFogMapRender::SetFalloffStart(fogmap, 0.5f);
            cFogMapRender::SetTextureName(fogmap, "loopfog", 0);
            cFogMapRender::SetColour(fogmap, cVector(1.0f, 1.0f, 1.0f, 1.0f));
            cFogMapRender::SetNear(fogmap, 10.0f);
            cFogMapRender::SetFar(fogmap, 40.0f);
            // The fog-map module's switch for the effects' fog, which start-up leaves off.
            cFogMapRender::mParticleFogFlag = 1;
        } else {
            lights.fx_lights.GetLight(effect)->colour.x = 0.25f + 0.001f * static_cast<float>(changedAtStep.size());
            lights.SetChanged(true);
        }
        // The image 5 above the object in front of the camera last seen, the fog map around that camera.
        const cVector object = Object();
        modulator->SetPos(cVector(object.x - 10.0f, object.y + 5.0f, object.z - 10.0f, 1.0f), cVector(20.0f, 0.0f, 0.0f),
                          cVector(0.0f, 0.0f, 20.0f));
        cFogMapRender::SetPosition(fogmap, cameraPos);
        placedFor = cameraPos;
        return MODULE_DONE;
    }
    int Render(sRenderView& view, const cTime&) override {
        if (view.mViewType != RENDERVIEW_FULL || world == cLight::kNone) {
            return MODULE_DONE;
        }
        if (!CheckPrerequisite("FogMapRender")) {
            return MODULE_MOVE_TO_END;
        }
        const bool placedHere = SamePoint(view.mCam.mPos, placedFor) && SamePoint(view.mCam.mDir, cameraDir);
        cameraPos = view.mCam.mPos;
        cameraDir = view.mCam.mDir;
        if (!placedHere) {
            return MODULE_DONE;  // the camera moved since the last step placed the modulator and the fog
        }
        Frame frame{};
        frame.changedAtRender = cLights::Singleton.has_changed;
        cMatrix placed;
        placed.BuildIdentity();
        placed.SetTrans(Object());
        cBound bound;
        bound.min = cVector(-1.0f, -1.0f, -1.0f, 0.0f);
        bound.max = cVector(1.0f, 1.0f, 1.0f, 0.0f);
        cVector shadowDir;
        float shadowLevel = 0.0f;
        cLights::Singleton.FindLocalLights(view, frame.lights, shadowDir, shadowLevel, bound, placed, cLights::eLIGHTSPACE_WORLD,
                                           nullptr, nullptr, cLight::LIGHTSET_PROP, cLights::LOCALLIGHT_DYNAMIC,
                                           cLight::eMASK_ALL, nullptr, false);
        frame.directional = frame.lights.m_NumDirectionalLights;
        Fogmap fog{};
        frame.fogged = cFogMapRender::mSingleton.InFog(view.mCam, placed, bound, nullptr, fog, true);
        frame.fogTableEnabled = cBrisaFog::mSingleton.mEnabledFlag;
        frame.fogNear = cBrisaFog::mSingleton.mNearZ;
        frame.fogFar = cBrisaFog::mSingleton.mFarZ;
        frames.push_back(frame);
        return MODULE_DONE;
    }
    cVector Object() const { return cameraPos + cameraDir * 20.0f; }
    static bool SamePoint(const cVector& a, const cVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

    void Release() {
        cLights& lights = cLights::Singleton;
        lights.world_lights.DestroyLight(world);
        lights.fx_lights.DestroyLight(effect);
        lights.DestroyLightModulator(modulator);
        cFogMapRender::mSingleton.DestroyFogMap(fogmap);
        cFogMapRender::mParticleFogFlag = 0;
    }

    u8 texel[4] = {0x80, 0x80, 0x80, 0xFF};  // B, G, R, A
    u32 world = cLight::kNone;
    u32 effect = cLight::kNone;
    cLightModulator* modulator = nullptr;
    FogMapInstance* fogmap = nullptr;
    cVector cameraPos{0.0f, 0.0f, 0.0f, 0.0f};  // as the last full view saw it
    cVector cameraDir{0.0f, 0.0f, 1.0f, 0.0f};
    cVector placedFor{1e9f, 0.0f, 0.0f, 0.0f};  // the camera position the last step placed things for
    std::vector<bool> changedAtStep;
    std::vector<Frame> frames;
};

using LightsLoopTest = ShellLoop::ShellLoopTest;

TEST_F(LightsLoopTest, LightsAndFogReachEveryFrameOfTheRunningLoop) {
    // The modules take part in this boot as the program's static modules do at start-up.
    CallAgainAtBoot({&cLights::Singleton, &cFogMapRender::mSingleton});
    cModuleManager::GetMe()->Register(&cLights::Singleton);
    cModuleManager::GetMe()->Register(&cFogMapRender::mSingleton);
    LightsProbe probe;
    Boot();
    ASSERT_NE(cModuleManager::GetMe()->FindByName("Lights"), nullptr);
    ASSERT_NE(cModuleManager::GetMe()->FindByName("FogMapRender"), nullptr);

    for (int i = 0; i < 40; ++i) {
        StepShell();
    }
    ASSERT_GE(probe.changedAtStep.size(), 3u);
    ASSERT_GE(probe.frames.size(), 3u) << "full views drew while the lights existed";
    for (const LightsProbe::Frame& frame : probe.frames) {
        ASSERT_EQ(frame.directional, 1u);
        // The key light doubled by the modulator it stands under, straight up; the effect ambient light.
        EXPECT_NEAR(frame.lights.m_DirectionalLight[0].diffuse_colour.x, 1.0f, 1e-4f);
        EXPECT_NEAR(frame.lights.m_DirectionalLight[0].direction.y, 1.0f, 1e-5f);
        EXPECT_NEAR(frame.lights.m_AmbientColour.x, 0.25f, 0.1f);
        EXPECT_EQ(frame.lights.m_AmbientColour.w, 1.0f);
        EXPECT_TRUE(frame.fogged);
        EXPECT_EQ(frame.fogTableEnabled, 1u);
        EXPECT_EQ(frame.fogNear, 10.0f);
        EXPECT_EQ(frame.fogFar, 40.0f);
    }
    // A step after a frame sees the flag cleared; a frame after a step that changed the lights sees it set.
    u32 cleared = 0;
    for (size_t i = 1; i < probe.changedAtStep.size(); ++i) {
        cleared += probe.changedAtStep[i] ? 0u : 1u;
    }
    EXPECT_GT(cleared, 0u) << "the frame driver clears the changed flag after each frame";
    u32 seenChanged = 0;
    for (const LightsProbe::Frame& frame : probe.frames) {
        seenChanged += frame.changedAtRender ? 1u : 0u;
    }
    EXPECT_GT(seenChanged, 0u);
    probe.Release();
    EXPECT_EQ(cLights::Singleton.world_lights.lights + cLights::Singleton.fx_lights.lights, 0u);
    EXPECT_EQ(cFogMapRender::mSingleton.FogMapCount(), 0u);
}

}  // namespace
