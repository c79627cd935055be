/*
 * Serialises each profile's saved theme and drives the lift visit in which the player steps
 * through the themes. Loading goes through StreamItem::Set, which picks the completion callback
 * and raises a loading flag; the completion clears it, and Update does nothing but tick its timer
 * until then. A switch asks for the doors to close, loads the pending theme, then has
 * UpdateOpenDoors open them again and choose between more browsing and leaving. Activate has to
 * run before the visit, because Deactivate compares the saved theme with the one noted there.
 */
#include "DPR/ThemeManager.h"

#include "Common/Endian.h"
#include "Common/PlatformTrace.h"
#include "DPR/DPR.h"
#include "DPR/GamePod.h"
#include "DPR/Lift.h"
#include "DPR/StatsManager.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/DPR/cFeMyStuff.h"
#include "Jukebox/QuorvaneMusicPlayer.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGames.h"
#include "QuorvaneRailCamera.h"
#include "Wii/Pointer.h"
#include "input/InputManager.h"
#include "presentation/AnimManager/AnimManager.h"

ThemeManager gThemeManager;
SaveDataArray<ThemeManager_SaveData> gThemeManager_SaveData;

void ThemeManager_SaveData::Serialise(OutputStream& out) const {
    unsigned char bytes[kSerialisedSize];
    // Theme 2 is stored as the bytes 00 00 00 02.
    Zeph::Endian::big_put(bytes, static_cast<u32>(m_AssetID), 4);
    out.Write(bytes, static_cast<s32>(kSerialisedSize));
}

bool ThemeManager_SaveData::Deserialise(InputStream& in) {
    unsigned char bytes[kSerialisedSize];
    // A short read returns before m_AssetID is touched, so the record keeps the value it had.
    if (in.Read(bytes, static_cast<s32>(kSerialisedSize)) != static_cast<s32>(kSerialisedSize)) {
        PlatformTrace("ThemeManager_SaveData::Deserialise - WARNING profile %d: the stream does not hold the whole %u-byte record\n",
                      mProfileIndex, kSerialisedSize);
        return false;
    }
    // The cast back to signed matters for the range check: stored bytes FF FF FF FF become -1,
    // which HaveTheme rejects, and the theme falls back to 0.
    const s32 theme = static_cast<s32>(Zeph::Endian::big_get(bytes, 4));
    m_AssetID = ThemeManager::HaveTheme(theme) ? theme : 0;
    return true;
}

namespace {

// Indexed by theme id, so the order has to follow the Theme enum.
constexpr const char* kThemeStreams[ThemeManager::e_NUM_THEMES] = {"Theme_Penthouse", "Theme_LasVegas", "Theme_Tokyo",
                                                                    "Theme_GameShow"};
// Loaded beside the game-show theme, by the room theme it replaced.
constexpr const char* kGameShowThemeStreams[ThemeManager::e_GAMESHOW] = {
    "GameShow_Penthouse_Theme", "GameShow_LasVegas_Theme", "GameShow_Tokyo_Theme"};
constexpr const char* kThemeEntity = "Theme";
// The enter animation starts in Activate, the leave animation on the back button, and the return
// animation in an automated visit while the doors open.
constexpr const char* kEnterCamera = "fe_gsw_lift_cam_08";
constexpr const char* kLeaveCamera = "Camera_Lift_to_Gamepod";
constexpr const char* kReturnCamera = "fe_lift_gsw_lift_Environment_cam";

// Can be null, so callers test it before reading or writing the theme.
ThemeManager_SaveData* MainRecord() { return gThemeManager_SaveData.GetByProfile(-1); }

}  // namespace

const char* ThemeManager::GetStreamName(s32 theme) { return HaveTheme(theme) ? kThemeStreams[theme] : nullptr; }

