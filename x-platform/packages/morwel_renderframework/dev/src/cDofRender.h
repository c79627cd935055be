#pragma once
// The depth-of-field pass ("DofRender"). Not drawn yet: the module takes part in the broadcasts with the base
// behaviour.
#include "ModuleSystem/iModule.h"

class cDofRender : public iModule {
public:
    const char* GetpModuleName() const override { return "DofRender"; }
};

extern cDofRender gDofRender;
