#pragma once
// A script of the host's own events for the window (QUORVANE_WINDOW_EVENTS): mouse moves, clicks and
// keys at chosen passes, queued to the window as if a person made them, so the window can be played
// without one (a demonstration, a test). One event a line, after the pass it happens at:
//     900   mouse 320 224      the mouse moves to window pixel (320, 224)
//     905   click left         the left (or right) button pressed and let go within the pass
//     910   press right        held from this pass ...
//     920   release right      ... to this one
//     930   key Down           a key (SDL's name for it) pressed and let go within the pass
//     940   leave              the mouse leaves the window
// Blank lines and lines starting with '#' are skipped; passes never go back.
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace Platform {

struct WindowEvent {
    enum class Kind { Mouse, Click, Press, Release, Key, Leave };
    u32 pass = 0;
    Kind kind = Kind::Mouse;
    s32 x = 0, y = 0;      // Mouse
    bool right = false;    // Click, Press, Release
    std::string key;       // Key
};

// The events of a script's text, in order; false with `problem` naming the first bad line.
bool ParseWindowEvents(std::string_view text, std::vector<WindowEvent>& events, std::string& problem);

}  // namespace Platform
