/*
 * Watches the remotes once per Process call and puts up a message, with the game paused and the
 * pointers off, while a watched one is missing during play. Each remote's status comes from a pad
 * query started in one call and read in a later one, and is kept in m_PadStatus between them. From
 * these statuses Process sets the low battery icon and the prompts, and leaves the message to
 * ActivateNoControllerPrompt. Initialise has to run first, as it registers the elements and fills
 * the list of watched remotes.
 */
#include "Wii/WiiSystemNotification.h"

#include "Wii/WiimoteSpeaker.h"
#include "Common/PlatformTrace.h"
#include "FEngModule/FEng/FEPackage.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "Frontend/Flows/InGameFlow.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/PopupManager.h"
#include "Profile/QuorvaneProfileManager.h"
#include "Revolution/PlatformPadManager.h"
#include "Wii/Pointer.h"
#include "framework/core/commandline/CommandLine.h"
#include "framework/toolkits/time/Clocks.h"
#include "modules/FrontEnd/QuilletDataBase.h"
#include "presentation/frontend2D/Manager2D.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"

// The package may be null, since ActivateNoControllerPrompt passes on whatever PushPackage
// returned.
cFeSystemNotification::cFeSystemNotification(FEPackage* package)
    : cFeBase(package), m_Message(package, FEHashUpper("MESSAGE")) {}

