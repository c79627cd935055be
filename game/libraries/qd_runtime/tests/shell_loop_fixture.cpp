#include "audio/AudioManager.h"
#include "services/AudioServicesHandler.h"
#include "shell_loop_fixture.h"

#include "Models/cModelAssetManager.h"
#include "Models/cModelInstanceManager.h"
#include "Models/cModelPropManager.h"
#include "Models/cModelSkinManager.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "AutoTest/AutoTest.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "ModuleSystem/cModuleManager.h"
#include "QuorvanePlayer.h"
#include "Wii_Motion/WiiMotion.h"
#include "Wii_pointer/WiiPointer.h"
#include "cFadeRender.h"
#include "clothing_manager/ClothingManager.h"
#include "head_manager/HeadManager.h"
#include "presentation/StringManager.h"
#include "mailbox/PostOffice.h"
#include "presentation/AnimManager/AnimManager.h"
#include "rewards/BadgeManager.h"
#include "script_manager/ScriptManager.h"
#include "spatial_index/SpatialIndex.h"
#include "storage_system/StorageSystem.h"
#include "streaming/QDStreamSlotSetup.h"
#include "timetable_manager/TimeTableManager.h"
#include "verlet/VerletData.h"
#include "DPR/DPR.h"
#include "DPR/GamePod.h"
#include "DPR/Lift.h"
#include "DPR/ThemeManager.h"
#include "DPR/TrophyManager.h"
#include "Frontend/BootUpFlow.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/PopupManager.h"
#include "Krumple/KRP.h"
#include "QuorvaneGameBase.h"
#include "QuorvaneGames.h"
#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Revolution/PlatformPadManager.h"
#include "Rill/RillAssetManager.h"
#include "SAS/SAS.h"
#include "Slots/SasAllocator.h"
#include "Stream/Stream.h"
#include "Stream/StreamQueue.h"
#include "StreamManager.h"
#include "StreamReaderPro/SASModule.h"
#include "av/VidraSystem.h"
#include "game_loop_harness.h"
#include "hybrid_system/HybridManager.h"
#include "input/InputManager.h"
#include "modules/CLI/CommandParser.h"
#include "modules/FrontEnd/TxData.h"
#include "Jukebox/Jukebox.h"
#include "Wii/Motion.h"
#include "Wii/WiiSystemNotification.h"
#include "platform/wpad.h"
#include "startup/GameServices.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "startup/Main.h"
#include "streaming/QDStreamManagerModule.h"
#include "startup/RuntimeInit.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "thread/thread.h"
#include "Profile/StorageTasks.h"
#include "Frontend/quorvane_screen_implementation/cFeAutoSave.h"
#include "modules/MoviePlayer/SMPlayer.h"
#include "platform/fast_forward.h"
#include "platform/nand.h"
#include "platform/nand_test.h"
#include "platform/settings.h"

