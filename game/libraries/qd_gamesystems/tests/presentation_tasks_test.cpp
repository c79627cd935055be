// Presentation tasks: the handler's list and heap, the screen-to-task map, the command table and the
// autosave-mode tasks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeindex>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "chapter_manager/ChapterManager.h"
#include "presentation/EventHandler.h"
#include "presentation/Tasks/HybridToTaskMap.h"
#include "presentation/Tasks/Task_AutosaveMode.h"
#include "presentation/Tasks/Task_ChapterLoading.h"
#include "presentation/Tasks/Task_FMVPlayback.h"
#include "presentation/Tasks/Task_ScreenPointer.h"
#include "presentation/Tasks/Task_WiiStrapReminder.h"
#include "presentation/Tasks/TaskHandler.h"
#include "script_manager/ScriptManager.h"
#include "storage_system/StorageSystem.h"

namespace Presentation {
// Stand-ins for the storage layer's tasks (it lies above this library).
class Task_Bootup : public ITask {
public:
    bool Init() override { return true; }
    bool Update() override { return true; }
    bool HandleInput(u32) override { return true; }
};
}  // namespace Presentation

namespace {

using namespace Presentation;

std::vector<std::string> gLog;

// Logs its life; answers Init and Update as set, and can queue or signal from its Update.
class LogTask : public ITask {
public:
    explicit LogTask(std::string name, bool init = true, int updatesToRun = 1)
        : mName(std::move(name)), mInit(init), mUpdatesLeft(updatesToRun) {}
    ~LogTask() override { gLog.push_back(mName + " deleted"); }
    bool Init() override {
        gLog.push_back(mName + " init");
        return mInit;
    }
    void DeInit() override { gLog.push_back(mName + " deinit"); }
    bool Update() override {
        gLog.push_back(mName + " update");
        if (mQueueOnUpdate != nullptr) {
            TaskHandler::New<LogTask>("test", std::exchange(mQueueOnUpdate, nullptr));
        }
        if (mSend) {
            SendEvent(EEventId_OnBeginLoadChapter);
        }
        return --mUpdatesLeft <= 0;
    }
    void Render() override { gLog.push_back(mName + " render"); }
    bool HandleInput(u32) override { return true; }
    void RecieveEvent(ETaskEventId id) override { gLog.push_back(mName + " event " + std::to_string(id)); }

    std::string mName;
    bool mInit;
    int mUpdatesLeft;
    const char* mQueueOnUpdate = nullptr;
    bool mSend = false;
};

std::vector<std::string> TakeLog() { return std::exchange(gLog, {}); }

class TaskHandlerTest : public testing::Test {
protected:
    TaskHandlerTest() {
        gLog.clear();
        handler.Init();
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const TaskHandler::STaskItem* node = handler.Head(); node != nullptr; node = node->m_pNext) {
            names.push_back(static_cast<const LogTask*>(node->m_pState)->mName);
        }
        return names;
    }
    TaskHandler handler;
};

// Init runs inside Add; a task whose Init fails is never updated but de-initialised and deleted at the
// next update; tasks step in order and are removed when done, the head moving on; a task added during
// the walk is stepped in the same walk; rendering reaches every task.
TEST_F(TaskHandlerTest, TasksLiveFromAddUntilDone) {
    TaskHandler::New<LogTask>("test", "a", true, 1);
    TaskHandler::New<LogTask>("test", "b", false);
    LogTask* c = TaskHandler::New<LogTask>("test", "c", true, 2);
    ASSERT_NE(c, nullptr);
    c->mQueueOnUpdate = "d";
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"a init", "b init", "c init"}));
    EXPECT_TRUE(handler.GetInstance()->HasTask(c));

    handler.RenderUpdate();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"a render", "b render", "c render"})) << "pending ones too";

    handler.Update();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"a update", "a deinit", "a deleted", "b deinit", "b deleted",
                                                   "c update", "d init", "d update", "d deinit", "d deleted"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"c"})) << "the head moved on";
    EXPECT_EQ(handler.Head()->m_pPrev, nullptr);

    handler.Update();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"c update", "c deinit", "c deleted"}));
    EXPECT_EQ(handler.Head(), nullptr) << "the only task removed leaves the list empty";
    EXPECT_EQ(handler.HeapInUse(), 0u) << "every task and node went back to the heap";
    EXPECT_EQ(handler.Add(nullptr), nullptr);
}

