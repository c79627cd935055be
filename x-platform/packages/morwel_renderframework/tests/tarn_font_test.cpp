// The font port's measuring on font files from the shared writer: advances of both record sizes, word
// wrap, markup and line counting; damaged files refused; metrics copied between fonts; custom glyph
// lookup by wide name.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "cCustomGlyphSet.h"
#include "cTarnFont.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "platform/console_memory.h"
#include "testing/font_writer.h"

namespace {

using Morwel::RFW::cTarnFont;
using Morwel::RFW::RenderInfo;

// Stores the advance twice, once as the signed 8-bit field and once as the 16-bit one, so the same
// spec serves both record sizes.
Testing::FontCharSpec FontTestChar(char16_t code, s16 advance, u8 width = 8, u8 height = 10, s8 yoffset = 0) {
    Testing::FontCharSpec spec;
    spec.code = static_cast<u16>(code);
    spec.width = width;
    spec.height = height;
    spec.yoffset = yoffset;
    // Values outside -128 to 127 wrap here: 300 becomes 44. The advance test uses this, since a
    // large-record font that read the 8-bit field would answer 44 instead of 300.
    spec.advance = static_cast<s8>(advance);
    spec.advancex = advance;
    return spec;
}

// Space 4, A and B 10, backslash 7, '?' 6, O 12 (width 9, height 11); line height 20, ascent 6.
std::vector<u8> Body(bool large = true) {
    // The measuring cases depend on these glyphs: '?' stands in for unknown characters, and 'O'
    // sets the font's box, so a new ascent or 'O' size moves the expected 17 and 20.
    return Testing::FontWriter()
        .LargeRecords(large)
        .LineHeight(20)
        .Ascent(6)
        .Character(FontTestChar(u' ', 4))
        .Character(FontTestChar(u'A', 10))
        .Character(FontTestChar(u'B', 10))
        .Character(FontTestChar(u'\\', 7))
        .Character(FontTestChar(u'?', 6))
        .Character(FontTestChar(u'O', 12, 9, 11, 3))
        .Build();
}

// Keeps a font together with the buffer it was loaded from. Members are destroyed in reverse
// order, so bytes has to stay declared before font for the buffer to outlive it.
struct LoadedFont {
    explicit LoadedFont(std::vector<u8> data) : bytes(std::move(data)) {
        // The result is stored instead of asserted because the damaged-file test expects false.
        // The size matters as much as the pointer: a truncated file differs from the good one only
        // in its length.
        loaded = font.Load("Body", reinterpret_cast<char*>(bytes.data()), 0, "FE", static_cast<u32>(bytes.size()));
    }
    std::vector<u8> bytes;
    cTarnFont font;
    bool loaded = false;
};

// Wrapping is switched on in each request; a width of 0 is how a case asks for no automatic
// breaks. The default bottom of FLT_MAX keeps the box's lower edge from ending the measuring.
RenderInfo Request(const char16_t* text, f32 width, f32 scale = 1.0f, f32 bottom = FLT_MAX) {
    RenderInfo info;
    info.str = text;
    info.cliprect = {0.0f, 0.0f, width, bottom};
    info.xScale = scale;
    info.yScale = scale;
    info.bWrap = true;
    return info;
}

TEST(TarnFont, MeasuresLinesAndMarkup) {
    LoadedFont body(Body());
    ASSERT_TRUE(body.loaded);
    ASSERT_EQ(body.font.m_Height, 20);
    // MaxCharacter from 'O': side 6 + 11, y offset 3 - 3, advance 6 + 11 - 9 + 12.
    EXPECT_EQ(body.font.MaxCharacter.width, 17);
    EXPECT_EQ(body.font.MaxCharacter.yoffset, 0);
    // Glyph markup is measured with this 20, which gives 10 + 20 = 30 for an A followed by a
    // button.
    EXPECT_EQ(body.font.MaxCharacter.advancex, 20);

    struct Case {
        const char16_t* text;
        f32 width;
        f32 scale;
        // Counts breaks, not lines: 0 means the text stayed on one line.
        u32 lines;
        // Length of the last line measured, not of the longest line or the whole text.
        f32 length;
        const char* why;
    };
    // C++ halves the backslashes, so the font sees a backslash and a letter as two characters. At
    // width 25 and scale 1 the limit is 26: in "AB AB" the pen reaches 24 after the space and the
    // next A would end at 34, so the line breaks at the space, and the second line measures 20.
    // "AAA" at width 29 ends exactly on its limit of 30 and stays whole.
    const Case cases[] = {
        {u"AB", 0.0f, 1.0f, 0, 20.0f, "one line"},
        {u"AB", 0.0f, 1.5f, 0, 30.0f, "advances scale"},
        {u"AB AB", 25.0f, 1.0f, 1, 20.0f, "breaks at the space; the second line is measured"},
        {u"AAAA", 25.0f, 1.0f, 1, 20.0f, "no space: breaks before the character that overflows"},
        {u"AAA", 29.0f, 1.0f, 0, 30.0f, "a line may run the scale past the box"},
        {u"AAA", 5.0f, 1.0f, 2, 10.0f, "a first character wider than the box keeps a line to itself"},
        {u"A\\nA", 0.0f, 1.0f, 1, 10.0f, "newline ends a line that fits"},
        {u"\\tA", 0.0f, 1.0f, 0, 22.0f, "tab is three spaces"},
        {u"A\\\\", 0.0f, 1.0f, 0, 17.0f, "a doubled backslash is the backslash"},
        {u"\\<red>A", 0.0f, 1.0f, 0, 10.0f, "style tags have no width"},
        {u"A\\[BTN\\]", 0.0f, 1.0f, 0, 30.0f, "a custom glyph takes the box's advance"},
        {u"AZ", 0.0f, 1.0f, 0, 16.0f, "unknown characters measure as '?'"},
        {u"\\[BTN", 0.0f, 1.0f, 0, 20.0f, "an open glyph tag ends at the text's end"},
    };
    for (const Case& c : cases) {
        RenderInfo info = Request(c.text, c.width, c.scale);
        body.font.GetFormatInfo(&info);
        EXPECT_EQ(info.LineCount, c.lines) << c.why;
        EXPECT_FLOAT_EQ(info.stringLength, c.length) << c.why;
        // Height is that of a single line even when the text breaks: 20, or 30 at scale 1.5.
        EXPECT_FLOAT_EQ(info.stringHeight, 20.0f * c.scale) << c.why;
    }
}

TEST(TarnFont, ThirdLineBelowTheBoxStopsMeasuring) {
    LoadedFont body(Body());
    ASSERT_TRUE(body.loaded);
    // Eight characters, as each newline mark takes two: B is at index 3 and the third line starts
    // at index 6.
    const char16_t* text = u"A\\nB\\nAB";
    RenderInfo fits = Request(text, 0.0f, 1.0f, 100.0f);
    EXPECT_EQ(body.font.GetFormatInfo(&fits), 8u);
    EXPECT_EQ(fits.LineCount, 2u);
    EXPECT_FLOAT_EQ(fits.stringLength, 20.0f);

    RenderInfo cut = Request(text, 0.0f, 1.0f, 30.0f);
    EXPECT_EQ(body.font.GetFormatInfo(&cut), 6u) << "stops where the third line starts";
    // The second break is counted although the line after it is not measured.
    EXPECT_EQ(cut.LineCount, 2u);
    EXPECT_FLOAT_EQ(cut.stringLength, 10.0f) << "the second line was the last measured";
}

TEST(TarnFont, LineBreakSearchReportsBreakAndLength) {
    LoadedFont body(Body());
    ASSERT_TRUE(body.loaded);
    const char16_t* text = u"AB AB";
    Morwel::RFW::SLineBreakInfo info;
    body.font.CalculateNextLineBreakIndex(25.0f, text, text[0], 1, body.font.GetUniCharacter(' '), 0, 1.0f, 0, &info);
    EXPECT_EQ(info.LineBreakStringIndex, 3u) << "one more than the space's index";
    EXPECT_FLOAT_EQ(info.LineLength, 20.0f) << "the pen before the space";

    const char16_t* wide = u"AAA";
    // The same info is passed again, still holding 3 and 20, so the checks below also show that a
    // search overwrites both fields.
    body.font.CalculateNextLineBreakIndex(5.0f, wide, wide[0], 1, body.font.GetUniCharacter(' '), 0, 1.0f, 0, &info);
    EXPECT_EQ(info.LineBreakStringIndex, 2u) << "a first character wider than the box keeps its line: the next starts at 1";
    EXPECT_FLOAT_EQ(info.LineLength, 10.0f);
}

TEST(TarnFont, RecordSizesGiveTheirAdvance) {
    // The 12 checked below is the record size; the line height only happens to be the same number.
    std::vector<u8> small = Testing::FontWriter().LineHeight(12).Character(FontTestChar(u'A', -3)).Build();
    LoadedFont twelve(small);
    ASSERT_TRUE(twelve.loaded);
    EXPECT_EQ(twelve.font.mFontCharStructSize, 12);
    EXPECT_EQ(twelve.font.GetCharacterAdvance(u'A'), -3) << "the signed 8-bit advance";

    Testing::FontCharSpec wide = FontTestChar(u'A', 300);
    LoadedFont sixteen(Testing::FontWriter().LargeRecords().LineHeight(12).Character(wide).Build());
    ASSERT_TRUE(sixteen.loaded);
    EXPECT_EQ(sixteen.font.GetCharacterAdvance(u'A'), 300) << "the 16-bit advance";
    // A loaded font can still return null, so callers have to check the result.
    EXPECT_EQ(sixteen.font.GetUniCharacter(u'Q'), nullptr) << "no record and no '?'";
}

TEST(TarnFont, DamagedFilesAreRefused) {
    std::vector<u8> good = Body();
    std::vector<u8> shortFile(good.begin(), good.begin() + 38);
    std::vector<u8> tablePastEnd = good;
    tablePastEnd[10] = 0x40;  // 16,384 records
    // Copied from the good bytes again, so each file carries a single fault and no refusal can
    // hide another.
    std::vector<u8> tableStartPastEnd = good;
    tableStartPastEnd[20] = 0x7F;
    for (const auto* bytes : {&shortFile, &tablePastEnd, &tableStartPastEnd}) {
        LoadedFont damaged(*bytes);
        EXPECT_FALSE(damaged.loaded);
        EXPECT_FALSE(damaged.font.IsLoaded());
        RenderInfo info = Request(u"AB", 0.0f);
        EXPECT_EQ(damaged.font.GetFormatInfo(&info), 0u);
        // The undamaged file has both 'A' and '?', so null shows that a refused font looks nothing
        // up.
        EXPECT_EQ(damaged.font.GetUniCharacter(u'A'), nullptr);
    }
}

TEST(TarnFont, CopyMetricsLinesUpWithTheOtherFont) {
    LoadedFont base(Body());
    LoadedFont layer(Testing::FontWriter()
                         .LargeRecords()
                         .LineHeight(30)
                         .Ascent(2)
                         .Character(FontTestChar(u'M', 14, 13, 16, 1))
                         .Build());
    ASSERT_TRUE(base.loaded && layer.loaded);
    // The layer is changed and the base is only the source: the layer's height goes from 30 to 20
    // and its ascent from 2 to 6.
    layer.font.CopyMetrics(&base.font);
    EXPECT_EQ(layer.font.m_ExpandX, 2) << "(13 - 9) / 2, from the layer's 'M' and the base's 'O'";
    EXPECT_EQ(layer.font.m_ExpandY, 2);
    EXPECT_EQ(layer.font.m_OffsetX, 0);
    EXPECT_EQ(layer.font.m_OffsetY, 2);
    EXPECT_EQ(layer.font.m_Height, 20);
    EXPECT_EQ(layer.font.m_Ascent, 6);
    // 6 + 16 = 22, where the layer's own ascent would give 2 + 16 = 18.
    EXPECT_EQ(layer.font.MaxCharacter.width, 22) << "the layer's box with the base's ascent";
    EXPECT_EQ(layer.font.MaxCharacter.advancex, 20) << "the base's glyph advance";

    LoadedFont bare(Testing::FontWriter().LineHeight(7).Character(FontTestChar(u'A', 5)).Build());
    ASSERT_TRUE(bare.loaded);
    bare.font.CopyMetrics(&base.font);
    EXPECT_EQ(bare.font.m_Height, 7) << "a font without 'O' or 'M' changes nothing";
}

// Ignores its argument, so any name looked up through it becomes BUTTON_START. The literal it
// returns stays valid after the call.
const char* RemapToStart(const char*) { return "BUTTON_START"; }

// Works on the global glyph set and managers, so it resets them before and after. The managers are
// set up before the first AddGlyph because an added glyph gets a material.
TEST(CustomGlyphs, LookUpByWideName) {
    Morwel::GlobalAllocator::ResetForTests();
    Platform::ConsoleMemoryReset();
    EngineTextureManager::ResetForTests();
    ASSERT_EQ(EngineTextureManager::Init(Morwel::GlobalAllocator::GetSingleton(), Morwel::GlobalAllocator::GetSingleton()), 1);
    EngineMaterialManager::ResetForTests();
    EngineMaterialManager::Init(Morwel::GlobalAllocator::GetSingleton());
    Morwel::RFW::cCustomGlyphSet& glyphs = Morwel::RFW::gCustomGlyphSet;
    glyphs.Reset();
    glyphs.AddGlyph("BUTTON_A", "button_a");
    // A repeated code is not merged but takes slot 1, which puts BUTTON_START in slot 2 and BUTTON
    // in slot 3.
    glyphs.AddGlyph("BUTTON_A", "button_a_again");
    glyphs.AddGlyph("BUTTON_START", "button_start");
    glyphs.AddGlyph("BUTTON", "button");
    glyphs.AddGlyph("NOTEXTURE", "");

    EXPECT_EQ(glyphs.GetGlyph(u"BUTTON_A", 8), &glyphs.m_Glyph[0]) << "the first of equal codes";
    EXPECT_NE(glyphs.m_Glyph[0].m_material_id, EngineMaterialManager::INVALID_MATERIAL_HANDLE);
    // The first six characters of BUTTON_A spell BUTTON, the code in slot 3.
    EXPECT_EQ(glyphs.GetGlyph(u"BUTTON_A", 6), &glyphs.m_Glyph[3]) << "a shorter maximum truncates the name";
    EXPECT_EQ(glyphs.GetGlyph(u"button_a", 8), nullptr) << "codes compare with case";
    EXPECT_EQ(glyphs.GetGlyph(u"NOTEXTURE", 9), nullptr) << "an empty texture name adds nothing";
    const std::u16string longName(200, u'X');
    EXPECT_EQ(glyphs.GetGlyph(longName.c_str(), 200), nullptr);

    // Installed after the direct lookups, because from here on BUTTON_A leads to slot 2 instead of
    // slot 0.
    glyphs.m_GlyphRemapCB = &RemapToStart;
    EXPECT_EQ(glyphs.GetGlyph(u"BUTTON_A", 8), &glyphs.m_Glyph[2]) << "the callback's name is looked up";
    glyphs.Reset();
    EngineMaterialManager::ResetForTests();
    EngineTextureManager::ResetForTests();
}

}  // namespace
