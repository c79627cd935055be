#pragma once
// The working layer of the storage module: initialises the memory-card library with the game's names,
// sizes, text callback, thread and mutex, starts every library task the game needs and completes the
// task records from the library's callbacks. Main thread only.
//  - A load's user header and body must have the sizes of the task parameters: LoadReady cancels any
//    other, and the library is told those sizes for the buffers it is given.
//  - Save, delete and set-autosave start at once when no library job runs, else wait in slot 1.
#include "modules/Storage/GameInterface.h"
#include "modules/Storage/MemcardThread.h"

namespace Morwel::MEMCARD {

class GameInterfaceOldAPI : public GameInterface {
public:
    struct AutoloadEntry {
        const char* entryName = nullptr;
        const char16_t* content = nullptr;
    };
    class TaskBootupCheckOldAPI : public TaskBootupCheck {
    public:
        void Prepare() override;
        bool WasEntryFound() const override { return m_Results.mEntryFound; }
        AutoloadEntry m_autoloadEntries;
    };
    class TaskFindEntriesOldAPI : public TaskFindEntries {
    public:
        ~TaskFindEntriesOldAPI() override;
        // The base clearing, then four entry records from the storage heap.
        void Init() override;
        u32 GetLastModifiedTime(int) override { return 0; }
        const char* EntryInfoName(const VellicIface::EntryInfo& info) override { return info.mName; }

    private:
        void FreeEntryInfos();
        // The heap the records came from, which takes them back whatever the storage heap is by then.
        Zeph::Allocator::IAllocator* mEntryInfoAllocator = nullptr;
    };
    class TaskMonitorOldAPI : public TaskMonitor {
    public:
        void SetCompleted(MonitorState state);
    };

    GameInterfaceOldAPI();
    ~GameInterfaceOldAPI() override;

    // [SECTION] Library callbacks
    void SaveDone(const char* entryName) override;
    TaskStatus LoadReady(const char* entryName, u32 headerSize, u32 bodySize, void*& header, void*& body) override;
    s32 CheckLoadedData(const void* data) override;
    void LoadDone(const char* entryName) override;
    void DeleteDone(const char* entryName) override;
    void FoundEntry(const VellicIface::EntryInfo& info) override;
    void Failed(TaskResult result, CardStatus status) override;
    void CardChecked(const VellicIface::CardInfo& info) override;
    void CardChanged(CardStatus status) override;
    using VellicIface::IGameInterface::CardChanged;

    // [SECTION] The module's operations
    void Shutdown() override;
    TaskBootupCheck* GetTaskBootupCheck() override { return &m_TaskBootupCheck; }
    TaskFindEntries* GetTaskFindEntries() override { return &m_TaskFindEnteries; }
    TaskMonitor* GetTaskMonitor() override { return &m_TaskMonitor; }
    void SetSystemInterface(Vellic::SystemInterface& system, SInitParams& params) override;
    VellicIface::SaveInfo* Platform_CreateSaveInfos() override;
    void Init(SInitParams& params) override;
    void SetMonitorDone(CardStatus status, MonitorState state) override;
    bool VerifyHeaderVersion(const char*) override { return false; }
    void TASK_BootupCheck() override;
    void SetAutosave(bool enable) override;
    void TASK_Load(bool header, bool body) override;
    void TASK_Delete() override;
    void TASK_Save() override;

    TaskMonitorOldAPI m_TaskMonitor;
    Thread* m_Thread = nullptr;
    Mutex* m_Mutex = nullptr;
    char16_t mContentName[96] = {};
    char16_t m_TypeName[96] = {};
    VellicIface::SaveReq m_SaveRequirements;
    s32 m_SaveGameHeaderSize = 0;
    s32 m_SaveGameSize = 0;
    TaskBootupCheckOldAPI m_TaskBootupCheck;
    TaskFindEntriesOldAPI m_TaskFindEnteries;

private:
    // Save, delete and set-autosave: a job of its own, or slot 1 behind the running job.
    void Queue(const VellicIface::McTask& task);

    VellicIface::BootupCheckParams mBootupParams;  // read by the library when the task starts
    const char* mDeleteList[1] = {};                // the one entry a delete works through
    char mDeleteName[32] = {};
    char16_t mNoContent[1] = {};
    Mutex* mSharedMutex = nullptr;  // the shared mutex this object made
};

// The save-requirement list handed to the library: its one element is the module's requirements.
extern VellicIface::SaveReq* lSaveReqs[1];

// "%ls" of a 16-bit text into `size` 16-bit characters (at most size - 1 kept, always terminated).
void CopyWide(char16_t* to, u32 size, const char16_t* from);

}  // namespace Morwel::MEMCARD
