#pragma once
// The model asset module ("ModelAssetManager"). Model files are not built yet: the module takes part in the
// broadcasts with the base behaviour.
#include "ModuleSystem/iModule.h"

class cModelAssetManager : public iModule {
public:
    const char* GetpModuleName() const override { return "ModelAssetManager"; }
};

extern cModelAssetManager gModelAssetManager;
