/*
 * Holds the small front-end tasks: the on-screen pointer, a delayed screen change, an idle timer,
 * the boot-up step and the language choice. Their Update returns true when the task is finished,
 * while the pointer and the timer return false and run until removed. The language task ties
 * several together: it creates an idle timer, switches the pointer on, and turns a menu selection,
 * or the console's language after a long idle time, into the locale's language before loading the
 * front-end chapter. Times are taken from the in-game clock.
 */
#include "presentation/Tasks/Task_ScreenPointer.h"

#include <cstdio>
#include <cstring>

#include "LoadingScreen/cStartScreen.h"
#include "Revolution/PlatformPadManager.h"
#include "chapter_manager/ChapterId.h"
#include "chapter_manager/ChapterManager.h"
#include "presentation/frontend2D/shared/SharedOverlays.h"
#include "framework/toolkits/time/Clocks.h"
#include "input/InputManager.h"
#include "modules/Locale/Locale.h"
#include "modules/System/System.h"
#include "presentation/EventHandler.h"
#include "presentation/StringManager.h"
#include "presentation/Tasks/TaskHandler.h"
#include "presentation/frontend2D/Manager2D.h"
#include "script_manager/ScriptManager.h"

namespace Presentation {

namespace {

cTime InGameNow() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME]; }

// Milliseconds between two in-game times, each truncated to milliseconds first.
s32 MillisecondsSince(const cTime& start) { return InGameNow().Milliseconds() - start.Milliseconds(); }

cMatrix Identity() {
    cMatrix m;
    m.BuildIdentity();
    return m;
}

// May be null; the callers below check it before use.
Morwel::Modules::Locale* TheLocale() { return Morwel::Modules::Locale::GetInstance(); }

}  // namespace

// [SECTION] Screen pointer

bool Task_ScreenPointer::Init() {
    m_Enabled = false;
    m_PointerPos = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    FE::UIComponentBitmap::SRegisterInfo pointer;
    pointer.pName = u"Pointer";
    pointer.pFilename = "tf_pointer";
    pointer.Screen = {FE::MapToScreenX(4.4444447f), FE::MapToScreenY(7.901235f)};
    pointer.m_Transform.SetTrans(cVector(FE::MapToScreenX(10.0f), FE::MapToScreenY(10.0f), 0.0f, 1.0f));
    m_Pointer.Register(&pointer);
    FE::UIComponent::IRegisterInfo group;
    group.pName = u"Root Group";
    m_RootGroup.Register(&group);
    // The pointer is drawn and processed through the group, so DeInit takes it out of the group
    // before unregistering either of them.
    m_RootGroup.Add(&m_Pointer);
    return true;
}

void Task_ScreenPointer::DeInit() {
    m_RootGroup.Remove(&m_Pointer);
    m_RootGroup.UnRegister();
    m_Pointer.UnRegister();
}

bool Task_ScreenPointer::Update() {
    if (!m_Enabled) {
        return false;
    }
    // This position is used when pad 0 gives no cursor position, so the pointer does not linger at
    // its last valid place.
    m_PointerPos = cVector(-100.0f, 0.0f, 0.0f, 0.0f);
    f32 x = 0.0f;
    f32 y = 0.0f;
    if (PlatformPadManager::GetWiiCursorPosition(0, &x, &y, nullptr)) {
        m_PointerPos = cVector(x, y, 0.0f, 0.0f);
    }
    SetPointerPos(m_PointerPos);
    m_RootGroup.Process(Identity());
    return false;
}

// Switches the pad's pointer together with the task's flag. While disabled, Update returns early
// and the bitmap keeps its last transform.
void Task_ScreenPointer::Enable(bool on) {
    m_Enabled = on;
    PlatformPadManager::SetPointerActive(0, on);
}

