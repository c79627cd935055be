// The storage module's own rules against a library double that records what it is asked and lets the
// test play its callbacks: the message record and answers, the task records and their completions,
// the task starts and their slots, the pump and the reset hold, the exits.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "framework/core/input/NGCResetButton.h"
#include "modules/Storage/GameInterfaceREV.h"
#include "platform/os.h"
#include "testing/budget_allocator.h"

namespace {

using namespace Morwel::MEMCARD;
using Strings = std::vector<std::string>;

std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) out += static_cast<char>(*text);
    return out;
}

// Records every call as a line; Update answers `active`.
class FakeMemcard : public VellicIface::MemcardInterface {
public:
    // Load descriptions handed over with the jobs, freed as the library would.
    void FreeSlots() {
        for (VellicIface::McTask& slot : slots) {
            if (slot.mTask == VellicIface::TASK_LOAD) VellicIface::FreeLoadInfos(slot);
        }
    }
    void FindEntries(const char* pattern, const VellicIface::TitleInfo*) override { Add("FindEntries(" + std::string(pattern) + ")"); }
    void CheckCard(s32 card) override { Add("CheckCard(" + std::to_string(card) + ")"); }
    void MessageDone(VellicIface::MessageChoices choice) override { Add("MessageDone(" + std::to_string(choice) + ")"); }
    void SetMessage(s32 state, u32 flags) override {
        char line[48];
        std::snprintf(line, sizeof line, "SetMessage(%d,0x%X)", state, flags);
        Add(line);
    }
    VellicIface::MemcardTask Update(u32 elapsed) override {
        Add("Update(" + std::to_string(elapsed) + ")");
        return active;
    }
    void StartJob(VellicIface::MemcardTask main, const VellicIface::McTask* tasks, u32 count) override {
        Add("StartJob(" + std::to_string(main) + "," + std::to_string(count) + ")");
        for (u32 i = 0; i < count; ++i) slots.push_back(tasks[i]);
    }
    void QueueTask(const VellicIface::McTask& task) override {
        Add("QueueTask(" + std::to_string(task.mTask) + ")");
        slots.push_back(task);
    }
    void Load(const char* entry, void* header, u32 headerSize, void* body, u32 bodySize, const char16_t*,
              const char16_t*, const VellicIface::TitleInfo*) override {
        Add("Load(" + std::string(entry) + "," + (header != nullptr ? "header" : "-") + "," + std::to_string(headerSize) +
            "," + (body != nullptr ? "body" : "-") + "," + std::to_string(bodySize) + ")");
    }
    void SetEntryList(const char** names, u32 count) override { Add("SetEntryList(" + std::string(names[0]) + "," + std::to_string(count) + ")"); }
    bool IsResettable() const override { return resettable; }
    void RefreshBlockSize() override { Add("RefreshBlockSize"); }

    void Add(const std::string& line) { calls.push_back(line); }
    Strings calls;
    std::vector<VellicIface::McTask> slots;
    VellicIface::MemcardTask active = VellicIface::TASK_NONE;
    bool resettable = true;
};

Strings gDebugLines;
void RecordDebug(const char* format, ...) {
    char line[2048];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    gDebugLines.push_back(line);
}

int gYields = 0;
void CountYield(s32 milliseconds) { gYields += milliseconds; }

Strings gSteps;
void RecordStep(const char* call) { gSteps.push_back(call); }
std::vector<Platform::SystemExit> gStorageExits;
bool TakeStorageExit(const Platform::SystemExitRequest& request) {
    gStorageExits.push_back(request.kind);
    return true;
}

