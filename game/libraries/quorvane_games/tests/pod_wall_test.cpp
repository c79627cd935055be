// The pod wall on the hub's own entities, the real UI manager and a manual clock: its entry, the pad's
// held directions, pointer targeting, the overlays' buttons, set changes, the earlier edition's reward
// and the choices that start other flows, with the sets' own choices and marks.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "DPR/AchievementManager.h"
#include "DPR/DPR.h"
#include "DPR/GamePod.h"
#include "DPR/SettingsManager.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "DPR/ThemeManager.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "Jukebox/JukeboxScreens.h"
#include "Frontend/Flows/GameSetupFlow.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/DPR/cFeGamePod.h"
#include "Frontend/quorvane_screen_implementation/DPR/cFeMyStuff.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/MessageBoxes.h"
#include "Krumple/KRP.h"
#include "Krumple/KRPCustomiseManager.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGames.h"
#include "Revolution/PlatformPadManager.h"
#include "Rill/RillAssetManager.h"
#include "Wii/Pointer.h"
#include "hub_world_fixture.h"
#include "audio/AudioHelper.h"
#include "input/InputManager.h"
#include "presentation/camera_system/CameraManager.h"
#include "testing/hud_package_writer.h"
#include "testing/screen_package_writer.h"
#include "audio_pool_reset.h"

namespace {

using Testing::ScreenPackageWriter;

class PodWallTest : public HubWorld::HubWorldFixture {
protected:
    void SetUp() override {
        HubWorldFixture::SetUp();
        gGamePod.ResetForTests();
        SAS::RillAssetManagerResetForTests();
        gFEngManager.PreInit(Morwel::GlobalAllocator::GetSingleton());
        gFEngManager.Init();
        ASSERT_TRUE(gFEngManager.IsSetupComplete());
        for (const auto& file : ScreenPackageWriter::GenericMenuPackages({})) {
            AddPackage(file.name, file.bytes);
        }
        AddPackage("MenuTemplate.fng", ScreenPackageWriter::Menu("MenuTemplate").Build());
        AddPackage("SmallPrompt.fng", Testing::HudPackageWriter::PromptSmall("SmallPrompt"));
        AddPackage("MenuTitle.fng", ScreenPackageWriter::MenuTitle("MenuTitle"));
        ScreenPackageWriter pod("WiiGamePodButtonOverlay");
        pod.PackageImage(cFeGamePod::kTitle, "MenuTitle.fng");
        pod.String(cFeGamePod::kSubtitle);
        pod.Object(ScreenPackageWriter::kGroup, cFeGamePod::kMyStuffHighlight);
        AddPackage(cFeGamePod::kPackage, pod.Build());
        ScreenPackageWriter myStuff("WiiMyStuffButtonOverlay");
        myStuff.Instance(cFeMyStuff::kTitle, "Cloud_Header.fng");
        AddPackage(cFeMyStuff::kPackage, myStuff.Build());

        gQuorvaneProfileManager.Reset();
        gQuorvaneProfileManager.m_PlayerCount = 2;
        gQuorvaneGames.m_GameState = QuorvaneGames::eDPR;
        gAchievementManager.mGlobalSaveData.SetDefaults();
        gSettingsManager_SaveData[0].SetDefaults();
        InputManager::ResetForTests();
        PlatformPadManager::m_PointerInfo[0].m_NumberOfEmitters = 0;
        Wii::gPointer.mData[0] = Wii::Pointer::Data();
        mCameras = new CameraManager();
        mCameras->Initialise();
        // Looking along +z from (0, 16.5, -120): the wall 80 ahead, a square view of 90 degrees.
        mCameras->m_ViewMatrix.BuildIdentity();
        mCameras->m_ViewMatrix.wa = cVector(0.0f, 16.5f, -120.0f, 1.0f);
        mCameras->m_AspectRatio = 1.0f;
        CameraShotState view;
        view.m_Fov = 90.0f;
        mCameras->m_pDirector->SetExternalOutputState(view);
    }
    void TearDown() override {
        hub.ChangeState(DPR::e_NONE);
        GetCurrentGUIScreen()->Clear();
        // The wall outlives the test's entities: its handles leave their lists while the entities live.
        gGamePod.VisitHandlesForTests([](HybridRef& handle) { handle.UnRegister(); });
        gGamePod.ResetForTests();
        // The wall bound the mascot to the test's entity, which goes with the world: as at start-up.
        static_cast<KRP&>(gKrumple) = KRP();
        gSinglePlayerGamesManager.ResetForTests();
        gQuorvaneProfileManager.Reset();
        gQuorvaneGames.m_GameState = QuorvaneGames::eNONE;
        gQuorvaneGames.m_DPR.m_State = DPR::e_NONE;
        InputManager::ResetForTests();
        PlatformPadManager::m_PointerInfo[0].m_NumberOfEmitters = 0;
        delete mCameras;
        gFEngManager.ShutdownFEng();
        gFEngManager.DeInit();
        gFEngManager.ResetForTests();
        SAS::RillAssetManagerResetForTests();
        HubWorldFixture::TearDown();
    }
    void AddPackage(const std::string& name, std::vector<u8> bytes) {
        names.push_back(name);
        files.push_back(std::move(bytes));
        cRillFileIdentifier id;
        id.SetFileName(names.back().c_str(), cFEInterfacePlatform::kAssetType);
        gRillAssetManager.AssetLoad(files.back().data(), static_cast<u32>(files.back().size()), &id);
    }

