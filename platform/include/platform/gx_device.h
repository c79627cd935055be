#pragma once
// The GPU's pixel side: an embedded frame buffer fed by the simulated GPU's commands as it reads them.
// Off by default, and then the GPU is exactly as without it; on, it draws each primitive into the frame
// buffer as it is read (platform/gx_raster.h), keeps the pixel format and makes the texture and display
// copies into console memory (platform/gx_efb.h). It only writes copy destinations,
// which the processor never reads back for its own decisions, so a run's course is the same either way.
// Its state is the GPU's: read it with interrupts disabled (OSDisableInterrupts) while frames run.
#include <string>
#include <vector>

#include "platform/gx_efb.h"
#include "platform/host_memory.h"
#include "platform/types.h"

namespace Platform {

void GxDeviceEnable(bool enabled);
bool GxDeviceEnabled();
// The device's frame buffer (exists while enabled or after it was).
GxEfb& GxDeviceEfb();
// Copies made and dropped since the device was enabled.
u32 GxDeviceCopies();
u32 GxDeviceDroppedCopies();
// Pixels the rasterizer (platform/gx_raster.h) has written since start-up.
u64 GxDevicePixelsDrawn();
u64 GxDeviceTrianglesDrawn();

// The picture the television shows (ViShown): the frame buffer as RGB rows, 3 bytes a pixel, or black
// while the video is blanked or has no frame buffer. Size from the committed mode (640 x 448 until one
// is configured). False only when the frame buffer does not lie in console memory.
using GxPicture = std::vector<u8, HostMemory<u8>>;  // host memory, as everything the GPU side holds
bool GxShownPicture(u32& width, u32& height, GxPicture& rgb);

}  // namespace Platform
