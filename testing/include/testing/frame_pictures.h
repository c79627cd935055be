#pragma once
// Pieces of pictures for frames recorded through the scene (testing/frame_harness.h): rectangles built in
// the frame's memory, and textures of known texels registered with the texture manager.
#include <functional>

#include "platform/types.h"

namespace Testing {

// A quad over [x0, x1] x [y0, y1] (region units) at depth z, in one colour (0xRRGGBBAA), with `uvSets`
// texture coordinate sets (0 to 4), each 0 to 1 across it; built in the current frame's memory.
const u32* FrameRect(f32 x0, f32 y0, f32 x1, f32 y1, u32 rgba, f32 z = 0.0f, u32 uvSets = 0);

// A w x h RGBA8 texture (format 6) whose texel (x, y) is `texel(x, y)` (0xRRGGBBAA); its handle.
s32 RegisterRgbaTexture(const char* name, u16 w, u16 h, const std::function<u32(u32, u32)>& texel);

}  // namespace Testing