    // The hub initialised on the room's entities and the wall entered; the mascot's entry is taken as
    // played. Steps until the wall takes choices.
    void EnterWall() {
        LoadHub();
        gGamePod.Init();
        hub.ChangeState(DPR::e_GAME_POD);
        auto* mascot = static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(gKrumple.GetHybrid(), PluginAnimate::kKind));
        ASSERT_NE(mascot, nullptr);
        ASSERT_NE(mascot->GetView(), nullptr);
        mascot->GetView()->frameNum = mascot->GetNumFrames();
        ASSERT_TRUE(StepUntil([] { return gGamePod.m_State == GamePod::e_SELECTING; }));
    }
    void Step() {
        Advance(40);
        hub.SimUpdate(cTime());
    }
    bool StepUntil(const std::function<bool()>& done, int limit = 200) {
        for (int i = 0; i < limit && !done(); ++i) {
            Step();
        }
        return done();
    }
    static sQuorvaneGameInput& Pad() { return InputManager::mQuorvaneStruct[0]; }
    static void Hold(eQuorvaneInputs button, bool held) { Pad().aButtons[button].Set(held, true); }
    static void PointAt(s32 x, s32 y) {
        PlatformPadManager::m_PointerInfo[0].m_NumberOfEmitters = 2;
        Wii::gPointer.mData[0].cursorPositionX = static_cast<f32>(x);
        Wii::gPointer.mData[0].cursorPositionY = static_cast<f32>(y);
    }
    static std::string Cell() {
        const IGamePodSet* set = gGamePod.m_CurrentSet;
        return std::to_string(set->m_RowSelected) + "," + std::to_string(set->m_ColumnSelected);
    }
    template <typename T>
    static T* Shown() {
        return dynamic_cast<T*>(GetCurrentGUIScreen()->m_Package);
    }

    DPR hub;
    CameraManager* mCameras = nullptr;
    std::list<std::string> names;
    std::list<std::vector<u8>> files;
};

