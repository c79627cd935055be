/*
 * Turns a chapter name into a level load and places the player once the level is there.
 * LoadChapter resolves the name and hands a level name to the game flow; STARTLoadChapter requests
 * the level's two files, whose failures return through OnSlotOperationFailed.
 * InitializeCameraAndPlayer then picks a start locator from the current chapter's prefix or an
 * override. Initialise must have set the slot group before files are requested, and the finished
 * or failed callback ends the load by clearing the locator choices.
 */
#include "chapter_manager/ChapterManager.h"

#include <cstdio>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "Slots/GlobalSlotManager.h"
#include "Visibility/Visibility.h"
#include "framework/core/commandline/CommandLine.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "modules/Locale/Locale.h"
#include "presentation/EventHandler.h"
#include "presentation/frontend2D/shared/CLIMenuObject.h"
#include "presentation/game_camera_manager/GameCameraManager.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "script_manager/ScriptManager.h"
#include "streaming/QDEventSlotManager.h"
#include "streaming/QDZoneManager.h"

namespace ChapterId {

// LoadChapter takes a name's position here as its id, so the order must follow the ids:
// "CHAPTER_10" sits at 10 and finds the "StoryTower" row with that id.
const char* const gChapterIdEnumNames[eChapterId_LIMIT] = {
    "NONE",      "CHAPTER_1", "CHAPTER_2", "CHAPTER_3",       "CHAPTER_4",  "CHAPTER_5",
    "CHAPTER_6", "CHAPTER_7", "FRONT_END", "LANGUAGE_SELECT", "CHAPTER_10",
};

}  // namespace ChapterId

namespace {

using ChapterId::EChapterId;

// Story ids have no enumerators; the cast is valid because the enum has s32 as its fixed
// underlying type.
constexpr EChapterId Story(s32 id) { return static_cast<EChapterId>(id); }

// The story chapters' prefixes by id; the front end's is "FE".
constexpr const char* kChapterPrefixes[ChapterId::eChapterId_LIMIT] = {
    nullptr, "C1", "C2", "C3", "C4", "C5", "C6", "C7", "FE", nullptr, "CX",
};

// Emptying the buffer and then appending guarantees a terminator even when the name is cut, which
// strncpy would not. The name must not lie inside the buffer, since that is cleared first.
void CopyName(char (&out)[ChapterManager::kNameSize], const char* name) {
    out[0] = '\0';
    if (name != nullptr) {
        std::strncat(out, name, ChapterManager::kNameSize - 1);
    }
}

// Looks up slot 0 of the given part of the group; callers must handle null.
SAS::Slot* ChapterSlot(SAS::SlotGroupId group, SAS::StreamSubType subType) {
    SAS::GlobalSlotManager& slots = SAS::GlobalSlotManager::It();
    return SAS::GlobalSlotManager::GetSlotFromGroup(slots.GetSlotGroup(group, subType), 0);
}

void EnterLoading(const char* levelName) {
    GameFlowStateController* flow = GameFlowStateController::GetInstance();
    if (flow == nullptr) {
        return;
    }
    GameFlowStateController::StateData data;
    data.m_LoadLevelData.SetLevelName(levelName);
    flow->SetState(GAMESTATE_ENTER_LOADING, &data);
}

}  // namespace

// Story rows keep older content's shape: missions 2 to 8, level names shared by several rows.
const SChapterInfo gChapterFlow[kChapterCount] = {
    {ChapterId::LANGUAGE_SELECT, "LanguageSelect", 0},
    {ChapterId::FRONT_END, "QD_FrontEnd", 0},
    {Story(1), "StoryTown", 2},
    {Story(2), "StoryTown", 3},
    {Story(3), "StoryCastle", 4},
    {Story(4), "StoryCastle", 5},
    {Story(5), "StoryForest", 6},
    {Story(6), "StoryForest", 7},
    {Story(7), "StoryTower", 8},
    {Story(10), "StoryTower", 0},
};