namespace FE {

WiiSystemNotification gWiiSystemNotification;

namespace {

constexpr u32 kFullBatteryColour = 0x80808080;
constexpr u32 kLowBatteryColour = 0x60808080;
constexpr s32 kPauseFadeMs = 1000;

f32 NowSeconds() { return static_cast<f32>(Morwel::Clocks::Time::GetTime()) / 1000.0f; }

// Either a direct string or a string id other than -1 counts as text.
bool HasText(const UIComponentText& text) { return text.m_pText != nullptr || text.m_StringId != -1; }

bool InGameWithoutPauseMenu() { return gInGameFlow.m_Running && !gInGameFlow.m_PausedFlow.IsOpen(); }

}  // namespace

void WiiSystemNotification::Initialise() {
    if (m_bInitialised) {
        return;
    }
    m_bInitialised = true;
    UIComponentBitmap::SRegisterInfo icon;
    icon.pName = u"BDTop";
    icon.pFilename = "tf_low_battery";
    icon.m_Transform.SetWaxisX(MapToScreenX(80.0f));
    icon.m_Transform.SetWaxisY(MapToScreenY(50.0f));
    icon.Screen = {MapToScreenX(10.0f), MapToScreenY(10.0f)};
    m_LowBattery.Register(&icon);
    // Leaves the icon disabled and its start time at 0, which Render takes as off.
    LowBatteryOff();
    UIComponentText::SRegisterInfo text;
    text.pDatabase = Morwel::CQuilletDataBase::g_pFrontend;
    text.Colour = 0x80F3F3F3;
    text.Justification = 2;
    text.m_Transform.SetWaxisX(MapToScreenX(1.09375f));
    text.m_Transform.SetWaxisY(MapToScreenY(4.305556f));
    text.Screen = {MapToScreenX(61.71875f), MapToScreenY(13.888889f)};
    // Registered without a string; CheckTextElements supplies it later.
    m_NunchuckUnattachedPrompt.Register(&text);
    m_NunchuckUnattachedPrompt.Enable(false);
    // The same register info serves both prompts, with only the screen position changed, so the
    // second stands about 5.56 units below the first.
    text.Screen = {MapToScreenX(61.71875f), MapToScreenY(19.444445f)};
    m_NoControllerPrompt.Register(&text);
    m_NoControllerPrompt.Enable(false);
    m_Transform.BuildIdentity();
    m_Screen = nullptr;
    for (u32 c = 0; c < kMaxControllers; ++c) {
        // Every remote is watched to begin with.
        m_ActiveControllers[c] = c;
    }
    m_ActiveControllerCount = kMaxControllers;
}

void WiiSystemNotification::ResetForTests() {
    if (m_Screen != nullptr) {
        // The package is read from the widget before the delete and unloaded after it.
        FEPackage* package = m_Screen->GetPackage();
        delete m_Screen;
        if (package != nullptr) {
            gFEngManager.UnloadPackage(package);
        }
    }
    m_Screen = nullptr;
    m_bInitialised = false;
    m_Transform.BuildIdentity();
    m_SystemErrHandlingEnabled = true;
    for (u32 c = 0; c < kMaxControllers; ++c) {
        m_bPadInfoResultPending[c] = false;
        m_PadStatus[c] = kStatusNoController;
        m_ActiveControllers[c] = 0;
    }
    m_SavedPointerStates = kNoSavedPointers;
    m_BanLowBattery = true;
    m_LowBattery = UIComponentBitmap();
    m_LowBatteryStartTime = 0.0f;
    // With a count of 0 Watched is false for every remote until Initialise fills the list again.
    m_ActiveControllerCount = 0;
    m_NunchuckUnattachedPrompt = UIComponentText();
    m_NoControllerPrompt = UIComponentText();
    m_TextLoaded = false;
    m_MessagesShown = 0;
}

bool WiiSystemNotification::Watched(u32 controller) const {
    // The second bound keeps the loop inside the array even if the count were set too high.
    for (u32 i = 0; i < m_ActiveControllerCount && i < kMaxControllers; ++i) {
        if (m_ActiveControllers[i] == controller) {
            return true;
        }
    }
    return false;
}

void WiiSystemNotification::LowBatteryOn(u32 colour) {
    m_LowBattery.Enable(true);
    m_LowBattery.SetColour(colour, true);
    // Process calls this on every frame with a low battery. Restarting the time on each call would
    // hold the elapsed time near 0, and the icon would never go through its pattern in Render.
    if (m_LowBatteryStartTime == 0.0f) {
        m_LowBatteryStartTime = NowSeconds();
    }
}

void WiiSystemNotification::LowBatteryOff() {
    m_LowBattery.Enable(false);
    m_LowBatteryStartTime = 0.0f;
}

// Called from Process until both prompts have text; after that the flag saves the lookups.
void WiiSystemNotification::CheckTextElements() {
    if (m_TextLoaded) {
        return;
    }
    const Morwel::CQuilletDataBase& strings = Morwel::gQuilletDataBase;
    if (!HasText(m_NunchuckUnattachedPrompt)) {
        m_NunchuckUnattachedPrompt.SetText(strings.GetStringIndex("GUI_ATTATCH_NUNCHUCK"), Morwel::CQuilletDataBase::g_pFrontend);
    }
    if (!HasText(m_NoControllerPrompt)) {
        m_NoControllerPrompt.SetText(strings.GetStringIndex("WII_BATTERY_CHARGE"), Morwel::CQuilletDataBase::g_pFrontend);
    }
    m_TextLoaded = HasText(m_NunchuckUnattachedPrompt) && HasText(m_NoControllerPrompt);
}

bool WiiSystemNotification::Process(int) {
    // While checks are suspended everything stays as it is, including a message already up and the
    // pointers it switched off.
    if (!m_SystemErrHandlingEnabled || GameState::GetPlatformTRCPaused()) {
        return true;
    }
    CheckTextElements();
    bool showMessage = false;
    for (u32 c = 0; c < kMaxControllers; ++c) {
        const s32 remote = static_cast<s32>(c);
        if (!Watched(c)) {
            // A remote outside the watched list is disconnected as soon as it appears, and its
            // pointer is switched off with it.
            if (PlatformPadManager::PadConnected(remote)) {
                Wii::gPointer.mData[c].active = false;
                Wii::gPointer.mData[c].brisaEffectActive = false;
                PlatformPadManager::PadDisconnect(remote);
            }
            continue;
        }
        // A remote that is being sent speaker data is left out of this frame's queries and checks.
        if (gWiimoteSpeaker.IsSending(remote)) {
            continue;
        }
        // The driver answers through its callback; the answer is read on the next frame.
        if (!m_bPadInfoResultPending[c]) {
            const s32 started = PlatformPadManager::GetPadInfo(remote);
            // 0 means the query is under way. A missing remote is reported at once, without a
            // callback. Any other start result keeps the last status, and the query is tried again
            // on the next frame.
            if (started == 0) {
                m_bPadInfoResultPending[c] = true;
            } else if (started == kStatusNoController) {
                m_PadStatus[c] = kStatusNoController;
            }
        } else {
            // Cleared whatever the result, so the next frame starts a new query.
            m_bPadInfoResultPending[c] = false;
            const s32 result = PlatformPadManager::m_PadInfoResult[c];
            // Any other result leaves the previous status standing.
            if (result == kStatusTransferError || result == kStatusBusy || result == kStatusConnected) {
                m_PadStatus[c] = result;
            }
        }
        // A busy or failed transfer falls into neither branch, so it changes no icon or prompt and
        // does not count as a lost remote.
        if (m_PadStatus[c] == kStatusNoController) {
            LowBatteryOff();
            m_NunchuckUnattachedPrompt.Enable(false);
            // One missing watched remote is enough; later remotes in the loop cannot take the
            // request back.
            showMessage = showMessage || InGameWithoutPauseMenu();
        } else if (m_PadStatus[c] == kStatusConnected) {
            if (m_BanLowBattery) {
                LowBatteryOff();
            } else {
                // The level covers all used remotes together, not only remote c.
                switch (TestBatteryLevel()) {
                    case 0:
                        LowBatteryOn(kFullBatteryColour);
                        break;
                    case 1:
                        LowBatteryOn(kLowBatteryColour);
                        break;
                    default:
                        LowBatteryOff();
                        break;
                }
            }
            const s32 device = PlatformPadManager::GetPadType(remote);
            if (device == 1 || device < 0) {
                m_NunchuckUnattachedPrompt.Enable(false);
            }
        }
    }
    // Called once after the loop, so the message follows from all remotes together and comes down
    // when none asks for it.
    ActivateNoControllerPrompt(showMessage);
    return true;
}

s32 WiiSystemNotification::TestBatteryLevel() const {
    // 4 stands when no used, connected remote is at level 0 or 1. Levels 3 and 1 give 1; levels 1
    // and 0 give 0, as the lowest level ends the search.
    s32 result = 4;
    for (u32 c = 0; c < kMaxControllers; ++c) {
        if (m_PadStatus[c] != kStatusConnected || !gQuorvaneProfileManager.IsControllerUsed(c)) {
            continue;
        }
        const u8 level = PlatformPadManager::mPadInfo[c].battery;
        if (level == 0) {
            return 0;
        }
        if (level == 1) {
            result = 1;
        }
    }
    return result;
}

// Safe to call every frame with the same value: going up and coming down each happen once, guarded
// by IsMessageUp and the saved pointer state.
void WiiSystemNotification::ActivateNoControllerPrompt(bool show) {
    if (show) {
        const bool mayShow = InGameWithoutPauseMenu() && HasText(m_NoControllerPrompt) &&
                             !Morwel::Framework::CommandLine::GetSingleton().FindOption("ignore_controller_disconnects");
        // The pointers are saved and switched off only together with the message, so a message that
        // cannot go up never leaves them off.
        if (!mayShow) {
            return;
        }
        if (!IsMessageUp()) {
            m_NoControllerPrompt.Enable(true);
            ++m_MessagesShown;
            if (m_Screen == nullptr) {
                // The simulation is paused only where the screen is created and released only
                // where it is deleted, so the two calls stay paired.
                if (Quorvane::PopupManager* popups = Quorvane::PopupManager::GetInstance()) {
                    popups->PauseSim(true, kPauseFadeMs);
                }
                FEPackage* package = gFEngManager.PushPackage(cFeSystemNotification::kPackage, 0, true, 0);
                // Created even without a package: a non-null m_Screen is what later leads to the
                // simulation being released.
                m_Screen = new cFeSystemNotification(package);
                if (m_Screen->m_Message.IsChangeable()) {
                    SetFEStringLabel(m_Screen->m_Message.GetFEString(), "$WII_BATTERY_CHARGE");
                }
                if (package != nullptr) {
                    m_Screen->SendMessageTo(FEMSG_Intro, FETargetCode(FETARGET_Package));
                }
                PlatformTrace("WiiSystemNotification - a watched remote is lost: the game waits behind the message\n");
            }
        }
        // Saved once per message. A second save would read the pointers after they were switched
        // off and lose the state to restore.
        if (m_SavedPointerStates == kNoSavedPointers) {
            m_SavedPointerStates = Wii::gPointer.SaveActiveState();
            Wii::gPointer.TurnOffAllPointers();
        }
        return;
    }
    if (!IsMessageUp()) {
        return;
    }
    if (m_SavedPointerStates != kNoSavedPointers) {
        // This only switches pointers back on, so one activated while the message was up stays
        // active.
        Wii::gPointer.RestoreActiveState(m_SavedPointerStates);
        m_SavedPointerStates = kNoSavedPointers;
    }
    m_NoControllerPrompt.Enable(false);
    if (m_Screen != nullptr) {
        FEPackage* package = m_Screen->GetPackage();
        delete m_Screen;
        m_Screen = nullptr;
        if (package != nullptr) {
            gFEngManager.UnloadPackage(package);
        }
        if (Quorvane::PopupManager* popups = Quorvane::PopupManager::GetInstance()) {
            popups->UnpauseSim(kPauseFadeMs);
        }
        PlatformTrace("WiiSystemNotification - the message is down: the game goes on\n");
    }
}

bool WiiSystemNotification::NeedsPauseTransition() const { return m_SystemErrHandlingEnabled && IsMessageUp(); }

void WiiSystemNotification::Render(int) {
    if (m_LowBatteryStartTime == 0.0f) {
        return;
    }
    const f32 elapsed = NowSeconds() - m_LowBatteryStartTime;
    const u32 seconds = elapsed > 0.0f ? static_cast<u32>(elapsed) : 0u;
    // The icon is drawn while bits 4 to 6 of the seconds are clear: for seconds 0 to 15, then not
    // from 16 to 127, then again from 128 to 143.
    if ((seconds & 0x70u) == 0) {
        m_LowBattery.Render(m_Transform);
    }
}

}  // namespace FE
