#pragma once
// The lights module ("Lights"). No lights are kept yet; what exists is the changed flag that light
// changes set and the frame driver clears at the end of every frame.
#include "ModuleSystem/iModule.h"

class cLights : public iModule {
public:
    const char* GetpModuleName() const override { return "Lights"; }
    void SetChanged(bool changed) { has_changed = changed; }

    bool has_changed = false;

    static cLights Singleton;
};