const char* ThemeManager::StateName(State state) {
    // In State order from e_ENTER = 0. e_NONE is -1 and would index before the array, hence the
    // range test.
    static constexpr const char* kNames[] = {"e_ENTER", "e_UPDATE", "e_SWITCH_CLOSE_DOORS", "e_SWITCH_UNLOAD_PACK",
                                             "e_SWITCH_OPEN_DOORS", "e_LEAVE"};
    return state >= e_ENTER && state <= e_LEAVE ? kNames[state] : "e_NONE";
}

// [SECTION] Theme stream

ThemeManager::StreamItem::StreamItem() : streamCb{this, &StreamItem::OnLoadComplete} {}

// Has to run before the stream is requested, because the request takes name and streamCb from
// here.
void ThemeManager::StreamItem::Set(s32 theme) {
    if (!HaveTheme(theme)) {
        theme = e_PENTHOUSE;
    }
    if (theme == e_GAMESHOW) {
        streamCb.func = &StreamItem::OnGameShowThemeLoadComplete;
    } else {
        streamCb.func = &StreamItem::OnLoadComplete;
        // Choosing a room theme is what saves it.
        if (ThemeManager_SaveData* record = MainRecord()) {
            record->m_AssetID = theme;
        }
    }
    // Raised before the request is made, so that a completion has a flag to clear; Load lowers it
    // itself when no request was accepted.
    loading = true;
    name = kThemeStreams[theme];
    // The callbacks are static and get this pointer back as their void* object, so it has to be
    // the item itself.
    streamCb.object = this;
    hybridRef.Register(kThemeEntity);
}

void ThemeManager::StreamItem::OnLoadComplete(void* object, const char*, s32) {
    auto* item = static_cast<StreamItem*>(object);
    // Update returns early while this is set, so clearing it lets a visit in progress go on.
    item->loading = false;
    item->hybridRef.Register(kThemeEntity);
    gGamePod.ReturnFromChangeTheme();
}

void ThemeManager::StreamItem::OnGameShowThemeLoadComplete(void* object, const char*, s32) {
    auto* item = static_cast<StreamItem*>(object);
    item->loading = false;
    item->hybridRef.Register(kThemeEntity);
}

// [SECTION] Subsystem

void ThemeManager::Init() {
    // Resets the visit but not the record of what was loaded: m_CurrentLoadedTheme and
    // m_LastLoadedID keep their values.
    m_State = e_NONE;
    m_Timer.Reset();
    m_ThemeSelectScreen = nullptr;
    m_PendingLoadID = 0;
    m_AutomatedSelection = false;
    m_Theme.hybridRef.Register(kThemeEntity);
}

void ThemeManager::Load() { Load(GetCurrentTheme()); }

void ThemeManager::Load(s32 theme) {
    if (!HaveTheme(theme)) {
        theme = e_PENTHOUSE;
    }
    // Read before the new theme overwrites it, because the game-show companion is chosen by the
    // room theme being replaced.
    const s32 previous = m_CurrentLoadedTheme;
    // The companion goes first whatever comes next, so a room theme never keeps the game-show
    // stream of an earlier load.
    HubStreams().Unload(StreamManager::eGAMESHOW, nullptr, 0);
    m_Theme.Set(theme);
    s32 loaded = theme;
    // True means only that the request was accepted; loading stays set until the completion
    // arrives.
    if (HubStreams().Load(StreamManager::eTHEME, m_Theme.name, 0, &m_Theme.streamCb)) {
        m_CurrentLoadedTheme = theme;
        gStatsManager.OnThemeSelected(static_cast<u32>(theme));
    } else {
        PlatformTrace("ThemeManager::Load - WARNING the stream \"%s\" was refused; loading \"%s\"\n", m_Theme.name,
                      kThemeStreams[e_PENTHOUSE]);
        loaded = e_PENTHOUSE;
        // Set runs again because name and callback still belong to the refused theme, and that may
        // have been the game-show one with its other completion.
        m_Theme.Set(e_PENTHOUSE);
        // With the fallback refused too nothing is on its way, and the visit must not wait for it.
        if (!HubStreams().Load(StreamManager::eTHEME, m_Theme.name, 0, &m_Theme.streamCb)) {
            m_Theme.loading = false;
        }
    }
    if (loaded == e_GAMESHOW) {
        // The companion table has three entries, so any other previous value uses entry 0. After
        // Tokyo (2) the stream is "GameShow_Tokyo_Theme"; with nothing loaded yet (-1), or 3
        // itself, it is "GameShow_Penthouse_Theme".
        const s32 room = previous >= 0 && previous < e_GAMESHOW ? previous : e_PENTHOUSE;
        // No callback is passed, so the visit waits for the theme stream alone and not for this
        // one.
        HubStreams().Load(StreamManager::eGAMESHOW, kGameShowThemeStreams[room], 0, nullptr);
    }
    m_LastLoadedID = loaded;
}

