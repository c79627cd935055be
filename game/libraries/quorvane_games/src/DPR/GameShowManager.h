#pragma once
// The game-show manager, as far as the shell's cameras and flows ask it: whether a game show is in
// progress. The stage that starts and ends a show sets the flag.
class GameShowManager {
public:
    bool IsActive() const { return m_bActive; }
    void SetActive(bool active) { m_bActive = active; }

private:
    bool m_bActive = false;
};

inline constinit GameShowManager gGameShowManager;
