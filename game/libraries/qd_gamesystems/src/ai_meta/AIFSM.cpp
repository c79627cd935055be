/*
 * Sends enter, process and exit events to the current state, with the old state's exit coming
 * before the new state's enter.
 */
#include "ai_meta/AIFSM.h"

#include <cctype>
#include <cstring>

void AIFSM::ProcessState() {
    if (mCurrState != nullptr) {
        mCurrState->HandleEvent(EVENT_PROCESS);
    }
}

void AIFSM::SetState(IState* state) {
    if (mCurrState != nullptr) {
        mCurrState->HandleEvent(EVENT_EXIT);
    }
    // Assigned before the enter event, so a handler that asks for the current state finds the new
    // one.
    mCurrState = state;
    if (state != nullptr) {
        state->HandleEvent(EVENT_ENTER);
    }
}

void AIFSM::ExitState() {
    if (mCurrState != nullptr) {
        mCurrState->HandleEvent(EVENT_EXIT);
        mCurrState = nullptr;
    }
}

void AIFSM::SetStateName(const char* name) {
    if (name == nullptr) {
        mName = nullptr;
        return;
    }
    const char* proper = std::strstr(name, "::");
    proper = proper != nullptr ? proper + 2 : name;
    constexpr char kState[] = "state";
    bool prefixed = true;
    for (u32 n = 0; n < 5; ++n) {
        // A name shorter than the prefix stops here, as its ending zero matches no letter.
        if (std::tolower(static_cast<unsigned char>(proper[n])) != kState[n]) {
            prefixed = false;
            break;
        }
    }
    // "Owner::StateIdle" gives "Idle".
    mName = prefixed ? proper + 5 : proper;
}