void ThemeManager::LoadNow(s32 theme) {
    // A running visit does its own loading, so this stays out of its way. Negative ids stop here,
    // where Load would have turned them into theme 0.
    if (m_State == e_NONE && theme >= 0 && theme != m_CurrentLoadedTheme) {
        Load(theme);
        m_LastLoadedID = theme;
    }
}

s32 ThemeManager::GetCurrentTheme() const {
    const ThemeManager_SaveData* record = MainRecord();
    return record != nullptr ? record->m_AssetID : e_PENTHOUSE;
}

// Has to come before the visit passes e_ENTER, where the flag is read. The flag lasts until
// Deactivate, and m_PendingLoadID is used once the doors are shut.
void ThemeManager::TriggerAutomatedSelection(s32 theme) {
    m_AutomatedSelection = true;
    m_PendingLoadID = theme;
}

void ThemeManager::Activate() {
    m_State = e_ENTER;
    // Taken before anything can be chosen; Deactivate compares against it.
    m_ThemeOnEnter = GetCurrentTheme();
    PlayCameraAnimation(kEnterCamera);
    // Holds off theme stepping, since HandleInput reads directions only while this timer is
    // stopped. The back button is not held off by it.
    m_Timer.CountDownSeconds(kEnterSeconds);
    if (m_ThemeSelectScreen == nullptr) {
        FlowToGUIScreen();
        if (GUIScreen* screen = GetCurrentGUIScreen()) {
            m_ThemeSelectScreen = screen->SetPackage(PackageIdentifier<cFeThemeSelect>(kOverlayPackage));
        }
    }
}

void ThemeManager::ReleaseOverlay() {
    if (m_ThemeSelectScreen == nullptr) {
        return;
    }
    GUIScreen* screen = GetCurrentGUIScreen();
    // The screen may have been given another package since, and clearing it then would remove
    // someone else's, so only the pointer is dropped.
    if (screen != nullptr && screen->m_Package == m_ThemeSelectScreen) {
        screen->Clear();
    }
    m_ThemeSelectScreen = nullptr;
}

void ThemeManager::Deactivate() {
    m_State = e_NONE;
    // Cleared here so that the next visit offers the choices again unless another automated
    // selection is triggered.
    m_AutomatedSelection = false;
    if (m_Camera != nullptr) {
        m_Camera->EnableRailCam(true);
    }
    ReleaseOverlay();
    gQuorvaneProfileManager.Save();
    // Save alone only marks a save pending, and the pod wall has no save point: a chosen theme would
    // wait for some later one and be lost with the power.
    if (GetCurrentTheme() != m_ThemeOnEnter) {
        gQuorvaneProfileManager.SaveNow();
    }
}

void ThemeManager::PlayMusic(const char* playlist) {
    if (playlist == nullptr) {
        switch (GetCurrentTheme()) {
            case e_LAS_VEGAS:
                playlist = "Playlist_Las_Vegas";
                break;
            case e_TOKYO:
                playlist = "Playlist_Tokyo";
                break;
            // Covers the penthouse as well as any id without a playlist of its own.
            default:
                playlist = "Playlist_New_York";
                break;
        }
    }
    QuorvaneMusic::cQuorvaneMusicPlayer* player = QuorvaneMusic::cQuorvaneMusicPlayer::Instance();
    QuorvaneMusic::cQuorvanePlaylist* found = player->GetPlaylistByName(playlist);
    // Returns before the play mode is changed, so an unknown playlist leaves the player as it was.
    if (found == nullptr) {
        return;
    }
    player->m_PlayMode = QuorvaneMusic::ePlayMode_Random;
    player->SetActivePlaylist(found);
    player->Play();
}

