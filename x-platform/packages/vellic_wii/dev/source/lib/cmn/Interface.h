#pragma once
// The device interface as the library object sees it: requests become tasks that run step by step on
// the library's task thread; each outcome comes back as one message that the main thread polls for,
// and each answer of the player goes to the running task as a user message.
//  - At most one message waits at a time; a task whose message has not been collected takes no step.
//  - Every entry point returns at once; the outcome arrives as a message.
#include "cmn/SystemInterface.h"
#include "cmn/VellicTypes.h"

namespace Vellic {

class BlockCalculator;
class REVFileDescriptor;

// The task thread, given by the creator. Begin answers false when no thread could be started.
class IThread {
public:
    using Entry = void (*)(void* arg);
    virtual IThread* CreateInstance() = 0;
    virtual s32 AddRef() = 0;
    virtual s32 Release() = 0;
    virtual void SetStackSize(u32 bytes) = 0;
    virtual bool Begin(Entry entry, void* arg) = 0;
    // Returns once the thread has ended, at once when none was started.
    virtual void WaitForEnd(s32 unused) = 0;
    virtual void Sleep(u32 milliseconds) = 0;
    virtual void SetPriority(s32 runtimePriority) = 0;

protected:
    virtual ~IThread() = default;
};

// The mutex factory. The instances it makes must exclude each other (the creator's factory hands out
// one shared, recursive mutex).
class IMutex {
public:
    virtual IMutex* CreateInstance() = 0;
    virtual s32 AddRef() = 0;
    virtual s32 Release() = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;

protected:
    virtual ~IMutex() = default;
};

enum TaskResult : s32 {
    RESULT_SUCCESS = 0,
    RESULT_FAILED = 1,
    RESULT_CANCELLED = 2,
    RESULT_RETRY = 3,
    RESULT_MENU_SCREEN = 4,
    RESULT_UNKNOWN = 5,
};

// The device's statuses.
enum CardStatus : s32 {
    STATUS_OK = 0,
    STATUS_NO_CARD = 1,
    STATUS_CARD_CHANGED = 2,
    STATUS_CARD_UNFORMATTED = 3,
    STATUS_CARD_DAMAGED = 4,
    STATUS_WRONG_DEVICE = 5,
    STATUS_CARD_FULL = 6,
    STATUS_ACCESS_DENIED = 7,
    STATUS_INSUFFICIENT_SYS_BLOCK = 8,
    STATUS_INSUFFICIENT_SYS_FILE = 9,
    STATUS_INSUFFICIENT_HOME_BLOCK = 10,
    STATUS_INSUFFICIENT_HOME_FILE = 11,
    STATUS_FILE_NOT_FOUND = 12,
    STATUS_ENTRY_NOT_FOUND = 13,
    STATUS_ENTRY_ALREADY_EXISTS = 14,
    STATUS_FILE_NOT_OPENED = 15,
    STATUS_FILE_CORRUPTED = 16,
    STATUS_DIRECTORY_NOT_FOUND = 17,
    STATUS_DIRECTORY_NOT_EMPTY = 18,
    STATUS_TOO_MANY_OPENED_FILES = 19,
    STATUS_CANNOTMOUNT = 20,
    STATUS_FILE_DELETED = 21,
    STATUS_RANGE_ERROR = 22,
    STATUS_CARD_REMOVED = 23,
    STATUS_INACCESSIBLE_CARD = 24,
    STATUS_EXIT_TO_CARD_MANAGER = 25,
    STATUS_FAILED = 26,
    STATUS_UNKNOWN = -1,
};

enum TaskID : s32 {
    TID_NONE = 0,
    TID_TRC_STARTGAME = 1,
    TID_TRC_CARDEXISTS = 2,
    TID_TRC_GETCARDINFO = 3,
    TID_TRC_LOADFILE = 4,
    TID_TRC_SAVECHECK = 5,
    TID_TRC_SAVEFILE = 6,
    TID_TRC_DELETEFILE = 7,
    TID_TRC_LIST = 8,
    TID_TRC_LISTENTRIES = 9,
    TID_TRC_LISTFILES = 10,
    TID_TRC_MOUNT = 11,
    TID_TRC_FORMAT = 12,
    TID_STARTGAME_COMMON = 13,
    TID_CARD_EXISTS = 14,
    TID_GET_CARD_INFO = 15,
    TID_MOUNT = 16,
    TID_UNMOUNT = 17,
    TID_CREATE_DIRECTORY = 18,
    TID_DELETE_DIRECTORY = 19,
    TID_OPEN = 20,
    TID_CLOSE = 21,
    TID_DELETE = 22,
    TID_SEEK = 23,
    TID_READ = 24,
    TID_WRITE = 25,
    TID_FLUSH = 26,
    TID_SET_ATTRIBUTES = 27,
    TID_FORMAT = 28,
    TID_FIND = 29,
    TID_SAVE_FILE = 30,
    TID_CHECK_DIRECTORY = 31,
    TID_CHANGE_DIRECTORY = 32,
    TID_CHECK_SPACE = 33,
    TID_SHOW_CARD_STATUS_MSG = 34,
};

enum LibMessage : s32 {
    LMSG_NONE = 0,
    LMSG_TRC_STARTGAME_DONE = 1,
    LMSG_TRC_CARDEXISTS_DONE = 2,
    LMSG_TRC_GETCARDINFO_DONE = 3,
    LMSG_TRC_LOADFILE_DONE = 4,
    LMSG_TRC_SAVECHECK_DONE = 5,
    LMSG_TRC_SAVEFILE_DONE = 6,
    LMSG_TRC_DELETEFILE_DONE = 7,
    LMSG_TRC_LISTFILES_DONE = 8,
    LMSG_TRC_LIST_DONE = 9,
    LMSG_CARD_EXISTS_DONE = 10,
    LMSG_CARD_INFO_DONE = 11,
    LMSG_CREATE_DIRECTORY_DONE = 12,
    LMSG_DELETE_DIRECTORY_DONE = 13,
    LMSG_FIND_FILE_DONE = 14,
    LMSG_OPEN_FILE_DONE = 15,
    LMSG_CLOSE_FILE_DONE = 16,
    LMSG_DELETE_FILE_DONE = 17,
    LMSG_SET_ATTRIBUTE_DONE = 18,
    LMSG_SEEK_DONE = 19,
    LMSG_READ_DONE = 20,
    LMSG_WRITE_DONE = 21,
    LMSG_FLUSH_DONE = 22,
    LMSG_MOUNT_DONE = 23,
    LMSG_UNMOUNT_DONE = 24,
    LMSG_IS_IT_YOUR_DIRECTORY = 25,
    LMSG_IS_IT_YOUR_FILE = 26,
    LMSG_TRC = 27,  // show a message to the player
    LMSG_FILE_INFO = 28,
    LMSG_READ_READY = 29,
    LMSG_WRITE_READY = 30,
    LMSG_CHECK_DATA_INTEGRITY = 31,
    LMSG_FORMAT_DONE = 32,
    LMSG_TASK_UNKNOWN = 33,
};

enum UserMessage : s32 {
    UMSG_NONE = 0,
    UMSG_WRITE_COMPLETE = 1,
    UMSG_READ_COMPLETE = 2,
    UMSG_YES = 3,
    UMSG_NO = 4,
    UMSG_OK = 5,
    UMSG_DATA_OK = 6,
    UMSG_DATA_CORRUPT = 7,
    UMSG_EXPIRE_DELAY = 8,
    UMSG_SHOW_CARD_CHECKING_MSG = 9,
    UMSG_OPTION1 = 10,
    UMSG_OPTION2 = 11,
    UMSG_OPTION3 = 12,
    UMSG_OPTION4 = 13,
    UMSG_TOTAL = 14,
};

enum FileAttribute : s32 {
    FA_NONE = 0,
    FA_PUBLIC = 4,
    FA_COPY_PROTECTED = 8,
    FA_NO_MOVE = 16,
    FA_COMPANY = 64,
};

enum SaveTaskType : s32 { SAVETASK_CHECK = 0, SAVETASK_SAVE = 1 };

// A message for the player: its number in the game's text table, the composed text and the answers.
struct Option {
    u32 mMsgId = 0;
    const char16_t* mMsg = nullptr;
};
struct Trc {
    u32 mMsgId = 0;
    const char16_t* mMsg = nullptr;
    s32 mNumOptions = 0;
    Option mOptions[4];
};
struct CardInfo {
    s32 cardID = 0;
    u32 freeSpace = 0;  // flash blocks
    u32 freeFiles = 0;
};
// A file as a message reports it.
struct MessageFileInfo {
    char fileName[36] = {};
    u32 fileSize = 0;  // length on flash
    u32 userDataOffset = 0;
    const char16_t* deleteScreen = nullptr;
};
struct OpenResult {
    REVFileDescriptor* fileHandle = nullptr;
    char fileName[36] = {};
};
struct DetailInfo {
    Trc trc;
    CardInfo cardInfo;
    MessageFileInfo fileInfo;
    OpenResult openResult;
    u32 bytesRead = 0;     // readResult
    u32 bytesWritten = 0;  // writeResult
    s32 filePosition = 0;  // seekResult
};

struct Message {
    LibMessage mMsg = LMSG_NONE;
    TaskResult mTaskResult = RESULT_SUCCESS;
    CardStatus mCardStatus = STATUS_OK;
    DetailInfo info;
};
class REVMessage : public Message {
public:
    virtual ~REVMessage() = default;
    void Clear() { static_cast<Message&>(*this) = Message(); }
};

// What the boot-up check starts from: the file description (its name the pattern "*"), the blocks and
// files every save of the game needs together.
struct StartGameInfo {
    FileInfo fileInfo;
    u32 totalBlocksNeeded = 0;
    s32 checkCardID = 0;
    u32 totalFilesNeeded = 0;
};

class BaseInterface {
public:
    virtual s32 AddRef() = 0;
    virtual s32 Release() = 0;
    virtual void TrcStartGame(const StartGameInfo& info) = 0;
    virtual void TrcCardExists(s32 card) = 0;
    virtual void TrcGetCardInfo(s32 card) = 0;
    virtual void TrcLoadFile(s32 card, const FileInfo& fileInfo) = 0;
    virtual void TrcSaveFile(s32 card, const FileInfo& fileInfo, SaveTaskType type, u32 blocks, u32 files) = 0;
    virtual void TrcDeleteFile(s32 card, const FileInfo& fileInfo) = 0;
    virtual void TrcListFiles(s32 card, const FileInfo& fileInfo, s32 listType) = 0;
    virtual void CardExists(s32 card) = 0;
    virtual void GetCardInfo(s32 card) = 0;
    virtual void OpenFile(s32 card, const FileInfo* fileInfo, s32 mode) = 0;
    virtual void CloseFile(REVFileDescriptor* file) = 0;
    virtual void DeleteFile(s32 card, const char* directory, const char* name) = 0;
    virtual void Read(REVFileDescriptor* file, void* buffer, u32 size) = 0;
    virtual void Write(REVFileDescriptor* file, const void* buffer, u32 size) = 0;
    virtual void Seek(REVFileDescriptor* file, s32 offset, SeekFrom from) = 0;
    virtual void Flush(REVFileDescriptor* file) = 0;
    virtual void SetFileAttribute(s32 card, const char* directory, const char* name, FileAttribute attribute) = 0;
    virtual void FindFile(s32 card, const char* directory, const char* name) = 0;
    // Main thread, once per library update: the waiting message or null; advances the message timer.
    virtual const REVMessage* GetMessage(u32 elapsedMilliseconds) = 0;
    virtual void SendMessage(UserMessage message, s32 value) = 0;
    virtual bool IsBusy() = 0;
    virtual u32 GetBlockSize(s32 card) = 0;
    virtual BlockCalculator* GetBlockCalculator() = 0;
    virtual ~BaseInterface() = default;
};

class Interface : public BaseInterface {
public:
    virtual void Mount(s32 card) = 0;
    virtual void Unmount(s32 card) = 0;
    virtual bool CheckForAutosaveCardRemoval() = 0;
    virtual void ResetAutosaveCardDetection() = 0;
};

class InterfaceImp : public Interface {
protected:
    SystemInterface mISystem;
    IMutex* mMutex = nullptr;  // the instance mutex of the entry points
    s32 mRefcount = 1;
};

}  // namespace Vellic