class StorageModule : public ::testing::Test {
protected:
    void SetUp() override {
        gStorageSystemAllocator = &mStorageHeap;
        gVCAllocator = &mLibraryHeap;
        Vellic::gAllocator = &mLibraryHeap;
        SetPumpYield(&CountYield);
        gYields = 0;
        gDebugLines.clear();
        NGCResetButton::ResetForTests();
        mGame.m_Memcard = &mMemcard;
        mGame.SetEntryName("TYV2");
        mGame.m_TaskParams.m_HeaderSize = 56;
        mGame.m_TaskParams.m_BodySize = 1000;
        mGame.m_TaskParams.m_pFileHeader = mHeader;
        mGame.m_TaskParams.m_pFileBody = mBody;
    }
    void TearDown() override {
        mMemcard.FreeSlots();
        mGame.m_Memcard = nullptr;
        SetPumpYield(nullptr);
        SetLeaveStepObserver(nullptr);
        Platform::SetSystemExitHook(nullptr);
        g_pfnDebugPrint = nullptr;
        NGCResetButton::ResetForTests();
        Vellic::gAllocator = nullptr;
        gStorageSystemAllocator = nullptr;
        gVCAllocator = nullptr;
    }
    void Show(s32 count, const Strings& options) {
        std::vector<std::u16string> wide;
        for (const std::string& option : options) wide.emplace_back(option.begin(), option.end());
        std::vector<const char16_t*> pointers;
        for (const std::u16string& option : wide) pointers.push_back(option.c_str());
        mGame.ShowMessage(u"Question", count, pointers.data());
    }

    Testing::BudgetAllocator mStorageHeap;
    Testing::BudgetAllocator mLibraryHeap;
    FakeMemcard mMemcard;
    GameInterfaceCommon mGame;
    u8 mHeader[56] = {};
    u8 mBody[1000] = {};
};

// An answer goes to the library only while a question waits; option index 1 is the second choice, and
// answering empties the message and its options.
TEST_F(StorageModule, AnswersGoToTheLibraryOnlyForAWaitingQuestion) {
    mGame.SelectOption(0);
    EXPECT_TRUE(mMemcard.calls.empty());
    Show(2, {"Yes", "No"});
    EXPECT_TRUE(mGame.m_TRCMessages.m_bWaitingForResponse);
    mGame.SelectOption(1);
    EXPECT_EQ(mMemcard.calls, Strings{"MessageDone(2)"});
    EXPECT_FALSE(mGame.m_TRCMessages.m_bWaitingForResponse);
    EXPECT_EQ(mGame.m_TRCMessages.GetTRCMessage(), nullptr);
    EXPECT_EQ(mGame.m_TRCMessages.GetMessageOption(0), nullptr);
    EXPECT_EQ(mGame.m_TRCMessages.m_nOptions, 0);
    mGame.SelectOption(0);
    EXPECT_EQ(mMemcard.calls.size(), 1u) << "one answer per question";
}

// The message text and options are kept within their fields: six options are stored as four with the
// count kept, an option of 62 characters stays and one of 63 is emptied, a message of 1,024
// characters is dropped, no options waits for nothing, and clearing the message keeps the question.
TEST_F(StorageModule, MessagesAndOptionsAreKeptWithinTheirFields) {
    Show(6, {"a", "b", "c", "d", "e", "f"});
    EXPECT_EQ(mGame.m_TRCMessages.m_nOptions, 6);
    EXPECT_EQ(Narrow(mGame.m_TRCMessages.GetMessageOption(3)), "d");
    EXPECT_TRUE(mGame.m_TRCMessages.m_bWaitingForResponse);

    Show(2, {std::string(62, 'x'), std::string(63, 'y')});
    EXPECT_EQ(Narrow(mGame.m_TRCMessages.GetMessageOption(0)), std::string(62, 'x'));
    EXPECT_EQ(mGame.m_TRCMessages.GetMessageOption(1), nullptr);
    EXPECT_EQ(mGame.m_TRCMessages.GetMessageOption(2), nullptr) << "slots past the count are emptied";

    const std::u16string longest(1023, u'm'), tooLong(1024, u'n');
    mGame.ShowMessage(longest.c_str(), 0, nullptr);
    EXPECT_EQ(Narrow(mGame.m_TRCMessages.GetTRCMessage()).size(), 1023u);
    mGame.ShowMessage(nullptr, 0, nullptr);
    EXPECT_EQ(Narrow(mGame.m_TRCMessages.GetTRCMessage()).size(), 1023u) << "no text keeps the text";
    mGame.ShowMessage(tooLong.c_str(), 0, nullptr);
    EXPECT_EQ(mGame.m_TRCMessages.GetTRCMessage(), nullptr);

    mGame.m_TRCMessages.m_bWaitingForResponse = false;
    mGame.ShowMessage(u"Saving", 0, nullptr);
    EXPECT_FALSE(mGame.m_TRCMessages.m_bWaitingForResponse);
    Show(1, {"OK"});
    mGame.ClearMessage();
    EXPECT_EQ(Narrow(mGame.m_TRCMessages.GetTRCMessage()), "Question");
    EXPECT_EQ(mGame.m_TRCMessages.GetMessageOption(0), nullptr);
    mGame.SelectOption(0);
    EXPECT_EQ(mMemcard.calls, Strings{"MessageDone(1)"}) << "a cleared message still takes its answer";
}

