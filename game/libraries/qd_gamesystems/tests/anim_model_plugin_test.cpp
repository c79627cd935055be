// The self-contained animated model: with its skin and character in, it plays its state in a loop and
// publishes the pose ("BONESTACK", named bones) and the blend-shape weights ("BLENDSHAPES") on its own
// node; a skeleton over 128 bones publishes 128.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Vodez/Vodez.h"
#include "animated_entity_fixture.h"
#include "fe_model_asset.h"
#include "hybrid_fixture.h"
#include "kettra_rt_cct/ChrCntlInstance.h"
#include "plugins/animate/PluginAnimModel.h"
#include "testing/entity_file_writer.h"
#include "testing/model_file_writer.h"
#include "test_entity_type.h"

namespace {

class Backdrop : public TestEntityType<Backdrop> {
public:
    cPluginAnimModel mModel;
    static constexpr const char* kTypeName = "HybridTestBackdrop";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(Backdrop, mModel), ePLUGIN_ANIM_MODEL),
        };
    }
};

class AnimModelTest : public AnimTest::AnimatedEntityTest<HybridTest::HybridFixture> {
protected:
    void TearDown() override {
        for (Hybrid* entity : mLive) {
            gHybridManager.HybridDestroy(entity);
        }
        mLive.clear();
        mSkin.reset();
        AnimatedEntityTest::TearDown();
    }
    void RegisterTypes() override {
        AnimatedEntityTest::RegisterTypes();
        Backdrop::sInfo.Register();
    }

    // The skin (its bones named as the skeleton's first three), the character, then the entity.
    Backdrop* Make(const std::vector<std::string>& bones, const std::string& state) {
        Testing::ModelFileDesc skin = Testing::OneQuadModel("skin");
        skin.type = 4;
        Testing::ModelBoneMapDesc map;
        map.names = {"root", "Spine", "Head"};
        map.multiIndex = {{0, 0, 0, 0}};
        map.multiWeight = {{1, 0, 0, 0}};
        skin.boneMap = map;
        mSkin = std::make_unique<FEngTesting::FEModelAsset>("backdrop", skin);
        EXPECT_NE(mAssets->Load("backdrop", bones, {{"Spin", 4, 0.5f}}), nullptr);
        Testing::EntityFileWriter writer("HybridTestBackdrop");
        writer.Name("Backdrop").Translation(3.0f, 0.0f, 0.0f);
        writer.Plugin("cPluginAnimModel", 0)
            .Words("MeshName", {ELFHASH::BuildHash("backdrop"), 0, 0, 0})
            .Words("RcbName", {mAssets->Rcb("backdrop").m_Data[0], 0, 0, 0});
        if (!state.empty()) {
            writer.Text("AnimState", state);
        }
        return LoadEntity<Backdrop>(writer.Build(), "Backdrop");
    }
    static void Step(Backdrop& backdrop) { backdrop.mModel.SimUpdate(NextStep()); }
    // What the node holds now.
    static cSkinBones& Bones(Backdrop& backdrop) {
        static cSkinBones bones;
        std::memset(&bones, 0, sizeof bones);
        cVodezReader* reader = VODEZ::ReaderCreate(nullptr, backdrop.mModel.mNodeName, "BONESTACK", "cSkinBones", Now(), 0);
        EXPECT_TRUE(VODEZ::ReaderUpdate(reader, &bones, Now()));
        VODEZ::ReaderDestroy(reader, Now());
        return bones;
    }

    std::unique_ptr<FEngTesting::FEModelAsset> mSkin;
};

// The first step sets the state; later steps advance and publish: the root moves 0.5 along z a frame
// and the state restarts at its end; the other bones hang off the root.
TEST_F(AnimModelTest, LoopsItsStateAndPublishesOnItsNode) {
    Backdrop* backdrop = Make({"root", "Spine", "Head"}, "Spin");
    ASSERT_NE(backdrop, nullptr);
    cPluginAnimModel& model = backdrop->mModel;
    ASSERT_NE(model.m_pAnimViewInfo, nullptr) << "skin and character were in at its start";
    ASSERT_NE(model.m_pSecondaryAnimViewInfo, nullptr);
    EXPECT_EQ(model.m_pAnimViewInfo->next, model.m_pSecondaryAnimViewInfo);
    ASSERT_NE(model.m_Bones.m_pWriter, nullptr);
    const cVodezArray* names = model.m_Bones.m_pWriter->mpArrays;
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(names->mCount, 3u);
    EXPECT_STREQ(names->mppElementNames[2], "Head");
    Step(*backdrop);
    EXPECT_TRUE(model.mRunning);
    s32 spin = -1;
    ASSERT_NE(Character_StateIdFromName("Spin", model.m_pAnimViewInfo, &spin), 0);
    EXPECT_EQ(model.m_pAnimViewInfo->stateId, spin);
    float last = -1.0f;
    int restarts = 0;
    for (int i = 0; i < 30; ++i) {
        Step(*backdrop);
        const cSkinBones& bones = Bones(*backdrop);
        ASSERT_EQ(bones.mCount, 3u);
        EXPECT_EQ(bones.mOrigin.xa.x, 1.0f);
        EXPECT_NEAR(bones.mBones[2].wa.y, 2.0f, 1e-5f);
        EXPECT_NEAR(bones.mBones[2].wa.z, bones.mBones[0].wa.z, 1e-5f);
        restarts += bones.mBones[0].wa.z < last ? 1 : 0;
        last = bones.mBones[0].wa.z;
    }
    EXPECT_GE(restarts, 2) << "the state restarts each time it ends";
    EXPECT_EQ(model.m_pAnimViewInfo->stateId, spin);

    static cSkinBlendShapes weights;
    cVodezReader* reader = VODEZ::ReaderCreate(nullptr, model.mNodeName, "BLENDSHAPES", "cSkinBlendShapes", Now(), 0);
    ASSERT_TRUE(VODEZ::ReaderUpdate(reader, &weights, Now()));
    VODEZ::ReaderDestroy(reader, Now());
    EXPECT_EQ(weights.mCount, 64u);
    EXPECT_EQ(weights.mWeights[0], 0.0f) << "a skin without morph targets";
}

// Without a state the view's first pose is published every step; a skeleton of 130 bones publishes 128
// (the most a pose holds) and names 127.
TEST_F(AnimModelTest, WithoutAStateAndOverOneHundredAndTwentyEightBones) {
    std::vector<std::string> bones = {"root", "Spine", "Head"};
    while (bones.size() < 130) {
        bones.push_back("extra" + std::to_string(bones.size()));
    }
    Backdrop* backdrop = Make(bones, "");
    ASSERT_NE(backdrop, nullptr);
    cPluginAnimModel& model = backdrop->mModel;
    ASSERT_NE(model.m_pAnimViewInfo, nullptr);
    EXPECT_GE(model.m_pAnimViewInfo->maxBones, 130);
    for (int i = 0; i < 3; ++i) {
        Step(*backdrop);
    }
    EXPECT_EQ(model.m_pAnimViewInfo->stateId, -1);
    EXPECT_EQ(Bones(*backdrop).mCount, 128u);
    EXPECT_EQ(model.m_Bones.m_pWriter->mpArrays->mCount, 127u);
}

}  // namespace
