#pragma once
// What the video interface and the GX calls share inside the platform layer.
#include "platform/gx_stream.h"

namespace Platform::Gx {
// Lets the GPU read what its FIFO holds beyond its read pointer (nothing while stalled).
void RunGpu();
// The GPU has read all it may for now: the pixel device finishes what it queued (gx_device.cpp).
void DeviceIdle();
}  // namespace Platform::Gx
