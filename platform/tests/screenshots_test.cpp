// Screenshots of the shown frame buffer: a pass showing what the last picture showed gets the same file,
// and any other picture is packed anew; the frame a chosen pass shows is drawn whatever the rhythm of
// the frames before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gx_raster_fixture.h"
#include "platform/gx.h"
#include "platform/console_memory.h"
#include "platform/gx_device.h"
#include "platform/os.h"
#include "platform/png.h"
#include "platform/screenshots.h"
#include "platform/settings.h"
#include "platform/vi.h"
#include "testing/temp_dir.h"

namespace {

constexpr u32 kShotWidth = 640, kShotHeight = 448;

// The television in the interlaced mode of a frame of the given size (640 x 448 unless said).
void ConfigureShotMode(u32 width = kShotWidth, u32 height = kShotHeight) {
    GXRenderModeObj mode{};
    mode.viTVmode = VI_TVMODE_NTSC_INT;
    mode.fbWidth = width;
    mode.efbHeight = height;
    mode.xfbHeight = height;
    VIConfigure(&mode);
}

class ScreenshotsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::ReloadSettings();
        Platform::ViReset();
        Platform::ViSetManualRetrace(true);
        xfb = static_cast<u8*>(OSAllocFromMEM1ArenaLo(kShotWidth * kShotHeight * 2, 32));
        for (u32 i = 0; i < kShotWidth * kShotHeight * 2; ++i) xfb[i] = static_cast<u8>(16 + (i * 7 + i / 1280 * 3) % 200);
        ConfigureShotMode();
        VISetNextFrameBuffer(xfb);
        VISetBlack(FALSE);
        VIFlush();
        Platform::ViRaiseRetrace();
        Platform::Settings().screenshotFolder = shots.Path().string();
        Platform::Settings().screenshotEvery = 1;
        Platform::ScreenshotsStart();
    }
    void TearDown() override {
        Platform::ScreenshotsReset();
        Platform::ViReset();
        Platform::ReloadSettings();
    }

    std::vector<u8> Picture(u32 pass) const {
        char name[32];
        std::snprintf(name, sizeof name, "/pass-%06u.png", pass);
        u32 width = 0, height = 0;
        std::vector<u8> rgba;
        std::string error;
        EXPECT_TRUE(Platform::ReadPng(shots.Path().string() + name, width, height, rgba, &error)) << name << ": " << error;
        EXPECT_EQ(width, kShotWidth);
        EXPECT_EQ(height, kShotHeight);
        return rgba;
    }

    Testing::TempDir shots;
    u8* xfb = nullptr;
};

// Passes 1 and 2 show the same frame buffer, 3 and 4 one with a single pair of pixels changed, 5 the first
// again: each file holds its own pass's picture.
TEST_F(ScreenshotsTest, APassShowingTheLastPictureAgainGetsItsFileAndAnyChangeIsPackedAnew) {
    constexpr size_t kPair = (size_t{200} * kShotWidth + 320) * 2;  // pixels (320, 200) and (321, 200)
    const u8 was = xfb[kPair];
    Platform::ScreenshotsEndPass(1);
    Platform::ScreenshotsEndPass(2);
    xfb[kPair] = static_cast<u8>(was + 60);
    Platform::ScreenshotsEndPass(3);
    Platform::ScreenshotsEndPass(4);
    xfb[kPair] = was;
    Platform::ScreenshotsEndPass(5);
    ASSERT_EQ(Platform::ScreenshotsWritten().size(), 5u);

    const std::vector<u8> first = Picture(1), changed = Picture(3);
    EXPECT_TRUE(Picture(2) == first);
    EXPECT_TRUE(Picture(4) == changed);
    EXPECT_TRUE(Picture(5) == first);
    // The luma of the pair's left pixel moved: that pixel alone differs, in each of its channels.
    ASSERT_EQ(changed.size(), first.size());
    size_t differing = 0;
    for (size_t i = 0; i < first.size(); ++i) differing += first[i] != changed[i] ? 1 : 0;
    const size_t at = (size_t{200} * kShotWidth + 320) * 4;
    EXPECT_EQ(differing, 3u);
    for (size_t c = 0; c < 3; ++c) EXPECT_NE(first[at + c], changed[at + c]) << "channel " << c;
}

