/*
 * Puts storage messages, questions, the saving icon and the autosave notice on screen through a
 * small state machine that Update steps once per call. Requests and the library's callback only
 * record what is wanted; Update picks it up in eIdle, sends an unsuitable screen away through
 * eClosing and eWaitingForScreenToGo, then creates or refills one. m_NextState holds the state to
 * enter after the current step, and m_ForcedWait keeps the wait code non-zero in between. Answers
 * come back through callbacks, which also run when a question's screen cannot be created. Start
 * must come before the first steps, and Stop tears everything down.
 */
#include "Profile/PopupTRC.h"

#include <new>

#include "Common/PlatformTrace.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/cFeAutoSave.h"
#include "Profile/cFeMemoryCardScreen.h"
#include "framework/toolkits/time/Clocks.h"
#include "presentation/StringManager.h"
#include "rev/TrcTasks.h"
#include "storage_system/StorageSystem.h"

s32 GetMemoryCardChoice(GenericMenuChoice choice) {
    switch (choice) {
        case GENERICMENUCHOICE_ITEM1: return MEMORYCARDSCREENCHOICE_ITEM1;
        case GENERICMENUCHOICE_ITEM2: return MEMORYCARDSCREENCHOICE_ITEM2;
        default: return MEMORYCARDSCREENCHOICE_MAX;
    }
}

