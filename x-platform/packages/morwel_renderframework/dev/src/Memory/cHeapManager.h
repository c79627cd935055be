#pragma once
// The render framework's heap manager. Its two heaps ("RenderHeap", "SceneHeap") are not carved yet:
// Init only records that start-up reached it, and the modules pre-initialise with the global heap.
class cHeapManager {
public:
    // Called once by the framework's pre-open step, before the screen is opened.
    void Init() { mInitialised = true; }
    bool IsInitialised() const { return mInitialised; }

    static cHeapManager Singleton;

private:
    bool mInitialised = false;
};
