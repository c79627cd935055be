#pragma once
// A window to play in (QUORVANE_WINDOW=1): what the television shows, on the host's screen; remote 0
// driven by the mouse and keyboard, the remotes by game controllers; the audio output heard. Headless
// (the default) none of it runs and nothing changes.
//  - The picture is the one screenshots take (GxShownPicture, the same conversion), shown once a pass
//    as large as the window allows, its shape kept: the frame buffer's own at 4:3, 4/3 times wider at
//    16:9 (QUORVANE_ASPECT). The window opens at that size and follows the video mode.
//  - Closing the window is the power button.
//  - The host's remotes feed only the remotes the installed input source (an input script) does not
//    drive: a script and a window may be used together.
//  - Sound: every frame the audio output renders (those QUORVANE_WAV writes) is queued to the host's
//    sound device; a device that cannot open is named in one line and the game goes on silent.
// Main thread only, but for the sound, which the audio clock's thread feeds.
#include <span>
#include <string>
#include <vector>

#include "platform/types.h"

namespace Platform {

// Opens the window, the host's remotes and sound when the setting asks for one, and turns the GPU's
// pixel side on (every frame drawn); call before the GPU starts. Headless it does nothing and answers
// true. False, with `problem` set to one line naming the setting, when no window can open (no display,
// or a build without window support); nothing is then started.
bool WindowStart(std::string& problem);
bool WindowOpen();
// At the end of each main-loop pass: the picture the television shows now, presented.
void WindowEndPass();
// Closes the window and the sound device and lets the remotes go.
void WindowStop();

// Where the picture lies in a window of `windowWidth` x `windowHeight` pixels: as large as fits,
// centred, for a `width` x `height` frame buffer shown at 4:3 or 16:9 (`wide`).
struct PictureRect {
    s32 x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PictureRect&) const = default;
};
PictureRect FitPicture(s32 windowWidth, s32 windowHeight, u32 width, u32 height, bool wide);
// The window's size for the picture at scale 1.
PictureRect NaturalPicture(u32 width, u32 height, bool wide);
// The remote's pointer (-1 left or top to +1 right or bottom, the picture's edges) of the window pixel
// (`x`, `y`).
void PointerFromWindow(const PictureRect& picture, s32 x, s32 y, f32& pointerX, f32& pointerY);

// What drives the remotes in a window: the host's input and what it does, for --help and the README.
struct WindowControl {
    const char* input;
    const char* does;
};
std::span<const WindowControl> WindowControls();

// Tests: the picture as the window's surface holds it (the part the picture covers), RGB rows.
bool WindowSurfacePicture(u32& width, u32& height, std::vector<u8>& rgb);
// Tests: the window resized as by dragging its edge.
void WindowResize(s32 width, s32 height);

}  // namespace Platform
