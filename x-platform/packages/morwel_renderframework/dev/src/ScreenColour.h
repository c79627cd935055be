#pragma once
// The colour forms of the text and screen passes. Request and record colours are 32-bit words
// 0xAABBGGRR whose alpha is opaque at 0x80. A vertex colour holds red in its top byte and alpha at
// full scale. All conversions are shifts on the 32-bit value, never byte order in memory.
#include "platform/types.h"

namespace Morwel::RFW {

// 0xAABBGGRR (alpha 0x80 opaque) to a vertex colour 0xRRGGBBAA with the alpha doubled, capped at
// 0xFF: 0x80808080 is an opaque mid grey, 0x80000000 opaque black.
constexpr u32 ScreenVertexColour(u32 word) {
    const u32 alpha = (word >> 23) & 0x1FEu;
    return ((word & 0xFFu) << 24) | (((word >> 8) & 0xFFu) << 16) | (((word >> 16) & 0xFFu) << 8) |
           (alpha > 0xFFu ? 0xFFu : alpha);
}

// A request colour in the shader core's constant-colour form: colour channels halved (bit 0 dropped),
// alpha scaled so that 0x80 gives 0x7F. 0x80FFFFFF packs to 0x7F7F7F7F.
constexpr u32 PackFontColour(u32 colour) {
    const u32 a = colour >> 24;
    const u32 b = (colour >> 16) & 0xFFu;
    const u32 g = (colour >> 8) & 0xFFu;
    const u32 r = colour & 0xFFu;
    return ((((a * 255u) >> 7) & ~1u) << 23) | ((b & ~1u) << 15) | ((g & ~1u) << 7) | (r >> 1);
}

static_assert(PackFontColour(0x80FFFFFFu) == 0x7F7F7F7Fu);
static_assert(ScreenVertexColour(0x7F7F7F7Fu) == 0x7F7F7FFEu);
static_assert(ScreenVertexColour(0x80808080u) == 0x808080FFu);

}  // namespace Morwel::RFW