// The message switches as the library's SetMessage calls.
TEST_F(StorageModule, MessageSwitches) {
    mGame.ShowCheckingMessage(true);
    mGame.ShowCheckingMessage(false);
    mGame.ShowNoCardMessage();
    mGame.HideNoCardMessage();
    mGame.ShowSaveGameWarningMessage(false);
    mGame.ShowSaveGameWarningMessage(true);
    mGame.HideSaveGameWarningMessage();
    mGame.HideSaveGameCompleteMessage();
    mGame.ShowLoadMessages();
    EXPECT_EQ(mMemcard.calls, (Strings{"SetMessage(0,0x1)", "SetMessage(1,0x1)", "SetMessage(0,0x2)", "SetMessage(1,0x2)",
                                       "SetMessage(0,0x200)", "SetMessage(0,0x200)", "SetMessage(2,0x200)",
                                       "SetMessage(1,0x200)", "SetMessage(1,0x400)", "SetMessage(0,0xF00C)"}));
}

// The autosave flag: set by a successful enable, cleared by a successful disable and by a removed
// card, kept by a failure (which records the card's status instead).
TEST_F(StorageModule, AutosaveFlagFollowsOnlySuccessfulAnswers) {
    mGame.SetAutosaveDone(RESULT_SUCCESS, STATUS_OK, AUTOSAVE_ENABLE);
    EXPECT_TRUE(mGame.m_TaskSetAutosave.IsAutosaveEnabled());
    mGame.SetAutosaveDone(RESULT_FAILED, STATUS_NO_CARD, AUTOSAVE_DISABLE);
    EXPECT_TRUE(mGame.m_TaskSetAutosave.IsAutosaveEnabled());
    EXPECT_TRUE(mGame.m_TaskSetAutosave.IsCompleted());
    EXPECT_EQ(mGame.m_TaskSetAutosave.m_Result, RESULT_FAILED);
    EXPECT_EQ(mGame.m_Card.GetCardStatus(), STATUS_NO_CARD);
    mGame.m_Card.m_Status = STATUS_OK;
    mGame.SetAutosaveDone(RESULT_SUCCESS, STATUS_CARD_DAMAGED, AUTOSAVE_DISABLE);
    EXPECT_FALSE(mGame.m_TaskSetAutosave.IsAutosaveEnabled());
    EXPECT_EQ(mGame.m_Card.GetCardStatus(), STATUS_OK) << "a success leaves the card's status";
    mGame.SetAutosaveDone(RESULT_SUCCESS, STATUS_OK, AUTOSAVE_ENABLE);
    mGame.CardRemoved();
    EXPECT_FALSE(mGame.m_TaskSetAutosave.IsAutosaveEnabled());
    EXPECT_TRUE(mGame.m_CardRemoved.m_bWasCardRemoved);
}

TEST_F(StorageModule, CardIsGoodWhenOkOrChanged) {
    for (CardStatus status : {STATUS_OK, STATUS_CARD_CHANGED, STATUS_NO_CARD, STATUS_CARD_REMOVED, STATUS_UNKNOWN}) {
        Card card;
        card.m_Status = status;
        EXPECT_EQ(card.IsOK(), status == STATUS_OK || status == STATUS_CARD_CHANGED) << status;
    }
}

