// The stage's own screens on their packages: the wipe's two reports, the player HUD's player and hearts,
// the spin help text, the nudge screen's counts and answers, the TV screen's header and texts, the show's
// intro and loading screens and the message panel.
#include <memory>
#include <string>
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Games/GameShow/GameShowCommon.h"

#include "FEngModule/FEng/FEngStandard.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowBonusSquares.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowCameraCut.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowIntro.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowMessageScreen.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowTvScreen.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowNudge.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowSpinTheWheel.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowPlayerMessageScreen.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeIntroducePlayers.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeMiniGameInfoHUD.h"
#include "Games/GameShow/GameShowGame.h"
#include "NGC/RenderRegion.h"
#include "QuorvaneUtils.h"
#include "cRenderFrameWork.h"
#include "hud_fixture.h"
#include "testing/game_show_package_writer.h"

namespace {

using Testing::GameShowPackageWriter;
using Testing::HudPackageWriter;

// Drives the show's screens through their message traffic and reads back what a maintainer could
// see or hear: shown texts, callback answers, messages sent to inner packages and played sounds.
// SetUp registers the widget packages and then the show's own, Show builds one screen from a named
// package, and Play sends that package a message which comes back to the screen's code. Callbacks
// land in Record, which keeps the order of answers, or in Count, which keeps only their number.
// Two tests go further and let a GameShowGame choose the screens by switching its states, and one
// compares the HUD picture's point in the studio with a value worked out from the camera's view
// cone.
class StageScreensTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        for (const auto& file : HudPackageWriter::WidgetPackages()) {
            AddPackage(Keep(file.name), file.bytes);
        }
        for (const auto& file : GameShowPackageWriter::Packages()) {
            AddPackage(Keep(file.name), file.bytes);
        }
        GuiComponentsDetail::ResetForTests();
    }
    // Expectations here are EXPECT and not ASSERT because ASSERT returns from the function without
    // a value, which does not compile in one that returns T*. The caller names both the screen
    // type and the package file, and the two have to belong together.
    template <typename T>
    T* Show(const char* package) {
        T* screen = holder.SetPackage(PackageIdentifier<T>(package));
        EXPECT_NE(screen, nullptr);
        EXPECT_NE(screen->GetPackage(), nullptr) << package;
        return screen;
    }
    // The package is told the message, and echoes it to its code.
    static void Play(const cFeBase* screen, const char* message) {
        // The name is hashed before sending, so the package matches it by hash. A misspelt name is
        // no error here; it shows up later as an answer that never arrives.
        screen->SendMessageTo(FEHash(message), FETargetCode(FETARGET_Package));
    }
    // The context pointer comes first and the answer second, the shape MakeCallback needs to pair
    // this function with the address of a local vector.
    template <typename A>
    static void Record(std::vector<A>* answers, A answer) {
        answers->push_back(answer);
    }
    // Serves callbacks that carry no answer; the test's local int is the context, so it has to
    // outlive the last message sent to the screen.
    static void Count(int* count) { ++*count; }
};

TEST_F(StageScreensTest, TheWipeReportsTheCutAndThenItsEnd) {
    auto* wipe = Show<cFeGameShowCameraCut>("GameShow_Wipe.fng");
    std::vector<FEGameShowCameraCutChoice> answers;
    wipe->m_Callback = MakeCallback(&Record<FEGameShowCameraCutChoice>, &answers);
    Play(wipe, "CUTCAMERA");
    Play(wipe, "FINISHED");
    // Comparing the whole vector checks order and number together: a swapped, missing or repeated
    // report fails just as a wrong one does.
    EXPECT_EQ(answers, (std::vector<FEGameShowCameraCutChoice>{FEGameShowCameraCutChoice_Cut,
                                                               FEGameShowCameraCutChoice_Finished}));
}

