// A whole session through the booted program's loop: from power-on through the boot screens, the lift
// and the hub into a game, its play and its shared end states, and back to the hub.
#include <gtest/gtest.h>

#include "surjo_play.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Common/PlatformTrace.h"
#include "Common/PlatformTraceCapture.h"
#include "DPR/AchievementManager.h"
#include "DPR/GamePod.h"
#include "DPR/Lift.h"
#include "FEngModule/FEngIntegration/FEInterface.h"
#include "FEngModule/Interfaces/FEInterfacePlatform.h"
#include "Frontend/BootUpFlow.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/cFeBootScreens.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeEndGame.h"
#include "Frontend/quorvane_screen_implementation/cFeGameSetupScreens.h"
#include "Frontend/quorvane_screen_implementation/cFeJustPlay.h"
#include "Frontend/quorvane_screen_implementation/DPR/cFeGamePod.h"
#include "Frontend/Screens/cFePaused.h"
#include "Frontend/quorvane_screen_implementation/cFeGameSetup.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPrompts.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"
#include "Frontend/quorvane_screen_implementation/Highscores/cFeScores.h"
#include "Frontend/quorvane_screen_implementation/UnlockReward/UnlockRewardFlow.h"
#include "Frontend/quorvane_screen_implementation/UnlockReward/cFeUnlockReward.h"
#include "DPR/SettingsManager.h"
#include "Frontend/Flows/TutorialSaveData.h"
#include "Profile/QuorvaneProfileManager.h"
#include "Profile/SaveLog.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "Wii_pointer/WiiPointer.h"
#include "modules/Locale/Locale.h"
#include "modules/MoviePlayer/SMPlayer.h"
#include "modules/System/System.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "platform/gx_texture.h"
#include "platform/wpad.h"
#include "shell_loop_fixture.h"
#include "testing/entity_file_writer.h"
#include "testing/frame_harness.h"
#include "testing/golden.h"
#include "platform/gx_device.h"
#include "NGC/Scene.h"
#include "cFadeRender.h"
#include "platform/vi.h"
#include "testing/test_disc.h"
#include "Models/cModelInstance.h"
#include "ModuleSystem/cModuleManager.h"
#include "Vodez/VodezModule.h"
#include "Gropers/cGroperModule.h"
#include "cLights.h"
#include "Slots/GlobalSlotManager.h"
#include "StreamManager.h"
#include "chapter_manager/ChapterManager.h"
#include "platform/input_script.h"
#include "testing/scripted_remote.h"
#include "presentation/EventHandler.h"
#include "presentation/Tasks/TaskHandler.h"
#include "presentation/Tasks/Task_WiiStrapReminder.h"
#include "presentation/Tasks/Task_ChapterLoading.h"
#include "presentation/Tasks/HybridToTaskMap.h"
#include "presentation/Tasks/Task_FMVPlayback.h"
#include "presentation/Tasks/Task_ScreenPointer.h"
#include "presentation/StringManager.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "script_manager/ScriptManager.h"
#include "streaming/QDEventSlotManager.h"

namespace {

// A score above every entry of the surgery game's table of solo advanced 300-second games.
constexpr u32 kTopScore = 99999;

using ShellLoop::ActiveGameStateName;

// Movies of a few pictures; the names asked for are kept in order.
std::vector<std::string> gMoviesPlayed;

Vidra::AV_PLAYER* MakeShortMovie(const Vidra::SPlayBackConfig& config) {
    gMoviesPlayed.emplace_back(config.videoFile != nullptr ? config.videoFile : "");
    return new ShellLoop::TestMovie(5);
}

class ShellScenarioTest : public ShellLoop::ShellLoopTest {
protected:
    void TearDown() override {
        Vidra::SMPlayer::s_pPlayerFactory = nullptr;
        gMoviesPlayed.clear();
        gQuorvaneProfileManager.Reset();
        ShellLoopTest::TearDown();
    }

    // The test disc, changed by `options`, booted with the session's slot groups.
    void BootFromDisc(const Testing::TestDiscOptions& options = {}) {
        // The remotes are read by the pointer module.
        CallAgainAtBoot({&gWiiPointer});
        // The model render modules take part as the program's static modules do: the render data channel
        // brings up the small-block allocator that every model's material table comes from, and the
        // groper runtime registers the models' materials; without them no model could be drawn.
        gVodezModule.ResetForTests();
        cModuleManager::GetMe()->Register(&gVodezModule);
        CallAgainAtBoot({&gGroperModule, &cLights::Singleton});
        cModuleManager::GetMe()->Register(&gGroperModule);
        cModuleManager::GetMe()->Register(&cLights::Singleton);
        Vidra::SMPlayer::s_pPlayerFactory = MakeShortMovie;
        ASSERT_NO_FATAL_FAILURE(BootShellWithGameStreams(disc, SessionSlots(), options));
        remote.Install();
    }

    // The remote's A (or another button), pressed and let go, read by the loop; pressed again, as a player would, while the
    // screen has not answered (a loop step need not fall within the press).
    bool PressAUntil(const std::function<bool()>& answered) { return PressUntil(WPAD_BUTTON_A, answered); }
    bool PressUntil(u16 button, const std::function<bool()>& answered) {
        for (int press = 0; press < 10 && !answered(); ++press) {
            remote.Hold(0, 0, 2).Hold(0, button, 2).Hold(0, 0, 2);
            while (remote.FramesLeft(0) != 0) {
                StepShell();
            }
            for (int step = 0; step < 10 && !answered(); ++step) {
                StepShell();
            }
        }
        return answered();
    }
    // From the pod wall's middle pod to the surgery game's (the bottom row's first): LEFT, then DOWN, on
    // remote 0.
    void ToTheSurgeryPod() {
        for (const u16 button : {WPAD_BUTTON_LEFT, WPAD_BUTTON_DOWN}) {
            ASSERT_TRUE(PressUntil(button, [&, before = gGamePod.m_GamePodSet.GetSelectedGame()] {
                return gGamePod.m_GamePodSet.GetSelectedGame() != before;
            }));
        }
        ASSERT_EQ(gGamePod.m_GamePodSet.GetSelectedGame(), eSURJO);
    }
    // The surgery game's table of solo advanced 300-second games.
    static s32 FirstTableTop() { return gHighscoresSave.GetHighscoresTable(eSURJO, eHighscoresTables_SurjoAdvanced5Minute)->entries[0].value; }

    // The package file of the screen shown; empty for none.
    static std::string ScreenFile() {
        const cFeBase* screen = GetCurrentGUIScreen()->m_Package;
        const FEPackage* package = screen != nullptr ? screen->GetPackage() : nullptr;
        return package != nullptr && package->pFilename != nullptr ? package->pFilename : "";
    }

