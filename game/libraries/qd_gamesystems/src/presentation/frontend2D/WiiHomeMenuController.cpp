/*
 * Runs the console's HOME menu as a shared on-screen object: a HOME press fades the screen down
 * and pauses the game, the HBM library then takes over, and closing it fades up and resumes.
 * Process steps the state machine through pressing, fading and opening; Render polls the open menu
 * once per frame and closes it, while DrawWiiHomeMenu draws it from the scene's pre-draw-done
 * callback. Both paths share m_State. A press that cannot be honoured shows a blocked icon unless
 * a ban asks for silence. What opening changes is put back in two parts, by DeactivateHomeMenu at
 * closing and by UnPauseGame after the fade up.
 */
#include "presentation/frontend2D/WiiHomeMenuController.h"

#include <cstring>

#include "Brisa/cBrisaModule.h"
#include "Common/PlatformTrace.h"
#include "Models/cModelInstanceManager.h"
#include "Models/cModelSkinManager.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Screen.h"
#include "Revolution/PlatformPadManager.h"
#include "audio/AudioHelper.h"
#include "audio/AudioManager.h"
#include "cRenderFrameWork.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/input/NGCResetButton.h"
#include "framework/toolkits/time/Clocks.h"
#include "input/InputManager.h"
#include "AudioMain.h"
#include "modules/MoviePlayer/MoviePlayerController.h"
#include "platform/gx.h"
#include "platform/os.h"
#include "platform/sc.h"
#include "platform/wpad.h"
#include "presentation/Tasks/Task_WiiStrapReminder.h"
#include "presentation/frontend2D/Manager2D.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"

namespace FE {

WiiHomeMenuController gWiiHomeMenuController;
// Optional callbacks into other code; each one is tested for null before it is called, so an unset
// hook just skips its step.
HomeMenuHooks gHomeMenuHooks;

namespace {

// The order must match the client array in Asset(): Initialise pairs name i with client i, so
// index 0 is config.txt and index 5 is homeBtn.arc.
constexpr const char* kAssetNames[WiiHomeMenuController::kAssets] = {
    "config.txt", "home_nosave.csv", "homeBtnIcon.tpl", "HomeButtonSe.arc", "SpeakerSe.arc", "homeBtn.arc",
};

// HandlerRegistered recognises this object by its address, so there must be one instance that
// outlives its registration.
WiiHomeMenuAssetHandler gAssetHandler;

cTime InGameNow() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME]; }

float SecondsSince(const cTime& start) { return (InGameNow() - start).Seconds(); }

// The three modules the menu stops while it is up: model instances, model skins and effects.
iModule* const kStoppedModules[3] = {&cModelInstanceManager::mSingleton, &cModelSkinManager::mSingleton,
                                     &cBrisaModule::mSingleton};

// Walks the asset manager's linked list of handlers. DeInitialise leaves the handler in that list,
// so a second Initialise needs this check to avoid linking the same node twice.
bool HandlerRegistered() {
    for (const cRillAssetHandler* handler = gRillAssetManager.mpHandlers; handler != nullptr; handler = handler->mpNext) {
        if (handler == &gAssetHandler) {
            return true;
        }
    }
    return false;
}

u32 MasterFader() { return audio::helper::MakeHash("master-pfader"); }

// May be null; callers test the pointer before using it.
Morwel::FMV::CMoviePlayerController* Movies() { return Morwel::FMV::CMoviePlayerController::GetSingletonPtr(); }

// Falls back to 60 when no positive rate is set, which also keeps the 1 / RefreshRate() in
// ActivateHomeMenu from dividing by zero.
float RefreshRate() { return ::Screen::m_TVSystemRefreshRate > 0.0f ? ::Screen::m_TVSystemRefreshRate : 60.0f; }

