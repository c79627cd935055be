/*
 * Drives the dispute display by sending named messages to its package and following the ones that
 * come back. ShowDispute starts the intro or outro, AddDispute fills the panels in order of
 * arrival, and PlayPenguin gives the verdict. The flags these calls raise stay up until the
 * package's finished messages reach HandleEvent. The number of seats marked as disputing doubles
 * as the index of the next free panel.
 */
#include "Frontend/quorvane_screen_implementation/Glimsy/HUD/FeGlimsyArbitration.h"

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "FEngModule/FEngIntegration/FEngText.h"
#include "Frontend/GuiComponents.h"

namespace {

constexpr u32 kRocketGroup = 0x02733ED4;   // "ROCKETGROUP"
constexpr u32 kTimerString = 0xDF89C097;   // "TIMERSTRING"
constexpr u32 kDisputeImage = 0xC945B720;  // "DISPUTEIMAGE"
constexpr u32 kFirstPanel = 0xD8036DFD;    // "PLAYER1"; PLAYER2 and PLAYER3 follow

u32 Message(const char* name) { return FEHashUpper(name); }

}  // namespace

FeGlimsyArbitration::FeGlimsyArbitration(FEPackage* package)
    : cFeBase(package),
      m_Timer(package, kRocketGroup, PackageIdentifier<cFeBase>(nullptr)),
      m_TimerString(package, kTimerString),
      mDisputeImage(package, kDisputeImage) {
    for (u32 i = 0; i < kPanels; ++i) {
        // The array's panels already exist as default-built objects, so each is destroyed before
        // another is built in its place with its own instance hash.
        std::destroy_at(&m_PlayerPanel[i]);
        std::construct_at(&m_PlayerPanel[i], package, kFirstPanel + i, PackageIdentifier<cFePlayerPanel>(nullptr));
    }
}

void FeGlimsyArbitration::ShowDispute(bool show, bool countDown, const char* image) {
    // Nothing would ever answer the animation's end: the game must not wait for it.
    if (m_pPackage == nullptr) {
        return;
    }
    // The flags first: the package may answer the intro or outro before the message call returns.
    m_DisputeAnimating = true;
    m_CountDown = countDown;
    if (show) {
        if (image != nullptr) {
            GlimsyHud::SendToPackage(*this, GlimsyHud::CardShapeMessage(image));
            SetGUIImageTexture(mDisputeImage, image);
        }
        // Seats are cleared on the way in, not on the way out, so the count can still be read
        // during the outro and AddDispute starts again at panel 0.
        for (bool& disputing : m_DisputingPlayers) {
            disputing = false;
        }
        GlimsyHud::SendToPackage(*this, Message("INTROARB"));
    } else {
        GlimsyHud::SendToPackage(*this, Message("OUTROARB"));
    }
    if (!countDown) {
        GlimsyHud::SendToPackage(*this, Message("ROCKETHIDE"));
    }
}

u32 FeGlimsyArbitration::NumDisputingPlayers() const {
    u32 n = 0;
    for (const bool disputing : m_DisputingPlayers) {
        n += disputing ? 1 : 0;
    }
    return n;
}

void FeGlimsyArbitration::AddDispute(u32 player) {
    if (player >= kSeats || m_DisputingPlayers[player]) {
        return;
    }
    const u32 n = NumDisputingPlayers();
    // Four seats share three panels, so a fourth disputing seat is dropped.
    if (n >= kPanels) {
        return;
    }
    static const char* const kShowPlayer[kPanels] = {"SHOWPLAYER1", "SHOWPLAYER2", "SHOWPLAYER3"};
    GlimsyHud::SendToPackage(*this, Message(kShowPlayer[n]));
    // SetPlayer picks the panel from the count of seats already marked, so this seat is marked
    // afterwards. If seat 2 disputes and then seat 0, seat 2 takes panel 0 and seat 0 takes panel
    // 1; marking first would put each one panel too far and lose the third.
    SetPlayer(player);
    m_DisputingPlayers[player] = true;
}

void FeGlimsyArbitration::SetPlayer(u32 player) {
    const u32 n = NumDisputingPlayers();
    if (n >= kPanels || player >= kSeats) {
        return;
    }
    cFePlayerPanel& panel = m_PlayerPanel[n];
    panel.SetPlayerName(GetPlayerName(player));
    panel.SetPlayerColour(GetPlayerColour(player));
    panel.SetPlayerImage(player);
}

void FeGlimsyArbitration::UpdateTime(s32 seconds) {
    if (!m_CountDown || !m_TimerString.IsChangeable()) {
        return;
    }
    // A negative time shows as 00:00 and 75 seconds as 01:15. Minutes wrap at 100 to stay within
    // two digits, so 6000 seconds also reads 00:00.
    const s32 total = seconds > 0 ? seconds : 0;
    const s32 minutes = (total / 60) % 100;
    const s32 rest = total % 60;
    const char16_t text[] = {static_cast<char16_t>(u'0' + minutes / 10), static_cast<char16_t>(u'0' + minutes % 10), u':',
                             static_cast<char16_t>(u'0' + rest / 10), static_cast<char16_t>(u'0' + rest % 10), 0};
    SetFEStringValue(m_TimerString.GetFEString(), text);
}

void FeGlimsyArbitration::PlayPenguin(bool accepted) {
    if (m_pPackage == nullptr) {
        return;
    }
    // Raised before the messages go out, so a finish reported during the send is not overwritten.
    m_PenguinActive = true;
    gAudioInterface.PlaySFX("penguin_enter");
    gAudioInterface.PlaySFX("select_penguin_arb");
    GlimsyHud::SendToPackage(*this, Message("PENGUINPOPIN"));
    gAudioInterface.PlaySFX(accepted ? "penguin_yes" : "penguin_no");
    GlimsyHud::SendToPackage(*this, Message(accepted ? "SHOWTICK" : "SHOWCROSS"));
}

void FeGlimsyArbitration::HandleEvent(u32 message, FEObject*, u32) {
    if (message == Message("PENGUINFINISHED")) {
        m_PenguinActive = false;
        gAudioInterface.PlaySFX("penguin_exit");
    } else if (message == Message("INTROFINISHED")) {
        // The bar waits for the end of the intro and runs only for a vote with a countdown.
        if (m_CountDown) {
            GlimsyHud::SendToPackage(*this, Message("STARTBAR"));
        }
        m_DisputeAnimating = false;
    } else if (message == Message("OUTROFINISHED")) {
        m_DisputeAnimating = false;
    }
}