// Removing a task in the middle and at the tail keeps both directions of the list linked.
TEST_F(TaskHandlerTest, MiddleAndTailRemovalKeepTheListLinked) {
    for (const char* name : {"a", "b", "c", "d"}) {
        TaskHandler::New<LogTask>("test", name, true, 100);
    }
    const_cast<ITask*>(handler.Head()->m_pNext->m_pState)->m_bPendingRemove = true;
    const_cast<ITask*>(handler.Head()->m_pNext->m_pNext->m_pNext->m_pState)->m_bPendingRemove = true;
    handler.Update();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(handler.Head()->m_pNext->m_pPrev, handler.Head());
    EXPECT_EQ(handler.Head()->m_pNext->m_pNext, nullptr);
    EXPECT_EQ(handler.TaskCount(), 2u);
}

// An event sent by a task reaches every other queued task in order, never the sender.
TEST_F(TaskHandlerTest, SendEventSkipsTheSender) {
    TaskHandler::New<LogTask>("test", "a", true, 5);
    LogTask* b = TaskHandler::New<LogTask>("test", "b", true, 5);
    TaskHandler::New<LogTask>("test", "c", true, 5);
    TakeLog();
    b->SendEvent(EEventId_PauseMenuOnSelectResume);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"a event 1", "c event 1"}));
}

// A full heap: the task's allocation gives null and nothing is queued; a task whose list node cannot be
// had is destroyed and freed, and Add answers null instead of reporting success.
TEST_F(TaskHandlerTest, HeapExhaustion) {
    std::vector<void*> fillers;
    while (void* block = handler.AllocBlock(sizeof(TaskHandler::STaskItem), "filler")) {
        fillers.push_back(block);
    }
    ASSERT_GT(fillers.size(), 10u);
    EXPECT_EQ(TaskHandler::New<LogTask>("test", "none"), nullptr);
    EXPECT_EQ(handler.Head(), nullptr);

    // Room for one small task, none for its node.
    handler.FreeBlock(fillers.back());
    fillers.pop_back();
    const u32 inUse = handler.HeapInUse();
    struct Small : ITask {
        ~Small() override { gLog.push_back("small deleted"); }
        bool Init() override { return true; }
        bool Update() override { return true; }
        bool HandleInput(u32) override { return true; }
    };
    static_assert(sizeof(Small) <= sizeof(TaskHandler::STaskItem));
    Morwel::PlatformTraceCapture trace;
    EXPECT_EQ(TaskHandler::New<Small>("test"), nullptr);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"small deleted"}));
    EXPECT_EQ(handler.HeapInUse(), inUse) << "the task's block went back";
    EXPECT_EQ(handler.Head(), nullptr);
    EXPECT_TRUE(trace.Contains("task heap full"));
    for (void* block : fillers) {
        handler.FreeBlock(block);
    }
}

// Every task type the program can hold at once fits the task heap together (the constant is raised if
// host tasks outgrow it).
TEST_F(TaskHandlerTest, TheTasksThatLiveTogetherFitTheHeap) {
    ASSERT_NE(TaskHandler::New<Task_ScreenPointer>("t"), nullptr);
    ASSERT_NE(TaskHandler::New<Task_ChapterLoading>("t"), nullptr);
    ASSERT_NE(TaskHandler::New<Task_FMVPlayback>("t"), nullptr);
    ASSERT_NE(TaskHandler::New<Task_AttractModeFMV>("t"), nullptr);
    ASSERT_NE(TaskHandler::New<Task_WiiStrapReminder>("t"), nullptr);
    ASSERT_NE(TaskHandler::New<Task_ScreenExtensionReminder>("t"), nullptr);
    ASSERT_NE(TaskHandler::New<Task_ScreenTransition>("t"), nullptr);
    ASSERT_NE(TaskHandler::New<Task_LanguageSelect>("t"), nullptr);
    ASSERT_NE(TaskHandler::New<Task_BootupFlowControl>("t"), nullptr);
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(TaskHandler::New<Task_ForceEnableAutosaveMode>("t"), nullptr);
        ASSERT_NE(TaskHandler::New<Task_UserSelectAutosaveMode>("t"), nullptr);
        ASSERT_NE(TaskHandler::New<Task_CreateDefaultProfile>("t"), nullptr);
    }
    EXPECT_LE(handler.HeapHighWater(), TaskHandler::kHeapSize);
    for (int i = 0; i < 3; ++i) {
        handler.Update();
    }
    ASSERT_NE(Task_ScreenPointer::GetSingletonPtr(), nullptr) << "the screen pointer stays";
}

