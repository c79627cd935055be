// The shell module: a scripted game launched from the hub runs through loading, play and tear-down
// back to the hub (state by state); the launch seed; ending, quitting and restarting; the quit button
// and its question; movies the player never starts or is told to stop; the hub camera once a game has
// loaded; the game show quit from the hub; the lift's sign-in reset and the game-show launch options;
// the pending room theme.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Brisa/cBrisaModule.h"
#include "DPR/DPR.h"
#include "DPR/GameShowManager.h"
#include "DPR/GamePod.h"
#include "DPR/Lift.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "DPR/ThemeManager.h"
#include "FEngModule/FEng/FEButtonMap.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "Frontend/Flows/InGameFlow.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/PopupManager.h"
#include "Frontend/Screens/cFePaused.h"
#include "Frontend/quorvane_screen_implementation/cFeRestarting.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGameOptions.h"
#include "QuorvaneGames.h"
#include "QuorvaneRailCamera.h"
#include "StreamManager.h"
#include "TestBed/TestBed.h"
#include "Wii/WiiSystemNotification.h"
#include "framework/core/commandline/CommandLine.h"
#include "input/InputManager.h"
#include "modules/MoviePlayer/MoviePlayerController.h"
#include "modules/MoviePlayer/SMPlayer.h"
#include "presentation/AnimManager/AnimManager.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "presentation/frontend2D/WiiHomeMenuController.h"
#include "random_number_manager/RandomNumberManager.h"
#include "sas_streaming_fixture.h"
#include "streaming/QDStreamSlotSetup.h"
#include "testing/anim_file_writer.h"
#include "testing/asset_file_writer.h"
#include "testing/krp_wardrobe_writer.h"
#include "krp_outfit_fixture.h"

namespace {

// A game whose intro ends at once and whose play ends when told; its outro ends the game.
class ScriptedGame : public QuorvaneGameBase {
public:
    class Step : public BaseState {
    public:
        Step(const char* name, ScriptedGame* game) : mName(name), mGame(game) {}
        void Update(QuorvaneGameBase*) override { mGame->Advance(this); }
        const char* GetName() override { return mName; }
        const char* mName;
        ScriptedGame* mGame;
    };

    ~ScriptedGame() override { ++sDestroyed; }
    QuorvaneGame GetQuorvaneGame() const override { return mGame; }
    TutorialFlowFunc GetTutorial() const override { return &NullFlowFunc; }
    void Init(const QuorvaneGameOptions& options) override {
        QuorvaneGameBase::Init(options);
        ++mInits;
    }
    void PostLoadInit() override { SetStateToIntro(); }
    const char* GetGameName() const override { return "Scripted"; }
    BaseState* GetStateIntro() override { return &mIntro; }
    BaseState* GetStateGamePlay() override { return &mPlay; }
    BaseState* GetStateOutro() override { return &mOutro; }

    void Advance(Step* step) {
        if (step == &mIntro) {
            FinishedStateIntro();
        } else if (step == &mPlay && mPlayOver) {
            SetBaseState(&mOutro);
        } else if (step == &mOutro) {
            FinishedStateOutro();
        }
    }

    Step mIntro{"Intro", this};
    Step mPlay{"Play", this};
    Step mOutro{"Outro", this};
    bool mPlayOver = false;
    int mInits = 0;
    QuorvaneGame mGame = eTORREL;

