#pragma once
// What the video interface and the GX calls share inside the platform layer.
#include "platform/gx_raster.h"
#include "platform/gx_stream.h"

namespace Platform::Gx {
// Lets the GPU read what its FIFO holds beyond its read pointer (nothing while stalled).
void RunGpu();
// The GPU has read all it may for now: the pixel device finishes what it queued (gx_device.cpp).
void DeviceIdle();
}  // namespace Platform::Gx

namespace Platform {

class GxBandRasterizer;

// Texture images decoded once for several band rasterizers. An entry is decoded over only when no
// rasterizer may still draw with it: `inUseFrom(context)` gives the oldest draw stamp (see
// GxBandRasterizer::Prepare) a rasterizer has not finished, and is asked again, after a yield, while every
// entry is that recent. A large image is decoded in pieces through `split` when one is given: it runs
// run(runContext, 0) to run(runContext, count - 1), on whichever threads it likes, and returns once all are done.
class GxSharedTextures {
public:
    using Split = void (*)(void* context, u32 count, void (*run)(void* runContext, u32 piece), void* runContext);
    GxSharedTextures(u64 (*inUseFrom)(void*), void* context, Split split = nullptr);
    ~GxSharedTextures();
    GxSharedTextures(const GxSharedTextures&) = delete;
    GxSharedTextures& operator=(const GxSharedTextures&) = delete;
    // As GxRasterizer::InvalidateTextures; only while no draw is being prepared.
    void Invalidate();

    struct Impl;

private:
    friend class GxBandRasterizer;
    Impl* mImpl;
};

// The work of a draw that does not depend on the rows drawn: its set-up's texture decodes, its vertices
// transformed, lit and clipped, its triangles snapped and culled, with the rows each may touch.
class GxPreparedDraw {
public:
    GxPreparedDraw();
    ~GxPreparedDraw();
    GxPreparedDraw(const GxPreparedDraw&) = delete;
    GxPreparedDraw& operator=(const GxPreparedDraw&) = delete;
    // The triangles it draws after culling and clipping (GxRasterizer::TrianglesDrawn counts them).
    u32 Triangles() const;
    // The pixels of its triangles' bounding boxes (inside the scissor box): at least the pixels it draws.
    u64 BoxPixels() const;
    // The bands of GxRasterizer::kBandRows rows its triangles may touch, bit b for band b (all above 63
    // in bit 63): a band rasterizer whose bands are none of them draws nothing of it.
    u64 Bands() const;

    struct Impl;

private:
    friend class GxBandRasterizer;
    Impl* mImpl;
};

// One of several rasterizers that each draw their own bands of rows (as GxRasterizer::DrawBands) of
// draws prepared once, by any of them, in the order they were queued: the bytes are those GxRasterizer
// leaves.
class GxBandRasterizer {
public:
    explicit GxBandRasterizer(GxSharedTextures& textures);
    ~GxBandRasterizer();
    GxBandRasterizer(const GxBandRasterizer&) = delete;
    GxBandRasterizer& operator=(const GxBandRasterizer&) = delete;

    // Which rows it draws: bands as GxRasterizer::DrawBands (a draw prepared stays prepared), or the bands
    // of kBandRows rows whose bits `bands` holds (bit b: rows 16 b to 16 b + 15; the draws prepared
    // before are forgotten, so they must be drawn or passed over before it).
    void DrawBands(u32 part, u32 parts);
    void DrawBandSet(u64 bands);
    // Prepares a draw into `out`, binding its textures in the shared ones with `stamp`, which grows
    // from draw to draw (above 0). Prepares run one at a time, each after the copies whose images
    // the draw reads are whole, and while no rasterizer still draws with a texture an earlier prepare
    // bound but `inUseFrom` no longer counts. `state` and `vertices` outlive `out`'s drawing.
    void Prepare(GxEfb& efb, const GxState& state, u8 primitive, const GxVertex* vertices, u32 count, u64 stamp, GxPreparedDraw& out);
    // Draws this rasterizer's rows of a prepared draw (`state` the one it was prepared with).
    void Draw(GxEfb& efb, const GxState& state, const GxPreparedDraw& draw);
    u64 PixelsWritten() const;

private:
    GxRasterizer::Impl* mImpl;
    const GxPreparedDraw* mPrepared = nullptr;  // set up by the last Prepare and not drawn since
};

}  // namespace Platform
