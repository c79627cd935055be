#pragma once
// The memory-card library as the game's storage module sees it. Everything here runs on the main
// thread: an operation starts work on the task thread and returns; Update, called once per logic step,
// collects at most one message, reacts to it and calls the game back. IGameInterface is reached only
// from inside Update (or from an operation that completes at once), never from the task thread.
#include "cmn/SystemInterface.h"
#include "cmn/VellicTypes.h"

namespace VellicIface {

enum TaskResult : s32 {
    RESULT_SUCCESS = 0,
    RESULT_FAILED = 1,
    RESULT_CANCELLED = 2,
    RESULT_RETRY = 3,
    RESULT_MENU_SCREEN = 4,
    RESULT_UNKNOWN = 5,
};

// The game's statuses.
enum CardStatus : s32 {
    STATUS_OK = 0,
    STATUS_NO_CARD = 1,
    STATUS_CARD_CHANGED = 2,
    STATUS_CARD_REMOVED = 3,
    STATUS_CARD_UNFORMATTED = 4,
    STATUS_CARD_DAMAGED = 5,
    STATUS_WRONG_DEVICE = 6,
    STATUS_CARD_ERROR = 7,
    STATUS_ENTRY_CORRUPTED = 8,
    STATUS_ENTRY_NOT_FOUND = 9,
    STATUS_ENTRY_DELETED = 10,
    STATUS_INSUFFICIENT_SYS_BLOCK = 11,
    STATUS_INSUFFICIENT_SYS_FILE = 12,
    STATUS_INSUFFICIENT_HOME_BLOCK = 13,
    STATUS_INSUFFICIENT_HOME_FILE = 14,
    STATUS_CANNOTMOUNT = 15,
    STATUS_RETRY_BOOT_FLOW = 16,
    STATUS_EXIT_TO_CARD_MANAGER = 17,
    STATUS_UNKNOWN = -1,
};

enum CardId : s32 {
    PORT1_SLOT1 = 1,
    PORT1_ALL = 15,
    PORT2_ALL = 240,
    PORT3_ALL = 3840,
    REV_FLASHMEMORY_PORT = 4096,  // the internal flash, the only card of this library
    PORT4_ALL = 61440,
    PORT4_SLOT4 = 32768,
    PORT5_SLOT1 = 65536,
    CARD_UNKNOWN = -1,
};

enum MemcardTask : s32 {
    TASK_NONE = 0,
    TASK_CHECKCARD = 1,
    TASK_BOOTUPCHECK = 2,
    TASK_SAVECHECK = 4,
    TASK_SAVE = 8,
    TASK_LOAD = 16,
    TASK_DELETE = 32,
    TASK_FINDENTRIES = 64,
    TASK_SETAUTOSAVE = 128,
    TASK_MONITOR = 256,
};

enum MemcardSubtask : s32 {
    SUBTASK_NONE = 0,
    SUBTASK_WRITE_FILE_HEADER = 1,
    SUBTASK_WRITE_USER_HEADER = 2,
    SUBTASK_WRITE_USER_BODY = 3,
    SUBTASK_READ_FILE_HEADER = 4,
    SUBTASK_READ_USER_HEADER = 5,
    SUBTASK_READ_USER_BODY = 6,
    SUBTASK_DELETE_SINGLE = 25,
    SUBTASK_DELETE_MULTIPLE = 26,
};

enum MessageChoices : s32 { CHOICE_NONE = 0, CHOICE_OPTION1 = 1, CHOICE_OPTION2 = 2, CHOICE_OPTION3 = 3, CHOICE_OPTION4 = 4 };
enum AutosaveState : s32 { AUTOSAVE_DISABLE = 0, AUTOSAVE_ENABLE = 1 };
enum TaskStatus : s32 { TASK_CONTINUE = 0, TASK_CANCEL = 1 };
enum MonitorState : s32 { MONITOR_OFF = 0, MONITOR_ON = 1, MONITOR_ON_USER_CANCELLED = 2 };
enum TitleType : s32 { TITLE_DEFAULT = 0, TITLE_ALTERNATE = 1 };
enum NameType : s32 { NAME_ENTRY = 0, NAME_PATH = 1 };
enum DataFormat : s32 { FORMAT_LAYER2 = 0 };

// Message flags of SetMessage: which player messages are answered without being shown.
enum MessageFlags : u32 {
    MSGFLAG_DAMAGED_NAND = 0x4,
    MSGFLAG_AUTOSAVE = 0x100,  // overwrite and save-ready questions
    MSGFLAG_SAVE_WARNING = 0x200,
    MSGFLAG_SAVE_ERROR = 0x800,
    MSGFLAG_LOAD_READY = 0x1000,
    MSGFLAG_LOAD_WARNING = 0x2000,
    MSGFLAG_FILE_CORRUPT = 0x8000,
    MSGFLAG_DELETE_CONFIRM = 0x10000,
    MSGFLAG_DELETE_WARNING = 0x20000,
    MSGFLAG_DELETE_FAILED = 0x80000,
};

// [SECTION] The save banner's description
enum REVImageFormat : s32 { REVIF_RGB5A3 = 0 };
enum REVAnimationPause : s32 { REVIS_NONE = 0, REVIS_12FRAMES = 1, REVIS_8FRAMES = 2, REVIS_4FRAMES = 3 };
enum REVAnimationImageLoop : s32 { REVIL_NONE = 0, REVIL_REPEAT = 1, REVIL_BACK_AND_FORTH = 2 };

constexpr u32 kBannerPictureBytes = 24576;  // 192 x 64 RGB5A3
constexpr u32 kIconPictureBytes = 4608;     // 48 x 48 RGB5A3

// Pictures as loaded; each size says how many bytes its data holds (a picture is used only when it
// holds its full size).
struct REVIconDataInfo {
    s32 numIconFrames = 0;
    const u16* imageData[8] = {};
    u32 imageDataSize[8] = {};
    REVAnimationPause animationPause[8] = {};
    REVImageFormat imageFormat = REVIF_RGB5A3;
    REVAnimationImageLoop animationLoop = REVIL_REPEAT;
};
struct REVBannerDataInfo {
    REVImageFormat imageFormat = REVIF_RGB5A3;
    const u16* imageData = nullptr;
    u32 imageDataSize = 0;
};
struct REVSaveBanner {
    const char16_t* mComment1 = nullptr;  // the banner's title line
    const char16_t* mComment2 = nullptr;
    const REVIconDataInfo* mIconDataInfo = nullptr;
    const REVBannerDataInfo* mBannerDataInfo = nullptr;
};

// [SECTION] Records
struct TitleInfo {
    TitleType mTitleType = TITLE_DEFAULT;
    u32 mTitleId = 0;
    NameType mNameType = NAME_ENTRY;
    DataFormat mDataFormat = FORMAT_LAYER2;
};

struct REVSaveInfo {
    Vellic::REVFilePermission mFilePermission = Vellic::REV_FILE_PERM_OWNER;
    const char16_t* mDeleteScreen = nullptr;  // where the player can free space
};

struct SaveInfo {
    REVSaveInfo mREVInfo;
    u32 mHeaderSize = 0;
    u32 mBodySize = 0;
    const char16_t* mTypeName = nullptr;
    const char16_t* mContentName = nullptr;
    bool mHidden = false;
};

struct SaveReq {
    u32 mNumSaves = 0;
    SaveInfo mSaveInfo;
};

struct EntryInfo {
    const char* mName = nullptr;
    CardStatus mStatus = STATUS_OK;
    u32 mEntryBlocks = 0;   // the player's blocks
    u32 mUserDataSize = 0;  // bytes
};

struct CardInfo {
    s32 mCardId = CARD_UNKNOWN;
    CardStatus mStatus = STATUS_UNKNOWN;
    u32 mFreeSpace = 0;
    u32 mFreeFiles = 0;
};

struct BootupCheckParams {
    const char* mEntryNamePattern = nullptr;
    u32 mNumSaveTypes = 0;
    SaveReq** mSaveReqs = nullptr;
    s32 mValidCardIds = REV_FLASHMEMORY_PORT;
    const char16_t* mDeleteScreen = nullptr;
};

struct BootupCheckResults {
    s32 mFirstGoodCard = CARD_UNKNOWN;
    bool mEntryFound = false;
    u32 mNumBlocksNeeded = 0;
};

struct GameInfo {
    char16_t mGameTitle[33] = {};
    u32 mTitleId = 0;
    bool mMultipleSaveTypesUsed = false;
    REVSaveBanner mSaveBanner;
};

// One entry to load. The sizes are those of the caller's buffers (or of the buffers the game will give
// in LoadReady): a save recording other sizes is corrupt, so nothing is read past either buffer.
struct LoadInfo {
    char mEntryName[64] = {};
    const char16_t* mContentName = nullptr;
    const char16_t* mTypeName = nullptr;
    void* mHeader = nullptr;
    void* mBody = nullptr;
    u32 mHeaderSize = 0;
    u32 mBodySize = 0;
    TitleInfo mTitleInfo;
    bool mTryLoad = false;
};

// One slot of the task manager's list: a task kind and what it works on.
struct McTask {
    MemcardTask mTask = TASK_NONE;
    struct Details {
        struct {
            char mEntryNamePattern[64] = {};
            TitleInfo mTitleInfo;
        } mFindEntries;
        s32 mCheckCardId = CARD_UNKNOWN;
        struct {
            BootupCheckParams mBootupParams;
            CardStatus mCardStatus = STATUS_UNKNOWN;
            BootupCheckResults mBootupResults;
        } mBootupCheck;
        struct {
            u32 mNumEntries = 0;
            u32 mCurEntry = 0;
            u32 mLastEntryFound = 0;
            LoadInfo* mLoadInfos = nullptr;  // mNumEntries of them, from Vellic::gAllocator
        } mLoad;
        struct {
            char mEntryName[64] = {};
            SaveInfo mSaveInfo;
            TitleInfo mTitleInfo;
        } mSaveCheck;
        struct {
            char mEntryName[64] = {};
            const void* mHeader = nullptr;
            const void* mBody = nullptr;
            SaveInfo mSaveInfo;
            TitleInfo mTitleInfo;
            const char16_t* mDeleteScreen = nullptr;
        } mSave;
        struct {
            u32 mNumEntries = 0;
            char mEntryName[64] = {};
            const char** mEntryNames = nullptr;
            const char16_t* mContentName = nullptr;
        } mDelete;
        struct {
            AutosaveState mState = AUTOSAVE_DISABLE;
            u32 mNumSaveReqs = 0;
            SaveReq** mSaveReqs = nullptr;
            char mEntryName[64] = {};
            s32 mCardId = CARD_UNKNOWN;
        } mSetAutosave;
        struct {
            CardStatus mLastStatus = STATUS_OK;  // the last status the monitor reported (first slot only)
        } mMonitor;
    } mDetails;
};

// The game's side. Called only on the main thread, from inside the library's Update or operations.
class IGameInterface {
public:
    virtual ~IGameInterface() = default;
    virtual void ShowMessage(const char16_t* text, s32 optionCount, const char16_t* const* optionTexts) = 0;
    virtual void ClearMessage() = 0;
    virtual void BootupCheckDone(CardStatus status, const BootupCheckResults& results) = 0;
    virtual void SaveCheckDone(TaskResult result, CardStatus status) = 0;
    virtual void ReturnToMenuScreen(TaskResult result, CardStatus status) = 0;
    virtual void SaveDone(const char* entryName) = 0;
    // May set either buffer; they must hold headerSize and bodySize bytes.
    virtual TaskStatus LoadReady(const char* entryName, u32 headerSize, u32 bodySize, void*& header, void*& body) = 0;
    // 0 when the data are good.
    virtual s32 CheckLoadedData(const void* data) = 0;
    virtual void LoadDone(const char* entryName) = 0;
    virtual void DeleteDone(const char* entryName) = 0;
    virtual void ClearEntries() = 0;
    virtual void FoundEntry(const EntryInfo& entryInfo) = 0;
    virtual void FindEntriesDone(CardStatus status) = 0;
    virtual void Retry(CardStatus status) = 0;
    virtual void Failed(TaskResult result, CardStatus status) = 0;
    virtual void CardChecked(const CardInfo& cardInfo) = 0;
    virtual void SetAutosaveDone(TaskResult result, CardStatus status, AutosaveState state) = 0;
    virtual void CardRemoved() = 0;
    virtual void CardChanged(CardStatus status) = 0;
    virtual void CardChanged(TaskResult, CardStatus status) { CardChanged(status); }
};

class MemcardInterfaceImpl;
class TaskManager;

class MemcardInterface {
public:
    // The library with its device interface and task thread; null, with one diagnostic, when the task
    // thread cannot be started or memory runs out. Sets Vellic::gAllocator to the system's allocator.
    static MemcardInterface* Create(const Vellic::SystemInterface& system, IGameInterface* game,
                                    const GameInfo& gameInfo);
    // Releases the device interface (a running task ends without a message) and frees everything.
    static void Destroy(MemcardInterface* memcard);