void ThemeManager::PlayCameraAnimation(const char* name) {
    if (m_Camera == nullptr) {
        return;
    }
    if (AnimAssetClient* animation = g_AnimManager.GetAnimData(name)) {
        m_Camera->StartPlayingAnimFile(animation, true);
    }
}

void ThemeManager::UpdateWiiInput(sQuorvaneGameInput&) {
    const u32 controller = InputManager::GetActiveControllerIndex();
    // Keeps the index inside mData before it is written to.
    if (controller >= Wii::Pointer::kControllers) {
        return;
    }
    Wii::gPointer.mData[controller].active = true;
    Wii::gPointer.mData[controller].brisaEffectActive = true;
    if (Wii::gPointer.IsPointerOnScreen(static_cast<s32>(controller), 2)) {
        Wii::gPointer.SetScreenRect(static_cast<s32>(controller), 0.0f, 0.0f, 805.0f, 455.0f);
    }
}

bool ThemeManager::CameraStopped() const {
    // Having no camera counts as stopped; otherwise e_LEAVE would wait forever for one.
    return m_Camera == nullptr || !m_Camera->m_CameraActive || m_Camera->m_Blending == QuorvaneRailCamera::e_NONE;
}

void ThemeManager::SendToOverlay(u32 message) const {
    if (m_ThemeSelectScreen != nullptr) {
        m_ThemeSelectScreen->SendMessageTo(message, FETargetCode(FETARGET_Package));
    }
}

// [SECTION] The visit

void ThemeManager::HandleInput() {
    sQuorvaneGameInput* active = InputManager::GetActiveControllerQuorvaneInput();
    if (active == nullptr) {
        return;
    }
    sQuorvaneGameInput& input = *active;
    UpdateWiiInput(input);
    const auto held = [&input](eQuorvaneInputs button) { return input.aButtons[button].State(); };
    s32 step = 0;
    if (m_Timer.m_State == GameTimer::STATE_STOPPED) {
        // Tested before up and down, so a diagonal push counts as sideways and does not change the
        // theme.
        if (input.LeftStickX > kStickThreshold || held(eDPadRight) || input.LeftStickX < -kStickThreshold || held(eDPadLeft)) {
            // Sideways only holds the selector off for a while.
            m_Timer.CountDownSeconds(kRepeatSeconds);
        } else if (input.LeftStickY > kStickThreshold || held(eDPadDown)) {
            step = 1;
            m_Timer.CountDownSeconds(kRepeatSeconds);
        } else if (input.LeftStickY < -kStickThreshold || held(eDPadUp)) {
            step = -1;
            m_Timer.CountDownSeconds(kRepeatSeconds);
        }
    }
    if (step != 0) {
        // From the saved theme, which the game-show theme never becomes.
        const s32 next = (GetCurrentTheme() + step + e_NUM_THEMES) % e_NUM_THEMES;
        if (next != GetCurrentTheme()) {
            m_PendingLoadID = next;
            m_State = e_SWITCH_CLOSE_DOORS;
        }
    }
    // Read after the step and whatever the timer says, so back wins when both come in one frame:
    // m_State ends as e_LEAVE and the pending theme is not loaded.
    if (input.aButtons[eButton2].Pressed()) {
        PlayCameraAnimation(kLeaveCamera);
        SendToOverlay(FEMSG_Outro);
        m_State = e_LEAVE;
    }
}

