// Character hiding: the camera-inside test and the three slots the camera update hides characters into.
#include <cmath>

#include "character_fixture.h"
#include "character_hiding_manager/CharacterHidingManager.h"
#include "presentation/camera_system/CameraManager.h"

namespace {

using namespace CharacterTest;

class CharacterHidingTest : public CharacterFixture {
protected:
    void SetUp() override {
        CharacterFixture::SetUp();
        gSpatialIndex.Init();
        gCharacterHidingManager.ResetForTests();
    }
    void TearDown() override {
        gCharacterHidingManager.ResetForTests();
        CharacterFixture::TearDown();
    }
    static void Bin() {
        gSpatialIndex.SimUpdate(cTime(0));
        gSpatialIndex.SimUpdate(cTime(0));
    }
    static bool Hidden(TestCharacter* character) {
        EXPECT_EQ(character->mSkinned.IsHidden(), character->mHead.IsHidden()) << "the two render plugins go together";
        return character->mSkinned.IsHidden();
    }
    // Inside the character standing at (x, z): by its bones at the origin.
    static cVector InHead(float x, float z) { return cVector(x, 0.1f, z); }
};

TEST_F(CharacterHidingTest, CameraInsideACharacter) {
    TestCharacter* character = Character("Body", 0.25f, 0.0f);
    // Without character variables the head, hand, neck and chest bones all stand at the origin, so the
    // neck segment (radius squared 0.11) decides around it.
    struct Case {
        const char* what;
        cVector camera;
        bool inside;
    } cases[] = {
        {"near the bones at the origin", cVector(0.25f, 0.3f, 0.0f), true},
        {"beyond every sphere and the segment", cVector(0.25f, 0.4f, 0.0f), false},
        {"inside the grown box only", cVector(0.25f, 1.5f, 0.0f), false},
        {"outside the grown box", cVector(0.25f, 1.6f, 0.55f), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gCharacterHidingManager.IsCameraInCharacter(c.camera, character), c.inside) << c.what;
    }
    EXPECT_FALSE(gCharacterHidingManager.IsCameraInCharacter(InHead(0.25f, 0.0f), nullptr));
    HybridTest::TestEntity* noBones = MakeLive("NoBones");
    EXPECT_FALSE(gCharacterHidingManager.IsCameraInCharacter(cVector(0.0f, 0.0f, 0.0f), noBones));
}

TEST_F(CharacterHidingTest, ThreeSlotsAndRelease) {
    TestCharacter* all[4] = {Character("A", 0.0f, 0.0f), Character("B", 0.1f, 0.0f), Character("C", 0.0f, 0.1f),
                             Character("D", 0.1f, 0.1f)};
    Bin();
    const cVector camera(0.05f, 0.1f, 0.05f);  // by all four characters' bones
    // The camera manager hides characters from the current shot's camera position.
    CameraManager cameraManager;
    cameraManager.Initialise();
    CameraShotBase shot;
    shot.Init("Neck", true);
    shot.m_State.m_Position = camera;
    shot.m_State.m_TargetPosition = camera + cVector(0.0f, 0.0f, 1.0f);
    cameraManager.m_pDirector->ActivateShot("Neck", 0.0f, 0);
    cameraManager.Process(false);
    int hidden = 0;
    for (TestCharacter* character : all) {
        hidden += Hidden(character) ? 1 : 0;
    }
    EXPECT_EQ(hidden, 3) << "a fourth character the camera enters stays visible";

    gCharacterHidingManager.UpdateCharacterIntersectionsWithCameraHiding(camera, true);
    for (TestCharacter* character : all) {
        EXPECT_FALSE(Hidden(character)) << "releaseAll shows every character and hides none";
    }

    // Leaving: the manager shows what it hid.
    gCharacterHidingManager.UpdateCharacterIntersectionsWithCameraHiding(InHead(0.0f, 5.0f), false);
    gCharacterHidingManager.UpdateCharacterIntersectionsWithCameraHiding(InHead(0.0f, 0.0f), false);
    EXPECT_TRUE(Hidden(all[0]));
    gCharacterHidingManager.UpdateCharacterIntersectionsWithCameraHiding(InHead(0.0f, 5.0f), false);
    EXPECT_FALSE(Hidden(all[0]));
}

TEST_F(CharacterHidingTest, ScriptHidingIsLeftToScript) {
    TestCharacter* entered = Character("Entered", 0.0f, 0.0f);
    TestCharacter* scripted = Character("Scripted", 3.0f, 0.0f);
    HybridTest::TestEntity* prop = MakeLive("Prop");
    Bin();
    EXPECT_FALSE(gCharacterHidingManager.SetCharacterHidden(prop, true, false)) << "not a character";

    // Script hides a character the manager had hidden: it stays hidden when the camera leaves.
    gCharacterHidingManager.UpdateCharacterIntersectionsWithCameraHiding(InHead(0.0f, 0.0f), false);
    ASSERT_TRUE(Hidden(entered));
    EXPECT_FALSE(gCharacterHidingManager.SetCharacterHidden(entered, true, true)) << "no change";
    EXPECT_TRUE(gCharacterHidingManager.SetCharacterHidden(entered, true, false));
    gCharacterHidingManager.UpdateCharacterIntersectionsWithCameraHiding(InHead(0.0f, 5.0f), false);
    EXPECT_TRUE(Hidden(entered));

    // A character hidden by script is not taken by the manager, so leaving it never shows it.
    EXPECT_TRUE(gCharacterHidingManager.SetCharacterHidden(scripted, true, true));
    gCharacterHidingManager.UpdateCharacterIntersectionsWithCameraHiding(InHead(3.0f, 0.0f), false);
    EXPECT_EQ(gCharacterHidingManager.m_IntersectList[0].GetpHybrid(), nullptr);
    gCharacterHidingManager.UpdateCharacterIntersectionsWithCameraHiding(InHead(3.0f, 5.0f), false);
    EXPECT_TRUE(Hidden(scripted));
    EXPECT_TRUE(gCharacterHidingManager.SetCharacterHidden(scripted, false, true));
    EXPECT_FALSE(Hidden(scripted));
}

}  // namespace