    Testing::DiscFolder disc;
    Testing::ScriptedRemote remote;
};

// The shell's state at each in-game step, with the lift's state while the shell waits on the lift and
// the game's state while a game is active; and every game state entered, also those a step or a
// screen's answer passes through at once. Runs after the shell; repeats are kept once.
class SessionTrace final : public iModule {
public:
    SessionTrace() { Morwel::SetPlatformTraceSink(&SessionTrace::OnTrace, this); }
    ~SessionTrace() override { Morwel::SetPlatformTraceSink(nullptr, nullptr); }
    const char* GetpModuleName() const override { return "SessionTrace"; }
    int GetPriority() const override { return 1; }
    int SimUpdate(const cTime&) override {
        std::string step = std::to_string(static_cast<int>(gQuorvaneGames.m_GameState));
        if (gQuorvaneGames.m_GameState == QuorvaneGames::eLIFT) {
            step += " lift " + std::to_string(static_cast<int>(gLift.mState));
        }
        if (gQuorvaneGames.GetActiveGame() != nullptr) {
            step += " " + ActiveGameStateName();
        }
        Add(step);
        return MODULE_DONE;
    }
    std::vector<std::string> steps;

private:
    static void OnTrace(void* context, const char* text) {
        const std::string state = ShellLoop::EnteredGameState(text);
        if (!state.empty()) {
            static_cast<SessionTrace*>(context)->Add(std::to_string(static_cast<int>(gQuorvaneGames.m_GameState)) + " " + state);
        }
    }
    void Add(const std::string& step) {
        if (steps.empty() || steps.back() != step) {
            steps.push_back(step);
        }
    }
};

// Power-on to the hub, a game chosen there, played, scored and quit from its end menu, and the hub
// again; the remote's presses go through the input path and the screens answer as the player would.
TEST_F(ShellScenarioTest, ASessionFromPowerOnThroughAGameBackToTheHub) {
    SessionTrace trace;
    ASSERT_NO_FATAL_FAILURE(BootFromDisc());
    const auto shown = [] { return GetCurrentGUIScreen()->m_Package; };

    // The boot-up stream, then the strap notice, answered with A.
    ASSERT_TRUE(PollShellUntil([&] { return dynamic_cast<cFeWiiStrap*>(shown()) != nullptr; }));
    ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeWiiStrap*>(shown()) == nullptr; }));
    // The global chapter, the console's stream and the lift's intro arrive: the brand and legal movies
    // play to their end, then the press-start screen over the background movie, which ends too.
    ASSERT_TRUE(PollShellUntil([&] {
        return dynamic_cast<cFePressStart*>(shown()) != nullptr && gQuorvaneGames.m_MovieState == QuorvaneGames::eMOVIE_IDLE;
    }));
    const std::string language = Morwel::Modules::Locale::Language().Get();
    std::vector<std::string> movies;
    for (const char* name : {"zeph_logo", "QuorvaneLogo", "legal_zeph", "BG_01"}) {
        movies.push_back("Movies/" + language + "/" + name + ".vp6");
    }
    EXPECT_EQ(gMoviesPlayed, movies);
    EXPECT_TRUE(g_ifSplashMovieIsDone);
    ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFePressStart*>(shown()) == nullptr; }));
    // The lift signs the players in on the title menu: A chooses its first program, whose movie ends
    // in the lift's hand-over, and the lift opens onto the hub, which has streamed in behind its doors
    // by then (the lift's outro is seen for the one step between the movie's end and the lift's update).
    ASSERT_TRUE(PollShellUntil([&] { return dynamic_cast<cFeJustPlay*>(shown()) != nullptr && gQuorvaneGames.m_DPR.IsLoaded(); }));
    ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeJustPlay*>(shown()) == nullptr; }));
    ASSERT_TRUE(PollShellUntil([&] {
        return gQuorvaneGames.m_GameState == QuorvaneGames::eDPR && gGamePod.m_State == GamePod::e_SELECTING;
    }));
    ASSERT_EQ(gQuorvaneProfileManager.m_PlayerCount, 1u) << "the remote's player, a guest";
    EXPECT_FALSE(gQuorvaneGames.m_BootUpFlow.m_isRunning);

    // The surgery game's pod is chosen: its set-up
    // flow asks for the rules, the guest watches the tutorial, and the game is launched; the mascot's
    // select animations end and the game streams in.
    ASSERT_NE(dynamic_cast<cFeGamePod*>(shown()), nullptr) << "the wall's overlay";
    EXPECT_EQ(gGamePod.m_GamePodSet.GetSelectedGame(), eTORREL) << "the middle pod";
    const s32 top = FirstTableTop();
    ASSERT_NO_FATAL_FAILURE(ToTheSurgeryPod());
    ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeGameSelectTemplate*>(shown()) != nullptr; }));
    auto* modes = dynamic_cast<cFeGameSelectTemplate*>(shown());
    ASSERT_NE(modes, nullptr);
    ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeGameSelectTemplate*>(GetCurrentGUIScreen()->m_Package) == nullptr; }));
    ASSERT_TRUE(PollShellUntil([&] { return dynamic_cast<cFeGameTutorial*>(shown()) != nullptr; }));
    ASSERT_TRUE(PressUntil(WPAD_BUTTON_B, [&] { return dynamic_cast<cFeGameTutorial*>(GetCurrentGUIScreen()->m_Package) == nullptr; }));
    ASSERT_TRUE(PollShellUntil([&] { return ActiveGameStateName() == "GamePlay"; }));
    QuorvaneGameBase* game = gQuorvaneGames.GetActiveGame();
    EXPECT_EQ(game->GetQuorvaneGame(), eSURJO);
    EXPECT_EQ(game->m_InitialOptions.numLocalPlayers, 1u);

    // Play ends (the test acts for the player) with a score that would top the game's table of solo
    // advanced 300-second games, which the game enters there; the player is a guest, so the table takes
    // nothing and no high-score screen shows. The results wait for the remote's A; the rewards pass
    // (nothing new) to the end menu, whose "quit" leaves through the outro; the game is taken down once
    // the camera is back.
    ASSERT_TRUE(EndSurjoPlay({kTopScore}, true));
    ASSERT_TRUE(PollShellUntil([&] { return dynamic_cast<cFeScores*>(shown()) != nullptr; }));
    EXPECT_EQ(ScreenFile(), "GameResult1Player.fng");
    ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeScores*>(shown()) == nullptr; }));
    EXPECT_EQ(dynamic_cast<cFeResults*>(shown()), nullptr) << "a guest's score makes no table";
    EXPECT_EQ(FirstTableTop(), top);
    auto* menu = dynamic_cast<cFeEndGame*>(shown());
    ASSERT_NE(menu, nullptr);
    // "Return" is the second item: the D-pad moves down to it and A chooses it.
    remote.Hold(0, WPAD_BUTTON_DOWN, 3).Hold(0, 0, 3);
    while (remote.FramesLeft(0) != 0) {
        StepShell();
    }
    ASSERT_NE(menu->GetPackage()->pCurrentButton, nullptr);
    EXPECT_EQ(menu->GetPackage()->pCurrentButton->NameHash, GENERICMENUITEM_IDENTIFIERS[1]);
    ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeEndGame*>(shown()) == nullptr; }));
    ASSERT_TRUE(PollShellUntil([&] { return gQuorvaneGames.m_GameState == QuorvaneGames::eDPR; }));
    ASSERT_TRUE(PollShellUntil([&] { return gGamePod.m_State == GamePod::e_SELECTING; })) << "the wall opens again";

    // Boot-up stream, boot-up flow (strap), global loading; the lift: intro stream, intro (movies, press
    // start), the profile sign-in's storage check, sign-in behind its doors (just play), out into the hub; the game: the mascot's select animations
    // (the shell waits on them), loading (its intro is entered once the stream is in), play and the shared states to the outro; tear-down; the hub.
    EXPECT_EQ(trace.steps, (std::vector<std::string>{
                               "2", "3", "4", "5",
                               "6 lift 2", "6 lift 3", "6 lift 4", "6 lift 1", "6 lift 5", "6 lift 6", "6 lift 7",
                               "6 lift 14", "6 lift 10", "6 lift 17",
                               "8",
                               "7 (null)", "11 (null)", "9 (null)", "9 Intro", "10 Intro", "10 GamePlay", "10 ResultsScreen",
                               "10 HighscoreScreen", "10 UnlockRewardsScreen", "10 EndScreen", "10 LeaveGame",
                               "10 Outro", "10 (null)",
                               "12 (null)",
                               "8",
                           }));
    EXPECT_EQ(gQuorvaneGames.GetActiveGame(), nullptr);
    EXPECT_NE(dynamic_cast<cFeGamePod*>(shown()), nullptr) << "the wall's overlay again";
    remote.Uninstall();
    StopStreaming();
}

}  // namespace