// A map entry knows the task it made until the task ends; a second creation while it lives is refused,
// destroying an entry whose task ended does nothing, and destroying a live one marks it for removal.
TEST_F(TaskHandlerTest, MapEntriesFollowTheirTask) {
    gScreenTransition.CreateTask();
    ITask* first = gScreenTransition.m_pTask;
    ASSERT_NE(first, nullptr);
    Morwel::PlatformTraceCapture trace;
    gScreenTransition.CreateTask();
    EXPECT_EQ(gScreenTransition.m_pTask, first);
    EXPECT_EQ(handler.TaskCount(), 1u);
    EXPECT_TRUE(trace.Contains("\"ScreenTransition\" is running already"));
    handler.Update();
    handler.Update();
    EXPECT_EQ(gScreenTransition.m_pTask, nullptr) << "cleared when its task ended (on its second update)";
    gScreenTransition.DestroyTask();
    EXPECT_EQ(handler.TaskCount(), 0u);

    gScreenFMV.CreateTask();
    ASSERT_NE(Task_FMVPlayback::GetSingletonPtr(), nullptr);
    ITask* movie = gScreenFMV.m_pTask;
    gScreenFMV.DestroyTask();
    EXPECT_TRUE(movie->m_bPendingRemove);
    EXPECT_EQ(gScreenFMV.m_pTask, nullptr);
    // The entry forgot its task but the singleton still lives: a second is refused all the same.
    gScreenFMV.CreateTask();
    EXPECT_EQ(handler.TaskCount(), 1u);
    handler.Update();
    EXPECT_EQ(Task_FMVPlayback::GetSingletonPtr(), nullptr);
    gScreenFMV.CreateTask();
    EXPECT_EQ(handler.TaskCount(), 1u);
}

// A memory-card library that only counts card checks and remembers the answers given.
class CountingMemcard : public VellicIface::MemcardInterface {
public:
    void CheckCard(s32) override { ++checks; }
    void MessageDone(VellicIface::MessageChoices choice) override { answers.push_back(choice); }
    void QueueTask(const VellicIface::McTask&) override {}
    int checks = 0;
    std::vector<VellicIface::MessageChoices> answers;
};

// The memory-card game object as the storage layer would drive it.
class FakeGame : public NStorage::VellicGame {
public:
    FakeGame() { m_Memcard = &memcard; }
    void SetAutosave(bool on) override {
        requests.push_back(on);
        GameInterfaceOldAPI::SetAutosave(on);
    }
    CountingMemcard memcard;
    std::vector<bool> requests;
};

// Creators of the storage layer's tasks, recording what was asked for.
std::vector<std::string> gStorageAsked;
template <const char* kName>
ITask* RecordStorage(const char*) {
    gStorageAsked.push_back(kName);
    return TaskHandler::New<Task_Bootup>("storage");
}
constexpr char kBootup[] = "Bootup";
constexpr char kAutosave[] = "Autosave";
constexpr char kLoad[] = "Load";
constexpr char kLoadProfile[] = "LoadProfile";
constexpr char kCreate[] = "Create";
bool gCreateAlive = false;

