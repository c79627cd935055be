#pragma once
// The hub's room themes: each theme is a separately streamed set of room assets, and the main player's
// choice is kept in the profile. The manager loads the saved theme with the hub, switches themes behind
// the closed doors of the lift, and runs the theme visit of the hub: the camera flies to the lift, the
// overlay shows, up and down step through the themes and back leaves; a visit asked for by a theme pod
// switches at once and leaves by itself. It also picks the hub's playlist for the theme and lends the
// game show its theme (3), which is loaded but never saved. Main thread only: stream completions
// arrive from the stream manager inside the main loop's update.
#include "DPR/DprSubSystem.h"
#include "Profile/ISaveData.h"
#include "StreamManager.h"
#include "game_timer/GameTimer.h"
#include "hybrid_reference/HybridRef.h"
#include "platform/types.h"

class cFeThemeSelect;
struct sQuorvaneGameInput;

// A profile's room theme. Stored form: the theme id as one big-endian signed 32-bit word.
class ThemeManager_SaveData : public ISaveData {
public:
    static constexpr u32 kSerialisedSize = 4;

    explicit ThemeManager_SaveData(s32 profileIndex) : ISaveData(profileIndex) { SetDefaults(); }

    void Serialise(OutputStream& out) const override;
    // All or nothing; a stored id that names no theme reads as theme 0.
    bool Deserialise(InputStream& in) override;
    void SetDefaults() override { m_AssetID = 0; }

    s32 m_AssetID;
};

extern SaveDataArray<ThemeManager_SaveData> gThemeManager_SaveData;

class ThemeManager : public DprSubSystem {
public:
    enum Theme : s32 {
        e_PENTHOUSE = 0,
        e_LAS_VEGAS = 1,
        e_TOKYO = 2,
        e_GAMESHOW = 3,
        e_NUM_THEMES = 4,
    };
    enum State : s32 {
        e_NONE = -1,
        e_ENTER = 0,
        e_UPDATE = 1,
        e_SWITCH_CLOSE_DOORS = 2,
        e_SWITCH_UNLOAD_PACK = 3,
        e_SWITCH_OPEN_DOORS = 4,
        e_LEAVE = 5,
    };
    static constexpr float kRepeatSeconds = 0.75f;
    static constexpr float kEnterSeconds = 3.0f;
    static constexpr float kSwitchSeconds = 1.0f;
    static constexpr float kReturnCameraDelaySeconds = 0.2f;
    static constexpr float kStickThreshold = 0.5f;
    static constexpr const char* kOverlayPackage = "ThemeSelectOverlay.fng";

    // The theme's stream name; null outside the table.
    static const char* GetStreamName(s32 theme);
    // The state's name for traces and the report.
    static const char* StateName(State state);

    // The room theme's stream in flight, and where its completion goes.
    struct StreamItem {
        StreamItem();
        // The callback follows the theme (the game-show theme's completion leaves the pod wall alone);
        // a room theme becomes the main profile's saved theme. An id outside the table is taken as 0.
        void Set(s32 theme);
        static void OnLoadComplete(void* item, const char* name, s32 slot);
        static void OnGameShowThemeLoadComplete(void* item, const char* name, s32 slot);

        const char* name = nullptr;
        HybridRef hybridRef;  // the room entity "Theme"
        bool loading = false;
        StreamManager::Callback streamCb;
    };

    virtual ~ThemeManager() = default;
    void Init() override;
    // Loads the saved theme.
    void Load() override;
    bool IsActive() override { return m_State != e_NONE; }
    // The camera flies to the lift and the overlay shows.
    void Activate() override;
    // Back to the rail camera, the overlay goes, and a profile save is asked for.
    void Deactivate() override;
    // The visit's state machine; nothing happens while a theme stream is loading.
    void Update() override;

    // Requests the theme's stream (an id outside the table is taken as 0); a refused request loads theme
    // 0 instead. The game-show theme brings the companion stream of the room theme it replaces.
    void Load(s32 theme);
    // For the lift: loads the theme when idle and it is not the one accepted last.
    void LoadNow(s32 theme);
    // The main profile's saved theme; 0 without a record.
    s32 GetCurrentTheme() const;
    static bool HaveTheme(s32 theme) { return theme >= 0 && theme < e_NUM_THEMES; }
    // The next visit switches to the theme at once, showing no choices.
    void TriggerAutomatedSelection(s32 theme);
    // A null playlist name takes the saved theme's hub playlist; a playlist the player lacks is ignored.
    void PlayMusic(const char* playlist);
    // An animation the animation manager lacks is ignored.
    void PlayCameraAnimation(const char* name);
    // The active pointer on, held to the screen while the remote sees both emitters.
    void UpdateWiiInput(sQuorvaneGameInput& input);

    // Tests only: every handle the manager holds.
    void VisitHandlesForTests(void (*visit)(HybridRef&)) { visit(m_Theme.hybridRef); }

    State m_State = e_NONE;
    s32 m_PendingLoadID = 0;
    s32 m_LastLoadedID = -1;
    s32 m_UnloadID = 0;
    s32 m_CurrentLoadedTheme = -1;
    GameTimer m_Timer;
    GameTimer m_KrumpleAnimTimer;
    bool m_AutomatedSelection = false;
    StreamItem m_Theme;
    cFeThemeSelect* m_ThemeSelectScreen = nullptr;
    // The saved theme when the visit began: leaving with another one writes the save at once.
    s32 m_ThemeOnEnter = -1;

private:
    void HandleInput();
    void UpdateOpenDoors();
    bool CameraStopped() const;
    void SendToOverlay(u32 message) const;
    void ReleaseOverlay();
};

extern ThemeManager gThemeManager;
