#include "GameModules.h"

#include "ModuleSystem/cModuleManager.h"
#include "Profile/QuorvaneProfileManager.h"

void RegisterGameModules() {
    cModuleManager* modules = cModuleManager::GetMe();
    modules->Register(&gQuorvaneProfileManager);
}