const char* StateName(WiiHomeMenuController::State state) {
    switch (state) {
        case WiiHomeMenuController::eState_Uninitialised:
            return "uninitialised";
        case WiiHomeMenuController::eState_Inactive:
            return "inactive";
        case WiiHomeMenuController::eState_FadingDown:
            return "fading down";
        case WiiHomeMenuController::eState_HomeMenuActive:
            return "active";
        case WiiHomeMenuController::eState_FadingUp:
            return "fading up";
        case WiiHomeMenuController::eState_DisplayHomeMenuBlocked:
            return "blocked icon";
    }
    return "?";
}

}  // namespace

WiiHomeMenuController::WiiHomeMenuController() = default;

// The index is not range checked; it must be from 0 to kAssets - 1.
WiiHomeMenuAssetClient* WiiHomeMenuController::Asset(s32 index) {
    WiiHomeMenuAssetClient* const clients[kAssets] = {&m_configTxtAsset,   &m_homeCsvAsset,      &m_homeBtnIconAsset,
                                                      &m_homeButtonSeAsset, &m_SpeakerSeAsset, &m_homeBtnAssets};
    return clients[index];
}

// Changes the state and traces it. Initialise and DeInitialise write m_State directly, so those
// two changes leave no trace line.
void WiiHomeMenuController::EnterState(State state) {
    m_State = state;
    PlatformTrace("WiiHomeMenuController: %s\n", StateName(state));
}

void WiiHomeMenuController::Initialise() {
    // Start-up calls this twice; the second call must not allocate the buffers or attach the
    // clients again.
    if (m_State != eState_Uninitialised) {
        return;
    }
    m_FadeScreen.Initialise(2);
    mBanned = false;
    m_DoNotDisplayBannedIconDuringManualBan = false;

    UIComponentBitmap::SRegisterInfo icon;
    icon.pFilename = "WiiHomeBtnBan";
    // The 4:3 width is the 16:9 width times 4/3: 56 * 4/3 = 74.66667. The height is the same for
    // both.
    icon.Screen = ::Screen::m_TVAspectType == eTVASPECT_4_3 ? ScrRect{74.66667f, 56.0f} : ScrRect{56.0f, 56.0f};
    icon.m_Transform.BuildIdentity();
    // Puts the icon's right edge at 80 percent of the region width. With a virtual width of 640
    // and a 4:3 screen, x = 512 - 74.67 = 437.33. The mapping returns 0 without an active region,
    // so one must be active here for the position to be right.
    icon.m_Transform.SetTrans(cVector(MapToScreenX(80.0f) - icon.Screen.w, MapToScreenY(10.0f), 0.0f, 1.0f));
    m_HomeMenuBannedImage.Register(&icon);
    UIComponent::IRegisterInfo group;
    group.pName = u"Loading screen root group node";
    m_RootGroup.Register(&group);
    m_RootGroup.Add(&m_HomeMenuBannedImage);

    if (!HandlerRegistered()) {
        gRillAssetManager.AssetHandlerAdd(&gAssetHandler, WiiHomeMenuAssetHandler::kTypeName);
    }
    for (s32 i = 0; i < kAssets; ++i) {
        cRillFileIdentifier id;
        id.SetFileName(kAssetNames[i], WiiHomeMenuAssetHandler::kTypeName);
        gRillAssetManager.AssetClientAdd(Asset(i), &id);
    }

    // Both buffers are requested with 32-byte alignment. Without an allocator they stay null, and
    // ActivateHomeMenu then skips creating the library.
    const Zeph::TagValuePair aligned(Zeph::kTagAlignment, 32u);
    Morwel::GlobalAllocator* allocator = Morwel::GlobalAllocator::GetSingleton();
    m_Buffer = allocator != nullptr ? allocator->Alloc(kBufferSize, aligned) : nullptr;
    m_SoundBuffer = allocator != nullptr ? allocator->Alloc(kSoundBufferSize, aligned) : nullptr;

    m_ManualBanStartTime = InGameNow();
    m_ManualBanTimeSeconds = 0.0f;
    m_State = eState_Inactive;
    // The menu starts out banned for kStartBanSeconds. The icon flag is false here, so an early
    // press shows the blocked icon. This call also replaces the start time and length set just
    // above.
    BanFor(kStartBanSeconds, m_DoNotDisplayBannedIconDuringManualBan);
}

