#pragma once
// The storage module's game interface: the platform-neutral layer between the game's storage system
// and the memory-card library. The game sets the task parameters, starts one library task at a time
// and polls that task's record every logic step until it says completed; the library's callbacks,
// delivered from inside the pump, fill the records and the guideline message.
//  - Main thread only: the pump (Update) and every callback run there; no lock guards the records.
//  - A record is reset only by the next start of its task; reading it changes nothing.
//  - Texts are 16-bit; a message shorter than 1,024 characters and options shorter than 63 are kept.
//  - Diagnostics go to the debug-print hook (g_pfnDebugPrint) only; without one nothing is formatted.
#include "cmn/MemcardInterface.h"

namespace Morwel::MEMCARD {

using VellicIface::AutosaveState;
using VellicIface::CardStatus;
using VellicIface::MemcardTask;
using VellicIface::MessageChoices;
using VellicIface::MonitorState;
using VellicIface::TaskResult;
using VellicIface::TaskStatus;
using enum VellicIface::AutosaveState;
using enum VellicIface::CardStatus;
using enum VellicIface::MemcardTask;
using enum VellicIface::MessageChoices;
using enum VellicIface::MonitorState;
using enum VellicIface::TaskResult;
using enum VellicIface::TaskStatus;

// The card the module always names: the console's internal flash.
constexpr s32 kFlashCard = VellicIface::REV_FLASHMEMORY_PORT;

// printf-style diagnostics hook (set by Init from its parameters; may be null).
using DebugPrintFunction = void (*)(const char* format, ...);
extern DebugPrintFunction g_pfnDebugPrint;
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text converted to 8 bits (at most 1,023 characters) through "%s"; "Display NULL str" for none.
void DisplayUnicodeString(const char16_t* text);
void DisplayResult(TaskResult result, CardStatus status);
// 62 asterisks, "*", the task's line, "*".
void DisplayTaskBanner(const char* format, const char* argument);

// How the pump gives the memory-card thread processor time while a library task runs (10 ms on the
// console). The default sleeps the main thread; in fast-forward it moves only the virtual clock.
// Tests install one that does nothing. Null restores the default.
using PumpYieldFunction = void (*)(s32 milliseconds);
void SetPumpYield(PumpYieldFunction yield);
void PumpYield(s32 milliseconds);

// The parameters of the next task.
struct STaskParams {
    s32 m_ActiveProfileIndex = 0;  // -1: no entry is named
    u8* m_pFileHeader = nullptr;   // written by a save, filled by a load
    u8* m_pFileBody = nullptr;
    s32 m_HeaderSize = 0;  // what a load must find
    s32 m_BodySize = 0;
    const char16_t* m_ContentName = nullptr;  // for loads and deletes
    const char16_t* m_TypeName = nullptr;     // kept for the game
    char16_t m_DateStr[32] = {};
    char16_t m_TimeStr[32] = {};
    const char16_t* mDeleteScreen = nullptr;
    char mEntryNameCache[32] = {};  // the last composed name or pattern
    char m_EntryName[32] = {};      // the entry-name stem
};

struct TaskSetActiveCard {
    bool m_bCompleted = true;
    TaskResult m_Result = RESULT_SUCCESS;
};

struct TaskCheckCard {
    TaskResult m_Result = RESULT_SUCCESS;
    bool m_bCompleted = false;
    void Prepare() {
        m_Result = RESULT_SUCCESS;
        m_bCompleted = false;
    }
    bool IsCompleted() const { return m_bCompleted; }
};

struct TaskSaveCheck {
    bool m_bCompleted = true;
    TaskResult m_Result = RESULT_SUCCESS;
    void SetCompleted(TaskResult result) {
        m_Result = result;
        m_bCompleted = true;
    }
};

struct TaskSave {
    bool m_bCompleted = true;
    TaskResult m_Result = RESULT_SUCCESS;
    bool IsCompleted() const { return m_bCompleted; }
    TaskResult GetResult() const { return m_Result; }
};

struct TaskLoad {
    bool m_bLoadDataCorrupted = false;
    bool m_bCompleted = true;
    TaskResult m_Result = RESULT_SUCCESS;
    void Prepare() {
        m_bLoadDataCorrupted = false;
        m_bCompleted = false;
        m_Result = RESULT_SUCCESS;
    }
    bool IsCompleted() const { return m_bCompleted; }
};

struct TaskDelete {
    bool m_bCompleted = true;
    TaskResult m_Result = RESULT_SUCCESS;
};

struct TaskSetAutosave {
    TaskResult m_Result = RESULT_SUCCESS;
    bool m_bCompleted = true;
    bool m_bAutosaveEnabled = false;
    void SetCompleted(TaskResult result) {
        m_Result = result;
        m_bCompleted = true;
    }
    void FlagAutosaveEnabled() { m_bAutosaveEnabled = true; }
    void FlagAutosaveDisabled() { m_bAutosaveEnabled = false; }
    void CardRemoved() { m_bAutosaveEnabled = false; }
    bool IsCompleted() const { return m_bCompleted; }
    bool IsAutosaveEnabled() const { return m_bAutosaveEnabled; }
};

struct Card {
    CardStatus m_Status = STATUS_OK;
    void Prepare() { m_Status = STATUS_OK; }
    CardStatus GetCardStatus() const { return m_Status; }
    bool IsOK() const { return m_Status == STATUS_OK || m_Status == STATUS_CARD_CHANGED; }
};

struct EventCardRemoved {
    bool m_bMultitapMemoryCard = false;  // never set
    bool m_bWasCardRemoved = false;      // never cleared by the module
    void Set() { m_bWasCardRemoved = true; }
};

class TaskBootupCheck {
public:
    virtual ~TaskBootupCheck() = default;
    virtual void Prepare() {
        m_bLoadDataCorrupted = false;
        m_bCompleted = false;
    }
    virtual bool WasEntryFound() const { return false; }
    virtual bool IsLoadDataCorrupted() const { return m_bLoadDataCorrupted; }
    bool IsCompleted() const { return m_bCompleted; }

