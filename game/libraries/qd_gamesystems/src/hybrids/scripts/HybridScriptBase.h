#pragma once
// The entity script base, as far as the pointer module asks it.

class cHybridScriptBase {
public:
    // No scripted cutscene is ever queued in this system.
    static bool IsCutsceneQueueEmpty() { return true; }
};