void WiiHomeMenuController::DeInitialise() {
    Morwel::GlobalAllocator* allocator = Morwel::GlobalAllocator::GetSingleton();
    if (allocator != nullptr) {
        // The sizes given to Free must be the ones used for Alloc in Initialise.
        if (m_Buffer != nullptr) allocator->Free(m_Buffer, kBufferSize);
        if (m_SoundBuffer != nullptr) allocator->Free(m_SoundBuffer, kSoundBufferSize);
    }
    m_Buffer = nullptr;
    m_SoundBuffer = nullptr;
    m_FadeScreen.DeInitialise();
    // The clients live as long as the program; a later Initialise attaches them again.
    for (s32 i = 0; i < kAssets; ++i) {
        // Only attached clients are removed from the manager, but OnUnLoad is called for all of
        // them.
        if (Asset(i)->mpAsset != nullptr) {
            gRillAssetManager.AssetClientRemove(Asset(i));
        }
        Asset(i)->OnUnLoad(nullptr, 0, nullptr);
    }
    m_RootGroup.Remove(&m_HomeMenuBannedImage);
    m_RootGroup.UnRegister();
    m_HomeMenuBannedImage.UnRegister();
    m_State = eState_Uninitialised;
    // Forgets held buttons, so a HOME button still down after the next Initialise counts as a new
    // press.
    for (bool& latch : m_PressLatch) {
        latch = false;
    }
}

// The state machine runs before the fade, so a fade started in this step is also processed in it.
// The result is true in every state, so this object does not hold back later objects or the
// screen; the pause is done by other means.
bool WiiHomeMenuController::Process(int) {
    UpdateStateMachine();
    m_FadeScreen.Process(0);
    return true;
}

// Replaces any running timed ban instead of extending it: 30 seconds followed at once by 5 leaves
// 5. The separate mBanned flag is not touched.
void WiiHomeMenuController::BanFor(float seconds, bool doNotDisplayIcon) {
    m_ManualBanStartTime = InGameNow();
    m_ManualBanTimeSeconds = seconds;
    m_DoNotDisplayBannedIconDuringManualBan = doNotDisplayIcon;
}

