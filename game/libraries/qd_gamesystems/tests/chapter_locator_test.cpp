// The chapter's start locator: the player is placed at the save-game or plain start locator of the
// current chapter's prefix, and the zone streaming follows it.
#include <gtest/gtest.h>

#include "chapter_manager/ChapterManager.h"
#include "hybrid_fixture.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "hybrids/presentation/HybridGameCamera.h"
#include "presentation/game_camera_manager/GameCameraManager.h"
#include "script_manager/ScriptManager.h"
#include "streaming/QDZoneManager.h"

namespace {

using namespace HybridTest;

class ChapterLocatorTest : public HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        QDZoneManager::ResetForTests();
        gScriptManager.SetCurrentChapter(ChapterId::FRONT_END);
        player = MakeLive("Player");
        cHybridScriptBase::SetActivePlayer(HybridRef());
        HybridRef ref;
        ref.Register(player);
        cHybridScriptBase::SetActivePlayer(ref);
    }
    void TearDown() override {
        cHybridScriptBase::ResetActivePlayerForTests();
        gScriptManager.SetCurrentChapter(ChapterId::NONE);
        QDZoneManager::ResetForTests();
        HybridFixture::TearDown();
    }
    TestEntity* Locator(const char* name, float x) {
        TestEntity* locator = MakeLive(name);
        locator->mPosition.BuildIdentity();
        locator->mPosition.SetAxisW(cVector(x, 0.0f, 0.0f, 1.0f));
        return locator;
    }

    TestEntity* player = nullptr;
    ChapterManager chapters;
};

// Without the save-game locator the plain one is used and the save flag ends cleared; with it, the
// save-game locator wins and the flag stays for the load to wait on all zones.
TEST_F(ChapterLocatorTest, SaveLocatorFallsBackToTheLoadLocator) {
    Locator("FE_Load_Locator", 5.0f);
    chapters.m_UseSaveLoadLocators = true;
    EXPECT_TRUE(chapters.SetZoneAndPlayerStartLocation());
    EXPECT_FALSE(chapters.m_UseSaveLoadLocators);
    EXPECT_EQ(player->mPosition.GetAxisW().x, 5.0f);
    EXPECT_EQ(QDZoneManager::It().GetTrackedPosition().x, 5.0f);

    Locator("FE_Load_Save_Locator", 9.0f);
    chapters.m_UseSaveLoadLocators = true;
    EXPECT_TRUE(chapters.SetZoneAndPlayerStartLocation());
    EXPECT_TRUE(chapters.m_UseSaveLoadLocators);
    EXPECT_TRUE(chapters.WaitsForZonesAtStart());
    EXPECT_EQ(player->mPosition.GetAxisW().x, 9.0f);
    chapters.ChapterLoadFinishedCallback();
    EXPECT_FALSE(chapters.m_UseSaveLoadLocators);

    // An override names the locator; the plain one is not looked for then.
    Locator("DuelStart", 12.0f);
    chapters.OverrideLoadLocator("DuelStart");
    EXPECT_TRUE(chapters.SetZoneAndPlayerStartLocation());
    EXPECT_EQ(player->mPosition.GetAxisW().x, 12.0f);
    chapters.OverrideLoadLocator("Nowhere");
    EXPECT_FALSE(chapters.SetZoneAndPlayerStartLocation());
    chapters.OverrideLoadLocator(nullptr);
}

// No prefix (the chapter has none), no active player or no locator: nothing moves.
TEST_F(ChapterLocatorTest, NothingMovesWithoutPrefixPlayerOrLocator) {
    Locator("FE_Load_Locator", 5.0f);
    char prefix[4] = "??";
    EXPECT_TRUE(chapters.GetChapterPrefix(prefix));
    EXPECT_STREQ(prefix, "FE");
    EXPECT_FALSE(chapters.GetChapterPrefix(nullptr));
    gScriptManager.SetCurrentChapter(ChapterId::LANGUAGE_SELECT);
    EXPECT_FALSE(chapters.GetChapterPrefix(prefix));
    EXPECT_FALSE(chapters.SetZoneAndPlayerStartLocation());
    EXPECT_FALSE(chapters.PlayChapterIntroCutscene());
    gScriptManager.SetCurrentChapter(ChapterId::FRONT_END);
    cHybridScriptBase::ResetActivePlayerForTests();
    EXPECT_FALSE(chapters.SetZoneAndPlayerStartLocation());
    EXPECT_EQ(player->mPosition.GetAxisW().x, 0.0f);

    // Placing the player also asks the game cameras for a cut.
    GameCameraManager cameras;
    cHybridGameCamera camera;
    cameras.RegisterGameCamera(&camera);
    HybridRef ref;
    ref.Register(player);
    cHybridScriptBase::SetActivePlayer(ref);
    chapters.InitializeCameraAndPlayer();
    EXPECT_EQ(player->mPosition.GetAxisW().x, 5.0f);
    EXPECT_EQ(camera.m_GameCameraCut, 2) << "a cut for the next two steps";
}

}  // namespace
