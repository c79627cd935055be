// A copy made again with nothing changed since is not written again: its target already holds its bytes;
// a copy's clear of pixels the last clear filled with its values is not made again. Whatever may have
// changed the pixels read or the bytes written makes them again.
#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "gx_raster_fixture.h"
#include "platform/gx_device.h"

namespace copy_repeats {

using GxRasterTesting::Rgba;

constexpr u32 kTexW = 64, kTexH = 32;                  // an RGBA8 copy of the rectangle at (16, 8)
constexpr u32 kTexBytes = kTexW * kTexH * 4;
constexpr u32 kXfbW = 640, kXfbH = 448;
constexpr u32 kXfbBytes = kXfbW * kXfbH * 2;

enum class Kind { Texture, Display };

// What comes between a copy and the same copy again.
enum class Between {
    Nothing,            // the second is not made
    NothingWithThreads, // the same with four raster threads
    Draw,               // a quad over the copied pixels
    ClearingCopy,       // the first copy clears its source
    Register,           // a box filter / a gamma from then on
    Rectangle,          // the source moved one pixel along
    ProcessorAfterRun,  // the GPU's run ends and the processor scribbles over the target
    ProcessorInCallback,// a draw-sync callback scribbles over the target between the copies
};

struct Case {
    const char* name;
    Kind kind;
    Between between;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

u8* gTarget = nullptr;
u32 gTargetBytes = 0;

// The target and a place for the same copy made afresh, allocated once for all the cases (console
// memory is not given back).
u8* gPlaces[2] = {};
u8* Place(u32 which) {
    std::memset(gPlaces[which], 0, kXfbBytes);
    return gPlaces[which];
}

void Scribble() {
    for (u32 k = 0; k < gTargetBytes; ++k) gTarget[k] = static_cast<u8>(k * 13 + 7);
}

class DeviceCopies : public GxRasterTesting::RasterTest {
protected:
    static void SetUpTestSuite() {
        for (u8*& place : gPlaces) place = GxRasterTesting::ConsoleBytes(kXfbBytes);
    }
    void SetUp() override {
        RasterTest::SetUp();
        GXSetScissor(0, 0, 640, 528);
        GXSetCopyClear({10, 20, 30, 255}, 0xFFFFFF);
    }
    void TearDown() override {
        GXSetDrawSyncCallback(nullptr);
        Platform::GxDeviceSetRasterThreads(1);
        RasterTest::TearDown();
    }

    // Something other than one colour in the copied pixels, so a copy moved or filtered differs.
    static void Picture(u32 seed) {
        for (u32 k = 0; k < 6; ++k) {
            const f32 x = static_cast<f32>(16 + 23 * k + seed), y = static_cast<f32>(8 + 5 * k);
            Rect(x, y, x + 17, y + 11, 0.5f, Rgba(40 * k + seed, 200 - 30 * k, 17 * seed + 60, 255));
        }
    }

