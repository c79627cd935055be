#include "DPR/ThemeManager.h"

#include "Common/Endian.h"
#include "Common/PlatformTrace.h"
#include "DPR/DPR.h"
#include "StreamManager.h"

ThemeManager gThemeManager;
SaveDataArray<ThemeManager_SaveData> gThemeManager_SaveData;

void ThemeManager_SaveData::Serialise(OutputStream& out) const {
    unsigned char bytes[kSerialisedSize];
    Zeph::Endian::big_put(bytes, static_cast<u32>(m_AssetID), 4);
    out.Write(bytes, static_cast<s32>(kSerialisedSize));
}

bool ThemeManager_SaveData::Deserialise(InputStream& in) {
    unsigned char bytes[kSerialisedSize];
    if (in.Read(bytes, static_cast<s32>(kSerialisedSize)) != static_cast<s32>(kSerialisedSize)) {
        PlatformTrace("ThemeManager_SaveData::Deserialise - WARNING profile %d: the stream does not hold the whole %u-byte record\n",
                      mProfileIndex, kSerialisedSize);
        return false;
    }
    const s32 theme = static_cast<s32>(Zeph::Endian::big_get(bytes, 4));
    m_AssetID = theme >= 0 && theme < ThemeManager::e_NUM_THEMES ? theme : 0;
    return true;
}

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
