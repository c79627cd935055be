#pragma once
// The dialogue system, as far as the pointer module and the script layer ask it: whether a dialogue
// holds the conversation camera, and the script callbacks that wait for its lines. Main thread only.
#include "platform/types.h"

class Hybrid;

class GameBabbleInterface {
public:
    static constexpr u32 kMaxScriptCallbacks = 16;
    using ScriptCallback = void (*)(Hybrid* script, u32 lineHash);

    // True while a dialogue uses its conversation camera.
    static bool IsUsingConversationCamera() { return ms_bUsingConversationCamera; }

    // False when every callback place is taken.
    static bool AddScriptCallback(Hybrid* script, ScriptCallback callback) {
        for (Callback& slot : ms_Callbacks) {
            if (slot.mCallback == nullptr) {
                slot = {script, callback};
                return true;
            }
        }
        return false;
    }
    // Drops every callback that the entity added.
    static void RemoveAllScriptCallbacks(Hybrid* script) {
        for (Callback& slot : ms_Callbacks) {
            if (slot.mpScript == script) {
                slot = {};
            }
        }
    }
    static u32 ScriptCallbackCount(const Hybrid* script) {
        u32 count = 0;
        for (const Callback& slot : ms_Callbacks) {
            count += slot.mCallback != nullptr && slot.mpScript == script ? 1u : 0u;
        }
        return count;
    }

    static inline bool ms_bUsingConversationCamera = false;  // set by the dialogue staging while it holds the camera

private:
    struct Callback {
        Hybrid* mpScript;
        ScriptCallback mCallback;
    };
    static inline Callback ms_Callbacks[kMaxScriptCallbacks] = {};
};
