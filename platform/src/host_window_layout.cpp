// The window's layout and controls, the same with or without window support in the build.
#include <algorithm>
#include <cmath>

#include "platform/host_window.h"

namespace Platform {

namespace {

// The picture's width at scale 1: a 16:9 television stretches the same frame buffer 4/3 times wider.
f64 PictureWidth(u32 width, bool wide) { return wide ? width * 4.0 / 3.0 : static_cast<f64>(width); }

// Text only: nothing ties these rows to KeyButton, PadButton, MouseButton and Handle in the
// remotes' code, so a changed control must be changed here too.
constexpr WindowControl kControls[] = {
    {"mouse", "the pointer of remote 0 (off when the mouse leaves the window)"},
    {"left mouse button, Enter", "A"},
    {"right mouse button, Backspace", "B"},
    {"arrow keys", "the direction pad"},
    {"1, 2", "1, 2"},
    {"+ (or =), -", "+, -"},
    {"Home, H", "HOME"},
    {"S (held)", "shakes the remote"},
    {"controller A, B, X, Y", "A, B, 1, 2 (the first controller drives remote 0, the next ones remotes 1 to 3)"},
    {"controller d-pad, Start, Back, Guide", "the direction pad, +, -, HOME"},
    {"controller left stick, left shoulder, left trigger", "the nunchuk's stick, C and Z"},
    {"controller right stick", "moves the pointer"},
    {"controller right shoulder (held)", "shakes the remote and the nunchuk"},
    {"closing the window", "the power button"},
};

}  // namespace

// A 640x480 buffer gives 853x480 when wide, 640x480 otherwise.
PictureRect NaturalPicture(u32 width, u32 height, bool wide) {
    return PictureRect{0, 0, static_cast<s32>(std::lround(PictureWidth(width, wide))), static_cast<s32>(height)};
}

// The smaller scale wins, so the whole picture fits and bars fill the rest. For 640x480 in a
// 1280x720 window, not wide, the scales are 2 and 1.5: the picture is 960x720 at x 160.
PictureRect FitPicture(s32 windowWidth, s32 windowHeight, u32 width, u32 height, bool wide) {
    if (windowWidth <= 0 || windowHeight <= 0 || width == 0 || height == 0) return PictureRect{};
    const f64 natural = PictureWidth(width, wide);
    const f64 scale = std::min(windowWidth / natural, windowHeight / static_cast<f64>(height));
    PictureRect rect;
    // Rounding may neither shrink a side to nothing in a very narrow window nor push it past the
    // window.
    rect.w = std::clamp(static_cast<s32>(std::lround(natural * scale)), 1, windowWidth);
    rect.h = std::clamp(static_cast<s32>(std::lround(height * scale)), 1, windowHeight);
    rect.x = (windowWidth - rect.w) / 2;
    rect.y = (windowHeight - rect.h) / 2;
    return rect;
}

// Maps the picture to -1..1, with y growing downwards. With the picture 960 wide at x 160, window
// x 640 gives 0, and x 0, in the bar, gives about -1.33: nothing is clamped here. An empty picture
// counts as one pixel, which avoids dividing by zero.
void PointerFromWindow(const PictureRect& picture, s32 x, s32 y, f32& pointerX, f32& pointerY) {
    const f64 w = std::max(picture.w, 1);
    const f64 h = std::max(picture.h, 1);
    pointerX = static_cast<f32>((x - picture.x) * 2.0 / w - 1.0);
    pointerY = static_cast<f32>((y - picture.y) * 2.0 / h - 1.0);
}

std::span<const WindowControl> WindowControls() { return kControls; }

}  // namespace Platform
