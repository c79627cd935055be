// The presentation tasks on a manual clock: the screen pointer, the screen transition, the idle timer
// and the language select, the boot-up flow handing over to the strap reminder, the strap reminder's
// pictures and hand-over, the screen-extension reminder and the remote message notifier.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "NGC/Screen.h"
#include "Revolution/PlatformPadManager.h"
#include "chapter_manager/ChapterId.h"
#include "framework/toolkits/time/Clocks.h"
#include "modules/Locale/Locale.h"
#include "modules/System/System.h"
#include "platform/sc.h"
#include "platform/settings.h"
#include "presentation/EventHandler.h"
#include "presentation/Tasks/Task_ScreenPointer.h"
#include "presentation/Tasks/Task_WiiStrapReminder.h"
#include "presentation/Tasks/TaskHandler.h"
#include "presentation/frontend2D/WiiHomeMenuController.h"
#include "script_manager/ScriptManager.h"
#include "streaming/QDEventSlotManager.h"
#include "testing/line_list_writer.h"
#include "testing/manual_clock.h"

namespace {

using namespace Presentation;

class PresentationTaskKindsTest : public testing::Test {
protected:
    PresentationTaskKindsTest() {
        handler.Init();
        SetTime(0);
        locale.Initialise();
    }
    ~PresentationTaskKindsTest() override {
        TaskHandler::ForgetTasks();
        Task_LanguageSelect::ms_SelectedMenuIndex = -1;
        Task_LanguageSelect::ms_pThis = nullptr;
        WiiStrapEventPolicy::It().Enable(false);
        ::Screen::m_TVAspectType = eTVASPECT_4_3;
        Platform::ReloadSettings();
        SetTime(0);
    }
    static void SetTime(s32 ms) {
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(ms);
    }
    void Languages(const std::string& key, const std::vector<std::string>& codes) {
        Testing::LineListWriter lines;
        lines.Line("SKUKEY " + key);
        for (const std::string& code : codes) {
            lines.Line("LANGUAGE:" + code);
        }
        sku = lines.Build();
        locale.m_SKU.LoadSKUAsset(sku.data(), static_cast<u32>(sku.size()));
    }
    // Updates every task at the given millisecond.
    void StepAt(s32 ms) {
        SetTime(ms);
        handler.Update();
    }

