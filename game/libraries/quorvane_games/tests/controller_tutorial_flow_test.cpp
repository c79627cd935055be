// The controller tutorial on a manual clock of 25 logic steps a second: staging, starting, the four
// waits, the shared steps, ending, quitting, and a script run from start to end.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "DPR/GameShowManager.h"
#include "FEngModule/FEng/FEMsgResponse.h"
#include "FEngModule/FEng/FEPackage.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "Frontend/Flows/ControllerTutorialFlow.h"
#include "Frontend/Flows/TutorialSteps.h"
#include "Frontend/GUIScreen.h"
#include "Krumple/KRP.h"
#include "Krumple/KRPCustomiseManager.h"
#include "QuorvaneRailCamera.h"
#include "Rill/RillAssetManager.h"
#include "animated_character.h"
#include "hybrid_fixture.h"
#include "krp_outfit_fixture.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/render/PluginRender.h"
#include "testing/fng_writer.h"
#include "test_entity_type.h"

namespace {

using HybridTest::MakeLiveEntity;

// Stands in for the mascot with the two plugins the tutorial works on: one plays animations and
// carries the attached remote, the other is the skin that is hidden and shown.
class TutorialMascot : public TestEntityType<TutorialMascot> {
public:
    PluginAnimate mAnimate;
    PluginRenderSkinned mSkin;
    static constexpr const char* kTypeName = "HybridTestMascot";
    // Pairs the place of each plugin member with its plugin id, so a member added to the class
    // needs an entry here as well.
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(TutorialMascot, mAnimate), ePLUGIN_ANIMATE),
            HybridPluginEntry(offsetof(TutorialMascot, mSkin), ePLUGIN_RENDER_SKINNED),
        };
    }
};

// The remote control. It uses the plain render plugin, not the skinned one, so the tests read its
// visibility from mRender.
class Prop : public TestEntityType<Prop> {
public:
    PluginAnimate mAnimate;
    PluginRender mRender;
    static constexpr const char* kTypeName = "HybridTestProp";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(Prop, mAnimate), ePLUGIN_ANIMATE),
            HybridPluginEntry(offsetof(Prop, mRender), ePLUGIN_RENDER),
        };
    }
};

// The blackboard: a skin its animations pose.
class Board : public TestEntityType<Board> {
public:
    PluginAnimate mAnimate;
    PluginRenderSkinned mSkin;
    static constexpr const char* kTypeName = "HybridTestBoard";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(Board, mAnimate), ePLUGIN_ANIMATE),
            HybridPluginEntry(offsetof(Board, mSkin), ePLUGIN_RENDER_SKINNED),
        };
    }
};

// Has to be the message that the flow's ShowPage sends. Otherwise the screen would not turn busy,
// and a wait for it would go straight on.
constexpr u32 kShowPage = 0xBE8DBAD5;
const u32 kFinish = FEHash("FINISH");

// The tutorial screen's package: showing a page makes it busy; "FINISH" stands for the end of its
// animation.
std::vector<u8> TutorialPackage() {
    Testing::FngWriter w("ControllerTutorial");
    // The answer travels back to the game side, where the screen object takes it as its busy flag;
    // "NOTBUSY" below clears it and lets a waiting script continue.
    w.PackageResponse(Testing::FngResponse{kShowPage, {{FERESP_MessageToGame, FEHash("BUSY"), "", 0}}});
    w.PackageResponse(Testing::FngResponse{kFinish, {{FERESP_MessageToGame, FEHash("NOTBUSY"), "", 0}}});
    return w.Build();
}

// What the test scripts did, in order.
std::vector<std::string> gSteps;

// The scripts are built by the flow, out of the tests' reach, so they leave their trace in this
// global list, which SetUp empties.
void Step(const char* name) { gSteps.emplace_back(name); }

