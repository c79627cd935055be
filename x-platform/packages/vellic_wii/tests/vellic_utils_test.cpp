/*
 * Checks the text and checksum helpers against fixed values: the signature, wildcard matching, the
 * widening of byte strings with escapes, and the composing of messages from templates. The
 * signature is also compared with a separate bitwise version on random data. The message tests
 * share global state, the template callback and a ring of buffers, which LocaleTest sets up again
 * before each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cmn/Locale.h"
#include "cmn/VellicUtils.h"
#include "testing/save_file_writer.h"

namespace {

using VellicUtils::_CalcSignature;

TEST(Signature, ReferenceValues) {
    EXPECT_EQ(_CalcSignature("abcd", 4), 0x61626364u);
    EXPECT_EQ(_CalcSignature("123456789", 9), 0x74527081u);
    const unsigned char zeros[8] = {};
    EXPECT_EQ(_CalcSignature(zeros, 8), 0x38FB2284u);
    // Fewer than four bytes give 0. The first four are taken as a big-endian start value, which is
    // why abcd above comes back as its own bytes.
    for (u32 length = 0; length < 4; ++length) EXPECT_EQ(_CalcSignature("xyz", length), 0u) << length;
    EXPECT_EQ(VellicUtils::crctab[1], 0x04C11DB7u);
    EXPECT_EQ(VellicUtils::crctab[255], 0xB1F740B4u);
}

// The table-driven signature against the bit-by-bit form of the fixture writer, on random data.
TEST(Signature, AgreesWithTheBitwiseForm) {
    // The fixed seed gives the same data on each run; lengths range from 0 to 299 and so can fall
    // below four.
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        std::vector<u8> data(random() % 300);
        for (u8& byte : data) byte = static_cast<u8>(random());
        EXPECT_EQ(_CalcSignature(data.data(), static_cast<u32>(data.size())),
                  Testing::SaveFileWriter::Signature(data.data(), data.size()))
            << data.size() << " bytes";
    }
}

TEST(Wildcard, Patterns) {
    // # takes one digit, ? one character and * a run of characters, also an empty one. For abcbc,
    // a*bc needs a second try, since the first bc leaves text over. In the ab case, a*&*b is true
    // but a? matches as well, so ^ makes the result false.
    const struct {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"TYV20", "TYV2#", true},   {"TYV2", "TYV2#", false},   {"TYV2x", "TYV2#", false},
        {"abcd12", "abcd##", true}, {"abcd1", "abcd##", false}, {"abc", "a*|x*", true},
        {"abc", "a*^ab*", false},   {"abc", "a*^x*", true},     {"abc", "x*&a*", false},
        {"abc", "a*&*c", true},     {"abc", "x*!a*", true},     {"abc", "x*~y*", false},
        {"", "*", true},            {"anything", "*", true},    {"", "?", false},
        {"a", "?", true},           {"ab", "?", false},         {"Abc", "abc", false},
        {"abc", "a*c", true},       {"ac", "a*c", true},        {"abcbc", "a*bc", true},
        {"abx", "a*c", false},      {"x", "a|b|x", true},       {"ab", "a*&*b^a?", false},
        // Operators apply to everything on their left: (a* ^ ab*) | x* for "abc".
        {"abc", "a*^ab*|x*", false}, {"xyz", "a*^ab*|x*", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VellicUtils::Wildcard(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
    }
    char pattern[] = "a*^ab*|x?";
    VellicUtils::Wildcard("abc", pattern);
    EXPECT_STREQ(pattern, "a*^ab*|x?");
}

TEST(Ascii2Unicode, EscapesOfFourLowerCaseDigits) {
    const struct {
        const char* source;
        std::u16string wide;
    } cases[] = {
        {"ab", u"ab"},
        {"\\x0041", u"A"},
        {"x\\x00e9y", u"x\u00e9y"},
        {"\\x004A", u"\\x004A"},  // an upper-case digit: no escape
        {"\\x41", u"\\x41"},      // too few digits before the end
        {"\\y", u"\\y"},
        {"\xe9", u"\u00e9"},      // bytes keep their value
    };
    for (const auto& c : cases) {
        char16_t out[32];
        VellicUtils::Ascii2Unicode(out, c.source);
        EXPECT_EQ(std::u16string(out), c.wide) << c.source;
    }
}

const char16_t* Templates(u32 number) {
    switch (number) {
        case 1: return u"%1 %2";
        case 2: return u"%2 then %1";
        case 3: return u"\"quoted\" %1";
        case 4: return u"100% sure, %x, %0, %3 and %";
        case 5: return u"%1";
        default: return nullptr;
    }
}

class LocaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        Vellic::gLocaleCallback = &Templates;
        // Starting at buffer 0 lets the tests below know which buffer a composition lands in.
        Vellic::gTrcMsgBufferIndex = 0;
        std::memset(Vellic::gTrcMsgBuffer, 0, sizeof Vellic::gTrcMsgBuffer);
    }
    void TearDown() override { Vellic::gLocaleCallback = nullptr; }
};

TEST_F(LocaleTest, ComposesTemplates) {
    using Vellic::Locale;
    // The second argument has one letter per value: d for a number, s for a wide string. %1 and %2
    // pick values by position, so a template may swap them.
    EXPECT_EQ(std::u16string(Locale::GetString(1, "ds", 3, u"text")), u"3 text");
    EXPECT_EQ(std::u16string(Locale::GetString(2, "ss", u"one", u"two")), u"two then one");
    EXPECT_EQ(std::u16string(Locale::GetString(5, "d", -7)), u"-7");
    EXPECT_EQ(std::u16string(Locale::GetString(5, "d", 0)), u"0");
    // The lowest int has no positive counterpart, so it cannot be printed by negating it as an int
    // first.
    EXPECT_EQ(std::u16string(Locale::GetString(5, "d", -2147483647 - 1)), u"-2147483648");
    EXPECT_EQ(std::u16string(Locale::GetString(3, "d", 9)), u"quoted 9");
    EXPECT_EQ(std::u16string(Locale::GetString(1, "cp", 'x', nullptr)), u" ");  // never shown
    EXPECT_EQ(Locale::GetString(99, nullptr), nullptr);
    // "%" before anything but a given argument's digit is text.
    EXPECT_EQ(std::u16string(Locale::GetString(4, "ss", u"a", u"b")), u"100% sure, %x, %0, %3 and %");
    // With no values given, the placeholders stay as text.
    EXPECT_EQ(std::u16string(Locale::GetString(1, nullptr)), u"%1 %2");
}

TEST_F(LocaleTest, SixthCompositionReusesTheFirstBuffer) {
    using Vellic::Locale;
    const char16_t* first = Locale::GetString(5, "d", 1);
    // Four more compositions use up the other buffers; a returned string therefore stays good
    // until the fifth one after it.
    for (int i = 2; i <= 5; ++i) Locale::GetString(5, "d", i);
    EXPECT_EQ(std::u16string(first), u"1");
    const char16_t* sixth = Locale::GetString(5, "d", 6);
    EXPECT_EQ(sixth, first);
    EXPECT_EQ(std::u16string(first), u"6");
}

// A composition longer than its buffer is cut to 1,023 characters and terminated.
TEST_F(LocaleTest, LongCompositionsAreCut) {
    std::u16string long_(900, u'x');
    // Three times 900 characters would be 2,700, well past the buffer.
    Vellic::gLocaleCallback = [](u32) -> const char16_t* { return u"%1%1%1"; };
    const char16_t* text = Vellic::Locale::GetString(0, "s", long_.c_str());
    const std::u16string result(text);
    EXPECT_EQ(result.size(), 1023u);
    EXPECT_EQ(result, std::u16string(1023, u'x'));
    // The neighbouring buffer is untouched.
    EXPECT_EQ(Vellic::gTrcMsgBuffer[1][0], 0);
}

}  // namespace
