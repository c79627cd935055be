// Held frames that would draw what the last held frame drawn drew are not drawn again: the pictures, the
// frame buffer and every copy's bytes are those of a device drawing every frame, and a frame differing
// from the last in one image byte, one vertex, one pixel it reads or one byte of an older copy it reads
// is drawn.
#include <cstring>
#include <vector>

#include "gx_raster_fixture.h"
#include "platform/gx_device.h"
#include "platform/vi.h"

namespace {

using GxRasterTesting::Rgba;

// What is done before a frame, and how it differs.
enum class Before {
    Nothing,
    ImageByte,     // the processor changes one texel of the image the frame draws (and leaves it so)
    Vertex,        // one vertex of the frame's triangle lies elsewhere (this frame only)
    Pixel,         // the processor writes a pixel the frame blends over
    OldCopyByte,   // the processor changes one texel of the copy the first frame made, which each reads
};

class DeviceRepeatTest : public GxRasterTesting::RasterTest {
protected:
    static constexpr u32 kFrames = 14;
    static constexpr u32 kImage = 32 * 32 * 4;

    void SetUp() override {
        RasterTest::SetUp();
        GXSetScissor(0, 0, 640, 448);
        image = GxRasterTesting::ConsoleBytes(kImage);
        older = GxRasterTesting::ConsoleBytes(kImage);
        scratch = GxRasterTesting::ConsoleBytes(kImage);
        for (u8*& xfb : xfbs) xfb = GxRasterTesting::ConsoleBytes(640 * 448 * 2);
        GxRasterTesting::ShowNtsc640x448();
    }

    static void CopyCorner(u8* to) {
        GXSetTexCopySrc(0, 0, 32, 32);
        GXSetTexCopyDst(32, 32, GX_TF_RGBA8, FALSE);
        GXCopyTex(to, FALSE);
    }

    // A cover over the top half (colour and depth, reading nothing), a blend over rows 200 to 260 (its
    // lower part over what the last display copy cleared), the image, the first frame's copy and a
    // triangle drawn, the corner copied and the copy drawn, and the display copy clearing the screen
    // into the two frame buffers in turn. The first frame copies the corner to `older` too.
    void Frame(u32 i, bool moved) {
        GXSetZMode(TRUE, GX_ALWAYS, TRUE);
        Rect(0, 0, 640, 224, 0.5f, Rgba(20, 90, 160, 255));
        GXSetZMode(FALSE, GX_ALWAYS, FALSE);
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
        Rect(0, 200, 640, 260, 0.5f, Rgba(240, 200, 40, 128));
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
        if (i == 0) {
            Rect(0, 0, 32, 32, 0.5f, Rgba(200, 30, 90, 255));
            CopyCorner(older);
            Textured(older, 420, 20);
        }
        Textured(image, 300, 20);
        Textured(older, 340, 20);
        Draw(GX_TRIANGLES, {{10, 10, 0.5f, Rgba(250, 250, 250, 255)}, {moved ? 90.0f : 60.0f, 20, 0.5f, Rgba(10, 250, 10, 255)}, {20, 80, 0.5f, Rgba(250, 10, 10, 255)}});
        CopyCorner(scratch);
        Textured(scratch, 380, 20);
        GXSetZMode(TRUE, GX_LEQUAL, TRUE);
        GXSetDispCopySrc(0, 0, 640, 448);
        GXSetDispCopyDst(640, 448);
        GXSetDispCopyYScale(1.0f);
        GXSetCopyClear({0, 0, 0, 255}, 0xFFFFFF);
        GXCopyDisp(xfbs[i % 2], TRUE);
        GXDrawDone();
    }

    struct Drawn {
        std::vector<std::vector<u8>> pictures;
        std::vector<u32> colour, depth;
        std::vector<u8> xfbs, scratch;
        Platform::GxFrameCounts counts;
    };

