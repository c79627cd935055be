/*
 * Registers and removes the asset handlers through the installed link; a missing link or function
 * is skipped and the step still reports done.
 */
#include "Models/cModelAssetManager.h"

cModelAssetManager gModelAssetManager;

int cModelAssetManager::Init() {
    if (mpAssetLink != nullptr && mpAssetLink->AddHandlers != nullptr) {
        mpAssetLink->AddHandlers();
    }
    return MODULE_DONE;
}

int cModelAssetManager::DeInit() {
    if (mpAssetLink != nullptr && mpAssetLink->RemoveHandlers != nullptr) {
        mpAssetLink->RemoveHandlers();
    }
    return MODULE_DONE;
}
