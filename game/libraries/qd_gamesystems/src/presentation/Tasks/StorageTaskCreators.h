#pragma once
// The storage tasks are the storage layer's (above this library): it installs their creators at
// start-up. Without a creator the command that asks for the task queues nothing.
#include "presentation/Tasks/ITask.h"

namespace Presentation {

class Task_Bootup;
class Task_Autosave;
class Task_Load;
class Task_LoadProfile;
class Task_Create;

struct StorageTaskCreators {
    using Creator = ITask* (*)(const char* tag);
    Creator mBootup = nullptr;
    Creator mAutosave = nullptr;
    Creator mLoad = nullptr;
    Creator mLoadProfile = nullptr;
    Creator mCreate = nullptr;
    // Whether a create task (a singleton) lives.
    bool (*mCreateAlive)() = nullptr;
};

extern StorageTaskCreators gStorageTaskCreators;

// The creator's task, or null (with a trace) when none is installed.
ITask* CreateStorageTask(StorageTaskCreators::Creator creator, const char* tag);

}  // namespace Presentation