const SChapterInfo* ChapterData::GetChapterInfo(ChapterId::EChapterId id) {
    for (const SChapterInfo& row : gChapterFlow) {
        if (row.m_ChapterId == id) {
            return &row;
        }
    }
    return nullptr;
}

// Level names repeat, so a name reaches only the first chapter that uses it: "StoryTower" gives
// chapter 7, while chapter 10 can be found only by id.
const SChapterInfo* ChapterData::GetChapterInfo(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (const SChapterInfo& row : gChapterFlow) {
        if (std::strcmp(row.m_pLevelName, name) == 0) {
            return &row;
        }
    }
    return nullptr;
}

void ChapterManager::Initialise(SAS::SlotGroupId slotGroup) {
    m_UseSaveLoadLocators = false;
    mChapterSlotGroupId = slotGroup;
    mChapterName[0] = '\0';
    m_OverrideLoadLocatorFor2PlayerDuel[0] = '\0';
}

void ChapterManager::LoadChapter(const char* name) {
    if (name == nullptr) {
        return;
    }
    if (!Presentation::EventHandler::IsCommandWord(name)) {
        PlatformTrace("ChapterManager::LoadChapter - WARNING chapter name with spaces or control characters refused\n");
        return;
    }
    CopyName(mChapterName, name);
    mLoadFailure[0] = '\0';
    if (FE::gCLIMenuScreenImp.m_bActive) {
        FE::gCLIMenuScreenImp.DeActivate();
    }
    // Enumerator names win over level names. "CHAPTER_2" gives id 2 and its own row; "StoryTown"
    // matches no enumerator and gives the first row with that level, chapter 1; "Global" has no
    // row and is loaded under its own name. "NONE" leaves the id at 0 and is therefore also looked
    // up as a level name.
    s32 id = ChapterId::NONE;
    for (s32 i = 0; i < ChapterId::eChapterId_LIMIT; ++i) {
        if (std::strcmp(ChapterId::gChapterIdEnumNames[i], name) == 0) {
            id = i;
            break;
        }
    }
    const SChapterInfo* row =
        id == ChapterId::NONE ? ChapterData::GetChapterInfo(name) : ChapterData::GetChapterInfo(static_cast<EChapterId>(id));
    if (row != nullptr) {
        EnterLoading(row->m_pLevelName);
        gScriptManager.SetCurrentChapter(row->m_ChapterId);
    } else {
        QDEventSlotManager::It().UnloadAllEventSlots();
        LoadChapterScenery(name);
        EnterLoading(name);
    }
    // "ChapterLoading " and the terminator take 16 bytes, leaving room for 128 characters of name.
    // The command carries the name as the caller gave it, so "FRONT_END" is announced as such
    // although the level is "QD_FrontEnd".
    char command[16 + kNameSize];
    std::snprintf(command, sizeof command, "ChapterLoading %s", name);
    Presentation::EventHandler::RunCommandString(command);
}

void ChapterManager::STARTLoadChapter(const char* name) {
    if (name == nullptr) {
        return;
    }
    Visibility::VisibilityModule::msSingleton.mLevel = nullptr;
    QDZoneManager::It().SetLevelName(name);
    QDZoneManager::It().Enable(true);
    // These are set before the files are requested because the failure callback reads them.
    // Clearing mFellBack gives each load its own single retry.
    CopyName(mLoadingName, name);
    mFellBack = false;
    mFailedFile[0] = '\0';
    // In the language the stream manager asks in: the game's, as the locale resolves it.
    const char* language = Morwel::Modules::Locale::GameLanguage();
    LoadChapterFile(SAS::eSST_NORMAL, name, nullptr);
    LoadChapterFile(SAS::eSST_LOCALISED, name, language);
}