TEST_F(StageScreensTest, ThePlayerHudSwapsPlayerWhenToldAndBringsItsHeartsInOnce) {
    auto* hud = Show<cFeIntroducePlayers>("IntroducePlayers.fng");
    ASSERT_NE(hud->mPlayer.GetFEPackage(), nullptr);
    // Minus one stands for no player yet, so index 0 stays free for the first seat.
    EXPECT_EQ(hud->GetPlayerIdx(), -1);
    hud->SetPlayer(1);
    // Seats count from zero and the shown names from one: index 1 reads "Player 2", and index 2
    // further down reads "Player 3".
    EXPECT_EQ(Text(hud->mPlayer.m_Name), u"Player 2");
    hud->SetNextPlayer(2);
    EXPECT_EQ(hud->GetPlayerIdx(), 1) << "the next player shows only when the package swaps";
    // SetNextPlayer only holds the index back; this message from the package is what makes it
    // current, so the name changes at the moment the animation picks.
    Play(hud, "NEWPLAYER");
    EXPECT_EQ(hud->GetPlayerIdx(), 2);
    EXPECT_EQ(Text(hud->mPlayer.m_Name), u"Player 3");

    // Intro and Outro each raise the busy state, and FINISHED lowers it again. The test leaves the
    // HUD busy after Outro on purpose, as the hearts below do not depend on it.
    hud->Intro();
    EXPECT_TRUE(hud->IsBusy());
    Play(hud, "FINISHED");
    EXPECT_FALSE(hud->IsBusy());
    hud->Outro();
    EXPECT_TRUE(hud->IsBusy());

    ASSERT_NE(hud->mPlayer.m_Lives.GetFEPackage(), nullptr);
    // Attached before the first SetLives, so that the silence after SetLives(0) is really observed
    // and not just missed.
    MessageListener hearts(hud->mPlayer.m_Lives.GetFEPackage());
    hud->SetLives(0);
    EXPECT_TRUE(hearts.heard.empty()) << "no hearts to take out";
    hud->SetLives(2);
    // Repeats the same count to show that only a change sends messages: two calls with 2 leave one
    // intro and one heart message in the list, not two of each.
    hud->SetLives(2);
    EXPECT_EQ(hearts.heard, (std::vector<u32>{FEMSG_PanelIntro, cFeHearts::HEART_ON[0]}));
    hearts.heard.clear();
    // Going from 2 to 0 sends the outro once; the second call finds the count already at 0 and
    // adds nothing.
    hud->SetLives(0);
    hud->SetLives(0);
    EXPECT_EQ(hearts.heard, (std::vector<u32>{FEMSG_PanelOutro}));
}

TEST_F(StageScreensTest, TheSpinHelpTextChangesOnlyWithItsValue) {
    auto* spin = Show<cFeGameShowSpinTheWheel>("SpinTheWheel.fng");
    int finished = 0;
    spin->m_Callback = MakeCallback(&Count, &finished);
    // A shadowed string is two text objects that have to hold the same words, so both halves are
    // read after a change.
    EXPECT_EQ(Text(spin->m_InformationText.mText), LabelText("$GameShowHUDSpin"));
    EXPECT_EQ(Text(spin->m_InformationText.mShadow), LabelText("$GameShowHUDSpin"));
    const cFeStringShadow& help = spin->m_Player.mString;
    EXPECT_EQ(Text(help.mText), LabelText("$GameShowHUDSpinIdle"));
    // Writes a foreign text behind the screen's back. Had SetHelpText(Idle) written its label
    // again, "mark" would be gone, so its survival proves the early way out for an unchanged
    // value.
    help.SetText(u"mark");
    spin->SetHelpText(cFeGameShowSpinTheWheel::eHelpText_Idle);
    EXPECT_EQ(Text(help.mText), u"mark") << "the current value touches nothing";
    spin->SetHelpText(cFeGameShowSpinTheWheel::eHelpText_Release);
    EXPECT_EQ(Text(help.mText), LabelText("$GameShowHUDSpinRelease"));
    EXPECT_EQ(Text(help.mShadow), LabelText("$GameShowHUDSpinRelease"));
    // The invalid value is a real change with its own result: it empties the text instead of
    // leaving the last label standing.
    spin->SetHelpText(cFeGameShowSpinTheWheel::eInvalid);
    EXPECT_EQ(Text(help.mText), u"");
    EXPECT_EQ(finished, 0) << "set before the callback was";
    // This message goes to the outer screen and reaches its own callback, while CONTINUE below is
    // sent to the player element, which has a separate callback of its own.
    Play(spin, "SHOWTEXT");
    EXPECT_EQ(finished, 1);

    int continued = 0;
    spin->m_Player.m_Callback = MakeCallback(&Count, &continued);
    Play(&spin->m_Player, "CONTINUE");
    EXPECT_EQ(continued, 1);
}