// Builds what the flow needs around it: the UI package, three entities, their skeletons and
// animations, and a wardrobe of two themes. The flow, the mascot module and the wardrobe are
// globals, so a test talks to them directly and TearDown has to renew them.
class ControllerTutorialTest : public HybridTest::HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        SAS::RillAssetManagerResetForTests();
        gFEngManager.PreInit(Morwel::GlobalAllocator::GetSingleton());
        gFEngManager.Init();
        mFiles.push_back(TutorialPackage());
        cRillFileIdentifier id;
        id.SetFileName("ControllerTutorial.fng", cFEInterfacePlatform::kAssetType);
        gRillAssetManager.AssetLoad(mFiles.back().data(), static_cast<u32>(mFiles.back().size()), &id);

        // Matches the 40 ms that Update and EndAnimation step by.
        Morwel::Clocks::Dispatcher::SetSimRate(1.0f / 25.0f);
        mCharacters = std::make_unique<AnimTest::CharacterAssets>();
        std::vector<AnimTest::StateDesc> mascotStates;
        for (const char* name : {"wii_enter", "wii_look", "wii_exit", "Generic_Idle", "Generic_Losing_Idle"}) {
            mascotStates.push_back({name, kFrames, 0.0f});
            // The plugin knows its animation only by hash, so the names are kept by hash for
            // Playing to turn back.
            sNames[static_cast<s32>(PluginAnimate::HashName(name))] = name;
        }
        // The order of the bones gives their ids: LT_Wrist is 1 and LT_Controller 2. The second
        // skeleton lacks the controller bone, for the test of the fallback to the wrist.
        ASSERT_NE(mCharacters->Load("krp", {"Root", "LT_Wrist", "LT_Controller"}, mascotStates), nullptr);
        ASSERT_NE(mCharacters->Load("krp_wrist", {"Root", "LT_Wrist"}, mascotStates), nullptr);
        std::vector<AnimTest::StateDesc> boardStates;
        for (const char* name : {"Enter", "Look", "Exit"}) {
            boardStates.push_back({name, kFrames, 0.0f});
            sNames[static_cast<s32>(PluginAnimate::HashName(name))] = name;
        }
        ASSERT_NE(mCharacters->Load("board", {"root"}, boardStates), nullptr);

        // The flow is not handed the board or the remote, so their names are part of the setup and
        // must stay as they are.
        mMascot = MakeLiveEntity<TutorialMascot>("Krumple");
        mBlackboard = MakeLiveEntity<Board>("Blackboard");
        mController = MakeLiveEntity<Prop>("TutorialController_Wii");
        // Without its animation resource an entity has no view and cannot play anything, hence the
        // two ASSERTs below.
        mMascot->mAnimate.SetRcbResource(mCharacters->Rcb("krp"));
        mBlackboard->mAnimate.SetRcbResource(mCharacters->Rcb("board"));
        ASSERT_NE(mMascot->mAnimate.GetView(), nullptr);
        ASSERT_NE(mBlackboard->mAnimate.GetView(), nullptr);
        gKrumple.Update();  // the module's step finds the entity as its level loads
        gKrumple.SetModel("Krumple");
        // Comes after the entities exist and the mascot module has its model.
        gControllerTutorialFlow.Init();
        gSteps.clear();
        // A wardrobe of the default outfit and the teacher's, every model in, the saved outfit worn.
        KrpTest::ResetManager();
        KrpTest::AddTheme("Default", true, KrpTest::KrpThemeWriter::kDefault);
        KrpTest::AddTheme("Teacher", true, 0);
        KrpTest::MarkAllLoaded();
        // Makes the saved outfit the worn one, so each test starts in the "Default" theme and a
        // change to "Teacher" and back can be seen.
        gKRPCustomiseManager.InstallSaveData();
    }
    void RegisterTypes() override {
        HybridFixture::RegisterTypes();
        TutorialMascot::sInfo.Register();
        Prop::sInfo.Register();
        Board::sInfo.Register();
    }

    // Animations are kept this short so that EndAnimation needs few steps.
    static constexpr int kFrames = 3;
    // The animation the plugin plays, "" for none.
    static std::string Playing(const PluginAnimate& animate) {
        const auto found = sNames.find(animate.m_CurrentAnimation);
        return animate.m_Running && found != sNames.end() ? found->second : "";
    }
    // Steps the plugin until its running animation has ended.
    static void EndAnimation(PluginAnimate& animate) {
        // At most 12 steps, four times an animation's length, so one that never ends fails the
        // check below instead of hanging the test.
        for (int step = 0; step < 4 * kFrames && !animate.IsAnimationComplete(); ++step) {
            // 120 ticks are 40 ms. Only the game clock and this plugin move on; mNow does not, so
            // a timed wait of the flow comes no closer to its end.
            Morwel::Clocks::m_GameClock[0] += cTime(120);
            animate.SimUpdate(Morwel::Clocks::m_GameClock[0]);
        }
        EXPECT_TRUE(animate.IsAnimationComplete());
    }
    // Static, so it lasts from test to test; SetUp writes the same entries each time.
    static inline std::map<s32, std::string> sNames;
    std::unique_ptr<AnimTest::CharacterAssets> mCharacters;
    void TearDown() override {
        // Quitting comes first, while the entities, the screen and the wardrobe that the flow has
        // to put back still exist.
        gControllerTutorialFlow.QuitTutorial();
        gControllerTutorialFlow.~cControllerTutorialFlow();
        // The globals are rebuilt in place, so every reference to them stays good and the next
        // test meets them in their first state.
        new (&gControllerTutorialFlow) cControllerTutorialFlow();
        gKrumple.~Krumple();
        new (&gKrumple) Krumple();
        gKRPCustomiseManager.~cKRPCustomiseManager();
        new (&gKRPCustomiseManager) cKRPCustomiseManager();
        gGameShowManager.SetActive(false);
        // The UI is shut down before the asset manager is reset, as its package came from there.
        gFEngManager.ShutdownFEng();
        gFEngManager.DeInit();
        gFEngManager.ResetForTests();
        mCharacters.reset();
        SAS::RillAssetManagerResetForTests();
        HybridFixture::TearDown();
    }

    // One logic step of 40 ms: the mascot module's step, then the flow's.
    bool Update() {
        mNow += cTime::FromMilliseconds(40);
        gKrumple.Update();
        return gControllerTutorialFlow.SimUpdate(mNow);
    }

    static cFeControllerTutorial* Screen() { return gControllerTutorialFlow.mFeTutorialScreen; }
    // The theme the mascot's whole outfit is from; 0 for a mixed one.
    static s32 WornTheme() { return gKRPCustomiseManager.mCharacter.AreAllBodyPartsInSameTheme(); }

    // One second in ticks, so the flow's clock does not start at zero.
    cTime mNow = cTime(3000);
    TutorialMascot* mMascot = nullptr;
    Board* mBlackboard = nullptr;
    Prop* mController = nullptr;
    // A list, because AssetLoad gets a pointer into the block and adding to a list does not move
    // the blocks already there.
    std::list<std::vector<u8>> mFiles;
};

