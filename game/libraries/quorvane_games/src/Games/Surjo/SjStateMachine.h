#pragma once
// The state machine of a tweezers-game minigame. A state is changed at once (the old state's Exit, the
// new one installed with the machine's owner, its Enter), or deferred: the change waits for the
// minigame's next update and runs before the current state's Update. A change to null ends the machine.
// Main thread only.

template <typename T>
class SjState {
public:
    virtual ~SjState() = default;
    virtual void Enter() {}
    virtual void Update() {}
    virtual void Exit() {}

    T* m_Owner = nullptr;
};

// A state whose steps are the owner's methods (any may be null), so a minigame keeps its rules together.
template <typename T>
class SjMethodState : public SjState<T> {
public:
    using Step = void (T::*)();
    explicit SjMethodState(Step enter, Step update = nullptr, Step exit = nullptr)
        : m_Enter(enter), m_Update(update), m_Exit(exit) {}
    void Enter() override { Run(m_Enter); }
    void Update() override { Run(m_Update); }
    void Exit() override { Run(m_Exit); }

private:
    void Run(Step step) {
        T* owner = this->m_Owner;
        if (step != nullptr && owner != nullptr) {
            (owner->*step)();
        }
    }
    Step m_Enter;
    Step m_Update;
    Step m_Exit;
};

template <typename T>
class SjStateMachine {
public:
    void Reset(T* owner) {
        m_Owner = owner;
        m_CurrentState = nullptr;
        m_NextState = nullptr;
        m_StateChange = false;
    }
    void ChangeState(SjState<T>* state) {
        m_NextState = nullptr;
        m_StateChange = false;
        Install(state);
    }
    void SetNextState(SjState<T>* state) {
        m_NextState = state;
        m_StateChange = true;
    }
    // A deferred change, then the current state's update.
    void Update() {
        if (m_StateChange) {
            m_StateChange = false;
            SjState<T>* next = m_NextState;
            m_NextState = nullptr;
            Install(next);
        }
        if (m_CurrentState != nullptr) {
            m_CurrentState->Update();
        }
    }
    SjState<T>* GetCurrentState() const { return m_CurrentState; }

    T* m_Owner = nullptr;
    SjState<T>* m_CurrentState = nullptr;
    SjState<T>* m_NextState = nullptr;
    bool m_StateChange = false;

private:
    void Install(SjState<T>* state) {
        if (m_CurrentState != nullptr) {
            m_CurrentState->Exit();
        }
        m_CurrentState = state;
        if (state != nullptr) {
            state->m_Owner = m_Owner;
            state->Enter();
        }
    }
};
