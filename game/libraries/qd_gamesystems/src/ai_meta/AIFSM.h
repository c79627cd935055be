#pragma once
// A minimal state machine: states are objects with one event operation, told when they are entered,
// processed and left. The machine owns neither its states nor the name it is given.
#include "platform/types.h"

class AIFSM {
public:
    enum Event : s32 { EVENT_ENTER = 0, EVENT_PROCESS = 1, EVENT_EXIT = 2 };

    class IState {
    public:
        virtual ~IState() = default;
        virtual void HandleEvent(s32 event) = 0;
    };

    // A state whose events go to a member function of its owner.
    template <typename T>
    class State : public IState {
    public:
        using Function = void (T::*)(s32 event);
        State(T* receiver, Function function) : mReceiver(receiver), mFunction(function) {}
        void HandleEvent(s32 event) override { (mReceiver->*mFunction)(event); }

        T* mReceiver;
        Function mFunction;
    };

    AIFSM() = default;
    virtual ~AIFSM() {
        mCurrState = nullptr;
        mName = nullptr;
    }
    AIFSM(const AIFSM&) = delete;
    AIFSM& operator=(const AIFSM&) = delete;

    void ProcessState();
    // Leaves the current state and enters `state` (null: none); setting the current state again
    // leaves and re-enters it.
    void SetState(IState* state);
    void ExitState();
    // Keeps the part of `name` after its first "::", less a leading "state" in any letter case; points
    // into `name`, which must outlive the use.
    void SetStateName(const char* name);

    IState* GetState() const { return mCurrState; }
    const char* GetStateName() const { return mName; }

    IState* mCurrState = nullptr;
    const char* mName = nullptr;
};
