// The effects module and the effect handle: filter tags, one update pass per view and timeline, the
// effect-file handlers (a refused file gives no definition), and the handle's life cycle through the
// asset manager: waiting for its file, live, ended by its duration or its particles' life.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Brisa/cBrisaAssetHandlers.h"
#include "Brisa/cBrisaInstance.h"
#include "Brisa/cBrisaModule.h"
#include "BrisaPostProRenderSC.h"
#include "Common/ELFHASH.h"
#include "ParticleRender.h"
#include "cRenderFrameWork.h"
#include "framework/toolkits/time/Clocks.h"
#include "testing/effect_file_writer.h"
#include "platform/console_memory.h"
#include "testing/frame_harness.h"

namespace {

using Testing::EffectFileWriter;

class BrisaModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        SAS::RillAssetManagerResetForTests();
        cBrisaModule::SetAssetLink(&gBrisaAssetLink);
        ASSERT_EQ(module.PreInit(&heap), MODULE_DONE);
        ASSERT_TRUE(cBrisaFX::mEnabledFlag);
        ASSERT_EQ(module.Init(), MODULE_DONE);
    }
    void TearDown() override {
        for (auto& f : files) {
            gRillAssetManager.AssetUnLoad(f.bytes.data(), static_cast<u32>(f.bytes.size()), &f.id);
        }
        module.DeInit();
        module.PostDeInit();
        cBrisaModule::SetAssetLink(nullptr);
        SAS::RillAssetManagerResetForTests();
        module.ResetForTests();
    }
    // An effect file whose particles live 1.5 s and whose emitter runs `emitterLife` s (negative: no end).
    std::vector<u8> EffectBytes(float emitterLife) {
        EffectFileWriter w;
        const auto d = w.ParticleDescriptor(w.ParticleGroup());
        const auto b = w.ParticleBehaviour(d);
        w.ParticleMaterial(d);
        w.F32(b, offsetof(cParticleBehaviour, mLifeBase), 1.5f);
        w.F32(d, offsetof(cParticleDescriptor, mEmitterLifeBase), emitterLife < 0.0f ? 1.0f : emitterLife);
        w.U32(d, offsetof(cParticleDescriptor, mEmitterLifeInfiniteFlag), emitterLife < 0.0f ? 1u : 0u);
        return w.Build();
    }
    struct File {
        std::vector<u8> bytes;
        cRillFileIdentifier id;
    };
    File& LoadFile(const char* name, std::vector<u8> bytes) {
        files.push_back({std::move(bytes), {}});
        File& f = files.back();
        f.id.SetFileName(name, "BEF");
        gRillAssetManager.AssetLoad(f.bytes.data(), static_cast<u32>(f.bytes.size()), &f.id);
        return f;
    }

    Testing::ArenaAllocator heap{4u << 20};
    cBrisaModule& module = cBrisaModule::mSingleton;
    std::vector<File> files;
};

TEST(BrisaFilterTag, TimelineLowWorldHigh) {
    EXPECT_EQ(cBrisaModule::ConstructFilterTag(1, 1), 0x11u);
    EXPECT_EQ(cBrisaModule::ConstructFilterTag(0x12, 0x34), 0x42u);
    EXPECT_EQ(cBrisaModule::ConstructFilterTag(0, 3), 0x30u);
}

TEST_F(BrisaModuleTest, EveryViewStepsItsWorldsEffectsOnBothTimelines) {
    sRenderScene scene;
    scene.mViewCount = 2;
    scene.mViews[0].mWorldIndex = 0;
    scene.mViews[1].mWorldIndex = 0;
    cParticleRender& driver = cParticleRender::mSingleton;
    const u32 before = driver.mUpdatePasses;
    module.RenderUpdate(scene, cTime(3000));
    EXPECT_EQ(driver.mUpdatePasses - before, 4u) << "two views of world 0, each for both timelines";
    EXPECT_EQ(module.mpScene, &scene);
    module.Render(scene.mViews[1], cTime(3000));
    EXPECT_EQ(module.mpView, &scene.mViews[1]);
    EXPECT_EQ(gParticleRenderSC.mpView, &scene.mViews[1]);
    EXPECT_EQ(driver.mRenderPasses, 2u);
}

