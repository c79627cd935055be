#include "platform/hbm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console_memory.h"
#include "platform/os.h"
#include "platform/os_font.h"
#include "platform/os_report.h"

namespace {

std::string gReported;
void Capture(const char* text) { gReported += text; }

class HomeMenuLibraryTest : public testing::Test {
protected:
    HomeMenuLibraryTest() {
        Platform::ConsoleMemoryReset();
        Platform::ResetHomeMenu();
        gReported.clear();
        Platform::SetReportSink(Capture);
        mem = static_cast<u8*>(OSAllocFromMEM1ArenaLo(HBM_MEM_SIZE, 32));
        sound = static_cast<u8*>(OSAllocFromMEM1ArenaLo(HBM_SOUND_MEM_SIZE, 32));
        info.layoutBuf = blocks[0];
        info.spkSeBuf = blocks[1];
        info.msgBuf = blocks[2];
        info.configBuf = blocks[3];
        info.configBufSize = sizeof blocks[3];
        info.mem = mem;
        info.memSize = HBM_MEM_SIZE;
        info.frameDelta = 1.0f;
        info.adjust = {1.3684211f, 1.0f};
    }
    ~HomeMenuLibraryTest() override {
        Platform::SetReportSink(nullptr);
        Platform::ResetHomeMenu();
        Platform::OsFontReset();
    }

    void Open() {
        HBMCreate(&info);
        HBMInit();
        HBMCreateSound(blocks[1], sound, HBM_SOUND_MEM_SIZE);
        ASSERT_TRUE(Platform::GetHomeMenuStatus().initialised) << gReported;
    }

    // Remote 0's pointer at (x, y) of the pointer square with `pressed` new this sample.
    HBMControllerData Controller(f32 x, f32 y, u32 pressed) {
        sample = KPADStatus{};
        sample.trig = pressed;
        sample.hold = pressed;
        HBMControllerData data{};
        for (HBMKPadData& pad : data.wiiCon) {
            pad.pos = {-2.0f, -2.0f};
        }
        data.wiiCon[0] = {&sample, {x, y}, 0};
        return data;
    }