// Results and statuses traced by name; the ones without a name by number.
TEST_F(StorageModule, DisplayResultTexts) {
    g_pfnDebugPrint = &RecordDebug;
    DisplayResult(RESULT_CANCELLED, STATUS_INSUFFICIENT_HOME_FILE);
    DisplayResult(RESULT_RETRY, STATUS_RETRY_BOOT_FLOW);
    DisplayResult(RESULT_SUCCESS, static_cast<CardStatus>(18));
    EXPECT_EQ(gDebugLines, (Strings{"TaskResult: RESULT_CANCELLED;", "CardStatus: STATUS_INSUFFICIENT_HOME_FILE",
                                    "Unknown TaskResult: 3", "Unknown CardStatus: 16", "TaskResult: RESULT_SUCCESS;",
                                    "Unknown CardStatus: 18"}));
    g_pfnDebugPrint = nullptr;
    gDebugLines.clear();
    DisplayResult(RESULT_SUCCESS, STATUS_OK);
    EXPECT_TRUE(gDebugLines.empty());
}

// Found entries: four names and records are kept, later ones dropped; a count above four reads only
// the four names; a not-found entry changes nothing, not even the corrupted flag, which otherwise
// follows the last entry.
TEST_F(StorageModule, FoundEntriesKeepFourNames) {
    mGame.GetTaskFindEntries()->Init();
    mGame.TASK_FindEntries();
    EXPECT_EQ(mMemcard.calls, Strings{"FindEntries(TYV2*)"});
    const char* names[] = {"TYV20", "TYV21", "TYV22", "TYV23", "TYV24"};
    for (int i = 0; i < 5; ++i) {
        mGame.FoundEntry(VellicIface::EntryInfo{names[i], i == 4 ? STATUS_ENTRY_CORRUPTED : STATUS_OK, 3, 100});
    }
    TaskFindEntries& found = *mGame.GetTaskFindEntries();
    EXPECT_EQ(found.m_Count, 4);
    EXPECT_TRUE(found.WasEntryFound("TYV23"));
    EXPECT_FALSE(found.WasEntryFound("TYV24"));
    EXPECT_FALSE(found.WasEntryFound("tyv20")) << "names compare exactly";
    EXPECT_EQ(found.m_pEntryInfo[3]->mUserDataSize, 100u);
    EXPECT_TRUE(found.m_bEntryFoundWasCorrupted);
    mGame.FoundEntry(VellicIface::EntryInfo{"TYV25", STATUS_ENTRY_NOT_FOUND, 0, 0});
    EXPECT_EQ(found.m_Count, 4);
    EXPECT_TRUE(found.m_bEntryFoundWasCorrupted);
    found.m_Count = 6;
    EXPECT_TRUE(found.WasEntryFound("TYV20"));
    EXPECT_FALSE(found.WasEntryFound(""));
    mGame.FindEntriesDone(STATUS_OK);
    EXPECT_TRUE(found.IsCompleted());
}