    bool m_bLoadDataCorrupted = false;
    bool m_bCompleted = false;
    VellicIface::BootupCheckResults m_Results;
    CardStatus m_CompletedStatus = STATUS_OK;
};

class TaskFindEntries {
public:
    static constexpr s32 kMaxEntries = 4;
    static constexpr u32 kNameSize = 13;

    virtual ~TaskFindEntries() = default;
    // Clears the flags, the count and the names.
    virtual void Init();
    virtual u32 GetLastModifiedTime(int index) = 0;
    virtual const char* EntryInfoName(const VellicIface::EntryInfo& info) = 0;

    void Prepare() {
        m_Result = RESULT_SUCCESS;
        m_bCompleted = false;
        m_Count = 0;
    }
    void SetCompleted(TaskResult result, CardStatus status) {
        m_Result = result;
        m_Status = status;
        m_bCompleted = true;
    }
    const char* GetEntryInfoName(int index) const;
    // Exact comparison with the first min(count, 4) stored names.
    bool WasEntryFound(const char* name) const;
    bool IsCompleted() const { return m_bCompleted; }
    TaskResult GetResult() const { return m_Result; }

    bool m_bEntryFoundWasCorrupted = false;
    bool m_bCompleted = false;
    CardStatus m_Status = STATUS_OK;
    TaskResult m_Result = RESULT_SUCCESS;
    s32 m_Count = 0;
    char m_FoundEntryInfo[kMaxEntries][kNameSize] = {};
    VellicIface::EntryInfo* m_pEntryInfo[kMaxEntries] = {};
    bool m_bEntryFound = false;
};

class TaskMonitor {
public:
    using Callback = void (*)(void* context, CardStatus status);
    virtual ~TaskMonitor() = default;
    void Prepare() {
        m_bMonitorModeCancelled = false;
        m_bCompleted = false;
    }

    Callback mpCallback = nullptr;
    void* mpCallbackData = nullptr;
    bool m_bCompleted = true;
    bool m_bMonitorOn = false;
    bool m_bMonitorUserCancelled = false;
    bool m_bMonitorModeCancelled = false;
};

// The guideline message the library wants on screen, with up to four answers.
struct TRCMessages {
    static constexpr u32 kMessageSize = 1024;
    static constexpr u32 kOptionSize = 64;

    // Count 0, the options emptied, the text too when `clearText`.
    void Clear(bool clearText);
    const char16_t* GetTRCMessage() const { return m_Message[0] != 0 ? m_Message : nullptr; }
    // Option 0..3, or null when it is empty.
    const char16_t* GetMessageOption(int index) const;

