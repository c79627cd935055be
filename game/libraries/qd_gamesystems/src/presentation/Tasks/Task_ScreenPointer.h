#pragma once
// The screen pointer, screen transition, boot-up flow and language-select tasks. Their screens are not
// attached yet: the screen pointer stays queued and disabled; the others end at their first update. The
// language menu's selection and the transition's target screen are kept in their statics.
#include "Common/Singleton.h"
#include "platform/types.h"
#include "presentation/Tasks/ITask.h"

namespace Presentation {

class Task_ScreenPointer : public ITask, public Singleton<Task_ScreenPointer> {
public:
    bool Init() override {
        m_Enabled = false;
        return true;
    }
    bool Update() override { return false; }
    bool HandleInput(u32) override { return true; }

    bool m_Enabled = false;
};

class Task_ScreenTransition : public ITask {
public:
    static constexpr u32 kNameSize = 64;
    bool Init() override { return true; }
    bool Update() override { return true; }
    bool HandleInput(u32) override { return true; }
    // Keeps at most 63 characters; null empties it.
    static void SetTargetScreen(const char* name);

    static inline char ms_TargetScreenHybridName[kNameSize] = {};
};

class Task_BootupFlowControl : public ITask {
public:
    bool Init() override { return true; }
    bool Update() override { return true; }
    bool HandleInput(u32) override { return true; }
};

class Task_LanguageSelect : public ITask {
public:
    bool Init() override { return true; }
    bool Update() override { return true; }
    bool HandleInput(u32) override { return true; }

    static Task_LanguageSelect* GetInstance() { return ms_pThis; }
    static void SetMenuSelection(s32 index) { ms_SelectedMenuIndex = index; }

    static inline Task_LanguageSelect* ms_pThis = nullptr;
    static inline s32 ms_SelectedMenuIndex = -1;  // nothing selected
};

}  // namespace Presentation