TEST_F(PodWallTest, TheFirstEntryWaitsForTheMascotThenOpensOnTheMiddlePodWithItsOverlay) {
    LoadHub();
    gGamePod.Init();
    EXPECT_EQ(gGamePod.m_CurrentSet, &gGamePod.m_GamePodSet);
    EXPECT_FLOAT_EQ(Animate("GameDoor05")->GetCurrentFrameNumber(), kFrames - 1.0f) << "doors forced shut";
    EXPECT_EQ(Playing("GameDoor05"), "Close");
    // Each box stands at its door; the my-stuff boxes are hidden.
    EXPECT_FLOAT_EQ(Entity("Gamepod_Vimbo")->mPosition.wa.x, 20.0f);
    EXPECT_FLOAT_EQ(Entity("Gamepod_Vimbo")->mPosition.wa.y, 0.0f);
    const auto hidden = [](const char* name) {
        return static_cast<PluginRenderSkinned*>(gHybridManager.GetpPlugin(Entity(name), PluginRenderSkinned::kKind))->IsHidden();
    };
    EXPECT_TRUE(hidden("Gamepod_Trophies"));
    EXPECT_FALSE(hidden("Gamepod_Torrel"));
    EXPECT_FLOAT_EQ(gGamePod.m_GamePodSet.GetPodPosition(1).y, 2.0f) << "the box bone";
    EXPECT_FALSE(EffectOn("Pod1_SelectEffect")) << "the party set's effects are off";

    // The mascot's entry animation: the wall waits until it is past three quarters.
    hub.ChangeState(DPR::e_GAME_POD);
    auto* mascot = static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(gKrumple.GetHybrid(), PluginAnimate::kKind));
    ASSERT_NE(mascot, nullptr);
    // Held at three quarters of its 100 frames.
    ASSERT_NE(mascot->GetView(), nullptr);
    mascot->SetFreezeAnims(true);
    mascot->GetView()->numFrames = 100.0f;
    mascot->GetView()->frameNum = 75.0f;
    for (int i = 0; i < 5; ++i) {
        Step();
    }
    EXPECT_EQ(gGamePod.m_State, GamePod::e_ENTERING);
    EXPECT_FALSE(gGamePod.m_IsOpen);
    mascot->GetView()->frameNum = 76.0f;
    Step();
    EXPECT_TRUE(gGamePod.m_IsOpen);
    mascot->SetFreezeAnims(false);
    EXPECT_EQ(Playing("GameDoor05"), "Open");
    EXPECT_EQ(Playing("GameDoor02"), "Close") << "no pod in the top row";
    ASSERT_TRUE(StepUntil([] { return gGamePod.m_State == GamePod::e_SELECTING; }));
    EXPECT_EQ(Cell(), "1,1");
    EXPECT_EQ(gGamePod.GetSelectedPod(), 1);
    ASSERT_NE(Shown<cFeGamePod>(), nullptr);
    EXPECT_EQ(gGamePod.m_enteringState, 2u);
}

// Every entry after the first waits for the rail camera: while it blends the doors stay shut; once it
// has settled they open, and 1.5 s later the wall goes on.
TEST_F(PodWallTest, LaterEntriesWaitForTheCameraToSettle) {
    LoadHub();
    gGamePod.Init();
    gGamePod.m_enteringState = 2;
    QuorvaneRailCamera camera;
    camera.m_CameraActive = 1;
    camera.m_Blending = QuorvaneRailCamera::e_COSINE;
    hub.ChangeState(DPR::e_GAME_POD);
    gGamePod.m_Camera = &camera;
    for (int i = 0; i < 60; ++i) {
        Step();
    }
    EXPECT_EQ(gGamePod.m_State, GamePod::e_ENTERING);
    EXPECT_FALSE(gGamePod.m_IsOpen) << "the camera still blends";
    camera.m_Blending = QuorvaneRailCamera::e_NONE;
    Step();
    EXPECT_TRUE(gGamePod.m_IsOpen);
    int steps = 0;
    while (gGamePod.m_State == GamePod::e_ENTERING && steps < 100) {
        Step();
        ++steps;
    }
    EXPECT_EQ(steps, 38) << "1.5 s of 40 ms steps, the last one timing out";
    gGamePod.m_Camera = nullptr;
}

TEST_F(PodWallTest, AHeldDirectionMovesOneCellEveryStepPastAFifteenthOfASecondAndClampsAtTheEdge) {
    ASSERT_NO_FATAL_FAILURE(EnterWall());
    Step();  // the timer left from the opening has run out
    // Steps of 40 ms: a move, then three steps under 0.15 s, then the next move.
    struct Row {
        eQuorvaneInputs hold;
        const char* cell;
    };
    // Moves come at steps 0, 4, 8, ...: a step taken, even against the edge, restarts the 0.15 s.
    const Row rows[] = {
        {eDPadLeft, "1,0"},  {eDPadLeft, "1,0"},  {eDPadLeft, "1,0"},  {eDPadLeft, "1,0"},
        {eDPadLeft, "1,0"},  // the edge clamps
        {eDPadRight, "1,0"}, {eDPadRight, "1,0"}, {eDPadRight, "1,0"}, {eDPadRight, "1,1"},
        {eDPadRight, "1,1"}, {eDPadRight, "1,1"}, {eDPadRight, "1,1"}, {eDPadRight, "1,2"},
        {eDPadDown, "1,2"},  {eDPadDown, "1,2"},  {eDPadDown, "1,2"},  {eDPadDown, "2,2"},
    };
    // The first left moves at once: the timer is stopped.
    Hold(eDPadLeft, true);
    for (const Row& row : rows) {
        for (eQuorvaneInputs button : {eDPadLeft, eDPadRight, eDPadDown}) {
            Hold(button, button == row.hold);
        }
        Step();
        EXPECT_EQ(Cell(), row.cell);
    }
}