    char16_t m_Message[kMessageSize] = {};
    char16_t m_MessageOption[4][kOptionSize] = {};
    s32 m_nOptions = 0;  // as the library gave it; only four are kept
    bool m_bMessageForced = false;
    bool m_bWaitingForResponse = false;
    bool m_bClearMessagePending = false;
};

class GameInterfaceCommon;

// What the game initialises the module with.
struct SInitParams {
    GameInterfaceCommon* pGameInterface = nullptr;
    const char16_t* pGameTitle = nullptr;    // at most 32 characters are used
    const char16_t* pIPLComment1 = nullptr;  // the save banner's two lines; must stay valid
    const char16_t* pIPLComment2 = nullptr;
    const char16_t* pTypeName = nullptr;
    const char16_t* pContentName = nullptr;
    s32 SaveGameHeaderSize = 0;  // bytes
    s32 SaveGameSize = 0;
    DebugPrintFunction m_pfnDebugPrint = nullptr;
    Vellic::GetStrCallback m_pfnPlatformLocaleGetStrCallback = nullptr;
};

class GameInterface : public VellicIface::IGameInterface {
public:
    GameInterface();
    ~GameInterface() override;
    GameInterface(const GameInterface&) = delete;
    GameInterface& operator=(const GameInterface&) = delete;

    // [SECTION] Library callbacks
    void ShowMessage(const char16_t* text, s32 optionCount, const char16_t* const* options) override;
    void ClearMessage() override;
    void SaveCheckDone(TaskResult result, CardStatus status) override;
    void ClearEntries() override;
    void FindEntriesDone(CardStatus status) override;
    void Retry(CardStatus status) override;
    void SetAutosaveDone(TaskResult result, CardStatus status, AutosaveState state) override;
    void CardRemoved() override;

    // [SECTION] The module's own operations
    // The pump, once per running logic step while a library instance exists.
    virtual void Update();
    virtual void Shutdown() = 0;
    virtual TaskBootupCheck* GetTaskBootupCheck() = 0;
    virtual void TASK_FindEntries();
    virtual TaskFindEntries* GetTaskFindEntries() = 0;
    virtual TaskMonitor* GetTaskMonitor() = 0;
    virtual bool CreateMemcardInstance(Vellic::SystemInterface& system, SInitParams& params) = 0;
    // This layer copies only the text callback.
    virtual void SetSystemInterface(Vellic::SystemInterface& system, SInitParams& params);
    virtual VellicIface::SaveInfo* Platform_CreateSaveInfos();
    virtual void Platform_InitSaveInfos() = 0;
    virtual bool Platform_InitDirectoryInfos(SInitParams& params) = 0;
    virtual void Platform_UpdateSaveInfo() = 0;
    virtual void Platform_ExitToCardManager(const VellicIface::BootupCheckResults& results) = 0;
    virtual void Init(SInitParams& params) = 0;
    virtual void SetMonitorDone(CardStatus status, MonitorState state) = 0;
    virtual bool VerifyHeaderVersion(const char* header) = 0;
    virtual void TASK_BootupCheck() = 0;
    virtual void SetAutosave(bool enable) = 0;
    virtual void TASK_Load(bool header, bool body) = 0;
    virtual void TASK_Delete() = 0;
    virtual void TASK_Save() = 0;
    virtual VellicIface::REVSaveBanner* SaveBanner() = 0;

    void TASK_CheckCard();
    // Completes at once with the monitor on; the arguments are not used.
    void TASK_SetMonitor(bool on, TaskMonitor::Callback callback, void* context);
    // The player's answer (0 for the first option) to the question on screen; nothing without one.
    void SelectOption(int index);

    void ShowCheckingMessage(bool show);
    void ShowNoCardMessage();
    void HideNoCardMessage();
    void ShowSaveGameWarningMessage(bool force);
    void HideSaveGameWarningMessage();
    void HideSaveGameCompleteMessage();
    void ShowLoadMessages();

    // "<stem><profile>" or, for a search, "<stem>*", composed into mEntryNameCache.
    const char* GetEntryName(bool pattern);
    // A stem of at most 31 characters.
    void SetEntryName(const char* stem);

    STaskParams m_TaskParams;
    VellicIface::SaveInfo* m_pSaveInfoType1 = nullptr;
    TaskSetActiveCard m_TaskSetActiveCard;
    TaskCheckCard m_TaskCheckCard;
    TaskSaveCheck m_TaskSaveCheck;
    TaskSave m_TaskSave;
    TaskLoad m_TaskLoad;
    TaskDelete m_TaskDelete;
    TaskSetAutosave m_TaskSetAutosave;
    EventCardRemoved m_CardRemoved;
    Card m_Card;
    TRCMessages m_TRCMessages;
    VellicIface::MemcardInterface* m_Memcard = nullptr;
    MemcardTask m_ActiveTask = TASK_NONE;

protected:
    // The framework clock's milliseconds since the previous pump (0 the first time): the library's
    // message timer counts elapsed time.
    u32 ElapsedMilliseconds();

private:
    u32 mLastPumpTime = 0;
    bool mPumped = false;
};

}  // namespace Morwel::MEMCARD
