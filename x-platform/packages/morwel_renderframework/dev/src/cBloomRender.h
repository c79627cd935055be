#pragma once
// The bloom and light-ray pass ("BloomRender"). Its passes are not drawn yet: the module takes part in the
// broadcasts with the base behaviour.
#include "ModuleSystem/iModule.h"

class cBloomRender : public iModule {
public:
    const char* GetpModuleName() const override { return "BloomRender"; }
};

extern cBloomRender gBloomRender;
