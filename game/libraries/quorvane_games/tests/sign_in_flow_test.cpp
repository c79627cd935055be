// The sign-in flow on the real UI manager: the just-play package by disc code and television system,
// every controller watched for disconnection, a second Begin replacing the first screen, the screen's
// answer going nowhere through the flow, and the lift's hand-over taking the chosen players into the hub.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FEngModule/FEng/FEMsgResponse.h"
#include "FEngModule/FEng/FEngine.h"
#include "DPR/Lift.h"
#include "Frontend/BootUpFlow.h"
#include "Frontend/Flows/SignInFlow.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGames.h"
#include "Wii/WiiSystemNotification.h"
#include "platform/settings.h"
#include "testing/fng_writer.h"
#include "ui_manager_fixture.h"

namespace {

const u32 kPressContinue = FEHash("TEST_CONTINUE");

u32 ActivePackages() {
    u32 count = 0;
    for (FEPackage* p = gFEngManager.GetFEngine()->PackList.GetFirst(); p != nullptr; p = FEGenericList<FEPackage>::Next(p)) {
        ++count;
    }
    return count;
}

class SignInFlowTest : public UiManagerTest {
protected:
    void SetUp() override {
        UiManagerTest::SetUp();
        QuorvaneGames::ResetMoviesForTests();
        for (const char* name : {SignInFlow::kJustPlayPackage, SignInFlow::kJustPlayPackageNoTM}) {
            Testing::FngWriter w(std::string(name, std::strlen(name) - 4).c_str());
            w.PackageResponse({kPressContinue, {{FERESP_MessageToGame, FEMSG_Continue, "", 0}}});
            AddPackage(name, w.Build());
        }
        savedCode = Platform::Settings().gameCode;
        savedFormat = Platform::Settings().tvFormat;
        FE::gWiiSystemNotification.ResetForTests();
    }
    void TearDown() override {
        holder.Clear();
        Platform::Settings().gameCode = savedCode;
        Platform::Settings().tvFormat = savedFormat;
        FE::gWiiSystemNotification.ResetForTests();
        QuorvaneGames::ResetMoviesForTests();
        UiManagerTest::TearDown();
    }

    // The first program's button is pressed and its movie ends (no movie player: at the next update).
    void ChooseFirstProgram() {
        auto* screen = dynamic_cast<cFeJustPlay*>(holder.m_Package);
        ASSERT_NE(screen, nullptr);
        gQuorvaneGames.UpdateMovie();  // the splash movie ends
        screen->m_LastButtonPressed = cFeJustPlay::kButton1;
        screen->SendMessageTo(kPressContinue, FETargetCode(FETARGET_Package));
        EXPECT_STREQ(gQuorvaneGames.m_MovieName, "Game3");
        EXPECT_TRUE(gQuorvaneGames.UpdateMovie());
    }

    const char* ShownPackage() const {
        const auto* screen = dynamic_cast<cFeJustPlay*>(holder.m_Package);
        return screen != nullptr && screen->GetPackage() != nullptr ? screen->GetPackage()->pFilename : nullptr;
    }

