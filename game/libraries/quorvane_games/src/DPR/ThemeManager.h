#pragma once
// The hub's room themes: each theme is a separately streamed set of room assets. The manager loads the
// current theme's stream with the hub, and a theme visit (from the pod wall) switches to the theme it
// was asked for, then hands the hub back to the wall. The overlay and camera of the visit are not built.
// The current theme is kept here until the profiles keep it. Main thread only.
#include "DPR/DprSubSystem.h"
#include "Profile/ISaveData.h"
#include "platform/types.h"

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
    // The theme's stream name; null outside the table.
    static const char* GetStreamName(s32 theme);

    virtual ~ThemeManager() = default;
    void Init() override;
    // Loads the current theme.
    void Load() override;
    bool IsActive() override { return m_bVisiting; }
    void Activate() override { m_bVisiting = true; }
    void Deactivate() override { m_bVisiting = false; }
    // A visit asked to switch theme loads it and returns the hub to the pod wall.
    void Update() override;

    // Requests the theme's stream; an id outside the table, or a refused request, loads theme 0.
    void Load(s32 theme);
    s32 GetCurrentTheme() const { return m_CurrentTheme; }
    bool HaveTheme(s32 theme) const { return theme >= 0 && theme < e_NUM_THEMES; }
    // The next visit switches to the theme at once, showing no choices.
    void TriggerAutomatedSelection(s32 theme);

    s32 m_CurrentTheme = e_PENTHOUSE;
    s32 m_PendingLoadID = 0;
    s32 m_CurrentLoadedTheme = -1;
    bool m_AutomatedSelection = false;
    bool m_bVisiting = false;
};

extern ThemeManager gThemeManager;