TEST_F(StageScreensTest, TheNudgeScreenCountsNudgesAndAnswersItsTwoMessages) {
    auto* nudge = Show<cFeGameShowNudge>("NudgeMain.fng");
    EXPECT_NE(nudge->GetClock(), nullptr);
    EXPECT_EQ(Text(nudge->m_InformationText.mText), LabelText("$GameShowHUDNudge"));
    // The order matters: 0 to 12 grows the text to two digits and 12 to 3 shrinks it again, so a
    // digit left over from the longer number would show.
    const struct {
        s32 nudges;
        const char16_t* text;
    } cases[] = {{0, u"0"}, {12, u"12"}, {3, u"3"}};
    for (const auto& c : cases) {
        nudge->m_Player[2].SetNumberOfNudges(c.nudges);
        EXPECT_EQ(Text(nudge->m_Player[2].mNudgeString.mText), c.text);
        EXPECT_EQ(Text(nudge->m_Player[2].mNudgeString.mShadow), c.text);
    }
    // Listens on the package of seat 0 alone, so the expected list holds just what StartNudging
    // sends to its own panel.
    MessageListener panel(nudge->m_Player[0].GetPackage());
    nudge->m_Player[0].StartNudging();
    EXPECT_EQ(panel.heard, (std::vector<u32>{FEHash("SHOWNUDGING")}));

    std::vector<GameShowNudgeChoice> answers;
    // Set before PlayIntro, because the intro's end is the first answer expected; set later, the
    // list would begin with Finished.
    nudge->m_Callback = MakeCallback(&Record<GameShowNudgeChoice>, &answers);
    nudge->PlayIntro();
    Play(nudge, "CONTINUE");
    EXPECT_EQ(answers, (std::vector<GameShowNudgeChoice>{GameShowNudgeChoice_FinishedIntro, GameShowNudgeChoice_Finished}));
}

// The nudging state's screen shows a panel for each player and hides the others.
TEST_F(StageScreensTest, TheNudgeScreenShowsThePlayersPanelsAndHidesTheRest) {
    auto stage = std::make_unique<GameShowGame>();
    // Set straight on the stage without running its start-up: the nudging state reads the number
    // of players when it is entered, so this has to come before SwitchState.
    stage->mOptions.numLocalPlayers = 3;
    stage->SwitchState(&stage->mNudgingWheelState);
    // The cast is unchecked and rests on the nudging state having put a nudge screen into the
    // holder.
    auto* nudge = static_cast<cFeGameShowNudge*>(stage->mGUIScreen.m_Package);
    ASSERT_NE(nudge, nullptr);
    for (u32 i = 0; i < cFeGameShowNudge::kPlayers; ++i) {
        // The marker group's current script tells which message its panel received last, as intro
        // and outro leave different script IDs.
        const FEObject* marker = FindGUIObject(nudge->m_Player[i].GetPackage(), FE_Group, FEHashUpper(GameShowPackageWriter::kPanelMarker));
        ASSERT_NE(marker, nullptr);
        ASSERT_NE(marker->pCurrentScript, nullptr) << i;
        // With three players, seats 0, 1 and 2 must have run the intro script and the seats from 3
        // up the outro script.
        EXPECT_EQ(marker->pCurrentScript->ID, i < 3 ? GameShowPackageWriter::kPanelIntro : GameShowPackageWriter::kPanelOutro) << i;
    }
    // The state is left first and the holder emptied second, both while the stage still exists, so
    // that no screen outlives the state that uses it.
    stage->SwitchState(&stage->mWaitingToStartState);
    stage->mGUIScreen.Clear();
}

