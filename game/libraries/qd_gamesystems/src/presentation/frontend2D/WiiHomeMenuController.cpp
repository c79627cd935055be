#include "presentation/frontend2D/WiiHomeMenuController.h"

#include "Revolution/PlatformPadManager.h"
#include "framework/toolkits/time/Clocks.h"

namespace FE {

WiiHomeMenuController gWiiHomeMenuController;

namespace {

cTime InGameNow() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME]; }

float SecondsSince(const cTime& start) { return (InGameNow() - start).Seconds(); }

}  // namespace

void WiiHomeMenuController::Initialise() {
    if (m_State != eState_Uninitialised) {
        return;
    }
    m_FadeScreen.Initialise(2);
    m_State = eState_Inactive;
    BanFor(kStartBanSeconds, m_DoNotDisplayBannedIconDuringManualBan);
}

void WiiHomeMenuController::DeInitialise() {
    m_FadeScreen.DeInitialise();
    m_State = eState_Uninitialised;
    for (bool& latch : m_PressLatch) {
        latch = false;
    }
}

bool WiiHomeMenuController::Process(int) {
    UpdateStateMachine();
    m_FadeScreen.Process(0);
    return true;
}

void WiiHomeMenuController::Render(int layer) {
    if (m_State == eState_FadingDown || m_State == eState_FadingUp || m_State == eState_HomeMenuActive) {
        m_FadeScreen.Render(layer);
    }
}

void WiiHomeMenuController::BanFor(float seconds, bool doNotDisplayIcon) {
    m_ManualBanStartTime = InGameNow();
    m_ManualBanTimeSeconds = seconds;
    m_DoNotDisplayBannedIconDuringManualBan = doNotDisplayIcon;
}

bool WiiHomeMenuController::TestActivateNow() {
    bool pressed = false;
    for (s32 remote = 0; remote < kRemotes; ++remote) {
        const u8* data = PlatformPadManager::GetPadData(remote);
        if (!PlatformPadManager::PadConnected(remote) || data == nullptr || data[PlatformPadManager::kErr] != 0) {
            continue;
        }
        const u16 held = static_cast<u16>((data[PlatformPadManager::kButton] << 8) | data[PlatformPadManager::kButton + 1]);
        if ((held & kHomeButton) == 0) {
            m_PressLatch[remote] = false;
        } else if (!m_PressLatch[remote]) {
            m_PressLatch[remote] = true;
            pressed = true;
        }
    }
    return pressed;
}

bool WiiHomeMenuController::IsBanned() const {
    return SecondsSince(m_ManualBanStartTime) <= m_ManualBanTimeSeconds || mBanned;
}

bool WiiHomeMenuController::TestDoNotDisplayBannedIcon() const {
    return IsBanned() && m_DoNotDisplayBannedIconDuringManualBan;
}

void WiiHomeMenuController::UpdateStateMachine() {
    const bool press = PlatformPadManager::m_EnablePadReads && TestActivateNow();
    PlatformPadManager::EnablePadReads(true);
    // Without the menu's library and assets every press is refused, as a banned one is.
    if (m_State == eState_Inactive && press && !TestDoNotDisplayBannedIcon()) {
        m_DisplayBannedStartTime = InGameNow();
        m_State = eState_DisplayHomeMenuBlocked;
        ++m_BlockedIconsShown;
    } else if (m_State == eState_DisplayHomeMenuBlocked && SecondsSince(m_DisplayBannedStartTime) > kBlockedIconSeconds) {
        m_State = eState_Inactive;
    }
}

}  // namespace FE