    u8 blocks[4][64] = {};
    u8* mem = nullptr;
    u8* sound = nullptr;
    HBMDataInfo info{};
    KPADStatus sample{};
};

// Every call before its time is refused with one line and changes nothing; the order the menu needs is
// create, initialise, sounds; sounds go before the menu is deleted.
TEST_F(HomeMenuLibraryTest, CallsOutOfOrderAreRefused) {
    HBMControllerData none = Controller(0.0f, 0.0f, 0);
    EXPECT_EQ(HBMCalc(&none), HBM_SELECT_NULL);
    EXPECT_EQ(HBMGetSelectBtnNum(), HBM_SELECT_NULL);
    HBMInit();
    HBMDraw();
    HBMUpdateSound();
    HBMDelete();
    HBMCreateSound(blocks[1], sound, HBM_SOUND_MEM_SIZE);
    HBMSetAdjustFlag(TRUE);
    EXPECT_EQ(Platform::GetHomeMenuStatus().refusals, 8u) << gReported;
    EXPECT_NE(gReported.find("HBM: HBMCalc refused: the menu was not created\n"), std::string::npos) << gReported;
    EXPECT_FALSE(Platform::GetHomeMenuStatus().created);

    HBMCreate(&info);
    gReported.clear();
    EXPECT_EQ(HBMCalc(&none), HBM_SELECT_NULL);
    HBMDraw();
    EXPECT_EQ(gReported, "HBM: HBMCalc refused: the menu was not initialised\nHBM: HBMDraw refused: the menu was not initialised\n");
    HBMCreate(&info);
    EXPECT_NE(gReported.find("HBMCreate refused: the menu exists already"), std::string::npos);
    HBMInit();
    HBMInit();
    HBMUpdateSound();
    HBMCreateSound(blocks[1], sound, HBM_SOUND_MEM_SIZE);
    HBMDelete();
    EXPECT_TRUE(Platform::GetHomeMenuStatus().created) << "sounds first";
    HBMDeleteSound();
    HBMDelete();
    EXPECT_FALSE(Platform::GetHomeMenuStatus().created);
    EXPECT_EQ(Platform::GetHomeMenuStatus().refusals, 14u) << gReported;
}

// Blocks missing or memory too small: the menu is not created.
TEST_F(HomeMenuLibraryTest, MissingOrShortBlocksAreRefused) {
    struct Case {
        const char* what;
        void (*spoil)(HBMDataInfo&);
    };
    const Case cases[] = {
        {"no layout", [](HBMDataInfo& i) { i.layoutBuf = nullptr; }},
        {"no speaker sounds", [](HBMDataInfo& i) { i.spkSeBuf = nullptr; }},
        {"no messages", [](HBMDataInfo& i) { i.msgBuf = nullptr; }},
        {"no configuration", [](HBMDataInfo& i) { i.configBuf = nullptr; }},
        {"empty configuration", [](HBMDataInfo& i) { i.configBufSize = 0; }},
        {"no memory", [](HBMDataInfo& i) { i.mem = nullptr; }},
        {"short memory", [](HBMDataInfo& i) { i.memSize = HBM_MEM_SIZE - 32; }},
        {"unaligned memory", [](HBMDataInfo& i) { i.mem = static_cast<u8*>(i.mem) + 4; }},
    };
    for (const Case& c : cases) {
        HBMDataInfo spoilt = info;
        c.spoil(spoilt);
        HBMCreate(&spoilt);
        EXPECT_FALSE(Platform::GetHomeMenuStatus().created) << c.what;
    }
    HBMCreate(nullptr);
    EXPECT_EQ(Platform::GetHomeMenuStatus().refusals, 9u);
    HBMCreate(&info);
    HBMInit();
    HBMCreateSound(blocks[1], sound, HBM_SOUND_MEM_SIZE - 1);
    HBMCreateSound(nullptr, sound, HBM_SOUND_MEM_SIZE);
    EXPECT_FALSE(Platform::GetHomeMenuStatus().sound);
    EXPECT_EQ(Platform::GetHomeMenuStatus().refusals, 11u);
}

// A pointed button is chosen with A; HOME and B close; A with the pointer off every button or off the
// screen chooses nothing; once chosen the choice stays.
TEST_F(HomeMenuLibraryTest, PointerAndButtonsChooseAButton) {
    // The buttons' centres on the pointer square (x right, y down), from their boxes in the menu's space.
    const auto at = [](s32 button) {
        const Platform::HomeMenuBox box = Platform::HomeMenuButtonBox(button);
        return Vec2{box.x / 304.0f, -box.y / 228.0f};
    };
    struct Case {
        Vec2 pointer;
        u32 pressed;
        s32 chosen;
    };
    const Case cases[] = {
        {at(0), WPAD_BUTTON_A, 0},
        {at(1), WPAD_BUTTON_A, 1},
        {at(2), WPAD_BUTTON_A, 2},
        {at(2), WPAD_BUTTON_HOME, 0},
        {at(1), WPAD_BUTTON_B, 0},
        {at(2), 0, HBM_SELECT_NULL},
        {{0.0f, -0.9f}, WPAD_BUTTON_A, HBM_SELECT_NULL},
        {{-2.0f, -2.0f}, WPAD_BUTTON_A, HBM_SELECT_NULL},
    };
    for (const Case& c : cases) {
        Open();
        HBMControllerData data = Controller(c.pointer.x, c.pointer.y, c.pressed);
        EXPECT_EQ(HBMCalc(&data), c.chosen) << c.pointer.x << ", " << c.pointer.y << " pressed " << c.pressed;
        EXPECT_EQ(HBMGetSelectBtnNum(), c.chosen);
        HBMDeleteSound();
        HBMDelete();
    }
    Open();
    HBMControllerData pointed = Controller(at(1).x, at(1).y, 0);
    HBMCalc(&pointed);
    EXPECT_EQ(Platform::GetHomeMenuStatus().focus[0], 1);
    HBMControllerData chosen = Controller(at(1).x, at(1).y, WPAD_BUTTON_A);
    HBMCalc(&chosen);
    HBMControllerData later = Controller(at(2).x, at(2).y, WPAD_BUTTON_A);
    EXPECT_EQ(HBMCalc(&later), 1);
    // With the adjust flag the pointer square still maps onto the same buttons.
    HBMDeleteSound();
    HBMDelete();
    Open();
    HBMSetAdjustFlag(TRUE);
    HBMControllerData adjusted = Controller(at(0).x, at(0).y, WPAD_BUTTON_A);
    EXPECT_EQ(HBMCalc(&adjusted), 0);
}

// Loading the ROM font into the menu's memory for its labels leaves the font loaded before in place.
TEST_F(HomeMenuLibraryTest, LabelsLeaveTheLoadedFontAlone) {
    alignas(32) static u8 font[OS_FONT_SIZE_ANSI];
    alignas(32) static u8 work[OS_FONT_WORK_ANSI];
    ASSERT_NE(OSLoadFont(reinterpret_cast<OSFontHeader*>(font), work), 0u);
    Open();
    EXPECT_EQ(Platform::OsFontLoaded(), reinterpret_cast<OSFontHeader*>(font));
    Platform::OsFontReset();
    HBMDeleteSound();
    HBMDelete();
    Open();
    EXPECT_EQ(Platform::OsFontLoaded(), nullptr);
}

}  // namespace
