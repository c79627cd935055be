#pragma once
// The screen-to-task map: six screen names, each bound to one task type, so that a command can create
// or remove the task that belongs to a screen. An entry knows the one task it created until that task
// ends (the handler clears it). A second creation while that task, or a task of a singleton type,
// lives is refused: its destructor would otherwise reset the singleton the live one holds.
#include "Common/PlatformTrace.h"
#include "platform/types.h"
#include "presentation/Tasks/ITask.h"
#include "presentation/Tasks/StorageTaskCreators.h"
#include "presentation/Tasks/TaskHandler.h"

namespace Presentation {

class Task_LanguageSelect;
class Task_AttractModeFMV;
class Task_FMVPlayback;
class Task_ScreenTransition;
class Task_ScreenExtensionReminder;

// How an entry makes its task and whether one of a singleton type lives already.
template <typename T>
struct TaskCreator {
    static ITask* Create(const char* tag) { return TaskHandler::New<T>(tag); }
    static bool SingletonAlive() {
        if constexpr (requires { T::GetSingletonPtr(); }) {
            return T::GetSingletonPtr() != nullptr;
        } else {
            return false;
        }
    }
};

// The boot-up task belongs to the storage layer, which installs its creator at start-up.
template <>
struct TaskCreator<Task_Bootup> {
    static ITask* Create(const char* tag) { return CreateStorageTask(gStorageTaskCreators.mBootup, tag); }
    static bool SingletonAlive() { return false; }
};

class BaseHybridToTaskMap {
public:
    explicit constexpr BaseHybridToTaskMap(const char* name) : m_pHybridName(name) {}

    virtual void CreateTask() = 0;
    // Asks the handler to remove the entry's task (if it still holds it) and forgets it.
    virtual void DestroyTask() = 0;
    virtual void ClearMappedTask() = 0;
    virtual bool HasMappedTask(const ITask* task) const = 0;

    const char* m_pHybridName;

protected:
    ~BaseHybridToTaskMap() = default;
};

template <typename T>
class HybridToTaskMap final : public BaseHybridToTaskMap {
public:
    explicit constexpr HybridToTaskMap(const char* name) : BaseHybridToTaskMap(name) {}

    void CreateTask() override {
        const TaskHandler* handler = TaskHandler::GetInstance();
        if ((m_pTask != nullptr && handler != nullptr && handler->HasTask(m_pTask)) || TaskCreator<T>::SingletonAlive()) {
            PlatformTrace("HybridToTaskMap::CreateTask - WARNING the task of \"%s\" is running already\n", m_pHybridName);
            return;
        }
        m_pTask = TaskCreator<T>::Create("Presentation:TaskHandler::Task");
    }
    void DestroyTask() override {
        if (m_pTask == nullptr) {
            return;
        }
        const TaskHandler* handler = TaskHandler::GetInstance();
        if (handler != nullptr && handler->HasTask(m_pTask)) {
            m_pTask->m_bPendingRemove = true;
        }
        m_pTask = nullptr;
    }
    void ClearMappedTask() override { m_pTask = nullptr; }
    bool HasMappedTask(const ITask* task) const override { return m_pTask == task; }

    ITask* m_pTask = nullptr;
};

extern HybridToTaskMap<Task_LanguageSelect> gScreenLanguageSelect;
extern HybridToTaskMap<Task_Bootup> gScreenBootupCheck;
extern HybridToTaskMap<Task_AttractModeFMV> gAttractModeFMV;
extern HybridToTaskMap<Task_FMVPlayback> gScreenFMV;
extern HybridToTaskMap<Task_ScreenTransition> gScreenTransition;
extern HybridToTaskMap<Task_ScreenExtensionReminder> gScreenExtensionReminder;

extern BaseHybridToTaskMap* const gpHybridToTaskMappings[];
constexpr u32 SizeOfHybridToTaskMappings() { return 6; }

}  // namespace Presentation
