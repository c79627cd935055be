/*
 * Runs text commands: the first word of a line picks a row of a table, and whatever follows the
 * first blank goes to that row's handler. The handlers check their argument and then queue a task
 * or call a manager, so a true result means that the command was accepted, not that the queued
 * work succeeded. A table set through SetCommandTable replaces the built-in one entirely.
 * Arguments point into a buffer on RunCommandString's stack, so a handler must not keep them after
 * it returns.
 */
#include "presentation/EventHandler.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "Common/PlatformTrace.h"
#include "chapter_manager/ChapterManager.h"
#include "presentation/Tasks/HybridToTaskMap.h"
#include "presentation/Tasks/StorageTaskCreators.h"
#include "presentation/Tasks/Task_AutosaveMode.h"
#include "presentation/Tasks/Task_ChapterLoading.h"
#include "presentation/Tasks/Task_FMVPlayback.h"
#include "presentation/Tasks/Task_ScreenPointer.h"
#include "presentation/Tasks/Task_WiiStrapReminder.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "script_manager/ScriptManager.h"
#include "storage_system/StorageSystem.h"

namespace Presentation {

namespace {

// Both sizes include the terminator: a movie name has at most 63 characters and a flag word at
// most 31.
constexpr u32 kMovieNameSize = 64;
constexpr u32 kFlagWordSize = 32;

// Queues a task of the type; a row's result does not change when the heap is full.
template <typename T>
void Queue(const char* tag) {
    if (TaskHandler::New<T>(tag) == nullptr) {
        PlatformTrace("Presentation::EventHandler - WARNING %s not queued\n", tag);
    }
}

void QueueStorage(StorageTaskCreators::Creator creator, const char* tag) {
    if (CreateStorageTask(creator, tag) == nullptr) {
        PlatformTrace("Presentation::EventHandler - WARNING %s not queued\n", tag);
    }
}

// A singleton task's second instance would reset, when it ends, the pointer the first one holds.
bool RefuseSecond(bool alive, const char* task) {
    if (alive) {
        PlatformTrace("Presentation::EventHandler - WARNING %s is running already\n", task);
    }
    return alive;
}

// The storage layer's game object once its boot-up check has completed, else null.
NStorage::VellicGame* CheckedStorage() {
    // A missing storage system, game object or boot-up check counts the same as an unfinished
    // check, so callers need only one test for null.
    const NStorage::System* storage = NStorage::System::GetInstance();
    NStorage::VellicGame* game = storage != nullptr ? storage->m_pVellicGame : nullptr;
    if (game == nullptr) {
        return nullptr;
    }
    const Morwel::MEMCARD::TaskBootupCheck* check = game->GetTaskBootupCheck();
    return check != nullptr && check->IsCompleted() ? game : nullptr;
}

// Calls the action on each map entry named by the argument.
bool ForEachMapped(const char* screen, void (BaseHybridToTaskMap::*action)()) {
    // Only a missing argument gives false. A name that matches no entry still gives true.
    if (screen == nullptr) {
        return false;
    }
    for (u32 i = 0; i < SizeOfHybridToTaskMappings(); ++i) {
        BaseHybridToTaskMap* entry = gpHybridToTaskMappings[i];
        // The loop goes on after a match, because several entries may carry the same screen name
        // and each of them must run.
        if (std::strcmp(entry->m_pHybridName, screen) == 0) {
            (entry->*action)();
        }
    }
    return true;
}

// Whether the chapter data names the chapter, by enumerator or level name, as the chapter manager
// looks it up.
bool IsKnownChapter(const char* name) {
    for (s32 i = 0; i < ChapterId::eChapterId_LIMIT; ++i) {
        // An enumerator name counts only when the chapter data has a row for it; otherwise the
        // search falls through to the lookup by name below.
        if (std::strcmp(ChapterId::gChapterIdEnumNames[i], name) == 0 &&
            ChapterData::GetChapterInfo(static_cast<ChapterId::EChapterId>(i)) != nullptr) {
            return true;
        }
    }
    return ChapterData::GetChapterInfo(name) != nullptr;
}

// Copies one blank-delimited word of `text` (from `*at`) into `out`; false when the word does not fit.
bool NextWord(const char*& at, char* out, u32 size) {
    // The position is the caller's own and ends just behind the word, so repeated calls walk
    // through the text: "intro 1" gives "intro", then "1", then an empty word. Reaching the end is
    // not a failure, so callers have to test for an empty word themselves.
    while (*at == ' ') {
        ++at;
    }
    u32 length = 0;
    while (at[length] != '\0' && at[length] != ' ') {
        ++length;
    }
    // A word exactly as long as the buffer is refused too, since the terminator needs the last
    // byte.
    if (length >= size) {
        return false;
    }
    std::memcpy(out, at, length);
    out[length] = '\0';
    at += length;
    return true;
}

// The argument for the trace: printable text as it is, anything else by its length.
void TraceCommand(const char* word, const char* argument, bool result) {
    bool printable = true;
    for (const char* p = argument; p != nullptr && *p != '\0'; ++p) {
        // The casts matter where char is signed: bytes from 0x80 up would otherwise compare as
        // negative. Such bytes fall outside 0x20 to 0x7E, so accented UTF-8 text is traced by its
        // length.
        printable = printable && static_cast<unsigned char>(*p) >= 0x20 && static_cast<unsigned char>(*p) < 0x7F;
    }
    if (argument == nullptr) {
        PlatformTrace("Presentation command %s: %s\n", word, result ? "true" : "false");
    } else if (printable) {
        PlatformTrace("Presentation command %s \"%s\": %s\n", word, argument, result ? "true" : "false");
    } else {
        PlatformTrace("Presentation command %s (argument of %u characters not shown): %s\n", word,
                      static_cast<unsigned>(std::strlen(argument)), result ? "true" : "false");
    }
}

// One handler name yields both the row's variable and the member function it points to. constinit
// makes the compiler build the rows, so they are ready before any run-time initialiser could send
// a command.
#define QD_EVENT(name, handler) constinit const EventHandler::SEvent m_Event_##handler = {name, &EventHandler::Event_##handler}
QD_EVENT("HybridScreenActivateMappedTask", HybridScreenActivateMappedTask);
// Names are compared exactly, so senders must use this spelling. The command destroys the tasks
// mapped to the screen in its argument.
QD_EVENT("HybridScreenAquireFocus", HybridScreenDeactivateMappedTask);
QD_EVENT("Storage.Bootup", StorageBootup);
QD_EVENT("Storage.EnableAutosaveMode", StorageEnableAutosaveMode);
QD_EVENT("Storage.CreateNewProfile", StorageCreateNewProfile);
QD_EVENT("Storage.PrepareNewProfile", StoragePrepareNewProfile);
QD_EVENT("Storage.Autosave", StorageAutosave);
QD_EVENT("Storage.Load", StorageLoad);
QD_EVENT("Navigation.ChapterManager.LoadArtLevel", LoadChapter);
QD_EVENT("PauseSim", PauseSim);
QD_EVENT("ResumeSim", ResumeSim);
QD_EVENT("CreateScreenPointer", CreateScreenPointer);
QD_EVENT("CreateWiimoteMessageNotifier", CreateWiimoteMessageNotifier);
QD_EVENT("OnLanguageMenuSelectItem", OnLanguageMenuSelectItem);
QD_EVENT("TriggerBootupFlow", TriggerBootupFlow);
QD_EVENT("WiiStrapReminder", WiiStrapReminder);
QD_EVENT("OnActivateFrontEndChapter", OnActivateFrontEndChapter);
QD_EVENT("ChapterLoading", ChapterLoading);
QD_EVENT("LoadProfile", LoadProfile);
QD_EVENT("FMVPlayback", FMVPlayback);
QD_EVENT("RegisterCLI", RegisterCLI);
#undef QD_EVENT

}  // namespace

// kEventCount has to equal the number of rows listed. A shortfall would leave null pointers at the
// end, which the search in RunCommandString dereferences. The first matching name wins, so each
// name should appear once.
const EventHandler::SEvent* const EventHandler::m_spEventTable[kEventCount] = {
    &m_Event_HybridScreenActivateMappedTask,
    &m_Event_HybridScreenDeactivateMappedTask,
    &m_Event_StorageBootup,
    &m_Event_StorageEnableAutosaveMode,
    &m_Event_StorageCreateNewProfile,
    &m_Event_StoragePrepareNewProfile,
    &m_Event_StorageAutosave,
    &m_Event_StorageLoad,
    &m_Event_LoadChapter,
    &m_Event_PauseSim,
    &m_Event_ResumeSim,
    &m_Event_CreateScreenPointer,
    &m_Event_CreateWiimoteMessageNotifier,
    &m_Event_OnLanguageMenuSelectItem,
    &m_Event_TriggerBootupFlow,
    &m_Event_WiiStrapReminder,
    &m_Event_OnActivateFrontEndChapter,
    &m_Event_ChapterLoading,
    &m_Event_LoadProfile,
    &m_Event_FMVPlayback,
    &m_Event_RegisterCLI,
};

const EventHandler::SEvent* EventHandler::ms_pTestRows = nullptr;
u32 EventHandler::ms_TestRowCount = 0;

void EventHandler::SetCommandTable(const SEvent* rows, u32 count) {
    // The rows are not copied and must outlive their use here. Passing null brings the built-in
    // table back and sets the count to 0 whatever was given.
    ms_pTestRows = rows;
    ms_TestRowCount = rows != nullptr ? count : 0;
}

bool EventHandler::IsCommandWord(const char* text) {
    if (text == nullptr || text[0] == '\0') {
        return false;
    }
    for (const char* p = text; *p != '\0'; ++p) {
        // Taken as unsigned so that bytes from 0x80 up pass as part of a word instead of comparing
        // as negative numbers below the blank.
        const auto c = static_cast<unsigned char>(*p);
        if (c <= ' ' || c == 0x7F) {
            return false;
        }
    }
    return true;
}

bool EventHandler::ReadDecimal(const char* text, s32& value) {
    // strtol skips leading blanks, so one has to be refused here. "12" and "-5" are read, while "
    // 5", "5x" and an empty text are not.
    if (text == nullptr || text[0] == '\0' || text[0] == ' ') {
        return false;
    }
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would look
    // like a failure of this call.
    errno = 0;
    const long read = std::strtol(text, &end, 10);
    // The explicit limits are needed where long has 64 bits: 3000000000 is read without ERANGE but
    // does not fit an s32. On failure the caller's value is left as it was.
    if (end == text || *end != '\0' || errno == ERANGE || read < INT32_MIN || read > INT32_MAX) {
        return false;
    }
    value = static_cast<s32>(read);
    return true;
}

bool EventHandler::RunCommandString(const char* command) {
    if (command == nullptr) {
        return false;
    }
    // The scan stops at kLineSize, so even an unterminated text is not read beyond that. An
    // overlong line is refused whole, because a shortened one could run with the wrong argument.
    const std::size_t length = strnlen(command, kLineSize);
    if (length >= kLineSize) {
        PlatformTrace("Presentation::EventHandler - WARNING command line of %u or more characters refused\n",
                      static_cast<unsigned>(kLineSize));
        return false;
    }
    char line[kLineSize] = {};
    // The length is below kLineSize, so at least one zero of the cleared buffer remains as
    // terminator.
    std::memcpy(line, command, length);
    // Only the first blank splits the line: "FMVPlayback intro 1" gives the argument "intro 1".
    // Without a blank the argument is null, while a trailing blank gives an empty string, and
    // handlers can treat the two differently.
    char* argument = std::strchr(line, ' ');
    if (argument != nullptr) {
        *argument++ = '\0';
    }
    // While a test table is set, a word it lacks gives false and the built-in rows are not tried.
    if (ms_pTestRows != nullptr) {
        for (u32 i = 0; i < ms_TestRowCount; ++i) {
            if (std::strcmp(ms_pTestRows[i].m_pEventName, line) == 0) {
                // A test row may lack a function; it then matches and gives false.
                return ms_pTestRows[i].m_Event != nullptr && ms_pTestRows[i].m_Event(argument);
            }
        }
        return false;
    }
    for (const SEvent* row : m_spEventTable) {
        if (std::strcmp(row->m_pEventName, line) == 0) {
            const bool result = row->m_Event(argument);
            // Traced after the handler has run, since the trace includes its result.
            TraceCommand(line, argument, result);
            return result;
        }
    }
    return false;
}

bool EventHandler::Event_HybridScreenActivateMappedTask(const char* argument) {
    return ForEachMapped(argument, &BaseHybridToTaskMap::CreateTask);
}

bool EventHandler::Event_HybridScreenDeactivateMappedTask(const char* argument) {
    return ForEachMapped(argument, &BaseHybridToTaskMap::DestroyTask);
}

bool EventHandler::Event_StorageBootup(const char*) {
    QueueStorage(gStorageTaskCreators.mBootup, "Presentation:TaskHandler::Task_Bootup");
    return true;
}

bool EventHandler::Event_StorageEnableAutosaveMode(const char*) {
    Queue<Task_ForceEnableAutosaveMode>("Presentation:TaskHandler::Task_ForceEnableAutosaveMode");
    return false;
}

bool EventHandler::Event_StorageCreateNewProfile(const char*) { return true; }

bool EventHandler::Event_StoragePrepareNewProfile(const char* argument) {
    // Done before the argument is looked at, so the current chapter is set even when no profile,
    // or an invalid one, is named. Without a row for chapter 1 it stays as it is.
    if (const SChapterInfo* row = ChapterData::GetChapterInfo(static_cast<ChapterId::EChapterId>(1))) {
        gScriptManager.SetCurrentChapter(row->m_ChapterId);
    }
    if (argument == nullptr) {
        return true;
    }
    s32 index = 0;
    const NStorage::System* storage = NStorage::System::GetInstance();
    NStorage::VellicGame* game = storage != nullptr ? storage->m_pVellicGame : nullptr;
    // The range is tested only after a successful read. Valid numbers run from 0 to kProfileCount
    // - 1; others are traced, cut to 16 characters, and leave the active profile unchanged.
    if (!ReadDecimal(argument, index) || index < 0 || index >= NStorage::VellicGame::kProfileCount) {
        PlatformTrace("Presentation::EventHandler - WARNING no profile numbered \"%.16s\"\n", argument);
    } else if (game != nullptr) {
        game->m_TaskParams.m_ActiveProfileIndex = index;
    }
    return true;
}

bool EventHandler::Event_StorageAutosave(const char*) {
    // Before the boot-up check has completed the request is dropped, not kept for later, and the
    // result is still true.
    if (CheckedStorage() != nullptr) {
        QueueStorage(gStorageTaskCreators.mAutosave, "Presentation:TaskHandler::Task_Autosave");
    }
    return true;
}

bool EventHandler::Event_StorageLoad(const char*) {
    if (CheckedStorage() != nullptr) {
        QueueStorage(gStorageTaskCreators.mLoad, "Presentation:TaskHandler::Task_Load");
    }
    return true;
}

bool EventHandler::Event_LoadChapter(const char* argument) {
    ChapterManager* chapters = ChapterManager::GetInstance();
    // The order matters: IsCommandWord turns away a null argument before IsKnownChapter hands it
    // to strcmp.
    if (!IsCommandWord(argument) || !IsKnownChapter(argument) || chapters == nullptr) {
        PlatformTrace("Presentation::EventHandler - WARNING no such chapter to load\n");
        return false;
    }
    chapters->LoadChapter(argument);
    return true;
}

bool EventHandler::Event_PauseSim(const char*) {
    GameFlowStateController* flow = GameFlowStateController::GetInstance();
    if (flow == nullptr) {
        return false;
    }
    GameFlowStateController::StateData data;
    data.m_PauseData.m_JoypadId = 0;
    data.m_PauseData.m_ControllerId = 0;
    data.m_PauseData.m_IsDropIn = false;
    // Entered as a temporary state, which ResumeSim leaves again through
    // RestoreFromTemporaryState.
    flow->SetTemporaryState(GAMESTATE_GUI_CONTROL_GAME_PAUSED, &data);
    return true;
}

bool EventHandler::Event_ResumeSim(const char*) {
    GameFlowStateController* flow = GameFlowStateController::GetInstance();
    if (flow == nullptr) {
        return false;
    }
    flow->RestoreFromTemporaryState();
    return true;
}

bool EventHandler::Event_CreateScreenPointer(const char*) {
    if (RefuseSecond(Task_ScreenPointer::GetSingletonPtr() != nullptr, "Task_ScreenPointer")) {
        return false;
    }
    Queue<Task_ScreenPointer>("Presentation:TaskHandler::Task_ScreenPointer");
    return true;
}

bool EventHandler::Event_CreateWiimoteMessageNotifier(const char*) { return true; }

bool EventHandler::Event_OnLanguageMenuSelectItem(const char* argument) {
    s32 index = 0;
    // A failed read returns before the selection is touched, so a bad argument changes nothing in
    // the menu.
    if (!ReadDecimal(argument, index)) {
        return false;
    }
    Task_LanguageSelect::SetMenuSelection(index);
    return true;
}

bool EventHandler::Event_TriggerBootupFlow(const char*) {
    Queue<Task_BootupFlowControl>("Presentation:TaskHandler::Task_BootupFlowControl");
    return true;
}

bool EventHandler::Event_WiiStrapReminder(const char*) {
    if (RefuseSecond(Task_WiiStrapReminder::GetSingletonPtr() != nullptr, "Task_WiiStrapReminder")) {
        return false;
    }
    Queue<Task_WiiStrapReminder>("Presentation:TaskHandler::Task_WiiStrapReminder");
    return true;
}

bool EventHandler::Event_OnActivateFrontEndChapter(const char*) {
    // Storage tasks are reached through a table of functions, so there is no singleton to ask
    // here. A missing mCreateAlive entry counts as not running.
    const bool alive = gStorageTaskCreators.mCreateAlive != nullptr && gStorageTaskCreators.mCreateAlive();
    if (RefuseSecond(alive, "Task_Create")) {
        return false;
    }
    QueueStorage(gStorageTaskCreators.mCreate, "Presentation:TaskHandler::Task_Create");
    return true;
}

bool EventHandler::Event_ChapterLoading(const char* argument) {
    // IsCommandWord comes first so that strcasecmp gets a real string. "global" is refused in any
    // mix of upper and lower case.
    if (!IsCommandWord(argument) || strcasecmp(argument, "global") == 0) {
        return false;
    }
    // A loading task that is already running counts as success, unlike the tasks guarded by
    // RefuseSecond, which give false. The chapter name is only checked here and is not passed to
    // the task.
    if (Task_ChapterLoading::GetSingletonPtr() == nullptr) {
        Queue<Task_ChapterLoading>("Presentation:TaskHandler::Task_ChapterLoading");
    }
    return true;
}

bool EventHandler::Event_LoadProfile(const char*) {
    QueueStorage(gStorageTaskCreators.mLoadProfile, "Presentation:TaskHandler::Task_LoadProfile");
    return true;
}

bool EventHandler::Event_FMVPlayback(const char* argument) {
    if (argument == nullptr) {
        return false;
    }
    char name[kMovieNameSize] = {};
    char flag[kFlagWordSize] = {};
    const char* at = argument;
    // The name must be read before the flag, as both calls advance the same position. A missing
    // flag comes back as an empty word, which is allowed; a missing name is not. IsCommandWord
    // then catches tabs and other control characters, since NextWord splits at blanks only.
    if (!NextWord(at, name, sizeof name) || name[0] == '\0' || !NextWord(at, flag, sizeof flag) ||
        !IsCommandWord(name)) {
        PlatformTrace("Presentation::EventHandler - WARNING no movie name to play\n");
        return false;
    }
    s32 skippable = 0;
    // A missing or unreadable flag counts as 0: "intro 1" can be skipped, "intro" and "intro yes"
    // cannot. Any further words are ignored.
    if (flag[0] != '\0' && !ReadDecimal(flag, skippable)) {
        skippable = 0;
    }
    Task_FMVPlayback::StartNamedFMVCutscene(name, skippable != 0);
    RunCommandString("Presentation.Screens.ActivateScreenWithFocus ScreenFMV");
    return true;
}

bool EventHandler::Event_RegisterCLI(const char*) {
    Task_FMVPlayback::RegisterCLI();
    return true;
}

}  // namespace Presentation