    static inline ScriptedGame* sInstance = nullptr;
    static inline int sDestroyed = 0;
    static ScriptedGame* Instance(bool create) { return QuorvaneGameBase::Instance<ScriptedGame>(create, &sInstance); }
};

// The shell over the real streaming system (a temporary disc folder) and the real UI manager.
class ShellTest : public SasTest::StreamingFixture {
protected:
    void SetUp() override {
        StreamingFixture::SetUp();
        QDStreamSlotSetup();
        gStreamManager.Init();
        gFEngManager.PreInit(Morwel::GlobalAllocator::GetSingleton());
        gFEngManager.Init();
        ASSERT_TRUE(gFEngManager.IsSetupComplete());
        InputManager::ResetForTests();
        ParseCommandLine({});
        ResetShell();
        Quorvane::PopupManager::Create();
        ScriptedGame::sDestroyed = 0;
        KrpTest::ResetManager();
        // The wardrobe's handlers as start-up registers them; part models go no further than their bits.
        KRPThemeAssetHandler_Init();
        KRPAssetHandler_Init();
        mSavedModelHandler = gKRPAssetHandler.mpModelHandler;
        gKRPAssetHandler.mpModelHandler = nullptr;
    }
    void TearDown() override {
        if (gQuorvaneGames.m_ActiveGame != nullptr && gQuorvaneGames.m_ActiveGame != &gTestBed) {
            gQuorvaneGames.m_ActiveGame->DeInit();
            delete gQuorvaneGames.m_ActiveGame;
        }
        QuorvaneGames::RestartingScreenFinishedCallback(&gQuorvaneGames);
        GUIScreenStack::m_Screen.Clear();
        ResetShell();
        Quorvane::PopupManager::Destroy();
        InputManager::ResetForTests();
        gFEngManager.ShutdownFEng();
        gFEngManager.DeInit();
        gFEngManager.ResetForTests();
        gStreamManager.Init();
        KRPAssetHandler_DeInit();
        KRPThemeAssetHandler_DeInit();
        gKRPAssetHandler.mpModelHandler = mSavedModelHandler;
        KrpTest::ResetManager();
        StreamingFixture::TearDown();
    }
    // The disc file of a stream: "rpk" in place of "str".
    static std::string DiscName(const char* streamPath) {
        std::string name(streamPath);
        return name.replace(name.size() - 3, 3, "rpk");
    }
    // The hub's stream and its current theme's.
    void WriteHubStreams() {
        WriteStream("DPR.rpk");
        char theme[StreamManager::kPathSize];
        char unused[StreamManager::kPathSize];
        ASSERT_TRUE(StreamManager::BuildPaths(StreamManager::eTHEME, ThemeManager::GetStreamName(gThemeManager.GetCurrentTheme()),
                                              theme, unused));
        WriteStream(DiscName(theme));
        for (const Testing::KrpWardrobeStream& stream : Testing::KrpWardrobe::Streams()) {
            const std::vector<std::uint8_t> packed = Testing::KrpWardrobe::Packed(stream);
            disc.Write(stream.name + ".rpk", std::string(packed.begin(), packed.end()));
        }
    }
    // The hub's subsystems are stepped with the streaming system until the hub has loaded: the
    // mascot's wardrobe and saved outfit arrive through the dress-up manager's steps.
    void LoadHubInTheLoop() {
        ASSERT_TRUE(StepUntil([] {
            RenderFrame();
            gQuorvaneGames.m_DPR.SimUpdate(cTime{});
            return gQuorvaneGames.m_DPR.IsLoaded();
        }));
    }
    // A stream file of one small asset on the disc.
    void WriteStream(const std::string& discPath) {
        Testing::AssetFileWriter writer;
        writer.Group("TST").Asset("data.tst", "TST", std::vector<std::uint8_t>(64, 1));
        StreamingFixture::WriteStream(discPath, writer);
    }
    static void ParseCommandLine(std::vector<std::string> words) {
        words.insert(words.begin(), "quorvane");
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        Morwel::Framework::CommandLine::GetSingleton().Parse(static_cast<int>(argv.size()), argv.data());
    }
    static void ResetShell() {
        QuorvaneGames& shell = gQuorvaneGames;
        shell.m_ActiveGame = nullptr;
        shell.m_ActiveGameOptions = nullptr;
        shell.m_GameState = QuorvaneGames::eDPR;
        shell.m_EndGameCompleteCallback = Callback0<>();
        shell.m_RestartingScreen = nullptr;
        shell.m_RestartingGame = false;
        shell.m_MovieState = QuorvaneGames::eMOVIE_IDLE;
        shell.m_MovieCallback = Callback0<>();
        shell.m_PendingTheme = -1;
        gInGameFlow.Reset();
        if (shell.m_DPR.m_State != DPR::e_NONE) {
            shell.m_DPR.ChangeState(DPR::e_NONE);
        }
        gGamePod.m_State = GamePod::e_NONE;
        FEButtonMap::s_DisableLeftRightMovement = false;
        cBrisaModule::mSingleton.mIsModuleDisabled = false;
        QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
        camera.mActive = false;
        camera.m_Blending = QuorvaneRailCamera::e_NONE;
        camera.m_CameraBlendDuration = 0.0f;
    }
    // The shared camera blends for two seconds of a clock that does not move here.
    static void StartCameraBlend() {
        QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
        camera.mActive = true;
        camera.m_Blending = QuorvaneRailCamera::e_LINEAR;
        camera.m_CameraBlendDuration = 2.0f;
        camera.m_CameraBlendTimer.CountDownMs(2000);
    }

    // Launches the scripted game from the hub as the catalogue would.
    ScriptedGame* Launch() {
        ScriptedGame* game = ScriptedGame::Instance(true);
        gQuorvaneGames.m_ActiveGame = game;
        gQuorvaneGames.m_ActiveGameOptions = &options;
        return game;
    }
    // One logic step at the clock, then (unless told otherwise) the streaming system until every
    // request is served; the state after it.
    QuorvaneGames::GameState Step(s32 ticks = 300, bool stream = true) {
        gQuorvaneGames.SimUpdate(cTime(ticks));
        if (stream) {
            EXPECT_TRUE(StepAndRenderUntilIdle());
        }
        return gQuorvaneGames.m_GameState;
    }
    QuorvaneGames::GameState StepWithoutStreaming() { return Step(300, false); }
    // Steps until the game plays.
    ScriptedGame* LaunchAndPlay() {
        WriteStream("DPR/games/Scripted.rpk");
        ScriptedGame* game = Launch();
        for (int i = 0; i < 10 && gQuorvaneGames.m_GameState != QuorvaneGames::eUPDATE; ++i) {
            Step();
        }
        EXPECT_EQ(gQuorvaneGames.m_GameState, QuorvaneGames::eUPDATE);
        return game;
    }
    static void PressQuit(bool pressed) {
        InputManager::mQuorvaneStruct[InputManager::GetActiveControllerIndex()].aButtons[eButtonSelect].Set(pressed, pressed);
    }

