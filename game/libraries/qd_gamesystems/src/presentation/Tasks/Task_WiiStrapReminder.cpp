/*
 * Runs the strap screens, the screen-extension wait and the status prompts of remotes 0 and 1. The
 * strap task builds names for the console's language and screen shape and gives the stream names
 * to the policy singleton; Update then steps through the states against one start time, which
 * Render also reads to work out the fade. The notifier works in a loop for each remote: Update
 * asks for the status, the callback packs the answer into an atomic word, and a later Update
 * unpacks it and sets the prompts. The connection queries read the enabled flags of those prompts,
 * so a prompt is state as well as picture.
 */
#include "presentation/Tasks/Task_WiiStrapReminder.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "LoadingScreen/cStartScreen.h"
#include "NGC/RenderRegion.h"
#include "NGC/Screen.h"
#include "Revolution/PlatformPadManager.h"
#include "chapter_manager/ChapterManager.h"
#include "framework/toolkits/time/Clocks.h"
#include "input/InputManager.h"
#include "modules/FrontEnd/QuilletDataBase.h"
#include "modules/Locale/Locale.h"
#include "modules/System/System.h"
#include "presentation/EventHandler.h"
#include "presentation/Tasks/Task_ScreenPointer.h"
#include "presentation/frontend2D/Manager2D.h"
#include "presentation/frontend2D/WiiHomeMenuController.h"
#include "streaming/QDEventSlotManager.h"

namespace Presentation {

namespace {

// Both reminders time themselves on this clock, so a stored start and a later reading can be
// subtracted. The notifier's extension wait uses Time::GetTimeStamp instead.
cTime InGameNow() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME]; }

cMatrix Identity() {
    cMatrix m;
    m.BuildIdentity();
    return m;
}

// 0xAABBGGRR with red, green and blue all `grey`.
constexpr u32 Grey(u32 alpha, u32 grey) { return (alpha << 24) | (grey << 16) | (grey << 8) | grey; }

// The code field holds the address of the language pointer, so BuildNames compares with what that
// pointer holds at the time of the call, not at start-up. Folder and texture are separate because
// they differ for some languages, such as Spanish and Spanish_EU.
struct StrapLanguage {
    const char* const* code;
    const char* folder;
    const char* texture;
};

using namespace Morwel::Modules;
const StrapLanguage kStrapLanguages[] = {
    {&gpEnglish, "English", "English"}, {&gpGerman, "German", "German"},   {&gpFrench, "French", "French"},
    {&gpItalian, "Italian", "Italian"}, {&gpSpanish, "Spanish", "Spanish_EU"}, {&gpDutch, "Dutch", "Dutch"},
    {&gpKorean, "English", "English"},  {&gpJapanese, "Japanese", "jp"},
};

// A pad without menu input is skipped, so it doesn't hide a press on another.
bool SelectPressedAnywhere() {
    for (u32 pad = 0; pad < 4; ++pad) {
        const sLocalMenuInput* input = InputManager::MenuInput(pad);
        if (input != nullptr && input->SelectPressed()) {
            return true;
        }
    }
    return false;
}

}  // namespace

// [SECTION] Strap event policy

WiiStrapEventPolicy& WiiStrapEventPolicy::It() {
    // Built on the first call and kept until the program ends, so the names outlive the task that
    // set them.
    static WiiStrapEventPolicy policy;
    return policy;
}

// The names are copied, so the caller's buffers may go away afterwards. Each is cut at 63
// characters plus the terminator, and a null name becomes an empty one.
void WiiStrapEventPolicy::SetSlots(const char* a, const char* b) {
    std::snprintf(m_StreamNameA, sizeof m_StreamNameA, "%s", a != nullptr ? a : "");
    std::snprintf(m_StreamNameB, sizeof m_StreamNameB, "%s", b != nullptr ? b : "");
}

void WiiStrapEventPolicy::AllocateSlots(SAS::iPolicyManager* manager) {
    if (manager == nullptr) {
        return;
    }
    manager->AllocateSlot(SAS::FileName(m_StreamNameA), INT_MIN, nullptr);
    manager->AllocateSlot(SAS::FileName(m_StreamNameB), INT_MIN, nullptr);
}

bool WiiStrapEventPolicy::IsLoaded() const {
    const QDEventSlotManager& events = QDEventSlotManager::It();
    // The lookup goes by the hash of the same names that AllocateSlots passes on. Both streams
    // must be in, because the idle state switches between the two pictures.
    return events.IsEventStreamLoaded(SAS::FileName(m_StreamNameA).GetHash()) &&
           events.IsEventStreamLoaded(SAS::FileName(m_StreamNameB).GetHash());
}

