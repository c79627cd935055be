// Screenshots of the shown frame buffer: a pass showing what the last picture showed gets the same file,
// and any other picture is packed anew.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

class ScreenshotsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::ReloadSettings();
        Platform::ViReset();
        Platform::ViSetManualRetrace(true);
        xfb = static_cast<u8*>(OSAllocFromMEM1ArenaLo(kShotWidth * kShotHeight * 2, 32));
        for (u32 i = 0; i < kShotWidth * kShotHeight * 2; ++i) xfb[i] = static_cast<u8>(16 + (i * 7 + i / 1280 * 3) % 200);
        GXRenderModeObj mode{};
        mode.viTVmode = VI_TVMODE_NTSC_INT;
        mode.fbWidth = kShotWidth;
        mode.efbHeight = kShotHeight;
        mode.xfbHeight = kShotHeight;
        VIConfigure(&mode);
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

}  // namespace
