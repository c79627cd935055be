#pragma once
// The skinned-model module ("ModelSkinManager"). No skins exist yet: the module takes no broadcast;
// the movie player disables it while a full-screen movie plays (unless the movie overlays live play).
#include "ModuleSystem/iModule.h"

class cModelSkinManager : public iModule {
public:
    const char* GetpModuleName() const override { return "ModelSkinManager"; }

    static cModelSkinManager mSingleton;
};