// The boot-up check with no profile queues the check alone; with profile 0 it also searches every
// entry and loads "TYV20" with no buffers and the sizes the game's LoadReady will give.
TEST_F(StorageModule, BootupCheckSlotsByProfile) {
    mGame.m_TaskParams.m_ActiveProfileIndex = -1;
    mGame.TASK_BootupCheck();
    ASSERT_EQ(mMemcard.calls, Strings{"StartJob(2,1)"});
    ASSERT_EQ(mMemcard.slots.size(), 1u);
    const VellicIface::BootupCheckParams& params = mMemcard.slots[0].mDetails.mBootupCheck.mBootupParams;
    EXPECT_STREQ(params.mEntryNamePattern, "TYV2*");
    EXPECT_EQ(Narrow(params.mSaveReqs[0]->mSaveInfo.mREVInfo.mDeleteScreen), "Delete Screen 1");
    EXPECT_EQ(mMemcard.slots[0].mDetails.mBootupCheck.mCardStatus, STATUS_UNKNOWN);
    EXPECT_EQ(mGame.m_pSaveInfoType1->mREVInfo.mFilePermission, Vellic::REV_FILE_PERM_OWNER);

    mMemcard.calls.clear();
    mMemcard.slots.clear();
    mGame.m_TaskParams.m_ActiveProfileIndex = 0;
    mGame.TASK_BootupCheck();
    ASSERT_EQ(mMemcard.calls, Strings{"StartJob(2,3)"});
    ASSERT_EQ(mMemcard.slots.size(), 3u);
    EXPECT_EQ(mMemcard.slots[0].mTask, VellicIface::TASK_BOOTUPCHECK);
    EXPECT_EQ(mMemcard.slots[1].mTask, VellicIface::TASK_FINDENTRIES);
    EXPECT_STREQ(mMemcard.slots[1].mDetails.mFindEntries.mEntryNamePattern, "*");
    EXPECT_EQ(mMemcard.slots[2].mTask, VellicIface::TASK_LOAD);
    const VellicIface::LoadInfo& load = mMemcard.slots[2].mDetails.mLoad.mLoadInfos[0];
    EXPECT_STREQ(load.mEntryName, "TYV20");
    EXPECT_EQ(load.mHeader, nullptr);
    EXPECT_EQ(load.mBody, nullptr);
    EXPECT_EQ(load.mHeaderSize, 56u);
    EXPECT_EQ(load.mBodySize, 1000u);
    EXPECT_FALSE(load.mTryLoad);
}

// LoadReady hands out the module's buffers and goes on only when the stored sizes are the task's.
TEST_F(StorageModule, LoadReadyCancelsSizesOtherThanTheTasks) {
    struct Case {
        u32 header, body;
        TaskStatus answer;
    };
    for (const Case& c : {Case{56, 1000, VellicIface::TASK_CONTINUE}, Case{56, 1001, VellicIface::TASK_CANCEL},
                          Case{57, 1000, VellicIface::TASK_CANCEL}, Case{0, 0, VellicIface::TASK_CANCEL}}) {
        void* header = nullptr;
        void* body = nullptr;
        EXPECT_EQ(mGame.LoadReady("TYV20", c.header, c.body, header, body), c.answer) << c.header << "," << c.body;
        EXPECT_EQ(header, mHeader);
        EXPECT_EQ(body, mBody);
        EXPECT_FALSE(mGame.m_TaskLoad.IsCompleted());
    }
}

// Task starts: a load names the task's sizes for the buffers it passes; save, delete and set-autosave
// go through the queue with their descriptions.
TEST_F(StorageModule, TaskStartsDescribeTheirTasks) {
    mGame.TASK_Load(true, false);
    mGame.TASK_Save();
    mGame.SetAutosave(true);
    mGame.SetAutosave(false);
    mGame.TASK_Delete();
    EXPECT_EQ(mMemcard.calls, (Strings{"Load(TYV20,header,56,-,1000)", "QueueTask(8)", "QueueTask(128)", "QueueTask(128)",
                                       "SetEntryList(TYV20,1)", "QueueTask(32)"}));
    ASSERT_EQ(mMemcard.slots.size(), 4u);
    EXPECT_STREQ(mMemcard.slots[0].mDetails.mSave.mEntryName, "TYV20");
    EXPECT_EQ(mMemcard.slots[0].mDetails.mSave.mHeader, mHeader);
    EXPECT_EQ(mMemcard.slots[0].mDetails.mSave.mSaveInfo.mBodySize, 1000u);
    EXPECT_EQ(mMemcard.slots[1].mDetails.mSetAutosave.mState, AUTOSAVE_ENABLE);
    EXPECT_EQ(mMemcard.slots[2].mDetails.mSetAutosave.mState, AUTOSAVE_DISABLE);
    EXPECT_EQ(mMemcard.slots[2].mDetails.mSetAutosave.mCardId, kFlashCard);
    EXPECT_STREQ(mMemcard.slots[3].mDetails.mDelete.mEntryNames[0], "TYV20");
    EXPECT_FALSE(mGame.m_TaskSave.IsCompleted());
    EXPECT_FALSE(mGame.m_TaskSetAutosave.IsCompleted());
}