    QuorvaneGameOptions options;
    cRillAssetHandler* mSavedModelHandler = nullptr;
    RandomNumberManager random;
};

// The lift's intro stream can be the last of the boot-up flow's three prerequisites: its arrival starts
// the brand movie.
TEST_F(ShellTest, LiftIntroStreamStartsTheBootMoviesWhenLast) {
    char intro[StreamManager::kPathSize];
    char unused[StreamManager::kPathSize];
    ASSERT_TRUE(StreamManager::BuildPaths(StreamManager::eDPR, "Intro", intro, unused));
    WriteStream(DiscName(intro));
    BootUpFlow& flow = gQuorvaneGames.m_BootUpFlow;
    flow.m_IntroStreamLoaded = false;
    flow.m_GlobalStreamLoaded = true;
    flow.m_PendingFlowToZephBrand = true;

    Lift lift;
    lift.Enter(true, false, false);
    for (int i = 0; i < 4 && lift.mState != Lift::e_INTRO; ++i) {
        lift.Update();
        EXPECT_TRUE(StepAndRenderUntilIdle());
    }
    ASSERT_EQ(lift.mState, Lift::e_INTRO);
    EXPECT_TRUE(flow.m_IntroStreamLoaded);
    EXPECT_FALSE(flow.m_PendingFlowToZephBrand) << "the movies start once";
    EXPECT_EQ(gQuorvaneGames.m_MovieState, QuorvaneGames::eMOVIE_REQUESTED);
    flow.m_GlobalStreamLoaded = false;
    flow.m_IntroStreamLoaded = false;
}

// Boot: the shell asks for the boot-up stream, detects the language once it is in and starts the
// boot-up flow once; with the platform stream and the "Global" level in, it enters the lift.
TEST_F(ShellTest, BootStreamStartsTheBootUpFlowThenTheGlobalDataTheLift) {
    WriteStream("Bootup.rpk");
    char wii[StreamManager::kPathSize];
    char unused[StreamManager::kPathSize];
    ASSERT_TRUE(StreamManager::BuildPaths(StreamManager::eWII, "Wii", wii, unused));
    WriteStream(DiscName(wii));
    gQuorvaneGames.m_GameState = QuorvaneGames::eINITIALISE;
    gQuorvaneGames.m_HaveDonePostGlobalStreamLoadSetup = false;
    using S = QuorvaneGames::GameState;
    std::vector<S> trace;
    for (int i = 0; i < 4; ++i) {
        trace.push_back(Step());
    }
    EXPECT_EQ(trace, (std::vector<S>{S::eLOADING_BOOTUP, S::eSTART_BOOTUP_FLOW, S::eBOOTUP, S::eBOOTUP}));
    EXPECT_TRUE(gStreamManager.IsLoaded(StreamManager::eDPR, "Bootup", 0));
    EXPECT_TRUE(gQuorvaneGames.m_BootUpFlow.m_isRunning);

    // The boot-up flow asks for the global data; the loop waits for the platform stream and the level.
    gQuorvaneGames.m_GameState = QuorvaneGames::eLOADING_GLOBAL;
    gStreamManager.Load(StreamManager::eWII, "Wii", 0, nullptr);
    GameFlowStateController flow;
    EXPECT_EQ(StepWithoutStreaming(), QuorvaneGames::eLOADING_GLOBAL);
    ASSERT_TRUE(StepAndRenderUntilIdle());
    EXPECT_EQ(Step(), QuorvaneGames::eLOADING_GLOBAL) << "no level yet";
    flow.m_LoadLevelState.m_IsChapterLoaded = true;
    flow.m_LoadLevelState.m_LevelName = "Global";
    gQuorvaneGames.m_PendingTheme = 2;
    EXPECT_EQ(Step(), QuorvaneGames::eLIFT);
    EXPECT_TRUE(gQuorvaneGames.m_HaveDonePostGlobalStreamLoadSetup);
    EXPECT_TRUE(gQuorvaneGames.m_BootUpFlow.m_GlobalStreamLoaded);
    EXPECT_EQ(gQuorvaneGames.m_PendingTheme, -1);
    EXPECT_EQ(Step(), QuorvaneGames::eLIFT) << "the lift has not finished";
}

// From the hub a launched game loads, plays until its play ends, runs its outro and is taken down,
// and the loop is back in the hub, one state's work per step.
TEST_F(ShellTest, ScriptedGameRunsFromTheHubBackToTheHub) {
    WriteStream("DPR/games/Scripted.rpk");
    ScriptedGame* game = Launch();
    std::vector<QuorvaneGames::GameState> trace;
    for (int i = 0; i < 3; ++i) {
        trace.push_back(StepWithoutStreaming());
    }
    EXPECT_EQ(game->mInits, 1);
    EXPECT_EQ(game->m_CurrentBaseState, nullptr) << "nothing runs before the game's stream is in";
    for (int i = 0; i < 4; ++i) {
        trace.push_back(Step());
    }
    EXPECT_TRUE(gInGameFlow.m_Running);
    EXPECT_EQ(game->m_CurrentBaseState, &game->mPlay);
    game->mPlayOver = true;
    for (int i = 0; i < 4; ++i) {
        trace.push_back(Step());
    }
    using S = QuorvaneGames::GameState;
    // The mascot cannot play its select animations here, so they end at once and loading follows in
    // the launch step.
    EXPECT_EQ(trace, (std::vector<S>{S::eLOADGAME, S::eLOADING, S::eLOADING, S::eLOADING, S::eUPDATE, S::eUPDATE,
                                     S::eUPDATE, S::eUPDATE, S::eDEINIT, S::eDPR, S::eDPR}));
    EXPECT_EQ(gQuorvaneGames.m_ActiveGame, nullptr);
    EXPECT_EQ(ScriptedGame::sDestroyed, 1);
    EXPECT_EQ(ScriptedGame::sInstance, nullptr);
    EXPECT_FALSE(gInGameFlow.m_Running);
    EXPECT_TRUE(gQuorvaneGames.m_EndGameCompleteCallback.IsNull());
    EXPECT_FALSE(gStreamManager.IsLoaded(StreamManager::eGAME, nullptr, 0)) << "the game's stream goes with it";
}

// The launch seeds the outcome stream with the clock in milliseconds (truncated), so equal clocks give
// equal games; a game marked online, or a round of a game show or a high-score run (seeded once at their
// own launch), keeps the seed it had.
TEST_F(ShellTest, LaunchSeedsTheOutcomeStreamWithTheClockUnlessOnlineOrARound) {
    enum Run { kAlone, kShow, kHighScore };
    const struct {
        s32 ticks;
        bool online;
        Run run;
        s32 seed;
    } cases[] = {{3000, false, kAlone, 1000}, {3002, false, kAlone, 1000}, {-7, false, kAlone, -2},
                 {9000, true, kAlone, 77},    {9000, false, kShow, 77},     {9000, false, kHighScore, 77}};
    for (const auto& c : cases) {
        random.SetCriticalSeed(77);
        options.online = c.online;
        gGameShowManager.SetActive(c.run == kShow);
        gSinglePlayerGamesManager.mpCurState = c.run == kHighScore ? &gSinglePlayerGamesManager.mPlayingMiniGameState : nullptr;
        Launch();
        Step(c.ticks, false);
        Step(c.ticks, false);
        EXPECT_EQ(random.m_CriticalRand.GetSeed(), c.seed) << c.ticks << " run " << c.run;
        EXPECT_EQ(gQuorvaneGames.m_ActiveGame->m_bIsOnline, c.online);
        gGameShowManager.SetActive(false);
        gSinglePlayerGamesManager.mpCurState = nullptr;
        gQuorvaneGames.m_ActiveGame->DeInit();
        delete gQuorvaneGames.m_ActiveGame;
        ResetShell();
    }
}

// Quitting during play ends the in-game flow, sends the game to its high-score state as a quit and
// resumes a paused game; the game then ends through its states and the loop returns to the hub.
TEST_F(ShellTest, QuitDuringPlayGoesThroughTheHighScoreState) {
    ScriptedGame* game = LaunchAndPlay();
    Quorvane::PopupManager::GetInstance()->PauseSim(true, 1000);
    gQuorvaneGames.QuitGame();
    // High score, rewards and leaving show nothing here: the quit reaches the outro at once.
    EXPECT_EQ(game->m_CurrentBaseState, &game->mOutro);
    EXPECT_TRUE(game->m_DisplayHighscoreState.m_cameFromQuitGame);
    EXPECT_FALSE(Quorvane::PopupManager::GetInstance()->IsSimPaused());
    EXPECT_FALSE(gInGameFlow.m_Running);
    EXPECT_FALSE(gQuorvaneGames.m_EndGameCompleteCallback.IsNull());
}

// An end asked for while the game loads is kept and honoured when loading ends; a game already in its
// outro is left to finish it.
TEST_F(ShellTest, EndAskedForWhileLoadingIsHonouredWhenPlayStarts) {
    WriteStream("DPR/games/Scripted.rpk");
    ScriptedGame* game = Launch();
    StepWithoutStreaming();
    ASSERT_EQ(StepWithoutStreaming(), QuorvaneGames::eLOADING);
    gQuorvaneGames.EndGame(MakeCallback(&QuorvaneGames::EndGameEnterDPR, &gQuorvaneGames));
    EXPECT_EQ(game->m_CurrentBaseState, nullptr) << "only kept outside play";
    Step();
    ASSERT_EQ(Step(), QuorvaneGames::eUPDATE);
    EXPECT_EQ(game->m_CurrentBaseState, &game->mOutro);
    EXPECT_TRUE(game->m_DisplayHighscoreState.m_cameFromQuitGame);
    EXPECT_FALSE(gInGameFlow.m_Running);

    game->SetBaseState(&game->mOutro);
    game->m_DisplayHighscoreState.m_cameFromQuitGame = false;
    gQuorvaneGames.EndGame(Callback0<>());
    EXPECT_EQ(game->m_CurrentBaseState, &game->mOutro);
}

// A restart takes the game down at once, even while the camera blends, and relaunches the same game from
// the catalogue; when that game plays, the restarting screen is told to close. Without a restart the
// same tear-down waits for the camera.
TEST_F(ShellTest, RestartRelaunchesWithoutWaitingForTheCamera) {
    WriteStream("DPR/games/Torrel.rpk");
    ScriptedGame* game = LaunchAndPlay();
    gQuorvaneGames.RestartGame();
    EXPECT_TRUE(gQuorvaneGames.m_RestartingGame);
    ASSERT_NE(gQuorvaneGames.m_RestartingScreen, nullptr);
    EXPECT_EQ(game->m_CurrentBaseState, &game->mOutro);
    game->SetBaseState(nullptr);
    StartCameraBlend();
    EXPECT_EQ(Step(), QuorvaneGames::eDEINIT);
    EXPECT_EQ(Step(), QuorvaneGames::eLOADGAME) << "no wait for the camera";
    EXPECT_EQ(ScriptedGame::sDestroyed, 1);
    ASSERT_NE(gQuorvaneGames.m_ActiveGame, nullptr);
    EXPECT_EQ(gQuorvaneGames.m_ActiveGame->GetQuorvaneGame(), eTORREL);
    EXPECT_TRUE(gQuorvaneGames.m_EndGameCompleteCallback.IsNull()) << "the restart consumed the end callback";
    for (int i = 0; i < 4 && gQuorvaneGames.m_GameState != QuorvaneGames::eUPDATE; ++i) {
        Step();
    }
    EXPECT_EQ(gQuorvaneGames.m_GameState, QuorvaneGames::eUPDATE);
    EXPECT_FALSE(gQuorvaneGames.m_RestartingGame);

    gQuorvaneGames.QuitGame();
    gQuorvaneGames.m_ActiveGame->SetBaseState(nullptr);
    StartCameraBlend();
    EXPECT_EQ(Step(), QuorvaneGames::eDEINIT);
    EXPECT_EQ(Step(), QuorvaneGames::eDEINIT);
    QuorvaneGameBase::GetCamera().m_CameraBlendTimer.CountDownMs(0);
    EXPECT_EQ(Step(), QuorvaneGames::eDPR);
    EXPECT_EQ(gQuorvaneGames.m_ActiveGame, nullptr);
}

// A launch that cannot make its game leaves nothing active, a launch while a game is active is refused
// (the running game is not lost), and a restart whose game the catalogue cannot make again returns to
// the hub instead of loading no game.
TEST_F(ShellTest, LaunchesThatCannotMakeAGameLeaveTheHubAsItWas) {
    gQuorvaneGames.LaunchGame(eWRINDLE, nullptr);
    EXPECT_EQ(gQuorvaneGames.m_ActiveGame, nullptr);
    EXPECT_EQ(gQuorvaneGames.m_ActiveGameOptions, nullptr);

    ScriptedGame* game = LaunchAndPlay();
    gQuorvaneGames.LaunchGame(eVIMBO, nullptr);
    EXPECT_EQ(gQuorvaneGames.m_ActiveGame, game);
    EXPECT_EQ(gQuorvaneGames.m_ActiveGameOptions, &options);

    game->mGame = eGAMESHOW;
    gQuorvaneGames.RestartGame();
    game->SetBaseState(nullptr);
    EXPECT_EQ(Step(), QuorvaneGames::eDEINIT);
    EXPECT_EQ(Step(), QuorvaneGames::eDPR);
    EXPECT_EQ(gQuorvaneGames.m_ActiveGame, nullptr);
    EXPECT_FALSE(gQuorvaneGames.m_RestartingGame);
    EXPECT_EQ(gQuorvaneGames.m_RestartingScreen, nullptr);
}

// The quit button during play asks first: the game pauses behind the question; anything but yes goes
// back to play, yes quits. Nothing opens while the pause menu or the HOME menu is up, and a question the
// UI heap has no room for leaves the game playing.
TEST_F(ShellTest, QuitButtonAsksAndOnlyYesQuits) {
    ScriptedGame* game = LaunchAndPlay();
    gInGameFlow.m_PausedFlow.m_Callback = MakeCallback(+[](InGameFlow*) {}, &gInGameFlow);
    PressQuit(true);
    Step();
    EXPECT_EQ(GUIScreenStack::m_Screen.m_Package, nullptr);
    gInGameFlow.m_PausedFlow.m_Callback = Callback0<>();
    FE::gWiiHomeMenuController.m_State = FE::WiiHomeMenuController::eState_HomeMenuActive;
    Step();
    EXPECT_EQ(GUIScreenStack::m_Screen.m_Package, nullptr);
    FE::gWiiHomeMenuController.m_State = FE::WiiHomeMenuController::eState_Inactive;

    // No room for the question: play goes on, nothing left paused or switched off.
    Zeph::Allocator::ITaggedAllocator* const uiHeap = gpAllocator;
    gpAllocator = nullptr;
    Step();
    gpAllocator = uiHeap;
    EXPECT_EQ(GUIScreenStack::m_Screen.m_Package, nullptr);
    EXPECT_FALSE(Quorvane::PopupManager::GetInstance()->IsSimPaused());
    EXPECT_TRUE(gInGameFlow.m_Running);
    EXPECT_FALSE(FEButtonMap::s_DisableLeftRightMovement);
    EXPECT_FALSE(cBrisaModule::mSingleton.mIsModuleDisabled);

    for (GenericMenuChoice answer : {GENERICMENUCHOICE_NO, GENERICMENUCHOICE_BACK, GENERICMENUCHOICE_YES}) {
        Step();
        auto* question = dynamic_cast<cFeAreYouSure*>(GUIScreenStack::m_Screen.m_Package);
        ASSERT_NE(question, nullptr) << answer;
        EXPECT_TRUE(Quorvane::PopupManager::GetInstance()->IsSimPaused());
        EXPECT_FALSE(gInGameFlow.m_Running);
        EXPECT_TRUE(FEButtonMap::s_DisableLeftRightMovement);
        EXPECT_TRUE(cBrisaModule::mSingleton.mIsModuleDisabled);
        question->m_Callback.Report(answer);
        EXPECT_EQ(GUIScreenStack::m_Screen.m_Package, nullptr);
        EXPECT_FALSE(Quorvane::PopupManager::GetInstance()->IsSimPaused());
        EXPECT_FALSE(FEButtonMap::s_DisableLeftRightMovement);
        EXPECT_FALSE(cBrisaModule::mSingleton.mIsModuleDisabled);
        EXPECT_EQ(gInGameFlow.m_Running, answer != GENERICMENUCHOICE_YES) << answer;
        EXPECT_EQ(game->m_CurrentBaseState == &game->mOutro, answer == GENERICMENUCHOICE_YES) << answer;
    }
}

// A command-line launch waits for the hub: the hub is asked to load once, and only once it has loaded
// does the launch enter the hub without the lift; an unknown name makes the test bed the game.
TEST_F(ShellTest, CommandLineLaunchWaitsForTheHubAndFallsBackToTheTestBed) {
    WriteHubStreams();
    QuorvaneGames::ResetOneShotLoadForTests();
    gQuorvaneGames.m_GameState = QuorvaneGames::eLOADING_GLOBAL;
    EXPECT_FALSE(gQuorvaneGames.CommandLine_LaunchGame("NoSuchGame"));
    const s32 streams = gStreamManager.GetStreamCount();
    EXPECT_FALSE(gQuorvaneGames.CommandLine_LaunchGame("NoSuchGame"));
    EXPECT_EQ(gStreamManager.GetStreamCount(), streams) << "the hub is asked to load once";
    EXPECT_EQ(gQuorvaneGames.m_GameState, QuorvaneGames::eLOADING_GLOBAL);
    EXPECT_EQ(gQuorvaneGames.m_ActiveGame, nullptr);
    ASSERT_NO_FATAL_FAILURE(LoadHubInTheLoop());
    EXPECT_TRUE(gQuorvaneGames.CommandLine_LaunchGame("NoSuchGame"));
    EXPECT_EQ(gQuorvaneGames.m_GameState, QuorvaneGames::eDPR);
    EXPECT_EQ(gQuorvaneGames.m_ActiveGame, &gTestBed);
    EXPECT_EQ(gQuorvaneGames.m_ActiveGameOptions, &gTestBedOptions);
    // The name uncatalogued ids answer to (the game show's, the hub's) is no game either.
    gQuorvaneGames.m_ActiveGame = nullptr;
    gQuorvaneGames.m_ActiveGameOptions = nullptr;
    EXPECT_TRUE(gQuorvaneGames.CommandLine_LaunchGame("invalid"));
    EXPECT_EQ(gQuorvaneGames.m_ActiveGame, &gTestBed);
    EXPECT_EQ(gQuorvaneGames.m_ActiveGameOptions, &gTestBedOptions);
}

// "game" naming a game: the hub is entered without the lift, each local seat gets a guest on its
// controller (seats that are not local players, and seats past the fourth player, get none), and the
// launch goes straight to loading on the tutorial shot, without the mascot's select animations.
TEST_F(ShellTest, CommandLineGameSignsInGuestsAndSkipsTheSelectAnimations) {
    WriteHubStreams();
    WriteStream("DPR/games/Torrel.rpk");
    ParseCommandLine({"-game=torrel"});
    QuorvaneGames::ResetOneShotLoadForTests();
    gQuorvaneGames.KickOffOneShotLoadOfDPR();
    ASSERT_NO_FATAL_FAILURE(LoadHubInTheLoop());
    TorrelOptions saved = gTorrelOptions;
    gTorrelOptions.numLocalPlayers = 6;
    const u32 seats[QuorvaneGameOptions::kSeats] = {4, 5, 1, 7, 9, 4};
    std::copy(std::begin(seats), std::end(seats), gTorrelOptions.playerTypes);
    ASSERT_TRUE(gQuorvaneGames.CommandLine_LaunchGame("TORREL"));
    ASSERT_NE(gQuorvaneGames.m_ActiveGame, nullptr);
    EXPECT_EQ(gQuorvaneGames.m_ActiveGame->GetQuorvaneGame(), eTORREL);
    EXPECT_EQ(gQuorvaneGames.m_ActiveGameOptions, &gTorrelOptions);
    cQuorvaneProfileManager& profiles = gQuorvaneProfileManager;
    ASSERT_EQ(profiles.m_PlayerCount, 3u);
    const struct {
        const char16_t* name;
        u32 controller;
    } expected[] = {{u"Player1", 0}, {u"Player2", 1}, {u"Player4", 3}};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(std::u16string(profiles.GetPlayerName(static_cast<s32>(i))), expected[i].name) << i;
        EXPECT_EQ(profiles.m_Player[i].controller, expected[i].controller) << i;
        EXPECT_EQ(FE::gWiiSystemNotification.m_ActiveControllers[i], expected[i].controller) << i;
    }
    EXPECT_EQ(FE::gWiiSystemNotification.m_ActiveControllerCount, 3u);

