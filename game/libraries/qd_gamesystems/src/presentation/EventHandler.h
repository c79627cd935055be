#pragma once
// The presentation command table: a command line's first word selects one of 21 fixed rows, whose
// handler runs at once on the caller's thread with the rest of the line as its argument; most rows
// queue a presentation task. A line that matches no row does nothing and reports nothing.
//
// Outside text reaches this door, so the line is held to 255 characters (longer ones are refused),
// numbers are read only when the whole word is a decimal number in range, names (chapter, movie) must
// be one printable word, and only a chapter the chapter data names is loaded. Each matched command
// leaves one trace line with its word and result.
#include "Common/Singleton.h"
#include "platform/types.h"

namespace Presentation {

class EventHandler : public Singleton<EventHandler> {
public:
    static constexpr u32 kLineSize = 256;

    // One row: the command word and its handler (argument null when the line has none).
    struct SEvent {
        const char* m_pEventName;
        bool (*m_Event)(const char* argument);
    };
    using CommandRow = SEvent;
    static constexpr u32 kEventCount = 21;

    EventHandler() = default;

    // The handler's result; false when no row matches, the line is null or too long.
    static bool RunCommandString(const char* command);
    // Whether a name from data may go into a command line as one word: not empty, printable, no white space.
    static bool IsCommandWord(const char* text);
    // Reads a whole word as a decimal number (optional sign); false for anything else or out of range.
    static bool ReadDecimal(const char* text, s32& value);

    // Tests put a recording table in place of the fixed one; null restores the fixed one.
    static void SetCommandTable(const SEvent* rows, u32 count);
    static const SEvent* const* GetEventTable() { return m_spEventTable; }

    static bool Event_HybridScreenActivateMappedTask(const char* argument);
    static bool Event_HybridScreenDeactivateMappedTask(const char* argument);
    static bool Event_StorageBootup(const char* argument);
    static bool Event_StorageEnableAutosaveMode(const char* argument);
    static bool Event_StorageCreateNewProfile(const char* argument);
    static bool Event_StoragePrepareNewProfile(const char* argument);
    static bool Event_StorageAutosave(const char* argument);
    static bool Event_StorageLoad(const char* argument);
    static bool Event_LoadChapter(const char* argument);
    static bool Event_PauseSim(const char* argument);
    static bool Event_ResumeSim(const char* argument);
    static bool Event_CreateScreenPointer(const char* argument);
    static bool Event_CreateWiimoteMessageNotifier(const char* argument);
    static bool Event_OnLanguageMenuSelectItem(const char* argument);
    static bool Event_TriggerBootupFlow(const char* argument);
    static bool Event_WiiStrapReminder(const char* argument);
    static bool Event_OnActivateFrontEndChapter(const char* argument);
    static bool Event_ChapterLoading(const char* argument);
    static bool Event_LoadProfile(const char* argument);
    static bool Event_FMVPlayback(const char* argument);
    static bool Event_RegisterCLI(const char* argument);

private:
    static const SEvent* const m_spEventTable[kEventCount];
    static const SEvent* ms_pTestRows;
    static u32 ms_TestRowCount;
};

}  // namespace Presentation
