#pragma once
// The library object and the game's task manager (main thread only). The library object runs one
// operation at a time on the device interface and turns its messages into the game's callbacks; the
// task manager strings up to three operations into one job (the boot-up job: check, search, loads).
#include "cmn/FileHeader.h"
#include "cmn/MemcardInterface.h"
#include "rev/REVInterface.h"

namespace VellicIface {

class TaskManager {
public:
    TaskManager(MemcardInterfaceImpl* impl, IGameInterface* game);
    ~TaskManager();

    void Load(const char* entryName, void* header, u32 headerSize, void* body, u32 bodySize, const char16_t* typeName,
              const char16_t* contentName, const TitleInfo* titleInfo);
    void FindEntries(const char* pattern, const TitleInfo* titleInfo);
    // Load descriptions for a load slot, all zeroed, or null.
    static LoadInfo* AllocLoadInfos(u32 count);
    static void FreeLoadInfos(McTask& slot);

    void _StartTask();
    void _ClearTaskList();
    void _ClearOldMsgs();
    // Flags that hide the message during the current job; remembers it as the last one.
    u32 FilterGuidelinesMessage(const Vellic::Message& message);
    // The slot's own completion, then, while the monitor is the main task, the card's status against the
    // last one reported (a difference is reported through CardChanged).
    void CompleteTask(TaskResult result, CardStatus status, const void* data);
    // Marks the boot-up job's load entries of this name to be tried.
    void MarkLoadEntry(const char* name);
    McTask* LoadSlot();

    MemcardInterfaceImpl* mMemcardImpl;
    IGameInterface* mIGame;
    McTask mTaskList[3];
    s32 mCurTask = 0;
    MemcardTask mMainTask = TASK_NONE;
    MonitorState mMonitorState = MONITOR_OFF;
    bool mCheckingMsgShown = false;
    bool mWarningMsgShown = false;
    u32 mLastMessageId = 0;
    bool mSetMonitorDoneCalled = false;
    CardInfo mRecentCardInfo{-1, STATUS_UNKNOWN, 0, 0};
    bool mCancelledCardChangedCalled = false;

private:
    void CompleteSlot(TaskResult result, CardStatus status, const void* data);
    void CompareMonitoredStatus(TaskResult result, CardStatus status);
    void ResetMainTask();
    void MoveOn(s32 slots = 1);
    void RestartBootupJob();
};

class MemcardInterfaceImpl {
public:
    MemcardInterfaceImpl(const Vellic::SystemInterface& system, IGameInterface* game, const GameInfo& gameInfo);
    ~MemcardInterfaceImpl();
    bool IsValid() const { return mIMemcard != nullptr; }
    // Which of the save banner's pictures can be written (the banner, each icon frame).
    void CheckPictures();

    void BootupCheck(const BootupCheckParams& params);
    void SaveCheck(const char* entryName, u32 count, SaveReq* const* requirements);
    void Save(const char* entryName, const void* header, const void* body, const SaveInfo& saveInfo);
    void Load(const char* entryName, void* header, u32 headerSize, void* body, u32 bodySize, const char16_t* typeName,
              const char16_t* contentName);
    void LoadAlternate(const char* entryName, void* header, u32 headerSize, void* body, u32 bodySize,
                       const char16_t* typeName, const char16_t* contentName, const TitleInfo& titleInfo);
    void Delete(const char* entryName, const char16_t* contentName);
    void FindEntries(const char* pattern);
    void FindEntriesAlternate(const char* pattern, const TitleInfo& titleInfo);
    void CheckCard(s32 card);
    void SetActiveCard(s32 card);
    void SetAutosave(AutosaveState state, u32 count, SaveReq* const* requirements, const char* entryName, s32 card);
    u32 CalcSaveSize(const SaveInfo& saveInfo, DataFormat format);

    void MessageDone(MessageChoices choice);
    void SetMessage(s32 state, u32 flags);
    MemcardTask Update(u32 elapsedMilliseconds);

    // Writes "banner.bin" when the data directory has none; false when none was written.
    bool WriteSaveBanner();

    GameInfo mGameInfo;
    Vellic::SystemInterface mISystem;
    IGameInterface* mIGame;
    Vellic::REVInterface* mIMemcard = nullptr;
    TaskManager* mTaskManager = nullptr;
    s32 mActiveCard = REV_FLASHMEMORY_PORT;
    s32 mAutosaveCard = CARD_UNKNOWN;
    bool mAutosaveEnabled = false;
    MemcardTask mActiveTask = TASK_NONE;
    MemcardSubtask mActiveSubtask = SUBTASK_NONE;
    MessageChoices mUserChoice = CHOICE_NONE;
    bool mMessageShowing = false;
    u32 mHiddenMessages = 0;
    u32 mForceMessages = 0;
    bool mIsResettable = true;
    MonitorState mMonitorState = MONITOR_OFF;
    CardInfo mCardInfo{-1, STATUS_UNKNOWN, 0, 0};
    Vellic::StartGameInfo mStartGameInfo;
    char mEntryName[16][13] = {};
    u32 mNumEntryNamePattern = 0;
    u32 mFileSize = 0;  // the length on flash found for a load
    EntryInfo mEntryInfo;
    u32 mBlockSize = Vellic::MEMCARD_SECTOR_SIZE;
    Vellic::FileInfo mFileInfo;
    Vellic::REVFileDescriptor* mFilehandle = nullptr;
    Vellic::FileHeader mFileHeader{};
    const void* mUserHeader = nullptr;  // a save's buffers
    const void* mUserBody = nullptr;
    bool mEntryFound = false;
    DataFormat mDataFormat = FORMAT_LAYER2;
    TaskStatus mTaskStatus = TASK_CONTINUE;
    u32 mBlocksNeeded = 0;
    const char** mEntryList = nullptr;
    u32 mNumEntries = 0;
    u32 mCurEntry = 0;
    char16_t* mInsufficientSpaceMsg = nullptr;
    u32 mFilesNeeded = 0;

private:
    void ProcessCheckCard(const Vellic::Message& message);
    void ProcessBootupCheck(const Vellic::Message& message);
    void ProcessSave(const Vellic::Message& message);
    void ProcessLoad(const Vellic::Message& message);
    void ProcessDelete(const Vellic::Message& message);
    void ProcessFindEntries(const Vellic::Message& message);
    void ProcessSetAutosave(const Vellic::Message& message);
    void OnTrc(const Vellic::Message& message);
    // The common end of an operation; then the task manager completes its slot.
    void OnDone(const Vellic::Message& message, CardStatus status, const void* data);
    void _ProcessGuidelinesMessage(const Vellic::Message& message);
    void SwitchAutosaveOff();
    void StartLoad(const char* entryName, void* header, u32 headerSize, void* body, u32 bodySize,
                   const char16_t* typeName, const char16_t* contentName, const TitleInfo& titleInfo);
    void ReadAfterFileHeader();
    void EndReading();
    bool DataGood();

    // The load in progress: the buffers and the sizes they hold.
    void* mLoadHeader = nullptr;
    void* mLoadBody = nullptr;
    u32 mLoadHeaderSize = 0;
    u32 mLoadBodySize = 0;
    bool mHeaderValid = false;
    bool mReadFailed = false;
    bool mSeekingBody = false;
    u32 mSaveHeaderSize = 0;
    u32 mSaveBodySize = 0;
    AutosaveState mAutosaveState = AUTOSAVE_DISABLE;
    char mFoundName[36] = {};
    char mLastSavedName[13] = {};
    bool mBannerPictureUsable = false;
    bool mIconUsable[8] = {};
};

}  // namespace VellicIface
