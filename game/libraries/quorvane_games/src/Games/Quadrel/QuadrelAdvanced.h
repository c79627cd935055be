#pragma once
// The shooting mode of the connect game's advanced games. Its rain, shots and teleports are not played
// yet: nothing is ever dropping or waiting to be shot, so a rain ends at its first look and a shot turn
// at once. The turn machine's calls are kept so that those games find their places. Main thread only.
#include "Maths/cTime.h"

class QuadrelAdvanced {
public:
    void Init() { Reset(); }
    void Reset() {
        m_DroppingChips = false;
        m_SimultaneousPlay = false;
        m_EndGame = false;
        m_ShootingRackChips = false;
    }
    void Register() {}
    void DeInit() {}
    void SimUpdate(const cTime&) {}

    void SetDroppingChips(bool on) { m_DroppingChips = on; }
    // No chip is left to drop and none is falling.
    bool AllChipsCompleted() const { return true; }
    void EndPlayerTurn() { m_DroppingChips = false; }
    // Simultaneous play needs the shooting itself; it is never available yet.
    bool IsSimultaneousPlayAvailable() const { return false; }
    void EnableSimultaneousPlay(bool on) { m_SimultaneousPlay = on && IsSimultaneousPlayAvailable(); }
    void StopTeleportLoop() {}
    void TeleportAIChip() {}

    bool m_DroppingChips = false;
    bool m_SimultaneousPlay = false;
    bool m_EndGame = false;
    bool m_ShootingRackChips = false;
};
