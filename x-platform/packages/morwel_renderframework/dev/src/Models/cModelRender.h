#pragma once
// One drawable model. What the framework's loop uses of it: the per-poll preparation step.
class cModelRender {
public:
    // Works through the models waiting for their materials to be prepared; called at the start of every
    // clock update, before the clocks advance.
    static void Update();
    // True when no model preparation is pending.
    static bool IsPrepareComplete();
};
