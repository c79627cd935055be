#pragma once
// The post-processing plugins' drawing, which start-up hands to the effects runtime as its render hooks
// (BrisaSetPostProRenderHooks). Every call draws into the active render region, inside the effects
// module's render pass of a view. FastTint multiplies the region's copy colour by its tint; the plugins
// that need material sets (Bloom, Bulge, FlexibleTint, Gloom, Lens, TextureTint) take none yet and draw
// nothing, and neither does CameraShake.
#include "BrisaPlugins.h"

namespace BrisaPostProRender {

// The hook table start-up installs.
const sBrisaPostProRenderHooks& Hooks();

// Per byte of the two words: trunc(copy x (tint / 255.0)) in float; 0xFFFFFFFF keeps the copy colour.
u32 FastTintColour(u32 copyRGBA, u32 tintRGBA);

// Render calls since start-up, and those that changed the picture (for the program's report).
extern u32 msRenders;
extern u32 msDraws;

}  // namespace BrisaPostProRender
