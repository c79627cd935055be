#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "NGC/RomFont.h"
#include "NGC/Scene.h"
#include "NGC/Screen.h"
#include "platform/console_memory.h"
#include "platform/os_heap.h"
#include "platform/settings.h"
#include "platform/vi.h"
#include "testing/frame_harness.h"

namespace {

constexpr u32 kOSHeapBytes = 2u << 20;

// An OS heap over the start of the MEM1 arena, as before the graphics heap exists.
void MakeOSHeap() {
    u8* low = static_cast<u8*>(OSInitAlloc(OSGetMEM1ArenaLo(), OSGetMEM1ArenaHi(), 1));
    OSSetCurrentHeap(OSCreateHeap(low, low + kOSHeapBytes));
    OSSetMEM1ArenaLo(low + kOSHeapBytes);
}

u8 Luminance(u32 x, u32 y) { return GCROMFONT::m_xfb[(y * GCROMFONT::XfbWidth + x) * 2]; }
u8 Chroma(u32 x, u32 y) { return GCROMFONT::m_xfb[(y * GCROMFONT::XfbWidth + x) * 2 + 1]; }

// The framed box over rows 240 to 315 with a 14-pixel margin: white on its two top and bottom rows and
// its outer columns, black inside; black around it on the band's other rows.
void ExpectBox() {
    for (u32 y = 238; y < 318; ++y) {
        for (u32 x = 0; x < 640; ++x) {
            const bool inBox = x >= 14 && x <= 625 && y >= 240 && y <= 315;
            const bool frame = inBox && (x == 14 || x == 625 || y <= 241 || y >= 314);
            ASSERT_EQ(Luminance(x, y), frame ? 0xFF : 0x00) << x << "," << y;
            ASSERT_EQ(Chroma(x, y), 0x80) << x << "," << y;
        }
    }
}

struct Ink {
    u32 left = 0xFFFFFFFF, top = 0xFFFFFFFF, right = 0, bottom = 0, count = 0;
};

// The lit pixels inside the box's frame.
Ink InkInBox() {
    Ink ink;
    for (u32 y = 242; y < 314; ++y) {
        for (u32 x = 15; x < 625; ++x) {
            if (Luminance(x, y) != 0) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ++ink.count;
            }
        }
    }
    return ink;
}

class RomFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        mSaved = Platform::Settings();
        GCROMFONT::ResetForTests();
        Scene::ResetForTests();
        Screen::ResetForTests();
        Platform::ConsoleMemoryReset();
        MakeOSHeap();
    }
    void TearDown() override {
        GCROMFONT::ResetForTests();
        Platform::Settings() = mSaved;
    }
    Platform::HostSettings mSaved;
};

// Before the scene the message gets a frame buffer of its own from the OS heap, sized by the console's
// television format, shown at once; the box is painted into it and everything is given back.
TEST_F(RomFontTest, OwnFrameBufferBeforeTheScene) {
    const struct {
        Platform::TvFormat format;
        u32 bytes;
    } cases[] = {{Platform::TvFormat::Pal, 734720}, {Platform::TvFormat::Ntsc, 614400}};
    for (const auto& c : cases) {
        Platform::Settings().tvFormat = c.format;
        const s32 freeBefore = OSCheckHeap(__OSCurrHeap);
        GCROMFONT::Store();
        EXPECT_TRUE(GCROMFONT::IsStored());
        EXPECT_FALSE(GCROMFONT::bSceneInit);
        EXPECT_EQ(GCROMFONT::m_fbSize, c.bytes);
        EXPECT_EQ(GCROMFONT::XfbWidth, 640u);
        ASSERT_NE(GCROMFONT::m_xfb_ua, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(GCROMFONT::m_xfb) % 32, 0u);
        EXPECT_EQ(Platform::ViCommitted().frameBuffer, GCROMFONT::m_xfb);
        EXPECT_FALSE(Platform::ViCommitted().black);
        ExpectBox();
        const u32 rows = c.bytes / 1280;
        EXPECT_EQ(Luminance(639, rows - 1), 0);
        EXPECT_EQ(Chroma(639, rows - 1), 0x80);

        GCROMFONT::Restore();
        EXPECT_FALSE(GCROMFONT::IsStored());
        EXPECT_EQ(GCROMFONT::m_ScreenStore, nullptr);
        GCROMFONT::Restore();  // nothing stored: nothing happens
        GCROMFONT::RestoreFrameBuffer();
        EXPECT_EQ(GCROMFONT::m_xfb_ua, nullptr);
        EXPECT_EQ(OSCheckHeap(__OSCurrHeap), freeBefore) << "font, work block, band and frame buffer given back";
    }
}

