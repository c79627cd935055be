#pragma once
// An object of the 2-D layer's shared lists: initialised once by the 2-D manager, then stepped and drawn
// every frame with its layer's number. Main thread only.

namespace FE {

class ISharedObject {
public:
    virtual void Initialise() = 0;
    virtual void DeInitialise() = 0;
    // Answers true.
    virtual bool Process(int layer) = 0;
    virtual void Render(int layer) = 0;
    virtual ~ISharedObject() = default;
};

}  // namespace FE