// NullFlowFunc finishes as soon as it is called, so a single update both starts and ends the
// tutorial. The ended state then lasts until the parts of the saved outfit are loaded, and only
// after that does the flow let go of the blackboard and turn idle.
TEST_F(ControllerTutorialTest, ANullTutorialEndsOnTheFirstUpdateAndStopsOnceTheMascotHasReloaded) {
    // Staging is done within this call: the mascot is switched off, it and the board are hidden,
    // and the tutorial's idle animations are in place before any update.
    gControllerTutorialFlow.PlayTutorial(nullptr, NullFlowFunc);
    EXPECT_EQ(gControllerTutorialFlow.mState, cControllerTutorialFlow::eWAITING_TO_START);
    EXPECT_EQ(gKrumple.mState, KRP::eOFF);
    EXPECT_TRUE(mBlackboard->mSkin.IsHidden());
    EXPECT_TRUE(mMascot->mSkin.IsHidden());
    EXPECT_EQ(gKrumple.mCurrentIdleAnimations, gControllerTutorialIdleAnimations);

    EXPECT_TRUE(Update());
    EXPECT_EQ(gControllerTutorialFlow.mState, cControllerTutorialFlow::eENDED);
    EXPECT_EQ(WornTheme(), KrpTest::ThemeId("Default", true)) << "the teacher theme is taken off again";
    EXPECT_EQ(GetCurrentGUIScreen()->m_Package, nullptr);

    KrpTest::SetWornPartsLoading(true);  // the saved theme streams in
    EXPECT_TRUE(Update());
    KrpTest::SetWornPartsLoading(false);
    EXPECT_FALSE(Update());
    EXPECT_EQ(gControllerTutorialFlow.mState, cControllerTutorialFlow::eIDLE);
    EXPECT_EQ(gControllerTutorialFlow.mpBlackboardHybrid, nullptr);
    EXPECT_FALSE(gControllerTutorialFlow.mBlackboardHybridRef.IsBound());
    // An idle flow stays idle; further updates do nothing.
    EXPECT_FALSE(Update());
}