TEST_F(StageScreensTest, TheTvScreenShowsTheGamesHeaderAndTexts) {
    auto* tv = Show<cFeGameShowTvScreen>("TvScreen.fng");
    cFeGameShowTvScreenElement& element = tv->m_Element;
    ASSERT_NE(element.GetPackage(), nullptr);
    // Reads the title's package afresh on each call, since SetGame exchanges it. Without a package
    // or file name it returns an empty string, so the search below fails as an expectation and
    // nothing null is read.
    const auto header = [&element] {
        const FEPackage* package = element.m_Title.GetFEPackage();
        return package != nullptr && package->pFilename != nullptr ? std::string(package->pFilename) : std::string();
    };
    EXPECT_NE(header().find("Gameshow_Header"), std::string::npos) << header();
    // This game falls back to the cloud header, which differs from the header shown before any
    // game was set; the next game has its own, so the three checks tell three packages apart.
    tv->SetGame(eDPR);
    EXPECT_NE(header().find("Cloud_Header"), std::string::npos) << "a game without a header of its own: " << header();
    tv->SetGame(eVIMBO);
    EXPECT_NE(header().find("Vimbo_Header"), std::string::npos) << header();

    // Title, information and control text, in that order. A doubled dollar is the way to show a
    // real one, as a single leading dollar marks a label name in these texts.
    tv->SetGameText("$$5", "Plain words", "Press A");
    EXPECT_EQ(Text(element.m_TitleText.mText), u"$5") << "two dollars stand for one";
    EXPECT_EQ(Text(element.m_TitleText.mShadow), u"$5");
    EXPECT_EQ(Text(element.m_InformationText.mText), u"Plain words");
    // Null means keep, separately for each text: the first two pairs stay at "$5" and "Plain
    // words" while the third changes to "Shake".
    tv->SetGameText(nullptr, nullptr, "Shake");
    EXPECT_EQ(Text(element.m_TitleText.mText), u"$5") << "a null text leaves its pair";
    EXPECT_EQ(Text(element.m_InformationText.mShadow), u"Plain words");
    EXPECT_EQ(Text(element.m_ControlText.mText), u"Shake");

    int continued = 0;
    element.m_Callback = MakeCallback(&Count, &continued);
    // Sent to the element and not to the TV screen around it, because the callback under test
    // belongs to the element.
    Play(&element, "CONTINUE");
    EXPECT_EQ(continued, 1);
}

TEST_F(StageScreensTest, TheIntroWaitsToBePlayedAndTheLoadingScreenReportsCoverAndEnd) {
    auto* intro = Show<cFeGameShowIntro>("GameShow_Intro.fng");
    EXPECT_FALSE(intro->IsWaiting());
    // The intro message brings the screen to its waiting point but does not end it: IsWaiting
    // turns true while mHasFinished stays false until Play is called.
    intro->SendMessageTo(FEMSG_Intro, FETargetCode(FETARGET_Package));
    EXPECT_TRUE(intro->IsWaiting());
    EXPECT_FALSE(intro->mHasFinished);
    intro->Play();
    EXPECT_TRUE(intro->mHasFinished);

    // The same holder now gets a second screen, so the intro pointer from above is not used again
    // after this line.
    auto* quit = Show<cFeGameShowQuit>("GameShow_Quit.fng");
    std::vector<FeGameShowIntroExitChoice> answers;
    quit->m_Callback = MakeCallback(&Record<FeGameShowIntroExitChoice>, &answers);
    quit->SendMessageTo(FEMSG_Intro, FETargetCode(FETARGET_Package));
    // The intro message yields the hidden-screen answer and the outro the finished one, so a
    // caller learns of the covered picture before it learns of the end.
    quit->SendMessageTo(FEMSG_Outro, FETargetCode(FETARGET_Package));
    EXPECT_EQ(answers, (std::vector<FeGameShowIntroExitChoice>{FEGAMESHOWINTROCHOICE_HIDDENSCREEN, FEGAMESHOWINTROCHOICE_FINISHED}));
}