void Task_ScreenPointer::SetPointerPos(const cVector& position) {
    // Replaces just the translation of the current transform. Update calls this while enabled, and
    // the tilt from TriggerMouseDown must survive it until TriggerMouseUp.
    cMatrix transform = m_Pointer.GetTransform();
    transform.SetTrans(cVector(position.x, position.y, position.z, 1.0f));
    m_Pointer.SetTransform(transform);
}

void Task_ScreenPointer::TriggerMouseDown() {
    cMatrix turn;
    // 0.3926991 radians is an eighth of pi, or 22.5 degrees. The turn is multiplied onto the
    // current transform, so two calls without a TriggerMouseUp between them tilt the pointer by 45
    // degrees.
    turn.BuildRotateZ(0.3926991f);
    turn.SetTrans(cVector(10.0f, 0.0f, 0.0f, 1.0f));
    cMatrix transform;
    transform.Mul(turn, m_Pointer.GetTransform());
    m_Pointer.SetTransform(transform);
}

void Task_ScreenPointer::TriggerMouseUp() {
    // Starting from identity removes the tilt however many turns have built up; the translation
    // alone is carried over.
    cMatrix transform = Identity();
    transform.SetTrans(m_Pointer.GetTransform().wa);
    m_Pointer.SetTransform(transform);
}

// [SECTION] Screen transition

void Task_ScreenTransition::SetTargetScreen(const char* name) {
    // Copies the name, so the caller's string need not outlive the call. A null name clears the
    // target, and one too long for the buffer is cut.
    std::snprintf(ms_TargetScreenHybridName, sizeof ms_TargetScreenHybridName, "%s", name != nullptr ? name : "");
}

bool Task_ScreenTransition::Init() {
    m_bExitTransitionNextFrame = false;
    return true;
}

bool Task_ScreenTransition::Update() {
    // The first update just sets the flag and the second activates the screen, which leaves one
    // update between the start of the task and the change.
    if (!m_bExitTransitionNextFrame) {
        m_bExitTransitionNextFrame = true;
        return false;
    }
    char command[256];
    std::snprintf(command, sizeof command, "%s %s", "Presentation.Screens.ActivateScreenWithFocus", ms_TargetScreenHybridName);
    EventHandler::RunCommandString(command);
    // Cleared after use so that a later transition cannot reuse this target; SetTargetScreen must
    // be called again before each one.
    ms_TargetScreenHybridName[0] = '\0';
    return true;
}

// [SECTION] Idle-input timer

bool Task_IdleInputTimer::Init() {
    // Despite its name, m_TimeOut holds the moment of the last press. Setting it here makes the
    // idle time count from the start of the task.
    m_TimeOut = InGameNow();
    return true;
}

bool Task_IdleInputTimer::Update() {
    for (u32 pad = 0; pad < 4; ++pad) {
        // Channel -1 listens to all four pads; otherwise a press on another pad does not reset the
        // timer.
        if ((m_Channel == -1 || m_Channel == static_cast<s32>(pad)) && InputManager::DetectMenuInputButtonPress(pad)) {
            m_TimeOut = InGameNow();
        }
    }
    return false;
}

s32 Task_IdleInputTimer::GetIdleTime() const { return MillisecondsSince(m_TimeOut); }

// [SECTION] Boot-up flow control

bool Task_BootupFlowControl::Update() {
    EventHandler::RunCommandString("WiiStrapReminder");
    return true;
}

// [SECTION] Language select

bool Task_LanguageSelect::Init() {
    ms_pThis = this;
    m_TaskInitTime = InGameNow();
    // Creation can fail, so each use of the timer checks for null; without it the automatic choice
    // in Update never happens.
    m_pIdleInputTimer = TaskHandler::New<Task_IdleInputTimer>("Presentation:TaskHandler::Task_IdleInputTimer");
    if (m_pIdleInputTimer != nullptr) {
        m_pIdleInputTimer->SetChannel(-1);
    }
    Morwel::Modules::Locale* locale = TheLocale();
    // Each menu item gets a string, even beyond the available languages. With two languages, items
    // 0 and 1 get their names and GUI_LANGUAGEMENU2 onwards get a single space, replacing any text
    // left from before.
    for (s32 i = 0; i < kMenuItems; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "GUI_LANGUAGEMENU%d", i);
        const char16_t* name = nullptr;
        if (locale != nullptr && i < locale->m_SKU.LanguageCount()) {
            name = locale->m_Language.LocalisedName(locale->m_SKU.GetLanguage(i));
        }
        StringManager::Manager::m_Singleton.AddOrUpdateDynamicString(id, name != nullptr ? name : u" ");
    }
    return true;
}

