/*
 * Opens the screen through the frame harness without a scene and checks what is left in Screen's
 * static state, the video interface and the start-up FIFO. The mode tests compare the chosen
 * render mode and count retraces around SetDispEnv. The FIFO test decodes the bytes written while
 * opening. Screen's members are static, so a hook set by one test stays set until it is cleared.
 */
#include <gtest/gtest.h>

#include "NGC/Screen.h"
#include "platform/gx_stream.h"
#include "platform/vi.h"
#include "testing/frame_harness.h"

namespace {

using Testing::FrameHarness;

// Lives at namespace scope because the reset check is a plain function pointer, and only a lambda
// without captures converts to one.
u32 gResetChecks = 0;

// The video mode follows the console's format, the EuRGB60 and progressive settings and the cable; the
// picture is centred in the mode's area and the external frame buffer holds two bytes a pixel.
TEST(ScreenOpen, ModeFromTheConsolesFormatAndSettings) {
    using Platform::TvFormat;
    struct Case {
        TvFormat format;
        bool euRgb60;
        bool progressive;
        u32 cable;
        VITVMode mode;
        u16 height;
        u16 yOrigin;
        float refresh;
        s32 system;
        s16 interlace;
        u32 xfbBytes;
    };
    // The sizes follow from the picture: 640 x 448 x 2 = 573440 and 640 x 512 x 2 = 655360 bytes.
    // On 50 Hz consoles the euRgb60 setting picks the mode, whichever of the two formats is
    // reported. Progressive needs the cable as well: the third row asks for it with cable 0 and
    // stays interlaced.
    const Case cases[] = {
        {TvFormat::Ntsc, false, false, 1, VI_TVMODE_NTSC_INT, 448, 16, 59.94f, Screen::eTVSYSTEM_NTSC, 1, 573440},
        {TvFormat::Ntsc, false, true, 1, VI_TVMODE_NTSC_PROG, 448, 16, 59.94f, Screen::eTVSYSTEM_NTSC, 2, 573440},
        {TvFormat::Ntsc, false, true, 0, VI_TVMODE_NTSC_INT, 448, 16, 59.94f, Screen::eTVSYSTEM_NTSC, 1, 573440},
        {TvFormat::Pal, false, true, 1, VI_TVMODE_PAL_INT, 512, 31, 50.0f, Screen::eTVSYSTEM_PAL, 2, 655360},
        {TvFormat::Pal, true, false, 1, VI_TVMODE_EURGB60_INT, 448, 16, 59.94f, Screen::eTVSYSTEM_PAL60, 1, 573440},
        {TvFormat::EuRgb60, true, true, 1, VI_TVMODE_EURGB60_PROG, 448, 16, 59.94f, Screen::eTVSYSTEM_PAL60, 2, 573440},
        {TvFormat::EuRgb60, false, false, 1, VI_TVMODE_PAL_INT, 512, 31, 50.0f, Screen::eTVSYSTEM_PAL, 1, 655360},
    };
    for (const Case& c : cases) {
        FrameHarness::Options options;
        options.format = c.format;
        options.euRgb60 = c.euRgb60;
        options.progressive = c.progressive;
        options.componentCable = c.cable;
        options.openScene = false;
        FrameHarness harness(options);
        const GXRenderModeObj& m = *Screen::rmode;
        SCOPED_TRACE(testing::Message() << static_cast<u32>(c.format) << " euRgb60 " << c.euRgb60 << " progressive " << c.progressive);
        EXPECT_EQ(m.viTVmode, c.mode);
        EXPECT_EQ(m.fbWidth, 640);
        EXPECT_EQ(m.efbHeight, c.height);
        EXPECT_EQ(m.xfbHeight, c.height);
        EXPECT_EQ(m.viXOrigin, 40);
        EXPECT_EQ(m.viYOrigin, c.yOrigin);
        // The low two bits of a VITVMode hold the scan type and the bits above them the format, so
        // the mask compares the scan type alone.
        EXPECT_EQ(m.xFBmode, (c.mode & 3u) == VI_PROGRESSIVE ? VI_XFBMODE_SF : VI_XFBMODE_DF);
        EXPECT_EQ(Screen::m_TVSystemRefreshRate, c.refresh);
        EXPECT_EQ(Screen::m_TVSystemType, c.system);
        EXPECT_EQ(Screen::current_ScreenHeight, c.height);
        EXPECT_EQ(Screen::current_fbSize, c.xfbBytes);
        EXPECT_EQ(Screen::current_InterlaceMode, c.interlace);
        EXPECT_EQ(Platform::ViCommitted().frameBuffer, Screen::FrameBuffer1);
    }
}

// Switching an interlaced output to progressive scan waits 100 retraces, polling the reset check each
// time; configuring while already progressive waits only the two retraces after VIConfigure.
TEST(ScreenOpen, ProgressiveSwitchWaitsForTheTelevision) {
    FrameHarness::Options options;
    options.progressive = true;
    options.openScene = false;
    FrameHarness harness(options);
    gResetChecks = 0;
    Screen::ms_pResetCheck = [] { ++gResetChecks; };
    // Back to interlaced, then to progressive again.
    Platform::ViSetDTVStatus(0);
    Screen::SetDispEnv(0, 1);
    VIFlush();
    harness.RaiseRetraces(1);
    Platform::ViSetDTVStatus(1);
    u32 before = harness.Retraces();
    Screen::SetDispEnv(0, 1);
    // 100 retraces for the television plus the two after VIConfigure.
    EXPECT_EQ(harness.Retraces() - before, 102u);
    EXPECT_EQ(gResetChecks, 100u);
    before = harness.Retraces();
    Screen::SetDispEnv(0, 1);
    EXPECT_EQ(harness.Retraces() - before, 2u);
    EXPECT_EQ(gResetChecks, 100u);
    // The hook would otherwise outlive this test and go on counting in later ones.
    Screen::ms_pResetCheck = nullptr;
}

TEST(ScreenOpen, CopyFilterSets) {
    FrameHarness::Options options;
    options.openScene = false;
    FrameHarness harness(options);
    EXPECT_TRUE(Screen::mbCopyFiltersEnabled);
    EXPECT_EQ(Screen::rmodeobj.sample_pattern[1][0], 9);
    EXPECT_EQ(Screen::rmodeobj.vfilter[3], 16);
    // Without filtering all sample points sit at (6, 6), and the vertical weights 21 + 22 + 21 add
    // up to 64, which is full brightness. The zero weights at both ends keep neighbouring lines
    // out of the picture.
    Screen::SetupCopyFilters(false);
    for (const auto& pair : Screen::rmodeobj.sample_pattern) {
        EXPECT_EQ(pair[0], 6);
        EXPECT_EQ(pair[1], 6);
    }
    const u8 plain[7] = {0, 0, 21, 22, 21, 0, 0};
    EXPECT_EQ(std::vector<u8>(Screen::rmodeobj.vfilter, Screen::rmodeobj.vfilter + 7), std::vector<u8>(plain, plain + 7));
}

// The start-up FIFO lives in console memory and holds Open's set-up: two clearing display copies into the
// external frame buffer, read by the GPU before Open returns.
TEST(ScreenOpen, StartUpFifoClearsBothFrameBuffers) {
    FrameHarness::Options options;
    options.openScene = false;
    FrameHarness harness(options);
    ASSERT_NE(Screen::DefaultFifoObj, nullptr);
    EXPECT_EQ(Screen::DefaultFifoObj->base, Screen::DefaultFifo);
    // Equal pointers mean that the GPU has read all that was written.
    EXPECT_EQ(Screen::DefaultFifoObj->readPtr, Screen::DefaultFifoObj->writePtr);
    std::vector<std::vector<u32>> copies;
    GxDecoder decoder;
    // Walks the bytes from the FIFO's base to its write pointer. The callback cannot capture, so
    // the list of copies travels through the void pointer. The decoder keeps the register state it
    // reached, which the last two checks read.
    const GxDecoder::Result result = decoder.Walk(
        Screen::DefaultFifo, static_cast<u32>(Screen::DefaultFifoObj->writePtr - Screen::DefaultFifo), false,
        [](const Platform::GxEvent& e, void* c) {
            if (e.kind == GxEventKind::CopyDisp) static_cast<std::vector<std::vector<u32>>*>(c)->emplace_back(e.args, e.args + e.argCount);
            return true;
        },
        &copies);
    ASSERT_TRUE(result.ok) << result.error;
    // A display copy carries the physical address of its target and the clear flag; both copies
    // name CurrentBuffer.
    const std::vector<u32> clear = {Platform::GxHostToPhys(Screen::CurrentBuffer), 1};
    EXPECT_EQ(copies, (std::vector<std::vector<u32>>{clear, clear}));
    EXPECT_EQ(decoder.state.pixelFmt[0], static_cast<u32>(GX_PF_RGBA6_Z24));
    EXPECT_EQ(decoder.state.copyClearZ, 0xFFFFFFu);
}

}  // namespace