// Each round has one obstacle alone: round 0 has tutorials off and no game show, round 1 has them
// on with a game show running. The tutorial stays staged but gets neither a screen nor the
// teacher's theme.
TEST_F(ControllerTutorialTest, NothingStartsWhileTutorialsAreOffOrAGameShowRuns) {
    for (int c = 0; c < 2; ++c) {
        gControllerTutorialFlow.mbTutorialsEnabled = c != 0;
        gGameShowManager.SetActive(c != 0);
        gControllerTutorialFlow.PlayTutorial(nullptr, NullFlowFunc);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(Update()) << c;
        }
        EXPECT_EQ(gControllerTutorialFlow.mState, cControllerTutorialFlow::eWAITING_TO_START) << c;
        EXPECT_EQ(GetCurrentGUIScreen()->m_Package, nullptr) << c;
        EXPECT_EQ(WornTheme(), KrpTest::ThemeId("Default", true)) << c;
        // Ends the staged tutorial, so that the next round's PlayTutorial does not meet one still
        // waiting.
        gControllerTutorialFlow.QuitTutorial();
    }
}

// Parts still loading hold the start back. The first update after they are in starts the tutorial,
// which has no steps and so ends in that same update.
TEST_F(ControllerTutorialTest, TheTutorialWaitsForTheMascotToLoad) {
    KrpTest::SetWornPartsLoading(true);
    gControllerTutorialFlow.PlayTutorial(nullptr, NullFlowFunc);
    EXPECT_TRUE(Update());
    EXPECT_EQ(gControllerTutorialFlow.mState, cControllerTutorialFlow::eWAITING_TO_START);
    KrpTest::SetWornPartsLoading(false);
    EXPECT_TRUE(Update());
    EXPECT_EQ(gControllerTutorialFlow.mState, cControllerTutorialFlow::eENDED);
}

// An active camera that is still blending holds the tutorial in its waiting state for as many
// updates as the blend lasts.
TEST_F(ControllerTutorialTest, TheTutorialStartsOnceTheCameraHasStoppedBlending) {
    QuorvaneRailCamera camera;
    camera.mActive = true;
    camera.m_Blending = QuorvaneRailCamera::e_LINEAR;
    gControllerTutorialFlow.PlayTutorial(&camera, NullFlowFunc);
    EXPECT_EQ(gControllerTutorialFlow.mCamera, &camera);
    EXPECT_TRUE(Update());
    EXPECT_TRUE(Update());
    EXPECT_EQ(gControllerTutorialFlow.mState, cControllerTutorialFlow::eWAITING_TO_START);
    camera.m_Blending = QuorvaneRailCamera::e_NONE;
    EXPECT_TRUE(Update());
    EXPECT_EQ(gControllerTutorialFlow.mState, cControllerTutorialFlow::eENDED);
    // The flow keeps the address of this local camera, so it has to be quit before the camera goes
    // out of scope; the quit in TearDown would come too late.
    gControllerTutorialFlow.QuitTutorial();
}

