#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "data_asset_harness.h"
#include "framework/core/commandline/CommandLine.h"
#include "modules/Locale/Locale.h"
#include "testing/line_list_writer.h"

namespace {

using Morwel::Modules::cLanguage;
using Morwel::Modules::Locale;

void SetCommandLine(const char* text) {
    auto& line = Morwel::Framework::CommandLine::GetSingleton();
    std::snprintf(line.m_CommandLineString, sizeof line.m_CommandLineString, "%s", text);
    line.Parse();
}

class LocaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetCommandLine("");
        locale.Initialise();
    }
    void TearDown() override { SetCommandLine(""); }

    std::u16string Number(u32 value, u32 size = 32) {
        std::vector<char16_t> buffer(size + 1, u'#');
        Locale::itoaLocalised(buffer.data(), size, value);
        EXPECT_EQ(buffer[size], u'#') << "wrote past the buffer";
        return std::u16string(buffer.data());
    }

    TestAssets::Registry registry;
    Locale locale;
};

// The language starts as "EN-GB"; Set takes codes of up to 62 characters and ignores longer ones.
TEST_F(LocaleTest, SetAcceptsCodesUpTo62Characters) {
    EXPECT_STREQ(Locale::Language().Get(), "EN-GB");
    const std::string longest(62, 'x');
    Locale::Language().Set(longest.c_str());
    EXPECT_EQ(std::string(Locale::Language().Get()), longest);
    Locale::Language().Set(std::string(63, 'y').c_str());
    Locale::Language().Set(nullptr);
    EXPECT_EQ(std::string(Locale::Language().Get()), longest);
}

// The command line's language wins over every Set, whatever the option's letter case.
TEST_F(LocaleTest, CommandLineLanguageOverridesSet) {
    SetCommandLine("-language=FR-FR");
    locale.Initialise();
    Locale::Language().Set("DE-DE");
    EXPECT_STREQ(Locale::Language().Get(), "FR-FR");

    // A value in other letter case is taken as the table's code.
    SetCommandLine("-LANGUAGE=de-de");
    locale.Initialise();
    EXPECT_STREQ(Locale::Language().Get(), "DE-DE");
    EXPECT_EQ(locale.m_Language.m_CommandLineLanguage, Morwel::Modules::gpGerman);
}

// A value that is not a code of the table never reaches the current language.
TEST_F(LocaleTest, CommandLineLanguageMustBeKnown) {
    for (const char* text : {"-Language=../../etc/passwd", "-Language", "-Language=FR-FRX", "-Language="}) {
        Morwel::PlatformTraceCapture trace;
        SetCommandLine(text);
        locale.Initialise();
        EXPECT_FALSE(locale.m_Language.m_bCommandLineLanguage) << text;
        EXPECT_STREQ(Locale::Language().Get(), "EN-GB") << text;
        EXPECT_TRUE(trace.Contains("cLanguage::Initialise - WARNING")) << text;
    }
}

// Display names come from the table; codes are case-sensitive and unknown ones are added empty.
TEST_F(LocaleTest, LocalisedNames) {
    cLanguage& language = Locale::Language();
    EXPECT_EQ(std::u16string(language.LocalisedName("EN-US")), u"English");
    EXPECT_EQ(std::u16string(language.LocalisedName("EN-GB")), u"English");
    EXPECT_EQ(std::u16string(language.LocalisedName("FR-FR")), u"Fran\u00E7ais");
    EXPECT_EQ(std::u16string(language.LocalisedName("RU-RU")), u"Pycc\u043A\u0438\u0439");
    EXPECT_EQ(std::u16string(language.LocalisedName("JA-JP")), u"\u65E5\u672C\u8A9E");
    EXPECT_EQ(std::u16string(language.LocalisedName("ZH-TW")), u"ChineseTraditonal");
    const std::size_t before = language.m_LanguageNameMap.size();
    EXPECT_EQ(language.LocalisedName("en-gb"), nullptr);
    EXPECT_EQ(language.m_LanguageNameMap.size(), before + 1);
    EXPECT_EQ(language.m_LanguageNameMap.count("en-gb"), 1u);
    EXPECT_EQ(language.LocalisedName(nullptr), nullptr);
}

// The SKU asset, loaded through the registry, gives its key, its languages and the fixed code.
TEST_F(LocaleTest, SkuAssetThroughRegistry) {
    const auto bytes = Testing::LineListWriter()
                           .Line("SKUKEY:ABC")
                           .Line("SKUCODE:IGNORED")
                           .Line("LANGUAGE:EN-GB")
                           .Line("comment")
                           .Line("LANGUAGE:FR-FR")
                           .Build();
    const u8* data = registry.Load(bytes, "global\\sku\\edition.sku", "SKU");
    auto& sku = Locale::SKU();
    EXPECT_STREQ(sku.GetSKUKey(), "ABC");
    EXPECT_STREQ(sku.GetSKUCode(), "KTLM-58162");
    ASSERT_EQ(sku.LanguageCount(), 2);
    EXPECT_STREQ(sku.GetLanguage(1), "FR-FR");
    EXPECT_EQ(sku.GetLanguage(2), nullptr);
    EXPECT_EQ(sku.GetLanguage(-1), nullptr);
    EXPECT_TRUE(sku.HasLanguage("EN-GB"));
    EXPECT_FALSE(sku.HasLanguage("fr-fr"));
    EXPECT_FALSE(sku.HasLanguage(nullptr));

    registry.Unload(data);
    EXPECT_EQ(sku.LanguageCount(), 0);
    EXPECT_STREQ(sku.GetSKUKey(), "ABC");
}

