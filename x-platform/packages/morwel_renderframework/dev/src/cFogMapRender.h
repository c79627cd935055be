#pragma once
// The fog-map module ("FogMapRender"). No fog maps are drawn yet: the module takes part in the broadcasts
// with the base behaviour.
#include "ModuleSystem/iModule.h"

class cFogMapRender : public iModule {
public:
    const char* GetpModuleName() const override { return "FogMapRender"; }
};

extern cFogMapRender gFogMapRender;
