#pragma once
// The static-model props' services that entity fades use. A null prop is ignored.
#include "Models/cModelFade.h"

class cModelPropManager {
public:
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
};
