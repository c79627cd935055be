// The animation plugin's bone effects: four slots, a fifth effect refused; turning off stops the lowest
// matching slot; letting an effect die out keeps its slot until its particles are gone; an effect that
// does not follow its bone stays where it started while the character moves; an unknown bone places
// the effect at the entity's origin.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "animated_entity_fixture.h"
#include "hybrid_fixture.h"
#include "plugins/render/PluginRenderSkinned.h"
#include "testing/effects_runtime.h"
#include "testing/entity_file_writer.h"
#include "Types/RenderFrameWorkTypes.h"
#include "Vodez/Vodez.h"
#include "plugins/shared/HybridNodeName.h"
#include "test_entity_type.h"

namespace {

using Module = PluginAnimateBrisaModule;

class Dancer : public TestEntityType<Dancer> {
public:
    PluginRenderSkinned mSkinned;
    PluginAnimate mAnimate;
    static constexpr const char* kTypeName = "HybridTestDancer";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(Dancer, mSkinned), ePLUGIN_RENDER_SKINNED),
            HybridPluginEntry(offsetof(Dancer, mAnimate), ePLUGIN_ANIMATE),
        };
    }
};

class BrisaModuleTest : public AnimTest::AnimatedEntityTest<HybridTest::HybridFixture> {
protected:
    void SetUp() override {
        AnimatedEntityTest::SetUp();
        mEffects = std::make_unique<Testing::EffectsRuntime>(Morwel::GlobalAllocator::GetSingleton());
        ASSERT_TRUE(mEffects->ok);
        mWord = Platform::ToConsoleAddress(mEffects->definition);
        cRillFileIdentifier id;
        id.SetFileName(ELFHASH::BuildHash("spark"), "BEF");
        gRillAssetManager.AssetLoad(&mWord, sizeof mWord, &id);

        ASSERT_NE(mAssets->Load("dancer", {"root", "Spine", "Head"}, {{"Idle", 4, 0.0f}}), nullptr);
        Testing::EntityFileWriter writer("HybridTestDancer");
        writer.Name("Dancer").Translation(5.0f, 0.0f, 0.0f);
        writer.Plugin("PluginRenderSkinned", 0).Words("MeshName", {ELFHASH::BuildHash("dancer"), 0, 0, 0});
        writer.Plugin("PluginAnimate", 0).Words("RcbFileName", {mAssets->Rcb("dancer").m_Data[0], 0, 0, 0}).U32("EnableViewCull", 0);
        mDancer = LoadEntity<Dancer>(writer.Build(), "Dancer");
        ASSERT_NE(mDancer, nullptr);
        mDancer->mAnimate.SetRcbResource(mAssets->Rcb("dancer"));
        ASSERT_TRUE(mDancer->mAnimate.StartAnimationByName("Idle", false, false, Callback0<void>()));
    }
    void TearDown() override {
        for (Hybrid* entity : mLive) {
            gHybridManager.HybridDestroy(entity);
        }
        mLive.clear();
        mEffects.reset();
        AnimatedEntityTest::TearDown();
    }
    void RegisterTypes() override {
        AnimatedEntityTest::RegisterTypes();
        Dancer::sInfo.Register();
    }
    Module& Effects() { return mDancer->mAnimate.m_BrisaModule; }
    // The newest place the slot's locator was given.
    cVector Placed(s32 slot) {
        const cParticleLocator* locator = Effects().m_BrisaEffects[slot].mpLocator;
        return locator != nullptr ? locator->mCachePos[locator->mIndex ^ 1u] : cVector(-99.0f, -99.0f, -99.0f, 0.0f);
    }

    std::unique_ptr<Testing::EffectsRuntime> mEffects;
    u32 mWord = 0;
    Dancer* mDancer = nullptr;
};

TEST_F(BrisaModuleTest, FourSlotsAndTheLowestMatchStopsFirst) {
    Module& effects = Effects();
    for (int i = 0; i < 4; ++i) {
        effects.ReceiveBrisaEvent("spark", 0, "Head", true, 1.0f);
    }
    const u32 refused = Module::ms_EffectsRefused;
    effects.ReceiveBrisaEvent("spark", 0, "Spine", true, 1.0f);
    EXPECT_EQ(Module::ms_EffectsRefused, refused + 1);
    for (s32 slot = 0; slot < Module::kSlots; ++slot) {
        EXPECT_EQ(effects.m_EffectStatus[slot], Module::EFFECT_IN_USE) << slot;
        EXPECT_EQ(effects.m_BoneNames[slot], ELFHASH::BuildHash("Head")) << "the refused one took no slot";
        EXPECT_NE(effects.m_BrisaEffects[slot].mpEff, nullptr) << "its file is loaded, so it runs";
    }
    effects.ReceiveBrisaEvent("spark", 1, "Head", true, 1.0f);
    EXPECT_EQ(effects.m_EffectStatus[0], Module::EFFECT_UNUSED);
    EXPECT_EQ(effects.m_BrisaEffects[0].mpEff, nullptr);
    EXPECT_EQ(effects.m_EffectStatus[1], Module::EFFECT_IN_USE);
    effects.ReceiveBrisaEvent("spark", 1, "Spine", true, 1.0f);
    EXPECT_EQ(effects.m_EffectStatus[1], Module::EFFECT_IN_USE) << "no slot of that bone";
    effects.ReceiveBrisaEvent("spark", 0, "Spine", true, 1.0f);
    EXPECT_EQ(effects.m_BoneNames[0], ELFHASH::BuildHash("Spine")) << "the freed slot is taken again";
}

