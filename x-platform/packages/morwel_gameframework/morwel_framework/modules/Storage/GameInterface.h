#pragma once
// The memory-card game interface as the presentation tasks use it: the task now running, the active
// profile, the card's status, the card-check, boot-up-check and set-autosave task records and the
// guideline messages. The memory-card library and its task thread are not attached: starting a task
// records it as the active one and its record stays incomplete until the library completes it, so a
// caller that waits on it keeps waiting. Main thread only.
#include "platform/types.h"

namespace Morwel::MEMCARD {

enum MemcardTask : u32 {
    TASK_NONE = 0,
    TASK_CHECKCARD = 1,
    TASK_BOOTUPCHECK = 2,
    TASK_SAVECHECK = 4,
    TASK_SAVE = 8,
    TASK_LOAD = 0x10,
    TASK_DELETE = 0x20,
    TASK_FINDENTRIES = 0x40,
    TASK_SETAUTOSAVE = 0x80,
    TASK_MONITOR = 0x100,
};

enum TaskResult : s32 {
    RESULT_SUCCESS = 0,
    RESULT_FAILED = 1,
    RESULT_CANCELLED = 2,
    RESULT_RETRY = 3,
    RESULT_MENU_SCREEN = 4,
    RESULT_UNKNOWN = 5,
};

class GameInterface {
public:
    enum CardStatus : s32 {
        STATUS_OK = 0,
        STATUS_UNKNOWN = 1,
    };
    struct TaskParams {
        s32 m_ActiveProfileIndex = 0;
    };
    struct Card {
        CardStatus m_Status = STATUS_UNKNOWN;
        bool IsOK() const { return m_Status == STATUS_OK; }
    };
    struct TaskRecord {
        bool m_Completed = false;
        bool IsCompleted() const { return m_Completed; }
    };
    struct TaskCheckCard : TaskRecord {
        TaskResult m_Result = RESULT_UNKNOWN;
    };
    struct TaskBootupCheck : TaskRecord {};
    struct TRCMessages {
        bool m_bWaitingForResponse = false;
        // Removes the message on screen.
        void Clear(bool) { m_bWaitingForResponse = false; }
    };

    GameInterface() = default;
    virtual ~GameInterface() = default;
    GameInterface(const GameInterface&) = delete;
    GameInterface& operator=(const GameInterface&) = delete;

    // Starts the card check: it becomes the active task with its record incomplete.
    virtual void TASK_CheckCard() {
        m_TaskCheckCard = TaskCheckCard();
        m_ActiveTask = TASK_CHECKCARD;
    }
    // Answers the guideline message on screen.
    virtual void SelectOption(int option) {
        m_LastOption = option;
        m_TRCMessages.m_bWaitingForResponse = false;
    }

    MemcardTask m_ActiveTask = TASK_NONE;
    TaskParams m_TaskParams;
    Card m_Card;
    TaskCheckCard m_TaskCheckCard;
    TRCMessages m_TRCMessages;
    int m_LastOption = -1;  // the last answer given, -1 for none
};

class GameInterfaceOldAPI : public GameInterface {
public:
    struct TaskSetAutosave : TaskRecord {
        bool m_AutosaveEnabled = false;
        bool IsAutosaveEnabled() const { return m_AutosaveEnabled; }
    };

    virtual TaskBootupCheck* GetTaskBootupCheck() { return &m_TaskBootupCheck; }
    // Starts switching the autosave mode: the active task, its record incomplete.
    virtual void SetAutosave(bool on) {
        m_TaskSetAutosave.m_Completed = false;
        m_RequestedAutosave = on;
        m_ActiveTask = TASK_SETAUTOSAVE;
    }

    TaskBootupCheck m_TaskBootupCheck;
    TaskSetAutosave m_TaskSetAutosave;
    bool m_RequestedAutosave = false;  // the mode the last SetAutosave asked for
};

}  // namespace Morwel::MEMCARD
