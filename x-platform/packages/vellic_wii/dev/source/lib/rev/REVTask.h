#pragma once
// A task of the device interface: one step per pass of the task thread, resumed in the state and
// substate it left when a sub-task it started ends.
#include "cmn/Interface.h"

namespace Vellic {

class REVInterface;

enum TaskState : s32 { TS_START = 0, TS_MOUNT = 1, TS_DONE = 2 };  // kinds number their own states from 3

class Task {
public:
    virtual ~Task() = default;
    virtual void Init(bool notify);
    virtual void Step(REVInterface& rev) = 0;
    // Timed kinds take no step while the message timer runs.
    virtual bool IsTimed() const { return false; }

    TaskID mID = TID_NONE;
    s32 mState = TS_START;
    s32 mSubstate = TS_START;
};

class REVTask : public Task {
public:
    void Init(bool notify) override;

    s32 mCardID = 0;
    bool mNotifyUser = false;  // post messages
    TaskResult mTaskResult = RESULT_UNKNOWN;
    CardStatus mCardStatus = STATUS_UNKNOWN;

protected:
    // Ends a one-step task: pops it and, when notifying, posts `kind`.
    void Finish(REVInterface& rev, LibMessage kind, TaskResult result, CardStatus status);
};

}  // namespace Vellic