void Task_LanguageSelect::DeInit() {
    const TaskHandler* handler = TaskHandler::GetInstance();
    // The handler is asked first because it may already have dropped the timer, and the pointer
    // must not be followed then. The timer is marked for removal, not deleted here.
    if (m_pIdleInputTimer != nullptr && handler != nullptr && handler->HasTask(m_pIdleInputTimer)) {
        m_pIdleInputTimer->m_bPendingRemove = true;
    }
    m_pIdleInputTimer = nullptr;
    // A task that ends by being removed must not stay reachable through the static.
    if (ms_pThis == this) {
        ms_pThis = nullptr;
    }
}

bool Task_LanguageSelect::Update() {
    Morwel::Modules::Locale* locale = TheLocale();
    const s32 languages = locale != nullptr ? locale->m_SKU.LanguageCount() : 0;
    // With a single language, or a SKU key containing "KXSUB", the first item is chosen without
    // the player and the pointer is not switched on.
    if (languages == 1 || (locale != nullptr && std::strstr(locale->m_SKU.GetSKUKey(), "KXSUB") != nullptr)) {
        SetMenuSelection(0);
    } else if (Task_ScreenPointer* pointer = Task_ScreenPointer::GetSingletonPtr(); pointer != nullptr && !pointer->IsEnabled()) {
        pointer->Enable(true);
    }
    gStartScreen.mActiveFlag = 0;
    gStartScreen.mTransitionedFlag |= 1u;
    if (m_pIdleInputTimer != nullptr && m_pIdleInputTimer->GetIdleTime() > kDefaultAfterMs) {
        const char* console = Morwel::System::GetOSLanguageCode();
        // Item 0 is the fallback when the console's language is unknown or not offered. A non-zero
        // language count implies a locale, so the loop needs no null check.
        s32 chosen = 0;
        for (s32 i = 0; i < languages; ++i) {
            if (console != nullptr && std::strcmp(locale->m_SKU.GetLanguage(i), console) == 0) {
                chosen = i;
            }
        }
        SetMenuSelection(chosen);
    }
    // The settle time is tested first: ProcessMenuSelection sets the language and loads a chapter,
    // so it must not run before then, even if a selection already exists.
    return MillisecondsSince(m_TaskInitTime) > kSettleMs && ProcessMenuSelection();
}

bool Task_LanguageSelect::ProcessMenuSelection() {
    Morwel::Modules::Locale* locale = TheLocale();
    // A negative index means nothing is selected yet. That, a missing locale and an index without
    // a language code all give null, so the task keeps waiting.
    const char* code = locale != nullptr && ms_SelectedMenuIndex >= 0 ? locale->m_SKU.GetLanguage(ms_SelectedMenuIndex) : nullptr;
    if (code == nullptr) {
        return false;
    }
    // The language is set before the chapter load is requested, so that the front end is loaded
    // with the new language in place.
    locale->m_Language.Set(code);
    if (FE::DebugObject::ms_pLoadGameLocalised != nullptr) {
        FE::DebugObject::ms_pLoadGameLocalised(code);
    }
    gScriptManager.SetCurrentChapter(ChapterId::FRONT_END);
    if (ChapterManager* chapters = ChapterManager::GetInstance()) {
        chapters->LoadChapter("FrontEnd");
    }
    ms_pThis = nullptr;
    return true;
}

}  // namespace Presentation
