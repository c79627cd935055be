// The reward pages on real achievement and trophy records and a wardrobe of locked parts: the trophy
// page then the group's part pages, a left and right pair on one page (the right part in the main
// picture, the exit prompt one page earlier), the players who see nothing, the main player's part
// flag across seats, a group without parts, the pictures still streaming, and the special-theme notice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FEngModule/Interfaces/FEInterfacePlatform.h"
#include "Models/cModelInstance.h"
#include "Models/cModelInstanceManager.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "front_end_fixture.h"
#include "reward_fixture.h"
#include "Frontend/quorvane_screen_implementation/UnlockKRPGoldenPieces/UnlockKRPGoldenPieceFlow.h"

namespace {

using FE::EUnlockRewardFlowResult;
using FE::EUnlockRewardFlowResult_DisplayedReward;
using FE::EUnlockRewardFlowResult_NoReward;

class RewardScreensTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        EngineTextureManager::Init(Morwel::GlobalAllocator::GetSingleton(), Morwel::GlobalAllocator::GetSingleton());
        EngineMaterialManager::Init(Morwel::GlobalAllocator::GetSingleton());
        for (auto& [name, bytes] : RewardFixture::Packages()) {
            AddPackage(Keep(name), bytes);
        }
        RewardFixture::Reset();
        gQuorvaneProfileManager.AddPlayer(3);    // seat 0
        gQuorvaneProfileManager.AddPlayer(5);    // seat 1
        gQuorvaneProfileManager.AddPlayer(100);  // seat 2, a guest
    }
    void TearDown() override {
        Holder().Clear();
        RewardFixture::Reset();
        EngineMaterialManager::Close();
        EngineTextureManager::Close();
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        FrontEndTest::TearDown();
    }

    struct Results {
        static void Record(Results* self, EUnlockRewardFlowResult result) { self->got.push_back(result); }
        std::vector<EUnlockRewardFlowResult> got;
    };
    void Begin(s32 player) { FE::gUnlockRewardFlow.Begin(MakeCallback(&Results::Record, &results), player); }
    static cFeUnlockReward* Page() { return Shown<cFeUnlockReward>(); }
    static std::string ImageName(const GUIImageReplace& image) {
        const EngineTexture* texture = EngineTextureManager::TextureGetFromId(image.m_ImageHandle.handle.texture);
        return texture != nullptr ? texture->name : "";
    }
    static std::string PartImage(eKRPBodyPartType type) {
        return std::string("FE_") + cKRPAssetManager::GetBodypartName(type);
    }
    static std::u16string Prompt() { return Text(Page()->mPrompt.mText.mText); }
    static void Accept() { Page()->HandleEvent(FEHash("ACCEPT"), nullptr, 0); }

    Results results;
};

// Trophy page, then the pair on one page (right part in the main picture), then the hat; the pair
// drops the page count, so the exit prompt comes on the third page, not the fourth.
TEST_F(RewardScreensTest, TrophyThenPartPagesWithAPairOnOnePage) {
    ASSERT_TRUE(RewardFixture::FeedParts({{eBodyPartType_LEar, 13}, {eBodyPartType_REar, 13}, {eBodyPartType_Hat, 13}}));
    RewardFixture::Unlock(0, RewardFixture::kTrophyAndGroup13);
    Begin(0);
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(ScreenFile(Holder()), "Reward.fng");
    EXPECT_EQ(Page()->mNumberOfRewards, 4u) << "the trophy and three parts";
    EXPECT_EQ(Page()->mRewardType, eFeRewardType_Trophy);
    const AchievementManager::Achievement& row = AchievementManager::s_Achievements[RewardFixture::kTrophyAndGroup13];
    EXPECT_EQ(Text(Page()->mItemNameText.mText), LabelText(TrophyManager::GetTrophyName(row.mTrophyReward).value));
    EXPECT_EQ(Text(Page()->mItemDescriptionText.mShadow), LabelText(row.mStrings->mUnlocked.value));
    EXPECT_EQ(Prompt(), LabelText("$UnlockedRewardPromptNext"));
    EXPECT_EQ(Text(Page()->mTitle.mText), LabelText("$UnlockedRewardTitle"));

    Accept();
    EXPECT_EQ(Page()->mRewardType, eFeRewardType_KrpPart);
    EXPECT_EQ(ImageName(Page()->mKrpImage.mImage), PartImage(eBodyPartType_REar));
    EXPECT_EQ(ImageName(Page()->mKrpImage1.mImage), PartImage(eBodyPartType_LEar));
    EXPECT_EQ(Page()->mNumberOfRewards, 3u);
    EXPECT_EQ(Text(Page()->mItemNameText.mText), LabelText(row.mStrings->mName.value));
    EXPECT_EQ(Prompt(), LabelText("$UnlockedRewardPromptNext"));

    Accept();
    EXPECT_EQ(ImageName(Page()->mKrpImage.mImage), PartImage(eBodyPartType_Hat));
    EXPECT_EQ(Prompt(), LabelText("$UnlockedRewardPromptExit")) << "one page earlier for the pair";
    EXPECT_TRUE(results.got.empty());

    Accept();
    EXPECT_EQ(Holder().m_Package, nullptr) << "the last page ends the run and the screen goes";
    EXPECT_EQ(results.got, std::vector<EUnlockRewardFlowResult>{EUnlockRewardFlowResult_DisplayedReward});
    EXPECT_TRUE(FE::gUnlockRewardFlow.mbMainPlayerGainedKrpPart);
    EXPECT_EQ(gAchievementManager.GetNumberOfNewRewards(0), 0u);
}