TEST_F(StageScreensTest, TheMessagePanelSoundsItsEntranceAndAnswersWhenDone) {
    gAudioInterface.Reset(GameShowCommon::AUDIO_SAMPLES);
    // The list of played sounds is emptied before the panel is built, because building it already
    // plays the entrance; cleared afterwards, that sound would be lost.
    gAudioInterface.ClearPlayed();
    auto* panel = Show<cFeGameShowMessageScreen>("GameShowMessageScreen.fng");
    // An ASSERT, since the next line reads entry 0 and needs it to exist.
    ASSERT_EQ(gAudioInterface.GetPlayedCount(), 1u) << "built, it enters";
    EXPECT_STREQ(gAudioInterface.GetPlayed(0), "gui_panel_enter");
    int done = 0;
    panel->mCallback = MakeCallback(&Count, &done);
    panel->SendMessageTo(cFeGameShowMessageScreen::kLeaving, FETargetCode(FETARGET_Package));
    EXPECT_STREQ(gAudioInterface.GetPlayed(1), "gui_panel_exit");
    panel->SendMessageTo(cFeGameShowMessageScreen::kDone, FETargetCode(FETARGET_Package));
    EXPECT_EQ(done, 1);
    // With two dollars the name is not looked up as a label: one dollar is dropped and the rest is
    // shown as plain text.
    SetShownText(panel->mInformationText, "$$GameShowHUDStartTieBreaker");
    EXPECT_EQ(Text(panel->mInformationText.mText), u"$GameShowHUDStartTieBreaker");
    // Takes the sample table out again, as the audio interface is global and the next test would
    // otherwise start with it.
    gAudioInterface.Reset(nullptr);
}

TEST_F(StageScreensTest, TheInfoPromptPlaysItsOutroBeforeTheActionAndCompletesOnOutroBack) {
    auto* prompt = Show<cFeMiniGameInfoHUD>("MiniGameInfoHUD.fng");
    ASSERT_NE(prompt->m_ContinuePrompt.GetPackage(), nullptr);
    EXPECT_EQ(Text(prompt->m_ContinuePrompt.mText.mText), LabelText("$OptionContinue"));
    // Both callbacks write into one list, because two separate counters could not show which of
    // them came first.
    struct Heard {
        std::vector<std::string> calls;
    } heard;
    // A lambda that captures nothing becomes a plain function pointer, so the list travels through
    // the untyped context and is cast back inside.
    prompt->m_Action = Callback0<>([](void* h) { static_cast<Heard*>(h)->calls.push_back("action"); }, &heard);
    prompt->m_Outro = Callback0<>([](void* h) { static_cast<Heard*>(h)->calls.push_back("outro"); }, &heard);
    // The package here answers the outro it is sent as soon as the press has been handled.
    Play(prompt, "CONTINUE");
    // The action is heard first, as it runs while the press is handled; the outro callback has to
    // wait for the package's answer to come back.
    EXPECT_EQ(heard.calls, (std::vector<std::string>{"action", "outro"}));
    heard.calls.clear();
    // Hands the event straight to the screen without a press before it. The list was cleared, so a
    // single "outro" shows that completion does not call the action a second time.
    prompt->HandleEvent(FEMSG_Outro, nullptr, 0);
    EXPECT_EQ(heard.calls, (std::vector<std::string>{"outro"})) << "the outro back alone completes";
}

TEST_F(StageScreensTest, ThePlayerMessagePanelShowsTheSeatsNameAndAnswersWhenDone) {
    auto* panel = Show<cFeGameShowPlayerMessageScreen>("GameShowPlayerMessageScreen.fng");
    ASSERT_NE(panel->mPlayer.GetPackage(), nullptr);
    panel->SetPlayer(2);
    EXPECT_EQ(Text(panel->mPlayer.m_Name), u"Player 3");
    int done = 0;
    panel->mCallback = MakeCallback(&Count, &done);
    // The done message is the one declared by the plain message screen; the panel with a player
    // answers to the same hash.
    panel->SendMessageTo(cFeGameShowMessageScreen::kDone, FETargetCode(FETARGET_Package));
    EXPECT_EQ(done, 1);
}