// Called every frame, from e_SWITCH_UNLOAD_PACK as well as e_SWITCH_OPEN_DOORS, so it can end the
// switch from either state.
void ThemeManager::UpdateOpenDoors() {
    if (!gLift.AreDoorsOpen()) {
        gLift.OpenDoors();
        if (m_AutomatedSelection) {
            // In an automated visit the return animation starts a moment after the doors are told
            // to open, without waiting for them to finish.
            m_KrumpleAnimTimer.CountDownSeconds(kReturnCameraDelaySeconds);
        }
    } else if (!gLift.AreDoorsTransitioning()) {
        m_State = m_AutomatedSelection ? e_LEAVE : e_UPDATE;
    }
    m_KrumpleAnimTimer.Update();
    if (m_KrumpleAnimTimer.TimedOut()) {
        PlayCameraAnimation(kReturnCamera);
    }
}

void ThemeManager::Update() {
    // Ticks even while a stream loads, so the one-second switch delay runs alongside the load and
    // is not added to it.
    m_Timer.Update();
    // The doors are shut before a switch loads its theme, and this return keeps them shut until
    // the completion arrives.
    if (m_Theme.loading || m_State == e_NONE) {
        return;
    }
    switch (m_State) {
        case e_ENTER: {
            const bool animating = m_Camera != nullptr && m_Camera->m_Blending == QuorvaneRailCamera::e_ANIM &&
                                   m_Camera->m_CameraBlendTimer.m_State == GameTimer::STATE_COUNTING_DOWN;
            // Moves on with less than 1.25 seconds of the flight left, so the overlay appears
            // before the camera arrives: 1300 ms still waits, 1200 ms goes on. The !animating test
            // comes first because m_Camera may be null.
            if (!animating || static_cast<float>(m_Camera->m_CameraBlendTimer.m_Time) / 1000.0f < 1.25f) {
                if (m_AutomatedSelection) {
                    m_State = e_SWITCH_CLOSE_DOORS;
                } else {
                    m_State = e_UPDATE;
                    SendToOverlay(FEMSG_Intro);
                }
            }
            break;
        }
        case e_UPDATE:
            HandleInput();
            break;
        case e_SWITCH_CLOSE_DOORS:
            // The close request is made in one frame; later frames fall through to the wait below
            // until the doors are at rest.
            if (gLift.AreDoorsOpen()) {
                gLift.CloseDoors(true);
                break;
            }
            if (gLift.AreDoorsTransitioning() || gGamePod.m_State == 1 || gGamePod.m_State == 2) {
                break;
            }
            m_Timer.CountDownSeconds(kSwitchSeconds);
            // The wanted theme was the last one loaded, so there is nothing to stream and the
            // doors just open again.
            if (m_LastLoadedID == m_PendingLoadID) {
                m_State = e_SWITCH_OPEN_DOORS;
            } else {
                // Read before Load, which overwrites m_LastLoadedID.
                m_UnloadID = m_LastLoadedID;
                Load(m_PendingLoadID);
                m_LastLoadedID = m_PendingLoadID;
                m_State = e_SWITCH_UNLOAD_PACK;
            }
            break;
        case e_SWITCH_UNLOAD_PACK:
            if (m_Timer.m_State != GameTimer::STATE_STOPPED || HubStreams().IsLoading(StreamManager::eTHEME, nullptr, 0)) {
                UpdateOpenDoors();
            } else {
                m_UnloadID = 0;
                // Set before the call because UpdateOpenDoors may itself move the state on to
                // e_UPDATE or e_LEAVE; the other order would undo that.
                m_State = e_SWITCH_OPEN_DOORS;
                UpdateOpenDoors();
            }
            break;
        case e_SWITCH_OPEN_DOORS:
            UpdateOpenDoors();
            break;
        case e_LEAVE:
            // The hub changes state only once the flight back has ended. m_State stays e_LEAVE
            // here, and Deactivate is what returns it to e_NONE.
            if (CameraStopped()) {
                if (DPR* hub = DPR::GetHub()) {
                    hub->ChangeState(DPR::e_GAME_POD);
                }
                gQuorvaneGames.EnterDPR();
            }
            break;
        case e_NONE:
            break;
    }
}
