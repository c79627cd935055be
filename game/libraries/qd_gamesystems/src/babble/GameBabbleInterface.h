#pragma once
// The dialogue system, as far as the pointer module asks it.

class GameBabbleInterface {
public:
    // True while a dialogue uses its conversation camera.
    static bool IsUsingConversationCamera() { return ms_bUsingConversationCamera; }

    static inline bool ms_bUsingConversationCamera = false;  // set by the dialogue staging while it holds the camera
};
