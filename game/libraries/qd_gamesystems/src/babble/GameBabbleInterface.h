#pragma once
// The dialogue system's module ("GameBabbleInterface", game timeline), as far as others ask it: whether
// a dialogue holds the conversation camera, and the script callbacks that wait for its lines. No
// conversation is staged yet: its step does nothing, but it runs in every broadcast, so the camera
// manager, which waits for it, follows it. Main thread only.
#include "ModuleSystem/iModule.h"
#include "platform/types.h"

class Hybrid;

class GameBabbleInterface : public iModule {
public:
    const char* GetpModuleName() const override { return "GameBabbleInterface"; }
    int Init() override { return MODULE_DONE; }
    int DeInit() override { return MODULE_DONE; }
    int SimUpdate(const cTime&) override { return MODULE_DONE; }

    static constexpr u32 kMaxScriptCallbacks = 16;
    using ScriptCallback = void (*)(Hybrid* script, u32 lineHash);

    // Whether the entity speaks or listens in the conversation now playing: no conversation is staged yet.
    static bool IsInCurrentConversation(const Hybrid*) { return false; }
    // True while a dialogue uses its conversation camera.
    static bool IsUsingConversationCamera() { return ms_bUsingConversationCamera; }
    // A scripted camera object takes the conversation camera (handle 0: the current conversation).
    static void TrinityIsInControl(u32) {}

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

extern GameBabbleInterface gGameBabbleInterface;