// Guests, seats without a profile record or outside 0-3, and players with nothing new see no screen
// and get no reward; a later seat keeps the main player's part flag, a new run for seat 0 clears it.
TEST_F(RewardScreensTest, NoScreenForGuestsOrNothingNewAndThePartFlagAcrossSeats) {
    ASSERT_TRUE(RewardFixture::FeedParts({{eBodyPartType_Hat, 22}}));
    RewardFixture::Unlock(0, RewardFixture::kTrophyAndGroup22);
    RewardFixture::Unlock(2, RewardFixture::kTrophyAndGroup22);  // a guest: refused by the records
    Begin(0);
    Accept();
    Accept();
    ASSERT_EQ(results.got, std::vector<EUnlockRewardFlowResult>{EUnlockRewardFlowResult_DisplayedReward});
    EXPECT_TRUE(FE::gUnlockRewardFlow.mbMainPlayerGainedKrpPart);
    for (s32 seat : {1, 2, 3, -1, 4, 104}) {
        results.got.clear();
        Begin(seat);
        EXPECT_EQ(results.got, std::vector<EUnlockRewardFlowResult>{EUnlockRewardFlowResult_NoReward}) << seat;
        EXPECT_EQ(Holder().m_Package, nullptr) << seat;
        EXPECT_TRUE(FE::gUnlockRewardFlow.mbMainPlayerGainedKrpPart) << "kept by seat " << seat;
    }
    Begin(0);
    EXPECT_FALSE(FE::gUnlockRewardFlow.mbMainPlayerGainedKrpPart);
}

// Seat 1's part does not set the main player's flag; a group without parts gives no page.
TEST_F(RewardScreensTest, AGroupWithoutPartsIsSkipped) {
    ASSERT_TRUE(RewardFixture::FeedParts({{eBodyPartType_Nose, 13}}));
    RewardFixture::Unlock(1, RewardFixture::kGroup12);  // group 12 has no parts
    RewardFixture::Unlock(1, RewardFixture::kTrophyAndGroup13);
    Begin(1);
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(Page()->mNumberOfRewards, 2u);
    EXPECT_EQ(Page()->mRewardType, eFeRewardType_Trophy) << "the partless group's achievement gave no page";
    Accept();
    EXPECT_EQ(ImageName(Page()->mKrpImage.mImage), PartImage(eBodyPartType_Nose));
    EXPECT_EQ(Text(Page()->mPlayer.m_Name), u"Player 2") << "a profile without a name";
    Accept();
    EXPECT_EQ(results.got, std::vector<EUnlockRewardFlowResult>{EUnlockRewardFlowResult_DisplayedReward});
    EXPECT_FALSE(FE::gUnlockRewardFlow.mbMainPlayerGainedKrpPart);
}

// While a part's theme pictures stream, the package's request for them gets no answer; a trophy's
// page answers at once.
TEST_F(RewardScreensTest, StreamingPicturesHoldThePage) {
    ASSERT_TRUE(RewardFixture::FeedParts({{eBodyPartType_Hat, 12}}));
    RewardFixture::Unlock(0, RewardFixture::kGroup12);
    Begin(0);
    ASSERT_NE(Page(), nullptr);
    ASSERT_EQ(Page()->mRewardType, eFeRewardType_KrpPart);
    const FEPackage* package = Page()->GetPackage();
    Page()->HandleEvent(cFeUnlockReward::kRequestImages, nullptr, 0);
    EXPECT_EQ(LastLayout(package, "IMAGESREADY"), 0u) << "no answer while the pictures stream";
    Page()->SetAsTrophyReward(static_cast<TrophyManager::Item>(0));
    Page()->HandleEvent(cFeUnlockReward::kRequestImages, nullptr, 0);
    EXPECT_EQ(LastLayout(package, "IMAGESREADY"), cFeUnlockReward::kImagesReady);
}