    // The frames shown a pass each and a picture asked at each pass's end, frames held until then
    // (`held`) or every frame drawn as it comes.
    Drawn Run(const std::vector<Before>& before, bool held) {
        for (u32 k = 0; k < kImage; ++k) image[k] = static_cast<u8>(k * 7 + 3);
        std::memset(older, 0, kImage);
        for (u8* xfb : xfbs) std::memset(xfb, 0, 640 * 448 * 2);
        GXDrawDone();
        Efb().Clear(0, 0, Platform::kEfbWidth, Platform::kEfbHeight, kClear, 0xFFFFFF);
        Platform::GxDeviceSetSelective(held);
        Platform::GxDeviceDrawOnlyShown(held);
        Platform::GxDeviceWantFrames(true);
        Drawn drawn;
        for (u32 i = 0; i < kFrames; ++i) {
            const Before b = i < before.size() ? before[i] : Before::Nothing;
            // The corner's copy is written before it is read: what the processor leaves there is no input.
            std::memset(scratch, 0x5A, kImage);
            if (b == Before::ImageByte) image[4 * 37 + 1] ^= 0xFF;
            if (b == Before::OldCopyByte) older[4 * 70 + 3] ^= 0xFF;
            if (b == Before::Pixel) Efb().WriteColour(100, 240, Rgba(0, 255, 255, 255));
            Frame(i, b == Before::Vertex);
            VISetNextFrameBuffer(xfbs[i % 2]);
            VIFlush();
            Platform::ViRaiseRetrace();
            Platform::GxDeviceEndPass(i + 1);
            u32 width = 0, height = 0;
            Platform::GxPicture rgb;
            EXPECT_TRUE(Platform::GxShownPicture(width, height, rgb));
            drawn.pictures.emplace_back(rgb.begin(), rgb.end());
        }
        drawn.counts = Platform::GxDeviceFrameCounts();
        const Platform::GxEfb& efb = Efb();
        drawn.colour.assign(efb.ColourData(), efb.ColourData() + Platform::kEfbWidth * Platform::kEfbHeight);
        drawn.depth.assign(efb.DepthData(), efb.DepthData() + Platform::kEfbWidth * Platform::kEfbHeight);
        for (u8* xfb : xfbs) drawn.xfbs.insert(drawn.xfbs.end(), xfb, xfb + 640 * 448 * 2);
        drawn.scratch.assign(scratch, scratch + kImage);
        return drawn;
    }

    u8* image = nullptr;
    u8* older = nullptr;
    u8* scratch = nullptr;
    u8* xfbs[2] = {};
};

// Frame 1 is the first like the ones after it and is drawn; frame 2, like it, is drawn keeping what it
// leaves; each later frame like the last drawn is not drawn. A frame that differs is drawn (and becomes
// the one later frames are compared with): the changed image byte and the old copy's byte stay changed,
// so the frame after each is like it; the moved vertex is moved back in the next frame, which is drawn
// too; the written pixel is blended by its frame, and the next frame finds the cleared pixel there,
// which the frame before did not leave as it found it.
TEST_F(DeviceRepeatTest, FramesLikeTheLastDrawnAreNotDrawnAgainAndLeaveWhatDrawingEveryFrameLeaves) {
    using B = Before;
    const std::vector<Before> before = {B::Nothing, B::Nothing, B::Nothing, B::Nothing, B::ImageByte, B::Nothing, B::Vertex,
                                        B::Nothing, B::Nothing, B::Pixel, B::Nothing, B::Nothing, B::OldCopyByte, B::Nothing};
    const u64 repeats = 5;  // frames 3, 5, 8, 11 and 13
    for (const u32 threads : {1u, 4u}) {
        SCOPED_TRACE(testing::Message() << "threads " << threads);
        Platform::GxDeviceSetRasterThreads(threads);
        const Drawn every = Run(before, false);
        EXPECT_EQ(every.counts.repeated, 0u);
        const Drawn seen = Run(before, true);
        EXPECT_EQ(seen.counts.repeated, repeats);
        EXPECT_EQ(seen.counts.drawn, kFrames);
        EXPECT_EQ(seen.counts.staleReads, 0u);
        ASSERT_EQ(seen.pictures.size(), every.pictures.size());
        for (u32 i = 0; i < kFrames; ++i) EXPECT_TRUE(seen.pictures[i] == every.pictures[i]) << "the picture of frame " << i;
        EXPECT_TRUE(seen.colour == every.colour);
        EXPECT_TRUE(seen.depth == every.depth);
        EXPECT_TRUE(seen.xfbs == every.xfbs);
        EXPECT_TRUE(seen.scratch == every.scratch);
        // Each change shows in the picture of its frame, so a frame not drawn for it would be seen.
        for (const u32 i : {4u, 6u, 9u, 12u}) EXPECT_FALSE(every.pictures[i] == every.pictures[i - 1]) << "frame " << i;
    }
    Platform::GxDeviceDrawOnlyShown(false);
    Platform::GxDeviceSetSelective(false);
    Platform::GxDeviceSetRasterThreads(1);
}

}  // namespace