namespace ShellLoop {

int ShellStepTrace::SimUpdate(const cTime&) {
    const QuorvaneGameBase* game = gQuorvaneGames.GetActiveGame();
    std::string step = std::to_string(static_cast<int>(gQuorvaneGames.m_GameState));
    if (game != nullptr) {
        step += std::string(" ") + game->GetCurrentStateName();
    }
    if (steps.empty() || steps.back() != step) {
        steps.push_back(step);
    }
    ++count;
    return MODULE_DONE;
}

std::string ActiveGameStateName() {
    const QuorvaneGameBase* game = gQuorvaneGames.GetActiveGame();
    return std::string(game != nullptr ? game->GetCurrentStateName() : "");
}

std::string EnteredGameState(const std::string& line) {
    static const std::string prefix = "QuorvaneGameBase::SetBaseState - Entering ";
    if (line.rfind(prefix, 0) != 0) {
        return "";
    }
    return line.substr(prefix.size(), line.find(" state", prefix.size()) - prefix.size());
}

void ShellLoopTest::ForgetFlashFolder() {
    if (!mSavedFlashRoot.empty()) {
        Platform::NandTest::Reset();
        Platform::Settings().nandRoot = mSavedFlashRoot;
        mSavedFlashRoot.clear();
    }
    Presentation::Task_Create::sLibraryEnabled = false;
}

void ShellLoopTest::StopStorageLibrary() {
    // The memory-card library's thread goes before the heaps it lives in; its last sleeps need the clock.
    clock.RunWhileTicking(NStorage::ShutdownLibrary);
}

void ShellLoopTest::ResetAll() {
    // The storage pump's yield would sleep the main thread on a clock only the test moves: a short sleep
    // of host time instead lets the library's thread keep pace with the steps while it works.
    Morwel::MEMCARD::SetPumpYield([](s32) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
    // A movie a test left playing (the autosave notice's loop) goes while its memory is still there.
    if (Vidra::gSMPlayer.IsMoviePlaying()) Vidra::gSMPlayer.Stop();
    m_Aflagbg1 = m_Aflagbg2 = m_Aflagbgloop1 = 0;
    // A screen a failed test left up goes while the stream that holds its package is still loaded.
    GUIScreen& holder = *GetCurrentGUIScreen();
    holder.Clear();
    // The audio services (sound library, runtime, music engine) live in the main heap: they stop here and
    // the next boot starts them again.
    ShutDownAudio();
    // The games' audio front door as the program's end leaves it: a boot that started it must not hand the
    // next one its effect names (a game's end speech would then wait on a sound nothing plays), nor
    // emitters that lived in the heaps that go.
    gAudioInterface.ForgetEmittersForTests();
    if (gAudioInterface.IsInitialised()) gAudioInterface.DeInitialise();
    // Objects that hold heap blocks or host memory go first, while the heap is still there.
    Morwel::Runtime_ResetForTests();
    // The string manager's dynamic texts and their heap live in the heaps that go.
    StringManager::Manager::m_Singleton.DeInit();
    // A remote a test left connected, or a controller a sign-in made active, would read as a controller
    // lost in the next test's game.
    Platform::ResetRemotes();
    // As the 2-D layer leaves them at start-up: every remote watched.
    FE::gWiiSystemNotification.ResetForTests();
    FE::gWiiSystemNotification.Initialise();
    PlatformPadManager::ResetForTests();
    InputManager::ResetForTests();
    Morwel::Modules::CLI::cCommandParser::s_pSingleton = nullptr;
    Quorvane::PopupManager::mInstance = nullptr;
    SAS::AsyncStreamManager::msSingleton.ShutDown();
    SAS::Stream::msSingleton.ResetForTests();
    LoopTest::ResetGame();
    LoopTest::ResetEverything();
    // Animation files are forgotten with the asset system, not unloaded through it: a later boot's lift
    // would find the old boot's camera animation by name and read it from a heap that has gone.
    gAnimAssetHandler.ResetForTests();
    SAS::RillAssetManagerResetForTests();
    // String tables are forgotten with the asset system, not unloaded through it: their slots would
    // still point into the old boot's heap.
    Morwel::g_TxData.Reset();
    // The entity manager's PreInit registers the "Entity" handler and the stream's sleep callback, both
    // just forgotten: the next boot runs it again, whatever an earlier boot in this process did.
    CallAgainAtBoot({&gHybridManagerInGameProxy, &gHybridManagerContinuousProxy});
    // The fade's material lives in the material registry just reset: its Init registers it again.
    CallAgainAtBoot({&cFadeRender::mSingleton});
    // The model modules' pool and handlers live in heaps and a registry just reset: they start again.
    CallAgainAtBoot({&cModelInstanceManager::mSingleton, &cModelPropManager::mSingleton, &cModelSkinManager::mSingleton,
                     &gModelAssetManager});
    Scene::init = false;
    // A chapter load a test left unfinished leaves the game flow's pause on.
    GameState::SetPausedONLYCallFromGameFlowStateController(false);
    Vidra::vidra_sys.AllocMemFunc = nullptr;
    Vidra::vidra_sys.FreeMemFunc = nullptr;
}

void ShellLoopTest::ShutDownAudio() {
    // The speech line's category records live in the main heap, which the reset hands back: the module
    // never de-initialises here, so they go with the root, and the next boot's Init builds them again.
    gAudioManager.mSpeechPlayer.Deinit();
    ShutDownAudioRoot();
}

void ShellLoopTest::CallAgainAtBoot(std::initializer_list<iModule*> modules) {
    for (iModule* module : modules) {
        module->ForgetCallsForTests();
    }
}

namespace {

// The program's static modules register themselves when they are built, once per process; the tests'
// reset of the module manager forgets them, so each boot registers them again.
void RegisterStaticModulesAgain() {
    iModule* const modules[] = {&QDStreamManagerModule::It(), &gPostOffice, &gTimeTableManager, &cFadeRender::mSingleton,
                                &gStreamManager, &gQuorvanePlayerManager, &gFEngManager, &gWiiMotion, &gWiiPointer,
                                &gBadgeManager, &g360AchievementManager, &gAutoTest, &g_AnimManager, &gQuorvaneGames,
                                &gHybridManagerInGameProxy, &gHybridManagerContinuousProxy, &gSpatialIndex, &gHeadManager,
                                &gClothingManager, &gScriptManager, &gVerletDataManager, &gKrumple,
                                &QuorvaneMusic::gJukebox, &Wii::gMotion, &cModelInstanceManager::mSingleton,
                                &cModelPropManager::mSingleton, &cModelSkinManager::mSingleton, &gModelAssetManager, &gAudioManagerModule, &StringManager::Manager::m_Singleton};
    for (iModule* module : modules) {
        cModuleManager::GetMe()->Register(module);
    }
}

}  // namespace

void ShellLoopTest::ReleaseHubHandles() {
    // A waiting handle sits in a pending list of the process's own; a bound one in its entity's, which
    // the test may already have handed back with the entity's heap.
    const auto release = [](HybridRef& handle) {
        if (handle.GetpHybrid() == nullptr) {
            handle.UnRegister();
        } else {
            HybridRefForgetForTests(handle);
        }
    };
    gGamePod.VisitHandlesForTests(release);
    gLift.VisitHandlesForTests(release);
    gThemeManager.VisitHandlesForTests(release);
    // The pointer's and the trophy room's handles may wait in the same pending lists as a game's
    // entities, whose heap a test hands back: at exit their destructors would unlink through it.
    gWiiPointer.VisitHandlesForTests(HybridRefForgetForTests);
    gTrophyManager.VisitHandlesForTests(HybridRefForgetForTests);
}

void ShellLoopTest::Boot() {
    // The shell and the stream manager are initialised at boot, which an earlier boot in this process has
    // already done; the entity manager's entities an earlier test may have left behind go, and with them
    // the spatial index's cells that still link them (its Init runs once per process).
    gHybridManager.ResetForTests();
    gSpatialIndex.ResetForTests();
    CallAgainAtBoot({&gQuorvaneGames, &gStreamManager, &gAudioManagerModule});
    // The hub lives as long as the process: no subsystem of it is on from an earlier test. The wall's
    // and the lift's handles go first, without touching the entities the reset took away.
    ReleaseHubHandles();
    gGamePod.ForgetForTests();
    gLift.ForgetForTests();
    if (gQuorvaneGames.m_DPR.m_State != DPR::e_NONE) {
        gQuorvaneGames.m_DPR.ChangeState(DPR::e_NONE);
    }
    gGamePod.m_State = GamePod::e_NONE;
    gGamePod.m_enteringState = 0;
    // The boot-up flow, its movies and the lift start as at power-on: an earlier test may have left the
    // flow running, its movie flags set or the lift part-way.
    BootUpFlow& bootUp = gQuorvaneGames.m_BootUpFlow;
    bootUp.m_isRunning = false;
    bootUp.m_IntroStreamLoaded = false;
    bootUp.m_PendingFlowToZephBrand = false;
    bootUp.m_GlobalStreamLoaded = false;
    bootUp.m_InStartScreen = false;
    QuorvaneGames::ResetMoviesForTests();
    gQuorvaneGames.m_HavePlayedLongIntroSequence = false;
    QuorvaneGames::ResetOneShotLoadForTests();
    // The shared rail camera outlives the heaps: an earlier boot's rail, shot or transition animation would
    // be read from memory the reset has handed back. It is not started either, as at program start: the
    // hub starts it on the new boot's camera manager. Left marked as started, the hub took it for running
    // while it stood still, and the pod wall waited for ever for a blend that never advanced.
    QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
    camera.m_Blending = QuorvaneRailCamera::e_NONE;
    camera.m_Rail = nullptr;
    camera.m_GuideRail = nullptr;
    camera.m_ActiveCamName[0] = '\0';
    camera.mActive = false;
    camera.m_CameraActive = 0;
    // The streaming module takes part again, as the static module does at start-up.
    CallAgainAtBoot({&SAS::SASModule::msSingleton});
    cModuleManager::GetMe()->Register(&SAS::SASModule::msSingleton);
    // The string manager makes its heap again in the new boot's heaps.
    CallAgainAtBoot({&StringManager::Manager::m_Singleton});
    RegisterStaticModulesAgain();
    Quorvane::InstallGameHooks();
    if (mWithStorageLibrary) {
        if (mSavedFlashRoot.empty()) mSavedFlashRoot = Platform::Settings().nandRoot;
        Platform::NandTest::Reset();
        Platform::Settings().nandRoot = mFlashFolder.Path().string();
        ASSERT_EQ(NANDInit(), NAND_RESULT_OK);
    }
    Presentation::Task_Create::sLibraryEnabled = mWithStorageLibrary;
    KVS::StartUp::PreOpen(640, 448, Screen::eTVSYSTEM_NTSC, nullptr);
    ASSERT_TRUE(KVS::StartUp::PostOpen(640, 448));
}

bool ShellLoopTest::StartStreaming(const std::vector<SAS::StreamDefinition>& table) {
    mSavedOptions = gFileSysOpts;
    mStreaming = true;
    // The chapter's streaming lets go of the program's slot groups while they are there, and takes the
    // test's once they are built.
    QDStreamManagerModule::It().DeInit();
    SAS::GlobalSlotManager::It().ResetForTests();
    SAS::gSasAllocator.Release();
    const Zeph::TagValuePair name(Zeph::kTagAllocationName, "ShellLoop archives");
    mArchiveMemory = Morwel::GlobalAllocator::GetSingleton()->Alloc(static_cast<u32>(SAS_getbigvfssize()), name);
    SAS_init("", SAS_FLAG_BIGVFS, Location_Disc, DiscType_DVD, mArchiveMemory);
    Morwel::GameServices_AddArchives();
    const bool built = SAS::GlobalSlotManager::It().Init(table.data(), static_cast<int>(table.size()));
    QDStreamManagerModule::It().Init();
    return built;
}

void ShellLoopTest::DestroyEntities() {
    // The room's handles, which live as long as the process, let go first; then each entity goes through
    // its kind's DeInit, which hands back what its plugins hold on the host heap and takes it off its
    // kind's lists (the location triggers' among them), before the world it lives in is reset under it.
    ReleaseHubHandles();
    for (HybridRef& handle : gQuorvaneGames.m_DPR.m_TableTops) {
        handle.UnRegister();
    }
    for (Hybrid*& head : gHybridManager.mpHybridList) {
        while (head != nullptr) {
            gHybridManager.HybridDestroy(head);
        }
    }
}

void ShellLoopTest::EndActiveGame() {
    if (gQuorvaneGames.m_ActiveGame != nullptr) {
        gQuorvaneGames.m_ActiveGame->DeInit();
        delete gQuorvaneGames.m_ActiveGame;
        gQuorvaneGames.m_ActiveGame = nullptr;
    }
}

void ShellLoopTest::StopStreaming() {
    mStreaming = false;
    EndActiveGame();
    DestroyEntities();
    // The music engine's resources read (and clear) the project files in the stream slots: they go
    // before the slots' memory does, not in the next reset after it.
    ShutDownAudio();
    SAS::GlobalSlotManager::It().ResetForTests();
    SAS::AsyncStreamManager::msSingleton.ShutDown();
    SAS::Stream::msSingleton.ResetForTests();
    clock.RunWhileTicking(SAS::SAS_ShutDownForTests);
    gFileSysOpts = mSavedOptions;
    TarnThread::ResetTables();
    if (mArchiveMemory != nullptr) {
        Morwel::GlobalAllocator::GetSingleton()->Free(mArchiveMemory, 0);
        mArchiveMemory = nullptr;
    }
}

std::vector<SAS::StreamDefinition> ShellLoopTest::SessionSlots() {
    // The hub's group as large as the program makes it, so that the hub's stream brings the whole room
    // it places; the program's other groups together would not fit beside the tests' archives.
    const auto hub = std::ranges::find_if(gaStreamSlotGroupDefs, [](const SAS::StreamDefinition& group) {
        return group.mSlotGroupID == SAS::SlotGroupId("SSGDpr");
    });
    return {*hub,
            {SAS::SlotGroupId("SSGGame"), 950, 0x1C000, 1, 0x8000, 0},
            {SAS::SlotGroupId("SSGDprTheme"), 950, 0x8000, 1, 0x8000, 0},
            {SAS::SlotGroupId("SSGWii"), 950, 0x10000, 1, 0, 0},
            // The global data with room left for its entities: the global script among them, which lifts
            // the cut to black of the global load (at 0x28000 it was refused, and every picture stayed black).
            {SAS::SlotGroupId("SSGDprGlobal"), 950, 0x40000, 1, 0x8000, 0},
            {SAS::SlotGroupId("SSGGameShow"), 950, 0x8000, 1, 0x8000, 0},
            {SAS::SlotGroupId("SSGEvent"), 950, 0x8000, 2, 0, 0},
            // The mascot's wardrobe: the theme records and the saved outfit's part models.
            {SAS::SlotGroupId("SSGDprKRPPartsVLarge"), 950, 0x10000, 1, 0, 0},
            {SAS::SlotGroupId("SSGDprKRPPartsLarge"), 950, 0x8000, 2, 0, 0},
            {SAS::SlotGroupId("SSGDprKRPPartsMedium"), 950, 0x8000, 4, 0, 0},
            {SAS::SlotGroupId("SSGDprKRPPartsSmall"), 950, 0x8000, 5, 0, 0},
            {SAS::SlotGroupId("SSGDprKRPPartsTiny"), 950, 0x8000, 1, 0, 0}};
}

void ShellLoopTest::BootShellWithGameStreams(Testing::DiscFolder& disc, const std::vector<SAS::StreamDefinition>& table,
                                             const Testing::TestDiscOptions& options) {
    Testing::TestDisc::Write(disc, options);
    Boot();
    ASSERT_TRUE(StartStreaming(table));
}

void ShellLoopTest::StepShell() {
    Platform::PumpRemoteInput();
    clock.AdvanceMilliseconds(20);
    KVS::MainLoop::Poll();
    // What the step set going on the system's threads (the drive's reads, the storage library's work)
    // is done before the next step, however busy the host: a pause of host time let a loaded host fall
    // steps behind, and the remotes' presses then came before the screens they were for.
    Platform::WaitUntilSettled(std::chrono::seconds(10));
}

bool ShellLoopTest::PollShellUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
        StepShell();
    }
    return done();
}

}  // namespace ShellLoop
