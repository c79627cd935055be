#pragma once
// The HOME-button menu controller: watches the four remotes for a new press of HOME; when the menu may
// open it fades the screen down, pauses the game's sound, movie, popups and music, hands the screen and
// the remotes to the platform's menu library, and when the player closes the menu restores everything
// and fades back up. Choosing the console's menu or reset leaves the program through the reset-button
// handler. When the menu may not open (its six asset files missing, a strap reminder running, a ban) a
// press shows the blocked icon for 1.5 s of in-game time, unless a ban asks for no icon. The flows ban
// the menu outright (`mBanned`) or for a while (`BanFor`). It owns the fade screen used around the menu
// and is the first shared object of the 2D layer's layer 1. Main thread only.
#include "Maths/cTime.h"
#include "Rill/RillAssetManager.h"
#include "platform/hbm.h"
#include "platform/kpad.h"
#include "platform/types.h"
#include "presentation/frontend2D/SharedObject.h"
#include "presentation/frontend2D/shared/FadeScreen.h"
#include "presentation/frontend2D/ui_component/UIComponents.h"

namespace FE {

// Keeps the address and size of one of the menu's loaded files.
class WiiHomeMenuAssetClient : public cRillAssetClient {
public:
    void OnLoad(void* data, u32 size, const cRillFileIdentifier*) override { Keep(data, size); }
    void OnUnLoad(void*, u32, const cRillFileIdentifier*) override { Keep(nullptr, 0); }
    void OnRelocate(void* data, u32 size, const cRillFileIdentifier*) override { Keep(data, size); }

    void* GetData() const { return mpData; }
    u32 GetSize() const { return mSize; }

private:
    void Keep(void* data, u32 size) {
        mpData = data;
        mSize = size;
    }
};

// The menu's files are the menu library's own: the handler takes them as they are.
class WiiHomeMenuAssetHandler : public cRillAssetHandler {
public:
    static constexpr const char* kTypeName = "WiiHomeMenuAsset";
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
};

// What the controller asks of the game above this library (popups, the remotes' speakers and on-screen
// pointers); start-up installs them. Each may be left null.
struct HomeMenuHooks {
    void (*pausePopups)(bool pause) = nullptr;
    void (*stopSpeakers)() = nullptr;
    void (*speakersMenuClosed)() = nullptr;
    void (*setDefaultPointerRect)(s32 remote) = nullptr;
};
extern HomeMenuHooks gHomeMenuHooks;

class WiiHomeMenuController : public ISharedObject {
public:
    static constexpr s32 kRemotes = 4;
    static constexpr u16 kHomeButton = 0x8000;
    static constexpr float kBlockedIconSeconds = 1.5f;
    static constexpr float kStartBanSeconds = 5.0f;
    static constexpr u32 kFadeMilliseconds = 200;
    static constexpr u32 kBufferSize = 0x80000;
    static constexpr u32 kSoundBufferSize = 0x18700;
    static constexpr u32 kLostPointerFrames = 30;
    static constexpr s32 kAssets = 6;

    enum State : s32 {
        eState_Uninitialised = 0,
        eState_Inactive = 1,
        eState_FadingDown = 2,
        eState_HomeMenuActive = 3,
        eState_FadingUp = 4,
        eState_DisplayHomeMenuBlocked = 5,
    };

    WiiHomeMenuController();

    // Only while uninitialised: the fade screen, the blocked icon, the six asset clients, both buffers,
    // and a ban for the first five seconds.
    void Initialise() override;
    void DeInitialise() override;
    // Answers true.
    bool Process(int) override;
    void Render(int) override;

    void BanFor(float seconds, bool doNotDisplayIcon);
    // A new press of HOME on any connected remote without a pad error; HOME must be released before it
    // counts again.
    bool TestActivateNow();
    // An asset missing, a strap reminder running, or a ban.
    bool TestDoNotActivateNow() const;
    // Banned outright or by a ban still running.
    bool IsBanned() const;
    bool TestDoNotDisplayBannedIcon() const;
    // Builds the controller record, runs the library's frame and reads its choice: true when the menu
    // closes (0) or the program leaves (1 console menu, 2 reset).
    bool TestReturnNow();
    void ConstructControllerData(HBMControllerData& data);
    State GetState() const { return m_State; }

    // The pre-draw-done callback: the library's drawing, after the frame.
    static void DrawWiiHomeMenu();
    static s32 DummyHBMSoundCallback(s32, s32) { return 0; }

    State m_State = eState_Uninitialised;
    FadeScreen m_FadeScreen;
    cTime m_DisplayBannedStartTime = cTime(0);
    UIComponentBitmap m_HomeMenuBannedImage;
    UIComponentGroup m_RootGroup;
    cTime m_ManualBanStartTime = cTime(0);
    float m_ManualBanTimeSeconds = 0.0f;
    bool m_DoNotDisplayBannedIconDuringManualBan = false;
    s32 m_GameState = 0;
    bool m_iPausedTheAudio = false;
    bool m_bPausedTheCutsceneAudio = false;
    WiiHomeMenuAssetClient m_configTxtAsset;
    WiiHomeMenuAssetClient m_homeCsvAsset;
    WiiHomeMenuAssetClient m_homeBtnIconAsset;
    WiiHomeMenuAssetClient m_homeBtnAssets;
    WiiHomeMenuAssetClient m_homeButtonSeAsset;
    WiiHomeMenuAssetClient m_SpeakerSeAsset;
    HBMDataInfo m_hbInfo{};
    void* m_Buffer = nullptr;
    void* m_SoundBuffer = nullptr;
    bool mBanned = false;
    bool mOldMaxDisplayRateEnable = false;
    s32 mOldMaxDisplayRate = 2;
    bool mOldModuleDisabledState[3] = {};

    // What the program reports: blocked icons shown, menus opened and closed by each button.
    u32 m_BlockedIconsShown = 0;
    u32 m_TimesOpened = 0;
    u32 m_ClosedBy[3] = {};

    static inline bool ms_bRenderMenu = false;
    static inline s32 ms_SavedAntiAliasMode = 0;
    static inline bool ms_bPrevPointerState[kRemotes] = {};
    static inline KPADStatus sKpads[kRemotes][KPAD_MAX_READ_BUFS] = {};
    static inline KPADStatus sKpadsLastGood[kRemotes] = {};
    static inline u32 sKpadsLastGoodCount[kRemotes] = {};

private:
    void UpdateStateMachine();
    void EnterState(State state);
    void PauseGame();
    void UnPauseGame();
    void ActivateHomeMenu();
    void DeactivateHomeMenu();
    WiiHomeMenuAssetClient* Asset(s32 index);

    bool m_PressLatch[kRemotes] = {};
    bool m_LibraryCreated = false;
    bool m_ModulesSaved = false;
};

extern WiiHomeMenuController gWiiHomeMenuController;

}  // namespace FE