bool ChapterManager::LoadChapterFile(SAS::StreamSubType subType, const char* name, const char* language) {
    char path[2 * kNameSize + 64];
    // The language is used only for the localised file and may be null for the normal one.
    // snprintf returns the length the full path would have had, so a result of 320 or more means
    // it was cut, and a cut path is never requested. A 127-character name plus the 15 fixed
    // characters leaves 177 for the language.
    const int length = subType == SAS::eSST_NORMAL ? std::snprintf(path, sizeof path, "%s.str", name)
                                                   : std::snprintf(path, sizeof path, "%s/localised/%s.str", name, language);
    SAS::Slot* slot = ChapterSlot(mChapterSlotGroupId, subType);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof path) {
        PlatformTrace("ChapterManager::STARTLoadChapter - WARNING stream name of \"%.32s...\" too long\n", name);
    } else if (slot == nullptr) {
        PlatformTrace("ChapterManager::STARTLoadChapter - WARNING no chapter slot for %s\n", path);
    } else {
        // Passing this as the callback object is what brings a failed load to
        // OnSlotOperationFailed.
        return SAS::SlotLoad(slot->GetSlotId(), path, nullptr, this);
    }
    return false;
}

void ChapterManager::OnSlotOperationFailed(SAS::StreamBufferId buffer, void*, const char* fileName, SAS::StreamSlotError) {
    // The callback does not say which part failed, so the buffer is compared with the one the
    // localised slot holds.
    const SAS::Slot* localised = ChapterSlot(mChapterSlotGroupId, SAS::eSST_LOCALISED);
    const bool isLocalised = localised != nullptr && localised->GetStreamBufferId() == buffer;
    const Morwel::Modules::Locale* locale = Morwel::Modules::Locale::GetInstance();
    const char* fallback = locale != nullptr ? Morwel::Modules::Locale::SKU().GetLanguage(0) : nullptr;
    // A retry makes sense only if the fallback differs from the game's language; otherwise the
    // same file would be requested again.
    if (isLocalised && !mFellBack && fallback != nullptr &&
        std::strcmp(fallback, Morwel::Modules::Locale::GameLanguage()) != 0) {
        // Set before the new request, so that a failure of the fallback file is recorded below
        // instead of starting another retry. A request that cannot be made also falls through to
        // the record.
        mFellBack = true;
        PlatformTrace("ChapterManager - WARNING chapter \"%s\": %s cannot be loaded; its %s text is used instead\n",
                      mLoadingName, fileName != nullptr ? fileName : "", fallback);
        if (LoadChapterFile(SAS::eSST_LOCALISED, mLoadingName, fallback)) {
            return;
        }
    }
    // Only the first failure is kept: if both files fail, the second neither replaces the name nor
    // traces again.
    if (mFailedFile[0] != '\0') {
        return;
    }
    // An empty mFailedFile means no failure, so a missing file name is stored as "?".
    std::snprintf(mFailedFile, sizeof mFailedFile, "%s", fileName != nullptr && fileName[0] != '\0' ? fileName : "?");
    PlatformTrace("ChapterManager - WARNING chapter \"%s\" cannot be loaded: %s is missing or unreadable\n", mLoadingName,
                  mFailedFile);
}

// Clears the level name and visibility level before unloading the slots. The failure record is
// left alone and lasts until the next STARTLoadChapter.
void ChapterManager::STARTUnLoadChapter() {
    QDZoneManager::It().SetLevelName(nullptr);
    Visibility::VisibilityModule::msSingleton.mLevel = nullptr;
    for (SAS::StreamSubType subType : {SAS::eSST_NORMAL, SAS::eSST_LOCALISED}) {
        if (SAS::Slot* slot = ChapterSlot(mChapterSlotGroupId, subType)) {
            SAS::SlotUnload(slot->GetSlotId());
        }
    }
}

void ChapterManager::InitializeCameraAndPlayer() {
    // The result is ignored: the camera cut is requested even when no locator was found.
    SetZoneAndPlayerStartLocation();
    if (GameCameraManager* cameras = GameCameraManager::GetInstance()) {
        cameras->RequestInstantCut();
    }
}

