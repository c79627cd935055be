/*
 * Runs card operations on a task thread and hands their results to the main thread as messages. An
 * entry point fills a task object and makes it current; each pass of the thread then runs one step
 * of the current task, which calls the driver and may leave a message. There is room for a single
 * message, and no further step runs until GetMessage has taken it, so the caller must keep
 * polling. Answers from the user come back through SendMessage. Tasks can be stacked, and an
 * ending task gives way to the one beneath it.
 */
#include "rev/REVInterface.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Common/PlatformTrace.h"
#include "cmn/Locale.h"
#include "cmn/VellicUtils.h"

namespace Vellic {

REVInterface* gInterface = nullptr;

namespace {

void CopyName(char* to, u32 size, const char* from) { std::snprintf(to, size, "%s", from ? from : ""); }

// Read and write failures as statuses.
CardStatus TransferStatus(ICardResult result) {
    // For failures only: CR_SUCCESS would fall into the default and come out as STATUS_FAILED, so
    // callers test for success first.
    switch (result) {
        case CR_NOCARD: return STATUS_NO_CARD;
        case CR_NOFILE: return STATUS_FILE_NOT_FOUND;
        case CR_DAMAGED: return STATUS_CARD_DAMAGED;
        case CR_CORRUPT: return STATUS_FILE_CORRUPTED;
        case CR_ENTRY_FULL: return STATUS_CARD_FULL;
        case CR_NOPERM: return STATUS_ACCESS_DENIED;
        case CR_RANGE_ERROR: return STATUS_RANGE_ERROR;
        default: return STATUS_FAILED;
    }
}

}  // namespace

// [SECTION] Tasks

void Task::Init(bool) {
    mState = TS_START;
    mSubstate = TS_START;
}

// With `notify` false the task posts no message when it finishes; its outcome is then found only
// in mTaskResult and mCardStatus.
void REVTask::Init(bool notify) {
    Task::Init(notify);
    mNotifyUser = notify;
    mTaskResult = RESULT_UNKNOWN;
    mCardStatus = STATUS_UNKNOWN;
}

// Makes the task beneath current again, then posts. The message is published only after Step
// returns, so a step can still fill in the message's `info` after this call, and has to do so
// then.
void REVTask::Finish(REVInterface& rev, LibMessage kind, TaskResult result, CardStatus status) {
    mTaskResult = result;
    mCardStatus = status;
    rev.EndTask(*this);
    if (mNotifyUser) rev.Post(kind, result, status);
}

// A task started while another runs goes on top: with A current, starting B pushes A, and the end
// of B brings A back with its own state untouched. Resetting the new task's state lets the same
// object be used again.
void TaskManager::StartTask(Task* task) {
    if (mCurrentTask != nullptr && mTaskStack.mNumTasks < kStackDepth) {
        mTaskStack.mBuf[mTaskStack.mNumTasks++] = mCurrentTask;
    }
    task->mState = TS_START;
    task->mSubstate = TS_START;
    mCurrentTask = task;
}

// Ends whatever task is current, whichever one is passed, so a task may call this only for itself
// while it is on top.
void TaskManager::EndTask(Task*) {
    mCurrentTask = mTaskStack.mNumTasks > 0 ? mTaskStack.mBuf[--mTaskStack.mNumTasks] : nullptr;
}

void TaskCardExists::Step(REVInterface& rev) {
    mCardFound = true;  // the flash is always there
    Finish(rev, LMSG_CARD_EXISTS_DONE, RESULT_SUCCESS, STATUS_OK);
}

// A failed flash query still counts as a completed task: the result is RESULT_SUCCESS, and
// STATUS_FAILED with zero space and files tells of the failure.
void TaskGetCardInfo::Step(REVInterface& rev) {
    mCardInfo = CardInfo();
    mCardInfo.cardID = mCardID;
    const bool got = NANDGetAvailableArea(&mCardInfo.freeSpace, &mCardInfo.freeFiles) == NAND_RESULT_OK;
    if (!got) mCardInfo.freeSpace = mCardInfo.freeFiles = 0;
    Finish(rev, LMSG_CARD_INFO_DONE, RESULT_SUCCESS, got ? STATUS_OK : STATUS_FAILED);
    if (mNotifyUser) rev.TaskMsg().info.cardInfo = mCardInfo;
}

void TaskMount::Step(REVInterface& rev) { Finish(rev, LMSG_MOUNT_DONE, RESULT_SUCCESS, STATUS_OK); }

void TaskUnmount::Step(REVInterface& rev) { Finish(rev, LMSG_UNMOUNT_DONE, RESULT_SUCCESS, STATUS_OK); }

// A missing file is STATUS_ENTRY_NOT_FOUND here but STATUS_FILE_NOT_FOUND in a transfer. Results
// without a case, such as CR_NAMETOOLONG, become STATUS_UNKNOWN. The handle in the message is null
// unless the open succeeded.
void TaskOpen::Step(REVInterface& rev) {
    REVFileDescriptor* handle = nullptr;
    const ICardResult result = mFileInfo ? rev.Driver().OpenFile(mCardID, *mFileInfo, mMode, &handle) : CR_ERROR;
    CardStatus status = STATUS_OK;
    switch (result) {
        case CR_SUCCESS: break;
        case CR_NOFILE: status = STATUS_ENTRY_NOT_FOUND; break;
        case CR_CORRUPT: status = STATUS_FILE_CORRUPTED; break;
        case CR_DAMAGED: status = STATUS_CARD_DAMAGED; break;
        case CR_NOCARD: status = STATUS_NO_CARD; break;
        case CR_ERROR: status = STATUS_FAILED; break;
        default: status = STATUS_UNKNOWN; break;
    }
    Finish(rev, LMSG_OPEN_FILE_DONE, result == CR_SUCCESS ? RESULT_SUCCESS : RESULT_FAILED, status);
    if (mNotifyUser) {
        rev.TaskMsg().info.openResult.fileHandle = handle;
        CopyName(rev.TaskMsg().info.openResult.fileName, 36, mFileInfo ? mFileInfo->fileName : nullptr);
    }
}

void TaskClose::Step(REVInterface& rev) {
    const ICardResult result = rev.Driver().CloseFile(mFileHandle);
    CardStatus status = STATUS_OK;
    if (result == CR_NOCARD) status = STATUS_NO_CARD;
    else if (result == CR_DAMAGED) status = STATUS_CARD_DAMAGED;
    else if (result != CR_SUCCESS) status = STATUS_FAILED;
    Finish(rev, LMSG_CLOSE_FILE_DONE, result == CR_SUCCESS ? RESULT_SUCCESS : RESULT_FAILED, status);
}

void TaskFlush::Step(REVInterface& rev) {
    const ICardResult result = rev.Driver().FlushWriteBuffer(mFileHandle);
    Finish(rev, LMSG_FLUSH_DONE, result == CR_SUCCESS ? RESULT_SUCCESS : RESULT_FAILED,
           result == CR_SUCCESS ? STATUS_OK : STATUS_FAILED);
}

void TaskRead::Step(REVInterface& rev) {
    const ICardResult result = rev.Driver().ReadFile(mFileHandle, mBuffer, mBufferSize, &mBytesRead);
    Finish(rev, LMSG_READ_DONE, result == CR_SUCCESS ? RESULT_SUCCESS : RESULT_FAILED,
           result == CR_SUCCESS ? STATUS_OK : TransferStatus(result));
    if (mNotifyUser) rev.TaskMsg().info.bytesRead = mBytesRead;
}

void TaskWrite::Step(REVInterface& rev) {
    const ICardResult result = rev.Driver().WriteFile(mFileHandle, mBuffer, mBufferSize, &mBytesWritten);
    Finish(rev, LMSG_WRITE_DONE, result == CR_SUCCESS ? RESULT_SUCCESS : RESULT_FAILED,
           result == CR_SUCCESS ? STATUS_OK : TransferStatus(result));
    if (mNotifyUser) rev.TaskMsg().info.bytesWritten = mBytesWritten;
}

void TaskSeek::Step(REVInterface& rev) {
    const ICardResult result = rev.Driver().Seek(mFileHandle, mOffset, mSeekFrom);
    CardStatus status = STATUS_OK;
    if (result == CR_RANGE_ERROR) status = STATUS_RANGE_ERROR;
    else if (result != CR_SUCCESS) status = STATUS_UNKNOWN;
    Finish(rev, LMSG_SEEK_DONE, result == CR_SUCCESS ? RESULT_SUCCESS : RESULT_FAILED, status);
}

void TaskDelete::Step(REVInterface& rev) {
    const s32 result = rev.DeleteWithBanner(mFileName);
    CardStatus status = STATUS_OK;
    if (result == NAND_RESULT_NOEXISTS) status = STATUS_ENTRY_NOT_FOUND;
    else if (result == NAND_RESULT_CORRUPT) status = STATUS_CARD_DAMAGED;
    else if (result != NAND_RESULT_OK) status = STATUS_FAILED;
    Finish(rev, LMSG_DELETE_FILE_DONE, result == NAND_RESULT_OK ? RESULT_SUCCESS : RESULT_FAILED, status);
}

void TaskSetAttribute::Step(REVInterface& rev) {
    NANDStatus status{};
    s32 result = NANDGetStatus(mFileName, &status);
    if (result == NAND_RESULT_OK) {
        // NANDSetStatus takes the whole status, so the current one is read first and only the
        // attribute changed; owner and permissions stay as they were.
        status.attribute = static_cast<u8>(mAttribute);
        result = NANDSetStatus(mFileName, &status);
    }
    Finish(rev, LMSG_SET_ATTRIBUTE_DONE, result == NAND_RESULT_OK ? RESULT_SUCCESS : RESULT_FAILED,
           result == NAND_RESULT_OK ? STATUS_OK : STATUS_FAILED);
}

// Reports one match a step. Leaving TS_START makes the next step continue the driver's listing
// instead of starting it over. Two matches thus give three messages: two LMSG_FILE_INFO, then
// LMSG_FIND_FILE_DONE. Finding nothing is still a success, with STATUS_ENTRY_NOT_FOUND.
void TaskFind::Step(REVInterface& rev) {
    if (rev.Find(mCardID, mFileName, mState == TS_START)) {
        mState = TS_DONE + 1;
        ++mNumFilesFound;
        if (mNotifyUser) static_cast<REVMessage&>(rev.TaskMsg()) = static_cast<const REVMessage&>(rev.LastFind());
        return;
    }
    Finish(rev, LMSG_FIND_FILE_DONE, RESULT_SUCCESS, mNumFilesFound > 0 ? STATUS_OK : STATUS_ENTRY_NOT_FOUND);
}

// [SECTION] Construction

REVInterface* REVInterface::Create(const SystemInterface& system) {
    if (system.mAllocator == nullptr || system.mThread == nullptr || system.mMutex == nullptr) {
        PlatformTrace("Vellic::REVInterface::Create - WARNING the system interface lacks an allocator, thread or mutex");
        return nullptr;
    }
    // Set before the allocation below, which is not told which allocator to use. One already set
    // is kept.
    if (gAllocator == nullptr) gAllocator = system.mAllocator;
    void* memory = VellicUtils::AllocMem(sizeof(REVInterface), "Vellic::REVInterface", 32);
    if (memory == nullptr) {
        PlatformTrace("Vellic::REVInterface::Create - WARNING out of memory");
        return nullptr;
    }
    // The constructor reports failure only through these members. The object was built in place,
    // so it is taken down by an explicit destructor call and a free of the same size.
    auto* rev = new (memory) REVInterface(system);
    if (rev->mpDriver == nullptr || !rev->mThreadStarted) {
        PlatformTrace("Vellic::REVInterface::Create - WARNING %s",
                      rev->mpDriver == nullptr ? "the driver cannot be made" : "the task thread cannot be started");
        rev->~REVInterface();
        VellicUtils::FreeMemSize(memory, sizeof(REVInterface));
        return nullptr;
    }
    return rev;
}

// Takes a reference on each system object first, so that the destructor's releases match even if
// construction stops early. Both early returns leave mThreadStarted false, which Create treats as
// failure. The driver and mInterfaceMutex must exist before the thread begins, since its first
// pass may use them.
REVInterface::REVInterface(const SystemInterface& system) {
    mISystem = system;
    mISystem.mAllocator->AddRef();
    mISystem.mMutex->AddRef();
    mISystem.mThread->AddRef();
    gLocaleCallback = system.mGetStrCallback;
    mMutex = mISystem.mMutex->CreateInstance();
    mRefcount = 1;
    mMsgTimer.mNumSecondsDefaultDelay = 3;
    mTaskTrcStartGame.mID = TID_TRC_STARTGAME;
    mTaskTrcCardExists.mID = TID_TRC_CARDEXISTS;
    mTaskTrcGetCardInfo.mID = TID_TRC_GETCARDINFO;
    mTaskTrcLoadFile.mID = TID_TRC_LOADFILE;
    mTaskTrcSaveFile.mID = TID_TRC_SAVEFILE;
    mTaskTrcDeleteFile.mID = TID_TRC_DELETEFILE;
    mTaskTrcListFiles.mID = TID_TRC_LISTFILES;
    mTaskTrcMount.mID = TID_TRC_MOUNT;
    mTaskTrcFormat.mID = TID_TRC_FORMAT;
    mTaskShowCardStatusMsg.mID = TID_SHOW_CARD_STATUS_MSG;
    mTaskTrcCheckSpace.mID = TID_CHECK_SPACE;
    mTaskCardExists.mID = TID_CARD_EXISTS;
    mTaskGetCardInfo.mID = TID_GET_CARD_INFO;
    mTaskMount.mID = TID_MOUNT;
    mTaskUnmount.mID = TID_UNMOUNT;
    mTaskOpen.mID = TID_OPEN;
    mTaskClose.mID = TID_CLOSE;
    mTaskRead.mID = TID_READ;
    mTaskWrite.mID = TID_WRITE;
    mTaskSeek.mID = TID_SEEK;
    mTaskFlush.mID = TID_FLUSH;
    mTaskDelete.mID = TID_DELETE;
    mTaskSetAttribute.mID = TID_SET_ATTRIBUTES;
    mTaskFind.mID = TID_FIND;

    void* driver = VellicUtils::AllocMem(sizeof(REVDriver), "Vellic::REVDriver", 32);
    if (driver != nullptr) mpDriver = new (driver) REVDriver(mISystem);
    if (mpDriver == nullptr || mMutex == nullptr) return;

    mInterfaceMutex = mMutex->CreateInstance();
    mThread = mISystem.mThread->CreateInstance();
    if (mInterfaceMutex == nullptr || mThread == nullptr) return;
    mThread->SetStackSize(4096);
    mThreadStarted = mThread->Begin(&REVInterface::TaskThread, this);
    if (mThreadStarted) mThread->SetPriority(-2);
    mBlockCalculator = BlockCalculatorImp(mpDriver, GetBlockSize(0));
    mBlockCalculator.Clear();
}

// The thread has to be gone before the mutex and the driver it uses are destroyed. Taking the lock
// lets a step in progress finish before the exit flag is set. The null tests serve an object whose
// construction stopped early.
REVInterface::~REVInterface() {
    if (mThread != nullptr) {
        if (mInterfaceMutex != nullptr) mInterfaceMutex->Lock();
        mExitThread = true;
        if (mInterfaceMutex != nullptr) mInterfaceMutex->Unlock();
        if (mThreadStarted) mThread->WaitForEnd(0);
        mThread->Release();
    }
    if (mInterfaceMutex != nullptr) mInterfaceMutex->Release();
    if (mpDriver != nullptr) {
        mpDriver->~REVDriver();
        VellicUtils::FreeMemSize(mpDriver, sizeof(REVDriver));
    }
    if (mMutex != nullptr) mMutex->Release();
    mISystem.mThread->Release();
    mISystem.mMutex->Release();
    mISystem.mAllocator->Release();
}

s32 REVInterface::AddRef() { return ++mRefcount; }

// Each release, not just the last, drops the tasks and the waiting message. At zero the object
// destroys itself and frees the memory Create allocated, so it must not be touched afterwards;
// gInterface is cleared first so that it does not point at a dead object.
s32 REVInterface::Release() {
    ClearTask();
    if (--mRefcount > 0) return mRefcount;
    if (gInterface == this) gInterface = nullptr;
    this->~REVInterface();
    VellicUtils::FreeMemSize(this, sizeof(REVInterface));
    return 0;
}

// [SECTION] Entry points

void REVInterface::Begin(REVTask& task, TaskID id, s32 card) {
    task.mID = id;
    task.mCardID = card;
    // Comes last: once the task is current the thread may step it, so the entry points fill in its
    // fields before calling Begin.
    mTaskManager.StartTask(&task);
}

void REVInterface::TrcStartGame(const StartGameInfo& info) {
    mMutex->Lock();
    TaskTrcStartGame& task = mTaskTrcStartGame;
    task.Init(true);
    task.mInfo = info;
    Begin(task, TID_TRC_STARTGAME, info.checkCardID);
    mMutex->Unlock();
}

void REVInterface::TrcCardExists(s32 card) {
    mMutex->Lock();
    mTaskTrcCardExists.Init(true);
    Begin(mTaskTrcCardExists, TID_TRC_CARDEXISTS, card);
    mMutex->Unlock();
}

void REVInterface::TrcGetCardInfo(s32 card) {
    mMutex->Lock();
    mTaskTrcGetCardInfo.Init(true);
    mTaskTrcGetCardInfo.mCardInfo = CardInfo();
    Begin(mTaskTrcGetCardInfo, TID_TRC_GETCARDINFO, card);
    mMutex->Unlock();
}

// The name is copied into the task and the copied FileInfo pointed at it, so the caller's string
// may go away after the call. Other pointers in the FileInfo still refer to the caller's data. The
// save, delete and list entry points do the same.
void REVInterface::TrcLoadFile(s32 card, const FileInfo& fileInfo) {
    mMutex->Lock();
    TaskTrcLoadFile& task = mTaskTrcLoadFile;
    task.Init(true);
    task.mFileInfo = fileInfo;
    CopyName(task.mFileName, sizeof task.mFileName, fileInfo.fileName);
    task.mFileInfo.fileName = task.mFileName;
    Begin(task, TID_TRC_LOADFILE, card);
    mMutex->Unlock();
}

// A save and a save check share one task object and differ only in the ID given to Begin, so one
// cannot be started while the other runs.
void REVInterface::TrcSaveFile(s32 card, const FileInfo& fileInfo, SaveTaskType type, u32 blocks, u32 files) {
    mMutex->Lock();
    TaskTrcSaveFile& task = mTaskTrcSaveFile;
    task.Init(true);
    task.mFileInfo = fileInfo;
    CopyName(task.mFileName, sizeof task.mFileName, fileInfo.fileName);
    task.mFileInfo.fileName = task.mFileName;
    task.mDeleteScreen = fileInfo.deleteScreen;
    task.mBlocksNeeded = blocks;
    task.mFilesNeeded = files;
    Begin(task, type == SAVETASK_SAVE ? TID_TRC_SAVEFILE : TID_TRC_SAVECHECK, card);
    mMutex->Unlock();
}

void REVInterface::TrcDeleteFile(s32 card, const FileInfo& fileInfo) {
    mMutex->Lock();
    TaskTrcDeleteFile& task = mTaskTrcDeleteFile;
    task.Init(true);
    task.mFileInfo = fileInfo;
    CopyName(task.mFileName, sizeof task.mFileName, fileInfo.fileName);
    task.mFileInfo.fileName = task.mFileName;
    Begin(task, TID_TRC_DELETEFILE, card);
    mMutex->Unlock();
}

void REVInterface::TrcListFiles(s32 card, const FileInfo& fileInfo, s32) {
    mMutex->Lock();
    TaskTrcListFiles& task = mTaskTrcListFiles;
    task.Init(true);
    task.mFileInfo = fileInfo;
    CopyName(task.mFileName, sizeof task.mFileName, fileInfo.fileName);
    task.mFileInfo.fileName = task.mFileName;
    // The task object is reused, so the count and the flag of the last listing must be reset.
    task.mNumFilesFound = 0;
    task.mListingStarted = false;
    Begin(task, TID_TRC_LISTFILES, card);
    mMutex->Unlock();
}

void REVInterface::CardExists(s32 card) {
    mMutex->Lock();
    mTaskCardExists.Init(true);
    Begin(mTaskCardExists, TID_CARD_EXISTS, card);
    mMutex->Unlock();
}

void REVInterface::GetCardInfo(s32 card) {
    mMutex->Lock();
    mTaskGetCardInfo.Init(true);
    Begin(mTaskGetCardInfo, TID_GET_CARD_INFO, card);
    mMutex->Unlock();
}

void REVInterface::Mount(s32 card) {
    mMutex->Lock();
    mTaskMount.Init(true);
    Begin(mTaskMount, TID_MOUNT, card);
    mMutex->Unlock();
}

void REVInterface::Unmount(s32 card) {
    mMutex->Lock();
    mTaskUnmount.Init(true);
    Begin(mTaskUnmount, TID_UNMOUNT, card);
    mMutex->Unlock();
}

// Only the pointer is kept and the task thread follows it later, so `fileInfo` and its name must
// stay valid until LMSG_OPEN_FILE_DONE.
void REVInterface::OpenFile(s32 card, const FileInfo* fileInfo, s32 mode) {
    mMutex->Lock();
    mTaskOpen.Init(true);
    mTaskOpen.mFileInfo = fileInfo;
    mTaskOpen.mMode = mode;
    Begin(mTaskOpen, TID_OPEN, card);
    mMutex->Unlock();
}

void REVInterface::CloseFile(REVFileDescriptor* file) {
    mMutex->Lock();
    mTaskClose.Init(true);
    mTaskClose.mFileHandle = file;
    Begin(mTaskClose, TID_CLOSE, 0);
    mMutex->Unlock();
}

void REVInterface::Flush(REVFileDescriptor* file) {
    mMutex->Lock();
    mTaskFlush.Init(true);
    mTaskFlush.mFileHandle = file;
    Begin(mTaskFlush, TID_FLUSH, 0);
    mMutex->Unlock();
}

// The task thread fills the buffer after this returns, so it must stay valid, and its contents
// unused, until LMSG_READ_DONE. Write likewise needs its buffer unchanged until LMSG_WRITE_DONE.
void REVInterface::Read(REVFileDescriptor* file, void* buffer, u32 size) {
    mMutex->Lock();
    mTaskRead.Init(true);
    mTaskRead.mFileHandle = file;
    mTaskRead.mBuffer = buffer;
    mTaskRead.mBufferSize = size;
    mTaskRead.mBytesRead = 0;
    Begin(mTaskRead, TID_READ, 0);
    mMutex->Unlock();
}

void REVInterface::Write(REVFileDescriptor* file, const void* buffer, u32 size) {
    mMutex->Lock();
    mTaskWrite.Init(true);
    mTaskWrite.mFileHandle = file;
    mTaskWrite.mBuffer = buffer;
    mTaskWrite.mBufferSize = size;
    mTaskWrite.mBytesWritten = 0;
    Begin(mTaskWrite, TID_WRITE, 0);
    mMutex->Unlock();
}

void REVInterface::Seek(REVFileDescriptor* file, s32 offset, SeekFrom from) {
    mMutex->Lock();
    mTaskSeek.Init(true);
    mTaskSeek.mFileHandle = file;
    mTaskSeek.mOffset = offset;
    mTaskSeek.mSeekFrom = from;
    Begin(mTaskSeek, TID_SEEK, 0);
    mMutex->Unlock();
}

void REVInterface::DeleteFile(s32 card, const char*, const char* name) {
    mMutex->Lock();
    mTaskDelete.Init(true);
    CopyName(mTaskDelete.mFileName, sizeof mTaskDelete.mFileName, name);
    Begin(mTaskDelete, TID_DELETE, card);
    mMutex->Unlock();
}

void REVInterface::SetFileAttribute(s32 card, const char*, const char* name, FileAttribute attribute) {
    mMutex->Lock();
    mTaskSetAttribute.Init(true);
    CopyName(mTaskSetAttribute.mFileName, sizeof mTaskSetAttribute.mFileName, name);
    mTaskSetAttribute.mAttribute = attribute;
    Begin(mTaskSetAttribute, TID_SET_ATTRIBUTES, card);
    mMutex->Unlock();
}

void REVInterface::FindFile(s32 card, const char*, const char* name) {
    mMutex->Lock();
    mTaskFind.Init(true);
    CopyName(mTaskFind.mFileName, sizeof mTaskFind.mFileName, name);
    mTaskFind.mNumFilesFound = 0;
    Begin(mTaskFind, TID_FIND, card);
    mMutex->Unlock();
}

// Turns false as soon as the last task has ended, while its final message may still be waiting for
// GetMessage.
bool REVInterface::IsBusy() {
    mMutex->Lock();
    const bool busy = mTaskManager.mCurrentTask != nullptr;
    mMutex->Unlock();
    return busy;
}

u32 REVInterface::GetBlockSize(s32) { return MEMCARD_SECTOR_SIZE; }

BlockCalculator* REVInterface::GetBlockCalculator() { return &mBlockCalculator; }

// [SECTION] Messages

const REVMessage* REVInterface::GetMessage(u32 elapsedMilliseconds) {
    // The message timer moves only here, by the time the caller passes in, so a delay stands still
    // while nobody polls. The returned message is overwritten by the next call.
    if (mMsgTimer.mIsActive) mMsgTimer.mNumTicksElapsed += elapsedMilliseconds;
    mResultMsg.Clear();
    mInterfaceMutex->Lock();
    const bool waiting = mpNewTaskMsg.load() != nullptr;
    if (waiting) {
        static_cast<Message&>(mResultMsg) = static_cast<const Message&>(*mpNewTaskMsg.load());
        // Allows the thread its next step, but not before the lock is released: a pass tests the
        // pointer again under the same mutex, so the texts stay put while they are copied below.
        mpNewTaskMsg = nullptr;
        // The texts live in the task thread's composition buffers: the main thread gets copies.
        Trc& trc = mResultMsg.info.trc;
        const char16_t** texts[5] = {&trc.mMsg, &trc.mOptions[0].mMsg, &trc.mOptions[1].mMsg, &trc.mOptions[2].mMsg,
                                     &trc.mOptions[3].mMsg};
        for (int i = 0; i < 5; ++i) {
            if (*texts[i] == nullptr) continue;
            u32 n = 0;
            // Stops after 1023 characters to leave room for the terminator; a longer text is cut.
            for (; n + 1 < 1024 && (*texts[i])[n] != 0; ++n) mResultTexts[i][n] = (*texts[i])[n];
            mResultTexts[i][n] = 0;
            *texts[i] = mResultTexts[i];
        }
    }
    mInterfaceMutex->Unlock();
    return waiting ? &mResultMsg : nullptr;
}

// Holds one answer, and a newer one overwrites it. UMSG_EXPIRE_DELAY also stops the timer, so a
// timed task can step on the next pass.
void REVInterface::SendMessage(UserMessage message, s32) {
    mInterfaceMutex->Lock();
    mUserMsg = message;
    if (message == UMSG_EXPIRE_DELAY) mMsgTimer.mIsActive = false;
    mInterfaceMutex->Unlock();
}

// The lock waits for a step in progress, so no task is taken away in the middle of one. With one
// task current and two beneath it, the loop runs three times. The dropped tasks post no completion
// message.
void REVInterface::ClearTask() {
    mInterfaceMutex->Lock();
    mpNewTaskMsg = nullptr;
    mTaskMsg.Clear();
    while (mTaskManager.mCurrentTask != nullptr) mTaskManager.EndTask(mTaskManager.mCurrentTask);
    mMsgTimer.mIsActive = false;
    mInterfaceMutex->Unlock();
}

void REVInterface::Post(LibMessage kind, TaskResult result, CardStatus status) {
    mTaskMsg.mMsg = kind;
    mTaskMsg.mTaskResult = result;
    mTaskMsg.mCardStatus = status;
}

void REVInterface::StartMessageTimer() {
    // Counted in milliseconds, as GetMessage adds them: the default of 3 seconds gives 3000.
    mMsgTimer.mNumTicksToExpire = mMsgTimer.mNumSecondsDefaultDelay * 1000;
    mMsgTimer.mNumTicksElapsed = 0;
    mMsgTimer.mIsActive = true;
}

bool REVInterface::TimerHolds() {
    if (!mMsgTimer.mIsActive) return false;
    // The limit itself still holds: with 3000, an elapsed time of 3000 keeps waiting and 3001 lets
    // go and switches the timer off.
    if (mMsgTimer.mNumTicksElapsed > mMsgTimer.mNumTicksToExpire) {
        mMsgTimer.mIsActive = false;
        return false;
    }
    return true;
}

// Advances the driver's listing to the next name that fits the pattern, skipping others within the
// same call. The listing lives on between calls, so only the first passes `first` as true. False
// means the end, or a directory that could not be read; TaskFind treats both alike.
bool REVInterface::Find(s32 card, const char* pattern, bool first) {
    mFindResult.Clear();
    std::memset(mFindResult.fileName, 0, sizeof mFindResult.fileName);
    mFindResult.mMsg = LMSG_FILE_INFO;
    mFindResult.mTaskResult = RESULT_SUCCESS;
    mFindResult.mCardStatus = STATUS_ENTRY_NOT_FOUND;
    if (first && mpDriver->StartListing(&mFindInfo) < 0) return false;
    while (mpDriver->FindNext() == CR_SUCCESS) {
        if (!VellicUtils::Wildcard(mFindInfo.fileName, pattern ? pattern : "")) continue;
        mFindResult.mCardStatus = STATUS_OK;
        MessageFileInfo& info = mFindResult.info.fileInfo;
        CopyName(info.fileName, sizeof info.fileName, mFindInfo.fileName);
        info.fileSize = mFindInfo.fileSize;
        info.userDataOffset = 0;
        info.deleteScreen = nullptr;
        mFindResult.info.cardInfo.cardID = card;
        CopyName(mFindResult.fileName, sizeof mFindResult.fileName, mFindInfo.fileName);
        return true;
    }
    return false;
}

s32 REVInterface::DeleteWithBanner(const char* name) {
    const s32 result = NANDDelete(name);
    if (result != NAND_RESULT_OK) return result;
    u32 count = 0;
    // The banner goes with the last save. A directory of one save and banner.bin has one name left
    // after the deletion; the status query makes sure that it is the banner and not another save.
    // Failing to remove the banner does not change the result.
    if (NANDReadDir(mpDriver->GetHomePath(), nullptr, &count) == NAND_RESULT_OK && count == 1) {
        NANDStatus status{};
        if (NANDGetStatus("banner.bin", &status) == NAND_RESULT_OK) NANDDelete("banner.bin");
    }
    return result;
}

// [SECTION] The task thread

void REVInterface::RunTaskThreadPass() {
    // An early look that spares the lock while a message waits; the test is repeated under the
    // lock, where it counts. Since a step clears and refills mTaskMsg, running one before the
    // message is taken would destroy it. The lock is held for the whole step, so GetMessage can
    // wait on a slow flash call.
    if (mpNewTaskMsg.load() != nullptr) return;
    mInterfaceMutex->Lock();
    Task* task = mTaskManager.mCurrentTask;
    if (task != nullptr && mpNewTaskMsg.load() == nullptr && !(task->IsTimed() && TimerHolds())) {
        mTaskMsg.Clear();
        task->Step(*this);
        // Published only once the step is over, so the main thread sees a message with all its
        // fields set.
        if (mTaskMsg.mMsg != LMSG_NONE) mpNewTaskMsg = &mTaskMsg;
    }
    mInterfaceMutex->Unlock();
}

// The exit flag is looked at only between passes, so a step runs to its end. Sleeping outside the
// lock gives the main thread its chance to take it.
void REVInterface::TaskThread(void* arg) {
    auto* self = static_cast<REVInterface*>(arg);
    while (!self->mExitThread.load()) {
        self->RunTaskThreadPass();
        self->mThread->Sleep(5);
    }
}

}  // namespace Vellic
