#pragma once
// The dispute display of the picture-search HUD: the disputed picture, up to three disputing players,
// the vote's countdown and the penguin that gives the verdict. The game waits on its two flags (the
// intro or outro still playing, the penguin still up), which the package's own messages clear. Without
// a package nothing shows and neither flag is ever raised, so a dispute never waits on it. Main thread only.
#include "Frontend/quorvane_screen_implementation/Glimsy/HUD/cFeGlimsyWidgets.h"

class FeGlimsyArbitration : public cFeBase {
public:
    static constexpr u32 kPanels = 3;
    static constexpr u32 kSeats = 4;

    explicit FeGlimsyArbitration(FEPackage* package);

    // Brings the display in (with the picture's shape and image) or takes it out; without a countdown the
    // timer stays hidden.
    void ShowDispute(bool show, bool countDown, const char* image);
    // The next free panel shows the seat; a seat already shown is not shown again.
    void AddDispute(u32 player);
    void SetPlayer(u32 player);
    u32 NumDisputingPlayers() const;
    // "mm:ss", while the vote counts down.
    void UpdateTime(s32 seconds);
    void PlayPenguin(bool accepted);
    bool IsPenguinActive() const { return m_PenguinActive; }
    bool IsAnimating() const { return m_DisputeAnimating; }
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    bool m_PenguinActive = false;
    bool m_DisputeAnimating = false;
    GUIPackageGeneric<cFePlayerPanel> m_PlayerPanel[kPanels];
    bool m_DisputingPlayers[kSeats] = {};
    GUIPackageGeneric<cFeBase> m_Timer;
    GUIString m_TimerString;
    GUIImageReplace mDisputeImage;
    bool m_CountDown = true;
};