    using S = QuorvaneGames::GameState;
    EXPECT_EQ(gQuorvaneGames.m_GameState, S::eDPR);
    EXPECT_EQ(Step(), S::eLOADGAME);
    EXPECT_EQ(Step(), S::eLOADING);
    EXPECT_STREQ(QuorvaneGameBase::GetCamera().GetActiveCamName(), "Camera_Tutorials");
    EXPECT_EQ(Step(), S::eUPDATE);
    gTorrelOptions = saved;
    gQuorvaneProfileManager.Reset();
    while (gQuorvaneProfileManager.m_PlayerCount > 0) {
        gQuorvaneProfileManager.RemovePlayer(0);
    }
}

// A movie the player never starts ("nofmv") ends on the next update with one call of its callback; a
// second request while one is pending is ignored, and so is a stop before the movie has started.
TEST_F(ShellTest, MovieThePlayerNeverStartsEndsOnce) {
    ParseCommandLine({"-nofmv"});
    Morwel::FMV::CMoviePlayerController movies;
    movies.Initialise();
    int ended = 0;
    int other = 0;
    gQuorvaneGames.m_MovieCallback = MakeCallback(+[](int* count) { ++*count; }, &ended);
    gQuorvaneGames.PlayMovie("zeph_logo");
    EXPECT_EQ(gQuorvaneGames.m_MovieState, QuorvaneGames::eMOVIE_REQUESTED);
    gQuorvaneGames.m_MovieCallback = MakeCallback(+[](int* count) { ++*count; }, &other);
    gQuorvaneGames.PlayMovie("QuorvaneLogo");
    gQuorvaneGames.StopMovie();
    EXPECT_FALSE(gQuorvaneGames.m_bStopMovie);
    EXPECT_FALSE(gQuorvaneGames.IsMoviePlaying());
    for (int i = 0; i < 3; ++i) {
        Step();
    }
    EXPECT_EQ(gQuorvaneGames.m_MovieState, QuorvaneGames::eMOVIE_IDLE);
    EXPECT_EQ(ended + other, 1);
}

