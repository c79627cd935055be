#pragma once
// The screen shown while the program starts: drawn once by the program before its main loop. It draws
// nothing of its own; it counts the animation dots a drawing routine would show.
#include "platform/types.h"

class cStartScreen {
public:
    // One frame of the start screen (when the previous frame has finished), and one more dot.
    void Next();
    void Render() {}

    u32 mDotCount = 0;
};

extern cStartScreen gStartScreen;