// The round's TV screen after its results, chosen by the round's reason and results, answers on its
// element's continue and the show goes on from the stage's scores state.
TEST_F(StageScreensTest, TheRoundsTvScreenFollowsTheReasonAndTheResults) {
    using namespace GameShowCommon;
    // The number of scores is also the number of players, so a case with three scores plays with
    // three seats.
    struct Case {
        eReasonForMiniGame reason;
        bool rankOnly;
        std::vector<s32> scores;
        const char* package;
    };
    // A normal round picks the table by its number of players, unless only the ranking counts;
    // then the winner screen comes, even for the same 3 to 5. A tie-break asks whether the tie was
    // broken: 4 to 4 gives the draw screen, 4 to 6 the winner. The end game with 2 to 4 shows the
    // winner too.
    const std::vector<Case> cases = {
        {eRFMG_NormalGame, false, {3, 5}, "TvScreenResults2"},
        {eRFMG_NormalGame, false, {3, 5, 1}, "TvScreenResults3"},
        {eRFMG_NormalGame, true, {3, 5}, "TvScreenResultsWinner"},
        {eRFMG_ResolvingTie, false, {4, 4}, "TvScreenDraw"},
        {eRFMG_ResolvingTie, false, {4, 6}, "TvScreenResultsWinner"},
        {eRFMG_ResolvingEndGame, false, {2, 4}, "TvScreenResultsWinner"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh stage, so rounds, scores and screens of one case cannot steer the
        // next.
        auto stage = std::make_unique<GameShowGame>();
        stage->mOptions.numLocalPlayers = static_cast<u32>(c.scores.size());
        stage->mReasonForMiniGame = c.reason;
        // Results are taken only while the stage waits for a round, so this state has to be
        // entered before ResumeAfterMiniGame.
        stage->SwitchState(&stage->mWaitingForMiniGameState);
        GameShowResults results;
        results.SetNumPlayers(static_cast<s32>(c.scores.size()));
        for (std::size_t seat = 0; seat < c.scores.size(); ++seat) {
            results.SetPlayerScore(static_cast<s32>(seat), c.scores[seat]);
        }
        stage->ResumeAfterMiniGame(results, c.rankOnly);
        ASSERT_EQ(stage->GetCurrentState(), &stage->mShowingMiniGameScoresState) << c.package << ": waits for the screen";
        const cFeBase* shown = stage->mGUIScreen.m_Package;
        ASSERT_NE(shown, nullptr);
        ASSERT_NE(shown->GetPackage(), nullptr);
        const std::string name = shown->GetPackage()->pFilename != nullptr ? shown->GetPackage()->pFilename : "";
        EXPECT_NE(name.find(c.package), std::string::npos) << name;

        ShowingMiniGameScoresState& scores = stage->mShowingMiniGameScoresState;
        // The scores state keeps its screen in one of two pointers of different types. Both
        // branches are cast to the common base, since the conditional operator needs one type, and
        // the second branch relies on the results screen being set when the first pointer is null.
        const cFeBase* element = scores.mpScoresScreen != nullptr ? static_cast<const cFeBase*>(&scores.mpScoresScreen->m_Element)
                                                                  : static_cast<const cFeBase*>(&scores.mpResultsScreen->m_Element);
        element->SendMessageTo(Testing::HudPackageWriter::TestContinue(), FETargetCode(FETARGET_Package));
        EXPECT_NE(stage->GetCurrentState(), &stage->mShowingMiniGameScoresState) << c.package << ": the screen's answer moves on";
        stage->SwitchState(&stage->mWaitingToStartState);
        stage->mGUIScreen.Clear();
    }
}

// The player HUD's avatar picture as a point in the studio, where the sector's heart flies: across and
// down the main view's near rectangle by the picture's place in the active render region. A region of no
// width or height gives the rectangle's corner instead of dividing by its size.
TEST_F(StageScreensTest, TheHudAvatarsStudioPointFollowsItsPictureAndARegionOfNoSizeGivesTheCorner) {
    GameShowGame stage;
    stage.ShowPlayerHUD(1);
    ASSERT_NE(stage.GetPlayerHUD(), nullptr);
    ASSERT_NE(stage.GetPlayerHUD()->GetPlayerImageObject(), nullptr);
    cVector picture;
    // Taken before the region is altered below, so the expected point is worked out from the
    // picture's place at normal size.
    QuorvaneUtils::GetFengObjectScreenPos(stage.GetPlayerHUD()->GetPlayerImageObject(), &picture);

    cRenderFrameWork* frame = cRenderFrameWork::GetMe();
    // Aspect, region and active index are global and are put back at the end. The checks that can
    // leave the test early stand above this line; those below are EXPECTs, so the restoring lines
    // are reached.
    const float aspect = frame->GetRenderAspect();
    frame->SetRenderAspect(4.0f / 3.0f);
    cVector apex;
    cVector c1;
    cVector c2;
    cVector c3;
    cVector c4;
    frame->mRenderScene.mViews[0].mCam.GetViewcone(apex, c1, c2, c3, c4);
    // The cone's corners are offsets from the apex, so the apex is added once here. The
    // differences c2 - c1 and c3 - c1 need no such step, as it cancels out.
    const cVector corner = apex + c1;
    const RenderRegion saved = RenderRegionManager::RenderRegionList[0];
    const s32 active = RenderRegionManager::active_RenderRegion;
    RenderRegionManager::active_RenderRegion = 0;

    struct Case {
        s32 width, height;
        cVector expected;
    };
    // Picture coordinates have their origin in the middle of a 640 by 448 screen. For x = -320
    // this gives 1, for x = 0 it gives 0.5 and for x = 320 it gives 0, so across runs against x;
    // down, y = -224 gives 0 and y = 224 gives 1.
    const float u = 1.0f - (picture.x + 320.0f) / 640.0f;
    const float v = (picture.y + 224.0f) / 448.0f;
    // One size of zero is enough to fall back to the corner on both axes: with 640 by 0 the point
    // does not keep its share across.
    const std::vector<Case> cases = {
        {640, 448, corner + (c2 - c1) * u + (c3 - c1) * v},
        {0, 448, corner},
        {640, 0, corner},
        {0, 0, corner},
    };
    for (const Case& c : cases) {
        RenderRegionManager::RenderRegionList[0].Width = c.width;
        RenderRegionManager::RenderRegionList[0].Height = c.height;
        // Filled with nines so that a component left unwritten is noticed, w included, which must
        // come back as 0.
        cVector out(9.0f, 9.0f, 9.0f, 9.0f);
        stage.GetWorldPosOfPlayerHUDAvatar(out);
        EXPECT_NEAR(out.x, c.expected.x, 1e-5f) << c.width << " x " << c.height;
        EXPECT_NEAR(out.y, c.expected.y, 1e-5f) << c.width << " x " << c.height;
        EXPECT_NEAR(out.z, c.expected.z, 1e-5f) << c.width << " x " << c.height;
        EXPECT_EQ(out.w, 0.0f);
    }
    // Were the picture's shares both 0, the full-size case would expect the same corner as the
    // others and the table would prove nothing.
    EXPECT_NE(u, 0.0f) << "the picture's place moves the point";
    RenderRegionManager::RenderRegionList[0] = saved;
    RenderRegionManager::active_RenderRegion = active;
    frame->SetRenderAspect(aspect);
    stage.HidePlayerHUD();
}

// The bonus-square card's end calls its callback; its other messages do not.
TEST_F(StageScreensTest, TheBonusSquareCardAnswersOnlyItsEnd) {
    auto* card = Show<cFeGameShowBonusSquares>("BonusSquares.fng");
    int done = 0;
    card->m_Callback = MakeCallback(&Count, &done);
    // A message the card does not answer is sent first, so the count of 1 at the end can come only
    // from kDone.
    Play(card, "OUTRO");
    EXPECT_EQ(done, 0);
    card->SendMessageTo(cFeGameShowBonusSquares::kDone, FETargetCode(FETARGET_Package));
    EXPECT_EQ(done, 1);
}

}  // namespace