// A set with pods either side of an empty middle: a move onto the gap goes on to the pod beyond it.
class GapSet : public IGamePodSet {
public:
    GapSet() {
        for (const auto& cell : {std::pair<s32, s32>{1, 0}, {1, 2}, {0, 1}}) {
            PodInfo info;
            info.row = cell.first;
            info.col = cell.second;
            m_PodInfo.push_back(info);
        }
        m_TotalNumPods = 3;
        SetupPods();
    }
    bool ChooseSelectedPod() override { return false; }
    void OnEnumerated(const std::vector<PodInfo>&) override {}
    void FlowHud() override {}
};

TEST_F(PodWallTest, AGapIsSkippedOnceAndAnEmptyCellBeyondItIsNotEntered) {
    ASSERT_NO_FATAL_FAILURE(EnterWall());
    GapSet gaps;
    gGamePod.m_CurrentSet = &gaps;
    gaps.SelectPod(1, 0);
    for (int i = 0; i < 4; ++i) {
        Step();
    }
    Hold(eDPadRight, true);
    Step();
    EXPECT_EQ(Cell(), "1,2") << "over the gap at (1,1)";
    Hold(eDPadRight, false);
    for (int i = 0; i < 4; ++i) {
        Step();
    }
    Hold(eDPadDown, true);
    Step();
    EXPECT_EQ(Cell(), "1,2") << "(2,2) is empty and the edge holds: nothing to select";
    gGamePod.m_CurrentSet = &gGamePod.m_GamePodSet;
}

TEST_F(PodWallTest, ThePointerLeadsTheSelectionToTheNearestPodOrTheMascot) {
    ASSERT_NO_FATAL_FAILURE(EnterWall());
    // On screen: columns at x 500, 400, 300; rows 1 and 2 at y 203.9 and 246.1; the mascot, moved to
    // the origin by the wall, at (400, 255.9).
    struct Row {
        s32 x, y;
        const char* start;
        s32 pod;          // selected after the steps
        bool mascot;
    };
    const Row rows[] = {
        {300, 246, "1,1", 4, false},  // Vimbo: down and right in one step
        {500, 204, "2,2", 0, false},  // Quadrel
        {400, 225, "1,0", 1, false},  // halfway between Torrel and the game show: the lower pod
        {400, 256, "1,1", -1, true},  // the mascot, nearer than every pod and under 40
        {400, 300, "1,1", 5, false},  // nearer the mascot, but 44 from it: the game show
    };
    for (const Row& row : rows) {
        gGamePod.TurnOnKRPHighlightVFX(false);
        gGamePod.mbKRPIsNearest = false;
        gGamePod.m_CurrentSet->SelectPod(row.start[0] - '0', row.start[2] - '0');
        PointAt(row.x, row.y);
        for (int i = 0; i < 12; ++i) {
            Step();
        }
        EXPECT_EQ(gGamePod.GetSelectedPod(), row.pod) << row.x << "," << row.y;
        EXPECT_EQ(gGamePod.mbKRPIsNearest, row.mascot) << row.x << "," << row.y;
        EXPECT_EQ(gGamePod.mbKRPHighlighted, row.mascot) << row.x << "," << row.y;
    }
    EXPECT_TRUE(Wii::gPointer.mData[0].screenRect == (Wii::Pointer::ScreenRect{0.0f, 0.0f, 805.0f, 455.0f}));
}

