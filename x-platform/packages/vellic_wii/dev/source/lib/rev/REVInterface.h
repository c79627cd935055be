#pragma once
// The device interface on the console's flash: one task thread steps the current task every 5 ms; the
// main thread starts tasks through the entry points and collects their messages with GetMessage.
//  - The entry points take the instance mutex; the thread's steps, GetMessage, SendMessage and
//    ClearTask the interface mutex. Both come from the creator's factory and exclude each other.
//  - Shared with the task thread: the task stack, the message slot, the user message and the message
//    timer (its elapsed count moves only through GetMessage, so minimum display times are counted in
//    the main thread's updates).
//  - Texts of a collected message are copied for the main thread: the task thread's composition
//    buffers are its own.
#include <atomic>

#include "cmn/Interface.h"
#include "rev/REVDriver.h"
#include "rev/TrcTasks.h"

namespace Vellic {

class REVInterface;

class TaskManager {
public:
    virtual ~TaskManager() = default;
    // Suspends the current task (at most 16 are kept) and makes `task` current from its start.
    virtual void StartTask(Task* task);
    // Resumes the most recently suspended task, or none.
    virtual void EndTask(Task* task);
    virtual void UpdateCurrentTask() {}

    static constexpr s32 kStackDepth = 16;
    Task* mCurrentTask = nullptr;
    struct {
        Task* mBuf[kStackDepth] = {};
        s32 mNumTasks = 0;
    } mTaskStack;
};

// The minimum display time of a message; ticks are milliseconds.
struct MessageTimer {
    std::atomic<bool> mIsActive{false};
    std::atomic<u32> mNumTicksElapsed{0};
    u32 mNumTicksToExpire = 0;
    u32 mNumSecondsDefaultDelay = 3;
};

struct FindResult : REVMessage {
    char fileName[36] = {};
};

// [SECTION] Simple tasks: one step each, a message when the notify flag is set.
class TaskCardExists : public REVTask {
public:
    void Step(REVInterface& rev) override;
    bool mCardFound = false;
};
class TaskGetCardInfo : public REVTask {
public:
    void Step(REVInterface& rev) override;
    CardInfo mCardInfo;
};
class TaskMount : public REVTask {
public:
    void Step(REVInterface& rev) override;
};
class TaskUnmount : public REVTask {
public:
    void Step(REVInterface& rev) override;
};
class TaskOpen : public REVTask {
public:
    void Step(REVInterface& rev) override;
    const FileInfo* mFileInfo = nullptr;
    s32 mMode = FOM_READ;
};
class TaskClose : public REVTask {
public:
    void Step(REVInterface& rev) override;
    REVFileDescriptor* mFileHandle = nullptr;
};
class TaskFlush : public REVTask {
public:
    void Step(REVInterface& rev) override;
    REVFileDescriptor* mFileHandle = nullptr;
};
class TaskRead : public REVTask {
public:
    void Step(REVInterface& rev) override;
    REVFileDescriptor* mFileHandle = nullptr;
    void* mBuffer = nullptr;
    u32 mBufferSize = 0;
    u32 mBytesRead = 0;
};
class TaskWrite : public REVTask {
public:
    void Step(REVInterface& rev) override;
    REVFileDescriptor* mFileHandle = nullptr;
    const void* mBuffer = nullptr;
    u32 mBufferSize = 0;
    u32 mBytesWritten = 0;
};
class TaskSeek : public REVTask {
public:
    void Step(REVInterface& rev) override;
    REVFileDescriptor* mFileHandle = nullptr;
    s32 mOffset = 0;
    SeekFrom mSeekFrom = SF_SET;
};
class TaskDelete : public REVTask {
public:
    void Step(REVInterface& rev) override;
    char mFileName[36] = {};
};
class TaskSetAttribute : public REVTask {
public:
    void Step(REVInterface& rev) override;
    char mFileName[36] = {};
    FileAttribute mAttribute = FA_NONE;
};
class TaskFind : public REVTask {
public:
    void Step(REVInterface& rev) override;
    char mFileName[36] = {};
    u32 mNumFilesFound = 0;
};

class REVInterface final : public InterfaceImp {
public:
    // The device interface with its driver and its running task thread; null, with one diagnostic,
    // when the thread cannot be started or memory runs out.
    static REVInterface* Create(const SystemInterface& system);