// A movie that plays until it is stopped.
class EndlessMovie final : public Vidra::AV_PLAYER {
public:
    EndlessMovie() : AV_PLAYER(STREAM, SOUND_ON) {}
    Vidra::FRAME* GetFirstFrame(u32, s32) override { return &mFrame; }
    Vidra::FRAME* GetFrame(f32) override { return &mFrame; }
    bool IsTimeForDecode() override { return true; }
    bool IsAudioStarted() override { return true; }
    bool IsAudioFinished() override { return false; }

private:
    Vidra::FRAME mFrame;
};

// A stop asked for while a movie plays ends it on the next update: the player stops and the callback
// runs once. Without the stop the movie plays on.
TEST_F(ShellTest, StopMovieEndsAPlayingMovie) {
    Vidra::SMPlayer::s_pPlayerFactory = [](const Vidra::SPlayBackConfig&) -> Vidra::AV_PLAYER* { return new EndlessMovie(); };
    Morwel::FMV::CMoviePlayerController movies;
    movies.Initialise();
    int ended = 0;
    gQuorvaneGames.m_MovieCallback = MakeCallback(+[](int* count) { ++*count; }, &ended);
    gQuorvaneGames.PlayMovie("zeph_logo");
    Step();
    ASSERT_EQ(gQuorvaneGames.m_MovieState, QuorvaneGames::eMOVIE_PLAYING);
    for (int i = 0; i < 3; ++i) {
        Step();
    }
    EXPECT_TRUE(gQuorvaneGames.IsMoviePlaying()) << "it plays on until stopped";
    EXPECT_EQ(ended, 0);
    gQuorvaneGames.StopMovie();
    EXPECT_TRUE(gQuorvaneGames.m_bStopMovie);
    Step();
    EXPECT_EQ(gQuorvaneGames.m_MovieState, QuorvaneGames::eMOVIE_IDLE);
    EXPECT_FALSE(gQuorvaneGames.m_bStopMovie);
    EXPECT_TRUE(movies.IsFinished()) << "the player was stopped";
    EXPECT_EQ(ended, 1);
    Vidra::SMPlayer::s_pPlayerFactory = nullptr;
}