namespace {

// The test disc (changed by `options`) booted and played by the input script kept in the repository: A
// on remote 0 at the strap notice, at press start and on the just-play sign-in. The disc has no boot
// movies, so the movie controller skips them. Polls until the hub takes choices or the loop has run
// 2,000 steps; true in the hub.
class TestDiscBootTest : public ShellScenarioTest {
protected:
    // As in the program: the script answers the autosave notice of an empty flash folder.
    TestDiscBootTest() { mWithStorageLibrary = true; }
    bool BootToTheHub(const Testing::TestDiscOptions& options = {}) {
        BootFromDisc(options);
        Vidra::SMPlayer::s_pPlayerFactory = nullptr;
        Platform::RemoteScript script;
        std::string error;
        EXPECT_TRUE(Platform::LoadRemoteScript(QUORVANE_SOURCE_DIR "/testing/disc/to-the-hub.input", script, error)) << error;
        remote.Add(script);
        return PollShellUntil([] { return gQuorvaneGames.m_GameState == QuorvaneGames::eDPR && gGamePod.m_State == GamePod::e_SELECTING; });
    }
    void TearDown() override {
        remote.Uninstall();
        // A save the memory-card library is writing still reads the string tables for its messages: its
        // thread stops before the streams that hold them go.
        StopStorageLibrary();
        StopStreaming();
        ShellScenarioTest::TearDown();
    }
    // Trace lines that contain `text`.
    std::vector<std::string> LinesWith(const std::string& text) const {
        std::vector<std::string> found;
        for (const std::string& line : diagnostics.Lines()) {
            if (line.find(text) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }
    // The surgery game chosen on the pod wall and played to its end (the test acts as the game, earning
    // the block tower's original-rules achievement during play), through its results and, when a table
    // takes the score, its high score: the rewards come next.
    void PlaySurjoAndEarnATrophy(bool signedIn) {
        const auto shown = [] { return GetCurrentGUIScreen()->m_Package; };
        if (gGamePod.m_GamePodSet.GetSelectedGame() != eSURJO) {
            ASSERT_NO_FATAL_FAILURE(ToTheSurgeryPod());
        }
        ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeGameSelectTemplate*>(shown()) != nullptr; }));
        ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeGameSelectTemplate*>(shown()) == nullptr; }));
        ASSERT_TRUE(PollShellUntil([&] {
            return dynamic_cast<cFeGameTutorial*>(shown()) != nullptr || ActiveGameStateName() == "GamePlay";
        }));
        if (shown() != nullptr) {
            ASSERT_TRUE(PressUntil(WPAD_BUTTON_B, [&] { return dynamic_cast<cFeGameTutorial*>(shown()) == nullptr; }));
        }
        ASSERT_TRUE(PollShellUntil([&] { return ActiveGameStateName() == "GamePlay"; }));
        gAchievementManager.UnlockAchievement(AchievementManager::eAchievementId_Torrel_WonOriginal, 0);
        EXPECT_EQ(gAchievementManager.GetNumberOfNewRewards(0) != 0, signedIn);
        ASSERT_TRUE(EndSurjoPlay({kTopScore}, true));
        ASSERT_TRUE(PollShellUntil([&] { return dynamic_cast<cFeScores*>(shown()) != nullptr; }));
        ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeScores*>(shown()) == nullptr; }));
        if (dynamic_cast<cFeResults*>(shown()) != nullptr) {
            ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeResults*>(shown()) == nullptr; }));
        }
    }
    // Seat 0 on the stored profile of slot 7 in place of the guest the script signed in.
    static void SeatAStoredProfile() {
        gQuorvaneProfileManager.RemovePlayer(0);
        gQuorvaneProfileManager.AddPlayer(7);
        gQuorvaneProfileManager.AssignPlayerToController(0, 0);
        ASSERT_FALSE(gQuorvaneProfileManager.IsPlayerGuest(0));
    }
    Morwel::PlatformTraceCapture diagnostics;
};

// The wrist-strap notice shows the disc's panel: its image object asks for "notice_panel.tga", whose
// texture file in the boot-up stream becomes the registered texture's image (64 x 32 RGB5A3: a white
// border, orange on the left, teal on the right), drawn by a material of its own.
TEST_F(TestDiscBootTest, TheStrapNoticeShowsItsPanelImage) {
    BootFromDisc({});
    const auto panel = [] { return EngineTextureManager::Hash_FindEntry(Testing::TestDisc::kNoticePanel, false); };
    ASSERT_TRUE(PollShellUntil([&] { return panel() != nullptr && panel()->GetMemoryAddress() != EngineTextureManager::mNullTexture; }));
    const EngineTexture& texture = *panel();
    EXPECT_EQ(texture.width, Testing::TestDisc::kNoticePanelWidth);
    EXPECT_EQ(texture.height, Testing::TestDisc::kNoticePanelHeight);
    EXPECT_EQ(texture.PSM, 5);
    std::vector<u8> rows(64 * 32 * 2);
    ASSERT_TRUE(Platform::GxUntileTexture(GX_TF_RGB5A3, texture.GetMemoryAddress(), 64, 32, rows.data()));
    const auto texel = [&](u32 x, u32 y) { return static_cast<u32>(rows[(y * 64 + x) * 2] << 8 | rows[(y * 64 + x) * 2 + 1]); };
    EXPECT_EQ(texel(0, 0), 0xFFFFu);
    EXPECT_EQ(texel(10, 10), 0x8000u | (31u << 10) | (16u << 5) | 4u);
    EXPECT_EQ(texel(40, 10), 0x8000u | (4u << 10) | (20u << 5) | 24u);
    bool drawn = false;
    for (u32 i = 0; i < EngineMaterialManager::kTableSize; ++i) {
        const EngineMaterial* m = EngineMaterialManager::MaterialList[i];
        drawn = drawn || (m != nullptr && EngineTextureManager::TextureGetFromId(m->texture_list[0].tex_handle) == &texture);
    }
    EXPECT_TRUE(drawn) << "no material draws the panel";
}

// The whole disc: the hub opens with its streams in and one guest, no file was missing, and the hub's
// stream had room for every entity it places (its animated prop, its floor and boxes among them).
TEST_F(TestDiscBootTest, TheTestDiscBootsToTheHubWithTheRepositorysInputScript) {
    SessionTrace trace;
    ASSERT_TRUE(BootToTheHub()) << "shell state " << static_cast<int>(gQuorvaneGames.m_GameState) << ", lift state "
                                << static_cast<int>(gLift.mState);
    EXPECT_EQ(gQuorvaneProfileManager.m_PlayerCount, 1u);
    EXPECT_TRUE(gQuorvaneProfileManager.IsPlayerGuest(0));
    EXPECT_TRUE(gStreamManager.IsLoaded(StreamManager::eWII, "Wii", 0));
    EXPECT_TRUE(gStreamManager.IsLoaded(StreamManager::eDPR, "DPR", 0));
    EXPECT_TRUE(gStreamManager.IsLoaded(StreamManager::eTHEME, "Theme_Penthouse", 0));
    // Boot-up stream, strap notice, global loading, the lift (intro, press start, the profile sign-in's
    // storage check, sign-in on the title menu, its outro once the chosen program's movie has ended), the hub.
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"2", "3", "4", "5", "6 lift 2", "6 lift 3", "6 lift 4", "6 lift 1",
                                                     "6 lift 5", "6 lift 6", "6 lift 7", "6 lift 14", "6 lift 10", "6 lift 17", "8"}));
    EXPECT_EQ(LinesWith("could not be opened"), std::vector<std::string>{});
    std::vector<std::string> room = {Testing::TestDisc::kHubLooper, Testing::TestDisc::kHubCharacter, "Hub_Floor"};
    for (int i = 0; i < Testing::TestDisc::kHubBoxes; ++i) {
        room.push_back("Hub_Box" + std::to_string(i));
    }
    for (const std::string& name : room) {
        EXPECT_NE(gHybridManager.GetpHybridFromEntityName(name.c_str(), 0), nullptr) << name;
    }
}

// An edition without the console's language (English as spoken in the US, on this NTSC console): the
// game takes the edition's first language, and the hub's and the chapter's localised files are both asked
// for in it, so none is missing.
TEST_F(TestDiscBootTest, StreamsAndChaptersAskForTheSameLanguage) {
    Testing::TestDiscOptions options;
    options.languages = {"EN-GB", "FR-FR"};
    ASSERT_TRUE(BootToTheHub(options));
    EXPECT_STREQ(Morwel::Modules::Locale::Language().Get(), "EN-GB");
    EXPECT_EQ(LinesWith("could not be opened"), std::vector<std::string>{});
    EXPECT_EQ(SAS::GlobalSlotManager::GetSlotFromGroup(
                  SAS::GlobalSlotManager::It().GetSlotGroup(SAS::SlotGroupId("SSGDpr"), SAS::eSST_LOCALISED), 0)
                  ->GetFileName()
                  .GetHashCode(),
              SAS::FileName("DPR/localised/EN-GB.str").GetHashCode());
}

// The global chapter's text in the game's language is missing: one line says so and the chapter takes
// the edition's first language instead, and the boot goes on to the hub.
TEST_F(TestDiscBootTest, AMissingChapterTextFallsBackToTheEditionsFirstLanguage) {
    Testing::TestDiscOptions options;
    options.without = {"Global/localised/EN-US.rpk"};
    ASSERT_TRUE(BootToTheHub(options)) << "shell state " << static_cast<int>(gQuorvaneGames.m_GameState);
    EXPECT_EQ(LinesWith("ChapterManager"),
              std::vector<std::string>{"ChapterManager - WARNING chapter \"Global\": global/localised/en-us.str cannot be "
                                       "loaded; its EN-GB text is used instead\n"});
    EXPECT_EQ(ChapterManager::GetInstance()->GetFailedFile(), nullptr);
}

