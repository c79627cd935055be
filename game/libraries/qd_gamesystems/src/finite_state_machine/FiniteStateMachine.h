#pragma once
// A table-driven state machine of numbered states in numbered groups. State and group objects report
// their own ids; entry 0 of each table is the null state or group. Changing state runs the old state's
// Exit, the group change (old group's Exit, new group's Enter) and the new state's Enter. Main thread only.
#include "platform/types.h"

class FSMState {
public:
    // What a state asks of the next state handed to SetState.
    enum NextState : s32 {
        NEXTSTATE_REQUIRED = 0,  // must be given and registered
        NEXTSTATE_NONE = 2,      // any next state given is dropped
    };

    virtual ~FSMState() = default;
    // Non-zero: run the current state's Process again in this step.
    virtual s32 Process() { return 0; }
    virtual void Enter() {}
    virtual void Exit() {}
    virtual s32 NextStateRequired() { return NEXTSTATE_NONE; }
    virtual s32 GetFSMStateId() { return 0; }
    virtual s32 GetFSMGroupId() { return 0; }
    virtual const char* GetDescriptor() { return "This should not be used."; }
};

class FSMGroup {
public:
    virtual ~FSMGroup() = default;
    virtual s32 Process() { return 0; }
    virtual void Enter() {}
    virtual void Exit() {}
    virtual s32 GetFSMGroupId() { return 0; }
    virtual const char* GetDescriptor() { return "This should not be used."; }
};

class FSMNullState final : public FSMState {
public:
    const char* GetDescriptor() override { return "FSMStateIdNull"; }
};

class FSMNullGroup final : public FSMGroup {
public:
    const char* GetDescriptor() override { return "FSMStateIdNull"; }
    virtual s32 GetFSMStateId() { return 0; }
};

extern FSMNullState gNullState;
extern FSMNullGroup gNullGroup;

class FiniteStateMachine {
public:
    static constexpr s32 kMaxProcessCalls = 100;

    FiniteStateMachine() = default;
    ~FiniteStateMachine();
    FiniteStateMachine(const FiniteStateMachine&) = delete;
    FiniteStateMachine& operator=(const FiniteStateMachine&) = delete;

    // Empty tables of those sizes (at least 1 each: entry 0 is the null state or group); returns 1.
    s32 Initialise(s32 numStates, s32 numGroups, char* name);
    // The same over tables the caller owns (numStates and numGroups entries), whose states and groups
    // the caller keeps: DeInitialise then forgets them without deleting anything.
    s32 Initialise(s32 numStates, s32 numGroups, char* name, FSMState** states, FSMGroup** groups);
    // Takes ownership of the state. The first registration of an id wins; a state whose id is out of
    // range or taken is ignored and stays the caller's.
    void RegisterState(FSMState* state);
    // Takes ownership of the group, on the same terms as RegisterState.
    void RegisterGroup(FSMGroup* group);
    // 1 when the change was made, 0 when refused (unknown state, or a required next state missing).
    s32 SetState(s32 newState, s32 nextState);
    // Runs the current state until it has nothing more to do this step (at most 100 calls).
    void Process();
    // Deletes every registered state and group but the null ones and frees the tables.
    void DeInitialise();

    FSMState* GetState(s32 id) const;

    s32 m_LastStateId = 0;
    s32 m_CurrentStateId = 0;
    s32 m_NextStateId = 0;
    s32 m_CurrentGroupId = 0;
    s32 m_NumberOfStates = 0;
    s32 m_NumberOfGroups = 0;
    FSMGroup** m_pGroups = nullptr;
    FSMState** m_pStates = nullptr;

private:
    FSMGroup* GetGroup(s32 id) const;

    bool m_OwnsTables = true;
};