    static void SetCopy(Kind kind, bool changed, u32 offset) {
        if (kind == Kind::Texture) {
            const u16 left = static_cast<u16>(16 + offset);
            GXSetTexCopySrc(left, 8, changed ? 2 * kTexW : kTexW, changed ? 2 * kTexH : kTexH);
            GXSetTexCopyDst(kTexW, kTexH, GX_TF_RGBA8, changed ? TRUE : FALSE);
        } else {
            GXSetDispCopySrc(static_cast<u16>(offset), 0, kXfbW, kXfbH);
            GXSetDispCopyDst(kXfbW, kXfbH);
            GXSetDispCopyYScale(1.0f);
            GXSetDispCopyGamma(changed ? 1 : 0);
        }
    }
    static void Copy(Kind kind, u8* dest, bool clear) {
        if (kind == Kind::Texture) {
            GXCopyTex(dest, clear ? TRUE : FALSE);
        } else {
            GXCopyDisp(dest, clear ? TRUE : FALSE);
        }
    }
};

class DeviceCopyRepeats : public DeviceCopies, public ::testing::WithParamInterface<Case> {};

TEST_P(DeviceCopyRepeats, TheTargetHoldsWhatMakingTheCopyAgainWrites) {
    const Case& c = GetParam();
    if (c.between == Between::NothingWithThreads) Platform::GxDeviceSetRasterThreads(4);
    gTargetBytes = c.kind == Kind::Texture ? kTexBytes : kXfbBytes;
    gTarget = Place(0);
    u8* fresh = Place(1);
    Picture(1);
    SetCopy(c.kind, false, 0);
    GXDrawDone();
    const u64 before = Platform::GxDeviceRepeatedCopies();
    const u32 copiesBefore = Platform::GxDeviceCopies();

    Copy(c.kind, gTarget, c.between == Between::ClearingCopy);
    switch (c.between) {
        case Between::Nothing:
        case Between::NothingWithThreads:
        case Between::ClearingCopy: break;
        case Between::Draw: Rect(20, 10, 60, 30, 0.25f, Rgba(250, 250, 0, 255)); break;
        case Between::Register: SetCopy(c.kind, true, 0); break;
        case Between::Rectangle: SetCopy(c.kind, false, 2); break;
        case Between::ProcessorAfterRun:
            GXFlush();
            Scribble();
            break;
        case Between::ProcessorInCallback:
            GXSetDrawSyncCallback([](u16) { Scribble(); });
            GXSetDrawSync(7);
            break;
    }
    Copy(c.kind, gTarget, false);
    // The same copy to a place of its own is always made: what the target should hold.
    Copy(c.kind, fresh, false);
    GXDrawDone();

    const bool skipped = c.between == Between::Nothing || c.between == Between::NothingWithThreads;
    EXPECT_EQ(Platform::GxDeviceRepeatedCopies() - before, skipped ? 1u : 0u);
    EXPECT_EQ(Platform::GxDeviceCopies() - copiesBefore, 3u) << "a copy found in place still counts as made";
    EXPECT_EQ(std::memcmp(gTarget, fresh, gTargetBytes), 0) << "the target does not hold what the copy writes";
    // The fixture's pixels reach the copy: it is not the clear colour's alone.
    EXPECT_TRUE(std::any_of(fresh, fresh + gTargetBytes, [&](u8 b) { return b != fresh[0]; }) || c.between == Between::ClearingCopy);
}

INSTANTIATE_TEST_SUITE_P(
    EachKindAndWhatComesBetween, DeviceCopyRepeats,
    ::testing::Values(Case{"TextureNothing", Kind::Texture, Between::Nothing}, Case{"TextureNothingThreads", Kind::Texture, Between::NothingWithThreads},
                      Case{"TextureDraw", Kind::Texture, Between::Draw}, Case{"TextureClearingCopy", Kind::Texture, Between::ClearingCopy}, Case{"TextureRegister", Kind::Texture, Between::Register},
                      Case{"TextureRectangle", Kind::Texture, Between::Rectangle},
                      Case{"TextureProcessorAfterRun", Kind::Texture, Between::ProcessorAfterRun},
                      Case{"TextureProcessorInCallback", Kind::Texture, Between::ProcessorInCallback},
                      Case{"DisplayNothing", Kind::Display, Between::Nothing}, Case{"DisplayNothingThreads", Kind::Display, Between::NothingWithThreads},
                      Case{"DisplayDraw", Kind::Display, Between::Draw}, Case{"DisplayClearingCopy", Kind::Display, Between::ClearingCopy},
                      Case{"DisplayRegister", Kind::Display, Between::Register}, Case{"DisplayRectangle", Kind::Display, Between::Rectangle},
                      Case{"DisplayProcessorAfterRun", Kind::Display, Between::ProcessorAfterRun},
                      Case{"DisplayProcessorInCallback", Kind::Display, Between::ProcessorInCallback}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// What comes between a clearing copy and another clearing copy of the same pixels.
enum class BeforeClear {
    Nothing,         // the second clear is found made
    Draw,            // a quad inside the cleared pixels
    OtherColour,     // the second clears to another colour
    OtherDepth,      // or to another depth
    LargerRectangle, // the second's rectangle reaches past the first's
    FrameBuffer,     // the processor writes pixels through the frame buffer it takes
};

struct ClearCase {
    const char* name;
    Kind kind;
    BeforeClear between;
};
void PrintTo(const ClearCase& c, std::ostream* out) { *out << c.name; }

class DeviceClearCases : public DeviceCopies, public ::testing::WithParamInterface<ClearCase> {};

// After the second clearing copy every pixel of its rectangle holds its clear colour and depth, the
// pixels beside it what was drawn there.
TEST_P(DeviceClearCases, TheClearedPixelsHoldTheSecondClearsValues) {
    const ClearCase& c = GetParam();
    gTargetBytes = c.kind == Kind::Texture ? kTexBytes : kXfbBytes;
    u8* target = Place(0);
    Picture(2);
    Rect(0, 470, 640, 528, 0.5f, Rgba(200, 100, 50, 255));  // below every rectangle cleared
    SetCopy(c.kind, false, 0);
    GXSetCopyClear({10, 20, 30, 255}, 0x123456);
    GXDrawDone();
    const u64 before = Platform::GxDeviceClearsFoundMade();
    Copy(c.kind, target, true);
    u32 colour = Rgba(10, 20, 30, 255), depth = 0x123456;
    switch (c.between) {
        case BeforeClear::Nothing: break;
        case BeforeClear::Draw: Rect(30, 12, 50, 20, 0.25f, Rgba(250, 250, 0, 255)); break;
        case BeforeClear::OtherColour:
            colour = Rgba(90, 80, 70, 255);
            GXSetCopyClear({90, 80, 70, 255}, depth);
            break;
        case BeforeClear::OtherDepth:
            depth = 0x654321;
            GXSetCopyClear({10, 20, 30, 255}, depth);
            break;
        case BeforeClear::LargerRectangle: SetCopy(c.kind, true, 0); break;
        case BeforeClear::FrameBuffer:
            GXDrawDone();
            Efb().Clear(30, 12, 4, 4, Rgba(1, 2, 3, 255), 7);
            break;
    }
    Copy(c.kind, target, true);
    GXDrawDone();
    EXPECT_EQ(Platform::GxDeviceClearsFoundMade() - before, c.between == BeforeClear::Nothing ? 1u : 0u);
    // The second copy's rectangle.
    const bool larger = c.between == BeforeClear::LargerRectangle;
    const u32 left = c.kind == Kind::Texture ? 16 : 0, top = c.kind == Kind::Texture ? 8 : 0;
    const u32 right = c.kind == Kind::Texture ? left + (larger ? 2 : 1) * kTexW : kXfbW;
    const u32 bottom = c.kind == Kind::Texture ? top + (larger ? 2 : 1) * kTexH : kXfbH;
    u32 wrong = 0;
    for (u32 y = 0; y < 528; ++y) {
        for (u32 x = 0; x < 640; ++x) {
            const bool inside = x >= left && x < right && y >= top && y < bottom;
            if (inside && (Efb().ReadColour(static_cast<s32>(x), static_cast<s32>(y)) != colour ||
                           Efb().ReadDepth(static_cast<s32>(x), static_cast<s32>(y)) != depth)) {
                ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << "pixels of the rectangle not cleared to the second clear's values";
    EXPECT_EQ(Efb().ReadColour(320, 500), Rgba(200, 100, 50, 255)) << "a pixel outside every rectangle";
}

INSTANTIATE_TEST_SUITE_P(EachKindAndWhatComesBetween, DeviceClearCases,
                         ::testing::Values(ClearCase{"TextureNothing", Kind::Texture, BeforeClear::Nothing},
                                           ClearCase{"TextureDraw", Kind::Texture, BeforeClear::Draw},
                                           ClearCase{"TextureOtherColour", Kind::Texture, BeforeClear::OtherColour},
                                           ClearCase{"TextureOtherDepth", Kind::Texture, BeforeClear::OtherDepth},
                                           ClearCase{"TextureLargerRectangle", Kind::Texture, BeforeClear::LargerRectangle},
                                           ClearCase{"TextureFrameBuffer", Kind::Texture, BeforeClear::FrameBuffer},
                                           ClearCase{"DisplayNothing", Kind::Display, BeforeClear::Nothing},
                                           ClearCase{"DisplayDraw", Kind::Display, BeforeClear::Draw}),
                         [](const ::testing::TestParamInfo<ClearCase>& info) { return std::string(info.param.name); });

}  // namespace copy_repeats
