#include <string>

#include "testing/font_writer.h"
#include "testing/screen_package_writer.h"
#include "testing/test_disc.h"

namespace Testing {

namespace {

// The glyphs of kHeaderGlyphs, five by seven, 'X' drawn.
constexpr const char* kGlyphRows[8][7] = {
    {"X...X", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."},  // U
    {".XXXX", "X....", "X....", ".XXX.", "....X", "....X", "XXXX."},  // S
    {"XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"},  // E
    {"XXXXX", "..X..", "..X..", "..X..", "..X..", "..X..", "..X.."},  // T
    {"X...X", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"},  // H
    {"XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"},  // R
    {".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"},  // A
    {"XXXX.", "X...X", "X...X", "XXXX.", "X....", "X....", "X...."},  // P
};
constexpr std::uint16_t kImageWidth = 64;
constexpr std::uint16_t kImageHeight = 8;
// An identifier of its own, clear of the small numbers the package's other objects count up from.
constexpr std::uint32_t kNoticeTextGuid = 0x54455854;

}  // namespace

std::vector<std::uint8_t> TestDisc::HeaderFont() {
    // Texel 15 is the palette ramp's opaque end, 0 its transparent one; two texels a byte, the left one high.
    std::vector<std::uint8_t> texels(kImageWidth * kImageHeight / 2, 0);
    FontWriter writer;
    writer.LargeRecords().Texture(0x01, kImageWidth, kImageHeight).Palette(16).LineHeight(9).Ascent(0);
    FontCharSpec space;
    space.code = u' ';
    space.width = 0;
    space.height = 0;
    space.advance = 4;
    space.advancex = 4;
    writer.Character(space);
    const std::string glyphs = kHeaderGlyphs;
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
        for (std::uint32_t y = 0; y < 7; ++y) {
            for (std::uint32_t x = 0; x < 5; ++x) {
                if (kGlyphRows[g][y][x] == 'X') {
                    const std::uint32_t at = y * kImageWidth + static_cast<std::uint32_t>(8 * g) + x;
                    texels[at / 2] |= static_cast<std::uint8_t>(at % 2 == 0 ? 0xF0 : 0x0F);
                }
            }
        }
        FontCharSpec glyph;
        glyph.code = static_cast<std::uint8_t>(glyphs[g]);
        glyph.width = 5;
        glyph.height = 7;
        glyph.u = static_cast<std::uint16_t>(8 * g);
        glyph.advance = 6;
        glyph.advancex = 6;
        writer.Character(glyph);
    }
    return writer.Pixels(std::move(texels)).Build();
}

std::vector<TestDiscAsset> TestDisc::StreamFonts(const std::string& stream) {
    if (stream == "DPR") {
        return {{kDigitsFont, "TTF", DigitsFont()}};
    }
    // The global chapter carries the font too: the boot-up stream has gone by the press-start screen.
    if (stream != "Bootup" && stream != "Global") {
        return {};
    }
    return {{kHeaderFont, "TTF", HeaderFont()}};
}

void TestDisc::AddScreenText(FngWriter& fng, const std::string& package) {
    if (package != "WiiPrompt") {
        return;
    }
    const std::uint32_t font = fng.ResourceCount();
    fng.Resource(FngResource{kHeaderFont, font + 1, ScreenPackageWriter::kFontResource, 0, 0, 0});
    TextObjectSpec text;
    text.text = kNoticeText;
    text.font = kHeaderFont;
    text.y = kNoticeTextY;
    text.sizeX = text.sizeY = kNoticeTextSize;
    text.colour = text.gradient = kNoticeTextColour;
    text.format = ScreenPackageWriter::kTextCentre;
    fng.Object(ScreenPackageWriter::TextObject(kNoticeTextGuid, UiHash("NoticeText"), font, text));
}

}  // namespace Testing
