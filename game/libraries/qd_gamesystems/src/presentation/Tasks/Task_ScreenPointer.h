#pragma once
// Five small presentation tasks:
//  - the screen pointer: a bitmap following remote 0's pointer while enabled (created once at start-up,
//    it never ends; only the chapter-loading and language-select tasks switch it);
//  - the screen transition: one step after it starts it asks for its target screen and ends;
//  - the idle-input timer: how long no menu button was pressed (on one controller, or on all);
//  - the boot-up flow control: asks for the strap reminder and ends;
//  - the language select: publishes the edition's language names, takes a default after 15 s without
//    input, applies the chosen language and loads the front end.
// Main thread only.
#include "Common/Singleton.h"
#include "Maths/cTime.h"
#include "Maths/cVector.h"
#include "platform/types.h"
#include "presentation/Tasks/ITask.h"
#include "presentation/frontend2D/ui_component/UIComponents.h"

namespace Presentation {

class Task_ScreenPointer : public ITask, public Singleton<Task_ScreenPointer> {
public:
    bool Init() override;
    // Never done.
    bool Update() override;
    bool HandleInput(u32) override { return true; }
    void DeInit() override;

    // Also switches the pad layer's pointer of controller 0.
    void Enable(bool on);
    bool IsEnabled() const { return m_Enabled; }
    void SetPointerPos(const cVector& position);
    void TriggerMouseDown();
    void TriggerMouseUp();

    FE::UIComponentGroup m_RootGroup;
    FE::UIComponentBitmap m_Pointer;
    cVector m_PointerPos = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    bool m_Enabled = false;
};

class Task_ScreenTransition : public ITask {
public:
    static constexpr u32 kNameSize = 64;
    bool Init() override;
    bool Update() override;
    bool HandleInput(u32) override { return true; }
    // Keeps at most 63 characters; null empties it.
    static void SetTargetScreen(const char* name);

    bool m_bExitTransitionNextFrame = false;
    static inline char ms_TargetScreenHybridName[kNameSize] = {};
};

class Task_IdleInputTimer : public ITask {
public:
    bool Init() override;
    // Never done.
    bool Update() override;
    bool HandleInput(u32) override { return true; }
    // In-game milliseconds since the last menu-button press (or since Init).
    s32 GetIdleTime() const;
    void SetChannel(s32 channel) { m_Channel = channel; }

    cTime m_TimeOut = cTime(0);
    s32 m_Channel = -1;  // every controller
};

class Task_BootupFlowControl : public ITask {
public:
    bool Init() override { return true; }
    bool Update() override;
    bool HandleInput(u32) override { return true; }
};

class Task_LanguageSelect : public ITask {
public:
    static constexpr s32 kMenuItems = 11;
    static constexpr s32 kDefaultAfterMs = 15000;
    static constexpr s32 kSettleMs = 333;

    bool Init() override;
    void DeInit() override;
    bool Update() override;
    bool HandleInput(u32) override { return true; }

    static Task_LanguageSelect* GetInstance() { return ms_pThis; }
    static void SetMenuSelection(s32 index) { ms_SelectedMenuIndex = index; }
    // Applies the selected language and loads the front end; false while nothing usable is selected.
    static bool ProcessMenuSelection();

    Task_IdleInputTimer* m_pIdleInputTimer = nullptr;
    cTime m_TaskInitTime = cTime(0);

    static inline Task_LanguageSelect* ms_pThis = nullptr;
    static inline s32 ms_SelectedMenuIndex = -1;  // nothing selected
};

}  // namespace Presentation