    TaskHandler handler;
    Morwel::Modules::Locale locale;
    std::vector<std::uint8_t> sku;
};

// Disabled, the pointer keeps its place; enabled, it follows remote 0's cursor, and without one moves to
// x -100. Enabling switches the pad layer's pointer of remote 0.
TEST_F(PresentationTaskKindsTest, ScreenPointerFollowsRemoteZeroWhileEnabled) {
    Task_ScreenPointer* pointer = TaskHandler::New<Task_ScreenPointer>("t");
    ASSERT_NE(pointer, nullptr);
    pointer->SetPointerPos(cVector(5.0f, 6.0f, 0.0f, 0.0f));
    StepAt(40);
    EXPECT_FLOAT_EQ(pointer->m_Pointer.GetTransform().wa.x, 5.0f) << "disabled: nothing moves";
    pointer->Enable(true);
    EXPECT_TRUE(PlatformPadManager::m_PointerInfo[0].m_IsActive);
    StepAt(80);
    EXPECT_FLOAT_EQ(pointer->m_Pointer.GetTransform().wa.x, -100.0f) << "no cursor reported";
    EXPECT_FLOAT_EQ(pointer->m_Pointer.GetTransform().wa.y, 0.0f);
    pointer->Enable(false);
    EXPECT_FALSE(PlatformPadManager::m_PointerInfo[0].m_IsActive);
    EXPECT_EQ(handler.TaskCount(), 1u) << "it never ends";
}

// The transition asks for its screen on its second update, not its first, and forgets the name.
TEST_F(PresentationTaskKindsTest, ScreenTransitionAsksOnItsSecondUpdate) {
    Task_ScreenTransition::SetTargetScreen("ScreenTitlePage");
    ASSERT_NE(TaskHandler::New<Task_ScreenTransition>("t"), nullptr);
    static std::vector<std::string> asked;
    asked.clear();
    static const EventHandler::SEvent rows[] = {{"Presentation.Screens.ActivateScreenWithFocus", [](const char* screen) {
                                                    asked.push_back(screen != nullptr ? screen : "");
                                                    return false;
                                                }}};
    EventHandler::SetCommandTable(rows, 1);
    StepAt(40);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(handler.TaskCount(), 1u);
    StepAt(80);
    EventHandler::SetCommandTable(nullptr, 0);
    EXPECT_EQ(asked, (std::vector<std::string>{"ScreenTitlePage"}));
    EXPECT_EQ(handler.TaskCount(), 0u);
    EXPECT_STREQ(Task_ScreenTransition::ms_TargetScreenHybridName, "");
}

// With several languages and no input the language task waits; after more than 15,000 ms idle it
// takes the console's language when the edition has it (else item 0), applies it and loads the front
// end. A single-language edition takes item 0 at once but settles for more than 333 ms first.
TEST_F(PresentationTaskKindsTest, LanguageSelectDefaultsAfterFifteenSecondsIdle) {
    const std::string console = Morwel::System::GetOSLanguageCode();
    Languages("QUORVANE-TEST", {"JA-JP", console, "NL-NL"});
    ASSERT_NE(TaskHandler::New<Task_LanguageSelect>("t"), nullptr);
    EXPECT_EQ(handler.TaskCount(), 2u) << "with its idle timer";
    EXPECT_NE(Task_LanguageSelect::GetInstance(), nullptr);
    StepAt(15000);
    EXPECT_EQ(Task_LanguageSelect::ms_SelectedMenuIndex, -1) << "exactly 15 s idle is not more";
    StepAt(15001);
    EXPECT_EQ(Task_LanguageSelect::ms_SelectedMenuIndex, 1);
    EXPECT_EQ(handler.TaskCount(), 0u) << "done, and its timer removed";
    EXPECT_EQ(std::string(locale.m_Language.Get()), console);
    EXPECT_EQ(gScriptManager.GetCurrentChapter(), ChapterId::FRONT_END);
    EXPECT_EQ(Task_LanguageSelect::GetInstance(), nullptr);

    Languages("QUORVANE-TEST", {"FR-FR", "DE-DE"});
    Task_LanguageSelect::ms_SelectedMenuIndex = -1;
    SetTime(20000);
    ASSERT_NE(TaskHandler::New<Task_LanguageSelect>("t"), nullptr);
    StepAt(40000);
    EXPECT_EQ(Task_LanguageSelect::ms_SelectedMenuIndex, 0) << "the console's language is not in the edition";

    for (const char* key : {"ONE-LANGUAGE", "QV-KXSUB-7"}) {
        Languages(key, std::string(key) == "ONE-LANGUAGE" ? std::vector<std::string>{"IT-IT"}
                                                          : std::vector<std::string>{"IT-IT", "ES-ES"});
        Task_LanguageSelect::ms_SelectedMenuIndex = -1;
        SetTime(50000);
        ASSERT_NE(TaskHandler::New<Task_LanguageSelect>("t"), nullptr);
        StepAt(50333);
        EXPECT_EQ(Task_LanguageSelect::ms_SelectedMenuIndex, 0) << key;
        EXPECT_NE(handler.TaskCount(), 0u) << key << ": 333 ms is not more";
        StepAt(50334);
        EXPECT_EQ(handler.TaskCount(), 0u) << key;
        EXPECT_STREQ(locale.m_Language.Get(), "IT-IT") << key;
    }
}

// A selection beyond the edition's languages never finishes the task.
TEST_F(PresentationTaskKindsTest, LanguageSelectionOutsideTheEditionNeverFinishes) {
    Languages("QUORVANE-TEST", {"FR-FR", "DE-DE"});
    ASSERT_NE(TaskHandler::New<Task_LanguageSelect>("t"), nullptr);
    Task_LanguageSelect::SetMenuSelection(2);
    StepAt(1000);
    StepAt(2000);
    EXPECT_EQ(handler.TaskCount(), 2u);
    EXPECT_FALSE(Task_LanguageSelect::ProcessMenuSelection());
}

// The boot-up flow asks for the strap reminder through the command table and ends.
TEST_F(PresentationTaskKindsTest, BootupFlowQueuesTheStrapReminder) {
    ASSERT_NE(TaskHandler::New<Task_BootupFlowControl>("t"), nullptr);
    StepAt(40);
    ASSERT_NE(Task_WiiStrapReminder::GetSingletonPtr(), nullptr);
    EXPECT_EQ(handler.TaskCount(), 1u);
}

// The strap pictures' names by screen shape and console language, built afresh each time.
TEST_F(PresentationTaskKindsTest, StrapNamesFollowScreenAndLanguage) {
    Task_WiiStrapReminder strap;
    ::Screen::m_TVAspectType = eTVASPECT_16_9;
    Platform::Settings().language = SC_LANG_FRENCH;
    strap.BuildNames();
    strap.BuildNames();
    EXPECT_STREQ(Task_WiiStrapReminder::ms_TextureNameA, "strapA_16_9_853x480_French");
    EXPECT_STREQ(Task_WiiStrapReminder::ms_TextureNameB, "strapB_16_9_853x480_French");
    EXPECT_STREQ(strap.m_StreamNameA, "Events/wii_Strap_Reminder_A/French.str");
    ::Screen::m_TVAspectType = eTVASPECT_4_3;
    Platform::Settings().language = SC_LANG_SPANISH;
    strap.BuildNames();
    EXPECT_STREQ(Task_WiiStrapReminder::ms_TextureNameA, "strapA_640x480_Spanish_EU");
    EXPECT_STREQ(strap.m_StreamNameB, "Events/wii_Strap_Reminder_B/Spanish.str");
    Platform::Settings().language = SC_LANG_JAPANESE;
    strap.BuildNames();
    EXPECT_STREQ(Task_WiiStrapReminder::ms_TextureNameB, "strapB_640x480_jp");
    EXPECT_STREQ(strap.m_StreamNameA, "Events/wii_Strap_Reminder_A/Japanese.str");
    Platform::Settings().language = SC_LANG_KOREAN;
    strap.BuildNames();
    EXPECT_STREQ(Task_WiiStrapReminder::ms_TextureNameA, "strapA_640x480_English");
}

// Streams in: the reminder fades in for 500 ms, shows picture A, B from 6 s of idle time, A again at
// 11 s, B at 16 s, fades out by itself at 20 s and hands over to the language-select chapter. It bans
// the HOME menu for 1.5 s without the icon. Streams that never come end it after five seconds.
TEST_F(PresentationTaskKindsTest, StrapReminderAlternatesAndHandsOver) {
    Languages("QUORVANE-TEST", {"FR-FR", "DE-DE"});
    SetTime(1000);
    Task_WiiStrapReminder* strap = TaskHandler::New<Task_WiiStrapReminder>("t");
    ASSERT_NE(strap, nullptr);
    EXPECT_FLOAT_EQ(FE::gWiiHomeMenuController.m_ManualBanTimeSeconds, 1.5f);
    EXPECT_TRUE(FE::gWiiHomeMenuController.m_DoNotDisplayBannedIconDuringManualBan);
    EXPECT_EQ(FE::gWiiHomeMenuController.m_ManualBanStartTime.Milliseconds(), 1000);
    StepAt(1040);
    EXPECT_EQ(strap->m_bState, Task_WiiStrapReminder::eState_Loading);
    // Nothing in this library loads the event streams (no manager runs the policy): the load is set.
    strap->m_bState = Task_WiiStrapReminder::eState_FadeIn;  // as a load seen at 1040 would set it
    strap->m_StateActivatedTime = cTime::FromMilliseconds(1040);
    StepAt(1540);
    EXPECT_EQ(strap->m_bState, Task_WiiStrapReminder::eState_FadeIn) << "500 ms is not more";
    StepAt(1541);
    ASSERT_EQ(strap->m_bState, Task_WiiStrapReminder::eState_Idle);
    const s32 idle = 1541;
    struct Sample {
        s32 at;
        bool pictureB;
    };
    for (const Sample& s : {Sample{999, false}, Sample{1000, false}, Sample{5999, false}, Sample{6000, true},
                            Sample{10999, true}, Sample{11000, false}, Sample{16000, true}}) {
        StepAt(idle + s.at);
        EXPECT_EQ(strap->m_pBackdropStrap == &strap->m_BackdropStrapB, s.pictureB) << s.at;
        EXPECT_EQ(strap->m_pRootGroupStrap == &strap->m_RootGroupStrapB, s.pictureB) << s.at;
    }
    StepAt(idle + 19999);
    EXPECT_EQ(strap->m_bState, Task_WiiStrapReminder::eState_Idle);
    StepAt(idle + 20000);
    EXPECT_EQ(strap->m_bState, Task_WiiStrapReminder::eState_FadeOut);
    StepAt(idle + 20501);
    EXPECT_EQ(strap->m_bState, Task_WiiStrapReminder::eState_Exit);
    EXPECT_TRUE(WiiStrapEventPolicy::It().IsEnabled());
    StepAt(idle + 20541);
    EXPECT_EQ(handler.TaskCount(), 0u);
    EXPECT_FALSE(WiiStrapEventPolicy::It().IsEnabled());

    SetTime(100000);
    strap = TaskHandler::New<Task_WiiStrapReminder>("t");
    StepAt(104999);
    EXPECT_EQ(strap->m_bState, Task_WiiStrapReminder::eState_Loading);
    StepAt(105000);
    EXPECT_EQ(strap->m_bState, Task_WiiStrapReminder::eState_Exit) << "the streams never came";
}

}  // namespace

