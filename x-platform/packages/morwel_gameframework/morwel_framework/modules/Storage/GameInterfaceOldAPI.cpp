/*
 * Drives the memory-card library for the game and mirrors its progress in task records that can be
 * polled. Init stores the names and sizes, lets the platform fill in its banner data and then has
 * the library instance made. A task call resets its record and describes the work to the library,
 * which later calls back into methods such as LoadReady, SaveDone or Failed that fill the record
 * in. Names and lists handed over by address live in members or in lSaveReqs, so they outlast the
 * call that passed them.
 */
#include "modules/Storage/GameInterfaceOldAPI.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Allocator/TagValuePair.h"
#include "Common/PlatformTrace.h"
#include "framework/core/MemoryHandler/NewOperators.h"

namespace Morwel::MEMCARD {

// Static storage rather than a local array, because the boot-up check and the autosave task still
// carry its address after the function that filled it has returned.
VellicIface::SaveReq* lSaveReqs[1] = {};

namespace {

// Copies at most size - 1 characters and terminates, so size must be at least 1; a null source
// gives an empty name. With size 64 and a name of 70 characters, strnlen stops at 63, 63
// characters are copied and to[63] becomes 0.
void CopyName(char* to, u32 size, const char* from) {
    const std::size_t length = from != nullptr ? strnlen(from, size - 1) : 0;
    if (length != 0) std::memcpy(to, from, length);
    to[length] = 0;
}

// Returns null when no storage heap is set, so callers must test the result. The two tags are
// chained, options to alignment, and live on this stack frame, which limits them to the duration
// of the Alloc call.
void* StorageAlloc(u32 size, const char* name) {
    if (gStorageSystemAllocator == nullptr) return nullptr;
    Zeph::TagValuePair alignment(Zeph::kTagAlignment, 16u);
    Zeph::TagValuePair options(Zeph::kTagAllocationName, name);
    options.mNext = &alignment;
    return gStorageSystemAllocator->Alloc(size, options);
}

}  // namespace

// Keeps at most size - 1 units. With size 4 and the text "abcdef", n takes 0, 1 and 2, then n + 1
// reaches 4 and to[3] becomes 0. A size of 0 returns early, since even the terminator would land
// outside the buffer.
void CopyWide(char16_t* to, u32 size, const char16_t* from) {
    if (size == 0) return;
    u32 n = 0;
    for (; from != nullptr && n + 1 < size && from[n] != 0; ++n) to[n] = from[n];
    to[n] = 0;
}

// [SECTION] Records

void GameInterfaceOldAPI::TaskBootupCheckOldAPI::Prepare() {
    m_Results = VellicIface::BootupCheckResults{VellicIface::CARD_UNKNOWN, false, 0};
    m_bLoadDataCorrupted = false;
    m_bCompleted = false;
}

GameInterfaceOldAPI::TaskFindEntriesOldAPI::~TaskFindEntriesOldAPI() { FreeEntryInfos(); }

// Returns the records to the heap they came from, which need not be the present storage heap.
// Every pointer ends null, so the destructor can run this after Init already has without freeing a
// record twice.
void GameInterfaceOldAPI::TaskFindEntriesOldAPI::FreeEntryInfos() {
    for (VellicIface::EntryInfo*& info : m_pEntryInfo) {
        if (info != nullptr && mEntryInfoAllocator != nullptr) mEntryInfoAllocator->Free(info, sizeof(VellicIface::EntryInfo));
        info = nullptr;
    }
}

void GameInterfaceOldAPI::TaskFindEntriesOldAPI::Init() {
    TaskFindEntries::Init();
    // A second Init reuses the records rather than losing them.
    if (mEntryInfoAllocator != nullptr && mEntryInfoAllocator != gStorageSystemAllocator) FreeEntryInfos();
    // Stored only after the old records have gone back: FreeEntryInfos reads this pointer, and
    // setting it earlier would return them to the wrong heap.
    mEntryInfoAllocator = gStorageSystemAllocator;
    for (VellicIface::EntryInfo*& info : m_pEntryInfo) {
        if (info == nullptr) {
            void* memory = StorageAlloc(sizeof(VellicIface::EntryInfo), "StorageSystem::VellicIface::EntryInfo");
            if (memory == nullptr) {
                PlatformTrace("Morwel::MEMCARD::TaskFindEntries::Init - WARNING no memory for the entry records");
                // A missing record does not stop the others: the slot stays null, FoundEntry then
                // keeps only the entry's name for it, and the next Init tries again.
                continue;
            }
            info = new (memory) VellicIface::EntryInfo();
        }
        *info = VellicIface::EntryInfo{nullptr, STATUS_ENTRY_CORRUPTED, 0, 0};
    }
}

void GameInterfaceOldAPI::TaskMonitorOldAPI::SetCompleted(MonitorState state) {
    if (state == MONITOR_ON) {
        m_bMonitorOn = true;
        DebugPrintf("\tMonitor on");
    } else if (state == MONITOR_ON_USER_CANCELLED) {
        m_bMonitorOn = false;
        m_bMonitorUserCancelled = true;
        DebugPrintf("\tMonitor on, user cancelled");
    } else {
        m_bMonitorOn = false;
        DebugPrintf("\tMonitor off");
    }
    m_bCompleted = true;
}

// [SECTION] Construction and initialisation

GameInterfaceOldAPI::GameInterfaceOldAPI() {
    m_TaskMonitor.mpCallback = nullptr;
    m_TaskMonitor.m_bCompleted = true;
    m_TaskMonitor.m_bMonitorOn = false;
    m_TaskMonitor.m_bMonitorUserCancelled = false;
    m_TaskBootupCheck.m_CompletedStatus = STATUS_OK;
    m_Thread = new ("MemCard::Static::Thread") Thread();
    m_Mutex = new ("MemCard::Static::Mutex") Mutex();
    pCreateInstanceMutex = new ("MemCard::Static::Mutex") Mutex();
    // Remembered so that the destructor releases the shared mutex only while it is still the one
    // made here.
    mSharedMutex = pCreateInstanceMutex;
}

GameInterfaceOldAPI::~GameInterfaceOldAPI() {
    delete m_pSaveInfoType1;
    m_pSaveInfoType1 = nullptr;
    // A library still holding them keeps them alive through its own references.
    m_Thread->Release();
    m_Mutex->Release();
    if (pCreateInstanceMutex != nullptr && pCreateInstanceMutex == mSharedMutex) pCreateInstanceMutex->Release();
}

// The order matters. The directory infos fill the banner before CreateMemcardInstance passes it
// on, the find-entries records are set up before FoundEntry can be called, and the system
// interface needs its allocator, thread and mutex before the library is built from it. A failed
// creation shows as a null m_Memcard, which the task calls test.
void GameInterfaceOldAPI::Init(SInitParams& params) {
    CopyWide(mContentName, 96, params.pContentName);
    CopyWide(m_TypeName, 96, params.pTypeName);
    m_SaveGameHeaderSize = params.SaveGameHeaderSize;
    m_SaveGameSize = params.SaveGameSize;
    g_pfnDebugPrint = params.m_pfnDebugPrint;
    Platform_InitDirectoryInfos(params);
    m_TRCMessages.Clear(true);
    GetTaskFindEntries()->Init();
    Vellic::SystemInterface system;
    SetSystemInterface(system, params);
    CreateMemcardInstance(system, params);
}

void GameInterfaceOldAPI::SetSystemInterface(Vellic::SystemInterface& system, SInitParams& params) {
    system.mGetStrCallback = params.m_pfnPlatformLocaleGetStrCallback;
    system.mAllocator = gVCAllocator;
    system.mThread = m_Thread;
    system.mMutex = m_Mutex;
}

// Both pointers are cleared after the destroy: a null gInstance lets a later Init create a fresh
// instance, and a null m_Memcard keeps the task calls away from a destroyed object. A second call
// finds both null and destroys nothing.
void GameInterfaceOldAPI::Shutdown() {
    if (m_Memcard != nullptr && VellicIface::gInstance != nullptr) {
        VellicIface::MemcardInterface::Destroy(VellicIface::gInstance);
    }
    VellicIface::gInstance = nullptr;
    m_Memcard = nullptr;
}

VellicIface::SaveInfo* GameInterfaceOldAPI::Platform_CreateSaveInfos() {
    // The description is copied into every task that uses it, so the old one can go.
    delete m_pSaveInfoType1;
    m_pSaveInfoType1 = new ("MemCard::Static::SaveInfo") VellicIface::SaveInfo();
    return m_pSaveInfoType1;
}

// [SECTION] Task starts

void GameInterfaceOldAPI::TASK_BootupCheck() {
    DisplayTaskBanner("*\tPerforming bootup check...", nullptr);
    GetTaskBootupCheck()->Prepare();
    VellicIface::SaveInfo* info = Platform_CreateSaveInfos();
    info->mTypeName = m_TypeName;
    info->mContentName = mContentName;
    info->mHeaderSize = static_cast<u32>(m_SaveGameHeaderSize);
    info->mBodySize = static_cast<u32>(m_SaveGameSize);
    info->mREVInfo.mDeleteScreen = m_TaskParams.mDeleteScreen;
    DisplayUnicodeString(m_TypeName);
    DisplayUnicodeString(mContentName);
    // Works on the same object that info points to, so it has to come before the copy into
    // m_SaveRequirements; otherwise the requirements would lack the platform's fields.
    Platform_InitSaveInfos();
    m_SaveRequirements.mNumSaves = 1;
    m_SaveRequirements.mSaveInfo = *info;
    lSaveReqs[0] = &m_SaveRequirements;

    mBootupParams = VellicIface::BootupCheckParams();
    mBootupParams.mEntryNamePattern = GetEntryName(true);
    mBootupParams.mNumSaveTypes = 1;
    mBootupParams.mSaveReqs = lSaveReqs;
    mBootupParams.mValidCardIds = kFlashCard;
    mBootupParams.mDeleteScreen = m_TaskParams.mDeleteScreen;

    // The job has one task or three: the check alone, or the check, a search and a load when a
    // profile is active. A count of 2 does not occur, because the search is counted only together
    // with its load.
    VellicIface::McTask tasks[3];
    tasks[0].mTask = TASK_BOOTUPCHECK;
    tasks[0].mDetails.mBootupCheck.mBootupParams = mBootupParams;
    tasks[0].mDetails.mBootupCheck.mCardStatus = STATUS_UNKNOWN;
    tasks[0].mDetails.mBootupCheck.mBootupResults = VellicIface::BootupCheckResults{VellicIface::CARD_UNKNOWN, false, 0};
    u32 count = 1;
    if (m_TaskParams.m_ActiveProfileIndex != -1) {
        m_TaskBootupCheck.m_autoloadEntries.entryName = GetEntryName(false);
        m_TaskBootupCheck.m_autoloadEntries.content = mNoContent;
        tasks[1].mTask = TASK_FINDENTRIES;
        CopyName(tasks[1].mDetails.mFindEntries.mEntryNamePattern, 64, "*");
        VellicIface::LoadInfo* load = VellicIface::AllocLoadInfos(1);
        if (load == nullptr) {
            PlatformTrace("Morwel::MEMCARD::GameInterfaceOldAPI::TASK_BootupCheck - WARNING no memory for the load: "
                          "the check loads nothing");
        } else {
            CopyName(load->mEntryName, sizeof load->mEntryName, m_TaskBootupCheck.m_autoloadEntries.entryName);
            load->mContentName = mNoContent;
            // No buffers: the game gives them in LoadReady, which takes only these sizes.
            load->mHeaderSize = static_cast<u32>(m_TaskParams.m_HeaderSize);
            load->mBodySize = static_cast<u32>(m_TaskParams.m_BodySize);
            load->mTryLoad = false;
            tasks[2].mTask = TASK_LOAD;
            tasks[2].mDetails.mLoad.mNumEntries = 1;
            tasks[2].mDetails.mLoad.mCurEntry = 0;
            tasks[2].mDetails.mLoad.mLastEntryFound = 0;
            tasks[2].mDetails.mLoad.mLoadInfos = load;
            count = 3;
        }
    }
    if (m_Memcard == nullptr) {
        // With no instance to start the job, the load description has to be freed here. At a count
        // of 1 tasks[2] holds none.
        if (count == 3) VellicIface::FreeLoadInfos(tasks[2]);
        return;
    }
    m_Memcard->StartJob(TASK_BOOTUPCHECK, tasks, count);
}

void GameInterfaceOldAPI::Queue(const VellicIface::McTask& task) {
    if (m_Memcard != nullptr) m_Memcard->QueueTask(task);
}

void GameInterfaceOldAPI::TASK_Save() {
    DisplayTaskBanner("*\tSaving: %s...", GetEntryName(false));
    Platform_UpdateSaveInfo();
    // The record is reset before the task is queued; done afterwards, it could wipe out a
    // completion already written by SaveDone or Failed.
    m_TaskSave.m_bCompleted = false;
    m_TaskSave.m_Result = RESULT_SUCCESS;
    VellicIface::McTask task;
    task.mTask = TASK_SAVE;
    CopyName(task.mDetails.mSave.mEntryName, 64, GetEntryName(false));
    task.mDetails.mSave.mHeader = m_TaskParams.m_pFileHeader;
    task.mDetails.mSave.mBody = m_TaskParams.m_pFileBody;
    if (m_pSaveInfoType1 != nullptr) {
        task.mDetails.mSave.mSaveInfo = *m_pSaveInfoType1;
    } else {
        // Without a boot-up check the save is described by the task parameters.
        task.mDetails.mSave.mSaveInfo.mHeaderSize = static_cast<u32>(m_TaskParams.m_HeaderSize);
        task.mDetails.mSave.mSaveInfo.mBodySize = static_cast<u32>(m_TaskParams.m_BodySize);
        task.mDetails.mSave.mSaveInfo.mTypeName = m_TypeName;
        task.mDetails.mSave.mSaveInfo.mContentName = mContentName;
    }
    Queue(task);
}

void GameInterfaceOldAPI::TASK_Load(bool header, bool body) {
    DisplayTaskBanner("*Loading Save Game: %s...", GetEntryName(false));
    m_TaskLoad.Prepare();
    const char* entry = GetEntryName(false);
    if (m_Memcard == nullptr) return;
    // A part that is not wanted gets a null buffer but keeps its size, as LoadReady compares both
    // sizes with these same task parameters.
    m_Memcard->Load(entry, header ? m_TaskParams.m_pFileHeader : nullptr, static_cast<u32>(m_TaskParams.m_HeaderSize),
                    body ? m_TaskParams.m_pFileBody : nullptr, static_cast<u32>(m_TaskParams.m_BodySize), nullptr,
                    m_TaskParams.m_ContentName, nullptr);
}

void GameInterfaceOldAPI::TASK_Delete() {
    DisplayTaskBanner("*Deleting : %s...", GetEntryName(false));
    m_TaskDelete.m_bCompleted = false;
    m_TaskDelete.m_Result = RESULT_SUCCESS;
    // The task carries the address of mDeleteList, whose element points to mDeleteName, so both
    // are members and must stay unchanged until the delete has finished. The name is cut to 31
    // characters here, and the task's own copy is taken from the cut name so that the two agree.
    CopyName(mDeleteName, sizeof mDeleteName, GetEntryName(false));
    mDeleteList[0] = mDeleteName;
    if (m_Memcard != nullptr) m_Memcard->SetEntryList(mDeleteList, 1);
    VellicIface::McTask task;
    task.mTask = TASK_DELETE;
    task.mDetails.mDelete.mNumEntries = 1;
    CopyName(task.mDetails.mDelete.mEntryName, 64, mDeleteName);
    task.mDetails.mDelete.mEntryNames = mDeleteList;
    task.mDetails.mDelete.mContentName = m_TaskParams.m_ContentName;
    Queue(task);
}

void GameInterfaceOldAPI::SetAutosave(bool enable) {
    DisplayTaskBanner("*Setting autosave: %s...", enable ? "ON" : "OFF");
    m_TaskSetAutosave.m_bCompleted = false;
    m_TaskSetAutosave.m_Result = RESULT_SUCCESS;
    // Set again because autosave can be switched without an earlier boot-up check, when the
    // element would still be null.
    lSaveReqs[0] = &m_SaveRequirements;
    VellicIface::McTask task;
    task.mTask = TASK_SETAUTOSAVE;
    task.mDetails.mSetAutosave.mState = enable ? AUTOSAVE_ENABLE : AUTOSAVE_DISABLE;
    task.mDetails.mSetAutosave.mNumSaveReqs = 1;
    task.mDetails.mSetAutosave.mSaveReqs = lSaveReqs;
    CopyName(task.mDetails.mSetAutosave.mEntryName, 64, GetEntryName(false));
    task.mDetails.mSetAutosave.mCardId = kFlashCard;
    Queue(task);
}

// [SECTION] Library callbacks

TaskStatus GameInterfaceOldAPI::LoadReady(const char* entryName, u32 headerSize, u32 bodySize, void*& header,
                                          void*& body) {
    DisplayTaskBanner("*Loading Save Game: %s...", GetEntryName(false));
    m_TaskLoad.Prepare();
    // The buffers are handed over before the sizes are judged, and the match must be exact. With
    // task parameters of 64 and 1024, a load reporting 64 and 2048 is cancelled, and so is one
    // reporting 64 and 512.
    header = m_TaskParams.m_pFileHeader;
    body = m_TaskParams.m_pFileBody;
    // Sizes of another save would not fit the buffers: whatever the load was given, it stops here.
    if (headerSize != static_cast<u32>(m_TaskParams.m_HeaderSize) || bodySize != static_cast<u32>(m_TaskParams.m_BodySize)) {
        DebugPrintf("LoadReady %s: entry header/body size does not match - canceling\n", entryName != nullptr ? entryName : "");
        return VellicIface::TASK_CANCEL;
    }
    DebugPrintf("LoadReady %s: ( %d for header ) & ( %d for body ) buffers\n", entryName != nullptr ? entryName : "",
                static_cast<int>(headerSize), static_cast<int>(bodySize));
    return VellicIface::TASK_CONTINUE;
}

s32 GameInterfaceOldAPI::CheckLoadedData(const void*) {
    DebugPrintf("Check validity of loaded data");
    return 0;
}

void GameInterfaceOldAPI::LoadDone(const char* entryName) {
    DebugPrintf("Entry %s loaded successfully", entryName != nullptr ? entryName : "");
    m_TaskLoad.m_bCompleted = true;
    m_TaskLoad.m_Result = RESULT_SUCCESS;
}

void GameInterfaceOldAPI::SaveDone(const char* entryName) {
    DebugPrintf("Entry %s saved successfully", entryName != nullptr ? entryName : "");
    m_TaskSave.m_bCompleted = true;
    m_TaskSave.m_Result = RESULT_SUCCESS;
}

void GameInterfaceOldAPI::DeleteDone(const char* entryName) {
    DebugPrintf("Entry %s deleted successfully", entryName != nullptr ? entryName : "");
    m_TaskDelete.m_bCompleted = true;
    m_TaskDelete.m_Result = RESULT_SUCCESS;
}

void GameInterfaceOldAPI::FoundEntry(const VellicIface::EntryInfo& info) {
    DebugPrintf("Entry found:");
    DebugPrintf("\tName: %s", info.mName != nullptr ? info.mName : "");
    DebugPrintf("\tStatus: %s", info.mStatus == STATUS_OK ? "STATUS_OK" : "STATUS_ENTRY_CORRUPTED");
    DebugPrintf("\tEntry Blocks: %d", static_cast<int>(info.mEntryBlocks));
    DebugPrintf("\tUser Data Size: %d", static_cast<int>(info.mUserDataSize));
    if (info.mStatus == STATUS_ENTRY_NOT_FOUND) return;
    TaskFindEntries* found = GetTaskFindEntries();
    // m_Count is both the number of entries kept and the next free slot. At kMaxEntries further
    // entries are dropped, though the corrupted flag below still follows them.
    if (found->m_Count >= 0 && found->m_Count < TaskFindEntries::kMaxEntries) {
        const s32 slot = found->m_Count;
        // The text itself is copied here, while the record keeps only the library's pointer to it
        // and depends on how long that stays valid.
        CopyName(found->m_FoundEntryInfo[slot], TaskFindEntries::kNameSize, found->EntryInfoName(info));
        if (VellicIface::EntryInfo* record = found->m_pEntryInfo[slot]) {
            record->mName = info.mName;
            record->mStatus = info.mStatus;
            record->mEntryBlocks = info.mEntryBlocks;
            record->mUserDataSize = info.mUserDataSize;
        }
        ++found->m_Count;
    }
    // Describes the latest entry and not the whole search: a corrupted entry followed by a good
    // one leaves this false.
    found->m_bEntryFoundWasCorrupted = info.mStatus == STATUS_ENTRY_CORRUPTED;
}

void GameInterfaceOldAPI::CardChecked(const VellicIface::CardInfo& info) {
    DebugPrintf("Card Checked...");
    DebugPrintf("\tCardId: [%d]", static_cast<int>(info.mCardId));
    if (info.mStatus != STATUS_OK && info.mStatus != STATUS_CARD_CHANGED) {
        DebugPrintf(info.mStatus == STATUS_CARD_UNFORMATTED ? "\tCard is unformatted" : "\tCard not found");
    }
    m_TaskCheckCard.m_bCompleted = true;
    // The result says that the check was carried out, even for a missing or unformatted card; the
    // card's condition is in m_Card.m_Status.
    m_TaskCheckCard.m_Result = RESULT_SUCCESS;
    m_Card.m_Status = info.mStatus;
}

void GameInterfaceOldAPI::Failed(TaskResult result, CardStatus status) {
    DisplayResult(result, status);
    m_Card.m_Status = status;
    // The library's report does not name the task, so the record is chosen by m_ActiveTask, which
    // Update takes from the library. For a task without a case here only the trace and the card
    // status remain, and no record is completed.
    switch (m_ActiveTask) {
        case TASK_SAVE:
            m_TaskSave.m_bCompleted = true;
            m_TaskSave.m_Result = result;
            break;
        case TASK_SAVECHECK: m_TaskSaveCheck.SetCompleted(result); break;
        case TASK_LOAD:
            if (status == STATUS_ENTRY_CORRUPTED) {
                m_TaskLoad.m_bLoadDataCorrupted = true;
                DebugPrintf("*Loading Failed: load data corrupted");
            }
            m_TaskLoad.m_bCompleted = true;
            m_TaskLoad.m_Result = result;
            break;
        case TASK_DELETE:
            m_TaskDelete.m_bCompleted = true;
            m_TaskDelete.m_Result = result;
            break;
        case TASK_SETAUTOSAVE: m_TaskSetAutosave.SetCompleted(result); break;
        case TASK_FINDENTRIES: GetTaskFindEntries()->SetCompleted(result, status); break;
        default: break;
    }
}

void GameInterfaceOldAPI::CardChanged(CardStatus status) {
    DebugPrintf("CardChanged callback:");
    // Stored before the monitor callback runs, so a callback that looks at m_Card already sees the
    // new status.
    m_Card.m_Status = status;
    m_CardRemoved.Set();
    if (m_TaskMonitor.mpCallback != nullptr) m_TaskMonitor.mpCallback(m_TaskMonitor.mpCallbackData, status);
}

void GameInterfaceOldAPI::SetMonitorDone(CardStatus status, MonitorState state) {
    DebugPrintf("\tSetMonitor done: ");
    m_Card.m_Status = status;
    m_TaskMonitor.SetCompleted(state);
}

}  // namespace Morwel::MEMCARD