// The global chapter's own file is missing: the chapter's load fails, said once, the failure is kept for
// the report, and the shell waits in its global loading instead of opening the lift.
TEST_F(TestDiscBootTest, AMissingChapterFileFailsTheChapterClearly) {
    Testing::TestDiscOptions options;
    options.without = {"Global.rpk"};
    EXPECT_FALSE(BootToTheHub(options));
    EXPECT_EQ(gQuorvaneGames.m_GameState, QuorvaneGames::eLOADING_GLOBAL);
    ASSERT_NE(ChapterManager::GetInstance()->GetFailedFile(), nullptr);
    EXPECT_STREQ(ChapterManager::GetInstance()->GetFailedFile(), "global.str");
    EXPECT_EQ(LinesWith("ChapterManager").size(), 1u);
}

// A stream file missing from the disc fails its load instead of counting as loaded: the stream manager
// keeps no theme, the hub (which needs it) does not open, and one line names the file.
TEST_F(TestDiscBootTest, AMissingStreamFileFailsThroughTheStreamManager) {
    Testing::TestDiscOptions options;
    options.without = {"DPR/theme/Theme_Penthouse.rpk"};
    EXPECT_FALSE(BootToTheHub(options));
    EXPECT_FALSE(gStreamManager.IsLoaded(StreamManager::eTHEME, nullptr, 0));
    EXPECT_FALSE(gStreamManager.IsLoading(StreamManager::eTHEME, nullptr, 0));
    EXPECT_TRUE(gStreamManager.IsLoaded(StreamManager::eDPR, "DPR", 0));
    EXPECT_EQ(LinesWith("could not be opened"),
              std::vector<std::string>{"SAS::Stream::Process - WARNING dpr/theme/theme_penthouse.rpk could not be opened\n"});
}

// The tutorial's own file is missing: its load ends with the set-up flow's callback (the stream is
// requested as "Torrel/Tutorial"), so the flow leaves its loading screen for the tutorial.
TEST_F(TestDiscBootTest, AFailedTutorialFileStillEndsItsLoad) {
    Testing::TestDiscOptions options;
    options.without = {"DPR/games/Torrel/Tutorial.rpk"};
    ASSERT_TRUE(BootToTheHub(options));
    ASSERT_TRUE(PressAUntil([] { return dynamic_cast<cFeGameSelectTemplate*>(GetCurrentGUIScreen()->m_Package) != nullptr; }));
    auto* modes = dynamic_cast<cFeGameSelectTemplate*>(GetCurrentGUIScreen()->m_Package);
    ASSERT_NE(modes, nullptr);
    ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeGameSelectTemplate*>(GetCurrentGUIScreen()->m_Package) == nullptr; }));
    EXPECT_TRUE(PollShellUntil([] { return dynamic_cast<cFeGameTutorial*>(GetCurrentGUIScreen()->m_Package) != nullptr; }));
    EXPECT_FALSE(gStreamManager.IsLoading(StreamManager::eTUTORIAL, "Torrel/Tutorial", 0));
    EXPECT_EQ(LinesWith("could not be opened").size(), 1u);
}

// A player signed in on a stored profile: the game's end (the surgery game's, on the stand-in rule)
// enters the time in the game's first table, and after the results the achieved-high-score screen shows the player; the remote's A answers
// both screens, and the end menu follows.
TEST_F(TestDiscBootTest, ASignedInPlayersHighScoreShowsAfterTheResults) {
    ASSERT_TRUE(BootToTheHub());
    const auto shown = [] { return GetCurrentGUIScreen()->m_Package; };
    gQuorvaneProfileManager.RemovePlayer(0);
    gQuorvaneProfileManager.AddPlayer(7);
    gQuorvaneProfileManager.AssignPlayerToController(0, 0);
    ASSERT_FALSE(gQuorvaneProfileManager.IsPlayerGuest(0));
    ASSERT_NE(dynamic_cast<cFeGamePod*>(shown()), nullptr) << "the wall's overlay";
    EXPECT_EQ(gGamePod.m_GamePodSet.GetSelectedGame(), eTORREL) << "the middle pod";
    ASSERT_NO_FATAL_FAILURE(ToTheSurgeryPod());
    ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeGameSelectTemplate*>(shown()) != nullptr; }));
    auto* modes = dynamic_cast<cFeGameSelectTemplate*>(shown());
    ASSERT_NE(modes, nullptr);
    ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeGameSelectTemplate*>(GetCurrentGUIScreen()->m_Package) == nullptr; }));
    ASSERT_TRUE(PollShellUntil([&] {
        return dynamic_cast<cFeGameTutorial*>(shown()) != nullptr || ActiveGameStateName() == "GamePlay";
    }));
    if (shown() != nullptr) {
        ASSERT_TRUE(PressUntil(WPAD_BUTTON_B, [&] { return dynamic_cast<cFeGameTutorial*>(GetCurrentGUIScreen()->m_Package) == nullptr; }));
    }
    ASSERT_TRUE(PollShellUntil([&] { return ActiveGameStateName() == "GamePlay"; }));
    ASSERT_TRUE(EndSurjoPlay({kTopScore}, true));
    ASSERT_TRUE(PollShellUntil([&] { return dynamic_cast<cFeScores*>(shown()) != nullptr; }));
    ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeScores*>(shown()) == nullptr; }));
    auto* achieved = dynamic_cast<cFeResults*>(shown());
    ASSERT_NE(achieved, nullptr);
    EXPECT_EQ(ScreenFile(), "HighscoreResult.fng");
    EXPECT_EQ(std::u16string(achieved->mPlayerIcons[0].m_Name.GetFEString()->string.GetString()), u"Player 1");
    const cHighscoresTable& table = *gHighscoresSave.GetHighscoresTable(eSURJO, eHighscoresTables_SurjoAdvanced5Minute);
    EXPECT_EQ(table.entries[0].value, kTopScore);
    EXPECT_EQ(std::u16string(table.entries[0].pPlayerName), u"Player 1");
    EXPECT_EQ(table.numEntries, 16);
    ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeResults*>(shown()) == nullptr; }));
    ASSERT_TRUE(PollShellUntil([&] { return dynamic_cast<cFeEndGame*>(shown()) != nullptr; }));
}

