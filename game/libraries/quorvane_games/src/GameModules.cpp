/*
 * Hands the profile manager and the avatar manager to the module manager's Register.
 */
#include "GameModules.h"

#include "DPR/AvatarManager.h"
#include "ModuleSystem/cModuleManager.h"
#include "Profile/QuorvaneProfileManager.h"

void RegisterGameModules() {
    cModuleManager* modules = cModuleManager::GetMe();
    modules->Register(&gQuorvaneProfileManager);
    modules->Register(&gAvatarManager);
}
