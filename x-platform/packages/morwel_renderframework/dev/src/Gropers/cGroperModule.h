#pragma once
// The animated-material module ("GroperModule"). No animated materials run yet; what exists is the time
// at which the renderer reads texture matrices and locators, which the frame driver sets per view.
#include "Maths/cTime.h"
#include "ModuleSystem/iModule.h"

class cGroperModule : public iModule {
public:
    const char* GetpModuleName() const override { return "GroperModule"; }
};

extern cGroperModule gGroperModule;
// The animated-material renderer's read time.
extern cTime gGroperSC_Time;

// Sets the time of the animated-material renderer (and of its shower, once it exists).
void SetGroperTime(const cTime& time);