// [SECTION] Strap reminder

void Task_WiiStrapReminder::BuildNames() {
    const bool wide = Morwel::System::GetScreenAspectRatio() == eTVASPECT_16_9;
    const char* console = Morwel::System::GetOSLanguageCode();
    // English stands when the console gives no code or one the table lacks. A German console with
    // a 16:9 screen yields strapA_16_9_853x480_German and Events/wii_Strap_Reminder_A/German.str.
    const char* folder = "English";
    const char* word = "English";
    for (const StrapLanguage& language : kStrapLanguages) {
        if (console != nullptr && std::strcmp(console, *language.code) == 0) {
            folder = language.folder;
            word = language.texture;
            break;
        }
    }
    const char* shape = wide ? "16_9_853x480_" : "640x480_";
    std::snprintf(ms_TextureNameA, sizeof ms_TextureNameA, "strapA_%s%s", shape, word);
    std::snprintf(ms_TextureNameB, sizeof ms_TextureNameB, "strapB_%s%s", shape, word);
    std::snprintf(m_StreamNameA, sizeof m_StreamNameA, "Events/wii_Strap_Reminder_A/%s.str", folder);
    std::snprintf(m_StreamNameB, sizeof m_StreamNameB, "Events/wii_Strap_Reminder_B/%s.str", folder);
}

bool Task_WiiStrapReminder::Init() {
    gStartScreen.mActiveFlag = 0;
    gStartScreen.mTransitionedFlag |= 1u;
    // The names must be built before the pictures register with them and before SetSlots copies
    // them.
    BuildNames();
    FE::UIComponentBitmap::SRegisterInfo a;
    a.pName = u"BackdropA";
    a.pFilename = ms_TextureNameA;
    a.Screen = {FE::MapToScreenX(100.0f), FE::MapToScreenY(100.0f)};
    m_BackdropStrapA.Register(&a);
    FE::UIComponentBitmap::SRegisterInfo b = a;
    b.pName = u"BackdropB";
    b.pFilename = ms_TextureNameB;
    m_BackdropStrapB.Register(&b);
    FE::UIComponent::IRegisterInfo groupA;
    groupA.pName = u"Root Group NodeA";
    m_RootGroupStrapA.Register(&groupA);
    FE::UIComponent::IRegisterInfo groupB;
    groupB.pName = u"Root Group NodeB";
    m_RootGroupStrapB.Register(&groupB);
    m_RootGroupStrapA.Add(&m_BackdropStrapA);
    m_RootGroupStrapB.Add(&m_BackdropStrapB);
    m_pRootGroupStrap = &m_RootGroupStrapA;
    m_pBackdropStrap = &m_BackdropStrapA;
    m_bState = eState_Loading;
    WiiStrapEventPolicy::It().SetSlots(m_StreamNameA, m_StreamNameB);
    WiiStrapEventPolicy::It().Enable(true);
    // The five-second load limit counts from here.
    m_StateActivatedTime = InGameNow();
    FE::WiiHomeMenuController& home = FE::gWiiHomeMenuController;
    home.m_ManualBanStartTime = InGameNow();
    home.m_ManualBanTimeSeconds = 1.5f;
    home.m_DoNotDisplayBannedIconDuringManualBan = true;
    return true;
}

void Task_WiiStrapReminder::DeInit() {
    // Both groups and pictures go: their lists live outside the task's block.
    m_RootGroupStrapA.Remove(&m_BackdropStrapA);
    m_RootGroupStrapB.Remove(&m_BackdropStrapB);
    // The pictures have left their groups by now, so no group still lists a picture when that is
    // unregistered.
    m_RootGroupStrapA.UnRegister();
    m_RootGroupStrapB.UnRegister();
    m_BackdropStrapA.UnRegister();
    m_BackdropStrapB.UnRegister();
}

s32 Task_WiiStrapReminder::Elapsed() const { return InGameNow().Milliseconds() - m_StateActivatedTime.Milliseconds(); }

// Called on the way into each timed state. eState_Exit is not timed, so the steps into it leave
// the start time alone.
void Task_WiiStrapReminder::Restart() { m_StateActivatedTime = InGameNow(); }

// The two pointers must move together: Render colours the picture through one and draws the group
// through the other.
void Task_WiiStrapReminder::Show(bool pictureB) {
    m_pRootGroupStrap = pictureB ? &m_RootGroupStrapB : &m_RootGroupStrapA;
    m_pBackdropStrap = pictureB ? &m_BackdropStrapB : &m_BackdropStrapA;
}

