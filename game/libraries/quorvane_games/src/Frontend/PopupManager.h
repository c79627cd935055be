#pragma once
// The service that stops and resumes the game around anything modal (pause menu, HOME menu, disc-error
// screen, quit confirmation): a counted pause, where only the first PauseSim and the last matching
// UnpauseSim act, and the choices of the first PauseSim of a nesting (sound effects, music) hold for
// all of it. Pausing enters the game flow's paused-by-UI state (unless a disc error is up during the
// boot), stops rumble, pauses the game's audio, may mute the sound effects through the count shared with
// the audio facade and, in the game-show hub, holds the music. The manager also owns the popup slot.
// Main thread, or the disc-error thread while the main thread is frozen.
#include <atomic>

#include "Common/Callback.h"
#include "Frontend/cFeBase.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "platform/types.h"

enum EPopupResult : s32 {
    POPUPRESULT_CONTINUE = 0,
    POPUPRESULT_CANCEL = 1,
    POPUPRESULT_KILLED = 2,
};

// A popup's screen: it reports how the popup went.
class cFePopup : public cFeScreen {
public:
    explicit cFePopup(FEPackage* package) : cFeScreen(package) {}

    Callback1<EPopupResult> m_Callback;
};

namespace Quorvane {

// One popup at a time: its screen, whom to tell how it went, and whether showing it froze the game.
struct PopupScreen {
    // Plays "popup_undo", destroys the screen and unloads its package, resumes the game it froze, then
    // reports the result.
    void Hide(EPopupResult result);

    cFePopup* m_MessageBox = nullptr;
    Callback1<EPopupResult> mResultCallback;
    bool mIsFrozen = false;
};

class PopupManager : public KVS::CEventHandler {
public:
    static constexpr u16 kPriority = 0x8000;
    static constexpr const char* kGameShowSnapshot = "GameShow";

    // Makes the instance and links it to the running tick and the render message; nothing when one exists.
    static void Create();
    // Kills an active popup, unlinks and deletes the instance; nothing when there is none.
    static void Destroy();
    static PopupManager* GetInstance() { return mInstance; }

    ~PopupManager() override = default;
    void HandleEvents(KVS::CMsg& msg) override;
    // Per-step and per-frame work of the popups; there is none.
    void SimUpdate() {}
    void RenderUpdate() {}

    // pauseSoundEffects: mute the game's sound effects too; fadeTime in ms for the game's audio (0 from
    // the HOME menu, 1000 from everyone else).
    void PauseSim(bool pauseSoundEffects, s32 fadeTime);
    // Nothing without an outstanding PauseSim.
    void UnpauseSim(s32 fadeTime);
    bool IsSimPaused() const { return mSimPaused != 0; }

    // Takes the pointers back and kills the shown popup; nothing when none is shown.
    void Deactivate();

    PopupScreen mPopupScreen;
    std::atomic<u32> mSimPaused{0};  // the disc-error thread pauses too, through the program's hook
    bool mIsActive = false;
    bool mIPausedMusic = false;
    bool mIPausedSoundEffects = false;
    // The current pause entered the game flow's temporary state, so resuming leaves it: a disc error
    // that comes or goes during the pause must not change what the resume undoes.
    bool mIEnteredTemporaryState = false;

    static PopupManager* mInstance;

private:
    PopupManager() = default;
};

}  // namespace Quorvane