// A session's progress reaches the flash and comes back at the next power-on: a signed-in player
// watches the surgery game's tutorial, sets its first table's top score and has a hint played; leaving
// the game saves (the game's save point after the first save at sign-in). The loop booted again over
// the same flash folder loads that save before anyone signs in, and every record holds it again.
TEST_F(TestDiscBootTest, ASessionsProgressIsSavedAndLoadedAtTheNextPowerOn) {
    ASSERT_TRUE(BootToTheHub());
    const auto shown = [] { return GetCurrentGUIScreen()->m_Package; };
    const auto saves = [] {
        return std::count_if(SaveLog::Events().begin(), SaveLog::Events().end(),
                             [](const SaveLog::Event& event) { return event.kind == SaveLog::Kind::Saved; });
    };
    ASSERT_EQ(saves(), 1) << "the first save, made at sign-in";
    gQuorvaneProfileManager.RemovePlayer(0);
    gQuorvaneProfileManager.AddPlayer(7);
    gQuorvaneProfileManager.AssignPlayerToController(0, 0);
    ASSERT_FALSE(gQuorvaneProfileManager.IsPlayerGuest(0));
    ASSERT_EQ(TutorialSaveData_WatchedCount(0, eSURJO), 0u);
    const s32 top = FirstTableTop();
    ASSERT_NO_FATAL_FAILURE(ToTheSurgeryPod());
    ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeGameSelectTemplate*>(shown()) != nullptr; }));
    ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeGameSelectTemplate*>(GetCurrentGUIScreen()->m_Package) == nullptr; }));
    ASSERT_TRUE(PollShellUntil([&] { return dynamic_cast<cFeGameTutorial*>(shown()) != nullptr; }));
    ASSERT_TRUE(PressUntil(WPAD_BUTTON_B, [&] { return dynamic_cast<cFeGameTutorial*>(GetCurrentGUIScreen()->m_Package) == nullptr; }));
    ASSERT_TRUE(PollShellUntil([&] { return ActiveGameStateName() == "GamePlay"; }));
    gSettingsManager.SetHintPlayed(5, 0, 2);
    ASSERT_TRUE(EndSurjoPlay({kTopScore}, true));
    ASSERT_TRUE(PollShellUntil([&] { return dynamic_cast<cFeScores*>(shown()) != nullptr; }));
    ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeScores*>(shown()) == nullptr; }));
    ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeResults*>(shown()) == nullptr; }));
    ASSERT_TRUE(PollShellUntil([&] { return dynamic_cast<cFeEndGame*>(shown()) != nullptr; }));
    // "Return" is the end menu's second item; leaving the game is its save point.
    remote.Hold(0, WPAD_BUTTON_DOWN, 3).Hold(0, 0, 3);
    while (remote.FramesLeft(0) != 0) StepShell();
    ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeEndGame*>(shown()) == nullptr; }));
    ASSERT_TRUE(PollShellUntil([&] { return gGamePod.m_State == GamePod::e_SELECTING && saves() == 2; }))
        << saves() << " saves";
    ASSERT_TRUE(PollShellUntil([&] { return (gQuorvaneProfileManager.mFlags & cQuorvaneProfileManager::kFlagAutosaving) == 0; }));
    const u32 tutorials = TutorialSaveData_WatchedCount(0, eSURJO);
    EXPECT_EQ(tutorials, 1u);
    EXPECT_EQ(gSettingsManager.GetHintPlayed(5, 0), 2u);
    const cHighscoresTable& table = *gHighscoresSave.GetHighscoresTable(eSURJO, eHighscoresTables_SurjoAdvanced5Minute);
    ASSERT_EQ(table.entries[0].value, kTopScore);
    const u64 savedDigest = SaveLog::Events().back().digest;
    const u64 firstDigest = std::find_if(SaveLog::Events().begin(), SaveLog::Events().end(), [](const SaveLog::Event& event) {
                                return event.kind == SaveLog::Kind::Saved;
                            })->digest;
    EXPECT_NE(savedDigest, firstDigest) << "the second save holds the session's progress";

    // Power off and on: the loop's objects go, the records are as a new process has them.
    remote.Uninstall();
    StopStreaming();
    StopStorageLibrary();
    ResetAll();
    gQuorvaneProfileManager.SetDefaults();
    ASSERT_EQ(FirstTableTop(), top);
    Platform::RemoteScript script;
    std::string error;
    ASSERT_TRUE(Platform::LoadRemoteScript(QUORVANE_SOURCE_DIR "/testing/disc/to-the-hub.input", script, error)) << error;
    ASSERT_NO_FATAL_FAILURE(BootFromDisc());
    Vidra::SMPlayer::s_pPlayerFactory = nullptr;
    remote.Add(script);
    const auto loaded = [] {
        return std::find_if(SaveLog::Events().begin(), SaveLog::Events().end(), [](const SaveLog::Event& event) {
            return event.kind == SaveLog::Kind::BootLoaded;
        });
    };
    ASSERT_TRUE(PollShellUntil([&] { return loaded() != SaveLog::Events().end(); }));
    EXPECT_EQ(loaded()->entry, "TYV20");
    EXPECT_EQ(loaded()->digest, savedDigest);
    EXPECT_EQ(loaded()->recordsDigest, savedDigest);
    // Nobody has signed in yet: the player's profile is put on the first seat to read its records.
    ASSERT_EQ(gQuorvaneProfileManager.m_PlayerCount, 0u);
    gQuorvaneProfileManager.AddPlayer(7);
    EXPECT_EQ(TutorialSaveData_WatchedCount(0, eSURJO), tutorials);
    EXPECT_EQ(gSettingsManager.GetHintPlayed(5, 0), 2u);
    EXPECT_EQ(FirstTableTop(), kTopScore);
}

// Two remotes through the loop, by the repository's two-player script (remote 1 connected throughout):
// the title menu signs remotes 0 and 1 in as players 0 and 1; the pod wall, the game selection, the
// set-up screen and the tutorial take the remote's presses; the surgery game seats player 0 on remote 0
// and player 1 on remote 1, and its first turn waits on seat 0's get-ready prompt until remote 1's A
// (script frame 1760) answers it; Start opens the pause menu and A plays on, Select's question answered
// yes leaves the game, and both players are back at the pod wall.
TEST_F(TestDiscBootTest, TwoRemotesSignInAndEachSeatPlaysOnItsOwnRemote) {
    BootFromDisc();
    Vidra::SMPlayer::s_pPlayerFactory = nullptr;
    Platform::RemoteScript script;
    std::string error;
    ASSERT_TRUE(Platform::LoadRemoteScript(QUORVANE_SOURCE_DIR "/testing/disc/two-player-game.input", script, error)) << error;
    remote.Add(script);
    GUIScreenLog::Clear();
    const auto shown = [] { return GetCurrentGUIScreen()->m_Package; };
    ASSERT_TRUE(PollShellUntil([&] { return dynamic_cast<cFeGamePod*>(shown()) != nullptr; }));
    ASSERT_EQ(gQuorvaneProfileManager.m_PlayerCount, 2u);
    EXPECT_EQ(gQuorvaneProfileManager.m_Player[0].controller, 0u);
    EXPECT_EQ(gQuorvaneProfileManager.m_Player[1].controller, 1u);
    // The frame is told by remote 1's script, connected from frame 0 to 3000.
    const auto frame = [&] { return 3001u - remote.FramesLeft(1); };
    const auto surjo = [] { return dynamic_cast<Surjo*>(gQuorvaneGames.GetActiveGame()); };
    ASSERT_TRUE(PollShellUntil([&] { return surjo() != nullptr && surjo()->m_Game.m_PassPadScreen.m_Package != nullptr; }));
    EXPECT_EQ(surjo()->m_Game.m_CurrentPlayer, 0u);
    EXPECT_EQ(surjo()->m_Players[0].GetControllerIndex(), 0);
    EXPECT_EQ(surjo()->m_Players[1].GetControllerIndex(), 1);
    EXPECT_LT(frame(), 1760u);
    ASSERT_TRUE(PollShellUntil([&] { return surjo()->m_Game.m_PassPadScreen.m_Package == nullptr; }));
    EXPECT_GE(frame(), 1760u);
    EXPECT_LT(frame(), 1780u);
    ASSERT_TRUE(PollShellUntil([&] { return dynamic_cast<cFeGamePod*>(shown()) != nullptr; }));
    EXPECT_EQ(gQuorvaneGames.GetActiveGame(), nullptr);
    const std::vector<std::string> expected = {
        "cFeGamePod (WiiGamePodButtonOverlay.fng)", "cFeGameSelectTemplate (GameSelectTemplate.fng)",
        "cFeSurjoSetup (GameSettings.fng)",         "cFeGameTutorial (SurjoIntro.fng)",
        "cFePlayerReady (PlayerReady.fng)",         "cFePauseBackground (InGameBackgroundTint.fng)",
        "cFePaused (MenuTemplate.fng)",             "cFeAreYouSure (MenuTemplate.fng)",
        "cFeGamePod (WiiGamePodButtonOverlay.fng)"};
    std::vector<std::string> entered;
    for (const std::string& entry : GUIScreenLog::Entries()) {
        if (std::find(expected.begin(), expected.end(), entry) != expected.end()) {
            entered.push_back(entry);
        }
    }
    EXPECT_EQ(entered, expected);
}