// When a game has loaded, only the tweezers game keeps the hub's camera animation
// ("fe_gsw_gpt_cam_02"); for any other game the hub's camera is switched off and the game's takes over.
TEST_F(ShellTest, OnlyTheTweezersGameKeepsTheHubCameraAnimationOnceLoaded) {
    gAnimAssetHandler.ResetForTests();
    std::vector<u8> block = Testing::AnimFileWriter().PolyLine("translateX", {{0.0f, 0.0f}, {1.0f, 1.0f}}).Build();
    cRillFileIdentifier id;
    id.SetFileName("fe_gsw_gpt_cam_02", "ANIM");
    ASSERT_TRUE(gAnimAssetHandler.Init(block.data(), static_cast<u32>(block.size()), &id));
    AnimAssetClient* hubAnimation = gAnimAssetHandler.GetAnimData("fe_gsw_gpt_cam_02");
    ASSERT_NE(hubAnimation, nullptr);
    WriteStream("DPR/games/Scripted.rpk");
    QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
    const struct {
        QuorvaneGame game;
        bool keeps;
    } cases[] = {{eSURJO, true}, {eTORREL, false}, {eVIMBO, false}};
    for (const auto& c : cases) {
        ScriptedGame* game = Launch();
        game->mGame = c.game;
        for (int i = 0; i < 4 && gQuorvaneGames.m_GameState != QuorvaneGames::eLOADING; ++i) {
            StepWithoutStreaming();
        }
        ASSERT_EQ(gQuorvaneGames.m_GameState, QuorvaneGames::eLOADING) << c.game;
        // What the mascot's exit did to the camera before loading is not under test here.
        camera.m_Blending = QuorvaneRailCamera::e_NONE;
        camera.m_AnimPlayer.m_AnimationAsset = nullptr;
        for (int i = 0; i < 4 && gQuorvaneGames.m_GameState != QuorvaneGames::eUPDATE; ++i) {
            Step();
        }
        ASSERT_EQ(gQuorvaneGames.m_GameState, QuorvaneGames::eUPDATE) << c.game;
        EXPECT_EQ(camera.m_AnimPlayer.m_AnimationAsset == hubAnimation, c.keeps) << c.game;
        game->DeInit();
        delete game;
        ResetShell();
    }
    camera.m_AnimPlayer.m_AnimPlayer.DetachAnimation();
    camera.m_AnimPlayer.m_AnimationAsset = nullptr;
    gAnimAssetHandler.ResetForTests();
}

