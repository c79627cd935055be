#pragma once
// The post-processing plugins' drawing through the shader core, which start-up hands to the effects
// runtime as its render hooks (BrisaSetPostProRenderHooks). Every Render draws into the active render
// region, inside the effects module's render pass of a view, as 2-D primitives (x from 0 at the left to
// the region's virtual width, y from 0 at the top) on the materials of the behaviour's set. FastTint
// multiplies the region's copy colour instead. Bloom, Bulge and MotionBlur draw nothing (their sets are
// still taken); CameraShake moves the camera through the particle renderer by its own Render and never
// reaches these hooks. Main thread only.
#include "BrisaPlugins.h"

namespace BrisaPostProRenderSC {

// Damaged values are held to what the fixed vertex arrays and the frame's memory take.
constexpr u32 kMaxTintDivisions = 32;  // 132 ring segments, 266 vertices
constexpr u32 kMaxTexRepeat = 7;       // 7 x 4096 still fits a signed 16-bit coordinate
constexpr u32 kMaxLensSteps = 64;      // per axis

// The table start-up installs.
const sBrisaPostProRenderHooks& Hooks();

// Per byte of the two words: trunc(copy x (tint / 255.0)) in float; 0xFFFFFFFF keeps the copy colour.
u32 FastTintColour(u32 copyRGBA, u32 tintRGBA);
// The vertex colour word of a cColour8 (red in bits 0-7): red, green, blue from the top byte down, then
// twice the alpha up to 255 (0x80 is full).
u32 VertexColour(u32 rgba);

// Render calls since start-up, those that changed the picture, and the lists they submitted (the
// program's report).
extern u32 msRenders;
extern u32 msDraws;
extern u32 msLists;

}  // namespace BrisaPostProRenderSC