// Remote 1 alone signed in, as player 0. The strap notice, press start and the title menu listen only
// to the remote the menus follow, remote 0, and the title menu's sign-in takes every remote connected
// when it answers, so no boot signs remote 1 in without remote 0: here both are, and player 0 (remote
// 0) then leaves, which makes remote 1's player player 0. Remote 0 still drives the pod wall, the game
// selection and the tutorial, which listen to it alone; but in play the surgery game's seat 0 plays on
// remote 1: its player, its pointer input and its pointer's mask are remote 1's.
TEST_F(TestDiscBootTest, OnlyRemoteOneSignedInPlaysAsPlayerZero) {
    remote.Add(1, Testing::RemoteFrame{}, 1);  // connected throughout, nothing held
    ASSERT_TRUE(BootToTheHub());
    ASSERT_EQ(gQuorvaneProfileManager.m_PlayerCount, 2u);
    gQuorvaneProfileManager.RemovePlayer(0);
    const auto shown = [] { return GetCurrentGUIScreen()->m_Package; };
    ASSERT_EQ(gQuorvaneProfileManager.m_PlayerCount, 1u);
    EXPECT_EQ(gQuorvaneProfileManager.m_Player[0].controller, 1u);
    ASSERT_NO_FATAL_FAILURE(ToTheSurgeryPod());
    ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeGameSelectTemplate*>(shown()) != nullptr; }));
    ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeGameSelectTemplate*>(GetCurrentGUIScreen()->m_Package) == nullptr; }));
    ASSERT_TRUE(PollShellUntil([&] { return dynamic_cast<cFeGameTutorial*>(shown()) != nullptr || ActiveGameStateName() == "GamePlay"; }));
    if (shown() != nullptr) {
        ASSERT_TRUE(PressUntil(WPAD_BUTTON_B, [&] { return dynamic_cast<cFeGameTutorial*>(GetCurrentGUIScreen()->m_Package) == nullptr; }));
    }
    ASSERT_TRUE(PollShellUntil([&] { return ActiveGameStateName() == "GamePlay"; }));
    auto* game = dynamic_cast<Surjo*>(gQuorvaneGames.GetActiveGame());
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->m_Options.playerTypes[0], 5u) << "a local player on controller 1";
    EXPECT_EQ(game->ControllerOf(0), 1);
    EXPECT_EQ(game->m_Players[0].GetControllerIndex(), 1);
    ASSERT_EQ(game->m_Game.m_PlayerCount, 1u);
    EXPECT_EQ(game->m_Game.m_Inputs[0]->m_Player, &game->m_Players[0]);
    ASSERT_TRUE(EndSurjoPlay({5}));
    ASSERT_TRUE(PollShellUntil([&] { return dynamic_cast<cFeScores*>(shown()) != nullptr; }));
    EXPECT_EQ(game->GetScore(0), 5);
}

// A player signed in on a stored profile earns the block tower's original-rules achievement during play
// of the surgery game (the test acts as the game): after the results and the high score, the disc's reward package shows the
// achievement's trophy page, the remote's A leaves it on its last page, and the end menu follows. A guest
// earning the same achievement in the same way has no record to keep it and sees no reward page.
TEST_F(TestDiscBootTest, AnAchievementEarnedInPlayShowsItsRewardPage) {
    ASSERT_TRUE(BootToTheHub());
    const auto shown = [] { return GetCurrentGUIScreen()->m_Package; };

    // The guest first: the achievement is refused, so the rewards pass without a page.
    ASSERT_TRUE(gQuorvaneProfileManager.IsPlayerGuest(0));
    GUIScreenLog::Clear();
    ASSERT_NO_FATAL_FAILURE(PlaySurjoAndEarnATrophy(false));
    ASSERT_TRUE(PollShellUntil([&] { return dynamic_cast<cFeEndGame*>(shown()) != nullptr; }));
    const auto& guestScreens = GUIScreenLog::Entries();
    EXPECT_EQ(std::count(guestScreens.begin(), guestScreens.end(), "cFeUnlockReward (Reward.fng)"), 0);
    // "Return" (the second item) takes the guest back to the hub.
    remote.Hold(0, WPAD_BUTTON_DOWN, 3).Hold(0, 0, 3);
    while (remote.FramesLeft(0) != 0) {
        StepShell();
    }
    ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeEndGame*>(shown()) == nullptr; }));
    ASSERT_TRUE(PollShellUntil([&] { return gGamePod.m_State == GamePod::e_SELECTING; }));

    // Then the same seat on a stored profile.
    ASSERT_NO_FATAL_FAILURE(SeatAStoredProfile());
    ASSERT_NO_FATAL_FAILURE(PlaySurjoAndEarnATrophy(true));
    ASSERT_TRUE(PollShellUntil([&] { return dynamic_cast<cFeUnlockReward*>(shown()) != nullptr; }));
    EXPECT_EQ(ScreenFile(), "Reward.fng");
    auto* rewards = dynamic_cast<cFeUnlockReward*>(shown());
    EXPECT_EQ(rewards->mRewardType, eFeRewardType_Trophy) << "the trophy's page comes first";
    EXPECT_GE(rewards->mNumberOfRewards, 1u);
    // The page's model object shows the model the trophy's entity names in its render plugin.
    const FEObject* model = rewards->mModel.mModel.object;
    ASSERT_NE(model, nullptr) << "the page's model package and its object";
    ASSERT_NE(model->Handle, 0u) << "no model given to the object";
    const cModelInstance* trophy = reinterpret_cast<const FEngModelHandle*>(model->Handle)->model;
    ASSERT_NE(trophy, nullptr);
    EXPECT_EQ(trophy->mNameHash[0], Testing::EntityFileWriter::Hash(Testing::TestDisc::kTrophyModel));
    // Built from the streamed file, its materials prepared over the next frames: ready to draw.
    EXPECT_TRUE(PollShellUntil([&] { return trophy->IsRenderReady(); }));
    // A on each page; the last one's A ends the run, and the end menu follows.
    ASSERT_TRUE(PressAUntil([&] { return dynamic_cast<cFeEndGame*>(shown()) != nullptr; }));
    EXPECT_EQ(gAchievementManager.GetNumberOfNewRewards(0), 0u) << "every reward shown was taken";
    EXPECT_FALSE(FE::gUnlockRewardFlow.mbMainPlayerGainedKrpPart) << "a trophy, no mascot part";
}

class RewardPageGolden : public TestDiscBootTest {
protected:
    RewardPageGolden() { Platform::GxDeviceEnable(true); }
    ~RewardPageGolden() override { Platform::GxDeviceEnable(false); }
};

// The trophy's page as the player sees it: the trophy's quad (2 units scaled 40 times) at the middle of
// the page, in its vertex colour 0xE0A830 doubled by the white paint (0xFFFF60). The interface's view
// stands 360 / tan 30 = 623.5 units away with 60 degrees over 720 units, so on the 448 lines a unit is
// 448 / 720 = 0.622 lines and, the picture shown at 4:3, 0.622 x (640 / 448) x (3 / 4) = 0.667 columns:
// the quad spans columns 320 -+ 26.7 and lines 224 -+ 24.9, black round it.
TEST_F(RewardPageGolden, TheTrophysPageShowsTheTrophy) {
    ASSERT_TRUE(BootToTheHub());
    VISetBlack(FALSE);  // as the program does once start-up has ended
    VIFlush();
    ASSERT_NO_FATAL_FAILURE(SeatAStoredProfile());
    ASSERT_NO_FATAL_FAILURE(PlaySurjoAndEarnATrophy(true));
    ASSERT_TRUE(PollShellUntil([] { return dynamic_cast<cFeUnlockReward*>(GetCurrentGUIScreen()->m_Package) != nullptr; }));
    EXPECT_FALSE(cFadeRender::mSingleton.mActive) << "the global data's cut to black was lifted";
    // Two seconds for the page to settle.
    for (int step = 0; step < 100; ++step) {
        StepShell();
    }
    Scene::WaitRender(true);
    const Testing::Picture picture = Testing::FrameHarness::Shown();
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 448u);
    Testing::ExpectGolden("reward_page_trophy", picture.width, picture.height, picture.Rgba());
    struct Pin {
        u32 x, y, rgb;
        const char* what;
    };
    for (const Pin& pin : {Pin{320, 224, 0xFFFF60, "the middle"}, Pin{295, 201, 0xFFFF60, "inside the upper left corner"},
                           Pin{345, 247, 0xFFFF60, "inside the lower right corner"}, Pin{290, 224, 0, "left of it"},
                           Pin{350, 224, 0, "right of it"}, Pin{320, 196, 0, "above it"}, Pin{320, 252, 0, "below it"}}) {
        EXPECT_TRUE(picture.Near(pin.x, pin.y, pin.rgb, 2)) << pin.what << ": " << std::hex << picture.At(pin.x, pin.y);
    }
    // The page's last A ends the run: no screen is left to the next test's boot.
    ASSERT_TRUE(PressAUntil([] { return dynamic_cast<cFeEndGame*>(GetCurrentGUIScreen()->m_Package) != nullptr; }));
}

