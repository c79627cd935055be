#pragma once
// The kinds of action a reaction-toy component stands for, and how well an action was made. The
// components themselves (gesture detection, call-outs, looks) build on these.
#include "platform/types.h"

class VimboComponent {
public:
    // Types 0 to 3 are the basic components, 4 to 8 the advanced ones; eCompTypeCount means "no action".
    enum ComponentType : s32 {
        eCompTypeTwistIt = 0,
        eCompTypePullIt = 1,
        eCompTypeVimbo = 2,
        eCompTypeShoutIt = 3,
        eCompTypeFlickIt = 4,
        eCompTypeSpinIt = 5,
        eCompTypeShakeIt = 6,
        eCompTypeWindIt = 7,
        eCompTypeFreezeIt = 8,
        eCompTypeCount = 9,
    };

    enum ResponseQuality : s32 {
        eResponseFail = 0,
        eResponseOkay = 1,
        eResponseGood = 2,
        eResponseAce = 3,
        eResponseCount = 4,
    };
};
