/*
 * Keeps the save flags and integers that other scripts read through one entity, and runs the
 * opening fade. Init clears the stored data and links chapters to missions, PostInit arms the fade
 * and has the script manager bring its missions up to date, and Update counts the fade down. The
 * flag and integer accessors check the index themselves, so callers need not.
 */
#include "hybrids/scripts/HybridScriptGlobal.h"

#include "script_manager/ScriptManager.h"

namespace {

constexpr HybridAttributeEntry gHybridScriptGlobalMetaTags[] = {{}};

}  // namespace

HybridPluginOffset gHybridScriptGlobalOffsetEntries[1] = {kHybridPluginTableEnd};
const HybridAttributeTable gHybridScriptGlobalAttributeTable(gHybridScriptGlobalMetaTags);
HybridInfo gHybridScriptGlobalInfo("HybridScriptGlobal", HybridConstruct<cHybridScriptGlobal>,
                                   gHybridScriptGlobalOffsetEntries, &cHybridScriptGlobal::mBaseID,
                                   sizeof(cHybridScriptGlobal), sizeof(HybridSeed), &gHybridScriptGlobalAttributeTable,
                                   nullptr);

void cHybridScriptGlobal::Init(HybridSeed* seed) {
    cHybridScriptBase::Init(seed);
    const HybridRef player = GetActivePlayer();
    // The references are registered from the player reference as it stands now; a later change of
    // active player does not pass through this loop again.
    for (HybridRef& character : m_Characters) {
        character.Register(player);
    }
    // Flags and integers written before this point are lost, so values to be kept have to be set
    // after Init.
    Data = GlobalSaveData{};
    // Each story chapter is completed by the mission numbered one above it.
    for (s32 chapter = 1; chapter <= 6; ++chapter) {
        gScriptManager.SetChapterCompletionMission(static_cast<MissionId::EMissionId>(chapter + 1),
                                                   static_cast<ChapterId::EChapterId>(chapter));
    }
    m_DiscoveryLevel = -1;
    m_bDontPowerUp = true;
}

void cHybridScriptGlobal::PostInit() {
    m_FadedIn = false;
    m_TimeTillFadeIn = kFadeInDelaySeconds;
    gScriptManager.SetCurrentChapter(gScriptManager.GetCurrentChapter());
    gScriptManager.SetSuspendProgressUpdate(true);
    gScriptManager.UpdatePrimaryMission();
    gScriptManager.UpdateAvailableMissions();
    for (HybridRef& character : m_RoomTransitionCharacters) {
        character.UnRegister();
    }
    m_RoomTransitionPosition.UnRegister();
    m_RoomTransitionState = eRFS_Inactive;
}

// The timed fade-in counts the time between this entity's own updates, so a level placing it comes up
// from black a fixed while after it starts, whatever cut the picture to black meanwhile.
void cHybridScriptGlobal::Update(const cTime& now) {
    // A zero m_LastProcess means no update has run yet, so the first one only records its time.
    // Without this test a first update at 100 seconds would take 100 off the 5 second wait and
    // fade in at once.
    if (!m_FadedIn && m_LastProcess != cTime(0)) {
        m_TimeTillFadeIn -= (now - m_LastProcess).Seconds();
        if (m_TimeTillFadeIn <= 0.0f) {
            m_FadedIn = true;
            ScreenFadeIn(kFadeInSeconds, 0);
        }
    }
    m_LastProcess = now;
}

bool cHybridScriptGlobal::GetSaveFlag(s32 index) const {
    // The range is tested before the shift, because shifting a 32-bit value by a negative count or
    // by 32 or more is undefined.
    return index >= 0 && index < static_cast<s32>(kSaveFlagCount) && (Data.SaveFlags >> index & 1u) != 0;
}

void cHybridScriptGlobal::SetSaveFlag(s32 index, bool value) {
    if (index < 0 || index >= static_cast<s32>(kSaveFlagCount)) {
        return;
    }
    const u32 mask = 1u << index;
    Data.SaveFlags = value ? (Data.SaveFlags | mask) : (Data.SaveFlags & ~mask);
}

s32 cHybridScriptGlobal::GetSaveInt(s32 index) const {
    // The limit itself is outside the array: the last index that reads a stored value is 24.
    return index >= 0 && index < GlobalSaveInts::eGlobalSaveInts_LIMIT ? Data.SaveInts[index] : 0;
}

void cHybridScriptGlobal::SetSaveInt(s32 index, s32 value) {
    if (index >= 0 && index < GlobalSaveInts::eGlobalSaveInts_LIMIT) {
        Data.SaveInts[index] = value;
    }
}