// The block tower chosen in the booted loop and set up by the remote alone: the D-pad moves from the
// first mode to its options button and A opens the original rules' set-up; the D-pad moves down to the
// game-end row and right steps it from the unlimited entry to the next; up and A on Play launch the
// game after the guest's tutorial, which A skips a frame of and B leaves.
class RemoteSetUpTest : public TestDiscBootTest {
protected:
    // Held for a few frames, let go, and the loop stepped until the input script is used up.
    void Tap(u32 button) {
        remote.Hold(0, button, 3).Hold(0, 0, 3);
        while (remote.FramesLeft(0) != 0) {
            StepShell();
        }
    }
    static FEObject* CurrentButton() {
        const cFeBase* screen = GetCurrentGUIScreen()->m_Package;
        return screen != nullptr && screen->GetPackage() != nullptr ? screen->GetPackage()->pCurrentButton : nullptr;
    }
    static bool Entered(const std::string& entry) {
        const auto& entries = GUIScreenLog::Entries();
        return std::find(entries.begin(), entries.end(), entry) != entries.end();
    }
    // From the hub to the set-up screen of the block tower's original rules.
    void ToTheSetUpScreen() {
        GUIScreenLog::Clear();
        ASSERT_TRUE(PressAUntil([] { return dynamic_cast<cFeGameSelectTemplate*>(GetCurrentGUIScreen()->m_Package) != nullptr; }));
        Tap(WPAD_BUTTON_DOWN);
        ASSERT_NE(CurrentButton(), nullptr);
        EXPECT_EQ(CurrentButton()->NameHash, cFeGameSelectTemplate::kOptionsInstances[0]);
        ASSERT_TRUE(PressAUntil([] { return dynamic_cast<cFeTorrelSetup*>(GetCurrentGUIScreen()->m_Package) != nullptr; }));
        EXPECT_EQ(ScreenFile(), "GameSettings.fng");
        Tap(WPAD_BUTTON_DOWN);
        ASSERT_NE(CurrentButton(), nullptr);
        EXPECT_EQ(CurrentButton()->NameHash, GENERICMENUITEM_IDENTIFIERS[1]) << "the game-end row";
    }
};

// A first run backs out of the set-up screen after stepping a row: the record is as it was. The second
// plays: the stepped value reaches the launched game. (The game is left running: a later boot in the
// same process would find the game's camera still animating, so this stays the file's last boot.)
TEST_F(RemoteSetUpTest, AGameIsChosenSetUpAndItsTutorialPlayedByTheRemote) {
    ASSERT_TRUE(BootToTheHub());
    ASSERT_EQ(gTorrelOptionsOriginal.optionTimeAndScoreLimit, 3u) << "the unlimited entry";
    ASSERT_NO_FATAL_FAILURE(ToTheSetUpScreen());
    Tap(WPAD_BUTTON_RIGHT);
    EXPECT_EQ(gGameSettingsFlow.m_TorrelOptions.optionTimeAndScoreLimit, 4u);
    Tap(WPAD_BUTTON_B);
    ASSERT_NE(dynamic_cast<cFeGameSelectTemplate*>(GetCurrentGUIScreen()->m_Package), nullptr) << "back to the selection";
    EXPECT_EQ(gTorrelOptionsOriginal.optionTimeAndScoreLimit, 3u);
    EXPECT_EQ(gTorrelOptions.optionTimeAndScoreLimit, 3u);
    Tap(WPAD_BUTTON_B);
    ASSERT_TRUE(PollShellUntil([] { return gGamePod.m_State == GamePod::e_SELECTING; })) << "and out to the wall";
    EXPECT_NE(dynamic_cast<cFeGamePod*>(GetCurrentGUIScreen()->m_Package), nullptr) << "the wall's overlay";

    ASSERT_NO_FATAL_FAILURE(ToTheSetUpScreen());
    Tap(WPAD_BUTTON_RIGHT);
    EXPECT_EQ(gTorrelOptionsOriginal.optionTimeAndScoreLimit, 3u) << "the working copy only, until play";
    Tap(WPAD_BUTTON_UP);
    ASSERT_TRUE(PressAUntil([] { return dynamic_cast<cFeTorrelSetup*>(GetCurrentGUIScreen()->m_Package) == nullptr; }));
    ASSERT_TRUE(PollShellUntil([] { return dynamic_cast<cFeGameTutorial*>(GetCurrentGUIScreen()->m_Package) != nullptr; }));
    EXPECT_EQ(ScreenFile(), "TorrelIntro.fng");
    Tap(WPAD_BUTTON_A);
    ASSERT_NE(dynamic_cast<cFeGameTutorial*>(GetCurrentGUIScreen()->m_Package), nullptr) << "A skips a frame";
    Tap(WPAD_BUTTON_B);
    ASSERT_TRUE(PollShellUntil([&] { return ActiveGameStateName() == "GamePlay"; }));
    QuorvaneGameBase* game = gQuorvaneGames.GetActiveGame();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->GetQuorvaneGame(), eTORREL);
    // The stepped limit is past the unlimited entry: a lone player's game is timed.
    EXPECT_EQ(game->m_InitialOptions.scoreType, EScoreType_LowestTime);
    EXPECT_EQ(static_cast<TorrelOptions*>(gQuorvaneGames.m_ActiveGameOptions)->optionTimeAndScoreLimit, 4u);
    EXPECT_EQ(gTorrelOptionsOriginal.optionTimeAndScoreLimit, 4u);
    EXPECT_TRUE(Entered("cFeGameSelectTemplate (GameSelectTemplate.fng)"));
    EXPECT_TRUE(Entered("cFeTorrelSetup (GameSettings.fng)"));
    EXPECT_TRUE(Entered("cFeGameTutorial (TorrelIntro.fng)"));
}

}  // namespace

