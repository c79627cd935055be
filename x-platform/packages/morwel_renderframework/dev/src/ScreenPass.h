#pragma once
// Shared pieces of the screen passes (bloom, depth of field, motion blur): the material state they all
// set and a screen quad with one colour.
#include "NGC/Material.h"
#include "NGC/Scene.h"
#include "platform/types.h"

namespace Morwel::RFW {

// The primitive flags of every screen quad (carried, neither culled nor clipped: 0x8030) and the vertex
// format of a textured, coloured one.
constexpr u32 kScreenQuadFlags = PRIMFLAG_CARRIED | PRIMFLAG_NOCULL | PRIMFLAG_NOCLIP;
constexpr u32 kScreenQuadFormat = 0x1a;

// Sets what every screen-pass material shares: depth test and write off (test method "always"), the
// blend mode, the frame mask and texturing.
void SetScreenPassState(s16 material, u32 blendMode, u32 frameMask, bool texturing);

// Binds `texture` to the whole of `region` with an image buffer of the frame's temporary memory (32 bits
// a texel), to be copied from the region this frame; false, nothing bound, when that memory is used up.
bool BindFrameImage(s32 texture, s32 region);

// A quad (0, 0) to (w, h) at z -1 with texture coordinates (u0, v0) to (u1, v1) (16-bit, 0x1000 = 1.0)
// in a record colour (0xAABBGGRR, alpha 0x80 opaque), added to the active region as a 2D primitive;
// false when no list could be built.
bool ScreenQuad(s16 material, f32 w, f32 h, u32 colour, s32 u0 = 0, s32 v0 = 0, s32 u1 = 0x1000, s32 v1 = 0x1000,
                f32 x = 0.0f, f32 y = 0.0f);

}  // namespace Morwel::RFW