    GUIScreen holder{1};
    SignInFlow flow;
    std::string savedCode;
    Platform::TvFormat savedFormat{};
};

TEST_F(SignInFlowTest, TheJustPlayVariantFollowsTheDiscCodeThenTheTelevisionSystem) {
    const struct {
        const char* code;
        Platform::TvFormat format;
        const char* package;
    } cases[] = {
        {"QX7P", Platform::TvFormat::Pal, "Copy_of_MenuTemplate_wii_no_TM.fng"},
        {"QX7E", Platform::TvFormat::Ntsc, "Copy_of_MenuTemplate_wii.fng"},
        {"QX4F", Platform::TvFormat::Pal, "Copy_of_MenuTemplate_wii.fng"},
        {"QX4F", Platform::TvFormat::EuRgb60, "Copy_of_MenuTemplate_wii_no_TM.fng"},
        {"", Platform::TvFormat::Pal, "Copy_of_MenuTemplate_wii.fng"},
        {"", Platform::TvFormat::Ntsc, "Copy_of_MenuTemplate_wii_no_TM.fng"},
    };
    for (const auto& c : cases) {
        Platform::Settings().gameCode = c.code;
        Platform::Settings().tvFormat = c.format;
        flow.Begin(holder, Callback1<SignInFlowChoice>(), true, false);
        ASSERT_NE(ShownPackage(), nullptr) << c.code;
        EXPECT_STREQ(ShownPackage(), c.package) << c.code << " " << static_cast<int>(c.format);
        EXPECT_EQ(holder.m_Package->GetPackage()->Priority, 1) << "at the holder's layer";
    }
}

TEST_F(SignInFlowTest, BeginningAgainReplacesTheScreenAndWatchesEveryController) {
    flow.Begin(holder, Callback1<SignInFlowChoice>(), false, true);
    EXPECT_TRUE(flow.m_FlowViaJustPlay);
    EXPECT_TRUE(flow.m_FlowStraightToPlayerSummary);
    EXPECT_EQ(FE::gWiiSystemNotification.m_ActiveControllerCount, 4u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(FE::gWiiSystemNotification.m_ActiveControllers[i], i);
    }
    const u32 packages = ActivePackages();
    FEPackage* first = holder.m_Package->GetPackage();

    flow.Begin(holder, Callback1<SignInFlowChoice>(), false, false);
    EXPECT_FALSE(flow.m_FlowStraightToPlayerSummary);
    ASSERT_NE(holder.m_Package, nullptr);
    EXPECT_EQ(ActivePackages(), packages) << "the first package was unloaded";
    for (FEPackage* p = gFEngManager.GetFEngine()->PackList.GetFirst(); p != nullptr; p = FEGenericList<FEPackage>::Next(p)) {
        EXPECT_TRUE(p != first || p == holder.m_Package->GetPackage());
    }
}

// The flow takes no part in the answer: the players' choice is the caller's, and the flow's own
// result callback is not run; the screen stays up.
TEST_F(SignInFlowTest, TheFlowLeavesTheScreensAnswerAlone) {
    int results = 0;
    flow.Begin(holder, Callback1<SignInFlowChoice>([](void* c, SignInFlowChoice) { ++*static_cast<int*>(c); }, &results),
               false, false);
    auto* screen = dynamic_cast<cFeJustPlay*>(holder.m_Package);
    ASSERT_NE(screen, nullptr);
    screen->SetCallback(MakeCallback(&SignInFlow::JustPlayResult, &flow));
    screen->HandleEvent(FEMSG_Back, nullptr, 0);
    EXPECT_EQ(results, 0);
    EXPECT_EQ(holder.m_Package, screen) << "the screen stays up";
}

// While the lift's sign-in runs, a program chosen on the title menu ends in the lift's hand-over once
// its movie has ended: the connected controllers replace the signed-in players, one guest each in
// order, the screen goes and the lift opens onto the hub. A lift no longer signing in ignores it, and a
// destroyed lift leaves no hand-over behind.
TEST_F(SignInFlowTest, TheLiftsHandOverSignsTheChosenPlayersInAndOpensOntoTheHub) {
    {
        Lift lift;
        lift.mSignInFlow.Begin(holder, MakeCallback(&Lift::SignInResult, &lift), false, false);
        cFeJustPlay::s_HandOver = MakeCallback(&Lift::JustPlayHandOver, &lift);
        lift.mState = Lift::e_GAME_SIGN_IN;
        gQuorvaneProfileManager.Reset();
        gQuorvaneProfileManager.AddPlayer(10);
        GuiComponentsDetail::controllerConnected[1] = true;
        GuiComponentsDetail::controllerConnected[3] = true;
        g_ifSplashMovieIsDone = true;

        ChooseFirstProgram();
        EXPECT_EQ(lift.mState, Lift::e_OUTRO);
        EXPECT_EQ(holder.m_Package, nullptr) << "the screen went";
        ASSERT_EQ(gQuorvaneProfileManager.m_PlayerCount, 2u);
        for (u32 i = 0; i < 2; ++i) {
            EXPECT_TRUE(gQuorvaneProfileManager.IsPlayerGuest(static_cast<s32>(i))) << i;
            EXPECT_EQ(gQuorvaneProfileManager.m_Player[i].profileSlot, 100u + i) << i;
            EXPECT_EQ(gQuorvaneProfileManager.m_Player[i].controller, i == 0 ? 1u : 3u) << i;
        }

        lift.mSignInFlow.Begin(holder, MakeCallback(&Lift::SignInResult, &lift), false, false);
        ChooseFirstProgram();
        EXPECT_EQ(lift.mState, Lift::e_OUTRO);
        EXPECT_NE(holder.m_Package, nullptr) << "not signing in: the screen stays up";
        EXPECT_EQ(gQuorvaneProfileManager.m_PlayerCount, 2u);
    }
    EXPECT_TRUE(cFeJustPlay::s_HandOver.IsNull());
    GuiComponentsDetail::controllerConnected[1] = false;
    GuiComponentsDetail::controllerConnected[3] = false;
    gQuorvaneProfileManager.Reset();
}

}  // namespace