// A failure completes the record of the task the library last reported running, with its result; a
// corrupted entry marks the load.
TEST_F(StorageModule, FailuresCompleteTheActiveTasksRecord) {
    mGame.m_ActiveTask = TASK_LOAD;
    mGame.m_TaskLoad.Prepare();
    mGame.Failed(RESULT_FAILED, STATUS_NO_CARD);
    EXPECT_TRUE(mGame.m_TaskLoad.IsCompleted());
    EXPECT_FALSE(mGame.m_TaskLoad.m_bLoadDataCorrupted);
    mGame.m_TaskLoad.Prepare();
    mGame.Failed(RESULT_CANCELLED, STATUS_ENTRY_CORRUPTED);
    EXPECT_TRUE(mGame.m_TaskLoad.m_bLoadDataCorrupted);
    EXPECT_EQ(mGame.m_TaskLoad.m_Result, RESULT_CANCELLED);

    mGame.m_ActiveTask = TASK_SAVE;
    mGame.m_TaskSave.m_bCompleted = false;
    mGame.Failed(RESULT_FAILED, STATUS_INSUFFICIENT_HOME_BLOCK);
    EXPECT_TRUE(mGame.m_TaskSave.IsCompleted());
    EXPECT_EQ(mGame.m_TaskSave.GetResult(), RESULT_FAILED);
    EXPECT_EQ(mGame.m_Card.GetCardStatus(), STATUS_INSUFFICIENT_HOME_BLOCK);

    mGame.m_ActiveTask = TASK_SETAUTOSAVE;
    mGame.m_TaskSetAutosave.m_bCompleted = false;
    mGame.m_TaskSetAutosave.m_bAutosaveEnabled = true;
    mGame.Failed(RESULT_FAILED, STATUS_OK);
    EXPECT_TRUE(mGame.m_TaskSetAutosave.IsCompleted());
    EXPECT_TRUE(mGame.m_TaskSetAutosave.IsAutosaveEnabled());

    mGame.m_ActiveTask = TASK_NONE;
    mGame.m_TaskSave.m_bCompleted = false;
    mGame.Failed(RESULT_FAILED, STATUS_CARD_DAMAGED);
    EXPECT_FALSE(mGame.m_TaskSave.IsCompleted());
    EXPECT_EQ(mGame.m_Card.GetCardStatus(), STATUS_CARD_DAMAGED);
}

// The pump: nothing without an instance; otherwise the library's update with the milliseconds since
// the last pump, 10 ms given to the task thread while a task runs, and the reset hold refreshed.
TEST_F(StorageModule, PumpUpdatesYieldsAndHoldsTheButtons) {
    mGame.m_Memcard = nullptr;
    mGame.Update();
    EXPECT_EQ(gYields, 0);
    mGame.m_Memcard = &mMemcard;
    mGame.Update();
    EXPECT_EQ(mMemcard.calls, Strings{"Update(0)"});
    EXPECT_EQ(gYields, 0);
    EXPECT_FALSE(NGCResetButton::ms_bInhibitReset.load());
    mMemcard.active = VellicIface::TASK_SAVE;
    mMemcard.resettable = false;
    mGame.Update();
    EXPECT_EQ(gYields, 10);
    EXPECT_EQ(mGame.m_ActiveTask, TASK_SAVE);
    EXPECT_TRUE(NGCResetButton::ms_bInhibitReset.load());
    mMemcard.active = VellicIface::TASK_NONE;
    mMemcard.resettable = true;
    mGame.Update();
    EXPECT_EQ(gYields, 10);
    EXPECT_FALSE(NGCResetButton::ms_bInhibitReset.load());
}