// Reports a new HOME press on any remote. A latch per remote turns the held button into a single
// press: it is set on the first step the button is seen down and cleared when it is seen up. The
// loop does not stop at the first press, so the latches of all readable remotes stay current.
bool WiiHomeMenuController::TestActivateNow() {
    bool pressed = false;
    for (s32 remote = 0; remote < kRemotes; ++remote) {
        const u8* data = PlatformPadManager::GetPadData(remote);
        // An unreadable remote keeps its latch, so a short dropout while HOME is held does not
        // count as a second press.
        if (!PlatformPadManager::PadConnected(remote) || data == nullptr || data[PlatformPadManager::kErr] != 0) {
            continue;
        }
        // The button word is stored high byte first: bytes 0x80 and 0x00 give 0x8000.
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

// The comparison includes equality, so even a ban of 0 seconds holds for as long as the in-game
// clock still shows its start time. mBanned bans without a time limit.
bool WiiHomeMenuController::IsBanned() const {
    return SecondsSince(m_ManualBanStartTime) <= m_ManualBanTimeSeconds || mBanned;
}

// True blocks the menu. A single asset without data is enough, since the library is handed those
// buffers directly; so is an existing strap reminder task or a ban.
bool WiiHomeMenuController::TestDoNotActivateNow() const {
    const WiiHomeMenuAssetClient* const clients[kAssets] = {&m_configTxtAsset,   &m_homeCsvAsset,      &m_homeBtnIconAsset,
                                                            &m_homeButtonSeAsset, &m_SpeakerSeAsset, &m_homeBtnAssets};
    for (const WiiHomeMenuAssetClient* client : clients) {
        if (client->GetData() == nullptr) {
            return true;
        }
    }
    return Presentation::Task_WiiStrapReminder::GetSingletonPtr() != nullptr || IsBanned();
}

// The silence flag counts only while a ban holds. A press refused for a missing asset or the strap
// reminder, with no ban, therefore still shows the icon.
bool WiiHomeMenuController::TestDoNotDisplayBannedIcon() const {
    return IsBanned() && m_DoNotDisplayBannedIconDuringManualBan;
}

void WiiHomeMenuController::UpdateStateMachine() {
    bool press = false;
    if (m_State != eState_HomeMenuActive) {
        // Uses the pad-read flag as it stood before this step, then switches reads on.
        // TestActivateNow runs in the fading and icon states too: their presses are dropped, but
        // the latches are kept, so a HOME button held until the state returns to inactive does not
        // open the menu.
        press = PlatformPadManager::m_EnablePadReads && TestActivateNow();
        PlatformPadManager::EnablePadReads(true);
    } else {
        PlatformPadManager::EnablePadReads(false);
    }
    switch (m_State) {
        case eState_Inactive:
            if (!press) {
                break;
            }
            if (TestDoNotActivateNow()) {
                if (!TestDoNotDisplayBannedIcon()) {
                    m_DisplayBannedStartTime = InGameNow();
                    ++m_BlockedIconsShown;
                    EnterState(eState_DisplayHomeMenuBlocked);
                }
            } else {
                m_FadeScreen.Fade(1.0f, kFadeMilliseconds);
                EnterState(eState_FadingDown);
                // The game is paused as the fade begins, not when the menu opens, so it stands
                // still while the screen darkens.
                PauseGame();
            }
            break;
        case eState_FadingDown: {
            const AudioPauseState audio = gAudioManager.GetPauseState();
            // Audio that this object did not pause is not waited for. Otherwise a completed pause
            // is enough, and so is one already being lifted, as waiting for the paused state could
            // then hold the screen dark.
            const bool audioSettled = !m_iPausedTheAudio || audio == eAudioPaused || audio == eAudioFadeToUnPause ||
                                      audio == eAudioUnPaused || audio == eAudioFadeToGame;
            if (!m_FadeScreen.IsFading() && audioSettled) {
                EnterState(eState_HomeMenuActive);
                // PauseGame has already paused the movie; this catches one that is running again
                // by the end of the fade.
                if (Morwel::FMV::CMoviePlayerController* movies = Movies(); movies != nullptr && movies->IsStarted() && !movies->IsPaused()) {
                    movies->Pause();
                }
                ActivateHomeMenu();
            }
            break;
        }
        case eState_FadingUp:
            if (!m_FadeScreen.IsFading()) {
                EnterState(eState_Inactive);
                // The game resumes only once the picture is fully back.
                UnPauseGame();
            }
            break;
        case eState_DisplayHomeMenuBlocked:
            if (SecondsSince(m_DisplayBannedStartTime) > kBlockedIconSeconds) {
                EnterState(eState_Inactive);
            }
            break;
        default:
            break;
    }
}

// Undone by UnPauseGame. The platform pause flag and the pointers are not handled here but in
// ActivateHomeMenu, after the fade down.
void WiiHomeMenuController::PauseGame() {
    InputManager::StopAllRumble();
    if (gHomeMenuHooks.stopSpeakers != nullptr) gHomeMenuHooks.stopSpeakers();
    gAudioManager.PauseGame(0);
    if (gHomeMenuHooks.pausePopups != nullptr) gHomeMenuHooks.pausePopups(true);
    if (audio::MusicHandler* music = (gAudioMain != nullptr ? gAudioMain->GetMusicHandler() : nullptr)) music->HoldAll();
    audio::helper::SetMixerFader(MasterFader(), 0.0f, 0);
    if (Morwel::FMV::CMoviePlayerController* movies = Movies()) movies->Pause();
    // The audio's own step, so that the pause has taken effect before the menu's check.
    gAudioManager.SimUpdate();
}

void WiiHomeMenuController::UnPauseGame() {
    GameState::SetPlatformTRCPaused(false);
    gAudioManager.UnPauseGame(0);
    if (gHomeMenuHooks.pausePopups != nullptr) gHomeMenuHooks.pausePopups(false);
    if (audio::MusicHandler* music = (gAudioMain != nullptr ? gAudioMain->GetMusicHandler() : nullptr)) music->UnHoldAll();
    for (s32 remote = 0; remote < kRemotes; ++remote) {
        // Restores the states saved by ActivateHomeMenu. This relies on the fade up being entered
        // only from the active menu, so the saved values belong to this opening.
        PlatformPadManager::SetPointerActive(remote, ms_bPrevPointerState[remote]);
    }
    if (Morwel::FMV::CMoviePlayerController* movies = Movies(); movies != nullptr && movies->IsPaused()) {
        movies->UnPause();
    }
    audio::helper::SetMixerFader(MasterFader(), 1.0f, 0);
}

// Opens the menu behind the dark screen. Each setting is saved before it is changed:
// anti-aliasing, the pointers, the display rate and the module states. A new change made here
// needs its counterpart in DeactivateHomeMenu or UnPauseGame.
void WiiHomeMenuController::ActivateHomeMenu() {
    ++m_TimesOpened;
    ms_SavedAntiAliasMode = Scene::s_AntiAlias;
    Scene::s_AntiAlias = ANTIALIAS_NONE;
    GameState::SetPlatformTRCPaused(true);
    PlatformPadManager::m_InHomeMenu = true;

    for (s32 remote = 0; remote < kRemotes; ++remote) {
        // Must be read before SetPointerActive overwrites it.
        ms_bPrevPointerState[remote] = PlatformPadManager::m_PointerInfo[remote].m_IsActive;
        // The pad layer's flag and the pointer camera it drives.
        PlatformPadManager::SetPointerActive(remote, true);
        KPADEnableDPD(remote);
        if (gHomeMenuHooks.setDefaultPointerRect != nullptr) gHomeMenuHooks.setDefaultPointerRect(remote);
        sKpadsLastGoodCount[remote] = 0;
    }
    InputManager::StopAllRumble();
    if (gHomeMenuHooks.stopSpeakers != nullptr) gHomeMenuHooks.stopSpeakers();
    // Drops samples from an earlier opening, so that its pointer position and buttons do not
    // reappear.
    std::memset(sKpadsLastGood, 0, sizeof sKpadsLastGood);

    m_hbInfo = HBMDataInfo{};
    m_hbInfo.layoutBuf = m_homeBtnAssets.GetData();
    m_hbInfo.spkSeBuf = m_SpeakerSeAsset.GetData();
    m_hbInfo.msgBuf = m_homeCsvAsset.GetData();
    m_hbInfo.configBuf = m_configTxtAsset.GetData();
    m_hbInfo.configBufSize = m_configTxtAsset.GetSize();
    m_hbInfo.sound_callback = DummyHBMSoundCallback;
    m_hbInfo.backFlag = 0;
    m_hbInfo.region = SCGetLanguage();
    m_hbInfo.cursor = 0;
    m_hbInfo.messageFlag = 0;
    m_hbInfo.frameDelta = 1.0f;
    // The horizontal factor equals 416 / 304 = 1.3684211, the ratio of the wide and 4:3
    // half-widths that DrawWiiHomeMenu uses.
    m_hbInfo.adjust = {1.3684211f, 1.0f};
    m_hbInfo.pAllocator = nullptr;

    // Without both buffers the state is still active, but TestReturnNow closes the menu on the
    // next rendered frame, so the game resumes.
    m_LibraryCreated = m_Buffer != nullptr && m_SoundBuffer != nullptr;
    if (!m_LibraryCreated) {
        return;
    }
    m_hbInfo.mem = m_Buffer;
    m_hbInfo.memSize = kBufferSize;
    HBMCreate(&m_hbInfo);
    HBMInit();
    const cRenderFrameWork* frames = cRenderFrameWork::GetMe();
    // 1.5 lies between 4:3 (1.33) and 16:9 (1.78), so this selects wide displays.
    if (frames != nullptr && frames->GetDisplayAspect() > 1.5f) {
        HBMSetAdjustFlag(TRUE);
    }
    HBMCreateSound(m_homeButtonSeAsset.GetData(), m_SoundBuffer, kSoundBufferSize);
    Morwel::Clocks::Dispatcher::SetRenderRate(1.0f / RefreshRate());
    mOldMaxDisplayRateEnable = Scene::MaxDisplayRate_Enable;
    mOldMaxDisplayRate = static_cast<s32>(Scene::MaxDisplayRate);
    Scene::SetMaxDisplayRate(true, 1);
    for (u32 i = 0; i < 3; ++i) {
        // A module may already be disabled for another reason; the saved value keeps
        // DeactivateHomeMenu from enabling it.
        mOldModuleDisabledState[i] = kStoppedModules[i]->mIsModuleDisabled;
        kStoppedModules[i]->mIsModuleDisabled = true;
    }
    m_ModulesSaved = true;
    // Installed last, so that drawing cannot reach the library before it has been created.
    Scene::msPreDrawDoneCallback = DrawWiiHomeMenu;
}

// Puts back what ActivateHomeMenu changed, apart from the platform pause flag and the pointers,
// which wait for UnPauseGame after the fade up.
void WiiHomeMenuController::DeactivateHomeMenu() {
    Scene::s_AntiAlias = static_cast<eAntiAlias>(ms_SavedAntiAliasMode);
    if (m_LibraryCreated) {
        if (m_SoundBuffer != nullptr) {
            HBMDeleteSound();
        }
        if (m_Buffer != nullptr) {
            // The callback goes first: DrawWiiHomeMenu calls into the library, which no longer
            // exists after HBMDelete.
            Scene::msPreDrawDoneCallback = nullptr;
            HBMDelete();
            PlatformPadManager::SetExtensionCallback();
        }
    }
    // What only a created menu changed is put back only then: a menu without its buffers must not undo
    // a display rate or module state that someone else set meanwhile.
    if (m_ModulesSaved) {
        Scene::SetMaxDisplayRate(mOldMaxDisplayRateEnable, mOldMaxDisplayRate);
        Morwel::Clocks::Dispatcher::ResetRenderRate(RefreshRate());
        for (u32 i = 0; i < 3; ++i) {
            if (!mOldModuleDisabledState[i]) {
                kStoppedModules[i]->mIsModuleDisabled = false;
            }
        }
        m_ModulesSaved = false;
    }
    m_LibraryCreated = false;
    if (gHomeMenuHooks.speakersMenuClosed != nullptr) gHomeMenuHooks.speakersMenuClosed();
    PlatformPadManager::m_InHomeMenu = false;
}

// Steps the library by one frame and returns true when the menu should close. It is called from
// Render, so the menu advances per rendered frame rather than per logic step. The input must be
// built before HBMCalc, and the selection is read after it.
bool WiiHomeMenuController::TestReturnNow() {
    // A menu whose library was never created has nothing to choose with: it counts as closed at once.
    if (!m_LibraryCreated) {
        ++m_ClosedBy[0];
        return true;
    }
    HBMControllerData data{};
    ConstructControllerData(data);
    HBMCalc(&data);
    HBMUpdateSound();
    const s32 selected = HBMGetSelectBtnNum();
    switch (selected) {
        case HBM_SELECT_HOMEBTN:
            ++m_ClosedBy[0];
            return true;
        case HBM_SELECT_BTN1:
            ++m_ClosedBy[1];
            PlatformTrace("WiiHomeMenuController: back to the console's menu\n");
            // The request is followed by the normal closing path, because true is returned as for
            // a plain close.
            NGCResetButton::ReturnToMenu();
            return true;
        case HBM_SELECT_BTN2:
            ++m_ClosedBy[2];
            PlatformTrace("WiiHomeMenuController: reset\n");
            NGCResetButton::ResetSystem();
            return true;
        default:
            return false;
    }
}

// Fills one entry per remote for the library. The pointer position is held through short losses of
// tracking, while the buttons keep following the current sample, so a remote aimed off the screen
// can still press.
void WiiHomeMenuController::ConstructControllerData(HBMControllerData& data) {
    for (s32 remote = 0; remote < kRemotes; ++remote) {
        HBMKPadData& pad = data.wiiCon[remote];
        u32 type = 0;
        const s32 probe = WPADProbe(remote, &type);
        pad.use_devtype = type;
        s32 read = 0;
        {
            // The pad layer's sample ring is read under its lock.
            const BOOL level = OSDisableInterrupts();
            read = KPADRead(remote, sKpads[remote], KPAD_MAX_READ_BUFS);
            OSRestoreInterrupts(level);
        }
        if (read <= 0) {
            read = 0;
            // The fallback below reads slot 0 even when nothing was read; clearing it makes the
            // buttons read as released instead of repeating old ones.
            sKpads[remote][0] = KPADStatus{};
        }
        KPADStatus& lastGood = sKpadsLastGood[remote];
        // These probe results still count as a usable remote. With any other, such as -1, the
        // library gets a null sample and a pointer off the screen.
        if (probe == 0 || probe == -2 || probe == -3 || probe == -4 || probe == -7) {
            KPADStatus* chosen = nullptr;
            for (s32 i = 0; i < read; ++i) {
                const KPADStatus& sample = sKpads[remote][i];
                if (sample.dpd_valid_fg > 0 && sample.wpad_err == 0) {
                    lastGood = sample;
                    sKpadsLastGoodCount[remote] = 0;
                    chosen = &lastGood;
                }
            }
            if (chosen == nullptr) {
                // The counter is tested before it is raised. If kLostPointerFrames were 3, the
                // frames without a valid pointer would see 0, 1, 2, 3 and 4, and the fifth would
                // move the pointer away.
                if (sKpadsLastGoodCount[remote] > kLostPointerFrames) {
                    // Pointer coordinates run from -1 to 1 across the screen, so -2 lies clearly
                    // outside it and no button can be hovered.
                    lastGood.pos = {-2.0f, -2.0f};
                    sKpadsLastGoodCount[remote] = 0;
                }
                const KPADStatus& newest = sKpads[remote][0];
                lastGood.hold = newest.hold;
                lastGood.trig = newest.trig;
                lastGood.release = newest.release;
                ++sKpadsLastGoodCount[remote];
                chosen = &lastGood;
            }
            // Points into sKpadsLastGood and not into a local, so the sample outlives this call
            // and is still there when HBMCalc reads it.
            pad.kpad = chosen;
            pad.pos = chosen->pos;
            // Replaces the probed type, which therefore reaches the library only for remotes
            // rejected by the test above.
            pad.use_devtype = 0;
        } else {
            lastGood.pos = {-2.0f, -2.0f};
            sKpadsLastGoodCount[remote] = 0;
            pad.kpad = nullptr;
            pad.pos = {-2.0f, -2.0f};
        }
    }
}

// Besides drawing, this is where the open menu is polled and closed. It also sets ms_bRenderMenu,
// which DrawWiiHomeMenu checks later in the frame, so every state has to set it.
void WiiHomeMenuController::Render(int layer) {
    switch (m_State) {
        case eState_FadingDown:
        case eState_FadingUp:
            m_FadeScreen.Render(layer);
            ms_bRenderMenu = false;
            break;
        case eState_HomeMenuActive:
            if (TestReturnNow()) {
                // The library is taken down while the fade still covers the screen. The flag is
                // set to true once more below, but a created menu's callback has been cleared by
                // then, so it is not drawn again.
                DeactivateHomeMenu();
                m_FadeScreen.Fade(0.0f, kFadeMilliseconds);
                EnterState(eState_FadingUp);
            }
            m_FadeScreen.Render(layer);
            ms_bRenderMenu = true;
            if (::Screen::m_TVAspectType == eTVASPECT_4_3) {
                RenderRegionManager::Copy_YScale = 1.0f;
            }
            break;
        case eState_DisplayHomeMenuBlocked: {
            // The icon is drawn in the full-screen region and the caller's region is put back
            // afterwards. If no such region exists, the icon is drawn in the active one.
            const s32 previous = RenderRegionManager::active_RenderRegion;
            const s32 fullscreen = RenderRegionManager::GetRegionHandle("fullscreen");
            if (fullscreen != RenderRegionManager::INVALID_RENDERREGION_HANDLE) {
                RenderRegionManager::SetActiveRenderRegion(fullscreen);
            }
            ms_bRenderMenu = false;
            cMatrix identity;
            identity.BuildIdentity();
            m_RootGroup.Render(identity);
            if (fullscreen != RenderRegionManager::INVALID_RENDERREGION_HANDLE) {
                RenderRegionManager::SetActiveRenderRegion(previous);
            }
            break;
        }
        default:
            ms_bRenderMenu = false;
            break;
    }
}

// Draws the menu over the whole screen as the scene's callback. It sets up its own viewport,
// projection and vertex state, so it does not depend on what the scene left behind.
void WiiHomeMenuController::DrawWiiHomeMenu() {
    if (!ms_bRenderMenu) {
        return;
    }
    const f32 width = static_cast<f32>(::Screen::current_ScreenWidth);
    const f32 height = static_cast<f32>(::Screen::current_ScreenHeight);
    GXSetViewport(0.0f, 0.0f, width, height, 0.0f, 1.0f);
    GXSetScissor(0, 0, ::Screen::current_ScreenWidth, ::Screen::current_ScreenHeight);
    const f32 top = 228.0f;
    const f32 bottom = -228.0f;
    // Half of the visible width: 417.25 units on a 16:9 screen and 304 on others, so 834.5 or 608
    // units across, against 456 units of height.
    const f32 right = ::Screen::m_TVAspectType == eTVASPECT_16_9 ? 416.0f + 1.25f : 304.0f;
    const f32 left = -right;
    const f32 nearZ = 0.0f;
    const f32 farZ = 500.0f;
    Mtx44 projection = {};
    // For 4:3 this is 2 / 608, which maps x = 304 to 1 and x = -304 to -1. The offset in column 3
    // is zero because left and right mirror each other.
    projection[0][0] = 2.0f / (right - left);
    projection[0][3] = -(right + left) / (right - left);
    projection[1][1] = 2.0f / (top - bottom);
    projection[1][3] = -(top + bottom) / (top - bottom);
    // Maps depth to the -1 to 0 range that GX expects: z = 0 gives -1, and z = -500 gives 1 - 1 =
    // 0.
    projection[2][2] = -1.0f / (farZ - nearZ);
    projection[2][3] = -farZ / (farZ - nearZ);
    projection[3][3] = 1.0f;
    GXSetProjection(projection, GX_ORTHOGRAPHIC);
    GXSetNumChans(1);
    // No texture coordinates and a single stage that passes the vertex colour through, which
    // matches the position and colour format declared below.
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
    GXSetZMode(TRUE, GX_LEQUAL, TRUE);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    HBMDraw();
}

}  // namespace FE