bool Task_WiiStrapReminder::Update() {
    switch (m_bState) {
        case eState_Loading:
            if (WiiStrapEventPolicy::It().IsLoaded()) {
                // Restart also brings Elapsed back to about zero, so the time-out test below can't
                // turn a load that completes at 5000 ms into an exit.
                Restart();
                m_bState = eState_FadeIn;
            }
            if (Elapsed() >= kLoadTimeoutMs) {
                m_bState = eState_Exit;
            }
            return false;
        case eState_FadeIn:
            if (Elapsed() > kFadeMs) {
                Restart();
                m_bState = eState_Idle;
            }
            return false;
        case eState_Idle: {
            m_pRootGroupStrap->Process(Identity());
            // In the first second of this state button presses are not looked at.
            if (Elapsed() >= kIdleStartMs) {
                for (u32 pad = 0; pad < 4; ++pad) {
                    // The 20-second limit shares the button test, so pad 0 already triggers it
                    // without a press.
                    if (Elapsed() >= kIdleEndMs || InputManager::DetectMenuInputButtonPress(pad)) {
                        Restart();
                        m_bState = eState_FadeOut;
                    }
                }
                // The count starts after the first second: at 7000 ms, 6000 / 5000 is 1, which is
                // odd and picks picture B; at 12000 ms the quotient is 2 and picture A returns.
                Show(((Elapsed() - kIdleStartMs) / kAlternateMs) % 2 != 0);
            }
            return false;
        }
        case eState_FadeOut:
            if (Elapsed() > kFadeMs) {
                m_bState = eState_Exit;
            }
            return false;
        case eState_Exit: {
            const Morwel::Modules::Locale* locale = Morwel::Modules::Locale::GetInstance();
            const s32 languages = locale != nullptr ? locale->m_SKU.LanguageCount() : 0;
            // Without a locale, or with an empty language list, the task stays in this state and
            // asks again on the next update.
            if (languages == 0) {
                return false;
            }
            if (languages == 1 || std::strstr(locale->m_SKU.GetSKUKey(), "KXSUB") != nullptr) {
                // The selection must be set first, as ProcessMenuSelection works on it. With one
                // language there is nothing to choose, so index 0 is taken.
                Task_LanguageSelect::SetMenuSelection(0);
                Task_LanguageSelect::ProcessMenuSelection();
            } else if (ChapterManager* chapters = ChapterManager::GetInstance()) {
                chapters->LoadChapter("LanguageSelect");
            }
            // The policy outlives the task, so it is switched off on the way out.
            WiiStrapEventPolicy::It().Enable(false);
            return true;
        }
    }
    return false;
}

void Task_WiiStrapReminder::Render() {
    if (Morwel::System::GetScreenAspectRatio() == eTVASPECT_4_3) {
        RenderRegionManager::Copy_YScale = 1.0f;
    }
    const s32 elapsed = Elapsed();
    switch (m_bState) {
        case eState_FadeIn: {
            // Twice the elapsed time, capped at 1000, fills the ramp at 500 ms, which is kFadeMs.
            // After 250 ms the ramp is 500 and alpha is 128 * 500 / 1000 = 64.
            const s32 ramp = 2 * elapsed < 1000 ? 2 * elapsed : 1000;
            const u32 alpha = static_cast<u32>(128 * (ramp > 0 ? ramp : 0) / 1000);
            m_BackdropStrapA.SetColour(Grey(alpha, 128), true);
            m_BackdropStrapB.SetColour(Grey(alpha, 128), true);
            break;
        }
        case eState_Idle:
            m_pBackdropStrap->SetColour(Grey(128, 128), true);
            break;
        case eState_FadeOut: {
            // The same ramp downwards: 300 ms into the fade leaves 400, so alpha is 51, and from
            // 500 ms on it stays 0.
            const s32 left = 1000 - 2 * elapsed;
            m_pBackdropStrap->SetColour(Grey(static_cast<u32>(128 * (left > 0 ? left : 0) / 1000), 128), true);
            break;
        }
        default:
            // Nothing is drawn while loading or on exit; after a time-out the streams may still
            // not be in.
            return;
    }
    m_pRootGroupStrap->Render(Identity());
}

// [SECTION] Screen-extension reminder

bool Task_ScreenExtensionReminder::Init() {
    m_InitTime = InGameNow().Milliseconds();
    return true;
}

bool Task_ScreenExtensionReminder::Update() {
    const s32 elapsed = InGameNow().Milliseconds() - m_InitTime;
    // A press in the first 1000 ms is ignored; past 5000 ms no press is needed.
    if (elapsed > 5000 || (elapsed > 1000 && SelectPressedAnywhere())) {
        EventHandler::RunCommandString("Presentation.Screens.ActivateScreenWithFocus ScreenBootupMemcardCheck");
        return true;
    }
    return false;
}

