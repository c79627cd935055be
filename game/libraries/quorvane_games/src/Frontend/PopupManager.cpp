#include "Frontend/PopupManager.h"

#include "framework/core/MemoryHandler/NewOperators.h"
#include "input/InputManager.h"

namespace Quorvane {

PopupManager* PopupManager::mInstance = nullptr;

void PopupManager::Create() {
    if (mInstance == nullptr) {
        mInstance = new ("QUORVANE::PopupManager") PopupManager();
    }
}

void PopupManager::Destroy() {
    delete mInstance;
    mInstance = nullptr;
}

void PopupManager::PauseSim(bool pauseSoundEffects, s32) {
    if (++mSimPaused != 1) {
        return;
    }
    mIPausedSoundEffects = pauseSoundEffects;
    mIPausedMusic = false;
    InputManager::StopAllRumble();
}

void PopupManager::UnpauseSim(s32) {
    if (mSimPaused == 0) {
        return;
    }
    if (--mSimPaused == 0) {
        mIPausedMusic = false;
        mIPausedSoundEffects = false;
    }
}

}  // namespace Quorvane
