#pragma once
// The placed-model module ("ModelInstanceManager"). No model instances exist yet: the module takes no
// broadcast; the movie player disables it while a full-screen movie plays.
#include "ModuleSystem/iModule.h"

class cModelInstanceManager : public iModule {
public:
    const char* GetpModuleName() const override { return "ModelInstanceManager"; }

    static cModelInstanceManager mSingleton;
};