namespace {

class NotifierTest : public PresentationTaskKindsTest {
protected:
    NotifierTest() {
        Platform::ResetRemotes();
        PlatformPadManager::ResetForTests();
        PlatformPadManager::Init();
    }
    ~NotifierTest() override {
        PlatformPadManager::ResetForTests();
        Platform::ResetRemotes();
    }
    // Carries on from the host clock: the framework's time stamps count from their first reading.
    Testing::ManualClock clock{OSGetTime()};
};

// Battery level 0 shows the icon opaque, level 1 at half the opacity, higher levels hide it; while a
// strap reminder runs the icon stays hidden. A missing remote shows its prompt.
TEST_F(NotifierTest, BatteryLevelsAndMissingRemote) {
    Platform::RemoteConnect(0, WPAD_DEV_FREESTYLE);
    PlatformPadManager::cType[0] = 1;
    Task_WiimoteMessageNotifier* notifier = TaskHandler::New<Task_WiimoteMessageNotifier>("t");
    ASSERT_NE(notifier, nullptr);
    struct Case {
        u8 battery;
        bool shown;
        u32 colour;
    };
    for (const Case& c : {Case{0, true, 0x80808080u}, Case{1, true, 0x40808080u}, Case{2, false, 0u}}) {
        Platform::RemoteSetBattery(0, c.battery);
        StepAt(40);  // asks
        StepAt(80);  // applies the answer
        EXPECT_EQ(notifier->m_LowBattery[0].IsEnabled(), c.shown) << int(c.battery);
        if (c.shown) {
            EXPECT_EQ(notifier->m_LowBattery[0].m_RGBA, c.colour) << int(c.battery);
        }
    }
    EXPECT_TRUE(notifier->m_NoControllerPrompt[1].IsEnabled()) << "remote 1 is not there";
    EXPECT_FALSE(notifier->ChannelConnected(1));
    EXPECT_TRUE(notifier->ChannelConnected(0));
    EXPECT_FALSE(notifier->NeedsPauseTransition());
    {
        Task_WiiStrapReminder strap;
        Platform::RemoteSetBattery(0, 0);
        StepAt(120);
        StepAt(160);
        EXPECT_FALSE(notifier->m_LowBattery[0].IsEnabled()) << "hidden while a strap reminder runs";
    }
}

// A remote without its extension gets the prompt only after more than three seconds of status reads
// without it; attaching it takes the prompt away and stops the count.
TEST_F(NotifierTest, ExtensionPromptAfterThreeSeconds) {
    Platform::RemoteConnect(0, WPAD_DEV_CORE);
    PlatformPadManager::cType[0] = 0;
    Task_WiimoteMessageNotifier* notifier = TaskHandler::New<Task_WiimoteMessageNotifier>("t");
    ASSERT_NE(notifier, nullptr);
    StepAt(40);
    StepAt(80);  // first answer: the count starts
    EXPECT_GE(notifier->m_NunchuckUnattachedAtTime[0], 0.0f);
    clock.AdvanceMilliseconds(2990);
    StepAt(120);
    StepAt(160);
    EXPECT_FALSE(notifier->m_NunchuckUnattachedPrompt[0].IsEnabled()) << "2.99 s";
    clock.AdvanceMilliseconds(20);
    StepAt(200);
    StepAt(240);
    EXPECT_TRUE(notifier->m_NunchuckUnattachedPrompt[0].IsEnabled());
    EXPECT_TRUE(notifier->NeedsPauseTransition());
    EXPECT_FALSE(notifier->ChannelExtensionConnected(0));
    PlatformPadManager::cType[0] = 1;
    StepAt(280);
    StepAt(320);
    EXPECT_FALSE(notifier->m_NunchuckUnattachedPrompt[0].IsEnabled());
    EXPECT_EQ(notifier->m_NunchuckUnattachedAtTime[0], -1.0f);
}

// The status callback may come from another thread: it only posts into the mailbox, which the main
// thread's update applies (run under the thread sanitizer).
TEST_F(NotifierTest, CallbackFromAnotherThreadIsAppliedOnTheMainThread) {
    Task_WiimoteMessageNotifier* notifier = TaskHandler::New<Task_WiimoteMessageNotifier>("t");
    ASSERT_NE(notifier, nullptr);
    std::thread library([notifier] {
        for (int i = 0; i < 2000; ++i) {
            notifier->WPADGetPadInfoCallback(1, WPAD_ERR_NO_CONTROLLER);
        }
    });
    for (int i = 0; i < 200; ++i) {
        StepAt(40 * (i + 1));
    }
    library.join();
    StepAt(100000);
    EXPECT_TRUE(notifier->m_NoControllerPrompt[1].IsEnabled());
    EXPECT_FALSE(notifier->ChannelConnected(1));
}

}  // namespace

