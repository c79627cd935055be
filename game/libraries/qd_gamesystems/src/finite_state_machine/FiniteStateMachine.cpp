/*
 * Runs a state machine whose states can belong to groups, both looked up by id in tables.
 * Initialise must come first, then registration, then SetState to change state and Process to run
 * the current one. Id 0 means no state or no group and is filled with a shared null object. The
 * tables are either allocated here, and then deleted along with their entries, or lent by the
 * caller, and then only let go.
 */
#include "finite_state_machine/FiniteStateMachine.h"

#include "framework/core/MemoryHandler/NewOperators.h"

// Shared by all machines as entry 0 of their tables, so they must never be deleted.
FSMNullState gNullState;
FSMNullGroup gNullGroup;

namespace {

// The count must be at least 1, because entry 0 is always written.
template <typename T>
T** NewTable(s32 count, const char* tag, T* nullEntry) {
    T** table = new (tag) T*[static_cast<u32>(count)];
    for (s32 i = 0; i < count; ++i) {
        table[i] = nullptr;
    }
    table[0] = nullEntry;
    return table;
}

template <typename T>
void DeleteTable(T**& table, s32 count) {
    if (table == nullptr) {
        return;
    }
    // Starts at 1 because entry 0 is the static null object. Ids never registered hold null, which
    // delete accepts.
    for (s32 i = 1; i < count; ++i) {
        delete table[i];
    }
    delete[] table;
    table = nullptr;
}

// The first entry stored under an id stays; ids out of the table are ignored.
template <typename T>
void Store(T** table, s32 count, s32 id, T* entry) {
    // Id 0 is always refused, since the null object already fills it. A refused entry does not
    // enter the table, so the machine will not delete it.
    if (table != nullptr && id >= 0 && id < count && table[id] == nullptr) {
        table[id] = entry;
    }
}

}  // namespace

FiniteStateMachine::~FiniteStateMachine() { DeInitialise(); }

s32 FiniteStateMachine::Initialise(s32 numStates, s32 numGroups, char*) {
    if (m_pStates != nullptr || m_pGroups != nullptr) {
        DeInitialise();
    }
    m_OwnsTables = true;
    // Counts below 1 become 1 to leave room for the null entry.
    m_NumberOfStates = numStates > 0 ? numStates : 1;
    m_NumberOfGroups = numGroups > 0 ? numGroups : 1;
    m_pStates = NewTable<FSMState>(m_NumberOfStates, "FiniteStateMachine::States", &gNullState);
    m_pGroups = NewTable<FSMGroup>(m_NumberOfGroups, "FiniteStateMachine::Groups", &gNullGroup);
    return 1;
}

// Uses the caller's arrays, which must outlive their use here and have at least one element each,
// as the counts are not raised to 1. Their old contents are overwritten, and registered entries
// stay the caller's to free.
s32 FiniteStateMachine::Initialise(s32 numStates, s32 numGroups, char*, FSMState** states, FSMGroup** groups) {
    if (m_pStates != nullptr || m_pGroups != nullptr) {
        DeInitialise();
    }
    m_OwnsTables = false;
    m_NumberOfStates = numStates;
    m_NumberOfGroups = numGroups;
    m_pStates = states;
    m_pGroups = groups;
    for (s32 i = 0; i < numStates; ++i) {
        states[i] = nullptr;
    }
    for (s32 i = 0; i < numGroups; ++i) {
        groups[i] = nullptr;
    }
    states[0] = &gNullState;
    groups[0] = &gNullGroup;
    return 1;
}

void FiniteStateMachine::RegisterState(FSMState* state) {
    if (state != nullptr) {
        Store(m_pStates, m_NumberOfStates, state->GetFSMStateId(), state);
    }
}

void FiniteStateMachine::RegisterGroup(FSMGroup* group) {
    if (group != nullptr) {
        Store(m_pGroups, m_NumberOfGroups, group->GetFSMGroupId(), group);
    }
}

// Id 0 gives the null state object, while an unregistered or out-of-range id gives nullptr.
FSMState* FiniteStateMachine::GetState(s32 id) const {
    return m_pStates != nullptr && id >= 0 && id < m_NumberOfStates ? m_pStates[id] : nullptr;
}

FSMGroup* FiniteStateMachine::GetGroup(s32 id) const {
    return m_pGroups != nullptr && id >= 0 && id < m_NumberOfGroups ? m_pGroups[id] : nullptr;
}

// Moving from state 2 in group 1 to state 5 in group 3 calls state 2 Exit, group 1 Exit, group 3
// Enter, state 5 Enter. Within one group only the two state calls happen. Setting the current
// state again exits and re-enters it.
s32 FiniteStateMachine::SetState(s32 newState, s32 nextState) {
    FSMState* state = GetState(newState);
    if (state == nullptr || nextState < 0 || nextState >= m_NumberOfStates) {
        return 0;
    }
    const s32 required = state->NextStateRequired();
    // A state that requires a follow-up needs a registered one other than 0. This refusal and the
    // one above come before any id changes.
    if (required == FSMState::NEXTSTATE_REQUIRED && (nextState == 0 || GetState(nextState) == nullptr)) {
        return 0;
    }
    if (required == FSMState::NEXTSTATE_NONE) {
        nextState = 0;
    }
    // The ids change before the callbacks, so the old state's Exit already sees the new state as
    // current and itself as last.
    const s32 previous = m_CurrentStateId;
    m_LastStateId = previous;
    m_CurrentStateId = newState;
    m_NextStateId = nextState;
    if (previous != 0) {
        FSMState* old = GetState(previous);
        if (old == nullptr) {
            return 0;
        }
        old->Exit();
    }
    const s32 group = state->GetFSMGroupId();
    if (group != m_CurrentGroupId) {
        if (FSMGroup* oldGroup = m_CurrentGroupId != 0 ? GetGroup(m_CurrentGroupId) : nullptr) {
            oldGroup->Exit();
        }
        m_CurrentGroupId = group;
        if (FSMGroup* newGroup = group != 0 ? GetGroup(group) : nullptr) {
            newGroup->Enter();
        }
    }
    if (newState != 0) {
        state->Enter();
    }
    return 1;
}

// The current state is looked up again on each pass, so a state that switches and returns non-zero
// lets its successor run in the same call. The limit stops states that keep returning non-zero
// from looping forever.
void FiniteStateMachine::Process() {
    for (s32 calls = 0; calls < kMaxProcessCalls; ++calls) {
        FSMState* state = m_CurrentStateId != 0 ? GetState(m_CurrentStateId) : nullptr;
        if (state == nullptr || state->Process() == 0) {
            return;
        }
    }
}

void FiniteStateMachine::DeInitialise() {
    // Deletion needs the counts, so they are cleared only afterwards. The current state and group
    // get no Exit call here.
    if (m_OwnsTables) {
        DeleteTable(m_pStates, m_NumberOfStates);
        DeleteTable(m_pGroups, m_NumberOfGroups);
    }
    m_pStates = nullptr;
    m_pGroups = nullptr;
    m_OwnsTables = true;
    m_NumberOfStates = 0;
    m_NumberOfGroups = 0;
    m_LastStateId = 0;
    m_CurrentStateId = 0;
    m_NextStateId = 0;
}
