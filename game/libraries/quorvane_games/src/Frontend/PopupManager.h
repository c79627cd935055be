#pragma once
// The service that stops and resumes the game around anything modal (pause menu, HOME menu, disc-error
// screen): a counted pause, where only the first PauseSim and the last matching UnpauseSim act.
// The shell creates it; until the shell exists, pausing stops the controllers' rumble and keeps count.
// Main thread, or the disc-error thread while the main thread is frozen.
#include <atomic>

#include "framework/core/EventHandler/EventHandler.h"
#include "platform/types.h"

namespace Quorvane {

class PopupManager : public KVS::CEventHandler {
public:
    // Makes the instance when there is none.
    static void Create();
    // Deletes the instance when there is one.
    static void Destroy();
    static PopupManager* GetInstance() { return mInstance; }

    void HandleEvents(KVS::CMsg&) override {}
    // pauseSoundEffects: mute the game's sound effects too; fadeTime in ms for the game's audio.
    void PauseSim(bool pauseSoundEffects, s32 fadeTime);
    // Nothing without an outstanding PauseSim.
    void UnpauseSim(s32 fadeTime);
    bool IsSimPaused() const { return mSimPaused != 0; }

    std::atomic<u32> mSimPaused{0};  // the disc-error thread pauses too, through the program's hook
    bool mIsActive = false;
    bool mIPausedMusic = false;
    bool mIPausedSoundEffects = false;

    static PopupManager* mInstance;
};

}  // namespace Quorvane
