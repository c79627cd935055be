// Control mapper: decoding of descriptor items, preset walking, combining and the default remapper.
#include <gtest/gtest.h>

#include <vector>

#include "ControlMapper/ControlMapper.h"
#include "ControlMapper/DeviceDescriptor.h"
#include "DeviceRemapper/Remapper.h"

namespace {

using namespace DeviceDescriptor;

constexpr u32 R(u32 control, u32 input, bool invert = false) { return (control << 16) | (invert ? 0x8000u : 0u) | input; }
constexpr u32 SEP = cControlMapper::kSeparator;
constexpr u32 END = cControlMapper::kEndOfTable;

// One player whose device has the given descriptors and data record.
class FakeRemapper : public IRemapper {
public:
    void Init(cPlatformInput*) override {}
    void Update() override {}
    u8 PlayerCount() override { return connected ? 1 : 0; }
    u32 PlayerDeviceType(u8 player) override { return connected && player == 0 ? 1 : 0; }
    u32 PlayerDeviceDescCount(u8) override { return static_cast<u32>(descs.size()); }
    const u32* PlayerDeviceDesc(u8) override { return descs.data(); }
    const u8* PlayerDeviceData(u8) override { return data.data(); }
    u8 PlayerIndexToDeviceIndex(u8 player) override { return player; }
    u8 DeviceIndexToPlayerIndex(u8 device) override { return device; }

    bool connected = true;
    std::vector<u32> descs;
    std::vector<u8> data;
};

class ControlMapper : public ::testing::Test {
protected:
    static constexpr u16 kInputs = 8;

    // Maps with `presets`; flags default to 0 (analog items drive).
    u16 Map(const std::vector<u32>& presets, u16 input, bool* present = nullptr) {
        mPresets = presets;
        cControlMapper mapper(&mRemapper, mFlags, mPresets.data(), mBuffer, 2, kInputs);
        mapper.Update();
        if (present != nullptr) {
            *present = mapper.Present(0, input);
        }
        return mapper.Value(0, input);
    }

    FakeRemapper mRemapper;
    u8 mFlags[kInputs + 1] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF};
    std::vector<u32> mPresets;
    alignas(2) u8 mBuffer[cControlMapper::BufferSize(2, kInputs)] = {};
};

// Each data type decodes to its 16-bit value; -128 reads as -127.
TEST_F(ControlMapper, DecodesEachType) {
    struct Case {
        u32 desc;
        std::vector<u8> data;
        u16 value;
    };
    const Case cases[] = {
        {kUnsigned16 | 1, {0x12, 0x34}, 0x1234},
        {kSigned16 | 1, {0x80, 0x00}, 0x0000},
        {kSigned16 | 1, {0x00, 0x00}, 0x8000},
        {kSigned16 | 1, {0x7F, 0xFF}, 0xFFFF},
        {kUnsigned8 | 1, {0xFF}, 0xFFFF},
        {kUnsigned8 | 1, {0x02}, 514},
        {kAnalog8 | 1, {0x10}, 0x10 * 257},
        {kSigned8 | 1, {0x81}, 0},      // -127
        {kSigned8 | 1, {0x80}, 0},      // -128
        {kSigned8 | 1, {0x00}, 32512},  // 0
        {kSigned8 | 1, {0x7F}, 65024},  // 127
        {kBit | 1, {0x01}, 0xFFFF},
        {kBit | 1, {0x02}, 0},
        {kUnsigned8 | kInverted | 1, {0x00}, 0xFFFF},
    };
    for (const Case& c : cases) {
        mRemapper.descs = {c.desc};
        mRemapper.data = c.data;
        bool present = false;
        EXPECT_EQ(Map({R(1, 3), END}, 3, &present), c.value) << std::hex << c.desc;
        EXPECT_TRUE(present);
    }
}

// The rule's invert bit and the descriptor's inverted flag each flip the value.
TEST_F(ControlMapper, InvertFlagsFlip) {
    mRemapper.descs = {kUnsigned8 | 1, kUnsigned8 | kInverted | 2};
    mRemapper.data = {0x00, 0x00};
    EXPECT_EQ(Map({R(1, 0, true), END}, 0), 0xFFFF);
    EXPECT_EQ(Map({R(2, 0, true), END}, 0), 0x0000);
}