// [SECTION] Remote message notifier

Task_WiimoteMessageNotifier::Task_WiimoteMessageNotifier() { m_Transform.BuildIdentity(); }

// Everything is registered here and left disabled. ApplyPadInfo enables what a result calls for,
// and CheckTextElements adds the texts once the string table has them.
bool Task_WiimoteMessageNotifier::Init() {
    for (s32 i = 0; i < kRemotes; ++i) {
        FE::UIComponentBitmap::SRegisterInfo battery;
        battery.pName = u"BDTop";
        battery.pFilename = "tf_low_battery";
        battery.Screen = {FE::MapToScreenX(10.0f), FE::MapToScreenY(10.0f)};
        // Remote 0's icon lands at 80 on the X scale and remote 1's at 70, so they don't overlap
        // in position.
        battery.m_Transform.SetTrans(cVector(FE::MapToScreenX(80.0f - 10.0f * static_cast<f32>(i)), FE::MapToScreenY(15.0f), 0.0f, 1.0f));
        m_LowBattery[i].Register(&battery);
        m_LowBattery[i].Enable(false);
        FE::UIComponentText::SRegisterInfo prompt;
        prompt.pDatabase = Morwel::CQuilletDataBase::g_pFrontend;
        prompt.Colour = Grey(128, 243);
        prompt.Screen = {FE::MapToScreenX(61.71875f), FE::MapToScreenY(13.888889f)};
        prompt.m_Transform.SetTrans(cVector(FE::MapToScreenX(1.09375f), FE::MapToScreenY(4.305556f), 0.0f, 1.0f));
        m_NunchuckUnattachedPrompt[i].Register(&prompt);
        m_NunchuckUnattachedPrompt[i].Enable(false);
        // The register info is reused with a taller box for this prompt alone; the next remote
        // starts from a new one.
        prompt.Screen.h = FE::MapToScreenY(19.444445f);
        m_NoControllerPrompt[i].Register(&prompt);
        m_NoControllerPrompt[i].Enable(false);
    }
    m_Transform.BuildIdentity();
    return true;
}

void Task_WiimoteMessageNotifier::DeInit() {
    for (s32 i = 0; i < kRemotes; ++i) {
        m_LowBattery[i].UnRegister();
        m_NunchuckUnattachedPrompt[i].UnRegister();
        m_NoControllerPrompt[i].UnRegister();
    }
}

bool Task_WiimoteMessageNotifier::Update() {
    CheckTextElements();
    for (s32 remote = 0; remote < kRemotes; ++remote) {
        // Reading and clearing in one step applies each posted word once. The acquire pairs with
        // the release store in the callback.
        const u32 posted = mMailbox[remote].exchange(0, std::memory_order_acquire);
        if ((posted & 0x80000000u) != 0) {
            // The low byte goes through s8 to regain its sign: a result of -1 is posted as 0xFF
            // and reads as -1 again.
            ApplyPadInfo(remote, static_cast<s8>(posted & 0xFFu), static_cast<u8>((posted >> 8) & 0xFFu));
        }
        // One request at a time for each remote, since it fills that remote's mPadInfo record. If
        // the call is not accepted the flag stays clear and the next update tries again.
        if (!m_bPadInfoResultPending[remote] &&
            WPADGetInfoAsync(remote, &mPadInfo[remote], sWPADGetPadInfoCallback) == WPAD_ERR_NONE) {
            // A result that arrived within the call is applied on the next update.
            m_bPadInfoResultPending[remote] = true;
        }
    }
    return false;
}

void Task_WiimoteMessageNotifier::sWPADGetPadInfoCallback(s32 remote, s32 result) {
    if (Task_WiimoteMessageNotifier* notifier = GetSingletonPtr()) {
        notifier->WPADGetPadInfoCallback(remote, result);
    }
}

void Task_WiimoteMessageNotifier::WPADGetPadInfoCallback(s32 remote, s32 result) {
    if (remote < 0 || remote >= kRemotes) {
        return;
    }
    // The status record was written by whoever completes the request, on its own thread: only the
    // battery level travels on, inside the mailbox word.
    const u32 battery = result == WPAD_ERR_NONE ? mPadInfo[remote].battery : 0u;
    // Bit 31 marks the word as full, because success with battery level 0 would otherwise look
    // like an empty mailbox. Success with level 3 gives 0x80000300.
    mMailbox[remote].store(0x80000000u | (battery << 8) | static_cast<u8>(result), std::memory_order_release);
}

