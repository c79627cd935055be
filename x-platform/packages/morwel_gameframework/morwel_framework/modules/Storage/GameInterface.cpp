/*
 * Connects the game's storage requests to the memory-card library and keeps the outcome in records
 * the game can poll. A TASK_ method resets its record and then calls the library through
 * m_Memcard; Update pumps the library, whose callbacks store results, card status and message text
 * here. Questions travel the other way: ShowMessage marks an answer as awaited and SelectOption
 * returns it. Calls into the library are skipped while m_Memcard is null, so a search or card
 * check started then leaves its record incomplete.
 */
#include "modules/Storage/GameInterface.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/toolkits/time/Clocks.h"
#include "platform/fast_forward.h"
#include "thread/thread.h"

namespace Morwel::MEMCARD {

DebugPrintFunction g_pfnDebugPrint = nullptr;

namespace {

PumpYieldFunction gPumpYield = nullptr;

void DefaultPumpYield(s32 milliseconds) {
    if (Platform::FastForwardRunning()) {
        Platform::FastForwardSleep(OSMillisecondsToTicks(static_cast<OSTime>(milliseconds)));
        return;
    }
    THREAD_yield(milliseconds);
}

// Copies a wide text of fewer than `size` characters; anything longer gives the empty text.
void CopyWithin(char16_t* to, u32 size, const char16_t* from) {
    // The length test comes first, so no more than `size` characters of the source are read. With
    // size 4, "abc" is copied and ended at index 3, while "abcd" stops the count at 4 and leaves
    // an empty text rather than a cut one.
    u32 length = 0;
    while (length < size && from[length] != 0) ++length;
    if (length >= size) length = 0;
    std::memcpy(to, from, length * sizeof(char16_t));
    to[length] = 0;
}

// A null name makes DisplayResult print the number, so a value without a case here still shows up
// in the log.
const char* ResultName(TaskResult result) {
    switch (result) {
        case RESULT_SUCCESS: return "RESULT_SUCCESS";
        case RESULT_FAILED: return "RESULT_FAILED";
        case RESULT_CANCELLED: return "RESULT_CANCELLED";
        default: return nullptr;
    }
}

const char* StatusName(CardStatus status) {
    switch (status) {
        case STATUS_OK: return "STATUS_OK";
        case STATUS_NO_CARD: return "STATUS_NO_CARD";
        case STATUS_CARD_CHANGED: return "STATUS_CARD_CHANGED";
        case STATUS_CARD_REMOVED: return "STATUS_CARD_REMOVED";
        case STATUS_CARD_UNFORMATTED: return "STATUS_CARD_UNFORMATTED";
        case STATUS_CARD_DAMAGED: return "STATUS_CARD_DAMAGED";
        case STATUS_WRONG_DEVICE: return "STATUS_WRONG_DEVICE";
        case STATUS_CARD_ERROR: return "STATUS_CARD_ERROR";
        case STATUS_ENTRY_CORRUPTED: return "STATUS_ENTRY_CORRUPTED";
        case STATUS_ENTRY_NOT_FOUND: return "STATUS_ENTRY_NOT_FOUND";
        case STATUS_ENTRY_DELETED: return "STATUS_ENTRY_DELETED";
        case STATUS_INSUFFICIENT_SYS_BLOCK: return "STATUS_INSUFFICIENT_SYS_BLOCK";
        case STATUS_INSUFFICIENT_SYS_FILE: return "STATUS_INSUFFICIENT_SYS_FILE";
        case STATUS_INSUFFICIENT_HOME_BLOCK: return "STATUS_INSUFFICIENT_HOME_BLOCK";
        case STATUS_INSUFFICIENT_HOME_FILE: return "STATUS_INSUFFICIENT_HOME_FILE";
        case STATUS_CANNOTMOUNT: return "STATUS_CANNOTMOUNT";
        case STATUS_EXIT_TO_CARD_MANAGER: return "STATUS_EXIT_TO_CARD_MANAGER";
        default: return nullptr;  // STATUS_RETRY_BOOT_FLOW has no name of its own
    }
}

}  // namespace

// [SECTION] Diagnostics

void DebugPrintf(const char* format, ...) {
    DebugPrintFunction print = g_pfnDebugPrint;
    if (print == nullptr) return;
    char line[2048];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // The finished line goes through "%s" so that percent signs inside it are not read as format
    // codes again. Lines over 2,047 characters are cut.
    print("%s", line);
}

void DisplayUnicodeString(const char16_t* text) {
    if (g_pfnDebugPrint == nullptr) return;
    if (text == nullptr) return DebugPrintf("Display NULL str");
    char narrow[1024];
    u32 n = 0;
    // Only the low byte of each character survives: U+0041 stays "A", but U+20AC becomes the byte
    // 0xAC. The limit of 1023 leaves room for the terminator.
    for (; n < 1023 && text[n] != 0; ++n) narrow[n] = static_cast<char>(text[n] & 0xFF);
    narrow[n] = 0;
    DebugPrintf("%s", narrow);
}

void DisplayResult(TaskResult result, CardStatus status) {
    if (g_pfnDebugPrint == nullptr) return;
    if (const char* name = ResultName(result)) {
        DebugPrintf("TaskResult: %s;", name);
    } else {
        DebugPrintf("Unknown TaskResult: %d", static_cast<int>(result));
    }
    if (const char* name = StatusName(status)) {
        DebugPrintf("CardStatus: %s", name);
    } else {
        DebugPrintf("Unknown CardStatus: %d", static_cast<int>(status));
    }
}

void DisplayTaskBanner(const char* format, const char* argument) {
    if (g_pfnDebugPrint == nullptr) return;
    DebugPrintf("**************************************************************");
    DebugPrintf("*");
    char line[256];
    // A null argument becomes an empty string, so a format containing "%s" still has something to
    // print. The line is cut at 255 characters.
    std::snprintf(line, sizeof line, format, argument != nullptr ? argument : "");
    DebugPrintf("%s", line);
    DebugPrintf("*");
}

void SetPumpYield(PumpYieldFunction yield) { gPumpYield = yield; }

void PumpYield(s32 milliseconds) { (gPumpYield != nullptr ? gPumpYield : &DefaultPumpYield)(milliseconds); }

// [SECTION] Records

void TaskFindEntries::Init() {
    m_bEntryFoundWasCorrupted = false;
    m_bCompleted = false;
    m_Count = 0;
    m_bEntryFound = false;
    std::memset(m_FoundEntryInfo, 0, sizeof m_FoundEntryInfo);
}

// Checks the index against the table size, not against m_Count. After Prepare, which resets only
// the count, a slot can still hold a name from an earlier search; an unused slot gives an empty
// string.
const char* TaskFindEntries::GetEntryInfoName(int index) const {
    return index >= 0 && index < kMaxEntries ? m_FoundEntryInfo[index] : nullptr;
}

bool TaskFindEntries::WasEntryFound(const char* name) const {
    if (name == nullptr) return false;
    // The count is limited to the table: a count of 6 compares four names. A count of 0, as
    // Prepare leaves it, finds nothing even if old names are still stored.
    const s32 stored = m_Count < kMaxEntries ? m_Count : kMaxEntries;
    for (s32 i = 0; i < stored; ++i) {
        if (std::strcmp(m_FoundEntryInfo[i], name) == 0) return true;
    }
    return false;
}

// Emptying a text means zeroing its first character. m_bWaitingForResponse is not touched here, so
// clearing a message does not by itself withdraw a pending question.
void TRCMessages::Clear(bool clearText) {
    m_nOptions = 0;
    if (clearText) m_Message[0] = 0;
    for (auto& option : m_MessageOption) option[0] = 0;
    DebugPrintf(">>>Message cleared");
}

const char16_t* TRCMessages::GetMessageOption(int index) const {
    if (index < 0 || index >= 4 || m_MessageOption[index][0] == 0) return nullptr;
    return m_MessageOption[index];
}

// [SECTION] Game interface

GameInterface::GameInterface() = default;

GameInterface::~GameInterface() = default;

void GameInterface::ShowMessage(const char16_t* text, s32 optionCount, const char16_t* const* options) {
    DebugPrintf(">>>ShowMessage: ENTER");
    DisplayUnicodeString(text);
    // A null text keeps the message that was already stored.
    if (text != nullptr) CopyWithin(m_TRCMessages.m_Message, TRCMessages::kMessageSize, text);
    m_TRCMessages.m_nOptions = optionCount;
    // Only the number of filled slots is limited; m_nOptions keeps the library's own count. A
    // count of 6 fills four slots and still reports 6.
    const s32 stored = optionCount < 0 ? 0 : optionCount > 4 ? 4 : optionCount;
    for (s32 i = 0; i < 4; ++i) {
        char16_t* slot = m_TRCMessages.m_MessageOption[i];
        // Unused slots are emptied too, so answers from an earlier message cannot appear under
        // this one.
        if (i >= stored || options == nullptr || options[i] == nullptr) {
            slot[0] = 0;
            continue;
        }
        DebugPrintf("\tOption %d:", i);
        DisplayUnicodeString(options[i]);
        // An option of 63 characters or more is kept empty.
        CopyWithin(slot, TRCMessages::kOptionSize - 1, options[i]);
    }
    // A message without options leaves the flag as it was, and SelectOption ignores input until
    // the flag is set.
    if (optionCount != 0) m_TRCMessages.m_bWaitingForResponse = true;
    DebugPrintf(">>>ShowMessage: EXIT");
}

// Removes the options but keeps the text readable, unlike FindEntriesDone and SelectOption, which
// clear both.
void GameInterface::ClearMessage() { m_TRCMessages.Clear(false); }

void GameInterface::SaveCheckDone(TaskResult result, CardStatus status) {
    DebugPrintf("Save check done");
    // m_Card holds a single status shared by several tasks, so it reflects the latest callback
    // that wrote it, not necessarily the task being polled.
    m_Card.m_Status = status;
    DebugPrintf("m_CardStatus %d:", static_cast<int>(status));
    DisplayResult(result, status);
    m_TaskSaveCheck.SetCompleted(result);
}

void GameInterface::ClearEntries() { DebugPrintf("Clearing entries - NOT IMPLMENTED"); }

// The result is recorded as success whatever happened; callers must look at the status to learn
// how the search went.
void GameInterface::FindEntriesDone(CardStatus status) {
    m_TRCMessages.Clear(true);
    DebugPrintf("Find entries done");
    m_Card.m_Status = status;
    DisplayResult(RESULT_SUCCESS, status);
    GetTaskFindEntries()->SetCompleted(RESULT_SUCCESS, status);
}

void GameInterface::Retry(CardStatus status) { DebugPrintf("Retrying; status = %d...", static_cast<int>(status)); }

void GameInterface::SetAutosaveDone(TaskResult result, CardStatus status, AutosaveState state) {
    m_TaskSetAutosave.SetCompleted(result);
    // Success updates the autosave flag and leaves m_Card alone. Failure does the reverse: the
    // flag keeps its former value and the card status is stored.
    if (result == RESULT_SUCCESS) {
        DebugPrintf("\tSetAutosave succeeded:");
        if (state == AUTOSAVE_ENABLE) {
            m_TaskSetAutosave.FlagAutosaveEnabled();
            DebugPrintf("\tAutosave enabled");
        } else {
            m_TaskSetAutosave.FlagAutosaveDisabled();
            DebugPrintf("\tAutosave disabled");
        }
        return;
    }
    DebugPrintf("\tSetAutosave failed: ");
    DisplayResult(result, status);
    m_Card.m_Status = status;
}

// Switches the autosave flag off without touching the task's result or completed flag, so a
// SetAutosave still in progress is not reported as finished.
void GameInterface::CardRemoved() {
    m_TaskSetAutosave.CardRemoved();
    m_CardRemoved.Set();
    DebugPrintf("\tCard was removed!");
    DebugPrintf("\tAutosave disabled");
}

u32 GameInterface::ElapsedMilliseconds() {
    const u32 now = Morwel::Clocks::Time::GetTime();
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 gives 32. The
    // separate mPumped flag marks the first call, since zero could be a real clock reading.
    const u32 elapsed = mPumped ? now - mLastPumpTime : 0;
    mLastPumpTime = now;
    mPumped = true;
    return elapsed;
}

void GameInterface::Update() {
    if (m_Memcard == nullptr) return;
    m_ActiveTask = m_Memcard->Update(ElapsedMilliseconds());
    // Sleeps only while the library reports a running task, so idle logic steps lose no time.
    if (m_ActiveTask != TASK_NONE) PumpYield(10);
}

void GameInterface::TASK_FindEntries() {
    DisplayTaskBanner("*\tFinding files matching: %s...", m_TaskParams.m_EntryName);
    // The record is reset before the library is called, so a completion delivered during that call
    // would not be wiped out.
    GetTaskFindEntries()->Prepare();
    const char* pattern = GetEntryName(true);
    if (m_Memcard != nullptr) m_Memcard->FindEntries(pattern, nullptr);
}

void GameInterface::SetSystemInterface(Vellic::SystemInterface& system, SInitParams& params) {
    system.mGetStrCallback = params.m_pfnPlatformLocaleGetStrCallback;
}

// Allocates nothing: it hands out the stored pointer, which is null until something sets it.
VellicIface::SaveInfo* GameInterface::Platform_CreateSaveInfos() { return m_pSaveInfoType1; }

void GameInterface::TASK_CheckCard() {
    DisplayTaskBanner("*\tCheckCard: ...", nullptr);
    m_TaskCheckCard.Prepare();
    // Also forgets the shared card status, so Card::IsOK holds until a callback stores a new one.
    m_Card.Prepare();
    if (m_Memcard != nullptr) m_Memcard->CheckCard(kFlashCard);
}

void GameInterface::TASK_SetMonitor(bool, TaskMonitor::Callback, void*) {
    TaskMonitor* monitor = GetTaskMonitor();
    // Prepare matters here for clearing m_bMonitorModeCancelled; the completed flag it drops is
    // raised again at once.
    monitor->Prepare();
    monitor->m_bCompleted = true;
    monitor->m_bMonitorOn = true;
}

void GameInterface::SelectOption(int index) {
    if (!m_TRCMessages.m_bWaitingForResponse) return;
    // The library's choices count from 1, so index 0 is sent as 1. The index is not range-checked,
    // so callers must pass the number of an offered option.
    if (m_Memcard != nullptr) m_Memcard->MessageDone(static_cast<MessageChoices>(index + 1));
    m_TRCMessages.m_bWaitingForResponse = false;
    // Clearing the flag and the text makes a second press on the same question do nothing.
    m_TRCMessages.Clear(true);
}

void GameInterface::ShowCheckingMessage(bool show) {
    // In these helpers the first argument is 0 to show and 1 to hide, and the second is a bit mask
    // choosing the message.
    if (m_Memcard != nullptr) m_Memcard->SetMessage(show ? 0 : 1, 0x1);
}

void GameInterface::ShowNoCardMessage() {
    if (m_Memcard != nullptr) m_Memcard->SetMessage(0, 0x2);
}

void GameInterface::HideNoCardMessage() {
    if (m_Memcard != nullptr) m_Memcard->SetMessage(1, 0x2);
}

void GameInterface::ShowSaveGameWarningMessage(bool force) {
    if (m_Memcard == nullptr) return;
    m_Memcard->SetMessage(0, 0x200);
    // Forcing is a second call on the same bit, made after the normal show request.
    if (force) m_Memcard->SetMessage(2, 0x200);
}

void GameInterface::HideSaveGameWarningMessage() {
    if (m_Memcard != nullptr) m_Memcard->SetMessage(1, 0x200);
}

void GameInterface::HideSaveGameCompleteMessage() {
    if (m_Memcard != nullptr) m_Memcard->SetMessage(1, 0x400);
}

void GameInterface::ShowLoadMessages() {
    // The mask has six bits set, so one call covers several messages.
    if (m_Memcard != nullptr) m_Memcard->SetMessage(0, 0xF00C);
}

// With the stem "SAVE" and profile 2 this gives "SAVE2", or "SAVE*" for a pattern. The longest
// case, 31 stem characters plus an 11-character number, fits the 48 bytes. The returned pointer is
// the shared cache, so the next call overwrites the text.
const char* GameInterface::GetEntryName(bool pattern) {
    // Composed in full, then cut to the cache (a stem of 31 characters leaves no room for the number).
    char composed[48];
    if (pattern) {
        std::snprintf(composed, sizeof composed, "%s*", m_TaskParams.m_EntryName);
    } else {
        std::snprintf(composed, sizeof composed, "%s%d", m_TaskParams.m_EntryName,
                      static_cast<int>(m_TaskParams.m_ActiveProfileIndex));
    }
    char* cache = m_TaskParams.mEntryNameCache;
    // At most 31 characters are kept: a 31-character stem loses its "*" or number here.
    const std::size_t length = strnlen(composed, sizeof m_TaskParams.mEntryNameCache - 1);
    std::memcpy(cache, composed, length);
    cache[length] = 0;
    return cache;
}

void GameInterface::SetEntryName(const char* stem) {
    // A null stem gives an empty name, with "" standing in so that memcpy still gets a valid
    // source. Longer stems are cut to 31 characters. mEntryNameCache keeps the old name until
    // GetEntryName is called again.
    const std::size_t length = stem != nullptr ? strnlen(stem, sizeof m_TaskParams.m_EntryName - 1) : 0;
    std::memcpy(m_TaskParams.m_EntryName, stem != nullptr ? stem : "", length);
    m_TaskParams.m_EntryName[length] = 0;
}

}  // namespace Morwel::MEMCARD