    virtual ~MemcardInterface() = default;
    virtual void FindEntries(const char* pattern, const TitleInfo* titleInfo);
    virtual void CheckCard(s32 card);
    virtual void MessageDone(MessageChoices choice);
    // State 1 hides the flags' messages, 2 forces them, anything else clears both.
    virtual void SetMessage(s32 state, u32 flags);
    virtual MemcardTask Update(u32 elapsedMilliseconds);
    // A new job: the task list cleared, `count` (at most 3) slots filled from `tasks`, the first started.
    virtual void StartJob(MemcardTask mainTask, const McTask* tasks, u32 count);
    // One task: started as a job of its own when no job runs; otherwise put in slot 1, unstarted, to
    // run when the job moves on.
    virtual void QueueTask(const McTask& task);
    // A load of one entry, queued like QueueTask. The sizes are the ones the buffers hold (or, with no
    // buffers, the ones the game's LoadReady will give).
    virtual void Load(const char* entryName, void* header, u32 headerSize, void* body, u32 bodySize,
                      const char16_t* typeName, const char16_t* contentName, const TitleInfo* titleInfo);
    // The entry names a delete works through; they must stay valid while it runs.
    virtual void SetEntryList(const char** names, u32 count);
    // False while a flash write must not be interrupted (power and reset are held back meanwhile).
    virtual bool IsResettable() const;
    // Takes the active card's block size from the device again.
    virtual void RefreshBlockSize();
    // The save banner's pictures looked at again (the game found them after the library was made).
    // Main thread, while no save runs.
    virtual void RefreshSaveBanner();

    MemcardInterfaceImpl* mImpl = nullptr;
};

// Load descriptions for a load slot, all zeroed, from Vellic::gAllocator; null when none can be had.
// A job or queued task given them owns them from then on.
LoadInfo* AllocLoadInfos(u32 count);
// Frees a load slot's descriptions and empties it.
void FreeLoadInfos(McTask& slot);

// The one facade.
extern MemcardInterface* gInstance;

// Device status to game status.
CardStatus TranslateStatus(s32 deviceStatus);

}  // namespace VellicIface
