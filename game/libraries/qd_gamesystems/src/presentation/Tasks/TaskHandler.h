#pragma once
// The one list of presentation tasks, stepped on the game-step tick and drawn on the render message,
// and the heap every task and list node lives in. Tasks run in the order they were added; a task added
// while the list is walked is appended and stepped in the same walk. The handler is no module.
// Main thread only.
#include <new>
#include <typeinfo>
#include <utility>

#include "Common/Singleton.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "platform/types.h"
#include "presentation/Tasks/ITask.h"

namespace Morwel {
class LocalAllocator;
}

namespace Presentation {

class TaskHandler : public KVS::CEventHandler, public BasicSingleton<TaskHandler> {
public:
    // The task heap. On the console 8 KB; host tasks are pointer-heavy, so it is raised here only if
    // the tasks that can live together outgrow it (a test holds the high water to it).
    static constexpr u32 kHeapSize = 0x2000;
    static constexpr u16 kLinkPriority = 0x8000;

    struct STaskItem {
        STaskItem* m_pPrev = nullptr;
        STaskItem* m_pNext = nullptr;
        ITask* m_pState = nullptr;
    };

    TaskHandler() = default;
    // Deletes every queued task (without DeInit) and the heap.
    ~TaskHandler() override;

    // Creates the task heap, empties the list and links the game-step tick and the render message.
    int Init();
    void HandleEvents(KVS::CMsg& msg) override;

    // Appends the task (which must live in the task heap) and runs its Init; an Init answering false
    // marks it for removal. Null for a null task; when no list node can be had the task is destroyed,
    // freed and null returned.
    ITask* Add(ITask* task);
    bool HasTask(const ITask* task) const;
    // Steps every task once, removing those done or pending removal.
    int Update();
    // Draws every task, those pending removal too.
    int RenderUpdate();

    // Allocates a T in the task heap with the allocation tag, constructs it and adds it. Null when there
    // is no handler or the heap is full.
    template <typename T, typename... Args>
    static T* New(const char* tag, Args&&... args) {
        TaskHandler* handler = GetInstance();
        void* block = handler != nullptr ? handler->AllocBlock(sizeof(T), tag) : nullptr;
        if (block == nullptr) {
            return nullptr;
        }
        T* task = new (block) T(std::forward<Args>(args)...);
        return handler->Add(task) != nullptr ? task : nullptr;
    }

    void* AllocBlock(u32 size, const char* tag);
    void FreeBlock(void* block);

    // After the heap went without the handler's destructor: no task, singleton or map entry remembers
    // one of the tasks that were in it.
    static void ForgetTasks();

    u32 TaskCount() const;
    // The tasks that ended, oldest first (the first kEndedLogSize): their type and whether they finished
    // (Update answered true) or were removed.
    static constexpr u32 kEndedLogSize = 16;
    struct EndedTask {
        const std::type_info* type = nullptr;
        bool finished = false;
    };
    const EndedTask* EndedTasks() const { return mEnded; }
    u32 EndedCount() const { return mEndedCount; }
    // Bytes of the heap in use now and at most so far.
    u32 HeapInUse() const { return mInUse; }
    u32 HeapHighWater() const { return mHighWater; }
    const STaskItem* Head() const { return m_pBackgroundTaskQueueHead; }

    Morwel::LocalAllocator* mAllocator = nullptr;
    STaskItem* m_pBackgroundTaskQueueHead = nullptr;

private:
    void Unlink(STaskItem* node);
    // Unlinks the node, clears the map entries of its task, destroys and frees both.
    void Remove(STaskItem* node);
    void Destroy(ITask* task);

    u32 mInUse = 0;
    u32 mHighWater = 0;
    EndedTask mEnded[kEndedLogSize] = {};
    u32 mEndedCount = 0;
};

}  // namespace Presentation
