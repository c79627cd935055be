#pragma once
// The static-model props' module ("ModelPropManager"). No props are built yet: the module takes part in
// the broadcasts with the base behaviour; entity fades set a prop's fade state through it. A null prop
// is ignored.
#include "Models/cModelFade.h"
#include "ModuleSystem/iModule.h"

class cModelPropManager : public iModule {
public:
    const char* GetpModuleName() const override { return "ModelPropManager"; }

    static void SetFadeEnable(cModelProp* prop, bool enable) {
        if (prop != nullptr) {
            prop->mFade.SetEnable(enable);
        }
    }
    static void SetFadeLevel(cModelProp* prop, float level) {
        if (prop != nullptr) {
            prop->mFade.SetLevel(level);
        }
    }

    static cModelPropManager mSingleton;
};
