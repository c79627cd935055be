#pragma once
// Plugin kind 49: an object's state (fixed, broken and the states of older content) and the script
// callbacks that wait for its state changes. The state transitions are not built yet: a reset puts the
// object straight into the state.
#include "Maths/cTime.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"

namespace PossibleStates {

enum EPossibleStates : s32 {
    eFixed = 0,
    eBroken = 1,
};

}  // namespace PossibleStates

class PluginStateManager : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_STATE_MANAGER;
    static constexpr u32 kMaxScriptCallbacks = 32;

    using ScriptCallback = void (*)(Hybrid* script, s32 state);

    void ResetIntoState(PossibleStates::EPossibleStates state, const cTime& time) {
        mState = state;
        mStateTime = time;
    }
    PossibleStates::EPossibleStates GetState() const { return mState; }
    // Script callbacks wait for a state change of one state manager; they are kept in one table for
    // all managers, so a script drops its own wherever they wait. False when the table is full.
    static bool AddScriptCallback(PluginStateManager* manager, Hybrid* script, ScriptCallback callback);
    // Drops every callback that the script added, on any manager.
    static void RemoveAllScriptCallbacks(Hybrid* script);
    static u32 ScriptCallbackCount(const Hybrid* script);

    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    PossibleStates::EPossibleStates mState = PossibleStates::eFixed;
    cTime mStateTime = cTime(0);
    struct Callback {
        PluginStateManager* mpManager;
        Hybrid* mpScript;
        ScriptCallback mCallback;
    };
    static inline Callback ms_Callbacks[kMaxScriptCallbacks] = {};

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

inline bool PluginStateManager::AddScriptCallback(PluginStateManager* manager, Hybrid* script, ScriptCallback callback) {
    for (Callback& slot : ms_Callbacks) {
        if (slot.mCallback == nullptr) {
            slot = {manager, script, callback};
            return true;
        }
    }
    return false;
}

inline void PluginStateManager::RemoveAllScriptCallbacks(Hybrid* script) {
    for (Callback& slot : ms_Callbacks) {
        if (slot.mpScript == script) {
            slot = {};
        }
    }
}

inline u32 PluginStateManager::ScriptCallbackCount(const Hybrid* script) {
    u32 count = 0;
    for (const Callback& slot : ms_Callbacks) {
        count += slot.mCallback != nullptr && slot.mpScript == script ? 1u : 0u;
    }
    return count;
}

extern constinit HybridPluginInfo gPluginStateManagerInfo;
