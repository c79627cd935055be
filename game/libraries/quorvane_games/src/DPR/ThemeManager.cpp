#include "DPR/ThemeManager.h"

#include "DPR/DPR.h"
#include "StreamManager.h"

ThemeManager gThemeManager;

namespace {

constexpr const char* kThemeStreams[ThemeManager::e_NUM_THEMES] = {"Theme_Penthouse", "Theme_LasVegas", "Theme_Tokyo",
                                                                    "Theme_GameShow"};

}  // namespace

const char* ThemeManager::GetStreamName(s32 theme) {
    return theme >= 0 && theme < e_NUM_THEMES ? kThemeStreams[theme] : nullptr;
}

void ThemeManager::Init() {
    m_PendingLoadID = 0;
    m_AutomatedSelection = false;
    m_bVisiting = false;
}

void ThemeManager::Load() { Load(GetCurrentTheme()); }

void ThemeManager::Load(s32 theme) {
    gStreamManager.Unload(StreamManager::eTHEME, nullptr, 0);
    if (GetStreamName(theme) == nullptr || !gStreamManager.Load(StreamManager::eTHEME, GetStreamName(theme), 0, nullptr)) {
        gStreamManager.Load(StreamManager::eTHEME, GetStreamName(e_PENTHOUSE), 0, nullptr);
        return;
    }
    m_CurrentLoadedTheme = theme;
    // The game-show theme is lent to the show; it never becomes the room's theme.
    if (theme != e_GAMESHOW) {
        m_CurrentTheme = theme;
    }
}

void ThemeManager::TriggerAutomatedSelection(s32 theme) {
    m_AutomatedSelection = true;
    m_PendingLoadID = theme;
}

void ThemeManager::Update() {
    if (!m_AutomatedSelection) {
        return;
    }
    m_AutomatedSelection = false;
    if (m_PendingLoadID != m_CurrentLoadedTheme) {
        Load(m_PendingLoadID);
    }
    if (DPR* hub = DPR::GetHub()) {
        hub->ChangeState(DPR::e_GAME_POD);
    }
}