TEST_F(BrisaModuleTest, AHandleSwitchedOnBeforeItsFileLoadsStartsItsEffectOnLoad) {
    cBrisaInstance handle;
    handle.Init();
    handle.mFlags |= cBrisaInstance::kFlagWantedOn;
    handle.SetBefName("Sparks.bef");
    EXPECT_EQ(handle.mpDef, nullptr) << "waiting for its file";
    File& f = LoadFile("Sparks.bef", EffectBytes(2.0f));
    ASSERT_NE(handle.mpDef, nullptr);
    EXPECT_NE(handle.mpEff, nullptr);
    EXPECT_NE(handle.mpLocator, nullptr);
    EXPECT_FLOAT_EQ(handle.mDuration, 3.5f);  // particles 1.5 s + emitter 2 s
    EXPECT_FLOAT_EQ(handle.mParticleDuration, 1.5f);
    // The handler left the definition's console address in the file's first word.
    u32 word = 0;
    std::memcpy(&word, f.bytes.data(), 4);
    EXPECT_EQ(word, Platform::ToConsoleAddress(handle.mpDef));
    // A second handle of the same, loaded file gets it at once.
    cBrisaInstance other;
    other.Init();
    other.SetBef(ELFHASH::BuildHash("Sparks", '.'));
    EXPECT_EQ(other.mpDef, handle.mpDef);
    EXPECT_EQ(other.mpEff, nullptr) << "not wanted on";
    other.DeInit();
    // Unloading the file ends the effect and forgets the definition.
    gRillAssetManager.AssetUnLoad(f.bytes.data(), static_cast<u32>(f.bytes.size()), &f.id);
    files.clear();
    EXPECT_EQ(handle.mpDef, nullptr);
    EXPECT_EQ(handle.mpEff, nullptr);
    EXPECT_EQ(handle.mpLocator, nullptr);
    handle.DeInit();
    EXPECT_EQ(handle.mFlags, 0u);
}

// With the module's handlers gone (the module shut down) a file reaches its handle as the disc holds it:
// the version word, never read as the definition's address.
TEST_F(BrisaModuleTest, AFileNoHandlerSawGivesNoDefinition) {
    module.DeInit();
    LoadFile("Raw.bef", EffectBytes(2.0f));
    cBrisaInstance handle;
    handle.Init();
    handle.mFlags |= cBrisaInstance::kFlagWantedOn;
    handle.SetBefName("Raw.bef");
    EXPECT_EQ(handle.mpDef, nullptr);
    EXPECT_EQ(handle.mpEff, nullptr);
    handle.DeInit();
    gRillAssetManager.AssetUnLoad(files.back().bytes.data(), static_cast<u32>(files.back().bytes.size()), &files.back().id);
    files.clear();
    module.Init();
}

TEST_F(BrisaModuleTest, ARefusedFileGivesNoDefinition) {
    std::vector<u8> bytes = EffectBytes(2.0f);
    bytes[3] = 0x11;  // a version this runtime does not read
    LoadFile("Old.bef", bytes);
    cBrisaInstance handle;
    handle.Init();
    handle.mFlags |= cBrisaInstance::kFlagWantedOn;
    handle.SetBefName("Old.bef");
    EXPECT_EQ(handle.mpDef, nullptr);
    EXPECT_EQ(handle.mpEff, nullptr);
    u32 word = 1;
    std::memcpy(&word, files.back().bytes.data(), 4);
    EXPECT_EQ(word, 0u);
    handle.DeInit();
}

