#include "Profile/StorageTasks.h"

#include "Profile/QuorvaneProfileManager.h"
#include "presentation/Tasks/TaskHandler.h"
#include "storage_system/StorageSystem.h"

namespace Presentation {

static_assert(NStorage::VellicGame::kProfileCount == static_cast<s32>(cQuorvaneProfileManager::kMaxProfiles),
              "a save holds one profile per profile record");

StorageTaskCreators StorageTaskCreatorsOfTheGame() {
    StorageTaskCreators creators;
    creators.mBootup = [](const char* tag) -> ITask* { return TaskHandler::New<Task_Bootup>(tag); };
    creators.mAutosave = [](const char* tag) -> ITask* { return TaskHandler::New<Task_Autosave>(tag); };
    creators.mLoad = [](const char* tag) -> ITask* { return TaskHandler::New<Task_Load>(tag); };
    creators.mLoadProfile = [](const char* tag) -> ITask* { return TaskHandler::New<Task_LoadProfile>(tag); };
    creators.mCreate = [](const char* tag) -> ITask* { return TaskHandler::New<Task_Create>(tag); };
    creators.mCreateAlive = [] { return Task_Create::GetSingletonPtr() != nullptr; };
    return creators;
}

}  // namespace Presentation