namespace Presentation {

const char16_t EmptyString[1] = {u'\0'};
PopupTRC gPopupTRC;
bool PopupTRC::ms_bOnUpdateGuildlineCallback = false;

namespace {

constexpr u32 kDefaultButtonId = 0x034D3B37;    // the first menu button
constexpr u32 kDefaultButtonText = 0x71F11C01;  // the default button of a refilled library message

// Null both when there is no storage system and when the system has no game object yet, so callers
// test the result before reading messages.
NStorage::VellicGame* Storage() {
    NStorage::System* storage = NStorage::System::GetInstance();
    return storage != nullptr ? storage->m_pVellicGame : nullptr;
}

bool Present(GUIStringId id) { return id.value != nullptr && id.value[0] != '\0'; }
bool Present(const char16_t* text) { return text != nullptr && text[0] != u'\0'; }

template <typename T>
u32 AnswerCount(const T& answer1, const T& answer2) {
    return (Present(answer1) ? 1u : 0u) + (Present(answer2) ? 1u : 0u);
}

// A null text equals nothing, not even another null. The loop ends at the first difference or at
// the end of a, so the last comparison is true only when both texts end together.
bool SameText(const char16_t* a, const char16_t* b) {
    if (a == nullptr || b == nullptr) return false;
    while (*a != u'\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The library option that neither deletes, overwrites nor retries for ever: the first that is none of
// "delete", "yes" (to an overwrite), "retry" or "return to the menu"; the last when every one is.
s32 SafeLibraryOption(const Morwel::MEMCARD::TRCMessages& messages) {
    // With no options the count is 0 and the function returns -1, which CreateGuiScreen turns into
    // choice 0.
    const s32 count = messages.m_nOptions < 0 ? 0 : messages.m_nOptions > 4 ? 4 : messages.m_nOptions;
    const u32 unsafe[] = {Vellic::LC_DELETE_FILE, Vellic::LC_YES, Vellic::LC_RETRY, Vellic::LC_RETURN_TO_MENU};
    for (s32 i = 0; i < count; ++i) {
        const char16_t* option = messages.GetMessageOption(i);
        bool safe = true;
        // Options are compared by their displayed text, against the localised strings of the four
        // ids. For the options "retry" and "continue", index 0 matches LC_RETRY and is passed
        // over, so 1 is returned.
        for (u32 id : unsafe) safe = safe && !SameText(option, NStorage::PlatformLocaleGetStrCallback(id));
        if (safe) return i;
    }
    return count - 1;
}

// Counterpart of PushScreen. The package and the start of the allocated block are read before the
// destructor runs, because neither may be asked of a dead object; the cast to void* gives the
// address of the complete object, which is what FEngFree needs. The package is unloaded last,
// after the code that used it is gone.
void DestroyCode(cFeBase* screen) {
    if (screen == nullptr) return;
    FEPackage* package = screen->GetPackage();
    void* block = dynamic_cast<void*>(screen);
    screen->~cFeBase();
    FEngFree(block);
    if (package != nullptr) gFEngManager.UnloadPackage(package);
}

// A screen on the popup's layer, or null with one line when it cannot be put up. Its code is built
// only on a package that is there: a screen's constructor may start work (a movie) for its package.
template <typename T>
T* PushScreen(const char* package, u32 mask, u32& unshowable) {
    // Memory is taken before the package is pushed, so a failed allocation leaves no package
    // without code on the layer. If the push fails instead, the block is freed below.
    void* memory = FEngMalloc(sizeof(T));
    FEPackage* pushed = memory != nullptr ? gFEngManager.PushPackage(package, mask, false, PopupTRC::kLayer) : nullptr;
    if (pushed != nullptr) {
        GUIScreenLog::Entered(GUIScreenClassName<T>(), package);
        return new (memory) T(pushed);
    }
    if (memory != nullptr) FEngFree(memory);
    ++unshowable;
    PlatformTrace("PopupTRC - WARNING \"%s\" cannot be put up (%s): answered without the player\n", package,
                  memory == nullptr ? "no memory" : "package missing");
    return nullptr;
}

}  // namespace

u32 PopupNowMs() { return Morwel::Clocks::Time::GetTime(); }

// Clears m_NextState, where RequestAutoSaveScreen queues its notice, so that request belongs after
// Start. The guideline flag and the library's messages are cleared too, so a message from before
// this run is not shown.
void PopupTRC::Start() {
    m_Active = true;
    m_timeStamp = PopupNowMs();
    if (NStorage::System* storage = NStorage::System::GetInstance()) storage->SetOnUpdateGuidelineCallback(&OnUpdateGuildlineCallback);
    ms_bOnUpdateGuildlineCallback = false;
    m_State = eIdle;
    m_NextState = 0;
    if (NStorage::VellicGame* storage = Storage()) storage->m_TRCMessages.Clear(true);
}

// m_fengScreenisPrompt tells which class the screen really is and so decides the cast; it must be
// changed together with m_fengScreen.
bool PopupTRC::ScreenAnimating() const {
    bool running = false;
    if (m_fengScreen != nullptr && m_fengScreenisPrompt) {
        running = static_cast<const cFeMemoryCardScreen*>(m_fengScreen)->m_RunningScript;
    } else if (m_fengScreen != nullptr) {
        running = static_cast<const cFeAutoSaveMessage*>(m_fengScreen)->mRunningScript;
    }
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFFFB to 5 is 10 ms.
    // After 5000 ms the script counts as finished, and the flag keeps the warning to one line per
    // wait.
    if (running && PopupNowMs() - mScriptWaitStart >= kScriptWaitMs) {
        if (!mScriptWaitReported) {
            PlatformTrace("PopupTRC - WARNING the screen's package did not end its script within %u ms: not waited for\n",
                          kScriptWaitMs);
            mScriptWaitReported = true;
        }
        return false;
    }
    return running;
}

s32 PopupTRC::WaitingOnGui() const {
    if (m_fengScreen != nullptr && ScreenAnimating()) return 2;
    // A screen stamped at 5000 gives code 1 up to 5999 and stops giving it at 6000.
    if (m_fengScreen != nullptr && PopupNowMs() - m_timeStamp < kMinimumShowMs) return 1;
    if (m_ForcedWait) return 6;
    if (m_autoSaveScreen != nullptr && m_autoSaveScreen->m_saveIcon.m_Running) return 3;
    return 0;
}

// A screen is refilled in place only when it is a memory-card screen with the same number of
// answers, 0 or 1. Going from 1 answer to 1 keeps it; 0 to 1, or 2 to 2, closes it first.
bool PopupTRC::MustCloseFor(u32 answers) const {
    return m_fengScreen != nullptr &&
           (!m_fengScreenisPrompt || static_cast<s32>(answers) != m_numberOfResponses || answers == 2);
}

s32 PopupTRC::Update() {
    switch (m_State) {
        case eInactive: {
            const NStorage::VellicGame* storage = Storage();
            if (m_fengScreen == nullptr && storage != nullptr && storage->m_TRCMessages.GetTRCMessage() != nullptr) {
                ms_bOnUpdateGuildlineCallback = true;
            }
            break;
        }
        case eIdle:
            // A queued state goes first, then a game question, then a library message. The forced
            // wait set here keeps the storage task waiting until the chosen state has run on a
            // later step.
            if (m_NextState != 0) {
                m_State = m_NextState;
                m_NextState = 0;
            } else if (m_RequestedGuiPending != 0) {
                m_State = eShowRequested;
                m_ForcedWait = true;
            } else if (ms_bOnUpdateGuildlineCallback) {
                m_State = eShowGuideline;
                m_ForcedWait = true;
            }
            break;
        case eClosing: {
            const s32 code = WaitingOnGui();
            // Codes 3 and 6 must not hold up closing: 6 comes from the forced wait that started it
            // and is cleared only in the next state, so returning on it would never end.
            if (code != 0 && code != 3 && code != 6) return code;
            if (m_fengScreen != nullptr && m_fengScreenisPrompt) {
                static_cast<cFeMemoryCardScreen*>(m_fengScreen)->RemoveScreen();
            } else if (m_fengScreen != nullptr) {
                m_fengScreen->SendMessageTo(FEMSG_Outro, FETargetCode(FETARGET_Package));
            }
            m_State = eWaitingForScreenToGo;
            break;
        }
        case eWaitingForScreenToGo:
            // The forced wait has to go before the test below, which would otherwise see 6 on
            // every step. From here the screen's own animation and minimum time, or the saving
            // icon, delay its destruction.
            m_ForcedWait = false;
            if (WaitingOnGui() != 0) return 5;
            DestroyScreen();
            // Each way into this state has set m_NextState to a real state; a 0 left here would
            // mean eInactive and stop the popup from showing requests.
            m_State = m_NextState;
            m_NextState = 0;
            break;
        case eShowRequested: {
            const s32 code = WaitingOnGui();
            if (code != 0 && code != 3 && code != 6) return code;
            const RequestPair& r = m_MessageRequests;
            const u32 answers = r.Type == RequestPair::eID ? AnswerCount(r.ID.m_RequestedResponse1, r.ID.m_RequestedResponse2)
                                                           : AnswerCount(r.String.m_RequestedResponse1, r.String.m_RequestedResponse2);
            if (MustCloseFor(answers)) {
                // The request stays pending while the old screen leaves, and this state is entered
                // again once it has gone.
                m_State = eClosing;
                m_NextState = eShowRequested;
                m_ForcedWait = true;
                break;
            }
            SetAutoSaveGuiOff();
            // The callback is copied and the request cleared before any screen is created, because
            // a screen that cannot be created calls it at once. A new request made inside that
            // call then survives.
            const Callback1<MemoryCardScreenChoice> callback = m_RequestedCallback;
            m_RequestedGuiPending = 0;
            m_ForcedWait = false;
            m_State = eIdle;
            if (r.Type == RequestPair::eID) {
                if (m_fengScreen != nullptr) {
                    UpdateGuiScreen(r.ID.m_RequestedMessage, r.ID.m_RequestedResponse1, r.ID.m_RequestedResponse2, callback);
                } else {
                    CreateGuiScreen(r.ID.m_RequestedMessage, r.ID.m_RequestedResponse1, r.ID.m_RequestedResponse2, callback);
                }
            } else if (m_fengScreen != nullptr) {
                UpdateGuiScreen(r.String.m_RequestedMessage, r.String.m_RequestedResponse1, r.String.m_RequestedResponse2, callback);
            } else {
                CreateGuiScreen(r.String.m_RequestedMessage, r.String.m_RequestedResponse1, r.String.m_RequestedResponse2, callback);
            }
            break;
        }
        case eShowGuideline: {
            const s32 code = WaitingOnGui();
            if (code != 0 && code != 3 && code != 6) return code;
            NStorage::VellicGame* storage = Storage();
            const Morwel::MEMCARD::TRCMessages* messages = storage != nullptr ? &storage->m_TRCMessages : nullptr;
            // Null texts are replaced by the empty string, so the string manager receives a real
            // string for each of the three names and an absent option counts as no answer.
            const char16_t* text = messages != nullptr && messages->GetTRCMessage() != nullptr ? messages->GetTRCMessage() : EmptyString;
            const char16_t* option0 = messages != nullptr && messages->GetMessageOption(0) != nullptr ? messages->GetMessageOption(0) : EmptyString;
            const char16_t* option1 = messages != nullptr && messages->GetMessageOption(1) != nullptr ? messages->GetMessageOption(1) : EmptyString;
            StringManager::Manager::m_Singleton.AddOrUpdateDynamicString("MEMCARD_TRC", text);
            StringManager::Manager::m_Singleton.AddOrUpdateDynamicString("MEMCARD_TRC_0", option0);
            StringManager::Manager::m_Singleton.AddOrUpdateDynamicString("MEMCARD_TRC_1", option1);
            const u32 answers = AnswerCount(option0, option1);
            if (MustCloseFor(answers)) {
                m_State = eClosing;
                m_NextState = eShowGuideline;
                m_ForcedWait = true;
                break;
            }
            SetAutoSaveGuiOff();
            m_State = eIdle;
            // Cleared before the screen is created: if creation fails, the answer is sent to the
            // library straight away, and a message it raises in return must keep its flag.
            ms_bOnUpdateGuildlineCallback = false;
            m_ForcedWait = false;
            const Callback1<MemoryCardScreenChoice> callback = MakeCallback(&PopupTRC::HandlePopupInput, this);
            if (m_fengScreen != nullptr) {
                UpdateGuiScreen(text, option0, option1, callback);
            } else {
                CreateGuiScreen(text, option0, option1, callback);
            }
            break;
        }
        case eShowAutoSaveNotice: {
            // Whatever screen is up has to leave first; eClosing then leads back here with
            // m_fengScreen null.
            if (m_fengScreen != nullptr) {
                m_State = eClosing;
                m_NextState = eShowAutoSaveNotice;
                m_ForcedWait = true;
                break;
            }
            m_ForcedWait = false;
            auto* notice = PushScreen<cFeAutoSaveMessage>(cFeAutoSaveMessage::kPackage, GetGUIActiveControlMask(), m_Unshowable);
            if (notice == nullptr) {
                // Counts as dismissed.
                m_State = eIdle;
                m_autoSaveScreenCallback(1u);
                break;
            }
            notice->m_Callback.Set(m_autoSaveScreenCallback, &GetAutoSaveMessageScreenChoice);
            m_fengScreen = notice;
            m_fengScreenisPrompt = false;
            mScriptWaitStart = PopupNowMs();
            mScriptWaitReported = false;
            // Backdating the stamp by 1000 ms switches the minimum display time off for the
            // notice: at 8000 the stamp is 7000, so code 1 is not returned.
            m_timeStamp = PopupNowMs() - kMinimumShowMs;
            m_State = eWaitingForScreenToGo;
            m_NextState = eIdle;
            break;
        }
        default: break;
    }
    // Reports 5 while a screen is on its way out. The step that leaves eClosing already returns
    // it, because the forced wait is still set and makes WaitingOnGui non-zero.
    if (m_State == eWaitingForScreenToGo && WaitingOnGui() != 0) return 5;
    return WaitingOnGui();
}

// Only starts the closing; Update must go on being called until the screen has gone. The autosave
// notice is left alone.
void PopupTRC::Stopping() {
    if (m_fengScreen != nullptr && m_fengScreenisPrompt) RemoveScreen();
}

// Does not wait for an outro or for the minimum time. m_autoSaveWarningScreenShown is kept, so the
// notice is not offered again after another Start.
void PopupTRC::Stop() {
    m_Active = false;
    m_State = eInactive;
    m_NextState = 0;
    m_ForcedWait = false;
    DestroyScreen();
    SetAutoSaveGuiOff();
}

void PopupTRC::DestroyScreen() {
    DestroyCode(m_fengScreen);
    m_fengScreen = nullptr;
    m_fengScreenisPrompt = false;
}

// There is one request slot: a second request made before Update has shown the first replaces it,
// and the first callback is then not called.
void PopupTRC::RequestGuiScreen(GUIStringId message, GUIStringId answer1, GUIStringId answer2,
                                const Callback1<MemoryCardScreenChoice>& callback) {
    m_MessageRequests.Type = RequestPair::eID;
    m_MessageRequests.ID = {message, answer1, answer2};
    m_RequestedCallback = callback;
    m_RequestedGuiPending = 1;
}

bool PopupTRC::RequestAutoSaveScreen(const Callback1<u32>& callback) {
    if (m_autoSaveWarningScreenShown) return false;
    m_autoSaveScreenCallback = callback;
    // If a screen is closing at this moment, the notice follows directly when that screen is
    // destroyed; in eIdle the next Update takes it up.
    m_NextState = eShowAutoSaveNotice;
    m_ForcedWait = true;
    m_autoSaveWarningScreenShown = true;
    return true;
}

void PopupTRC::CreateAutoSaveGui() {
    // A second call while the icon is up does nothing. After a failure the pointer is still null,
    // so the next call tries again and counts another unshowable screen.
    if (m_autoSaveScreen != nullptr) return;
    m_autoSaveScreen = PushScreen<cFeAutoSaveScreen>(cFeAutoSaveScreen::kPackage, 255, m_Unshowable);
    m_autoSaveScreenOn = m_autoSaveScreen != nullptr;
}

void PopupTRC::DestroyAutoSaveGui() {
    DestroyCode(m_autoSaveScreen);
    m_autoSaveScreen = nullptr;
}

// Called before a message or question is shown, so the saving icon is not left on the layer beside
// it.
void PopupTRC::SetAutoSaveGuiOff() {
    m_autoSaveScreenOn = false;
    DestroyAutoSaveGui();
}

void PopupTRC::RemoveScreen() {
    if (m_fengScreen == nullptr) return;
    m_State = eClosing;
    // A state already queued, such as the autosave notice, is kept. Otherwise eIdle is filled in,
    // since 0 would end in eInactive.
    if (m_NextState == 0) m_NextState = eIdle;
    m_ForcedWait = true;
}

void PopupTRC::HandlePopupInput(PopupTRC* popup, MemoryCardScreenChoice choice) {
    // The library has replaced its message since this screen was filled, so the choice must not
    // answer the new one. A screen filled under id 5 is ignored once m_currentScreenId is 6. With
    // no screen up, as after a failed creation, the check does not apply.
    if (popup->m_fengScreen != nullptr && popup->m_fengScreenisPrompt &&
        static_cast<cFeMemoryCardScreen*>(popup->m_fengScreen)->GetUniqueId() != popup->m_currentScreenId) {
        return;
    }
    if (NStorage::VellicGame* storage = Storage()) {
        Morwel::MEMCARD::TRCMessages& messages = storage->m_TRCMessages;
        // A choice outside the options selects nothing, yet the screen is still removed: with two
        // options, MEMORYCARDSCREENCHOICE_MAX (3) fails the test.
        if (messages.m_bWaitingForResponse && static_cast<s32>(choice) >= 0 && static_cast<s32>(choice) < messages.m_nOptions) {
            storage->SelectOption(static_cast<int>(choice));
            messages.Clear(true);
        }
    }
    popup->RemoveScreen();
}

// Only records that there is a new message; the screen work waits for Update. Raising the id at
// once makes answers from the screen still showing out of date.
void PopupTRC::OnUpdateGuildlineCallback() {
    ms_bOnUpdateGuildlineCallback = true;
    ++gPopupTRC.m_currentScreenId;
}

cFeMemoryCardScreen* PopupTRC::PushMemoryCardScreen(u32 answers) {
    cFeMemoryCardScreen* screen = PushScreen<cFeMemoryCardScreen>(cFeMemoryCardScreen::kPackage, 255, m_Unshowable);
    // Stored for MustCloseFor, which compares it with the answer count of the next message.
    m_numberOfResponses = static_cast<s32>(answers);
    return screen;
}

void PopupTRC::Fill(cFeMemoryCardScreen& screen, u32 answers, const Callback1<MemoryCardScreenChoice>& callback) {
    if (answers == 0) {
        screen.SetAsNoPrompts();
    } else if (answers == 1) {
        screen.SetAsSinglePrompt();
    } else {
        screen.SetAsTwoPrompts();
    }
    screen.m_Callback.Set(callback, &GetMemoryCardChoice);
    m_fengScreen = &screen;
    m_fengScreenisPrompt = true;
    SetGUIPointerActive(answers != 0);
    // Only a message without answers restarts the minimum display time, as no player input decides
    // how long it stays.
    if (answers == 0) m_timeStamp = PopupNowMs();
}

void PopupTRC::CreateGuiScreen(GUIStringId message, GUIStringId answer1, GUIStringId answer2,
                               const Callback1<MemoryCardScreenChoice>& callback) {
    DestroyScreen();
    const u32 answers = AnswerCount(answer1, answer2);
    cFeMemoryCardScreen* screen = PushMemoryCardScreen(answers);
    if (screen == nullptr) {
        // The game's own questions: the second answer continues without saving or loading.
        if (answers > 0) callback(answers == 2 ? MEMORYCARDSCREENCHOICE_ITEM2 : MEMORYCARDSCREENCHOICE_ITEM1);
        return;
    }
    Fill(*screen, answers, callback);
    if (answers == 0) {
        screen->SetDefaultButton(kDefaultButtonId);
        screen->HandleEvent(FEMSG_SetDefaultButton, nullptr, 0);
    }
    if (answers > 0) screen->SetMenuItemText(0, answer1);
    if (answers > 1) screen->SetMenuItemText(1, answer2);
    screen->SetMessage(message);
}

void PopupTRC::CreateGuiScreen(const char16_t* message, const char16_t* answer1, const char16_t* answer2,
                               const Callback1<MemoryCardScreenChoice>& callback) {
    const u32 answers = AnswerCount(answer1, answer2);
    cFeMemoryCardScreen* screen = PushMemoryCardScreen(answers);
    if (screen == nullptr) {
        if (answers > 0) {
            const NStorage::VellicGame* storage = Storage();
            // The index goes through the same callback as a player's choice, so HandlePopupInput
            // passes it to the library. It may be 2 or 3 when the message has more options than
            // the two shown.
            const s32 safe = storage != nullptr ? SafeLibraryOption(storage->m_TRCMessages) : 0;
            callback(static_cast<MemoryCardScreenChoice>(safe < 0 ? 0 : safe));
        }
        return;
    }
    Fill(*screen, answers, callback);
    if (answers == 0) {
        screen->SetDefaultButton(kDefaultButtonId);
        screen->HandleEvent(FEMSG_SetDefaultButton, nullptr, 0);
    }
    if (answers > 0) screen->SetMenuItemText(0, answer1);
    if (answers > 1) screen->SetMenuItemText(1, answer2);
    screen->SetMessage(message);
    // Ties the screen to the message it shows, so HandlePopupInput accepts its answer only while
    // that message is the latest.
    screen->SetUniqueId(m_currentScreenId);
    // Marked as animating by hand, so the wait code is 2 until the flag is cleared or 5000 ms have
    // passed from the time taken below.
    screen->m_RunningScript = true;
    mScriptWaitStart = PopupNowMs();
    mScriptWaitReported = false;
    screen->SendMessageTo(FEMSG_DisableBackButton, FETargetCode(FETARGET_Package));
}

// The screen up shows new content: the game's questions by string id, the library's by text (a refilled
// library message keeps its screen's id and takes the text's default button).
template <typename Text>
void PopupTRC::RefillGuiScreen(Text message, Text answer1, Text answer2, const Callback1<MemoryCardScreenChoice>& callback,
                               bool libraryText) {
    // The cast holds because MustCloseFor sends the autosave notice away before a refill. It also
    // means the screen already has this number of answers, 0 or 1.
    auto* screen = static_cast<cFeMemoryCardScreen*>(m_fengScreen);
    const u32 answers = AnswerCount(answer1, answer2);
    m_numberOfResponses = static_cast<s32>(answers);
    if (answers > 0) screen->SetMenuItemText(0, answer1);
    if (answers > 1) screen->SetMenuItemText(1, answer2);
    screen->SetMessage(message);
    Fill(*screen, answers, callback);
    // The refilled screen takes the new message's id; with the old one, HandlePopupInput would
    // drop its answer.
    if (libraryText) screen->SetUniqueId(m_currentScreenId);
    screen->SetDefaultButton(libraryText ? kDefaultButtonText : kDefaultButtonId);
    screen->HandleEvent(FEMSG_SetDefaultButton, nullptr, 0);
    // New content counts as a new animation, so the 5000 ms limit and its single warning start
    // afresh.
    screen->m_RunningScript = true;
    mScriptWaitStart = PopupNowMs();
    mScriptWaitReported = false;
    screen->SendMessageTo(FEMSG_DisableBackButton, FETargetCode(FETARGET_Package));
    screen->SendMessageTo(FEHash("SELECTED"), FETargetCode(FETARGET_Package));
}

void PopupTRC::UpdateGuiScreen(GUIStringId message, GUIStringId answer1, GUIStringId answer2,
                               const Callback1<MemoryCardScreenChoice>& callback) {
    RefillGuiScreen(message, answer1, answer2, callback, false);
}

void PopupTRC::UpdateGuiScreen(const char16_t* message, const char16_t* answer1, const char16_t* answer2,
                               const Callback1<MemoryCardScreenChoice>& callback) {
    RefillGuiScreen(message, answer1, answer2, callback, true);
}

void PopupTRC::ResetForTests() {
    // The screens are forgotten, not destroyed, so call Stop first if any are up. The assignment
    // below also allows the autosave notice to be requested again; the static flag is not part of
    // the object and is cleared separately.
    m_fengScreen = nullptr;
    m_autoSaveScreen = nullptr;
    *this = PopupTRC();
    ms_bOnUpdateGuildlineCallback = false;
}

}  // namespace Presentation