class CommandTableTest : public TaskHandlerTest {
protected:
    CommandTableTest() {
        storage.m_pVellicGame = &game;
        StorageTaskCreators creators;
        creators.mBootup = &RecordStorage<kBootup>;
        creators.mAutosave = &RecordStorage<kAutosave>;
        creators.mLoad = &RecordStorage<kLoad>;
        creators.mLoadProfile = &RecordStorage<kLoadProfile>;
        creators.mCreate = &RecordStorage<kCreate>;
        creators.mCreateAlive = [] { return gCreateAlive; };
        gStorageTaskCreators = creators;
        gStorageAsked.clear();
        gCreateAlive = false;
        chapters.Initialise(SAS::SlotGroupId("SSGDprGlobal"));
    }
    ~CommandTableTest() override {
        gStorageTaskCreators = StorageTaskCreators();
        gScriptManager.SetCurrentChapter(ChapterId::NONE);
        Task_LanguageSelect::ms_SelectedMenuIndex = -1;
    }
    std::vector<std::type_index> QueuedSince(const TaskHandler::STaskItem* last) const {
        std::vector<std::type_index> types;
        for (const TaskHandler::STaskItem* node = last != nullptr ? last->m_pNext : handler.Head(); node != nullptr;
             node = node->m_pNext) {
            types.emplace_back(typeid(*node->m_pState));
        }
        return types;
    }
    const TaskHandler::STaskItem* Tail() const {
        const TaskHandler::STaskItem* node = handler.Head();
        while (node != nullptr && node->m_pNext != nullptr) {
            node = node->m_pNext;
        }
        return node;
    }

    NStorage::System storage;
    FakeGame game;
    ChapterManager chapters;
};

// Every line as the table and its safe form answer it, in order: the result, the tasks queued and what
// the storage layer was asked for.
TEST_F(CommandTableTest, LinesQueueAndRefuseAsTheTableSays) {
    using T = std::type_index;
    struct Case {
        std::string line;
        bool result;
        std::vector<T> queued;
        std::vector<std::string> storage;
    };
    const std::string longName(240, 'x');
    const std::vector<Case> cases = {
        {"Storage.Bootup", true, {T(typeid(Task_Bootup))}, {"Bootup"}},
        {"storage.bootup", false, {}, {}},
        {"Storage.Bootup  with words", true, {T(typeid(Task_Bootup))}, {"Bootup"}},
        {"Storage.EnableAutosaveMode", false, {T(typeid(Task_ForceEnableAutosaveMode))}, {}},
        {"Storage.CreateNewProfile", true, {}, {}},
        // Before the boot-up check has completed the save and the load are dropped.
        {"Storage.Autosave", true, {}, {}},
        {"Storage.Load", true, {}, {}},
        {"CreateScreenPointer", true, {T(typeid(Task_ScreenPointer))}, {}},
        {"CreateScreenPointer", false, {}, {}},
        {"CreateWiimoteMessageNotifier", true, {}, {}},
        {"TriggerBootupFlow", true, {T(typeid(Task_BootupFlowControl))}, {}},
        {"WiiStrapReminder", true, {T(typeid(Task_WiiStrapReminder))}, {}},
        {"WiiStrapReminder", false, {}, {}},
        {"OnActivateFrontEndChapter", true, {T(typeid(Task_Bootup))}, {"Create"}},
        {"ChapterLoading Global", false, {}, {}},
        {"ChapterLoading gLoBaL", false, {}, {}},
        {"ChapterLoading", false, {}, {}},
        {"ChapterLoading ", false, {}, {}},
        {"ChapterLoading Hub", true, {T(typeid(Task_ChapterLoading))}, {}},
        {"ChapterLoading Hub", true, {}, {}},
        {"ChapterLoading " + longName, true, {}, {}},
        {"LoadProfile", true, {T(typeid(Task_Bootup))}, {"LoadProfile"}},
        {"FMVPlayback", false, {}, {}},
        {"FMVPlayback ", false, {}, {}},
        {"FMVPlayback Intro 1", true, {}, {}},
        {"FMVPlayback " + std::string(64, 'm') + " 1", false, {}, {}},
        {"FMVPlayback Intro " + std::string(32, '1'), false, {}, {}},
        {"RegisterCLI", true, {}, {}},
        {"HybridScreenActivateMappedTask", false, {}, {}},
        {"HybridScreenActivateMappedTask ScreenTransition", true, {T(typeid(Task_ScreenTransition))}, {}},
        {"HybridScreenActivateMappedTask ScreenTransition", true, {}, {}},
        {"HybridScreenActivateMappedTask screentransition", true, {}, {}},
        {"HybridScreenActivateMappedTask ScreenBootupMemcardCheck", true, {T(typeid(Task_Bootup))}, {"Bootup"}},
        {"HybridScreenAquireFocus", false, {}, {}},
        {"Navigation.ChapterManager.LoadArtLevel", false, {}, {}},
        {"Navigation.ChapterManager.LoadArtLevel Global", false, {}, {}},
        {"Navigation.ChapterManager.LoadArtLevel ../Global", false, {}, {}},
        {"OnLanguageMenuSelectItem", false, {}, {}},
        {"OnLanguageMenuSelectItem 2x", false, {}, {}},
        {"Presentation.Screens.ActivateScreenWithFocus ScreenFMV", false, {}, {}},
        {"", false, {}, {}},
        {std::string(255, 'A'), false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 60));
        gStorageAsked.clear();
        const TaskHandler::STaskItem* tail = Tail();
        EXPECT_EQ(EventHandler::RunCommandString(c.line.c_str()), c.result);
        EXPECT_EQ(QueuedSince(tail), c.queued);
        EXPECT_EQ(gStorageAsked, c.storage);
    }
    EXPECT_EQ(Task_LanguageSelect::ms_SelectedMenuIndex, -1) << "no number read";

    // Once the boot-up check has completed: one save or load per command.
    game.m_TaskBootupCheck.m_bCompleted = true;
    gStorageAsked.clear();
    EXPECT_TRUE(EventHandler::RunCommandString("Storage.Autosave"));
    EXPECT_TRUE(EventHandler::RunCommandString("Storage.Autosave"));
    EXPECT_TRUE(EventHandler::RunCommandString("Storage.Load"));
    EXPECT_EQ(gStorageAsked, (std::vector<std::string>{"Autosave", "Autosave", "Load"}));

    // A create task alive refuses a second.
    gCreateAlive = true;
    EXPECT_FALSE(EventHandler::RunCommandString("OnActivateFrontEndChapter"));
}