// Bit items take a byte from its least significant bit; a byte item after 13 bits starts at byte 2.
TEST_F(ControlMapper, ByteItemsStartOnAFreshByte) {
    mRemapper.descs.assign(13, kBit);
    mRemapper.descs[8] = kBit | 5;  // bit 0 of byte 1
    mRemapper.descs.push_back(kUnsigned16 | 7);
    mRemapper.data = {0x00, 0x01, 0xAB, 0xCD};
    EXPECT_EQ(Map({R(7, 0), END}, 0), 0xABCD);
    EXPECT_EQ(Map({R(5, 1), END}, 1), 0xFFFF);
}

// Two controls into one input keep the stronger: the larger value, or the value farther from centre.
TEST_F(ControlMapper, CombiningKeepsTheStronger) {
    mRemapper.descs = {kUnsigned16 | kCentred | 1, kUnsigned16 | kCentred | 2, kUnsigned16 | 3, kUnsigned16 | 4};
    mRemapper.data = {0x7F, 0xFF, 0x20, 0x00, 0x00, 100, 0x00, 200};
    EXPECT_EQ(Map({R(1, 0), R(2, 0), END}, 0), 0x2000);
    EXPECT_EQ(Map({R(3, 0), R(4, 0), END}, 0), 200);
    // The earlier centred value stays only when strictly farther.
    mRemapper.data = {0x20, 0x00, 0x7F, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(Map({R(1, 0), R(2, 0), END}, 0), 0x2000);
}

// A released button leaves its input at 0 but present; a pressed one wins over an earlier value.
TEST_F(ControlMapper, BitsDoNotCombine) {
    mRemapper.descs = {kBit | 1, kBit | 2, kUnsigned8 | 3};
    mRemapper.data = {0x02, 0x40};
    bool present = false;
    EXPECT_EQ(Map({R(1, 0), END}, 0, &present), 0);
    EXPECT_TRUE(present);
    EXPECT_EQ(Map({R(3, 0), R(2, 0), END}, 0), 0xFFFF);
    EXPECT_EQ(Map({R(3, 0), R(1, 0), END}, 0), 0x4040);
}

// A control present as a bit and as an analog byte drives an input through one of them, by its flag.
TEST_F(ControlMapper, BitOrAnalogByFlag) {
    mRemapper.descs = {kBit | 9, kAnalog8 | 9};
    mRemapper.data = {0x00, 0x80};
    bool present = false;
    EXPECT_EQ(Map({R(9, 0), END}, 0, &present), 0x80 * 257);  // flag 0: the analog byte drives
    EXPECT_TRUE(present);
    mFlags[0] = 1;
    mRemapper.data = {0x01, 0x80};
    EXPECT_EQ(Map({R(9, 0), END}, 0, &present), 0xFFFF);  // flag 1: the bit drives
    mRemapper.data = {0x00, 0x80};
    EXPECT_EQ(Map({R(9, 0), END}, 0, &present), 0);
    EXPECT_TRUE(present);
}

// An include applies the named preset's rules at that point; the outer preset then continues.
TEST_F(ControlMapper, IncludesApplyInPlace) {
    mRemapper.descs = {kUnsigned8 | 1, kUnsigned8 | 2};
    mRemapper.data = {10, 20};
    const std::vector<u32> presets = {0xF0000001, R(2, 1), SEP, R(1, 0), R(2, 2), SEP, END};
    EXPECT_EQ(Map(presets, 0), 10 * 257);
    EXPECT_EQ(Map(presets, 1), 20 * 257);
    EXPECT_EQ(Map(presets, 2), 20 * 257);
    // A preset that includes itself stops instead of recursing for ever.
    EXPECT_EQ(Map({R(1, 0), 0xF0000000, END}, 0), 10 * 257);
}

// Includes nest: every rule of every included preset applies wherever it is met; presets that
// include each other, or more rules than a walk keeps at once, apply theirs the same way.
TEST_F(ControlMapper, NestedIncludesApplyEveryRuleWhereItIsMet) {
    mRemapper.descs = {kUnsigned8 | 1, kUnsigned8 | 2, kUnsigned8 | 3, kBit | 4};
    mRemapper.data = {10, 20, 30, 0x01};
    const std::vector<u32> nested = {0xF0000001, R(1, 0), SEP,   // 0: 1, then 0
                                     0xF0000002, R(2, 1), SEP,   // 1: 2, then 1
                                     R(3, 2), R(1, 3, true), R(4, 4), SEP, END};
    for (const u16 input : {0, 1, 2, 3, 4}) {
        bool present = false;
        const u16 want[] = {10 * 257, 20 * 257, 30 * 257, 0xFFFF - 10 * 257, 0xFFFF};
        EXPECT_EQ(Map(nested, input, &present), want[input]) << "input " << input;
        EXPECT_TRUE(present) << "input " << input;
    }
    bool present = true;
    EXPECT_EQ(Map(nested, 5, &present), 0);
    EXPECT_FALSE(present);
    // Two presets that include each other: the rules before the loop still apply.
    EXPECT_EQ(Map({R(1, 0), 0xF0000001, SEP, R(2, 1), 0xF0000000, SEP, END}, 1), 20 * 257);
    // Each level includes the next four times: 4^5 rules, more than one walk keeps.
    std::vector<u32> wide;
    for (u32 level = 0; level < 5; ++level) {
        for (int k = 0; k < 4; ++k) wide.push_back(0xF0000000 + level + 1);
        wide.push_back(SEP);
    }
    wide.insert(wide.end(), {R(3, 2), SEP, END});
    EXPECT_EQ(Map(wide, 2), 30 * 257);
}

// Presets are counted by separators; an index past the last selects what follows the last separator.
TEST_F(ControlMapper, PresetIndexing) {
    mRemapper.descs = {kUnsigned8 | 1};
    mRemapper.data = {1};
    mPresets = {R(1, 0), SEP, R(1, 1), SEP, END};
    cControlMapper mapper(&mRemapper, mFlags, mPresets.data(), mBuffer, 2, kInputs);
    EXPECT_EQ(mapper.GetPresetCount(), 3u);
    EXPECT_EQ(mapper.GetPresetFromIndex(1), mPresets.data() + 2);
    EXPECT_EQ(*mapper.GetPresetFromIndex(2), END);
    EXPECT_EQ(*mapper.GetPresetFromIndex(9), END);
    mapper.SetPresetIndex(0, 1);
    mapper.Update();
    EXPECT_FALSE(mapper.Present(0, 0));
    EXPECT_EQ(mapper.Value(0, 1), 257);
    mapper.SetPresetIndex(0, 2);
    mapper.Update();
    EXPECT_FALSE(mapper.Present(0, 1));
    // The preset index survives a pass; players outside the mapper are not written.
    mapper.SetPresetIndex(5, 1);
    EXPECT_EQ(mapper.GetPresetIndex(0), 2);
    EXPECT_EQ(mapper.GetPresetIndex(5), 0);
}

// A player without a device gets nothing: all inputs 0 and not present.
TEST_F(ControlMapper, DisconnectedPlayerIsCleared) {
    mRemapper.descs = {kUnsigned8 | 1};
    mRemapper.data = {7};
    mPresets = {R(1, 0), END};
    cControlMapper mapper(&mRemapper, mFlags, mPresets.data(), mBuffer, 2, kInputs);
    mapper.Update();
    EXPECT_TRUE(mapper.Present(0, 0));
    mRemapper.connected = false;
    mapper.Update();
    EXPECT_FALSE(mapper.Present(0, 0));
    EXPECT_EQ(mapper.Value(0, 0), 0);
}

// A rule naming a game input beyond the mapper is ignored.
TEST_F(ControlMapper, RuleOutsideTheMapperIsIgnored) {
    mRemapper.descs = {kUnsigned8 | 1};
    mRemapper.data = {7};
    bool present = true;
    EXPECT_EQ(Map({R(1, 200), END}, 0, &present), 0);
    EXPECT_FALSE(present);
}

// A preset table without an end word is a programming error.
TEST_F(ControlMapper, TableWithoutEndIsFatal) {
    std::vector<u32> table(600, R(1, 0));
    EXPECT_DEATH(cControlMapper(&mRemapper, mFlags, table.data(), mBuffer, 2, kInputs), "end word");
}

}  // namespace