TEST_F(PodWallTest, BackOnTheGameOverlayChangesToMyStuffAndItsCancelIsIgnored) {
    ASSERT_NO_FATAL_FAILURE(EnterWall());
    cFeGamePod* overlay = Shown<cFeGamePod>();
    ASSERT_NE(overlay, nullptr);
    overlay->HandleEvent(FEMSG_Back, nullptr, 0);
    EXPECT_EQ(gGamePod.m_State, GamePod::e_CHANGING_SETS);
    EXPECT_EQ(gGamePod.m_NextSet, &gGamePod.m_OptionsSet);
    EXPECT_EQ(Shown<cFeMessageBoxYesNo>(), nullptr) << "the cancel found the wall changing sets";
    EXPECT_EQ(Playing("GameDoor05"), "Close");
    // Accept and back are ignored while the doors close.
    GamePod::GamePodContinue(&gGamePod);
    GamePod::GamePodCancel(&gGamePod);
    GamePod::ToggleMyStuff(&gGamePod);
    EXPECT_EQ(gGamePod.m_NextSet, &gGamePod.m_OptionsSet);
    EXPECT_EQ(gGamePod.m_State, GamePod::e_CHANGING_SETS);

    ASSERT_TRUE(StepUntil([] { return gGamePod.m_State == GamePod::e_SELECTING; }));
    EXPECT_EQ(gGamePod.m_CurrentSet, &gGamePod.m_OptionsSet);
    auto* myStuff = Shown<cFeMyStuff>();
    ASSERT_NE(myStuff, nullptr);
    EXPECT_EQ(gGamePod.GetSelectedPod(), 1) << "the jukebox in the middle";
    // The cancel on the my-stuff set asks whether to quit.
    GamePod::GamePodCancel(&gGamePod);
    EXPECT_NE(Shown<cFeMessageBoxYesNo>(), nullptr);
    EXPECT_EQ(gGamePod.m_State, GamePod::e_OPTIONS);
    GamePod::ConfirmQuitResult(&gGamePod, MESSAGEBOXCHOICE_NO);
    EXPECT_NE(Shown<cFeMyStuff>(), nullptr) << "back to the my-stuff overlay";
    EXPECT_EQ(gGamePod.m_State, GamePod::e_SELECTING);
}

TEST_F(PodWallTest, TheEarlierEditionsRewardIsGivenOncePerConsole) {
    LoadHub();
    gGamePod.Init();
    gGamePod.m_bDetectedTYV1Save = true;
    gGamePod.m_enteringState = 2;
    hub.ChangeState(DPR::e_GAME_POD);
    ASSERT_TRUE(StepUntil([] { return gGamePod.m_State != GamePod::e_ENTERING; }));
    Step();
    EXPECT_EQ(gGamePod.m_State, GamePod::e_WAITING_FOR_TYV1_REWARD);
    EXPECT_TRUE(gAchievementManager.mGlobalSaveData.mbGameShowKRP);
    EXPECT_FALSE(gGamePod.m_bDetectedTYV1Save);
    EXPECT_NE(Shown<cFeMessageBoxOneOption>(), nullptr) << "the welcome back";
    GamePod::WelcomeBackResult(&gGamePod, MESSAGEBOXCHOICE_YES);
    GamePod::TYV1RewardResult(&gGamePod);
    EXPECT_EQ(gGamePod.m_State, GamePod::e_NEW_STUFF);

    // A second detection on this console: the group is unlocked again, no message.
    gGamePod.m_bDetectedTYV1Save = true;
    gGamePod.SetState(GamePod::e_TYV1_REWARD);
    Step();
    EXPECT_EQ(gGamePod.m_State, GamePod::e_NEW_STUFF);
    EXPECT_TRUE(gGamePod.m_bDetectedTYV1Save) << "kept: the reward was already given";
}

TEST_F(PodWallTest, LeavingWithNoPodEndsAtOnceAndWithOneAfterASecond) {
    ASSERT_NO_FATAL_FAILURE(EnterWall());
    gGamePod.SetState(GamePod::e_OPTIONS);
    gQuorvaneGames.m_GameState = QuorvaneGames::eLOADING;
    Step();
    ASSERT_EQ(gGamePod.m_State, GamePod::e_LEAVING);
    int steps = 0;
    while (gGamePod.m_State == GamePod::e_LEAVING && steps < 100) {
        Step();
        ++steps;
    }
    EXPECT_EQ(steps, 26) << "a step to start the second, 25 steps of 40 ms";
    gGamePod.m_CurrentSet->UnselectPod(gGamePod.GetSelectedPod());
    gGamePod.SetState(GamePod::e_LEAVING);
    Step();
    EXPECT_EQ(gGamePod.m_State, GamePod::e_NONE);
}

