#pragma once
// The legacy 2D layer's shared on-screen objects, in two null-terminated layers:
//  - layer 0: debug object, developer menu, mission status, in-game prompts;
//  - layer 1: the HOME-button menu host, then the controller notices (which live above this package
//    and are installed at start-up; until then layer 1 ends at the host).
// Initialise runs twice at start-up (the 2D manager and the screens' post-initialisation both do it),
// so every object's Initialise acts once. Main thread only.
#include "platform/types.h"

namespace FE {

class ISharedObject {
public:
    virtual void Initialise() = 0;
    virtual void DeInitialise() = 0;
    // False stops the objects of the later layers and the screen for this step.
    virtual bool Process(int layer) = 0;
    virtual void Render(int layer) = 0;
    virtual ~ISharedObject() = default;
};

constexpr u32 kSharedObjectListSize = 8;

// Layer lists: at most seven objects, then null.
extern ISharedObject* SharedObjectListLayer0[kSharedObjectListSize];
extern ISharedObject* SharedObjectListLayer1[kSharedObjectListSize];

class SharedObjects {
public:
    // Every layer-0 object, then every layer-1 object.
    void Initialise();
    // Layer 1 first, then layer 0.
    void DeInitialise();
    // Every object of the layer in order; true only when all answered true.
    bool ProcessObjects(int layer);
    // Every object of the layer in order, while on-screen drawing is on.
    void RenderObjects(int layer);
    // The objects of a layer (0 for another number).
    static u32 Count(int layer);

    bool m_bOSDRenderable = true;
};

extern SharedObjects gSharedObjects;

}  // namespace FE