// Kind 2 switches the trigger off; the slot stays busy while the particles live on, and is freed by the
// first update after they are gone.
TEST_F(BrisaModuleTest, DyingKeepsItsSlotUntilTheParticlesAreGone) {
    Module& effects = Effects();
    effects.ReceiveBrisaEvent("spark", 0, "Head", true, 1.0f);
    effects.ReceiveBrisaEvent("spark", 2, "Head", true, 1.0f);
    ASSERT_EQ(effects.m_EffectStatus[0], Module::EFFECT_DYING);
    const cTime stop = Now();
    const float lives = effects.m_BrisaEffects[0].mParticleDuration;
    int steps = 0;
    while (effects.m_EffectStatus[0] == Module::EFFECT_DYING && steps < 1000) {
        Now() += cTime(120);
        effects.Update();
        ++steps;
    }
    EXPECT_EQ(effects.m_EffectStatus[0], Module::EFFECT_UNUSED);
    const float gone = static_cast<float>((Now() - stop).mTicks) / 3000.0f;
    EXPECT_GT(gone, lives) << "freed only after the particles' life";
    EXPECT_LE(gone, lives + 0.04f + 1e-4f) << "and at the first update after it";
}

// Placed at the bone's world place at its start (the head stands 2 up, the entity at (5, 0, 0)); an effect
// that does not follow stays there while the entity moves; an unknown bone places it at the entity.
TEST_F(BrisaModuleTest, PlacementAtTheStart) {
    Module& effects = Effects();
    effects.ReceiveBrisaEvent("spark", 0, "HEAD", false, 1.0f);
    effects.ReceiveBrisaEvent("spark", 0, "Tail", false, 1.0f);
    const cVector head = Placed(0);
    EXPECT_FLOAT_EQ(head.x, 5.0f);
    EXPECT_FLOAT_EQ(head.y, 2.0f);
    const cVector tail = Placed(1);
    EXPECT_FLOAT_EQ(tail.x, 5.0f);
    EXPECT_FLOAT_EQ(tail.y, 0.0f);
    effects.m_BrisaEffects[0].mDuration = -1.0f;  // runs without end
    mDancer->mPosition.wa = cVector(9.0f, 1.0f, 0.0f, 1.0f);
    for (int i = 0; i < 5; ++i) {
        Step(mDancer->mAnimate);
    }
    EXPECT_EQ(effects.m_EffectStatus[0], Module::EFFECT_IN_USE);
    EXPECT_FLOAT_EQ(Placed(0).x, 5.0f) << "it stays where it started";
    EXPECT_FLOAT_EQ(Placed(0).y, 2.0f);
}

// A following effect takes its bone's matrix from the channel every step (as the skin publishes it on
// the entity's node, names in upper case); one that does not follow keeps its start.
TEST_F(BrisaModuleTest, AFollowingEffectMovesWithItsBone) {
    char node[kHybridNodeNameSize];
    BuildHybridNodeName(node, sizeof node, mDancer);
    cVodezWriter* writer = VODEZ::WriterCreate(nullptr, node, "BONESTACK", "cSkinBones", Now(), 0, 0, 0);
    ASSERT_NE(writer, nullptr);
    const char* const names[] = {"ROOT", "SPINE", "HEAD"};
    VODEZ::WriterDefineArray(writer, "BONES", 3, "cMatrix", names);
    static cSkinBones bones{};
    bones.mCount = 3;
    for (cMatrix& bone : bones.mBones) {
        bone.BuildIdentity();
    }
    bones.mBones[2].wa = cVector(1.0f, 7.0f, 3.0f, 1.0f);
    VODEZ::WriterUpdate(writer, &bones, Now());

    Module& effects = Effects();
    effects.ReceiveBrisaEvent("spark", 0, "Head", true, 1.0f);
    effects.ReceiveBrisaEvent("spark", 0, "Head", false, 1.0f);
    effects.m_BrisaEffects[0].mDuration = effects.m_BrisaEffects[1].mDuration = -1.0f;
    EXPECT_FLOAT_EQ(Placed(0).y, 2.0f) << "both start at the posed bone";
    Now() += cTime(120);
    VODEZ::WriterUpdate(writer, &bones, Now());
    effects.Update();
    EXPECT_FLOAT_EQ(Placed(0).x, 1.0f);
    EXPECT_FLOAT_EQ(Placed(0).y, 7.0f);
    EXPECT_FLOAT_EQ(Placed(0).z, 3.0f);
    EXPECT_FLOAT_EQ(Placed(1).x, 5.0f);
    EXPECT_FLOAT_EQ(Placed(1).y, 2.0f);
    effects.DeInit();
    VODEZ::WriterDestroy(writer, Now());
}

}  // namespace