// A script of one wait: 100 ms, or the screen.
struct WaitTutorial {
    explicit WaitTutorial(const Callback0<void>& d) : done(d) {}
    // Does not call done, neither here nor in Waited, so the tutorial stays running until TearDown
    // quits it.
    void Start() {
        if (sWaitForScreen) {
            gControllerTutorialFlow.WaitForFEng(MakeCallback(&WaitTutorial::Waited, this));
            // Recorded after the call returns. If "waited" stands before it in the list, the
            // continuation ran inside WaitForFEng.
            Step("after WaitForFEng");
        } else {
            gControllerTutorialFlow.WaitMilliseconds(100, MakeCallback(&WaitTutorial::Waited, this));
        }
    }
    static void Waited(WaitTutorial*) { Step("waited"); }
    // BeginFlow builds the script itself, so the test cannot pass it arguments and sets this
    // switch instead. It keeps its value between tests, so each one sets it first.
    static inline bool sWaitForScreen = false;
    Callback0<void> done;
};

// The steps after the start bring 40, 80 and 120 ms, so the 100 ms are over only at the third, and
// the list must still be empty after the second.
TEST_F(ControllerTutorialTest, AHundredMillisecondWaitEndsOnTheThirdStepAfterIt) {
    WaitTutorial::sWaitForScreen = false;
    gControllerTutorialFlow.PlayTutorial(nullptr, BeginFlow<WaitTutorial>::Apply);
    EXPECT_TRUE(Update());  // starts: the wait is asked for
    EXPECT_EQ(gControllerTutorialFlow.mInstWaiting, cControllerTutorialFlow::WAIT_TIMER);
    EXPECT_TRUE(Update());
    EXPECT_TRUE(Update());
    EXPECT_TRUE(gSteps.empty());
    EXPECT_TRUE(Update());
    EXPECT_EQ(gSteps, std::vector<std::string>{"waited"});
}

// No page was shown, so the screen is not busy and there is nothing to wait for. A script must
// therefore expect its continuation to run before WaitForFEng returns.
TEST_F(ControllerTutorialTest, WaitingForAnIdleScreenContinuesWithinTheCall) {
    WaitTutorial::sWaitForScreen = true;
    gControllerTutorialFlow.PlayTutorial(nullptr, BeginFlow<WaitTutorial>::Apply);
    EXPECT_TRUE(Update());
    ASSERT_NE(Screen(), nullptr);
    EXPECT_EQ(gSteps, (std::vector<std::string>{"waited", "after WaitForFEng"}));
}

