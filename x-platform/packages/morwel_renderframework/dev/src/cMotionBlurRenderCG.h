#pragma once
// The motion-blur pass ("MotionBlurRenderCG"). Not drawn yet: the module takes part in the broadcasts with
// the base behaviour.
#include "ModuleSystem/iModule.h"

class cMotionBlurRenderCG : public iModule {
public:
    const char* GetpModuleName() const override { return "MotionBlurRenderCG"; }
};

extern cMotionBlurRenderCG gMotionBlurRenderCG;
