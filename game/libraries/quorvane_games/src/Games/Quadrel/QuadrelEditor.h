#pragma once
// The connect game's layout editor. Only its switch is built: it is off unless the game's editor flag
// turns it on, and while on the turn machine takes its shortcuts (no timers, no pass-pad screens). Its
// own input and layouts come later. Main thread only.
#include "Maths/cTime.h"

struct sQuorvaneGameInput;

class QuadrelEditor {
public:
    void Init() {
        m_Active = false;
        m_Testing = false;
    }
    void DeInit() { m_Active = false; }
    void SetActive(bool on) { m_Active = on; }
    void UpdateInput(const sQuorvaneGameInput&) {}
    void SimUpdate(const cTime&) {}
    void ChipInserted() {}

    bool m_Active = false;
    bool m_Testing = false;
};
