#include "cMotionBlurRenderCG.h"

cMotionBlurRenderCG gMotionBlurRenderCG;
