#pragma once
// Screenshots of a headless run (QUORVANE_SCREENSHOTS, QUORVANE_SCREENSHOT_PASSES): the picture the
// television shows at the end of each chosen main-loop pass, as <folder>/pass-NNNNNN.png (written under
// a temporary name, then renamed). Taking them turns the GPU's pixel device on; nothing else changes.
// Only the frames the chosen passes may show, and those they read from, are drawn (the device's rule,
// platform/gx_device.h), unless QUORVANE_DRAW_EVERY_FRAME asks for all; the pictures are the same.
#include <string>
#include <vector>

#include "platform/types.h"

namespace Platform {

// Turns the pixel device on when the setting names a folder; call before the GPU starts.
void ScreenshotsStart();
bool ScreenshotsOn();
// After pass `pass` (counted from 1): writes its picture when the pass is chosen. A picture that cannot be
// written is reported once through OSReport and the run goes on.
void ScreenshotsEndPass(u32 pass);
// File names written so far, in order.
const std::vector<std::string>& ScreenshotsWritten();
// Pictures written that showed a frame which read from one that was not drawn (each also reported).
u32 ScreenshotsInexact();
// Tests only: forgets what was written and turns the device off.
void ScreenshotsReset();

}  // namespace Platform