    s32 AddRef() override;
    // Ends every task first (no message); the last release stops and joins the thread.
    s32 Release() override;
    void TrcStartGame(const StartGameInfo& info) override;
    void TrcCardExists(s32 card) override;
    void TrcGetCardInfo(s32 card) override;
    void TrcLoadFile(s32 card, const FileInfo& fileInfo) override;
    void TrcSaveFile(s32 card, const FileInfo& fileInfo, SaveTaskType type, u32 blocks, u32 files) override;
    void TrcDeleteFile(s32 card, const FileInfo& fileInfo) override;
    void TrcListFiles(s32 card, const FileInfo& fileInfo, s32 listType) override;
    void CardExists(s32 card) override;
    void GetCardInfo(s32 card) override;
    void OpenFile(s32 card, const FileInfo* fileInfo, s32 mode) override;
    void CloseFile(REVFileDescriptor* file) override;
    void DeleteFile(s32 card, const char* directory, const char* name) override;
    void Read(REVFileDescriptor* file, void* buffer, u32 size) override;
    void Write(REVFileDescriptor* file, const void* buffer, u32 size) override;
    void Seek(REVFileDescriptor* file, s32 offset, SeekFrom from) override;
    void Flush(REVFileDescriptor* file) override;
    void SetFileAttribute(s32 card, const char* directory, const char* name, FileAttribute attribute) override;
    void FindFile(s32 card, const char* directory, const char* name) override;
    const REVMessage* GetMessage(u32 elapsedMilliseconds) override;
    void SendMessage(UserMessage message, s32 value) override;
    bool IsBusy() override;
    u32 GetBlockSize(s32 card) override;
    BlockCalculator* GetBlockCalculator() override;
    void Mount(s32 card) override;
    void Unmount(s32 card) override;
    bool CheckForAutosaveCardRemoval() override { return false; }
    void ResetAutosaveCardDetection() override {}
    void ClearTask();

    // [SECTION] For the task steps (task thread, under the interface mutex)
    REVDriver& Driver() { return *mpDriver; }
    REVMessage& TaskMsg() { return mTaskMsg; }
    void Post(LibMessage kind, TaskResult result, CardStatus status);
    UserMessage LastUserMessage() const { return mUserMsg; }
    void ClearUserMessage() { mUserMsg = UMSG_NONE; }
    void StartMessageTimer();
    // The next name of the data directory matching `pattern` (a new listing when `first`) into
    // mFindResult; false when none is left.
    bool Find(s32 card, const char* pattern, bool first);
    const FindResult& LastFind() const { return mFindResult; }
    // Deletes a save and, when the directory then holds one name only, the banner.
    s32 DeleteWithBanner(const char* name);
    void StartSubtask(Task& task) { mTaskManager.StartTask(&task); }
    void EndTask(Task& task) { mTaskManager.EndTask(&task); }

    // One pass of the task thread without its sleep.
    void RunTaskThreadPass();
    static void TaskThread(void* arg);

    // The task objects, one per kind.
    TaskTrcStartGame mTaskTrcStartGame;
    TaskTrcCardExists mTaskTrcCardExists;
    TaskTrcGetCardInfo mTaskTrcGetCardInfo;
    TaskTrcSaveFile mTaskTrcSaveFile;
    TaskTrcLoadFile mTaskTrcLoadFile;
    TaskTrcDeleteFile mTaskTrcDeleteFile;
    TaskTrcListFiles mTaskTrcListFiles;
    TaskTrcMount mTaskTrcMount;
    TaskTrcFormat mTaskTrcFormat;
    TaskShowCardStatusMsg mTaskShowCardStatusMsg;
    TaskTrcCheckSpace mTaskTrcCheckSpace;
    TaskCardExists mTaskCardExists;
    TaskGetCardInfo mTaskGetCardInfo;
    TaskMount mTaskMount;
    TaskUnmount mTaskUnmount;
    TaskOpen mTaskOpen;
    TaskClose mTaskClose;
    TaskRead mTaskRead;
    TaskWrite mTaskWrite;
    TaskSeek mTaskSeek;
    TaskFlush mTaskFlush;
    TaskDelete mTaskDelete;
    TaskSetAttribute mTaskSetAttribute;
    TaskFind mTaskFind;

    MessageTimer mMsgTimer;

private:
    explicit REVInterface(const SystemInterface& system);
    ~REVInterface() override;
    void Begin(REVTask& task, TaskID id, s32 card);  // under the instance mutex
    bool TimerHolds();

    REVDriver* mpDriver = nullptr;
    BlockCalculatorImp mBlockCalculator{nullptr, MEMCARD_SECTOR_SIZE};
    TaskManager mTaskManager;
    IThread* mThread = nullptr;        // gInterfaceThread
    IMutex* mInterfaceMutex = nullptr;  // gInterfaceMutex
    std::atomic<bool> mExitThread{false};
    bool mThreadStarted = false;
    REVMessage mTaskMsg;
    std::atomic<REVMessage*> mpNewTaskMsg{nullptr};
    UserMessage mUserMsg = UMSG_NONE;
    FindResult mFindResult;
    FindInfoStruct mFindInfo;
    REVMessage mResultMsg;  // what GetMessage hands out, with its own copies of the texts
    char16_t mResultTexts[5][1024] = {};
};

// The one device interface, shared by the library objects.
extern REVInterface* gInterface;

}  // namespace Vellic