// Beyond 32 languages the list keeps growing; keys are cut to 31 characters.
TEST_F(LocaleTest, SkuListGrowsAndKeysAreBounded) {
    Testing::LineListWriter writer;
    writer.Line("SKUKEY:" + std::string(40, 'K'));
    for (int i = 0; i < 40; ++i) writer.Line("LANGUAGE:L" + std::to_string(i));
    registry.Load(writer.Build(), "a\\b.sku", "SKU");
    auto& sku = Locale::SKU();
    EXPECT_EQ(std::string(sku.GetSKUKey()), std::string(31, 'K'));
    ASSERT_EQ(sku.LanguageCount(), 40);
    EXPECT_STREQ(sku.GetLanguage(32), "L32");
    EXPECT_STREQ(sku.GetLanguage(39), "L39");
}

// A damaged SKU asset is read only as far as it goes: no end line, a cut last line, a bare key line.
TEST_F(LocaleTest, DamagedSkuAssetsStayInBounds) {
    Morwel::PlatformTraceCapture trace;
    registry.Load(Testing::LineListWriter().Line("LANGUAGE:EN-GB").Line("SKUKEY").Build(false), "a\\x.sku", "SKU");
    EXPECT_EQ(Locale::SKU().LanguageCount(), 1);
    EXPECT_STREQ(Locale::SKU().GetSKUKey(), "");
    EXPECT_TRUE(trace.Contains("without an EOF line"));

    std::vector<u8> cut = Testing::LineListWriter().Line("LANGUAGE:DE-DE").Build(false);
    cut.insert(cut.end(), {'L', 'A', 'N', 'G'});
    registry.Load(cut, "a\\y.sku", "SKU");
    EXPECT_EQ(Locale::SKU().LanguageCount(), 1);
    EXPECT_STREQ(Locale::SKU().GetLanguage(0), "DE-DE");
    EXPECT_TRUE(trace.Contains("unterminated line"));
}

struct NumberCase {
    const char* language;
    u32 value;
    std::u16string expected;
};

// Numbers are grouped as each language writes them.
TEST_F(LocaleTest, ItoaLocalisedGroupsByLanguage) {
    const NumberCase cases[] = {
        {"EN-GB", 1234567, u"1,234,567"},
        {"EN-US", 1000, u"1,000"},
        {"DE-DE", 1234567, u"1.234.567"},
        {"FR-FR", 1234567, u"1\u00A0234\u00A0567"},
        {"PT-PT", 1234567, u"1234567"},
        {"EN-GB", 0, u"0"},
        {"EN-GB", 999, u"999"},
        {"EN-GB", 100000, u"100,000"},
        {"SV-SE", 2147483647, u"2\u00A0147\u00A0483\u00A0647"},
        {"xx-unknown", 1234, u"1234"},
    };
    for (const NumberCase& c : cases) {
        Locale::Language().Set(c.language);
        EXPECT_EQ(Number(c.value), c.expected) << c.language << " " << c.value;
    }
}

// A number that does not fit gives the overrun text, cut to the buffer.
TEST_F(LocaleTest, ItoaLocalisedOverrun) {
    Locale::Language().Set("EN-US");
    EXPECT_EQ(Number(1000, 5), u"_BUF");
    EXPECT_EQ(Number(1000, 6), u"1,000");
    EXPECT_EQ(Number(1000, 40), u"1,000");
    Locale::Language().Set("ES-ES");
    EXPECT_EQ(Number(12345, 5), u"_BUF");
    EXPECT_EQ(Number(12345, 6), u"12345");
    EXPECT_EQ(Number(12345, 1), u"");
    Locale::Language().Set("EN-GB");
    EXPECT_EQ(Number(123456789, 40), u"123,456,789");
    EXPECT_EQ(Number(123456789, 11), u"_BUFFER OV");
}

// "%d" becomes "%ls"; the answer counts replacements, or is 0 when the output was cut.
TEST_F(LocaleTest, ReplaceFormatSpecIntsWithStrings) {
    char16_t out[64];
    EXPECT_EQ(Locale::ReplaceFormatSpecIntsWithStrings(out, u"Round %d of %d", 64), 2u);
    EXPECT_EQ(std::u16string(out), u"Round %ls of %ls");
    EXPECT_EQ(Locale::ReplaceFormatSpecIntsWithStrings(out, u"100%%d", 64), 1u);
    EXPECT_EQ(std::u16string(out), u"100%%ls");
    EXPECT_EQ(Locale::ReplaceFormatSpecIntsWithStrings(out, u"", 64), 0u);
    EXPECT_EQ(std::u16string(out), u"");
    // Cut: "%d" needs two more characters than fit.
    char16_t small[6] = {u'#', u'#', u'#', u'#', u'#', u'#'};
    EXPECT_EQ(Locale::ReplaceFormatSpecIntsWithStrings(small, u"ab%d", 5), 0u);
    EXPECT_EQ(std::u16string(small), u"ab%l");
    EXPECT_EQ(small[5], u'#');
    EXPECT_EQ(Locale::ReplaceFormatSpecIntsWithStrings(small, u"ab%d", 6), 1u);
    EXPECT_EQ(std::u16string(small), u"ab%ls");
    EXPECT_EQ(Locale::ReplaceFormatSpecIntsWithStrings(small, u"x", 1), 0u);
    EXPECT_EQ(small[0], u'\0');
}

}  // namespace