// The monitor completes at once, on, whatever it is given.
TEST_F(StorageModule, MonitorCompletesAtOnce) {
    mGame.TASK_SetMonitor(false, nullptr, nullptr);
    EXPECT_TRUE(mGame.GetTaskMonitor()->m_bCompleted);
    EXPECT_TRUE(mGame.GetTaskMonitor()->m_bMonitorOn);
    EXPECT_TRUE(mMemcard.calls.empty());
}

// Leaving for the system: the quieting calls in order, then the data-management screen for the four
// insufficient-space statuses and the system menu for any other; the boot-up check's exit status
// leaves for the menu, an OK one only completes the record.
TEST_F(StorageModule, ExitsByStatusAfterTheLeaveSequence) {
    SetLeaveStepObserver(&RecordStep);
    Platform::SetSystemExitHook(&TakeStorageExit);
    const Strings quiet = {"AIStopDMA",        "Scene::WaitRender", "VIWaitForRetrace", "VISetBlack",
                           "VIFlush",          "VIWaitForRetrace",  "WPADControlMotor", "WPADControlMotor",
                           "WPADControlMotor", "WPADControlMotor",  "WPADShutdown"};
    for (s32 status = -1; status <= 17; ++status) {
        gSteps.clear();
        gStorageExits.clear();
        mGame.ReturnToMenuScreen(RESULT_MENU_SCREEN, static_cast<CardStatus>(status));
        const bool dataManager = status >= 11 && status <= 14;
        Strings expected = quiet;
        expected.push_back(dataManager ? "OSReturnToDataManager" : "OSReturnToMenu");
        EXPECT_EQ(gSteps, expected) << status;
        ASSERT_EQ(gStorageExits.size(), 1u);
        EXPECT_EQ(gStorageExits[0], dataManager ? Platform::SystemExit::ReturnToDataManager : Platform::SystemExit::ReturnToMenu);
    }

    gSteps.clear();
    gStorageExits.clear();
    mGame.BootupCheckDone(STATUS_OK, VellicIface::BootupCheckResults{kFlashCard, true, 0});
    EXPECT_TRUE(gStorageExits.empty());
    EXPECT_TRUE(mGame.GetTaskBootupCheck()->IsCompleted());
    EXPECT_TRUE(mGame.GetTaskBootupCheck()->WasEntryFound());
    mGame.BootupCheckDone(STATUS_EXIT_TO_CARD_MANAGER, VellicIface::BootupCheckResults{kFlashCard, false, 4});
    ASSERT_EQ(gStorageExits.size(), 1u);
    EXPECT_EQ(gStorageExits[0], Platform::SystemExit::ReturnToMenu);
    EXPECT_EQ(gSteps.back(), "OSReturnToMenu");
    EXPECT_EQ(mGame.GetTaskBootupCheck()->m_CompletedStatus, STATUS_EXIT_TO_CARD_MANAGER);
    EXPECT_EQ(mGame.GetTaskBootupCheck()->m_Results.mNumBlocksNeeded, 4u);
}

}  // namespace

namespace {

// A library that cannot be made (no heap to make it from) leaves the module without an instance, with
// one diagnostic, and the pump then does nothing.
TEST(StorageModuleCreation, AFailedCreationLeavesThePumpIdle) {
    using namespace Morwel::MEMCARD;
    SetPumpYield(&CountYield);
    gYields = 0;
    Testing::BudgetAllocator storageHeap;
    gStorageSystemAllocator = &storageHeap;
    gVCAllocator = nullptr;
    GameInterfaceCommon game;
    SInitParams params;
    params.pGameTitle = u"Quorvane";
    Morwel::PlatformTraceCapture trace;
    game.Init(params);
    EXPECT_EQ(game.m_Memcard, nullptr);
    EXPECT_EQ(VellicIface::gInstance, nullptr);
    int reports = 0;
    for (const std::string& line : trace.Lines()) reports += line.find("cannot be created") != std::string::npos;
    EXPECT_EQ(reports, 1) << trace.Text();
    game.Update();
    EXPECT_EQ(gYields, 0);
    EXPECT_EQ(game.m_ActiveTask, TASK_NONE);
    SetPumpYield(nullptr);
    gStorageSystemAllocator = nullptr;
}

}  // namespace