#include "framework/core/commandline/CommandLine.h"
#include "input/InputManager.h"
#include "presentation/Tasks/Task_ChapterLoading.h"
#include "presentation/Tasks/Task_FMVPlayback.h"
#include "presentation/frontend2D/shared/CLIMenuObject.h"
#include "hybrid_fixture.h"
#include "plugins/agent_manager/AgentManager.h"
#include "test_entity_type.h"

namespace {

// A movie player and cutscene sound of the test's: what was asked, and a movie that plays until
// stopped (or never starts).
struct FakeMovies {
    static inline bool playing = false;
    static inline bool starts = true;
    static inline u32 plays = 0;
    static inline bool synchronised = false;
    static inline std::string name;
    static inline u32 colour = 0;
    static void Install() {
        playing = false;
        starts = true;
        plays = 0;
        colour = 0;
        MovieServices& m = GetMovieServices();
        m.play = [](const char* movie, bool sync) {
            ++plays;
            name = movie;
            synchronised = sync;
            playing = starts;
            return playing;
        };
        m.isPlaying = [] { return playing; };
        m.isDisabled = [] { return false; };
        m.stop = [] { playing = false; };
        m.setColour = [](u32 c) { colour = c; };
        m.playCutsceneSound = [](u32) { return true; };
        m.stopCutsceneSound = [] {};
    }
};

class MovieTaskTest : public PresentationTaskKindsTest {
protected:
    MovieTaskTest() {
        FakeMovies::Install();
        Task_ChapterLoading::m_PendingChapterId = 0;
        Task_ChapterLoading::m_ForceLoadGameMovie = false;
        Task_ChapterLoading::m_MovieFound = false;
        Morwel::Clocks::m_Clocks[0] = cTime(0);
    }
    ~MovieTaskTest() override {
        ResetMovieServices();
        Task_ChapterLoading::Unload();
        gScriptManager.SetCurrentChapter(ChapterId::NONE);
        Morwel::Clocks::m_Clocks[0] = cTime(0);
    }
    // The chapter-loading task for a chapter, stepped until the level is loaded and safe to show.
    Task_ChapterLoading* LoadChapter(ChapterId::EChapterId chapter) {
        gScriptManager.SetCurrentChapter(chapter);
        Task_ChapterLoading* task = TaskHandler::New<Task_ChapterLoading>("t");
        if (task == nullptr) {
            return nullptr;
        }
        StepAt(40);
        Task_ChapterLoading::LoadLevelCallback();
        return task;
    }
};

// The movie table: rows with id 0 never match, a chapter in two rows takes the later; row 0 only by
// force.
TEST_F(MovieTaskTest, MovieRowsByChapter) {
    struct Case {
        s32 chapter;
        bool force;
        bool found;
        s32 row;
    };
    for (const Case& c : {Case{6, false, true, 2}, Case{8, false, true, 8}, Case{4, false, true, 4}, Case{0, false, false, 0},
                          Case{9, false, false, 0}, Case{9, true, true, 0}}) {
        Task_ChapterLoading::m_PendingChapterId = c.chapter;
        Task_ChapterLoading::m_MovieFound = false;
        Task_ChapterLoading::m_MovieInfoIndex = -1;
        Task_ChapterLoading::m_ForceLoadGameMovie = c.force;
        Task_ChapterLoading::LoadLevelCallback();
        EXPECT_EQ(Task_ChapterLoading::m_MovieFound, c.found) << c.chapter;
        if (c.found) {
            EXPECT_EQ(Task_ChapterLoading::m_MovieInfoIndex, c.row) << c.chapter;
        }
        EXPECT_FALSE(Task_ChapterLoading::m_ForceLoadGameMovie);
    }
}

// A loading movie: the streams never come, so after the bounded wait it plays unsynchronised; Select
// before the level is safe does nothing; once safe, Select fades it over two seconds (grey 64 at one
// second, 0 at two) and the task asks for the next screen and ends. Row 0's movie re-arms the HOME ban.
TEST_F(MovieTaskTest, ChapterLoadingPlaysSkipsAndFades) {
    FE::gCLIMenuScreenImp.m_bActive = true;
    Task_ChapterLoading* task = LoadChapter(ChapterId::FRONT_END);
    ASSERT_NE(task, nullptr);
    EXPECT_FALSE(FE::gCLIMenuScreenImp.m_bActive) << "the developer menu closes as the load begins";
    s32 ms = 40;
    for (u32 i = 0; i < Task_ChapterLoading::kPreloadWaitUpdates + 4 && FakeMovies::plays == 0; ++i) {
        StepAt(ms += 40);
    }
    ASSERT_EQ(FakeMovies::plays, 1u) << "the wait for the streams is bounded";
    EXPECT_EQ(FakeMovies::name, "loadgame");
    EXPECT_FALSE(FakeMovies::synchronised);
    EXPECT_TRUE(Task_ChapterLoading::mPreloadRequested);
    StepAt(ms += 40);
    StepAt(ms += 40);
    EXPECT_EQ(task->m_State, Task_ChapterLoading::eState_LevelLoading);
    InputManager::MenuInput(InputManager::GetActiveControllerIndex())->SetSelect(true, true);
    StepAt(ms += 40);
    EXPECT_EQ(task->m_State, Task_ChapterLoading::eState_LevelLoading) << "not safe to skip yet";
    Task_ChapterLoading::SetSafeToSkipFMV();
    StepAt(ms += 40);
    StepAt(ms += 40);
    ASSERT_EQ(task->m_State, Task_ChapterLoading::eState_FadeFMV);
    InputManager::MenuInput(InputManager::GetActiveControllerIndex())->SetSelect(false, false);
    const cTime start = Morwel::Clocks::m_Clocks[0];
    Morwel::Clocks::m_Clocks[0] = start + cTime::FromMilliseconds(1000);
    handler.RenderUpdate();
    EXPECT_EQ(FakeMovies::colour, 0x80404040u) << "grey 64 at one second";
    Morwel::Clocks::m_Clocks[0] = start + cTime::FromMilliseconds(2000);
    handler.RenderUpdate();
    EXPECT_EQ(FakeMovies::colour, 0x80000000u);
    EXPECT_FALSE(Task_ChapterLoading::m_CompletedFade) << "two seconds is not more";
    Morwel::Clocks::m_Clocks[0] = start + cTime::FromMilliseconds(2040);
    handler.RenderUpdate();
    static std::vector<std::string> asked;
    asked.clear();
    static const EventHandler::SEvent rows[] = {{"OnActivateFrontEndChapter", [](const char*) {
                                                    asked.push_back("front end");
                                                    return true;
                                                }}};
    EventHandler::SetCommandTable(rows, 1);
    StepAt(ms += 40);
    EXPECT_FALSE(FakeMovies::playing);
    StepAt(ms += 40);
    EventHandler::SetCommandTable(nullptr, 0);
    EXPECT_EQ(asked, (std::vector<std::string>{"front end"}));
    StepAt(ms += 40);
    EXPECT_EQ(handler.TaskCount(), 0u);
}

// "autoskipfmv" skips at the first update once loaded; a task started without the screen pointer runs.
TEST_F(MovieTaskTest, AutoSkipOptionSkipsAtOnce) {
    ASSERT_EQ(Task_ScreenPointer::GetSingletonPtr(), nullptr);
    gScriptManager.SetCurrentChapter(ChapterId::LANGUAGE_SELECT);
    Task_ChapterLoading* task = TaskHandler::New<Task_ChapterLoading>("t");
    ASSERT_NE(task, nullptr);
    Task_ChapterLoading::m_ForceLoadGameMovie = true;  // after the task's construction, which clears it
    Task_ChapterLoading::LoadLevelCallback();
    Task_ChapterLoading::SetSafeToSkipFMV();
    s32 ms = 40;
    while (task->m_State != Task_ChapterLoading::eState_LevelLoaded && ms < 20000) {
        StepAt(ms += 40);
    }
    EXPECT_FLOAT_EQ(FE::gWiiHomeMenuController.m_ManualBanTimeSeconds, 15.0f) << "row 0 re-arms the HOME ban";
    char program[] = "quorvane";
    char option[] = "-autoskipfmv";
    char* argv[] = {program, option};
    Morwel::Framework::CommandLineInstance.Parse(2, argv);
    StepAt(ms += 40);
    Morwel::Framework::CommandLineInstance.Parse(1, argv);
    EXPECT_EQ(task->m_State, Task_ChapterLoading::eState_FadeFMV);
}

// The zone names' "_DD" becomes "_UH" from its first appearance on, within the buffer.
TEST(ZoneExtension, DDBecomesUH) {
    struct Case {
        const char* in;
        s32 size;
        const char* out;
    };
    for (const Case& c : {Case{"Zone_DD", 64, "Zone_UH"}, Case{"Zone_DD_Hall_DD", 64, "Zone_UH"}, Case{"Zone_A", 64, "Zone_A"},
                          Case{"Zone_DD", 6, "Zone_"}, Case{"Zone_DD", 7, "Zone_D"}, Case{"A_DD", 5, "A_UH"},
                          Case{"AB_DDx", 5, "AB_D"}}) {
        char out[64] = "garbage";
        Task_FMVPlayback::ChangeZoneExtensionToUH(c.in, out, c.size);
        EXPECT_STREQ(out, c.out) << c.in << " in " << c.size;
    }
}

// The attract movie cannot be skipped in its first 5,000 ms of in-game time, then any menu button
// stops it. A movie that never starts is given up after a bounded number of tries.
TEST_F(MovieTaskTest, AttractMovieSkippableAfterFiveSecondsAndGivesUpOnADeadMovie) {
    Task_AttractModeFMV* attract = TaskHandler::New<Task_AttractModeFMV>("t");
    ASSERT_NE(attract, nullptr);
    s32 ms = 0;
    while (attract->m_eState != ePollFMV && ms < 2000) {
        StepAt(ms += 40);
    }
    ASSERT_TRUE(FakeMovies::playing);
    InputManager::MenuInput(0)->SetSelect(true, true);
    StepAt(5000);
    EXPECT_TRUE(FakeMovies::playing) << "5,000 ms is not more";
    StepAt(5040);
    EXPECT_FALSE(FakeMovies::playing);
    InputManager::MenuInput(0)->SetSelect(false, false);
    for (int i = 0; i < 4; ++i) StepAt(5080 + 40 * i);
    EXPECT_EQ(handler.TaskCount(), 0u);

    FakeMovies::starts = false;
    FakeMovies::plays = 0;
    attract = TaskHandler::New<Task_AttractModeFMV>("t");
    Morwel::PlatformTraceCapture trace;
    for (int i = 0; i < 60 && handler.TaskCount() > 0; ++i) StepAt(10000 + 40 * i);
    EXPECT_EQ(FakeMovies::plays, kMaxStartAttempts);
    EXPECT_EQ(handler.TaskCount(), 0u) << "ended as if it had played";
    EXPECT_TRUE(trace.Contains("does not start"));
}

// An entity with an agent, to be the active player.
class MoviePlayerEntity : public TestEntityType<MoviePlayerEntity> {
public:
    PluginAgent mAgent;
    static constexpr const char* kTypeName = "HybridMovieTestPlayer";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(MoviePlayerEntity, mAgent), PluginAgent::kKind),
        };
    }
};