void Task_WiimoteMessageNotifier::ApplyPadInfo(s32 remote, s32 result, u8 battery) {
    // Cleared for failures too, or the remote would not be asked again.
    m_bPadInfoResultPending[remote] = false;
    if (result == WPAD_ERR_NONE) {
        m_LowBattery[remote].Enable(false);
        m_NunchuckUnattachedPrompt[remote].Enable(false);
        m_NoControllerPrompt[remote].Enable(false);
        // Level 1 shows the icon at half the alpha of level 0. While the strap reminder exists the
        // icon stays hidden.
        if (Task_WiiStrapReminder::GetSingletonPtr() == nullptr && battery <= 1) {
            m_LowBattery[remote].SetColour(Grey(battery == 0 ? 128u : 64u, 128), true);
            m_LowBattery[remote].Enable(true);
        }
        const s32 kind = PlatformPadManager::cType[remote];
        if (kind == 1 || kind < 0) {
            m_NunchuckUnattachedAtTime[remote] = -1.0f;
            m_NunchuckUnattachedPrompt[remote].Enable(false);
        } else {
            const f32 now = Morwel::Clocks::Time::GetTimeStamp().Get_s();
            // A negative time means no wait is running. The first result without the extension
            // only notes the time: if that was 12.0 s, the prompt comes with the first result
            // after 15.0 s.
            if (m_NunchuckUnattachedAtTime[remote] < 0.0f) {
                m_NunchuckUnattachedAtTime[remote] = now;
            } else if (now - m_NunchuckUnattachedAtTime[remote] > kExtensionPromptSeconds) {
                m_NunchuckUnattachedPrompt[remote].Enable(true);
            }
        }
    } else if (result == WPAD_ERR_NO_CONTROLLER) {
        // A missing remote shows this one prompt. Other error codes match neither branch and leave
        // the prompts as they were.
        m_NunchuckUnattachedAtTime[remote] = -1.0f;
        m_NoControllerPrompt[remote].Enable(true);
        m_NunchuckUnattachedPrompt[remote].Enable(false);
        m_LowBattery[remote].Enable(false);
    }
}

void Task_WiimoteMessageNotifier::CheckTextElements() {
    if (m_TextLoaded) {
        return;
    }
    const auto& strings = Morwel::CQuilletDataBase::GetSingleton();
    const char* table = Morwel::CQuilletDataBase::g_pFrontend;
    for (s32 remote = 0; remote < kRemotes; ++remote) {
        // A key that is not in the table gives -1 and the text stays unset, to be tried again on
        // the next update.
        if (m_NunchuckUnattachedPrompt[remote].GetText() == nullptr && strings.GetStringIndex("GUI_ATTATCH_NUNCHUCK", table) != -1) {
            m_NunchuckUnattachedPrompt[remote].SetText("GUI_ATTATCH_NUNCHUCK", table);
        }
        if (m_NoControllerPrompt[remote].GetText() == nullptr && strings.GetStringIndex("WII_BATTERY_CHARGE", table) != -1) {
            m_NoControllerPrompt[remote].SetText("WII_BATTERY_CHARGE", table);
        }
    }
    // Testing remote 0 is enough, as the loop treats both remotes with the same keys in the same
    // pass.
    m_TextLoaded = m_NunchuckUnattachedPrompt[0].GetText() != nullptr && m_NoControllerPrompt[0].GetText() != nullptr;
}

// Remote 1's elements are not drawn but are still kept up to date, because ChannelConnected and
// ChannelExtensionConnected read them.
void Task_WiimoteMessageNotifier::Render() {
    m_LowBattery[0].Render(m_Transform);
    m_NoControllerPrompt[0].Render(m_Transform);
    m_NunchuckUnattachedPrompt[0].Render(m_Transform);
}

// A low battery doesn't count here, nor does the state of remote 1.
bool Task_WiimoteMessageNotifier::NeedsPauseTransition() const {
    return m_NunchuckUnattachedPrompt[0].IsEnabled() || m_NoControllerPrompt[0].IsEnabled();
}

// Answers from the last applied result, and true until the first one, since the prompt starts
// disabled.
bool Task_WiimoteMessageNotifier::ChannelConnected(s32 remote) const {
    return remote >= 0 && remote < kRemotes && !m_NoControllerPrompt[remote].IsEnabled();
}

// Stays true during the three-second wait, and also while the remote itself is missing, because
// ApplyPadInfo then hides this prompt.
bool Task_WiimoteMessageNotifier::ChannelExtensionConnected(s32 remote) const {
    return remote >= 0 && remote < kRemotes && !m_NunchuckUnattachedPrompt[remote].IsEnabled();
}

}  // namespace Presentation
