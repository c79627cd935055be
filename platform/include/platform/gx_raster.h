#pragma once
// The rasterizer: draws the GPU's primitives into the embedded frame buffer with the GPU's state.
//
// Vertices. The position goes through the position matrix (the current one, or the vertex's own
// index), then the projection: perspective gives w = -z in eye space, orthographic w = 1 (the fourth
// row of the matrix is not read). Clip-space z/w runs from -1 at the near plane to 0 at the far one; the
// viewport maps it to depth = far - (-z/w) x (far - near) of its own near and far, in 24 bits. With
// clipping on, triangles are cut at the near plane; with it off, a triangle with any w at or below zero
// or any coordinate not finite is dropped. Either way the plane of each triangle is cut to a guard band
// 64 viewports wide round the viewport, and no pixel is written outside the scissor box and the frame
// buffer. Depth beyond the far plane is clamped.
// Pixels are sampled at their centres with vertex positions snapped to 1/16 pixel; an edge on the top or
// left of a triangle owns its pixels. Colours and texture coordinates are interpolated with perspective.
// Lines are widened across their minor axis and points drawn as squares, both sizes in sixths of a pixel.
//
// Lighting (per vertex, in eye space): channel colour = material x clamp(ambient + sum over the light
// mask of light colour x diffuse x attenuation); diffuse none 1, sign N.L, clamp max(N.L, 0);
// attenuation spot = max(a0 + a1 c + a2 c^2, 0) / (k0 + k1 d + k2 d^2) with c = L.direction and d the
// distance, specular = the same polynomials in c = max(N.H, 0) (H the light's direction field) over
// both, with the diffuse term taken from the light's position as a direction. Normals are used as
// given (not normalised). A channel that is off gives its material colour; channels past the channel
// count give zero.
//
// Texture coordinates: generators take (x, y, z, 1) of the position, normal, binormal or tangent, or
// (s, t, 1, 1) of a texture set, through a 2 x 4 or 3 x 4 matrix (the generator's, or the vertex's own
// index), are normalised when asked, go through the post-transform matrix, and a 3 x 4 result is divided
// by its third component per pixel. Level of detail comes from the screen derivatives of each pixel
// when the texture has more than one level.
//
// Texture environment: each stage computes d + lerp(a, b, c) (or d minus it), + bias, x scale, with
// a, b and c their low 8 bits and c = 255 counting as 1: lerp = (a (256 - c') + b c' + 128) >> 8, c' =
// c + (c >> 7). Registers hold signed 11-bit values; clamp off keeps them in -1024..1023, on in 0..255.
// The pixel's colour is the last stage's output register clamped to 0..255. Konstant fractions k/8 are
// round(255 k / 8). A texture input of a stage without a texture map reads zero.
// Indirect stages: the indirect texture's alpha, blue and green give (s, t, u), biased by -128 (8-bit
// format) or +1 (other formats, whose bits are the low ones of each channel); the matrix times them,
// scaled by 2^exponent, is an offset in texels of the stage's texture; wrap limits the stage's own
// coordinate first; "add previous" adds the previous stage's coordinate. Bump alpha is not modelled.
//
// Pixels: depth compare before texturing (then a pixel dropped by the alpha test has already written
// its depth) or after; the alpha test; fog; blending (blend with the factors of platform/gx.h, logic
// operations, subtract: destination - source); destination alpha; colour and alpha update masks;
// quantising to the pixel format by truncation. Dither is not applied. Fog over eye depth ze,
// reconstructed from the pixel's depth with the fog's near and far, t = clamp((ze - start) / (end -
// start), 0, 1): linear t, exponential 1 - 2^(-8t), squared 1 - 2^(-8t^2), reverse exponential
// 2^(-8(1 - t)), reverse squared 2^(-8(1 - t)^2); the colour moves towards the fog colour by that amount.
// Pixels lie at their screen position less the scissor box offset in the frame buffer.
#include "platform/gx_stream.h"
#include "platform/types.h"

namespace Platform {

class GxEfb;

class GxRasterizer {
public:
    GxRasterizer();
    ~GxRasterizer();
    GxRasterizer(const GxRasterizer&) = delete;
    GxRasterizer& operator=(const GxRasterizer&) = delete;

    // Draws one primitive (GX_QUADS ... GX_POINTS) of `count` decoded vertices.
    void Draw(GxEfb& efb, const GxState& state, u8 primitive, const GxVertex* vertices, u32 count);
    // Texture images may have changed: at its next use each is decoded again, unless the bytes it was
    // decoded from (its levels and palette) are still the same.
    void InvalidateTextures();

    // Writes only the frame buffer's rows in bands `part`, `part` + `parts`, ... of kBandRows rows (by
    // default every row): several rasterizers, one a part, each given every draw in the same order,
    // leave the same bytes as one (the pixels of each row are worked out as one would). Each counts the
    // triangles of every draw and the pixels of its own rows.
    static constexpr u32 kBandRows = 16;
    void DrawBands(u32 part, u32 parts);

    // Pixels that reached the frame buffer and triangles drawn (after culling and clipping) since start.
    u64 PixelsWritten() const;
    u64 TrianglesDrawn() const;
    // How many pixels of a row are worked out at a time (every rasterizer of the process): 1, 4 (SSE2) or
    // 8 (AVX2, where the processor has it). By default the most the processor allows; a width it lacks
    // takes the next narrower one, which RowLanes tells. Every width gives the same bytes; tests compare them.
    static void UseRowLanes(u32 lanes);
    static u32 RowLanes();
    // The texture maps a draw with this state reads (bit k: map k): those of stages whose inputs read
    // the texture, and with any indirect stage every map a stage or an indirect stage names.
    static u32 MapsRead(const GxState& state);

    struct Impl;

private:
    Impl* mImpl;
};

}  // namespace Platform