// A line of 256 characters or more is refused whole with one trace; one of 255 is run.
TEST_F(CommandTableTest, LongLinesAreRefused) {
    Morwel::PlatformTraceCapture trace;
    const std::string fits = "ChapterLoading " + std::string(240, 'h');
    ASSERT_EQ(fits.size(), 255u);
    EXPECT_TRUE(EventHandler::RunCommandString(fits.c_str()));
    const std::string tooLong = fits + "h";
    EXPECT_FALSE(EventHandler::RunCommandString(tooLong.c_str()));
    EXPECT_FALSE(EventHandler::RunCommandString((tooLong + std::string(5000, 'h')).c_str()));
    EXPECT_TRUE(trace.Contains("command line of 256 or more characters refused"));
    EXPECT_EQ(handler.TaskCount(), 1u);
    EXPECT_FALSE(EventHandler::RunCommandString(nullptr));
}

// Profile numbers and menu indexes are read only from a whole decimal word; a profile number outside the
// profiles leaves the index as it was. Preparing a profile makes chapter 1's chapter current.
TEST_F(CommandTableTest, NumbersAreReadWhole) {
    game.m_TaskParams.m_ActiveProfileIndex = 7;
    struct Case {
        const char* line;
        s32 index;
    };
    for (const Case& c : {Case{"Storage.PrepareNewProfile 3", 3}, Case{"Storage.PrepareNewProfile 103", 103},
                          Case{"Storage.PrepareNewProfile 104", 103}, Case{"Storage.PrepareNewProfile -1", 103},
                          Case{"Storage.PrepareNewProfile 0", 0}, Case{"Storage.PrepareNewProfile 5x", 0},
                          Case{"Storage.PrepareNewProfile  5", 0}, Case{"Storage.PrepareNewProfile 99999999999", 0},
                          Case{"Storage.PrepareNewProfile", 0}, Case{"Storage.PrepareNewProfile ", 0}}) {
        SCOPED_TRACE(c.line);
        EXPECT_TRUE(EventHandler::RunCommandString(c.line));
        EXPECT_EQ(game.m_TaskParams.m_ActiveProfileIndex, c.index);
    }
    EXPECT_EQ(gScriptManager.GetCurrentChapter(), 1);

    EXPECT_TRUE(EventHandler::RunCommandString("OnLanguageMenuSelectItem 2"));
    EXPECT_EQ(Task_LanguageSelect::ms_SelectedMenuIndex, 2);
    EXPECT_TRUE(EventHandler::RunCommandString("OnLanguageMenuSelectItem -4"));
    EXPECT_EQ(Task_LanguageSelect::ms_SelectedMenuIndex, -4);
    EXPECT_FALSE(EventHandler::RunCommandString("OnLanguageMenuSelectItem 0x2"));
    EXPECT_EQ(Task_LanguageSelect::ms_SelectedMenuIndex, -4);
}