TEST_F(ControllerTutorialTest, TheRemoteGoesToTheControllerLocatorElseToTheWristWithTheFixedOffset) {
    // A skeleton without the controller bone.
    mMascot->mAnimate.RemoveResources();
    mMascot->mAnimate.SetRcbResource(mCharacters->Rcb("krp_wrist"));
    ASSERT_NE(mMascot->mAnimate.GetView(), nullptr);
    gControllerTutorialFlow.PlayTutorial(nullptr, NullFlowFunc);
    // A reference, not a copy, so the later checks see what QuitTutorial and the second
    // PlayTutorial do to it.
    const PluginAnimate::AttachedModel& attached = mMascot->mAnimate.m_AttachedModel;
    EXPECT_TRUE(attached.m_IsActive);
    EXPECT_EQ(attached.m_Hybrid.GetpHybrid(), mController);
    EXPECT_EQ(attached.m_BoneId, 1) << "LT_Wrist";
    cMatrix expected;
    // The factor turns degrees into radians: -39.626 degrees become about -0.6916.
    expected.BuildRotate(cVector(-39.626f * 0.0174533f, -1.675f * 0.0174533f, 92.0f * 0.0174533f));
    const cMatrix& offset = attached.m_BoneOffsetLS;
    // The first three rows are the rotation and the last one the position, which is checked by its
    // numbers below.
    for (int r = 0; r < 3; ++r) {
        const cVector& got = r == 0 ? offset.GetAxisX() : r == 1 ? offset.GetAxisY() : offset.GetAxisZ();
        const cVector& want = r == 0 ? expected.GetAxisX() : r == 1 ? expected.GetAxisY() : expected.GetAxisZ();
        EXPECT_FLOAT_EQ(got.x, want.x) << r;
        EXPECT_FLOAT_EQ(got.y, want.y) << r;
        EXPECT_FLOAT_EQ(got.z, want.z) << r;
    }
    EXPECT_FLOAT_EQ(offset.GetAxisW().x, -2.376f);
    EXPECT_FLOAT_EQ(offset.GetAxisW().y, 0.766f);
    EXPECT_FLOAT_EQ(offset.GetAxisW().z, 1.146f);
    EXPECT_FLOAT_EQ(offset.GetAxisW().w, 1.0f);
    gControllerTutorialFlow.QuitTutorial();
    EXPECT_FALSE(attached.m_IsActive);

    mMascot->mAnimate.RemoveResources();
    mMascot->mAnimate.SetRcbResource(mCharacters->Rcb("krp"));
    gControllerTutorialFlow.PlayTutorial(nullptr, NullFlowFunc);
    EXPECT_EQ(attached.m_BoneId, 2) << "LT_Controller";
    // The controller bone is already where the remote belongs, so the wrist's shift of -2.376 must
    // not be applied to it.
    EXPECT_FLOAT_EQ(attached.m_BoneOffsetLS.GetAxisW().x, 0.0f);
}

// A script whose first step waits for the time or the mascot and whose continuation must only run in
// its own tutorial.
struct StaleTutorial {
    // Starts an animation before it waits, so that the wait for the mascot has something to wait
    // for and is still open when the test quits the tutorial.
    explicit StaleTutorial(const Callback0<void>& d) : done(d) {}
    void Start() {
        gControllerTutorialFlow.ShowObjects(true);
        gControllerTutorialFlow.StartKRPAnim("wii_enter");
        if (sWaitForMascot) {
            gControllerTutorialFlow.WaitForKRP(MakeCallback(&StaleTutorial::Continue, this));
        } else {
            gControllerTutorialFlow.WaitMilliseconds(100, MakeCallback(&StaleTutorial::Continue, this));
        }
    }
    static void Continue(StaleTutorial*) { Step("old continuation"); }
    // Chooses which of the two waits is left open; set before PlayTutorial because the script is
    // built by BeginFlow.
    static inline bool sWaitForMascot = false;
    Callback0<void> done;
};

// The next tutorial waits for the screen, which never finishes here.
struct IdleTutorial {
    // Showing the page makes the screen busy and no "FINISH" is sent, so done is not reached and
    // this tutorial runs for as long as the test looks at it.
    explicit IdleTutorial(const Callback0<void>& d) : done(d) {}
    void Start() {
        gControllerTutorialFlow.ShowObjects(true);
        gControllerTutorialFlow.ShowPage(true);
        gControllerTutorialFlow.WaitForFEng(done);
    }
    Callback0<void> done;
};

