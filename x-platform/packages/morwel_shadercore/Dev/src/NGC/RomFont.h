#pragma once
// Plain text over a saved picture with the console's built-in font: the disc-error screens.
//  - Store saves the picture on screen and prepares the message screen; Restore puts the picture back;
//    RestoreFrameBuffer releases the message frame buffer.
//  - Printf draws one line (printf rules, at most 259 characters) centred on x at height y; a line
//    drawn again at the same height replaces it. There is no display here: the lines of the message
//    screen are kept for inspection, and each new text is written once to the system report.
//  - Called from the disc-error thread while the main thread is frozen, and read from any thread.
#include <string>
#include <vector>

#include "platform/types.h"

class GCROMFONT {
public:
    struct Line {
        s16 x;
        s16 y;
        std::string text;
    };

    static void Store();
    static void Restore();
    static void RestoreFrameBuffer();
    static void Printf(s16 x, s16 y, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // The message screen's lines, top to bottom; empty while no message screen is prepared.
    static std::vector<Line> Lines();
    // Every text drawn where the screen did not already show it, in order, since the last reset.
    static std::vector<std::string> History();
    static bool IsStored();
    static bool HoldsFrameBuffer();

    // Tests only: no screen, no history.
    static void ResetForTests();
};