// The save locator wins over an override, and the plain locator is used only when neither is set.
// An override that names no entity is not replaced by the plain one, so the method then returns
// false.
bool ChapterManager::SetZoneAndPlayerStartLocation() {
    char prefix[4];
    // The prefix is required even for an override: in language selection, which has none, nothing
    // is moved.
    if (!GetChapterPrefix(prefix)) {
        return false;
    }
    const HybridRef player = cHybridScriptBase::GetActivePlayer();
    if (!player.IsBound()) {
        return false;
    }
    Hybrid* locator = nullptr;
    if (m_OverrideLoadLocatorFor2PlayerDuel[0] != '\0') {
        locator = gHybridManager.GetpHybridFromEntityName(m_OverrideLoadLocatorFor2PlayerDuel, 0);
    }
    char name[32];
    if (m_UseSaveLoadLocators) {
        std::snprintf(name, sizeof name, "%s_Load_Save_Locator", prefix);
        locator = gHybridManager.GetpHybridFromEntityName(name, 0);
        if (locator == nullptr) {
            // Dropping the flag lets the plain locator be tried: for chapter 3,
            // C3_Load_Save_Locator and then C3_Load_Locator. WaitsForZonesAtStart also stops
            // counting the save locator from here on.
            m_UseSaveLoadLocators = false;
        }
    }
    if (!m_UseSaveLoadLocators && m_OverrideLoadLocatorFor2PlayerDuel[0] == '\0') {
        std::snprintf(name, sizeof name, "%s_Load_Locator", prefix);
        locator = gHybridManager.GetpHybridFromEntityName(name, 0);
    }
    if (locator == nullptr) {
        return false;
    }
    const Morwel::Framework::CommandLine* options = Morwel::Framework::CommandLine::GetSingletonPtr();
    // With either option present the player stays put, yet the zone manager still gets the
    // locator's position and the method returns true.
    if (options == nullptr || (!options->FindOption("Navigation") && !options->FindOption("DbgTeleport"))) {
        // The party is the active player alone, so both teleports place that one entity.
        cHybridScriptBase::SetPosition(player, locator->mPosition);
    }
    QDZoneManager::It().SetTrackedPosition(locator->mPosition.GetAxisW());
    return true;
}

bool ChapterManager::PlayChapterIntroCutscene() const {
    const s32 chapter = gScriptManager.GetCurrentChapter();
    return chapter == 2 || chapter == 4 || chapter == 6 || chapter == 7;
}

// The locator choices last for one load. SetZoneAndPlayerStartLocation and WaitsForZonesAtStart
// read them, so this must run after the player has been placed.
void ChapterManager::ChapterLoadFinishedCallback() {
    m_UseSaveLoadLocators = false;
    m_OverrideLoadLocatorFor2PlayerDuel[0] = '\0';
}

void ChapterManager::ChapterLoadFailedCallback(const char* reason) {
    ChapterLoadFinishedCallback();
    std::snprintf(mLoadFailure, sizeof mLoadFailure, "%s", reason != nullptr ? reason : "unknown");
}

void ChapterManager::OverrideLoadLocator(const char* name) { CopyName(m_OverrideLoadLocatorFor2PlayerDuel, name); }

bool ChapterManager::GetChapterPrefix(char* out) const {
    const s32 chapter = gScriptManager.GetCurrentChapter();
    // The range check comes before the table is indexed. Ids 0 and 9 are in range but have null
    // entries and fail as well. The buffer must hold 4 bytes.
    if (out == nullptr || chapter < 0 || chapter >= ChapterId::eChapterId_LIMIT || kChapterPrefixes[chapter] == nullptr) {
        return false;
    }
    std::snprintf(out, 4, "%s", kChapterPrefixes[chapter]);
    return true;
}