// A quit must also drop the open wait; otherwise its callback would point into a script that no
// longer exists. Both kinds of wait are tried, each followed by a second tutorial that stays
// running.
TEST_F(ControllerTutorialTest, AQuitTutorialsContinuationNeverRunsInTheNextOne) {
    for (bool mascot : {false, true}) {
        StaleTutorial::sWaitForMascot = mascot;
        gControllerTutorialFlow.PlayTutorial(nullptr, BeginFlow<StaleTutorial>::Apply);
        EXPECT_TRUE(Update());
        gControllerTutorialFlow.QuitTutorial();

        gControllerTutorialFlow.PlayTutorial(nullptr, BeginFlow<IdleTutorial>::Apply);
        // Ten steps are 400 ms, well beyond the old 100 ms wait, and the mascot's animation is
        // brought to its end in each of them. Either of the old waits would thus have been met and
        // left "old continuation" in the list.
        for (int i = 0; i < 10; ++i) {
            EXPECT_TRUE(Update()) << mascot;
            EndAnimation(mMascot->mAnimate);
        }
        EXPECT_EQ(gControllerTutorialFlow.mState, cControllerTutorialFlow::eRUNNING);
        EXPECT_TRUE(gSteps.empty()) << mascot;
        gControllerTutorialFlow.QuitTutorial();
    }
}

// A script made of the shared steps: opening, one page, a blackboard flip, closing.
struct PageTutorial {
    // Each method does one step and names the next as its continuation, so the script moves on
    // only when a wait or a shared step reports back. The object has to live until End passes done
    // to the closing step.
    explicit PageTutorial(const Callback0<void>& d) : done(d) {}
    void Start() {
        Step("start");
        TutorialStack::Run<GameTutorialStart>(this, MakeCallback(&PageTutorial::Page, this));
    }
    static void Page(PageTutorial* self) {
        Step("page");
        gControllerTutorialFlow.SetButton(TUTORIALBUTTON_B);
        gControllerTutorialFlow.SetButtonAnim(TUTORIALBUTTONANIMATION_FLASH_FAST);
        gControllerTutorialFlow.SetText(GUISTRINGID_EMPTY);
        // Has to come before the wait: on a screen that is not busy WaitForFEng would continue at
        // once and the page would be skipped.
        gControllerTutorialFlow.ShowPage(true);
        gControllerTutorialFlow.WaitForFEng(MakeCallback(&PageTutorial::Flip, self));
    }
    static void Flip(PageTutorial* self) {
        Step("flip");
        TutorialStack::Run<GameTutorialFlipBlackboard>(self, MakeCallback(&PageTutorial::End, self));
    }
    static void End(PageTutorial* self) {
        // The shared steps run even when the player has asked to skip, so the pending exit is
        // written into the step's name for the test to see.
        Step(gControllerTutorialFlow.mPendingExit ? "end (skipped)" : "end");
        TutorialStack::Run<GameTutorialEnd>(self, self->done);
    }
    Callback0<void> done;
};

