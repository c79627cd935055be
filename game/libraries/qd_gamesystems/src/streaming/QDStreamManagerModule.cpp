/*
 * Passes start-up, shutdown and the per-step tick to three streaming managers that hold the actual
 * streaming state. The module itself keeps a step counter, which the zone manager reads to stamp
 * its requests, and one flag that SimUpdate sets and the next LoadUpdate clears.
 */
#include "streaming/QDStreamManagerModule.h"

#include "carrousel/CarrouselStreamingPolicyManager.h"
#include "streaming/QDEventSlotManager.h"
#include "streaming/QDZoneManager.h"

QDStreamManagerModule& QDStreamManagerModule::It() {
    static QDStreamManagerModule module;
    return module;
}

namespace {
// Built during static construction like the other static modules, so it registers itself by then.
[[maybe_unused]] QDStreamManagerModule& sBuiltAtStart = QDStreamManagerModule::It();
}  // namespace

int QDStreamManagerModule::PreInit(Zeph::Allocator::ITaggedAllocator*) {
    mFrameCounter = 0;
    mNoLoadUpdate = false;
    return MODULE_DONE;
}

int QDStreamManagerModule::Init() {
    QDZoneManager::It().Init();
    QDEventSlotManager::It().Init();
    audio::CarrouselStreamingPolicyManager::It().Init();
    return MODULE_DONE;
}

int QDStreamManagerModule::DeInit() {
    QDZoneManager::It().UnInit();
    QDEventSlotManager::It().UnInit();
    audio::CarrouselStreamingPolicyManager::It().UnInit();
    return MODULE_DONE;
}

void QDStreamManagerModule::ProcessManagers() {
    QDZoneManager::It().Process();
    QDEventSlotManager::It().Process();
    audio::CarrouselStreamingPolicyManager::It().Process();
}

int QDStreamManagerModule::SimUpdate(const cTime&) {
    // Counted before the managers run, so a tracked zone requested during this step's processing
    // is stamped with this step's number.
    ++mFrameCounter;
    ProcessManagers();
    mNoLoadUpdate = true;
    return MODULE_DONE;
}

int QDStreamManagerModule::LoadUpdate(const cTime&) {
    // For the calls Sim, Load, Load the managers run in the first, are skipped in the second and
    // run again in the third.
    if (mNoLoadUpdate) {
        mNoLoadUpdate = false;
        return MODULE_DONE;
    }
    ProcessManagers();
    return MODULE_DONE;
}