TEST_F(BrisaModuleTest, EffectsEndByDurationWhileOnAndByParticleLifeWhenOff) {
    LoadFile("Timed.bef", EffectBytes(0.5f));      // 1.5 + 0.5 = 2 s
    LoadFile("Endless.bef", EffectBytes(-1.0f));
    struct Case {
        const char* file;
        s32 onSeconds, offSeconds;  // off < 0: stays on
        std::vector<std::pair<float, bool>> updates;  // time, still alive after it
    };
    const Case cases[] = {
        {"Timed.bef", 10, -1, {{11.0f, true}, {12.0f, true}, {12.01f, false}}},
        {"Endless.bef", 10, -1, {{100.0f, true}, {1000.0f, true}}},
        {"Endless.bef", 10, 20, {{21.0f, true}, {21.5f, true}, {21.6f, false}}},
        {"Endless.bef", 10, 20, {{19.0f, false}}},  // before the stop time: at once
    };
    for (const Case& c : cases) {
        cBrisaInstance handle;
        handle.Init();
        handle.SetBefName(c.file);
        ASSERT_NE(handle.mpDef, nullptr) << c.file;
        handle.EffectInstantiate();
        ASSERT_NE(handle.mpEff, nullptr);
        cBrisaFX::TriggerUpdate(handle.mpTrigger, 1, cTime(3000 * c.onSeconds));
        EXPECT_TRUE(handle.GetIsOn());
        if (c.offSeconds >= 0) {
            cBrisaFX::TriggerUpdate(handle.mpTrigger, 0, cTime(3000 * c.offSeconds));
        }
        for (const auto& [at, alive] : c.updates) {
            handle.Update(cTime(static_cast<s32>(at * 3000.0f)));
            EXPECT_EQ(handle.mpEff != nullptr, alive) << c.file << " at " << at;
        }
        EXPECT_NE(handle.mpDef, nullptr) << "the definition stays for a new effect";
        handle.DeInit();
    }
    // Wanted on, the trigger that went off comes back on at the next step.
    cBrisaInstance wanted;
    wanted.Init();
    wanted.mFlags |= cBrisaInstance::kFlagWantedOn;
    wanted.SetBefName("Endless.bef");
    ASSERT_NE(wanted.mpEff, nullptr);
    EXPECT_FALSE(wanted.GetIsOn());
    wanted.Update(cTime(3000));
    EXPECT_TRUE(wanted.GetIsOn());
    EXPECT_EQ(wanted.mpTrigger->mTimeStart, cTime(3000));
    wanted.DeInit();
}

TEST_F(BrisaModuleTest, SetBefTwiceLeavesTheFirstFile) {
    LoadFile("A.bef", EffectBytes(1.0f));
    LoadFile("B.bef", EffectBytes(-1.0f));
    cBrisaInstance handle;
    handle.Init();
    handle.SetBefName("A.bef");
    cBrisaEffectDefinition* a = handle.mpDef;
    handle.SetBefName("B.bef");
    EXPECT_NE(handle.mpDef, a);
    EXPECT_FLOAT_EQ(handle.mDuration, -1.0f);
    // Unloading A no longer reaches the handle.
    gRillAssetManager.AssetUnLoad(files[0].bytes.data(), static_cast<u32>(files[0].bytes.size()), &files[0].id);
    files.erase(files.begin());
    EXPECT_NE(handle.mpDef, nullptr);
    handle.DeInit();
}

}  // namespace

namespace {

// The fast tint multiplies each byte of the copy colour by the tint's byte over 255 (in float, truncated).
TEST(BrisaPostProRender, FastTintScalesEachByteOfTheCopyColour) {
    const struct {
        u32 copy, tint, expected;
    } cases[] = {
        {0x80808080u, 0xFFFFFFFFu, 0x80808080u},  // full tint: unchanged
        {0x80808080u, 0x80808080u, 0x40404040u},  // 128 x 128 / 255 = 64.25
        {0x12345678u, 0x00000000u, 0x00000000u},
        // alpha 0x80 x 1, blue 200 x 0.2 = 40, green 255 x 0, red 16 x 128 / 255 = 8.03
        {0x80C8FF10u, 0xFF330080u, 0x80280008u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BrisaPostProRenderSC::FastTintColour(c.copy, c.tint), c.expected) << std::hex << c.copy << " " << c.tint;
    }
}

}  // namespace
