#pragma once
// The connect game's hints. Its hint texts and timers come later; what the game already asks of it is
// kept: the help button's presses, the start of a game, the per-frame clock, the display it would show
// on, and the change callback the game's help prompt listens to (told at once that no hint shows, as
// none ever does yet). Main thread only.
#include "Common/Callback.h"
#include "platform/types.h"

class cFeHintDisplay;
class HintMessage;

class QuadrelHintsManager {
public:
    static constexpr u32 kPlayers = 4;

    void Reset() {
        m_Display = nullptr;
        m_HelpPresses = 0;
        m_GamesBegun = 0;
        m_ElapsedMs = 0;
        ClearCounts();
    }
    void ClearCounts() {
        m_CurrentHint = -1;
        m_NumHints = 0;
        for (u32& turns : m_PlayerTurns) {
            turns = 0;
        }
    }
    void BeginGame() { ++m_GamesBegun; }
    void HelpPressed() { ++m_HelpPresses; }
    void Update(s32 ms) { m_ElapsedMs += ms; }
    void RemoveQueued() { m_CurrentHint = -1; }
    // The callback hears of each change of the hint shown: null, since none shows.
    void SetChangeCallback(const Callback1<const HintMessage*>& callback) {
        m_ChangeCallback = callback;
        m_ChangeCallback(nullptr);
    }

    cFeHintDisplay* m_Display = nullptr;
    s32 m_CurrentHint = -1;
    u32 m_NumHints = 0;
    u32 m_PlayerTurns[kPlayers] = {};
    u32 m_HelpPresses = 0;
    u32 m_GamesBegun = 0;
    s32 m_ElapsedMs = 0;
    Callback1<const HintMessage*> m_ChangeCallback;
};