// The default set's choices: a game's set-up for a hosted game, the high-score mode for a lone player,
// the game show's set-up for a group; nothing with no pod selected.
TEST_F(PodWallTest, ChoosingAPodOfTheDefaultSet) {
    gQuorvaneProfileManager.Reset();
    ASSERT_TRUE(gQuorvaneProfileManager.AddPlayer(7));
    gSinglePlayerGamesManager.Init();
    ASSERT_NO_FATAL_FAILURE(EnterWall());
    EXPECT_EQ(gGamePod.m_GamePodSet.m_Boxes[5].m_HybridRef.GetpHybrid(), Entity("Gamepod_VeriVuzadAvuzi"));
    gGamePod.m_GamePodSet.SelectPod(2, 1);
    TakeSounds();
    GamePod::GamePodContinue(&gGamePod);
    EXPECT_EQ(gGamePod.m_State, GamePod::e_LEAVING_TO_1PGAMES) << "the high-score mode launched and took the wall over";
    EXPECT_EQ(TakeSounds(), (std::vector<std::string>{"box_select", "box_select_true"}));

    // Off the grid (the mascot's highlight moved it): nothing to choose, no registration is read and no
    // box answers.
    gGamePod.m_GamePodSet.m_RowSelected = 4;
    gGamePod.m_GamePodSet.m_ColumnSelected = 4;
    EXPECT_EQ(gGamePod.m_GamePodSet.Registration(gGamePod.m_GamePodSet.GetSelectedPod()), nullptr);
    EXPECT_FALSE(gGamePod.m_GamePodSet.ChooseSelectedPod());
    EXPECT_TRUE(TakeSounds().empty());
}

TEST_F(PodWallTest, TwoPlayersBindTheGameShowBoxAndOpenItsSetUp) {
    ASSERT_NO_FATAL_FAILURE(EnterWall());
    EXPECT_EQ(gGamePod.m_GamePodSet.m_Boxes[5].m_HybridRef.GetpHybrid(), Entity("Gamepod_GameShow"));
    gGamePod.m_GamePodSet.SelectPod(eGAMESHOW);
    EXPECT_EQ(Cell(), "2,1");
    EXPECT_TRUE(gGamePod.m_GamePodSet.ChooseSelectedPod());
    EXPECT_EQ(gGamePod.m_State, GamePod::e_OPTIONS);
    EXPECT_EQ(gGameSetupFlow.m_MenuState, eGAMESHOW) << "the game show's set-up";
    EXPECT_EQ(gGamePod.m_GamePodSet.m_SelectedHoverTimer.m_State, GameTimer::STATE_STOPPED);
}

TEST_F(PodWallTest, TheMyStuffSetsChoicesAndTheirResults) {
    ASSERT_NO_FATAL_FAILURE(EnterWall());
    gGamePod.m_CurrentSet = &gGamePod.m_OptionsSet;
    struct Row {
        s32 row, col;
        bool result;
    };
    // trophies, jukebox, settings, mascot, themes; the players pod leaves the room (below).
    const Row rows[] = {{1, 0, true}, {1, 1, false}, {1, 2, false}, {2, 0, true}, {2, 1, false}};
    for (const Row& row : rows) {
        gQuorvaneGames.m_DPR.m_State = DPR::e_NONE;
        hub.ChangeState(DPR::e_GAME_POD);
        gGamePod.m_CurrentSet = &gGamePod.m_OptionsSet;
        gGamePod.SetState(GamePod::e_SELECTING);
        gGamePod.m_OptionsSet.SelectPod(row.row, row.col);
        EXPECT_EQ(gGamePod.m_OptionsSet.ChooseSelectedPod(), row.result) << row.row << "," << row.col;
    }
    EXPECT_EQ(gGamePod.m_NextSet, &gGamePod.m_ThemeSet) << "the themes pod opens the theme set";
    gGamePod.m_OptionsSet.UnselectPod(gGamePod.m_OptionsSet.GetSelectedPod());
    EXPECT_FALSE(gGamePod.m_OptionsSet.ChooseSelectedPod());
}