// The playback movie waits while a stream is open; while it plays the active player's agent ignores all
// input, and gets it back when the task resumes the game.
TEST_F(MovieTaskTest, PlaybackWaitsForOpenStreamsAndHoldsThePlayersInput) {
    HybridTest::ResetEntities();
    HybridTest::UseStreamBuffers(1, 64 * 1024);
    HybridRegisterTypeList();
    MoviePlayerEntity::sInfo.Register();
    gHybridManager.PreInit(Morwel::GlobalAllocator::GetSingleton());
    MoviePlayerEntity* player = HybridTest::MakeLiveEntity<MoviePlayerEntity>("Player");
    ASSERT_NE(player, nullptr);
    HybridRef ref;
    ref.Register(player);
    cHybridScriptBase::SetActivePlayer(ref);

    ASSERT_TRUE(Task_FMVPlayback::StartNamedFMVCutscene("ns03", false));
    Task_FMVPlayback* task = TaskHandler::New<Task_FMVPlayback>("t");
    ASSERT_NE(task, nullptr);
    SAS::Stream::msSingleton.mState = SAS::STREAMSTATE_OPEN;
    for (int i = 0; i < 5; ++i) StepAt(40 * (i + 1));
    EXPECT_EQ(task->m_eState, eStart) << "a stream is open";
    SAS::Stream::msSingleton.mState = SAS::STREAMSTATE_NULL;
    s32 ms = 200;
    while (!FakeMovies::playing && ms < 2000) StepAt(ms += 40);
    ASSERT_TRUE(FakeMovies::playing);
    EXPECT_EQ(FakeMovies::name, "ns03");
    EXPECT_EQ(player->mAgent.m_IgnoreInput, PluginAgent::ALL);
    FakeMovies::playing = false;
    for (int i = 0; i < 8 && handler.TaskCount() > 0; ++i) StepAt(ms += 40);
    EXPECT_EQ(handler.TaskCount(), 0u);
    EXPECT_EQ(player->mAgent.m_IgnoreInput, PluginAgent::NONE);

    cHybridScriptBase::ResetActivePlayerForTests();
    ref.UnRegister();
    gHybridManager.HybridDestroy(player);
    HybridTest::ResetEntities();
    SAS::Stream::msSingleton.ResetForTests();
}

}  // namespace
