#pragma once
// Which of the connect game's four hints show and when: the drop-chip hint and, where blockers exist,
// the blocker hint at the start of a game; the camera hint a minute after the start and every minute
// after that; on the help button the hints one after the other (the teleport hint while a teleport shot
// is pending). The shared hint queue shows them on the HUD's hint display; without a display (game-show
// rounds) the manager does nothing. A counted hint shows until every signed-in player has seen it three
// times; a hint the help button asks for is neither limited nor counted. Times: game clock in ms. Main
// thread only.
#include "Common/Callback.h"
#include "platform/types.h"

class cFeHintDisplay;
class HintMessage;
class HintMessageDisplayable;

class QuadrelHintsManager {
public:
    static constexpr u32 kPlayers = 4;
    static constexpr u32 kMaxHints = 3;
    static constexpr u32 kDropChipMs = 10000;
    static constexpr u32 kNoHintMs = 30000;
    static constexpr u32 kCameraMs = 60000;

    // Every timer idle, no display and no hint.
    void Reset();
    // At the start of play: the per-player counters and the drop-chip entry are cleared.
    void ClearCounts();
    // A game's hints, once the player order is settled.
    void BeginGame();
    void Update(u32 nowMs);
    void HelpPressed();
    void ChipDropped();
    void RandomCountdown();
    void PlayCameraHint();
    // The hint on screen cancelled and the queue cut back to it.
    void RemoveQueued();
    // The callback hears of each change of the hint shown (null when none shows).
    void SetChangeCallback(const Callback1<const HintMessage*>& callback);

    // Appended unless already waiting or every signed-in player has seen it its number of times; each
    // player's count goes up. Nothing while hints are hidden or off.
    static bool QueueCounted(HintMessageDisplayable& hint);
    // Shown next whatever the counts: the shown hint is skipped and the rest dropped, unless the shown
    // one is this very hint. Nothing while hints are hidden or off.
    static bool QueueForced(HintMessageDisplayable& hint);

    TimedCallback m_Timer;
    TimedCallback m_CameraTimer;  // never armed
    TimedCallback m_RandomTimer;
    TimedCallback m_NoHintTimer;
    cFeHintDisplay* m_Display = nullptr;
    HintMessageDisplayable* m_Current = nullptr;
    HintMessageDisplayable* m_Hints[kMaxHints] = {};
    HintMessageDisplayable* m_TeleportHint = nullptr;
    u32 m_Player = 0;
    u32 m_TurnCount[kPlayers] = {};
    u8 m_CurrentHint = 0;
    u8 m_NumHints = 0;
    Callback1<const HintMessage*> m_ChangeCallback;

private:
    static void ChangeCallback(QuadrelHintsManager* self, HintMessage* hint) { self->m_ChangeCallback(hint); }
};