// A full-size picture, then a smaller one (shown, or blanked): the second file is the one a run showing it
// alone writes, whatever the storage the first picture left behind.
TEST_F(ScreenshotsTest, ASmallerPictureAfterALargerIsItsOwn) {
    constexpr u32 kSmallWidth = 320, kSmallHeight = 224;
    // Neutral chroma: every pixel of row y is grey 16 + y in all three channels.
    u8* small = static_cast<u8*>(OSAllocFromMEM1ArenaLo(kSmallWidth * kSmallHeight * 2, 32));
    for (u32 y = 0; y < kSmallHeight; ++y) {
        for (u32 x = 0; x < kSmallWidth; ++x) {
            small[(y * kSmallWidth + x) * 2] = static_cast<u8>(16 + y);
            small[(y * kSmallWidth + x) * 2 + 1] = 128;
        }
    }
    const auto showSmall = [&](bool blank) {
        ConfigureShotMode(kSmallWidth, kSmallHeight);
        VISetNextFrameBuffer(small);
        VISetBlack(blank ? TRUE : FALSE);
        VIFlush();
        Platform::ViRaiseRetrace();
    };
    const auto file = [](const Testing::TempDir& folder, u32 pass) {
        char name[32];
        std::snprintf(name, sizeof name, "pass-%06u.png", pass);
        std::ifstream in(folder.Path() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const bool blank : {false, true}) {
        SCOPED_TRACE(blank ? "blanked" : "shown");
        // After the full-size picture of the fixture.
        const Testing::TempDir after;
        Platform::ScreenshotsReset();
        Platform::Settings().screenshotFolder = after.Path().string();
        Platform::ScreenshotsStart();
        Platform::ScreenshotsEndPass(1);
        showSmall(blank);
        Platform::ScreenshotsEndPass(2);
        // Alone.
        const Testing::TempDir alone;
        Platform::ScreenshotsReset();
        Platform::Settings().screenshotFolder = alone.Path().string();
        Platform::ScreenshotsStart();
        Platform::ScreenshotsEndPass(2);

        const std::string afterLarger = file(after, 2);
        ASSERT_FALSE(afterLarger.empty());
        EXPECT_TRUE(afterLarger == file(alone, 2));
        u32 width = 0, height = 0;
        std::vector<u8> rgba;
        std::string error;
        ASSERT_TRUE(Platform::ReadPng((after.Path() / "pass-000002.png").string(), width, height, rgba, &error)) << error;
        ASSERT_EQ(width, kSmallWidth);
        ASSERT_EQ(height, kSmallHeight);
        for (const u32 y : {0u, 1u, 100u, kSmallHeight - 1}) {
            for (const u32 x : {0u, 161u, kSmallWidth - 1}) {
                const u8* pixel = &rgba[(size_t{y} * width + x) * 4];
                const u8 grey = blank ? 0 : static_cast<u8>(16 + y);
                EXPECT_EQ(pixel[0], grey) << x << ", " << y;
                EXPECT_EQ(pixel[1], grey) << x << ", " << y;
                EXPECT_EQ(pixel[2], grey) << x << ", " << y;
            }
        }
        // The fixture's full-size picture again for the next case.
        ConfigureShotMode();
        VISetNextFrameBuffer(xfb);
        VISetBlack(FALSE);
        VIFlush();
        Platform::ViRaiseRetrace();
    }
}

// A game whose frames take one pass or more: each frame draws a square of its own colour and copies the
// screen to one of two frame buffers, and the television shows it from the pass after its copy until the
// next frame's copy replaces it.
class ScreenshotRhythmTest : public GxRasterTesting::RasterTest {
protected:
    void SetUp() override {
        RasterTest::SetUp();
        GXSetScissor(0, 0, 640, 448);
        for (u8*& xfb : xfbs) xfb = GxRasterTesting::ConsoleBytes(kShotWidth * kShotHeight * 2);
        ConfigureShotMode();
        VISetBlack(FALSE);
    }
    void TearDown() override {
        Platform::ScreenshotsReset();
        Platform::ReloadSettings();
        RasterTest::TearDown();
    }

    struct Shown {
        std::vector<std::string> files;  // each chosen pass's PNG, in order
        u32 inexact = 0;
        Platform::GxFrameCounts counts;
    };

    // Runs the passes up to the last copy and one more, copying a frame at each pass of `copies`.
    Shown Run(const std::vector<u32>& copies, const std::vector<u32>& chosen, bool everyFrame, const Testing::TempDir& folder) {
        for (u8* xfb : xfbs) std::memset(xfb, 0, kShotWidth * kShotHeight * 2);
        GXDrawDone();
        Efb().Clear(0, 0, Platform::kEfbWidth, Platform::kEfbHeight, kClear, 0xFFFFFF);
        Platform::Settings().screenshotFolder = folder.Path().string();
        Platform::Settings().screenshotEvery = 0;
        Platform::Settings().screenshotPassList = chosen;
        Platform::Settings().drawEveryFrame = everyFrame;
        Platform::ScreenshotsStart();
        u8* copied = nullptr;
        u32 frame = 0;
        for (u32 pass = 1; pass <= copies.back() + 1; ++pass) {
            if (copied != nullptr) {
                VISetNextFrameBuffer(copied);
                VIFlush();
                copied = nullptr;
            }
            if (std::find(copies.begin(), copies.end(), pass) != copies.end()) {
                const f32 at = static_cast<f32>(20 * frame);
                Rect(at, 100, at + 40, 140, 0.5f, GxRasterTesting::Rgba(60 + 9 * frame, 200, 30 + 7 * frame, 255));
                GXSetDispCopySrc(0, 0, 640, 448);
                GXSetDispCopyDst(640, 448);
                GXSetDispCopyYScale(1.0f);
                GXSetCopyClear({0, 0, 0, 255}, 0xFFFFFF);
                copied = xfbs[frame++ % 2];
                GXCopyDisp(copied, TRUE);
                GXDrawDone();
            }
            Platform::ViRaiseRetrace();
            Platform::ScreenshotsEndPass(pass);
        }
        Shown shown;
        for (u32 pass : chosen) {
            char name[32];
            std::snprintf(name, sizeof name, "pass-%06u.png", pass);
            std::ifstream in(folder.Path() / name, std::ios::binary);
            shown.files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        shown.inexact = Platform::ScreenshotsInexact();
        shown.counts = Platform::GxDeviceFrameCounts();
        Platform::ScreenshotsReset();
        return shown;
    }

    u8* xfbs[2] = {};
};

// A chosen pass that shows a frame for its second pass, the frame copied two passes before it when the
// one before that stayed a single pass: drawn, exact, and the picture drawing every frame gives, while
// no frame the chosen passes do not show is drawn (each frame clears what the one before it drew).
TEST_F(ScreenshotRhythmTest, AChosenPassShowingAFrameLongerThanTheLastIsDrawn) {
    const struct {
        const char* name;
        std::vector<u32> copies;
        std::vector<u32> chosen;
        std::vector<u32> shown;  // the frame, counted from 0, each chosen pass shows
    } cases[] = {
        // Frames of one, one and two passes: 11 is copied a pass after 10, shown at 12 and 13.
        {"frames of one, one and two passes", {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 17, 18, 19, 21, 22, 23, 25, 26}, {13, 25}, {8, 17}},
        // Every frame a pass until the one copied at 11, shown at 12 and 13: longer than any before it.
        {"a frame slower than any before it", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16}, {13}, {10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Testing::TempDir seenFolder, everyFolder;
        const Shown seen = Run(c.copies, c.chosen, false, seenFolder);
        const Shown every = Run(c.copies, c.chosen, true, everyFolder);
        EXPECT_EQ(every.counts.drawn, c.copies.size());
        EXPECT_EQ(seen.counts.drawn + seen.counts.skipped, c.copies.size());
        EXPECT_EQ(seen.counts.drawn, c.shown.size()) << "frames no chosen pass shows are not drawn";
        EXPECT_EQ(seen.inexact, 0u);
        EXPECT_EQ(every.inexact, 0u);
        for (size_t k = 0; k < c.chosen.size(); ++k) {
            SCOPED_TRACE("pass " + std::to_string(c.chosen[k]));
            ASSERT_FALSE(seen.files[k].empty());
            EXPECT_TRUE(seen.files[k] == every.files[k]) << "the picture differs from the one drawing every frame gives";
        }
        // The picture is of the frame copied last before the pass: its square, and none to its left.
        for (size_t k = 0; k < c.chosen.size(); ++k) {
            u32 width = 0, height = 0;
            std::vector<u8> rgba;
            std::string error;
            char name[32];
            std::snprintf(name, sizeof name, "pass-%06u.png", c.chosen[k]);
            ASSERT_TRUE(Platform::ReadPng((seenFolder.Path() / name).string(), width, height, rgba, &error)) << error;
            const auto green = [&](u32 x) { return rgba[(size_t{120} * width + x) * 4 + 1]; };
            EXPECT_GT(green(20 * c.shown[k] + 20), 100) << "frame " << c.shown[k] << "'s square at pass " << c.chosen[k];
            EXPECT_LT(green(20 * c.shown[k] - 10), 20) << "left of frame " << c.shown[k] << "'s square at pass " << c.chosen[k];
        }
    }
}

}  // namespace