// The trophy's model object draws the model of the id it is given, in place of the one before (whose
// reference goes with it).
TEST_F(RewardScreensTest, TheModelObjectTakesTheModelItIsGiven) {
    cModelInstanceManager::mSingleton.PreInit(Morwel::GlobalAllocator::GetSingleton());
    RewardFixture::Unlock(0, RewardFixture::kTrophyAndGroup13);
    Begin(0);
    ASSERT_NE(Page(), nullptr);
    FEObject* object = Page()->mModel.mModel.object;
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Handle, 0u) << "the package's object draws nothing of its own";
    const auto shown = [&] {
        const auto* handle = reinterpret_cast<const FEngModelHandle*>(object->Handle);
        return handle != nullptr && handle->model != nullptr ? handle->model->mNameHash[0] : 0u;
    };
    Page()->mModel.SetModel(0x11112222u);
    EXPECT_EQ(shown(), 0x11112222u);
    const u32 instances = cModelInstanceManager::LiveInstances();
    Page()->mModel.SetModel(0x33334444u);
    EXPECT_EQ(shown(), 0x33334444u);
    EXPECT_EQ(cModelInstanceManager::LiveInstances(), instances) << "the first model went";
}

TEST_F(RewardScreensTest, TheSpecialThemeNoticeContinuesOnAccept) {
    AddPackage(Keep("RewardTYV1"), Testing::ScreenPackageWriter("RewardTYV1").Build());
    auto* notice = Holder().SetPackage(PackageIdentifier<cFeUnlockTYV1Reward>(cFeUnlockTYV1Reward::kPackage));
    ASSERT_NE(notice, nullptr);
    int continued = 0;
    notice->m_Continue = Callback0<>([](void* c) { ++*static_cast<int*>(c); }, &continued);
    notice->HandleEvent(FEMSG_Continue, nullptr, 0);
    EXPECT_EQ(continued, 0);
    notice->HandleEvent(FEHash("ACCEPT"), nullptr, 0);
    EXPECT_EQ(continued, 1);
}

// The golden-piece flow shows the first golden piece and consumes the marks of the rewards it passes;
// with none it answers at once and leaves its TV wrapper on the screen.
TEST_F(RewardScreensTest, TheGoldenPieceFlowConsumesTheMarksItPasses) {
    using Testing::ScreenPackageWriter;
    ScreenPackageWriter element("GoldenElement");
    element.String(0x37C65BC3);
    element.Instance(cFeUnlockKRPGoldenPiece::kKrpImage, "RewardPart.fng");
    AddPackage(Keep("GoldenElement"), element.Build());
    ScreenPackageWriter tv("TvScreenGoldenKRPReward");
    tv.Instance(ScreenPackageWriter::HashUpper("Element"), "GoldenElement.fng");
    AddPackage(Keep("TvScreenGoldenKRPReward"), tv.Build());
    const auto golden = static_cast<AchievementManager::eAchievementId>(AchievementManager::eAchievementId_GameShow_1);
    const eKRPGroupUnlockId goldenGroup = AchievementManager::s_Achievements[golden].mKrpGroupUnlockIdReward;
    RewardFixture::Reset();
    gQuorvaneProfileManager.AddPlayer(3);
    ASSERT_TRUE(RewardFixture::FeedParts({{eBodyPartType_Body, 13}, {eBodyPartType_Hat, static_cast<u16>(goldenGroup)}}));
    RewardFixture::Unlock(0, RewardFixture::kTrophyAndGroup13);
    RewardFixture::Unlock(0, golden);

    struct Seen {
        int finished = 0;
        FE::UnlockKRPGoldenPieceFlow::Screen* shown = nullptr;
    } seen;
    const Callback0<> finished([](void* c) { ++static_cast<Seen*>(c)->finished; }, &seen);
    const Callback1<FE::UnlockKRPGoldenPieceFlow::Screen*> loaded(
        [](void* c, FE::UnlockKRPGoldenPieceFlow::Screen* s) { static_cast<Seen*>(c)->shown = s; }, &seen);
    gUnlockKRPGoldenPieceFlowFlow.Begin(&Holder(), finished, loaded, 0, nullptr);
    ASSERT_NE(seen.shown, nullptr);
    EXPECT_EQ(seen.finished, 0);
    EXPECT_EQ(gUnlockKRPGoldenPieceFlowFlow.mAchievementId, golden);
    EXPECT_EQ(ImageName(seen.shown->m_Element.mKrpImage.mImage), PartImage(eBodyPartType_Hat));
    EXPECT_EQ(gAchievementManager.GetNumberOfNewRewards(0), 0u) << "the passed reward's mark is gone too";
    seen.shown->m_Element.HandleEvent(FEMSG_Continue, nullptr, 0);
    EXPECT_EQ(seen.finished, 1);
    EXPECT_EQ(Holder().m_Package, nullptr);

    seen = Seen();
    RewardFixture::Reset();
    gQuorvaneProfileManager.AddPlayer(3);
    ASSERT_TRUE(RewardFixture::FeedParts({{eBodyPartType_Body, 13}}));
    RewardFixture::Unlock(0, RewardFixture::kTrophyAndGroup13);
    gUnlockKRPGoldenPieceFlowFlow.Begin(&Holder(), finished, loaded, 0, nullptr);
    EXPECT_EQ(seen.finished, 1);
    EXPECT_EQ(seen.shown, nullptr);
    EXPECT_NE(Holder().m_Package, nullptr) << "the wrapper stays for the caller";
}

}  // namespace