// The jukebox pod mutes the mascot while the jukebox is open; the jukebox (closing at once until its
// screen is built) gives the wall back: the mascot is heard again and the my-stuff overlay returns with
// the jukebox pod selected.
TEST_F(PodWallTest, TheJukeboxPodGivesTheWallBackWhenTheJukeboxCloses) {
    ASSERT_NO_FATAL_FAILURE(EnterWall());
    gGamePod.ChangeSet(&gGamePod.m_OptionsSet);
    ASSERT_TRUE(StepUntil([] { return gGamePod.m_State == GamePod::e_SELECTING; }));
    gGamePod.m_OptionsSet.SelectPod(1, 1);
    QuorvaneAudioTest::ResetAudioPool();
    GamePod::GamePodContinue(&gGamePod);
    auto* menu = Shown<QuorvaneMusic::cFeJukeBoxMenuScreen>();
    ASSERT_NE(menu, nullptr) << "the jukebox's menu on the wall's screen";
    EXPECT_EQ(audio::helper::LastFaderMove().mLevel, 0.0f) << "the mascot muted while it is up";
    menu->HandleEvent(FEMSG_Back, nullptr, 0);
    EXPECT_EQ(audio::helper::LastFaderMove().mHash, audio::helper::MakeHash("krp-pfade"));
    EXPECT_EQ(audio::helper::LastFaderMove().mLevel, 1.0f) << "muted, then heard again";
    EXPECT_EQ(gGamePod.m_State, GamePod::e_SELECTING);
    EXPECT_NE(Shown<cFeMyStuff>(), nullptr);
    EXPECT_EQ(gGamePod.GetSelectedPod(), 1);
    EXPECT_EQ(TakeSounds().back(), "box_select_false") << "the jukebox pod reports false";
}

TEST_F(PodWallTest, TheThemeInUseIsNotChosenAgainAndTheNewThemesMarkerFollowsTheSettings) {
    ASSERT_NO_FATAL_FAILURE(EnterWall());
    gThemeManager_SaveData.GetByProfile(-1)->m_AssetID = ThemeManager::e_PENTHOUSE;
    // Choosing the theme in use does nothing.
    gGamePod.m_ThemeSet.SelectPod(2, 0);
    EXPECT_FALSE(gGamePod.m_ThemeSet.ChooseSelectedPod());

    SettingsManager_SaveData* settings = gSettingsManager_SaveData.GetByPlayer(-1);
    ASSERT_NE(settings, nullptr);
    settings->mbHaveNewThemes = true;
    gGamePod.m_OptionsSet.TurnOnVFX(true, false);
    EXPECT_TRUE(EffectOn("Themes_NewEffect"));
    gGamePod.m_OptionsSet.TurnOnVFX(false, false);
    EXPECT_FALSE(EffectOn("Themes_NewEffect"));
    gGamePod.m_ThemeSet.FlowHud();
    EXPECT_FALSE(gSettingsManager.HaveNewThemes()) << "seen once the theme set shows";
    gGamePod.m_OptionsSet.TurnOnVFX(true, false);
    EXPECT_FALSE(EffectOn("Themes_NewEffect"));
}

TEST_F(PodWallTest, TheCameraAimsAtTheSelectedPodsDoorAndWithoutPodsAtShotZero) {
    ASSERT_NO_FATAL_FAILURE(EnterWall());
    QuorvaneRailCamera camera;
    gGamePod.m_Camera = &camera;
    gGamePod.m_GamePodSet.SelectPod(2, 2);
    gGamePod.SelectPodCamera();
    EXPECT_STREQ(camera.m_ActiveCamName, "GamePodCamera9");
    GapSet empty;
    empty.m_PodInfo.clear();
    empty.m_TotalNumPods = 0;
    gGamePod.m_CurrentSet = &empty;
    gGamePod.SelectPodCamera();
    EXPECT_STREQ(camera.m_ActiveCamName, "GamePodCamera0");
    gGamePod.m_CurrentSet = &gGamePod.m_GamePodSet;
    gGamePod.m_Camera = nullptr;
}

}  // namespace
