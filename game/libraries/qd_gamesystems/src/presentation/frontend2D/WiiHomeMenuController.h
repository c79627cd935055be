#pragma once
// The HOME-button menu controller: watches the four remotes for a new press of HOME and decides whether
// the menu may open. The menu's own library and its six asset files are not part of this program, so the
// menu is never available: a press shows the blocked icon for 1.5 s of in-game time, unless a ban asks
// for no icon. The flows ban the menu outright (`mBanned`) or for a while (`BanFor`). It owns the fade
// screen used around the menu and is the first shared object of the 2D layer's layer 1. Main thread only.
#include "Maths/cTime.h"
#include "platform/types.h"
#include "presentation/frontend2D/SharedObject.h"
#include "presentation/frontend2D/shared/FadeScreen.h"

namespace FE {

class WiiHomeMenuController : public ISharedObject {
public:
    static constexpr s32 kRemotes = 4;
    static constexpr u16 kHomeButton = 0x8000;
    static constexpr float kBlockedIconSeconds = 1.5f;
    static constexpr float kStartBanSeconds = 5.0f;

    enum State : s32 {
        eState_Uninitialised = 0,
        eState_Inactive = 1,
        eState_FadingDown = 2,
        eState_HomeMenuActive = 3,
        eState_FadingUp = 4,
        eState_DisplayHomeMenuBlocked = 5,
    };

    // Only while uninitialised: the fade screen on layer offset 2, inactive, and banned for the first
    // five seconds.
    void Initialise() override;
    void DeInitialise() override;
    // Answers true.
    bool Process(int) override;
    // The fade screen while fading down or up.
    void Render(int) override;

    void BanFor(float seconds, bool doNotDisplayIcon);
    // A new press of HOME on any connected remote without a pad error; HOME must be released before it
    // counts again.
    bool TestActivateNow();
    // Banned outright or by a ban still running.
    bool IsBanned() const;
    bool TestDoNotDisplayBannedIcon() const;
    // 0 and 1: the menu is not showing.
    State GetState() const { return m_State; }

    State m_State = eState_Uninitialised;
    cTime m_DisplayBannedStartTime = cTime(0);
    cTime m_ManualBanStartTime = cTime(0);
    float m_ManualBanTimeSeconds = 0.0f;
    bool m_DoNotDisplayBannedIconDuringManualBan = false;
    bool mBanned = false;
    u32 m_BlockedIconsShown = 0;
    FadeScreen m_FadeScreen;

private:
    void UpdateStateMachine();

    bool m_PressLatch[kRemotes] = {};
};

extern WiiHomeMenuController gWiiHomeMenuController;

}  // namespace FE
