/*
 * Keeps the presentation tasks in a doubly linked list and steps or draws them when the linked
 * messages arrive. Init has to run first, because without the task heap AllocBlock returns null
 * and no task can be made. A task then goes through Add, its own Init and repeated Update calls;
 * ending it leads to DeInit and Remove, which takes the task out of the list and the screen map
 * before its memory is freed. AllocBlock and FreeBlock also keep the count of heap bytes in use.
 */
#include "presentation/Tasks/TaskHandler.h"

#include "Allocator/TagValuePair.h"
#include "Common/PlatformTrace.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/LocalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "vantrel/GeneralAllocator.h"
#include "presentation/Tasks/HybridToTaskMap.h"
#include "presentation/Tasks/Task_ChapterLoading.h"
#include "presentation/Tasks/Task_FMVPlayback.h"
#include "presentation/Tasks/Task_ScreenPointer.h"
#include "presentation/Tasks/Task_WiiStrapReminder.h"

namespace Presentation {

namespace {

// Entries are matched by address. One left behind could later match a new task placed in the same
// block, and would then refuse or remove the wrong task.
void ClearMapEntriesOf(const ITask* task) {
    for (u32 i = 0; i < SizeOfHybridToTaskMappings(); ++i) {
        if (gpHybridToTaskMappings[i]->HasMappedTask(task)) {
            gpHybridToTaskMappings[i]->ClearMappedTask();
        }
    }
}

}  // namespace

StorageTaskCreators gStorageTaskCreators;

ITask* CreateStorageTask(StorageTaskCreators::Creator creator, const char* tag) {
    if (creator == nullptr) {
        PlatformTrace("TaskHandler - WARNING no storage layer to make %s\n", tag);
        return nullptr;
    }
    return creator(tag);
}

// The next pointer is read after the receiver returns, so a task appended by a receiver gets the
// event as well. Without a handler the loop has no nodes and nothing is sent.
void ITask::SendEvent(ETaskEventId id) {
    const TaskHandler* handler = TaskHandler::GetInstance();
    for (const TaskHandler::STaskItem* node = handler != nullptr ? handler->Head() : nullptr; node != nullptr;
         node = node->m_pNext) {
        if (node->m_pState != this) {
            node->m_pState->RecieveEvent(id);
        }
    }
}

TaskHandler::~TaskHandler() {
    UnLinkMsg(KVS::iMsgGSCRunningTick);
    UnLinkMsg(KVS::iMsgDoRender);
    // Remove moves the head on, which ends this loop. It has to finish before the heap is deleted,
    // since both tasks and nodes are freed into it.
    while (m_pBackgroundTaskQueueHead != nullptr) {
        Remove(m_pBackgroundTaskQueueHead);
    }
    if (mAllocator != nullptr) {
        delete mAllocator;
        mAllocator = nullptr;
    }
}

int TaskHandler::Init() {
    if (mAllocator == nullptr) {
        mAllocator = new ("Presentation::TaskHandler::Tasks")
            Morwel::LocalAllocator(kHeapSize, "TaskHandlerHeap", 0, 0, 0, 0, Morwel::GlobalAllocator::GetSingleton());
    }
    m_pBackgroundTaskQueueHead = nullptr;
    LinkMsg(KVS::iMsgGSCRunningTick, KVS::kFormatUInt32, kLinkPriority);
    LinkMsg(KVS::iMsgDoRender, nullptr, kLinkPriority);
    return 0;
}

void TaskHandler::HandleEvents(KVS::CMsg& msg) {
    if (KVS::iMsgGSCRunningTick == msg.Id) {
        Update();
    } else if (KVS::iMsgDoRender == msg.Id) {
        RenderUpdate();
    }
}

void* TaskHandler::AllocBlock(u32 size, const char* tag) {
    if (mAllocator == nullptr) {
        return nullptr;
    }
    const Zeph::TagValuePair options(Zeph::kTagAllocationName, tag);
    void* block = mAllocator->Alloc(size, options);
    if (block != nullptr) {
        // Counts the usable size of the block, not the requested size, so that FreeBlock can
        // subtract the same figure knowing just the pointer.
        mInUse += mAllocator->GetGeneralAllocator()->GetUsableSize(block);
        mHighWater = mInUse > mHighWater ? mInUse : mHighWater;
    }
    return block;
}

void TaskHandler::FreeBlock(void* block) {
    if (block == nullptr || mAllocator == nullptr) {
        return;
    }
    // The size must be read before the free, while the block still belongs to the caller.
    mInUse -= mAllocator->GetGeneralAllocator()->GetUsableSize(block);
    mAllocator->Free(block, 0);
}

void TaskHandler::Destroy(ITask* task) {
    task->m_bPendingRemove = false;
    // The block starts at the whole object, which a task with several bases need not share with ITask.
    void* block = dynamic_cast<void*>(task);
    // The virtual destructor is called directly because the memory came from AllocBlock. The cast
    // above has to come first: it needs the object still alive.
    task->~ITask();
    FreeBlock(block);
}

ITask* TaskHandler::Add(ITask* task) {
    if (task == nullptr) {
        return nullptr;
    }
    void* memory = AllocBlock(sizeof(STaskItem), "Presentation:TaskHandler::STaskItem");
    if (memory == nullptr) {
        // Unlinked it would never run and never be freed.
        PlatformTrace("TaskHandler::Add - WARNING task heap full: task dropped\n");
        Destroy(task);
        return nullptr;
    }
    auto* node = new (memory) STaskItem{};
    node->m_pState = task;
    if (m_pBackgroundTaskQueueHead == nullptr) {
        m_pBackgroundTaskQueueHead = node;
    } else {
        STaskItem* tail = m_pBackgroundTaskQueueHead;
        while (tail->m_pNext != nullptr) {
            tail = tail->m_pNext;
        }
        tail->m_pNext = node;
        node->m_pPrev = tail;
    }
    // The task is linked before its Init runs, so HasTask already finds it and events it sends
    // reach the others. A failed Init still returns the task; the next Update de-initialises and
    // removes it without stepping it.
    if (!task->Init()) {
        task->m_bPendingRemove = true;
    }
    return task;
}

bool TaskHandler::HasTask(const ITask* task) const {
    for (const STaskItem* node = m_pBackgroundTaskQueueHead; node != nullptr; node = node->m_pNext) {
        if (node->m_pState == task) {
            return true;
        }
    }
    return false;
}

// Drops pointers and nothing else: no destructor runs and no block is freed, as the memory they
// point to is already gone.
void TaskHandler::ForgetTasks() {
    ms_pInstance = nullptr;
    for (u32 i = 0; i < SizeOfHybridToTaskMappings(); ++i) {
        gpHybridToTaskMappings[i]->ClearMappedTask();
    }
    Task_ScreenPointer::s_pSingleton = nullptr;
    Task_ChapterLoading::s_pSingleton = nullptr;
    Task_FMVPlayback::s_pSingleton = nullptr;
    Task_AttractModeFMV::s_pSingleton = nullptr;
    Task_WiiStrapReminder::s_pSingleton = nullptr;
    Task_LanguageSelect::ms_pThis = nullptr;
}

u32 TaskHandler::TaskCount() const {
    u32 count = 0;
    for (const STaskItem* node = m_pBackgroundTaskQueueHead; node != nullptr; node = node->m_pNext) {
        ++count;
    }
    return count;
}

void TaskHandler::Unlink(STaskItem* node) {
    if (node->m_pPrev != nullptr) {
        node->m_pPrev->m_pNext = node->m_pNext;
    } else {
        m_pBackgroundTaskQueueHead = node->m_pNext;
    }
    if (node->m_pNext != nullptr) {
        node->m_pNext->m_pPrev = node->m_pPrev;
    }
    node->m_pPrev = nullptr;
    node->m_pNext = nullptr;
}

// The task is destroyed after the list and the map have let go of it. The node is freed last
// because it supplies the task pointer.
void TaskHandler::Remove(STaskItem* node) {
    ITask* task = node->m_pState;
    Unlink(node);
    ClearMapEntriesOf(task);
    Destroy(task);
    node->m_pState = nullptr;
    node->~STaskItem();
    FreeBlock(node);
}

int TaskHandler::Update() {
    STaskItem* node = m_pBackgroundTaskQueueHead;
    while (node != nullptr) {
        ITask* task = node->m_pState;
        // Sampled before the step: a task that marks itself during Update but answers false stays
        // until the next walk.
        const bool removed = task->m_bPendingRemove;
        if (!removed && !task->Update()) {
            node = node->m_pNext;
            continue;
        }
        // The type must be read while the task exists. The count runs on past the log: after 20
        // endings it is 20 with 16 entries stored, so readers must limit their index.
        if (mEndedCount < kEndedLogSize) {
            mEnded[mEndedCount] = {&typeid(*task), !removed};
        }
        ++mEndedCount;
        // DeInit may queue a task: the node after this one is read once it has run.
        task->DeInit();
        STaskItem* next = node->m_pNext;
        Remove(node);
        node = next;
    }
    return 0;
}

int TaskHandler::RenderUpdate() {
    for (STaskItem* node = m_pBackgroundTaskQueueHead; node != nullptr; node = node->m_pNext) {
        node->m_pState->Render();
    }
    return 0;
}

}  // namespace Presentation