namespace {

// At boot, "TriggerBootupFlow" through the command table: the boot-up flow asks for the strap
// reminder and ends; the reminder's two event streams (which no data path asks for, so the test asks
// the event-slot manager in the policy's name) load from the disc, it shows picture A, then B five
// seconds on, and hands over to the language selection, the edition having seven languages.
TEST_F(TestDiscBootTest, BootupFlowCommandShowsTheStrapReminderAndHandsOver) {
    BootFromDisc({});
    Vidra::SMPlayer::s_pPlayerFactory = nullptr;
    // While the boot-up stream is in: the edition's languages are known (the shell waits at its notice).
    ASSERT_TRUE(PollShellUntil([] { return Morwel::Modules::Locale::SKU().LanguageCount() > 0; }));
    ASSERT_TRUE(Presentation::EventHandler::RunCommandString("TriggerBootupFlow"));
    ASSERT_TRUE(PollShellUntil([] { return Presentation::Task_WiiStrapReminder::GetSingletonPtr() != nullptr; }));
    Presentation::Task_WiiStrapReminder* strap = Presentation::Task_WiiStrapReminder::GetSingletonPtr();
    EXPECT_STREQ(Presentation::Task_WiiStrapReminder::ms_TextureNameA, Testing::TestDisc::kStrapPictureA);
    QDEventSlotManager& events = QDEventSlotManager::It();
    events.BeginAllocateSlots();
    Presentation::WiiStrapEventPolicy::It().AllocateSlots(&events);
    events.FinishAllocatingSlots();
    ASSERT_TRUE(PollShellUntil([&] { return strap->m_bState == Presentation::Task_WiiStrapReminder::eState_Idle; }))
        << "state " << static_cast<int>(strap->m_bState);
    EXPECT_NE(EngineTextureManager::Hash_FindEntry(Testing::TestDisc::kStrapPictureA, false), nullptr);
    EXPECT_EQ(strap->m_pBackdropStrap, &strap->m_BackdropStrapA);
    ASSERT_TRUE(PollShellUntil([&] { return strap->m_pBackdropStrap == &strap->m_BackdropStrapB; }));
    ASSERT_TRUE(PollShellUntil([] { return Presentation::Task_WiiStrapReminder::GetSingletonPtr() == nullptr; }))
        << "state " << static_cast<int>(strap->m_bState) << " elapsed " << strap->Elapsed();
    EXPECT_FALSE(LinesWith("LanguageSelect").empty()) << "the language-select chapter is asked for";
}

std::string gMovieFile;
Vidra::AV_PLAYER* MakeLoadingMovie(const Vidra::SPlayBackConfig& config) {
    gMovieFile = config.videoFile != nullptr ? config.videoFile : "";
    return new ShellLoop::TestMovie(40);
}

// An edition of one language: the strap reminder (its streams never asked for, so it gives up after five
// seconds) takes the language at once and loads the front end's chapter as the front-end chapter. The
// chapter-loading task finds that chapter's row of loading movies ("loadgame"), starts it once the load
// has called back and the bounded wait for the load-screen streams is over, and when the movie has
// played out after the level is safe to show it hands over to the front end.
TEST_F(TestDiscBootTest, TheFrontEndChapterLoadsBehindItsLoadingMovie) {
    Testing::TestDiscOptions options;
    options.languages = {"EN-GB"};
    BootFromDisc(options);
    Vidra::SMPlayer::s_pPlayerFactory = MakeLoadingMovie;
    gMovieFile.clear();
    ASSERT_TRUE(PollShellUntil([] { return Morwel::Modules::Locale::SKU().LanguageCount() > 0; }));
    ASSERT_TRUE(Presentation::EventHandler::RunCommandString("TriggerBootupFlow"));
    ASSERT_TRUE(PollShellUntil([] { return Presentation::Task_ChapterLoading::GetSingletonPtr() != nullptr; }));
    EXPECT_EQ(gScriptManager.GetCurrentChapter(), ChapterId::FRONT_END);
    ASSERT_TRUE(PollShellUntil([] { return Presentation::Task_ChapterLoading::m_LoadLevelCalledBack; }))
        << "game flow " << GameFlowStateController::GetInstance()->m_LoadLevelState.m_Step;
    EXPECT_TRUE(Presentation::Task_ChapterLoading::m_MovieFound);
    EXPECT_STREQ(Presentation::ChapterLoadFMV[Presentation::Task_ChapterLoading::m_MovieInfoIndex].movieName, "loadgame");
    ASSERT_TRUE(PollShellUntil([] { return !gMovieFile.empty(); }));
    EXPECT_NE(gMovieFile.find("loadgame"), std::string::npos) << gMovieFile;
    ASSERT_TRUE(PollShellUntil([] { return Presentation::Task_ChapterLoading::GetSingletonPtr() == nullptr; }));
    EXPECT_FALSE(LinesWith("Presentation command OnActivateFrontEndChapter").empty()) << "the front end is asked for";
    Vidra::SMPlayer::s_pPlayerFactory = nullptr;
}

std::string gPlaybackFile;
Vidra::AV_PLAYER* MakePlaybackMovie(const Vidra::SPlayBackConfig& config) {
    gPlaybackFile = config.videoFile != nullptr ? config.videoFile : "";
    return new ShellLoop::TestMovie();  // plays until stopped
}

// A script's movie start at the hub: the script interface's StartFMVCutscene runs "FMVPlayback
// AttractMode 1" through the command table, which picks the narrative row as skippable; the
// screen-to-task map's "ScreenFMV" entry (which no data path activates) is asked for through the command
// table as well. The playback task plays the row's movie with the game flow paused, the remote's B skips
// it, and the task resumes the game flow and ends; the hub takes choices again.
TEST_F(TestDiscBootTest, AScriptsMovieStartPlaysThroughTheMovieTask) {
    ASSERT_TRUE(BootToTheHub());
    Vidra::SMPlayer::s_pPlayerFactory = MakePlaybackMovie;
    gPlaybackFile.clear();
    ASSERT_TRUE(cHybridScriptBase::StartFMVCutscene("AttractMode"));
    EXPECT_EQ(Presentation::Task_FMVPlayback::m_NarrativeIndex, 0);
    EXPECT_TRUE(Presentation::Task_FMVPlayback::m_Skippable);
    ASSERT_TRUE(Presentation::EventHandler::RunCommandString("HybridScreenActivateMappedTask ScreenFMV"));
    Presentation::Task_FMVPlayback* task = Presentation::Task_FMVPlayback::GetSingletonPtr();
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(PollShellUntil([&] { return task->m_eState == Presentation::ePollFMV; })) << "state " << task->m_eState;
    EXPECT_NE(gPlaybackFile.find("Attract"), std::string::npos) << gPlaybackFile;
    GameFlowStateController& flow = *GameFlowStateController::GetInstance();
    EXPECT_EQ(flow.GetState(), GAMESTATE_GUI_CONTROL_GAME_PAUSED);
    for (int step = 0; step < 20; ++step) {
        StepShell();
    }
    ASSERT_EQ(Presentation::Task_FMVPlayback::GetSingletonPtr(), task) << "the movie plays on until skipped";
    remote.Hold(0, WPAD_BUTTON_B, 3).Hold(0, 0, 3);
    ASSERT_TRUE(PollShellUntil([] { return Presentation::Task_FMVPlayback::GetSingletonPtr() == nullptr; }));
    EXPECT_NE(flow.GetState(), GAMESTATE_GUI_CONTROL_GAME_PAUSED);
    EXPECT_EQ(Presentation::gScreenFMV.m_pTask, nullptr) << "the map entry forgets the ended task";
    EXPECT_FALSE(LinesWith("Presentation command FMVPlayback \"AttractMode 1\": true").empty());
    EXPECT_TRUE(PollShellUntil([] { return gGamePod.m_State == GamePod::e_SELECTING; }));
    Vidra::SMPlayer::s_pPlayerFactory = nullptr;
}

// The language selection of an edition of seven languages: the strap reminder (its streams never asked
// for, so it gives up after five seconds) loads the language-select chapter from the disc. The
// language task, whose map entry no data path activates, is asked for through the command table: it
// publishes the edition's language names for the menu's eleven items (a space for the items beyond the
// seventh); the menu's choice of the third language, through the command table too, sets French and
// loads the front end's chapter, and the task ends.
TEST_F(TestDiscBootTest, TheLanguageMenuTakesTheChosenLanguageAndLoadsTheFrontEnd) {
    BootFromDisc({});
    Vidra::SMPlayer::s_pPlayerFactory = nullptr;
    ASSERT_TRUE(PollShellUntil([] { return Morwel::Modules::Locale::SKU().LanguageCount() == 7; }));
    ASSERT_TRUE(Presentation::EventHandler::RunCommandString("TriggerBootupFlow"));
    ASSERT_TRUE(PollShellUntil([] { return Presentation::Task_WiiStrapReminder::GetSingletonPtr() != nullptr; }));
    ASSERT_TRUE(PollShellUntil([] { return Presentation::Task_WiiStrapReminder::GetSingletonPtr() == nullptr; }));
    ChapterManager& chapters = *ChapterManager::GetInstance();
    // The chapter's load ends in the chapter-loading task, which has no movie for it and ends at once.
    ASSERT_TRUE(PollShellUntil([] { return Presentation::Task_ChapterLoading::GetSingletonPtr() != nullptr; }));
    EXPECT_STREQ(chapters.GetCurrentChapterName(), "LanguageSelect");
    ASSERT_TRUE(PollShellUntil([] { return Presentation::Task_ChapterLoading::GetSingletonPtr() == nullptr; }));
    EXPECT_EQ(chapters.GetFailedFile(), nullptr);
    EXPECT_EQ(LinesWith("could not be opened"), std::vector<std::string>{});

    ASSERT_TRUE(Presentation::EventHandler::RunCommandString("HybridScreenActivateMappedTask ScreenLanguageSelect"));
    ASSERT_NE(Presentation::Task_LanguageSelect::GetInstance(), nullptr);
    const auto item = [](int i) {
        const char16_t* text = StringManager::Manager::m_Singleton.GetDynamicString(("GUI_LANGUAGEMENU" + std::to_string(i)).c_str());
        return text != nullptr ? std::u16string(text) : std::u16string(u"(none)");
    };
    Morwel::Modules::Locale& locale = *Morwel::Modules::Locale::GetInstance();
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(item(i), std::u16string(locale.m_Language.LocalisedName(locale.m_SKU.GetLanguage(i)))) << i;
    }
    for (int i = 7; i < 11; ++i) {
        EXPECT_EQ(item(i), u" ") << i;
    }
    ASSERT_TRUE(Presentation::EventHandler::RunCommandString("OnLanguageMenuSelectItem 2"));
    ASSERT_TRUE(PollShellUntil([] { return Presentation::Task_LanguageSelect::GetInstance() == nullptr; }));
    EXPECT_STREQ(Morwel::Modules::Locale::Language().Get(), "FR-FR");
    EXPECT_EQ(gScriptManager.GetCurrentChapter(), ChapterId::FRONT_END);
    EXPECT_TRUE(PollShellUntil([&] { return std::string(chapters.GetCurrentChapterName()) == "FrontEnd"; }));
}

}  // namespace
