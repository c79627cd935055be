#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "system/abort.h"
#include "system/mem.h"
#include "system/print.h"
#include "testing/report_capture.h"

namespace {

class PrintChannels : public ::testing::Test {
protected:
    void TearDown() override { TarnPrint::ResetTables(); }
};

// Only the "all" and "alert" channels reach the console at start.
TEST_F(PrintChannels, OnlyAllAndAlertAreEnabled) {
    Testing::ReportCapture capture;
    for (PRINTCHANNEL channel = 0; channel < PRINT_CHANNEL_COUNT; ++channel) {
        PRINT_string(channel, "<%d>", channel);
    }
    PRINT_string(-1, "<neg>");
    PRINT_string(PRINT_CHANNEL_COUNT, "<past>");
    EXPECT_EQ(capture.Text(), "<0><2>");
    EXPECT_STREQ(PRINTchannellist[14].name, "print_ch_vrexrend");
    EXPECT_EQ(PRINTchannellist[15].name, nullptr);
}

// A long message is cut to 199 characters.
TEST_F(PrintChannels, LongMessageIsCut) {
    Testing::ReportCapture capture;
    std::string text(300, 'x');
    PRINT_string(PRINT_CH_ALERT, "%s", text.c_str());
    EXPECT_EQ(capture.Text(), std::string(199, 'x'));
}

std::vector<std::string> gDeviceLines;
void SecondDevice(PRINTCHANNEL channel, const char* text) {
    gDeviceLines.push_back(std::to_string(channel) + ":" + text);
}

// Every enabled device gets the text in table order; an enabled channel can be switched on.
TEST_F(PrintChannels, EnabledDevicesInTableOrder) {
    Testing::ReportCapture capture;
    gDeviceLines.clear();
    PRINTdevicelist[3] = PRINTDEVICEENTRY{"second", &SecondDevice, true};
    PRINTdevicelist[5] = PRINTDEVICEENTRY{"off", &SecondDevice, false};
    PRINTchannellist[PRINT_CH_FILE].enabled = true;
    PRINT_string(PRINT_CH_FILE, "file %d", 7);
    PRINTdevicelist[0].enabled = false;
    PRINT_string(PRINT_CH_ALL, "quiet console");
    EXPECT_EQ(capture.Text(), "file 7");
    EXPECT_EQ(gDeviceLines, (std::vector<std::string>{"9:file 7", "0:quiet console"}));
}

std::string gHandled;
void RecordingAbortHandler(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    gHandled = text;
}

// The abort message reaches the handler as one formatted text; a null format gives an empty one.
TEST(AbortPath, MessageReachesHandler) {
    ABORTHANDLERFN saved = abort_handler_fn;
    abort_handler_fn = &RecordingAbortHandler;
    TARN_abortmessage("decoder %s failed %d", "vp6", -3);
    EXPECT_EQ(gHandled, "decoder vp6 failed -3");
    EXPECT_STREQ(AbortMsgBuffer, "decoder vp6 failed -3");
    TARN_abortmessage(nullptr);
    EXPECT_EQ(gHandled, "");
    abort_handler_fn = saved;
}

// The default handler prints the error on the alert channel and stops the program.
TEST(AbortPathDeathTest, DefaultHandlerStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(TARN_abortmessage("out of %s", "voices"), "ERROR: out of voices");
}

// A copy between addresses that differ by one byte, and odd tails, copy every byte.
TEST(MemPrimitives, CopyAtEveryRelativeAlignment) {
    alignas(16) unsigned char source[64];
    for (int i = 0; i < 64; ++i) {
        source[i] = static_cast<unsigned char>(i * 7 + 1);
    }
    for (int from = 0; from < 4; ++from) {
        for (int to = 0; to < 4; ++to) {
            for (int bytes : {1, 2, 3, 7, 13, 40}) {
                alignas(16) unsigned char target[64] = {};
                MEM_copy(target + to, source + from, bytes);
                EXPECT_EQ(std::memcmp(target + to, source + from, bytes), 0) << from << " " << to << " " << bytes;
                EXPECT_EQ(target[to + bytes], 0);
            }
        }
    }
}

// A copy towards a lower address in the same block moves the bytes down intact.
TEST(MemPrimitives, CopyDownWithinBlock) {
    unsigned char block[] = "abcdefghij";
    MEM_copy(block, block + 3, 7);
    EXPECT_STREQ(reinterpret_cast<char*>(block), "defghijhij");
    MEM_copy(block, block, 5);
    MEM_copy(block, block + 1, 0);
    MEM_copy(block, block + 1, -4);
    EXPECT_STREQ(reinterpret_cast<char*>(block), "defghijhij");
}

// A fill from an address 1 modulo 4 stores a byte, then a halfword, then whole words.
TEST(MemPrimitives, FillUsesAlignedUnits) {
    alignas(32) unsigned char block[80];
    std::memset(block, 0x11, sizeof block);
    MEM_fill(block + 1, 0xDEADBEEFu, 70);
    const std::uint32_t word = 0xDEADBEEFu;
    const std::uint16_t half = 0xBEEF;
    EXPECT_EQ(block[0], 0x11);
    EXPECT_EQ(block[1], 0xEF);
    EXPECT_EQ(std::memcmp(block + 2, &half, 2), 0);
    for (int offset = 4; offset + 4 <= 68; offset += 4) {
        EXPECT_EQ(std::memcmp(block + offset, &word, 4), 0) << offset;
    }
    // The 67 bytes from offset 4 end with 16 words, a halfword and a byte.
    EXPECT_EQ(std::memcmp(block + 68, &half, 2), 0);
    EXPECT_EQ(block[70], 0xEF);
    EXPECT_EQ(block[71], 0x11);
}

// A uniform value fills every byte; a clear of 0 bytes writes nothing.
TEST(MemPrimitives, UniformFillAndEmptyClear) {
    for (int start = 0; start < 8; ++start) {
        for (int bytes = 0; bytes < 70; bytes += 3) {
            alignas(32) unsigned char block[96];
            std::memset(block, 0x55, sizeof block);
            MEM_fill(block + start, 0xA7A7A7A7u, bytes);
            for (int i = 0; i < 96; ++i) {
                const bool inside = i >= start && i < start + bytes;
                ASSERT_EQ(block[i], inside ? 0xA7 : 0x55) << start << " " << bytes << " " << i;
            }
        }
    }
    unsigned char one = 0x55;
    MEM_clear(&one, 0);
    EXPECT_EQ(one, 0x55);
    MEM_clear(&one, 1);
    EXPECT_EQ(one, 0);
}

}  // namespace
