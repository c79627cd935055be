#pragma once
// A presentation task: work that spans several logic steps. The task handler runs `Init` when the task
// is added, `Update` once per logic step until it answers true (done) and `Render` once per rendered
// frame; the handler, never the task, de-initialises and deletes it.
#include "platform/types.h"

namespace Presentation {

enum ETaskEventId : s32 {
    EEventId_XN_SYS_INPUTDEVICESCHANGED = 0,
    EEventId_PauseMenuOnSelectResume = 1,
    EEventId_OnBeginLoadChapter = 2,
};

class ITask {
public:
    ITask() = default;
    virtual ~ITask() = default;
    ITask(const ITask&) = delete;
    ITask& operator=(const ITask&) = delete;

    // False asks for removal at the next update (Update is then never called).
    virtual bool Init() = 0;
    // Once, just before deletion.
    virtual void DeInit() {}
    // Once per logic step; true means done.
    virtual bool Update() = 0;
    virtual void Render() {}
    // Not called by the handler.
    virtual bool HandleInput(u32 input) = 0;
    virtual void RecieveEvent(ETaskEventId) {}

    // Every other queued task, in list order, receives the event; the sender does not.
    void SendEvent(ETaskEventId id);

    bool m_bPendingRemove = false;
};

}  // namespace Presentation