// Only a chapter the chapter data names is loaded, by enumerator or level name.
TEST_F(CommandTableTest, LoadArtLevelLoadsOnlyKnownChapters) {
    EXPECT_FALSE(EventHandler::RunCommandString("Navigation.ChapterManager.LoadArtLevel Hub"));
    EXPECT_STREQ(chapters.GetCurrentChapterName(), "");
    EXPECT_TRUE(EventHandler::RunCommandString("Navigation.ChapterManager.LoadArtLevel LanguageSelect"));
    EXPECT_STREQ(chapters.GetCurrentChapterName(), "LanguageSelect");
    EXPECT_EQ(gScriptManager.GetCurrentChapter(), ChapterId::LANGUAGE_SELECT);
    EXPECT_TRUE(EventHandler::RunCommandString("Navigation.ChapterManager.LoadArtLevel FRONT_END"));
    EXPECT_EQ(gScriptManager.GetCurrentChapter(), ChapterId::FRONT_END);
    EXPECT_FALSE(EventHandler::RunCommandString("Navigation.ChapterManager.LoadArtLevel NONE"));
    EXPECT_EQ(gScriptManager.GetCurrentChapter(), ChapterId::FRONT_END);
}

// Each command that reaches a row leaves one trace line with its word and result; lines that reach no
// row leave none.
TEST_F(CommandTableTest, EachCommandIsTraced) {
    Morwel::PlatformTraceCapture trace;
    EventHandler::RunCommandString("ChapterLoading Global");
    EventHandler::RunCommandString("RegisterCLI");
    EventHandler::RunCommandString("ChapterLoading Caf\x01");
    EventHandler::RunCommandString("FocussedScreenPointerShow");
    const std::vector<std::string> lines = trace.Lines();
    ASSERT_EQ(lines.size(), 3u) << trace.Text();
    EXPECT_EQ(lines[0], "Presentation command ChapterLoading \"Global\": false\n");
    EXPECT_EQ(lines[1], "Presentation command RegisterCLI: true\n");
    EXPECT_EQ(lines[2], "Presentation command ChapterLoading (argument of 4 characters not shown): false\n");
}

// Forcing autosave on with autosave already enabled and a good card: three updates reach the success
// state without a set-autosave request, and the fourth ends the task.
TEST_F(CommandTableTest, ForceEnableWithAutosaveOnFinishesWithoutARequest) {
    game.m_TaskBootupCheck.m_bCompleted = true;
    game.m_Card.m_Status = Morwel::MEMCARD::STATUS_OK;
    game.m_TaskSetAutosave.m_bAutosaveEnabled = true;
    EXPECT_FALSE(EventHandler::RunCommandString("Storage.EnableAutosaveMode"));
    auto* task = static_cast<Task_ForceEnableAutosaveMode*>(const_cast<ITask*>(handler.Head()->m_pState));
    handler.Update();
    EXPECT_EQ(game.memcard.checks, 1);
    EXPECT_EQ(task->m_State, Task_ForceEnableAutosaveMode::eState_PollCheckCard);
    // A guideline message waiting during the check is answered with option 0 at each update.
    game.m_TRCMessages.m_bWaitingForResponse = true;
    handler.Update();
    EXPECT_EQ(game.memcard.answers, std::vector<VellicIface::MessageChoices>{VellicIface::CHOICE_OPTION1});
    EXPECT_FALSE(game.m_TRCMessages.m_bWaitingForResponse);
    EXPECT_EQ(task->m_State, Task_ForceEnableAutosaveMode::eState_PollCheckCard);
    game.m_TaskCheckCard.m_bCompleted = true;
    game.m_TaskCheckCard.m_Result = Morwel::MEMCARD::RESULT_SUCCESS;
    handler.Update();
    handler.Update();
    EXPECT_EQ(task->m_State, Task_ForceEnableAutosaveMode::eState_EnableAutosaveModeSuccess);
    EXPECT_TRUE(game.requests.empty());
    handler.Update();
    EXPECT_EQ(handler.Head(), nullptr);
}

