#pragma once
// Chapters: a chapter is a named level, a pair of streams (its data and its localised data) loaded into
// slot 0 of one slot group, plus the level name under which the zone manager streams its zones.
// - LoadChapter takes an enumerator name ("FRONT_END"), a table level name ("LanguageSelect") or any
//   other stream name ("Global"), and hands the load to the game flow's loading states.
// - A name spliced into a presentation command must be one word: names with white space or control
//   characters are refused with a trace. Stream paths stay inside the disc root by the disc layer.
// - Main thread only.
#include "Common/Singleton.h"
#include "SAS/SASTypes.h"
#include "chapter_manager/ChapterId.h"
#include "platform/types.h"

namespace ChapterId {
// The enumerator names, indexed by id.
extern const char* const gChapterIdEnumNames[eChapterId_LIMIT];
}  // namespace ChapterId

struct SChapterInfo {
    ChapterId::EChapterId m_ChapterId;
    const char* m_pLevelName;
    s32 m_ChapterMissionId;  // the mission that completes the chapter; 0 for none
};

constexpr u32 kChapterCount = 10;
extern const SChapterInfo gChapterFlow[kChapterCount];

class ChapterData : public BasicSingleton<ChapterData> {
public:
    ChapterData() = default;
    void Initialise() {}
    // The first row of the id, or null.
    static const SChapterInfo* GetChapterInfo(ChapterId::EChapterId id);
    // The first row whose level name equals `name` exactly, or null.
    static const SChapterInfo* GetChapterInfo(const char* name);
};

class ChapterManager : public BasicSingleton<ChapterManager>, public SAS::cStreamCBs {
public:
    static constexpr u32 kNameSize = 128;

    ChapterManager() = default;
    ~ChapterManager() override = default;

    void Initialise(SAS::SlotGroupId slotGroup);
    SAS::SlotGroupId GetSlotGroup() const { return mChapterSlotGroupId; }

    // Requests the chapter's load through the game flow; null and unsafe names change nothing.
    void LoadChapter(const char* name);
    // Loads `name`.str and `name`/localised/<language>.str into slot 0 of the chapter group's two parts.
    void STARTLoadChapter(const char* name);
    void STARTUnLoadChapter();
    void LoadChapterScenery(const char*) {}
    void InitializeCameraAndPlayer();
    // Whether a start locator was found and used.
    bool SetZoneAndPlayerStartLocation();
    bool PlayChapterIntroCutscene() const;
    void ChapterLoadFinishedCallback();
    // The game flow ended the load without the chapter: the locators reset as after a load, the reason
    // kept until the next load.
    void ChapterLoadFailedCallback(const char* reason);
    const char* GetLoadFailure() const { return mLoadFailure[0] != '\0' ? mLoadFailure : nullptr; }
    const char* GetCurrentChapterName() const { return mChapterName; }
    // Null empties it; longer names are cut to 127 characters.
    void OverrideLoadLocator(const char* name);
    // The current chapter's prefix (at most 3 characters); false, writing nothing, for none or null out.
    bool GetChapterPrefix(char* out) const;
    // The level start must wait for every zone (save-game or override locators).
    bool WaitsForZonesAtStart() const { return m_UseSaveLoadLocators || m_OverrideLoadLocatorFor2PlayerDuel[0] != '\0'; }

    // The chapter's streams report to the manager only to fail: the game flow learns of their loads.
    void OnStreamLoaded(SAS::StreamBufferId, void*, const char*) override {}
    // A chapter file that is missing or unreadable: a localised one is asked for again in the edition's
    // first language (once); otherwise the chapter's load has failed, said once, and stays failed until
    // the next load.
    void OnSlotOperationFailed(SAS::StreamBufferId buffer, void*, const char* fileName, SAS::StreamSlotError) override;
    // The file that made the last chapter load fail, or null while it has not failed.
    const char* GetFailedFile() const { return mFailedFile[0] != '\0' ? mFailedFile : nullptr; }

    bool m_UseSaveLoadLocators = false;
    char mChapterName[kNameSize] = {};
    SAS::SlotGroupId mChapterSlotGroupId;
    char m_OverrideLoadLocatorFor2PlayerDuel[kNameSize] = {};
private:
    // Asks for one of the chapter's two files; false when the request could not be made.
    bool LoadChapterFile(SAS::StreamSubType subType, const char* name, const char* language);

    char mLoadingName[kNameSize] = {};  // the level whose streams were last asked for
    bool mFellBack = false;             // its localised file was asked for in the fallback language
    char mFailedFile[2 * kNameSize] = {};
    char mLoadFailure[64] = {};
};