// Quitting the game show from its hub state ends the show at once, without asking for the end of a game.
TEST_F(ShellTest, QuittingTheGameShowFromTheHubEndsItAtOnce) {
    const u32 players = gQuorvaneProfileManager.m_PlayerCount;
    gQuorvaneProfileManager.m_PlayerCount = 2;
    ASSERT_EQ(gGameShowManager.LaunchGameShow(GameShowManager::DEFAULT_GAMESHOW_OPTIONS), 0);
    if (!gQuorvaneGames.m_DPR.IsStateGameshow()) {
        // The launch changed another test's hub: the shell's is put in the show as the launch would.
        gQuorvaneGames.m_DPR.ChangeState(DPR::e_GAMESHOW_MANAGER);
    }
    gQuorvaneGames.m_GameState = QuorvaneGames::eDPR;
    gQuorvaneGames.QuitGame();
    EXPECT_FALSE(gGameShowManager.IsActive());
    EXPECT_TRUE(gQuorvaneGames.m_EndGameCompleteCallback.IsNull()) << "no game end asked for";
    EXPECT_EQ(gQuorvaneGames.m_GameState, QuorvaneGames::eDPR);
    gQuorvaneProfileManager.m_PlayerCount = players;
}

// The loop's global-data state with the platform stream and the "Global" level in, where the command
// line decides between the lift and a launch.
class ShellGlobalDataTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        char wii[StreamManager::kPathSize];
        char unused[StreamManager::kPathSize];
        ASSERT_TRUE(StreamManager::BuildPaths(StreamManager::eWII, "Wii", wii, unused));
        WriteStream(DiscName(wii));
        gStreamManager.Load(StreamManager::eWII, "Wii", 0, nullptr);
        ASSERT_TRUE(StepAndRenderUntilIdle());
        flow.emplace();
        flow->m_LoadLevelState.m_IsChapterLoaded = true;
        flow->m_LoadLevelState.m_LevelName = "Global";
        gQuorvaneGames.m_GameState = QuorvaneGames::eLOADING_GLOBAL;
        QuorvaneGames::ResetOneShotLoadForTests();
    }
    void TearDown() override {
        flow.reset();
        ShellTest::TearDown();
    }
    std::optional<GameFlowStateController> flow;
};