// The failures: no boot-up check, a running memory-card task, a failed check, a card not OK, autosave
// still off after the request; each ends in the failed state.
TEST_F(CommandTableTest, ForceEnableFailures) {
    struct Case {
        const char* what;
        bool bootup;
        Morwel::MEMCARD::MemcardTask active;
        Morwel::MEMCARD::TaskResult result;
        bool cardOK;
        bool enabledAfter;
        std::vector<bool> requests;
    };
    using namespace Morwel::MEMCARD;
    for (const Case& c : {Case{"no boot-up check", false, TASK_NONE, RESULT_SUCCESS, true, true, {}},
                          Case{"a task running", true, TASK_SAVE, RESULT_SUCCESS, true, true, {}},
                          Case{"check failed", true, TASK_NONE, RESULT_FAILED, true, true, {}},
                          Case{"card not OK", true, TASK_NONE, RESULT_SUCCESS, false, true, {}},
                          Case{"still off", true, TASK_NONE, RESULT_SUCCESS, true, false, {true}},
                          Case{"turned on", true, TASK_NONE, RESULT_SUCCESS, true, true, {true}}}) {
        SCOPED_TRACE(c.what);
        FakeGame fresh;
        storage.m_pVellicGame = &fresh;
        fresh.m_TaskBootupCheck.m_bCompleted = c.bootup;
        fresh.m_ActiveTask = c.active;
        Task_ForceEnableAutosaveMode task;
        ASSERT_TRUE(task.Init());
        for (int i = 0; i < 8 && !task.Update(); ++i) {
            // The card check reports the card's status as it completes.
            fresh.m_Card.m_Status = c.cardOK ? STATUS_OK : STATUS_UNKNOWN;
            fresh.m_TaskCheckCard.m_bCompleted = true;
            fresh.m_TaskCheckCard.m_Result = c.result;
            if (task.m_State == Task_ForceEnableAutosaveMode::eState_PollSetAutosaveModeOn) {
                fresh.m_TaskSetAutosave.m_bCompleted = true;
                fresh.m_TaskSetAutosave.m_bAutosaveEnabled = c.enabledAfter;
            }
        }
        const bool success = std::string(c.what) == "turned on";
        EXPECT_EQ(task.m_State, success ? Task_ForceEnableAutosaveMode::eState_EnableAutosaveModeSuccess
                                        : Task_ForceEnableAutosaveMode::eState_EnableAutosaveModeFailed);
        EXPECT_EQ(fresh.requests, c.requests);
        storage.m_pVellicGame = &game;
    }
}

// The player's toggle turns an enabled autosave off and a disabled one on; before the boot-up check it
// only completes.
TEST_F(CommandTableTest, UserSelectTogglesTheMode) {
    for (const bool enabled : {true, false}) {
        FakeGame fresh;
        storage.m_pVellicGame = &fresh;
        fresh.m_TaskBootupCheck.m_bCompleted = true;
        fresh.m_TaskSetAutosave.m_bAutosaveEnabled = enabled;
        Task_UserSelectAutosaveMode task;
        ASSERT_TRUE(task.Init());
        EXPECT_FALSE(task.Update());
        EXPECT_FALSE(task.Update());
        EXPECT_EQ(fresh.requests, std::vector<bool>{!enabled});
        EXPECT_EQ(task.m_AutosaveEnable, !enabled);
        EXPECT_FALSE(task.Update()) << "waits for the request";
        fresh.m_TaskSetAutosave.m_bCompleted = true;
        EXPECT_FALSE(task.Update());
        EXPECT_EQ(task.m_State, Task_UserSelectAutosaveMode::eState_Complete);
        EXPECT_TRUE(task.Update());
    }
    FakeGame early;
    storage.m_pVellicGame = &early;
    Task_UserSelectAutosaveMode task;
    ASSERT_TRUE(task.Init());
    EXPECT_FALSE(task.Update());
    EXPECT_TRUE(task.Update());
    EXPECT_TRUE(early.requests.empty());
    storage.m_pVellicGame = &game;
}

}  // namespace
