// The test-bed game and the party game's small helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "FEngModule/FEng/FEObject.h"
#include "QuorvaneUtils.h"
#include "TestBed/TestBed.h"

namespace {

TEST(TestBed, HoldsTheTestBedShotAndNeverEnds) {
    TestBed game;
    QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
    // The camera is shared by the games, so this flag is cleared first to show that the game
    // itself sets it to 1.
    camera.m_CameraActive = 0;
    game.Init(gTestBedOptions);
    game.PostLoadInit();
    EXPECT_STREQ(camera.GetActiveCamName(), "TestBedCamera");
    EXPECT_EQ(camera.m_Blending, QuorvaneRailCamera::e_LINEAR);
    EXPECT_EQ(camera.m_CameraActive, 1);
    EXPECT_STREQ(game.GetGameName(), "TestBed");
    EXPECT_EQ(game.GetQuorvaneGame(), eINVALID);
    EXPECT_EQ(game.GetStateEndScreen(), nullptr);
    EXPECT_EQ(game.m_CurrentBaseState, nullptr);
    for (int step = 0; step < 3; ++step) {
        EXPECT_TRUE(game.SimUpdate(cTime(0)));
    }
    // Puts the shared camera back, so that later tests don't start on this shot.
    QuorvaneGameBase::ResetCameraForTests();
}

TEST(QuorvaneUtils, SnzprintfAlwaysTerminatesACutText) {
    char buffer[8];
    // Filled with a non-zero byte, so the terminator must come from snzprintf. "Player-12" needs
    // ten bytes with its end; eight bytes keep seven characters.
    std::memset(buffer, 'x', sizeof buffer);
    QuorvaneUtils::snzprintf(buffer, sizeof buffer, "%s-%d", "Player", 12);
    EXPECT_STREQ(buffer, "Player-");
    QuorvaneUtils::snzprintf(buffer, sizeof buffer, "P%d", 3);
    EXPECT_STREQ(buffer, "P3");
    // A size of 0 writes nothing.
    buffer[0] = 'y';
    QuorvaneUtils::snzprintf(buffer, 0, "%s", "abc");
    EXPECT_EQ(buffer[0], 'y');
}

TEST(QuorvaneUtils, ScreenPositionOfAUIObjectDropsItsDepth) {
    FEObjData data{};
    data.Pos = FEVector3{120.0f, -35.0f, 7.0f};
    FEObject object;
    object.pData = &data;
    // Starts at 1 in each component, so the zeros in z and w must have been written.
    cVector position(1.0f, 1.0f, 1.0f, 1.0f);
    QuorvaneUtils::GetFengObjectScreenPos(&object, &position);
    EXPECT_EQ(position.x, 120.0f);
    EXPECT_EQ(position.y, -35.0f);
    EXPECT_EQ(position.z, 0.0f);
    EXPECT_EQ(position.w, 0.0f);
    // An object without data gives a zero position instead of leaving the earlier 120 in place.
    object.pData = nullptr;
    QuorvaneUtils::GetFengObjectScreenPos(&object, &position);
    EXPECT_EQ(position.x, 0.0f);
}

}  // namespace