// Entering the lift resets the sign-in callbacks of the signed-in players on the other controllers; the
// active controller's, and those of controllers without a player, are kept.
TEST_F(ShellGlobalDataTest, EnteringTheLiftResetsTheOtherPlayersSignInCallbacks) {
    using GuiComponentsDetail::kControllers;
    using GuiComponentsDetail::userSignInStateCallbacks;
    int calls = 0;
    const Callback1<bool> callback = MakeCallback(+[](int* count, bool) { ++*count; }, &calls);
    for (u32 c = 0; c < kControllers; ++c) {
        SetGUIUserSignInStateCallback(c, callback);
    }
    cQuorvaneProfileManager& profiles = gQuorvaneProfileManager;
    const u32 players = profiles.m_PlayerCount;
    u32 saved[3];
    const u32 active = InputManager::GetActiveControllerIndex();
    for (u32 i = 0; i < 3; ++i) {
        saved[i] = profiles.m_Player[i].controller;
        profiles.m_Player[i].controller = (active + i) % kControllers;
    }
    profiles.m_PlayerCount = 3;
    EXPECT_EQ(Step(), QuorvaneGames::eLIFT);
    EXPECT_EQ(userSignInStateCallbacks[active], callback) << "the active controller keeps its callback";
    EXPECT_TRUE(userSignInStateCallbacks[(active + 1) % kControllers].IsNull());
    EXPECT_TRUE(userSignInStateCallbacks[(active + 2) % kControllers].IsNull());
    EXPECT_EQ(userSignInStateCallbacks[(active + 3) % kControllers], callback) << "no player there";
    profiles.m_PlayerCount = players;
    for (u32 i = 0; i < 3; ++i) {
        profiles.m_Player[i].controller = saved[i];
    }
    for (u32 c = 0; c < kControllers; ++c) {
        SetGUIUserSignInStateCallback(c, Callback1<bool>());
    }
}

// "gameshow_podium" launches the game show as "gameshow" does: the loop waits for the hub instead of
// entering the lift, and once the hub is in, four letter guests play the show.
TEST_F(ShellGlobalDataTest, GameShowPodiumLaunchesTheGameShowAsGameShowDoes) {
    WriteHubStreams();
    for (const char* option : {"-gameshow", "-gameshow_podium"}) {
        ParseCommandLine({option});
        QuorvaneGames::ResetOneShotLoadForTests();
        gQuorvaneGames.m_GameState = QuorvaneGames::eLOADING_GLOBAL;
        for (int i = 0; i < 12 && gQuorvaneGames.m_GameState == QuorvaneGames::eLOADING_GLOBAL; ++i) {
            Step();
        }
        EXPECT_EQ(gQuorvaneGames.m_GameState, QuorvaneGames::eDPR) << option << ": the show, not the lift";
        EXPECT_TRUE(gGameShowManager.IsActive()) << option;
        EXPECT_EQ(gQuorvaneProfileManager.m_PlayerCount, 4u) << option;
        GameShowManager::QuitGameShow(&gGameShowManager);
        gQuorvaneProfileManager.Reset();
        while (gQuorvaneProfileManager.m_PlayerCount > 0) {
            gQuorvaneProfileManager.RemovePlayer(0);
        }
        ResetShell();
    }
}

// The pending theme is applied only when it differs from the current one and the theme manager has it;
// it is dropped in every case.
TEST_F(ShellTest, PendingThemeIsAppliedOnlyWhenNewAndKnown) {
    gThemeManager_SaveData.GetByProfile(-1)->m_AssetID = ThemeManager::e_LAS_VEGAS;
    const struct {
        s32 pending;
        bool applied;
    } cases[] = {{-1, false}, {ThemeManager::e_LAS_VEGAS, false}, {ThemeManager::e_NUM_THEMES, false}, {ThemeManager::e_TOKYO, true}};
    for (const auto& c : cases) {
        gThemeManager.m_AutomatedSelection = false;
        gThemeManager.m_PendingLoadID = -1;
        gQuorvaneGames.m_PendingTheme = c.pending;
        gQuorvaneGames.ChangeToPendingTheme();
        EXPECT_EQ(gThemeManager.m_AutomatedSelection, c.applied) << c.pending;
        EXPECT_EQ(gThemeManager.m_PendingLoadID, c.applied ? c.pending : -1) << c.pending;
        EXPECT_EQ(gQuorvaneGames.m_PendingTheme, -1);
    }
    gThemeManager_SaveData.GetByProfile(-1)->m_AssetID = ThemeManager::e_PENTHOUSE;
    gThemeManager.m_AutomatedSelection = false;
}

}  // namespace