// While the scene runs, the screen's frame buffer is drawn into, the font lies at the end of the
// frame's primitive memory until Restore, and the stored band goes back over the box.
TEST_F(RomFontTest, SceneFrameBufferAndBorrowedMemory) {
    Testing::FrameHarness harness;
    MakeOSHeap();
    ASSERT_TRUE(Scene::init);
    ASSERT_NE(Screen::FrameBuffer1, nullptr);
    std::fill(Screen::FrameBuffer1, Screen::FrameBuffer1 + Screen::current_fbSize, 0x33);
    const u32 offsetBefore = GCROMFONT::m_FontAlloc_Offset;

    GCROMFONT::Store();
    EXPECT_TRUE(GCROMFONT::bSceneInit);
    EXPECT_EQ(GCROMFONT::m_xfb, Screen::FrameBuffer1);
    EXPECT_EQ(GCROMFONT::m_xfb_ua, nullptr);
    EXPECT_EQ(GCROMFONT::m_FontAlloc_Offset, offsetBefore + 0x10140) << "the font stays, the work block went back";
    u8* frameMemory = Scene::PrimDmaData[Scene::scenes_submitted % static_cast<u32>(Scene::PrimNumDmaBuffers)];
    EXPECT_EQ(GCROMFONT::g_fontData_ua, frameMemory + Scene::PrimBufferSize - GCROMFONT::m_FontAlloc_Offset);
    ExpectBox();
    GCROMFONT::Printf(320, 274, "%s", "Reading");
    EXPECT_GT(InkInBox().count, 0u);

    GCROMFONT::Restore();
    EXPECT_EQ(GCROMFONT::m_FontAlloc_Offset, offsetBefore);
    // The band was stored from the frame buffer as shown (cleared to black), and replaces the box.
    for (u32 y = 238; y < 318; ++y) {
        for (u32 x = 0; x < 640; ++x) {
            ASSERT_EQ(Luminance(x, y), 0) << x << "," << y;
            ASSERT_EQ(Chroma(x, y), 0x80) << x << "," << y;
        }
    }
}

// A line is centred on its position, cell by cell (9 x 14 pixels at the font's 0.6 scale); an empty
// line writes nothing; pixels outside the frame buffer are never written, however long the line.
TEST_F(RomFontTest, PrintfCentresAndClips) {
    Platform::Settings().tvFormat = Platform::TvFormat::Ntsc;
    GCROMFONT::Store();
    ASSERT_NE(GCROMFONT::m_xfb, nullptr);
    GCROMFONT::Printf(320, 260, "%s", "H");
    const Ink ink = InkInBox();
    ASSERT_GT(ink.count, 0u);
    EXPECT_GE(ink.left, 316u);
    EXPECT_LT(ink.right, 325u);
    EXPECT_GE(ink.top, 253u);
    EXPECT_LT(ink.bottom, 267u);

    const std::vector<u8> before(GCROMFONT::m_xfb, GCROMFONT::m_xfb + GCROMFONT::m_fbSize);
    GCROMFONT::Printf(320, 290, "%s", "");
    EXPECT_TRUE(std::equal(before.begin(), before.end(), GCROMFONT::m_xfb));

    // The frame buffer block's spare bytes after the picture stay as they are.
    u8* end = GCROMFONT::m_xfb + GCROMFONT::m_fbSize;
    const u32 spare = static_cast<u32>(GCROMFONT::m_xfb_ua + GCROMFONT::m_fbSize + 32 - end);
    std::fill(end, end + spare, 0x5A);
    const std::string wide(300, 'W');
    GCROMFONT::Printf(320, 2, "%s", wide.c_str());
    GCROMFONT::Printf(0, 479, "%s", wide.c_str());
    EXPECT_TRUE(std::all_of(end, end + spare, [](u8 b) { return b == 0x5A; }));
    const auto lit = [](u32 y) {
        for (u32 x = 0; x < 640; ++x) {
            if (Luminance(x, y) != 0) return true;
        }
        return false;
    };
    EXPECT_TRUE(lit(0) && lit(479)) << "the lines reach the first and last rows";
    EXPECT_EQ(GCROMFONT::Lines().front().text, std::string(255, 'W')) << "formatted into 256 bytes";
    // Text from data goes through "%s": its own '%' signs are drawn, not read as conversions.
    GCROMFONT::Printf(320, 274, "%s", "100% %s %n");
    const std::vector<GCROMFONT::Line> lines = GCROMFONT::Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2].y, 274);
    EXPECT_EQ(lines[2].text, "100% %s %n");
    GCROMFONT::Restore();
    GCROMFONT::RestoreFrameBuffer();
}

}  // namespace
