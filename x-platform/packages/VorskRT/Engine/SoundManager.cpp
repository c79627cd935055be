/*
 * Forwards engine commands to the module held by the sound manager, and shuts that module down.
 * Each command receives the manager as an argument and takes no guard itself, so locking is left
 * to the caller. The module pointer may be null before start-up or after Close, and the commands
 * differ in whether that counts as failure.
 */
#include "Engine/SoundManager.h"

#include "DDLayer/AudioDebug.h"
#include "Modules/Tarn/TarnModule.h"

namespace audio::VorskRT {

TbSpeaker::ISpeakerProvider* TbSpeaker::Config::mpSpeaker = nullptr;
TbSoundManager* gpSoundManager = nullptr;

// Destruction runs Close, so the guard must be held here too. The global is cleared only if it
// names this object.
TbSoundManager::~TbSoundManager() {
    Close();
    if (gpSoundManager == this) gpSoundManager = nullptr;
}

f32 TbSoundManager::GetRolloffFactorToMinMaxDistance(f32 minDistance, f32 maxDistance) {
    // Equal distances leave no range to roll off over.
    if (maxDistance == minDistance) return 0.0f;
    // With the default rolloff of 64, distances 10 and 100 give (640 - 10) / 90 = 7.
    return (minDistance * mRolloff - minDistance) / (maxDistance - minDistance);
}

void TbSoundManager::Close() {
    if (!TbAudioSemaphore.IsLocked()) AUDIO_ASSERT_MSG("Unguarded entry into re-entrant function.");
    // Close clears the pointer at its end, so a second call, such as the destructor's, stops here.
    if (mpSystemModule == nullptr) return;
    mpSystemModule->StopAll();
    mpSystemModule->Close();
    mpSystemModule = nullptr;
}

namespace SystemCommand {

bool Pause::Execute(TbSoundManager&) const { return false; }
bool Restart::Execute(TbSoundManager&) const { return false; }
bool StopLoop::Execute(TbSoundManager&) const { return false; }
bool StopAllVolumeControl::Execute(TbSoundManager&) const { return false; }
bool UpdateAllVolumes::Execute(TbSoundManager&) const { return false; }

bool PauseAll::Execute(TbSoundManager& manager) const {
    return manager.mpSystemModule != nullptr && manager.mpSystemModule->PauseAll() != 0;
}

bool RestartAll::Execute(TbSoundManager& manager) const {
    if (manager.mpSystemModule == nullptr) return false;
    manager.mpSystemModule->RestartAll();
    return true;
}

bool StopAll::Execute(TbSoundManager& manager) const {
    // Without a module nothing is playing, so this still succeeds, whereas PauseAll and RestartAll
    // return false.
    if (manager.mpSystemModule != nullptr) manager.mpSystemModule->StopAll();
    return true;
}

bool Process::Execute(TbSoundManager& manager) const {
    if (manager.mpSystemModule != nullptr) manager.mpSystemModule->Process();
    return true;
}

bool SetSystemInfo::Execute(TbSoundManager& manager) const {
    TbTarn* module = manager.mpSystemModule;
    if (mInfo.mMask == 0 || module == nullptr) return true;
    // Each bit says which fields of the record are filled in; bits not tested here are ignored.
    // The three listener bits share one listener count, so every array supplied must hold that
    // many entries.
    if (mInfo.mMask & kInfoChannelsToUse) module->SetUsedChannels(static_cast<s32>(mInfo.mBuffersToUse));
    if (mInfo.mMask & kInfoListenerPosition) module->SetListenerPosition(mInfo.mNumberOfListeners, mInfo.mpListenerPos);
    if (mInfo.mMask & kInfoListenerDirection) {
        module->SetListenerDirection(mInfo.mNumberOfListeners, mInfo.mpListenerDirFront, mInfo.mpListenerDirTop);
    }
    if (mInfo.mMask & kInfoListenerVelocity) {
        module->SetListenerVelocity(mInfo.mNumberOfListeners, mInfo.mpListenerVelocity);
    }
    return true;
}

}  // namespace SystemCommand

}  // namespace audio::VorskRT
