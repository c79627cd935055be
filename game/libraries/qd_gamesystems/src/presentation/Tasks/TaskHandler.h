#pragma once
// The presentation tasks. None is built yet: the handler exists as the singleton the game's services
// expect and records its initialisation.
#include "Common/Singleton.h"

namespace Presentation {

class TaskHandler : public BasicSingleton<TaskHandler> {
public:
    TaskHandler() = default;
    void Init() { mInitialised = true; }
    bool IsInitialised() const { return mInitialised; }

private:
    bool mInitialised = false;
};

}  // namespace Presentation
