#pragma once
// The autosave-mode tasks and the default-profile task, over the storage system's memory-card game
// object. Forcing autosave on checks the card (answering any waiting guideline message with its first
// option) and turns autosave on unless it already is; the player's toggle flips the mode and records it
// in the global save flags. Both ends, failure or success, look the same to the task handler.
#include "platform/types.h"
#include "presentation/Tasks/ITask.h"

namespace Presentation {

class Task_ForceEnableAutosaveMode : public ITask {
public:
    enum EState : s32 {
        eState_CheckCard = 0,
        eState_PollCheckCard = 1,
        eState_SetAutosaveModeOn = 2,
        eState_PollSetAutosaveModeOn = 3,
        eState_EnableAutosaveModeFailed = 4,
        eState_EnableAutosaveModeSuccess = 5,
    };

    bool Init() override;
    bool Update() override;
    bool HandleInput(u32) override { return true; }

    EState m_State = eState_CheckCard;
};

class Task_UserSelectAutosaveMode : public ITask {
public:
    enum EState : s32 {
        eState_PollDeactivatePauseMenuScreen = 0,
        eState_Prepare = 1,
        eState_PollSetAutosaveModeOn = 2,
        eState_PollSetAutosaveModeOff = 3,
        eState_Complete = 4,
    };

    bool Init() override;
    bool Update() override;
    bool HandleInput(u32) override { return true; }

    EState m_State = eState_PollDeactivatePauseMenuScreen;
    bool m_AutosaveEnable = false;
    bool m_bSetAutoSaveFailed = false;
};

class Task_CreateDefaultProfile : public ITask {
public:
    bool Init() override { return true; }
    bool Update() override { return true; }
    bool HandleInput(u32) override { return true; }
};

}  // namespace Presentation