// The three shared steps wait for different things, which the test brings about one at a time: the
// opening for 100 ms and then the mascot, the flip for the blackboard, the closing for the mascot.
TEST_F(ControllerTutorialTest, AScriptOfTheSharedStepsRunsFromStartToEnd) {
    gControllerTutorialFlow.PlayTutorial(nullptr, BeginFlow<PageTutorial>::Apply);
    ASSERT_TRUE(Update());
    ASSERT_NE(Screen(), nullptr);
    EXPECT_EQ(WornTheme(), KrpTest::ThemeId("Teacher", true));
    // Opening: objects shown, both animations started, 100 ms, then the mascot.
    EXPECT_EQ(gKrumple.mState, KRP::ePLAYING_ANIM);
    EXPECT_EQ(Playing(mMascot->mAnimate), "wii_enter");
    EXPECT_EQ(Playing(mBlackboard->mAnimate), "Enter");
    EXPECT_FALSE(mBlackboard->mSkin.IsHidden());
    EXPECT_FALSE(mController->mRender.IsHidden());
    EXPECT_FALSE(mMascot->mSkin.IsHidden());
    EndAnimation(mMascot->mAnimate);  // ends before the 100 ms are up: the page still waits for them
    // These two updates reach 40 and 80 ms after the start, still short of the 100.
    EXPECT_TRUE(Update());
    EXPECT_TRUE(Update());
    EXPECT_EQ(gSteps, std::vector<std::string>{"start"});
    EXPECT_TRUE(Update());  // the time is up, then the mascot is already idle
    EXPECT_TRUE(Update());
    EXPECT_EQ(gSteps, (std::vector<std::string>{"start", "page"}));
    EXPECT_TRUE(Screen()->mBusy);

    // The player asks to skip; the page goes on until its animation ends.
    Screen()->HandleEvent(FEMSG_Continue, nullptr, 0);
    EXPECT_TRUE(gControllerTutorialFlow.mPendingExit);
    EXPECT_TRUE(Update());
    EXPECT_EQ(gSteps.size(), 2u);
    // The package answers with "NOTBUSY", and the waiting continuation runs inside this call, so
    // "flip" is there without an update in between.
    Screen()->SendMessageTo(kFinish, FETargetCode(FETARGET_Package));
    EXPECT_EQ(gSteps.back(), "flip");
    EXPECT_EQ(Playing(mMascot->mAnimate), "wii_look");
    EXPECT_EQ(Playing(mBlackboard->mAnimate), "Look");
    EXPECT_TRUE(Update());
    EXPECT_EQ(gSteps.back(), "flip");
    // It is the blackboard's animation that has to end here; the mascot's "wii_look" is left
    // running and does not hold the script back.
    EndAnimation(mBlackboard->mAnimate);
    EXPECT_TRUE(Update());
    EXPECT_EQ(gSteps.back(), "end (skipped)");
    EXPECT_EQ(Playing(mMascot->mAnimate), "wii_exit");
    EXPECT_EQ(Playing(mBlackboard->mAnimate), "Exit");
    EXPECT_TRUE(Update());
    EXPECT_EQ(gControllerTutorialFlow.mState, cControllerTutorialFlow::eRUNNING);
    // The closing step waits for the mascot again. Until its "wii_exit" is over, the update above
    // leaves the tutorial running.
    EndAnimation(mMascot->mAnimate);
    // Set before the update that ends the tutorial, so that the flow finds the saved theme not yet
    // loaded and stays in its ended state.
    KrpTest::SetThemeLoading("Default", true, true);  // the saved theme streams in
    EXPECT_TRUE(Update());
    // Closing: objects off, the saved theme back, the screen gone.
    EXPECT_EQ(gControllerTutorialFlow.mState, cControllerTutorialFlow::eENDED);
    EXPECT_TRUE(mMascot->mSkin.IsHidden());
    EXPECT_TRUE(mBlackboard->mSkin.IsHidden());
    EXPECT_TRUE(mController->mRender.IsHidden());
    EXPECT_EQ(WornTheme(), KrpTest::ThemeId("Default", true));
    EXPECT_EQ(Screen(), nullptr);
    EXPECT_EQ(GetCurrentGUIScreen()->m_Package, nullptr);
    // With the parts in, the next update returns false and the flow is idle.
    KrpTest::SetWornPartsLoading(false);
    EXPECT_FALSE(Update());
    EXPECT_EQ(gControllerTutorialFlow.mState, cControllerTutorialFlow::eIDLE);
}

// BeginFlow checks that the script fits before building it. When it does not, it prints a warning
// and calls done itself, so whoever waits for the tutorial is not left waiting, and no step of the
// script runs.
TEST_F(ControllerTutorialTest, AStackTooSmallForTheTutorialEndsItAtOnce) {
    // Aligned on purpose, so that only the size of 16 bytes can be the reason for the refusal.
    alignas(16) unsigned char stack[16];
    bool done = false;
    // Has to exist before Apply is called, or the warning would not be captured.
    Morwel::PlatformTraceCapture trace;
    // The plus sign turns the lambda into a plain function pointer, from which MakeCallback can
    // deduce its argument type.
    BeginFlow<PageTutorial>::Apply(stack, sizeof stack, MakeCallback(+[](bool* d) { *d = true; }, &done));
    EXPECT_TRUE(done);
    EXPECT_TRUE(trace.Contains("BeginFlow::Apply - WARNING"));
    EXPECT_TRUE(gSteps.empty());
}

}  // namespace
