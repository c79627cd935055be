#include "FEngModule/FEngIntegration/FEMaterialInfo.h"

#include "LayerManager.h"

// UI materials draw in the front-end group over what is already there; the movie entry sits on its own
// layer above the others.
const FEMaterialInfo g_FEMaterialInfoArray[kFEMaterialInfoCount] = {
    {LayerManager::GROUP_DEFAULT_FE, 0, kFEZTestAlways}, {LayerManager::GROUP_DEFAULT_FE, 0, kFEZTestAlways},
    {LayerManager::GROUP_DEFAULT_FE, 0, kFEZTestAlways}, {LayerManager::GROUP_DEFAULT_FE, 0, kFEZTestAlways},
    {LayerManager::GROUP_DEFAULT_FE, 0, kFEZTestAlways}, {LayerManager::GROUP_DEFAULT_FE, 0, kFEZTestAlways},
    {LayerManager::GROUP_DEFAULT_FE, 3, kFEZTestAlways}, {LayerManager::GROUP_DEFAULT_FE, 0, kFEZTestAlways},
};
