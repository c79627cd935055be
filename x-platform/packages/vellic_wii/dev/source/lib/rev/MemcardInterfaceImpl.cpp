/*
 * Runs the game's save-card jobs step by step: a facade takes a request, a task manager holds it
 * in a list of three slots, and the library object turns the current slot into device requests.
 * Update fetches one device message per call and hands it to the active task's processor, which
 * sends the next request or finishes through OnDone. OnDone clears the active task before the task
 * manager calls the game and picks the next slot, so callbacks may queue more work. Create must
 * succeed first, and Update must be called repeatedly for a device task to advance.
 */
#include "rev/MemcardInterfaceImpl.h"

#include <cstring>
#include <new>
#include <strings.h>

#include "Common/PlatformTrace.h"
#include "cmn/VellicUtils.h"
#include "rev/REVSaveFile.h"

namespace VellicIface {

// The facade created last; Destroy clears it when that very one is destroyed.
MemcardInterface* gInstance = nullptr;

namespace {

using Vellic::Message;

// Cut to fit and always terminated.
void CopyName(char* to, u32 size, const char* from) {
    // A null source gives an empty name. At most size - 1 characters are copied, so a 5-byte
    // target keeps "save" of "savegame".
    if (size == 0) return;
    std::size_t length = 0;
    if (from != nullptr) {
        length = strnlen(from, size - 1);
        std::memcpy(to, from, length);
    }
    to[length] = '\0';
}

// A path's entry name: the text after its last separator.
const char* EntryOfPath(const char* path, const TitleInfo& title) {
    if (path == nullptr || title.mNameType != NAME_PATH) return path;
    // Both kinds of slash count: "a/b\c" gives "c", and a path that ends in a separator gives an
    // empty name. The result points into `path`.
    const char* entry = path;
    for (const char* c = path; *c != 0; ++c) {
        if (*c == '/' || *c == '\\') entry = c + 1;
    }
    return entry;
}

// Allocates and constructs one library object. Without memory no constructor runs and the result
// is null. The object must be given back through DeleteFromLibrary.
template <class T, class... Args>
T* NewFromLibrary(const char* name, Args&&... args) {
    void* memory = VellicUtils::AllocMem(sizeof(T), name, 16);
    return memory != nullptr ? new (memory) T(static_cast<Args&&>(args)...) : nullptr;
}

// The size handed back is that of the static type T, so T must be the very type NewFromLibrary
// built. Null is ignored, which lets Create clean up when only one of its objects exists.
template <class T>
void DeleteFromLibrary(T* object) {
    if (object == nullptr) return;
    object->~T();
    VellicUtils::FreeMemSize(object, sizeof(T));
}

}  // namespace

// Maps the device's statuses onto the set the game sees, some of them several to one: a missing
// file, entry or directory becomes STATUS_ENTRY_NOT_FOUND, and a range error counts as a corrupted
// entry. Values not listed become STATUS_UNKNOWN.
CardStatus TranslateStatus(s32 deviceStatus) {
    switch (deviceStatus) {
        case Vellic::STATUS_OK: return STATUS_OK;
        case Vellic::STATUS_NO_CARD: return STATUS_NO_CARD;
        case Vellic::STATUS_CARD_CHANGED: return STATUS_CARD_CHANGED;
        case Vellic::STATUS_CARD_UNFORMATTED: return STATUS_CARD_UNFORMATTED;
        case Vellic::STATUS_CARD_DAMAGED: return STATUS_CARD_DAMAGED;
        case Vellic::STATUS_WRONG_DEVICE:
        case Vellic::STATUS_ACCESS_DENIED: return STATUS_WRONG_DEVICE;
        case Vellic::STATUS_INSUFFICIENT_SYS_BLOCK: return STATUS_INSUFFICIENT_SYS_BLOCK;
        case Vellic::STATUS_INSUFFICIENT_SYS_FILE: return STATUS_INSUFFICIENT_SYS_FILE;
        case Vellic::STATUS_INSUFFICIENT_HOME_BLOCK: return STATUS_INSUFFICIENT_HOME_BLOCK;
        case Vellic::STATUS_INSUFFICIENT_HOME_FILE: return STATUS_INSUFFICIENT_HOME_FILE;
        case Vellic::STATUS_FILE_NOT_FOUND:
        case Vellic::STATUS_ENTRY_NOT_FOUND:
        case Vellic::STATUS_DIRECTORY_NOT_FOUND: return STATUS_ENTRY_NOT_FOUND;
        case Vellic::STATUS_ENTRY_ALREADY_EXISTS:
        case Vellic::STATUS_FILE_NOT_OPENED:
        case Vellic::STATUS_DIRECTORY_NOT_EMPTY:
        case Vellic::STATUS_TOO_MANY_OPENED_FILES:
        case Vellic::STATUS_INACCESSIBLE_CARD:
        case Vellic::STATUS_FAILED: return STATUS_CARD_ERROR;
        case Vellic::STATUS_FILE_CORRUPTED:
        case Vellic::STATUS_RANGE_ERROR: return STATUS_ENTRY_CORRUPTED;
        case Vellic::STATUS_CANNOTMOUNT: return STATUS_CANNOTMOUNT;
        case Vellic::STATUS_FILE_DELETED: return STATUS_ENTRY_DELETED;
        case Vellic::STATUS_CARD_REMOVED: return STATUS_CARD_REMOVED;
        case Vellic::STATUS_EXIT_TO_CARD_MANAGER: return STATUS_EXIT_TO_CARD_MANAGER;
        default: return STATUS_UNKNOWN;
    }
}

// [SECTION] Facade

MemcardInterface* MemcardInterface::Create(const Vellic::SystemInterface& system, IGameInterface* game,
                                           const GameInfo& gameInfo) {
    if (system.mAllocator == nullptr || game == nullptr) {
        PlatformTrace("VellicIface::MemcardInterface::Create - WARNING no allocator or no game interface");
        return nullptr;
    }
    // Must come before the first NewFromLibrary, which allocates through it.
    Vellic::gAllocator = system.mAllocator;
    auto* memcard = NewFromLibrary<MemcardInterface>("VellicIface::MemcardInterface");
    MemcardInterfaceImpl* impl =
        memcard != nullptr ? NewFromLibrary<MemcardInterfaceImpl>("VellicIface::MemcardInterfaceImpl", system, game, gameInfo)
                           : nullptr;
    // On failure both objects are given back and gInstance stays as it was. The facade gets its
    // mImpl after this check, so the one returned to the caller has it.
    if (impl == nullptr || !impl->IsValid()) {
        PlatformTrace("VellicIface::MemcardInterface::Create - WARNING the library cannot start");
        DeleteFromLibrary(impl);
        DeleteFromLibrary(memcard);
        return nullptr;
    }
    memcard->mImpl = impl;
    gInstance = memcard;
    return memcard;
}

void MemcardInterface::Destroy(MemcardInterface* memcard) {
    if (memcard == nullptr) return;
    // The library object goes first because it is reached through the facade. Its destructor
    // releases the device interface and the task list.
    DeleteFromLibrary(memcard->mImpl);
    if (gInstance == memcard) gInstance = nullptr;
    DeleteFromLibrary(memcard);
}

void MemcardInterface::FindEntries(const char* pattern, const TitleInfo* titleInfo) {
    mImpl->mTaskManager->FindEntries(pattern, titleInfo);
}

void MemcardInterface::CheckCard(s32 card) {
    TaskManager& tasks = *mImpl->mTaskManager;
    // While another job holds the task list the device is not asked. The game gets CardChecked
    // from within this call, with the card info kept from the last completed check job, and slot 1
    // is marked empty.
    if (tasks.mMainTask != TASK_NONE) {
        tasks.mTaskList[1].mTask = TASK_NONE;
        mImpl->mIGame->CardChecked(tasks.mRecentCardInfo);
        return;
    }
    tasks._ClearTaskList();
    tasks.mMainTask = TASK_CHECKCARD;
    tasks.mTaskList[0].mTask = TASK_CHECKCARD;
    tasks.mTaskList[0].mDetails.mCheckCardId = card;
    tasks._StartTask();
}

void MemcardInterface::MessageDone(MessageChoices choice) { mImpl->MessageDone(choice); }

void MemcardInterface::SetMessage(s32 state, u32 flags) { mImpl->SetMessage(state, flags); }

MemcardTask MemcardInterface::Update(u32 elapsedMilliseconds) { return mImpl->Update(elapsedMilliseconds); }

void MemcardInterface::StartJob(MemcardTask mainTask, const McTask* tasks, u32 count) {
    TaskManager& manager = *mImpl->mTaskManager;
    // Replaces whatever the list held: clearing frees a pending load's entries and sets mCurTask
    // to 0, so the start below takes slot 0. Tasks beyond the third are ignored. A load slot's
    // mLoadInfos array belongs to the list from here on and is freed through FreeLoadInfos.
    manager._ClearTaskList();
    manager.mMainTask = mainTask;
    for (u32 i = 0; i < count && i < 3 && tasks != nullptr; ++i) manager.mTaskList[i] = tasks[i];
    manager._StartTask();
}

void MemcardInterface::QueueTask(const McTask& task) {
    TaskManager& manager = *mImpl->mTaskManager;
    // An idle manager runs the task as a job of its own, in slot 0.
    if (manager.mMainTask == TASK_NONE) return StartJob(task.mTask, &task, 1);
    // Queued work goes to slot 1, so a newer task replaces one waiting there. A load's entries
    // must be freed before the slot is overwritten, or the pointer to them is lost.
    if (manager.mTaskList[1].mTask == TASK_LOAD) TaskManager::FreeLoadInfos(manager.mTaskList[1]);
    manager.mTaskList[1] = task;
    // The game's callbacks run after CompleteSlot has moved on. If slot 1 has just finished,
    // mCurTask is 2, and stepping back to 1 lets the end of CompleteSlot start the task just
    // stored. While a device task is active the index must stay, because CompleteSlot uses it to
    // find the slot that finishes.
    if (mImpl->mActiveTask == TASK_NONE && manager.mCurTask > 0) --manager.mCurTask;
}

void MemcardInterface::Load(const char* entryName, void* header, u32 headerSize, void* body, u32 bodySize,
                            const char16_t* typeName, const char16_t* contentName, const TitleInfo* titleInfo) {
    mImpl->mTaskManager->Load(entryName, header, headerSize, body, bodySize, typeName, contentName, titleInfo);
}

void MemcardInterface::SetEntryList(const char** names, u32 count) {
    // Keeps the pointer and not the names, so the caller's array must stay alive while it is in
    // use here.
    mImpl->mEntryList = names;
    mImpl->mNumEntries = count;
}

bool MemcardInterface::IsResettable() const { return mImpl->mIsResettable; }

void MemcardInterface::RefreshBlockSize() { mImpl->SetActiveCard(mImpl->mActiveCard); }

void MemcardInterface::RefreshSaveBanner() { mImpl->CheckPictures(); }

LoadInfo* AllocLoadInfos(u32 count) { return TaskManager::AllocLoadInfos(count); }

void FreeLoadInfos(McTask& slot) { TaskManager::FreeLoadInfos(slot); }

// [SECTION] Library object

MemcardInterfaceImpl::MemcardInterfaceImpl(const Vellic::SystemInterface& system, IGameInterface* game,
                                           const GameInfo& gameInfo)
    : mGameInfo(gameInfo), mISystem(system), mIGame(game) {
    // Cuts the copied title to at most 32 characters. The file descriptions built later point at
    // this copy.
    mGameInfo.mGameTitle[32] = 0;
    Vellic::gAllocator = system.mAllocator;
    mTaskManager = NewFromLibrary<TaskManager>("VellicIface::TaskManager", this, game);
    // An early return leaves the object incomplete; Create asks IsValid before it hands the object
    // out.
    if (mTaskManager == nullptr) return;
    // The device interface is shared: the first library object creates it and a later one adds a
    // reference. The destructor gives one reference back in either case.
    if (Vellic::gInterface == nullptr) {
        Vellic::gInterface = Vellic::REVInterface::Create(system);
        mIMemcard = Vellic::gInterface;
    } else {
        mIMemcard = Vellic::gInterface;
        mIMemcard->AddRef();
    }
    if (mIMemcard == nullptr) return;
    const REVIconDataInfo* icons = mGameInfo.mSaveBanner.mIconDataInfo;
    // Missing icon info or a count below 1 gives 0, and more than 8 frames are cut to 8. This must
    // precede CheckPictures, which reports missing frames below this count.
    Vellic::gNumBannerIcons = icons != nullptr && icons->numIconFrames > 0 ? static_cast<u32>(icons->numIconFrames) : 0;
    if (Vellic::gNumBannerIcons > 8) Vellic::gNumBannerIcons = 8;
    CheckPictures();
    SetActiveCard(REV_FLASHMEMORY_PORT);
}

MemcardInterfaceImpl::~MemcardInterfaceImpl() {
    if (mIMemcard != nullptr) mIMemcard->Release();
    mIMemcard = nullptr;
    if (mTaskManager != nullptr) mTaskManager->_ClearTaskList();
    DeleteFromLibrary(mTaskManager);
    mTaskManager = nullptr;
}

void MemcardInterfaceImpl::CheckPictures() {
    const REVSaveBanner& banner = mGameInfo.mSaveBanner;
    const REVBannerDataInfo* picture = banner.mBannerDataInfo;
    // A picture is usable if it has data and at least the bytes WriteSaveBanner will copy; that
    // method relies on the flags and does not look at sizes again. A longer picture is accepted
    // and its tail ignored.
    mBannerPictureUsable = picture != nullptr && picture->imageData != nullptr && picture->imageDataSize >= kBannerPictureBytes;
    u32 blank = 0;
    for (u32 i = 0; i < 8; ++i) {
        const REVIconDataInfo* icons = banner.mIconDataInfo;
        mIconUsable[i] = icons != nullptr && icons->imageData[i] != nullptr && icons->imageDataSize[i] >= kIconPictureBytes;
        // Frames past the icon count are judged too but not reported, since the banner does not
        // include them.
        if (i < Vellic::gNumBannerIcons && !mIconUsable[i]) ++blank;
    }
    if (!mBannerPictureUsable || blank != 0) {
        PlatformTrace("VellicIface::MemcardInterfaceImpl - WARNING the save banner %s; %u of %u icon frames are missing "
                      "or short and stay blank",
                      mBannerPictureUsable ? "picture is usable" : "picture is missing or short: no banner is written",
                      blank, Vellic::gNumBannerIcons);
    }
}

u32 MemcardInterfaceImpl::CalcSaveSize(const SaveInfo& saveInfo, DataFormat) {
    // The format argument has no influence on the result.
    return Vellic::CalcSaveSize(*mIMemcard->GetBlockCalculator(), saveInfo.mHeaderSize, saveInfo.mBodySize);
}

void MemcardInterfaceImpl::SetActiveCard(s32 card) {
    mActiveCard = card;
    mBlockSize = mIMemcard->GetBlockSize(card);
}

void MemcardInterfaceImpl::BootupCheck(const BootupCheckParams& params) {
    u32 blocks = 0, files = 0;
    for (u32 i = 0; i < params.mNumSaveTypes && params.mSaveReqs != nullptr; ++i) {
        const SaveReq* req = params.mSaveReqs[i];
        // An empty requirement adds neither blocks nor files. Otherwise both sums grow with the
        // number of saves: if CalcSaveSize gives 2 for a type with three saves, they grow by 6
        // blocks and 3 files.
        if (req == nullptr || req->mSaveInfo.mHeaderSize + req->mSaveInfo.mBodySize == 0) continue;
        blocks += req->mNumSaves * CalcSaveSize(req->mSaveInfo, FORMAT_LAYER2);
        files += req->mNumSaves;
    }
    // The pattern stays on this side while the device is given "*". When the device asks whether a
    // file is the game's, ProcessBootupCheck tests its name against this pattern.
    CopyName(mEntryName[0], sizeof mEntryName[0], params.mEntryNamePattern);
    mStartGameInfo = Vellic::StartGameInfo();
    mStartGameInfo.fileInfo.fileName = "*";
    mStartGameInfo.fileInfo.gameTitle = mGameInfo.mGameTitle;
    if (params.mNumSaveTypes > 0 && params.mSaveReqs != nullptr && params.mSaveReqs[0] != nullptr) {
        mStartGameInfo.fileInfo.fileTypeName = params.mSaveReqs[0]->mSaveInfo.mTypeName;
    }
    mStartGameInfo.fileInfo.deleteScreen = params.mDeleteScreen;
    mStartGameInfo.totalBlocksNeeded = blocks;
    mStartGameInfo.totalFilesNeeded = files;
    mStartGameInfo.checkCardID = mActiveCard;
    mBlocksNeeded = blocks;
    mFilesNeeded = files;
    mEntryFound = false;
    mIMemcard->TrcStartGame(mStartGameInfo);
    // From here on Update fetches messages; with TASK_NONE it returns at once.
    mActiveTask = TASK_BOOTUPCHECK;
}

void MemcardInterfaceImpl::SaveCheck(const char* entryName, u32 count, SaveReq* const* requirements) {
    CopyName(mEntryName[0], sizeof mEntryName[0], entryName);
    mBlocksNeeded = 0;
    mFilesNeeded = 0;
    // The block and file counts add up over the requirements, but the size, permission and texts
    // of the described file come from the first one alone.
    for (u32 i = 0; i < count && requirements != nullptr; ++i) {
        if (requirements[i] == nullptr) continue;
        mBlocksNeeded += requirements[i]->mNumSaves * CalcSaveSize(requirements[i]->mSaveInfo, FORMAT_LAYER2);
        mFilesNeeded += requirements[i]->mNumSaves;
    }
    mFileInfo = Vellic::FileInfo();
    mFileInfo.fileName = mEntryName[0];
    mFileInfo.gameTitle = mGameInfo.mGameTitle;
    if (count > 0 && requirements != nullptr && requirements[0] != nullptr) {
        const SaveInfo& info = requirements[0]->mSaveInfo;
        mFileInfo.fileByteSize = static_cast<s32>(info.mHeaderSize + info.mBodySize + Vellic::kFileHeaderSize);
        mFileInfo.filePermission = info.mREVInfo.mFilePermission;
        mFileInfo.fileTypeName = info.mTypeName;
        mFileInfo.fileContentName = info.mContentName;
        mFileInfo.deleteScreen = info.mREVInfo.mDeleteScreen;
    }
    mIMemcard->TrcSaveFile(mActiveCard, mFileInfo, Vellic::SAVETASK_CHECK, mBlocksNeeded, mFilesNeeded);
    mActiveTask = TASK_SAVECHECK;
}

void MemcardInterfaceImpl::Save(const char* entryName, const void* header, const void* body, const SaveInfo& saveInfo) {
    CopyName(mEntryName[0], sizeof mEntryName[0], entryName);
    // Keeps the pointers and not the data. ProcessSave writes from these buffers over several
    // Update calls, so they must stay valid and unchanged until the save has ended.
    mUserHeader = header;
    mUserBody = body;
    mSaveHeaderSize = saveInfo.mHeaderSize;
    mSaveBodySize = saveInfo.mBodySize;
    mFileInfo = Vellic::FileInfo();
    mFileInfo.fileName = mEntryName[0];
    mFileInfo.fileByteSize = static_cast<s32>(saveInfo.mHeaderSize + saveInfo.mBodySize + Vellic::kFileHeaderSize);
    mFileInfo.gameTitle = mGameInfo.mGameTitle;
    mFileInfo.filePermission = saveInfo.mREVInfo.mFilePermission;
    mFileInfo.fileTypeName = saveInfo.mTypeName;
    mFileInfo.fileContentName = saveInfo.mContentName;
    mFileInfo.deleteScreen = saveInfo.mREVInfo.mDeleteScreen;
    Vellic::BlockCalculator& calculator = *mIMemcard->GetBlockCalculator();
    // CalcSaveSize uses the same calculator, so it is cleared before this file is entered.
    calculator.Clear();
    calculator.SetFileInfo(mActiveCard, mFileInfo);
    // The file takes up whole blocks, and this is the size the file header is built with: 3 blocks
    // of 16384 bytes give 49152, even if the data is shorter.
    mFileSize = calculator.GetResult() * mIMemcard->GetBlockSize(mActiveCard);
    mFileHeader.Build(mFileSize, header, saveInfo.mHeaderSize, body, saveInfo.mBodySize);
    mFilehandle = nullptr;
    mActiveSubtask = SUBTASK_NONE;
    mIMemcard->TrcSaveFile(mActiveCard, mFileInfo, Vellic::SAVETASK_SAVE, 0, 0);
    mActiveTask = TASK_SAVE;
}

void MemcardInterfaceImpl::StartLoad(const char* entryName, void* header, u32 headerSize, void* body, u32 bodySize,
                                     const char16_t* typeName, const char16_t* contentName, const TitleInfo& titleInfo) {
    CopyName(mEntryName[0], sizeof mEntryName[0], EntryOfPath(entryName, titleInfo));
    mLoadHeader = header;
    mLoadBody = body;
    mLoadHeaderSize = headerSize;
    mLoadBodySize = bodySize;
    mDataFormat = titleInfo.mDataFormat;
    mFileInfo = Vellic::FileInfo();
    mFileInfo.fileName = mEntryName[0];
    mFileInfo.gameTitle = mGameInfo.mGameTitle;
    mFileInfo.fileTypeName = typeName;
    mFileInfo.fileContentName = contentName;
    // The state of a previous load must go: DataGood decides from mHeaderValid, mReadFailed and
    // mTaskStatus, and mFileSize must stay 0 if the search reports no file.
    mFileSize = 0;
    mFileHeader = Vellic::FileHeader{};
    mFilehandle = nullptr;
    mHeaderValid = false;
    mReadFailed = false;
    mSeekingBody = false;
    mTaskStatus = TASK_CONTINUE;
    mActiveSubtask = SUBTASK_NONE;
    // The load begins with a mount and a search of its own, which bring the file's size for the
    // later checks. ProcessLoad then carries the chain on to TrcLoadFile.
    mIMemcard->Mount(mActiveCard);
    mActiveTask = TASK_LOAD;
}

void MemcardInterfaceImpl::Load(const char* entryName, void* header, u32 headerSize, void* body, u32 bodySize,
                                const char16_t* typeName, const char16_t* contentName) {
    StartLoad(entryName, header, headerSize, body, bodySize, typeName, contentName, TitleInfo());
}

void MemcardInterfaceImpl::LoadAlternate(const char* entryName, void* header, u32 headerSize, void* body, u32 bodySize,
                                         const char16_t* typeName, const char16_t* contentName,
                                         const TitleInfo& titleInfo) {
    StartLoad(entryName, header, headerSize, body, bodySize, typeName, contentName, titleInfo);
}

void MemcardInterfaceImpl::Delete(const char* entryName, const char16_t* contentName) {
    CopyName(mEntryName[0], sizeof mEntryName[0], entryName);
    mFileInfo = Vellic::FileInfo();
    mFileInfo.fileName = mEntryName[0];
    mFileInfo.gameTitle = mGameInfo.mGameTitle;
    mFileInfo.fileContentName = contentName;
    mIMemcard->TrcDeleteFile(mActiveCard, mFileInfo);
    mActiveTask = TASK_DELETE;
    mActiveSubtask = SUBTASK_DELETE_SINGLE;
}

void MemcardInterfaceImpl::FindEntries(const char* pattern) { FindEntriesAlternate(pattern, TitleInfo()); }

void MemcardInterfaceImpl::FindEntriesAlternate(const char* pattern, const TitleInfo& titleInfo) {
    CopyName(mEntryName[0], sizeof mEntryName[0], EntryOfPath(pattern, titleInfo));
    mFileInfo = Vellic::FileInfo();
    // The device lists all files and ProcessFindEntries picks the matches, because the pattern is
    // in Wildcard's syntax.
    mFileInfo.fileName = "*";
    mFileInfo.gameTitle = mGameInfo.mGameTitle;
    mEntryFound = false;
    mEntryInfo = EntryInfo{nullptr, STATUS_ENTRY_CORRUPTED, 0, 0};
    // The game's entries are cleared when the search is the job itself. In a boot-up job the
    // matches mark pending loads and are not shown as entries.
    if (mTaskManager->mMainTask == TASK_FINDENTRIES) mIGame->ClearEntries();
    mIMemcard->TrcListFiles(mActiveCard, mFileInfo, 0);
    mActiveTask = TASK_FINDENTRIES;
}

void MemcardInterfaceImpl::CheckCard(s32 card) {
    mCardInfo = CardInfo{-1, STATUS_UNKNOWN, 0, 0};
    // CARD_UNKNOWN stands for the active card.
    mIMemcard->TrcGetCardInfo(card == CARD_UNKNOWN ? mActiveCard : card);
    mActiveTask = TASK_CHECKCARD;
}

void MemcardInterfaceImpl::SetAutosave(AutosaveState state, u32 count, SaveReq* const* requirements,
                                       const char* entryName, s32 card) {
    if (state == AUTOSAVE_ENABLE) {
        // Switched on before the device has answered, so the autosave prompts are hidden during
        // the check already. ProcessSetAutosave takes it back if the check fails.
        mAutosaveEnabled = true;
        mAutosaveCard = card;
        mAutosaveState = AUTOSAVE_ENABLE;
        // Without requirements it is enough that the card exists; otherwise room for the saves is
        // checked.
        if (count == 0) {
            mIMemcard->TrcCardExists(card == CARD_UNKNOWN ? mActiveCard : card);
        } else {
            SaveCheck(entryName != nullptr ? entryName : "*", count, requirements);
        }
        // SaveCheck has just set TASK_SAVECHECK. Overwriting it sends the answer to
        // ProcessSetAutosave instead of ProcessSave, so this line must stay after the call.
        mActiveTask = TASK_SETAUTOSAVE;
        return;
    }
    // Switching off needs no device request, so the slot completes within this call and
    // mActiveTask is not set.
    mAutosaveEnabled = false;
    mAutosaveState = AUTOSAVE_DISABLE;
    const AutosaveState disabled = AUTOSAVE_DISABLE;
    mTaskManager->CompleteTask(RESULT_SUCCESS, STATUS_OK, &disabled);
}

void MemcardInterfaceImpl::MessageDone(MessageChoices choice) {
    mUserChoice = choice;
    Vellic::UserMessage message = Vellic::UMSG_NONE;
    // Options are carried over by their distance from the first, so both enumerations must number
    // them consecutively: CHOICE_OPTION3 lies 2 past the first and becomes UMSG_OPTION1 + 2. Other
    // choices send UMSG_NONE.
    if (choice >= CHOICE_OPTION1 && choice <= CHOICE_OPTION4) {
        message = static_cast<Vellic::UserMessage>(Vellic::UMSG_OPTION1 + (choice - CHOICE_OPTION1));
    }
    mIMemcard->SendMessage(message, 0);
}

void MemcardInterfaceImpl::SetMessage(s32 state, u32 flags) {
    // State 1 hides the messages in `flags`, 2 forces them to show, and another value returns them
    // to the default. A bit leaves one mask as it enters the other, so no message ends up both
    // hidden and forced.
    if (state == 1) {
        mHiddenMessages |= flags;
        mForceMessages &= ~flags;
    } else if (state == 2) {
        mForceMessages |= flags;
        mHiddenMessages &= ~flags;
    } else {
        mHiddenMessages &= ~flags;
        mForceMessages &= ~flags;
    }
}

// [SECTION] Update and the message processors

MemcardTask MemcardInterfaceImpl::Update(u32 elapsedMilliseconds) {
    // Handles at most one device message per call. The result is read after the processor has run:
    // TASK_NONE when the work has ended, or the next slot's task if the completion has already
    // started it.
    if (mActiveTask == TASK_NONE) return TASK_NONE;
    const Vellic::REVMessage* message = mIMemcard->GetMessage(elapsedMilliseconds);
    if (message != nullptr) {
        // The processors send new requests to the interface while they still read the message, so
        // they work on a copy.
        const Message copy = *message;
        switch (mActiveTask) {
            case TASK_CHECKCARD: ProcessCheckCard(copy); break;
            case TASK_BOOTUPCHECK: ProcessBootupCheck(copy); break;
            case TASK_SAVECHECK:
            case TASK_SAVE: ProcessSave(copy); break;
            case TASK_LOAD: ProcessLoad(copy); break;
            case TASK_DELETE: ProcessDelete(copy); break;
            case TASK_FINDENTRIES: ProcessFindEntries(copy); break;
            case TASK_SETAUTOSAVE: ProcessSetAutosave(copy); break;
            default: break;
        }
    }
    return mActiveTask;
}

void MemcardInterfaceImpl::OnTrc(const Message& message) {
    const u32 id = message.info.trc.mMsgId;
    // False from the save or delete warning until the next text message or the end of the task.
    // The delete warning counts during a load as well as during a deletion.
    mIsResettable = !((id == Vellic::LC_SAVE_WARNING && mActiveTask == TASK_SAVE) ||
                      (id == Vellic::LC_DELETE_WARNING && (mActiveTask == TASK_LOAD || mActiveTask == TASK_DELETE)));
    _ProcessGuidelinesMessage(message);
}

void MemcardInterfaceImpl::_ProcessGuidelinesMessage(const Message& message) {
    // A message can be hidden by the game's mask, by autosave or by the task manager's filter for
    // the current job. The forced mask is applied afterwards and beats all three. The filter also
    // records the message, so it must be called once per message.
    u32 hidden = mHiddenMessages | (mAutosaveEnabled ? MSGFLAG_AUTOSAVE : 0u) | mTaskManager->FilterGuidelinesMessage(message);
    hidden &= ~mForceMessages;
    u32 flag = 0;
    Vellic::UserMessage answer = Vellic::UMSG_NONE;
    // Pairs a message with its flag and with the answer sent in the player's place when it is
    // hidden: with autosave on and nothing forced, LC_SAVE_READY is answered with option 1 and the
    // game is not called. A message not listed keeps flag 0 and is shown whatever the masks hold.
    switch (message.info.trc.mMsgId) {
        case Vellic::LC_FILE_EXISTS_OK_TO_PROCEED:
        case Vellic::LC_FILE_EXISTS_OK_TO_PROCEED_SAVE: flag = MSGFLAG_AUTOSAVE; answer = Vellic::UMSG_OPTION2; break;
        case Vellic::LC_SAVE_READY: flag = MSGFLAG_AUTOSAVE; answer = Vellic::UMSG_OPTION1; break;
        case Vellic::LC_SAVE_WARNING: flag = MSGFLAG_SAVE_WARNING; answer = Vellic::UMSG_EXPIRE_DELAY; break;
        case Vellic::LC_SAVE_ERROR: flag = MSGFLAG_SAVE_ERROR; answer = Vellic::UMSG_OPTION2; break;
        case Vellic::LC_FILE_CORRUPT:
        case Vellic::LC_LOAD_ERROR: flag = MSGFLAG_FILE_CORRUPT; answer = Vellic::UMSG_OPTION2; break;
        case Vellic::LC_DELETE_WARNING: flag = MSGFLAG_DELETE_WARNING; answer = Vellic::UMSG_EXPIRE_DELAY; break;
        case Vellic::LC_DELETE_FAILED: flag = MSGFLAG_DELETE_FAILED; answer = Vellic::UMSG_OPTION2; break;
        case Vellic::LC_DELETE_CONFIRM: flag = MSGFLAG_DELETE_CONFIRM; answer = Vellic::UMSG_OPTION2; break;
        case Vellic::LC_DAMAGED_NAND: flag = MSGFLAG_DAMAGED_NAND; answer = Vellic::UMSG_OPTION2; break;
        case Vellic::LC_LOAD_READY: flag = MSGFLAG_LOAD_READY; answer = Vellic::UMSG_OPTION1; break;
        case Vellic::LC_LOAD_WARNING: flag = MSGFLAG_LOAD_WARNING; answer = Vellic::UMSG_EXPIRE_DELAY; break;
        default: break;
    }
    if (flag != 0 && (hidden & flag) != 0) {
        mIMemcard->SendMessage(answer, 0);
        return;
    }
    mUserChoice = CHOICE_NONE;
    if (mMessageShowing) mIGame->ClearMessage();
    mIMemcard->SendMessage(Vellic::UMSG_NONE, 0);
    const Vellic::Trc& trc = message.info.trc;
    const char16_t* options[4] = {};
    // Clamped to the four places of `options`; the unused ones stay null.
    const s32 count = trc.mNumOptions < 0 ? 0 : trc.mNumOptions > 4 ? 4 : trc.mNumOptions;
    for (s32 i = 0; i < count; ++i) options[i] = trc.mOptions[i].mMsg;
    mIGame->ShowMessage(trc.mMsg, count, options);
    mMessageShowing = true;
}

void MemcardInterfaceImpl::SwitchAutosaveOff() {
    mAutosaveEnabled = false;
    mIMemcard->ResetAutosaveCardDetection();
    // The game's own settings for the autosave prompts go too, so later prompts are shown again
    // until it sets them anew.
    mHiddenMessages &= ~static_cast<u32>(MSGFLAG_AUTOSAVE);
    mForceMessages &= ~static_cast<u32>(MSGFLAG_AUTOSAVE);
    mIGame->CardRemoved();
}

void MemcardInterfaceImpl::OnDone(const Message& message, CardStatus status, const void* data) {
    mIsResettable = true;
    // Must be cleared before CompleteTask: CompleteSlot starts the next slot only while no task is
    // active, and requests made from the game's callbacks test the same field.
    mActiveTask = TASK_NONE;
    mActiveSubtask = SUBTASK_NONE;
    if (mMessageShowing) {
        mIGame->ClearMessage();
        mMessageShowing = false;
    }
    mIMemcard->SendMessage(Vellic::UMSG_NONE, 0);
    // Results 0 to 4 carry over by value; anything else becomes RESULT_UNKNOWN.
    const TaskResult result =
        message.mTaskResult >= 0 && message.mTaskResult <= 4 ? static_cast<TaskResult>(message.mTaskResult) : RESULT_UNKNOWN;
    // `data` may point at a local of the processor, so it is used within this call and what must
    // last is copied.
    mTaskManager->CompleteTask(result, status, data);
    const s32 device = message.mCardStatus;
    // Tested after the completion, so the game gets the task's own result before it hears that the
    // card is gone.
    if (mAutosaveEnabled && (device == Vellic::STATUS_NO_CARD || device == Vellic::STATUS_CARD_CHANGED ||
                             device == Vellic::STATUS_CARD_REMOVED)) {
        SwitchAutosaveOff();
    }
}

void MemcardInterfaceImpl::ProcessCheckCard(const Message& message) {
    if (message.mMsg == Vellic::LMSG_TRC) return OnTrc(message);
    if (message.mMsg != Vellic::LMSG_TRC_GETCARDINFO_DONE) return;
    // The info names REV_FLASHMEMORY_PORT whichever card CheckCard was given.
    mCardInfo = CardInfo{REV_FLASHMEMORY_PORT, TranslateStatus(message.mCardStatus), message.info.cardInfo.freeSpace,
                         message.info.cardInfo.freeFiles};
    OnDone(message, mCardInfo.mStatus, &mCardInfo);
}

void MemcardInterfaceImpl::ProcessBootupCheck(const Message& message) {
    switch (message.mMsg) {
        case Vellic::LMSG_TRC: return OnTrc(message);
        case Vellic::LMSG_IS_IT_YOUR_FILE: {
            const bool ours = VellicUtils::Wildcard(message.info.fileInfo.fileName, mEntryName[0]);
            if (ours) mEntryFound = true;
            mIMemcard->SendMessage(ours ? Vellic::UMSG_YES : Vellic::UMSG_NO, 0);
            return;
        }
        case Vellic::LMSG_TRC_STARTGAME_DONE: {
            BootupCheckResults results;
            results.mFirstGoodCard = REV_FLASHMEMORY_PORT;
            results.mEntryFound = mEntryFound;
            // The total is passed on when the status says the player leaves for the card manager.
            // It is the whole requirement, not the part that is lacking.
            results.mNumBlocksNeeded = message.mCardStatus == Vellic::STATUS_EXIT_TO_CARD_MANAGER ? mBlocksNeeded : 0;
            return OnDone(message, TranslateStatus(message.mCardStatus), &results);
        }
        default: return;
    }
}

// Writes a file in up to three parts, with mActiveSubtask naming the one in progress: file header,
// user header, user body. A successful LMSG_WRITE_DONE starts the next part that has a size and a
// buffer, and when none is left UMSG_WRITE_COMPLETE tells the device that the writing is over.
// Save checks are processed here as well.
void MemcardInterfaceImpl::ProcessSave(const Message& message) {
    switch (message.mMsg) {
        case Vellic::LMSG_TRC: return OnTrc(message);
        case Vellic::LMSG_OPEN_FILE_DONE: mFilehandle = message.info.openResult.fileHandle; return;
        case Vellic::LMSG_WRITE_READY:
            mActiveSubtask = SUBTASK_WRITE_FILE_HEADER;
            mIMemcard->Write(mFilehandle, &mFileHeader, Vellic::kFileHeaderSize);
            return;
        case Vellic::LMSG_WRITE_DONE: {
            if (message.mTaskResult != Vellic::RESULT_SUCCESS) {
                // The task closes the file itself and reports the failure.
                mFilehandle = nullptr;
                mActiveSubtask = SUBTASK_NONE;
                return;
            }
            if (mActiveSubtask == SUBTASK_WRITE_FILE_HEADER && mSaveHeaderSize != 0 && mUserHeader != nullptr) {
                mActiveSubtask = SUBTASK_WRITE_USER_HEADER;
                mIMemcard->Write(mFilehandle, mUserHeader, mSaveHeaderSize);
                return;
            }
            // Reached after the user header, or right after the file header when there is no user
            // header. The subtask test keeps the body from being written a second time.
            if (mActiveSubtask != SUBTASK_WRITE_USER_BODY && mSaveBodySize != 0 && mUserBody != nullptr) {
                mActiveSubtask = SUBTASK_WRITE_USER_BODY;
                mIMemcard->Write(mFilehandle, mUserBody, mSaveBodySize);
                return;
            }
            mIMemcard->SendMessage(Vellic::UMSG_WRITE_COMPLETE, 0);
            mFilehandle = nullptr;
            mActiveSubtask = SUBTASK_NONE;
            return;
        }
        case Vellic::LMSG_TRC_SAVECHECK_DONE:
        case Vellic::LMSG_TRC_SAVEFILE_DONE:
            // Stored after a check or a failure as well as after a successful save.
            CopyName(mLastSavedName, sizeof mLastSavedName, mEntryName[0]);
            return OnDone(message, TranslateStatus(message.mCardStatus), nullptr);
        default: return;
    }
}

// Ends the reading whether the data is complete or was given up. The verdict comes later, when the
// device asks for it with LMSG_CHECK_DATA_INTEGRITY and DataGood answers from the flags set on the
// way.
void MemcardInterfaceImpl::EndReading() {
    mIMemcard->SendMessage(Vellic::UMSG_READ_COMPLETE, 0);
    mFilehandle = nullptr;
    mActiveSubtask = SUBTASK_NONE;
}

void MemcardInterfaceImpl::ReadAfterFileHeader() {
    const u32 headerSize = mFileHeader.mUserHeaderSize;
    const u32 bodySize = mFileHeader.mUserBodySize;
    // Set for the seek as well: when the seek is done, ProcessLoad takes the same branch as after
    // a header read and goes on to the body.
    mActiveSubtask = SUBTASK_READ_USER_HEADER;
    if (headerSize != 0 && mLoadHeader != nullptr) {
        mIMemcard->Read(mFilehandle, mLoadHeader, headerSize);
    } else if (bodySize != 0 && mLoadBody != nullptr) {
        mSeekingBody = true;
        // Skips the user header from the current position, which is the end of the file header; a
        // header of 32 bytes moves it by 32.
        mIMemcard->Seek(mFilehandle, static_cast<s32>(headerSize), Vellic::SF_CUR);
    } else {
        EndReading();
    }
}

bool MemcardInterfaceImpl::DataGood() {
    // A cancelled, failed or refused load is answered as corrupt data, even if part of it arrived.
    if (mTaskStatus == TASK_CANCEL || mReadFailed || !mHeaderValid) return false;
    // Data in another format has no header to check it against, so the game judges the body; 0
    // means good.
    if (mDataFormat != FORMAT_LAYER2) return mLoadBody != nullptr && mIGame->CheckLoadedData(mLoadBody) == 0;
    const char* reason = Vellic::CheckUserData(mFileHeader, mLoadHeader, mLoadBody);
    if (reason != nullptr) PlatformTrace("VellicIface::MemcardInterfaceImpl::Load - WARNING \"%s\": %s", mEntryName[0], reason);
    return reason == nullptr;
}

// Carries a load through its chain: mount, find the file, unmount, then TrcLoadFile, whose open,
// read and check messages drive the rest. The results of the mount and the search are not tested
// here: if no file was reported, mFileSize is still 0 and TrcLoadFile is started all the same.
void MemcardInterfaceImpl::ProcessLoad(const Message& message) {
    switch (message.mMsg) {
        case Vellic::LMSG_TRC: return OnTrc(message);
        case Vellic::LMSG_MOUNT_DONE: mIMemcard->FindFile(mActiveCard, nullptr, mEntryName[0]); return;
        case Vellic::LMSG_FILE_INFO: mFileSize = message.info.fileInfo.fileSize; return;
        case Vellic::LMSG_FIND_FILE_DONE: mIMemcard->Unmount(mActiveCard); return;
        case Vellic::LMSG_UNMOUNT_DONE: mIMemcard->TrcLoadFile(mActiveCard, mFileInfo); return;
        case Vellic::LMSG_OPEN_FILE_DONE: mFilehandle = message.info.openResult.fileHandle; return;
        case Vellic::LMSG_READ_READY:
            if (mDataFormat != FORMAT_LAYER2) {
                // Another format has no file header: the whole file after the system header is the body.
                const u32 length = mFileSize > Vellic::kSystemHeaderSize ? mFileSize - Vellic::kSystemHeaderSize : 0;
                mHeaderValid = true;
                // Without a buffer the game supplies one through LoadReady, and it must hold
                // `length` bytes because the read below uses that size. Cancelling or supplying
                // none ends the reading, and DataGood then returns false.
                if (mLoadBody == nullptr) {
                    void* header = nullptr;
                    mTaskStatus = mIGame->LoadReady(mEntryName[0], 0, length, header, mLoadBody);
                    if (mTaskStatus == TASK_CANCEL || mLoadBody == nullptr) return EndReading();
                } else if (length > mLoadBodySize) {
                    // The file would overrun the caller's buffer, so the load is made to fail
                    // without reading. A shorter file is accepted.
                    mHeaderValid = false;
                    return EndReading();
                }
                mActiveSubtask = SUBTASK_READ_USER_BODY;
                mIMemcard->Read(mFilehandle, mLoadBody, length);
                return;
            }
            mActiveSubtask = SUBTASK_READ_FILE_HEADER;
            mIMemcard->Read(mFilehandle, &mFileHeader, Vellic::kFileHeaderSize);
            return;
        case Vellic::LMSG_READ_DONE:
        case Vellic::LMSG_SEEK_DONE: {
            if (message.mTaskResult != Vellic::RESULT_SUCCESS) {
                // The task goes on by itself; the data check finds the data incomplete.
                mReadFailed = true;
                mFilehandle = nullptr;
                mActiveSubtask = SUBTASK_NONE;
                return;
            }
            if (mActiveSubtask == SUBTASK_READ_FILE_HEADER) {
                const char* reason = Vellic::CheckFileHeader(mFileHeader, mFileSize);
                const u32 headerSize = mFileHeader.mUserHeaderSize;
                const u32 bodySize = mFileHeader.mUserBodySize;
                // Both sizes must equal those given to the load, even when it came without
                // buffers: a file that records a body of 1000 bytes is refused by a load that
                // asked for 996.
                if (reason == nullptr && (headerSize != mLoadHeaderSize || bodySize != mLoadBodySize)) {
                    reason = "the sizes it records are not those of the buffers";
                }
                mHeaderValid = reason == nullptr;
                if (!mHeaderValid) {
                    PlatformTrace("VellicIface::MemcardInterfaceImpl::Load - WARNING \"%s\": %s", mEntryName[0], reason);
                    return EndReading();
                }
                // The game is asked for buffers when both are missing. If one was given, the part
                // without a buffer is skipped.
                if (mLoadHeader == nullptr && mLoadBody == nullptr) {
                    mTaskStatus = mIGame->LoadReady(mEntryName[0], headerSize, bodySize, mLoadHeader, mLoadBody);
                    if (mTaskStatus == TASK_CANCEL) return EndReading();
                }
                return ReadAfterFileHeader();
            }
            if (mActiveSubtask == SUBTASK_READ_USER_HEADER) {
                mSeekingBody = false;
                // Reached once the user header has been read or skipped. Without a body or a
                // buffer for it the reading ends here.
                if (mFileHeader.mUserBodySize != 0 && mLoadBody != nullptr) {
                    mActiveSubtask = SUBTASK_READ_USER_BODY;
                    mIMemcard->Read(mFilehandle, mLoadBody, mFileHeader.mUserBodySize);
                    return;
                }
            }
            return EndReading();
        }
        case Vellic::LMSG_CHECK_DATA_INTEGRITY:
            mIMemcard->SendMessage(DataGood() ? Vellic::UMSG_DATA_OK : Vellic::UMSG_DATA_CORRUPT, 0);
            return;
        case Vellic::LMSG_TRC_LOADFILE_DONE: return OnDone(message, TranslateStatus(message.mCardStatus), nullptr);
        default: return;
    }
}

void MemcardInterfaceImpl::ProcessDelete(const Message& message) {
    if (message.mMsg == Vellic::LMSG_TRC) return OnTrc(message);
    if (message.mMsg == Vellic::LMSG_TRC_DELETEFILE_DONE) OnDone(message, TranslateStatus(message.mCardStatus), nullptr);
}

void MemcardInterfaceImpl::ProcessFindEntries(const Message& message) {
    switch (message.mMsg) {
        case Vellic::LMSG_TRC: return OnTrc(message);
        case Vellic::LMSG_FILE_INFO: {
            const char* name = message.info.fileInfo.fileName;
            if (!VellicUtils::Wildcard(name, mEntryName[0])) return;
            mEntryFound = true;
            // mEntryInfo points at mFoundName, which the next match overwrites, so a game that
            // keeps the name must copy it during FoundEntry.
            CopyName(mFoundName, sizeof mFoundName, name);
            const Vellic::EntrySize size = Vellic::CalcEntrySize(static_cast<s32>(message.info.fileInfo.fileSize));
            mEntryInfo = EntryInfo{mFoundName, size.corrupt ? STATUS_ENTRY_CORRUPTED : STATUS_OK, size.playerBlocks,
                                   size.userDataSize};
            // In a boot-up job a match marks the loads waiting for that name; in other jobs the
            // game gets the entry.
            if (mTaskManager->mMainTask == TASK_BOOTUPCHECK) {
                mTaskManager->MarkLoadEntry(mFoundName);
            } else {
                mIGame->FoundEntry(mEntryInfo);
            }
            return;
        }
        case Vellic::LMSG_TRC_LISTFILES_DONE: {
            CardStatus status = TranslateStatus(message.mCardStatus);
            // A listing that ran well but matched nothing keeps its success result and changes the
            // status alone. Outside a boot-up job the game therefore gets FindEntriesDone with
            // STATUS_ENTRY_NOT_FOUND, not Failed.
            if (message.mTaskResult == Vellic::RESULT_SUCCESS) status = mEntryFound ? STATUS_OK : STATUS_ENTRY_NOT_FOUND;
            return OnDone(message, status, nullptr);
        }
        default: return;
    }
}

void MemcardInterfaceImpl::ProcessSetAutosave(const Message& message) {
    if (message.mMsg == Vellic::LMSG_TRC) return OnTrc(message);
    // SetAutosave may have asked either question: whether the card exists, or whether the saves
    // fit.
    if (message.mMsg != Vellic::LMSG_TRC_CARDEXISTS_DONE && message.mMsg != Vellic::LMSG_TRC_SAVECHECK_DONE) return;
    if (message.mCardStatus == Vellic::STATUS_OK) {
        Message success = message;
        // The status decides here, so the result is set to match it; CompleteSlot would otherwise
        // treat a retry or menu result as something other than an enabled autosave.
        success.mTaskResult = Vellic::RESULT_SUCCESS;
        const AutosaveState enabled = AUTOSAVE_ENABLE;
        return OnDone(success, STATUS_OK, &enabled);
    }
    // Cleared before OnDone, so that a missing card does not also lead to SwitchAutosaveOff and
    // its CardRemoved call.
    mAutosaveEnabled = false;
    mAutosaveState = AUTOSAVE_DISABLE;
    const AutosaveState disabled = AUTOSAVE_DISABLE;
    OnDone(message, TranslateStatus(message.mCardStatus), &disabled);
}

// [SECTION] Save banner

bool MemcardInterfaceImpl::WriteSaveBanner() {
    // Called after a successful save. A banner that exists already is left as it is, and a false
    // result does not change the outcome of the save.
    NANDChangeDir(mIMemcard->Driver().GetHomePath());
    NANDStatus status{};
    if (NANDGetStatus("banner.bin", &status) == NAND_RESULT_OK) return false;
    const u32 icons = Vellic::gNumBannerIcons;
    // Covers the length written below in blocks of 16384 bytes: 1 icon makes 0x60A0 + 0x1200 =
    // 29344 bytes, so 2 blocks; 5 icons make 47776, so 3; 8 icons make 61600, so 4.
    const u32 blocks = icons <= 1 ? 2 : icons <= 5 ? 3 : 4;
    u32 answer = 0;
    // A non-zero answer reports that the blocks or the one file do not fit, so nothing is created.
    if (NANDCheck(blocks, 1, &answer) != NAND_RESULT_OK || answer != 0) return false;
    if (!mBannerPictureUsable) return false;  // reported once at creation
    auto* banner = static_cast<NANDBanner*>(VellicUtils::AllocMem(sizeof(NANDBanner), "Nandbanner", 32));
    if (banner == nullptr) return false;
    // Icon frames that are not usable are not copied below and stay blank because of this.
    std::memset(banner, 0, sizeof(NANDBanner));
    const REVSaveBanner& description = mGameInfo.mSaveBanner;
    const REVIconDataInfo* iconInfo = description.mIconDataInfo;
    const bool bounce = iconInfo != nullptr && iconInfo->animationLoop == REVIL_BACK_AND_FORTH;
    NANDInitBanner(banner, bounce ? NAND_BANNER_FLAG_ANIM_BOUNCE : 0, description.mComment1, description.mComment2);
    std::memcpy(banner->bannerTexture, description.mBannerDataInfo->imageData, kBannerPictureBytes);
    // The constructor sets the icon count to 0 when no icon info is given, and the loop relies on
    // that when it reads iconInfo.
    for (u32 i = 0; i < icons; ++i) {
        if (mIconUsable[i]) std::memcpy(banner->iconTexture[i], iconInfo->imageData[i], kIconPictureBytes);
        u32 speed = 2;
        switch (iconInfo->animationPause[i]) {
            case REVIS_12FRAMES: speed = 3; break;
            case REVIS_8FRAMES: speed = 2; break;
            case REVIS_4FRAMES: speed = 1; break;
            default: speed = 2; break;
        }
        NANDSetIconSpeed(banner, i, speed);
    }
    // A speed of 0 after the last icon ends the animation. With all 8 in use there is no further
    // frame to mark.
    if (icons < 8) NANDSetIconSpeed(banner, icons, 0);
    bool written = false;
    s32 result = NANDCreate("banner.bin", 0x34, 0);
    if (result == NAND_RESULT_OK || result == NAND_RESULT_EXISTS) {
        NANDFileInfo file{};
        if (NANDOpen("banner.bin", &file, NAND_ACCESS_WRITE) == NAND_RESULT_OK) {
            const u32 length = 0x60A0 + icons * 0x1200;
            written = NANDWrite(&file, banner, length) == static_cast<s32>(length);
            // NANDClose stands first in the condition so that the file is closed even after a
            // short write. A failed close counts as not written.
            written = NANDClose(&file) == NAND_RESULT_OK && written;
        }
    }
    if (!written) PlatformTrace("VellicIface::MemcardInterfaceImpl - WARNING the save banner cannot be written");
    VellicUtils::FreeMemSize(banner, sizeof(NANDBanner));
    return written;
}

// [SECTION] Task manager

TaskManager::TaskManager(MemcardInterfaceImpl* impl, IGameInterface* game) : mMemcardImpl(impl), mIGame(game) {}

TaskManager::~TaskManager() { _ClearTaskList(); }

LoadInfo* TaskManager::AllocLoadInfos(u32 count) {
    // The count is not stored with the array. The slot's mNumEntries must hold the same number,
    // because FreeLoadInfos works out the size to give back from it.
    if (count == 0) return nullptr;
    void* memory = VellicUtils::AllocMem(static_cast<u32>(sizeof(LoadInfo)) * count, "VellicIface::LoadInfo", 16);
    if (memory == nullptr) return nullptr;
    auto* infos = static_cast<LoadInfo*>(memory);
    for (u32 i = 0; i < count; ++i) new (&infos[i]) LoadInfo();
    return infos;
}

// Resets the counters with the pointer, so a second call frees nothing. The slot keeps its mTask;
// if it is started while still marked TASK_LOAD, _StartTask completes it as failed at once.
void TaskManager::FreeLoadInfos(McTask& slot) {
    auto& load = slot.mDetails.mLoad;
    if (load.mLoadInfos != nullptr) {
        VellicUtils::FreeMemSize(load.mLoadInfos, static_cast<u32>(sizeof(LoadInfo)) * load.mNumEntries);
    }
    load.mLoadInfos = nullptr;
    load.mNumEntries = 0;
    load.mCurEntry = 0;
    load.mLastEntryFound = 0;
}

void TaskManager::_ClearTaskList() {
    // Clears the slots and the index but not mMainTask, which the methods that start a job set
    // themselves.
    for (McTask& slot : mTaskList) {
        if (slot.mTask == TASK_LOAD) FreeLoadInfos(slot);
        slot = McTask();
    }
    mCurTask = 0;
}

// Forgets what was shown, so FilterGuidelinesMessage lets the next load warning or damaged-memory
// message through again.
void TaskManager::_ClearOldMsgs() {
    mCheckingMsgShown = false;
    mWarningMsgShown = false;
    mLastMessageId = 0;
}

McTask* TaskManager::LoadSlot() {
    for (McTask& slot : mTaskList) {
        if (slot.mTask == TASK_LOAD) return &slot;
    }
    return nullptr;
}

void TaskManager::Load(const char* entryName, void* header, u32 headerSize, void* body, u32 bodySize,
                       const char16_t* typeName, const char16_t* contentName, const TitleInfo* titleInfo) {
    s32 slotIndex = 0;
    // An idle manager takes slot 0 and starts at once; a busy one gets the load in slot 1, in
    // place of what waited there.
    if (mMainTask == TASK_NONE) {
        _ClearTaskList();
        mMainTask = TASK_LOAD;
    } else {
        slotIndex = 1;
        if (mTaskList[1].mTask == TASK_LOAD) FreeLoadInfos(mTaskList[1]);
        mTaskList[1] = McTask();
    }
    McTask& slot = mTaskList[slotIndex];
    LoadInfo* info = AllocLoadInfos(1);
    if (info == nullptr) {
        PlatformTrace("VellicIface::TaskManager::Load - WARNING out of memory");
        return;
    }
    slot.mTask = TASK_LOAD;
    CopyName(info->mEntryName, sizeof info->mEntryName, entryName);
    info->mContentName = contentName;
    info->mTypeName = typeName;
    info->mHeader = header;
    info->mBody = body;
    info->mHeaderSize = headerSize;
    info->mBodySize = bodySize;
    if (titleInfo != nullptr) info->mTitleInfo = *titleInfo;
    // No search precedes this load, so it is marked here; _StartTask refuses an entry without the
    // mark.
    info->mTryLoad = true;
    slot.mDetails.mLoad.mLoadInfos = info;
    slot.mDetails.mLoad.mNumEntries = 1;
    if (slotIndex == 0) {
        _StartTask();
    } else if (mMemcardImpl->mActiveTask == TASK_NONE && mCurTask > 0) {
        // As in QueueTask, a request from a callback after slot 1 has finished returns to that
        // slot, so that CompleteSlot starts it.
        --mCurTask;
    }
}

void TaskManager::FindEntries(const char* pattern, const TitleInfo* titleInfo) {
    s32 slotIndex = 0;
    if (mMainTask == TASK_NONE) {
        _ClearTaskList();
        mMainTask = TASK_FINDENTRIES;
    } else {
        slotIndex = 1;
        if (mTaskList[1].mTask == TASK_LOAD) FreeLoadInfos(mTaskList[1]);
        mTaskList[1] = McTask();
    }
    McTask& slot = mTaskList[slotIndex];
    slot.mTask = TASK_FINDENTRIES;
    // The pattern is cut to 63 characters.
    CopyName(slot.mDetails.mFindEntries.mEntryNamePattern, 64, pattern);
    if (titleInfo != nullptr) slot.mDetails.mFindEntries.mTitleInfo = *titleInfo;
    if (slotIndex == 0) {
        _StartTask();
    } else if (mMemcardImpl->mActiveTask == TASK_NONE && mCurTask > 0) {
        --mCurTask;
    }
}

void TaskManager::MarkLoadEntry(const char* name) {
    McTask* slot = LoadSlot();
    if (slot == nullptr || slot->mDetails.mLoad.mLoadInfos == nullptr) return;
    for (u32 i = 0; i < slot->mDetails.mLoad.mNumEntries; ++i) {
        LoadInfo& info = slot->mDetails.mLoad.mLoadInfos[i];
        // Case does not count, nor does anything past the 12th character: the file "SAVEGAME0001"
        // marks the entry "savegame0001". One file can mark several entries.
        if (strncasecmp(info.mEntryName, name, 12) == 0) info.mTryLoad = true;
    }
}

// Returns further messages to hide for the current job. A boot-up job hides the load prompt, hides
// the corrupt-file message if the file was merely not found, and shows the load warning once after
// _ClearOldMsgs. A card check hides nothing. Other jobs hide the second of two damaged-memory
// messages in a row.
u32 TaskManager::FilterGuidelinesMessage(const Vellic::Message& message) {
    const u32 id = message.info.trc.mMsgId;
    u32 flags = 0;
    switch (mMainTask) {
        case TASK_BOOTUPCHECK:
            flags = MSGFLAG_LOAD_READY;
            if (message.mCardStatus == Vellic::STATUS_FILE_NOT_FOUND) flags |= MSGFLAG_FILE_CORRUPT;
            if (id == Vellic::LC_LOAD_WARNING) {
                if (mWarningMsgShown) flags |= MSGFLAG_LOAD_WARNING;
                mWarningMsgShown = true;
            }
            break;
        case TASK_CHECKCARD: break;
        default:
            if (id == Vellic::LC_DAMAGED_NAND && mLastMessageId == Vellic::LC_DAMAGED_NAND) flags |= MSGFLAG_DAMAGED_NAND;
            break;
    }
    mLastMessageId = id;
    return flags;
}

void TaskManager::_StartTask() {
    if (mCurTask < 0 || mCurTask >= 3) return;
    McTask& slot = mTaskList[mCurTask];
    MemcardInterfaceImpl& impl = *mMemcardImpl;
    // The search of a boot-up job keeps the record of shown messages; starting another slot
    // forgets it.
    if (!(slot.mTask == TASK_FINDENTRIES && mMainTask == TASK_BOOTUPCHECK)) _ClearOldMsgs();
    auto& d = slot.mDetails;
    switch (slot.mTask) {
        case TASK_LOAD: {
            auto& load = d.mLoad;
            if (load.mLoadInfos == nullptr || load.mCurEntry >= load.mNumEntries) {
                return CompleteTask(RESULT_FAILED, STATUS_ENTRY_NOT_FOUND, nullptr);
            }
            // Advanced before the load starts, so the entry in progress is number mCurEntry - 1,
            // where CompleteSlot looks up its name.
            LoadInfo& info = load.mLoadInfos[load.mCurEntry++];
            // An entry the boot-up search did not mark fails without a device request.
            // CompleteSlot then calls the game's Failed and starts the following entry, if one is
            // left, all nested in this call.
            if (!info.mTryLoad) return CompleteTask(RESULT_FAILED, STATUS_ENTRY_NOT_FOUND, nullptr);
            if (info.mTitleInfo.mTitleType == TITLE_DEFAULT) {
                impl.Load(info.mEntryName, info.mHeader, info.mHeaderSize, info.mBody, info.mBodySize, info.mTypeName,
                          info.mContentName);
            } else {
                impl.LoadAlternate(info.mEntryName, info.mHeader, info.mHeaderSize, info.mBody, info.mBodySize,
                                   info.mTypeName, info.mContentName, info.mTitleInfo);
            }
            return;
        }
        case TASK_SAVECHECK: {
            if (d.mSaveCheck.mTitleInfo.mDataFormat != FORMAT_LAYER2) return;
            SaveReq req;
            req.mNumSaves = 1;
            req.mSaveInfo = d.mSaveCheck.mSaveInfo;
            SaveReq* reqs[1] = {&req};
            return impl.SaveCheck(d.mSaveCheck.mEntryName, 1, reqs);
        }
        case TASK_BOOTUPCHECK: return impl.BootupCheck(d.mBootupCheck.mBootupParams);
        // A check that is the job itself names its card; as a step of another job it takes the
        // active one.
        case TASK_CHECKCARD: return impl.CheckCard(mMainTask == TASK_CHECKCARD ? d.mCheckCardId : CARD_UNKNOWN);
        case TASK_SAVE:
            if (d.mSave.mTitleInfo.mDataFormat != FORMAT_LAYER2) return;
            return impl.Save(d.mSave.mEntryName, d.mSave.mHeader, d.mSave.mBody, d.mSave.mSaveInfo);
        case TASK_FINDENTRIES:
            if (d.mFindEntries.mTitleInfo.mTitleType == TITLE_DEFAULT) {
                return impl.FindEntries(d.mFindEntries.mEntryNamePattern);
            }
            return impl.FindEntriesAlternate(d.mFindEntries.mEntryNamePattern, d.mFindEntries.mTitleInfo);
        case TASK_DELETE: return impl.Delete(d.mDelete.mEntryName, d.mDelete.mContentName);
        case TASK_SETAUTOSAVE:
            return impl.SetAutosave(d.mSetAutosave.mState, d.mSetAutosave.mNumSaveReqs, d.mSetAutosave.mSaveReqs,
                                    d.mSetAutosave.mEntryName[0] != 0 ? d.mSetAutosave.mEntryName : nullptr,
                                    d.mSetAutosave.mCardId);
        default: return;
    }
}

void TaskManager::ResetMainTask() {
    // Boot-up and monitoring jobs outlast their single tasks, so they keep the main task. For
    // others this runs before the game's callback, and a request made there finds the manager idle
    // and starts a new job.
    if (mMainTask != TASK_BOOTUPCHECK && mMainTask != TASK_MONITOR) mMainTask = TASK_NONE;
}

void TaskManager::MoveOn(s32 slots) { mCurTask += slots; }

void TaskManager::RestartBootupJob() {
    // Returns to the first slot and removes the marks, so the new search decides again which
    // entries are loaded.
    mCurTask = 0;
    if (McTask* slot = LoadSlot()) {
        auto& load = slot->mDetails.mLoad;
        for (u32 i = 0; i < load.mNumEntries && load.mLoadInfos != nullptr; ++i) load.mLoadInfos[i].mTryLoad = false;
        load.mCurEntry = 0;
        load.mLastEntryFound = 0;
    }
}

void TaskManager::CompleteTask(TaskResult result, CardStatus status, const void* data) {
    CompleteSlot(result, status, data);
    if (mMainTask == TASK_MONITOR) CompareMonitoredStatus(result, status);
}

// The entry statuses say nothing about the card itself; a card found gone after it was removed, or
// fine again after it was changed, is what was last reported already.
void TaskManager::CompareMonitoredStatus(TaskResult result, CardStatus status) {
    // An entry error counts as a good card in the comparison. If `last` is STATUS_NO_CARD and a
    // load ends with STATUS_ENTRY_NOT_FOUND, `now` is STATUS_OK: the card is back, and CardChanged
    // gets the entry status unconverted.
    const CardStatus now = status == STATUS_ENTRY_CORRUPTED || status == STATUS_ENTRY_NOT_FOUND || status == STATUS_ENTRY_DELETED
                               ? STATUS_OK
                               : status;
    CardStatus& last = mTaskList[0].mDetails.mMonitor.mLastStatus;
    if (now == last) return;
    const bool known = (last == STATUS_CARD_REMOVED && now == STATUS_NO_CARD) || (last == STATUS_CARD_CHANGED && now == STATUS_OK);
    // Follows the change even in the known cases, so the next comparison starts from the newest
    // status.
    last = now;
    if (!known) mIGame->CardChanged(result, status);
}

// Settles the current slot: the branches move the index and call the game, and the end of the
// method starts what comes next. Where a branch calls Retry, the index stays on the slot or is set
// back within a boot-up job, so the work starts again afterwards. `data` depends on the task:
// BootupCheckResults, CardInfo, AutosaveState or null.
void TaskManager::CompleteSlot(TaskResult result, CardStatus status, const void* data) {
    if (mCurTask < 0 || mCurTask >= 3) return;
    McTask& slot = mTaskList[mCurTask];
    // Slot 0 holds the boot-up details while later slots run; they have a meaning in a boot-up job
    // only.
    auto& bootup = mTaskList[0].mDetails.mBootupCheck;
    const bool inBootup = mMainTask == TASK_BOOTUPCHECK;
    switch (slot.mTask) {
        case TASK_LOAD: {
            auto& load = slot.mDetails.mLoad;
            char entry[64] = {};
            if (load.mLoadInfos != nullptr && load.mCurEntry > 0 && load.mCurEntry <= load.mNumEntries) {
                // Copied out because FreeLoadInfos may release the array before LoadDone gets the
                // name.
                CopyName(entry, sizeof entry, load.mLoadInfos[load.mCurEntry - 1].mEntryName);
            }
            const bool allTried = load.mCurEntry >= load.mNumEntries;
            if (result == RESULT_SUCCESS) {
                // The slot is left once its last entry was tried. With two entries, the first
                // success finds mCurEntry at 1, the slot stays, and the end of the method starts
                // the second.
                if (allTried) {
                    FreeLoadInfos(slot);
                    MoveOn();
                }
                ResetMainTask();
                mIGame->LoadDone(entry);
            } else if (result == RESULT_RETRY) {
                // In a boot-up job a retry goes back to the first slot; otherwise the load begins
                // again with its first entry.
                if (inBootup) RestartBootupJob();
                load.mCurEntry = 0;
                mIGame->Retry(status);
                _ClearOldMsgs();
            } else {
                if (inBootup) {
                    const bool cardGone = status == STATUS_NO_CARD || status == STATUS_CARD_REMOVED ||
                                          status == STATUS_CARD_UNFORMATTED || status == STATUS_WRONG_DEVICE ||
                                          (result == RESULT_CANCELLED && status == STATUS_CARD_CHANGED);
                    // Without a usable card the remaining entries cannot be loaded, so they are
                    // dropped together.
                    if (cardGone) {
                        FreeLoadInfos(slot);
                        MoveOn();
                    } else if (status == STATUS_CARD_CHANGED) {
                        // Another card: the search and the loads run again.
                        _ClearOldMsgs();
                        // The search stands one slot before the loads, so slot 2 goes back to 1.
                        // The entries are kept but lose their marks, which the search sets again
                        // from the new card's files.
                        --mCurTask;
                        for (u32 i = 0; i < load.mNumEntries && load.mLoadInfos != nullptr; ++i) {
                            load.mLoadInfos[i].mTryLoad = false;
                        }
                        load.mCurEntry = 0;
                        load.mLastEntryFound = 0;
                    } else if (allTried) {
                        // Another failure gives up one entry; the slot is left after the last of
                        // them.
                        FreeLoadInfos(slot);
                        MoveOn();
                    }
                    bootup.mCardStatus = status;
                } else {
                    // Outside a boot-up job the first failure drops the entries still to come.
                    FreeLoadInfos(slot);
                    MoveOn();
                }
                ResetMainTask();
                mIGame->Failed(result, status);
            }
            break;
        }
        case TASK_SAVECHECK:
            if (result == RESULT_RETRY) {
                mIGame->Retry(status);
            } else {
                MoveOn();
                ResetMainTask();
                if (result == RESULT_MENU_SCREEN) mIGame->ReturnToMenuScreen(result, status);
                else mIGame->SaveCheckDone(result, status);
            }
            break;
        case TASK_BOOTUPCHECK: {
            bootup.mCardStatus = status;
            // Copied into slot 0 because the results are needed again for BootupCheckDone at the
            // end of the job, when `data` no longer exists.
            if (data != nullptr) bootup.mBootupResults = *static_cast<const BootupCheckResults*>(data);
            mMemcardImpl->SetActiveCard(bootup.mBootupResults.mFirstGoodCard);
            if (result == RESULT_MENU_SCREEN) {
                McTask& search = mTaskList[1];
                McTask& loads = mTaskList[2];
                // Leaving for the menu with a bad status cancels the queued search and loads. Slot
                // 0 loses its mTask too, but its details remain for BootupCheckDone.
                if (status != STATUS_OK && search.mTask == TASK_FINDENTRIES && loads.mTask == TASK_LOAD &&
                    loads.mDetails.mLoad.mNumEntries > 0) {
                    FreeLoadInfos(loads);
                    for (McTask& each : mTaskList) each.mTask = TASK_NONE;
                }
                ResetMainTask();
                mIGame->ReturnToMenuScreen(result, status);
                // Skips the search, so 0 becomes 2. If the slots were cleared above, the end of
                // the method finds no task there and finishes the job.
                MoveOn(2);
            } else {
                MoveOn();
            }
            break;
        }
        case TASK_CHECKCARD:
            // As a step of another job the check's card info is neither stored nor reported. In a
            // monitoring job its status still reaches CompareMonitoredStatus.
            if (mMainTask == TASK_CHECKCARD) {
                if (data != nullptr) mRecentCardInfo = *static_cast<const CardInfo*>(data);
                if (result == RESULT_RETRY) {
                    mIGame->Retry(status);
                } else {
                    MoveOn();
                    mMainTask = TASK_NONE;
                    mIGame->CardChecked(mRecentCardInfo);
                }
            } else {
                MoveOn();
            }
            break;
        case TASK_SAVE:
            if (result == RESULT_SUCCESS) {
                MoveOn();
                ResetMainTask();
                mMemcardImpl->WriteSaveBanner();
                // MoveOn does not clear the slot, so its name can still be read. If it is empty,
                // the name last given to the library object is used.
                mIGame->SaveDone(slot.mDetails.mSave.mEntryName[0] != 0 ? slot.mDetails.mSave.mEntryName
                                                                         : mMemcardImpl->mEntryName[0]);
            } else if (result == RESULT_RETRY) {
                mIGame->Retry(status);
            } else {
                MoveOn();
                ResetMainTask();
                if (result == RESULT_MENU_SCREEN) mIGame->ReturnToMenuScreen(result, status);
                else mIGame->Failed(result, status);
            }
            break;
        case TASK_FINDENTRIES:
            if (result == RESULT_SUCCESS) {
                MoveOn();
                if (inBootup) {
                    if (McTask* loads = LoadSlot()) {
                        auto& load = loads->mDetails.mLoad;
                        load.mLastEntryFound = 0;
                        // Becomes the position, counted from 1, of the last marked entry: marks on
                        // entries 0 and 2 give 3, and no marks give 0.
                        for (u32 i = 0; i < load.mNumEntries && load.mLoadInfos != nullptr; ++i) {
                            if (load.mLoadInfos[i].mTryLoad) load.mLastEntryFound = i + 1;
                        }
                    }
                } else {
                    ResetMainTask();
                    mIGame->FindEntriesDone(status);
                }
            } else if (result == RESULT_RETRY) {
                // A search behind the card check sends the whole boot-up job back to its first
                // slot.
                if (inBootup && mCurTask != 0) RestartBootupJob();
                mIGame->Retry(status);
            } else if (inBootup) {
                // A failed search does not end the boot-up job. The status is kept for
                // BootupCheckDone unless a later load replaces it.
                bootup.mCardStatus = status;
                MoveOn();
            } else {
                MoveOn();
                ResetMainTask();
                mIGame->Failed(result, status);
            }
            break;
        case TASK_DELETE:
            if (result == RESULT_SUCCESS) {
                MoveOn();
                ResetMainTask();
                mIGame->DeleteDone(slot.mDetails.mDelete.mEntryName);
            } else if (result == RESULT_RETRY) {
                mIGame->Retry(status);
            } else {
                MoveOn();
                ResetMainTask();
                if (result == RESULT_CANCELLED) mCheckingMsgShown = true;
                mIGame->Failed(result, status);
            }
            break;
        case TASK_SETAUTOSAVE:
            if (result == RESULT_RETRY) {
                mIGame->Retry(status);
            } else {
                MoveOn();
                ResetMainTask();
                if (result == RESULT_MENU_SCREEN) {
                    mIGame->ReturnToMenuScreen(result, status);
                } else {
                    // Without data the game is told that autosave is off.
                    const AutosaveState state = data != nullptr ? *static_cast<const AutosaveState*>(data) : AUTOSAVE_DISABLE;
                    mIGame->SetAutosaveDone(result, status, state);
                }
            }
            break;
        default: MoveOn(); break;
    }
    // Looks at the index and the list afresh, because a callback may have queued work, stepped the
    // index back or started a new job. In the last case a device task is active already and must
    // not be started again.
    if (mCurTask >= 0 && mCurTask < 3 && mTaskList[mCurTask].mTask != TASK_NONE) {
        if (mMemcardImpl->mActiveTask == TASK_NONE) _StartTask();
    } else if (mMainTask == TASK_BOOTUPCHECK) {
        // Released before the callback, so the game can start its next job from BootupCheckDone.
        mMainTask = TASK_NONE;
        mIGame->BootupCheckDone(bootup.mCardStatus, bootup.mBootupResults);
    } else if (mMainTask != TASK_MONITOR) {
        // The list is used up and the manager is idle again. A monitoring job stays in place and
        // goes on taking queued tasks in slot 1.
        mMainTask = TASK_NONE;
    }
}

}  // namespace VellicIface
